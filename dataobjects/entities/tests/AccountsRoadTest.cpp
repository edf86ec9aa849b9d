// The road a metering-database download walks, on both back ends: the
// engine's customers by custid, each customer's accounts with the customer's
// id from the join, each account's recorders, each recorder's channels by
// position (active ones, in recorder and channel order) and all of them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataobjects/entities/Customers.gen.h"
#include "dataobjects/entities/tests/ChannelsFixture.h"

using namespace tessor;
using com::Ptr;
using testsupport::Backend;
using tessor::testing::ChannelRow;
using tessor::testing::ChannelsFixture;

namespace {

// An empty or null value becomes "-", so a missing id shows up in the compared string instead of
// vanishing from it.
std::string RoadText(const Variant& v) { return v.IsEmpty() || v.IsNull() ? "-" : v.ToString(); }

// Calls f with every item of a collection, through a new iterator.
template <class Itf, class F>
void Each(com::IDispatch* collection, F f) {
    Ptr<IIterator> it;
    Variant got;
    // The property is invoked by name because the collection may be known only as an IDispatch, as
    // the engine's customers are. A failed ASSERT in here ends this function alone; the calling
    // test goes on with whatever f has gathered so far.
    ASSERT_EQ(com::InvokeByName(collection, "NewIterator", com::DISPATCH_PROPERTYGET, {}, &got), com::S_OK);
    it = Ptr<com::IDispatch>(VariantDispatch(got)).As<IIterator>();
    ASSERT_TRUE(it);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    // The end is asked for before each item is read, so a collection with a cursor but no rows
    // calls f zero times. A failing get_EOF ends the walk just as the end of the rows does.
    for (std::int32_t eof = 0; it->get_EOF(&eof) == com::S_OK && !eof; it->MoveNext()) {
        Ptr<com::IDispatch> d;
        ASSERT_EQ(it->get_Item(d.Put()), com::S_OK);
        Ptr<Itf> item = d.As<Itf>();
        ASSERT_TRUE(item);
        f(item.Get());
    }
}

// The check is an EXPECT because a function that returns a value cannot use ASSERT. On failure the
// test is marked failed and the text of v is still returned.
std::string Logical(IChannel* c) {
    Variant v;
    EXPECT_EQ(c->get_LogicalNumber(&v), com::S_OK);
    return RoadText(v);
}

class RoadTest : public ::testing::TestWithParam<Backend> {};

// Builds one string out of nested walks, so a wrong order, a missing row or a wrong owner at any
// level shows in a single comparison. The rows are inserted out of order on purpose: cid 1 has the
// later custid, aid 11 has the earlier acctid, and R111 goes in before R110. An order by insertion
// or by numeric key would therefore give another string for customers and accounts.
TEST_P(RoadTest, CustomersAccountsRecordersAndChannelsInTheirStableOrder) {
    ChannelsFixture f(GetParam());
    f.AddCustomerAccount(1, 10, "C-2", "A-2");
    f.AddCustomerAccount(2, 20, "C-1", "B-1");
    f.Db().Execute("insert into Account (aid, cid, acctid) values (11, 1, 'A-1')");
    f.AddRecorder(111, 11, "R111");
    f.AddRecorder(110, 11, "R110");
    f.AddRecorder(100, 10, "R100");
    f.AddRecorder(200, 20, "R200");
    f.AddChannel(110, 3, {.physical = 7});
    f.AddChannel(110, 1, {.physical = 5});
    f.AddChannel(110, 2, {.physical = 6, .active = 0});  // inactive, in the middle
    f.AddChannel(111, 2);
    f.AddChannel(111, 1);
    f.AddChannel(100, 1);
    f.AddChannel(200, 1);
    f.AddChannel(200, 2);
    auto engine = f.Engine();

    std::string road;
    com::IDispatch* customers = nullptr;
    ASSERT_EQ(engine->get_Customers(&customers), com::S_OK);
    Each<ICustomer>(customers, [&](ICustomer* c) {
        Variant custid;
        EXPECT_EQ(c->get_ID(&custid), com::S_OK);
        road += RoadText(custid);
        road += ':';
        Ptr<IAccounts> accounts;
        ASSERT_EQ(c->get_Accounts(accounts.Put()), com::S_OK);
        Each<IAccount>(accounts.Get(), [&](IAccount* a) {
            Variant acctid, owner;
            EXPECT_EQ(a->get_ID(&acctid), com::S_OK);
            EXPECT_EQ(a->get_CustomerID(&owner), com::S_OK);
            road += ' ';
            road += RoadText(acctid);
            road += '(';
            road += RoadText(owner);
            road += ')';
            Ptr<IRecorders> recorders;
            ASSERT_EQ(a->get_Recorders(recorders.Put()), com::S_OK);
            Each<IRecorder>(recorders.Get(), [&](IRecorder* r) {
                Variant recid;
                EXPECT_EQ(r->get_RecorderID(&recid), com::S_OK);
                road += ' ';
                road += RoadText(recid);
                road += '[';
                Ptr<IChannels> active, all;
                ASSERT_EQ(r->get_Channels(active.Put()), com::S_OK);
                // The active channels are read by position from 0 until get_Item stops succeeding,
                // not through an iterator. For R110 position 0 is channel 1 and position 1 is
                // channel 3, because the inactive channel 2 takes up no position.
                for (std::int32_t i = 0;; ++i) {
                    Ptr<IChannel> ch;
                    if (active->get_Item(Variant(i), ch.Put()) != com::S_OK) break;
                    road += Logical(ch.Get());
                }
                road += "|";
                ASSERT_EQ(r->get_AllChannels(all.Put()), com::S_OK);
                Each<IChannel>(all.Get(), [&](IChannel* ch) { road += Logical(ch); });
                road += "]";
            });
        });
        road += "\n";
    });
    // The getter handed out a raw reference that no Ptr owns. The ASSERTs inside the lambdas
    // return only from their lambda, so this release is still reached when one of them fails.
    customers->Release();
    // Each bracket holds the active channels by position, a bar, then all channels. R110 has
    // channels 1, 2 and 3 with 2 inactive, which gives [13|123].
    EXPECT_EQ(road,
              "C-1: B-1(C-1) R200[12|12]\n"
              "C-2: A-1(C-2) R110[13|123] R111[12|12] A-2(C-2) R100[1|1]\n");

    // An account's channels span its recorders in the same order; a
    // customer's recorders are those of all its accounts.
    Accounts* slot = nullptr;
    // CreateChild fills a raw pointer, and Attach puts that reference under a Ptr so that it is
    // released at the end of the test.
    ASSERT_EQ(CreateChild<Accounts>(engine.Get(), &slot, nullptr), com::S_OK);
    Ptr<Accounts> all = Ptr<Accounts>::Attach(slot);
    Ptr<IAccount> a1;
    ASSERT_EQ(all->get_Item(Variant(std::int32_t(11)), a1.Put()), com::S_OK);
    Ptr<IChannels> active, every;
    ASSERT_EQ(a1->get_Channels(active.Put()), com::S_OK);
    ASSERT_EQ(a1->get_AllChannels(every.Put()), com::S_OK);
    std::string positions, channels;
    for (std::int32_t i = 0;; ++i) {
        Ptr<IChannel> ch;
        if (active->get_Item(Variant(i), ch.Put()) != com::S_OK) break;
        positions += Logical(ch.Get());
    }
    Each<IChannel>(every.Get(), [&](IChannel* ch) { channels += Logical(ch); });
    // R110 gives 13 and R111 gives 12, joined in recorder order. With the inactive channel 2 of
    // R110 the full list is 123 followed by 12.
    EXPECT_EQ(positions, "1312");
    EXPECT_EQ(channels, "12312");
    Ptr<ICustomer> c2;
    Customers* cs = nullptr;
    ASSERT_EQ(CreateChild<Customers>(engine.Get(), &cs, nullptr), com::S_OK);
    Ptr<Customers> owners = Ptr<Customers>::Attach(cs);
    ASSERT_EQ(owners->get_Item(Variant("C-2"), c2.Put()), com::S_OK);
    Ptr<IRecorders> ofCustomer;
    ASSERT_EQ(c2->get_Recorders(ofCustomer.Put()), com::S_OK);
    std::string recids;
    Each<IRecorder>(ofCustomer.Get(), [&](IRecorder* r) {
        Variant recid;
        r->get_RecorderID(&recid);
        recids += RoadText(recid);
        recids += ' ';
    });
    // The customer's recorders come in one order across its accounts. Going account by account in
    // acctid order, A-1 before A-2, would have put R100 last.
    EXPECT_EQ(recids, "R100 R110 R111 ");
}

// Tests of this suite defined further down run on both back ends too, since googletest expands
// parameterized suites when the run starts and not at this line.
INSTANTIATE_TEST_SUITE_P(Backends, RoadTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace

namespace {

TEST_P(RoadTest, AnAccountsExternalIdIsItsOwnWithoutExternalIdsAndFailsWithoutADictionary) {
    ChannelsFixture f(GetParam());
    f.AddCustomerAccount(1, 10, "C-1", "A-1");
    auto engine = f.Engine();
    Accounts* slot = nullptr;
    ASSERT_EQ(CreateChild<Accounts>(engine.Get(), &slot, nullptr), com::S_OK);
    Ptr<Accounts> accounts = Ptr<Accounts>::Attach(slot);
    accounts->SetParentKey(-1);
    Ptr<IAccount> a;
    ASSERT_EQ(accounts->get_Item(Variant(std::int32_t(10)), a.Put()), com::S_OK);
    Variant id;
    EXPECT_EQ(a->get_ExternalID(&id), com::S_OK);
    // The external id is the account's numeric key 10 as a long, not the text "A-1" that get_ID
    // returns.
    EXPECT_EQ(id.Type(), vtLong);
    EXPECT_EQ(RoadText(id), "10");

    // A database whose configuration describes no ID tables.
    f.Db().Execute("delete from configuration");
    // The second engine is created after the delete, so it has only the emptied configuration to
    // work from.
    auto bare = f.Engine();
    slot = nullptr;
    ASSERT_EQ(CreateChild<Accounts>(bare.Get(), &slot, nullptr), com::S_OK);
    Ptr<Accounts> others = Ptr<Accounts>::Attach(slot);
    Ptr<IAccount> b;
    ASSERT_EQ(others->get_Item(Variant(std::int32_t(10)), b.Put()), com::S_OK);
    // The variant starts with text so the test can tell that the failing getter empties its output
    // and does not leave it as it was.
    Variant none("kept");
    EXPECT_EQ(b->get_ExternalID(&none), DBO_E_NOTSET);
    EXPECT_TRUE(none.IsEmpty());
}

}  // namespace

namespace {

// An account's streams share the recorders child: the first getter decides
// its selection until the next load points it at the account's recorders.
TEST_P(RoadTest, StreamsAndRecordersShareOneChild) {
    ChannelsFixture f(GetParam());
    f.AddCustomerAccount(1, 10, "C-1", "A-1");
    f.AddCustomerAccount(2, 20, "C-2", "A-2");
    f.AddRecorder(100, 10, "R100");
    f.AddRecorder(200, 20, "R200");
    f.AddRecorder(300, 20, "R300");
    // Account 10 owns only R100, while both of its streams are recorders of account 20. The two
    // selections share no recorder, so the ids tell which of them is in force. Stream 200 has no
    // end date and stream 300 ends with the year 2020.
    f.Db().Execute("insert into EntityStream (eid, streamid, datestart) values (10, 200, '2020-01-01 00:00:00')");
    f.Db().Execute(
        "insert into EntityStream (eid, streamid, datestart, dateend) values (10, 300, '2020-01-01 00:00:00', "
        "'2021-01-01 00:00:00')");
    auto engine = f.Engine();
    Accounts* slot = nullptr;
    ASSERT_EQ(CreateChild<Accounts>(engine.Get(), &slot, nullptr), com::S_OK);
    Ptr<Accounts> accounts = Ptr<Accounts>::Attach(slot);
    auto recids = [](IRecorders* r) {
        std::string s;
        Each<IRecorder>(r, [&](IRecorder* one) {
            Variant v;
            one->get_RecorderID(&v);
            s += RoadText(v);
            s += ' ';
        });
        return s;
    };
    Ptr<IAccount> a;
    ASSERT_EQ(accounts->get_Item(Variant(std::int32_t(10)), a.Put()), com::S_OK);
    Ptr<IRecorders> streams, recorders;
    ASSERT_EQ(a->get_Streams(Variant::Date(44000.0), streams.Put()), com::S_OK);  // June 2020
    EXPECT_EQ(recids(streams.Get()), "R200 R300 ");
    ASSERT_EQ(a->get_Recorders(recorders.Put()), com::S_OK);
    // Both getters return the same object, so a caller holding one result sees whatever selection
    // the shared child has.
    EXPECT_EQ(recorders.Get(), streams.Get());
    EXPECT_EQ(recids(recorders.Get()), "R200 R300 ") << "the streams' selection stays";
    Ptr<IAccount> later;
    ASSERT_EQ(accounts->get_Item(Variant(std::int32_t(10)), later.Put()), com::S_OK);
    Ptr<IRecorders> fresh;
    // Day 44300 lies after the end of stream 300, so only the open-ended stream 200 is left. Since
    // get_Streams is again the first getter after the load, the get_Recorders call below still
    // shows R200 and not R100.
    ASSERT_EQ(later->get_Streams(Variant::Date(44300.0), fresh.Put()), com::S_OK);  // April 2021
    EXPECT_EQ(recids(fresh.Get()), "R200 ");
    ASSERT_EQ(later->get_Recorders(fresh.Put()), com::S_OK);
    EXPECT_EQ(recids(fresh.Get()), "R200 ");
}

}  // namespace
