// An account's and a customer's cycles, events and streams reached through
// the entity's own getters on both back ends: each child selects by the
// entity's id, is re-pointed when another row loads, and get_Cycle gives the
// cycle in force at a date.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "dataobjects/entities/Bills.gen.h"
#include "dataobjects/entities/Customers.gen.h"
#include "dataobjects/entities/ExternalBills.gen.h"
#include "dataobjects/entities/MeteredReads.gen.h"
#include "dataobjects/entities/tests/AccountsFixture.h"
#include "dataobjects/entities/tests/TestDays.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/oleaut/OleDate.h"

using namespace tessor;
using accountstest::AccountsDatabase;
using accountstest::Backend;
using accountstest::Text;
using com::Ptr;

namespace {

using entitytest::Day;


class AccountsLinksTest : public AccountsDatabase {
protected:
    // Customers 1 and 2 with accounts 10 and 20; cycles of accounts 10 and
    // 20 and of customer 1 (entity ids share one space); events and
    // streams of account 10.
    void SetUp() override {
        AccountsDatabase::SetUp();
        // The schema comes before any insert because it opens the connection that Run uses.
        Schema(135);
        Run("insert into Customer (cid, custid) values (1, 'C1'), (2, 'C2')");
        Run("insert into Account (aid, cid, acctid) values (10, 1, 'A10'), (20, 2, 'A20')");
        Run("insert into Cycle (cycleid, cycname) values (3, 'Monthly'), (4, 'Weekly')");
        // Account 10 changes from cycle 3 to cycle 4 on 1 March 2005, the end of one row being the
        // start of the next. Customer 1's row has run since 2004, so it would show up in account
        // 10's results if the customer's id were used in place of the account's.
        Run("insert into ENTITYCYCLE (eid, cycleid, datestart, dateend) values "
            "(10, 3, {ts '2005-01-01 00:00:00'}, {ts '2005-03-01 00:00:00'}), "
            "(10, 4, {ts '2005-03-01 00:00:00'}, NULL), (20, 4, {ts '2005-01-01 00:00:00'}, NULL), "
            "(1, 3, {ts '2004-01-01 00:00:00'}, NULL)");
        Run("insert into ENTITYEVENT (eid, etype, timestart, timeend, description) values "
            "(10, 0, {ts '2005-01-10 00:00:00'}, NULL, 'a'), (10, 100, {ts '2005-01-20 00:00:00'}, NULL, 'b')");
        // Stream 500 is open and of type 7; stream 501 ends on 1 February 2005 and is of type 8. A
        // date in March thus matches only 500, while one in mid-January falls within both.
        Run("insert into EntityStream (eid, streamid, datestart, dateend, streamtypeid) values "
            "(10, 500, {ts '2005-01-01 00:00:00'}, NULL, 7), "
            "(10, 501, {ts '2005-01-01 00:00:00'}, {ts '2005-02-01 00:00:00'}, 8)");
    }
    // The accounts 10 and 20 as one iterator loads them, in turn.
    template <class F>
    void EachAccount(F f) {
        Ptr<Accounts> accounts = Collection<Accounts>();
        accounts->SetGroupTag(-1);
        // Both accounts are looked up before f runs, so account 10 must still read as itself after
        // the second lookup. A failed lookup returns from here without calling f, whereas a failed
        // ASSERT inside f leaves only f, and account 20 is still tried.
        Ptr<IAccount> a10, a20;
        ASSERT_EQ(accounts->get_Item(Variant("A10"), a10.Put()), com::S_OK);
        ASSERT_EQ(accounts->get_Item(Variant("A20"), a20.Put()), com::S_OK);
        f(a10.Get(), std::int32_t{10});
        f(a20.Get(), std::int32_t{20});
    }
};

// Lists the cycle ids in walk order, each followed by a semicolon, so account 10's two rows read
// "3;4;".
std::string CycleIds(IEntityCycles* c) {
    return entitytest::WalkItems<IEntityCycle>(c, [](IEntityCycle* e) {
        Variant v;
        e->get_CycleID(&v);
        return Text(v);
    });
}

// A null cycle and a failed read both give "(none)", so a check on the name fails with readable
// text and does not dereference null.
std::string CycleName(ICycle* c) {
    Variant v;
    if (!c || c->get_CycleName(&v) != com::S_OK) return "(none)";
    return Text(v);
}

TEST_P(AccountsLinksTest, AnAccountsCyclesAndTheCycleInForceAtADate) {
    EachAccount([](IAccount* a, std::int32_t aid) {
        SCOPED_TRACE(aid);
        Ptr<IEntityCycles> cycles;
        ASSERT_EQ(a->get_EntityCycles(cycles.Put()), com::S_OK);
        EXPECT_EQ(CycleIds(cycles.Get()), aid == 10 ? "3;4;" : "4;");
        Ptr<ICycle> cycle;
        // On 1 February 2005 account 10 is still in its first cycle, which ends on 1 March, and
        // account 20 has been in the weekly one since January.
        EXPECT_EQ(a->get_Cycle(Day(2005, 2, 1), cycle.Put()), com::S_OK);
        EXPECT_EQ(CycleName(cycle.Get()), aid == 10 ? "Monthly" : "Weekly");
        // June 2004 comes before any cycle of either account. The pointer still holds the cycle of
        // the previous call, so the check after this one proves that a failed lookup clears it.
        EXPECT_EQ(a->get_Cycle(Day(2004, 6, 1), cycle.Put()), DBO_E_NORECORD);
        EXPECT_FALSE(cycle);
        EXPECT_EQ(a->get_Cycle(Variant("no date"), cycle.Put()), DBO_E_FAIL);
    });
}

TEST_P(AccountsLinksTest, StreamsByDateOnceAndByTypeOnEveryCallShareOneChild) {
    Ptr<IAccount> a;
    // The collection is a temporary whose only reference goes at the end of this statement, so the
    // account has to stay usable without it.
    ASSERT_EQ(Collection<Accounts>()->get_Item(Variant(std::int32_t{10}), a.Put()), com::S_OK);
    auto streams = [](IEntityStreams* s) {
        return entitytest::WalkItems<IEntityStream>(s, [](IEntityStream* e) {
            Variant v;
            e->get_StreamID(&v);
            return Text(v);
        });
    };
    Ptr<IEntityStreams> byDate;
    ASSERT_EQ(a->get_EntityStreams(Day(2005, 3, 1), byDate.Put()), com::S_OK);
    EXPECT_EQ(streams(byDate.Get()), "500;");
    Ptr<IEntityStreams> again;
    // On 15 January both streams are in effect, so a fresh selection would list 501 as well. The
    // answer stays "500;" because the child keeps the date of the first call.
    ASSERT_EQ(a->get_EntityStreams(Day(2005, 1, 15), again.Put()), com::S_OK);
    EXPECT_EQ(again.Get(), byDate.Get());
    EXPECT_EQ(streams(again.Get()), "500;") << "the first date stays";
    Ptr<IEntityStreams> byType;
    // Unlike the getter by date, this one selects again on every call: type 8 gives stream 501 and
    // type 7 then gives 500. As the child is shared, byDate and again now show the new selection
    // too.
    ASSERT_EQ(a->get_EntityStreamsByTypeID(Day(2005, 1, 15), Variant(std::int32_t{8}), byType.Put()), com::S_OK);
    EXPECT_EQ(byType.Get(), byDate.Get());
    EXPECT_EQ(streams(byType.Get()), "501;");
    ASSERT_EQ(a->get_EntityStreamsByTypeID(Day(2005, 1, 15), Variant(std::int32_t{7}), byType.Put()), com::S_OK);
    EXPECT_EQ(streams(byType.Get()), "500;");
}

TEST_P(AccountsLinksTest, EventsKeepTheirFirstSelectionAndFollowTheLoadedAccount) {
    // Restricted to customer 1, the walk loads account 10 alone, and the account object taken from
    // the iterator is the one whose children are checked after the reload.
    Ptr<Accounts> accounts = Collection<Accounts>(1);
    Ptr<IIterator> it;
    ASSERT_EQ(accounts->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    Ptr<com::IDispatch> d;
    ASSERT_EQ(it->get_Item(d.Put()), com::S_OK);
    Ptr<IAccount> a = d.As<IAccount>();
    auto events = [](IEntityEvents* e) {
        return entitytest::WalkItems<IEntityEvent>(e, [](IEntityEvent* x) {
            Variant v;
            x->get_Description(&v);
            return Text(v);
        });
    };
    Ptr<IEntityEvents> all;
    const Variant none(-1.0);  // no date: no range
    ASSERT_EQ(a->get_EntityEvents(Variant(std::int32_t{-1}), none, none, all.Put()), com::S_OK);
    EXPECT_EQ(events(all.Get()), "a;b;");
    Ptr<IEntityEvents> same;
    // No event matches these arguments: the one of type 100 starts on 20 January, outside the
    // range. Still reading "a;b;" therefore proves that the later arguments are ignored once the
    // child exists.
    ASSERT_EQ(a->get_EntityEvents(Variant(std::int32_t{100}), Day(2005, 1, 1), Day(2005, 1, 2), same.Put()),
              com::S_OK);
    EXPECT_EQ(same.Get(), all.Get());
    EXPECT_EQ(events(same.Get()), "a;b;");
    // Taken while account 10 is loaded but first walked after the reload, so it has to yield
    // account 20's cycle.
    Ptr<IEntityCycles> cycles;
    ASSERT_EQ(a->get_EntityCycles(cycles.Put()), com::S_OK);
    // Another customer's account loads into the same record: its children follow.
    accounts->SetParentKey(2);
    // The walk is ended and begun again so that the new parent key takes effect. Account 20 then
    // fills the record behind the pointers already held: its cycles read "4;" and its events are
    // empty, since events were stored only for account 10.
    ASSERT_EQ(it->End(), com::S_OK);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    EXPECT_EQ(CycleIds(cycles.Get()), "4;");
    EXPECT_EQ(events(all.Get()), "");
}

TEST_P(AccountsLinksTest, ACustomersCyclesAndTheCycleInForce) {
    Ptr<ICustomer> c;
    ASSERT_EQ(Collection<Customers>()->get_Item(Variant(std::int32_t{1}), c.Put()), com::S_OK);
    Ptr<IEntityCycles> cycles;
    ASSERT_EQ(c->get_EntityCycles(cycles.Put()), com::S_OK);
    // Selected by the customer's own id 1, so the cycles of account 10, which belongs to this
    // customer, do not appear.
    EXPECT_EQ(CycleIds(cycles.Get()), "3;");
    Ptr<ICycle> cycle;
    EXPECT_EQ(c->get_Cycle(Day(2005, 2, 1), cycle.Put()), com::S_OK);
    EXPECT_EQ(CycleName(cycle.Get()), "Monthly");
    EXPECT_EQ(c->get_Cycle(Variant("no date"), cycle.Put()), DBO_E_FAIL);
}

TEST_P(AccountsLinksTest, WithoutALoadedRowTheGettersAnswerNotSet) {
    Ptr<Account> a;
    {
        // CreateChild hands back a reference in slot and Attach takes it over without adding
        // another, so the smart pointer alone releases it. No row is ever loaded into this
        // account.
        Account* slot = nullptr;
        ASSERT_EQ(CreateChild<Account>(Engine(), &slot, nullptr), com::S_OK);
        a = Ptr<Account>::Attach(slot);
    }
    Ptr<IEntityCycles> cycles;
    EXPECT_EQ(a->get_EntityCycles(cycles.Put()), DBO_E_NOTSET);
    Ptr<ICycle> cycle;
    EXPECT_EQ(a->get_Cycle(Day(2005, 2, 1), cycle.Put()), DBO_E_NOTSET);
    Ptr<IEntityStreams> streams;
    EXPECT_EQ(a->get_EntityStreams(Day(2005, 2, 1), streams.Put()), DBO_E_NOTSET);
    EXPECT_EQ(a->get_EntityStreamsByTypeID(Day(2005, 2, 1), Variant(std::int32_t{7}), streams.Put()), DBO_E_NOTSET);
    EXPECT_FALSE(streams);
    Ptr<IEntityEvents> events;
    EXPECT_EQ(a->get_EntityEvents(Variant(), Variant(), Variant(), events.Put()), DBO_E_NOTSET);
    Ptr<IMeteredReads> reads;
    EXPECT_EQ(a->get_MeteredReads(reads.Put()), DBO_E_NOTSET);
    EXPECT_EQ(a->get_MeteredReadsByDate(Day(2005, 2, 1), reads.Put()), DBO_E_NOTSET);
    // The date is checked before the loaded row: text that is no date gives DBO_E_FAIL even here,
    // while a valid date on the same account gives DBO_E_NOTSET.
    EXPECT_EQ(a->get_MeteredReadsByDate(Variant("no date"), reads.Put()), DBO_E_FAIL);
    Ptr<IBills> bills;
    EXPECT_EQ(a->get_Bills(bills.Put()), DBO_E_NOTSET);
}

// Reads one property of each item through a pointer to its getter. The interface is deduced from
// that getter and the collection type separately, so both a concrete collection and its interface
// can be passed.
template <class Itf, class Coll>
std::string Values(Coll* c, HRESULT (Itf::*get)(Variant*)) {
    return entitytest::WalkItems<Itf>(c, [get](Itf* x) {
        Variant v;
        (x->*get)(&v);
        return Text(v);
    });
}

// An account's metered reads (plain, then by date through the same child)
// select as the collection does with the account's id; its bills and a
// customer's bills, summary bills and non-summary bills likewise.
TEST_P(AccountsLinksTest, MeteredReadsAndBillsOfAnAccountAndACustomer) {
    Run("insert into MeteredData (eid, metereddate, uom, channel, valuedescriptor, meteredvalue) values "
        "(10, {ts '2005-05-31 00:00:00'}, 1, 1, 1, 31.5), (10, {ts '2005-06-30 00:00:00'}, 1, 1, 1, 30.5), "
        "(20, {ts '2005-05-31 00:00:00'}, 1, 1, 1, 20.5)");
    // Bill 1 belongs to customer 1 with an aid of -1, meaning no account, while bill 2 belongs to
    // the same customer through account 10. That difference separates summary from non-summary
    // bills below; bill 3 is another customer's and must not appear.
    Run("insert into Bill (bid, cid, aid, memo) values (1, 1, -1, 'own'), (2, 1, 10, 'account'), "
        "(3, 2, 20, 'other')");
    // Builds the expected text from a new collection that the callback points at the wanted rows,
    // so the account's getter is compared with the collection's own selection and no number
    // formatting is written into the test.
    auto selected = [this](auto select) {
        Ptr<MeteredReads> reads = Collection<MeteredReads>();
        select(*reads.Get());
        return Values(reads.Get(), &IMeteredRead::get_MeteredValue);
    };
    Ptr<IAccount> a;
    ASSERT_EQ(Collection<Accounts>()->get_Item(Variant(std::int32_t{10}), a.Put()), com::S_OK);
    Ptr<IMeteredReads> reads;
    ASSERT_EQ(a->get_MeteredReads(reads.Put()), com::S_OK);
    const std::string all = Values(reads.Get(), &IMeteredRead::get_MeteredValue);
    EXPECT_EQ(all, selected([](MeteredReads& r) { r.SetParentKey(10); }));
    // Guards the comparison above, which would also hold if both sides were empty.
    EXPECT_NE(all, "");
    const Variant may = Day(2005, 5, 31);
    Ptr<IMeteredReads> byDate;
    ASSERT_EQ(a->get_MeteredReadsByDate(may, byDate.Put()), com::S_OK);
    // The date is applied to the child already handed out, so reads and byDate are one object and
    // reads no longer lists all rows.
    EXPECT_EQ(byDate.Get(), reads.Get());
    EXPECT_EQ(Values(byDate.Get(), &IMeteredRead::get_MeteredValue),
              selected([&](MeteredReads& r) { r.SetRecorderDate(10, may.ToDouble()); }));
    EXPECT_EQ(a->get_MeteredReadsByDate(Variant("no date"), byDate.Put()), DBO_E_FAIL);
    Ptr<IBills> bills;
    ASSERT_EQ(a->get_Bills(bills.Put()), com::S_OK);
    EXPECT_EQ(Values(bills.Get(), &IBill::get_Memo), "account;");

    Ptr<ICustomer> c;
    ASSERT_EQ(Collection<Customers>()->get_Item(Variant(std::int32_t{1}), c.Put()), com::S_OK);
    ASSERT_EQ(c->get_Bills(bills.Put()), com::S_OK);
    // The customer's list holds both its own bill and its account's, whereas the account's list
    // held only bill 2.
    EXPECT_EQ(Values(bills.Get(), &IBill::get_Memo), "own;account;");
    Ptr<IBills> summary;
    ASSERT_EQ(c->get_SummaryBills(summary.Put()), com::S_OK);
    // Summary and non-summary bills come from the same child as the full list, each call replacing
    // its selection, so bills changes along with summary.
    EXPECT_EQ(summary.Get(), bills.Get());
    EXPECT_EQ(Values(summary.Get(), &IBill::get_Memo), "own;");
    ASSERT_EQ(c->get_NonSummaryBills(summary.Put()), com::S_OK);
    EXPECT_EQ(Values(summary.Get(), &IBill::get_Memo), "account;");
}

TEST_P(AccountsLinksTest, AnAccountsExternalBillsFollowTheRowLoaded) {
    // Invoice I30 is inserted before I10, so reading "I10;I30;" shows that the order does not come
    // from insertion.
    Run("insert into ExternalBill (ebid, aid, invoicenum) values (30, 10, 'I30'), (10, 10, 'I10'), (20, 20, 'I20')");
    EachAccount([](IAccount* a, std::int32_t aid) {
        SCOPED_TRACE(aid);
        Ptr<IExternalBills> bills;
        ASSERT_EQ(a->get_ExternalBills(bills.Put()), com::S_OK);
        EXPECT_EQ(entitytest::WalkItems<IExternalBill>(bills.Get(),
                                                       [](IExternalBill* x) {
                                                           Variant v;
                                                           x->get_InvoiceNum(&v);
                                                           return Text(v);
                                                       }),
                  aid == 10 ? "I10;I30;" : "I20;");
    });
}

// Runs each test on both back ends; the {ts '...'} literals in the inserts are the ODBC escape for
// timestamps, which spares the tests a form for each database.
INSTANTIATE_TEST_SUITE_P(Backends, AccountsLinksTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         accountstest::BackendName);

}  // namespace
