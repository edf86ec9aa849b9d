// Charges and charge types on both back ends: charge types by service type
// (a quote in it) and by id, a charge's unit from its charge type, every
// charge, and edits saved into their own rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/entities/Charges.gen.h"
#include "dataobjects/entities/tests/EngineFixture.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using testsupport::Backend;

namespace {

// Both back ends run the tests over the same small set of rows, which SetUp writes by plain SQL
// once the base fixture has its database and engine ready. The tests read through the engine's
// collections and look at saved rows by SQL, so a save is judged by what the table holds and not
// by the object's own state.
class ChargesTest : public entitytest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The ids go in out of order, so a list reading 2, 3, 4, 12 shows a numeric sort; as text,
        // 12 would come first. Doubled quotes are SQL escapes: the stored service types are O'Gas
        // and O'Gas' or '1'='1.
        Run("insert into ChargeType (iid, servtype, proddesc, uom) values (12, 'ELEC', 'meter', 7), "
            "(2, 'O''Gas', 'quoted', 3), (3, 'ELEC', 'reading', NULL), (4, 'O''Gas'' or ''1''=''1', 'x', 1)");
        // Three paths to a unit: charge 5 has type 12 with unit 7, charge 1 names type 99, which
        // has no row, and charge 3 has type 3, whose unit is NULL.
        Run("insert into Charge (oid, iid, comments) values (5, 12, 'metered'), (1, 99, 'orphan'), (3, 3, 'no unit')");
    }
    // Each description ends in a semicolon, so an empty collection gives "" and the order of the
    // walk is part of the comparison.
    static std::string Descriptions(IChargeTypes* types) {
        return entitytest::WalkItems<IChargeType>(types, [](IChargeType* t) {
            Variant v;
            t->get_ProductDescription(&v);
            return v.ToString();
        });
    }
};

TEST_P(ChargesTest, ChargeTypesByServiceTypeTheTextBound) {
    struct Case {
        const char* name;
        Variant servType;
        const char* descriptions;
    };
    // ELEC matches types 3 and 12 and lists them by id. A value that isn't text sets no filter,
    // while unknown text is still a filter and matches nothing.
    const Case cases[] = {
        {"a service type", Variant("ELEC"), "reading;meter;"},
        {"a quote", Variant("O'Gas"), "quoted;"},
        {"an injection-shaped text is one service type", Variant("O'Gas' or '1'='1"), "x;"},
        {"Empty lists all", Variant(), "quoted;reading;x;meter;"},
        {"a number is no text: all", Variant(std::int32_t{5}), "quoted;reading;x;meter;"},
        {"an unknown one", Variant("WATER"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        com::IDispatch* d = nullptr;
        ASSERT_EQ(engine_->get_ChargeTypesByServiceType(c.servType, &d), com::S_OK);
        // Attach takes over the reference the getter handed out, so the collection is released at
        // the end of the statement.
        EXPECT_EQ(Descriptions(Ptr<com::IDispatch>::Attach(d).As<IChargeTypes>().Get()), c.descriptions);
    }
    EXPECT_EQ(Descriptions(Got<IChargeTypes>(&DataEngine::get_ChargeTypes).Get()), "quoted;reading;x;meter;");
}

TEST_P(ChargesTest, AChargeTypeByItsIdAsNumberOrText) {
    Ptr<IChargeTypes> types = Got<IChargeTypes>(&DataEngine::get_ChargeTypes);
    Ptr<IChargeType> t;
    ASSERT_EQ(types->get_ItemByKey(Variant("12"), t.Put()), com::S_OK);
    Variant desc;
    ASSERT_EQ(t->get_ProductDescription(&desc), com::S_OK);
    EXPECT_EQ(desc.ToString(), "meter");
    // An Empty key is a failure of its own, distinct from a key that finds no row. t held the
    // meter type until here, so the null below shows that no earlier object is left in it.
    EXPECT_EQ(types->get_ItemByKey(Variant(), t.Put()), DBO_E_FAIL);
    EXPECT_EQ(t.Get(), nullptr);
    EXPECT_EQ(types->get_ItemByKey(Variant(std::int32_t{99}), t.Put()), DBO_E_NORECORD);
    EXPECT_EQ(engine_->LastResult(), DBO_E_NORECORD);
}

TEST_P(ChargesTest, EveryChargeAndTheUnitOfItsChargeType) {
    Ptr<ICharges> charges = Got<ICharges>(&DataEngine::get_Charges);
    EXPECT_EQ(entitytest::WalkItems<ICharge>(charges.Get(),
                                             [](ICharge* c) {
                                                 Variant v;
                                                 c->get_Comments(&v);
                                                 return v.ToString();
                                             }),
              "orphan;no unit;metered;");
    // A missing charge type and a type without a unit both leave a Null unit; only the result code
    // tells them apart.
    struct Case {
        std::int32_t oid;
        HRESULT hr;
        const char* unit;  // "null" for VT_NULL
    };
    for (const Case& c : {Case{5, com::S_OK, "7"}, Case{1, DBO_E_NOTSET, "null"}, Case{3, com::S_OK, "null"}}) {
        SCOPED_TRACE(c.oid);
        Ptr<ICharge> charge;
        ASSERT_EQ(charges->get_Item(Variant(c.oid), charge.Put()), com::S_OK);
        Variant unit;
        EXPECT_EQ(charge->get_UOM(&unit), c.hr);
        if (unit.IsNull()) {
            EXPECT_STREQ(c.unit, "null");
        } else {
            EXPECT_EQ(unit.Type(), vtInteger) << "a 16-bit number";
            EXPECT_EQ(unit.ToString(), c.unit);
        }
    }
}

TEST_P(ChargesTest, AnEditedChargeOrChargeTypeIsSavedIntoItsOwnRow) {
    Ptr<IChargeType> found;
    ASSERT_EQ(Got<IChargeTypes>(&DataEngine::get_ChargeTypes)->get_ItemByKey(Variant(std::int32_t{12}), found.Put()),
              com::S_OK);
    ASSERT_EQ(found->Edit(), com::S_OK);
    ASSERT_EQ(found->put_ProductDescription(Variant("meter's")), com::S_OK);
    ASSERT_EQ(found->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select proddesc from ChargeType where iid = 12"), "meter's");
    // The count shows that no second row took the text, which the read by id could not reveal.
    EXPECT_EQ(Scalar("select count(*) from ChargeType where proddesc = 'meter''s'"), "1");

    // One step from the first charge leads to oid 3 in the order 1, 3, 5. An item loaded by a walk
    // has to save under its own key and not under that of the row where the walk began.
    Ptr<ICharge> charge = entitytest::WalkedItem<ICharge>(Got<ICharges>(&DataEngine::get_Charges).Get(),
                                                           &IIterator::MoveNext);
    ASSERT_TRUE(charge) << "the second charge of a walk";
    ASSERT_EQ(charge->Edit(), com::S_OK);
    ASSERT_EQ(charge->put_Comments(Variant("edited")), com::S_OK);
    ASSERT_EQ(charge->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select comments from Charge where oid = 3"), "edited");
    EXPECT_EQ(Scalar("select count(*) from Charge where comments = 'edited'"), "1");
}

INSTANTIATE_TEST_SUITE_P(Backends, ChargesTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         entitytest::BackendName);

}  // namespace
