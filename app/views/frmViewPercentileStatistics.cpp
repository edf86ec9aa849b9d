#include "app/views/frmViewPercentileStatistics.h"

#include <algorithm>

#include "app/core/modFormatting.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modArray.h"
#include "app/model/modNumeric.h"
#include "app/model/modStatistics.h"
#include "app/views/frmViewComparisonStatistics.h"

namespace percentileview {

const std::vector<int32_t>& FrequencyBinChoices() {
    static const std::vector<int32_t> choices{100, 50, 25, 20, 10, 5, 4, 2, 1};
    return choices;
}

std::string FrequencyBinText(int32_t Bins) {
    return std::to_string(Bins) + " (" + std::to_string(100 / Bins) + "% per bin)";
}

int32_t CheckedFrequencyBins(int32_t Bins) {
    const auto& c = FrequencyBinChoices();
    return std::find(c.begin(), c.end(), Bins) != c.end() ? Bins : DefaultFrequencyBins;
}

Percentiles ComputePercentiles(const clsLoadshape& Loadshape, int32_t Bins, int32_t Normalization) {
    Percentiles r;
    std::vector<double> values;
    Loadshape.CopyYVectorOut(values, DemandFlag::Demand, false);
    const bool anyUsable = std::any_of(values.begin(), values.end(), [](double v) { return !IsMissing(v); });
    if (!anyUsable) {
        r.Curve.assign(static_cast<size_t>(Bins) + 1, MISSING_VALUE);
        r.Hours.assign(static_cast<size_t>(Bins), MISSING_VALUE);
        return r;
    }
    r.Hours = modStatistics::Histogram(values, Bins);
    if (Loadshape.SampleRate() != 3600)
        r.Hours = modArray::MultiplyArray(r.Hours, static_cast<double>(Loadshape.SampleRate()) / 3600.0);
    r.Curve = modStatistics::PercentileCurve(values, Bins, true).data;
    r.Curve = comparisonview::NormalizeSeries(r.Curve, Normalization, Loadshape.Size);
    r.Hours = comparisonview::NormalizeSeries(r.Hours, Normalization, Loadshape.Size);
    return r;
}

std::string BinLabel(int32_t k, int32_t Bins) {
    const double b = Bins;
    return modNumeric::OrdinalText(100.0 * k / b, 0) + " (" + modFormatting::FormatNumberText(100.0 * (k - 1) / b, -1) +
           "-" + modFormatting::FormatNumberText(100.0 * k / b, -1) + "%)";
}

}  // namespace percentileview
