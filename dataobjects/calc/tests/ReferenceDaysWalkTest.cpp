/*
 * Checks how reference days are picked for a profile from in-memory hourly data. WalkInput serves
 * made-up days through a ProfileInputView, Baseline gives a valid setup that each test then bends,
 * and RunStage validates it, walks the days and makes the choice, in that order. The walk leaves a
 * record with a decision for the days it visits, and the choice fills included_days, so the tests
 * read both from day.lines[0]. Dates are written as offsets from kWednesday, the origin: minus 1
 * is a Tuesday, minus 3 a Sunday and minus 4 a Saturday.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/tests/CalcTestDates.h"
#include "dataobjects/calc/tests/ProfileDriverRun.h"
#include "dataobjects/calc/ReferenceDays.h"

using namespace tessor;
using calctest::kWednesday;
using calctest::Sorted;

namespace {

constexpr int kHours = 24;

// Hourly input days ending the day before the origin (or including it).
struct WalkInput {
    double first = 0;
    std::vector<std::vector<double>> values;
    std::vector<std::vector<StatusCell>> status;
    std::vector<int> kinds;
    ProfileInputView view;

    // Day d holds 1.0 + d in each of its 24 intervals, so with firstDay = kWednesday - 14 the day
    // before the origin reads 14.0. The view's callbacks capture this and hand out pointers into
    // the vectors, so the object has to stay where it was built: the callbacks of a copy would
    // still read the original.
    WalkInput(double firstDay, int days) : first(firstDay) {
        for (int d = 0; d < days; ++d) {
            values.emplace_back(kHours, 1.0 + d);
            status.emplace_back(kHours, StatusCell{0, true, false});
            kinds.push_back(0);
        }
        view.num_days = days;
        view.num_lines = 1;
        view.day_date = [this](int day) { return first + day; };
        // The switch time is 02:00 and the shift one hour whatever the day; only the kind differs,
        // and it stays 0 unless a test changes kinds.
        view.transition = [this](int day, int& kind, double& time, double& shift) {
            kind = kinds[static_cast<std::size_t>(day)];
            time = 2.0 / 24;
            shift = 1.0 / 24;
        };
        view.line_day = [this](int day, int, ProfileInputLineDay& out) {
            out.values = values[static_cast<std::size_t>(day)].data();
            out.status = status[static_cast<std::size_t>(day)].data();
            return true;
        };
        view.interval_length = [](int) { return 3600; };
        view.accumulate = [](int) { return false; };
    }
    // A date before first gives a negative offset, which the cast to size_t at the call turns into
    // a huge index, so pass only dates within the input.
    int index(double date) const { return static_cast<int>(date - first); }
};

struct WalkMessages {
    std::vector<std::string> texts;
    // The sink holds a pointer to this object, which must therefore outlive it. The integer sent
    // with a message is dropped and only the text can be checked.
    ProfileMessageSink sink() {
        return [this](int, const std::string& text) { texts.push_back(text); };
    }
};

// Walks back from the origin, taking weekdays and leaving out holidays. The holiday masks need
// holiday_dates to have dates to match, and only the first test sets it. The interval length of
// 3600 has to agree with the one WalkInput reports.
ProfileCalcDay Baseline(int include, int select, int maxlook, int method) {
    ProfileCalcDay day;
    day.origin_date = kWednesday;
    day.seltype = PC_ST_DAILY;
    day.selorder = PC_SO_BACKWARDS;
    day.selmethod = method;
    day.numinclude = include;
    day.numselect = select;
    day.maxlook = maxlook;
    day.dtinmaxlook = day.dtinsel = PC_DT_MASK_WEEKDAY;
    day.dtexmaxlook = day.dtexsel = PC_DT_HOLIDAY;
    day.ilensec = 3600;
    day.preliminary_mask = DBOISC_MISSING | DBOISC_PRELIMINARYDATA;
    return day;
}

// Validation, walk and choice of one stage.
bool RunStage(ProfileCalcDay& day, WalkInput& input, WalkMessages& m) {
    day.line_result.assign(1, 0);
    if (!ValidateProfileDay(day, 1, 0, m.sink())) return false;
    if (!WalkReferenceDays(day, input.view, 0, m.sink())) return false;
    // Choosing returns nothing, so a line that ends up without days shows its error in
    // result_of(0) while RunStage still returns true.
    ChooseReferenceDays(day, 0);
    return true;
}

// Ten weekdays need 15 calendar days here: two weekends take four, and the Friday at minus 5 is a
// holiday. Skipped days get a record but do not use up the look-through, so the walk goes on to
// minus 15 and stops before minus 16.
TEST(ReferenceDaysWalk, TenOfTenWeekdaysSkippingAHoliday) {
    ProfileDateSet holidays{kWednesday - 5};
    WalkInput input(kWednesday - 30, 30);
    ProfileCalcDay day = Baseline(10, 10, 10, PC_SM_ALL);
    day.holiday_dates = &holidays;
    WalkMessages m;
    ASSERT_TRUE(RunStage(day, input, m));
    const LineSelection& line = day.lines[0];
    std::vector<double> expected;
    for (int back : {1, 2, 6, 7, 8, 9, 12, 13, 14, 15}) expected.push_back(kWednesday - back);
    EXPECT_EQ(Sorted(line.included_days), Sorted(expected));
    EXPECT_EQ(day.result_of(0), 0);
    // Only the walked days of the range have a record.
    EXPECT_EQ(line.day_results.size(), 15u);
    EXPECT_EQ(line.find_result(kWednesday - 16), nullptr);
    EXPECT_EQ(line.find_result(kWednesday - 5)->decision, PC_RDD_LOOKTHROUGH_DT);
    EXPECT_EQ(line.find_result(kWednesday - 3)->decision, PC_RDD_LOOKTHROUGH_DT);
    EXPECT_EQ(line.find_result(kWednesday - 1)->decision, PC_RDD_INCLUDED);
    EXPECT_TRUE(m.texts.empty());
}

// The input values are 1 to 14, and ten looked-through days cover minus 1 to minus 10. With minus
// 2 and minus 6 raised to 50, the three highest are 50, 50 and 14 (minus 1); the three lowest are
// 5, 6 and 7, at minus 10, 9 and 8. Each day is flat, so its average and its peak are equal and
// both high methods must agree.
TEST(ReferenceDaysWalk, HighestAndLowestRanking) {
    WalkInput input(kWednesday - 14, 14);
    // Values rise with the date; two days tie. Ten of the days are looked through.
    input.values[static_cast<std::size_t>(input.index(kWednesday - 2))].assign(kHours, 50.0);
    input.values[static_cast<std::size_t>(input.index(kWednesday - 6))].assign(kHours, 50.0);
    struct Case {
        int method;
        std::vector<int> back;
    };
    for (const Case& c : {Case{PC_SM_HIGH_AVG_T, {1, 2, 6}}, Case{PC_SM_HIGH_PEAK_T, {1, 2, 6}},
                          Case{PC_SM_LOW_AVG_T, {10, 9, 8}}}) {
        ProfileCalcDay day = Baseline(3, 10, 10, c.method);
        day.dtinmaxlook = day.dtinsel = PC_DT_MASK_EVERYDAY;
        WalkMessages m;
        ASSERT_TRUE(RunStage(day, input, m));
        std::vector<double> expected;
        for (int back : c.back) expected.push_back(kWednesday - back);
        EXPECT_EQ(Sorted(day.lines[0].included_days), Sorted(expected)) << c.method;
        // Of two equal values the first walked ranks first.
        if (c.method != PC_SM_LOW_AVG_T) {
            // A ranking entry's second member is an index into candidates, not a date. The
            // backward walk meets minus 2 before minus 6, so minus 2 must lead the tie.
            auto it = day.lines[0].ranking.begin();
            EXPECT_DOUBLE_EQ(day.lines[0].candidates[static_cast<std::size_t>(it->second)].date, kWednesday - 2);
        }
    }
}

// The input begins at the origin, so the origin does have data and its absent record comes from
// the walk itself. Of the range's four days, minus 2 and minus 1 have no input and the origin is
// skipped, which leaves plus 1 alone even though two days were asked for.
TEST(ReferenceDaysWalk, ProximalNeverWalksTheOrigin) {
    WalkInput input(kWednesday, 5);
    ProfileCalcDay day = Baseline(2, 2, 2, PC_SM_ALL);
    day.selorder = PC_SO_PROXIMAL;
    day.dtinmaxlook = day.dtinsel = PC_DT_MASK_EVERYDAY;
    WalkMessages m;
    ASSERT_TRUE(RunStage(day, input, m));
    EXPECT_EQ(day.lines[0].find_result(kWednesday), nullptr);
    EXPECT_EQ(Sorted(day.lines[0].included_days), (std::vector<double>{kWednesday + 1}));  // range [-2, +2)
}

// Minus 1 is refused by its instruction yet still counts as looked through, so with a maxlook of 2
// it and minus 2 use up the walk. The input ends at minus 1, so the forced origin gets in although
// WalkInput holds no values for it.
TEST(ReferenceDaysWalk, ForcedDaysAreAlwaysIncluded) {
    WalkInput input(kWednesday - 30, 30);
    ProfileCalcDay day = Baseline(2, 2, 2, PC_SM_ALL);
    // Dated exactly at the range end, still entered.
    day.set_instructions({{kWednesday, PC_DI_LOOKTHROUGH_FORCE_INCLUDE},
                          {kWednesday - 2, PC_DI_LOOKTHROUGH_FORCE_INCLUDE},
                          {kWednesday - 1, PC_DI_LOOKTHROUGH_DONT_INCLUDE}});
    WalkMessages m;
    ASSERT_TRUE(RunStage(day, input, m));
    const LineSelection& line = day.lines[0];
    EXPECT_EQ(Sorted(line.included_days), (std::vector<double>{kWednesday - 2, kWednesday}));
    EXPECT_EQ(line.find_result(kWednesday - 1)->decision, PC_RDD_INSTRUCTION);
    EXPECT_TRUE(line.find_result(kWednesday - 1)->counted);
    EXPECT_EQ(line.find_result(kWednesday)->instruct.value, PC_DI_LOOKTHROUGH_FORCE_INCLUDE);
}

// The two masks act at different levels: a code in exdayisc throws out the whole day, while one in
// exintvisc drops just the interval and leaves the day a candidate with its other 23.
TEST(ReferenceDaysWalk, StatusTests) {
    WalkInput input(kWednesday - 14, 14);
    input.status[static_cast<std::size_t>(input.index(kWednesday - 1))][3].code = 0x100;
    input.status[static_cast<std::size_t>(input.index(kWednesday - 2))][5].code = DBOISC_MISSING;
    ProfileCalcDay day = Baseline(3, 3, 10, PC_SM_HIGH_AVG_T);
    day.exdayisc = 0x100;
    day.exintvisc = DBOISC_MISSING;
    WalkMessages m;
    ASSERT_TRUE(RunStage(day, input, m));
    const LineSelection& line = day.lines[0];
    EXPECT_EQ(line.find_result(kWednesday - 1)->decision, PC_RDD_EXCLUDE_DAY_ISC);
    EXPECT_EQ(line.excluded_isc_days, (std::vector<double>{kWednesday - 1}));
    EXPECT_EQ(line.find_result(kWednesday - 2)->decision, PC_RDD_INCLUDED);  // one interval left out
    EXPECT_EQ(day.line_flag[0], 1);                                          // a missing interval was read
}

// Tuesday, minus 1, is counted but not selected; Monday and Sunday then fill numinclude = 2, so
// minus 4 is turned away as no longer needed. The look-through stops at 3 (minus 1, 2 and 3), well
// short of the 10 allowed.
TEST(ReferenceDaysWalk, VariableSelectionStopsAtEnoughDays) {
    WalkInput input(kWednesday - 14, 14);
    ProfileCalcDay day = Baseline(2, 3, 10, PC_SM_HIGH_AVG_T);
    day.seltype = PC_ST_DAILY_VARIABLE;
    day.dtinmaxlook = day.dtinsel = PC_DT_MASK_EVERYDAY;
    day.dtexsel = PC_DT_TUESDAY;  // counted, never selected
    WalkMessages m;
    ASSERT_TRUE(RunStage(day, input, m));
    const LineSelection& line = day.lines[0];
    EXPECT_EQ(line.find_result(kWednesday - 1)->decision, PC_RDD_SELECT_DT);
    EXPECT_EQ(line.find_result(kWednesday - 4)->decision, PC_RDD_NUM_DAYS_INCLUDE);
    EXPECT_EQ(line.lookthrough, 3);
}

// The day averages run from 1 to 5 against a seed of 0, and all five become outliers. The walk
// succeeds, so the failure appears in the line's result and not in what RunStage returns.
TEST(ReferenceDaysWalk, ProgressiveOutliersAgainstTheSeed) {
    WalkInput input(kWednesday - 5, 5);
    ProfileCalcDay day = Baseline(1, 5, 5, PC_SM_HIGH_AVG_T);
    day.dtinmaxlook = day.dtinsel = PC_DT_MASK_EVERYDAY;
    day.outtype = PC_OT_PROGRESSIVE_AVG_TOU;
    day.outmax = {2.0, false};
    day.prog_seed = {0};
    WalkMessages m;
    ASSERT_TRUE(RunStage(day, input, m));
    EXPECT_EQ(day.lines[0].outlier_days.size(), 5u);
    EXPECT_EQ(day.result_of(0), static_cast<std::int32_t>(com::E_FAIL));  // nothing left to include

    ProfileCalcDay wrong = Baseline(1, 5, 5, PC_SM_HIGH_PEAK_T);
    wrong.outtype = PC_OT_PROGRESSIVE_AVG_TOU;
    // An outlier test on averages cannot go with a selection by peak, so validation stops the run
    // before the walk. The message list is shared with the first run, hence the look at its last
    // entry.
    EXPECT_FALSE(RunStage(wrong, input, m));
    EXPECT_EQ(m.texts.back(), "Outlier exclusion method not compatible with selection method");
}

// The day still carries 24 values, and the one at index 2 starts at 02:00, the switch time
// WalkInput reports. The walk goes backwards, so the changed day, minus 2, is the second
// candidate; a peak of 1000 there would mean the lost hour was read.
TEST(ReferenceDaysWalk, LostHourIntervalsAreSkipped) {
    WalkInput input(kWednesday - 2, 2);
    auto& lost = input.values[0];
    lost.assign(kHours, 1.0);
    lost[2] = 1000;  // not there on a day that loses hour 2
    input.kinds[0] = 2;
    ProfileCalcDay day = Baseline(2, 2, 2, PC_SM_HIGH_PEAK_T);
    day.dtinmaxlook = day.dtinsel = PC_DT_MASK_EVERYDAY;
    WalkMessages m;
    ASSERT_TRUE(RunStage(day, input, m));
    const auto& c = day.lines[0].candidates;
    ASSERT_EQ(c.size(), 2u);
    EXPECT_DOUBLE_EQ(c[1].value, 1.0);
}

// Each setup must give exactly one message. Both origin day cases also have unequal counts under
// PC_SM_ALL, so they show that the origin day rule is reported in place of the equal-count rule.
TEST(ReferenceDaysWalk, ValidationMessages) {
    WalkInput input(kWednesday - 5, 5);
    struct Case {
        int seltype, method, include, select;
        const char* message;
    };
    for (const Case& c :
         {Case{PC_ST_DAILY, PC_SM_ALL, 2, 3,
               "Number of days selected must equal number of days included when using ALL selection method."},
          Case{PC_ST_CAL_MONTH, PC_SM_ALL, 30, 30,
               "Number of days included must be at least 31 when selecting all days in a calendar month"},
          Case{PC_ST_ORIGIN_DAY, PC_SM_ALL, 1, 2,
               "Number of days selected must be one when using the origin day selection"},
          Case{PC_ST_ORIGIN_DAY, PC_SM_ALL, 2, 1,
               "Number of days included must be one when using the origin day selection"}}) {
        ProfileCalcDay day = Baseline(c.include, c.select, 5, c.method);
        day.seltype = c.seltype;
        WalkMessages m;
        EXPECT_FALSE(RunStage(day, input, m));
        EXPECT_EQ(m.texts, std::vector<std::string>{c.message});
    }
}

}  // namespace
