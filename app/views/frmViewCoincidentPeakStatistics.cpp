/*
 * Finds the base's peak in each period and reads another profile at those same instants.
 * CoincidentValues needs the result of ComputeSystemPeaks for the same base and interval type,
 * because it takes position i in Peaks as base period i + 1.
 */
#include "app/views/frmViewCoincidentPeakStatistics.h"

#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modAggregate.h"
#include "app/model/modInterval.h"
#include "app/views/frmViewComparisonStatistics.h"

namespace coincidentview {

SystemPeaks ComputeSystemPeaks(int32_t IntervalType, const clsLoadshape& Base) {
    std::vector<double> starts, totals, missing, avg, minDemand, lf, range;
    SystemPeaks peaks;
    modAggregate::IntervalStatistics(IntervalType, Base, starts, totals, missing, peaks.Demands, peaks.Times, minDemand,
                                     avg, lf, range, false, false);
    return peaks;
}

Coincident CoincidentValues(int32_t IntervalType, const clsLoadshape& Base, const SystemPeaks& Peaks,
                            const clsLoadshape& Loadshape, int32_t Normalization) {
    const size_t n = Peaks.Demands.size();
    Coincident r;
    r.Demands.assign(n, MISSING_VALUE);
    r.LoadFactors.assign(n, MISSING_VALUE);
    if (n == 0) return r;

    std::vector<double> starts, totals, missing, peak, peakTime, minDemand, average, lf, range;
    const int32_t m = modAggregate::IntervalStatistics(IntervalType, Loadshape, starts, totals, missing, peak, peakTime,
                                                       minDemand, average, lf, range, false, false);
    const int32_t offset = modInterval::IntervalOffset(IntervalType, Base, Loadshape, 0, 0);
    for (size_t i = 0; i < n; ++i) {
        if (IsMissing(Peaks.Demands[i])) continue;
        const int32_t s = Loadshape.SampleNum(Peaks.Times[i], false);
        const double cd = Loadshape.Data(s, DemandFlag::Demand, false);
        r.Demands[i] = cd;
        // A demand of zero is kept as a value, but its load factor stays missing, since it would
        // divide by zero.
        if (IsMissing(cd) || cd == 0) continue;
        // Base period k is the profile's own period k - offset.
        const int32_t h = static_cast<int32_t>(i) + 1 - offset;
        // With an offset of 2, i = 2 gives h = 1 and reads average[0], while i = 0 gives h = -1
        // and stays missing. An average of 60 over a coincident demand of 40 gives 1.5, so the
        // factor can exceed 1.
        if (h >= 1 && h <= m && !IsMissing(average[static_cast<size_t>(h - 1)]))
            r.LoadFactors[i] = average[static_cast<size_t>(h - 1)] / cd;
    }
    // Normalising comes last because the load factors above need the demands in their own unit.
    r.Demands = comparisonview::NormalizeSeries(r.Demands, Normalization, Loadshape.Size);
    return r;
}

}  // namespace coincidentview
