/*
 * Tests demand values for an account's date range from planning through to the fetched result.
 * Range builds a plan with one range, Plan turns it into day sets, channels and links, and Fetch
 * reads the seeded rows and fills in the links' values. The order is fixed, as Fetch dereferences
 * the day sets that Plan creates. The first test runs a table of daily windows and compares each
 * value with one worked out from listed quarter hours; the second looks at the account's summed
 * channel itself.
 */
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "dataobjects/intervals/ChannelFactorsRead.h"
#include "dataobjects/intervals/Planning.h"
#include "dataobjects/intervals/tests/FetchFixture.h"
#include "dataobjects/intervals/tests/PlanFixture.h"
#include "dataobjects/intervals/tests/TestDates.h"

namespace {

using intervals::DailyWindow;
using intervalstest::Date;
using intervalstest::SeededValue;

using intervalstest::kHour;

// Account 8: recorders 200 and 201 in zone 7 (-7 h), local Mon 3 - Thu 6
// January 2005. Account 10: recorder 400 in zone 5, local Sat 2 - Tue 5
// April 2005, over the change to daylight time. Quarter hour k of a range
// holds SeededValue(1, k) on each member channel.
struct Account {
    int aid;
    int members;
    double gmtStart, gmtEnd;
};
const Account kJanuary{8, 2, Date(2005, 1, 3, 7), Date(2005, 1, 6, 7)};
// Local midnight is 05:00 GMT before the change and 04:00 GMT after it, so these three local days
// last 71 hours, or 284 quarter hours instead of 288.
const Account kApril{10, 1, Date(2005, 4, 2, 5), Date(2005, 4, 5, 4)};

struct DemandCase {
    const char* name;
    const Account* account;
    int type;
    // Each window has a start, an end and a mask of weekdays whose lowest bit is Sunday: 0x42
    // picks Monday and Saturday. An end that is not after the start lies on the next day, so 0 to
    // 0 spans a whole day. The mask applies to the day on which the window opens.
    std::vector<DailyWindow> windows;
    std::vector<double> holidays;  // local dates
    int count;                     // N of type 5
    int length;                    // of a demand interval, s
    // The demand intervals that give the value, each as its quarter hours;
    // empty: no value.
    std::vector<std::vector<int>> demands;
};

// Both ends are included: Quarters(36, 39) gives the four quarter hours from 9:00 to 10:00 of the
// first day.
std::vector<int> Quarters(int first, int last) {
    std::vector<int> out(static_cast<size_t>(last - first + 1));
    std::iota(out.begin(), out.end(), first);
    return out;
}

class PlanningDemand : public intervalstest::PlanFixture {
protected:
    std::string Tag() const override { return "kb_plandemand"; }
    void SetUp() override {
        PlanFixture::SetUp();
        intervalstest::CreateIntervalDataTable(c_.Get());
        c_->Execute("insert into account values (10, 1, 'A4', 'Fourth', 6)");
        c_->Execute("insert into recorder values (400, 10, 'R400', 'summer', 'E400', 5, 'M')");
        c_->Execute("insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, active, "
                    "intervallength, is_virtual, chantypeid, onthefly) values (400, 1, 1, 1, 1.0, 0, 1, 900, 0, 2, 0)");
        // 288 rows of 900 s fill the three January days exactly. Both members get the same values,
        // so the account's sum is twice the value of one.
        for (int rid : {200, 201}) intervalstest::SeedRows(c_.Get(), rid, 1, kJanuary.gmtStart, 900, 288);
        intervalstest::SeedRows(c_.Get(), 400, 1, kApril.gmtStart, 900, 284);
    }
    // A plan of one account entry with one demand range of code 2 over the account's days.
    intervals::FetchPlanRange& Range(const Account& account, int type) {
        // The returned range lives inside plan_, so the reference holds only until the next call
        // clears the plan.
        plan_.clear();
        intervals::FetchPlanEntry& e = plan_.emplace_back();
        e.kind = 6;
        e.id = account.aid;
        intervals::FetchPlanRange& r = e.ranges.emplace_back();
        r.type = type;
        r.start = account.gmtStart;
        r.end = account.gmtEnd;
        r.ids[2] = 2;
        return r;
    }
    com::HRESULT Plan() {
        // Everything the planner fills is made new or emptied, so no row, channel or link of an
        // earlier case can reach the next one. The store itself stays the same.
        main_ = std::make_unique<intervals::IntervalDaySet>();
        second_ = std::make_unique<intervals::IntervalDaySet>();
        channels_.clear();
        calculated_.clear();
        links_.clear();
        accounts_.clear();
        return store_.planner.setup_results(false, plan_, main_.get(), second_.get(), channels_, &calculated_, &links_,
                                            &accounts_);
    }
    com::HRESULT Fetch() {
        return store_.fetcher.fetch_intervals2(*main_, *second_, channels_, calculated_, links_, accounts_, {}, false,
                                               nullptr);
    }

    intervals::FetchPlan plan_;
    std::unique_ptr<intervals::IntervalDaySet> main_, second_;
    intervals::RequestedChannelSet channels_;
    intervals::CalculatedChannels calculated_;
    intervals::AccountRangeLinks links_;
    intervals::AccountContextMap accounts_;
};

TEST_P(PlanningDemand, DemandRangesOfTypesThreeAndFiveCountOnlyTheirDailyWindows) {
    const DailyWindow kLateMonday{22 * kHour, 2 * kHour, 0x02};  // into Tuesday
    const DailyWindow kLateSunday{22 * kHour, 2 * kHour, 0x01};  // into the range's first day
    // The indexes count quarter hours from the range's local start, 96 to a normal day. Monday
    // 22:00 to 02:00 covers 88 to 103, and Sunday's window leaves 0 to 7. Tuesday 8:00 is 96 + 32
    // = 128. From 8:30 to 10:15 only the hour from 9:00 fits completely, 36 to 39. The April
    // Sunday has 92 quarter hours, so Monday starts at 188 and its 8:00 is 220.
    const DemandCase kCases[] = {
        {"a window past midnight counts on into the next day", &kJanuary, 3, {kLateMonday}, {}, 0, 900,
         {{103}}},
        {"a window opened the day before the range", &kJanuary, 3, {kLateSunday}, {}, 0, 900, {{7}}},
        {"the three largest of Monday's and Tuesday's mornings", &kJanuary, 5, {{8 * kHour, 12 * kHour, 0x06}}, {},
         3, 900, {{141}, {142}, {143}}},
        {"a holiday leaves its day out of a weekday mask", &kJanuary, 5,
         {{8 * kHour, 9 * kHour, 0x7F}, {13 * kHour, 14 * kHour, 0x02}}, {Date(2005, 1, 5)}, 2, 900,
         {{130}, {131}}},
        {"the whole day of 0 to 0", &kJanuary, 3, {{0, 0, 0x08}}, {}, 0, 900, {{287}}},
        {"an hour counts only inside the window", &kJanuary, 3, {{8.5 * kHour, 10.25 * kHour, 0x02}}, {}, 0, 3600,
         {Quarters(36, 39)}},
        {"local time follows the change to daylight time", &kApril, 5, {{8 * kHour, 9 * kHour, 0x42}}, {}, 8, 900,
         {{32}, {33}, {34}, {35}, {220}, {221}, {222}, {223}}},
        {"a day the mask does not select gives no value", &kJanuary, 3, {{8 * kHour, 9 * kHour, 0x01}}, {}, 0, 900,
         {}},
        {"no windows give no value", &kJanuary, 5, {}, {}, 2, 900, {}},
    };
    for (const DemandCase& c : kCases) {
        intervals::FetchPlanRange& r = Range(*c.account, c.type);
        r.count = c.count;
        r.intervalLength = c.length;
        r.windows = c.windows;
        intervals::SetHolidays(r.holidays, c.holidays);
        log_.clear();
        ASSERT_EQ(Plan(), com::S_OK) << c.name;
        ASSERT_EQ(links_.size(), 1u) << c.name;
        ASSERT_EQ(Fetch(), com::S_OK) << c.name;
        const intervals::AccountRangeLink& link = links_.front();
        // Cases without a value end here, which also keeps the mean below from dividing by zero.
        if (c.demands.empty()) {
            EXPECT_EQ(link.status, -1) << c.name;
            EXPECT_TRUE(link.value.null) << c.name;
            continue;
        }
        double total = 0;
        for (const auto& demand : c.demands)
            for (int k : demand) total += c.account->members * SeededValue(1, k);
        // The mean of the interval sums is scaled to an hourly rate: a 900 s sum counts four
        // times, a 3600 s sum once.
        const double want = total / static_cast<double>(c.demands.size()) * 3600 / c.length;
        EXPECT_EQ(link.status, 0) << c.name;
        ASSERT_FALSE(link.value.null) << c.name;
        EXPECT_NEAR(link.value.value, want, 1e-6) << c.name;
    }
    bool said = false;
    // The log is cleared at the start of each case, so it now holds only the last one's messages.
    // The case without windows must therefore stay last in the table.
    for (const auto& m : log_)
        said = said || m.text == "Demand range of account 8 has no daily time windows; no demand value is given";
    EXPECT_TRUE(said);
}

TEST_P(PlanningDemand, TheMembersOfAnAccountAreReadIntoItsRangeChannel) {
    Range(kJanuary, 2);
    ASSERT_EQ(Plan(), com::S_OK);
    // The members plan in the second set only, and their rows are read there.
    for (const auto& [key, rc] : channels_) {
        EXPECT_FALSE(rc.hasMainRows);
        EXPECT_EQ(rc.intervalLengths.count(0.0), 1u) << key.first;
    }
    ASSERT_EQ(Fetch(), com::S_OK);
    const auto& records = accounts_.at(kJanuary.aid).ranges.at({0, 1});
    ASSERT_EQ(records.size(), 1u);
    const intervals::ChannelEntry* account =
        second_->get_channel(records.begin()->second.row, records.begin()->second.channel, false);
    ASSERT_EQ(account->values.size(), 288u);
    for (int k : {0, 100, 287}) EXPECT_DOUBLE_EQ(account->values[static_cast<size_t>(k)], 2 * SeededValue(1, k)) << k;
    ASSERT_FALSE(links_.front().value.null);
    // The value equals the last quarter hour's sum over both members, times 4 to make it hourly.
    EXPECT_DOUBLE_EQ(links_.front().value.value, 2 * SeededValue(1, 287) * 4);
}

INSTANTIATE_TEST_SUITE_P(Backends, PlanningDemand,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& p) { return std::string(testsupport::BackendName(p.param)); });

}  // namespace
