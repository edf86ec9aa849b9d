// The aggregate view: per-period statistics against hand-computed values,
// normalisation, and the view's grid, charts, settings and layout changes.
#include <QCheckBox>
#include <QFontMetrics>

#include "app/core/modFormatting.h"
#include "app/core/modRegistry.h"
#include "app/model/modInterval.h"
#include "app/views/frmViewAggregate.h"
#include "app/views/frmViewAggregateStatistics.h"
#include "app/views/tests/StatisticalViewFrameTestSupport.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/TabContainer.h"

using namespace statviewtest;
using aggregateview::ComputeAggregate;

namespace {


// Day 1: 1, 2, ..., 24. Day 2: 5 each hour but 05:00, which is missing.
clsLoadshapeRef twoDays() {
    std::vector<double> v;
    for (int h = 1; h <= 24; ++h) v.push_back(h);
    // Resizing appends the second day only: the 24 values already there stay, and indexes 24 to 47
    // become 5. Index 29 is then 24 + 5, the 05:00 hour of day 2.
    v.resize(48, 5);
    v[29] = M;
    return profile(v);
}

}  // namespace

// Interval 0 splits the 48 hours into two days. Day 1 sums to 24 * 25 / 2 = 300; day 2 has 23
// present hours of 5, so 115. The third argument switches the totals to a running sum, the fourth
// selects the normalisation, with 0 leaving the figures as they are.
TEST(AggregateStatistics, DailyFiguresMatchHandComputedValues) {
    const auto a = ComputeAggregate(0, *twoDays(), false, 0);
    ASSERT_EQ(a.Periods, 2);
    expectSeries(a.Totals, {300, 115});
    expectSeries(a.PercentMissing, {0, 1.0 / 24});
    expectSeries(a.MaxDemand, {24, 5});
    // A peak is stamped with its sample's offset from the start: the 24 sits at index 23, hence 23
    // / 24 of a day.
    expectSeries(a.PeakTimes, {kStart + 23.0 / 24, kStart + 1});  // the first of equal peaks
    expectSeries(a.MinDemand, {1, 5});
    // The average divides by the hours present, not by the length of the day: 115 / 23 = 5.
    // Dividing by 24 would give about 4.79 and pull day 2's load factor below 1.
    expectSeries(a.AvgDemand, {12.5, 5});
    expectSeries(a.LoadFactors, {12.5 / 24, 1});
    expectSeries(a.DemandRanges, {23, 0});
    expectSeries(ComputeAggregate(0, *twoDays(), true, 0).Totals, {300, 415});
}

// Mode 1 divides a series by its own largest value, so the divisors differ: 300 for the totals, 24
// for the maxima, 5 for the minima, 12.5 for the averages and 23 for the ranges. Load factors and
// missing shares are ratios already and must come through unchanged.
TEST(AggregateStatistics, NormalisationDividesTheDemandAndConsumptionSeries) {
    auto p = twoDays();
    const auto a = ComputeAggregate(0, *p, false, 1);
    expectSeries(a.Totals, {1, 115.0 / 300});
    expectSeries(a.MaxDemand, {1, 5.0 / 24});
    expectSeries(a.MinDemand, {0.2, 1});
    expectSeries(a.AvgDemand, {1, 0.4});
    expectSeries(a.DemandRanges, {1, 0});
    expectSeries(a.LoadFactors, {12.5 / 24, 1});
    expectSeries(a.PercentMissing, {0, 1.0 / 24});
    // Mode 3 divides by the profile's Size. A size of zero has to give missing values rather than
    // infinities, while the load factors, which are not normalised, keep their values.
    p->Size = 0;
    const auto bySize = ComputeAggregate(0, *p, false, 3);
    expectSeries(bySize.MaxDemand, {M, M});
    expectSeries(bySize.LoadFactors, {12.5 / 24, 1});
}

// Day 2 has no data at all, so its total is missing instead of repeating 48. Day 3 still adds to
// what day 1 left: 48 + 24 * 3 = 120. A period without a peak gets the time 0, not the missing
// marker, so callers must look at the demand before using the time.
TEST(AggregateStatistics, PeriodWithoutDataIsMissingAndTheCumulativeTotalCarriesOn) {
    std::vector<double> v = flat(24, 2);
    v.resize(48, M);
    v.resize(72, 3);
    const auto a = ComputeAggregate(0, *profile(v), true, 0);
    expectSeries(a.Totals, {48, M, 120});
    expectSeries(a.MaxDemand, {2, M, 3});
    EXPECT_EQ(a.PeakTimes[1], 0);
}

// ---------------------------------------------------------------- the view

class AggregateView : public ::testing::Test {
protected:
    void SetUp() override {
        viewtest::freshDocument();
        // Stored settings outlive a view, so they are cleared here; otherwise one test's interval
        // or cumulative flag would be the starting state of the next.
        modRegistry::DeleteRegKeyTree("", "AggregateSettings");
    }
    void TearDown() override { viewtest::freshDocument(); }
};

TEST_F(AggregateView, GridAndChartsByDay) {
    OpenView<frmViewAggregate> v;
    v->AggregationInterval(0);
    openProfiles({twoDays()});
    // Three heading rows come before the two days, and one label column before the six statistics,
    // so day n is in row n + 2.
    ASSERT_EQ(v->grid->Rows(), 5);
    ASSERT_EQ(v->grid->Cols(), 7);
    EXPECT_EQ(v->grid->TextMatrix(0, 0), "Day");
    EXPECT_EQ(v->grid->TextMatrix(2, 1), "Total kWh");
    EXPECT_EQ(v->grid->TextMatrix(2, 4), "Peak kW");
    EXPECT_EQ(v->grid->TextMatrix(2, 6), "Load Factor");
    EXPECT_EQ(v->grid->TextMatrix(3, 1), modFormatting::FormatNumberText(300.0));
    EXPECT_EQ(v->grid->TextMatrix(4, 2), modFormatting::FormatPercentText(1.0 / 24));
    EXPECT_EQ(v->grid->TextMatrix(3, 6), modFormatting::FormatPercentText(12.5 / 24));
    EXPECT_EQ(v->grid->TextMatrix(3, 3),
              modFormatting::FormatAnyText(Variant::Date(kStart + 23.0 / 24), "ddd mmm d, yyyy h:NnAMPM", 1, 1));
    const char* headers[] = {"Minimum Demand", "Maximum Demand", "Average Demand",
                             "Demand Range",   "Load Factor",    "Total Consumption"};
    // The charts array counts from 0, whereas chart groups, series and axes count from 1.
    for (int c = 0; c < 6; ++c) EXPECT_EQ(v->charts[static_cast<size_t>(c)]->Header().Text(), headers[c]);
    EXPECT_EQ(v->charts[1]->ChartGroups(1).Data().YValues(1), (std::vector<double>{24, 5}));
    EXPECT_EQ(v->charts[4]->ChartArea().Axes(2).NumberFormat(), chart::numberformat::Percent);
    EXPECT_EQ(v->charts[0]->ChartGroups(1).ChartType(), chart::charttype::Bar);  // aligned, fewer than 4

    // The check box changes the chart's header and values, 300 + 115 = 415 on day 2, but the grid
    // keeps its plain total heading.
    v->chkCumulativeConsumption->setChecked(true);
    EXPECT_EQ(v->charts[5]->Header().Text(), "Cumulative Consumption");
    EXPECT_EQ(v->charts[5]->ChartGroups(1).Data().YValues(1), (std::vector<double>{300, 415}));
    EXPECT_EQ(v->grid->TextMatrix(2, 1), "Total kWh");
}

// The grid writes its texts when read and sizes a long column from the likely
// widest ones: every text must still fit, the bold largest one included.
TEST_F(AggregateView, LongGridColumnsFitEveryTextAndBoldTheLargestOnce) {
    std::vector<double> v;
    for (int day = 0; day < 400; ++day) {
        // The exponent runs from -3 to 5 over nine days and odd days are negative, so text widths
        // vary widely and the widest text need not belong to the largest number. Days 5, 42, 79
        // and so on are wholly missing.
        const double scale = std::pow(10.0, day % 9 - 3) * (day % 2 ? -1 : 1);
        for (int h = 0; h < 24; ++h) v.push_back(day % 37 == 5 ? M : scale * (1 + ((h + day) % 24) / 7.0));
    }
    OpenView<frmViewAggregate> v1;
    v1->AggregationInterval(0);
    openProfiles({profile(v)});
    grid::FlexGrid& g = *v1->grid;
    ASSERT_EQ(g.Rows(), 3 + 400);
    QFont boldFont = g.font();
    boldFont.setBold(true);
    const QFontMetrics fm(g.font()), fmBold(boldFont);
    for (int c = 1; c <= 6; ++c) {
        int widest = 0, bold = 0;
        for (int r = 0; r < g.Rows(); ++r) {
            // CellFontBold reports on the selected cell, so the selection has to move before the
            // font is read.
            g.Select(r, c);
            const QString t = QString::fromStdString(g.TextMatrix(r, c));
            bold += g.CellFontBold() ? 1 : 0;
            widest = std::max(widest, (g.CellFontBold() ? fmBold : fm).horizontalAdvance(t));
        }
        // The width must match exactly, so a column that is too wide fails as well as one that
        // cuts its text off. A bold cell is measured with the bold font, since that text is the
        // wider one to fit.
        EXPECT_EQ(g.ColWidth(c) / 15, widest + 8) << "column " << c;
        // Days 8, 26, 44 and others share the same largest peak, 100000 * (1 + 23 / 7), yet one
        // cell alone may be bold. Column 3 holds peak times, where nothing is emphasised.
        EXPECT_EQ(bold, c == 3 ? 0 : 1) << "column " << c;
    }
    // Day index 5 has no data and shows an empty total, while a day with nothing missing still
    // shows its zero percentage.
    EXPECT_EQ(g.TextMatrix(3 + 5, 1), "");
    EXPECT_EQ(g.TextMatrix(3 + 1, 2), modFormatting::FormatPercentText(0.0));
}

TEST_F(AggregateView, ProfileStartingLaterIsPlacedByItsOffset) {
    OpenView<frmViewAggregate> v;
    v->AggregationInterval(0);
    // The second profile begins two days after the first, so its single day belongs in the third
    // row. Its columns start at 7, after the first profile's six, and its total there is 24 * 2 =
    // 48.
    openProfiles({profile(flat(72, 1)), profile(flat(24, 2), kStart + 2)});
    ASSERT_EQ(v->grid->Rows(), 3 + 3);
    EXPECT_EQ(v->grid->TextMatrix(3, 7), "");
    EXPECT_EQ(v->grid->TextMatrix(5, 7), modFormatting::FormatNumberText(48.0));
    // The series differ in length and start, so they can't share one set of X values. The later
    // one carries its own, 2, the zero-based number of its period.
    EXPECT_EQ(v->charts[0]->ChartGroups(1).Data().Layout(), chart::datalayout::General);
    EXPECT_EQ(v->charts[0]->ChartGroups(1).Data().XValues(2), (std::vector<double>{2}));
}

TEST_F(AggregateView, AChangeOfPeriodTypeAloneRebuildsTheGrid) {
    // One day is one period by day and one by year: the count stays, the type changes.
    OpenView<frmViewAggregate> v;
    v->AggregationInterval(0);
    openProfiles({profile(flat(24, 1))});
    EXPECT_EQ(v->grid->TextMatrix(0, 0), "Day");
    v->AggregationInterval(6);
    EXPECT_EQ(v->grid->TextMatrix(0, 0), "Year");
    EXPECT_EQ(v->grid->TextMatrix(3, 0), modInterval::IntervalLabel(6, modMain::Document().Profiles.Item(1).get(), 1, false));
}

TEST_F(AggregateView, SettingsPersistAndUnreadableOnesFallBack) {
    // Neither text can be read as its setting, so the view must open with interval 2 and the
    // cumulative flag off, without taking the leading 9 of the first as a number.
    modRegistry::SaveRegSetting("", "AggregateSettings", "AggregationInterval", Variant("9x"));
    modRegistry::SaveRegSetting("", "AggregateSettings", "CumulativeConsumption", Variant("maybe"));
    {
        // The inner block ends the first view's life before the second opens, so the values
        // checked below have to come from the stored settings.
        OpenView<frmViewAggregate> v;
        EXPECT_EQ(v->AggregationInterval(), 2);
        EXPECT_FALSE(v->CumulativeConsumption());
        EXPECT_FALSE(v->BatchUpdate());
        v->AggregationInterval(5);
        v->CumulativeConsumption(true);
    }
    OpenView<frmViewAggregate> again;
    EXPECT_EQ(again->AggregationInterval(), 5);
    EXPECT_TRUE(again->CumulativeConsumption());
    EXPECT_NE(again->tabMain, nullptr);
}
