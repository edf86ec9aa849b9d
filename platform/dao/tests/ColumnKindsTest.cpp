// A column's kind of value comes from the result alone: a date and a
// timestamp read as dates, a time of day as its text, on both back ends
// and whatever the column's fractional precision.
#include <gtest/gtest.h>

#include <string>

#include "platform/dao/Dao.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestDatabases.h"

namespace {

using testsupport::Backend;

// One test body runs against each back end named by the suite's parameter: it stores a single row,
// reads it as a whole read, a forward read and a read with a bound value, and puts all three
// results through the same checks. Because the expectations are shared, a back end or a way of
// reading that yields another kind of value fails.
class ColumnKinds : public ::testing::TestWithParam<Backend> {
protected:
    testsupport::FreshDatabase db_{GetParam(), "kb_dao_columnkinds"};
};

TEST_P(ColumnKinds, DatesAndTimestampsReadAsDatesAndTimesAsText) {
    dao::Database& d = db_.Sql();
    d.Execute("create table k (id integer, d date, t time, tf time(1), ts timestamp, ts0 timestamp(0), n integer, "
              "x double precision, s varchar(10))");
    d.Execute("insert into k values (1, '2025-11-02', '01:30:00', '01:30:15.5', '2025-11-02 01:45:30', "
              "'2025-11-02 01:45:30', 7, 0.5, 'ab')");
    const double day = oledate::DateSerial(2025, 11, 2);
    const double stamp = day + oledate::TimeSerial(1, 45, 30);
    // Generic because a Recordset and a ForwardCursor are different types that both answer Field()
    // by name. It looks at the first row without moving.
    auto check = [&](auto& row, const char* how) {
        SCOPED_TRACE(how);
        EXPECT_EQ(row.Field("d").Type(), vtDate);
        EXPECT_DOUBLE_EQ(row.Field("d").ToDate(), day);
        EXPECT_EQ(row.Field("t").Type(), vtString);
        // Only hours, minutes and seconds are compared, so what follows them, such as the .5
        // stored in tf, may be written differently by each back end.
        EXPECT_EQ(row.Field("t").ToString().substr(0, 8), "01:30:00");
        EXPECT_EQ(row.Field("tf").Type(), vtString);
        EXPECT_EQ(row.Field("tf").ToString().substr(0, 8), "01:30:15");
        EXPECT_EQ(row.Field("ts").Type(), vtDate);
        // The tolerance is in days: 1e-9 is about 0.09 milliseconds.
        EXPECT_NEAR(row.Field("ts").ToDate(), stamp, 1e-9);
        EXPECT_EQ(row.Field("ts0").Type(), vtDate);
        EXPECT_NEAR(row.Field("ts0").ToDate(), stamp, 1e-9);
        EXPECT_EQ(row.Field("n").ToInt32(), 7);
        EXPECT_EQ(row.Field("x").ToDouble(), 0.5);
        EXPECT_EQ(row.Field("s").ToString(), "ab");
        EXPECT_EQ(row.Field("day").Type(), vtDate) << "an alias names the column";
    };
    const std::string select = "select k.*, d as day from k";
    dao::Recordset all = d.OpenRecordset(select);
    check(all, "a whole read");
    dao::ForwardCursor forward = d.OpenForward(select);
    check(forward, "a forward read");
    dao::ForwardCursor withValue = d.OpenForward(select + " where id = ?", {Variant(int32_t(1))});
    check(withValue, "a prepared read");
}

INSTANTIATE_TEST_SUITE_P(Backends, ColumnKinds, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
