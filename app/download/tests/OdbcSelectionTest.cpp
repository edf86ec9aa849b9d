// The customer selection: the statement of the rules, the counts and the
// customers taken under the limit, on the SQLite fixture.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/download/OdbcSelection.h"
#include "app/download/tests/OdbcFixture.h"

namespace {

using odbcdl::clsODBCRule;
using odbcdl::SelectionSettings;

// Tests the path from rules to customers: example() supplies two rules, CustomerSQL joins them
// into a statement, and CountCustomers and TakeCustomers run it on a fresh SQLite database. The
// path is kept because some tests change the settings of the open connection or reach the file
// through a second one.
class OdbcSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = odbcfixture::MakeSqliteDatabase();
        conn_ = std::make_unique<odbcdl::OdbcConnection>(odbcdl::Settings{odbcfixture::Dsn, path_, false});
        odbcdl::Failure failure;
        ASSERT_TRUE(conn_->Open("", "", failure));
        ASSERT_TRUE(conn_->LoadFieldCatalogue(failure)) << failure.message;
    }
    clsODBCRule rule(const char* id, int32_t op, Variant value) const {
        return odbcfixture::MakeRule(conn_->Catalogue(), id, op, std::move(value));
    }
    // A lookup rule "is" 3 on RateClass and "begins with" San on City.
    std::vector<clsODBCRule> example() const {
        // Rate class 3 gives customers 1 and 3, San gives 1 and 2. Joined by AND only customer 1
        // is left; joined by OR all three would match.
        return {rule("4", 0, Variant(int32_t{3})), rule("5", 6, Variant(std::string("San")))};
    }
    std::string path_;
    std::unique_ptr<odbcdl::OdbcConnection> conn_;
};

TEST_F(OdbcSelectionTest, TheExampleSelectionIsOneBoundStatementWithItsText) {
    SelectionSettings s;
    s.FilterLimit = true;
    s.FilterLimitMethod = 4;  // latest end date
    // The last argument chooses the form: false lists the IDs, true counts them.
    const odbcdl::BoundSql q = odbcdl::CustomerSQL(example(), s, false);
    EXPECT_EQ(q.text,
              "SELECT ID FROM Customers WHERE ((RateClass = 3) AND (City Like 'San%')) ORDER BY MaxDate DESC");
    EXPECT_EQ(q.sql,
              "SELECT ID FROM Customers WHERE ((\"RateClass\" = ?) AND (\"City\" Like ?)) ORDER BY MaxDate DESC");
    // The values follow the order of the rules, which is the order of the placeholders.
    ASSERT_EQ(q.params.size(), 2u);
    EXPECT_EQ(q.params[0].ToInt32(), 3);
    EXPECT_EQ(q.params[1].ToString(), "San%");
    std::mt19937 random(1);
    EXPECT_EQ(odbcdl::TakeCustomers(*conn_, example(), s, random), (std::vector<int32_t>{1}));
}

TEST_F(OdbcSelectionTest, TheJoinerAndTheLimitClauses) {
    SelectionSettings any;
    // Method 1 joins the conditions with OR instead of AND. The two spaces before OR are part of
    // the expected text.
    any.FilterMethod = 1;
    EXPECT_EQ(odbcdl::CustomerSQL(example(), any, true).text,
              "SELECT Count(ID) AS CustomerCount FROM Customers WHERE ((RateClass = 3)  OR (City Like 'San%'))");
    const std::vector<clsODBCRule> one = {example()[0]};
    // With a single rule nothing is joined, so the choice of AND or OR must not change the
    // statement.
    EXPECT_EQ(odbcdl::CustomerSQL(one, any, false).sql, odbcdl::CustomerSQL(one, SelectionSettings{}, false).sql);
    // Without rules the WHERE clause is left out altogether, so every customer is selected.
    EXPECT_EQ(odbcdl::CustomerSQL({}, any, false).sql, "SELECT ID FROM Customers");

    // Indexed by FilterLimitMethod. Method 0 takes customers at random and needs no order; 6 is
    // one past the last method and must add nothing.
    const char* const clauses[] = {"",
                                   " ORDER BY MinDate",
                                   " ORDER BY MinDate DESC",
                                   " ORDER BY MaxDate",
                                   " ORDER BY MaxDate DESC",
                                   " ORDER BY (MaxDate-MinDate) DESC",
                                   ""};
    for (int32_t method = 0; method <= 6; ++method) {
        SelectionSettings s;
        s.FilterLimit = true;
        s.FilterLimitMethod = method;
        EXPECT_EQ(odbcdl::CustomerSQL(one, s, false).text, "SELECT ID FROM Customers WHERE ((RateClass = 3))" +
                                                               std::string(clauses[method]))
            << method;
        // Never an order in the counting form.
        EXPECT_EQ(odbcdl::CustomerSQL(one, s, true).text,
                  "SELECT Count(ID) AS CustomerCount FROM Customers WHERE ((RateClass = 3))");
        // With the limit off the chosen method is ignored, and no order is added.
        s.FilterLimit = false;
        EXPECT_EQ(odbcdl::CustomerSQL(one, s, false).text, "SELECT ID FROM Customers WHERE ((RateClass = 3))");
    }
    EXPECT_EQ(odbcdl::LimitMethodNames().size(), 6u);
    EXPECT_EQ(odbcdl::LimitMethodNames()[5], "longest date range");
}

// The limit is named only when it is on and cuts the result: 250 matches with a limit of 10 show
// both numbers, while 80 under a limit of 100 stand alone.
TEST_F(OdbcSelectionTest, TheMatchingCountNamesTheLimitOnlyBelowIt) {
    SelectionSettings s;
    s.FilterLimit = true;
    s.FilterLimitValue = 10;
    EXPECT_EQ(odbcdl::MatchingText(250, s), "250 (10 shown)");
    s.FilterLimitValue = 100;
    EXPECT_EQ(odbcdl::MatchingText(80, s), "80");
    s.FilterLimitValue = 10;
    s.FilterLimit = false;
    EXPECT_EQ(odbcdl::MatchingText(250, s), "250");
}

TEST_F(OdbcSelectionTest, CountsAndTheirMessages) {
    SelectionSettings s;
    odbcdl::CustomerCounts c = odbcdl::CountCustomers(*conn_, example(), s);
    // The total covers the whole table and does not depend on the rules.
    EXPECT_EQ(c.total, 3);
    EXPECT_EQ(c.matching, 1);
    EXPECT_EQ(c.message, "");

    c = odbcdl::CountCustomers(*conn_, {rule("5", 0, Variant(std::string("Nowhere")))}, s);
    EXPECT_EQ(c.matching, 0);
    EXPECT_EQ(c.message, "No records were found which meet the criteria");

    // Emptied through a second connection to the same file while conn_ stays open; the next count
    // has to see the change.
    dao::Database::OpenSqlite(path_)->Execute("DELETE FROM Customers");
    c = odbcdl::CountCustomers(*conn_, example(), s);
    EXPECT_EQ(c.total, 0);
    // An empty table also has no matches, but its own message takes precedence over the one about
    // the criteria.
    EXPECT_EQ(c.message, "The Demographic table contains no data!");
}

TEST_F(OdbcSelectionTest, TheLimitTakesTheFirstInTheOrderOrDistinctRandomOnesFromOneRead) {
    SelectionSettings s;
    s.FilterLimit = true;
    s.FilterLimitValue = 2;
    s.FilterLimitMethod = 1;  // earliest start date
    std::mt19937 random(7);
    // By start date the order is Cole (June 2003), Adams (January 2004), Baker (March 2004), so a
    // limit of two gives 3, then 1.
    EXPECT_EQ(odbcdl::TakeCustomers(*conn_, {}, s, random), (std::vector<int32_t>{3, 1}));

    conn_->setSettings({odbcfixture::Dsn, path_, true});
    int statements = 0;
    conn_->setStatementShower([&](const std::string&) { ++statements; });
    s.FilterLimitMethod = 0;
    std::set<int32_t> seen;
    // Each draw leaves out one of the three customers. Over sixty draws a fair choice is
    // practically certain to include each of them at least once, and the fixed seed makes the run
    // repeatable.
    for (int draw = 0; draw < 60; ++draw) {
        const std::vector<int32_t> ids = odbcdl::TakeCustomers(*conn_, {}, s, random);
        ASSERT_EQ(ids.size(), 2u);
        // A draw must not pick the same customer twice.
        EXPECT_NE(ids[0], ids[1]);
        seen.insert(ids.begin(), ids.end());
    }
    EXPECT_EQ(seen, (std::set<int32_t>{1, 2, 3}));
    // The random choice is made from the IDs already read, so it costs no further statement for
    // each customer picked.
    EXPECT_EQ(statements, 60);  // one read of the list a draw

    // A limit above the number of customers takes all three. The size is checked as well, because
    // a set would hide a duplicate.
    s.FilterLimitValue = 10;
    const std::vector<int32_t> all = odbcdl::TakeCustomers(*conn_, {}, s, random);
    EXPECT_EQ(std::set<int32_t>(all.begin(), all.end()), (std::set<int32_t>{1, 2, 3}));
    EXPECT_EQ(all.size(), 3u);
}

}  // namespace
