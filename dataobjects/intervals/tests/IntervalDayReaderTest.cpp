/*
 * Checks how a day reader turns a channel's run of GMT intervals into local days of fixed length,
 * above all on days when the clocks change. A reader is prepared over a range of days, moved to
 * the wanted one, and asked to fill arrays supplied by the caller; its getters answer false when
 * they refuse. The filled channel holds its own interval index as value and ten times that as
 * pulses, so a result shows directly which stored interval it came from. Other tests cover
 * padding, bad arguments, rejected interval lengths and the parsing of factor text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dataobjects/intervals/IntervalDayReader.h"
#include "dataobjects/intervals/tests/DayReaderFixture.h"

namespace {

using namespace intervalstest;
using intervals::IntervalDayReader;

class IntervalDayReaderTest : public DstZoneFixture {
protected:
    // The zone's periods begin before the 2005 spring change.
    void MoreTables(dao::Database& d) override { AddEastern2004(d); }
    // A reader over the day before, the day and the day after, standing on the day.
    std::unique_ptr<IntervalDayReader> OnDay(double day, int32_t locale = -99) {
        // The default locale of -99 gives local days, while 0 gives GMT days.
        auto r = FilledReader(*engine_.Get(), day - 1.0, day + 1.0, locale);
        r->First();
        r->Next();
        return r;
    }
    // The channel's interval index at which a local day begins.
    int First(double day) {
        // Counts the quarter hours between the two local midnights as GMT sees them, 96 when the
        // day before is an ordinary one. Rounding is needed because the difference of two
        // fractional dates can fall just under a whole number.
        return static_cast<int>(std::lround((Gmt(*engine_.Get(), day) - Gmt(*engine_.Get(), day - 1.0)) * 96));
    }
};

struct DstDay {
    const char* name;
    int y, m, d;
    // The DstDayType the reader is expected to report.
    int32_t type;
};
// Daylight saving in the United States moved from April and October to March and November in 2007,
// so the two years need different zone periods.
const DstDay kDstDays[] = {
    {"2005 spring", 2005, 4, 3, intervals::kDayLosesHour},
    {"2005 autumn", 2005, 10, 30, intervals::kDayRepeatsHour},
    {"2007 spring", 2007, 3, 11, intervals::kDayLosesHour},
    {"2007 autumn", 2007, 11, 4, intervals::kDayRepeatsHour},
};

// A 23-hour day: its intervals 0-7, the lost hour (0.0, status 64), then 8-91.
// A 25-hour day (average mode): 0-3, the averages of 4-7 and 8-11 (statuses
// ORed), then 12-99. Every day hands out 96 intervals.
TEST_P(IntervalDayReaderTest, DaysThatLoseOrRepeatAnHourFoldToTheirNormalLength) {
    for (const DstDay& k : kDstDays) {
        SCOPED_TRACE(k.name);
        const double day = Date(k.y, k.m, k.d);
        auto r = OnDay(day);
        // With a base of 96, the spring day's element 12 is interval 104 and its last is 187. On
        // the autumn day element 4 is the mean of 100 and 104, which is 102, and element 8 is
        // already interval 108.
        const int base = First(day);
        EXPECT_EQ(r->DstDayType(0), k.type);
        Variant values = DoubleArray(96), pulses = LongArray(96), status = LongArray(96);
        ASSERT_TRUE(r->GetValues(0, values));
        ASSERT_TRUE(r->GetPulses(0, pulses));
        ASSERT_TRUE(r->GetStatus(0, status));
        for (int i = 0; i < 96; ++i) {
            SCOPED_TRACE(i);
            if (k.type == intervals::kDayLosesHour) {
                if (i < 8) {
                    EXPECT_EQ(D(values, i), base + i);
                    EXPECT_EQ(L(status, i), StatusOf(base + i));
                } else if (i < 12) {
                    EXPECT_EQ(D(values, i), 0.0);
                    EXPECT_EQ(L(pulses, i), 0);
                    EXPECT_EQ(L(status, i), 64);
                } else {
                    EXPECT_EQ(D(values, i), base + i - 4);
                    EXPECT_EQ(L(pulses, i), 10 * (base + i - 4));
                    EXPECT_EQ(L(status, i), StatusOf(base + i - 4));
                }
            } else if (i < 4) {
                EXPECT_EQ(D(values, i), base + i);
            } else if (i < 8) {
                EXPECT_EQ(D(values, i), ((base + i) + (base + i + 4)) * 0.5);
                EXPECT_EQ(L(pulses, i), (10 * (base + i) + 10 * (base + i + 4)) / 2);
                EXPECT_EQ(L(status, i), StatusOf(base + i) | StatusOf(base + i + 4));
            } else {
                EXPECT_EQ(D(values, i), base + i + 4);
                EXPECT_EQ(L(status, i), StatusOf(base + i + 4));
            }
        }
        // The repeated hour's passes, an hour's intervals long.
        Variant hour = DoubleArray(4);
        // A day without a repeated hour has no extra hour to give, so the getter must refuse it;
        // the remaining checks apply to the autumn days alone.
        EXPECT_EQ(r->GetExtraHourValues(0, intervals::kExtraHourSecond, hour), k.type == intervals::kDayRepeatsHour);
        if (k.type != intervals::kDayRepeatsHour) continue;
        for (int j = 0; j < 4; ++j) EXPECT_EQ(D(hour, j), base + 4 + j) << "ehtype 2: the first pass";
        ASSERT_TRUE(r->GetExtraHourValues(0, intervals::kExtraHourFirst, hour));
        for (int j = 0; j < 4; ++j) EXPECT_EQ(D(hour, j), base + 8 + j) << "ehtype 1: the second pass";
        ASSERT_TRUE(r->GetExtraHourValues(0, intervals::kExtraHourTotal, hour));
        // The total adds the passes interval by interval: (base + 4 + j) + (base + 8 + j), so 204
        // for the first one at a base of 96.
        for (int j = 0; j < 4; ++j) EXPECT_EQ(D(hour, j), 2 * base + 12 + 2 * j);
        Variant hourStatus = LongArray(4);
        ASSERT_TRUE(r->GetExtraHourStatus(0, intervals::kExtraHourAverage, hourStatus));
        for (int j = 0; j < 4; ++j) EXPECT_EQ(L(hourStatus, j), StatusOf(base + 4 + j) | StatusOf(base + 8 + j));
    }
}

// The engine's extra-hour mode decides what the day getters hand out for the
// repeated hour; the extra-hour getters with the same mode give the other pass.
TEST_P(IntervalDayReaderTest, TheExtraHourModeChoosesTheRepeatedHoursPass) {
    const double day = Date(2007, 11, 4);
    const int base = First(day);
    struct Case {
        int32_t mode;
        double value4;    // element 4 of the day
        int32_t status4;  // its status
    };
    // At a base of 96 the two passes of element 4 are 100 and 104: mode 0 gives their mean 102,
    // mode 1 gives 100, mode 2 gives 104 and mode 3 their sum 204. Statuses are ORed just where
    // both passes contribute.
    const Case cases[] = {
        {0, base + 6.0, StatusOf(base + 4) | StatusOf(base + 8)},
        {1, base + 4.0, StatusOf(base + 4)},
        {2, base + 8.0, StatusOf(base + 8)},
        {3, 2.0 * base + 12, StatusOf(base + 4) | StatusOf(base + 8)},
        {7, base + 4.0, StatusOf(base + 4)},  // another value: the first pass
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(engine_->put_DSTExtraHourMode(c.mode), com::S_OK);
        // The reader is made anew after the mode is set, so each case starts under its own mode.
        auto r = OnDay(day);
        Variant values = DoubleArray(96), status = LongArray(96), hour = DoubleArray(4);
        ASSERT_TRUE(r->GetValues(0, values));
        ASSERT_TRUE(r->GetStatus(0, status));
        EXPECT_EQ(D(values, 4), c.value4);
        EXPECT_EQ(L(status, 4), c.status4);
        // Folding is confined to the repeated hour: what follows it is the same whichever pass is
        // chosen.
        EXPECT_EQ(D(values, 8), base + 12.0);
        if (c.mode == 1 || c.mode == 2) {
            ASSERT_TRUE(r->GetExtraHourValues(0, c.mode, hour));
            EXPECT_EQ(D(hour, 0), c.mode == 1 ? base + 8.0 : base + 4.0) << "the pass the day leaves out";
        }
    }
}

TEST_P(IntervalDayReaderTest, GmtDaysAreNeverFolded) {
    const double day = Date(2005, 10, 30);
    // In GMT the day has 24 hours even though local clocks go back on it, so the values run on
    // from 96 without a fold and there is no extra hour.
    auto r = OnDay(day, 0);
    EXPECT_EQ(r->DstDayType(0), intervals::kDayNormal);
    Variant values = DoubleArray(96), hour = DoubleArray(4);
    ASSERT_TRUE(r->GetValues(0, values));
    for (int i = 0; i < 96; ++i) EXPECT_EQ(D(values, i), 96 + i);
    EXPECT_FALSE(r->GetExtraHourValues(0, 2, hour));
}

// Outside the channel's data and after its effective end the day holds 0.0
// with status 64; a channel the fetch found no rows for is refused.
TEST_P(IntervalDayReaderTest, APartialDayIsPaddedAsMissing) {
    const double day = Date(2005, 7, 1);
    auto r = FilledReader(*engine_.Get(), day, day);
    // The effective end is set after the channel was filled, so the getters have to apply it when
    // they copy. Noon is 48 quarter hours into the day, and the stored intervals from there on
    // must not show.
    r->DaySet().get_channel(0, 0, false)->effEnd.Set(day + 0.5);
    Variant values = DoubleArray(96), status = LongArray(96);
    ASSERT_TRUE(r->GetValues(0, values));
    ASSERT_TRUE(r->GetStatus(0, status));
    for (int i = 0; i < 96; ++i) {
        EXPECT_EQ(D(values, i), i < 48 ? i : 0.0) << i;
        EXPECT_EQ(L(status, i), i < 48 ? StatusOf(i) : 64) << i;
    }
    // A day past the data: all missing.
    r->Next();
    r->Previous();
    r->Last();
    r->Next();
    EXPECT_TRUE(r->Eof());
    r->Previous();
    EXPECT_FALSE(r->Eof());
    // The getters find a channel's result row through the requested channels; with those gone the
    // call is refused, which differs from a day of missing data.
    r->Requested().clear();
    EXPECT_FALSE(r->GetValues(0, values)) << "no result row for the channel";
}

// A channel whose range covers the day but holds no intervals: status 4 for
// every interval, 64 for the hour a spring day loses.
TEST_P(IntervalDayReaderTest, AChannelWithoutDayDataAnswersStatusFour) {
    const double day = Date(2007, 3, 11);
    auto r = OnDay(day);
    intervals::ChannelEntry* c = r->DaySet().get_channel(0, 0, false);
    // The three arrays are emptied together, as they run in parallel. The planned range stays, and
    // that is what separates status 4, no intervals in a covered day, from the 64 used outside the
    // range.
    c->values.clear();
    c->pulses.clear();
    c->status.clear();
    Variant values = DoubleArray(96), status = LongArray(96);
    ASSERT_TRUE(r->GetValues(0, values));
    ASSERT_TRUE(r->GetStatus(0, status));
    for (int i = 0; i < 96; ++i) {
        EXPECT_EQ(D(values, i), 0.0) << i;
        EXPECT_EQ(L(status, i), i >= 8 && i < 12 ? 64 : intervals::kStatusNoDayData) << i;
    }
}

TEST_P(IntervalDayReaderTest, BadIndexesAndArraysAreRefusedAndLeftAlone) {
    auto r = OnDay(Date(2005, 7, 1));
    Variant good = DoubleArray(96);
    // The reader has a single channel, so 0 is the one valid index; -1 and 1 lie just outside on
    // either side.
    EXPECT_FALSE(r->GetValues(-1, good));
    EXPECT_FALSE(r->GetValues(1, good));
    EXPECT_FALSE(r->GetExtraHourValues(5, 0, good));
    EXPECT_EQ(r->RecorderId(1), -1);
    EXPECT_EQ(r->LogicalChannel(-1), -1);
    // An array must have one dimension, lower bound 0, the element type of the getter and room for
    // the day's 96 intervals. Each entry breaks one of these rules, so a failure points at the
    // check concerned.
    const Variant refused[] = {
        DoubleArray(96, 1),                                              // lower bound 1
        Variant(std::make_shared<SafeArray>(vtDouble, std::vector<SafeArray::Bound>{{0, 96}, {0, 2}})),  // two dimensions
        DoubleArray(95),                                                 // one short
        LongArray(96),                                                   // integers for values
        Variant(1.5),                                                    // no array
    };
    for (const Variant& v : refused) {
        Variant a = v;
        EXPECT_FALSE(r->GetValues(0, a));
        // The last entry is a plain number and has no elements to inspect.
        if (!a.IsArray()) continue;
        for (const Variant& e : a.RawArray()->Data()) EXPECT_TRUE(e.IsEmpty()) << "nothing written";
    }
    Variant doubles = DoubleArray(96);
    EXPECT_FALSE(r->GetStatus(0, doubles)) << "status needs integers";
    Variant byRef = Variant::ByRef(&good);
    EXPECT_TRUE(r->GetValues(0, byRef)) << "the caller's array by reference";
    // The write goes through the reference into the caller's own array: the last interval of the
    // second day is 96 + 95 = 191.
    EXPECT_EQ(D(good, 95), 96 + 95);
}

TEST_P(IntervalDayReaderTest, AChannelWithoutWholeIntervalsInADayIsLoggedAndRefused) {
    LogSink& log = Listen();
    // A length has to be above zero and no longer than a day; 86401 s is one second more than a
    // day holds.
    for (const int32_t length : {0, -900, 86401}) {
        IntervalDayReader r;
        EXPECT_FALSE(r.Prepare(0, -1, kRid, OneChannel(length), 0, engine_.Get(), Date(2005, 7, 1), Date(2005, 7, 1), -99));
    }
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0], "Channel 1 has invalid interval length of 0 seconds");
    EXPECT_EQ(log.lines[2], "Channel 1 has invalid interval length of 86401 seconds");
    // The second argument is the account and the third the recorder, with -1 for none. Just one of
    // them may be given: none and both are refused, and the account alone is accepted by the same
    // reader after those refusals.
    IntervalDayReader neither;
    EXPECT_FALSE(neither.Prepare(0, -1, -1, OneChannel(), 0, engine_.Get(), 0, 0, -99));
    EXPECT_FALSE(neither.Prepare(0, 3, 4, OneChannel(), 0, engine_.Get(), 0, 0, -99));
    EXPECT_TRUE(neither.Prepare(0, 3, -1, OneChannel(), 0, engine_.Get(), 0, 0, -99)) << "an account";
}

TEST(ChannelFactorValue, OnlyANumberWithADateOfThreeFieldsReads) {
    struct Case {
        const char* text;
        bool reads;
    };
    // The number comes before the first comma and the date after it. A leading space, a time of
    // day, a two-digit year and a further field are accepted; a missing number, a date of two
    // fields and an impossible date such as 13/45/2005 are not.
    const Case cases[] = {
        {"1.5,3/31/2005", true},  {"1.5,3/31/05 12:30", true}, {" 2,1/1/05 0:00,x", true},
        {"1.5", false},           {"x,3/31/2005", false},      {",3/31/2005", false},
        {"1.5,3/31", false},      {"1.5,13/45/2005", false},   {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(intervals::ChannelFactorValueReads(c.text), c.reads) << c.text;
}

// Runs the database tests on both back ends; the factor text test is a plain TEST and runs once.
INSTANTIATE_TEST_SUITE_P(Backends, IntervalDayReaderTest,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres), BackendName);

}  // namespace
