// Period statistics and profile comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/core/modTimeZone.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modAggregate.h"
#include "app/model/modInterval.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "app/model/testing/MissingMark.h"

using namespace modAggregate;
using oledate::DateSerial;
using oledate::TimeSerial;

namespace {

clsUnitRef KW(bool consumable = true) {
    auto unit = std::make_shared<clsUnit>();
    unit->Name = unit->DemandUnit = "kW";
    unit->ConsumptionUnit = "kWh";
    unit->DemandSampleRate = 3600;
    unit->IsDemand = true;
    unit->IsConsumable = consumable;
    return unit;
}

// Hourly demands stamped at the end of their hours from 1 Jan 2005 01:00.
std::shared_ptr<clsLoadshape> Hourly(const std::vector<double>& values, clsUnitRef unit = KW()) {
    auto ls = std::make_shared<clsLoadshape>();
    ls->TimeZone(modTimeZone::GetUTCTimeZone());
    ls->Units(unit);
    ls->SampleRate(3600);
    ls->StartTime(DateSerial(2005, 1, 1) + TimeSerial(1, 0, 0));
    ls->CopyYVectorIn(values, DemandFlag::Raw, true);
    return ls;
}

struct Stats {
    std::vector<double> start, consumption, missing, max, maxTime, min, avg, lf, range;
    int32_t n = 0;
};

Stats Statistics(int32_t type, const clsLoadshape& ls, bool cumulative = false, bool inactive = false) {
    Stats s;
    s.n = IntervalStatistics(type, ls, s.start, s.consumption, s.missing, s.max, s.maxTime, s.min, s.avg, s.lf,
                             s.range, cumulative, inactive);
    return s;
}

std::vector<double> OneToN(int n) {
    std::vector<double> v;
    for (int i = 1; i <= n; ++i) v.push_back(i);
    return v;
}

}  // namespace

TEST(PeriodStatisticsTest, OneDayOfHourlyDemands) {
    auto ls = Hourly(OneToN(24));
    Stats s = Statistics(modInterval::itDay, *ls);
    ASSERT_EQ(s.n, 1);
    EXPECT_EQ(s.start[0], DateSerial(2005, 1, 1));
    EXPECT_EQ(s.min[0], 1);
    EXPECT_EQ(s.max[0], 24);
    EXPECT_EQ(s.maxTime[0], ls->SampleTime(24));
    EXPECT_EQ(s.avg[0], 12.5);
    EXPECT_DOUBLE_EQ(s.lf[0], 12.5 / 24);
    EXPECT_EQ(s.range[0], 23);
    EXPECT_EQ(s.missing[0], 0);
    EXPECT_EQ(s.consumption[0], 300);

    // Hours 13-24 missing.
    std::vector<double> half = OneToN(24);
    for (int i = 12; i < 24; ++i) half[static_cast<size_t>(i)] = M;
    ls->CopyYVectorIn(half, DemandFlag::Raw, true);
    s = Statistics(modInterval::itDay, *ls);
    EXPECT_EQ(s.missing[0], 0.5);
    EXPECT_EQ(s.avg[0], 6.5);
    EXPECT_EQ(s.max[0], 12);

    // Inactive samples count only when asked.
    std::vector<int16_t> flags(24, 0);
    flags[0] = -1;
    ls->CopyInactiveVectorIn(flags);
    EXPECT_EQ(Statistics(modInterval::itDay, *ls).min[0], 2);
    EXPECT_EQ(Statistics(modInterval::itDay, *ls, false, true).min[0], 1);
}

TEST(PeriodStatisticsTest, MissingIntervalsCumulativeAndUnits) {
    // Three days: 1s, all missing, 2s; two equal maxima on the first day.
    std::vector<double> v(72, 1.0);
    for (int i = 24; i < 48; ++i) v[static_cast<size_t>(i)] = M;
    for (int i = 48; i < 72; ++i) v[static_cast<size_t>(i)] = 2.0;
    v[3] = v[7] = 5.0;
    auto ls = Hourly(v);
    Stats s = Statistics(modInterval::itDay, *ls, true);
    ASSERT_EQ(s.n, 3);
    EXPECT_EQ(s.maxTime[0], ls->SampleTime(4));  // the earlier of equal maxima
    EXPECT_EQ(s.consumption[0], 22 + 10);
    for (double x : {s.consumption[1], s.missing[1], s.max[1], s.min[1], s.avg[1], s.lf[1], s.range[1]})
        EXPECT_EQ(x, M);
    EXPECT_EQ(s.maxTime[1], 0);
    EXPECT_EQ(s.consumption[2], 32 + 48);  // the running total carries on past the empty day
    EXPECT_EQ(s.start[1], DateSerial(2005, 1, 2));

    // A unit that holds no consumption, and an interval whose maximum is 0.
    std::vector<double> zeros(24, 0.0);
    auto noConsumption = Hourly(zeros, KW(false));
    s = Statistics(modInterval::itDay, *noConsumption);
    EXPECT_EQ(s.consumption[0], M);
    EXPECT_EQ(s.max[0], 0);
    EXPECT_EQ(s.lf[0], M);
    EXPECT_EQ(s.missing[0], 0);

    // Whole profile and months.
    EXPECT_EQ(Statistics(modInterval::itOverall, *ls).n, 1);
    EXPECT_EQ(Statistics(modInterval::itOverall, *ls).avg[0], (32.0 + 48.0) / 48.0);
    EXPECT_EQ(Statistics(modInterval::itMonth, *ls).n, 1);

    EXPECT_EQ(StatisticName(asTotalConsumption, true, true), "Cum. Consump.");
    EXPECT_EQ(StatisticName(asTotalConsumption, false, false), "Total Consumption");
    EXPECT_EQ(StatisticName(asLoadFactor, true, false), "LF");
    EXPECT_EQ(StatisticName(7, false, false), "");
    EXPECT_EQ(StatisticUnits(*ls, asLoadFactor, 0), "%");
    EXPECT_EQ(StatisticUnits(*ls, asPercentMissing, 3), "%");
    EXPECT_EQ(StatisticUnits(*ls, asTotalConsumption, 0), "kWh");
    EXPECT_EQ(StatisticUnits(*ls, asDemandRange, 1), "kW%");
    EXPECT_EQ(StatisticUnits(*ls, 9, 0), "");
}

TEST(PeriodStatisticsTest, Comparison) {
    // Base demands averaging 10 over two days; the compared profile is the base plus 1.
    std::vector<double> base, plusOne;
    for (int i = 0; i < 48; ++i) {
        base.push_back(i % 2 == 0 ? 5.0 : 15.0);
        plusOne.push_back(base.back() + 1);
    }
    auto b = Hourly(base);
    auto c = Hourly(plusOne);
    Array2D<double> totals, peaks, peakTimes, averages, lfs;
    std::vector<double> mbe, rmse, cv;
    ASSERT_EQ(ComparisonStatistics(modInterval::itDay, *b, *c, totals, peaks, peakTimes, averages, lfs, mbe, rmse, cv),
              2);
    for (long i = 1; i <= 2; ++i) {
        EXPECT_DOUBLE_EQ(mbe[static_cast<size_t>(i - 1)], 0.1);
        EXPECT_DOUBLE_EQ(rmse[static_cast<size_t>(i - 1)], 1);
        EXPECT_DOUBLE_EQ(cv[static_cast<size_t>(i - 1)], 0.1);
        EXPECT_EQ(totals(i, 1), 240);
        EXPECT_EQ(totals(i, 3), 24);
        EXPECT_EQ(peaks(i, 2), 16);
        EXPECT_EQ(peaks(i, 3), 1);
        EXPECT_EQ(averages(i, 3), 1);
        EXPECT_DOUBLE_EQ(lfs(i, 1), 10.0 / 15.0);
        EXPECT_EQ(peakTimes(i, 1), b->SampleTime(static_cast<int32_t>((i - 1) * 24 + 2)));
        EXPECT_EQ(peakTimes(i, 3), 0);  // the same time on both sides
    }

    // Two equal peaks in a day: the earlier one names the peak time on both sides.
    std::vector<double> twoPeaks(24, 1.0), twoPeaksPlus(24, 2.0);
    twoPeaks[4] = twoPeaks[9] = 7.0;
    twoPeaksPlus[6] = twoPeaksPlus[8] = 9.0;
    auto tp = Hourly(twoPeaks);
    auto tpc = Hourly(twoPeaksPlus);
    ComparisonStatistics(modInterval::itDay, *tp, *tpc, totals, peaks, peakTimes, averages, lfs, mbe, rmse, cv);
    EXPECT_EQ(peakTimes(1, 1), tp->SampleTime(5));
    EXPECT_EQ(peakTimes(1, 2), tpc->SampleTime(7));
    EXPECT_DOUBLE_EQ(peakTimes(1, 3), tpc->SampleTime(7) - tp->SampleTime(5));

    // Equal profiles: every difference 0.
    ComparisonStatistics(modInterval::itDay, *b, *b, totals, peaks, peakTimes, averages, lfs, mbe, rmse, cv);
    EXPECT_EQ(mbe[0], 0);
    EXPECT_EQ(rmse[0], 0);
    EXPECT_EQ(cv[0], 0);
    EXPECT_EQ(totals(1, 3), 0);

    // A compared profile covering only the first day: the second has no pairs.
    auto shortOne = Hourly(std::vector<double>(plusOne.begin(), plusOne.begin() + 24));
    ComparisonStatistics(modInterval::itDay, *b, *shortOne, totals, peaks, peakTimes, averages, lfs, mbe, rmse, cv);
    EXPECT_DOUBLE_EQ(mbe[0], 0.1);
    EXPECT_EQ(mbe[1], M);
    EXPECT_EQ(rmse[1], M);
    EXPECT_EQ(totals(2, 1), 240);
    EXPECT_EQ(totals(2, 2), M);
    EXPECT_EQ(totals(2, 3), M);
    EXPECT_EQ(peakTimes(2, 2), 0);

    // A base whose demands sum to 0.
    auto zero = Hourly(std::vector<double>(24, 0.0));
    auto one = Hourly(std::vector<double>(24, 1.0));
    ComparisonStatistics(modInterval::itDay, *zero, *one, totals, peaks, peakTimes, averages, lfs, mbe, rmse, cv);
    EXPECT_EQ(mbe[0], M);
    EXPECT_EQ(cv[0], M);
    EXPECT_EQ(lfs(1, 1), M);
}

// An end-stamped profile that starts at midnight: its first sample closes the
// day before, so every period and its label is the one that holds its samples.
TEST(PeriodStatisticsTest, MidnightStartOfEndStampedProfileBelongsToTheDayBefore) {
    Locale::SetCurrent("en_US");
    // 15-minute samples stamped 1 Jan 2016 00:00 .. 3 Jan 2016 00:00: the first
    // one (31 Dec 23:45-24:00) is 7, 1 January's are 1, 2 January's are 2.
    std::vector<double> v(1 + 2 * 96, 1.0);
    v[0] = 7;
    for (size_t k = 97; k < v.size(); ++k) v[k] = 2;
    auto ls = std::make_shared<clsLoadshape>();
    ls->TimeZone(modTimeZone::GetUTCTimeZone());
    ls->Units(KW());
    ls->SampleRate(900);
    ls->MeasurementType(1);
    ls->StartTime(DateSerial(2016, 1, 1));
    ls->CopyYVectorIn(v, DemandFlag::Raw, true);

    struct Case {
        int32_t type;
        int16_t readDay;
        std::vector<double> starts;
        std::vector<std::string> labels;
        std::vector<double> maxima;
    };
    const std::vector<Case> cases = {
        {modInterval::itDay, 0, {DateSerial(2015, 12, 31), DateSerial(2016, 1, 1), DateSerial(2016, 1, 2)},
         {"12/31/2015", "1/1/2016", "1/2/2016"}, {7, 1, 2}},
        {modInterval::itMonth, 0, {DateSerial(2015, 12, 1), DateSerial(2016, 1, 1)}, {"Dec 2015", "Jan 2016"}, {7, 2}},
        {modInterval::itQuarter, 0, {DateSerial(2015, 10, 1), DateSerial(2016, 1, 1)}, {"Q4-15", "Q1-16"}, {7, 2}},
        {modInterval::itYear, 0, {DateSerial(2015, 1, 1), DateSerial(2016, 1, 1)}, {"2015", "2016"}, {7, 2}},
        // Read day 31: 31 December closes the December bill.
        {modInterval::itBillingMonth, 31, {DateSerial(2015, 12, 1), DateSerial(2016, 1, 1)}, {"Dec 2015", "Jan 2016"},
         {7, 2}},
        // Read day 15: 31 December already lies in the January bill.
        {modInterval::itBillingMonth, 15, {DateSerial(2016, 1, 1)}, {"Jan 2016"}, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(modInterval::IntervalTypeName(c.type, false) + " " + std::to_string(c.readDay));
        ls->ReadDate = c.readDay;
        Stats s = Statistics(c.type, *ls);
        ASSERT_EQ(s.n, static_cast<int32_t>(c.starts.size()));
        for (int32_t i = 1; i <= s.n; ++i) {
            const size_t k = static_cast<size_t>(i - 1);
            EXPECT_EQ(s.start[k], c.starts[k]) << i;
            EXPECT_EQ(modInterval::IntervalLabel(c.type, ls.get(), i, true), c.labels[k]) << i;
            EXPECT_EQ(s.max[k], c.maxima[k]) << i;
        }
    }
    ls->ReadDate = 0;

    // The same profile with beginning stamps starts on 1 January.
    ls->MeasurementType(0);
    EXPECT_EQ(modInterval::NthIntervalStart(modInterval::itDay, ls.get(), 1), DateSerial(2016, 1, 1));
    EXPECT_EQ(modInterval::NthIntervalStart(modInterval::itYear, ls.get(), 1), DateSerial(2016, 1, 1));
    ls->MeasurementType(1);

    // The comparison's rows are the same days: row 1 holds only the first sample.
    Array2D<double> totals, peaks, peakTimes, averages, lfs;
    std::vector<double> mbe, rmse, cv;
    ASSERT_EQ(ComparisonStatistics(modInterval::itDay, *ls, *ls, totals, peaks, peakTimes, averages, lfs, mbe, rmse,
                                   cv),
              3);
    EXPECT_EQ(peaks(1, 1), 7);
    EXPECT_EQ(peakTimes(1, 1), DateSerial(2016, 1, 1));
    EXPECT_EQ(peaks(2, 1), 1);
    EXPECT_EQ(peaks(3, 1), 2);
    EXPECT_EQ(totals(3, 1), 96 * 2 * 0.25);
}

// The error figures divide by the mean of the base values that met a present
// profile value; a base sample without a partner takes no part. Divided by the
// mean of every base value over the pairs (40 / 3) the CV read 0.1225.
TEST(PeriodStatisticsTest, ComparisonMeanIsOverThePairedBaseValues) {
    struct Case {
        const char* name;
        std::vector<double> base, profile;
        double mbe, rmse, cv;
    };
    const Case cases[] = {
        {"profile gap", {10, 10, 10, 10}, {12, 8, M, 10}, 0, std::sqrt(8.0 / 3), std::sqrt(8.0 / 3) / 10},
        {"base gap", {10, M, 20, 30}, {11, 5, 18, 33}, (2.0 / 3) / 20, std::sqrt(14.0 / 3), std::sqrt(14.0 / 3) / 20},
        {"profile ends early", {10, 20, 30, 40}, {11, 22}, (3.0 / 2) / 15, std::sqrt(5.0 / 2), std::sqrt(5.0 / 2) / 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = Hourly(c.base), p = Hourly(c.profile);
        Array2D<double> totals, peaks, peakTimes, averages, lfs;
        std::vector<double> mbe, rmse, cv;
        ASSERT_EQ(ComparisonStatistics(modInterval::itOverall, *b, *p, totals, peaks, peakTimes, averages, lfs, mbe,
                                       rmse, cv),
                  1);
        EXPECT_NEAR(mbe[0], c.mbe, 1e-12);
        EXPECT_NEAR(rmse[0], c.rmse, 1e-12);
        EXPECT_NEAR(cv[0], c.cv, 1e-12);
    }
}

// The clock time of the repeated autumn hour names two instants: each base
// sample meets the profile's sample of the same instant, so a profile compared
// with itself differs in nothing on the change day either.
TEST(PeriodStatisticsTest, ComparisonSamplesMeetByInstantAcrossTheRepeatedHour) {
    const clsTimeZoneRef eastern = modTimeZone::LoadTimeZone("Eastern Standard Time");
    ASSERT_TRUE(eastern);
    for (int32_t rate : {3600, 900}) {
        SCOPED_TRACE(rate);
        std::vector<double> v;
        for (int i = 1; i <= 86400 / rate * 3; ++i) v.push_back(i);  // every value its own
        auto ls = Hourly(v);
        ls->SampleRate(rate);
        ls->TimeZone(eastern);
        ls->ObserveDST(true);
        ls->StartTime(DateSerial(2010, 11, 6));
        ls->CopyYVectorIn(v, DemandFlag::Raw, true);
        Array2D<double> totals, peaks, peakTimes, averages, lfs;
        std::vector<double> mbe, rmse, cv;
        const int32_t n =
            ComparisonStatistics(modInterval::itDay, *ls, *ls, totals, peaks, peakTimes, averages, lfs, mbe, rmse, cv);
        ASSERT_GE(n, 2);
        for (int32_t d = 1; d <= n; ++d) {
            EXPECT_EQ(rmse[static_cast<size_t>(d - 1)], 0) << "day " << d;
            EXPECT_EQ(totals(d, 3), 0) << "day " << d;
        }
    }
}
