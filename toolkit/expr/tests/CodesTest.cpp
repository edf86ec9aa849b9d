// The code tables against what the compiler emits and what the set answers.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "toolkit/expr/ExprCodes.h"
#include "toolkit/expr/tk_expr.h"

namespace {

using namespace tkexpr;

// Compiles short expressions through the C interface and compares the resulting items and return
// codes with the rows of the operator, aggregate and error tables. Each check makes its own
// expression set, which this guard destroys when its scope ends, even when a fatal assertion
// leaves the test early. The text is compiled first, then the item list is copied out, then its
// codes, kinds and simulated stack depth are checked against the table row. Some tests also run
// from table to samples, so a table that grows without a matching sample here fails.
struct SetGuard {
    TK_EXPRSET set = tk_expr_create(64, 0);
    ~SetGuard() { tk_expr_destroy(set); }
};

// The length of the list is held in the first item's left.count, so the pointer is tested for null
// before that item is read. A null list comes back as an empty vector, and callers otherwise get
// their own copy.
std::vector<TK_EXPR_ITEM> Items(TK_EXPRSET set) {
    const TK_EXPR_ITEM* items = tk_expr_get_items(set, 0);
    if (!items) return {};
    return std::vector<TK_EXPR_ITEM>(items, items + items[0].left.count);
}

// The stack depth after walking items as the evaluator does, each operator
// taking its row's arity and pushing one entry; -1 when one finds too few.
int Depth(const std::vector<TK_EXPR_ITEM>& items) {
    // For A + B the two operands raise the depth to 2, and the operator with arity 2 adds 1 - 2,
    // leaving 1.
    int depth = 0;
    std::vector<int> markers;
    for (const TK_EXPR_ITEM& it : items) {
        if (it.kind == 1) {
            const OpInfo& info = OperatorInfo(it.value.code);
            // Rows of these two kernels neither take nor push an entry, which is why a lone (*)
            // operator ends at depth 0.
            if (info.kernel == Kernel::None || info.kernel == Kernel::Structural) continue;
            if (depth < info.arity) return -1;
            depth += 1 - info.arity;
        } else if (it.kind == 4 && it.value.code == agg::Marker) {
            // An aggregate has no fixed arity, so the marker records the depth before its
            // operands. A stack of markers lets one aggregate stand inside another.
            markers.push_back(depth);
        } else if (it.kind == 4) {
            if (markers.empty()) return -1;
            // However many operands were pushed since the marker, they collapse into one result: a
            // marker at 0 followed by three operands goes from 3 back to 1.
            depth = markers.back() + 1;
            markers.pop_back();
        } else {
            ++depth;
        }
    }
    // A marker that no aggregate closed also counts as a malformed list.
    return markers.empty() ? depth : -1;
}

struct OpRow {
    int16_t code;
    const char* text;  // a number, or a condition for boolean operators
};

// Rows are matched by code, so their order is free, and two codes may share one text when a single
// expression emits both.
const OpRow kOpRows[] = {
    {op::Add, "A + B"},
    {op::Sub, "A - B"},
    {op::Mul, "A * B"},
    {op::Div, "A / B"},
    {op::Pow, "A ^ B"},
    {op::Sqrt, "SQRT(A)"},
    {op::Ilen, "ILEN(A)"},
    {op::Ilens, "ILENS(A)"},
    {op::IsMissing, "ISMISSING(A)"},
    {op::Not, "NOT(A > B)"},
    {op::And, "AND(A > B, A < 2)"},
    {op::Or, "OR(A > B, ISMISSING(B))"},
    {op::Ge, "A >= B"},
    {op::Le, "A <= B"},
    {op::Gt, "A > B"},
    {op::Lt, "A < B"},
    {op::Ne, "A <> B"},
    {op::Eq, "TIME = #9:00#"},
    {op::If, "IF(A > B, A, B)"},
    {op::Subscript, "A[1] + B"},
    {op::CvtMin, "CVTILEN(60, MIN, A)"},
    {op::CvtMax, "CVTILEN(60, MAX, A)"},
    {op::CvtRpt, "CVTILEN(5, RPT, A)"},
    {op::CvtDiv, "CVTILEN(5, DIV, A)"},
    {op::CvtAvg, "CVTILEN(60, AVG, A)"},
    {op::CvtSum, "CVTILEN(60, SUM, A)"},
    {op::CvtMinI, "CVTILEN(60, MINI, A)"},
    {op::CvtMaxI, "CVTILEN(60, MAXI, A)"},
    {op::CvtAvgI, "CVTILEN(60, AVGI, A)"},
    {op::CvtSumI, "CVTILEN(60, SUMI, A)"},
    {op::CvtAvgZ, "CVTILEN(60, AVGZ, A)"},
    {op::Pf, "PF(A, B)"},
    {op::SumPeak, "SUMPEAK(A, ISWEEKDAY, #13:00#, #19:00#)"},
    {op::Window, "SUMPEAK(A, ISWEEKDAY, #13:00#, #19:00#)"},  // a boolean only inside SUMPEAK
};

// Every operator that computes has a row, and its row agrees with what the
// compiler emits: the operand count leaves one entry, the tree's own codes
// never reach the items, and a boolean result compiles only as a condition.
TEST(ExprCodes, OperatorRowsAgreeWithTheCompiler) {
    std::set<int> sampled;
    for (const OpRow& row : kOpRows) {
        const OpInfo& info = OperatorInfo(row.code);
        ASSERT_NE(info.name, nullptr) << row.code;
        sampled.insert(row.code);
        // Window is boolean too, but its sample is a whole SUMPEAK call that yields a number, so
        // it must not be wrapped in IF.
        const bool condition = info.result == Result::Boolean && row.code != op::Window;
        // A > B, for example, is compiled as IF(A > B, 1, 0).
        const std::string line = condition ? "IF(" + std::string(row.text) + ", 1, 0)" : row.text;
        SetGuard g;
        ASSERT_NE(tk_expr_set(g.set, "X", line.c_str(), -1), 1) << line;
        const auto items = Items(g.set);
        bool found = false;
        for (const TK_EXPR_ITEM& it : items) {
            if (it.kind != 1) continue;
            found |= it.value.code == row.code;
            EXPECT_NE(OperatorInfo(it.value.code).kernel, Kernel::Structural) << line;
        }
        EXPECT_TRUE(found) << line;
        EXPECT_EQ(Depth(items), 1) << line;
        // The bare condition goes into a fresh set and must be refused with 1, so the wrapped line
        // compiled above has no part in the result.
        if (condition) {
            SetGuard alone;
            EXPECT_EQ(tk_expr_set(alone.set, "X", row.text, -1), 1) << row.text;
        }
    }
    // This is the reverse check: a new operator with a computing kernel fails here until kOpRows
    // has a sample for it.
    for (int code = 0; code < op::Count; ++code) {
        const Kernel k = kOperators[code].kernel;
        if (k != Kernel::None && k != Kernel::Structural) {
            EXPECT_TRUE(sampled.count(code)) << code;
        }
        // Slot orders are permutations of the operands.
        std::set<int> slots;
        // Distinct slots must number the arity and the largest must be arity - 1. With arity 3,
        // the order 2, 0, 1 passes, while 0, 0, 2 leaves only two distinct slots and fails.
        for (int i = 0; i < kOperators[code].arity; ++i) slots.insert(kOperators[code].order[i]);
        EXPECT_EQ(static_cast<int>(slots.size()), kOperators[code].arity) << code;
        // An operator of arity 0 has no slots, and rbegin of an empty set must not be
        // dereferenced.
        if (!slots.empty()) {
            EXPECT_EQ(*slots.rbegin(), kOperators[code].arity - 1) << code;
        }
    }
    // Codes past the table read as the empty row.
    EXPECT_EQ(OperatorInfo(op::Count).kernel, Kernel::None);
    EXPECT_EQ(OperatorInfo(-1).kernel, Kernel::None);
}

// Each function word reaches the list aggregate, (*) operator and conversion
// method its row names.
TEST(ExprCodes, FunctionWordsAgreeWithTheCompiler) {
    for (const AggInfo& f : kAggregates) {
        const std::string word = f.word;
        // A negative list, star or convert code means the word has no such form. For star and
        // convert the test then expects the compiler to refuse the text.
        if (f.list >= 0) {
            SetGuard g;
            const std::string line = word + "(A, B, 3)";
            ASSERT_NE(tk_expr_set(g.set, "X", line.c_str(), -1), 1) << line;
            const auto items = Items(g.set);
            EXPECT_EQ(items.front().kind, 4) << line;
            EXPECT_EQ(items.front().value.code, agg::Marker) << line;
            EXPECT_EQ(items.back().kind, 4) << line;
            EXPECT_EQ(items.back().value.code, f.list) << line;
            // Comparing addresses rather than contents proves that the lookup lands on this very
            // row, so two rows cannot claim the same list code.
            EXPECT_EQ(&AggregateInfo(f.list), &f) << line;
            EXPECT_EQ(Depth(items), 1) << line;
        }
        {
            SetGuard g;
            const std::string line = word + "(*)";
            if (f.star >= 0) {
                ASSERT_EQ(tk_expr_set(g.set, "X", line.c_str(), -1), 0) << line;
                const auto items = Items(g.set);
                ASSERT_EQ(items.size(), 1u) << line;
                EXPECT_EQ(items[0].kind, 1) << line;
                EXPECT_EQ(items[0].value.code, f.star) << line;
                EXPECT_EQ(OperatorInfo(f.star).name, line);
                EXPECT_EQ(OperatorInfo(f.star).arity, 0) << line;
                EXPECT_EQ(Depth(items), 0) << line;  // takes and pushes nothing
            } else {
                EXPECT_EQ(tk_expr_set(g.set, "X", line.c_str(), -1), 1) << line;
            }
        }
        SetGuard g;
        const std::string line = "CVTILEN(60, " + word + ", A)";
        if (f.convert >= 0) {
            ASSERT_EQ(tk_expr_set(g.set, "X", line.c_str(), -1), 0) << line;
            // The conversion follows its operand, so its code is expected in the last item.
            EXPECT_EQ(Items(g.set).back().value.code, f.convert) << line;
            EXPECT_EQ(OperatorInfo(f.convert).name, "CVTILEN " + word);
            EXPECT_TRUE(IsConversionMethod(f.convert)) << line;
        } else {
            EXPECT_EQ(tk_expr_set(g.set, "X", line.c_str(), -1), 1) << line;
        }
    }
    EXPECT_TRUE(IsConversionMethod(op::Keep));
    EXPECT_FALSE(IsConversionMethod(op::Subscript));
    EXPECT_FALSE(IsConversionMethod(op::Ilens));
    EXPECT_FALSE(IsConversionMethod(-1));
}

// The day-test keywords and the letters of #...# literals give the named masks.
TEST(ExprCodes, DayMasks) {
    // The union names the seven days but not Holiday, which is what the letters E and K together
    // must give.
    constexpr int kWeek = day::Sunday | day::Monday | day::Tuesday | day::Wednesday | day::Thursday |
                          day::Friday | day::Saturday;
    const std::pair<const char*, int> rows[] = {
        {"ISSUNDAY", day::Sunday},       {"ISMONDAY", day::Monday},       {"ISTUESDAY", day::Tuesday},
        {"ISWEDNESDAY", day::Wednesday}, {"ISTHURSDAY", day::Thursday},   {"ISFRIDAY", day::Friday},
        {"ISSATURDAY", day::Saturday},   {"ISHOLIDAY", day::Holiday},     {"ISWEEKEND", day::Weekend},
        {"ISWEEKDAY", day::Weekday},     {"#UMTWRFSH#", day::All},        {"#EK#", kWeek},
    };
    for (const auto& [test, mask] : rows) {
        SetGuard g;
        const std::string line = "IF(" + std::string(test) + ", 1, 0)";
        ASSERT_NE(tk_expr_set(g.set, "X", line.c_str(), -1), 1) << line;
        const auto items = Items(g.set);
        // The test is written first inside IF, yet it is expected at index 2 of the four items.
        ASSERT_EQ(items.size(), 4u) << line;
        EXPECT_EQ(items[2].kind, 9) << line;
        EXPECT_EQ(items[2].value.code, mask) << line;
        // Keywords and # literals share the same kind and mask form, so this flag is what tells
        // them apart here.
        EXPECT_EQ(items[2].literal, test[0] == '#') << line;
    }
}

// Every named error number has its own message, and the set shows it.
TEST(ExprCodes, ErrorNumbersHaveTheirMessages) {
    const int32_t named[] = {err::UnknownChannel, err::NoParse, err::Wrapped, err::NoLibrary, err::BadDate,
                             err::RefersBelow, err::BadConversion, err::ZeroLength, err::MissingData,
                             err::Failed, err::UnknownLength, err::DuplicateName, err::NoData, err::NameMismatch,
                             err::NoDefaultLength, err::BadIndex, err::UnknownInput, err::NoLengthForData,
                             err::TooLong, err::NullData, err::WrongType, err::NotOutermost};
    // An error added to kErrors must also be listed above, or the counts differ.
    EXPECT_EQ(std::size(named), std::size(kErrors));
    std::set<std::string> texts;
    for (int32_t id : named) {
        const char* text = ErrorMessage(id);
        ASSERT_NE(text, nullptr) << id;
        EXPECT_NE(*text, 0) << id;
        texts.insert(text);
    }
    // The set drops repeated texts, so equal sizes prove that no two errors share a message.
    EXPECT_EQ(texts.size(), std::size(named));
    EXPECT_EQ(ErrorMessage(0), nullptr);
    EXPECT_EQ(ErrorMessage(6222), nullptr);

    SetGuard g;
    ASSERT_EQ(tk_expr_add(g.set, "X", "A + 1"), 0);
    // The name differs from X only in case and still counts as a duplicate, reported by the return
    // value 3.
    EXPECT_EQ(tk_expr_add(g.set, "x", "A * 2"), 3);
    EXPECT_STREQ(tk_expr_error_text(g.set), ErrorMessage(err::DuplicateName));
    EXPECT_EQ(tk_expr_set(g.set, "Y", "A +", -1), 1);
    EXPECT_STREQ(tk_expr_error_text(g.set), ErrorMessage(err::NoParse));
    // The set holds a single expression, so index 7 is out of range; the other calls pass -1. The
    // same set is used throughout, showing that each failure replaces the previous error text.
    EXPECT_EQ(tk_expr_set(g.set, "Y", "A", 7), 1);
    EXPECT_STREQ(tk_expr_error_text(g.set), ErrorMessage(err::BadIndex));
}

}  // namespace
