/*
 * Runs the store's planner on SQLite and PostgreSQL and checks the steps that turn a request into
 * the ranges a fetch will read. Account ranges become rows and channels of an interval set along
 * with the select that finds the account's channels. A channel's own range is resolved from the
 * request, its data end and its effective period. Ranges in a filled set are then moved onto
 * interval boundaries, and channels are converted to a forced length. Each test builds its own set
 * or inputs and reads the planner's results back from them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/tests/PlanFixture.h"
#include "dataobjects/intervals/tests/TestDates.h"

namespace {

using intervals::AccountContextMap;
using intervals::AccountRangeLinks;
using intervals::ChannelRangeInputs;
using intervals::FetchPlanEntry;
using intervals::IntervalDaySet;
using intervals::kHalfSecond;
using intervalstest::Date;

// Adds nothing to the fixture; the separate class gives these tests a suite name of their own,
// which the instantiation at the end refers to.
class RequestedRanges : public intervalstest::PlanFixture {};

using intervalstest::kMinute;
// A quarter hour in days, the unit dates are kept in. 1/96 has no exact binary form, so multiples
// of it carry rounding that the alignment test relies on.
constexpr double kQuarter = 900 / 86400.0;

// Six ranges end as four rows: the two with code 2 share one, the two with code 4 share another,
// code 21 makes two, and the type 0 range makes none. Rows come out in the order of the ranges.
TEST_P(RequestedRanges, AccountRangesShareRowsAndChannelsAsTheirKindsAndFlagsSay) {
    FetchPlanEntry entry;
    entry.kind = 6;
    entry.id = 7;
    entry.handle = 4;
    auto add = [&](int32_t type, int32_t code, bool calc, double start, double end) {
        auto& r = entry.ranges.emplace_back();
        r.type = type;
        // The code travels in the third id; for code 2 it comes back as the channel's uom.
        r.ids[2] = code;
        r.calcRequest = calc;
        r.start = start;
        r.end = end;
    };
    const double d = Date(2005, 1, 3);
    add(1, 2, true, d, d + 2);      // state 1 with the flag: one channel for both
    add(1, 2, true, d + 1, d + 3);
    add(1, 4, false, d, d + 1);     // without the flag: the same row, a channel each
    add(1, 4, false, d + 5, d + 6);
    add(3, 21, false, d, d + 1);    // code 21: kinds 1 and 3
    add(0, 2, false, d, d + 1);     // not an account range
    std::string sql;
    AccountContextMap contexts;
    AccountRangeLinks links;
    IntervalDaySet set;
    ASSERT_EQ(store_.planner.add_account_channels(sql, entry, contexts, links, database_.c_str(), false, set),
              com::S_OK);
    // The entry's handle 4 appears as queryptr and its id 7 as the account filter, so rows read
    // later can be matched to the entry.
    EXPECT_EQ(sql, "select 4 queryptr, 0 subquery, rc.*, a.cid, a.aid, a.acctid, a.name, a.pid, r.timeid, r.recid, "
                   "r.description recdesc, r.erecid from recorderchan rc join " + database_ +
                       ".dbo.recorder r on r.rid = rc.rid left join " + database_ +
                       ".dbo.account a on a.aid = r.aid where r.aid=7 and active=1");
    ASSERT_EQ(contexts.count(7), 1u);
    // The entry keeps a pointer into the map, so contexts has to outlive any use of entry.account.
    EXPECT_EQ(entry.account, &contexts.at(7));
    ASSERT_EQ(links.size(), 1u);
    // Of the six ranges only the fifth, of type 3, is linked. The link holds the range's address,
    // so entry.ranges must stay alive and in place while links is used.
    EXPECT_EQ(links.front().range, &*std::next(entry.ranges.begin(), 4));
    EXPECT_EQ(contexts.at(7).links.size(), 1u);

    // Rows: code 2 with the flag, code 4 without, and the code-21 range's kinds 1 and 3.
    ASSERT_EQ(set.get_day_count(), 4);
    auto channel = [&](int row, int chan) { return set.get_channel(row, chan, false); };
    ASSERT_EQ(set.get_channel_count(0), 1);
    EXPECT_EQ(channel(0, 0)->gmtStart, d);
    // The union of the two overlapping ranges: d to d+2 and d+1 to d+3 give d to d+3.
    EXPECT_EQ(channel(0, 0)->gmtEnd, d + 3);
    EXPECT_EQ(channel(0, 0)->uom.value, 2);
    EXPECT_EQ(set.get_day(0, false)->gmtEnd, d + 3);
    ASSERT_EQ(set.get_channel_count(1), 2);
    EXPECT_EQ(channel(1, 1)->gmtStart, d + 5);
    EXPECT_EQ(set.get_day(1, false)->gmtStart, d);
    // The row spans its channels from the earliest start to the latest end, d to d+6, including
    // the gap from d+1 to d+5 that neither channel asks for.
    EXPECT_EQ(set.get_day(1, false)->gmtEnd, d + 6);
    EXPECT_EQ(channel(2, 0)->uom.value, 1);
    EXPECT_EQ(channel(3, 0)->uom.value, 3);
    EXPECT_EQ(set.get_day(0, false)->state.value, 0);
    // Checked apart from the value, because a null state could also carry a 0.
    EXPECT_FALSE(set.get_day(0, false)->state.null);

    // The select finds the account's active channels.
    com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
    // Running the text shows that each backend accepts it, which the string comparison above
    // cannot.
    rs->Open(sql, c_.Get(), ado::adOpenStatic, ado::adLockReadOnly);
    int rows = 0;
    for (; !rs->IsEOF(); rs->MoveNext()) ++rows;
    EXPECT_EQ(rows, 2);
}

// The return value and the error flag are separate answers: true means a range was resolved, false
// without error means the channel is skipped, and false with error means the request fails.
TEST_P(RequestedRanges, StartAtThePreviousEndAndTheEffectivePeriod) {
    com::Ptr<ado::Recordset> rs = Channels("rid=100");
    intervals::RecorderChanFields fields;
    ASSERT_EQ(fields.Bind(*rs.Get()), com::S_OK);
    ChannelRangeInputs in;
    in.start = Date(2005, 1, 1);
    in.end = Date(2005, 2, 1);
    in.recorder = "R100";
    in.zone = 5;
    double start = -1, end = -1;
    // Starts as true so that the check below proves the call cleared it; the -1 bounds serve the
    // same end.
    bool error = true;
    // No previous end asked for: the request's range.
    ASSERT_TRUE(store_.planner.resolve_channel_range(in, fields, start, end, error));
    EXPECT_EQ(start, in.start);
    EXPECT_EQ(end, in.end);
    EXPECT_FALSE(error);
    // From the data end on (GMT, and in the zone's local time).
    in.startAtPreviousEnd = true;
    ASSERT_TRUE(store_.planner.resolve_channel_range(in, fields, start, end, error));
    EXPECT_NEAR(start, Date(2005, 1, 10), kHalfSecond);
    EXPECT_EQ(end, in.end);
    in.local = true;
    ASSERT_TRUE(store_.planner.resolve_channel_range(in, fields, start, end, error));
    // The data end is midnight GMT on 10 January, and zone 5 is five hours behind, so local time
    // is 19:00 on the 9th.
    EXPECT_NEAR(start, Date(2005, 1, 9, 19), kHalfSecond);
    // A data end after the requested end leaves an empty range.
    in.local = false;
    in.end = Date(2005, 1, 5);
    ASSERT_TRUE(store_.planner.resolve_channel_range(in, fields, start, end, error));
    EXPECT_EQ(end, start);
    // The effective period narrows the range (local request: the dates as stored).
    c_->Execute("update recorderchan set eff_start = '2005-01-12 00:00:00', eff_end = '2005-01-20 00:00:00' "
                "where rid = 100 and logicalchan = 1");
    // The fields are bound to one recordset, so after the update the channel is selected again and
    // the fields are bound to the new one.
    rs = Channels("rid=100");
    ASSERT_EQ(fields.Bind(*rs.Get()), com::S_OK);
    in.startAtPreviousEnd = false;
    in.local = true;
    in.end = Date(2005, 2, 1);
    store_.settings.effectivePeriodMode = 0;
    ASSERT_TRUE(store_.planner.resolve_channel_range(in, fields, start, end, error));
    EXPECT_NEAR(start, Date(2005, 1, 12), kHalfSecond);
    EXPECT_NEAR(end, Date(2005, 1, 20), kHalfSecond);
    in.local = false;
    ASSERT_TRUE(store_.planner.resolve_channel_range(in, fields, start, end, error));
    // The stored dates are local to the zone. For a GMT request midnight on 12 January becomes
    // 05:00.
    EXPECT_NEAR(start, Date(2005, 1, 12, 5), kHalfSecond);
    store_.settings.effectivePeriodMode = 2;
    ASSERT_TRUE(store_.planner.resolve_channel_range(in, fields, start, end, error));
    // In mode 2 the effective start of 12 January no longer narrows the range, and the request's 1
    // January stands.
    EXPECT_EQ(start, in.start);
    // A null data end is logged and the channel skipped, without a failure.
    rs->MoveNext();
    in.startAtPreviousEnd = true;
    log_.clear();
    EXPECT_FALSE(store_.planner.resolve_channel_range(in, fields, start, end, error));
    EXPECT_FALSE(error);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].text, "Data end date is NULL for recorder 'R100', channel 2.  Cannot start at previous end date.");
    EXPECT_EQ(log_[0].level, 0x1000);
    EXPECT_STREQ(log_[0].recorderText, "R100");
    // The entry's channel field carries the rid, 100, while the text names the logical channel, 2.
    EXPECT_EQ(log_[0].channel, 100);
    // A zone that does not convert fails the request.
    rs->MoveFirst();
    // Back on the first channel, which has a data end; on the second the null end would skip the
    // channel before the zone mattered. The local request is what needs the conversion.
    in.local = true;
    in.zone = 99;
    EXPECT_FALSE(store_.planner.resolve_channel_range(in, fields, start, end, error));
    EXPECT_TRUE(error);
}

TEST_P(RequestedRanges, ChannelRangesMoveDownOntoTheirIntervals) {
    IntervalDaySet set;
    const double day = Date(2005, 1, 3);
    auto channel = [&](int row, int chan, double start, double end, int32_t length) {
        // The true argument creates the row if it is absent. Each row gets a zone here, as
        // alignment needs one for the local times.
        set.get_day(row, true)->timeZone.Set(7);
        auto* c = set.get_channel(row, chan, true);
        c->gmtStart = start;
        c->gmtEnd = end;
        c->intervallength.Set(length);
        return c;
    };
    // 10:07-11:03 at 15 minutes becomes 10:00-11:00, and its row follows.
    channel(0, 0, day + (10 * 60 + 7) * kMinute, day + (11 * 60 + 3) * kMinute, 900);
    // Boundaries whose division comes out one unit in the last place low stay.
    const double onGrid = 3682001 * kQuarter;
    // Rounding such a quotient down gives 3682000 instead of 3682001 and would move the start a
    // quarter hour early, hence the exact comparisons below.
    channel(1, 0, onGrid, onGrid + 3 * kQuarter, 900);
    // No interval length: the range stays.
    channel(1, 1, day + (10 * 60 + 7) * kMinute, day + (11 * 60 + 3) * kMinute, 0);
    // A row without channels, and one whose zone is unknown, drop out.
    set.get_day(2, true);
    channel(3, 0, day + (10 * 60 + 7) * kMinute, day + 1, 900);
    // Taken away again after the helper set it, so the row has a channel but no way to get local
    // times.
    set.get_day(3, false)->timeZone = intervals::NullLong();

    ASSERT_TRUE(store_.planner.align_channel_ranges(set));
    const auto* c = set.get_channel(0, 0, false);
    EXPECT_NEAR(c->gmtStart, day + 10.0 / 24, 1e-9);
    EXPECT_NEAR(c->gmtEnd, day + 11.0 / 24, 1e-9);
    // Both ends round down: 607 minutes / 15 is 40.5, so 40 and 10:00; 663 / 15 is 44.2, so 44 and
    // 11:00. That leaves 44 - 40 = 4 intervals.
    EXPECT_EQ(c->intervalCount, 4);
    // Zone 7 is seven hours behind: 10:00 GMT is 03:00 local.
    EXPECT_NEAR(c->localStart, day + 3.0 / 24, 1e-9);
    EXPECT_EQ(c->localStartDst, 0);
    const auto* row = set.get_day(0, false);
    EXPECT_NEAR(row->gmtStart, day + 10.0 / 24, 1e-9);
    EXPECT_NEAR(row->gmtEnd, day + 11.0 / 24, 1e-9);
    EXPECT_NEAR(row->localEnd, day + 4.0 / 24, 1e-9);
    EXPECT_EQ(set.get_channel(1, 0, false)->gmtStart, onGrid);
    EXPECT_EQ(set.get_channel(1, 0, false)->gmtEnd, onGrid + 3 * kQuarter);
    EXPECT_EQ(set.get_channel(1, 1, false)->gmtStart, day + (10 * 60 + 7) * kMinute);
    EXPECT_EQ(set.get_day(1, false)->gmtStart, 0);  // nothing moved: the row is left
    // Dropped rows stay in the set with state -1, so the indexes of the other rows do not shift.
    EXPECT_EQ(set.get_day_state(2).value, -1);
    EXPECT_EQ(set.get_channel(3, 0, false)->state.value, -1);
    EXPECT_EQ(set.get_day_state(3).value, -1);
}

TEST_P(RequestedRanges, AForcedLengthConvertsEveryChannelOfAnotherLength) {
    IntervalDaySet set;
    const double day = Date(2005, 1, 3);
    for (int i = 0; i < 2; ++i) {
        auto* c = set.get_channel(0, i, true);
        c->gmtStart = day;
        c->gmtEnd = day + 1;
        c->intervallength.Set(i == 0 ? 900 : 3600);
        ASSERT_TRUE(set.compute_interval_count(0, i, false, -1));
        ASSERT_TRUE(set.fill_channel(0, i, 1.0, 0, 0, false));
    }
    // With the setting at its default nothing is converted, and the quarter-hour channel keeps its
    // 96 intervals.
    store_.planner.force_interval_length(&set);
    EXPECT_EQ(set.get_channel(0, 0, false)->intervalCount, 96);
    store_.settings.forcedIntervalLength = 3600;
    store_.planner.force_interval_length(&set);
    EXPECT_EQ(set.get_channel(0, 0, false)->intervallength.value, 3600);
    // Four quarter hours go into each hour, 96 / 4 = 24. The second channel already has the forced
    // length and keeps its 24.
    EXPECT_EQ(set.get_channel(0, 0, false)->intervalCount, 24);
    EXPECT_EQ(set.get_channel(0, 1, false)->intervalCount, 24);
}

INSTANTIATE_TEST_SUITE_P(Backends, RequestedRanges,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& p) { return std::string(testsupport::BackendName(p.param)); });

}  // namespace
