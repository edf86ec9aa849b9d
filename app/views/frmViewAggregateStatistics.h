#pragma once
// What the aggregate view computes for one profile: its statistics period by
// period, normalised as the document asks.
#include <cstdint>
#include <vector>

class clsLoadshape;

namespace aggregateview {

struct Aggregate {
    int32_t Periods = 0;
    // 1-based over the profile's own periods.
    std::vector<double> StartDates, Totals, PercentMissing, MaxDemand, PeakTimes, MinDemand, AvgDemand, LoadFactors,
        DemandRanges;
    // The series of a statistic code (0 min, 1 max, 2 average, 3 load factor,
    // 4 total, 5 percent missing, 6 range; other codes the minimum).
    const std::vector<double>& Statistic(int32_t Code) const;
};

// Normalization 1 and 2 divide the totals, maximum, minimum and average
// demands and the demand ranges each by their own largest value, 3 by the
// profile's size, so that the values read in the units the view labels them
// with; load factors and percent missing are fractions and stay.
Aggregate ComputeAggregate(int32_t IntervalType, const clsLoadshape& Loadshape, bool Cumulative, int32_t Normalization);

}  // namespace aggregateview
