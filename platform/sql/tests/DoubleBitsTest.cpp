// The SQL that has SQLite compute doubles' bits, run by the SQLite library
// itself and compared with the doubles that library reads, by the formula and
// by our extension's function alike.
#include "platform/sql/DoubleBits.h"

#include "platform/dao/Dao.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string Hex(uint64_t b) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, b);
    return text;
}

constexpr sql::BitsBy kWays[] = {sql::BitsBy::Formula, sql::BitsBy::Function};

const char* WayName(sql::BitsBy by) { return by == sql::BitsBy::Formula ? "formula" : "function"; }

class Db {
public:
    // With `by` Function, with our extension loaded as the ODBC driver loads it.
    explicit Db(sql::BitsBy by = sql::BitsBy::Formula) {
        sqlite3_open(":memory:", &db_);
        if (by == sql::BitsBy::Formula) return;
        const std::string extension = dao::SqliteBitsExtension();
        EXPECT_NE(extension, "") << "the extension lies beside the dao library";
        char* error = nullptr;
        sqlite3_enable_load_extension(db_, 1);
        EXPECT_EQ(sqlite3_load_extension(db_, extension.c_str(), nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
    }
    ~Db() { sqlite3_close(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    }
    // Inserts one row of doubles into t (a NaN stands for NULL).
    void insert(const std::vector<double>& row) {
        std::string sql = "insert into t values (";
        for (size_t k = 0; k < row.size(); ++k) sql += k ? ", ?" : "?";
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db_, (sql + ")").c_str(), -1, &st, nullptr), SQLITE_OK);
        for (size_t k = 0; k < row.size(); ++k) {
            const int at = static_cast<int>(k + 1);
            if (row[k] != row[k]) sqlite3_bind_null(st, at);
            else sqlite3_bind_double(st, at, row[k]);
        }
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }
    // Every row of a select, each column as the library reads it: the packed
    // text as its text, anything else as the bits of its double ("" for NULL).
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_NULL) row.emplace_back();
                else if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
                else row.push_back(Hex(std::bit_cast<uint64_t>(sqlite3_column_double(st, c))));
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

std::string Column(size_t k) { return "\"v" + std::to_string(k) + "\""; }

// The packed bits of columns v1 .. vn of t, a row each in t's order, the value
// of column k as value(k) makes it.
template <class Value>
std::string PackedSelect(size_t n, Value value, sql::BitsOfValue form, sql::BitsBy by) {
    std::string own;
    std::vector<sql::DoubleBitsLevels> levels;
    for (size_t k = 1; k <= n; ++k) {
        own += (k > 1 ? ", " : "") + Column(k);
        levels.push_back(sql::SqliteDoubleBits(value(k), std::to_string(k), form, by));
    }
    return sql::SqliteSelectWithPackedBits("select * from t order by rowid", own, levels, "");
}

// The packed text's values, "" where a value does not read.
std::vector<std::string> Unpacked(const std::string& text, size_t n) {
    std::vector<std::string> out;
    for (size_t k = 0; k < n; ++k) {
        uint64_t b = 0;
        out.push_back(sql::UnpackBits(text.data(), text.size(), k, b) ? (b == sql::kNullBits ? "" : Hex(b)) : "?");
    }
    return out;
}

TEST(DoubleBits, EveryStoredDoubleReadsAsTheLibraryReadsIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Both sides of the scale's integer shift (exponents -9 to 53) and of the
    // normal exponents; -0.0 is left out, as SQLite keeps no sign of a zero.
    const std::vector<double> values = {0.1 + 0.2,
                                        1.0 / 3,
                                        -1235.5678901234569,
                                        0.0,
                                        1.0,
                                        9007199254740991.0,
                                        9007199254740992.0,
                                        18014398509481984.0,
                                        1e300,
                                        1.7976931348623157e308,
                                        -DBL_MAX,
                                        0.001953125,
                                        0.0009765625,
                                        0.00048828125,
                                        2.2250738585072014e-308,
                                        4.9406564584124654e-324,
                                        -2.2250738585072009e-308,
                                        123456789.12345679,
                                        inf,
                                        -inf,
                                        nan};
    for (const sql::BitsBy by : kWays)
    for (const sql::BitsOfValue form : {sql::BitsOfValue::Number, sql::BitsOfValue::Real}) {
        SCOPED_TRACE(form == sql::BitsOfValue::Number ? "number" : "real");
        SCOPED_TRACE(WayName(by));
        Db db(by);
        db.exec("create table t (v1 real)");
        for (const double v : values) db.insert({v});
        const auto stored = db.rows("select v1 from t order by rowid");
        const auto packed = db.rows(PackedSelect(1, Column, form, by));
        ASSERT_EQ(packed.size(), values.size());
        for (size_t r = 0; r < values.size(); ++r) {
            SCOPED_TRACE(values[r]);
            ASSERT_EQ(packed[r][0].size(), 16u);
            EXPECT_EQ(Unpacked(packed[r][0], 1), stored[r]);
        }
    }
}

// A zero's sign lives only in computed values (SQLite stores -0.0 as 0): each
// reads with the sign the library computed, in either form.
TEST(DoubleBits, AComputedNegativeZeroKeepsItsSign) {
    for (const sql::BitsBy by : kWays)
    for (const sql::BitsOfValue form : {sql::BitsOfValue::Number, sql::BitsOfValue::Real}) {
        SCOPED_TRACE(form == sql::BitsOfValue::Number ? "number" : "real");
        SCOPED_TRACE(WayName(by));
        Db db(by);
        db.exec("create table t (v1 real)");
        for (const double v : {0.0, 2.5, -2.5}) db.insert({v});
        const std::string computed = "\"v1\" * -0.0";
        const auto want = db.rows("select " + computed + " from t order by rowid");
        ASSERT_EQ(want.size(), 3u);
        EXPECT_EQ(want[0][0], Hex(std::bit_cast<uint64_t>(-0.0)));
        EXPECT_EQ(want[2][0], Hex(std::bit_cast<uint64_t>(0.0)));
        const auto packed = db.rows(PackedSelect(1, [&](size_t) { return computed; }, form, by));
        ASSERT_EQ(packed.size(), want.size());
        for (size_t r = 0; r < want.size(); ++r) EXPECT_EQ(Unpacked(packed[r][0], 1)[0], want[r][0]) << r;
    }
}

TEST(DoubleBits, AsANumberAnIntegerOrATextReadsAsTheNumberSqliteMakesOfIt) {
    for (const sql::BitsBy by : kWays) {
        SCOPED_TRACE(WayName(by));
        Db db(by);
        db.exec("create table t (v1)");
        db.exec("insert into t values (3), (-9007199254740993), ('-2.5'), (' 0.5e1x'), ('none')");
        const auto packed = db.rows(PackedSelect(1, Column, sql::BitsOfValue::Number, by));
        std::vector<std::string> got, want;
        for (const auto& row : packed) got.push_back(Unpacked(row[0], 1)[0]);
        for (const double d : {3.0, -9007199254740992.0, -2.5, 5.0, 0.0})
            want.push_back(Hex(std::bit_cast<uint64_t>(d)));
        EXPECT_EQ(got, want);
    }
}

// Both ways give the same packed text, byte for byte, of a table of every
// kind of value a double column meets: the edges, NULL, integers, texts, and
// computed -0.0s.
TEST(DoubleBits, TheFunctionPacksTheTextTheFormulaPacks) {
    const std::string columns = "\"v1\", \"v2\", \"v3\"";
    std::vector<std::string> packed[2];
    for (const sql::BitsBy by : kWays) {
        Db db(by);
        db.exec("create table t (v1 real, v2, v3 real)");
        db.exec("insert into t values (0.1, 1, 4.9406564584124654e-324), (-2.2250738585072009e-308, 'x', 9e999), "
                "(1.7976931348623157e308, NULL, -9e999), (2.2250738585072014e-308, '2.5', -1.7976931348623157e308), "
                "(NULL, -9007199254740993, 0.0), (3, 'none', 1e-300 / 3)");
        for (const sql::BitsOfValue form : {sql::BitsOfValue::Number, sql::BitsOfValue::Real}) {
            // As platform/dao asks: any value as a number, of a REAL only as itself.
            auto value = [&](size_t k) {
                if (k == 3) return Column(k) + " * -0.0";
                return form == sql::BitsOfValue::Number ? Column(k)
                                                        : "case when typeof(" + Column(k) + ") = 'real' then " +
                                                              Column(k) + " end";
            };
            const std::string select = PackedSelect(3, value, form, by);
            for (const auto& row : db.rows(select)) packed[by == sql::BitsBy::Function].push_back(row[0]);
        }
    }
    ASSERT_EQ(packed[0].size(), 12u);
    EXPECT_EQ(packed[1], packed[0]);
}

TEST(DoubleBits, ARowOfMoreValuesThanOneCallPacksThemAllInTheirOrder) {
    constexpr size_t n = 230;  // three calls of at most 100
    std::string columns;
    std::vector<double> row;
    for (size_t k = 1; k <= n; ++k) {
        columns += (k > 1 ? ", " : "") + Column(k) + " real";
        row.push_back(k % 7 == 0 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(k) / 3);
    }
    for (const sql::BitsBy by : kWays) {
        SCOPED_TRACE(WayName(by));
        Db db(by);
        db.exec("create table t (" + columns + ")");
        db.insert(row);
        std::string all;
        for (size_t k = 1; k <= n; ++k) all += (k > 1 ? ", " : "") + Column(k);
        const auto stored = db.rows("select " + all + " from t");
        const auto packed = db.rows(PackedSelect(n, Column, sql::BitsOfValue::Real, by));
        ASSERT_EQ(packed.size(), 1u);
        EXPECT_EQ(packed[0][0].size(), 16 * n);
        EXPECT_EQ(Unpacked(packed[0][0], n), stored[0]);
    }
}

TEST(DoubleBits, OnlyWholeValuesOfLowerCaseHexDigitsRead) {
    struct Case {
        const char* text;
        size_t k;
        bool reads;
        uint64_t bits;
    };
    const Case cases[] = {
        {"3ff00000000000007ff8000000000001", 0, true, 0x3ff0000000000000u},
        {"3ff00000000000007ff8000000000001", 1, true, sql::kNullBits},
        {"3ff00000000000007ff8000000000001", 2, false, 0},
        {"3ff000000000000", 0, false, 0},
        {"3FF0000000000000", 0, false, 0},
        {"3ff000000000000g", 0, false, 0},
        {"3ff0000 00000000", 0, false, 0},
        {"3ff00000000000:0", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " #" + std::to_string(c.k));
        uint64_t bits = 0;
        EXPECT_EQ(sql::UnpackBits(c.text, std::strlen(c.text), c.k, bits), c.reads);
        if (c.reads) {
            EXPECT_EQ(bits, c.bits);
        }
    }
}

}  // namespace
