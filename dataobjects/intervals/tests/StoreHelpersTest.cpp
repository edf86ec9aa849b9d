/*
 * Checks the small helpers under the interval store, then the store's own settings and lookups.
 * The first half works in memory: SQL text, date comparison with a tolerance, and DateRangeSet,
 * whose results are compared as text through Show, with an open bound printed as null. The second
 * half needs a real database and runs on both SQLite and PostgreSQL. There the fixture makes the
 * tables, SetConfig puts one configuration row in place, and the test reads it back through init
 * or the context's query methods.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "dataobjects/intervals/tests/StoreConnection.h"
#include "platform/ado/Ado.h"
#include "platform/testing/TestDatabases.h"

namespace {

using intervals::DateRangeSet;
using intervals::NullableDate;
using intervals::NullDate;
using testsupport::Backend;

NullableDate D(double v) {
    return NullableDate(v);
}

// std::to_string prints six decimals, so 1.5 shows as 1.500000, and the expected texts below
// depend on that format.
std::string Bound(const NullableDate& d) {
    return d.null ? std::string("null") : std::to_string(d.value);
}

std::string Show(const DateRangeSet& set) {
    std::string out;
    for (const auto& [s, e] : set.ranges()) {
        out += '[';
        out += Bound(s);
        out += ", ";
        out += Bound(e);
        out += ']';
    }
    return out;
}

// The helper appends and doubles quotes but puts none around the text, so the caller writes the
// opening and closing quote itself. Two quotes in come out as four.
TEST(StoreHelpers, QuotedTextsDoubleEverySingleQuote) {
    std::string sql = "r.recid='";
    intervals::AppendSqlQuoted(sql, "O'Neil");
    EXPECT_EQ(sql, "r.recid='O''Neil");
    sql.clear();
    intervals::AppendSqlQuoted(sql, "''");
    EXPECT_EQ(sql, "''''");
    intervals::StringAppendPrintf(sql, " %ld-%s", 12, "x");
    EXPECT_EQ(sql, "'''' 12-x");
}

// A date is a count of days, so one second is 1/86400. A gap of 0.4 s counts as equal; 0.6 s gives
// -1 or 1 by the order of the arguments.
TEST(StoreHelpers, DatesWithinHalfASecondCompareEqual) {
    const double second = 1.0 / 86400.0;
    EXPECT_EQ(intervals::CompareDates(1000.0, 1000.0 + 0.4 * second), 0);
    EXPECT_EQ(intervals::CompareDates(1000.0, 1000.0 + 0.6 * second), -1);
    EXPECT_EQ(intervals::CompareDates(1000.0 + 0.6 * second, 1000.0), 1);
    // Null acts as a bound without limit here, not as a missing value to skip, so it wins over 3
    // in the minimum.
    EXPECT_TRUE(intervals::NullableDateMin(D(3), NullDate()).null);
    EXPECT_EQ(intervals::NullableDateMin(D(3), D(2)).value, 2);
    EXPECT_EQ(intervals::NullableDateMax(D(3), D(2)).value, 3);
}

TEST(DateRangeSetTest, AddMergesTouchingRangesAndKeepsOpenBoundsOpen) {
    DateRangeSet set;
    set.add(D(1), D(2));
    // The gap of 0.000001 day is about 0.09 s, below the half-second tolerance, so the ranges
    // join. The later 5 lies two days past 3 and starts a second range.
    set.add(D(2.000001), D(3));
    EXPECT_EQ(Show(set), "[1.000000, 3.000000]");
    set.add(D(5), D(6));
    EXPECT_EQ(set.size(), 2u);
    DateRangeSet open;
    // A null start reaches back without limit and a null end forward. Adding [4, 9] moves only the
    // end from 5 to 9; [8, null] overlaps that and opens the end too.
    open.add(NullDate(), D(5));
    open.add(D(4), D(9));
    EXPECT_EQ(Show(open), "[null, 9.000000]");
    open.add(D(8), NullDate());
    EXPECT_EQ(Show(open), "[null, null]");
}

TEST(DateRangeSetTest, RemoveCutsSplitsAndErases) {
    struct Case {
        std::vector<std::pair<NullableDate, NullableDate>> ranges;
        NullableDate cutStart, cutEnd;
        const char* expected;
    };
    // The ends of a cut become bounds of what is left: 3 to 4 out of 1 to 9 leaves 1 to 3 and 4 to
    // 9. In the fourth case the cut from 1.5 to 7 shortens the first range, drops the second whole
    // and shortens the third. A null cut start takes away everything up to the cut's end, and a
    // cut that meets no range changes nothing.
    const Case cases[] = {
        {{{D(1), D(9)}}, D(3), D(4), "[1.000000, 3.000000][4.000000, 9.000000]"},
        {{{D(1), D(9)}}, D(0), D(4), "[4.000000, 9.000000]"},
        {{{D(1), D(9)}}, D(5), D(12), "[1.000000, 5.000000]"},
        {{{D(1), D(2)}, {D(3), D(4)}, {D(6), D(9)}}, D(1.5), D(7), "[1.000000, 1.500000][7.000000, 9.000000]"},
        {{{NullDate(), NullDate()}}, D(3), D(4), "[null, 3.000000][4.000000, null]"},
        {{{D(1), D(9)}}, NullDate(), D(4), "[4.000000, 9.000000]"},
        {{{D(1), D(2)}}, D(5), D(6), "[1.000000, 2.000000]"},
    };
    for (const Case& c : cases) {
        DateRangeSet set;
        for (const auto& [s, e] : c.ranges) set.add(s, e);
        set.remove(c.cutStart, c.cutEnd);
        EXPECT_EQ(Show(set), c.expected);
    }
}

TEST(DateRangeSetTest, ClipIntersectAndSpan) {
    DateRangeSet set;
    set.add(NullDate(), D(3));
    set.add(D(5), D(8));
    DateRangeSet clipped;
    DateRangeSet::clip_copy(set, clipped, D(2), D(6));
    EXPECT_EQ(Show(clipped), "[2.000000, 3.000000][5.000000, 6.000000]");
    DateRangeSet same = set;
    // Null limits cut nothing, so even the open start of the first range survives.
    DateRangeSet::clip(same, NullDate(), NullDate());
    EXPECT_EQ(Show(same), Show(set));

    DateRangeSet other;
    other.add(D(2.5), D(6));
    DateRangeSet both;
    DateRangeSet::intersect(set, other, both);
    EXPECT_EQ(Show(both), "[2.500000, 3.000000][5.000000, 6.000000]");

    NullableDate s, e;
    DateRangeSet::span(set, s, e);
    EXPECT_TRUE(s.null);
    EXPECT_EQ(e.value, 8);
    // The end still holds 8 from the call before, so this also shows that span resets its outputs
    // for an empty set. The answer equals that of a range open on both sides; a caller that must
    // tell the two apart needs the set's size.
    DateRangeSet::span(DateRangeSet(), s, e);
    EXPECT_TRUE(s.null && e.null);

    DateRangeSet united = clipped;
    // [2.5, 6] bridges the gap between [2, 3] and [5, 6], leaving one range. Subtracting it again
    // does not bring the two back: only 2 to 2.5 remains.
    DateRangeSet::unite(united, other);
    EXPECT_EQ(Show(united), "[2.000000, 6.000000]");
    DateRangeSet::subtract(united, other);
    EXPECT_EQ(Show(united), "[2.000000, 2.500000]");
}

// Members are destroyed in reverse order, so c_ lets go of its connection before db_ is destroyed.
// Keep db_ declared first.
class StoreObject : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_store");
        c_ = intervalstest::OpenStoreConnection(db_->ConnectString());
        c_->Execute("create table configuration (name varchar(64), majid integer, minid integer, cvalue varchar(255))");
        c_->Execute("create table DB_VERSION (ID integer, version integer)");
        c_->Execute("insert into DB_VERSION values (1, 207), (2, 3), (2, 4)");
    }
    // Empties the table first, so a test has one configuration row at a time and a later call
    // replaces the earlier setting.
    void SetConfig(const char* name, int majid, int minid, const char* value) {
        c_->Execute("delete from configuration");
        std::string sql = "insert into configuration values ('";
        intervals::AppendSqlQuoted(sql, name);
        sql += "', " + std::to_string(majid) + ", " + std::to_string(minid) + ", '";
        intervals::AppendSqlQuoted(sql, value);
        c_->Execute(sql + "')");
    }
    std::unique_ptr<testsupport::FreshDatabase> db_;
    com::Ptr<ado::Connection> c_;
};

TEST_P(StoreObject, DefaultsAndTheChannelFieldTable) {
    // Without a call to init, these are the values a store has from construction.
    intervals::IntervalDataStore store;
    EXPECT_EQ(store.settings.longestQueryText, 10000);
    EXPECT_EQ(store.settings.cursorType, 3);
    EXPECT_EQ(store.settings.lockType, 2);
    EXPECT_EQ(store.settings.cacheSize, 15);
    EXPECT_EQ(store.settings.cursorLocation, 2);
    EXPECT_EQ(store.settings.commandTimeout, 7200);
    EXPECT_EQ(store.settings.effectivePeriodMode, 2);
    EXPECT_EQ(store.settings.forcedIntervalLength, -1);
    EXPECT_TRUE(store.settings.batchMode);
    EXPECT_TRUE(store.settings.dayLoad);
    EXPECT_TRUE(store.settings.validationLog);
    EXPECT_EQ(store.settings.sourceName, "BATCHINTERVALS");
    const auto& table = intervals::ChannelFieldTable();
    EXPECT_STREQ(table[1].column, "intervallength");
    EXPECT_EQ(table[1].action, 0);
    EXPECT_STREQ(table[10].display, "flow direction");
    EXPECT_EQ(table[11].level, 5);
    // 0x10000 is 0x1000 shifted left by 4, one bit per level. Level 5, which entry 11 carries,
    // gets 0 and not the next bit.
    EXPECT_EQ(intervals::ChannelFieldLogLevel(4), 0x10000);
    EXPECT_EQ(intervals::ChannelFieldLogLevel(0), 0x1000);
    EXPECT_EQ(intervals::ChannelFieldLogLevel(5), 0);
}

TEST_P(StoreObject, ConfigurationOptionsFlagsAndNumbers) {
    intervals::IntervalDataStore store;
    SetConfig("calculate", 0, 4, "yes");
    store.init(c_.Get(), c_.Get(), nullptr, nullptr, nullptr, nullptr, true, 207);
    EXPECT_TRUE(store.settings.calculateOption) << "\"yes\" counts as Yes";
    EXPECT_TRUE(store.settings.integerValues);
    EXPECT_EQ(store.context.schemaVersion, 207);

    // The return value tells whether the text was understood, the flag what it meant. Starting
    // from true shows that "No" really changes it.
    bool flag = true;
    SetConfig("calculate", 0, 4, "No");
    EXPECT_TRUE(store.context.get_config_flag("calculate", 0, 4, flag));
    EXPECT_FALSE(flag);
    SetConfig("calculate", 0, 4, "Y");
    flag = true;
    EXPECT_FALSE(store.context.get_config_flag("calculate", 0, 4, flag));
    EXPECT_TRUE(flag) << "an unknown text leaves the flag";
    EXPECT_FALSE(store.context.get_config_flag("calculate", 0, 5, flag)) << "no row";

    // Leading blanks are skipped and reading stops at the first character that is no digit; a text
    // without a number at its start fails.
    SetConfig("limit", 2, 3, "  42x");
    int32_t n = 0;
    EXPECT_TRUE(store.context.get_config_long("limit", 2, 3, n));
    EXPECT_EQ(n, 42);
    SetConfig("limit", 2, 3, "many");
    EXPECT_FALSE(store.context.get_config_long("limit", 2, 3, n));

    SetConfig("it's", 1, 1, "Yes");
    std::string text;
    EXPECT_TRUE(store.context.get_config_option("it's", 1, 1, text)) << "a quote in the name stays inside the literal";
    EXPECT_EQ(text, "Yes");
}

TEST_P(StoreObject, TheDatabaseVersionIsOneSingleValueOrMinusOne) {
    EXPECT_EQ(intervals::GetDbVersion(c_.Get(), 1), 207);
    // An ID without a row gives -1 instead of an error, so callers have to test for it.
    EXPECT_EQ(intervals::GetDbVersion(c_.Get(), 9), -1);
    Variant v;
    intervals::IntervalDataStore store;
    store.init(c_.Get(), c_.Get(), nullptr, nullptr, nullptr, nullptr, false, 0);
    EXPECT_TRUE(store.context.query_scalar("select version from DB_VERSION where ID = 1", false, "x", v));
    EXPECT_EQ(v.ToInt32(), 207);
    EXPECT_FALSE(store.context.query_scalar("select version from DB_VERSION where ID = 5", true, "x", v));
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreObject, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
