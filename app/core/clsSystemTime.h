#pragma once
// One daylight-saving transition rule, laid out like the system's SYSTEMTIME.
#include <cstdint>

#include "platform/oleaut/Variant.h"

// wMonth 0: no transition. wYear not 0: an absolute date. wYear 0: the wDay-th
// (5 = last) weekday wDayOfWeek (0 Sunday .. 6 Saturday) of wMonth, every year.
class clsSystemTime : public Object {
public:
    int16_t wYear = 0;
    int16_t wMonth = 0;
    int16_t wDayOfWeek = 0;
    int16_t wDay = 0;
    int16_t wHour = 0;
    int16_t wMinute = 0;
    int16_t wSecond = 0;
    int16_t wMilliseconds = 0;  // kept, never used in a calculation
};
