/*
 * Runs two expressions over ten years of quarter-hour data and compares each day's sum with a
 * fixture file. InputEngine builds one engine for each generated series, channel requests wrap the
 * two engines, and the engine under test reads them through a DataRequest. The interval count k
 * runs on across days from the inputs' first interval, so the inputs must start on the same day as
 * in the fixture's script or all sums shift.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/Expressions.h"
#include "dataobjects/calc/tests/CalcTestDates.h"
#include "dataobjects/calc/tests/FixtureCsv.h"
#include "dataobjects/core/ChannelRequest.h"

using namespace tessor;
using calctest::Date;

namespace {

// The generated inputs; tests/fixtures/decade_reference.py computes the same
// series with numpy, counting k from the inputs' first interval.
double InputA(std::int64_t k) { return static_cast<double>((k * 7919) % 1000) / 8.0 + static_cast<double>(k % 96); }
double InputB(std::int64_t k) { return static_cast<double>((k * 104729) % 997) / 4.0; }

struct Reference {
    std::string day;
    double sum = 0, lookBack = 0;
};

// A row with too few columns or a number that cannot be read throws, so a damaged fixture ends the
// test instead of comparing zeros.
std::vector<Reference> ReadReference() {
    std::vector<Reference> out;
    for (const auto& row : calctest::ReadFixtureCsv("decade_reference.csv"))
        out.push_back({row.at(0), std::stod(row.at(1)), std::stod(row.at(2))});
    return out;
}

// The line has no expression: its days are written straight in, with status 0. Checks are EXPECT
// because gtest's ASSERT macros need a function that returns void.
std::unique_ptr<CalculateDaysEngine> InputEngine(double from, double to, double (*value)(std::int64_t)) {
    auto e = std::make_unique<CalculateDaysEngine>(nullptr, nullptr, DBO_CALC_EXPR, 135, nullptr, nullptr);
    e->set_expression(-1, "in", "", 900);
    e->accumulate_flags()[0] = 1;
    EXPECT_EQ(e->set_calc_range(from, to, 0), com::S_OK);
    EXPECT_EQ(e->prepare_days(), com::S_OK);
    std::vector<double> v(96);
    std::vector<std::int32_t> c(96, 0);
    for (int d = 0; d < e->get_num_days(); ++d) {
        for (int i = 0; i < 96; ++i) v[static_cast<std::size_t>(i)] = value(static_cast<std::int64_t>(d) * 96 + i);
        EXPECT_EQ(e->put_day_series(d, 0, v.data(), c.data()), 96);
    }
    return e;
}

TEST(Reference, ADecadeOfTwoQuarterHourInputsMatchesNumpy) {
    const auto reference = ReadReference();
    ASSERT_EQ(reference.size(), 3653u);
    const double first = Date(2015, 1, 1), end = Date(2025, 1, 1);
    // The second expression's b[4] reaches back before the first day, so the inputs begin one day
    // earlier than the calculated range.
    auto a = InputEngine(first - 1, end, InputA), b = InputEngine(first - 1, end, InputB);
    intervals::ChannelRequest ra, rb;
    for (auto [r, e] : {std::pair{&ra, a.get()}, std::pair{&rb, b.get()}}) {
        // The unique_ptrs above own the engines; a request that owned its engine too would free it
        // twice.
        r->ownsSubEngine = false;
        r->subEngine = e;
        r->matchedChannels.emplace_back();
    }
    DataRequest request;
    // Both input lines are called "in", so the order here ties them to a and b. Swapping them
    // would leave s unchanged and show only in t.
    request.inputs = {&ra, &rb};

    CalculateDaysEngine e(nullptr, nullptr, DBO_CALC_EXPR, 135, nullptr, nullptr);
    ASSERT_EQ(e.set_expression(-1, "s", "a + b", 900), com::S_OK);
    ASSERT_EQ(e.set_expression(-1, "t", "a * 1.1 - b[4]", 900), com::S_OK);
    ASSERT_EQ(e.set_calc_range(first, end, 0), com::S_OK);
    ASSERT_EQ(e.calculate_expr(false, &request), com::S_OK);
    // Ten years of 365 days plus the leap days of 2016, 2020 and 2024.
    ASSERT_EQ(e.get_num_days(), 3653);
    std::vector<double> day(96);
    for (int d = 0; d < 3653; ++d) {
        const Reference& r = reference[static_cast<std::size_t>(d)];
        double s = 0, t = 0;
        ASSERT_EQ(e.get_intervals(d, 0, day.data(), 96), 96);
        for (double v : day) s += v;
        // Input a stays below 220, so the daily error is at most about 96 * 5.2e-6 = 5e-4, half of
        // the tolerance used for t.
        ASSERT_EQ(e.get_intervals(d, 1, day.data(), 96), 96);
        for (double v : day) t += v;
        // Quarters, eighths and their sums are exact in both.
        EXPECT_NEAR(s, r.sum, 1e-6) << r.day;
        // The expression engine keeps the literal 1.1 in single precision:
        // at most about 5e-6 an interval, 96 a day.
        EXPECT_NEAR(t, r.lookBack, 1e-3) << r.day;
    }
}

}  // namespace
