#include "platform/sql/Dialect.h"

#include <gtest/gtest.h>

namespace {

using sql::Dialect;

struct Case {
    const char* in;
    const char* sqlite;
    const char* postgres;
};

const Case kCases[] = {
    {"select [a b] from [t]", "select \"a b\" from \"t\"", "select \"a b\" from \"t\""},
    {"select top 5 x from t order by x;", "select x from t order by x limit 5;",
     "select x from t order by x limit 5;"},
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
        ASSERT_TRUE(s.ok) << c.in << ": " << s.error;
        EXPECT_EQ(s.text, c.sqlite) << c.in;
        const auto p = sql::Translate(c.in, Dialect::Postgres, "meter");
        ASSERT_TRUE(p.ok) << c.in << ": " << p.error;
        EXPECT_EQ(p.text, c.postgres) << c.in;
    }
}

TEST(DialectTest, RefusesWhatHasNoTranslation) {
    for (const char* in : {"exec sp_getuniqueid 5", "declare @x int", "select 1 from dual",
                           "select a from other.dbo.t", "select a from t option (hash join)"}) {
        for (Dialect d : {Dialect::Sqlite, Dialect::Postgres}) {
            const auto r = sql::Translate(in, d, "meter");
            EXPECT_FALSE(r.ok) << in;
            EXPECT_FALSE(r.error.empty()) << in;
        }
    }
}

TEST(DialectTest, OtherServersGetTheTextUnchanged) {
    const auto r = sql::Translate("select top 1 [a] from #t", Dialect::Native);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "select top 1 [a] from #t");
}

TEST(DialectTest, DialectFromDbmsName) {
    EXPECT_EQ(sql::DialectOf("SQLite"), Dialect::Sqlite);
    EXPECT_EQ(sql::DialectOf("PostgreSQL"), Dialect::Postgres);
    EXPECT_EQ(sql::DialectOf("Microsoft SQL Server"), Dialect::Native);
}

// Reserved words are quoted in any case, with their spelling kept; a word
// only one back end reserves is quoted there alone (PostgreSQL would make a
// needlessly quoted name case-sensitive), and other servers quote what either
// reserves.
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
    EXPECT_FALSE(sql::IsReserved(std::string(40, 'a'), Dialect::Native));
    EXPECT_FALSE(sql::IsReserved(std::string_view("or\0", 3), Dialect::Native)) << "a zero ends no word";
}

}  // namespace
