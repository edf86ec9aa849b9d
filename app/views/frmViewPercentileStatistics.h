#pragma once
// What the percentile view computes: a profile's load duration curve and its
// load distribution in hours per demand bin, and the bin choices it offers.
#include <cstdint>
#include <string>
#include <vector>

class clsLoadshape;

namespace percentileview {

// The bin counts of the list, in list order.
const std::vector<int32_t>& FrequencyBinChoices();
// "20 (5% per bin)".
std::string FrequencyBinText(int32_t Bins);
// A stored bin count that no entry carries gives the default, 20.
int32_t CheckedFrequencyBins(int32_t Bins);
constexpr int32_t DefaultFrequencyBins = 20;

struct Percentiles {
    std::vector<double> Curve;  // Bins + 1 values: position i at the fraction i / Bins
    std::vector<double> Hours;  // Bins values: hours per demand bin
};

// Inactive samples count as missing. A profile without a usable value gives
// an all-missing curve and all-missing bins. Normalization 1 and 2 divide each
// result by its own largest value, 3 by the profile's size.
Percentiles ComputePercentiles(const clsLoadshape& Loadshape, int32_t Bins, int32_t Normalization);

// The duration curve of the values (missing ones left out): Bins + 1
// positions, position i the value at the fraction i / Bins of the sorted
// values, interpolated as modStatistics::PercentileCurve does, found by
// selection instead of a full sort. Fewer than two values: all missing.
std::vector<double> DurationCurve(std::vector<double> Values, int32_t Bins);

// Column 0 of bin k (1..Bins): "5th (0-5%)".
std::string BinLabel(int32_t k, int32_t Bins);

}  // namespace percentileview
