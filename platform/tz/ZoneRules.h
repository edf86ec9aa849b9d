#pragma once
// Internal to platform/tz: the Windows form of ICU's zone rules.
#include <unicode/basictz.h>

#include <string>

#include "platform/tz/TimeZones.h"

namespace tz::detail {

// The zone's rule for one year in the Windows form: standard bias, daylight bias and
// the two transitions as "n-th weekday of the month" at the wall-clock time before
// the change. A year without daylight time has zero transition dates and the offset
// in force at its end. A daylight period that runs into or out of the year
// (it starts or ends for good) is closed by a transition on 1 January 00:00.
Tzi YearRule(const icu::BasicTimeZone& zone, int year);

// "(UTC-05:00) Eastern Time (New York)" style text for the zone's key.
std::string DisplayText(const icu::TimeZone& zone, const std::string& keyName, std::int32_t bias);

// Date helpers on the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int y, unsigned m, unsigned d);
void CivilFromDays(std::int64_t z, int* y, unsigned* m, unsigned* d);
int DaysInMonth(int y, unsigned m);
// 0 = Sunday.
unsigned Weekday(std::int64_t days);

}  // namespace tz::detail
