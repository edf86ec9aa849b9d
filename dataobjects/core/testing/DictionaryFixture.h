#pragma once
// The ID tables the dictionary fixture (tests/fixtures/dictionary-rows.txt)
// describes, on a generated metering schema, for the dictionary's suite and
// its benchmark. Links platform_dao.
//
//   ASSERT_TRUE(tessor::testing::CreateDictionarySchema(conn, 135, rows, &error)) << error;
//   dao::Database d(connectString);
//   tessor::testing::CreateDictionaryIdTables(d);
//   tessor::testing::AddAccountRecorders(d, 12, 100, 300, 4);
#include <cstdint>
#include <string>
#include <vector>

#include "dataobjects/core/DictionaryLayout.h"
#include "dataobjects/core/testing/Schema.h"
#include "platform/dao/Dao.h"

namespace tessor::testing {

// The schema at `version` whose configuration holds the rows.
inline bool CreateDictionarySchema(SL_CONNECT* connection, std::int32_t version,
                                   const std::vector<tessor::ConfigurationRow>& rows, std::string* error) {
    SchemaOptions o;
    for (const tessor::ConfigurationRow& r : rows) o.configuration.push_back({r.name, r.majid, r.minid, r.cvalue});
    return CreateSchema(connection, version, o, error);
}

// The recorders and channels tables as the fixture describes them, empty.
inline void CreateDictionaryIdTables(dao::Database& d) {
    d.Execute("create table recorders (recid integer primary key, rname varchar(40), ilen integer, "
              "location varchar(30), nchans smallint)");
    d.Execute("create table channels (recid integer, chan smallint, ilen integer, units varchar(10), "
              "firstdata timestamp, lastdata timestamp, multiplier double precision, chanoffset double precision, "
              "descr varchar(40), active smallint, meterno varchar(20), uom smallint, pulses smallint, "
              "dstflag smallint, tzone integer, reviewed timestamp, primary key (recid, chan))");
}

// The account (with a customer of the same number) and `count` recorders of
// it numbered from `first` (recorders.recid = Recorder.rid), each with
// `channels` active channel rows; in one transaction.
inline void AddAccountRecorders(dao::Database& d, std::int32_t account, std::int32_t first, std::int32_t count,
                                std::int32_t channels) {
    d.BeginTrans();
    d.Execute("insert into Customer (cid, custid) values (?, 'C')", {Variant(account)});
    d.Execute("insert into Account (aid, cid, acctid) values (?, ?, 'A')", {Variant(account), Variant(account)});
    for (std::int32_t i = first; i < first + count; ++i) {
        d.Execute("insert into recorders (recid, rname, nchans) values (?, 'many', ?)",
                  {Variant(i), Variant(static_cast<std::int16_t>(channels))});
        d.Execute("insert into Recorder (rid, recid, aid) values (?, 'M', ?)", {Variant(i), Variant(account)});
        for (std::int32_t c = 1; c <= channels; ++c)
            d.Execute("insert into channels (recid, chan, ilen, units, firstdata, lastdata, multiplier, chanoffset, "
                      "descr, active, meterno, uom, pulses, dstflag, tzone) values (?, ?, 900, 'kWh', "
                      "'2020-01-01 00:00:00', '2026-01-01 00:00:00', 1.5, 0, 'channel', 1, 'MTR', 1, 0, 1, 5)",
                      {Variant(i), Variant(static_cast<std::int16_t>(c))});
    }
    d.CommitTrans();
}

}  // namespace tessor::testing
