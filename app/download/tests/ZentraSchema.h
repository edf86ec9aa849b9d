#pragma once
// What a metering database of the channels fixture still lacks for the
// interval-data store: one zone without daylight time at GMT (id 9) for the
// years given, every recorder in it, and the main database's channel rows
// (recorderchan) copied from the ID database's.
#include <string>
#include <vector>

#include "platform/dao/Dao.h"

namespace zentratest {

// The database file or name a connect string names.
inline std::string FileOf(const std::string& connect) {
    const size_t at = connect.find("Database=");
    const size_t end = connect.find(';', at);
    return connect.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9);
}

// The main database's rows of the ID database's channels the condition on
// chans picks.
inline void CopyChannelsToStore(dao::Database& d, const std::string& where) {
    d.Execute("insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, active, "
              "intervallength, metermult, is_virtual, chantypeid, onthefly) select recid, logchan, physchan, uom, "
              "1.0, 0, active, ilen, 1.0, 0, 1, 0 from chans where " + where);
}

inline void AddStoreTables(dao::Database& d, const std::vector<int>& years) {
    d.Execute("insert into configuration (name, majid, minid, cvalue) values ('dst', 0, 0, 'No')");
    for (const int y : years) {
        const std::string year = std::to_string(y);
        d.Execute("insert into DAYLIGHTSAVINGS (timechgid, year, localoffset, doesdst, springdate, falldate, tzname) "
                  "values (9, " + year + ", 0, 0, '" + year + "-03-10', '" + year + "-11-03', 'Plain')");
    }
    d.Execute("update Recorder set timeid = 9");
    d.Execute("create table recorderchan (rid integer, logicalchan integer, physicalchan integer, uom integer, "
              "pulsemult float, pulseoffset float, datastart timestamp, dataend timestamp, active integer, "
              "intervallength integer, metermult float, billset integer, meterid varchar(20), numdials integer, "
              "flow char(1), description varchar(40), is_virtual integer, eff_start timestamp, eff_end timestamp, "
              "commodity char(1), chantypeid integer, onthefly integer)");
    CopyChannelsToStore(d, "1 = 1");
}

}  // namespace zentratest
