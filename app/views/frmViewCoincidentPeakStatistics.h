#pragma once
// What the coincident peak view computes: the base ("system") profile's peak
// in each of its periods, and each profile's demand at those instants with
// its own average demand of the period over that demand.
#include <cstdint>
#include <vector>

class clsLoadshape;

namespace coincidentview {

struct SystemPeaks {
    // 1-based over the base's periods; missing demand and time 0 for a period without data.
    std::vector<double> Demands, Times;
};

SystemPeaks ComputeSystemPeaks(int32_t IntervalType, const clsLoadshape& Base);

struct Coincident {
    std::vector<double> Demands;      // CD, in the profile's demand unit
    std::vector<double> LoadFactors;  // CLF, a fraction
};

// The profile's coincident demands and load factors over the base's periods.
// Normalization 1 and 2 divide the demands by their own largest value, 3 by
// the profile's size; the load factors are ratios and stay as they are.
Coincident CoincidentValues(int32_t IntervalType, const clsLoadshape& Base, const SystemPeaks& Peaks,
                            const clsLoadshape& Loadshape, int32_t Normalization);

}  // namespace coincidentview
