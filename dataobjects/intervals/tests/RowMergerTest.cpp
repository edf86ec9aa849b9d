/*
 * Checks how the channels of a request's results are merged into a stored interval row of 24 value
 * and status slots. A test lays channels in an interval set, points a requested channel's cut
 * results at them, describes the row's time span and segments, and calls the merge. The merge
 * overwrites the arrays in place, reports on the row in its outcome and records the changed and
 * missing times in the result's item. Two suites also need a database: one puts the merged cells
 * into a real record, the other converts the row's start to local time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/tests/StoreConnection.h"
#include "platform/ado/Ado.h"
#include "platform/ado/Recordset.h"
#include "dataobjects/intervals/tests/FetchFixture.h"
#include "dataobjects/intervals/tests/RegistrationFixture.h"
#include "platform/testing/TestDatabases.h"
#include "dataobjects/intervals/tests/TestDates.h"

namespace {

using intervals::IntervalDaySet;
using intervals::MergeOutcome;
using intervals::MergeRow;
using intervals::RequestedChannel;
using intervals::ResultChannel;
using intervals::RowArrays;

using intervalstest::kJan15;
using intervalstest::kHour;

// A main-set channel of `count` intervals of `length` s from `start`, value
// base + i with status 0, except the intervals of `missingFrom`..`missingTo`.
void Channel(IntervalDaySet& set, int row, double start, int length, int count, double base, int missingFrom = -1,
             int missingTo = -1) {
    // The end follows from the count: 12 intervals of 900 s are 0.125 day, or three hours. A
    // failed ASSERT below only leaves this helper, not the test that called it.
    intervalstest::PlanChannel(set, row, 100, 1, start, start + count * length / 86400.0, length);
    intervals::ChannelEntry* c = set.get_channel(row, 0, false);
    ASSERT_TRUE(set.compute_interval_count(row, 0, false, -1));
    // Count first, then fill: after both calls the arrays hold the `count` slots that the loop
    // indexes.
    ASSERT_TRUE(set.fill_channel(row, 0, 0.0, 0, 0, false));
    for (int i = 0; i < count; ++i) {
        const size_t s = static_cast<size_t>(i);
        // With the defaults of -1 for both bounds no index satisfies the second comparison, so
        // nothing is missing.
        const bool missing = i >= missingFrom && i <= missingTo;
        c->values[s] = missing ? 0.0 : base + i;
        // 64 is the status these tests use for an interval without data; 0 goes with a value.
        c->status[s] = missing ? 64 : 0;
    }
}

// A result names its channel by row and index and holds no data, so the set passed to the merge
// must be the one these indexes were made for.
ResultChannel For(int row) {
    ResultChannel r;
    r.row = row;
    r.channels = {0};
    return r;
}

// Stored slots: value 1000 + i, status 0; slots from `emptyFrom` on hold no data.
RowArrays Stored(int emptyFrom = 24) {
    // The default of 24 lies past the last slot, so every slot then holds data.
    RowArrays a;
    for (int i = 0; i < 24; ++i) {
        const size_t s = static_cast<size_t>(i);
        a.values[s] = i < emptyFrom ? 1000.0 + i : 0.0;
        a.status[s] = i < emptyFrom ? 0 : 64;
    }
    return a;
}

TEST(RowMerger, TheChannelsDataReplacesTheSlotsItCoversAndItsItemRecordsWhatChanged) {
    // A row of quarter hours from 00:00; the channel holds 02:00-05:00 with
    // 03:00-03:30 missing; slot 13 already holds what the channel has.
    IntervalDaySet set;
    // 02:00 is slot 8 of the row, so channel interval i lands in slot 8 + i, and the missing
    // intervals 4 and 5 in slots 12 and 13.
    Channel(set, 0, kJan15 + 2 * kHour, 900, 12, 500.0, 4, 5);
    set.get_channel(0, 0, false)->values[5] = 0.0;
    RequestedChannel rc;
    rc.cutResults.push_back(For(0));
    intervals::IntervalDataStore store;
    RowArrays a = Stored(20);
    a.values[13] = 505.0;  // channel interval 5 is missing: status differs, so it still changes
    a.values[9] = 501.0;   // channel interval 1, equal value and status: unchanged
    // The row runs six hours, which is 24 quarter hours. A segment gives its first slot, its
    // interval length in seconds and its start time.
    MergeRow row{&rc, kJan15, kJan15 + 6 * kHour, {{0, 900, kJan15}}};
    MergeOutcome out;
    ASSERT_EQ(store.writer.merge_interval_row(row, set, a, out), com::S_OK);
    EXPECT_TRUE(out.touched);
    EXPECT_TRUE(out.localTime.null) << "the row has no zone";
    for (int i = 0; i < 24; ++i) {
        const size_t s = static_cast<size_t>(i);
        if (i < 8 || i >= 20) {
            // Compared with a fresh copy of the stored arrays: slots outside the channel's range
            // keep both value and status.
            EXPECT_EQ(a.values[s], Stored(20).values[s]) << i;
            EXPECT_EQ(a.status[s], Stored(20).status[s]) << i;
        } else if (i == 12 || i == 13) {
            // A missing interval also replaces what was stored: the slot loses its value and takes
            // status 64.
            EXPECT_EQ(a.values[s], 0.0) << i;
            EXPECT_EQ(a.status[s], 64) << i;
        } else {
            EXPECT_EQ(a.values[s], 500.0 + i - 8) << i;
            EXPECT_EQ(a.status[s], 0) << i;
        }
    }
    const intervals::ResultChannelItem& item = rc.cutResults[0].items.at(0);
    // The changed range runs from the first changed slot to the last. Slot 9 inside it is equal
    // and does not split it.
    EXPECT_NEAR(item.changedStart.value, kJan15 + 2 * kHour, 1e-9) << "slot 8 changed";
    // Ends are exclusive: slot 19 starts at 04:45 and ends at 05:00.
    EXPECT_NEAR(item.changedEnd.value, kJan15 + 5 * kHour, 1e-9) << "through slot 19";
    EXPECT_TRUE(item.existingChanged.value) << "slots 8-19 held data before";
    ASSERT_EQ(item.missing.size(), 1u);
    // Neighbouring missing intervals join into one range: 02:00 plus four quarter hours is 03:00,
    // and two more make 03:30.
    EXPECT_NEAR(item.missing[0].start.value, kJan15 + 3 * kHour, 1e-9);
    EXPECT_NEAR(item.missing[0].end.value, kJan15 + 3.5 * kHour, 1e-9);
}

TEST(RowMerger, OnlySlotsThatHeldNoDataChangedIsNotExistingDataChanged) {
    IntervalDaySet set;
    // Four quarter hours from 05:00 fall on slots 20 to 23, exactly those that Stored(20) leaves
    // without data.
    Channel(set, 0, kJan15 + 5 * kHour, 900, 4, 7.0);
    RequestedChannel rc;
    rc.cutResults.push_back(For(0));
    intervals::IntervalDataStore store;
    RowArrays a = Stored(20);
    MergeRow row{&rc, kJan15, kJan15 + 6 * kHour, {{0, 900, kJan15}}};
    MergeOutcome out;
    ASSERT_EQ(store.writer.merge_interval_row(row, set, a, out), com::S_OK);
    const intervals::ResultChannelItem& item = rc.cutResults[0].items.at(0);
    EXPECT_NEAR(item.changedStart.value, kJan15 + 5 * kHour, 1e-9);
    // Either form counts as no: the merge may leave the flag null or set it to false.
    EXPECT_TRUE(item.existingChanged.null || !item.existingChanged.value);
    EXPECT_EQ(a.values[20], 7.0);
    EXPECT_EQ(a.status[23], 0);
}

TEST(RowMerger, EachSegmentTakesOnlyTheChannelOfItsOwnLength) {
    // 900 s until 02:00, then 300 s: slots 0-7 quarter hours, 8-23 five minutes.
    IntervalDaySet set;
    Channel(set, 0, kJan15, 900, 8, 100.0);
    Channel(set, 1, kJan15 + 2 * kHour, 300, 16, 200.0);
    RequestedChannel rc;
    rc.cutResults = {For(0), For(1)};
    intervals::IntervalDataStore store;
    RowArrays a;
    // Status 64 throughout makes this a row that holds no data yet.
    a.status.fill(64);
    // The row ends at 03:20, as 16 intervals of 300 s are 80 minutes. The second segment begins at
    // slot 8, so its interval i goes to slot 8 + i.
    MergeRow row{&rc, kJan15, kJan15 + 2 * kHour + 16 * 300 / 86400.0, {{0, 900, kJan15}, {8, 300, kJan15 + 2 * kHour}}};
    MergeOutcome out;
    ASSERT_EQ(store.writer.merge_interval_row(row, set, a, out), com::S_OK);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a.values[static_cast<size_t>(i)], 100.0 + i) << i;
    for (int i = 8; i < 24; ++i) EXPECT_EQ(a.values[static_cast<size_t>(i)], 200.0 + i - 8) << i;
    EXPECT_NEAR(rc.cutResults[1].items.at(0).changedStart.value, kJan15 + 2 * kHour, 1e-9);
}

TEST(RowMerger, ARowNoChannelReachesIsNotTouchedAndSecondSetChannelsAreLeftOut) {
    IntervalDaySet set;
    // Starts at 06:00, the row's exclusive end, so it meets the row without overlapping it.
    Channel(set, 0, kJan15 + 6 * kHour, 900, 4, 1.0);
    Channel(set, 1, kJan15, 900, 4, 2.0);
    RequestedChannel rc;
    rc.cutResults = {For(0), For(1)};
    // This channel does cover slots 0 to 3. Only the flag keeps it out; otherwise slot 0 would
    // become 2.0 instead of staying 1000.
    rc.cutResults[1].secondSet = true;
    intervals::IntervalDataStore store;
    RowArrays a = Stored();
    MergeRow row{&rc, kJan15, kJan15 + 6 * kHour, {{0, 900, kJan15}}};
    MergeOutcome out;
    ASSERT_EQ(store.writer.merge_interval_row(row, set, a, out), com::S_OK);
    EXPECT_FALSE(out.touched);
    EXPECT_EQ(a.values[0], 1000.0);
}

TEST(RowMerger, TheAdjustmentMultipliesTheValuesWritten) {
    IntervalDaySet set;
    Channel(set, 0, kJan15, 900, 24, 10.0);
    set.get_channel(0, 0, false)->adjustment.Set(2.0);
    RequestedChannel rc;
    rc.cutResults.push_back(For(0));
    intervals::IntervalDataStore store;
    RowArrays a = Stored();
    MergeRow row{&rc, kJan15, kJan15 + 6 * kHour, {{0, 900, kJan15}}};
    MergeOutcome out;
    ASSERT_EQ(store.writer.merge_interval_row(row, set, a, out), com::S_OK);
    EXPECT_EQ(a.values[0], 20.0);
    // Interval 23 holds 10 + 23 = 33, doubled to 66.
    EXPECT_EQ(a.values[23], 66.0);
}

TEST(RowMerger, SlotsBeyondTheRowAreRefused) {
    IntervalDaySet set;
    // 32 quarter hours match the eight-hour row below, so the merge has data for slots past the 24
    // that the arrays have.
    Channel(set, 0, kJan15, 900, 32, 1.0);
    RequestedChannel rc;
    rc.cutResults.push_back(For(0));
    intervals::IntervalDataStore store;
    RowArrays a = Stored();
    // A segment list that claims 8 h of quarter hours in a row of 24 slots.
    MergeRow row{&rc, kJan15, kJan15 + 8 * kHour, {{0, 900, kJan15}}};
    MergeOutcome out;
    EXPECT_EQ(store.writer.merge_interval_row(row, set, a, out), com::E_FAIL);
}

// Carries only the backend; the test opens its own database, as it needs a table with all 24 value
// and status columns.
class RowMergerRecord : public ::testing::TestWithParam<testsupport::Backend> {};

TEST_P(RowMergerRecord, ATouchedRowHasItsValuesStatusesAndLocalTimePut) {
    // Declared first so that it is destroyed last, after the connection and recordset that use the
    // database.
    testsupport::FreshDatabase db(GetParam(), "kb_rowmerge");
    com::Ptr<ado::Connection> c = intervalstest::OpenStoreConnection(db.ConnectString());
    // PostgreSQL reserves the word localtime.
    std::string sql = "create table intervaldata (rid integer primary key, gmt timestamp, \"localtime\" timestamp";
    std::string row = "insert into intervaldata values (1, '2007-01-15 00:00:00', NULL";
    for (int i = 1; i <= 24; ++i) {
        // Columns count from 1 and array slots from 0: value1 is slot 0 and value24 is slot 23.
        sql += ", value" + std::to_string(i) + " double precision, status" + std::to_string(i) + " integer";
        row += i == 24 ? ", NULL, 64" : ", 1, 0";
    }
    c->Execute(sql + ")");
    c->Execute(row + ")");
    IntervalDaySet set;
    // The last interval missing, as the row holds it: its cells are not written.
    Channel(set, 0, kJan15, 900, 24, 3.0, 23, 23);
    RequestedChannel rc;
    rc.cutResults.push_back(For(0));
    intervals::IntervalDataStore store;
    store.init(nullptr, c.Get(), nullptr, nullptr, nullptr, nullptr, false, 207);
    com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
    // The lock type must allow changes, because the merge puts cells into this recordset's current
    // record.
    rs->Open("select * from intervaldata", c.Get(), ado::adOpenStatic, ado::adLockOptimistic);
    RowArrays a;
    // The arrays repeat what the record holds, since the merge judges a slot as changed against
    // them and writes only the changed cells.
    a.values.fill(1.0);
    a.values[23] = 0.0;
    a.status[23] = 64;
    MergeRow r{&rc, kJan15, kJan15 + 6 * kHour, {{0, 900, kJan15}}};
    bool touched = false;
    ASSERT_EQ(store.writer.merge_interval_record(rs.Get(), r, set, a, &touched), com::S_OK);
    ASSERT_TRUE(touched);
    // The merge only puts the cells into the record; the caller has to call Update to store them.
    rs->Update();
    rs->Close();
    // Selected anew, so the checks see what the database stored and not what the recordset still
    // held.
    rs->Open("select * from intervaldata", c.Get(), ado::adOpenForwardOnly, ado::adLockReadOnly);
    EXPECT_EQ(rs->Fields("value1").Double(), 3.0);
    // value23 is interval 22, and 3 + 22 = 25.
    EXPECT_EQ(rs->Fields("value23").Double(), 25.0);
    // Still NULL proves the cell was skipped: a write would have stored the array's 0.0.
    EXPECT_TRUE(rs->Fields("value24").Value().IsNull());
    EXPECT_EQ(rs->Fields("status24").Double(), 64.0);
    EXPECT_TRUE(rs->Fields("localtime").Value().IsNull()) << "a row without a zone keeps its local time";
}

INSTANTIATE_TEST_SUITE_P(Backends, RowMergerRecord,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace

namespace {

// Takes a store with its zone data from the fixture; the plain tests above make do with a store
// that has no connection, as their rows have no zone to convert to.
class RowMergerZone : public intervalstest::StoreDatabase {
protected:
    std::string Tag() const override { return "kb_rowmergezone"; }
};

TEST_P(RowMergerZone, TheRowsLocalTimeIsItsStartInTheResultRowsZone) {
    IntervalDaySet set;
    Channel(set, 0, kJan15, 900, 24, 3.0);
    // The zone comes from the set's row that the result points at, as MergeRow has none of its
    // own.
    set.get_day(0, false)->timeZone.Set(7);
    RequestedChannel rc;
    rc.cutResults.push_back(For(0));
    RowArrays a;
    MergeRow row{&rc, kJan15, kJan15 + 6 * kHour, {{0, 900, kJan15}}};
    MergeOutcome out;
    ASSERT_EQ(store_.writer.merge_interval_row(row, set, a, out), com::S_OK);
    ASSERT_FALSE(out.localTime.null);
    // Midnight on 15 January less seven hours is 17:00 on the 14th.
    EXPECT_NEAR(out.localTime.value, kJan15 - 7 * kHour, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Backends, RowMergerZone,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
