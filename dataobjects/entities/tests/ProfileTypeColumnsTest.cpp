// The calculation engine's own read of a profile type takes the columns later
// versions add only from the version the record schema gives each, on both
// back ends: a database whose table already holds them (an upgrade left half
// done) reads them as null below that version, and their exact values from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/calc/ProfileTables.h"
#include "dataobjects/core/Records.h"
#include "dataobjects/core/testing/Schema.h"
#include "platform/testing/TestDatabases.h"
#include "storage/sulkan3.h"

using namespace tessor;
using testsupport::Backend;

namespace {

struct Case {
    Backend backend;
    std::int32_t version;
};

// The first version of each newer column of a profile type and the one below.
std::vector<Case> Cases() {
    std::vector<Case> out;
    for (Backend backend : {Backend::Sqlite, Backend::Postgres})
        for (std::int32_t version : {108, 109, 119, 120}) out.push_back({backend, version});
    return out;
}

class ProfileTypeColumns : public ::testing::TestWithParam<Case> {};

TEST_P(ProfileTypeColumns, NewerColumnsAreReadOnlyFromTheirVersion) {
    const Case& c = GetParam();
    tessor::testing::SchemaOptions options;
    options.newerColumns = true;
    std::string error;
    std::unique_ptr<testsupport::FreshDatabase> db = tessor::testing::FreshSchemaDatabase(
        c.backend, "kb_profile_type_columns_" + std::to_string(c.version), c.version, options, &error);
    ASSERT_TRUE(db) << error;
    const double adjustmin = 0.1 + 0.2, adjustmax = 1.0 / 3;
    db->Sql().Execute("insert into ProfileType (ptid, numinclude, adjustoffset, adjustmin, adjustmax, outseed) "
                      "values (7, 10, 1800, ?, ?, 5)",
                      {Variant(adjustmin), Variant(adjustmax)});

    SL_ENVIRON env;
    env.display_errors(0);
    SL_CONNECT connection(&env);
    ASSERT_EQ(connection.connect(db->ConnectString().c_str()), 1) << env.get_error_text();
    ProfileTypeParameters p;
    ASSERT_EQ(LoadProfileType(&connection, 7, p), ProfileTypeRead::Read);
    EXPECT_EQ(p.numinclude, 10);

    using C = ProfileTypeRecordColumns;
    const RecordClass* cls = FindRecordClass("ProfileTypeRecord");
    ASSERT_NE(cls, nullptr);
    const auto has = [&](unsigned short column) { return RecordClass::Declares(cls->columns[column], c.version); };
    EXPECT_EQ(p.adjustoffset.null, !has(C::adjustoffset));
    EXPECT_EQ(p.adjustmin.null, !has(C::adjustmin));
    EXPECT_EQ(p.adjustmax.null, !has(C::adjustmax));
    EXPECT_EQ(p.outseed.null, !has(C::outseed));
    if (has(C::adjustoffset)) {
        EXPECT_EQ(p.adjustoffset.value, 1800);
    }
    if (has(C::outseed)) {
        EXPECT_EQ(p.outseed.value, 5);
    }
    // Bit for bit, as stored.
    if (has(C::adjustmin)) {
        EXPECT_EQ(std::memcmp(&p.adjustmin.value, &adjustmin, sizeof adjustmin), 0);
    }
    if (has(C::adjustmax)) {
        EXPECT_EQ(std::memcmp(&p.adjustmax.value, &adjustmax, sizeof adjustmax), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ProfileTypeColumns, ::testing::ValuesIn(Cases()), [](const auto& info) {
    return "v" + std::to_string(info.param.version) + "_" + testsupport::BackendName(info.param.backend);
});

}  // namespace
