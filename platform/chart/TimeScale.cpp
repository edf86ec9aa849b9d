// Time scales of chart axes: axis values to OLE dates and back, date formats
// and automatic time ticks.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/chart/Chart.h"
#include "platform/chart/ChartLayout.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/RuntimeError.h"

namespace chart {
namespace {

// Dates here are "linear days": days since 30 December 1899 00:00 counted
// straight through, unlike OLE dates whose fraction runs forward from a
// negative day. Kept small on purpose; only the chart needs it.
double ToLinear(double ole) {
    if (ole >= 0) return ole;
    // OLE -1.25 means day -1 at 06:00: the day is -1, the time -1 + 1.25 = 0.25, and the linear
    // date -0.75. OLE values between -1 and 0 read as day 0, so -0.5 gives 0.5.
    double day = std::trunc(ole);
    return day + (day - ole);
}

double ToOle(double linear) {
    if (linear >= 0) return linear;
    // Reverses ToLinear for negative days: -0.75 has floor -1 and time 0.25, which gives -1.25.
    double day = std::floor(linear);
    return day - (linear - day);
}

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

const sys_days kEpoch = sys_days(std::chrono::year(1899) / 12 / 30);

// Expects a floored day number; truncating a negative linear date would name the following day.
year_month_day Civil(long long dayNumber) { return year_month_day(kEpoch + days(dayNumber)); }

long long DayNumber(const year_month_day& ymd) { return (sys_days(ymd) - kEpoch).count(); }

// Linear date plus whole months, the day clamped to the month's end, the time kept.
double AddMonths(double linear, long long months) {
    // floor keeps the time within 0 to 1 for dates before the epoch too.
    double dayPart = std::floor(linear);
    double time = linear - dayPart;
    year_month_day ymd = Civil(static_cast<long long>(dayPart));
    // Counts months from January of year 0. For 31 January 2024 plus one month the index is 24289,
    // which splits into year 2024 and month 2, and the day is clamped to 29.
    long long index = static_cast<int>(ymd.year()) * 12LL + (static_cast<unsigned>(ymd.month()) - 1) +
                      months;
    // floor instead of integer division keeps the month within 1 to 12 when the index is negative.
    int y = static_cast<int>(std::floor(index / 12.0));
    unsigned m = static_cast<unsigned>(index - y * 12LL) + 1;
    auto last = std::chrono::year_month_day_last(std::chrono::year(y) / std::chrono::month(m) /
                                                 std::chrono::last);
    unsigned d = std::min(static_cast<unsigned>(ymd.day()), static_cast<unsigned>(last.day()));
    year_month_day target{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
    return static_cast<double>(DayNumber(target)) + time;
}

// Months and years have no fixed length and would get the 1 meant for seconds, so callers must
// handle them beforehand.
double UnitSeconds(int unit) {
    switch (unit) {
    case timeunit::Minutes: return 60;
    case timeunit::Hours: return 3600;
    case timeunit::Days: return 86400;
    case timeunit::Weeks: return 604800;
    default: return 1;
    }
}

struct Clock {
    int year, month, day, hour, minute, second, weekday /* 0 Sunday */, yearDay;
};

Clock Split(double ole) {
    // Rounds to the nearest second before splitting, so 23:59:59.7 becomes 00:00:00 of the next
    // day and no field can show 60.
    long long secs = std::llround(ToLinear(ole) * 86400.0);
    // Division rounded down, for dates before the epoch: -1 second gives day -1, and the line
    // below gives second 86399, that is 23:59:59.
    long long dayNumber = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    long long sod = secs - dayNumber * 86400;
    year_month_day ymd = Civil(dayNumber);
    Clock c{};
    c.year = static_cast<int>(ymd.year());
    c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    c.hour = static_cast<int>(sod / 3600);
    c.minute = static_cast<int>(sod / 60 % 60);
    c.second = static_cast<int>(sod % 60);
    c.weekday = static_cast<int>(std::chrono::weekday(sys_days(ymd)).c_encoding());
    year_month_day jan1(ymd.year(), std::chrono::January, std::chrono::day(1));
    c.yearDay = static_cast<int>((sys_days(ymd) - sys_days(jan1)).count()) + 1;
    return c;
}

std::string Two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Names of the program's regional settings; English when a list is short.
std::string NameAt(const std::vector<std::string>& names, int index, const char* const* fallback) {
    // The index must be valid for the fallback table, which has no length check of its own; the
    // fields Split fills are within range.
    if (static_cast<size_t>(index) < names.size()) return names[static_cast<size_t>(index)];
    return fallback[index];
}

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kMonthAbbrevs[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kDayAbbrevs[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

}  // namespace

// ---- TimeScalePart ----------------------------------------------------------------------

void TimeScalePart::SetBase(double oleDate) {
    // Kept as an OLE date; the conversions below turn it into linear days on each use.
    base_ = oleDate;
    Changed(Chart::ChangeLook);
}

void TimeScalePart::SetUnit(int code) {
    // Throws before anything is stored, so a rejected code leaves the old unit in place and
    // reports no change.
    if (code < timeunit::Seconds || code > timeunit::Years)
        throw RuntimeError(chartErr::InvalidValue, "Invalid property value");
    unit_ = code;
    Changed(Chart::ChangeLook);
}

void TimeScalePart::SetFormat(std::string format) {
    // The text is not checked. An empty one lets TimeTicks pick a format to suit the tick spacing.
    format_ = std::move(format);
    Changed(Chart::ChangeLook);
}

double TimeScalePart::ValueToDate(double value) const {
    double base = ToLinear(base_);
    // A fraction of a month is a share of that month's own length. From a base of 1 February 2023,
    // 1.5 months reaches 1 March and adds half of 31 days, giving 16 March 12:00.
    if (unit_ == timeunit::Months || unit_ == timeunit::Years) {
        double months = unit_ == timeunit::Years ? value * 12.0 : value;
        double whole = std::floor(months);
        double d0 = AddMonths(base, static_cast<long long>(whole));
        // Both ends are counted from the base, not from each other, so a day clamped in a short
        // month comes back later: 31 January plus two months is 31 March.
        double d1 = AddMonths(base, static_cast<long long>(whole) + 1);
        return ToOle(d0 + (months - whole) * (d1 - d0));
    }
    return ToOle(base + value * UnitSeconds(unit_) / 86400.0);
}

double TimeScalePart::DateToValue(double oleDate) const {
    double base = ToLinear(base_);
    double date = ToLinear(oleDate);
    if (unit_ == timeunit::Months || unit_ == timeunit::Years) {
        year_month_day b = Civil(static_cast<long long>(std::floor(base)));
        year_month_day d = Civil(static_cast<long long>(std::floor(date)));
        // A first estimate that ignores the day and time; the loops below correct it until the
        // date lies from whole up to, but not including, whole + 1 months after the base.
        long long whole = (static_cast<int>(d.year()) - static_cast<int>(b.year())) * 12LL +
                          (static_cast<int>(static_cast<unsigned>(d.month())) -
                           static_cast<int>(static_cast<unsigned>(b.month())));
        while (AddMonths(base, whole) > date) --whole;
        while (AddMonths(base, whole + 1) <= date) ++whole;
        double d0 = AddMonths(base, whole), d1 = AddMonths(base, whole + 1);
        // From 15 January to 10 March 2023 the estimate of 2 drops to 1, and 23 of the 28 days
        // from 15 February have passed, so the result is about 1.82. d1 is later than d0, so the
        // divisor is never zero.
        double months = static_cast<double>(whole) + (date - d0) / (d1 - d0);
        return unit_ == timeunit::Years ? months / 12.0 : months;
    }
    // Whole milliseconds: OLE dates carry no finer time, and rounding keeps
    // round trips of whole seconds exact.
    double seconds = std::round((date - base) * 86400.0 * 1000.0) / 1000.0;
    return seconds / UnitSeconds(unit_);
}

std::string TimeScalePart::FormatDate(double oleDate, std::string_view format) const {
    const Locale& loc = Locale::Current();
    // Short date and long time, as the program writes a date and time everywhere.
    if (format.empty()) return loc.ShortDate(oleDate) + " " + loc.LongTime(oleDate);
    // The codes work on whole seconds, because Split rounds the date first.
    Clock c = Split(oleDate);
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        char ch = format[i];
        // A percent sign at the very end has no code after it and is copied as it is.
        if (ch != '%' || i + 1 == format.size()) {
            out += ch;
            continue;
        }
        char f = format[++i];
        switch (f) {
        case 'a': out += NameAt(loc.dayAbbrevs, c.weekday, kDayAbbrevs); break;
        case 'A': out += NameAt(loc.dayNames, c.weekday, kDays); break;
        case 'b': out += NameAt(loc.monthAbbrevs, c.month - 1, kMonthAbbrevs); break;
        case 'B': out += NameAt(loc.monthNames, c.month - 1, kMonths); break;
        case 'd': out += Two(c.day); break;
        case 'H': out += Two(c.hour); break;
        // Hours 0 and 12 both show as 12, and 13 shows as 01.
        case 'I': out += Two(c.hour % 12 == 0 ? 12 : c.hour % 12); break;
        case 'j': {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%03d", c.yearDay);
            out += buf;
            break;
        }
        case 'm': out += Two(c.month); break;
        case 'M': out += Two(c.minute); break;
        case 'p': out += c.hour < 12 ? loc.am : loc.pm; break;
        case 'S': out += Two(c.second); break;
        // The second remainder keeps negative years within 00 to 99; year -1 gives 99.
        case 'y': out += Two(((c.year % 100) + 100) % 100); break;
        case 'Y': out += std::to_string(c.year); break;
        case '%': out += '%'; break;
        // An unknown code stays in the text together with its percent sign.
        default:
            out += '%';
            out += f;
        }
    }
    return out;
}

// ---- ticks ------------------------------------------------------------------------------

double NiceStep(double span, int targetTicks) {
    // Written as a negation so that a NaN span also ends here, before log10.
    if (!(span > 0) || targetTicks < 1) return 1;
    double raw = span / targetTicks;
    double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double norm = raw / mag;
    // A span of 870 with 5 ticks gives a raw step of 174, magnitude 100 and norm 1.74, hence a
    // step of 200.
    double nice = norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10;
    return nice * mag;
}

namespace {

// The table below must run from the finest step to the coarsest: TimeTicks takes the first that
// fits and walks back from there toward finer ones.
struct TimeStep {
    bool months;       // counted in calendar months, else in seconds
    long long amount;  // seconds or months
    const char* format;
};

// From seconds to centuries, each with a format that reads well at that spacing.
const TimeStep kSteps[] = {
    {false, 1, "%H:%M:%S"},         {false, 2, "%H:%M:%S"},       {false, 5, "%H:%M:%S"},
    {false, 10, "%H:%M:%S"},        {false, 15, "%H:%M:%S"},      {false, 30, "%H:%M:%S"},
    {false, 60, "%H:%M"},           {false, 120, "%H:%M"},        {false, 300, "%H:%M"},
    {false, 600, "%H:%M"},          {false, 900, "%H:%M"},        {false, 1800, "%H:%M"},
    {false, 3600, "%H:%M"},         {false, 7200, "%H:%M"},       {false, 10800, "%H:%M"},
    {false, 21600, "%H:%M"},        {false, 43200, "%H:%M"},      {false, 86400, "%b %d"},
    {false, 172800, "%b %d"},       {false, 604800, "%b %d"},     {true, 1, "%b %Y"},
    {true, 2, "%b %Y"},             {true, 3, "%b %Y"},           {true, 6, "%b %Y"},
    {true, 12, "%Y"},               {true, 24, "%Y"},             {true, 60, "%Y"},
    {true, 120, "%Y"},              {true, 240, "%Y"},            {true, 600, "%Y"},
    {true, 1200, "%Y"},             {true, 6000, "%Y"},
};

double StepSeconds(const TimeStep& s) {
    // 30.436875 days is the mean Gregorian month, 365.2425 / 12. It only serves to judge spacing;
    // TickDates places month ticks by the calendar.
    return s.months ? static_cast<double>(s.amount) * 30.436875 * 86400.0 : static_cast<double>(s.amount);
}

// Linear days of the ticks of one step between two linear dates.
std::vector<double> TickDates(const TimeStep& s, double lo, double hi, size_t cap) {
    std::vector<double> out;
    if (!s.months) {
        const double step = static_cast<double>(s.amount);
        double first;
        if (s.amount == 604800) {
            // Weeks start on Sunday; day 1 of the count (31 December 1899) was one.
            double day = std::ceil(lo - 1e-9);
            // Day numbers 1, 8, 15 and so on are Sundays. Day 5 has offset 4 and moves on by 3 to
            // day 8; a negative remainder is first lifted into 0 to 6.
            double offset = std::fmod(day - 1, 7.0);
            if (offset < 0) offset += 7;
            if (offset > 0) day += 7 - offset;
            first = day * 86400.0;
        } else {
            // Ticks are multiples of the step counted from midnight of day 0. With lo = 0.3 days
            // (25920 s) and a step of 21600 s, 1.2 rounds up to 2, which is 12:00. The small
            // tolerance keeps a tick that rounding put just before lo.
            first = std::ceil(lo * 86400.0 / step - 1e-6) * step;
        }
        // t runs in whole seconds, so repeated adding gathers no rounding error; only the stored
        // value is divided into days.
        for (double t = first; t <= hi * 86400.0 + 1e-6 && out.size() < cap; t += step)
            out.push_back(t / 86400.0);
        return out;
    }
    year_month_day start = Civil(static_cast<long long>(std::floor(lo)));
    long long index = static_cast<int>(start.year()) * 12LL + (static_cast<unsigned>(start.month()) - 1);
    // Rounds up to a multiple of the step, so quarters start in January, April, July and October.
    // May 2023 is index 24280 with remainder 1, and adding 2 reaches July.
    long long r = index % s.amount;
    if (r < 0) r += s.amount;
    if (r) index += s.amount - r;
    for (; out.size() < cap; index += s.amount) {
        int y = static_cast<int>(std::floor(index / 12.0));
        unsigned m = static_cast<unsigned>(index - y * 12LL) + 1;
        double day = static_cast<double>(
            DayNumber(year_month_day(std::chrono::year(y), std::chrono::month(m), std::chrono::day(1))));
        // The search starts at the first of lo's month, which may lie before lo; such a day is
        // passed over without counting toward the cap.
        if (day < lo - 1e-9) continue;
        if (day > hi + 1e-9) break;
        out.push_back(day);
    }
    return out;
}

// The shortest tick spacing, in seconds, that a format text can tell apart:
// "%A" names days, so ticks twelve hours apart would repeat each name.
double FormatResolution(const std::string& format) {
    double finest = 0;
    for (size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] != '%') continue;
        double r = 0;
        // Steps past the code as well, so the second sign of "%%" can't be taken for the start of
        // another code.
        switch (format[++i]) {
        case 'S': r = 1; break;
        case 'M': r = 60; break;
        case 'H': case 'I': case 'p': r = 3600; break;
        case 'd': case 'a': case 'A': case 'j': r = 86400; break;
        // The shortest possible month, and 365 days for a year below, so that the mean lengths
        // from StepSeconds for one and twelve months still pass the test in TimeTicks.
        case 'b': case 'B': case 'm': r = 28 * 86400.0; break;
        case 'y': case 'Y': r = 365 * 86400.0; break;
        default: continue;
        }
        // The finest code decides: "%b %d" gives one day. A format without a known date or time
        // code gives 0, which rules out no step.
        finest = finest == 0 ? r : std::min(finest, r);
    }
    return finest;
}

}  // namespace

// Picks a step in up to three passes: the finest with roomy labels, then, if that yields fewer
// than three ticks, the coarsest finer one that yields three with tight labels, and last the finer
// one with the most ticks. width must return a label's width in pixels.
std::vector<AxisTick> TimeTicks(const TimeScalePart& scale, double vmin, double vmax, int pixels,
                                const std::function<int(const std::string&)>& width) {
    std::vector<AxisTick> ticks;
    // An empty, reversed or NaN range gives no ticks, and so does an axis without pixels.
    if (!(vmax > vmin) || pixels <= 0) return ticks;
    double lo = ToLinear(scale.ValueToDate(vmin));
    double hi = ToLinear(scale.ValueToDate(vmax));
    if (hi < lo) std::swap(lo, hi);
    double span = (hi - lo) * 86400.0;
    const std::string& userFormat = scale.Format();
    const double finest = userFormat.empty() ? 0 : FormatResolution(userFormat);
    // Whether a step's labels fit: roomy, a label and 16 pixels for every
    // tick; tight, as the painter needs them, 4 pixels between neighbours.
    auto fits = [&](const TimeStep& s, bool tight) {
        if (StepSeconds(s) < finest) return false;
        double count = span / StepSeconds(s);
        // Rules out very dense steps before any text is formatted or measured.
        if (count > 400) return false;
        // The label at lo stands for the width of the others.
        std::string sample = scale.FormatDate(ToOle(lo), userFormat.empty() ? s.format : userFormat);
        int room = std::max(1, width(sample) + (tight ? 4 : 16));
        // One day over 300 pixels with labels 30 wide: roomy, 300 / 46 allows 6.5, so six-hour
        // steps (4 + 1) fit and three-hour steps (8 + 1) don't. Tight, 300 / 34 allows 8.8, and
        // the 8 fit.
        return (tight ? count : count + 1) <= static_cast<double>(pixels) / room;
    };
    // The coarsest step remains when none fits.
    const TimeStep* chosen = &kSteps[std::size(kSteps) - 1];
    for (const TimeStep& s : kSteps)
        if (fits(s, false)) {
            chosen = &s;
            break;
        }
    std::vector<double> days = TickDates(*chosen, lo, hi, 1000);
    // A narrow axis takes three ticks with tight labels rather than fewer: the
    // coarsest step that gives three. A wider one keeps the roomy spacing.
    if (days.size() < 3)
        for (auto k = static_cast<size_t>(chosen - kSteps); k-- > 0;) {
            // Moves on instead of stopping, because a finer step can have a shorter format and fit
            // where a coarser one did not.
            if (!fits(kSteps[k], true)) continue;
            std::vector<double> more = TickDates(kSteps[k], lo, hi, 1000);
            if (more.size() < 3) continue;
            chosen = &kSteps[k];
            days = std::move(more);
            break;
        }
    // Too narrow for three: the most ticks that fit tight (midnight to midnight)
    // rather than none.
    if (days.size() < 3)
        for (auto k = static_cast<size_t>(chosen - kSteps); k-- > 0;) {
            if (!fits(kSteps[k], true)) continue;
            std::vector<double> more = TickDates(kSteps[k], lo, hi, 1000);
            // Only a strictly larger number of ticks replaces the current choice, so the coarser
            // step wins a tie.
            if (more.size() <= days.size()) continue;
            chosen = &kSteps[k];
            days = std::move(more);
        }
    for (double day : days) {
        AxisTick t;
        double ole = ToOle(day);
        // Back to axis units, since the ticks were placed in linear days.
        t.value = scale.DateToValue(ole);
        std::string format = userFormat;
        if (format.empty()) {
            format = chosen->format;
            // Below a day the midnight ticks name the day instead of 00:00.
            bool midnight = std::fabs(day - std::round(day)) < 1e-9;
            // Applies only to the formats from the table; a user's format is used unchanged at
            // midnight as well.
            if (!chosen->months && chosen->amount < 86400 && midnight) format = "%b %d";
        }
        t.label = scale.FormatDate(ole, format);
        ticks.push_back(std::move(t));
    }
    return ticks;
}

}  // namespace chart
