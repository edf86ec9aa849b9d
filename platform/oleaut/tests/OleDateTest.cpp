/*
 * Checks the arithmetic on serial dates, where whole days count from 30 December 1899 and the
 * fraction is the time of day. Dates are built and split, moved by intervals, compared, and turned
 * into linear seconds and back. One rule runs through the tests: in a negative serial the fraction
 * still counts forward from midnight, so numeric order is not time order there.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"

using namespace oledate;

TEST(OleDate, SerialsOfKnownDates) {
    EXPECT_DOUBLE_EQ(DateSerial(1899, 12, 30), 0);
    EXPECT_DOUBLE_EQ(DateSerial(1900, 1, 1), 2);
    EXPECT_DOUBLE_EQ(DateSerial(2005, 1, 31), 38383);
    // Rolling and two-digit years.
    EXPECT_DOUBLE_EQ(DateSerial(2005, 13, 1), DateSerial(2006, 1, 1));
    // Day 0 is the day before the 1st, and month 0 below is December of the year before.
    EXPECT_DOUBLE_EQ(DateSerial(2005, 3, 0), DateSerial(2005, 2, 28));
    // Short years get a century: 5 becomes 2005, but 45 becomes 1945.
    EXPECT_DOUBLE_EQ(DateSerial(5, 1, 1), DateSerial(2005, 1, 1));
    EXPECT_DOUBLE_EQ(DateSerial(45, 1, 1), DateSerial(1945, 1, 1));
    EXPECT_DOUBLE_EQ(DateSerial(2005, 0, 1), DateSerial(2004, 12, 1));
}

TEST(OleDate, NegativeDatesCountTimeForward) {
    // -1.25 is 29 Dec 1899 06:00.
    Parts p = Split(-1.25);
    EXPECT_EQ(p.day, 29);
    EXPECT_EQ(p.hour, 6);
    EXPECT_DOUBLE_EQ(Join(p), -1.25);
    // One hour after 06:00 is 07:00, or 7/24 = 0.2917 of a day, so the serial gets smaller as time
    // moves on.
    EXPECT_DOUBLE_EQ(DateAdd("h", 1, -1.25), -1.2916666666666667);
}

TEST(OleDate, PartsRoundToTheSecond) {
    // 10:29:59.6 rounds to 10:30:00. The carry has to reach the minute, or the second would read
    // 60.
    double d = DateSerial(2005, 3, 1) + TimeSerial(10, 29, 59) + 0.6 / 86400;
    EXPECT_EQ(Minute(d), 30);
    EXPECT_EQ(Second(d), 0);
    EXPECT_EQ(Weekday(DateSerial(2005, 3, 1)), 3);     // Tuesday
    EXPECT_EQ(Weekday(DateSerial(2005, 3, 1), 2), 2);  // Monday-first
}

TEST(OleDate, DateAddTable) {
    // Month, quarter and year steps clamp to the last day of the target month and keep the time.
    // "n" is minutes because "m" is months, and "S" shows that case does not matter.
    struct Case { const char* iv; double n; double from; double to; } cases[] = {
        {"m", 1, DateSerial(2005, 1, 31) + TimeSerial(8, 0, 0), DateSerial(2005, 2, 28) + TimeSerial(8, 0, 0)},
        {"m", 1, DateSerial(2008, 1, 31), DateSerial(2008, 2, 29)},
        {"yyyy", 1, DateSerial(2008, 2, 29), DateSerial(2009, 2, 28)},
        {"q", -1, DateSerial(2005, 5, 31), DateSerial(2005, 2, 28)},
        {"d", 1, DateSerial(2005, 12, 31), DateSerial(2006, 1, 1)},
        {"ww", 2, DateSerial(2005, 1, 1), DateSerial(2005, 1, 15)},
        {"h", 25, DateSerial(2005, 1, 1), DateSerial(2005, 1, 2) + TimeSerial(1, 0, 0)},
        {"n", -15, DateSerial(2005, 1, 1), DateSerial(2004, 12, 31) + TimeSerial(23, 45, 0)},
        {"S", 90, DateSerial(2005, 1, 1), DateSerial(2005, 1, 1) + TimeSerial(0, 1, 30)},
    };
    for (auto& c : cases) EXPECT_NEAR(DateAdd(c.iv, c.n, c.from), c.to, 1e-9) << c.iv << " " << c.n;
    EXPECT_THROW(DateAdd("x", 1, 0), RuntimeError);
}

TEST(OleDate, DateDiffCountsBoundaries) {
    // Boundaries are counted, not elapsed time: only a tenth of a day passes here, but one
    // midnight is crossed.
    EXPECT_EQ(DateDiff("d", DateSerial(2005, 1, 1) + 0.9, DateSerial(2005, 1, 2)), 1);
    EXPECT_EQ(DateDiff("m", DateSerial(2005, 1, 31), DateSerial(2005, 2, 1)), 1);
    EXPECT_EQ(DateDiff("yyyy", DateSerial(2005, 12, 31), DateSerial(2006, 1, 1)), 1);
    EXPECT_EQ(DateDiff("h", DateSerial(2005, 1, 1), DateSerial(2005, 1, 2)), 24);
    // 1 Jan 2005 was a Saturday; the next day starts a new Sunday-week.
    EXPECT_EQ(DateDiff("ww", DateSerial(2005, 1, 1), DateSerial(2005, 1, 2)), 1);
}

TEST(OleDate, LinearSecondsRoundTrip) {
    for (double d : {-700.75, -1.25, 0.0, 0.5, 38383.25, 2958465.5}) {
        EXPECT_NEAR(FromLinearSeconds(ToLinearSeconds(d)), d, 1e-9) << d;
    }
    // 29 December 06:00 must come before the following midnight, although -1.25 is below -1.0.
    EXPECT_LT(ToLinearSeconds(-1.25), ToLinearSeconds(-1.0) + 86400);
    EXPECT_LT(ToLinearSeconds(-1.0), ToLinearSeconds(-0.75 + 0.0));
}

TEST(OleDate, RangeCoversEveryTimeOfTheFirstAndLastDay) {
    // The lower limit is day -657434 with any fraction, so -657434.9999 is in range and -657435.0
    // is not. A plain d >= -657434 would refuse most of the first day.
    struct Case { double d; bool in; } cases[] = {
        {-657434.0, true},           // 1 Jan 100 00:00
        {-657434.25, true},          // 1 Jan 100 06:00
        {-657434.9999, true},        // 1 Jan 100 23:59:51
        {-657433.5, true},           // 2 Jan 100 12:00
        {-657435.0, false},          // 31 Dec 99
        {-657435.5, false},
        {-1.25, true},
        {2958465.5, true},
        {2958465.9999884, true},     // 31 Dec 9999 23:59:59
        {2958466.0, false},
        {1e300, false},
        {-1e300, false},
    };
    for (auto& c : cases) EXPECT_EQ(InRange(c.d), c.in) << c.d;
    EXPECT_FALSE(InRange(std::nan("")));
    EXPECT_DOUBLE_EQ(DateAdd("h", 1, -657434.0), -657434.0 - 1.0 / 24);
    EXPECT_THROW(DateAdd("s", -1, -657434.0), RuntimeError);
}
