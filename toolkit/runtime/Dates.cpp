// Date conversions between OLE dates, struct tm, time_t, the ODBC structures and
// the clock, and the daylight-saving rule set.
#include <cmath>
#include <cstring>
#include <ctime>

#include "toolkit/runtime/Internal.h"

namespace {

// Converts between serial day numbers and calendar fields, and works out when daylight time starts
// and ends in a year. Conversions from a serial date mostly pass through Split, which rounds to
// the nearest second, and those to one through Join, which checks the fields; both rest on day
// counts from 1970. The daylight functions build on ChangeDay and accept rule set 0 alone.
// Functions that can fail answer 0, or -1 where the result is a state.
constexpr double kHalfSecond = 0.5 / 86400.0;
constexpr double kHour = 3600.0 / 86400.0;
// kCum[m - 1] is the number of days before month m in a common year; callers add the leap day
// themselves.
const int kCum[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int MonthLength(int y, int m) { return m == 2 && Leap(y) ? 29 : kCum[m] - kCum[m - 1]; }

// Days from 1 January 1970 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day comes last and needs no special case in the
    // month formula.
    y -= m <= 2;
    // The subtraction makes the division round down for negative years too.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Months run from March = 0 to February = 11; for April, (153 * 1 + 2) / 5 gives the 31 days
    // of March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1 January 1970 becomes year 1969 with era 4, yoe 369, doy 306 and doe 135080; 584388 +
    // 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t days, int& y, int& m, int& d) {
    // The whole calendar range fits 32 bits, which keeps the divisions cheap.
    const int32_t z = static_cast<int32_t>(days) + 719468;
    const int32_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. On the last day of an era, doe 146096, this
    // is (146096 - 100 + 4 - 1) / 365 = 399, where a plain division would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, so they get one year added back.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Adding it turns a serial day into days from 1970 and subtracting it goes back: day 25569 is 1
// January 1970.
constexpr int64_t kOleEpoch = -25569;  // 30 December 1899 in days from 1970

// 0 = Sunday.
int Weekday(int64_t oleDay) { return static_cast<int>(((oleDay % 7) + 7 + 6) % 7); }

// Short years fall into 1970 to 2069, and 100 to 130 count from 1900 as tm_year does: 69 gives
// 2069, 70 gives 1970, 107 gives 2007. From 131 on the year is taken as it stands.
int ExpandYear(uint32_t year) {
    if (year < 70) return static_cast<int>(year) + 2000;
    if (year <= 130) return static_cast<int>(year) + 1900;
    return static_cast<int>(year);
}

// Start (kind 2) or end (kind 3) day of daylight time. Until 2006 the first Sunday
// of April to the last Sunday of October; from 2007 the second Sunday of March to
// the first Sunday of November.
bool ChangeDay(int year, int kind, int& month, int& day) {
    if (year < 1 || year > 9999) return false;
    if (kind != 2 && kind != 3) return false;
    if (year <= 2006) {
        if (kind == 2) {
            month = 4;
            int w = Weekday(DaysFromCivil(year, 4, 1) - kOleEpoch);
            // In 2006, 1 April was a Saturday (6): 1 - 6 = -5, plus 7 gives Sunday 2 April.
            day = 1 - w;
            if (day <= 0) day += 7;
        } else {
            month = 10;
            int w = Weekday(DaysFromCivil(year, 10, 31) - kOleEpoch);
            // Steps back from the 31st to its Sunday: a Tuesday (2) in 2006 gives the 29th.
            day = 31 - w;
        }
    } else {
        if (kind == 2) {
            month = 3;
            int w = Weekday(DaysFromCivil(year, 3, 1) - kOleEpoch);
            // 1 March 2007 was a Thursday (4), so the first Sunday is 8 - 4 = 4 and the second is
            // the 11th.
            day = (w == 0 ? 1 : 8 - w) + 7;
        } else {
            month = 11;
            int w = Weekday(DaysFromCivil(year, 11, 1) - kOleEpoch);
            day = w == 0 ? 1 : 8 - w;
        }
    }
    return true;
}

// Both moments are in standard time: the clock goes forward at 2:00, and back at 2:00 daylight
// time, which is 1:00 standard time.
bool ChangeMoment(int year, int kind, double& out) {
    int m = 0, d = 0;
    if (!ChangeDay(year, kind, m, d)) return false;
    return tk::JoinDate(year, m, d, kind == 2 ? 2 : 1, 0, 0, 0, out);
}

// Answers 0 for a day in standard time, 1 in daylight time, 2 on the start day, 3 on the end day
// and -1 for a year ChangeDay refuses. Month and day are compared as one number, so 11 March is
// 311 and 4 November 1104.
int DayState(int year, int month, int day) {
    int sm = 0, sd = 0, em = 0, ed = 0;
    if (!ChangeDay(year, 2, sm, sd) || !ChangeDay(year, 3, em, ed)) return -1;
    int x = month * 100 + day, s = sm * 100 + sd, e = em * 100 + ed;
    if (x < s) return 0;
    if (x == s) return 2;
    if (x < e) return 1;
    if (x == e) return 3;
    return 0;
}

// Fills just these six fields; weekday, day of the year and tm_isdst are left to the caller.
void FromTimestamp(const TK_TIMESTAMP_STRUCT& ts, struct tm& t) {
    t.tm_year = ts.year - 1900;
    t.tm_mon = ts.month - 1;
    t.tm_mday = ts.day;
    t.tm_hour = ts.hour;
    t.tm_min = ts.minute;
    t.tm_sec = ts.second;
}

bool Clock(bool utc, TK_TIMESTAMP_STRUCT& ts) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    time_t secs = now.tv_sec;
    struct tm t {};
    if (!(utc ? gmtime_r(&secs, &t) : localtime_r(&secs, &t))) return false;
    // The fraction is in nanoseconds but cut to whole milliseconds.
    ts = {static_cast<int16_t>(t.tm_year + 1900), static_cast<uint16_t>(t.tm_mon + 1),
          static_cast<uint16_t>(t.tm_mday), static_cast<uint16_t>(t.tm_hour), static_cast<uint16_t>(t.tm_min),
          static_cast<uint16_t>(t.tm_sec), static_cast<uint32_t>(now.tv_nsec / 1000000) * 1000000u};
    return true;
}

inline bool Split(double date, TK_TIMESTAMP_STRUCT& ts, int* weekday, int* yearDay) {
    // Written as a negated test so that NaN is refused as well.
    if (!(date <= 2958465.0 && date >= -657434.0)) return false;
    // Rounding comes before the day is split off, so 23:59:59.7 carries into the next day instead
    // of showing second 60. Below zero the time still counts away from the whole day, hence the
    // other sign: -1.25 is day -1 at 06:00.
    double v = date > 0 ? date + kHalfSecond : date - kHalfSecond;
    int64_t day = static_cast<int64_t>(v);  // toward zero
    double frac = std::fabs(v - static_cast<double>(day));
    int secs = static_cast<int>(frac * 86400.0);
    // A fraction just under 1 can round up to 86400 in the multiplication, which would give hour
    // 24.
    if (secs >= 86400) secs = 86399;
    int y, m, d;
    CivilFromDays(day + kOleEpoch, y, m, d);
    if (y > 9999) return false;
    ts.year = static_cast<int16_t>(y);
    ts.month = static_cast<uint16_t>(m);
    ts.day = static_cast<uint16_t>(d);
    ts.hour = static_cast<uint16_t>(secs / 3600);
    ts.minute = static_cast<uint16_t>(secs / 60 % 60);
    ts.second = static_cast<uint16_t>(secs % 60);
    ts.fraction = 0;
    if (weekday) *weekday = Weekday(day);
    // Counted from 0: 1 March 2004 is 59 + 1 - 1 + 1 = 60.
    if (yearDay) *yearDay = kCum[m - 1] + d - 1 + (m > 2 && Leap(y) ? 1 : 0);
    return true;
}

inline bool Join(int year, int month, int day, int hour, int minute, int second, double fractionSeconds,
                 double& out) {
    // The month is tested before MonthLength uses it as an index.
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 || day > MonthLength(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    int64_t dn = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kOleEpoch;
    double time = (hour * 3600.0 + minute * 60.0 + second + fractionSeconds) / 86400.0;
    // Mirrors Split: 06:00 on day -1 becomes -1.25, not -0.75.
    out = dn >= 0 ? static_cast<double>(dn) + time : static_cast<double>(dn) - time;
    return true;
}

}  // namespace

namespace tk {

bool SplitDate(double date, TK_TIMESTAMP_STRUCT& ts, int* weekday, int* yearDay) {
    return Split(date, ts, weekday, yearDay);
}

bool JoinDate(int year, int month, int day, int hour, int minute, int second, double fractionSeconds,
              double& out) {
    return Join(year, month, day, hour, minute, second, fractionSeconds, out);
}

}  // namespace tk

// Takes dates before day 0 too, unlike tk_date_to_tm. Each output may be null, and none is written
// on failure.
int32_t tk_date_fields(double date, TK_TIMESTAMP_STRUCT* out, int32_t* weekday, int32_t* yearDay) {
    TK_TIMESTAMP_STRUCT ts{};
    int w = 0, yd = 0;
    if (!tk::SplitDate(date, ts, &w, &yd)) return 0;
    if (out) *out = ts;
    if (weekday) *weekday = w;
    if (yearDay) *yearDay = yd;
    return 1;
}

int32_t tk_date_to_tm(double date, struct tm* out) {
    if (!(date >= 0)) return 0;
    TK_TIMESTAMP_STRUCT ts{};
    int w = 0, yd = 0;
    if (!tk::SplitDate(date, ts, &w, &yd)) return 0;
    // The caller's tm_isdst survives the call, as the date itself doesn't tell whether daylight
    // time applies.
    int dst = out->tm_isdst;
    FromTimestamp(ts, *out);
    out->tm_wday = w;
    out->tm_yday = yd;
    out->tm_isdst = dst;
    return 1;
}

int32_t tk_tm_to_date(const struct tm* in, double* out) {
    double d;
    // Fields are checked, not normalized as mktime would do: second 60 or day 32 fails and leaves
    // *out alone.
    if (!tk::JoinDate(static_cast<int16_t>(in->tm_year + 1900), in->tm_mon + 1, in->tm_mday, in->tm_hour,
                      in->tm_min, in->tm_sec, 0, d))
        return 0;
    *out = d;
    return 1;
}

int32_t tk_date_to_timestamp(double date, TK_TIMESTAMP_STRUCT* out) {
    if (!(date >= 0)) return 0;
    return Split(date, *out, nullptr, nullptr) ? 1 : 0;
}

int32_t tk_date_to_odbc_time(double date, TK_TIME_STRUCT* out) {
    TK_TIMESTAMP_STRUCT ts{};
    if (!tk_date_to_timestamp(date, &ts)) return 0;
    *out = {ts.hour, ts.minute, ts.second};
    return 1;
}

int32_t tk_date_to_odbc_date(double date, TK_DATE_STRUCT* out) {
    TK_TIMESTAMP_STRUCT ts{};
    if (!tk_date_to_timestamp(date, &ts)) return 0;
    *out = {ts.year, ts.month, ts.day};
    return 1;
}

// Keeps the fraction of a second, which the way back through Split rounds off.
int32_t tk_timestamp_to_date(const TK_TIMESTAMP_STRUCT* in, double* out) {
    double d;
    if (!Join(in->year, in->month, in->day, in->hour, in->minute, in->second,
              in->fraction ? in->fraction / 1e9 : 0.0, d))
        return 0;
    *out = d;
    return 1;
}

// On failure *out keeps its day and loses its time, so it must hold a value before the call.
int32_t tk_odbc_date_to_date(const TK_DATE_STRUCT* in, double* out) {
    double d;
    if (!tk::JoinDate(in->year, in->month, in->day, 0, 0, 0, 0, d)) {
        *out = std::trunc(*out);
        return 0;
    }
    *out = d;
    return 1;
}

// The counterpart of tk_odbc_date_to_date: on failure *out keeps its time and loses its day.
int32_t tk_odbc_time_to_date(const TK_TIME_STRUCT* in, double* out) {
    if (in->hour > 23 || in->minute > 59 || in->second > 59) {
        double whole = 0;
        *out = std::modf(*out, &whole);
        return 0;
    }
    *out = (in->hour * 3600.0 + in->minute * 60.0 + in->second) / 86400.0;
    return 1;
}

int32_t tk_timestamp_to_tm(const TK_TIMESTAMP_STRUCT* in, struct tm* out) {
    struct tm t {};
    FromTimestamp(*in, t);
    // Lets mktime decide whether daylight time applies in the local zone; it also fills in weekday
    // and day of the year.
    t.tm_isdst = -1;
    // mktime answers -1 on failure but also for the last second before 1970, so a result dated 31
    // December 1969 is let through.
    if (mktime(&t) == static_cast<time_t>(-1) && !(t.tm_year == 69 && t.tm_mon == 11 && t.tm_mday == 31))
        return 0;
    *out = t;
    return 1;
}

int32_t tk_timestamp_to_time_t(const TK_TIMESTAMP_STRUCT* in, int64_t* out) {
    struct tm t {};
    FromTimestamp(*in, t);
    t.tm_isdst = -1;
    time_t r = mktime(&t);
    *out = r;
    // *out is written either way and holds -1 when the answer is 0.
    return r == static_cast<time_t>(-1) ? 0 : 1;
}

int32_t tk_time_t_to_timestamp(int64_t t, TK_TIMESTAMP_STRUCT* out) {
    time_t secs = static_cast<time_t>(t);
    struct tm lt {};
    if (!localtime_r(&secs, &lt) || lt.tm_year + 1900 > 9999 || lt.tm_year + 1900 < 0) return 0;
    *out = {static_cast<int16_t>(lt.tm_year + 1900), static_cast<uint16_t>(lt.tm_mon + 1),
            static_cast<uint16_t>(lt.tm_mday), static_cast<uint16_t>(lt.tm_hour), static_cast<uint16_t>(lt.tm_min),
            static_cast<uint16_t>(lt.tm_sec), 0};
    return 1;
}

int32_t tk_time_t_to_date(int64_t t, double* out) {
    TK_TIMESTAMP_STRUCT ts{};
    if (!tk_time_t_to_timestamp(t, &ts)) return 0;
    return tk_timestamp_to_date(&ts, out);
}

// Copies the fields without checking their range; tk_timestamp_to_date does that when the result
// is converted further.
int32_t tk_tm_to_timestamp(const struct tm* in, TK_TIMESTAMP_STRUCT* out) {
    *out = {static_cast<int16_t>(in->tm_year + 1900), static_cast<uint16_t>(in->tm_mon + 1),
            static_cast<uint16_t>(in->tm_mday), static_cast<uint16_t>(in->tm_hour), static_cast<uint16_t>(in->tm_min),
            static_cast<uint16_t>(in->tm_sec), 0};
    return 1;
}

// Reads the date as UTC with no zone applied, unlike tk_timestamp_to_time_t, which goes through
// mktime. Day 25570.5 gives 86400 + 43200 = 129600.
int32_t tk_date_to_time_t(double date, int64_t* out) {
    if (!(date >= 0)) return 0;
    double whole = std::trunc(date);
    double secs = (date - whole) * 86400.0;
    int64_t s = static_cast<int64_t>(secs);
    // A whole second can come out a hair too small in floating point; without this the cast would
    // lose it. Other fractions are cut off.
    if (secs - static_cast<double>(s) > 0.999999) ++s;
    *out = (static_cast<int64_t>(whole) - 25569) * 86400 + s;
    return 1;
}

// Answers 0 when the clock can't be read.
double tk_now_local(void) {
    TK_TIMESTAMP_STRUCT ts{};
    double d = 0;
    if (Clock(false, ts)) tk_timestamp_to_date(&ts, &d);
    return d;
}
double tk_now_utc(void) {
    TK_TIMESTAMP_STRUCT ts{};
    double d = 0;
    if (Clock(true, ts)) tk_timestamp_to_date(&ts, &d);
    return d;
}
int32_t tk_now_local_timestamp(TK_TIMESTAMP_STRUCT* out) {
    Clock(false, *out);
    return 1;
}
int32_t tk_now_utc_timestamp(TK_TIMESTAMP_STRUCT* out) {
    Clock(true, *out);
    return 1;
}

// Short years are expanded first: year 7 with kind 2 gives 11 March 2007.
int32_t tk_dst_change_date(uint32_t year, int32_t kind, TK_DATE_STRUCT* out, int32_t rules) {
    if (rules != 0) return 0;
    int y = ExpandYear(year), m = 0, d = 0;
    if (!ChangeDay(y, kind, m, d)) return 0;
    *out = {static_cast<int16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d)};
    return 1;
}

int32_t tk_dst_change_time(uint32_t, int32_t kind, TK_TIME_STRUCT* out, int32_t rules) {
    *out = {static_cast<uint16_t>(kind == 2 ? 2 : 1), 0, 0};
    return rules == 0 ? 1 : 0;
}

int32_t tk_dst_change_timestamp(uint32_t year, int32_t kind, TK_TIMESTAMP_STRUCT* out, int32_t rules) {
    TK_DATE_STRUCT d{};
    if (!tk_dst_change_date(year, kind, &d, rules)) return 0;
    *out = {d.year, d.month, d.day, static_cast<uint16_t>(kind == 2 ? 2 : 1), 0, 0, 0};
    return 1;
}

int32_t tk_dst_change_moment(uint32_t year, int32_t kind, double* out, int32_t rules) {
    TK_TIMESTAMP_STRUCT ts{};
    if (!tk_dst_change_timestamp(year, kind, &ts, rules)) return 0;
    return tk_timestamp_to_date(&ts, out);
}

int32_t tk_dst_state_of_day(const TK_DATE_STRUCT* day, int32_t rules) {
    if (rules != 0) return -1;
    return DayState(day->year, day->month, day->day);
}

// The date is rounded to the second before its day is looked up, and one below 0 answers -1.
int32_t tk_dst_state_of_date(double date, int32_t rules) {
    if (rules != 0) return -1;
    TK_TIMESTAMP_STRUCT ts{};
    if (!tk_date_to_timestamp(date, &ts)) return -1;
    return DayState(ts.year, ts.month, ts.day);
}

int32_t tk_dst_offset(int32_t* seconds, int32_t rules) {
    *seconds = 3600;
    return rules == 0 ? 1 : 0;
}

// Moves a date between standard and daylight time. *state says how the date is to be read: 0
// standard, 1 daylight, -1 unknown. Direction 0 goes to standard time, any other to the time in
// force at that date. When 0 is returned, neither value has changed.
int32_t tk_dst_shift_date(double* date, int32_t* state, int32_t direction, int32_t rules) {
    if (rules != 0) return 0;
    double v = *date;
    int32_t s = *state;
    if (direction == 0) {
        if (s == 1) *date = v - kHour;
        *state = 0;
        return 1;
    }
    int day = tk_dst_state_of_date(v, 0);
    if (day < 0) return 0;
    if (day == 0) {
        if (s == 1) *date = v - kHour;
        *state = 0;
        return 1;
    }
    // An unknown state means the date is already a clock reading, so just the state is settled.
    if (day == 1) {
        if (s == 0) {
            *date = v + kHour;
            *state = 1;
        } else if (s == -1) {
            *state = 1;
        }
        return 1;
    }
    // The hours of change are in standard time, so a daylight reading loses its hour before the
    // comparison.
    double t = s == 1 ? v - kHour : v;
    double f = std::fabs(t - std::trunc(t));
    if (day == 2) {
        // Half a second of tolerance, since 2:00 stored as a fraction of a day may lie slightly
        // under the limit.
        if (f + kHalfSecond > 2 * kHour) {
            if (s == 0) {
                *date = v + kHour;
                *state = 1;
            } else if (s == -1) {
                *state = 1;
                // The clock skips the hour after 2:00 on this day, so a reading of 2:30 moves on
                // to 3:30.
                if (f - kHalfSecond < 3 * kHour) *date = v + kHour;
            }
        } else {
            if (s == 1) {
                *date = v - kHour;
                *state = 0;
            } else if (s == -1) {
                *state = 0;
            }
        }
        return 1;
    }
    // end day
    if (f + kHalfSecond > kHour) {
        // The hour after 1:00 occurs twice on this day; 1:30 in an unknown state counts as the
        // second, standard one. A date marked daylight at 2:30 becomes 1:30 standard.
        if (s == 1) {
            *date = v - kHour;
            *state = 0;
        } else if (s == -1) {
            *state = 0;
        }
    }
    return 1;
}

// Runs the shift on copies, so the caller gets the resulting state without its date being moved.
int32_t tk_dst_daylight_state(double date, int32_t state, int32_t rules) {
    double d = date;
    int32_t s = state;
    if (!tk_dst_shift_date(&d, &s, 1, rules)) return -1;
    return s;
}

// Finds the change before x (direction 0) or after it, with the offset in force at x and the one
// on the other side. A change at x itself is not the one returned, so feeding *change back in
// walks from one change to the next. Output pointers may be null and are written on success alone.
int32_t tk_dst_transition(double x, double* offsetInForce, double* change, double* otherOffset, int32_t* state,
                          int32_t rules, int32_t direction) {
    if (rules != 0) return 0;
    TK_TIMESTAMP_STRUCT ts{};
    if (!tk_date_to_timestamp(x, &ts)) return 0;
    int y = ts.year;
    double S, E;
    if (!ChangeMoment(y, 2, S) || !ChangeMoment(y, 3, E)) return 0;
    bool prev = direction == 0;
    double inForce, other, moment;
    int32_t st;
    auto need = [&](int year, int kind, double& out) { return ChangeMoment(year, kind, out); };
    if (x < S - kHalfSecond) {
        st = 0, inForce = 0, other = kHour;
        // The comma expression sets moment and yields false, so just a failed lookup in the
        // neighbouring year returns 0.
        if (prev ? !need(y - 1, 3, moment) : (moment = S, false)) return 0;
    } else if (std::fabs(x - S) <= kHalfSecond) {
        // Exactly on the change, the direction decides which side counts as in force: standard
        // time looking back, daylight time looking ahead.
        st = 2, inForce = prev ? 0 : kHour, other = prev ? kHour : 0;
        if (prev ? !need(y - 1, 3, moment) : (moment = E, false)) return 0;
    } else if (x < E - kHalfSecond) {
        st = 1, inForce = kHour, other = 0;
        moment = prev ? S : E;
    } else if (std::fabs(x - E) <= kHalfSecond) {
        st = 3, inForce = prev ? kHour : 0, other = prev ? 0 : kHour;
        if (prev ? (moment = S, false) : !need(y + 1, 2, moment)) return 0;
    } else {
        st = 0, inForce = 0, other = kHour;
        // Late in 9999 there is no following start, since ChangeDay refuses year 10000, and the
        // call fails.
        if (prev ? (moment = E, false) : !need(y + 1, 2, moment)) return 0;
    }
    if (offsetInForce) *offsetInForce = inForce;
    if (otherOffset) *otherOffset = other;
    if (change) *change = moment;
    if (state) *state = st;
    return 1;
}
