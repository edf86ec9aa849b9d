#pragma once
// Holidays (27 built-in ones of the United States and Canada, and the user's
// list), the observed-day shift, day types and their names, counting days of a type.
#include <cstdint>
#include <string>

#include "platform/oleaut/Collection.h"

namespace modHoliday {

// Day types: 0 all days, 1..7 Sunday..Saturday, then these.
enum DayType : int32_t {
    dtAllDays = 0,
    dtSunday = 1,
    dtSaturday = 7,
    dtWeekday = 8,
    dtWeekend = 9,
    dtHoliday = 10,
    dtPeakDay = 11,
    dtSpecificDay = 12,
};

// Holiday codes: 1..27 built-in, -1 a user holiday, 0 none.
constexpr int32_t UserHolidayCode = -1;
constexpr int32_t FirstHolidayCode = 1;
constexpr int32_t LastHolidayCode = 27;
// Codes 1, 5, 10, 12, 16, 17, 23, 24 and 26.
constexpr int32_t DefaultHolidayFlag = 46238225;

// Long or short name of a holiday code; "" for an unknown code.
std::string HolidayName(int32_t HolidayCode, bool Abbreviate);
// Date of a built-in holiday in a year, moved off the weekend when UseObserved
// and the holiday is one that is observed. 0 for an unknown code.
double HolidayDate(int32_t HolidayCode, int32_t Year, bool UseObserved);
double EasterSunday(int16_t Year);

// UserHolidays may be null (no list). The time of day of Date is ignored.
int32_t HolidayCodeOfDate(double Date, int32_t HolidayFlag, const Collection* UserHolidays, bool UseObserved);
bool IsHoliday(double Date, int32_t HolidayFlag, const Collection* UserHolidays, bool UseObserved);
// The weekday number (1 Sunday .. 7 Saturday), or HolidayDayType for a holiday
// when HolidayDayType is not 0.
int32_t DayTypeOfDate(double Date, int32_t HolidayDayType, int32_t HolidayFlag, const Collection* UserHolidays,
                      bool UseObserved);
std::string DayTypeName(int32_t DayType, bool Abbreviate);
// Days of the type from StartDate to EndDate, inclusive.
int32_t CountDayType(int32_t DayType, double StartDate, double EndDate, int32_t HolidayDayType, int32_t HolidayFlag,
                     const Collection* UserHolidays, bool UseObserved);

// The user holidays of a file (one date a line). A missing file is announced
// and can be located; the file chosen replaces Path. Lines that are not dates
// are skipped and reported once; the rest loads. An empty line or day 0
// (1899-12-30) is a holiday without a date and gives none.
CollectionRef ReadHolidayFile(std::string& Path);
// Replaces the file with the dates (ISO 8601), a holiday without a date as an
// empty line. A file that did not load completely is replaced only when the
// user agrees. True when written.
bool WriteHolidayFile(const Collection& Holidays, const std::string& Path);

}  // namespace modHoliday
