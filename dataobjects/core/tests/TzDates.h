#pragma once
// OLE dates of calendar times, for the time-zone tests.
#include "toolkit/runtime/tk.h"

namespace tessor::testing {

inline double D(int y, int mo, int d, int hh = 0, int mi = 0) {
    TK_TIMESTAMP_STRUCT ts{static_cast<int16_t>(y), static_cast<uint16_t>(mo), static_cast<uint16_t>(d),
                           static_cast<uint16_t>(hh), static_cast<uint16_t>(mi), 0, 0};
    double v = 0;
    tk_timestamp_to_date(&ts, &v);
    return v;
}

}  // namespace tessor::testing
