/*
 * Exercises the copying and adding of interval values between two layouts of one day when the
 * clocks change. Format 0 lists intervals by elapsed time, 1 by local time with the repeated hour
 * in an extra series, and 3 by local time with both occurrences merged. Kind 2 is a day that loses
 * an hour and kind 3 one that repeats it. Sources are numbered by position, so each expected value
 * shows which intervals were read. The last test compares the variant with a built-in rule against
 * an explicitly given change.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dataobjects/calc/DayAlignment.h"

using namespace tessor;

namespace {

constexpr int kHourSeconds = 3600;
constexpr double kTwoOClock = 2.0 / 24;
constexpr double kOneHour = 1.0 / 24;

// One side of a day: values, cells, a one-hour extra series and counters.
struct AlignDay {
    // The x vectors belong to the extra hour; v, c and n hold the values, status cells and
    // counters of the main series.
    std::vector<double> v, xv;
    std::vector<StatusCell> c, xc;
    std::vector<int> n, xn;
    AlignDay(int positions, int extraPositions, double fill = 0)
        : v(positions, fill), xv(extraPositions, fill), c(positions), xc(extraPositions), n(positions), xn(extraPositions) {}
    // Hands out raw pointers into the vectors, so the object must stay alive and must not be
    // resized while the side is in use.
    DaySide side() { return {v.data(), c.data(), xv.data(), xc.data(), n.data(), xn.data()}; }
};

// A source whose position i holds i and status 1.
AlignDay Numbered(int positions, int extraPositions) {
    AlignDay d(positions, extraPositions);
    for (int i = 0; i < positions; ++i) d.v[i] = i, d.c[i] = {1, true, false};
    // Values from 1000 and status 2 make the extra hour recognisable once it is mixed with the
    // main series.
    for (int i = 0; i < extraPositions; ++i) d.xv[i] = 1000 + i, d.xc[i] = {2, true, false};
    return d;
}

// Shorthand with the target before the source in each pair: interval lengths in seconds, then the
// range, then the formats. The mask is fixed at 0, so tests of the mask must call AlignDaySeries
// themselves.
bool Align(AlignDay& t, AlignDay& s, int tl, int sl, int start, int end, int tf, int sf, int kind, bool copy,
           std::uint32_t fill = 0, int direction = 1, bool adjust = true, double at = kTwoOClock,
           double shift = kOneHour) {
    return AlignDaySeries(t.side(), s.side(), tl, sl, false, start, end, tf, sf, at, shift, kind, copy, fill,
                          direction, 0, adjust);
}

TEST(DayAlignment, RepeatedHourFromQuartersIntoMergedHours) {
    AlignDay s = Numbered(96, 4), t(24, 0);
    ASSERT_TRUE(Align(t, s, kHourSeconds, 900, 0, 86400, 3, 1, 3, true));
    // Local 1:00-2:00 repeats: mean of quarters 4..7 (5.5) and the extra hour (1001.5).
    EXPECT_DOUBLE_EQ(t.v[1], (5.5 + 1001.5) / 2);
    // The status codes of the two occurrences are combined bit by bit: 1 | 2 = 3.
    EXPECT_EQ(t.c[1], (StatusCell{3, true, false}));
    for (int h : {0, 2, 12, 23}) {
        // Hour h is the mean of quarters 4h to 4h + 3, so 4h + 1.5; hour 12 gives 49.5.
        EXPECT_DOUBLE_EQ(t.v[h], 4 * h + 1.5) << h;
        EXPECT_EQ(t.n[h], 1) << h;
    }
    // Two source hours went into this one, yet its counter rises by just one.
    EXPECT_EQ(t.n[1], 1);
}

TEST(DayAlignment, WithoutAdjustingTheRangeTheLastLocalHourIsMissed) {
    AlignDay s = Numbered(96, 4), t(24, 0, -1);
    // The day lasts 90000 seconds, so an unadjusted range of 86400 elapsed seconds stops at local
    // 23:00. The last hour keeps its initial -1 and a counter of 0.
    ASSERT_TRUE(Align(t, s, kHourSeconds, 900, 0, 86400, 3, 1, 3, true, 0, 1, false));
    EXPECT_DOUBLE_EQ(t.v[22], 4 * 22 + 1.5);
    EXPECT_EQ(t.v[23], -1);
    EXPECT_EQ(t.n[23], 0);
}

TEST(DayAlignment, ElapsedRepeatedHourIntoMergedHours) {
    AlignDay s = Numbered(25, 0), t(24, 0);
    ASSERT_TRUE(Align(t, s, kHourSeconds, kHourSeconds, 0, 86400, 3, 0, 3, true));
    EXPECT_EQ(t.v[0], 0);
    EXPECT_EQ(t.v[1], 1.5);  // elapsed hours 1 and 2
    // After the repeated hour the elapsed position is one ahead of the local hour, so local 2
    // reads 3 and local 23 reads 24.
    EXPECT_EQ(t.v[2], 3);
    EXPECT_EQ(t.v[23], 24);
    // Add mode: each hour gains the same amounts onto what it had.
    AlignDay a(24, 0, 10);
    ASSERT_TRUE(Align(a, s, kHourSeconds, kHourSeconds, 0, 86400, 3, 0, 3, false));
    // The 10 already there plus the mean of 1 and 2; adding the two occurrences separately would
    // give 13.
    EXPECT_EQ(a.v[1], 11.5);
    EXPECT_EQ(a.v[23], 34);
    // Backwards the merged hour goes into both occurrences.
    AlignDay back(25, 0);
    // With direction -1 the first side is read and the second one written.
    ASSERT_TRUE(Align(t, back, kHourSeconds, kHourSeconds, 0, 86400, 3, 0, 3, true, 0, -1));
    EXPECT_EQ(back.v[1], 1.5);
    EXPECT_EQ(back.v[2], 1.5);
    EXPECT_EQ(back.v[24], 24);
}

TEST(DayAlignment, ElapsedIntoLocalWithExtraHour) {
    AlignDay s = Numbered(25, 0), t(24, 1, -1);
    ASSERT_TRUE(Align(t, s, kHourSeconds, kHourSeconds, 0, 86400, 1, 0, 3, true));
    EXPECT_EQ(t.v[1], 1);
    // The second occurrence of 1:00, elapsed hour 2, goes into the extra series and leaves the
    // first one in place at local 1.
    EXPECT_EQ(t.xv[0], 2);
    EXPECT_EQ(t.v[2], 3);
    EXPECT_EQ(t.v[23], 24);
    // A lost hour: local 2:00-3:00 reads zero with the fill code.
    AlignDay lost = Numbered(23, 0), u(24, 1, -1);
    ASSERT_TRUE(Align(u, lost, kHourSeconds, kHourSeconds, 0, 86400, 1, 0, 2, true, 64));
    EXPECT_EQ(u.v[1], 1);
    // The initial -1 is overwritten with 0, so the missing hour counts as filled, marked by code
    // 64.
    EXPECT_EQ(u.v[2], 0);
    EXPECT_EQ(u.c[2], (StatusCell{64, true, false}));
    // Past the gap the elapsed position is one behind the local hour: local 3 reads 2 and local 23
    // reads 22.
    EXPECT_EQ(u.v[3], 2);
    EXPECT_EQ(u.v[23], 22);
}

TEST(DayAlignment, LostHourFillFollowsTheFillCode) {
    struct Case {
        int sourceFormat;
        std::uint32_t fill, mask;
        bool filled;
    };
    // The gap is filled only when the fill code is not zero and is not covered by the mask. With
    // fill 64 and mask 64 the target keeps its -1.
    for (const Case& c : {Case{1, 64, 0, true}, Case{1, 0, 0, false}, Case{0, 64, 0, true}, Case{0, 64, 64, false}}) {
        // A local layout has 24 positions even on the short day, while the elapsed one has 23.
        const int positions = c.sourceFormat == 1 ? 24 : 23;
        AlignDay s = Numbered(positions, 0), t(24, 0, -1);
        ASSERT_TRUE(AlignDaySeries(t.side(), s.side(), kHourSeconds, kHourSeconds, false, 0, 86400, 3, c.sourceFormat, kTwoOClock,
                                   kOneHour, 2, true, c.fill, 1, c.mask, true));
        EXPECT_EQ(t.v[2], c.filled ? 0 : -1) << c.sourceFormat << " " << c.fill;
        if (c.filled) {
            EXPECT_EQ(t.c[2], (StatusCell{64, true, false}));
        }
        EXPECT_EQ(t.v[1], 1);
        // A local source matches hour for hour, but an elapsed one is shifted by the lost hour.
        EXPECT_EQ(t.v[23], c.sourceFormat == 1 ? 23 : 22);
    }
}

TEST(DayAlignment, MergedToMergedCopyAndAdd) {
    // Elapsed range over the repeated hour: the first part reaches local 1:00,
    // the part from 2:00 elapsed reads local 1:00 again.
    for (bool copy : {true, false}) {
        AlignDay s = Numbered(24, 0), t(24, 0, 100);
        // The range of 90000 seconds covers all 25 elapsed hours of the day.
        ASSERT_TRUE(Align(t, s, kHourSeconds, kHourSeconds, 0, 90000, 3, 3, 3, copy));
        EXPECT_EQ(t.v[1], copy ? 1 : 101) << copy;  // never added twice
        // Copying visits local 1:00 in both parts, so its counter reaches 2, while adding must
        // skip the second visit and stays at 1.
        EXPECT_EQ(t.n[1], copy ? 2 : 1) << copy;
        EXPECT_EQ(t.v[23], copy ? 23 : 123) << copy;
    }
    AlignDay s = Numbered(24, 0), t(24, 0, -1);
    ASSERT_TRUE(Align(t, s, kHourSeconds, kHourSeconds, 0, 86400, 3, 3, 2, true));
    EXPECT_EQ(t.v[1], 1);
    // Both sides use local positions, so no shift appears after the lost hour.
    EXPECT_EQ(t.v[3], 3);
    EXPECT_EQ(t.v[23], 23);
}

TEST(DayAlignment, PlainDaysAndRefusedTransitions) {
    for (int kind : {0, 1}) {
        AlignDay s = Numbered(96, 0), t(24, 0);
        ASSERT_TRUE(Align(t, s, kHourSeconds, 900, 0, 86400, 3, 0, kind, true));
        // Without a change in the day, hour 5 is simply the mean of quarters 20 to 23.
        EXPECT_EQ(t.v[5], 21.5);
    }
    AlignDay s = Numbered(96, 4), t(24, 0);
    // The formats and lengths are those of a call that succeeds above, so the refusal is due to
    // the change lying at 1.1 days, outside the day.
    EXPECT_FALSE(Align(t, s, kHourSeconds, 900, 0, 86400, 3, 1, 3, true, 0, 1, true, 1.1));
    // Here the time of the change is valid and the shift of five hours is what gets refused.
    EXPECT_FALSE(Align(t, s, kHourSeconds, 900, 0, 86400, 3, 1, 3, true, 0, 1, true, kTwoOClock, 5.0 / 24));
    EXPECT_FALSE(Align(t, s, kHourSeconds, 900, 0, 86400, 1, 3, 3, true));  // no such pair
    AlignDay odd(36, 0);
    // A target interval of 2400 seconds is not a whole number of 900-second intervals; kind 0
    // rules out the change as the cause.
    EXPECT_FALSE(Align(odd, s, 2400, 900, 0, 86400, 3, 1, 0, true));  // 96 into 36
}

TEST(DayAlignment, FixedRuleMatchesTheExplicitChange) {
    const std::uint32_t year = 2024;
    for (int kind : {2, 3}) {
        AlignDay s = Numbered(96, 4), a(24, 0), b(24, 0);
        // Takes a rule number and a pointer to the year in place of the time and shift. Rule 0
        // must give the same values as a change at 2:00 by one hour.
        ASSERT_TRUE(AlignDaySeriesFixedRule(a.side(), s.side(), kHourSeconds, 900, false, 0, 86400, 3, 1, 0, &year, kind,
                                            true, 64, 1, 0, true));
        ASSERT_TRUE(Align(b, s, kHourSeconds, 900, 0, 86400, 3, 1, kind, true, 64));
        EXPECT_EQ(a.v, b.v) << kind;
    }
    AlignDay s = Numbered(96, 4), a(24, 0);
    // A rule number that is not known makes the call fail, although the other arguments are
    // acceptable.
    EXPECT_FALSE(AlignDaySeriesFixedRule(a.side(), s.side(), kHourSeconds, 900, false, 0, 86400, 3, 1, 7, &year, 3, true, 0,
                                         1, 0, true));
}

}  // namespace
