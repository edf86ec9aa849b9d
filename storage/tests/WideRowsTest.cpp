// Wide rows of doubles among other columns: every double reads back bit for
// bit with its NULLs, through blocks of rows, one row at a time, with a long
// text and with the row identity, beside the texts and integers between them.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/sltable.h"
#include "storage/sulkan3.h"
#include "storage/tests/BackendFixture.h"
#include "storage/tests/DoubleBits.h"

// Named: the test program compiles its files in batches.
namespace wide_rows {
namespace {

constexpr int kDoubles = 130;  // more than one packing call takes
constexpr int kRows = 40;

using storagetest::Bits;
using storagetest::Hex;

// A value of each kind a double takes, wide ones included.
const std::vector<double>& Values() {
    static const std::vector<double> v = {0.1 + 0.2, -DBL_MAX, DBL_MAX, DBL_MIN, -DBL_MIN,
                                          std::numeric_limits<double>::denorm_min(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(), 1.0 / 3, -123456.789, 0x1p63,
                                          -0x1p-1050, 1e300, 0.0, 3652.25, 9007199254740993.0};
    return v;
}

// Row r (1 ...) holds in double j a value of the list, or NULL where j is r's
// column of NULLs (so that each column has a NULL in some row).
bool IsNull(int r, int j) { return j % (kRows - 1) == r - 1; }
double Value(int r, int j) { return Values()[static_cast<size_t>(r * 7 + j) % Values().size()] * (r % 2 ? 1 : -1); }

// Every 16th double is followed by an integer column, and in some shapes a
// text before it.
bool Between(int j) { return j % 16 == 15; }

struct Shape {
    const char* name;
    bool texts;      // texts between the doubles
    bool memo;       // a long text after the doubles (read one row at a time)
    uint32_t flags;  // updatable: one row a fetch, with the row identity
};

class WideRows : public BackendTest {
protected:
    std::string Create(const Shape& shape) {
        std::string sql = "create table wide (id integer";
        for (int j = 0; j < kDoubles; ++j) {
            sql += ", d" + std::to_string(j) + " double precision";
            if (Between(j) && shape.texts) sql += ", t" + std::to_string(j) + " varchar(16)";
            if (Between(j)) sql += ", n" + std::to_string(j) + " integer";
        }
        if (shape.memo) sql += ", memo text";
        return sql + ")";
    }
    // Rows 1 ... kRows through the table; then a row of NULLs but its id (0)
    // and a row all NULL.
    void Fill(const Shape& shape) {
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.name = "wide";
        SL_TABLE t(&def);
        t.set_rowsetsize(16);
        ASSERT_EQ(t.open(0), 1) << env_.get_error_text();
        for (int32_t r = 1; r <= kRows; ++r) {
            ASSERT_EQ(t.insert(SL_EDIT_BULK | 0), 1);
            unsigned short c = 0;
            ASSERT_EQ(t.set(c++, SL_C_SLONG, &r), 1);
            for (int j = 0; j < kDoubles; ++j) {
                const double x = Value(r, j);
                ASSERT_EQ(IsNull(r, j) ? t.set_null(c) : t.set(c, SL_C_DOUBLE, &x), 1);
                ++c;
                if (Between(j)) {
                    const std::string text = "t" + std::to_string(r * 1000 + j);
                    const int32_t n = r * 1000 + j;
                    if (shape.texts) {
                        ASSERT_EQ(t.set(c++, SL_C_CHAR, text.c_str()), 1);
                    }
                    ASSERT_EQ(t.set(c++, SL_C_SLONG, &n), 1);
                }
            }
            if (shape.memo) {
                ASSERT_EQ(t.set(c, SL_C_CHAR, Memo(r).c_str()), 1);
            }
            ASSERT_EQ(t.update(), 1) << env_.get_error_text();
        }
        ASSERT_EQ(t.flush_bulk_insert(), 1) << env_.get_error_text();
        ASSERT_EQ(Run("insert into wide (id) values (0)"), 1);
        ASSERT_EQ(Run("insert into wide (d0) values (null)"), 1);
    }
    static std::string Memo(int r) {
        return std::string(5000 + static_cast<size_t>(r), static_cast<char>('a' + r % 26));
    }

    // Reads every row and checks each column; the rows read by id (-1: the
    // row all NULL).
    std::map<int, int> ReadAll(SL_TABLE& t, const Shape& shape, bool byCondition) {
        std::map<int, int> seen;
        EXPECT_EQ(byCondition ? t.wfind("d1 is null or d1 is not null") : t.all(), 1) << env_.get_error_text();
        do {
            int32_t id = -1;
            const bool noId = t.get(0, SL_C_SLONG, &id) == 0;
            if (noId) id = -1;
            ++seen[id];
            SCOPED_TRACE("row " + std::to_string(id));
            unsigned short c = 1;
            for (int j = 0; j < kDoubles; ++j, ++c) {
                double x = 7;
                const int read = t.get(c, SL_C_DOUBLE, &x);
                if (id <= 0 || IsNull(id, j)) {
                    EXPECT_EQ(read, 0) << "d" << j;
                    EXPECT_EQ(t.is_null(c), 1) << "d" << j;
                } else {
                    double want = Value(id, j);
                    if (!pg() && want == 0) want = 0.0;  // SQLite keeps no sign of a zero
                    EXPECT_EQ(read, 1) << "d" << j;
                    EXPECT_EQ(Bits(x), Bits(want)) << "d" << j << " " << Hex(x) << " " << Hex(want);
                }
                if (!Between(j)) continue;
                char text[32] = {};
                int32_t n = 0;
                const int textRead = shape.texts ? t.get(++c, SL_C_CHAR, text) : 0, nRead = t.get(++c, SL_C_SLONG, &n);
                if (id <= 0) {
                    EXPECT_EQ(textRead + nRead, 0);
                    continue;
                }
                if (shape.texts) {
                    EXPECT_STREQ(text, ("t" + std::to_string(id * 1000 + j)).c_str());
                }
                EXPECT_EQ(n, id * 1000 + j);
            }
            if (shape.memo && id > 0) {
                char* memo = nullptr;
                EXPECT_EQ(t.get(c, SL_C_CHAR, &memo), 1);
                EXPECT_EQ(memo ? std::string(memo) : std::string(), Memo(id));
            }
        } while (t.next());
        return seen;
    }
};

// Every shape of row, read all and by a condition: each row once, each
// double bit for bit or NULL, the columns between and after them intact.
TEST_P(WideRows, EveryDoubleAndItsNeighboursReadBack) {
    const Shape shapes[] = {{"numbers only", false, false, 0},
                            {"texts between", true, false, 0},
                            {"long text", true, true, 0},
                            {"row identity", true, false, SL_STMT_UPDATABLE}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        Run("drop table wide");
        ASSERT_EQ(Run(Create(shape).c_str()), 1) << env_.get_error_text();
        Fill(shape);
        SL_TABLEDEF def(1);
        def.connect = conn_;
        def.name = "wide";
        SL_TABLE t(&def);
        ASSERT_EQ(t.open(shape.flags), 1) << env_.get_error_text();
        for (bool byCondition : {false, true}) {
            SCOPED_TRACE(byCondition ? "condition" : "all");
            const std::map<int, int> seen = ReadAll(t, shape, byCondition);
            ASSERT_EQ(seen.size(), static_cast<size_t>(kRows + 2));
            for (const auto& [id, times] : seen) EXPECT_EQ(times, 1) << id;
            EXPECT_EQ(seen.begin()->first, -1);
            EXPECT_EQ(seen.rbegin()->first, kRows);
        }
    }
}

// Numbers stored as text or as integers in a double column read as the
// doubles they stand for, beside doubles and NULLs of the same row.
TEST_P(WideRows, OtherStoredFormsReadAsDoubles) {
    struct Case {
        const char* stored;
        double want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Case> cases = {{"5", 5.0}, {"-7", -7.0}, {"9007199254740993", 9007199254740992.0},
                               {"0.1", 0.1}, {"1e308", 1e308}};
    if (!pg()) {
        // SQLite keeps whatever a column is given.
        cases.insert(cases.end(), {{"'12.5'", 12.5}, {"'-0.25'", -0.25}, {"'abc'", 0.0}, {"9e999", inf},
                                   {"x'01'", 0.0}, {"-9223372036854775808", -0x1p63}});
    }
    std::string create = "create table forms (id integer";
    std::string values = "1";
    for (size_t k = 0; k < 60; ++k) {
        create += ", d" + std::to_string(k) + " double precision";
        // The cases in turn, every fifth column NULL.
        values += ", " + std::string(k % 5 == 4 ? "NULL" : cases[k % cases.size()].stored);
    }
    ASSERT_EQ(Run((create + ")").c_str()), 1);
    ASSERT_EQ(Run(("insert into forms values (" + values + ")").c_str()), 1) << env_.get_error_text();
    SL_TABLEDEF def(1);
    def.connect = conn_;
    def.name = "forms";
    SL_TABLE t(&def);
    ASSERT_EQ(t.open(0), 1);
    ASSERT_EQ(t.all(), 1) << env_.get_error_text();
    for (size_t k = 0; k < 60; ++k) {
        SCOPED_TRACE("d" + std::to_string(k) + " " + cases[k % cases.size()].stored);
        double x = 7;
        const int read = t.get(static_cast<unsigned short>(k + 1), SL_C_DOUBLE, &x);
        if (k % 5 == 4) {
            EXPECT_EQ(read, 0);
            continue;
        }
        EXPECT_EQ(read, 1);
        EXPECT_EQ(Bits(x), Bits(cases[k % cases.size()].want)) << Hex(x);
    }
    EXPECT_EQ(t.next(), 0);
}

INSTANTIATE_TEST_SUITE_P(Storage, WideRows, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
}  // namespace wide_rows
