/*
 * Runs virtual channels, whose values are calculated from other channels, through the store's
 * fetch and through calculation engines on a real database. The fixture seeds stored channels with
 * values that SeededValue can reproduce from channel and interval index, so the tests recompute
 * each expected result from the same index. One group of tests fetches a channel and inspects its
 * entry, and the other gives an engine expressions and lets it fetch its own inputs. Both share
 * the store's settings and the message log, so tests that loop clear the log before each round.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/intervals/DataQuery.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/VirtualChannels.h"
#include "dataobjects/intervals/tests/FetchFixture.h"
#include "dataobjects/intervals/tests/PlanFixture.h"

namespace {

using intervals::DataQuery;
using intervalstest::Date;
using intervalstest::SeededValue;

// Recorder 300 (zone 7, seven hours behind GMT all year) with stored
// channels 2 and 3 (900 s, 1 to 13 January 2005 GMT) and virtual channels
// over them: 1 = 2 + 3, 7 = 2 * channel 1, 4 and 5 on each other, 6 that
// does not parse, 8 whose row is not calculated on the fly.
class VirtualChannels : public intervalstest::PlanFixture {
protected:
    std::string Tag() const override { return "kb_virtual"; }
    // The base set-up has to run first because it provides the connection used here. The interval
    // table must exist before SeedRows fills it.
    void SetUp() override {
        PlanFixture::SetUp();
        intervalstest::CreateIntervalDataTable(c_.Get());
        // The virtualchannel table is dropped and created again with the columns these tests fill.
        // Only channels 3 to 8 get recorderchan rows here, so channels 1 and 2 are expected from
        // the base set-up.
        Exec({"drop table virtualchannel",
              "create table virtualchannel (rid integer, channel smallint, datestart timestamp, dateend timestamp, "
              "expr varchar(255), onthefly integer, calctype integer, calcparam1 integer, calcparam2 integer, "
              "calcparam3 integer, disabled integer)",
              "insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, active, "
              "intervallength, is_virtual, chantypeid, onthefly) values (300, 3, 3, 1, 1.0, 0, 1, 900, 0, 2, 0), "
              "(300, 4, 4, 1, 1.0, 0, 1, 900, 1, 2, 0), (300, 5, 5, 1, 1.0, 0, 1, 900, 1, 2, 0), "
              "(300, 6, 6, 1, 1.0, 0, 1, 900, 1, 2, 0), (300, 7, 7, 1, 1.0, 0, 1, 900, 1, 2, 0), "
              "(300, 8, 8, 1, 1.0, 0, 1, 900, 1, 2, 0)",
              "insert into virtualchannel (rid, channel, expr, onthefly) values (300, 1, '\"2\" + \"3\"', 1), "
              "(300, 7, '\"1\" * 2', 1), (300, 4, '\"5\" + \"2\"', 1), (300, 5, '\"4\" * 2', 1), "
              "(300, 6, '\"2\" +', 1), (300, 8, '\"2\" * 3', 0)",
              // A disabled row is never read.
              "insert into virtualchannel (rid, channel, expr, onthefly, disabled) values (300, 1, '\"2\" * 100', 1, "
              "1)"});
        // Twelve days of 96 intervals reach from 1 January to the end of 12 January GMT. A test
        // that asks for later days would find no seeded data.
        intervalstest::SeedRows(c_.Get(), 300, 2, kSeedStart, 900, 96 * kSeedDays);
        intervalstest::SeedRows(c_.Get(), 300, 3, kSeedStart, 900, 96 * kSeedDays);
    }
    // Channel `chan` of recorder 300 over local 3 and 4 January.
    com::HRESULT Fetch(int chan, intervals::IntervalDaySet& set, intervals::RequestedChannelSet& channels) {
        // The bounds are local midnights written in GMT: with the recorder seven hours behind,
        // 07:00 on the 3rd to 07:00 on the 5th is two local days, or 192 intervals.
        DataQuery q;
        q.kind = 2;
        q.id = 300;
        q.logicalchan = chan;
        q.start = Date(2005, 1, 3, 7);
        q.end = Date(2005, 1, 5, 7);
        return store_.fetcher.fetch_data_query(false, 1, &q, &set, &channels, false, nullptr);
    }
    // Finds the channel's entry through its first cut result that does not belong to the second
    // set. The channel must be among the requested ones, and the result is null when it has no
    // such cut, so callers check it before reading values.
    const intervals::ChannelEntry* Main(intervals::IntervalDaySet& set, intervals::RequestedChannelSet& channels,
                                        int chan) {
        const auto& rc = channels.at({300, chan});
        for (const auto& r : rc.cutResults)
            if (!r.secondSet) return set.get_channel(r.row, r.channels.at(0), false);
        return nullptr;
    }
    // The seeded channels' interval of the GMT time.
    static int SeedIndex(double gmt) { return static_cast<int>((gmt - kSeedStart) * 96 + 0.5); }
    // Counts the messages that contain the text, which lets a test demand that something is logged
    // exactly once and not merely that it appears.
    int Logged(const std::string& part) const {
        int n = 0;
        for (const auto& m : log_) n += m.text.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    // Index 0 of the seeded values is this moment. 3 January 07:00 GMT is 2 + 7/24 days later,
    // which times 96 gives index 220. SeedIndex adds 0.5 before truncating because the day
    // fraction is not exact in binary.
    static constexpr double kSeedStart = 38353.0;  // 2005-01-01 00:00 GMT
    static constexpr int kSeedDays = 12;
};

// With a batch a channel, a virtual channel's own row is read in an earlier
// batch than its inputs, and it is calculated once they are read.
TEST_P(VirtualChannels, TheSumOfTwoChannelsComesBackFromTheFetch) {
    for (const int limit : {10000, 1}) {
        store_.settings.mostRowsPerQuery = limit;
        // Channel 1 is calculated from stored channels only, while channel 7 needs the result of
        // channel 1, so the second round also covers the order of calculation.
        for (const int chan : {1, 7}) {
            SCOPED_TRACE("rows a batch " + std::to_string(limit));
            intervals::IntervalDaySet set;
            intervals::RequestedChannelSet channels;
            log_.clear();
            ASSERT_EQ(Fetch(chan, set, channels), com::S_OK) << (log_.empty() ? "" : log_.back().text);
            const intervals::ChannelEntry* c = Main(set, channels, chan);
            ASSERT_NE(c, nullptr);
            ASSERT_EQ(c->values.size(), 192u);
            const int first = SeedIndex(c->gmtStart);
            int equal = 0;
            // Matches are counted and compared once, so a wrong calculation gives one failure line
            // instead of 192. An interval counts only when its value is exactly equal and its
            // status is 0.
            for (int i = 0; i < 192; ++i) {
                const double sum = SeededValue(2, first + i) + SeededValue(3, first + i);
                const double expected = chan == 1 ? sum : 2 * sum;
                if (c->values[static_cast<size_t>(i)] == expected && c->status[static_cast<size_t>(i)] == 0) ++equal;
            }
            EXPECT_EQ(equal, 192) << "channel " << chan << ": " << c->values[0] << " status " << c->status[0];
            // Channel 7 reads channel 1 as an input, calculated in the same fetch.
            EXPECT_EQ(channels.count({300, 1}), 1u);
        }
    }
}

TEST_P(VirtualChannels, ARowNotCalculatedOnTheFlyLeavesTheStoredRows) {
    // The stored rows are seeded for channel 8 itself, and six days are enough to cover 3 and 4
    // January. Their values differ from three times channel 2, which tells a stored result from a
    // calculated one.
    intervalstest::SeedRows(c_.Get(), 300, 8, kSeedStart, 900, 96 * 6);
    intervals::IntervalDaySet set;
    intervals::RequestedChannelSet channels;
    ASSERT_EQ(Fetch(8, set, channels), com::S_OK);
    const intervals::ChannelEntry* c = Main(set, channels, 8);
    ASSERT_NE(c, nullptr);
    const int first = SeedIndex(c->gmtStart);
    EXPECT_EQ(c->values.at(10), SeededValue(8, first + 10));
    // Forced on the fly, the row is calculated.
    store_.settings.forceRecursiveOnTheFly = true;
    // The second fetch gets fresh containers, so nothing from the first one can pass for a
    // calculated value.
    intervals::IntervalDaySet forcedSet;
    intervals::RequestedChannelSet forced;
    ASSERT_EQ(Fetch(8, forcedSet, forced), com::S_OK);
    EXPECT_EQ(Main(forcedSet, forced, 8)->values.at(10), 3 * SeededValue(2, first + 10));
}

// Channel 4 reads 5 and channel 5 reads 4. The fetch must stop with the recursion code and log the
// whole path once, starting and ending at the channel that was asked for.
TEST_P(VirtualChannels, ChannelsThatReadEachOtherFailNamingTheCycle) {
    intervals::IntervalDaySet set;
    intervals::RequestedChannelSet channels;
    EXPECT_EQ(Fetch(4, set, channels), tessor::DBO_E_EXPR_RECURSIVE);
    EXPECT_EQ(Logged("Virtual channel R300.4 is not calculated: its inputs lead back to it (R300.4 -> R300.5 -> "
                     "R300.4)"),
              1)
        << (log_.empty() ? "" : log_.back().text);
    // The entry still exists after the failed fetch, but its intervals carry status 64, so a
    // reader of the set cannot mistake them for results.
    const intervals::ChannelEntry* c = Main(set, channels, 4);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->status.at(0), 64) << "nothing calculated is shown as data";
}

// The expression of channel 6 ends after its plus sign. The fetch returns the engine's parse code
// unchanged, and the log holds both the store's message naming the channel and the engine's own.
TEST_P(VirtualChannels, AChannelWhoseEngineFailsFailsTheFetchWithItsCode) {
    intervals::IntervalDaySet set;
    intervals::RequestedChannelSet channels;
    EXPECT_EQ(Fetch(6, set, channels), tessor::DBO_E_EXPR_PARSE);
    EXPECT_EQ(Logged("Virtual channel R300.6 is not calculated: its calculation failed (error code 8004031a)"), 1);
    EXPECT_EQ(Logged("Unable to parse expression"), 1) << "the engine's own message reaches the store's log";
}

TEST_P(VirtualChannels, ADefinitionOfAChannelNotRequestedFailsTheFetch) {
    // A definition row read for a channel the plan does not hold.
    intervals::IntervalDaySet main, second;
    // This set stays empty on purpose, while the calculated channels name channel 1 of recorder
    // 300. That mismatch is what prepare() has to refuse.
    intervals::RequestedChannelSet channels;
    intervals::CalculatedChannels calculated{{300, 1}};
    intervals::AccountRangeLinks links;
    intervals::AccountContextMap accounts;
    intervals::FetchCalculations calculations(store_.fetcher, main, second, channels, calculated, links, accounts, {});
    EXPECT_EQ(calculations.prepare(), com::E_FAIL);
    EXPECT_EQ(Logged("names a channel that is not requested"), 1);
}

// A calculation over stored channels runs through the store's fetch.
TEST_P(VirtualChannels, ACalculationRequestIsFetchedAndCalculated) {
    tessor::CalculateDaysEngine e(sl_.get(), &zones_, tessor::DBO_CALC_EXPR, 207, nullptr, nullptr);
    // The default recorder lets an expression name a channel by its number alone, so "2" means
    // channel 2 of recorder 300.
    e.default_rid = 300;
    // The order of these calls fixes the indexes used below: expression s is read as 0 and v as 1.
    ASSERT_EQ(e.set_expression(-1, "s", "\"2\" + \"3\"", 900), com::S_OK);
    ASSERT_EQ(e.set_expression(-1, "v", "\"1\" - \"3\"", 900), com::S_OK);
    const double from = Date(2005, 1, 3), to = Date(2005, 1, 5);
    ASSERT_EQ(e.full_calculate(&store_.fetcher, from, to, 7, false), com::S_OK)
        << (log_.empty() ? "" : log_.back().text);
    ASSERT_EQ(e.get_num_days(), 2);
    // The engine's range is in local time of zone 7 but the seed index counts from GMT, so seven
    // hours are added. Local midnight on 3 January is therefore index 220, and the second day
    // starts at 316.
    const int first = SeedIndex(from + 7.0 / 24);
    for (int d = 0; d < 2; ++d) {
        std::vector<double> s(96), v(96);
        ASSERT_EQ(e.get_intervals(d, 0, s.data(), 96), 96);
        ASSERT_EQ(e.get_intervals(d, 1, v.data(), 96), 96);
        for (int i = 0; i < 96; ++i) {
            // Continues the index across the days, so a day loaded twice or shifted by an interval
            // fails the comparison.
            const int k = first + d * 96 + i;
            ASSERT_EQ(s[static_cast<size_t>(i)], SeededValue(2, k) + SeededValue(3, k)) << d << " " << i;
            // The virtual channel 1 as an input: (2 + 3) - 3.
            ASSERT_DOUBLE_EQ(v[static_cast<size_t>(i)], SeededValue(2, k)) << d << " " << i;
        }
    }
}

// The date as the missing-interval warning writes it.
std::string DateText(double date) {
    // The buffer starts out zeroed, so the returned string is terminated whatever length the
    // formatted date has.
    char text[256] = {};
    tk_format_date(text, sizeof text, date, 0x1 | 0x4 | 0x1000000, 0);
    return text;
}

// Days an input misses intervals on come back from a calculation as one
// warning of date ranges per channel, as long as the store's day-load flag asks.
TEST_P(VirtualChannels, MissingDaysOfAnInputAreOneWarningOfDateRanges) {
    // Channel 2 loses its local 05:00-11:00 row on 3, 4 and 10 January.
    for (const int day : {3, 4, 10}) {
        // Local 05:00 is 12:00 GMT, which is the key of the row to delete. Each deleted row takes
        // six hours, or 24 intervals, out of that day.
        c_->Execute("delete from intervaldata where rid = 300 and logicalchan = 2 and gmt = ?",
                    {Variant::Date(Date(2005, 1, day, 12))});
    }
    for (const bool report : {true, false}) {
        store_.settings.dayLoad = report;
        log_.clear();
        tessor::CalculateDaysEngine e(sl_.get(), &zones_, tessor::DBO_CALC_EXPR, 207, nullptr, nullptr);
        e.default_rid = 300;
        ASSERT_EQ(e.set_expression(-1, "s", "\"2\" + \"3\"", 900), com::S_OK);
        // The range of nine days includes all three damaged ones and also whole days between the
        // 4th and the 10th, so the dates cannot all merge into one range.
        ASSERT_EQ(e.full_calculate(&store_.fetcher, Date(2005, 1, 3), Date(2005, 1, 12), 7, false), com::S_OK);
        std::vector<std::string> warnings;
        for (const auto& m : log_)
            if (m.text.rfind("Missing intervals", 0) == 0) {
                warnings.push_back(m.text);
                EXPECT_EQ(m.level, tessor::kPriorityWarning);
            }
        if (!report) {
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        // The 3rd and 4th are neighbours and join into one range, while the 10th stands alone
        // after a comma.
        const std::string expected = "Missing intervals in channel 'R300.2' on " + DateText(Date(2005, 1, 3)) + "-" +
                                     DateText(Date(2005, 1, 4)) + ", " + DateText(Date(2005, 1, 10));
        // Comparing the whole list also proves that there is one warning and that channel 3, which
        // lost nothing, is not named.
        EXPECT_EQ(warnings, std::vector<std::string>{expected});
        // The day's sum misses the lost intervals (status 64), the next day's does not.
        std::vector<int32_t> status(96);
        // Four intervals an hour put local 05:00 at index 20. Index 19 is therefore the last one
        // before the gap and index 20 the first one in it.
        ASSERT_EQ(e.get_status(0, 0, status.data(), 96), 96);
        EXPECT_EQ(status[20], 64);
        EXPECT_EQ(status[19], 0);
    }
}

// A baseline as a virtual channel: channel 9 is the mean of channel 2 over
// the three days before each day, and with the switch on its result days and
// reference days are stored.
TEST_P(VirtualChannels, ABaselineChannelIsCalculatedAndItsResultsStored) {
    for (const std::string& sql : tessor::testing::SchemaStatements(sl_.get(), 207)) {
        // Only the first 40 characters are searched, so a statement that mentions one of these
        // tables further on is not picked up. The blank after each table name keeps longer names
        // with the same beginning out.
        const std::string head = sql.substr(0, 40);
        // The profile type's record declares its columns by the database's version.
        if (head.find("ProfileType ") != std::string::npos || head.find("ProfileOverride ") != std::string::npos ||
            head.find("DB_VERSION") != std::string::npos)
            c_->Execute(sql);
    }
    // The profile type asks for three days. The new channel 9 refers to channel 2 in its
    // expression, and the two result tables are created empty so that the counts below start from
    // zero.
    Exec({"insert into ProfileType (ptid, name, numinclude, numselect, maxlook, ilensec) values (3, 'three days', 3, "
          "3, 10, 900)",
          "insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, active, "
          "intervallength, is_virtual, chantypeid, onthefly) values (300, 9, 9, 1, 1.0, 0, 1, 900, 1, 2, 0)",
          "insert into virtualchannel (rid, channel, expr, onthefly, calctype, calcparam1, calcparam2) values (300, 9, "
          "'\"2\"', 1, 2, 2, 3)",
          "create table profileresult (rid integer not null, chan integer not null, daydate timestamp not null, ptid "
          "integer, status integer, included varchar(255), outliers varchar(255), excludedisc varchar(255), "
          "curtaileventid integer, numincluded integer, numoutliers integer, numexcludedisc integer, numcalcs "
          "integer, lastcalc timestamp, firstcalc timestamp, pdsid integer, primary key (rid, chan, daydate))",
          "create table profileresultday (rid integer not null, chan integer not null, daydate timestamp not null, "
          "refdaydate timestamp not null, dow integer, daytype integer, holiday smallint, curtailday smallint, "
          "instruct integer, counted smallint, qualifieddate smallint, qualifieddatastatus smallint, prelimbaseline "
          "smallint, decision integer, numexcludedseconds integer, numexcludedsecondstou integer, primary key (rid, "
          "chan, daydate, refdaydate))"});
    // Each count opens a database of its own from the connect string instead of using the
    // fixture's connection, so it checks what the fetch has really written to the database.
    const auto count = [this](const std::string& sql) { return dao::Database(db_->ConnectString()).Scalar(sql).ToInt32(); };
    // The round without storing has to come first: it expects no rows, and the second round leaves
    // some behind.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        store_.settings.storeProfileResults = keep;
        intervals::IntervalDaySet set;
        intervals::RequestedChannelSet channels;
        log_.clear();
        DataQuery q;
        q.kind = 2;
        q.id = 300;
        q.logicalchan = 9;
        // One local day in GMT, 10 January 07:00 to the next day 07:00. All three days before it
        // lie within the seeded range.
        q.start = Date(2005, 1, 10, 7);
        q.end = Date(2005, 1, 11, 7);
        ASSERT_EQ(store_.fetcher.fetch_data_query(false, 1, &q, &set, &channels, false, nullptr), com::S_OK)
            << (log_.empty() ? "" : log_.back().text);
        const intervals::ChannelEntry* c = Main(set, channels, 9);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->values.size(), 96u);
        // Interval i of the day: the mean of the same interval on 7, 8 and 9 January.
        const int first = SeedIndex(c->gmtStart);
        // The first, a middle and the last interval stand for the day. For interval 0 the day
        // starts at index 892, so the three days back are 796, 700 and 604.
        for (const int i : {0, 50, 95}) {
            double mean = 0;
            for (int back = 1; back <= 3; ++back) mean += SeededValue(2, first + i - 96 * back) / 3;
            // The expected mean adds three separate thirds, so its rounding may differ from the
            // engine's and a small tolerance is needed.
            EXPECT_NEAR(c->values[static_cast<size_t>(i)], mean, 1e-9) << i;
        }
        // One result day gives one profileresult row under profile type 3, and the three days that
        // entered the mean give three counted reference rows.
        EXPECT_EQ(count("select count(*) from profileresult where rid = 300 and chan = 9 and ptid = 3"), keep ? 1 : 0);
        EXPECT_EQ(count("select count(*) from profileresultday where rid = 300 and chan = 9 and counted = 1"),
                  keep ? 3 : 0);
    }
}

// An input's adjustment factors are its recorder's channel factors, which the
// engine asks the store to apply.
TEST_P(VirtualChannels, AnInputsAdjustmentFactorsComeFromTheStore) {
    // The attribute belongs to entity 300, the recorder itself, and its value pairs the factor 2.5
    // with a date before the calculated day.
    Exec({"create table entityattribute (eid integer, namespace varchar(64), groupnum integer, majid integer, "
          "minid integer, value varchar(255))",
          "insert into entityattribute values (300, 'Channel Factor', 2, 1, 0, '2.5,1/1/05 0:00')"});
    const double from = Date(2005, 1, 3), to = Date(2005, 1, 4);
    const int first = SeedIndex(from + 7.0 / 24);
    // The plain input is the control: the stored factor must leave it unchanged and apply only
    // where the input asks for it with !ADJ1.
    for (const char* input : {"\"2\"", "\"2!ADJ1\""}) {
        tessor::CalculateDaysEngine e(sl_.get(), &zones_, tessor::DBO_CALC_EXPR, 207, nullptr, nullptr);
        e.default_rid = 300;
        ASSERT_EQ(e.set_expression(-1, "s", input, 900), com::S_OK);
        ASSERT_EQ(e.full_calculate(&store_.fetcher, from, to, 7, false), com::S_OK)
            << (log_.empty() ? "" : log_.back().text);
        const double factor = std::string(input).find("ADJ") != std::string::npos ? 2.5 : 1.0;
        std::vector<double> s(96);
        ASSERT_EQ(e.get_intervals(0, 0, s.data(), 96), 96);
        // Each interval is compared with the seeded value times the factor, so a factor applied
        // twice or to part of the day would fail.
        for (int i = 0; i < 96; ++i)
            ASSERT_DOUBLE_EQ(s[static_cast<size_t>(i)], factor * SeededValue(2, first + i)) << input << " " << i;
    }
}

// Checking an expression plans and matches its inputs through the store
// without reading their data; an input that matches no channel is reported.
TEST_P(VirtualChannels, CheckingAnExpressionMatchesItsInputsThroughTheStore) {
    // The store reports inputs without a match because this setting is on, and the log check below
    // depends on it.
    store_.settings.reportUnmatched = true;
    for (const char* body : {"\"2\" + \"3\"", "\"2\" + \"99\""}) {
        log_.clear();
        tessor::CalculateDaysEngine e(sl_.get(), &zones_, tessor::DBO_CALC_EXPR, 207, nullptr, nullptr);
        e.default_rid = 300;
        ASSERT_EQ(e.set_expression(-1, "s", body, 900), com::S_OK);
        // An input that matches no channel does not make the check itself fail. The result is S_OK
        // for both expressions, so only the log tells them apart.
        EXPECT_EQ(e.validate_expressions(&store_.fetcher, 7), com::S_OK) << body;
        EXPECT_EQ(Logged("Channel specifier '99' does not match any channels"),
                  std::string(body).find("99") != std::string::npos ? 1 : 0)
            << body;
    }
}

// Every test above runs once on each backend, and the lambda puts the backend's name into the
// test's name.
INSTANTIATE_TEST_SUITE_P(Backends, VirtualChannels,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& p) { return std::string(testsupport::BackendName(p.param)); });

}  // namespace
