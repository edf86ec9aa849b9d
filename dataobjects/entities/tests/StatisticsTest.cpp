// Statistics with their result rows, and data streams, on both back ends.
#include <gtest/gtest.h>

#include "dataobjects/entities/Expressions.gen.h"

#include <string>
#include <utility>

#include "dataobjects/entities/Statistics.gen.h"
#include "dataobjects/entities/tests/EngineFixture.h"
#include "dataobjects/entities/tests/WalkItems.h"

using namespace tessor;
using com::Ptr;

namespace {

// Exercises statistics together with their details, events, infos and expressions, and looks up
// data streams by name, id and type. SetUp gives statistic 1 the rows that get deleted or changed,
// and statistic 2 rows of its own that must survive. Tests act through the entity objects and then
// count or read the rows with SQL. Some tests drop tables to see which calls report a failing
// statement and which carry on, so each test depends on SetUp having put the tables and rows in
// place.
class StatisticsTest : public entitytest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // StatEvent has to be created before its rows go in; the other tables are filled here
        // without being created.
        Run("create table StatEvent (statid integer, eventid integer)");
        // Inserted as 3, 1, 2, so the id order expected from a walk cannot be the insertion order.
        Run("insert into Statistic (statid, title, statpurpose) values (3, 'Peak', 2), (1, 'Load', 2), (2, 'Other', 5)");
        Run("insert into StatDetail (statid, oid, valfloat) values (1, 1, 1.5), (1, 2, 2.5), (2, 1, 9)");
        Run("insert into StatEvent (statid, eventid) values (1, 1), (2, 1)");
        Run("insert into StatInfo (statid, oid, infostring) values (1, 1, 'a'), (2, 1, 'b')");
        Run("insert into Stream (streamid, streamname, rid, type) values (1, 'Prices', 5, 1), (2, 'Base''line', 5, 2), "
            "(3, 'Temps', 6, 1)");
    }
    Ptr<IStatistic> One(std::int32_t statid) {
        Ptr<IStatistic> s;
        EXPECT_EQ(Got<IStatistics>(&DataEngine::get_Statistics)->get_Item(Variant(statid), s.Put()), com::S_OK);
        return s;
    }
    // Rows of statistic 1 as details/events/infos: "2/1/1" straight after SetUp.
    std::string Counts() {
        return Scalar("select count(*) from StatDetail where statid = 1") + "/" +
               Scalar("select count(*) from StatEvent where statid = 1") + "/" +
               Scalar("select count(*) from StatInfo where statid = 1");
    }
    static std::string Titles(IStatistics* c) {
        return entitytest::WalkItems<IStatistic>(c, [](IStatistic* s) {
            Variant v;
            s->get_Title(&v);
            return v.ToString();
        });
    }
};

TEST_P(StatisticsTest, AStatisticsExpressionsAreSelectedByItsIdOnEveryCall) {
    // The expression ids 1 and 2 equal the ids of two statistics. Nothing has id 3, so statistic 3
    // gives an empty collection and still answers S_OK.
    Run("insert into ExprHdr (exprid, name, description, type) values (1, 'load', 'kW', 1), (2, 'other', 'kW', 1)");
    const auto names = [](IStatistic* s) {
        Ptr<IExprHdrs> hdrs;
        EXPECT_EQ(s->get_ExprHdrs(hdrs.Put()), com::S_OK);
        return entitytest::WalkItems<IExprHdr>(hdrs.Get(), [](IExprHdr* h) {
            Variant v;
            h->get_Name(&v);
            return v.ToString();
        });
    };
    EXPECT_EQ(names(One(1).Get()), "load;");
    EXPECT_EQ(names(One(2).Get()), "other;");
    EXPECT_EQ(names(One(3).Get()), "");
}

TEST_P(StatisticsTest, StatisticsOfAPurposeComeInIdOrder) {
    com::IDispatch* d = nullptr;
    // The engine hands out a raw pointer that carries a reference. Attach takes that reference
    // over without adding one, which is why d can be used again for the next call.
    ASSERT_EQ(engine_->get_StatisticsByPurpose(Variant(std::int32_t{2}), &d), com::S_OK);
    // Purpose 2 belongs to statistics 1 and 3, so Load comes before Peak.
    EXPECT_EQ(Titles(Ptr<com::IDispatch>::Attach(d).As<IStatistics>().Get()), "Load;Peak;");
    // An empty purpose filters nothing and gives all three statistics.
    ASSERT_EQ(engine_->get_StatisticsByPurpose(Variant(), &d), com::S_OK);  // no purpose
    EXPECT_EQ(Titles(Ptr<com::IDispatch>::Attach(d).As<IStatistics>().Get()), "Load;Other;Peak;");
}

TEST_P(StatisticsTest, DeleteResultsRemovesDetailsEventsAndInfosWhateverEachStatementAnswers) {
    EXPECT_EQ(Counts(), "2/1/1");
    // No id: nothing is deleted.
    Ptr<IStatistic> empty = One(1);
    ASSERT_EQ(empty->Edit(), com::S_OK);
    // The id is emptied in the object only. Without an Update the row keeps its id, and later
    // calls of One(1) still find it.
    ASSERT_EQ(empty->put_StatID(Variant()), com::S_OK);
    EXPECT_EQ(empty->DeleteResults(), com::S_OK);
    EXPECT_EQ(Counts(), "2/1/1");
    // A database without one of the tables: the rows of the other two go all the same.
    const std::pair<std::string, std::string> tables[] = {{"StatDetail", "oid"}, {"StatEvent", "eventid"},
                                                          {"StatInfo", "oid"}};
    // Each pass drops one table, deletes the results of statistic 1 and checks the two tables that
    // are left. It then rebuilds the dropped table and refills all three for the next pass.
    for (const auto& [gone, goneSecond] : tables) {
        SCOPED_TRACE("without " + gone);
        Run("drop table " + gone);
        // S_OK although the statement on the dropped table fails: DeleteResults does not pass that
        // failure on.
        EXPECT_EQ(One(1)->DeleteResults(), com::S_OK);
        for (const auto& [table, second] : tables) {
            if (table == gone) continue;
            EXPECT_EQ(Scalar("select count(*) from " + table + " where statid = 1"), "0") << table;
            // The row of statistic 2 shows that the delete was limited to one statid.
            EXPECT_EQ(Scalar("select count(*) from " + table + " where statid = 2"), "1") << table;
        }
        // Two integer columns are enough, since from here on the test uses only the ids. The
        // rebuilt tables lack valfloat and infostring.
        Run("create table " + gone + " (statid integer, " + goneSecond + " integer)");
        for (const auto& [table, second] : tables) {
            // The row of statistic 2 is still there after the delete, so the tables are emptied
            // first. Otherwise the next pass would count 2 where it expects 1.
            Run("delete from " + table);
            Run("insert into " + table + " (statid, " + second + ") values (1, 1), (2, 1)");
        }
    }
    EXPECT_EQ(One(1)->DeleteResults(), com::S_OK);
    EXPECT_EQ(Counts(), "0/0/0");
    EXPECT_EQ(Scalar("select count(*) from StatDetail where statid = 2"), "1");
    EXPECT_EQ(Scalar("select count(*) from StatEvent where statid = 2"), "1");
    EXPECT_EQ(Scalar("select count(*) from StatInfo where statid = 2"), "1");
}

TEST_P(StatisticsTest, AStatisticsResultRowsAreItsOwnAndChangeOneByOne) {
    Ptr<IStatistic> s = One(1);
    Ptr<IStatDetails> details;
    ASSERT_EQ(s->get_StatDetails(details.Put()), com::S_OK);
    EXPECT_EQ(entitytest::WalkItems<IStatDetail>(details.Get(),
                                                 [](IStatDetail* d) {
                                                     Variant v;
                                                     d->get_ValFloat(&v);
                                                     return v.ToString();
                                                 }),
              "1.5;2.5;");
    // The second detail in walk order is oid 2, the row with 2.5.
    Ptr<IStatDetail> second = entitytest::WalkedItem<IStatDetail>(details.Get(), &IIterator::MoveNext);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->Edit(), com::S_OK);
    ASSERT_EQ(second->put_ValFloat(Variant(7.0)), com::S_OK);
    ASSERT_EQ(second->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select valfloat from StatDetail where statid = 1 and oid = 2"), "7");
    // Both rows share statid 1, so the unchanged 1.5 shows that Update also used the oid.
    EXPECT_EQ(Scalar("select valfloat from StatDetail where statid = 1 and oid = 1"), "1.5");

    Ptr<IStatInfos> a, b;
    ASSERT_EQ(s->get_StatInfos(a.Put()), com::S_OK);
    ASSERT_EQ(s->get_StatInfos(b.Put()), com::S_OK);
    // Callers may walk two of these independently, but must not count on getting the same object
    // twice.
    EXPECT_NE(a.Get(), b.Get()) << "a new collection each call";
    EXPECT_EQ(entitytest::WalkItems<IStatInfo>(a.Get(),
                                               [](IStatInfo* i) {
                                                   Variant v;
                                                   i->get_InfoString(&v);
                                                   return v.ToString();
                                               }),
              "a;");
    ASSERT_EQ(s->ClearAllDetails(), com::S_OK);
    EXPECT_EQ(Scalar("select count(*) from StatDetail where statid = 1"), "0");
    // With its table gone, ClearAllDetails reports the failure, whereas DeleteResults answers S_OK
    // in the same situation.
    Run("drop table StatDetail");
    EXPECT_EQ(s->ClearAllDetails(), DBO_E_FAIL);
}

TEST_P(StatisticsTest, AStreamIsFoundByNameOrIdAndStreamsByType) {
    Ptr<IDataStreams> all = Got<IDataStreams>(&DataEngine::get_DataStreams);
    Ptr<IDataStream> s;
    // A text key is matched against the stream name and an integer key against the id. The quote
    // in the name has to reach the database as data on both back ends.
    ASSERT_EQ(all->get_Item(Variant(std::string("Base'line")), s.Put()), com::S_OK);
    Variant v;
    s->get_StreamID(&v);
    EXPECT_EQ(v.ToInt32(), 2);
    ASSERT_EQ(all->get_Item(Variant(std::int32_t{3}), s.Put()), com::S_OK);
    s->get_StreamName(&v);
    EXPECT_EQ(v.ToString(), "Temps");
    com::IDispatch* d = nullptr;
    // Type 1 belongs to streams 1 and 3. As with the statistics by purpose, Attach below takes
    // over the returned reference.
    ASSERT_EQ(engine_->get_DataStreamsByType(Variant(std::int32_t{1}), &d), com::S_OK);
    EXPECT_EQ(entitytest::WalkItems<IDataStream>(Ptr<com::IDispatch>::Attach(d).As<IDataStreams>().Get(),
                                                 [](IDataStream* x) {
                                                     Variant n;
                                                     x->get_StreamName(&n);
                                                     return n.ToString();
                                                 }),
              "Prices;Temps;");
}

INSTANTIATE_TEST_SUITE_P(Backends, StatisticsTest, ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

}  // namespace
