#pragma once
// A date and time as the program holds them, for the tests' tables.
#include "platform/oleaut/OleDate.h"

namespace testdates {

inline double D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return oledate::DateSerial(y, mo, d) + oledate::TimeSerial(h, mi, s);
}

}  // namespace testdates
