/*
 * Runs the planner's apply_data_cuts against tables of data cuts and channel cuts and checks how
 * planned rows are split. A test calls Plan to add a row to the set and matching results to the
 * requested channels; apply_data_cuts then changes both in place. Results refer to rows and
 * channels by index, so the set and the channel map must be passed and changed together. These
 * tests run on both SQLite and PostgreSQL, while a last one without a database covers the copying
 * of a day entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/intervals/Cuts.h"
#include "dataobjects/intervals/tests/RegistrationFixture.h"
#include "dataobjects/intervals/tests/TestDates.h"

namespace {

using intervals::IntervalDaySet;
using intervals::RequestedChannelSet;
using intervals::ResultChannel;
using intervalstest::Date;

using intervalstest::kEps;

// Recorder 7 (zone 5) with data cuts 9 (20 Feb - 5 Mar), 10 (1 - 15 Mar),
// 11 (15 Mar - 1 Apr) and 12 (cycle cut 77, in May); channel cuts for
// channels 1 and 2 of cut 10 (channel 1 twice), channel 1 of cut 11 and
// both channels of cuts 9 and 12. Recorder 8 has none.
class Cuts : public intervalstest::StoreDatabase {
protected:
    std::string Tag() const override { return "kb_cuts"; }
    // The base fixture goes first because Exec needs its database. The create statements have no
    // drop before them, so a test relies on starting without these tables.
    void SetUp() override {
        StoreDatabase::SetUp();
        // In channelcut the last number of a row is its ccid, by which the tests tell the cuts
        // apart. Cuts 101 and 102 divide channel 1 of data cut 10 at 8 March. Some of their
        // columns are NULL and some are set, so a test can see which values are taken from a cut
        // and which stay as planned.
        Exec({
            "create table datacut (rid integer, datestart timestamp, dateend timestamp, dcid integer, cyccutid integer, "
            "custhdrtxt varchar(20), custhdrfmt integer)",
            "create table channelcut (rid integer, channel integer, datestart timestamp, dcid integer, dateend "
            "timestamp, uom integer, pulsemult double precision, pulseoffset double precision, meterstart double "
            "precision, meterend double precision, metermult double precision, chanhdrtxt varchar(20), chanhdrfmt "
            "integer, ccid integer)",
            "insert into datacut values (7, {ts '2005-02-20 00:00:00'}, {ts '2005-03-05 00:00:00'}, 9, NULL, NULL, NULL), "
            "(7, {ts '2005-03-01 00:00:00'}, {ts '2005-03-15 00:00:00'}, 10, NULL, NULL, NULL), "
            "(7, {ts '2005-03-15 00:00:00'}, {ts '2005-04-01 00:00:00'}, 11, NULL, NULL, NULL), "
            "(7, {ts '2005-05-01 00:00:00'}, {ts '2005-05-10 00:00:00'}, 12, 77, NULL, NULL)",
            "insert into channelcut values "
            "(7, 1, {ts '2005-03-01 00:00:00'}, 10, {ts '2005-03-08 00:00:00'}, 3, NULL, 0.5, 100, 200, 2, NULL, NULL, 101), "
            "(7, 1, {ts '2005-03-08 00:00:00'}, 10, {ts '2005-03-15 00:00:00'}, NULL, 4, NULL, NULL, NULL, NULL, NULL, NULL, 102), "
            "(7, 2, {ts '2005-03-01 00:00:00'}, 10, {ts '2005-03-15 00:00:00'}, NULL, 2, NULL, NULL, NULL, NULL, NULL, NULL, 103), "
            "(7, 1, {ts '2005-03-15 00:00:00'}, 11, {ts '2005-04-01 00:00:00'}, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
            "104), "
            "(7, 1, {ts '2005-02-20 00:00:00'}, 9, {ts '2005-03-05 00:00:00'}, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
            "105), "
            "(7, 2, {ts '2005-02-20 00:00:00'}, 9, {ts '2005-03-05 00:00:00'}, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
            "106), "
            "(7, 1, {ts '2005-05-01 00:00:00'}, 12, {ts '2005-05-10 00:00:00'}, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
            "107)",
        });
    }

    // A planned row of the recorder over [start, end) GMT with channels 1 and 2.
    int Plan(int rid, double start, double end) {
        // The next free index is the current day count, so rows are numbered in the order they are
        // planned: the first call gives row 0, the second row 1.
        const int row = set_.get_day_count();
        intervals::DayEntry* d = set_.get_day(row, true);
        d->texts[0] = "R" + std::to_string(rid);
        d->rid.Set(rid);
        d->timeZone.Set(5);
        d->gmtStart = start;
        d->gmtEnd = end;
        for (int chan = 0; chan < 2; ++chan) {
            intervals::ChannelEntry* c = set_.get_channel(row, chan, true);
            c->logicalchan.Set(chan + 1);
            c->gmtStart = start;
            c->gmtEnd = end;
            c->uom.Set(1);
            // The map key uses the logical channel, counted from 1, while the result below holds
            // the channel's index in the row, counted from 0. Planning the same recorder twice
            // would add a second result to the same entry.
            intervals::RequestedChannel& rc = channels_[{rid, chan + 1}];
            rc.rid = rid;
            rc.logicalchan = chan + 1;
            ResultChannel r;
            r.row = row;
            r.channels = {chan};
            rc.cutResults.push_back(r);
        }
        return row;
    }

    // The taking-part channels of a row: (logical channel, GMT start, GMT end, ccid).
    struct Cut {
        int chan;
        double start, end;
        int ccid;
    };
    // Channels come back in the order of their index in the row, not sorted by number or time. One
    // left out by its state is dropped, so a position in the returned vector matches the row's
    // channel index only when none before it was dropped. The values are copied and do not change
    // with the set.
    std::vector<Cut> Channels(int row) {
        std::vector<Cut> out;
        for (int c = 0; c < set_.get_channel_count(row); ++c) {
            const intervals::ChannelEntry* e = set_.get_channel(row, c, false);
            if (intervals::TakesPart(e->state)) out.push_back({e->logicalchan.value, e->gmtStart, e->gmtEnd, e->ccid.value});
        }
        return out;
    }

    IntervalDaySet set_;
    RequestedChannelSet channels_;
};

TEST_P(Cuts, ARowIsSplitAtEachCutThatStartsInItAndEachChannelTakesItsChannelCuts) {
    // Cuts 10 and 11 start on 1 and 15 March, inside the row, so two rows are expected. Cut 9
    // reaches into the row but starts on 20 February, so it is not taken here.
    Plan(7, Date(2005, 3, 1), Date(2005, 4, 1));
    ASSERT_EQ(store_.planner.apply_data_cuts(&set_, &channels_), com::S_OK);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty log.
    EXPECT_TRUE(log_.empty()) << log_.front().text;
    ASSERT_EQ(set_.get_day_count(), 2);
    const intervals::DayEntry* a = set_.get_day(0, false);
    const intervals::DayEntry* b = set_.get_day(1, false);
    EXPECT_EQ(a->dcid.value, 10);
    EXPECT_NEAR(a->gmtStart, Date(2005, 3, 1), kEps);
    EXPECT_NEAR(a->gmtEnd, Date(2005, 3, 15), kEps);
    // Zone 5 is five hours behind GMT here: midnight GMT on 1 March is 19:00 on 28 February.
    EXPECT_NEAR(a->localStart, Date(2005, 2, 28, 19), kEps) << "local time of the row's zone";
    EXPECT_EQ(b->dcid.value, 11);
    EXPECT_EQ(b->state.value, 0);
    EXPECT_EQ(b->texts[0], "R7") << "a copy of the row the cut before took";
    EXPECT_NEAR(b->gmtStart, Date(2005, 3, 15), kEps);
    EXPECT_NEAR(b->gmtEnd, Date(2005, 4, 1), kEps);

    // Cut 10: channel 1 in two channel cuts, channel 2 in one.
    std::vector<Cut> c = Channels(0);
    // The second piece of channel 1 is added after the planned channels. Index 0 is channel 1 up
    // to 8 March, index 1 is channel 2, and index 2 is channel 1 from 8 March on.
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].chan, 1);
    EXPECT_EQ(c[0].ccid, 101);
    EXPECT_NEAR(c[0].end, Date(2005, 3, 8), kEps);
    EXPECT_EQ(c[1].chan, 2);
    EXPECT_EQ(c[1].ccid, 103);
    EXPECT_EQ(c[2].chan, 1);
    EXPECT_EQ(c[2].ccid, 102);
    EXPECT_NEAR(c[2].start, Date(2005, 3, 8), kEps);
    const intervals::ChannelEntry* first = set_.get_channel(0, 0, false);
    EXPECT_EQ(first->uom.value, 3);
    EXPECT_EQ(first->pulsemult.value, 1.0) << "a null multiplier leaves the channel's";
    EXPECT_EQ(first->pulseoffset.value, 0.5);
    EXPECT_EQ(first->meterStart.value, 100);
    EXPECT_EQ(first->metermult.value, 2);
    EXPECT_EQ(set_.get_channel(0, 2, false)->pulsemult.value, 4);
    // Channel cut 102 has a null unit. The expected 1 is the unit set by Plan, not the 3 that
    // channel cut 101 gave to index 0.
    EXPECT_EQ(set_.get_channel(0, 2, false)->uom.value, 1) << "the copy keeps the first piece's unit";
    EXPECT_EQ(set_.get_channel(0, 1, false)->pulsemult.value, 2);

    // Cut 11: channel 2 has no channel cut and is left out.
    c = Channels(1);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].chan, 1);
    EXPECT_EQ(c[0].ccid, 104);

    // Each channel's result channels: the cut row in place, and the new row.
    const std::vector<ResultChannel>& one = channels_.at({7, 1}).cutResults;
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].dataCut, 10);
    // Both pieces of channel 1 belong to the same row, so they share one result that lists indexes
    // 0 and 2 instead of having a result each.
    EXPECT_EQ(one[0].channels, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(one[1].row, 1);
    EXPECT_EQ(one[1].dataCut, 11);
    EXPECT_EQ(one[1].channels, (std::vector<int32_t>{0}));
    const std::vector<ResultChannel>& two = channels_.at({7, 2}).cutResults;
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].row, 1);
    // Channel 2 still gets a result for the new row, with an empty channel list. Code that reads
    // these results must not assume a first channel.
    EXPECT_TRUE(two[1].channels.empty());

    // Applying again cuts nothing twice.
    ASSERT_EQ(store_.planner.apply_data_cuts(&set_, &channels_), com::S_OK);
    EXPECT_EQ(set_.get_day_count(), 2);
    EXPECT_EQ(Channels(0).size(), 3u);
}

// The row is the same as in the test before, but the setting adds cut 9, which ends on 5 March.
// The row takes that cut's own start, 20 February, and is not clipped to the planned 1 March. Cuts
// 9 and 10 overlap from 1 to 5 March and still get a row each.
TEST_P(Cuts, WithCutOverlapACutThatStartedBeforeTheRowIsTakenToo) {
    store_.settings.cutOverlap = true;
    Plan(7, Date(2005, 3, 1), Date(2005, 4, 1));
    ASSERT_EQ(store_.planner.apply_data_cuts(&set_, &channels_), com::S_OK);
    ASSERT_EQ(set_.get_day_count(), 3);
    EXPECT_EQ(set_.get_day(0, false)->dcid.value, 9);
    EXPECT_NEAR(set_.get_day(0, false)->gmtStart, Date(2005, 2, 20), kEps);
    EXPECT_EQ(set_.get_day(1, false)->dcid.value, 10);
    EXPECT_EQ(set_.get_day(2, false)->dcid.value, 11);
    EXPECT_EQ(Channels(0).size(), 2u);
}

TEST_P(Cuts, ARowWithoutCutsIsExcludedAndTheBatchIsNamed) {
    Plan(8, Date(2005, 3, 1), Date(2005, 4, 1));
    ASSERT_EQ(store_.planner.apply_data_cuts(&set_, &channels_), com::S_OK);
    EXPECT_EQ(set_.get_day(0, false)->state.value, -1);
    ASSERT_EQ(log_.size(), 1u);
    // The expected range is built with the planner's own date function, so this test fixes the
    // wording of the message but not the date format.
    std::string range;
    intervals::FetchPlanner::append_date_text(range, Date(2005, 3, 1));
    range += "-";
    intervals::FetchPlanner::append_date_text(range, Date(2005, 4, 1));
    EXPECT_EQ(log_[0].text, "R8: No data cuts start within time range " + range);
    EXPECT_EQ(log_[0].level, 0x2000);
}

TEST_P(Cuts, ARowOfACycleCutTakesItsCutsWhateverItsDatesAndARowLeftAfterItStillRuns) {
    // The cycle-cut row first, then an excluded row last: the batch still runs.
    const int row = Plan(7, Date(2005, 1, 1), Date(2005, 1, 2));
    // The row covers one day in January and cut 12 lies in May, so the two can meet only through
    // the cycle cut number 77. The row then takes the dates of the cut.
    set_.get_day(row, false)->cyccutid.Set(77);
    Plan(8, Date(2005, 1, 1), Date(2005, 1, 2));
    set_.get_day(1, false)->state.Set(-1);
    ASSERT_EQ(store_.planner.apply_data_cuts(&set_, &channels_), com::S_OK);
    const intervals::DayEntry* d = set_.get_day(0, false);
    EXPECT_EQ(d->dcid.value, 12);
    EXPECT_EQ(d->cyccutid.value, 77);
    EXPECT_NEAR(d->gmtStart, Date(2005, 5, 1), kEps);
    std::vector<Cut> c = Channels(0);
    // The inserted rows give cut 12 a channel cut for channel 1 only, so channel 2 does not take
    // part.
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].ccid, 107);
}

TEST_P(Cuts, ADatabaseFailureIsLoggedAndReturned) {
    // Only channelcut is dropped, so the data cuts can still be read and the failure comes after
    // row 0 has taken cut 10.
    Exec({"drop table channelcut"});
    Plan(7, Date(2005, 3, 1), Date(2005, 4, 1));
    EXPECT_TRUE(com::Failed(store_.planner.apply_data_cuts(&set_, &channels_)));
    ASSERT_FALSE(log_.empty());
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with "Error ".
    EXPECT_EQ(log_.back().text.rfind("Error ", 0), 0u);
    EXPECT_NE(log_.back().text.find(" while applying cuts information"), std::string::npos);
    EXPECT_EQ(set_.get_day(0, false)->dcid.value, 10) << "the data cuts done stay";
}

INSTANTIATE_TEST_SUITE_P(Backends, Cuts,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

TEST(EntryCopies, AreDeep) {
    intervals::DayEntry a;
    a.texts[0] = "x";
    a.headerBytes = {1, 2};
    a.channels.resize(1);
    a.channels[0].values = {1.5};
    intervals::DayEntry b;
    intervals::DayEntryCopy(b, a);
    // The source is changed after the copy. If the text, the header bytes or the channel values
    // were shared, the old values expected below would be gone.
    a.texts[0] = "y";
    a.headerBytes[0] = 9;
    a.channels[0].values[0] = 7;
    EXPECT_EQ(b.texts[0], "x");
    EXPECT_EQ(b.headerBytes, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(b.channels[0].values, (std::vector<double>{1.5}));
}

}  // namespace
