#pragma once
// The curtailment tables as the engine reads them: the five curtailment
// selects, the day instructions of profile day sets, and the dates of the
// events that touch an account's recorders.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "dataobjects/calc/ProfileTables.h"
#include "dataobjects/calc/ReferenceDays.h"
#include "dataobjects/core/Query.h"

namespace tessor {

enum CurtailQuery : int {
    CURTAIL_QUERY_CONTRACTS = 0,   // program id, date, date
    CURTAIL_QUERY_NOTIFIED = 1,    // program id, date
    CURTAIL_QUERY_ACCEPTING = 2,   // program id, date
    CURTAIL_QUERY_EVENTS = 3,      // program id, date, date
    CURTAIL_QUERY_EVENT_DAYS = 4,  // contract id, date
};

// The formatter text of a curtailment select; null outside 0-4.
const char* CurtailQueryText(int index);

// Ids and dates only: no outside text reaches the select.
template <typename... A>
bool OpenCurtailQuery(SL_CONNECT* connection, SL_TABLE& table, std::uint32_t mode, int index, A... args) {
    const char* format = CurtailQueryText(index);
    if (!format) return false;
    std::string sql;
    StringPrintf(sql, format, args...);
    return OpenSqlTable(connection, table, mode, sql.c_str()) != 0;
}

// The ProfileDay rows of one day set; false when the table does not open.
bool LoadProfileDays(SL_CONNECT* connection, std::int32_t setId, std::vector<DayInstruction>& out);
// The day set the contract's event of the date names, read as above; no
// event or no set gives none.
bool LoadProfileDaysByDate(SL_CONNECT* connection, std::int32_t contractId, double date,
                           std::vector<DayInstruction>& out);
// Adds the dates of every event (neither status 0 nor 4) of each contract
// covering a recorder the given contract covers; from schema 202 only the
// contracts of the programs in the program's baseline group.
bool LoadCurtailDays(SL_CONNECT* connection, std::int32_t aid, std::set<double>& dates, std::int32_t contractId);

}  // namespace tessor
