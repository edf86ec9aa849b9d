#pragma once
// The download wizards' date range, without Qt: the range each choice gives,
// the checks before a download, and the status-line texts of the transfer
// states. Dates are OLE dates; "today" is given so the rules can be tested.
#include <string>

namespace dlrange {

// The choices of the date-range page.
namespace method {
constexpr int Entire = 0, LastDays = 1, MonthToDate = 2, YearToDate = 3, Dates = 4;
}

struct Range {
    double start = 0;  // 0: from the first data the source has
    double end = 0;
};
// The range of a choice; pickStart and pickEnd are the two pickers' days.
Range RangeOf(int method, int days, double pickStart, double pickEnd, double today);

// Calendar-month boundaries from start to end (days ignored).
int MonthBoundaries(double start, double end);

enum class Verdict { Ok, Future, StartAfterEnd, TooLong };
// In order: a date after today; start after end; more than 18 month boundaries.
Verdict Check(const Range& r, double today);

constexpr const char* FutureText = "The specified starting and/or ending date(s) are in the future.";
constexpr const char* OrderText = "Make sure that the selected start date is BEFORE the end date";
constexpr const char* TooLongText = "Are you sure that you want to download that much data?";

// The status line after a transfer state (0-12); `current` is the line as it
// reads, kept for a state the table does not know.
std::string StatusText(int state, const std::string& current);
// The Energy1st wizard's table: 7 leaves "Done" standing, 8 empties, 10 says
// "Disconnected", 12 "Done".
std::string Energy1stStatusText(int state, const std::string& current);

}  // namespace dlrange
