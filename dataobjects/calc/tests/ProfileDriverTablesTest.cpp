/*
 * Runs profile calculations whose type, overrides and curtailment settings are read from database
 * tables, once on SQLite and once on PostgreSQL. A test first inserts its rows through the
 * fixture, then constructs a ProfileRun on the fixture's connection and sets the ids on its engine
 * before calculating. The input values still come from memory, so only the settings pass through
 * the tables. Expected days and means are worked out from that same input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/tests/CalcTestDates.h"
#include "dataobjects/calc/tests/ProfileDriverRun.h"
#include "dataobjects/calc/tests/ProfileTablesFixture.h"
#include "dataobjects/core/Exception.h"
#include "platform/oleaut/RuntimeError.h"

using namespace tessor;
using calctest::Date;
using calctest::ProfileRun;
using calctest::Sorted;
using calctest::WeekdaysBefore;

namespace {

// The nearest reference weekday before it is Friday 3 March, with a weekend in between.
const double kMonday = Date(2023, 3, 6);

class ProfileDriverTables : public calctest::ProfileTablesFixture {
protected:
    // A profile type row: the columns given over ten of ten weekdays at 900 s.
    void Type(int ptid, const std::string& columns = "", const std::string& values = "") {
        // Both texts are spliced in as they stand, so each has to open with a comma and they have
        // to match in number, as ", outmax" does with ", 1.3".
        Sql("insert into ProfileType (ptid, name, numinclude, numselect, maxlook, seltype, selmethod, selorder, "
            "dtinsel, dtinmaxlook, exdayisc, exintvisc, calctype, ilensec, outtype, toumode" +
            columns + ") values (" + std::to_string(ptid) + ", 'type', 10, 10, 20, 0, 0, 0, 4063232, 4063232, 0, 0, 0, 900, 0, 0" +
            values + ")");
    }
    const std::vector<double>& Included(ProfileRun& run, int day = 0) {
        return *run.engine.profile_day_list(CalculateDaysEngine::kIncludedDays, day, 0);
    }
};

TEST_P(ProfileDriverTables, ANullDaySelectionTakesEveryDay) {
    // The row leaves out the day masks, so they are null and weekends count as well: the ten days
    // are the calendar days from 24 February to 5 March.
    Sql("insert into ProfileType (ptid, name, numinclude, numselect, maxlook, ilensec) values (3, 'every day', 10, 10, "
        "20, 900)");
    ProfileRun run(conn_.get());
    run.engine.profile_type_id = 3;
    ASSERT_EQ(run.Calculate(kMonday, kMonday + 1), com::S_OK) << run.Messages();
    std::vector<double> tenDays;
    for (int d = 10; d >= 1; --d) tenDays.push_back(kMonday - d);
    EXPECT_EQ(Sorted(Included(run)), tenDays);
    std::vector<double> values(96);
    ASSERT_EQ(run.engine.get_intervals(0, 0, values.data(), 96), 96);
    EXPECT_NEAR(values[50], run.HandMean(tenDays, 50), 1e-9);
}

TEST_P(ProfileDriverTables, AnIterationCountWrittenAsTextReadsByItsNumber) {
    // Ten reference days of 100 an interval, but one of 200 and one of 140:
    // the first pass finds the 200 day, a second the 140 day.
    auto value = [](double date, int) {
        if (date == kMonday - 3) return 200.0;  // Friday
        if (date == kMonday - 4) return 140.0;  // Thursday
        return 100.0;
    };
    // PostgreSQL refuses '2 passes' in a numeric column, so the column becomes text there. SQLite
    // keeps text that is no number as it is, whatever type the column was declared with.
    if (GetParam() == testsupport::Backend::Postgres)
        Sql("alter table ProfileType alter column outiter type varchar(20)");
    Type(1, ", outmax", ", 1.3");
    Type(2, ", outmax, outiter", ", 1.3, '2 passes'");
    // Without a where clause this reaches both types, so they differ only in outiter: null for
    // type 1, text that begins with 2 for type 2.
    Sql("update ProfileType set outtype = 1");
    // The figures follow from a limit of 1.3 times the mean. All ten days average 1140 / 10 = 114,
    // and 148.2 lets the 140 day pass but not the 200 day. The nine left average 940 / 9 = 104.4,
    // and 135.8 then drops the 140 day too, which leaves a mean of 100.
    for (const auto& [ptid, outliers, mean] : {std::tuple{1, 1u, (800.0 + 140) / 9}, std::tuple{2, 2u, 100.0}}) {
        SCOPED_TRACE(ptid);
        ProfileRun run(conn_.get());
        run.value = value;
        run.engine.profile_type_id = ptid;
        ASSERT_EQ(run.Calculate(kMonday, kMonday + 1), com::S_OK) << run.Messages();
        EXPECT_EQ(run.engine.get_num_outlier_days(0, 0), static_cast<int>(outliers));
        // The Friday is the last entry in both cases, even when the Thursday is found in a later
        // pass.
        EXPECT_EQ(*run.engine.profile_day_list(CalculateDaysEngine::kOutlierDays, 0, 0)->rbegin(), kMonday - 3);
        std::vector<double> values(96);
        ASSERT_EQ(run.engine.get_intervals(0, 0, values.data(), 96), 96);
        EXPECT_NEAR(values[10], mean, 1e-9);
    }
}

TEST_P(ProfileDriverTables, AFixedTimeOfUseStartRanksTheDaysByTheirMorning) {
    // Five highest of ten by the mean of 08:00-12:00 (fixed window).
    Type(4, ", fixedtoustart, fixedtouend", ", 28800, 43200");
    Sql("update ProfileType set numinclude = 5, selmethod = 2, toumode = 1 where ptid = 4");
    ProfileRun run(conn_.get());
    // Mornings and the rest of the day rank the days differently.
    run.value = [](double date, int i) {
        const auto d = static_cast<long>(date);
        // At 900 s an interval the fixed window covers 28800 / 900 = 32 up to 43200 / 900 = 48,
        // the end not included. The different multipliers and moduli put the days in one order
        // inside the window and in another outside it.
        return i >= 32 && i < 48 ? static_cast<double>(d * 53 % 19) * 10 : static_cast<double>(d * 37 % 23) * 10;
    };
    run.engine.profile_type_id = 4;
    // The client's window loses against the fixed one.
    run.engine.set_profile_tou_times({0.75, false}, {1.0, false});
    ASSERT_EQ(run.Calculate(kMonday, kMonday + 1), com::S_OK) << run.Messages();

    const std::vector<double> ten = WeekdaysBefore(kMonday, 10);
    auto rankBy = [&](int from, int to) {
        // Works out the five days separately from the engine, by the mean over intervals from up
        // to but not including to.
        std::vector<std::pair<double, double>> mean;  // (-mean, -date): higher first, recent first
        for (double d : ten) {
            double sum = 0;
            for (int i = from; i < to; ++i) sum += run.HandMean({d}, i);
            mean.emplace_back(-sum / (to - from), -d);
        }
        std::sort(mean.begin(), mean.end());
        std::vector<double> top;
        for (int k = 0; k < 5; ++k) top.push_back(-mean[static_cast<std::size_t>(k)].second);
        return Sorted(top);
    };
    EXPECT_EQ(Sorted(Included(run)), rankBy(32, 48));
    // These two checks give the one above its force: the whole day, and the client's window from
    // 18:00 (0.75 * 96 = 72), must each pick other days than the morning does. Otherwise a run
    // that ignored the fixed window could still pass.
    ASSERT_NE(rankBy(32, 48), rankBy(0, 96));
    ASSERT_NE(rankBy(32, 48), rankBy(72, 96));
}

TEST_P(ProfileDriverTables, OverridesOfTheFailLevelsComeFromTheirTable) {
    // Stage 0 selects holidays only (there are none). Fail level 1 applies to
    // weekday origins and still fails; fail level 2 gives every day back.
    Type(6);
    Sql("update ProfileType set dtinsel = 1 where ptid = 6");
    Sql("insert into ProfileOverride (ptid, oid, dtinover, dtexover, numinclude, numselect, faillevel) values (6, 1, "
        "4063232, 0, 5, 5, 1)");
    // This row gives no counts, so the 5 and 5 of level 1 stay in force when level 2 is applied on
    // top of it.
    Sql("insert into ProfileOverride (ptid, oid, dtinover, dtexover, dtinsel, faillevel) values (6, 2, 8323072, 0, "
        "8323072, 2)");
    ProfileRun run(conn_.get());
    run.engine.profile_type_id = 6;
    const double friday = Date(2023, 3, 10);
    ASSERT_EQ(run.Calculate(friday, friday + 2), com::S_OK) << run.Messages();
    // Friday: stage 2 with the five days of level 1.
    EXPECT_EQ(run.engine.get_day_status(0), DBO_CDS_FINAL);
    // The days are 3, 6, 7, 8 and 9 March. The weekend stays out although level 2 selects every
    // day, as dtinmaxlook of the type still holds weekdays only.
    EXPECT_EQ(Sorted(Included(run, 0)), WeekdaysBefore(friday, 5));
    // Saturday: level 1 does not take it, so level 2 is never tried.
    EXPECT_EQ(run.engine.get_day_status(1), DBO_CDS_FAILED);
    EXPECT_TRUE(Included(run, 1).empty());
    EXPECT_TRUE(run.Has("Profile calculation failed on 3/11/2023")) << run.Messages();
}

TEST_P(ProfileDriverTables, ANonNumericIdInTheCurtailmentRowsEndsTheRunAtItsLocation) {
    Sql("insert into curtailprogram (programid, BaselineCalcEnergyID, BaselineGroupID) values (1, 'abc', NULL)");
    Sql("insert into curtailcontract (contractid, programid, aid, gid) values (21, 1, 100, NULL)");
    Sql("insert into curtailevent (eventid, contractid, EventDate, EventTimeStart, EventTimeEnd, Status) values (101, "
        "21, ?, ?, ?, 2)",
        {Variant::Date(kMonday), Variant::Date(kMonday + 14.0 / 24), Variant::Date(kMonday + 18.0 / 24)});
    // The program 1, the contract 21 and the event 101 each have a parameter row without a profile
    // type, so the id has to come from BaselineCalcEnergyID of the program.
    Sql("insert into curtailparams (paramid, EnergyPTID) values (1, NULL), (21, NULL), (101, NULL)");
    Type(9);
    ProfileRun run(conn_.get());
    // With no type id from the client, the run depends on the one it finds through the event.
    run.engine.profile_type_id = -1;
    run.engine.curtail_event_id = 101;
    try {
        run.Calculate(kMonday, kMonday + 1);
        ADD_FAILURE() << "the run went on";
    } catch (const ZQ_EXCEPTION& e) {
        // depth counts the entries of the trail and the last of them is read next, so an empty
        // trail has to stop the test here.
        ASSERT_GE(e.depth, 1);
        EXPECT_EQ(e.trail[e.depth - 1], 10063);
        EXPECT_EQ(e.code, static_cast<std::uint32_t>(vberr::TypeMismatch));
    }

    // The program's id a number: the event's profile type drives the run, the client's stays unset.
    Sql("update curtailprogram set BaselineCalcEnergyID = '9' where programid = 1");
    // A new run with its own engine and input, since the first one was left in the middle by the
    // exception.
    ProfileRun fixed(conn_.get());
    fixed.engine.profile_type_id = -1;
    fixed.engine.curtail_event_id = 101;
    ASSERT_EQ(fixed.Calculate(kMonday, kMonday + 1), com::S_OK) << fixed.Messages();
    EXPECT_EQ(fixed.engine.profile_type_id, -1);
    EXPECT_EQ(fixed.engine.run_profile_type_id(), 9);
    EXPECT_EQ(fixed.engine.get_day_status(0), DBO_CDS_FINAL);
}

INSTANTIATE_TEST_SUITE_P(Backends, ProfileDriverTables,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         calctest::BackendName);

}  // namespace
