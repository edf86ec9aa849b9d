#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "toolkit/expr/tests/EvalHelpers.h"

namespace {

using exprtest::Evaluate;
using exprtest::Input;
using exprtest::Line;
using exprtest::Options;
using V = std::vector<double>;
using S = std::vector<uint32_t>;

constexpr uint32_t M = 64;  // the missing mask of these sets

std::map<std::string, Input> Inputs() {
    return {
        {"A", {900, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 2, 0, 0, 0, 0, 0}, {90, 99}, {0, 0}}},
        {"B", {900, {10, 20, 30, 40, 50, 60, 70, 80}, {0, M, 0, 0, 0, 0, 0, 0}}},
        {"H", {3600, {100, 200}, {0, 0}}},
        {"G", {3600, {100, 200}, {M, 0}}},
        {"L7", {7, V(1100, 1), S(1100, 0)}},
        {"L2H", {7200, {1}, {0}}},
        {"L2700", {2700, {1, 2}, {0, 0}}},
    };
}

struct Row {
    const char* text;
    int32_t length;  // the expression's interval length
    V values;
    S status;
};

void CheckRows(const std::vector<Row>& rows, bool single) {
    for (const Row& r : rows) {
        Options o;
        o.single = single;
        auto out = Evaluate(Inputs(), {{r.text, r.length}}, o);
        ASSERT_EQ(out.evaluated, 1) << r.text << " error " << out.error;
        ASSERT_EQ(out.values[0].size(), r.values.size()) << r.text;
        for (size_t i = 0; i < r.values.size(); ++i) {
            EXPECT_NEAR(out.values[0][i], r.values[i], 1e-5) << r.text << " at " << i;
            EXPECT_EQ(out.status[0][i], r.status[i]) << r.text << " at " << i;
        }
    }
}

const std::vector<Row>& ValueRows() {
    static const std::vector<Row> rows = {
        {"A + B", 900, {11, 0, 33, 44, 55, 66, 77, 88}, {0, M, 2, 0, 0, 0, 0, 0}},
        {"A + 5", 900, {6, 7, 8, 9, 10, 11, 12, 13}, {0, 0, 2, 0, 0, 0, 0, 0}},
        {"5 + 7", 900, {12, 12, 12, 12, 12, 12, 12, 12}, S(8, 0)},
        {"SUM(A, B)", 900, {11, 0, 33, 44, 55, 66, 77, 88}, {0, M, 2, 0, 0, 0, 0, 0}},
        {"SUMI(A, B)", 900, {11, 2, 33, 44, 55, 66, 77, 88}, {0, 0, 2, 0, 0, 0, 0, 0}},
        {"AVGI(A, B)", 900, {5.5, 2, 16.5, 22, 27.5, 33, 38.5, 44}, {0, 0, 2, 0, 0, 0, 0, 0}},
        {"AVGZ(A, B)", 900, {5.5, 1, 16.5, 22, 27.5, 33, 38.5, 44}, {0, 0, 2, 0, 0, 0, 0, 0}},
        {"MAXI(A, B, 25)", 900, {25, 25, 30, 40, 50, 60, 70, 80}, {0, 0, 2, 0, 0, 0, 0, 0}},
        {"MIN(A, B)", 900, {1, 0, 3, 4, 5, 6, 7, 8}, {0, M, 2, 0, 0, 0, 0, 0}},
        {"ILEN(A)", 900, V(8, 15), S(8, 0)},
        {"ILENS(A)", 900, V(8, 900), S(8, 0)},
        {"ILEN(5)", 900, V(8, 0), S(8, M)},
        {"IF(A > 3, A, 0)", 900, {0, 0, 0, 4, 5, 6, 7, 8}, S(8, 0)},
        {"IF(ISMISSING(B), 1, 0)", 900, {0, 1, 0, 0, 0, 0, 0, 0}, S(8, 0)},
        {"IF(NOT(A <= 2), 1, 0)", 900, {0, 0, 1, 1, 1, 1, 1, 1}, S(8, 0)},
        {"IF(OR(A = 1, B = 80), A, 0)", 900, {1, 0, 0, 0, 0, 0, 0, 8}, S(8, 0)},
        {"A ^ 2 - A * A / 1", 900, V(8, 0), {0, 0, 2, 0, 0, 0, 0, 0}},
        {"A[0]", 900, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 2, 0, 0, 0, 0, 0}},
        {"A[1]", 900, {99, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 2, 0, 0, 0, 0}},
        {"A[-2]", 900, {90, 99, 1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 2, 0, 0, 0}},
        {"A[4]", 900, {0, 0, 90, 99, 1, 2, 3, 4}, {M, M, 0, 0, 0, 0, 2, 0}},
        {"A[1] + A[2]", 900, {189, 100, 3, 5, 7, 9, 11, 13}, {0, 0, 0, 2, 2, 0, 0, 0}},
        {"B[1]", 900, {0, 10, 0, 30, 40, 50, 60, 70}, {M, 0, M, 0, 0, 0, 0, 0}},
        // Non-finite results are written as missing zeros.
        {"A / 0", 900, V(8, 0), {M, M, 2 | M, M, M, M, M, M}},
        {"SQRT(A - 10)", 900, V(8, 0), {M, M, 2 | M, M, M, M, M, M}},
        {"PF(0, 0)", 900, V(8, 0), S(8, M)},
        {"PF(3, 4)", 900, V(8, 0.6), S(8, 0)},
        // Conversions 900 -> 3600 and 3600 -> 900.
        {"CVTILEN(60, SUM, A)", 3600, {10, 26}, {0, 0}},
        {"CVTILEN(60, SUM, B)", 3600, {0, 260}, {M, 0}},
        {"CVTILEN(60, SUMI, B)", 3600, {80, 260}, {0, 0}},
        {"CVTILEN(60, AVGZ, B)", 3600, {20, 65}, {0, 0}},
        {"CVTILEN(60, MAX, B)", 3600, {0, 80}, {M, 0}},
        {"CVTILEN(60, MINI, B)", 3600, {10, 50}, {0, 0}},
        {"CVTILEN(60, DIV, A)", 3600, {10, 26}, {0, 0}},
        {"CVTILEN(60, RPT, A)", 3600, {2.5, 6.5}, {0, 0}},
        {"CVTILEN(15, DIV, H)", 900, {25, 25, 25, 25, 50, 50, 50, 50}, S(8, 0)},
        {"CVTILEN(15, RPT, H)", 900, {100, 100, 100, 100, 200, 200, 200, 200}, S(8, 0)},
        {"CVTILEN(15, SUM, G)", 900, {0, 0, 0, 0, 50, 50, 50, 50}, {M, M, M, M, 0, 0, 0, 0}},
        {"CVTILEN(45, SUM, A)", 2700, {6, 18}, {0, 0}},  // the fourth quarter of each hour is not read
        {"CVTILEN(60, AVG, CVTILEN(15, RPT, H))", 3600, {100, 200}, {0, 0}},
    };
    return rows;
}

TEST(ExprEval, RowsDouble) { CheckRows(ValueRows(), false); }
TEST(ExprEval, RowsSingle) { CheckRows(ValueRows(), true); }

TEST(ExprEval, Failures) {
    struct Fail {
        std::vector<Line> lines;
        int32_t error;
    };
    const Fail rows[] = {
        {{{"A + H", 900}}, 6209},          // 6207, then the empty stack
        {{{"BIRTHDAY", 900}}, 6209},
        {{{"SUM(*) + A", 900}}, 6209},
        {{{"A", -1}}, 6214},
        {{{"X + 1", 900}}, 6209},          // the failing item leaves an empty stack
        // With one entry left on the stack the item's own code stays.
        {{{"A + (X + 1)", 900}}, 6210},    // an input without a length
        {{{"A + 5[1]", 900}}, 6216},
        {{{"A + CVTILEN(0, SUM, A)", 900}}, 6210},
        {{{"A + CVTILEN(2, SUM, A)", 900}}, 6206},   // 900 is no multiple of 120
        {{{"H + CVTILEN(120, SUM, A)", 3600}}, 6206},
        // Lengths that do not fit the hour whole are refused, not left with holes.
        {{{"A + (L7 + 1)", 900}}, 6206},
        {{{"A + (L2H + 1)", 900}}, 6206},
        {{{"A + (L2700 + 1)", 900}}, 6206},
        {{{"A + B", 900}, {"A + (C + 1)", 900}, {"A", 900}}, 6210},  // an earlier failure still answers 0
    };
    for (const auto& r : rows) {
        auto out = Evaluate(Inputs(), r.lines);
        EXPECT_EQ(out.evaluated, 0) << r.lines[0].text;
        EXPECT_EQ(out.error, r.error) << r.lines[0].text;
    }
    // A failed expression leaves its result as it was; the others are written.
    auto out = Evaluate(Inputs(), {{"A + H", 900}, {"A * 2", 900}});
    EXPECT_EQ(out.values[0][0], -7);
    EXPECT_EQ(out.values[1][7], 16);
}

TEST(ExprEval, BindingsKnowTheirLength) {
    auto inputs = Inputs();
    inputs["A"].values.resize(6);
    inputs["A"].status.resize(6);
    auto out = Evaluate(inputs, {{"A * 2", 900}});
    EXPECT_EQ(out.evaluated, 0);
    EXPECT_EQ(out.error, 6218);
    EXPECT_EQ(out.values[0][3], 8);  // the first hour was written
    Options o;
    o.resultSize = 5;
    out = Evaluate(Inputs(), {{"B * 2", 900}}, o);
    EXPECT_EQ(out.evaluated, 0);
    EXPECT_EQ(out.error, 6218);
    ASSERT_EQ(out.values[0].size(), 5u);
    EXPECT_EQ(out.values[0][4], -7);
}

TEST(ExprEval, ReferencesToEarlierExpressions) {
    auto out = Evaluate(Inputs(), {{"A + B", 900}, {"R0 * 2", 900}, {"CVTILEN(60, SUM, R1)", 3600}});
    ASSERT_EQ(out.evaluated, 1);
    EXPECT_EQ(out.values[1], (V{22, 0, 66, 88, 110, 132, 154, 176}));
    EXPECT_EQ(out.status[1], (S{0, M, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(out.values[2], (V{0, 572}));
    EXPECT_EQ(out.status[2], (S{M, 0}));
}

TEST(ExprEval, MissingCarriesTheLastGoodStatus) {
    // Each hour starts with no good status.
    std::map<std::string, Input> in = {{"A", {900, {1, 2, 3, 4, 5, 6, 7, 8}, {4, M, M, 8, M, 0, M, 0}}}};
    auto out = Evaluate(in, {{"SUMI(A, 0)", 900}, {"A", 900}});
    ASSERT_EQ(out.evaluated, 1);
    EXPECT_EQ(out.status[1], (S{4, 4 | M, 4 | M, 8, M, 0, M, 0}));
    EXPECT_EQ(out.values[1], (V{1, 0, 0, 4, 0, 6, 0, 8}));
}

TEST(ExprEval, TimeAndDayTests) {
    std::map<std::string, Input> none;
    Options o;
    o.span = 86400;
    o.start = 38356;  // Tuesday 4 January 2005
    o.holidays = {38356};
    auto out = Evaluate(none,
                        {{"IF(TIME >= #12:00#, 1, 0)", 3600},
                         {"IF(TIME = #0:00#, 1, 0)", 3600},
                         {"IF(DATE = #1/4/2005#, 1, 0)", 3600},
                         {"IF(ISTUESDAY, 1, 0)", 3600},
                         {"IF(#T#, 1, 0)", 3600},
                         {"IF(#TH#, 1, 0)", 3600},
                         {"IF(ISHOLIDAY, 1, 0)", 3600},
                         {"IF(ISWEEKEND, 1, 0)", 3600}},
                        o);
    ASSERT_EQ(out.evaluated, 1) << out.error;
    for (int h = 0; h < 24; ++h) {
        EXPECT_EQ(out.values[0][h], h >= 12 || h == 0 ? 1 : 0) << h;  // midnight counts as the end of the day
        EXPECT_EQ(out.values[1][h], h == 0 ? 1 : 0) << h;
        EXPECT_EQ(out.values[2][h], 1) << h;
        EXPECT_EQ(out.values[3][h], 1) << h;  // the keyword ignores the holiday
        EXPECT_EQ(out.values[4][h], 0) << h;  // the literal does not, unless it names H
        EXPECT_EQ(out.values[5][h], 1) << h;
        EXPECT_EQ(out.values[6][h], 1) << h;
        EXPECT_EQ(out.values[7][h], 0) << h;
    }
    // Interval ends: the interval stamped 00:00 belongs to the day before.
    o.beginStamped = false;
    o.start = 38357;
    out = Evaluate(none, {{"IF(DATE = #1/4/2005#, 1, 0)", 3600}}, o);
    ASSERT_EQ(out.evaluated, 1);
    EXPECT_EQ(out.values[0][0], 1);
    EXPECT_EQ(out.values[0][1], 0);
}

TEST(ExprEval, SumPeak) {
    std::map<std::string, Input> in;
    V a(96);
    for (int i = 0; i < 96; ++i) a[i] = i + 1;
    in["A"] = {900, a, S(96, 0)};
    in["Z"] = {900, V(96, 0), S(96, 0)};
    Options o;
    o.span = 86400;
    o.start = 38356;  // a Tuesday
    const char* peak = "SUMPEAK(A, ISWEEKDAY, #13:00#, #19:00#)";
    auto out = Evaluate(in, {{peak, 900}, {"SUMPEAK(Z, ISWEEKDAY, #13:00#, #19:00#)", 900}}, o);
    ASSERT_EQ(out.evaluated, 1) << out.error;
    double on = 0, off = 0;
    for (int i = 0; i < 96; ++i) (i >= 52 && i < 76 ? on : off) += a[i];
    for (int i = 0; i < 96; ++i) {
        EXPECT_EQ(out.values[0][i], i >= 52 && i < 76 ? on : off) << i;
        EXPECT_EQ(out.values[1][i], 0) << i;  // both totals 0: zeros, not the window flags
    }
    o.start = 38353;  // Saturday: everything is off-peak
    out = Evaluate(in, {{peak, 900}}, o);
    ASSERT_EQ(out.evaluated, 1);
    EXPECT_EQ(out.values[0], V(96, on + off));
    // Interval ends: the window is (13:00, 19:00].
    o.start = 38356;
    o.beginStamped = false;
    out = Evaluate(in, {{peak, 900}}, o);
    double onEnd = 0;
    for (int i = 52; i < 76; ++i) onEnd += a[i - 1];
    (void)onEnd;
    double on2 = 0;
    for (int i = 0; i < 96; ++i)
        if (i >= 53 && i <= 76) on2 += a[i];
    EXPECT_EQ(out.values[0][60], on2);
    EXPECT_EQ(out.values[0][52], 4656 - on2);
}

// Days of the spring change: the skipped hour is marked missing.
TEST(ExprEval, SpringChangeDays) {
    struct Day {
        double start;
        bool changeDay;
    };
    // 3 April 2005 (first Sunday of April) and 11 March 2007 (second Sunday of March).
    const Day days[] = {{38445, true}, {39152, true}};
    for (const Day& d : days) {
        std::map<std::string, Input> in = {{"A", {900, V(92, 1), S(92, 0)}}};
        Options o;
        o.start = d.start;
        o.span = 82800;
        o.changeDay = d.changeDay;
        auto out = Evaluate(in, {{"A", 900}}, o);
        ASSERT_EQ(out.evaluated, 1);
        for (int i = 0; i < 92; ++i) {
            bool skipped = i >= 8 && i < 12;
            EXPECT_EQ(out.status[0][i], skipped ? M : 0) << d.start << " " << i;
            EXPECT_EQ(out.values[0][i], skipped ? 0 : 1) << d.start << " " << i;
        }
    }
    // The 2005 rule's day in 2007 is an ordinary day: nothing is marked.
    std::map<std::string, Input> in = {{"A", {900, V(96, 1), S(96, 0)}}};
    Options o;
    o.start = 39176;  // 4 April 2007
    o.span = 86400;
    o.changeDay = true;
    auto out = Evaluate(in, {{"A", 900}}, o);
    EXPECT_EQ(out.status[0], S(96, 0));
}

// Days of the autumn change: after 02:00 interval times run one hour behind.
TEST(ExprEval, AutumnChangeDays) {
    const double days[] = {38655, 39390};  // 30 October 2005, 4 November 2007
    for (double day : days) {
        Options o;
        o.start = day;
        o.span = 90000;
        o.changeDay = true;
        auto out = Evaluate({}, {{"IF(TIME >= #2:00#, 1, 0)", 3600}}, o);
        ASSERT_EQ(out.evaluated, 1);
        // Hours at 00:00, 01:00, 02:00, then 02:00 again (03:00 shifted) ...
        EXPECT_EQ(out.values[0], (V{1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}))
            << day;
        o.changeDay = false;
        out = Evaluate({}, {{"IF(TIME < #3:00#, 1, 0)", 3600}}, o);
        EXPECT_EQ(out.values[0][3], 0);
        o.changeDay = true;
        out = Evaluate({}, {{"IF(TIME < #3:00#, 1, 0)", 3600}}, o);
        EXPECT_EQ(out.values[0][3], 1) << day;
    }
}

}  // namespace

namespace {

// With option bit 0x10 the repeated autumn hour is averaged into its first pass,
// for every expression of the run alike.
TEST(ExprEval, AutumnMergeForEachExpression) {
    V a(25);
    for (int i = 0; i < 25; ++i) a[i] = i + 1;
    std::map<std::string, Input> in = {{"A", {3600, a, S(25, 0)}}};
    Options o;
    o.start = 38655;  // 30 October 2005
    o.span = 90000;
    o.changeDay = true;
    o.beginStamped = false;
    o.optionBits = 0x10;
    auto out = Evaluate(in, {{"A", 3600}, {"A * 1", 3600}}, o);
    ASSERT_EQ(out.evaluated, 1);
    EXPECT_EQ(out.values[0][2], 3.5);  // (3 + 4) / 2
    EXPECT_EQ(out.values[0][4], 5);
    EXPECT_EQ(out.values[1], out.values[0]);
    EXPECT_EQ(out.status[1], out.status[0]);
}

}  // namespace

namespace {

// A day of quarter hours with missing cells at hour starts and ends, runs of
// them, values that overflow and zeros to divide by.
std::map<std::string, Input> DayInputs() {
    std::map<std::string, Input> in;
    const char* names[] = {"A", "B", "C"};
    for (int c = 0; c < 3; ++c) {
        Input x{900, V(96), S(96), V(96), S(96)};
        for (int k = 0; k < 96; ++k) {
            x.values[k] = ((k * (c + 3) + c) % 41) - 12 + 0.25 * c;
            x.status[k] = (k * 7 + c) % 5 == 0 ? 2u : 0u;
            if ((k + c * 5) % 11 == 0 || (k >= 40 && k < 44 && c == 1) || k == 95 - c) x.status[k] |= M;
            x.history[k] = k - 40.5;
            x.historyStatus[k] = k % 9 == 0 ? M : 0u;
        }
        x.values[17 + c] = 1e300;
        x.values[29] = c == 2 ? 0 : 3.5e38;
        x.values[61] = std::numeric_limits<double>::infinity();
        x.values[62 + c] = std::nan("");
        in[names[c]] = x;
    }
    return in;
}

bool SameBits(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].size() != b[i].size() || memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(double)) != 0)
            return false;
    return true;
}

}  // namespace

// A whole day runs as one block, by the shortcuts for its shapes; flagged as a
// possible change day (January is none) it runs hour by hour on the general
// path. Both must give the same bits.
TEST(ExprEval, TheWholeDayGivesWhatTheHourByHourRunGives) {
    const std::vector<std::string> texts = {
        "A+B*2", "A", "(A-B)/C*2", "1/(A/B)", "A/B-C", "A*A*B", "2*3+A", "A+A*A",
        "SUMI(A,B,C)", "AVG(A,B)", "IF(A>3,A,0)", "IF(2>1,B,C)", "IF(3<A,1,B*2)", "A[5]",
        "CVTILEN(60,AVG,A)", "CVTILEN(60,SUM,B)", "SUMPEAK(A,ISWEEKDAY,#13:00#,#19:00#)",
        "SUMPEAK(B*2,ISTUESDAY,#00:00#,#06:00#)", "SUMPEAK(C,ISWEEKEND,#08:00#,#20:00#)", "SUM(A,B,C)", "AVGI(A,B,C)", "SUMI(A,5,B)",
        "AVG(3,A)", "CVTILEN(60,AVGZ,A)", "CVTILEN(60,SUMI,B)", "A[96]", "IF(A>B,A,B)"};
    // Inputs with missing cells, and the same with none (the shortcuts for whole blocks with none).
    std::map<std::string, Input> noneMissing = DayInputs();
    for (auto& [name, x] : noneMissing)
        for (uint32_t& st : x.status) st &= ~M;
    for (bool missing : {true, false})
        for (bool single : {false, true})
            for (bool begin : {true, false})
                for (const std::string& text : texts) {
                    Options o;
                    o.span = 86400;
                    o.start = 38356;  // Tuesday 4 January 2005
                    o.single = single;
                    o.beginStamped = begin;
                    const int32_t length = text.rfind("CVTILEN", 0) == 0 ? 3600 : 900;
                    const std::map<std::string, Input> in = missing ? DayInputs() : noneMissing;
                    auto whole = Evaluate(in, {{text, length}}, o);
                    o.changeDay = true;
                    auto hourly = Evaluate(in, {{text, length}}, o);
                    SCOPED_TRACE(text + (single ? " single" : " double") + (begin ? " begin" : " end") +
                                 (missing ? "" : " none missing"));
                    ASSERT_EQ(whole.evaluated, 1);
                    EXPECT_EQ(whole.evaluated, hourly.evaluated);
                    EXPECT_TRUE(SameBits(whole.values, hourly.values));
                    EXPECT_EQ(whole.status, hourly.status);
                }
}

// Sums and averages of operands none of which is missing: each cell is the sum
// in operand order (divided by the operand count for the averages) and carries
// the union of its operands' status words, whether every word is 0, some carry
// bits other than the missing one, or a result overflows.
TEST(ExprEval, AggregatesOfPresentOperandsSumInOrderAndJoinTheirStatus) {
    enum Bits { NoBits, SomeBits, EveryOperand };
    struct Case {
        std::string text;
        std::vector<std::string> operands;  // names or numbers, in order
        bool average;
    };
    const std::vector<Case> cases = {
        {"SUM(A,B,C)", {"A", "B", "C"}, false}, {"SUMI(A,B,C)", {"A", "B", "C"}, false},
        {"AVG(A,B)", {"A", "B"}, true},         {"AVGI(A,B,C)", {"A", "B", "C"}, true},
        {"SUM(A,2)", {"A", "2"}, false},        {"SUMI(5,A,B)", {"5", "A", "B"}, false},
        {"SUM(C)", {"C"}, false},
    };
    for (const bool single : {false, true})
        for (const Bits bits : {NoBits, SomeBits, EveryOperand})
            for (const Case& c : cases) {
                std::map<std::string, Input> in;
                const char* names[] = {"A", "B", "C"};
                for (int i = 0; i < 3; ++i) {
                    Input x{900, V(96), S(96, 0)};
                    for (int k = 0; k < 96; ++k) {
                        x.values[k] = ((k * (i + 3) + i) % 41) * 0.3 - 4 + 0.1 * i;
                        if (bits == SomeBits && i == 1 && k % 5 == 2) x.status[k] = 2;
                        if (bits == EveryOperand) x.status[k] = 1u << (i + 1);
                    }
                    if (i > 0) x.values[50] = single ? 3e38 : 1.7e308;  // B + C overflows
                    in[names[i]] = x;
                }
                Options o;
                o.span = 86400;
                o.single = single;
                const auto out = Evaluate(in, {{c.text, 900}}, o);
                SCOPED_TRACE(c.text + (single ? " single" : " double") + " bits " + std::to_string(bits));
                ASSERT_EQ(out.evaluated, 1);
                for (int k = 0; k < 96; ++k) {
                    double want = 0;
                    float wantSingle = 0;
                    uint32_t status = 0;
                    for (const std::string& name : c.operands) {
                        const bool number = in.count(name) == 0;
                        const double x = number ? std::stod(name) : in.at(name).values[k];
                        want += x;
                        wantSingle += static_cast<float>(x);
                        if (!number) status |= in.at(name).status[k];
                    }
                    const double count = static_cast<double>(c.operands.size());
                    if (c.average) {
                        want /= count;
                        wantSingle /= static_cast<float>(count);
                    }
                    double got = single ? static_cast<double>(wantSingle) : want;
                    if (!std::isfinite(got)) {
                        got = 0;
                        status |= M;
                    }
                    EXPECT_EQ(std::bit_cast<uint64_t>(out.values[0][k]), std::bit_cast<uint64_t>(got)) << k;
                    EXPECT_EQ(out.status[0][k], status) << k;
                }
            }
}

// A set keeps working memory between runs (a time window's cells among it);
// each day must still give what a fresh set gives for that day alone.
TEST(ExprEval, ASetRunDayAfterDayGivesWhatAFreshSetGives) {
    const std::map<std::string, Input> in = DayInputs();
    struct Day {
        double start;
        bool begin;
    };
    const std::vector<Day> days = {{38356, true},  {38357, true},  {38358, false}, {38359, false},
                                   {38359.5, true}, {32767, true}, {32768, true},  {65535, false}};
    const std::vector<std::string> texts = {"SUMPEAK(A,ISWEEKDAY,#13:00#,#19:00#)", "A+B*2", "IF(A>3,A,0)"};
    auto run = [&](TK_EXPRSET set, std::vector<double>* values, std::vector<uint32_t>* status, const Day& d) {
        std::vector<std::vector<double>> inputs;
        std::vector<std::vector<uint32_t>> inputStatus;
        inputs.reserve(8);
        inputStatus.reserve(8);
        for (int32_t i = 0; i < tk_expr_input_count(set); ++i) {
            const Input& x = in.at(tk_expr_get_name(set, 1, i));
            inputs.push_back(x.values);
            inputStatus.push_back(x.status);
            tkx::Bind<double>(set, 1, i, inputs.back(), inputStatus.back());
        }
        for (size_t e = 0; e < texts.size(); ++e) {
            std::fill(values[e].begin(), values[e].end(), -7.0);
            std::fill(status[e].begin(), status[e].end(), 0xEEu);
            tkx::Bind<double>(set, 0, static_cast<int32_t>(e), values[e], status[e]);
        }
        if (d.begin) tk_expr_set_time_base(set, d.start, 86400, 0);
        else tk_expr_set_time_base_end(set, d.start, 86400, 0);
        return tk_expr_evaluate(set);
    };
    auto make = [&] {
        TK_EXPRSET set = tk_expr_create(M, 0);
        tk_expr_set_options(set, 2);
        for (size_t e = 0; e < texts.size(); ++e) {
            std::string name = std::to_string(e);
            name.insert(name.begin(), 'R');
            tk_expr_set(set, name.c_str(), texts[e].c_str(), -1);
        }
        for (int32_t i = 0; i < tk_expr_input_count(set); ++i) tk_expr_set_interval_length(set, 1, i, 900, 51);
        for (size_t e = 0; e < texts.size(); ++e) tk_expr_set_interval_length(set, 0, static_cast<int32_t>(e), 900, 51);
        return set;
    };
    TK_EXPRSET kept = make();
    std::vector<double> keptValues[3] = {V(96), V(96), V(96)}, freshValues[3] = {V(96), V(96), V(96)};
    std::vector<uint32_t> keptStatus[3] = {S(96), S(96), S(96)}, freshStatus[3] = {S(96), S(96), S(96)};
    for (const Day& d : days) {
        SCOPED_TRACE(d.start);
        TK_EXPRSET fresh = make();
        ASSERT_EQ(run(kept, keptValues, keptStatus, d), 1);
        ASSERT_EQ(run(fresh, freshValues, freshStatus, d), 1);
        tk_expr_destroy(fresh);
        for (size_t e = 0; e < texts.size(); ++e) {
            EXPECT_TRUE(SameBits({keptValues[e]}, {freshValues[e]})) << texts[e];
            EXPECT_EQ(keptStatus[e], freshStatus[e]) << texts[e];
        }
    }
    tk_expr_destroy(kept);
}

namespace {

// A set run once, then changed one way, then run again.
struct Rerun {
    TK_EXPRSET set = tk_expr_create(M, 0);
    V a = V(96), a2 = V(96), b = V(96), d = V(96), out = V(96, -7), out2 = V(96, -7);
    S as = S(96, 0), bs = S(96, 0), ds = S(96, 0), outSt = S(96, 0xEE), out2St = S(96, 0xEE);
    Rerun() {
        for (size_t k = 0; k < 96; ++k) {
            a[k] = static_cast<double>(k) + 1;
            a2[k] = static_cast<double>(k) + 100;
            b[k] = 10 * (static_cast<double>(k) + 1);
            d[k] = 0.5 * static_cast<double>(k);
        }
        bs[5] = M;
        tk_expr_set_options(set, 2);
        tk_expr_set(set, "R0", "A+B*2", -1);
        Setup();
        tk_expr_set_time_base(set, 38356, 86400, 0);
    }
    ~Rerun() { tk_expr_destroy(set); }
    // Lengths and bindings of whatever inputs the set names now.
    void Setup() {
        for (int32_t i = 0; i < tk_expr_input_count(set); ++i) {
            tk_expr_set_interval_length(set, 1, i, 900, 51);
            const char name = tk_expr_get_name(set, 1, i)[0];
            if (name == 'A') tkx::Bind<double>(set, 1, i, a, as);
            if (name == 'B') tkx::Bind<double>(set, 1, i, b, bs);
            if (name == 'D') tkx::Bind<double>(set, 1, i, d, ds);
        }
        tk_expr_set_interval_length(set, 0, 0, 900, 51);
        tkx::Bind<double>(set, 0, 0, out, outSt);
    }
    void Clear() {
        std::fill(out.begin(), out.end(), -7.0);
        std::fill(outSt.begin(), outSt.end(), 0xEEu);
    }
};

}  // namespace

// Between runs of a set only the data in its bindings is expected to change;
// any call that changes what a run does is honoured by the next run, never
// answered from what the last run worked out.
TEST(ExprEval, AChangeAfterARunIsHonouredByTheNextRun) {
    struct Case {
        const char* what;
        void (*change)(Rerun&);
        double (*expect)(const Rerun&, size_t);  // the value of cell k; NAN: left as it was (-7)
    };
    const Case cases[] = {
        {"new text", [](Rerun& r) { tk_expr_set(r.set, "R0", "A-B", 0); },
         [](const Rerun& r, size_t k) { return r.a[k] - r.b[k]; }},
        {"new text naming a new input",
         [](Rerun& r) {
             tk_expr_set(r.set, "R0", "A+D", 0);
             r.Setup();
         },
         [](const Rerun& r, size_t k) { return r.a[k] + r.d[k]; }},
        {"input bound to another array", [](Rerun& r) { tkx::Bind<double>(r.set, 1, 0, r.a2, r.as); },
         [](const Rerun& r, size_t k) { return r.a2[k] + r.b[k] * 2; }},
        {"result bound to another array", [](Rerun& r) { tkx::Bind<double>(r.set, 0, 0, r.out2, r.out2St); },
         [](const Rerun&, size_t) { return std::nan(""); }},
        {"shorter period", [](Rerun& r) { tk_expr_set_time_base(r.set, 38357, 7200, 0); },
         [](const Rerun& r, size_t k) { return k < 8 ? r.a[k] + r.b[k] * 2 : std::nan(""); }},
        {"set emptied and filled anew",
         [](Rerun& r) {
             tk_expr_reset(r.set);
             tk_expr_set(r.set, "R0", "B*3", -1);
             r.Setup();
         },
         [](const Rerun& r, size_t k) { return r.b[k] * 3; }},
        {"end-stamped period", [](Rerun& r) { tk_expr_set_time_base_end(r.set, 38357, 86400, 0); },
         [](const Rerun& r, size_t k) { return r.a[k] + r.b[k] * 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rerun r;
        ASSERT_EQ(tk_expr_evaluate(r.set), 1);
        EXPECT_EQ(r.out[0], 21);
        r.Clear();
        c.change(r);
        ASSERT_EQ(tk_expr_evaluate(r.set), 1);
        for (size_t k = 0; k < 96; ++k) {
            const double want = c.expect(r, k);
            if (std::isnan(want)) {
                EXPECT_EQ(r.out[k], -7.0) << k;
                EXPECT_EQ(r.outSt[k], 0xEEu) << k;
            } else if (k == 5 && r.out[k] == 0) {
                EXPECT_EQ(r.outSt[k], M) << k;  // B's missing cell, where B is read
            } else {
                EXPECT_EQ(r.out[k], want) << k;
                EXPECT_EQ(r.outSt[k], 0u) << k;
            }
        }
        if (std::string(c.what) == "result bound to another array") {
            for (size_t k = 0; k < 96; ++k) EXPECT_EQ(r.out2[k], k == 5 ? 0 : r.a[k] + r.b[k] * 2) << k;
        }
    }
}


// Scalars spread over the cells of comparisons, IF and SUMPEAK are kept for
// the lines and days after: each line of a set must give, bit for bit, what it
// gives alone in a set of its own, whatever scalars the lines before it spread.
TEST(ExprEval, ScalarsSpreadByEarlierLinesLeaveLaterLinesAsAlone) {
    struct Row {
        const char* name;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"one scalar twice", {"IF(A>3,A,0)", "IF(A>3,B,0)"}},
        {"the same place, other scalars", {"IF(A>3,A,0)", "IF(A>3,A,5)", "IF(A>3,A,0)", "IF(5<A,A,-5)"}},
        {"zeros of both signs", {"IF(A>0,A,0)", "IF(A>0,A,-0)", "IF(A>0,A,0*(-1))", "IF(A>0,A,0)"}},
        {"a scalar's status word", {"IF(A>3,5,0)", "IF(A>3,ILEN(5),0)", "IF(A>3,5,0)"}},
        {"negative and huge", {"IF(A>-12,A,-123456789)", "IF(A<3,A*A*A*A*A*A,123456789)", "IF(A>-12,A,-123456789)"}},
        {"not finite", {"IF(A>3,1/0,A)", "IF(A>3,0/0,A)", "IF(A>3,1/0,A)"}},
        {"more scalars than are kept",
         {"IF(A>1,A,1)", "IF(A>2,A,2)", "IF(A>3,A,3)", "IF(A>4,A,4)", "IF(A>5,A,5)", "IF(A>6,A,6)",
          "IF(A>7,A,7)", "IF(A>8,A,8)", "IF(A>9,A,9)", "IF(A>1,A,1)", "IF(A>2,A,2)"}},
        {"peak windows", {"SUMPEAK(A,ISWEEKDAY,#13:00#,#19:00#)", "SUMPEAK(A,ISWEEKEND,#13:00#,#19:00#)",
                          "SUMPEAK(A,ISWEEKDAY,#13:00#,#19:00#)"}},
        {"one line", {"IF(A=A,7,A)"}},
    };
    Options o;
    o.span = 86400;
    o.start = 38356;  // Tuesday 4 January 2005
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<Line> lines;
        for (const std::string& t : r.lines) lines.push_back({t, 900});
        const auto together = Evaluate(DayInputs(), lines, o);
        ASSERT_EQ(together.evaluated, 1);
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto alone = Evaluate(DayInputs(), {lines[i]}, o);
            ASSERT_EQ(alone.evaluated, 1) << r.lines[i];
            EXPECT_TRUE(SameBits({together.values[i]}, alone.values)) << r.lines[i];
            EXPECT_EQ(together.status[i], alone.status[0]) << r.lines[i];
        }
    }
}

// Lengthening sums and averages add each group's cells in order, whatever the
// ratio of the lengths, and leave out or mark its missing cells by the method.
TEST(ExprEval, LengtheningAddsEachGroupInOrder) {
    const struct {
        int32_t from;  // seconds of the input's intervals
        const char* method;
        bool divides, strict, skips;  // an average; a missing cell spoils the group; or is left out
    } cases[] = {
        {1800, "SUM", false, true, false}, {1200, "AVG", true, true, false},  {900, "AVG", true, true, false},
        {900, "SUMI", false, false, true}, {600, "AVGI", true, false, true},  {300, "SUM", false, true, false},
        {450, "AVG", true, true, false},   {900, "AVGZ", true, false, false}, {300, "AVGI", true, false, true},
    };
    // Cells whose sum depends on the order of the additions.
    auto cell = [](int32_t k) {
        static const double pattern[] = {1e16, 1, -1e16, 1, 0.1, 0.2, 0.3, -0.6, 3e-17, 7};
        return pattern[k % 10] * (1 + k / 10);
    };
    for (const auto& c : cases)
        for (const bool missing : {false, true}) {
            SCOPED_TRACE(std::to_string(c.from) + " " + c.method + (missing ? " with a missing cell" : ""));
            const int32_t ratio = 3600 / c.from, groups = 4, n = ratio * groups;
            Input x{c.from, V(static_cast<size_t>(n)), S(static_cast<size_t>(n), 0)};
            for (int32_t k = 0; k < n; ++k) x.values[static_cast<size_t>(k)] = cell(k);
            if (missing) x.status[static_cast<size_t>(ratio + 1)] = M;
            Options o;
            o.span = 3600 * groups;
            auto out = Evaluate({{"X", x}}, {{std::string("CVTILEN(60, ") + c.method + ", X)", 3600}}, o);
            ASSERT_EQ(out.evaluated, 1) << out.error;
            for (int32_t g = 0; g < groups; ++g) {
                double sum = 0;
                int32_t taken = 0;
                bool spoilt = false;
                for (int32_t i = 0; i < ratio; ++i) {
                    const int32_t k = g * ratio + i;
                    if (x.status[static_cast<size_t>(k)] & M) {
                        spoilt = spoilt || c.strict;
                        if (c.skips || c.strict) continue;
                        sum += 0;  // a missing cell reads as 0
                        ++taken;
                        continue;
                    }
                    sum += x.values[static_cast<size_t>(k)];
                    ++taken;
                }
                if (spoilt) sum = 0;
                else if (c.divides && taken != 0 && sum != 0) sum = sum / taken;
                EXPECT_EQ(std::bit_cast<uint64_t>(out.values[0][static_cast<size_t>(g)]), std::bit_cast<uint64_t>(sum))
                    << "group " << g << ": " << out.values[0][static_cast<size_t>(g)] << " against " << sum;
                EXPECT_EQ(out.status[0][static_cast<size_t>(g)], spoilt ? M : 0u) << "group " << g;
            }
        }
}

// A binding scaled by a number and added to or taken from another, over a whole
// day: each cell as its two operators give it, in either order of the operands;
// a missing operand gives a missing 0, as does a result that is not finite.
TEST(ExprEval, ScaledSumsOverADay) {
    const struct {
        const char* text;
        double (*cell)(double a, double b);
    } cases[] = {
        {"A+B*2", [](double a, double b) { return a + b * 2; }},
        {"A-B*3", [](double a, double b) { return a - b * 3; }},
        {"B*3-A", [](double a, double b) { return b * 3 - a; }},
        {"1.5*B+A", [](double a, double b) { return 1.5 * b + a; }},
        {"A - 1.5 * B", [](double a, double b) { return a - 1.5 * b; }},
        {"A+B/3", [](double a, double b) { return a + b / 3; }},
        {"B/3-A", [](double a, double b) { return b / 3 - a; }},
        {"A - 3/B", [](double a, double b) { return a - 3 / b; }},
        {"3/B+A", [](double a, double b) { return 3 / b + a; }},
    };
    Input a{900, V(96), S(96, 0)}, b{900, V(96), S(96, 0)};
    for (size_t k = 0; k < 96; ++k) {
        a.values[k] = 0.1 * static_cast<double>(k) - 3.3;
        b.values[k] = 1.0 / (static_cast<double>(k) + 0.7) - 0.05 * static_cast<double>(k % 5);
    }
    b.values[10] = 1e308;  // twice it is not finite
    b.values[20] = 0;      // a divisor of 0
    b.status[30] = M;      // missing, the first of its hour
    a.status[41] = 2;      // a status bit that is carried
    Options o;
    o.span = 86400;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto out = Evaluate({{"A", a}, {"B", b}}, {{c.text, 900}}, o);
        ASSERT_EQ(out.evaluated, 1) << out.error;
        for (size_t k = 0; k < 96; ++k) {
            double want = c.cell(a.values[k], b.values[k]);
            uint32_t status = a.status[k] | b.status[k];
            if (b.status[k] & M) want = 0;
            else if (!std::isfinite(want)) want = 0, status |= M;
            EXPECT_EQ(std::bit_cast<uint64_t>(out.values[0][k]), std::bit_cast<uint64_t>(want))
                << "cell " << k << ": " << out.values[0][k] << " against " << want;
            EXPECT_EQ(out.status[0][k], status) << "cell " << k;
        }
    }
}

namespace {

// One day of a kept set's run: its start, period, inputs' cells and whether
// input A is bound to a second array.
struct KeptDay {
    const char* what;
    double start;
    int32_t span;
    bool changeDay;
    bool missing;
    bool otherA;
    bool historyMissing = false;
    bool endStamped = false;
};

// Inputs A, B, C of 100 cells for day d: fractions of both signs (the order of
// the additions shows in the bits), a status bit other than missing, one sum
// that overflows; with `missing`, missing cells alone and in runs.
std::map<std::string, Input> KeptDayInputs(int d, bool missing, bool historyMissing) {
    std::map<std::string, Input> in;
    const char* names[] = {"A", "B", "C"};
    for (int c = 0; c < 3; ++c) {
        Input x{900, V(100), S(100, 0), V(96), S(96, 0)};
        for (int k = 0; k < 96; ++k) {
            x.history[k] = ((k * 5 + c + d) % 17) * 0.7 - 2;
            if ((k + c) % 9 == 0) x.historyStatus[k] = 2;
            if (historyMissing && (k + d) % 7 == 0) x.historyStatus[k] |= M;
        }
        x.history[90] = std::numeric_limits<double>::infinity();
        for (int k = 0; k < 100; ++k) {
            x.values[k] = ((k * (c + 3) + c + d * 7) % 41) * 0.3 - 4 + 0.1 * c;
            if ((k * 3 + c + d) % 13 == 0) x.status[k] = 2;
            if (missing && ((k + c * 5 + d) % 11 == 0 || (c == 1 && k >= 40 && k < 44))) x.status[k] |= M;
        }
        if (c > 0) x.values[50] = 1.7e308;
        x.values[60] = c == 2 ? std::numeric_limits<double>::infinity() : 1.5;
        if (c == 0) x.values[70] = std::nan("");
        in[names[c]] = x;
    }
    return in;
}

}  // namespace

// Sums, averages, IFs, look-backs, lengthenings and SUMPEAKs of inputs and
// numbers over whole days, run by one set day after day: days with and without
// missing cells (in the period or its history), change days of 92 and 100
// cells, end-stamped days, an input bound to another array in between. Each day
// must give, bit for bit, what a fresh set gives for that day alone on the
// hour-by-hour path.
TEST(ExprEval, WholeDayShapesRunDayAfterDayGiveWhatTheHourByHourRunGives) {
    const std::vector<std::string> texts = {
        "SUMI(A,B,C)", "SUM(A,B,C)",    "AVG(A,B)",     "AVGI(A,B,C)",   "AVGZ(A,B)",    "SUM(A,2)",
        "SUMI(5,A,B)", "SUM(C)",        "SUMI(A,A,B)",  "AVG(3,A,4)",    "SUM(2,A,3)",   "MAXI(A,B)",
        "SUMI(A,B)+C", "SUM(4)",        "IF(A>1,A,0)",  "IF(A<B,A,C)",   "IF(2<=A,B,C)", "IF(A=1.5,1,C)",
        "IF(A<>B,A,2)", "IF(A>=B,2,3)", "IF(5>A,B,B)",  "IF(1<2,A,B)",   "IF(A>1,A+1,0)", "A[96]",
        "A[4]",        "B[0]",          "C[-3]",        "A[110]",        "B[200]",       "A[96]+1",
        "CVTILEN(60,AVG,A)", "CVTILEN(60,SUM,B)", "CVTILEN(30,AVGI,C)", "CVTILEN(60,AVGZ,A)", "CVTILEN(60,SUMI,B)",
        "CVTILEN(45,SUM,A)", "CVTILEN(60,MAX,A)", "CVTILEN(60,AVG,R0)",
        "SUMPEAK(A,ISWEEKDAY,#13:00#,#19:00#)", "SUMPEAK(B,ISTUESDAY,#00:00#,#06:00#)",
        "SUMPEAK(C,ISWEEKEND,#08:00#,#20:00#)", "SUMPEAK(A,ISMONDAY,#00:00#,#00:30#)"};
    // A conversion's line has the length it converts to.
    auto lengthOf = [](const std::string& text) {
        return text.rfind("CVTILEN(", 0) == 0 ? std::stoi(text.substr(8)) * 60 : 900;
    };
    const KeptDay days[] = {
        {"none missing", 38356, 86400, false, false, false},
        {"missing cells", 38357, 86400, false, true, false},
        {"spring change day", 38445, 82800, true, false, false},
        {"autumn change day", 38655, 90000, true, true, false},
        {"none missing again", 38358, 86400, false, false, false},
        {"history missing", 38358, 86400, false, false, false, true},
        {"A bound anew", 38359, 86400, false, false, true},
        {"missing cells again", 38360, 86400, false, true, true},
        {"end-stamped Sunday", 38361, 86400, false, false, true, false, true},
        {"end-stamped Monday", 38362, 86400, false, false, true, false, true},
    };
    TK_EXPRSET kept = tk_expr_create(M, 0);
    tk_expr_set_options(kept, 2);
    std::vector<Line> lines;
    for (size_t e = 0; e < texts.size(); ++e) {
        std::string name = std::to_string(e);
        name.insert(name.begin(), 'R');
        ASSERT_NE(tk_expr_set(kept, name.c_str(), texts[e].c_str(), -1), 1) << texts[e];  // 2: uses the calendar
        lines.push_back({texts[e], lengthOf(texts[e])});
    }
    std::vector<V> values(texts.size(), V(100)), inputs(4, V(100));
    std::vector<S> status(texts.size(), S(100)), inputStatus(4, S(100));
    std::vector<V> history(3, V(96));
    std::vector<S> historyStatus(3, S(96));
    for (int32_t i = 0; i < tk_expr_input_count(kept); ++i) {
        const size_t c = static_cast<size_t>(tk_expr_get_name(kept, 1, i)[0] - 'A');
        tk_expr_set_interval_length(kept, 1, i, 900, 51);
        tkx::Bind<double>(kept, 1, i, inputs[c], inputStatus[c]);
        tkx::BindHistory<double>(kept, 1, i, history[c], historyStatus[c]);
    }
    for (size_t e = 0; e < texts.size(); ++e) {
        tk_expr_set_interval_length(kept, 0, static_cast<int32_t>(e), lengthOf(texts[e]), 51);
        tkx::Bind<double>(kept, 0, static_cast<int32_t>(e), values[e], status[e]);
    }
    for (int d = 0; d < static_cast<int>(std::size(days)); ++d) {
        const KeptDay& day = days[d];
        SCOPED_TRACE(day.what);
        const std::map<std::string, Input> in = KeptDayInputs(d, day.missing, day.historyMissing || day.missing);
        for (int32_t i = 0; i < tk_expr_input_count(kept); ++i) {
            const char name = tk_expr_get_name(kept, 1, i)[0];
            size_t c = static_cast<size_t>(name - 'A');
            if (name == 'A' && day.otherA) {
                c = 3;
                tkx::Bind<double>(kept, 1, i, inputs[c], inputStatus[c]);
            }
            const Input& x = in.at(std::string(1, name));
            std::copy(x.values.begin(), x.values.end(), inputs[c].begin());
            std::copy(x.status.begin(), x.status.end(), inputStatus[c].begin());
            std::copy(x.history.begin(), x.history.end(), history[static_cast<size_t>(name - 'A')].begin());
            std::copy(x.historyStatus.begin(), x.historyStatus.end(), historyStatus[static_cast<size_t>(name - 'A')].begin());
        }
        for (size_t e = 0; e < texts.size(); ++e) {
            std::fill(values[e].begin(), values[e].end(), -7.0);
            std::fill(status[e].begin(), status[e].end(), 0xEEu);
        }
        if (day.endStamped) tk_expr_set_time_base_end(kept, day.start, day.span, day.changeDay ? 1 : 0);
        else tk_expr_set_time_base(kept, day.start, day.span, day.changeDay ? 1 : 0);
        ASSERT_EQ(tk_expr_evaluate(kept), 1);
        Options o;
        o.start = day.start;
        o.span = day.span;
        o.beginStamped = !day.endStamped;
        o.changeDay = true;  // hour by hour (January and the later days of the week change nothing)
        const auto fresh = Evaluate(in, lines, o);
        ASSERT_EQ(fresh.evaluated, 1);
        for (size_t e = 0; e < texts.size(); ++e) {
            const size_t n = static_cast<size_t>(day.span / lengthOf(texts[e]));
            const V got(values[e].begin(), values[e].begin() + static_cast<std::ptrdiff_t>(n));
            const S gotStatus(status[e].begin(), status[e].begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_TRUE(SameBits({got}, {fresh.values[e]})) << texts[e];
            EXPECT_EQ(gotStatus, fresh.status[e]) << texts[e];
            if (n < values[e].size()) {
                EXPECT_EQ(values[e][n], -7.0) << texts[e];  // nothing past the period
            }
        }
    }
    tk_expr_destroy(kept);
}
