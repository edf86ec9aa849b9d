// Bills and bill details on both back ends: the bills of customers and
// accounts, summary and non-summary bills, review status, the account number
// and a bill's lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/entities/Bills.gen.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using testsupport::Backend;

namespace {

// Runs every test on a freshly created database of the back end under test, filled with five bills
// of two customers. The bill objects are reached through a data engine connected to that database,
// while Run and Scalar go past the engine with plain SQL to arrange rows and to see what was
// really written. Since the rows are made anew for each test, a test may drop a table or delete a
// bill without touching the next one.
class BillsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_entities_bills");
        std::string error;
        ASSERT_TRUE(tessor::testing::CreateSchema(db_->ConnectString(), 135, {}, &error)) << error;
        // The ids are inserted out of order so that a sorted result cannot come from insertion
        // order. An aid of -1 marks a bill of the customer itself.
        Run("insert into Bill (bid, cid, aid, memo) values (3, 1, -1, 'three'), (1, 1, -1, 'one'), (2, 1, 7, 'two'), "
            "(4, 2, 8, 'four'), (5, 1, 7, 'five')");
        Run("create table billreview (bid integer, rstatus integer)");
        // Bill 4 gets no review row and bill 5 a row with a NULL status, two cases that are
        // answered differently.
        Run("insert into billreview (bid, rstatus) values (1, 60), (2, 40), (3, 50), (5, NULL)");
        Run("insert into Account (aid, acctid) values (7, 'A-7')");
        Run("insert into BillDetail (oid, bid, proddesc) values (12, 2, 'b'), (11, 2, 'a'), (13, 5, 'other')");
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    // The engine is let go before the database it is connected to.
    void TearDown() override {
        engine_.Reset();
        db_.reset();
    }
    void Run(const std::string& sql) { dao::Database(db_->ConnectString()).Execute(sql); }
    std::string Scalar(const std::string& sql) { return dao::Database(db_->ConnectString()).Scalar(sql).ToString(); }
    Ptr<IBills> EngineBills() {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(engine_->get_Bills(&d), com::S_OK);
        return Ptr<com::IDispatch>::Attach(d).As<IBills>();
    }
    // Creates the collection from its class information instead of asking the engine, so that a
    // test can cast it to Bills and use setters of the class.
    Ptr<IBills> NewBills() {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(Bills::Info().create(engine_.Get(), &d), com::S_OK);
        return Ptr<com::IDispatch>::Attach(d).As<IBills>();
    }
    // EXPECT is used because a fatal assertion cannot leave a function that returns a value; the
    // caller may therefore get a null pointer.
    Ptr<IBill> BillOf(std::int32_t bid) {
        Ptr<IBill> b;
        EXPECT_EQ(EngineBills()->get_Item(Variant(bid), b.Put()), com::S_OK);
        return b;
    }
    static std::string Ids(IBills* bills) {
        return entitytest::WalkItems<IBill>(bills, [](IBill* b) {
            std::int32_t uid = -1;
            b->get_UID(&uid);
            return std::to_string(uid);
        });
    }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(BillsTest, BillsOfACustomerItsAccountsOrItsOwnAndOfAnAccountInBillOrder) {
    EXPECT_EQ(Ids(EngineBills().Get()), "1;2;3;4;5;");
    Ptr<IBills> bills = NewBills();
    auto* b = static_cast<Bills*>(bills.Get());
    b->SetParentKey(1);
    EXPECT_EQ(Ids(bills.Get()), "1;2;3;5;");
    b->SetCustomerSummary(1);
    EXPECT_EQ(Ids(bills.Get()), "1;3;") << "the customer's own bills, without an account";
    b->SetCustomerNonSummary(1);
    EXPECT_EQ(Ids(bills.Get()), "2;5;");
    // Bill 4 carries account 8, so it shows up only while the non-summary mode is still in force.
    b->SetParentKey(2);
    EXPECT_EQ(Ids(bills.Get()), "4;") << "the summary mode stays until another setter";
    // The last parent key was customer 2, yet both bills belong to customer 1: the account
    // replaces the customer condition.
    b->SetAccountID(7);
    EXPECT_EQ(Ids(bills.Get()), "2;5;");
}

TEST_P(BillsTest, ReviewStatusAndCancellation) {
    struct Case {
        std::int32_t bid;
        bool cancelled;
        const char* status;  // "" no value
    };
    // Statuses 50 and 60 count as cancelled and 40 does not. No review row leaves the status
    // empty, while a NULL status reads as 0.
    const Case cases[] = {{1, true, "60"}, {2, false, "40"}, {3, true, "50"}, {4, false, ""}, {5, false, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bid);
        Ptr<IBill> bill = BillOf(c.bid);
        ASSERT_TRUE(bill);
        Variant cancelled, status;
        ASSERT_EQ(bill->get_IsCancelled(&cancelled), com::S_OK);
        EXPECT_EQ(cancelled.Type(), vtBoolean);
        EXPECT_EQ(cancelled.ToBool(), c.cancelled);
        ASSERT_EQ(bill->get_Status(&status), com::S_OK);
        EXPECT_EQ(status.IsEmpty() ? std::string() : status.ToString(), c.status);
    }
    // The bill is loaded before the table goes, so the failure comes from reading the review and
    // not from finding the bill.
    Ptr<IBill> bill = BillOf(1);
    Run("drop table billreview");
    Variant v;
    EXPECT_EQ(bill->get_IsCancelled(&v), DBO_E_FAIL) << "a failing database is answered, not taken as no review";
    EXPECT_EQ(bill->get_Status(&v), DBO_E_FAIL);
    EXPECT_EQ(engine_->LastResult(), DBO_E_FAIL);
}

TEST_P(BillsTest, TheAccountNumberOfABillAndNullForACustomersOwnBill) {
    Variant id;
    ASSERT_EQ(BillOf(2)->get_AccountID(&id), com::S_OK);
    EXPECT_EQ(id.ToString(), "A-7");
    // Bill 3 has no account, which is a successful answer with a null value and not an error.
    ASSERT_EQ(BillOf(3)->get_AccountID(&id), com::S_OK);
    EXPECT_TRUE(id.IsNull());
    Ptr<IBill> unloaded = NewBills().As<IBill>();
    EXPECT_FALSE(unloaded) << "a collection is no bill";
}

TEST_P(BillsTest, ABillsLinesFollowItAndALineSavesIntoItsOwnRow) {
    Ptr<IBill> bill = BillOf(2);
    Ptr<IBillDetails> lines;
    ASSERT_EQ(bill->get_BillDetails(lines.Put()), com::S_OK);
    const auto descs = [&] {
        return entitytest::WalkItems<IBillDetail>(lines.Get(), [](IBillDetail* d) {
            Variant v;
            d->get_ProdDesc(&v);
            return v.ToString();
        });
    };
    EXPECT_EQ(descs(), "a;b;");
    // The variable now holds bill 5, whose only line is 'other', while the lines fetched from bill
    // 2 stay as they were.
    ASSERT_EQ(EngineBills()->get_Item(Variant(std::int32_t{5}), bill.Put()), com::S_OK);
    EXPECT_EQ(descs(), "a;b;") << "another bill object has its own lines";

    Ptr<IBillDetail> line;
    ASSERT_EQ(lines->get_Item(Variant(std::int32_t{12}), line.Put()), com::S_OK);
    ASSERT_EQ(line->Edit(), com::S_OK);
    // The setter accepts the text, but Update must still find row 12 and keep its id.
    ASSERT_EQ(line->put_LineID(Variant("not a number")), com::S_OK);
    ASSERT_EQ(line->put_ProdDesc(Variant("b's new")), com::S_OK);
    ASSERT_EQ(line->Update(), com::S_OK);
    // The apostrophe also shows that the text reaches the row whole.
    EXPECT_EQ(Scalar("select proddesc from BillDetail where oid = 12"), "b's new");
    // Still three rows: Update changed the line and did not insert one.
    EXPECT_EQ(Scalar("select count(*) from BillDetail"), "3");
    Variant id;
    ASSERT_EQ(line->get_LineID(&id), com::S_OK);
    EXPECT_EQ(id.ToInt32(), 12) << "the line id is the uid it was saved under";
}

TEST_P(BillsTest, ABillIsDeletedByItsId) {
    Ptr<IBill> bill = BillOf(4);
    ASSERT_EQ(bill->Delete(), com::S_OK);
    EXPECT_EQ(Scalar("select count(*) from Bill where bid = 4"), "0");
    EXPECT_EQ(Scalar("select count(*) from Bill"), "4");
}

INSTANTIATE_TEST_SUITE_P(Backends, BillsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
