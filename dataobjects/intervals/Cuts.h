#pragma once
// Deep copies of result rows and channels, as the data cuts make new rows
// and channels from planned ones (IntervalDataStore::apply_data_cuts in
// Cuts.cpp).
#include "dataobjects/intervals/IntervalDaySet.h"

namespace intervals {

// Every field, strings, byte vectors, lists and (for a row) its channels copied.
void DayEntryCopy(DayEntry& target, const DayEntry& source);
void ChannelEntryCopy(ChannelEntry& target, const ChannelEntry& source);

}  // namespace intervals
