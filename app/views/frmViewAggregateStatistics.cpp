/*
 * Gets one profile's statistics for all periods in a single call and rescales the demand and
 * consumption series, leaving the fractions alone.
 */
#include "app/views/frmViewAggregateStatistics.h"

#include "app/model/clsLoadshape.h"
#include "app/model/modAggregate.h"
#include "app/views/frmViewComparisonStatistics.h"

namespace aggregateview {

// The reference points into this object, so it must not outlive it.
const std::vector<double>& Aggregate::Statistic(int32_t Code) const {
    switch (Code) {
    case 1: return MaxDemand;
    case 2: return AvgDemand;
    case 3: return LoadFactors;
    case 4: return Totals;
    case 5: return PercentMissing;
    case 6: return DemandRanges;
    default: return MinDemand;
    }
}

Aggregate ComputeAggregate(int32_t IntervalType, const clsLoadshape& Loadshape, bool Cumulative, int32_t Normalization) {
    Aggregate a;
    a.Periods = modAggregate::IntervalStatistics(IntervalType, Loadshape, a.StartDates, a.Totals, a.PercentMissing,
                                                 a.MaxDemand, a.PeakTimes, a.MinDemand, a.AvgDemand, a.LoadFactors,
                                                 a.DemandRanges, Cumulative, false);
    // Each series has its own divisor under methods 1 and 2: one period with maximum 100, minimum
    // 60 and range 40 becomes 1, 1 and 1.
    if (Normalization != 0) {
        for (auto* s : {&a.Totals, &a.MaxDemand, &a.MinDemand, &a.AvgDemand, &a.DemandRanges})
            *s = comparisonview::NormalizeSeries(*s, Normalization, Loadshape.Size);
    }
    return a;
}

}  // namespace aggregateview
