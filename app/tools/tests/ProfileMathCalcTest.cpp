// The computations of profile math: time base, group methods, operations and
// the point-by-point run of an equation.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/tools/frmToolProfileMathCalc.h"
#include "app/tools/frmToolProfileMathEquation.h"
#include "app/tools/tests/ToolsTestSupport.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace toolstest;
using namespace profilemath;

namespace {
}

TEST(ProfileMathTimeBase, RestrictGivesTheOverlapAndRefusesDisjointRanges) {
    auto a = Profile("A", T0, 3600, {1, 2, 3, 4});
    auto b = Profile("B", T0 + 2 / 24.0, 3600, {1, 2, 3, 4});
    // B starts two hours after A and both hold four hourly samples. They share hours 2 and 3,
    // which gives a count of 2 from B's start; the whole span runs from hour 0 to hour 5, a count
    // of 6.
    TimeBase tb = MakeTimeBase(nullptr, {a, b}, true, {a, b});
    EXPECT_DOUBLE_EQ(tb.start, T0 + 2 / 24.0);
    EXPECT_EQ(tb.count, 2);
    tb = MakeTimeBase(nullptr, {a, b}, false, {a, b});
    EXPECT_EQ(tb.count, 6);
    // C lies ten days later, so a restricted base has no common sample and must raise an error
    // instead of returning an empty range.
    auto c = Profile("C", T0 + 10, 3600, {1});
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { MakeTimeBase(nullptr, {a, c}, true, {a, c}); }), ToolError);
    // The rate is the largest of the profiles asked.
    auto q = Profile("Q", T0, 900, {1, 1, 1, 1});
    // The hourly A is passed as the first argument but is not in the lists, and the rate is still
    // Q's 900. With both in the lists the larger 3600 wins, which is the coarser rate.
    EXPECT_EQ(MakeTimeBase(a.get(), {q}, false, {q}).rate, 900);
    EXPECT_EQ(MakeTimeBase(nullptr, {a, q}, false, {a, q}).rate, 3600);
}

TEST(ProfileMathAggregate, GroupMethodsTable) {
    auto a = Profile("A", T0, 3600, {10, M, 4});
    auto b = Profile("B", T0, 3600, {20, 6, M});
    a->Weight = 1;
    b->Weight = 3;
    const ProfileSet in = Keyed({a, b});
    // One row is a method, the missing-value flag and the three expected points. With the flag
    // off, one missing input makes the whole point missing.
    struct Case {
        int32_t method;
        bool zeroMissing;
        std::vector<double> expect;
    };
    // With the flag on, the minimum at the second point is 6, not 0. The weights 1 and 3 give the
    // weighted total 10 + 60 = 70 at the first point, 3 * 6 = 18 at the second and 4 at the third.
    const Case cases[] = {
        {gmMinimum, true, {10, 6, 4}},
        {gmMaximum, true, {20, 6, 4}},
        {gmAverage, true, {15, 6, 4}},  // a missing input is left out, not counted as 0
        {gmTotal, true, {30, 6, 4}},
        {gmWeightedAverage, true, {35, 18, 4}},  // (10 + 60) / 2: divided by the number of values
        {gmWeightedTotal, true, {70, 18, 4}},
        {gmTotal, false, {30, M, M}},
        {gmWeightedAverage, false, {35, M, M}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        auto r = AggregateProfiles(in, c.method, true, c.zeroMissing, false);
        EXPECT_EQ(Values(*r), c.expect);
        EXPECT_EQ(r->MeasurementType(), 1);
        EXPECT_EQ(r->SampleRate(), 3600);
    }
}

TEST(ProfileMathAggregate, InactiveSamplesAreMissingAndSpanWithoutRestrict) {
    auto a = Profile("A", T0, 3600, {1, 2});
    auto b = Profile("B", T0 + 1 / 24.0, 3600, {5, 7});
    // The -1 marks B's second sample, the 7, as inactive; it must then count as missing although
    // its value is still there.
    b->CopyInactiveVectorIn({0, -1});
    // The span covers three hours. The first has only A's 1, the second 2 + 5 = 7, and the third
    // only B's inactive sample, so it is missing even with the flag on.
    auto r = AggregateProfiles(Keyed({a, b}), gmTotal, false, true, false);
    EXPECT_EQ(Values(*r), (std::vector<double>{1, 7, M}));
    // With the flag off, the first hour is missing too, because B does not reach back to it.
    r = AggregateProfiles(Keyed({a, b}), gmTotal, false, false, false);
    EXPECT_EQ(Values(*r), (std::vector<double>{M, 7, M}));
}

TEST(ProfileMathAggregate, CommonPropertiesAndTheDaylightQuestion) {
    auto a = Profile("A", T0, 3600, {1});
    auto b = Profile("B", T0, 3600, {2});
    a->Customer = b->Customer = "Acme";
    a->Title2 = "x";
    b->Title2 = "y";
    // The profiles now disagree on daylight saving, which the aggregation cannot settle by itself,
    // so it asks.
    b->ObserveDST(false);
    ui::ScriptedPrompts prompts;
    prompts.answerMsgBox(ui::mb::No);
    auto r = AggregateProfiles(Keyed({a, b}), gmTotal, true, false, false);
    EXPECT_EQ(r->Customer, "Acme");
    // A property is carried over only when all inputs agree on it; differing titles must not fall
    // back to the first one.
    EXPECT_NE(r->Title2, "x");
    EXPECT_FALSE(r->ObserveDST());
    // The question comes once for the whole aggregation.
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
}

TEST(ProfileMathOperation, OperationsTable) {
    auto base = Profile("A", T0, 3600, {5, M, 8, 6});
    auto b = Profile("B", T0, 3600, {7, 3, 0, M});
    struct Case {
        int32_t op;
        bool zeroMissing;
        bool trim;
        std::vector<double> expect;
    };
    // Here the flag really counts a missing value as 0, unlike in the group methods: M * 3 gives
    // 0. Trimming turns 5 - 7 = -2 into 0, and an overlay fills only the base's gap, with 3.
    const Case cases[] = {
        {opAdd, false, false, {12, M, 8, M}},
        {opAdd, true, false, {12, 3, 8, 6}},
        {opSubtract, false, false, {-2, M, 8, M}},
        {opSubtract, false, true, {0, M, 8, M}},
        {opMultiply, true, false, {35, 0, 0, 0}},
        // Division by zero or by a missing value is a missing point, never the dividend.
        {opDivide, true, false, {5.0 / 7, 0, M, M}},
        {opDivide, false, false, {5.0 / 7, M, M, M}},
        {opOverlay, false, false, {5, 3, 8, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        OperationOptions o;
        o.operation = c.op;
        o.zeroMissing = c.zeroMissing;
        o.trimToZero = c.trim;
        const auto s = ComputeOperation(*base, {b}, o, false);
        ASSERT_EQ(s.values.size(), c.expect.size());
        // A missing point is an ordinary value that equals itself, so it can be compared like the
        // others. The index tells which point of the row failed.
        for (size_t i = 0; i < s.values.size(); ++i) EXPECT_DOUBLE_EQ(s.values[i], c.expect[i]) << i;
    }
    // The inputs are untouched: a caller commits or drops the series.
    EXPECT_EQ(Values(*base), (std::vector<double>{5, M, 8, 6}));
}

TEST(ProfileMathOperation, TheBaseIsReadByTimeAtACoarserResultRate) {
    // A quarter-hour base and an hourly operand: the result is hourly, and each
    // point takes the base's sample whose interval holds the time.
    std::vector<double> q;
    // Sample i is stamped i quarter hours after midnight, so 4 falls on 01:00 and 8 on 02:00.
    for (int i = 1; i <= 8; ++i) q.push_back(i);
    auto base = Profile("A", Day(2024, 1, 10, 0, 15), 900, q);
    auto h = Profile("B", Day(2024, 1, 10, 1), 3600, {100, 200});
    // The default options add, so the points are 4 + 100 at 01:00 and 8 + 200 at 02:00. The
    // quarters in between are neither summed nor averaged.
    OperationOptions o;
    const auto s = ComputeOperation(*base, {h}, o, false);
    EXPECT_EQ(s.rate, 3600);
    EXPECT_EQ(s.values, (std::vector<double>{104, 208}));
}

TEST(ProfileMathOperation, OverlayFillsFromTheFirstProfileWithAValue) {
    auto base = Profile("A", T0, 3600, {M, M, 1});
    auto b = Profile("B", T0, 3600, {M, 2, 9});
    auto c = Profile("C", T0, 3600, {3, 4, 9});
    OperationOptions o;
    o.operation = opOverlay;
    // The order of the operands decides. The first point finds a value only in C, the second takes
    // B's 2 before C's 4, and the third keeps the base's own 1.
    EXPECT_EQ(ComputeOperation(*base, {b, c}, o, false).values, (std::vector<double>{3, 2, 1}));
}

TEST(ProfileMathOperation, CommitWritesTheWholeResultActive) {
    auto base = Profile("A", T0, 3600, {1, 2, 3});
    // The first sample starts out inactive, to show that the mark does not pass to the new first
    // value.
    base->CopyInactiveVectorIn({-1, 0, 0});
    tools::Series s;
    s.start = T0 + 1 / 24.0;
    s.rate = 1800;
    s.values = {7, 8};
    // The commit replaces start, rate and length together: three hourly samples become two
    // half-hourly ones, with nothing left of the old third.
    tools::Commit(*base, s);
    EXPECT_EQ(Values(*base), (std::vector<double>{7, 8}));
    EXPECT_EQ(base->NumPoints(false, true), 2);
    EXPECT_EQ(base->SampleRate(), 1800);
    EXPECT_DOUBLE_EQ(base->StartTime(), T0 + 1 / 24.0);
}

TEST(ProfileMathEquation, RunOverTwoProfiles) {
    auto a = Profile("A", T0, 3600, {1, M, 3});
    auto b = Profile("B", T0, 3600, {10, 20, 30});
    const ProfileSet in = Keyed({a, b});
    equation::Expression e;
    std::vector<clsLoadshapeRef> named;
    // Names match whatever their case, and the test fills the list with the profiles the formula
    // uses, in order of appearance. ComputeEquation needs that list, so TestEquation has to run
    // first for each formula.
    ASSERT_EQ(TestEquation(e, "a+B", in, named), 0);
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0], a);
    std::string errors;
    EXPECT_EQ(ComputeEquation(e, *a, in, named, true, false, errors, false).values,
              (std::vector<double>{11, M, 33}));
    // With the second flag on, A's missing point counts as 0, and 0 + 20 gives 20 where the run
    // before gave a missing point.
    EXPECT_EQ(ComputeEquation(e, *a, in, named, true, true, errors, false).values,
              (std::vector<double>{11, 20, 33}));
    EXPECT_EQ(errors, "");

    ASSERT_EQ(TestEquation(e, "(B - Min(B)) / (Max(b) - Min(B))", in, named), 0);  // the help's own example
    // B appears four times in the formula but is listed once. Its range is 10 to 30, so the middle
    // point is (20 - 10) / 20 = 0.5.
    EXPECT_EQ(named.size(), 1u);
    EXPECT_EQ(ComputeEquation(e, *a, in, named, true, false, errors, false).values,
              (std::vector<double>{0, 0.5, 1}));

    ASSERT_EQ(TestEquation(e, "Pointnum(B) * 100 + Numpoints(b)", in, named), 0);
    // Points are numbered from 1 and the profile has three, so the first gives 1 * 100 + 3 = 103.
    EXPECT_EQ(ComputeEquation(e, *a, in, named, true, false, errors, false).values,
              (std::vector<double>{103, 203, 303}));
}

TEST(ProfileMathEquation, NamesAndErrors) {
    auto a = Profile("A", T0, 3600, {1, 0, 2});
    const ProfileSet in = Keyed({a});
    equation::Expression e;
    std::vector<clsLoadshapeRef> named;
    // A name that belongs to no profile is already caught by the test of the formula, before any
    // run.
    EXPECT_EQ(TestEquation(e, "A+Z", in, named), equation::eqUndefined);
    EXPECT_EQ(TestEquation(e, "YMH", in, named), equation::eqUndefined);  // no hidden random name
    // Foo(A) passes the test and fails at every point of the run.
    ASSERT_EQ(TestEquation(e, "Foo(A)", in, named), 0);
    std::string errors;
    auto s = ComputeEquation(e, *a, in, named, true, false, errors, false);
    EXPECT_EQ(s.values, (std::vector<double>{M, M, M}));
    // Each failing point adds one line, so the number of line ends equals the number of failed
    // points.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 3);
    // A point dividing by zero is missing with an entry of its time.
    errors.clear();
    ASSERT_EQ(TestEquation(e, "1/A", in, named), 0);
    s = ComputeEquation(e, *a, in, named, true, false, errors, false);
    // A holds 1, 0 and 2: only the middle point fails, and the run goes on to 1 / 2 = 0.5 after
    // it.
    EXPECT_EQ(s.values, (std::vector<double>{1, M, 0.5}));
    EXPECT_NE(errors.find(" - Divide by Zero\r\n"), std::string::npos);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
    // A formula naming no profile fails as a whole.
    ASSERT_EQ(TestEquation(e, "1+2", in, named), 0);
    // The formula passes its test, so this error comes from the run. It is raised to the caller,
    // not noted point by point in the error text.
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { ComputeEquation(e, *a, in, named, true, false, errors, false); }),
              ToolError);
}
