/*
 * Checks a database connection object from opening to release: its state, the errors it raises,
 * bound values, row counts and transactions. The parameterised tests run once on SQLite and once
 * on PostgreSQL, with a fresh database made for each run, while the two at the end need no back
 * end chosen. Failures are compared as the HRESULT that Raised catches. What was really committed
 * is judged through a second, separate connection, because the connection under test also sees its
 * own uncommitted rows.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ado/Ado.h"
#include "platform/ado/tests/AdoTestSupport.h"
#include "platform/testing/TestDatabases.h"

using ado::Connection;

namespace {

using testsupport::Backend;

using adotest::Raised;

// A connect string of a fresh database on each back end.
class AdoTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_ado");
        constr_ = db_->ConnectString();
    }
    // Rows of the table t as seen by another connection.
    long OthersSee() {
        // Opened anew on every call and gone on return, so it shows committed rows only and holds
        // nothing open between checks.
        dao::Database other(constr_);
        return other.Scalar("select count(*) from t").ToInt32();
    }
    // The table's primary key matters to the callers: inserting an id twice is how a test gets a
    // constraint failure.
    com::Ptr<Connection> OpenWithTable() {
        com::Ptr<Connection> c = Connection::Create();
        c->Open(constr_);
        c->Execute("create table t (id integer primary key, name varchar(40))");
        return c;
    }

    // A pointer because the back end is known only through GetParam, so the database is made in
    // SetUp.
    std::unique_ptr<testsupport::FreshDatabase> db_;
    std::string constr_;
};

TEST_P(AdoTest, OpensByConnectStringAndClosesWithTheStateToMatch) {
    com::Ptr<Connection> c = Connection::Create();
    EXPECT_EQ(c->State(), ado::adStateClosed);
    EXPECT_EQ(Raised([&] { c->Execute("select 1"); }), ado::adErrObjectClosed);
    EXPECT_EQ(Raised([&] { c->Close(); }), ado::adErrObjectClosed);

    c->Open(constr_, "", "", ado::adOptionUnspecified);
    EXPECT_EQ(c->State(), ado::adStateOpen);
    EXPECT_EQ(c->ConnectionString(), constr_);
    EXPECT_EQ(Raised([&] { c->Open(constr_); }), ado::adErrObjectOpen);
    // The string is locked while open; the reopening below relies on it still being the one first
    // given.
    EXPECT_EQ(Raised([&] { c->put_ConnectionString("x"); }), ado::adErrObjectOpen);
    EXPECT_EQ(c->Execute("select 41 + 1").Field(0).ToInt32(), 42);

    c->Close();
    EXPECT_EQ(c->State(), ado::adStateClosed);
    // Open again with the string it keeps.
    c->Open();
    EXPECT_EQ(c->State(), ado::adStateOpen);
    c->Close();
}

TEST_P(AdoTest, TheCursorLocationTakesTheTwoLocationsOnly) {
    com::Ptr<Connection> c = Connection::Create();
    EXPECT_EQ(c->CursorLocation(), ado::adUseServer);
    c->Open(constr_);
    c->put_CursorLocation(ado::adUseClient);
    EXPECT_EQ(c->CursorLocation(), ado::adUseClient);
    // The two valid values are 2 and 3, so these lie just outside them on both sides, plus zero
    // and a negative. The check after the loop shows that a refused value leaves the earlier
    // setting in place.
    for (long bad : {0L, 1L, 4L, -1L})
        EXPECT_EQ(Raised([&] { c->put_CursorLocation(bad); }), ado::adErrInvalidArgument) << bad;
    EXPECT_EQ(c->CursorLocation(), ado::adUseClient);
}

TEST_P(AdoTest, ExecuteReturnsRowsAndCountsChangesWithBoundValues) {
    com::Ptr<Connection> c = OpenWithTable();
    struct Step {
        const char* sql;
        std::vector<Variant> params;
        long long changed;
    };
    // The steps build on each other, so their order matters. The quote and the SQL text in the
    // first two must be stored as plain data. The update then matches ids 2 and 3, giving 2, and
    // the delete matches no row, giving 0.
    const Step steps[] = {
        {"insert into t (id, name) values (?, ?)", {Variant(int32_t{1}), Variant("O'Brien")}, 1},
        {"insert into t (id, name) values (?, ?)", {Variant(int32_t{2}), Variant("x'); drop table t; --")}, 1},
        {"insert into t (id, name) values (3, 'c')", {}, 1},
        {"update t set name = ? where id >= ?", {Variant("z"), Variant(int32_t{2})}, 2},
        {"delete from t where id = ?", {Variant(int32_t{99})}, 0},
    };
    for (const Step& s : steps) {
        // No real count is negative, so the delete's 0 proves that Execute wrote the result and
        // did not leave it untouched.
        long long changed = -5;
        const ado::Rows rs = c->Execute(s.sql, s.params, &changed);
        EXPECT_EQ(changed, s.changed) << s.sql;
        EXPECT_EQ(rs.FieldCount(), 0) << s.sql;
    }
    ado::Rows rs = c->Execute("select id, name from t order by id");
    ASSERT_EQ(rs.RecordCount(), 3);
    EXPECT_EQ(rs.Field("name").ToString(), "O'Brien");
    rs.MoveNext();
    // Asks in another letter case than the select used. The value is the second row's after the
    // update replaced its text.
    EXPECT_EQ(rs.Field("NAME").ToString(), "z");
    long long changed = 0;
    c->Execute("update t set name = 'y'", &changed);
    EXPECT_EQ(changed, 3);
}

TEST_P(AdoTest, AFailingCommandRaisesWithTheDriversErrorsAndTheConnectionStaysUsable) {
    com::Ptr<Connection> c = OpenWithTable();
    EXPECT_EQ(Raised([&] { c->Execute("select * from no_such_table"); }), com::E_FAIL);
    ASSERT_FALSE(c->Errors().empty());
    EXPECT_EQ(c->Errors()[0].number, com::E_FAIL);
    EXPECT_FALSE(c->Errors()[0].description.empty());
    // An SQLSTATE is five characters long by standard.
    EXPECT_EQ(c->Errors()[0].sqlState.size(), 5u);
    c->Execute("insert into t (id, name) values (1, 'a')");
    EXPECT_TRUE(c->Errors().empty()) << "a call that reaches the driver clears them";
    EXPECT_EQ(Raised([&] { c->Execute("insert into t (id, name) values (1, 'dup')"); }), com::E_FAIL);
    // One entry, not an accumulation: each failing call starts from an empty list.
    EXPECT_EQ(c->Errors().size(), 1u);
    EXPECT_EQ(c->State(), ado::adStateOpen);
    EXPECT_EQ(c->Execute("select count(*) from t").Field(0).ToInt32(), 1);
}

TEST_P(AdoTest, TransactionsCommitAndRollBack) {
    com::Ptr<Connection> c = OpenWithTable();
    EXPECT_EQ(Raised([&] { c->CommitTrans(); }), ado::XACT_E_NOTRANSACTION);
    EXPECT_EQ(Raised([&] { c->RollbackTrans(); }), ado::XACT_E_NOTRANSACTION);

    EXPECT_EQ(c->BeginTrans(), 1);
    // Transactions do not nest. The refused call must leave the first one running, since the
    // insert below is expected to roll back with it.
    EXPECT_EQ(Raised([&] { c->BeginTrans(); }), ado::XACT_E_XTIONEXISTS);
    c->Execute("insert into t (id, name) values (1, 'a')");
    EXPECT_EQ(c->Execute("select count(*) from t").Field(0).ToInt32(), 1) << "its own change is seen";
    EXPECT_EQ(OthersSee(), 0) << "not yet committed";
    c->RollbackTrans();
    EXPECT_EQ(c->Execute("select count(*) from t").Field(0).ToInt32(), 0);

    EXPECT_EQ(c->BeginTrans(), 1);
    c->Execute("insert into t (id, name) values (2, 'b')");
    c->CommitTrans();
    EXPECT_EQ(OthersSee(), 1);

    // Back in automatic commits.
    c->Execute("insert into t (id, name) values (3, 'c')");
    // Rows 2 and 3; row 1 was rolled back. The insert is visible at once without a commit.
    EXPECT_EQ(OthersSee(), 2);
}

TEST_P(AdoTest, ClosingWithATransactionOpenRollsItBack) {
    com::Ptr<Connection> c = OpenWithTable();
    c->BeginTrans();
    c->Execute("insert into t (id, name) values (1, 'a')");
    c->Close();
    EXPECT_EQ(OthersSee(), 0);
    c->Open();
    EXPECT_EQ(Raised([&] { c->CommitTrans(); }), ado::XACT_E_NOTRANSACTION) << "the new session starts outside one";
}

TEST_P(AdoTest, ReleasingTheLastReferenceClosesTheConnection) {
    {
        com::Ptr<Connection> c = OpenWithTable();
        c->BeginTrans();
        c->Execute("insert into t (id, name) values (1, 'a')");
        // A second reference to the same object. Being declared after c, it is released first, so
        // the connection ends only when c goes at the closing brace.
        com::Ptr<com::IUnknown> unknown;
        ASSERT_EQ(c->QueryInterface(ado::IID_Connection, unknown.PutVoid()), com::S_OK);
        void* none = nullptr;
        EXPECT_EQ(c->QueryInterface(com::IDispatch::kIid, &none), com::E_NOINTERFACE);
    }
    // The uncommitted row went with the connection, and its lock with it.
    dao::Database other(constr_);
    // This write would fail if the released connection still held its lock. The count of 1 is this
    // row alone.
    other.Execute("insert into t (id, name) values (2, 'b')");
    EXPECT_EQ(other.Scalar("select count(*) from t").ToInt32(), 1);
}

// The database `<name>.dbo.` names reach is the driver's to say, without a
// statement.
TEST_P(AdoTest, TheDefaultDatabaseIsKnownWithoutAStatement) {
    com::Ptr<Connection> c = Connection::Create();
    c->Open(constr_);
    // Set to zero after the open, so only DefaultDatabase is measured. The count must be read
    // before the PostgreSQL branch below, which runs a statement of its own.
    dao::ResetRowCounts();
    const std::string name = c->DefaultDatabase();
    EXPECT_EQ(dao::StatementsRun(), 0);
    if (GetParam() == Backend::Sqlite)
        EXPECT_EQ(name, "main");
    else
        EXPECT_EQ(name, c->Execute("select current_database()").Field(0).ToString());
}

INSTANTIATE_TEST_SUITE_P(Backends, AdoTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

TEST(AdoOpen, AConnectStringThatCannotConnectRaisesAndLeavesItClosed) {
    const std::string missingFolder = "/nonexistent-" + std::to_string(::getpid()) + "/x.db";
    // One string names a driver that does not exist. The other names a file in a missing folder,
    // because SQLite would simply create a missing file.
    const std::string cases[] = {"Driver=NoSuchDriver;Database=x;", dao::Database::SqliteConnectString(missingFolder)};
    for (const std::string& s : cases) {
        com::Ptr<Connection> c = Connection::Create();
        EXPECT_EQ(Raised([&] { c->Open(s); }), com::E_FAIL) << s;
        EXPECT_EQ(c->State(), ado::adStateClosed) << s;
        // Stops the test here when the list is empty, as the next line reads its first entry.
        ASSERT_FALSE(c->Errors().empty()) << s;
        EXPECT_FALSE(c->Errors()[0].description.empty()) << s;
    }
}

TEST(AdoOpen, AUserAndPasswordJoinTheConnectStringButNotTheOneKept) {
    // The SQLite driver passes over UID and PWD: the open succeeds with them.
    const std::string file =
        (std::filesystem::temp_directory_path() / ("kb_ado_pw_" + std::to_string(::getpid()) + ".db")).string();
    com::Ptr<Connection> c = Connection::Create();
    c->put_ConnectionString(dao::Database::SqliteConnectString(file));
    // The empty first argument means the string set above is used. The password holds a semicolon
    // and a closing brace, which have a meaning in connect strings; searching for the part between
    // them finds a leak even if the password was split or escaped.
    c->Open("", "me", "se;cret}");
    EXPECT_EQ(c->State(), ado::adStateOpen);
    EXPECT_EQ(c->ConnectionString().find("cret"), std::string::npos);
    c->Close();
    std::filesystem::remove(file);
}

}  // namespace
