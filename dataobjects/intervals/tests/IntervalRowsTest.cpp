/*
 * Lays recordset rows of 24 value and status slots into prepared result channels and checks where
 * each slot lands. A test inserts rows, builds the results with Channel, lists them per recorder
 * and channel in a RequestedChannelSet, and calls Read, which passes an ordered recordset to the
 * store's fetcher. Results must have their arrays before the read, since the reader fills them and
 * fails where they are lacking. The request gives the interval lengths by start time and so
 * decides the time of each slot.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/tests/StoreConnection.h"
#include "platform/ado/Ado.h"
#include "platform/ado/Recordset.h"
#include "platform/testing/TestDatabases.h"
#include "dataobjects/intervals/tests/TestDates.h"

namespace {

using intervals::IntervalDaySet;
using intervals::RequestedChannel;
using intervals::RequestedChannelSet;
using intervals::ResultChannel;
using testsupport::Backend;

using intervalstest::kJan15;

// Builds only what the row reader needs: a bare table and a store started with a connection, with
// no engine or dictionary.
class IntervalRows : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_introws");
        c_ = intervalstest::OpenStoreConnection(db_->ConnectString());
        // The columns stand in the order Insert writes them: recorder, channel, time, then 24
        // pairs of value and status. Insert names no columns, so the two must change together.
        std::string sql = "create table intervaldata (rid integer, logicalchan smallint, gmt timestamp";
        for (int i = 1; i <= 24; ++i)
            sql += ", value" + std::to_string(i) + " double precision, status" + std::to_string(i) + " integer";
        c_->Execute(sql + ")");
        store_.init(nullptr, c_.Get(), nullptr, nullptr, nullptr, nullptr, false, 207);
    }
    // A row whose slot i holds base + i with status i; a slot of `nullSlot` holds NULL with status 7.
    void Insert(int rid, int chan, const char* gmt, double base, int nullSlot = -1) {
        std::string sql = "insert into intervaldata values (" + std::to_string(rid) + ", " + std::to_string(chan) +
                          ", '" + gmt + "'";
        for (int i = 0; i < 24; ++i) {
            // Using the slot number as status makes a shifted or swapped slot visible. The six
            // decimals of to_string are enough for the bases used here, such as 10.5 and 0.25.
            sql += i == nullSlot ? ", NULL, 7" : ", " + std::to_string(base + i) + ", " + std::to_string(i);
        }
        c_->Execute(sql + ")");
    }
    // A result channel of `count` intervals of `length` seconds from `start`.
    void Channel(IntervalDaySet& set, int row, double start, int length, int count) {
        // The day has to exist before its channel, and the length and times must be set before the
        // intervals are counted. The last two calls give the channel its arrays.
        set.get_day(row, true);
        intervals::ChannelEntry* c = set.get_channel(row, 0, true);
        c->intervallength.Set(length);
        c->gmtStart = start;
        c->gmtEnd = start + count * length / 86400.0;
        // An ASSERT in a helper leaves only the helper. The test itself goes on, and its own
        // checks have to notice a channel that was not set up.
        ASSERT_TRUE(set.compute_interval_count(row, 0, false, -1));
        ASSERT_TRUE(set.fill_channel(row, 0, 0.0, 0, 64, false));
    }
    static ResultChannel For(int row) {
        ResultChannel r;
        r.row = row;
        r.channels = {0};
        return r;
    }
    // Sorts by recorder, channel and time, so the rows of a channel arrive together and in time
    // order, over a cursor that only moves forward.
    com::HRESULT Read(IntervalDaySet& set, RequestedChannelSet& channels) {
        com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
        rs->Open("select * from intervaldata order by rid, logicalchan, gmt", c_.Get(), ado::adOpenForwardOnly,
                 ado::adLockReadOnly);
        return store_.fetcher.read_interval_rows(rs.Get(), set, channels, nullptr);
    }

    // Members are destroyed in reverse order: the store first, then the connection, then the
    // database they use.
    std::unique_ptr<testsupport::FreshDatabase> db_;
    com::Ptr<ado::Connection> c_;
    intervals::IntervalDataStore store_;
};

TEST_P(IntervalRows, ANullValueReadsAsZeroWithStatus64AndOtherChannelsAreSkipped) {
    // 24 quarter hours fill six hours, so the second row continues the first and both together
    // fill the 48 places. The other two rows share either the recorder or the channel number with
    // the request, so matching on one alone would let them in.
    Insert(100, 1, "2007-01-15 00:00:00", 10.5, 2);
    Insert(100, 1, "2007-01-15 06:00:00", 100.5);
    Insert(100, 2, "2007-01-15 00:00:00", 500.5);
    Insert(200, 1, "2007-01-15 00:00:00", 900.5);
    IntervalDaySet set;
    Channel(set, 0, kJan15, 900, 48);
    RequestedChannelSet channels;
    RequestedChannel& rc = channels[{100, 1}];
    rc.rid = 100;
    rc.logicalchan = 1;
    rc.intervalLengths[0.0] = 900;
    rc.cutResults.push_back(For(0));
    ASSERT_EQ(Read(set, channels), com::S_OK);

    const intervals::ChannelEntry* c = set.get_channel(0, 0, false);
    ASSERT_EQ(c->values.size(), 48u);
    EXPECT_EQ(c->values[0], 10.5);
    EXPECT_EQ(c->status[1], 1);
    EXPECT_EQ(c->values[2], 0.0) << "NULL";
    EXPECT_EQ(c->status[2], 64) << "whatever the status column holds";
    // Slot 23 holds 10.5 + 23. Place 47 is slot 23 of the second row, 100.5 + 23.
    EXPECT_EQ(c->values[23], 33.5);
    EXPECT_EQ(c->values[24], 100.5) << "the second row follows";
    EXPECT_EQ(c->values[47], 123.5);
}

TEST_P(IntervalRows, ARowSplitsWhereTheIntervalLengthChanges) {
    // 900 s until 02:00, then 300 s: slots 0-7 are quarter hours, 8-23 five minutes.
    Insert(100, 1, "2007-01-15 00:00:00", 0.25);
    Insert(100, 1, "2007-01-14 00:00:00", 77);  // before the first length entry: ignored
    IntervalDaySet set;
    // Eight quarter hours end at 02:00, where the second result begins, and 16 five-minute
    // intervals take it to 03:20. One stored row thus fills both results exactly.
    Channel(set, 0, kJan15, 900, 8);
    Channel(set, 1, kJan15 + 2.0 / 24, 300, 16);
    RequestedChannelSet channels;
    RequestedChannel& rc = channels[{100, 1}];
    rc.rid = 100;
    rc.logicalchan = 1;
    // Each key is the time from which its length holds. Slot 8 begins at 02:00 only because the
    // eight slots before it were counted at 900 seconds.
    rc.intervalLengths[kJan15] = 900;
    rc.intervalLengths[kJan15 + 2.0 / 24] = 300;
    rc.cutResults = {For(0), For(1)};
    ASSERT_EQ(Read(set, channels), com::S_OK);

    const intervals::ChannelEntry* quarter = set.get_channel(0, 0, false);
    const intervals::ChannelEntry* five = set.get_channel(1, 0, false);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(quarter->values[static_cast<size_t>(i)], 0.25 + i) << i;
        EXPECT_EQ(quarter->status[static_cast<size_t>(i)], i) << i;
    }
    for (int i = 0; i < 16; ++i) {
        // The second result starts at its own index 0 with slot 8 of the row, so its values begin
        // at 0.25 + 8.
        EXPECT_EQ(five->values[static_cast<size_t>(i)], 8.25 + i) << "slot " << 8 + i;
        EXPECT_EQ(five->status[static_cast<size_t>(i)], 8 + i);
    }
}

// A result a row cannot be laid into (here a sink whose arrays no batch
// allocated) fails the read; every other result still has each row.
TEST_P(IntervalRows, AResultThatRefusesARowFailsTheReadAndTheOthersKeepTheirRows) {
    Insert(200, 1, "2007-01-15 00:00:00", 10.5);
    Insert(200, 1, "2007-01-15 06:00:00", 100.5);
    // The same rows are read with a complete sink first, which shows that the failure in the
    // second pass comes from the lacking arrays alone.
    for (const bool refusing : {false, true}) {
        SCOPED_TRACE(refusing ? "the sink has no arrays" : "the sink has its arrays");
        IntervalDaySet set;
        Channel(set, 0, kJan15, 900, 48);
        // The sink gets the same length and the same twelve hours as the other result, but its
        // intervals are not counted or filled, so it has no arrays.
        if (refusing) {
            set.get_day(1, true);
            intervals::ChannelEntry* sink = set.get_channel(1, 0, true);
            sink->intervallength.Set(900);
            sink->gmtStart = kJan15;
            sink->gmtEnd = kJan15 + 0.5;
        } else {
            Channel(set, 1, kJan15, 900, 48);
        }
        RequestedChannelSet channels;
        RequestedChannel& rc = channels[{200, 1}];
        rc.rid = 200;
        rc.logicalchan = 1;
        rc.combined = true;
        rc.intervalLengths[0.0] = 900;
        rc.combinedResults.push_back(For(1));
        rc.cutResults.push_back(For(0));
        // The failing result must show in the return value, although the rest of the rows can
        // still be laid out.
        EXPECT_EQ(Read(set, channels), refusing ? com::E_FAIL : com::S_OK);
        const intervals::ChannelEntry* own = set.get_channel(0, 0, false);
        ASSERT_EQ(own->values.size(), 48u);
        // The statuses start again with each row, hence the remainder by 24. All 48 are checked
        // because giving up at the sink's first failure would lose the second row here.
        for (size_t i = 0; i < 48; ++i) EXPECT_EQ(own->status[i], static_cast<int32_t>(i % 24)) << i;
        EXPECT_EQ(own->values[47], 123.5);
        if (!refusing) {
            EXPECT_EQ(set.get_channel(1, 0, false)->values[47], 123.5);
        }
    }
}

// Runs the suite on both backends, with the backend's name in the test name so that a failure
// shows where it happened.
INSTANTIATE_TEST_SUITE_P(Backends, IntervalRows, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
