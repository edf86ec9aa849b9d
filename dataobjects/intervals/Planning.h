#pragma once
// The plan helpers the fetch runs over a planned requested-channel set.
#include <cstdint>
#include <map>
#include <utility>

#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "dataobjects/intervals/StoreHelpers.h"

namespace intervals {

// What planning learns of stored virtual channels before it plans them (GMT):
// each channel's calculated ranges, each recorder's exported ones, and the
// window of each channel the status queries look at.
struct StoredVirtualRanges {
    std::map<std::pair<int32_t, int32_t>, DateRangeSet> calculated;
    std::map<int32_t, DateRangeSet> exported;
    std::map<std::pair<int32_t, int32_t>, std::pair<double, double>> windows;
};

// Every result channel's items sized to its channel indices.
void SizeResultItems(RequestedChannelSet& channels);
// Channels of requested channels in state 1 get their interval arrays (value
// 0, status 64); a channel that cannot is excluded, a row left without one
// too. Those requested channels go to state 2.
bool PrepareRequestedChannels(IntervalDaySet* main, IntervalDaySet* second, RequestedChannelSet& channels);
// Frees the second-set arrays of finished requested channels (state 2 to 3).
void ReleaseSecondSetChannels(IntervalDaySet* second, RequestedChannelSet& channels);

}  // namespace intervals
