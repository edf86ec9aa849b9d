// Interval data fetched and stored again exactly as the rows hold them: rows
// that begin before the range, older interval lengths, damaged statuses,
// ranges the zone table does not reach and ranges too large to lay out.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/core/tests/DictionaryRowsText.h"
#include "dataobjects/intervals/AdoFields.h"
#include "dataobjects/intervals/DataQuery.h"
#include "dataobjects/intervals/IntervalDayReader.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "dataobjects/intervals/tests/StoreConnection.h"
#include "dataobjects/intervals/tests/StoredRowsFixture.h"
#include "platform/dao/Dao.h"
#include "platform/testing/TestPaths.h"
#include "dataobjects/intervals/tests/TestDates.h"

namespace {

using intervals::ChannelEntry;
using intervals::DataQuery;
using intervals::IntervalDaySet;
using intervals::RequestedChannelSet;
using intervalstest::Date;
using testsupport::Backend;

using intervalstest::kHour;
// Half a second as a fraction of a day. Times here are doubles counted in days, so an hour reached
// by adding 1/24 many times over can fall a hair short of the exact one, and comparisons allow for
// this much.
constexpr double kHalfSecondDays = 0.5 / 86400;
// Origin of the seeded hourly values. HourValue counts whole hours from here and adds 0.5, so
// 2005-01-02 00:00 gives 24.5. Each hour has its own value, and a read shifted by one slot
// therefore fails at once.
const double kBase = Date(2005, 1, 1);

// A time to the minute, as "yyyy-mm-dd hh:mm:ss".
std::string Minute(double t) { return intervals::IsoDateText(std::round(t * 1440) / 1440); }

// The value the seed gives the hourly interval that starts at `gmt`.
double HourValue(double gmt) { return std::round((gmt - kBase) * 24) + 0.5; }

// Runs each test once per backend. The tests seed rows with Row, read them through store_.fetcher,
// in some cases change the result and hand it to store_.writer, then compare the table's contents
// with a snapshot taken before.
class IntervalFetch : public intervalstest::StoredRowsFixture {
protected:
    // Day rows of a channel (3 unless named) from 05:00 GMT (local standard
    // midnight), hourly values (a thousand more a channel after 3), status 0.
    void HourlyDays(double firstDay, int days, int chan = 3) {
        // Rows begin at 05:00 GMT in summer too, where local midnight is 04:00 GMT. A local summer
        // day thus begins in slot 23 of the row before it, which is what the tests on range starts
        // rely on.
        for (int d = 0; d < days; ++d) {
            const double start = firstDay + d + 5 * kHour;
            std::vector<Variant> values, status;
            for (int i = 0; i < 24; ++i) {
                // The thousands tell the channels apart: at the same hour channel 5 holds 2000
                // more than channel 3 and channel 6 holds 3000 more, so a row laid into the wrong
                // channel shows in its values.
                values.push_back(Variant(HourValue(start + i * kHour) + (chan - 3) * 1000));
                status.push_back(Variant(int32_t(0)));
            }
            // The local time column stays NULL. A store that changes a row fills it, so the column
            // also shows whether a row was rewritten.
            Row(400, chan, start, Variant::Null(), values, status);
        }
    }
    static DataQuery Query(int chan, double start, double end) {
        return intervalstest::ChannelQuery(400, chan, start, end);
    }
    static ChannelEntry* Main(IntervalDaySet& set, RequestedChannelSet& channels, int chan) {
        return StoredRowsFixture::Main(set, channels, 400, chan);
    }
    // Every stored interval of a channel that holds data, as "time value status" in time order; `length` gives
    // the interval length at a time (the write may lay its rows anew, the intervals stay).
    template <class Length>
    std::vector<std::string> Stored(int chan, Length length) {
        // Reads the table directly, not through the fetcher, so that a mistake in the fetch cannot
        // hide one in the write.
        dao::Database& d = db_->Sql();
        dao::Recordset r = d.OpenRecordset("select * from intervaldata where rid = 400 and logicalchan = " +
                                           std::to_string(chan) + " order by gmt");
        std::vector<std::string> out;
        for (; !r.IsEOF(); r.MoveNext()) {
            double t = 0;
            intervals::DateOfValue(r.Field("gmt"), t);
            for (int i = 1; i <= 24; ++i) {
                const Variant& v = r.Field("value" + std::to_string(i));
                const Variant& s = r.Field("status" + std::to_string(i));
                // Status is tested as a bit mask: a slot with bit 64 set counts as missing
                // whatever its other bits are. Such slots are left out because a write may add or
                // drop them without changing the stored data.
                if (!v.IsNull() && !s.IsNull() && !(s.ToInt32() & 64))
                    out.push_back(Minute(t) + " " + std::to_string(v.ToDouble()) + " " +
                                  std::to_string(s.ToInt32()));
                // Time moves on for skipped slots too, otherwise the slots after a gap would be
                // dated too early. The length is asked anew for each slot, so a row may change its
                // interval length midway.
                t += length(t) / 86400.0;
            }
        }
        return out;
    }
    std::vector<std::string> Hourly() {
        return Stored(3, [](double) { return 3600; });
    }
    // Gives the first logged message that contains the text, or an empty string if there is none.
    // An empty `part` matches the first message of the log, whatever it says.
    std::string Logged(const std::string& part) const {
        for (const auto& m : log_)
            if (m.text.find(part) != std::string::npos) return m.text;
        return {};
    }
};

TEST_P(IntervalFetch, ReadsRowsThatStartBeforeTheRange) {
    // Two separate runs of rows, one up to the spring change and one across the autumn change,
    // with nothing stored between them.
    HourlyDays(Date(2005, 3, 29), 6);
    HourlyDays(Date(2005, 10, 25), 9);
    struct Case {
        const char* what;
        bool local;
        double start, end;
        double firstGmt;
    };
    // In the first case 04:00 GMT of October 28 is slot 23 of the row that starts on the 27th at
    // 05:00. In the second, midnight GMT of April 1 is slot 19 of the row of March 31. A search
    // for rows that start inside the range would miss both.
    const Case cases[] = {
        {"a local day in daylight time", true, Date(2005, 10, 28), Date(2005, 10, 29), Date(2005, 10, 28, 4)},
        {"a GMT day", false, Date(2005, 4, 1), Date(2005, 4, 2), Date(2005, 4, 1)},
        {"local days over the fall change", true, Date(2005, 10, 29), Date(2005, 11, 1), Date(2005, 10, 29, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DataQuery q = Query(3, c.start, c.end);
        IntervalDaySet set;
        RequestedChannelSet channels;
        ASSERT_EQ(store_.fetcher.fetch_data_query(c.local, 1, &q, &set, &channels, false, nullptr), com::S_OK);
        ChannelEntry* ch = Main(set, channels, 3);
        // A millionth of a day is less than a tenth of a second, enough for rounding but far less
        // than an interval.
        ASSERT_NEAR(ch->gmtStart, c.firstGmt, 1e-6);
        ASSERT_FALSE(ch->values.empty());
        for (size_t i = 0; i < ch->values.size(); ++i) {
            // Times are built in GMT, where the hours run on evenly, so the repeated local hour of
            // the autumn change needs no special case.
            const double at = ch->gmtStart + static_cast<double>(i) * kHour;
            EXPECT_EQ(ch->values[i], HourValue(at)) << Minute(at);
            EXPECT_EQ(ch->status[i], 0) << Minute(at);
        }
        // Only the case of three local days goes on to the store. Its range begins inside a row,
        // so the write has to keep the hours of that row that were not fetched.
        if (c.local && c.end - c.start > 1) {
            // Stored again with one edit elsewhere: every other stored interval stays.
            const std::vector<std::string> before = Hourly();
            // Index 30 counts from 04:00 GMT of October 29, so the edited hour is 10:00 GMT of
            // October 30, after the clocks went back.
            const double edited = ch->gmtStart + 30 * kHour;
            ch->values[30] = 7777.0;
            ASSERT_EQ(store_.writer.update_intervals(set, true, true, true, 99), com::S_OK);
            const std::vector<std::string> after = Hourly();
            ASSERT_EQ(after.size(), before.size());
            int changed = 0;
            // The lists can be compared by position because the sizes were found equal and both
            // are in time order. The searched text ends in the status, so the edited interval must
            // also have kept its 0.
            for (size_t k = 0; k < after.size(); ++k)
                if (after[k] != before[k]) {
                    ++changed;
                    EXPECT_NE(after[k].find(" 7777.000000 0"), std::string::npos) << after[k];
                }
            EXPECT_EQ(changed, 1) << "only " << Minute(edited) << " changed";
        }
    }
}

// On PostgreSQL the channels of a batch whose rows come in one fetch each are
// read by one statement, a select a channel, each result its channel's rows;
// a channel of more rows has its own streamed statement. A select of the
// text that fails fails the fetch.
TEST_P(IntervalFetch, ChannelsOfFewRowsAreReadByOneStatement) {
    // The counts below concern how PostgreSQL runs a batch, and the view with a raising function
    // later on is written in its own procedural language.
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "SQLite reads a batch as one select";
    c_->Execute("insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, active, "
                "intervallength, is_virtual, chantypeid, onthefly) values (400, 5, 5, 1, 1.0, 0, 1, 3600, 0, 2, 0), "
                "(400, 6, 6, 1, 1.0, 0, 1, 3600, 0, 2, 0), (400, 7, 7, 1, 1.0, 0, 1, 300, 0, 2, 0)");
    // Nine rows a channel from October 25 on. The last two begin at or after 05:00 GMT of November
    // 1, where the range ends, so seven are within it.
    for (const int chan : {3, 5, 6}) HourlyDays(Date(2005, 10, 25), 9, chan);
    std::vector<Variant> values, status;
    for (int i = 0; i < 24; ++i) {
        values.push_back(Variant(i + 0.25));
        status.push_back(Variant(int32_t(0)));
    }
    // The 24 five-minute values run from 05:00 to 07:00 GMT, twelve in each pass of the repeated
    // local hour. Mixing up the passes would shift or overwrite half of them.
    Row(400, 7, Date(2005, 10, 30, 5), Variant::Null(), values, status);
    // The hourly channels from 2000 on, over the autumn change (both passes
    // of its hour), each fewer rows than a fetch, any two more; channel 7
    // (five minutes) over three years, more rows than a fetch (and than a
    // read ahead with the channel select).
    const double first = Date(2000, 1, 1), end = Date(2005, 11, 1);
    // Runs one batch and returns its result with the number of statements it took. The counter is
    // set back just before the call and read just after it, so the seeding and the checks do not
    // count.
    auto fetch = [&](const std::vector<int>& chans, IntervalDaySet& set, RequestedChannelSet& channels) {
        std::vector<DataQuery> queries;
        for (const int chan : chans)
            queries.push_back(chan == 7 ? Query(7, Date(2003, 1, 1), Date(2006, 1, 1)) : Query(chan, first, end));
        dao::ResetRowCounts();
        const com::HRESULT hr = store_.fetcher.fetch_data_query(true, static_cast<int32_t>(queries.size()),
                                                                queries.data(), &set, &channels, false, nullptr);
        return std::pair{hr, dao::StatementsRun()};
    };
    std::vector<long long> statements;
    // The batches grow step by step: one short channel gives the base count, two more short ones
    // must add nothing, and the long one must add exactly one.
    for (const std::vector<int>& chans : {std::vector<int>{3}, {3, 5, 6}, {3, 5, 6, 7}}) {
        IntervalDaySet set;
        RequestedChannelSet channels;
        const auto [hr, run] = fetch(chans, set, channels);
        ASSERT_EQ(hr, com::S_OK) << AllLogged();
        statements.push_back(run);
        for (const int chan : chans) {
            const ChannelEntry* ch = Main(set, channels, chan);
            if (chan == 7) {
                // There are 288 five-minute intervals in a day. From 2003-01-01 05:00 to
                // 2005-10-30 05:00 GMT is 1033 days, so the row is expected at index 297504. The
                // product is rounded since a plain cast could drop to the index before.
                const size_t at = static_cast<size_t>(std::lround((Date(2005, 10, 30, 5) - ch->gmtStart) * 288));
                for (size_t i = 0; i < 24; ++i) EXPECT_EQ(ch->values[at + i], i + 0.25) << i;
                continue;
            }
            // Both ends are midnights in standard time, so the hours lost in spring and gained in
            // autumn cancel out: 2131 days give 51144 intervals.
            ASSERT_EQ(ch->values.size(), static_cast<size_t>(std::lround((end - first) * 24)));
            int seeded = 0;
            for (size_t i = 0; i < ch->values.size(); ++i) {
                const double at = ch->gmtStart + static_cast<double>(i) * kHour;
                // Hours before the first row hold no seeded value and are passed over. The half
                // second keeps 05:00 GMT of October 25 itself in the check even if its computed
                // time comes out slightly early.
                if (at < Date(2005, 10, 25, 5) - kHalfSecondDays) continue;
                ++seeded;
                EXPECT_EQ(ch->values[i], HourValue(at) + (chan - 3) * 1000) << chan << " " << Minute(at);
                EXPECT_EQ(ch->status[i], 0) << chan << " " << Minute(at);
            }
            // Counting the checked hours guards against a loop that skips them all and passes
            // without having compared anything.
            EXPECT_EQ(seeded, 7 * 24) << "to local midnight of 1 November, 05:00 GMT";
        }
    }
    // Counts are compared with the one-channel batch and not with fixed numbers, so statements
    // that each fetch runs besides the row selects cancel out.
    EXPECT_EQ(statements[1], statements[0]) << "three selects, one statement";
    EXPECT_EQ(statements[2], statements[0] + 1) << "the long channel streams on its own";
    // The second select of the text fails at the server.
    c_->Execute("alter table intervaldata rename to intervaldata_rows");
    // Raises only for channel 5, so the select of channel 3, first in the text, can succeed before
    // the error comes. The error must still reach the caller when it arrives with a later result.
    c_->Execute("create function kb_refused(c integer) returns boolean language plpgsql as $$ begin if c = 5 then "
                "raise exception 'channel 5 refused'; end if; return true; end $$");
    // The view takes over the table's name, so the fetch runs its usual text and meets the failure
    // while the server reads rows.
    c_->Execute("create view intervaldata as select * from intervaldata_rows where kb_refused(logicalchan)");
    IntervalDaySet set;
    RequestedChannelSet channels;
    // Failure is a negative HRESULT. Which failure code comes back is left open; what counts is
    // that the server's own message reaches the log.
    EXPECT_LT(fetch({3, 5, 6}, set, channels).first, 0);
    EXPECT_NE(AllLogged().find("channel 5 refused"), std::string::npos) << AllLogged();
}

// The rows are walked as they come: what a fetch holds of them at once does
// not grow with the range.
TEST_P(IntervalFetch, AFetchHoldsNoMoreRowsForALongerRange) {
    // One row a day, so the two ranges below take about 3 and 60 rows, enough of a difference to
    // show in the peak if rows were collected first.
    HourlyDays(Date(2005, 1, 1), 60);
    std::vector<long long> held;
    for (const int days : {3, 60}) {
        SCOPED_TRACE(days);
        const DataQuery q = Query(3, Date(2005, 1, 1), Date(2005, 1, 1) + days);
        IntervalDaySet set;
        RequestedChannelSet channels;
        dao::ResetRowCounts();
        ASSERT_EQ(store_.fetcher.fetch_data_query(true, 1, &q, &set, &channels, false, nullptr), com::S_OK);
        // The peak is read straight after the fetch, before anything else can run a query. The
        // checks that follow make sure the low peak was not reached by leaving rows out.
        held.push_back(dao::PeakRowsHeld());
        ChannelEntry* ch = Main(set, channels, 3);
        // The sixty days end on March 2, before the spring change, so each local day has 24 hours.
        ASSERT_EQ(ch->values.size(), static_cast<size_t>(days * 24));
        for (size_t i = 0; i < ch->values.size(); ++i) {
            const double at = ch->gmtStart + static_cast<double>(i) * kHour;
            ASSERT_EQ(ch->values[i], HourValue(at)) << Minute(at);
            ASSERT_EQ(ch->status[i], 0) << Minute(at);
        }
    }
    // Equality shows that the peak does not depend on the range, and the bound after it rules out
    // a large block of fixed size: at most two rows may be held at once.
    EXPECT_EQ(held[0], held[1]);
    EXPECT_LT(held[1], 3);
}

TEST_P(IntervalFetch, RequestBeforeTheZoneTableFails) {
    HourlyDays(Date(2005, 10, 25), 3);
    struct Case {
        const char* what;
        double start;
        com::HRESULT result;
    };
    // The zone's first offset applies from 19:00 local time on 1969-12-31, which is 00:00 GMT of
    // 1970-01-01. Local midnight of that day lies 19 hours too early, while the next local
    // midnight is covered.
    const Case cases[] = {
        {"from the day before the table", Date(1969, 12, 31), com::E_FAIL},
        {"from the table's first local day", Date(1970, 1, 1), com::S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the message of the refused case would still be found in the case that must
        // log nothing.
        log_.clear();
        const DataQuery q = Query(3, c.start, Date(2005, 10, 28));
        IntervalDaySet set;
        RequestedChannelSet channels;
        EXPECT_EQ(store_.fetcher.fetch_data_query(true, 1, &q, &set, &channels, false, nullptr), c.result);
        const std::string text = Logged("Time zone 5");
        if (c.result == com::S_OK) {
            EXPECT_EQ(text, "");
            ChannelEntry* ch = Main(set, channels, 3);
            int stored = 0;
            // The range spans more than 35 years and only its last days have rows. Status 0 picks
            // out the stored hours, and their number is checked afterwards.
            for (size_t i = 0; i < ch->values.size(); ++i)
                if (ch->status[i] == 0) {
                    ++stored;
                    EXPECT_EQ(ch->values[i], HourValue(ch->gmtStart + static_cast<double>(i) * kHour));
                }
            // Three rows from 05:00 GMT of the 25th hold 72 hours. Local midnight of the 28th is
            // still in daylight time, 04:00 GMT, so the last of them falls outside the range.
            EXPECT_EQ(stored, 71) << "the stored hours up to local midnight of the 28th";
        } else {
            EXPECT_EQ(text,
                      "Time zone 5 (Eastern) has offsets from 1969-12-31 19:00:00 on, not for 1969-12-31 00:00:00 "
                      "(local time): nothing is fetched");
        }
    }
}

TEST_P(IntervalFetch, LengthChangeReadsOlderRowsAtTheirTimes) {
    // Channel 4 is five-minute now; until 03:00 GMT of June 1 it was quarter-hourly.
    c_->Execute("insert into channelhistory (chanhistid, entitytype, eid1, eid2, datestart, dateend, intervallength) "
                "values (1, 0, 400, 4, null, '2005-06-01 03:00:00', 900)");
    // One row of 24 from 00:00 GMT: 12 quarter-hours, then 12 five-minute intervals; slot `edited` holds
    // 99 (and the row its local time, as a store that changes it sets).
    auto seed = [&](int edited) {
        // Rewrites the table as a single row. 99 is not among the other values, 0 to 23, so the
        // edited slot cannot be mistaken for a seeded one.
        c_->Execute("delete from intervaldata");
        std::vector<Variant> values, status;
        for (int i = 0; i < 24; ++i) {
            values.push_back(Variant(i == edited ? 99.0 : double(i)));
            status.push_back(Variant(int32_t(0)));
        }
        const double gmt = Date(2005, 6, 1);
        Row(400, 4, gmt, edited < 0 ? Variant::Null() : Variant::Date(gmt - 4 * kHour), values, status);
    };
    // The edited form is seeded first and kept only as the expected result. The plain form has to
    // come last because the cases start from what it leaves in the table.
    seed(16);
    const std::vector<std::string> edited = ExactRows();
    seed(-1);
    const std::vector<std::string> stored = ExactRows();
    ASSERT_EQ(stored.size(), 1u);
    // For a unit of kind 1 a quarter-hour value is an amount and is split over its three
    // five-minute intervals; otherwise each of them repeats it. Slot 5 reads as 5/3 three times or
    // as 5 three times.
    const bool sum = tk_unit_kind(1) == 1;
    struct Case {
        const char* what;
        int edit;  // interval edited before the store, -1 none
        com::HRESULT result;
    };
    // The rows are not seeded again between cases. The first two must leave the table as it was,
    // and the one that changes it therefore stands last.
    const Case cases[] = {
        {"no edit", -1, com::S_OK},
        {"an edit where the history gives 900 s", 5, com::E_FAIL},
        {"an edit in the five-minute part", 40, com::S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_.clear();
        const DataQuery q = Query(4, Date(2005, 6, 1), Date(2005, 6, 2));
        IntervalDaySet set;
        RequestedChannelSet channels;
        ASSERT_EQ(store_.fetcher.fetch_data_query(false, 1, &q, &set, &channels, false, nullptr), com::S_OK);
        ChannelEntry* ch = Main(set, channels, 4);
        ASSERT_EQ(ch->values.size(), 288u);
        for (int i = 0; i < 288; ++i) {
            const size_t s = static_cast<size_t>(i);
            // Three hours of quarter-hourly data fill 36 five-minute places. The integer division
            // gives the slot: places 15, 16 and 17 all come from slot 5.
            if (i < 36) {
                const double v = i / 3;
                EXPECT_DOUBLE_EQ(ch->values[s], sum ? v / 3 : v) << i;
                EXPECT_EQ(ch->status[s], 0) << i;
            } else if (i < 48) {
                // From 03:00 on the lengths agree and a slot fills one place: place 36 is slot 12
                // and place 47 is slot 23.
                EXPECT_EQ(ch->values[s], i - 24) << i;
                EXPECT_EQ(ch->status[s], 0) << i;
            } else {
                // The row ends at 04:00 and no other follows, so the remaining twenty hours read
                // as missing.
                EXPECT_EQ(ch->status[s], 64) << i;
            }
        }
        // Place 5 is 00:25, one third of a stored quarter hour, which has no slot of its own to
        // take the value. Place 40 is 03:20, where each place has its slot.
        if (c.edit >= 0) ch->values[static_cast<size_t>(c.edit)] = 99.0;
        EXPECT_EQ(store_.writer.update_intervals(set, true, true, true, 99), c.result);
        // Bit for bit, and no row added: the interval at 03:20 GMT is slot 16.
        EXPECT_EQ(ExactRows(), c.edit == 40 ? edited : stored);
        // The message must name the stretch where the history gives another length, 00:00 to
        // 03:00, and not the single interval that was edited.
        if (c.result != com::S_OK) {
            EXPECT_EQ(Logged("were edited"),
                      "Recorder R400, channel 4: intervals between 2005-06-01 00:00:00 and 2005-06-01 03:00:00 were "
                      "edited, where the channel history gives them 900 seconds; nothing is stored");
        }
    }
}

// Lengths that do not divide each other: the older rows' intervals cannot be
// laid into the channel's grid, so they read as missing and stay as stored.
TEST_P(IntervalFetch, LengthsThatDoNotDivideReadTheOlderIntervalsAsMissing) {
    // Channel 4 is quarter-hourly now; until 02:00 GMT of June 1 it was ten-minute.
    c_->Execute("update recorderchan set intervallength = 900 where rid = 400 and logicalchan = 4");
    c_->Execute("insert into channelhistory (chanhistid, entitytype, eid1, eid2, datestart, dateend, intervallength) "
                "values (1, 0, 400, 4, null, '2005-06-01 02:00:00', 600)");
    // The rows as a write lays them: 00:00 holds 12 ten-minute and 8 quarter-hour intervals, 04:00 24
    // quarter-hours; value 100 × row + slot, except `edited` (an interval of the day from 00:00 on), 99.
    const double day = Date(2005, 6, 1);
    // Writes both rows anew, with `edited` counted in quarter hours from midnight. Interval 10 is
    // 02:30, which is slot 14 of the first row.
    auto seed = [&](int edited) {
        c_->Execute("delete from intervaldata");
        for (int r = 0; r < 2; ++r) {
            std::vector<Variant> values, status;
            for (int i = 0; i < 24; ++i) {
                // Twelve ten-minute and eight quarter-hour intervals take two hours each, so the
                // first row is full at 04:00 with 20 slots. Its last four are NULL in value and
                // status, and the next row starts there.
                const bool held = r == 1 || i < 20;
                // Turns a slot into its quarter hour of the day. Slot 12 begins at 02:00, which is
                // interval 8, hence the 4 taken off; the second row begins at 04:00, interval 16.
                // Ten-minute slots have no such number and get -1.
                const int interval = r == 0 ? (i < 12 ? -1 : i - 4) : 16 + i;
                // The test for a non-negative `edited` is needed: with -1 for no edit, the
                // comparison alone would match the ten-minute slots and put 99 in all twelve.
                values.push_back(!held ? Variant::Null()
                                       : Variant(edited >= 0 && interval == edited ? 99.0 : 100.0 * r + i));
                status.push_back(held ? Variant(int32_t(0)) : Variant::Null());
            }
            // The edited row gets its local time, as a store that changes it sets.
            const double gmt = day + r * 4 * kHour;
            Row(400, 4, gmt, edited >= 0 && r == 0 ? Variant::Date(gmt - 4 * kHour) : Variant::Null(), values,
                status);
        }
        // Makes the count of the first row agree with its 20 filled slots. The condition takes
        // only the row at 00:00, since the other starts at 04:00.
        c_->Execute("update intervaldata set numint = 20 where gmt < ?", {Variant::Date(day + kHour)});
    };
    seed(10);
    const std::vector<std::string> edited = ExactRows();
    seed(-1);
    const std::vector<std::string> stored = ExactRows();
    ASSERT_EQ(stored.size(), 2u);
    struct Case {
        const char* what;
        int edit;  // interval edited before the store: -1 none, -2 the delete's blanks
        com::HRESULT result;
    };
    const Case cases[] = {
        {"no edit", -1, com::S_OK},
        {"an edit at the channel's length", 10, com::S_OK},
        {"an edit where the history gives 600 s", 3, com::E_FAIL},
        {"a delete over the ten-minute intervals", -2, com::E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from freshly seeded rows here, so the case that stores an edit need not
        // be the last.
        seed(-1);
        log_.clear();
        const DataQuery q = Query(4, day, day + 1);
        IntervalDaySet set;
        RequestedChannelSet channels;
        ASSERT_EQ(store_.fetcher.fetch_data_query(false, 1, &q, &set, &channels, false, nullptr), com::S_OK)
            << Logged("");
        // The message is checked before the store adds its own to the log. It gives the stretch by
        // the channel history's end at 02:00, halfway through the first row.
        EXPECT_EQ(Logged("neither divides"),
                  "Recorder R400, channel 4: the intervals from 2005-06-01 00:00:00 to 2005-06-01 02:00:00 are "
                  "stored at 600 seconds, a length that neither divides the channel's 900 seconds nor is a multiple "
                  "of them; they read as missing");
        ChannelEntry* ch = Main(set, channels, 4);
        ASSERT_EQ(ch->values.size(), 96u);
        for (int i = 0; i < 96; ++i) {
            const size_t s = static_cast<size_t>(i);
            // Data can be laid out from 02:00, interval 8, to the end of the second row at 10:00,
            // interval 40. Before that the lengths do not fit, and after it nothing is stored.
            const bool held = i >= 8 && i < 40;
            EXPECT_EQ(ch->status[s], held ? 0 : 64) << i;
            // Intervals 8 to 15 come from slots 12 to 19 of the first row, so interval 8 reads 12.
            // Interval 16 is slot 0 of the second row and reads 100.
            EXPECT_EQ(ch->values[s], !held ? 0.0 : i < 16 ? i + 4 : 100.0 + i - 16) << i;
        }
        // The status is set along with the value because interval 3 was read as missing; with 64
        // left in place the value would not count as entered.
        if (c.edit >= 0) {
            ch->values[static_cast<size_t>(c.edit)] = 99.0;
            ch->status[static_cast<size_t>(c.edit)] = 0;
        }
        // The delete blanks the whole day, including the two hours that already read as missing.
        // Those still have ten-minute data behind them, so the delete must be refused and not
        // reported as done.
        if (c.edit == -2) intervals::BlankIntervals(*ch);
        EXPECT_EQ(store_.writer.update_intervals(set, true, true, true,
                                                 c.edit == -2 ? intervals::kActivityDelete : intervals::kActivityEdit),
                  c.result);
        // A refusal must leave both rows alone, even though the blanked day also covers quarter
        // hours that could have been deleted.
        EXPECT_EQ(ExactRows(), c.edit == 10 ? edited : stored);
        if (c.result != com::S_OK) {
            EXPECT_EQ(Logged("were edited"),
                      "Recorder R400, channel 4: intervals between 2005-06-01 00:00:00 and 2005-06-01 02:00:00 were "
                      "edited, where the channel history gives them 600 seconds; nothing is stored");
        }
    }
}


// A day of ten-minute rows on a quarter-hourly channel: the read names the
// day's run once, not the first row's four hours, and so does a delete or an
// edit of the day that is refused, not once a row.
TEST_P(IntervalFetch, AnUndividedRunIsNamedWholeOnceByTheReadAndByARefusedWrite) {
    c_->Execute("update recorderchan set intervallength = 900 where rid = 400 and logicalchan = 4");
    c_->Execute("insert into channelhistory (chanhistid, entitytype, eid1, eid2, datestart, dateend, intervallength) "
                "values (1, 0, 400, 4, null, '2005-06-02 00:00:00', 600)");
    const double day = Date(2005, 6, 1);
    // Six rows of 24 ten-minute intervals cover four hours each and together the whole day, so a
    // message given per row would come six times.
    for (int r = 0; r < 6; ++r) {
        std::vector<Variant> values, status;
        for (int i = 0; i < 24; ++i) {
            values.push_back(Variant(100.0 * r + i));
            status.push_back(Variant(int32_t(0)));
        }
        Row(400, 4, day + r * 4 * kHour, Variant::Null(), values, status);
    }
    const std::vector<std::string> stored = ExactRows();
    // Collects all messages that contain the text, where Logged stops at the first. Comparing
    // whole lists is what proves that a message came just once.
    auto lines = [this](const std::string& part) {
        std::vector<std::string> out;
        for (const auto& m : log_)
            if (m.text.find(part) != std::string::npos) out.push_back(m.text);
        return out;
    };
    const std::vector<std::string> read = {
        "Recorder R400, channel 4: the intervals from 2005-06-01 00:00:00 to 2005-06-02 00:00:00 are stored at 600 "
        "seconds, a length that neither divides the channel's 900 seconds nor is a multiple of them; they read as "
        "missing"};
    const std::vector<std::string> refused = {
        "Recorder R400, channel 4: intervals between 2005-06-01 00:00:00 and 2005-06-02 00:00:00 were edited, where "
        "the channel history gives them 600 seconds; nothing is stored"};
    // Both writes must be refused, so the second pass finds the same rows and nothing has to be
    // seeded again.
    for (const bool erase : {true, false}) {
        SCOPED_TRACE(erase ? "a delete of the day" : "an edit of every interval");
        log_.clear();
        const DataQuery q = Query(4, day, day + 1);
        IntervalDaySet set;
        RequestedChannelSet channels;
        ASSERT_EQ(store_.fetcher.fetch_data_query(false, 1, &q, &set, &channels, false, nullptr), com::S_OK);
        EXPECT_EQ(lines("neither divides"), read);
        ChannelEntry* ch = Main(set, channels, 4);
        ASSERT_EQ(ch->values.size(), 96u);
        if (erase) {
            intervals::BlankIntervals(*ch);
        } else {
            // Each interval gets a value and status 0, so the edit touches all six rows, as the
            // delete does.
            std::fill(ch->values.begin(), ch->values.end(), 1.0);
            std::fill(ch->status.begin(), ch->status.end(), 0);
        }
        EXPECT_EQ(store_.writer.update_intervals(set, true, true, true,
                                                 erase ? intervals::kActivityDelete : intervals::kActivityEdit),
                  com::E_FAIL);
        EXPECT_EQ(ExactRows(), stored);
        EXPECT_EQ(lines("were edited"), refused);
    }
}

TEST_P(IntervalFetch, DamagedStatusReadsMissing) {
    // SQLite keeps whatever an integer column is given; PostgreSQL gets
    // columns that can hold the damage.
    const bool pg = GetParam() == Backend::Postgres;
    // Slots count from 1 and the cases below from 0, so the case at index i goes into slot i + 1.
    // The fraction needs slot 2 as a double, the text slot 3 as characters, and the wide numbers
    // slots 1 and 5 to 8 as bigint.
    auto type = [&](int slot) -> std::string {
        if (!pg) return "integer";
        if (slot == 2) return "double precision";
        if (slot == 3) return "varchar(10)";
        return slot == 1 || (slot >= 5 && slot <= 8) ? "bigint" : "integer";
    };
    TypedIntervalTable(type);
    struct Case {
        const char* what;
        Variant stored;
        bool present;
        int32_t status;
    };
    // A number is accepted if its bits fit in 32, signed or unsigned. 2^32 - 1 has all 32 bits set
    // and reads as -1, and 2^31 reads as INT32_MIN, while 2^32 needs one bit more and is damaged.
    // A NULL status beside a value reads as 0.
    const Case cases[] = {
        {"wider than 32 bits", Variant(int64_t(99999999999)), false, 64},
        {"a fraction", Variant(2.5), false, 64},
        {"a text", Variant("x7"), false, 64},
        {"NULL", Variant::Null(), true, 0},
        {"2^31", Variant(int64_t(2147483648)), true, INT32_MIN},
        {"2^32 - 1", Variant(int64_t(4294967295)), true, -1},
        {"-2^31", Variant(int64_t(-2147483648LL)), true, INT32_MIN},
        {"2^32", Variant(int64_t(4294967296)), false, 64},
        {"a plain status", Variant(int32_t(7)), true, 7},
    };
    const double jan15 = Date(2007, 1, 15);
    std::vector<Variant> values, status;
    for (int i = 0; i < 24; ++i) {
        values.push_back(Variant(i + 0.5));
        status.push_back(i < 9 ? cases[i].stored : Variant(int32_t(0)));
    }
    Row(100, 1, jan15, Variant::Null(), values, status);
    // The fraction stands in the first row only. The same slot six hours later must read normally,
    // which shows that damage is judged row by row and not held against the column.
    status[1] = Variant(int32_t(0));
    Row(100, 1, jan15 + 6 * kHour, Variant::Null(), values, status);  // the damage again: still one warning
    IntervalDaySet set;
    RequestedChannelSet channels;
    // The result and the request are set up by hand, so fetch_intervals runs without the query
    // step before it. The length entry at time 0.0 makes 900 seconds hold from the start.
    intervalstest::PlanChannel(set, 0, 100, 1, jan15, jan15 + 1, 900);
    intervalstest::Request(channels, 100, 1, {0}).intervalLengths[0.0] = 900;
    ASSERT_EQ(store_.fetcher.fetch_intervals(set, channels, {}, false, nullptr), com::S_OK);
    const ChannelEntry* ch = set.get_channel(0, 0, false);
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 9; ++i) {
            const Case& c = cases[i];
            const size_t s = static_cast<size_t>(row * 24 + i);
            // The one place where the rows differ: slot index 1 of the second row was given a
            // plain 0 and must be present.
            const bool present = c.present || (row == 1 && i == 1);
            EXPECT_EQ(ch->values[s], present ? i + 0.5 : 0.0) << c.what << " row " << row;
            EXPECT_EQ(ch->status[s], row == 1 && i == 1 ? 0 : c.status) << c.what << " row " << row;
        }
    // Five damaged statuses are read, three in the first row and two in the second. The one
    // message must name the first row's time.
    int warnings = 0;
    for (const auto& m : log_)
        if (m.text.find("is no 32-bit number") != std::string::npos) {
            ++warnings;
            EXPECT_EQ(m.text, "Recorder REC100, channel 1: a status of the row at 2007-01-15 00:00:00 is no 32-bit "
                              "number; its interval reads as missing");
        }
    EXPECT_EQ(warnings, 1) << "one warning a fetch";
}

TEST_P(IntervalFetch, TooManyIntervalsIsRefusedBeforeAllocating) {
    // 192 values one second apart.
    const double jan15 = Date(2007, 1, 15);
    // Each of the eight rows covers 24 seconds, so the next one starts 24/86400 of a day later and
    // the values 0 to 191 follow without a gap.
    for (int r = 0; r < 8; ++r) {
        std::vector<Variant> values, status;
        for (int i = 0; i < 24; ++i) {
            values.push_back(Variant(double(r * 24 + i)));
            status.push_back(Variant(int32_t(0)));
        }
        Row(100, 1, jan15 + r * 24 / 86400.0, Variant::Null(), values, status);
    }
    struct Case {
        const char* what;
        int days;
        int64_t limit;
        std::string refusal;  // empty: read
    };
    // A day at one second is 86400 intervals: read under the usual limit, refused when the limit
    // is one less. The year comes to 365 × 86400 = 31536000.
    const Case cases[] = {
        {"a year", 365, 5000000,
         "Recorder REC100, channel 1: 31536000 intervals of 1 seconds asked, more than the limit of 5000000; "
         "nothing is fetched"},
        {"a day", 1, 5000000, ""},
        {"a day over a lowered limit", 1, 86399,
         "Recorder REC100, channel 1: 86400 intervals of 1 seconds asked, more than the limit of 86399; nothing is "
         "fetched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_.clear();
        store_.settings.mostIntervalsPerChannel = c.limit;
        IntervalDaySet set;
        RequestedChannelSet channels;
        intervalstest::PlanChannel(set, 0, 100, 1, jan15, jan15 + c.days, 1);
        intervalstest::Request(channels, 100, 1, {0}).intervalLengths[0.0] = 1;
        const com::HRESULT hr = store_.fetcher.fetch_intervals(set, channels, {}, false, nullptr);
        const ChannelEntry* ch = set.get_channel(0, 0, false);
        if (c.refusal.empty()) {
            ASSERT_EQ(hr, com::S_OK);
            ASSERT_EQ(ch->values.size(), 86400u);
            for (int i = 0; i < 192; ++i) EXPECT_EQ(ch->values[static_cast<size_t>(i)], i);
            // The first second after the stored rows. The arrays cover the day and not just the
            // data, so it exists and reads as missing.
            EXPECT_EQ(ch->status[192], 64);
        } else {
            EXPECT_EQ(hr, com::E_FAIL);
            // Empty arrays show that the count was checked before any memory was taken for the
            // result.
            EXPECT_TRUE(ch->values.empty() && ch->status.empty()) << "nothing laid out";
            EXPECT_EQ(Logged("intervals of"), c.refusal);
        }
    }
}

TEST_P(IntervalFetch, PulseDatabaseGivesTheStoredCounts) {
    // An engine over a database whose dictionary says its data are pulses.
    testsupport::FreshDatabase db(GetParam(), "kb_fetch_pulses");
    std::ifstream in(std::string(KB_SOURCE_DIR) + "/dataobjects/core/tests/fixtures/dictionary-rows.txt");
    std::stringstream text;
    text << in.rdbuf();
    tessor::testing::SchemaOptions o;
    // Copies the dictionary rows and changes the one entry that marks the data as pulses. The
    // engine reads the setting from the database, so it has to be in place before the schema is
    // created.
    for (const auto& r : tessor::testing::RowsFromText(text.str())) {
        o.configuration.push_back({r.name, r.majid, r.minid, r.cvalue});
        if (r.name == "idwdescription" && r.majid == 0 && r.minid == 1) o.configuration.back().cvalue = "1";
    }
    std::string error;
    ASSERT_TRUE(tessor::testing::CreateSchema(db.ConnectString(), 135, o, &error)) << error;
    com::Ptr<ado::Connection> c = intervalstest::OpenStoreConnection(db.ConnectString());
    intervalstest::CreateIntervalDataTable(c.Get());
    auto engine = com::Counted<tessor::DataEngine>::Create();
    ASSERT_EQ(engine->put_MainConnectString(db.ConnectString()), com::S_OK);
    int32_t pulses = 0;
    // True comes back as -1, the COM form, so a comparison with 1 would fail. Without this check a
    // dictionary entry that went unread would only show later as wrong values.
    ASSERT_EQ(engine->get_DataIsPulses(&pulses), com::S_OK);
    ASSERT_EQ(pulses, -1);
    std::unique_ptr<intervals::IntervalDataStore> store = intervals::MakeEngineStore(*engine.Get());
    ASSERT_TRUE(store);
    struct Case {
        const char* what;
        int chan;
        double first;  // the first count; one interval of the second row NULL
    };
    // The second channel's counts need 31 bits. A double holds them exactly but a float does not,
    // so a narrowing on the way would change them.
    const Case cases[] = {{"counts from 100", 1, 100}, {"counts near 2^31", 2, 2147483000.0}};
    const double start = Date(2005, 7, 1, 4);
    // One row takes 51 parameters: recorder, channel and time, then 24 pairs of value and status.
    // The local time is NULL and the count of 24 is fixed in the text.
    std::string insert = "insert into intervaldata values (?, ?, ?, NULL, 24";
    for (int i = 0; i < 24; ++i) insert += ", ?, ?";
    for (const Case& k : cases)
        for (int r = 0; r < 4; ++r) {
            // Quarter days, because 24 intervals of 900 seconds are six hours. Four rows make up
            // the 96 intervals of the day.
            std::vector<Variant> p{Variant(int32_t(100)), Variant(int32_t(k.chan)), Variant::Date(start + r / 4.0)};
            for (int i = 0; i < 24; ++i) {
                // The NULL count carries status 9, so the read must mark it missing by the value
                // and not pass the stored status on.
                const bool null = r == 1 && i == 3;
                p.push_back(null ? Variant::Null() : Variant(k.first + r * 24 + i));
                p.push_back(Variant(int32_t(null ? 9 : 0)));
            }
            c->Execute(insert + ")", p);
        }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        IntervalDaySet set;
        RequestedChannelSet channels;
        intervalstest::PlanChannel(set, 0, 100, k.chan, start, start + 1, 900);
        // With a multiplier of 1 a count and its value are the same number, so both arrays can be
        // checked against the stored counts.
        set.get_channel(0, 0, false)->pulsemult.Set(1.0);  // as the channel row gives it
        intervalstest::Request(channels, 100, k.chan, {0}).intervalLengths[0.0] = 900;
        ASSERT_EQ(store->fetcher.fetch_intervals(set, channels, {}, false, nullptr), com::S_OK);
        const ChannelEntry* ch = set.get_channel(0, 0, false);
        ASSERT_EQ(ch->values.size(), 96u);
        for (int i = 0; i < 96; ++i) {
            const size_t s = static_cast<size_t>(i);
            // Slot 3 of the second row is interval 24 + 3. It must not become a count of 0 with a
            // good status.
            if (i == 27) {
                EXPECT_EQ(ch->values[s], 0.0);
                EXPECT_EQ(ch->status[s], 64);
                continue;
            }
            EXPECT_EQ(ch->values[s], k.first + i) << i;
            EXPECT_EQ(ch->status[s], 0) << i;
            EXPECT_EQ(ch->pulses[s], k.first + i) << i;
        }
    }
    // The store goes first, then the connection is closed. `db` is declared before them and so is
    // destroyed last, when nothing made here still uses it.
    store.reset();
    c->Close();
}

INSTANTIATE_TEST_SUITE_P(Backends, IntervalFetch, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
