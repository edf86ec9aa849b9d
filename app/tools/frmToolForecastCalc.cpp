/*
 * Forecasts a profile one calendar day at a time. Run checks the inputs, has a DayMethods object
 * compute a day's values in clock-time slots, optionally trues them up against that day's actual
 * load, and copies them into a result that runs parallel to the profile's samples. Slots and
 * sample numbers both count from 1, while the vectors behind them count from 0. MISSING_VALUE
 * stands for "no value" throughout: averages skip it, and an average with nothing to use returns
 * it. DayMethods copies the options and calendar but refers to the profile, which must outlive it.
 */
#include "app/tools/frmToolForecastCalc.h"

#include <cmath>

#include "app/core/modCurtailment.h"
#include "app/core/modDate.h"
#include "app/core/modHoliday.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modDayProfiles.h"
#include "app/model/modInterval.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"

namespace forecast {

namespace {

constexpr int32_t Day = modInterval::itDay;
// Guards the candidate walks against a calendar that excludes everything.
constexpr int kMaxCandidates = 100000;

// Takes slot numbers, clipped to the vector, so a window reaching past the day is harmless. Slots
// holding 4, missing and 8 average to 6, because the missing one adds to neither the sum nor the
// count.
double Mean(const std::vector<double>& v, int32_t first, int32_t last) {
    double sum = 0;
    long n = 0;
    for (int32_t i = std::max(first, 1); i <= last && i <= static_cast<int32_t>(v.size()); ++i) {
        const double x = v[static_cast<size_t>(i - 1)];
        if (x == MISSING_VALUE) continue;
        sum += x;
        ++n;
    }
    return n ? sum / static_cast<double>(n) : MISSING_VALUE;
}

CollectionRef DatesOf(const std::vector<double>& dates) {
    auto c = std::make_shared<Collection>();
    for (double d : dates) c->Add(Variant::Date(d));
    return c;
}

}  // namespace

// The similar-day search compares two days slot by slot number, so both profiles need equally long
// slots. Without a comparison profile the profile is compared with itself and cannot mismatch.
std::string ComparisonMismatch(const clsLoadshape& profile, const Options& o) {
    if (o.ForecastingMethod == 0 && o.AveragingMethod == 2 && o.AverageDayProfile &&
        o.AverageDayProfile->SampleRate() != profile.SampleRate())
        return "The comparison profile must have the same sample rate as the profile forecast.";
    return {};
}

// A 900-second rate gives 96 slots a day. The test for a positive rate avoids a division by zero
// here; Run rejects such a profile before it constructs this object.
DayMethods::DayMethods(const clsLoadshape& profile, const Options& options, const Calendar& calendar)
    : p_(profile), o_(options), c_(calendar), ppd_(profile.SampleRate() > 0 ? 86400 / profile.SampleRate() : 0) {}

// Consulted by the backward walks of PreviousDays and SimilarDays. Dates picked by hand do not
// pass through it, so a chosen holiday is still averaged.
bool DayMethods::Accepted(double date) const {
    if (o_.ExcludeHolidays &&
        modHoliday::IsHoliday(date, c_.HolidayFlag, c_.Holidays.get(), c_.UseObservedHolidays))
        return false;
    if (o_.ExcludeCurtailmentDays && modCurtailment::IsCurtailmentDay(date, c_.Curtailments.get())) return false;
    return true;
}

// Times are rounded to whole seconds first, so a fraction such as 1/3 of a day cannot fall just
// short and lose a slot. At 900 seconds, 8:00 to 12:00 gives 28800 / 900 + 1 = 33 through 43200 /
// 900 = 48, which is 16 slots.
void DayMethods::PointWindow(double t0, double t1, int32_t& first, int32_t& last) const {
    const long s0 = std::lround(t0 * 86400.0), s1 = std::lround(t1 * 86400.0);
    first = 1 + static_cast<int32_t>(s0 / p_.SampleRate());
    last = static_cast<int32_t>(s1 / p_.SampleRate());
}

void DayMethods::SampleWindow(double day, double t0, double t1, int32_t& first, int32_t& last) const {
    // Only the day's own samples: an end stamp at t0 closes the interval before the window,
    // a beginning stamp at t1 opens the interval after it.
    const bool endStamps = p_.MeasurementType() == MeasurementTypeCode::EndOfInterval;
    // For hourly data and a window of 8:00 to 12:00, end stamps select 9:00 to 12:00 and beginning
    // stamps 8:00 to 11:00: four samples either way.
    first = p_.SampleNum(day + t0, false) + (endStamps ? 1 : 0);
    last = p_.SampleNum(day + t1, false) - (endStamps ? 0 : 1);
}

// The counterpart of Mean for the profile's own samples, addressed by sample number. Clipping to
// the existing samples lets a partial first or last day be averaged over what it has.
double DayMethods::SampleMean(int32_t first, int32_t last) const {
    double sum = 0;
    long n = 0;
    const int32_t np = p_.NumPoints(true, true);
    for (int32_t k = std::max(first, 1); k <= last && k <= np; ++k) {
        const double x = p_.Data(k, DemandFlag::Demand, false);
        if (x == MISSING_VALUE) continue;
        sum += x;
        ++n;
    }
    return n ? sum / static_cast<double>(n) : MISSING_VALUE;
}

std::vector<double> DayMethods::Combine(const std::vector<double>& dates) const {
    if (dates.empty()) return std::vector<double>(static_cast<size_t>(ppd_), MISSING_VALUE);
    return modDayProfiles::CombineDays(p_, *DatesOf(dates), modDayProfiles::dmAverage, 0, 0);
}

// The table of day types does not depend on the day, so the first call builds it and later calls
// reuse it. That cache is why this method is not const.
void DayMethods::AllDays(double day, std::vector<double>& f) {
    if (!haveTypes_) {
        types_ = modDayProfiles::DayTypeProfiles(p_, modDayProfiles::dmAverage, c_.AverageDayMethod, 0,
                                                 c_.HolidayDayType, c_.HolidayFlag, c_.Holidays.get(),
                                                 c_.IncludeCurtailments, c_.Curtailments.get());
        haveTypes_ = true;
    }
    int32_t type = 0;
    if (o_.AverageDayType == 1) type = modDate::IsWeekday(day) ? 8 : 9;
    else if (o_.AverageDayType == 2) type = modHoliday::DayTypeOfDate(day, 0, 0, nullptr, false);
    for (int32_t g = 1; g <= ppd_; ++g) f[static_cast<size_t>(g - 1)] = types_(type, g);
}

// Walks backward from the day, which is itself never a candidate. Rejected dates do not count
// toward AverageDays, so the walk reaches further back to replace them; the list can still end
// short when kMaxCandidates runs out.
void DayMethods::PreviousDays(double day, std::vector<double>& f, std::vector<double>& list) const {
    const char* step = "d";
    if (o_.AverageDayType == 1) step = modDate::IsWeekday(day) ? "w" : "ww";
    else if (o_.AverageDayType == 2) step = "ww";
    double candidate = day;
    for (int i = 0; i < kMaxCandidates && static_cast<int32_t>(list.size()) < o_.AverageDays; ++i) {
        candidate = modDate::DateAddEx(step, -1, candidate);
        if (Accepted(candidate)) list.push_back(candidate);
    }
    f = Combine(list);
}

// Collects up to AverageLimit accepted earlier days, scores them against the day's own values, and
// averages the AverageDays best. Scoring reads the comparison profile when there is one, but
// Combine averages the forecast profile on the dates found.
void DayMethods::SimilarDays(double day, std::vector<double>& f, std::vector<double>& list) const {
    int32_t first = 1, last = ppd_;
    if (o_.AverageDayTimeMethod == 0) PointWindow(o_.AverageDayStartTime, o_.AverageDayEndTime, first, last);
    const clsLoadshape& c = o_.AverageDayProfile ? *o_.AverageDayProfile : p_;
    const std::vector<double> t = modDayProfiles::GetDayValues(c, day, 0);
    double target = Mean(t, first, last);
    if (target == MISSING_VALUE) target = 0;

    const char* step = modDate::IsWeekday(day) ? "w" : "ww";
    std::vector<double> candidates;
    double candidate = day;
    for (int i = 0; i < kMaxCandidates && static_cast<int32_t>(candidates.size()) < o_.AverageLimit; ++i) {
        candidate = modDate::DateAddEx(step, -1, candidate);
        if (Accepted(candidate)) candidates.push_back(candidate);
    }
    // A score below 0 marks a candidate that is not to be chosen (no value in
    // the window); a perfect match scores 0 and is the best choice.
    std::vector<double> score(candidates.size(), -1);
    for (size_t i = 0; i < candidates.size(); ++i) {
        const std::vector<double> d = modDayProfiles::GetDayValues(c, candidates[i], 0);
        if (o_.SimilarDayMethod == 0) {
            const double m = Mean(d, first, last);
            if (m != MISSING_VALUE) score[i] = std::fabs(m - target);
        } else {
            double sum = 0;
            long n = 0;
            for (int32_t g = std::max(first, 1); g <= last && g <= static_cast<int32_t>(std::min(d.size(), t.size())); ++g) {
                const double a = t[static_cast<size_t>(g - 1)], b = d[static_cast<size_t>(g - 1)];
                if (a == MISSING_VALUE || b == MISSING_VALUE) continue;
                sum += (a - b) * (a - b);
                ++n;
            }
            // Dividing by the number of slots compared keeps days with gaps comparable.
            // Differences of 3 and 4 over two slots score the square root of 25 / 2, about 3.54.
            if (n) score[i] = std::sqrt(sum / static_cast<double>(n));
        }
    }
    // Picks the lowest score repeatedly and then sets it to -1, so no day is chosen twice. On a
    // tie the strict comparison keeps the lower index, which is the more recent day.
    while (static_cast<int32_t>(list.size()) < o_.AverageDays) {
        long best = -1;
        for (size_t i = 0; i < score.size(); ++i)
            if (score[i] >= 0 && (best < 0 || score[i] < score[static_cast<size_t>(best)])) best = static_cast<long>(i);
        if (best < 0) break;
        list.push_back(candidates[static_cast<size_t>(best)]);
        score[static_cast<size_t>(best)] = -1;
    }
    f = Combine(list);
}

void DayMethods::Flat(double day, std::vector<double>& f) const {
    double v = MISSING_VALUE;
    switch (o_.FlatAverageMethod) {
    case 0: {
        int32_t first = 0, last = 0;
        SampleWindow(day, o_.FlatAverageStartTime, o_.FlatAverageEndTime, first, last);
        v = SampleMean(first, last);
        break;
    }
    case 1: {
        // The span ends one sample before the day starts, so the day itself is left out: two days
        // before the 10th means the 8th and 9th.
        const double from = modDate::DateAddEx("d", -o_.FlatAverageDays, day);
        v = SampleMean(modInterval::IntervalStartSample(Day, p_, from),
                       modInterval::IntervalStartSample(Day, p_, day) - 1);
        break;
    }
    case 2: v = o_.FlatDemandValue; break;
    default: break;
    }
    f.assign(static_cast<size_t>(ppd_), v);
}

// The vector is sized before the method runs because AllDays writes into existing elements. The
// list stays empty for methods that pick no individual dates.
void DayMethods::Compute(double day, std::vector<double>& f, std::vector<double>& list) {
    f.assign(static_cast<size_t>(ppd_), 0.0);
    list.clear();
    switch (o_.ForecastingMethod) {
    case 0:
        if (o_.AveragingMethod == 0) AllDays(day, f);
        else if (o_.AveragingMethod == 1) PreviousDays(day, f, list);
        else if (o_.AveragingMethod == 2) SimilarDays(day, f, list);
        break;
    case 1:
        list = o_.SpecificDates;
        f = Combine(list);
        break;
    case 2: Flat(day, f); break;
    default: break;
    }
    f.resize(static_cast<size_t>(ppd_), MISSING_VALUE);
}

// The correction measured in the window is applied to the whole day. With 120 actual against 100
// predicted, a slot of 50 becomes 60 by ratio and 70 by offset. If either mean is missing, the
// forecast stays as it was.
void DayMethods::Trueup(double day, std::vector<double>& f) const {
    int32_t first = 0, last = 0;
    SampleWindow(day, o_.TrueupStartTime, o_.TrueupEndTime, first, last);
    const double actual = SampleMean(first, last);
    // The same variables now hold slot numbers instead of sample numbers, because the forecast is
    // indexed by slot.
    PointWindow(o_.TrueupStartTime, o_.TrueupEndTime, first, last);
    const double predicted = Mean(f, first, last);
    if (actual == MISSING_VALUE || predicted == MISSING_VALUE) return;
    if (o_.TrueupMethod == 0) {
        const double r = predicted == 0 ? 0 : actual / predicted;
        for (double& x : f)
            if (x != MISSING_VALUE) x *= r;
    } else {
        const double d = actual - predicted;
        for (double& x : f)
            if (x != MISSING_VALUE) x += d;
    }
}

std::vector<double> Run(const clsLoadshape& profile, const Options& options, const Calendar& calendar,
                        bool progress) {
    if (const std::string m = ComparisonMismatch(profile, options); !m.empty())
        throw RuntimeError(vberr::InvalidCall, m);
    // Slots must fill the day exactly, since slot numbers are turned into times of day by whole
    // multiples of the rate.
    if (profile.SampleRate() <= 0 || 86400 % profile.SampleRate() != 0)
        throw RuntimeError(vberr::InvalidCall, "The profile's sample rate does not divide a day.");
    const int32_t np = profile.NumPoints(true, true);
    std::vector<double> result(static_cast<size_t>(np), MISSING_VALUE);
    DayMethods methods(profile, options, calendar);
    const int32_t ppd = methods.PointsPerDay();
    const int32_t n = modInterval::IntervalCount(Day, profile);
    std::vector<double> f, list;
    for (int32_t j = 1; j <= n; ++j) {
        if (progress) {
            modMain::ProgressText("Calculating Day " + std::to_string(j) + " of " + std::to_string(n));
            modMain::ProgressValue(static_cast<float>(static_cast<double>(j) / n * 100));
        }
        const double day = modInterval::NthIntervalStart(Day, &profile, j);
        methods.Compute(day, f, list);
        if (options.TrueupForecast) methods.Trueup(day, f);
        // The day forecast is in clock time: the hour the clock skips is left
        // out and the repeated hour written twice.
        const clsLoadshape::DSTPoints dst = profile.DSTPointsOfYear(oledate::Split(day).year);
        int32_t k = modInterval::IntervalStartSample(Day, profile, day);
        for (int32_t g = 1; g <= ppd; ++k, ++g) {
            // Here k is the sample and g the slot. With a shift of 1, a start sample reached at
            // slot 3 takes slot 4, so slot 3 is left out; an end sample reached at slot 3 takes
            // slot 2 again.
            if (dst.shift != 0 && k == dst.start) g += dst.shift;
            else if (dst.shift != 0 && k == dst.end) g -= dst.shift;
            if (g < 1 || g > ppd) break;
            if (k >= 1 && k <= np) result[static_cast<size_t>(k - 1)] = f[static_cast<size_t>(g - 1)];
        }
    }
    return result;
}

}  // namespace forecast
