#pragma once
// An OLE date of a calendar day and hour, for the calculation tests.
#include <cstdint>

#include "toolkit/runtime/tk.h"

namespace calctest {

inline double Date(int y, int m, int d, int h = 0) {
    TK_TIMESTAMP_STRUCT ts{static_cast<std::int16_t>(y), static_cast<std::uint16_t>(m), static_cast<std::uint16_t>(d),
                           static_cast<std::uint16_t>(h), 0, 0, 0};
    double out = 0;
    tk_timestamp_to_date(&ts, &out);
    return out;
}

// A Wednesday, 15 March 2023, and one minute, as OLE dates.
inline constexpr double kWednesday = 45000;
inline constexpr double kMinute = 1.0 / 1440;

}  // namespace calctest
