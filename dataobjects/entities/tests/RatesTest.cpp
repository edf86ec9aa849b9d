// Rates and the rate assignments in effect on a date, on both back ends.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dataobjects/entities/Bills.gen.h"
#include "dataobjects/entities/Rates.gen.h"
#include "dataobjects/entities/tests/EngineFixture.h"
#include "dataobjects/entities/tests/TestDays.h"
#include "platform/oleaut/OleDate.h"

using namespace tessor;
using com::Ptr;

namespace {

using entitytest::DaySerial;


// Tests how a rate assignment is found for an entity and a date, and what can be read from it and
// saved to it. Lookup goes through the collection, with the entity as parent key and the date as
// the item index; one test instead sets the conditions on a RateAssignment and runs its cursor
// directly. SetUp gives entity 5 two periods that follow each other and entity 6 two that overlap,
// and the tests rely on exactly those rows. Saved changes are checked with direct SQL.
class RatesTest : public entitytest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Run("insert into Rate (rateid, name) values (1, 'Residential'), (2, 'Commercial'), (3, 'Gas'), (4, 'Lighting')");
        // For entity 5 the first period has an end and the second has none, so "dateend is not
        // null" names the first row in later queries. Both rows of entity 6 are open-ended and
        // differ in service type, so from the 2nd of January 2020 a date alone no longer decides
        // between them.
        Run("insert into RateAssignment (eid, datestart, dateend, billrateid, comprateid, instage3, servtype) values "
            "(5, '2020-01-01 00:00:00.000', '2020-12-31 00:00:00.000', 1, 2, 1, 'E'), (5, '2021-01-01 00:00:00.000', NULL, 2, NULL, 0, 'E'), "
            "(6, '2020-01-01 00:00:00.000', NULL, 3, NULL, 0, 'G'), (6, '2020-01-02 00:00:00.000', NULL, 4, NULL, 0, 'E')");
        // Links entity 6 to service type G, the only thing that leads the account service lookup
        // to rate 3.
        Run("create table AccountService (eid integer, servtype varchar(255))");
        Run("insert into AccountService (eid, servtype) values (6, 'G')");
    }
    // The assignment of an entity in effect on a date, by the collection.
    HRESULT Lookup(std::int32_t eid, const Variant& date, Ptr<IRateAssignment>* out) {
        Ptr<IRateAssignments> all = Make<RateAssignments, IRateAssignments>();
        // Must come before get_Item: the date alone does not say whose assignment is wanted.
        static_cast<RateAssignments*>(all.Get())->SetParentKey(eid);
        return all->get_Item(date, out->Put());
    }
    static std::int32_t BillRate(IRateAssignment* a) {
        Variant v;
        a->get_BillRateID(&v);
        return v.ToInt32();
    }
};

TEST_P(RatesTest, TheAssignmentInEffectOnADateIsFound) {
    struct Case {
        std::int32_t eid;
        double date;
        HRESULT hr;
        std::int32_t billRate;
    };
    // Where no record is expected, the 0 for the bill rate is a filler and is not compared.
    const Case cases[] = {
        {5, DaySerial(2020, 1, 1), com::S_OK, 1},   // the start counts as inside
        {5, DaySerial(2020, 12, 31), com::S_OK, 1}, // so does the end
        {5, DaySerial(2021, 6, 1), com::S_OK, 2},   // no end: in effect from its start on
        {5, DaySerial(2019, 12, 31), DBO_E_NORECORD, 0},
        {7, DaySerial(2021, 6, 1), DBO_E_NORECORD, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.eid << " " << c.date);
        Ptr<IRateAssignment> a;
        Variant date(c.date);
        // The cases hold plain doubles; the lookup is given a value of date type.
        date = date.ChangeType(vtDate);
        EXPECT_EQ(Lookup(c.eid, date, &a), c.hr);
        EXPECT_EQ(a.Get() != nullptr, c.hr == com::S_OK);
        if (a) {
            EXPECT_EQ(BillRate(a.Get()), c.billRate);
        }
    }
    Ptr<IRateAssignment> none;
    // Text that is no date is refused as a bad value, which is distinct from a valid date without
    // an assignment.
    EXPECT_EQ(Lookup(5, Variant(std::string("no date")), &none), DBO_E_BADVALUE);
}

TEST_P(RatesTest, AServiceTypeOrTheAccountServicesNarrowTheLookup) {
    struct Case {
        std::optional<std::string> servType;
        bool accountService;
        std::int32_t billRate;
    };
    // On the date used below both assignments of entity 6 are in effect. Type E selects rate 4 and
    // G rate 3; the last case names no type and gets G, and so rate 3, from AccountService.
    const Case cases[] = {{"E", false, 4}, {"G", false, 3}, {std::nullopt, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.servType.value_or("(account services)"));
        Ptr<IRateAssignment> itf = Make<RateAssignment, IRateAssignment>();
        auto* a = static_cast<RateAssignment*>(itf.Get());
        // The conditions are set before OpenCursor, which runs the query with them. The object
        // holds no row until Transfer copies one from the cursor.
        a->SetAccountDate(6, DaySerial(2022, 1, 1));
        if (c.servType) a->SetServiceType(*c.servType);
        if (c.accountService) a->SetAccountServiceMode();
        bool found = false;
        auto cursor = a->OpenCursor(0, &found);
        // A cursor and a row are checked apart: the query may run and still find nothing.
        ASSERT_TRUE(cursor);
        ASSERT_TRUE(found);
        ASSERT_EQ(a->Transfer(cursor.get(), false), com::S_OK);
        EXPECT_EQ(BillRate(itf.Get()), c.billRate);
    }
}

TEST_P(RatesTest, AnAssignmentGivesItsRatesAndStagesByNumber) {
    Ptr<IRateAssignment> a;
    // June 2020 lies in the first period of entity 5, which has bill rate 1 and comparison rate 2.
    ASSERT_EQ(Lookup(5, Variant(DaySerial(2020, 6, 1)).ChangeType(vtDate), &a), com::S_OK);
    Ptr<IRate> rate;
    ASSERT_EQ(a->get_Rate(rate.Put()), com::S_OK);
    Variant name;
    rate->get_Name(&name);
    EXPECT_EQ(name.ToString(), "Residential");
    ASSERT_EQ(a->get_ComparisonRate(rate.Put()), com::S_OK);
    rate->get_Name(&name);
    EXPECT_EQ(name.ToString(), "Commercial");
    Variant stage;
    // Stage numbers 0 and 6 are refused with an error of their own, while 3 reads the column
    // instage3, stored as 1.
    EXPECT_EQ(a->get_IsInStage(Variant(std::int32_t{0}), &stage), DBO_E_BADSTAGENUM);
    EXPECT_EQ(a->get_MapStage(Variant(std::int32_t{6}), &stage), DBO_E_BADSTAGENUM);
    ASSERT_EQ(a->get_IsInStage(Variant(std::int32_t{3}), &stage), com::S_OK);
    EXPECT_EQ(stage.ToInt32(), 1);
    Ptr<IRateAssignment> later;
    ASSERT_EQ(Lookup(5, Variant(DaySerial(2021, 6, 1)).ChangeType(vtDate), &later), com::S_OK);
    Ptr<IRate> noRate;
    // A Null key answers DBO_E_FAIL, unlike a key that is set but matches no row, which answers
    // DBO_E_NORECORD in the calculation group test.
    EXPECT_EQ(later->get_ComparisonRate(noRate.Put()), DBO_E_FAIL) << "no comparison rate: no key to look up";
    EXPECT_FALSE(noRate);
    Ptr<ICalcGroup> group;
    EXPECT_EQ(later->get_CalcGroup(group.Put()), DBO_E_FAIL) << "no calculation group: no key to look up";
    EXPECT_FALSE(group);

    Ptr<IRates> rates = Got<IRates>(&DataEngine::get_Rates);
    ASSERT_EQ(rates->get_Item(Variant(std::int32_t{4}), rate.Put()), com::S_OK);
    rate->get_Name(&name);
    EXPECT_EQ(name.ToString(), "Lighting");
}

// Group 0 is no calculation group, even where a group row 0 exists.
TEST_P(RatesTest, AnAssignmentsCalculationGroupIsFoundByItsIdButNeverGroupZero) {
    Run("insert into CalcGroup (cgroup, description, calctype) values (0, 'Zero', 1), (4, 'Peak', 2)");
    // Group 0 has a row and must still not be found; group 9 is an ordinary id without a row.
    const struct {
        std::int32_t cgroup;
        HRESULT hr;
        const char* description;
    } cases[] = {{0, DBO_E_NORECORD, nullptr}, {4, com::S_OK, "Peak"}, {9, DBO_E_NORECORD, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cgroup);
        // This changes both rows of entity 6, but the lookup below stays unambiguous: on the 1st
        // of January 2020 only the first is in effect, as the second starts a day later.
        Run("update RateAssignment set cgroup = " + std::to_string(c.cgroup) + " where eid = 6");
        Ptr<IRateAssignment> a;
        ASSERT_EQ(Lookup(6, Variant(DaySerial(2020, 1, 1)).ChangeType(vtDate), &a), com::S_OK);
        Ptr<ICalcGroup> group;
        EXPECT_EQ(a->get_CalcGroup(group.Put()), c.hr);
        EXPECT_EQ(group.Get() != nullptr, c.description != nullptr);
        if (group && c.description) {
            Variant description;
            ASSERT_EQ(group->get_Description(&description), com::S_OK);
            EXPECT_EQ(description.ToString(), c.description);
        }
        // The engine's last result has to agree with what the getter answered, for failures as
        // well. For group 4 the description read in between also answered S_OK, so the value still
        // fits.
        HRESULT last = 0;
        ASSERT_EQ(static_cast<RateAssignment*>(a.Get())->engine->get_LastResult(&last), com::S_OK);
        EXPECT_EQ(last, c.hr);
    }
}

TEST_P(RatesTest, ABillRatePutIsSaved) {
    Ptr<IRateAssignment> a;
    ASSERT_EQ(Lookup(5, Variant(DaySerial(2020, 6, 1)).ChangeType(vtDate), &a), com::S_OK);
    ASSERT_EQ(a->Edit(), com::S_OK);
    ASSERT_EQ(a->put_BillRateID(Variant(std::int32_t{3})), com::S_OK);
    // The first argument is the stage and the second its value, so this writes 1 to instage2.
    ASSERT_EQ(a->put_IsInStage(Variant(std::int32_t{2}), Variant(std::int32_t{1})), com::S_OK);
    ASSERT_EQ(a->Update(), com::S_OK);
    // The condition on dateend picks the edited row out of the two that entity 5 has.
    EXPECT_EQ(Scalar("select billrateid from RateAssignment where eid = 5 and dateend is not null"), "3");
    EXPECT_EQ(Scalar("select instage2 from RateAssignment where eid = 5 and dateend is not null"), "1");
    std::int32_t uid = 0;
    ASSERT_EQ(a->get_UID(&uid), com::S_OK);
    EXPECT_EQ(uid, 3) << "the UID follows the bill rate";
    // A changed UID is the bill rate saved.
    ASSERT_EQ(a->Edit(), com::S_OK);
    ASSERT_EQ(a->put_UID(4), com::S_OK);
    ASSERT_EQ(a->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select billrateid from RateAssignment where eid = 5 and dateend is not null"), "4");
}

INSTANTIATE_TEST_SUITE_P(Backends, RatesTest, ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

}  // namespace
