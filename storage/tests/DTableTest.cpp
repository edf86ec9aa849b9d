// A table's current row in a toolkit grid, driven headless through the grid's
// messages on every back end: cells shown and edited, moves, inserts and
// deletes, and a row whose write fails.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appkit/GridInternal.h"
#include "storage/sldtable.h"
#include "storage/sltable.h"
#include "storage/tests/BackendFixture.h"

namespace {

constexpr short kSqlVarchar = 12, kSqlReal = 7, kSqlDate = 91, kSqlTimestamp = 93;
// The values double as column indexes in both the table and the grid, so they follow the order of
// the create table statement. kFields is the count and has to stay last.
enum Field : int { kId, kName, kQty, kN, kDay, kAt, kFields };

// reading(id key, name, qty real, n integer, day date, at timestamp), every column described.
struct Reading {
    SL_COLINFOHEADER header{0, kFields};
    SL_TABLEDEF def{1};
    // Only id is a key. The headings "Qty %d%%" and "N %s" are there to show which percent
    // sequences a heading expands.
    explicit Reading(SL_CONNECT* c) {
        *header.colinfo(kId) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, kSqlInteger, "id", nullptr, "Id", 0};
        *header.colinfo(kName) = {SL_FIELD, SL_C_CHAR, 0, 20, 20, 0, kSqlVarchar, "name", nullptr, "Name", 0};
        *header.colinfo(kQty) = {SL_FIELD, SL_C_FLOAT, 0, -2, 0, 0, kSqlReal, "qty", nullptr, "Qty %d%%", 0};
        *header.colinfo(kN) = {SL_FIELD, SL_C_SLONG, 0, -2, 0, 0, kSqlInteger, "n", nullptr, "N %s", 0};
        *header.colinfo(kDay) = {SL_FIELD, SL_C_TYPE_DATE, 0, -2, 0, 0, kSqlDate, "day", nullptr, "Day", 0};
        *header.colinfo(kAt) = {SL_FIELD, SL_C_TYPE_TIMESTAMP, 0, -2, 0, 0, kSqlTimestamp, "at", nullptr, "At", 0};
        def.connect = c;
        // def points at this object's own header, so a copied or moved Reading would still refer
        // to the old one. The fixture keeps it behind a unique_ptr, where it stays put.
        def.header = &header;
        def.name = "reading";
    }
};

// Holds the chain a test works on: the column descriptions, an SL_TABLE opened with them and an
// SL_DTABLE showing that table. Show builds them in that order. The static helpers then act on the
// grid window as a user or the toolkit would, by message or by cell flags, while Scalar asks the
// database what was really written.
class DTableTest : public BackendTest {
protected:
    // Taken down in the reverse order of building, since the form uses the table and the table
    // uses the definition. Closing the form may still write a pending row, so it has to go while
    // the table is open. The base class comes last because the definition holds its connection;
    // left to the member destructors, all this would happen after it.
    void TearDown() override {
        form_.reset();
        table_.reset();
        reading_.reset();
        BackendTest::TearDown();
    }
    // The reading table with these rows, open, and shown in a grid when asked.
    void Show(const std::vector<const char*>& rows, bool inGrid = true) {
        // A fatal assertion only returns from the function it stands in, so the wrapper is what
        // stops Show when a helper fails.
        ASSERT_NO_FATAL_FAILURE(MakeTable(rows));
        reading_ = std::make_unique<Reading>(conn_);
        table_ = std::make_unique<SL_TABLE>(&reading_->def);
        ASSERT_NO_FATAL_FAILURE(Open(*table_));
        if (inGrid) form_ = std::make_unique<SL_DTABLE>(nullptr, table_.get());
    }
    void MakeTable(const std::vector<const char*>& rows) {
        ASSERT_EQ(Run("create table reading (id integer primary key, name varchar(20), qty real, n integer, "
                      "day date, at timestamp)"),
                  1)
            << env_.get_error_text();
        for (const char* row : rows) {
            // row is a whole value list in parentheses, in column order, with its own quotes and
            // nulls.
            const std::string add = std::string("insert into reading values ") + row;
            ASSERT_EQ(Run(add.c_str()), 1) << env_.get_error_text();
        }
    }
    // The table opened for changes on all its rows, in key order.
    void Open(SL_TABLE& t) {
        ASSERT_EQ(t.open(SL_STMT_UPDATABLE), 1) << env_.get_error_text();
        // Column 0 is id in both tables the tests open, so next and previous follow the ids and
        // not the order in which the database happens to return rows.
        const unsigned short key[] = {0};
        ASSERT_EQ(t.vorder(1, key), 1);
        t.all();  // 0 for a table without rows
    }
    // Asks the grid for one cell by message and lets it write the answer into buf. buf starts out
    // zeroed, so a cell that gets no answer reads as an empty string.
    static std::string Text(HWND w, int row, int col) {
        char buf[256] = {0};
        al_table_cell c{};
        c.what = 2;
        c.row = row;
        c.col = col;
        c.text = buf;
        wl_send_message(w, AL_TM_GET_CELL, 0, reinterpret_cast<LPARAM>(&c));
        return buf;
    }
    // Row -1 addresses the headings; data rows start at 0.
    static std::string Heading(HWND w, int col) { return Text(w, -1, col); }
    // The user's edit of a cell: the text typed, then the commit the grid sends.
    static std::string Edit(HWND w, int col, const char* typed) {
        al_table_cell c{};
        c.what = 2;
        // The grid has a single row, whichever row the table is on, so an edit always goes to row
        // 0.
        c.row = 0;
        c.col = col;
        c.text = const_cast<char*>(typed);
        wl_send_message(w, AL_TM_SET_CELL, 0, reinterpret_cast<LPARAM>(&c));
        // The column travels in the high 16 bits and the low ones stay 0: column 2 gives 0x20000.
        wl_send_message(w, AL_TM_REVALIDATE, 0, static_cast<LPARAM>(static_cast<uint32_t>(col) << 16));
        // Read back after the commit, so the caller gets the text as the grid formats it, or an
        // empty string when the edit was refused. Typing 3.14159 into qty answers 3.14.
        return Text(w, 0, col);
    }
    // Bit 0x02 in a cell's flags marks it unavailable. This wants the bit on all the cells and
    // Available wants it on none, so a mixed row fails both; a test should call the one it means
    // and not negate the other.
    static bool Unavailable(HWND w, int cols) {
        for (int c = 0; c < cols; ++c)
            if (!(*al::GridOf(w)->CellFlags(0, c) & 0x02)) return false;
        return true;
    }
    static bool Available(HWND w, int cols) {
        for (int c = 0; c < cols; ++c)
            if (*al::GridOf(w)->CellFlags(0, c) & 0x02) return false;
        return true;
    }
    std::unique_ptr<Reading> reading_;
    std::unique_ptr<SL_TABLE> table_;
    std::unique_ptr<SL_DTABLE> form_;

    // Looks through whatever log_ holds, so a test clears the log before the step it wants to
    // watch.
    bool Said(const std::string& part) const {
        for (const auto& l : log_)
            if (l.text.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_P(DTableTest, EmptyTableShowsOneUnavailableRowAndInsertIsWrittenByTheNextMove) {
    ASSERT_NO_FATAL_FAILURE(Show({}));
    SL_TABLE& t = *table_;
    SL_DTABLE& d = *form_;
    HWND w = d.get_hwnd();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(d.get_sltable(), &t);
    EXPECT_EQ(al::GridOf(w)->rows, 1);
    EXPECT_EQ(al::GridOf(w)->cols, kFields);
    EXPECT_TRUE(Unavailable(w, kFields));
    for (int c = 0; c < kFields; ++c) EXPECT_EQ(Text(w, 0, c), "") << c;
    EXPECT_EQ(Heading(w, kName), "Name");
    EXPECT_EQ(Heading(w, kQty), "Qty 1%") << "a %d numbers the element from 1";
    EXPECT_EQ(Heading(w, kN), "N %s") << "a display name is never a format";

    ASSERT_EQ(d.insert(), 1) << env_.get_error_text();
    EXPECT_TRUE(Available(w, kFields));
    EXPECT_EQ(Edit(w, kId, "7"), "7");
    EXPECT_EQ(Edit(w, kName, "north"), "north");
    EXPECT_EQ(Scalar("select count(*) from reading"), "0") << "nothing written before the move";
    // The answer tells of the move and not of the write: the row below was written although this
    // is 0. A refused write also answers 0, so the database has to be asked which of the two
    // happened.
    EXPECT_EQ(d.next(), 0) << "no row after the new one";
    EXPECT_EQ(Scalar("select id || ':' || name from reading"), "7:north") << env_.get_error_text();
    EXPECT_EQ(Scalar("select count(*) from reading"), "1");
}

TEST_P(DTableTest, MovesAnswerWhetherTheTableMoved) {
    ASSERT_NO_FATAL_FAILURE(Show({"(1, 'one', 1.5, 42, '2004-01-05', '2004-01-05 06:07:08.5')", "(2, 'two', null, null, null, null)"}));
    SL_TABLE& t = *table_;
    SL_DTABLE& d = *form_;
    HWND w = d.get_hwnd();
    EXPECT_TRUE(Available(w, kFields));
    struct Shown {
        int field;
        const char* text;
    };
    // Some cells show less than the row holds: the timestamp was stored with a fraction of .5,
    // which is left out. The float is padded to two decimals, so 1.5 shows as 1.50.
    for (const Shown& c : std::vector<Shown>{{kId, "1"},
                                            {kName, "one"},
                                            {kQty, "1.50"},
                                            {kN, "42"},
                                            {kDay, "2004-01-05"},
                                            {kAt, "2004-01-05 06:07:08"}})
        EXPECT_EQ(Text(w, 0, c.field), c.text) << c.field;
    ASSERT_EQ(d.next(), 1);
    EXPECT_EQ(Text(w, 0, kId), "2");
    for (int c : {kQty, kN, kDay, kAt}) EXPECT_EQ(Text(w, 0, c), "") << "NULL shows empty: " << c;
    EXPECT_EQ(d.next(), 0) << "the last row";
    ASSERT_EQ(t.can_get(), 1) << "the table stays on the last row";
    EXPECT_EQ(Text(w, 0, kId), "2");
    ASSERT_EQ(d.previous(), 1);
    EXPECT_EQ(Text(w, 0, kId), "1");
    EXPECT_EQ(d.previous(), 0) << "the first row";
    EXPECT_EQ(t.can_get(), 1);
    ASSERT_EQ(d.last(), 1);
    EXPECT_EQ(Text(w, 0, kId), "2");
    ASSERT_EQ(d.first(), 1);
    EXPECT_EQ(Text(w, 0, kId), "1");
}

TEST_P(DTableTest, EditedCellsAreScannedShownAgainAndWritten) {
    ASSERT_NO_FATAL_FAILURE(Show({"(1, 'one', 1.5, 1, '2000-01-01', '2000-01-01 00:00:00')", "(2, 'two', 0, 0, null, null)"}));
    SL_DTABLE& d = *form_;
    HWND w = d.get_hwnd();
    struct Case {
        const char* what;
        int field;
        const char* typed;
        const char* shown;  // "" refused
    };
    // The cases run in order on one row with no move between them. A refused edit reads back empty
    // but leaves the last accepted value in the row, so n is still 42 after "many" and the day is
    // still 2004-01-05 after the two bad dates. 4294967338 is 2^32 + 42: a scan that kept only the
    // low 32 bits would show 42 here and be caught.
    const Case cases[] = {
        {"float", kQty, "3.14159", "3.14"},
        {"float letter", kQty, "x", ""},
        {"long", kN, "42", "42"},
        {"long letter", kN, "many", ""},
        {"long past 32 bits", kN, "4294967338", ""},
        {"date unpadded", kDay, "2004-1-5", "2004-01-05"},
        {"date impossible", kDay, "2004-2-30", ""},
        {"date short", kDay, "2004-1", ""},
        {"timestamp", kAt, "2004-1-5 6:7:8", "2004-01-05 06:07:08"},
        {"timestamp without time", kAt, "2004-1-5", ""},
        {"text", kName, "uno", "uno"},
    };
    for (const Case& c : cases) EXPECT_EQ(Edit(w, c.field, c.typed), c.shown) << c.what;
    // The move writes the accepted edits together.
    ASSERT_EQ(d.next(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select name || ':' || n from reading where id = 1"), "uno:42");
    // The value passes through a float, so the compare allows a small difference. Had the
    // displayed 3.14 been written, it would be off by 0.00159 and fail.
    EXPECT_EQ(Scalar("select count(*) from reading where id = 1 and abs(qty - 3.14159) < 0.00001"), "1")
        << "the value typed is kept, not the two decimals shown";
    // PostgreSQL is made to format its values, with six fraction digits, while SQLite hands back
    // the text it stored, with three. The expected strings differ only in that.
    EXPECT_EQ(Scalar(pg() ? "select to_char(day, 'YYYY-MM-DD') || ' ' || to_char(at, 'YYYY-MM-DD HH24:MI:SS.US') "
                            "from reading where id = 1"
                          : "select day || ' ' || at from reading where id = 1"),
              pg() ? "2004-01-05 2004-01-05 06:07:08.000000" : "2004-01-05 2004-01-05 06:07:08.000")
        << "an edited timestamp has fraction 0";
}

TEST_P(DTableTest, DeletingTheOnlyRowLeavesNone) {
    ASSERT_NO_FATAL_FAILURE(Show({"(1, 'one', 1.5, 42, '2004-01-05', null)"}));
    SL_TABLE& t = *table_;
    SL_DTABLE& d = *form_;
    HWND w = d.get_hwnd();
    // Leaves an edit pending, so the delete meets a changed row. The count below shows that the
    // row is gone and was not written back.
    EXPECT_EQ(Edit(w, kName, "gone"), "gone");
    ASSERT_EQ(d.del(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select count(*) from reading"), "0");
    EXPECT_EQ(t.can_get(), 0);
    EXPECT_TRUE(Unavailable(w, kFields));
    for (int c = 0; c < kFields; ++c) EXPECT_EQ(Text(w, 0, c), "") << c;
    EXPECT_EQ(d.del(), 0) << "no row to delete";
    // With no current row, sync still succeeds and must not bring the cells back to life.
    ASSERT_EQ(d.sync(), 1);
    EXPECT_TRUE(Unavailable(w, kFields));
}

TEST_P(DTableTest, DeletingARowMovesToTheNextOrElseThePrevious) {
    ASSERT_NO_FATAL_FAILURE(Show({"(1, 'one', 1, 1, null, null)", "(2, 'two', 2, 2, null, null)", "(3, 'three', 3, 3, null, null)"}));
    SL_TABLE& t = *table_;
    SL_DTABLE& d = *form_;
    HWND w = d.get_hwnd();
    // Starts on the middle row, where both neighbours exist, so that landing on "three" proves the
    // next row is preferred to the previous one.
    ASSERT_EQ(d.next(), 1);
    ASSERT_EQ(d.del(), 1) << env_.get_error_text();
    EXPECT_EQ(Text(w, 0, kName), "three");
    // The cursor keeps the rows it read, deleted or not: read afresh.
    t.all();
    ASSERT_EQ(d.last(), 1);
    EXPECT_EQ(Text(w, 0, kName), "three");
    ASSERT_EQ(d.del(), 1) << env_.get_error_text();
    EXPECT_EQ(Text(w, 0, kName), "one") << "the last row deleted: the one before it";
    EXPECT_TRUE(Available(w, kFields));
    EXPECT_EQ(Scalar("select count(*) || ':' || min(name) from reading"), "1:one");
}

TEST_P(DTableTest, UndescribedNonCharacterCellsStayEmptyAndReportString28) {
    ASSERT_EQ(Run("create table meter (id integer primary key, name varchar(20), qty integer, note varchar(10))"), 1);
    ASSERT_EQ(Run("insert into meter values (1, 'one', 10, 'first')"), 1);
    // Describes two of the table's four columns. qty and note are left out on purpose, one a
    // number and one a text, since the grid treats the two differently.
    SL_COLINFOHEADER header{0, 2};
    *header.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, kSqlInteger, "id", nullptr, "Id", 0};
    *header.colinfo(1) = {SL_FIELD, SL_C_CHAR, 0, 20, 20, 0, kSqlVarchar, "name", nullptr, "Name", 0};
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.header = &header;
    def.name = "meter";
    // The order of these locals matters: the form below is destroyed before the table, and the
    // table before the definition and header it was built from.
    SL_TABLE t(&def);
    Open(t);
    // Found by name, as the header gives these two no index. SL_NOCOLUMN would mean the table had
    // not picked them up.
    const unsigned short qty = t.get_colindex("qty"), note = t.get_colindex("note");
    ASSERT_NE(qty, SL_NOCOLUMN);
    ASSERT_NE(note, SL_NOCOLUMN);
    // Emptied after the table is open, so the message looked for below has to come from the grid.
    log_.clear();
    SL_DTABLE d(nullptr, &t);
    HWND w = d.get_hwnd();
    EXPECT_EQ(Text(w, 0, 0), "1");
    EXPECT_EQ(Text(w, 0, note), "first") << "an undescribed text is served";
    EXPECT_EQ(Text(w, 0, qty), "");
    const std::string string28 =
        "Bind buffers cannot be retrieved for columns for which the application did not define the C type";
    EXPECT_TRUE(Said(string28));
    EXPECT_EQ(env_.get_error(), SL_ERR_NO_CTYPE);
    // A redraw asks again, and is told again.
    log_.clear();
    ASSERT_EQ(d.sync(), 1);
    EXPECT_TRUE(Said(string28));
    EXPECT_EQ(Text(w, 0, qty), "");
    EXPECT_EQ(Edit(w, qty, "11"), "") << "no edit of an undescribed number";
}

// A write the database refuses keeps the row pending: the move answers 0, the
// table stays on the row, and the edit is written once it can be.
TEST_P(DTableTest, AFailedWriteKeepsTheRowPending) {
    // Two rows, so that the first can be given a key that is already taken.
    ASSERT_NO_FATAL_FAILURE(Show({"(1, 'one', 1, 1, null, null)", "(2, 'two', 2, 2, null, null)"}));
    SL_DTABLE& d = *form_;
    HWND w = d.get_hwnd();
    EXPECT_EQ(Edit(w, kName, "kept"), "kept");
    // The grid accepts the value; the clash with the primary key comes to light only when the row
    // is written.
    EXPECT_EQ(Edit(w, kId, "2"), "2");  // the other row's key
    // Tried twice, because a first failure that dropped the pending edit would let the second try
    // move on. Each pass takes three ways off the row: next, insert and last.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(d.next(), 0) << "try " << i;
        EXPECT_EQ(d.insert(), 0);
        EXPECT_EQ(d.last(), 0);
        EXPECT_EQ(Text(w, 0, kName), "kept");
        EXPECT_EQ(Scalar("select name from reading where id = 1"), "one");
    }
    // Key 3 is free, so the pending row can be written now, together with the name typed before
    // the failures.
    EXPECT_EQ(Edit(w, kId, "3"), "3");
    ASSERT_EQ(d.next(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select name from reading where id = 3"), "kept") << "the first edit was not lost";
    // Still two: the changed key updated the row and did not add another beside it.
    EXPECT_EQ(Scalar("select count(*) from reading"), "2");
    EXPECT_EQ(Text(w, 0, kId), "2");
}

TEST_P(DTableTest, ClosingTheGridWritesTheRowOrSaysItIsDiscarded) {
    // Passing false leaves the grid out, so each block below can make its own and close it by
    // leaving the scope.
    ASSERT_NO_FATAL_FAILURE(Show({"(1, 'one', 1, 1, null, null)"}, false));
    SL_TABLE& t = *table_;
    {
        SL_DTABLE d(nullptr, &t);
        EXPECT_EQ(Edit(d.get_hwnd(), kName, "closed"), "closed");
    }
    EXPECT_EQ(Scalar("select name from reading where id = 1"), "closed");
    log_.clear();
    {
        SL_DTABLE d(nullptr, &t);
        ASSERT_EQ(d.insert(), 1);
        EXPECT_EQ(Edit(d.get_hwnd(), kId, "1"), "1");  // a key taken
        // The refused move leaves the new row pending, so it is the end of this block, where the
        // form closes, that gives the row up and logs the loss.
        EXPECT_EQ(d.next(), 0);
    }
    EXPECT_TRUE(Said("could not be written; the change is discarded."));
    EXPECT_EQ(Scalar("select count(*) from reading"), "1");
}

// Runs the tests above once on SQLite and once on PostgreSQL, with BackendName supplying the part
// of the test name that tells the runs apart.
INSTANTIATE_TEST_SUITE_P(Backends, DTableTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
