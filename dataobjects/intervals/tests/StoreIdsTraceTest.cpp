// Ids a store write takes go with the rows that carry them, and the timing
// texts a traced write sends.
#include <algorithm>
#include <regex>

#include "dataobjects/intervals/tests/WriteIntervalsFixture.h"

namespace {

using namespace intervals;
using namespace intervalstest;

// Adds the interval, recorder channel, history and version log tables to the base fixture, whose
// SetUp has to run first because it provides the connection. With the version log switched on,
// stored writes leave ids there that a test can count.
class StoreWrite : public WriteFixture {
protected:
    void SetUp() override {
        WriteFixture::SetUp();
        for (const std::string& ddl : {IntervalDataDdl(), std::string(kRecorderChanDdl),
                                       std::string(kChannelHistoryDdl), std::string(kVersionLogDdl)})
            c_->Execute(ddl);
        store_.settings.writeVersionLog = true;
    }
    static void Day(IntervalDaySet& set, int day, double base) { EditedDay(set, 0, day, base); }
};

using UniqueIds = StoreWrite;

TEST_P(UniqueIds, StoreIdsRollBackWithTheirRows) {
    struct Case {
        const char* what;
        bool clientRollsBack;
    };
    const Case cases[] = {{"a write inside a client's transaction it rolls back", true},
                          {"a write outside any", false}};
    // Runs on across both cases, so each write stores a day no earlier write has used.
    int day = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.clientRollsBack) {
            ASSERT_TRUE(storage_->transact(2));
        }
        IntervalDaySet first;
        Day(first, day++, 1000);
        ASSERT_EQ(store_.writer.update_intervals(first, true, true, true, 99), com::S_OK) << AllLogged();
        if (c.clientRollsBack) {
            ASSERT_TRUE(storage_->transact(4));
            storage_->transact(1);
        }
        IntervalDaySet second;
        Day(second, day++, 2000);
        ASSERT_EQ(store_.writer.update_intervals(second, true, true, true, 99), com::S_OK) << AllLogged();
    }
    // Taken once, after both cases, since they share one database. The total and the distinct
    // count must match: if the counter went back while rows with its ids stayed, a later write
    // would get a used id and the distinct count would drop below the total.
    EXPECT_EQ(Count("select count(*) from intervalversionlog"), 4);
    EXPECT_EQ(Count("select count(distinct versionid) from intervalversionlog"), 4) << "no id handed out twice";
    EXPECT_EQ(Count("select next from uniqueid where uid = 74"), 10004) << "the counter kept every id the rows hold";
}

using StoreTrace = StoreWrite;

TEST_P(StoreTrace, AStoredDaySendsItsTimingTextsInOrderOnlyWhileTracing) {
    // Order matters, and the first text comes again at the end, so the list has nine entries but
    // eight different texts.
    const std::vector<std::string> timed = {
        "Begin building interval query", "End building interval query",  "Begin executing interval query",
        "End executing interval query",  "Begin releasing fields",       "write_intervals 4",
        "End releasing fields",          "write_intervals 5",            "Begin building interval query",
    };
    const std::regex clock(".* [0-9]{2}:[0-9]{2}:[0-9]{2}$");
    struct Case {
        const char* what;
        bool trace;
    };
    const Case cases[] = {{"tracing", true}, {"not tracing", false}};
    int day = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_.clear();
        store_.context.log().SetTrace(c.trace);
        IntervalDaySet set;
        Day(set, day++, 1000);
        ASSERT_EQ(store_.writer.update_intervals(set, true, true, true, 99), com::S_OK) << AllLogged();
        std::vector<std::string> seen;
        for (const LogMessage& m : log_) {
            if (m.level != kLogTrace) continue;
            // Texts are compared as prefixes because most messages end in a clock time that
            // changes with each run; the write_intervals ones are not checked for a clock.
            for (const std::string& t : timed)
                if (m.text.rfind(t, 0) == 0) {
                    seen.push_back(t);
                    if (t.rfind("write_intervals", 0) != 0) {
                        EXPECT_TRUE(std::regex_match(m.text, clock)) << m.text << ": its clock";
                    }
                    // Without this, a message that begins with the repeated text would match twice
                    // and be recorded twice.
                    break;
                }
        }
        if (c.trace) {
            EXPECT_EQ(seen, timed);
        } else {
            EXPECT_TRUE(seen.empty());
            // The empty list rules out only the known texts; this rules out trace messages of
            // other wording too.
            EXPECT_TRUE(std::none_of(log_.begin(), log_.end(), [](const LogMessage& m) { return m.level == kLogTrace; }));
        }
    }
}

// The two aliases share a fixture but are separate suites, so each needs its own instantiation.
KB_WRITE_BACKENDS(UniqueIds);
KB_WRITE_BACKENDS(StoreTrace);

}  // namespace
