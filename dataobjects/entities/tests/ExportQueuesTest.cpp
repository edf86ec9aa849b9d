// Export queues and their groups on both back ends: the queues of a recorder
// through a customer group, the columns of each database version, the groups
// attached to a queue.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/entities/ExportQueues.gen.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using testsupport::Backend;

namespace {

// Checks export queues against a small set of hand-written rows, once per back end. Each test
// first calls Make, which builds the database at a given version, fills it and points a new engine
// at it. The tests then go through the engine's COM objects to list, edit or clear, and compare
// the outcome with names in listing order or with values read straight from the tables. The
// expected strings depend on the ids and names Make inserts, so a changed row there changes the
// results below.
class ExportQueuesTest : public ::testing::TestWithParam<Backend> {
protected:
    // The engine holds a connect string to the database, so it is released before the database
    // goes. The members are declared in the same spirit: engine_ comes last and is therefore
    // destroyed first.
    void TearDown() override {
        engine_.Reset();
        db_.reset();
    }
    // The schema at the version with the queue columns it has, and rows.
    void Make(std::int32_t version) {
        // The same order as in TearDown, needed here because a test may call Make several times.
        engine_.Reset();
        db_.reset();  // its name is the next one's
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_entities_queues", version, {}, &error);
        ASSERT_TRUE(db_) << error;
        dao::Database& d = db_->Sql();
        d.Execute("insert into Customer (cid, custid) values (1, 'C1'), (2, 'C2')");
        d.Execute("insert into Account (aid, cid, acctid) values (10, 1, 'A10'), (20, 2, 'A20')");
        d.Execute("insert into Recorder (rid, recid, aid) values (100, 'R100', 10), (200, 'R200', 20)");
        // A customer group named with ] and ', and a recorder group of the other recorder.
        d.Execute("insert into GroupHdr (gid, name, type) values (500, 'key]''s', 2), (501, 'other', 1)");
        // What elementid refers to differs by group: 500 holds customer 1, while 501 holds
        // recorder 200 itself.
        d.Execute("insert into GroupElement (gid, elementid) values (500, 1), (501, 200)");
        d.Execute("insert into ExportQueue (eqid, name, includeall) values (120, 'by customer', 0), "
                  "(50, 'low all', 1), (130, 'all', 1), (140, 'other recorder', 0), (150, 'no group', 0)");
        // Group 777 has no GroupHdr row, so queue 120 has one group with a name and one without.
        d.Execute("insert into ExportQueueGroup (eqid, gid) values (120, 500), (140, 501), (120, 777)");
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    // The getter hands over a reference, which Attach takes on without adding another.
    Ptr<IExportQueues> Queues() {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(engine_->get_ExportQueues(&d), com::S_OK);
        return Ptr<com::IDispatch>::Attach(d).As<IExportQueues>();
    }
    // The names of the queues a collection lists, in order.
    static std::string Names(IExportQueues* queues) {
        return entitytest::WalkItems<IExportQueue>(queues, [](IExportQueue* q) {
            Variant v;
            q->get_Name(&v);
            return v.ToString();
        });
    }
    // Asks the database directly rather than the engine's objects, so it shows what an Update or a
    // clear really stored.
    std::string Scalar(const std::string& sql) { return db_->Sql().Scalar(sql).ToString(); }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(ExportQueuesTest, TheQueuesOfARecorderThroughItsCustomersGroup) {
    Make(135);
    EXPECT_EQ(Names(Queues().Get()), "all;by customer;low all;no group;other recorder;");
    com::IDispatch* d = nullptr;
    // Created from the class information instead of the engine's property, giving a collection
    // whose recorder can be set before it is first walked.
    ASSERT_EQ(ExportQueues::Info().create(engine_.Get(), &d), com::S_OK);
    Ptr<IExportQueues> mine = Ptr<com::IDispatch>::Attach(d).As<IExportQueues>();
    static_cast<ExportQueues*>(mine.Get())->SetRecorder(100);
    // Recorder 100 belongs to account 10, that to customer 1, who is in group 500, which queue 120
    // carries. Queue 130 comes in by includeall. Queue 150 has neither a group nor includeall, so
    // no recorder gets it.
    EXPECT_EQ(Names(mine.Get()), "all;by customer;") << "queue 50 includes all but lies below 100";
    // The collection already walked is given another recorder, so the next walk must select anew.
    // Recorder 200 is itself in group 501, which leads to queue 140.
    static_cast<ExportQueues*>(mine.Get())->SetRecorder(200);
    EXPECT_EQ(Names(mine.Get()), "all;other recorder;");
}

TEST_P(ExportQueuesTest, TheGroupsOfAQueueWithTheirNames) {
    Make(135);
    Ptr<IExportQueue> q;
    ASSERT_EQ(Queues()->get_Item(Variant(std::int32_t{120}), q.Put()), com::S_OK);
    Ptr<IExportQueueGroups> groups, again;
    ASSERT_EQ(q->get_ExportQueueGroups(groups.Put()), com::S_OK);
    ASSERT_EQ(q->get_ExportQueueGroups(again.Put()), com::S_OK);
    // Asking a queue twice for its groups must give the same object.
    EXPECT_EQ(groups.Get(), again.Get());
    const std::string names = entitytest::WalkItems<IExportQueueGroup>(groups.Get(), [](IExportQueueGroup* g) {
        Variant name;
        g->get_GroupName(&name);
        return name.IsNull() ? std::string("null") : name.ToString();
    });
    // The missing group header gives a Null name but does not drop the row from the list.
    EXPECT_EQ(names, "key]'s;null;");
    // Clearing removes the queue's groups only, also where there are none.
    ASSERT_EQ(q->ClearAllGroups(), com::S_OK);
    // Of the three rows, the two of queue 120 go and the one of queue 140 stays.
    EXPECT_EQ(Scalar("select count(*) from ExportQueueGroup"), "1");
    ASSERT_EQ(q->ClearAllGroups(), com::S_OK);
    // With the table gone the delete cannot run, and the call must report that instead of
    // succeeding as it did with no rows.
    dao::Database(db_->ConnectString()).Execute("drop table ExportQueueGroup");
    EXPECT_EQ(q->ClearAllGroups(), DBO_E_FAIL);
}

TEST_P(ExportQueuesTest, EachVersionReadsAndWritesTheColumnsItHas) {
    struct Case {
        std::int32_t version;
        bool timing, fileOrg, adjustment;
    };
    // Version 119 has none of the three columns, 121 has only the timing, and 135 has all of them.
    for (const Case& c : {Case{121, true, false, false}, Case{135, true, true, true}, Case{119, false, false, false}}) {
        SCOPED_TRACE(c.version);
        engine_.Reset();
        db_.reset();  // its name is the next one's
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_entities_queues");
        Make(c.version);
        Ptr<IExportQueue> q;
        ASSERT_EQ(Queues()->get_Item(Variant(std::int32_t{130}), q.Put()), com::S_OK);
        ASSERT_EQ(q->Edit(), com::S_OK);
        ASSERT_EQ(q->put_Description(Variant("changed")), com::S_OK);
        // These puts and the Update must succeed at each version, even where the table has no
        // column for the value.
        ASSERT_EQ(q->put_Timing(Variant(std::int32_t{2})), com::S_OK);
        ASSERT_EQ(q->put_FileOrganization(Variant(std::int32_t{5})), com::S_OK);
        ASSERT_EQ(q->put_AdjustmentFactor(Variant(1.5)), com::S_OK);
        ASSERT_EQ(q->Update(), com::S_OK);
        EXPECT_EQ(Scalar("select description from ExportQueue where eqid = 130"), "changed");
        // The column is queried only where the version has it, as naming a missing column would
        // make the query itself fail.
        if (c.timing) {
            EXPECT_EQ(Scalar("select Timing from ExportQueue where eqid = 130"), "2");
        }
        if (c.fileOrg) {
            EXPECT_EQ(Scalar("select FileOrg from ExportQueue where eqid = 130"), "5");
        }
        if (c.adjustment) {
            EXPECT_EQ(Scalar("select AdjFactor from ExportQueue where eqid = 130"), "1.5");
        }
        Ptr<IExportQueue> read;
        ASSERT_EQ(Queues()->get_Item(Variant(std::int32_t{130}), read.Put()), com::S_OK);
        Variant v;
        read->get_Timing(&v);
        // A value put at a version without its column is not kept: at 119 the timing set to 2
        // reads back Empty.
        EXPECT_EQ(v.IsEmpty() ? std::string("empty") : v.ToString(), c.timing ? "2" : "empty");
        read->get_FileOrganization(&v);
        EXPECT_EQ(v.IsEmpty() ? std::string("empty") : v.ToString(), c.fileOrg ? "5" : "empty");
    }
}

// The back end's name becomes the test's suffix, so it must be unique and made of characters
// GoogleTest accepts in names.
INSTANTIATE_TEST_SUITE_P(Backends, ExportQueuesTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
