// The ID tables in a database of their own: on SQLite the engine attaches it
// to its main connection, so a customer's road (recorders from the joined
// recorder rows, each recorder's channels) reads as with the tables in the
// main database; on PostgreSQL the string is refused and the engine keeps
// reading the main database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dataobjects/core/tests/EngineLogSink.h"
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

// An ID string that names no ID database is refused with the reason, and
// the engine keeps reading the main database: a SQLite file without the ID
// tables, a file that is no database, another driver's database (even with
// a file of its database's name in the working folder) on a SQLite main, and
// a SQLite file on a PostgreSQL main.
TEST_P(IdDatabaseTest, AnIdDatabaseThatIsNotOneIsRefusedWithTheReason) {
    ChannelsFixture f(GetParam());
    f.AddCustomerAccount(1, 10, "C-1", "A-1");
    f.AddRecorder(100, 10, "R100");
    f.AddChannel(100, 1);
    const std::string road = "R100[1;];";
    testsupport::FreshDatabase empty(Backend::Sqlite, "kb_tessor_noids");
    empty.Sql().Execute("create table placeholder (k integer)");
    const std::string emptyFile = std::filesystem::weakly_canonical(SqliteFileOf(empty.ConnectString())).string();
    const std::string text = (std::filesystem::temp_directory_path() / "kb_tessor_notadb.txt").string();
    std::ofstream(text) << "not a database, only a text of some length that fills more than a header would\n";
    const std::string textFile = std::filesystem::weakly_canonical(text).string();
    // A file of the name in the working folder, as a relative path would find it.
    const std::string local = "kb_tessor_pgname_" + std::to_string(::getpid());
    std::ofstream(local).close();
    struct Case {
        std::string idString, reason;
    };
    std::vector<Case> cases;
    if (GetParam() == Backend::Sqlite) {
        cases = {
            {empty.ConnectString(), "the ID database file " + emptyFile + " lacks the ID tables recs, chans, intervals"},
            {dao::Database::SqliteConnectString(text), "the ID database file " + textFile + " is not a SQLite database"},
            {"Driver={PostgreSQL Unicode};Server=localhost;Port=5432;Database=" + local + ";",
             "it names a database of the driver PostgreSQL Unicode, and beside a SQLite main database only another "
             "SQLite database file can serve"},
        };
    } else {
        cases = {{empty.ConnectString(),
                  "it names another database than the main connect string, and on this database server one "
                  "statement cannot join the tables of two databases: the ID tables must be in the main database"}};
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idString);
        auto engine = com::Counted<DataEngine>::Create();
        auto sink = com::Counted<tessor::testing::EngineLogSink>::Create();
        tessor::testing::ListenTo(*engine.Get(), sink.Get());
        ASSERT_EQ(engine->put_MainConnectString(f.ConnectString()), com::S_OK);
        EXPECT_EQ(engine->put_IDConnectString(c.idString), DBO_E_BADVALUE);
        std::vector<std::string> refusals;
        for (const std::string& line : sink->lines)
            if (line.starts_with("The ID connect string")) refusals.push_back(line);
        EXPECT_EQ(refusals, std::vector<std::string>{"The ID connect string is refused: " + c.reason + "."});
        std::string taken = "unchanged";
        ASSERT_EQ(engine->get_IDConnectString(&taken), com::S_OK);
        EXPECT_EQ(taken, "") << "the string is not taken";
        ASSERT_EQ(engine->put_IDConnectString(f.ConnectString()), com::S_OK);
        EXPECT_EQ(IdRoad(engine.Get()), road);
    }
    std::filesystem::remove(local);
    std::filesystem::remove(text);
}

INSTANTIATE_TEST_SUITE_P(Backends, IdDatabaseTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
