// The reconciliation computation: shares, the residual, missing data in the
// components and in the system profile, profiles at different rates.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/tools/frmToolReconciliationCalc.h"
#include "app/tools/tests/ToolsTestSupport.h"
#include "platform/testing/TestSupport.h"

using namespace toolstest;

namespace {
}

TEST(Reconcile, SharesAndResidualTable) {
    struct Case {
        std::vector<double> a, b, system;
        bool zeroMissing;
        std::vector<double> ea, eb, residual;
    };
    const Case cases[] = {
        {{30}, {70}, {120}, false, {36}, {84}, {20}},
        {{100}, {-20}, {90}, false, {112.5}, {-22.5}, {10}},
        {{0}, {0}, {50}, false, {0}, {0}, {0}},
        // One component missing: every component there is missing, or the others share it all.
        {{30, M}, {70, 10}, {120, 40}, false, {36, M}, {84, M}, {20, M}},
        {{30, M}, {70, 10}, {120, 40}, true, {36, M}, {84, 40}, {20, M}},
        // The system missing: missing, or taken as 0.
        {{30, 5}, {70, 5}, {120, M}, false, {36, M}, {84, M}, {20, M}},
        {{30, 5}, {70, 5}, {120, M}, true, {36, 0}, {84, 0}, {20, -10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system.size() * 10 + c.zeroMissing);
        auto a = Profile("A", T0, 3600, c.a);
        auto b = Profile("B", T0, 3600, c.b);
        auto s = Profile("S", T0, 3600, c.system);
        reconcile::Options o;
        o.saveResidual = true;
        o.zeroMissing = c.zeroMissing;
        auto out = reconcile::Reconcile({a, b}, *s, o);
        EXPECT_EQ(Values(*a), c.ea);
        EXPECT_EQ(Values(*b), c.eb);
        ASSERT_TRUE(out.residual);
        EXPECT_EQ(Values(*out.residual), c.residual);
        EXPECT_EQ(out.residual->Title1, "Residual");
        EXPECT_EQ(out.components.Count(), 2);
    }
}

TEST(Reconcile, SystemOutOfRangeFollowsTheMissingOption) {
    auto a = Profile("A", T0, 3600, {30, 30});
    auto b = Profile("B", T0, 3600, {70, 70});
    auto s = Profile("S", T0, 3600, {120});
    reconcile::Options o;
    reconcile::Reconcile({a, b}, *s, o);
    EXPECT_EQ(Values(*a), (std::vector<double>{36, M}));
}

TEST(Reconcile, InactiveComponentSampleKeepsItsValueButCountsInTheSums) {
    auto a = Profile("A", T0, 3600, {30});
    auto b = Profile("B", T0, 3600, {70});
    a->CopyInactiveVectorIn({-1});
    auto s = Profile("S", T0, 3600, {120});
    reconcile::Options o;
    o.saveResidual = true;
    auto out = reconcile::Reconcile({a, b}, *s, o);
    EXPECT_EQ(Values(*a), std::vector<double>{30});
    EXPECT_EQ(Values(*b), std::vector<double>{84});
    EXPECT_EQ(Values(*out.residual), std::vector<double>{30});  // the value it copied there
}

// Profiles at different rates: each is read at its own sample for a time, each
// component adjusted at its own time stamps, the residual made from the first
// component of the finest rate. Quarter-hour profiles here begin 45 minutes
// before the hour that ends at T0, so four of their samples fall in each hour.
TEST(Reconcile, MixedRatesTable) {
    constexpr int Q = 900, H = 3600;
    const double q0 = T0 - 3 * Q / 86400.0;
    struct Component {
        int32_t rate;
        std::vector<double> values;
        std::vector<int16_t> inactive;  // empty: all active
        std::vector<double> expected;
    };
    struct Case {
        const char* name;
        std::vector<Component> components;
        int32_t systemRate;
        std::vector<double> system;
        bool zeroMissing;
        size_t residualFrom;  // the component the residual copies
        std::vector<double> residual;
    };
    const Case cases[] = {
        // An hourly system over two quarter-hour components: every quarter reads the hour's 60.
        // Sums 40 each quarter, residual 20, every value times 1.5.
        {"coarser system",
         {{Q, {10, 20, 30, 40}, {}, {15, 30, 45, 60}}, {Q, {30, 20, 10, 0}, {}, {45, 30, 15, 0}}},
         H, {60}, false, 0, {20, 20, 20, 20}},
        // Hourly H first, then quarter-hour F and G on a quarter-hour system. F and G see H's 100 in
        // every quarter: sums 120, 160, 200, 240 against 180, 200, 300, 360. H is adjusted once, at
        // T0, where F and G read their fourth samples: 100 x 360 / 240 = 150. The residual is F's.
        {"15 and 60 minutes",
         {{H, {100}, {}, {150}},
          {Q, {20, 40, 60, 80}, {}, {30, 50, 90, 120}},
          {Q, {0, 20, 40, 60}, {}, {0, 25, 60, 90}}},
         Q, {180, 200, 300, 360}, false, 1, {60, 40, 100, 120}},
        // Quarter-hour A (missing at 2 and 8, inactive at 4) and hourly B on an hourly system of
        // 150 and 80. Hour 1: sums 20 + 80 = 100, so A's quarters become 30 (residual 50) and B,
        // read with A's fourth sample (inactive: it still counts), 120. A's missing and inactive
        // samples keep their values, the residual the ones it copied. Hour 2: 10 + 30 = 40 against
        // 80, so A 20 (residual 40); B reads A's missing eighth sample: missing in the result.
        {"missing and inactive, missing in the result",
         {{Q, {20, M, 20, 20, 10, 10, 10, M}, {0, 0, 0, -1, 0, 0, 0, 0}, {30, M, 30, 20, 20, 20, 20, M}},
          {H, {80, 30}, {}, {120, M}}},
         H, {150, 80}, false, 0, {50, M, 50, 20, 40, 40, 40, M}},
        // As above with missing data as zeros: B's second hour takes the whole 80.
        {"missing and inactive, missing as zeros",
         {{Q, {20, M, 20, 20, 10, 10, 10, M}, {0, 0, 0, -1, 0, 0, 0, 0}, {30, M, 30, 20, 20, 20, 20, M}},
          {H, {80, 30}, {}, {120, 80}}},
         H, {150, 80}, true, 0, {50, M, 50, 20, 40, 40, 40, M}},
    };
    auto expectValues = [](const std::vector<double>& actual, const std::vector<double>& expected) {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            if (expected[i] == M) EXPECT_EQ(actual[i], M) << i;
            else EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<clsLoadshapeRef> components;
        for (const Component& k : c.components) {
            auto p = Profile(std::string(1, static_cast<char>('A' + components.size())), k.rate == Q ? q0 : T0,
                             k.rate, k.values);
            if (!k.inactive.empty()) p->CopyInactiveVectorIn(k.inactive);
            components.push_back(p);
        }
        auto s = Profile("S", c.systemRate == Q ? q0 : T0, c.systemRate, c.system);
        reconcile::Options o;
        o.saveResidual = true;
        o.zeroMissing = c.zeroMissing;
        auto out = reconcile::Reconcile(components, *s, o);
        for (size_t i = 0; i < components.size(); ++i) {
            SCOPED_TRACE(i);
            expectValues(Values(*components[i]), c.components[i].expected);
        }
        ASSERT_TRUE(out.residual);
        EXPECT_EQ(out.residual->SampleRate(), components[c.residualFrom]->SampleRate());
        EXPECT_EQ(out.residual->StartTime(), components[c.residualFrom]->StartTime());
        expectValues(Values(*out.residual), c.residual);
        EXPECT_EQ(Values(*s), c.system);
    }
}

TEST(Reconcile, NewProfilesLeaveTheComponentsAndTheAlertLists) {
    auto a = Profile("A", T0, 3600, {30, M});
    auto b = Profile("B", T0, 3600, {70, 1});
    auto s = Profile("S", T0, 3600, {120, 2});
    reconcile::Options o;
    o.newProfiles = true;
    o.missingDataAlert = true;
    o.missingDataPercent = 0;
    auto out = reconcile::Reconcile({a, b}, *s, o);
    EXPECT_EQ(Values(*a), (std::vector<double>{30, M}));
    ASSERT_EQ(out.components.Count(), 2);
    EXPECT_NE(out.components.Item(1), a);
    EXPECT_EQ(Values(*out.components.Item(1)), (std::vector<double>{36, M}));
    EXPECT_EQ(Values(*out.components.Item(2)), (std::vector<double>{84, M}));
    EXPECT_FALSE(out.components.Item(1)->Source());
    // Both end with a missing sample; each is listed and still saved.
    EXPECT_NE(out.errors.find(" -- Greater than 0% missing data.\r\n"), std::string::npos);
    EXPECT_EQ(std::count(out.errors.begin(), out.errors.end(), '\n'), 2);
    EXPECT_FALSE(out.residual);
}
