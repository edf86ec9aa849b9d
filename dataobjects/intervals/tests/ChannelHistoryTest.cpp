/*
 * Checks how channel history is fetched for a set of requested channels and then applied to
 * interval entries, splitting an entry where a period covers part of it. The fetch tests write
 * rows with History and ask for channels with Channel. The split tests skip the database read:
 * they fill the history by hand, mark it loaded and look at the entries left in the main set. The
 * last test checks the comparison that tells whether a history row changes anything.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/intervals/ChannelHistory.h"
#include "dataobjects/intervals/tests/RegistrationFixture.h"
#include "dataobjects/intervals/tests/TestDates.h"

namespace {

using intervals::ChannelEntry;
using intervals::ChannelHistoryEntry;
using intervals::IntervalDaySet;
using intervals::RequestedChannelSet;
using intervals::ResultChannel;
using intervalstest::Date;

using intervalstest::kEps;

class ChannelHistory : public intervalstest::StoreDatabase {
protected:
    std::string Tag() const override { return "kb_chanhist"; }
    void SetUp() override {
        StoreDatabase::SetUp();
        // Not quite the table of kChannelHistoryDdl: eid2 is a smallint here and an integer there.
        Exec({"create table channelhistory (chanhistid integer primary key, entitytype integer, eid1 integer, eid2 "
              "smallint, eid3 integer, datestart timestamp, dateend timestamp, physicalchan integer, uom integer, "
              "pulsemult double precision, pulseoffset double precision, active smallint, intervallength integer, "
              "metermult double precision, billset integer, meterid varchar(20), numdials integer, flow char(1), "
              "threshholdmax double precision, threshholdmin double precision, description varchar(40), is_virtual "
              "smallint, eff_start timestamp, eff_end timestamp, commodity char(1), chantypeid integer)"});
    }
    // The text arguments go into the statement as SQL, so a caller passes NULL, a timestamp
    // literal or a quoted string such as 'M''1', which is stored as M'1.
    void History(int id, int type, int rid, int chan, const std::string& start, const std::string& end,
                 const std::string& uom, const std::string& pulsemult, const std::string& meterid = "NULL") {
        Exec({"insert into channelhistory (chanhistid, entitytype, eid1, eid2, datestart, dateend, uom, pulsemult, "
              "meterid) values (" +
              std::to_string(id) + ", " + std::to_string(type) + ", " + std::to_string(rid) + ", " +
              std::to_string(chan) + ", " + start + ", " + end + ", " + uom + ", " + pulsemult + ", " + meterid +
              ")"});
    }
    // The key and the two fields must name the same channel. Asking again for a channel already in
    // the set gives back the same entry with its history.
    intervals::RequestedChannel& Channel(int rid, int chan) {
        intervals::RequestedChannel& rc = channels_[{rid, chan}];
        rc.rid = rid;
        rc.logicalchan = chan;
        return rc;
    }
    RequestedChannelSet channels_;
};

// The March row is inserted before the January one, so the order found afterwards comes from the
// start dates and not from the ids.
TEST_P(ChannelHistory, EachRequestedChannelTakesItsOwnRowsInDateOrder) {
    History(1, 0, 7, 1, "{ts '2005-03-01 00:00:00'}", "NULL", "3", "NULL");
    History(2, 0, 7, 1, "{ts '2005-01-01 00:00:00'}", "{ts '2005-02-01 00:00:00'}", "NULL", "2", "'M''1'");
    History(3, 1, 7, 1, "NULL", "NULL", "4", "NULL");  // another entity type
    History(4, 0, 8, 1, "NULL", "NULL", "5", "NULL");
    History(5, 0, 9, 1, "NULL", "NULL", "6", "NULL");  // not requested
    Channel(7, 1);
    Channel(7, 2);
    Channel(8, 1);
    ASSERT_EQ(store_.definitions.fetch_chanhist(&channels_), com::S_OK);
    const std::vector<ChannelHistoryEntry>& h = channels_.at({7, 1}).history;
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[0].datestart.value, Date(2005, 1, 1), kEps);
    EXPECT_TRUE(h[0].uom.null);
    EXPECT_EQ(h[0].pulsemult.value, 2);
    EXPECT_EQ(h[0].meterid, "M'1");
    EXPECT_EQ(h[1].uom.value, 3);
    EXPECT_TRUE(h[1].dateend.null);
    EXPECT_TRUE(h[1].pulsemult.null);
    EXPECT_TRUE(channels_.at({7, 2}).history.empty());
    // A channel without rows is marked loaded too; otherwise it would be queried again at each
    // fetch.
    EXPECT_TRUE(channels_.at({7, 2}).historyLoaded);
    ASSERT_EQ(channels_.at({8, 1}).history.size(), 1u);

    // A second fetch reads nothing for loaded channels.
    ASSERT_EQ(store_.definitions.fetch_chanhist(&channels_), com::S_OK);
    // Reading the rows again would have appended them and left four.
    EXPECT_EQ(channels_.at({7, 1}).history.size(), 2u);
}

TEST_P(ChannelHistory, ThousandsOfChannelsAreFetchedInBatchesAndEachEndsLoaded) {
    // This makes recorders 1000 to 1749 with channels 1 to 4 each. The two history rows belong to
    // the first and the last channel, so a batch lost at either end would show.
    for (int i = 0; i < 3000; ++i) Channel(1000 + i / 4, i % 4 + 1);
    History(1, 0, 1749, 4, "NULL", "NULL", "3", "NULL");
    History(2, 0, 1000, 1, "NULL", "NULL", "3", "NULL");
    ASSERT_EQ(store_.definitions.fetch_chanhist(&channels_), com::S_OK);
    for (const auto& [key, rc] : channels_) EXPECT_TRUE(rc.historyLoaded) << key.first << "." << key.second;
    EXPECT_EQ(channels_.at({1749, 4}).history.size(), 1u);
    EXPECT_EQ(channels_.at({1000, 1}).history.size(), 1u);
}

TEST_P(ChannelHistory, NoChannelsNoQueryAndAFailedQueryIsReported) {
    // With the table gone a query must fail, so the two S_OK answers below prove that an empty set
    // and a null one send none.
    Exec({"drop table channelhistory"});
    RequestedChannelSet none;
    EXPECT_EQ(store_.definitions.fetch_chanhist(&none), com::S_OK);
    EXPECT_EQ(store_.definitions.fetch_chanhist(nullptr), com::S_OK);
    Channel(7, 1);
    EXPECT_TRUE(com::Failed(store_.definitions.fetch_chanhist(&channels_)));
    ASSERT_FALSE(log_.empty());
    EXPECT_NE(log_.back().text.find("fetching channel history records"), std::string::npos) << log_.back().text;
    // A failed fetch must not mark the channel as loaded, or a later fetch would skip it and its
    // history would stay empty.
    EXPECT_FALSE(channels_.at({7, 1}).historyLoaded);
}

// One main-set row of zone 5 with one channel over [08:00, 14:00) GMT on 1 March 2005.
class HistorySplit : public ChannelHistory {
protected:
    void SetUp() override {
        ChannelHistory::SetUp();
        main_.get_day(0, true)->timeZone.Set(5);
        ChannelEntry* e = main_.get_channel(0, 0, true);
        e->logicalchan.Set(1);
        e->uom.Set(1);
        e->pulsemult.Set(1.0);
        e->gmtStart = Date(2005, 3, 1, 8);
        e->gmtEnd = Date(2005, 3, 1, 14);
        e->intervalCount = 2;
        e->values = {1.5, 2.5};
        e->status = {0, 64};
        intervals::RequestedChannel& rc = Channel(7, 1);
        // Marked as loaded because the tests add the history themselves.
        rc.historyLoaded = true;
        ResultChannel r;
        r.row = 0;
        // The result names row 0 and channel index 0 of the main set; a split adds the indexes of
        // the new pieces to this list.
        r.channels = {0};
        rc.cutResults.push_back(r);
    }
    // The reference points into the history vector and may go stale at the next Add, so settings
    // are put through it at once.
    ChannelHistoryEntry& Add(const intervals::NullableDate& start, const intervals::NullableDate& end) {
        ChannelHistoryEntry h;
        h.datestart = start;
        h.dateend = end;
        channels_.at({7, 1}).history.push_back(h);
        return channels_.at({7, 1}).history.back();
    }
    // The ranges come in the order of the result's channel list, not by time: the original entry
    // first, then the pieces split off it.
    std::vector<std::pair<double, double>> Ranges() {
        std::vector<std::pair<double, double>> out;
        for (int32_t i : channels_.at({7, 1}).cutResults[0].channels) {
            const ChannelEntry* e = main_.get_channel(0, i, false);
            out.emplace_back(e->gmtStart, e->gmtEnd);
        }
        return out;
    }
    IntervalDaySet main_, second_;
};

// A period from 10:00 to 12:00 cuts the entry of 08:00 to 14:00. The original entry shrinks to the
// period and takes multiplier 2; the parts before and after become new entries 1 and 2 and keep 1.
TEST_P(HistorySplit, APeriodInsideTheEntryLeavesThreePiecesAndOnlyTheMiddleTakesItsSettings) {
    Add(intervals::NullableDate(Date(2005, 3, 1, 10)), intervals::NullableDate(Date(2005, 3, 1, 12))).pulsemult.Set(2);
    store_.definitions.apply_chanhist(&channels_, &main_, &second_, false);
    const std::vector<std::pair<double, double>> r = Ranges();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_NEAR(r[0].first, Date(2005, 3, 1, 10), kEps);
    EXPECT_NEAR(r[0].second, Date(2005, 3, 1, 12), kEps);
    EXPECT_NEAR(r[1].first, Date(2005, 3, 1, 8), kEps);
    EXPECT_NEAR(r[1].second, Date(2005, 3, 1, 10), kEps);
    EXPECT_NEAR(r[2].first, Date(2005, 3, 1, 12), kEps);
    EXPECT_NEAR(r[2].second, Date(2005, 3, 1, 14), kEps);
    EXPECT_EQ(main_.get_channel(0, 0, false)->pulsemult.value, 2);
    const ChannelEntry* lead = main_.get_channel(0, 1, false);
    EXPECT_EQ(lead->pulsemult.value, 1.0);
    // The piece gets the full values and status lists, not a share cut to its shorter range.
    EXPECT_EQ(lead->values, (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(lead->status, (std::vector<int32_t>{0, 64}));
    // 08:00 GMT is 03:00 in zone 5, so a new piece has its local times worked out as well as its
    // GMT ones.
    EXPECT_NEAR(lead->localStart, Date(2005, 3, 1, 3), kEps) << "local range from the row's zone";
    EXPECT_EQ(main_.get_channel(0, 2, false)->pulsemult.value, 1.0);
}

// The first period is open at both ends, so it covers the whole entry and sets the unit without a
// cut. The second starts inside the entry, but 1.0000004 counts as equal to 1, so no cut is made
// at 09:00.
TEST_P(HistorySplit, OpenDatesChangeWithoutSplittingAndNearValuesChangeNothing) {
    Add(intervals::NullDate(), intervals::NullDate()).uom.Set(9);
    Add(intervals::NullableDate(Date(2005, 3, 1, 9)), intervals::NullDate()).pulsemult.Set(1.0000004);
    // Ends 0.4 s after the entry starts: no overlap.
    Add(intervals::NullDate(), intervals::NullableDate(Date(2005, 3, 1, 8) + 0.4 / 86400)).numdials.Set(7);
    store_.definitions.apply_chanhist(&channels_, &main_, &second_, false);
    ASSERT_EQ(Ranges().size(), 1u);
    const ChannelEntry* e = main_.get_channel(0, 0, false);
    EXPECT_EQ(e->uom.value, 9);
    EXPECT_EQ(e->pulsemult.value, 1.0);
    EXPECT_NEAR(e->gmtStart, Date(2005, 3, 1, 8), kEps);
    EXPECT_EQ(e->numdials.value, 0);
}

TEST_P(HistorySplit, CutRequestsAndCutMainRowsAreNeverSplit) {
    Add(intervals::NullableDate(Date(2005, 3, 1, 10)), intervals::NullDate()).uom.Set(9);
    channels_.at({7, 1}).cutResults[0].kind = 2;
    store_.definitions.apply_chanhist(&channels_, &main_, &second_, false);
    EXPECT_EQ(Ranges().size(), 1u);
    channels_.at({7, 1}).cutResults[0].kind = 0;
    // The last argument alone now prevents the split; the same call with false, just below, makes
    // it. Both refused calls must leave the entry whole for that final check to find two pieces.
    store_.definitions.apply_chanhist(&channels_, &main_, &second_, true);
    EXPECT_EQ(Ranges().size(), 1u) << "with data cuts the main set keeps its channel cuts";
    store_.definitions.apply_chanhist(&channels_, &main_, &second_, false);
    EXPECT_EQ(Ranges().size(), 2u);
    // The period starts at 10:00 and has no end, so the original entry keeps 10:00 to 14:00 with
    // unit 9 and the part before it becomes entry 1 with the old unit.
    EXPECT_EQ(main_.get_channel(0, 0, false)->uom.value, 9);
    EXPECT_EQ(main_.get_channel(0, 1, false)->uom.value, 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, ChannelHistory,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });
// One backend is enough here, as the history is filled by hand and no split depends on a query.
INSTANTIATE_TEST_SUITE_P(Backends, HistorySplit, ::testing::Values(testsupport::Backend::Sqlite),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

// A null or empty history setting never counts as a difference. Each setting that differs is put
// back before the next is tried, since a difference left standing would hide the result of the
// next check.
TEST(ChannelHistoryDiffers, EachSettingByItsOwnComparison) {
    ChannelEntry e;
    e.logicalchan.Set(1);
    e.pulsemult.Set(0);
    e.meterid = "A";
    ChannelHistoryEntry h;
    EXPECT_FALSE(intervals::chanhist_differs(&e, &h)) << "all null";
    EXPECT_FALSE(intervals::chanhist_differs(nullptr, &h));
    // The history's eid3 is compared with the entry's logical channel, here 1.
    h.eid3.Set(1);
    EXPECT_FALSE(intervals::chanhist_differs(&e, &h));
    h.eid3.Set(2);
    EXPECT_TRUE(intervals::chanhist_differs(&e, &h));
    h.eid3.Set(1);
    h.pulsemult.Set(0);
    EXPECT_FALSE(intervals::chanhist_differs(&e, &h)) << "both 0";
    // Even 1e-9 differs from 0, while the split test takes 1.0000004 as equal to 1; one fixed
    // tolerance could not satisfy both.
    h.pulsemult.Set(1e-9);
    EXPECT_TRUE(intervals::chanhist_differs(&e, &h));
    // The null flag decides: the 1.0 kept beside it would differ from the entry's 0 but is
    // ignored.
    h.pulsemult.SetNull(1.0);
    h.meterid = "B";
    EXPECT_TRUE(intervals::chanhist_differs(&e, &h));
    h.meterid.clear();
    h.flow.Set('R');
    EXPECT_TRUE(intervals::chanhist_differs(&e, &h));
    // D matches an entry whose flow was never set, so it changes nothing, whereas R does.
    h.flow.Set('D');
    EXPECT_FALSE(intervals::chanhist_differs(&e, &h));
    h.threshholdmax.Set(5);
    EXPECT_FALSE(intervals::chanhist_differs(&e, &h)) << "an entry keeps no thresholds";
}

}  // namespace
