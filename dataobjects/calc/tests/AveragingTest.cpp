/*
 * Checks profile averaging from the choice of reference days to outlier removal and adjustment,
 * against values worked out by hand. Some tests take a result day through the steps one by one in
 * Stage, others run them together with RunProfileStage, and the rest give FinishProfileDay a line
 * that Prepared has already summed. Failures show up in two ways: a false return stops the whole
 * stage, while a failed line leaves the return true and is read with result_of. The message sink
 * records the texts that go with them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dataobjects/calc/Averaging.h"
#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/tests/CalcTestDates.h"
#include "dataobjects/calc/tests/ProfileInputDays.h"
#include "dataobjects/core/Results.h"

using namespace tessor;
using calctest::kWednesday;

namespace {

// The status an interval holds while no day has contributed to it. The tests pass it together with
// the initial value 0.0.
const StatusCell kInitial{DBOISC_MISSING, false, false};
const std::int32_t kLineFailed = static_cast<std::int32_t>(com::E_FAIL);

struct Messages {
    std::vector<std::pair<int, std::string>> all;
    ProfileMessageSink sink() {
        // The lambda captures this, so the Messages object must stay in place for as long as the
        // sink is used.
        return [this](int priority, const std::string& text) { all.emplace_back(priority, text); };
    }
    bool has(const std::string& text) const {
        for (const auto& m : all)
            if (m.second == text) return true;
        return false;
    }
};

using calctest::Days;

// A whole stage over one result day.
bool Stage(ProfileCalcDay& day, Days& input, Messages& m) {
    // There is one line, and its result starts at 0, the value the tests read back as success.
    day.line_result.assign(1, 0);
    if (!ValidateProfileDay(day, 1, 0, m.sink()) || !WalkReferenceDays(day, input.view, 0, m.sink())) return false;
    // Choosing needs the candidates found by the walk, and the loop below needs the included flags
    // set here.
    ChooseReferenceDays(day, 0);
    if (!StartAverages(day, 0, 0.0, kInitial, m.sink())) return false;
    for (int d = 0; d < input.view.num_days; ++d) {
        double date = input.first + d;
        const LineSelection& line = day.lines[0];
        auto it = line.by_date.find(date);
        // by_date gives the index of a date in candidates. Days the walk never listed, such as
        // weekends, and candidates that were not chosen add nothing to the sums.
        if (it == line.by_date.end() || !line.candidates[static_cast<std::size_t>(it->second)].included) continue;
        if (!AccumulateReferenceDay(day, 0, date, input.source(d), 0.0, kInitial, m.sink())) return false;
    }
    return FinishProfileDay(day, 0, 0.0, kInitial, m.sink());
}

ProfileCalcDay TenOfTen() {
    ProfileCalcDay day;
    day.origin_date = kWednesday;
    day.seltype = PC_ST_DAILY;
    day.selorder = PC_SO_BACKWARDS;
    day.numinclude = day.numselect = day.maxlook = 10;
    // Weekends do not use up the lookback: with maxlook at 10 the walk still reaches ten weekdays,
    // which from a Wednesday takes 14 calendar days.
    day.dtinmaxlook = day.dtinsel = PC_DT_MASK_WEEKDAY;
    day.ilensec = 3600;
    day.preliminary_mask = DBOISC_MISSING | DBOISC_PRELIMINARYDATA;
    day.preliminary_code = DBOISC_PRELIMINARYDATA;
    return day;
}

// Repeatable values from 0 up to 13 that differ by day and hour, so averaging a wrong day or hour
// changes the result. The tests call it again to work out what they expect.
double Varied(int d, int h) { return std::fmod(d * 7.3 + h * 1.1, 13.0); }

TEST(Averaging, TenOfTenEqualsTheHandMean) {
    Days input(kWednesday - 30, 30, 24, Varied);
    ProfileCalcDay day = TenOfTen();
    Messages m;
    ASSERT_TRUE(Stage(day, input, m));
    ASSERT_EQ(day.result_of(0), 0);
    // The ten weekdays before the origin, by hand.
    std::vector<int> back{1, 2, 5, 6, 7, 8, 9, 12, 13, 14};
    for (int h = 0; h < 24; ++h) {
        double sum = 0;
        // The input starts 30 days before the origin, so b days back is input day 30 - b:
        // yesterday is day 29. The offsets 3, 4, 10 and 11 are absent because they fall on
        // weekends.
        for (int b : back) sum += Varied(30 - b, h);
        EXPECT_NEAR(day.lines[0].avg_values[static_cast<std::size_t>(h)], sum / 10, 1e-12) << h;
        EXPECT_EQ(day.lines[0].avg_counts[static_cast<std::size_t>(h)], 10);
        EXPECT_EQ(day.lines[0].avg_status[static_cast<std::size_t>(h)].code, 0u);
    }
    EXPECT_EQ(day.lines[0].included_days.size(), 10u);
    // Nothing was excluded on this day, yet its excluded seconds must be set and not null.
    EXPECT_FALSE(day.lines[0].find_result(kWednesday - 1)->numexcludedseconds.null);
}

TEST(Averaging, AnIntervalWithoutContributorMarksTheLinePreliminary) {
    Days input(kWednesday - 30, 30, 24, Varied);
    // Hour 5 is missing on every input day, and exintvisc below shuts out missing intervals, so
    // none of the ten days contributes to it.
    for (auto& s : input.status) s[5].code = DBOISC_MISSING;
    ProfileCalcDay day = TenOfTen();
    day.exintvisc = DBOISC_MISSING;
    Messages m;
    ASSERT_TRUE(Stage(day, input, m));
    const LineSelection& line = day.lines[0];
    EXPECT_EQ(line.avg_counts[5], 0);
    EXPECT_DOUBLE_EQ(line.avg_values[5], 0.0);
    // The missing bit comes from the initial status, which no contributor replaced, and the
    // preliminary bit is added on top.
    EXPECT_EQ(line.avg_status[5].code, DBOISC_MISSING | DBOISC_PRELIMINARYDATA);
    EXPECT_EQ(line.avg_status[4].code, DBOISC_PRELIMINARYDATA);  // every interval of the result
    // One excluded hourly interval counts as 3600 seconds.
    EXPECT_EQ(line.find_result(kWednesday - 1)->numexcludedseconds.value, 3600);
}

// A line with its average and candidates set directly, summed as the
// accumulation leaves them.
ProfileCalcDay Prepared(const std::vector<std::vector<double>>& days, int perDay) {
    ProfileCalcDay day;
    day.origin_date = kWednesday;
    // 96 intervals a day give 900 seconds each, 24 give 3600.
    day.ilensec = 86400 / perDay;
    day.line_result = {0};
    day.lines.resize(1);
    LineSelection& line = day.lines[0];
    line.avg_values.assign(static_cast<std::size_t>(perDay), 0);
    line.avg_status.assign(static_cast<std::size_t>(perDay), StatusCell{0, true, false});
    line.avg_counts.assign(static_cast<std::size_t>(perDay), 0);
    for (std::size_t d = 0; d < days.size(); ++d) {
        CandidateDay c;
        // The first entry is the day before the origin and later entries lie further back, so the
        // fifth is dated kWednesday - 5.
        c.date = kWednesday - 1 - static_cast<double>(d);
        c.included = true;
        c.values = days[d];
        c.status.assign(static_cast<std::size_t>(perDay), StatusCell{0, true, false});
        c.counts.assign(static_cast<std::size_t>(perDay), 1);
        line.add_candidate(c, PC_SM_ALL);
        day.result_for(line, c.date);
        for (int i = 0; i < perDay; ++i) {
            // avg_values holds sums at this stage; FinishProfileDay turns them into means using
            // avg_counts. A test that changes a candidate's values or counts afterwards must also
            // set these totals itself.
            line.avg_values[static_cast<std::size_t>(i)] += days[d][static_cast<std::size_t>(i)];
            ++line.avg_counts[static_cast<std::size_t>(i)];
        }
    }
    return day;
}

TEST(Averaging, OutlierPassesRepeatUntilStable) {
    // Mean 31 at first: 100 is an outlier; then mean 8: 20 is one; then stable.
    std::vector<std::vector<double>> days{{4}, {5}, {6}, {20}, {100}};
    // With 0 the passes go on until none removes a day; with 1 there is a single pass. The sum 135
    // over five days gives a mean of 27 and a limit of 54, so 100 goes. The next mean is 35 / 4 =
    // 8.75 with a limit of 17.5, so 20 goes as well. The remaining mean of 5 has a limit of 10 and
    // removes nothing.
    for (int iterations : {0, 1}) {
        ProfileCalcDay day = Prepared(days, 1);
        day.outtype = PC_OT_EXCLUDE_BY_WHOLE_DAY;
        day.outmax = {2.0, false};
        day.outiter = {iterations, false};
        Messages m;
        ASSERT_TRUE(FinishProfileDay(day, 0, 0.0, kInitial, m.sink()));
        const LineSelection& line = day.lines[0];
        if (iterations == 0) {
            EXPECT_DOUBLE_EQ(line.avg_values[0], 5.0);
            EXPECT_EQ(line.outlier_days, (std::vector<double>{kWednesday - 5, kWednesday - 4}));
            EXPECT_EQ(line.find_result(kWednesday - 5)->decision, PC_RDD_OUTLIER);
        } else {
            // After one pass 20 is still in the mean, although it lies above twice that mean.
            EXPECT_DOUBLE_EQ(line.avg_values[0], 35.0 / 4);
            EXPECT_EQ(line.outlier_days, (std::vector<double>{kWednesday - 5}));
        }
    }
}

TEST(Averaging, RemovingTheOnlyContributorRestoresTheInitialValue) {
    // Interval 1 has one contributor; the day is an outlier by interval 0.
    ProfileCalcDay day = Prepared({{1, 7}, {1, 0}, {1, 0}, {50, 0}}, 2);
    LineSelection& line = day.lines[0];
    // The other three days have no data in interval 1, which leaves day 0 as its only contributor.
    for (std::size_t d = 1; d < 4; ++d) line.candidates[d].counts[1] = 0;
    line.avg_values[1] = 7;
    line.avg_counts[1] = 1;
    line.candidates[0].values[0] = 60;
    // The mean of interval 0 is 112 / 4 = 28 and its limit 1.5 times that, 42. Day 0 with 60 is
    // the one candidate above it.
    line.avg_values[0] = 60 + 1 + 1 + 50;
    line.candidates[3].values[0] = 1;
    day.outtype = PC_OT_EXCLUDE_BY_WHOLE_DAY;
    day.outmax = {1.5, false};
    Messages m;
    ASSERT_TRUE(FinishProfileDay(day, 0, 0.0, kInitial, m.sink()));
    // Day 0 is excluded as a whole, so interval 1 loses its 7 and its count falls to 0. Value and
    // status must then go back to the initial ones, since dividing by that count would give NaN.
    EXPECT_EQ(line.avg_counts[1], 0);
    EXPECT_DOUBLE_EQ(line.avg_values[1], 0.0);
    EXPECT_EQ(line.avg_status[1], kInitial);
    EXPECT_FALSE(std::isnan(line.avg_values[0]));
}

TEST(Averaging, ForcedDaysAreNeverOutliers) {
    ProfileCalcDay day = Prepared({{1}, {1}, {100}}, 1);
    // The mean is 102 / 3 = 34 and the limit 51, so the day with 100 would be removed if it were
    // not forced.
    day.lines[0].candidates[2].forced = true;
    day.outtype = PC_OT_EXCLUDE_BY_WHOLE_DAY;
    day.outmax = {1.5, false};
    Messages m;
    ASSERT_TRUE(FinishProfileDay(day, 0, 0.0, kInitial, m.sink()));
    EXPECT_TRUE(day.lines[0].outlier_days.empty());
}

// A 15-minute profile with an event at 14:00 and a two-hour window before it.
ProfileCalcDay Adjustable(int calctype, double profileLevel, double eventLevel) {
    // With a single reference day the average before adjustment is profileLevel in every interval,
    // so the expected factor follows directly from the two levels.
    ProfileCalcDay day = Prepared({std::vector<double>(96, profileLevel)}, 96);
    day.calctype = calctype;
    day.tou_start_sec = 14 * 3600;
    // 7200 seconds before 14:00 is 12:00 to 14:00, the quarter hours 48 to 55.
    day.adjustsec = {7200, false};
    LineSelection& line = day.lines[0];
    // These are the origin day's own readings, which the adjustment compares with the average over
    // the window.
    line.origin_values.assign(96, eventLevel);
    line.origin_status.assign(96, StatusCell{0, true, false});
    line.origin_counts.assign(96, 1);
    return day;
}

TEST(Averaging, Adjustments) {
    Messages m;
    ProfileCalcDay ratio = Adjustable(PC_CT_AVG_SHAPE_ADJ_EVENT, 4.0, 5.0);
    ASSERT_TRUE(FinishProfileDay(ratio, 0, 0.0, kInitial, m.sink()));
    // The factor 5 / 4 = 1.25 comes from the window but scales the whole day, so interval 0 also
    // rises from 4 to 5.
    EXPECT_DOUBLE_EQ(ratio.lines[0].avg_values[0], 5.0);
    EXPECT_TRUE(m.has("Adjusting profile by factor of 1.25"));

    ProfileCalcDay limited = Adjustable(PC_CT_AVG_SHAPE_ADJ_EVENT, 4.0, 8.0);
    limited.adjustmax = {1.2, false};
    ASSERT_TRUE(FinishProfileDay(limited, 0, 0.0, kInitial, m.sink()));
    // The factor would be 8 / 4 = 2; adjustmax caps it at 1.2, and 4 * 1.2 = 4.8.
    EXPECT_DOUBLE_EQ(limited.lines[0].avg_values[10], 4.8);

    // A difference of 2.0 on quarter hours: 0.5 per interval.
    ProfileCalcDay diff = Adjustable(PC_CT_AVG_SHAPE_ADJ_DIFF_EVENT, 4.0, 6.0);
    ASSERT_TRUE(FinishProfileDay(diff, 0, 0.0, kInitial, m.sink()));
    for (double v : diff.lines[0].avg_values) EXPECT_DOUBLE_EQ(v, 4.5);

    Messages zero;
    ProfileCalcDay byZero = Adjustable(PC_CT_AVG_SHAPE_ADJ_EVENT, 0.0, 6.0);
    ASSERT_TRUE(FinishProfileDay(byZero, 0, 0.0, kInitial, zero.sink()));
    // A zero average in the window fails this line only. The call still returns true, so other
    // result days can go on.
    EXPECT_EQ(byZero.result_of(0), kLineFailed);
    EXPECT_TRUE(zero.has("Unable to adjust average profile due to divide by zero error."));

    Messages none;
    ProfileCalcDay empty = Adjustable(PC_CT_AVG_SHAPE_ADJ_EVENT, 4.0, 6.0);
    // Zero counts mean the average has no data in the window. Unlike a zero average this is no
    // error: the factor becomes 1 and the line keeps its good result.
    empty.lines[0].avg_counts.assign(96, 0);
    ASSERT_TRUE(FinishProfileDay(empty, 0, 0.0, kInitial, none.sink()));
    EXPECT_EQ(empty.result_of(0), 0);
    EXPECT_TRUE(none.has("Assuming adjustment factor of 1 due to missing data"));

    Messages late;
    ProfileCalcDay notify = Adjustable(PC_CT_AVG_SHAPE_ADJ_NOTIFY, 4.0, 6.0);
    // This is noon on the day after the origin. The date part must equal the origin date, and a
    // mismatch fails the line but not the stage.
    notify.notification_time = {kWednesday + 1.5, false};
    ASSERT_TRUE(FinishProfileDay(notify, 0, 0.0, kInitial, late.sink()));
    EXPECT_EQ(notify.result_of(0), kLineFailed);
    EXPECT_TRUE(late.has("Notification date does not match origin date.  This is a requirement to adjust profile by "
                         "data prior to notification time."));

    Messages stage;
    ProfileCalcDay noSeconds = Adjustable(PC_CT_AVG_SHAPE_ADJ_EVENT, 4.0, 6.0);
    // A null window length is a fault in the setup and not in the data, so the call itself returns
    // false.
    noSeconds.adjustsec = {};
    EXPECT_FALSE(FinishProfileDay(noSeconds, 0, 0.0, kInitial, stage.sink()));
}

TEST(Averaging, WindowLevels) {
    std::vector<double> shape(24, 1.0);
    shape[14] = 5;
    shape[15] = 3;
    struct Case {
        int calctype;
        double level;
    };
    // The window covers hours 13, 14 and 15 with the values 1, 5 and 3: their mean is 3 and their
    // peak 5. Hour 16 lies outside, as including it would lower the mean to 2.5. The level found
    // replaces every interval of the day, also those outside the window.
    for (const Case& c : {Case{PC_CT_AVG_AVERAGE_T, 3.0}, Case{PC_CT_AVG_PEAK_T, 5.0}}) {
        ProfileCalcDay day = Prepared({shape}, 24);
        day.calctype = c.calctype;
        day.tou_start_sec = 13 * 3600;
        day.tou_end_sec = 16 * 3600;
        Messages m;
        ASSERT_TRUE(FinishProfileDay(day, 0, 0.0, kInitial, m.sink()));
        for (double v : day.lines[0].avg_values) EXPECT_DOUBLE_EQ(v, c.level);
    }
}

TEST(Averaging, StageOverSeveralResultDays) {
    // 33 days reach from 30 days before the first origin to two days after it, so the last origin
    // day, input day 32, has the readings its adjustment needs.
    Days input(kWednesday - 30, 33, 24, Varied);
    std::vector<ProfileCalcDay> days;
    for (int r = 0; r < 3; ++r) {
        days.push_back(TenOfTen());
        days.back().origin_date = kWednesday + r;
    }
    days[2].calctype = PC_CT_AVG_SHAPE_ADJ_DIFF_EVENT;  // uses the origin day's own data
    days[2].tou_start_sec = 14 * 3600;
    days[2].adjustsec = {3600, false};
    Messages m;
    ASSERT_TRUE(RunProfileStage(days, input.view, 0, 0.0, kInitial, m.sink()));
    auto handMean = [&](double origin, int h) {
        double sum = 0;
        int found = 0;
        // Walks back from the day before the origin and counts weekdays only, so a later origin
        // also takes in the earlier origin days.
        for (double date = origin - 1; found < 10; date -= 1) {
            int type = ProfileDayTypeOf(date, nullptr, nullptr);
            if (!(type & PC_DT_MASK_WEEKDAY)) continue;
            sum += Varied(static_cast<int>(date - input.first), h);
            ++found;
        }
        return sum / 10;
    };
    for (int r = 0; r < 2; ++r)
        for (int h = 0; h < 24; ++h)
            EXPECT_NEAR(days[static_cast<std::size_t>(r)].lines[0].avg_values[static_cast<std::size_t>(h)],
                        handMean(kWednesday + r, h), 1e-12)
                << r << " " << h;
    // The difference over 13:00-14:00 between the origin day and the mean.
    const double shift = Varied(32, 13) - handMean(kWednesday + 2, 13);
    // With hourly intervals the difference is added in full, whereas the quarter hours in the
    // Adjustments test add a quarter of it.
    for (int h = 0; h < 24; ++h)
        EXPECT_NEAR(days[2].lines[0].avg_values[static_cast<std::size_t>(h)], handMean(kWednesday + 2, h) + shift, 1e-9);

    // An origin day the input does not hold fails the stage.
    std::vector<ProfileCalcDay> late{TenOfTen()};
    late[0].origin_date = kWednesday + 5;
    late[0].calctype = PC_CT_AVG_SHAPE_ADJ_EVENT;
    EXPECT_FALSE(RunProfileStage(late, input.view, 0, 0.0, kInitial, m.sink()));
}

// The first progressive test compares with the largest value of the seed
// days before the origin (with an outmax every positive day was rejected
// against a seed of 0).
TEST(Averaging, ProgressiveOutliersStartFromTheSeedDays) {
    // Static storage lets the input lambda read the array without a capture.
    static double level[30];
    for (int d = 0; d < 30; ++d) level[d] = 10 + d % 3;
    level[28] = 40;  // Monday, the second weekday walked: far above the first
    // Day 30 is the origin itself and lies past the end of the array, so it gets 0.
    Days input(kWednesday - 30, 31, 24, [](int d, int) { return d < 30 ? level[d] : 0.0; });
    std::vector<ProfileCalcDay> days{TenOfTen()};
    ProfileCalcDay& day = days[0];
    day.numinclude = 5;
    day.selmethod = PC_SM_HIGH_AVG_T;
    day.outtype = PC_OT_PROGRESSIVE_AVG_TOU;
    day.outmax = {1.5, false};
    day.outseed = {0, false};  // the day before the origin alone
    Messages m;
    ASSERT_TRUE(RunProfileStage(days, input.view, 0, 0.0, kInitial, m.sink()));
    ASSERT_EQ(day.result_of(0), 0);
    EXPECT_DOUBLE_EQ(day.prog_seed[0], level[29]);
    // The seed is 12, the level of day 29, which gives a limit of 18. Day 29 passes, and 40 on day
    // 28 is rejected.
    EXPECT_EQ(day.lines[0].outlier_days, (std::vector<double>{kWednesday - 2}));
    EXPECT_EQ(day.lines[0].included_days.size(), 5u);

    // Seed days further back raise the seed; after the first day the running
    // mean is the reference.
    std::vector<ProfileCalcDay> wide{days[0]};
    wide[0] = TenOfTen();
    wide[0].numinclude = 5;
    wide[0].selmethod = PC_SM_HIGH_AVG_T;
    wide[0].outtype = PC_OT_PROGRESSIVE_AVG_TOU;
    wide[0].outmax = {1.5, false};
    wide[0].outseed = {3, false};
    ASSERT_TRUE(RunProfileStage(wide, input.view, 0, 0.0, kInitial, m.sink()));
    // Looking further back takes in day 28, and the seed is the largest value found, not a mean.
    EXPECT_DOUBLE_EQ(wide[0].prog_seed[0], 40);
    // The seed of 40 allows up to 60 for the first day walked. Were it still used for the second,
    // 40 would pass; the running mean of 12 brings the limit back to 18.
    EXPECT_EQ(wide[0].lines[0].outlier_days, (std::vector<double>{kWednesday - 2}));
}

TEST(Averaging, SeedDaysAreResampledWithTheirRepeatedHour) {
    Days input(kWednesday - 1, 1, 96, [](int, int i) { return i == 10 ? 8.0 : 2.0; });
    ProfileCalcDay day = TenOfTen();
    // One seed per line. The calls below keep the larger of the old and new values, so 3.5 from
    // the first carries into the second.
    day.prog_seed.assign(1, 0.0);
    std::vector<double> extra{1.0, 30.0, 1.0, 1.0};
    std::vector<StatusCell> extraStatus(4, StatusCell{0, true, false});
    ProfileSourceDay source = input.source(0);
    Messages m;
    // Quarter hours into hours: the averaged hour holding 8.
    ASSERT_TRUE(SeedProgressive(day, 0, source, m.sink()));
    // Quarter hour 10 belongs to the hour from 02:00, whose mean is (2 + 2 + 8 + 2) / 4 = 3.5.
    EXPECT_DOUBLE_EQ(day.prog_seed[0], 3.5);
    source.kind = 3;
    // The shift is in days, so this is one hour back. The four extra quarter hours form an hour of
    // their own with the mean 33 / 4 = 8.25, which becomes the new maximum.
    source.shift = -1.0 / 24;
    source.side.extraValues = extra.data();
    source.side.extraCells = extraStatus.data();
    ASSERT_TRUE(SeedProgressive(day, 0, source, m.sink()));
    EXPECT_DOUBLE_EQ(day.prog_seed[0], 8.25);

    struct Case {
        int format, ilensec, length;
        const char* message;
    };
    // Both lengths are checked: the result's interval length in the second case and the source's
    // in the third. Each failure must return false and also say why.
    for (const Case& c : {Case{2, 3600, 900, "Unsupported day format"}, Case{1, 0, 900, "Invalid interval length"},
                          Case{3, 3600, 0, "Invalid interval length"}}) {
        Messages failed;
        ProfileSourceDay bad = input.source(0);
        bad.format = c.format;
        bad.length = c.length;
        day.ilensec = c.ilensec;
        EXPECT_FALSE(SeedProgressive(day, 0, bad, failed.sink()));
        EXPECT_TRUE(failed.has(c.message)) << c.message;
    }
}

}  // namespace
