// A profile type's override rows through the record and collection templates:
// listed in key order, each item's UID its profile type.
#include <gtest/gtest.h>

#include <string>

#include "dataobjects/entities/Profiles.gen.h"
#include "dataobjects/entities/tests/EngineFixture.h"
#include "dataobjects/entities/tests/WalkItems.h"

using namespace tessor;
using com::Ptr;

namespace {

class ProfileOverridesTest : public entitytest::EngineFixture {};

TEST_P(ProfileOverridesTest, TheRowsAreListedInKeyOrderWithTheirProfileTypeAsUID) {
    Run("insert into ProfileOverride (ptid, oid, numinclude) values (2, 1, 5), (1, 2, 6), (1, 1, 7)");
    Ptr<IProfileOverrides> overrides = Make<ProfileOverrides, IProfileOverrides>();
    ASSERT_TRUE(overrides);
    EXPECT_EQ(entitytest::WalkItems<IProfileOverride>(overrides.Get(),
                                                      [](IProfileOverride* o) {
                                                          std::int32_t uid = -1;
                                                          o->get_UID(&uid);
                                                          return std::to_string(uid);
                                                      }),
              "1;1;2;");
    // No table number: the collection hands out no new ids.
    std::int32_t ids = -1;
    EXPECT_EQ(overrides->get_NewIDs(1, &ids), DBO_E_FAIL);
}

INSTANTIATE_TEST_SUITE_P(Backends, ProfileOverridesTest,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

}  // namespace
