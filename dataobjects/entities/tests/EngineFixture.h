#pragma once
// A fresh metering database at schema 135 on the back end of the test, an
// engine on it, and shortcuts for the tests to write and read rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/framework/DboIterator.h"
#include "platform/testing/TestDatabases.h"

namespace entitytest {

class EngineFixture : public ::testing::TestWithParam<testsupport::Backend> {
protected:
    virtual std::int32_t Version() const { return 135; }
    void SetUp() override {
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_entities_h45", Version(), {}, &error);
        ASSERT_TRUE(db_) << error;
        engine_ = com::Counted<tessor::DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    void TearDown() override {
        engine_.Reset();
        db_.reset();
    }
    // On the test's one connection (FreshDatabase::Sql), not one a statement.
    void Run(const std::string& sql) { db_->Sql().Execute(sql); }
    std::string Scalar(const std::string& sql) { return db_->Sql().Scalar(sql).ToString(); }
    // The object an engine getter hands out, as the interface I.
    template <class I>
    com::Ptr<I> Got(tessor::HRESULT (tessor::DataEngine::*getter)(com::IDispatch**)) {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(((*engine_.Get()).*getter)(&d), com::S_OK);
        return d ? com::Ptr<com::IDispatch>::Attach(d).As<I>() : com::Ptr<I>();
    }
    // A new object of the generated class C linked to the engine, as I.
    template <class C, class I>
    com::Ptr<I> Make() {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(C::Info().create(engine_.Get(), &d), com::S_OK);
        return com::Ptr<com::IDispatch>::Attach(d).As<I>();
    }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    com::Ptr<com::Counted<tessor::DataEngine>> engine_;
};

// The item a walk over the collection stands on after the move from its
// first row (MoveNext: the second), taken once the walk has ended; null when
// it cannot be had.
template <class Item, class Collection>
com::Ptr<Item> WalkedItem(Collection* c, tessor::HRESULT (tessor::IIterator::*move)()) {
    com::Ptr<tessor::IIterator> it;
    if (c->get_NewIterator(it.Put()) != com::S_OK || it->Begin() != com::S_OK || ((*it.Get()).*move)() != com::S_OK)
        return {};
    com::IDispatch* d = nullptr;
    if (it->get_Item(&d) != com::S_OK) return {};
    it->End();
    return com::Ptr<com::IDispatch>::Attach(d).As<Item>();
}

inline std::string BackendName(const ::testing::TestParamInfo<testsupport::Backend>& info) {
    return std::string(testsupport::BackendName(info.param));
}

}  // namespace entitytest
