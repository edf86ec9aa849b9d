/*
 * Drives the account part of a second-set fetch on SQLite and PostgreSQL and checks the demand
 * values it leaves behind. The fixture seeds two member channels, plans both plus the account's
 * own channel in the second day set, and moves the account context into the map the fetch
 * receives. A test then adds its demand ranges, which must happen before the fetch runs, and reads
 * each answer from the link it got back. The context, ranges and links refer to one another by
 * pointer or row number, so they have to stay in place until the assertions are done.
 */
#include <gtest/gtest.h>

#include <string>

#include "dataobjects/intervals/Fetch.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/tests/FetchFixture.h"
#include "dataobjects/intervals/tests/RegistrationFixture.h"
#include "dataobjects/intervals/tests/TestDates.h"

namespace {

using intervalstest::SeededValue;

using intervalstest::kJan15;

class AccountDemand : public intervalstest::StoreDatabase {
protected:
    std::string Tag() const override { return "kb_fetchacct"; }
    void SetUp() override {
        StoreDatabase::SetUp();
        intervalstest::CreateIntervalDataTable(c_.Get());
        // Two meters of account 5, one day of quarter hours each.
        intervalstest::SeedRows(c_.Get(), 100, 1, kJan15, 900, 96);
        // The seed depends on the channel number and not on the recorder, so both meters hold
        // equal values and a sum over the account is exactly twice SeededValue.
        intervalstest::SeedRows(c_.Get(), 200, 1, kJan15, 900, 96);
        for (int rid : {100, 200}) {
            // The current day count is the index of the row about to be created: 0 and 1 for the
            // members, then 2 for the account's channel, which the first test reads back by that
            // number.
            const int row = second_.get_day_count();
            intervalstest::PlanChannel(second_, row, rid, 1, kJan15, kJan15 + 1, 900, 7);
            intervalstest::Request(channels_, rid, 1, {row}, true).intervalLengths[0.0] = 900;
            ctx_.members[{rid, 1}] = intervals::AccountMember{};
        }
        // The account's range channel of kind 1, registered in GMT.
        const int row = second_.get_day_count();
        intervals::DayEntry* day = second_.get_day(row, true);
        day->state.Set(0);
        day->gmtStart = kJan15;
        day->gmtEnd = kJan15 + 1;
        intervals::ChannelEntry* c = second_.get_channel(row, 0, true);
        c->state.Set(0);
        c->gmtStart = kJan15;
        c->gmtEnd = kJan15 + 1;
        c->uom.Set(1);
        ctx_.ranges[{0, 1}].emplace(kJan15, intervals::AccountRangeRecord{true, row, 0});
        // The context is moved from here, so later code has to reach it through accounts_ and not
        // through ctx_.
        accounts_.emplace(5, std::move(ctx_));
    }
    // Adds one demand range over the seeded day and ties it to account 5. The context keeps a
    // pointer to the link and the link one to the range; ranges_ is a std::list, so adding further
    // ranges leaves those pointers valid.
    intervals::AccountRangeLink& Demand(int type, int code, int count = 0) {
        intervals::FetchPlanRange& r = ranges_.emplace_back();
        r.type = type;
        r.start = kJan15;
        r.end = kJan15 + 1;
        r.ids[2] = code;
        r.count = count;
        r.intervalLength = 900;
        intervals::AccountRangeLink& link = links_.emplace_back();
        link.range = &r;
        accounts_.at(5).links.push_back(&link);
        return link;
    }
    com::HRESULT Run() {
        intervals::CalculatedChannels calculated;
        return store_.fetcher.fetch_intervals2(main_, second_, channels_, calculated, links_, accounts_, {}, false,
                                               nullptr);
    }

    intervals::IntervalDaySet main_, second_;
    intervals::RequestedChannelSet channels_;
    intervals::AccountRangeContext ctx_{5};
    intervals::AccountContextMap accounts_;
    std::list<intervals::FetchPlanRange> ranges_;
    intervals::AccountRangeLinks links_;
};

TEST_P(AccountDemand, TheMembersAddUpAndEachDemandRangeTakesItsValue) {
    // The seed rises with the interval, so the peak is the last one: 2 * 1023.75 = 2047.5 per
    // quarter hour, times 4 gives 8190.
    intervals::AccountRangeLink& peak = Demand(2, 2);
    intervals::AccountRangeLink& twoLargest = Demand(4, 7, 2);
    intervals::AccountRangeLink& apparent = Demand(2, 21);
    ASSERT_EQ(Run(), com::S_OK);

    const intervals::AccountRangeContext& ctx = accounts_.at(5);
    EXPECT_EQ(ctx.done, 1);
    EXPECT_EQ(ctx.timeZone.value, 7);
    EXPECT_EQ(ctx.intervalLength.value, 900);
    const intervals::ChannelEntry* account = second_.get_channel(2, 0, false);
    ASSERT_EQ(account->values.size(), 96u);
    EXPECT_EQ(account->values[10], 2 * SeededValue(1, 10)) << "both members added";
    EXPECT_NEAR(account->localStart, kJan15 - 7.0 / 24, 1e-9) << "local bounds from the context's zone";

    ASSERT_FALSE(peak.value.null);
    EXPECT_DOUBLE_EQ(peak.value.value, 2 * SeededValue(1, 95) * 4) << "code 2 over quarter hours: times 4";
    EXPECT_EQ(twoLargest.status, -1) << "code 7 has no range channel of kind 7";
    EXPECT_EQ(apparent.status, -1) << "code 21 without a kind-3 channel";
    EXPECT_TRUE(second_.get_channel(0, 0, false)->values.empty()) << "the members' inputs are released";
}

TEST_P(AccountDemand, TypeFourAveragesTheLargestDemandIntervals) {
    // The two largest sums are 2047.5 and 2047; their mean of 2047.25 times 4 gives 8189. The type
    // 3 range shares code 2 and the same channel, so its failure comes from the missing windows
    // and not from missing data.
    intervals::AccountRangeLink& twoLargest = Demand(4, 2, 2);
    intervals::AccountRangeLink& windows = Demand(3, 2);
    ASSERT_EQ(Run(), com::S_OK);
    ASSERT_FALSE(twoLargest.value.null);
    EXPECT_DOUBLE_EQ(twoLargest.value.value, (2 * SeededValue(1, 95) + 2 * SeededValue(1, 94)) / 2 * 4);
    EXPECT_EQ(windows.status, -1) << "no daily windows to count in";
    EXPECT_TRUE(windows.value.null);
}

INSTANTIATE_TEST_SUITE_P(Backends, AccountDemand,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
