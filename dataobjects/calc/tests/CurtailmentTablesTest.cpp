/*
 * Runs the curtailment loaders against real tables on two database backends. The fixture seeds
 * programs, contracts, events, their parameters and day sets, and each test then calls a loader
 * and compares the result with values traced from those rows. Several tests change the tables
 * between two loads to show which column decides the outcome. Event and contract loads go through
 * an engine, whose own settings form the starting point, while the day-set and curtailment-date
 * loaders take just a connection and ids.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/CurtailmentTables.h"
#include "dataobjects/calc/tests/CalcTestDates.h"
#include "dataobjects/calc/tests/ProfileTablesFixture.h"
#include "platform/oleaut/RuntimeError.h"

using namespace tessor;

namespace {

using calctest::Date;

// Dates are day counts with the time as a fraction, so 14 * kHour added to a date means 14:00 on
// that day.
constexpr double kHour = 1.0 / 24;
const double kJune3 = Date(2024, 6, 3);

Variant At(double date) { return Variant::Date(date); }

// Program 1 (baseline group 50: programs 1 only) and program 2; contract 21
// of account 100, contract 22 of group 60 (recorders 12 and 13), contract 23
// of account 100 in program 2, contract 24 of account 300.
class CurtailmentTables : public calctest::ProfileTablesFixture {
protected:
    void SetUp() override {
        calctest::ProfileTablesFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the inserts would run on a database that was not prepared.
        if (HasFatalFailure()) return;
        // R11 and R12 belong to account 100, R13 to 200 and R14 to 300, so contract 22 reaches
        // account 100 through recorder 12 alone.
        Sql("insert into recorder (rid, recid, timeid, aid) values (11, 'R11', 5, 100), (12, 'R12', 5, 100), (13, "
            "'R13', 5, 200), (14, 'R14', 5, 300)");
        Sql("insert into GroupHdr (gid, name, type) values (50, 'baseline programs', 5), (60, 'contract group', 1)");
        // The meaning of elementid depends on the group: in group 50 it is a program, in group 60
        // a recorder.
        Sql("insert into GroupElement (gid, elementid) values (50, 1), (60, 12), (60, 13)");
        // BaselineCalcEnergyID is stored as text, which lets a later test put a value there that
        // is no number.
        Sql("insert into curtailprogram (programid, BaselineCalcEnergyID, BaselineGroupID) values (1, '99', 50), (2, "
            "NULL, NULL)");
        Sql("insert into curtailcontract (contractid, programid, aid, gid) values (21, 1, 100, NULL), (22, 1, NULL, "
            "60), (23, 2, 100, NULL), (24, 1, 300, NULL)");
        // The end falls on midnight of the following day, the case where an end time must be read
        // as 1.0 and not as 0.
        Event(101, 21, kJune3, kJune3 + 14 * kHour, kJune3 + 1, 2);
        Event(102, 21, kJune3 + 1, kJune3 + 13 * kHour, kJune3 + 17 * kHour, 0);
        Event(103, 22, kJune3 + 2, kJune3 + 15 * kHour, kJune3 + 18 * kHour, 1);
        Event(104, 23, kJune3 + 3, kJune3 + 15 * kHour, kJune3 + 18 * kHour, 4);
        Event(105, 23, kJune3 + 4, kJune3 + 15 * kHour, kJune3 + 18 * kHour, 5);
        Event(106, 24, kJune3 + 7, kJune3 + 15 * kHour, kJune3 + 18 * kHour, 2);
        // Parameters: program 1, contracts 21 and 22, events 101 and 103.
        Sql("insert into curtailparams (paramid, EnergyPTID, EnergyPDSID, BaselineHOLDEFID) values (1, 11, NULL, 3)");
        // The availability times carry unrelated dates (1999 and 2024) because only their time of
        // day, 13:00 and 19:00, may reach the window.
        Sql("insert into curtailparams (paramid, EnergyPTID, EnergyPDSID, BaselineHOLDEFID, AvailTimeStart, "
            "AvailTimeEnd) values (21, 12, 4, NULL, NULL, NULL), (22, NULL, NULL, NULL, ?, ?)",
            {At(Date(1999, 1, 1, 13)), At(Date(2024, 2, 2, 19))});
        // paramid holds program, contract and event ids alike, so new rows need ids that do not
        // collide across the three kinds.
        Sql("insert into curtailparams (paramid, EnergyPTID, EnergyPDSID, AdjustOffset, FirmOffset, ActualLoadRID) "
            "values (101, NULL, 5, 60, 30, 11), (103, NULL, NULL, NULL, NULL, 12)");
        // Set 4 has one row with an instruction and one with NULL; set 5 has a single row with
        // instruction 0, which must stay distinct from the -1 that stands for NULL.
        Sql("insert into ProfileDay (pdsid, daydate, instruct, daydesc) values (4, ?, 3, 'forced'), (4, ?, NULL, "
            "'default'), (5, ?, 0, 'not looked through')",
            {At(Date(2024, 5, 1)), At(Date(2024, 5, 2)), At(Date(2024, 5, 9))});
    }
    void Event(int id, int contract, double date, double start, double end, int status) {
        Sql("insert into curtailevent (eventid, contractid, EventDate, EventTimeStart, EventTimeEnd, Status) values "
            "(?, ?, ?, ?, ?, ?)",
            {Variant(std::int32_t{id}), Variant(std::int32_t{contract}), At(date), At(start), At(end),
             Variant(std::int32_t{status})});
    }
    // The version decides which columns the engine reads; 202 is the default here and one test
    // passes 189. The engine gets a plain pointer, so the fixture's connection has to outlive it.
    CalculateDaysEngine Engine(int version = 202) {
        return CalculateDaysEngine(conn_.get(), nullptr, DBO_CALC_PROFILE, version, nullptr, nullptr);
    }
};

// Reduces each instruction to date and number so that whole lists can be compared, order included;
// the description is not checked.
std::vector<std::pair<double, int>> Pairs(const std::vector<DayInstruction>& list) {
    std::vector<std::pair<double, int>> out;
    for (const DayInstruction& d : list) out.emplace_back(d.date, d.instruct);
    return out;
}

TEST_P(CurtailmentTables, ADaySetsRowsWithANullInstructionAsTheDefault) {
    // The list starts with a stale entry to show that a load replaces the contents and does not
    // append to them.
    std::vector<DayInstruction> days{{1.0, 1}};
    ASSERT_TRUE(LoadProfileDays(conn_.get(), 4, days));
    EXPECT_EQ(Pairs(days), (std::vector<std::pair<double, int>>{{Date(2024, 5, 1), 3}, {Date(2024, 5, 2), -1}}));
    // A set without rows is a success with an empty list; false is kept for failures such as the
    // null connection below.
    ASSERT_TRUE(LoadProfileDays(conn_.get(), 8, days));
    EXPECT_TRUE(days.empty());
    EXPECT_FALSE(LoadProfileDays(nullptr, 4, days));
}

TEST_P(CurtailmentTables, TheDaySetOfAContractsEventOnADate) {
    // Event 103 of contract 22 falls on kJune3 + 2 and starts without a day set, so the two rows
    // found below can come only from this update.
    Sql("update curtailparams set EnergyPDSID = 4 where paramid = 103");
    std::vector<DayInstruction> days;
    ASSERT_TRUE(LoadProfileDaysByDate(conn_.get(), 22, kJune3 + 2, days));
    EXPECT_EQ(days.size(), 2u);
    // The event names no set, or there is no event on the date.
    ASSERT_TRUE(LoadProfileDaysByDate(conn_.get(), 21, kJune3, days));
    // Only the event's set 5 is returned, although contract 21 names set 4 itself: this loader
    // does not add the contract's days, unlike load_curtailment.
    EXPECT_EQ(Pairs(days), (std::vector<std::pair<double, int>>{{Date(2024, 5, 9), 0}}));
    ASSERT_TRUE(LoadProfileDaysByDate(conn_.get(), 21, kJune3 + 5, days));
    EXPECT_TRUE(days.empty());
    Sql("update curtailparams set EnergyPDSID = NULL where paramid = 103");
    ASSERT_TRUE(LoadProfileDaysByDate(conn_.get(), 22, kJune3 + 2, days));
    EXPECT_TRUE(days.empty());
}

TEST_P(CurtailmentTables, AnEventGivesItsWindowParametersAndDayInstructions) {
    CalculateDaysEngine e = Engine();
    e.notification_time = {kJune3 + 10 * kHour, false};  // earlier than the start: kept
    CurtailmentSettings s = e.curtailment_start();
    std::vector<DayInstruction> days;
    // The first id is the event and the second the contract, with -1 for none; contract 21 is
    // found from the event.
    ASSERT_TRUE(e.load_curtailment(101, -1, s, days));
    EXPECT_EQ(s.profile_type_id, 12);  // the contract's; the event names none
    EXPECT_NEAR(s.tou_start.value, 14 * kHour, 1e-9);
    EXPECT_DOUBLE_EQ(s.tou_end.value, 1.0);  // midnight as an end
    EXPECT_NEAR(s.notification_time.value, kJune3 + 10 * kHour, 1e-9);
    EXPECT_EQ(s.adjust_offset.value, 60);
    EXPECT_EQ(s.firm_offset.value, 30);
    // The order is event, contract, program, and a level without a set keeps its place as -1.
    EXPECT_EQ(s.day_set_ids, (std::vector<int>{5, 4, -1}));
    EXPECT_EQ(s.curtail_contract_id, 21);
    // The program's BaselineHOLDEFID of 3 moves the source from the engine's 1 to 2.
    EXPECT_EQ(s.holiday_source, 2);
    EXPECT_EQ(s.holiday_definition_id, 3);
    // The event's set, then the contract's.
    EXPECT_EQ(Pairs(days), (std::vector<std::pair<double, int>>{
                               {Date(2024, 5, 9), 0}, {Date(2024, 5, 1), 3}, {Date(2024, 5, 2), -1}}));

    // The client's settings stay: another event next equals a fresh engine.
    EXPECT_EQ(e.profile_type_id, -1);
    EXPECT_EQ(e.holiday_source, 1);
    // The settings are taken from the engine again, so nothing loaded for event 101 is carried
    // into event 103.
    CurtailmentSettings again = e.curtailment_start();
    std::vector<DayInstruction> againDays;
    ASSERT_TRUE(e.load_curtailment(103, -1, again, againDays));
    CalculateDaysEngine fresh = Engine();
    fresh.notification_time = {kJune3 + 10 * kHour, false};
    CurtailmentSettings first = fresh.curtailment_start();
    std::vector<DayInstruction> firstDays;
    ASSERT_TRUE(fresh.load_curtailment(103, -1, first, firstDays));
    EXPECT_EQ(again.profile_type_id, 11);  // the program's
    EXPECT_EQ(again.profile_type_id, first.profile_type_id);
    EXPECT_EQ(again.tou_start.value, first.tou_start.value);
    EXPECT_EQ(again.tou_end.value, first.tou_end.value);
    EXPECT_NEAR(again.notification_time.value, kJune3 + 10 * kHour, 1e-9);  // the client's, still earlier
    EXPECT_EQ(again.notification_time.value, first.notification_time.value);
    EXPECT_TRUE(again.adjust_offset.null);
    EXPECT_EQ(again.day_set_ids, first.day_set_ids);
    EXPECT_EQ(Pairs(againDays), Pairs(firstDays));

    // Before schema 190 the event row has no firm offset; an unknown event reads nothing.
    CalculateDaysEngine old = Engine(189);
    CurtailmentSettings o = old.curtailment_start();
    ASSERT_TRUE(old.load_curtailment(101, -1, o, days));
    EXPECT_TRUE(o.firm_offset.null);
    EXPECT_EQ(o.adjust_offset.value, 60);
    EXPECT_FALSE(e.load_curtailment(999, -1, o, days));
}

TEST_P(CurtailmentTables, AContractGivesItsAvailabilityWindowWithoutOffsets) {
    CalculateDaysEngine e = Engine();
    CurtailmentSettings s = e.curtailment_start();
    std::vector<DayInstruction> days{{1.0, 1}};
    // With no event id the window comes from contract 22, while the profile type 11 and holiday
    // definition 3 are inherited from program 1.
    ASSERT_TRUE(e.load_curtailment(-1, 22, s, days));
    EXPECT_NEAR(s.tou_start.value, 13 * kHour, 1e-9);
    EXPECT_NEAR(s.tou_end.value, 19 * kHour, 1e-9);
    EXPECT_EQ(s.profile_type_id, 11);
    EXPECT_EQ(s.holiday_definition_id, 3);
    EXPECT_TRUE(s.adjust_offset.null);
    // A contract load has two levels, contract and program, so the list is one entry shorter than
    // for an event.
    EXPECT_EQ(s.day_set_ids, (std::vector<int>{-1, -1}));
    EXPECT_TRUE(days.empty());
    // Neither id: nothing read or changed.
    CurtailmentSettings none = e.curtailment_start();
    // The list is filled again because the load above emptied it; a call without ids has to leave
    // this entry in place.
    days = {{1.0, 1}};
    ASSERT_TRUE(e.load_curtailment(-1, -1, none, days));
    EXPECT_EQ(days.size(), 1u);
    EXPECT_EQ(none.profile_type_id, -1);
}

TEST_P(CurtailmentTables, AnIdThatIsNoNumberEndsTheLoadWithTypeMismatch) {
    Sql("update curtailprogram set BaselineCalcEnergyID = 'abc' where programid = 1");
    // Clearing the type at all levels makes the load fall back to BaselineCalcEnergyID, the column
    // that now holds 'abc'.
    Sql("update curtailparams set EnergyPTID = NULL");
    CalculateDaysEngine e = Engine();
    CurtailmentSettings s = e.curtailment_start();
    std::vector<DayInstruction> days;
    try {
        e.load_curtailment(101, -1, s, days);
        // Without this line a load that throws nothing would pass the test unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.Number(), vberr::TypeMismatch);
    }
    // The same engine and settings are used again after the exception, and the text '99' now
    // converts to the number 99.
    Sql("update curtailprogram set BaselineCalcEnergyID = '99' where programid = 1");
    ASSERT_TRUE(e.load_curtailment(101, -1, s, days));
    EXPECT_EQ(s.profile_type_id, 99);
}

TEST_P(CurtailmentTables, CurtailmentDaysOfTheContractsSharingARecorder) {
    std::set<double> dates;
    // Event 102 also belongs to contract 21 but has status 0, so kJune3 + 1 is missing; event 106
    // belongs to account 300.
    ASSERT_TRUE(LoadCurtailDays(conn_.get(), 100, dates, 21));
    // Contract 21 itself and contract 22, whose group holds a recorder of
    // account 100; contract 23 is in a program outside the baseline group.
    EXPECT_EQ(dates, (std::set<double>{kJune3, kJune3 + 2}));

    // This loader takes the version from the DB_VERSION table, not from an engine, so the test
    // changes the row itself.
    Sql("update DB_VERSION set Version = 201 where ID = 0");
    dates.clear();
    ASSERT_TRUE(LoadCurtailDays(conn_.get(), 100, dates, 21));
    // Below 202 the baseline group is not read; status 0 and 4 never count.
    EXPECT_EQ(dates, (std::set<double>{kJune3, kJune3 + 2, kJune3 + 4}));

    // With no version row the loader cannot choose between the two rules and reports failure.
    Sql("delete from DB_VERSION");
    EXPECT_FALSE(LoadCurtailDays(conn_.get(), 100, dates, 21));
}

// The TEST_P bodies run only through this instantiation, once for each backend listed.
INSTANTIATE_TEST_SUITE_P(Backends, CurtailmentTables,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         calctest::BackendName);

}  // namespace
