// Entity group headers and elements on both back ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/entities/Groups.gen.h"
#include "dataobjects/entities/tests/ChannelsFixture.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using testsupport::Backend;

namespace {

// Runs group headers and their elements against a fresh schema database, once for each back end.
// SetUp seeds the rows with plain SQL before the engine connects; the tests then read and edit
// through the engine's interfaces and check what was stored with SQL on the fixture's own
// connection. A second fixture further down puts groups over accounts, customers and recorders, to
// check how a group's elements resolve to members. Both fixtures let go of the engine before the
// database it reads.
class GroupsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string error;
        // On failure the returned pointer is empty and error holds the reason, which the assertion
        // prints. A fatal failure here also keeps the test body from running.
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_entities_groups", 135, {}, &error);
        ASSERT_TRUE(db_) << error;
        dao::Database& d = db_->Sql();
        // One header of each type 0, 1 and 2. The doubled quote is SQL escaping, so the stored
        // name of group 12 is odd]'s with a single quote.
        d.Execute("insert into GroupHdr (gid, name, type, description, func) values "
                  "(10, 'accounts', 0, 'A', 0), (11, 'meters', 1, 'M', 1), (12, 'odd]''s', 2, 'C', 0)");
        // Element 3 of group 10 goes in before element 1, so a listing of 10:1 before 10:3 shows
        // that the collection sorts and does not just follow insertion.
        d.Execute("insert into GroupElement (gid, elementid) values (10, 3), (10, 1), (11, 7), (12, 5)");
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    void TearDown() override {
        engine_.Reset();
        db_.reset();
    }
    // The getter hands out a reference that the caller owns. Attach takes that one over without
    // adding another, so nothing has to be released by hand.
    Ptr<IGroupHeaders> Headers() {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(engine_->get_GroupHeaders(&d), com::S_OK);
        return Ptr<com::IDispatch>::Attach(d).As<IGroupHeaders>();
    }
    // EXPECT does not end the test, so a failed lookup still returns h. A caller that can't rely
    // on the key should assert on the pointer before using it.
    Ptr<IGroupHeader> Header(const Variant& key) {
        Ptr<IGroupHeader> h;
        EXPECT_EQ(Headers()->get_Item(key, h.Put()), com::S_OK);
        return h;
    }
    // Writes each row as group:element in the order the collection gives them, so one string
    // comparison checks both content and order.
    static std::string Elements(IGroupElements* elements) {
        return entitytest::WalkItems<IGroupElement>(elements, [](IGroupElement* row) {
            Variant g, e;
            row->get_GroupID(&g);
            row->get_ElementID(&e);
            return g.ToString() + ":" + e.ToString();
        });
    }
    // Reads over the fixture's connection and not through the engine, so it shows what reached the
    // table and not what an entity object holds in memory.
    std::string Scalar(const std::string& sql) { return db_->Sql().Scalar(sql).ToString(); }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(GroupsTest, TheEngineKeepsOneListOfHeadersAndOneOfElements) {
    // Both temporary pointers live until the end of the full expression. The first list therefore
    // can't be freed and its address reused before the comparison.
    EXPECT_EQ(Headers().Get(), Headers().Get());
    com::IDispatch* a = nullptr;
    com::IDispatch* b = nullptr;
    ASSERT_EQ(engine_->get_GroupElements(&a), com::S_OK);
    ASSERT_EQ(engine_->get_GroupElements(&b), com::S_OK);
    EXPECT_EQ(a, b);
    // a and b are one object carrying two references. Attach adopts the first, and the Release
    // below gives back the second.
    Ptr<IGroupElements> all = Ptr<com::IDispatch>::Attach(a).As<IGroupElements>();
    b->Release();
    EXPECT_EQ(Elements(all.Get()), "10:1;10:3;11:7;12:5;");
    // A single element is never looked up by itself.
    Ptr<IGroupElement> one;
    // Group 10 does have elements, so the failure does not come from a missing row.
    EXPECT_EQ(all->get_Item(Variant(std::int32_t{10}), one.Put()), DBO_E_FAIL);
}

TEST_P(GroupsTest, AHeaderIsFoundByIdOrByANameHoldingAQuoteAndABracket) {
    Ptr<IGroupHeader> h = Header(Variant(std::int32_t{11}));
    Variant v;
    ASSERT_EQ(h->get_Name(&v), com::S_OK);
    EXPECT_EQ(v.ToString(), "meters");
    ASSERT_EQ(h->get_Function(&v), com::S_OK);
    EXPECT_EQ(v.ToInt32(), 1);
    // The key is the plain name, with no SQL escaping by the caller. Getting row 12 back shows
    // that neither the bracket nor the quote cuts the name short in the lookup.
    Ptr<IGroupHeader> odd = Header(Variant("odd]'s"));
    ASSERT_TRUE(odd);
    ASSERT_EQ(odd->get_GroupID(&v), com::S_OK);
    EXPECT_EQ(v.ToInt32(), 12);
    // Edited and saved, the function too.
    ASSERT_EQ(h->Edit(), com::S_OK);
    ASSERT_EQ(h->put_Description(Variant("renamed")), com::S_OK);
    // Seeded as 1, so that 0 in the table can only come from this edit.
    ASSERT_EQ(h->put_Function(Variant(std::int32_t{0})), com::S_OK);
    ASSERT_EQ(h->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select description from GroupHdr where gid = 11"), "renamed");
    EXPECT_EQ(Scalar("select func from GroupHdr where gid = 11"), "0");
    // Group 10 is the control: an update that lost its row condition would have renamed it too.
    EXPECT_EQ(Scalar("select description from GroupHdr where gid = 10"), "A");
}

TEST_P(GroupsTest, TheElementsOfAHeaderAndItsMembersByType) {
    Ptr<IGroupHeader> h = Header(Variant(std::int32_t{10}));
    Ptr<IGroupElements> elements;
    ASSERT_EQ(h->get_Elements(elements.Put()), com::S_OK);
    EXPECT_EQ(Elements(elements.Get()), "10:1;10:3;");
    Ptr<IGroupElements> again;
    ASSERT_EQ(h->get_Elements(again.Put()), com::S_OK);
    // elements still holds the first collection, so equal addresses mean that the header returned
    // the same child and not a new one in the same place.
    EXPECT_EQ(again.Get(), elements.Get());

    // A getter of a type it does not serve; the members themselves are below.
    struct Case {
        std::int32_t gid;
        bool accounts, customers;
    };
    // Type 0 serves accounts, type 2 serves customers and type 1 neither. A getter the type does
    // serve is skipped in the loop.
    const Case cases[] = {{10, true, false}, {11, false, false}, {12, false, true}};
    for (const Case& c : cases) {
        Ptr<IGroupHeader> g = Header(Variant(c.gid));
        com::IDispatch* d = nullptr;
        if (!c.accounts) {
            EXPECT_EQ(g->get_Accounts(&d), DBO_E_NOTAVAILABLE) << c.gid;
        }
        if (!c.customers) {
            EXPECT_EQ(g->get_Customers(&d), DBO_E_NOTAVAILABLE) << c.gid;
        }
        // A refused getter must leave the out pointer null, as there is no object for the caller
        // to release.
        EXPECT_EQ(d, nullptr);
    }
    // A header whose row went since it was read.
    dao::Database(db_->ConnectString()).Execute("delete from GroupHdr where gid = 10");
    com::IDispatch* d = nullptr;
    // h was read while its row still existed, and the delete went over a separate connection, so
    // the engine was not told of it.
    EXPECT_EQ(h->get_Recorders(&d), DBO_E_NOTAVAILABLE);
}

TEST_P(GroupsTest, ClearAllElementsRemovesTheMembersAndKeepsTheHeader) {
    Ptr<IGroupHeader> h = Header(Variant(std::int32_t{10}));
    ASSERT_EQ(h->ClearAllElements(), com::S_OK);
    EXPECT_EQ(Scalar("select count(*) from GroupElement where gid = 10"), "0");
    // Four rows were seeded and two belong to group 10, so two must remain.
    EXPECT_EQ(Scalar("select count(*) from GroupElement"), "2");
    EXPECT_EQ(Scalar("select name from GroupHdr where gid = 10"), "accounts");
    dao::Database(db_->ConnectString()).Execute("drop table GroupElement");
    // With the table gone the delete itself fails, and the method has to report that and not
    // success.
    EXPECT_EQ(h->ClearAllElements(), DBO_E_FAIL);
    // Without a row.
    com::IDispatch* d = nullptr;
    // The factory makes a header with no row loaded, so it has no group id to select elements by.
    ASSERT_EQ(GroupHeader::Info().create(engine_.Get(), &d), com::S_OK);
    Ptr<IGroupHeader> none = Ptr<com::IDispatch>::Attach(d).As<IGroupHeader>();
    // GroupElement is already dropped here, and touching it gave DBO_E_FAIL above. DBO_E_NOTSET
    // shows that the absent id is noticed before the table is used.
    EXPECT_EQ(none->ClearAllElements(), DBO_E_NOTSET);
    Ptr<IGroupElements> elements;
    EXPECT_EQ(none->get_Elements(elements.Put()), DBO_E_NOTSET);
}

// Every TEST_P of the fixture runs once per listed back end. The lambda supplies the name suffix,
// which googletest requires to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, GroupsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

// Groups over a metering database with its ID tables: customers 1 (accounts
// 10 and 11) and 2 (account 20), one recorder an account.
class GroupMembersTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        f_ = std::make_unique<tessor::testing::ChannelsFixture>(GetParam());
        f_->AddCustomerAccount(1, 10, "C1", "A10");
        f_->AddCustomerAccount(2, 20, "C2", "A20");
        // Gives customer 1 a second account. No group lists account 11 at first, so its recorder
        // 110 shows up only where a group names the recorder itself.
        f_->Db().Execute("insert into Account (aid, cid, acctid) values (11, 1, 'A11')");
        f_->AddRecorder(100, 10, "R100");
        f_->AddRecorder(110, 11, "R110");
        f_->AddRecorder(200, 20, "R200");
        // 40: account 10 and, through group 41, account 20; 50: recorders
        // 110 and 200; 60: customer 2.
        f_->Db().Execute("insert into GroupHdr (gid, name, type, func) values (40, 'accounts', 0, 0), "
                         "(41, 'inner', 0, 0), (50, 'meters', 1, 0), (60, 'customers', 2, 0)");
        // A negative element is a nested group: -41 in group 40 stands for the elements of group
        // 41. Group 40 thus resolves to account 10 and, through 41, account 20.
        f_->Db().Execute("insert into GroupElement (gid, elementid) values (40, 10), (40, -41), (41, 20), "
                         "(50, 110), (50, 200), (60, 2)");
        engine_ = f_->Engine();
    }
    void TearDown() override {
        // engine_ is a second reference to the fixture's engine and has to go before f_ takes the
        // database down.
        engine_.Reset();
        f_.reset();
    }
    Ptr<IGroupHeader> Header(std::int32_t gid) {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(engine_->get_GroupHeaders(&d), com::S_OK);
        Ptr<IGroupHeader> h;
        EXPECT_EQ(Ptr<com::IDispatch>::Attach(d).As<IGroupHeaders>()->get_Item(Variant(gid), h.Put()), com::S_OK);
        return h;
    }
    // Takes over the caller's reference to d, so d must not be released or used afterwards unless
    // the caller holds another. A null d gives a text of its own, distinct from an empty
    // collection.
    template <class Item, class Collection>
    static std::string Uids(com::IDispatch* d) {
        if (!d) return "(null)";
        Ptr<Collection> c = Ptr<com::IDispatch>::Attach(d).As<Collection>();
        return entitytest::WalkItems<Item>(c.Get(), [](Item* row) {
            // Stays -1 in the output if get_UID fails without writing, so the comparison shows it.
            std::int32_t uid = -1;
            row->get_UID(&uid);
            return std::to_string(uid);
        });
    }
    std::string Recorders(std::int32_t gid, HRESULT expected = com::S_OK) {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(Header(gid)->get_Recorders(&d), expected) << gid;
        return Uids<IRecorder, IRecorders>(d);
    }

    std::unique_ptr<tessor::testing::ChannelsFixture> f_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(GroupMembersTest, EachTypeOfGroupGivesItsMembersAsAccountsCustomersAndRecorders) {
    com::IDispatch* d = nullptr;
    ASSERT_EQ(Header(40)->get_Accounts(&d), com::S_OK);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((Uids<IAccount, IAccounts>(d)), "10;20;");
    ASSERT_EQ(Header(60)->get_Customers(&d), com::S_OK);
    EXPECT_EQ((Uids<ICustomer, ICustomers>(d)), "2;");
    // A recorder group its members, an account group the recorders of its
    // accounts (nested groups too), a customer group those of its customers'.
    const std::pair<std::int32_t, const char*> recorders[] = {{40, "100;200;"}, {50, "110;200;"}, {60, "200;"}};
    // Group 40 goes from accounts 10 and 20 to recorders 100 and 200, group 50 lists 110 and 200
    // directly, and group 60 goes from customer 2 over account 20 to recorder 200.
    for (const auto& [gid, uids] : recorders) EXPECT_EQ(Recorders(gid), uids) << gid;
}

TEST_P(GroupMembersTest, AskedAgainTheRecordersAreTheSameCollectionWithTheMembersOfNow) {
    for (std::int32_t gid : {40, 50, 60}) {
        SCOPED_TRACE(gid);
        // One header serves both calls, because the collection under test is the one this header
        // gives again.
        Ptr<IGroupHeader> h = Header(gid);
        com::IDispatch* first = nullptr;
        ASSERT_EQ(h->get_Recorders(&first), com::S_OK);
        // Keeps the first reference alive, so the address compared below can't have been freed and
        // reused.
        Ptr<com::IDispatch> keep = Ptr<com::IDispatch>::Attach(first);
        // Account 11 (recorder 110), recorder 100 or customer 1 joins the group.
        const std::int32_t added = gid == 40 ? 11 : gid == 50 ? 100 : 1;
        f_->Db().Execute("insert into GroupElement (gid, elementid) values (?, ?)", {Variant(gid), Variant(added)});
        com::IDispatch* second = nullptr;
        ASSERT_EQ(h->get_Recorders(&second), com::S_OK);
        EXPECT_EQ(second, first);
        // Uids consumes the reference from the second call; keep still owns the one from the
        // first.
        EXPECT_EQ((Uids<IRecorder, IRecorders>(second)), gid == 40 ? "100;110;200;" : "100;110;200;");
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, GroupMembersTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
