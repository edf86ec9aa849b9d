// The reconciliation computation: shares, the residual, missing data in the
// components and in the system profile, refused rates.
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

TEST(Reconcile, MixedRatesAreRefusedAndNothingChanges) {
    auto a = Profile("A", T0, 900, {30, 30, 30, 30});
    auto b = Profile("B", T0, 3600, {70});
    auto s = Profile("S", T0, 3600, {120});
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { reconcile::Reconcile({a, b}, *s, {}); }), 5);
    EXPECT_FALSE(reconcile::RateMismatch({a, b}, *s).empty());
    EXPECT_EQ(Values(*b), std::vector<double>{70});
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
