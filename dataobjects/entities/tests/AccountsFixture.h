#pragma once
// A metering database for the account-side entity classes on each back end:
// the schema generated from the record classes at a version.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/framework/Dbo.h"
#include "platform/testing/TestDatabases.h"
#include "storage/sulkan3.h"

namespace accountstest {

using testsupport::Backend;

// The text of a Variant, "<empty>" or "<null>" for those.
inline std::string Text(const Variant& v) {
    if (v.IsEmpty()) return "<empty>";
    if (v.IsNull()) return "<null>";
    return v.ToString();
}

class AccountsDatabase : public ::testing::TestWithParam<Backend> {
protected:
    // The database is made by Schema, which every test calls first: made
    // there, a PostgreSQL database is one copy of the schema's template, not
    // an empty database dropped again for the copy.
    void SetUp() override {
        env_.display_errors(0);
        env_.display_warnings(0);
        env_.display_info(0);
    }
    void TearDown() override {
        engine_.Reset();
        conn_.reset();
        db_.reset();
    }
    void Fresh() {
        TearDown();
        SetUp();
    }
    // The schema at the version; with `newerColumns` its tables also hold the
    // columns later versions add.
    void Schema(int version, bool newerColumns = false) {
        std::string error;
        // The old database goes first: the new one takes its name.
        engine_.Reset();
        conn_.reset();
        db_.reset();
        tessor::testing::SchemaOptions o;
        o.newerColumns = newerColumns;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_tessor_acct", version, o, &error);
        ASSERT_TRUE(db_) << error;
        conn_ = std::make_unique<SL_CONNECT>(&env_);
        ASSERT_EQ(conn_->connect(db_->ConnectString().c_str()), 1) << env_.get_error_text();
    }
    void Run(const std::string& sql) {
        SL_STATEMENT s(conn_.get(), 0, 1, 0);
        ASSERT_EQ(s.execute_no_fmt(sql.c_str()), 1) << sql << ": " << env_.get_error_text();
    }
    const std::string& ConnectString() const { return db_->ConnectString(); }

    // An engine on the database (after Schema).
    tessor::DataEngine* Engine() {
        if (!engine_) {
            engine_ = com::Counted<tessor::DataEngine>::Create();
            EXPECT_EQ(engine_->put_MainConnectString(ConnectString()), com::S_OK);
        }
        return engine_.Get();
    }
    // A collection as a parent makes it: linked, parent key given; the
    // caller holds the only reference.
    template <class C>
    com::Ptr<C> Collection(std::int32_t parentKey = -1) {
        C* slot = nullptr;
        EXPECT_EQ(tessor::CreateChild<C>(Engine(), &slot, nullptr), com::S_OK);
        slot->SetParentKey(parentKey);
        return com::Ptr<C>::Attach(slot);
    }

    SL_ENVIRON env_;
    std::unique_ptr<testsupport::FreshDatabase> db_;
    std::unique_ptr<SL_CONNECT> conn_;
    com::Ptr<com::Counted<tessor::DataEngine>> engine_;
};

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return testsupport::BackendName(info.param);
}

}  // namespace accountstest
