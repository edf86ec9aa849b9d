// A user's type, a column databases have from version 127: read and saved
// there, Null and never written below, on both back ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/entities/SystemUsers.gen.h"
#include "platform/dao/Dao.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Ptr;
using testsupport::Backend;

namespace {

// Checks that one entity class works with databases on either side of a schema change. For each
// version the test builds a database, inserts a user with SQL, then reads and saves that user
// through a DataEngine connected to it. The database is made here without the shared engine
// fixture, because the schema version has to vary within a test.
class SystemUserTypeTest : public ::testing::TestWithParam<Backend> {};

TEST_P(SystemUserTypeTest, TheUserTypeIsReadAndSavedFromVersion127Only) {
    // 126 is the last version without the column and 127 the first with it. The version is part of
    // the database name, so the two passes use separate databases.
    for (const std::int32_t version : {126, 127}) {
        SCOPED_TRACE(version);
        testsupport::FreshDatabase db(GetParam(), "kb_usertype" + std::to_string(version));
        std::string error;
        ASSERT_TRUE(tessor::testing::CreateSchema(db.ConnectString(), version, {}, &error)) << error;
        dao::Database d(db.ConnectString());
        // Naming UserType in the insert would fail below 127, where the column does not exist.
        if (version >= 127)
            d.Execute("insert into SystemUser (username, entityid, UserType) values ('alice', 7, 2)");
        else
            d.Execute("insert into SystemUser (username, entityid) values ('alice', 7)");
        auto engine = com::Counted<DataEngine>::Create();
        ASSERT_EQ(engine->put_MainConnectString(db.ConnectString()), com::S_OK);
        com::IDispatch* got = nullptr;
        ASSERT_EQ(engine->get_SystemUsers(&got), com::S_OK);
        Ptr<ISystemUsers> users = Ptr<com::IDispatch>::Attach(got).As<ISystemUsers>();
        Ptr<ISystemUser> user;
        ASSERT_EQ(users->get_Item(Variant("alice"), user.Put()), com::S_OK);
        Variant type;
        // Reading succeeds in both versions; below 127 the missing column shows as Null and not as
        // an error.
        ASSERT_EQ(user->get_UserType(&type), com::S_OK);
        if (version >= 127) {
            EXPECT_EQ(type.ToInt32(), 2);
        } else {
            EXPECT_TRUE(type.IsNull());
        }

        ASSERT_EQ(user->Edit(0), com::S_OK);
        // Below 127 this put and the later Update still answer S_OK, and the value goes nowhere.
        // The full name is put as well, so that the save has a column to write in either version.
        ASSERT_EQ(user->put_UserType(Variant(std::int32_t{3})), com::S_OK);
        ASSERT_EQ(user->put_FullName(Variant("Alice B")), com::S_OK);
        ASSERT_EQ(user->Update(), com::S_OK);
        EXPECT_EQ(d.Scalar("select fullname from SystemUser where entityid = 7").ToString(), "Alice B");
        if (version >= 127) {
            EXPECT_EQ(d.Scalar("select UserType from SystemUser where entityid = 7").ToInt32(), 3);
        }
    }
    // A user made directly, with no engine behind it, has no database version to go by and answers
    // DBO_E_NOTSET.
    Ptr<ISystemUser> unlinked = Ptr<ISystemUser>::Attach(new com::Counted<SystemUser>());
    Variant type;
    EXPECT_EQ(unlinked->get_UserType(&type), DBO_E_NOTSET);
}

INSTANTIATE_TEST_SUITE_P(Backends, SystemUserTypeTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
