#include "platform/oleaut/OleDate.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"

namespace oledate {
namespace {

// Days from 1 Jan 1970 of a proleptic Gregorian civil date (H. Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

constexpr long long kEpochOffset = 25569;  // days from 30 Dec 1899 to 1 Jan 1970

// OLE date -> signed milliseconds on a linear scale (date part truncates toward
// zero, the fraction always counts forward).
long long ToLinearMs(double d) {
    double day = std::trunc(d);
    double frac = std::fabs(d - day);
    long long ms = std::llround(frac * 86400000.0);
    return static_cast<long long>(day) * 86400000LL + ms;
}

}  // namespace

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && IsLeap(year)) return 29;
    return days[month - 1];
}

bool InRange(double date) {
    // The coarse test first keeps the conversion to milliseconds in range.
    if (!(date > MinDate - 1 && date < MaxDate + 1)) return false;
    long long ms = ToLinearMs(date);
    return ms >= ToLinearMs(MinDate) && ms <= ToLinearMs(MaxDate);
}

double ToLinearSeconds(double d) { return static_cast<double>(ToLinearMs(d)) / 1000.0; }

double FromLinearSeconds(double s) {
    long long ms = std::llround(s * 1000.0);
    long long day = ms >= 0 ? ms / 86400000LL : -((-ms + 86399999LL) / 86400000LL);
    long long rest = ms - day * 86400000LL;
    double frac = static_cast<double>(rest) / 86400000.0;
    // Negative dates keep the time as a forward fraction of the (truncated) day:
    // -1.25 is 29 Dec 1899 06:00.
    if (day < 0) return static_cast<double>(day) - frac;
    return static_cast<double>(day) + frac;
}

Parts Split(double date, bool keepMilliseconds) {
    if (!(date >= MinDate - 1 && date <= MaxDate + 1) || std::isnan(date))
        throw RuntimeError(vberr::Overflow);
    long long ms = ToLinearMs(date);
    if (!keepMilliseconds) {
        // Round to the nearest second.
        long long dayStart = (ms >= 0 ? ms / 86400000LL : -((-ms + 86399999LL) / 86400000LL)) * 86400000LL;
        long long inDay = ms - dayStart;
        long long sec = (inDay + 500) / 1000;
        ms = dayStart + sec * 1000;
    }
    long long day = ms >= 0 ? ms / 86400000LL : -((-ms + 86399999LL) / 86400000LL);
    long long rest = ms - day * 86400000LL;
    Parts p;
    CivilFromDays(day - kEpochOffset, p.year, p.month, p.day);
    p.hour = static_cast<int>(rest / 3600000);
    p.minute = static_cast<int>(rest / 60000 % 60);
    p.second = static_cast<int>(rest / 1000 % 60);
    p.millisecond = static_cast<int>(rest % 1000);
    return p;
}

double Join(const Parts& p) {
    long long day = DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) + kEpochOffset;
    long long ms = ((p.hour * 60LL + p.minute) * 60LL + p.second) * 1000LL + p.millisecond;
    return FromLinearSeconds(static_cast<double>(day * 86400000LL + ms) / 1000.0);
}

double DateSerial(int year, int month, int day) {
    if (year >= 0 && year <= 29) year += 2000;
    else if (year >= 30 && year <= 99) year += 1900;
    // Roll the month into the year, then the day into the month.
    long long m0 = static_cast<long long>(year) * 12 + (month - 1);
    long long y = m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12);
    int m = static_cast<int>(m0 - y * 12) + 1;
    long long days = DaysFromCivil(y, static_cast<unsigned>(m), 1) + (day - 1) + kEpochOffset;
    double r = static_cast<double>(days);
    if (r < MinDate || r > MaxDate) throw RuntimeError(vberr::InvalidCall);
    return r;
}

double TimeSerial(int hour, int minute, int second) {
    long long s = hour * 3600LL + minute * 60LL + second;
    return static_cast<double>(s) / 86400.0;
}

int Year(double d) { return Split(d).year; }
int Month(double d) { return Split(d).month; }
int Day(double d) { return Split(d).day; }
int Hour(double d) { return Split(d).hour; }
int Minute(double d) { return Split(d).minute; }
int Second(double d) { return Split(d).second; }

int Weekday(double d, int firstDayOfWeek) {
    Parts p = Split(d);
    long long days = DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day));
    // 1 Jan 1970 was a Thursday (Sunday = 0).
    int sun0 = static_cast<int>(((days % 7) + 7 + 4) % 7);
    if (firstDayOfWeek < 1 || firstDayOfWeek > 7) firstDayOfWeek = 1;
    return ((sun0 - (firstDayOfWeek - 1)) % 7 + 7) % 7 + 1;
}

double DatePart(double d) {
    Parts p = Split(d);
    return static_cast<double>(DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) + kEpochOffset);
}

double TimePart(double d) {
    Parts p = Split(d);
    return TimeSerial(p.hour, p.minute, p.second);
}

namespace {
double CombineDayAndTime(double day, double time) {
    // day is a whole OLE day; time a forward fraction.
    if (day < 0 && time > 0) return day - time;
    return day + time;
}

double AddMonths(double date, long long months) {
    Parts p = Split(date, true);
    long long m0 = static_cast<long long>(p.year) * 12 + (p.month - 1) + months;
    long long y = m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12);
    int m = static_cast<int>(m0 - y * 12) + 1;
    if (y < 100 || y > 9999) throw RuntimeError(vberr::InvalidCall);
    int dmax = DaysInMonth(static_cast<int>(y), m);
    p.year = static_cast<int>(y);
    p.month = m;
    if (p.day > dmax) p.day = dmax;
    return Join(p);
}
}  // namespace

double DateAdd(const std::string& interval, double number, double date) {
    std::string iv = vbstr::LCase(interval);
    long long n = static_cast<long long>(std::trunc(number));
    double result;
    if (iv == "yyyy") result = AddMonths(date, n * 12);
    else if (iv == "q") result = AddMonths(date, n * 3);
    else if (iv == "m") result = AddMonths(date, n);
    else if (iv == "d" || iv == "y" || iv == "w") {
        double day = std::trunc(date);
        result = CombineDayAndTime(day + static_cast<double>(n), std::fabs(date - day));
    } else if (iv == "ww") {
        return DateAdd("d", static_cast<double>(n * 7), date);
    } else if (iv == "h" || iv == "n" || iv == "s") {
        double unit = iv == "h" ? 3600.0 : iv == "n" ? 60.0 : 1.0;
        result = FromLinearSeconds(ToLinearSeconds(date) + static_cast<double>(n) * unit);
    } else {
        throw RuntimeError(vberr::InvalidCall);
    }
    if (!InRange(result)) throw RuntimeError(vberr::InvalidCall);
    return result;
}

long long DateDiff(const std::string& interval, double d1, double d2, int firstDayOfWeek) {
    std::string iv = vbstr::LCase(interval);
    Parts a = Split(d1), b = Split(d2);
    auto dayNo = [](const Parts& p) {
        return DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day));
    };
    if (iv == "yyyy") return b.year - a.year;
    if (iv == "q") return (b.year * 4LL + (b.month - 1) / 3) - (a.year * 4LL + (a.month - 1) / 3);
    if (iv == "m") return (b.year * 12LL + b.month) - (a.year * 12LL + a.month);
    if (iv == "d" || iv == "y") return dayNo(b) - dayNo(a);
    if (iv == "w") return (dayNo(b) - dayNo(a)) / 7;
    if (iv == "ww") {
        // Count first-days-of-week crossed.
        auto weekStart = [&](const Parts& p) {
            long long dn = dayNo(p);
            int sun0 = static_cast<int>(((dn % 7) + 7 + 4) % 7);
            int off = ((sun0 - (firstDayOfWeek - 1)) % 7 + 7) % 7;
            return dn - off;
        };
        return (weekStart(b) - weekStart(a)) / 7;
    }
    long long sa = dayNo(a) * 86400LL + a.hour * 3600LL + a.minute * 60LL + a.second;
    long long sb = dayNo(b) * 86400LL + b.hour * 3600LL + b.minute * 60LL + b.second;
    if (iv == "h") return (sb / 3600 - (sb < 0 && sb % 3600 ? 1 : 0)) - (sa / 3600 - (sa < 0 && sa % 3600 ? 1 : 0));
    if (iv == "n") return (sb / 60 - (sb < 0 && sb % 60 ? 1 : 0)) - (sa / 60 - (sa < 0 && sa % 60 ? 1 : 0));
    if (iv == "s") return sb - sa;
    throw RuntimeError(vberr::InvalidCall);
}

double Now() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    Parts p;
    p.year = tm.tm_year + 1900;
    p.month = tm.tm_mon + 1;
    p.day = tm.tm_mday;
    p.hour = tm.tm_hour;
    p.minute = tm.tm_min;
    p.second = tm.tm_sec;
    return Join(p);
}

std::string IsoDate(double d) {
    const Parts p = Split(d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    return buf;
}

std::string IsoTime(double d) {
    const Parts p = Split(d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second);
    return buf;
}

std::string IsoDateTime(double d) { return IsoDate(d) + "T" + IsoTime(d); }

}  // namespace oledate
