#pragma once
// An OLE date of a calendar time, for the store's tests.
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

}  // namespace intervalstest
