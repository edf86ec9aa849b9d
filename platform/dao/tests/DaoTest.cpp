// The database layer against a real SQLite file through the SQLite ODBC driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <memory>
#include <string>

#include "platform/dao/Dao.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestSupport.h"

namespace {

// Each test starts with a new database file holding an empty table T, so no rows carry over from
// one test to the next. The tests work through db_, which SetUp opens, and use path_ when they
// need a further connection to the same file.
class DaoTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = testing_home::makeTempDir("dao") + "/test.db";
        db_ = dao::Database::OpenSqlite(path_);
        // AUTOINCREMENT matters to the test on new keys: without it SQLite would give the highest
        // key out again once its row is deleted.
        db_->Execute(
            "CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, sName VARCHAR(255), nCount INTEGER, "
            "fValue REAL, oWhen TIMESTAMP, bFlag SMALLINT)");
    }
    std::string path_;
    // Held by pointer so that a test can drop it early and show that cursors and statements still
    // work without it.
    std::unique_ptr<dao::Database> db_;
};

TEST_F(DaoTest, ValuesRoundTripThroughBoundParameters) {
    const double when = oledate::DateSerial(1998, 11, 1) + oledate::TimeSerial(13, 45, 30);
    // Both kinds of quote, a statement separator, a comment mark and two-byte UTF-8 letters:
    // spliced into the SQL this would break the statement, bound as a value it must come back byte
    // for byte.
    const std::string quoted = "Schedule \"A\" o'clock; DROP TABLE T; -- \xC3\xA9t\xC3\xA9";
    // 0.125 is exact in binary, so the float widens to the same double and can be compared for
    // equality below. The flag goes in as a bool and comes back as the integer 1.
    db_->Execute("INSERT INTO T (sName, nCount, fValue, oWhen, bFlag) VALUES (?, ?, ?, ?, ?)",
                 {Variant(quoted), Variant(int32_t{-7}), Variant(0.125f), Variant::Date(when), Variant(true)});
    db_->Execute("INSERT INTO T (sName, nCount, fValue, oWhen, bFlag) VALUES (?, ?, ?, ?, ?)",
                 {Variant(std::string()), Variant::Null(), Variant(2.5), Variant::Null(), Variant(false)});

    dao::Recordset rs = db_->OpenRecordset("SELECT * FROM T ORDER BY ID");
    ASSERT_EQ(rs.RecordCount(), 2);
    EXPECT_FALSE(rs.IsBOF());
    EXPECT_EQ(rs.Field("sname").ToString(), quoted);  // names match without regard to case
    EXPECT_EQ(rs.Field("nCount").ToInt32(), -7);
    EXPECT_EQ(rs.Field("fValue").ToDouble(), 0.125);
    EXPECT_EQ(rs.Field("oWhen").Type(), vtDate);
    EXPECT_DOUBLE_EQ(rs.Field("oWhen").ToDate(), when);
    EXPECT_EQ(rs.Field("bFlag").ToInt32(), 1);
    rs.MoveNext();
    EXPECT_EQ(rs.Field("sName").ToString(), "");  // empty text stays text, not null
    EXPECT_TRUE(rs.Field("nCount").IsNull());
    EXPECT_TRUE(rs.Field("oWhen").IsNull());
    EXPECT_EQ(rs.Field("bFlag").ToInt32(), 0);
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    // Past the last row a known column fails with 3021 for want of a current row, while an unknown
    // name gives 3265 even here, so the name is looked up before the row.
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { (void)rs.Field("sName"); }), 3021);
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { (void)rs.Field("nope"); }), 3265);

    EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM T WHERE sName = ?", {Variant(quoted)}).ToInt32(), 1);
}

TEST_F(DaoTest, ColumnIndexesAreFoundWithoutRegardToCase) {
    // The literal is split before the "e" because a hex escape takes in every hex digit after it,
    // and "\x9Fe" would be one escape.
    db_->Execute("CREATE TABLE U (\"Gr\xC3\xB6\xC3\x9F" "e\" INTEGER, nCount INTEGER, \"\xC3\x84nderung\" INTEGER)");
    db_->Execute("INSERT INTO U VALUES (1, 2, 3)");
    dao::Recordset rs = db_->OpenRecordset("SELECT * FROM U");
    // Upper-case sharp s folds to "ss"; non-ASCII names fold as Unicode does.
    EXPECT_EQ(rs.FieldIndex("GR\xC3\x96SSE"), 0);
    EXPECT_EQ(rs.FieldIndex("NCOUNT"), 1);
    EXPECT_EQ(rs.FieldIndex("ncount"), 1);
    EXPECT_EQ(rs.FieldIndex("\xC3\xA4NDERUNG"), 2);
    EXPECT_EQ(rs.Field(rs.FieldIndex("\xC3\xA4nderung")).ToInt32(), 3);
    // Near misses must not match: a name one letter short, one letter long, and one with a
    // non-ASCII letter in place of an ASCII one.
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { (void)rs.FieldIndex("nCoun"); }), 3265);
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { (void)rs.FieldIndex("nCountX"); }), 3265);
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { (void)rs.FieldIndex("n\xC3\xA7ount"); }), 3265);
}

TEST_F(DaoTest, EmptySelectionIsBothEofAndBof) {
    dao::Recordset rs = db_->OpenRecordset("SELECT sName FROM T WHERE nCount = ?", {Variant(1)});
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_TRUE(rs.IsBOF());
    EXPECT_EQ(rs.RecordCount(), 0);
    // With no row to read, Scalar gives an Empty variant and raises no error.
    EXPECT_TRUE(db_->Scalar("SELECT sName FROM T").IsEmpty());
}

// A forward cursor gives what a whole read gives, holding one row at a time,
// and keeps its connection while it is open.
TEST_F(DaoTest, AForwardCursorReadsEveryRowHoldingOneAtATime) {
    const double when = oledate::DateSerial(2024, 11, 3) + oledate::TimeSerial(1, 15, 0);
    auto insert = db_->Prepare("INSERT INTO T (sName, nCount, fValue, oWhen) VALUES (?, ?, ?, ?)");
    // nCount runs from -20 to 19, so the bound -20 below selects all 40 rows. Row 7 has a null
    // name. Subtracting 1e-300 shows only in row 0, where the product is zero; elsewhere it is
    // lost in rounding. Each date is 15 minutes (1/96 day) after the one before.
    for (int i = 0; i < 40; ++i)
        insert->Execute({i == 7 ? Variant::Null() : Variant(std::to_string(i * 3)), Variant(i - 20),
                         Variant(i * 0.125 - 1e-300), Variant::Date(when + i / 96.0)});
    const std::string select = "SELECT sName, nCount, fValue, oWhen FROM T WHERE nCount >= ? ORDER BY ID";
    dao::ResetRowCounts();
    dao::Recordset whole = db_->OpenRecordset(select, {Variant(-20)});
    EXPECT_EQ(dao::PeakRowsHeld(), 40);

    // Reset again so that the peak belongs to the cursor alone. The whole read still holds its 40
    // rows during the loop, yet the peak checked at the end is 1.
    dao::ResetRowCounts();
    dao::ForwardCursor c = db_->OpenForward(select, {Variant(-20)});
    db_.reset();  // the cursor keeps the connection it reads
    ASSERT_EQ(c.FieldCount(), 4);
    EXPECT_EQ(c.FieldName(3), "oWhen");
    EXPECT_EQ(c.FieldIndex("FVALUE"), 2);
    int rows = 0;
    // Both readers advance together, so each row is compared with its counterpart; the assertion
    // stops the test if the whole read runs out first.
    for (; !c.IsEOF(); c.MoveNext(), whole.MoveNext(), ++rows) {
        ASSERT_FALSE(whole.IsEOF());
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(c.Field(k).Type(), whole.Field(k).Type()) << rows << " " << k;
            EXPECT_EQ(c.Field(k).IsNull() ? "null" : c.Field(k).ToString(),
                      whole.Field(k).IsNull() ? "null" : whole.Field(k).ToString());
        }
        EXPECT_EQ(c.Field("fValue").ToDouble(), whole.Field(2).ToDouble());
        EXPECT_EQ(c.Field("oWhen").ToDate(), whole.Field(3).ToDate());
    }
    EXPECT_EQ(rows, 40);
    EXPECT_TRUE(whole.IsEOF());
    EXPECT_EQ(dao::PeakRowsHeld(), 1);
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { (void)c.Field(0); }), 3021);
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { (void)c.Field("nope"); }), 3265);
    c.MoveNext();  // past the end stays there
    EXPECT_TRUE(c.IsEOF());
}

// The memory checkers (valgrind, scripts/test-sanitizers) see a statement
// freed after its connection was closed; a plain run seldom does.
TEST_F(DaoTest, AStatementKeepsTheConnectionItRunsOn) {
    // Three owners share the connection here: the database, this statement and the cursor below.
    // They let go in the order database, cursor, statement, and the connection must last until the
    // final one.
    auto insert = db_->Prepare("INSERT INTO T (sName, nCount) VALUES (?, ?)");
    EXPECT_EQ(insert->Execute({Variant("kept"), Variant(5)}), 1);
    {
        dao::ForwardCursor c = db_->OpenForward("SELECT nCount FROM T");
        db_.reset();
        while (!c.IsEOF()) c.MoveNext();
    }  // the cursor held the connection last but one
    // The database object and the cursor are both gone by now, so this insert succeeds only if the
    // statement itself keeps the connection open.
    EXPECT_EQ(insert->Execute({Variant("still"), Variant(6)}), 1);
    // Released explicitly as the last owner: the statement has to be freed before the connection
    // it belongs to is closed.
    insert.reset();
}

TEST_F(DaoTest, AnEmptyForwardCursorIsAtItsEndAtOnce) {
    dao::ForwardCursor c = db_->OpenForward("SELECT sName FROM T WHERE nCount = ?", {Variant(1)});
    EXPECT_TRUE(c.IsEOF());
    // The columns are known even when no row matches, so a caller can read the layout of an empty
    // result.
    EXPECT_EQ(c.FieldCount(), 1);
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { (void)c.Field(0); }), 3021);
    // A cursor made without a query is at its end too, so a read loop over it simply does nothing.
    EXPECT_TRUE(dao::ForwardCursor().IsEOF());
    // An unknown column in the SQL fails when the cursor is opened, not at the first read.
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { (void)db_->OpenForward("SELECT nope FROM T"); }), 3146);
}

TEST_F(DaoTest, NewKeysComeBackAndAreNeverReused) {
    const std::string insert = "INSERT INTO T (sName) VALUES (?)";
    const int64_t a = db_->InsertReturningId(insert, {Variant("a")});
    const int64_t b = db_->InsertReturningId(insert, {Variant("b")});
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(db_->Scalar("SELECT sName FROM T WHERE ID = ?", {Variant(b)}).ToString(), "b");
    // Deleting the highest key is the telling case: with keys 1 and 2, removing 2 must still make
    // the next insert return 3.
    EXPECT_EQ(db_->Execute("DELETE FROM T WHERE ID = ?", {Variant(b)}), 1);
    EXPECT_EQ(db_->InsertReturningId(insert, {Variant("c")}), b + 1);
}

TEST_F(DaoTest, APreparedStatementRunsManyTimes) {
    // PrepareInsert makes the statement whose runs can return the new key; the select and update
    // below come from Prepare.
    auto insert = db_->PrepareInsert("INSERT INTO T (sName, nCount) VALUES (?, ?)");
    std::vector<int64_t> ids;
    const std::vector<std::string> names = {"n0", "n1", "n2", "n3", "n4"};
    for (int i = 0; i < 5; ++i) ids.push_back(insert->ExecuteReturningId({Variant(names[i]), Variant(i)}));
    auto select = db_->Prepare("SELECT sName FROM T WHERE ID = ?");
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            EXPECT_EQ(ids[i], ids[i - 1] + 1);
        }
        dao::Recordset rs = select->Open({Variant(ids[i])});
        ASSERT_EQ(rs.RecordCount(), 1);
        EXPECT_EQ(rs.Field(0).ToString(), names[i]);
    }
    auto update = db_->Prepare("UPDATE T SET nCount = nCount + 10 WHERE nCount >= ?");
    // The counts are 0 to 4, so two rows (3 and 4) match and become 13 and 14. The next run
    // matches none and returns 0, which is not an error.
    EXPECT_EQ(update->Execute({Variant(3)}), 2);
    EXPECT_EQ(update->Execute({Variant(100)}), 0);
    auto plain = db_->Prepare("DELETE FROM T WHERE ID = ?");
    // Asking for a new key from a statement made by Prepare, here a delete, fails with 3146.
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { plain->ExecuteReturningId({Variant(1)}); }), 3146);
}

// A select kept prepared reads forward again with other values, a cursor
// left before its end included; while one reads, the statement refuses to run.
TEST_F(DaoTest, AKeptSelectReadsForwardAgainWithOtherValues) {
    for (int i = 0; i < 6; ++i) db_->Execute("INSERT INTO T (sName, nCount) VALUES (?, ?)", {Variant("n"), Variant(i)});
    auto select = db_->Prepare("SELECT nCount FROM T WHERE nCount >= ? AND nCount < ? ORDER BY nCount");
    // The rows hold 0 to 5. The ranges give 0, 1, 2, then 3, 4, 5, then 5 alone as the upper bound
    // lies beyond the data, and finally 1, after which the cursor is dropped with rows still
    // unread.
    for (const auto& [from, to] : {std::pair{0, 3}, {3, 6}, {5, 9}, {1, 5}}) {
        SCOPED_TRACE(from);
        std::vector<int> read;
        {
            dao::ForwardCursor c = select->OpenForward({Variant(from), Variant(to)});
            EXPECT_TRUE(select->Reading());
            // The refusal must leave the open cursor unharmed: the loop after it still reads the
            // whole range.
            EXPECT_EQ(testsupport::ErrorNumberOf([&] { (void)select->OpenForward({Variant(0), Variant(1)}); }), 3219);
            // The last range is left after its first row.
            for (; !c.IsEOF() && (from != 1 || read.empty()); c.MoveNext()) read.push_back(c.Field(0).ToInt32());
        }
        // The cursor's end of scope frees the statement, whether or not it reached the last row;
        // without that the next range would be refused with 3219.
        EXPECT_FALSE(select->Reading());
        std::vector<int> expected;
        // Works out the same rows without the database: the upper bound is capped at 6, the number
        // of rows, and the range starting at 1 stops after one value.
        for (int k = from; k < std::min(to, 6) && (from != 1 || expected.empty()); ++k) expected.push_back(k);
        EXPECT_EQ(read, expected);
    }
    // A whole read works on the same statement after the abandoned cursor, and finds 4 and 5.
    dao::Recordset rs = select->Open({Variant(4), Variant(6)});
    EXPECT_EQ(rs.RecordCount(), 2);
}

TEST_F(DaoTest, RollbackUndoesAndCommitKeeps) {
    {
        dao::Transaction t(*db_);
        db_->Execute("INSERT INTO T (sName) VALUES (?)", {Variant("gone")});
        // The connection sees its own uncommitted row, so the zero counted after the block comes
        // from the rollback and not from a failed insert.
        EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM T").ToInt32(), 1);
    }  // no commit: rolled back
    EXPECT_FALSE(db_->InTransaction());
    EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM T").ToInt32(), 0);
    {
        dao::Transaction t(*db_);
        db_->Execute("INSERT INTO T (sName) VALUES (?)", {Variant("kept")});
        t.Commit();
    }
    // A second connection sees the committed row.
    auto other = dao::Database::OpenSqlite(path_);
    // Only the committed row may be there: had "gone" survived, it could be the value read here.
    EXPECT_EQ(other->Scalar("SELECT sName FROM T").ToString(), "kept");
}

TEST_F(DaoTest, FailuresCarryTheDriversDiagnostics) {
    // The index is on the lower-cased name, so "Rate" and "RATE" both become "rate" and collide
    // although the stored texts differ.
    db_->Execute("CREATE UNIQUE INDEX TName ON T (lower(sName))");
    db_->Execute("INSERT INTO T (sName) VALUES (?)", {Variant("Rate")});
    try {
        db_->Execute("INSERT INTO T (sName) VALUES (?)", {Variant("RATE")});
        FAIL() << "a duplicate passed the unique index";
    } catch (const dao::Error& e) {
        EXPECT_EQ(e.Number(), 3146);
        // The number 3146 is shared by many failures in these tests; the driver's own text,
        // carried in the description, tells that a unique index was the cause.
        EXPECT_NE(e.Description().find("UNIQUE"), std::string::npos) << e.Description();
    }
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { db_->Execute("SELECT * FROM Missing"); }), 3146);
    EXPECT_TRUE(db_->TableExists("T"));
    EXPECT_FALSE(db_->TableExists("Missing"));
    EXPECT_EQ(db_->DbmsName(), "SQLite");
}

TEST_F(DaoTest, StoredDateTimesAreReadFromTheirTextAndDamagedOnesRefused) {
    struct Case {
        const char* stored;
        // A negative value can serve as the mark because every date accepted here lies well after
        // the OLE epoch of 30 December 1899; 1998-11-01 is day 36100.
        double expected;  // < 0: refused
    } cases[] = {
        {"1998-11-01 13:45:30", oledate::DateSerial(1998, 11, 1) + oledate::TimeSerial(13, 45, 30)},
        {"1998-11-01 13:45:30.250", oledate::DateSerial(1998, 11, 1) + oledate::TimeSerial(13, 45, 30)},
        {"1998-11-01T13:45", oledate::DateSerial(1998, 11, 1) + oledate::TimeSerial(13, 45, 0)},
        {"1998-11-01", oledate::DateSerial(1998, 11, 1)},
        {"1998-05", -1},
        {"1998-05-", -1},
        {"1998", -1},
        {"1998-02-30", -1},
        {"1998-11-01 24:00:00", -1},
        {"1998-11-01 13:45:30 tail", -1},
        {"x", -1},
    };
    // The table is emptied on each pass so that Scalar, which names no row, can only read the text
    // just stored. A fraction of a second is dropped: 13:45:30.250 must equal 13:45:30, as a
    // quarter second would exceed the comparison's tolerance.
    for (const Case& c : cases) {
        db_->Execute("DELETE FROM T");
        // Stored as plain text, as another program or a damaged file holds it.
        db_->Execute("INSERT INTO T (oWhen) VALUES (CAST(? AS TEXT))", {Variant(c.stored)});
        if (c.expected >= 0) {
            const Variant v = db_->Scalar("SELECT oWhen FROM T");
            EXPECT_EQ(v.Type(), vtDate) << c.stored;
            EXPECT_DOUBLE_EQ(v.ToDate(), c.expected) << c.stored;
        } else {
            try {
                (void)db_->Scalar("SELECT oWhen FROM T");
                ADD_FAILURE() << c.stored << " was read";
            } catch (const dao::Error& e) {
                // A damaged value raises an error when it is read, with the SQL state for an
                // invalid date and time format, and the stored text is quoted so that the bad row
                // can be found.
                EXPECT_EQ(e.SqlState(), "22007") << c.stored;
                EXPECT_NE(e.Description().find(c.stored), std::string::npos) << e.Description();
            }
        }
    }
}

TEST_F(DaoTest, PathsWithBlanksAndEqualsOpenAndSemicolonsAreRefused) {
    const std::string dir = testing_home::makeTempDir("dao");
    // Blanks, braces and '=' all have to survive being placed in a connect string.
    auto db = dao::Database::OpenSqlite(dir + "/my rates {1}=a.db");
    db->Execute("CREATE TABLE X (a INTEGER)");
    EXPECT_TRUE(db->TableExists("X"));
    // A ';' separates the entries of a connect string, so this path could pass for "/a" followed
    // by a Timeout setting; it is refused with 3146.
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { dao::Database::OpenSqlite(dir + "/a;Timeout=1.db"); }), 3146);
}

TEST_F(DaoTest, TheCatalogueListsTablesAndTheColumnsOfOneTableOnly) {
    db_->Execute("CREATE TABLE TX (Other INTEGER)");  // "T_" as a pattern would match it
    db_->Execute("CREATE VIEW V AS SELECT ID FROM T");
    // Views are listed along with tables.
    const std::vector<std::string> tables = db_->TableNames();
    EXPECT_NE(std::find(tables.begin(), tables.end(), "T"), tables.end());
    EXPECT_NE(std::find(tables.begin(), tables.end(), "V"), tables.end());
    const auto columns = db_->Columns("T");
    // Six is T's own column count; a seventh would mean that TX's column had been matched as well.
    ASSERT_EQ(columns.size(), 6u);
    EXPECT_EQ(columns[0].name, "ID");
    EXPECT_EQ(columns[1].name, "sName");
    EXPECT_EQ(columns[5].name, "bFlag");
    // An unknown table gives an empty list and no error, so callers can't tell it from the result
    // alone.
    EXPECT_TRUE(db_->Columns("Missing").empty());
}

TEST(DaoOpen, AMissingDriverFails) {
    // The constructor itself connects, so a bad driver name shows at once and no unconnected
    // object results.
    EXPECT_EQ(testsupport::ErrorNumberOf([] { dao::Database db("Driver=NoSuchDriver;Database=x"); }), 3146);
}

}  // namespace

// A kept connection is the next one opened with its connect string, once;
// one nobody took closes with its holder, and the next open logs in again.
TEST_F(DaoTest, AKeptConnectionIsTakenByTheNextOpenOfItsString) {
    const std::string cs = dao::Database::SqliteConnectString(path_);
    // SetUp has already opened a connection, so the count must start again from zero. The opens
    // below are then the kept one (1), the other file (2), none for "first", which takes the kept
    // one, "second" (3), "unused" (4) and "later" (5).
    dao::ResetRowCounts();
    {
        dao::KeptConnection kept(cs);
        EXPECT_EQ(dao::ConnectionsOpened(), 1);
        EXPECT_FALSE(kept.Taken());
        // A different connect string must not take the kept connection, even though it is opened
        // while that one is waiting.
        const dao::Database other(dao::Database::SqliteConnectString(path_ + "-other"));
        EXPECT_FALSE(kept.Taken());
        EXPECT_EQ(dao::ConnectionsOpened(), 2);
        dao::Database first(cs);
        EXPECT_TRUE(kept.Taken());
        EXPECT_EQ(dao::ConnectionsOpened(), 2);
        EXPECT_EQ(first.Scalar("SELECT COUNT(*) FROM T").ToInt32(), 0);
        // The kept connection was handed over once and is in use by "first", so the same string
        // now needs a login of its own.
        const dao::Database second(cs);
        EXPECT_EQ(dao::ConnectionsOpened(), 3);
    }
    {
        // Nobody opens this string before the block ends, so the connection closes here and can't
        // serve "later".
        const dao::KeptConnection unused(cs);
    }
    const dao::Database later(cs);
    EXPECT_EQ(dao::ConnectionsOpened(), 5);
}

namespace {

// Reads that stream are asked of psqlODBC alone, by its Driver or through a
// DSN's; its own fetch settings give way, and a braced value keeps its ';'.
TEST(DaoStreamedReads, OnlyPsqlOdbcGetsDeclareFetchOrUnpreparedStatements) {
    // The test writes its own odbc.ini so that the two DSNs resolve to known drivers whatever the
    // machine has set up.
    const std::string dir = testing_home::makeTempDir("dao-dsn");
    const std::string ini = dir + "/odbc.ini";
    std::ofstream(ini) << "[kbpg]\nDriver=PostgreSQL Unicode\n[kblite]\nDriver=SQLite3\n";
    const char* before = std::getenv("ODBCINI");
    // Copied before the variable is changed, since setenv may invalidate what getenv returned.
    // Afterwards the pointer is only compared with null, to tell an unset variable from an empty
    // one.
    const std::string saved = before ? before : "";
    setenv("ODBCINI", ini.c_str(), 1);
    // Old UseDeclareFetch, Fetch and B6 entries are removed wherever they stand and the new pair
    // goes at the end. In the second case "}}" is a brace within the braced value, so the value
    // runs on to the last '}' and its ';' splits nothing. Other drivers, a DSN not in the file and
    // an empty string come back unchanged.
    const struct {
        std::string given, expected;
    } cases[] = {
        {"Driver={PostgreSQL Unicode};Servername=/s;Database=m;UseDeclareFetch=0;",
         "Driver={PostgreSQL Unicode};Servername=/s;Database=m;UseDeclareFetch=1;Fetch=64;"},
        {"driver={PostgreSQL ANSI};PWD={a;b=c}};d};Fetch=10;B6=0",
         "driver={PostgreSQL ANSI};PWD={a;b=c}};d};UseDeclareFetch=1;Fetch=64;"},
        {"DSN=kbpg;UID=me", "DSN=kbpg;UID=me;UseDeclareFetch=1;Fetch=64;"},
        {"DSN=kblite;Database=/x.db", "DSN=kblite;Database=/x.db"},
        {"Driver=SQLite3;Database=/x.db;UseDeclareFetch=0", "Driver=SQLite3;Database=/x.db;UseDeclareFetch=0"},
        {"DSN=nosuch;Database=m", "DSN=nosuch;Database=m"},
        {"", ""},
    };
    // The 64 passed here is the number that appears as Fetch in the expected strings.
    for (const auto& c : cases) EXPECT_EQ(dao::StreamedReadsConnectString(c.given, 64), c.expected) << c.given;
    // Short lookups go without a server-side plan, by the same rules.
    const struct {
        std::string given, expected;
    } oneTrip[] = {
        {"Driver={PostgreSQL Unicode};Database=m;UseServerSidePrepare=1;C8=1;Fetch=10",
         "Driver={PostgreSQL Unicode};Database=m;Fetch=10;UseServerSidePrepare=0;"},
        {"DSN=kbpg;UID=me;PWD={x;UseServerSidePrepare=1}", "DSN=kbpg;UID=me;PWD={x;UseServerSidePrepare=1};UseServerSidePrepare=0;"},
        {"DSN=kblite;Database=/x.db", "DSN=kblite;Database=/x.db"},
        {"Driver=SQLite3;Database=/x.db", "Driver=SQLite3;Database=/x.db"},
    };
    for (const auto& c : oneTrip) EXPECT_EQ(dao::OneTripStatementsConnectString(c.given), c.expected) << c.given;
    // The environment belongs to the whole process, so the earlier state is put back for tests
    // that run later, including the case where the variable wasn't set at all.
    if (before)
        setenv("ODBCINI", saved.c_str(), 1);
    else
        unsetenv("ODBCINI");
}

}  // namespace
