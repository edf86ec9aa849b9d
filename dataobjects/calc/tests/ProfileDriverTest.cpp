/*
 * Runs the profile engine on settings and input held in memory and compares day statuses, values,
 * reference days and messages with expected ones. Tests of whole runs adjust a ProfileRun and call
 * Calculate, while tests of the preparation call build_profile_days directly and look at the
 * ProfileCalcDay entries before anything is averaged. Replacing a callback in profile_tables lets
 * a test count the reads or make one fail. The planning test stops earlier still, at the dates
 * that the inputs are asked for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/Expressions.h"
#include "dataobjects/calc/ProfileResultAdapter.h"
#include "dataobjects/calc/tests/CalcTestDates.h"
#include "dataobjects/calc/tests/ProfileDriverRun.h"
#include "dataobjects/core/Results.h"

using namespace tessor;
using calctest::Date;
using calctest::ProfileRun;

namespace {

TEST(ProfileDriver, TenOfTenWeekdaysThroughTheExpressionSubEngine) {
    ProfileRun run;
    const double first = Date(2023, 3, 1), end = Date(2023, 3, 8);
    ASSERT_EQ(run.Calculate(first, end), com::S_OK) << run.Messages();
    CalculateDaysEngine& e = run.engine;
    ASSERT_EQ(e.get_num_days(), 7);
    EXPECT_EQ(e.get_interval_length(0), 900);
    // The line sets no accumulation of its own, and the result has to agree with that of its
    // input.
    EXPECT_EQ(e.get_accumulate(0), run.input->get_accumulate(0));
    std::vector<double> values(96);
    for (int d = 0; d < 7; ++d) {
        ASSERT_EQ(e.get_intervals(d, 0, values.data(), 96), 96);
        // The result days run from Wednesday 1 March to Tuesday 7 March. The weekend in between
        // gets a baseline as well, from the ten weekdays before each of its days.
        const auto back = calctest::WeekdaysBefore(first + d, 10);
        for (int i = 0; i < 96; ++i) EXPECT_NEAR(values[static_cast<std::size_t>(i)], run.HandMean(back, i), 1e-9) << d;
        EXPECT_EQ(e.get_day_status(d), DBO_CDS_FINAL);
        EXPECT_EQ(e.get_num_included_days(d, 0), 10);
        EXPECT_EQ(calctest::Sorted(*e.profile_day_list(CalculateDaysEngine::kIncludedDays, d, 0)), back);
        // The walk's last record (the day that ended it) is not kept.
        const int n = e.get_num_day_results(d, 0);
        // Ten weekdays back cross at least one weekend, and the days passed over there are
        // recorded too, so there are more records than included days.
        ASSERT_GT(n, 10);
        for (int k = 0; k < n; ++k) {
            const std::int32_t decision = e.find_day_result(d, 0, k)->decision;
            EXPECT_TRUE(decision == PC_RDD_INCLUDED || decision == PC_RDD_LOOKTHROUGH_DT) << decision;
        }
    }
    // The index equal to the count is already out of range and gives null, and a line that does
    // not exist has 0 records.
    EXPECT_EQ(e.find_day_result(0, 0, e.get_num_day_results(0, 0)), nullptr);
    EXPECT_EQ(e.get_num_day_results(0, 1), 0);
    for (const char* text : {"Determining profile outer range", "Completed calculation of profile inputs",
                             "Calculating profile", "Completed calculating profile"})
        EXPECT_TRUE(run.Has(text)) << text;

    // What the store reads of it.
    ProfileResultAdapter adapter(e);
    EXPECT_EQ(adapter.get_num_days(), 7);
    EXPECT_EQ(adapter.profile_type_id(), 5);
    EXPECT_EQ(adapter.day_status(2), DBO_CDS_FINAL);
    // The adapter gives the days earliest first, so its list is compared as it stands; the
    // engine's list was sorted before the comparison above.
    EXPECT_EQ(adapter.day_list(2, 0), calctest::WeekdaysBefore(first + 2, 10));
    EXPECT_TRUE(adapter.day_list(2, 1).empty());
    EXPECT_EQ(adapter.curtail_event_id(), -1);
    ASSERT_EQ(adapter.get_num_day_results(2, 0), e.get_num_day_results(2, 0));
    const intervals::ProfileDayResult* r = adapter.find_day_result(2, 0, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->refDate, e.find_day_result(2, 0, 0)->refdaydate);
    // Result day 2 is Friday 3 March and the walk goes backwards from the Thursday before it, a
    // weekday, so the first record is an included day.
    EXPECT_EQ(r->decision, PC_RDD_INCLUDED);
    EXPECT_FALSE(r->qualifieddate.null);
    EXPECT_TRUE(r->qualifieddate.value);
    EXPECT_EQ(adapter.find_day_result(2, 0, 99), nullptr);
}

TEST(ProfileDriver, InputsOfOtherTypesAreExpressionsAndLinesTakeTheTypesLength) {
    ProfileRun run;
    ASSERT_EQ(run.engine.set_profile_input(-1, 1, "\"R1.1\" * 2", 3600), com::S_OK);
    const double first = Date(2023, 3, 6);
    ASSERT_EQ(run.Calculate(first, first + 1), com::S_OK) << run.Messages();
    std::vector<double> one(96), two(24);
    ASSERT_EQ(run.engine.get_intervals(0, 0, one.data(), 96), 96);
    ASSERT_EQ(run.engine.get_intervals(0, 1, two.data(), 24), 24);
    for (int h = 0; h < 24; ++h) {
        double hour = 0;
        // hour is the sum of four quarters. An accumulating line doubles that sum; one that
        // averages gives 2 * hour / 4 = hour / 2.
        for (int q = 0; q < 4; ++q) hour += one[static_cast<std::size_t>(h * 4 + q)];
        // An hour of the doubled input: the accumulating line sums its quarters.
        const double expected = run.input->get_accumulate(0) == 1 ? 2 * hour : hour / 2;
        EXPECT_NEAR(two[static_cast<std::size_t>(h)], expected, 1e-9) << h;
    }
}

TEST(ProfileDriver, AnOverrideOfFailLevelOneRunsOnlyTheFailedDaysAgain) {
    ProfileRun run;
    // Stage 0 selects holidays only, and there are none: every line fails.
    run.type.dtinsel = PC_DT_HOLIDAY;
    ProfileOverrideRow weekdays;
    // The braces hold a value and its null flag, so this is a present 1 and not a null.
    weekdays.faillevel = {1, false};
    // dtinover says which result days the override applies to, and dtinsel which reference days
    // may then be selected. The two masks are equal here but answer different questions.
    weekdays.dtinover = PC_DT_MASK_WEEKDAY;
    weekdays.dtinsel = {PC_DT_MASK_WEEKDAY, false};
    run.overrides = {weekdays};
    // Fri 2023-03-10 .. Mon 2023-03-13.
    const double first = Date(2023, 3, 10);
    ASSERT_EQ(run.Calculate(first, first + 4), com::S_OK) << run.Messages();
    CalculateDaysEngine& e = run.engine;
    EXPECT_EQ(e.get_day_status(0), DBO_CDS_FINAL);
    // Saturday and Sunday do not match dtinover, so the override gives them no second attempt and
    // they keep the failure of stage 0.
    EXPECT_EQ(e.get_day_status(1), DBO_CDS_FAILED);
    EXPECT_EQ(e.get_day_status(2), DBO_CDS_FAILED);
    EXPECT_EQ(e.get_day_status(3), DBO_CDS_FINAL);
    EXPECT_EQ(e.get_num_included_days(3, 0), 10);
    EXPECT_EQ(e.get_num_included_days(1, 0), 0);
    // Neighbouring failed days are joined into one range in the message.
    EXPECT_TRUE(run.Has("Profile calculation failed on 3/11/2023-3/12/2023")) << run.Messages();

    // Without the override the weekdays fail as well.
    ProfileRun plain;
    plain.type.dtinsel = PC_DT_HOLIDAY;
    // Failing to find reference days is recorded in the status of each day; the run as a whole
    // still returns S_OK.
    ASSERT_EQ(plain.Calculate(first, first + 4), com::S_OK);
    EXPECT_EQ(plain.engine.get_day_status(0), DBO_CDS_FAILED);
}

TEST(ProfileDriver, OverridesWithoutFailLevelApplyWhenTheDaysAreBuilt) {
    ProfileRun run;
    ProfileOverrideRow mondays;
    // faillevel is left unset in this row, so it is applied while the days are prepared and not
    // after a failure.
    mondays.dtinover = PC_DT_MONDAY;
    mondays.numinclude = {3, false};
    mondays.numselect = {3, false};
    ProfileOverrideRow never = mondays;
    // This copy waits for fail level 2, which is not reached because the days succeed at once. If
    // it were applied all the same, Monday would include 1 day and not 3.
    never.faillevel = {2, false};
    never.numinclude = never.numselect = {1, false};
    run.overrides = {mondays, never};
    const double sunday = Date(2023, 3, 12);
    ASSERT_EQ(run.Calculate(sunday, sunday + 2), com::S_OK) << run.Messages();
    // Day 0 is Sunday 12 March, which the Monday override leaves at ten reference days; day 1 is
    // Monday 13 March and takes three.
    EXPECT_EQ(run.engine.get_num_included_days(0, 0), 10);
    EXPECT_EQ(run.engine.get_num_included_days(1, 0), 3);
}

TEST(ProfileDriver, MissingInputFlagsTheLinePreliminaryAndSaysSoPerLine) {
    for (const int lines : {1, 2}) {
        SCOPED_TRACE(lines);
        ProfileRun run;
        if (lines == 2) {
            // Adds a second line with the same input, and with more than one line the message has
            // to name the line it is about.
            ASSERT_EQ(run.engine.set_profile_input(-1, 0, "R1.1", -1), com::S_OK);
        }
        // One missing quarter hour on Fri 2023-03-03, a reference day of the week after.
        run.MarkMissing(Date(2023, 3, 3), 40);
        const double first = Date(2023, 3, 6);
        ASSERT_EQ(run.Calculate(first, first + 1), com::S_OK) << run.Messages();
        EXPECT_EQ(run.engine.get_day_status(0), DBO_CDS_PRELIMINARY);
        std::vector<std::int32_t> codes(96);
        ASSERT_EQ(run.engine.get_status(0, 0, codes.data(), 96), 96);
        // Masked, because the code may carry other bits besides the preliminary one.
        EXPECT_EQ(codes[40] & DBOISC_PRELIMINARYDATA, DBOISC_PRELIMINARYDATA);
        const std::string expected = lines == 1
                                         ? "Missing input data - flagging results as preliminary on 3/6/2023"
                                         : "Missing input data - flagging results as preliminary for line 1 on 3/6/2023";
        EXPECT_TRUE(run.Has(expected)) << run.Messages();
        // The option off: no summary.
        ProfileRun quiet;
        // The same gap in a run with one line, so the first form of the message would appear here
        // if the option did not hold it back.
        quiet.MarkMissing(Date(2023, 3, 3), 40);
        quiet.engine.set_option(1, 0);
        ASSERT_EQ(quiet.Calculate(first, first + 1), com::S_OK);
        EXPECT_FALSE(quiet.Has("Missing input data - flagging results as preliminary on 3/6/2023"));
    }
}

TEST(ProfileDriver, AProfileTypeWithoutItsRowEndsWithTheDayCountMismatch) {
    ProfileRun run;
    run.found = ProfileTypeRead::NotFound;
    const double first = Date(2023, 3, 6);
    // Without the type the line has no length unless the client gave one.
    EXPECT_EQ(run.Calculate(first, first + 1), DBO_E_INVALID_ILEN);
    // The same engine is used again, so the messages of the refused attempt are cleared first.
    run.engine.clear_messages();
    // With a length of its own the line gets past the length check, and the run goes on until it
    // needs the type itself.
    ASSERT_EQ(run.engine.set_profile_input(0, 0, "R1.1", 900), com::S_OK);
    EXPECT_EQ(run.Calculate(first, first + 1), com::E_FAIL) << run.Messages();
    EXPECT_TRUE(run.Has("Cannot find profile type 5"));
    // Without the type no profile days are built, while the range holds one result day; this
    // difference in number ends the run.
    EXPECT_TRUE(run.Has("Profile calculation failed due to the mismatch in the number of profiles."));
    // The status differs from that of a day that was tried without success: here the calculation
    // did not get as far as the day.
    EXPECT_EQ(run.engine.get_day_status(0), DBO_CDS_NEVER_CALCULATED);

    // Without a connection the table does not open: no days either.
    ProfileRun closed;
    closed.engine.profile_tables.profile_type = nullptr;
    ASSERT_EQ(closed.engine.set_profile_input(0, 0, "R1.1", 900), com::S_OK);
    EXPECT_EQ(closed.Calculate(first, first + 1), com::E_FAIL);
    EXPECT_TRUE(closed.Has("Cannot open ProfileType table"));
    EXPECT_EQ(closed.engine.get_message_priority(0), kPriorityArgument);

    ProfileRun none;
    none.engine.profile_type_id = -1;
    EXPECT_EQ(none.Calculate(first, first + 1), DBO_E_BADVALUE);
    EXPECT_TRUE(none.Has("Profile type ID is null"));
}

TEST(ProfileDriver, ResultDaysOfARangeCountWholeDaysWithinHalfASecond) {
    ProfileRun run;
    std::vector<ProfileCalcDay> days;
    ProfileDateSet holidays, curtail;
    std::vector<ProfileOverrideRow> overrides;
    const double day = Date(2023, 3, 6), second = 1.0 / 86400;
    // A range that is 0.4 s short at both ends is still one day. Starting 0.6 s before midnight
    // brings in the day before, and ending 0.6 s after midnight brings in the day after.
    for (const auto& [from, to, n] : {std::tuple{day, day + 1, 1}, std::tuple{day + 0.4 * second, day + 1 - 0.4 * second, 1},
                                      std::tuple{day - 0.6 * second, day + 1, 2}, std::tuple{day, day + 1 + 0.6 * second, 2}}) {
        // The same vector is passed each time and its size has to match this case alone, so a call
        // replaces the earlier days instead of adding to them.
        ASSERT_EQ(run.engine.build_profile_days(days, from, to, holidays, curtail, nullptr, overrides), com::S_OK);
        EXPECT_EQ(days.size(), static_cast<std::size_t>(n)) << from << " " << to;
    }
    // days still holds the entries of the last case. A missing interval counts both as excluded
    // and as a reason to flag the result preliminary.
    EXPECT_EQ(days[0].exintvisc & DBOISC_MISSING, DBOISC_MISSING);
    EXPECT_EQ(days[0].preliminary_mask, DBOISC_PRELIMINARYDATA | DBOISC_MISSING);
}

TEST(ProfileDriver, DateSetsAreReadOnlyForTheDayTypesTheProfileUses) {
    ProfileRun run;
    int holidayReads = 0, curtailReads = 0;
    run.engine.profile_tables.holidays = [&](int, ProfileDateSet& out) {
        ++holidayReads;
        out.insert(Date(2023, 3, 3));
        return true;
    };
    run.engine.profile_tables.curtail_days = [&](int, int, ProfileDateSet&) {
        ++curtailReads;
        // Returning false stands for a failed read. For curtail days that only leaves a message,
        // and build_profile_days still returns S_OK.
        return false;
    };
    run.engine.holiday_source = DBO_HOLSRC_HOLDEFID;
    run.engine.holiday_definition_id = 4;
    std::vector<ProfileCalcDay> days;
    ProfileDateSet holidays, curtail;
    std::vector<ProfileOverrideRow> overrides;
    const double day = Date(2023, 3, 6);
    ASSERT_EQ(run.engine.build_profile_days(days, day, day + 1, holidays, curtail, nullptr, overrides), com::S_OK);
    // The masks of the type hold weekdays only, so neither set of dates could change the outcome
    // and neither is read.
    EXPECT_EQ(holidayReads + curtailReads, 0);
    // The change reaches the next build because the callback copies type each time it is called.
    run.type.dtexsel = PC_DT_HOLIDAY | PC_DT_CURTAIL;
    ASSERT_EQ(run.engine.build_profile_days(days, day, day + 1, holidays, curtail, nullptr, overrides), com::S_OK);
    EXPECT_EQ(holidayReads, 1);
    EXPECT_EQ(curtailReads, 1);
    EXPECT_TRUE(run.Has("Failure while loading curtail days for profile calculation"));
    // A day points at the caller's set and holds no copy, so holidays has to stay alive as long as
    // the days are in use.
    EXPECT_EQ(days[0].holiday_dates, &holidays);
    EXPECT_EQ(holidays.count(Date(2023, 3, 3)), 1u);

    // The holiday excluded: the ten weekdays reach one day further back.
    ASSERT_EQ(run.Calculate(day, day + 1), com::S_OK) << run.Messages();
    EXPECT_EQ(calctest::Sorted(*run.engine.profile_day_list(CalculateDaysEngine::kIncludedDays, 0, 0)),
              calctest::WeekdaysBefore(day, 10, {Date(2023, 3, 3)}));
}

TEST(ProfileDriver, AContractWithoutAnEventTakesEachDaysEventDaySetFirst) {
    ProfileRun run;
    run.engine.curtail_contract_id = 8;
    const double day = Date(2023, 3, 6);
    std::vector<double> asked;
    run.engine.profile_tables.curtailment = [](int, int contract, CurtailmentSettings& s, std::vector<DayInstruction>& out) {
        s.curtail_contract_id = contract;
        // Two rows for the contract as a whole; the one for 3 March meets a row for the same date
        // from the callback below.
        out = {{Date(2023, 3, 3), PC_DI_DONT_LOOKTHROUGH}, {Date(2023, 3, 2), PC_DI_LOOKTHROUGH_DONT_INCLUDE}};
        return true;
    };
    run.engine.profile_tables.profile_days_by_date = [&](int contract, double date, std::vector<DayInstruction>& out) {
        EXPECT_EQ(contract, 8);
        asked.push_back(date);
        out = {{Date(2023, 3, 3), PC_DI_LOOKTHROUGH_FORCE_INCLUDE}};
        return true;
    };
    std::vector<ProfileCalcDay> days;
    ProfileDateSet holidays, curtail;
    std::vector<ProfileOverrideRow> overrides;
    ASSERT_EQ(run.engine.build_profile_days(days, day, day + 2, holidays, curtail, nullptr, overrides), com::S_OK);
    // The day set is looked up by date, once for each of the two result days.
    EXPECT_EQ(asked, (std::vector<double>{day, day + 1}));
    // One row of the event day and two of the contract make three, and the second row for 3 March
    // is dropped.
    ASSERT_EQ(days[1].instructions().size(), 2u);
    // The first row of a date wins: the event's day set.
    EXPECT_EQ(days[1].instructions()[0].instruct, PC_DI_LOOKTHROUGH_FORCE_INCLUDE);

    run.engine.profile_tables.profile_days_by_date = [](int, double, std::vector<DayInstruction>&) { return false; };
    // Unlike the failed curtail days in the test before, a failure here ends the build, as does a
    // failing contract further down.
    EXPECT_EQ(run.engine.build_profile_days(days, day, day + 2, holidays, curtail, nullptr, overrides), DBO_E_FAIL);
    EXPECT_TRUE(run.Has("Failure loading profile days by date"));

    // The client's settings stay; a failing curtailment names the contract.
    EXPECT_EQ(run.engine.curtail_contract_id, 8);
    run.engine.profile_tables.curtailment = [](int, int, CurtailmentSettings&, std::vector<DayInstruction>&) { return false; };
    EXPECT_EQ(run.engine.build_profile_days(days, day, day + 2, holidays, curtail, nullptr, overrides), DBO_E_FAIL);
    EXPECT_TRUE(run.Has("Failure loading curtailment contract 8"));
}

}  // namespace

namespace {

TEST(ProfileDriver, PlanningAsksTheInputsForTheDaysTheResultDaysLookBackOver) {
    ProfileRun run;
    intervals::ChannelRequest r;
    DataRequest data;
    data.inputs = {&r};
    std::vector<intervals::ChannelRequest*> changed;
    const double monday = Date(2023, 3, 6);
    ASSERT_EQ(run.engine.update_agg_dates(data, true, 0, 0, changed, monday, monday + 2, -1, -1), com::S_OK);
    // Twenty weekdays (maxlook) before the first result day, up to the last one.
    EXPECT_EQ(r.start, calctest::WeekdaysBefore(monday, 20).front());
    // The result days are Monday and Tuesday, and a day is not its own reference. Tuesday needs
    // input up to the end of Monday, which is monday + 1.
    EXPECT_EQ(r.end, monday + 1);
    EXPECT_EQ(changed.size(), 1u);
    // A profile type that cannot be built fails the planning.
    run.engine.profile_type_id = -1;
    EXPECT_EQ(run.engine.update_agg_dates(data, true, 0, 0, changed, monday, monday + 2, -1, -1), DBO_E_BADVALUE);
}

}  // namespace
