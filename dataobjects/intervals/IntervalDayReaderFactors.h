#pragma once
// The check the interval-day reader makes of each channel-factor value of
// the recorder when it opens (no database: the fuzz target runs it alone).
#include <string>

namespace intervals {

// A number, a comma, and a local date of at least month/day/year (then
// hour:minute) that makes a date.
bool ChannelFactorValueReads(const std::string& text);

}  // namespace intervals
