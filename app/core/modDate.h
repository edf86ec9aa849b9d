#pragma once
// Free date operations. Dates are OLE dates (days since 30 December 1899, the
// time as the fraction of a day). Weekday numbers are 1 Sunday ... 7 Saturday
// whatever the regional first day of the week.
#include <cstdint>
#include <string>

namespace modDate {

// minDate when value <= minDate, else maxDate when value >= maxDate, else value.
double ClampDate(double value, double minDate, double maxDate);
// The platform's date addition ("yyyy", "q", "m", "d", "ww", "h", "n", "s" ...),
// plus "w" (exactly): a step in working days, Monday to Friday. Error 5 for an
// interval the platform does not take or a result outside the calendar.
double DateAddEx(const std::string& interval, int32_t number, double date);
// "1 year, 2 months, 3 days, 05hr:06min:07sec"; "-" first when start > end.
std::string DurationText(double startDate, double endDate);
// The N-th weekday (1 Sunday ... 7 Saturday) of the month; N >= 5 the last one.
double NthWeekdayOfMonth(int16_t year, int16_t month, int16_t n, int16_t weekday);
// "07:00" (24-hour) or "7:00AM"; "" for a negative hour.
std::string HourLabel(int32_t hour, bool twentyFourHour);
bool IsLeapYear(int32_t year);
// 28 to 31; 0 for a month outside 1-12.
int32_t DaysInMonth(int32_t month, int32_t year);
bool IsWeekday(double date);
bool IsWeekend(double date);
// 1 January of the year; 0 when that date cannot be built.
double FirstDayOfYear(int32_t year);
double MaxDate(double a, double b);
double MinDate(double a, double b);
// Rounds to the minute ("n"), hour ("h") or day ("d"); other intervals leave
// the date unchanged.
double RoundDate(const std::string& interval, double date);
// Reads a date-time by the capitals Y M D H N S of the pattern, position by
// position ("DD.MM.YY HH:NN"); T marks the AM/PM of a 12-hour time
// ("HH:NN:SS TT"). Error 6 for a part beyond 16 bits.
double ParseDatePattern(const std::string& text, const std::string& pattern);
void SwapDates(double& a, double& b);
// The current local date at midnight.
double Today();

// Stored dates and times: ISO text is written; the old locale form still reads.

// "hh:mm:ss" of the time of day; 1 or more (a whole day) is "24:00:00".
std::string StoredTime(double t);

// What a "yyyy-mm-dd" text that names no calendar day does.
enum class BadIsoDate {
    Fails,
    Rolls,         // as DateSerial rolls (month 13 is January of the next year)
    ReadsOldForm,  // read again as the old locale form
};
// "yyyy-mm-dd" first, then the old locale form, which may carry a time of day
// (the caller keeps the day as it needs). `tenCharsOnly`: only a text of ten
// characters is taken as ISO. False when the text does not read.
bool ReadStoredDate(const std::string& text, double& out, BadIsoDate bad, bool tenCharsOnly = false);

// What an ISO-looking time text that names no time of day does.
enum class BadIsoTime {
    Fails,         // "hh:mm" and "hh:mm:ss"; the old form read straight
    ReadsOldForm,  // only "hh:mm:ss"; the old form read after an ISO date
};
// "hh:mm:ss" first ("24:00:00" is 1, the end of the day), then the time of day
// of the old locale form; a whole day after 30 December 1899 reads as 1.
bool ReadStoredTime(const std::string& text, double& out, BadIsoTime bad);

}  // namespace modDate
