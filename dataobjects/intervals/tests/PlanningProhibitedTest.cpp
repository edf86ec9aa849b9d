/*
 * Checks how planning a stored virtual channel treats time that an export has closed to
 * recalculation. SetUp stores the export and two finished calculations, Plan runs the planner over
 * one fixed range, and Rows reads back the two tables in which the stretches left out are
 * recorded. One test follows a complete recording, the other the cases where recording fails and
 * both tables stay as they were.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/intervals/AdoFields.h"
#include "dataobjects/intervals/ChannelFactorsRead.h"
#include "dataobjects/intervals/Planning.h"
#include "dataobjects/intervals/tests/PlanFixture.h"

namespace {

using intervals::kHalfSecond;
using intervalstest::Date;

// Recorder 300 (zone 7, -7 h) has the stored virtual channel 1. Exported
// 3-5 January with recalculation prohibited, calculated again 4 January
// 00:00-12:00: of a plan over 3-7 January, 3 January 00:00 - 4 January
// 00:00 and 4 January 12:00 - 5 January 00:00 may not be calculated.
class PlanningProhibited : public intervalstest::PlanFixture {
protected:
    std::string Tag() const override { return "kb_planprohibit"; }
    void SetUp() override {
        PlanFixture::SetUp();
        // The second value is what makes export 1 prohibit recalculation; the status row that
        // follows ties this export to channel 300.1.
        c_->Execute("insert into ExportQueue values (1, 1)");
        c_->Execute("insert into EntityExportStatus values (1, 300, 1, '2005-01-03 00:00:00', "
                    "'2005-01-05 00:00:00', 1)");
        // In the form a bound timestamp is stored in, so that the writer finds the rows again.
        Exec({"insert into channelcalcstatus values (1, 300, 1, {ts '2005-01-04 00:00:00'}, {ts '2005-01-04 "
              "12:00:00'}, 8), (2, 300, 1, {ts '2005-01-02 00:00:00'}, {ts '2005-01-02 12:00:00'}, 8)"});
    }
    // Plans channel 300.1 over 3-7 January with `store`; answers the entry's result.
    com::HRESULT Plan(intervals::IntervalDataStore& store) {
        // The plan and the channels start anew on each call, while the day sets, links and
        // accounts carry over. Assertions on `channels_` therefore speak for the latest call
        // alone.
        plan_.clear();
        channels_.clear();
        intervals::FetchPlanEntry& e = plan_.emplace_back();
        e.kind = 2;
        e.id = 300;
        e.logicalchan = 1;
        e.storedVirtualOnly = 1;
        intervals::FetchPlanRange& r = e.ranges.emplace_back();
        r.type = 0;
        r.start = Date(2005, 1, 3);
        r.end = Date(2005, 1, 7);
        // The planner reports at two levels: the call as a whole must succeed even where the entry
        // fails, and the entry's own failure is what the caller gets back.
        EXPECT_EQ(
            store.planner.setup_results(false, plan_, &main_, &second_, channels_, &calculated_, &links_, &accounts_),
            com::S_OK);
        return e.result;
    }
    // rid, logicalchan, start, end (and status) of a table's rows, by start.
    std::vector<std::vector<double>> Rows(const std::string& select) {
        com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
        rs->Open(select + " order by datestart", c_.Get(), ado::adOpenStatic, ado::adLockReadOnly);
        std::vector<std::vector<double>> out;
        for (; !rs->IsEOF(); rs->MoveNext()) {
            std::vector<double> row;
            for (int i = 0; i < rs->FieldCount(); ++i) {
                double d = 0;
                // Columns 2 and 3 have to be the dates in a select passed here. The other columns
                // are dereferenced as numbers, so they must not be null.
                if (i == 2 || i == 3)
                    intervals::DateOfValue(rs->Fields(i).Value(), d);
                else
                    d = *rs->Fields(i).Double();
                row.push_back(d);
            }
            out.push_back(row);
        }
        return out;
    }
    std::vector<std::vector<double>> TimeRanges() {
        return Rows("select rid, logicalchan, datestart, dateend from ChannelTimeRange");
    }
    std::vector<std::vector<double>> Status() {
        return Rows("select rid, logicalchan, datestart, dateend, status from channelcalcstatus");
    }

    intervals::FetchPlan plan_;
    intervals::IntervalDaySet main_, second_;
    intervals::RequestedChannelSet channels_;
    intervals::CalculatedChannels calculated_;
    intervals::AccountRangeLinks links_;
    intervals::AccountContextMap accounts_;
};

// Compares as many columns as the wanted row has, so TimeRanges rows (4 values) and Status rows
// (5) both fit. A wrong row count ends this helper but not the test that called it.
void ExpectRows(const std::vector<std::vector<double>>& got, const std::vector<std::vector<double>>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t r = 0; r < got.size(); ++r)
        for (size_t i = 0; i < want[r].size(); ++i) EXPECT_NEAR(got[r][i], want[r][i], kHalfSecond) << r << "." << i;
}

TEST_P(PlanningProhibited, TheRangesLeftOutAreRecordedAsProhibitedFromCalculation) {
    ASSERT_EQ(Plan(store_), com::S_OK) << ::testing::PrintToString(Texts());
    ExpectRows(TimeRanges(), {{300, 1, Date(2005, 1, 3), Date(2005, 1, 4)},
                              {300, 1, Date(2005, 1, 4, 12), Date(2005, 1, 5)}});
    // Status 8 marks a finished calculation and 7 a prohibited stretch. The two rows of SetUp
    // survive unchanged, and the new ones fill the gaps around 4 January 00:00-12:00 up to the
    // export's end on 5 January.
    ExpectRows(Status(), {{300, 1, Date(2005, 1, 2), Date(2005, 1, 2, 12), 8},
                          {300, 1, Date(2005, 1, 3), Date(2005, 1, 4), 7},
                          {300, 1, Date(2005, 1, 4), Date(2005, 1, 4, 12), 8},
                          {300, 1, Date(2005, 1, 4, 12), Date(2005, 1, 5), 7}});
    // Each logged in the recorder's local time (7 hours behind).
    for (const auto& [from, to] : {std::pair{Date(2005, 1, 2, 17), Date(2005, 1, 3, 17)},
                                   std::pair{Date(2005, 1, 4, 5), Date(2005, 1, 4, 17)}}) {
        const std::string text = "R300 chan. 1 " + intervals::FormatDate(from, false) + " - " +
                                 intervals::FormatDate(to, false) + " prohibited from calculation after export";
        bool said = false;
        // The whole log is searched, since other messages and the order of these two do not matter
        // here.
        for (const auto& m : log_) said = said || m.text == text;
        EXPECT_TRUE(said) << text;
    }
    // The rest is planned as before.
    ASSERT_EQ(channels_.count({300, 1}), 1u);
    // The two results are 4 January 00:00-12:00, which was calculated again, and 5-7 January,
    // which lies after the export.
    EXPECT_EQ(channels_.at({300, 1}).cutResults.size(), 2u);
}

TEST_P(PlanningProhibited, NothingIsRecordedWithoutIdsOrALocalTime) {
    intervals::IntervalDataStore noIds;
    // The null third argument leaves this store without the storage connection that new row ids
    // come from, so it can plan but cannot add rows.
    noIds.init(c_.Get(), c_.Get(), nullptr, &zones_, &intervalstest::CaptureLog, &log_, false, 207);
    EXPECT_EQ(Plan(noIds), com::E_FAIL) << "the entry carries the failure";
    EXPECT_EQ(channels_.count({300, 1}), 1u) << "what may be calculated is planned all the same";
    EXPECT_TRUE(TimeRanges().empty());
    // These are the two rows SetUp inserted; a partly written record would show up as a third.
    EXPECT_EQ(Status().size(), 2u);

    // Without a known zone there is no local time for the log text, and again neither table may be
    // touched.
    c_->Execute("update recorder set timeid = 99 where rid = 300");
    EXPECT_EQ(Plan(store_), -1) << "an unknown zone";
    EXPECT_TRUE(TimeRanges().empty());
    EXPECT_EQ(Status().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Backends, PlanningProhibited,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& p) { return std::string(testsupport::BackendName(p.param)); });

}  // namespace
