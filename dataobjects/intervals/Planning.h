#pragma once
// The plan helpers the fetch runs over a planned requested-channel set.
#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/RequestedChannels.h"

namespace intervals {

// Every result channel's items sized to its channel indices.
void SizeResultItems(RequestedChannelSet& channels);
// Channels of requested channels in state 1 get their interval arrays (value
// 0, status 64); a channel that cannot is excluded, a row left without one
// too. Those requested channels go to state 2.
bool PrepareRequestedChannels(IntervalDaySet* main, IntervalDaySet* second, RequestedChannelSet& channels);
// Frees the second-set arrays of finished requested channels (state 2 to 3).
void ReleaseSecondSetChannels(IntervalDaySet* second, RequestedChannelSet& channels);

}  // namespace intervals
