// Statements run once: without values they run directly, with values they
// are prepared so that the server types each value from where it stands. A
// function that takes only a 32-bit integer shows which: PostgreSQL finds no
// substr(text, bigint, integer).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/DelayRelay.h"
#include "platform/dao/Dao.h"
#include "platform/testing/TestDatabases.h"

namespace {

using testsupport::Backend;

class RunOnce : public ::testing::TestWithParam<Backend> {
protected:
    testsupport::FreshDatabase db_{GetParam(), "kb_dao_runonce"};
};

TEST_P(RunOnce, ValuesAreTypedWhereTheyStandAndStatementsWithoutThemRun) {
    dao::Database& d = db_.Sql();
    d.Execute("create table t (id integer, s varchar(20))");
    EXPECT_EQ(d.Execute("insert into t values (1, 'abcdef'), (2, 'ghijkl')"), 2);
    EXPECT_EQ(d.Execute("update t set s = substr(s, ?, 2) where id = ?", {Variant(int32_t(3)), Variant(int32_t(1))}), 1);
    EXPECT_EQ(d.Scalar("select substr('abcdef', ?, 2)", {Variant(int32_t(2))}).ToString(), "bc");
    dao::ForwardCursor rows = d.OpenForward("select substr(s, ?, 2) as p from t order by id", {Variant(int32_t(1))});
    EXPECT_EQ(rows.Field("p").ToString(), "cd");
    rows.MoveNext();
    EXPECT_EQ(rows.Field("p").ToString(), "gh");
    dao::Recordset all = d.OpenRecordset("select id, s from t order by id");
    EXPECT_EQ(all.RecordCount(), 2);
    EXPECT_EQ(all.Field("s").ToString(), "cd");
    EXPECT_EQ(d.Execute("delete from t where id = 5"), 0) << "a statement that touches no row is no failure";
    EXPECT_THROW(d.Execute("insert into nowhere values (1)"), dao::Error);
    EXPECT_THROW(d.OpenRecordset("select nothing from t"), dao::Error);
}

// On a connection for streamed reads only a forward cursor is read through
// declare/fetch: a lookup is one query, which sees no cursor of its own.
TEST_P(RunOnce, OnlyForwardCursorsStreamOnAStreamedConnection) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "declare/fetch is psqlODBC's";
    dao::Database d(dao::StreamedReadsConnectString(db_.ConnectString(), 64));
    const std::string cursors = "select count(*) from pg_cursors";
    EXPECT_EQ(d.Scalar(cursors).ToInt32(), 0);
    // Rows that may be many (a recordset's for update) come a fetch at a time:
    // that select sees its own cursor.
    EXPECT_EQ(d.Run(cursors, {}, nullptr, true).Field(0).ToInt32(), 1);
    EXPECT_EQ(d.Run(cursors, {}, nullptr).Field(0).ToInt32(), 0);
    int32_t n = 0, sum = 0;
    dao::ForwardCursor rows = d.OpenForward("select g from generate_series(1, 1000) g order by g");
    EXPECT_EQ(d.Scalar(cursors).ToInt32(), 1) << "the forward read streams";
    std::unique_ptr<dao::Statement> prepared = d.Prepare("select g from generate_series(1, ?) g order by g");
    dao::ForwardCursor more = prepared->OpenForward({Variant(int32_t(300))});
    EXPECT_EQ(d.Scalar(cursors).ToInt32(), 2) << "a prepared forward read streams too";
    EXPECT_EQ(d.OpenRecordset("select g from generate_series(1, 500) g").RecordCount(), 500);
    // A read of no more rows than a fetch brings comes in one answer.
    dao::ForwardCursor few = d.OpenForward("select g from generate_series(1, 64) g order by g", {}, true);
    EXPECT_EQ(d.Scalar(cursors).ToInt32(), 2);
    for (n = 0; !few.IsEOF(); few.MoveNext()) ++n;
    EXPECT_EQ(n, 64);
    for (n = 0; !rows.IsEOF(); rows.MoveNext()) {
        ++n;
        sum += rows.Field("g").ToInt32();
    }
    EXPECT_EQ(n, 1000);
    EXPECT_EQ(sum, 500500);
    for (n = 0; !more.IsEOF(); more.MoveNext()) ++n;
    EXPECT_EQ(n, 300);
    more = dao::ForwardCursor();
    dao::ForwardCursor fewPrepared = prepared->OpenForward({Variant(int32_t(64))}, true);
    EXPECT_EQ(d.Scalar(cursors).ToInt32(), 0) << "the streamed reads ended at their last row";
    for (n = 0; !fewPrepared.IsEOF(); fewPrepared.MoveNext()) ++n;
    EXPECT_EQ(n, 64);
}

// A test cluster's connect string with a counting relay for its server.
std::string ThroughRelay(std::string connect, const testsupport::DelayRelay& relay) {
    const std::string server = "Servername=" + testsupport::PgSocketDir() + ";Port=5432;";
    const size_t at = connect.find(server);
    if (at != std::string::npos)
        connect.replace(at, server.size(), "Servername=127.0.0.1;Port=" + std::to_string(relay.port()) + ";");
    return connect;
}

// Each result's rows as "a/b ..." texts, read result after result.
std::vector<std::string> Results(dao::ForwardCursor& rows) {
    std::vector<std::string> out;
    do {
        std::string text;
        for (; !rows.IsEOF(); rows.MoveNext())
            for (int c = 0; c < rows.FieldCount(); ++c) text += rows.Field(c).ToString() + (c ? " " : "/");
        out.push_back(text);
    } while (rows.NextResult());
    return out;
}

// Selects of few rows written one after another go to the server as one
// query, in one round trip and through no cursor, on a streamed connection
// too; a select of the text that fails fails its read, and the connection
// goes on.
TEST_P(RunOnce, SeveralSelectsOfFewRowsGoAsOneQuery) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "the fetcher sends them to PostgreSQL only";
    testsupport::DelayRelay relay(testsupport::PgSocketDir() + "/.s.PGSQL.5432", std::chrono::microseconds(0));
    dao::Database d(dao::StreamedReadsConnectString(ThroughRelay(db_.ConnectString(), relay), 64));
    d.Execute("create table t (k integer primary key, v double precision)");
    d.Execute("insert into t select g, g * 0.5 from generate_series(1, 10) g");
    relay.Take();
    dao::ForwardCursor rows = d.OpenForwardResults(
        "select k, v from t where k <= 2 order by k; select k from t where k > 99; "
        "select k, (select count(*) from pg_cursors) from t where k > 8 order by k");
    EXPECT_EQ(Results(rows), (std::vector<std::string>{"1/0.5 2/1 ", "", "9/0 10/0 "}));
    const testsupport::DelayRelay::Tally sent = relay.Take();
    EXPECT_EQ(sent.statements, 1);
    EXPECT_EQ(sent.roundTrips, 1);
    ASSERT_EQ(sent.kinds.size(), 1u);
    EXPECT_EQ(sent.kinds.begin()->first.rfind("select k, v from t", 0), 0u) << "one simple query, its text whole";
    EXPECT_EQ(rows.NextResult(), false);
    for (const char* failing : {"select k from t where k = 1; select 1 / (k - k) from t where k = 2; select k from t",
                                "select 1 / (k - k) from t where k = 2; select k from t where k = 1",
                                "select k from t where k = 1; select k from t where k = 2; select nothing from t"}) {
        EXPECT_THROW(
            {
                dao::ForwardCursor r = d.OpenForwardResults(failing);
                Results(r);
            },
            dao::Error)
            << failing;
        EXPECT_EQ(d.Scalar("select count(*) from t").ToInt32(), 10);
    }
}

// psqlODBC's answer to the NOT NULL columns: one question, its text without
// values, answers for every table the connection sees, on a streamed
// connection and on one of one-trip statements alike; a table not there
// (a name that would end a literal, one made later by another connection)
// is asked again, and read as it stands then.
TEST_P(RunOnce, OneQuestionAnswersEveryTablesNotNullColumns) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "SQLite is asked nothing";
    testsupport::DelayRelay relay(testsupport::PgSocketDir() + "/.s.PGSQL.5432", std::chrono::microseconds(0));
    const std::string connect = ThroughRelay(db_.ConnectString(), relay);
    db_.Sql().Execute("create table \"n'n\" (a integer not null, b integer)");
    db_.Sql().Execute("create table m (c integer, d varchar(4) not null)");
    int round = 0;
    for (const std::string& how :
         {dao::StreamedReadsConnectString(connect), dao::OneTripStatementsConnectString(connect)}) {
        const std::string later = "later" + std::to_string(++round);
        dao::Database d(how);
        d.Scalar("select 1");
        relay.Take();
        EXPECT_TRUE(d.NotNullColumn("n'n", "a"));
        EXPECT_FALSE(d.NotNullColumn("n'n", "b"));
        EXPECT_FALSE(d.NotNullColumn("m", "c"));
        EXPECT_TRUE(d.NotNullColumn("m", "d"));
        EXPECT_EQ(relay.Take().roundTrips, 1) << how;
        EXPECT_FALSE(d.NotNullColumn("n'n' or true or '", "a"));
        EXPECT_FALSE(d.NotNullColumn(later, "e"));
        db_.Sql().Execute("create table " + later + " (e integer not null)");
        EXPECT_TRUE(d.NotNullColumn(later, "e")) << "made by another connection";
        const testsupport::DelayRelay::Tally sent = relay.Take();
        EXPECT_EQ(sent.roundTrips, 3) << how;
        EXPECT_EQ(sent.statements, 3) << how;
        for (const auto& [kind, n] : sent.kinds) EXPECT_EQ(kind.rfind("select c.relname", 0), 0u) << kind;
    }
}

// The same question sent by a caller as one select of its own text: the one
// round trip answers it, the connection keeps the answer as if it had asked
// (and offers the question no more), and a table not in it is still asked,
// as another connection made it since.
TEST_P(RunOnce, TheNotNullQuestionRidesInACallersText) {
    if (GetParam() != Backend::Postgres) {
        EXPECT_EQ(db_.Sql().NotNullQuestion(), "") << "SQLite is asked nothing";
        return;
    }
    testsupport::DelayRelay relay(testsupport::PgSocketDir() + "/.s.PGSQL.5432", std::chrono::microseconds(0));
    db_.Sql().Execute("create table m (c integer, d varchar(4) not null)");
    dao::Database d(dao::StreamedReadsConnectString(ThroughRelay(db_.ConnectString(), relay)));
    d.Scalar("select 1");
    const std::string question = d.NotNullQuestion();
    ASSERT_FALSE(question.empty());
    relay.Take();
    dao::ForwardCursor rows = d.OpenForwardResults("select count(*) from m; " + question + "; select 2");
    EXPECT_EQ(rows.Field(0).ToInt32(), 0);
    ASSERT_TRUE(rows.NextResult());
    d.TakeNotNullAnswer(rows);
    ASSERT_TRUE(rows.NextResult());
    EXPECT_EQ(rows.Field(0).ToInt32(), 2);
    EXPECT_FALSE(rows.NextResult());
    EXPECT_TRUE(d.NotNullColumn("m", "d"));
    EXPECT_FALSE(d.NotNullColumn("m", "c"));
    EXPECT_EQ(d.NotNullQuestion(), "");
    EXPECT_EQ(relay.Take().roundTrips, 1);
    db_.Sql().Execute("create table later (e integer not null)");
    EXPECT_TRUE(d.NotNullColumn("later", "e")) << "made by another connection";
    EXPECT_EQ(relay.Take().roundTrips, 1);
    // A result of another shape is no answer.
    dao::ForwardCursor other = d.OpenForwardResults("select 1");
    EXPECT_THROW(d.TakeNotNullAnswer(other), RuntimeError);
}

INSTANTIATE_TEST_SUITE_P(Backends, RunOnce, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
