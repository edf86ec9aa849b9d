/*
 * Runs comparisons with the calculation of the member channels replaced by values held in memory.
 * calculate_comparison asks for each member through the comparison_member_run hook, which fills a
 * sub-engine, and the engine then sums the members over the groups' windows and derives the
 * computed lines. Most tests build the specifier's entries by hand, and the number of lines must
 * equal the number of entries. The last test takes the same figures through the specifier parser
 * and a database.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/tests/CalcTestDates.h"
#include "dataobjects/calc/tests/ProfileDriverRun.h"
#include "dataobjects/calc/tests/ProfileTablesFixture.h"
#include "dataobjects/core/Results.h"

using namespace tessor;
using calctest::Date;

namespace {

// The same day as EventDate=20240603 in the database test below.
const double kDay = Date(2024, 6, 3);

// Member channels held in memory: a constant value per (rid, channel), and
// the (rid, channel, interval) triples that are missing; a rid in `failing`
// does not calculate.
struct Members {
    // Read with operator[], so a channel that is not listed counts as the constant 0, not as a
    // failure.
    std::map<std::pair<int, int>, double> value;
    // The interval is an index within the day, and it is missing on each day of the run.
    std::set<std::tuple<int, int, int>> missing;
    std::set<int> failing;
    // The aggregate texts of the sub-engines in call order, which shows how often and in what
    // order members were calculated.
    std::vector<std::string> asked;

    // The hook captures this object's address, so Members must stay in place and alive until the
    // engine has finished calculating.
    void Install(CalculateDaysEngine& e) {
        e.comparison_member_run = [this](CalculateDaysEngine& sub, CalculationStore*, double start,
                                         double end, int locale) -> HRESULT {
            int rid = 0, chan = 0;
            asked.push_back(sub.aggregate());
            // The aggregate names the channel as recorder, dot, channel: "2.1" gives rid 2 and
            // chan 1.
            if (std::sscanf(sub.aggregate().c_str(), "%d.%d", &rid, &chan) != 2) return DBO_E_FAIL;
            if (failing.count(rid)) {
                // Written to the sub-engine; it has to reach the list of the comparison, where a
                // test looks for it.
                sub.add_message(kPriorityError, "no data for " + sub.aggregate());
                return DBO_E_FAIL;
            }
            HRESULT hr = sub.set_calc_range(start, end, locale);
            // The length must be set before prepare_days, which refuses a line without a valid
            // one. It is taken from the length that the comparison passed to the sub-engine.
            sub.set_line_interval_length(0, sub.force_interval_length);
            if (hr >= 0) hr = sub.prepare_days();
            if (hr < 0) return hr;
            // The count of a 24-hour day: 96 at 900 seconds. The vectors suit each day of the run
            // because the tests use locale 0, without daylight saving.
            const int n = sub.get_interval_count(0);
            std::vector<double> v(static_cast<std::size_t>(n), value[{rid, chan}]);
            std::vector<std::int32_t> c(static_cast<std::size_t>(n), 0);
            for (int i = 0; i < n; ++i)
                if (missing.count({rid, chan, i})) c[static_cast<std::size_t>(i)] = DBOISC_MISSING;
            // The same series goes into each day, so a run of two days must give equal results for
            // both.
            for (int d = 0; d < sub.get_num_days(); ++d) sub.put_day_series(d, 0, v.data(), c.data());
            return com::S_OK;
        };
    }
};

// The lines passed here must match the entries that the test adds afterwards, or the run fails.
// Their length is 900 seconds, 96 intervals a day.
CalculateDaysEngine ComparisonEngine(int lines) {
    CalculateDaysEngine e(nullptr, nullptr, DBO_CALC_COMPARISON, 202, nullptr, nullptr);
    // No specifier parses to no lines; the lines are built below.
    e.set_comparison(0, lines, "", 900);
    // Any text will do: the run is refused while the specifier is empty, and this one is not
    // parsed again.
    e.comparison_spec().spec = "built";
    return e;
}

// The member is an index into the group's list, so with the groups used here 0 is the actual load
// and 1 the baseline.
ComparisonWindow Window(int member, int mode = 0, int start = 0, int end = 86400) {
    ComparisonWindow w;
    w.member = member;
    w.mode = mode;
    w.start_second = start;
    w.end_second = end;
    return w;
}

// Two groups (actual, baseline) of accounts 100 and 200: actual loads on
// line 0, baselines on line 1, line 2 = 0 - 1, line 3 the positive part per group.
void TwoGroups(CalculateDaysEngine& e) {
    ComparisonSpec& spec = e.comparison_spec();
    // The groups differ by recorder, and within a group channel 1 is the actual load and channel 2
    // the baseline.
    const int g1 = spec.add_group({{100, 1, 1}, {100, 1, 2}});
    const int g2 = spec.add_group({{200, 2, 1}, {200, 2, 2}});
    spec.entries.resize(4);
    for (int g : {g1, g2}) {
        spec.entries[0].windows.emplace(g, Window(0));
        spec.entries[1].windows.emplace(g, Window(1));
    }
    spec.entries[2].kind = 1;
    spec.entries[3].kind = 2;
    for (int l : {2, 3}) {
        spec.entries[static_cast<std::size_t>(l)].operand_a = 0;
        spec.entries[static_cast<std::size_t>(l)].operand_b = 1;
    }
}

// Reads one day of a 900-second line. A wrong count is reported but does not stop the test, and
// the values left at 0 then show up in the caller's comparison.
std::vector<double> Line(const CalculateDaysEngine& e, int line, int day = 0) {
    std::vector<double> v(96);
    EXPECT_EQ(e.get_intervals(day, line, v.data(), 96), 96);
    return v;
}

bool Has(const CalculateDaysEngine& e, const std::string& text) { return calctest::HasMessage(e, text); }

TEST(Comparison, TwoGroupsGiveSumsADifferenceAndThePositivePartPerGroup) {
    CalculateDaysEngine e = ComparisonEngine(4);
    TwoGroups(e);
    Members m;
    // Actual loads sum to 10 + 5 = 15 and baselines to 8 + 7 = 15, so their difference is 0. The
    // positive part is taken per group before summing: 10 - 8 = 2, and 5 - 7 counts as 0, which
    // gives 2. Taking it from the totals would give 0.
    m.value = {{{1, 1}, 10}, {{1, 2}, 8}, {{2, 1}, 5}, {{2, 2}, 7}};
    m.Install(e);
    ASSERT_EQ(e.calculate_comparison(nullptr, kDay, kDay + 2, 0), com::S_OK);
    // Each member is calculated once, although the run has two days and the computed lines use the
    // same channels again.
    EXPECT_EQ(m.asked, (std::vector<std::string>{"1.1", "1.2", "2.1", "2.2"}));
    ASSERT_EQ(e.get_num_days(), 2);
    for (int d = 0; d < 2; ++d) {
        for (const auto& [line, expected] : {std::pair{0, 15.0}, {1, 15.0}, {2, 0.0}, {3, 2.0}})
            EXPECT_EQ(Line(e, line, d), std::vector<double>(96, expected)) << line;
        std::vector<std::int32_t> codes(96);
        ASSERT_EQ(e.get_status(d, 3, codes.data(), 96), 96);
        EXPECT_EQ(codes, std::vector<std::int32_t>(96, 0));
    }
    // Included channels are listed per line, one for each group's window; computed lines have no
    // channels of their own.
    EXPECT_EQ(e.get_num_included_channels(0), 2);
    EXPECT_EQ(e.get_included_channel_aid(0, 1), 200);
    EXPECT_EQ(e.get_included_channel_rid(1, 0), 1);
    EXPECT_EQ(e.get_included_channel_number(1, 0), 2);
    EXPECT_EQ(e.get_num_included_channels(2), 0);
    EXPECT_EQ(e.get_num_included_channel_missing_intervals(0, 0, 1, DBO_COMPTIME_ALL_DAY), 0);
    // A period the engine does not know gives -1, which keeps it apart from a true count of 0. An
    // index past the two channels gives -1 as well.
    EXPECT_EQ(e.get_num_included_channel_missing_intervals(0, 0, 1, 2), -1);
    EXPECT_EQ(e.get_included_channel_aid(0, 2), -1);
    EXPECT_TRUE(Has(e, "Completed calculating comparison"));
}

TEST(Comparison, AModeOneWindowCoversItsIntervalsAndAMissingMemberMakesThemPreliminary) {
    CalculateDaysEngine e = ComparisonEngine(2);
    ComparisonSpec& spec = e.comparison_spec();
    const int g = spec.add_group({{100, 1, 1}, {100, 1, 2}});
    spec.entries.resize(2);
    // 14:00-18:00, with an event 15:00-16:00 of the day.
    for (int member : {0, 1}) {
        // In intervals of 900 seconds, 50400 is index 56 and 64800 is index 72, so the window
        // covers 56 to 71. The event from 54000 to 57600 covers 60 to 63.
        ComparisonWindow w = Window(member, 1, 50400, 64800);
        w.events.events.push_back({kDay, 54000, 57600});
        spec.entries[static_cast<std::size_t>(member)].windows.emplace(g, w);
    }
    Members m;
    // Interval 60 is 15:00 and interval 68 is 17:00; both lie in the window, but just the first
    // lies in the event.
    m.value = {{{1, 1}, 3}, {{1, 2}, 4}};
    // The baseline misses 15:00-15:15 (in the event) and 17:00-17:15 (not).
    m.missing = {{1, 2, 60}, {1, 2, 68}};
    m.Install(e);
    ASSERT_EQ(e.calculate_comparison(nullptr, kDay, kDay + 1, 0), com::S_OK);
    const std::vector<double> actual = Line(e, 0);
    std::vector<std::int32_t> codes(96);
    ASSERT_EQ(e.get_status(0, 0, codes.data(), 96), 96);
    for (int i = 0; i < 96; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (i < 56 || i > 71) {
            // Outside the window there is no data, so the value is 0 and the code says missing.
            EXPECT_EQ(actual[k], 0.0) << i;
            EXPECT_EQ(codes[k], DBOISC_MISSING) << i;
        } else if (i == 60 || i == 68) {
            // Missing in the group: no member adds a value there.
            EXPECT_EQ(actual[k], 0.0) << i;
            // The actual load has its value 3 here, but the baseline of the same group is missing.
            // The group is left out of both lines so that they stay comparable, and the code marks
            // the result as incomplete.
            EXPECT_EQ(codes[k], DBOISC_PRELIMINARYDATA) << i;
        } else {
            EXPECT_EQ(actual[k], 3.0) << i;
            EXPECT_EQ(codes[k], 0) << i;
        }
    }
    // Only a window member's own missing intervals are counted.
    EXPECT_EQ(e.get_num_included_channel_missing_intervals(0, 0, 0, DBO_COMPTIME_ALL_DAY), 0);
    EXPECT_EQ(e.get_num_included_channel_missing_intervals(1, 0, 0, DBO_COMPTIME_ALL_DAY), 2);
    // Counting within the event finds interval 60 and leaves out interval 68, hence 1 instead of
    // 2.
    EXPECT_EQ(e.get_num_included_channel_missing_intervals(1, 0, 0, DBO_COMPTIME_CURTAIL_EVENT), 1);
}

TEST(Comparison, AGroupWhoseMemberFailsIsLeftOutAndTheOthersAreSummed) {
    CalculateDaysEngine e = ComparisonEngine(4);
    TwoGroups(e);
    Members m;
    m.value = {{{1, 1}, 10}, {{1, 2}, 8}, {{2, 1}, 5}, {{2, 2}, 7}};
    m.failing = {2};
    m.Install(e);
    // COMPARISON_FAILURES reports a partial result: the lines can still be read, as the next
    // checks do.
    ASSERT_EQ(e.calculate_comparison(nullptr, kDay, kDay + 1, 0), COMPARISON_FAILURES);
    EXPECT_EQ(Line(e, 0), std::vector<double>(96, 10.0));
    EXPECT_EQ(Line(e, 2), std::vector<double>(96, 2.0));
    EXPECT_TRUE(Has(e, "no data for 2.1"));
    EXPECT_TRUE(Has(e, "Failures occurred while calculating comparison"));
}

TEST(Comparison, RunChecksAndSettings) {
    Members m;
    // Without a specifier.
    CalculateDaysEngine none(nullptr, nullptr, DBO_CALC_COMPARISON, 202, nullptr, nullptr);
    none.set_comparison(0, 0, "", 900);
    EXPECT_EQ(none.calculate_comparison(nullptr, kDay, kDay + 1, 0), DBO_E_NO_CHAN_SPEC);
    EXPECT_TRUE(Has(none, "Cannot calculate comparison without comparison specifier"));
    // No interval length anywhere.
    CalculateDaysEngine noLength = ComparisonEngine(4);
    TwoGroups(noLength);
    // Takes back the 900 that set_comparison stored. The run gets its length from this field or
    // from the default, so without both it stops.
    noLength.force_interval_length = -1;
    EXPECT_EQ(noLength.calculate_comparison(nullptr, kDay, kDay + 1, 0), DBO_E_INVALID_ILEN);
    EXPECT_TRUE(Has(noLength, "Unknown interval length for comparison"));
    // The default length serves every line; locale 0 runs without daylight saving.
    noLength.default_interval_length = 900;
    // The flag is set to show that the locale passed to the run overrides it; it reads 0
    // afterwards.
    ASSERT_EQ(noLength.set_does_dst(1), com::S_OK);
    m.value = {{{1, 1}, 1}, {{1, 2}, 1}, {{2, 1}, 1}, {{2, 2}, 1}};
    m.Install(noLength);
    ASSERT_EQ(noLength.calculate_comparison(nullptr, kDay, kDay + 1, 0), com::S_OK);
    EXPECT_EQ(noLength.get_interval_count(3), 96);
    EXPECT_EQ(noLength.get_does_dst(), 0);
    // A line count other than the entries': the run fails.
    CalculateDaysEngine mismatch = ComparisonEngine(3);
    TwoGroups(mismatch);
    m.Install(mismatch);
    EXPECT_EQ(mismatch.calculate_comparison(nullptr, kDay, kDay + 1, 0), DBO_E_FAIL);
    EXPECT_TRUE(Has(mismatch, "Failure calculating comparison"));
}

TEST(Comparison, SetComparisonChecksItsArgumentsAndTheLineCount) {
    CalculateDaysEngine e(nullptr, nullptr, DBO_CALC_COMPARISON, 202, nullptr, nullptr);
    // A first argument other than 0 is refused before anything is stored, so lines and length keep
    // their initial state.
    EXPECT_EQ(e.set_comparison(1, 4, "ProgramID=1", 900), DBO_E_BADVALUE);
    EXPECT_EQ(e.get_num_lines(), 0);
    EXPECT_EQ(e.force_interval_length, -1);
    // Parsed without lines: 0 entries.
    EXPECT_EQ(e.set_comparison(0, 0, "ProgramID=1", 900), com::S_OK);
    // The text gives no entries while two lines are asked for. The call fails, yet the two lines
    // and their length are already set, so a failure with this code does not mean an unchanged
    // engine.
    EXPECT_EQ(e.set_comparison(0, 2, "ProgramID=1", 900), DBO_E_FAIL);
    EXPECT_EQ(e.get_num_lines(), 2);
    EXPECT_EQ(e.get_interval_length(1), 900);
    EXPECT_EQ(e.force_interval_length, 900);
    EXPECT_EQ(e.set_comparison(0, 0, "ProgramID=x", 900), DBO_E_SPEC_STR);
    CalculateDaysEngine expr(nullptr, nullptr, DBO_CALC_EXPR, 202, nullptr, nullptr);
    EXPECT_EQ(expr.set_comparison(0, 0, "", 900), DBO_E_CALC_TYPE);
}

// The comparison of a program's contracts through the specifier parser.
class ComparisonTables : public calctest::ProfileTablesFixture {};

TEST_P(ComparisonTables, AProgramsContractsCompareTheirActualLoadsWithTheirBaselines) {
    // Program 1 with two contracts whose recorders and channels repeat the groups of TwoGroups, so
    // the expected sums are the same and a difference points at the parser.
    Sql("insert into curtailprogram (programid, BaselineCalcEnergyID, BaselineGroupID) values (1, NULL, NULL)");
    Sql("insert into curtailcontract (contractid, programid, aid, gid) values (21, 1, 100, NULL), (22, 1, 200, NULL)");
    Sql("insert into curtailparams (paramid, ActualLoadRID, ActualLoadChan, BaselineRID, BaselineChan) values (21, 1, "
        "1, 1, 2), (22, 2, 1, 2, 2)");
    CalculateDaysEngine e(conn_.get(), nullptr, DBO_CALC_COMPARISON, 202, nullptr, nullptr);
    // ProgramBAP alone makes four entries, which is why four lines must be asked for. This call
    // already reads the contracts through the connection, so the rows have to be inserted first.
    ASSERT_EQ(e.set_comparison(0, 4, "ProgramID=1;EventDate=20240603;Lines=ProgramBAP", 900), com::S_OK);
    Members m;
    m.value = {{{1, 1}, 10}, {{1, 2}, 8}, {{2, 1}, 5}, {{2, 2}, 7}};
    m.Install(e);
    ASSERT_EQ(e.calculate_comparison(nullptr, kDay, kDay + 1, 0), com::S_OK);
    for (const auto& [line, expected] : {std::pair{0, 15.0}, {1, 15.0}, {2, 0.0}, {3, 2.0}})
        EXPECT_EQ(Line(e, line), std::vector<double>(96, expected)) << line;
    EXPECT_EQ(e.get_num_included_channels(0), 2);
    // Index 1 is the second group, account 200, read here from the contract row instead of a group
    // built by hand.
    EXPECT_EQ(e.get_included_channel_aid(1, 1), 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, ComparisonTables,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         calctest::BackendName);

}  // namespace
