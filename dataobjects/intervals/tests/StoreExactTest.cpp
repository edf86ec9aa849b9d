// Interval data fetched and stored again, with and without an edit, read
// back by the database's own reader: every value bit for bit, over the autumn
// change, rows from GMT midnight, a change of interval length and statuses
// the table holds damaged.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dataobjects/intervals/DataQuery.h"
#include "dataobjects/intervals/tests/FetchFixture.h"
#include "dataobjects/intervals/tests/PlanFixture.h"
#include "dataobjects/intervals/tests/TestDates.h"
#include "platform/dao/Dao.h"

namespace {

using intervals::ChannelEntry;
using intervals::DataQuery;
using intervals::IntervalDaySet;
using intervals::RequestedChannelSet;
using intervalstest::Date;
using intervalstest::kHour;
using testsupport::Backend;

// Values 15 digits do not hold (-0.0 aside: SQLite stores it as the integer 0).
double Edge(int i) {
    static const double values[] = {0.1 + 0.2,
                                    1.0 / 3,
                                    1235.5678901234569,
                                    123456789.1264568,
                                    DBL_MAX,
                                    DBL_MIN,
                                    std::numeric_limits<double>::denorm_min(),
                                    0.12345678901234568,
                                    -1.0000000000000002,
                                    2.0 / 3 * 1e10,
                                    -DBL_MAX,
                                    7.0};
    constexpr int n = sizeof values / sizeof values[0];
    return values[i % n] * (i / n % 2 ? -1 : 1);
}

class StoreExact : public intervalstest::PlanFixture {
protected:
    void SetUp() override {
        PlanFixture::SetUp();
        intervalstest::CreateIntervalDataTable(c_.Get());
        KeyRecorderChan();
        // Recorder 400 in US Eastern: channel 3 hourly; channel 4 five-minute,
        // quarter-hourly until 03:00 GMT of October 30, 2005.
        c_->Execute("insert into recorder values (400, 7, 'R400', 'hourly', 'E400', 5, 'M')");
        c_->Execute("insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, active, "
                    "intervallength, is_virtual, chantypeid, onthefly) values (400, 3, 3, 1, 1.0, 0, 1, 3600, 0, 2, 0), "
                    "(400, 4, 4, 1, 1.0, 0, 1, 300, 0, 2, 0)");
        c_->Execute("insert into channelhistory (chanhistid, entitytype, eid1, eid2, datestart, dateend, intervallength) "
                    "values (1, 0, 400, 4, null, '2005-10-30 03:00:00', 900)");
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
    // Channel 3's rows from GMT midnight of October 29 to 31, 2005 (the clocks go back at 06:00 GMT of the
    // 30th) and channel 4's row at GMT midnight of the 30th, over its change of length; edge values, status 0
    // but for hourly interval `edited`, which holds 42.
    void Seed(int edited = -1) {
        c_->Execute("delete from intervaldata");
        for (int d = 0; d < 3; ++d) {
            std::vector<Variant> values, status;
            for (int i = 0; i < 24; ++i) {
                values.push_back(Variant(d * 24 + i == edited ? 42.0 : Edge(d * 24 + i)));
                status.push_back(Variant(int32_t(0)));
            }
            // The row's local start: 20:00 EDT the day before, 19:00 EST from the 31st.
            const double gmt = Date(2005, 10, 29) + d;
            Row(400, 3, gmt, Variant::Date(gmt - (d < 2 ? 4 : 5) * kHour), values, status);
        }
        std::vector<Variant> values, status;
        for (int i = 0; i < 24; ++i) {
            values.push_back(Variant(Edge(i + 5)));
            status.push_back(Variant(int32_t(i % 3)));
        }
        const double gmt = Date(2005, 10, 30);
        Row(400, 4, gmt, Variant::Date(gmt - 4 * kHour), values, status);
    }
    static DataQuery Query(int chan) {
        DataQuery q;
        q.kind = 2;
        q.id = 400;
        q.logicalchan = chan;
        q.allChannels = 1;
        q.start = Date(2005, 10, 29);
        q.end = Date(2005, 11, 1);
        return q;
    }
    // Every intervaldata row as the database's own reader gives it, each
    // value exactly: the SQLite library on the file (a double as its bits),
    // or PostgreSQL's text of the row with every digit a double has.
    std::vector<std::string> ExactRows() {
        std::vector<std::string> out;
        const std::string sql = "select * from intervaldata order by rid, logicalchan, gmt";
        if (GetParam() == Backend::Sqlite) {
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
    static ChannelEntry* Main(IntervalDaySet& set, RequestedChannelSet& channels, int rid, int chan) {
        const auto& rc = channels.at({rid, chan});
        return set.get_channel(rc.cutResults.at(0).row, rc.cutResults.at(0).channels.at(0), false);
    }
};

TEST_P(StoreExact, AFetchAndStoreLeaveEveryRowBitForBitAndAnEditChangesOnlyItsInterval) {
    struct Case {
        const char* what;
        bool forUpdate;  // written through the recordset the fetch hands back
        int edit;        // hourly interval of channel 3 edited to 42, -1 none
    };
    const Case cases[] = {
        {"fetched and stored", false, -1},
        {"fetched for update and written through its recordset", true, -1},
        {"one edit", false, 30},
        {"one edit through the fetch's recordset", true, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Seed(c.edit);
        const std::vector<std::string> want = ExactRows();
        Seed();
        const std::vector<std::string> before = ExactRows();
        ASSERT_EQ(before.size(), 4u);
        const DataQuery q[] = {Query(3), Query(4)};
        IntervalDaySet set;
        RequestedChannelSet channels;
        com::Ptr<ado::Recordset> rs;
        ASSERT_EQ(store_.fetcher.fetch_data_query(false, 2, q, &set, &channels, c.forUpdate, &rs), com::S_OK);
        ChannelEntry* hourly = Main(set, channels, 400, 3);
        ASSERT_EQ(hourly->values.size(), 72u);
        for (int i = 0; i < 72; ++i) {
            const double v = hourly->values[static_cast<size_t>(i)], e = Edge(i);
            ASSERT_EQ(std::memcmp(&v, &e, sizeof v), 0) << i << " read " << v;
        }
        if (c.edit >= 0) hourly->values[static_cast<size_t>(c.edit)] = 42.0;
        if (c.forUpdate) {
            ASSERT_TRUE(rs);
            rs->put_Property("Update Criteria", Variant(int32_t(ado::adCriteriaKey)));
            ASSERT_EQ(store_.writer.write_intervals(rs.Get(), set, channels.begin(), channels.end(), 99), com::S_OK)
                << AllLogged();
            rs->Close();
        } else {
            ASSERT_EQ(store_.writer.update_intervals(set, true, true, true, 99), com::S_OK) << AllLogged();
        }
        const std::vector<std::string> after = ExactRows();
        ASSERT_EQ(after.size(), before.size()) << "no row added, none taken away";
        for (size_t r = 0; r < after.size(); ++r) EXPECT_EQ(after[r], want[r]) << "row " << r;
    }
}

TEST_P(StoreExact, AValueWhoseStatusIsDamagedSurvivesAStore) {
    // SQLite keeps whatever an integer column is given; PostgreSQL gets
    // columns that can hold the damage.
    const bool pg = GetParam() == Backend::Postgres;
    c_->Execute("drop table intervaldata");
    std::string ddl = "create table intervaldata (rid integer not null, logicalchan smallint not null, gmt timestamp "
                      "not null, \"localtime\" timestamp, numint integer";
    const char* types[] = {"bigint", "double precision", "varchar(10)"};
    for (int i = 1; i <= 24; ++i)
        ddl += ", value" + std::to_string(i) + " double precision, status" + std::to_string(i) + " " +
               (pg && i <= 3 ? types[i - 1] : "integer");
    c_->Execute(ddl + ", primary key (rid, logicalchan, gmt))");
    const double jan15 = Date(2007, 1, 15);
    auto seed = [&](int edited) {
        c_->Execute("delete from intervaldata");
        for (int r = 0; r < 2; ++r) {
            std::vector<Variant> values, status;
            for (int i = 0; i < 24; ++i) {
                values.push_back(Variant(r * 24 + i == edited ? 42.0 : r == 0 && i < 3 ? 104.0 + i : Edge(i)));
                status.push_back(Variant(int32_t(0)));
            }
            if (r == 0) {
                status[0] = Variant(int64_t(99999999999));
                status[1] = Variant(3.5);
                status[2] = Variant("x");
            }
            const double gmt = jan15 + r * 6 * kHour;
            Row(100, 1, gmt, Variant::Date(gmt - 5 * kHour), values, status);
        }
    };
    struct Case {
        const char* what;
        bool forUpdate;
        int edit;  // interval edited to 42, -1 none
    };
    const Case cases[] = {
        {"no edit", false, -1},
        {"no edit, for update", true, -1},
        {"an edit in another row", false, 29},
        {"an edit in the same row", false, 10},
        {"an edit in the same row, for update", true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seed(c.edit);
        const std::vector<std::string> want = ExactRows();
        seed(-1);
        DataQuery q;
        q.kind = 2;
        q.id = 100;
        q.logicalchan = 1;
        q.allChannels = 1;
        q.start = jan15;
        q.end = jan15 + 1;
        IntervalDaySet set;
        RequestedChannelSet channels;
        com::Ptr<ado::Recordset> rs;
        ASSERT_EQ(store_.fetcher.fetch_data_query(false, 1, &q, &set, &channels, c.forUpdate, &rs), com::S_OK);
        ChannelEntry* ch = Main(set, channels, 100, 1);
        ASSERT_EQ(ch->values.size(), 96u);
        if (c.edit >= 0) ch->values[static_cast<size_t>(c.edit)] = 42.0;
        if (c.forUpdate) {
            ASSERT_TRUE(rs);
            rs->put_Property("Update Criteria", Variant(int32_t(ado::adCriteriaKey)));
            ASSERT_EQ(store_.writer.write_intervals(rs.Get(), set, channels.begin(), channels.end(), 99), com::S_OK)
                << AllLogged();
            rs->Close();
        } else {
            ASSERT_EQ(store_.writer.update_intervals(set, true, true, true, 99), com::S_OK) << AllLogged();
        }
        const std::vector<std::string> after = ExactRows();
        ASSERT_EQ(after.size(), 2u) << "the hours without rows get none";
        for (size_t r = 0; r < after.size(); ++r) EXPECT_EQ(after[r], want[r]) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreExact, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
