#pragma once
// Statistics of a profile interval by interval, and the comparison of a
// profile with a base profile over the intervals of the base.
//
// Per-interval series are std::vector<double> read as 1-based (element i is
// v[i - 1]); comparison tables are Array2D 1..N by 1..3 (base, compared,
// compared minus base).
#include <cstdint>
#include <string>
#include <vector>

#include "app/model/modArray.h"

class clsLoadshape;

namespace modAggregate {

enum AggregateStatistic : int32_t {
    asMinimumDemand = 0,
    asMaximumDemand = 1,
    asAverageDemand = 2,
    asLoadFactor = 3,
    asTotalConsumption = 4,
    asPercentMissing = 5,
    asDemandRange = 6,
};

std::string StatisticName(int32_t Statistic, bool Abbreviated, bool Cumulative);
// "%" for the load factor and percent missing, else the profile's demand or
// consumption unit text; "" for an unknown code.
std::string StatisticUnits(const clsLoadshape& Loadshape, int32_t Statistic, int32_t Normalize);

// Fills the nine series (sized 1..N afresh) and returns the number of intervals N.
int32_t IntervalStatistics(int32_t IntervalType, const clsLoadshape& Loadshape, std::vector<double>& StartDates,
                           std::vector<double>& Consumption, std::vector<double>& PercentMissing,
                           std::vector<double>& MaxDemand, std::vector<double>& MaxTime,
                           std::vector<double>& MinDemand, std::vector<double>& AverageDemand,
                           std::vector<double>& LoadFactor, std::vector<double>& DemandRange, bool Cumulative,
                           bool IncludeInactive);

// Fills the tables (1..N by 1..3) and the MBE, RMSE and CV series (1..N) over
// the base's intervals and returns N.
int32_t ComparisonStatistics(int32_t IntervalType, const clsLoadshape& BaseProfile, const clsLoadshape& Loadshape,
                             Array2D<double>& Totals, Array2D<double>& Peaks, Array2D<double>& PeakTimes,
                             Array2D<double>& Averages, Array2D<double>& LoadFactors, std::vector<double>& MBE,
                             std::vector<double>& RMSE, std::vector<double>& CV);

}  // namespace modAggregate
