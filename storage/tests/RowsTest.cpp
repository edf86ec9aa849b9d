// Writes that must touch exactly the row read, finds by every key type, and
// the row members around get and set; live on every back end.
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/oleaut/Variant.h"
#include "storage/sltable.h"
#include "storage/sulkan3.h"
#include "storage/tests/BackendFixture.h"
#include "toolkit/runtime/tk.h"

namespace {

// Fixture for tests that run against each back end through the connection conn_, the environment
// env_ and the captured messages in log_, which come from the base fixture. Several tests create a
// table k or meter and assert that the create succeeds, so a test must start on a database without
// them.
class RowsTest : public BackendTest {
protected:
    // A table described only by the database: no key fields.
    void MakeKeyless(const char* table) {
        const std::string make = std::string("create table ") + table + " (a integer, b double precision)";
        // An ASSERT in a helper returns from the helper alone, not from the test that called it; a
        // test goes on after a failed setup and fails at its own checks.
        ASSERT_EQ(Run(make.c_str()), 1) << env_.get_error_text();
        // Every count below rests on these five rows: a = 1 twice with different b, one a = 2, and
        // (3, 4.0) twice. An added row changes the expected counts in the tests that share this
        // helper.
        for (const char* row : {"(1, 1.5)", "(1, 2.5)", "(2, 3.0)", "(3, 4.0)", "(3, 4.0)"}) {
            const std::string add = std::string("insert into ") + table + " values " + row;
            ASSERT_EQ(Run(add.c_str()), 1) << env_.get_error_text();
        }
    }
    // Condenses a table to count, sum of a and sum of b, here 5, 10 and 15, so that a test can
    // show nothing was written. Compare the result with an earlier one from the same back end,
    // since SQLite prints a real sum as 15.0 and PostgreSQL as 15.
    std::string Rows(const char* table) {
        // The coalesce keeps an empty table readable: a sum over no rows is null, and null joined
        // to a text would make the whole result null.
        const std::string sql =
            std::string("select count(*) || ':' || coalesce(sum(a), 0) || ':' || coalesce(sum(b), 0) from ") + table;
        return Scalar(sql.c_str());
    }
};

// Two rows that differ only in a double, and two wholly equal rows: a change
// or delete of the current row touches that row alone and answers 1.
TEST_P(RowsTest, KeylessWritesTouchExactlyTheRowRead) {
    MakeKeyless("k");
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.name = "k";
    SL_TABLE t(&def);
    // With no header in the definition there is no key to write by, so the writes below have to
    // tell the row apart in another way.
    ASSERT_EQ(t.get_keycount(), 0);
    ASSERT_EQ(t.open(SL_STMT_UPDATABLE), 1);

    // Reads (1, 2.5). Its neighbour (1, 1.5) has the same a, so a write that picked its row by a
    // alone would touch both.
    ASSERT_EQ(t.wfind("b = 2.5"), 1);
    ASSERT_EQ(t.change(2), 1);
    const int32_t seven = 7;
    ASSERT_EQ(t.set(0, SL_C_SLONG, &seven), 1);
    ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select count(*) from k where a = 7"), "1");
    EXPECT_EQ(Scalar("select count(*) from k where a = 1 and b = 1.5"), "1");
    // Changed again through the same row read: still that one row.
    ASSERT_EQ(t.change(2), 1);
    // The database now holds (7, 2.5), while the row was first read as (1, 2.5). A write that
    // still looked for the values first read would find no row here.
    const double nine = 9.25;
    ASSERT_EQ(t.set(1, SL_C_DOUBLE, &nine), 1);
    ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select count(*) from k where a = 7 and b = 9.25"), "1");

    // The one row left with a = 1, because the other now has a = 7. Deleting it brings the count
    // for a = 1 to 0 and the table from five rows to four.
    ASSERT_EQ(t.wfind("b = 1.5"), 1);
    ASSERT_EQ(t.del(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select count(*) from k where a = 1"), "0");
    EXPECT_EQ(Scalar("select count(*) from k"), "4");

    // Wholly equal rows: one is changed, then the other deleted.
    ASSERT_EQ(t.wfind("a = 3"), 1);
    ASSERT_EQ(t.change(2), 1);
    const double ten = 10;
    ASSERT_EQ(t.set(1, SL_C_DOUBLE, &ten), 1);
    ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    // Either of the two equal rows may have been the one read, so the checks ask for one row of
    // each kind, (3, 10) and (3, 4), and not for a particular one.
    EXPECT_EQ(Scalar("select count(*) from k where a = 3 and b = 10"), "1");
    EXPECT_EQ(Scalar("select count(*) from k where a = 3 and b = 4"), "1");
    ASSERT_EQ(t.wfind("a = 3 and b = 4"), 1);
    ASSERT_EQ(t.del(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select count(*) from k where a = 3"), "1");
    // What remains is (7, 9.25), (2, 3.0) and (3, 10).
    EXPECT_EQ(Scalar("select count(*) from k"), "3");
    // A row gone since it was read is a failure, not a success.
    ASSERT_EQ(t.wfind("a = 2"), 1);
    // Deletes the row behind the table's back with a separate statement, while t still holds it as
    // its current row.
    ASSERT_EQ(Run("delete from k where a = 2"), 1);
    EXPECT_EQ(t.del(), 0);
    // Starting the change and setting a value still succeed on the row held in memory; the missing
    // row shows at update, when the database is asked to write.
    ASSERT_EQ(t.change(2), 1);
    ASSERT_EQ(t.set(0, SL_C_SLONG, &seven), 1);
    EXPECT_EQ(t.update(), 0);
}

// Without a row identity (a view) the row is told apart by all its values,
// floats included; twins are refused before anything is written.
TEST_P(RowsTest, KeylessWritesWithoutARowIdentityRefuseTwins) {
    if (!pg()) GTEST_SKIP() << "SQLite views cannot be written";
    MakeKeyless("k");
    // PostgreSQL lets a plain view of one table be written and passes the write on to that table,
    // which is why the results are checked in k.
    ASSERT_EQ(Run("create view kv as select a, b from k"), 1) << env_.get_error_text();
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.name = "kv";
    SL_TABLE t(&def);
    // psqlODBC's keyset cursor needs a ctid, which a view lacks.
    ASSERT_EQ(t.open(SL_STMT_UPDATABLE | SL_STMT_EXACT), 1);
    ASSERT_EQ(t.wfind("b = 2.5"), 1) << env_.get_error_text();
    ASSERT_EQ(t.change(2), 1);
    const int32_t seven = 7;
    ASSERT_EQ(t.set(0, SL_C_SLONG, &seven), 1);
    ASSERT_EQ(t.update(), 1) << env_.get_error_text() << " " << (log_.empty() ? "" : log_.back().text);
    // The row was found by b and had a alone set, so b must still be 2.5. The count on the next
    // line is the other row that began with a = 1.
    EXPECT_EQ(Scalar("select count(*) from k where a = 7 and b = 2.5"), "1");
    EXPECT_EQ(Scalar("select count(*) from k where a = 1"), "1");
    // Both (3, 4.0) rows match on every value and the view offers nothing else to tell them by, so
    // the delete and the update must each answer 0.
    ASSERT_EQ(t.wfind("a = 3"), 1);
    EXPECT_EQ(t.del(), 0);
    ASSERT_EQ(t.change(2), 1);
    ASSERT_EQ(t.set(0, SL_C_SLONG, &seven), 1);
    EXPECT_EQ(t.update(), 0);
    EXPECT_EQ(Scalar("select count(*) from k where a = 3"), "2") << "nothing written";
}

// Finding, changing and setting work on a table opened without the updatable flag; the refusal
// comes at update and del. The table's summary is taken before and compared after, so a write that
// reported failure but still went through would show.
TEST_P(RowsTest, ChangesAndDeletesNeedAnUpdatableOpen) {
    MakeKeyless("k");
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.name = "k";
    SL_TABLE t(&def);
    ASSERT_EQ(t.open(0), 1);
    const std::string before = Rows("k");
    ASSERT_EQ(t.wfind("a = 2"), 1);
    ASSERT_EQ(t.change(2), 1);
    const int32_t seven = 7;
    ASSERT_EQ(t.set(0, SL_C_SLONG, &seven), 1);
    EXPECT_EQ(t.update(), 0);
    // A refused update also ends the edit, so the del that follows starts from a plain current
    // row.
    EXPECT_EQ(t.get_editmode(), SL_EDIT_NONE);
    EXPECT_EQ(t.del(), 0);
    EXPECT_EQ(Rows("k"), before);
    // Adding a row asks no positioned write.
    ASSERT_EQ(t.insert(0), 1);
    ASSERT_EQ(t.set(0, SL_C_SLONG, &seven), 1);
    EXPECT_EQ(t.update(), 1) << env_.get_error_text();
}

// A wide-character key takes its value slot, so the keys after it keep theirs;
// a text key longer than its column is cut on a character boundary.
TEST_P(RowsTest, FindsByWideAndCutTextKeys) {
    // psqlODBC converts wide texts through the process locale, which the
    // program sets from the user's; the test process starts in "C".
    const std::string locale = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // Puts the locale back when the test leaves, including through a failed ASSERT, so later tests
    // in the process do not inherit it. The name is kept as a copy because a later setlocale call
    // may overwrite the text its pointer refers to.
    struct Restore {
        std::string name;
        ~Restore() { std::setlocale(LC_CTYPE, name.c_str()); }
    } restore{locale};
    ASSERT_EQ(Run("create table person (name varchar(20), code integer, tag varchar(10))"), 1);
    // The bytes C3 AB are the UTF-8 form of the character the finds below give as u00EB. A hex
    // escape takes in every hex digit after it, so the text that follows must not begin with one;
    // here a quote ends it.
    ASSERT_EQ(Run("insert into person values ('Zo\xC3\xAB', 5, 'abc')"), 1);
    ASSERT_EQ(Run("insert into person values ('Zo\xC3\xAB', 6, 'abd')"), 1);
    SL_COLINFOHEADER h(0, 3);
    *h.colinfo(0) = {SL_KEY, SL_C_WCHAR, 0, -3, 20, 0, 12, "name", nullptr, nullptr, 0};
    *h.colinfo(1) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "code", nullptr, nullptr, 0};
    *h.colinfo(2) = {SL_FIELD, SL_C_CHAR, 0, 4, 4, 0, 12, "tag", nullptr, nullptr, 0};
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.header = &h;
    def.name = "person";
    SL_TABLE t(&def);
    ASSERT_EQ(t.open(0), 1) << env_.get_error_text();
    // With -1 the values follow the described keys in order: name, then code. Both rows have the
    // same name, so getting abd depends on the 6 after the wide text being read as the code.
    ASSERT_EQ(t.find(-1, u"Zo\u00EB", 6), 1) << env_.get_error_text() << " " << (log_.empty() ? "" : log_.back().text);
    char tag[8] = {};
    ASSERT_EQ(t.get(2, SL_C_CHAR, tag), 1);
    EXPECT_STREQ(tag, "abd");
    // The other form takes pairs of column index and value up to SL_NOCOLUMN: column 1 is 5, then
    // column 0 is the name. The pairs need not follow the order of the keys.
    ASSERT_EQ(t.find(1, 5, 0, u"Zo\u00EB", SL_NOCOLUMN), 1) << "by code, then name";
    ASSERT_EQ(t.get(2, SL_C_CHAR, tag), 1);
    EXPECT_STREQ(tag, "abc");
    // A plain e is a different character, so the find matches nothing and answers 0, although a
    // row with code 6 exists.
    EXPECT_EQ(t.find(-1, u"Zoe", 6), 0);
    // "abc" and a two-byte character do not fit four bytes: "abc" is sought.
    ASSERT_EQ(t.find(2, "abc\xC3\xA9", SL_NOCOLUMN), 1) << env_.get_error_text();
    int32_t code = 0;
    ASSERT_EQ(t.get(1, SL_C_SLONG, &code), 1);
    EXPECT_EQ(code, 5);
}

// A find by all keys is refused when one of them is a double, while the integer key by itself can
// still be sought.
TEST_P(RowsTest, FindsRefuseKeysWithoutAValueType) {
    ASSERT_EQ(Run("create table reading (v double precision, n integer)"), 1);
    ASSERT_EQ(Run("insert into reading values (1.5, 1)"), 1);
    ASSERT_EQ(Run("insert into reading values (0, 1)"), 1);  // what an unset key value would match
    SL_COLINFOHEADER h(0, 2);
    *h.colinfo(0) = {SL_KEY, SL_C_DOUBLE, 0, -2, 0, 0, 8, "v", nullptr, nullptr, 0};
    *h.colinfo(1) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "n", nullptr, nullptr, 0};
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.header = &h;
    def.name = "reading";
    SL_TABLE t(&def);
    ASSERT_EQ(t.open(0), 1);
    // Both rows have n = 1, so a find that dropped the condition on v would succeed, and one that
    // left v at 0 would match the second row. The answer 0 therefore shows a refusal and not a
    // missing row.
    EXPECT_EQ(t.find(-1, 1), 0);
    // The refused find must leave no current row that a caller could read by mistake.
    EXPECT_EQ(t.can_get(), 0);
    EXPECT_EQ(t.find(1, 1, SL_NOCOLUMN), 1);
}

// A group name is a pattern with one %d, never a format of the caller's.
TEST_P(RowsTest, GroupNamesAreFormattedAsValues) {
    // The group of two columns under v%d is served by v1 and v2, so the last open in this test has
    // real columns to find.
    ASSERT_EQ(Run("create table g (v1 integer, v2 integer)"), 1);
    // Patterns with a foreign conversion before the number, with two numbers, with a conversion
    // that is no number, and with none at all.
    for (const char* pattern : {"v%s%d", "v%d%d", "v%n", "v"}) {
        SCOPED_TRACE(pattern);
        SL_COLINFOHEADER h(0, 1);
        *h.colinfo(0) = {SL_GROUP, SL_C_SLONG, 0, -2, 0, 0, 4, pattern, nullptr, nullptr, 2};
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.header = &h;
        def.name = "g";
        // Cleared before the table is made, so that the last message belongs to this pattern
        // whether making or opening the table reports it.
        log_.clear();
        SL_TABLE t(&def);
        EXPECT_EQ(t.open(0), 0);
        ASSERT_FALSE(log_.empty());
        // The pattern must appear in the message letter for letter, which it would not if it had
        // itself been expanded as a format.
        EXPECT_NE(log_.back().text.find(pattern), std::string::npos) << log_.back().text;
    }
    SL_COLINFOHEADER h(0, 1);
    *h.colinfo(0) = {SL_GROUP, SL_C_SLONG, 0, -2, 0, 0, 4, "v%d", nullptr, nullptr, 2};
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.header = &h;
    def.name = "g";
    SL_TABLE t(&def);
    EXPECT_EQ(t.open(0), 1);
}

// Describes the id key and the name text of a table; further columns of a test's table stay
// undescribed. The definition points at the header beside it and SL_TABLE is given the
// definition's address, so a Meter must stay where it was made and outlive its tables.
struct Meter {
    SL_COLINFOHEADER header{0, 2};
    SL_TABLEDEF def{1};
    explicit Meter(SL_CONNECT* c, const char* table = "meter") {
        *header.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "id", nullptr, nullptr, 0};
        *header.colinfo(1) = {SL_FIELD, SL_C_CHAR, 0, 20, 20, 0, 12, "name", nullptr, nullptr, 0};
        def.connect = c;
        def.header = &header;
        def.name = table;
    }
};

TEST_P(RowsTest, PointerGetsAndTypedViews) {
    // Meter describes the first two columns; qty, note, at and ratio are known from the database
    // alone, which is what the second half of the test needs.
    ASSERT_EQ(Run("create table meter (id integer, name varchar(20), qty integer, note varchar(10), "
                  "at date, ratio real)"),
              1);
    ASSERT_EQ(Run("insert into meter values (1, 'one', 10, 'first', '2005-01-10', 0.5)"), 1);
    Meter m(conn_);
    SL_TABLE t(&m.def);
    ASSERT_EQ(t.open(0), 1);
    ASSERT_EQ(t.all(), 1);
    // Described columns: any view of their own type.
    int32_t* id = nullptr;
    ASSERT_EQ(t.get(0, &id), 1);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(*id, 1);
    // The pointer starts as a value that is not null so the check can tell that a refused get
    // resets it. It is not to be dereferenced.
    float* wrong = reinterpret_cast<float*>(1);
    EXPECT_EQ(t.get(0, &wrong), 0);
    EXPECT_EQ(wrong, nullptr) << "a float view of an integer";
    char* name = nullptr;
    ASSERT_EQ(t.get(1, SL_C_CHAR, &name), 1);
    EXPECT_STREQ(name, "one");
    // Undescribed: texts are served, other types are refused with error 8.
    const unsigned short qty = t.get_colindex("qty"), note = t.get_colindex("note");
    ASSERT_NE(qty, SL_NOCOLUMN);
    char* p = reinterpret_cast<char*>(1);
    log_.clear();
    EXPECT_EQ(t.get(qty, SL_C_SLONG, &p), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(env_.get_error(), SL_ERR_NO_CTYPE);
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.back().text,
              "Bind buffers cannot be retrieved for columns for which the application did not define the C type "
              "(new behavior).");
    int32_t* q = nullptr;
    EXPECT_EQ(t.get(qty, &q), 0);
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(t.get(std::string("note"), SL_C_CHAR, &p), 1);
    EXPECT_STREQ(p, "first");
    EXPECT_EQ(t.get(note, &p), 1);
    // The column count is one past the last index, so this asks for a column that does not exist.
    EXPECT_EQ(t.get(t.get_numcols(), &p), 0);
    // Committing a value written through the pointer: set with no value.
    ASSERT_EQ(t.get(1, SL_C_CHAR, &name), 1);
    ASSERT_EQ(t.change(2), 1);
    // Writes straight into the table's own buffer for the column. The new text must fit the
    // described 20 characters and their end; uno is as long as the one it replaces.
    std::strcpy(name, "uno");
    ASSERT_EQ(t.set(1, nullptr), 1);
    EXPECT_EQ(t.update(), 0) << "not opened for changes";
    // Room for 20 characters and the end of the text. The failed update does not bring the old
    // value back: the edited one is still what a get returns.
    char raw[21] = {};
    ASSERT_EQ(t.get(1, raw), 1);
    EXPECT_STREQ(raw, "uno");
}

TEST_P(RowsTest, SetFromAnotherTablesColumnAndNullByName) {
    ASSERT_EQ(Run("create table meter (id integer, name varchar(20), v double precision)"), 1);
    ASSERT_EQ(Run("create table copy (id integer, name varchar(20), v double precision)"), 1);
    // 0.1 has no exact binary form, so a copy that passed through a shorter form of the double
    // would miss the comparison v = 0.1 below.
    ASSERT_EQ(Run("insert into meter values (1, 'one', 0.1)"), 1);
    ASSERT_EQ(Run("insert into meter values (2, null, null)"), 1);
    Meter from(conn_), to(conn_, "copy");
    SL_TABLE a(&from.def), b(&to.def);
    ASSERT_EQ(a.open(0), 1);
    ASSERT_EQ(b.open(SL_STMT_UPDATABLE), 1);
    // The column v is in neither description, so its index is looked up by name in each table.
    const unsigned short av = a.get_colindex("v"), bv = b.get_colindex("v");
    for (int id : {1, 2}) {
        ASSERT_EQ(a.find(-1, id), 1);
        ASSERT_EQ(b.insert(0), 1);
        // Takes the value from the current row of a, so a must stay on the row found until the
        // last set of the round. For id 2 this has to carry null across as null and not as an
        // empty text or 0.
        ASSERT_EQ(b.set(0, &a, 0), 1);
        ASSERT_EQ(b.set(1, &a, 1), 1);
        ASSERT_EQ(b.set(bv, &a, av), 1);
        ASSERT_EQ(b.update(), 1) << env_.get_error_text();
    }
    EXPECT_EQ(Scalar("select name from copy where id = 1"), "one");
    EXPECT_EQ(Scalar("select v from copy where id = 1 and v = 0.1"), "0.1");
    EXPECT_EQ(Scalar("select count(*) from copy where id = 2 and name is null and v is null"), "1");
    EXPECT_EQ(b.set(0, &a, a.get_numcols()), 0);
    EXPECT_EQ(b.set(b.get_numcols(), &a, 0), 0);
    EXPECT_EQ(b.set(0, nullptr, 0), 0);

    ASSERT_EQ(b.find(-1, 1), 1);
    ASSERT_EQ(b.change(2), 1);
    ASSERT_EQ(b.set_null(std::string("name")), 1);
    ASSERT_EQ(b.update(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select count(*) from copy where id = 1 and name is null"), "1");
    EXPECT_EQ(b.set_null(std::string("nothere")), 0);
}

TEST_P(RowsTest, RowStatusAndCurrentRow) {
    ASSERT_EQ(Run("create table meter (id integer, name varchar(20))"), 1);
    ASSERT_EQ(Run("insert into meter values (1, 'one')"), 1);
    ASSERT_EQ(Run("insert into meter values (2, 'two')"), 1);
    Meter m(conn_);
    SL_TABLE t(&m.def);
    EXPECT_EQ(t.get_rowstatus(), 0) << "no select";
    EXPECT_EQ(t.set_currentrow(0), 0) << "not open";
    // Set before open, so that the select reads up to four rows at a time while the table has two.
    ASSERT_EQ(t.set_rowsetsize(4), 1);
    ASSERT_EQ(t.open(0), 1);
    ASSERT_EQ(t.all(), 1);
    // The status is 0 both here and above, where nothing was selected, so 0 alone does not tell
    // that there is a row.
    EXPECT_EQ(t.get_rowstatus(), 0) << "SQL_ROW_SUCCESS";
    // Positions in the rowset count from 0: 0 and 1 hold the two rows, 2 and 3 exist but are
    // empty, and 4 lies outside and is refused.
    ASSERT_EQ(t.set_currentrow(3), 1);
    EXPECT_EQ(t.get_rowstatus(), 3) << "SQL_ROW_NOROW past the two rows";
    EXPECT_EQ(t.set_currentrow(4), 0) << "past the rowset";
    // Back to the first row, because next moves on from the current position and is expected to
    // reach the second.
    ASSERT_EQ(t.set_currentrow(0), 1);
    EXPECT_EQ(t.next(), 1);
    int32_t id = 0;
    ASSERT_EQ(t.get(0, SL_C_SLONG, &id), 1);
    EXPECT_EQ(id, 2);
}

TEST_P(RowsTest, QualifiedAndTableNamesOfColumns) {
    ASSERT_EQ(Run("create table meter (id integer, name varchar(20), a_rather_long_column integer)"), 1);
    Meter m(conn_);
    SL_TABLE t(&m.def);
    ASSERT_EQ(t.get_numcols(), 3);
    size_t longest = 0;
    for (unsigned short i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const char* tab = t.get_tabname(i);
        const char* qual = t.get_qualname(i);
        // A back end may give no table or qualified name for a column, so either may be null; what
        // is given must be right.
        if (tab) {
            EXPECT_STREQ(tab, "meter");
        }
        // The longest name is worked out as the table is expected to do it: by the qualified name
        // where there is one, otherwise by the plain column name.
        if (qual) {
            const std::string q = qual, name = t.get_colname(i);
            EXPECT_EQ(q.substr(q.size() - name.size()), name);
            longest = std::max(longest, q.size());
        } else {
            longest = std::max(longest, std::strlen(t.get_colname(i)));
        }
    }
    EXPECT_GE(t.get_maxcolname(), std::strlen("a_rather_long_column"));
    EXPECT_EQ(t.get_maxcolname(), longest);
    EXPECT_EQ(t.get_qualname(3), nullptr);
    EXPECT_EQ(t.get_tabname(3), nullptr);
    SL_TABLE empty;
    EXPECT_EQ(empty.get_maxcolname(), 0);
}

// Columns named by reserved words, in any case: every statement the table
// builds (create, insert, find, change, order, delete) quotes them as its back
// end needs, and as the program's own bracketed names are quoted.
TEST_P(RowsTest, ColumnsNamedByReservedWordsInAnyCase) {
    SL_COLINFOHEADER h(0, 3);
    *h.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "order", nullptr, nullptr, 0};
    *h.colinfo(1) = {SL_FIELD, SL_C_SLONG, 0, -2, 0, 0, 4, "Limit", nullptr, nullptr, 0};
    *h.colinfo(2) = {SL_FIELD, SL_C_CHAR, 0, 20, 20, 0, 12, "DEFAULT", nullptr, nullptr, 0};
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.header = &h;
    def.name = "words";
    {
        // In a block of its own, so this table is gone before t is made on what it created.
        SL_TABLE maker(&def);
        ASSERT_EQ(maker.create(), 1) << env_.get_error_text();
    }
    SL_TABLE t(&def);
    ASSERT_EQ(t.open(SL_STMT_UPDATABLE), 1) << env_.get_error_text();
    // The order of the limits differs from that of the keys: by limit the rows come as 2, 3, 1, so
    // a lost sort order would show.
    const struct {
        int32_t order, limit;
        const char* text;
    } rows[] = {{1, 30, "c"}, {2, 10, "a"}, {3, 20, "b"}};
    for (const auto& r : rows) {
        ASSERT_EQ(t.insert(0), 1);
        ASSERT_EQ(t.set(0, SL_C_SLONG, &r.order), 1);
        ASSERT_EQ(t.set(1, SL_C_SLONG, &r.limit), 1);
        ASSERT_EQ(t.set(2, SL_C_CHAR, r.text), 1);
        ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    }
    int32_t got = 0;
    ASSERT_EQ(t.find(-1, 2), 1) << env_.get_error_text();
    ASSERT_EQ(t.get(1, SL_C_SLONG, &got), 1);
    EXPECT_EQ(got, 10);
    ASSERT_EQ(t.find(2, "b", SL_NOCOLUMN), 1) << env_.get_error_text();
    ASSERT_EQ(t.get(0, SL_C_SLONG, &got), 1);
    EXPECT_EQ(got, 3);

    ASSERT_EQ(t.find(-1, 2), 1);
    ASSERT_EQ(t.change(2), 1);
    const int32_t limit = 15;
    ASSERT_EQ(t.set(1, SL_C_SLONG, &limit), 1);
    ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    // The brackets are the program's own way of quoting and reach both back ends through the same
    // call.
    EXPECT_EQ(Scalar("select [Limit] from words where [order] = 2"), "15");

    const unsigned short byLimit[] = {1};
    ASSERT_EQ(t.vorder(1, byLimit), 1);
    // Joins the order values from the current row to the last into one text, empty when there is
    // no row. It leaves the table past its last row, so a new find is needed before the next read
    // or write.
    auto orders = [&] {
        std::string seen;
        if (t.can_get()) do {
                t.get(0, SL_C_SLONG, &got);
                seen += std::to_string(got);
            } while (t.next());
        return seen;
    };
    ASSERT_EQ(t.all(), 1) << env_.get_error_text();
    EXPECT_EQ(orders(), "231");
    // The limits are now 15, 20 and 30, so all three rows pass; with the 10 that row 2 had before
    // its change it would be missing. The order set for all holds for this find too.
    ASSERT_EQ(t.wfind("[Limit] > %d", 12), 1) << env_.get_error_text();
    EXPECT_EQ(orders(), "231");

    ASSERT_EQ(t.find(-1, 1), 1);
    ASSERT_EQ(t.del(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select count(*) from words"), "2");
}

// Column texts given as string-resource ids of a module.
const TK_RESOURCE kColumnTexts[] = {
    {TK_RT_STRING, 101, nullptr, "id", -1},
    {TK_RT_STRING, 102, nullptr, "name", -1},
    {TK_RT_STRING, 103, nullptr, "Meter name", -1},
    {TK_RT_STRING, 104, nullptr, "What the meter is called", -1},
};

// Passes a resource id in a field that otherwise holds a text pointer. The result is a number in
// disguise and must not be read as a string.
const char* Id(uintptr_t id) { return reinterpret_cast<const char*>(id); }

TEST_P(RowsTest, ColumnTextsFromStringResources) {
    const TK_MODULE module = tk_module_of(kColumnTexts);
    // Registered before the table is made, since its column names are looked up among these texts.
    // The count must match the entries of the array.
    tk_add_module_resources(module, kColumnTexts, 4);
    ASSERT_EQ(Run("create table meter (id integer, name varchar(20))"), 1);
    // The header carries the module, which says whose string resources the ids belong to.
    SL_COLINFOHEADER h(0, 2, module);
    *h.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, Id(101), nullptr, nullptr, 0};
    *h.colinfo(1) = {SL_FIELD, SL_C_CHAR, 0, 20, 20, 0, 12, Id(102), Id(104), Id(103), 0};
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.header = &h;
    def.name = "meter";
    SL_TABLE t(&def);
    ASSERT_EQ(t.get_numcols(), 2);
    EXPECT_STREQ(t.get_colname(0), "id");
    // No display text was given for this column, so its own name stands in; the column below has
    // one, id 103.
    EXPECT_STREQ(t.get_uicolname(0), "id");
    EXPECT_STREQ(t.get_colname(1), "name");
    EXPECT_STREQ(t.get_uicolname(1), "Meter name");
    ASSERT_EQ(t.open(0), 1);
}

// Runs every test of the fixture once per back end. A test that suits one of them has to skip
// itself, as the view test does.
INSTANTIATE_TEST_SUITE_P(Storage, RowsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
