/*
 * Runs the planner over plans of different kinds and checks which channels, rows, periods and
 * links come out. Most tests go through the fixture's Add and Plan against a real database, then
 * look up the results by recorder and channel number. Plans for display fill the main set, while
 * calculation inputs and account ranges fill the second one. PlanHelpers needs no database: it
 * builds both sets by hand and takes them through the steps after planning, in which value arrays
 * are prepared, result items sized and second-set arrays released.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "dataobjects/core/Results.h"
#include "dataobjects/intervals/Planning.h"
#include "dataobjects/intervals/tests/PlanFixture.h"
#include "dataobjects/intervals/tests/PlanningFixture.h"

namespace {

using intervals::ChannelRequest;
using intervals::ChannelSpecText;
using intervals::FetchPlan;
using intervals::FetchPlanEntry;
using intervals::IntervalDaySet;
using intervals::kHalfSecond;
using intervals::RequestedChannelSet;
using intervalstest::Date;
using Key = std::pair<int32_t, int32_t>;

// Adds nothing to the fixture; the type gives the suite its name and lets it run once per database
// backend.
class Planning : public intervalstest::PlanningFixture {};

TEST_P(Planning, EachKindPlansItsChannelsInOneBatchOrMany) {
    const double start = Date(2005, 1, 3), end = Date(2005, 1, 5);
    // A limit of 1 is shorter than any query text, so the planner has to split its work; the
    // results must match those of the long limit.
    for (int32_t longest : {10000, 1}) {
        plan_.clear();
        channels_.clear();
        main_ = std::make_unique<IntervalDaySet>();
        store_.settings.longestQueryText = longest;
        Add(0, 100, start, end);                  // a recorder: its active channel only
        Add(2, 100, start, end, 2);               // one channel, inactive as it is
        // The entries keep the addresses of these two specs, so both must live until Plan returns.
        ChannelSpecText nothing, r101;
        nothing.SetSpec("ALL_RECORDERS.kWh");     // names no account: no query
        Add(4, -1, start, end).spec = &nothing;
        r101.SetSpec("R101.ALL");
        // The text names recorder 101 alone; account 7 is supplied from outside it.
        r101.defaultAid = 7;
        Add(4, -1, start, end).spec = &r101;
        Add(3, 8, start, end);                    // an account's recorders
        ASSERT_EQ(Plan(false), com::S_OK) << longest;
        for (const FetchPlanEntry& e : plan_) EXPECT_EQ(e.result, com::S_OK) << e.kind;
        // Channel 100.2 comes from the entry that names it, 101.1 from the spec, and 200.1 and
        // 201.1 from account 8. Channel 100.1 is all that the recorder entry adds.
        EXPECT_EQ(Keys(), (std::set<Key>{{100, 1}, {100, 2}, {101, 1}, {200, 1}, {201, 1}})) << longest;
        for (const auto& [key, rc] : channels_) {
            const auto* c = MainChannel(key);
            ASSERT_NE(c, nullptr);
            EXPECT_NEAR(c->gmtStart, start, kHalfSecond) << key.first;
            EXPECT_NEAR(c->gmtEnd, end, kHalfSecond) << key.first;
            // Recorder 101 is the one with 5-minute intervals; the others have 15-minute ones.
            EXPECT_EQ(c->intervallength.value, key.first == 101 ? 300 : 900);
            const auto* day = main_->get_day(rc.cutResults[0].row, false);
            EXPECT_EQ(day->texts[0], std::to_string(key.first).insert(0, 1, 'R'));
            EXPECT_EQ(day->rid.value, key.first);
            EXPECT_TRUE(rc.hasMainRows);
        }
        EXPECT_EQ(main_->get_day(channels_.at({200, 1}).cutResults[0].row, false)->timeZone.value, 7);
        // Local dates follow from the row's zone.
        EXPECT_NEAR(MainChannel({200, 1})->localStart, start - 7.0 / 24, kHalfSecond);
        // `second_` is not reset between the two rounds, so this also shows that neither round has
        // put anything there.
        EXPECT_EQ(second_.get_day_count(), 0);
    }
}

TEST_P(Planning, ARequestIsMatchedOnceAtTheFirstLevelThatFindsItsChannels) {
    // Both requests are referred to by address in the channel's `matchedRequests` and in the match
    // list, so they must stay in place for the whole test.
    ChannelRequest found, missing;
    found.SetSpec("R101.1");
    found.defaultRid = 100;  // levels 1, 2 and 4 all find recorder 101's channel
    found.start = Date(2005, 1, 3);
    found.end = Date(2005, 1, 4);
    // No recorder 999 exists. The default recorder 100 must not stand in for it, as the expected
    // keys show.
    missing.SetSpec("R999.1");
    missing.defaultRid = 100;
    missing.start = found.start;
    missing.end = found.end;
    intervals::AddChannelRequest(plan_, found);
    intervals::AddChannelRequest(plan_, missing);
    // A request that finds nothing does not fail the plan; its code is set later, by the matching
    // step.
    ASSERT_EQ(Plan(false), com::S_OK);
    EXPECT_EQ(Keys(), (std::set<Key>{{101, 1}}));
    ASSERT_EQ(found.matchedChannels.size(), 1u);
    // The link runs both ways: the request points at the entry inside `channels_`, and that entry
    // is keyed by the request's address. Clearing `channels_` would leave the request's pointer
    // dangling.
    EXPECT_EQ(found.matchedChannels[0].channel, &channels_.at({101, 1}));
    EXPECT_EQ(channels_.at({101, 1}).matchedRequests.count(&found), 1u);
    // The request takes over the length of the channel it found, recorder 101's 300 seconds.
    EXPECT_EQ(found.intervalLength, 300);
    EXPECT_EQ(found.result, com::S_OK);
    // A calculation input is a contributor: its channel goes to the second set only.
    EXPECT_EQ(main_->get_day_count(), 0);
    ASSERT_EQ(channels_.at({101, 1}).cutResults.size(), 1u);
    EXPECT_TRUE(channels_.at({101, 1}).cutResults[0].secondSet);
    // Matching then gives the one that found nothing its code.
    store_.settings.reportUnmatched = true;
    intervals::RequestMatches matches;
    // Matching works on what planning has left in the requests, so it has to come after Plan.
    ASSERT_EQ(store_.planner.match_channel_specifiers({&found, &missing}, &matches), com::S_OK);
    EXPECT_EQ(missing.result, tessor::DBO_E_CHAN_NOT_FOUND);
    ASSERT_EQ(matches.size(), 2u);
    // A request without a channel still gets its pair in the list, with a count of 0.
    EXPECT_EQ(matches[1], std::make_pair(&missing, 0));
    EXPECT_EQ(found.state, 1);
}

TEST_P(Planning, ARecorderInAMeterSocketTakesTheChannelsOfTheRecorderBeforeIt) {
    FetchPlanEntry& e = Add(0, 201, Date(2005, 3, 1), Date(2005, 4, 1));
    e.mode = 1;
    e.mode2 = 1;
    // The range is in local time here, so 1 March to 1 April are the recorder's own calendar days.
    ASSERT_EQ(Plan(true), com::S_OK);
    // Recorder 200 is not named in the plan; it is reached through the socket that 201 took over
    // on 10 March.
    EXPECT_EQ(Keys(), (std::set<Key>{{200, 1}, {201, 1}}));
    const auto* before = MainChannel({200, 1});
    const auto* after = MainChannel({201, 1});
    ASSERT_TRUE(before && after);
    EXPECT_NEAR(before->localStart, Date(2005, 3, 1), kHalfSecond);
    EXPECT_NEAR(before->localEnd, Date(2005, 3, 10), kHalfSecond);
    EXPECT_NEAR(after->localStart, Date(2005, 3, 10), kHalfSecond);
    // The two periods meet without gap or overlap: 200 serves 1-10 March and 201 the rest of the
    // month.
    EXPECT_NEAR(after->localEnd, Date(2005, 4, 1), kHalfSecond);
    EXPECT_NEAR(after->gmtStart, Date(2005, 3, 10, 7), kHalfSecond);
}

TEST_P(Planning, AccountRangesBecomeSecondSetRowsAndTheAccountKnowsItsChannels) {
    const double start = Date(2005, 1, 3), end = Date(2005, 1, 4);
    FetchPlanEntry& e = Add(6, 7, start, end);
    auto& r = e.ranges.front();
    // Add has made a plain start-and-end range; type 2 with an id in slot 2 turns it into an
    // account range before planning.
    r.type = 2;
    r.ids[2] = 21;
    ASSERT_EQ(Plan(false), com::S_OK);
    ASSERT_EQ(accounts_.count(7), 1u);
    const auto& account = accounts_.at(7);
    EXPECT_EQ(account.members.size(), 2u);
    EXPECT_EQ(account.members.count({100, 1}), 1u);
    EXPECT_EQ(account.members.count({101, 1}), 1u);
    // The one link is registered both in the shared `links_` and in the range it belongs to.
    EXPECT_EQ(links_.size(), 1u);
    EXPECT_EQ(r.links.size(), 1u);
    // The account's kinds 1 and 3, then the members' hulls, all in the second set.
    EXPECT_EQ(main_->get_day_count(), 0);
    // The lookups that follow do not create rows, so rows 0 and 1 have to exist first. More may
    // follow them for the members.
    ASSERT_GE(second_.get_day_count(), 2);
    EXPECT_EQ(second_.get_channel(0, 0, false)->uom.value, 1);
    EXPECT_EQ(second_.get_channel(1, 0, false)->uom.value, 3);
    EXPECT_TRUE(channels_.at({100, 1}).cutResults.at(0).secondSet);
}

TEST_P(Planning, AnEmptyPlanPlansNothingAndAnUnknownKindFails) {
    ASSERT_EQ(Plan(false), com::S_OK);
    EXPECT_TRUE(channels_.empty());
    EXPECT_EQ(main_->get_day_count(), 0);
    Add(9, 100, Date(2005, 1, 3), Date(2005, 1, 4));
    // An unknown kind fails the whole call, unlike a request that merely finds no channel.
    EXPECT_EQ(Plan(false), com::E_FAIL);
    // A range that ends within half a second of its start plans nothing.
    plan_.clear();
    // Half of kHalfSecond is a quarter of a second, which counts as an empty range: success, but
    // no channel.
    Add(0, 100, Date(2005, 1, 3), Date(2005, 1, 3) + kHalfSecond / 2);
    ASSERT_EQ(Plan(false), com::S_OK);
    EXPECT_TRUE(channels_.empty());
}

TEST_P(Planning, TheSettingsAddHistoryTextsAndCutsToThePlan) {
    c_->Execute("insert into address values (7, '1 Main', '', 'Springfield', 'IL', '62701')");
    // The history gives channel 100.1 a 300-second length until 4 January 00:00, inside the
    // planned range of 3-5 January, so the planner must split the channel there.
    c_->Execute("insert into channelhistory (chanhistid, entitytype, eid1, eid2, datestart, dateend, intervallength) "
                "values (1, 0, 100, 1, {ts '2005-01-01 00:00:00'}, {ts '2005-01-04 00:00:00'}, 300)");
    // The cut runs from 3 January 06:00 to 4 January 12:00, well within the plan; the channel cut
    // that follows belongs to it through id 9.
    c_->Execute("insert into datacut (rid, datestart, dateend, dcid) values "
                "(100, {ts '2005-01-03 06:00:00'}, {ts '2005-01-04 12:00:00'}, 9)");
    c_->Execute("insert into channelcut (rid, channel, datestart, dcid, dateend, ccid) values "
                "(100, 1, {ts '2005-01-03 06:00:00'}, 9, {ts '2005-01-04 12:00:00'}, 4)");
    // Collects the rows still in use, since a row that was dropped keeps its place in the set with
    // an excluded state. The pointers lead into `main_` and are void once it is replaced, so the
    // second plan collects them again.
    auto taking = [&] {
        std::vector<const intervals::DayEntry*> rows;
        for (int r = 0; r < main_->get_day_count(); ++r)
            if (intervals::TakesPart(main_->get_day(r, false)->state)) rows.push_back(main_->get_day(r, false));
        return rows;
    };
    store_.settings.loadCustomerDetails = true;
    store_.settings.loadChannelHistory = true;
    Add(0, 100, Date(2005, 1, 3), Date(2005, 1, 5));
    ASSERT_EQ(Plan(false), com::S_OK);
    auto rows = taking();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->texts[2], "C1");
    EXPECT_EQ(rows[0]->texts[6], "First Co");
    EXPECT_EQ(rows[0]->texts[12], "1 Main");
    // The channel, split where the history's 300 s period ends.
    std::set<int32_t> lengths;
    for (const auto& c : rows[0]->channels)
        if (intervals::TakesPart(c.state)) lengths.insert(c.intervallength.value);
    // 300 comes from the history for 3 January, 900 is the channel's own length for the day after
    // it.
    EXPECT_EQ(lengths, (std::set<int32_t>{300, 900}));

    // With data cuts the row becomes its cut's.
    main_ = std::make_unique<IntervalDaySet>();
    channels_.clear();
    // The customer and history settings stay on and `plan_` is used again, so the data cut is the
    // one difference between the two runs.
    store_.settings.applyDataCuts = true;
    log_.clear();
    ASSERT_EQ(Plan(false), com::S_OK);
    rows = taking();
    // The first logged message is shown on failure, as it is likely to name the query that went
    // wrong.
    ASSERT_EQ(rows.size(), 1u) << (log_.empty() ? std::string() : log_.front().text);
    EXPECT_EQ(rows[0]->dcid.value, 9);
}

INSTANTIATE_TEST_SUITE_P(Backends, Planning,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& p) { return std::string(testsupport::BackendName(p.param)); });

}  // namespace

namespace {

using intervals::ResultChannel;

// Follows one channel entry through its states: 1 when planned, 2 once its arrays are prepared, 3
// once the second set's arrays are released.
TEST(PlanHelpers, PreparedChannelsStartMissingAndFinishedOnesReleaseTheirSecondSetArrays) {
    IntervalDaySet main, second;
    const double day = Date(2005, 1, 3);
    // Makes a channel of exactly one day, so that the number of values is 86400 divided by the
    // length.
    auto channel = [&](IntervalDaySet& set, int row, int chan, int32_t length) {
        auto* c = set.get_channel(row, chan, true);
        c->gmtStart = day;
        c->gmtEnd = day + 1;
        c->intervallength.Set(length);
    };
    channel(main, 0, 0, 900);
    channel(main, 0, 1, 0);     // no length: excluded
    channel(main, 1, 0, 0);     // its row has no channel left
    channel(second, 0, 0, 3600);
    RequestedChannelSet channels;
    auto& rc = channels[{100, 1}];
    rc.state = 1;
    ResultChannel a, b, c;
    a.row = 0;
    a.channels = {0, 1};
    b.row = 1;
    b.channels = {0};
    c.row = 0;
    c.channels = {0};
    c.secondSet = true;
    rc.cutResults = {a, b, c};
    // This entry keeps state 0. Preparing handles entries in state 1, so it must be left alone
    // although it refers to a row that is handled.
    auto& untouched = channels[{100, 2}];
    untouched.cutResults = {b};

    ASSERT_TRUE(intervals::PrepareRequestedChannels(&main, &second, channels));
    EXPECT_EQ(rc.state, 2);
    EXPECT_EQ(untouched.state, 0);
    const auto* prepared = main.get_channel(0, 0, false);
    // 86400 / 900 = 96 values, and the last status shows that the array is filled with the missing
    // mark, 64, to its end.
    ASSERT_EQ(prepared->values.size(), 96u);
    EXPECT_EQ(prepared->status[95], 64);
    // Channel 1 drops out for want of a length, yet row 0 stays in use because channel 0 remains.
    // Row 1 has no such channel and is excluded with it.
    EXPECT_EQ(main.get_channel(0, 1, false)->state.value, -1);
    EXPECT_TRUE(intervals::TakesPart(main.get_day(0, false)->state));
    EXPECT_EQ(main.get_day_state(1).value, -1);
    EXPECT_EQ(second.get_channel(0, 0, false)->values.size(), 24u);

    intervals::SizeResultItems(channels);
    // Items are sized by the result's channel list, so the excluded channel 1 has one too and
    // positions in both lists agree.
    EXPECT_EQ(rc.cutResults[0].items.size(), 2u);

    // A matched request not yet served keeps the arrays; once served they go.
    ChannelRequest waiting;
    // A default entry is not completed, which is enough to hold back the release.
    rc.matchedRequests[&waiting] = {};
    intervals::ReleaseSecondSetChannels(&second, channels);
    EXPECT_EQ(rc.state, 2);
    EXPECT_EQ(second.get_channel(0, 0, false)->values.size(), 24u);
    rc.matchedRequests[&waiting].completed = 1;
    intervals::ReleaseSecondSetChannels(&second, channels);
    EXPECT_EQ(rc.state, 3);
    EXPECT_TRUE(second.get_channel(0, 0, false)->values.empty());
    // Release leaves the main set alone; its 96 values are the results themselves.
    EXPECT_EQ(main.get_channel(0, 0, false)->values.size(), 96u);
}

}  // namespace

namespace {

TEST_P(Planning, AStoredVirtualChannelIsPlannedOnlyWhereItMayStillBeCalculated) {
    // Exported with recalculation prohibited 3-5 January, calculated again 4 January 00:00-12:00.
    c_->Execute("insert into ExportQueue values (1, 1), (2, 0)");
    // Export 2 covers 5-6 January but its queue row carries 0 instead of 1, so it holds nothing
    // back and those days stay in the plan.
    c_->Execute("insert into EntityExportStatus values (1, 300, 1, '2005-01-03 00:00:00', '2005-01-05 00:00:00', 1), "
                "(2, 300, 2, '2005-01-05 00:00:00', '2005-01-06 00:00:00', 1)");
    Exec({"insert into channelcalcstatus values (1, 300, 1, {ts '2005-01-04 00:00:00'}, {ts '2005-01-04 12:00:00'}, "
          "8), (2, 300, 1, {ts '2005-01-02 00:00:00'}, {ts '2005-01-02 12:00:00'}, 8)"});
    FetchPlanEntry& e = Add(0, 300, Date(2005, 1, 3), Date(2005, 1, 7));
    e.storedVirtualOnly = 1;
    Add(0, 100, Date(2005, 1, 3), Date(2005, 1, 4));  // planned as ever beside it
    log_.clear();
    ASSERT_EQ(Plan(false), com::S_OK) << (log_.empty() ? std::string() : log_.front().text);
    EXPECT_EQ(Keys(), (std::set<Key>{{100, 1}, {300, 1}}));
    // The set orders the periods by start, so the comparison does not depend on the order in which
    // the planner made its results.
    std::set<std::pair<double, double>> planned;
    for (const auto& r : channels_.at({300, 1}).cutResults)
        for (int32_t c : r.channels) {
            const auto* ch = main_->get_channel(r.row, c, false);
            planned.emplace(ch->gmtStart, ch->gmtEnd);
        }
    // From 3-7 January the export takes away 3-5 January, and the later calculation gives back 4
    // January 00:00-12:00.
    const std::set<std::pair<double, double>> expected = {{Date(2005, 1, 4), Date(2005, 1, 4, 12)},
                                                          {Date(2005, 1, 5), Date(2005, 1, 7)}};
    // Equal sizes are required first because the loop moves both iterators but tests one of them
    // for its end.
    ASSERT_EQ(planned.size(), expected.size());
    for (auto p = planned.begin(), x = expected.begin(); p != planned.end(); ++p, ++x) {
        EXPECT_NEAR(p->first, x->first, kHalfSecond);
        EXPECT_NEAR(p->second, x->second, kHalfSecond);
    }
    // The prohibited stretches are recorded (PlanningProhibitedTest).
    EXPECT_EQ(e.result, com::S_OK);
    EXPECT_EQ(plan_.back().result, com::S_OK);

    // Fully covered by a prohibited export: nothing planned.
    plan_.clear();
    channels_.clear();
    // These twelve hours lie inside the export and before the stretch that was calculated again,
    // so no part is left to plan.
    Add(0, 300, Date(2005, 1, 3), Date(2005, 1, 3, 12)).storedVirtualOnly = 1;
    ASSERT_EQ(Plan(false), com::S_OK);
    EXPECT_TRUE(channels_.empty());
}

}  // namespace
