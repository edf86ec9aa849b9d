/*
 * Checks how expression texts compile: which are accepted, which are refused, and what sequence of
 * items comes out. A text goes through tk_expr_set into a set held by SetGuard, and Stream turns
 * the compiled items back into a line of short words that the table compares. The later tests read
 * the items directly, for the precision of numbers and for the limit on text length. Nothing is
 * evaluated, so inputs need neither data nor interval lengths.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/expr/tk_expr.h"

namespace {

// Owns one set for a scope; the destructor also runs when an ASSERT leaves the test early. Keep it
// a plain local: a copy would pass the same set to tk_expr_destroy twice.
struct SetGuard {
    TK_EXPRSET set = tk_expr_create(64, 0);
    ~SetGuard() { tk_expr_destroy(set); }
};

// Items of an expression as short words: R<slot>, N<value>, O<code>, A<code>, M (marker),
// L<value>, D<mask>[*] (* literal), T, DT, B; a leading '~' marks direct flag 0.
std::string Stream(TK_EXPRSET set, int32_t index) {
    const TK_EXPR_ITEM* items = tk_expr_get_items(set, index);
    if (!items) return "<none>";
    std::string out;
    // The first item carries the item count of the whole expression, so the loop takes its bound
    // from there.
    for (int32_t i = 0; i < items[0].left.count; ++i) {
        const TK_EXPR_ITEM& it = items[i];
        if (!out.empty()) out += ' ';
        // The marker is exempt from the '~', so SUM(A) reads "M R0 A0" whatever the marker's
        // direct flag holds.
        if (!it.direct && !(it.kind == 4 && it.value.code == 10)) out += '~';
        char buf[64];
        switch (it.kind) {
            case 1: snprintf(buf, sizeof buf, "O%d", it.value.code); break;
            case 2: snprintf(buf, sizeof buf, "N%.17g", it.value.number); break;
            case 3: snprintf(buf, sizeof buf, "R%d", it.value.code); break;
            case 4: it.value.code == 10 ? snprintf(buf, sizeof buf, "M") : snprintf(buf, sizeof buf, "A%d", it.value.code); break;
            case 5: snprintf(buf, sizeof buf, "T"); break;
            case 6: snprintf(buf, sizeof buf, "DT"); break;
            case 7: snprintf(buf, sizeof buf, "L%.9g", it.value.number); break;
            case 8: snprintf(buf, sizeof buf, "B"); break;
            // The code is a bit mask of days: ISWEEKDAY and #MTWRF# both give 62 = 2+4+8+16+32,
            // and the star alone tells the literal from the keyword.
            case 9: snprintf(buf, sizeof buf, "D%d%s", it.value.code, it.literal ? "*" : ""); break;
            default: snprintf(buf, sizeof buf, "?%d", it.kind);
        }
        out += buf;
    }
    return out;
}

struct CompileRow {
    const char* text;
    int32_t result;       // 0, 1 (refused) or 2 (calendar)
    const char* stream;   // items when it compiles (inputs are numbered as they appear)
};

TEST(ExprCompile, Table) {
    // Operands come before their operator, and repeated powers group to the left: 2^3^2 gives N2
    // N3 O11 N2 O11, which is (2^3)^2. IF puts both branches ahead of its condition, so IF(A > 0,
    // A, 0) starts with R0 N0 and ends with O28 O32. An s suffix turns seconds into minutes: 900s
    // becomes 15.
    const CompileRow rows[] = {
        {"A - 5", 0, "R0 N5 O1"},
        {"A-5", 1, nullptr},
        {"A -5", 1, nullptr},
        {"-A", 1, nullptr},
        {"-(A)", 1, nullptr},
        {"", 1, nullptr},
        {"   ", 1, nullptr},
        {"A + B", 0, "R0 R1 O0"},
        {"2^3^2", 0, "N2 N3 O11 N2 O11"},
        {"1+2*3", 0, "N1 N2 N3 O2 O0"},
        {"A+B[1]", 0, "R0 N1 R1 O43 O0"},
        {"A[-1]", 0, "N-1 R0 O43"},  // the subscript first, then the base
        {"A[N]", 1, nullptr},
        {"A[\"N\"]", 1, nullptr},
        {"sum(A)", 1, nullptr},
        {"SUM(A)", 0, "M R0 A0"},
        {"SUMX", 0, "R0"},
        {"\"my chan+1\" * 2", 0, "R0 N2 O2"},
        {"01", 0, "R0"},
        {"007 + 0", 0, "R0 N0 O0"},
        {"0.5", 0, "N0.5"},
        {"00.5", 0, "N0.5"},
        {".5", 0, "N0.5"},
        {"10", 0, "N10"},
        {"1.5.2", 1, nullptr},
        {"900s", 0, "N15"},
        {"90s", 0, "N1.5"},
        {"15sec", 0, "R0"},
        {"SUM(A, B, C)", 0, "M R0 R1 R2 A0"},
        {"SUMIC(A, B + C)", 0, "M ~R0 R1 R2 ~O0 A49"},
        {"IF(A > 0, A, 0)", 0, "R0 N0 R0 N0 O28 O32"},
        {"SUMPEAK(A, ISWEEKDAY, #13:00#, #19:00#)", 2, "R0 L0.541666667 L0.791666667 O56 D62 O55"},
        {"CVTILEN(60, AVG, A)", 0, "R0 N60 O41"},
        {"42", 0, "N42"},
        {"IF(TIME > #9:00#, A, 0)", 0, "R0 N0 T L0.375 O28 O32"},
        {"IF(TIME > 9, A, 0)", 1, nullptr},
        {"IF(#24:00# > TIME, A, 0)", 1, nullptr},
        {"IF(#MTWRF#, A, 0)", 0, "R0 N0 D62* O32"},
        {"IF(#AH#, A, 0)", 0, "R0 N0 D255* O32"},
        {"IF(#mtw#, A, 0)", 1, nullptr},
        {"IF(ISHOLIDAY, A, 0)", 2, "R0 N0 D128 O32"},
        {"IF(DATE = #1/1/2005#, A, 0)", 2, "R0 N0 DT L38353 O31 O32"},
        {"IF(TIME < #12:00#, A, 0)", 0, "R0 N0 T L0.5 O29 O32"},
        {"IF(#13/45/2005# = DATE, A, 0)", 1, nullptr},
        {"IF(AND(A > 1, NOT(ISMISSING(B))), A, B)", 0, "R0 R1 R0 N1 O28 R1 O34 O25 O23 O32"},
        {"IF(((A > 1)), A, 0)", 0, "R0 N0 R0 N1 O28 O32"},
        {"IF((A) > (1), A, 0)", 0, "R0 N0 R0 N1 O28 O32"},
        {"IF((TIME) >= #1:00#, 1, 0)", 0, "N1 N0 T L0.0416666667 O26 O32"},
        {"IF(A > 1 > 2, A, 0)", 1, nullptr},
        {"(A > 1)", 1, nullptr},
        {"SUM(*)", 0, "O6"},
        {"MAXI(*) + BIRTHDAY", 0, "O22 B O0"},
        {"PF(A, B)", 0, "R0 R1 O58"},
        {"ILEN(A) + ILENS(A) + SQRT(A)", 0, "R0 O36 R0 O48 O0 R0 O5 O0"},
        {"CVTILEN(15, SUMI, A)", 0, "R0 N15 O47"},
        {"CVTILEN(15, X, A)", 1, nullptr},
        {"A B", 1, nullptr},
        {"A : + 1", 0, "R0 N1 O0"},  // a colon is skipped
        {"\"A", 1, nullptr},
    };
    for (const auto& row : rows) {
        // A fresh set for each row keeps the expression at index 0 and starts the input numbers at
        // R0 again.
        SetGuard g;
        int32_t r = tk_expr_set(g.set, "X", row.text, -1);
        EXPECT_EQ(r, row.result) << row.text;
        if (row.stream && r != 1) {
            EXPECT_EQ(Stream(g.set, 0), row.stream) << row.text;
        }
    }
}

TEST(ExprCompile, NumbersAreSinglePrecision) {
    SetGuard g;
    ASSERT_EQ(tk_expr_set(g.set, "X", "0.1", -1), 0);
    EXPECT_NEAR(tk_expr_get_items(g.set, 0)[0].value.number, 0.100000001490116, 1e-15);
    // Exact equality needs the text rounded to float and then widened; 0.1 kept as a double would
    // be about 1.5e-9 lower.
    EXPECT_EQ(tk_expr_get_items(g.set, 0)[0].value.number, static_cast<double>(0.1f));
}

TEST(ExprCompile, LongTextsFailAndNestingIsBoundedByTheLengthAlone) {
    SetGuard g;
    std::string sum = "1";
    while (sum.size() < 2045) sum += "+1";
    ASSERT_EQ(sum.size(), 2045u);
    EXPECT_EQ(tk_expr_set(g.set, "X", sum.c_str(), -1), 0);
    // Four more characters make 2049, which is refused, while the 2047 of the first nested case
    // still compile.
    sum += "+1+1";
    EXPECT_EQ(tk_expr_set(g.set, "Y", sum.c_str(), -1), 1);
    // The length is levels * (length of open + 1) + 1, so 340 levels of SQRT( give 340 * 6 + 1 =
    // 2041.
    auto nested = [](const char* open, int levels) {
        std::string t;
        for (int i = 0; i < levels; ++i) t += open;
        return t + "1" + std::string(static_cast<size_t>(levels), ')');
    };
    struct Case {
        std::string text;
        // Parentheses leave no item of their own. 511 nested additions give 512 numbers and 511
        // operators, 1023 in all.
        int32_t items;
    };
    const Case cases[] = {
        {nested("(", 1023), 1},       // 2047 characters
        {nested("1+(", 511), 1023},   // 511 additions, each one level deeper
        {nested("SQRT(", 340), 341},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        ASSERT_LE(c.text.size(), 2047u);
        SetGuard h;
        ASSERT_EQ(tk_expr_set(h.set, "Z", c.text.c_str(), -1), 0);
        EXPECT_EQ(tk_expr_get_items(h.set, 0)[0].left.count, c.items);
    }
}

}  // namespace
