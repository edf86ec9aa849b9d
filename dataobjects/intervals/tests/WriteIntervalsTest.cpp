#include <cmath>

#include "dataobjects/intervals/StoreHelpers.h"
#include "dataobjects/intervals/tests/WriteIntervalsFixture.h"
#include "dataobjects/intervals/tests/TestDates.h"

namespace {

using namespace intervals;
using namespace intervalstest;

using intervalstest::kMinute;
using intervalstest::kHour;

// The planned rows as "minute:numint" from the start.
std::string Plan(const std::map<double, int32_t>& lengths, double start, double end) {
    std::vector<StoreWriter::PlannedRow> rows;
    if (StoreWriter::plan_rows(lengths, start, end, rows) != com::S_OK) return "E_FAIL";
    std::string out;
    for (const auto& r : rows)
        out += std::to_string(std::lround((r.gmt - start) / kMinute)) + ":" + std::to_string(r.numint) + " ";
    return out;
}

TEST(WritePlan, RowsFollowTheIntervalLengthsAndTheRowGrid) {
    const double s = Date(2007, 3, 1);
    struct Case {
        const char* name;
        std::map<double, int32_t> lengths;
        double end;
        const char* expected;
    };
    const Case cases[] = {
        {"a day of 900 s", {{0.0, 900}}, s + 1, "0:24 360:24 720:24 1080:24 "},
        {"900 to 300 at 03:00", {{0.0, 900}, {s + 3 * kHour, 300}}, s + 8 * kHour, "0:24 240:24 360:24 "},
        {"a change off an interval boundary", {{0.0, 900}, {s + 3 * kHour + 10 * kMinute, 300}}, s + 6 * kHour,
         "0:24 240:24 "},
        // 24 intervals of 60 s are shorter than the smallest grid row: the next row still moves on.
        {"60 to 30 s inside a row of 24", {{0.0, 60}, {s + 10 * kMinute, 30}}, s + 30 * kMinute, "0:24 17:24 29:24 "},
        {"no history", {}, s + 1, "E_FAIL"},
        {"shorter than half a second", {{0.0, 900}}, s + 0.4 / 86400, ""},
    };
    for (const Case& k : cases) EXPECT_EQ(Plan(k.lengths, s, k.end), k.expected) << k.name;
}

// A stored row of recorder 7, channel 1 at the bound gmt: 24 values of 5, status 0.
std::string StoredRowInsert() {
    std::string insert = "insert into intervaldata (rid, logicalchan, gmt, numint";
    for (int i = 1; i <= 24; ++i) insert += ", value" + std::to_string(i) + ", status" + std::to_string(i);
    insert += ") values (7, 1, ?, 24";
    for (int i = 1; i <= 24; ++i) insert += ", 5, 0";
    return insert + ")";
}

class WriteIntervals : public WriteFixture {
protected:
    void SetUp() override {
        WriteFixture::SetUp();
        c_->Execute(IntervalDataDdl());
        store_.settings.batchMode = false;
    }
    // Result row `row` of recorder 7, channel 1: `count` intervals of `length`
    // seconds from `start`, value base + i, status 0.
    void Entry(int row, double start, int length, int count, double base) {
        set_.get_day(row, true)->rid.Set(7);
        ChannelEntry* c = set_.get_channel(row, 0, true);
        c->logicalchan.Set(1);
        c->intervallength.Set(length);
        c->gmtStart = start;
        c->gmtEnd = start + count * length / 86400.0;
        c->intervalCount = count;
        c->values.resize(static_cast<size_t>(count));
        c->status.assign(static_cast<size_t>(count), 0);
        c->pulses.assign(static_cast<size_t>(count), 0);
        for (int i = 0; i < count; ++i) c->values[static_cast<size_t>(i)] = base + i;
        RequestedChannel& rc = channels_[{7, 1}];
        rc.rid = 7;
        rc.logicalchan = 1;
        ResultChannel r;
        r.row = row;
        r.channels = {0};
        rc.cutResults.push_back(r);
        if (rc.intervalLengths.empty()) rc.intervalLengths[0.0] = length;
    }
    HRESULT Write(double from, double to) {
        com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
        rs->put_Property("Update Criteria", Variant(int32_t(ado::adCriteriaKey)));
        std::string sql;
        StringAppendPrintf(sql,
                           "select * from intervaldata where rid=7 and logicalchan=1 and gmt>=%_T_S_TS_ODT and "
                           "gmt<%_T_S_TS_ODT order by rid, logicalchan, gmt",
                           from, to);
        rs->Open(sql, c_.Get(), ado::adOpenStatic,
                 store_.settings.batchMode ? ado::adLockBatchOptimistic : ado::adLockOptimistic);
        const HRESULT hr = store_.writer.write_intervals(rs.Get(), set_, channels_.begin(), channels_.end(), 99);
        rs->Close();
        return hr;
    }
    // The stored rows as "minute:numint:value1:value24" from `start`.
    std::string Rows(double start) {
        dao::Database d(db_->ConnectString());
        dao::Recordset r = d.OpenRecordset("select gmt, numint, value1, value24, status24 from intervaldata order by gmt");
        std::string out;
        for (; !r.IsEOF(); r.MoveNext()) {
            double g = 0;
            DateOfValue(r.Field(0), g);
            out += std::to_string(std::lround((g - start) / kMinute)) + ":" + std::to_string(r.Field(1).ToInt32()) +
                   ":" + std::to_string(std::lround(r.Field(2).ToDouble())) + ":" +
                   std::to_string(std::lround(r.Field(3).ToDouble())) + ":" + std::to_string(r.Field(4).ToInt32()) +
                   " ";
        }
        return out;
    }
    IntervalDaySet set_;
    RequestedChannelSet channels_;
};

TEST_P(WriteIntervals, ARewrittenDayGivesFourRowsOfSixHours) {
    const double s = Date(2007, 3, 1);
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch);
        c_->Execute("delete from intervaldata");
        store_.settings.batchMode = batch;
        set_.~IntervalDaySet();
        new (&set_) IntervalDaySet();
        channels_.clear();
        Entry(0, s, 900, 96, 1000);
        ASSERT_EQ(Write(s, s + 1), com::S_OK);
        EXPECT_EQ(Rows(s), "0:24:1000:1023:0 360:24:1024:1047:0 720:24:1048:1071:0 1080:24:1072:1095:0 ");
        const ResultChannelItem& item = channels_[{7, 1}].cutResults[0].items[0];
        EXPECT_NEAR(item.changedStart.value, s, 1e-9);
        EXPECT_NEAR(item.changedEnd.value, s + 1, 1e-9);
    }
}

TEST_P(WriteIntervals, ALengthChangeInsideARowSplitsItAtTheChange) {
    const double s = Date(2007, 3, 1);
    Entry(0, s, 900, 12, 100);                 // 00:00-03:00 at 900 s
    Entry(1, s + 3 * kHour, 300, 36, 200);     // 03:00-06:00 at 300 s
    channels_[{7, 1}].intervalLengths[s + 3 * kHour] = 300;
    ASSERT_EQ(Write(s, s + 1), com::S_OK);
    // Slots 0-11 of 900 s, 12-23 of 300 s; then rows on the 2-hour grid.
    EXPECT_EQ(Rows(s), "0:24:100:211:0 240:24:212:235:0 ");
}

TEST_P(WriteIntervals, AStaleRowGoesAndAnUntouchedPlannedRowIsNotAdded) {
    const double s = Date(2007, 3, 1);
    const std::string insert = StoredRowInsert();
    c_->Execute(insert, {Variant::Date(s + 3 * kHour)});   // off the grid: deleted
    c_->Execute(insert, {Variant::Date(s + 12 * kHour)});  // planned, untouched: kept as it is
    Entry(0, s, 900, 24, 1);                                // 00:00-06:00 only
    ASSERT_EQ(Write(s, s + 1), com::S_OK);
    // The deleted row's intervals past the edit (06:00-09:00) go into the 06:00 row; no 18:00 row.
    EXPECT_EQ(Rows(s), "0:24:1:24:0 360:24:5:0:64 720:24:5:5:0 ");
}

// A new row that cannot go in (a stored row the write did not read holds its
// key) fails the write in either mode, and no new row of it is left behind.
TEST_P(WriteIntervals, ANewRowThatCannotGoInFailsTheWrite) {
    const double s = Date(2007, 3, 1);
    const std::string insert = StoredRowInsert();
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch);
        c_->Execute("delete from intervaldata");
        c_->Execute(insert, {Variant::Date(s + 12 * kHour)});
        store_.settings.batchMode = batch;
        set_.~IntervalDaySet();
        new (&set_) IntervalDaySet();
        channels_.clear();
        Entry(0, s, 900, 96, 1000);
        // The write reads the first twelve hours only: the 12:00 row is not among its rows.
        EXPECT_NE(Write(s, s + 12 * kHour), com::S_OK);
        EXPECT_EQ(Rows(s), "720:24:5:5:0 ");
    }
}

TEST_P(WriteIntervals, AShortLengthChangeInsideARowStillMovesOn) {
    const double s = Date(2007, 3, 1);
    Entry(0, s, 60, 10, 1);                     // 10 minutes of 60 s
    Entry(1, s + 10 * kMinute, 30, 40, 100);    // 20 minutes of 30 s
    channels_[{7, 1}].intervalLengths[s + 10 * kMinute] = 30;
    ASSERT_EQ(Write(s, s + 1), com::S_OK);
    // The first row ends 7 minutes into the 30 s run; the next starts there.
    EXPECT_EQ(Rows(s), "0:24:1:113:0 17:24:114:137:0 29:24:138:0:64 ");
}

TEST_P(WriteIntervals, CalculationStatusFollowsTheWrittenStatuses) {
    c_->Execute("create table channelcalcstatus (ccsid integer primary key, rid integer, logicalchan integer, "
                "datestart timestamp, dateend timestamp, status integer)");
    const double s = Date(2007, 3, 1);
    Entry(0, s, 900, 8, 1);
    ChannelEntry* c = set_.get_channel(0, 0, false);
    // measured, estimated x2, missing, measured x2, estimated, measured
    c->status = {0, 0x08000000, 0x08000000, 64, 0, 1, 0x08000000, 0};
    store_.settings.writeCalculationStatus = true;
    ASSERT_EQ(Write(s, s + 1), com::S_OK);
    dao::Database d(db_->ConnectString());
    dao::Recordset r = d.OpenRecordset("select datestart, dateend, status from channelcalcstatus where rid = 7 and "
                                       "logicalchan = 1 order by datestart, status");
    std::string out;
    for (; !r.IsEOF(); r.MoveNext()) {
        double a = 0, b = 0;
        DateOfValue(r.Field(0), a);
        DateOfValue(r.Field(1), b);
        out += std::to_string(std::lround((a - s) / kMinute)) + "-" + std::to_string(std::lround((b - s) / kMinute)) +
               ":" + std::to_string(r.Field(2).ToInt32()) + " ";
    }
    // The missing interval (45-60) is written as missing: status 3 over it.
    EXPECT_EQ(out, "0-15:5 15-45:4 45-60:3 60-90:5 90-105:4 105-120:5 ");
}

KB_WRITE_BACKENDS(WriteIntervals);

}  // namespace
