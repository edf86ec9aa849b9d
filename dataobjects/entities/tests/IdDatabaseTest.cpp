// The ID tables in a database of their own: on SQLite the engine attaches it
// to its main connection, so a customer's road (recorders from the joined
// recorder rows, each recorder's channels) reads as with the tables in the
// main database; on PostgreSQL the string is refused and the engine keeps
// reading the main database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/entities/Customers.gen.h"
#include "dataobjects/entities/tests/ChannelsFixture.h"
#include "dataobjects/entities/tests/WalkItems.h"

using namespace tessor;
using com::Ptr;
using testsupport::Backend;
using tessor::testing::ChannelsFixture;

namespace {

std::string IdRoadText(const Variant& v) { return v.IsEmpty() || v.IsNull() ? "-" : v.ToString(); }

// Account 10's recorders, each with its channels' logical numbers.
std::string IdRoad(DataEngine* engine) {
    Accounts* slot = nullptr;
    EXPECT_EQ(CreateChild<Accounts>(engine, &slot, nullptr), com::S_OK);
    Ptr<Accounts> accounts = Ptr<Accounts>::Attach(slot);
    Ptr<IAccount> account;
    if (accounts->get_Item(Variant(std::int32_t{10}), account.Put()) != com::S_OK) return "(no account)";
    Ptr<IRecorders> recorders;
    if (account->get_Recorders(recorders.Put()) != com::S_OK) return "(no recorders)";
    return entitytest::WalkItems<IRecorder>(recorders.Get(), [](IRecorder* r) {
        Variant recid;
        r->get_RecorderID(&recid);
        Ptr<IChannels> channels;
        if (r->get_AllChannels(channels.Put()) != com::S_OK) return IdRoadText(recid) + "(no channels)";
        return IdRoadText(recid) + "[" + entitytest::WalkItems<IChannel>(channels.Get(), [](IChannel* c) {
                   Variant logical;
                   c->get_LogicalNumber(&logical);
                   return IdRoadText(logical);
               }) + "]";
    });
}

std::string SqliteFileOf(const std::string& connect) {
    const auto at = connect.find("Database=") + 9;
    return connect.substr(at, connect.find(';', at) - at);
}

class IdDatabaseTest : public ::testing::TestWithParam<Backend> {};

TEST_P(IdDatabaseTest, TheRoadReadsTheIdTablesOfADatabaseOfTheirOwn) {
    ChannelsFixture f(GetParam());
    f.AddCustomerAccount(1, 10, "C-1", "A-1");
    f.AddRecorder(100, 10, "R100");
    f.AddRecorder(101, 10, "R101");
    f.AddChannel(100, 2);
    f.AddChannel(100, 1);
    f.AddChannel(101, 1);
    const std::string road = "R100[1;2;];R101[1;];";
    ASSERT_EQ(IdRoad(f.Engine().Get()), road);

    testsupport::FreshDatabase ids(GetParam(), "kb_tessor_ids");
    auto engine = com::Counted<DataEngine>::Create();
    ASSERT_EQ(engine->put_MainConnectString(f.ConnectString()), com::S_OK);
    if (GetParam() == Backend::Postgres) {
        EXPECT_EQ(engine->put_IDConnectString(ids.ConnectString()), DBO_E_BADVALUE);
        ASSERT_EQ(engine->put_IDConnectString(f.ConnectString()), com::S_OK);
        EXPECT_EQ(IdRoad(engine.Get()), road) << "the refused string left the main database's tables";
        return;
    }
    // The ID tables move into their own file; the main database keeps none.
    ids.Sql().Execute("create table placeholder (k integer)");
    f.Db().Execute("attach database ? as moved", {Variant(SqliteFileOf(ids.ConnectString()))});
    for (const char* table : {"intervals", "chans", "recs", "recmap", "notes"}) {
        f.Db().Execute(std::string("create table moved.") + table + " as select * from " + table);
        f.Db().Execute(std::string("drop table ") + table);
    }
    f.Db().Execute("detach database moved");
    ASSERT_EQ(f.Db().Scalar("select count(*) from sqlite_master where name in ('recs', 'chans')").ToInt32(), 0);

    ASSERT_EQ(engine->put_IDConnectString(ids.ConnectString()), com::S_OK);
    EXPECT_EQ(IdRoad(engine.Get()), road);
}

INSTANTIATE_TEST_SUITE_P(Backends, IdDatabaseTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
