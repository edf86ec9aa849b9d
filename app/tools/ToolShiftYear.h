#pragma once
// The shift-year tool's computation: a profile moved into another calendar
// year, its data moved by whole days so that weekdays line up, then the data
// of the chosen standard holidays copied from their old dates to their new ones.
#include <cstdint>
#include <string>

class clsLoadshape;

namespace toolshiftyear {

inline constexpr int32_t MinYear = 1900;
inline constexpr int32_t MaxYear = 2100;

// The start in NewYear: the same month, day and time of day (29 February
// becomes 1 March in a year without it).
double NewStartTime(double StartTime, int32_t NewYear);
// Days the data moves (-3..+3, positive: earlier) so that the weekday of the
// old start falls on the same weekday at the new start.
int32_t DayShift(double StartTime, int32_t NewYear);
// "(shift data backward 2 days)", "(no shift necessary)" ...
std::string DayShiftText(int32_t Shift);

// Shifts the profile in place; the holidays copied are the bits (code - 1) of
// HolidayFlag. Refuses a sample rate that does not divide a day and a year
// outside MinYear..MaxYear; on any failure the profile is put back as it was.
void ShiftProfileYear(clsLoadshape& Loadshape, int32_t NewYear, int32_t HolidayFlag, bool UseObserved);

}  // namespace toolshiftyear
