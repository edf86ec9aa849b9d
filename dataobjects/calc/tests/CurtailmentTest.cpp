/*
 * Checks how one joined event or contract row is turned into curtailment settings, using rows
 * built in memory and no database. A base event row supplies plausible columns, and each test
 * overrides the few it is about before applying the row to a settings object. Time zone conversion
 * is replaced by a fixed one-hour shift, which keeps the expected notification times easy to work
 * out. The last test starts from an engine's settings and shows that applying rows leaves the
 * engine unchanged.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/tests/CalcTestDates.h"
#include "dataobjects/calc/Curtailment.h"
#include "dataobjects/calc/tests/ProfileRow.h"

using namespace tessor;
using calctest::kMinute;

namespace {

using tessor::testing::Row;

constexpr double kEventDay = calctest::kWednesday;

// One hour behind GMT.
const CurtailGmtToLocal kZoneMinusOne = [](double gmt, double* local, int zone) {
    // Only the zone in the base row's TimeID is accepted, so a conversion asked for with another
    // id fails.
    if (zone != 7) return false;
    *local = gmt - 60 * kMinute;
    return true;
};

// Base row for the event tests. The contract names both a profile type and a day set, the event
// names neither, and the program names only a type, so the order of precedence shows in the
// results.
Row EventRow() {
    Row row;
    row.columns["EventDate"] = Variant::Date(kEventDay);
    // The date part 2 has nothing to do with EventDate; only 14:00 may be used from it.
    row.columns["EventTimeStart"] = Variant::Date(2 + 14 * 60 * kMinute);  // any date part
    row.columns["EventTimeEnd"] = Variant::Date(2 + 18 * 60 * kMinute);
    row.columns["EventEnergyPDSID"] = Variant::Null();
    row.columns["ContractEnergyPDSID"] = Variant(std::int32_t{4});
    row.columns["ProgramEnergyPDSID"] = Variant::Null();
    row.columns["ProgramEnergyPTID"] = Variant(std::int32_t{11});
    row.columns["ContractEnergyPTID"] = Variant(std::int32_t{12});
    row.columns["EventEnergyPTID"] = Variant::Null();
    // Used only when event, contract and program all leave their profile type null.
    row.columns["BaselineCalcEnergyID"] = Variant(std::int32_t{99});
    row.columns["contractid"] = Variant(std::int32_t{31});
    row.columns["TimeID"] = Variant(std::int32_t{7});
    row.columns["NotificationTime"] = Variant::Null();
    return row;
}

TEST(Curtailment, EventWindowAndParameters) {
    Row row = EventRow();
    row.columns["AdjustOffset"] = Variant(std::int32_t{60});
    row.columns["ProgramBaselineHOLDEFID"] = Variant(std::int32_t{3});
    CurtailmentSettings s;
    ApplyCurtailEventRow(row.reader(), s, kZoneMinusOne);
    EXPECT_EQ(s.profile_type_id, 12);  // the contract's, the event naming none
    EXPECT_NEAR(s.tou_start.value, 14.0 / 24, 1e-9);
    EXPECT_NEAR(s.tou_end.value, 18.0 / 24, 1e-9);
    // One entry each for event, contract and program, in that order; only the contract names a
    // set.
    EXPECT_EQ(s.day_set_ids, (std::vector<int>{-1, 4, -1}));
    EXPECT_EQ(s.curtail_contract_id, 31);
    EXPECT_EQ(s.holiday_source, DBO_HOLSRC_HOLDEFID);
    EXPECT_EQ(s.holiday_definition_id, 3);
    EXPECT_FALSE(s.adjust_offset.null);
    EXPECT_EQ(s.adjust_offset.value, 60);
    // The row has no FirmOffset column at all, and the setting is then null instead of zero.
    EXPECT_TRUE(s.firm_offset.null);

    Row bare = EventRow();
    // With the event's type already null, clearing these two leaves BaselineCalcEnergyID as the
    // last choice.
    bare.columns["ProgramEnergyPTID"] = Variant::Null();
    bare.columns["ContractEnergyPTID"] = Variant::Null();
    CurtailmentSettings t;
    ApplyCurtailEventRow(bare.reader(), t, kZoneMinusOne);
    EXPECT_EQ(t.profile_type_id, 99);  // the program's calculation type
}

TEST(Curtailment, MidnightBounds) {
    Row row = EventRow();
    row.columns["EventTimeStart"] = Variant::Date(kEventDay);
    // Both bounds have a time of day of zero, but as an end it must become 1.0, since 0.0 would
    // leave an empty window.
    row.columns["EventTimeEnd"] = Variant::Date(kEventDay + 1);
    CurtailmentSettings s;
    ApplyCurtailEventRow(row.reader(), s, kZoneMinusOne);
    EXPECT_DOUBLE_EQ(s.tou_start.value, 0.0);
    EXPECT_DOUBLE_EQ(s.tou_end.value, 1.0);

    Row contract;
    // The contract's 13:00 wins over the program's 9:00, whatever its date part; the end is null
    // in the contract and so comes from the program.
    contract.columns["ContractAvailTimeStart"] = Variant::Date(36000 + 13.0 / 24);
    contract.columns["ProgramAvailTimeStart"] = Variant::Date(9.0 / 24);
    contract.columns["ContractAvailTimeEnd"] = Variant::Null();
    // The value is about -2.2083, and the time is its distance above the next lower whole day:
    // -2.2083 + 3 = 19/24. Taking the fraction without its sign would give 5:00.
    contract.columns["ProgramAvailTimeEnd"] = Variant::Date(-3 + 19.0 / 24);
    CurtailmentSettings c;
    ApplyCurtailContractRow(contract.reader(), c);
    EXPECT_NEAR(c.tou_start.value, 13.0 / 24, 1e-9);
    EXPECT_NEAR(c.tou_end.value, 19.0 / 24, 1e-9);
    EXPECT_TRUE(c.adjust_offset.null);
}

TEST(Curtailment, NotificationTime) {
    const double start = kEventDay + 14 * 60 * kMinute;
    struct Case {
        const char* name;
        Variant message;  // GMT
        NullableDouble client;
        double expected;
    };
    // The expected time is the earliest of the event's start and whichever of the message and the
    // client's time is given. The first message is at 13:00 GMT, so 12:00 local, two hours before
    // the 14:00 start; the second is 16:00 local and the start wins.
    for (const Case& c : {
             Case{"message before start", Variant::Date(start - 60 * kMinute), {0, true}, start - 120 * kMinute},
             Case{"message after start", Variant::Date(start + 180 * kMinute), {0, true}, start},
             Case{"client's earlier time stays", Variant::Null(), {start - 1, false}, start - 1},
             Case{"client's later time", Variant::Null(), {start + 1, false}, start},
             Case{"none", Variant::Null(), {0, true}, start},
         }) {
        Row row = EventRow();
        row.columns["NotificationTime"] = c.message;
        CurtailmentSettings s;
        s.notification_time = c.client;
        ApplyCurtailEventRow(row.reader(), s, kZoneMinusOne);
        // An event row leaves a notification time in place even when neither message nor client
        // supplies one.
        ASSERT_FALSE(s.notification_time.null) << c.name;
        EXPECT_NEAR(s.notification_time.value, c.expected, 1e-9) << c.name;
    }
}

TEST(Curtailment, NonNumericIdThrows) {
    // These ids are needed by the calculation, so text that is no number raises an error instead
    // of counting as absent.
    for (const char* column : {"ContractEnergyPTID", "ContractEnergyPDSID", "contractid"}) {
        Row row = EventRow();
        row.columns[column] = Variant("x1");
        CurtailmentSettings s;
        EXPECT_ANY_THROW(ApplyCurtailEventRow(row.reader(), s, kZoneMinusOne)) << column;
    }
    Row row = EventRow();
    row.columns["ProgramBaselineHOLDEFID"] = Variant("x1");  // skipped, not an error
    CurtailmentSettings s;
    EXPECT_NO_THROW(ApplyCurtailEventRow(row.reader(), s, kZoneMinusOne));
    // The unreadable holiday definition leaves the source at its initial 1.
    EXPECT_EQ(s.holiday_source, 1);
}

TEST(Curtailment, ClientSettingsStay) {
    // No connection is needed, as the rows are applied directly and the engine only supplies the
    // starting settings.
    CalculateDaysEngine engine(nullptr, nullptr, DBO_CALC_PROFILE, 200, nullptr, nullptr);
    engine.profile_type_id = 5;
    engine.notification_time = {kEventDay + 0.25, false};
    engine.set_profile_tou_times({0.5, false}, {0.75, false});

    // curtailment_start hands out a separate settings object, and the row writes into that, which
    // is why the engine keeps type 5 while the result has 12.
    CurtailmentSettings first = engine.curtailment_start();
    ApplyCurtailEventRow(EventRow().reader(), first, kZoneMinusOne);
    EXPECT_EQ(first.profile_type_id, 12);
    EXPECT_EQ(engine.profile_type_id, 5);
    EXPECT_DOUBLE_EQ(engine.notification_time.value, kEventDay + 0.25);

    // A second event on the same object gives what a fresh object gives.
    Row other = EventRow();
    other.columns["EventDate"] = Variant::Date(kEventDay + 1);
    other.columns["EventTimeEnd"] = Variant::Null();
    // Starts from the engine again and not from `first`, which already carries the first event's
    // values.
    CurtailmentSettings second = engine.curtailment_start();
    ApplyCurtailEventRow(other.reader(), second, kZoneMinusOne);
    CalculateDaysEngine fresh(nullptr, nullptr, DBO_CALC_PROFILE, 200, nullptr, nullptr);
    fresh.profile_type_id = 5;
    fresh.notification_time = {kEventDay + 0.25, false};
    fresh.set_profile_tou_times({0.5, false}, {0.75, false});
    CurtailmentSettings expected = fresh.curtailment_start();
    ApplyCurtailEventRow(other.reader(), expected, kZoneMinusOne);
    // The client's 6:00 on the first event day is earlier than the second event's start, so it
    // stays in both results.
    EXPECT_DOUBLE_EQ(second.notification_time.value, expected.notification_time.value);
    EXPECT_DOUBLE_EQ(second.tou_end.value, 0.75);  // the client's end, the event naming none
    EXPECT_DOUBLE_EQ(second.tou_end.value, expected.tou_end.value);
}

}  // namespace
