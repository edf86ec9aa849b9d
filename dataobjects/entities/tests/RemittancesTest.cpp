// Remittances of accounts and customers, their details and revenue codes,
// on both back ends.
#include <gtest/gtest.h>

#include <string>

#include "dataobjects/entities/Remittances.gen.h"
#include "dataobjects/entities/tests/EngineFixture.h"
#include "dataobjects/entities/tests/WalkItems.h"

using namespace tessor;
using com::Ptr;

namespace {

// Seeds accounts, remittances, details and revenue codes with plain SQL, then reads and changes
// them through the engine's collections and compares the results with what SQL finds in the
// tables. SetUp inserts the rows the tests rely on, and the helpers turn a collection or a single
// id into something a test can compare. Changes follow the order Edit, put, Update, while a delete
// needs no Edit first. The suite runs once on SQLite and once on PostgreSQL, so the expected texts
// must hold on both.
class RemittancesTest : public entitytest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Run("insert into account (aid, cid, acctid) values (1, 10, 'A-1'), (2, 10, 'A-2'), (3, 20, 'A-3')");
        // The ids go in out of order, so a walk in remid order cannot come from insertion order.
        // Remittance 50 names account 99, which has no account row.
        Run("insert into AR_Remittance (remid, aid, trans_num, r_amount) values (30, 1, 'T30', 5), (7, 1, 'T7', 1), "
            "(12, 2, 'T12', 2), (40, 3, 'T40', 3), (50, 99, 'T50', 4)");
        // Remittance 7 has two details and shares bphid 1 with remittance 12, so neither id alone
        // identifies a detail.
        Run("insert into AR_RemittanceDetail (remid, bphid, r_amount) values (7, 1, 0.5), (7, 2, 0.5), (12, 1, 2)");
        Run("insert into RevenueCode (revcode, descr) values ('E1', 'Energy'), ('T''X', 'Tax')");
    }
    static std::string Numbers(IRemittances* c) {
        return entitytest::WalkItems<IRemittance>(c, [](IRemittance* r) {
            Variant v;
            r->get_TransNum(&v);
            return v.ToString();
        });
    }
    Ptr<IRemittances> All() { return Got<IRemittances>(&DataEngine::get_Remittances); }
    Ptr<IRemittance> One(std::int32_t remid) {
        Ptr<IRemittance> r;
        EXPECT_EQ(All()->get_Item(Variant(remid), r.Put()), com::S_OK);
        return r;
    }
};

TEST_P(RemittancesTest, RemittancesOfAnAccountOrCustomerComeInRemidOrder) {
    EXPECT_EQ(Numbers(All().Get()), "T7;T12;T30;T40;T50;");
    Ptr<IRemittances> ofAccount = Make<Remittances, IRemittances>();
    // The filter is set on the concrete class before the first walk, because the collection is
    // made here and not handed out by the engine.
    static_cast<Remittances*>(ofAccount.Get())->SetAccount(1);
    EXPECT_EQ(Numbers(ofAccount.Get()), "T7;T30;");
    Ptr<IRemittances> ofCustomer = Make<Remittances, IRemittances>();
    static_cast<Remittances*>(ofCustomer.Get())->SetCustomer(10);
    // Customer 10 owns accounts 1 and 2. Their remittances are merged by remid, so T12 of account
    // 2 falls between T7 and T30 of account 1.
    EXPECT_EQ(Numbers(ofCustomer.Get()), "T7;T12;T30;");
}

TEST_P(RemittancesTest, ARemittanceGivesItsAccountNumberAndDetails) {
    Variant number;
    ASSERT_EQ(One(12)->get_AccountID(&number), com::S_OK);
    EXPECT_EQ(number.ToString(), "A-2");
    // Filled beforehand, so the empty value checked below proves that the failing getter cleared
    // it.
    Variant none(std::string("untouched"));
    EXPECT_EQ(One(50)->get_AccountID(&none), DBO_E_NOTSET) << "no account row";
    EXPECT_TRUE(none.IsEmpty());

    Ptr<IRemittance> r = One(7);
    Ptr<IRemittanceDetails> a, b;
    ASSERT_EQ(r->get_RemittanceDetails(a.Put()), com::S_OK);
    ASSERT_EQ(r->get_RemittanceDetails(b.Put()), com::S_OK);
    // The same object comes back on both calls: a remittance keeps its details collection.
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(entitytest::WalkItems<IRemittanceDetail>(a.Get(),
                                                       [](IRemittanceDetail* d) {
                                                           Variant v;
                                                           d->get_BPHID(&v);
                                                           return v.ToString();
                                                       }),
              "1;2;");
}

TEST_P(RemittancesTest, AChangedRemidIsSavedAndADetailIsDeletedByBothIds) {
    Ptr<IRemittance> r = One(30);
    ASSERT_EQ(r->Edit(), com::S_OK);
    // The key itself changes, so Update has to find the row by the old id 30 while writing 31. The
    // two queries below show that the row was renamed and not copied.
    ASSERT_EQ(r->put_REMID(Variant(std::int32_t{31})), com::S_OK);
    ASSERT_EQ(r->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select trans_num from AR_Remittance where remid = 31"), "T30");
    EXPECT_EQ(Scalar("select count(*) from AR_Remittance where remid = 30"), "0");

    Ptr<IRemittanceDetails> details;
    ASSERT_EQ(One(7)->get_RemittanceDetails(details.Put()), com::S_OK);
    // One MoveNext leads from bphid 1 to bphid 2.
    Ptr<IRemittanceDetail> second = entitytest::WalkedItem<IRemittanceDetail>(details.Get(), &IIterator::MoveNext);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->Delete(), com::S_OK);
    EXPECT_EQ(Scalar("select count(*) from AR_RemittanceDetail where remid = 7 and bphid = 1"), "1");
    EXPECT_EQ(Scalar("select count(*) from AR_RemittanceDetail where remid = 7 and bphid = 2"), "0");
}

TEST_P(RemittancesTest, ARevenueCodeIsFoundAndSavedByItsCode) {
    Ptr<IRevenueCodes> codes = Got<IRevenueCodes>(&DataEngine::get_RevenueCodes);
    Ptr<IRevenueCode> code;
    ASSERT_EQ(codes->get_Item(Variant(std::string("T'X")), code.Put()), com::S_OK);
    Variant v;
    ASSERT_EQ(code->get_Description(&v), com::S_OK);
    EXPECT_EQ(v.ToString(), "Tax");
    ASSERT_EQ(code->Edit(), com::S_OK);
    // The first Update renames the key from T'X to TX. The second edit on the same object reaches
    // the row only if the object goes by the new code after saving.
    ASSERT_EQ(code->put_RevCode(Variant(std::string("TX"))), com::S_OK);
    ASSERT_EQ(code->Update(), com::S_OK);
    ASSERT_EQ(code->Edit(), com::S_OK);
    ASSERT_EQ(code->put_Description(Variant(std::string("Taxes"))), com::S_OK);
    ASSERT_EQ(code->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select descr from RevenueCode where revcode = 'TX'"), "Taxes");
    // Still two rows, so neither save inserted one.
    EXPECT_EQ(Scalar("select count(*) from RevenueCode"), "2");
    EXPECT_EQ(codes->get_Item(Variant(std::string("none")), code.Put()), DBO_E_NORECORD);
}

INSTANTIATE_TEST_SUITE_P(Backends, RemittancesTest, ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

}  // namespace
