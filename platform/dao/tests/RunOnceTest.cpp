// Statements run once: without values they run directly, with values they
// are prepared so that the server types each value from where it stands. A
// function that takes only a 32-bit integer shows which: PostgreSQL finds no
// substr(text, bigint, integer).
#include <gtest/gtest.h>

#include <memory>
#include <string>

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

INSTANTIATE_TEST_SUITE_P(Backends, RunOnce, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
