// The coincident peak view: system peaks and coincident figures against
// hand-computed values, and the view's grid, charts and base profile.
#include <algorithm>
#include <set>

#include "app/core/modFormatting.h"
#include "app/core/modRegistry.h"
#include "app/model/modInterval.h"
#include "app/views/frmViewCoincidentPeak.h"
#include "app/views/frmViewCoincidentPeakStatistics.h"
#include "app/views/tests/StatisticalViewFrameTestSupport.h"
#include "platform/chart/Chart2D.h"
#include "platform/chart/ChartLayout.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/ListControls.h"

using namespace statviewtest;

namespace {


// Two days: 10 with 50 at 05:00 on day 1, 20 with 60 at 09:00 on day 2.
clsLoadshapeRef systemProfile() {
    std::vector<double> v = flat(24, 10);
    v.resize(48, 20);
    v[5] = 50;
    // Index 33 is 24 + 9, which puts the second day's peak at a different hour from the first's; a
    // lookup that reused day 1's hour would read 20 instead of 60.
    v[33] = 60;
    return profile(v, kStart, 3600, kW(), "System");
}

}  // namespace

// The peaks are found in the base profile alone, one demand and one time per period. The other
// tests pass this result on to CoincidentValues, which reads a second profile at those times.
TEST(CoincidentPeakStatistics, SystemPeaksAreTheBasePeaksPerPeriod) {
    auto base = systemProfile();
    const auto peaks = coincidentview::ComputeSystemPeaks(0, *base);
    expectSeries(peaks.Demands, {50, 60});
    expectSeries(peaks.Times, {kStart + 5.0 / 24, kStart + 1 + 9.0 / 24});
}

// The load factor is the profile's average over the period divided by its demand at the system
// peak. Day 1 gives (46 + 4) / 24 / 4, about 0.52. On day 2 the demand at 09:00 is 0, which can't
// be a divisor, so the factor is missing while the demand itself stays a valid 0.
TEST(CoincidentPeakStatistics, DemandsAtThePeaksAndLoadFactorsOfThePeriod) {
    auto base = systemProfile();
    std::vector<double> v = flat(24, 2);
    v.resize(48, 3);
    v[5] = 4;
    v[33] = 0;
    auto p = profile(v);
    const auto peaks = coincidentview::ComputeSystemPeaks(0, *base);
    const auto r = coincidentview::CoincidentValues(0, *base, peaks, *p, 0);
    // Day 1: 4 at the system peak, average (23 * 2 + 4) / 24. Day 2: 0, so no load factor.
    expectSeries(r.Demands, {4, 0});
    expectSeries(r.LoadFactors, {(50.0 / 24) / 4, M});
    // Normalised to its largest value the demands read as fractions; the load factors stay.
    const auto n = coincidentview::CoincidentValues(0, *base, peaks, *p, 1);
    // The largest coincident demand, 4, is the divisor: 4 / 4 = 1 and 0 / 4 = 0.
    expectSeries(n.Demands, {1, 0});
    expectSeries(n.LoadFactors, {(50.0 / 24) / 4, M});
}

// The profile's first period is the base's second, so the base's period number can't index it
// directly. The system peak at 09:00 on day 2 is its own index 9, the 14, and its average is (23 *
// 7 + 14) / 24 = 175 / 24. Day 1 lies before its data and stays missing.
TEST(CoincidentPeakStatistics, ProfileStartingLaterUsesItsOwnPeriodForTheAverage) {
    auto base = systemProfile();
    std::vector<double> v = flat(24, 7);
    v[9] = 14;
    auto p = profile(v, kStart + 1);
    const auto peaks = coincidentview::ComputeSystemPeaks(0, *base);
    const auto r = coincidentview::CoincidentValues(0, *base, peaks, *p, 0);
    expectSeries(r.Demands, {M, 14});
    expectSeries(r.LoadFactors, {M, (175.0 / 24) / 14});
}

// With identical data the profile peaks when the system does, so the coincident figures fall
// together with the ordinary peak and load factor. Day 1 averages (230 + 50) / 24, which is
// divided by 50.
TEST(CoincidentPeakStatistics, CopyOfTheBaseGivesItsPeaksAndLoadFactors) {
    auto base = systemProfile();
    std::vector<double> v;
    base->CopyYVectorOut(v, DemandFlag::Demand, true);
    auto copy = profile(v);
    const auto peaks = coincidentview::ComputeSystemPeaks(0, *base);
    const auto r = coincidentview::CoincidentValues(0, *base, peaks, *copy, 0);
    expectSeries(r.Demands, {50, 60});
    expectSeries(r.LoadFactors, {(23 * 10.0 + 50) / 24 / 50, (23 * 20.0 + 60) / 24 / 60});
}

// Without base data on day 1 there is no system peak to read at, so the result is missing although
// the second profile has 3 in those hours. The time is 0 there, and the missing demand is what
// marks the period. On day 2 a constant 3 gives a load factor of 3 / 3 = 1.
TEST(CoincidentPeakStatistics, BasePeriodWithoutDataGivesMissingValues) {
    std::vector<double> v = flat(24, M);
    v.resize(48, 5);
    auto base = profile(v), p = profile(flat(48, 3));
    const auto peaks = coincidentview::ComputeSystemPeaks(0, *base);
    expectSeries(peaks.Demands, {M, 5});
    EXPECT_EQ(peaks.Times[0], 0);
    const auto r = coincidentview::CoincidentValues(0, *base, peaks, *p, 0);
    expectSeries(r.Demands, {M, 3});
    expectSeries(r.LoadFactors, {M, 1});
}

class CoincidentPeakView : public ::testing::Test {
protected:
    void SetUp() override {
        viewtest::freshDocument();
        // Clearing the stored settings keeps a view from starting with the choices an earlier test
        // left behind.
        modRegistry::DeleteRegKeyTree("", "CoincidentPeakSettings");
    }
    void TearDown() override { viewtest::freshDocument(); }
};

TEST_F(CoincidentPeakView, GridRowsCarryTheSystemPeakTimes) {
    auto base = systemProfile();
    std::vector<double> v = flat(48, 2);
    v[5] = 4;
    auto p = profile(v, kStart, 3600, kW(), "Load");
    OpenView<frmViewCoincidentPeak> view;
    view->ComparisonInterval(0);
    openProfiles({base, p});
    ASSERT_EQ(view->grid->Rows(), 5);
    // One label column is followed by two columns per profile, the base included: columns 1 and 2
    // are the system's, 3 and 4 the load's.
    ASSERT_EQ(view->grid->Cols(), 5);
    EXPECT_EQ(view->grid->TextMatrix(0, 0), "Day - Peak Time");
    EXPECT_EQ(view->grid->TextMatrix(3, 0),
              modInterval::IntervalLabel(0, base.get(), 1, false) + " - " +
                  modFormatting::FormatAnyText(Variant::Date(kStart + 5.0 / 24), "ddd mmm d, yyyy h:NnAMPM", 1, 1));
    EXPECT_EQ(view->grid->TextMatrix(2, 3), "Coincident kW");
    EXPECT_EQ(view->grid->TextMatrix(2, 4), "Coincident %LF");
    EXPECT_EQ(view->grid->TextMatrix(3, 3), modFormatting::FormatNumberText(4.0));
    EXPECT_EQ(view->grid->TextMatrix(3, 4), modFormatting::FormatPercentText((50.0 / 24) / 4));
    EXPECT_EQ(view->charts[0]->Header().Text(), "Coincident Maximum Demand");
    EXPECT_EQ(view->charts[1]->Header().Text(), "Coincident Load Factor");
    EXPECT_EQ(view->charts[1]->ChartArea().Axes(2).Title().Text(), "%");
    const auto& texts = viewtest::host().progressTexts;
    // The progress text counts the base as a profile too, so the load is the second of two. The
    // search accepts it at any position because other steps may report their own texts.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Calculating coincident data 2 of 2"), texts.end());
    // Two periods: lines, each series shows its symbols.
    EXPECT_EQ(view->charts[0]->ChartGroups(1).ChartType(), chart::charttype::Plot);
    EXPECT_NE(view->charts[0]->ChartGroups(1).Styles(1).Symbol().Shape(), chart::symbolshape::None);
}

TEST_F(CoincidentPeakView, ChangingTheBaseRecomputesEveryProfile) {
    auto base = systemProfile();
    std::vector<double> v = flat(48, 2);
    v[0] = 9;
    auto p = profile(v);
    OpenView<frmViewCoincidentPeak> view;
    // Interval 7 puts both days into a single period, so there is one system peak, the larger of
    // 50 and 60.
    view->ComparisonInterval(7);
    openProfiles({base, p});
    EXPECT_EQ(view->SystemPeaks().Demands, (std::vector<double>{60}));
    // The list counts from 0, so 1 picks the second profile. Its peak is the 9 at index 0, where
    // the system profile reads 10; that 10 must replace the 60 it showed as its own base.
    view->cboBaseProfile->setListIndex(1);  // the other profile peaks first, at 9
    EXPECT_EQ(view->SystemPeaks().Demands, (std::vector<double>{9}));
    int g = 0, s = 0;
    ASSERT_TRUE(view->FindSeries(0, "A", g, s));
    EXPECT_EQ(view->charts[0]->ChartGroups(g).Data().YValues(s), (std::vector<double>{10}));
    // A single period is drawn as a bar, where the two periods of the previous test gave lines.
    EXPECT_EQ(view->charts[0]->ChartGroups(1).ChartType(), chart::charttype::Bar);
}

TEST_F(CoincidentPeakView, AChangeOfTheBaseAloneRecomputesEveryProfile) {
    auto base = systemProfile();
    std::vector<double> v = flat(48, 2);
    v[5] = 4;
    v[7] = 8;
    auto p = profile(v);
    OpenView<frmViewCoincidentPeak> view;
    view->ComparisonInterval(0);
    openProfiles({base, p});
    EXPECT_EQ(view->grid->TextMatrix(3, 3), modFormatting::FormatNumberText(4.0));
    // Data counts samples from 1, so sample 8 is index 7, the 07:00 hour. Raising it to 70 moves
    // day 1's peak away from the 50 at 05:00.
    int32_t s = 8;
    base->Data(s, DemandFlag::Demand, false, 70);  // day 1 now peaks at 07:00
    // The broadcast names the base alone, yet the other profile's figures depend on the peak
    // times. Its day 1 value must move from the 4 at 05:00 to the 8 at 07:00, while day 2 keeps
    // its 2 because that peak did not move.
    modMain::BroadcastUpdateData(ProfileSet{base}, nullptr, true);
    EXPECT_EQ(view->SystemPeaks().Demands, (std::vector<double>{70, 60}));
    EXPECT_EQ(view->grid->TextMatrix(3, 3), modFormatting::FormatNumberText(8.0));
    EXPECT_EQ(view->grid->TextMatrix(4, 3), modFormatting::FormatNumberText(2.0));
}

// Daily load factors between 48 % and 50 %: the load-factor axis, whose
// labels show whole percents, steps by whole percents, so no label repeats.
TEST_F(CoincidentPeakView, TheLoadFactorAxisRepeatsNoLabel) {
    std::vector<double> v;
    for (int day = 0; day < 11; ++day) {
        // The factors run from 0.48 to 0.50 in steps of 0.002, a span of two whole percents. Finer
        // axis steps would round to the same label more than once. For day 0 the other hours are
        // (1152 - 100) / 23, about 45.7.
        const double factor = 0.48 + 0.002 * day;
        // 23 hours of x and a peak of 100 average to factor * 100.
        std::vector<double> hours = flat(24, (2400 * factor - 100) / 23);
        hours[12] = 100;
        v.insert(v.end(), hours.begin(), hours.end());
    }
    OpenView<frmViewCoincidentPeak> view;
    view->ComparisonInterval(0);
    openProfiles({profile(v, kStart, 3600, kW(), "System")});
    ASSERT_EQ(view->SystemPeaks().Demands.size(), 11u);
    const chart::ChartLayout& L = view->charts[1]->Layout();
    std::vector<std::string> labels;
    // The layout's axis array counts from 0, so index 1 is the vertical axis that Axes(2) names
    // elsewhere.
    for (const chart::AxisTick& t : L.axis[1].ticks) labels.push_back(t.label);
    // An empty or single label list could not contain a repeat, so at least two are required
    // before the check means anything.
    ASSERT_GE(labels.size(), 2u);
    // The set drops duplicates, so its size equals the list's just when all labels differ.
    EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), labels.size())
        << ::testing::PrintToString(labels);
}
