/*
 * Fetches interval data through fetch_data_query and compares it with rows seeded in the database.
 * A query is planned first, which finds the channels and rows to read, and the values then land in
 * a day set that the requested channels point into by index. The last test takes the two stages
 * apart: it plans once, fetches from that plan, and compares both the data and the number of
 * planning reads with those of a single call. The tests run on both SQLite and PostgreSQL.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>

#include "dataobjects/intervals/DataQuery.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/IntervalDayReader.h"
#include "dataobjects/intervals/tests/FetchFixture.h"
#include "dataobjects/intervals/tests/PlanFixture.h"

namespace {

using intervals::DataQuery;
using intervalstest::Date;
using intervalstest::SeededValue;

class DataQueries : public intervalstest::PlanFixture {
protected:
    void SetUp() override {
        PlanFixture::SetUp();
        // The table must exist before rows are seeded. Recorder 100's value numbers start at -96,
        // one day of quarter hours, so that number 0 falls on 3 January at midnight and a fetch
        // from that day can be compared with SeededValue by plain index.
        intervalstest::CreateIntervalDataTable(c_.Get());
        // Recorder 100's channel 1 (900 s), Jan 2 to 6, 2005; Jan 3 slot 5 NULL.
        intervalstest::SeedRows(c_.Get(), 100, 1, Date(2005, 1, 2), 900, 96 * 4, -96, 96 + 5);
        // At 300 seconds an interval, 288 intervals make exactly one day.
        intervalstest::SeedRows(c_.Get(), 101, 1, Date(2005, 1, 3), 300, 288);
    }
    static DataQuery Channel(int rid, int chan, double start, double end) {
        return intervalstest::ChannelQuery(rid, chan, start, end, false);
    }
    // Returns the first channel of the first result, which is enough where a query gives one
    // unbroken piece. The at() calls throw when the channel or its result is missing, so the test
    // fails there and not on a wrong entry.
    const intervals::ChannelEntry* MainChannel(intervals::IntervalDaySet& set, intervals::RequestedChannelSet& channels,
                                               int rid, int chan) {
        const auto& rc = channels.at({rid, chan});
        return set.get_channel(rc.cutResults.at(0).row, rc.cutResults.at(0).channels.at(0), false);
    }
};

TEST_P(DataQueries, TwoDaysOfOneChannelAreTheSeededValues) {
    const DataQuery q = Channel(100, 1, Date(2005, 1, 3), Date(2005, 1, 5));
    intervals::IntervalDaySet set;
    intervals::RequestedChannelSet channels;
    ASSERT_EQ(store_.fetcher.fetch_data_query(false, 1, &q, &set, &channels, false, nullptr), com::S_OK);
    const intervals::ChannelEntry* c = MainChannel(set, channels, 100, 1);
    // Two days of 96 quarter hours come back as one channel entry. Slot 5 was seeded NULL and is
    // left out of the count, which leaves 191 equal values.
    ASSERT_EQ(c->values.size(), 192u);
    int equal = 0;
    for (int i = 0; i < 192; ++i)
        if (i != 5 && c->values[static_cast<size_t>(i)] == SeededValue(1, i) && c->status[static_cast<size_t>(i)] == 0)
            ++equal;
    EXPECT_EQ(equal, 191);
    EXPECT_EQ(c->values[5], 0.0);
    EXPECT_EQ(c->status[5], 64) << "a NULL value reads as no data";
    EXPECT_EQ(set.get_day(channels.at({100, 1}).cutResults[0].row, false)->texts[0], "R100");
}

TEST_P(DataQueries, ARecorderAndAChannelOfAnotherInOneCall) {
    DataQuery q[2] = {Channel(100, 1, Date(2005, 1, 3), Date(2005, 1, 4)), {}};
    // This query names a recorder and no channel, and channel 1 of that recorder is still expected
    // in the results.
    q[1].kind = 0;
    q[1].id = 101;
    q[1].start = Date(2005, 1, 3);
    q[1].end = Date(2005, 1, 4);
    intervals::IntervalDaySet set;
    intervals::RequestedChannelSet channels;
    ASSERT_EQ(store_.fetcher.fetch_data_query(false, 2, q, &set, &channels, false, nullptr), com::S_OK);
    const intervals::ChannelEntry* five = MainChannel(set, channels, 101, 1);
    ASSERT_EQ(five->values.size(), 288u);
    EXPECT_EQ(five->values[287], SeededValue(1, 287));
    EXPECT_EQ(MainChannel(set, channels, 100, 1)->values[95], SeededValue(1, 95));
}

TEST_P(DataQueries, ForUpdateTheRowsComeBackOnAnOpenRecordset) {
    const DataQuery q = Channel(100, 1, Date(2005, 1, 3), Date(2005, 1, 5));
    intervals::IntervalDaySet set;
    com::Ptr<ado::Recordset> rs;
    ASSERT_EQ(store_.fetcher.fetch_data_query(false, 1, &q, &set, nullptr, true, &rs), com::S_OK);
    ASSERT_TRUE(rs);
    // Two days fill 8 records because a record holds 24 intervals, six hours at 900 seconds. The
    // recordset must also stand on a row, so that the caller can read fields without moving first.
    EXPECT_EQ(rs->RecordCount(), 8);
    EXPECT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Fields("logicalchan").Double(), 1.0);
}

TEST_P(DataQueries, NothingPlannedIsAnEmptySuccess) {
    intervals::IntervalDaySet set;
    // With a count of 0 the query array may be null, and so may the channel map.
    EXPECT_EQ(store_.fetcher.fetch_data_query(false, 0, nullptr, &set, nullptr, false, nullptr), com::S_OK);
    EXPECT_EQ(set.get_day_count(), 0);
}

TEST_P(DataQueries, AFailedPlanIsLoggedWithItsCodeAndNothingIsFetched) {
    c_->Execute("drop table recorderchan");
    const DataQuery q = Channel(100, 1, Date(2005, 1, 3), Date(2005, 1, 5));
    intervals::IntervalDaySet set;
    // Trace is turned on so that entering the fetch would leave a message. Without it, the check
    // that this message is absent could pass for the wrong reason.
    store_.context.log().SetTrace(true);
    const com::HRESULT hr = store_.fetcher.fetch_data_query(false, 1, &q, &set, nullptr, false, nullptr);
    ASSERT_LT(hr, 0);
    char code[16];
    // The code is printed as unsigned hex because a failed HRESULT is negative: E_FAIL, for
    // instance, gives 80004005. Eight digits and the closing zero fit the buffer.
    std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(hr));
    const auto has = [&](const std::string& text) {
        return std::any_of(log_.begin(), log_.end(), [&](const intervals::LogMessage& m) { return m.text == text; });
    };
    EXPECT_TRUE(has(std::string("Failure identifying inputs to data query (error code ") + code + ")"));
    EXPECT_FALSE(has("Entering fetch_intervals2"));
}

// Every main-set channel's intervals and statuses, channel by channel.
std::string Dump(intervals::IntervalDaySet& set, const intervals::RequestedChannelSet& channels) {
    // Two fetches are compared as text, one line for each channel piece. Numbers use the stream's
    // default of six significant digits, which shows 1119.75 in full.
    std::ostringstream text;
    for (const auto& [key, rc] : channels)
        for (const intervals::ResultChannel& r : rc.cutResults) {
            // A result marked secondSet is skipped because its row is not one to look up in the
            // main set given here.
            if (r.secondSet) continue;
            for (const int32_t index : r.channels) {
                const intervals::ChannelEntry* c = set.get_channel(r.row, index, false);
                text << key.first << '.' << key.second << ' ' << c->gmtStart << ':';
                for (size_t i = 0; i < c->values.size(); ++i) text << ' ' << c->values[i] << '/' << c->status[i];
                text << '\n';
            }
        }
    return text.str();
}

// A recorder over its meter socket (the recorder before it joins its results)
// cannot be cut to windows: planned once, it is fetched whole from the plan,
// as a data query fetches it, without planning again, and only once.
TEST_P(DataQueries, APlanThatIsNotCutIsFetchedWholeWithoutPlanningAgain) {
    intervalstest::SeedRows(c_.Get(), 200, 1, Date(2005, 3, 5, 7), 900, 96 * 5);
    // Recorder 200 has five days, numbers 0 to 479, and ends at 07:00 on 10 March. Recorder 201
    // starts at that moment with number 480, so the values run on across the change: 1119.75 is
    // followed by 1120.
    intervalstest::SeedRows(c_.Get(), 201, 1, Date(2005, 3, 10, 7), 900, 96 * 5, 480);
    DataQuery q;
    q.kind = 0;
    q.id = 201;
    q.start = Date(2005, 3, 6);
    q.end = Date(2005, 3, 14);
    q.mode = 1;
    q.mode2 = 1;
    intervals::IntervalDaySet set;
    intervals::RequestedChannelSet channels;
    intervals::ResetPlanningReads();
    ASSERT_EQ(store_.fetcher.fetch_data_query(true, 1, &q, &set, &channels, false, nullptr), com::S_OK);
    const std::int64_t fetchReads = intervals::PlanningReads();
    const std::string whole = Dump(set, channels);
    // Recorder 200 was not asked for by id; it is here because the query for 201 brought it in.
    ASSERT_EQ(channels.count({200, 1}), 1u);
    // The recorder before it to 10 March, then its own rows.
    ASSERT_NE(whole.find(" 1119.75/0"), std::string::npos) << whole.substr(0, 300);
    ASSERT_NE(whole.find(" 1120/0"), std::string::npos) << whole.substr(0, 300);

    intervals::PlannedDataQuery planned;
    // The counter is shared by all planning, so it is reset before each of the two measurements.
    intervals::ResetPlanningReads();
    ASSERT_EQ(intervals::PlanDataQuery(store_.fetcher, true, q, planned), com::S_OK);
    EXPECT_FALSE(planned.windowed);
    intervals::IntervalDaySet window;
    intervals::RequestedChannelSet windowChannels;
    // The window is refused before the whole fetch is tried, which shows that a refusal does not
    // use up the plan.
    EXPECT_EQ(intervals::FetchPlannedWindow(store_.fetcher, planned, q.start, q.start + 1, window, windowChannels),
              com::E_FAIL);
    intervals::IntervalDaySet fetched;
    intervals::RequestedChannelSet fetchedChannels;
    ASSERT_EQ(intervals::FetchPlannedWhole(store_.fetcher, planned, fetched, fetchedChannels), com::S_OK);
    // The count covers planning, the refused window and the whole fetch. It equals that of the
    // single call, so fetching from the plan adds no planning reads.
    EXPECT_EQ(intervals::PlanningReads(), fetchReads);
    EXPECT_EQ(Dump(fetched, fetchedChannels), whole);
    intervals::IntervalDaySet again;
    intervals::RequestedChannelSet againChannels;
    // The plan is used up by the first whole fetch, so a second one fails even into empty sets.
    EXPECT_EQ(intervals::FetchPlannedWhole(store_.fetcher, planned, again, againChannels), com::E_FAIL);
}

INSTANTIATE_TEST_SUITE_P(Backends, DataQueries,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
