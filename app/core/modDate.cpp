/*
 * Does the program's date arithmetic on OLE date values, where the whole part counts days and the
 * fraction is the time of day, and converts them to and from texts. Calendar steps go through
 * oledate, which knows month lengths; spans of days and less are measured on its linear seconds
 * scale. RoundDate and ParseDatePattern take dates apart or build them from parts, while the
 * stored forms are written and read by StoredTime, ReadStoredDate and ReadStoredTime. The two
 * readers report failure by returning false and leave out unchanged.
 */
#include "app/core/modDate.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/oleaut/Format.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"
#include "platform/oleaut/TextCase.h"
#include "platform/oleaut/Variant.h"

namespace modDate {
namespace {

// The % operator keeps the sign of its left side, so a second step is needed to bring negative
// values into 0 to 6.
int Mod7(int v) { return ((v % 7) + 7) % 7; }

// Whole milliseconds from `from` to `to` on the linear time scale.
long long SpanMs(double from, double to) {
    // Date values below 0 do not grow evenly with time: -1.25 is 06:00 on the day of -1.0 and so
    // later than it. Plain subtraction would be wrong there.
    return std::llround((oledate::ToLinearSeconds(to) - oledate::ToLinearSeconds(from)) * 1000.0);
}

// The largest count of whole months (at least 0) that, added to `run` with the
// month-end clamping, does not pass `end`.
int32_t WholeMonths(double run, double end, int32_t monthsPerUnit) {
    oledate::Parts a = oledate::Split(run), b = oledate::Split(end);
    // Counts calendar months without looking at the day, so it can be too high; the loop below
    // steps back. From 15 January to 10 March it gives 2, but 15 March passes the end, so 1
    // remains.
    int32_t months = (b.year * 12 + b.month) - (a.year * 12 + a.month);
    int32_t n = months / monthsPerUnit;
    while (n > 0 && oledate::DateAdd("m", static_cast<double>(n) * monthsPerUnit, run) > end) --n;
    return n > 0 ? n : 0;
}

std::vector<std::string> Utf8Chars(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // A byte that starts no valid sequence counts as one character, so the loop always moves
        // on.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

int16_t PartValue(const std::string& part) {
    if (part.empty()) return 0;
    Variant v(part);
    // Missing or non-numeric parts count as 0, which ParseDatePattern treats as not given.
    if (!v.IsNumeric()) return 0;
    return v.ToInt16();
}

// The AM/PM marker of a 12-hour time: 1 am, 2 pm, 0 none. The region's own
// markers count, and any text beginning with A or P.
int AmPm(const std::string& text) {
    const std::string t = vbstr::Trim(text, " ");
    if (t.empty()) return 0;
    const Locale& loc = Locale::Current();
    // The region's markers are compared before the first letters, so a regional marker that begins
    // with A or P keeps its own meaning.
    if (textcase::EqualsNoCase(t, loc.am)) return 1;
    if (textcase::EqualsNoCase(t, loc.pm)) return 2;
    if (t[0] == 'A' || t[0] == 'a') return 1;
    if (t[0] == 'P' || t[0] == 'p') return 2;
    return 0;
}

}  // namespace

double ClampDate(double value, double minDate, double maxDate) {
    if (value <= minDate) return minDate;
    if (value >= maxDate) return maxDate;
    return value;
}

double DateAddEx(const std::string& interval, int32_t number, double date) {
    // Only the lower-case "w" is handled here; every other interval goes to oledate unchanged.
    if (interval.size() != 1 || interval[0] != 'w') return oledate::DateAdd(interval, number, date);
    if (number == 0) return date;
    long long days = number;
    // The start day decides how many weekend days are added: Friday plus 1 becomes 3 days and
    // lands on Monday, and Monday minus 1 becomes -3 and lands on Friday.
    switch (oledate::Weekday(date)) {
    case 1: if (number < 0) days -= 1; break;  // Sunday
    case 2: if (number < 0) days -= 2; break;  // Monday
    case 6: if (number > 0) days += 2; break;  // Friday
    case 7: if (number > 0) days += 1; break;  // Saturday
    default: break;
    }
    return oledate::DateAdd("d", static_cast<double>(days), date);
}

std::string DurationText(double startDate, double endDate) {
    std::string sign;
    // The parts below are counted forwards only, so reversed dates are swapped and the sign is put
    // in front at the end.
    if (startDate > endDate) {
        std::swap(startDate, endDate);
        sign = "-";
    }
    double run = startDate;
    // Years come off first, then months from the date reached, then the rest. From 15 January 2004
    // to 20 March 2005 that is 1 year, 2 months and 5 days.
    int32_t years = WholeMonths(run, endDate, 12);
    if (years > 0) run = oledate::DateAdd("yyyy", years, run);
    int32_t months = WholeMonths(run, endDate, 1);
    if (months > 0) run = oledate::DateAdd("m", months, run);
    // Days and finer units add linearly.
    long long ms = SpanMs(run, endDate);
    if (ms < 0) ms = 0;
    // Whole seconds only; a remaining part of a second is dropped, so 1500 ms counts as 1 second.
    long long secs = ms / 1000;
    int32_t days = static_cast<int32_t>(secs / 86400);
    int32_t hours = static_cast<int32_t>(secs / 3600 % 24);
    int32_t minutes = static_cast<int32_t>(secs / 60 % 60);
    int32_t seconds = static_cast<int32_t>(secs % 60);

    std::string text;
    auto count = [&text](int32_t n, const char* one, const char* many) {
        if (n > 0) text += std::to_string(n) + (n == 1 ? one : many);
    };
    count(years, " year, ", " years, ");
    count(months, " month, ", " months, ");
    count(days, " day, ", " days, ");
    if (hours != 0 || minutes != 0 || seconds != 0) {
        text += Format(Variant(hours), "00hr:") + Format(Variant(minutes), "00min:") +
                Format(Variant(seconds), "00sec");
    } else if (!text.empty()) {
        // Without a clock part the text ends in the ", " of its last unit, which is cut off here.
        text.resize(text.size() - 2);
    }
    // A span of less than one second leaves no text and gives the zero form without a sign, even
    // for reversed dates.
    if (text.empty()) return "00hr:00min:00sec";
    return sign + text;
}

double NthWeekdayOfMonth(int16_t year, int16_t month, int16_t n, int16_t weekday) {
    int day;
    if (n < 5) {
        int first = oledate::Weekday(oledate::DateSerial(year, month, 1));
        // n * 7 - 6 is the first day the nth occurrence can fall on: 1, 8, 15 or 22. For the first
        // Monday (2) of September 2005, which began on a Thursday (5), the offset is 4 and the day
        // is the 5th.
        day = (n * 7 - 6) + Mod7(weekday + 7 - first);
    } else {
        int last = DaysInMonth(month, year);
        int lastWeekday = oledate::Weekday(oledate::DateSerial(year, month, last));
        // Any n from 5 up means the last such weekday, counted back from the month's end. 31 May
        // 2005 was a Tuesday (3), so the last Monday is one day earlier, the 30th.
        day = last - Mod7(lastWeekday + 7 - weekday);
    }
    return oledate::DateSerial(year, month, day);
}

std::string HourLabel(int32_t hour, bool twentyFourHour) {
    int32_t h = hour % 24;
    // The remainder keeps the sign, so -1 gives an empty text, while 24 wraps to 0 and reads as
    // midnight.
    if (h < 0) return {};
    if (twentyFourHour) return Format(Variant(h), "00") + ":00";
    if (h == 0) return "12:00AM";
    if (h < 12) return Format(Variant(h), "##") + ":00AM";
    if (h == 12) return "12:00PM";
    return Format(Variant(h - 12), "##") + ":00PM";
}

bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t DaysInMonth(int32_t month, int32_t year) {
    switch (month) {
    case 4: case 6: case 9: case 11:
        return 30;
    case 2:
        // Year 0 passes the leap year rule but is given 28 days here.
        return IsLeapYear(year) && year != 0 ? 29 : 28;
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return 31;
    default:
        return 0;
    }
}

bool IsWeekday(double date) {
    int wd = oledate::Weekday(date);
    return wd >= 2 && wd <= 6;
}

bool IsWeekend(double date) { return !IsWeekday(date); }

double FirstDayOfYear(int32_t year) {
    // Years outside the 16-bit range, and those DateSerial refuses, give 0, which is also a valid
    // date value; callers cannot tell the two apart.
    if (year < -32768 || year > 32767) return 0;
    try {
        return oledate::DateSerial(year, 1, 1);
    } catch (const RuntimeError&) {
        return 0;
    }
}

double MaxDate(double a, double b) { return a >= b ? a : b; }

double MinDate(double a, double b) { return a > b ? b : a; }

double RoundDate(const std::string& interval, double date) {
    size_t a = interval.find_first_not_of(' ');
    size_t b = interval.find_last_not_of(' ');
    std::string iv = a == std::string::npos ? std::string() : interval.substr(a, b - a + 1);
    // The unit is matched in lower case after its blanks are cut; any other unit returns the date
    // unchanged.
    if (iv != "n" && iv != "h" && iv != "d") return date;
    oledate::Parts p = oledate::Split(date);
    // Rounding up goes through DateAdd so that it carries: 23:59:30 to the minute becomes 00:00 of
    // the next day. Only the next smaller unit decides, so 10:29:59 to the hour goes down to
    // 10:00.
    if (iv == "n" && p.second >= 30) p = oledate::Split(oledate::DateAdd("n", 1, date));
    else if (iv == "h" && p.minute >= 30) p = oledate::Split(oledate::DateAdd("h", 1, date));
    else if (iv == "d" && p.hour >= 12) p = oledate::Split(oledate::DateAdd("d", 1, date));
    p.second = 0;
    p.millisecond = 0;
    if (iv != "n") p.minute = 0;
    if (iv == "d") p.hour = 0;
    return oledate::Join(p);
}

double ParseDatePattern(const std::string& text, const std::string& pattern) {
    std::vector<std::string> t = Utf8Chars(text), p = Utf8Chars(pattern);
    std::string y, mo, d, h, mi, s, tt;
    // Text and pattern are matched character by character, so a short text leaves the remaining
    // parts empty and they count as 0.
    size_t n = t.size() < p.size() ? t.size() : p.size();
    for (size_t i = 0; i < n; ++i) {
        // Pattern characters of more than one byte cannot be field letters and serve as
        // separators. Of the letters, M is the month and N the minute.
        if (p[i].size() != 1) continue;
        switch (p[i][0]) {
        case 'Y': y += t[i]; break;
        case 'M': mo += t[i]; break;
        case 'D': d += t[i]; break;
        case 'H': h += t[i]; break;
        case 'N': mi += t[i]; break;
        case 'S': s += t[i]; break;
        case 'T': tt += t[i]; break;
        default: break;
        }
    }
    int year = PartValue(y), month = PartValue(mo), day = PartValue(d);
    int hour = PartValue(h), minute = PartValue(mi), second = PartValue(s);
    const int ampm = AmPm(tt);
    // 12 am is hour 0 and 12 pm stays 12. Hours of 13 and more are left alone, so a 24-hour time
    // with a marker is not shifted twice.
    if (ampm == 1 && hour == 12) hour = 0;
    if (ampm == 2 && hour >= 1 && hour < 12) hour += 12;
    double result = 0;
    // With no date part given the result stays at day 0, so a pattern of time letters alone yields
    // a bare time of day.
    if (year + month + day > 0) result = oledate::DateSerial(year, month, day);
    if (hour + minute + second > 0) {
        // On the linear scale, so a time also lands right on a date before 1900.
        double secs = hour * 3600.0 + minute * 60.0 + second;
        result = oledate::FromLinearSeconds(oledate::ToLinearSeconds(result) + secs);
    }
    return result;
}

void SwapDates(double& a, double& b) { std::swap(a, b); }

double Today() { return std::floor(oledate::Now()); }

std::string StoredTime(double t) {
    // A full day is written as 24:00:00, which ReadStoredTime reads back as 1. Without this case
    // the end of a day would turn into midnight at its start.
    if (t >= 1.0) return "24:00:00";
    const long s = std::lround((t - std::floor(t)) * 86400.0) % 86400;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

bool ReadStoredDate(const std::string& text, double& out, BadIsoDate bad, bool tenCharsOnly) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // The extra %c catches anything after the day: a count of 3 means the text ended there, and 4
    // sends it on to the general conversion.
    if ((!tenCharsOnly || text.size() == 10) && std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3) {
        if (bad == BadIsoDate::Rolls) {
            try {
                out = oledate::DateSerial(y, m, d);
                return true;
            } catch (...) {
                return false;
            }
        }
        // oledate::DaysInMonth takes the year first, unlike the DaysInMonth of this module. The
        // month is tested before it is passed on.
        if (m >= 1 && m <= 12 && d >= 1 && d <= oledate::DaysInMonth(y, m)) {
            out = oledate::DateSerial(y, m, d);
            return true;
        }
        // Applies only to texts of ISO shape with an impossible day or month. Other texts reach
        // the general conversion below even under Fails.
        if (bad == BadIsoDate::Fails) return false;
    }
    try {
        out = Variant(text).ToDate();
        return true;
    } catch (...) {
        return false;
    }
}

bool ReadStoredTime(const std::string& text, double& out, BadIsoTime bad) {
    int h = 0, m = 0, s = 0;
    char tail = 0;
    const int n = std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &tail);
    const bool fields = h >= 0 && h <= 24 && m >= 0 && m <= 59 && s >= 0 && s <= 59;
    // Under Fails, a text with two or three numbers is settled here, and the seconds stay 0 when
    // absent. The other modes settle only a complete time with fields in range and pass the rest
    // on.
    if (bad == BadIsoTime::Fails ? n == 2 || n == 3 : n == 3 && fields) {
        const double t = (h * 3600 + m * 60 + s) / 86400.0;
        // Hour 24 passes the field test, so this second test is needed: 24:00:00 gives exactly 1
        // and is accepted, 24:00:01 is refused.
        if (!fields || t > 1.0) return false;
        out = t;
        return true;
    }
    double v = 0;
    if (bad == BadIsoTime::ReadsOldForm) {
        if (!ReadStoredDate(text, v, BadIsoDate::Fails)) return false;
    } else {
        try {
            v = Variant(text).ToDate();
        } catch (...) {
            return false;
        }
    }
    out = v - std::floor(v);
    // The day part is dropped, so 38537.5 gives 0.5. A whole value of 1 or more has no fraction
    // left and is taken as the end of the day, 1, while 0 stays midnight.
    if (v >= 1 && out == 0) out = 1;
    return true;
}

}  // namespace modDate
