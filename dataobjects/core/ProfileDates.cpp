/*
 * Small date helpers that share no state: month bounds, a double comparison for sorting and a
 * weekday lookup.
 */
#include "dataobjects/core/ProfileDates.h"

namespace tessor {

bool MonthBounds(const TK_DATE_STRUCT& date, double* first, double* next) {
    TK_DATE_STRUCT d = date;
    // Setting day 1 first keeps the stepped month valid: January 31 leads to February 1, not
    // February 31.
    d.day = 1;
    if (!tk_odbc_date_to_date(&d, first)) return false;
    if (d.month == 12) {
        d.month = 1;
        ++d.year;
    } else {
        ++d.month;
    }
    return tk_odbc_date_to_date(&d, next) != 0;
}

int CompareDoubles(const void* a, const void* b) {
    const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

int DayOfWeekFromMask(std::int32_t mask) {
    for (int day = 0; day < 7; ++day)
        if (mask & (0x10000 << day)) return day + 1;
    return -1;
}

}  // namespace tessor
