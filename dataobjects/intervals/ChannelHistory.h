#pragma once
// The channel history of requested channels: the settings of a channel in
// each of its channelhistory periods (ChannelDefinitions::fetch_chanhist and
// apply_chanhist in ChannelHistory.cpp split planned channel entries at the
// periods' bounds and give each piece its period's settings).
#include "dataobjects/intervals/EngineRows.h"

namespace intervals {

// One channelhistory row; a null setting did not differ in its period.
using ChannelHistoryEntry = ChannelHistoryRow;

// Whether a setting the history row has (not null, a text not empty)
// differs from the entry's; false when either is missing. Thresholds are
// not compared: a channel entry keeps none.
bool chanhist_differs(const ChannelEntry* entry, const ChannelHistoryEntry* history);

}  // namespace intervals
