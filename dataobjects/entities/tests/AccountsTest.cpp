/*
 * Drives customers, accounts, their child collections and the engine's getters through their
 * interfaces on both back ends, and checks what a client would see. A test creates the schema for
 * a database version, inserts rows, obtains a collection or an item and compares its properties as
 * text. Saved values are read back through a newly loaded object or a separate dao connection, so
 * that the check does not rest on the edited object's memory. Tests that loop over versions start
 * each pass with a fresh database. The last suite counts the statements a walk costs.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dataobjects/entities/Customers.gen.h"
#include "dataobjects/entities/tests/AccountsFixture.h"
#include "platform/dao/Dao.h"

using namespace tessor;
using accountstest::AccountsDatabase;
using accountstest::Backend;
using accountstest::Text;
using com::Ptr;

namespace {

template <class Itf>
Ptr<Itf> As(com::IDispatch* d) {
    // The pointer passed in stays the caller's to release; the tests below release theirs after
    // using the result.
    return Ptr<com::IDispatch>(d).As<Itf>();
}

// Every row of a collection through a new iterator, as the text of one
// property each.
template <class Coll, class Itf>
std::vector<std::string> Walk(Coll* c, HRESULT (Itf::*get)(Variant*)) {
    // The tests compare the returned vector, so the checks in here are EXPECTs.
    Ptr<IIterator> it;
    EXPECT_EQ(c->get_NewIterator(it.Put()), com::S_OK);
    std::vector<std::string> out;
    // Begin fails when the selection has no rows, as the entity class X walk shows. The marker
    // keeps that apart from a cursor that opened and gave no rows, which would return an empty
    // vector.
    if (com::Failed(it->Begin(0))) return {"<no cursor>"};
    for (std::int32_t eof = 0; it->get_EOF(&eof) == com::S_OK && !eof; it->MoveNext()) {
        Ptr<com::IDispatch> d;
        it->get_Item(d.Put());
        Variant v;
        (As<Itf>(d.Get()).Get()->*get)(&v);
        out.push_back(Text(v));
    }
    return out;
}

class CustomersTest : public AccountsDatabase {
protected:
    // The GroupTag column exists only above version 118, so the insert names it only then.
    // Customer 1 is the one tagged row; on newer versions the other two hold null.
    void Rows(int version) {
        Schema(version);
        const bool tag = version > 118;
        Run(std::string("insert into Customer (cid, custid, compname, entityclass") + (tag ? ", GroupTag" : "") +
            ") values (1, 'C-3', 'Third', 'C'" + (tag ? ", 1" : "") + ")");
        Run("insert into Customer (cid, custid, compname, entityclass) values (2, 'C-1', 'First', 'R')");
        Run("insert into Customer (cid, custid, compname, entityclass) values (3, 'it''s 100% [x]', 'Quoted', 'C')");
    }
    // The collection is reached through a temporary Ptr, so callers use the customer after that
    // reference is gone. With a failing result expected the returned Ptr should be empty, which
    // the callers check.
    Ptr<ICustomer> Item(const Variant& key, HRESULT expect = com::S_OK) {
        Ptr<ICustomer> c;
        EXPECT_EQ(Collection<Customers>()->get_Item(key, c.Put()), expect);
        return c;
    }
};

TEST_P(CustomersTest, ListedByCustidAndFoundByEitherKey) {
    Rows(135);
    EXPECT_EQ(Walk(Collection<Customers>().Get(), &ICustomer::get_ID),
              (std::vector<std::string>{"C-1", "C-3", "it's 100% [x]"}));
    // A text key is looked up as custid and a number as cid, and both must reach the same row, cid
    // 3.
    for (const Variant& key : {Variant("it's 100% [x]"), Variant(std::int32_t(3))}) {
        SCOPED_TRACE(Text(key));
        Ptr<ICustomer> c = Item(key);
        ASSERT_TRUE(c);
        Variant name;
        EXPECT_EQ(c->get_Name(&name), com::S_OK);
        EXPECT_EQ(Text(name), "Quoted");
    }
    EXPECT_FALSE(Item(Variant("3"), DBO_E_NORECORD)) << "a text key is a custid";
    EXPECT_FALSE(Item(Variant("x' or '1'='1"), DBO_E_NORECORD));
    Ptr<Customers> commercial = Collection<Customers>();
    // Only the first letter counts, so this selects class C and leaves out C-1, whose class is R.
    commercial->SetEntityClass(std::string("Commercial"));
    EXPECT_EQ(Walk(commercial.Get(), &ICustomer::get_ID), (std::vector<std::string>{"C-3", "it's 100% [x]"}));
    commercial->SetEntityClass(std::string("X"));
    EXPECT_EQ(Walk(commercial.Get(), &ICustomer::get_ID), (std::vector<std::string>{"<no cursor>"}));
    commercial->SetGroupID(4);
    EXPECT_EQ(Walk(commercial.Get(), &ICustomer::get_ID), (std::vector<std::string>{"<no cursor>"}));
}

TEST_P(CustomersTest, ColumnsWithoutATableColumnAnswerUnimplementedAndLeaveTheLastResult) {
    Rows(135);
    Ptr<ICustomer> c = Item(Variant("C-1"));
    ASSERT_TRUE(c);
    // The stored value is a marker: the calls that answer DBO_E_UNIMP must neither replace it nor
    // touch the output variant, which keeps its text.
    Engine()->StoreLastResult(DBO_S_NORECORD);
    Variant v("kept");
    EXPECT_EQ(c->put_AlertMin(Variant(1.0)), DBO_E_UNIMP);
    EXPECT_EQ(c->get_AlertMax(&v), DBO_E_UNIMP);
    EXPECT_EQ(c->get_DateDue(&v), DBO_E_UNIMP);
    EXPECT_EQ(Text(v), "kept");
    EXPECT_EQ(Engine()->LastResult(), DBO_S_NORECORD);
}

TEST_P(CustomersTest, SavingWritesZeroForNullCountsAndGroupTagOnlyAbove118) {
    for (int version : {118, 119}) {
        SCOPED_TRACE(version);
        Fresh();
        Rows(version);
        Ptr<ICustomer> c = Item(Variant("C-1"));
        ASSERT_TRUE(c);
        Variant tag;
        EXPECT_EQ(c->get_GroupTag(&tag), com::S_OK);
        // Null and empty differ here. On 119 the column exists and holds null; on 118 there is no
        // such column and the getter still succeeds, with an empty value.
        EXPECT_EQ(Text(tag), version > 118 ? "<null>" : "<empty>");
        ASSERT_EQ(c->Edit(), com::S_OK);
        ASSERT_EQ(c->put_DueCalc(Variant::Null()), com::S_OK);
        ASSERT_EQ(c->put_Name(Variant("Renamed")), com::S_OK);
        // Setting the tag succeeds on 118 too, and so does the Update that follows; the value just
        // has no column to go to.
        ASSERT_EQ(c->put_GroupTag(Variant(std::int32_t(1))), com::S_OK);
        ASSERT_EQ(c->Update(), com::S_OK) << env_.get_error_text();
        // A separate connection reads the stored row. The null given to DueCalc must have been
        // written as 0.
        dao::Database db(ConnectString());
        dao::Recordset rs = db.OpenRecordset("select duecalc, compname from customer where cid = 2");
        EXPECT_EQ(Text(rs.Field(0)), "0");
        EXPECT_EQ(Text(rs.Field(1)), "Renamed");
        if (version > 118) {
            dao::Recordset t = db.OpenRecordset("select GroupTag from customer where cid = 2");
            EXPECT_EQ(Text(t.Field(0)), "1");
        }
        // Customer C-3 got tag 1 from the insert in Rows, so this checks reading the column
        // independently of the save above.
        Ptr<ICustomer> tagged = Item(Variant("C-3"));
        EXPECT_EQ(tagged->get_GroupTag(&tag), com::S_OK);
        EXPECT_EQ(Text(tag), version > 118 ? "1" : "<empty>");
    }
}

class AccountsTest : public AccountsDatabase {
protected:
    // The acctid A exists under both customers, as aid 11 and aid 12, so a lookup that ignores the
    // customer can be noticed. Accounts 12 and 13 have no entity class, which leaves them out of
    // the engine's plain listing of class C.
    void Rows(int version) {
        Schema(version);
        Run("insert into Customer (cid, custid) values (1, 'C-1')");
        Run("insert into Customer (cid, custid) values (2, 'C-2')");
        Run("insert into Account (aid, cid, acctid, name, billsolo, entityclass) values (10, 1, 'B', 'Second', 1, 'C')");
        Run("insert into Account (aid, cid, acctid, name, billsolo, entityclass) values (11, 1, 'A', 'First', 0, 'C')");
        Run("insert into Account (aid, cid, acctid, name, billsolo) values (12, 2, 'A', 'Other', 0)");
        Run("insert into Account (aid, cid, acctid, name, billsolo) values (13, 2, 'it''s 100% [x]', 'Quoted', 1)");
    }
    Ptr<ICustomer> CustomerOf(const char* custid) {
        Ptr<ICustomer> c;
        EXPECT_EQ(Collection<Customers>()->get_Item(Variant(custid), c.Put()), com::S_OK);
        return c;
    }
    // Callers pass a customer held only by a temporary Ptr and go on using the collection
    // afterwards, so the accounts must keep working once that customer reference is gone.
    Ptr<IAccounts> AccountsOf(ICustomer* c) {
        Ptr<IAccounts> a;
        EXPECT_EQ(c->get_Accounts(a.Put()), com::S_OK);
        return a;
    }
};

TEST_P(AccountsTest, ACustomersAccountsByAcctidWithTheCustomersId) {
    Rows(135);
    Ptr<IAccounts> of1 = AccountsOf(CustomerOf("C-1").Get());
    EXPECT_EQ(Walk(of1.Get(), &IAccount::get_ID), (std::vector<std::string>{"A", "B"}));
    // The id is the customer's text key C-1 taken from the customer's row, not the numeric cid 1
    // stored in the account.
    EXPECT_EQ(Walk(of1.Get(), &IAccount::get_CustomerID), (std::vector<std::string>{"C-1", "C-1"}));
    EXPECT_EQ(Walk(of1.Get(), &IAccount::get_Name), (std::vector<std::string>{"First", "Second"}));
}

TEST_P(AccountsTest, ATextKeyFindsOnlyTheCustomersAccountThroughItsCollection) {
    Rows(135);
    // A null name marks a key that must find no record; for such a case only the result code is
    // compared.
    struct Case {
        const char* customer;  // null: the engine's collection
        Variant key;
        HRESULT hr;
        const char* name;
    };
    // The key A gives Other under C-2 and First under C-1. The quoted key belongs to C-2, so C-1
    // must not find it while the engine's collection does. Accounts 12 and 13 are found through
    // the engine although they have no entity class: a lookup by key is not limited to class C as
    // the listing is.
    const Case cases[] = {
        {"C-2", Variant("A"), com::S_OK, "Other"},
        {"C-1", Variant("A"), com::S_OK, "First"},
        {"C-2", Variant("it's 100% [x]"), com::S_OK, "Quoted"},
        {"C-1", Variant("it's 100% [x]"), DBO_E_NORECORD, nullptr},
        {nullptr, Variant("it's 100% [x]"), com::S_OK, "Quoted"},
        {nullptr, Variant("x' or '1'='1"), DBO_E_NORECORD, nullptr},
        {nullptr, Variant(std::int32_t(12)), com::S_OK, "Other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.customer ? c.customer : "engine") + " " + Text(c.key));
        Ptr<IAccounts> coll;
        if (c.customer)
            coll = AccountsOf(CustomerOf(c.customer).Get());
        else
            coll = Ptr<IAccounts>(Collection<Accounts>().Get());
        Ptr<IAccount> a;
        EXPECT_EQ(coll->get_Item(c.key, a.Put()), c.hr);
        if (!c.name) continue;
        ASSERT_TRUE(a);
        Variant name;
        EXPECT_EQ(a->get_Name(&name), com::S_OK);
        EXPECT_EQ(Text(name), c.name);
    }
}

TEST_P(AccountsTest, EditAndUpdateOfANamePersistsAndTheCustomerIsNeverWritten) {
    Rows(135);
    Ptr<IAccount> a;
    ASSERT_EQ(AccountsOf(CustomerOf("C-2").Get())->get_Item(Variant("A"), a.Put()), com::S_OK);
    ASSERT_EQ(a->Edit(), com::S_OK);
    ASSERT_EQ(a->put_Name(Variant("Renamed")), com::S_OK);
    ASSERT_EQ(a->Update(), com::S_OK) << env_.get_error_text();
    Ptr<IAccount> again;
    // The account is loaded again through the engine's collection by its aid, so the name comes
    // from the database and not from the edited object.
    ASSERT_EQ(Collection<Accounts>()->get_Item(Variant(std::int32_t(12)), again.Put()), com::S_OK);
    Variant name, customer;
    EXPECT_EQ(again->get_Name(&name), com::S_OK);
    EXPECT_EQ(again->get_CustomerID(&customer), com::S_OK);
    EXPECT_EQ(Text(name), "Renamed");
    EXPECT_EQ(Text(customer), "C-2");
    dao::Database db(ConnectString());
    // The count shows that the update changed a row and did not add one; the acctid must be
    // unchanged as well.
    EXPECT_EQ(Text(db.OpenRecordset("select count(*) from account").Field(0)), "4");
    EXPECT_EQ(Text(db.OpenRecordset("select acctid from account where aid = 12").Field(0)), "A");
}

TEST_P(AccountsTest, BillSoloAndSummaryAccountsShareTheCustomersSlot) {
    Rows(135);
    Ptr<ICustomer> c = CustomerOf("C-1");
    Ptr<IAccounts> solo, summary, plain;
    ASSERT_EQ(c->get_BillSoloAccounts(solo.Put()), com::S_OK);
    EXPECT_EQ(Walk(solo.Get(), &IAccount::get_ID), (std::vector<std::string>{"B"}));
    ASSERT_EQ(c->get_SummaryAccounts(summary.Put()), com::S_OK);
    // Both getters return the same object, so asking for the summary accounts also changes what
    // the holder of solo would walk next. Account B has billsolo 1 and A has 0.
    EXPECT_EQ(summary.Get(), solo.Get());
    EXPECT_EQ(Walk(summary.Get(), &IAccount::get_ID), (std::vector<std::string>{"A"}));
    ASSERT_EQ(c->get_Accounts(plain.Put()), com::S_OK);
    // Asking for all accounts does not clear the mode left by get_SummaryAccounts, so B is still
    // missing. Code that needs the full list must not take it from a customer whose bill-solo or
    // summary accounts were read before.
    EXPECT_EQ(Walk(plain.Get(), &IAccount::get_ID), (std::vector<std::string>{"A"})) << "the bill-solo mode outranks";
}

TEST_P(AccountsTest, ColumnsOfNewerDatabasesAreReadAndWrittenFromTheirVersion) {
    struct Case {
        int version;
        const char* groupTag;
        const char* site;
        const char* sic;
    };
    // The versions come in pairs on either side of a change: GroupTag arrives with 119,
    // SiteContactGID with 123 and SIC with 138.
    const Case cases[] = {
        {118, "<empty>", "<empty>", "<empty>"}, {119, "1", "<empty>", "<empty>"}, {122, "1", "<empty>", "<empty>"},
        {123, "1", "7", "<empty>"},             {137, "1", "7", "<empty>"},       {138, "1", "7", "1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Fresh();
        Rows(c.version);
        Ptr<IAccount> a;
        ASSERT_EQ(Collection<Accounts>()->get_Item(Variant(std::int32_t(11)), a.Put()), com::S_OK);
        ASSERT_EQ(a->Edit(), com::S_OK);
        // All three values are set on every version, and the update must succeed even where a
        // column does not exist. On 122, for example, only the tag is stored, and the other two
        // read back as empty.
        ASSERT_EQ(a->put_GroupTag(Variant(std::int32_t(1))), com::S_OK);
        ASSERT_EQ(a->put_SiteContactGID(Variant(std::int32_t(7))), com::S_OK);
        ASSERT_EQ(a->put_SIC(Variant("1234")), com::S_OK);
        ASSERT_EQ(a->Update(), com::S_OK) << env_.get_error_text();
        Ptr<IAccount> again;
        ASSERT_EQ(Collection<Accounts>()->get_Item(Variant(std::int32_t(11)), again.Put()), com::S_OK);
        Variant tag, site, sic;
        again->get_GroupTag(&tag);
        again->get_SiteContactGID(&site);
        again->get_SIC(&sic);
        EXPECT_EQ(Text(tag), c.groupTag);
        EXPECT_EQ(Text(site), c.site);
        EXPECT_EQ(Text(sic), c.sic);
    }
}

TEST_P(AccountsTest, AnAccountsChildrenFollowIt) {
    Rows(135);
    Run("insert into Address (eid, addrtype, city) values (11, 'Bill', 'Oslo')");
    Run("insert into Address (eid, addrtype, city) values (10, 'Bill', 'Bergen')");
    Run("insert into AR_AccountTotal (aid, ar_type_id, total) values (11, 1, 5)");
    Run("insert into AR_BillPayHistory (bphid, aid, ar_type_id, resolved) values (1, 11, 1, 0)");
    Run("insert into AR_BillPayHistory (bphid, aid, ar_type_id, resolved) values (2, 11, 1, 1)");
    // The iterator's first row is account 11, because its acctid A sorts before B of account 10.
    // The rows inserted above give 11 the Oslo address, the total and both bill histories.
    Ptr<IAccounts> of1 = AccountsOf(CustomerOf("C-1").Get());
    Ptr<IIterator> it;
    ASSERT_EQ(of1->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    Ptr<com::IDispatch> d;
    ASSERT_EQ(it->get_Item(d.Put()), com::S_OK);
    Ptr<IAccount> a = As<IAccount>(d.Get());
    Ptr<IAddresses> addresses;
    ASSERT_EQ(a->get_Addresses(addresses.Put()), com::S_OK);
    EXPECT_EQ(Walk(addresses.Get(), &IAddress::get_City), (std::vector<std::string>{"Oslo"}));
    Ptr<IAccountARTotals> totals;
    ASSERT_EQ(a->get_ARTotals(totals.Put()), com::S_OK);
    EXPECT_EQ(Walk(totals.Get(), &IAccountARTotal::get_Total), (std::vector<std::string>{"5"}));
    Ptr<IBillPayHistorys> open;
    ASSERT_EQ(a->get_UnresolvedBillPayHistorys(open.Put()), com::S_OK);
    // History 2 belongs to the same account but is resolved, so only 1 is listed.
    EXPECT_EQ(Walk(open.Get(), &IBillPayHistory::get_BPHID), (std::vector<std::string>{"1"}));
    // The iterator's next row re-points the children that exist.
    ASSERT_EQ(it->MoveNext(), com::S_OK);
    // The addresses object was obtained while the iterator stood on account 11 and now shows those
    // of account 10. Anyone keeping a child of an iterated account must finish with it before
    // MoveNext.
    EXPECT_EQ(Walk(addresses.Get(), &IAddress::get_City), (std::vector<std::string>{"Bergen"}));
    Ptr<IAccount> none;
    // This account is created directly and no row is loaded into it, so it has no key to select
    // addresses by, and the getter reports DBO_E_NOTSET.
    ASSERT_EQ(CreateChild<Account>(Engine(), reinterpret_cast<Account**>(none.Put()), nullptr), com::S_OK);
    Ptr<IAddresses> nothing;
    EXPECT_EQ(none->get_Addresses(nothing.Put()), DBO_E_NOTSET);
}

// Each back end runs the whole suite, and the name function puts the back end into the test name.
INSTANTIATE_TEST_SUITE_P(Backends, CustomersTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         accountstest::BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, AccountsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         accountstest::BackendName);

}  // namespace

namespace {

class EngineAccountGettersTest : public AccountsDatabase {
protected:
    template <class Itf, class Coll>
    std::vector<std::string> Ids(com::IDispatch* d, HRESULT (Itf::*get)(Variant*)) {
        // Itf is the item's interface and Coll the collection's. A pointer that does not offer
        // Coll fails the test here and yields an empty vector, so Walk is not called on null.
        Ptr<Coll> c = Ptr<com::IDispatch>(d).As<Coll>();
        EXPECT_TRUE(c);
        return c ? Walk(c.Get(), get) : std::vector<std::string>{};
    }
};

TEST_P(EngineAccountGettersTest, GroupTagSelectionsOnlyAbove118) {
    for (int version : {118, 119}) {
        SCOPED_TRACE(version);
        Fresh();
        Schema(version);
        const bool tag = version > 118;
        // On 119 customer 1 and account 10 are tagged with 1 and the other rows hold null; on 118
        // nothing can be tagged.
        Run(std::string("insert into Customer (cid, custid") + (tag ? ", GroupTag" : "") + ") values (1, 'C-2'" +
            (tag ? ", 1" : "") + ")");
        Run("insert into Customer (cid, custid) values (2, 'C-1')");
        Run(std::string("insert into Account (aid, cid, acctid, entityclass") + (tag ? ", GroupTag" : "") +
            ") values (10, 1, 'A', 'C'" + (tag ? ", 1" : "") + ")");
        Run("insert into Account (aid, cid, acctid, entityclass) values (11, 2, 'B', 'C')");
        Run("insert into Account (aid, cid, acctid, entityclass) values (12, 2, 'C', 'S')");
        com::IDispatch* d = nullptr;
        ASSERT_EQ(Engine()->get_Customers(&d), com::S_OK);
        EXPECT_EQ((Ids<ICustomer, ICustomers>(d, &ICustomer::get_ID)), (std::vector<std::string>{"C-1", "C-2"}));
        // The getters fill a raw pointer, so each collection is released before d is used for the
        // next one.
        d->Release();
        ASSERT_EQ(Engine()->get_CustomersByGroupTag(Variant(std::int32_t(1)), &d), com::S_OK);
        // Without the column the tag cannot select anything, and on 118 the getter lists every
        // customer instead of failing.
        EXPECT_EQ((Ids<ICustomer, ICustomers>(d, &ICustomer::get_ID)),
                  (tag ? std::vector<std::string>{"C-2"} : std::vector<std::string>{"C-1", "C-2"}));
        d->Release();
        ASSERT_EQ(Engine()->get_CustomersByGroupTag(Variant(), &d), com::S_OK);  // 0: untagged
        EXPECT_EQ((Ids<ICustomer, ICustomers>(d, &ICustomer::get_ID)),
                  (tag ? std::vector<std::string>{"C-1"} : std::vector<std::string>{"C-1", "C-2"}));
        d->Release();
        ASSERT_EQ(Engine()->get_Accounts(&d), com::S_OK);
        EXPECT_EQ((Ids<IAccount, IAccounts>(d, &IAccount::get_ID)), (std::vector<std::string>{"A", "B"}))
            << "accounts of entity class C";
        d->Release();
        // The text "0" counts as the number 0. On 119 this finds the untagged B and C, including C
        // of class S, so a tag selection drops the limit to class C. On 118 the tag is ignored and
        // the plain listing of class C, A and B, comes back.
        ASSERT_EQ(Engine()->get_AccountsByGroupTag(Variant("0"), &d), com::S_OK);
        EXPECT_EQ((Ids<IAccount, IAccounts>(d, &IAccount::get_ID)),
                  (tag ? std::vector<std::string>{"B", "C"} : std::vector<std::string>{"A", "B"}));
        d->Release();
    }
}

TEST_P(EngineAccountGettersTest, EntityClassAndAlarmSelectionsFromTheirArguments) {
    Schema(135);
    Run("insert into Customer (cid, custid, entityclass) values (1, 'C-1', 'C')");
    Run("insert into Customer (cid, custid, entityclass) values (2, 'C-2', 'R')");
    Run("insert into AlarmDefinition (alarmdefid, channeltype, aid, usertype) values (1, 5, 0, 1)");
    Run("insert into AlarmDefinition (alarmdefid, channeltype, aid, usertype) values (2, 5, 7, 0)");
    com::IDispatch* d = nullptr;
    // Only the R of the text counts. A number, as in the next call, is not taken as a class at
    // all, so it does not narrow the list.
    ASSERT_EQ(Engine()->get_CustomersByEntityClass(Variant("Residential"), &d), com::S_OK);
    EXPECT_EQ((Ids<ICustomer, ICustomers>(d, &ICustomer::get_ID)), (std::vector<std::string>{"C-2"}));
    d->Release();
    ASSERT_EQ(Engine()->get_CustomersByEntityClass(Variant(std::int32_t(4)), &d), com::S_OK);
    EXPECT_EQ((Ids<ICustomer, ICustomers>(d, &ICustomer::get_ID)), (std::vector<std::string>{"C-1", "C-2"}))
        << "no text: every customer";
    d->Release();
    // Rule 1 is found although its user type is 1, so this getter does not filter by user type.
    // Rule 2 has the same channel type but account 7, which keeps it out.
    ASSERT_EQ(Engine()->get_AlarmDefinitionsByChanidAndAid(Variant(std::int32_t(5)), Variant(), &d), com::S_OK);
    EXPECT_EQ((Ids<IAlarmDefinition, IAlarmDefinitions>(d, &IAlarmDefinition::get_AlarmDefID)),
              (std::vector<std::string>{"1"}))
        << "a missing account is account 0";
    d->Release();
    ASSERT_EQ(Engine()->get_AlarmDefinitionsByChanidAidUsertype(Variant(std::int32_t(5)), Variant(std::int32_t(7)),
                                                                Variant(), &d),
              com::S_OK);
    EXPECT_EQ((Ids<IAlarmDefinition, IAlarmDefinitions>(d, &IAlarmDefinition::get_AlarmDefID)),
              (std::vector<std::string>{"2"}));
    d->Release();
}

INSTANTIATE_TEST_SUITE_P(Backends, EngineAccountGettersTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         accountstest::BackendName);

}  // namespace

namespace {

class AccountStatementsTest : public AccountsDatabase {
protected:
    // Walks a collection and counts its rows and the statements the walk ran
    // besides the storage library's probes.
    template <class C>
    std::pair<int, unsigned long> Walked(C* collection) {
        Ptr<IIterator> it;
        EXPECT_EQ(collection->get_NewIterator(it.Put()), com::S_OK);
        // The first count is taken after the iterator exists and before Begin, so the difference
        // covers opening the cursor and stepping through the rows, not creating the iterator.
        const SL_STATEMENT_COUNTS before = sl_statement_counts();
        EXPECT_EQ(it->Begin(0), com::S_OK);
        int rows = 0;
        for (std::int32_t eof = 0; it->get_EOF(&eof) == com::S_OK && !eof; it->MoveNext()) ++rows;
        const SL_STATEMENT_COUNTS after = sl_statement_counts();
        // Probes are part of the executed count, so their own increase is subtracted. If a walk
        // raises executed by 3 and probes by 2, it reports 1.
        return {rows, after.executed - before.executed - (after.probes - before.probes)};
    }
};

// A customer's accounts are read by the probe the storage library runs to
// learn the join's columns, besides the read of the database's version,
// which decides the columns the select declares; SQLite runs the join again
// for the exact bits of its doubles.
TEST_P(AccountStatementsTest, ACustomersAccountsAreReadByTheJoinsProbe) {
    Schema(135);
    Run("insert into Customer (cid, custid) values (1, 'C-1')");
    Run("insert into Account (aid, cid, acctid) values (10, 1, 'A')");
    Run("insert into Account (aid, cid, acctid) values (11, 1, 'B')");
    // Probes are not counted, so on Postgres only the version read remains, giving 1, while
    // SQLite's second run of the join makes it 2.
    const unsigned long again = GetParam() == Backend::Sqlite ? 1 : 0;
    // The argument 1 is the cid of the customer whose accounts the collection lists. The first
    // number is the rows walked, accounts 10 and 11.
    EXPECT_EQ(Walked(Collection<Accounts>(1).Get()), (std::pair<int, unsigned long>(2, again + 1)));
}

TEST_P(AccountStatementsTest, CustomersAreReadByOneStatement) {
    Schema(135);
    Run("insert into Customer (cid, custid) values (1, 'C-1')");
    Run("insert into Customer (cid, custid) values (2, 'C-2')");
    // Here the select itself counts, unlike the join above, and the total is the same 2 on both
    // back ends. It does not grow with the rows, so a change that reads once per customer would
    // show up here.
    EXPECT_EQ(Walked(Collection<Customers>().Get()), (std::pair<int, unsigned long>(2, 1 + 1)));  // and the version
}

// Both back ends are needed here because the expected count for the join differs between them.
INSTANTIATE_TEST_SUITE_P(Backends, AccountStatementsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         accountstest::BackendName);

}  // namespace
