/*
 * Estimates what a site would have used on a curtailment day without the event, then turns the gap
 * between that baseline and the measured values into reductions, energy and a rebate. Calculate
 * drives it: read the event day, build the baseline by the chosen method, adjust it, measure the
 * reduction, price it. The steps pass one CurtailmentResult along, and each reads what earlier
 * ones wrote, so their order matters. Interval numbers are 1-based and the vectors 0-based, hence
 * the "- 1" on the indexing. Missing readings are skipped, never counted as 0.
 */
#include "app/curtailment/Baseline.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/core/AppCalendar.h"
#include "app/core/modCurtailment.h"
#include "app/core/modDate.h"
#include "app/core/modHoliday.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modDayProfiles.h"
#include "platform/oleaut/OleDate.h"

namespace curtailment {

// ---- profiles and calendar

DaySeries ProfileDays::Day(double Date) const { return modDayProfiles::GetDayValues(profile_, Date, analysis_); }

// Averages the profile over the given dates. CombineDays takes a Collection, so each date is first
// wrapped as a date Variant.
DaySeries ProfileDays::Combine(const std::vector<double>& Dates) const {
    Collection dates;
    for (double d : Dates) dates.Add(Variant::Date(d));
    return modDayProfiles::CombineDays(profile_, dates, modDayProfiles::dmAverage, averageDay_, analysis_);
}

double ProfileDays::StartDate() const { return profile_.StartDate(); }

// Both tests call appCalendar() each time they run, so a calendar returned here keeps no holiday
// or curtailment list of its own and reads whatever appCalendar() gives at that moment.
DayCalendar ProgramCalendar() {
    DayCalendar c;
    c.IsHoliday = [](double d) {
        const AppCalendar& cal = appCalendar();
        return modHoliday::IsHoliday(d, cal.HolidayFlag, cal.Holidays.get(), cal.UseObservedHolidays);
    };
    c.IsCurtailmentDay = [](double d) { return modCurtailment::IsCurtailmentDay(d, appCalendar().Curtailments.get()); };
    return c;
}

// ---- intervals

namespace {

// Drops the date part of a date-time and gives whole seconds since midnight. The rounding matters
// because a time is a fraction of a day: 13:00 could come out a hair under 46800 and then be
// truncated into the interval before.
double SecondsOf(double timeOfDay) {
    const double t = timeOfDay - std::floor(timeOfDay);
    return std::round(t * 86400.0);
}

// Mean of the non-missing values of intervals First..Last (1-based, clipped to the day).
std::optional<double> Mean(const DaySeries& v, int32_t First, int32_t Last) {
    double sum = 0;
    long n = 0;
    for (int32_t i = std::max(First, 1); i <= Last && i <= static_cast<int32_t>(v.size()); ++i) {
        if (IsMissing(v[static_cast<size_t>(i - 1)])) continue;
        sum += v[static_cast<size_t>(i - 1)];
        ++n;
    }
    // No value at all is kept apart from a mean of 0, so callers can tell a day without data from
    // a day of zero demand. An empty range, with Last below First, also ends here.
    if (n == 0) return std::nullopt;
    return sum / static_cast<double>(n);
}

DaySeries Filled(int32_t n, double value) { return DaySeries(static_cast<size_t>(n), value); }

bool IsWeekday(double d) { return modDate::IsWeekday(d); }

// 1 January 100, the first day of the calendar.
constexpr double kEarliestDate = -657434;

// One step back (Sign -1) or forward (+1): a working day or a week.
double Step(double d, bool workingDay, int sign) {
    // Steps in working days suit a weekday event. For a weekend event the step is 7 days, which
    // keeps the same day of the week, so a Saturday is compared with Saturdays.
    return workingDay ? modDate::DateAddEx("w", sign, d) : d + 7.0 * sign;
}

}  // namespace

// A sample rate in seconds gives the raw interval count, for example 900 gives 96. With any
// analysis method but 0, or a rate that is not positive, the day is taken as 24 points. The lower
// bound of 1 covers rates longer than a day, where the integer division gives 0.
int32_t PointsPerDay(int32_t SampleRate, int32_t AnalysisMethod) {
    if (AnalysisMethod != 0 || SampleRate <= 0) return 24;
    return std::max(86400 / SampleRate, 1);
}

// Converts clock times to the first and last interval the event touches, counting partly covered
// ones. With 3600-second intervals, 13:30 to 16:15 gives 1 + 13 = 14 and ceil(16.25) = 17.
// CalculatePerformance later prorates those two end intervals from StartSeconds and EndSeconds.
EventPeriod MakePeriod(double Date, double StartTime, double EndTime, int32_t PointsPerDay) {
    EventPeriod p;
    p.Date = std::floor(Date);
    p.PointsPerDay = PointsPerDay;
    p.StartSeconds = SecondsOf(StartTime);
    p.EndSeconds = SecondsOf(EndTime);
    const double len = p.IntervalSeconds();
    p.StartIndex = p.StartSeconds == 0 ? 1 : 1 + static_cast<int32_t>(p.StartSeconds / len);
    // An end time of 0 means midnight at the close of the day, so it maps to the last interval
    // instead of to interval 0.
    p.EndIndex = p.EndSeconds == 0 ? PointsPerDay : static_cast<int32_t>(std::ceil(p.EndSeconds / len));
    return p;
}

// Unlike MakePeriod, this rounds the end down, so a last interval that is only partly covered is
// left out. With 24 points, 13:00 to 17:00 gives 14 to 17, and 13:00 to 17:30 gives the same.
// PointsPerDay must lie between 1 and 86400, or one of the divisions is by zero.
void WindowOf(double StartTime, double EndTime, int32_t PointsPerDay, int32_t& First, int32_t& Last) {
    const int32_t len = 86400 / PointsPerDay;
    First = 1 + static_cast<int32_t>(SecondsOf(StartTime)) / len;
    const double end = SecondsOf(EndTime);
    Last = end == 0 ? PointsPerDay : static_cast<int32_t>(end) / len;
}

// ---- "N-Day Average"

namespace {

// Working state shared by the day searches. It holds references only, so it must not outlive the
// arguments of CalculateBaseline, and whatever a search excludes or selects goes straight into the
// caller's result.
struct Search {
    const EventPeriod& ev;
    const BaselineOptions& o;
    const DayCalendar& cal;
    CurtailmentResult& r;

    // Holidays before curtailment days; an excluded day is listed with its reason.
    bool Eligible(double d) {
        // The calendar functions may be unset, so each is tested before it is called. A day that
        // is both a holiday and a curtailment day returns here and is listed once, as "Holiday",
        // when both exclusions are on.
        if (o.ExcludeHolidays && cal.IsHoliday && cal.IsHoliday(d)) return Exclude(d, "Holiday");
        if (o.ExcludeCurtailmentDays && cal.IsCurtailmentDay && cal.IsCurtailmentDay(d))
            return Exclude(d, "Curtailment");
        return true;
    }
    // The two lists run in parallel: entry i of one belongs to entry i of the other, so they must
    // grow together. The false result lets Eligible return this call directly.
    bool Exclude(double d, const char* reason) {
        r.ExcludedDates.push_back(d);
        r.ExclusionReasons.push_back(reason);
        return false;
    }
    // Picks the intervals on which candidate days are compared: a clock window, the event's own
    // intervals, or the whole day.
    void RankingWindow(int32_t& a, int32_t& b) const {
        switch (o.AverageDayTimeMethod) {
        case 0: WindowOf(o.AverageDayStartTime, o.AverageDayEndTime, ev.PointsPerDay, a, b); return;
        case 1: a = ev.StartIndex; b = ev.EndIndex; return;
        default: a = 1; b = ev.PointsPerDay; return;
        }
    }
};

void PreviousDays(const DaySource& selected, Search& s) {
    const bool weekdayEvent = IsWeekday(s.ev.Date);
    const int32_t wanted = std::max(s.o.AverageDays, 1);
    const double start = std::floor(selected.StartDate());
    // The search begins on the event day but steps back before it tests anything, so the event day
    // never becomes part of its own average.
    double d = s.ev.Date;
    // The search stops at the profile's start: earlier days hold no data.
    for (;;) {
        switch (s.o.AverageDayType) {
        case 0: d -= 1; break;
        case 1: d = Step(d, weekdayEvent, -1); break;
        default: d -= 7; break;
        }
        if (d < start) break;
        if (s.Eligible(d)) s.r.AveragedDates.push_back(d);
        if (static_cast<int32_t>(s.r.AveragedDates.size()) >= wanted) break;
    }
    // Too few days is not an error. The average is made from those found, and a note such as "3 of
    // 5 days found" tells the user.
    if (static_cast<int32_t>(s.r.AveragedDates.size()) < wanted)
        s.r.Notes.push_back(std::to_string(s.r.AveragedDates.size()) + " of " + std::to_string(wanted) +
                            " days found");
}

void AllDays(Search& s) {
    const double first = std::floor(s.o.AverageStartDate), last = std::floor(s.o.AverageEndDate);
    const bool weekdayEvent = IsWeekday(s.ev.Date);
    double d = first;
    // The first date must be put in step with the event before the loop. For working days that
    // means moving off a weekend; for weekly steps it means moving to the event's day of the week.
    if (s.o.AverageDayType == 1 && weekdayEvent) {
        if (!IsWeekday(d)) d = modDate::DateAddEx("w", 1, d);
    } else if (s.o.AverageDayType != 0) {
        // Adding 7 before the remainder keeps the shift from 0 to 6 days forward. With an event
        // weekday of 2 and a first weekday of 6, (2 - 6 + 7) % 7 moves 3 days on.
        d += (oledate::Weekday(s.ev.Date) - oledate::Weekday(first) + 7) % 7;
    }
    while (d <= last) {
        if (s.Eligible(d)) s.r.AveragedDates.push_back(d);
        switch (s.o.AverageDayType) {
        case 0: d += 1; break;
        // After the alignment above, d is a weekday exactly when the event is, so testing d picks
        // the same kind of step as testing the event would.
        case 1: d = Step(d, IsWeekday(d), 1); break;
        default: d += 7; break;
        }
    }
}

// The M most recent eligible days before the event, a working day or a week apart.
std::vector<double> Candidates(Search& s) {
    std::vector<double> out;
    const bool weekdayEvent = IsWeekday(s.ev.Date);
    double d = s.ev.Date;
    while (static_cast<int32_t>(out.size()) < s.o.AverageLimit) {
        d = Step(d, weekdayEvent, -1);
        if (d < kEarliestDate) break;  // a calendar that excludes every day
        if (s.Eligible(d)) out.push_back(d);
    }
    return out;
}

// Takes candidates by score, most recent first among equals. A candidate
// without a score (no data in the ranking window) is never taken; a score of
// exactly 0 is a real score (a perfect match, or a day of zero demand) and can be.
void TakeBest(const std::vector<double>& dates, std::vector<std::optional<double>> scores, bool highest,
              int32_t wanted, std::vector<double>& taken) {
    // The scores are a private copy, and clearing an entry marks its day as taken. With lowest
    // scores wanted, two places and scores 3, none, 0, 3, the third day is taken first and then
    // the first day, because the strict comparison keeps the earlier of two equals.
    while (static_cast<int32_t>(taken.size()) < wanted) {
        int best = -1;
        for (size_t k = 0; k < scores.size(); ++k) {
            if (!scores[k]) continue;
            if (best < 0 || (highest ? *scores[k] > *scores[static_cast<size_t>(best)]
                                     : *scores[k] < *scores[static_cast<size_t>(best)]))
                best = static_cast<int>(k);
        }
        if (best < 0) return;
        taken.push_back(dates[static_cast<size_t>(best)]);
        scores[static_cast<size_t>(best)].reset();
    }
}

// Ranks candidates by closeness to the event day's own values, with the lowest score best. Method
// 0 compares window means: against an event mean of 100, days of 90 and 120 score 10 and 20. The
// other method compares interval by interval, so two days with equal means but different shapes
// score apart.
void SimilarDays(const DaySource& averaging, Search& s) {
    int32_t a = 1, b = 1;
    s.RankingWindow(a, b);
    const DaySeries ref = averaging.Day(s.ev.Date);
    const double refMean = Mean(ref, a, b).value_or(0);
    const auto dates = Candidates(s);
    std::vector<std::optional<double>> scores;
    for (double d : dates) {
        const DaySeries v = averaging.Day(d);
        if (s.o.SimilarDayMethod == 0) {
            const auto m = Mean(v, a, b);
            scores.push_back(m ? std::optional<double>(std::fabs(*m - refMean)) : std::nullopt);
        } else {
            // Root-mean-square difference over the intervals both days have.
            double sum = 0;
            long n = 0;
            for (int32_t j = std::max(a, 1); j <= b && j <= static_cast<int32_t>(v.size()) &&
                                             j <= static_cast<int32_t>(ref.size());
                 ++j) {
                const double x = v[static_cast<size_t>(j - 1)], y = ref[static_cast<size_t>(j - 1)];
                if (IsMissing(x) || IsMissing(y)) continue;
                sum += (x - y) * (x - y);
                ++n;
            }
            // Dividing by the number of shared intervals keeps days with gaps comparable.
            // Differences of 3 and 4 give sqrt(25 / 2), about 3.54. With no shared interval there
            // is no score, and TakeBest passes the day over.
            scores.push_back(n ? std::optional<double>(std::sqrt(sum / static_cast<double>(n))) : std::nullopt);
        }
    }
    TakeBest(dates, scores, false, s.o.AverageDays, s.r.AveragedDates);
}

void HighestDays(const DaySource& averaging, Search& s) {
    int32_t a = 1, b = 1;
    s.RankingWindow(a, b);
    const auto dates = Candidates(s);
    std::vector<std::optional<double>> values;
    for (double d : dates) {
        const DaySeries v = averaging.Day(d);
        std::optional<double> h;
        for (int32_t j = std::max(a, 1); j <= b && j <= static_cast<int32_t>(v.size()); ++j) {
            const double x = v[static_cast<size_t>(j - 1)];
            if (IsMissing(x)) continue;
            // Method 0 keeps the peak, the other the total: values 4, 6 and 5 give 6 or 15.
            // Starting from no value instead of 0 leaves a day without data unscored.
            h = !h ? x : (s.o.HighestDayMethod == 0 ? std::max(*h, x) : *h + x);
        }
        values.push_back(h);
    }
    TakeBest(dates, values, true, s.o.AverageDays, s.r.AveragedDates);
}

void FlatBaseline(const DaySource& selected, const EventPeriod& ev, const BaselineOptions& o, CurtailmentResult& r) {
    r.AveragedDates.push_back(ev.Date);
    // The baseline starts as the event day itself, and the loop at the end replaces just the
    // event's intervals with one flat value. Outside the event, baseline and measured values
    // therefore agree until an adjustment is applied.
    r.BaselineValues = selected.Day(ev.Date);
    double f = MISSING_VALUE;
    if (o.FlatAverageMethod == 2) {
        f = o.FlatAverageValue;
    } else {
        int32_t a = 1, b = 0;
        if (o.FlatAverageMethod == 0) {
            WindowOf(o.FlatAverageStartTime, o.FlatAverageEndTime, ev.PointsPerDay, a, b);
        } else {
            // Takes the intervals just before the event: a start index of 14 with 3 intervals
            // gives 11 to 13. An event that starts in interval 1 leaves an empty range, so the
            // flat value is missing and CalculatePerformance skips those intervals.
            a = std::max(ev.StartIndex - o.FlatAverageIntervals, 1);
            b = ev.StartIndex - 1;
        }
        f = Mean(r.BaselineValues, a, b).value_or(MISSING_VALUE);
    }
    for (int32_t i = ev.StartIndex; i <= ev.EndIndex && i <= static_cast<int32_t>(r.BaselineValues.size()); ++i)
        r.BaselineValues[static_cast<size_t>(i - 1)] = f;
}

}  // namespace

void CalculateBaseline(const CurtailmentProfiles& P, const EventPeriod& ev, const BaselineOptions& o,
                       const DayCalendar& cal, CurtailmentResult& r) {
    // Selected must be set, as it is used without a test. The other profiles are optional and fall
    // back to it.
    const DaySource& selected = *P.Selected;
    Search s{ev, o, cal, r};
    switch (o.ForecastingMethod) {
    case fmNDayAverage: {
        // The averaging profile only ranks days in the similar-day and highest-day searches. The
        // baseline itself is still combined from the selected profile.
        const DaySource& averaging = P.Averaging ? *P.Averaging : selected;
        switch (o.AveragingMethod) {
        case 0: PreviousDays(selected, s); break;
        case 1: AllDays(s); break;
        case 2: SimilarDays(averaging, s); break;
        case 3: HighestDays(averaging, s); break;
        default: return;
        }
        r.BaselineValues = selected.Combine(r.AveragedDates);
        return;
    }
    case fmSpecificDays:
        // The user's dates are taken as given, with no holiday or curtailment test.
        r.AveragedDates = o.SpecificDates;
        r.BaselineValues = selected.Combine(r.AveragedDates);
        return;
    case fmFlat: FlatBaseline(selected, ev, o, r); return;
    case fmSameDay:
        r.AveragedDates.push_back(ev.Date);
        r.BaselineValues = (P.Forecast ? *P.Forecast : selected).Day(ev.Date);
        return;
    case fmNYISO: CalculateNYISOBaseline(P, ev, o, cal, r); return;
    default: return;
    }
}

// ---- NYISO

// Day Ahead DRP reduces load only.
NYISOSearches NYISOSearchesOf(const BaselineOptions& o) {
    NYISOSearches s;
    // Reduction method 0 searches load, 1 searches generation, and 2 searches load plus, when the
    // metering method is 0, generation. Other customer classes keep the defaults of NYISOSearches.
    if (o.NYISOCustomerClass == 0) {
        s.Load = o.NYISOReductionMethod != 1;
        s.Generation = o.NYISOReductionMethod == 1 || (o.NYISOReductionMethod == 2 && o.NYISOMeteringMethod == 0);
    }
    return s;
}

void CalculateNYISOBaseline(const CurtailmentProfiles& P, const EventPeriod& ev, const BaselineOptions& o,
                            const DayCalendar& cal, CurtailmentResult& r) {
    const DaySource& selected = *P.Selected;
    const DaySource& generation = P.Generation ? *P.Generation : selected;
    const bool weekdayEvent = IsWeekday(ev.Date);
    // A weekday event averages the best 5 of 10 candidate days, a weekend event the best 2 of 3.
    const int32_t N = weekdayEvent ? 5 : 2, M = weekdayEvent ? 10 : 3;
    const NYISOSearches searches = NYISOSearchesOf(o);
    const double start = std::floor(selected.StartDate());
    const auto isCurtailment = [&](double d) { return cal.IsCurtailmentDay && cal.IsCurtailmentDay(d); };
    // Both searches meet the same curtailment days and holidays: each is listed once.
    const auto exclude = [&](double d, const char* reason) {
        for (size_t i = 0; i < r.ExcludedDates.size(); ++i)
            if (r.ExcludedDates[i] == d && r.ExclusionReasons[i] == reason) return;
        r.ExcludedDates.push_back(d);
        r.ExclusionReasons.push_back(reason);
    };
    // One search over one profile: it first collects up to M candidate days going back from the
    // event, then picks up to N of them. Load and generation differ in the low-usage test, which
    // applies to load only, and in which end of the ranking wins.
    const auto pass = [&](const DaySource& profile, bool load, std::vector<double>& averaged,
                          std::vector<double>& candidates) {
        std::vector<double> dates(static_cast<size_t>(M), 0.0), averages(static_cast<size_t>(M), 0.0);
        int32_t k = 0;
        double running = 0;
        double d = Step(ev.Date, weekdayEvent, -1);
        while (k < M && d >= start) {
            if (isCurtailment(d)) {
                exclude(d, "Curtailment Day");
            } else if (isCurtailment(d + 1)) {
                // The day before a curtailment day is left out too. When the calendar lists the
                // event day itself, this rules out the day just before the event.
                exclude(d, "Pre-Curtailment Day");
            } else if (cal.IsHoliday && cal.IsHoliday(d)) {
                exclude(d, "Holiday");
            } else if (const auto e = Mean(profile.Day(d), ev.StartIndex, ev.EndIndex)) {
                // A load day below a quarter of the running mean is dropped: against a mean of
                // 100, a day of 20 goes and a day of 25 stays. The mean is 0 until a first day is
                // accepted. A day without data in the event's intervals never gets here and takes
                // no place.
                if (load && 0.25 * running > *e) {
                    exclude(d, "Low Usage");
                } else {
                    dates[static_cast<size_t>(k)] = d;
                    averages[static_cast<size_t>(k)] = *e;
                    ++k;
                    // Updates the mean without storing a sum, so k must already count the new day.
                    // After 100, a day of 80 gives 100 + (80 - 100) / 2 = 90.
                    running += (*e - running) / k;
                }
            }
            d = Step(d, weekdayEvent, -1);
        }
        // An event average of exactly 0 holds a place but is never averaged.
        while (static_cast<int32_t>(averaged.size()) < N) {
            int best = -1;
            for (int32_t i = 0; i < k; ++i) {
                const double a = averages[static_cast<size_t>(i)];
                if (a == 0) continue;
                // Load takes the highest averages and generation the lowest. Equal averages go to
                // the lower index, which is the more recent day.
                if (best < 0 || (load ? a > averages[static_cast<size_t>(best)] : a < averages[static_cast<size_t>(best)]))
                    best = i;
            }
            if (best < 0) break;
            averaged.push_back(dates[static_cast<size_t>(best)]);
            // Zero doubles as the mark for a day already taken, which is what makes the loop move
            // on to the next best.
            averages[static_cast<size_t>(best)] = 0;
        }
        // The list has M entries however many days were found; places not filled hold 0.
        candidates = dates;
    };
    if (searches.Load) {
        pass(selected, true, r.AveragedDates, r.NYISOCandidateDates);
        r.BaselineValues = selected.Combine(r.AveragedDates);
    }
    if (searches.Generation) {
        pass(generation, false, r.GenerationAveragedDates, r.NYISOGenerationCandidateDates);
        r.GenerationBaselineValues = generation.Combine(r.GenerationAveragedDates);
    }
}

// ---- true-up, error correction, performance, rebate

void ApplyTrueup(const EventPeriod& ev, const BaselineOptions& o, CurtailmentResult& r) {
    // Scales or shifts the baseline so that it matches the measured load over a period outside the
    // event. It changes BaselineValues alone and leaves the generation baseline as it is.
    const bool nyiso = o.ForecastingMethod == fmNYISO;
    if (nyiso ? !o.NYISOWeatherTrueup : !o.TrueupForecast) return;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    if (nyiso) {
        const int32_t perHour = ev.PointsPerDay / 24;
        // Covers two hours, beginning four hours before the event's first interval. With 24 points
        // and a start index of 14 that is intervals 10 and 11. For an event too early in the day
        // the range comes out empty, for example 1 to 0, and no true-up is made.
        ranges.emplace_back(std::max(ev.StartIndex - 4 * perHour, 1), std::max(ev.StartIndex - 2 * perHour, 1) - 1);
    } else {
        switch (o.TrueupTimeMethod) {
        case 0: {
            int32_t a = 1, b = 0;
            WindowOf(o.TrueupStartTime, o.TrueupEndTime, ev.PointsPerDay, a, b);
            ranges.emplace_back(a, b);
            break;
        }
        case 1: ranges.emplace_back(ev.StartIndex - 1, ev.StartIndex - 1); break;
        default:
            ranges.emplace_back(1, ev.StartIndex - 1);
            ranges.emplace_back(ev.EndIndex + 1, ev.PointsPerDay);
            break;
        }
    }
    double actualSum = 0, baseSum = 0;
    long actualN = 0, baseN = 0;
    for (const auto& [a, b] : ranges) {
        // An event starting in interval 1 produces ranges that end at 0. They must be skipped, as
        // index 0 would read before the start of the vectors.
        if (a < 1 || b < 1) continue;
        for (int32_t i = a; i <= b && i <= static_cast<int32_t>(r.BaselineValues.size()); ++i) {
            const double x = r.ActualValues[static_cast<size_t>(i - 1)], y = r.BaselineValues[static_cast<size_t>(i - 1)];
            // Each series has its own count, so a reading missing from one still leaves the
            // other's value in its average.
            if (!IsMissing(x)) actualSum += x, ++actualN;
            if (!IsMissing(y)) baseSum += y, ++baseN;
        }
    }
    if (actualN == 0 || baseN == 0) return;
    const double actual = actualSum / actualN, base = baseSum / baseN;
    const int32_t method = nyiso ? 0 : o.TrueupMethod;
    if (method == 0) {
        // No ratio can be formed from a baseline of 0: the baseline stays as it is.
        if (base == 0) {
            r.TrueupAdjustment = 1;
            r.Notes.push_back("The true-up was skipped: the baseline averages 0 over the true-up period.");
            return;
        }
        r.TrueupAdjustment = actual / base;
        // The NYISO ratio may move the baseline by at most 20 percent: measured 130 against a
        // baseline of 100 gives 1.3, which is cut to 1.2.
        if (nyiso) r.TrueupAdjustment = std::clamp(r.TrueupAdjustment, 0.8, 1.2);
        for (double& v : r.BaselineValues)
            if (!IsMissing(v)) v = std::max(v * r.TrueupAdjustment, 0.0);
    } else {
        // The additive form shifts every interval by the same amount, with a floor of 0. Measured
        // 90 against 100 gives -10, so a baseline of 50 becomes 40 and one of 5 becomes 0.
        r.TrueupAdjustment = actual - base;
        for (double& v : r.BaselineValues)
            if (!IsMissing(v)) v = std::max(v + r.TrueupAdjustment, 0.0);
    }
}

void ApplyErrorCorrection(const BaselineOptions& o, CurtailmentResult& r) {
    if (o.ForecastingMethod == fmNYISO || !o.ErrorCorrect) return;
    // The correction is a signed percentage: 5 raises a baseline of 100 to 105 and -10 lowers it
    // to 90. Calculate runs this after the true-up, so it applies to values already trued up.
    r.ErrorAdjustment = o.ErrorCorrection / 100.0;
    for (double& v : r.BaselineValues)
        if (!IsMissing(v)) v = v * r.ErrorAdjustment + v;
}

void CalculatePerformance(const EventPeriod& ev, const BaselineOptions& o, CurtailmentResult& r) {
    const int32_t n = ev.PointsPerDay;
    const double h = 24.0 / n, len = ev.IntervalSeconds();
    // Intervals outside the event stay missing, so they are not mistaken for a measured reduction
    // of 0.
    r.ReductionValues = Filled(n, MISSING_VALUE);
    r.EnergySavingsValues = Filled(n, MISSING_VALUE);
    // The maximum starts below every value, so an event of increases reports a negative maximum.
    double maximum = NEG_MISSING_VALUE, sum = 0;
    long count = 0;
    const auto at = [](const DaySeries& v, int32_t i) {
        return i >= 1 && i <= static_cast<int32_t>(v.size()) ? v[static_cast<size_t>(i - 1)] : MISSING_VALUE;
    };
    for (int32_t i = std::max(ev.StartIndex, 1); i <= ev.EndIndex && i <= n; ++i) {
        const size_t k = static_cast<size_t>(i - 1);
        r.EnergySavingsValues[k] = 0;
        const double actual = at(r.ActualValues, i), base = at(r.BaselineValues, i);
        const double gen = at(r.GenerationValues, i), genBase = at(r.GenerationBaselineValues, i);
        double red = 0;
        // Cleared by either helper below when a needed reading is missing. For generation plus
        // load both must be complete, otherwise the whole interval is skipped instead of counting
        // half of it.
        bool have = true;
        const auto load = [&] {
            have = have && !IsMissing(actual) && !IsMissing(base);
            return have ? base - actual : 0.0;
        };
        const auto generation = [&] {
            have = have && !IsMissing(gen) && !IsMissing(genBase);
            return have ? gen - genBase : 0.0;
        };
        if (o.ForecastingMethod != fmNYISO || o.NYISOReductionMethod == 0)
            red = load();
        else if (o.NYISOReductionMethod == 1)
            red = generation();
        else if (o.NYISOMeteringMethod == 0)
            red = generation() + load();
        else
            red = load();
        if (!have) continue;
        // The factor h is the interval length in hours, so a reduction of 40 over a quarter hour
        // saves 10.
        double energy = h * red;
        // The end intervals count only for the part the event covers. With 3600-second intervals,
        // a start at 13:30 gives 14 - 13.5 = 0.5 of interval 14, and an end at 16:15 gives 16.25 -
        // 16 = 0.25 of interval 17. An end at midnight is stored as 0 seconds and is left at a
        // full interval.
        if (i == ev.StartIndex)
            energy = (ev.StartIndex - ev.StartSeconds / len) * h * red;
        else if (i == ev.EndIndex && ev.EndSeconds != 0)
            energy = (ev.EndSeconds / len - (ev.EndIndex - 1)) * h * red;
        r.ReductionValues[k] = red;
        r.EnergySavingsValues[k] = energy;
        maximum = std::max(maximum, red);
        r.MinimumReduction = std::min(r.MinimumReduction, red);
        r.EnergySavings += energy;
        sum += red;
        ++count;
    }
    // With no usable interval the very low starting value must not leak out, so the maximum is
    // reported as 0.
    r.MaximumReduction = count > 0 ? maximum : 0;
    if (count > 0) r.AverageReduction = sum / static_cast<double>(count);
}

void CalculateRebate(const BaselineOptions& o, CurtailmentResult& r) {
    // Pays for the largest single reduction and for the total energy saved. Incentives of 10 and
    // 0.5 with a maximum of 8 and savings of 20 give 80 + 10 = 90.
    r.Rebate = o.DemandIncentive * r.MaximumReduction + o.EnergyIncentive * r.EnergySavings;
    r.Penalty = 0;
}

CurtailmentResult Calculate(const CurtailmentProfiles& P, const EventPeriod& ev, const BaselineOptions& o,
                            const DayCalendar& cal) {
    CurtailmentResult r;
    const int32_t n = ev.PointsPerDay;
    // Every series starts as a full day of zeros, so those a method does not use can still be
    // indexed by the later steps.
    for (DaySeries* s : {&r.ActualValues, &r.BaselineValues, &r.GenerationValues, &r.GenerationBaselineValues,
                         &r.ReductionValues, &r.EnergySavingsValues})
        *s = Filled(n, 0);
    const bool nyiso = o.ForecastingMethod == fmNYISO;
    // For a generation-only reduction the load is not read, and ActualValues stays at zero.
    if (!(nyiso && o.NYISOReductionMethod == 1)) r.ActualValues = P.Selected->Day(ev.Date);
    CalculateBaseline(P, ev, o, cal, r);
    const bool generationList =
        o.NYISOReductionMethod == 1 || (o.NYISOReductionMethod == 2 && o.NYISOMeteringMethod == 0);
    if (nyiso && generationList) r.GenerationValues = (P.Generation ? *P.Generation : *P.Selected).Day(ev.Date);
    // Without a reading on the day every result would be a silent 0.
    const bool generationOnly = nyiso && o.NYISOReductionMethod == 1;
    const DaySeries& measured = generationOnly ? r.GenerationValues : r.ActualValues;
    // An empty series counts as having no data as well. The note goes in front of those the
    // baseline search has already added, since it outweighs them.
    if (std::all_of(measured.begin(), measured.end(), IsMissing))
        r.Notes.insert(r.Notes.begin(), generationOnly
                                            ? "The local generation profile has no data on the curtailment day."
                                            : "The selected profile has no data on the curtailment day.");
    ApplyTrueup(ev, o, r);
    ApplyErrorCorrection(o, r);
    CalculatePerformance(ev, o, r);
    CalculateRebate(o, r);
    return r;
}

}  // namespace curtailment
