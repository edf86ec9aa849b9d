/*
 * Tests how the planner fills the customer, address and cycle texts of result rows.
 * load_customer_details reads what the requested channels need into caches kept in the planner,
 * and apply_customer_details then writes texts into the day rows and sets flags on each
 * ResultChannel, so the load has to come first. The fixture builds day rows and channels by hand,
 * tied together by row number. The tests cover a normal load, a second plan served from the
 * caches, and a query that fails halfway.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/intervals/tests/RegistrationFixture.h"

namespace {

using intervals::IntervalDaySet;
using intervals::RequestedChannelSet;
using intervals::ResultChannel;
using intervalstest::Date;

// Recorder 7: account 5, customer 7, premise 9; only customer 7 has an
// address; customer 7's cycles [1 Jan, 31 Jan] "Jan" and [1 Jan, open]
// "Open". Recorders 8 and 9: account 6, customer 10, whose one cycle
// "Edge" ends 15 Jan 00:00.
class PlanTexts : public intervalstest::StoreDatabase {
protected:
    std::string Tag() const override { return "kb_plantexts"; }
    void SetUp() override {
        StoreDatabase::SetUp();
        // The doubled quote stores the id C'7, so the test also shows that a quote comes through
        // to the text unchanged. A NULL date leaves that side of a cycle open.
        Exec({
            "create table customer (cid integer, custid varchar(20), compname varchar(40))",
            "create table address (eid integer, address1 varchar(40), address2 varchar(40), city varchar(40), "
            "state varchar(4), zip varchar(10))",
            "create table entitycycle (eid integer, cycleid integer, datestart timestamp, dateend timestamp)",
            "create table cycle (cycleid integer, cycname varchar(40))",
            "insert into customer values (7, 'C''7', 'Seven Co'), (10, 'C10', 'Ten Co')",
            "insert into address values (7, '1 Main', 'Suite 2', 'Springfield', 'IL', '62701')",
            "insert into entitycycle values (7, 1, {ts '2005-01-01 00:00:00'}, {ts '2005-01-31 00:00:00'}), "
            "(7, 2, {ts '2005-01-01 00:00:00'}, NULL), (10, 3, NULL, {ts '2005-01-15 00:00:00'})",
            "insert into cycle values (1, 'Jan'), (2, 'Open'), (3, 'Edge')",
        });
        Row(7, 5, 7, 9, Date(2005, 1, 15));
        // Recorders 8 and 9 end 0.4 s and 0.6 s after the Edge cycle does, one on each side of the
        // half second by which a row may overrun a cycle.
        Row(8, 6, 10, -1, Date(2005, 1, 15, 0, 0, 0) + 0.4 / 86400);
        Row(9, 6, 10, -1, Date(2005, 1, 15, 0, 0, 0) + 0.6 / 86400);
    }
    // Adds one day row and one requested channel that points at it. The row number is the day
    // count taken before get_day creates the row, so it is the index of the new row: 0, 1 and 2
    // for the three calls in SetUp.
    void Row(int rid, int aid, int cid, int pid, double localEnd) {
        const int row = set_.get_day_count();
        set_.get_day(row, true)->localEnd = localEnd;
        intervals::RequestedChannel& rc = channels_[{rid, 1}];
        rc.rid = rid;
        rc.logicalchan = 1;
        rc.aid = aid;
        rc.cid = cid;
        rc.pid = pid;
        ResultChannel r;
        r.row = row;
        r.channels = {0};
        rc.cutResults.push_back(r);
    }
    const intervals::DayEntry& Day(int row) { return *set_.get_day(row, false); }

    IntervalDaySet set_;
    RequestedChannelSet channels_;
};

TEST_P(PlanTexts, EachRowTakesItsCustomerAnAddressOfItsEntitiesAndTheCycleInForceAtItsEnd) {
    ASSERT_EQ(store_.planner.load_customer_details(&channels_, &set_), com::S_OK);
    store_.planner.apply_customer_details(&channels_, &set_);
    // The message after << is evaluated only when the expectation fails, so front() is not called
    // on an empty log.
    EXPECT_TRUE(log_.empty()) << log_.front().text;
    EXPECT_EQ(Day(0).texts[2], "C'7");
    EXPECT_EQ(Day(0).texts[6], "Seven Co");
    EXPECT_EQ(Day(0).texts[12], "1 Main") << "the account and premise have none: the customer's";
    EXPECT_EQ(Day(0).texts[16], "62701");
    // Both cycles of customer 7 cover 15 January, so this depends on the order of the entries.
    EXPECT_EQ(Day(0).cycleText, "Open") << "the last entry in force wins";
    EXPECT_EQ(Day(1).texts[2], "C10");
    EXPECT_EQ(Day(1).texts[12], "");
    EXPECT_EQ(Day(1).cycleText, "Edge") << "0.4 s after the cycle's end";
    EXPECT_EQ(Day(2).cycleText, "") << "0.6 s after";
    const ResultChannel& r = channels_.at({7, 1}).cutResults[0];
    EXPECT_TRUE(r.customerFilled && r.addressFilled && r.cycleFilled && r.entityCycleFilled);
    EXPECT_FALSE(channels_.at({8, 1}).cutResults[0].addressFilled);
    EXPECT_FALSE(channels_.at({9, 1}).cutResults[0].cycleFilled);
    ASSERT_EQ(store_.planner.entityCycles.at(7).size(), 2u);
    EXPECT_TRUE(store_.planner.entityCycles.at(7)[1].end.null);
}

TEST_P(PlanTexts, ALaterPlanIsServedFromTheCachesAndAnExcludedRowIsLeftAlone) {
    ASSERT_EQ(store_.planner.load_customer_details(&channels_, &set_), com::S_OK);
    // With the tables emptied, texts found from here on can only come from the planner's caches,
    // which live as long as store_.
    Exec({"delete from customer", "delete from address", "delete from entitycycle", "delete from cycle"});
    IntervalDaySet again;
    again.get_day(0, true)->localEnd = Date(2005, 1, 15);
    // State -1 is what excludes row 1. Both rows hang on the same requested channel, so the
    // customer is known for either, and only the state explains why row 1 stays blank.
    again.get_day(1, true)->state.Set(-1);
    RequestedChannelSet channels;
    intervals::RequestedChannel& rc = channels[{7, 1}];
    rc.aid = 5;
    rc.cid = 7;
    rc.pid = 9;
    for (int row : {0, 1}) {
        ResultChannel r;
        r.row = row;
        rc.cutResults.push_back(r);
    }
    ASSERT_EQ(store_.planner.load_customer_details(&channels, &again), com::S_OK) << "the where 1=0 forms run";
    store_.planner.apply_customer_details(&channels, &again);
    EXPECT_EQ(again.get_day(0, false)->texts[2], "C'7");
    EXPECT_EQ(again.get_day(0, false)->cycleText, "Open");
    EXPECT_EQ(again.get_day(1, false)->texts[2], "");
    EXPECT_FALSE(rc.cutResults[1].customerFilled);
}

TEST_P(PlanTexts, AFailedQueryIsReportedAndWhatWasCachedStays) {
    // The customers are still readable and only the cycle names fail, so the load stops with part
    // of its caches filled.
    Exec({"drop table cycle"});
    const long timeout = store_.context.intervalConnection->CommandTimeout();
    // If both time-outs were equal, the last check could not tell a restored value from one left
    // behind by the load.
    ASSERT_NE(timeout, store_.settings.commandTimeout);
    EXPECT_TRUE(com::Failed(store_.planner.load_customer_details(&channels_, &set_)));
    ASSERT_FALSE(log_.empty());
    EXPECT_NE(log_.back().text.find(" while loading attributes"), std::string::npos) << log_.back().text;
    EXPECT_EQ(store_.planner.customers.count(7), 1u);
    EXPECT_TRUE(store_.planner.cycles.empty());
    EXPECT_EQ(store_.context.intervalConnection->CommandTimeout(), timeout) << "the connection's own time-out is back";
}

INSTANTIATE_TEST_SUITE_P(Backends, PlanTexts,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
