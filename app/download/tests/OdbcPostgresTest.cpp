// The ODBC wizard's connection on the PostgreSQL test cluster: the catalogue
// as psqlODBC lists it (names folded to lower case) and the login branches
// with a password role under scram-sha-256.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "app/download/OdbcConnection.h"
#include "app/download/OdbcSelection.h"
#include "app/download/tests/OdbcFixture.h"

namespace {

using odbcdl::OdbcConnection;

using odbcfixture::Role;
using odbcfixture::RolePassword;
using odbcfixture::RequirePasswordForRole;

// Gives each test a fresh PostgreSQL database, filled by the shared fixture and opened through the
// wizard's own connection class. SetUp creates it, settings() points a connection at it, and the
// PgDatabase destructor drops it. Without a test cluster SetUp skips, the test body does not run
// and db_ stays null.
class OdbcPostgresTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (testsupport::PgSocketDir().empty()) GTEST_SKIP() << "no test cluster (run through ctest)";
        // The process ID is added to the name, as in dlodbc_4711. PgDatabase first drops a
        // database of that name by force, so two test processes must not share one.
        db_ = std::make_unique<odbcfixture::PgDatabase>("dlodbc");
    }
    // Reads the name through db_, so it is usable only after SetUp has created the database.
    odbcdl::Settings settings() const { return {odbcfixture::PgDsn, db_->Name(), false}; }
    std::unique_ptr<odbcfixture::PgDatabase> db_;
};

TEST_F(OdbcPostgresTest, TheCatalogueTakesTheServersSpellingOfEachColumn) {
    OdbcConnection conn(settings());
    odbcdl::Failure failure;
    ASSERT_TRUE(conn.Open("postgres", "", failure)) << failure.message;
    ASSERT_TRUE(conn.LoadFieldCatalogue(failure)) << failure.message;
    // One entry for each row of CustomersFields, whose IDs run from 4 to 8.
    ASSERT_EQ(conn.Catalogue().Entries().size(), 5u);
    const odbcdl::clsODBCField* city = conn.Catalogue().Find("5");
    ASSERT_NE(city, nullptr);
    // The fixture creates City unquoted, which PostgreSQL stores as city. A quoted name is matched
    // by case, so the column must carry the server's spelling.
    EXPECT_EQ(city->Column, "\"city\"");
    EXPECT_EQ(city->FieldType, odbcdl::daotype::Text);
    // The fixture stores NULL in IsLookup for City, which has to read as false.
    EXPECT_FALSE(city->IsLookup);
    EXPECT_EQ(conn.Catalogue().Find("4")->FieldType, odbcdl::daotype::Long);
    EXPECT_EQ(conn.Catalogue().Find("6")->FieldType, odbcdl::daotype::Date);
    EXPECT_EQ(conn.Catalogue().Find("7")->FieldType, odbcdl::daotype::Float);  // psqlODBC: SQL_FLOAT
    EXPECT_EQ(conn.Catalogue().Find("8")->FieldType, odbcdl::daotype::Boolean);
    EXPECT_EQ(conn.QuotedTable("RateClasses"), "\"rateclasses\"");
}

TEST_F(OdbcPostgresTest, RulesAndTheExampleSelectionRunAsBoundStatements) {
    OdbcConnection conn(settings());
    odbcdl::Failure failure;
    ASSERT_TRUE(conn.Open("postgres", "", failure)) << failure.message;
    ASSERT_TRUE(conn.LoadFieldCatalogue(failure)) << failure.message;
    // The last argument is the rule's SQLQueryMode. The catalogue must be loaded first, since
    // MakeRule dereferences the entry it finds.
    auto rule = [&](const char* id, int32_t op, Variant value) {
        return odbcfixture::MakeRule(conn.Catalogue(), id, op, std::move(value), 1);
    };
    const std::vector<odbcdl::clsODBCRule> example = {rule("4", 0, Variant(int32_t{3})),
                                                      rule("5", 6, Variant(std::string("San")))};
    odbcdl::SelectionSettings s;
    s.FilterLimit = true;
    s.FilterLimitMethod = 4;
    // The text keeps the catalogue's spelling and writes the values in, while the statement that
    // runs uses the server's names and bound values.
    EXPECT_EQ(odbcdl::CustomerSQL(example, s, false).text,
              "SELECT ID FROM Customers WHERE ((RateClass = 3) AND (City Like 'San%')) ORDER BY MaxDate DESC");
    std::mt19937 random(3);
    // Customers 1 and 3 have rate class 3, and cities 1 and 2 begin with San, so only customer 1
    // meets both.
    EXPECT_EQ(odbcdl::TakeCustomers(conn, example, s, random), (std::vector<int32_t>{1}));
    const odbcdl::CustomerCounts counts = odbcdl::CountCustomers(conn, example, s);
    EXPECT_EQ(counts.total, 3);
    EXPECT_EQ(counts.matching, 1);

    s.FilterLimit = false;
    // Without a limit the statement has no ORDER BY, so the IDs are compared as a set.
    auto taken = [&](std::vector<odbcdl::clsODBCRule> rules) {
        const std::vector<int32_t> ids = odbcdl::TakeCustomers(conn, rules, s, random);
        return std::set<int32_t>(ids.begin(), ids.end());
    };
    EXPECT_EQ(taken({rule("6", 2, Variant(std::string("2000-01-01")))}), (std::set<int32_t>{3}));
    // The thousands separator is accepted: "1,200" becomes 1200, which customer 1 equals and
    // customer 3 exceeds.
    EXPECT_EQ(taken({rule("7", 3, Variant(std::string("1,200")))}), (std::set<int32_t>{1, 3}));
    EXPECT_EQ(taken({rule("8", 14, Variant(false))}), (std::set<int32_t>{2}));
    EXPECT_EQ(taken({rule("5", 0, Variant(std::string("x') OR ('1'='1")))}), (std::set<int32_t>{}));
    // The longest date range first: Baker (16 months), then Adams and Cole.
    s.FilterLimit = true;
    s.FilterLimitValue = 1;
    s.FilterLimitMethod = 5;
    // Baker's range spans 486 days, the longest, and a limit of one keeps only that customer.
    EXPECT_EQ(odbcdl::TakeCustomers(conn, {}, s, random), (std::vector<int32_t>{2}));
}

TEST_F(OdbcPostgresTest, APasswordWithSeparatorsLogsInAndWrongOnesAreRefusedLogins) {
    // Has to come before the logins below: until the password line is in force, the cluster's
    // trust lines would let a wrong password in.
    RequirePasswordForRole();
    odbcdl::Failure failure;
    {
        OdbcConnection conn(settings());
        EXPECT_FALSE(conn.Open(Role, "wrong", failure));
        EXPECT_TRUE(failure.loginRefused) << failure.message;
        EXPECT_EQ(failure.message, "Invalid username and/or password.");
    }
    {
        OdbcConnection conn(settings());
        // No such role exists. The wizard treats this like a wrong password.
        EXPECT_FALSE(conn.Open("kbdl_nobody", "x", failure));
        EXPECT_TRUE(failure.loginRefused) << failure.message;
    }
    {
        OdbcConnection conn(settings());
        // The password holds a semicolon, a closing brace and a space. The first two are
        // delimiters in an ODBC connection string, so it arrives whole only if it is quoted and
        // its brace doubled.
        ASSERT_TRUE(conn.Open(Role, RolePassword, failure)) << failure.message;
        EXPECT_EQ(conn.OpenQuery("SELECT current_user AS U").Field("U").ToString(), Role);
    }
}

TEST_F(OdbcPostgresTest, AnUnreachableServerIsNotARefusedLogin) {
    // The second constructor argument takes over opening the database and receives the finished
    // connection string, so a test can alter it just before use.
    OdbcConnection conn(settings(), [](const std::string& cs) {
        // The data source's server moved away: a socket folder with no server.
        return std::make_unique<dao::Database>(cs + ";Servername=/nonexistent-kb-socket");
    });
    odbcdl::Failure failure;
    EXPECT_FALSE(conn.Open("postgres", "pw", failure));
    // A failure to connect must stay distinct from a refused login, or the user would be asked to
    // correct a password that is not the cause.
    EXPECT_FALSE(failure.loginRefused) << failure.message;
    EXPECT_NE(failure.message, "Invalid username and/or password.");
}

}  // namespace
