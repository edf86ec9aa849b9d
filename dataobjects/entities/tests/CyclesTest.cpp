// Cycles and their periods on both back ends: a cycle by id or name, the
// defaults a save writes, stages by number, periods by cycle, end date and
// date range, and in cycle-name order.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/core/tests/FactorArrays.h"
#include "dataobjects/entities/Cycles.gen.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using factortest::Date;
using testsupport::Backend;

namespace {

// Exercises cycles and their periods through the engine on both back ends, over three cycles and
// six periods written by SetUp. Small helpers fetch a collection or a cycle and turn periods into
// one string, so a test compares contents and order together. Collections are shared: asking a
// cycle or the engine again returns the same object with the order it was given earlier, so the
// sequence of getter calls inside a test matters. Saved changes are checked with SQL, outside the
// engine.
class CyclesTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_entities_cycles", 135, {}, &error);
        ASSERT_TRUE(db_) << error;
        dao::Database& d = db_->Sql();
        // The doubled quote is SQL's escape, so the stored name is Weekly's. "A first" has the
        // highest id but the lowest name, which makes name order differ from id order. Stage 3 of
        // cycle 4 is the stage with both day counts given, and stages 4 and 5 are left out
        // altogether.
        d.Execute("insert into Cycle (cycleid, cycname, nstages, stagename1, stagename2, stagename3, readydays3, "
                  "staledays3) values (4, 'Monthly', 3, 'read', 'check', 'bill', 2, 9), (5, 'Weekly''s', 1, "
                  "'read', null, null, 0, 0), (6, 'A first', 1, null, null, null, 0, 0)");
        // Periods ending on the last day of December, on 1 and 31 January
        // (the range's bounds) and on 1 February; dates bound, stored as the
        // program stores them.
        for (const auto& [cycle, end] :
             {std::tuple{4, Date(2004, 12, 31, 0, 0)}, std::tuple{4, Date(2005, 1, 1, 0, 0)},
              std::tuple{4, Date(2005, 1, 31, 0, 0)}, std::tuple{5, Date(2005, 1, 15, 0, 0)},
              std::tuple{5, Date(2005, 2, 1, 0, 0)}, std::tuple{6, Date(2005, 1, 20, 0, 0)}})
            d.Execute("insert into CyclePeriod (cycleid, dateend, status) values (?, ?, 'open')",
                      {Variant(cycle), Variant::Date(end)});
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    void TearDown() override {
        // Releases the engine while the database it is connected to still exists.
        engine_.Reset();
        db_.reset();
    }
    Ptr<ICycles> Cycles() {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(engine_->get_Cycles(&d), com::S_OK);
        return Ptr<com::IDispatch>::Attach(d).As<ICycles>();
    }
    // Uses EXPECT because a function that returns a value cannot use ASSERT. When a failure is
    // expected, the Ptr comes back empty, so a caller passing an error code must not use the
    // result.
    Ptr<ICycle> CycleOf(const Variant& key, HRESULT expected = com::S_OK) {
        Ptr<ICycle> c;
        EXPECT_EQ(Cycles()->get_Item(key, c.Put()), expected);
        return c;
    }
    // "cycle:yyyy-mm-dd" of each period.
    static std::string Periods(ICyclePeriods* periods) {
        // The end date is cut down to its day, so periods that differ just in time of day would
        // look alike here.
        return entitytest::WalkItems<ICyclePeriod>(periods, [](ICyclePeriod* p) {
            Variant cycle, end;
            p->get_CycleID(&cycle);
            p->get_DateEnd(&end);
            return cycle.ToString() + ":" + End(end);
        });
    }
    static std::string End(const Variant& end) {
        // A missing date is spelled out, so it cannot be mistaken for some real day in the
        // expected strings.
        if (end.IsNull() || end.IsEmpty()) return "null";
        const double d = end.ToDouble();
        // A date takes ten characters and the terminator, which leaves room to spare; snprintf
        // would cut a longer text short and not overrun.
        char b[16];
        std::snprintf(b, sizeof b, "%04d-%02d-%02d", oledate::Year(d), oledate::Month(d), oledate::Day(d));
        return b;
    }
    // "all" and "asc" choose the two getters without arguments; any other word means the date
    // range, and start and end are used just there.
    Ptr<ICyclePeriods> EnginePeriods(const char* getter, double start = -1.0, double end = -1.0) {
        com::IDispatch* d = nullptr;
        const std::string g = getter;
        if (g == "all")
            EXPECT_EQ(engine_->get_CyclePeriods(&d), com::S_OK);
        else if (g == "asc")
            EXPECT_EQ(engine_->get_CyclePeriodsByCycleAsc(&d), com::S_OK);
        else
            EXPECT_EQ(engine_->get_CyclePeriodsByDateRange(Variant::Date(start), Variant::Date(end), &d), com::S_OK);
        return Ptr<com::IDispatch>::Attach(d).As<ICyclePeriods>();
    }
    std::string Scalar(const std::string& sql) { return db_->Sql().Scalar(sql).ToString(); }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(CyclesTest, ACycleIsFoundByItsIdOrItsNameAndItsStagesByNumber) {
    Variant name;
    ASSERT_EQ(CycleOf(Variant(std::int32_t{4}))->get_CycleName(&name), com::S_OK);
    EXPECT_EQ(name.ToString(), "Monthly");
    Ptr<ICycle> monthly = CycleOf(Variant("Monthly"));
    // Reused for the second lookup, where it still holds 4, so reading 5 proves that the call
    // wrote it.
    std::int32_t uid = -1;
    ASSERT_EQ(monthly->get_UID(&uid), com::S_OK);
    EXPECT_EQ(uid, 4);
    ASSERT_EQ(CycleOf(Variant("Weekly's"))->get_UID(&uid), com::S_OK);
    EXPECT_EQ(uid, 5);
    // The quotes must be matched as part of the name. Were they to end the literal in the SQL, the
    // condition would be true for every row and the lookup would succeed.
    CycleOf(Variant("Monthly' or '1'='1"), DBO_E_NORECORD);

    // The indexed members reach the stage's own property; stages outside 1 to 5 are refused.
    struct Case {
        Variant stage;
        HRESULT hr;
        const char* name;
        const char* ready;
        const char* stale;
    };
    // The accepted stages cover a filled one, a number given as text, and the upper limit 5 with
    // nothing stored. The refused ones are the neighbours of the limits, 0 and 6, and a text that
    // is not a number.
    const Case cases[] = {
        {Variant(std::int32_t{3}), com::S_OK, "bill", "2", "9"},
        {Variant("1"), com::S_OK, "read", "null", "null"},
        {Variant(std::int32_t{5}), com::S_OK, "null", "null", "null"},
        {Variant(std::int32_t{0}), DBO_E_BADSTAGENUM, "kept", "kept", "kept"},
        {Variant(std::int32_t{6}), DBO_E_BADSTAGENUM, "kept", "kept", "kept"},
        {Variant("x"), DBO_E_BADSTAGENUM, "kept", "kept", "kept"},
    };
    const auto text = [](const Variant& v) { return v.IsNull() ? std::string("null") : v.ToString(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage.ToString());
        // The starting value makes three outcomes distinct: a stored value, a Null shown as
        // "null", and "kept" when a refused call left the output alone.
        Variant n("kept"), r("kept"), s("kept");
        EXPECT_EQ(monthly->get_StageName(c.stage, &n), c.hr);
        EXPECT_EQ(monthly->get_ReadyDays(c.stage, &r), c.hr);
        EXPECT_EQ(monthly->get_StaleDays(c.stage, &s), c.hr);
        EXPECT_EQ(text(n), c.name);
        EXPECT_EQ(text(r), c.ready);
        EXPECT_EQ(text(s), c.stale);
    }
    // Writing obeys the same limits as reading. Stage 3, read through its own property, still has
    // its seeded name.
    EXPECT_EQ(monthly->put_StageName(Variant(std::int32_t{6}), Variant("no")), DBO_E_BADSTAGENUM);
    Variant third;
    ASSERT_EQ(monthly->get_StageName3(&third), com::S_OK);
    EXPECT_EQ(third.ToString(), "bill");
}

TEST_P(CyclesTest, ASaveWritesTheDefaultsOfNullCountsAndFlagsAndTheStageByNumber) {
    Ptr<ICycle> weekly = CycleOf(Variant(std::int32_t{5}));
    ASSERT_EQ(weekly->Edit(), com::S_OK);
    // NumStages is set to Null on purpose: the save turns it into 1, not 0. The day counts and
    // flags that were not set here read 0 afterwards.
    ASSERT_EQ(weekly->put_NumStages(Variant::Null()), com::S_OK);
    ASSERT_EQ(weekly->put_StageName(Variant(std::int32_t{2}), Variant("check")), com::S_OK);
    ASSERT_EQ(weekly->put_ReadyDays(Variant(std::int32_t{2}), Variant(std::int32_t{3})), com::S_OK);
    ASSERT_EQ(weekly->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select nstages from Cycle where cycleid = 5"), "1");
    EXPECT_EQ(Scalar("select skipholidays from Cycle where cycleid = 5"), "0");
    EXPECT_EQ(Scalar("select stagename2 from Cycle where cycleid = 5"), "check");
    EXPECT_EQ(Scalar("select readydays2 from Cycle where cycleid = 5"), "3");
    // Stage 5 was neither seeded nor set, so its 0 comes from the default and not from a value
    // passed in.
    EXPECT_EQ(Scalar("select staledays5 from Cycle where cycleid = 5"), "0");
    EXPECT_EQ(Scalar("select holdstatus from Cycle where cycleid = 5"), "0");
    EXPECT_EQ(Scalar("select cycname from Cycle where cycleid = 4"), "Monthly") << "no other row changes";
    EXPECT_EQ(Scalar("select nstages from Cycle where cycleid = 4"), "3");
}

TEST_P(CyclesTest, PeriodsOfACycleInTheOrderOfTheGetterThatMadeThemAndByEndDate) {
    Ptr<ICycle> monthly = CycleOf(Variant(std::int32_t{4}));
    Ptr<ICyclePeriods> newest;
    ASSERT_EQ(monthly->get_CyclePeriods(newest.Put()), com::S_OK);
    // The periods were inserted oldest first, so newest first shows a real sort.
    EXPECT_EQ(Periods(newest.Get()), "4:2005-01-31;4:2005-01-01;4:2004-12-31;");
    Ptr<ICyclePeriods> same;
    ASSERT_EQ(monthly->get_CyclePeriodsByAsc(same.Put()), com::S_OK);
    // Pointer equality: the cycle keeps one collection, and the ascending getter does not sort it
    // again. That is why the ascending order is tested on the weekly cycle, whose collection has
    // not been made yet.
    EXPECT_EQ(same.Get(), newest.Get());
    EXPECT_EQ(Periods(same.Get()), "4:2005-01-31;4:2005-01-01;4:2004-12-31;") << "the first getter decided";
    Ptr<ICycle> weekly = CycleOf(Variant(std::int32_t{5}));
    Ptr<ICyclePeriods> oldest;
    ASSERT_EQ(weekly->get_CyclePeriodsByAsc(oldest.Put()), com::S_OK);
    EXPECT_EQ(Periods(oldest.Get()), "5:2005-01-15;5:2005-02-01;");

    // A period by its end date; its stages by number, stage 1 being its Status.
    Ptr<ICyclePeriod> p;
    ASSERT_EQ(newest->get_ItemByDateEnd(Date(2005, 1, 1, 0, 0), p.Put()), com::S_OK);
    Variant status;
    ASSERT_EQ(p->get_StageStatus(Variant(std::int32_t{1}), &status), com::S_OK);
    EXPECT_EQ(status.ToString(), "open");
    EXPECT_EQ(p->get_StageStatus(Variant(std::int32_t{6}), &status), DBO_E_BADSTAGENUM);
    ASSERT_EQ(p->Edit(), com::S_OK);
    // The new status doubles as the key for the SQL checks below, as no other period is "done".
    // Stage 3 is set and stage 2 is not, so the row shows a written stage next to a defaulted one.
    ASSERT_EQ(p->put_StageStatus(Variant(std::int32_t{1}), Variant("done")), com::S_OK);
    ASSERT_EQ(p->put_StageStatus(Variant(std::int32_t{3}), Variant("late")), com::S_OK);
    ASSERT_EQ(p->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select count(*) from CyclePeriod where status = 'done'"), "1");
    EXPECT_EQ(Scalar("select stagestatus3 from CyclePeriod where status = 'done'"), "late");
    EXPECT_EQ(Scalar("select stagestatus2 from CyclePeriod where status = 'done'"), "0") << "a Null stage status";
    // Six periods were seeded and one was changed.
    EXPECT_EQ(Scalar("select count(*) from CyclePeriod where status = 'open'"), "5");

    Ptr<ICyclePeriod> none;
    // A valid date on which no period ends gives DBO_E_NORECORD, while a negative date is refused
    // with DBO_E_FAIL.
    EXPECT_EQ(newest->get_ItemByDateEnd(Date(2005, 1, 2, 0, 0), none.Put()), DBO_E_NORECORD);
    EXPECT_EQ(newest->get_ItemByDateEnd(-1.0, none.Put()), DBO_E_FAIL);
    EXPECT_FALSE(none);
    // By cycle and end date alone, whatever the collection.
    ASSERT_EQ(newest->get_ItemByCycleIDDateRange(5, 0.0, Date(2005, 2, 1, 0, 0), none.Put()), com::S_OK);
    Variant cycle;
    ASSERT_EQ(none->get_CycleID(&cycle), com::S_OK);
    EXPECT_EQ(cycle.ToString(), "5");
    // A collection of no cycle finds nothing by end date.
    EXPECT_EQ(EnginePeriods("all")->get_ItemByDateEnd(Date(2005, 1, 1, 0, 0), p.Put()), DBO_E_FAIL);
}

TEST_P(CyclesTest, TheEnginesPeriodsByDateRangeWithItsBoundsAndInCycleNameOrder) {
    // The range's bounds are included: periods ending on 1 and on 31 January.
    EXPECT_EQ(Periods(EnginePeriods("range", Date(2005, 1, 1, 0, 0), Date(2005, 1, 31, 0, 0)).Get()),
              "4:2005-01-01;5:2005-01-15;6:2005-01-20;4:2005-01-31;");
    // One minute inside each bound: the periods at midnight on 1 and 31 January, both of cycle 4,
    // drop out, and those of cycles 5 and 6 stay.
    EXPECT_EQ(Periods(EnginePeriods("range", Date(2005, 1, 1, 0, 1), Date(2005, 1, 30, 23, 59)).Get()),
              "5:2005-01-15;6:2005-01-20;");
    // Alone the engine's periods select nothing; once ordered by cycle name, every period.
    Ptr<ICyclePeriods> all = EnginePeriods("all");
    // Has to come before the "asc" call, which changes what this same collection selects.
    EXPECT_EQ(Periods(all.Get()), "(none)");
    Ptr<ICyclePeriods> byName = EnginePeriods("asc");
    EXPECT_EQ(byName.Get(), all.Get());
    // Sorted by cycle name, then by end date, so cycle 6 leads and cycle 4's three periods run
    // from oldest to newest.
    const char* ordered = "6:2005-01-20;4:2004-12-31;4:2005-01-01;4:2005-01-31;5:2005-01-15;5:2005-02-01;";
    EXPECT_EQ(Periods(all.Get()), ordered) << "A first, Monthly, Weekly's";
    // Asking for the plain collection again does not undo the ordering, because the engine hands
    // out the one it already has.
    EXPECT_EQ(Periods(EnginePeriods("all").Get()), ordered);
}

INSTANTIATE_TEST_SUITE_P(Backends, CyclesTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
