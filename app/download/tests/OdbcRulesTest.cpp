// The demographic rules: their conditions as bound statements and as text,
// run on the SQLite fixture, and their stored form.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/download/OdbcConnection.h"
#include "app/download/OdbcRules.h"
#include "app/download/tests/OdbcFixture.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"

namespace {

using odbcdl::clsODBCRule;

// Checks rules against a live catalogue: SetUp opens a fresh SQLite fixture and loads its field
// entries, rule() builds a rule on one of them, and customers() runs the rule's condition to see
// which rows it picks. The IDs used throughout are 4 RateClass (a lookup), 5 City (text), 6
// Connected (date), 7 SqFeet (number) and 8 Electric (Boolean).
class OdbcRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // MakeSqliteDatabase also writes the private odbc.ini that defines the data source, so it
        // has to run before Open.
        conn_ = std::make_unique<odbcdl::OdbcConnection>(
            odbcdl::Settings{odbcfixture::Dsn, odbcfixture::MakeSqliteDatabase(), false});
        odbcdl::Failure failure;
        ASSERT_TRUE(conn_->Open("", "", failure));
        ASSERT_TRUE(conn_->LoadFieldCatalogue(failure)) << failure.message;
    }
    // The ID must be in the catalogue, because MakeRule dereferences the entry without a check.
    clsODBCRule rule(const char* id, int32_t op, Variant value, int32_t mode = 0) const {
        return odbcfixture::MakeRule(conn_->Catalogue(), id, op, std::move(value), mode);
    }
    // Runs the condition as the whole WHERE clause, with its values passed apart from the SQL. A
    // rule with an unknown operation gives an empty condition and cannot be used here.
    std::set<int32_t> customers(const clsODBCRule& r) {
        const odbcdl::BoundSql c = r.SQLComparison();
        std::set<int32_t> ids;
        for (auto rs = conn_->OpenQuery("SELECT ID FROM Customers WHERE " + c.sql, c.params); !rs.IsEOF(); rs.MoveNext())
            ids.insert(rs.Field("ID").ToInt32());
        return ids;
    }
    std::unique_ptr<odbcdl::OdbcConnection> conn_;
};

// The kind of field decides the phrases: a lookup offers only equality and missing, a Boolean its
// two states and missing, while text, dates and numbers have longer lists.
TEST_F(OdbcRulesTest, EachKindOffersItsPhrasesInCodeOrder) {
    auto phrases = [&](const char* id) {
        std::vector<std::string> out;
        for (const auto& [phrase, code] : odbcdl::OperationsFor(*conn_->Catalogue().Find(id))) out.push_back(phrase);
        return out;
    };
    EXPECT_EQ(phrases("4"), (std::vector<std::string>{"is", "is not", "is missing"}));
    EXPECT_EQ(phrases("8"), (std::vector<std::string>{"is true", "is false", "is missing"}));
    EXPECT_EQ(phrases("5").size(), 10u);
    EXPECT_EQ(phrases("6").at(2), "is after");
    EXPECT_EQ(phrases("7").at(5), "is less than or equal to");
    // The code is not the position in the list: the tenth phrase for text has code 15. Callers
    // have to store the paired code, not the index.
    EXPECT_EQ(odbcdl::OperationsFor(*conn_->Catalogue().Find("5")).back().second, 15);
}

TEST_F(OdbcRulesTest, ConditionsAreBoundWithTheirTextAsTheDialectWritesIt) {
    // Each case gives the statement with placeholders, the readable text with the value written
    // in, and the bound values. For code 6 and San the wildcard goes into the value, San%, and the
    // SQL stays "City" Like ?. Code 12 passes the user's own wildcards unchanged. A date's text
    // has # marks in mode 0 and quotes in mode 1, but the bound form is the same. The unknown code
    // 99 yields three empty parts instead of an error.
    struct Case {
        clsODBCRule rule;
        std::string sql, text;
        std::vector<std::string> params;
    } cases[] = {
        {rule("4", 0, Variant(int32_t{3})), "(\"RateClass\" = ?)", "(RateClass = 3)", {"3"}},
        {rule("5", 6, Variant(std::string("San"))), "(\"City\" Like ?)", "(City Like 'San%')", {"San%"}},
        {rule("5", 7, Variant(std::string("San"))), "(NOT (\"City\" Like ?))", "(NOT (City Like 'San%'))", {"San%"}},
        {rule("5", 9, Variant(std::string("dy"))), "(NOT (\"City\" Like ?))", "(NOT (City Like '%dy'))", {"%dy"}},
        {rule("5", 10, Variant(std::string("an"))), "(\"City\" Like ?)", "(City Like '%an%')", {"%an%"}},
        {rule("5", 12, Variant(std::string("S_n%"))), "(\"City\" Like ?)", "(City Like 'S_n%')", {"S_n%"}},
        {rule("5", 0, Variant(std::string("O'Brien"))), "(\"City\" = ?)", "(City = 'O'Brien')", {"O'Brien"}},
        {rule("5", 15, Variant(std::string(""))), "(\"City\" Is Null)", "(City Is Null)", {}},
        {rule("8", 13, Variant(true)), "(\"Electric\" Is True)", "(Electric Is True)", {}},
        {rule("6", 2, Variant(std::string("2000-01-01"))), "(\"Connected\" > ?)", "(Connected > #2000-01-01#)",
         {"2000-01-01"}},
        {rule("6", 2, Variant(std::string("2000-01-01")), 1), "(\"Connected\" > ?)", "(Connected > '2000-01-01')",
         {"2000-01-01"}},
        {rule("5", 99, Variant(std::string("x"))), "", "", {}},
    };
    for (const Case& c : cases) {
        const odbcdl::BoundSql got = c.rule.SQLComparison();
        EXPECT_EQ(got.sql, c.sql) << c.text;
        EXPECT_EQ(got.text, c.text);
        std::vector<std::string> params;
        // Dates are bound as date values, not strings, so they are turned into ISO form to compare
        // with the table.
        for (const Variant& p : got.params)
            params.push_back(p.Type() == vtDate ? oledate::IsoDate(p.ToDate()) : p.ToString());
        EXPECT_EQ(params, c.params) << c.text;
    }
}

TEST_F(OdbcRulesTest, BoundConditionsSelectTheMatchingCustomers) {
    EXPECT_EQ(customers(rule("4", 0, Variant(int32_t{3}))), (std::set<int32_t>{1, 3}));
    EXPECT_EQ(customers(rule("4", 1, Variant(int32_t{3}))), (std::set<int32_t>{2}));
    EXPECT_EQ(customers(rule("5", 6, Variant(std::string("San")))), (std::set<int32_t>{1, 2}));
    // San Jose, Sandy and Oakland all contain "an", so "does not contain" leaves nobody.
    EXPECT_EQ(customers(rule("5", 11, Variant(std::string("an")))), (std::set<int32_t>{}));
    EXPECT_EQ(customers(rule("6", 2, Variant(std::string("2000-01-01")))), (std::set<int32_t>{3}));
    // A rule takes a real date as well as ISO text. Only Baker, connected in 1985, comes before
    // 1988.
    EXPECT_EQ(customers(rule("6", 4, Variant::Date(oledate::DateSerial(1988, 1, 1)))), (std::set<int32_t>{2}));
    EXPECT_EQ(customers(rule("7", 3, Variant(std::string("1,200")))), (std::set<int32_t>{1, 3}));
    EXPECT_EQ(customers(rule("8", 13, Variant(true))), (std::set<int32_t>{1, 3}));
    // Each fixture customer has a value for Electric, so none is missing.
    EXPECT_EQ(customers(rule("8", 15, Variant(std::string()))), (std::set<int32_t>{}));
    // A value is only ever a value.
    EXPECT_EQ(customers(rule("5", 0, Variant(std::string("x') OR ('1'='1")))), (std::set<int32_t>{}));
    // The apostrophe needs no escaping in a bound value; no city equals O'Brien, so all three
    // customers differ from it.
    EXPECT_EQ(customers(rule("5", 1, Variant(std::string("O'Brien")))), (std::set<int32_t>{1, 2, 3}));
}

TEST_F(OdbcRulesTest, ARuleWithoutFieldOrWithAValueItsKindCannotTakeFails) {
    try {
        clsODBCRule().SQLComparison();
        // Reached only if nothing was thrown, which fails the test.
        ADD_FAILURE();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 50000);
    }
    // Each value is wrong for its field: words for a number, a word for a date, and a fraction for
    // a lookup, whose key is a whole number.
    for (const auto& [id, value] : {std::pair{"7", "a lot"}, std::pair{"6", "soon"}, std::pair{"4", "2.5"}}) {
        try {
            // MakeRule stores the value as given; the conversion, and so the error, comes when the
            // condition is built.
            rule(id, 0, Variant(std::string(value))).SQLComparison();
            ADD_FAILURE() << value;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), 13) << value;
            // The message has to quote the rejected value, so that the user can tell which entry
            // to correct.
            EXPECT_NE(e.Description().find(value), std::string::npos) << e.Description();
        }
    }
}

// A stored rule reads field ID, operation, value. Only the first two commas separate, so
// "5,0,Smith, Jr." keeps "Smith, Jr." whole. Items are sorted by the number in their name: Item1,
// Item2, Item4, Item10, where a sort by text would put Item10 before Item2.
TEST_F(OdbcRulesTest, StoredRulesReadInTheirNumericOrderAndValuesKeepTheirCommas) {
    std::vector<odbcdl::StoredRule> stored = {
        {"Item1", "5,6,San"}, {"Item10", "4,0,3"}, {"Item2", "5,0,Smith, Jr."}, {"Item3", "5,0"}, {"Item4", "6,2,2000-01-01"},
    };
    std::vector<clsODBCRule> rules;
    std::string error;
    ASSERT_TRUE(odbcdl::ReadRules(stored, conn_->Catalogue(), 1, rules, error)) << error;
    ASSERT_EQ(rules.size(), 4u);  // "5,0" is no rule
    EXPECT_EQ(rules[0].ComparisonValue.ToString(), "San");
    EXPECT_EQ(rules[1].ComparisonValue.ToString(), "Smith, Jr.");
    EXPECT_EQ(rules[2].ODBCField()->ID, 6);
    EXPECT_EQ(rules[3].ODBCField()->ID, 4);
    EXPECT_EQ(rules[3].Operation, 0);
    // The mode is not stored with a rule; it comes from the caller's third argument.
    EXPECT_EQ(rules[3].SQLQueryMode, 1);
    EXPECT_EQ(rules[2].SQLComparison().text, "(Connected > '2000-01-01')");
}

TEST_F(OdbcRulesTest, AFieldMissingFromTheCatalogueOrABadOperationStopsTheReadingAndNothingStoredGivesOneRule) {
    std::vector<clsODBCRule> rules;
    std::string error;
    EXPECT_FALSE(odbcdl::ReadRules({{"Item1", "5,6,San"}, {"Item2", "77,0,x"}, {"Item3", "4,0,3"}},
                                   conn_->Catalogue(), 0, rules, error));
    // Reading ends at Item2, whose field 77 is unknown. The rule from Item1 stays in the list and
    // Item3 is not reached, so a caller must look at the result before using the list.
    EXPECT_EQ(rules.size(), 1u);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(odbcdl::ReadRules({{"Item1", "5,is,San"}}, conn_->Catalogue(), 0, rules, error));

    ASSERT_TRUE(odbcdl::ReadRules({}, conn_->Catalogue(), 2, rules, error)) << error;
    // Exactly one rule also shows that those left by the earlier calls were cleared, not added to.
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].ODBCField()->ID, 5);  // first by name, "City"
    EXPECT_EQ(rules[0].Operation, 0);
    EXPECT_EQ(rules[0].ComparisonValue.ToString(), "");
    // Without catalogue entries there is no field for the default rule, so reading nothing fails
    // too.
    EXPECT_FALSE(odbcdl::ReadRules({}, odbcdl::FieldCatalogue(), 0, rules, error));
}

TEST_F(OdbcRulesTest, RulesComeBackFromTheStoreInTheOrderSavedWithDatesInIso) {
    auto name = [](size_t i) { return std::to_string(i) + "C"; };
    std::vector<clsODBCRule> rules;
    // Eleven text rules and one date rule take the list past ten, where sorting by text would
    // misplace items. Each value holds its index, so a wrong position shows.
    for (size_t i = 0; i < 11; ++i) rules.push_back(rule("5", 6, Variant(name(i))));
    // An OLE date counts days, with the time as a fraction: 13:30 adds 0.5625. The stored text
    // must keep that part.
    rules.push_back(rule("6", 3, Variant::Date(oledate::DateSerial(2004, 5, 1) + oledate::TimeSerial(13, 30, 0))));
    ASSERT_TRUE(odbcdl::SaveRules(rules));
    EXPECT_EQ(odbcdl::RuleTexts(rules).back(), "6,3,2004-05-01T13:30:00");

    std::vector<clsODBCRule> back;
    std::string error;
    ASSERT_TRUE(odbcdl::ReadRules(odbcdl::LoadStoredRules(), conn_->Catalogue(), 0, back, error)) << error;
    ASSERT_EQ(back.size(), rules.size());
    for (size_t i = 0; i + 1 < rules.size(); ++i) EXPECT_EQ(back[i].ComparisonValue.ToString(), name(i));
    // The date comes back as text and is converted when the condition is built, so the bound value
    // is compared, not the rule's own.
    EXPECT_EQ(back.back().SQLComparison().params.at(0).ToDate(), rules.back().ComparisonValue.ToDate());

    // The old locale form of a date still reads.
    ASSERT_TRUE(odbcdl::ReadRules({{"Item1", "6,3,5/1/2004"}}, conn_->Catalogue(), 0, back, error));
    // Month first: 5/1/2004 is the first of May.
    EXPECT_EQ(back[0].SQLComparison().params.at(0).ToDate(), oledate::DateSerial(2004, 5, 1));
}

}  // namespace
