#include <gtest/gtest.h>

#include <cmath>

#include "app/model/modInterval.h"
#include "app/tools/ToolTrueup.h"
#include "app/tools/tests/ToolsSecondSetTestSupport.h"
#include "platform/oleaut/RuntimeError.h"

using namespace secondset;
using tooltrueup::Inputs;

namespace {

constexpr double M = MISSING_VALUE;

void expectNear(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (want[i] == M)
            EXPECT_EQ(got[i], M) << i;
        else
            EXPECT_NEAR(got[i], want[i], 1e-9) << i;
    }
}

// Two days of four six-hour samples each.
clsLoadshapeRef twoDays(std::vector<double> v, bool demand = true) {
    return profile(at(2010, 1, 4), 6 * 3600, v, false, demand ? kW() : kWh());
}

TEST(TrueupTool, ScaleAndOffset) {
    struct Case {
        const char* name;
        int32_t rate;
        bool demand;
        int32_t scaleMethod;
        double multiplier, offset;
        bool trim;
        std::vector<double> in, out;
    };
    const std::vector<Case> cases = {
        // Ten kW on quarter-hour kWh samples is 2.5 kWh a sample.
        {"kW on 15-min kWh", 900, false, -1, 2, 10, true, {1, 2, M, 4}, {4.5, 6.5, M, 10.5}},
        {"kW on hourly kWh", 3600, false, -1, 1, 10, true, {1, 2, 3, 4}, {11, 12, 13, 14}},
        {"kWh on 15-min kW", 900, true, 0, 1, 1, true, {1, 2, 3, 4}, {5, 6, 7, 8}},
        {"raw", 900, true, -2, 1, 1, true, {1, 2, 3, 4}, {2, 3, 4, 5}},
        {"trim", 3600, true, -2, 1, -3, true, {1, 2, 5, 4}, {0, 0, 2, 1}},
        {"no trim", 3600, true, -2, 1, -3, false, {1, 2, 5, 4}, {-2, -1, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = profile(at(2010, 1, 4), c.rate, c.in, false, c.demand ? kW() : kWh());
        Inputs in;
        in.IntervalType = modInterval::itOverall;
        in.Method = tooltrueup::ScaleAndOffset;
        in.ScaleMethod = c.scaleMethod;
        in.Multiplier = {c.multiplier};
        in.Offset = {c.offset};
        in.TrimToZero = c.trim;
        tooltrueup::Outcome out;
        tooltrueup::Trueup(*p, in, out);
        expectNear(values(*p), c.out);
    }
}

TEST(TrueupTool, ToSizeByDay) {
    auto p = twoDays({1, 2, 3, 4, 1, 2, 3, 4});
    Inputs in;
    in.IntervalType = modInterval::itDay;
    in.Method = tooltrueup::ToSize;
    in.OldSize = 100;
    in.NewSize = {200, 50};
    tooltrueup::Outcome out;
    tooltrueup::Trueup(*p, in, out);
    expectNear(values(*p), {2, 4, 6, 8, 0.5, 1, 1.5, 2});
}

TEST(TrueupTool, UsageAndDemandByHand) {
    struct Case {
        const char* name;
        bool usage, demand;
        double u1, d1;
        std::vector<double> out;
    };
    // Day 1 is 1, 2, 3, 4 kW over six-hour samples: 60 kWh, peak 4 kW.
    const std::vector<Case> cases = {
        {"usage", true, false, 120, M, {2, 4, 6, 8}},
        {"demand", false, true, M, 2, {0.5, 1, 1.5, 2}},
        // Target load factor 0.625 equals the day's own: no offset, then doubled.
        {"both, same shape", true, true, 120, 8, {2, 4, 6, 8}},
        // Load factor 0.5: offset -1 gives 0 1 2 3, scaled to 96 kWh and 8 kW.
        {"both", true, true, 96, 8, {0, 8.0 / 3, 16.0 / 3, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = twoDays({1, 2, 3, 4, 5, 5, 5, 5});
        Inputs in;
        in.IntervalType = modInterval::itDay;
        in.Method = tooltrueup::UsageAndDemand;
        in.MatchUsage = c.usage;
        in.MatchDemand = c.demand;
        in.Usage = {c.u1, M};
        in.Demand = {c.d1, M};
        tooltrueup::Outcome out;
        tooltrueup::Trueup(*p, in, out);
        std::vector<double> want = c.out;
        for (int i = 0; i < 4; ++i) want.push_back(5);
        expectNear(values(*p), want);
        EXPECT_EQ(out.unchanged, std::vector<int32_t>{2});  // day 2 has no target
    }
    // On consumption units the targets are the same figures.
    auto q = twoDays({6, 12, 18, 24, 1, 2, 3, 4}, false);
    Inputs in;
    in.IntervalType = modInterval::itDay;
    in.Method = tooltrueup::UsageAndDemand;
    in.Usage = {96, 20};
    in.Demand = {8, 4.0 / 3};
    tooltrueup::Outcome out;
    tooltrueup::Trueup(*q, in, out);
    EXPECT_NEAR(q->Data(4, DemandFlag::Demand, false), 8, 1e-9);
    expectNear(values(*q), {0, 16, 32, 48, 2, 4, 6, 8});
    EXPECT_TRUE(out.unchanged.empty());
}

TEST(TrueupTool, AFailureUndoesEveryInterval) {
    struct Case {
        const char* name;
        bool usage, demand;
        double u2, d2;
        long number;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"load factor 1", true, true, 120, 5, 50000, "The adjusted load factor is = 100%, I am abandoning the calculation!"},
        {"load factor above 1", true, true, 240, 5, 50000, ""},
        {"to zero", true, false, 0, M, 50001, "I can not true-up to a new value of zero."},
        {"from zero", false, true, M, 3, 50001, "I can not true-up from an original value of zero."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool zeros = c.text == std::string("I can not true-up from an original value of zero.");
        auto p = twoDays({1, 2, 3, 4, zeros ? 0.0 : 5, zeros ? 0.0 : 5, zeros ? 0.0 : 5, zeros ? 0.0 : 5});
        std::vector<int16_t> flags(8, 0);
        flags[2] = -1;
        p->CopyInactiveVectorIn(flags);
        const auto before = values(*p);
        Inputs in;
        in.IntervalType = modInterval::itDay;
        in.Method = tooltrueup::UsageAndDemand;
        in.MatchUsage = c.usage;
        in.MatchDemand = c.demand;
        in.Usage = {120, c.u2};
        in.Demand = {8, c.d2};
        tooltrueup::Outcome out;
        try {
            tooltrueup::Trueup(*p, in, out);
            ADD_FAILURE() << "no error";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), c.number);
            if (*c.text) {
                EXPECT_EQ(e.Description(), c.text);
            }
        }
        EXPECT_EQ(out.failedInterval, 2);
        EXPECT_EQ(values(*p), before);
        std::vector<int16_t> after;
        p->CopyInactiveVectorOut(after);
        EXPECT_EQ(after, flags);
    }
}

TEST(TrueupTool, InactiveSamplesKeepTheirValuesAndTakeNoPart) {
    auto p = twoDays({1, 2, 100, 4, 5, 5, 5, 5});
    std::vector<int16_t> flags(8, 0);
    flags[2] = -1;
    p->CopyInactiveVectorIn(flags);
    Inputs in;
    in.IntervalType = modInterval::itDay;
    in.Method = tooltrueup::UsageAndDemand;
    in.MatchUsage = false;
    in.Demand = {8, 5};
    tooltrueup::Outcome out;
    tooltrueup::Trueup(*p, in, out);
    expectNear(values(*p), {2, 4, 100, 8, 5, 5, 5, 5});
}

}  // namespace
