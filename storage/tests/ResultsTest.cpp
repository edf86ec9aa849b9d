// The later results of one text of several selects, read into tables of
// their own definitions: each row as the table's own select reads it.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/oleaut/Variant.h"
#include "storage/slresults.h"
#include "storage/sltable.h"
#include "storage/sulkan3.h"
#include "storage/tests/BackendFixture.h"

namespace {

class ResultsTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        ASSERT_EQ(Run("create table s (k integer, v varchar(10))"), 1) << env_.get_error_text();
        ASSERT_EQ(Run("create table r (id integer, name varchar(20), amount double precision, at timestamp, "
                      "small smallint)"),
                  1)
            << env_.get_error_text();
        for (const char* add :
             {"insert into s values (1, 'one')", "insert into s values (2, NULL)",
              "insert into r values (1, 'first', 0.1, '2024-03-31 01:59:59.5', 7)",
              "insert into r values (2, NULL, 1e-300, NULL, NULL)",
              "insert into r values (3, 'third', -2.5e17, '1999-12-31 23:00:00', -3)"})
            ASSERT_EQ(Run(add), 1) << add << ": " << env_.get_error_text();
    }
    // A table of the named table's definition, opened with no select.
    std::unique_ptr<SL_TABLE> Row(SL_TABLECACHE* cache, const char* name) {
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.cache = cache;
        def.name = name;
        auto t = std::make_unique<SL_TABLE>(&def);
        EXPECT_EQ(t->open(SL_OPEN_ONDEMAND), 1) << env_.get_error_text();
        return t;
    }
    // Every column of the current row exactly: its Variant (a double's every
    // digit) and, for a column that is no text, its bytes.
    static std::string Exactly(SL_TABLE& t) {
        std::string out;
        for (unsigned short i = 0; i < t.get_numcols(); ++i) {
            Variant v;
            t.get(i, SL_C_VARIANT, &v);
            char digits[40] = "";
            if (v.Type() == vtDouble || v.Type() == vtDate) std::snprintf(digits, sizeof digits, "%.17g", v.ToDouble());
            out += std::to_string(static_cast<int>(v.Type())) + ":" +
                   (t.is_null(i) ? "null" : digits[0] ? std::string(digits) : v.ToString());
            if (t.get_coltype(i) != SL_C_CHAR && !t.is_null(i)) {
                std::vector<char> raw(t.get_size(i));
                t.get(i, raw.data());
                for (const char b : raw) out += "." + std::to_string(static_cast<unsigned char>(b));
            }
            out += " ";
        }
        return out + "\n";
    }
    // The rows of the table's own select of them all.
    std::string OwnRows(SL_TABLECACHE* cache, const char* name) {
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.cache = cache;
        def.name = name;
        SL_TABLE t(&def);
        std::string out;
        if (!t.open(0) || !t.wfind("1 = 1 order by 1")) return "<none>";
        do out += Exactly(t);
        while (t.next());
        return out;
    }
    // A query table over the text, its definition and first result from it,
    // with the statement it reads kept for the later results.
    std::unique_ptr<SL_TABLE> Query(SL_TABLECACHE* cache, const std::string& text,
                                    std::shared_ptr<SL_STATEMENT>* statement) {
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.cache = cache;
        def.flags = SL_DEF_QUERY | SL_DEF_KEEPPROBE;
        def.name = text.c_str();
        auto t = std::make_unique<SL_TABLE>(&def);
        *statement = sl_kept_probe(cache);
        EXPECT_TRUE(*statement) << env_.get_error_text();
        EXPECT_EQ(t->open(0), 1) << env_.get_error_text();
        return t;
    }
};

TEST_P(ResultsTest, OnlyAServerAcrossAConnectionSendsSelectsTogether) {
    EXPECT_EQ(sl_sends_selects_together(conn_), pg() ? 1 : 0);
    EXPECT_EQ(sl_sends_selects_together(nullptr), 0);
}

// The first result read by the query table, the next row by row into rows
// of the other table's definition: the same rows, column by column, as that
// table's own select gives; then no more results.
TEST_P(ResultsTest, ALaterResultsRowsReadAsTheirTablesOwnSelect) {
    if (!pg()) return;  // SQLite sends each select on its own
    SL_TABLECACHE rCache;
    const std::string expected = OwnRows(&rCache, "r");
    ASSERT_NE(expected, "<none>");
    SL_TABLECACHE queryCache;
    std::shared_ptr<SL_STATEMENT> statement;
    const SL_STATEMENT_COUNTS before = sl_statement_counts();
    std::unique_ptr<SL_TABLE> first = Query(&queryCache, "select * from s order by k; select * from r order by 1",
                                            &statement);
    ASSERT_EQ(first->can_get(), 1);
    EXPECT_EQ(first->get_colindex("v"), 1);
    SL_RESULTS results(statement);
    ASSERT_EQ(results.next_result(), 1) << env_.get_error_text();
    std::string read;
    for (;;) {
        std::unique_ptr<SL_TABLE> row = Row(&rCache, "r");
        const int got = results.fetch_into(*row);
        ASSERT_GE(got, 0) << env_.get_error_text();
        if (!got) break;
        read += Exactly(*row);
    }
    EXPECT_EQ(read, expected);
    EXPECT_EQ(results.next_result(), 0);
    EXPECT_EQ(sl_statement_counts().executed - before.executed, 1u) << "one text, one execution";
}

// A row the later result cannot fill as the table's own select would (a
// column missing, or named twice) is refused; a text's failing select leaves
// no result to read.
TEST_P(ResultsTest, ARowTheResultCannotFillIsRefused) {
    if (!pg()) return;
    SL_TABLECACHE sCache, rCache;
    const struct {
        const char* what;
        const char* second;
        SL_TABLECACHE* cache;
        const char* table;
    } cases[] = {
        {"a column missing", "select id, name from r", &rCache, "r"},
        {"a column twice", "select k, v, k from s", &sCache, "s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SL_TABLECACHE queryCache;
        std::shared_ptr<SL_STATEMENT> statement;
        std::unique_ptr<SL_TABLE> first = Query(&queryCache, std::string("select * from s; ") + c.second, &statement);
        SL_RESULTS results(statement);
        ASSERT_EQ(results.next_result(), 1);
        std::unique_ptr<SL_TABLE> row = Row(c.cache, c.table);
        EXPECT_EQ(results.fetch_into(*row), -1);
    }
}

// A join's columns may share a name: its later result of the same select
// (another key) is read in order into the definition the first resolved,
// exactly as that select on its own reads it; a result whose columns are
// not those, in that order, is refused; by name the shared one is refused.
TEST_P(ResultsTest, AJoinsLaterResultIsReadInItsColumnsOrder) {
    if (!pg()) return;
    auto join = [](int key) {
        return "select s.k, s.v, r.id as k, r.amount, r.at from s join r on r.id = s.k where s.k = " +
               std::to_string(key);
    };
    SL_TABLECACHE aloneCache;
    std::shared_ptr<SL_STATEMENT> alone;
    std::unique_ptr<SL_TABLE> own = Query(&aloneCache, join(2), &alone);
    ASSERT_EQ(own->can_get(), 1);
    const std::string expected = Exactly(*own);
    SL_TABLECACHE queryCache;
    std::shared_ptr<SL_STATEMENT> statement;
    std::unique_ptr<SL_TABLE> first = Query(
        &queryCache, join(1) + "; " + join(2) + "; " + join(2) + "; select s.v, s.k, r.id as k, r.amount, r.at "
                     "from s join r on r.id = s.k; select s.k, s.v, r.id as k, r.amount from s join r on r.id = s.k",
        &statement);
    ASSERT_EQ(first->can_get(), 1);
    SL_RESULTS results(statement);
    ASSERT_EQ(results.next_result(), 1);
    std::unique_ptr<SL_TABLE> row = Row(&queryCache, "");
    EXPECT_EQ(results.fetch_into(*row), -1) << "by name, k is named twice";
    ASSERT_EQ(results.next_result(), 1);
    row = Row(&queryCache, "");
    ASSERT_EQ(results.fetch_in_order(*row), 1) << env_.get_error_text();
    EXPECT_EQ(Exactly(*row), expected);
    EXPECT_EQ(results.fetch_in_order(*row), 0);
    for (const char* refused : {"columns in another order", "a column fewer"}) {
        SCOPED_TRACE(refused);
        ASSERT_EQ(results.next_result(), 1);
        row = Row(&queryCache, "");
        EXPECT_EQ(results.fetch_in_order(*row), -1);
    }
    EXPECT_EQ(results.next_result(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ResultsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
