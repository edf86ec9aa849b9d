/*
 * Checks how stored interval rows become value and status arrays, on SQLite and PostgreSQL, and
 * how the select text for those rows is built. A test seeds rows of 24 intervals, plans result
 * channels in a day set, requests the recorder channel that feeds them, and runs the fetch; the
 * results are then read from the planned channels or from the captured log. Plan and request must
 * agree on row numbers, since the request names its targets by row. The last two tests need no
 * database: they call the query builder directly and compare its text and row estimate.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/core/Results.h"
#include "dataobjects/intervals/Fetch.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/tests/CaptureLog.h"
#include "dataobjects/intervals/tests/FetchFixture.h"
#include "dataobjects/intervals/tests/StoreConnection.h"
#include "platform/ado/Ado.h"
#include "platform/ado/Recordset.h"
#include "platform/testing/TestDatabases.h"
#include "dataobjects/intervals/tests/TestDates.h"

namespace {

using intervals::IntervalDaySet;
using intervals::RequestedChannelSet;
using intervalstest::PlanChannel;
using intervalstest::Request;
using intervalstest::SeededValue;
using intervalstest::SeedRows;

using intervalstest::kJan15;
using intervalstest::kHour;

class Fetch : public ::testing::TestWithParam<testsupport::Backend> {
protected:
    // The order matters: the connection needs the fresh database, the table needs the connection,
    // and the store is given both the connection and the address of log_, where CaptureLog's
    // messages are found afterwards.
    void SetUp() override {
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_fetch");
        c_ = intervalstest::OpenStoreConnection(db_->ConnectString());
        intervalstest::CreateIntervalDataTable(c_.Get());
        store_.init(nullptr, c_.Get(), nullptr, nullptr, intervalstest::CaptureLog, &log_, false, 207);
    }
    com::HRESULT Run(IntervalDaySet& set, RequestedChannelSet& channels, bool forUpdate = false,
                     com::Ptr<ado::Recordset>* out = nullptr) {
        return store_.fetcher.fetch_intervals(set, channels, {}, forUpdate, out);
    }
    // Recorder 100's channel 1 planned at 900 s over [start, end) on row 0, and fetched.
    com::HRESULT FetchChannel(IntervalDaySet& set, RequestedChannelSet& channels, double start, double end) {
        PlanChannel(set, 0, 100, 1, start, end, 900);
        // The key of intervalLengths is the GMT time from which a length holds, so 0.0 makes 900 s
        // hold from the start.
        Request(channels, 100, 1, {0}).intervalLengths[0.0] = 900;
        return Run(set, channels);
    }
    // Counts the captured messages that begin with the prefix. A message shorter than the prefix
    // compares unequal and is not counted.
    int Logged(const std::string& prefix) const {
        return static_cast<int>(std::count_if(log_.begin(), log_.end(), [&](const intervals::LogMessage& m) {
            return m.text.compare(0, prefix.size(), prefix) == 0;
        }));
    }

    // Members are destroyed in reverse order, so the store and then the connection go before the
    // database they use. Keep db_ first.
    std::unique_ptr<testsupport::FreshDatabase> db_;
    com::Ptr<ado::Connection> c_;
    std::vector<intervals::LogMessage> log_;
    intervals::IntervalDataStore store_;
};

TEST_P(Fetch, TwoDaysOfOneChannelAreTheSeededValuesAndANullValueIsMissing) {
    // The first index of -96 makes Jan 15 00:00 interval 0, so the expected values need no offset.
    // The NULL position counts from the first seeded interval instead: 96 + 5 is slot 5 of Jan 15.
    // The days on either side of the range would show up as shifted or surplus values if the fetch
    // did not cut them off.
    SeedRows(c_.Get(), 100, 1, kJan15 - 1, 900, 96 * 4, -96, 96 + 5);  // Jan 14 to 17; Jan 15 slot 5 NULL
    SeedRows(c_.Get(), 100, 2, kJan15, 900, 192);                      // another channel, not asked for
    IntervalDaySet set;
    RequestedChannelSet channels;
    ASSERT_EQ(FetchChannel(set, channels, kJan15, kJan15 + 2), com::S_OK);

    const intervals::ChannelEntry* c = set.get_channel(0, 0, false);
    ASSERT_EQ(c->values.size(), 192u);
    for (int i = 0; i < 192; ++i) {
        const size_t s = static_cast<size_t>(i);
        if (i == 5) {
            EXPECT_EQ(c->values[s], 0.0);
            EXPECT_EQ(c->status[s], 64) << "NULL reads as no data, whatever its status column holds";
        } else {
            EXPECT_EQ(c->values[s], SeededValue(1, i)) << i;
            EXPECT_EQ(c->status[s], 0) << i;
        }
    }
    EXPECT_EQ(channels.begin()->second.state, intervals::kFetchReleased);
}

TEST_P(Fetch, ARowIsSplitWhereTheIntervalLengthChanges) {
    // 900 s until 02:00, then 300 s: the row at 00:00 holds 8 quarter hours
    // and 16 five-minute intervals; the next row starts at 03:20.
    SeedRows(c_.Get(), 100, 2, kJan15, 900, 24);
    // 8 * 15 + 16 * 5 = 200 minutes, hence the start at 03:20. Numbering goes on at 24, so the
    // five-minute result takes intervals 8 to 23 from the first row and 24 to 31 from this one.
    SeedRows(c_.Get(), 100, 2, kJan15 + 200.0 / 1440, 300, 24, 24);
    IntervalDaySet set;
    PlanChannel(set, 0, 100, 2, kJan15, kJan15 + 2 * kHour, 900);
    PlanChannel(set, 1, 100, 2, kJan15 + 2 * kHour, kJan15 + 4 * kHour, 300);
    RequestedChannelSet channels;
    intervals::RequestedChannel& rc = Request(channels, 100, 2, {0, 1});
    rc.intervalLengths[0.0] = 900;
    // The second entry is what makes the fetch change its step inside the stored row; its key has
    // to match the boundary between the two planned channels.
    rc.intervalLengths[kJan15 + 2 * kHour] = 300;
    ASSERT_EQ(Run(set, channels), com::S_OK);

    const intervals::ChannelEntry* quarter = set.get_channel(0, 0, false);
    const intervals::ChannelEntry* five = set.get_channel(1, 0, false);
    ASSERT_EQ(quarter->values.size(), 8u);
    ASSERT_EQ(five->values.size(), 24u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(quarter->values[static_cast<size_t>(i)], SeededValue(2, i)) << i;
    for (int j = 0; j < 24; ++j) {
        EXPECT_EQ(five->values[static_cast<size_t>(j)], SeededValue(2, 8 + j)) << j;
        EXPECT_EQ(five->status[static_cast<size_t>(j)], 0) << j;
    }
}

TEST_P(Fetch, EachChannelGetsAQueryOfItsOwnWhenOneRowFillsABatch) {
    SeedRows(c_.Get(), 100, 1, kJan15, 900, 96);
    SeedRows(c_.Get(), 200, 3, kJan15, 900, 96);
    for (int limit : {10000, 1}) {
        SCOPED_TRACE(limit);
        // The fixture's log and store live through both passes, so the messages of the first pass
        // must go before those of the second are counted.
        log_.clear();
        // A day of quarter hours is four stored rows per channel. Both channels fit in one batch
        // under a limit of 10000, while under a limit of 1 the first channel alone fills a batch
        // and the second starts another.
        store_.settings.mostRowsPerQuery = limit;
        store_.context.log().SetTrace(true);
        IntervalDaySet set;
        PlanChannel(set, 0, 100, 1, kJan15, kJan15 + 1, 900);
        PlanChannel(set, 1, 200, 3, kJan15, kJan15 + 1, 900);
        RequestedChannelSet channels;
        Request(channels, 100, 1, {0}).intervalLengths[0.0] = 900;
        Request(channels, 200, 3, {1}).intervalLengths[0.0] = 900;
        ASSERT_EQ(Run(set, channels), com::S_OK);
        EXPECT_EQ(Logged("Building interval data query"), limit == 1 ? 2 : 1) << "batches";
        EXPECT_EQ(Logged("Allocating interval data arrays"), limit == 1 ? 2 : 1) << "batches";
        // PostgreSQL would sort a union's rows whole: a read there is a select
        // a channel, those of few rows sent together as one statement.
        EXPECT_EQ(Logged("Fetching interval data from database"), limit == 1 ? 2 : 1);
        EXPECT_EQ(set.get_channel(0, 0, false)->values[95], SeededValue(1, 95));
        EXPECT_EQ(set.get_channel(1, 0, false)->values[95], SeededValue(3, 95));
    }
}

TEST_P(Fetch, AChannelWithoutRowsHasNoData) {
    SeedRows(c_.Get(), 100, 1, kJan15, 900, 96);
    IntervalDaySet set;
    PlanChannel(set, 0, 100, 1, kJan15, kJan15 + 1, 900);
    PlanChannel(set, 1, 100, 4, kJan15, kJan15 + 1, 900);
    RequestedChannelSet channels;
    Request(channels, 100, 1, {0}).intervalLengths[0.0] = 900;
    Request(channels, 100, 4, {1}).intervalLengths[0.0] = 900;
    EXPECT_EQ(Run(set, channels), com::S_OK);
    const intervals::ChannelEntry* empty = set.get_channel(1, 0, false);
    // The arrays are allocated at full length even though no row arrives, and status 64 is what
    // tells these intervals from real zeros.
    ASSERT_EQ(empty->status.size(), 96u);
    EXPECT_TRUE(std::all_of(empty->status.begin(), empty->status.end(), [](int32_t s) { return s == 64; }));
    EXPECT_EQ(set.get_channel(0, 0, false)->values[10], SeededValue(1, 10)) << "the stored rows are read";
}

TEST_P(Fetch, ChannelFactorsMultiplyTheIntervalsFromTheirDateOn) {
    SeedRows(c_.Get(), 100, 1, kJan15, 900, 192);
    auto factors = std::make_unique<intervals::ChannelFactorSet>(&store_.context);
    // Channel 1, factor 7, valid from Jan 16 with value 2. The range starts a day earlier, so
    // intervals 0 to 95 stay as stored and interval 96 turns from 1024 into 2048. The adjustment
    // argument set below has to name the same factor number.
    factors->add(1, 7, kJan15 + 1, 2.0);
    store_.definitions.channelFactors[100] = std::move(factors);
    store_.settings.adjustmentFactors = true;
    store_.settings.adjFactorArg = 7;
    IntervalDaySet set;
    RequestedChannelSet channels;
    ASSERT_EQ(FetchChannel(set, channels, kJan15, kJan15 + 2), com::S_OK);
    const intervals::ChannelEntry* c = set.get_channel(0, 0, false);
    EXPECT_EQ(c->values[95], SeededValue(1, 95)) << "before the first factor";
    EXPECT_EQ(c->values[96], 2 * SeededValue(1, 96));
    EXPECT_EQ(c->values[191], 2 * SeededValue(1, 191));
    EXPECT_EQ(Logged("Cannot adjust by channel factor 7: REC100 chan. 1"), 1) << "the day without a factor";
}

TEST_P(Fetch, TheCompletenessCheckReportsTheMissingRunsAndTheRecorder) {
    SeedRows(c_.Get(), 100, 1, kJan15, 900, 96, 0, 5);  // slot 5 NULL, and nothing from Jan 16 on
    store_.settings.completenessCheck = true;
    // A NULL interval reads as status 64, as does one without a row, so this one status covers
    // both kinds of gap.
    store_.settings.missingStatuses = {64};
    IntervalDaySet set;
    RequestedChannelSet channels;
    ASSERT_EQ(FetchChannel(set, channels, kJan15, kJan15 + 2), com::S_OK);
    const auto it = std::find_if(log_.begin(), log_.end(), [](const intervals::LogMessage& m) {
        return m.text.rfind("Missing intervals in channel 'REC100.1' on ", 0) == 0;
    });
    ASSERT_NE(it, log_.end());
    // The runs are slot 5 of Jan 15 and the whole of Jan 16. They are not adjacent, so they are
    // listed separately, and two entries have one comma between them.
    EXPECT_EQ(std::count(it->text.begin(), it->text.end(), ','), 1) << it->text << ": two runs";
    EXPECT_EQ(Logged("Recorder REC100 will not be exported"), 1);
    EXPECT_TRUE(set.get_day(0, false)->incomplete.value);
}

TEST_P(Fetch, SecondSetArraysGoOnceReadAndMainSetOnesStay) {
    SeedRows(c_.Get(), 100, 1, kJan15, 900, 96);
    IntervalDaySet set, second;
    PlanChannel(set, 0, 100, 1, kJan15, kJan15 + 1, 900);
    PlanChannel(second, 0, 100, 1, kJan15, kJan15 + 1, 900);
    RequestedChannelSet channels;
    intervals::RequestedChannel& rc = Request(channels, 100, 1, {0});
    rc.intervalLengths[0.0] = 900;
    // A second target on the same requested channel: one read fills row 0 of both sets. The second
    // set serves as input to calculations, so its arrays are released when the fetch is through,
    // while the main set's are the result and remain.
    intervals::ResultChannel input;
    input.row = 0;
    input.channels = {0};
    input.secondSet = true;
    rc.cutResults.push_back(input);
    intervals::CalculatedChannels calculated;
    intervals::AccountRangeLinks work;
    intervals::AccountContextMap accounts;
    ASSERT_EQ(store_.fetcher.fetch_intervals2(set, second, channels, calculated, work, accounts, {}, false, nullptr),
              com::S_OK);
    EXPECT_EQ(set.get_channel(0, 0, false)->values[1], SeededValue(1, 1));
    EXPECT_TRUE(second.get_channel(0, 0, false)->values.empty());
}

TEST_P(Fetch, ForUpdateTheRecordsetComesBackOnItsFirstRowAndTakesChanges) {
    SeedRows(c_.Get(), 100, 1, kJan15, 900, 96);
    SeedRows(c_.Get(), 200, 3, kJan15, 900, 96);
    // With this limit a plain read would split the two channels into two batches. An update hands
    // back a single recordset, so it must hold the rows of both: 96 / 24 = 4 for each channel, 8
    // together.
    store_.settings.mostRowsPerQuery = 1;
    IntervalDaySet set;
    PlanChannel(set, 0, 100, 1, kJan15, kJan15 + 1, 900);
    PlanChannel(set, 1, 200, 3, kJan15, kJan15 + 1, 900);
    RequestedChannelSet channels;
    Request(channels, 100, 1, {0}).intervalLengths[0.0] = 900;
    Request(channels, 200, 3, {1}).intervalLengths[0.0] = 900;
    com::Ptr<ado::Recordset> rs;
    ASSERT_EQ(Run(set, channels, true, &rs), com::S_OK);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->RecordCount(), 8) << "every channel's rows, whatever the batch limit";
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Fields("rid").Double(), 100.0);
    EXPECT_NEAR(*rs->Fields("value1").Double(), SeededValue(1, 0), 1e-9);
    // The change goes through the returned recordset, which therefore has to be updatable and
    // still stand on the first row of recorder 100.
    rs->Fields("value1").put_Value(-1.5);
    rs->Update();
    rs->Close();

    // Fresh sets make sure that the value seen comes from the table and not from arrays filled by
    // the first fetch.
    IntervalDaySet again;
    RequestedChannelSet channels2;
    ASSERT_EQ(FetchChannel(again, channels2, kJan15, kJan15 + 1), com::S_OK);
    EXPECT_EQ(again.get_channel(0, 0, false)->values[0], -1.5);
}

// GoogleTest applies an instantiation to the whole suite when the tests are registered, so the
// TEST_P further down runs on both back ends too.
INSTANTIATE_TEST_SUITE_P(Backends, Fetch, ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

TEST_P(Fetch, RowsTheCombinedAndTheCutSelectBothReadAreLaidOnce) {
    // The combined pass reads around Jan 15, the cut pass Jan 15 to 19 (the
    // cut result's range): the rows of Jan 15 come twice (a read drops no
    // repeats) and lay where they laid, as do the rows an update keeps.
    SeedRows(c_.Get(), 100, 1, kJan15 - 1, 900, 96 * 6, -96);  // Jan 14 to 19
    for (const bool forUpdate : {false, true}) {
        SCOPED_TRACE(forUpdate);
        IntervalDaySet set;
        PlanChannel(set, 0, 100, 1, kJan15, kJan15 + 1, 900);
        PlanChannel(set, 1, 100, 1, kJan15, kJan15 + 4, 900);
        // The combined result's arrays, as its calculation makes them.
        intervals::ChannelEntry* own = set.get_channel(0, 0, false);
        // Starting from 0.0 and status 64 makes an interval that the fetch failed to fill stand
        // out, because the check below expects seeded values with status 0 throughout.
        own->values.assign(96, 0.0);
        own->pulses.assign(96, 0);
        own->status.assign(96, 64);
        RequestedChannelSet channels;
        // Row 1 is the cut result and row 0 is added below as the combined one. Both begin on Jan
        // 15, so index s means the same seeded interval in either row, and a row laid twice at a
        // wrong place or added up would break the comparison.
        intervals::RequestedChannel& rc = Request(channels, 100, 1, {1});
        rc.intervalLengths[0.0] = 900;
        rc.combined = true;
        intervals::ResultChannel combined;
        combined.row = 0;
        combined.channels = {0};
        rc.combinedResults.push_back(combined);
        com::Ptr<ado::Recordset> rs;
        ASSERT_EQ(Run(set, channels, forUpdate, forUpdate ? &rs : nullptr), com::S_OK);
        for (const int row : {0, 1}) {
            const intervals::ChannelEntry* c = set.get_channel(row, 0, false);
            ASSERT_EQ(c->values.size(), row == 0 ? 96u : 4u * 96) << row;
            for (size_t s = 0; s < c->values.size(); ++s) {
                EXPECT_EQ(c->values[s], SeededValue(1, static_cast<int>(s))) << row << " " << s;
                EXPECT_EQ(c->status[s], 0) << row << " " << s;
            }
        }
    }
}

TEST(AppendIntervalDataQuery, WholeDaysAroundTheRangeAndTheRowsExpectedAtTheShortestLength) {
    IntervalDaySet set;
    PlanChannel(set, 0, 100, 1, kJan15 + 2 * kHour, kJan15 + 1 + 3 * kHour, 900);
    PlanChannel(set, 1, 100, 1, kJan15, kJan15 + 1, 300);
    PlanChannel(set, 2, 100, 1, kJan15, kJan15 + 1, 0);
    RequestedChannelSet channels;
    // No interval lengths are set on the request, so the builder has to take them from the planned
    // channels of rows 0 to 2.
    intervals::RequestedChannel& rc = Request(channels, 100, 1, {0, 1, 2});
    std::string sql = "x";
    // Both the text and the count come in non-empty to show that the builder appends to them: the
    // select is joined on with UNION and its estimate is added to the 5.
    int64_t rows = 5;
    EXPECT_EQ(intervals::AppendIntervalDataQuery(rc, set, sql, rows, nullptr), 1);
    // From 24 intervals of the longest length (900 s) before the first day, less a second: a row that
    // begins there may reach into the range.
    EXPECT_EQ(sql,
              "x UNION select * from intervaldata where rid=100 and logicalchan=1 and gmt>={ts '2007-01-14 "
              "18:00:01'} and gmt<{ts '2007-01-17 00:00:00'}");
    // A row of 24 intervals of 300 s spans two hours, which makes 12 a day. The longest length
    // sets how far back to read and the shortest sets the estimate, so the count errs on the high
    // side.
    EXPECT_EQ(rows, 5 + 2 * 12 + 2) << "two days and (not quite) six hours of 300 s rows";
    EXPECT_EQ(set.get_channel(2, 0, false)->state.value, -1) << "no interval length: excluded";
}

TEST(AppendIntervalDataQuery, CombinedAndCutResultsGiveTwoSelectsTheSecondOverBoth) {
    IntervalDaySet set;
    PlanChannel(set, 0, 100, 1, kJan15, kJan15 + 1, 900);
    PlanChannel(set, 1, 100, 1, kJan15 + 3, kJan15 + 4, 900);
    RequestedChannelSet channels;
    // The cut result lies on Jan 18 and the combined one on Jan 15. The first select covers the
    // combined day alone; the second runs from Jan 15 through Jan 18, and its different end date
    // is what the second search recognises it by.
    intervals::RequestedChannel& rc = Request(channels, 100, 1, {1});
    rc.combined = true;
    intervals::ResultChannel combined;
    combined.row = 0;
    combined.channels = {0};
    rc.combinedResults.push_back(combined);
    std::string sql;
    int64_t rows = 0;
    EXPECT_EQ(intervals::AppendIntervalDataQuery(rc, set, sql, rows, nullptr), 2);
    EXPECT_NE(sql.find("gmt>={ts '2007-01-14 18:00:01'} and gmt<{ts '2007-01-16 00:00:00'} UNION "),
              std::string::npos)
        << sql;
    EXPECT_NE(sql.find("gmt>={ts '2007-01-14 18:00:01'} and gmt<{ts '2007-01-19 00:00:00'}", 10), std::string::npos)
        << sql;
    // Quarter-hour rows span six hours, four to a day: one day gives 4 and four days give 16. The
    // lead-in is a second short of six hours and adds no further row.
    EXPECT_EQ(rows, 4 + 16);
}

}  // namespace
