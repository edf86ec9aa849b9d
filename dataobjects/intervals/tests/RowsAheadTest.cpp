// A data query's channel rows read ahead in the text of its channel select:
// the fetch lays exactly what its own select would have read, or asks the
// server where the rows read ahead cannot say.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dataobjects/core/CallRows.h"
#include "dataobjects/intervals/DataQuery.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/RowsAhead.h"
#include "dataobjects/intervals/tests/FetchFixture.h"
#include "dataobjects/intervals/tests/PlanFixture.h"
#include "platform/dao/Dao.h"

namespace {

using intervals::DataQuery;
using intervals::GmtWindow;
using intervals::IntervalRow;
using intervals::RowsAhead;
using intervalstest::Date;

// One second in days, used to place stamps just beside a bound.
constexpr double kSecond = 1.0 / 86400.0;

TEST(GmtWindow, HoldsWhatTheServerComparesItsWholeSecondLiteralsWith) {
    // The start is 18:00:01, one second past a row's usual six-hour stamp, as in the selects of
    // the fetch tests below.
    const double from = Date(2005, 1, 2, 18) + kSecond, to = Date(2005, 1, 5);
    // A bound's fraction is not in its literal.
    const GmtWindow w = GmtWindow::Of(from + 0.3 * kSecond, to + 0.2 * kSecond);
    // Adding 0.3 s and 0.2 s to the bounds changes nothing: the window keeps the second that the
    // literal would name.
    EXPECT_EQ(w.from, GmtWindow::LiteralSecond(from));
    EXPECT_EQ(w.to, GmtWindow::LiteralSecond(to));
    // The window is half open: a stamp at `from` is held, one at `to` is not. A stamp is unsure
    // only when it has a fraction and lies within a second of a bound, where dropping or rounding
    // the fraction could change the answer. Whole seconds beside a bound are sure, and so are
    // fractions several seconds away.
    const struct {
        double gmt;
        bool holds, unsure;
    } cases[] = {
        {from, true, false},
        {from - kSecond, false, false},
        {to, false, false},
        {to - kSecond, true, false},
        {from - 0.4 * kSecond, false, true},
        {from + 0.4 * kSecond, true, true},
        {to - 0.001 * kSecond, true, true},
        {to + 0.5 * kSecond, false, true},
        {from + 5.5 * kSecond, true, false},
        {to + 3.5 * kSecond, false, false},
    };
    for (const auto& c : cases) {
        // The message gives the stamp's distance from the lower bound in seconds, which identifies
        // the failing case.
        EXPECT_EQ(w.Holds(c.gmt), c.holds) << (c.gmt - from) * 86400;
        EXPECT_EQ(w.Unsure(c.gmt), c.unsure) << (c.gmt - from) * 86400;
    }
}

// Range returns whether reading ahead is worthwhile at all and, if so, the days to read and the
// greatest number of rows they can hold.
TEST(RowsAheadRange, ReachesTwoDaysBeforeAndOneAfterUpToFourThousandRowsOfQuarterHours) {
    double from = 0, to = 0;
    int64_t rows = 0;
    ASSERT_TRUE(RowsAhead::Range(Date(2015, 1, 1), Date(2017, 1, 1), from, to, rows));
    EXPECT_EQ(from, Date(2014, 12, 30));
    EXPECT_EQ(to, Date(2017, 1, 2));
    // 2015 and 2016 have 365 + 366 = 731 days, and the margins add three. A row holds 24 quarter
    // hours, or six hours, so a day has four rows: 734 * 4 = 2936.
    EXPECT_EQ(rows, 734 * 4);
    ASSERT_TRUE(RowsAhead::Range(Date(2015, 1, 1, 6), Date(2015, 1, 2, 6), from, to, rows));
    // Bounds within a day are first widened to whole days: 06:00 on 1 January goes back to
    // midnight and then two days, and 06:00 on the 2nd goes up to the 3rd and then one day.
    EXPECT_EQ(from, Date(2014, 12, 30));
    EXPECT_EQ(to, Date(2015, 1, 4));
    // 1021 days and the margin of three make 1024 days, or 4096 rows, which still passes; one day
    // more makes 4100 and is refused.
    EXPECT_TRUE(RowsAhead::Range(Date(2015, 1, 1), Date(2015, 1, 1) + 1021, from, to, rows));
    EXPECT_FALSE(RowsAhead::Range(Date(2015, 1, 1), Date(2015, 1, 1) + 1022, from, to, rows)) << "ten years stream";
    EXPECT_FALSE(RowsAhead::Range(0, Date(2015, 1, 1), from, to, rows)) << "an open range";
    // A range that ends before it starts is refused as well.
    EXPECT_FALSE(RowsAhead::Range(Date(2015, 1, 2), Date(2015, 1, 1), from, to, rows));
}

// Rows with nothing but their stamps set, which is what Take judges them by. The default step of
// 0.25 day is the span of one row of quarter hours.
std::vector<IntervalRow> Rows(double first, int count, double step = 0.25) {
    std::vector<IntervalRow> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) rows[static_cast<size_t>(i)].gmt = first + i * step;
    return rows;
}

TEST(RowsAheadTake, OnlyRowsReadWholeOverTheWindowServeAndOnlyOnce) {
    // The range the rows are said to cover; 36 rows at four a day fill its nine days exactly.
    const double from = Date(2005, 1, 1), to = Date(2005, 1, 10);
    const GmtWindow inside = GmtWindow::Of(Date(2005, 1, 2, 18) + kSecond, Date(2005, 1, 5));
    // Rows serve only if the range read encloses the window, the read was not cut short, and no
    // stamp is unsure at a bound. An empty read still serves, because it says that there is
    // nothing there. One row over the limit means more may follow that were not read.
    const struct {
        const char* name;
        std::vector<IntervalRow> rows;
        GmtWindow window;
        bool serves;
    } cases[] = {
        {"rows inside", Rows(from, 36), inside, true},
        {"the window is the range read", Rows(from, 36), GmtWindow::Of(from, to), true},
        {"no rows", {}, inside, true},
        {"starts before the range read", Rows(from, 36), GmtWindow::Of(from - kSecond, Date(2005, 1, 5)), false},
        {"ends after it", Rows(from, 36), GmtWindow::Of(from, to + kSecond), false},
        {"cut short at the limit", Rows(from, RowsAhead::kMostRows + 1, 0.001), inside, false},
        {"the limit itself", Rows(from, RowsAhead::kMostRows, 0.001), inside, true},
        {"a stamp a fraction from a bound", Rows(Date(2005, 1, 5) - 0.3 * kSecond, 1), inside, false},
        {"a stamp a fraction from nothing", Rows(Date(2005, 1, 4) + 0.3 * kSecond, 1), inside, true},
    };
    for (const auto& c : cases) {
        RowsAhead ahead;
        // The last argument is the write count from when the rows were read. Taken here and now,
        // it says that nothing was written since.
        ahead.Hold(400, 1, from, to, c.rows, tessor::CallRows::Writes());
        // Asking for another channel gives nothing and leaves the held rows for the channel they
        // belong to, as the next call shows.
        EXPECT_EQ(ahead.Take(400, 2, c.window).has_value(), false) << c.name << ": another channel";
        const auto taken = ahead.Take(400, 1, c.window);
        EXPECT_EQ(taken.has_value(), c.serves) << c.name;
        if (taken) {
            EXPECT_EQ(taken->size(), c.rows.size()) << c.name;
        }
        // The first Take for the channel uses up the rows even when it refuses them, so no later
        // fetch can get them.
        EXPECT_FALSE(ahead.Take(400, 1, c.window).has_value()) << c.name << ": served once";
        EXPECT_TRUE(ahead.Empty());
    }
}

// Recorders of the plan fixture's zones with channels of a quarter hour, an
// hour and a day, fetched by a data query and by planning and fetching
// apart (which reads nothing ahead): the same values and statuses.
class RowsAheadFetch : public intervalstest::PlanFixture {
protected:
    void SetUp() override {
        // The base class comes first: it sets up the connection and the tables that the statements
        // below write to.
        PlanFixture::SetUp();
        intervalstest::CreateIntervalDataTable(c_.Get());
        // Zones at the ends of the world's offsets: fourteen hours ahead, twelve behind.
        c_->Execute("insert into TimeZone values (9, 0, 'Line Islands', 50400, 50400), (10, 0, 'Baker', -43200, "
                    "-43200)");
        // Each zone needs an offset row besides its TimeZone entry. One row from 1970 covers all
        // the dates used, as these zones have no daylight saving here.
        c_->Execute("insert into TimeZoneOffset (timeid, startgmt, localoffset, isdst) values "
                    "(9, '1970-01-01 00:00:00', 50400, 0), (10, '1970-01-01 00:00:00', -43200, 0)");
        // Zones 7 and 5 are behind GMT, 9 and 10 are the two added above; the sixth value of each
        // recorder is its zone.
        c_->Execute("insert into recorder values (600, 7, 'R600', 'mountain', 'E600', 7, 'M'), "
                    "(601, 7, 'R601', 'eastern', 'E601', 5, 'M'), (602, 7, 'R602', 'ahead', 'E602', 9, 'M'), "
                    "(603, 7, 'R603', 'behind', 'E603', 10, 'M')");
        // Recorder 600 has one channel for each interval length, and a fourth of quarter hours
        // that is left without rows for the tests that need an empty or specially stamped channel.
        c_->Execute("insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, active, "
                    "intervallength, is_virtual, chantypeid, onthefly) values "
                    "(600, 1, 1, 1, 1.0, 0, 1, 900, 0, 2, 0), (600, 2, 2, 1, 1.0, 0, 1, 3600, 0, 2, 0), "
                    "(600, 3, 3, 1, 1.0, 0, 1, 86400, 0, 2, 0), (600, 4, 4, 1, 1.0, 0, 1, 900, 0, 2, 0), "
                    "(601, 1, 1, 1, 1.0, 0, 1, 900, 0, 2, 0), (602, 1, 1, 1, 1.0, 0, 1, 3600, 0, 2, 0), "
                    "(603, 1, 1, 1, 1.0, 0, 1, 3600, 0, 2, 0)");
        // Around 1 to 10 January 2005, and the autumn change on 30 October.
        intervalstest::SeedRows(c_.Get(), 600, 1, Date(2004, 12, 29), 900, 96 * 14);
        intervalstest::SeedRows(c_.Get(), 600, 2, Date(2004, 12, 20), 3600, 24 * 24);
        // A row has 24 intervals, so here one row spans 24 days. The fetch has to look back that
        // far for a row that reaches into its range, well past the two days that are read ahead.
        intervalstest::SeedRows(c_.Get(), 600, 3, Date(2004, 11, 20), 86400, 72);
        // Eight days from 26 October, so the data lies on both sides of the clock change.
        intervalstest::SeedRows(c_.Get(), 601, 1, Date(2005, 10, 26), 900, 96 * 8);
        for (const int rid : {602, 603}) intervalstest::SeedRows(c_.Get(), rid, 1, Date(2004, 12, 20), 3600, 24 * 24);
    }

    // Every laid value and status of the query's channels, as text.
    static std::string Laid(intervals::IntervalDaySet& set, intervals::RequestedChannelSet& channels) {
        // Two fetches are compared through this text, so a difference in any value, status,
        // channel or order shows up as a plain string difference.
        std::ostringstream text;
        for (auto& [key, rc] : channels)
            for (const intervals::ResultChannel& r : rc.cutResults)
                for (int32_t index : r.channels) {
                    const intervals::ChannelEntry* c = set.get_channel(r.row, index, false);
                    // With false the lookup does not create an entry, and a channel that is not in
                    // the set is passed over.
                    if (!c) continue;
                    text << key.first << '/' << key.second << ':';
                    for (size_t i = 0; i < c->values.size(); ++i) text << ' ' << c->values[i] << '/' << c->status[i];
                    text << '\n';
                }
        return text.str();
    }

    // What a fetch laid and how many statements it took: reading ahead may change the second but
    // not the first.
    struct Fetched {
        std::string laid;
        long long statements = 0;
    };

    Fetched ByDataQuery(const DataQuery& q, bool local) {
        intervals::IntervalDaySet set;
        intervals::RequestedChannelSet channels;
        // The counter only grows, so the cost of one call is the difference around it.
        const long long before = dao::StatementsRun();
        EXPECT_EQ(store_.fetcher.fetch_data_query(local, 1, &q, &set, &channels, false, nullptr), com::S_OK);
        // A braced list is evaluated from left to right; Laid only reads the set in memory and
        // adds no statements to the count.
        return {Laid(set, channels), dao::StatementsRun() - before};
    }

    // Serves as the reference: planning and fetching are called one after the other on a plan with
    // a single entry copied from the query, so the fetch always sends its own select.
    Fetched Apart(const DataQuery& q, bool local) {
        intervals::FetchPlan plan;
        intervals::FetchPlanEntry& e = plan.emplace_back();
        e.kind = q.kind;
        e.id = q.id;
        e.logicalchan = q.logicalchan;
        e.allChannels = q.allChannels;
        e.logicalChannels = q.logicalChannels;
        intervals::FetchPlanRange& r = e.ranges.emplace_back();
        // Type 0 is a plain range and not an account range, so the links and account contexts stay
        // without use.
        r.type = 0;
        r.start = q.start;
        r.end = q.end;
        intervals::IntervalDaySet main, second;
        intervals::RequestedChannelSet channels;
        intervals::CalculatedChannels calculated;
        intervals::AccountRangeLinks links;
        intervals::AccountContextMap accounts;
        // Taken before planning, because the data query's count also includes its planning.
        const long long before = dao::StatementsRun();
        EXPECT_EQ(store_.planner.setup_results(local, plan, &main, &second, channels, &calculated, &links, &accounts),
                  com::S_OK);
        EXPECT_EQ(store_.fetcher.fetch_intervals2(main, second, channels, calculated, links, accounts, {}, false,
                                                  nullptr),
                  com::S_OK);
        return {Laid(main, channels), dao::StatementsRun() - before};
    }

    // Expected savings apply to PostgreSQL alone; on SQLite both ways run the same number of
    // statements.
    bool Postgres() const { return GetParam() == testsupport::Backend::Postgres; }
};

TEST_P(RowsAheadFetch, TheRowsLaidAreTheOnesTheFetchsOwnSelectReads) {
    auto channel = [](int rid, int chan, double start, double end) {
        return intervalstest::ChannelQuery(rid, chan, start, end, false);
    };
    // Names its channels by a list and not by one number: the logical channel is -1 and the kind
    // is set to 0 for that form.
    DataQuery two = channel(600, -1, Date(2005, 1, 3), Date(2005, 1, 6));
    two.kind = 0;
    two.logicalChannels = {1, 4};
    // Each case compares the two ways of fetching. `saved` is how many fewer statements the data
    // query needs: 1 where the rows read ahead served, 0 where the fetch had to ask the server
    // itself.
    const struct {
        const char* name;
        DataQuery query;
        bool local;
        int saved;  // statements, on PostgreSQL
    } cases[] = {
        {"quarter hours, GMT days", channel(600, 1, Date(2005, 1, 3), Date(2005, 1, 6)), false, 1},
        {"quarter hours, local days seven hours behind", channel(600, 1, Date(2005, 1, 3), Date(2005, 1, 6)), true,
         1},
        {"quarter hours over the autumn change, local", channel(601, 1, Date(2005, 10, 29), Date(2005, 11, 1)), true,
         1},
        {"hours: a day's look-back", channel(600, 2, Date(2005, 1, 3), Date(2005, 1, 6)), true, 1},
        {"hours, local days fourteen hours ahead: the first row read ahead is the first read",
         channel(602, 1, Date(2005, 1, 3), Date(2005, 1, 6)), true, 1},
        {"hours, local days twelve hours behind: the last day read ahead is the last read",
         channel(603, 1, Date(2005, 1, 3), Date(2005, 1, 6)), true, 1},
        {"days: a look-back past the rows read ahead", channel(600, 3, Date(2005, 1, 3), Date(2005, 1, 6)), true,
         0},
        {"two channels of a recorder, their selects one text", two, false, 1},
        {"no rows", channel(600, 1, Date(2006, 1, 3), Date(2006, 1, 6)), false, 1},
    };
    for (const auto& c : cases) {
        const Fetched apart = Apart(c.query, c.local);
        const Fetched ahead = ByDataQuery(c.query, c.local);
        EXPECT_EQ(ahead.laid, apart.laid) << c.name;
        // The 2006 case has no rows, so it is left out of the check for data.
        if (c.query.start < Date(2006, 1, 1)) {
            // Guards against two equal but empty results: status 0 followed by a space means that
            // an interval with data was laid and another follows it.
            EXPECT_NE(apart.laid.find("/0 "), std::string::npos) << c.name << ": values laid";
        }
        EXPECT_EQ(ahead.statements, apart.statements - (Postgres() ? c.saved : 0)) << c.name;
    }
}

TEST_P(RowsAheadFetch, AQueryReadsAheadNoMoreRowsThanABatchOfItsFetch) {
    DataQuery q = intervalstest::ChannelQuery(600, -1, Date(2005, 1, 3), Date(2005, 1, 6), false);
    q.kind = 0;
    q.logicalChannels = {1, 2};
    // Each select would read 6 days of quarter hours: 24 rows. The fetch
    // joins both channels' selects in one text: it is saved only where
    // both were read ahead.
    for (const int32_t most : {10000, 25, 24}) {
        // Set before both fetches, so that they work under the same batch limit.
        store_.settings.mostRowsPerQuery = most;
        const Fetched apart = Apart(q, false);
        const Fetched ahead = ByDataQuery(q, false);
        EXPECT_EQ(ahead.laid, apart.laid) << most;
        // 3 to 6 January with its margins is 1 to 7 January, six days of four rows. A limit of 25
        // leaves room for the 24 rows and saves the statement; a limit of exactly 24 does not.
        EXPECT_EQ(ahead.statements, apart.statements - (Postgres() && most > 24 ? 1 : 0)) << most;
    }
}

TEST_P(RowsAheadFetch, AStampAFractionFromTheSelectsBoundIsLaidAsTheServersSelectLaysIt) {
    // The fetch reads from 18:00:01 of 2 January. The driver hands a stamp
    // over without its fraction, and a whole-second bound holds a stamp
    // exactly when it holds the stamp's whole second.
    const DataQuery q = intervalstest::ChannelQuery(600, 4, Date(2005, 1, 3), Date(2005, 1, 4), false);
    // One row of 24 quarter hours that begins exactly on the fetch's lower bound; the stamps below
    // shift it to either side of that bound.
    intervalstest::SeedRows(c_.Get(), 600, 4, Date(2005, 1, 2, 18) + kSecond, 900, 24);
    intervalstest::SeedRows(c_.Get(), 600, 4, Date(2005, 1, 3), 900, 96, 24);
    // A bound value keeps whole seconds: the stamp a fraction apart is written as text.
    auto stamp = [&](const char* at) {
        // Only the first row lies before 19:00 on 2 January, and it still does after the first
        // change, so the second pass finds it again.
        c_->Execute(std::string("update intervaldata set gmt = '") + at +
                    "' where rid = 600 and logicalchan = 4 and gmt < ?",
                    {Variant::Date(Date(2005, 1, 2, 19))});
    };
    // The first stamp is before the bound and its whole second, 18:00:00, is left out; the second
    // is after it and its whole second, 18:00:01, is held.
    for (const char* at : {"2005-01-02 18:00:00.600", "2005-01-02 18:00:01.400"}) {
        stamp(at);
        const Fetched apart = Apart(q, false);
        const Fetched ahead = ByDataQuery(q, false);
        EXPECT_EQ(ahead.laid, apart.laid) << at;
        // The statement is saved for both stamps: without its fraction a stamp is never unsure,
        // and the rows read ahead can serve.
        EXPECT_EQ(ahead.statements, apart.statements - (Postgres() ? 1 : 0)) << at;
    }
}

TEST_P(RowsAheadFetch, AWriteBetweenTheReadAheadAndTheFetchIsRead) {
    const GmtWindow window = GmtWindow::Of(Date(2005, 1, 2), Date(2005, 1, 4));
    // What is written does not matter, only that a write ran through the connection: the held rows
    // below are made up in memory and never come from the table.
    auto write = [&] {
        c_->Execute("update intervaldata set value1 = 5 where rid = 600 and logicalchan = 1 and gmt = ?",
                    {Variant::Date(Date(2005, 1, 3))});
    };
    RowsAhead ahead;
    // Between holding and taking.
    ahead.Hold(600, 1, Date(2005, 1, 1), Date(2005, 1, 10), Rows(Date(2005, 1, 3), 4), tessor::CallRows::Writes());
    // Raises the write count above the one the rows were held with, so Take refuses them.
    write();
    EXPECT_FALSE(ahead.Take(600, 1, window).has_value());
    // Between the text going and its rows held.
    const unsigned long sent = tessor::CallRows::Writes();
    write();
    // Passes the count from before the write. Had the count been taken at this point instead, rows
    // read before the write would pass as current.
    ahead.Hold(600, 1, Date(2005, 1, 1), Date(2005, 1, 10), Rows(Date(2005, 1, 3), 4), sent);
    EXPECT_FALSE(ahead.Take(600, 1, window).has_value());
    ahead.Hold(600, 1, Date(2005, 1, 1), Date(2005, 1, 10), Rows(Date(2005, 1, 3), 4), tessor::CallRows::Writes());
    // The same rows and window serve when no write came between, so the refusals above are due to
    // the writes alone.
    EXPECT_TRUE(ahead.Take(600, 1, window).has_value());
}

TEST_P(RowsAheadFetch, ASelectReadAheadThatFailsLeavesTheFetchToSayWhy) {
    // The failure is staged with a PL/pgSQL function, and only PostgreSQL reads ahead.
    if (!Postgres()) GTEST_SKIP() << "SQLite reads nothing ahead";
    // The table moves aside so that a view can take its name. The selects keep their text, but
    // reading channel 1 now raises an error while the other channels read as usual.
    c_->Execute("alter table intervaldata rename to intervaldata_rows");
    c_->Execute("create function kb_refused(c integer) returns boolean language plpgsql as $$ begin if c = 1 then "
                "raise exception 'channel 1 refused'; end if; return true; end $$");
    c_->Execute("create view intervaldata as select * from intervaldata_rows where kb_refused(logicalchan)");
    const DataQuery q = intervalstest::ChannelQuery(600, 1, Date(2005, 1, 3), Date(2005, 1, 6), false);
    intervals::IntervalDaySet set;
    intervals::RequestedChannelSet channels;
    // A failed result code is negative.
    EXPECT_LT(store_.fetcher.fetch_data_query(false, 1, &q, &set, &channels, false, nullptr), 0);
    std::string logged;
    for (const auto& m : log_) logged += m.text + "\n";
    EXPECT_NE(logged.find("channel 1 refused"), std::string::npos) << logged;
    // The first and the last occurrence are the same, so the message was logged once: the fetch's
    // own select reports it, and the failed read ahead stays silent.
    EXPECT_EQ(logged.find("channel 1 refused"), logged.rfind("channel 1 refused")) << "said once: " << logged;
    EXPECT_EQ(logged.find("identifying inputs"), std::string::npos) << "the plan stands: " << logged;
    // Another channel of the recorder reads as before.
    const DataQuery hours = intervalstest::ChannelQuery(600, 2, Date(2005, 1, 3), Date(2005, 1, 6), false);
    // Comparing both ways for channel 2 shows that the error left the connection usable and that a
    // read ahead works again.
    const Fetched apart = Apart(hours, false);
    EXPECT_EQ(ByDataQuery(hours, false).laid, apart.laid);
}

// Only the fetch suite is parameterised; the window, range and take tests above need no database
// and run once.
INSTANTIATE_TEST_SUITE_P(Backends, RowsAheadFetch,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
