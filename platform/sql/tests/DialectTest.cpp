/*
 * Checks the SQL translator in two ways: by the exact text it gives for SQLite and PostgreSQL, and
 * by the rows that text returns when it runs. The text tests walk tables of statements and need no
 * database. The tests that run share a fixture that opens a fresh database before each test and
 * fills tables t and u. A statement there goes through Column, which translates it and hands the
 * result to Run, or the test translates it itself, so that it can pass a NOT NULL lookup, and
 * calls Run directly.
 */
#include "platform/sql/Dialect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/TestDatabases.h"

namespace {

using sql::Dialect;

// One statement and the whole text it must become on each back end. The comparison is exact, so
// spacing and letter case count: what the translator leaves alone keeps its spelling, and words it
// adds must match as well, such as the lower-case limit and the upper-case NULLS FIRST.
struct Case {
    const char* in;
    const char* sqlite;
    const char* postgres;
};

// A limit goes after the ORDER BY but before a closing semicolon. A top in the first arm of a
// union is wrapped in a derived table, because a limit at the end would cut the whole union.
// PostgreSQL sorts NULL above every value, so its items get NULLS FIRST, or NULLS LAST when
// descending; SQLite already sorts NULL lowest and needs neither. For dw, both back ends count
// Sunday as 0, hence the added 1 that makes it 1.
const Case kCases[] = {
    {"select [a b] from [t]", "select \"a b\" from \"t\"", "select \"a b\" from \"t\""},
    {"select top 5 x from t order by x;", "select x from t order by x limit 5;",
     "select x from t order by x NULLS FIRST limit 5;"},
    {"select a from t where exists(select top 1 1 from u)", "select a from t where exists(select 1 from u limit 1)",
     "select a from t where exists(select 1 from u limit 1)"},
    {"select top 1 a from t union all select b from u order by 1 desc",
     "select * from (select a from t limit 1) as top_1 union all select b from u order by 1 desc",
     "select * from (select a from t limit 1) as top_1 union all select b from u order by 1 desc NULLS LAST"},
    {"select a from t order by a desc, b, c asc", "select a from t order by a desc, b, c asc",
     "select a from t order by a desc NULLS LAST, b NULLS FIRST, c asc NULLS FIRST"},
    {"select a from t order by a nulls last", "select a from t order by a nulls last",
     "select a from t order by a nulls last"},
    {"select a from t join u on t.x=u.x order by a OPTION (LOOP JOIN)", "select a from t join u on t.x=u.x order by a",
     "select a from t join u on t.x=u.x order by a NULLS FIRST"},
    {"select rank() over (order by a desc) from t", "select rank() over (order by a desc) from t",
     "select rank() over (order by a desc NULLS LAST) from t"},
    {"select ISNULL(a, 0) from t", "select COALESCE(a, 0) from t", "select COALESCE(a, 0) from t"},
    {"select DATEPART(month, ts) from t", "select CAST(strftime('%m', ts) AS INTEGER) from t",
     "select CAST(FLOOR(EXTRACT(MONTH FROM ts)) AS INTEGER) from t"},
    {"select datepart(dw, ts)", "select (CAST(strftime('%w', ts) AS INTEGER)+1)",
     "select (CAST(FLOOR(EXTRACT(DOW FROM ts)) AS INTEGER)+1)"},
    {"select @@identity", "select last_insert_rowid()", "select lastval()"},
    {"create table #t (a int)", "create temporary table t (a int)", "create temporary table t (a int)"},
    {"select a from #t", "select a from t", "select a from t"},
    {"select a from meter.dbo.t", "select a from t", "select a from t"},
    {"select a from dbo.t", "select a from t", "select a from t"},
    {"delete t where a=1", "delete from t where a=1", "delete from t where a=1"},
    {"delete from t", "delete from t", "delete from t"},
    {"select a from t join u on t.x=u.x OPTION (LOOP JOIN)", "select a from t join u on t.x=u.x",
     "select a from t join u on t.x=u.x"},
    {"select a from t where ts = {ts '2005-01-10 12:00:00'}", "select a from t where ts = '2005-01-10 12:00:00.000'",
     "select a from t where ts = {ts '2005-01-10 12:00:00'}"},
    // Quoted text stays as written.
    {"select '[x] top 5 isnull(' from t", "select '[x] top 5 isnull(' from t",
     "select '[x] top 5 isnull(' from t"},
    {"select 'it''s' , \"exec\" from t", "select 'it''s' , \"exec\" from t", "select 'it''s' , \"exec\" from t"},
};

TEST(DialectTest, TranslatesEachRule) {
    for (const Case& c : kCases) {
        const auto s = sql::Translate(c.in, Dialect::Sqlite, "meter");
        // A refused statement ends the test here with the translator's message, while a wrong text
        // below is only recorded and the remaining cases still run.
        ASSERT_TRUE(s.ok) << c.in << ": " << s.error;
        EXPECT_EQ(s.text, c.sqlite) << c.in;
        const auto p = sql::Translate(c.in, Dialect::Postgres, "meter");
        ASSERT_TRUE(p.ok) << c.in << ": " << p.error;
        EXPECT_EQ(p.text, c.postgres) << c.in;
    }
}

// On PostgreSQL an ORDER BY item gets no NULL placement where it names a
// NOT NULL column of a table read whole; anything that may be NULL keeps it.
TEST(DialectTest, NoNullPlacementOnNotNullColumns) {
    // t(id, k NOT NULL; v), u(id NOT NULL), intervaldata(rid, logicalchan, gmt NOT NULL)
    const sql::NotNullColumn notNull = [](std::string_view table, std::string_view column) {
        // Stands in for a catalogue. It compares names exactly, so the cases with [t], [id] and
        // meter.dbo.t lose their placement only if the translator strips brackets and prefix
        // before it asks.
        if (table == "t") return column == "id" || column == "k";
        if (table == "u") return column == "id";
        if (table == "intervaldata") return column == "rid" || column == "logicalchan" || column == "gmt";
        // An unknown table counts as nullable, the answer under which a placement stays.
        return false;
    };
    struct Order {
        const char* in;
        const char* postgres;
    };
    // A placement may go only where the item surely reads the NOT NULL column itself. In "id as x,
    // v as id" the name id means the output column, which is v, so the placement stays. After a
    // left join u.id can be NULL although the table forbids it. A union loses the placement only
    // where its arms are select * from the same table, and an added column named gmt brings it
    // back for gmt. In the nested case the inner order by is judged against u and the outer one
    // against t.
    const Order kOrders[] = {
        {"select * from t order by id, v", "select * from t order by id, v NULLS FIRST"},
        {"select * from t order by id desc, k", "select * from t order by id desc, k"},
        {"select id, v from [t] where v > 1 order by [id]", "select id, v from \"t\" where v > 1 order by \"id\""},
        {"select x.id from t x order by x.id, x.v desc", "select x.id from t x order by x.id, x.v desc NULLS LAST"},
        {"select top 3 id from meter.dbo.t order by id", "select id from t order by id limit 3"},
        {"select id as x, v as id from t order by id", "select id as x, v as id from t order by id NULLS FIRST"},
        {"select id + 1 as id from t order by id", "select id + 1 as id from t order by id NULLS FIRST"},
        {"select t.id from t join u on t.id = u.id order by u.id", "select t.id from t join u on t.id = u.id order by u.id"},
        {"select t.id from t left join u on t.id = u.id order by u.id",
         "select t.id from t left join u on t.id = u.id order by u.id NULLS FIRST"},
        {"select id from t, u order by id", "select id from t, u order by id NULLS FIRST"},
        {"select * from (select * from t) x order by id", "select * from (select * from t) x order by id NULLS FIRST"},
        {"select id from t order by 1", "select id from t order by 1 NULLS FIRST"},
        {"select id from t order by id + 0", "select id from t order by id + 0 NULLS FIRST"},
        {"select count(*) from t group by id order by id", "select count(*) from t group by id order by id NULLS FIRST"},
        {"select rank() over (order by id) from t", "select rank() over (order by id NULLS FIRST) from t"},
        {"select * from intervaldata where rid=1 and logicalchan=2 and gmt>=? UNION ALL select * from intervaldata "
         "where rid=1 and logicalchan=3 and gmt>=? ORDER BY rid, logicalchan, gmt",
         "select * from intervaldata where rid=1 and logicalchan=2 and gmt>=? UNION ALL select * from intervaldata "
         "where rid=1 and logicalchan=3 and gmt>=? ORDER BY rid, logicalchan, gmt"},
        {"select *, v + 1 gmt from intervaldata union all select *, v + 1 gmt from intervaldata order by rid, gmt",
         "select *, v + 1 gmt from intervaldata union all select *, v + 1 gmt from intervaldata order by rid, gmt "
         "NULLS FIRST"},
        {"select * from t union all select * from u order by id",
         "select * from t union all select * from u order by id NULLS FIRST"},
        {"select id from t union select id from t order by id", "select id from t union select id from t order by id NULLS FIRST"},
        {"select from t union all select from t order by id", "select from t union all select from t order by id NULLS FIRST"},
        {"select * from t where id in (select id from u order by id) order by k",
         "select * from t where id in (select id from u order by id) order by k"},
    };
    for (const Order& o : kOrders) {
        // The lookup is the optional last argument; the calls below leave it out and so get the
        // cautious text.
        const auto p = sql::Translate(o.in, Dialect::Postgres, "meter", notNull);
        ASSERT_TRUE(p.ok) << o.in << ": " << p.error;
        EXPECT_EQ(p.text, o.postgres) << o.in;
        // Without the catalogue's answer every item keeps its placement.
        const auto all = sql::Translate(o.in, Dialect::Postgres, "meter");
        if (std::string(o.in).find("order by 1") == std::string::npos) {
            EXPECT_NE(all.text.find("NULLS"), std::string::npos) << o.in;
        }
        // SQLite puts NULL lowest by itself, so its text carries no placement whatever the columns
        // are.
        EXPECT_EQ(sql::Translate(o.in, Dialect::Sqlite, "meter").text.find("NULLS"), std::string::npos) << o.in;
    }
}

// Each statement must be refused for both back ends rather than passed on half translated: a
// procedure call, a variable declaration, the table dual, a prefix naming a database other than
// meter, a join hint other than LOOP JOIN, and a parenthesis that is not closed.
TEST(DialectTest, RefusesWhatHasNoTranslation) {
    for (const char* in : {"exec sp_getuniqueid 5", "declare @x int", "select 1 from dual",
                           "select a from other.dbo.t", "select a from t option (hash join)",
                           "select a from t where exists (select top 1 1 from u"}) {
        for (Dialect d : {Dialect::Sqlite, Dialect::Postgres}) {
            const auto r = sql::Translate(in, d, "meter");
            EXPECT_FALSE(r.ok) << in;
            // A refusal has to say why, since the message is what a failed translation reports.
            EXPECT_FALSE(r.error.empty()) << in;
        }
    }
}

// Native text comes back byte for byte, with top, brackets and # in place, and counts as a
// success. No database name is passed, as no prefix is to be removed.
TEST(DialectTest, OtherServersGetTheTextUnchanged) {
    const auto r = sql::Translate("select top 1 [a] from #t", Dialect::Native);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "select top 1 [a] from #t");
}

// The name is the one a server reports for itself; one that is neither SQLite nor PostgreSQL, as
// in the last line, selects Native and so no translation.
TEST(DialectTest, DialectFromDbmsName) {
    EXPECT_EQ(sql::DialectOf("SQLite"), Dialect::Sqlite);
    EXPECT_EQ(sql::DialectOf("PostgreSQL"), Dialect::Postgres);
    EXPECT_EQ(sql::DialectOf("Microsoft SQL Server"), Dialect::Native);
}

// Reserved words are quoted in any case, with their spelling kept; a word
// only one back end reserves is quoted there alone (PostgreSQL would make a
// needlessly quoted name case-sensitive), and other servers quote what either
// reserves.
// A table name goes into statements as it stands: only names pass.
TEST(DialectTest, QualifiedNamesAreNamesAndNothingElse) {
    // A name is one or more parts joined by single dots, each a bare word that does not start with
    // a digit, or text in double quotes or brackets. Inside double quotes a doubled quote stands
    // for one: "a ""b""" reads as a single part, whereas in "a"b" the second quote closes the part
    // and the b left over fails it. Bytes beyond ASCII count as letters. Blanks, semicolons and
    // comment marks outside quotes fail, even a single trailing blank.
    const struct {
        const char* name;
        bool ok;
    } kCases[] = {
        {"t", true},
        {"TimeZoneOffset", true},
        {"_x$1", true},
        {"public.t", true},
        {"main.\"Mixed Case\"", true},
        {"\"a \"\"b\"\"\"", true},
        {"[dbo].[order details]", true},
        {"caf\xC3\xA9", true},
        {"", false},
        {"t where 1=0 --", false},
        {"t union select 9,'z' --", false},
        {"t;drop table t", false},
        {"t/**/", false},
        {"1t", false},
        {"t.", false},
        {".t", false},
        {"a..b", false},
        {"\"t", false},
        {"\"\"", false},
        {"[t", false},
        {"t ", false},
        {"\"a\"b", false},
    };
    for (const auto& c : kCases) EXPECT_EQ(sql::IsQualifiedName(c.name), c.ok) << c.name;
}

// Here user is reserved by PostgreSQL alone and Index by SQLite alone, so each stays bare on the
// other, while Native brackets both. QuoteName reacts to reserved words only: "ord er" and the
// empty name come back unchanged, so its result is no proof that a name is valid. That check is
// IsQualifiedName's.
TEST(DialectTest, QuotesReservedNamesPerDialect) {
    struct Name {
        const char* name;
        const char* sqlite;
        const char* postgres;
        const char* native;
    };
    const Name kNames[] = {
        {"order", "\"order\"", "\"order\"", "[order]"},
        {"Limit", "\"Limit\"", "\"Limit\"", "[Limit]"},
        {"DEFAULT", "\"DEFAULT\"", "\"DEFAULT\"", "[DEFAULT]"},
        {"current_Date", "\"current_Date\"", "\"current_Date\"", "[current_Date]"},
        {"user", "user", "\"user\"", "[user]"},
        {"Index", "\"Index\"", "Index", "[Index]"},
        {"value", "value", "value", "value"},
        {"orders", "orders", "orders", "orders"},
        {"ord er", "ord er", "ord er", "ord er"},
        {"", "", "", ""},
    };
    for (const Name& n : kNames) {
        EXPECT_EQ(sql::QuoteName(n.name, Dialect::Sqlite), n.sqlite) << n.name;
        EXPECT_EQ(sql::QuoteName(n.name, Dialect::Postgres), n.postgres) << n.name;
        EXPECT_EQ(sql::QuoteName(n.name, Dialect::Native), n.native) << n.name;
    }
    // Forty letters are more than any reserved word has; the lookup must simply answer false for
    // such a length.
    EXPECT_FALSE(sql::IsReserved(std::string(40, 'a'), Dialect::Native));
    // The explicit length keeps the zero byte in the name. Without it the literal would end at the
    // zero and leave "or", which is reserved.
    EXPECT_FALSE(sql::IsReserved(std::string_view("or\0", 3), Dialect::Native)) << "a zero ends no word";
}

// The translated text run on each back end: a `top` limits its own select
// only, and NULL sorts lowest.
class DialectOnServer : public ::testing::TestWithParam<testsupport::Backend> {
protected:
    // Runs before each test, so a test may create further tables without dropping them. The
    // database has to exist before its connect string can be asked for. Afterwards t holds 1 to 5
    // and u holds 1 to 3, the values the expected rows are worked out from.
    void SetUp() override {
        fresh_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_sql");
        db_ = std::make_unique<dao::Database>(fresh_->ConnectString());
        for (const char* s : {"create table t (a integer)", "create table u (b integer)",
                              "insert into t values (1), (2), (3), (4), (5)", "insert into u values (1), (2), (3)"})
            db_->Execute(s);
    }
    Dialect dialect() const { return GetParam() == testsupport::Backend::Sqlite ? Dialect::Sqlite : Dialect::Postgres; }
    // The first column of every row, as text ("" for NULL).
    std::vector<std::string> Column(const std::string& text) {
        const auto tr = sql::Translate(text, dialect(), "meter");
        // An ASSERT would not compile in a function that returns a value, so a failed translation
        // is recorded here and the next line returns no rows instead of running unusable text.
        EXPECT_TRUE(tr.ok) << text << ": " << tr.error;
        if (!tr.ok) return {};
        return Run(tr.text);
    }
    // The same of a text as it runs.
    std::vector<std::string> Run(const std::string& translated) {
        std::vector<std::string> out;
        // The end is tested before the first field is read, so a select without rows gives an
        // empty list. A NULL and an empty text both come out as "", and a test cannot tell them
        // apart through this function.
        for (dao::Recordset rs = db_->OpenRecordset(translated); !rs.IsEOF(); rs.MoveNext())
            out.push_back(rs.Field(0).IsNull() ? "" : rs.Field(0).ToString());
        return out;
    }

    std::unique_ptr<testsupport::FreshDatabase> fresh_;
    // Declared after fresh_ and therefore destroyed before it: the connection goes first, then the
    // database it was opened on.
    std::unique_ptr<dao::Database> db_;
};

using Rows = std::vector<std::string>;

// A limit that lands on the wrong select changes the rows. In the first form the inner limit
// leaves two rows to count, giving 2; on the outer select it would limit the single count row and
// the answer would be 5.
TEST_P(DialectOnServer, ATopInsideParenthesesLimitsOnlyItsOwnSelect) {
    struct Form {
        const char* sql;
        Rows rows;
    };
    // Only the first column is compared, so the form with a scalar subselect shows that all five
    // rows of t survive its inner top 1. In the form that compares a with that subselect, the
    // highest b is 3, which leaves 4 and 5 and so a count of 2. In the last form the rows 1, 2 and
    // 3 pass the exists, and the outer top 1 in descending order takes 3.
    const Form kForms[] = {
        {"select count(*) from (select top 2 a from t order by a) s", {"2"}},
        {"select a from t where exists(select top 1 1 from u where u.b = t.a) order by a", {"1", "2", "3"}},
        {"select a from t where a in (select top 2 b from u order by b desc) order by a", {"3", "2"}},
        {"select a, (select top 1 b from u order by b desc) from t order by a", {"1", "2", "3", "4", "5"}},
        {"select count(*) from t where a > (select top 1 b from u order by b desc)", {"2"}},
        {"select top 1 a from t union all select b from u", {"1", "1", "2", "3"}},
        {"select a from t where a > 3 union all select top 1 b from u order by 1", {"1", "4", "5"}},
        {"select top 1 a from t where exists (select top 1 1 from u where (u.b = t.a)) order by a desc", {"3"}},
    };
    for (const Form& f : kForms) {
        Rows got = Column(f.sql);
        Rows want = f.rows;
        // Rows of a union without order may come in any order.
        if (std::string(f.sql).find("union all select b") != std::string::npos) {
            // Only the union without an ORDER BY is sorted here; the other one ends in order by 1,
            // and its rows are compared in the order they arrive.
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
        }
        // The IN form orders the outer rows ascending.
        if (std::string(f.sql).find("in (select") != std::string::npos) want = {"2", "3"};
        // For the IN form, the inner top 2 picks 3 and 2 from u, and the outer order by a returns
        // them as 2, then 3.
        EXPECT_EQ(got, want) << f.sql;
    }
}

// NULL lowest on either order column, nullable or NOT NULL, with the
// catalogue's answer: only the nullable one gets a NULL placement.
TEST_P(DialectOnServer, NullSortsLowestWithAndWithoutNotNull) {
    db_->Execute("create table m (k integer not null primary key, v integer)");
    db_->Execute("insert into m values (3, 20), (1, null), (2, 10), (4, null)");
    // Asks the connected database itself, unlike the fixed answers in the text test, so the lookup
    // and the translator are tried together.
    const sql::NotNullColumn notNull = [&](std::string_view table, std::string_view column) {
        return db_->NotNullColumn(table, column);
    };
    struct Form {
        const char* sql;
        Rows rows;
        // Whether the PostgreSQL text carries a NULLS placement; on SQLite none is expected for
        // any form.
        bool placed;  // on PostgreSQL
    };
    // By v the rows of m run NULL (k 1 and 4), 10 (k 2), 20 (k 3), and k settles the tie between
    // the NULLs: 1, 4, 2, 3, or 3, 2, 4, 1 when both descend. The two unions return the same rows,
    // but only the select * one goes without a placement.
    const Form kForms[] = {
        {"select k from m order by k", {"1", "2", "3", "4"}, false},
        {"select k from m order by k desc", {"4", "3", "2", "1"}, false},
        {"select k from m order by v, k", {"1", "4", "2", "3"}, true},
        {"select k from m order by v desc, k desc", {"3", "2", "4", "1"}, true},
        {"select k from m where k > 1 union all select k from m where k < 2 order by k", {"1", "2", "3", "4"}, true},
        {"select * from m where k > 1 union all select * from m where k < 2 order by k", {"1", "2", "3", "4"}, false},
    };
    for (const Form& f : kForms) {
        const auto tr = sql::Translate(f.sql, dialect(), "meter", notNull);
        ASSERT_TRUE(tr.ok) << f.sql;
        EXPECT_EQ(tr.text.find("NULLS") != std::string::npos, f.placed && dialect() == Dialect::Postgres)
            << tr.text;
        EXPECT_EQ(Run(tr.text), f.rows) << f.sql;
    }
    // PostgreSQL must report the key column as NOT NULL, while on SQLite either answer passes. A
    // nullable column and an unknown table must give false on both.
    EXPECT_TRUE(db_->NotNullColumn("m", "k") || dialect() == Dialect::Sqlite);
    EXPECT_FALSE(db_->NotNullColumn("m", "v"));
    EXPECT_FALSE(db_->NotNullColumn("nothing", "k"));
}

// Column passes no lookup, so on PostgreSQL each item here gets its placement. With v of 20, NULL
// and 10 for k 1, 2 and 3, ascending order gives 2, 3, 1 and descending gives 1, 3, 2.
TEST_P(DialectOnServer, NullSortsBelowEveryValue) {
    db_->Execute("create table n (k integer, v integer)");
    db_->Execute("insert into n values (1, 20), (2, null), (3, 10)");
    EXPECT_EQ(Column("select k from n order by v"), (Rows{"2", "3", "1"}));
    EXPECT_EQ(Column("select k from n order by v asc"), (Rows{"2", "3", "1"}));
    EXPECT_EQ(Column("select k from n order by v desc"), (Rows{"1", "3", "2"}));
    // Here the placement decides which row is returned, not just the order: with NULL sorted
    // highest, the top 1 would be k 2.
    EXPECT_EQ(Column("select top 1 k from n order by v desc"), (Rows{"1"}));
    EXPECT_EQ(Column("select k from n order by v desc, k desc;"), (Rows{"1", "3", "2"}));
    // The inner select must place NULL last as well, or its top 2 would take k 2 and 1 instead of
    // 1 and 3.
    EXPECT_EQ(Column("select k from (select top 2 k, v from n order by v desc) x order by k"), (Rows{"1", "3"}));
}

// Two recorders on one socket: the first left it, the second is in it now.
// The socket's recorder is the one in it, else the one that left last.
TEST_P(DialectOnServer, TheSocketsRecorderIsTheOneInItNotTheOneThatLeft) {
    // A NULL dateend marks the recorder still in the socket. Socket 7 has one that left and one in
    // it; both recorders of socket 8 have left.
    db_->Execute("create table recordersocket (sid integer, rid integer, datestart timestamp, dateend timestamp)");
    db_->Execute("insert into recordersocket values (7, 1, '2005-01-01 00:00:00', '2006-01-01 00:00:00')");
    db_->Execute("insert into recordersocket values (7, 2, '2006-01-01 00:00:00', null)");
    db_->Execute("insert into recordersocket values (8, 3, '2004-01-01 00:00:00', '2005-01-01 00:00:00')");
    db_->Execute("insert into recordersocket values (8, 4, '2005-01-01 00:00:00', '2006-06-01 00:00:00')");
    // The full join pairs the current row (rs1) with each ended row (rs2) of the same socket and
    // also keeps rows without a partner, with NULLs on the other side. For socket 7 the pair gives
    // rid 2 with a dateend; the unpaired rows have a NULL rs2.dateend and must sort last, or rid 1
    // could come first. Socket 8 has no pair, so ISNULL falls back to rs2.rid and the latest
    // dateend picks 4.
    auto forSocket = [&](int sid) {
        const std::string id = std::to_string(sid);
        return Column("select top 1 ISNULL(rs1.rid, rs2.rid) rid  from meter.dbo.recordersocket rs1  full join "
                      "meter.dbo.recordersocket rs2  on rs1.sid = rs2.sid  and rs1.dateend IS NULL and rs2.dateend "
                      "IS NOT NULL  where rs1.sid = " +
                      id + " OR rs2.sid = " + id + "  order by rs2.dateend desc");
    };
    EXPECT_EQ(forSocket(7), (Rows{"2"}));
    EXPECT_EQ(forSocket(8), (Rows{"4"}));
    // A socket without any rows gives no row at all, not a row holding NULL.
    EXPECT_EQ(forSocket(9), (Rows{}));
}

// Runs every TEST_P above once on each back end. The back end's name becomes part of the test's
// name, so it must be unique and made of characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Backends, DialectOnServer,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
