// Days fetched through data queries, edited and stored again.
#include "dataobjects/intervals/tests/FetchFixture.h"
#include "dataobjects/intervals/tests/PlanFixture.h"

namespace {

using intervals::DataQuery;
using intervalstest::Date;
using intervalstest::SeededValue;

// Both tests fetch the same two days, overwrite intervals 10 to 19 and store them, each by its own
// route. Check then fetches into a new set, so what it compares comes from the table and not from
// the edited entry.
class StoreFetched : public intervalstest::PlanFixture {
protected:
    void SetUp() override {
        PlanFixture::SetUp();
        intervalstest::CreateIntervalDataTable(c_.Get());
        KeyRecorderChan();
        // Recorder 100's channel 1 (900 s), Jan 2 to 6, 2005.
        intervalstest::SeedRows(c_.Get(), 100, 1, Date(2005, 1, 2), 900, 96 * 4, -96);
    }
    // The range lies inside the four seeded days, with one day to spare on either side. The
    // seeding counts from -96, one day of 900 s intervals, so interval 0 of this range holds
    // SeededValue(1, 0).
    static DataQuery TwoDays() { return intervalstest::ChannelQuery(100, 1, Date(2005, 1, 3), Date(2005, 1, 5)); }
    // Goes from recorder and channel to the place of its first result in the set. The pointer
    // leads into the set, so values changed through it are the ones the writer stores.
    intervals::ChannelEntry* Main(intervals::IntervalDaySet& set, intervals::RequestedChannelSet& channels) {
        const auto& rc = channels.at({100, 1});
        return set.get_channel(rc.cutResults.at(0).row, rc.cutResults.at(0).channels.at(0), false);
    }
    // The two days as fetched again: how many intervals hold the seeded value, and the edited ones.
    void Check(double edited) {
        const DataQuery q = TwoDays();
        intervals::IntervalDaySet set;
        intervals::RequestedChannelSet channels;
        ASSERT_EQ(store_.fetcher.fetch_data_query(false, 1, &q, &set, &channels, false, nullptr), com::S_OK);
        const intervals::ChannelEntry* c = Main(set, channels);
        ASSERT_EQ(c->values.size(), 192u);
        int seeded = 0;
        for (int i = 0; i < 192; ++i) {
            const double v = c->values[static_cast<size_t>(i)];
            // Intervals 10 to 19 must hold the edit; the other 192 - 10 = 182 must still hold
            // their seeded values.
            if (i >= 10 && i < 20) EXPECT_EQ(v, edited) << i;
            else if (v == SeededValue(1, i)) ++seeded;
        }
        EXPECT_EQ(seeded, 182);
        // Four days of 96 intervals, 24 to a row, make 16 rows.
        EXPECT_EQ(db_->Sql().Scalar("select count(*) from intervaldata").ToInt32(), 16)
            << "rows are refreshed, none added";
    }
};

TEST_P(StoreFetched, FetchedDaysEditedAndStoredReadBackAsEdited) {
    const DataQuery q = TwoDays();
    intervals::IntervalDaySet set;
    intervals::RequestedChannelSet channels;
    ASSERT_EQ(store_.fetcher.fetch_data_query(false, 1, &q, &set, &channels, false, nullptr), com::S_OK);
    intervals::ChannelEntry* c = Main(set, channels);
    for (size_t i = 10; i < 20; ++i) c->values[i] = 5.0;
    ASSERT_EQ(store_.writer.update_intervals(set, true, true, true, 99), com::S_OK);
    Check(5.0);
}

// The write goes through the recordset the fetch left open, so that stays open until
// write_intervals returns.
TEST_P(StoreFetched, TheRecordsetAFetchForUpdateHandsBackTakesTheWrite) {
    const DataQuery q = TwoDays();
    intervals::IntervalDaySet set;
    intervals::RequestedChannelSet channels;
    com::Ptr<ado::Recordset> rs;
    ASSERT_EQ(store_.fetcher.fetch_data_query(false, 1, &q, &set, &channels, true, &rs), com::S_OK);
    ASSERT_TRUE(rs);
    intervals::ChannelEntry* c = Main(set, channels);
    for (size_t i = 10; i < 20; ++i) c->values[i] = 6.0;
    // With adCriteriaKey, ADO finds the row to update by its key columns alone, so this must be
    // set before the write.
    rs->put_Property("Update Criteria", Variant(int32_t(ado::adCriteriaKey)));
    ASSERT_EQ(store_.writer.write_intervals(rs.Get(), set, channels.begin(), channels.end(), 99), com::S_OK);
    rs->Close();
    Check(6.0);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreFetched,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
