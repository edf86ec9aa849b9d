/*
 * Exercises the chart model through its own setters and getters: how data, display states and
 * stacking set the axis ranges, how collections number their items, which values are refused, and
 * how changes are reported and laid out. Each test builds its own chart, so none depends on
 * another having run. Refusals are checked by error number through ErrorOf, and the range tests
 * compare what the axes report with ranges worked out by hand.
 */
#include <gtest/gtest.h>

#include "platform/chart/Chart.h"
#include "platform/chart/ChartLayout.h"
#include "platform/oleaut/RuntimeError.h"

using namespace chart;

namespace {

// A short name for the missing-point value, which keeps the rows of data readable.
constexpr double H = Hole;

// Gives the number of the RuntimeError that the call throws, or 0 when it returns normally, so
// comparing with 0 checks that a call is accepted. Other exceptions pass through and fail the
// test.
long ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.Number();
    }
    return 0;
}

struct Range {
    double min, max;
};

// Axis 1 is X, 2 is Y and 3 is Y2. It compares the range of the data itself, not the axis bounds,
// which may be rounded outward or fixed.
void ExpectRange(const Chart& c, int axis, Range r) {
    EXPECT_DOUBLE_EQ(c.ChartArea().Axes(axis).DataMin(), r.min) << "axis " << axis;
    EXPECT_DOUBLE_EQ(c.ChartArea().Axes(axis).DataMax(), r.max) << "axis " << axis;
}

// Group 1 (array layout): X 0..3; series 1 has a hole at its last point,
// series 2 at its first. Group 2 (general layout): one series whose second
// point is a hole at X = 20.
void Fill(Chart& c) {
    ChartData& d1 = c.ChartGroups(1).Data();
    d1.SetNumSeries(2);
    d1.CopyXVectorIn(1, {0, 1, 2, 3});
    d1.CopyYVectorIn(1, {1, 2, 4, H});
    d1.CopyYVectorIn(2, {H, 9, -5, 7});
    ChartData& d2 = c.ChartGroups(2).Data();
    // In this layout the series has an X array of its own. Group 2's values are measured on Y2,
    // while its X values count towards the X axis shared with group 1.
    d2.SetLayout(datalayout::General);
    d2.SetNumSeries(1);
    d2.CopyXVectorIn(1, {10, 20});
    d2.CopyYVectorIn(1, {100, H});
}

}  // namespace

// One choice of display states and the ranges it must give. State 1 shows a series, 2 hides it and
// 3 excludes it; an axis left without data is expected to report 0 to 0.
struct RangeCase {
    int display1, display2, display3;  // group 1 series 1 and 2, group 2 series 1
    Range x, y, y2;
};

class DataRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(DataRangeTest, HolesAndDisplayStatesDecideTheDataRanges) {
    const RangeCase& k = GetParam();
    Chart c;
    Fill(c);
    c.ChartGroups(1).SetSeriesDisplay(1, k.display1);
    c.ChartGroups(1).SetSeriesDisplay(2, k.display2);
    c.ChartGroups(2).SetSeriesDisplay(1, k.display3);
    ExpectRange(c, 1, k.x);
    ExpectRange(c, 2, k.y);
    ExpectRange(c, 3, k.y2);
}

// In the first case X ends at 10, not 20, because the point at 20 is a hole, and Y takes -5 and 9
// from series 2. When series 2 stands alone in group 1, X starts at 1, since its point at X = 0 is
// a hole.
INSTANTIATE_TEST_SUITE_P(
    States, DataRangeTest,
    ::testing::Values(RangeCase{1, 1, 1, {0, 10}, {-5, 9}, {100, 100}},
                      // Hidden series still count.
                      RangeCase{2, 2, 2, {0, 10}, {-5, 9}, {100, 100}},
                      // Excluded ones do not; the hole at X = 3 leaves X ending at 2.
                      RangeCase{1, 3, 3, {0, 2}, {1, 4}, {0, 0}},
                      RangeCase{3, 1, 3, {1, 3}, {-5, 9}, {0, 0}},
                      RangeCase{3, 3, 1, {10, 10}, {0, 0}, {100, 100}},
                      RangeCase{3, 3, 3, {0, 0}, {0, 0}, {0, 0}}));

TEST(ChartModel, StackedGroupsRangeOverTheSums) {
    Chart c;
    ChartData& d = c.ChartGroups(1).Data();
    d.SetNumSeries(2);
    d.CopyXVectorIn(1, {0, 1});
    d.CopyYVectorIn(1, {1, 2});
    d.CopyYVectorIn(2, {3, H});
    c.ChartGroups(1).SetIsStacked(true);
    // At X = 0 the stack reaches 1 and then 1 + 3 = 4; at X = 1 the hole adds nothing to the 2.
    // The lowest step of a stack counts as well as its top, so the range starts at 1 and not at 2.
    ExpectRange(c, 2, {1, 4});
    // A stacking bar chart stacks without the flag.
    c.ChartGroups(1).SetIsStacked(false);
    c.ChartGroups(1).SetChartType(charttype::StackingBar);
    ExpectRange(c, 2, {1, 4});
    c.ChartGroups(1).SetChartType(charttype::Plot);
    // Unstacked, the values 1, 2 and 3 count by themselves.
    ExpectRange(c, 2, {1, 3});
}

TEST(ChartModel, AutomaticBoundsFollowTheDataUntilSet) {
    Chart c;
    ChartData& d = c.ChartGroups(1).Data();
    d.SetNumSeries(1);
    d.CopyXVectorIn(1, {5, 6, 7});
    d.CopyYVectorIn(1, {0.3, 9.2, 4});
    Axis& x = c.ChartArea().Axes("X");
    Axis& y = c.ChartArea().Axes("Y");
    // X takes the ends of the data as they are, while Y below is widened from 0.3 and 9.2 to whole
    // tick steps.
    EXPECT_DOUBLE_EQ(x.Min(), 5);
    EXPECT_DOUBLE_EQ(x.Max(), 7);
    EXPECT_DOUBLE_EQ(y.Min(), 0);  // rounded outward to the tick step
    EXPECT_DOUBLE_EQ(y.Max(), 10);
    y.SetMin(2);
    y.SetMax(3);
    EXPECT_FALSE(y.MinIsDefault());
    // Replaces the 9.2 by 50. The fixed bounds must not move, although the data range does.
    d.SetY(1, 2, 50);
    EXPECT_DOUBLE_EQ(y.Min(), 2);
    EXPECT_DOUBLE_EQ(y.Max(), 3);
    EXPECT_DOUBLE_EQ(y.DataMax(), 50);
    // Handing the bounds back to the chart drops the 2 and 3 and fits the data as it is now, 0.3
    // to 50.
    y.SetMinIsDefault(true);
    y.SetMaxIsDefault(true);
    EXPECT_DOUBLE_EQ(y.Min(), 0);
    EXPECT_DOUBLE_EQ(y.Max(), 50);
}

TEST(ChartModel, SeriesAndPointsAreNumberedFromOne) {
    Chart c;
    ChartData& d = c.ChartGroups(1).Data();
    d.SetNumSeries(2);
    d.SetNumPoints(1, 3);
    d.SetNumPoints(2, 3);
    EXPECT_EQ(d.Y(1, 3), H);  // new points are holes
    d.SetX(2, 3, 42);          // array layout: the shared X of series 1
    EXPECT_EQ(d.X(1, 3), 42);
    d.SetY(2, 1, 7);
    EXPECT_EQ(d.Y(2, 1), 7);
    // Point 0, point 4 of three, series 3 of two and chart group 3 all raise error 9: numbering
    // starts at one and ends at the count.
    EXPECT_EQ(ErrorOf([&] { d.Y(1, 0); }), 9);
    EXPECT_EQ(ErrorOf([&] { d.Y(1, 4); }), 9);
    EXPECT_EQ(ErrorOf([&] { d.Y(3, 1); }), 9);
    EXPECT_EQ(ErrorOf([&] { c.ChartGroups(3); }), 9);

    // After the switch each series has its own X values, so writing to series 2 leaves the 42 in
    // series 1 alone.
    d.SetLayout(datalayout::General);
    d.SetX(2, 3, 5);
    EXPECT_EQ(d.X(1, 3), 42);
    EXPECT_EQ(d.X(2, 3), 5);

    // Copying five values into a series of three points makes it longer, but adds no X values for
    // the new points.
    d.CopyYVectorIn(1, {1, 2, 3, 4, 5});
    EXPECT_EQ(d.NumPoints(1), 5);
    EXPECT_EQ(d.X(1, 5), H);  // no X value for it yet
    d.SetNumSeries(1);
    EXPECT_EQ(d.NumSeries(), 1);
    // The style of a series goes with it when the number of series shrinks.
    EXPECT_EQ(ErrorOf([&] { c.ChartGroups(1).Styles(2); }), 9);
}

TEST(ChartModel, CodesOutsideTheirRangesAreRefused) {
    Chart c;
    ChartGroup& g = c.ChartGroups(1);
    // Series 1 has to exist, or the calls on its style would fail with the index error 9 instead
    // of the refusal tested here.
    g.Data().SetNumSeries(1);
    const std::vector<std::function<void()>> bad = {
        [&] { g.SetChartType(0); },
        [&] { g.SetChartType(6); },
        [&] { g.Data().SetLayout(3); },
        [&] { g.SetSeriesDisplay(1, 4); },
        [&] { g.Styles(1).Line().SetPattern(8); },
        [&] { g.Styles(1).Symbol().SetShape(17); },
        [&] { g.Styles(1).Fill().SetPattern(18); },
        [&] { c.ChartArea().View3D().SetShading(4); },
        [&] { c.ChartArea().Axes(1).TimeScale().SetUnit(8); },
        [&] { c.ChartArea().Axes(1).SetAnnotationMethod(4); },
        [&] { c.ChartLabels().Add().SetAnchor(3); },
    };
    // The index printed on failure counts from zero in the list above, so 4 is the line pattern.
    for (size_t i = 0; i < bad.size(); ++i) EXPECT_EQ(ErrorOf(bad[i]), chartErr::InvalidValue) << i;
}

TEST(ChartModel, ChartTypeAndStackingRoundTrip) {
    Chart c;
    for (int type = 1; type <= 5; ++type)
        for (bool stacked : {false, true})
            for (int g = 1; g <= 2; ++g) {
                // Runs through the 20 combinations of five types, two flags and two groups on one
                // chart, so each setting also has to replace the one before it.
                c.ChartGroups(g).SetChartType(type);
                c.ChartGroups(g).SetIsStacked(stacked);
                EXPECT_EQ(c.ChartGroups(g).ChartType(), type);
                EXPECT_EQ(c.ChartGroups(g).IsStacked(), stacked);
            }
    // Setting a type keeps the stacking flag.
    c.ChartGroups(1).SetIsStacked(true);
    // A stacking bar chart stacks whatever the flag says, so passing through that type is where
    // the flag might get lost.
    c.ChartGroups(1).SetChartType(charttype::StackingBar);
    c.ChartGroups(1).SetChartType(charttype::Pie);
    EXPECT_TRUE(c.ChartGroups(1).IsStacked());
}

TEST(ChartModel, SeriesLabelsAreAnOrderedCollection) {
    Chart c;
    SeriesLabelCollection& labels = c.ChartGroups(2).SeriesLabels();
    labels.Add("A: one");
    labels.Add("B: two");
    labels.Add("C: three");
    // The labels after the removed one move up, so "C: three" becomes number 2 and number 3 no
    // longer exists.
    labels.Remove(2);
    ASSERT_EQ(labels.Count(), 2);
    EXPECT_EQ(labels.Item(2).Text(), "C: three");
    labels.Item(1).SetText("A: renamed");
    EXPECT_EQ(labels.Item(1).Text(), "A: renamed");
    EXPECT_EQ(ErrorOf([&] { labels.Item(3).SetText("x"); }), 9);
    labels.RemoveAll();
    EXPECT_EQ(labels.Count(), 0);
    // Each group has its own labels; those added to group 2 never appeared in group 1.
    EXPECT_EQ(c.ChartGroups(1).SeriesLabels().Count(), 0);
}

TEST(ChartModel, AxesAndMarkersByNumberOrName) {
    Chart c;
    // Addresses are compared, not values: the name, in either case, must lead to the very same
    // axis as the number.
    EXPECT_EQ(&c.ChartArea().Axes("x"), &c.ChartArea().Axes(1));
    EXPECT_EQ(&c.ChartArea().Axes("Y"), &c.ChartArea().Axes(2));
    EXPECT_EQ(&c.ChartArea().Axes("y2"), &c.ChartArea().Axes(3));
    // An unknown name raises 5, while a number out of range raises 9.
    EXPECT_EQ(ErrorOf([&] { c.ChartArea().Axes("Z"); }), 5);
    EXPECT_EQ(ErrorOf([&] { c.ChartArea().Axes(4); }), 9);
    EXPECT_EQ(ErrorOf([&] { c.ChartArea().Markers("Z"); }), 5);

    Marker& mx = c.ChartArea().Markers("X");
    // Both counters are read before the marker is touched, to see which of them its setters
    // advance.
    const uint64_t look = c.LookGeneration(), overlay = c.OverlayGeneration();
    mx.SetIsShowing(true);
    mx.SetValue(12.5);
    mx.SetChartGroup(2);
    EXPECT_TRUE(c.ChartArea().Markers("x").IsShowing());
    EXPECT_EQ(mx.Value(), 12.5);
    EXPECT_EQ(mx.ChartGroup(), 2);
    // Moving a marker redraws only the overlay.
    EXPECT_EQ(c.LookGeneration(), look);
    EXPECT_GT(c.OverlayGeneration(), overlay);
}

TEST(ChartModel, BatchModeHoldsRedrawsUntilCleared) {
    Chart c;
    int calls = 0;
    c.SetChangeHandler([&](int) { ++calls; });
    c.Header().SetText("one");
    EXPECT_EQ(calls, 1);
    // From here on changes are remembered but not reported.
    c.SetIsBatched(true);
    c.Header().SetText("two");
    c.ChartGroups(1).Data().SetNumSeries(3);
    {
        // A nested caller saves and restores the flag.
        bool saved = c.IsBatched();
        c.SetIsBatched(true);
        c.Footer().SetText("three");
        // Puts back true, because the outer batch was already running. A nested caller that simply
        // cleared the flag would set off the redraw too early.
        c.SetIsBatched(saved);
    }
    EXPECT_EQ(calls, 1);
    c.SetIsBatched(false);
    // The changes held back, to header, data and footer, arrive as one call.
    EXPECT_EQ(calls, 2);
    c.SetIsBatched(true);
    c.SetIsBatched(false);  // nothing changed: no redraw
    EXPECT_EQ(calls, 2);
}

TEST(ChartModel, AlarmZoneNamesMustBeUnique) {
    Chart c;
    AlarmZoneCollection& zones = c.ChartArea().AlarmZones();
    zones.Add("Zone1");
    // Names are compared without regard to case, and a refused Add leaves the collection as it
    // was.
    EXPECT_EQ(ErrorOf([&] { zones.Add("zone1"); }), chartErr::DuplicateName);
    EXPECT_EQ(zones.Count(), 1);
    // The dialog's way of finding a free name.
    int n = 1;
    // With Zone1 present, 1 is refused as a duplicate and 2 is accepted, so the loop ends at 2. A
    // different error stops the test, which keeps the loop from running on.
    for (;; ++n) {
        try {
            zones.Add("Zone" + std::to_string(n));
            break;
        } catch (const RuntimeError& e) {
            ASSERT_EQ(e.Number(), chartErr::DuplicateName);
        }
    }
    EXPECT_EQ(n, 2);
    AlarmZone& z2 = zones.Item(2);
    // Renaming to a name in use has an error number of its own, different from the one Add raises,
    // and the zone keeps its old name.
    EXPECT_EQ(ErrorOf([&] { z2.SetName("ZONE1"); }), chartErr::NameTaken);
    EXPECT_EQ(z2.Name(), "Zone2");
    EXPECT_EQ(ErrorOf([&] { z2.SetName("zone2"); }), 0);  // its own name, other case
    z2.SetName("Peak");
    zones.Remove(1);
    // Removing a zone frees its name for use again. Peak has moved to place 1 and the new Zone1
    // follows it, so item 3 is out of range.
    EXPECT_EQ(ErrorOf([&] { zones.Add("Zone1"); }), 0);
    EXPECT_EQ(zones.Item(1).Name(), "Peak");
    EXPECT_EQ(ErrorOf([&] { zones.Item(3); }), 9);

    AlarmZone& z = zones.Item(1);
    z.SetLowerExtent(10);
    z.SetUpperExtent(20);
    z.SetPattern(11);
    // A negative colour is kept as given, not rejected or turned into another value.
    z.SetForegroundColor(-1);
    z.SetBackgroundColor(0x808080);
    z.SetIsShowing(false);
    EXPECT_EQ(z.LowerExtent(), 10);
    EXPECT_EQ(z.UpperExtent(), 20);
    EXPECT_EQ(z.Pattern(), 11);
    EXPECT_EQ(z.ForegroundColor(), -1);
    EXPECT_EQ(z.BackgroundColor(), 0x808080);
    EXPECT_FALSE(z.IsShowing());
}

TEST(ChartModel, ChartLabelsAttachByDataIndex) {
    Chart c;
    ChartLabelCollection& labels = c.ChartLabels();
    ChartLabel& a = labels.Add();
    a.SetAttachMethod(attach::DataIndex);
    // The index is read back below through the collection, which shows that the settings made
    // through this reference reached the stored label.
    a.SetAttachDataIndex({2, 3, 4});
    a.SetText("New Label");
    a.SetIsConnected(true);
    a.SetAnchor(anchor::SouthWest);
    a.SetOffset(25);
    labels.Add().SetText("second");
    ASSERT_EQ(labels.Count(), 2);
    EXPECT_EQ(labels.Item(1).AttachDataIndex(), (DataIndex{2, 3, 4}));
    EXPECT_EQ(labels.Item(1).Anchor(), anchor::SouthWest);
    EXPECT_EQ(labels.Item(1).Offset(), 25);
    EXPECT_TRUE(labels.Item(1).IsConnected());
    // The second label becomes number 1, so removing number 2 afterwards fails.
    labels.Remove(1);
    EXPECT_EQ(labels.Item(1).Text(), "second");
    EXPECT_EQ(ErrorOf([&] { labels.Remove(2); }), 9);
}

TEST(ChartModel, ActionMapFindsMappedInput) {
    Chart c;
    ActionMapCollection& map = c.ActionMaps();
    // Zero means that nothing is mapped to the input.
    EXPECT_EQ(map.Find(action::LeftDown, 0, 0), 0);
    map.Add(action::LeftDown, 0, 0, action::StartInteractive);
    map.Add(action::MouseMove, action::ModLeftButton, 0, action::Rotate);
    EXPECT_EQ(map.Find(action::MouseMove, action::ModLeftButton, 0), action::Rotate);
    // The modifiers must match exactly: with Shift added to the left button, the mapping for the
    // button alone does not apply.
    EXPECT_EQ(map.Find(action::MouseMove, action::ModLeftButton | action::ModShift, 0), 0);
    map.RemoveAll();
    EXPECT_EQ(map.Count(), 0);
}

TEST(ChartModel, RegionsOfTheControl) {
    Chart c;
    c.SetSize(600, 400);
    c.Header().SetText("Header");
    c.Footer().SetText("Footer");
    c.Legend().SetIsShowing(true);
    c.ChartGroups(1).Data().SetNumSeries(1);
    c.ChartGroups(1).SeriesLabels().Add("A: series");
    const ChartLayout& L = c.Layout();
    // 300 is the middle of the 600 pixels, and one pixel inside the edge is enough to hit the
    // header or footer.
    EXPECT_EQ(c.RegionAt(300, L.header.Top + 1), region::Header);
    EXPECT_EQ(c.RegionAt(300, L.footer.Bottom - 1), region::Footer);
    EXPECT_EQ(c.RegionAt(L.legend.Left + 2, (L.legend.Top + L.legend.Bottom) / 2), region::Legend);
    EXPECT_EQ(c.RegionAt(L.plot.Left + 5, L.plot.Top + 5), region::ChartArea);
    // The axis labels belong to the chart area too.
    EXPECT_EQ(c.RegionAt(L.plot.Left - 10, L.plot.Top + 5), region::ChartArea);
    EXPECT_EQ(c.RegionAt(1, 200), region::Background);
    EXPECT_EQ(c.RegionAt(-1, 10), region::Outside);
    // Coordinates run from 0 to 599, so 600 already lies outside the control.
    EXPECT_EQ(c.RegionAt(600, 10), region::Outside);
    Rect plot = c.PlotRect();
    EXPECT_FALSE(plot.IsEmpty());
    EXPECT_LT(plot.Right, L.legend.Left);
}

TEST(ChartModel, LegendOnlyChartHasNoPlot) {
    Chart c;
    c.SetSize(200, 150);
    c.ChartArea().SetIsShowing(false);
    c.Legend().SetIsShowing(true);
    ChartGroup& g = c.ChartGroups(1);
    g.Data().SetNumSeries(3);
    for (const char* t : {"A: a", "B: b", "C: c"}) g.SeriesLabels().Add(t);
    // An excluded series loses its legend entry, so the third label becomes the second entry.
    g.SetSeriesDisplay(2, display::Exclude);
    const ChartLayout& L = c.Layout();
    EXPECT_FALSE(L.plotShowing);
    EXPECT_TRUE(c.PlotRect().IsEmpty());
    ASSERT_EQ(L.legendEntries.size(), 2u);
    EXPECT_EQ(L.legendEntries[1].text, "C: c");
    // The centre of the 200 by 150 control: without a plot, the legend is what lies there.
    EXPECT_EQ(c.RegionAt(100, 75), region::Legend);
    // Series and point start at -1, so the zeros expected below must have been written by the
    // call. Numbering starts at one, so zero stands for no series and no point.
    long s = -1, p = -1, d = 0;
    g.CoordToDataIndex(100, 75, focus::X, s, p, d);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(p, 0);
}

TEST(ChartModel, NumberFormatsOfAxisLabels) {
    Chart c;
    Axis& y = c.ChartArea().Axes(2);
    // The second argument is the tick step, which decides the decimals: 0.25 needs two, 500 none
    // and 0.1 one.
    EXPECT_EQ(y.FormatValue(0.5, 0.25), "0.50");
    EXPECT_EQ(y.FormatValue(1500, 500), "1500");
    // A tiny negative remainder near zero must not be shown as "-0.0".
    EXPECT_EQ(y.FormatValue(-1e-17, 0.1), "0.0");
    y.SetNumberFormat(numberformat::Percent);
    y.SetPrecision(0);
    // Percent shows the value times 100; with the precision set to 0 the label has no decimals.
    EXPECT_EQ(y.FormatValue(0.25, 0.05), "25%");
    y.SetNumberFormat(numberformat::Currency);
    y.SetPrecision(2);
    EXPECT_EQ(y.FormatValue(1234.5, 500), "$1,234.50");
}

TEST(ChartModel, View3DSettingsAreKept) {
    Chart c;
    View3DPart& v = c.ChartArea().View3D();
    v.SetDepth(150);  // beyond a dialog's slider, kept as given
    v.SetElevation(20);
    v.SetRotation(35);
    v.SetShading(shading::Dithered);
    EXPECT_EQ(v.Depth(), 150);
    EXPECT_EQ(v.Elevation(), 20);
    EXPECT_EQ(v.Rotation(), 35);
    EXPECT_EQ(v.Shading(), shading::Dithered);
    // There is a lower limit even so: a negative depth is refused.
    EXPECT_EQ(ErrorOf([&] { v.SetDepth(-1); }), chartErr::InvalidValue);
}

// An X title wider than the plot takes the room beside it, centred under the
// plot as far as the chart area allows; one that fits keeps the plot's width.
TEST(ChartModel, AnXTitleWiderThanThePlotTakesTheChartAreasRoom) {
    Chart c;
    c.SetSize(200, 120);
    c.ChartGroups(1).Data().SetNumSeries(1);
    c.ChartGroups(1).Data().CopyXVectorIn(1, {1, 2});
    // Values in the millions need wide Y labels, which leave a plot narrower than the chart area.
    c.ChartGroups(1).Data().CopyYVectorIn(1, {1e6, 1.5e6});
    Axis& x = c.ChartArea().Axes(1);
    x.Title().SetText("X");
    EXPECT_EQ(c.Layout().xTitle.Left, c.Layout().plot.Left);
    EXPECT_EQ(c.Layout().xTitle.Right, c.Layout().plot.Right);
    x.Title().SetText(std::string(40, 'W'));
    // Fetched again after the title changed, because the short title's layout no longer applies.
    const ChartLayout& L = c.Layout();
    const int need = c.MeasureText(x.Title().Font(), x.Title().Text()).width;
    // Makes sure that the long title really is wider than the plot; otherwise the checks below
    // would prove nothing.
    ASSERT_GT(need, L.plot.Width());
    // The title gets the width it needs, up to that of the chart area: a need of 500 in an area of
    // 180 gives 180.
    EXPECT_EQ(L.xTitle.Width(), std::min(need, L.chartArea.Width()));
    EXPECT_GE(L.xTitle.Left, L.chartArea.Left);
    EXPECT_LE(L.xTitle.Right, L.chartArea.Right);
    EXPECT_LE(L.xTitle.Left, L.plot.Left);
}
