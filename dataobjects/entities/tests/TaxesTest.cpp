// Taxes with their groups, items and rates, at schemas 93 and 94, on both
// back ends.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "dataobjects/entities/Taxes.gen.h"
#include "dataobjects/entities/tests/EngineFixture.h"
#include "dataobjects/entities/tests/WalkItems.h"

using namespace tessor;
using com::Ptr;

namespace {

// Checks tax records and their collections against seeded tables, then the amount column across
// two schema versions. SetUp fills the tables once the base fixture is ready; TaxOf and GroupOf
// look records up through the engine, and Texts flattens a collection into one string to compare.
// Changes made through records are checked with plain SQL, so the tests see stored rows and not
// object state. TaxVersionTest does not use this fixture: it builds its own database and engine
// for each back end and version.
class TaxesTest : public entitytest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Run("insert into Tax (tid, servtype, taxdesc) values (1, 'E', 'City'), (2, 'E', 'State'), (3, 'G', 'Gas')");
        Run("insert into TaxGroup (tgid, datestart, description) values (10, '2020-01-01', 'Urban'), "
            "(20, '2020-01-01', 'Rural')");
        // Group 20 is mapped to tax 1 before group 10, yet the listing test expects Urban (10)
        // before Rural (20). Keep this order, or a list that merely follows the map's insertion
        // order would pass.
        Run("insert into TaxGroupMap (tgid, tid) values (20, 1), (10, 1), (10, 2)");
        Run("insert into TaxItem (tid, iid) values (1, 100), (1, 101)");
        // The 2021 rate goes in before the 2019 one, so the expected "0.05;0.07;" proves ordering
        // by start date, not by insertion.
        Run("insert into TaxRate (tid, datestart, amount) values (1, '2021-01-01', 0.07), (1, '2019-01-01', 0.05), "
            "(2, '2020-01-01', 0.01)");
    }
    Ptr<ITax> TaxOf(std::int32_t tid) {
        Ptr<ITax> tax;
        // A fatal gtest assertion needs a void function, so a failed lookup is only recorded here
        // and the caller carries on with whatever pointer it got.
        EXPECT_EQ(Got<ITaxs>(&DataEngine::get_Taxs)->get_Item(Variant(tid), tax.Put()), com::S_OK);
        return tax;
    }
    Ptr<ITaxGroup> GroupOf(std::int32_t tgid) {
        Ptr<ITaxGroup> group;
        EXPECT_EQ(Got<ITaxGroups>(&DataEngine::get_TaxGroups)->get_Item(Variant(tgid), group.Put()), com::S_OK);
        return group;
    }
    // Item has to be named by the caller because no argument reveals it; the collection and getter
    // types are deduced.
    template <class Item, class Collection, class Get>
    static std::string Texts(Collection* c, Get get) {
        // The getter's result code is dropped, so a failing getter shows up only as a wrong text
        // in the joined string.
        return entitytest::WalkItems<Item>(c, [&](Item* i) {
            Variant v;
            (i->*get)(&v);
            return v.ToString();
        });
    }
};

TEST_P(TaxesTest, ATaxListsItsGroupsItemsAndRatesInOrder) {
    Ptr<ITax> tax = TaxOf(1);
    Ptr<ITaxGroups> groups;
    ASSERT_EQ(tax->get_TaxGroups(groups.Put()), com::S_OK);
    EXPECT_EQ(Texts<ITaxGroup>(groups.Get(), &ITaxGroup::get_Description), "Urban;Rural;");
    Ptr<ITaxItems> items;
    ASSERT_EQ(tax->get_TaxItems(items.Put()), com::S_OK);
    EXPECT_EQ(Texts<ITaxItem>(items.Get(), &ITaxItem::get_ChargeTypeID), "100;101;");
    Ptr<ITaxRates> rates;
    ASSERT_EQ(tax->get_TaxRates(rates.Put()), com::S_OK);
    EXPECT_EQ(Texts<ITaxRate>(rates.Get(), &ITaxRate::get_Amount), "0.05;0.07;");
    Ptr<ITaxs> inGroup;
    ASSERT_EQ(GroupOf(10)->get_Taxs(inGroup.Put()), com::S_OK);
    EXPECT_EQ(Texts<ITax>(inGroup.Get(), &ITax::get_TaxDesc), "City;State;");
    Ptr<ITaxGroupMaps> maps;
    ASSERT_EQ(GroupOf(10)->get_TaxGroupMaps(maps.Put()), com::S_OK);
    EXPECT_EQ(Texts<ITaxGroupMap>(maps.Get(), &ITaxGroupMap::get_TaxID), "1;2;");
}

TEST_P(TaxesTest, TheDependantsOfATaxOrGroupAreDeletedAndAFailureSaysSo) {
    Ptr<ITax> tax = TaxOf(3);
    EXPECT_EQ(tax->DeleteTaxItem(), com::S_OK) << "no items";
    ASSERT_EQ(TaxOf(1)->DeleteTaxItem(), com::S_OK);
    // Both seeded items belong to tax 1, so the whole table must end up empty.
    EXPECT_EQ(Scalar("select count(*) from TaxItem"), "0");
    ASSERT_EQ(TaxOf(1)->DeleteTaxGroupMap(), com::S_OK);
    // Of the pairs (20, 1), (10, 1) and (10, 2), the first two name tax 1, which leaves one row
    // for the group to clear.
    EXPECT_EQ(Scalar("select count(*) from TaxGroupMap"), "1");
    ASSERT_EQ(GroupOf(10)->ClearAllTaxInGroup(), com::S_OK);
    EXPECT_EQ(Scalar("select count(*) from TaxGroupMap"), "0");
    EXPECT_EQ(Scalar("select count(*) from Tax"), "3");
    // This comes last because it breaks the item table. The same call on tax 3 returned S_OK with
    // no items, so the failure below must come from the missing table.
    Run("drop table TaxItem");
    EXPECT_EQ(tax->DeleteTaxItem(), DBO_E_FAIL);
    EXPECT_EQ(engine_->LastResult(), DBO_E_FAIL);
}

TEST_P(TaxesTest, AMappingIsDeletedByBothItsIds) {
    Ptr<ITaxGroupMaps> maps;
    ASSERT_EQ(GroupOf(10)->get_TaxGroupMaps(maps.Put()), com::S_OK);
    // One MoveNext reaches the second mapping of group 10, which is tax 2 in the order "1;2;".
    Ptr<ITaxGroupMap> second = entitytest::WalkedItem<ITaxGroupMap>(maps.Get(), &IIterator::MoveNext);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->Delete(), com::S_OK);
    // A delete by group id alone would also have removed this row.
    EXPECT_EQ(Scalar("select count(*) from TaxGroupMap where tgid = 10 and tid = 1"), "1");
    EXPECT_EQ(Scalar("select count(*) from TaxGroupMap where tgid = 10 and tid = 2"), "0");
}

INSTANTIATE_TEST_SUITE_P(Backends, TaxesTest, ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

// The dated values of a tax live in its own row only below schema 94.
class TaxVersionTest : public ::testing::TestWithParam<std::tuple<testsupport::Backend, int>> {};

TEST_P(TaxVersionTest, ATaxReadsAndWritesItsAmountOnlyBelow94) {
    const auto [backend, version] = GetParam();
    testsupport::FreshDatabase db(backend, "kb_entities_h45_taxv");
    std::string error;
    ASSERT_TRUE(tessor::testing::CreateSchema(db.ConnectString(), version, {}, &error)) << error;
    dao::Database d(db.ConnectString());
    // The insert must fit the schema: only the older Tax table is given a start date and an
    // amount.
    if (version < 94)
        d.Execute("insert into Tax (tid, taxdesc, datestart, amount) values (1, 'City', '2020-01-01', 0.25)");
    else
        d.Execute("insert into Tax (tid, taxdesc) values (1, 'City')");
    auto engine = com::Counted<DataEngine>::Create();
    ASSERT_EQ(engine->put_MainConnectString(db.ConnectString()), com::S_OK);
    com::IDispatch* raw = nullptr;
    ASSERT_EQ(engine->get_Taxs(&raw), com::S_OK);
    Ptr<ITaxs> taxs = Ptr<com::IDispatch>::Attach(raw).As<ITaxs>();
    Ptr<ITax> tax;
    ASSERT_EQ(taxs->get_Item(Variant(std::int32_t{1}), tax.Put()), com::S_OK);
    Variant amount;
    ASSERT_EQ(tax->get_Amount(&amount), com::S_OK);
    if (version < 94) {
        EXPECT_DOUBLE_EQ(amount.ToDouble(), 0.25);
    } else {
        // At 94 the getter still succeeds, but hands back an Empty value.
        EXPECT_TRUE(amount.IsEmpty());
    }
    ASSERT_EQ(tax->Edit(), com::S_OK);
    // Setting the amount succeeds at both versions; at 94 it must not stop Update from saving the
    // description.
    ASSERT_EQ(tax->put_Amount(Variant(0.5)), com::S_OK);
    ASSERT_EQ(tax->put_TaxDesc(Variant(std::string("Town"))), com::S_OK);
    ASSERT_EQ(tax->Update(), com::S_OK);
    // Read over the test's own connection, so this sees what Update stored.
    EXPECT_EQ(d.Scalar("select taxdesc from Tax where tid = 1").ToString(), "Town");
    if (version < 94) {
        EXPECT_DOUBLE_EQ(d.Scalar("select amount from Tax where tid = 1").ToDouble(), 0.5);
    }
    // The record goes first, then its collection, then the engine, all before the database objects
    // leave scope.
    tax.Reset();
    taxs.Reset();
    engine.Reset();
}

INSTANTIATE_TEST_SUITE_P(Versions, TaxVersionTest,
                         ::testing::Combine(::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                                            ::testing::Values(93, 94)),
                         [](const auto& info) {
                             // The back end and version together make each of the four test names
                             // unique.
                             return std::string(testsupport::BackendName(std::get<0>(info.param))) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
