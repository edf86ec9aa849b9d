// The report summaries of a cycle found by their whole key, the end date
// matching exactly, on both back ends.
#include <gtest/gtest.h>

#include <string>

#include "dataobjects/entities/ReportSummaries.gen.h"
#include "dataobjects/entities/tests/EngineFixture.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/oleaut/OleDate.h"

using namespace tessor;
using com::Ptr;

namespace {

// Looks up report summaries by keys of two and four parts and saves changes to the rows found. The
// seeded rows differ from each other in as little as one key part, so a lookup or an update that
// ignored a part would hit the wrong row or several. End dates are built as day numbers and turned
// into date Variants here, since the keys are compared down to the time of day. Saved values are
// checked with SQL, including a count that shows no neighbouring row changed.
Variant Date(double d) { return Variant(d).ChangeType(vtDate); }

class ReportSummariesTest : public entitytest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Cycle 1 has two end dates and shares the first with cycle 2, so neither part is enough
        // alone.
        Run("insert into RptTimelinessSummary (cycleid, enddate, numcyclecuts) values "
            "(1, '2020-03-31 00:00:00.000', 40), (1, '2020-04-30 12:00:00.000', 41), (2, '2020-03-31 00:00:00.000', 42)");
        // Each row differs from the first in just one part, wtype or rid.
        Run("insert into RptValResultSummary (cycleid, enddate, rid, wtype, channelcount) values "
            "(1, '2020-03-31 00:00:00.000', 7, 1, 4), (1, '2020-03-31 00:00:00.000', 7, 2, 5), "
            "(1, '2020-03-31 00:00:00.000', 8, 1, 6)");
    }
    Ptr<IRptTimelinessSummarys> Timeliness() {
        return Got<IRptTimelinessSummarys>(&DataEngine::get_RptTimelinessSummarys);
    }
};

TEST_P(ReportSummariesTest, ASummaryIsFoundByItsCycleAndExactEndDate) {
    // DateSerial gives midnight as a whole number of days, so adding 0.5 below means noon of the
    // same day.
    const double march31 = oledate::DateSerial(2020, 3, 31), april30 = oledate::DateSerial(2020, 4, 30);
    struct Case {
        Variant cycle, end;
        HRESULT hr;
        std::int32_t cuts;
    };
    // A well-formed key without a row answers DBO_E_NORECORD. A part that is empty or cannot be
    // read as a date answers DBO_E_BADVALUE, so callers can tell the two apart.
    const Case cases[] = {
        {Variant(std::int32_t{1}), Date(march31), com::S_OK, 40},
        {Variant(std::int32_t{2}), Date(march31), com::S_OK, 42},
        {Variant(std::int32_t{1}), Date(april30), DBO_E_NORECORD, 0},  // stored at noon
        {Variant(std::int32_t{1}), Date(april30 + 0.5), com::S_OK, 41},
        {Variant(std::int32_t{1}), Variant(std::string("no date")), DBO_E_BADVALUE, 0},
        {Variant(), Date(march31), DBO_E_BADVALUE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cycle.ToString() << " " << c.end.ToString());
        Ptr<IRptTimelinessSummary> s;
        EXPECT_EQ(Timeliness()->get_ItemByWholeKey(c.cycle, c.end, s.Put()), c.hr);
        // The pointer is new in each pass, so this shows that a failed lookup hands out no object.
        EXPECT_EQ(s.Get() != nullptr, c.hr == com::S_OK);
        if (s) {
            Variant cuts;
            s->get_NumCycleCuts(&cuts);
            EXPECT_EQ(cuts.ToInt32(), c.cuts);
        }
    }
    Ptr<IRptTimelinessSummary> byUid;
    EXPECT_EQ(Timeliness()->get_Item(Variant(std::int32_t{1}), byUid.Put()), DBO_E_FAIL) << "a cycle alone is no key";
}

TEST_P(ReportSummariesTest, AValidationSummaryIsFoundByAllFourKeysAndSaved) {
    Ptr<IRptValResultSummarys> all = Got<IRptValResultSummarys>(&DataEngine::get_RptValResultSummarys);
    Ptr<IRptValResultSummary> s;
    const Variant end = Date(oledate::DateSerial(2020, 3, 31));
    // The parts go in as cycle, end date, rid and wtype. With rid 7 and wtype 2 the channel count
    // is 5; wtype 1 would give 4.
    ASSERT_EQ(all->get_ItemByWholeKey(Variant(std::int32_t{1}), end, Variant(std::int32_t{7}), Variant(std::int32_t{2}),
                                      s.Put()),
              com::S_OK);
    Variant count;
    s->get_ChannelCount(&count);
    EXPECT_EQ(count.ToInt32(), 5);
    ASSERT_EQ(s->Edit(), com::S_OK);
    ASSERT_EQ(s->put_NumVerified(Variant(std::int32_t{3})), com::S_OK);
    ASSERT_EQ(s->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select numverified from RptValResultSummary where rid = 7 and wtype = 2"), "3");
    // A count of one shows that Update used the whole key: by cycle and date alone it would have
    // changed three rows.
    EXPECT_EQ(Scalar("select count(*) from RptValResultSummary where numverified = 3"), "1");
    EXPECT_EQ(all->get_ItemByWholeKey(Variant(std::int32_t{1}), end, Variant(std::int32_t{9}), Variant(std::int32_t{2}),
                                      s.Put()),
              DBO_E_NORECORD);

    // An item a walk loaded carries its whole key and saves itself.
    Ptr<IRptValResultSummary> last = entitytest::WalkedItem<IRptValResultSummary>(all.Get(), &IIterator::MoveLast);
    ASSERT_TRUE(last);
    ASSERT_EQ(last->Edit(), com::S_OK);
    ASSERT_EQ(last->put_NumExported(Variant(std::int32_t{9})), com::S_OK);
    ASSERT_EQ(last->Update(), com::S_OK);
    // The seeded rows leave numexported unset, so the single 9 comes from this save.
    EXPECT_EQ(Scalar("select count(*) from RptValResultSummary where numexported = 9"), "1");
}

INSTANTIATE_TEST_SUITE_P(Backends, ReportSummariesTest,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

}  // namespace
