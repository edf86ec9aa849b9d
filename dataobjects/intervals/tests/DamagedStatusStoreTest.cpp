// Statuses the table holds damaged (a fraction, a text) read as missing on
// every read path, survive a store that does not change them, are blanked by
// a delete, and do not keep a table without a key from finding their row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/intervals/DataQuery.h"
#include "dataobjects/intervals/tests/StoredRowsFixture.h"
#include "dataobjects/intervals/tests/TestDates.h"

namespace {

using intervals::ChannelEntry;
using intervals::DataQuery;
using intervals::IntervalDaySet;
using intervals::RequestedChannelSet;
using intervalstest::Date;
using intervalstest::kHour;
using testsupport::Backend;

// Recorder 100's quarter-hourly channel 1: rows of six hours.
constexpr double kRowDays = 0.25;

class DamagedStatus : public intervalstest::StoredRowsFixture {
protected:
    // Table intervaldata anew (with or without its key); PostgreSQL's
    // status2 and status3 are columns that can hold 3.5 and 'x'.
    void Table(bool key) {
        const bool pg = GetParam() == Backend::Postgres;
        TypedIntervalTable(
            [&](int i) {
                if (pg && i == 2) return "double precision";
                return pg && i == 3 ? "varchar(10)" : "integer";
            },
            key);
    }
    // `rows` rows of six hours from `start`, values 104 + interval, status 0;
    // the damaged statuses 3.5 and 'x' in slots 1 and 2 of row `damagedRow`;
    // interval `edited` (from `start`) 42.
    void Seed(double start, int rows, int damagedRow, int edited = -1) {
        c_->Execute("delete from intervaldata");
        for (int r = 0; r < rows; ++r) {
            std::vector<Variant> values, status;
            for (int i = 0; i < 24; ++i) {
                values.push_back(Variant(r * 24 + i == edited ? 42.0 : 104.0 + r * 24 + i));
                status.push_back(Variant(int32_t(0)));
            }
            if (r == damagedRow) {
                status[1] = Variant(3.5);
                status[2] = Variant("x");
            }
            const double gmt = start + r * kRowDays;
            Row(100, 1, gmt, Variant::Date(gmt - 5 * kHour), values, status);
        }
    }
    com::HRESULT Fetch(double start, double end, bool forUpdate, IntervalDaySet& set, RequestedChannelSet& channels,
                       com::Ptr<ado::Recordset>& rs) {
        const DataQuery q = intervalstest::ChannelQuery(100, 1, start, end);
        return store_.fetcher.fetch_data_query(false, 1, &q, &set, &channels, forUpdate, &rs);
    }
};

// One status rule for every read: a fetch for update masks as a fetch does.
TEST_P(DamagedStatus, AFetchForUpdateReadsADamagedStatusAsMissingAsAFetchDoes) {
    Table(true);
    const double day = Date(2007, 1, 15);
    Seed(day, 1, 0);
    for (const bool forUpdate : {false, true}) {
        SCOPED_TRACE(forUpdate ? "for update" : "a fetch");
        IntervalDaySet set;
        RequestedChannelSet channels;
        com::Ptr<ado::Recordset> rs;
        ASSERT_EQ(Fetch(day, day + kRowDays, forUpdate, set, channels, rs), com::S_OK) << AllLogged();
        if (rs) rs->Close();
        const ChannelEntry* c = Main(set, channels, 100, 1);
        ASSERT_EQ(c->values.size(), 24u);
        for (size_t i = 0; i < 24; ++i) {
            const bool damaged = i == 1 || i == 2;
            EXPECT_EQ(c->status[i], damaged ? 64 : 0) << i;
            EXPECT_EQ(c->values[i], damaged ? 0.0 : 104.0 + static_cast<double>(i)) << i;
        }
    }
}

// A store after a fetch, either way the rows are written, changes only the
// edited interval: the damaged statuses of its row stay as the table holds them.
TEST_P(DamagedStatus, AStoreAfterAFetchForUpdateKeepsTheDamagedStatusesOfTheEditedRow) {
    struct Case {
        const char* what;
        bool key;
        bool throughRecordset;  // written through the recordset the fetch for update hands back
    };
    const Case cases[] = {
        {"stored by update_intervals", true, false},
        {"written through the fetch's recordset", true, true},
        {"stored by update_intervals, a table without a key", false, false},
        {"written through the fetch's recordset, a table without a key", false, true},
    };
    const double day = Date(2007, 1, 15);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Table(k.key);
        Seed(day, 2, 0, 10);
        const std::vector<std::string> want = ExactRows();
        Seed(day, 2, 0);
        IntervalDaySet set;
        RequestedChannelSet channels;
        com::Ptr<ado::Recordset> rs;
        ASSERT_EQ(Fetch(day, day + 2 * kRowDays, true, set, channels, rs), com::S_OK) << AllLogged();
        Main(set, channels, 100, 1)->values[10] = 42.0;
        if (!k.throughRecordset) rs->Close();
        ASSERT_EQ(StoreBack(set, channels, rs, k.throughRecordset), com::S_OK) << AllLogged();
        EXPECT_EQ(ExactRows(), want);
    }
}

// The delete's steps: the channel's days fetched, every interval blanked and
// the set stored with the delete's activity.
TEST_P(DamagedStatus, ADeleteBlanksEveryIntervalOfTheRangeADamagedOneIncluded) {
    const double july1 = Date(2007, 7, 1);
    for (const bool key : {true, false}) {
        SCOPED_TRACE(key ? "keyed table" : "a table without a key");
        Table(key);
        // A day before, the day (the damage at 07:15 GMT) and a day after.
        Seed(july1 - 1, 12, 5);
        IntervalDaySet set;
        RequestedChannelSet channels;
        com::Ptr<ado::Recordset> rs;
        ASSERT_EQ(Fetch(july1, july1 + 1, false, set, channels, rs), com::S_OK) << AllLogged();
        for (int row = 0; row < set.get_day_count(); ++row)
            for (int chan = 0; chan < set.get_channel_count(row); ++chan)
                intervals::BlankIntervals(*set.get_channel(row, chan, false));
        ASSERT_EQ(store_.writer.update_intervals(set, true, true, true, intervals::kActivityDelete), com::S_OK)
            << AllLogged();
        dao::Recordset r = db_->Sql().OpenRecordset(
            "select gmt, " + [] {
                std::string cols;
                for (int i = 1; i <= 24; ++i)
                    cols += (i > 1 ? " + " : "") + std::string("case when cast(status") + std::to_string(i) +
                            " as varchar(20)) = '64' then 1 else 0 end";
                return cols;
            }() + " from intervaldata order by gmt");
        int blank = 0, kept = 0, rows = 0;
        for (; !r.IsEOF(); r.MoveNext(), ++rows) (rows >= 4 && rows < 8 ? blank : kept) += r.Field(1).ToInt32();
        EXPECT_EQ(rows, 12) << "the rows stay";
        EXPECT_EQ(blank, 96) << "every interval of the day";
        EXPECT_EQ(kept, 0) << "the days either side keep their data";
    }
}

// A stored row off the six-hour grid is laid anew into the grid's rows: its
// damaged intervals before the deleted range go on as the table held them,
// those inside it are blanked with the rest. Where the new slot's column
// cannot hold a damaged status (PostgreSQL: an integer column, 3.5), the
// delete is refused and every row stays as it was.
TEST_P(DamagedStatus, ADeleteKeepsTheDamagedIntervalsBeforeItsRangeOfARowLaidAnew) {
    const bool pg = GetParam() == Backend::Postgres;
    const double july1 = Date(2007, 7, 1);
    std::vector<Variant> values, status;
    for (int i = 0; i < 24; ++i) {
        values.push_back(Variant(104.0 + i));
        status.push_back(Variant(int32_t(0)));
    }
    status[1] = Variant(3.5);  // 01:15
    status[2] = Variant("x");  // 01:30
    struct Case {
        const char* what;
        bool holds;  // the columns of 01:15 and 01:30 in the 00:00 row (status6, status7) hold those statuses
    };
    for (const Case& k : {Case{"the new columns hold them", true}, Case{"an integer column", false}}) {
        if (!pg && !k.holds) continue;  // SQLite's columns hold any value
        SCOPED_TRACE(k.what);
        TypedIntervalTable([&](int i) {
            if (pg && (i == 2 || (k.holds && i == 6))) return "double precision";
            return pg && (i == 3 || i == 7) ? "varchar(10)" : "integer";
        });
        Row(100, 1, july1 + kHour, Variant::Date(july1 - 3 * kHour), values, status);
        const std::vector<std::string> before = ExactRows();
        log_.clear();
        IntervalDaySet set;
        RequestedChannelSet channels;
        com::Ptr<ado::Recordset> rs;
        ASSERT_EQ(Fetch(july1 + 2 * kHour, july1 + 1, false, set, channels, rs), com::S_OK) << AllLogged();
        intervals::BlankIntervals(*Main(set, channels, 100, 1));
        const com::HRESULT hr =
            store_.writer.update_intervals(set, true, true, true, intervals::kActivityDelete);
        if (!k.holds) {
            EXPECT_EQ(hr, com::E_FAIL);
            EXPECT_EQ(ExactRows(), before);
            EXPECT_NE(AllLogged().find("Recorder 100 channel 1: the stored interval at 2007-07-01 01:15:00 holds a "
                                       "status that column status6 of the row laid anew cannot hold; nothing was "
                                       "written"),
                      std::string::npos)
                << AllLogged();
            continue;
        }
        ASSERT_EQ(hr, com::S_OK) << AllLogged();
        // The 00:00 row's slots 4 to 7 hold 01:00 to 01:45; from slot 8 on the range begins.
        dao::Recordset r = db_->Sql().OpenRecordset(
            "select value5, cast(status5 as varchar(20)), value6, cast(status6 as varchar(20)), value7, "
            "cast(status7 as varchar(20)), value8, cast(status8 as varchar(20)), cast(status9 as varchar(20)), "
            "cast(status24 as varchar(20)) from intervaldata order by gmt");
        ASSERT_FALSE(r.IsEOF());
        EXPECT_EQ(r.Field(0).ToDouble(), 104.0);
        EXPECT_EQ(r.Field(1).ToString(), "0");
        EXPECT_EQ(r.Field(2).ToDouble(), 105.0);
        EXPECT_EQ(r.Field(3).ToString(), "3.5");
        EXPECT_EQ(r.Field(4).ToDouble(), 106.0);
        EXPECT_EQ(r.Field(5).ToString(), "x");
        EXPECT_EQ(r.Field(6).ToDouble(), 107.0);
        EXPECT_EQ(r.Field(7).ToString(), "0");
        EXPECT_EQ(r.Field(8).ToString(), "64") << "02:00, the range's first";
        EXPECT_EQ(r.Field(9).ToString(), "64");
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, DamagedStatus, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
