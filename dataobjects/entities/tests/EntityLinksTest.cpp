// An entity's cycles, events and streams on both back ends: the cycle in
// force at a date (strictly after its start), events by range and by their
// entity, streams by date and type.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/core/tests/FactorArrays.h"
#include "dataobjects/entities/EntityLinks.gen.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using factortest::Date;
using testsupport::Backend;

namespace {

// Seeds a fresh database with cycles, events and streams for a few entities, then reads them back
// through the engine's collections. Collection gives a test two views of one object: the
// interface, used for lookups and walks, and the concrete class, used to set the selection. A
// selection set on the concrete class decides what the next walk through the interface returns.
// The expected strings rest on the rows SetUp writes, so a date or id changed there changes them
// too. TearDown lets go of the engine before the database it is connected to.
class EntityLinksTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_entities_links", 135, {}, &error);
        // A fatal failure here makes googletest skip the test body but still run TearDown, where
        // resetting an empty pointer does nothing.
        ASSERT_TRUE(db_) << error;
        dao::Database& d = db_->Sql();
        d.Execute("insert into Cycle (cycleid, cycname) values (3, 'Monthly'), (4, 'Weekly')");
        const Variant none = Variant::Null();
        // Entity 10 passes from cycle 3 to cycle 4 on 1 March, one row's end being the next one's
        // start. Entity 11 shows whether a selection keeps to its own entity.
        for (const auto& [eid, cycle, start, end] :
             {std::tuple{10, 3, V(2005, 1, 1), V(2005, 3, 1)}, std::tuple{10, 4, V(2005, 3, 1), none},
              std::tuple{11, 3, V(2005, 1, 1), none}})
            d.Execute("insert into ENTITYCYCLE (eid, cycleid, datestart, dateend) values (?, ?, ?, ?)",
                      {Variant(eid), Variant(cycle), start, end});
        for (const auto& [eid, type, start, end, text] :
             {std::tuple{10, 0, V(2005, 1, 10), none, "it's 100%"}, std::tuple{10, 100, V(2005, 1, 20), V(2005, 1, 25), "b"},
              std::tuple{11, 0, V(2005, 1, 15), none, "c"}})
            d.Execute("insert into ENTITYEVENT (eid, etype, timestart, timeend, description) values (?, ?, ?, ?, ?)",
                      {Variant(eid), Variant(type), start, end, Variant(text)});
        // Both streams start on 1 January. Stream 500 stays open and 501 ends on 1 February, so a
        // January date meets both and a March date only 500.
        for (const auto& [eid, stream, end, type] :
             {std::tuple{10, 500, none, 7}, std::tuple{10, 501, V(2005, 2, 1), 8}})
            d.Execute("insert into EntityStream (eid, streamid, datestart, dateend, streamtypeid) values (?, ?, ?, ?, ?)",
                      {Variant(eid), Variant(stream), V(2005, 1, 1), end, Variant(type)});
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    void TearDown() override {
        engine_.Reset();
        db_.reset();
    }
    static Variant V(int y, int m, int d) { return Variant::Date(Date(y, m, d, 0, 0)); }
    // The cast to C is unchecked, so C must be the class the getter really makes. The pointer left
    // in typed holds no reference and is valid only while the returned Ptr, or a copy of it,
    // lives.
    template <class Itf, class C, class Get>
    Ptr<Itf> Collection(Get get, C** typed) {
        Ptr<Itf> p = entitytest::Got<Itf>(get);
        *typed = static_cast<C*>(p.Get());
        return p;
    }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(EntityLinksTest, TheCycleInForceAtADateStartedStrictlyBeforeItAndItsCycle) {
    EntityCycles* typed = nullptr;
    Ptr<IEntityCycles> cycles =
        Collection<IEntityCycles>([&](auto o) { return engine_->get_EntityCycles(o); }, &typed);
    // Without the parent key, 2 March would also meet entity 11's open link to cycle 3.
    typed->SetParentKey(10);
    struct Case {
        Variant date;
        HRESULT hr;
        const char* cycle;
    };
    // Both bounds are strict. For 2 March, the link to cycle 4 has a start of 1 March, which is
    // earlier, and no end, so it is found.
    const Case cases[] = {
        {V(2005, 2, 1), com::S_OK, "3"},
        {V(2005, 1, 1), DBO_E_NORECORD, ""},  // the start itself is not in force
        {V(2005, 3, 1), DBO_E_NORECORD, ""},  // the end is not, nor the next start
        {V(2005, 3, 2), com::S_OK, "4"},
        {V(2004, 12, 31), DBO_E_NORECORD, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.ToString());
        Ptr<IEntityCycle> link;
        ASSERT_EQ(cycles->get_Item(c.date, link.Put()), c.hr);
        if (c.hr != com::S_OK) continue;
        Variant cycle;
        ASSERT_EQ(link->get_CycleID(&cycle), com::S_OK);
        EXPECT_EQ(cycle.ToString(), c.cycle);
    }
    Ptr<IEntityCycle> link;
    // The whole key matches the start date by equality, so 1 March finds the very link that the
    // lookup by date above does not give.
    ASSERT_EQ(cycles->get_ItemByWholeKey(Variant(std::int32_t{10}), Variant(std::int32_t{4}), V(2005, 3, 1), link.Put()),
              com::S_OK);
    Ptr<ICycle> cycle;
    ASSERT_EQ(link->get_Cycle(cycle.Put()), com::S_OK);
    Variant name;
    ASSERT_EQ(cycle->get_CycleName(&name), com::S_OK);
    EXPECT_EQ(name.ToString(), "Weekly");
    // An empty part of the key is a bad value and not a missing record, so a caller can tell the
    // two apart.
    EXPECT_EQ(cycles->get_ItemByWholeKey(Variant(std::int32_t{10}), Variant(), V(2005, 3, 1), link.Put()),
              DBO_E_BADVALUE);
    EXPECT_EQ(entitytest::WalkItems<IEntityCycle>(cycles.Get(), [](IEntityCycle* c) {
                  Variant v;
                  c->get_CycleID(&v);
                  return v.ToString();
              }),
              "3;4;");
}

TEST_P(EntityLinksTest, EventsByRangeAndWithoutOneStillByTheirEntity) {
    EntityEvents* typed = nullptr;
    Ptr<IEntityEvents> events =
        Collection<IEntityEvents>([&](auto o) { return engine_->get_EntityEvents(o); }, &typed);
    const auto walk = [&] {
        return entitytest::WalkItems<IEntityEvent>(events.Get(), [](IEntityEvent* e) {
            Variant eid, type;
            e->get_EID(&eid);
            e->get_Etype(&type);
            return eid.ToString() + ":" + type.ToString();
        });
    };
    EXPECT_EQ(walk(), "10:0;10:100;11:0;") << "the engine's: every entity's";
    struct Case {
        std::int32_t type;
        double start, end;
        const char* rows;
    };
    // A type of -1 means every type, and -1.0 for both dates means no range. An event without an
    // end counts by its start alone: the type 0 event began on 10 January, so the range from 11 to
    // 31 January misses it, while the type 100 event, begun on the 20th, is met from the 21st by
    // its end on the 25th.
    const Case cases[] = {
        {-1, -1.0, -1.0, "10:0;10:100;"},  // an entity's events stay its own without a range
        {-1, Date(2005, 1, 21, 0, 0), Date(2005, 1, 31, 0, 0), "10:100;"},  // by its end
        {-1, Date(2005, 1, 10, 0, 0), Date(2005, 1, 10, 0, 0), "10:0;"},    // both ends included
        {100, Date(2005, 1, 1, 0, 0), Date(2005, 1, 31, 0, 0), "10:100;"},
        {0, Date(2005, 1, 11, 0, 0), Date(2005, 1, 31, 0, 0), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        typed->SetSelection(10, c.type, c.start, c.end);
        EXPECT_EQ(walk(), c.rows);
    }
    Ptr<IEntityEvent> e;
    // The whole key does not depend on the selection: the last case left one that yields no rows,
    // yet the event of 10 January is found.
    ASSERT_EQ(events->get_ItemByWholeKey(Variant(std::int32_t{10}), Variant(std::int32_t{0}), V(2005, 1, 10), e.Put()),
              com::S_OK);
    Variant text;
    ASSERT_EQ(e->get_Description(&text), com::S_OK);
    EXPECT_EQ(text.ToString(), "it's 100%");
}

TEST_P(EntityLinksTest, StreamsInForceAtADateOfATypeOrAll) {
    EntityStreams* typed = nullptr;
    Ptr<IEntityStreams> streams =
        Collection<IEntityStreams>([&](auto o) { return engine_->get_EntityStreams(o); }, &typed);
    const auto walk = [&] {
        return entitytest::WalkItems<IEntityStream>(streams.Get(), [](IEntityStream* s) {
            Variant v;
            s->get_StreamID(&v);
            return v.ToString();
        });
    };
    typed->SetDate(10, Date(2005, 3, 1, 0, 0));
    EXPECT_EQ(walk(), "500;");
    // Both streams are in force on 15 January, so the type alone singles out 501.
    typed->SetDateAndType(10, Date(2005, 1, 15, 0, 0), 8);
    EXPECT_EQ(walk(), "501;");
    // SetDate also drops the type left by the call before it: stream 500 has type 7, not 8, and is
    // listed again.
    typed->SetDate(10, 0.0);
    EXPECT_EQ(walk(), "500;501;") << "a date of 0 is none";
}

INSTANTIATE_TEST_SUITE_P(Backends, EntityLinksTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
