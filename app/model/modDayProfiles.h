#pragma once
// Day shapes of a profile: one day's demands on the clock slots of a day, a
// set of days combined into one, and the typical days by day type. Every
// result is a new array; slots run 1..N with N = 86400 \ SampleRate (element
// k of a series is v[k - 1]), or 1..24 when grouped by hour.
#include <cstdint>
#include <vector>

#include "app/model/modArray.h"

class clsLoadshape;
class Collection;

namespace modDayProfiles {

// Methods of combining days.
enum Method : int32_t { dmAverage = 0, dmMinimum = 1, dmMaximum = 2, dmSortedAverage = 3 };
// AverageDayMethod (acts with dmAverage only): 0 arithmetic, 1 the same, 2
// load-duration-curve indexed average.
constexpr int32_t LoadDurationIndexed = 2;
// Rows of the day-type table: 0 all days, 1..7 Sunday..Saturday, 8 weekdays,
// 9 weekend, 10 holidays.
constexpr int32_t LastDayTypeRow = 10;

// The demands of the day that holds Date (N missing values for Date 0).
// GroupType 1..3: hourly minimum, maximum or average.
std::vector<double> GetDayValues(const clsLoadshape& Loadshape, double Date, int32_t GroupType);
// The listed days (dates) combined into one.
std::vector<double> CombineDays(const clsLoadshape& Loadshape, const Collection& Dates, int32_t Method,
                                int32_t AverageDayMethod, int32_t GroupType);
// The table of day types 0..10 by slot, in one pass over the profile.
// Holidays take HolidayDayType (0 keeps their weekday), on their actual dates;
// curtailment days are left out unless IncludeCurtailments.
Array2D<double> DayTypeProfiles(const clsLoadshape& Loadshape, int32_t Method, int32_t AverageDayMethod,
                                int32_t GroupType, int32_t HolidayDayType, int32_t HolidayFlag,
                                const Collection* UserHolidays, bool IncludeCurtailments,
                                const Collection* Curtailments);
// One row of that table, or for DayType 11 and 12 the day of the profile's peak.
std::vector<double> DayTypeProfile(const clsLoadshape& Loadshape, int32_t DayType, int32_t Method,
                                   int32_t AverageDayMethod, int32_t GroupType, int32_t HolidayDayType,
                                   int32_t HolidayFlag, const Collection* UserHolidays, bool IncludeCurtailments,
                                   const Collection* Curtailments);

}  // namespace modDayProfiles
