/*
 * Checks that DecimateToPixels thins long series to a few points per pixel column without changing
 * how the line looks. Each test maps data through a PixelMap (ax * x + bx, ay * y + by) and
 * inspects the resulting PixelPoints, where a break in the line is a point whose x is Hole. The
 * dense test works out each column's extremes independently and compares them with those that
 * Columns collects from the output. Except in the clamping test, both settings of the mono flag
 * are run on ascending X and must meet the same expectations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "platform/chart/Chart.h"  // chart::Hole, where a line breaks
#include "platform/chart/Decimate.h"

using namespace chart;

namespace {

bool IsBreak(const PixelPoint& p) { return p.x == Hole; }

// Starts inverted, so the first point put into a column sets both ends.
struct Extent {
    double lo = 1e300, hi = -1e300;
};

// Per pixel column, the lowest and highest pixel Y of the points drawn there.
std::map<long long, Extent> Columns(const std::vector<PixelPoint>& pts) {
    std::map<long long, Extent> cols;
    for (const PixelPoint& p : pts) {
        if (IsBreak(p)) continue;
        // floor keeps columns left of zero apart; a plain cast would put -0.5 and 0.5 both into
        // column 0.
        Extent& e = cols[static_cast<long long>(std::floor(p.x))];
        e.lo = std::min(e.lo, p.y);
        e.hi = std::max(e.hi, p.y);
    }
    return cols;
}

}  // namespace

TEST(Decimate, FewPointsPassThroughUnchanged) {
    std::vector<double> x{0, 1, 2, 3}, y{5, -1, 7, 2};
    // Points land 10 pixels apart, one to a column, so there is nothing to merge: (1, -1) becomes
    // (13, 102).
    PixelMap m{10, 3, -2, 100};
    for (bool mono : {true, false}) {
        std::vector<PixelPoint> out;
        DecimateToPixels(x.data(), y.data(), x.size(), m, mono, out);
        ASSERT_EQ(out.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(out[i].x, 10 * x[i] + 3);
            EXPECT_DOUBLE_EQ(out[i].y, -2 * y[i] + 100);
        }
    }
}

struct DenseCase {
    double ax;  // negative: reversed axis
    double holeShare;
};

class DecimateDense : public ::testing::TestWithParam<DenseCase> {};

TEST_P(DecimateDense, KeepsEachColumnsExtremesInAtMostFourPoints) {
    const DenseCase& k = GetParam();
    const size_t n = 350592;
    // A fixed seed repeats the same data on each run.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 10);
    std::uniform_real_distribution<double> coin(0, 1);
    std::vector<double> x(n), y(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = static_cast<double>(i) * 900;
        y[i] = coin(rng) < k.holeShare ? Hole : 100 + 50 * std::sin(i / 3000.0) + noise(rng);
    }
    const double width = 1200;
    PixelMap m;
    // Both directions cover pixels 10 to 1210. With ax negative, the first point lands at 1210 and
    // the last at 10. Roughly 292 points share a column.
    m.ax = k.ax * width / x.back();
    m.bx = k.ax > 0 ? 10 : 10 + width;
    m.ay = -2;
    m.by = 500;

    std::vector<PixelPoint> fast, slow;
    DecimateToPixels(x.data(), y.data(), n, m, true, fast);
    DecimateToPixels(x.data(), y.data(), n, m, false, slow);
    ASSERT_EQ(fast.size(), slow.size());
    for (size_t i = 0; i < fast.size(); ++i) {
        ASSERT_EQ(fast[i].x, slow[i].x) << i;
        ASSERT_EQ(fast[i].y, slow[i].y) << i;
    }

    // Reference: the extremes of the present values per column.
    std::map<long long, Extent> want;
    size_t holes = 0;
    for (size_t i = 0; i < n; ++i) {
        if (y[i] == Hole) {
            ++holes;
            continue;
        }
        // Uses the same mapping and floor as the decimated side, so a point on a column edge is
        // counted in the same column.
        Extent& e = want[static_cast<long long>(std::floor(m.ax * x[i] + m.bx))];
        double py = m.ay * y[i] + m.by;
        e.lo = std::min(e.lo, py);
        e.hi = std::max(e.hi, py);
    }
    std::map<long long, Extent> got = Columns(fast);
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [col, e] : want) {
        ASSERT_DOUBLE_EQ(got[col].lo, e.lo) << col;
        ASSERT_DOUBLE_EQ(got[col].hi, e.hi) << col;
    }
    size_t breaks = 0;
    for (const PixelPoint& p : fast) breaks += IsBreak(p);
    // A break can split a column into two runs, each with up to four points of its own. One column
    // with one break may thus hold 4 * (1 + 1) = 8.
    EXPECT_LE(fast.size() - breaks, 4 * (want.size() + breaks));
    if (holes == 0) {
        EXPECT_EQ(breaks, 0u);
        // Pixels 10 to 1210 are 1201 columns, so 350592 points shrink to at most 4804.
        EXPECT_LE(fast.size(), 4 * 1201u);
    } else {
        EXPECT_GT(breaks, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Axes, DecimateDense,
                         ::testing::Values(DenseCase{1, 0}, DenseCase{-1, 0}, DenseCase{1, 0.001},
                                           DenseCase{-1, 0.02}));

TEST(Decimate, HolesBreakTheLineAndAreNeverDrawn) {
    // Two runs of ten points per column with a gap of holes between them.
    std::vector<double> x, y;
    for (int i = 0; i < 100; ++i) {
        x.push_back(i);
        y.push_back(i >= 40 && i < 60 ? Hole : 1.0 * i);
    }
    // Pixel Y equals the index, so a point's y tells which input it came from, and a y from 40 to
    // 59 would be a drawn hole.
    PixelMap m{0.1, 0, 1, 0};
    for (bool mono : {true, false}) {
        std::vector<PixelPoint> out;
        DecimateToPixels(x.data(), y.data(), x.size(), m, mono, out);
        ASSERT_FALSE(out.empty());
        // A break belongs only between two runs, so the output neither starts nor ends with one.
        EXPECT_FALSE(IsBreak(out.front()));
        EXPECT_FALSE(IsBreak(out.back()));
        size_t breaks = 0, gapPoints = 0;
        for (const PixelPoint& p : out) {
            if (IsBreak(p)) {
                ++breaks;
                continue;
            }
            if (p.y >= 40 && p.y < 60) ++gapPoints;
        }
        EXPECT_EQ(breaks, 1u);  // consecutive holes give one break
        EXPECT_EQ(gapPoints, 0u);
        // The line ends at the last point before the gap and resumes at the first after it.
        size_t b = 0;
        while (!IsBreak(out[b])) ++b;
        EXPECT_DOUBLE_EQ(out[b - 1].y, 39);
        EXPECT_DOUBLE_EQ(out[b + 1].y, 60);
    }
}

TEST(Decimate, FarPointsAreClampedNotLost) {
    std::vector<double> x{0, 1, 2}, y{0, 1e200, 0};
    PixelMap m{100, 0, 1, 0};
    std::vector<PixelPoint> out;
    DecimateToPixels(x.data(), y.data(), x.size(), m, true, out);
    // The far point must keep its place between its neighbours, with its y limited to 1e7 instead
    // of 1e200.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_LE(out[1].y, 1e7);
}
