#pragma once
// Percentile curves, the value at a fraction of a sorted series, frequency
// histograms and sorts that report where each value came from.
#include <cstdint>
#include <vector>

#include "app/model/modArray.h"

namespace modStatistics {

// Sorts the series ascending in place; MISSING_VALUE elements end up last.
void SortDouble(std::vector<double>& Values);

// Sorts Values (1..N) in place and drops its trailing missing elements when at
// least two present values remain. The curve runs 1..Count (0..Count with
// IncludeMinimum, position 0 the smallest value); position i is the value at
// the fraction i / Count. Fewer than two present values give an all-missing
// curve. Error 5 for a Count below 1.
Array1D<double> PercentileCurve(std::vector<double>& Values, int32_t Count, bool IncludeMinimum);

// Value at a fraction (0..1) of an ascending series without missing elements,
// interpolated linearly between neighbouring ranks. Error 5 for an empty series.
double Percentile(const std::vector<double>& Sorted, double Fraction);

// Counts of the present values in BinCount equal bins (width = range /
// (BinCount - 1), the last bin holding the maximum); one bin holds the element
// count. Every bin is MISSING_VALUE when all present values are equal.
// Error 9 for a BinCount below 1.
std::vector<double> Histogram(const std::vector<double>& Values, int32_t BinCount);

// Stable ascending sort in place (missing last); the result holds each
// element's former 1-based position.
std::vector<int32_t> SortWithIndex(std::vector<double>& Values);
// Each row sorted along the second index; the result holds former columns.
Array2D<int32_t> SortWithIndex(Array2D<double>& Values);

}  // namespace modStatistics
