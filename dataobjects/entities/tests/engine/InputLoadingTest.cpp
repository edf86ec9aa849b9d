/*
 * Fills channel entries in memory, loads them into a CalculateDaysEngine and reads the days back
 * to check values, status codes, messages and daylight saving. An engine is brought up in a fixed
 * order: add_input, set_calc_range, prepare_days, then load_input_days with an InputPlan that
 * names the request and the channels to read. The engine and the plan both point at one
 * ChannelRequest owned by the test, so it has to outlive them. The plain tests pass the engine no
 * store and no time zones, while the zone tests take the fixture's zone cache and run once per
 * database backend.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/InputLoading.h"
#include "dataobjects/intervals/ChannelRequests.h"
#include "dataobjects/intervals/EngineAccess.h"
#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/tests/TestDates.h"

using namespace tessor;

namespace {

using intervalstest::Date;

// A day set the engine reads as the store hands it over.
struct InputSet : intervals::IntervalDaySet, intervals::DaySetInputs {
    // IntervalDaySet is listed first among the bases, so it is already constructed when
    // DaySetInputs is handed a reference to it.
    InputSet() : intervals::DaySetInputs(static_cast<intervals::IntervalDaySet&>(*this)) {}
};

// One recorder row; each channel 900 s over [from, from + days), value(i) and a status per interval.
struct Fetched {
    InputSet set;
    // Row 0 exists from the start, and add() puts its channels there. Its text R1 and the channel
    // number form the name 'R1.1' that the messages are checked for.
    Fetched() {
        auto* row = set.get_day(0, true);
        row->texts[0] = "R1";
    }
    // The callables get the interval's index from the start of the channel, not of the day: with
    // 900 s intervals, index 101 is interval 5 of the second day.
    template <class F, class S>
    void add(int number, double from, int days, int length, F value, S status) {
        // The current count is the next free index, so the first add() makes channel 0 and the
        // second channel 1. The plan groups refer to these indexes and not to the logical number.
        const int chan = set.get_channel_count(0);
        intervals::ChannelEntry* ch = set.get_channel(0, chan, true);
        // Two days of 900 s give 2 * 86400 / 900 = 192 intervals. The division is an integer one,
        // so the length should divide the span evenly.
        const int n = days * 86400 / length;
        ch->logicalchan.Set(number);
        ch->intervallength.Set(length);
        ch->uom.Set(tk_unit_parse("kWh"));
        EXPECT_EQ(tk_unit_kind(ch->uom.value), 1);  // a summed quantity
        ch->gmtStart = from;
        ch->gmtEnd = from + days;
        ch->intervalCount = n;
        for (int i = 0; i < n; ++i) {
            ch->values.push_back(value(i));
            ch->status.push_back(status(i));
        }
    }
};

// The request is declared before the engine, so it is destroyed after the engine that was given
// its address.
struct Loaded {
    intervals::ChannelRequest request;
    CalculateDaysEngine engine{nullptr, nullptr, DBO_CALC_AGG, 135, nullptr, nullptr};
};

// The request is filled in before add_input, and the range is set before the days are prepared
// from it. A failed ASSERT leaves only this helper and not the calling test, and it requires the
// void return type.
void Prepare(Loaded& l, int length, double from, double to) {
    l.request.intervalLength = length;
    l.request.summedUnit = 1;
    l.request.daylight = 0;
    ASSERT_EQ(l.engine.add_input(&l.request), com::S_OK);
    ASSERT_EQ(l.engine.set_calc_range(from, to, 0), com::S_OK);
    ASSERT_EQ(l.engine.prepare_days(), com::S_OK);
}

// Reads one day of the first input. The values are cut to the count get_inserted returns, so a
// caller's size check also checks that count, while the codes keep the full capacity.
std::vector<double> Day(CalculateDaysEngine& e, int day, int capacity, std::vector<std::int32_t>* codes = nullptr) {
    std::vector<double> out(static_cast<std::size_t>(capacity));
    if (codes) codes->assign(static_cast<std::size_t>(capacity), 0);
    out.resize(static_cast<std::size_t>(e.get_inserted(day, 0, out.data(), codes ? codes->data() : nullptr, capacity)));
    return out;
}

// The channels hold k and 1000 + k, so interval 100 must come out as 100 + 1100 = 1200. Only the
// second channel has status 8 at interval 7, which shows that one channel's status survives the
// summing.
TEST(InputLoading, TwoChannelsOfOneSpecifierAreSummed) {
    const double start = Date(2024, 1, 10);
    Fetched f;
    f.add(1, start, 2, 900, [](int i) { return 1.0 * i; }, [](int) { return 0; });
    f.add(2, start, 2, 900, [](int i) { return 1000.0 + i; }, [](int i) { return i == 7 ? 8 : 0; });
    Loaded l;
    Prepare(l, 900, start, start + 2);
    EXPECT_EQ(l.engine.current_input(), &l.request);
    EXPECT_EQ(l.engine.get_accumulate(0), 1);
    InputPlan plan;
    plan.request = &l.request;
    // Both channel indexes stand in one group, which makes the two channels a single summed input.
    plan.groups.push_back({0, {0, 1}, true});
    ASSERT_EQ(l.engine.load_input_days(plan, f.set, false, nullptr), com::S_OK);
    for (int d = 0; d < 2; ++d) {
        std::vector<std::int32_t> codes;
        const auto v = Day(l.engine, d, 96, &codes);
        ASSERT_EQ(v.size(), 96u);
        for (int i = 0; i < 96; ++i) {
            const int k = 96 * d + i;
            EXPECT_DOUBLE_EQ(v[i], 1.0 * k + 1000.0 + k) << k;
            EXPECT_EQ(codes[i], k == 7 ? 8 : 0) << k;
        }
    }
}

TEST(InputLoading, ForcedHoursAddUpAndMissingIntervalsAreReported) {
    const double start = Date(2024, 3, 3);
    Fetched f;
    // Missing on the 3rd and 4th and on the 10th.
    auto status = [](int i) { return i == 5 || i == 96 + 5 || i == 7 * 96 + 3 ? 64 : 0; };
    // All values are 1.0, so a forced hour shows directly how many of its four intervals were
    // counted.
    f.add(1, start, 8, 900, [](int) { return 1.0; }, status);
    struct Case {
        bool ignore, prelim;
        double firstHour;
        std::int32_t firstCode;
    };
    // Hour 1 covers intervals 4 to 7 and so contains the missing interval 5. By default its value
    // still counts, giving 4.0 with code 64. Either option drops it, giving 3.0, and the code
    // becomes 0 when missing data is ignored or the preliminary code when it is turned into that.
    for (const Case c : {Case{false, false, 4.0, 64}, Case{true, false, 3.0, 0},
                         Case{false, true, 3.0, static_cast<std::int32_t>(DBOISC_PRELIMINARYDATA)}}) {
        Loaded l;
        l.request.forcedIntervalLength = 3600;
        l.request.ignoreMissing = c.ignore;
        l.request.missingToPrelim = c.prelim;
        Prepare(l, 900, start, start + 8);
        EXPECT_EQ(l.engine.get_interval_length(0), 3600);
        InputPlan plan;
        plan.request = &l.request;
        plan.groups.push_back({0, {0}, true});
        ASSERT_EQ(l.engine.load_input_days(plan, f.set, true, nullptr), com::S_OK);
        std::vector<std::int32_t> codes;
        const auto v = Day(l.engine, 0, 24, &codes);
        ASSERT_EQ(v.size(), 24u);
        EXPECT_DOUBLE_EQ(v[1], c.firstHour);
        EXPECT_EQ(codes[1], c.firstCode);
        // Hour 0 has no missing interval, so it stays at 4.0 in all three cases.
        EXPECT_DOUBLE_EQ(v[0], 4.0);
        // Missing intervals on three different days still make a single message, even when the
        // request ignores them.
        ASSERT_EQ(l.engine.get_num_messages(), 1);
        EXPECT_EQ(l.engine.get_message_priority(0), kPriorityWarning);
        EXPECT_NE(l.engine.get_message(0).find("Missing intervals in channel 'R1.1' on "), std::string::npos)
            << l.engine.get_message(0);
    }
}

TEST(InputLoading, ValidityEndsAChannelAndAnEngineWithoutDaysIsLeftAlone) {
    const double start = Date(2024, 1, 10);
    Fetched f;
    f.add(1, start, 2, 900, [](int) { return 2.0; }, [](int) { return 0; });
    Loaded l;
    Prepare(l, 900, start, start + 2);
    InputPlan plan;
    plan.request = &l.request;
    // The validity ends at noon of the second day. Half a day is 48 intervals, so interval 47 is
    // the last one loaded and interval 48 is zero with status 64.
    plan.end.Set(start + 1.5);
    plan.groups.push_back({0, {0}, true});
    ASSERT_EQ(l.engine.load_input_days(plan, f.set, false, nullptr), com::S_OK);
    std::vector<std::int32_t> codes;
    const auto v = Day(l.engine, 1, 96, &codes);
    EXPECT_DOUBLE_EQ(v[47], 2.0);
    EXPECT_EQ(codes[47], 0);
    EXPECT_DOUBLE_EQ(v[48], 0.0);
    EXPECT_EQ(codes[48], 64);

    // This engine has an input but neither a range nor prepared days. Loading a channel day into
    // it succeeds without doing anything the caller must handle.
    Loaded none;
    ASSERT_EQ(none.engine.add_input(&none.request), com::S_OK);
    ChannelMove move;
    EXPECT_EQ(none.engine.load_channel_day(f.set, 0, 0, 0, intervals::NullDouble(), intervals::NullDouble(), move,
                                           nullptr),
              com::S_OK);
    // Factors asked for without a store.
    const std::vector<int> factors{1};
    // The move keeps only the address of the factors, so the vector has to live until the call is
    // done. This engine does have days, so the call gets as far as needing the store and fails.
    move.factors = &factors;
    EXPECT_EQ(l.engine.load_channel_day(f.set, 0, 0, 0, intervals::NullDouble(), intervals::NullDouble(), move,
                                        nullptr),
              com::E_FAIL);
}

}  // namespace

#include "dataobjects/intervals/tests/DstZoneFixture.h"

namespace {

using intervalstest::kEastern;
using intervalstest::kPlain;

class InputLoadingZones : public intervalstest::DstZoneFixture {};

// An Eastern channel under a request of a zone without daylight saving: the
// day its clock moves cannot be laid into the run's day without guessing.
TEST_P(InputLoadingZones, AnInputWhoseClockChangesOtherwiseFailsNamingItAndTheDay) {
    tessor::TimeZoneCache& zones = engine_->TimeZones();
    // The run covers 10 and 11 March 2007, and US Eastern clocks go forward on the 11th, so the
    // change falls on day index 1.
    const double first = Date(2007, 3, 10);
    Fetched f;
    f.set.get_day(0, false)->timeZone.Set(kEastern);
    double gmt = 0;
    // The channel's start is stored in GMT, so local midnight is converted first. Eastern standard
    // time is five hours behind, which gives 05:00 GMT.
    ASSERT_TRUE(zones.LocalToGmt(first, &gmt, -1, kEastern));
    f.add(1, gmt, 3, 900, [](int) { return 1.0; }, [](int) { return 0; });

    // The channel's row stays Eastern in both rounds and only the request's zone changes. The same
    // data must load when the zones agree and fail when the request's zone has no daylight saving.
    for (const int zone : {kEastern, kPlain}) {
        intervals::ChannelRequest request;
        request.label = "R1.1";
        request.intervalLength = 900;
        request.summedUnit = 1;
        request.timeZone = zone;
        CalculateDaysEngine e(nullptr, &zones, DBO_CALC_AGG, 134, nullptr, nullptr);
        ASSERT_EQ(e.add_input(&request), com::S_OK);
        EXPECT_EQ(e.get_does_dst(), zone == kEastern ? 1 : 0);
        ASSERT_EQ(e.set_calc_range(first, first + 2, -99), com::S_OK);
        ASSERT_EQ(e.prepare_days(), com::S_OK);
        InputPlan plan;
        plan.request = &request;
        plan.groups.push_back({0, {0}, true});
        const HRESULT hr = e.load_input_days(plan, f.set, false, nullptr);
        if (zone == kEastern) {
            EXPECT_EQ(hr, com::S_OK);
            // Boundary type 2 marks the day on which the clock goes forward.
            ASSERT_EQ(e.get_dst_boundary_type(1), 2);
            std::vector<double> day(96);
            EXPECT_EQ(e.get_inserted(0, 0, day.data(), nullptr, 96), 96);
            EXPECT_EQ(day, std::vector<double>(96, 1.0));
            continue;
        }
        EXPECT_EQ(hr, DBO_E_LOCALE);
        ASSERT_EQ(e.get_num_messages(), 1);
        EXPECT_EQ(e.get_message(0),
                  "Daylight saving of channel 'R1.1' of input 'R1.1' does not match the calculation's on 2007-03-11");
        // The day before the change stays loaded.
        std::vector<double> day(96);
        // The failure on day 1 does not undo day 0, which still holds its 96 loaded intervals.
        EXPECT_EQ(e.get_inserted(0, 0, day.data(), nullptr, 96), 96);
        EXPECT_EQ(day, std::vector<double>(96, 1.0));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, InputLoadingZones,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         intervalstest::BackendName);

}  // namespace
