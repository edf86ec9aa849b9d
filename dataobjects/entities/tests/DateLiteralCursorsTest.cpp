// The cursors that put their dates into the condition as timestamp literals,
// on both back ends: around a stored date with a time of day, an exact lookup
// finds the row at the date itself and not a second before or after it; "in
// force" takes the row from a second after its start; a range of that one
// instant holds it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/core/tests/FactorArrays.h"
#include "dataobjects/entities/CycleCuts.gen.h"
#include "dataobjects/entities/Cycles.gen.h"
#include "dataobjects/entities/EntityLinks.gen.h"
#include "dataobjects/entities/ExportsImports.gen.h"
#include "dataobjects/entities/MeteredReads.gen.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using entitytest::Got;
using factortest::Date;
using testsupport::Backend;

namespace {

// The time of day is a fraction of a day that a double cannot hold exactly (45296 of 86400
// seconds), so an exact lookup works only if the stored value and the literal agree to the second.
const double kStored = Date(2005, 1, 31, 12, 34, 56);
// Dates count in days, so one second is 1/86400, about 0.0000116.
constexpr double kSecond = 1.0 / 86400.0;

// Seeds one matching row for each kind of lookup, all starting or ending at kStored, so a lookup
// answers simply with found or not found. The tables hold no second row, which Any relies on.
class DateLiteralCursorsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_entities_dateliterals", 135, {}, &error);
        ASSERT_TRUE(db_) << error;
        dao::Database& d = db_->Sql();
        // The event, the cycle link and the stream have no end, so the "in force" lookups depend
        // on the start date alone.
        const Variant at = Variant::Date(kStored), none = Variant::Null();
        d.Execute("insert into Cycle (cycleid, cycname) values (4, 'Monthly')");
        d.Execute("insert into CyclePeriod (cycleid, dateend, status) values (4, ?, 'open')", {at});
        d.Execute("insert into CycleCut (rid, dateend, cyccutid, cycleid, status) values (7, ?, 1, 4, 0)", {at});
        d.Execute("insert into MeteredData (eid, metereddate, uom, channel, valuedescriptor, meteredvalue) values "
                  "(12, ?, 1, 2, 1, 5.5)",
                  {at});
        d.Execute("insert into ENTITYEVENT (eid, etype, timestart, timeend) values (10, 0, ?, ?)", {at, none});
        d.Execute("insert into ENTITYCYCLE (eid, cycleid, datestart, dateend) values (10, 4, ?, ?)", {at, none});
        d.Execute("insert into EntityStream (eid, streamid, datestart, dateend, streamtypeid) values (10, 500, ?, ?, 7)",
                  {at, none});
        // The export ends exactly one day after kStored; the range lookup must pass that same end.
        d.Execute("insert into Export (eid, rid, datestart, dateend, status) values (1, 100, ?, ?, 0)",
                  {at, Variant::Date(kStored + 1.0)});
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    void TearDown() override {
        engine_.Reset();
        db_.reset();
    }
    // An item lookup: found, or no such row (any other answer fails).
    static bool Found(HRESULT hr) {
        EXPECT_TRUE(hr == com::S_OK || hr == DBO_E_NORECORD) << std::hex << hr;
        return hr == com::S_OK;
    }
    // Found means exactly one row: two would give "x;x;" and count as not found. The text "(none)"
    // fails the test, since it stands for a collection that has no selection at all, unlike the
    // empty string of a selection without rows.
    template <class Item, class Collection>
    static bool Any(Collection* c) {
        const std::string rows = entitytest::WalkItems<Item>(c, [](Item*) { return std::string("x"); });
        EXPECT_NE(rows, "(none)");
        return rows == "x;";
    }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(DateLiteralCursorsTest, FindRowsAtTheDateItselfAroundItsEdges) {
    Ptr<ICycles> cycles = Got<ICycles>([&](auto o) { return engine_->get_Cycles(o); });
    Ptr<ICycle> cycle;
    ASSERT_EQ(cycles->get_Item(Variant(std::int32_t{4}), cycle.Put()), com::S_OK);
    // Taken from the cycle and not from the engine, because a collection without a cycle refuses
    // the lookup by end date.
    Ptr<ICyclePeriods> periods;
    ASSERT_EQ(cycle->get_CyclePeriods(periods.Put()), com::S_OK);
    Ptr<ICycleCuts> cuts = Got<ICycleCuts>([&](auto o) { return engine_->get_CycleCuts(o); });
    Ptr<IMeteredReads> reads = Got<IMeteredReads>([&](auto o) { return engine_->get_MeteredReads(Variant(), o); });
    Ptr<IEntityEvents> events = Got<IEntityEvents>([&](auto o) { return engine_->get_EntityEvents(o); });
    Ptr<IEntityCycles> links = Got<IEntityCycles>([&](auto o) { return engine_->get_EntityCycles(o); });
    Ptr<IEntityStreams> streams = Got<IEntityStreams>([&](auto o) { return engine_->get_EntityStreams(o); });
    const Variant v10(std::int32_t{10});

    struct Case {
        const char* cursor;
        // Found a second before the stored date, at it, a second after it.
        const char* expected;
        // Does the lookup for one date. The lambdas capture the collections above by reference, so
        // they must run within this test.
        std::function<bool(double)> find;
    };
    const Case cases[] = {
        {"period by its end date", "-+-",
         [&](double t) {
             Ptr<ICyclePeriod> p;
             return Found(periods->get_ItemByDateEnd(t, p.Put()));
         }},
        {"periods ending in a range", "-+-",
         [&](double t) {
             // Both bounds are the same instant, so the row is found only if the range includes
             // its ends. The temporary collection lives until the call to Any returns.
             return Any<ICyclePeriod>(Got<ICyclePeriods>([&](auto o) {
                                          return engine_->get_CyclePeriodsByDateRange(Variant::Date(t), Variant::Date(t), o);
                                      }).Get());
         }},
        {"cut by recorder and end date", "-+-",
         [&](double t) {
             Ptr<ICycleCut> c;
             return Found(cuts->get_ItemByRIDDateEnd(Variant(std::int32_t{7}), Variant::Date(t), c.Put()));
         }},
        {"read by its whole key", "-+-",
         [&](double t) {
             Ptr<IMeteredRead> r;
             // The numbers repeat the seeded row's uom, channel and value descriptor; with the
             // other parts fixed, the date alone decides.
             return Found(reads->get_ItemByWholeKey(Variant(std::int32_t{12}), Variant::Date(t), Variant(std::int32_t{1}),
                                                    Variant(std::int32_t{2}), Variant(std::int32_t{1}), r.Put()));
         }},
        {"event by its whole key", "-+-",
         [&](double t) {
             Ptr<IEntityEvent> e;
             return Found(events->get_ItemByWholeKey(v10, Variant(std::int32_t{0}), Variant::Date(t), e.Put()));
         }},
        {"cycle link by its whole key", "-+-",
         [&](double t) {
             Ptr<IEntityCycle> l;
             return Found(links->get_ItemByWholeKey(v10, Variant(std::int32_t{4}), Variant::Date(t), l.Put()));
         }},
        {"cycle link in force", "--+",
         [&](double t) {
             // The collection comes from the engine and has no entity of its own, so the key of
             // entity 10 is set on the implementing class before the lookup by date.
             static_cast<EntityCycles*>(links.Get())->SetParentKey(10);
             Ptr<IEntityCycle> l;
             // The start itself does not count: a link starting at 12:34:56 is found from
             // 12:34:57, hence "--+".
             return Found(links->get_Item(Variant::Date(t), l.Put()));
         }},
        {"stream by its whole key", "-+-",
         [&](double t) {
             Ptr<IEntityStream> s;
             return Found(streams->get_ItemByWholeKey(v10, Variant(std::int32_t{500}), Variant::Date(t), s.Put()));
         }},
        {"streams in force", "--+",
         [&](double t) {
             // The same collection is used for the three dates, and SetDate gives it the new one
             // before each walk.
             static_cast<EntityStreams*>(streams.Get())->SetDate(10, t);
             return Any<IEntityStream>(streams.Get());
         }},
        {"exports over exactly the range", "-+-",
         [&](double t) {
             return Any<IExport>(Got<IExports>([&](auto o) {
                                     // The end stays at the stored value while the start moves, so
                                     // a miss is due to the start.
                                     return engine_->get_ExportsByRIDDates(Variant(std::int32_t{100}), Variant::Date(t),
                                                                           Variant::Date(kStored + 1.0), o);
                                 }).Get());
         }},
    };
    for (const Case& c : cases) {
        std::string found;
        // The order of the dates gives the order of the signs: "-+-" is found at the instant
        // alone, "--+" a second later and not before.
        for (const double t : {kStored - kSecond, kStored, kStored + kSecond}) found += c.find(t) ? '+' : '-';
        EXPECT_EQ(found, c.expected) << c.cursor;
    }
}

// Runs the whole table on both back ends, since each has to read the timestamp literals to the
// same second.
INSTANTIATE_TEST_SUITE_P(Backends, DateLiteralCursorsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
