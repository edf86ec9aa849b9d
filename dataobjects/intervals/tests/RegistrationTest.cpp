/*
 * Follows a request for recorder channels until it has places in the result.
 * expand_socket_channels finds the recorders that shared a socket, register_channel and
 * AssignResultSlot give their channels slots in the main or second day set, and
 * normalize_row_dates and update_request_totals complete the rows and the totals. A requested
 * channel in channels_ holds row and channel indexes into those day sets, and Entries follows them
 * back to the stored entries. The Registration tests run on both back ends; the ResultSlots and
 * RequestTotals tests at the end need no database.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/core/Results.h"
#include "dataobjects/intervals/Registration.h"
#include "dataobjects/intervals/tests/RegistrationFixture.h"
#include "dataobjects/intervals/tests/TestDates.h"

namespace {

using intervals::CalculatedChannels;
using intervals::ChannelRowKey;
using intervals::IntervalDaySet;
using intervals::RegistrationEntry;
using intervals::RequestedChannelSet;
using intervals::ResultChannel;
using intervalstest::Date;

using intervalstest::kEps;

// Socket 3: recorder 7 until 10 March 2005 00:07 local, recorder 9 since
// then; socket 4: recorder 11, which left, and recorder 12, which left
// later; recorder 20 in no socket. Zone 5 (US Eastern) for all but 13.
class Registration : public intervalstest::StoreDatabase {
protected:
    std::string Tag() const override { return "kb_register"; }
    void SetUp() override {
        StoreDatabase::SetUp();
        // The unit codes come from the toolkit, so the stored numbers agree with what the planner
        // gets when it interprets them.
        const std::string kwh = std::to_string(tk_unit_parse("kWh")), kvarh = std::to_string(tk_unit_parse("kvarh"));
        // The rows differ where a test needs it: channel 2 is kvarh on recorder 7 but kWh on
        // recorder 9, recorder 13 has no zone, and recorder 20 has no account and a virtual
        // channel. The doubled quote in the account text stores a single one, which must come back
        // intact in the result row.
        Exec({
            "create table account (aid integer, cid integer, acctid varchar(20), name varchar(40), pid integer)",
            "create table recorder (rid integer, aid integer, recid varchar(20), description varchar(40), "
            "erecid varchar(20), timeid integer)",
            "create table recorderchan (rid integer, logicalchan integer, physicalchan integer, uom integer, "
            "pulsemult double precision, pulseoffset double precision, datastart timestamp, dataend timestamp, "
            "active integer, intervallength integer, is_virtual integer, onthefly integer)",
            "create table recordersocket (sid integer, rid integer, datestart timestamp, dateend timestamp)",
            "insert into account values (50, 60, 'ACC''1', 'Main St', 70)",
            "insert into recorder values (7, 50, 'OLD', 'old meter', 'E7', 5), (9, 50, 'NEW', 'new meter', 'E9', 5), "
            "(11, 50, 'R11', 'd', 'e', 5), (12, 50, 'R12', 'd', 'e', 5), (13, 50, 'R13', 'd', 'e', NULL), "
            "(20, NULL, 'ALONE', 'd', 'e', 5)",
            "insert into recorderchan values (7, 1, 1, " + kwh + ", 1, 0, NULL, NULL, 1, 900, 0, 0), (7, 2, 2, " +
                kvarh + ", 1, 0, NULL, NULL, 1, 900, 0, 0), (9, 1, 1, " + kwh +
                ", 1, 0, NULL, NULL, 1, 900, 0, 0), (9, 2, 2, " + kwh +
                ", 1, 0, NULL, NULL, 1, 900, 0, 0), (20, 1, 1, " + kwh +
                ", 2.5, 0, NULL, NULL, 1, 3600, 1, 0), (13, 1, 1, " + kwh + ", 1, 0, NULL, NULL, 1, 900, 0, 0)",
            "insert into recordersocket values (3, 7, NULL, {ts '2005-03-10 00:07:00'}), (3, 9, {ts '2005-03-10 00:07:00'}, NULL), "
            "(4, 11, {ts '2004-01-01 00:00:00'}, {ts '2004-06-01 00:00:00'}), (4, 12, {ts '2004-06-01 00:00:00'}, "
            "{ts '2004-09-01 00:00:00'}), (5, 13, NULL, NULL)",
        });
    }

    // The key record of recorder rid's channel as the channel query gives it.
    ChannelRowKey Key(int rid, int chan) {
        com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
        // The left join keeps recorder 20, which has no account; an inner join would return no row
        // and leave its key at the defaults.
        rs->Open("select rc.*, a.cid, a.aid, a.acctid, a.name, a.pid, r.timeid, r.recid, r.description recdesc, "
                 "r.erecid from recorderchan rc join recorder r on r.rid = rc.rid left join account a on a.aid = r.aid "
                 "where rc.rid = " + std::to_string(rid) + " and rc.logicalchan = " + std::to_string(chan),
                 c_.Get(), ado::adOpenForwardOnly, ado::adLockReadOnly);
        ChannelRowKey key;
        if (!rs->IsEOF()) key.Read(*rs.Get());
        return key;
    }

    // Level 1 asks for a whole recorder and level 2 for one channel; it is passed both in the
    // entry and as an argument. A channel of -1 means all channels, and the key record is then
    // taken from channel 1, so the recorder needs that channel. The window is in GMT unless local
    // is set.
    com::HRESULT Expand(int rid, int chan, int level, int mode2, double start, double end, bool local = false) {
        RegistrationEntry e;
        e.kind = 0;
        e.mode = level;
        e.mode2 = mode2;
        return store_.planner.expand_socket_channels(rid, chan, start, end, e, local, false, channels_, &main_,
                                                     &second_, &calculated_, level, Key(rid, chan < 0 ? 1 : chan));
    }

    // The main-set channel entries of a requested channel.
    std::vector<const intervals::ChannelEntry*> Entries(int rid, int chan) {
        std::vector<const intervals::ChannelEntry*> out;
        auto it = channels_.find({rid, chan});
        if (it == channels_.end()) return out;
        // Rows of the second set are skipped because their numbers index second_, not main_. The
        // last argument of get_channel is false so that looking up an entry does not create it.
        for (const ResultChannel& r : it->second.cutResults)
            if (!r.secondSet)
                for (int32_t i : r.channels) out.push_back(main_.get_channel(r.row, i, false));
        return out;
    }

    RequestedChannelSet channels_;
    IntervalDaySet main_, second_;
    CalculatedChannels calculated_;
};

TEST_P(Registration, TheSocketQueriesFindTheOccupantNotTheRecorderThatLeft) {
    int32_t rid = 0;
    ASSERT_TRUE(store_.planner.socket_recorder(3, &rid));
    EXPECT_EQ(rid, 9) << "the recorder in the socket now";
    ASSERT_TRUE(store_.planner.socket_recorder(4, &rid));
    EXPECT_EQ(rid, 12) << "no occupant: the one that left last";
    // An unknown socket is no failure: the call still returns true and hands back -1.
    ASSERT_TRUE(store_.planner.socket_recorder(99, &rid));
    EXPECT_EQ(rid, -1);
    // Recorder 7 left socket 3: expanding it still finds socket 3 and its occupant.
    ASSERT_EQ(Expand(7, -1, 1, 1, Date(2005, 3, 1, 5), Date(2005, 4, 1, 5)), com::S_OK);
    EXPECT_EQ(channels_.count({9, 1}), 1u);
    EXPECT_EQ(channels_.count({7, 1}), 1u);
}

TEST_P(Registration, ARecorderLevelRequestIsSplitOverTheSocketsRecordersOnTheirGrid) {
    // March 2005 in GMT (local midnights); the change at 00:07 local snaps down to 00:00 (05:00 GMT).
    ASSERT_EQ(Expand(9, -1, 1, 1, Date(2005, 3, 1, 5), Date(2005, 4, 1, 5)), com::S_OK);
    EXPECT_TRUE(log_.empty()) << log_.front().text;
    // Two recorders with two channels each. Channel 2 has different units on the two recorders,
    // yet at recorder level both are kept, unlike in the channel-level test further down.
    ASSERT_EQ(channels_.size(), 4u);
    for (auto [rid, chan] : {std::pair{7, 1}, {7, 2}, {9, 1}, {9, 2}}) {
        const intervals::RequestedChannel& rc = channels_.at({rid, chan});
        EXPECT_TRUE(rc.combined);
        EXPECT_TRUE(rc.hasMainRows);
        EXPECT_EQ(rc.intervalLengths.at(0.0), 900);
        EXPECT_EQ(rc.aid, 50);
        EXPECT_EQ(rc.cid, 60);
        std::vector<const intervals::ChannelEntry*> e = Entries(rid, chan);
        ASSERT_EQ(e.size(), 1u) << rid << "." << chan;
        // The two ranges meet at the snapped change without a gap. On a grid of 900 s, 00:07 lies
        // in the interval that begins at 00:00 local, which is 05:00 GMT at five hours' offset.
        const double from = rid == 7 ? Date(2005, 3, 1, 5) : Date(2005, 3, 10, 5);
        const double to = rid == 7 ? Date(2005, 3, 10, 5) : Date(2005, 4, 1, 5);
        EXPECT_NEAR(e[0]->gmtStart, from, kEps) << rid;
        EXPECT_NEAR(e[0]->gmtEnd, to, kEps) << rid;
        EXPECT_NEAR(e[0]->localStart, rid == 7 ? Date(2005, 3, 1) : Date(2005, 3, 10), kEps) << "normalized";
    }
    // One row a recorder, both channels in it, with the recorder's texts.
    ASSERT_EQ(main_.get_day_count(), 2);
    for (int row = 0; row < 2; ++row) {
        const intervals::DayEntry* d = main_.get_day(row, false);
        EXPECT_EQ(main_.get_channel_count(row), 2);
        // The text is chosen by the row's recorder, so the test does not depend on which recorder
        // comes first.
        EXPECT_EQ(d->texts[0], d->rid.value == 7 ? "OLD" : "NEW");
        EXPECT_EQ(d->texts[4], "ACC'1");
        EXPECT_EQ(d->texts[7], "Main St");
        EXPECT_EQ(d->timeZone.value, 5);
        EXPECT_EQ(d->dstFlag.value, 1);
        EXPECT_EQ(d->pid.value, 70);
    }
    EXPECT_EQ(second_.get_day_count(), 0) << "no contributor";
}

TEST_P(Registration, WithLocalDatesTheWindowIsInLocalTime) {
    ASSERT_EQ(Expand(9, -1, 1, 1, Date(2005, 3, 1), Date(2005, 4, 1), true), com::S_OK);
    std::vector<const intervals::ChannelEntry*> old = Entries(7, 1), now = Entries(9, 1);
    ASSERT_EQ(old.size(), 1u);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NEAR(old[0]->localEnd, Date(2005, 3, 10), kEps);
    EXPECT_NEAR(now[0]->localStart, Date(2005, 3, 10), kEps);
    // The zone is still on standard time on 10 March 2005, so local midnight is 05:00 GMT.
    EXPECT_NEAR(now[0]->gmtStart, Date(2005, 3, 10, 5), kEps);
}

TEST_P(Registration, AChannelLevelRequestTiesTheRecorderThatLeftToTheOccupantsRow) {
    const double start = Date(2005, 3, 1, 5), end = Date(2005, 4, 1, 5);
    ASSERT_EQ(Expand(9, 1, 2, 2, start, end), com::S_OK);
    EXPECT_EQ(channels_.count({9, 2}), 0u) << "channel level: channel 1 only";
    const intervals::RequestedChannel& sink = channels_.at({9, 1});
    const intervals::RequestedChannel& source = channels_.at({7, 1});
    EXPECT_EQ(Entries(9, 1).size(), 1u);
    // Entries reads cutResults, the slots a channel holds itself. Recorder 7 has a combinedResults
    // item instead, which names the row of recorder 9 and the dates from the window's start to the
    // change, the part that recorder 7 supplies.
    EXPECT_TRUE(Entries(7, 1).empty()) << "the recorder that left gets no slot of its own";
    EXPECT_EQ(source.rangeStarts, (std::set<double>{start}));
    ASSERT_EQ(source.combinedResults.size(), 1u);
    ASSERT_EQ(sink.cutResults.size(), 1u);
    EXPECT_EQ(source.combinedResults[0].row, sink.cutResults[0].row);
    ASSERT_EQ(source.combinedResults[0].dateRanges.size(), 1u);
    EXPECT_NEAR(source.combinedResults[0].dateRanges[0].start.value, start, kEps);
    EXPECT_NEAR(source.combinedResults[0].dateRanges[0].end.value, Date(2005, 3, 10, 5), kEps);
    // The occupant's whole range stands in its main row.
    EXPECT_NEAR(Entries(9, 1)[0]->gmtStart, start, kEps);
}

TEST_P(Registration, AUnitChangeAtChannelLevelLeavesTheOtherRecorderOut) {
    ASSERT_EQ(Expand(9, 2, 2, 1, Date(2005, 3, 1, 5), Date(2005, 4, 1, 5)), com::S_OK);
    EXPECT_EQ(channels_.count({7, 2}), 0u);
    EXPECT_EQ(Entries(9, 2).size(), 1u);
    // The mismatch is no error for the caller: the expansion succeeds with recorder 9 alone and
    // leaves one message. The unit name is the toolkit's own spelling, kVARh, although the test
    // parsed it from kvarh.
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].text,
              "Meter change UOM mismatch on channel 2 for recorder 'NEW' (kWh) and recorder 'OLD' (kVARh).  Cannot span "
              "meter change.");
    EXPECT_EQ(log_[0].level, 0x1000);
}

TEST_P(Registration, ASocketRowWithoutZoneStopsTheExpansion) {
    // Recorder 13 sits in socket 5 with both dates open, so the expansion reaches it and stops at
    // its null zone.
    EXPECT_EQ(Expand(13, -1, 1, 1, Date(2005, 3, 1, 5), Date(2005, 4, 1, 5)), tessor::DBO_E_FAIL);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].text, "Unknown timezone");
}

TEST_P(Registration, WithoutASocketTheRecorderRegistersDirectlyAndAVirtualChannelIsCalculated) {
    ASSERT_EQ(Expand(20, -1, 1, 2, Date(2005, 3, 1, 5), Date(2005, 3, 2, 5)), com::S_OK);
    const intervals::RequestedChannel& rc = channels_.at({20, 1});
    EXPECT_FALSE(rc.combined);
    EXPECT_TRUE(rc.isVirtual);
    std::vector<const intervals::ChannelEntry*> e = Entries(20, 1);
    ASSERT_EQ(e.size(), 1u) << "mode 2 without a socket counts as 0";
    EXPECT_EQ(e[0]->pulsemult.value, 2.5);
    EXPECT_EQ(e[0]->intervallength.value, 3600);
    // The virtual channel is noted here by recorder and channel, in addition to its normal slot in
    // the main set.
    EXPECT_EQ(calculated_, (CalculatedChannels{{20, 1}}));
}

TEST_P(Registration, AContributorGetsOnlyASecondSetSlotWidenedToEachRange) {
    com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
    // Recorder 20 has a single channel row, so the recordset already stands on the row to register
    // and register_channel can be called without the socket expansion.
    rs->Open("select * from recorderchan where rid = 20", c_.Get(), ado::adOpenForwardOnly, ado::adLockReadOnly);
    intervals::RecorderChanFields fields;
    ASSERT_EQ(fields.Bind(*rs.Get()), com::S_OK);
    std::vector<intervals::ChannelMatch> matches;
    RegistrationEntry e;
    e.kind = 1;
    // The callback runs once for each registered range, so the two calls below leave two matches,
    // even though they share one slot.
    e.matched = [&](intervals::RequestedChannel& rc, const intervals::ChannelMatch& m) {
        EXPECT_EQ(rc.rid, 20);
        matches.push_back(m);
    };
    const ChannelRowKey key = Key(20, 1);
    store_.planner.register_channel(fields, channels_, e, key, &main_, &second_, false, true, Date(2005, 3, 2),
                                    Date(2005, 3, 3), &calculated_);
    store_.planner.register_channel(fields, channels_, e, key, &main_, &second_, false, true, Date(2005, 3, 1),
                                    Date(2005, 3, 2), &calculated_);
    EXPECT_EQ(main_.get_day_count(), 0);
    // The ranges 2 to 3 March and 1 to 2 March do not get a slot each; the one slot grows to their
    // hull, 1 to 3 March.
    ASSERT_EQ(second_.get_day_count(), 1);
    ASSERT_EQ(second_.get_channel_count(0), 1);
    EXPECT_NEAR(second_.get_channel(0, 0, false)->gmtStart, Date(2005, 3, 1), kEps);
    EXPECT_NEAR(second_.get_channel(0, 0, false)->gmtEnd, Date(2005, 3, 3), kEps);
    EXPECT_EQ(second_.get_day(0, false)->texts[0], "ALONE");
    EXPECT_FALSE(channels_.at({20, 1}).hasMainRows);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].intervallength.value, 3600);
    EXPECT_EQ(matches[0].timeZone, 5);
    EXPECT_TRUE(matches[0].window.start.null) << "no socket";

    // A later plain range of the same channel takes a main-set slot and leaves the hull.
    store_.planner.register_channel(fields, channels_, e, key, &main_, &second_, false, false, Date(2005, 3, 5),
                                    Date(2005, 3, 6), &calculated_);
    EXPECT_EQ(main_.get_day_count(), 1);
    EXPECT_EQ(second_.get_channel_count(0), 1);
    EXPECT_NEAR(second_.get_channel(0, 0, false)->gmtEnd, Date(2005, 3, 3), kEps);

    // Zones of the inputs: zone 5 keeps daylight saving, zone 7 does not.
    intervals::ChannelRequestTotals t;
    t.inputsZones = true;
    // Zone 7 has no daylight saving, so the flag becomes 0 and no zone is taken over. Zone 5,
    // coming second, replaces that with flag 2 and its own number.
    store_.planner.update_request_totals(t, intervals::NullableLong(900), intervals::NullLong(), 7);
    EXPECT_EQ(t.dstFlag, 0);
    EXPECT_EQ(t.timeZone, -1);
    store_.planner.update_request_totals(t, intervals::NullableLong(900), intervals::NullLong(), 5);
    EXPECT_EQ(t.dstFlag, 2);
    EXPECT_EQ(t.timeZone, 5);
}

TEST_P(Registration, NormalizingCompletesEachRowFromItsChannels) {
    // The entry pointers taken here are read again after more rows and channels have been added,
    // so the day set must not move its entries when it grows.
    intervals::DayEntry* d = main_.get_day(0, true);
    d->timeZone.Set(5);
    intervals::ChannelEntry* a = main_.get_channel(0, 0, true);
    a->localStart = Date(2005, 7, 1);
    a->localEnd = Date(2005, 7, 2);
    intervals::ChannelEntry* b = main_.get_channel(0, 1, true);
    b->gmtStart = Date(2005, 6, 30, 4);
    b->gmtEnd = Date(2005, 7, 1, 4);
    // Row 1 has no zone, so nothing can be converted: its local start of 3 stays and its GMT start
    // remains 0.
    intervals::DayEntry* untouched = main_.get_day(1, true);
    main_.get_channel(1, 0, true)->localStart = 3;
    // Zone 42 is not in the zone table. The row and its channel are marked with state -1, but the
    // call as a whole still returns true.
    intervals::DayEntry* bad = main_.get_day(2, true);
    bad->timeZone.Set(42);
    main_.get_channel(2, 0, true)->gmtStart = 1;
    EXPECT_TRUE(store_.planner.normalize_row_dates(&main_));
    // Channel a knew its local dates and b its GMT dates; each gets the other clock at the summer
    // offset of four hours. The row then spans both, from 30 June 04:00 to 2 July 04:00 GMT.
    EXPECT_NEAR(a->gmtStart, Date(2005, 7, 1, 4), kEps);
    EXPECT_NEAR(b->localStart, Date(2005, 6, 30), kEps);
    EXPECT_NEAR(d->gmtStart, Date(2005, 6, 30, 4), kEps);
    EXPECT_NEAR(d->gmtEnd, Date(2005, 7, 2, 4), kEps);
    EXPECT_NEAR(d->localEnd, Date(2005, 7, 2), kEps);
    EXPECT_EQ(untouched->gmtStart, 0);
    EXPECT_EQ(main_.get_channel(1, 0, false)->localStart, 3);
    EXPECT_EQ(bad->state.value, -1);
    EXPECT_EQ(main_.get_channel(2, 0, false)->state.value, -1);
}

INSTANTIATE_TEST_SUITE_P(Backends, Registration,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

TEST(ResultSlots, ChannelsOfOneRecorderShareARowAndALaterRangeGetsItsOwn) {
    IntervalDaySet set;
    RequestedChannelSet channels;
    // This reference is used after more channels are inserted, so the container must keep its
    // elements in place, as a node-based map does.
    intervals::RequestedChannel& a = channels[{7, 1}];
    a.rid = 7;
    a.logicalchan = 1;
    intervals::RequestedChannel& b = channels[{7, 2}];
    b.rid = 7;
    b.logicalchan = 2;
    intervals::RequestedChannel& other = channels[{8, 1}];
    other.rid = 8;
    other.logicalchan = 1;

    int32_t row = -1, chan = -1;
    bool changed = false;
    ResultChannel copy;
    // Row and channel are passed in and out: -1 asks for a slot and the call writes back the one
    // it chose. That is why both are reset before each new request.
    EXPECT_TRUE(intervals::AssignResultSlot(set, row, chan, 10, 11, false, channels, a, false, false, 0, &changed, &copy));
    EXPECT_TRUE(changed);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(chan, 0);
    EXPECT_EQ(copy.channels, (std::vector<int32_t>{0}));
    row = chan = -1;
    EXPECT_TRUE(intervals::AssignResultSlot(set, row, chan, 10, 11, false, channels, b, false, false, 0));
    EXPECT_EQ(row, 0) << "the other channel's row";
    EXPECT_EQ(chan, 1);
    row = chan = -1;
    EXPECT_TRUE(intervals::AssignResultSlot(set, row, chan, 12, 13, false, channels, a, false, false, 0));
    EXPECT_EQ(row, 1) << "its own row is the latest: a new one";
    row = chan = -1;
    EXPECT_TRUE(intervals::AssignResultSlot(set, row, chan, 12, 13, false, channels, other, false, false, 0));
    EXPECT_EQ(row, 2) << "another recorder never shares";
    row = chan = -1;
    // Channel a already has row 1 for 12 to 13, but it was registered with other flags and kind 0,
    // so b does not join that row.
    EXPECT_TRUE(intervals::AssignResultSlot(set, row, chan, 12, 13, false, channels, b, true, true, 2));
    EXPECT_EQ(row, 3) << "no result channel with the key: a new row";
    ASSERT_EQ(b.cutResults.back().kind, 2);
    EXPECT_TRUE(b.cutResults.back().secondSet);

    // An empty range changes nothing; a known slot only moves its range.
    row = chan = -1;
    // A range shorter than half a second counts as empty. The flag is still true from the first
    // call, so finding it false shows that it is written on this path too.
    EXPECT_FALSE(intervals::AssignResultSlot(set, row, chan, 12, 12 + 0.4 / 86400, false, channels, a, false, false, 0,
                                             &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(row, -1);
    row = 0;
    chan = 0;
    // A local start is planted to show what a move does to it. Shifting the start by 0.4 s is
    // within the tolerance and changes nothing. Moving it to 9 is a real change, so the local
    // start, which no longer matches, goes back to 0, the value that normalizing fills in.
    set.get_channel(0, 0, false)->localStart = 5;
    EXPECT_FALSE(intervals::AssignResultSlot(set, row, chan, 10 + 0.4 / 86400, 11, false, channels, a, false, false, 0));
    EXPECT_TRUE(intervals::AssignResultSlot(set, row, chan, 9, 11, false, channels, a, false, false, 0));
    EXPECT_EQ(set.get_channel(0, 0, false)->gmtStart, 9);
    EXPECT_EQ(set.get_channel(0, 0, false)->localStart, 0) << "the other clock is cleared";
    // Rows 0 to 3 came from the new slots; the refused and the moved ranges added none.
    EXPECT_EQ(set.get_day_count(), 4);
    EXPECT_EQ(set.get_day(3, false)->state.value, 0);
    EXPECT_EQ(set.get_channel(3, 0, false)->state.value, 0);
}

TEST(RequestTotals, LengthsUnitsAndZonesOfTheMatchedChannels) {
    // No init is needed, because zones are not looked up while inputsZones is off.
    intervals::IntervalDataStore store;
    intervals::ChannelRequestTotals t;
    const int32_t kwh = tk_unit_parse("kWh"), kw = tk_unit_parse("kW");
    ASSERT_EQ(tk_unit_kind(kwh), 1);
    ASSERT_NE(tk_unit_kind(kw), 1);
    store.planner.update_request_totals(t, intervals::NullableLong(900), intervals::NullableLong(kwh), 5);
    EXPECT_EQ(t.intervalLength, 900);
    EXPECT_EQ(t.summedUnit, 1);
    EXPECT_EQ(t.dstFlag, -1) << "zones only for inputs keeping their own";
    // The shortest length wins: after 900, 300 and 3600 it is 300, and a null length is passed
    // over.
    store.planner.update_request_totals(t, intervals::NullableLong(300), intervals::NullableLong(kwh), 5);
    store.planner.update_request_totals(t, intervals::NullableLong(3600), intervals::NullableLong(kwh), 5);
    store.planner.update_request_totals(t, intervals::NullLong(), intervals::NullableLong(kwh), 5);
    EXPECT_EQ(t.intervalLength, 300);
    // Mixing kWh with kW, which is of another kind, turns the summed unit into -2.
    store.planner.update_request_totals(t, intervals::NullableLong(900), intervals::NullableLong(kw), 5);
    EXPECT_EQ(t.summedUnit, -2);
    intervals::ChannelRequestTotals forced;
    // With a forced length the matched 900 is not taken over, and the total stays at -1. The unit
    // is still judged: a first unit that is not of kind 1 gives 0.
    forced.forcedLength = 60;
    store.planner.update_request_totals(forced, intervals::NullableLong(900), intervals::NullableLong(kw), 5);
    EXPECT_EQ(forced.intervalLength, -1);
    EXPECT_EQ(forced.summedUnit, 0);
}

}  // namespace
