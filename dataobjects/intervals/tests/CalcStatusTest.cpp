/*
 * Checks how calculation status ranges merge into what a channel already has stored, and how an
 * exported range ends up prohibited from calculation. The fixture makes the tables, Stored puts
 * down a starting row, a writer call changes the table, and Status reads it back as plain numbers
 * in start order. The merge cases give their ranges as day numbers, so one table row fits in a
 * short list such as {1, 4, 1, 1}.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dataobjects/intervals/AdoFields.h"
#include "dataobjects/intervals/ChannelFactorsRead.h"
#include "dataobjects/intervals/tests/RegistrationFixture.h"
#include "dataobjects/intervals/tests/TestDates.h"

namespace {

using intervalstest::Date;

using intervalstest::kOpen;

using intervalstest::Jan;

class CalcStatusTest : public intervalstest::StoreDatabase {
protected:
    void SetUp() override {
        StoreDatabase::SetUp();
        // uniqueid starts with no counter row, so AllocateUniqueIdsOn inserts one and answers
        // 10000. The tests rely on this to tell new ids from the small ones they store themselves.
        Exec({"create table uniqueid (uid smallint primary key, next integer)",
              "create table channelcalcstatus (ccsid integer primary key, rid integer, logicalchan integer, datestart "
              "timestamp, dateend timestamp, status integer)",
              "create table ChannelTimeRange (ctrid integer primary key, rid integer, logicalchan integer, datestart "
              "timestamp, dateend timestamp)"});
    }
    std::string Tag() const override { return "kb_calcstatus"; }
    // Rows go to recorder 5, channel 2, the same channel the tests write to; a NaN end is stored
    // as null, an open range.
    void Stored(int id, double start, double end, int status) {
        c_->Execute("insert into channelcalcstatus values (?, 5, 2, ?, ?, ?)",
                    {Variant(id), Variant::Date(Jan(start)),
                     std::isnan(end) ? Variant::Null() : Variant::Date(Jan(end)), Variant(status)});
    }
    // start, end (days; -1 open), status, ccsid.
    std::vector<std::vector<double>> Status() {
        com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
        rs->Open("select datestart, dateend, status, ccsid from channelcalcstatus order by datestart", c_.Get(),
                 ado::adOpenStatic, ado::adLockReadOnly);
        std::vector<std::vector<double>> out;
        for (; !rs->IsEOF(); rs->MoveNext()) {
            double s = 0, e = 0;
            intervals::DateOfValue(rs->Fields(0).Value(), s);
            // A null end gives no date, and that failure is what marks the row as open; e then
            // keeps its 0 and must not be used.
            const bool open = !intervals::DateOfValue(rs->Fields(1).Value(), e);
            // Rounding to a millionth of a day, about 0.09 s, removes the noise of date
            // arithmetic, so the tests can compare days with exact equality.
            out.push_back({std::round((s - Jan(0)) * 1e6) / 1e6, open ? -1 : std::round((e - Jan(0)) * 1e6) / 1e6,
                           *rs->Fields(2).Double(), *rs->Fields(3).Double()});
        }
        return out;
    }
};

struct Case {
    const char* name;
    std::vector<std::array<double, 4>> stored;  // start, end, status, id
    std::array<double, 3> range;                // start, end, status
    std::vector<std::vector<double>> want;      // start, end (-1 open), status, id (0: new)
};

// In the first case status 7 over 4 to 6 cuts the stored 1 to 10: the stored row keeps id 1 and
// shrinks to 1 to 4, while the new range and the remainder 6 to 10 get new ids. Where the status
// is the same and the ranges overlap or touch, the stored row grows and keeps its id.
TEST_P(CalcStatusTest, NewRangesMergeIntoTheStoredStatusOfTheirChannel) {
    const Case kCases[] = {
        {"a range inside another status splits it", {{1, 10, 1, 1}}, {4, 6, 7},
         {{1, 4, 1, 1}, {4, 6, 7, 0}, {6, 10, 1, 0}}},
        {"overlapping its own status extends it", {{1, 10, 7, 1}}, {4, 12, 7}, {{1, 12, 7, 1}}},
        {"touching its own status extends it", {{1, 4, 7, 1}}, {4, 6, 7}, {{1, 6, 7, 1}}},
        {"two stored ranges keep their ids", {{1, 3, 1, 1}, {5, 8, 7, 2}}, {2, 6, 7}, {{1, 2, 1, 1}, {2, 8, 7, 2}}},
        {"a range covered whole goes", {{4, 5, 1, 1}}, {2, 6, 7}, {{2, 6, 7, 0}}},
        {"an open end stays open", {{1, kOpen, 1, 1}}, {4, 6, 7}, {{1, 4, 1, 1}, {4, 6, 7, 0}, {6, -1, 1, 0}}},
    };
    for (const Case& c : kCases) {
        // The cases share one table, so rows of the case before would merge into this one. The id
        // counter is not reset, which is why new ids are checked as 10000 or more and not by exact
        // value.
        c_->Execute("delete from channelcalcstatus");
        for (const auto& s : c.stored) Stored(static_cast<int>(s[3]), s[0], s[1], static_cast<int>(s[2]));
        std::vector<intervals::RangeEntry> ranges(1);
        ranges[0].key = {intervals::NullableLong(5), intervals::NullableLong(2), intervals::NullLong()};
        ranges[0].start.Set(Jan(c.range[0]));
        ranges[0].end.Set(Jan(c.range[1]));
        ranges[0].value.Set(static_cast<int>(c.range[2]));
        ASSERT_EQ(store_.writer.write_calculation_status(ranges), com::S_OK) << c.name;
        const auto got = Status();
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i][0], c.want[i][0]) << c.name << " row " << i;
            EXPECT_EQ(got[i][1], c.want[i][1]) << c.name << " row " << i;
            EXPECT_EQ(got[i][2], c.want[i][2]) << c.name << " row " << i;
            if (c.want[i][3] == 0) {
                EXPECT_GE(got[i][3], 10000) << c.name << " row " << i << " is new";
            } else {
                EXPECT_EQ(got[i][3], c.want[i][3]) << c.name << " row " << i;
            }
        }
    }
}

// The range is passed in GMT with zone 5, and the message must show local dates: 05:00 GMT on 4
// January is midnight of that day. The quote in the recorder name must reach the message
// unchanged.
TEST_P(CalcStatusTest, AnExportedRangeIsRecordedAndProhibitedFromCalculation) {
    Stored(1, 1, 10, 1);
    const double start = Date(2005, 1, 4, 5), end = Date(2005, 1, 6, 5);  // midnight Eastern
    ASSERT_EQ(store_.writer.store_calculationstatus_data(5, 2, 5, "REC'5", start, end), com::S_OK);
    EXPECT_EQ(c_->Execute("select ctrid from ChannelTimeRange where rid = 5 and logicalchan = 2").Field(0).ToInt32(),
              10000);
    const std::string text = "REC'5 chan. 2 " + intervals::FormatDate(Date(2005, 1, 4), false) + " - " +
                             intervals::FormatDate(Date(2005, 1, 6), false) +
                             " prohibited from calculation after export";
    bool found = false;
    for (const auto& m : log_)
        if (m.text == text) {
            found = true;
            EXPECT_EQ(m.level, 0x1000);
            EXPECT_EQ(m.channel, 5) << "the recorder id";
            EXPECT_EQ(m.values[3], 10000) << "the new id";
        }
    EXPECT_TRUE(found);
    const auto got = Status();
    // The stored status 1 range surrounds the exported one, so it is split in three and the middle
    // row carries status 7.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1][2], 7);
}

TEST_P(CalcStatusTest, NothingIsWrittenWithoutALocalTimeOrAnId) {
    EXPECT_EQ(store_.writer.store_calculationstatus_data(5, 2, 99, "REC", Jan(2), Jan(3)), -1) << "an unknown zone";
    intervals::IntervalDataStore noIds;
    noIds.init(c_.Get(), c_.Get(), nullptr, &zones_, &intervalstest::CaptureLog, &log_, false, 207);
    EXPECT_EQ(noIds.writer.store_calculationstatus_data(5, 2, 5, "REC", Jan(2), Jan(3)), com::E_FAIL);
    // Checked after both failed calls: neither may leave a time range or a status row behind.
    EXPECT_EQ(c_->Execute("select count(*) from ChannelTimeRange").Field(0).ToInt32(), 0);
    EXPECT_TRUE(Status().empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, CalcStatusTest,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
