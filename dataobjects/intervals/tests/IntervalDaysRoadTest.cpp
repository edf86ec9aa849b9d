// Five days of a recorder through the iterator, read from intervaldata by
// the store's data-query fetch (the reader's own open needs the data
// dictionary; here it is prepared with the channel table the test gives).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dataobjects/core/tests/OutsideConnection.h"
#include "dataobjects/core/CallRows.h"
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/tests/EngineLogSink.h"
#include "dataobjects/intervals/IntervalDays.h"
#include "dataobjects/intervals/StoreContext.h"
#include "dataobjects/intervals/tests/FetchFixture.h"
#include "dataobjects/intervals/tests/PlanFixture.h"
#include "platform/ado/Ado.h"
#include "platform/ado/Recordset.h"
#include "platform/dao/Dao.h"

namespace {

using intervalstest::Date;
using intervalstest::SeededValue;

class IntervalDaysRoad : public intervalstest::PlanFixture {
protected:
    void SetUp() override {
        PlanFixture::SetUp();
        intervalstest::CreateIntervalDataTable(c_.Get());
        c_->Execute("insert into configuration values ('version', 0, 0, '207')");
        c_->Execute("insert into recorder values (400, 7, 'R400', 'road', 'E400', 5, 'M')");
        c_->Execute("insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, active, "
                    "intervallength, is_virtual, chantypeid, onthefly) values (400, 1, 1, 1, 1.0, 0, 1, 900, 0, 2, 0)");
        // Local midnight of 28 October 2005 (EDT) to that of 2 November (EST): 484 quarter hours.
        intervalstest::SeedRows(c_.Get(), 400, 1, Date(2005, 10, 28, 4), 900, 484);
        engine_ = com::Counted<tessor::DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    void TearDown() override { engine_.Reset(); }

    // The recorder's days over [first, last] through the iterator, its reader
    // prepared with the test's channel table and fetching days at a time.
    com::Ptr<com::Counted<tessor::IntervalDays>> Days(double first, double last, int atATime = 0, int rid = 400) {
        com::Ptr<com::Counted<tessor::IntervalDays>> days = com::Counted<tessor::IntervalDays>::Create();
        tessor::SetParentLink(*days.Get(), engine_.Get());
        intervals::DayChannel channel;
        channel.recorderId = rid;
        channel.logicalChannel = 1;
        channel.intervalLength = 900;
        days->SetChannelTable({channel});
        days->Init(-1, rid, first, last, -99, 0);
        days->FetchDaysAtATime(atATime);
        tessor::DataEngine* engine = engine_.Get();
        days->SetReaderOpener(
            [engine](tessor::IntervalDays& d, int mode) -> std::unique_ptr<intervals::IntervalDayReader> {
                auto r = std::make_unique<intervals::IntervalDayReader>();
                if (!r->Prepare(mode, d.AccountId(), d.RecorderKey(), d.ChannelTable(), 0, engine, d.StartDay(),
                                d.EndDay(), -99) ||
                    !r->AttachStore())
                    return nullptr;
                return r;
            });
        return days;
    }

    // Every day of the walk as text: its intervals with their status, and on
    // the autumn day both passes of the repeated hour.
    std::vector<std::string> Walk(double first, double last, int atATime, int rid = 400) {
        std::vector<std::string> out;
        com::Ptr<com::Counted<tessor::IntervalDays>> days = Days(first, last, atATime, rid);
        com::Ptr<tessor::IIterator> it;
        EXPECT_EQ(days->get_NewIterator(it.Put()), com::S_OK);
        EXPECT_EQ(it->Begin(0), com::S_OK);
        std::int32_t eof = 0;
        for (; it->get_EOF(&eof) == com::S_OK && !eof; it->MoveNext()) {
            com::IDispatch* d = nullptr;
            EXPECT_EQ(it->get_Item(&d), com::S_OK);
            com::Ptr<tessor::IIntervalDay> day = com::Ptr<com::IDispatch>::Attach(d).As<tessor::IIntervalDay>();
            if (!day) break;
            Variant values(SafeArray::Create1D(vtDouble, 0, 95)), status(SafeArray::Create1D(vtLong, 0, 95));
            std::int32_t n = 0, type = 0;
            EXPECT_EQ(day->GetIntervals(0, &values, &n), com::S_OK);
            EXPECT_EQ(day->GetStatus(0, &status, &n), com::S_OK);
            EXPECT_EQ(day->get_DSTBoundaryTypeByChannel(0, &type), com::S_OK);
            std::ostringstream text;
            text << type << ":";
            for (int i = 0; i < n; ++i)
                text << ' ' << values.RawArray()->At(i).ToDouble() << '/' << status.RawArray()->At(i).ToInt32();
            for (const std::int32_t pass : {intervals::kExtraHourFirst, intervals::kExtraHourSecond}) {
                Variant hour(SafeArray::Create1D(vtDouble, 0, 3));
                if (day->GetExtraHourIntervals(0, pass, &hour) != com::S_OK) continue;
                text << " |";
                for (int i = 0; i < 4; ++i) text << ' ' << hour.RawArray()->At(i).ToDouble();
            }
            out.push_back(text.str());
        }
        EXPECT_EQ(it->End(), com::S_OK);
        return out;
    }

    // From local midnight of 1 September (EDT) up to the rows of 28 October,
    // but for a missing day on 10 September and a half-filled row.
    void SeedSeptemberAndOctober() {
        intervalstest::SeedRows(c_.Get(), 400, 1, Date(2005, 9, 1, 4), 900, 9 * 96, 10000);
        intervalstest::SeedRows(c_.Get(), 400, 1, Date(2005, 9, 11, 4), 900, 47 * 96 - 12, 20000);
    }

    com::Ptr<com::Counted<tessor::DataEngine>> engine_;
};

TEST_P(IntervalDaysRoad, FiveDaysAreTheSeededRowsFoldedOnTheAutumnChange) {
    com::Ptr<com::Counted<tessor::IntervalDays>> days = Days(Date(2005, 10, 28), Date(2005, 11, 1));
    com::Ptr<tessor::IIterator> it;
    ASSERT_EQ(days->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    const int starts[] = {0, 96, 192, 292, 388};
    int walked = 0;
    std::int32_t eof = 0;
    for (; it->get_EOF(&eof) == com::S_OK && !eof; it->MoveNext(), ++walked) {
        SCOPED_TRACE(walked);
        com::IDispatch* d = nullptr;
        ASSERT_EQ(it->get_Item(&d), com::S_OK);
        com::Ptr<tessor::IIntervalDay> day = com::Ptr<com::IDispatch>::Attach(d).As<tessor::IIntervalDay>();
        Variant values(SafeArray::Create1D(vtDouble, 0, 95)), status(SafeArray::Create1D(vtLong, 0, 95));
        std::int32_t n = 0;
        ASSERT_EQ(day->GetIntervals(0, &values, &n), com::S_OK);
        ASSERT_EQ(day->GetStatus(0, &status, &n), com::S_OK);
        EXPECT_EQ(n, 96);
        const int k = starts[walked];
        EXPECT_EQ(values.RawArray()->At(0).ToDouble(), SeededValue(1, k));
        EXPECT_EQ(status.RawArray()->At(0).ToInt32(), 0);
        if (walked == 2) {
            EXPECT_EQ(values.RawArray()->At(4).ToDouble(), (SeededValue(1, k + 4) + SeededValue(1, k + 8)) / 2);
            EXPECT_EQ(values.RawArray()->At(95).ToDouble(), SeededValue(1, k + 99));
        } else {
            EXPECT_EQ(values.RawArray()->At(95).ToDouble(), SeededValue(1, k + 95));
        }
    }
    EXPECT_EQ(walked, 5);
    EXPECT_EQ(it->End(), com::S_OK);
}

// A walk that fetches a few days at a time holds no more of them for a longer
// range, and reads every day as the walk that fetches the whole range does.
TEST_P(IntervalDaysRoad, AWalkFetchingDaysAtATimeHoldsNoMoreForALongerRange) {
    SeedSeptemberAndOctober();
    const double first = Date(2005, 9, 1), last = Date(2005, 11, 1);
    const std::vector<std::string> whole = Walk(first, last, 0);
    ASSERT_EQ(whole.size(), 62u);
    EXPECT_EQ(whole[59].rfind("2:", 0), 0u) << "30 October repeats an hour";
    for (const int atATime : {1, 7}) {
        SCOPED_TRACE(atATime);
        EXPECT_EQ(Walk(first, last, atATime), whole);
    }
    // Held at once: one day's intervals (the autumn day's 100), for 3 days as for 62.
    std::vector<std::int64_t> held;
    for (const double from : {Date(2005, 10, 30), first}) {
        intervals::ResetDayIntervalCounts();
        const std::vector<std::string> walked = Walk(from, last, 1);
        held.push_back(intervals::PeakDayIntervalsHeld());
        EXPECT_EQ(walked.back(), whole.back());
    }
    EXPECT_EQ(held[0], 100);
    EXPECT_EQ(held[1], held[0]);
}

// A walk that fetches the whole range reads it with one select for the
// channel's range, however long: 62 days run as many statements as 3, where
// a walk a day at a time runs one more for each further day.
TEST_P(IntervalDaysRoad, AWalkOfTheWholeRangeReadsItWithOneSelectHoweverLong) {
    SeedSeptemberAndOctober();
    const double last = Date(2005, 11, 1);
    Walk(last, last, 0);  // the connection's own first statements, run once
    std::vector<long long> whole, daily;
    for (const double from : {Date(2005, 10, 30), Date(2005, 9, 1)}) {
        dao::ResetRowCounts();
        Walk(from, last, 0);
        whole.push_back(dao::StatementsRun());
        dao::ResetRowCounts();
        Walk(from, last, 1);
        daily.push_back(dao::StatementsRun());
    }
    EXPECT_GE(whole[0], 1);
    EXPECT_EQ(whole[1], whole[0]);
    EXPECT_EQ(daily[1] - daily[0], 59);
}

// A walk a day at a time plans its range once, and reads each row once: a
// row that begins before a day's local midnight but reaches into it (every
// day after the autumn change, whose midnights fall inside the GMT rows) is
// read for the day before and kept, so three days more read just their rows.
TEST_P(IntervalDaysRoad, AWalkADayAtATimePlansItsRangeOnceAndReadsEachRowOnce) {
    SeedSeptemberAndOctober();
    const double change = Date(2005, 10, 30), last = Date(2005, 11, 1);
    std::vector<std::int64_t> plans;
    std::vector<long long> rows;
    std::vector<std::vector<std::string>> walks;
    for (const auto& [from, to] : {std::pair{change, last}, {Date(2005, 9, 1), change - 1}, {Date(2005, 9, 1), last}}) {
        intervals::ResetPlanningReads();
        dao::ResetRowCounts();
        walks.push_back(Walk(from, to, 1));
        plans.push_back(intervals::PlanningReads());
        rows.push_back(dao::RowsFetched());
    }
    EXPECT_EQ(plans, (std::vector<std::int64_t>{1, 1, 1}));
    // From the change's local midnight (04:00 GMT on 30 October) to that of
    // 2 November (05:00 GMT): the rows 8 to 20 of those seeded from 28 October.
    EXPECT_EQ(rows[2] - rows[1], 13);
    // The days after the change, each with a row kept from the day before.
    const std::vector<std::string> whole = Walk(change, last, 0);
    EXPECT_EQ(walks[0], whole);
    ASSERT_EQ(walks[2].size(), 62u);
    EXPECT_EQ(std::vector<std::string>(walks[2].end() - 3, walks[2].end()), whole);
}

// Within one call of the engine's the store's settings (the calculate option,
// whether channel history is kept) are read by the first walk only, on
// PostgreSQL in the text of its channel select (where the next walk's
// channel-history lengths then ride too); after the call a
// channel-history table dropped through another connection is seen.
TEST_P(IntervalDaysRoad, TheStoresSettingsAreReadOnceWithinACall) {
    const double day = Date(2005, 10, 29);
    // An option that is there: one that is not is asked again.
    c_->Execute("insert into configuration values ('calculate', 0, 4, 'No')");
    const std::vector<std::string> alone = Walk(day, day, 0);
    auto statements = [&] {
        dao::ResetRowCounts();
        EXPECT_EQ(Walk(day, day, 0), alone);
        return dao::StatementsRun();
    };
    const long long outside = statements();
    engine_->BeginCall();
    const long long first = statements(), second = statements();
    engine_->EndCall();
    if (GetParam() == testsupport::Backend::Postgres) {
        // Outside a call the option is asked alone, the table with the channel select.
        EXPECT_EQ(first, outside - 1) << "the calculate option rides with the channel select";
        EXPECT_EQ(second, first - 1) << "the table found, asked no more: the lengths ride with the channel select";
    } else {
        EXPECT_EQ(first, outside);
        EXPECT_EQ(second, first - 2) << "the calculate option and the channel-history table asked once";
    }
    c_->Execute("drop table channelhistory");
    EXPECT_EQ(statements(), outside - 1) << "no history read: the table is gone";
}

// Each call reads the store's settings as they stand: the calculate option
// another connection changed, and on PostgreSQL the NOT NULL columns of a
// table it made, between two calls.
TEST_P(IntervalDaysRoad, TheStoresSettingsChangedBetweenTwoCallsAreReadAfresh) {
    const double day = Date(2005, 10, 29);
    const std::vector<std::string> alone = Walk(day, day, 0);
    const bool postgres = GetParam() == testsupport::Backend::Postgres;
    ado::Connection& engineConnection = *engine_->Session().GetAdoConnection(0);
    const struct {
        const char* value;
        long kept;  // 1 Yes, 0 No, -1 not kept: nothing that reads
        const char* table;
        const char* ordered;
    } cases[] = {{"Yes", 1, "made_first", "order by k, n NULLS FIRST"},
                 {"no", 0, "made_second", "order by k NULLS FIRST, n NULLS FIRST"},
                 {"maybe", -1, "made_third", "order by k, n NULLS FIRST"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        c_->Execute("delete from configuration where name = 'calculate'");
        c_->Execute(std::string("insert into configuration values ('calculate', 0, 4, '") + c.value + "')");
        const bool keyNotNull = c.kept != 0;
        c_->Execute(std::string("create table ") + c.table + " (k integer" + (keyNotNull ? " not null" : "") +
                    ", n integer)");
        engine_->BeginCall();
        EXPECT_EQ(Walk(day, day, 0), alone);
        long kept = -1;
        EXPECT_EQ(tessor::CallRows::FindNumber(engine_->Session().GetConnection(0), intervals::kCalculateOptionKey,
                                               &kept),
                  c.kept >= 0)
            << "an option that does not read is not kept";
        if (c.kept >= 0) {
            EXPECT_EQ(kept, c.kept);
        }
        if (postgres) {
            const std::string text = ado::Recordset::Translated(
                engineConnection, std::string("select * from ") + c.table + " order by k, n");
            EXPECT_NE(text.find(c.ordered), std::string::npos) << text;
        }
        engine_->EndCall();
    }
}

// A calculate option that is not there, or does not read as a flag, is not
// kept within the call: one another program writes in the middle of it is
// read by the next walk of the call.
TEST_P(IntervalDaysRoad, ACalculateOptionNotThereIsAskedAgainWithinACall) {
    const double day = Date(2005, 10, 29);
    const std::vector<std::string> alone = Walk(day, day, 0);
    const struct {
        const char* what;
        const char* before;  // nullptr: no row
    } cases[] = {{"no row", nullptr}, {"a value that is no flag", "maybe"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c_->Execute("delete from configuration where name = 'calculate'");
        if (c.before)
            c_->Execute(std::string("insert into configuration values ('calculate', 0, 4, '") + c.before + "')");
        engine_->BeginCall();
        EXPECT_EQ(Walk(day, day, 0), alone);
        {
            tessor::testing::OutsideConnection outside(db_->ConnectString());
            outside.Execute("delete from configuration where name = 'calculate'");
            outside.Execute("insert into configuration values ('calculate', 0, 4, 'Yes')");
        }
        EXPECT_EQ(Walk(day, day, 0), alone);
        long kept = -1;
        EXPECT_TRUE(tessor::CallRows::FindNumber(engine_->Session().GetConnection(0), intervals::kCalculateOptionKey,
                                                 &kept))
            << "the option written within the call is read";
        EXPECT_EQ(kept, 1);
        engine_->EndCall();
    }
}

// A channel select whose text carries the store's settings and fails (here
// the configuration table is gone) reports the reason, and the settings and
// the channels are read apart: the walk reads its days.
TEST_P(IntervalDaysRoad, AFailedSettingsTextReportsItsReasonAndReadsApart) {
    const double day = Date(2005, 10, 29);
    const std::vector<std::string> alone = Walk(day, day, 0);
    auto sink = com::Counted<tessor::testing::EngineLogSink>::Create();
    tessor::testing::ListenTo(*engine_.Get(), sink.Get());
    c_->Execute("alter table configuration rename to configuration_away");
    engine_->BeginCall();
    EXPECT_EQ(Walk(day, day, 0), alone);
    engine_->EndCall();
    c_->Execute("alter table configuration_away rename to configuration");
    size_t reasons = 0;
    for (const std::string& line : sink->lines)
        if (line.find("configuration") != std::string::npos && line.find("loading config option") != std::string::npos)
            ++reasons;
    EXPECT_EQ(reasons, 1u) << testing::PrintToString(sink->lines);
    engine_->BeginCall();
    EXPECT_EQ(Walk(day, day, 0), alone);
    engine_->EndCall();
}

// A channel-history table found missing is asked for again within the call
// (on PostgreSQL with a meter's channel select, no statement of its own): one
// made by another program in the middle of it, before the same meter is read
// again or before the next meter of a download, gives the ten-minute rows of
// a day their history's length (they read as missing at the channel's
// quarter hours) as it does after the call, not 96 quarter hours.
TEST_P(IntervalDaysRoad, AHistoryTableMadeWithinACallIsSeenByTheNextWalk) {
    const double day = Date(2005, 6, 1);
    c_->Execute("insert into recorder values (401, 7, 'R401', 'next', 'E401', 5, 'M')");
    c_->Execute("insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, active, "
                "intervallength, is_virtual, chantypeid, onthefly) values (401, 1, 1, 1, 1.0, 0, 1, 900, 0, 2, 0)");
    // Local midnight of 1 June (EDT) on: 24 hours of ten-minute rows.
    for (const int rid : {400, 401}) intervalstest::SeedRows(c_.Get(), rid, 1, Date(2005, 6, 1, 4), 600, 144);
    c_->Execute("drop table channelhistory");
    // Through the test's own connection, which no library of the program knows.
    auto makeHistory = [this](int rid) {
        tessor::testing::OutsideConnection outside(db_->ConnectString());
        outside.Execute(
            "create table channelhistory (chanhistid integer primary key, entitytype integer, eid1 integer, "
            "eid2 smallint, eid3 integer, datestart timestamp, dateend timestamp, intervallength integer)");
        outside.Execute("insert into channelhistory (chanhistid, entitytype, eid1, eid2, datestart, dateend, "
                        "intervallength) values (1, 0, " + std::to_string(rid) +
                        ", 1, NULL, '2005-07-01 00:00:00', 600)");
    };
    // The option there, kept for the call: the statements counted below are the history's.
    c_->Execute("insert into configuration values ('calculate', 0, 4, 'No')");
    const std::vector<std::string> none = Walk(day, day, 0);
    makeHistory(400);
    const std::vector<std::string> history = Walk(day, day, 0);
    ASSERT_EQ(history.size(), 1u);
    ASSERT_NE(history, none);
    db_->Sql().Execute("drop table channelhistory");
    // The channel select, the question riding with it on PostgreSQL, and the data.
    const long long walkWithoutHistory = GetParam() == testsupport::Backend::Postgres ? 2 : 3;

    const struct {
        const char* name;
        int rid;
    } cases[] = {{"the same meter again", 400}, {"the next meter", 401}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine_->BeginCall();
        EXPECT_EQ(Walk(day, day, 0), none);
        dao::ResetRowCounts();
        EXPECT_EQ(Walk(day, day, 0, c.rid), none);
        EXPECT_EQ(dao::StatementsRun(), walkWithoutHistory) << "the table asked again, with the channel select";
        makeHistory(c.rid);
        EXPECT_EQ(Walk(day, day, 0, c.rid), history) << "the table made within the call";
        engine_->EndCall();
        EXPECT_EQ(Walk(day, day, 0, c.rid), history);
        db_->Sql().Execute("drop table channelhistory");
    }
}

// Once the call has found channelhistory, a walk's channel select carries
// the lengths of its channels (on PostgreSQL no statement of their own): the
// next meter's ten-minute rows read as after the call. A write since ends
// that: the table is asked again with the select and the lengths read apart.
TEST_P(IntervalDaysRoad, TheHistoryLengthsRideInTheChannelSelectOnceTheTableIsFound) {
    const double day = Date(2005, 6, 1);
    c_->Execute("insert into recorder values (401, 7, 'R401', 'next', 'E401', 5, 'M')");
    c_->Execute("insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, active, "
                "intervallength, is_virtual, chantypeid, onthefly) values (401, 1, 1, 1, 1.0, 0, 1, 900, 0, 2, 0)");
    for (const int rid : {400, 401}) {
        intervalstest::SeedRows(c_.Get(), rid, 1, Date(2005, 6, 1, 4), 600, 144);
        c_->Execute("insert into channelhistory (chanhistid, entitytype, eid1, eid2, datestart, dateend, "
                    "intervallength) values (" + std::to_string(rid) + ", 0, " + std::to_string(rid) +
                    ", 1, NULL, '2005-07-01 00:00:00', 600)");
    }
    const std::vector<std::string> outside = Walk(day, day, 0, 401);
    ASSERT_EQ(outside.size(), 1u);
    const bool pg = GetParam() == testsupport::Backend::Postgres;
    auto walk = [&](int rid) {
        dao::ResetRowCounts();
        EXPECT_EQ(Walk(day, day, 0, rid), outside);
        return dao::StatementsRun();
    };
    engine_->BeginCall();
    walk(400);
    const long long riding = walk(401);
    engine_->Session().GetAdoConnection(0)->Execute("update recorder set description = 'next' where rid = 401");
    const long long afterWrite = walk(401);
    engine_->EndCall();
    if (pg) {
        EXPECT_EQ(riding, 2) << "the channel text and the data";
        EXPECT_EQ(afterWrite, riding + 1) << "the table asked with the select, the lengths apart";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, IntervalDaysRoad,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
