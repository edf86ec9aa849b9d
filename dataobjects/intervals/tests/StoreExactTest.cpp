// Interval data fetched and stored again, with and without an edit, read
// back by the database's own reader: every value bit for bit, over the autumn
// change, rows from GMT midnight, a change of interval length and statuses
// the table holds damaged.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <limits>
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

class StoreExact : public intervalstest::StoredRowsFixture {
protected:
    void SetUp() override {
        StoredRowsFixture::SetUp();
        // Channel 4 was quarter-hourly until 03:00 GMT of October 30, 2005.
        c_->Execute("insert into channelhistory (chanhistid, entitytype, eid1, eid2, datestart, dateend, intervallength) "
                    "values (1, 0, 400, 4, null, '2005-10-30 03:00:00', 900)");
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
    // Recorder 100's quarter-hourly channel 1 over January 15, 2007 (GMT)
    // fetched, interval `edit` set to 42 (-1: none) and stored again.
    void FetchEditStore(bool forUpdate, int edit) {
        DataQuery q = intervalstest::ChannelQuery(100, 1, Date(2007, 1, 15), Date(2007, 1, 16));
        IntervalDaySet set;
        RequestedChannelSet channels;
        com::Ptr<ado::Recordset> rs;
        ASSERT_EQ(store_.fetcher.fetch_data_query(false, 1, &q, &set, &channels, forUpdate, &rs), com::S_OK);
        ChannelEntry* ch = Main(set, channels, 100, 1);
        ASSERT_EQ(ch->values.size(), 96u);
        if (edit >= 0) ch->values[static_cast<size_t>(edit)] = 42.0;
        ASSERT_EQ(StoreBack(set, channels, rs, forUpdate), com::S_OK) << AllLogged();
    }
    static DataQuery Query(int chan) {
        return intervalstest::ChannelQuery(400, chan, Date(2005, 10, 29), Date(2005, 11, 1));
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
        ASSERT_EQ(StoreBack(set, channels, rs, c.forUpdate), com::S_OK) << AllLogged();
        const std::vector<std::string> after = ExactRows();
        ASSERT_EQ(after.size(), before.size()) << "no row added, none taken away";
        for (size_t r = 0; r < after.size(); ++r) EXPECT_EQ(after[r], want[r]) << "row " << r;
    }
}

// Without a key a row is found again by every column it was read with.
TEST_P(StoreExact, AStoreFindsItsRowsInATableWithoutAKey) {
    TypedIntervalTable([](int) { return "integer"; }, false);
    for (const int edit : {-1, 30}) {
        SCOPED_TRACE(edit);
        Seed(edit);
        const std::vector<std::string> want = ExactRows();
        Seed();
        const DataQuery q[] = {Query(3), Query(4)};
        IntervalDaySet set;
        RequestedChannelSet channels;
        com::Ptr<ado::Recordset> rs;
        ASSERT_EQ(store_.fetcher.fetch_data_query(false, 2, q, &set, &channels, false, &rs), com::S_OK);
        if (edit >= 0) Main(set, channels, 400, 3)->values[static_cast<size_t>(edit)] = 42.0;
        ASSERT_EQ(StoreBack(set, channels, rs, false), com::S_OK) << AllLogged();
        EXPECT_EQ(ExactRows(), want);
    }
}

// A table without a key that holds a row twice: an edit of it cannot say
// which of the two it changes, so the store is refused, says why once and
// leaves both as they were.
TEST_P(StoreExact, AStoreOfARowATableWithoutAKeyHoldsTwiceIsRefused) {
    TypedIntervalTable([](int) { return "integer"; }, false);
    Seed();
    c_->Execute("insert into intervaldata select * from intervaldata where logicalchan = 3 and gmt = ?",
                {Variant::Date(Date(2005, 10, 30))});
    const std::vector<std::string> before = ExactRows();
    ASSERT_EQ(before.size(), 5u);
    const DataQuery q = Query(3);
    IntervalDaySet set;
    RequestedChannelSet channels;
    com::Ptr<ado::Recordset> rs;
    ASSERT_EQ(store_.fetcher.fetch_data_query(false, 1, &q, &set, &channels, false, &rs), com::S_OK);
    Main(set, channels, 400, 3)->values[30] = 42.0;
    log_.clear();
    EXPECT_NE(StoreBack(set, channels, rs, false), com::S_OK);
    EXPECT_EQ(ExactRows(), before);
    int said = 0;
    for (const auto& m : log_) {
        EXPECT_EQ(m.text.find("Some values may have been changed"), std::string::npos) << m.text;
        said += m.text.find("the table has no key, and 2 rows hold the values it was read with") != std::string::npos;
    }
    EXPECT_EQ(said, 1) << AllLogged();
}

TEST_P(StoreExact, AValueWhoseStatusIsDamagedSurvivesAStore) {
    const bool pg = GetParam() == Backend::Postgres;
    const char* types[] = {"bigint", "double precision", "varchar(10)"};
    TypedIntervalTable([&](int i) { return pg && i <= 3 ? types[i - 1] : "integer"; });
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
        ASSERT_NO_FATAL_FAILURE(FetchEditStore(c.forUpdate, c.edit));
        const std::vector<std::string> after = ExactRows();
        ASSERT_EQ(after.size(), 2u) << "the hours without rows get none";
        for (size_t r = 0; r < after.size(); ++r) EXPECT_EQ(after[r], want[r]) << "row " << r;
    }
}

TEST_P(StoreExact, ARowLaidAnewKeepsEveryCellNoEditChanged) {
    // PostgreSQL: the damaged statuses' columns hold them, and so do those
    // they move to.
    const bool pg = GetParam() == Backend::Postgres;
    TypedIntervalTable([&](int i) {
        if (!pg) return "integer";
        if (i == 1 || i == 5) return "bigint";
        if (i == 2 || i == 6 || i == 22) return "double precision";
        return i == 3 || i == 7 || i == 11 ? "varchar(10)" : "integer";
    });
    // (The statuses that move into those columns from others are NULL or numbers they hold.)
    // The stored row begins at 01:00 GMT, off the six-hour grid of the
    // quarter-hourly channel's rows: a store lays its intervals into rows
    // from 00:00 (slot i + 4) and 06:00 (slot i - 20) and deletes it.
    const double jan15 = Date(2007, 1, 15);
    std::vector<Variant> values, status;
    for (int i = 0; i < 24; ++i) {
        values.push_back(Variant(i < 3 ? 104.0 + i : Edge(i)));
        status.push_back(Variant(int32_t(i % 3)));
    }
    status[0] = Variant(int64_t(99999999999));
    status[1] = Variant(3.5);
    status[2] = Variant("x");
    status[6] = Variant("y");
    status[21] = Variant(0.1 + 0.2);
    values[3] = Variant::Null();
    status[4] = Variant::Null();
    values[8] = Variant::Null();
    status[8] = Variant::Null();
    values[12] = Variant(0.0);
    status[12] = Variant(int32_t(64));
    values[13] = Variant::Null();
    status[13] = Variant(int32_t(64));
    if (!pg) {
        values[9] = Variant("v9");  // SQLite keeps a text in a REAL column
        status[10] = Variant(int64_t(4294967295));
    } else {
        status[10] = Variant::Null();  // in status11, a text column, moving to status15
        status[22] = Variant::Null();  // in status23, moving to the text column status3
    }
    // What a fetch makes of a slot: missing where the status is damaged or the value no number.
    auto readsMissing = [&](size_t i) {
        return i < 3 || i == 6 || i == 21 || values[i].IsNull() || values[i].IsString();
    };
    auto stored = [&] {
        c_->Execute("delete from intervaldata");
        Row(100, 1, jan15 + kHour, Variant::Date(jan15 - 4 * kHour), values, status);
    };
    // The two rows, interval `edit` (counted from 00:00) edited to 42.
    auto laidAnew = [&](int edit) {
        c_->Execute("delete from intervaldata");
        for (int r = 0; r < 2; ++r) {
            std::vector<Variant> v(24, Variant(0.0)), st(24, Variant(int32_t(64)));
            for (int i = 0; i < 24; ++i) {
                const int slot = i + 4 - r * 24;
                if (slot < 0 || slot >= 24) continue;
                const size_t k = static_cast<size_t>(slot), s = static_cast<size_t>(i);
                v[k] = values[s];
                st[k] = status[s];
                if (r * 24 + slot != edit) continue;
                v[k] = Variant(42.0);
                // The status as the fetch read it.
                st[k] = readsMissing(s) ? Variant(int32_t(64)) : status[s].IsNull() ? Variant(int32_t(0)) : status[s];
            }
            const double gmt = jan15 + r * 6 * kHour;
            Row(100, 1, gmt, Variant::Date(gmt - 5 * kHour), v, st);
        }
    };
    struct Case {
        const char* what;
        bool forUpdate;
        int edit;  // interval from 00:00 edited to 42, -1 none
    };
    const Case cases[] = {
        {"no edit", false, -1},
        {"no edit, for update", true, -1},
        {"an edit in a row laid anew", false, 11},
        {"an edit of an interval whose status is damaged", false, 5},
        {"an edit of an interval whose value is NULL", false, 7},
        {"an edit of an interval whose status is NULL", true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        laidAnew(c.edit);
        const std::vector<std::string> want = ExactRows();
        stored();
        ASSERT_NO_FATAL_FAILURE(FetchEditStore(c.forUpdate, c.edit));
        const std::vector<std::string> after = ExactRows();
        ASSERT_EQ(after.size(), want.size());
        for (size_t r = 0; r < after.size(); ++r) EXPECT_EQ(after[r], want[r]) << "row " << r;
    }
}

// A stored row that begins before the written range (which starts at GMT
// midnight) keeps the intervals before it; those from it on move into the
// range's rows, and the cells past the row's count, which no interval holds,
// stay as they are.
TEST_P(StoreExact, ARowCutAtTheWrittenRangeKeepsTheCellsPastItsCount) {
    const double jan15 = Date(2007, 1, 15);
    // 22 intervals from 22:00 GMT of the 14th (to 03:30), slots 22 and 23 NULL.
    std::vector<Variant> values, status;
    for (int i = 0; i < 24; ++i) {
        values.push_back(i < 22 ? Variant(Edge(i)) : Variant::Null());
        status.push_back(i < 22 ? Variant(int32_t(0)) : Variant::Null());
    }
    auto row = [&](double gmt, int numint, const std::vector<Variant>& v, const std::vector<Variant>& st) {
        Row(100, 1, gmt, Variant::Date(gmt - 5 * kHour), v, st);
        c_->Execute("update intervaldata set numint = ? where gmt = ?", {Variant(int32_t(numint)), Variant::Date(gmt)});
    };
    // What the store leaves: the row cut to its 8 intervals before midnight
    // (slots 8 to 21 blank), and the row from midnight holding those 14.
    c_->Execute("delete from intervaldata");
    std::vector<Variant> cutValues = values, cutStatus = status;
    std::vector<Variant> newValues(24, Variant(0.0)), newStatus(24, Variant(int32_t(64)));
    for (size_t i = 8; i < 22; ++i) {
        newValues[i - 8] = values[i];
        newStatus[i - 8] = status[i];
        cutValues[i] = Variant(0.0);
        cutStatus[i] = Variant(int32_t(64));
    }
    row(jan15 - 2 * kHour, 8, cutValues, cutStatus);
    row(jan15, 24, newValues, newStatus);
    const std::vector<std::string> want = ExactRows();
    c_->Execute("delete from intervaldata");
    row(jan15 - 2 * kHour, 22, values, status);
    const DataQuery q = intervalstest::ChannelQuery(100, 1, jan15, jan15 + 6 * kHour);
    IntervalDaySet set;
    RequestedChannelSet channels;
    com::Ptr<ado::Recordset> rs;
    ASSERT_EQ(store_.fetcher.fetch_data_query(false, 1, &q, &set, &channels, false, &rs), com::S_OK);
    ASSERT_EQ(StoreBack(set, channels, rs, false), com::S_OK) << AllLogged();
    EXPECT_EQ(ExactRows(), want);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreExact, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
