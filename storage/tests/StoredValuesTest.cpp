// Stored values exactly as stored: finds that match the row asked for, writes
// that touch exactly the row read or nothing, values that read back bit for
// bit through every path of the table, and table names that are names; live
// on every back end, checked by a reader of the database's own.
#include <sqlite3.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/oleaut/Variant.h"
#include "storage/sltable.h"
#include "storage/sulkan3.h"
#include "storage/tests/BackendFixture.h"
#include "storage/tests/DoubleBits.h"
#include "toolkit/runtime/tk.h"

namespace {

using Stamp = TK_TIMESTAMP_STRUCT;

using storagetest::Bits;
using storagetest::Hex;

std::string StampText(const Stamp& t) {
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%03u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.fraction / 1000000);
    return text;
}

class StoredValues : public BackendTest {
protected:
    // The first column of the first row as the database itself holds it: on
    // SQLite read by the SQLite library from the file (a REAL as its double,
    // printed "%a"; anything else as its text), on PostgreSQL the server's
    // own text of the expression, a double's text turned into its double.
    std::string Stored(const std::string& sql, bool real = false) {
        if (pg()) {
            const std::string text = Scalar(sql.c_str());
            if (!real || text == "<none>" || text == "<null>") return text;
            return Hex(std::strtod(text.c_str(), nullptr));
        }
        sqlite3* db = nullptr;
        std::string out = "<none>";
        if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
                if (sqlite3_column_type(st, 0) == SQLITE_NULL)
                    out = "<null>";
                else if (real)
                    out = Hex(sqlite3_column_double(st, 0));
                else
                    out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out;
    }
    std::string StoredDouble(const std::string& table, const std::string& column, int id) {
        return Stored("select " + column + " from " + table + " where id = " + std::to_string(id), true);
    }
    // A stored timestamp to the millisecond.
    std::string StoredStamp(const std::string& table, int id) {
        return Stored((pg() ? "select to_char(ts, 'YYYY-MM-DD HH24:MI:SS.MS') from "
                            : "select strftime('%Y-%m-%d %H:%M:%f', ts) from ") +
                      table + " where id = " + std::to_string(id));
    }
    std::string Count(const std::string& table, const std::string& where = "1 = 1") {
        return Scalar(("select count(*) from " + table + " where " + where).c_str());
    }
    std::string LastMessage() const { return log_.empty() ? std::string() : log_.back().text; }
};

// ---- finds by a timestamp key

class TableKeyFind : public StoredValues {};

// vc(rid, datestart) keyed (SLONG, TIMESTAMP): rows at 10:30:00 and 10:30:45
// written through the table, and one at 10:30:15 stored as plain text by
// another tool. A find matches the row whose time equals the key to the
// millisecond, and the row found is the row then written.
TEST_P(TableKeyFind, TimestampKeysMatchToTheMillisecond) {
    ASSERT_EQ(Run("create table vc (rid integer, datestart timestamp, expr varchar(50), primary key (rid, datestart))"),
              1)
        << env_.get_error_text();
    SL_COLINFOHEADER h(0, 3);
    *h.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "rid", nullptr, nullptr, 0};
    *h.colinfo(1) = {SL_KEY, SL_C_TYPE_TIMESTAMP, 0, -2, 0, 0, 93, "datestart", nullptr, nullptr, 0};
    *h.colinfo(2) = {SL_FIELD, SL_C_CHAR, 0, 50, 50, 0, 12, "expr", nullptr, nullptr, 0};
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.header = &h;
    def.name = "vc";
    SL_TABLE t(&def);
    ASSERT_EQ(t.open(SL_STMT_UPDATABLE), 1) << env_.get_error_text();
    const int32_t seven = 7;
    auto add = [&](const Stamp& at, const char* expr) {
        ASSERT_EQ(t.insert(0), 1);
        ASSERT_EQ(t.set(0, SL_C_SLONG, &seven), 1);
        ASSERT_EQ(t.set(1, SL_C_TYPE_TIMESTAMP, &at), 1);
        ASSERT_EQ(t.set(2, SL_C_CHAR, expr), 1);
        ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    };
    add({2004, 1, 5, 10, 30, 0, 0}, "row at 10:30:00");
    add({2004, 1, 5, 10, 30, 45, 0}, "row at 10:30:45");
    add({2004, 1, 5, 10, 30, 45, 250000000}, "row at 10:30:45.250");
    ASSERT_EQ(Run("insert into vc values (7, '2004-01-05 10:30:15', 'row at 10:30:15')"), 1) << env_.get_error_text();

    struct Case {
        Stamp key;
        const char* found;  // null: no row
    } cases[] = {
        {{2004, 1, 5, 10, 30, 45, 0}, "row at 10:30:45"},
        {{2004, 1, 5, 10, 30, 45, 250000000}, "row at 10:30:45.250"},
        {{2004, 1, 5, 10, 30, 15, 0}, "row at 10:30:15"},
        {{2004, 1, 5, 10, 30, 0, 0}, "row at 10:30:00"},
        {{2004, 1, 5, 10, 30, 20, 0}, nullptr},
        {{2004, 1, 5, 10, 30, 45, 1000000}, nullptr},
        {{2004, 1, 6, 10, 30, 45, 0}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(StampText(c.key));
        const int found = t.find(-1, 7, &c.key);
        char expr[64] = {};
        if (found) t.get(2, SL_C_CHAR, expr);
        EXPECT_EQ(found, c.found ? 1 : 0) << expr;
        if (c.found) {
            EXPECT_STREQ(expr, c.found);
        }
    }
    // The row found is the row written, stored in whatever form.
    for (const Case& c : {cases[0], cases[2]}) {
        ASSERT_EQ(t.find(-1, 7, &c.key), 1);
        ASSERT_EQ(t.change(2), 1);
        const std::string renamed = std::string(c.found) + " changed";
        ASSERT_EQ(t.set(2, SL_C_CHAR, renamed.c_str()), 1);
        ASSERT_EQ(t.update(), 1) << env_.get_error_text() << " " << LastMessage();
        EXPECT_EQ(Count("vc", "expr = '" + renamed + "'"), "1");
    }
    EXPECT_EQ(Count("vc", "expr like '% changed'"), "2");
    EXPECT_EQ(Count("vc", "expr = 'row at 10:30:00'"), "1") << "the decoy is untouched";
    // A row found by the one key column alone, then deleted: that row only.
    ASSERT_EQ(t.find(1, &cases[2].key, SL_NOCOLUMN), 1);
    ASSERT_EQ(t.del(), 1) << env_.get_error_text();
    EXPECT_EQ(Count("vc"), "3");
    EXPECT_EQ(Count("vc", "expr = 'row at 10:30:15 changed'"), "0");
}

// ---- writes touch exactly the row read, or nothing

class TableWrite : public StoredValues {};

TEST_P(TableWrite, ChangesExactlyTheRowReadOrNothing) {
    const double twin = 0.1 + 0.2;  // 0.30000000000000004
    struct Case {
        const char* name;
        bool changes;  // whether the change (and the delete) go through
    };
    // Twin doubles in a table the library knows no key or row identity of.
    {
        SCOPED_TRACE("twin doubles without a row identity");
        if (pg()) {
            // A parent with an inheriting child: one ctid in each, read alike.
            ASSERT_EQ(Run("create table k (a integer, b double precision)"), 1);
            ASSERT_EQ(Run("create table kc () inherits (k)"), 1);
        } else {
            ASSERT_EQ(Run("create table k (a integer, b double, primary key (a, b)) without rowid"), 1);
        }
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.name = "k";
        SL_TABLE w(&def);
        ASSERT_EQ(w.open(0), 1);
        const int32_t one = 1;
        const double point3 = 0.3;
        for (double b : {point3, twin}) {
            ASSERT_EQ(w.insert(0), 1);
            ASSERT_EQ(w.set(0, SL_C_SLONG, &one), 1);
            ASSERT_EQ(w.set(1, SL_C_DOUBLE, &b), 1);
            ASSERT_EQ(w.update(), 1) << env_.get_error_text();
        }
        if (pg()) {
            ASSERT_EQ(Run("insert into kc values (2, 0.3)"), 1);
        }
        SL_TABLE t(&def);
        ASSERT_EQ(t.open(SL_STMT_UPDATABLE), 1);
        ASSERT_EQ(t.wfind("b > 0.3"), 1) << env_.get_error_text();
        double read = 0;
        ASSERT_EQ(t.get(1, SL_C_DOUBLE, &read), 1);
        EXPECT_EQ(Bits(read), Bits(twin)) << Hex(read);
        ASSERT_EQ(t.change(2), 1);
        const int32_t seven = 7;
        ASSERT_EQ(t.set(0, SL_C_SLONG, &seven), 1);
        EXPECT_EQ(t.update(), 1) << env_.get_error_text() << " " << LastMessage();
        EXPECT_EQ(Count("k", "a = 7"), "1");
        EXPECT_EQ(Count("k", "a = 7 and b > 0.3"), "1") << "the row read, not its twin";
        EXPECT_EQ(Count("k", "a = 1 and b = 0.3"), "1");
        // The parent's row and the child's hold the same values but a = 1 and
        // a = 2: each write picks its one row by all of them.
        if (pg()) {
            ASSERT_EQ(t.wfind("a = 2"), 1);
            ASSERT_EQ(t.del(), 1) << env_.get_error_text();
            EXPECT_EQ(Count("k"), "2");
            EXPECT_EQ(Count("only k"), "2");
            ASSERT_EQ(Run("insert into kc values (1, 0.3)"), 1);
            // Now two rows hold (1, 0.3), one in each table: neither is written.
            ASSERT_EQ(t.wfind("a = 1"), 1);
            ASSERT_EQ(t.change(2), 1);
            ASSERT_EQ(t.set(0, SL_C_SLONG, &seven), 1);
            EXPECT_EQ(t.update(), 0);
            EXPECT_NE(LastMessage().find("2 rows hold the values"), std::string::npos) << LastMessage();
            ASSERT_EQ(t.wfind("a = 1"), 1);
            EXPECT_EQ(t.del(), 0);
            EXPECT_EQ(Count("k", "a = 1"), "2") << "nothing written";
            EXPECT_EQ(Count("k"), "3");
        }
        ASSERT_EQ(t.wfind("b > 0.3"), 1);
        ASSERT_EQ(t.del(), 1) << env_.get_error_text();
        EXPECT_EQ(Count("k", "b > 0.3"), "0");
        EXPECT_EQ(Count("k", "b = 0.3"), pg() ? "2" : "1");
    }
    // A described key that is not unique in the table: a write by it would
    // touch both rows, so it touches none.
    {
        SCOPED_TRACE("a described key that is not unique");
        ASSERT_EQ(Run("create table nk (code integer, note varchar(20))"), 1);
        ASSERT_EQ(Run("insert into nk values (5, 'first')"), 1);
        ASSERT_EQ(Run("insert into nk values (5, 'second')"), 1);
        ASSERT_EQ(Run("insert into nk values (6, 'third')"), 1);
        SL_COLINFOHEADER h(0, 2);
        *h.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "code", nullptr, nullptr, 0};
        *h.colinfo(1) = {SL_FIELD, SL_C_CHAR, 0, 20, 20, 0, 12, "note", nullptr, nullptr, 0};
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.header = &h;
        def.name = "nk";
        SL_TABLE t(&def);
        ASSERT_EQ(t.open(SL_STMT_UPDATABLE), 1);
        ASSERT_EQ(t.find(-1, 5), 1);
        ASSERT_EQ(t.change(2), 1);
        ASSERT_EQ(t.set(1, SL_C_CHAR, "changed"), 1);
        EXPECT_EQ(t.update(), 0);
        EXPECT_NE(LastMessage().find("2 rows hold the key"), std::string::npos) << LastMessage();
        EXPECT_EQ(Count("nk", "note = 'changed'"), "0");
        ASSERT_EQ(t.find(-1, 5), 1);
        EXPECT_EQ(t.del(), 0);
        EXPECT_EQ(Count("nk"), "3");
        // A unique key value is written as before.
        ASSERT_EQ(t.find(-1, 6), 1);
        ASSERT_EQ(t.change(2), 1);
        ASSERT_EQ(t.set(1, SL_C_CHAR, "changed"), 1);
        EXPECT_EQ(t.update(), 1) << env_.get_error_text();
        EXPECT_EQ(Count("nk", "note = 'changed'"), "1");
        ASSERT_EQ(t.find(-1, 6), 1);
        EXPECT_EQ(t.del(), 1);
        EXPECT_EQ(Count("nk"), "2");
    }
}

// A value the column's C type cannot carry exactly (a float of a double; on
// SQLite the text of a REAL in a NUMERIC column) goes back, as a record
// writes every column, only when the caller changed it.
TEST_P(TableWrite, ValuesThatCannotReadExactlyAreWrittenOnlyWhenChanged) {
    ASSERT_EQ(Run("create table iv (id integer primary key, f double precision, n numeric, note varchar(10))"), 1);
    const double stored = 0.1 + 0.2;
    {
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.name = "iv";
        SL_TABLE w(&def);
        ASSERT_EQ(w.open(0), 1);
        ASSERT_EQ(w.insert(0), 1);
        const int32_t one = 1;
        ASSERT_EQ(w.set(0, SL_C_SLONG, &one), 1);
        ASSERT_EQ(w.set(1, SL_C_DOUBLE, &stored), 1);
        ASSERT_EQ(w.update(), 1);
    }
    // PostgreSQL turns a double into a NUMERIC of 15 digits: the literal is whole.
    ASSERT_EQ(Run(pg() ? "update iv set n = 0.30000000000000004" : "update iv set n = f"), 1);
    SL_COLINFOHEADER h(0, 4);
    *h.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "id", nullptr, nullptr, 0};
    *h.colinfo(1) = {SL_FIELD, SL_C_FLOAT, 0, -2, 0, 0, 7, "f", nullptr, nullptr, 0};
    *h.colinfo(2) = {SL_FIELD, SL_C_CHAR, 0, -3, 0, 0, 2, "n", nullptr, nullptr, 0};
    *h.colinfo(3) = {SL_FIELD, SL_C_CHAR, 0, 10, 10, 0, 12, "note", nullptr, nullptr, 0};
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.header = &h;
    def.name = "iv";
    SL_TABLE t(&def);
    ASSERT_EQ(t.open(SL_STMT_UPDATABLE), 1);
    // Every value read is set again, as a record's save does, and the note.
    ASSERT_EQ(t.find(-1, 1), 1);
    ASSERT_EQ(t.change(2), 1);
    for (unsigned short c = 0; c < 3; ++c) {
        Variant v;
        ASSERT_EQ(t.get(c, SL_C_VARIANT, &v), 1);
        ASSERT_EQ(t.set(c, SL_C_VARIANT, &v), 1);
    }
    ASSERT_EQ(t.set(3, SL_C_CHAR, "kept"), 1);
    ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    EXPECT_EQ(Stored("select note from iv"), "kept");
    EXPECT_EQ(Stored("select f from iv", true), Hex(stored));
    EXPECT_EQ(Stored("select n from iv", true), Hex(stored));
    // Changed by the caller: written.
    ASSERT_EQ(t.find(-1, 1), 1);
    ASSERT_EQ(t.change(2), 1);
    const float half = 0.5f;
    ASSERT_EQ(t.set(1, SL_C_FLOAT, &half), 1);
    ASSERT_EQ(t.set(2, SL_C_CHAR, "0.25"), 1);
    ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    EXPECT_EQ(Stored("select f from iv", true), Hex(0.5));
    EXPECT_EQ(Stored("select n from iv", true), Hex(0.25));
}

// ---- table names

class TableDefinition : public StoredValues {};

TEST_P(TableDefinition, NamesThatAreNotNamesAreRefused) {
    ASSERT_EQ(Run("create table t (a integer, b varchar(5))"), 1);
    ASSERT_EQ(Run("insert into t values (1, 'x')"), 1);
    ASSERT_EQ(Run("create table \"Mixed Case\" (a integer)"), 1);
    ASSERT_EQ(Run("insert into \"Mixed Case\" values (3)"), 1);
    struct Case {
        const char* name;
        bool refused;
    } cases[] = {
        {"t where 1=0 --", true},
        {"t union select 9,'z' --", true},
        {"t; delete from t", true},
        {"t /* x */", true},
        {"", true},
        {"t.", true},
        {"\"t", true},
        {"t", false},
        {"T", false},
        {"\"Mixed Case\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.name = c.name;
        SL_TABLE t(&def);
        if (c.refused) {
            EXPECT_EQ(t.open(0), 0);
            EXPECT_EQ(t.all(), 0);
            EXPECT_NE(LastMessage().find(std::string("The table name '") + c.name + "' is not a name"),
                      std::string::npos)
                << LastMessage();
        } else {
            ASSERT_EQ(t.open(0), 1) << env_.get_error_text();
            EXPECT_EQ(t.all(), 1);
        }
    }
    // A schema-qualified name is a name.
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.name = pg() ? "public.t" : "main.t";
    SL_TABLE t(&def);
    ASSERT_EQ(t.open(0), 1) << env_.get_error_text();
    EXPECT_EQ(t.all(), 1);
    EXPECT_EQ(Count("t"), "1");
}

// ---- every path of the table, edge values

const double kDoubles[] = {0.1 + 0.2,
                           DBL_MAX,
                           -DBL_MAX,
                           DBL_MIN,
                           std::numeric_limits<double>::denorm_min(),
                           -0.0,
                           123456789.12345679,
                           1.0 / 3,
                           -2.5e-300};
const Stamp kStamps[] = {{2004, 1, 5, 10, 30, 45, 123000000},
                         {2026, 12, 31, 23, 59, 59, 999000000},
                         {1999, 2, 28, 0, 0, 1, 1000000}};
const char* const kBigs[] = {"9223372036854775807", "-9223372036854775808", "0"};
const char* const kMoneys[] = {"1234567890.12", "-1234567890.12", "0.01"};
constexpr int kRows = sizeof kDoubles / sizeof kDoubles[0];

// The row of an id (1 and up): its values from the lists, in turn.
struct EdgeRow {
    explicit EdgeRow(int id)
        : d(kDoubles[(id - 1) % kRows]), ts(kStamps[(id - 1) % 3]), big(kBigs[(id - 1) % 3]),
          money(kMoneys[(id - 1) % 3]) {}
    double d;
    Stamp ts;
    std::string big, money;
};

class EdgeValues : public StoredValues {
protected:
    // A table (id, d, ts, big, money, note), undescribed to the library;
    // `options` makes the id its primary key with these table options.
    void Make(const std::string& table, const std::string& options = "") {
        const std::string sql = "create table " + table +
                                " (id integer not null, d double precision, ts timestamp, big numeric(19,0), "
                                "money numeric(12,2), note varchar(20)" +
                                (options.empty() ? ")" : ", primary key (id)) " + options);
        ASSERT_EQ(Run(sql.c_str()), 1) << sql << ": " << env_.get_error_text();
    }
    // The double as the database keeps it: SQLite keeps no sign of a zero.
    static double Kept(double d, bool pg) { return d == 0 && !pg ? 0.0 : d; }

    // Every value of the row as stored, against the row of its id.
    void ExpectStored(const std::string& table, int id, const std::string& note = "") {
        SCOPED_TRACE(table + " row " + std::to_string(id));
        const EdgeRow r(id);
        EXPECT_EQ(StoredDouble(table, "d", id), Hex(Kept(r.d, pg())));
        EXPECT_EQ(StoredStamp(table, id), StampText(r.ts));
        const std::string where = " from " + table + " where id = " + std::to_string(id);
        EXPECT_EQ(Stored("select big" + where), r.big);
        EXPECT_EQ(Stored("select money" + where), r.money);
        if (!note.empty()) {
            EXPECT_EQ(Stored("select note" + where), note);
        }
    }
    // The current row of the table as read, against the row of its id: typed,
    // as text and as Variant.
    void ExpectRead(SL_TABLE& t, const char* how) {
        int32_t id = 0;
        ASSERT_EQ(t.get(0, SL_C_SLONG, &id), 1);
        SCOPED_TRACE(std::string(how) + " row " + std::to_string(id));
        const EdgeRow r(id);
        const double kept = Kept(r.d, pg());
        double d = 1;
        ASSERT_EQ(t.get(1, SL_C_DOUBLE, &d), 1);
        EXPECT_EQ(Hex(d), Hex(kept));
        EXPECT_EQ(Bits(d), Bits(kept));
        Variant v;
        ASSERT_EQ(t.get(1, SL_C_VARIANT, &v), 1);
        EXPECT_EQ(v.Type(), vtDouble);
        EXPECT_EQ(Bits(v.RawDouble()), Bits(kept));
        Stamp ts{};
        ASSERT_EQ(t.get(2, SL_C_TYPE_TIMESTAMP, &ts), 1);
        EXPECT_EQ(StampText(ts), StampText(r.ts));
        EXPECT_EQ(ts.fraction, r.ts.fraction);
        Variant date;
        ASSERT_EQ(t.get(2, SL_C_VARIANT, &date), 1);
        Stamp back{};
        int none = 0;
        ASSERT_EQ(convert_value(&back, SL_C_TYPE_TIMESTAMP, sizeof back, &date, SL_C_VARIANT, -1, &none), 1);
        EXPECT_EQ(StampText(back), StampText(r.ts)) << "through a date";
        const unsigned short cols[] = {3, 4};
        const std::string texts[] = {r.big, r.money};
        for (int k = 0; k < 2; ++k) {
            char text[64] = {};
            ASSERT_EQ(t.get(cols[k], SL_C_CHAR, text), 1);
            EXPECT_EQ(std::string(text), texts[k]);
            Variant s;
            ASSERT_EQ(t.get(cols[k], SL_C_VARIANT, &s), 1);
            EXPECT_EQ(s.ToString(), texts[k]);
            char* p = nullptr;
            ASSERT_EQ(t.get(cols[k], SL_C_CHAR, &p), 1);
            EXPECT_EQ(std::string(p), texts[k]);
        }
        double money = 0;
        ASSERT_EQ(t.get(4, SL_C_DOUBLE, &money), 1);
        EXPECT_EQ(Bits(money), Bits(std::strtod(r.money.c_str(), nullptr)));
    }
    // Sets every value of the row of an id: typed, or as Variants.
    void SetRow(SL_TABLE& t, int id, bool variants) {
        const EdgeRow r(id);
        if (variants) {
            const Variant vid{std::int32_t(id)}, d{r.d}, big{r.big}, money{r.money};
            double ole = 0;
            ASSERT_EQ(tk_timestamp_to_date(&r.ts, &ole), 1);
            Variant ts = Variant::Date(ole);
            ASSERT_EQ(t.set(0, SL_C_VARIANT, &vid), 1);
            ASSERT_EQ(t.set(1, SL_C_VARIANT, &d), 1);
            ASSERT_EQ(t.set(2, SL_C_VARIANT, &ts), 1);
            ASSERT_EQ(t.set(3, SL_C_VARIANT, &big), 1);
            ASSERT_EQ(t.set(4, SL_C_VARIANT, &money), 1);
        } else {
            const int32_t i = id;
            ASSERT_EQ(t.set(0, SL_C_SLONG, &i), 1);
            ASSERT_EQ(t.set(1, SL_C_DOUBLE, &r.d), 1);
            ASSERT_EQ(t.set(2, SL_C_TYPE_TIMESTAMP, &r.ts), 1);
            ASSERT_EQ(t.set(3, SL_C_CHAR, r.big.c_str()), 1);
            ASSERT_EQ(t.set(4, SL_C_CHAR, r.money.c_str()), 1);
        }
    }
    // Writes every row: one insert per row (typed, then as Variants), or
    // bulk inserts in rowsets of four.
    void Fill(const std::string& table, bool bulk) {
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.name = table.c_str();
        SL_TABLE t(&def);
        if (bulk) t.set_rowsetsize(4);
        ASSERT_EQ(t.open(0), 1) << env_.get_error_text();
        for (int id = 1; id <= kRows; ++id) {
            ASSERT_EQ(t.insert(bulk ? SL_EDIT_BULK | 0 : 0), 1);
            SetRow(t, id, !bulk && id % 2 == 0);
            ASSERT_EQ(t.update(), 1) << env_.get_error_text();
        }
        ASSERT_EQ(t.flush_bulk_insert(), 1) << env_.get_error_text();
        for (int id = 1; id <= kRows; ++id) ExpectStored(table, id);
    }
    // Reads every row back, by all rows, by condition and by a bound double.
    void ReadBack(const std::string& table) {
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.name = table.c_str();
        SL_TABLE t(&def);
        ASSERT_EQ(t.open(0), 1);
        int rows = 0;
        ASSERT_EQ(t.all(), 1);
        do {
            ExpectRead(t, "all rows");
            ++rows;
        } while (t.next());
        EXPECT_EQ(rows, kRows);
        for (int id = 1; id <= kRows; ++id) {
            ASSERT_EQ(t.wfind("id = %d", id), 1);
            ExpectRead(t, "condition");
            const double d = Kept(EdgeRow(id).d, pg());
            if (d == 0) continue;  // 0 and -0 are one value to a condition
            const SL_PARAM p{SL_C_DOUBLE, &d};
            ASSERT_EQ(t.wfind_bound("d = ?", 1, &p), 1) << Hex(d) << " " << env_.get_error_text();
            ExpectRead(t, "bound double");
            EXPECT_EQ(t.next(), 0) << "one row has the double";
        }
        // By a timestamp key: the rows of that millisecond, each whole.
        SL_COLINFOHEADER h(0, 1);
        *h.colinfo(0) = {SL_KEY, SL_C_TYPE_TIMESTAMP, 0, -2, 0, 0, 93, "ts", nullptr, nullptr, 0};
        SL_TABLEDEF kdef(1);
        kdef.connect = conn_;
        kdef.header = &h;
        kdef.name = table.c_str();
        SL_TABLE k(&kdef);
        ASSERT_EQ(k.open(0), 1);
        const unsigned short id = k.get_colindex("id"), d = k.get_colindex("d");
        for (const Stamp& at : kStamps) {
            SCOPED_TRACE("key " + StampText(at));
            ASSERT_EQ(k.find(-1, &at), 1) << env_.get_error_text();
            int found = 0;
            do {
                Stamp ts{};
                int32_t i = 0;
                double x = 1;
                ASSERT_EQ(k.get(0, SL_C_TYPE_TIMESTAMP, &ts), 1);
                EXPECT_EQ(StampText(ts), StampText(at));
                ASSERT_EQ(k.get(id, SL_C_SLONG, &i), 1);
                ASSERT_EQ(k.get(d, SL_C_DOUBLE, &x), 1);
                EXPECT_EQ(Hex(x), Hex(Kept(EdgeRow(i).d, pg())));
                ++found;
            } while (k.next());
            EXPECT_EQ(found, kRows / 3);
        }
    }
    // Changes every row through the table: each value read is written back,
    // and the note set; then every row is deleted the same way.
    void ChangeAndDelete(const std::string& table, SL_COLINFOHEADER* header, bool keyed, bool changeValues) {
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.header = header;
        def.name = table.c_str();
        SL_TABLE t(&def);
        ASSERT_EQ(t.open(SL_STMT_UPDATABLE), 1) << env_.get_error_text();
        for (int id = 1; id <= kRows; ++id) {
            SCOPED_TRACE("change of row " + std::to_string(id));
            ASSERT_EQ(keyed ? t.find(-1, id) : t.wfind("id = %d", id), 1) << env_.get_error_text();
            ExpectRead(t, "to change");
            ASSERT_EQ(t.change(2), 1);
            if (changeValues) {
                // What was read, written back as read: typed and as Variants.
                for (unsigned short c = 1; c <= 4; ++c) {
                    Variant v;
                    ASSERT_EQ(t.get(c, SL_C_VARIANT, &v), 1);
                    ASSERT_EQ(t.set(c, SL_C_VARIANT, &v), 1);
                }
                double d = 0;
                ASSERT_EQ(t.get(1, SL_C_DOUBLE, &d), 1);
                ASSERT_EQ(t.set(1, SL_C_DOUBLE, &d), 1);
            }
            const std::string note = "changed " + std::to_string(id);
            ASSERT_EQ(t.set(5, SL_C_CHAR, note.c_str()), 1);
            ASSERT_EQ(t.update(), 1) << env_.get_error_text() << " " << LastMessage();
            ExpectStored(table, id, note);
        }
        for (int id = 1; id <= kRows; ++id) {
            SCOPED_TRACE("delete of row " + std::to_string(id));
            ASSERT_EQ(keyed ? t.find(-1, id) : t.wfind("id = %d", id), 1);
            ASSERT_EQ(t.del(), 1) << env_.get_error_text() << " " << LastMessage();
            EXPECT_EQ(Count(table), std::to_string(kRows - id));
        }
    }
};

// 0.1 + 0.2, ±DBL_MAX, DBL_MIN, the smallest denormal, -0.0, 17 digits,
// timestamps to the millisecond, NUMERIC(19,0) at both ends and
// numeric(12,2) ±1234567890.12: each reads back bit for bit (as text, the
// whole text) through every path of the table, on each back end.
TEST_P(EdgeValues, ReadBackBitForBitThroughEveryPath) {
    // Insert and bulk insert; every read.
    Make("ev");
    Fill("ev", false);
    ReadBack("ev");
    Make("evb");
    Fill("evb", true);
    ReadBack("evb");
    // Change and delete by a described key, by the row identity, and by all
    // values where there is neither.
    SL_COLINFOHEADER h(0, 1);
    *h.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "id", nullptr, nullptr, 0};
    for (bool values : {true, false}) {
        SCOPED_TRACE(values ? "values written back" : "another value changed");
        {
            SCOPED_TRACE("by key");
            ASSERT_EQ(Run("drop table ev"), 1);
            Make("ev");
            Fill("ev", false);
            ChangeAndDelete("ev", &h, true, values);
        }
        {
            SCOPED_TRACE("by row identity");
            ASSERT_EQ(Run("drop table ev"), 1);
            Make("ev");
            Fill("ev", false);
            ChangeAndDelete("ev", nullptr, false, values);
        }
        {
            SCOPED_TRACE("by all values");
            Run("drop table evc");
            Run("drop table evn");
            if (pg()) {
                Make("evn");
                ASSERT_EQ(Run("create table evc () inherits (evn)"), 1);
            } else {
                Make("evn", "without rowid");
            }
            Fill("evn", false);
            ChangeAndDelete("evn", nullptr, false, values);
        }
    }
}

// An undescribed NUMERIC is as wide as its text, sign and point included:
// every get gives the whole value.
TEST_P(EdgeValues, UndescribedNumericReadsWholeThroughEveryGet) {
    ASSERT_EQ(Run("create table n (id integer, money numeric(12,2), big numeric(19,0))"), 1);
    ASSERT_EQ(Run("insert into n values (1, 1234567890.12, 9223372036854775807)"), 1);
    ASSERT_EQ(Run("insert into n values (2, -1234567890.12, -9223372036854775808)"), 1);
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.name = "n";
    SL_TABLE t(&def);
    ASSERT_EQ(t.open(0), 1);
    const char* const money[] = {"1234567890.12", "-1234567890.12"};
    const char* const big[] = {"9223372036854775807", "-9223372036854775808"};
    for (int id = 1; id <= 2; ++id) {
        ASSERT_EQ(t.wfind("id = %d", id), 1);
        char text[64] = {};
        ASSERT_EQ(t.get(1, SL_C_CHAR, text), 1);
        EXPECT_STREQ(text, money[id - 1]);
        ASSERT_EQ(t.get(2, SL_C_CHAR, text), 1);
        EXPECT_STREQ(text, big[id - 1]);
        char raw[64] = {};
        ASSERT_EQ(t.get(1, -1, raw), 1);
        EXPECT_STREQ(raw, money[id - 1]);
        char* p = nullptr;
        ASSERT_EQ(t.get(1, SL_C_CHAR, &p), 1);
        EXPECT_STREQ(p, money[id - 1]);
        double d = 0;
        ASSERT_EQ(t.get(1, SL_C_DOUBLE, &d), 1);
        EXPECT_EQ(Bits(d), Bits(std::strtod(money[id - 1], nullptr)));
        Variant v;
        ASSERT_EQ(t.get(1, SL_C_VARIANT, &v), 1);
        EXPECT_EQ(v.ToString(), money[id - 1]);
    }
}

// ---- doubles in every form a read takes them in

// The edges of each form (whole multiples of 2^-56 below 64 and of 2^-46 below
// 65536, 18 digits to 1e30, beyond it scaled, infinities), values that 17
// digits of SQLite's text do not carry, decimals, and bit patterns spread over
// every exponent (a fixed sequence: the same values every run).
std::vector<double> ManyDoubles() {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> v = {0.0, 1.0, -1.0, 0.25, 0.1, 0.1 + 0.2, 1.0 / 3, 123456.789, 3652.25, 0x1p-56,
                             3 * 0x1p-57, 0x1p-46, 1.0 / 16, 64.0, 65536.0, 1e30, 1e31, 0x1p62, 0x1p63, 0x1p64,
                             DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(), -2.5e-300, inf, -inf,
                             1.0749032613197219e+307, -1.1545580616824966e+232, 1.1210819313481643e+307,
                             -1.5662286926512588e+302};
    for (double edge : {64.0, 65536.0, 1.0 / 16, 1e30, 0x1p-56}) {
        v.push_back(std::nextafter(edge, 0.0));
        v.push_back(std::nextafter(edge, inf));
    }
    // Every power of two and its neighbours, and values at the top of each
    // binade, where log2 rounds up to the next exponent (the more of them the
    // larger the exponent).
    for (int e = -1074; e <= 1023; ++e) {
        const double p = std::ldexp(1.0, e);
        v.push_back(p);
        v.push_back(std::nextafter(p, 0.0));
        v.push_back(std::nextafter(p, inf));
        if (e > -1022)
            for (int below : {7, 300}) v.push_back(p - below * std::ldexp(1.0, e - 53));
    }
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (int k = 0; k < 2000; ++k) {
        uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        z ^= z >> 31;
        double d;
        std::memcpy(&d, &z, sizeof d);
        if (!std::isnan(d)) v.push_back(d);
        v.push_back(static_cast<double>(z % 100000000) / 1000.0);  // a meter's three decimals
    }
    const size_t n = v.size();
    for (size_t k = 0; k < n; ++k) v.push_back(-v[k]);
    return v;
}

class DoubleReads : public StoredValues {
protected:
    // Writes the values through the table, the id the value's index and `e`
    // its negative, then one row of NULLs.
    void Fill(const std::string& table, const std::vector<double>& values) {
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.name = table.c_str();
        SL_TABLE t(&def);
        t.set_rowsetsize(64);
        ASSERT_EQ(t.open(0), 1) << env_.get_error_text();
        for (size_t k = 0; k < values.size(); ++k) {
            const int32_t id = static_cast<int32_t>(k);
            const double e = -values[k];
            ASSERT_EQ(t.insert(SL_EDIT_BULK | 0), 1);
            ASSERT_EQ(t.set(0, SL_C_SLONG, &id), 1);
            ASSERT_EQ(t.set(1, SL_C_DOUBLE, &values[k]), 1);
            ASSERT_EQ(t.set(2, SL_C_DOUBLE, &e), 1);
            ASSERT_EQ(t.update(), 1) << env_.get_error_text();
        }
        ASSERT_EQ(t.flush_bulk_insert(), 1) << env_.get_error_text();
        ASSERT_EQ(Run(("insert into " + table + " (id) values (-1)").c_str()), 1);
    }
    // The stored doubles of the SQLite file by id, read by the SQLite library.
    std::vector<std::pair<int, uint64_t>> StoredBits(const std::string& table) {
        std::vector<std::pair<int, uint64_t>> out;
        sqlite3* db = nullptr;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, ("select id, d from " + table + " where id >= 0").c_str(), -1, &st, nullptr) ==
                SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                out.emplace_back(sqlite3_column_int(st, 0), Bits(sqlite3_column_double(st, 1)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
};

// Every double reads back bit for bit, through a wide row read in blocks and
// by condition, and through a row of one double; a NULL reads as NULL.
TEST_P(DoubleReads, EveryDoubleReadsBackBitForBit) {
    std::vector<double> values = ManyDoubles();
    if (!pg())
        for (double& d : values) d = d == 0 ? 0.0 : d;  // SQLite keeps no sign of a zero
    ASSERT_EQ(Run("create table dv (id integer not null primary key, d double precision, e double precision, "
                  "note varchar(20))"),
              1);
    Fill("dv", values);
    if (!pg()) {
        const auto stored = StoredBits("dv");
        ASSERT_EQ(stored.size(), values.size());
        for (const auto& [id, bits] : stored) ASSERT_EQ(bits, Bits(values[static_cast<size_t>(id)])) << id;
    }
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.name = "dv";
    SL_TABLE t(&def);
    ASSERT_EQ(t.open(0), 1);
    for (const char* how : {"all", "condition"}) {
        SCOPED_TRACE(how);
        size_t rows = 0, nulls = 0;
        ASSERT_EQ(std::string(how) == "all" ? t.all() : t.wfind("id >= -1"), 1) << env_.get_error_text();
        do {
            int32_t id = 0;
            ASSERT_EQ(t.get(0, SL_C_SLONG, &id), 1);
            double d = 1, e = 1;
            const int dRead = t.get(1, SL_C_DOUBLE, &d), eRead = t.get(2, SL_C_DOUBLE, &e);
            ++rows;
            if (id < 0) {
                EXPECT_EQ(dRead, 0);
                EXPECT_EQ(eRead, 0);
                ++nulls;
                continue;
            }
            ASSERT_LT(static_cast<size_t>(id), values.size());
            const double want = values[static_cast<size_t>(id)];
            EXPECT_EQ(Hex(d), Hex(want)) << id;
            EXPECT_EQ(Bits(d), Bits(want)) << id;
            EXPECT_EQ(Bits(e), Bits(pg() || want != 0 ? -want : 0.0)) << id;
        } while (t.next());
        EXPECT_EQ(rows, values.size() + 1);
        EXPECT_EQ(nulls, 1u);
    }
    // A row of one double (too narrow to read the double as text).
    ASSERT_EQ(Run("create table d1 (d double precision)"), 1);
    std::vector<uint64_t> want, got;
    for (double d : values) want.push_back(Bits(d));
    {
        SL_TABLEDEF d1(1);
        d1.connect = conn_;
        d1.name = "d1";
        SL_TABLE one(&d1);
        one.set_rowsetsize(64);
        ASSERT_EQ(one.open(0), 1);
        for (const double& d : values) {
            ASSERT_EQ(one.insert(SL_EDIT_BULK | 0), 1);
            ASSERT_EQ(one.set(0, SL_C_DOUBLE, &d), 1);
            ASSERT_EQ(one.update(), 1);
        }
        ASSERT_EQ(one.flush_bulk_insert(), 1) << env_.get_error_text();
        ASSERT_EQ(one.all(), 1);
        do {
            double d = 1;
            ASSERT_EQ(one.get(0, SL_C_DOUBLE, &d), 1);
            got.push_back(Bits(d));
        } while (one.next());
    }
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
}

// Values stored in other forms than a double's (an integer, a number's text),
// infinities and NULL read as the doubles they stand for, in the order asked
// for; a C type there is no conversion to is refused.
TEST_P(DoubleReads, StoredFormsReadInTheOrderAskedFor) {
    ASSERT_EQ(Run("create table ov (id integer, d double precision, note varchar(8))"), 1);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int id;
        const char* stored;
        double want;  // NaN: NULL
    };
    const Case cases[] = {{1, "5", 5.0},
                          {2, "'12.5'", 12.5},
                          {3, "-0.1", -0.1},
                          {4, "NULL", std::nan("")},
                          {5, pg() ? "'Infinity'" : "9e999", inf},
                          {6, pg() ? "'-Infinity'" : "-9e999", -inf},
                          {7, "1e10", 1e10},
                          {8, "0", 0.0}};
    // Inserted last to first: the rows come back in order only when ordered.
    for (auto c = std::rbegin(cases); c != std::rend(cases); ++c)
        ASSERT_EQ(Run(("insert into ov values (" + std::to_string(c->id) + ", " + c->stored + ", 'n')").c_str()), 1);
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.name = "ov";
    SL_TABLE t(&def);
    ASSERT_EQ(t.open(0), 1);
    const unsigned short byId[] = {0};
    ASSERT_EQ(t.vorder(1, byId), 1);
    for (const char* how : {"all", "condition"}) {
        SCOPED_TRACE(how);
        ASSERT_EQ(std::string(how) == "all" ? t.all() : t.wfind("id > %d", 0), 1) << env_.get_error_text();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            int32_t id = 0;
            ASSERT_EQ(t.get(0, SL_C_SLONG, &id), 1);
            EXPECT_EQ(id, c.id);
            double d = 1;
            const int read = t.get(1, SL_C_DOUBLE, &d);
            if (std::isnan(c.want)) {
                EXPECT_EQ(read, 0);
                EXPECT_EQ(t.is_null(1), 1);
            } else {
                EXPECT_EQ(read, 1);
                EXPECT_EQ(Bits(d), Bits(c.want)) << Hex(d);
            }
            char none[64] = {};
            EXPECT_EQ(t.get(1, 999, none), 0) << "no C type 999 to convert to";
            char note[8] = {};
            ASSERT_EQ(t.get(2, SL_C_CHAR, note), 1);
            EXPECT_STREQ(note, "n");
            EXPECT_EQ(t.next(), c.id < 8 ? 1 : 0);
        }
    }
}

// ---- statements and texts of REALs, read as the database keeps them

// Edge doubles, each with 17 significant digits where it needs them.
const double kEdges[] = {0.1 + 0.2,
                         1.0 / 3,
                         1235.5678901234569,
                         DBL_MAX,
                         -DBL_MAX,
                         DBL_MIN,
                         std::numeric_limits<double>::denorm_min(),
                         123456789.1264568,
                         -0.12345678901234568,
                         12345678901234.123};
constexpr int kEdgeCount = sizeof kEdges / sizeof kEdges[0];

class StatementReads : public StoredValues {
protected:
    // d(id, v, w = -v, note): the edges written through a table, ids 1 and up.
    void FillEdges() {
        ASSERT_EQ(Run("create table d (id integer not null primary key, v double precision, w double precision, "
                      "note varchar(10))"),
                  1);
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.name = "d";
        SL_TABLE t(&def);
        ASSERT_EQ(t.open(0), 1);
        for (int id = 1; id <= kEdgeCount; ++id) {
            const double v = kEdges[id - 1], w = -v;
            ASSERT_EQ(t.insert(0), 1);
            ASSERT_EQ(t.set(0, SL_C_SLONG, &id), 1);
            ASSERT_EQ(t.set(1, SL_C_DOUBLE, &v), 1);
            ASSERT_EQ(t.set(2, SL_C_DOUBLE, &w), 1);
            ASSERT_EQ(t.set(3, SL_C_CHAR, "n"), 1);
            ASSERT_EQ(t.update(), 1) << env_.get_error_text();
        }
        for (int id = 1; id <= kEdgeCount; ++id) {
            ASSERT_EQ(StoredDouble("d", "v", id), Hex(kEdges[id - 1])) << id;
            ASSERT_EQ(StoredDouble("d", "w", id), Hex(-kEdges[id - 1])) << id;
        }
    }
    // Walks a table opened on d's edges: ids in order (descending or not),
    // column k + 1 reading the double of d's column doubles[k] bit for bit;
    // with `rest` the table's other columns (of the 4) read as NULL.
    void WalkEdges(SL_TABLE& t, bool descending, const std::vector<const char*>& doubles, bool rest) {
        int rows = 0;
        do {
            const int want = descending ? kEdgeCount - rows : rows + 1;
            int32_t id = 0;
            ASSERT_EQ(t.get(0, SL_C_SLONG, &id), 1);
            ASSERT_EQ(id, want) << "the statement's order";
            for (size_t k = 0; k < doubles.size(); ++k) {
                SCOPED_TRACE(std::to_string(id) + " " + doubles[k]);
                const unsigned short col = static_cast<unsigned short>(k + 1);
                const std::string stored = StoredDouble("d", doubles[k], id);
                double x = 1;
                ASSERT_EQ(t.get(col, SL_C_DOUBLE, &x), 1);
                EXPECT_EQ(Hex(x), stored);
                Variant v;
                ASSERT_EQ(t.get(col, SL_C_VARIANT, &v), 1);
                EXPECT_EQ(Hex(v.RawDouble()), stored);
            }
            for (unsigned short col = static_cast<unsigned short>(doubles.size() + 1); rest && col < 4; ++col) {
                double x = 1;
                EXPECT_EQ(t.get(col, SL_C_DOUBLE, &x), 0) << "column " << col << " is not in the statement";
                EXPECT_EQ(t.is_null(col), 1) << col;
            }
            ++rows;
        } while (t.next());
        EXPECT_EQ(rows, kEdgeCount);
    }
    // A value of column n (0 = NULL) of the SQLite file, by the SQLite library:
    // its type, its double and its text.
    struct Cell {
        int type = 0;
        double real = 0;
        std::string text;
    };
    Cell SqliteCell(const std::string& sql) {
        Cell out;
        sqlite3* db = nullptr;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            out.type = sqlite3_column_type(st, 0);
            out.real = sqlite3_column_double(st, 0);
            if (const unsigned char* t = sqlite3_column_text(st, 0)) out.text = reinterpret_cast<const char*>(t);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
};

// A statement's doubles read bit for bit, as the database's own reader gives
// them, in the statement's own order, columns and conditions: a query
// definition (its probe kept or not) and a table opened with a text.
TEST_P(StatementReads, DoublesReadBitForBitInTheStatementsOwnOrder) {
    FillEdges();
    struct Case {
        uint32_t defFlags;  // 0: a table definition of d, opened with the text
        const char* text;
        bool descending;
        std::vector<const char*> doubles;  // the column each double column reads ("v" or "w")
    };
    const Case cases[] = {
        {SL_DEF_QUERY, "select id, v from d order by id", false, {"v"}},
        {SL_DEF_QUERY | SL_DEF_KEEPPROBE, "select id, v, w from d where id > 0 order by id desc", true, {"v", "w"}},
        {0, "select id, v, w, note from d order by id desc;", true, {"v", "w"}},
        // A name twice, an expression, a join and a comment that ends the text.
        {SL_DEF_QUERY,
         "select a.id, a.v, b.v, a.w * 1 as x from d a join d b on b.id = a.id where a.note = 'n' order by a.id "
         "-- by id",
         false,
         {"v", "v", "w"}},
        {SL_DEF_QUERY, "with e as (select id, w from d) select id, w from e order by id desc", true, {"w"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const unsigned long writes = sl_statement_counts().writes;
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.flags = c.defFlags;
        def.name = c.defFlags ? c.text : "d";
        SL_TABLE t(&def);
        ASSERT_EQ(t.open(0, c.defFlags ? nullptr : c.text), 1) << env_.get_error_text();
        ASSERT_EQ(t.can_get(), 1) << env_.get_error_text() << " " << LastMessage();
        WalkEdges(t, c.descending, c.doubles, false);
        // A select read counts no write (which would end what a walk keeps).
        if (!std::strncmp(c.text, "select", 6)) {
            EXPECT_EQ(sl_statement_counts().writes, writes);
        }
    }
}

// A zero the statement computes keeps its sign (SQLite stores none, so only
// a computed -0.0 has one there): a query definition and a table opened with
// a text read it as the database computed it.
TEST_P(StatementReads, AComputedNegativeZeroKeepsItsSign) {
    FillEdges();
    ASSERT_EQ(Run("update d set v = 0 where id = 1"), 1);
    const char* const text = "select id, v * -1.0 as v, w * 0.0 as w from d where id <= 2 order by id";
    for (const uint32_t flags : {uint32_t{SL_DEF_QUERY}, uint32_t{0}}) {
        SCOPED_TRACE(flags);
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.flags = flags;
        def.name = flags ? text : "d";
        SL_TABLE t(&def);
        ASSERT_EQ(t.open(0, flags ? nullptr : text), 1) << env_.get_error_text();
        ASSERT_EQ(t.can_get(), 1) << env_.get_error_text() << " " << LastMessage();
        // Row 1: 0 * -1.0 and a negative w times 0.0 (w = -0.1-0.2); row 2: 1/3 * -1.0, -1/3 * 0.0.
        const double want[2][2] = {{-0.0, -0.0}, {-kEdges[1], -0.0}};
        for (int row = 0; row < 2; ++row) {
            for (unsigned short col = 1; col <= 2; ++col) {
                double x = 1;
                ASSERT_EQ(t.get(col, SL_C_DOUBLE, &x), 1);
                EXPECT_EQ(Hex(x), Hex(want[row][col - 1])) << row << " " << col;
            }
            EXPECT_EQ(t.next(), row == 0 ? 1 : 0);
        }
    }
}

// A table opened with a statement of fewer columns than its definition reads
// the columns the statement has exactly, as a statement of all of them does;
// the columns it lacks read as NULL.
TEST_P(StatementReads, AStatementOfFewerColumnsReadsItsDoublesExactly) {
    FillEdges();
    struct Case {
        const char* text;
        bool descending;
        std::vector<const char*> doubles;  // the column each double column reads
    };
    const Case cases[] = {
        {"select id, v from d order by id", false, {"v"}},
        {"select id, w, v from d where id > 0 order by id desc", true, {"w", "v"}},
        {"select id, v * 1 from d order by id", false, {"v"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.name = "d";
        SL_TABLE t(&def);
        ASSERT_EQ(t.open(0, c.text), 1) << env_.get_error_text();
        ASSERT_EQ(t.can_get(), 1) << env_.get_error_text() << " " << LastMessage();
        WalkEdges(t, c.descending, c.doubles, true);
    }
}

// A statement with two columns of one name, one without a table, does not
// resolve: its table reads nothing, and says why.
TEST_P(StatementReads, ColumnsOfOneNameWithoutATableDoNotResolve) {
    FillEdges();
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.flags = SL_DEF_QUERY;
    def.name = "select a.v, a.v * 1 as v from d a";
    SL_TABLE t(&def);
    EXPECT_EQ(t.get_numcols(), 0);
    EXPECT_EQ(t.open(0), 0);
    if (!pg()) {
        EXPECT_NE(LastMessage().find("cannot be told apart"), std::string::npos) << LastMessage();
    }
}

// A NUMERIC(20,6) read without a description: a REAL it holds (SQLite keeps
// a fraction as one) reads as the exact text of that double, as a double bit
// for bit, and as a Variant; an integer and PostgreSQL's decimals as their
// own text. Through the table's selects and through a statement.
TEST_P(StatementReads, UndescribedNumericReadsRealsExactly) {
    ASSERT_EQ(Run("create table n (id integer, v numeric(20,6))"), 1);
    // PostgreSQL keeps six decimals of the texts, within 14 digits before the point.
    const std::vector<std::string> pgValues = {"12345678901234.123", "0.30000000000000004", "0.33333333333333331",
                                               "1235.5678901234569",  "-99999999999999.999999", "0.000001",
                                               "-12345678901234.5"};
    int count = 0;
    if (pg()) {
        for (const std::string& v : pgValues)
            ASSERT_EQ(Run(("insert into n values (" + std::to_string(++count) + ", " + v + ")").c_str()), 1);
    } else {
        // Written as doubles by the SQLite library itself; then an integer.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "insert into n values (?, ?)", -1, &st, nullptr), SQLITE_OK);
        for (double d : kEdges) {
            sqlite3_bind_int(st, 1, ++count);
            sqlite3_bind_double(st, 2, d);
            EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        ASSERT_EQ(Run(("insert into n values (" + std::to_string(++count) + ", 123456789012345678)").c_str()), 1);
    }
    ASSERT_EQ(Run(("insert into n values (" + std::to_string(++count) + ", NULL)").c_str()), 1);
    // What each id holds: its double, and its text where it is not a REAL.
    std::vector<std::pair<std::string, double>> held;
    for (int id = 1; id <= count; ++id) {
        const std::string sql = "select v from n where id = " + std::to_string(id);
        if (pg()) {
            const std::string text = Scalar(("select v::text from n where id = " + std::to_string(id)).c_str());
            held.emplace_back(text, text == "<null>" ? 0.0 : std::strtod(text.c_str(), nullptr));
        } else {
            const Cell cell = SqliteCell(sql);
            held.emplace_back(cell.type == SQLITE_FLOAT ? std::string() : cell.type == SQLITE_NULL ? "<null>" : cell.text,
                              cell.real);
            if (id <= kEdgeCount) {
                ASSERT_EQ(cell.type, SQLITE_FLOAT) << id;
                ASSERT_EQ(Hex(cell.real), Hex(kEdges[id - 1])) << id;
            }
        }
    }
    auto expectRow = [&](SL_TABLE& t, const char* how) {
        int32_t id = 0;
        ASSERT_EQ(t.get(0, SL_C_SLONG, &id), 1);
        ASSERT_TRUE(id >= 1 && id <= count) << id;
        SCOPED_TRACE(std::string(how) + " row " + std::to_string(id));
        const auto& [text, real] = held[static_cast<size_t>(id - 1)];
        if (text == "<null>") {
            EXPECT_EQ(t.is_null(1), 1);
            return;
        }
        char read[64] = {};
        ASSERT_EQ(t.get(1, SL_C_CHAR, read), 1);
        if (!text.empty()) {
            EXPECT_STREQ(read, text.c_str());
        }
        EXPECT_EQ(Hex(std::strtod(read, nullptr)), Hex(real)) << read;
        char* p = nullptr;
        ASSERT_EQ(t.get(1, SL_C_CHAR, &p), 1);
        EXPECT_STREQ(p, read);
        double d = 1;
        ASSERT_EQ(t.get(1, SL_C_DOUBLE, &d), 1);
        EXPECT_EQ(Hex(d), Hex(real));
        Variant v;
        ASSERT_EQ(t.get(1, SL_C_VARIANT, &v), 1);
        EXPECT_EQ(v.ToString(), read);
    };
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.name = "n";
    SL_TABLE t(&def);
    ASSERT_EQ(t.open(0), 1);
    int rows = 0;
    ASSERT_EQ(t.all(), 1);
    do {
        expectRow(t, "all rows");
        ++rows;
    } while (t.next());
    EXPECT_EQ(rows, count);
    for (int id = 1; id <= count; ++id) {
        ASSERT_EQ(t.wfind("id = %d", id), 1);
        expectRow(t, "condition");
    }
    SL_TABLEDEF q(1);
    q.connect = conn_;
    q.flags = SL_DEF_QUERY;
    q.name = "select id, v from n order by id";
    SL_TABLE s(&q);
    ASSERT_EQ(s.open(0), 1);
    rows = 0;
    do {
        expectRow(s, "statement");
        ++rows;
    } while (s.next());
    EXPECT_EQ(rows, count);
}

// A date read from a timestamp converts back to the same timestamp, its
// milliseconds included.
TEST(DateConversion, TimestampsKeepTheirMilliseconds) {
    for (const Stamp& s : kStamps) {
        double ole = 0;
        ASSERT_EQ(tk_timestamp_to_date(&s, &ole), 1);
        Stamp back{};
        int none = 0;
        ASSERT_EQ(convert_value(&back, SL_C_TYPE_TIMESTAMP, sizeof back, &ole, SL_C_DOUBLE, 8, &none), 1);
        EXPECT_EQ(StampText(back), StampText(s));
        EXPECT_EQ(back.fraction, s.fraction);
    }
    // The last millisecond of a day stays in it; half a millisecond before
    // midnight rounds into the next day.
    double ole = 0;
    const Stamp late{2005, 3, 31, 23, 59, 59, 999500000};
    ASSERT_EQ(tk_timestamp_to_date(&late, &ole), 1);
    Stamp back{};
    int none = 0;
    ASSERT_EQ(convert_value(&back, SL_C_TYPE_TIMESTAMP, sizeof back, &ole, SL_C_DOUBLE, 8, &none), 1);
    EXPECT_EQ(StampText(back), "2005-04-01 00:00:00.000");
}

INSTANTIATE_TEST_SUITE_P(Storage, TableKeyFind, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);
INSTANTIATE_TEST_SUITE_P(Storage, TableWrite, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);
INSTANTIATE_TEST_SUITE_P(Storage, TableDefinition, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);
INSTANTIATE_TEST_SUITE_P(Storage, EdgeValues, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);
INSTANTIATE_TEST_SUITE_P(Storage, DoubleReads, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);
INSTANTIATE_TEST_SUITE_P(Storage, StatementReads, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
