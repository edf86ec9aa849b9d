/*
 * Builds tables of GMT offset periods and checks how TimeZoneOffsetTable converts times both ways,
 * resolves skipped and repeated local hours, refuses clashing periods and reports changes by day.
 * Two helpers fill a table with US Eastern rules for 2003 and 2004, and several tests query that
 * one shape. Periods go in through AddRange with a GMT start, an offset and a daylight flag; the
 * queries then answer through output pointers. Most tests walk a list of cases and preset the
 * outputs to values no right answer has, so an output left unwritten shows up.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dataobjects/core/TimeZoneOffsetTable.h"
#include "dataobjects/core/tests/TzDates.h"
#include "toolkit/runtime/tk.h"

using namespace tessor;

namespace {

// Times are counted in days, so an hour is 1/24.
constexpr double kHour = 1.0 / 24;
// In days, about 0.09 milliseconds: room for rounding in sums of 1/24, far below a second.
constexpr double kEps = 1e-9;
// Offsets are local minus GMT: local = GMT + offset, GMT = local - offset.
constexpr double kEst = -5 * kHour, kEdt = -4 * kHour;

using tessor::testing::D;

// US Eastern as the old schema gives it: per year a daylight period from the
// spring date 02:00 local and a standard one from the fall date 01:00 standard.
void AddEasternYear(TimeZoneOffsetTable& t, double spring, double fall) {
    // AddRange wants the start in GMT: for 6 April 2003, 00:00 + 5 h + 2 h = 07:00 GMT, with
    // offset -4 h.
    ASSERT_TRUE(t.AddRange(spring - kEst + 2 * kHour, kEst + kHour, 1));
    // For 26 October 2003, 00:00 + 5 h + 1 h = 06:00 GMT, with offset -5 h. A failed ASSERT leaves
    // only this helper; the calling test runs on.
    ASSERT_TRUE(t.AddRange(fall - kEst + kHour, kEst, 0));
}

TimeZoneOffsetTable Eastern2003To2004() {
    TimeZoneOffsetTable t;
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. The first period
    // starts at local midnight, 05:00 GMT.
    EXPECT_TRUE(t.AddRange(D(2003, 1, 1) - kEst, kEst, 0));
    AddEasternYear(t, D(2003, 4, 6), D(2003, 10, 26));
    AddEasternYear(t, D(2004, 4, 4), D(2004, 10, 31));
    return t;
}

TEST(TimeZoneOffsetTable, OnePeriodShiftsEveryLaterTimeAndNoEarlierOne) {
    TimeZoneOffsetTable t;
    ASSERT_TRUE(t.AddRange(D(1970, 1, 1), kEst, 0));
    struct Case {
        double time;
        bool ok;
    };
    const Case cases[] = {{D(1969, 12, 31, 12), false}, {D(1970, 1, 2), true}, {D(2003, 7, 1, 12), true},
                          {D(2030, 11, 3, 1, 30), true}};
    for (const Case& c : cases) {
        // The failing case expects 0.0 and -1, which differ from these presets, so it proves that
        // failure writes the outputs too.
        double local = -1, gmt = -1;
        int32_t flag = -2, amb = -2;
        EXPECT_EQ(t.ToLocal(c.time, &local, &flag, false, false), c.ok) << c.time;
        EXPECT_EQ(t.ToGmt(c.time, &gmt, &amb, -1, false), c.ok) << c.time;
        if (c.ok) {
            EXPECT_NEAR(local, c.time + kEst, kEps);
            EXPECT_NEAR(gmt, c.time - kEst, kEps);
            EXPECT_EQ(flag, 0);
            EXPECT_EQ(amb, 0);
            EXPECT_EQ(t.GetDayTransition(std::floor(c.time), nullptr, nullptr, nullptr), 0);
        } else {
            EXPECT_EQ(local, 0.0);
            EXPECT_EQ(flag, -1);
            EXPECT_EQ(gmt, 0.0);
        }
    }
}

TEST(TimeZoneOffsetTable, LocalTimesAroundTheChangesWithEachHint) {
    const TimeZoneOffsetTable t = Eastern2003To2004();
    struct Case {
        const char* what;
        double local;
        int32_t hint;
        double offset;
        int32_t flag;
        int32_t ambiguity;  // 77: not written
    };
    // In spring local time jumps from 02:00 to 03:00, in autumn 02:00 falls back to 01:00. Without
    // a usable hint both give standard time, with ambiguity -1 for the gap and 1 for the repeat.
    // In the gap a hint picks the opposite side: daylight gives -5 h, so 02:30 becomes 07:30 GMT,
    // which is 03:30 daylight time.
    const Case cases[] = {
        {"spring gap, no hint", D(2003, 4, 6, 2, 30), -1, kEst, 0, -1},
        {"spring gap, daylight hint", D(2003, 4, 6, 2, 30), 1, kEst, 0, 77},
        {"spring gap, standard hint", D(2003, 4, 6, 2, 30), 0, kEdt, 1, 77},
        {"spring gap, odd hint", D(2003, 4, 6, 2, 30), 5, kEst, 0, -1},
        {"autumn repeat, no hint", D(2003, 10, 26, 1, 30), -1, kEst, 0, 1},
        {"autumn repeat, daylight hint", D(2003, 10, 26, 1, 30), 1, kEdt, 1, 77},
        {"autumn repeat, standard hint", D(2003, 10, 26, 1, 30), 0, kEst, 0, 77},
        {"summer", D(2003, 7, 1, 12), -1, kEdt, 1, 0},
        {"winter", D(2003, 12, 1, 12), -1, kEst, 0, 0},
        // The last autumn of the table has no period after it.
        {"last autumn, daylight hint", D(2004, 10, 31, 1, 30), 1, kEdt, 1, 77},
        {"last autumn, no hint", D(2004, 10, 31, 1, 30), -1, kEst, 0, 1},
    };
    for (const Case& c : cases) {
        double offset = 0;
        int32_t flag = -2, amb = 77;
        ASSERT_TRUE(t.FindOffsetEx(c.local, c.hint, &offset, &amb, &flag, false)) << c.what;
        EXPECT_NEAR(offset, c.offset, kEps) << c.what;
        EXPECT_EQ(flag, c.flag) << c.what;
        EXPECT_EQ(amb, c.ambiguity) << c.what;
    }
    double offset = 0;
    int32_t flag = 0;
    // The table begins at local midnight of 1 January 2003, so the day before has no period; the
    // call fails but still sets offset and flag.
    EXPECT_FALSE(t.FindOffsetEx(D(2002, 12, 31), -1, &offset, nullptr, &flag, false));
    EXPECT_EQ(offset, TimeZoneOffsetTable::kNoOffset);
    EXPECT_EQ(flag, -1);
}

TEST(TimeZoneOffsetTable, TheRepeatedHourGoesToGmtByItsHint) {
    const TimeZoneOffsetTable t = Eastern2003To2004();
    struct Case {
        int32_t hint;
        double gmt;
        int32_t ambiguity;
    };
    // 01:30 is 05:30 GMT at -4 h and 06:30 GMT at -5 h. Unlike FindOffsetEx, which leaves the
    // ambiguity unwritten when a hint of 0 or 1 settles it, ToGmt sets it to 0.
    const Case cases[] = {{1, D(2003, 10, 26, 5, 30), 0}, {0, D(2003, 10, 26, 6, 30), 0},
                          {-1, D(2003, 10, 26, 6, 30), 1}};
    for (const Case& c : cases) {
        double gmt = 0;
        int32_t amb = 77;
        ASSERT_TRUE(t.ToGmt(D(2003, 10, 26, 1, 30), &gmt, &amb, c.hint, false)) << c.hint;
        EXPECT_NEAR(gmt, c.gmt, kEps) << c.hint;
        EXPECT_EQ(amb, c.ambiguity) << c.hint;
    }
}

TEST(TimeZoneOffsetTable, OverlapHintNamesThePeriodBeforeEvenWhenTheNextOneDiffers) {
    // A zone that moves its standard time after the autumn: the daylight pass
    // of the repeated hour still has the daylight offset it had.
    TimeZoneOffsetTable t;
    AddEasternYear(t, D(2003, 4, 6), D(2003, 10, 26));
    // The next daylight period has -3 h, so a lookup that took the daylight offset from the
    // following period would fail here.
    ASSERT_TRUE(t.AddRange(D(2004, 4, 4, 7), -3 * kHour, 1));
    double offset = 0;
    int32_t flag = -2;
    ASSERT_TRUE(t.FindOffsetEx(D(2003, 10, 26, 1, 30), 1, &offset, nullptr, &flag, false));
    EXPECT_NEAR(offset, kEdt, kEps);
    EXPECT_EQ(flag, 1);
}

TEST(TimeZoneOffsetTable, ATimeAtAStartBelongsToTheNewPeriodUnlessItIsAnEnd) {
    const TimeZoneOffsetTable t = Eastern2003To2004();
    const double start = D(2003, 4, 6, 7);
    struct Case {
        double time;
        bool end;
        double offset;
        int32_t flag;
    };
    // With the end flag, a time on the start, or 0.4 second past it, still belongs to the period
    // before. Without it, the start itself is in the new period and one second earlier is not.
    const Case cases[] = {{start, false, kEdt, 1}, {start, true, kEst, 0}, {start - 1.0 / 86400, false, kEst, 0},
                          {start + 0.4 / 86400, true, kEst, 0}};
    for (const Case& c : cases) {
        double offset = 0, local = 0;
        int32_t flag = -2;
        ASSERT_TRUE(t.FindOffset(c.time, &offset, &flag, c.end));
        EXPECT_NEAR(offset, c.offset, kEps);
        EXPECT_EQ(flag, c.flag);
        ASSERT_TRUE(t.ToLocal(c.time, &local, &flag, false, c.end));
        EXPECT_NEAR(local, c.time + c.offset, kEps);
    }
    double local = 0;
    int32_t flag = -2;
    // The fourth argument asks for standard time: a July time gets -5 h and flag 0 although
    // daylight time is in force.
    ASSERT_TRUE(t.ToLocal(D(2003, 7, 1), &local, &flag, true, false));
    EXPECT_NEAR(local, D(2003, 7, 1) + kEst, kEps);
    EXPECT_EQ(flag, 0);
}

TEST(TimeZoneOffsetTable, AnExistingStartIsRefusedAndChangesNothing) {
    // Keys that sum exactly in binary.
    TimeZoneOffsetTable t;
    ASSERT_TRUE(t.AddRange(100.0, 0.0, 0));
    ASSERT_TRUE(t.AddRange(200.0, 0.25, 1));
    struct Case {
        const char* what;
        double start;
        double offset;
    };
    // A period is refused if either its GMT or its local start is taken: 200.125 + 0.125 = 200.25,
    // the same local start as 200.0 + 0.25.
    const Case cases[] = {{"same GMT start", 200.0, 0.5}, {"same local start", 200.125, 0.125}};
    for (const Case& c : cases) {
        EXPECT_FALSE(t.AddRange(c.start, c.offset, 1)) << c.what;
        EXPECT_EQ(t.Count(), 2u) << c.what;
    }
    // The refused periods left nothing behind.
    double offset = 0;
    // Had the second refused period left its GMT start behind, this would find 0.125.
    ASSERT_TRUE(t.FindOffset(200.125, &offset, nullptr, false));
    EXPECT_EQ(offset, 0.25);
    ASSERT_TRUE(t.FindDaylightLocal(200.3, &offset));
    EXPECT_EQ(offset, 0.25);
    // The GMT start refused above is free again with offset 0.0, since its local start is now
    // 200.125.
    EXPECT_TRUE(t.AddRange(200.125, 0.0, 0));
    EXPECT_EQ(t.Count(), 3u);
}

TEST(TimeZoneOffsetTable, DayTransitions) {
    TimeZoneOffsetTable t = Eastern2003To2004();
    struct Case {
        const char* what;
        double day;
        int32_t answer;
        double transition;
        double change;
        double offset;
    };
    // Answers: 0 standard all day, 1 daylight all day, 2 change to daylight, 3 change to standard,
    // -1 none to give. The transition is in the local time before the change, and the offset is
    // the earlier one: in autumn 06:00 GMT - 4 h = 02:00.
    const Case cases[] = {
        {"spring day", D(2003, 4, 6), 2, D(2003, 4, 6, 2), kHour, kEst},
        {"next spring day", D(2004, 4, 4), 2, D(2004, 4, 4, 2), kHour, kEst},
        {"autumn day", D(2003, 10, 26), 3, D(2003, 10, 26, 2), -kHour, kEdt},
        {"summer day", D(2003, 7, 1), 1, 0, 0, kEdt},
        {"winter day", D(2003, 12, 1), 0, 0, 0, kEst},
        {"before the first period", D(2002, 12, 31), -1, 0, 0, TimeZoneOffsetTable::kNoOffset},
    };
    for (const Case& c : cases) {
        double transition = -1, change = -1, offset = -1;
        EXPECT_EQ(t.GetDayTransition(c.day, &transition, &change, &offset), c.answer) << c.what;
        EXPECT_NEAR(transition, c.transition, kEps) << c.what;
        EXPECT_NEAR(change, c.change, kEps) << c.what;
        EXPECT_EQ(offset == TimeZoneOffsetTable::kNoOffset, c.offset == TimeZoneOffsetTable::kNoOffset) << c.what;
        if (c.offset != TimeZoneOffsetTable::kNoOffset) {
            EXPECT_NEAR(offset, c.offset, kEps) << c.what;
        }
    }
    // Two changes in one day.
    ASSERT_TRUE(t.AddRange(D(2003, 12, 1, 8), kEdt, 1));
    ASSERT_TRUE(t.AddRange(D(2003, 12, 1, 15), kEst, 0));
    EXPECT_EQ(t.GetDayTransition(D(2003, 12, 1), nullptr, nullptr, nullptr), -1);
}

TEST(TimeZoneOffsetTable, OffsetPeriodsAndChangeHours) {
    const TimeZoneOffsetTable t = Eastern2003To2004();
    double a = 0, b = 0, boundary = 0;
    int32_t fa = -2, fb = -2;
    // The last argument picks the neighbour: true gives the end of the period and the one after,
    // false its start and the one before.
    ASSERT_TRUE(t.GetOffsetPeriod(D(2003, 7, 1), &a, &fa, &boundary, &b, &fb, true));
    EXPECT_NEAR(boundary, D(2003, 10, 26, 6), kEps);
    EXPECT_NEAR(a, kEdt, kEps);
    EXPECT_NEAR(b, kEst, kEps);
    EXPECT_EQ(fa, 1);
    EXPECT_EQ(fb, 0);
    ASSERT_TRUE(t.GetOffsetPeriod(D(2003, 7, 1), &a, &fa, &boundary, &b, &fb, false));
    EXPECT_NEAR(boundary, D(2003, 4, 6, 7), kEps);
    EXPECT_NEAR(a, kEdt, kEps);
    EXPECT_NEAR(b, kEst, kEps);
    EXPECT_EQ(fb, 0);
    // February lies in the first period: the call fails for want of an earlier one, yet still
    // gives the start, 05:00 GMT.
    ASSERT_FALSE(t.GetOffsetPeriod(D(2003, 2, 1), &a, &fa, &boundary, &b, &fb, false));
    EXPECT_NEAR(boundary, D(2003, 1, 1, 5), kEps);
    EXPECT_EQ(fb, -1);
    EXPECT_EQ(b, TimeZoneOffsetTable::kNoOffset);
    // The last period has no successor.
    EXPECT_FALSE(t.GetOffsetPeriod(D(2004, 12, 1), &a, &fa, &boundary, &b, &fb, true));
    EXPECT_FALSE(t.GetOffsetPeriod(D(2002, 12, 1), &a, &fa, &boundary, &b, &fb, true));
    EXPECT_EQ(fa, -1);

    int32_t hour = 0, flag = 0;
    // The hour is in GMT and the flag is that of the period beginning then.
    ASSERT_TRUE(t.GetChangeHour(D(2003, 10, 26), &hour, &flag));
    EXPECT_EQ(hour, 6);
    EXPECT_EQ(flag, 0);
    // From 07:00 the 06:00 change is already past.
    EXPECT_FALSE(t.GetChangeHour(D(2003, 10, 26, 7), &hour, &flag));
    EXPECT_EQ(hour, -1);
    // Here the change is 30 hours ahead, too far to count.
    EXPECT_FALSE(t.GetChangeHour(D(2003, 10, 25), &hour, &flag));
}

}  // namespace
