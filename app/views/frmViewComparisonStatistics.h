#pragma once
// The comparison of a profile with a base profile over the base's intervals,
// as the comparison view shows it. MBE and CV divide by the mean of the base
// values that were paired with a present profile value: the base's samples
// without a partner take no part in any of the three error figures.
#include <cstdint>
#include <vector>

#include "app/model/modArray.h"

class clsLoadshape;

namespace comparisonview {

struct Comparison {
    int32_t Periods = 0;
    // 1..Periods by 1..3: base, profile, profile minus base.
    Array2D<double> Totals, Peaks, PeakTimes, Averages, LoadFactors;
    // 1-based series over the periods.
    std::vector<double> MBE, RMSE, CV;
};

// The profile's sample number at each base sample's instant (element s - 1
// for base sample s): the profile's SampleNum of the base's SampleTime, the
// standard-time pass of the repeated autumn hour meeting the same pass.
std::vector<long> PartnerSamples(const clsLoadshape& Base, const clsLoadshape& Loadshape);

Comparison CompareProfiles(int32_t IntervalType, const clsLoadshape& Base, const clsLoadshape& Loadshape);

// A series divided by the document's normalisation: 1 and 2 by its own
// largest present value, 3 by the profile's size; 0 leaves it.
std::vector<double> NormalizeSeries(const std::vector<double>& Values, int32_t Method, double Size);

}  // namespace comparisonview
