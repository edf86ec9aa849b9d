// The ODBC wizard's connection and field catalogue against a SQLite database
// reached through a data source of a private odbc.ini.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/download/OdbcConnection.h"
#include "app/download/tests/OdbcFixture.h"
#include "platform/oleaut/RuntimeError.h"

namespace {

using odbcdl::OdbcConnection;

TEST(OdbcConnectString, ValuesWithSeparatorsBracesOrEdgeBlanksAreBraced) {
    // A value goes into braces when it holds a semicolon or a brace, or has a blank at either end;
    // a blank inside, as in "/tmp/a b", needs none. Within the braces a closing brace is doubled
    // and an opening one is not, so p;w}x becomes {p;w}}x}. An empty value stays empty.
    struct Case {
        std::string value, expected;
    } cases[] = {
        {"secret", "secret"},
        {"/tmp/a b/download.db", "/tmp/a b/download.db"},
        {"p;w}x", "{p;w}}x}"},
        {"{x", "{{x}"},
        {" lead", "{ lead}"},
        {"trail ", "{trail }"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(odbcdl::ConnectValue(c.value), c.expected) << c.value;
    // The values are braced one by one. Without the braces the semicolon in a;b would end the
    // password after the a.
    EXPECT_EQ(odbcdl::ConnectString("Src", "db", "ann", "a;b"), "DSN=Src;DATABASE=db;UID=ann;PWD={a;b}");
}

TEST(OdbcConnectString, OnlyALoginTheServerRefusedCountsAsRefused) {
    using odbcdl::ConnectFailure;
    // State 28000 means a refused login whatever the text. 08001 is also what an unreachable
    // server gives, so there the text decides. The same words under HY000 do not count.
    struct Case {
        const char* state;
        const char* text;
        ConnectFailure expected;
    } cases[] = {
        {"28000", "[unixODBC]login failed", ConnectFailure::LoginRefused},
        {"08001", "FATAL:  password authentication failed for user \"ann\"", ConnectFailure::LoginRefused},
        {"08001", "FATAL:  role \"nobody\" does not exist", ConnectFailure::LoginRefused},
        {"08001", "fe_sendauth: no password supplied", ConnectFailure::LoginRefused},
        {"08001", "could not connect to server: Connection refused", ConnectFailure::CannotConnect},
        {"IM002", "Data source name not found", ConnectFailure::CannotConnect},
        {"HY000", "password authentication failed", ConnectFailure::CannotConnect},
    };
    for (const Case& c : cases)
        EXPECT_EQ(odbcdl::ClassifyConnectFailure(c.state, c.text), c.expected) << c.state << " " << c.text;
}

TEST(OdbcConnectString, ARefusedLoginEitherAsksOrChangesTheInputsAndAsksAtMostThreeTimes) {
    using odbcdl::RefusedLogin;
    auto shown = [](std::string user, std::string password, std::string dsn = "Src") {
        odbcdl::LoginInputs in;
        in.user = std::move(user);
        in.password = std::move(password);
        in.dsn = std::move(dsn);
        in.database = "db";
        return odbcdl::OnRefusedLogin(in);
    };
    // An empty input decides where the user is sent. With nothing left to fill in, the login
    // itself is called invalid.
    EXPECT_EQ(shown("", "pw"), RefusedLogin::FocusUser);
    EXPECT_EQ(shown("ann", ""), RefusedLogin::FocusPassword);
    EXPECT_EQ(shown("ann", "pw", ""), RefusedLogin::ShowOptions);
    EXPECT_EQ(shown("ann", "pw"), RefusedLogin::SayInvalid);

    odbcdl::LoginInputs refresh;
    // During a refresh no wizard is on screen for correcting the inputs, so the outcome is a
    // retry, a login prompt or giving up.
    refresh.wizardVisible = false;
    refresh.user = "ann";
    refresh.formUser = "ann";
    refresh.formPassword = "pw";
    // The profile has no password of its own and the form holds one for the same user, so that one
    // is tried before anybody is asked.
    EXPECT_EQ(odbcdl::OnRefusedLogin(refresh), RefusedLogin::RetryWithFormPassword);
    refresh.formUser = "Ann";  // compared exactly
    EXPECT_EQ(odbcdl::OnRefusedLogin(refresh), RefusedLogin::AskLogin);
    refresh.formUser = "ann";
    refresh.password = "old";
    // The profile now has a password that was refused, and the form's password is not tried in its
    // place although the user names match again. Below the limit each refusal asks once more; at
    // the limit the answer turns to GiveUp, which keeps a refresh from asking without end.
    for (int asks = 0; asks < odbcdl::MaxRefreshLoginAsks; ++asks) {
        refresh.refreshAsks = asks;
        EXPECT_EQ(odbcdl::OnRefusedLogin(refresh), RefusedLogin::AskLogin) << asks;
    }
    refresh.refreshAsks = odbcdl::MaxRefreshLoginAsks;
    EXPECT_EQ(odbcdl::OnRefusedLogin(refresh), RefusedLogin::GiveUp);
}

TEST(OdbcConnectString, TheProfilesARefreshLeftWithoutALoginAreNamed) {
    // An empty list gives an empty text, not a heading without names.
    EXPECT_EQ(odbcdl::NotRefreshedText({}), "");
    EXPECT_EQ(odbcdl::NotRefreshedText({"Acme (Lighting)"}),
              "This profile was not refreshed, as the database accepted no login for it:\nAcme (Lighting)");
    EXPECT_EQ(odbcdl::NotRefreshedText({"A (x)", "B (y)"}),
              "These profiles were not refreshed, as the database accepted no login for them:\nA (x)\nB (y)");
}

class OdbcConnectionTest : public ::testing::Test {
protected:
    // A database is made for each test, so a row added or a table dropped in one does not reach
    // the next.
    void SetUp() override { path_ = odbcfixture::MakeSqliteDatabase(); }
    // The values are the data source, the database and the debug flag, in that order.
    odbcdl::Settings settings() const { return {odbcfixture::Dsn, path_, false}; }
    std::string path_;
};

TEST_F(OdbcConnectionTest, TheCatalogueIsReadInNameOrderWithTheColumnsTypesAndNullsAsNew) {
    OdbcConnection conn(settings());
    odbcdl::Failure failure;
    ASSERT_TRUE(conn.Open("ann", "pw", failure)) << failure.message;
    ASSERT_TRUE(conn.LoadFieldCatalogue(failure)) << failure.message;
    const auto& e = conn.Catalogue().Entries();
    ASSERT_EQ(e.size(), 5u);
    std::vector<int32_t> ids;
    for (const auto& f : e) ids.push_back(f.ID);
    // The IDs are out of sequence because the rows are ordered by Name; sorted by ID they would
    // run from 4 to 8.
    EXPECT_EQ(ids, (std::vector<int32_t>{5, 6, 8, 7, 4}));

    // Find takes the ID as text and gives null for one that is not listed, as for "9" below.
    const odbcdl::clsODBCField* city = conn.Catalogue().Find("5");
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(city->FieldType, odbcdl::daotype::Text);
    EXPECT_FALSE(city->IsLookup);  // Null in the table
    EXPECT_TRUE(city->ShowUnique);
    EXPECT_EQ(city->LookupTable, "");
    EXPECT_EQ(city->Description, "");
    // The column name is already quoted, ready to be put into a statement.
    EXPECT_EQ(city->Column, "\"City\"");

    const odbcdl::clsODBCField* rate = conn.Catalogue().Find("4");
    ASSERT_NE(rate, nullptr);
    EXPECT_TRUE(rate->IsLookup);
    EXPECT_EQ(rate->LookupTable, "RateClasses");
    EXPECT_EQ(rate->Description, "Tariff class");
    EXPECT_EQ(conn.Catalogue().Find("6")->FieldType, odbcdl::daotype::Date);
    EXPECT_EQ(conn.Catalogue().Find("7")->FieldType, odbcdl::daotype::Double);
    EXPECT_EQ(conn.Catalogue().Find("8")->FieldType, odbcdl::daotype::Boolean);
    EXPECT_EQ(conn.Catalogue().Find("9"), nullptr);
    // The catalogue was read over the connection that Open made, without a second login.
    EXPECT_EQ(conn.ConnectAttempts(), 1);
}

TEST_F(OdbcConnectionTest, AColumnMissingFromCustomersFailsTheStepWithItsName) {
    // The row is written directly through SQLite, before the ODBC connection opens. It lists a
    // field Zone that has no column in Customers.
    dao::Database::OpenSqlite(path_)->Execute(
        "INSERT INTO CustomersFields (ID, FieldName, Name) VALUES (9, 'Zone', 'AAA first')");
    OdbcConnection conn(settings());
    odbcdl::Failure failure;
    ASSERT_TRUE(conn.Open("", "", failure));
    EXPECT_FALSE(conn.LoadFieldCatalogue(failure));
    EXPECT_EQ(failure.message, "The field 'Zone', referenced in the Fields table, does not exist in the Customers table.");
    EXPECT_EQ(failure.title, "Database Error!");
    // The fields that do have a column are not kept either: a failed load leaves the catalogue
    // empty, not half filled.
    EXPECT_TRUE(conn.Catalogue().Empty());
}

TEST_F(OdbcConnectionTest, AMissingCatalogueTableIsReportedWithTheDriversText) {
    dao::Database::OpenSqlite(path_)->Execute("DROP TABLE CustomersFields");
    OdbcConnection conn(settings());
    odbcdl::Failure failure;
    // Opening still succeeds, because the catalogue tables are not read until LoadFieldCatalogue.
    ASSERT_TRUE(conn.Open("", "", failure));
    EXPECT_FALSE(conn.LoadFieldCatalogue(failure));
    // The wording belongs to the driver, so just the table's name is looked for.
    EXPECT_NE(failure.message.find("CustomersFields"), std::string::npos) << failure.message;
    EXPECT_EQ(failure.title, "Error");
}

TEST_F(OdbcConnectionTest, DebugModeShowsBothCatalogueStatements) {
    OdbcConnection conn({odbcfixture::Dsn, path_, true});
    std::vector<std::string> shown;
    // Set before the load, as statements that have already run are not shown again. Open adds
    // nothing to the list, which ends with exactly the two catalogue statements.
    conn.setStatementShower([&](const std::string& sql) { shown.push_back(sql); });
    odbcdl::Failure failure;
    ASSERT_TRUE(conn.Open("", "", failure));
    ASSERT_TRUE(conn.LoadFieldCatalogue(failure));
    EXPECT_EQ(shown, (std::vector<std::string>{"SELECT * FROM CustomersFields ORDER BY Name", "SELECT * FROM Customers"}));
}

TEST_F(OdbcConnectionTest, TablesAreTakenOnlyAsTheCatalogueListsThem) {
    OdbcConnection conn(settings());
    odbcdl::Failure failure;
    ASSERT_TRUE(conn.Open("", "", failure));
    // The name is matched without regard to case, and the result has the database's own spelling,
    // in quotes.
    EXPECT_EQ(conn.QuotedTable("rateclasses"), "\"RateClasses\"");
    // A table name cannot be bound as a parameter, so it has to equal a listed name before it goes
    // into a statement. The underscore is a wildcard in ODBC catalogue searches, and "RateClasse_"
    // must not match RateClasses through it.
    for (const char* name : {"RateClasses; DROP TABLE Customers", "RateClasse_", "Nothing"}) {
        try {
            conn.QuotedTable(name);
            // Reached when no error was raised, which would mean that the name was accepted.
            ADD_FAILURE() << name;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), 3078) << name;
        }
    }
}

TEST(OdbcConnectionOpen, AnUnknownDataSourceCannotConnectAndNeverShowsThePassword) {
    // Points ODBC at the tests' own data sources, so the result does not depend on those set up on
    // the machine.
    odbcfixture::UsePrivateDataSources();
    OdbcConnection conn({"NoSuchSource", "x.db", false});
    odbcdl::Failure failure;
    EXPECT_FALSE(conn.Open("ann", "s3cret-pw", failure));
    // An unknown source is not a refused login, so the user is not asked for another password that
    // could not help.
    EXPECT_FALSE(failure.loginRefused);
    EXPECT_FALSE(failure.message.empty());
    EXPECT_EQ(failure.message.find("s3cret-pw"), std::string::npos);
    EXPECT_FALSE(conn.Connected());
}

}  // namespace
