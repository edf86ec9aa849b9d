/*
 * Sets up a profile calculation that needs no database. BuildInput fills an expression engine day
 * by day, and Calculate hands it to the profile engine as the sub-engine of a request. Tests
 * change the public fields before they calculate, because the callbacks set in the constructor
 * read type, found and overrides only when the engine asks for them. HandMean works out the
 * expected average from the same source of values, without the profile engine.
 */
#pragma once
// A profile run over one generated 15-minute input channel "R1.1" held in
// memory, with the profile type and overrides given as rows of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/Expressions.h"
#include "dataobjects/calc/tests/CalcTestDates.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/core/ChannelRequest.h"

namespace calctest {

// k counts intervals from the start of the input. A scattered term, a ramp over the day and a step
// per day are added, so a mean over the wrong days or intervals shows. For k = 97: 768143 % 1000 =
// 143 and 143 / 8 = 17.875, plus 1, plus 37 % 23 * 5 = 70, gives 88.875. The terms are multiples
// of an eighth, which a double holds exactly.
inline double GeneratedInput(std::int64_t k) {
    return static_cast<double>((k * 7919) % 1000) / 8.0 + static_cast<double>(k % 96) +
           static_cast<double>((k / 96) * 37 % 23) * 5.0;
}

// The n weekdays before the date, earliest first.
inline std::vector<double> WeekdaysBefore(double date, int n, const std::set<double>& skip = {}) {
    std::vector<double> out;
    // The date itself is not a candidate, and a skipped day does not count towards n but pushes
    // the walk one weekday further back. For Monday 2023-03-06 and n = 1 the result is Friday
    // 2023-03-03.
    for (double d = date - 1; static_cast<int>(out.size()) < n; d -= 1)
        if ((tessor::ProfileDayTypeOf(d, nullptr, nullptr) & tessor::PC_DT_MASK_WEEKDAY) && !skip.count(d))
            out.push_back(d);
    std::reverse(out.begin(), out.end());
    return out;
}

inline std::vector<double> Sorted(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v;
}

inline bool HasMessage(const tessor::CalculateDaysEngine& engine, const std::string& text) {
    // The whole text has to match; a part of a message does not count.
    for (int i = 0; i < engine.get_num_messages(); ++i)
        if (engine.get_message(i) == text) return true;
    return false;
}

// An expression engine with no store behind it.
inline tessor::CalculateDaysEngine Expr() {
    return tessor::CalculateDaysEngine(nullptr, nullptr, tessor::DBO_CALC_EXPR, 135, nullptr, nullptr);
}

// The callbacks hold this, data points at request, and request points at the input engine, so a
// run has to stay where it was constructed.
struct ProfileRun {
    double inputStart = Date(2023, 1, 1), inputEnd = Date(2023, 4, 1);
    std::unique_ptr<tessor::CalculateDaysEngine> input;
    intervals::ChannelRequest request;
    tessor::DataRequest data;
    tessor::CalculateDaysEngine engine;
    tessor::ProfileTypeParameters type;
    std::vector<tessor::ProfileOverrideRow> overrides;
    tessor::ProfileTypeRead found = tessor::ProfileTypeRead::Read;
    // Pairs of a date and an interval index. BuildInput gives these intervals the missing code but
    // leaves their value in place.
    std::vector<std::pair<double, int>> missing;
    // The input's value of a day's interval; the generated series when unset.
    std::function<double(double date, int interval)> value;
    // The input and the profile keep daylight saving by the toolkit's rule
    // (locale -99): a day that repeats an hour takes 100 input values.
    bool daylight = false;

    // On a connection the profile type and its overrides come from its tables.
    explicit ProfileRun(SL_CONNECT* connection = nullptr)
        : engine(connection, nullptr, tessor::DBO_CALC_PROFILE, 202, nullptr, nullptr) {
        // Ten days are selected and the same number included, looking back over at most twenty
        // weekdays.
        type.numinclude = type.numselect = 10;
        type.maxlook = 20;
        type.seltype = tessor::PC_ST_DAILY;
        type.selmethod = tessor::PC_SM_ALL;
        type.selorder = tessor::PC_SO_BACKWARDS;
        type.dtinsel = type.dtinmaxlook = tessor::PC_DT_MASK_WEEKDAY;
        type.ilensec = 900;
        engine.profile_type_id = 5;
        EXPECT_EQ(engine.set_profile_input(-1, 0, "R1.1", -1), com::S_OK);
        // From here on only the in-memory case is set up: on a connection, changing type, found or
        // overrides has no effect on the run.
        if (connection) return;
        engine.profile_tables.profile_type = [this](int ptid, tessor::ProfileTypeParameters& out) {
            EXPECT_EQ(ptid, 5);
            if (found == tessor::ProfileTypeRead::Read) out = type;
            return found;
        };
        engine.profile_tables.overrides = [this](int, std::vector<tessor::ProfileOverrideRow>& out) {
            out = overrides;
            return true;
        };
    }

    void MarkMissing(double date, int interval) { missing.emplace_back(date, interval); }

    // Returns void because the ASSERT macros leave a function by a plain return.
    void BuildInput() {
        input = std::make_unique<tessor::CalculateDaysEngine>(nullptr, nullptr, tessor::DBO_CALC_EXPR, 200, nullptr,
                                                              nullptr);
        input->set_expression(-1, "in", "", 900);
        input->accumulate_flags()[0] = 1;
        if (daylight) {
            ASSERT_EQ(input->set_default_does_dst(1), com::S_OK);
        }
        ASSERT_EQ(input->set_calc_range(inputStart, inputEnd, daylight ? -99 : 0), com::S_OK);
        ASSERT_EQ(input->prepare_days(), com::S_OK);
        std::vector<double> v(100);
        std::vector<std::int32_t> c(100);
        for (int d = 0; d < input->get_num_days(); ++d) {
            const int n = input->get_dst_boundary_type(d) == 3 ? 100 : 96;
            for (int i = 0; i < n; ++i) {
                // The index stays d * 96 + i on a day of 100 values too, so HandMean can find it
                // from the date alone. Values 96 to 99 of such a day then equal the first four of
                // the next.
                v[static_cast<std::size_t>(i)] =
                    value ? value(inputStart + d, i) : GeneratedInput(static_cast<std::int64_t>(d) * 96 + i);
                c[static_cast<std::size_t>(i)] = 0;
                for (const auto& [date, at] : missing)
                    if (std::fabs(date - (inputStart + d)) < 0.5 && at == i) c[static_cast<std::size_t>(i)] = tessor::DBOISC_MISSING;
            }
            ASSERT_EQ(input->put_day_series(d, 0, v.data(), c.data()), n);
        }
        // The unique_ptr stays the owner of the input engine; the request only borrows it.
        request.ownsSubEngine = false;
        request.subEngine = input.get();
        request.matchedChannels.emplace_back();
        data.inputs = {&request};
    }

    // The input is built anew on each call, so a test may change fields and calculate again with
    // the same run. With daylight set, the locale passed in gives way to -99.
    com::HRESULT Calculate(double from, double to, int locale = 0) {
        BuildInput();
        if (daylight) {
            EXPECT_EQ(engine.set_default_does_dst(1), com::S_OK);
            locale = -99;
        }
        return engine.calculate(from, to, locale, &data);
    }

    // The mean of the input's interval over the given days.
    double HandMean(const std::vector<double>& days, int interval) const {
        // days must not be empty, since the sum is divided by its size, and for the generated
        // series each day has to lie on or after inputStart, from which the interval index is
        // counted.
        double sum = 0;
        for (double d : days)
            sum += value ? value(d, interval)
                         : GeneratedInput(static_cast<std::int64_t>(std::lround(d - inputStart)) * 96 + interval);
        return sum / static_cast<double>(days.size());
    }

    bool Has(const std::string& text) const { return HasMessage(engine, text); }
    std::string Messages() const {
        std::string out;
        for (int i = 0; i < engine.get_num_messages(); ++i) out += engine.get_message(i) + "\n";
        return out;
    }
};

}  // namespace calctest
