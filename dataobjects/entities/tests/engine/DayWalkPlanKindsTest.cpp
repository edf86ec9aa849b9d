// A walk of interval days a day at a time over channels whose work spans the
// range (virtual channels, a chain of them, a baseline looking back over
// earlier days): it plans once, reads each row once, holds a window and its
// inputs' look-back at a time and gives every day as the walk that fetches
// the whole range at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/intervals/IntervalDayReader.h"
#include "dataobjects/intervals/IntervalDaysInterface.h"
#include "dataobjects/intervals/tests/FetchFixture.h"
#include "dataobjects/intervals/tests/PlanFixture.h"
#include "platform/dao/Dao.h"

namespace {

using intervalstest::Date;

// Recorder 300 moved to US Eastern, its stored channels 2 and 3 (900 s) from
// local midnight of 20 October 2005 over the autumn change, and virtual
// channels over them: 1 = 2 + 3, 7 = 2 * channel 1, and 9 the mean of
// channel 2 over the three days before each day.
class DayWalkPlanKinds : public intervalstest::PlanFixture {
protected:
    std::string Tag() const override { return "kb_walkkinds"; }
    void SetUp() override {
        PlanFixture::SetUp();
        intervalstest::CreateIntervalDataTable(c_.Get());
        for (const std::string& sql : tessor::testing::SchemaStatements(sl_.get(), 207)) {
            const std::string head = sql.substr(0, 40);
            if (head.find("ProfileType ") != std::string::npos || head.find("ProfileOverride ") != std::string::npos ||
                head.find("DB_VERSION") != std::string::npos)
                c_->Execute(sql);
        }
        Exec({"update recorder set timeid = 5 where rid = 300",
              "insert into configuration values ('version', 0, 0, '207')",
              "drop table virtualchannel",
              "create table virtualchannel (rid integer, channel smallint, datestart timestamp, dateend timestamp, "
              "expr varchar(255), onthefly integer, calctype integer, calcparam1 integer, calcparam2 integer, "
              "calcparam3 integer, disabled integer)",
              "insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, active, "
              "intervallength, is_virtual, chantypeid, onthefly) values (300, 3, 3, 1, 1.0, 0, 1, 900, 0, 2, 0), "
              "(300, 7, 7, 1, 1.0, 0, 1, 900, 1, 2, 0), (300, 9, 9, 1, 1.0, 0, 1, 900, 1, 2, 0)",
              "insert into virtualchannel (rid, channel, expr, onthefly) values (300, 1, '\"2\" + \"3\"', 1), "
              "(300, 7, '\"1\" * 2', 1)",
              "insert into virtualchannel (rid, channel, expr, onthefly, calctype, calcparam1, calcparam2) values "
              "(300, 9, '\"2\"', 1, 2, 2, 3)",
              "insert into ProfileType (ptid, name, numinclude, numselect, maxlook, ilensec) values (3, 'three days', "
              "3, 3, 10, 900)"});
        // Local midnight of 20 October (EDT) on, 14 days; a gap of a row on 29 October.
        intervalstest::SeedRows(c_.Get(), 300, 2, Date(2005, 10, 20, 4), 900, 14 * 96);
        intervalstest::SeedRows(c_.Get(), 300, 3, Date(2005, 10, 20, 4), 900, 14 * 96, 5000);
        c_->Execute("delete from intervaldata where rid = 300 and logicalchan = 3 and gmt = ?",
                    {Variant::Date(Date(2005, 10, 29, 10))});
        engine_ = com::Counted<tessor::DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    void TearDown() override {
        engine_.Reset();
        PlanFixture::TearDown();
    }

    // The channels' days over [first, last] local, fetching `atATime` days at
    // a time (0: the whole range at once): each day's values and status, and
    // on the autumn day both passes of the repeated hour. Walked back from the
    // last day, the days come out in the same order.
    // Walked either way a day or three at a time: the whole fetch's days, the
    // rows of the forward day walk, less held than the whole fetch a day at a
    // time, and no more held when the range is a day longer.
    void ExpectEitherWayAsWhole(const std::vector<int32_t>& chans, double first, double last,
                                const std::vector<std::string>& whole, std::int64_t heldWhole, long long forwardRows) {
        for (const bool back : {false, true})
            for (const int atATime : {1, 3}) {
                SCOPED_TRACE(std::string(back ? "back " : "forward ") + std::to_string(atATime));
                dao::ResetRowCounts();
                intervals::ResetDayIntervalCounts();
                EXPECT_EQ(Walk(chans, first, last, atATime, back), whole);
                EXPECT_EQ(dao::RowsFetched(), forwardRows);
                const std::int64_t held = intervals::PeakDayIntervalsHeld();
                if (atATime == 1) {
                    EXPECT_LT(held, heldWhole);
                }
                intervals::ResetDayIntervalCounts();
                Walk(chans, back ? first - 1 : first, back ? last : last + 1, atATime, back);
                EXPECT_EQ(intervals::PeakDayIntervalsHeld(), held) << "a day more to walk holds no more at once";
            }
    }

    std::vector<std::string> Walk(const std::vector<int32_t>& chans, double first, double last, int atATime,
                                  bool back = false) {
        std::vector<intervals::DayChannel> table;
        for (const int32_t chan : chans) {
            intervals::DayChannel& c = table.emplace_back();
            c.recorderId = 300;
            c.logicalChannel = chan;
            c.physicalChannel = chan;
            c.intervalLength = 900;
            c.uom = 1;
        }
        intervals::IntervalDayReader r;
        std::vector<std::string> out;
        if (!r.Prepare(0, account_, account_ == -1 ? 300 : -1, table, 0, engine_.Get(), first, last, -99) ||
            !r.AttachStore()) {
            ADD_FAILURE() << "the reader does not open";
            return out;
        }
        r.FetchOnlyChannels(chans);
        r.FetchDaysAtATime(atATime);
        for (bool more = back ? r.Last() : r.First(); more && !r.Eof(); more = back ? r.Previous() : r.Next()) {
            EXPECT_EQ(r.Fetch(false), com::S_OK);
            std::ostringstream text;
            text << r.DstDayType(-1) << ":";
            for (int32_t k = 0; k < r.ChannelCount(); ++k) {
                Variant values(SafeArray::Create1D(vtDouble, 0, 95)), status(SafeArray::Create1D(vtLong, 0, 95));
                const bool got = r.GetValues(k, values) && r.GetStatus(k, status);
                text << " [" << chans[static_cast<size_t>(k)] << (got ? "" : " none");
                for (int i = 0; got && i < 96; ++i)
                    text << ' ' << values.RawArray()->At(i).ToDouble() << '/' << status.RawArray()->At(i).ToInt32();
                for (const int32_t pass : {intervals::kExtraHourFirst, intervals::kExtraHourSecond}) {
                    Variant hour(SafeArray::Create1D(vtDouble, 0, 3));
                    if (!r.GetExtraHourValues(k, pass, hour)) continue;
                    text << " |";
                    for (int i = 0; i < 4; ++i) text << ' ' << hour.RawArray()->At(i).ToDouble();
                }
                text << ']';
            }
            out.push_back(text.str());
        }
        if (back) std::reverse(out.begin(), out.end());
        return out;
    }

    com::Ptr<com::Counted<tessor::DataEngine>> engine_;
    int32_t account_ = -1;  // the walk's account (-1: recorder 300's days)
};

// Channel 2's value at local interval i of the day `day` days after 20
// October, as a baseline averages it: the repeated hour of 30 October (local
// intervals 4-7) is the mean of its two passes, and from there on the
// elapsed count runs four intervals ahead of the local one.
double LocalValue(int day, int i) {
    const int k = day * 96 + i;
    if (day < 10 || (day == 10 && i < 4)) return intervalstest::SeededValue(2, k);
    if (day == 10 && i < 8) return (intervalstest::SeededValue(2, k) + intervalstest::SeededValue(2, k + 4)) / 2;
    return intervalstest::SeededValue(2, k + 4);
}

// The numbers of one channel's day text: 96 values, then the passes of a repeated hour.
std::vector<double> DayValues(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text.substr(text.find('[') + 1));
    std::string word;
    in >> word;  // the channel
    while (in >> word && word != "]") {
        if (word == "|") continue;
        if (word.back() == ']') word.pop_back();
        if (!word.empty()) out.push_back(std::stod(word.substr(0, word.find('/'))));
    }
    return out;
}

struct Kind {
    const char* name;
    std::vector<int32_t> channels;
    double first, last;  // local days
    const char* firstDay;  // how the first day's text begins
};

// Each kind's walk a day and three days at a time gives every value and
// status of the walk that fetches the range at once, with the same planning
// reads and calculation engines made and no more rows read; what the walk a
// day at a time holds at once (its sets' intervals, inputs too) is less than
// the whole fetch holds and does not grow when the range does.
TEST_P(DayWalkPlanKinds, EachKindWalkedADayAtATimePlansOnceAndReadsEachRowOnce) {
    const double change = Date(2005, 10, 30);
    // PostgreSQL's first walk of a test reads one row more, once: walked once
    // before, the counts below compare like with like.
    Walk({2}, change, change, 0);
    // 26 October's first interval is the 577th seeded: 2144 + 4394; the
    // baseline's on 24 October the mean of the 97th, 193rd and 289th of channel 2.
    const std::vector<Kind> kinds = {
        {"virtual channel", {1}, change - 4, change + 2, "0: [1 6538/0 "},
        {"virtual channel and its inputs", {1, 2, 3}, change - 4, change + 2, "0: [1 6538/0 "},
        {"virtual channel over a virtual channel", {7}, change - 4, change + 2, "0: [7 13076/0 "},
        {"baseline over earlier days", {9}, change - 6, change + 2, "0: [9 2048/0 "},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::vector<std::vector<std::string>> walks;
        std::vector<std::int64_t> plans;
        std::vector<long long> rows;
        std::vector<std::int64_t> held, engines;
        for (const int atATime : {0, 1, 3}) {
            intervals::ResetPlanningReads();
            dao::ResetRowCounts();
            intervals::ResetDayIntervalCounts();
            tessor::ResetCalculationEnginesMade();
            walks.push_back(Walk(kind.channels, kind.first, kind.last, atATime));
            plans.push_back(intervals::PlanningReads());
            rows.push_back(dao::RowsFetched());
            held.push_back(intervals::PeakDayIntervalsHeld());
            engines.push_back(tessor::CalculationEnginesMade());
        }
        intervals::ResetDayIntervalCounts();
        Walk(kind.channels, kind.first, kind.last + 1, 1);
        const std::int64_t heldLonger = intervals::PeakDayIntervalsHeld();
        ASSERT_EQ(walks[0].size(), static_cast<size_t>(kind.last - kind.first + 1.5));
        EXPECT_EQ(walks[0][0].rfind(kind.firstDay, 0), 0u) << walks[0][0].substr(0, 200);
        if (kind.last >= change) {
            EXPECT_EQ(walks[0][static_cast<size_t>(change - kind.first + 0.5)].rfind("2:", 0), 0u)
                << "30 October repeats an hour";
        }
        for (const std::string& day : walks[0]) EXPECT_EQ(day.find("none"), std::string::npos) << day.substr(0, 200);
        EXPECT_EQ(walks[1], walks[0]);
        EXPECT_EQ(walks[2], walks[0]);
        EXPECT_EQ(plans[1], plans[0]);
        EXPECT_EQ(plans[2], plans[0]);
        // The whole fetch reads from the GMT day's start, a window from its channels' ranges.
        EXPECT_LE(rows[1], rows[0]);
        EXPECT_EQ(rows[2], rows[1]);
        EXPECT_GT(engines[0], 0);
        EXPECT_EQ(engines[1], engines[0]) << "the calculations are set up once a walk";
        EXPECT_EQ(engines[2], engines[0]);
        EXPECT_LT(held[1], held[0]);
        EXPECT_EQ(heldLonger, held[1]) << "a day more to walk holds no more at once";
    }
}

// Walked back from the last day a day or three days at a time, each kind
// gives the days of the whole fetch and reads no row twice: as many rows as
// the walk forward a day at a time, with the same planning reads, holding
// no more when its range is a day longer.
TEST_P(DayWalkPlanKinds, ABackwardWalkReadsEachRowOnce) {
    const double change = Date(2005, 10, 30);
    Walk({2}, change, change, 0);
    struct BackKind {
        const char* name;
        std::vector<int32_t> channels;
        double first, last;
    };
    // Over the autumn change and the gap of 29 October.
    const std::vector<BackKind> kinds = {
        {"stored channels", {2, 3}, change - 4, change + 2},
        {"virtual channel and its inputs", {1, 2, 3}, change - 4, change + 2},
        {"virtual channel over a virtual channel", {7}, change - 4, change + 2},
        {"baseline over earlier days", {9}, change - 6, change + 2},
    };
    for (const BackKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::vector<std::string> whole = Walk(kind.channels, kind.first, kind.last, 0);
        dao::ResetRowCounts();
        intervals::ResetPlanningReads();
        EXPECT_EQ(Walk(kind.channels, kind.first, kind.last, 1), whole);
        const long long forwardRows = dao::RowsFetched();
        const std::int64_t forwardPlans = intervals::PlanningReads();
        for (const int atATime : {1, 3}) {
            SCOPED_TRACE(atATime);
            dao::ResetRowCounts();
            intervals::ResetPlanningReads();
            intervals::ResetDayIntervalCounts();
            EXPECT_EQ(Walk(kind.channels, kind.first, kind.last, atATime, true), whole);
            EXPECT_EQ(dao::RowsFetched(), forwardRows) << "no row is read twice";
            EXPECT_EQ(intervals::PlanningReads(), forwardPlans);
            const std::int64_t held = intervals::PeakDayIntervalsHeld();
            intervals::ResetDayIntervalCounts();
            Walk(kind.channels, kind.first - 1, kind.last, atATime, true);
            EXPECT_EQ(intervals::PeakDayIntervalsHeld(), held) << "a day more to walk holds no more at once";
        }
    }
}

// With the calculate option on, a virtual channel's inputs come over the
// recorder's meter socket: before 25 October from recorder 301 that left it,
// after from recorder 300 (a combined cut). Walked either way a day or three
// at a time, its days are the whole fetch's, with no row read twice and no
// more held when the range is a day longer.
TEST_P(DayWalkPlanKinds, AVirtualChannelOverAMeterChangeWalksAsTheWholeFetch) {
    const double change = Date(2005, 10, 30);
    Exec({"insert into configuration values ('calculate', 0, 4, 'Yes')",
          "insert into recorder values (301, 9, 'R301', 'left', 'E301', 5, 'M')",
          "insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, active, "
          "intervallength, is_virtual, chantypeid, onthefly) values (301, 2, 2, 1, 1.0, 0, 1, 900, 0, 2, 0), "
          "(301, 3, 3, 1, 1.0, 0, 1, 900, 0, 2, 0)",
          "insert into recordersocket values (4, 301, null, '2005-10-25 00:00:00'), "
          "(4, 300, '2005-10-25 00:00:00', null)"});
    intervalstest::SeedRows(c_.Get(), 301, 2, Date(2005, 10, 20, 4), 900, 14 * 96, 9000);
    intervalstest::SeedRows(c_.Get(), 301, 3, Date(2005, 10, 20, 4), 900, 14 * 96, 13000);
    Walk({2}, change, change, 0);
    const double first = change - 7, last = change + 2;
    const std::vector<std::string> whole = Walk({1}, first, last, 0);
    ASSERT_EQ(whole.size(), 10u);
    for (const std::string& day : whole) EXPECT_EQ(day.find("none"), std::string::npos) << day.substr(0, 200);
    // Recorder 301's rows take part: 23 October is not recorder 300's alone (2072 + 4322).
    EXPECT_EQ(whole[0].rfind("0: [1 6394/0 ", 0), std::string::npos) << whole[0].substr(0, 200);
    intervals::ResetDayIntervalCounts();
    Walk({1}, first, last, 0);
    const std::int64_t heldWhole = intervals::PeakDayIntervalsHeld();
    dao::ResetRowCounts();
    Walk({1}, first, last, 1);
    const long long forwardRows = dao::RowsFetched();
    ExpectEitherWayAsWhole({1}, first, last, whole, heldWhole, forwardRows);
}

// An account's days (its recorder 300's channels, virtual and stored) walked
// either way a day or three at a time are the whole fetch's, with no row read
// twice, less held than the whole fetch and no more when the range is a day longer.
TEST_P(DayWalkPlanKinds, AnAccountsDaysWalkAsTheWholeFetch) {
    const double change = Date(2005, 10, 30);
    Walk({2}, change, change, 0);
    account_ = 9;
    for (const std::vector<int32_t>& chans : {std::vector<int32_t>{2, 3}, std::vector<int32_t>{1, 2, 3}}) {
        SCOPED_TRACE(chans.size());
        const double first = change - 4, last = change + 2;
        intervals::ResetDayIntervalCounts();
        const std::vector<std::string> whole = Walk(chans, first, last, 0);
        const std::int64_t heldWhole = intervals::PeakDayIntervalsHeld();
        ASSERT_EQ(whole.size(), 7u);
        for (const std::string& day : whole) EXPECT_EQ(day.find("none"), std::string::npos) << day.substr(0, 200);
        account_ = -1;
        EXPECT_EQ(Walk(chans, first, last, 0), whole) << "the account's days are its recorder's";
        account_ = 9;
        dao::ResetRowCounts();
        Walk(chans, first, last, 1);
        const long long forwardRows = dao::RowsFetched();
        ExpectEitherWayAsWhole(chans, first, last, whole, heldWhole, forwardRows);
    }
}

// The baseline on the days around the change: each local interval the mean
// of the three days before, the change day's repeated hour merged where it is
// a reference day, and on the change day both passes of the repeated hour
// the same mean.
TEST_P(DayWalkPlanKinds, ABaselineAroundTheAutumnChangeAveragesTheDaysBefore) {
    const double change = Date(2005, 10, 30);
    const std::vector<std::string> days = Walk({9}, change - 1, change + 2, 1);
    ASSERT_EQ(days.size(), 4u);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        const int day = 9 + d;  // days after 20 October
        const std::string& text = days[static_cast<size_t>(d)];
        ASSERT_EQ(text.find("none"), std::string::npos) << text.substr(0, 200);
        const std::vector<double> got = DayValues(text);
        std::vector<double> want;
        for (int i = 0; i < 96; ++i)
            want.push_back((LocalValue(day - 3, i) + LocalValue(day - 2, i) + LocalValue(day - 1, i)) / 3);
        if (day == 10)
            for (int pass = 0; pass < 2; ++pass) want.insert(want.end(), want.begin() + 4, want.begin() + 8);
        ASSERT_EQ(got.size(), want.size()) << text.substr(0, 200);
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.01) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, DayWalkPlanKinds,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& p) { return std::string(testsupport::BackendName(p.param)); });

}  // namespace
