/*
 * Tests how the row structures of the interval store travel between database tables and ADO
 * recordsets. In the database tests Bind ties a field list to an open recordset, then Transfer or
 * ReadChannel moves the values, so Bind has to come first and again whenever a recordset is
 * reopened. What a write left behind is checked with queries on a separate connection. These tests
 * run on SQLite and on PostgreSQL, on a database made for the test. The others need no database
 * and pin down the tolerances and conversions used when rows are compared and dates are read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/tests/StoreConnection.h"
#include "platform/dao/Dao.h"
#include "dataobjects/intervals/tests/ChannelHistoryDdl.h"
#include "platform/testing/TestDatabases.h"

namespace {

using namespace intervals;
using testsupport::Backend;

class EngineRowsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_engrows");
        c_ = intervalstest::OpenStoreConnection(db_->ConnectString());
    }
    // The default optimistic lock lets a test call AddNew and Update on the result; a test that
    // only reads passes adLockReadOnly.
    com::Ptr<ado::Recordset> Open(const std::string& sql, long lock = ado::adLockOptimistic) {
        com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
        rs->Open(sql, c_.Get(), ado::adOpenStatic, lock);
        return rs;
    }
    // Connects anew for each query, so the answer comes from the database and not from values
    // still held in the recordset under test.
    Variant Scalar(const std::string& sql) {
        dao::Database other(db_->ConnectString());
        return other.Scalar(sql);
    }
    // Members are destroyed in reverse order, so the connection is released before the database
    // object it was opened on.
    std::unique_ptr<testsupport::FreshDatabase> db_;
    com::Ptr<ado::Connection> c_;
};

// Midnight of the given day as a date number. The zeroed structure supplies hour, minute and
// second, so fractions of a day can be added to the result.
double Day(int y, int m, int d) {
    TK_TIMESTAMP_STRUCT ts{};
    ts.year = static_cast<int16_t>(y);
    ts.month = static_cast<uint16_t>(m);
    ts.day = static_cast<uint16_t>(d);
    double out = 0;
    tk_timestamp_to_date(&ts, &out);
    return out;
}

TEST_P(EngineRowsTest, AHistoryRowGoesToTheTableAndBackWithItsNulls) {
    c_->Execute(intervalstest::kChannelHistoryDdl);
    ChannelEntry channel;
    channel.logicalchan.Set(3);
    channel.gmtStart = Day(2005, 4, 3);
    channel.gmtEnd = Day(2005, 4, 5);
    channel.uom.Set(1);
    channel.pulsemult.Set(0.25);
    channel.intervallength.Set(900);
    // Empty on purpose: further down the column must hold an empty string, whereas members left
    // null must arrive as NULL.
    channel.meterid = "";
    channel.description = "Main feeder";
    channel.flow.Set('R');
    channel.active.Set(true);
    channel.effStart.Set(Day(2005, 1, 1));
    ChannelHistoryRow row;
    // A null channel is refused with false, which a caller has to check before using the row.
    ASSERT_FALSE(row.FromChannel(nullptr));
    ASSERT_TRUE(row.FromChannel(&channel));
    // The test sets the history id and eid1 itself. The logical channel needs no such step:
    // FromChannel puts it into eid2, which reads back as 3 below.
    row.chanhistid.Set(10000);
    row.eid1.Set(17);

    // The condition is never true, so the recordset has the table's columns but no rows, which is
    // enough for Bind and AddNew.
    com::Ptr<ado::Recordset> rs = Open("select * from channelhistory where 1=0");
    ChannelHistoryFields fields;
    ASSERT_EQ(fields.Bind(*rs.Get()), com::S_OK);
    rs->AddNew();
    // The second argument gives the direction: false writes the row into the recordset's current
    // record, true fills the row from it. Writing also sets the row's stored flag, even before
    // Update sends the record to the database.
    fields.Transfer(row, false);
    EXPECT_TRUE(row.stored);
    rs->Update();
    rs->Close();

    EXPECT_EQ(Scalar("select count(*) from channelhistory where eid3 is null and numdials is null").ToInt32(), 1)
        << "null members go as NULL";
    EXPECT_EQ(Scalar("select count(*) from channelhistory where meterid = ''").ToInt32(), 1)
        << "an empty text is an empty string, not NULL";
    EXPECT_EQ(Scalar("select flow from channelhistory").ToString(), "R");

    // Only the first half finds a row, as no eid1 is 18. The union matters because it can lose the
    // declared column types, so that a date may come back as text; the date checks below must hold
    // all the same.
    rs = Open("select * from channelhistory where eid1 = 17 union select * from channelhistory where eid1 = 18");
    ASSERT_EQ(fields.Bind(*rs.Get()), com::S_OK);
    ChannelHistoryRow back;
    fields.Transfer(back, true);
    // Reading does not set the stored flag; only the writing direction did so above.
    EXPECT_FALSE(back.stored);
    EXPECT_EQ(back.chanhistid.value, 10000);
    EXPECT_EQ(back.eid2.value, 3);
    EXPECT_EQ(back.entitytype.value, 0);
    // A null member still carries a usable value, the default of its column: -1 for eid3 and
    // numdials, but 1.0 for threshholdmax. Code that must tell a missing value from a real one has
    // to look at the null flag.
    EXPECT_TRUE(back.eid3.null);
    EXPECT_EQ(back.eid3.value, -1);
    EXPECT_TRUE(back.numdials.null);
    EXPECT_EQ(back.numdials.value, -1) << "a null reads as the column's default";
    EXPECT_TRUE(back.threshholdmax.null);
    EXPECT_EQ(back.threshholdmax.value, 1.0);
    EXPECT_EQ(back.pulsemult.value, 0.25);
    // Dates are compared within 1e-9 days, about a tenth of a millisecond, because they pass
    // through a timestamp and back.
    EXPECT_NEAR(back.datestart.value, Day(2005, 4, 3), 1e-9);
    EXPECT_FALSE(back.datestart.null);
    EXPECT_NEAR(back.effStart.value, Day(2005, 1, 1), 1e-9);
    EXPECT_TRUE(back.effEnd.null);
    EXPECT_EQ(back.flow.value, 'R');
    EXPECT_TRUE(back.active.value);
    EXPECT_FALSE(back.active.null);
    EXPECT_EQ(back.description, "Main feeder");
    // Closes the circle: the row read back still matches the channel it was made from, including
    // the empty meter id and the members that are null.
    EXPECT_TRUE(back.MatchesChannel(&channel));

    // A null character is not written: the stored flow stays.
    back.flow = NullChar('D');
    // The contrast to the character above: a null number is written, so uom becomes NULL while
    // flow keeps its 'R'.
    back.uom = NullLong();
    fields.Transfer(back, false);
    rs->Update();
    EXPECT_EQ(Scalar("select flow from channelhistory").ToString(), "R");
    EXPECT_TRUE(Scalar("select uom from channelhistory").IsNull());

    // A null or empty one-character column reads as null with its default.
    c_->Execute("update channelhistory set flow = null, commodity = ''");
    // The row has been changed behind the recordset by a direct statement, so it is opened again,
    // and the field list is bound to the new recordset before the next Transfer.
    rs->Close();
    rs = Open("select * from channelhistory");
    ASSERT_EQ(fields.Bind(*rs.Get()), com::S_OK);
    fields.Transfer(back, true);
    EXPECT_TRUE(back.flow.null);
    EXPECT_EQ(back.flow.value, 'D');
    EXPECT_TRUE(back.commodity.null);
    EXPECT_EQ(back.commodity.value, 'E');
}

TEST_P(EngineRowsTest, RecorderChannelsOfAnOldSchemaAndAMissingRequiredColumn) {
    c_->Execute(
        "create table recorderchan (rid integer, logicalchan integer, physicalchan integer, uom integer, pulsemult "
        "double precision, pulseoffset double precision, datastart timestamp, dataend timestamp, active smallint, "
        "intervallength integer, metermult double precision, billset integer, meterid varchar(20), numdials integer, "
        "flow char(1), description varchar(40))");
    // The nulls fall on pulseoffset, both data dates, billset and flow. The checks below expect
    // the default of the column for three of them.
    c_->Execute("insert into recorderchan values (5, 2, 7, 1, 1.5, null, null, null, 1, 900, 2, null, 'M9', 4, null, "
                "'kWh')");
    com::Ptr<ado::Recordset> rs = Open("select * from recorderchan", ado::adLockReadOnly);
    RecorderChanFields fields;
    ASSERT_EQ(fields.Bind(*rs.Get()), com::S_OK);
    EXPECT_FALSE(fields.Bound(RecorderChanFields::kIsVirtual));
    EXPECT_FALSE(fields.Bound(RecorderChanFields::kOnthefly));
    // Both members get values that differ from a new entry's before the read. Otherwise a
    // ReadChannel that reset them for lack of a column could pass unnoticed.
    ChannelEntry channel;
    channel.isVirtual.Set(true);
    channel.commodity.Set('G');
    fields.ReadChannel(channel);
    EXPECT_EQ(channel.logicalchan.value, 2);
    EXPECT_EQ(channel.physicalchan.value, 7);
    EXPECT_EQ(channel.pulsemult.value, 1.5);
    // As with history rows, null sets the flag and leaves the column's default as the value: 0.0
    // for pulseoffset, 1 for billset, 'D' for flow.
    EXPECT_TRUE(channel.pulseoffset.null);
    EXPECT_EQ(channel.pulseoffset.value, 0.0);
    EXPECT_EQ(channel.intervallength.value, 900);
    EXPECT_EQ(channel.metermult.value, 2.0);
    EXPECT_TRUE(channel.billset.null);
    EXPECT_EQ(channel.billset.value, 1);
    EXPECT_EQ(channel.meterid, "M9");
    EXPECT_TRUE(channel.flow.null);
    EXPECT_EQ(channel.flow.value, 'D');
    EXPECT_TRUE(channel.active.value);
    // Columns the schema lacks leave the entry as it was.
    EXPECT_TRUE(channel.isVirtual.value);
    EXPECT_EQ(channel.commodity.value, 'G');
    // The recorder id is read from the bound field itself, as the channel entry is not where this
    // test looks for it.
    EXPECT_EQ(fields.Field(RecorderChanFields::kRid)->Value().ToInt32(), 5);
    rs->Close();

    // Leaves out intervallength, which Bind requires, but keeps metermult, which comes later in
    // the binding order. That metermult ends up unbound therefore shows that Bind stopped at the
    // gap, and not that the column was absent.
    rs = Open("select rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, datastart, dataend, active, "
              "metermult, billset from recorderchan",
              ado::adLockReadOnly);
    EXPECT_EQ(fields.Bind(*rs.Get()), ado::adErrItemNotFound);
    EXPECT_TRUE(fields.Bound(RecorderChanFields::kActive));
    // The same field list had this column bound a moment ago, so the check also proves that a new
    // Bind drops the earlier bindings, even when it fails.
    EXPECT_FALSE(fields.Bound(RecorderChanFields::kIntervallength));
    EXPECT_FALSE(fields.Bound(RecorderChanFields::kMetermult)) << "nothing after the missing column is bound";
}

TEST_P(EngineRowsTest, AnEventRowNeverCarriesItsId) {
    // The key is generated by the database in both variants; only the syntax for it differs
    // between SQLite and PostgreSQL.
    c_->Execute(GetParam() == Backend::Sqlite
                    ? "create table eventlog (eventid integer primary key autoincrement, eventtime timestamp, "
                      "severity char(1), source varchar(40), category varchar(40), eventcode integer, uimessage "
                      "varchar(200), username varchar(40), computer varchar(40), applogid integer, idkey integer, "
                      "idtext varchar(40), resolved integer)"
                    : "create table eventlog (eventid serial primary key, eventtime timestamp, severity char(1), "
                      "source varchar(40), category varchar(40), eventcode integer, uimessage varchar(200), "
                      "username varchar(40), computer varchar(40), applogid integer, idkey integer, idtext "
                      "varchar(40), resolved integer)");
    com::Ptr<ado::Recordset> rs = Open("select * from eventlog where 1 = 0");
    EventLogFields fields;
    ASSERT_EQ(fields.Bind(*rs.Get()), com::S_OK);
    EventLogRow row;
    // A number that a new table would not generate for its first row. If Transfer wrote the id,
    // the count below would be 1 instead of 0.
    row.eventid.Set(4242);
    row.severity.Set('W');
    row.category = "Validation";
    row.eventtime.Set(Day(2007, 3, 11));
    rs->AddNew();
    fields.Transfer(row, false);
    rs->Update();
    EXPECT_EQ(Scalar("select count(*) from eventlog where eventid = 4242").ToInt32(), 0);
    // Shows that the row did arrive, without which the count of 0 above would prove nothing.
    EXPECT_EQ(Scalar("select category from eventlog").ToString(), "Validation");
}

INSTANTIATE_TEST_SUITE_P(Backends, EngineRowsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

TEST(ChannelHistoryRow, MatchesTheAttributesTheChannelHas) {
    ChannelEntry channel;
    ChannelHistoryRow row;
    // No channel means nothing to compare, so the row matches. FromChannel treats the same null as
    // a failure.
    EXPECT_TRUE(row.MatchesChannel(nullptr));
    EXPECT_TRUE(row.MatchesChannel(&channel)) << "a channel without attributes matches any row";
    channel.pulsemult.Set(1.0);
    EXPECT_FALSE(row.MatchesChannel(&channel)) << "the row's pulse multiplier is null";
    // The multiplier has a tolerance: a difference of 0.0000005 passes, one of 0.000002 does not.
    row.pulsemult.Set(1.0000005);
    EXPECT_TRUE(row.MatchesChannel(&channel));
    row.pulsemult.Set(1.000002);
    EXPECT_FALSE(row.MatchesChannel(&channel));
    row.pulsemult.Set(1.0);
    channel.metermult.Set(2.0);
    // Differs by only 0.0000001, which the pulse multiplier's tolerance would let through. The two
    // multipliers must therefore not share one comparison.
    row.metermult.Set(2.0000001);
    EXPECT_FALSE(row.MatchesChannel(&channel)) << "the meter multiplier compares exactly";
    row.metermult.Set(2.0);
    channel.description = "kWh";
    EXPECT_FALSE(row.MatchesChannel(&channel));
    row.description = "kWh";
    EXPECT_TRUE(row.MatchesChannel(&channel));
    channel.active.Set(false);
}

// Around 1 the limit lies between 0.0000005 and 0.000002. The last check shows that it is no fixed
// distance: 1e-300 is far smaller than either, yet does not equal 0.
TEST(ValuesEqual, TheStoresTolerance) {
    EXPECT_TRUE(ValuesEqual(0, 0));
    EXPECT_TRUE(ValuesEqual(1, 1.0000005));
    EXPECT_FALSE(ValuesEqual(1, 1.000002));
    EXPECT_FALSE(ValuesEqual(0, 1e-300));
}

}  // namespace

namespace {

// A date column a union hands back as text reads as the typed column does.
TEST(DateOfValue, DatesNumbersAndTexts) {
    // The flag says whether the conversion must succeed; the wanted date counts only if it does.
    struct Case {
        Variant value;
        bool ok;
        double want;
    };
    // Texts may hold a date alone or a date with time, 01:00 adding 1/24 of a day. A day missing
    // from the calendar, such as 29 February 2005, is refused, and so is the integer 7, although a
    // double is taken as a date.
    const double day = Day(2005, 4, 3);
    const Case kCases[] = {
        {Variant::Date(day), true, day},
        {Variant(day + 0.5), true, day + 0.5},
        {Variant("2005-04-03"), true, day},
        {Variant("2005-04-03 01:00:00.000"), true, day + 1.0 / 24},
        {Variant("2005-02-29 00:00:00"), false, 0},
        {Variant("kWh"), false, 0},
        {Variant::Null(), false, 0},
        {Variant(), false, 0},
        {Variant(7), false, 0},
    };
    for (const Case& c : kCases) {
        // Starts at a value no case wants, so a success that forgot to set the date would be
        // noticed.
        double got = -1;
        EXPECT_EQ(intervals::DateOfValue(c.value, got), c.ok) << c.value.ToString();
        if (c.ok) {
            EXPECT_NEAR(got, c.want, 1e-9);
        }
    }
}

}  // namespace
