/*
 * Checks how gaps in interval data are recognised and reported, from single status masks up to a
 * finished log message. The report test fills an IntervalDaySet by hand, compares the ranges from
 * ChannelMissingRanges, then has the fetcher word the same gaps through a log callback. It repeats
 * these steps with a set that spills and one that does not.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/tests/CaptureLog.h"
#include "dataobjects/intervals/MissingIntervals.h"
#include "dataobjects/intervals/tests/TestDates.h"

namespace {

using intervals::IntervalDaySet;
using intervals::LogMessage;

using intervalstest::kJan15;

// A status is a bit field, so 64 | 1 still matches mask 64. Bit 0x80000 cancels a match through
// mask 64 alone; once 0x80000 is listed as well, the same status counts as missing.
TEST(MissingIntervals, WhichStatusesCountAsMissing) {
    const std::vector<uint32_t> only64 = {64};
    EXPECT_TRUE(intervals::IsMissingStatus(only64, 64));
    EXPECT_TRUE(intervals::IsMissingStatus(only64, 64 | 1));
    EXPECT_FALSE(intervals::IsMissingStatus(only64, 64 | 0x80000)) << "exempt from mask 64";
    EXPECT_FALSE(intervals::IsMissingStatus(only64, 0));
    EXPECT_FALSE(intervals::IsMissingStatus({}, 64)) << "an empty list finds nothing missing";
    EXPECT_TRUE(intervals::IsMissingStatus({64, 0x80000}, 64 | 0x80000)) << "another mask matches any common bit";
    EXPECT_TRUE(intervals::IsMissingStatus({2}, 3));
}

TEST(MissingIntervals, IntervalCountsRoundWithinHalfASecond) {
    const double second = 1.0 / 86400;
    EXPECT_EQ(intervals::IntervalCount(kJan15 + 1.0 / 24, kJan15, 900), 4);
    EXPECT_EQ(intervals::IntervalCount(kJan15 + 1.0 / 24 - 0.4 * second, kJan15, 900), 4);
    EXPECT_EQ(intervals::IntervalCount(kJan15 + 1.0 / 24 - 0.6 * second, kJan15, 900), 3);
    // The half second is a tolerance at an interval's end, not rounding to the nearest interval:
    // 1800.5 s of 3600 s still count as none.
    EXPECT_EQ(intervals::IntervalCount(kJan15 + 0.5 / 24 + 0.5 * second, kJan15, 3600), 0)
        << "a change 30 minutes into an hourly row";
}

class MissingReport : public ::testing::TestWithParam<bool> {};

TEST_P(MissingReport, TwoRunsAndTheirLocalTimesInOneMessage) {
    IntervalDaySet set(GetParam());
    intervals::DayEntry* day = set.get_day(0, true);
    day->texts[0] = "R100";
    day->timeZone.Set(5);
    intervals::ChannelEntry* c = set.get_channel(0, 0, true);
    c->logicalchan.Set(3);
    c->intervallength.Set(900);
    c->gmtStart = kJan15;
    c->gmtEnd = kJan15 + 8 * 900 / 86400.0;
    // Indexes 1, 2, 5 and 7 are missing, while 0x80000 exempts index 4. That gives three runs, [1,
    // 3), [5, 6) and [7, 8), each ending where the next interval starts.
    c->status = {0, 64, 64, 0, 64 | 0x80000, 64, 0, 64};
    c->values.assign(8, 0.0);
    c->pulses.assign(8, 0);
    c->intervalCount = 8;
    if (set.Spills()) {
        ASSERT_TRUE(set.sync_channel(0, 0, true));
        set.release_channel(0, 0);
    }
    // A second channel without an interval length reports nothing.
    intervals::ChannelEntry* other = set.get_channel(0, 1, true);
    other->status = {64, 64};

    std::vector<LogMessage> log;
    intervals::IntervalDataStore store;
    store.context.log().SetCallback(&intervalstest::CaptureLog, &log);
    store.fetcher.report_missing_intervals(set, nullptr);
    EXPECT_TRUE(log.empty()) << "the store's missing-status list starts empty";
    EXPECT_TRUE(set.get_day(0, false)->incomplete.null);

    store.settings.missingStatuses = {64};
    const auto ranges = intervals::ChannelMissingRanges(set, 0, 0, store.settings.missingStatuses);
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_DOUBLE_EQ(ranges[0].first, kJan15 + 900 / 86400.0);
    EXPECT_DOUBLE_EQ(ranges[0].second, kJan15 + 3 * 900 / 86400.0);
    EXPECT_DOUBLE_EQ(ranges[2].second, kJan15 + 8 * 900 / 86400.0) << "a run open at the end closes there";

    // Shifts zone 5 back five hours; for another zone it returns false and leaves both outputs
    // untouched.
    auto toLocal = [](double gmt, double* local, int32_t* dst, int32_t zone, bool) {
        if (zone != 5) return false;
        *local = gmt - 5.0 / 24;
        *dst = 0;
        return true;
    };
    store.fetcher.report_missing_intervals(set, toLocal);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, 0x1000);
    // Index 1 starts at 12:15 AM GMT on the 15th, which is 7:15 PM on the 14th in local time, so
    // the date moves along with the hour.
    EXPECT_EQ(log[0].text,
              "Missing intervals in channel 'R100.3' on 1/14/2007 7:15 PM-1/14/2007 7:45 PM, 1/14/2007 8:15 PM-1/14/2007 "
              "8:30 PM, 1/14/2007 8:45 PM-1/14/2007 9:00 PM");
    EXPECT_EQ(log[0].channel, 3);
    const intervals::DayEntry* after = set.get_day(0, false);
    EXPECT_FALSE(after->incomplete.null);
    EXPECT_TRUE(after->incomplete.value);

    // A zone that does not convert keeps the GMT dates.
    log.clear();
    set.get_day(0, false)->timeZone.Set(9);
    store.fetcher.report_missing_intervals(set, toLocal);
    ASSERT_EQ(log.size(), 1u);
    // rfind from position 0 can match only at the very start, so this compares the prefix and
    // leaves the later ranges open.
    EXPECT_EQ(log[0].text.rfind("Missing intervals in channel 'R100.3' on 1/15/2007 12:15 AM-1/15/2007 12:45 AM", 0), 0u)
        << log[0].text;
}

INSTANTIATE_TEST_SUITE_P(Spill, MissingReport, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Spilled" : "InMemory"; });

}  // namespace
