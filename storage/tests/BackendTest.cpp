// The connection and statement layer, run live on every back end.
#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/oleaut/Variant.h"
#include "storage/sltable.h"
#include "storage/sulkan3.h"
#include "storage/tests/BackendFixture.h"
#include "toolkit/runtime/tk.h"

namespace {

// SetUp has already connected conn_ once, so the count starts at 1. The extra connect() makes it
// 2, the first disconnect() takes it back to 1 with the connection still usable, and the second
// drops it to 0 and closes. A further disconnect() has nothing left to release and returns 0.
TEST_P(BackendTest, ConnectsAreCounted) {
    EXPECT_TRUE(conn_->is_connected());
    EXPECT_STREQ(conn_->get_dbms_name(), pg() ? "PostgreSQL" : "SQLite");
    EXPECT_STREQ(conn_->get_string(), constr_.c_str());
    EXPECT_EQ(conn_->connect(), 1);
    EXPECT_EQ(conn_->disconnect(), 1);
    EXPECT_TRUE(conn_->is_connected());
    EXPECT_EQ(Scalar("select 1"), "1");
    EXPECT_EQ(conn_->disconnect(), 1);
    EXPECT_FALSE(conn_->is_connected());
    EXPECT_EQ(conn_->disconnect(), 0);
    // Closing leaves the object itself valid and its string in place, which is why connect()
    // without arguments can open it again just below.
    EXPECT_TRUE(conn_->is_valid());
    // A new string on a connected connection reconnects and counts once more.
    ASSERT_EQ(conn_->connect(), 1);
    // The text is the same as before, yet setting it makes the next connect() go through the
    // reconnect path. The count goes from 1 to 2, so two disconnects are needed before
    // is_connected() turns false.
    conn_->set_string(constr_.c_str());
    ASSERT_EQ(conn_->connect(), 1);
    EXPECT_EQ(Scalar("select 2"), "2");
    EXPECT_EQ(conn_->disconnect(), 1);
    EXPECT_TRUE(conn_->is_connected());
    EXPECT_EQ(conn_->disconnect(), 1);
    EXPECT_FALSE(conn_->is_connected());
}

// The result of connect() is not checked on purpose of this test: only the logged text matters,
// whether or not the back end accepts the extra PWD entry. SetUp ends with log_.clear(), so
// log_[0] is the first message of this connect. It arrives although display_info(0) is set.
TEST_P(BackendTest, ConnectLogsTheStringWithoutPassword) {
    SL_CONNECT c(&env_);
    const std::string s = constr_ + "PWD=topsecret;";
    c.connect(s.c_str());
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_[0].kind, SL_LOG_INFO);
    EXPECT_EQ(log_[0].text.find("topsecret"), std::string::npos);
    EXPECT_NE(log_[0].text.find("PWD=*****"), std::string::npos);
}

// transact(3) and transact(4) fail while no transaction is open. After transact(2) opens one, 4
// discards the inserted row, so the count stays 0, and 3 keeps it, so the count is 1. transact(1)
// returns the connection to autocommit between the rounds, and the unknown code 9 is refused.
TEST_P(BackendTest, TransactionsCommitAndRollBack) {
    ASSERT_EQ(Run("create table t (a integer)"), 1);
    EXPECT_EQ(conn_->transact(3), 0);
    EXPECT_EQ(conn_->transact(4), 0);
    ASSERT_EQ(conn_->transact(2), 1);
    ASSERT_EQ(Run("insert into t values (1)"), 1);
    ASSERT_EQ(conn_->transact(4), 1);
    ASSERT_EQ(conn_->transact(1), 1);
    EXPECT_EQ(Scalar("select count(*) from t"), "0");
    ASSERT_EQ(conn_->transact(2), 1);
    ASSERT_EQ(Run("insert into t values (2)"), 1);
    ASSERT_EQ(conn_->transact(3), 1);
    ASSERT_EQ(conn_->transact(1), 1);
    EXPECT_EQ(Scalar("select count(*) from t"), "1");
    EXPECT_EQ(conn_->transact(9), 0);
}

// Selects are no writes; every other statement, a prepared one run again
// and the end of a transaction are: readers that keep rows compare the count.
TEST_P(BackendTest, WritesAreCountedApartFromSelects) {
    ASSERT_EQ(Run("create table t (a integer)"), 1);
    // The counter is asked for without naming a connection, so statements run earlier may already
    // be in it. The checks therefore compare with a value taken just before the step under test.
    auto writes = [] { return sl_statement_counts().writes; };
    unsigned long before = writes();
    // The leading blanks are deliberate: a select must be recognised as a read even when its text
    // does not start with the keyword.
    EXPECT_EQ(Scalar("  select count(*) from t"), "0");
    EXPECT_EQ(writes(), before);
    ASSERT_EQ(Run("insert into t values (1)"), 1);
    EXPECT_EQ(writes(), before + 1);
    SL_STATEMENT s(conn_, 0, 1, 0);
    ASSERT_EQ(s.prepare_no_fmt("update t set a = a + 1"), 1);
    // Taken after prepare_no_fmt, so only the two executions are measured. One prepared update run
    // twice has to count as two writes.
    before = writes();
    ASSERT_EQ(s.execute(), 1);
    ASSERT_EQ(s.execute(), 1);
    EXPECT_EQ(writes(), before + 2);
    ASSERT_EQ(conn_->transact(2), 1);
    // The rollback and the return to autocommit add one between them, although no statement ran
    // inside the transaction. Counting both calls would give before + 2.
    before = writes();
    ASSERT_EQ(conn_->transact(4), 1);
    ASSERT_EQ(conn_->transact(1), 1);
    EXPECT_EQ(writes(), before + 1);
    // Autocommit turned on over a transaction that wrote commits it.
    ASSERT_EQ(conn_->transact(2), 1);
    ASSERT_EQ(Run("insert into t values (2)"), 1);
    // Taken after the insert, so the one write seen below is the commit that transact(1) performs.
    // The final count of 2 shows that the row was kept and not rolled back.
    before = writes();
    ASSERT_EQ(conn_->transact(1), 1);
    EXPECT_EQ(writes(), before + 1);
    EXPECT_EQ(Scalar("select count(*) from t"), "2");
}

TEST_P(BackendTest, TypeNamesMakeWorkingTables) {
    // Each answer lasts until the next call.
    ASSERT_NE(conn_->get_typename(1, 20, 0), nullptr);
    const std::string ch = conn_->get_typename(1, 20, 0);
    EXPECT_NE(ch.find("(20)"), std::string::npos) << ch;
    // A null answer becomes an empty string here, because building a std::string from a null
    // pointer is undefined. A missing type name then fails the find() check below instead of
    // crashing the test.
    const std::string dec = conn_->get_typename(3, 10, 2) ? conn_->get_typename(3, 10, 2) : "";
    // SQLite has no DECIMAL: a text one character wider than the precision stands in.
    EXPECT_NE(dec.find(pg() ? "(10,2)" : "(11)"), std::string::npos) << dec;
    // Only PostgreSQL's name is checked. An empty name on SQLite still gives a valid create
    // statement below, since SQLite accepts a column without a type.
    const std::string ts = conn_->get_typename(93, 0, 0) ? conn_->get_typename(93, 0, 0) : "";
    if (pg()) {
        EXPECT_EQ(ts, "timestamp");
    }
    const std::string in = conn_->get_typename(4, 0, 0) ? conn_->get_typename(4, 0, 0) : "";
    const std::string dbl = conn_->get_typename(8, 0, 0) ? conn_->get_typename(8, 0, 0) : "";
    ASSERT_FALSE(in.empty());
    ASSERT_FALSE(dbl.empty());
    // The names are only useful if the back end accepts them as written, so they are pasted into a
    // real create statement. A row is then stored and found again by its timestamp.
    const std::string create = "create table typed (c " + ch + ", d " + dec + ", t " + ts + ", i " +
                               in + ", r " + dbl + ")";
    ASSERT_EQ(Run(create.c_str()), 1) << create << ": " << env_.get_error_text();
    ASSERT_EQ(Run("insert into typed values ('abc', 12.25, {ts '2005-01-10 12:00:00'}, 7, 0.5)"), 1)
        << env_.get_error_text();
    EXPECT_EQ(Scalar("select i from typed where t = {ts '2005-01-10 12:00:00'}"), "7");
}

TEST_P(BackendTest, DiagnosticsReachTheCallbacks) {
    // The expected code depends on the back end for the misspelt statement, because the two
    // drivers classify a syntax error differently. The missing table has to map to the same code
    // on both.
    struct Case {
        const char* sql;
        SL_ERROR code;
    } cases[] = {
        {"select * from no_such_table", SL_ERR_TABLE_NOT_FOUND},
        {"selec 1", pg() ? SL_ERR_ODBC : SL_ERR_GENERAL},
    };
    // Keeps only the errors of log_. SetUp leaves warnings switched on, so the log may hold other
    // kinds of message, and e[0] below must be the first error.
    auto errors = [&] {
        std::vector<Logged> out;
        for (const Logged& l : log_)
            if (l.kind == SL_LOG_ERROR) out.push_back(l);
        return out;
    };
    for (const Case& c : cases) {
        log_.clear();
        SL_STATEMENT s(conn_, 0, 1, 0);
        EXPECT_EQ(s.execute_no_fmt(c.sql), 0) << c.sql;
        EXPECT_EQ(env_.get_error(), c.code) << c.sql << ": " << env_.get_error_text();
        const auto e = errors();
        ASSERT_FALSE(e.empty()) << c.sql;
        EXPECT_EQ(e[0].code, c.code);
        // An SQLSTATE is five characters long, so this also catches an empty state, which Collect
        // stores when it is handed a null pointer.
        EXPECT_EQ(e[0].state.size(), 5u);
        // rfind with position 0 can match only at the start of the text, so this is a prefix test.
        EXPECT_EQ(std::string(env_.get_error_text()).rfind("SQL Error State:", 0), 0u);
    }
    // Switched off: no callback, but the code is still kept.
    log_.clear();
    // This silences the callback for one code only. It need not be switched back on, because
    // GoogleTest builds a new fixture, and with it a new env_, for each test.
    env_.report_error(SL_ERR_TABLE_NOT_FOUND, 0);
    SL_STATEMENT s(conn_, 0, 1, 0);
    EXPECT_EQ(s.execute_no_fmt("select * from no_such_table"), 0);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(env_.get_error(), SL_ERR_TABLE_NOT_FOUND);
    // A statement that succeeds has to reset the stored code, otherwise callers would read the
    // failure of an earlier statement as their own.
    EXPECT_EQ(Scalar("select 1"), "1");
    EXPECT_EQ(env_.get_error(), SL_ERR_NONE);
}

// Column lookup counts from 1 and ignores case, and 0 stands for both an unknown name and an
// ambiguous one. Here id occurs in columns 1 and 2, so the bare name gives 0, while a.id gives 1
// and B.ID gives 2.
TEST_P(BackendTest, AmbiguousNamesNeedTheirTable) {
    ASSERT_EQ(Run("create table a (id integer, x integer)"), 1);
    ASSERT_EQ(Run("create table b (id integer, y integer)"), 1);
    ASSERT_EQ(Run("insert into a values (1, 10)"), 1);
    ASSERT_EQ(Run("insert into b values (1, 20)"), 1);
    SL_STATEMENT s(conn_, 0, 1, 0);
    ASSERT_EQ(s.execute("select a.id, b.id, x, y from a, b where a.id = b.id"), 1);
    ASSERT_EQ(s.get_numcols(), 4);
    EXPECT_EQ(s.get_colindex("x"), 3);
    EXPECT_EQ(s.get_colindex("Y"), 4);
    EXPECT_EQ(s.get_colindex("nothing"), 0);
    // The remaining checks depend on the driver naming the table each result column came from.
    // Without that the two id columns cannot be told apart, so the test stops here as skipped.
    if (!*s.get_tabname(1)) GTEST_SKIP() << "the driver names no tables of result columns";
    EXPECT_EQ(s.get_colindex("id"), 0);
    EXPECT_EQ(s.get_colindex("a.id"), 1);
    EXPECT_EQ(s.get_colindex("B.ID"), 2);
    // The column name is qualified here because id alone would be ambiguous. get_qualname gives
    // the table as well for x, which is unique without it.
    EXPECT_STREQ(s.get_colname(1), "a.id");
    EXPECT_STREQ(s.get_qualname(3), "a.x");
}

// One select is prepared and bound once, then run for three keys. InsertNames numbers the rows
// from 1, so id i belongs to the text "value" followed by i: key 17 must give "value17".
TEST_P(BackendTest, PreparedOnceRunManyTimes) {
    ASSERT_EQ(Run("create table k (id integer, name varchar(20))"), 1);
    std::vector<std::string> names;
    for (int i = 1; i <= 25; ++i) names.push_back("value" + std::to_string(i));
    InsertNames("k", names);
    int32_t id = 0;
    long idInd = 0;
    SL_STATEMENT sel(conn_, 0, 1, 0);
    ASSERT_EQ(sel.prepare("select name from k where id = ?"), 1);
    // The binding keeps the addresses of id and idInd, not their values. Both must outlive the
    // executions, and assigning id before execute() is all it takes to look up another key.
    ASSERT_EQ(sel.bind_param(1, kParamInput, SL_C_SLONG, kSqlInteger, 0, 0, &id, 0, &idInd), 1);
    for (int i : {3, 17, 25}) {
        id = i;
        ASSERT_EQ(sel.execute(), 1);
        ASSERT_EQ(sel.fetch(kFetchNext), 1);
        char out[32] = {};
        long ind = 0;
        ASSERT_EQ(sel.get_data(1, SL_C_CHAR, out, sizeof out, &ind), 1);
        EXPECT_EQ(std::string(out), "value" + std::to_string(i));
        EXPECT_EQ(sel.fetch(kFetchNext), 0);
        // Finishes the result so that the statement can run again. The prepared text and the bound
        // parameter stay, as the next pass calls execute() without preparing or binding.
        sel.end(0);
    }
    // Fixed lengths by type; CHAR has none.
    char c[4];
    long ind = 0;
    EXPECT_EQ(sel.get_data(1, SL_C_CHAR, c, -2, &ind), 0);
    // Not updatable: no positioned write.
    EXPECT_EQ(sel.update(0), 0);
    EXPECT_EQ(sel.del(0), 0);
}

// Parameters reach the server as the values they are, whoever writes them
// into the statement; on PostgreSQL a statement costs one round trip, with
// no plan left on the server to deallocate.
TEST_P(BackendTest, ParametersKeepEveryCharacterAndLeaveNoPlanBehind) {
    ASSERT_EQ(Run("create table q (id integer, name varchar(40))"), 1);
    // Texts that would change the statement if they were pasted into it carelessly: a quote, a
    // backslash, a closing quote followed by a second statement, marks that look like parameters,
    // and multi-byte UTF-8.
    const std::vector<std::string> values = {"O'Brien", "back\\slash", "x'); drop table q; --", "$1 ? :a",
                                             "\xc3\xbc\xe2\x82\xac", ""};
    InsertNames("q", values);
    char name[41] = {};
    long nameInd = kNts;
    SL_STATEMENT sel(conn_, 0, 1, 0);
    ASSERT_EQ(sel.prepare("select id from q where name = ?"), 1);
    ASSERT_EQ(sel.bind_param(1, kParamInput, SL_C_CHAR, 12, 40, 0, name, sizeof name, &nameInd), 1);
    // InsertNames gave the rows ids 1 to 6 in list order, so counting along with the loop yields
    // the id each value has to find. The second fetch() must fail, since no two values are equal.
    int32_t expected = 0;
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        ++expected;
        std::snprintf(name, sizeof name, "%s", v.c_str());
        ASSERT_EQ(sel.execute(), 1) << env_.get_error_text();
        ASSERT_EQ(sel.fetch(kFetchNext), 1);
        int32_t got = 0;
        long ind = 0;
        ASSERT_EQ(sel.get_data(1, SL_C_SLONG, &got, 0, &ind), 1);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(sel.fetch(kFetchNext), 0);
        sel.end(0);
    }
    // All six rows are still there, so the value that spells out a drop table was stored as text
    // and not run.
    EXPECT_EQ(Scalar("select count(*) from q"), "6");
    if (pg()) {
        // That view lists the prepared statements of the asking session, and Scalar asks through
        // conn_, the session that sel was prepared on. sel is still alive at this point, so a plan
        // kept for it on the server would be counted.
        EXPECT_EQ(Scalar("select count(*) from pg_prepared_statements"), "0");
    }
}

TEST_P(BackendTest, BlockFetchingReadsRowsets) {
    ASSERT_EQ(Run("create table r (v integer)"), 1);
    SL_STATEMENT ins(conn_, 0, 1, 0);
    for (int i = 0; i < 25; ++i) ASSERT_EQ(ins.execute("insert into r values (%d)", i), 1);
    // One element is one row of the rowset. Value and indicator sit side by side, so the distance
    // from one row's value to the next is sizeof(Row), which is what the statement below is told.
    struct Row {
        int32_t v;
        long ind;
    } rows[10];
    // Ten rows a fetch, bound by row: bind_col gets only the addresses in rows[0], and row i is
    // written i * sizeof(Row) bytes further on. The array must therefore have at least as many
    // elements as the rowset.
    SL_STATEMENT s(conn_, 0, 10, sizeof(Row));
    ASSERT_EQ(s.execute("select v from r order by v"), 1);
    ASSERT_EQ(s.bind_col(1, SL_C_SLONG, &rows[0].v, 4, &rows[0].ind), 1);
    std::vector<int> seen;
    std::vector<unsigned long> sizes;
    while (s.fetch(kFetchNext)) {
        sizes.push_back(s.get_rows_fetched());
        // The loop is limited by the rows actually fetched. The third fetch brings 5, and the
        // elements from 5 on could still hold values of the second block.
        for (unsigned long i = 0; i < s.get_rows_fetched(); ++i) seen.push_back(rows[i].v);
    }
    // 25 rows at 10 a fetch come as 10, 10 and 5. A short last block still counts as a successful
    // fetch, and only the call after it ends the loop.
    EXPECT_EQ(sizes, (std::vector<unsigned long>{10, 10, 5}));
    ASSERT_EQ(seen.size(), 25u);
    EXPECT_EQ(seen[24], 24);
    EXPECT_EQ(s.get_rowstatus(9), 3) << "rows past the last are NOROW";
}

// The semicolon within 'a;b' belongs to the value, while the one between the statements separates
// them. The closing semicolon must not produce an empty third statement that fails.
TEST_P(BackendTest, ExecutemSplitsOutsideQuotes) {
    SL_STATEMENT s(conn_, 0, 1, 0);
    ASSERT_EQ(s.executem("create table m (t varchar(10)); insert into m values ('a;b');"), 1)
        << env_.get_error_text();
    EXPECT_EQ(Scalar("select t from m"), "a;b");
    // Blanks alone hold no statement, and running nothing is reported as 0.
    EXPECT_EQ(s.executem("   "), 0);
    // Long statement texts are formatted again into a larger buffer.
    std::string pad(12000, ' ');
    // The 12000 blanks also separate select from 42, so the text stays valid only if it is
    // formatted in full: a cut text would lose the number at its end.
    ASSERT_EQ(s.execute("select%s%d", pad.c_str(), 42), 1);
    ASSERT_EQ(s.fetch(kFetchNext), 1);
    int32_t v = 0;
    long ind = 0;
    // The length code -2 stands for the fixed size of the C type, so no byte count is needed for
    // an SL_C_SLONG.
    ASSERT_EQ(s.get_data(1, SL_C_SLONG, &v, -2, &ind), 1);
    EXPECT_EQ(v, 42);
}

// The statements are written in the Transact-SQL manner, with bracketed names, TOP, ISNULL,
// DATEPART, an OPTION hint, delete without from and # tables. They must give the same answers on
// both back ends, so the checks look at results and not at translated text.
TEST_P(BackendTest, DialectRunsLive) {
    // order and desc are SQL keywords, so the statement works only if the bracketed names reach
    // the back end as quoted names.
    ASSERT_EQ(Run("create table [order] ([desc] varchar(10), n integer, ts timestamp)"), 1)
        << env_.get_error_text();
    SL_STATEMENT ins(conn_, 0, 1, 0);
    // The counter is used for the text, for n and for the month, so row 3 is dated 2005-03-10.
    // That is where the 3 expected from DATEPART(month) comes from, and why the April date finds n
    // = 4.
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(ins.execute("insert into [order] values ('v%d', %d, {ts '2005-0%d-10 12:00:00'})", i, i, i), 1)
            << env_.get_error_text();
    // The sixth row has no text and no date. It gives ISNULL something to replace, and it is the
    // row that TOP 1 finds in descending order.
    ASSERT_EQ(Run("insert into [order] values (null, 6, null)"), 1);
    struct Case {
        const char* sql;
        const char* expect;
    } cases[] = {
        {"select top 1 n from [order] order by n desc", "6"},
        {"select ISNULL([desc], 'none') from [order] where n = 6", "none"},
        {"select DATEPART(month, ts) from [order] where n = 3", "3"},
        {"select DATEPART(hour, ts) from [order] where n = 3", "12"},
        {"select n from [order] where ts = {ts '2005-04-10 12:00:00'}", "4"},
        {"select count(*) from [order] OPTION (LOOP JOIN)", "6"},
    };
    for (const Case& c : cases) EXPECT_EQ(Scalar(c.sql), c.expect) << c.sql << ": " << env_.get_error_text();
    ASSERT_EQ(Run("delete [order] where n = 6"), 1);
    EXPECT_EQ(Scalar("select count(*) from [order]"), "5");
    // A name that carries the connection's own database and dbo has to lead to the same table. The
    // database part matters: other.dbo.t is refused further down.
    const std::string qualified =
        std::string("select count(*) from ") + conn_->get_database_name() + ".dbo.[order]";
    if (pg()) {
        EXPECT_EQ(Scalar(qualified.c_str()), "5");
    }
    ASSERT_EQ(Run("create table #scratch (a integer)"), 1) << env_.get_error_text();
    ASSERT_EQ(Run("insert into #scratch values (1)"), 1);
    EXPECT_EQ(Scalar("select count(*) from #scratch"), "1");
    // SQLite numbers an integer primary key by itself when an insert leaves it out. PostgreSQL
    // does not, so a sequence is set as the default of id before the first insert.
    ASSERT_EQ(Run("create table ident (id integer primary key, v integer)"), 1);
    if (pg()) {
        SL_STATEMENT m(conn_, 0, 1, 0);
        ASSERT_EQ(m.executem("create sequence ident_seq; alter table ident alter column id set default "
                             "nextval('ident_seq')"),
                  1);
    }
    ASSERT_EQ(Run("insert into ident (v) values (5)"), 1);
    ASSERT_EQ(Run("insert into ident (v) values (6)"), 1);
    // Two rows went into an empty table, so the last number handed out is 2.
    unsigned long last = 0;
    ASSERT_EQ(conn_->get_last_autoincrement(&last), 1) << env_.get_error_text();
    EXPECT_EQ(last, 2u);
    // Refused before reaching the driver.
    for (const char* sql : {"exec sp_who", "declare @x int", "select 1 from dual", "select 1 from other.dbo.t"}) {
        // Cleared for each statement so that log_[0] belongs to the current one. The error must
        // come with a message as well as the return value 0.
        log_.clear();
        EXPECT_EQ(Run(sql), 0) << sql;
        ASSERT_FALSE(log_.empty()) << sql;
        EXPECT_EQ(log_[0].kind, SL_LOG_ERROR);
    }
}


// id key, name, ts, value1 ... value24.
struct MeterTable {
    // Four described columns stand for 27 in the database. The last is a group: "value%d" with the
    // count 24 spreads over value1 to value24, and its values move together as one array of 24
    // doubles.
    SL_COLINFOHEADER header{0, 4};
    SL_TABLEDEF def{1};
    explicit MeterTable(SL_CONNECT* c, SL_TABLECACHE* cache = nullptr) {
        *header.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "id", nullptr, nullptr, 0};
        *header.colinfo(1) = {SL_FIELD, SL_C_CHAR, 0, 20, 20, 0, 12, "name", nullptr, "Name", 0};
        *header.colinfo(2) = {SL_FIELD, SL_C_TYPE_TIMESTAMP, 0, -2, 0, 0, 93, "ts", nullptr, nullptr, 0};
        *header.colinfo(3) = {SL_GROUP, SL_C_DOUBLE, 0, -2, 0, 0, 8, "value%d", nullptr, nullptr, 24};
        // def points at the header in the same object. A copied MeterTable would still refer to
        // the header of the original, so the tests pass &m.def and keep m alive for as long as its
        // tables.
        def.connect = c;
        def.header = &header;
        def.cache = cache;
        def.name = "meter";
    }
};

// A table that does not exist yet still answers from its description, which is what create()
// builds it from. The same object can be opened afterwards, so the earlier miss must not stick to
// it.
TEST_P(BackendTest, TableMissingThenCreated) {
    MeterTable m(conn_);
    SL_TABLE t(&m.def);
    log_.clear();
    EXPECT_EQ(t.get_numcols(), 4);
    EXPECT_TRUE(log_.empty()) << "a missing table is reported to nobody";
    ASSERT_EQ(t.create(), 1) << env_.get_error_text();
    ASSERT_EQ(t.open(0), 1);
    EXPECT_EQ(t.get_numcols(), 4);
    EXPECT_STREQ(t.get_uicolname(1), "Name");
    EXPECT_EQ(Scalar("select count(*) from meter"), "0");
    // On an empty table all() finds no row to stand on, so it returns 0, and both can_get() and
    // next() report that there is none.
    EXPECT_EQ(t.all(), 0);
    EXPECT_EQ(t.can_get(), 0);
    EXPECT_EQ(t.next(), 0);
}

TEST_P(BackendTest, TableRowsRoundTrip) {
    MeterTable m(conn_);
    {
        // A separate object creates the table and is gone before t is built, so t meets a table
        // that already exists.
        SL_TABLE maker(&m.def);
        ASSERT_EQ(maker.create(), 1) << env_.get_error_text();
    }
    SL_TABLE t(&m.def);
    // Opened as updatable because rows are changed and deleted further down. Tests that only
    // insert open with 0.
    ASSERT_EQ(t.open(SL_STMT_UPDATABLE), 1);
    double values[24];
    // Quarters are exact in binary, so the values can be compared with == after the round trip,
    // such as back[23] with 23.25.
    for (int k = 0; k < 24; ++k) values[k] = k + 0.25;
    TK_TIMESTAMP_STRUCT ts{2005, 1, 10, 12, 0, 0, 0};
    double ole = 0;
    // The OLE form counts days, with the time as a fraction, so noon on 2005-01-10 is 38362.5.
    // Adding the id below dates the rows one, two and three days later at the same hour.
    ASSERT_EQ(tk_timestamp_to_date(&ts, &ole), 1);
    for (int id = 1; id <= 3; ++id) {
        // An edit is opened by insert(), filled by set() and sent by update(). Afterwards nothing
        // is pending, which is why the lone update() after the loop returns 0.
        ASSERT_EQ(t.insert(0), 1);
        const Variant vid(int32_t{id});
        ASSERT_EQ(t.set(0, SL_C_VARIANT, &vid), 1);
        // Row 2 never gets a name, so the column is left to become NULL. The reading loop below
        // takes its NULL branch for this row.
        if (id != 2) {
            const Variant name(std::string("meter \xC3\xA9") + std::to_string(id));
            ASSERT_EQ(t.set("name", SL_C_VARIANT, &name), 1);
        }
        const Variant when = Variant::Date(ole + id);
        ASSERT_EQ(t.set(2, SL_C_VARIANT, &when), 1);
        // The first element is overwritten with the id to make the group differ from row to row. A
        // stale buffer from another row would show up in back[0].
        values[0] = id;
        ASSERT_EQ(t.set(3, -1, values), 1);
        ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    }
    EXPECT_EQ(t.update(), 0) << "no edit pending";

    // Key finds: each row by its id, the prepared select run again.
    for (int id : {3, 1, 2}) {
        // With -1 the values are matched against the key. The ids are asked for out of order, so
        // each row has to come from a new search and not from stepping on.
        ASSERT_EQ(t.find(-1, id), 1) << id;
        int32_t got = 0;
        ASSERT_EQ(t.get(0, SL_C_SLONG, &got), 1);
        EXPECT_EQ(got, id);
        Variant name;
        if (id == 2) {
            EXPECT_EQ(t.get(1, SL_C_VARIANT, &name), 0);
            EXPECT_TRUE(name.IsNull());
            EXPECT_EQ(t.is_null(1), 1);
            // The buffer starts with an x so that the check can tell an emptied text from an
            // untouched one: for NULL, get() returns 0 but still writes an empty string.
            char text[32] = {'x'};
            EXPECT_EQ(t.get(1, SL_C_CHAR, text), 0);
            EXPECT_STREQ(text, "");
        } else {
            ASSERT_EQ(t.get(1, SL_C_VARIANT, &name), 1);
            EXPECT_EQ(name.ToString(), std::string("meter \xC3\xA9") + std::to_string(id));
        }
        Variant when;
        ASSERT_EQ(t.get(2, SL_C_VARIANT, &when), 1);
        EXPECT_EQ(when.Type(), vtDate);
        EXPECT_DOUBLE_EQ(when.RawDouble(), ole + id);
        double back[24];
        ASSERT_EQ(t.get(3, -1, back), 1);
        EXPECT_EQ(back[0], id);
        EXPECT_EQ(back[23], 23.25);
        EXPECT_EQ(t.next(), 0);
    }
    EXPECT_EQ(t.find(-1, 99), 0);
    // The index equal to the column count is one past the last column, and SL_NOCOLUMN is no
    // column at all. Both must be turned down with 0.
    EXPECT_EQ(t.is_null(t.get_numcols()), 0);
    EXPECT_EQ(t.get(SL_NOCOLUMN, SL_C_SLONG, values), 0);

    // Condition finds with order, and moving through the rows.
    const unsigned short byId[] = {0};
    // The order is by column index and stays with the table. It applies to the condition find,
    // which gives 2 and then 3, and to the all() after it.
    ASSERT_EQ(t.vorder(1, byId), 1);
    ASSERT_EQ(t.wfind("id >= %d", 2), 1);
    int32_t id = 0;
    t.get(0, SL_C_SLONG, &id);
    EXPECT_EQ(id, 2);
    ASSERT_EQ(t.next(), 1);
    t.get(0, SL_C_SLONG, &id);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(t.next(), 0);
    ASSERT_EQ(t.all(), 1);
    int rows = 1;
    while (t.next()) ++rows;
    EXPECT_EQ(rows, 3);

    // Change and delete by the key values read.
    ASSERT_EQ(t.find(-1, 2), 1);
    ASSERT_EQ(t.change(2), 1);
    const Variant renamed(std::string("renamed"));
    ASSERT_EQ(t.set(1, SL_C_VARIANT, &renamed), 1);
    ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select name from meter where id = 2"), "renamed");
    // The row is removed behind the back of t, which still holds its key values. The next change
    // can be prepared as usual, but its update matches no row and has to return 0 instead of
    // passing as done.
    ASSERT_EQ(Run("delete from meter where id = 2"), 1);
    ASSERT_EQ(t.change(2), 1);
    ASSERT_EQ(t.set(1, SL_C_VARIANT, &renamed), 1);
    EXPECT_EQ(t.update(), 0) << "touching no row fails";
    ASSERT_EQ(t.find(-1, 3), 1);
    ASSERT_EQ(t.del(), 1);
    EXPECT_EQ(Scalar("select count(*) from meter"), "1");
    // The first del() leaves the key of row 3 in t, so a second one looks for the same row and
    // finds nothing. Of the three rows only id 1 is left.
    EXPECT_EQ(t.del(), 0) << "already gone";
}

TEST_P(BackendTest, SharedCacheResolvesOnce) {
    ASSERT_EQ(Run("create table meter (id integer primary key, name varchar(20), ts timestamp)"), 1);
    for (int i = 1; i <= 24; ++i) {
        // Adds value1 to value24 one at a time, so the table matches the description in MeterTable
        // without having been made by create().
        const std::string add = "alter table meter add value" + std::to_string(i) + " float";
        ASSERT_EQ(Run(add.c_str()), 1);
    }
    SL_TABLECACHE cache;
    MeterTable m(conn_, &cache);
    SL_TABLE a(&m.def), b(&m.def);
    // a and b share one definition and one cache. The first resolves the layout and the second
    // takes it over, so the counter stops at 1 and both have the same bind length.
    EXPECT_EQ(cache.get_resolutions(), 1);
    EXPECT_EQ(a.get_numcols(), 4);
    EXPECT_EQ(a.get_bindlength(), b.get_bindlength());
    // Undescribed: every result column with its default type.
    SL_TABLEDEF bare(1);
    bare.connect = conn_;
    bare.name = "meter";
    SL_TABLE u(&bare);
    // Without a header the columns are taken as the database has them: id, name and ts plus 24
    // single values make 27, where the description above counts 4.
    EXPECT_EQ(u.get_numcols(), 27);
    EXPECT_EQ(u.get_coltype(0), SL_C_SLONG);
    EXPECT_EQ(u.get_coltype(1), SL_C_CHAR);
    EXPECT_EQ(u.get_coltype(2), SL_C_TYPE_TIMESTAMP);
    EXPECT_EQ(u.get_coltype(3), SL_C_DOUBLE) << "undescribed float binds as double";
    ASSERT_EQ(u.open(0), 1);
    ASSERT_EQ(u.insert(0), 1);
    const int32_t id = 5;
    // A third has no finite binary or decimal form, so digits lost on the way through the driver
    // become visible.
    const double v = 1.0 / 3;
    ASSERT_EQ(u.set(0, SL_C_SLONG, &id), 1);
    ASSERT_EQ(u.set("value7", SL_C_DOUBLE, &v), 1);
    ASSERT_EQ(u.update(), 1) << env_.get_error_text();
    ASSERT_EQ(a.open(0), 1);
    ASSERT_EQ(a.find(-1, 5), 1);
    double group[24];
    // The result is 0 because the first element, value1, was never set. The rest of the group is
    // filled all the same: group[6] is value7, which the undescribed table wrote.
    EXPECT_EQ(a.get(3, -1, group), 0) << "value1 is NULL";
    // The SQLite driver passes doubles through text of 15 digits.
    EXPECT_NEAR(group[6], 1.0 / 3, 1e-14);
    // A described column the table lacks leaves the table unusable.
    SL_COLINFOHEADER h(0, 1);
    *h.colinfo(0) = {SL_FIELD, SL_C_SLONG, 0, -2, 0, 0, 4, "nothere", nullptr, nullptr, 0};
    SL_TABLEDEF wrong(1);
    wrong.connect = conn_;
    wrong.header = &h;
    wrong.name = "meter";
    log_.clear();
    SL_TABLE w(&wrong);
    w.get_numcols();  // on PostgreSQL the layout is asked for here
    EXPECT_EQ(env_.get_error(), SL_ERR_COLUMN_NOT_FOUND);
    ASSERT_FALSE(log_.empty());
    EXPECT_NE(log_.back().text.find("nothere"), std::string::npos);
    EXPECT_EQ(w.open(0), 0);
}

// Within a client's call each description of a table found is probed once;
// after the call a column added through another connection is seen.
TEST_P(BackendTest, ATablesDefinitionIsProbedOnceWithinACall) {
    ASSERT_EQ(Run("create table pair (id integer primary key, name varchar(20))"), 1);
    // Reads the count of definition probes. It is compared with the value in before, which makes
    // the expected totals below a running tally: 2, 3, 4 and finally 5.
    auto probes = [] { return sl_statement_counts().probes; };
    SL_TABLEDEF bare(1);
    bare.connect = conn_;
    bare.name = "pair";
    SL_COLINFOHEADER h(0, 1);
    *h.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "id", nullptr, nullptr, 0};
    SL_TABLEDEF described(1);
    described.connect = conn_;
    described.header = &h;
    described.name = "pair";
    SL_TABLEDEF absent(1);
    absent.connect = conn_;
    absent.name = "later";
    const unsigned long before = probes();
    // From here to end_call() a definition that was found is kept and shared by later tables of
    // the same description. The kept definition may miss changes made meanwhile, so its life is
    // limited to the call.
    conn_->begin_call();
    {
        SL_TABLE t(&absent);
        // This is the first probe. Its failure must not be remembered, because the table is
        // created next and the second probe has to find it.
        EXPECT_EQ(t.get_numcols(), 0);
    }
    ASSERT_EQ(Run("create table later (id integer)"), 1);
    {
        SL_TABLE t(&absent);
        EXPECT_EQ(t.get_numcols(), 1) << "a table missing is not kept missing";
    }
    EXPECT_EQ(probes() - before, 2u);
    // Three tables are built one after another on the same description. Only the first one probes,
    // so the tally rises from 2 to 3.
    for (int i = 0; i < 3; ++i) {
        SL_TABLE t(&bare);
        EXPECT_EQ(t.get_numcols(), 2);
    }
    EXPECT_EQ(probes() - before, 2u + 1u);
    {
        SL_TABLE t(&described);
        // The description names only id, but two columns are counted: name, which it leaves out,
        // is added from the table itself. Only the described id is a key.
        EXPECT_EQ(t.get_numcols(), 2);
        EXPECT_EQ(t.get_keycount(), 1);
    }
    EXPECT_EQ(probes() - before, 2u + 2u) << "another description of the table has its own definition";
    conn_->end_call();
    // The change is made through a second connection so that conn_ cannot learn of it from its own
    // statements.
    SL_CONNECT other(&env_);
    ASSERT_EQ(other.connect(constr_.c_str()), 1) << env_.get_error_text();
    {
        SL_STATEMENT s(&other, 0, 1, 0);
        ASSERT_EQ(s.execute_no_fmt("alter table pair add extra integer"), 1) << env_.get_error_text();
    }
    // The SQLite driver describes a statement by the schema its connection
    // last read: a statement that runs reads it anew.
    EXPECT_EQ(Scalar("select count(*) from pair"), "0");
    SL_TABLE t(&bare);
    EXPECT_EQ(t.get_numcols(), 3) << "what a call kept ends with it";
    EXPECT_EQ(probes() - before, 2u + 3u);
}

TEST_P(BackendTest, BulkInsertSendsFullRowsetsAndTheRestAtClose) {
    MeterTable m(conn_);
    SL_TABLE t(&m.def);
    ASSERT_EQ(t.create(), 1);
    ASSERT_EQ(t.set_rowsetsize(10), 1);
    ASSERT_EQ(t.open(0), 1);
    int next = 1;
    // Adds n rows as bulk edits. The ids run on across the calls through next, so the final
    // max(id) equals the row count only if no row was lost or sent twice.
    auto add = [&](int n) {
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(t.insert(SL_EDIT_BULK), 1);
            const int32_t id = next++;
            ASSERT_EQ(t.set(0, SL_C_SLONG, &id), 1);
            ASSERT_EQ(t.update(), 1) << env_.get_error_text();
        }
    };
    add(9);
    // With a rowset of 10, nine updates are only collected and the table is still empty. The tenth
    // fills the rowset and sends it, the next three wait again until the flush makes 13, and
    // close() sends the last two to make 15.
    EXPECT_EQ(Scalar("select count(*) from meter"), "0");
    add(1);
    EXPECT_EQ(Scalar("select count(*) from meter"), "10");
    add(3);
    EXPECT_EQ(Scalar("select count(*) from meter"), "10");
    ASSERT_EQ(t.flush_bulk_insert(), 1);
    EXPECT_EQ(Scalar("select count(*) from meter"), "13");
    // Flushing with nothing pending is a success, so callers need not keep track of whether rows
    // are waiting.
    EXPECT_EQ(t.flush_bulk_insert(), 1);
    add(2);
    EXPECT_EQ(t.close(), 1);
    EXPECT_EQ(Scalar("select count(*) from meter"), "15");
    EXPECT_EQ(Scalar("select max(id) from meter"), "15");
}

TEST_P(BackendTest, WideTableReadsInBlocks) {
    std::string create = "create table wide (id integer";
    for (int c = 1; c < 25; ++c) create += ", c" + std::to_string(c) + " integer";
    create += ")";
    ASSERT_EQ(Run(create.c_str()), 1);
    SL_TABLEDEF bare(1);
    bare.connect = conn_;
    bare.name = "wide";
    SL_TABLE t(&bare);
    ASSERT_EQ(t.get_numcols(), 25);
    // Both writing and reading use rowsets of 8. The 50 rows fill six of them, and the two left
    // over are sent only by the flush below.
    ASSERT_EQ(t.set_rowsetsize(8), 1);
    ASSERT_EQ(t.open(0), 1);
    for (int32_t r = 0; r < 50; ++r) {
        ASSERT_EQ(t.insert(SL_EDIT_BULK), 1);
        for (unsigned short c = 0; c < 25; ++c) {
            // The value encodes its place: row 7, column 24 holds 724. A value read from the wrong
            // row or column of a block is therefore noticed at once.
            const int32_t v = r * 100 + c;
            ASSERT_EQ(t.set(c, SL_C_SLONG, &v), 1);
        }
        ASSERT_EQ(t.update(), 1);
    }
    ASSERT_EQ(t.flush_bulk_insert(), 1);
    const unsigned short first[] = {0};
    t.vorder(1, first);
    ASSERT_EQ(t.all(), 1);
    int rows = 0;
    // all() already stands on the first row, so the body runs before the first next(). Ordering by
    // id, which is r * 100, makes the running count equal the row number.
    do {
        int32_t v = 0;
        ASSERT_EQ(t.get(24, SL_C_SLONG, &v), 1);
        EXPECT_EQ(v, rows * 100 + 24);
        ++rows;
    } while (t.next());
    EXPECT_EQ(rows, 50);
}

// id key, samples: 5 doubles, counts: 3 longs, both arrays in one binary column each.
struct ArrayTable {
    SL_COLINFOHEADER header{0, 3};
    SL_TABLEDEF def{1};
    // The number of samples is a parameter so that a second definition can describe the same
    // stored table with another length, as the test below does with 7.
    ArrayTable(SL_CONNECT* c, uint16_t samples = 5) {
        *header.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "id", nullptr, nullptr, 0};
        *header.colinfo(1) = {SL_ARRAY, SL_C_DOUBLE, 0, -2, 0, 0, -4, "samples", nullptr, nullptr, samples};
        *header.colinfo(2) = {SL_ARRAY, SL_C_SLONG, 0, -2, 0, 0, -4, "counts", nullptr, nullptr, 3};
        def.connect = c;
        def.header = &header;
        def.name = "arrays";
    }
};

Variant DoubleArray(std::vector<double> values) {
    // The bounds are inclusive, so two values give the range 0 to 1.
    SafeArrayRef a = SafeArray::Create1D(vtDouble, 0, static_cast<long>(values.size()) - 1);
    for (size_t k = 0; k < values.size(); ++k) a->At(static_cast<long>(k)) = Variant(values[k]);
    return Variant(a);
}

// Anything that is not an array gives an empty vector, so a wrong type fails the comparison with
// the expected numbers instead of crashing.
std::vector<double> Doubles(const Variant& v) {
    std::vector<double> out;
    if (!v.IsArray()) return out;
    for (const Variant& e : v.RawArray()->Data()) out.push_back(e.ToDouble());
    return out;
}

TEST_P(BackendTest, ArrayColumnsMoveWhole) {
    ArrayTable a(conn_);
    SL_TABLE t(&a.def);
    ASSERT_EQ(t.create(), 1) << env_.get_error_text();
    ASSERT_EQ(t.open(SL_STMT_UPDATABLE), 1) << env_.get_error_text();
    EXPECT_EQ(t.get_numcols(), 3);
    // Fields count array elements singly: 1 for id, 5 for samples and 3 for counts make 9. The
    // size of column 1 is that of its five doubles, 40 bytes.
    EXPECT_EQ(t.get_numfields(), 9);
    EXPECT_EQ(t.get_size(1), 40);
    // Fields are numbered from 0 straight through the columns. Fields 1 to 5 are the samples, so
    // field 5 is column 1 with sub 4, and field 6 starts column 2. Field 9 is one past the end and
    // has no pair.
    struct Field {
        unsigned short field, column, sub;
    } fields[] = {{0, 0, 0}, {1, 1, 0}, {5, 1, 4}, {6, 2, 0}, {8, 2, 2}};
    for (const Field& f : fields) {
        const SL_INDEXPAIR* p = t.get_colfromfield(f.field);
        ASSERT_NE(p, nullptr) << f.field;
        EXPECT_EQ(p->column, f.column) << f.field;
        EXPECT_EQ(p->sub, f.sub) << f.field;
    }
    EXPECT_EQ(t.get_colfromfield(9), nullptr);

    // Each row: how its samples are set and what reads back.
    struct Case {
        int32_t id;
        Variant samples;
        std::vector<double> expect;  // empty: NULL
    } cases[] = {
        {1, DoubleArray({1.5, -2.25, 1e300, 0, 4}), {1.5, -2.25, 1e300, 0, 4}},
        {2, DoubleArray({7, 8}), {7, 8, 0, 0, 0}},  // fewer elements: the rest are zero
        {3, Variant::Null(), {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(t.insert(0), 1);
        ASSERT_EQ(t.set(0, SL_C_SLONG, &c.id), 1);
        ASSERT_EQ(t.set(1, SL_C_VARIANT, &c.samples), 1) << c.id;
        // The three numbers derive from the id, for example 2, 20 and -2, so a row or element
        // mixed up with another shows when they are read back. The code -1 hands over the plain
        // array without a Variant.
        const int32_t counts[3] = {c.id, c.id * 10, -c.id};
        ASSERT_EQ(t.set(2, -1, counts), 1);
        ASSERT_EQ(t.update(), 1) << c.id << ": " << env_.get_error_text();
    }
    // Refused without touching the row: too many elements, an element that is no number, a scalar type.
    ASSERT_EQ(t.insert(1), 1);
    // Six elements do not fit into the five described. Too few are filled up with zeros, but too
    // many are refused rather than cut.
    const Variant tooMany = DoubleArray({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(t.set(1, SL_C_VARIANT, &tooMany), 0);
    SafeArrayRef mixed = SafeArray::Create1D(vtVariant, 0, 1);
    mixed->At(0L) = Variant(1.0);
    mixed->At(1L) = Variant(std::string("x"));
    const Variant bad(mixed);
    EXPECT_EQ(t.set(1, SL_C_VARIANT, &bad), 0);
    const double one = 1;
    EXPECT_EQ(t.set(1, SL_C_DOUBLE, &one), 0);
    // Filled with nines so that the zero checked below must have been written by get(). This edit
    // is never sent with update(); the loop that follows moves on with find().
    double raw[5] = {9, 9, 9, 9, 9};
    ASSERT_EQ(t.get(1, -1, raw), 1);
    EXPECT_EQ(raw[0], 0) << "insert(1) clears an array";

    for (const Case& c : cases) {
        ASSERT_EQ(t.find(-1, c.id), 1) << c.id;
        Variant v;
        if (c.expect.empty()) {
            EXPECT_EQ(t.get(1, SL_C_VARIANT, &v), 0);
            EXPECT_TRUE(v.IsNull());
            EXPECT_EQ(t.is_null(1), 1);
        } else {
            ASSERT_EQ(t.get(1, SL_C_VARIANT, &v), 1) << c.id;
            EXPECT_EQ(v.Type(), vtArray | vtDouble);
            EXPECT_EQ(v.RawArray()->LBound(), 0);
            EXPECT_EQ(Doubles(v), c.expect) << c.id;
        }
        Variant counts;
        ASSERT_EQ(t.get(2, SL_C_VARIANT, &counts), 1);
        // An array column read into a Variant takes its element type from the described C type,
        // here longs instead of doubles.
        ASSERT_EQ(counts.Type(), vtArray | vtLong);
        EXPECT_EQ(counts.RawArray()->At(1L).ToInt32(), c.id * 10);
        EXPECT_EQ(counts.RawArray()->At(2L).ToInt32(), -c.id);
        int32_t first = 0;
        EXPECT_EQ(t.get(2, SL_C_SLONG, &first), 0) << "an array is no scalar";
    }

    // Changed in place, then read by a definition with fewer elements and by one with more.
    ASSERT_EQ(t.find(-1, 3), 1);
    // Row 3 was stored with NULL samples, so this also covers a column going from NULL to a value
    // in an update.
    ASSERT_EQ(t.change(2), 1);
    const Variant now = DoubleArray({0.5, 0.25, 0.125, 3, 2});
    ASSERT_EQ(t.set(1, SL_C_VARIANT, &now), 1);
    ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    ASSERT_EQ(t.find(-1, 3), 1);
    Variant back;
    ASSERT_EQ(t.get(1, SL_C_VARIANT, &back), 1);
    EXPECT_EQ(Doubles(back), (std::vector<double>{0.5, 0.25, 0.125, 3, 2}));
    t.close();
    // Five doubles are stored and this definition asks for seven. The missing two must read as
    // zero and not as leftovers of the row read before, which the second find checks with other
    // numbers.
    ArrayTable wider(conn_, 7);
    SL_TABLE w(&wider.def);
    ASSERT_EQ(w.open(0), 1);
    ASSERT_EQ(w.find(-1, 3), 1);
    ASSERT_EQ(w.get(1, SL_C_VARIANT, &back), 1);
    EXPECT_EQ(Doubles(back), (std::vector<double>{0.5, 0.25, 0.125, 3, 2, 0, 0})) << "a shorter stored array";
    ASSERT_EQ(w.find(-1, 1), 1);
    ASSERT_EQ(w.get(1, SL_C_VARIANT, &back), 1);
    EXPECT_EQ(Doubles(back), (std::vector<double>{1.5, -2.25, 1e300, 0, 4, 0, 0}));
}

TEST_P(BackendTest, ArraysOfTypesWithoutElementSizeAreRefused) {
    // No element size for dates: create runs nothing.
    SL_COLINFOHEADER h(0, 2);
    *h.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "id", nullptr, nullptr, 0};
    *h.colinfo(1) = {SL_ARRAY, SL_C_TYPE_TIMESTAMP, 0, -2, 0, 0, -4, "stamps", nullptr, nullptr, 4};
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.header = &h;
    def.name = "stamped";
    SL_TABLE t(&def);
    EXPECT_EQ(t.create(), 0);
    EXPECT_EQ(Scalar("select count(*) from stamped"), "<none>");
    // A text array has no fixed element width: the definition does not resolve.
    ASSERT_EQ(Run("create table texts (id integer, names varchar(40))"), 1);
    *h.colinfo(1) = {SL_ARRAY, SL_C_CHAR, 0, 10, 0, 0, -4, "names", nullptr, nullptr, 4};
    // The description is edited in place and used again, so the new table object has to be built
    // after both changes.
    def.name = "texts";
    log_.clear();
    SL_TABLE u(&def);
    EXPECT_EQ(u.open(0), 0);
    ASSERT_FALSE(log_.empty());
    EXPECT_NE(log_.back().text.find("C Type 1 not supported"), std::string::npos) << log_.back().text;
}

TEST_P(BackendTest, BinaryColumnsTakeTheirWidthFromTheDriverUnlessGivenOne) {
    // SQLite reports varbinary(16) as 16 bytes; psqlODBC reports no size for bytea.
    ASSERT_EQ(Run(pg() ? "create table bins (id integer primary key, b bytea)"
                       : "create table bins (id integer primary key, b varbinary(16))"),
              1);
    // The width expected when the description gives none of its own: 16 from the SQLite
    // declaration and 255 for bytea.
    const unsigned short driver = pg() ? 255 : 16;
    struct Case {
        short sizeCode;
        unsigned short width;
    } cases[] = {{-1, driver}, {-2, driver}, {-3, driver}, {0, driver}, {8, 8}};
    int32_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeCode);
        SL_COLINFOHEADER h(0, 2);
        *h.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "id", nullptr, nullptr, 0};
        *h.colinfo(1) = {SL_FIELD, SL_C_BINARY, 0, c.sizeCode, 0, 0, -3, "b", nullptr, nullptr, 0};
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.header = &h;
        def.name = "bins";
        SL_TABLE t(&def);
        ASSERT_EQ(t.get_size(1), c.width);
        // The sum is 280 bytes, a ceiling for the whole bound row even at width 255. A negative
        // size code taken for an unsigned width, such as 65535 for -1, would go far beyond it.
        ASSERT_LE(t.get_bindlength(), 8u + 8u + 256u + 8u);
        ASSERT_EQ(t.open(0), 1);
        std::vector<unsigned char> value(c.width), back(c.width, 0);
        // The pattern makes neighbouring bytes differ. At width 255 it also contains a zero byte,
        // at k = 73 where 73 * 7 + 1 is 512, so a copy that stops at a terminator would fail.
        for (size_t k = 0; k < value.size(); ++k) value[k] = static_cast<unsigned char>(k * 7 + 1);
        // The passes share one table, so each adds its own key and reads back the row it has just
        // written.
        ++id;
        ASSERT_EQ(t.insert(0), 1);
        ASSERT_EQ(t.set(0, SL_C_SLONG, &id), 1);
        ASSERT_EQ(t.set(1, -1, value.data()), 1);
        ASSERT_EQ(t.update(), 1) << env_.get_error_text();
        ASSERT_EQ(t.find(-1, id), 1);
        ASSERT_EQ(t.get(1, -1, back.data()), 1);
        EXPECT_EQ(back, value);
    }
}

// Text of about `chars` characters mixing one-, two-, three- and four-byte UTF-8.
std::string LongText(size_t chars, char tag) {
    // Six characters take 12 bytes, so 200000 characters come to 399999 bytes: 33333 rounds of 12,
    // then one and two more. The sixth piece is the tag, which keeps texts of equal length
    // distinguishable.
    const std::string pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", " ", std::string(1, tag)};
    std::string out;
    for (size_t k = 0; k < chars; ++k) out += pieces[k % 6];
    return out;
}

// id key, code, notes as the database's long text.
struct NotesTable {
    SL_COLINFOHEADER header{0, 3};
    SL_TABLEDEF def{1};
    explicit NotesTable(SL_CONNECT* c) {
        *header.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "id", nullptr, nullptr, 0};
        *header.colinfo(1) = {SL_FIELD, SL_C_SLONG, 0, -2, 0, 0, 4, "code", nullptr, nullptr, 0};
        *header.colinfo(2) = {SL_FIELD, SL_C_CHAR, 256, -3, 0, 0, -1, "notes", nullptr, nullptr, 0};
        def.connect = c;
        def.header = &header;
        def.name = "notes";
    }
};

TEST_P(BackendTest, LongTextsReadWholeAndAreNeverWrittenBackCut) {
    NotesTable n(conn_);
    {
        SL_TABLE maker(&n.def);
        ASSERT_EQ(maker.create(), 1) << env_.get_error_text();
    }
    SL_TABLE t(&n.def);
    // A rowset of 2 sends the four bulk rows in two groups, so long and NULL texts travel side by
    // side in one rowset.
    ASSERT_EQ(t.set_rowsetsize(2), 1);
    ASSERT_EQ(t.open(SL_STMT_UPDATABLE), 1);
    const std::string big = LongText(200000, 'b');
    const std::string other = LongText(150001, 'o');
    // Texts are written both as a Variant and as a plain C string. A null pointer means that the
    // notes column is not set at all, which must end up as NULL.
    struct Case {
        int32_t id;
        const std::string* text;  // null: NULL
        short type;
    } cases[] = {{1, &big, SL_C_VARIANT}, {2, nullptr, SL_C_VARIANT}, {3, &other, SL_C_CHAR}, {4, &big, SL_C_CHAR}};
    for (const Case& c : cases) {
        ASSERT_EQ(t.insert(SL_EDIT_BULK), 1);
        ASSERT_EQ(t.set(0, SL_C_SLONG, &c.id), 1);
        ASSERT_EQ(t.set(1, SL_C_SLONG, &c.id), 1);
        if (c.text && c.type == SL_C_VARIANT) {
            const Variant v(*c.text);
            ASSERT_EQ(t.set(2, SL_C_VARIANT, &v), 1);
        } else if (c.text) {
            ASSERT_EQ(t.set(2, SL_C_CHAR, c.text->c_str()), 1);
        }
        ASSERT_EQ(t.update(), 1) << c.id << ": " << env_.get_error_text();
    }
    ASSERT_EQ(t.flush_bulk_insert(), 1) << env_.get_error_text();
    // length() counts characters and not bytes, so the expected number is the argument given to
    // LongText, although the stored text is about twice as many bytes long.
    EXPECT_EQ(Scalar("select length(notes) from notes where id = 1"), "200000");
    EXPECT_EQ(Scalar("select length(notes) from notes where id = 3"), "150001");

    const unsigned short byId[] = {0};
    ASSERT_EQ(t.vorder(1, byId), 1);
    ASSERT_EQ(t.all(), 1);
    for (const Case& c : cases) {
        ASSERT_EQ(t.can_get(), 1) << c.id;
        int32_t id = 0;
        ASSERT_EQ(t.get(0, SL_C_SLONG, &id), 1);
        ASSERT_EQ(id, c.id);
        Variant v;
        if (!c.text) {
            EXPECT_EQ(t.get(2, SL_C_VARIANT, &v), 0);
            EXPECT_TRUE(v.IsNull());
        } else {
            ASSERT_EQ(t.get(2, SL_C_VARIANT, &v), 1);
            EXPECT_EQ(v.RawString().size(), c.text->size()) << c.id;
            EXPECT_TRUE(v.RawString() == *c.text) << c.id;
            // One byte more than the text, for the terminator. get() with SL_C_CHAR copies this
            // column whole, so the caller has to bring a buffer for the full text and not one of
            // the column's size.
            std::vector<char> whole(c.text->size() + 1, 'x');
            ASSERT_EQ(t.get(2, SL_C_CHAR, whole.data()), 1);
            EXPECT_TRUE(std::string(whole.data()) == *c.text);
            // Raw: the buffer length, cut on a character boundary.
            std::vector<char> raw(t.get_size(2), 'x');
            ASSERT_EQ(t.get(2, -1, raw.data()), 1);
            const std::string head(raw.data());
            EXPECT_LT(head.size(), raw.size());
            EXPECT_EQ(c.text->compare(0, head.size(), head), 0);
            // A character has at most four bytes, so backing up to a boundary costs at most three.
            // A shorter result would mean that more was dropped than necessary.
            EXPECT_EQ(head.size() + 4 > raw.size() - 1, true);
            // Looks at the first byte that was left out. In UTF-8 a byte whose top two bits are 10
            // continues a character, so finding one here would mean the cut went through the
            // middle.
            EXPECT_NE(static_cast<unsigned char>((*c.text)[head.size()]) & 0xC0, 0x80) << "cut mid-character";
        }
        t.next();
    }
    EXPECT_EQ(t.can_get(), 0);

    // Another column changed, and the text committed through its pointer: nothing is cut.
    ASSERT_EQ(t.find(-1, 1), 1);
    ASSERT_EQ(t.change(2), 1);
    const int32_t code = 77;
    ASSERT_EQ(t.set(1, SL_C_SLONG, &code), 1);
    char* p = nullptr;
    ASSERT_EQ(t.get_pointer(2, &p), 1);
    ASSERT_EQ(std::strlen(p), big.size());
    // One byte replaces one byte, so the length stays at 200000 and the stored text must now begin
    // with Z, then the unchanged second and third characters.
    p[0] = 'Z';
    // A null source with the code -1 tells the table that the text already in its own buffer is
    // the new value. This is the step that puts the edited text into the update.
    ASSERT_EQ(t.set(2, -1, nullptr), 1);
    ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select code from notes where id = 1"), "77");
    EXPECT_EQ(Scalar("select length(notes) from notes where id = 1"), "200000");
    EXPECT_EQ(Scalar("select substr(notes, 1, 3) from notes where id = 1"), "Z\xC3\xA9\xE2\x82\xAC");
    // A row read whole is found again by every column when the table has no key.
    SL_TABLEDEF bare(1);
    bare.connect = conn_;
    bare.name = "notes";
    SL_TABLE u(&bare);
    ASSERT_EQ(u.open(SL_STMT_UPDATABLE), 1);
    // Row 3 holds the text of 150001 characters. The delete compares all columns, so a shortened
    // copy of the text would match no row and del() would fail.
    ASSERT_EQ(u.wfind("id = %d", 3), 1);
    Variant v;
    ASSERT_EQ(u.get("notes", SL_C_VARIANT, &v), 1);
    EXPECT_TRUE(v.RawString() == other);
    ASSERT_EQ(u.del(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select count(*) from notes"), "3");
}

// Texts of no declared length: the drivers report 255 characters for them.
TEST_P(BackendTest, TextsLongerThanTheDriverSaysAreReadAndWrittenWhole) {
    // psqlODBC converts wide texts through the process locale, which the
    // program takes from its environment (a UTF-8 one).
    struct Utf8Locale {
        // The name is copied into a string because a later setlocale() may overwrite what the call
        // returned. The member is initialised before the constructor body switches the locale, and
        // the destructor restores it even when an ASSERT leaves the test early.
        std::string old = std::setlocale(LC_CTYPE, nullptr);
        Utf8Locale() { std::setlocale(LC_CTYPE, "C.UTF-8"); }
        ~Utf8Locale() { std::setlocale(LC_CTYPE, old.c_str()); }
    } utf8;
    ASSERT_EQ(Run("create table memos (id integer primary key, code integer, memo varchar, wide text, "
                  "wnote varchar)"),
              1);
    SL_COLINFOHEADER h(0, 5);
    *h.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "id", nullptr, nullptr, 0};
    *h.colinfo(1) = {SL_FIELD, SL_C_SLONG, 0, -2, 0, 0, 4, "code", nullptr, nullptr, 0};
    *h.colinfo(2) = {SL_FIELD, SL_C_CHAR, 0, -3, 0, 0, 12, "memo", nullptr, nullptr, 0};
    *h.colinfo(3) = {SL_FIELD, SL_C_WCHAR, 64, -3, 0, 0, -1, "wide", nullptr, nullptr, 0};
    *h.colinfo(4) = {SL_FIELD, SL_C_WCHAR, 0, -3, 0, 0, 12, "wnote", nullptr, nullptr, 0};
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.header = &h;
    def.name = "memos";
    SL_TABLE t(&def);
    // The reported 255 characters plus one for the terminator. The texts below are much longer, so
    // this size must not limit what is read or written.
    ASSERT_EQ(t.get_size(2), 256) << "the driver's size";
    ASSERT_EQ(t.open(SL_STMT_UPDATABLE), 1);
    // Rows 1..40, a long text in every third: more than one block of rows.
    auto text = [](int32_t id, size_t chars) { return LongText(chars, static_cast<char>('a' + id % 26)); };
    auto tagged = [](const char* tag, int32_t id) {
        std::string out = tag;
        return out.append(std::to_string(id));
    };
    // memo is long when id divides by 3, wide when the remainder is 1, and wnote, which takes
    // memo(id + 1), when it is 2. Each row so has one long text, each time in another column: row
    // 2 in wnote, row 3 in memo, row 4 in wide.
    auto memo = [&](int32_t id) { return id % 3 ? tagged("short ", id) : text(id, 1000); };
    auto wide = [&](int32_t id) { return id % 3 == 1 ? text(id, 700) : tagged("w", id); };
    for (int32_t id = 1; id <= 40; ++id) {
        ASSERT_EQ(t.insert(SL_EDIT_BULK), 1);
        ASSERT_EQ(t.set(0, SL_C_SLONG, &id), 1);
        ASSERT_EQ(t.set(1, SL_C_SLONG, &id), 1);
        const Variant m(memo(id)), w(wide(id)), n(memo(id + 1));
        ASSERT_EQ(t.set(2, SL_C_VARIANT, &m), 1);
        ASSERT_EQ(t.set(3, SL_C_VARIANT, &w), 1);
        ASSERT_EQ(t.set(4, SL_C_VARIANT, &n), 1);
        ASSERT_EQ(t.update(), 1) << id << ": " << env_.get_error_text();
    }
    ASSERT_EQ(t.flush_bulk_insert(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select length(memo) from memos where id = 3"), "1000");
    EXPECT_EQ(Scalar("select length(wnote) from memos where id = 2"), "1000");
    EXPECT_EQ(Scalar("select length(wide) from memos where id = 4"), "700");

    const unsigned short byId[] = {0};
    ASSERT_EQ(t.vorder(1, byId), 1);
    ASSERT_EQ(t.all(), 1);
    for (int32_t id = 1; id <= 40; ++id) {
        ASSERT_EQ(t.can_get(), 1) << id;
        int32_t got = 0;
        ASSERT_EQ(t.get(0, SL_C_SLONG, &got), 1);
        ASSERT_EQ(got, id);
        Variant m, w, n;
        ASSERT_EQ(t.get(2, SL_C_VARIANT, &m), 1);
        ASSERT_EQ(t.get(3, SL_C_VARIANT, &w), 1);
        ASSERT_EQ(t.get(4, SL_C_VARIANT, &n), 1);
        EXPECT_TRUE(m.RawString() == memo(id)) << id << ": " << m.RawString().size();
        EXPECT_TRUE(w.RawString() == wide(id)) << id << ": " << w.RawString().size();
        EXPECT_TRUE(n.RawString() == memo(id + 1)) << id << ": " << n.RawString().size();
        // Into a buffer of the column's size: cut there, on a character boundary.
        std::vector<char> buf(t.get_size(2) + 16, 'x');
        // Unlike the notes column in the test before, this one is copied only up to its reported
        // size, even with SL_C_CHAR. The whole text is available through a Variant or the pointer.
        ASSERT_EQ(t.get(2, SL_C_CHAR, buf.data()), 1);
        const std::string head(buf.data());
        EXPECT_LT(head.size(), t.get_size(2));
        // A prefix comparison serves both kinds of row: a short memo comes back complete, and a
        // long one as its beginning.
        EXPECT_EQ(memo(id).compare(0, head.size(), head), 0) << id;
        t.next();
    }
    EXPECT_EQ(t.can_get(), 0);

    // Another column changed, then the text itself: nothing is cut.
    ASSERT_EQ(t.find(-1, 3), 1);
    ASSERT_EQ(t.change(2), 1);
    const int32_t code = 77;
    ASSERT_EQ(t.set(1, SL_C_SLONG, &code), 1);
    ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select code from memos where id = 3"), "77");
    EXPECT_EQ(Scalar("select length(memo) from memos where id = 3"), "1000");
    // The new text has the same length as the old one and differs only in its tag, f instead of d.
    // A length check would not notice a missed update, so the whole text is compared below.
    const std::string now = text(5, 1000);
    ASSERT_EQ(t.change(2), 1);
    ASSERT_EQ(t.set(2, SL_C_CHAR, now.c_str()), 1);
    ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    ASSERT_EQ(t.find(-1, 3), 1);
    Variant back;
    ASSERT_EQ(t.get(2, SL_C_VARIANT, &back), 1);
    EXPECT_TRUE(back.RawString() == now) << back.RawString().size();
    // Through the pointer: the whole text, committed whole.
    char* p = nullptr;
    ASSERT_EQ(t.get_pointer(2, &p), 1);
    ASSERT_EQ(std::strlen(p), now.size());
    // The byte is altered before change() is called, so starting the edit must keep what is in the
    // buffer and not load the row again.
    p[0] = 'Z';
    ASSERT_EQ(t.change(2), 1);
    ASSERT_EQ(t.set(2, -1, nullptr), 1);
    ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select length(memo) from memos where id = 3"), "1000");
    EXPECT_EQ(Scalar("select substr(memo, 1, 2) from memos where id = 3"), "Z\xC3\xA9");
    // A short text replaces a long one.
    ASSERT_EQ(t.find(-1, 3), 1);
    ASSERT_EQ(t.change(2), 1);
    ASSERT_EQ(t.set(2, SL_C_CHAR, "brief"), 1);
    ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    // An exact match shows that nothing of the 1000 characters remains behind the five new ones.
    EXPECT_EQ(Scalar("select memo from memos where id = 3"), "brief");

    // Without a key a row is found again by every column, long ones whole.
    SL_TABLEDEF bare(1);
    bare.connect = conn_;
    bare.name = "memos";
    SL_TABLE u(&bare);
    ASSERT_EQ(u.open(SL_STMT_UPDATABLE), 1);
    // Row 6 has a long memo. The update and the delete after it both have to find the row by all
    // its values.
    ASSERT_EQ(u.wfind("id = %d", 6), 1);
    Variant v;
    ASSERT_EQ(u.get("memo", SL_C_VARIANT, &v), 1);
    EXPECT_TRUE(v.RawString() == memo(6));
    ASSERT_EQ(u.change(2), 1);
    ASSERT_EQ(u.set("code", SL_C_SLONG, &code), 1);
    ASSERT_EQ(u.update(), 1) << env_.get_error_text();
    // The row now has code 77, so the delete succeeds only if the update also renewed the values
    // by which the row is found. One of 40 rows goes.
    ASSERT_EQ(u.del(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select count(*) from memos"), "39");
}

namespace {

// Bytes as the Variant form of a binary value: a byte array from index 0.
Variant Bytes(const std::vector<unsigned char>& bytes) {
    SafeArrayRef a = SafeArray::Create1D(vtByte, 0, static_cast<long>(bytes.size()) - 1);
    for (size_t k = 0; k < bytes.size(); ++k) a->Data()[k] = Variant(static_cast<uint8_t>(bytes[k]));
    return Variant(std::move(a));
}

// Returns nothing for a NULL or for another type than a byte array, so the comparisons fail and
// print the size 0 instead of reading a wrong kind of value.
std::vector<unsigned char> BytesOf(const Variant& v) {
    std::vector<unsigned char> out;
    if (v.Type() != (vtArray | vtByte) || !v.RawArray()) return out;
    for (const Variant& e : v.RawArray()->Data()) out.push_back(e.ToByte());
    return out;
}

}  // namespace

// Binaries of no declared length: the drivers report 255 bytes for a SQLite
// blob and for a bytea.
TEST_P(BackendTest, BinariesLongerThanTheDriverSaysAreReadAndWrittenWhole) {
    ASSERT_EQ(Run(pg() ? "create table blobs (id integer primary key, code integer, data bytea)"
                       : "create table blobs (id integer primary key, code integer, data blob)"),
              1);
    // Builds the same three columns with a choice of key or plain field for id and of size code
    // for data. The definitions keep only a raw pointer, so the returned owner must live as long
    // as they are used.
    auto header = [](uint16_t key, short sizeCode) {
        auto h = std::make_unique<SL_COLINFOHEADER>(0, 3);
        *h->colinfo(0) = {key, SL_C_SLONG, 0, -2, 0, 0, 4, "id", nullptr, nullptr, 0};
        *h->colinfo(1) = {SL_FIELD, SL_C_SLONG, 0, -2, 0, 0, 4, "code", nullptr, nullptr, 0};
        *h->colinfo(2) = {SL_FIELD, SL_C_BINARY, 0, sizeCode, 0, 0, -3, "data", nullptr, nullptr, 0};
        return h;
    };
    const auto keyed = header(SL_KEY, -3);
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.header = keyed.get();
    def.name = "blobs";
    SL_TABLE t(&def);
    ASSERT_EQ(t.get_size(2), 255) << "the driver's size";
    ASSERT_EQ(t.set_rowsetsize(8), 1);  // bulk rows wait for the flush
    ASSERT_EQ(t.open(SL_STMT_UPDATABLE), 1);
    // Every byte value, zeros included, in no repeating run.
    auto big = [](int32_t id) {
        // k / 256 shifts the pattern by one from one 256-byte stretch to the next, so swapped or
        // repeated pieces show. For id 3 the data starts with 3, 10, 17, and the second stretch
        // starts with 4.
        std::vector<unsigned char> b(100000);
        for (size_t k = 0; k < b.size(); ++k)
            b[k] = static_cast<unsigned char>(k * 7 + k / 256 + static_cast<size_t>(id));
        return b;
    };
    // Zeros stand at the start, in the middle and at the end, so treating the value as a
    // terminated string would lose bytes.
    const std::vector<unsigned char> small = {0, 1, 0, 255, 0};
    // Rows 1..6: a long binary in every third, a short one, a NULL; some sent in bulk.
    auto data = [&](int32_t id) { return id % 3 == 0 ? big(id) : id % 3 == 1 ? small : std::vector<unsigned char>{}; };
    // Rows 1 to 3 are written at once and rows 4 to 6 wait as bulk edits, hence the count of 3
    // before the flush. Each half has one short binary, one NULL and one long binary.
    for (int32_t id = 1; id <= 6; ++id) {
        ASSERT_EQ(t.insert(id > 3 ? static_cast<uint32_t>(SL_EDIT_BULK) : 0u), 1);
        ASSERT_EQ(t.set(0, SL_C_SLONG, &id), 1);
        ASSERT_EQ(t.set(1, SL_C_SLONG, &id), 1);
        const Variant v = id % 3 == 2 ? Variant::Null() : Bytes(data(id));
        ASSERT_EQ(t.set(2, SL_C_VARIANT, &v), 1) << id;
        ASSERT_EQ(t.update(), 1) << id << ": " << env_.get_error_text();
    }
    EXPECT_EQ(Scalar("select count(*) from blobs"), "3");
    ASSERT_EQ(t.flush_bulk_insert(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select length(data) from blobs where id = 3"), "100000");
    EXPECT_EQ(Scalar("select length(data) from blobs where id = 6"), "100000");
    EXPECT_EQ(Scalar("select length(data) from blobs where id = 4"), "5");
    // Row 7 as another program writes it.
    {
        SL_STATEMENT ins(conn_, 0, 1, 0);
        std::vector<unsigned char> b = big(7);
        int32_t id = 7;
        // Binary data has no terminator, so the indicator carries the byte count and must be set
        // before execute().
        long idInd = 0, dataInd = static_cast<long>(b.size());
        ASSERT_EQ(ins.prepare("insert into blobs (id, code, data) values (?, 7, ?)"), 1);
        ASSERT_EQ(ins.bind_param(1, kParamInput, SL_C_SLONG, kSqlInteger, 0, 0, &id, 0, &idInd), 1);
        ASSERT_EQ(ins.bind_param(2, kParamInput, SL_C_BINARY, -3 /* varbinary */, b.size(), 0, b.data(), dataInd,
                                 &dataInd),
                  1);
        ASSERT_EQ(ins.execute(), 1) << env_.get_error_text();
    }

    // Read in one pass over the rows, and found by key.
    const unsigned short byId[] = {0};
    ASSERT_EQ(t.vorder(1, byId), 1);
    ASSERT_EQ(t.all(), 1);
    // next() stands in the loop header so that the continue for NULL rows still moves on. After
    // six passes the table stands on row 7, which is checked separately below.
    for (int32_t id = 1; id <= 6; ++id, t.next()) {
        ASSERT_EQ(t.can_get(), 1) << id;
        Variant v;
        ASSERT_EQ(t.get(2, SL_C_VARIANT, &v), id % 3 == 2 ? 0 : 1) << id;
        if (id % 3 == 2) {
            EXPECT_TRUE(v.IsNull()) << id;
            continue;
        }
        EXPECT_TRUE(BytesOf(v) == data(id)) << id << ": " << BytesOf(v).size();
    }
    ASSERT_EQ(t.can_get(), 1);
    Variant seventh;
    ASSERT_EQ(t.get(2, SL_C_VARIANT, &seventh), 1);
    EXPECT_TRUE(BytesOf(seventh) == big(7)) << BytesOf(seventh).size();
    ASSERT_EQ(t.find(-1, 3), 1);
    char* p = nullptr;
    ASSERT_EQ(t.get_pointer(2, &p), 1);
    std::vector<unsigned char> want = big(3);
    // The pointer gives direct access to all 100000 bytes, so they can be compared in place
    // without going through a Variant.
    ASSERT_EQ(std::memcmp(p, want.data(), want.size()), 0);

    // Another column changed: the binary stays whole.
    ASSERT_EQ(t.change(2), 1);
    const int32_t code = 77;
    ASSERT_EQ(t.set(1, SL_C_SLONG, &code), 1);
    ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select code from blobs where id = 3"), "77");
    EXPECT_EQ(Scalar("select length(data) from blobs where id = 3"), "100000");
    // Changed through the pointer: committed whole.
    ASSERT_EQ(t.get_pointer(2, &p), 1);
    // The last byte is the one changed, because a write that stopped early would miss it. The same
    // change is made in want, which then serves as the expected value.
    p[99999] = static_cast<char>(~p[99999]);
    want[99999] = static_cast<unsigned char>(~want[99999]);
    ASSERT_EQ(t.change(2), 1);
    ASSERT_EQ(t.set(2, -1, nullptr), 1);
    ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    ASSERT_EQ(t.find(-1, 3), 1);
    Variant back;
    ASSERT_EQ(t.get(2, SL_C_VARIANT, &back), 1);
    EXPECT_TRUE(BytesOf(back) == want) << BytesOf(back).size();
    // A short binary replaces a long one.
    ASSERT_EQ(t.change(2), 1);
    const Variant shorter = Bytes(small);
    ASSERT_EQ(t.set(2, SL_C_VARIANT, &shorter), 1);
    ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    // The length of 5 shows that the new value replaced the old one instead of overwriting its
    // beginning.
    EXPECT_EQ(Scalar("select length(data) from blobs where id = 3"), "5");

    // Without a key a row is found again by every column, long binaries whole.
    const auto unkeyed = header(SL_FIELD, -3);
    SL_TABLEDEF bare(1);
    bare.connect = conn_;
    bare.header = unkeyed.get();
    bare.name = "blobs";
    SL_TABLE u(&bare);
    ASSERT_EQ(u.open(SL_STMT_UPDATABLE), 1);
    ASSERT_EQ(u.wfind("id = %d", 6), 1);
    Variant v;
    ASSERT_EQ(u.get(2, SL_C_VARIANT, &v), 1);
    EXPECT_TRUE(BytesOf(v) == big(6));
    ASSERT_EQ(u.change(2), 1);
    ASSERT_EQ(u.set(1, SL_C_SLONG, &code), 1);
    ASSERT_EQ(u.update(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select code from blobs where id = 6"), "77");
    ASSERT_EQ(u.del(), 1) << env_.get_error_text();
    // Rows 1 to 6 and the separately written row 7 make seven, and the delete leaves six.
    EXPECT_EQ(Scalar("select count(*) from blobs"), "6");

    // A width the caller gives keeps the binary to it.
    const auto given = header(SL_KEY, 255);
    SL_TABLEDEF narrow(1);
    narrow.connect = conn_;
    narrow.header = given.get();
    narrow.name = "blobs";
    SL_TABLE w(&narrow);
    ASSERT_EQ(w.open(0), 1);
    // 100000 bytes are offered to a column described as 255 wide. set() and update() both succeed
    // and only the first 255 bytes are stored, so a caller learns of the cut from the width it
    // gave and not from an error.
    const Variant whole = Bytes(big(9));
    ASSERT_EQ(w.insert(0), 1);
    const int32_t nine = 9;
    ASSERT_EQ(w.set(0, SL_C_SLONG, &nine), 1);
    ASSERT_EQ(w.set(2, SL_C_VARIANT, &whole), 1);
    ASSERT_EQ(w.update(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select length(data) from blobs where id = 9"), "255");
}

TEST_P(BackendTest, AKeptProbeIsReadOnceByTheFirstOpen) {
    ASSERT_EQ(Run("create table tally (v integer)"), 1);
    ASSERT_EQ(Run("insert into tally values (1)"), 1);
    // The probe runs while the table object is built and sees one row. A second row is added
    // before the open, so the count tells which result was read: 1 from the kept probe, 2 from a
    // new run.
    struct Case {
        uint32_t defFlags;
        uint32_t openFlags;
        const char* expect;  // the count the first open reads after a second row was added
    } cases[] = {
        {SL_DEF_QUERY | SL_DEF_KEEPPROBE, 0, "1"},                   // the probe's result
        {SL_DEF_QUERY, 0, "2"},                                      // the query runs again
        {SL_DEF_QUERY | SL_DEF_KEEPPROBE, SL_STMT_SCROLLABLE, "2"},  // another cursor: runs again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defFlags);
        // The result is not checked, because in the first pass there is no such row to delete. The
        // later passes need it to get back to one row before the probe.
        Run("delete from tally where v = 2");
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.flags = c.defFlags;
        def.name = "select count(*) as n from tally";
        SL_TABLE t(&def);
        ASSERT_EQ(Run("insert into tally values (2)"), 1) << env_.get_error_text();
        ASSERT_EQ(t.open(c.openFlags), 1);
        char n[16] = {};
        ASSERT_EQ(t.get(0, SL_C_CHAR, n), 1);
        EXPECT_STREQ(n, c.expect);
        EXPECT_EQ(t.next(), 0);
        // Later opens run the query.
        t.close();
        // A kept probe serves one open only. The second open has to run the query and see both
        // rows in all three cases.
        ASSERT_EQ(t.open(0), 1);
        ASSERT_EQ(t.get(0, SL_C_CHAR, n), 1);
        EXPECT_STREQ(n, "2");
    }
    // On a shared cache only the table that resolved the definition reads the probe.
    SL_TABLECACHE cache;
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.cache = &cache;
    def.flags = SL_DEF_QUERY | SL_DEF_KEEPPROBE;
    def.name = "select count(*) as n from tally";
    // resolver is built first and so runs the probe, while other finds the definition in the
    // cache. At this point the table holds two rows.
    SL_TABLE resolver(&def), other(&def);
    EXPECT_EQ(cache.get_resolutions(), 1);
    ASSERT_EQ(Run("insert into tally values (3)"), 1) << env_.get_error_text();
    char n[16] = {};
    // other opens first and still reads 3, so the kept result is not handed to whichever table
    // opens first. resolver then reads 2, the count from before the last insert.
    ASSERT_EQ(other.open(0), 1);
    ASSERT_EQ(other.get(0, SL_C_CHAR, n), 1);
    EXPECT_STREQ(n, "3");
    ASSERT_EQ(resolver.open(0), 1);
    ASSERT_EQ(resolver.get(0, SL_C_CHAR, n), 1);
    EXPECT_STREQ(n, "2");
}

TEST_P(BackendTest, MovesBackAsFarAsTheCursorAllows) {
    ASSERT_EQ(Run("create table seq (id integer primary key, v integer)"), 1);
    SL_STATEMENT ins(conn_, 0, 1, 0);
    // v is ten times the id, so the check after each step also shows that both columns come from
    // the same row.
    for (int i = 1; i <= 7; ++i) ASSERT_EQ(ins.execute("insert into seq values (%d, %d)", i, i * 10), 1);
    SL_COLINFOHEADER h(0, 2);
    *h.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "id", nullptr, nullptr, 0};
    *h.colinfo(1) = {SL_FIELD, SL_C_SLONG, 0, -2, 0, 0, 4, "v", nullptr, nullptr, 0};
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.header = &h;
    def.name = "seq";
    enum Step { First, Last, Next, Previous };
    constexpr int kNone = 0;      // the step fails: no row there
    constexpr int kRefused = -1;  // the step fails with a message: the cursor moves forward only
    // defFlags go into the definition before the table is built, and flags are given to open().
    // Together with the rowset they decide how far back the cursor can go.
    struct Case {
        const char* what;
        uint32_t defFlags;
        uint32_t flags;
        uint32_t rowset;
        // With blocks of 3, going back from 3 to 2 and 1 stays within the fetched rows. After Next
        // has reached 4, a new block is loaded and Previous is refused, yet from 5 it can return
        // to 4. first() works even after a refusal.
        std::vector<std::pair<Step, int>> steps;  // the id current after each step
    } cases[] = {
        {"forward-only, one row a fetch", SL_DEF_NOBLOCK, SL_STMT_EXACT, 1,
         {{Previous, kNone}, {Next, 2}, {Last, 7}, {Next, kNone}, {First, 1}, {Next, 2}, {Previous, kRefused},
          {Next, 3}, {Last, 7}, {Previous, kRefused}, {First, 1}}},
        {"forward-only, blocks of 3", 0, SL_STMT_EXACT, 3,
         {{Next, 2}, {Next, 3}, {Previous, 2}, {Previous, 1}, {Previous, kNone}, {Next, 2}, {Next, 3}, {Next, 4},
          {Previous, kRefused}, {Next, 5}, {Previous, 4}, {Last, 7}, {Previous, kRefused}, {First, 1}}},
        {"scrollable", SL_DEF_NOBLOCK, SL_STMT_SCROLLABLE, 1,
         {{Last, 7}, {Previous, 6}, {First, 1}, {Previous, kNone}, {Next, 1}, {Last, 7}, {Next, kNone},
          {Previous, 7}}},
        {"scrollable, a rowset of 3 asked", 0, SL_STMT_SCROLLABLE, 3,
         {{Next, 2}, {Next, 3}, {Next, 4}, {Previous, 3}, {Last, 7}, {Previous, 6}, {Previous, 5}, {First, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        def.flags = c.defFlags;
        SL_TABLE t(&def);
        ASSERT_EQ(t.set_rowsetsize(c.rowset), 1);
        ASSERT_EQ(t.open(c.flags), 1);
        const unsigned short byId[] = {0};
        // The steps name ids, so the rows must come in id order for the expected positions to
        // hold.
        t.vorder(1, byId);
        ASSERT_EQ(t.all(), 1);
        int n = 0;
        for (const auto& [step, expect] : c.steps) {
            SCOPED_TRACE(n++);
            // Indexed by Step, so the order must match the enumerators. The names appear only in
            // the trace of a failing step.
            const char* names[] = {"first", "last", "next", "previous"};
            SCOPED_TRACE(names[step]);
            log_.clear();
            const int moved = step == First ? t.first() : step == Last ? t.last() : step == Next ? t.next()
                                                                                          : t.previous();
            bool refused = false;
            // The return value is 0 both at the end of the rows and on a refusal, so the message
            // text tells the two apart.
            for (const Logged& l : log_) refused |= l.text.find("moves forward only") != std::string::npos;
            EXPECT_EQ(refused, expect == kRefused);
            // Ids start at 1, which leaves 0 and -1 free for the two kinds of failure. There is no
            // new row to check then, but the position still matters: after a refused Previous on
            // row 2, Next must give 3.
            if (expect <= 0) {
                EXPECT_EQ(moved, 0);
                continue;
            }
            ASSERT_EQ(moved, 1) << env_.get_error_text();
            int32_t id = 0, v = 0;
            ASSERT_EQ(t.get(0, SL_C_SLONG, &id), 1);
            ASSERT_EQ(t.get(1, SL_C_SLONG, &v), 1);
            EXPECT_EQ(id, expect);
            EXPECT_EQ(v, expect * 10);
        }
    }
}

// Runs each test of the suite once per back end, and BackendName supplies the last part of the
// test's name. A further back end needs a value here and its own branches in SetUp and
// BackendName.
INSTANTIATE_TEST_SUITE_P(Storage, BackendTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
