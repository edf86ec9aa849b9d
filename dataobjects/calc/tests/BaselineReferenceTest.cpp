/*
 * Runs the averaging stage for every day of 2023 and compares each day's total with a stored
 * reference. The input is computed from a formula, so both sides start from the same series
 * without storing it. Two baselines run over the same ten previous weekdays, one averaging all of
 * them and one the highest five, which checks both the averaging and the ranking.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dataobjects/calc/Averaging.h"
#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/tests/CalcTestDates.h"
#include "dataobjects/calc/tests/FixtureCsv.h"
#include "dataobjects/calc/tests/ProfileInputDays.h"
#include "dataobjects/core/Results.h"

using namespace tessor;
using calctest::Date;

namespace {

constexpr int kPerDay = 96;

// The generated input; tests/fixtures/baseline_reference.py computes the same
// series with pandas, counting k from the input's first interval.
double Input(std::int64_t k) {
    // Three parts: a scatter in steps of 1/8, a ramp from 0 to 95 within the day, and a level per
    // day in steps of 5. For k = 97 that is 17.875 + 1 + 70 = 88.875. Eighths are exact in a
    // double, so the input itself brings in no rounding difference.
    return static_cast<double>((k * 7919) % 1000) / 8.0 + static_cast<double>(k % kPerDay) +
           static_cast<double>((k / kPerDay) * 37 % 23) * 5.0;
}

struct Expected {
    std::string day;
    double tenOfTen = 0, fiveOfTen = 0;
};

std::vector<Expected> ReadExpected() {
    std::vector<Expected> out;
    for (const auto& row : calctest::ReadFixtureCsv("baseline_reference.csv"))
        out.push_back({row.at(0), std::stod(row.at(1)), std::stod(row.at(2))});
    return out;
}

double InputOfDay(int day, int interval) { return Input(static_cast<std::int64_t>(day) * kPerDay + interval); }

std::vector<ProfileCalcDay> WeekdayBaseline(double first, int days, int select, int include, int method) {
    std::vector<ProfileCalcDay> out(static_cast<std::size_t>(days));
    for (int d = 0; d < days; ++d) {
        ProfileCalcDay& day = out[static_cast<std::size_t>(d)];
        day.origin_date = first + d;
        day.seltype = PC_ST_DAILY;
        day.selorder = PC_SO_BACKWARDS;
        day.selmethod = method;
        // The pool is the last select weekdays before the origin; include then says how many of
        // them the method keeps.
        day.numselect = day.maxlook = select;
        day.numinclude = include;
        day.dtinsel = day.dtinmaxlook = PC_DT_MASK_WEEKDAY;
        day.ilensec = 86400 / kPerDay;
        day.exintvisc = DBOISC_MISSING;
        day.preliminary_mask = DBOISC_MISSING | DBOISC_PRELIMINARYDATA;
        day.preliminary_code = DBOISC_PRELIMINARYDATA;
    }
    return out;
}

double DayTotal(const ProfileCalcDay& day) {
    double sum = 0;
    for (double v : day.lines[0].avg_values) sum += v;
    return sum;
}

TEST(BaselineReference, AYearOfWeekdayBaselinesMatchesPandas) {
    const auto expected = ReadExpected();
    ASSERT_EQ(expected.size(), 365u);
    // The input starts a month early so that 1 January already has ten weekdays behind it.
    const double inputStart = Date(2022, 12, 1), first = Date(2023, 1, 1);
    // Adding 0.5 before the cast rounds the difference to the nearest whole day, here 396.
    calctest::Days input(inputStart, static_cast<int>(Date(2024, 1, 1) - inputStart + 0.5), kPerDay, InputOfDay);
    const StatusCell initial{DBOISC_MISSING, false, false};
    std::vector<std::string> messages;
    auto sink = [&](int, const std::string& text) { messages.push_back(text); };

    auto ten = WeekdayBaseline(first, 365, 10, 10, PC_SM_ALL);
    ASSERT_TRUE(RunProfileStage(ten, input.view, 0, 0.0, initial, sink));
    auto five = WeekdayBaseline(first, 365, 10, 5, PC_SM_HIGH_AVG_T);
    ASSERT_TRUE(RunProfileStage(five, input.view, 0, 0.0, initial, sink));
    // The streamed text is evaluated only if the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(messages.empty()) << messages.front();

    int differentChoices = 0;
    for (std::size_t d = 0; d < 365; ++d) {
        const Expected& e = expected[d];
        ASSERT_EQ(ten[d].result_of(0), 0) << e.day;
        ASSERT_EQ(five[d].result_of(0), 0) << e.day;
        EXPECT_EQ(ten[d].lines[0].included_days.size(), 10u) << e.day;
        EXPECT_EQ(five[d].lines[0].included_days.size(), 5u) << e.day;
        EXPECT_NEAR(DayTotal(ten[d]), e.tenOfTen, 1e-6) << e.day;
        EXPECT_NEAR(DayTotal(five[d]), e.fiveOfTen, 1e-6) << e.day;
        // The highest five cannot average less than all ten. The margin of 1 keeps rounding and
        // near ties from counting as a different choice.
        if (e.fiveOfTen > e.tenOfTen + 1) ++differentChoices;
    }
    // The ranking decides something on most days, or the pin would be weak.
    EXPECT_GT(differentChoices, 300);
}

}  // namespace
