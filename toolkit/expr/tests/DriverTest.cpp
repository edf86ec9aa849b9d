// A year of calculated channels driven the way the calculation engine drives a set:
// one set, double data bound by reference, a day at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "toolkit/expr/ExprBind.h"
#include "toolkit/expr/tk_expr.h"

namespace {

// Must equal the mask passed to tk_expr_create, since the expected status words are built from it.
constexpr uint32_t M = 64;
constexpr double kJan1 = 39083;     // 1 January 2007
constexpr double kSpring = 39152;   // 11 March 2007
constexpr double kAutumn = 39390;   // 4 November 2007

// Whole numbers from 0 to 49 keep the sums and the division by 4 exact in double, so results can
// be compared with ASSERT_EQ.
double AValue(int day, int i) { return (day * 7 + i * 13) % 50; }
double BValue(int day, int i) { return (day + i) % 30; }
bool BMissing(int day, int i) { return (day * 3 + i) % 17 == 0; }

// One set lives through all 365 days; between runs only the bound cells and the time base change.
// Each day's results are checked against a plain recomputation from the same input cells.
TEST(ExprDriver, SyntheticYear) {
    const char* lines[] = {"A + B * 2", "SUMI(A, B)", "IF(A > 10, A, 0)", "CVTILEN(60, AVG, A)", "A[96]",
                           "SUMPEAK(A, ISWEEKDAY, #13:00#, #19:00#)"};
    const int kLines = 6;
    TK_EXPRSET set = tk_expr_create(64, 0);
    tk_expr_set_options(set, 2);
    for (int i = 0; i < kLines; ++i) {
        std::string name = std::to_string(i);
        name.insert(name.begin(), 'X');
        int r = tk_expr_set(set, name.c_str(), lines[i], -1);
        ASSERT_TRUE(r == 0 || r == 2) << lines[i];
    }
    // Lines share their inputs, numbered by first appearance: A is 0 and B is 1, the order inVal
    // and inSt rely on.
    ASSERT_EQ(tk_expr_input_count(set), 2);
    // The 25-hour autumn day has 25 * 4 = 100 quarter hours. The buffers get that size once,
    // because they stay bound all year.
    const int kCap = 100;
    std::vector<std::vector<double>> inVal(2, std::vector<double>(kCap));
    std::vector<std::vector<uint32_t>> inSt(2, std::vector<uint32_t>(kCap, M));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(tk_expr_set_interval_length(set, 1, i, 900, 51), 1);
        ASSERT_EQ(tkx::Bind<double>(set, 1, i, inVal[i], inSt[i]), 0);
    }
    tk_expr_set_time_base(set, 0, 86400, 0);
    std::vector<std::vector<double>> res(kLines, std::vector<double>(kCap));
    std::vector<std::vector<uint32_t>> resSt(kLines, std::vector<uint32_t>(kCap));
    // CVTILEN(60, ...) fixes its own length, so the fourth line answers 3600 although the loop
    // sets 900 for it.
    const int32_t expectedLength[] = {900, 900, 900, 3600, 900, 900};
    // Names are counted by occurrence: IF(A > 10, A, 0) names A twice and gives 2.
    const int32_t expectedNames[] = {2, 2, 2, 1, 1, 1};
    for (int i = 0; i < kLines; ++i) {
        tk_expr_set_interval_length(set, 0, i, 900, 51);
        EXPECT_EQ(tk_expr_get_interval_length(set, 0, i), expectedLength[i]) << lines[i];
        EXPECT_EQ(tk_expr_name_count(set, i), expectedNames[i]);
        EXPECT_GT(tk_expr_get_input_refs(set, i, 0, nullptr), 0);
        ASSERT_EQ(tkx::Bind<double>(set, 0, i, res[i], resSt[i]), 0);
    }
    const char* names[] = {"A"};
    int32_t depth = 0;
    ASSERT_EQ(tk_expr_map_input_names(set, -1, 1, names, &depth), 0);
    // The deepest look-back decides the depth: A[96] needs 96 cells, one ordinary day.
    ASSERT_EQ(depth, 96);
    std::vector<double> hist(depth, 0);
    std::vector<uint32_t> histSt(depth, M);
    ASSERT_EQ(tkx::BindHistory<double>(set, 1, 0, hist, histSt), 0);
    // 1 January 2007 is a Monday and still counts as a weekday in the expected values: ISWEEKDAY
    // ignores holidays.
    double holidays[] = {kJan1, kJan1 + 184};
    ASSERT_EQ(tk_expr_set_holidays(set, holidays, 2), 1);

    std::vector<double> prevA(96, 0);
    // No day precedes the first one, so A[96] is expected to be missing throughout it.
    std::vector<uint32_t> prevASt(96, M);
    for (int day = 0; day < 365; ++day) {
        const double start = kJan1 + day;
        const bool spring = start == kSpring, autumn = start == kAutumn;
        const int n = autumn ? 100 : 96;
        for (int i = 0; i < kCap; ++i) {
            // Cells 8 to 11 are 02:00 to 03:00. The spring day keeps all 96 cells and a span of
            // 86400, with this hour marked missing.
            bool skipped = spring && i >= 8 && i < 12;
            inVal[0][i] = i < n ? AValue(day, i) : 0;
            inSt[0][i] = i < n && !skipped ? 0 : M;
            inVal[1][i] = i < n ? BValue(day, i) : 0;
            inSt[1][i] = i < n && !skipped && !BMissing(day, i) ? 0 : M;
        }
        // Both vectors hold 96 cells, so the assignment refills the storage that was bound instead
        // of replacing it.
        hist = prevA;
        histSt = prevASt;
        for (auto& r : res) std::fill(r.begin(), r.end(), 0.0);
        for (auto& r : resSt) std::fill(r.begin(), r.end(), 0u);
        tk_expr_set_time_base(set, start, autumn ? 90000 : 86400, spring || autumn);
        ASSERT_EQ(tk_expr_evaluate(set), 1) << day;

        // The same, computed plainly.
        auto aMiss = [&](int i) { return inSt[0][i] != 0; };
        const int wd = (static_cast<int>(start) - 1) % 7;  // 0 Sunday; OLE day 1 was a Sunday
        const bool weekday = wd >= 1 && wd <= 5;
        // SUMPEAK writes a total into each cell: on a weekday, cells 52 to 75 (13:00 up to 19:00)
        // get the on-peak sum and the others the off-peak one. Both change days are Sundays, so
        // the shifted clock never meets the window.
        double on = 0, off = 0;
        for (int i = 0; i < n; ++i) {
            double a = aMiss(i) ? 0 : inVal[0][i];
            (weekday && i >= 52 && i < 76 ? on : off) += a;
        }
        // Yesterday's 96 cells followed by today's put the cell that A[96] reads for cell i at
        // index i.
        std::vector<double> concat(prevA);
        std::vector<uint32_t> concatSt(prevASt);
        concat.insert(concat.end(), inVal[0].begin(), inVal[0].begin() + n);
        concatSt.insert(concatSt.end(), inSt[0].begin(), inSt[0].begin() + n);
        for (int i = 0; i < n; ++i) {
            const bool skipped = spring && i >= 8 && i < 12;
            const double a = aMiss(i) ? 0 : inVal[0][i];
            const bool bMiss = inSt[1][i] != 0;
            const double b = bMiss ? 0 : inVal[1][i];
            double v[kLines];
            uint32_t st[kLines];
            v[0] = aMiss(i) || bMiss ? 0 : a + b * 2;
            st[0] = aMiss(i) || bMiss ? M : 0;
            v[1] = (aMiss(i) ? 0 : a) + (bMiss ? 0 : b);
            // Outside the skipped hour A is present, so SUMI always has an operand left and its
            // status stays 0.
            st[1] = 0;
            v[2] = a > 10 ? a : 0;
            st[2] = 0;
            // A[96]: on the spring day the look-back passes over the skipped hour.
            int back = spring && i >= 12 ? i - 4 : i;
            v[4] = concatSt[back] ? 0 : concat[back];
            st[4] = concatSt[back] ? M : 0;
            v[5] = weekday && i >= 52 && i < 76 ? on : off;
            st[5] = 0;
            for (int k : {0, 1, 2, 4, 5}) {
                if (skipped) v[k] = 0, st[k] = M;
                ASSERT_EQ(res[k][i], v[k]) << lines[k] << " day " << day << " at " << i;
                ASSERT_EQ(resSt[k][i], st[k]) << lines[k] << " day " << day << " at " << i;
            }
        }
        for (int h = 0; h < n / 4; ++h) {
            double sum = 0;
            bool miss = false;
            for (int q = 0; q < 4; ++q) {
                // One missing quarter spoils the whole hour for AVG.
                miss |= aMiss(h * 4 + q);
                sum += inVal[0][h * 4 + q];
            }
            double v = miss ? 0 : sum / 4;
            ASSERT_EQ(res[3][h], v) << "day " << day << " hour " << h;
            ASSERT_EQ(resSt[3][h], miss ? M : 0u) << "day " << day << " hour " << h;
        }
        for (int i = 0; i < 96; ++i) {
            // Only the last 96 cells are kept, so after the autumn day the history begins at its
            // cell 4.
            prevA[i] = inVal[0][n - 96 + i];
            prevASt[i] = inSt[0][n - 96 + i];
        }
    }
    tk_expr_destroy(set);
}

}  // namespace
