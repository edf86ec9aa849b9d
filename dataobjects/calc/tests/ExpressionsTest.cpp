/*
 * Runs the expression engine over hand-built input days and checks values, interval lengths,
 * accumulate flags, result codes and messages. Inputs fills one engine per input and passes raw
 * pointers to them through its request. The engine under test usually gets its expressions first,
 * then its calculation range, then calculate_expr, and DayValues reads the results back. The flag
 * given to calculate_expr chooses between verifying only (true) and evaluating as well (false).
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/tests/CalcTestDates.h"
#include "dataobjects/calc/tests/ProfileDriverRun.h"
#include "dataobjects/calc/Expressions.h"
#include "dataobjects/core/ChannelRequest.h"

using namespace tessor;

namespace {

using calctest::Date;
using calctest::Expr;
using calctest::HasMessage;

// Inputs as the store hands them: each request owns an engine whose line 0
// holds the channel's days, valued value(day, interval).
struct Inputs {
    // These two vectors own the objects, while request.inputs and subEngine are plain pointers
    // into them, so an Inputs must outlive the calculate_expr call that uses it. Holding
    // unique_ptr keeps the addresses stable when the vectors grow.
    std::vector<std::unique_ptr<CalculateDaysEngine>> engines;
    std::vector<std::unique_ptr<intervals::ChannelRequest>> requests;
    DataRequest request;

    // Adds one input covering the days from "from" up to but not including "to". No name is
    // passed, so only the order of the add calls tells which input stands for which name in an
    // expression.
    template <class F>
    void add(int length, double from, double to, int locale, int dst, int accumulate, F value) {
        auto e = std::make_unique<CalculateDaysEngine>(nullptr, nullptr, DBO_CALC_EXPR, 135, nullptr, nullptr);
        e->set_expression(-1, "in", "", length);
        e->accumulate_flags()[0] = accumulate;
        e->set_default_does_dst(static_cast<std::uint8_t>(dst));
        EXPECT_EQ(e->set_calc_range(from, to, locale), com::S_OK);
        // The days have to exist before the loop can count them and store values in them.
        EXPECT_EQ(e->prepare_days(), com::S_OK);
        for (int d = 0; d < e->get_num_days(); ++d) {
            // Boundary type 3 is the day with a repeated hour: at 900 s it takes 25 * 4 = 100
            // values instead of 96.
            const int count = (e->get_dst_boundary_type(d) == 3 ? 25 : 24) * (3600 / length);
            std::vector<double> v(static_cast<std::size_t>(count));
            std::vector<std::int32_t> c(static_cast<std::size_t>(count), 0);
            for (int i = 0; i < count; ++i) v[static_cast<std::size_t>(i)] = value(d, i);
            EXPECT_EQ(e->put_day_series(d, 0, v.data(), c.data()), count);
        }
        auto r = std::make_unique<intervals::ChannelRequest>();
        // The engine belongs to the engines vector, so the request must not claim it as well.
        r->ownsSubEngine = false;
        r->subEngine = e.get();
        // A default entry is enough for the request to count as matched; add_unmatched leaves it
        // out.
        r->matchedChannels.emplace_back();
        request.inputs.push_back(r.get());
        engines.push_back(std::move(e));
        requests.push_back(std::move(r));
    }
    // A request with neither engine nor matched channel. It still takes a place in the inputs, so
    // the count of inputs agrees with the count of names.
    void add_unmatched() {
        auto r = std::make_unique<intervals::ChannelRequest>();
        request.inputs.push_back(r.get());
        requests.push_back(std::move(r));
    }
};

// Reads one line of one day without its statuses. The buffer starts at capacity and is cut to the
// count the engine returns, so callers check the size to learn how many values were stored.
std::vector<double> DayValues(CalculateDaysEngine& e, int day, int line, int capacity) {
    std::vector<double> out(static_cast<std::size_t>(capacity));
    out.resize(static_cast<std::size_t>(e.get_inserted(day, line, out.data(), nullptr, capacity)));
    return out;
}

TEST(Expressions, SumAndLookBackAcrossDays) {
    const double start = Date(2024, 1, 10);
    Inputs in;
    // The values encode day and interval, so a value taken from the wrong place shows up. Both
    // inputs start one day before the calculation because b[4] needs the four intervals before its
    // first day.
    in.add(900, start - 1, start + 2, 0, 0, 1, [](int d, int i) { return 100.0 * d + i; });
    in.add(900, start - 1, start + 2, 0, 0, 1, [](int d, int i) { return 1000.0 * d + 2 * i; });
    auto e = Expr();
    ASSERT_EQ(e.set_expression(-1, "s", "a + b", 900), com::S_OK);
    ASSERT_EQ(e.set_expression(-1, "t", "a * 1.1 - b[4]", 900), com::S_OK);
    ASSERT_EQ(e.set_calc_range(start, start + 2, 0), com::S_OK);
    ASSERT_EQ(e.calculate_expr(false, &in.request), com::S_OK);
    ASSERT_EQ(e.get_num_days(), 2);
    for (int d = 0; d < 2; ++d) {
        const auto s = DayValues(e, d, 0, 96), t = DayValues(e, d, 1, 96);
        ASSERT_EQ(s.size(), 96u);
        ASSERT_EQ(t.size(), 96u);
        const int inputDay = d + 1;  // the inputs begin a day earlier
        // For d = 0 and i = 0, a is 100 and b[4] comes from interval 92 of input day 0, which is
        // 184, so t is 110 - 184 = -74. The largest a is 295, where 1.1 in single precision is off
        // by less than 1e-5, well within the tolerance.
        for (int i = 0; i < 96; ++i) {
            EXPECT_DOUBLE_EQ(s[i], 100.0 * inputDay + i + 1000.0 * inputDay + 2 * i) << d << ' ' << i;
            // Four intervals back reaches into the day before at the start of a day.
            const double back = i >= 4 ? 1000.0 * inputDay + 2 * (i - 4) : 1000.0 * (inputDay - 1) + 2 * (92 + i);
            // The toolkit keeps number literals in single precision.
            EXPECT_NEAR(t[i], (100.0 * inputDay + i) * 1.1 - back, 1e-4) << d << ' ' << i;
        }
    }
    // Both inputs accumulate, so the line takes over their common flag.
    EXPECT_EQ(e.get_accumulate(0), 1);
    EXPECT_TRUE(HasMessage(e, "Completed evaluation of expressions"));
}

TEST(Expressions, QuarterHoursAndHoursMeetAtTheQuarterHour) {
    const double start = Date(2024, 1, 10);
    Inputs in;
    in.add(900, start, start + 1, 0, 0, 1, [](int, int) { return 1.0; });
    in.add(3600, start, start + 1, 0, 0, 0, [](int, int i) { return 10.0 * i; });
    auto e = Expr();
    // Length 0 leaves the line's interval length to be derived from the inputs; the shorter one,
    // 900, wins.
    ASSERT_EQ(e.set_expression(-1, "s", "a + b", 0), com::S_OK);
    ASSERT_EQ(e.set_calc_range(start, start + 1, 0), com::S_OK);
    ASSERT_EQ(e.calculate_expr(false, &in.request), com::S_OK);
    EXPECT_TRUE(HasMessage(e, "Mismatched interval lengths - attempting to convert"));
    EXPECT_EQ(e.get_interval_length(0), 900);
    EXPECT_EQ(e.get_accumulate(0), -2);  // the inputs disagree
    const auto s = DayValues(e, 0, 0, 96);
    ASSERT_EQ(s.size(), 96u);
    // The hourly input, not accumulating, repeats its hour in each quarter.
    EXPECT_DOUBLE_EQ(s[0], 1.0);
    // Interval 5 lies in hour 1, giving 1 + 10 * 1 = 11, and interval 95 lies in hour 23, giving 1
    // + 230 = 231.
    EXPECT_DOUBLE_EQ(s[5], 11.0);
    EXPECT_DOUBLE_EQ(s[95], 231.0);
}

TEST(Expressions, VerificationFailures) {
    const double start = Date(2024, 1, 10);
    struct Case {
        std::vector<std::pair<std::string, std::string>> lines;  // name, body
        int length;
        HRESULT expected;
        std::string message;
    };
    // The rows fail for different reasons: a declared 3600 s against inputs of 900 s, a name used
    // twice, a line that refers to itself, an unclosed bracket, and one name for two inputs. In
    // the recursive row, y only brings in b so that the number of inputs agrees and the recursion
    // is what gets reported.
    const Case cases[] = {
        {{{"x", "a + b"}}, 3600, DBO_E_EXPR_ILEN,
         "Apparent interval length of 900 s for expression 'x' does not match expected interval length of 3600 s"},
        {{{"x", "a + b"}, {"x", "a - b"}}, 900, DBO_E_EXPR_EXIST, "Cannot insert duplicate expression name 'x'."},
        {{{"x", "x + a"}, {"y", "b"}}, 900, DBO_E_EXPR_RECURSIVE, "Expressions are recursive"},
        {{{"x", "a + (b"}}, 900, DBO_E_EXPR_PARSE, "Unable to parse expression 'x'"},
        {{{"x", "a"}}, 900, DBO_E_FAIL,
         "Number of inputs from expression (1) does not match number of inputs in calculation object (2)"},
    };
    for (const Case& c : cases) {
        Inputs in;
        in.add(900, start, start + 1, 0, 0, 1, [](int, int) { return 1.0; });
        in.add(900, start, start + 1, 0, 0, 1, [](int, int) { return 1.0; });
        // A fresh engine for each case keeps a message of an earlier case from satisfying the
        // check.
        auto e = Expr();
        // Storing a line succeeds even when its text or name is bad; the refusal comes from
        // calculate_expr.
        for (const auto& [name, body] : c.lines)
            ASSERT_EQ(e.set_expression(-1, name.c_str(), body.c_str(), c.length), com::S_OK);
        ASSERT_EQ(e.set_calc_range(start, start + 1, 0), com::S_OK);
        EXPECT_EQ(e.calculate_expr(false, &in.request), c.expected) << c.message;
        EXPECT_TRUE(HasMessage(e, c.message)) << c.message;
        EXPECT_EQ(e.get_num_days(), 0) << c.message;  // nothing evaluated
    }
}

TEST(Expressions, UnnamedLinesAndUnmatchedInputs) {
    const double start = Date(2024, 1, 10);
    Inputs in;
    in.add(900, start, start + 1, 0, 0, 0, [](int, int) { return 2.0; });
    // This input stands for b, so the second line has no source for an interval length of its own.
    in.add_unmatched();
    auto e = Expr();
    ASSERT_EQ(e.set_expression(-1, "", "a * 3", 0), com::S_OK);
    ASSERT_EQ(e.set_expression(-1, "", "b + 1", 0), com::S_OK);
    ASSERT_EQ(e.set_calc_range(start, start + 1, 0), com::S_OK);
    // No line has a length and the unmatched input has no default: refused.
    EXPECT_EQ(e.calculate_expr(true, &in.request), DBO_E_INVALID_ILEN);
    EXPECT_TRUE(HasMessage(e, "No default interval length available"));

    e.default_interval_length = 3600;
    ASSERT_EQ(e.calculate_expr(true, &in.request), com::S_OK);
    EXPECT_EQ(e.get_interval_length(0), 900);
    EXPECT_EQ(e.get_interval_length(1), 3600);
    EXPECT_EQ(e.get_accumulate(0), 0);
    EXPECT_EQ(e.get_accumulate(1), -1);  // refers to no input with data
    EXPECT_EQ(e.get_num_days(), 0);      // verification reads no data
    // Verifying first does not stop the same engine from evaluating afterwards.
    ASSERT_EQ(e.calculate_expr(false, &in.request), com::S_OK);
    EXPECT_EQ(DayValues(e, 0, 0, 96), std::vector<double>(96, 6.0));
}

TEST(Expressions, DaylightSavingOfTheInputs) {
    // On 3 November 2024 clocks in the United States go back, so the local day lasts 25 hours.
    const double autumn = Date(2024, 11, 3);
    {
        // A repeated hour: the time base covers 25 hours and a quarter-hour line stores 100 values.
        Inputs in;
        in.add(900, autumn, autumn + 1, -99, 1, 1, [](int, int i) { return static_cast<double>(i); });
        auto e = Expr();
        ASSERT_EQ(e.set_expression(-1, "s", "a * 2", 0), com::S_OK);
        // The calculation must have the same daylight saving setting as its input; the second
        // block shows what happens when inputs differ.
        ASSERT_EQ(e.set_default_does_dst(1), com::S_OK);
        ASSERT_EQ(e.set_calc_range(autumn, autumn + 1, -99), com::S_OK);
        ASSERT_EQ(e.calculate_expr(false, &in.request), com::S_OK);
        ASSERT_EQ(e.get_dst_boundary_type(0), 3);
        const auto s = DayValues(e, 0, 0, 100);
        ASSERT_EQ(s.size(), 100u);
        // The values run straight through the repeated hour, with no gap or restart in the index.
        for (int i = 0; i < 100; ++i) EXPECT_DOUBLE_EQ(s[i], 2.0 * i) << i;
    }
    {
        Inputs in;
        // This first input does not observe daylight saving, which makes FALSE the expected
        // setting, and the second input is the one reported.
        in.add(900, autumn, autumn + 1, 0, 0, 1, [](int, int) { return 1.0; });
        in.add(900, autumn, autumn + 1, -99, 1, 1, [](int, int) { return 1.0; });
        auto e = Expr();
        ASSERT_EQ(e.set_expression(-1, "s", "first + second", 0), com::S_OK);
        // The locale is set directly because this run only verifies and needs no calculation
        // range.
        e.locale = -99;
        EXPECT_EQ(e.calculate_expr(true, &in.request), DBO_E_DOES_DST_VARIES);
        EXPECT_TRUE(HasMessage(e, "DST setting for input 'second' does not match expected DST setting of FALSE"));
    }
}

}  // namespace

namespace {

// Lines of an hour over quarter-hour inputs, beside a quarter-hour line: each
// hour of a CVTILEN line is worked out here from the inputs' four quarters.
TEST(Expressions, HourLinesBesideQuarterHourLinesOverInputsOfEveryShape) {
    const double start = Date(2024, 1, 10);
    // Both functions serve twice, to fill the input and to work out the expected results, so they
    // must depend on nothing but day and interval.
    struct Case {
        const char* name;
        double (*value)(int d, int i);
        bool (*missing)(int d, int i);
    };
    const Case cases[] = {
        {"all equal", [](int, int) { return 2.5; }, [](int, int) { return false; }},
        {"one value", [](int d, int i) { return d == 1 && i == 7 ? 4.0 : 0.0; }, [](int d, int i) { return !(d == 1 && i == 7); }},
        {"all missing", [](int, int) { return 1.0; }, [](int, int) { return true; }},
        {"some missing", [](int d, int i) { return d * 100.0 + i; }, [](int, int i) { return i % 7 == 3; }},
        {"negative", [](int d, int i) { return -1.5 * i - d; }, [](int, int) { return false; }},
        {"huge range", [](int, int i) { return i % 2 ? 1e300 : -1e-300; }, [](int, int i) { return i % 9 == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = Expr();
        Inputs in;
        // This stores the values with status 0; the loop below stores the same days again with the
        // real statuses.
        in.add(900, start - 1, start + 2, 0, 0, 1, c.value);
        // The input's missing quarters carry the missing status.
        CalculateDaysEngine& a = *in.engines[0];
        for (int d = 0; d < a.get_num_days(); ++d) {
            std::vector<double> v(96);
            std::vector<std::int32_t> s(96, 0);
            for (int i = 0; i < 96; ++i) {
                v[static_cast<std::size_t>(i)] = c.value(d, i);
                if (c.missing(d, i)) s[static_cast<std::size_t>(i)] = 64;
            }
            ASSERT_EQ(a.put_day_series(d, 0, v.data(), s.data()), 96);
        }
        // The third line reads q by its name, so one line can feed another of a different interval
        // length.
        ASSERT_EQ(e.set_expression(-1, "q", "a * 2", 900), com::S_OK);
        ASSERT_EQ(e.set_expression(-1, "h", "CVTILEN(60, SUM, a)", 3600), com::S_OK);
        ASSERT_EQ(e.set_expression(-1, "g", "CVTILEN(60, AVGI, q)", 3600), com::S_OK);
        ASSERT_EQ(e.set_calc_range(start, start + 2, 0), com::S_OK);
        ASSERT_EQ(e.calculate_expr(false, &in.request), com::S_OK);
        ASSERT_EQ(e.get_num_days(), 2);
        for (int d = 0; d < 2; ++d) {
            // The input has an extra day in front, so calculated day 0 is input day 1.
            const int inputDay = d + 1;
            std::vector<double> q(96), h(24), g(24);
            std::vector<std::int32_t> qs(96), hs(24), gs(24);
            ASSERT_EQ(e.get_inserted(d, 0, q.data(), qs.data(), 96), 96);
            ASSERT_EQ(e.get_inserted(d, 1, h.data(), hs.data(), 24), 24);
            ASSERT_EQ(e.get_inserted(d, 2, g.data(), gs.data(), 24), 24);
            for (int hour = 0; hour < 24; ++hour) {
                // Two sums are needed because h adds up a itself while g averages q, which is a
                // doubled. In "some missing", hour 0 of day 0 has 100, 101 and 102 with the fourth
                // quarter missing: h is 0 with a status, and g is (200 + 202 + 204) / 3 = 202.
                double sum = 0, sumTaken = 0;
                int taken = 0;
                bool anyMissing = false;
                for (int k = 0; k < 4; ++k) {
                    const int i = hour * 4 + k;
                    const bool miss = c.missing(inputDay, i);
                    const double x = c.value(inputDay, i);
                    // A missing quarter comes out as 0 with a nonzero status, so the value alone
                    // does not reveal it.
                    EXPECT_EQ(q[static_cast<std::size_t>(i)], miss ? 0.0 : x * 2) << d << ' ' << i;
                    EXPECT_EQ(qs[static_cast<std::size_t>(i)] != 0, miss) << d << ' ' << i;
                    anyMissing |= miss;
                    if (!miss) {
                        sum += x;
                        sumTaken += x * 2;
                        ++taken;
                    }
                }
                // SUM: one missing quarter makes the hour missing; AVGI averages the quarters present and
                // passes over the missing ones (an hour without any is 0, with no status).
                EXPECT_EQ(h[static_cast<std::size_t>(hour)], anyMissing ? 0.0 : sum) << d << ' ' << hour;
                EXPECT_EQ(hs[static_cast<std::size_t>(hour)] != 0, anyMissing) << d << ' ' << hour;
                // The test on taken avoids dividing by zero in an hour without any quarter. The
                // results are compared exactly, so the quarters are added here in time order.
                const double avg = taken == 0 || sumTaken == 0 ? 0.0 : sumTaken / taken;
                EXPECT_EQ(g[static_cast<std::size_t>(hour)], avg) << d << ' ' << hour;
                EXPECT_EQ(gs[static_cast<std::size_t>(hour)], 0) << d << ' ' << hour;
            }
        }
    }
}

}  // namespace
