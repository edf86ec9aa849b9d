#pragma once
// The date helpers of the profile calculation: the bounds of a month, a sort
// comparison of doubles, the weekday a day-selection mask names first, and
// a pair of a day and a number.
#include <cstdint>

#include "toolkit/runtime/tk.h"

namespace tessor {

// first: day 1 of the date's month; next: day 1 of the month after (OLE
// dates). False when a conversion fails.
bool MonthBounds(const TK_DATE_STRUCT& date, double* first, double* next);
// Ascending order for qsort: -1, 0 or 1.
int CompareDoubles(const void* a, const void* b);
// 1 (Sunday) to 7 (Saturday) for the first of the weekday bits 0x10000 to
// 0x400000 set in the mask; -1 when none is.
int DayOfWeekFromMask(std::int32_t mask);

struct DateIntPair {
    DateIntPair(double d, std::int32_t n) : date(d), value(n) {}
    double date;
    std::int32_t value;
};

}  // namespace tessor
