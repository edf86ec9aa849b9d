// A profile type's override rows through the record and collection templates:
// listed in key order, each item's UID its profile type.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dataobjects/core/DispatchVariant.h"
#include "dataobjects/entities/Profiles.gen.h"
#include "dataobjects/entities/tests/EngineFixture.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "dataobjects/framework/DboIterator.h"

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

// Each override the enumeration hands out deletes its own row, by both keys.
TEST_P(ProfileOverridesTest, AnEnumeratedOverrideDeletesItsOwnRow) {
    Run("insert into ProfileOverride (ptid, oid, numinclude) values (2, 1, 5), (1, 2, 6), (1, 1, 7)");
    Ptr<IProfileOverrides> overrides = Make<ProfileOverrides, IProfileOverrides>();
    ASSERT_TRUE(overrides);
    Ptr<com::IUnknown> unk;
    ASSERT_EQ(overrides->get__NewEnum(unk.Put()), com::S_OK);
    Ptr<IEnumVARIANT> e = unk.As<IEnumVARIANT>();
    ASSERT_TRUE(e);
    std::vector<Variant> got(3);
    std::uint32_t n = 0;
    ASSERT_EQ(e->Next(3, got.data(), &n), com::S_OK);
    ASSERT_EQ(n, 3u);
    const auto rows = [&] {
        return Scalar("select count(*) from ProfileOverride") + ":" +
               Scalar("select sum(ptid * 10 + oid) from ProfileOverride");
    };
    const struct {
        std::size_t item;
        HRESULT hr;
        std::string left;
    } steps[] = {
        {1, com::S_OK, "2:32"},        // (1, 2) goes; (1, 1) and (2, 1) stay
        {2, com::S_OK, "1:11"},        // then (2, 1)
        {1, DBO_E_NOTSET, "1:11"},     // a row already gone is not found again
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.item);
        Ptr<IProfileOverride> item = Ptr<com::IDispatch>(VariantDispatch(got[step.item])).As<IProfileOverride>();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->Delete(), step.hr);
        EXPECT_EQ(rows(), step.left);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ProfileOverridesTest,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

}  // namespace
