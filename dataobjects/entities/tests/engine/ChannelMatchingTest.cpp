/*
 * Checks how the store's planner turns matched requests into calculation work. Each test fills a
 * request's matched channels by hand, passes the requests to match_channel_specifiers and then
 * reads the outcome from the requests themselves and from the engine attached to each. Requests
 * come back ordered by how many of their channels have calculations waiting, and one with none
 * gets an error code in place of an engine. The channel set and the log belong to the fixture,
 * because requests point into the one and the store writes to the other.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/intervals/ChannelRequests.h"
#include "dataobjects/entities/tests/engine/RequestEngine.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/tests/CaptureLog.h"

namespace {

using intervals::ChannelRequest;
using storeenginetest::Engine;

}  // namespace

namespace {

using intervals::IntervalDataStore;
using intervals::RequestedChannel;

// Requests matched by hand to channels, some of which calculations wait for.
class Matching : public ::testing::Test {
protected:
    // The log callback gets log_ as its context, so what the store reports can be read back in the
    // tests.
    void SetUp() override { store_.init(nullptr, nullptr, nullptr, nullptr, &intervalstest::CaptureLog, &log_, false, 207); }

    // Adds waiting + idle channels to the request, the first `waiting` of them with a pending
    // calculation. Keys carry on from the set's size, so requests never share a channel: after
    // Match(two, 2, 1) takes 1 to 3, Match(five, 5, 0) takes 4 to 8. The request keeps a pointer
    // to each entry, so entries must stay in place as the set grows.
    void Match(ChannelRequest& r, int waiting, int idle) {
        for (int i = 0; i < waiting + idle; ++i) {
            RequestedChannel& rc = channels_[{static_cast<int32_t>(channels_.size()) + 1, 1}];
            if (i < waiting)
                rc.pendingCalculations.push_back(
                    std::make_shared<tessor::CalculateDaysEngine>(nullptr, nullptr, 1, 207, nullptr, nullptr));
            r.matchedChannels.push_back({&rc, {}, false});
        }
    }

    std::vector<intervals::LogMessage> log_;
    IntervalDataStore store_;
    intervals::RequestedChannelSet channels_;
};

TEST_F(Matching, RequestsComeBackByMatchedCountAndOneThatMatchedNothingCarriesTheCode) {
    ChannelRequest two, none, five, failed;
    Match(two, 2, 1);
    Match(five, 5, 0);
    Match(failed, 3, 0);
    none.SetSpec("R9.kWh");
    // An error already on the request before matching: its three waiting channels then count as 0,
    // the code is kept and no engine is made.
    failed.result = tessor::DBO_E_SPEC_STR;
    for (ChannelRequest* r : {&two, &none, &five, &failed}) {
        r->start = 38000;
        r->end = 38001;
    }
    intervals::RequestMatches matches;
    for (bool report : {false, true}) {
        log_.clear();
        store_.settings.reportUnmatched = report;
        // The pass before left the not-found code here; unless cleared, this request would enter
        // the second pass as one that had already failed.
        none.result = 0;
        ASSERT_EQ(store_.planner.match_channel_specifiers({&five, &none, &two, &failed}, &matches), com::S_OK);
        ASSERT_EQ(matches.size(), 4u);
        // Counts are of channels with work waiting, so `two` has 2 although three channels
        // matched. The two zeros keep the order in which they were passed. Four entries after the
        // second pass too show that the list is refilled and not added to.
        std::vector<std::pair<ChannelRequest*, int32_t>> expected = {{&none, 0}, {&failed, 0}, {&two, 2}, {&five, 5}};
        EXPECT_EQ(matches, expected);
        EXPECT_EQ(none.result, tessor::DBO_E_CHAN_NOT_FOUND);
        EXPECT_EQ(failed.result, tessor::DBO_E_SPEC_STR);
        EXPECT_EQ(none.subEngine, nullptr);
        EXPECT_EQ(failed.subEngine, nullptr);
        EXPECT_EQ(failed.state, 0);
        ASSERT_NE(two.subEngine, nullptr);
        EXPECT_EQ(two.state, 1);
        EXPECT_EQ(Engine(two)->current_input(), &two);
        EXPECT_EQ(Engine(two)->locale, 0);
        EXPECT_EQ(two.daylight, 0);
        if (report) {
            // One message for two requests without matches: the one that came in with an error is
            // not reported.
            ASSERT_EQ(log_.size(), 1u);
            EXPECT_EQ(log_[0].text, "Channel specifier 'R9.kWh' does not match any channels");
            EXPECT_EQ(log_[0].level, 0x2000);
        } else {
            EXPECT_TRUE(log_.empty());
        }
    }
}

TEST_F(Matching, TheRangeGoesToTheEngineInTheRequestsClock) {
    ChannelRequest own, shared, zoned;
    Match(own, 1, 0);
    Match(shared, 1, 0);
    Match(zoned, 1, 0);
    own.inputsZones = true;
    own.defaultDaylight = 1;
    own.start = 38000.25;
    own.end = 38003;
    tessor::CalculateDaysEngine calculation(nullptr, nullptr, 0, 207, nullptr, nullptr);
    // The engine is a local of this test, so the request must not own it. Matching then uses the
    // engine it finds instead of making one.
    shared.ownsSubEngine = false;
    shared.subEngine = &calculation;
    shared.start = 38000;
    shared.end = 38001;
    ASSERT_EQ(store_.planner.match_channel_specifiers({&own, &shared}, nullptr), com::S_OK);
    EXPECT_EQ(Engine(own)->locale, -99);
    EXPECT_EQ(Engine(own)->dtstart(), 38000.25);
    EXPECT_EQ(own.daylight, 1);
    EXPECT_EQ(shared.subEngine, &calculation);
    EXPECT_EQ(calculation.current_input(), &shared);
    // A zone the store cannot convert in fails the match.
    zoned.timeZone = 5;
    zoned.start = 38000;
    zoned.end = 38001;
    // Here the call itself fails, unlike a request that matches nothing, which leaves the call at
    // S_OK and carries its code alone.
    EXPECT_EQ(store_.planner.match_channel_specifiers({&zoned}, nullptr), com::E_FAIL);
    EXPECT_EQ(zoned.state, 0);
}

// A sub-engine made by matching has its line's length before it prepares
// its days: forced, else the default when the specifier asks, else the
// channel's, and the accumulate flag from the units matched.
TEST_F(Matching, EachSubEngineTakesItsLinesIntervalLengthFromTheRequest) {
    struct Case {
        int32_t channel, defaultLength, forced;
        bool defaultAsked;
        int32_t expected;
    };
    // In turn: the channel's 900 goes before the default, the default fills in for a channel
    // length of -1, a forced 1800 beats both, and the default beats the channel's when asked for.
    // A forced length of -1 means none.
    for (const Case c : {Case{900, 3600, -1, false, 900}, Case{-1, 3600, -1, false, 3600},
                         Case{900, 3600, 1800, false, 1800}, Case{900, 3600, -1, true, 3600}}) {
        ChannelRequest r;
        Match(r, 1, 0);
        r.intervalLength = c.channel;
        r.defaultIntervalLength = c.defaultLength;
        r.forcedIntervalLength = c.forced;
        // The qualifier is needed: the request's own defaultIntervalLength, the number set above,
        // hides the base's flag of the same name.
        r.ChannelSpecText::defaultIntervalLength = c.defaultAsked;
        r.summedUnit = 1;
        r.start = 38000;
        r.end = 38002;
        ASSERT_EQ(store_.planner.match_channel_specifiers({&r}, nullptr), com::S_OK);
        ASSERT_NE(r.subEngine, nullptr);
        EXPECT_EQ(Engine(r)->get_num_lines(), 1);
        EXPECT_EQ(Engine(r)->get_interval_length(0), c.expected);
        EXPECT_EQ(Engine(r)->get_accumulate(0), 1);
        ASSERT_EQ(Engine(r)->prepare_days(), com::S_OK);
        // A day's seconds over the length: 96 intervals at 900, 48 at 1800, 24 at 3600.
        EXPECT_EQ(Engine(r)->get_interval_count(0), 86400 / c.expected);
    }
}

}  // namespace
