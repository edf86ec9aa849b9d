/*
 * Checks that turning a pixel into the nearest data point agrees with where the layout draws the
 * points. HitTest packs the results of CoordToDataIndex into a Hit, and Reference finds the same
 * answer by scanning the shown points, so the parameterised test can compare the two on random
 * data. The other tests use small hand-made charts whose answers can be worked out by hand. Pixel
 * positions are read after size, data and axis limits are set, because they depend on them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/chart/Chart.h"
#include "platform/chart/ChartLayout.h"

using namespace chart;

namespace {

// Series and point are 1-based and 0 means nothing was found, so the starting -1 shows up in a
// failed comparison if the call leaves a field unwritten.
struct Hit {
    long region = 0, series = -1, point = -1, distance = -1;
};

Hit HitTest(const Chart& c, int group, int x, int y, int focus) {
    Hit h;
    h.region = c.ChartGroups(group).CoordToDataIndex(x, y, focus, h.series, h.point, h.distance);
    return h;
}

// The nearest drawn point by brute force, ties to the lower series and then
// the lower point.
Hit Reference(const Chart& c, int group, int x, int y, int focus) {
    // Axis 0 of the layout is X and axis 1 or 2 is the Y axis of group 1 or 2, which is why the
    // group number indexes it below.
    const ChartLayout& L = c.Layout();
    const ChartGroup& g = c.ChartGroups(group);
    double best = std::numeric_limits<double>::infinity();
    Hit h{0, 0, 0, 0};
    for (int s = 1; s <= g.Data().NumSeries(); ++s) {
        if (g.SeriesDisplay(s) != display::Show) continue;
        const auto& xs = g.Data().XValues(s);
        const auto& ys = g.Data().YValues(s);
        for (size_t i = 0; i < std::min(xs.size(), ys.size()); ++i) {
            if (xs[i] == Hole || ys[i] == Hole) continue;
            double dx = L.axis[0].ToPixel(xs[i]) - x, dy = L.axis[group].ToPixel(ys[i]) - y;
            // With the X focus only the horizontal distance counts: a point 3 pixels across and 4
            // down is 3 away, but 5 away with focus XY.
            double d = focus == focus::X ? std::fabs(dx) : std::sqrt(dx * dx + dy * dy);
            // The strict comparison keeps the first of several equal points, and the loops run
            // upwards, which gives the tie rule stated above.
            if (d < best) {
                best = d;
                h.series = s;
                h.point = static_cast<long>(i) + 1;
            }
        }
    }
    // Rounding comes last, because choosing by whole pixels would turn distances of 4.6 and 5.4
    // into a tie.
    h.distance = std::lround(best);
    return h;
}

// Three series of random walks with holes; X monotone (array layout) or shuffled.
void RandomData(Chart& c, bool monotone, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> step(0.1, 2.0), val(-50, 50), coin(0, 1);
    ChartData& d = c.ChartGroups(1).Data();
    d.SetLayout(monotone ? datalayout::Array : datalayout::General);
    d.SetNumSeries(3);
    for (int s = 1; s <= 3; ++s) {
        std::vector<double> x(400), y(400);
        double t = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            t += step(rng);
            x[i] = t;
            y[i] = coin(rng) < 0.1 ? Hole : val(rng);
        }
        if (!monotone) std::shuffle(x.begin(), x.end(), rng);
        // Series 2 and 3 start with a hole, so a search that lands on their first X has to move on
        // to a later point.
        if (monotone && s > 1) y[0] = Hole;
        if (s == 1 || !monotone) d.CopyXVectorIn(s, x);
        d.CopyYVectorIn(s, y);
    }
    c.ChartGroups(1).SetSeriesDisplay(2, display::Hide);
}

}  // namespace

struct SearchCase {
    bool monotone;
    int focus;
    unsigned seed;
};

class HitSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(HitSearchTest, SearchFindsTheSamePointAsAFullScan) {
    const SearchCase& k = GetParam();
    Chart c;
    c.SetSize(640, 480);
    RandomData(c, k.monotone, k.seed);
    const Rect plot = c.PlotRect();
    std::mt19937 rng(k.seed + 1);
    // The ranges run 20 pixels past the 640 by 480 chart on each side, so positions outside it are
    // compared too.
    std::uniform_int_distribution<int> px(-20, 660), py(-20, 500);
    for (int i = 0; i < 300; ++i) {
        int x = i < 3 ? std::vector<int>{plot.Left, plot.Right, (plot.Left + plot.Right) / 2}[i] : px(rng);
        int y = py(rng);
        Hit got = HitTest(c, 1, x, y, k.focus), want = Reference(c, 1, x, y, k.focus);
        ASSERT_EQ(got.series, want.series) << x << "," << y;
        ASSERT_EQ(got.point, want.point) << x << "," << y;
        ASSERT_EQ(got.distance, want.distance);
        ASSERT_NE(got.series, 2);  // hidden
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, HitSearchTest,
                         ::testing::Values(SearchCase{true, focus::X, 1}, SearchCase{true, focus::XY, 2},
                                           SearchCase{false, focus::X, 3}, SearchCase{false, focus::XY, 4},
                                           SearchCase{true, focus::X, 5}, SearchCase{true, focus::XY, 6}));

TEST(HitTest, TiesGoToTheLowerSeriesAndTheEarlierPoint) {
    Chart c;
    c.SetSize(600, 400);
    ChartData& d = c.ChartGroups(1).Data();
    d.SetNumSeries(2);
    d.CopyXVectorIn(1, {0, 10, 20});
    d.CopyYVectorIn(1, {1, 1, 3});
    d.CopyYVectorIn(2, {1, 1, 3});
    // One X unit per pixel, so that a pixel lies exactly midway between points.
    c.ChartArea().Axes(1).SetMin(0);
    c.ChartArea().Axes(1).SetMax(c.PlotRect().Width());
    const Rect plot = c.PlotRect();
    long px, py;
    c.ChartGroups(1).DataCoordToCoord(0, 1, px, py);
    ASSERT_EQ(px, plot.Left);
    for (int f : {focus::X, focus::XY}) {
        // Five pixels in, the points at X = 0 and X = 10 are equally far, so series 1 and point 1
        // must win. One pixel further the distances are 6 and 4, and point 2 wins.
        Hit h = HitTest(c, 1, plot.Left + 5, static_cast<int>(py), f);
        EXPECT_EQ(h.series, 1);
        EXPECT_EQ(h.point, 1);
        EXPECT_EQ(HitTest(c, 1, plot.Left + 6, static_cast<int>(py), f).point, 2);
    }
}

TEST(HitTest, EqualDistancesInBothGroupsLeaveTheChoiceToGroupOne) {
    // Group 2 repeats group 1 on a Y2 axis with the same range, so both groups
    // report the same distance; the caller's rule (group 2 only when strictly
    // nearer) then keeps group 1.
    Chart c;
    c.SetSize(600, 400);
    for (int g = 1; g <= 2; ++g) {
        ChartData& d = c.ChartGroups(g).Data();
        d.SetNumSeries(1);
        d.CopyXVectorIn(1, {0, 5, 10});
        d.CopyYVectorIn(1, {2, 8, 4});
        // ChartArea counts axes from 1 with X first, so g + 1 is axis 2 (Y) for group 1 and axis 3
        // (Y2) for group 2.
        c.ChartArea().Axes(g + 1).SetMin(0);
        c.ChartArea().Axes(g + 1).SetMax(10);
    }
    for (int f : {focus::X, focus::XY})
        for (int x = 0; x < 600; x += 37) {
            Hit h1 = HitTest(c, 1, x, 150, f), h2 = HitTest(c, 2, x, 150, f);
            ASSERT_EQ(h1.distance, h2.distance);
            ASSERT_EQ(h1.region, h2.region);
            int group = h2.distance < h1.distance ? 2 : 1;
            EXPECT_EQ(group, 1);
        }
}

TEST(HitTest, AGroupWithoutPointsIsNeverNearer) {
    Chart c;
    c.SetSize(600, 400);
    ChartData& d = c.ChartGroups(2).Data();
    d.SetNumSeries(1);
    d.CopyXVectorIn(1, {0, 5});
    d.CopyYVectorIn(1, {1, 2});
    Hit h1 = HitTest(c, 1, 300, 200, focus::X), h2 = HitTest(c, 2, 300, 200, focus::X);
    // Group 1 has no data here, so it reports series and point 0 with a distance larger than group
    // 2's, and a plain comparison picks group 2.
    EXPECT_EQ(h1.series, 0);
    EXPECT_EQ(h1.point, 0);
    EXPECT_EQ(h2.series, 1);
    EXPECT_LT(h2.distance, h1.distance);
}

TEST(HitTest, FarPositionsStillGiveTheNearestPointWithTheirRegion) {
    Chart c;
    c.SetSize(600, 400);
    c.Header().SetText("Header");
    ChartData& d = c.ChartGroups(1).Data();
    d.SetNumSeries(1);
    d.CopyXVectorIn(1, {0, 5, 10});
    d.CopyYVectorIn(1, {1, Hole, 3});
    const ChartLayout& L = c.Layout();
    Hit inside = HitTest(c, 1, L.plot.Left + 1, L.plot.Bottom - 1, focus::XY);
    EXPECT_EQ(inside.region, region::ChartArea);
    EXPECT_EQ(inside.point, 1);
    // X = 599 is the chart's right edge, and the X focus ignores how far the header lies from the
    // points vertically, so the point at X = 10 is nearest.
    Hit header = HitTest(c, 1, 599, L.header.Top + 1, focus::X);
    EXPECT_EQ(header.region, region::Header);
    EXPECT_EQ(header.point, 3);  // the hole at X = 5 is never hit
    Hit outside = HitTest(c, 1, 1000, 1000, focus::X);
    EXPECT_EQ(outside.region, region::Outside);
    EXPECT_EQ(outside.point, 3);
}

TEST(HitTest, BarsAreHitWhereTheyAreDrawn) {
    Chart c;
    c.SetSize(600, 400);
    ChartGroup& g = c.ChartGroups(1);
    g.SetChartType(charttype::Bar);
    g.Data().SetNumSeries(2);
    g.Data().CopyXVectorIn(1, {1, 2, 3});
    g.Data().CopyYVectorIn(1, {5, 6, 7});
    g.Data().CopyYVectorIn(2, {5, 6, 7});
    long px, py;
    // This is the centre of category 2 at the bars' height; ten pixels to either side must fall in
    // different series.
    g.DataCoordToCoord(2, 6, px, py);
    // Left of the category centre lies series 1's bar, right of it series 2's.
    EXPECT_EQ(HitTest(c, 1, static_cast<int>(px) - 10, static_cast<int>(py), focus::X).series, 1);
    EXPECT_EQ(HitTest(c, 1, static_cast<int>(px) + 10, static_cast<int>(py), focus::X).series, 2);
    EXPECT_EQ(HitTest(c, 1, static_cast<int>(px) + 10, static_cast<int>(py), focus::X).point, 2);
}

TEST(HitTest, StackedPointsAreHitAtTheirSums) {
    Chart c;
    c.SetSize(600, 400);
    ChartGroup& g = c.ChartGroups(1);
    g.SetIsStacked(true);
    g.Data().SetNumSeries(2);
    g.Data().CopyXVectorIn(1, {0, 1});
    g.Data().CopyYVectorIn(1, {10, 10});
    g.Data().CopyYVectorIn(2, {10, 10});
    long px, py;
    // At X = 0 series 2 is drawn at 10 + 10 = 20. Unstacked, both series would lie at 10 and the
    // distance could not be 0.
    g.DataCoordToCoord(0, 20, px, py);
    Hit h = HitTest(c, 1, static_cast<int>(px), static_cast<int>(py), focus::XY);
    EXPECT_EQ(h.series, 2);
    EXPECT_EQ(h.distance, 0);
}

TEST(HitTest, DataAndPixelsConvertBothWays) {
    Chart c;
    c.SetSize(500, 300);
    ChartAreaPart& area = c.ChartArea();
    area.Axes(1).SetMin(0);
    area.Axes(1).SetMax(100);
    area.Axes(2).SetMin(-10);
    area.Axes(2).SetMax(10);
    const Rect plot = c.PlotRect();
    long px, py;
    // Pixel Y grows downwards, so the lowest value maps to the plot's bottom and the highest to
    // its top.
    c.ChartGroups(1).DataCoordToCoord(0, -10, px, py);
    EXPECT_EQ(px, plot.Left);
    EXPECT_EQ(py, plot.Bottom);
    c.ChartGroups(1).DataCoordToCoord(100, 10, px, py);
    EXPECT_EQ(px, plot.Right);
    EXPECT_EQ(py, plot.Top);
    double x, y;
    c.ChartGroups(1).CoordToDataCoord(plot.Left, plot.Top, x, y);
    EXPECT_DOUBLE_EQ(x, 0);
    EXPECT_DOUBLE_EQ(y, 10);
    area.Axes(1).SetIsReversed(true);
    c.ChartGroups(1).DataCoordToCoord(0, 0, px, py);
    EXPECT_EQ(px, plot.Right);
}
