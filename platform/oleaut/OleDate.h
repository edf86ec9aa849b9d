#pragma once
// OLE dates: double days since 30 December 1899, the time as the fraction of
// a day (for negative dates the fraction counts forward from the day).
#include <string>

namespace oledate {

constexpr double MinDate = -657434.0;           // 1 January 100
constexpr double MaxDate = 2958465.9999999884;  // 31 December 9999 23:59:59

// True from 1 January 100 00:00 to the end of 31 December 9999. Before 1900 the
// time counts forward from a negative day, so raw doubles cannot be compared
// (1 January 100 06:00 is -657434.25, below MinDate).
bool InRange(double date);

struct Parts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
    int millisecond = 0;
};

// Splits a date into its parts, rounded to the nearest second (milliseconds kept
// separately when asked). Error 6 outside the calendar.
Parts Split(double date, bool keepMilliseconds = false);
// Exact join of valid parts (no rolling).
double Join(const Parts& p);

// Date from year, month and day with the classic rolling rules (month 13 is
// January of the next year, day 0 the last day of the month before; years
// 0-29 are 2000-2029, 30-99 are 1930-1999). Error 5 outside the calendar.
double DateSerial(int year, int month, int day);
// Fraction of a day from hour, minute and second, rolling over; may exceed one
// day or be negative like the classic TimeSerial.
double TimeSerial(int hour, int minute, int second);

int Year(double d);
int Month(double d);
int Day(double d);
int Hour(double d);
int Minute(double d);
int Second(double d);
// 1 = firstDayOfWeek ... 7; with the default 1 Sunday is 1.
int Weekday(double d, int firstDayOfWeek = 1);
// Date part and time part.
double DatePart(double d);
double TimePart(double d);

// The classic DateAdd: "yyyy", "q", "m", "y", "d", "w", "ww", "h", "n", "s"
// (case-insensitive). Months clamp the day to the month's end. Error 5 for an
// unknown interval or a result outside the calendar.
double DateAdd(const std::string& interval, double number, double date);
// The classic DateDiff (counts boundaries crossed).
long long DateDiff(const std::string& interval, double d1, double d2, int firstDayOfWeek = 1);

// Monotone conversions between OLE dates and a linear count of seconds.
double ToLinearSeconds(double d);
double FromLinearSeconds(double s);

// The current local date and time.
double Now();

// Invariant texts for files the program keeps: "yyyy-mm-dd", "hh:mm:ss" and
// "yyyy-mm-ddThh:mm:ss" (24-hour, whatever the locale).
std::string IsoDate(double d);
std::string IsoTime(double d);
std::string IsoDateTime(double d);

bool IsLeap(int year);
int DaysInMonth(int year, int month);

}  // namespace oledate
