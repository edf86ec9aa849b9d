// The percentile view: duration curves and distributions against values
// computed with numpy (np.percentile, linear) and by hand, the bin choices and
// their setting, and the view's grid, charts and autoscale.
#include <QAction>

#include "app/core/modFormatting.h"
#include "app/core/modRegistry.h"
#include "app/model/modStatistics.h"
#include "app/views/frmViewPercentile.h"
#include "app/views/frmViewPercentileStatistics.h"
#include "app/views/tests/StatisticalViewFrameTestSupport.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Toolbar.h"

using namespace statviewtest;
using percentileview::ComputePercentiles;

namespace {
// Sorted these are 1, 1, 2, 3, 4, 5, 6, 9: eight values with a repeat at the bottom, a range of 8
// and a gap between 6 and 9 that leaves one of four equal bins empty.
const std::vector<double> kValues{3, 1, 4, 1, 5, 9, 2, 6};
}

// A percentile sits at position p * (n - 1) in the sorted values, with linear steps between
// neighbours. For 25% that is 0.25 * 7 = 1.75, three quarters of the way from 1 to 2, hence 1.75.
TEST(PercentileStatistics, CurveAndHoursMatchNumpyAndHandCounts) {
    // np.percentile([3,1,4,1,5,9,2,6], [0,25,50,75,100]) = [1, 1.75, 3.5, 5.25, 9].
    // Bins from 1 in steps of 8/3: 1,1,2,3 | 4,5,6 | - | 9.
    struct Case {
        int32_t rate;
        std::vector<double> hours;
    };
    // Hours are the sample count of a bin times the rate in seconds over 3600. The four samples of
    // the first bin give 4 hours at 3600, 1 hour at 900 and 96 hours at 86400, while the curve
    // does not depend on the rate.
    for (const Case& c : {Case{3600, {4, 3, 0, 1}}, Case{900, {1, 0.75, 0, 0.25}}, Case{86400, {96, 72, 0, 24}}}) {
        SCOPED_TRACE(c.rate);
        const auto r = ComputePercentiles(*profile(kValues, oledate::DateSerial(2010, 1, 4), c.rate), 4, 0);
        expectSeries(r.Curve, {1, 1.75, 3.5, 5.25, 9});
        expectSeries(r.Hours, c.hours);
    }
}

// The missing sample leaves the curve as it was with eight values. The hours of a single bin still
// come to 9, one for each sample with the missing one included, so the one-bin case does not
// follow the rule of the finer bins.
TEST(PercentileStatistics, MissingSamplesTakeNoPartButOneBinCountsThemAll) {
    std::vector<double> v = kValues;
    v.insert(v.begin() + 2, M);
    const auto p = profile(v);
    expectSeries(ComputePercentiles(*p, 4, 0).Curve, {1, 1.75, 3.5, 5.25, 9});
    const auto one = ComputePercentiles(*p, 1, 0);
    expectSeries(one.Curve, {1, 9});
    expectSeries(one.Hours, {9});
}

TEST(PercentileStatistics, NoUsableValueGivesAllMissingBinsForEveryCount) {
    const auto p = profile(flat(12, M));
    for (int32_t b : percentileview::FrequencyBinChoices()) {
        SCOPED_TRACE(b);
        const auto r = ComputePercentiles(*p, b, 0);
        // The curve holds the edges of the bins and the hours hold the bins themselves, so the
        // first result is one element longer than the second even when nothing can be computed.
        expectSeries(r.Curve, flat(static_cast<size_t>(b) + 1, M));
        expectSeries(r.Hours, flat(static_cast<size_t>(b), M));
    }
}

TEST(PercentileStatistics, EqualValuesGiveAFlatCurveAndNoDistribution) {
    const auto r = ComputePercentiles(*profile(flat(6, 4)), 4, 0);
    expectSeries(r.Curve, flat(5, 4));
    // With lowest and highest value both 4 there is no range to cut into bins, so the hours come
    // back as missing and not as zeros.
    expectSeries(r.Hours, flat(4, M));
}

TEST(PercentileStatistics, NormalisationDividesBothResults) {
    const auto p = profile(kValues);
    // Size matters to method 3 alone among these expectations: 4, 3, 0, 1 hours over 2 give 2,
    // 1.5, 0, 0.5. Method 1 divides the curve by its maximum 9, and under method 2 the hours come
    // out divided by 4, so the fullest bin reads 1.
    p->Size = 2;
    expectSeries(ComputePercentiles(*p, 4, 1).Curve, {1.0 / 9, 1.75 / 9, 3.5 / 9, 5.25 / 9, 1});
    expectSeries(ComputePercentiles(*p, 4, 2).Hours, {1, 0.75, 0, 0.25});
    expectSeries(ComputePercentiles(*p, 4, 3).Hours, {2, 1.5, 0, 0.5});
}

// A stored count has to be in the list; lying within its range is not enough. 30 is between the
// accepted 5 and 100 and still becomes 20, as do 0, 200 and -5.
TEST(PercentileStatistics, StoredBinCountsAreCheckedAgainstTheList) {
    const std::pair<int32_t, int32_t> cases[] = {{30, 20}, {5, 5}, {4, 4}, {2, 2}, {1, 1}, {0, 20},
                                                 {100, 100}, {200, 20}, {-5, 20}};
    for (auto [stored, used] : cases) EXPECT_EQ(percentileview::CheckedFrequencyBins(stored), used) << stored;
}

TEST(PercentileStatistics, BinLabels) {
    // Bins count from 1 and are named after their upper edge: bin 3 of 4 runs from 50 to 75
    // percent and is the 75th.
    EXPECT_EQ(percentileview::BinLabel(3, 4), "75th (" + modFormatting::FormatNumberText(50.0) + "-" +
                                                  modFormatting::FormatNumberText(75.0) + "%)");
    // Four characters are compared, enough to check the ordinal ending without depending on how
    // the range after it is formatted.
    EXPECT_EQ(percentileview::BinLabel(1, 100).substr(0, 4), "1st ");
    EXPECT_EQ(percentileview::FrequencyBinText(25), "25 (4% per bin)");
}

// ---------------------------------------------------------------- the view

class PercentileView : public ::testing::Test {
protected:
    // The view reads its bin count and direction from the stored settings when it loads, so a
    // value left by an earlier test would change the row counts expected here. Deleting the key
    // makes each test start from the defaults.
    void SetUp() override {
        viewtest::freshDocument();
        modRegistry::DeleteRegKeyTree("", "PercentileSettings");
    }
    void TearDown() override { viewtest::freshDocument(); }
};

TEST_F(PercentileView, BinChoicesSurviveARestartAndUnknownOnesFallBack) {
    for (auto [stored, used] : {std::pair<const char*, int32_t>{"5", 5}, {"1", 1}, {"30", 20}, {"lots", 20}}) {
        SCOPED_TRACE(stored);
        modRegistry::SaveRegSetting("", "PercentileSettings", "FrequencyBins", Variant(stored));
        // The view is opened after the setting is saved, because a view that is already open would
        // not show how a stored value is read.
        OpenView<frmViewPercentile> v;
        EXPECT_EQ(v->FrequencyBins(), used);
        // The list box must point at the count in use, also after a fallback: with "lots" stored,
        // both the property and the selected entry say 20.
        EXPECT_EQ(v->cboFrequencyBins->ItemData(v->cboFrequencyBins->ListIndex()), used);
    }
    {
        // The inner braces end this view before the next one opens, so the values checked below
        // can have travelled through the stored settings alone.
        OpenView<frmViewPercentile> v;
        v->FrequencyBins(2);
        v->PlotAscending(false);
    }
    OpenView<frmViewPercentile> again;
    EXPECT_EQ(again->FrequencyBins(), 2);
    EXPECT_FALSE(again->PlotAscending());
}

// Left to right as the user meets them: the two sort buttons, then the grid
// toggle, each with its picture and tooltip.
TEST_F(PercentileView, ToolbarButtonsInTheirOrder) {
    OpenView<frmViewPercentile> v;
    std::vector<std::string> keys, tips;
    for (QAction* a : v->tbToolbar->actions()) {
        // Actions without a name or not visible are no buttons to the user, so they are left out
        // of the order.
        if (a->objectName().isEmpty() || !a->isVisible()) continue;
        keys.push_back(a->objectName().toStdString());
        tips.push_back(a->toolTip().toStdString());
        EXPECT_FALSE(a->icon().isNull()) << keys.back();
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"ASCENDING", "DESCENDING", "SHOWGRID"}));
    EXPECT_EQ(tips, (std::vector<std::string>{"Sort Ascending", "Sort Descending", "Hide Data Grid"}));
    // ButtonKey counts from 1 and the vector from 0, hence the i - 1.
    for (int i = 1; i <= v->tbToolbar->ButtonCount(); ++i)
        EXPECT_EQ(v->tbToolbar->ButtonKey(i), keys[static_cast<size_t>(i - 1)]);
}

TEST_F(PercentileView, GridChartsAndDirection) {
    OpenView<frmViewPercentile> v;
    v->FrequencyBins(4);
    openProfiles({profile(kValues)});
    // Three heading rows come before the bins, so bin k is in row k + 2. The columns are the
    // labels and then two for the profile: curve value and hours.
    ASSERT_EQ(v->grid->Rows(), 3 + 4);
    ASSERT_EQ(v->grid->Cols(), 3);
    EXPECT_EQ(v->grid->TextMatrix(0, 0), "Percentile (Bin)");
    EXPECT_EQ(v->grid->TextMatrix(2, 1), "Peak kW");
    EXPECT_EQ(v->grid->TextMatrix(2, 2), "Hours");
    // A row shows the curve at the upper edge of its bin. Row 3 is the first bin and reads 1.75,
    // not the minimum 1; row 6 is the last and reads the maximum 9.
    EXPECT_EQ(v->grid->TextMatrix(3, 1), modFormatting::FormatNumberText(1.75));
    EXPECT_EQ(v->grid->TextMatrix(6, 1), modFormatting::FormatNumberText(9.0));
    EXPECT_EQ(v->grid->TextMatrix(3, 2), modFormatting::FormatNumberText(4.0));
    EXPECT_EQ(v->charts[0]->Header().Text(), "Load Duration");
    EXPECT_EQ(v->charts[1]->ChartArea().Axes(2).Title().Text(), "Hours");
    EXPECT_EQ(v->charts[0]->ChartArea().Axes(1).Title().Text(), "Percent of Time Demand is Below");
    // The curve has a point at each of the five bin edges, while the hours below it are placed at
    // the bin centres: (1 - 0.5) / 4 = 0.125 for the first.
    EXPECT_EQ(v->charts[0]->ChartGroups(1).Data().XValues(1), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(v->charts[1]->ChartGroups(1).Data().XValues(1), (std::vector<double>{0.125, 0.375, 0.625, 0.875}));
    EXPECT_EQ(v->charts[0]->ChartGroups(1).ChartType(), chart::charttype::Plot);
    EXPECT_FALSE(v->charts[0]->ChartArea().Axes(1).IsReversed());

    v->tbToolbar->Action("DESCENDING")->trigger();
    EXPECT_FALSE(v->PlotAscending());
    EXPECT_TRUE(v->charts[1]->ChartArea().Axes(1).IsReversed());
    // Descending order turns the chart axis round and leaves the grid alone: the first bin is
    // still in row 3.
    EXPECT_EQ(v->grid->TextMatrix(3, 1), modFormatting::FormatNumberText(1.75));

    v->FrequencyBins(2);  // a new bin count rebuilds the grid
    ASSERT_EQ(v->grid->Rows(), 3 + 2);
    // With two bins the curve is drawn as bars, where four bins gave a plotted line.
    EXPECT_EQ(v->charts[0]->ChartGroups(1).ChartType(), chart::charttype::Bar);
}

TEST_F(PercentileView, NormalisedValuesAndTheirUnitsAgree) {
    // The method is set before the view loads and the profile arrives, so grid and charts are
    // filled with normalised values from the start. The top row then holds 9 / 9 = 1, written as a
    // percentage.
    modMain::Document().NormalizationMethod = 1;
    OpenView<frmViewPercentile> v;
    v->FrequencyBins(4);
    openProfiles({profile(kValues)});
    EXPECT_EQ(v->grid->TextMatrix(2, 1), "Peak kW%");
    EXPECT_EQ(v->grid->TextMatrix(6, 1), modFormatting::FormatPercentText(1.0));
    EXPECT_EQ(v->charts[0]->ChartArea().Axes(2).Title().Text(), "kW%");
    EXPECT_EQ(v->charts[0]->ChartArea().Axes(2).NumberFormat(), chart::numberformat::Percent);
}

TEST_F(PercentileView, AutoscaleResetsTheAxesAsked) {
    OpenView<frmViewPercentile> v;
    chart::Chart2D* c = v->charts[0];
    chart::ChartAreaPart& area = c->ChartArea();
    // The limits 0.2 and 0.4 differ from both the defaults and the 0 to 1 of the percent axis, so
    // an axis that was not reset can be told apart.
    for (int a = 1; a <= 3; ++a) {
        area.Axes(a).SetMin(0.2);
        area.Axes(a).SetMax(0.4);
    }
    // The argument is a set of bits: 1 for the first axis, 2 for the second, 4 for the third, so
    // the 6 further down means the second and third together.
    int32_t axes = 1;
    v->Autoscale(c, axes);
    EXPECT_EQ(area.Axes(1).Min(), 0);
    EXPECT_EQ(area.Axes(1).Max(), 1);
    EXPECT_FALSE(area.Axes(2).MinIsDefault());
    axes = 6;
    v->Autoscale(c, axes);
    EXPECT_TRUE(area.Axes(2).MinIsDefault() && area.Axes(2).MaxIsDefault());
    EXPECT_TRUE(area.Axes(3).MinIsDefault() && area.Axes(3).MaxIsDefault());
    // The first axis keeps explicit limits of 0 and 1, since its values are fractions of the time;
    // the other two go back to limits the chart chooses.
    EXPECT_FALSE(area.Axes(1).MinIsDefault());
}

TEST(PercentileStatistics, DurationCurveBySelectionEqualsTheSortedCurve) {
    std::vector<double> values;
    // A fixed seed gives the same values on each run, and the unsigned arithmetic wraps round by
    // definition. The remainder of 1000 leaves many duplicates among the 5000 values.
    uint32_t seed = 12345;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        values.push_back(i % 37 == 0 ? M : static_cast<double>(seed % 1000) / 7.0);
    }
    values[4000] = 1e9;  // one far value: nearly everything shares the first bucket
    // Because index 0 is missing, the length 2 leaves a single usable value. 3999 stops short of
    // the far value at index 4000, and 5000 takes it in.
    for (size_t n : {size_t{2}, size_t{3}, size_t{17}, size_t{3999}, size_t{5000}})
        for (int32_t b : percentileview::FrequencyBinChoices()) {
            SCOPED_TRACE(std::to_string(n) + " values, " + std::to_string(b) + " bins");
            std::vector<double> v(values.begin(), values.begin() + static_cast<long>(n));
            // Each routine gets a copy of its own, so the order one of them may leave behind
            // cannot help or disturb the other.
            std::vector<double> sorted = v;
            const std::vector<double> expected = modStatistics::PercentileCurve(sorted, b, true).data;
            // The comparison is exact, without tolerance: selecting must interpolate between the
            // same two neighbours in the same way as sorting does.
            EXPECT_EQ(percentileview::DurationCurve(v, b), expected);
        }
}
