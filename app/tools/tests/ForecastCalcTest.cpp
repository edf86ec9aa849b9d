// The forecast computations: the day methods, the true-up and the placement,
// over partial first and last days and a daylight-saving day.
#include <gtest/gtest.h>

#include <cmath>

#include "app/model/modDayProfiles.h"
#include "app/tools/frmToolForecastCalc.h"
#include "app/tools/tests/ToolsTestSupport.h"
#include "platform/testing/TestSupport.h"

using namespace toolstest;
using forecast::Options;

namespace {

// Hourly from 1 January 2024 01:00 (stamps at the end of intervals) for `days`
// days; the value of hour h of day d is 10 d + h.
clsLoadshapeRef Hourly(int days) {
    std::vector<double> v;
    for (int d = 1; d <= days; ++d)
        for (int h = 1; h <= 24; ++h) v.push_back(10.0 * d + h);
    return Profile("A", Day(2024, 1, 1, 1), 3600, v);
}

Options Plain() {
    Options o;
    o.TrueupForecast = false;
    o.ExcludeHolidays = false;
    o.ExcludeCurtailmentDays = false;
    return o;
}

forecast::Calendar NoHolidays() {
    forecast::Calendar c;
    c.Holidays = std::make_shared<Collection>();
    c.Curtailments = std::make_shared<Collection>();
    return c;
}

}  // namespace

TEST(ForecastRun, PreviousDaysFromTheStartOfTheProfile) {
    auto p = Hourly(4);
    Options o = Plain();
    o.AveragingMethod = 1;
    o.AverageDayType = 0;
    o.AverageDays = 10;
    const auto r = forecast::Run(*p, o, NoHolidays(), false);
    ASSERT_EQ(r.size(), 96u);
    EXPECT_EQ(r[0], M);                    // the first day has nothing before it
    EXPECT_EQ(r[23], M);
    EXPECT_EQ(r[24], 11);                  // the second day is the first day's load
    EXPECT_EQ(r[48], (11.0 + 21.0) / 2);   // the third the mean of the two before
    EXPECT_EQ(r[95], (34.0 + 44 + 54) / 3);
}

TEST(ForecastDays, CandidatesByDayTypeAndExclusions) {
    auto p = Hourly(30);
    forecast::Calendar cal = NoHolidays();
    cal.Holidays->Add(Variant::Date(Day(2024, 1, 15)));
    Options o = Plain();
    o.AveragingMethod = 1;
    o.AverageDayType = 1;
    o.AverageDays = 3;
    forecast::DayMethods m(*p, o, cal);
    std::vector<double> f, list;
    m.Compute(Day(2024, 1, 17), f, list);  // a Wednesday
    EXPECT_EQ(list, (std::vector<double>{Day(2024, 1, 16), Day(2024, 1, 15), Day(2024, 1, 12)}));
    m.Compute(Day(2024, 1, 20), f, list);  // a Saturday
    EXPECT_EQ(list, (std::vector<double>{Day(2024, 1, 13), Day(2024, 1, 6), Day(2023, 12, 30)}));
    o.ExcludeHolidays = true;
    forecast::DayMethods h(*p, o, cal);
    h.Compute(Day(2024, 1, 17), f, list);
    EXPECT_EQ(list, (std::vector<double>{Day(2024, 1, 16), Day(2024, 1, 12), Day(2024, 1, 11)}));
}

TEST(ForecastDays, MostSimilarDays) {
    auto p = Hourly(30);
    // A day without data in the window is never chosen.
    for (int h = 1; h <= 24; ++h) {
        int32_t k = 24 * 15 + h;  // 16 January
        p->Data(k, DemandFlag::Raw, true, M);
    }
    Options o = Plain();
    o.AveragingMethod = 2;
    o.AverageLimit = 5;
    o.AverageDays = 10;
    for (int method : {0, 1}) {
        o.SimilarDayMethod = method;
        forecast::DayMethods m(*p, o, NoHolidays());
        std::vector<double> f, list;
        m.Compute(Day(2024, 1, 17), f, list);
        EXPECT_EQ(list.size(), 4u);  // five candidates, one without data
        EXPECT_EQ(list.front(), Day(2024, 1, 15));  // the closest, the day before the empty one
        for (double d : list) EXPECT_NE(d, Day(2024, 1, 16));
    }
    o.AverageDayProfile = Profile("T", Day(2024, 1, 1, 1), 900, {1});
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { forecast::Run(*p, o, NoHolidays(), false); }), 5);
}

TEST(ForecastDays, SpecificFlatAndAllDays) {
    auto p = Hourly(14);
    Options o = Plain();
    o.ForecastingMethod = 1;
    forecast::DayMethods s(*p, o, NoHolidays());
    std::vector<double> f, list;
    s.Compute(Day(2024, 1, 5), f, list);
    EXPECT_EQ(f, std::vector<double>(24, M));

    o.ForecastingMethod = 2;
    o.FlatAverageMethod = 2;
    o.FlatDemandValue = 13;
    EXPECT_EQ(forecast::Run(*p, o, NoHolidays(), false), std::vector<double>(14 * 24, 13.0));

    o.FlatAverageMethod = 0;
    o.FlatAverageStartTime = 13 / 24.0;
    o.FlatAverageEndTime = 15 / 24.0;  // the samples stamped 14:00 and 15:00
    forecast::DayMethods fl(*p, o, NoHolidays());
    fl.Compute(Day(2024, 1, 2), f, list);
    EXPECT_EQ(f, std::vector<double>(24, 20 + 14.5));

    o.ForecastingMethod = 0;
    o.AveragingMethod = 0;
    o.AverageDayType = 2;
    forecast::DayMethods all(*p, o, NoHolidays());
    std::vector<double> tue1, tue2;
    all.Compute(Day(2024, 1, 2), tue1, list);
    all.Compute(Day(2024, 1, 9), tue2, list);
    EXPECT_EQ(tue1, tue2);
    EXPECT_EQ(tue1[0], (21.0 + 91.0) / 2);
}

TEST(ForecastDays, Trueup) {
    auto p = Hourly(3);
    Options o = Plain();
    o.TrueupStartTime = 0;
    o.TrueupEndTime = 1;
    const double day = Day(2024, 1, 2);  // actual mean 20 + 12.5
    // A forecast averaging 42.5 with a missing point: the offset lowers each point by 10.
    std::vector<double> f(24, 40.0);
    for (size_t i = 12; i < 24; ++i) f[i] = 45.0;
    f[3] = M;
    const double mean = (40.0 * 11 + 45.0 * 12) / 23;
    o.TrueupMethod = 1;
    forecast::DayMethods offset(*p, o, NoHolidays());
    std::vector<double> g = f;
    offset.Trueup(day, g);
    EXPECT_DOUBLE_EQ(g[0], 40 + 32.5 - mean);
    EXPECT_DOUBLE_EQ(g[20], 45 + 32.5 - mean);
    EXPECT_EQ(g[3], M);
    o.TrueupMethod = 0;
    forecast::DayMethods ratio(*p, o, NoHolidays());
    g = f;
    ratio.Trueup(day, g);
    EXPECT_DOUBLE_EQ(g[0], 40 * 32.5 / mean);
    EXPECT_DOUBLE_EQ(g[20], 45 * 32.5 / mean);
    // A forecast mean of 0 gives 0 at every point.
    std::vector<double> zero(24, 0.0);
    zero[1] = 5;
    zero[2] = -5;
    ratio.Trueup(day, zero);
    EXPECT_EQ(zero, std::vector<double>(24, 0.0));
    // No actual data in the window: the day stays as it was.
    std::vector<double> later(24, 7.0);
    ratio.Trueup(Day(2024, 2, 1), later);
    EXPECT_EQ(later, std::vector<double>(24, 7.0));
}

TEST(ForecastDays, TrueupAveragesTheDaysOwnSamplesInEitherStamping) {
    // Hourly samples over three days, the value of a sample 10 d + h; the true-up must read the same
    // day values as the day views (the next day's midnight stamp is not the day's).
    struct Case {
        const char* name;
        int32_t measurementType;
        double t0, t1;
    };
    const Case cases[] = {
        {"beginning stamps, whole day", 0, 0, 1},  {"end stamps, whole day", 1, 0, 1},
        {"beginning stamps, 13 to 15", 0, 13 / 24.0, 15 / 24.0}, {"end stamps, 13 to 15", 1, 13 / 24.0, 15 / 24.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> v;
        for (int d = 1; d <= 3; ++d)
            for (int h = 1; h <= 24; ++h) v.push_back(10.0 * d + h);
        auto p = Profile("A", Day(2024, 1, 1, c.measurementType == 1 ? 1 : 0), 3600, v, c.measurementType);
        Options o = Plain();
        o.TrueupStartTime = c.t0;
        o.TrueupEndTime = c.t1;
        o.TrueupMethod = 1;
        const double day = Day(2024, 1, 2);
        const std::vector<double> own = modDayProfiles::GetDayValues(*p, day, 0);
        double sum = 0;
        int n = 0;
        for (int k = 1 + static_cast<int>(std::lround(c.t0 * 24)); k <= std::lround(c.t1 * 24); ++k, ++n)
            sum += own[static_cast<size_t>(k - 1)];
        forecast::DayMethods m(*p, o, NoHolidays());
        std::vector<double> f(24, 0.0);
        m.Trueup(day, f);
        EXPECT_DOUBLE_EQ(f[0], sum / n);
    }
}

TEST(ForecastRun, PartialDaysAndADaylightSavingDay) {
    // Quarter hours from 9 March 2024 12:15 to 11 March 12:00 in New York:
    // partial first and last days, and the 23-hour day of 10 March.
    const int n = 4 * 12 + 92 + 4 * 12;
    auto p = Profile("A", Day(2024, 3, 9, 12, 15), 900, std::vector<double>(static_cast<size_t>(n), 5.0));
    Options o = Plain();
    o.ForecastingMethod = 2;
    o.FlatAverageMethod = 2;
    o.FlatDemandValue = 13;
    const auto r = forecast::Run(*p, o, NoHolidays(), false);
    EXPECT_EQ(r, std::vector<double>(static_cast<size_t>(n), 13.0));
    // Each sample holds its clock time of day; forecast from the day before,
    // a sample gets the value of the same clock time, across the change too.
    std::vector<double> clock;
    for (int32_t k = 1; k <= n; ++k) {
        const double t = p->SampleTime(k);
        clock.push_back(std::round((t - std::floor(t)) * 96));
    }
    p->CopyYVectorIn(clock, DemandFlag::Raw, true);
    o.ForecastingMethod = 0;
    o.AveragingMethod = 1;
    o.AverageDayType = 0;
    o.AverageDays = 1;
    const auto q = forecast::Run(*p, o, NoHolidays(), false);
    ASSERT_EQ(q.size(), static_cast<size_t>(n));
    int checked = 0;
    for (int32_t k = 1; k <= n; ++k) {
        const double t = p->SampleTime(k);
        const double clockSlot = clock[static_cast<size_t>(k - 1)];
        const bool afterNoonOfTheChangeDay = t > Day(2024, 3, 10, 12, 10) && clockSlot != 0;
        // The change day itself has no 02:15 to 03:00 to give the day after.
        const bool skippedHourNextDay = t > Day(2024, 3, 11) && clockSlot >= 8 && clockSlot <= 12;
        if (afterNoonOfTheChangeDay && !skippedHourNextDay) {
            EXPECT_EQ(q[static_cast<size_t>(k - 1)], clockSlot) << k;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 4 * 12 - 1 + 4 * 12 - 5);
    // Before noon of the change day the day before has no data.
    EXPECT_EQ(q[static_cast<size_t>(4 * 12 + 4)], M);
}
