#include "app/model/modStatistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace modStatistics {

void SortDouble(std::vector<double>& Values) {
    // Missing values go last whatever else the series holds; NaN (never a
    // sample, but never a reason to misbehave either) just before them.
    auto present = std::partition(Values.begin(), Values.end(), [](double v) { return v != MISSING_VALUE; });
    auto numbers = std::partition(Values.begin(), present, [](double v) { return !std::isnan(v); });
    std::sort(Values.begin(), numbers);
}

double Percentile(const std::vector<double>& Sorted, double Fraction) {
    if (Sorted.empty()) throw RuntimeError(vberr::InvalidCall);
    size_t n = Sorted.size();
    if (Fraction == 0) return Sorted.front();
    if (Fraction == 1) return Sorted.back();
    double p = static_cast<double>(n - 1) * Fraction;
    double k = std::floor(p);
    if (!(k >= 0 && k <= static_cast<double>(n - 1))) throw RuntimeError(vberr::SubscriptRange);
    size_t i = static_cast<size_t>(k);
    if (p == k) return Sorted[i];
    if (i + 1 >= n) throw RuntimeError(vberr::SubscriptRange);
    return Sorted[i] + (p - k) * (Sorted[i + 1] - Sorted[i]);
}

Array1D<double> PercentileCurve(std::vector<double>& Values, int32_t Count, bool IncludeMinimum) {
    if (Count < 1) throw RuntimeError(vberr::InvalidCall);
    SortDouble(Values);
    size_t m = Values.size();
    while (m > 0 && Values[m - 1] == MISSING_VALUE) --m;
    Array1D<double> curve(IncludeMinimum ? 0 : 1, Count, MISSING_VALUE);
    if (m < 2) return curve;
    Values.resize(m);
    if (IncludeMinimum) curve(0) = Values.front();
    for (int32_t i = 1; i <= Count; ++i)
        curve(i) = Percentile(Values, static_cast<double>(i) / static_cast<double>(Count));
    return curve;
}

std::vector<double> Histogram(const std::vector<double>& Values, int32_t BinCount) {
    if (BinCount < 1) throw RuntimeError(vberr::SubscriptRange);
    std::vector<double> bins(static_cast<size_t>(BinCount), 0.0);
    if (BinCount < 2) {
        bins[0] = static_cast<double>(Values.size());
        return bins;
    }
    double mn = modArray::ArrayMin(Values), mx = modArray::ArrayMax(Values);
    double width = std::fabs(mx - mn) / (BinCount - 1);
    if (width == 0) {
        std::fill(bins.begin(), bins.end(), MISSING_VALUE);
        return bins;
    }
    for (double v : Values) {
        if (v == MISSING_VALUE) continue;
        double b = std::floor((v - mn) / width);
        if (std::isnan(b)) continue;
        // Rounding may not push the maximum past the last bin.
        long bin = b < 0 ? 0 : b > BinCount - 1 ? BinCount - 1 : static_cast<long>(b);
        bins[static_cast<size_t>(bin)] += 1;
    }
    return bins;
}

namespace {
// Stable ascending sort of one row, carrying its index entries along. Only
// a strictly greater value moves behind a smaller one, so equal values keep
// their order.
template <class GetV, class GetI>
void sortRow(size_t n, GetV value, GetI index) {
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return value(a) < value(b); });
    std::vector<double> v(n);
    std::vector<int32_t> ix(n);
    for (size_t k = 0; k < n; ++k) {
        v[k] = value(order[k]);
        ix[k] = index(order[k]);
    }
    for (size_t k = 0; k < n; ++k) {
        value(k) = v[k];
        index(k) = ix[k];
    }
}
}  // namespace

std::vector<int32_t> SortWithIndex(std::vector<double>& Values) {
    std::vector<int32_t> index(Values.size());
    std::iota(index.begin(), index.end(), 1);
    sortRow(
        Values.size(), [&](size_t k) -> double& { return Values[k]; },
        [&](size_t k) -> int32_t& { return index[k]; });
    return index;
}

Array2D<int32_t> SortWithIndex(Array2D<double>& Values) {
    Array2D<int32_t> index;
    if (Values.IsEmpty()) return index;
    long lb1 = Values.LBound(1), ub1 = Values.UBound(1), lb2 = Values.LBound(2), ub2 = Values.UBound(2);
    index.Resize(lb1, ub1, lb2, ub2);
    for (long i = lb1; i <= ub1; ++i) {
        for (long j = lb2; j <= ub2; ++j) index(i, j) = static_cast<int32_t>(j);
        sortRow(
            static_cast<size_t>(ub2 - lb2 + 1),
            [&](size_t k) -> double& { return Values(i, lb2 + static_cast<long>(k)); },
            [&](size_t k) -> int32_t& { return index(i, lb2 + static_cast<long>(k)); });
    }
    return index;
}

}  // namespace modStatistics
