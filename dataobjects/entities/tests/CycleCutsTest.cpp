// Cycle cuts and cycle channels on both back ends: previous and stale cuts,
// the cuts of a cycle period, cuts by id or recorder and end date, and a
// cut's channels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/core/tests/FactorArrays.h"
#include "dataobjects/entities/CycleCuts.gen.h"
#include "dataobjects/entities/Cycles.gen.h"
#include "dataobjects/entities/ValWarnings.gen.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using factortest::Date;
using testsupport::Backend;

namespace {

// Runs the cycle cut collections and objects against a small seeded database, once on each back
// end. SetUp writes the rows with plain SQL and then points an engine at the same database; the
// tests read through the engine's interfaces and use SQL again to see what an Update stored. The
// expected strings are worked out from the seeded rows, so a row added or changed in SetUp can
// alter the results of several tests. The engine connects to the database that db_ holds, so db_
// has to be made first and let go last.
class CycleCutsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_entities_cyclecuts", 135, {}, &error);
        // A fatal failure here leaves SetUp at once. GoogleTest then skips the test body but still
        // calls TearDown, which can therefore run before engine_ has been created.
        ASSERT_TRUE(db_) << error;
        dao::Database& d = db_->Sql();
        // Cut ids 1-5: recorder 5 ending 30 April, 31 May (to export) and
        // 30 June; recorder 7 ending 30 April (to export) and 15 May (half set).
        const double apr = Date(2005, 4, 30, 0, 0), may = Date(2005, 5, 31, 0, 0), jun = Date(2005, 6, 30, 0, 0),
                     mid = Date(2005, 5, 15, 0, 0), need = Date(2005, 4, 1, 0, 0);
        // Each tuple is cut, recorder, end date, cycle, and whether the start and the stop export
        // dates are set; a false becomes Null. The tuples must have identical types for the list
        // to compile. Cut 5 is the odd one: it belongs to cycle 4 and has just the start date, so
        // it tests both the cycle filter and the rule that both dates are needed.
        for (const auto& [cut, rid, end, cycle, start, stop] :
             {std::tuple{1, 5, apr, 3, false, false}, std::tuple{2, 5, may, 3, true, true},
              std::tuple{3, 5, jun, 3, false, false}, std::tuple{4, 7, apr, 3, true, true},
              std::tuple{5, 7, mid, 4, true, false}})
            d.Execute("insert into CycleCut (rid, dateend, cyccutid, cycleid, status, datestartneedexp, "
                      "dateendneedexp) values (?, ?, ?, ?, 0, ?, ?)",
                      {Variant(rid), Variant::Date(end), Variant(cut), Variant(cycle),
                       start ? Variant::Date(need) : Variant::Null(), stop ? Variant::Date(need) : Variant::Null()});
        // Cut 2's channels go in as 4, 1, 2, so a listing in channel order cannot come from
        // insertion order. Cut 4 has a channel 1 as well, which must stay out of cut 2's list. The
        // totals are halves, which a double holds exactly, so they can be compared as text and in
        // SQL.
        for (const auto& [rid, end, channel, cut, total] :
             {std::tuple{5, may, 4, 2, 40.5}, std::tuple{5, may, 1, 2, 10.5}, std::tuple{5, may, 2, 2, 20.5},
              std::tuple{7, apr, 1, 4, 1.5}})
            d.Execute("insert into CycleChannel (rid, dateend, channel, cyccutid, total, allmissing) values "
                      "(?, ?, ?, ?, ?, 0)",
                      {Variant(rid), Variant::Date(end), Variant(static_cast<std::int16_t>(channel)), Variant(cut),
                       Variant(total)});
        d.Execute("insert into Cycle (cycleid, cycname) values (3, 'Monthly')");
        // This period shares cycle 3 and 30 April with cuts 1 and 4, which is what ties them to it
        // in the period test.
        d.Execute("insert into CyclePeriod (cycleid, dateend, status) values (?, ?, 'open')",
                  {Variant(std::int32_t{3}), Variant::Date(apr)});
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    // The engine goes before the database it is connected to. The member destructors would keep
    // the same order, because engine_ is declared after db_.
    void TearDown() override {
        engine_.Reset();
        db_.reset();
    }
    // Gives the ids in walk order, each followed by a semicolon: two cuts read "2;4;", and a
    // selection without rows reads as an empty string. One comparison thus checks both the members
    // and their order.
    static std::string CutIds(ICycleCuts* cuts) {
        return entitytest::WalkItems<ICycleCut>(cuts, [](ICycleCut* c) {
            Variant id;
            c->get_CycleCutID(&id);
            return id.ToString();
        });
    }
    // The getter hands out a raw IDispatch pointer. Attach takes over that reference, and As asks
    // for the typed interface, so the returned Ptr keeps the collection alive by itself.
    Ptr<ICycleCuts> EngineCuts() {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(engine_->get_CycleCuts(&d), com::S_OK);
        return Ptr<com::IDispatch>::Attach(d).As<ICycleCuts>();
    }
    // Reads through db_ and not through the engine, so a check on a saved value looks at the
    // stored row and not at the object that was edited.
    std::string Scalar(const std::string& sql) { return db_->Sql().Scalar(sql).ToString(); }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(CycleCutsTest, ThePreviousCutIsTheRecordersLatestEndingBeforeTheDate) {
    struct Case {
        std::int32_t rid;
        double date;
        HRESULT hr;
        // Empty for the failing cases, where it is not compared.
        const char* cut;
    };
    // For recorder 5 on 1 June, cuts 1 and 2 have ended, and the later one, 2, is the answer. One
    // minute past 30 June, cut 3 counts too. On 30 April nothing is earlier, since cut 1 ends at
    // that very moment, and recorder 9 has no cuts.
    const Case cases[] = {
        {5, Date(2005, 6, 1, 0, 0), com::S_OK, "2"},
        {5, Date(2005, 6, 30, 0, 0), com::S_OK, "2"},  // a cut ending at the date is not before it
        {5, Date(2005, 6, 30, 0, 1), com::S_OK, "3"},
        {5, Date(2005, 4, 30, 0, 0), DBO_E_NORECORD, ""},
        {9, Date(2005, 6, 1, 0, 0), DBO_E_NORECORD, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rid) + " " + std::to_string(c.date));
        // Declared anew for each case, so the null check after a failure cannot see a pointer left
        // by the case before.
        com::IDispatch* d = nullptr;
        ASSERT_EQ(engine_->get_PreviousCycleCut(Variant(c.rid), Variant::Date(c.date), &d), c.hr);
        if (c.hr != com::S_OK) {
            EXPECT_EQ(d, nullptr);
            continue;
        }
        Ptr<ICycleCut> cut = Ptr<com::IDispatch>::Attach(d).As<ICycleCut>();
        Variant id, rid;
        // Starts at a value that no seeded recorder has, so a getter that left it alone would fail
        // the comparison below.
        std::int32_t uid = -1;
        ASSERT_EQ(cut->get_CycleCutID(&id), com::S_OK);
        EXPECT_EQ(id.ToString(), c.cut);
        ASSERT_EQ(cut->get_RecorderID(&rid), com::S_OK);
        ASSERT_EQ(cut->get_UID(&uid), com::S_OK);
        EXPECT_EQ(uid, rid.ToInt32()) << "the uid of a cut is its recorder";
    }
    // A date that cannot be read is an error of its own, distinct from the DBO_E_NORECORD of a
    // valid date with no earlier cut.
    com::IDispatch* d = nullptr;
    EXPECT_EQ(engine_->get_PreviousCycleCut(Variant(std::int32_t{5}), Variant("no date"), &d), DBO_E_FAIL);
}

TEST_P(CycleCutsTest, StaleCutsEndBeforeTheDateWithBothExportDatesSet) {
    // The temporary Ptr lives until the whole return expression is done, so the raw pointer from
    // Get stays valid throughout the walk.
    const auto stale = [&](double date) {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(engine_->get_StaleCycleCuts(Variant::Date(date), &d), com::S_OK);
        return CutIds(Ptr<com::IDispatch>::Attach(d).As<ICycleCuts>().Get());
    };
    // Cut 1 ended before 1 June but has neither export date, and cut 5 has just the start date, so
    // both are left out. Cut 2 comes before cut 4 although it ends a month later, because the
    // recorder is the first sort key.
    EXPECT_EQ(stale(Date(2005, 6, 1, 0, 0)), "2;4;") << "in recorder, then end-date order";
    EXPECT_EQ(stale(Date(2005, 5, 31, 0, 0)), "4;") << "a cut ending at the date is not stale";
    EXPECT_EQ(stale(Date(2005, 4, 30, 0, 0)), "");
}

TEST_P(CycleCutsTest, APeriodsCutsAndCutsByIdOrRecorderAndEndDate) {
    com::IDispatch* d = nullptr;
    ASSERT_EQ(engine_->get_CyclePeriods(&d), com::S_OK);
    Ptr<ICyclePeriods> periods = Ptr<com::IDispatch>::Attach(d).As<ICyclePeriods>();
    Ptr<ICyclePeriod> april;
    ASSERT_EQ(periods->get_ItemByCycleIDDateRange(3, 0.0, Date(2005, 4, 30, 0, 0), april.Put()), com::S_OK);
    Ptr<ICycleCuts> ofPeriod;
    // The match is on cycle and end date, not on recorder: cut 1 is recorder 5's and cut 4 is
    // recorder 7's. Cuts 2 and 3 share the cycle but end later.
    ASSERT_EQ(april->GetCycleCuts(ofPeriod.Put()), com::S_OK);
    EXPECT_EQ(CutIds(ofPeriod.Get()), "1;4;") << "cycle 3's cuts ending 30 April";

    Ptr<ICycleCuts> all = EngineCuts();
    // The engine's own collection has no filter. In this seed, id order and the order by recorder
    // and end date are the same, so this line does not tell which of them is used.
    EXPECT_EQ(CutIds(all.Get()), "1;2;3;4;5;");
    Ptr<ICycleCut> cut;
    ASSERT_EQ(all->get_ItemByRIDDateEnd(Variant(std::int32_t{7}), Variant::Date(Date(2005, 5, 15, 0, 0)), cut.Put()),
              com::S_OK);
    Variant id;
    ASSERT_EQ(cut->get_CycleCutID(&id), com::S_OK);
    EXPECT_EQ(id.ToString(), "5");
    ASSERT_EQ(all->get_ItemByCycleCutID(Variant(std::int32_t{3}), cut.Put()), com::S_OK);
    // The variable id is reused here for the end date of cut 3.
    ASSERT_EQ(cut->get_DateEnd(&id), com::S_OK);
    EXPECT_EQ(id.ToDouble(), Date(2005, 6, 30, 0, 0));
    Ptr<ICycleCut> none;
    // The lookups separate two kinds of failure: a key that matches no row gives DBO_E_NORECORD,
    // while a negative id or an unreadable date gives DBO_E_FAIL. In none of the four cases is the
    // out pointer filled, as the check after them shows.
    EXPECT_EQ(all->get_ItemByCycleCutID(Variant(std::int32_t{8}), none.Put()), DBO_E_NORECORD);
    EXPECT_EQ(all->get_ItemByCycleCutID(Variant("x"), none.Put()), DBO_E_NORECORD) << "a text by its leading number";
    EXPECT_EQ(all->get_ItemByCycleCutID(Variant(std::int32_t{-1}), none.Put()), DBO_E_FAIL);
    EXPECT_EQ(all->get_ItemByRIDDateEnd(Variant(std::int32_t{7}), Variant("no date"), none.Put()), DBO_E_FAIL);
    EXPECT_FALSE(none);

    // A cut loaded by the walk is saved into its own row.
    Ptr<IIterator> it;
    ASSERT_EQ(all->get_NewIterator(it.Put()), com::S_OK);
    // Begin stands on the first cut, so one MoveNext reaches the second, cut 2.
    ASSERT_EQ(it->Begin(), com::S_OK);
    ASSERT_EQ(it->MoveNext(), com::S_OK);
    // Overwriting d is fine here: the reference it carried earlier was taken over by Attach.
    ASSERT_EQ(it->get_Item(&d), com::S_OK);
    Ptr<ICycleCut> second = Ptr<com::IDispatch>::Attach(d).As<ICycleCut>();
    // The change is bracketed by Edit and Update. The seed gives all five cuts status 0, so 9
    // marks the edited row, and four zeros left over prove that no other row was touched.
    ASSERT_EQ(second->Edit(), com::S_OK);
    ASSERT_EQ(second->put_Status(Variant(std::int32_t{9})), com::S_OK);
    ASSERT_EQ(second->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select cyccutid from CycleCut where status = 9"), "2");
    EXPECT_EQ(Scalar("select count(*) from CycleCut where status = 0"), "4");
}

TEST_P(CycleCutsTest, ACutsChannelsInChannelOrderAndOneByChannel) {
    Ptr<ICycleCut> cut;
    ASSERT_EQ(EngineCuts()->get_ItemByCycleCutID(Variant(std::int32_t{2}), cut.Put()), com::S_OK);
    Ptr<ICycleChannels> channels;
    ASSERT_EQ(cut->get_CycleChannels(channels.Put()), com::S_OK);
    // A channel whose end date is not that of cut 2 gets a trailing "?", so a wrong date shows up
    // in the same string comparison as a wrong total.
    const auto text = [](ICycleChannel* c) {
        Variant ch, total, end;
        c->get_LogicalChannel(&ch);
        c->get_Total(&total);
        c->get_DateEnd(&end);
        return ch.ToString() + "=" + total.ToString() + (end.ToDouble() == Date(2005, 5, 31, 0, 0) ? "" : "?");
    };
    EXPECT_EQ(entitytest::WalkItems<ICycleChannel>(channels.Get(), text), "1=10.5;2=20.5;4=40.5;");
    Ptr<ICycleChannel> four;
    ASSERT_EQ(cut->get_CycleChannelByChannel(Variant(std::int32_t{4}), four.Put()), com::S_OK);
    EXPECT_EQ(text(four.Get()), "4=40.5");
    EXPECT_EQ(cut->get_CycleChannelByChannel(Variant(std::int32_t{3}), four.Put()), DBO_E_NORECORD);

    // By recorder, end date and channel; an edit changes only that channel's row.
    Ptr<ICycleChannel> two;
    ASSERT_EQ(channels->get_ItemByRIDDateEndChannel(Variant(std::int32_t{5}), Variant::Date(Date(2005, 5, 31, 0, 0)),
                                                    Variant(std::int32_t{2}), two.Put()),
              com::S_OK);
    ASSERT_EQ(two->Edit(), com::S_OK);
    ASSERT_EQ(two->put_Total(Variant(99.5)), com::S_OK);
    ASSERT_EQ(two->Update(), com::S_OK);
    // Scalar yields a single value, so this alone could miss a second changed row; the count after
    // it rules that out.
    EXPECT_EQ(Scalar("select channel from CycleChannel where total = 99.5"), "2");
    EXPECT_EQ(Scalar("select count(*) from CycleChannel where total = 99.5"), "1");
    EXPECT_EQ(channels->get_ItemByRIDDateEndChannel(Variant(std::int32_t{5}), Variant("no date"), Variant(std::int32_t{2}),
                                                    two.Put()),
              DBO_E_FAIL);
}

TEST_P(CycleCutsTest, AChannelsWarningsWithinTheCutsActualRangeBothEndsIncluded) {
    const double may1 = Date(2005, 5, 1, 0, 0), may15 = Date(2005, 5, 15, 0, 0), may31 = Date(2005, 5, 31, 0, 0);
    dao::Database d(db_->ConnectString());
    // The seed leaves the actual range Null. It is filled in before the cut is loaded below, so
    // that the loaded object carries it.
    d.Execute("update CycleCut set datestartactual = ?, dateendactual = ? where cyccutid = 2",
              {Variant::Date(may1), Variant::Date(may31)});
    // Warnings 1 to 3 lie at the start, in the middle and at the end of the range. Each of the
    // others breaks one condition: 4 starts a day after the end, 5 is on channel 1, and 6 belongs
    // to recorder 7.
    for (const auto& [vwid, rid, channel, start] :
         {std::tuple{1, 5, 4, may1}, std::tuple{2, 5, 4, may15}, std::tuple{3, 5, 4, may31},
          std::tuple{4, 5, 4, Date(2005, 6, 1, 0, 0)}, std::tuple{5, 5, 1, may15}, std::tuple{6, 7, 4, may15}})
        d.Execute("insert into ValidationWarning (vwid, rid, channel, datestart) values (?, ?, ?, ?)",
                  {Variant(vwid), Variant(rid), Variant(static_cast<std::int16_t>(channel)), Variant::Date(start)});
    Ptr<ICycleCut> cut;
    ASSERT_EQ(EngineCuts()->get_ItemByCycleCutID(Variant(std::int32_t{2}), cut.Put()), com::S_OK);
    const auto warnings = [&](std::int32_t channel) {
        Ptr<IValWarnings> w;
        EXPECT_EQ(cut->get_ValidationWarningsByChannel(Variant(channel), w.Put()), com::S_OK);
        return entitytest::WalkItems<IValWarning>(w.Get(), [](IValWarning* x) {
            Variant id;
            x->get_ValWarningID(&id);
            return id.ToString();
        });
    };
    EXPECT_EQ(warnings(4), "1;2;3;");
    EXPECT_EQ(warnings(1), "5;") << "the same child selects again";

    com::IDispatch* made = nullptr;
    // Made straight from the class info and not read from a row, so this cut has no actual range
    // to select by. The answer is then DBO_E_NOTSET and not an empty list.
    ASSERT_EQ(CycleCut::Info().create(engine_.Get(), &made), com::S_OK);
    Ptr<ICycleCut> unloaded = Ptr<com::IDispatch>::Attach(made).As<ICycleCut>();
    Ptr<IValWarnings> none;
    EXPECT_EQ(unloaded->get_ValidationWarningsByChannel(Variant(std::int32_t{4}), none.Put()), DBO_E_NOTSET);
}

// The back end's name becomes the suffix of the test names, so it must be unique and made of
// characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Backends, CycleCutsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
