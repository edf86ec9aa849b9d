// The calculation queue on both back ends: rows in time order, the caller's
// filter taken as it stands, and the cleaning of processed rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/entities/CalcQueue.gen.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using testsupport::Backend;

namespace {

// Fills a fresh queue table with two processed and two waiting rows for each test and works on it
// through the queue collection of a data engine. Walk shows what the collection delivers under its
// present filter and order, Rows what the table itself holds. SetUp and TearDown are also called
// from inside a test that needs the starting rows several times, so TearDown has to leave the
// fixture ready for another SetUp.
class CalcQueueTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_entities_calcqueue", 135, {}, &error);
        ASSERT_TRUE(db_) << error;
        // Processed rows carry a status; 4 and 2 share a time stamp.
        dao::Database& d = db_->Sql();
        // Status 0 is as processed as status 1; only NULL means waiting. The years 2000 and 2100
        // keep the rows clearly old or clearly in the future whenever the test runs. The column
        // name desc is quoted because it is an SQL keyword.
        d.Execute("insert into CalcQueueItem (cqiid, timestamp, calctype, \"desc\", statuscode) values "
                  "(4, '2100-01-01 00:00:00', 1, 'future done', 0), "
                  "(2, '2100-01-01 00:00:00', 1, '100% future', NULL), "
                  "(3, '2000-01-01 00:00:00', 0, 'old done', 1), "
                  "(1, '2000-01-02 00:00:00', 0, 'old waiting', NULL)");
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
        com::IDispatch* q = nullptr;
        ASSERT_EQ(engine_->get_CalcQueueItems(&q), com::S_OK);
        queue_ = Ptr<com::IDispatch>::Attach(q).As<ICalcQueueItems>();
        ASSERT_TRUE(queue_);
    }
    // Released from the inside out: the collection, the engine it came from, then the database.
    void TearDown() override {
        queue_.Reset();
        engine_.Reset();
        db_.reset();
    }
    std::string Walk() {
        return entitytest::WalkItems<ICalcQueueItem>(queue_.Get(), [](ICalcQueueItem* i) {
            Variant id;
            i->get_CalcQueueItemID(&id);
            return id.ToString();
        });
    }
    // Reads by SQL in id order, so neither the filter nor the time order of the collection has a
    // say in the result.
    std::string Rows() {
        dao::Database& d = db_->Sql();
        dao::Recordset r = d.OpenRecordset("select cqiid from CalcQueueItem order by cqiid");
        std::string out;
        for (; !r.IsEOF(); r.MoveNext()) out += r.Field(0).ToString() + ";";
        return out;
    }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
    Ptr<ICalcQueueItems> queue_;
};

// Row 3 is a day older than row 1; rows 2 and 4 have the same time, so the smaller id comes first.
TEST_P(CalcQueueTest, RowsComeInTimeOrderTiesById) { EXPECT_EQ(Walk(), "3;1;2;4;"); }

TEST_P(CalcQueueTest, SelectTakesTheFilterAsItStands) {
    // A '%' is an ordinary character of the condition, never a format directive.
    ASSERT_EQ(queue_->Select(Variant(std::string("\"desc\" like '100% %'"))), com::S_OK);
    EXPECT_EQ(Walk(), "2;");
    // A new filter replaces the one before. Were the two combined, nothing would be left, since
    // row 2 has calctype 1.
    ASSERT_EQ(queue_->Select(Variant(std::string("calctype = 0"))), com::S_OK);
    EXPECT_EQ(Walk(), "3;1;");
    // Anything but a text is refused and the filter stays.
    EXPECT_EQ(queue_->Select(Variant(std::int32_t{5})), DBO_E_BADVALUE);
    EXPECT_EQ(Walk(), "3;1;");
    ASSERT_EQ(queue_->Select(Variant(std::string())), com::S_OK);
    EXPECT_EQ(Walk(), "3;1;2;4;");
}

TEST_P(CalcQueueTest, ARowIsChangedThroughItsProperties) {
    Ptr<ICalcQueueItem> item;
    ASSERT_EQ(queue_->get_Item(Variant(std::int32_t{3}), item.Put()), com::S_OK);
    ASSERT_EQ(item->Edit(), com::S_OK);
    // The column's type applies when the row is written.
    ASSERT_EQ(item->put_AID(Variant(std::int32_t{12})), com::S_OK);
    ASSERT_EQ(item->put_Description(Variant(std::string("changed"))), com::S_OK);
    ASSERT_EQ(item->Update(), com::S_OK);
    // A connection of its own reads the row back, so the values must have reached the database and
    // not just the object.
    dao::Database d(db_->ConnectString());
    dao::Recordset r = d.OpenRecordset("select aid, \"desc\" from CalcQueueItem where cqiid = 3");
    ASSERT_FALSE(r.IsEOF());
    EXPECT_EQ(r.Field(0).ToString(), "12");
    EXPECT_EQ(r.Field(1).ToString(), "changed");
    // A text key finds nothing.
    Ptr<ICalcQueueItem> none;
    EXPECT_EQ(queue_->get_Item(Variant(std::string("3")), none.Put()), DBO_E_NORECORD);
}

TEST_P(CalcQueueTest, CleanQueueDeletesProcessedRows) {
    struct Case {
        const char* what;
        Variant ndays;
        const char* left;
    };
    // Waiting rows 1 and 2 survive in each case. With 7 days, row 3 of the year 2000 goes and row
    // 4 of 2100 stays, being processed but not old; without a usable number of days both go.
    const Case kCases[] = {
        {"empty: every processed row", Variant(), "1;2;"},
        {"null: every processed row", Variant::Null(), "1;2;"},
        {"7: processed rows older than a week", Variant(std::int32_t{7}), "1;2;4;"},
        {"the text 7 as 7", Variant(std::string("7")), "1;2;4;"},
        {"a text that is no number as null", Variant(std::string("week")), "1;2;"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The case before has deleted rows, so each one starts again from the four rows of SetUp.
        TearDown();
        SetUp();
        // Any clean mode cleans the whole queue.
        EXPECT_EQ(queue_->CleanQueue(c.ndays, Variant(std::int32_t{3})), com::S_OK);
        EXPECT_EQ(Rows(), c.left);
    }
}

TEST_P(CalcQueueTest, CleanQueueAnswersTheDatabasesFailure) {
    // The table is dropped behind the engine's back. Both forms of cleaning, with and without an
    // age limit, must report the failure.
    dao::Database(db_->ConnectString()).Execute("drop table CalcQueueItem");
    EXPECT_EQ(queue_->CleanQueue(Variant(), Variant()), DBO_E_FAIL);
    EXPECT_EQ(queue_->CleanQueue(Variant(std::int32_t{7}), Variant()), DBO_E_FAIL);
}

INSTANTIATE_TEST_SUITE_P(Backends, CalcQueueTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
