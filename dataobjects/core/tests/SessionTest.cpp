/*
 * Checks how loosely typed Variant values become numbers, dates, text and flags, when two connect
 * strings count as one database, and how a DboSession hands out connections, predefined queries,
 * table caches and ADO connections by slot. The conversion and connect string tests need no
 * database; the session tests run once per back end on a database set up anew with an empty table
 * t. A session test gives a slot its connect string first and asks for the connection afterwards,
 * because connecting happens at that request. Separate dao::Database objects prepare and check the
 * data, so results are seen from outside the session.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "dataobjects/core/Log.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/core/Session.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;

namespace {

using testsupport::Backend;

// ---- VARIANT arguments

TEST(VariantArguments, ToLong) {
    struct Case {
        const char* what;
        Variant value;
        std::int32_t expected;
    };
    // The by-reference case takes the address of this variable, so it is declared before the table
    // and lives as long as it does.
    Variant target(std::int32_t{77});
    // Expected values assume the default of -1 passed below. Halves round toward the higher
    // number, as floor(x + 0.5) does: 2.5 gives 3 and -2.5 gives -2. Out-of-range input depends on
    // its type: 1e12 as a double yields the default, while too large a number in text stops at
    // 2147483647. Text without digits is 0, but empty text is the default.
    const Case cases[] = {
        {"I1 sign-extended", Variant::I1(-5), -5},
        {"I2 sign-extended", Variant(std::int16_t{-300}), -300},
        {"UI1 zero-extended", Variant(std::uint8_t{200}), 200},
        {"UI2 zero-extended", Variant::UI2(65535), 65535},
        {"I4", Variant(std::int32_t{-123456}), -123456},
        {"UI4 as it is", Variant::UI4(7), 7},
        {"R8 2.5 rounds up", Variant(2.5), 3},
        {"R8 -2.5 toward zero", Variant(-2.5), -2},
        {"R8 2.49", Variant(2.49), 2},
        {"R4 1.5", Variant(1.5f), 2},
        {"R8 past the range", Variant(1e12), -1},
        {"R8 not a number", Variant(std::nan("")), -1},
        {"text with letters after", Variant("12abc"), 12},
        {"text with blanks and a sign", Variant("  -40"), -40},
        {"text without a number", Variant("abc"), 0},
        {"empty text", Variant(""), -1},
        {"text past the range", Variant("99999999999"), 2147483647},
        {"BOOL true", Variant(true), -1},
        {"DATE", Variant::Date(40000.0), -1},
        {"EMPTY", Variant(), -1},
        {"NULL", Variant::Null(), -1},
        {"missing argument", Variant::Missing(), -1},
        {"reference to an I4", Variant::ByRef(&target), 77},
    };
    for (const Case& c : cases) EXPECT_EQ(VariantToLong(c.value, -1), c.expected) << c.what;
    // A second default shows that the fallback is the caller's value and not a fixed -1;
    // VariantArgToLong takes no default and settles on -1.
    EXPECT_EQ(VariantToLong(Variant(), 42), 42);
    EXPECT_EQ(VariantArgToLong(Variant::Null()), -1);
}

TEST(VariantArguments, ToDateStringDoubleAndBool) {
    // A date is a count of days with the time as its fraction, so 40000.25 is six in the morning
    // and must come through exactly. Plain numbers are taken as such day counts.
    EXPECT_EQ(VariantToDate(Variant::Date(40000.25), -1.0), 40000.25);
    EXPECT_EQ(VariantToDate(Variant(12.5), -1.0), 12.5);
    EXPECT_EQ(VariantToDate(Variant(std::int32_t{3}), -1.0), 3.0);
    EXPECT_EQ(VariantToDate(Variant("not a date"), -1.0), -1.0);
    EXPECT_EQ(VariantToDate(Variant::Null(), -7.0), -7.0);
    EXPECT_EQ(VariantArgToDate(Variant::Missing()), -1.0);

    // The optional keeps empty text apart from no text: "" is a value, while a number or NULL
    // gives nothing and is not formatted.
    EXPECT_EQ(VariantToString(Variant("O'Brien")), std::optional<std::string>("O'Brien"));
    EXPECT_EQ(VariantToString(Variant("")), std::optional<std::string>(""));
    EXPECT_FALSE(VariantToString(Variant(std::int32_t{5})));
    EXPECT_FALSE(VariantToString(Variant::Null()));

    EXPECT_EQ(VariantToDouble(Variant(std::int16_t{-2})), -2.0);
    EXPECT_EQ(VariantToDouble(Variant(2.75)), 2.75);
    // Text is not parsed here, unlike in VariantToLong, which reads "12abc" as 12.
    EXPECT_EQ(VariantToDouble(Variant("3")), -1.0);
    EXPECT_EQ(VariantToDouble(Variant()), -1.0);

    struct BoolCase {
        const char* what;
        Variant value;
        bool expected;
    };
    // Any nonzero number is true, including 0.1, which would be lost if the value were cut to an
    // integer first. Text is false even when it reads "1".
    const BoolCase bools[] = {
        {"I4 0", Variant(std::int32_t{0}), false}, {"I4 5", Variant(std::int32_t{5}), true},
        {"R8 0.0", Variant(0.0), false},           {"R8 0.1", Variant(0.1), true},
        {"BOOL true", Variant(true), true},        {"BOOL false", Variant(false), false},
        {"UI1 1", Variant(std::uint8_t{1}), true}, {"text", Variant("1"), false},
        {"EMPTY", Variant(), false},
    };
    for (const BoolCase& c : bools) EXPECT_EQ(VariantToBool(c.value), c.expected) << c.what;
    // The default stands in for NULL only where there is nothing to convert; a real 0 overrides a
    // default of true.
    EXPECT_TRUE(VariantToBoolOrDefault(Variant::Null(), true));
    EXPECT_FALSE(VariantToBoolOrDefault(Variant(std::int32_t{0}), true));
}

TEST(ConnectStrings, NameTheSameDatabase) {
    const std::string dir = std::filesystem::temp_directory_path().string();
    struct Case {
        std::string a, b;
        bool same;
    };
    // What counts is the database reached, not the spelling: key case, braces, key order, a "/./"
    // in the path, timeouts, fetch options, user and password make no difference. Another file,
    // server, database name or DSN does. Strings that are no connect strings match only when they
    // are equal.
    const Case cases[] = {
        {"Driver=SQLite3;Database=" + dir + "/a.db;", "Driver=SQLite3;Database=" + dir + "/a.db;", true},
        {"Driver=SQLite3;Database=" + dir + "/a.db;", "DRIVER={SQLite3};database=" + dir + "/./a.db;Timeout=5000", true},
        {"Driver=SQLite3;Database=" + dir + "/a.db;", "Driver=SQLite3;Database=" + dir + "/b.db;", false},
        {"Driver={PostgreSQL Unicode};Servername=/s;Port=5432;Database=m;Username=postgres;",
         "Driver={PostgreSQL Unicode};Database=m;Port=5432;Servername=/s;UseDeclareFetch=0", true},
        {"Driver={PostgreSQL Unicode};Servername=/s;Port=5432;Database=m;", "Driver={PostgreSQL Unicode};Servername=/s;Port=5432;Database=n;", false},
        {"Driver={PostgreSQL Unicode};Servername=/s;Port=5432;Database=m;", "Driver={PostgreSQL Unicode};Servername=/t;Port=5432;Database=m;", false},
        {"DSN=main;UID=a", "DSN=main;UID=a;PWD=x", true},
        {"DSN=main", "DSN=other", false},
        {"not a connect string", "not a connect string", true},
        {"not a connect string", "also not one", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameDatabase(c.a, c.b), c.same) << c.a << " | " << c.b;
}

// ---- the session on each back end

class SessionTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // The fixture owns the database, so it outlives the sessions, which are locals of the test
        // bodies.
        main_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_session");
        dao::Database(main_->ConnectString()).Execute("create table t (id integer primary key, name varchar(40))");
    }
    std::string Main() const { return main_->ConnectString(); }
    std::unique_ptr<testsupport::FreshDatabase> main_;
};

TEST_P(SessionTest, SlotsConnectOnFirstUseAndShareOneConnectionPerDatabase) {
    testsupport::FreshDatabase other(GetParam(), "kb_session_other");
    DboSession s;
    EXPECT_EQ(s.GetConnection(0), nullptr) << "no connect string";
    EXPECT_EQ(s.GetConnection(3), nullptr);
    EXPECT_EQ(s.GetConnection(-1), nullptr);
    // SetConnectString answers 1 when it takes the string and 0 for a slot that does not exist.
    // Slots 0 to 2 are used in these tests; 3 is already out of range.
    EXPECT_EQ(s.SetConnectString(3, "x"), 0);
    EXPECT_EQ(s.GetConnectString(3), nullptr);

    ASSERT_EQ(s.SetConnectString(0, Main().c_str()), 1);
    ASSERT_EQ(s.SetConnectString(2, Main().c_str()), 1);
    EXPECT_STREQ(s.GetConnectString(0), Main().c_str());
    // Setting the strings opened nothing that this test relies on; this request connects, and the
    // pointer comparisons below prove that later requests reuse the same object.
    SL_CONNECT* c0 = s.GetConnection(0);
    ASSERT_NE(c0, nullptr);
    EXPECT_TRUE(c0->is_connected());
    EXPECT_EQ(s.GetConnection(2), c0) << "slots on one database share a connection";
    EXPECT_EQ(s.GetConnection(0), c0) << "kept for later calls";

    // Slot 2 on another database keeps a connection of its own.
    s.SetConnectString(2, other.ConnectString().c_str());
    // Slot 2 has to leave the shared connection without closing it, since slot 0 still uses it.
    SL_CONNECT* c2 = s.GetConnection(2);
    ASSERT_NE(c2, nullptr);
    EXPECT_NE(c2, c0);
    EXPECT_EQ(s.GetConnection(0), c0) << "slot 0 kept its connection";
}

TEST_P(SessionTest, TheIdSlotConnectsOnlyToTheMainDatabase) {
    testsupport::FreshDatabase other(GetParam(), "kb_session_other");
    EngineLog log;
    DboSession s(&log);
    // Slot 1 is given a valid string before slot 0 has one. It still gets null, because it may
    // connect only where its database is known to be the one of slot 0.
    s.SetConnectString(1, Main().c_str());
    EXPECT_EQ(s.GetConnection(1), nullptr) << "no main database yet";
    s.SetConnectString(0, Main().c_str());
    SL_CONNECT* c1 = s.GetConnection(1);
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(s.GetConnection(0), c1);
    s.SetConnectString(1, other.ConnectString().c_str());
    EXPECT_EQ(s.GetConnection(1), nullptr) << "another ID database is refused";
    EXPECT_EQ(s.GetConnection(0), c1) << "the main slot keeps the shared connection";
}

TEST_P(SessionTest, AFailedConnectIsTriedAgainAndANewStringDropsTheConnection) {
    // SQLite creates a missing file but not a missing folder, so the path needs a nonexistent
    // folder for the connect to fail.
    const std::string missing = GetParam() == Backend::Sqlite
                                    ? "Driver=SQLite3;Database=/nonexistent/folder/none.db;"
                                    : testsupport::PgConnectString("kb_no_such_database");
    DboSession s;
    s.SetConnectString(0, missing.c_str());
    EXPECT_EQ(s.GetConnection(0), nullptr);
    EXPECT_EQ(s.GetConnection(0), nullptr) << "tried again, failing again";
    s.SetConnectString(0, Main().c_str());
    SL_CONNECT* c = s.GetConnection(0);
    ASSERT_NE(c, nullptr);

    // A predefined query resolved over the first connection still opens after
    // the string is replaced (its definition is resolved again).
    dao::Database(Main()).Execute("create table db_version (ID integer, Version integer)");
    dao::Database(Main()).Execute("insert into db_version values (0, 120)");
    {
        // The block ends this table before the connect string is replaced, so no open result is
        // left on the connection that is dropped.
        SL_TABLE t;
        ASSERT_TRUE(s.OpenPredefinedTable(&t, 0, 2, std::int32_t{0}));
        ASSERT_TRUE(t.can_get());
    }
    testsupport::FreshDatabase other(GetParam(), "kb_session_other");
    // The extra Note column and the different Version tell the two databases apart: a query
    // definition kept from the first one would not know Note.
    dao::Database(other.ConnectString()).Execute("create table db_version (ID integer, Version integer, Note varchar(9))");
    dao::Database(other.ConnectString()).Execute("insert into db_version values (0, 130, 'x')");
    s.SetConnectString(0, other.ConnectString().c_str());
    SL_TABLE t;
    ASSERT_TRUE(s.OpenPredefinedTable(&t, 0, 2, std::int32_t{0}));
    ASSERT_TRUE(t.can_get());
    std::int32_t version = 0;
    ASSERT_TRUE(t.get(t.get_colindex("Version"), SL_C_SLONG, &version));
    EXPECT_EQ(version, 130);
    EXPECT_NE(t.get_colindex("Note"), SL_NOCOLUMN);
    // The buffer holds the last statement formatted, here predefined query 2 with its argument 0
    // filled in.
    EXPECT_EQ(s.SqlBuffer(), "select * from db_version where ID=0");
    Variant v;
    EXPECT_EQ(ReadColumnVariant(&v, &t, t.get_colindex("Version")), com::S_OK);
    EXPECT_EQ(v.ToInt32(), 130);
    // A column index out of range returns an error and also overwrites the variant, so the 130
    // read before does not linger in it.
    EXPECT_EQ(ReadColumnVariant(&v, &t, 40), DBO_E_FAIL);
    EXPECT_EQ(v.Type(), vtError);
}

TEST_P(SessionTest, PredefinedQueriesAndCaches) {
    DboSession s;
    s.SetConnectString(0, Main().c_str());
    SL_TABLE t;
    EXPECT_EQ(s.OpenPredefinedTable(&t, 0, 14), 0);
    EXPECT_EQ(s.OpenPredefinedTable(&t, 0, -1), 0);
    EXPECT_EQ(s.ExecutePredefined(14, std::int32_t{1}), 0);
    EXPECT_EQ(s.SqlBuffer(), "") << "a bad index formats nothing";

    dao::Database d(Main());
    d.Execute("create table StatDetail (StatID integer, v integer)");
    d.Execute("insert into StatDetail values (5, 1)");
    d.Execute("insert into StatDetail values (6, 1)");
    // Only the row with StatID 5 goes, leaving one of two. The count is read over another
    // connection, so the delete must be visible outside the session.
    EXPECT_NE(s.ExecutePredefined(11, std::int32_t{5}), 0);
    EXPECT_EQ(s.SqlBuffer(), "delete from StatDetail where StatID = 5");
    EXPECT_EQ(d.Scalar("select count(*) from StatDetail").ToInt32(), 1);

    // Cache indexes end at 9. Within the range each index has one cache object, returned again at
    // later calls.
    EXPECT_EQ(s.GetTableCache(10), nullptr);
    EXPECT_EQ(s.GetTableCache(-1), nullptr);
    SL_TABLECACHE* c9 = s.GetTableCache(9);
    ASSERT_NE(c9, nullptr);
    EXPECT_EQ(s.GetTableCache(9), c9);
    EXPECT_NE(s.GetTableCache(0), c9);
}

TEST_P(SessionTest, AdoConnectionsOpenOncePerDatabaseAndOutliveANewString) {
    DboSession s;
    EXPECT_EQ(s.GetAdoConnection(0), nullptr) << "no connect string";
    s.SetConnectString(0, Main().c_str());
    s.SetConnectString(2, Main().c_str());
    ado::Connection* a = s.GetAdoConnection(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->State(), ado::adStateOpen);
    EXPECT_EQ(a->CursorLocation(), ado::adUseClient);
    EXPECT_EQ(s.GetAdoConnection(2), a) << "one database, one connection";
    a->Execute("insert into t values (1, 'one')");
    // Reading the row over a different connection shows that the ADO insert took effect in the
    // main database.
    EXPECT_EQ(dao::Database(Main()).Scalar("select name from t where id = 1").ToString(), "one");

    testsupport::FreshDatabase other(GetParam(), "kb_session_other");
    // Unlike GetConnection, which follows a new string, an ADO connection once opened stays with
    // its slot.
    s.SetConnectString(0, other.ConnectString().c_str());
    EXPECT_EQ(s.GetAdoConnection(0), a) << "kept with the first string";

    DboSession bad;
    bad.SetConnectString(0, "Driver=SQLite3;Database=/nonexistent/folder/none.db;");
    // A slot without a string yields null, but a string that cannot be connected throws, so
    // callers have to handle both.
    EXPECT_THROW(bad.GetAdoConnection(0), com::Error);
    EXPECT_THROW(bad.GetAdoConnection(0), com::Error) << "the slot stays empty and is tried again";
}

// A login kept in the store's form (as the metering wizard keeps its check's)
// is the one connection both ADO slots of one database use, with or without
// keys the connect-string parser does not take (an empty password).
TEST_P(SessionTest, AKeptLoginInTheStoresFormServesBothAdoSlots) {
    for (const std::string& main : {Main(), Main() + "PWD=;"}) {
        // The counter is reset before the kept login opens, so the 1 expected at the end of the
        // pass is that login itself and neither slot has opened another.
        dao::ResetRowCounts();
        // The login must exist before the session first asks for an ADO connection, because it is
        // picked up at that moment.
        dao::KeptConnection kept(dao::StreamedReadsConnectString(main));
        DboSession s;
        s.SetConnectString(0, main.c_str());
        s.SetConnectString(1, main.c_str());
        ado::Connection* a = s.GetAdoConnection(0);
        ASSERT_NE(a, nullptr) << main;
        EXPECT_TRUE(kept.Taken()) << main;
        EXPECT_EQ(s.GetAdoConnection(1), a) << main;
        EXPECT_EQ(dao::ConnectionsOpened(), 1) << main;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, SessionTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
