#include "app/views/frmViewComparisonStatistics.h"

#include <cmath>

#include "app/model/clsLoadshape.h"
#include "app/model/modInterval.h"
#include "app/model/modNumeric.h"

namespace comparisonview {
namespace {

double SampleOf(const std::vector<double>& v, long i) {
    return i >= 1 && i <= static_cast<long>(v.size()) ? v[static_cast<size_t>(i - 1)] : MISSING_VALUE;
}

double Difference(double a, double b) { return IsMissing(a) || IsMissing(b) ? MISSING_VALUE : a - b; }

// The profile's sample at each base sample's time. Profiles on the same clock
// (rate, stamping, daylight rule) stand a fixed number of samples apart, which
// spares a time conversion per sample.
std::vector<long> PartnerSamples(const clsLoadshape& Base, const clsLoadshape& Loadshape) {
    const long n = Base.NumPoints(true, true);
    std::vector<long> partner(static_cast<size_t>(n));
    const bool sameClock = Base.SampleRate() == Loadshape.SampleRate() &&
                           Base.MeasurementType() == Loadshape.MeasurementType() &&
                           Base.TimeZone() == Loadshape.TimeZone() && Base.ObserveDST() == Loadshape.ObserveDST() &&
                           !Base.ObserveDST();
    if (sameClock && n > 0) {
        const long shift = Loadshape.SampleNum(Base.SampleTime(1), false) - 1;
        for (long s = 1; s <= n; ++s) partner[static_cast<size_t>(s - 1)] = s + shift;
    } else {
        for (long s = 1; s <= n; ++s)
            partner[static_cast<size_t>(s - 1)] = Loadshape.SampleNum(Base.SampleTime(static_cast<int32_t>(s)), false);
    }
    return partner;
}

}  // namespace

Comparison CompareProfiles(int32_t IntervalType, const clsLoadshape& Base, const clsLoadshape& Loadshape) {
    Comparison r;
    const int32_t n = std::max(modInterval::IntervalCount(IntervalType, Base), 0);
    r.Periods = n;
    for (auto* table : {&r.Totals, &r.Peaks, &r.PeakTimes, &r.Averages, &r.LoadFactors}) table->Resize(1, n, 1, 3, 0.0);
    for (auto* series : {&r.MBE, &r.RMSE, &r.CV}) series->assign(static_cast<size_t>(n), MISSING_VALUE);

    std::vector<double> baseDemand, baseConsumption, demand, consumption;
    Base.CopyYVectorOut(baseDemand, DemandFlag::Demand, false);
    Base.CopyYVectorOut(baseConsumption, DemandFlag::Consumption, false);
    Loadshape.CopyYVectorOut(demand, DemandFlag::Demand, false);
    Loadshape.CopyYVectorOut(consumption, DemandFlag::Consumption, false);
    const std::vector<long> partner = PartnerSamples(Base, Loadshape);
    const long baseCount = static_cast<long>(partner.size());

    double d = Base.StartDate();
    for (int32_t i = 1; i <= n; ++i) {
        const long s1 = modInterval::IntervalStartSample(IntervalType, Base, d);
        const long s2 = modInterval::IntervalEndSample(IntervalType, Base, d);

        long count[2] = {0, 0}, peakIndex[2] = {0, 0}, pairs = 0;
        double demandSum[2] = {0, 0}, consumptionSum[2] = {0, 0}, peak[2] = {NEG_MISSING_VALUE, NEG_MISSING_VALUE};
        double differenceSum = 0, squareSum = 0, pairedBaseSum = 0;
        for (long j = s1; j <= s2; ++j) {
            const long j2 = j >= 1 && j <= baseCount ? partner[static_cast<size_t>(j - 1)]
                                                     : Loadshape.SampleNum(Base.SampleTime(static_cast<int32_t>(j)), false);
            const double dv[2] = {SampleOf(baseDemand, j), SampleOf(demand, j2)};
            const double cv[2] = {SampleOf(baseConsumption, j), SampleOf(consumption, j2)};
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
        for (auto* table : {&r.Totals, &r.Peaks, &r.Averages, &r.LoadFactors})
            (*table)(i, 3) = Difference((*table)(i, 2), (*table)(i, 1));
        r.PeakTimes(i, 3) =
            r.PeakTimes(i, 1) != 0 && r.PeakTimes(i, 2) != 0 ? r.PeakTimes(i, 2) - r.PeakTimes(i, 1) : 0;

        const size_t k = static_cast<size_t>(i - 1);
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

std::vector<double> NormalizeSeries(const std::vector<double>& Values, int32_t Method, double Size) {
    switch (Method) {
    case 1:
    case 2: return modNumeric::NormalizeArray(Values);
    case 3: return modNumeric::NormalizeArray(Values, Size);
    default: return Values;
    }
}

}  // namespace comparisonview
