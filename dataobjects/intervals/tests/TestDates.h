#pragma once
// OLE dates of calendar times and spans, for the store's tests.
#include <cmath>
#include <cstdint>

#include "toolkit/runtime/tk.h"

namespace intervalstest {

inline double Date(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    TK_TIMESTAMP_STRUCT ts{static_cast<int16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d),
                           static_cast<uint16_t>(h), static_cast<uint16_t>(mi), static_cast<uint16_t>(s), 0};
    double out = 0;
    tk_timestamp_to_date(&ts, &out);
    return out;
}

// Day n of January 2005.
inline double Jan(double n) { return Date(2005, 1, 1) + n - 1; }

// Spans of OLE dates, a day the tests share and the tolerance of a date.
inline constexpr double kMinute = 1.0 / 1440;
inline constexpr double kHour = 1.0 / 24;
inline constexpr double kJan15 = 39097.0;  // 2007-01-15 00:00 GMT
inline constexpr double kEps = 1e-7;

// An open bound of a date range.
inline constexpr double kOpen = NAN;

}  // namespace intervalstest
