/*
 * Turns a profile's demand values into a load duration curve and a histogram of hours per demand
 * bin, both for the same bin count. ComputePercentiles copies the values out, builds the histogram
 * from them first and then moves the vector into DurationCurve. DurationCurve works out which
 * sorted ranks the curve needs and gets just those from ValuesAtRanks, so a long profile need not
 * be sorted in full. Normalization comes last, on each result by itself.
 */
#include "app/views/frmViewPercentileStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

// The integer division is exact for the offered counts, since each divides 100: 25 gives "25 (4%
// per bin)". Bins must not be zero.
std::string FrequencyBinText(int32_t Bins) {
    return std::to_string(Bins) + " (" + std::to_string(100 / Bins) + "% per bin)";
}

int32_t CheckedFrequencyBins(int32_t Bins) {
    const auto& c = FrequencyBinChoices();
    return std::find(c.begin(), c.end(), Bins) != c.end() ? Bins : DefaultFrequencyBins;
}

namespace {

// The values at the given ranks (ascending) of the values as if sorted. Each
// value falls in one of many equal value buckets (a monotone map, so a bucket
// holds only values no larger than the next one's); only the buckets that hold
// a wanted rank are sorted.
std::vector<double> ValuesAtRanks(std::vector<double>& Values, const std::vector<size_t>& Ranks) {
    std::vector<double> out(Ranks.size());
    const size_t m = Values.size();
    // Values must not be empty, as both iterators are read at once, and each rank must lie below
    // Values.size().
    const auto [lo, hi] = std::minmax_element(Values.begin(), Values.end());
    const double mn = *lo, range = *hi - *lo;
    // Short input is simply sorted. So are equal values, whose zero range would make the scale
    // infinite, and values whose range is not finite.
    if (m < 4096 || !std::isfinite(range) || range == 0) {
        std::sort(Values.begin(), Values.end());
        for (size_t i = 0; i < Ranks.size(); ++i) out[i] = Values[Ranks[i]];
        return out;
    }
    // About 32 values per bucket, within 1024 to 1048576 buckets: 35040 values give 1095.
    const size_t nb = std::clamp<size_t>(m / 32, 1024, size_t{1} << 20);
    const double scale = static_cast<double>(nb) / range;
    // The largest value maps to nb itself, so it is pulled back into the last bucket.
    auto bucket = [&](double v) { return std::min(nb - 1, static_cast<size_t>((v - mn) * scale)); };
    // Counts are stored one place up, so after the running sum start[k] is the rank of bucket k's
    // first value and start[nb] equals m.
    std::vector<size_t> start(nb + 1, 0);
    for (double v : Values) ++start[bucket(v) + 1];
    for (size_t k = 0; k < nb; ++k) start[k + 1] += start[k];
    // The wanted buckets, and where each one's values go in one flat array.
    std::vector<size_t> slot(nb, SIZE_MAX), wanted;
    for (size_t r : Ranks) {
        // The last bucket starting at or below r holds rank r. Empty buckets share their start
        // with the next one and are stepped over: with starts 0, 3, 3, 7, rank 3 lies in bucket 2.
        const size_t k = static_cast<size_t>(std::upper_bound(start.begin(), start.end(), r) - start.begin()) - 1;
        if (slot[k] == SIZE_MAX) {
            slot[k] = wanted.size();
            wanted.push_back(k);
        }
    }
    std::vector<size_t> offset(wanted.size() + 1, 0), fill(wanted.size());
    for (size_t w = 0; w < wanted.size(); ++w) offset[w + 1] = offset[w] + (start[wanted[w] + 1] - start[wanted[w]]);
    std::vector<double> flat(offset.back());
    for (size_t w = 0; w < wanted.size(); ++w) fill[w] = offset[w];
    for (double v : Values) {
        const size_t w = slot[bucket(v)];
        if (w != SIZE_MAX) flat[fill[w]++] = v;
    }
    for (size_t w = 0; w < wanted.size(); ++w)
        std::sort(flat.begin() + static_cast<long>(offset[w]), flat.begin() + static_cast<long>(offset[w + 1]));
    for (size_t i = 0; i < Ranks.size(); ++i) {
        const size_t r = Ranks[i];
        const size_t k = static_cast<size_t>(std::upper_bound(start.begin(), start.end(), r) - start.begin()) - 1;
        // Earlier buckets hold the start[k] smaller ranks, so r - start[k] is the place inside the
        // sorted bucket.
        out[i] = flat[offset[slot[k]] + (r - start[k])];
    }
    return out;
}

}  // namespace

std::vector<double> DurationCurve(std::vector<double> Values, int32_t Bins) {
    std::vector<double> curve(static_cast<size_t>(Bins) + 1, MISSING_VALUE);
    Values.erase(std::remove(Values.begin(), Values.end(), MISSING_VALUE), Values.end());
    const size_t m = Values.size();
    if (m < 2) return curve;
    // The two neighbouring ranks of each fraction i / Bins, as modStatistics::Percentile reads them.
    std::vector<size_t> ranks;
    // With 11 values and 4 bins, i = 1 gives p = 2.5 and so ranks 2 and 3. The last fraction needs
    // rank 10 alone, there being no rank 11.
    for (int32_t i = 0; i <= Bins; ++i) {
        const double f = static_cast<double>(i) / static_cast<double>(Bins);
        const double p = static_cast<double>(m - 1) * f;
        const size_t k = f == 1 ? m - 1 : static_cast<size_t>(std::floor(p));
        ranks.push_back(k);
        if (k + 1 < m) ranks.push_back(k + 1);
    }
    std::sort(ranks.begin(), ranks.end());
    ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
    const std::vector<double> at = ValuesAtRanks(Values, ranks);
    // Finds a rank by its place in the list, so it works only for ranks collected above. Both
    // loops must compute p in the same way.
    auto sorted = [&](size_t r) { return at[static_cast<size_t>(std::lower_bound(ranks.begin(), ranks.end(), r) - ranks.begin())]; };
    for (int32_t i = 0; i <= Bins; ++i) {
        const double f = static_cast<double>(i) / static_cast<double>(Bins);
        double v;
        if (f == 0) {
            v = sorted(0);
        } else if (f == 1) {
            v = sorted(m - 1);
        } else {
            const double p = static_cast<double>(m - 1) * f;
            const double k = std::floor(p);
            const size_t j = static_cast<size_t>(k);
            // A whole p takes its value directly. Otherwise p = 2.5 lands halfway between ranks 2
            // and 3.
            v = p == k ? sorted(j) : sorted(j) + (p - k) * (sorted(j + 1) - sorted(j));
        }
        curve[static_cast<size_t>(i)] = v;
    }
    return curve;
}

Percentiles ComputePercentiles(const clsLoadshape& Loadshape, int32_t Bins, int32_t Normalization) {
    Percentiles r;
    std::vector<double> values;
    Loadshape.CopyYVectorOut(values, DemandFlag::Demand, false);
    const bool anyUsable = std::any_of(values.begin(), values.end(), [](double v) { return !IsMissing(v); });
    if (!anyUsable) {
        // Both results keep their usual lengths, so code that indexes by bin works here too.
        r.Curve.assign(static_cast<size_t>(Bins) + 1, MISSING_VALUE);
        r.Hours.assign(static_cast<size_t>(Bins), MISSING_VALUE);
        return r;
    }
    r.Hours = modStatistics::Histogram(values, Bins);
    // The histogram counts samples. At 900 seconds each is a quarter hour, so 8 samples become 2
    // hours.
    if (Loadshape.SampleRate() != 3600)
        r.Hours = modArray::MultiplyArray(r.Hours, static_cast<double>(Loadshape.SampleRate()) / 3600.0);
    // The move gives the values away, so whatever reads them has to come before this line.
    r.Curve = DurationCurve(std::move(values), Bins);
    r.Curve = comparisonview::NormalizeSeries(r.Curve, Normalization, Loadshape.Size);
    r.Hours = comparisonview::NormalizeSeries(r.Hours, Normalization, Loadshape.Size);
    return r;
}

// k counts from 1, and a bin is named by its upper edge: bin 3 of 20 covers 10 to 15 percent.
std::string BinLabel(int32_t k, int32_t Bins) {
    const double b = Bins;
    return modNumeric::OrdinalText(100.0 * k / b, 0) + " (" + modFormatting::FormatNumberText(100.0 * (k - 1) / b, -1) +
           "-" + modFormatting::FormatNumberText(100.0 * k / b, -1) + "%)";
}

}  // namespace percentileview
