#pragma once
// Deep copies of result rows and channels, as the data cuts make new rows
// and channels from planned ones (FetchPlanner::apply_data_cuts in
// Cuts.cpp), and the typed values of a binding's columns on the current row
// that the planning loaders read.
#include <string>

#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/IntervalDaySet.h"

namespace intervals {

// Every field, strings, byte vectors, lists and (for a row) its channels copied.
void DayEntryCopy(DayEntry& target, const DayEntry& source);
void ChannelEntryCopy(ChannelEntry& target, const ChannelEntry& source);

// A bound column's value as its reader reads it; an unbound column reads as null (or empty).
NullableLong BoundLong(const FieldBinding& b, size_t column);
NullableDouble BoundDouble(const FieldBinding& b, size_t column);
NullableDate BoundDate(const FieldBinding& b, size_t column);
std::string BoundText(const FieldBinding& b, size_t column);

}  // namespace intervals
