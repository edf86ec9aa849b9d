/*
 * Reduces a load profile to statistics for each interval, and sets a profile against a base
 * profile over the base's intervals. Both scans start at the profile's start date, ask modInterval
 * for the first and last sample of the interval, gather sums and extremes, then move to the time
 * of the sample after the last one. The comparison also needs the matching sample of the other
 * profile, which Partners finds by a fixed shift where it can and by time conversion elsewhere.
 * Missing values stay out of the sums, and a result that cannot be formed is itself MISSING_VALUE.
 */
#include "app/model/modAggregate.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/clsTimeZone.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modInterval.h"
#include "platform/oleaut/OleDate.h"

namespace modAggregate {
namespace {

// A missing operand makes the result missing, so the sentinel never enters the subtraction.
inline double Difference(double compared, double base) {
    return IsMissing(compared) || IsMissing(base) ? MISSING_VALUE : compared - base;
}

// Without daylight saving on either side the zone names are not compared. If just one side
// observes it the clocks differ, and if both do, their standard names must agree.
bool SameZone(const clsLoadshape& a, const clsLoadshape& b) {
    if (!a.ObserveDST() && !b.ObserveDST()) return true;
    return a.ObserveDST() && b.ObserveDST() && a.TimeZone()->StandardName == b.TimeZone()->StandardName;
}

// A profile's values read in place: a sample outside the profile, missing or
// inactive reads as missing, as clsLoadshape::Data does.
struct Reader {
    // Both arrays are references into the profile, so a Reader must not outlive it or be used
    // after the profile's arrays change.
    const std::vector<double>& raw;
    const std::vector<int16_t>& inactive;
    double demandRatio, consumptionRatio;
    explicit Reader(const clsLoadshape& p)
        : raw(p.RawValues()), inactive(p.InactiveFlags()), demandRatio(p.ConversionRatio(DemandFlag::Demand)),
          consumptionRatio(p.ConversionRatio(DemandFlag::Consumption)) {}
    // The raw value, or MISSING_VALUE.
    double operator()(long i) const {
        // Sample numbers are 1-based, and a partner number may lie before or after the profile, so
        // the range is tested before indexing.
        if (i < 1 || i > static_cast<long>(raw.size())) return MISSING_VALUE;
        const size_t k = static_cast<size_t>(i - 1);
        return inactive[k] != 0 ? MISSING_VALUE : raw[k];
    }
};

// The profile's sample at each base sample's instant. Profiles on the same
// clock (rate, stamping, daylight rule) stand a fixed number of samples apart,
// which spares a time conversion per sample; only the hours around each
// daylight-saving change are converted one by one (the clock time of the
// repeated hour names two instants: a base sample of its standard-time pass
// meets the profile's standard-time pass).
class Partners {
public:
    Partners(const clsLoadshape& Base, const clsLoadshape& Loadshape) : base_(Base), profile_(Loadshape) {
        n_ = Base.NumPoints(true, true);
        const bool sameClock = n_ > 0 && Base.SampleRate() == Loadshape.SampleRate() && Base.SampleRate() > 0 &&
                               Base.MeasurementType() == Loadshape.MeasurementType() && SameZone(Base, Loadshape);
        // Exact can run this early because it uses just the two profile references. If base sample
        // 1 meets profile sample 25, the shift is 24 and base sample 100 meets sample 124.
        shift_ = sameClock ? Exact(1) - 1 : 0;
        // The last sample must show the same shift as the first; otherwise each lookup goes
        // through Exact.
        linear_ = sameClock && Exact(n_) - n_ == shift_;
        if (!linear_ || !Base.ObserveDST()) return;
        // Two hours of samples plus two, on each side of a change: at 900 seconds this is 2 * 4 +
        // 2 = 10 samples. For rates above an hour the division gives 0 and the window is 2. The
        // rate is above zero here, since linear_ requires sameClock.
        const long window = 2 * (3600 / Base.SampleRate()) + 2;
        // One more year is taken at each end, and the clamp to 1..n_ below drops windows that fall
        // outside the base.
        for (int32_t y = oledate::Year(Base.StartTime()) - 1; y <= oledate::Year(Base.EndTime()) + 1; ++y) {
            const clsLoadshape::DSTPoints points = Base.DSTPointsOfYear(y);
            for (long p : {static_cast<long>(points.start), static_cast<long>(points.end)}) {
                if (p == 0) continue;
                for (long s = std::max(1L, p - window); s <= std::min(n_, p + window); ++s) fixed_.push_back(s);
            }
        }
        std::sort(fixed_.begin(), fixed_.end());
        // Windows may overlap, and the cursor in operator() needs ascending numbers without
        // repeats.
        fixed_.erase(std::unique(fixed_.begin(), fixed_.end()), fixed_.end());
    }
    // Goes from the base sample number to its clock time, and from that to the profile's sample
    // number. The result may lie outside the profile; Reader then gives a missing value.
    long Exact(long s) const {
        const int32_t k = static_cast<int32_t>(s);
        const double t = base_.SampleTime(k);
        // The daylight-time reading of the clock time is another sample: this one is the standard-time pass.
        const bool standard = base_.ObserveDST() && base_.SampleNum(t, false) != k;
        return static_cast<long>(profile_.SampleNum(t, standard));
    }
    // Asked in ascending order of s for the cheap path.
    long operator()(long s) {
        // The shift was checked for samples 1 to n_ alone, so numbers outside that range are
        // converted one by one.
        if (!linear_ || s < 1 || s > n_) return Exact(s);
        while (cursor_ < fixed_.size() && fixed_[cursor_] < s) ++cursor_;
        // The cursor moves forward and never back. Asking for a smaller s after a larger one could
        // pass over its entry in fixed_ and return the shifted number near a daylight-saving
        // change.
        if (cursor_ < fixed_.size() && fixed_[cursor_] == s) return Exact(s);
        return s + shift_;
    }

private:
    const clsLoadshape& base_;
    const clsLoadshape& profile_;
    long n_ = 0, shift_ = 0;
    bool linear_ = false;
    std::vector<long> fixed_;
    size_t cursor_ = 0;
};

}  // namespace

// Cumulative alters the name of total consumption alone, the demand range has no shorter form, and
// an unknown code gives an empty text.
std::string StatisticName(int32_t Statistic, bool Abbreviated, bool Cumulative) {
    switch (Statistic) {
    case asMinimumDemand: return Abbreviated ? "Min. Demand" : "Minimum Demand";
    case asMaximumDemand: return Abbreviated ? "Max. Demand" : "Maximum Demand";
    case asAverageDemand: return Abbreviated ? "Avg. Demand" : "Average Demand";
    case asLoadFactor: return Abbreviated ? "LF" : "Load Factor";
    case asTotalConsumption:
        if (Cumulative) return Abbreviated ? "Cum. Consump." : "Cumulative Consumption";
        return Abbreviated ? "Tot. Consump." : "Total Consumption";
    case asPercentMissing: return Abbreviated ? "% Missing" : "Percent Missing";
    case asDemandRange: return "Demand Range";
    default: return {};
    }
}

std::string StatisticUnits(const clsLoadshape& Loadshape, int32_t Statistic, int32_t Normalize) {
    switch (Statistic) {
    case asLoadFactor:
    case asPercentMissing: return "%";
    case asTotalConsumption: return Loadshape.DisplayUnits(DemandFlag::Consumption, Normalize);
    case asMinimumDemand:
    case asMaximumDemand:
    case asAverageDemand:
    case asDemandRange: return Loadshape.DisplayUnits(DemandFlag::Demand, Normalize);
    default: return {};
    }
}

// Scans the stored values once, interval by interval, and writes element i - 1 of each series for
// interval i. Demand figures and consumption sums come from the same raw value through two ratios.
int32_t IntervalStatistics(int32_t IntervalType, const clsLoadshape& Loadshape, std::vector<double>& StartDates,
                           std::vector<double>& Consumption, std::vector<double>& PercentMissing,
                           std::vector<double>& MaxDemand, std::vector<double>& MaxTime,
                           std::vector<double>& MinDemand, std::vector<double>& AverageDemand,
                           std::vector<double>& LoadFactor, std::vector<double>& DemandRange, bool Cumulative,
                           bool IncludeInactive) {
    // A negative count is treated as 0, which leaves all nine series empty and returns 0.
    const int32_t n = std::max(modInterval::IntervalCount(IntervalType, Loadshape), 0);
    for (auto* series : {&StartDates, &Consumption, &PercentMissing, &MaxDemand, &MaxTime, &MinDemand,
                         &AverageDemand, &LoadFactor, &DemandRange})
        series->assign(static_cast<size_t>(n), 0.0);

    // The stored values read in place (copies of long profiles cost more than the scan).
    const std::vector<double>& raw = Loadshape.RawValues();
    const std::vector<int16_t>& inactive = Loadshape.InactiveFlags();
    const double toDemand = Loadshape.ConversionRatio(DemandFlag::Demand);
    const double toConsumption = Loadshape.ConversionRatio(DemandFlag::Consumption);
    const long points = static_cast<long>(raw.size());
    const clsUnitRef unit = Loadshape.Units();
    // A profile without a unit counts as not consumable, so its consumption is reported as
    // missing.
    const bool consumable = unit && unit->IsConsumable;

    double cumulative = 0;
    double d = Loadshape.StartDate();
    for (int32_t i = 1; i <= n; ++i) {
        const size_t k = static_cast<size_t>(i - 1);
        StartDates[k] = modInterval::NthIntervalStart(IntervalType, &Loadshape, i);
        const long s1 = modInterval::IntervalStartSample(IntervalType, Loadshape, d);
        const long s2 = modInterval::IntervalEndSample(IntervalType, Loadshape, d);

        long count = 0, maxIndex = 0;
        // The extremes start at opposite sentinels so that the first present value replaces both.
        double demandSum = 0, consumptionSum = 0, maximum = NEG_MISSING_VALUE, minimum = MISSING_VALUE;
        // Samples outside the profile are missing: only the profile's own are visited.
        const long from = std::max(s1, 1L), to = std::min(s2, points);
        for (long j = from; j <= to; ++j) {
            const size_t at = static_cast<size_t>(j - 1);
            // IncludeInactive lets values flagged inactive take part, but a missing value is
            // skipped either way.
            if (IsMissing(raw[at]) || (!IncludeInactive && inactive[at] != 0)) continue;
            const double dv = raw[at] * toDemand;
            ++count;
            demandSum += dv;
            consumptionSum += raw[at] * toConsumption;
            // The strict comparison keeps the first of equal maxima, so MaxTime is the earliest
            // time of the peak.
            if (dv > maximum) {
                maximum = dv;
                maxIndex = j;
            }
            if (dv < minimum) minimum = dv;
        }

        if (count > 0) {
            if (consumable) {
                if (Cumulative) {
                    // The running total carries over from one interval to the next. An interval
                    // with no values shows as missing but does not reset it.
                    cumulative += consumptionSum;
                    Consumption[k] = cumulative;
                } else {
                    Consumption[k] = consumptionSum;
                }
            } else {
                Consumption[k] = MISSING_VALUE;
            }
            // The divisor is the full length of the interval, including samples outside the
            // profile, and the result is a fraction: 72 values present out of 96 give 0.25.
            PercentMissing[k] = 1.0 - static_cast<double>(count) / static_cast<double>(s2 - s1 + 1);
            MaxDemand[k] = maximum;
            MaxTime[k] = Loadshape.SampleTime(static_cast<int32_t>(maxIndex));
            MinDemand[k] = minimum;
            AverageDemand[k] = demandSum / count;
            // An average of 30 against a peak of 40 gives 0.75; a peak of zero has no load factor.
            LoadFactor[k] = maximum != 0 ? AverageDemand[k] / maximum : MISSING_VALUE;
            DemandRange[k] = maximum - minimum;
        } else {
            // With no value present each figure is missing except MaxTime, where 0 stands for no
            // peak time.
            Consumption[k] = PercentMissing[k] = MaxDemand[k] = MinDemand[k] = AverageDemand[k] = LoadFactor[k] =
                DemandRange[k] = MISSING_VALUE;
            MaxTime[k] = 0;
        }
        // The next interval is found from the sample just after this one, so d must be advanced
        // even when the interval held no values.
        d = Loadshape.SampleTime(static_cast<int32_t>(s2 + 1));
    }
    return n;
}

std::vector<long> PartnerSamples(const clsLoadshape& Base, const clsLoadshape& Loadshape) {
    Partners partners(Base, Loadshape);
    std::vector<long> out(static_cast<size_t>(Base.NumPoints(true, true)));
    // Ascending order is what the cursor in Partners relies on.
    for (size_t k = 0; k < out.size(); ++k) out[k] = partners(static_cast<long>(k) + 1);
    return out;
}

// Walks the base's intervals and keeps two sets of sums, side 0 for the base and side 1 for the
// profile, plus a third over samples present on both sides. Columns 1 and 2 therefore cover each
// side's own values, while the error figures cover pairs.
Comparison CompareProfiles(int32_t IntervalType, const clsLoadshape& Base, const clsLoadshape& Loadshape) {
    Comparison r;
    const int32_t n = std::max(modInterval::IntervalCount(IntervalType, Base), 0);
    r.Periods = n;
    for (auto* table : {&r.Totals, &r.Peaks, &r.PeakTimes, &r.Averages, &r.LoadFactors}) table->Resize(1, n, 1, 3, 0.0);
    // Error figures start as missing and stay so for a period without usable pairs.
    for (auto* series : {&r.MBE, &r.RMSE, &r.CV}) series->assign(static_cast<size_t>(n), MISSING_VALUE);

    // Inactive samples read as missing on both sides; there is no option here to include them.
    const Reader reader[2] = {Reader(Base), Reader(Loadshape)};
    // One Partners serves the whole run, because sample numbers keep rising from one interval to
    // the next.
    Partners partners(Base, Loadshape);

    double d = Base.StartDate();
    for (int32_t i = 1; i <= n; ++i) {
        const long s1 = modInterval::IntervalStartSample(IntervalType, Base, d);
        const long s2 = modInterval::IntervalEndSample(IntervalType, Base, d);

        long count[2] = {0, 0}, peakIndex[2] = {0, 0}, pairs = 0;
        double demandSum[2] = {0, 0}, consumptionSum[2] = {0, 0}, peak[2] = {NEG_MISSING_VALUE, NEG_MISSING_VALUE};
        double differenceSum = 0, squareSum = 0, pairedBaseSum = 0;
        // The range is not cut to the base's own samples, since the readers return missing outside
        // their data. The profile may still have values there, and these count in its own column
        // but form no pair.
        for (long j = s1; j <= s2; ++j) {
            const long j2 = partners(j);
            const double raw[2] = {reader[0](j), reader[1](j2)};
            double dv[2], cv[2];
            for (int side = 0; side < 2; ++side) {
                // The missing marker is passed on unscaled, so the tests below still recognise it.
                dv[side] = IsMissing(raw[side]) ? MISSING_VALUE : raw[side] * reader[side].demandRatio;
                cv[side] = IsMissing(raw[side]) ? MISSING_VALUE : raw[side] * reader[side].consumptionRatio;
            }
            // The peak is remembered in each profile's own numbering, because its time is later
            // asked of that same profile.
            const long own[2] = {j, j2};
            for (int side = 0; side < 2; ++side) {
                if (IsMissing(dv[side])) continue;
                ++count[side];
                demandSum[side] += dv[side];
                consumptionSum[side] += cv[side];
                if (dv[side] > peak[side]) {
                    peak[side] = dv[side];
                    peakIndex[side] = own[side];
                }
            }
            // A value missing on either side keeps the pair out of the error sums, though the
            // present side has already been counted above.
            if (!IsMissing(dv[0]) && !IsMissing(dv[1])) {
                ++pairs;
                const double diff = dv[1] - dv[0];
                differenceSum += diff;
                squareSum += diff * diff;
                pairedBaseSum += dv[0];
            }
        }

        for (int side = 0; side < 2; ++side) {
            const long col = side + 1;
            if (count[side] > 0) {
                const clsLoadshape& profile = side == 0 ? Base : Loadshape;
                r.Totals(i, col) = consumptionSum[side];
                r.Peaks(i, col) = peak[side];
                r.PeakTimes(i, col) = profile.SampleTime(static_cast<int32_t>(peakIndex[side]));
                r.Averages(i, col) = demandSum[side] / count[side];
                r.LoadFactors(i, col) = peak[side] != 0 ? r.Averages(i, col) / peak[side] : MISSING_VALUE;
            } else {
                r.Totals(i, col) = r.Peaks(i, col) = r.Averages(i, col) = r.LoadFactors(i, col) = MISSING_VALUE;
                r.PeakTimes(i, col) = 0;
            }
        }
        // PeakTimes is left out of this loop because its mark for no value is 0 and not
        // MISSING_VALUE.
        for (auto* table : {&r.Totals, &r.Peaks, &r.Averages, &r.LoadFactors})
            (*table)(i, 3) = Difference((*table)(i, 2), (*table)(i, 1));
        // The difference is positive when the profile peaks later than the base. It is 0 when the
        // peaks coincide and also when either side has no peak time.
        r.PeakTimes(i, 3) =
            r.PeakTimes(i, 1) != 0 && r.PeakTimes(i, 2) != 0 ? r.PeakTimes(i, 2) - r.PeakTimes(i, 1) : 0;

        const size_t k = static_cast<size_t>(i - 1);
        // Base values 10 and 20 against 12 and 24 give differences 2 and 4 and a base mean of 15.
        // MBE is 3 / 15 = 0.2, RMSE is the root of 20 / 2, about 3.16, and CV about 0.21. A base
        // sum of zero leaves all three missing.
        if (pairs != 0 && pairedBaseSum != 0) {
            const double mean = pairedBaseSum / pairs;
            r.MBE[k] = (differenceSum / pairs) / mean;
            r.RMSE[k] = std::sqrt(squareSum / pairs);
            r.CV[k] = r.RMSE[k] / mean;
        }
        d = Base.SampleTime(static_cast<int32_t>(s2 + 1));
    }
    return r;
}

int32_t ComparisonStatistics(int32_t IntervalType, const clsLoadshape& BaseProfile, const clsLoadshape& Loadshape,
                             Array2D<double>& Totals, Array2D<double>& Peaks, Array2D<double>& PeakTimes,
                             Array2D<double>& Averages, Array2D<double>& LoadFactors, std::vector<double>& MBE,
                             std::vector<double>& RMSE, std::vector<double>& CV) {
    // The tables are moved out of the local result, which replaces whatever the caller's arrays
    // held.
    Comparison r = CompareProfiles(IntervalType, BaseProfile, Loadshape);
    Totals = std::move(r.Totals);
    Peaks = std::move(r.Peaks);
    PeakTimes = std::move(r.PeakTimes);
    Averages = std::move(r.Averages);
    LoadFactors = std::move(r.LoadFactors);
    MBE = std::move(r.MBE);
    RMSE = std::move(r.RMSE);
    CV = std::move(r.CV);
    return r.Periods;
}

}  // namespace modAggregate
