#pragma once
// Interval rows fetched and stored again, read back by the database's own
// reader: recorder 400 in US Eastern (channel 3 hourly, channel 4 five-minute),
// rows seeded with bound values, every row as the database holds it, and the
// store of a fetched set either way a client can write it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dataobjects/intervals/tests/FetchFixture.h"
#include "dataobjects/intervals/tests/PlanFixture.h"
#include "platform/dao/Dao.h"

namespace intervalstest {

class StoredRowsFixture : public PlanFixture {
protected:
    void SetUp() override {
        PlanFixture::SetUp();
        CreateIntervalDataTable(c_.Get());
        KeyRecorderChan();
        c_->Execute("insert into recorder values (400, 7, 'R400', 'hourly', 'E400', 5, 'M')");
        c_->Execute("insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, active, "
                    "intervallength, is_virtual, chantypeid, onthefly) values (400, 3, 3, 1, 1.0, 0, 1, 3600, 0, 2, 0), "
                    "(400, 4, 4, 1, 1.0, 0, 1, 300, 0, 2, 0)");
    }
    // A row of 24 slots at `gmt` (its local time `local`, or NULL) with the values and statuses given.
    void Row(int rid, int chan, double gmt, const Variant& local, const std::vector<Variant>& values,
             const std::vector<Variant>& status) {
        std::string sql = "insert into intervaldata values (?, ?, ?, ?, 24";
        std::vector<Variant> p{Variant(int32_t(rid)), Variant(int32_t(chan)), Variant::Date(gmt), local};
        for (int i = 0; i < 24; ++i) {
            sql += ", ?, ?";
            p.push_back(values.at(static_cast<size_t>(i)));
            p.push_back(status.at(static_cast<size_t>(i)));
        }
        c_->Execute(sql + ")", p);
    }
    // Table intervaldata anew, status column i of the type `statusType(i)`
    // (SQLite keeps whatever an integer column is given; PostgreSQL needs
    // columns that can hold a damaged status), with or without its key.
    template <class StatusType>
    void TypedIntervalTable(StatusType statusType, bool key = true) {
        c_->Execute("drop table intervaldata");
        std::string ddl = "create table intervaldata (rid integer not null, logicalchan smallint not null, gmt "
                          "timestamp not null, \"localtime\" timestamp, numint integer";
        for (int i = 1; i <= 24; ++i)
            ddl += ", value" + std::to_string(i) + " double precision, status" + std::to_string(i) + " " +
                   std::string(statusType(i));
        c_->Execute(ddl + (key ? ", primary key (rid, logicalchan, gmt))" : ")"));
    }
    // Every intervaldata row as the database's own reader gives it, each
    // value exactly: the SQLite library on the file (a double as its bits),
    // or PostgreSQL's text of the row with every digit a double has.
    std::vector<std::string> ExactRows() {
        std::vector<std::string> out;
        const std::string sql = "select * from intervaldata order by rid, logicalchan, gmt";
        if (GetParam() == testsupport::Backend::Sqlite) {
            const std::string connect = db_->ConnectString();
            const size_t from = connect.find("Database=") + 9;
            const std::string file = connect.substr(from, connect.find(';', from) - from);
            sqlite3* db = nullptr;
            sqlite3_stmt* st = nullptr;
            EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
            EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
            while (sqlite3_step(st) == SQLITE_ROW) {
                std::string row;
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    char text[64];
                    switch (sqlite3_column_type(st, c)) {
                    case SQLITE_INTEGER:
                        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(sqlite3_column_int64(st, c)));
                        break;
                    case SQLITE_FLOAT: std::snprintf(text, sizeof text, "%a", sqlite3_column_double(st, c)); break;
                    case SQLITE_NULL: std::snprintf(text, sizeof text, "null"); break;
                    default:
                        std::snprintf(text, sizeof text, "'%s'",
                                      reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
                    }
                    row += std::string(text) + "|";
                }
                out.push_back(row);
            }
            sqlite3_finalize(st);
            sqlite3_close(db);
        } else {
            dao::Database d(db_->ConnectString());
            d.Execute("set extra_float_digits = 3");
            dao::Recordset r = d.OpenRecordset("select t::text from (" + sql + ") t");
            for (; !r.IsEOF(); r.MoveNext()) out.push_back(r.Field(0).ToString());
        }
        return out;
    }
    std::string AllLogged() const {
        std::string out;
        for (const auto& m : log_) out += m.text + "\n";
        return out;
    }
    static intervals::ChannelEntry* Main(intervals::IntervalDaySet& set, intervals::RequestedChannelSet& channels,
                                         int rid, int chan) {
        const auto& rc = channels.at({rid, chan});
        return set.get_channel(rc.cutResults.at(0).row, rc.cutResults.at(0).channels.at(0), false);
    }
    // Stores the fetched set: through the recordset the fetch handed back
    // (found again by key), or as update_intervals reads the rows itself.
    com::HRESULT StoreBack(intervals::IntervalDaySet& set, intervals::RequestedChannelSet& channels,
                           com::Ptr<ado::Recordset>& rs, bool forUpdate) {
        if (!forUpdate) return store_.writer.update_intervals(set, true, true, true, intervals::kActivityEdit);
        EXPECT_TRUE(rs);
        if (!rs) return com::E_FAIL;
        rs->put_Property("Update Criteria", Variant(int32_t(ado::adCriteriaKey)));
        const com::HRESULT hr =
            store_.writer.write_intervals(rs.Get(), set, channels.begin(), channels.end(), intervals::kActivityEdit);
        rs->Close();
        return hr;
    }
};

}  // namespace intervalstest
