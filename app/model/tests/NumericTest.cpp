// modNumeric, modArray and modGUID.
#include <gtest/gtest.h>

#include <set>

#include "app/model/modArray.h"
#include "app/model/modGUID.h"
#include "app/model/modNumeric.h"
#include "app/model/testing/MissingMark.h"

using namespace modNumeric;
using namespace modArray;

namespace {
}

TEST(NumericTest, ComparisonsAndClamps) {
    EXPECT_FALSE(ApproxEqual(1, 1.5, 0.5));  // strict
    EXPECT_TRUE(ApproxEqual(1, 1.4, 0.5));
    EXPECT_TRUE(BetweenLong(5, 5, 9, true));
    EXPECT_FALSE(BetweenLong(5, 5, 9, false));
    EXPECT_TRUE(BetweenDouble(9, 5, 9, true));
    EXPECT_FALSE(BetweenSingle(9.0f, 5.0f, 9.0f, false));
    // A date, a number and a text are compared by numeric value: 40000.5 lies between 40000 and
    // 40001.
    EXPECT_TRUE(BetweenValue(Variant::Date(40000.5), Variant(40000.0), Variant("40001"), false));
    EXPECT_EQ(ClampLong(7, 10, 3), 10);  // the lower test comes first
    EXPECT_EQ(ClampLong(2, 0, 1), 1);
    EXPECT_EQ(ClampInteger(-4, 0, 23), 0);
    EXPECT_DOUBLE_EQ(ClampDouble(0.5, 0, 1), 0.5);
    // The result is the limit itself, type included: a 16-bit 50 clamped to a 32-bit 10 comes back
    // as a Long.
    Variant clamped = ClampValue(Variant(int16_t(50)), Variant(1.5), Variant(int32_t(10)));
    EXPECT_EQ(clamped.Type(), vtLong);
    EXPECT_EQ(clamped.ToInt32(), 10);
    EXPECT_EQ(MaxLong(3, 3), 3);
    EXPECT_EQ(MinInteger(-2, 4), -2);
    EXPECT_EQ(MaxSingle(1.5f, 2.5f), 2.5f);
    int32_t a = 1, b = 2;
    SwapLong(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
}

TEST(NumericTest, FitRange) {
    struct Case { double s, e, lo, hi, s2, e2; };
    // The range is moved, not cut, as long as it fits: 1-5 shifts to 3-7 and 18-25 to 13-20,
    // keeping their widths. Only 1-30, wider than the limits, is reduced to 3-20.
    for (const Case& c : {Case{1, 5, 3, 20, 3, 7}, Case{1, 30, 3, 20, 3, 20}, Case{18, 25, 3, 20, 13, 20},
                          Case{5, 8, 3, 20, 5, 8}}) {
        double s = c.s, e = c.e;
        FitRange(s, e, c.lo, c.hi);
        EXPECT_EQ(s, c.s2) << c.s << "-" << c.e;
        EXPECT_EQ(e, c.e2) << c.s << "-" << c.e;
    }
}

TEST(NumericTest, Series) {
    EXPECT_EQ(RepeatValue(2.5, 3), (std::vector<double>{2.5, 2.5, 2.5}));
    std::vector<double> seq = LinearSequence(0, 0.1, 11);
    ASSERT_EQ(seq.size(), 11u);
    double sum = 0;
    // Ten additions of 0.1 in binary floating point don't end exactly on 1.0, so the expected
    // value is built by the same additions.
    for (int i = 0; i < 10; ++i) sum += 0.1;
    EXPECT_EQ(seq.back(), sum);  // a running sum, not 10 x 0.1
    EXPECT_NE(seq.back(), 1.0);
    EXPECT_EQ(SubArray({1, M, 3, 4}, 2, 3), (std::vector<double>{M, 3}));
    // Positions count from 1 and include both ends. A start of 0, an end before the start and an
    // end past the last element each throw.
    EXPECT_THROW(SubArray({1, 2}, 0, 1), RuntimeError);
    EXPECT_THROW(SubArray({1, 2}, 2, 1), RuntimeError);
    EXPECT_THROW(SubArray({1, 2}, 1, 3), RuntimeError);
    EXPECT_THROW(RepeatValue(1, 0), RuntimeError);
    EXPECT_THROW(LinearSequence(1, 1, -1), RuntimeError);
}

TEST(NumericTest, AggregateArray) {
    std::vector<double> v;
    for (int i = 1; i <= 25; ++i) v.push_back(i);
    std::vector<double> avg = AggregateArray(v, 2, agAverage);
    ASSERT_EQ(avg.size(), 12u);  // the 25th sample is dropped
    EXPECT_EQ(avg.front(), 1.5);
    EXPECT_EQ(avg.back(), 23.5);
    // A group size of 1 or the method agNone hands the input back unchanged.
    EXPECT_EQ(AggregateArray(v, 1, agSum), v);
    EXPECT_EQ(AggregateArray(v, 4, agNone), v);

    // Missing values are skipped inside a pair, so {3, M} averages to 3, not 1.5. A pair with
    // nothing but missing values stays missing, and so does each group under an unknown method
    // such as 7.
    std::vector<double> runs = {M, M, 3, M, 5, 1};
    struct Case { int32_t method; std::vector<double> want; };
    for (const Case& c : {Case{agMinimum, {M, 3, 1}}, Case{agMaximum, {M, 3, 5}}, Case{agAverage, {M, 3, 3}},
                          Case{agSum, {M, 3, 6}}, Case{7, {M, M, M}}})
        EXPECT_EQ(AggregateArray(runs, 2, c.method), c.want) << "method " << c.method;

    // Rows 0..1, columns 1..4: along the columns (dimension 2) and down the rows (1).
    Array2D<double> t(0, 1, 1, 4);
    for (long j = 1; j <= 4; ++j) {
        t(0, j) = j;
        t(1, j) = 10 * j;
    }
    // Columns are paired within each row: 1 + 2 = 3 and 30 + 40 = 70. The dimension that isn't
    // grouped keeps its lower bound of 0.
    Array2D<double> byRow = AggregateArray(t, 2, agSum, 2);
    EXPECT_EQ(byRow.LBound(1), 0);
    EXPECT_EQ(byRow.UBound(2), 2);
    EXPECT_EQ(byRow(0, 1), 3);
    EXPECT_EQ(byRow(1, 2), 70);
    // Rows 0 and 1 merge into a single row. The grouped dimension is numbered from 1, although the
    // source rows start at 0.
    Array2D<double> byCol = AggregateArray(t, 2, agMaximum, 1);
    EXPECT_EQ(byCol.LBound(1), 1);
    EXPECT_EQ(byCol.UBound(1), 1);
    EXPECT_EQ(byCol.LBound(2), 1);
    EXPECT_EQ(byCol(1, 3), 30);
}

TEST(NumericTest, InterpolateAndNormalize) {
    // Each interval is split into 2 parts, so 4 samples give 3 * 2 + 1 = 7. A point between a
    // value and a missing neighbour is missing too, not guessed.
    EXPECT_EQ(InterpolateArray({0, 10, M, 30}, 2), (std::vector<double>{0, 5, 10, M, M, M, 30}));
    EXPECT_EQ(InterpolateArray({7}, 4), (std::vector<double>{7}));
    EXPECT_EQ(InterpolateArray({0, 3}, 3), (std::vector<double>{0, 1, 2, 3}));
    // Without a divisor the largest value is used: 2 / 4 = 0.5. A maximum or a given divisor of 0
    // yields missing values instead of a division by zero.
    EXPECT_EQ(NormalizeArray({2, M, 4}), (std::vector<double>{0.5, M, 1}));
    EXPECT_EQ(NormalizeArray({0, 0}), (std::vector<double>{M, M}));
    EXPECT_EQ(NormalizeArray({2, M, 4}, 1), (std::vector<double>{2, M, 4}));
    EXPECT_EQ(NormalizeArray({2, M, 4}, 0), (std::vector<double>{M, M, M}));
    EXPECT_EQ(NormalizeArray({2, M, 4}, 4), (std::vector<double>{0.5, M, 1}));
}

TEST(NumericTest, Texts) {
    struct Case { double v; const char* want; };
    // 11, 12 and 13 take "th" despite their last digit, and the same holds for 111 and 112.
    for (const Case& c : {Case{1, "1st"}, Case{2, "2nd"}, Case{3, "3rd"}, Case{4, "4th"}, Case{11, "11th"},
                          Case{12, "12th"}, Case{13, "13th"}, Case{21, "21st"}, Case{22, "22nd"}, Case{111, "111th"},
                          Case{112, "112th"}})
        EXPECT_EQ(OrdinalText(c.v, 0), c.want);
    EXPECT_EQ(OrdinalText(M, 0), "th");

    // The flag decides whether blank text is missing or 0, but a lone point is missing even
    // without it. Text that isn't a number gives 0; outer spaces and thousands commas are ignored.
    EXPECT_EQ(TextToNumber("  .  ", false), M);
    EXPECT_EQ(TextToNumber("", true), M);
    EXPECT_EQ(TextToNumber("   ", true), M);
    EXPECT_EQ(TextToNumber("", false), 0);
    EXPECT_EQ(TextToNumber("kilowatt", true), 0);
    EXPECT_EQ(TextToNumber(" 1,234.5 ", true), 1234.5);
}

TEST(ArrayTest, Statistics) {
    // A vector of missing values and one without elements differ: sum and mean are M for the first
    // and 0 for the second. ArrayMax returns -1e308 for both, not the missing mark, so callers
    // have to test for that value as well.
    std::vector<double> none = {M, M};
    EXPECT_EQ(ArrayMean(none), M);
    EXPECT_EQ(ArraySum(none), M);
    EXPECT_EQ(ArrayMax(none), -1e308);
    EXPECT_EQ(ArrayMin(none), M);
    std::vector<double> unsized;
    EXPECT_EQ(ArraySum(unsized), 0);
    EXPECT_EQ(ArrayMean(unsized), 0);
    EXPECT_EQ(ArrayMax(unsized), -1e308);
    EXPECT_EQ(ArrayMin(unsized), M);
    EXPECT_THROW(CountMissing(unsized), RuntimeError);
    std::vector<double> v = {3, M, -1, 4};
    // 3 - 1 + 4 = 6, and the mean divides by the 3 present values, not by 4.
    EXPECT_EQ(ArraySum(v), 6);
    EXPECT_EQ(ArrayMean(v), 2);
    EXPECT_EQ(ArrayMax(v), 4);
    EXPECT_EQ(ArrayMin(v), -1);
    EXPECT_EQ(CountMissing(v), 1);
    EXPECT_EQ(MultiplyArray(v, 2), (std::vector<double>{6, M, -2, 8}));
    // Dividing by 0 makes the whole result missing instead of infinite.
    EXPECT_EQ(DivideArray(v, 0), (std::vector<double>{M, M, M, M}));
    EXPECT_EQ(DivideArray(v, 2), (std::vector<double>{1.5, M, -0.5, 2}));
}

TEST(ArrayTest, FillInsertAndShape) {
    std::vector<int> items = {1, 2, 3, 4};
    // The position counts from 1 and the length is fixed, so inserting 9 at 2 pushes the last
    // element out. Position 5 of 4 throws.
    InsertArrayItem(items, 2, 9);
    EXPECT_EQ(items, (std::vector<int>{1, 9, 2, 3}));
    EXPECT_THROW(InsertArrayItem(items, 5, 0), RuntimeError);
    std::vector<int16_t> flags(7, 0);
    FillIntegerArray(flags, -1);
    EXPECT_EQ(flags, std::vector<int16_t>(7, -1));

    Array2D<double> t(0, 10, 1, 96, 0.0);
    EXPECT_FALSE(IsArrayEmpty(t));
    EXPECT_EQ(ArrayDimensions(t), 2);
    EXPECT_EQ(ArrayDimensions(std::vector<double>{1}), 1);
    EXPECT_TRUE(IsArrayEmpty(std::vector<double>{}));
    // A scalar has 0 dimensions yet isn't an empty array.
    EXPECT_EQ(ArrayDimensions(Variant(3.0)), 0);
    EXPECT_FALSE(IsArrayEmpty(Variant(3.0)));
    Variant arr(SafeArray::Create1D(vtDouble, 0, 10));
    EXPECT_EQ(ArrayDimensions(arr), 1);
    EXPECT_FALSE(IsArrayEmpty(arr));

    for (long j = 1; j <= 96; ++j) t(3, j) = j;
    t(7, 5) = 42;
    // The last argument names the dimension in which the index is held: 1 takes row 3, 2 takes
    // column 5. The result keeps the bounds of the other dimension, and a dimension of 3 gives an
    // empty array.
    Array1D<double> row = ExtractDoubleVector(t, 3, 1);
    EXPECT_EQ(row.LBound(), 1);
    EXPECT_EQ(row.UBound(), 96);
    EXPECT_EQ(row(96), 96);
    Array1D<double> col = ExtractDoubleVector(t, 5, 2);
    EXPECT_EQ(col.LBound(), 0);
    EXPECT_EQ(col.UBound(), 10);
    EXPECT_EQ(col(7), 42);
    EXPECT_TRUE(ExtractDoubleVector(t, 5, 3).IsEmpty());
    FillDoubleArray(t, 1.5);
    EXPECT_EQ(t(10, 96), 1.5);
    // An index outside the bounds throws instead of reaching past the storage.
    EXPECT_THROW(t(11, 1), RuntimeError);
}

TEST(GUIDTest, FormattedAndPlain) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string g = modGUID::NewGUIDString(true);
        ASSERT_EQ(g.size(), 37u);
        EXPECT_EQ(g.front(), '{');
        EXPECT_EQ(g.back(), '}');
        // Three hyphens make groups of 8, 4, 4 and 16 digits, so the text lacks the fourth hyphen
        // of the usual GUID notation. Code that reads these strings has to expect 37 characters,
        // not 38.
        EXPECT_EQ(g[9], '-');  // positions 10, 15 and 20 counted from 1
        EXPECT_EQ(g[14], '-');
        EXPECT_EQ(g[19], '-');
        EXPECT_EQ(std::count(g.begin(), g.end(), '-'), 3);
        for (char c : g.substr(1, 35)) {
            if (c != '-') {
                EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << g;
            }
        }
        // insert reports false for a value already in the set, so a repeated GUID fails here.
        EXPECT_TRUE(seen.insert(g).second);
    }
    std::string plain = modGUID::NewGUIDString(false);
    EXPECT_EQ(plain.size(), 32u);
    EXPECT_EQ(plain.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}
