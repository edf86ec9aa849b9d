#pragma once
// The comparison view's figures: the model's comparison of a profile with a
// base profile (one routine serves the view and the model's callers), and the
// normalisation the view applies to a series.
#include <cstdint>
#include <vector>

#include "app/model/modAggregate.h"

namespace comparisonview {

using modAggregate::CompareProfiles;
using modAggregate::Comparison;
using modAggregate::PartnerSamples;

// A series divided by the document's normalisation: 1 and 2 by its own
// largest present value, 3 by the profile's size; 0 leaves it.
std::vector<double> NormalizeSeries(const std::vector<double>& Values, int32_t Method, double Size);

}  // namespace comparisonview
