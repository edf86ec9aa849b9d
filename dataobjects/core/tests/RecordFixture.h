#pragma once
// A fresh metering database on each back end with a storage connection to it;
// the schema is generated from the record classes at the version a test asks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataobjects/core/testing/Schema.h"
#include "platform/testing/TestDatabases.h"
#include "storage/sulkan3.h"

namespace recordtest {

using testsupport::Backend;

class RecordFixture : public ::testing::TestWithParam<Backend> {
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
        conn_.reset();
        db_.reset();
    }
    // For the next case of a table (Schema makes its database).
    void Fresh() {
        TearDown();
        SetUp();
    }
    void Schema(int version, const tessor::testing::SchemaOptions& options = {}) {
        std::string error;
        // The old database goes first: the new one takes its name.
        conn_.reset();
        db_.reset();
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_tessor_rec", version, options, &error);
        ASSERT_TRUE(db_) << error;
        conn_ = std::make_unique<SL_CONNECT>(&env_);
        ASSERT_EQ(conn_->connect(db_->ConnectString().c_str()), 1) << env_.get_error_text();
    }
    // Test rows, written as the test gives them.
    void Run(const std::string& sql) {
        SL_STATEMENT s(conn_.get(), 0, 1, 0);
        ASSERT_EQ(s.execute_no_fmt(sql.c_str()), 1) << sql << ": " << env_.get_error_text();
    }
    bool pg() const { return GetParam() == Backend::Postgres; }

    SL_ENVIRON env_;
    std::unique_ptr<testsupport::FreshDatabase> db_;
    std::unique_ptr<SL_CONNECT> conn_;
};

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return testsupport::BackendName(info.param);
}

}  // namespace recordtest
