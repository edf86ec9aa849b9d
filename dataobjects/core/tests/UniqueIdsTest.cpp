#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dataobjects/core/UniqueIds.h"
#include "platform/dao/Dao.h"
#include "platform/testing/TestDatabases.h"
#include "storage/sulkan3.h"

using namespace tessor;

namespace {

using testsupport::Backend;

// The counter table of a fresh database on each back end, and a storage
// connection to it.
class UniqueIdTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        env_.display_errors(0);
        env_.display_warnings(0);
        env_.display_info(0);
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_tessor");
        constr_ = db_->ConnectString();
        Direct().Execute("create table uniqueid (uid smallint primary key, next integer)");
        conn_ = std::make_unique<SL_CONNECT>(&env_);
        ASSERT_EQ(conn_->connect(constr_.c_str()), 1) << env_.get_error_text();
    }
    void TearDown() override {
        conn_.reset();
        db_.reset();
    }
    // Another connection, as another program sees the database.
    dao::Database Direct() { return dao::Database(constr_); }
    Variant Next(int table) { return Direct().Scalar("select next from uniqueid where uid = ?", {Variant(int32_t(table))}); }

    SL_ENVIRON env_;
    std::unique_ptr<SL_CONNECT> conn_;
    std::unique_ptr<testsupport::FreshDatabase> db_;
    std::string constr_;
};

TEST_P(UniqueIdTest, ATableNumberWithoutACounterStartsAt10000AndGrowsByTheCount) {
    struct Step {
        int table;
        int count;
        int32_t first;
        int32_t nextAfter;
    };
    const Step steps[] = {
        {TN_BILLDETAIL, 10, 10000, 10010},
        {TN_BILLDETAIL, 10, 10010, 10020},
        {TN_ACCOUNT, 1, 10000, 10001},
        {TN_CUSTOMER, 1, 10001, 10002},  // accounts and customers share one counter
        {TN_RECORDER, 5, 10002, 10007},
        {TN_BILLDETAIL, 1, 10020, 10021},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(AllocateUniqueIds(conn_.get(), s.table, s.count), s.first) << s.table << " x" << s.count;
        EXPECT_EQ(Next(s.table).ToInt32(), s.nextAfter) << s.table;
    }
}

TEST_P(UniqueIdTest, BadArgumentsAndAMissingTableAnswerMinusOne) {
    struct Case {
        const char* what;
        SL_CONNECT* conn;
        int table;
        int count;
    };
    SL_CONNECT unconnected(&env_);
    const Case cases[] = {
        {"no connection", nullptr, 3, 1},
        {"not connected", &unconnected, 3, 1},
        {"table number 0", conn_.get(), 0, 1},
        {"table number beyond a short", conn_.get(), 40000, 1},
        {"count 0", conn_.get(), 3, 0},
        {"negative count", conn_.get(), 3, -4},
        {"count past the id range", conn_.get(), 3, 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(AllocateUniqueIds(c.conn, c.table, c.count), -1) << c.what;
    EXPECT_TRUE(Next(3).IsEmpty()) << "nothing was written";

    Direct().Execute("drop table uniqueid");
    EXPECT_EQ(AllocateUniqueIds(conn_.get(), 3, 1), -1);
    // The failure left no transaction open on the connection.
    Direct().Execute("create table uniqueid (uid smallint primary key, next integer)");
    EXPECT_EQ(AllocateUniqueIds(conn_.get(), 3, 1), 10000);
    EXPECT_EQ(Next(3).ToInt32(), 10001);
}

TEST_P(UniqueIdTest, ACounterThatCannotBeRaisedReservesNothing) {
    // The counter may not pass 10015: the second raise fails.
    dao::Database d = Direct();
    d.Execute("drop table uniqueid");
    d.Execute("create table uniqueid (uid smallint primary key, next integer check (next <= 10015))");
    EXPECT_EQ(AllocateUniqueIds(conn_.get(), 7, 10), 10000);
    EXPECT_EQ(AllocateUniqueIds(conn_.get(), 7, 10), -1);
    EXPECT_EQ(Next(7).ToInt32(), 10010);
    EXPECT_EQ(AllocateUniqueIds(conn_.get(), 7, 5), 10010) << "the connection works on";
    // A first block that cannot be written is no block either.
    EXPECT_EQ(AllocateUniqueIds(conn_.get(), 8, 20), -1);
    EXPECT_TRUE(Next(8).IsEmpty());
}

// Ids are 32-bit: a block that would run past 2,147,483,647 is refused on
// both back ends and the counter kept; one that ends on it is handed out.
TEST_P(UniqueIdTest, ABlockPastTheLargestIdIsRefusedAndTheCounterKept) {
    constexpr int32_t kLargest = 2147483647;
    struct Case {
        const char* what;
        int32_t next;
        int32_t count;
        int32_t first;     // -1 refused
        int32_t nextAfter;
        bool own;          // false: inside the caller's transaction
    };
    const Case cases[] = {
        {"a block running past the limit", 2147483600, 100, -1, 2147483600, true},
        {"one id past the limit", kLargest, 1, -1, kLargest, true},
        {"a block ending just below the limit", 2147483600, 47, 2147483600, kLargest, true},
        {"inside the caller's transaction", 2147483600, 48, -1, 2147483600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Direct().Execute("delete from uniqueid");
        Direct().Execute("insert into uniqueid (uid, next) values (9, ?)", {Variant(c.next)});
        if (!c.own) {
            ASSERT_EQ(conn_->transact(2), 1);
        }
        EXPECT_EQ(AllocateUniqueIds(conn_.get(), 9, c.count), c.first);
        if (!c.own) {
            // The refusal spoilt nothing: the caller's next allocation and commit hold.
            EXPECT_EQ(AllocateUniqueIds(conn_.get(), 11, 1), 10000) << "the caller's transaction goes on";
            EXPECT_EQ(conn_->transact(3), 1);
            conn_->transact(1);
            EXPECT_EQ(Next(11).ToInt32(), 10001);
            Direct().Execute("delete from uniqueid where uid = 11");
        }
        EXPECT_EQ(Next(9).ToInt32(), c.nextAfter);
        EXPECT_EQ(Direct().Scalar("select count(*) from uniqueid").ToInt32(), 1) << "no row added";
    }
    // The connection works on.
    EXPECT_EQ(AllocateUniqueIds(conn_.get(), 10, 5), 10000);
}

TEST_P(UniqueIdTest, InsideTheCallersTransactionTheBlockCommitsOrRollsBackWithIt) {
    ASSERT_EQ(AllocateUniqueIds(conn_.get(), 27, 10), 10000);
    ASSERT_EQ(conn_->transact(2), 1);
    EXPECT_EQ(AllocateUniqueIds(conn_.get(), 27, 10), 10010);
    EXPECT_EQ(AllocateUniqueIds(conn_.get(), 4, 1), 10000);
    ASSERT_EQ(conn_->transact(4), 1);
    conn_->transact(1);
    EXPECT_EQ(Next(27).ToInt32(), 10010) << "rolled back with the caller's work";
    EXPECT_TRUE(Next(4).IsEmpty());

    ASSERT_EQ(conn_->transact(2), 1);
    EXPECT_EQ(AllocateUniqueIds(conn_.get(), 27, 10), 10010);
    ASSERT_EQ(conn_->transact(3), 1);
    conn_->transact(1);
    EXPECT_EQ(Next(27).ToInt32(), 10020);
}

// Two processes take 500 blocks each of one table number at the same time,
// starting before its counter row exists: 1,000 blocks, none shared.
TEST_P(UniqueIdTest, TwoProcessesTakingBlocksAtOnceNeverShareAnId) {
    constexpr int kBlocks = 500, kCount = 3, kTable = TN_EVENTQUEUE;
    conn_.reset();
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const std::string out = (std::filesystem::temp_directory_path() / ("kb_tessor_ids_" + std::to_string(::getpid())))
                                .string();
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(go[1]);
            SL_ENVIRON env;
            env.display_errors(0);
            env.display_warnings(0);
            env.display_info(0);
            SL_CONNECT c(&env);
            int status = c.connect(constr_.c_str()) ? 0 : 2;
            char byte;
            if (::read(go[0], &byte, 1) != 0) status = 3;  // wait until the parent closes its end
            std::ofstream f(out + "." + std::to_string(child));
            for (int i = 0; i < kBlocks && status == 0; ++i) f << AllocateUniqueIds(&c, kTable, kCount) << "\n";
            f.close();
            ::_exit(status);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);  // both start now
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::vector<int32_t> firsts;
    for (int child = 0; child < 2; ++child) {
        std::ifstream f(out + "." + std::to_string(child));
        for (int32_t id; f >> id;) firsts.push_back(id);
        std::filesystem::remove(out + "." + std::to_string(child));
    }
    ASSERT_EQ(firsts.size(), 2u * kBlocks);
    EXPECT_EQ(std::count(firsts.begin(), firsts.end(), -1), 0);
    std::sort(firsts.begin(), firsts.end());
    EXPECT_EQ(std::set<int32_t>(firsts.begin(), firsts.end()).size(), 2u * kBlocks);
    // Consecutive blocks: every id from 10000 on handed out once.
    for (size_t i = 0; i < firsts.size(); ++i) ASSERT_EQ(firsts[i], 10000 + kCount * static_cast<int32_t>(i)) << i;
    EXPECT_EQ(Next(kTable).ToInt32(), 10000 + kCount * 2 * kBlocks);
}

// Two callers that both find no counter row both insert one; the later
// insert meets a duplicate key and its second try takes a block of the row the
// other wrote. Only PostgreSQL lets the two inserts meet (SQLite has one
// writer at a time), so the meeting is staged there: a second connection
// holds its insert of the row open until ours waits on it.
TEST(UniqueIdRace, ACounterRowInsertedMeanwhileIsUsedOnTheSecondTry) {
    testsupport::FreshDatabase db(Backend::Postgres, "kb_tessor_race");
    dao::Database other(db.ConnectString());
    other.Execute("create table uniqueid (uid smallint primary key, next integer)");
    SL_ENVIRON env;
    env.display_errors(0);
    env.display_warnings(0);
    env.display_info(0);
    SL_CONNECT conn(&env);
    ASSERT_EQ(conn.connect(db.ConnectString().c_str()), 1) << env.get_error_text();

    other.BeginTrans();
    other.Execute("insert into uniqueid (uid, next) values (9, 20000)");
    std::atomic<int32_t> first{0};
    std::thread caller([&] { first = AllocateUniqueIds(&conn, 9, 4); });
    // Until our insert waits on the other's key (bounded: a failure, not a hang).
    dao::Database watch(db.ConnectString());
    bool waiting = false;
    for (int poll = 0; poll < 3000 && !waiting; ++poll) {
        waiting = watch
                      .Scalar("select count(*) from pg_stat_activity where wait_event_type = 'Lock' and "
                              "query ilike '%insert into uniqueid%'")
                      .ToInt32() > 0;
        if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    other.CommitTrans();
    caller.join();
    ASSERT_TRUE(waiting) << "the insert never waited on the other's row";
    EXPECT_EQ(first.load(), 20000);
    EXPECT_EQ(watch.Scalar("select next from uniqueid where uid = 9").ToInt32(), 20004);
}

INSTANTIATE_TEST_SUITE_P(Backends, UniqueIdTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
