// Channel factors of a recorder channel on both back ends: loaded from the
// "Channel Factor" attributes through the daylight-saving table, applied to
// a caller's values.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/core/tests/EngineLogSink.h"
#include "dataobjects/core/tests/FactorArrays.h"
#include "dataobjects/entities/ChannelFactors.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using testsupport::Backend;

namespace {

using factortest::Ones;
using factortest::Runs;

// A text counts as a factor only when a number, a comma and a full date follow one another; a time
// is optional and reads as midnight, and what follows a second comma is ignored. Two-digit years
// fall in either century: 99 reads as 1999 but 69 as 2069, where the POSIX rule for %y would give
// 1969.
TEST(ChannelFactorText, FactorsAndLocalDates) {
    struct Case {
        const char* text;
        bool ok;
        double factor;
        int year, month, day, hour, minute;
    };
    const Case cases[] = {
        {"1.5,3/1/05 0:00", true, 1.5, 2005, 3, 1, 0, 0},
        {"1.5,3/1/99 0:00", true, 1.5, 1999, 3, 1, 0, 0},
        {"1.5,3/1/69", true, 1.5, 2069, 3, 1, 0, 0},
        {"2.25,12/31/2004 23:45,ignored", true, 2.25, 2004, 12, 31, 23, 45},
        {"1.5", false, 0, 0, 0, 0, 0, 0},
        {"1.5,", false, 0, 0, 0, 0, 0, 0},
        {"1.5,text", false, 0, 0, 0, 0, 0, 0},
        {"1.5,3/1", false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        double f = -1;
        TK_TIMESTAMP_STRUCT ts{};
        EXPECT_EQ(ParseChannelFactor(c.text, &f, &ts), c.ok) << c.text;
        // Nothing is required of the outputs when a text is refused, so only the return value is
        // checked for those cases.
        if (!c.ok) continue;
        EXPECT_EQ(f, c.factor) << c.text;
        EXPECT_EQ((std::vector<int>{ts.year, ts.month, ts.day, ts.hour, ts.minute}),
                  (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute}))
            << c.text;
    }
}

using Sink = tessor::testing::EngineLogSink;

class ChannelFactorsTest : public ::testing::TestWithParam<Backend> {
protected:
    // A failed ASSERT here leaves SetUp at once and gtest then skips the test body, so the tests
    // may use db_ and engine_ without checking them.
    void SetUp() override {
        std::string error;
        tessor::testing::SchemaOptions o;
        o.configuration = {{"dst", 0, 0, "No"}};  // the table as the rows below make it
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_entities_factors", 135, o, &error);
        ASSERT_TRUE(db_) << error;
        dao::Database d(db_->ConnectString());
        // 9: GMT all year; 5: Eastern.
        d.Execute("insert into DAYLIGHTSAVINGS (timechgid, year, localoffset, doesdst, springdate, falldate, tzname) "
                  "values (9, 2004, 0, 0, '2004-04-04', '2004-10-31', 'GMT'), "
                  "(9, 2005, 0, 0, '2005-04-03', '2005-10-30', 'GMT'), "
                  "(5, 2005, -18000, 1, '2005-04-03', '2005-10-30', 'Eastern')");
        // groupnum is the channel handed to Factors, majid the factor number handed to
        // AdjustIntervals, and minid tells apart the dated values of one factor. Group 3 holds a
        // value without a date, and entity 201 a readable one for the case where only the
        // conversion can fail.
        d.Execute("insert into entityattribute (namespace, eid, groupnum, majid, minid, value) values "
                  "('Channel Factor', 200, 1, 1, 0, '2.0,1/1/05 0:00'), "
                  "('Channel Factor', 200, 1, 1, 1, '3.0,1/1/05 12:00'), "
                  "('Channel Factor', 200, 1, 2, 0, '2.0,1/1/05 0:00'), "
                  "('Channel Factor', 200, 1, 2, 1, '3.0,1/1/05 12:05'), "
                  "('Channel Factor', 200, 2, 1, 0, '1.5,3/1/05 0:00'), "
                  "('Channel Factor', 200, 3, 1, 0, '1.5'), "
                  "('Channel Factor', 201, 1, 1, 0, '4.0,1/1/05 0:00')");
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
        engine_->put_LogMessageLevel(4);
    }
    // The engine goes first because it was given the connect string of the database that db_ owns.
    void TearDown() override {
        engine_.Reset();
        db_.reset();
    }
    // The object is handed back even when the load is expected to fail, so a test can see how it
    // behaves without factors. Attach takes over the reference that MakeChannelFactors put in d,
    // and EXPECT is used because a fatal assertion cannot stand in a function that returns a
    // value.
    Ptr<IChannelFactors> Factors(std::int32_t rid, std::int32_t channel, std::int32_t zone, HRESULT expected) {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(MakeChannelFactors(engine_.Get(), rid, channel, zone, &d), expected);
        return Ptr<com::IDispatch>::Attach(d).As<IChannelFactors>();
    }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(ChannelFactorsTest, TheExamplesOfTwoFactorsOfADay) {
    Ptr<IChannelFactors> f = Factors(200, 1, 9, com::S_OK);
    ASSERT_TRUE(f);
    struct Case {
        std::int32_t number;
        double start;
        HRESULT hr;
        const char* runs;
    };
    // Intervals are 900 seconds, so 12:00 is interval 43200 / 900 = 48. Starting at 23:00 the day
    // before puts four intervals ahead of the first factor: they keep 1, the change moves to 4 +
    // 48 = 52, and the call reports DBO_E_FAIL although the later intervals were adjusted. Number
    // 7 has no rows, so its whole array stays as it was.
    const Case cases[] = {
        {1, factortest::Date(2005, 1, 1, 0, 0), com::S_OK, "0-47:2 48-95:3"},
        {1, factortest::Date(2004, 12, 31, 23, 0), DBO_E_FAIL, "0-3:1 4-51:2 52-95:3"},
        // A change inside the interval from 12:00: that interval keeps 2.
        {2, factortest::Date(2005, 1, 1, 0, 0), com::S_OK, "0-48:2 49-95:3"},
        {7, factortest::Date(2005, 1, 1, 0, 0), DBO_E_FAIL, "0-95:1"},
    };
    for (const Case& c : cases) {
        // A new array of ones for each case makes the factor itself readable in the result and
        // keeps one case from feeding the next.
        Variant values = Ones(96);
        EXPECT_EQ(f->AdjustIntervals(Variant(96), Variant::Date(c.start), Variant(900), Variant(c.number), &values),
                  c.hr)
            << c.runs;
        EXPECT_EQ(Runs(values), c.runs);
        EXPECT_EQ(engine_->LastResult(), c.hr);
    }
    // Through the dispatch side, the array by reference.
    Variant values = Ones(96);
    // The name is given in lower case, so this also checks that the lookup by name ignores case.
    // The arguments stand in the order of the direct call.
    ASSERT_EQ(com::InvokeByName(f.Get(), "adjustintervals", com::DISPATCH_METHOD,
                                {Variant(96), Variant::Date(factortest::Date(2005, 1, 1, 0, 0)), Variant(900), Variant(1),
                                 Variant::ByRef(&values)}),
              com::S_OK);
    EXPECT_EQ(Runs(values), "0-47:2 48-95:3");
}

// The zone's offset of -18000 seconds is five hours, and 1 March lies before the spring date of 3
// April, so no daylight hour is added. With intervals of 3600 seconds the factor starts at index
// 5, and the five hours before it make the result DBO_E_FAIL.
TEST_P(ChannelFactorsTest, LocalDatesConvertByTheRecordersZone) {
    Ptr<IChannelFactors> f = Factors(200, 2, 5, com::S_OK);
    // 1 March 00:00 Eastern is 05:00 GMT: a day of hours from midnight GMT.
    Variant values = Ones(24);
    EXPECT_EQ(f->AdjustIntervals(Variant(24), Variant::Date(factortest::Date(2005, 3, 1, 0, 0)), Variant(3600), Variant(1), &values),
              DBO_E_FAIL);
    EXPECT_EQ(Runs(values), "0-4:1 5-23:1.5");
}

TEST_P(ChannelFactorsTest, AValueThatDoesNotReadOrConvertFailsTheLoadWithItsMessage) {
    Ptr<Counted<Sink>> sink = Counted<Sink>::Create();
    Ptr<com::IConnectionPoint> point;
    ASSERT_EQ(engine_->FindConnectionPoint(DIID_LogEvents, point.Put()), com::S_OK);
    std::uint32_t cookie = 0;
    // The sink must be connected before Factors is called, because the messages are raised during
    // the load.
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), com::S_OK);

    Ptr<IChannelFactors> bad = Factors(200, 3, 9, DBO_E_FAIL);
    ASSERT_TRUE(bad) << "handed out without factors";
    Variant values = Ones(4);
    // DBO_E_NOTSET marks an object whose load failed; a channel that loaded but has no factor for
    // the interval answers DBO_E_FAIL instead.
    EXPECT_EQ(bad->AdjustIntervals(Variant(4), Variant::Date(factortest::Date(2005, 1, 1, 0, 0)), Variant(900), Variant(1), &values),
              DBO_E_NOTSET);
    // An empty daylight-saving table: no local time converts.
    dao::Database(db_->ConnectString()).Execute("delete from DAYLIGHTSAVINGS");
    Ptr<IChannelFactors> none = Factors(201, 1, 9, DBO_E_FAIL);
    EXPECT_EQ(none->AdjustIntervals(Variant(4), Variant::Date(factortest::Date(2005, 1, 1, 0, 0)), Variant(900), Variant(1), &values),
              DBO_E_NOTSET);
    // Both calls were given this same array, so one check shows that neither of them touched it.
    EXPECT_EQ(Runs(values), "0-3:1");
    // Two lines for two failed loads also means that the AdjustIntervals calls logged nothing. The
    // assertion is fatal because the next lines index into the vector.
    ASSERT_EQ(sink->lines.size(), 2u);
    EXPECT_EQ(sink->lines[0], "Invalid channel factor value '1.5' (eid=200, groupnum=3, attrid=1)");
    EXPECT_EQ(sink->lines[1], "Cannot convert channel factor timestamp from local to GMT (channel factor='4.0,1/1/05 "
                              "0:00', eid=201, groupnum=1, attrid=1, timeid=9)");
    point->Unadvise(cookie);
}

// Group 9 has no rows. That is no load error, so the object is created with S_OK and only the
// adjustment reports that nothing applied.
TEST_P(ChannelFactorsTest, AChannelWithoutFactorsAdjustsNothing) {
    Ptr<IChannelFactors> f = Factors(200, 9, 9, com::S_OK);
    Variant values = Ones(4);
    EXPECT_EQ(f->AdjustIntervals(Variant(4), Variant::Date(factortest::Date(2005, 1, 1, 0, 0)), Variant(900), Variant(1), &values),
              DBO_E_FAIL);
    EXPECT_EQ(Runs(values), "0-3:1");
}

INSTANTIATE_TEST_SUITE_P(Backends, ChannelFactorsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
