// The report bridge's rewriting of table locations and report SQL.
#include <gtest/gtest.h>

#include "toolkit/window/SqlRewrite.h"

using namespace tk::report;

namespace {

// Every entry belongs to a connection whose database is "new".
const NameForTable kNew = [](std::string_view, char, std::string* name) {
    *name = "new";
    return true;
};

// One query with its condition and the exact SQL expected. With apply false the condition is
// ignored although it is given.
struct Row {
    const char* what;
    const char* query;
    const char* condition;
    bool apply;
    const char* expected;
};

}  // namespace

// The spacing is part of the result. FROM comes out in capitals with two blanks even when its
// entries do not change, and a clause with changed entries gets a line break of its own, hence the
// empty line before WHERE. An existing "WHERE x = 1" with condition c becomes "WHERE( x = 1) and
// (c)".
TEST(ReportSql, RewriteRows) {
    const Row rows[] = {
        {"two entries with owner dbo move to the new database",
         "SELECT T.a\nFROM \"old\".\"dbo\".\"T\" T, \"old\".\"dbo\".\"U\" U\nWHERE T.a = U.a", "", true,
         "SELECT T.a\nFROM  \"new\".\"dbo\".\"T\" T, \"new\".\"dbo\".\"U\" U\n\nWHERE T.a = U.a"},
        {"no dbo anywhere: each entry gets it",
         "SELECT a\nFROM \"old\".\"T\" T, \"old\".\"U\" U", "", true,
         "SELECT a\nFROM  \"new\".\"dbo\".\"T\" T, \"new\".\"dbo\".\"U\" U\n"},
        {"a repeated entry is kept once",
         "SELECT a\nFROM \"old\".\"dbo\".\"T\" T, \"old\".\"dbo\".\"T\" T, \"old\".\"dbo\".\"U\" U", "", true,
         "SELECT a\nFROM  \"new\".\"dbo\".\"T\" T,  \"new\".\"dbo\".\"U\" U\n"},
        {"the repeated entry last leaves no comma",
         "SELECT a\nFROM \"old\".\"dbo\".\"T\" T, \"old\".\"dbo\".\"T\" T\r\nORDER BY a", "", true,
         "SELECT a\nFROM  \"new\".\"dbo\".\"T\" T\n\nORDER BY a"},
        {"the condition is and-ed, the keyword and line breaks outside the brackets",
         "SELECT a\nFROM T\nWHERE\r\n    t", "c", true, "SELECT a\nFROM  T\nWHERE\r\n(    t) and (c)"},
        {"a condition that does not apply leaves WHERE alone",
         "SELECT a\nFROM T\nWHERE\r\n    t", "c", false, "SELECT a\nFROM  T\nWHERE\r\n    t"},
        {"without WHERE the condition is added",
         "SELECT a\nFROM T", "c", true, "SELECT a\nFROM  T where c"},
        {"GROUP and ORDER are kept after the condition",
         "SELECT a\nFROM T\nWHERE x = 1\nGROUP BY a\nORDER BY a", "c", true,
         "SELECT a\nFROM  T\nWHERE( x = 1) and (c)\nGROUP BY a\nORDER BY a"},
        {"GROUP then ORDER without WHERE: the FROM clause ends at GROUP",
         "SELECT a\nFROM \"old\".\"T\" T\nGROUP BY a\nORDER BY a", "c", true,
         "SELECT a\nFROM  \"new\".\"dbo\".\"T\" T\n where c\nGROUP BY a\nORDER BY a"},
        {"keywords in any case",
         "select a\nfrom \"old\".\"T\" T\nwhere x", "c", true, "select a\nFROM  \"new\".\"dbo\".\"T\" T\n\nwhere( x) and (c)"},
        {"a tab after WHERE stays outside the brackets",
         "SELECT a\nFROM T\nWHERE\n\tx = 1 and y = 2", "c", true, "SELECT a\nFROM  T\nWHERE\n\t(x = 1 and y = 2) and (c)"},
        {"an alias ending in a digit and an entry without alias keep their last characters",
         "SELECT a\nFROM \"old\".\"T\" T1, \"old\".\"U\"", "", true,
         "SELECT a\nFROM  \"new\".\"dbo\".\"T\" T1, \"new\".\"dbo\".\"U\"\n"},
        {"a clause without \".\" is copied unchanged", "SELECT a\nFROM T, U", "", true, "SELECT a\nFROM  T, U"},
    };
    for (const Row& r : rows) {
        Rewrite w = RewriteQuery(r.query, r.condition, r.apply, kNew);
        EXPECT_TRUE(w.ok) << r.what;
        EXPECT_EQ(w.sql, r.expected) << r.what;
    }
}

TEST(ReportSql, FailuresAndTheEmptyQuery) {
    Rewrite none = RewriteQuery("SELECT 1", "", true, kNew);
    EXPECT_FALSE(none.ok);
    EXPECT_STREQ(none.failure, "No WHERE clause in the query");

    // An empty query counts as success and stays empty even with a condition, so there is nothing
    // to send to the engine.
    Rewrite empty = RewriteQuery("", "c", true, kNew);
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.sql, "");

    // When the callback refuses an entry, the rewrite fails with a null text. A caller must
    // therefore check failure before printing it.
    NameForTable unusable = [](std::string_view, char, std::string*) { return false; };
    Rewrite failed = RewriteQuery("SELECT a\nFROM \"x\".\"T\" T", "", true, unusable);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.failure, nullptr);
}

TEST(ReportSql, EntriesAskForTheirConnectionByTheTextAfterTheQuote) {
    std::vector<std::string> asked;
    // Records each question and answers by the part before the next quote: the text starts behind
    // the opening quote, so "a" leads to dbA and the other entry to dbB.
    NameForTable record = [&](std::string_view text, char delimiter, std::string* name) {
        asked.push_back(std::string(text) + "|" + delimiter);
        *name = text.substr(0, text.find('"')) == "a" ? "dbA" : "dbB";
        return true;
    };
    Rewrite w = RewriteQuery("SELECT 1\nFROM \"a\".\"dbo\".\"T\" T, \"b\".\"dbo\".\"U\" U", "", true, record);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.sql, "SELECT 1\nFROM  \"dbA\".\"dbo\".\"T\" T, \"dbB\".\"dbo\".\"U\" U\n");
    // One question per entry, in the order of the clause. The text runs on through the alias and
    // stops before the comma.
    EXPECT_EQ(asked, (std::vector<std::string>{"a\".\"dbo\".\"T\" T|\"", "b\".\"dbo\".\"U\" U|\""}));
}

// The result is an index into q, and 0 is also the answer when nothing matches. Flag 0x20 wants
// the whole first part equal to a qualifier, 0x10 only its end: "xhr" ends in "HR" and gives 2
// under 0x10 but 0 under 0x20.
TEST(ReportSql, ConnectionChoice) {
    const std::vector<std::string> q = {"zero", "Sales", "HR"};
    struct {
        unsigned flags;
        const char* text;
        int expected;
    } rows[] = {
        {0x00, "sales.dbo.T", 0},      // no qualifier flag: connection 0
        {0x20, "SALES.dbo.T", 1},      // equals the first part, any case
        {0x20, "hr.dbo.T", 2},
        {0x20, "xhr.dbo.T", 0},        // not equal
        {0x10, "xhr.dbo.T", 2},        // ends the first part
        {0x10, "r.dbo.T", 0},          // shorter than the qualifier
        {0x24, "hr.dbo.T", 0},         // 0x04: always connection 0
        {0x28, "hr.dbo.T", 0},         // 0x08 likewise
        {0x20, "hr", 0},               // no delimiter
    };
    for (auto& r : rows) EXPECT_EQ(ChooseConnection(r.flags, q, r.text, '.'), r.expected) << r.flags << " " << r.text;
    // Entries from SQL text end their first part with a quote, table locations with a dot, so the
    // delimiter is passed in.
    EXPECT_EQ(ChooseConnection(0x20, q, "HR\".\"dbo\".\"T\"", '"'), 2);
}

// The part before the first dot is replaced, and dbo is put in unless it is already there.
// "old.owner.T" therefore keeps "owner.T" and becomes "SCOTT.dbo.owner.T"; a name without a dot is
// left alone.
TEST(ReportSql, TableLocations) {
    EXPECT_EQ(NewTableLocation("old.dbo.T", "new"), "new.dbo.T");
    EXPECT_EQ(NewTableLocation("old.T", "new"), "new.dbo.T");
    EXPECT_EQ(NewTableLocation("T", "new"), "T");
    EXPECT_EQ(NewTableLocation("old.owner.T", "SCOTT"), "SCOTT.dbo.owner.T");
}
