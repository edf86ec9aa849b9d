/*
 * Checks merging, resampling and copying between two series whose statuses are plain codes or
 * StatusCell entries. Ranges are half-open, and one side's length must be a whole multiple of the
 * other's, or the call returns false and changes nothing. The accumulate flag chooses sums and
 * equal shares over means and repeats, and the copy flag replaces the target instead of adding to
 * it. Direction 1 writes the first series from the second, and -1 goes the other way.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dataobjects/core/IntervalSeries.h"

using namespace tessor;

namespace {

// Builds n equal cells, marked as set unless told otherwise and not preliminary.
std::vector<StatusCell> Cells(int n, std::uint32_t code = 0, bool set = true) {
    return std::vector<StatusCell>(static_cast<std::size_t>(n), StatusCell{code, set, false});
}

TEST(IntervalSeries, FifteenMinutesIntoAnHourAddAndAverage) {
    struct Case {
        const char* name;
        bool accumulate, copy;
        double start, expected;
    };
    const double q[4] = {1, 2, 3, 6};  // sum 12, mean 3
    // Adding gives 10 + 3 = 13 or 10 + 12 = 22, while copying drops the 10 and leaves 3 or 12.
    for (const Case& c : {Case{"average onto 10", false, false, 10, 13}, Case{"sum onto 10", true, false, 10, 22},
                          Case{"average copied", false, true, 10, 3}, Case{"sum copied", true, true, 10, 12}}) {
        double src[4] = {q[0], q[1], q[2], q[3]};
        std::uint32_t scodes[4] = {1, 2, 0, 0};
        double tv[1] = {c.start};
        // Source codes combine by OR, 1 | 2 = 3. Merging keeps the old 0x10 and gives 0x13, while
        // copying discards the old 0x100.
        std::uint32_t tcodes[1] = {c.copy ? 0x100u : 0x10u};
        int counter[1] = {0};
        ASSERT_TRUE(MergeIntervalSeries(tv, tcodes, 0, 1, src, scodes, 0, 4, c.accumulate, c.copy, 1, 0, counter))
            << c.name;
        EXPECT_DOUBLE_EQ(tv[0], c.expected) << c.name;
        EXPECT_EQ(tcodes[0], c.copy ? 3u : 0x13u) << c.name;
        // The counter goes up once per target written, not once per source interval.
        EXPECT_EQ(counter[0], 1) << c.name;
    }
}

TEST(IntervalSeries, SpreadingAnHourOverQuarters) {
    for (bool accumulate : {true, false}) {
        double src[1] = {8};
        auto scells = Cells(1, 5);
        double tv[4] = {};
        auto tcells = Cells(4, 0, false);
        int counters[4] = {};
        ASSERT_TRUE(MergeCellSeries(tv, tcells.data(), 0, 4, src, scells.data(), 0, 1, accumulate, true, 1, 0, counters));
        for (int i = 0; i < 4; ++i) {
            // An accumulating hour of 8 is shared out as 8 / 4 = 2; otherwise each quarter repeats
            // 8. The status goes unchanged to all four quarters.
            EXPECT_DOUBLE_EQ(tv[i], accumulate ? 2 : 8);
            EXPECT_EQ(tcells[i], (StatusCell{5, true, false}));
            EXPECT_EQ(counters[i], 1);
        }
    }
}

TEST(IntervalSeries, AMaskedIntervalExcludesItsWholeTarget) {
    double src[6] = {1, 1, 1, 2, 2, 2};
    // Three sources feed each target, so the masked second one holds back the whole of target 0:
    // its value, code and counter stay as they were.
    std::uint32_t scodes[6] = {0, 0x40, 0, 0, 0, 0};
    double tv[2] = {7, 7};
    std::uint32_t tcodes[2] = {9, 9};
    int counters[2] = {};
    ASSERT_TRUE(MergeIntervalSeries(tv, tcodes, 0, 2, src, scodes, 0, 6, false, true, 1, 0x40, counters));
    EXPECT_EQ(tv[0], 7);
    EXPECT_EQ(tcodes[0], 9u);
    EXPECT_EQ(counters[0], 0);
    EXPECT_EQ(tv[1], 2);
    EXPECT_EQ(counters[1], 1);
    // Position by position a masked source is skipped alone.
    double one[2] = {5, 6};
    std::uint32_t onecodes[2] = {0x40, 0};
    // With equal lengths each source has its own target, so only position 0 is skipped; position 1
    // adds 2 + 6 = 8.
    ASSERT_TRUE(MergeIntervalSeries(tv, tcodes, 0, 2, one, onecodes, 0, 2, false, false, 1, 0x40, counters));
    EXPECT_EQ(tv[0], 7);
    EXPECT_EQ(tv[1], 8);
}

TEST(IntervalSeries, RatiosThatAreNotWholeAreRefusedUntouched) {
    // 96 / 36 is not whole, so the merge is refused whichever side is the target. The preset 4.0
    // and 7 would reveal a partial write.
    std::vector<double> src(96, 1.0), tv(36, 4.0);
    std::vector<std::uint32_t> scodes(96, 0), tcodes(36, 7);
    EXPECT_FALSE(MergeIntervalSeries(tv.data(), tcodes.data(), 0, 36, src.data(), scodes.data(), 0, 96, false, true, 1, 0));
    EXPECT_FALSE(MergeIntervalSeries(src.data(), scodes.data(), 0, 96, tv.data(), tcodes.data(), 0, 36, false, true, 1, 0));
    EXPECT_FALSE(ResampleIntervals(tv.data(), 36, src.data(), 96, false, true, 1));
    for (double v : tv) EXPECT_EQ(v, 4.0);
    for (auto c : tcodes) EXPECT_EQ(c, 7u);
    // An empty target for a non-empty source has no ratio either.
    EXPECT_FALSE(MergeIntervalSeries(tv.data(), tcodes.data(), 3, 3, src.data(), scodes.data(), 0, 4, false, true, 1, 0));
    // An empty source succeeds at once.
    EXPECT_TRUE(MergeIntervalSeries(tv.data(), tcodes.data(), 0, 36, src.data(), scodes.data(), 5, 5, false, true, 1, 0));
}

TEST(IntervalSeries, DirectionMinusOneWritesTheSourceSide) {
    double a[1] = {0};
    std::uint32_t acodes[1] = {0};
    double b[4] = {1, 2, 3, 4};
    auto bcells = Cells(4, 2);
    // The codes 2 and 8 combine to 10, which happens to equal the sum 1 + 2 + 3 + 4.
    bcells[3].code = 8;
    // Passed as the last counter, the one for the source side; the target side's counter is null
    // since nothing is written there.
    int acount[1] = {};
    // Cells into codes, run backwards: the codes side (a) is the source of the call.
    ASSERT_TRUE(MergeCodesToCells(b, bcells.data(), 0, 4, a, acodes, 0, 1, true, true, -1, 0, nullptr, acount));
    EXPECT_EQ(a[0], 10);
    EXPECT_EQ(acodes[0], 10u);
    EXPECT_EQ(acount[0], 1);
}

TEST(IntervalSeries, CodesIntoCellsAndCellMerges) {
    StatusCell prelim{DBOISC_MISSING, false, true};
    // The cell was not set, so its missing code is replaced rather than combined, but being
    // preliminary it adds that bit to the new code.
    prelim.merge_code(4);
    EXPECT_EQ(prelim, (StatusCell{4 | DBOISC_PRELIMINARYDATA, true, true}));
    prelim.merge_code(1);
    EXPECT_EQ(prelim.code, 5 | DBOISC_PRELIMINARYDATA);

    StatusCell unset{};
    unset.merge(StatusCell{3, true, false});
    EXPECT_EQ(unset, (StatusCell{3, true, false}));
    StatusCell set{1, true, false};
    // The other cell is not set, so its code 6 is ignored and only its preliminary mark carries
    // over.
    set.merge(StatusCell{6, false, true});
    EXPECT_EQ(set.code, 1 | DBOISC_PRELIMINARYDATA);

    // Copy mode into a preliminary target cell marks the code preliminary.
    double tv[1] = {0}, sv[1] = {2};
    StatusCell tc[1] = {StatusCell{DBOISC_MISSING, false, true}};
    std::uint32_t sc[1] = {16};
    ASSERT_TRUE(MergeCodesToCells(tv, tc, 0, 1, sv, sc, 0, 1, false, true, 1, 0));
    EXPECT_EQ(tc[0], (StatusCell{16 | DBOISC_PRELIMINARYDATA, true, true}));
}

TEST(IntervalSeries, ClampedMergeCutsBothRanges) {
    double tv[4] = {}, sv[4] = {1, 2, 3, 4};
    auto tc = Cells(4), sc = Cells(4);
    // The limits 1 and 3 cut both ranges to positions 1 and 2, leaving the outer targets at 0.
    ASSERT_TRUE(MergeCellSeriesClamped(tv, tc.data(), 0, 4, 1, 3, sv, sc.data(), 0, 4, 1, 3, false, true, 1, 0));
    EXPECT_EQ(tv[0], 0);
    EXPECT_EQ(tv[1], 2);
    EXPECT_EQ(tv[2], 3);
    EXPECT_EQ(tv[3], 0);
    // Limits that leave no target count as success, even though four sources remain.
    EXPECT_TRUE(MergeCellSeriesClamped(tv, tc.data(), 0, 4, 5, 9, sv, sc.data(), 0, 4, 0, 4, false, true, 1, 0));
}

TEST(IntervalSeries, ResampleAndItsStatusCompanions) {
    double src[4] = {1, 2, 3, 6}, tv[2] = {1, 1};
    // Adds pairs onto the existing 1: 1 + 3 = 4 and 1 + 9 = 10. The next call replaces these with
    // the means 1.5 and 4.5.
    ASSERT_TRUE(ResampleIntervals(tv, 2, src, 4, true, false, 1));
    EXPECT_EQ(tv[0], 4);
    EXPECT_EQ(tv[1], 10);
    ASSERT_TRUE(ResampleIntervals(tv, 2, src, 4, false, true, 1));
    EXPECT_EQ(tv[0], 1.5);
    EXPECT_EQ(tv[1], 4.5);
    // May start uninitialised because copying overwrites all four: 1.5 / 2 = 0.75 and 4.5 / 2 =
    // 2.25.
    double up[4];
    ASSERT_TRUE(ResampleIntervals(tv, 2, up, 4, true, true, -1));  // into the four
    EXPECT_EQ(up[0], 0.75);
    EXPECT_EQ(up[3], 2.25);

    StatusCell cells[4] = {{1, true, false}, {2, true, false}, {4, true, false}, {8, true, false}};
    std::uint32_t codes[2] = {64, 64};
    // Copying drops the old 64 and leaves 1 | 2 = 3 and 4 | 8 = 12; without copying the old 16
    // stays, giving 16 | 3 = 19.
    ASSERT_TRUE(ResampleCellsToCodes(codes, 2, cells, 4, true, 1));
    EXPECT_EQ(codes[0], 3u);
    EXPECT_EQ(codes[1], 12u);
    std::uint32_t ored[2] = {16, 16};
    ASSERT_TRUE(ResampleCellsToCodes(ored, 2, cells, 4, false, 1));
    EXPECT_EQ(ored[0], 19u);
    StatusCell back[4] = {};
    ASSERT_TRUE(ResampleCellsToCodes(codes, 2, back, 4, true, -1));  // codes written into cells
    EXPECT_EQ(back[1], (StatusCell{3, true, false}));
    EXPECT_EQ(back[2], (StatusCell{12, true, false}));
    EXPECT_FALSE(ResampleCodesToCells(back, 4, codes, 3, true, 1));
}

TEST(IntervalSeries, CopiesTailsAndRollingWindows) {
    double a[3] = {}, b[3] = {1, 2, 3};
    // The result points just past the last element written, so it belongs to whichever array was
    // the target; direction -1 returns y + 2.
    EXPECT_EQ(CopyDoublesByDirection(a, b, 3, 1), a + 3);
    EXPECT_EQ(a[2], 3);
    std::int32_t x[2] = {5, 6}, y[2] = {};
    EXPECT_EQ(CopyIntsByDirection(x, y, 2, -1), y + 2);
    EXPECT_EQ(y[1], 6);

    double p[5] = {}, q[4] = {1, 2, 3, 4};
    EXPECT_EQ(CopyTailDoubles(p, 3, q, 4, 1), 3);  // q[1..4) into p[0..3)
    EXPECT_EQ(p[0], 2);
    EXPECT_EQ(p[2], 4);
    EXPECT_EQ(CopyTailDoubles(p, 0, q, 4, 1), 0);
    std::int32_t pi[2] = {7, 8}, qi[3] = {};
    // Run backwards, the two values land at the end of the longer array, at positions 1 and 2.
    EXPECT_EQ(CopyTailInts(pi, 2, qi, 3, -1), 2);
    EXPECT_EQ(qi[1], 7);
    EXPECT_EQ(qi[2], 8);

    double w[4] = {1, 2, 3, 4};
    const double more[2] = {5, 6};
    // The window keeps its length: 1 and 2 fall out at the front as 5 and 6 come in.
    ShiftAppendDoubles(w, 4, more, 2);
    EXPECT_EQ((std::vector<double>(w, w + 4)), (std::vector<double>{3, 4, 5, 6}));
    const double many[6] = {10, 11, 12, 13, 14, 15};
    // With more new values than the window holds, only the last four remain.
    ShiftAppendDoubles(w, 4, many, 6);
    EXPECT_EQ((std::vector<double>(w, w + 4)), (std::vector<double>{12, 13, 14, 15}));
    std::int32_t wi[3] = {1, 2, 3};
    const std::int32_t none[1] = {9};
    ShiftAppendInts(wi, 3, none, 0);
    EXPECT_EQ(wi[0], 1);
}

TEST(IntervalSeries, FillAndCellCopies) {
    double v[3] = {1, 1, 1};
    StatusCell c[3] = {{1, true, false}, {1, true, false}, {}};
    // Adds 2 to positions 1 and 2 only. A set cell combines codes, 1 | 8 = 9, while the unset cell
    // simply takes 8.
    FillCellRange(v, c, 1, 3, 2, 8, true, false, false);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 3);
    EXPECT_EQ(c[1].code, 9u);
    EXPECT_EQ(c[2], (StatusCell{8, true, false}));
    // With all three flags on, value and code are replaced, so the code is 64 and not 65.
    FillCellRange(v, c, 0, 1, 0, 64, true, true, true);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(c[0], (StatusCell{64, true, true}));

    StatusCell a[1] = {{1, true, false}}, b[1] = {{2, true, false}};
    MergeCellsByDirection(a, b, 1, 1);
    EXPECT_EQ(a[0].code, 3u);
    // Direction -1 makes b the target, so it receives the 3 merged into a.
    CopyCellsByDirection(a, b, 1, -1);
    EXPECT_EQ(b[0].code, 3u);
}

TEST(IntervalSeries, SnapTruncateAndNullableDouble) {
    struct Case {
        double x;
        int expected;
    };
    // A value a hair from a whole number snaps to it, others are cut toward zero, and values
    // beyond the int range stop at its limits.
    for (const Case& c : {Case{2.9999999999, 3}, Case{2.5, 2}, Case{-2.9999999999, -3}, Case{-2.5, -2}, Case{0, 0},
                          Case{1e300, 2147483647}, Case{-1e300, -2147483647 - 1}})
        EXPECT_EQ(SnapTruncateInt(c.x), c.expected) << c.x;
    EXPECT_EQ(SnapTruncateInt(std::numeric_limits<double>::quiet_NaN()), 0);

    NullableDouble n;
    // Arithmetic on a null leaves it null with value 0.
    n.Add(3).Multiply(2);
    EXPECT_TRUE(n.null);
    EXPECT_EQ(n.value, 0);
    NullableDouble m{3, false};
    // (3 + 3) * 2 / 4 = 3, and the division by zero that follows leaves the value alone.
    m.Add(3).Multiply(2).Divide(4);
    EXPECT_EQ(m.value, 3);
    m.Divide(0);
    EXPECT_EQ(m.value, 3);
}

}  // namespace
