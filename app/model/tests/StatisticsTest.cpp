// Percentiles, histograms and sorting.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <random>
#include <string>

#include "app/model/modStatistics.h"
#include "platform/testing/TestPaths.h"
#include "app/model/testing/MissingMark.h"

using namespace modStatistics;

namespace {
// Reads one number per line, skipping blank lines and those starting with '#'. A file that can't
// be opened gives an empty vector, which the size assertions in the calling test catch; text that
// is no number makes std::stod throw.
std::vector<double> readFixture(const std::string& name) {
    std::ifstream in(std::string(KB_TEST_FIXTURES) + "/" + name);
    std::vector<double> v;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') v.push_back(std::stod(line));
    return v;
}

// Drops the bounds and keeps the values, so tests that care where a curve starts check LBound
// separately.
std::vector<double> curveValues(const Array1D<double>& c) { return c.data; }
}  // namespace

TEST(StatisticsTest, Percentile) {
    std::vector<double> v = {1, 2, 3, 4, 5};
    // The fraction is a position between the first and last value: 0.3 * (5 - 1) = 1.2, which lies
    // a fifth of the way from the second value, 2, to the third, 3.
    EXPECT_DOUBLE_EQ(Percentile(v, 0.3), 2.2);
    EXPECT_EQ(Percentile(v, 0.5), 3);
    EXPECT_EQ(Percentile(v, 0), 1);
    EXPECT_EQ(Percentile(v, 1), 5);
    EXPECT_EQ(Percentile({7}, 0.5), 7);
    // There is no result to give for an empty list, a NaN fraction or a fraction above 1, so all
    // three raise an error.
    EXPECT_THROW(Percentile({}, 0.5), RuntimeError);
    EXPECT_THROW(Percentile(v, std::nan("")), RuntimeError);
    EXPECT_THROW(Percentile(v, 1.5), RuntimeError);
}

TEST(StatisticsTest, AgreesWithLinearInterpolationOnThousandValues) {
    std::vector<double> values = readFixture("percentile_values.txt");
    std::vector<double> expected = readFixture("percentile_expected.txt");  // 0%, 1% .. 99%, 100%
    ASSERT_EQ(values.size(), 1000u);
    ASSERT_EQ(expected.size(), 101u);

    std::vector<double> sorted = values;
    SortDouble(sorted);
    ASSERT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    // With 1000 values the position is k / 100 * 999, so 50% falls at 499.5, midway between two
    // neighbours. The tolerance is relative to the expected value.
    for (int k = 0; k <= 100; ++k)
        EXPECT_NEAR(Percentile(sorted, k / 100.0), expected[k], 1e-9 * std::fabs(expected[k])) << k << "%";

    // The curve sorts, drops trailing missing values and gives the same values.
    std::vector<double> withGaps = values;
    // One gap in the middle and one at the end bring the size to 1002. The curve call must sort
    // both to the back and cut them off, and it does so in the caller's vector, hence the size of
    // 1000 checked below.
    withGaps.insert(withGaps.begin() + 10, M);
    withGaps.push_back(M);
    Array1D<double> curve = PercentileCurve(withGaps, 100, true);
    EXPECT_EQ(curve.LBound(), 0);
    EXPECT_EQ(curve.UBound(), 100);
    EXPECT_EQ(withGaps.size(), 1000u);
    for (int k = 0; k <= 100; ++k) EXPECT_NEAR(curve(k), expected[k], 1e-9 * std::fabs(expected[k])) << k << "%";
}

TEST(StatisticsTest, PercentileCurve) {
    std::vector<double> v = {50, 10, 40, 20, 30};
    // Asking for 4 steps gives 5 points, from 0% to 100%. Over five values each step moves exactly
    // one position, so the curve is the sorted input.
    Array1D<double> c = PercentileCurve(v, 4, true);
    EXPECT_EQ(c.LBound(), 0);
    EXPECT_EQ(curveValues(c), (std::vector<double>{10, 20, 30, 40, 50}));
    c = PercentileCurve(v, 10, true);
    // Ten steps over five values move 4 / 10 = 0.4 of a position each, and values 10 apart
    // therefore rise by 4 per point.
    std::vector<double> want = {10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50};
    ASSERT_EQ(c.Count(), 11);
    for (long i = 0; i <= 10; ++i) EXPECT_DOUBLE_EQ(c(i), want[static_cast<size_t>(i)]) << i;

    std::vector<double> gaps = {30, M, 10, 20};
    // With false the 0% point is left out and the curve starts at index 1. Two steps over {10, 20,
    // 30} would give 10, 20, 30; the 10 goes.
    c = PercentileCurve(gaps, 2, false);
    EXPECT_EQ(gaps, (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(c.LBound(), 1);
    EXPECT_EQ(curveValues(c), (std::vector<double>{20, 30}));

    // Fewer than two present values can't span a curve, so all 3 + 1 points come back missing.
    // Each list is copied into the loop variable because the call changes its argument.
    for (std::vector<double> few : {std::vector<double>{M, 5, M}, std::vector<double>{M}, std::vector<double>{}}) {
        Array1D<double> none = PercentileCurve(few, 3, true);
        EXPECT_EQ(curveValues(none), (std::vector<double>{M, M, M, M}));
    }
}

TEST(StatisticsTest, Histogram) {
    struct Case { std::vector<double> values; int32_t bins; std::vector<double> want; };
    // The expected counts fit bins that start at the minimum and are range / (bins - 1) wide, so
    // the maximum opens the last bin. For 0 to 4 in 3 bins the width is 2: {0, 1}, {2, 3}, {4}.
    // Equal values leave no width, so several bins give missing counts, while a single bin counts
    // all entries, gaps included. With more bins gaps aren't counted, and a list of nothing but
    // gaps gives zeros.
    const Case cases[] = {
        {{0, 1, 2, 3, 4}, 5, {1, 1, 1, 1, 1}},
        {{0, 1, 2, 3, 4}, 3, {2, 2, 1}},
        {{5, 5, 5}, 4, {M, M, M, M}},
        {{5, 5, 5}, 1, {3}},
        {{5, M, 5, M}, 1, {4}},
        {{0, M, 4, M, 2}, 3, {1, 1, 1}},
        {{M, M}, 3, {0, 0, 0}},
        {{M, M}, 2, {0, 0}},
        {{0.1, 0.2, 0.3}, 3, {1, 1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(Histogram(c.values, c.bins), c.want) << c.bins;
    EXPECT_THROW(Histogram({1, 2}, 0), RuntimeError);
    // NaN is left out of both the range and the counts: the width is 4, with 0 in the first bin
    // and 4 in the second.
    EXPECT_EQ(Histogram({0, std::nan(""), 4}, 2), (std::vector<double>{1, 1}));
}

TEST(StatisticsTest, SortWithIndex) {
    std::vector<double> v = {3, 1, 2, 1};
    std::vector<int32_t> ix = SortWithIndex(v);
    EXPECT_EQ(v, (std::vector<double>{1, 1, 2, 3}));
    // Entries are original positions counted from 1, and ties keep their order: the two ones came
    // from positions 2 and 4.
    EXPECT_EQ(ix, (std::vector<int32_t>{2, 4, 3, 1}));

    std::vector<double> w = {M, 2, M, 1};
    // Missing values go last and count as ties among themselves, so positions 1 and 3 stay in that
    // order.
    EXPECT_EQ(SortWithIndex(w), (std::vector<int32_t>{4, 2, 1, 3}));
    EXPECT_EQ(w, (std::vector<double>{1, 2, M, M}));

    Array2D<double> t(1, 2, 1, 2);
    t(1, 1) = 2;
    t(1, 2) = 1;
    t(2, 1) = 1;
    t(2, 2) = 2;
    // Each row is sorted on its own. Row 1 holds {2, 1} and gets the indices {2, 1}; row 2 is
    // already in order and gets {1, 2}. Data() lists the table row by row.
    Array2D<int32_t> tix = SortWithIndex(t);
    EXPECT_EQ(t.Data(), (std::vector<double>{1, 2, 1, 2}));
    EXPECT_EQ(tix.Data(), (std::vector<int32_t>{2, 1, 1, 2}));

    // Any bounds: the index table holds column numbers.
    Array2D<double> u(0, 0, 5, 7);
    u(0, 5) = 9;
    u(0, 6) = 8;
    u(0, 7) = 9;
    Array2D<int32_t> uix = SortWithIndex(u);
    // The 8 in column 6 comes first; the equal nines keep their column order, 5 before 7.
    EXPECT_EQ(uix.Data(), (std::vector<int32_t>{6, 5, 7}));
}

TEST(StatisticsTest, SortWithIndexMatchesExchangeSort) {
    // The stable result the exchange sort gives, on random days with ties and gaps.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<double> v(96);
        // About a fifth of the entries are missing and the rest are 0 to 11, so 96 entries are
        // certain to contain ties.
        for (double& x : v) x = (rng() % 5 == 0) ? M : static_cast<double>(rng() % 12);
        std::vector<double> ref = v;
        std::vector<int32_t> refIx(v.size());
        for (size_t i = 0; i < v.size(); ++i) refIx[i] = static_cast<int32_t>(i) + 1;
        // The downward pass carries small values to the front and the upward pass carries large
        // ones to the back, until a round of both swaps nothing. The strict comparison leaves
        // equal neighbours alone, which makes the reference stable; using >= would break that and
        // keep swapping ties forever.
        for (bool swapped = true; swapped;) {
            swapped = false;
            // The unsigned counter stops at 1, so i - 1 can't wrap below zero.
            for (size_t i = ref.size() - 1; i >= 1; --i)
                if (ref[i - 1] > ref[i]) {
                    std::swap(ref[i - 1], ref[i]);
                    std::swap(refIx[i - 1], refIx[i]);
                    swapped = true;
                }
            for (size_t i = 1; i < ref.size(); ++i)
                if (ref[i - 1] > ref[i]) {
                    std::swap(ref[i - 1], ref[i]);
                    std::swap(refIx[i - 1], refIx[i]);
                    swapped = true;
                }
        }
        std::vector<int32_t> ix = SortWithIndex(v);
        EXPECT_EQ(v, ref);
        EXPECT_EQ(ix, refIx);
    }
}

TEST(StatisticsTest, SortDoublePutsMissingLast) {
    // 1e307 must still count as a number and stay ahead of the missing values, and NaN belongs
    // between the two groups.
    std::vector<double> v = {M, 3, -1e300, M, 0, 1e307, std::nan(""), -2};
    SortDouble(v);
    EXPECT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0], -1e300);
    EXPECT_EQ(v[1], -2);
    EXPECT_EQ(v[4], 1e307);
    EXPECT_TRUE(std::isnan(v[5]));
    EXPECT_EQ(v[6], M);
    EXPECT_EQ(v[7], M);
}

// The sort of long series agrees with a comparison sort of the numbers, NaN
// behind them and missing values last, for short and long series alike, and
// keeps every value (-0.0 and NaN payloads included).
TEST(StatisticsTest, SortDoubleMatchesComparisonSort) {
    const double inf = std::numeric_limits<double>::infinity();
    // Only M itself means missing; -M is an ordinary number to be sorted. The two NaNs differ in
    // sign and payload, so a sort that replaced one with another would show in the bit comparison.
    const double specials[] = {0.0, -0.0, M, -M, inf, -inf, std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::lowest(), std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::denorm_min(), 1.0, -1.0, std::nan("1"), -std::nan("2")};
    std::mt19937_64 random(20160101);
    std::normal_distribution<double> demand(0.0, 1000.0);
    // The ends of this range push some results to infinity or down to denormals and zero, so the
    // wide series covers those too.
    std::uniform_int_distribution<int> exponent(-1070, 1020);
    std::uniform_int_distribution<size_t> pick(0, std::size(specials) - 1);
    std::uniform_int_distribution<int> percent(0, 99);

    // Values: demands to a tenth (of both signs, or positive ones, which sort
    // with wider digits), numbers over the whole double range, or neighbours of
    // 1000 that differ in their lowest `ulpBits` bits only (one or two digits of
    // the bit patterns to order). Gaps are missing values and NaN only.
    enum Kind { Demands, PositiveDemands, Wide, Neighbours };
    struct Case {
        const char* name;
        size_t size;
        int specialPercent;  // share of special values
        Kind kind;
        int ulpBits = 0;
        bool gapsOnly = false;  // the special values are missing values and NaN
        bool outliers = false;  // with a zero and a negative value at places a sample may miss
    };
    const Case cases[] = {
        {"short", 50, 30, Demands},
        {"just short", 4095, 10, Demands},
        {"just long", 4096, 10, Demands},
        {"demands", 100000, 5, Demands},
        {"positive demands", 100000, 5, PositiveDemands, 0, true},
        {"positive demands and outliers", 100000, 5, PositiveDemands, 0, true, true},
        {"positive demands, every special", 100000, 1, PositiveDemands},
        {"wide", 100000, 5, Wide},
        {"mostly special", 20000, 90, Wide},
        {"only special", 10000, 100, Demands},
        {"one digit", 5000, 0, Neighbours, 11},
        {"two digits", 5000, 0, Neighbours, 22},
        // Long enough to be split into buckets first.
        {"long wide", 1100000, 5, Wide},
        {"long only special", 1100000, 100, Demands},
        {"long neighbours", 1100000, 2, Neighbours, 40},
    };
    const double gaps[] = {M, std::nan("3")};
    // Sorted bit patterns show whether two series hold the same values regardless of order.
    // Comparing doubles wouldn't do: 0.0 equals -0.0, and NaN doesn't equal itself.
    auto bitsOf = [](const std::vector<double>& v) {
        std::vector<uint64_t> bits;
        for (double d : v) bits.push_back(std::bit_cast<uint64_t>(d));
        std::sort(bits.begin(), bits.end());
        return bits;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> v(c.size);
        for (double& d : v) {
            // The draw runs from 0 to 99, so a share of 0 gives no specials and 100 gives nothing
            // else. Neighbours add a random count below 2^ulpBits to the bits of 1000.0; one step
            // there is 2^-43, so even 40 bits stay below 1000.125.
            if (percent(random) < c.specialPercent) d = c.gapsOnly ? gaps[random() % 2] : specials[pick(random)];
            else if (c.kind == Wide) d = std::ldexp(demand(random), exponent(random));
            else if (c.kind == Demands) d = std::round(demand(random) * 10) / 10;
            else if (c.kind == PositiveDemands) d = 100 + std::round(std::fabs(demand(random))) / 10;
            else d = std::bit_cast<double>(std::bit_cast<uint64_t>(1000.0) + random() % (uint64_t{1} << c.ulpBits));
        }
        if (c.outliers) {
            // The other numbers in this series are 100 or more, so these two alone stretch its
            // range down to -2.5.
            v[1] = 0.0;
            v[3] = -2.5;
        }
        for (const auto& order : {"random", "ascending", "descending"}) {
            SCOPED_TRACE(order);
            std::vector<double> input = v;
            if (std::string(order) == "ascending") std::sort(input.begin(), input.end());
            if (std::string(order) == "descending") std::sort(input.rbegin(), input.rend());
            std::vector<double> expected = input;
            // The expected order is built in three steps: missing values to the back, NaN behind
            // the numbers, then a sort of the numbers alone, since operator< can't order NaN.
            auto present = std::stable_partition(expected.begin(), expected.end(), [](double d) { return d != M; });
            auto numbers = std::stable_partition(expected.begin(), present, [](double d) { return !std::isnan(d); });
            std::sort(expected.begin(), numbers);
            const size_t n = static_cast<size_t>(numbers - expected.begin());
            const size_t nans = static_cast<size_t>(present - numbers);

            std::vector<double> sorted = input;
            SortDouble(sorted);
            ASSERT_EQ(sorted.size(), input.size());
            // Equality accepts 0.0 and -0.0 in either order; the bit comparison below checks that
            // neither was turned into the other.
            for (size_t i = 0; i < n; ++i) ASSERT_EQ(sorted[i], expected[i]) << i;
            for (size_t i = n; i < n + nans; ++i) ASSERT_TRUE(std::isnan(sorted[i])) << i;
            for (size_t i = n + nans; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], M) << i;
            EXPECT_EQ(bitsOf(sorted), bitsOf(input));
        }
    }

    // All numbers equal, with and without missing values behind them.
    for (size_t missing : {size_t{0}, size_t{3000}}) {
        std::vector<double> same(10000, 42.5);
        // Every third entry is replaced, up to index 8997, which leaves 7000 equal numbers ahead
        // of 3000 gaps. With no gaps the tail is empty and its check holds trivially.
        for (size_t i = 0; i < missing; ++i) same[i * 3] = M;
        SortDouble(same);
        const auto tail = same.end() - static_cast<long>(missing);
        EXPECT_TRUE(std::all_of(same.begin(), tail, [](double d) { return d == 42.5; }));
        EXPECT_TRUE(std::all_of(tail, same.end(), [](double d) { return d == M; }));
    }
}
