/*
 * Feeds hand-made entries to the planner: a test fills `plan_` with Add, calls Plan, then reads
 * the outcome through Keys and MainChannel or straight from the sets and maps. Nothing here resets
 * those members between calls, so a test that plans twice clears what the second run must not
 * inherit.
 */
#pragma once
// A plan built entry by entry and set up through the store, over the
// planning tables of PlanFixture.
#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "dataobjects/intervals/FetchPlan.h"
#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "dataobjects/intervals/tests/PlanFixture.h"

namespace intervalstest {

class PlanningFixture : public PlanFixture {
protected:
    intervals::FetchPlanEntry& Add(int32_t kind, int32_t id, double start, double end, int32_t logical = -1) {
        intervals::FetchPlanEntry& e = plan_.emplace_back();
        e.kind = kind;
        e.id = id;
        e.logicalchan = logical;
        auto& r = e.ranges.emplace_back();
        r.type = 0;
        r.start = start;
        r.end = end;
        return e;
    }
    // With `local` false a range's times come back as the channels' GMT times, with true as their
    // local times: in zone 7, 10 March 00:00 local is 07:00 GMT.
    com::HRESULT Plan(bool local) {
        return store_.planner.setup_results(local, plan_, main_.get(), &second_, channels_, &calculated_, &links_,
                                            &accounts_);
    }
    std::set<std::pair<int32_t, int32_t>> Keys() const {
        std::set<std::pair<int32_t, int32_t>> keys;
        for (const auto& [key, rc] : channels_) keys.insert(key);
        return keys;
    }
    // The main-set channel entry of a requested channel's one result.
    const intervals::ChannelEntry* MainChannel(std::pair<int32_t, int32_t> key) {
        const auto& rc = channels_.at(key);
        // These checks do not stop the method; `at` throws for a key that was not planned or for
        // an empty result list.
        EXPECT_EQ(rc.cutResults.size(), 1u);
        const auto& r = rc.cutResults.at(0);
        EXPECT_FALSE(r.secondSet);
        EXPECT_EQ(r.items.size(), r.channels.size());
        return main_->get_channel(r.row, r.channels.at(0), false);
    }

    intervals::FetchPlan plan_;
    std::unique_ptr<intervals::IntervalDaySet> main_ = std::make_unique<intervals::IntervalDaySet>();
    intervals::IntervalDaySet second_;
    intervals::RequestedChannelSet channels_;
    intervals::CalculatedChannels calculated_;
    intervals::AccountRangeLinks links_;
    intervals::AccountContextMap accounts_;
};

}  // namespace intervalstest
