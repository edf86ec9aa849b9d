/*
 * Turns load profiles into the X and Y values and the statistics that day charts plot, for single
 * dates, day types, overlaid days and whole weeks. Each series starts as one day's samples or a
 * row of a cached day-type table, may be grouped to 24 points, is cut or padded to a fixed point
 * count, and is then normalized. X is either elapsed seconds or the matching values of a second
 * profile, paired with Y by position, so both must have the same length. Gaps travel through as
 * the missing marker, which statistics and totals skip. The only state kept between calls is the
 * table cache, and settings arrive as an options argument filled from the application globals.
 */
#include "app/views/frmDayChartData.h"

#include "app/model/AnalysisSettings.h"

#include <algorithm>

#include "app/core/AppCalendar.h"
#include "app/core/modHoliday.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modDayProfiles.h"
#include "app/model/modInterval.h"
#include "app/model/modNumeric.h"
#include "platform/oleaut/OleDate.h"

namespace daychart {
namespace {

// Integer division gives whole slots: a rate of 900 seconds gives 96. A rate of zero or below
// gives 0, as does one longer than a day, and callers then work with empty vectors.
int32_t SlotsPerDay(const clsLoadshape& ls) { return ls.SampleRate() > 0 ? 86400 / ls.SampleRate() : 0; }

// Consumption of one sample per unit of demand.
double DemandToConsumption(const clsLoadshape& ls) {
    // A zero demand ratio yields a factor of 0 instead of a division by zero. With ratios of 1 for
    // consumption and 4 for demand the factor is 0.25.
    const double demand = ls.ConversionRatio(-1);
    return demand != 0 ? ls.ConversionRatio(0) / demand : 0;
}

// The calendar day of the peak sample: an end-of-interval stamp at midnight
// closes the day before.
double PeakDay(const clsLoadshape& ls) {
    double t = ls.PeakTime();
    // Times are in days, so dividing seconds by 172800 gives half an interval. A 900-second sample
    // stamped at midnight moves back 450 seconds to 23:52:30, and DatePart then returns the day it
    // belongs to. A peak time of 0 is left as it is.
    if (t != 0 && ls.MeasurementType() == MeasurementTypeCode::EndOfInterval) t -= ls.SampleRate() / 172800.0;
    return oledate::DatePart(t);
}

std::vector<double> Grouped(const std::vector<double>& cells, int32_t GroupType) {
    const int32_t n = static_cast<int32_t>(cells.size());
    // The second argument is the number of samples per hour, for example 96 / 24 = 4 for
    // quarter-hour cells.
    return modNumeric::AggregateArray(cells, n / 24, GroupType);
}

// Fixes a series to an exact length: extra points are cut, absent ones become missing, and a
// negative count is treated as 0. Callers rely on this to keep X and Y paired by position.
std::vector<double> Resized(std::vector<double> v, int32_t points) {
    v.resize(static_cast<size_t>(std::max(points, 0)), MISSING_VALUE);
    return v;
}

}  // namespace

DayOptions CurrentOptions() {
    DayOptions o;
    const AppCalendar& cal = appCalendar();
    o.AverageDayMethod = analysisSettings().AverageDayMethod;
    o.IncludeCurtailments = analysisSettings().IncludeCurtailments;
    o.HolidayDayType = cal.HolidayDayType;
    o.HolidayFlag = cal.HolidayFlag;
    o.UseObservedHolidays = cal.UseObservedHolidays;
    o.UserHolidays = cal.Holidays;
    o.Curtailments = cal.Curtailments;
    return o;
}

int32_t PointsPerDay(const clsLoadshape& Loadshape, int32_t GroupType) {
    // Every grouping other than 0 reduces the day to 24 hourly points, whatever the sample rate; 0
    // keeps the profile's own slots.
    return GroupType != 0 ? 24 : SlotsPerDay(Loadshape);
}

// Divides the values by the profile's peak (1), by the largest value passed in (2) or by the
// profile's size (3); other methods return them unchanged. Method 2 depends on how much the caller
// passes: a single day scales to its own maximum, while a whole week or a run of overlaid days
// shares one divisor.
std::vector<double> Normalize(const std::vector<double>& Values, const clsLoadshape& Loadshape, int32_t Method) {
    double divisor = 1;
    switch (Method) {
    case 1: divisor = Loadshape.Peak(-1); break;
    case 2: {
        // If all values are missing the divisor stays missing, and the test after the switch
        // returns an all-missing vector.
        divisor = MISSING_VALUE;
        double top = NEG_MISSING_VALUE;
        for (double v : Values)
            if (!IsMissing(v)) top = std::max(top, v);
        if (top != NEG_MISSING_VALUE) divisor = top;
        break;
    }
    case 3: divisor = Loadshape.Size; break;
    default: return Values;
    }
    std::vector<double> out(Values.size(), MISSING_VALUE);
    // A zero or missing divisor gives a vector of the same length filled with missing values, so
    // the series still lines up with its X values.
    if (divisor == 0 || IsMissing(divisor)) return out;
    for (size_t i = 0; i < Values.size(); ++i)
        if (!IsMissing(Values[i])) out[i] = Values[i] / divisor;
    return out;
}

std::vector<double> EndingSeconds(int32_t Points, double Span) {
    std::vector<double> x(static_cast<size_t>(std::max(Points, 0)));
    const double step = Points > 0 ? Span / Points : 0;
    // Points sit at the end of their interval: 24 points over 86400 seconds give 3600, 7200, up to
    // 86400, never 0.
    for (size_t k = 0; k < x.size(); ++k) x[k] = step * static_cast<double>(k + 1);
    return x;
}

Stats VectorStats(const std::vector<double>& Values) {
    Stats s{MISSING_VALUE, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE};
    // The extremes start at opposite markers so that the first real value replaces both. They are
    // copied out only if something was counted, so an all-missing input keeps every statistic
    // missing. Total is left missing here for the caller to fill.
    double sum = 0, lo = MISSING_VALUE, hi = NEG_MISSING_VALUE;
    long n = 0;
    for (double v : Values) {
        if (IsMissing(v)) continue;
        sum += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        ++n;
    }
    if (n > 0) {
        s.Min = lo;
        s.Max = hi;
        s.Avg = sum / static_cast<double>(n);
    }
    return s;
}

// Sums the actual samples of one calendar day, neither grouped nor normalized. The result is
// missing for units that cannot be consumed, for a non-positive sample rate, and for a day without
// a single valid sample.
double DayTotal(const clsLoadshape& Loadshape, double Date) {
    if (!Loadshape.Units() || !Loadshape.Units()->IsConsumable || Loadshape.SampleRate() <= 0) return MISSING_VALUE;
    const double day = oledate::DatePart(Date);
    const int32_t first = modInterval::IntervalStartSample(modInterval::itDay, Loadshape, day);
    const int32_t last = modInterval::IntervalEndSample(modInterval::itDay, Loadshape, day);
    const int32_t n = Loadshape.NumPoints();
    double sum = 0;
    bool any = false;
    // Samples count from 1. Clamping to 1..n lets a day that is only partly covered by the profile
    // total the part that exists.
    for (int32_t i = std::max(first, 1); i <= std::min(last, n); ++i) {
        const double v = Loadshape.Data(i, 0, false);
        if (IsMissing(v)) continue;
        sum += v;
        any = true;
    }
    return any ? sum : MISSING_VALUE;
}

double SlotTotal(const clsLoadshape& Loadshape, const std::vector<double>& SlotDemands) {
    if (!Loadshape.Units() || !Loadshape.Units()->IsConsumable) return MISSING_VALUE;
    const double factor = DemandToConsumption(Loadshape);
    double sum = 0;
    bool any = false;
    for (double v : SlotDemands) {
        if (IsMissing(v)) continue;
        sum += v * factor;
        any = true;
    }
    return any ? sum : MISSING_VALUE;
}

// ---- day-type tables -----------------------------------------------------------------------

const Array2D<double>& DayTypeCache::Table(const clsLoadshape& Loadshape, const DayOptions& o) {
    // The profile and both lists are keyed by address, not content, so a change made in place
    // still finds the earlier table. An option newly passed to DayTypeProfiles must also join this
    // key, or different settings would share one table.
    const Key key{&Loadshape,          o.AverageDayMethod,  o.IncludeCurtailments, o.HolidayDayType,
                  o.HolidayFlag,       o.UserHolidays.get(), o.Curtailments.get()};
    auto it = tables_.find(key);
    if (it != tables_.end()) return it->second;
    ++computed_;
    return tables_
        .emplace(key, modDayProfiles::DayTypeProfiles(Loadshape, modDayProfiles::dmAverage, o.AverageDayMethod, 0,
                                                      o.HolidayDayType, o.HolidayFlag, o.UserHolidays.get(),
                                                      o.IncludeCurtailments, o.Curtailments.get()))
        .first->second;
}

std::vector<double> DayTypeCache::SlotRow(const clsLoadshape& Loadshape, int32_t DayType, const DayOptions& Options) {
    const int32_t n = SlotsPerDay(Loadshape);
    // The peak day is a real date, so its samples are read directly and the averaged table is not
    // touched.
    if (DayType == modHoliday::dtPeakDay) return modDayProfiles::GetDayValues(Loadshape, PeakDay(Loadshape), 0);
    const Array2D<double>& t = Table(Loadshape, Options);
    std::vector<double> row(static_cast<size_t>(n), MISSING_VALUE);
    if (t.IsEmpty() || DayType < 0 || DayType > modDayProfiles::LastDayTypeRow) return row;
    // The table's slots count from 1 and the vector from 0. An empty table or a day type outside
    // its rows has already returned an all-missing row.
    for (int32_t k = 1; k <= n; ++k) row[static_cast<size_t>(k - 1)] = t(DayType, k);
    return row;
}

std::vector<double> DayTypeCache::Row(const clsLoadshape& Loadshape, int32_t DayType, int32_t GroupType,
                                      const DayOptions& Options) {
    if (DayType == modHoliday::dtPeakDay)
        return Resized(modDayProfiles::GetDayValues(Loadshape, PeakDay(Loadshape), GroupType),
                       PointsPerDay(Loadshape, GroupType));
    // Grouping is applied after the lookup, so one cached table serves every GroupType.
    return Resized(Grouped(SlotRow(Loadshape, DayType, Options), GroupType), PointsPerDay(Loadshape, GroupType));
}

// ---- calendar ------------------------------------------------------------------------------

double MonthOf(double Date) { return oledate::DateSerial(oledate::Year(Date), oledate::Month(Date), 1); }

// Cells count from 0: a month whose first day has weekday number 4 starts in cell 3.
int32_t FirstDayCell(double MonthStart) { return oledate::Weekday(MonthOf(MonthStart), 1) - 1; }

int32_t LastDayCell(double MonthStart) {
    const double m = MonthOf(MonthStart);
    // Cell of the month's last day, inclusive: 30 days starting in cell 3 end in cell 30 + 3 - 1 =
    // 32.
    return oledate::DaysInMonth(oledate::Year(m), oledate::Month(m)) + FirstDayCell(m) - 1;
}

double WeekStart(double Date) {
    const double d = oledate::DatePart(Date);
    // Steps back to the day with weekday number 1; a date with number 4 moves back three days, and
    // one with number 1 stays put.
    return d - (oledate::Weekday(d, 1) - 1);
}

DaySeries CalendarDay(const clsLoadshape& Loadshape, double Date, int32_t GroupType, int32_t Normalization,
                      const clsLoadshape* XProfile) {
    DaySeries s;
    const int32_t points = PointsPerDay(Loadshape, GroupType);
    const std::vector<double> day =
        Resized(modDayProfiles::GetDayValues(Loadshape, Date, GroupType), points);
    s.Y = Normalize(day, Loadshape, Normalization);
    if (XProfile)
        s.X = Resized(Normalize(modDayProfiles::GetDayValues(*XProfile, Date, GroupType), *XProfile, Normalization),
                      points);
    else
        s.X = EndingSeconds(points);
    // Minimum, maximum and average describe the normalized, possibly grouped curve, while the
    // total comes from the raw samples and ignores both settings.
    s.stats = VectorStats(s.Y);
    s.stats.Total = DayTotal(Loadshape, Date);
    return s;
}

std::vector<DaySeries> DayTypeSeries(const clsLoadshape& Loadshape, int32_t GroupType, int32_t Normalization,
                                     const clsLoadshape* XProfile, DayTypeCache& Cache, const DayOptions& Options) {
    std::vector<DaySeries> out(12);
    const int32_t points = PointsPerDay(Loadshape, GroupType);
    for (int32_t l = 0; l <= 11; ++l) {
        DaySeries& s = out[static_cast<size_t>(l)];
        s.Y = Normalize(Cache.Row(Loadshape, l, GroupType, Options), Loadshape, Normalization);
        if (XProfile)
            s.X = Resized(Normalize(Cache.Row(*XProfile, l, GroupType, Options), *XProfile, Normalization), points);
        else
            s.X = EndingSeconds(points);
        s.stats = VectorStats(s.Y);
        // The peak day totals its real samples; the other types use their ungrouped slot row,
        // since the conversion factor does not fit hourly points.
        s.stats.Total = l == modHoliday::dtPeakDay ? DayTotal(Loadshape, PeakDay(Loadshape))
                                                   : SlotTotal(Loadshape, Cache.SlotRow(Loadshape, l, Options));
    }
    return out;
}

// ---- day overlay ---------------------------------------------------------------------------

std::vector<double> ListHolidays(double Start, double End, const DayOptions& Options) {
    std::vector<double> days;
    // Start loses its time of day but End keeps it, so the last day is included: 10.5 to 12.25
    // tests days 10, 11 and 12.
    for (double d = oledate::DatePart(Start); d <= End; d += 1)
        if (modHoliday::IsHoliday(d, Options.HolidayFlag, Options.UserHolidays.get(), Options.UseObservedHolidays))
            days.push_back(d);
    return days;
}

std::vector<double> ItemDays(const clsLoadshape& Loadshape, const OverlayItem& Item, const DayOptions& Options) {
    std::vector<double> days;
    switch (Item.List) {
    // A day type has no date, so one placeholder entry stands for it. It makes OverlayY run its
    // loop once, and the value itself is not used there.
    case 0: days.push_back(0); break;
    case 1:
        if (Loadshape.NumPoints() == 0) break;
        if (Item.Code == modHoliday::dtHoliday) {
            days = ListHolidays(Loadshape.StartDate(), Loadshape.EndDate(), Options);
        } else if (Item.Code >= 1 && Item.Code <= 7) {
            // Every date of that weekday from the profile's first to its last day.
            double d = oledate::DatePart(Loadshape.StartDate());
            // Moves forward 0 to 6 days to the first matching weekday: for code 2 and a start on
            // weekday 5, (2 - 5 + 7) % 7 = 4 days.
            d += (Item.Code - oledate::Weekday(d, 1) + 7) % 7;
            for (; d <= Loadshape.EndDate(); d += 7) days.push_back(d);
        }
        break;
    case 2:
        for (double d = oledate::DatePart(Item.Start); d <= oledate::DatePart(Item.End); d += 1) days.push_back(d);
        break;
    default: break;
    }
    return days;
}

std::vector<double> OverlayY(const clsLoadshape& Loadshape, const OverlayItem& Item, const std::vector<double>& Days,
                             int32_t GroupType, int32_t Normalization, bool AsXProfile, DayTypeCache& Cache,
                             const DayOptions& Options) {
    const int32_t k = PointsPerDay(Loadshape, GroupType);
    std::vector<double> y;
    if (Days.empty() || k <= 0) return y;
    // Gaps in Y stay missing, but when the profile supplies the X axis they take its minimum, so
    // each point still has a real coordinate.
    const double missing = AsXProfile ? Loadshape.Min(-1) : MISSING_VALUE;
    y.reserve(Days.size() * static_cast<size_t>(k + 1));
    for (double d : Days) {
        std::vector<double> day = Item.List == 0 ? Cache.Row(Loadshape, Item.Code, GroupType, Options)
                                                 : Resized(modDayProfiles::GetDayValues(Loadshape, d, GroupType), k);
        for (double v : day) y.push_back(IsMissing(v) ? missing : v);
        // One extra point closes each day so that the curve breaks before the next one. Two days
        // of 24 points therefore give 50 values, a layout OverlayX must match.
        y.push_back(missing);
    }
    return Normalize(y, Loadshape, Normalization);
}

std::vector<double> OverlayX(int32_t Points, size_t DayCount) {
    std::vector<double> x;
    if (Points <= 0) return x;
    const std::vector<double> day = EndingSeconds(Points);
    x.reserve(DayCount * static_cast<size_t>(Points + 1));
    for (size_t d = 0; d < DayCount; ++d) {
        x.insert(x.end(), day.begin(), day.end());
        // Partner of the extra point in OverlayY. It repeats the day's first time, so X is already
        // back at the left when the next day begins.
        x.push_back(day.front());
    }
    return x;
}

// ---- week ----------------------------------------------------------------------------------

std::vector<std::vector<double>> WeekData(const clsLoadshape& Loadshape, double StartDate, int32_t GroupType) {
    std::vector<std::vector<double>> week(7);
    const int32_t points = PointsPerDay(Loadshape, GroupType);
    for (int32_t d = 0; d < 7; ++d)
        week[static_cast<size_t>(d)] =
            Resized(modDayProfiles::GetDayValues(Loadshape, oledate::DatePart(StartDate) + d, GroupType), points);
    return week;
}

std::vector<std::vector<double>> AverageWeek(const clsLoadshape& Loadshape, DayTypeCache& Cache,
                                             const DayOptions& Options) {
    std::vector<std::vector<double>> week(7);
    // Day types 1 to 7 are the weekdays and go to positions 0 to 6, the same order a week from
    // WeekStart has.
    for (int32_t d = 1; d <= 7; ++d) week[static_cast<size_t>(d - 1)] = Cache.SlotRow(Loadshape, d, Options);
    return week;
}

WeekSeries WeekOf(const clsLoadshape& Loadshape, int32_t WeekType, double SpecificWeek, int32_t Normalization,
                  const clsLoadshape* XProfile, DayTypeCache& Cache, const DayOptions& Options) {
    WeekSeries w;
    const int32_t p = SlotsPerDay(Loadshape);
    const auto week = WeekType == 1 ? WeekData(Loadshape, SpecificWeek, 0) : AverageWeek(Loadshape, Cache, Options);
    std::vector<double> y;
    y.reserve(static_cast<size_t>(7 * p));
    for (int32_t d = 0; d < 7; ++d) {
        const auto& day = week[static_cast<size_t>(d)];
        y.insert(y.end(), day.begin(), day.end());
        // Unlike CalendarDay, the statistics are taken from the day before normalization.
        Stats s = VectorStats(day);
        // The exact comparison works because VectorStats leaves the marker untouched when a day
        // has no valid value; such a day gets no total either.
        s.Total = s.Avg == MISSING_VALUE ? MISSING_VALUE
                  : WeekType == 1      ? DayTotal(Loadshape, oledate::DatePart(SpecificWeek) + d)
                                       : SlotTotal(Loadshape, day);
        w.days.push_back(s);
    }
    // The seven days are normalized together, so with method 2 they share the week's maximum and
    // keep their relative heights.
    w.Y = Normalize(y, Loadshape, Normalization);
    if (XProfile) {
        // The X-axis profile's average week; pairs by position, its days cut or
        // padded to the plotted profile's points.
        const auto xweek = AverageWeek(*XProfile, Cache, Options);
        std::vector<double> x;
        x.reserve(y.size());
        for (const auto& day : xweek) {
            const auto padded = Resized(day, p);
            x.insert(x.end(), padded.begin(), padded.end());
        }
        w.X = Normalize(x, *XProfile, Normalization);
    } else {
        // One running axis across the week: with 96 slots a day, 672 points 900 seconds apart,
        // ending at 604800.
        w.X = EndingSeconds(7 * p, 7 * 86400.0);
    }
    return w;
}

}  // namespace daychart
