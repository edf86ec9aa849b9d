/*
 * Checks how a calculation day is turned into the range of dates to search for reference days, and
 * the steps around it: day types, day instructions, the time-of-use window and overrides. Most
 * cases start from Daily, change a field or two, call ComputeOuterRange and compare the range and
 * the messages collected by ErrorTexts. Ranges are half-open: range_end is the day after the last
 * one covered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/tests/CalcTestDates.h"
#include "dataobjects/calc/ReferenceDays.h"

using namespace tessor;
using calctest::kWednesday;

namespace {


struct ErrorTexts {
    std::vector<std::string> texts;
    // The returned sink captures this, so the ErrorTexts must outlive it. It also fails the test
    // when a message has another priority than error.
    ProfileMessageSink sink() {
        return [this](int priority, const std::string& text) {
            EXPECT_EQ(priority, kPriorityError);
            texts.push_back(text);
        };
    }
};

// Leaves the other fields at their defaults; the cases below rely on numskip and notification_time
// being null until set.
ProfileCalcDay Daily(int order, int maxlook) {
    ProfileCalcDay day;
    day.origin_date = kWednesday;
    day.seltype = PC_ST_DAILY;
    day.selorder = order;
    day.maxlook = maxlook;
    return day;
}

TEST(ReferenceDays, DayType) {
    ProfileDateSet holidays{kWednesday};
    // Without date sets only the weekday comes out. A date found in a set adds that set's flag to
    // the weekday, so one day can carry three flags.
    EXPECT_EQ(ProfileDayTypeOf(kWednesday, nullptr, nullptr), PC_DT_WEDNESDAY);
    EXPECT_EQ(ProfileDayTypeOf(kWednesday, &holidays, &holidays), PC_DT_WEDNESDAY | PC_DT_HOLIDAY | PC_DT_CURTAIL);
    EXPECT_EQ(ProfileDayTypeOf(kWednesday - 3, &holidays, nullptr), PC_DT_SUNDAY);
}

TEST(ReferenceDays, BackwardsTenWeekdaysSkippingAHoliday) {
    ProfileDateSet holidays{kWednesday - 5};  // Friday 10 March
    // Counting back from Wednesday 15 March: 14, 13, 9, 8, 7, 6, 3, 2 and 1 March, then 28
    // February as the tenth. The weekends and the holiday on the 10th are passed over without
    // using up maxlook.
    ProfileCalcDay day = Daily(PC_SO_BACKWARDS, 10);
    day.dtinmaxlook = PC_DT_MASK_WEEKDAY;
    day.dtexmaxlook = PC_DT_HOLIDAY;
    day.holiday_dates = &holidays;
    ErrorTexts m;
    ASSERT_TRUE(ComputeOuterRange(day, m.sink()));
    EXPECT_DOUBLE_EQ(day.range_start, kWednesday - 15);  // Tuesday 28 February
    EXPECT_DOUBLE_EQ(day.range_end, kWednesday);
    EXPECT_FALSE(day.range_dirty);
    EXPECT_TRUE(m.texts.empty());
}

TEST(ReferenceDays, Orders) {
    struct Case {
        int order, maxlook;
        double start, end;
    };
    // The origin day itself is not counted. Proximal order alternates, the day before first:
    // maxlook 3 takes -1, +1, -2 and ends at +2, and maxlook 4 adds +2 and ends at +3. The origin
    // lies inside that range all the same.
    for (const Case& c : {Case{PC_SO_FORWARDS, 3, kWednesday + 1, kWednesday + 4},
                          Case{PC_SO_PROXIMAL, 3, kWednesday - 2, kWednesday + 2},
                          Case{PC_SO_PROXIMAL, 4, kWednesday - 2, kWednesday + 3},
                          Case{PC_SO_BACKWARDS, 2, kWednesday - 2, kWednesday}}) {
        ProfileCalcDay day = Daily(c.order, c.maxlook);
        ErrorTexts m;
        ASSERT_TRUE(ComputeOuterRange(day, m.sink())) << c.order << " " << c.maxlook;
        EXPECT_DOUBLE_EQ(day.range_start, c.start) << c.order << " " << c.maxlook;
        EXPECT_DOUBLE_EQ(day.range_end, c.end) << c.order << " " << c.maxlook;
    }

    ProfileCalcDay notify = Daily(PC_SO_BACKWARDS_NOTIFYDATE, 2);
    // The time of day of the notice is dropped and its own day is left out: two days back from -3
    // are -4 and -5.
    notify.notification_time = {kWednesday - 3 + 0.6, false};
    ErrorTexts m;
    ASSERT_TRUE(ComputeOuterRange(notify, m.sink()));
    EXPECT_DOUBLE_EQ(notify.range_start, kWednesday - 5);
    EXPECT_DOUBLE_EQ(notify.range_end, kWednesday - 3);

    ProfileCalcDay skip = Daily(PC_SO_BACKWARDS_SKIP, 3);
    // Days -1 and -2 are skipped, then -3, -4 and -5 are counted, so the range ends at -2.
    skip.numskip = {2, false};
    ASSERT_TRUE(ComputeOuterRange(skip, m.sink()));
    EXPECT_DOUBLE_EQ(skip.range_start, kWednesday - 5);
    EXPECT_DOUBLE_EQ(skip.range_end, kWednesday - 2);

    ProfileCalcDay noSkip = Daily(PC_SO_BACKWARDS_SKIP, 3);
    // Zero differs from null here: it fails without a message, while a null numskip is reported,
    // as the next test shows.
    noSkip.numskip = {0, false};
    EXPECT_FALSE(ComputeOuterRange(noSkip, m.sink()));  // no skip day: an empty range
    EXPECT_TRUE(m.texts.empty());
}

TEST(ReferenceDays, FailuresReportTheirMessage) {
    struct Case {
        ProfileCalcDay day;
        const char* message;
    };
    ProfileCalcDay nothingCounts = Daily(PC_SO_BACKWARDS, 1);
    // With no day type allowed, no day ever counts towards maxlook, so the search has to give up
    // by itself instead of running on.
    nothingCounts.dtinmaxlook = 0;
    ProfileCalcDay noOrigin = Daily(PC_SO_BACKWARDS, 1);
    noOrigin.origin_date = 0;
    ProfileCalcDay noSkip = Daily(PC_SO_BACKWARDS_SKIP, 1);
    ProfileCalcDay noNotice = Daily(PC_SO_BACKWARDS_NOTIFYDATE, 1);
    ProfileCalcDay badOrder = Daily(9, 1);
    // Taken by value because ComputeOuterRange writes to the day.
    for (Case c : {Case{nothingCounts,
                        "Terminating infinite loop while determining outer date range for profile calculation"},
                   Case{noOrigin, "Origin date is null"}, Case{noSkip, "Number of days to skip is null."},
                   Case{noNotice, "Notification time is null."}, Case{badOrder, "Unrecognized selection order"}}) {
        ErrorTexts m;
        EXPECT_FALSE(ComputeOuterRange(c.day, m.sink())) << c.message;
        EXPECT_EQ(m.texts, std::vector<std::string>{c.message});
        // After a failure the range stays marked as not computed, so its dates must not be used.
        EXPECT_TRUE(c.day.range_dirty);
    }
}

TEST(ReferenceDays, InstructionsInTheRange) {
    // Tuesday: not looked through, yet it uses one of the days; Monday: looked
    // through but never counted; an unknown instruction is reported and ignored.
    ProfileCalcDay day = Daily(PC_SO_BACKWARDS, 3);
    // With maxlook 3, Tuesday uses up the first day and Monday none. Sunday, whose instruction 17
    // is ignored, is the second and Saturday the third, so the range starts at -4.
    day.set_instructions({{kWednesday - 1, PC_DI_DONT_LOOKTHROUGH},
                          {kWednesday - 2, PC_DI_LOOKTHROUGH_DONT_INCLUDE},
                          {kWednesday - 2, PC_DI_DONT_LOOKTHROUGH},  // a second row of a date is ignored
                          {kWednesday - 3, 17}});
    ErrorTexts m;
    ASSERT_TRUE(ComputeOuterRange(day, m.sink()));
    EXPECT_DOUBLE_EQ(day.range_start, kWednesday - 4);
    EXPECT_EQ(m.texts, std::vector<std::string>{"Unrecognized day instruction 17.  Ignoring instruction."});
    EXPECT_EQ(day.instructions().size(), 3u);
    // The lookup tolerates rounding in the date: a quarter of a second past midnight still finds
    // Monday's entry.
    EXPECT_EQ(day.instruction_index(kWednesday - 2 + 0.25 / 86400), 1);
}

TEST(ReferenceDays, OuterRangeCoversForcedAndOriginDays) {
    std::vector<ProfileCalcDay> days{Daily(PC_SO_BACKWARDS, 2), Daily(PC_SO_BACKWARDS, 2)};
    days[1].origin_date = kWednesday + 1;
    // A forced day belongs to the outer range however far back it lies; maxlook alone would start
    // it at -2.
    days[0].set_instructions({{kWednesday - 30, PC_DI_LOOKTHROUGH_FORCE_INCLUDE}});
    // This calculation type needs the origin day too, so the end moves from +1 to +2, the day
    // after the second origin.
    days[1].calctype = PC_CT_AVG_SHAPE_ADJ_EVENT;
    ErrorTexts m;
    double start = 0, end = 0;
    ASSERT_TRUE(ProfileOuterRange(days, start, end, m.sink()));
    EXPECT_DOUBLE_EQ(start, kWednesday - 30);
    EXPECT_DOUBLE_EQ(end, kWednesday + 2);
}

TEST(ReferenceDays, TimeOfUseWindow) {
    struct Case {
        NullableDouble paramStart, paramEnd, fixedStart, fixedEnd;
        int mode;
        int startSec, endSec;
    };
    const NullableDouble none{0, true};
    // In PC_TM_PARAM_FIXED a parameter wins over the fixed value, which fills in for a null one:
    // 0.5 gives 43200 and 0.75 gives 64800. PC_TM_FIXED ignores the parameters. Null on both sides
    // means the start or end of the day, and an end of 2.0 comes out as 86400, not 172800.
    for (const Case& c : {Case{none, none, {1.0 / 3, false}, none, PC_TM_PARAM_FIXED, 28800, 86400},
                          Case{{0.5, false}, none, {1.0 / 3, false}, {0.75, false}, PC_TM_PARAM_FIXED, 43200, 64800},
                          Case{{0.5, false}, none, {1.0 / 3, false}, {2.0, false}, PC_TM_FIXED, 28800, 86400},
                          Case{none, none, none, none, PC_TM_PARAM_FIXED, 0, 86400}}) {
        ProfileCalcDay day;
        day.set_tou(c.paramStart, c.paramEnd, c.fixedStart, c.fixedEnd, c.mode);
        EXPECT_EQ(day.tou_start_sec, c.startSec);
        EXPECT_EQ(day.tou_end_sec, c.endSec);
    }
}

TEST(ReferenceDays, OverridesApplyByDayType) {
    ProfileCalcDay day = Daily(PC_SO_BACKWARDS, 10);
    // Cleared first, so that a later true can only come from an override.
    day.range_dirty = false;
    ProfileOverrideRow weekend;
    // Wednesday is no weekend day, so this override returns false and leaves maxlook at 10.
    weekend.dtinover = PC_DT_MASK_WEEKEND;
    weekend.maxlook = {20, false};
    EXPECT_FALSE(ApplyProfileOverride(weekend, day));
    EXPECT_EQ(day.maxlook, 10);

    ProfileOverrideRow any;
    any.numinclude = {4, false};
    any.outmax = {1.5, false};
    EXPECT_TRUE(ApplyProfileOverride(any, day));
    EXPECT_EQ(day.numinclude, 4);
    EXPECT_FALSE(day.outmax.null);
    EXPECT_FALSE(day.range_dirty);  // the range does not depend on these
    // The order decides which dates are searched, so changing it must mark the range for a new
    // computation.
    any.selorder = {PC_SO_FORWARDS, false};
    EXPECT_TRUE(ApplyProfileOverride(any, day));
    EXPECT_TRUE(day.range_dirty);
}

}  // namespace
