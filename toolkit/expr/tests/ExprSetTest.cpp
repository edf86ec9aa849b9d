#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/expr/ExprBind.h"
#include "toolkit/expr/tk_expr.h"

namespace {

struct SetGuard {
    TK_EXPRSET set = tk_expr_create(64, 0);
    ~SetGuard() { tk_expr_destroy(set); }
};

std::vector<int32_t> Refs(TK_EXPRSET set, int32_t index) {
    int32_t n = tk_expr_get_input_refs(set, index, 0, nullptr);
    std::vector<int32_t> out(n);
    tk_expr_get_input_refs(set, index, n, out.data());
    return out;
}

TEST(ExprSet, StoringTable) {
    struct Row {
        const char* name;
        const char* text;
        int32_t result;
        int32_t lastError;  // after the call, when the call failed
        int32_t count;      // expressions afterwards
    };
    // One set, lines added in order.
    const Row rows[] = {
        {"X", "A + B", 0, 0, 1},
        {"x", "A * 2", 3, 6211, 1},               // duplicate, any case
        {"Total", "Total + 1", 5, 6205, 1},       // refers to itself
        {"total", "Total + 1", 0, 0, 2},          // case differs: Total is the input
        {"P", "SUMPEAK(A, ISWEEKDAY, #13:00#, #19:00#) + 1", 1, 6221, 2},
        {"Q", "SUMPEAK(A, ISWEEKDAY, #13:00#, #19:00#) + SUMPEAK(B, ISWEEKDAY, #1:00#, #2:00#)", 1, 6221, 2},
        {"R", "A +", 1, 1106, 2},
        {nullptr, "B * 3", 0, 0, 3},
        {"", "C / 2", 0, 0, 4},
    };
    SetGuard g;
    for (const Row& r : rows) {
        EXPECT_EQ(tk_expr_set(g.set, r.name, r.text, -1), r.result) << r.text;
        if (r.lastError) {
            EXPECT_FALSE(std::string(tk_expr_error_text(g.set)).empty());
        }
        EXPECT_EQ(tk_expr_count(g.set), r.count) << r.text;
    }
    // The input Total stayed after the refused line.
    EXPECT_STREQ(tk_expr_get_name(g.set, 1, 2), "Total");
    EXPECT_EQ(Refs(g.set, 1), (std::vector<int32_t>{3}));  // total refers to the input Total
    EXPECT_STREQ(tk_expr_get_name(g.set, 0, 2), "B * 3");  // no name: the text
    EXPECT_STREQ(tk_expr_get_name(g.set, 0, 3), "C / 2");
    EXPECT_EQ(tk_expr_get_name(g.set, 0, 4), nullptr);
    EXPECT_EQ(tk_expr_get_name(g.set, 0, -1), nullptr);
}

TEST(ExprSet, ErrorTexts) {
    SetGuard g;
    tk_expr_set(g.set, "X", "A", -1);
    EXPECT_EQ(tk_expr_set(g.set, "X", "B", -1), 3);
    EXPECT_STREQ(tk_expr_error_text(g.set), "Duplicate expression name.\nYou must enter a unique expression name.");
    EXPECT_EQ(tk_expr_set(g.set, "P", "1 + SUMPEAK(A, ISWEEKDAY, #13:00#, #19:00#)", -1), 1);
    EXPECT_STREQ(tk_expr_error_text(g.set), "Operator %s can not be a sub-operator.");
    EXPECT_EQ(tk_expr_set(g.set, "S", "S", -1), 5);
    EXPECT_STREQ(tk_expr_error_text(g.set),
                 "Expressions can only refer to other expressions above them in the Properties list ");
    EXPECT_EQ(tk_expr_set(g.set, "Y", "(", -1), 1);
    EXPECT_STREQ(tk_expr_error_text(g.set), "unable to parse expression");
    // A handle that does not resolve.
    TK_EXPRSET bogus = reinterpret_cast<TK_EXPRSET>(&g);
    EXPECT_EQ(tk_expr_set(bogus, "X", "A", -1), 4);
    EXPECT_EQ(tk_expr_add(bogus, "X", "A"), 4);
    EXPECT_EQ(tk_expr_is_valid(bogus, 0), -1);
    EXPECT_EQ(tk_expr_is_valid(g.set, 0), 1);
    EXPECT_EQ(tk_expr_get_text(bogus, 0), nullptr);
    EXPECT_EQ(tk_expr_get_input_refs(bogus, 0, 0, nullptr), 0);
}

TEST(ExprSet, SlotsNamesAndReferences) {
    SetGuard g;
    ASSERT_EQ(tk_expr_set(g.set, "X", "A + B", -1), 0);
    EXPECT_EQ(tk_expr_input_count(g.set), 2);
    EXPECT_STREQ(tk_expr_get_name(g.set, 1, 0), "A");
    EXPECT_STREQ(tk_expr_get_input_name(g.set, 1), "B");
    EXPECT_EQ(tk_expr_name_count(g.set, 0), 2);
    EXPECT_EQ(Refs(g.set, 0), (std::vector<int32_t>{0, 1}));
    ASSERT_EQ(tk_expr_add(g.set, "C", "x * 2 + 01"), 1);  // names resolve without case
    EXPECT_EQ(Refs(g.set, 1), (std::vector<int32_t>{2, 3}));  // X is slot 2, the input 01 slot 3, C slot 4
    EXPECT_EQ(tk_expr_name_count(g.set, 1), 1);  // 01 is no name of the list
    EXPECT_EQ(tkx::Names(g.set, 1), (std::vector<std::string>{"x"}));
    EXPECT_EQ(tkx::Names(g.set, 0), (std::vector<std::string>{"A", "B"}));
    // The names buffer is cut to its size; the answer is the number of expressions.
    char b0[2], b1[2];
    char* buffers[] = {b0, b1};
    EXPECT_EQ(tk_expr_get_names(g.set, 0, buffers, 2), 2);
    EXPECT_STREQ(b0, "A");
    EXPECT_EQ(tk_expr_get_names(g.set, 5, buffers, 2), 0);
    EXPECT_STREQ(tk_expr_get_text(g.set, 1), "x * 2 + 01");
    EXPECT_EQ(tk_expr_count_ex(g.set, 99), 2);
    // A later expression's name is an input for earlier texts.
    ASSERT_EQ(tk_expr_set(g.set, "D", "E + 1", -1), 0);
    ASSERT_EQ(tk_expr_set(g.set, "E", "5", -1), 0);
    EXPECT_EQ(Refs(g.set, 2), (std::vector<int32_t>{5}));  // the input E, not the expression E (slot 7)
}

TEST(ExprSet, ReplaceInPlace) {
    SetGuard g;
    ASSERT_EQ(tk_expr_set(g.set, "X", "A + B", -1), 0);
    ASSERT_EQ(tk_expr_set(g.set, "Y", "X * 2", -1), 0);
    ASSERT_EQ(tk_expr_set(g.set, "Z", "IF(ISHOLIDAY, A, B)", 0), 2);
    EXPECT_STREQ(tk_expr_get_name(g.set, 0, 0), "Z");
    EXPECT_EQ(tk_expr_count(g.set), 2);
    EXPECT_EQ(Refs(g.set, 1), (std::vector<int32_t>{2}));  // Y still refers to slot 2
    // A refused SUMPEAK replaces the items but keeps name and text.
    EXPECT_EQ(tk_expr_set(g.set, "W", "2 * SUMPEAK(A, ISWEEKDAY, #13:00#, #19:00#)", 0), 1);
    EXPECT_STREQ(tk_expr_get_name(g.set, 0, 0), "Z");
    EXPECT_EQ(tk_expr_get_items(g.set, 0)[0].left.count, 8);
}

TEST(ExprSet, CopyRemapsSlots) {
    SetGuard src, dst;
    ASSERT_EQ(tk_expr_set(src.set, "X", "A + B", -1), 0);   // A 0, B 1, X 2
    ASSERT_EQ(tk_expr_set(src.set, "Y", "X * C", -1), 0);   // C 3, Y 4
    tk_expr_set_interval_length(src.set, 1, 0, 900, 51);
    EXPECT_EQ(tk_expr_copy(dst.set, src.set), 1);
    // Inputs first, then expressions: A 0, B 1, C 2, X 3, Y 4.
    EXPECT_EQ(tk_expr_input_count(dst.set), 3);
    EXPECT_STREQ(tk_expr_get_name(dst.set, 1, 2), "C");
    EXPECT_EQ(Refs(dst.set, 0), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Refs(dst.set, 1), (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(tk_expr_get_interval_length(dst.set, 1, 0), 900);
    EXPECT_EQ(tk_expr_name_count(dst.set, 1), 2);
}

TEST(ExprSet, CheckInputs) {
    SetGuard g;
    ASSERT_EQ(tk_expr_set(g.set, "S", "SUMIC(A, B)", -1), 0);
    ASSERT_EQ(tk_expr_set(g.set, "T", "A + B", -1), 0);
    ASSERT_EQ(tk_expr_set(g.set, "U", "T + a", -1), 0);
    const char* none[] = {"Q"};
    const char* onlyA[] = {"a"};
    const char* both[] = {"A", "B"};
    EXPECT_EQ(tk_expr_check_inputs(g.set, 0, none, 1), 0);
    EXPECT_EQ(tk_expr_check_inputs(g.set, 1, onlyA, 1), 6);
    EXPECT_EQ(tk_expr_check_inputs(g.set, 1, both, 2), 0);
    EXPECT_EQ(tk_expr_check_inputs(g.set, 1, both, 0), 7);
    EXPECT_EQ(tk_expr_check_inputs(g.set, 1, nullptr, 2), 7);
    EXPECT_EQ(tk_expr_check_inputs(g.set, 2, onlyA, 1), 0);  // T is an expression
}

TEST(ExprSet, PrecisionOfBindings) {
    SetGuard g;
    ASSERT_EQ(tk_expr_set(g.set, "X", "A", -1), 0);
    std::vector<double> d(4);
    std::vector<float> f(4);
    std::vector<uint32_t> st(4);
    EXPECT_EQ(tkx::Bind<double>(g.set, 1, 0, d, st), 6220);  // a new set is single precision
    EXPECT_EQ(tkx::Bind<float>(g.set, 1, 0, f, st), 0);
    EXPECT_EQ(tk_expr_bind_floats(g.set, 1, f.data(), 4, st.data(), 0), 1);
    EXPECT_EQ(tk_expr_bind_floats(g.set, 1, f.data(), 4, st.data(), 3), 0);
    tk_expr_set_options(g.set, 2);
    EXPECT_EQ(tkx::Bind<double>(g.set, 1, 0, d, st), 0);
    EXPECT_EQ(tkx::Bind<float>(g.set, 1, 0, f, st), 6220);
    EXPECT_EQ(tk_expr_bind_floats(g.set, 1, f.data(), 4, st.data(), 0), 6220);
    EXPECT_EQ(tkx::Bind<double>(g.set, 0, 1, d, st), 6215);
    std::vector<uint32_t> shortStatus(3);
    EXPECT_EQ(tkx::Bind<double>(g.set, 0, 0, d, shortStatus), 6220);
    // A variant without an array is refused.
    TK_VARIANT v{};
    v.vt = TK_VT_BYREF | TK_VT_R8;
    EXPECT_EQ(tk_expr_bind_data(g.set, 0, v, st.data(), 0), 6219);
    EXPECT_EQ(tk_expr_bind_data_ex(g.set, 1, -1, 0, v, st.data()), 6215);
    EXPECT_EQ(tkx::BindHistory<double>(g.set, 1, 0, d, st), 0);
    tk_expr_or_options(g.set, 1);
    EXPECT_EQ(tkx::Bind<double>(g.set, 1, 0, d, st), 6220);
    tk_expr_clear_options(g.set, 1);
    EXPECT_EQ(tkx::Bind<double>(g.set, 1, 0, d, st), 0);
}

TEST(ExprSet, HolidaysAndTimeBase) {
    SetGuard g;
    double days[] = {38353, 38353, 38500};
    EXPECT_EQ(tk_expr_set_holidays(g.set, nullptr, 2), 0);
    EXPECT_EQ(tk_expr_set_holidays(g.set, days, 0), 1);
    EXPECT_EQ(tk_expr_set_holidays(g.set, days, 3), 1);
    EXPECT_EQ(tk_expr_set_time_base(g.set, 38353, 86400, 0), 1);
    EXPECT_EQ(tk_expr_set_time_base_end(g.set, 38353, 86400, 0), 1);
}

TEST(ExprSet, IntervalLengthMethods) {
    SetGuard g;
    ASSERT_EQ(tk_expr_set(g.set, "X", "A + B", -1), 0);
    ASSERT_EQ(tk_expr_set(g.set, "Y", "CVTILEN(60, SUM, X)", -1), 0);
    ASSERT_EQ(tk_expr_set(g.set, "Z", "A + C", -1), 0);
    ASSERT_EQ(tk_expr_set(g.set, "W", "X + (A + C)", -1), 0);
    tk_expr_set_time_base(g.set, 38353, 86400, 0);
    // Inputs: set once.
    EXPECT_EQ(tk_expr_set_interval_length(g.set, 1, 0, 900, 99), 1);
    EXPECT_EQ(tk_expr_set_interval_length(g.set, 1, 0, 3600, 51), 0);
    EXPECT_EQ(tk_expr_get_interval_length(g.set, 1, 0), 900);
    EXPECT_EQ(tk_expr_set_interval_length(g.set, 1, 1, 900, 51), 1);
    EXPECT_EQ(tk_expr_set_interval_length(g.set, 1, 2, 3600, 51), 1);
    EXPECT_EQ(tk_expr_get_interval_length(g.set, 1, 9), 0);
    EXPECT_EQ(tk_expr_get_interval_length(g.set, 1, 3), 0);
    // Derived lengths, later expressions seeing earlier ones; nothing stored.
    EXPECT_EQ(tk_expr_get_interval_length(g.set, 0, 0), 900);
    EXPECT_EQ(tk_expr_get_interval_length(g.set, 0, 1), 3600);
    // 900 + 3600: the emptied stack turns 6207 into 6209 ...
    EXPECT_EQ(tk_expr_get_interval_length(g.set, 0, 2), -1);
    EXPECT_STREQ(tk_expr_error_text(g.set), "Expression fail.");
    // ... unless one entry is left on it.
    EXPECT_EQ(tk_expr_get_interval_length(g.set, 0, 3), -2);
    EXPECT_STREQ(tk_expr_error_text(g.set), "Interval length can not be zero.");
    EXPECT_EQ(tk_expr_get_interval_length(g.set, 0, -1), 0);
    EXPECT_STREQ(tk_expr_error_text(g.set), "Illegal expression index. ");
    // Expressions: -1 or method 51 store; an unknown method changes nothing.
    EXPECT_EQ(tk_expr_set_interval_length(g.set, 0, 0, 900, 50), 0);
    EXPECT_EQ(tk_expr_set_interval_length(g.set, 0, 0, 900, 41), 0);  // from -1: stored
    EXPECT_EQ(tk_expr_set_interval_length(g.set, 0, 0, 3600, 41), 0);  // kept, method noted
    EXPECT_EQ(tk_expr_get_interval_length(g.set, 0, 0), 900);
    EXPECT_EQ(tk_expr_set_interval_length(g.set, 0, 0, 1800, 51), 0);
    std::vector<double> v(96);
    std::vector<uint32_t> s(96);
    EXPECT_EQ(tk_expr_get_interval_length(g.set, 0, 0), 900);  // derived, not stored
}

TEST(ExprSet, HistoryDepths) {
    SetGuard g;
    ASSERT_EQ(tk_expr_set(g.set, "X", "A[96] + A[-200] + B[1] + C", -1), 0);
    ASSERT_EQ(tk_expr_set(g.set, "Y", "X[2]", -1), 0);
    tk_expr_set_time_base(g.set, 38353, 86400, 0);
    const char* names[] = {"A", "B", "X"};
    int32_t depths[3] = {-1, -1, -1};
    EXPECT_EQ(tk_expr_map_input_names(g.set, -1, 3, names, depths), 0);
    EXPECT_EQ(depths[0], 200);
    EXPECT_EQ(depths[1], 1);
    EXPECT_EQ(depths[2], 2);
    const char* unknown[] = {"C"};
    EXPECT_EQ(tk_expr_map_input_names(g.set, 0, 1, unknown, depths), 6213);
    EXPECT_EQ(tk_expr_map_input_names(g.set, -2, 1, unknown, depths), 6215);
}

TEST(ExprSet, ResetKeepsOptionsAndMasks) {
    SetGuard g;
    tk_expr_set_options(g.set, 2);
    ASSERT_EQ(tk_expr_set(g.set, "X", "A + B", -1), 0);
    tk_expr_reset(g.set);
    EXPECT_EQ(tk_expr_count(g.set), 0);
    EXPECT_EQ(tk_expr_input_count(g.set), 0);
    ASSERT_EQ(tk_expr_set(g.set, "X", "B", -1), 0);
    EXPECT_EQ(Refs(g.set, 0), (std::vector<int32_t>{0}));
    std::vector<double> d(4);
    std::vector<uint32_t> st(4);
    EXPECT_EQ(tkx::Bind<double>(g.set, 1, 0, d, st), 0);
}

TEST(ExprSet, OrdinalsAnswerTheFunctions) {
    EXPECT_EQ(tk_ordinal(557), reinterpret_cast<void*>(&tk_expr_create));
    EXPECT_EQ(tk_ordinal(583), reinterpret_cast<void*>(&tk_expr_name_count));
    EXPECT_EQ(tk_ordinal(568), reinterpret_cast<void*>(&tk_expr_evaluate));
    EXPECT_EQ(tk_ordinal(623), reinterpret_cast<void*>(&tk_expr_clear_options));
}

}  // namespace

namespace {

// Which of ISSUNDAY ... ISSATURDAY hold on a day (0 Sunday), or -1 when none or several do.
int WeekdayOn(double day) {
    static const char* const tests[] = {"ISSUNDAY", "ISMONDAY", "ISTUESDAY", "ISWEDNESDAY",
                                        "ISTHURSDAY", "ISFRIDAY", "ISSATURDAY"};
    TK_EXPRSET set = tk_expr_create(64, 0);
    tk_expr_set_options(set, 2);
    std::vector<std::vector<double>> out(7, std::vector<double>(1, -7));
    std::vector<std::vector<uint32_t>> outSt(7, std::vector<uint32_t>(1, 0));
    for (int w = 0; w < 7; ++w) {
        tk_expr_set(set, tests[w], (std::string("IF(") + tests[w] + ", 1, 0)").c_str(), -1);
        tk_expr_set_interval_length(set, 0, w, 3600, 51);
        tkx::Bind<double>(set, 0, w, out[static_cast<size_t>(w)], outSt[static_cast<size_t>(w)]);
    }
    tk_expr_set_time_base(set, day, 3600, 0);
    const int32_t ok = tk_expr_evaluate(set);
    tk_expr_destroy(set);
    int found = -1;
    for (int w = 0; w < 7 && ok; ++w)
        if (out[static_cast<size_t>(w)][0] == 1) found = found == -1 ? w : -2;
    return found < 0 ? -1 : found;
}

}  // namespace

// Day tests name the calendar's weekday at both ends of its range and where
// the serial day numbers start.
TEST(ExprSet, DayTestsNameTheWeekday) {
    const struct {
        double day;
        int weekday;
    } rows[] = {
        {0, 6},        // Saturday 30 December 1899
        {1, 0},        // Sunday 31 December 1899
        {2, 1},        // Monday 1 January 1900
        {60, 3},       // Wednesday 28 February 1900
        {61, 4},       // Thursday 1 March 1900
        {38353, 6},    // Saturday 1 January 2005
        {38356, 2},    // Tuesday 4 January 2005
        {38359.5, 5},  // noon of Friday 7 January 2005
        {45657, 2},    // Tuesday 31 December 2024
        {2958465, 5},  // Friday 31 December 9999
    };
    for (const auto& r : rows) EXPECT_EQ(WeekdayOn(r.day), r.weekday) << r.day;
}

// A destroyed set's handle is refused, also right after it was the one last used.
TEST(ExprSet, ADestroyedHandleIsRefused) {
    TK_EXPRSET a = tk_expr_create(64, 0);
    TK_EXPRSET b = tk_expr_create(64, 0);
    EXPECT_EQ(tk_expr_is_valid(a, 0), 1);
    EXPECT_EQ(tk_expr_is_valid(b, 0), 1);
    EXPECT_EQ(tk_expr_is_valid(a, 0), 1);
    tk_expr_destroy(a);
    EXPECT_EQ(tk_expr_is_valid(a, 0), -1);
    EXPECT_EQ(tk_expr_count(a), 0);
    EXPECT_EQ(tk_expr_is_valid(b, 0), 1);
    tk_expr_destroy(b);
    EXPECT_EQ(tk_expr_is_valid(b, 0), -1);
    EXPECT_EQ(tk_expr_evaluate(b), 0);
}
