#pragma once
// Entry texts of the calendar lists, shared by the editors and the views.
#include <string>

class clsCurtailment;
class clsSeason;

namespace curtailment {

// "<long date> <start> to <end>", times on the 12-hour clock ("12:00 AM").
std::string CurtailmentListText(const clsCurtailment& Event);
// "<name> (<start> thru <end>)": month and day for a standard season, short
// dates for a date block.
std::string SeasonListText(const clsSeason* Season);
// A date as a long date in the user's format.
std::string LongDateText(double Date);

}  // namespace curtailment
