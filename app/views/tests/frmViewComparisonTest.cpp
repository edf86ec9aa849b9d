// The comparison view: its statistics against hand-computed figures, and the
// view over a document (grid, charts, base profile, same-units option, settings).
#include <QCheckBox>
#include <QFontMetrics>

#include "app/core/modFormatting.h"
#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include "app/model/modInterval.h"
#include "app/views/frmViewComparison.h"
#include "app/views/frmViewComparisonStatistics.h"
#include "app/views/tests/StatisticalViewFrameTestSupport.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/ListControls.h"

using namespace statviewtest;
using comparisonview::CompareProfiles;

namespace {

// One row of the table: the two series and the figures expected when CompareProfiles takes the
// whole of them as one period. M marks a missing sample. Total, peak and load factor are profile
// minus base, and each series counts all of its own samples there. In contrast, mbe, rmse and cv
// use the pairs where both sides have a value.
struct Figures {
    const char* name;
    // Samples pair by position, so both lists have the same length in a row. In the "base gap" row
    // the profile's 5 faces a gap: it counts in the total 11 + 5 + 18 + 33 = 67 but in none of the
    // paired errors.
    std::vector<double> base, profile;
    // The load factor is mean over peak, so the gap row gives (30 / 3) / 12 for the profile less
    // 10 / 10 for the base. The mbe is the mean error divided by the mean of the paired base
    // values: errors 1, -2 and 3 give (2 / 3) / 20.
    double total, peak, loadFactor, mbe, rmse, cv;
};

// Hand-computed: d = profile - base over the pairs; the mean divides by the
// paired base values only.
const Figures kFigures[] = {
    // The profile's gap: pairs (10,12) (10,8) (10,10); base mean of pairs 10.
    {"profile gap", {10, 10, 10, 10}, {12, 8, M, 10}, -10, 2, 30.0 / 3 / 12 - 1, 0, std::sqrt(8.0 / 3),
     std::sqrt(8.0 / 3) / 10},
    // The base's gap: pairs (10,11) (20,18) (30,33); base mean of pairs 20.
    {"base gap", {10, M, 20, 30}, {11, 5, 18, 33}, 67 - 60, 3, (67.0 / 4) / 33 - 20.0 / 30, (2.0 / 3) / 20,
     std::sqrt(14.0 / 3), std::sqrt(14.0 / 3) / 20},
    // A profile compared with its own values.
    {"itself", {4, 6, 8, 2}, {4, 6, 8, 2}, 0, 0, 0, 0, 0, 0},
};

}  // namespace

TEST(ComparisonStatistics, EntireProfileFiguresMatchHandComputedValues) {
    for (const auto& f : kFigures) {
        SCOPED_TRACE(f.name);
        auto base = profile(f.base), p = profile(f.profile);
        // Interval code 7 puts the whole profile in one period. The result grids are read from 1
        // with the period as row, and column 1 is the base, 2 the profile, 3 the difference. MBE,
        // RMSE and CV are plain vectors that start at 0.
        const auto r = CompareProfiles(7, *base, *p);
        // An assertion that stops the test, because the lines below index period 1 and element 0.
        ASSERT_EQ(r.Periods, 1);
        EXPECT_NEAR(r.Totals(1, 3), f.total, 1e-9);
        EXPECT_NEAR(r.Peaks(1, 3), f.peak, 1e-9);
        EXPECT_NEAR(r.LoadFactors(1, 3), f.loadFactor, 1e-9);
        EXPECT_NEAR(r.MBE[0], f.mbe, 1e-9);
        EXPECT_NEAR(r.RMSE[0], f.rmse, 1e-9);
        EXPECT_NEAR(r.CV[0], f.cv, 1e-9);
    }
}

TEST(ComparisonStatistics, GapInTheProfileDoesNotInflateTheBaseMean) {
    // With the base sum over all its samples (40) over the three pairs the CV
    // would read 0.1225; the paired base values average 10.
    auto base = profile({10, 10, 10, 10}), p = profile({12, 8, M, 10});
    const auto r = CompareProfiles(7, *base, *p);
    // The root of 8 / 3 is 1.632993, and over the paired mean of 10 it gives 0.163299. The
    // expected values are written out as literals so that they do not repeat a formula.
    EXPECT_NEAR(r.CV[0], 0.163299, 1e-6);
    EXPECT_NEAR(r.RMSE[0], 1.632993, 1e-6);
}

// Interval code 0 splits by day. Day 1 has data on both sides with one differing hour; day 2 has
// data in the profile alone, which shows what becomes of a period without a single pair.
TEST(ComparisonStatistics, DailyPeriodsWithABaseDayWithoutData) {
    std::vector<double> base = flat(24, 10), other = flat(24, 10);
    // Pads the base from 24 to 48 samples with missing values, so day 2 exists as a period but
    // holds no base data.
    base.resize(48, M);
    other[5] = 16;
    other.resize(48, 5);
    auto b = profile(base), p = profile(other);
    const auto r = CompareProfiles(0, *b, *p);
    ASSERT_EQ(r.Periods, 2);
    EXPECT_NEAR(r.Peaks(1, 3), 6, 1e-9);
    // A flat day has 24 equal peaks, and the first one counts: the base peaks at sample 1, the
    // profile at sample 6. The gap is a fraction of a day.
    EXPECT_NEAR(r.PeakTimes(1, 3), 5.0 / 24, 1e-9);  // the profile peaks five hours after the base
    EXPECT_NEAR(r.Totals(1, 3), 6, 1e-9);
    // One error of 6 spread over 24 pairs is 0.25, and divided by the base mean of 10 it is 0.025.
    // The RMSE squares first: 36 / 24 = 1.5.
    EXPECT_NEAR(r.MBE[0], (6.0 / 24) / 10, 1e-12);
    EXPECT_NEAR(r.RMSE[0], std::sqrt(36.0 / 24), 1e-12);
    EXPECT_NEAR(r.CV[0], std::sqrt(36.0 / 24) / 10, 1e-12);
    // Day 2: the base has nothing, so every difference and figure is missing.
    for (auto v : {r.Totals(2, 3), r.Peaks(2, 3), r.LoadFactors(2, 3), r.MBE[1], r.RMSE[1], r.CV[1]}) EXPECT_EQ(v, M);
    // A peak time difference has no missing marker here: it reads 0 when one side has no peak, so
    // a caller must look at the peak itself to tell this from equal times.
    EXPECT_EQ(r.PeakTimes(2, 3), 0);
    // The profile's own column still holds its total, 24 hours of 5, although the difference
    // beside it is missing.
    EXPECT_NEAR(r.Totals(2, 2), 120, 1e-9);
}

TEST(ComparisonStatistics, ProfileOnAnotherClockIsReadAtTheBaseTimes) {
    // A 15-minute profile read at hourly base samples: only every fourth value counts.
    std::vector<double> quarter;
    // Builds 20, 1000, 1000, 1000, 21, 1000 and so on. The 1000s are decoys: if one were read or
    // averaged in, both figures below would be far off.
    for (int h = 0; h < 4; ++h)
        for (int q = 0; q < 4; ++q) quarter.push_back(q == 0 ? 20.0 + h : 1000);
    auto base = profile({10, 10, 10, 10}), p = profile(quarter, oledate::DateSerial(2010, 1, 4), 900);
    const auto r = CompareProfiles(7, *base, *p);
    // The profile's peak is taken from the samples read at the base times, 20 to 23, and not from
    // the 1000s between them.
    EXPECT_NEAR(r.Peaks(1, 2), 23, 1e-9);
    // The differences from 10 are 10, 11, 12 and 13, whose squares are the four terms.
    EXPECT_NEAR(r.RMSE[0], std::sqrt((100.0 + 121 + 144 + 169) / 4), 1e-9);
}

// PartnerSamples works out all partners of a base in one call. This test holds it against the slow
// way, which converts the time of one base sample at a time with SampleTime and SampleNum, so the
// two must be changed together.
TEST(ComparisonStatistics, PartnerSamplesAgreeWithTheTimeConversionAcrossDaylightChanges) {
    const clsTimeZoneRef eastern = modTimeZone::LoadTimeZone("Eastern Standard Time");
    ASSERT_TRUE(eastern);
    struct Case {
        const char* name;
        double baseStart, start;
        int32_t baseRate, rate;
        bool dst;
    };
    // The starts differ by days and by parts of a day (1 / 96 is 15 minutes, 1 / 48 is 30), so an
    // offset that is right only for whole days fails. The spans take in the clock changes of
    // November 2010 and March 2011.
    const Case cases[] = {
        {"fall back, later start", oledate::DateSerial(2010, 10, 30), oledate::DateSerial(2010, 11, 6) + 0.25, 3600, 3600, true},
        {"spring forward, earlier start", oledate::DateSerial(2011, 3, 10), oledate::DateSerial(2011, 3, 1), 900, 900, true},
        {"whole year", oledate::DateSerial(2010, 1, 1), oledate::DateSerial(2010, 2, 1) + 1.0 / 96, 900, 900, true},
        {"no daylight saving", oledate::DateSerial(2010, 10, 30), oledate::DateSerial(2010, 11, 1) + 1.0 / 48, 1800, 1800, false},
        {"other rate", oledate::DateSerial(2010, 10, 30), oledate::DateSerial(2010, 10, 31), 3600, 900, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sample count follows from the rate: 40 days at 3600 seconds are 24 * 40 = 960
        // samples. The profile lasts 20 days, so part of the base has no partner within it.
        auto base = profile(flat(static_cast<size_t>(86400 / c.baseRate * 40), 1), c.baseStart, c.baseRate);
        auto p = profile(flat(static_cast<size_t>(86400 / c.rate * 20), 1), c.start, c.rate);
        // Both profiles need the same zone and the same daylight setting before their times are
        // compared.
        for (auto* q : {base.get(), p.get()}) {
            q->TimeZone(eastern);
            q->ObserveDST(c.dst);
        }
        // Replaces the 40 days by 366 days of quarter hours, so one base crosses both clock
        // changes of 2010. It must come before PartnerSamples reads the base.
        if (std::string(c.name) == "whole year") base->CopyYVectorIn(flat(96 * 366, 1), DemandFlag::Demand, true);
        const std::vector<long> fast = comparisonview::PartnerSamples(*base, *p);
        ASSERT_EQ(static_cast<long>(fast.size()), base->NumPoints());
        for (long s = 1; s <= base->NumPoints(); ++s) {
            // The pass of the repeated hour the base sample is on decides the profile's.
            const double t = base->SampleTime(static_cast<int32_t>(s));
            // In the repeated hour one clock time belongs to two samples. If reading the time back
            // without the standard flag gives another sample than s, then s lies in the second,
            // standard time pass, and the profile must be asked for that pass too.
            const bool standard = base->SampleNum(t, false) != s;
            // The vector starts at 0 while sample numbers start at 1, hence s - 1.
            ASSERT_EQ(fast[static_cast<size_t>(s - 1)], p->SampleNum(t, standard)) << "base sample " << s;
        }
    }
}

TEST(ComparisonStatistics, SamplesMeetByInstantAcrossTheRepeatedHour) {
    const clsTimeZoneRef eastern = modTimeZone::LoadTimeZone("Eastern Standard Time");
    ASSERT_TRUE(eastern);
    // Two weeks around 7 November 2010, every value its own; a copy a day later.
    for (int run = 0; run < 4; ++run) {
        // The four runs are the pairs of rate and stamping: runs 0 and 1 are hourly, 2 and 3
        // quarter-hourly, and the odd ones use measurement type 1. Run 2 is thus 900 seconds with
        // type 0.
        const int rate = run < 2 ? 3600 : 900, stamping = run % 2;
        SCOPED_TRACE(run);
        std::vector<double> v;
        // Distinct values make a sample matched to its neighbour show up as a difference; a flat
        // series would hide it.
        for (int i = 1; i <= 86400 / rate * 14; ++i) v.push_back(i);
        auto p = profile(v, oledate::DateSerial(2010, 10, 31), rate);
        auto later = profile(v, oledate::DateSerial(2010, 11, 1), rate);
        for (auto* q : {p.get(), later.get()}) {
            q->TimeZone(eastern);
            q->ObserveDST(true);
            q->MeasurementType(stamping);
        }
        const long perDay = 86400 / rate;
        const std::vector<long> self = comparisonview::PartnerSamples(*p, *p);
        const std::vector<long> shifted = comparisonview::PartnerSamples(*p, *later);
        for (long s = 1; s <= p->NumPoints(); ++s) {
            ASSERT_EQ(self[static_cast<size_t>(s - 1)], s) << "sample " << s;
            // The later profile starts a day after this one, so the partner number is lower by one
            // day of samples. At the start it falls below 1: hourly sample 1 gives -23.
            // PartnerSamples returns such numbers as they are, so its users must check the range.
            ASSERT_EQ(shifted[static_cast<size_t>(s - 1)], s - perDay) << "sample " << s;
        }
        // A profile compared with itself differs in nothing, on the change day too.
        const auto r = CompareProfiles(0, *p, *p);
        // The day of the change has 25 hours, so 14 * 24 hourly samples end an hour short of the
        // last midnight but still touch 14 dates.
        ASSERT_GE(r.Periods, 14);
        for (int32_t d = 1; d <= r.Periods; ++d) {
            // Exact zeros, without a tolerance: equal values subtract to exactly 0, and anything
            // else means that different samples met.
            EXPECT_EQ(r.Totals(d, 3), 0) << "day " << d;
            EXPECT_EQ(r.Peaks(d, 3), 0) << "day " << d;
            EXPECT_EQ(r.RMSE[static_cast<size_t>(d - 1)], 0) << "day " << d;
        }
    }
}

TEST(ComparisonNormalization, MethodsDivideAsTold) {
    const std::vector<double> v{2, M, -4, 1};
    // Method 0 returns the series unchanged and ignores the divisor.
    expectSeries(comparisonview::NormalizeSeries(v, 0, 5), v);
    // The divisor is 2 and not 4, so the size of the negative value -4 does not count. The 5
    // passed in plays no part in methods 1 and 2, and the gap stays a gap.
    expectSeries(comparisonview::NormalizeSeries(v, 1, 5), {1, M, -2, 0.5});
    expectSeries(comparisonview::NormalizeSeries(v, 2, 5), {1, M, -2, 0.5});
    // Method 3 divides by the number passed in: 2 / 4 = 0.5. A divisor of 0 makes the whole series
    // missing instead of infinite.
    expectSeries(comparisonview::NormalizeSeries(v, 3, 4), {0.5, M, -1, 0.25});
    expectSeries(comparisonview::NormalizeSeries(v, 3, 0), {M, M, M, M});
}

// ---------------------------------------------------------------- the view

class ComparisonView : public ::testing::Test {
protected:
    void SetUp() override {
        viewtest::freshDocument();
        // The view keeps its settings from one load to the next, so an interval chosen by an
        // earlier test would otherwise change the rows this one counts.
        modRegistry::DeleteRegKeyTree("", "ComparisonSettings");
    }
    void TearDown() override { viewtest::freshDocument(); }
};

TEST_F(ComparisonView, GridChartsAndTitlesOverTwoDays) {
    std::vector<double> other = flat(48, 10);
    other[5] = 16;
    auto base = profile(flat(48, 10), oledate::DateSerial(2010, 1, 4), 3600, kW(), "Base");
    auto p = profile(other, oledate::DateSerial(2010, 1, 4), 3600, kW(), "Other");
    OpenView<frmViewComparison> v;
    // Set before the profiles arrive, so the first fill of the grid already works by day.
    v->ComparisonInterval(0);
    openProfiles({base, p});

    ASSERT_EQ(v->grid->Rows(), 3 + 2);
    // Three heading rows and a row per day; one label column and seven columns per profile. The
    // base takes columns 1 to 7 and the second profile 8 to 14.
    ASSERT_EQ(v->grid->Cols(), 1 + 14);
    EXPECT_EQ(v->grid->TextMatrix(0, 0), "Day");
    EXPECT_EQ(v->grid->TextMatrix(3, 0), modInterval::IntervalLabel(0, base.get(), 1, false));
    // The top heading shows the profile's key, not its description "Other".
    EXPECT_EQ(v->grid->TextMatrix(0, 8), "B");
    EXPECT_EQ(v->grid->TextMatrix(2, 8), "± Total kWh");
    EXPECT_EQ(v->grid->TextMatrix(2, 10), "± Peak kW");
    EXPECT_EQ(v->grid->TextMatrix(2, 14), "CV");
    // One hour at 6 kW above the base is 6 kWh, so total and peak show the same number on this
    // day.
    EXPECT_EQ(v->grid->TextMatrix(3, 8), modFormatting::FormatNumberText(6.0));
    EXPECT_EQ(v->grid->TextMatrix(3, 10), modFormatting::FormatNumberText(6.0));
    EXPECT_EQ(v->grid->TextMatrix(4, 10), modFormatting::FormatNumberText(0.0));
    EXPECT_EQ(v->grid->TextMatrix(3, 14), modFormatting::FormatNumberText(std::sqrt(36.0 / 24) / 10));
    EXPECT_EQ(v->BaseProfile().get(), base.get());

    EXPECT_EQ(v->charts[0]->Header().Text(), "Difference in Total Consumption");
    EXPECT_EQ(v->charts[1]->Header().Text(), "Difference in Maximum Demand");
    EXPECT_EQ(v->charts[0]->ChartArea().Axes(2).Title().Text(), "±kWh");
    EXPECT_EQ(v->charts[1]->ChartArea().Axes(1).Title().Text(), "Day");
    int g = 0, s = 0;
    // FindSeries takes the chart and the profile key and returns the group and the series within
    // it. Group 1 stands for the base's unit on the first Y axis; another unit goes to group 2.
    ASSERT_TRUE(v->FindSeries(1, "B", g, s));
    EXPECT_EQ(g, 1);
    // One point per period: 6 on the first day, 0 on the second.
    EXPECT_EQ(v->charts[1]->ChartGroups(1).Data().YValues(s), (std::vector<double>{6, 0}));
    EXPECT_EQ(v->TrackingFocus(), 3);
    EXPECT_EQ(viewtest::host().progressTexts.front(), "Calculating...");
}

// A profile whose peak comes 25 days 00:30 before the base's: the gap counts
// days and hours away from zero.
TEST_F(ComparisonView, AnEarlierPeakReadsAsANegativeGapOfDaysAndHours) {
    const double feb = oledate::DateSerial(2010, 2, 1);
    std::vector<double> base = flat(28 * 48, 10), other = flat(28 * 48, 10);
    // Half-hour samples, so 25 * 48 + 2 is 25 days and one hour after the start; index 1 in the
    // other series is 30 minutes after it.
    base[25 * 48 + 2] = 20;  // 26 February 01:00
    other[1] = 20;           // 1 February 00:30
    OpenView<frmViewComparison> v;
    // Interval code 2 groups by month, so the whole of February is one grid row.
    v->ComparisonInterval(2);
    openProfiles({profile(base, feb, 1800, kW(), "Base"), profile(other, feb, 1800, kW(), "Other")});
    ASSERT_EQ(v->grid->Rows(), 3 + 1);
    EXPECT_EQ(v->grid->TextMatrix(2, 9), "± Peak Time");
    // The sign stands for the whole gap. Rounding the days down would read as -26 days and 23:30
    // instead.
    EXPECT_EQ(v->grid->TextMatrix(3, 9), "-25 days, 00hr:30min:00sec");
    EXPECT_EQ(v->grid->TextMatrix(3, 2), "00hr:00min:00sec");  // the base against itself
}

// Four years by month: the peak times differ by whole days, by days and hours,
// either way, by more days later on. The grid writes its texts when read and sizes its columns from
// the likely widest: every text must still fit.
TEST_F(ComparisonView, LongGridColumnsFitEveryText) {
    const double start = oledate::DateSerial(2010, 1, 1);
    std::vector<double> base, other;
    // 8766 hours are 365.25 days, and four times that is exactly 2010 to 2013 with the leap day of
    // 2012, hence 48 full months.
    for (int h = 0; h < 4 * 8766; ++h) {
        const oledate::Parts d = oledate::Split(start + h / 24.0);
        const int m = (d.year - 2010) * 12 + d.month;
        // The first two years differ by less than ten days.
        const int baseDay = 1 + (m <= 24 ? m % 5 : m * 7 % 28), otherDay = 1 + (m <= 24 ? (m + 2) % 7 : m * 11 % 28);
        base.push_back(d.day == baseDay && d.hour == m * 5 % 24 ? 100 : 10 + h % 7);
        // Two months in three share the base's hour, which gives a gap of whole days. In the rest
        // the hour is m * 3 % 24, so month 3 peaks at 9:00 against 15:00 and the text needs hours
        // as well.
        other.push_back(d.day == otherDay && d.hour == (m % 3 ? m * 5 % 24 : m * 3 % 24) ? 90 : 9 + h % 5);
    }
    OpenView<frmViewComparison> v;
    v->ComparisonInterval(2);
    openProfiles({profile(base, start, 3600, kW(), "Base"), profile(other, start, 3600, kW(), "Other")});
    grid::FlexGrid& g = *v->grid;
    ASSERT_EQ(g.Rows(), 3 + 48);
    const QFontMetrics fm(g.font());
    int ranges = 0;
    for (int c = 1; c < g.Cols(); ++c) {
        int widest = 0;
        for (int r = 0; r < g.Rows(); ++r) {
            const std::string t = g.TextMatrix(r, c);
            // Counts the texts that mention days, so that the check at the end can prove the long
            // form really came up.
            ranges += t.find("day") != std::string::npos ? 1 : 0;
            // The profile labels of the first two rows merge across their columns and widen none.
            const bool merged = r < 2 && ((c > 1 && g.TextMatrix(r, c - 1) == t) ||
                                          (c + 1 < g.Cols() && g.TextMatrix(r, c + 1) == t));
            if (!merged) widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(t)));
        }
        // An exact match, so a column that is too wide fails as well as one that cuts its text.
        // The grid's width unit is a fifteenth of a pixel, and 8 pixels are added around the text.
        EXPECT_EQ(g.ColWidth(c) / 15, widest + 8) << "column " << c;
    }
    EXPECT_GT(ranges, 30);
}

TEST_F(ComparisonView, RemovingTheBaseMakesTheFirstRemainingProfileTheBase) {
    auto a = profile(flat(24, 1)), b = profile(flat(24, 2)), c = profile(flat(24, 3));
    OpenView<frmViewComparison> v;
    openProfiles({a, b, c});
    // The base is chosen explicitly, away from the first profile, so that the first removal shifts
    // its position without removing it.
    v->BaseProfile(b);
    modMain::RemoveProfiles(ProfileSet{a});
    EXPECT_EQ(v->BaseProfile().get(), b.get());  // a profile before the base went; the base stays
    modMain::RemoveProfiles(ProfileSet{b});
    EXPECT_EQ(v->BaseProfile().get(), c.get());
    EXPECT_EQ(v->cboBaseProfile->ListCount(), 1);
    // The combo, the grid and the chart must all drop the removed profiles: one entry, one block
    // of seven columns, one series.
    EXPECT_EQ(v->grid->Cols(), 1 + 7);
    EXPECT_EQ(v->charts[0]->ChartGroups(1).SeriesLabels().Count(), 1);
}

TEST_F(ComparisonView, SameUnitsHidesOtherUnitsInTheChartsOnly) {
    auto mw = demandUnit("MW", "MWh");
    auto base = profile(flat(24, 1)), other = profile(flat(24, 2), oledate::DateSerial(2010, 1, 4), 3600, mw);
    OpenView<frmViewComparison> v;
    openProfiles({base, other});
    int g = 0, s = 0;
    ASSERT_TRUE(v->FindSeries(0, "B", g, s));
    EXPECT_EQ(g, 2);  // another unit: second Y axis
    EXPECT_EQ(v->charts[0]->ChartArea().Axes(3).Title().Text(), "±MWh");
    v->chkSameUnits->setChecked(true);
    // The series stays in its group and is merely not shown, so the g and s found above still
    // point to it.
    EXPECT_NE(v->charts[0]->ChartGroups(2).SeriesDisplay(s), chart::display::Show);
    EXPECT_FALSE(v->grid->ColHidden(8));
    // The second axis keeps its title while its series is hidden.
    EXPECT_EQ(v->charts[0]->ChartArea().Axes(3).Title().Text(), "±MWh");
}

TEST_F(ComparisonView, SettingsThatDoNotReadFallBackToTheirDefaults) {
    modRegistry::SaveRegSetting("", "ComparisonSettings", "ComparisonInterval", Variant("monthly"));
    modRegistry::SaveRegSetting("", "ComparisonSettings", "SameUnits", Variant("perhaps"));
    // The one readable value among the three. It must take effect although its neighbours fall
    // back.
    modRegistry::SaveRegSetting("", "ComparisonSettings", "ShowGrid", Variant("False"));
    {
        // The inner scope matters: the view closes at its end and stores the new values, which the
        // second view then reads.
        OpenView<frmViewComparison> v;
        EXPECT_EQ(v->ComparisonInterval(), 2);
        EXPECT_FALSE(v->SameUnits());
        EXPECT_FALSE(v->ShowGrid());
        v->ComparisonInterval(5);
        v->ShowGrid(true);
    }
    OpenView<frmViewComparison> again;
    EXPECT_EQ(again->ComparisonInterval(), 5);
    EXPECT_TRUE(again->ShowGrid());
}

TEST_F(ComparisonView, AddingAProfileKeepsTheOthersColumns) {
    OpenView<frmViewComparison> v;
    v->ComparisonInterval(7);
    openProfiles({profile(flat(24, 1)), profile(flat(24, 3))});
    // Column 10 is the second profile's peak difference, 3 - 1 = 2. The text is copied because the
    // grid is filled again when the third profile comes.
    const std::string before = v->grid->TextMatrix(3, 10);
    ASSERT_EQ(before, modFormatting::FormatNumberText(2.0));
    openProfiles({profile(flat(24, 5))});
    ASSERT_EQ(v->grid->Cols(), 1 + 21);
    EXPECT_EQ(v->grid->TextMatrix(3, 10), before);
    // The third profile's block starts at column 15, which puts its peak difference at 17: 5 - 1 =
    // 4, still against the first profile as base.
    EXPECT_EQ(v->grid->TextMatrix(3, 17), modFormatting::FormatNumberText(4.0));
    EXPECT_EQ(v->grid->TextMatrix(0, 15), "C");
}
