#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "dataobjects/core/Results.h"
#include "dataobjects/intervals/Planning.h"
#include "dataobjects/intervals/tests/PlanFixture.h"

namespace {

using intervals::ChannelRequest;
using intervals::ChannelSpecText;
using intervals::FetchPlan;
using intervals::FetchPlanEntry;
using intervals::IntervalDaySet;
using intervals::kHalfSecond;
using intervals::RequestedChannelSet;
using intervalstest::Ole;
using Key = std::pair<int32_t, int32_t>;

class Planning : public intervalstest::PlanFixture {
protected:
    FetchPlanEntry& Add(int32_t kind, int32_t id, double start, double end, int32_t logical = -1) {
        FetchPlanEntry& e = plan_.emplace_back();
        e.kind = kind;
        e.id = id;
        e.logicalchan = logical;
        auto& r = e.ranges.emplace_back();
        r.type = 0;
        r.start = start;
        r.end = end;
        return e;
    }
    com::HRESULT Plan(bool local) {
        return store_.setup_results(local, plan_, main_.get(), &second_, channels_, &calculated_, &links_, &accounts_);
    }
    std::set<Key> Keys() const {
        std::set<Key> keys;
        for (const auto& [key, rc] : channels_) keys.insert(key);
        return keys;
    }
    // The main-set channel entry of a requested channel's one result.
    const intervals::ChannelEntry* MainChannel(Key key) {
        const auto& rc = channels_.at(key);
        EXPECT_EQ(rc.cutResults.size(), 1u);
        const auto& r = rc.cutResults.at(0);
        EXPECT_FALSE(r.secondSet);
        EXPECT_EQ(r.items.size(), r.channels.size());
        return main_->get_channel(r.row, r.channels.at(0), false);
    }

    FetchPlan plan_;
    std::unique_ptr<IntervalDaySet> main_ = std::make_unique<IntervalDaySet>();
    IntervalDaySet second_;
    RequestedChannelSet channels_;
    intervals::CalculatedChannels calculated_;
    intervals::AccountRangeLinks links_;
    intervals::AccountContextMap accounts_;
};

TEST_P(Planning, EachKindPlansItsChannelsInOneBatchOrMany) {
    const double start = Ole(2005, 1, 3), end = Ole(2005, 1, 5);
    for (int32_t longest : {10000, 1}) {
        plan_.clear();
        channels_.clear();
        main_ = std::make_unique<IntervalDaySet>();
        store_.longestQueryText = longest;
        Add(0, 100, start, end);                  // a recorder: its active channel only
        Add(2, 100, start, end, 2);               // one channel, inactive as it is
        ChannelSpecText nothing, r101;
        nothing.SetSpec("ALL_RECORDERS.kWh");     // names no account: no query
        Add(4, -1, start, end).spec = &nothing;
        r101.SetSpec("R101.ALL");
        r101.defaultAid = 7;
        Add(4, -1, start, end).spec = &r101;
        Add(3, 8, start, end);                    // an account's recorders
        ASSERT_EQ(Plan(false), com::S_OK) << longest;
        for (const FetchPlanEntry& e : plan_) EXPECT_EQ(e.result, com::S_OK) << e.kind;
        EXPECT_EQ(Keys(), (std::set<Key>{{100, 1}, {100, 2}, {101, 1}, {200, 1}, {201, 1}})) << longest;
        for (const auto& [key, rc] : channels_) {
            const auto* c = MainChannel(key);
            ASSERT_NE(c, nullptr);
            EXPECT_NEAR(c->gmtStart, start, kHalfSecond) << key.first;
            EXPECT_NEAR(c->gmtEnd, end, kHalfSecond) << key.first;
            EXPECT_EQ(c->intervallength.value, key.first == 101 ? 300 : 900);
            const auto* day = main_->get_day(rc.cutResults[0].row, false);
            EXPECT_EQ(day->texts[0], std::to_string(key.first).insert(0, 1, 'R'));
            EXPECT_EQ(day->rid.value, key.first);
            EXPECT_TRUE(rc.hasMainRows);
        }
        EXPECT_EQ(main_->get_day(channels_.at({200, 1}).cutResults[0].row, false)->timeZone.value, 7);
        // Local dates follow from the row's zone.
        EXPECT_NEAR(MainChannel({200, 1})->localStart, start - 7.0 / 24, kHalfSecond);
        EXPECT_EQ(second_.get_day_count(), 0);
    }
}

TEST_P(Planning, ARequestIsMatchedOnceAtTheFirstLevelThatFindsItsChannels) {
    ChannelRequest found, missing;
    found.SetSpec("R101.1");
    found.defaultRid = 100;  // levels 1, 2 and 4 all find recorder 101's channel
    found.start = Ole(2005, 1, 3);
    found.end = Ole(2005, 1, 4);
    missing.SetSpec("R999.1");
    missing.defaultRid = 100;
    missing.start = found.start;
    missing.end = found.end;
    intervals::AddChannelRequest(plan_, found);
    intervals::AddChannelRequest(plan_, missing);
    ASSERT_EQ(Plan(false), com::S_OK);
    EXPECT_EQ(Keys(), (std::set<Key>{{101, 1}}));
    ASSERT_EQ(found.matchedChannels.size(), 1u);
    EXPECT_EQ(found.matchedChannels[0].channel, &channels_.at({101, 1}));
    EXPECT_EQ(channels_.at({101, 1}).matchedRequests.count(&found), 1u);
    EXPECT_EQ(found.intervalLength, 300);
    EXPECT_EQ(found.result, com::S_OK);
    // A calculation input is a contributor: its channel goes to the second set only.
    EXPECT_EQ(main_->get_day_count(), 0);
    ASSERT_EQ(channels_.at({101, 1}).cutResults.size(), 1u);
    EXPECT_TRUE(channels_.at({101, 1}).cutResults[0].secondSet);
    // Matching then gives the one that found nothing its code.
    store_.reportUnmatched = true;
    intervals::RequestMatches matches;
    ASSERT_EQ(store_.match_channel_specifiers({&found, &missing}, &matches), com::S_OK);
    EXPECT_EQ(missing.result, tessor::DBO_E_CHAN_NOT_FOUND);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[1], std::make_pair(&missing, 0));
    EXPECT_EQ(found.state, 1);
}

TEST_P(Planning, ARecorderInAMeterSocketTakesTheChannelsOfTheRecorderBeforeIt) {
    FetchPlanEntry& e = Add(0, 201, Ole(2005, 3, 1), Ole(2005, 4, 1));
    e.mode = 1;
    e.mode2 = 1;
    ASSERT_EQ(Plan(true), com::S_OK);
    EXPECT_EQ(Keys(), (std::set<Key>{{200, 1}, {201, 1}}));
    const auto* before = MainChannel({200, 1});
    const auto* after = MainChannel({201, 1});
    ASSERT_TRUE(before && after);
    EXPECT_NEAR(before->localStart, Ole(2005, 3, 1), kHalfSecond);
    EXPECT_NEAR(before->localEnd, Ole(2005, 3, 10), kHalfSecond);
    EXPECT_NEAR(after->localStart, Ole(2005, 3, 10), kHalfSecond);
    EXPECT_NEAR(after->localEnd, Ole(2005, 4, 1), kHalfSecond);
    EXPECT_NEAR(after->gmtStart, Ole(2005, 3, 10, 7), kHalfSecond);
}

TEST_P(Planning, AccountRangesBecomeSecondSetRowsAndTheAccountKnowsItsChannels) {
    const double start = Ole(2005, 1, 3), end = Ole(2005, 1, 4);
    FetchPlanEntry& e = Add(6, 7, start, end);
    auto& r = e.ranges.front();
    r.type = 2;
    r.ids[2] = 21;
    ASSERT_EQ(Plan(false), com::S_OK);
    ASSERT_EQ(accounts_.count(7), 1u);
    const auto& account = accounts_.at(7);
    EXPECT_EQ(account.members.size(), 2u);
    EXPECT_EQ(account.members.count({100, 1}), 1u);
    EXPECT_EQ(account.members.count({101, 1}), 1u);
    EXPECT_EQ(links_.size(), 1u);
    EXPECT_EQ(r.links.size(), 1u);
    // The account's kinds 1 and 3, then the members' hulls, all in the second set.
    EXPECT_EQ(main_->get_day_count(), 0);
    ASSERT_GE(second_.get_day_count(), 2);
    EXPECT_EQ(second_.get_channel(0, 0, false)->uom.value, 1);
    EXPECT_EQ(second_.get_channel(1, 0, false)->uom.value, 3);
    EXPECT_TRUE(channels_.at({100, 1}).cutResults.at(0).secondSet);
}

TEST_P(Planning, AnEmptyPlanPlansNothingAndAnUnknownKindFails) {
    ASSERT_EQ(Plan(false), com::S_OK);
    EXPECT_TRUE(channels_.empty());
    EXPECT_EQ(main_->get_day_count(), 0);
    Add(9, 100, Ole(2005, 1, 3), Ole(2005, 1, 4));
    EXPECT_EQ(Plan(false), com::E_FAIL);
    // A range that ends within half a second of its start plans nothing.
    plan_.clear();
    Add(0, 100, Ole(2005, 1, 3), Ole(2005, 1, 3) + kHalfSecond / 2);
    ASSERT_EQ(Plan(false), com::S_OK);
    EXPECT_TRUE(channels_.empty());
    // What is not built yet answers so, with a line in the log.
    plan_.clear();
    Add(0, 100, Ole(2005, 1, 3), Ole(2005, 1, 4));
    store_.loadCustomerDetails = true;
    log_.clear();
    EXPECT_EQ(Plan(false), tessor::DBO_E_UNIMP);
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.back().text, "Request planning cannot yet fill customer, address and cycle texts");
}

INSTANTIATE_TEST_SUITE_P(Backends, Planning,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& p) { return std::string(testsupport::BackendName(p.param)); });

}  // namespace
