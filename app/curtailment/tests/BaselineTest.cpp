// The baselines, the true-up, the error correction, the savings and the
// rebate, on small profiles whose results are worked out by hand.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/curtailment/Baseline.h"
#include "app/model/Missing.h"
#include "platform/oleaut/OleDate.h"

using namespace curtailment;
using oledate::DateSerial;
using oledate::TimeSerial;

namespace {

// Day series by date; days not listed are missing throughout. Combine is the
// arithmetic average of the values each interval has.
class FakeDays : public DaySource {
public:
    // points is the number of intervals in a day, and the series that Flat, Day and Combine make
    // have that length. start is what StartDate reports; left at 0 it lies long before the 2005
    // dates used here, so a search back through the days is not cut short by it.
    explicit FakeDays(int32_t points, double start = 0) : points_(points), start_(start) {}
    // Stores the series as given, without checking its length. Combine reads points_ values from
    // each day, so v must hold at least that many.
    void Set(double date, DaySeries v) { days_[date] = std::move(v); }
    void Flat(double date, double value) { days_[date] = DaySeries(static_cast<size_t>(points_), value); }
    DaySeries Day(double date) const override {
        // Days are found by exact equality of the double, which works because the keys are whole
        // dates from DateSerial. A date with a time of day added would not be found.
        auto it = days_.find(date);
        // An unknown day still comes back at full length, filled with MISSING_VALUE, so callers
        // can index it like any other.
        return it == days_.end() ? DaySeries(static_cast<size_t>(points_), MISSING_VALUE) : it->second;
    }
    // Averages interval by interval, over just the days with a reading there: days of 70 and 120
    // give 95, while 70 and a missing day give 70. An interval that no day has, or an empty list
    // of dates, stays missing rather than becoming 0.
    DaySeries Combine(const std::vector<double>& dates) const override {
        DaySeries out(static_cast<size_t>(points_), MISSING_VALUE);
        for (size_t i = 0; i < out.size(); ++i) {
            double sum = 0;
            int n = 0;
            for (double d : dates) {
                const double v = Day(d)[i];
                // The comma keeps the sum and the count under the same condition; split into two
                // statements without braces, n would also count missing readings.
                if (!IsMissing(v)) sum += v, ++n;
            }
            if (n) out[i] = sum / n;
        }
        return out;
    }
    double StartDate() const override { return start_; }

private:
    int32_t points_;
    double start_;
    std::map<double, DaySeries> days_;
};

// Builds a calendar from two sets of dates. The lambdas hold copies of the sets, so the calendar
// stays valid after the temporary sets passed in are gone. Dates match by exact equality, so they
// must be whole days.
DayCalendar Calendar(std::set<double> holidays, std::set<double> events) {
    DayCalendar c;
    c.IsHoliday = [holidays](double d) { return holidays.count(d) > 0; };
    c.IsCurtailmentDay = [events](double d) { return events.count(d) > 0; };
    return c;
}

double D(int m, int d) { return DateSerial(2005, m, d); }

// A result whose four input series are 0 in every interval rather than missing, so the steps after
// the averaging can be called on their own. Tests then overwrite just the intervals they need.
CurtailmentResult Blank(int32_t points) {
    CurtailmentResult r;
    // The list holds pointers so that the loop replaces the members of r itself, not copies of
    // them.
    for (DaySeries* s : {&r.ActualValues, &r.BaselineValues, &r.GenerationValues, &r.GenerationBaselineValues})
        *s = DaySeries(static_cast<size_t>(points), 0);
    return r;
}

}  // namespace

TEST(BaselineTest, EventIntervals) {
    // Interval numbers count from 1 and a partly covered interval belongs to the event. In quarter
    // hours 56 intervals end by 14:00, so 14:10 falls in the 57th; 64 end by 16:00, so 16:10 falls
    // in the 65th.
    const auto p = MakePeriod(D(7, 20), TimeSerial(14, 10, 0), TimeSerial(16, 10, 0), 96);
    EXPECT_EQ(p.StartIndex, 57);
    EXPECT_EQ(p.EndIndex, 65);
    // An end time of 0 means the midnight that closes the day, so 0 to 0 is the whole day and not
    // an empty event.
    const auto whole = MakePeriod(D(7, 20), 0, 0, 96);
    EXPECT_EQ(whole.StartIndex, 1);
    EXPECT_EQ(whole.EndIndex, 96);
    // 900 seconds go 96 times into a day of 86400.
    EXPECT_EQ(PointsPerDay(900, 0), 96);
    EXPECT_EQ(PointsPerDay(900, 3), 24);
}

// A steady reduction of 300 - 200 = 100 is worth 25 per full quarter hour. The event covers 5
// minutes of its first interval and 10 of its last, giving 8.33 and 16.67; with seven full
// intervals between them that is 175 + 25 = 200, the same as 100 over two hours.
TEST(BaselineTest, EnergySavingsCountPartIntervals) {
    const auto ev = MakePeriod(D(7, 20), TimeSerial(14, 10, 0), TimeSerial(16, 10, 0), 96);
    CurtailmentResult r = Blank(96);
    for (auto& v : r.BaselineValues) v = 300;
    for (auto& v : r.ActualValues) v = 200;
    BaselineOptions o;
    CalculatePerformance(ev, o, r);
    // The series are indexed from 0 while interval numbers start at 1, so element 56 is interval
    // 57, the first of the event.
    EXPECT_NEAR(r.EnergySavingsValues[56], 8.3333333333, 1e-6);
    EXPECT_NEAR(r.EnergySavingsValues[64], 16.6666666667, 1e-6);
    EXPECT_DOUBLE_EQ(r.EnergySavingsValues[60], 25);
    EXPECT_NEAR(r.EnergySavings, 200, 1e-9);
    // Elements 55 and 65 are the neighbours just outside the event. They must be missing, not 0,
    // so that they cannot be taken for readings without a reduction.
    EXPECT_TRUE(IsMissing(r.ReductionValues[55]));
    EXPECT_TRUE(IsMissing(r.ReductionValues[65]));
    // Only the energy is scaled by the covered part of an interval; the reduction itself is 100 in
    // the part intervals too, so all three figures agree.
    EXPECT_DOUBLE_EQ(r.MaximumReduction, 100);
    EXPECT_DOUBLE_EQ(r.MinimumReduction, 100);
    EXPECT_DOUBLE_EQ(r.AverageReduction, 100);
}

// The reduction is baseline minus actual and keeps its sign. The maximum is the largest signed
// value, -10, so a search for it must not start from 0, which would hide that the load rose
// throughout. The two hourly intervals sum to an energy of -40.
TEST(BaselineTest, AllIncreasesGiveANegativeMaximum) {
    const auto ev = MakePeriod(D(7, 20), TimeSerial(13, 0, 0), TimeSerial(15, 0, 0), 24);
    CurtailmentResult r = Blank(24);
    r.ActualValues[13] = 110, r.BaselineValues[13] = 100;  // -10
    r.ActualValues[14] = 130, r.BaselineValues[14] = 100;  // -30
    CalculatePerformance(ev, BaselineOptions{}, r);
    EXPECT_DOUBLE_EQ(r.MaximumReduction, -10);
    EXPECT_DOUBLE_EQ(r.MinimumReduction, -30);
    EXPECT_DOUBLE_EQ(r.AverageReduction, -20);
    EXPECT_DOUBLE_EQ(r.EnergySavings, -40);
}

// The demand part is the maximum reduction times its incentive, 120 * 5 = 600, and the energy part
// is 300 * 0.1 = 30.
TEST(BaselineTest, Rebate) {
    CurtailmentResult r;
    r.MaximumReduction = 120;
    r.EnergySavings = 300;
    BaselineOptions o;
    o.DemandIncentive = 5;
    o.EnergyIncentive = 0.1;
    CalculateRebate(o, r);
    EXPECT_DOUBLE_EQ(r.Rebate, 630);
    EXPECT_EQ(r.Penalty, 0);
}

TEST(BaselineTest, TrueupCases) {
    // Hourly, event 14:00-16:00: start interval 15; "the start of the curtailment" is interval 14.
    const auto ev = MakePeriod(D(7, 20), TimeSerial(14, 0, 0), TimeSerial(16, 0, 0), 24);
    // A ratio case multiplies: 120 / 100 = 1.2 turns 100 into 120. The offset case adds: 50 - 200
    // = -150 would take 100 to -50, so the result is held at 0. With a zero baseline there is no
    // ratio to form; the factor stays 1 and a note says so. For method 4 the raw ratios 1.5 and
    // 0.7 are held to 1.2 and 0.8.
    struct Case {
        const char* name;
        int method;  // forecasting method
        int trueupMethod;
        double actual, base;   // at the true-up intervals
        double factor, after;  // adjustment and a baseline of 100 afterwards
        bool note;
    } cases[] = {
        {"ratio", 0, 0, 120, 100, 1.2, 120, false},
        {"ratio of 1.5 without clamp", 0, 0, 150, 100, 1.5, 150, false},
        {"offset floors at 0", 0, 1, 50, 200, -150, 0, false},
        {"ratio on a zero baseline is skipped", 0, 0, 50, 0, 1, 100, true},
        {"NYISO clamps high", 4, 0, 150, 100, 1.2, 120, false},
        {"NYISO clamps low", 4, 0, 70, 100, 0.8, 80, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ApplyTrueup changes the baseline in place, so each case needs a fresh result.
        CurtailmentResult r = Blank(24);
        for (auto& v : r.BaselineValues) v = 100;
        r.BaselineValues[5] = MISSING_VALUE;
        BaselineOptions o;
        o.ForecastingMethod = c.method;
        // Method 4 has its own switch for the true-up; each case turns on just the one that
        // belongs to its method.
        o.TrueupForecast = c.method != 4;
        o.NYISOWeatherTrueup = c.method == 4;
        o.TrueupMethod = c.trueupMethod;
        o.TrueupTimeMethod = 1;
        // NYISO: intervals 11 and 12, the two hours ending two hours before the event.
        for (int i : c.method == 4 ? std::vector<int>{11, 12} : std::vector<int>{14}) {
            r.ActualValues[static_cast<size_t>(i - 1)] = c.actual;
            r.BaselineValues[static_cast<size_t>(i - 1)] = c.base;
        }
        ApplyTrueup(ev, o, r);
        EXPECT_DOUBLE_EQ(r.TrueupAdjustment, c.factor);
        // Element 20 lies outside both the true-up window and the event, which shows that the
        // adjustment reaches the rest of the day as well.
        EXPECT_DOUBLE_EQ(r.BaselineValues[20], c.after);
        // A missing interval must stay missing; scaling or shifting the marker value would turn it
        // into a false reading.
        EXPECT_TRUE(IsMissing(r.BaselineValues[5]));
        EXPECT_EQ(!r.Notes.empty(), c.note);
    }
}

// An event starting at midnight has no earlier interval on its day, and two-hour intervals cannot
// give the hourly window. Actual and baseline differ here, so an adjustment would move the 100.
// The adjustment stays 0 when there is no window, unlike the 1 reported for a zero baseline.
TEST(BaselineTest, TrueupWindowsThatAreEmpty) {
    CurtailmentResult r = Blank(24);
    for (auto& v : r.BaselineValues) v = 100;
    for (auto& v : r.ActualValues) v = 200;
    BaselineOptions o;
    o.TrueupForecast = true;
    o.TrueupTimeMethod = 1;
    ApplyTrueup(MakePeriod(D(7, 20), 0, TimeSerial(4, 0, 0), 24), o, r);  // event at midnight
    EXPECT_EQ(r.BaselineValues[10], 100);
    o.ForecastingMethod = fmNYISO;
    o.NYISOWeatherTrueup = true;
    ApplyTrueup(MakePeriod(D(7, 20), 0.5, 0.75, 12), o, r);  // coarser than hourly
    EXPECT_EQ(r.BaselineValues[10], 100);
    EXPECT_EQ(r.TrueupAdjustment, 0);
}

// The correction is given in percent: 5 becomes 0.05 and the baseline is multiplied by 1.05.
// Missing intervals are passed over.
TEST(BaselineTest, ErrorCorrection) {
    CurtailmentResult r = Blank(24);
    for (auto& v : r.BaselineValues) v = 100;
    r.BaselineValues[3] = MISSING_VALUE;
    BaselineOptions o;
    o.ErrorCorrect = true;
    o.ErrorCorrection = 5;
    ApplyErrorCorrection(o, r);
    EXPECT_DOUBLE_EQ(r.ErrorAdjustment, 0.05);
    EXPECT_DOUBLE_EQ(r.BaselineValues[0], 105);
    EXPECT_TRUE(IsMissing(r.BaselineValues[3]));
}

// Monday 18 July 2005, weekdays/weekends: Friday first; Thursday is an event day.
TEST(BaselineTest, PreviousDaysSkipExclusionsAndStopAtTheProfileStart) {
    // The profile starts on 11 July, which bounds the search back from the 18th.
    FakeDays load(24, D(7, 11));
    load.Flat(D(7, 15), 10);
    // The 99 on the event day would show in the average if that day were not excluded; the days
    // taken give (10 + 20 + 30) / 3 = 20.
    load.Flat(D(7, 14), 99);
    load.Flat(D(7, 13), 20);
    load.Flat(D(7, 12), 30);
    load.Flat(D(7, 11), 40);
    load.Flat(D(7, 18), 5);
    BaselineOptions o;
    o.AveragingMethod = 0;
    o.AverageDayType = 1;
    o.AverageDays = 3;
    o.TrueupForecast = false;  // the baseline as averaged
    const auto cal = Calendar({}, {D(7, 14)});
    const auto ev = MakePeriod(D(7, 18), TimeSerial(13, 0, 0), TimeSerial(17, 0, 0), 24);
    CurtailmentResult r = Calculate({&load}, ev, o, cal);
    EXPECT_EQ(r.AveragedDates, (std::vector<double>{D(7, 15), D(7, 13), D(7, 12)}));
    EXPECT_EQ(r.ExcludedDates, std::vector<double>{D(7, 14)});
    EXPECT_EQ(r.ExclusionReasons, std::vector<std::string>{"Curtailment"});
    EXPECT_DOUBLE_EQ(r.BaselineValues[0], 20);
    // Element 13 is the first event interval: baseline 20 less the 5 read on the event day.
    EXPECT_DOUBLE_EQ(r.ReductionValues[13], 15);
    EXPECT_TRUE(r.Notes.empty());

    // Before the profile start only the 15th, 13th, 12th and 11th qualify. The average is still
    // made from those four, and the note reports the shortfall.
    o.AverageDays = 6;
    r = Calculate({&load}, ev, o, cal);
    EXPECT_EQ(r.AveragedDates.size(), 4u);
    ASSERT_EQ(r.Notes.size(), 1u);
    EXPECT_EQ(r.Notes[0], "4 of 6 days found");
}

TEST(BaselineTest, AllDaysOfTheEventsWeekday) {
    // The profile holds no readings at all, so the days must be picked by the calendar alone. June
    // 2005 has Fridays on the 3rd, 10th, 17th and 24th, and the holiday takes out the 17th.
    FakeDays load(24);
    BaselineOptions o;
    o.AveragingMethod = 1;
    o.AverageDayType = 2;
    o.AverageStartDate = D(6, 1);  // a Wednesday
    o.AverageEndDate = D(6, 30);
    const auto ev = MakePeriod(D(7, 22), 0.5, 0.75, 24);  // a Friday
    CurtailmentResult r = Calculate({&load}, ev, o, Calendar({D(6, 17)}, {}));
    EXPECT_EQ(r.AveragedDates, (std::vector<double>{D(6, 3), D(6, 10), D(6, 24)}));
    EXPECT_EQ(r.ExclusionReasons, std::vector<std::string>{"Holiday"});
}

// Scores of exactly 0 are real: the perfect match is taken first; a day
// without data in the window never is.
TEST(BaselineTest, SimilarAndHighestDays) {
    // The second profile ranks the days and the first supplies the baseline. Against the event
    // day's 50 the distances are 0 for the 18th, 5 for the 14th, 10 for the 19th and 50 for the
    // 13th. The two nearest average (8 + 4) / 2 = 6 in the load, whose values differ by day so
    // that a wrong choice would show.
    FakeDays avg(24);
    avg.Flat(D(7, 20), 50);  // the event day, Wednesday
    avg.Flat(D(7, 19), 60);
    avg.Flat(D(7, 18), 50);
    avg.Flat(D(7, 14), 45);
    avg.Flat(D(7, 13), 0);
    FakeDays load(24);
    load.Flat(D(7, 18), 8);
    load.Flat(D(7, 14), 4);
    load.Flat(D(7, 19), 100);
    load.Flat(D(7, 13), 1000);
    BaselineOptions o;
    o.AveragingMethod = 2;
    o.AverageDays = 2;
    o.AverageLimit = 5;  // 19, 18, 15 (no data), 14, 13
    o.AverageDayTimeMethod = 2;
    const auto ev = MakePeriod(D(7, 20), 0.5, 0.75, 24);
    CurtailmentResult r = Calculate({&load, &avg}, ev, o, Calendar({}, {}));
    EXPECT_EQ(r.AveragedDates, (std::vector<double>{D(7, 18), D(7, 14)}));
    EXPECT_DOUBLE_EQ(r.BaselineValues[0], 6);
    o.SimilarDayMethod = 1;
    r = Calculate({&load, &avg}, ev, o, Calendar({}, {}));
    EXPECT_EQ(r.AveragedDates, (std::vector<double>{D(7, 18), D(7, 14)}));

    // Highest: 60 first; then a tie would go to the more recent day; a day of 0 can be taken.
    o.AveragingMethod = 3;
    // Five days are wanted but four come back, since the 15th has no data to rank.
    o.AverageDays = 5;
    r = Calculate({&load, &avg}, ev, o, Calendar({}, {}));
    EXPECT_EQ(r.AveragedDates, (std::vector<double>{D(7, 19), D(7, 18), D(7, 14), D(7, 13)}));
    // Raises the 14th to tie with the 18th at 50, with room for only one of them beside the 19th.
    avg.Flat(D(7, 14), 50);
    o.AverageDays = 2;
    o.HighestDayMethod = 1;
    r = Calculate({&load, &avg}, ev, o, Calendar({}, {}));
    EXPECT_EQ(r.AveragedDates, (std::vector<double>{D(7, 19), D(7, 18)}));
}

TEST(BaselineTest, SpecificFlatAndSameDay) {
    FakeDays load(24);
    DaySeries hours(24);
    for (int i = 0; i < 24; ++i) hours[static_cast<size_t>(i)] = i + 1;  // interval k holds k
    load.Set(D(7, 20), hours);
    load.Flat(D(7, 5), 70);
    load.Flat(D(7, 7), 120);
    const auto ev = MakePeriod(D(7, 20), TimeSerial(13, 0, 0), TimeSerial(17, 0, 0), 24);  // 14..17
    const auto cal = Calendar({}, {});
    BaselineOptions o;
    o.TrueupForecast = false;  // the baselines as made
    o.ForecastingMethod = fmSpecificDays;
    // Given out of date order on purpose: the result keeps the caller's order.
    o.SpecificDates = {D(7, 7), D(7, 5)};
    CurtailmentResult r = Calculate({&load}, ev, o, cal);
    EXPECT_EQ(r.AveragedDates, o.SpecificDates);
    EXPECT_DOUBLE_EQ(r.BaselineValues[0], 95);
    o.SpecificDates.clear();
    // With no dates to average the baseline is missing, not 0.
    r = Calculate({&load}, ev, o, cal);
    EXPECT_TRUE(IsMissing(r.BaselineValues[13]));

    o.ForecastingMethod = fmFlat;
    struct Case {
        // Method 0 averages the load between two clock times, 1 averages the given number of
        // intervals just before the event, and 2 uses the fixed value. A window whose end comes
        // before its start gives a missing baseline instead of wrapping past midnight.
        int method;
        double start, end;
        int intervals;
        double flat;
    } cases[] = {
        {0, TimeSerial(10, 0, 0), TimeSerial(12, 0, 0), 0, 11.5},  // intervals 11 and 12
        {0, TimeSerial(12, 0, 0), TimeSerial(10, 0, 0), 0, MISSING_VALUE},
        {0, TimeSerial(22, 0, 0), 0, 0, 23.5},  // to midnight: 23 and 24
        {1, 0, 0, 2, 12.5},                     // intervals 12 and 13
        {2, 0, 0, 0, 42},
    };
    for (const auto& c : cases) {
        o.FlatAverageMethod = c.method;
        o.FlatAverageStartTime = c.start;
        o.FlatAverageEndTime = c.end;
        o.FlatAverageIntervals = c.intervals;
        o.FlatAverageValue = 42;
        r = Calculate({&load}, ev, o, cal);
        // Comparing with EXPECT_EQ lets the same line check numbers and MISSING_VALUE. Elements 13
        // and 16 are the first and last intervals of the event.
        EXPECT_EQ(r.BaselineValues[13], c.flat) << c.method;
        EXPECT_EQ(r.BaselineValues[16], c.flat) << c.method;
        EXPECT_EQ(r.BaselineValues[12], 13);  // outside the event: the actual load
        EXPECT_EQ(r.AveragedDates, std::vector<double>{D(7, 20)});
    }
    o.FlatAverageMethod = 1;
    r = Calculate({&load}, MakePeriod(D(7, 20), 0, TimeSerial(2, 0, 0), 24), o, cal);
    EXPECT_TRUE(IsMissing(r.BaselineValues[0]));

    FakeDays forecast(24);
    forecast.Flat(D(7, 20), 30);
    o.ForecastingMethod = fmSameDay;
    // The profiles go in a fixed order: load, the one that ranks days, forecast, generation. A
    // null holds the place of one that is not used, and those at the end can be left out.
    r = Calculate({&load, nullptr, &forecast}, ev, o, cal);
    EXPECT_DOUBLE_EQ(r.BaselineValues[13], 30);
    EXPECT_DOUBLE_EQ(r.ReductionValues[13], 30 - 14);
    // Without a forecast profile the maximum reduction comes out as 0.
    r = Calculate({&load}, ev, o, cal);
    EXPECT_DOUBLE_EQ(r.MaximumReduction, 0);
}

// Emergency DRP, load and local generation metered by 6.1a: both searches
// run, each with its own days; the reduction adds the generation increase.
TEST(BaselineTest, NYISOWithBothPasses) {
    FakeDays load(24, D(6, 1)), gen(24, D(6, 1));
    // Dates are written as month * 100 + day, so 719 is 19 July. The days of 500 are ones the load
    // search must not use: an event day, the day before it, a holiday, and one beyond the tenth
    // candidate. Any of them would top the ranking if let in.
    const std::pair<int, double> loadDays[] = {{719, 100}, {718, 20}, {715, 90}, {714, 500}, {713, 500},
                                               {712, 110}, {708, 80}, {707, 120}, {706, 60}, {705, 70},
                                               {704, 500}, {701, 100}, {630, 85}, {629, 75}, {628, 500}};
    for (auto [md, v] : loadDays) load.Flat(D(md / 100, md % 100), v);
    const std::pair<int, double> genDays[] = {{719, 10}, {718, 0}, {715, 5}, {712, 30}, {708, 5},
                                              {707, 40}, {706, 50}, {705, 60}, {701, 70}, {630, 80}};
    for (auto [md, v] : genDays) gen.Flat(D(md / 100, md % 100), v);
    load.Flat(D(7, 20), 60);
    gen.Flat(D(7, 20), 50);
    BaselineOptions o;
    o.ForecastingMethod = fmNYISO;
    o.NYISOCustomerClass = 0;
    o.NYISOReductionMethod = 2;
    o.NYISOMeteringMethod = 0;
    o.NYISOWeatherTrueup = false;  // the baselines as averaged
    const auto cal = Calendar({D(7, 4)}, {D(7, 14)});
    const auto ev = MakePeriod(D(7, 20), TimeSerial(13, 0, 0), TimeSerial(17, 0, 0), 24);
    CurtailmentResult r = Calculate({&load, nullptr, nullptr, &gen}, ev, o, cal);

    // Load: highest five, the more recent of two equal days first.
    EXPECT_EQ(r.AveragedDates, (std::vector<double>{D(7, 7), D(7, 12), D(7, 19), D(7, 1), D(7, 15)}));
    // (120 + 110 + 100 + 100 + 90) / 5.
    EXPECT_DOUBLE_EQ(r.BaselineValues[13], 104);
    const std::vector<std::string> loadReasons = {"Low Usage", "Curtailment Day", "Pre-Curtailment Day", "Holiday"};
    // Must stop the test when it fails, because the next line steps four elements past begin().
    ASSERT_GE(r.ExclusionReasons.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(r.ExclusionReasons.begin(), r.ExclusionReasons.begin() + 4), loadReasons);
    // ExcludedDates and ExclusionReasons run in parallel, so the low-usage entry at the front
    // belongs to 18 July.
    EXPECT_EQ(r.ExcludedDates[0], D(7, 18));
    // Generation: lowest five that are not 0, ties to the more recent day; no low-usage test.
    EXPECT_EQ(r.GenerationAveragedDates, (std::vector<double>{D(7, 15), D(7, 8), D(7, 19), D(7, 12), D(7, 7)}));
    // (5 + 5 + 10 + 30 + 40) / 5.
    EXPECT_DOUBLE_EQ(r.GenerationBaselineValues[13], 18);
    // Each search keeps its own candidates.
    ASSERT_EQ(r.NYISOCandidateDates.size(), 10u);
    // 18 July was dropped for low usage, so the 15th moves up to second place and the tenth
    // candidate is 29 June.
    EXPECT_EQ(r.NYISOCandidateDates[1], D(7, 15));
    EXPECT_EQ(r.NYISOCandidateDates[9], D(6, 29));
    ASSERT_EQ(r.NYISOGenerationCandidateDates.size(), 10u);
    // For generation the 18th does count as a candidate although its value is 0; it is passed over
    // only when the lowest days are chosen. That uses up a place, so this list ends a day sooner,
    // at 30 June.
    EXPECT_EQ(r.NYISOGenerationCandidateDates[1], D(7, 18));
    EXPECT_EQ(r.NYISOGenerationCandidateDates[9], D(6, 30));
    // A day both searches pass over is listed once.
    for (size_t i = 0; i < r.ExcludedDates.size(); ++i)
        for (size_t j = i + 1; j < r.ExcludedDates.size(); ++j)
            EXPECT_FALSE(r.ExcludedDates[i] == r.ExcludedDates[j] && r.ExclusionReasons[i] == r.ExclusionReasons[j])
                << r.ExclusionReasons[i];
    // (50 - 18) + (104 - 60) in each of four hours.
    EXPECT_DOUBLE_EQ(r.ReductionValues[13], 76);
    EXPECT_DOUBLE_EQ(r.EnergySavings, 304);

    // 6.1b: the load search only.
    o.NYISOMeteringMethod = 1;
    r = Calculate({&load, nullptr, nullptr, &gen}, ev, o, cal);
    EXPECT_TRUE(r.GenerationAveragedDates.empty());
    // Just the load part is left: 104 - 60.
    EXPECT_DOUBLE_EQ(r.ReductionValues[13], 44);
    // Local generation only: no actual load, the generation profile's own days.
    o.NYISOReductionMethod = 1;
    // The metering method is still 1 from the run before, which does not stop the generation
    // search under this reduction method.
    r = Calculate({&load, nullptr, nullptr, &gen}, ev, o, cal);
    EXPECT_TRUE(r.AveragedDates.empty());
    EXPECT_EQ(r.GenerationAveragedDates.size(), 5u);
    EXPECT_EQ(r.NYISOGenerationCandidateDates.size(), 10u);
    EXPECT_EQ(r.ActualValues[13], 0);
    // 50 generated on the event day less the generation baseline of 18.
    EXPECT_DOUBLE_EQ(r.ReductionValues[13], 32);
    EXPECT_TRUE(r.Notes.empty());
}

// A curtailment day without a reading is said, not shown as a silent 0.
TEST(BaselineTest, ADayWithoutDataIsSaid) {
    FakeDays load(24, D(6, 1)), gen(24, D(6, 1));
    // Fills the days up to the 19th so that the baseline finds its days and the event day alone
    // lacks data.
    for (int d = 1; d <= 19; ++d) load.Flat(D(7, d), 10);
    BaselineOptions o;
    const auto ev = MakePeriod(D(7, 20), TimeSerial(13, 0, 0), TimeSerial(17, 0, 0), 24);
    CurtailmentResult r = Calculate({&load}, ev, o, Calendar({}, {}));
    ASSERT_FALSE(r.Notes.empty());
    EXPECT_EQ(r.Notes[0], "The selected profile has no data on the curtailment day.");
    load.Flat(D(7, 20), 8);
    r = Calculate({&load}, ev, o, Calendar({}, {}));
    EXPECT_TRUE(r.Notes.empty());
    // Local generation only: the generation profile's day counts.
    o.ForecastingMethod = fmNYISO;
    o.NYISOReductionMethod = 1;
    // The load now has a reading on the 20th but the generation profile is empty, so the note must
    // come from the generation profile.
    r = Calculate({&load, nullptr, nullptr, &gen}, ev, o, Calendar({}, {}));
    ASSERT_FALSE(r.Notes.empty());
    EXPECT_EQ(r.Notes[0], "The local generation profile has no data on the curtailment day.");
}

TEST(BaselineTest, NYISOWeekendTakesTheSameWeekday) {
    FakeDays load(24, D(6, 1));
    load.Flat(D(7, 17), 10);
    load.Flat(D(7, 10), 30);
    load.Flat(D(7, 3), 20);
    // A fourth Sunday back with the highest load: it would be averaged if the search went beyond
    // three.
    load.Flat(D(6, 26), 99);
    BaselineOptions o;
    o.ForecastingMethod = fmNYISO;
    const auto ev = MakePeriod(D(7, 24), 0.5, 0.75, 24);  // a Sunday
    CurtailmentResult r = Calculate({&load}, ev, o, Calendar({}, {}));
    EXPECT_EQ(r.NYISOCandidateDates, (std::vector<double>{D(7, 17), D(7, 10), D(7, 3)}));
    // The two highest of the three are taken, larger first, and average (30 + 20) / 2 = 25.
    EXPECT_EQ(r.AveragedDates, (std::vector<double>{D(7, 10), D(7, 3)}));
    EXPECT_DOUBLE_EQ(r.BaselineValues[0], 25);
}
