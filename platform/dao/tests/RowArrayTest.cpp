// Results longer than the row array the layer reads at a time: every value,
// NULL and kind comes back in order through each read, a kept statement runs
// again after a read left before its end, and a damaged date stops the read
// at its row.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dao/Dao.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestDatabases.h"

namespace {

using testsupport::Backend;

// With 700 rows the rules below repeat many times, and reads can be left part way, as at row 300.
constexpr int kRows = 700;  // more than two row arrays, the last one part full

// The periods 7 and 11 share no factor, so the NULLs fall in every combination: row 3 lacks only
// the value, row 5 only the date, row 38 both.
bool NullValue(int id) { return id % 7 == 3; }
bool NullDate(int id) { return id % 11 == 5; }
// Thirds mostly have no exact binary form, so a value that lost digits on the way shows up in the
// bit comparison.
double Value(int id) { return id / 3.0; }
// Every fifth row leaves the 32-bit range, except row 0, whose key stays 0: row 5 holds
// 50000000000, row 6 just 6. Wide and narrow keys so alternate within one column.
int64_t Key(int id) { return id % 5 == 0 ? int64_t{id} * 10000000000 : id; }
// One minute per row, as a fraction of a day: row 699 falls at 11:39, still on the first date.
double At(int id) { return oledate::DateSerial(2024, 3, 30) + id / 1440.0; }

class RowArrays : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        dao::Database& d = db_.Sql();
        d.Execute("create table r (id integer, v double precision, at timestamp, k bigint)");
        // One transaction holds all the inserts; it must be committed before a test reads the
        // table.
        dao::Transaction t(d);
        auto insert = d.Prepare("insert into r (id, v, at, k) values (?, ?, ?, ?)");
        for (int id = 0; id < kRows; ++id)
            insert->Execute({Variant(static_cast<int32_t>(id)), NullValue(id) ? Variant::Null() : Variant(Value(id)),
                             NullDate(id) ? Variant::Null() : Variant::Date(At(id)), Variant(Key(id))});
        t.Commit();
    }
    testsupport::FreshDatabase db_{GetParam(), "kb_dao_rowarray"};
};

// Reads `rows` on to `upTo` rows (all when -1), checking each; the rows read.
template <class Rows>
int Check(Rows& rows, int upTo = -1) {
    int id = 0;
    // The row's id is also its expected position, so `rows` must stand on the first row of a
    // result that starts at id 0. An `upTo` of -1 never equals id; with 3 the loop stops standing
    // on row 3, unchecked.
    for (; !rows.IsEOF() && id != upTo; rows.MoveNext(), ++id) {
        EXPECT_EQ(rows.Field("id").Type(), vtLong);
        EXPECT_EQ(rows.Field("id").ToInt32(), id) << "the rows keep their order";
        const Variant& v = rows.Field("v");
        if (NullValue(id)) {
            EXPECT_TRUE(v.IsNull()) << id;
        } else {
            // Compared byte for byte, with no tolerance.
            const double want = Value(id), got = v.ToDouble();
            EXPECT_EQ(std::memcmp(&want, &got, 8), 0) << id;
        }
        const Variant& at = rows.Field("at");
        // Half a second of tolerance absorbs rounding of the time, yet a neighbour's date, a
        // minute away, would still fail.
        if (NullDate(id))
            EXPECT_TRUE(at.IsNull()) << id;
        else
            EXPECT_NEAR(at.ToDate(), At(id), 0.5 / 86400) << id;
        // The kind follows each value and not the column: row 5 reads as vtLongLong, row 6 as
        // vtLong.
        EXPECT_EQ(rows.Field("k").Type(), Key(id) > INT32_MAX ? vtLongLong : vtLong) << id;
        EXPECT_EQ(rows.Field("k").ToInt64(), Key(id)) << id;
        // The numbers as read, without their Variants: the same values; none for NULL.
        double n = 0;
        // Number takes the column's position from 0, so every query passed here must select id, v,
        // at, k in that order.
        EXPECT_EQ(rows.Number(1, n), !NullValue(id)) << id;
        if (!NullValue(id)) {
            EXPECT_EQ(n, v.ToDouble()) << id;
        }
        EXPECT_EQ(rows.Number(2, n), !NullDate(id)) << id;
        if (!NullDate(id)) {
            EXPECT_EQ(n, at.ToDate()) << id;
        }
        EXPECT_TRUE(rows.Number(3, n));
        // The largest key, 6950000000000, is far below 2^53, so the conversion to double is exact.
        EXPECT_EQ(n, static_cast<double>(Key(id))) << id;
        EXPECT_FALSE(rows.Number(4, n)) << "no such column";
    }
    // The loop ends quietly on a short result, so callers must compare this count with the one
    // they expect.
    return id;
}

TEST_P(RowArrays, EveryReadGivesEveryRowInOrder) {
    dao::Database& d = db_.Sql();
    const std::string all = "select id, v, at, k from r order by id";
    dao::Recordset whole = d.OpenRecordset(all);
    EXPECT_EQ(whole.RecordCount(), kRows);
    EXPECT_EQ(Check(whole), kRows);
    whole.MoveFirst();
    EXPECT_EQ(Check(whole, 3), 3) << "read again from the first row";
    dao::ForwardCursor forward = d.OpenForward(all);
    EXPECT_EQ(Check(forward), kRows);

    auto kept = d.Prepare("select id, v, at, k from r where id >= ? order by id");
    {
        // The block ends the cursor's life with 400 rows unread, before the same statement runs
        // again.
        dao::ForwardCursor part = kept->OpenForward({Variant(int32_t(0))});
        EXPECT_EQ(Check(part, 300), 300);
    }
    dao::ForwardCursor again = kept->OpenForward({Variant(int32_t(0))});
    EXPECT_EQ(Check(again), kRows) << "a read left before its end does not disturb the next";
    dao::Recordset opened = kept->Open({Variant(int32_t(0))});
    EXPECT_EQ(Check(opened), kRows);
    // A result with text is read a value at a time, on the same statement.
    dao::Recordset text = d.OpenRecordset("select id, 'x' || id as t from r order by id");
    int n = 0;
    for (; !text.IsEOF(); text.MoveNext(), ++n) {
        ASSERT_EQ(text.Field("t").ToString(), "x" + std::to_string(n));
        double d = 0;
        ASSERT_FALSE(text.Number(1, d)) << "a text is no number read as one";
    }
    EXPECT_EQ(n, kRows);
}

TEST_P(RowArrays, ARecordSetOfManyThousandRowsKeepsEveryOneThroughCopiesAndHandingOver) {
    // Enough rows that a record set holds them in several blocks, the last part full.
    static constexpr int kMany = 40000;
    // The recursion makes the rows 0 to 39999 without a table. Quarters are exact in binary, so q
    // can be compared for equality; it is NULL at 4, 13, 22 and so on.
    dao::Recordset whole = db_.Sql().OpenRecordset(
        "with recursive s(i) as (select 0 union all select i + 1 from s where i < " + std::to_string(kMany - 1) +
        ") select i, case when i % 9 = 4 then null else cast(i as double precision) / 4 end as q from s order by i");
    ASSERT_EQ(whole.RecordCount(), kMany);
    auto check = [](dao::Recordset& rs) {
        int i = 0;
        // Starting with MoveFirst lets the check run on a set whatever row it stands on.
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext(), ++i) {
            double n = -1;
            ASSERT_TRUE(rs.Number(0, n));
            ASSERT_EQ(n, i);
            if (i % 9 == 4) {
                ASSERT_FALSE(rs.Number(1, n)) << i;
                ASSERT_TRUE(rs.Field(1).IsNull()) << i;
            } else {
                ASSERT_EQ(rs.Field("q").ToDouble(), i / 4.0) << i;
            }
        }
        EXPECT_EQ(i, kMany);
    };
    dao::Recordset copy = whole;
    check(whole);
    // The original is emptied while the copy lives on, so the copy must keep all its rows by
    // itself.
    whole = dao::Recordset();
    check(copy);
    const std::vector<std::vector<Variant>> rows = copy.ReleaseRows();
    ASSERT_EQ(rows.size(), size_t{kMany});
    EXPECT_EQ(rows[kMany - 1][1].ToDouble(), (kMany - 1) / 4.0);
    // 8194 is 9 * 910 + 4, so its q is NULL.
    EXPECT_TRUE(rows[8194][1].IsNull());
    EXPECT_TRUE(copy.IsEOF() && copy.IsBOF()) << "handed over, none left";
}

TEST(RowArraysSqlite, ADamagedDateStopsTheReadAtItsRow) {
    testsupport::FreshDatabase db(Backend::Sqlite, "kb_dao_rowarray_date");
    dao::Database& d = db.Sql();
    d.Execute("create table t (id integer, at timestamp)");
    dao::Transaction t(d);
    // SQLite does not enforce the declared column type, so row 300 can store a text that is no
    // full date.
    for (int id = 0; id < 400; ++id)
        d.Execute("insert into t values (?, ?)",
                  {Variant(static_cast<int32_t>(id)), id == 300 ? Variant("1998-05") : Variant::Date(At(id))});
    t.Commit();
    // Opening a record set reads the whole result, so the bad row already throws here; the forward
    // cursor below throws only on reaching it.
    EXPECT_THROW(d.OpenRecordset("select id, at from t order by id"), dao::Error);
    dao::ForwardCursor rows = d.OpenForward("select id, at from t order by id");
    int id = 0;
    try {
        // The count rises before the move, so when MoveNext throws on stepping to row 300, rows 0
        // to 299 have been counted.
        for (; !rows.IsEOF(); rows.MoveNext()) ++id;
        ADD_FAILURE() << "the damaged date read";
    } catch (const dao::Error& e) {
        EXPECT_NE(std::string(e.Description()).find("'1998-05' is not a valid date"), std::string::npos);
    }
    EXPECT_EQ(id, 300) << "the rows before it read";
}

INSTANTIATE_TEST_SUITE_P(Backends, RowArrays, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
