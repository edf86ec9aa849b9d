/*
 * Runs the profile table loaders against a real database: rows go in by SQL, come back through the
 * storage connection and are compared with what was written. The tests pin down the defaults for
 * NULL columns, the version that decides which override columns are read, and the results for a
 * missing row, table or connection. The last test follows a holiday row through to an evaluated
 * expression, with a second engine as its input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/Expressions.h"
#include "dataobjects/calc/ProfileTables.h"
#include "dataobjects/calc/tests/CalcTestDates.h"
#include "dataobjects/calc/tests/ProfileTablesFixture.h"
#include "dataobjects/core/ChannelRequest.h"

using namespace tessor;

namespace {

using calctest::Date;

class ProfileTables : public calctest::ProfileTablesFixture {};

TEST_P(ProfileTables, AProfileTypeRowIsReadFromItsTable) {
    // A NULL dtinsel becomes the every-day mask and a NULL dtexsel becomes 0, while a NULL outiter
    // or fixedtouend stays null in the record. fixedtoustart is stored in seconds and read as a
    // fraction of a day: 28800 / 86400 = 1/3.
    Sql("insert into ProfileType (ptid, name, numinclude, numselect, maxlook, dtinsel, dtexsel, outiter, "
        "fixedtoustart, fixedtouend, outseed, adjustmax) values (7, 'ten of ten', 10, 10, 45, NULL, NULL, NULL, "
        "28800, NULL, 3, 1.2)");
    ProfileTypeParameters p;
    ASSERT_EQ(LoadProfileType(conn_.get(), 7, p), ProfileTypeRead::Read);
    EXPECT_EQ(p.numinclude, 10);
    EXPECT_EQ(p.maxlook, 45);
    EXPECT_EQ(p.dtinsel, PC_DT_MASK_EVERYDAY);
    EXPECT_EQ(p.dtexsel, 0);
    EXPECT_TRUE(p.outiter.null);
    ASSERT_FALSE(p.fixedtoustart.null);
    EXPECT_DOUBLE_EQ(p.fixedtoustart.value, 1.0 / 3);
    EXPECT_TRUE(p.fixedtouend.null);
    // Columns the record does not declare are read by name.
    EXPECT_FALSE(p.outseed.null);
    EXPECT_EQ(p.outseed.value, 3);
    EXPECT_DOUBLE_EQ(p.adjustmax.value, 1.2);
    EXPECT_TRUE(p.adjustmin.null);

    ProfileTypeParameters untouched;
    // 99 is a marker: ptid 8 has no row, and a load that finds nothing must leave the caller's
    // record alone.
    untouched.numinclude = 99;
    EXPECT_EQ(LoadProfileType(conn_.get(), 8, untouched), ProfileTypeRead::NotFound);
    EXPECT_EQ(untouched.numinclude, 99);
    EXPECT_EQ(LoadProfileType(nullptr, 7, untouched), ProfileTypeRead::CannotOpen);
}

TEST_P(ProfileTables, OverridesOfATypeComeInTableOrderWithTheColumnsOfTheVersion) {
    Sql("insert into ProfileOverride (ptid, oid, dtinover, dtexover, numinclude, outtype, seltype, faillevel) values "
        "(7, 1, NULL, NULL, 5, 2, NULL, NULL), (7, 2, 131072, 1, NULL, NULL, 3, 1), (8, 1, NULL, NULL, 9, NULL, "
        "NULL, NULL)");
    // Starts with one stale row, so the size of 2 also shows that the load replaces the list. The
    // row of ptid 8 must not appear.
    std::vector<ProfileOverrideRow> rows{ProfileOverrideRow{}};
    ASSERT_TRUE(LoadProfileOverrides(conn_.get(), 7, rows, 202));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].dtinover, PC_DT_MASK_EVERYDAY);
    EXPECT_EQ(rows[0].numinclude.value, 5);
    EXPECT_EQ(rows[0].outtype.value, 2);
    EXPECT_TRUE(rows[0].faillevel.null);
    EXPECT_EQ(rows[1].dtinover, PC_DT_MONDAY);
    EXPECT_EQ(rows[1].dtexover, PC_DT_HOLIDAY);
    EXPECT_TRUE(rows[1].numinclude.null);
    EXPECT_EQ(rows[1].seltype.value, 3);
    EXPECT_EQ(rows[1].faillevel.value, 1);

    // Below 146 only the declared parameters and (from 120) outtype.
    ASSERT_TRUE(LoadProfileOverrides(conn_.get(), 7, rows, 140));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].outtype.value, 2);
    // The table holds 3 and 1 in these columns of the second row; null shows that they are neither
    // read at version 140 nor left over from the load before.
    EXPECT_TRUE(rows[1].seltype.null);
    EXPECT_TRUE(rows[1].faillevel.null);

    // A type without overrides is a success with an empty list, unlike a load without a
    // connection, which returns false.
    ASSERT_TRUE(LoadProfileOverrides(conn_.get(), 6, rows, 202));
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(LoadProfileOverrides(nullptr, 7, rows, 202));
}

TEST_P(ProfileTables, HolidayDatesOfOneDefinitionSkippingRowsWithoutADate) {
    Sql("insert into HolidayDate (holdefid, holdate, holdesc) values (3, '2024-01-01', 'New Year'), (3, NULL, "
        "'none'), (3, '2024-12-25', 'Christmas'), (4, '2024-07-04', 'other definition')");
    std::vector<double> dates{1.0};
    EXPECT_EQ(LoadHolidayDates(conn_.get(), 3, dates), com::S_OK);
    // Sorted so that the comparison does not depend on the order in which the rows come back.
    std::sort(dates.begin(), dates.end());
    EXPECT_EQ(dates, (std::vector<double>{Date(2024, 1, 1), Date(2024, 12, 25)}));

    CalculateDaysEngine e(conn_.get(), nullptr, DBO_CALC_PROFILE, 202, nullptr, nullptr);
    // The engine's loader adds to the set, where LoadHolidayDates replaces its list: the July date
    // put in beforehand is still there afterwards.
    std::set<double> set{Date(2024, 7, 4)};
    EXPECT_TRUE(e.load_holiday_dates(3, set));
    EXPECT_EQ(set, (std::set<double>{Date(2024, 1, 1), Date(2024, 7, 4), Date(2024, 12, 25)}));

    // A missing table counts as no holidays: the result is still S_OK, and the dates of the
    // earlier load are cleared.
    Sql("drop table HolidayDate");
    EXPECT_EQ(LoadHolidayDates(conn_.get(), 3, dates), com::S_OK);
    EXPECT_TRUE(dates.empty());
}

// An expression's holidays by a holiday definition of the database.
TEST_P(ProfileTables, AnExpressionTakesItsHolidaysFromTheDefinition) {
    Sql("insert into HolidayDate (holdefid, holdate, holdesc) values (3, '2024-01-11', 'a holiday')");
    const double start = Date(2024, 1, 10);
    // Serves as the input of the expression: two days of 24 hourly values of 2.0 are put in
    // directly, so it needs no connection.
    auto input = std::make_unique<CalculateDaysEngine>(nullptr, nullptr, DBO_CALC_EXPR, 202, nullptr, nullptr);
    input->set_expression(-1, "in", "", 3600);
    input->set_default_does_dst(0);
    ASSERT_EQ(input->set_calc_range(start, start + 2, 0), com::S_OK);
    ASSERT_EQ(input->prepare_days(), com::S_OK);
    std::vector<double> v(24, 2.0);
    std::vector<std::int32_t> c(24, 0);
    for (int d = 0; d < 2; ++d) ASSERT_EQ(input->put_day_series(d, 0, v.data(), c.data()), 24);
    intervals::ChannelRequest r;
    // The unique_ptr above keeps ownership of the input engine, so the request must not delete it.
    r.ownsSubEngine = false;
    r.subEngine = input.get();
    r.matchedChannels.emplace_back();
    DataRequest request;
    request.inputs.push_back(&r);

    CalculateDaysEngine e(conn_.get(), nullptr, DBO_CALC_EXPR, 202, nullptr, nullptr);
    e.holiday_source = 2;
    e.holiday_definition_id = 3;
    // Day 0, 10 January, is no holiday and gives 0. Day 1, 11 January, is in definition 3, so the
    // input is taken and gives 2.0.
    ASSERT_EQ(e.set_expression(-1, "h", "IF(ISHOLIDAY, a, 0)", 3600), com::S_OK);
    ASSERT_EQ(e.set_calc_range(start, start + 2, 0), com::S_OK);
    ASSERT_EQ(e.calculate_expr(false, &request), com::S_OK);
    std::vector<double> day(24);
    ASSERT_EQ(e.get_inserted(0, 0, day.data(), nullptr, 24), 24);
    EXPECT_EQ(day, std::vector<double>(24, 0.0));
    ASSERT_EQ(e.get_inserted(1, 0, day.data(), nullptr, 24), 24);
    EXPECT_EQ(day, std::vector<double>(24, 2.0));
}

INSTANTIATE_TEST_SUITE_P(Backends, ProfileTables,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         calctest::BackendName);

}  // namespace
