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

// The comparison of a profile with a base profile over the base's intervals.
// Samples meet by instant: the profile's sample at each base sample's time,
// the standard-time pass of the repeated autumn hour meeting the same pass.
// MBE and CV divide by the mean of the base values that were paired with a
// present profile value: a base sample without a partner takes no part in
// any of the three error figures.
struct Comparison {
    int32_t Periods = 0;
    // 1..Periods by 1..3: base, profile, profile minus base.
    Array2D<double> Totals, Peaks, PeakTimes, Averages, LoadFactors;
    // 1-based series over the periods.
    std::vector<double> MBE, RMSE, CV;
};

Comparison CompareProfiles(int32_t IntervalType, const clsLoadshape& Base, const clsLoadshape& Loadshape);

// The profile's sample number at each base sample's instant (element s - 1
// for base sample s): the profile's SampleNum of the base's SampleTime, the
// standard-time pass of the repeated autumn hour meeting the same pass.
std::vector<long> PartnerSamples(const clsLoadshape& Base, const clsLoadshape& Loadshape);

// CompareProfiles into the tables (1..N by 1..3) and the MBE, RMSE and CV
// series (1..N); returns N.
int32_t ComparisonStatistics(int32_t IntervalType, const clsLoadshape& BaseProfile, const clsLoadshape& Loadshape,
                             Array2D<double>& Totals, Array2D<double>& Peaks, Array2D<double>& PeakTimes,
                             Array2D<double>& Averages, Array2D<double>& LoadFactors, std::vector<double>& MBE,
                             std::vector<double>& RMSE, std::vector<double>& CV);

}  // namespace modAggregate
