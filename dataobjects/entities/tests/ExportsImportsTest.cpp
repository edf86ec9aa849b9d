// The export and import logs on both back ends: selections, the queue column
// by version, rows by a text key.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/core/tests/FactorArrays.h"
#include "dataobjects/entities/ExportsImports.gen.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using factortest::Date;
using testsupport::Backend;

namespace {

// Runs the tests against a database that Make(version) builds, so a test has to call Make before
// it uses db_ or engine_. There is no SetUp, because the schema version differs from test to test.
// The engine works on the same database through its connect string, while the checks read the
// tables through db_'s own connection.
class ExportsImportsTest : public ::testing::TestWithParam<Backend> {
protected:
    void TearDown() override {
        // The engine is connected to the database, so it is let go first.
        engine_.Reset();
        db_.reset();
    }
    // Can be called again within one test: the engine and database of the earlier call are
    // released before the next database is created.
    void Make(std::int32_t version) {
        engine_.Reset();
        db_.reset();  // its name is the next one's
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_entities_exports", version, {}, &error);
        ASSERT_TRUE(db_) << error;
        dao::Database& d = db_->Sql();
        // Dates bound, stored as the program stores them.
        const double jan = Date(2005, 1, 1, 0, 0), feb = Date(2005, 2, 1, 0, 0), later = Date(2005, 2, 1, 0, 15);
        // Exports 1 and 2 share rid 100 and differ by 15 minutes in their end, so a loose
        // comparison of dates would return both. Export 3 has the dates of export 1 under another
        // rid.
        for (const auto& [eid, rid, end, status] : {std::tuple{1, 100, feb, 0}, std::tuple{2, 100, later, 0},
                                                    std::tuple{3, 200, feb, 1}})
            d.Execute("insert into Export (eid, rid, datestart, dateend, status) values (?, ?, ?, ?, ?)",
                      {Variant(eid), Variant(rid), Variant::Date(jan), Variant::Date(end), Variant(status)});
        // Status 2 occurs under both rids, so a selection by status has to cross them.
        d.Execute("insert into Import (iid, rid, status) values (7, 100, 0), (8, 100, 2), (9, 200, 2)");
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    // Turns a getter with an IDispatch out-parameter into a typed pointer. The caller passes the
    // getter as a callable and names Itf; Attach takes over the reference that the getter handed
    // out.
    template <class Itf, class Get>
    Ptr<Itf> Collection(Get get) {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(get(&d), com::S_OK);
        return Ptr<com::IDispatch>::Attach(d).As<Itf>();
    }
    // Reads past the engine, so a check sees what is stored and not what a record object holds.
    std::string Scalar(const std::string& sql) { return db_->Sql().Scalar(sql).ToString(); }

    // Declared before engine_, so member destruction also ends the engine first.
    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(ExportsImportsTest, SelectionsByRecorderAndExactRangeAndByStatus) {
    Make(135);
    // Joins the ids in the order of the walk, so the expected strings check order as well as
    // content.
    const auto ids = [](IExports* e) {
        return entitytest::WalkItems<IExport>(e, [](IExport* x) {
            Variant v;
            x->get_ExportID(&v);
            return v.ToString();
        });
    };
    EXPECT_EQ(ids(Collection<IExports>([&](auto o) { return engine_->get_Exports(o); }).Get()), "1;2;3;");
    EXPECT_EQ(ids(Collection<IExports>([&](auto o) {
                  // Export 1 alone fits: export 2 ends at 00:15 instead of 00:00, and export 3 has
                  // rid 200.
                  return engine_->get_ExportsByRIDDates(Variant(std::int32_t{100}),
                                                        Variant::Date(Date(2005, 1, 1, 0, 0)),
                                                        Variant::Date(Date(2005, 2, 1, 0, 0)), o);
              }).Get()),
              "1;")
        << "the exact range only";
    com::IDispatch* d = nullptr;
    // A text that is no date has to be refused with an error, not answered with an empty
    // selection.
    EXPECT_EQ(engine_->get_ExportsByRIDDates(Variant(std::int32_t{100}), Variant("no date"), Variant::Date(1.0), &d),
              DBO_E_BADVALUE);
    const auto imports = [](IImports* i) {
        return entitytest::WalkItems<IImport>(i, [](IImport* x) {
            Variant v;
            x->get_ImportID(&v);
            return v.ToString();
        });
    };
    EXPECT_EQ(imports(Collection<IImports>([&](auto o) {
                  return engine_->get_ImportsByStatus(Variant(std::int32_t{2}), o);
              }).Get()),
              "8;9;");
    EXPECT_EQ(imports(Collection<IImports>([&](auto o) {
                  // An empty Variant lifts the filter, so import 7 with status 0 comes too.
                  return engine_->get_ImportsByStatus(Variant(), o);
              }).Get()),
              "7;8;9;")
        << "no status";
    Ptr<IImport> one;
    // The key is given as text although iid was stored as a number; status 2 below confirms that
    // row 8 was found.
    ASSERT_EQ(Collection<IImports>([&](auto o) { return engine_->get_Imports(o); })->get_Item(Variant("8"), one.Put()),
              com::S_OK);
    Variant status;
    one->get_Status(&status);
    EXPECT_EQ(status.ToInt32(), 2);
}

TEST_P(ExportsImportsTest, TheQueueColumnFromVersion120) {
    // One version on each side of 120. The client calls are the same for both, and the check of
    // the stored column alone depends on the version.
    for (std::int32_t version : {119, 135}) {
        SCOPED_TRACE(version);
        engine_.Reset();
        db_.reset();  // its name is the next one's
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_entities_exports");
        Make(version);
        Ptr<IExport> e;
        ASSERT_EQ(Collection<IExports>([&](auto o) { return engine_->get_Exports(o); })
                      ->get_Item(Variant(std::int32_t{1}), e.Put()),
                  com::S_OK);
        ASSERT_EQ(e->Edit(), com::S_OK);
        ASSERT_EQ(e->put_Status(Variant(std::int32_t{5})), com::S_OK);
        // Setting the queue has to succeed at version 119 too, and must not keep Update from
        // saving the status.
        ASSERT_EQ(e->put_QueueID(Variant(std::int32_t{120})), com::S_OK);
        ASSERT_EQ(e->Update(), com::S_OK);
        EXPECT_EQ(Scalar("select status from Export where eid = 1"), "5");
        if (version >= 120) {
            EXPECT_EQ(Scalar("select eqid from Export where eid = 1"), "120");
        }
        Variant q;
        // Read from the same object after Update, without reloading, so 120 is expected at both
        // versions.
        e->get_QueueID(&q);
        EXPECT_EQ(q.ToInt32(), 120) << "kept as the client put it";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ExportsImportsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
