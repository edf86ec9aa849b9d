// The percentile curve against a plain sort-based reference, bit for bit,
// over series that reach every sorting path (short, radix, split) with
// duplicates, missing values, NaN, signed zeros and infinities.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/model/modStatistics.h"

namespace {


struct Reference {
    std::vector<double> sorted;  // the numbers ascending (-0 before +0), then NaN as met
    std::vector<double> curve;   // 0..Count, element 0 the minimum
};

// The usable values sorted with std::stable_sort, NaN last as met.
std::vector<double> ReferenceSorted(const std::vector<double>& values) {
    std::vector<double> sorted, nan;
    for (const double v : values) {
        if (v == MISSING_VALUE) continue;
        if (std::isnan(v)) nan.push_back(v);
        else sorted.push_back(v);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](double a, double b) {
        return a < b || (a == b && std::signbit(a) && !std::signbit(b));
    });
    sorted.insert(sorted.end(), nan.begin(), nan.end());
    return sorted;
}

// Interpolates between neighbouring ranks of the sorted values at the
// fractions i / Count; fewer than two usable values give missing values.
Reference ReferenceCurveOfSorted(std::vector<double> sorted, int32_t count) {
    Reference r;
    r.sorted = std::move(sorted);
    const size_t m = r.sorted.size();
    r.curve.assign(static_cast<size_t>(count) + 1, MISSING_VALUE);
    if (m < 2) return r;
    const std::vector<double>& s = r.sorted;
    r.curve[0] = s.front();
    for (int32_t i = 1; i <= count; ++i) {
        const double f = static_cast<double>(i) / static_cast<double>(count);
        if (f == 1) {
            r.curve[static_cast<size_t>(i)] = s.back();
            continue;
        }
        const double p = static_cast<double>(m - 1) * f, k = std::floor(p);
        const size_t at = static_cast<size_t>(k);
        r.curve[static_cast<size_t>(i)] = p == k ? s[at] : s[at] + (p - k) * (s[at + 1] - s[at]);
    }
    return r;
}

Reference ReferenceCurve(const std::vector<double>& values, int32_t count) {
    return ReferenceCurveOfSorted(ReferenceSorted(values), count);
}

// Equal bits; any two NaN and the two zeros count as equal (short series
// sort by comparison, which leaves their order open).
::testing::AssertionResult SameBits(const std::vector<double>& got, const std::vector<double>& want) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "size " << got.size() << " against " << want.size();
    for (size_t i = 0; i < got.size(); ++i)
        if (std::bit_cast<uint64_t>(got[i]) != std::bit_cast<uint64_t>(want[i]) &&
            !(std::isnan(got[i]) && std::isnan(want[i])) && !(got[i] == 0 && want[i] == 0))
            return ::testing::AssertionFailure() << "at " << i << ": " << got[i] << " against " << want[i];
    return ::testing::AssertionSuccess();
}

struct Series {
    std::string name;
    std::vector<double> values;
};

std::vector<Series> Table() {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Series> t = {
        {"empty", {}},
        {"one value", {42.5}},
        {"one value among missing", {MISSING_VALUE, 7, MISSING_VALUE}},
        {"two values", {9, -3}},
        {"two equal values", {4, 4}},
        {"three values", {3, 1, 2}},
        {"signed zeros", {0.0, -0.0, 1, -0.0, 0.0, -1}},
        {"infinities", {inf, 1, -inf, 2, inf}},
        {"NaN in a short series", {5, nan, 1, MISSING_VALUE, 3, -nan}},
        {"all missing", {MISSING_VALUE, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE}},
    };
    std::mt19937_64 random(2718);
    std::uniform_int_distribution<int> reading(0, 9999);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-60, 60);
    // Demands: few distinct readings (many duplicates), one in 37 missing.
    auto demands = [&](size_t n) {
        std::vector<double> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = i % 37 == 5 ? MISSING_VALUE : 20 + reading(random) / 100.0;
        return v;
    };
    // Both signs over many orders of magnitude: no digit shared.
    auto wide = [&](size_t n) {
        std::vector<double> v(n);
        for (auto& x : v) x = std::ldexp(unit(random), exponent(random));
        return v;
    };
    for (const size_t n : {size_t{100}, size_t{4095}, size_t{4096}, size_t{5003}, size_t{70001},
                           (size_t{1} << 20) + 7, size_t{1500007}}) {
        t.push_back({"demands " + std::to_string(n), demands(n)});
        t.push_back({"wide " + std::to_string(n), wide(n)});
    }
    std::vector<double> same(200000, 12.25);
    same[7] = MISSING_VALUE;
    t.push_back({"all equal", same});
    std::vector<double> withNan = demands(300001);
    for (size_t i = 3; i < withNan.size(); i += 1001) withNan[i] = i % 2 ? nan : -nan;
    withNan[11] = -0.0;
    withNan[13] = 0.0;
    t.push_back({"NaN and zeros in a long series", withNan});
    std::vector<double> missingFirst = demands(9000);
    std::fill(missingFirst.begin(), missingFirst.begin() + 8998, MISSING_VALUE);
    t.push_back({"two values after missing ones", missingFirst});
    std::vector<double> sorted = demands(250000), reversed;
    std::sort(sorted.begin(), sorted.end());
    reversed.assign(sorted.rbegin(), sorted.rend());
    t.push_back({"sorted", sorted});
    t.push_back({"reversed", reversed});
    return t;
}

TEST(PercentileCurveReferenceTest, EqualsSortedReferenceBitForBit) {
    for (const Series& s : Table()) {
        // The reference sort once a series: it costs more than the calls checked.
        const std::vector<double> sorted = ReferenceSorted(s.values);
        for (const int32_t count : {1, 3, 7, 100}) {
            const Reference want = ReferenceCurveOfSorted(sorted, count);
            for (const bool withMinimum : {true, false}) {
                SCOPED_TRACE(s.name + ", " + std::to_string(count) + (withMinimum ? " with minimum" : ""));
                std::vector<double> values = s.values;
                const Array1D<double> curve = modStatistics::PercentileCurve(values, count, withMinimum);
                std::vector<double> expected(want.curve.begin() + (withMinimum ? 0 : 1), want.curve.end());
                EXPECT_EQ(curve.LBound(), withMinimum ? 0 : 1);
                EXPECT_TRUE(SameBits(curve.data, expected));
                // The values are left sorted with the missing ones cut off
                // (when two or more are usable).
                if (want.sorted.size() >= 2) {
                    EXPECT_TRUE(SameBits(values, want.sorted));
                }
            }
        }
    }
}

// Series longer than the sort's kept scratch copy (8,388,608 values) are
// ordered without a copy of their own.
TEST(PercentileCurveReferenceTest, SeriesBeyondTheKeptCopy) {
    std::mt19937_64 random(99);
    std::uniform_int_distribution<int> reading(0, 99999);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-80, 80);
    const size_t n = (size_t{1} << 23) + 4099;
    std::vector<double> demands(n), wide(n);
    for (size_t i = 0; i < n; ++i) {
        demands[i] = i % 41 == 3 ? MISSING_VALUE : 100 + reading(random) / 1000.0;
        wide[i] = std::ldexp(unit(random), exponent(random));
    }
    demands[17] = std::numeric_limits<double>::quiet_NaN();
    demands[n - 5] = -std::numeric_limits<double>::quiet_NaN();
    wide[100] = MISSING_VALUE;
    wide[101] = -0.0;
    wide[102] = 0.0;
    for (std::vector<double>* values : {&demands, &wide}) {
        const Reference want = ReferenceCurve(*values, 100);
        const Array1D<double> curve = modStatistics::PercentileCurve(*values, 100, true);
        EXPECT_TRUE(SameBits(curve.data, want.curve));
        EXPECT_TRUE(SameBits(*values, want.sorted));
    }
}

// Series beyond the kept copy are split in place into parts (counted while
// the gaps are taken out, when a sample guessed the split), and parts of up
// to a million values are ordered through the kept scratch area: one table of
// such series, each reaching those paths with a different shape.
TEST(PercentileCurveReferenceTest, LongSeriesThroughPartBuffers) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const size_t n = (size_t{1} << 23) + 1031;
    std::mt19937_64 random(4242);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-300, 300);
    struct Case {
        const char* name;
        double (*make)(size_t i, std::mt19937_64& r);
    };
    const Case cases[] = {
        {"all equal, some missing", [](size_t i, std::mt19937_64&) { return i % 1000 == 7 ? MISSING_VALUE : 41.5; }},
        {"one value among missing", [](size_t i, std::mt19937_64&) { return i == 12345 ? 3.25 : MISSING_VALUE; }},
        {"all missing", [](size_t, std::mt19937_64&) { return MISSING_VALUE; }},
        {"two values", [](size_t i, std::mt19937_64&) { return i % 3 == 0 ? 10.0 : 10.5; }},
        {"negative readings with NaN and missing",
         [](size_t i, std::mt19937_64& r) {
             if (i % 997 == 1) return std::numeric_limits<double>::quiet_NaN();
             if (i % 89 == 2) return MISSING_VALUE;
             return -50 - static_cast<double>(r() % 100000) / 1000.0;
         }},
        {"readings of both signs", [](size_t, std::mt19937_64& r) { return static_cast<double>(r() % 200001) / 1000.0 - 100; }},
        // Readings and one value far above them, at a place a sample of the series passes over.
        {"one outlier between the sampled places",
         [](size_t i, std::mt19937_64& r) { return i == 4097 ? 1e6 : 100 + static_cast<double>(r() % 100000) / 1000.0; }},
        // Nearly all in one narrow part: it is split in place again before the buffer takes its pieces.
        {"one crowded part",
         [](size_t i, std::mt19937_64& r) {
             return i % 50 == 0 ? static_cast<double>(r() % 1000000) : 500 + static_cast<double>(r() % 4096) / 1e9;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> values(n);
        for (size_t i = 0; i < n; ++i) values[i] = c.make(i, random);
        const Reference want = ReferenceCurve(values, 100);
        const Array1D<double> curve = modStatistics::PercentileCurve(values, 100, true);
        EXPECT_TRUE(SameBits(curve.data, want.curve));
        if (want.sorted.size() >= 2) {
            EXPECT_TRUE(SameBits(values, want.sorted));
        }
    }
    // Every magnitude, both signs, zeros of both signs, infinities and the
    // smallest numbers.
    std::vector<double> wide(n);
    for (auto& x : wide) x = std::ldexp(unit(random), exponent(random));
    wide[5] = inf;
    wide[6] = -inf;
    wide[7] = -0.0;
    wide[8] = 0.0;
    wide[9] = std::numeric_limits<double>::denorm_min();
    wide[10] = -std::numeric_limits<double>::denorm_min();
    wide[11] = nan;
    wide[12] = MISSING_VALUE;
    const Reference want = ReferenceCurve(wide, 100);
    const Array1D<double> curve = modStatistics::PercentileCurve(wide, 100, true);
    EXPECT_TRUE(SameBits(curve.data, want.curve));
    EXPECT_TRUE(SameBits(wide, want.sorted));
}

// A series sorted in place by one call is sorted again by the next; a kept
// scratch area from a longer series must not leak into a shorter one.
TEST(PercentileCurveReferenceTest, RepeatedCallsOfFallingLength) {
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> demand(0, 500);
    for (const size_t n : {size_t{1300000}, size_t{600000}, size_t{5000}, size_t{1300000}}) {
        std::vector<double> values(n);
        for (auto& v : values) v = demand(random);
        values[n / 2] = MISSING_VALUE;
        const Reference want = ReferenceCurve(values, 100);
        const Array1D<double> curve = modStatistics::PercentileCurve(values, 100, true);
        EXPECT_TRUE(SameBits(curve.data, want.curve)) << n;
        EXPECT_TRUE(SameBits(values, want.sorted)) << n;
    }
}

}  // namespace
