/*
 * Checks that matching a planned request gives it an engine whose range is in the local time of
 * the request's zone. The request goes into the plan first, Plan() runs next, and
 * match_channel_specifiers then sets the subEngine that Engine() reads.
 */
#include <gtest/gtest.h>

#include <string>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/intervals/ChannelRequests.h"
#include "dataobjects/entities/tests/engine/RequestEngine.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/tests/PlanningFixture.h"

namespace {

using intervals::ChannelRequest;
using intervals::kHalfSecond;
using intervalstest::Date;
using storeenginetest::Engine;

class Planning : public intervalstest::PlanningFixture {};

INSTANTIATE_TEST_SUITE_P(Backends, Planning,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& p) { return std::string(testsupport::BackendName(p.param)); });

TEST_P(Planning, AMatchedRequestInAZoneGivesItsEngineTheZonesLocalRange) {
    ChannelRequest r;
    r.SetSpec("1");
    r.defaultRid = 100;
    r.timeZone = 5;
    // The request's range is in GMT. In July Eastern time is four hours behind, so 04:00 GMT is
    // local midnight, and the engine must show 1 to 2 July with daylight set to 1.
    r.start = Date(2005, 7, 1, 4);
    r.end = Date(2005, 7, 2, 4);
    intervals::AddChannelRequest(plan_, r);
    ASSERT_EQ(Plan(false), com::S_OK);
    ASSERT_EQ(store_.planner.match_channel_specifiers({&r}, nullptr), com::S_OK);
    ASSERT_NE(r.subEngine, nullptr);
    EXPECT_EQ(Engine(r)->locale, 5);
    EXPECT_NEAR(Engine(r)->dtstart(), Date(2005, 7, 1), kHalfSecond);
    EXPECT_NEAR(Engine(r)->dtend(), Date(2005, 7, 2), kHalfSecond);
    EXPECT_EQ(r.daylight, 1);
    EXPECT_EQ(r.state, 1);
}

}  // namespace
