// The formula language of profile math: values, precedence, functions,
// names answered by the caller, every error code, and hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "app/tools/frmToolProfileMathEquation.h"

using namespace equation;

namespace {

// Tests a formula in two stages: Compile turns text into an expression or an error code, then
// Evaluate computes it, asking a callback for the value of each name. Check uses the same kind of
// callback but does no arithmetic, so it reports unknown names and earlier compile errors only.
// These are the names the callback below knows, keyed in upper case. A call that is not built in
// reaches it as one name, which is why "MAX(A)" is a key.
std::map<std::string, double> vars = {{"A", 3}, {"B", 4}, {"AB", 10}, {"MAX(A)", 7}};

// Names are answered without regard to case, as the tool does.
bool Answer(const std::string& name, double& v) {
    std::string u;
    // The cast to unsigned char is required, as toupper is undefined for negative char values.
    for (char c : name) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = vars.find(u);
    // Returning false is what makes an evaluation end in eqUndefined.
    if (it == vars.end()) return false;
    v = it->second;
    return true;
}

struct Case {
    const char* text;
    int32_t code;
    double value;
};

}  // namespace

TEST(Equation, TableOfFormulas) {
    // Powers group from the right, so 2^3^2 is 2^9 = 512, and bind tighter than a leading minus,
    // so -2^2 is -4. Subtraction and division group from the left. Integer division and Int cut
    // toward zero: -7\2 gives -3 and Int(-2.5) gives -2. Comparisons yield 1 or 0.
    const Case cases[] = {
        {"1+2*3", 0, 7},
        {"(1+2)*3", 0, 9},
        {"2^3^2", 0, 512},
        {"-2^2", 0, -4},
        {"2^-1", 0, 0.5},
        {"10-4-3", 0, 3},
        {"12/4/3", 0, 1},
        {"7\\2", 0, 3},
        {"-7\\2", 0, -3},
        {"7%3", 0, 1},
        {"1+2>2", 0, 1},
        {"3>=4", 0, 0},
        {"3<>4", 0, 1},
        {"3<4 & 4<3", 0, 0},
        {"3<4 | 4<3", 0, 1},
        {"A+B", 0, 7},
        {"a+b", 0, 7},
        {"Sqr(A^2+B^2)", 0, 5},
        {"sqr(a^2 + b^2)", 0, 5},
        {"AB*2", 0, 20},
        {"max(a)", 0, 7},
        {"MAX( A )", eqUndefined, 0},  // the whole call text is the name, unknown to this caller
        {"Abs(-2.5)", 0, 2.5},
        {"Int(-2.5)", 0, -2},
        {"Frac(2.25)", 0, 0.25},
        {"Ceil(2.1)+Floor(2.9)", 0, 5},
        {"Log(Exp(2))", 0, 2},
        {"Log10(1000)", 0, 3},
        {"Atn(1)*4", 0, std::acos(-1.0)},
        {"Cos(0)+Sin(0)+Tan(0)", 0, 1},
        {"1.5e2", 0, 150},
        {".5", 0, 0.5},
        {"  ( ( 1 ) ) ", 0, 1},
        {"1+/ 2", eqSyntax, 0},
        {"", eqSyntax, 0},
        {"1 2", eqSyntax, 0},
        {"1+(2+3", eqBrackets, 0},
        {"1+2)", eqBrackets, 0},
        {"Foo(A", eqBrackets, 0},
        {"foo+bar", eqUndefined, 0},
        {"Foo(A)", eqUndefined, 0},
        {"12/(5-5)", eqDivideByZero, 0},
        {"1\\0", eqDivideByZero, 0},
        {"1%0", eqDivideByZero, 0},
        {"Log(-1)", eqDomain, 0},
        {"Sqr(-1)", eqDomain, 0},
        {"(-8)^0.5", eqDomain, 0},
        {"Log(0)", eqSingularity, 0},
        {"0^-1", eqSingularity, 0},
        {"Exp(1000)", eqOverflow, 0},
        {"1e308*10", eqOverflow, 0},
        {"1e999", eqOverflow, 0},
        {"$", eqSyntax, 0},
        {"A B", eqSyntax, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Expression e;
        double v = -99;
        const int32_t compiled = e.Compile(c.text);
        // A compile error takes precedence, and Evaluate runs only after a clean compile. The
        // table therefore need not say which stage reports a code.
        const int32_t code = compiled ? compiled : e.Evaluate(Answer, v);
        EXPECT_EQ(code, c.code);
        if (c.code == 0 && code == 0) {
            EXPECT_NEAR(v, c.value, 1e-12);
        }
    }
}

TEST(Equation, UnknownCallsReachTheCallerAsWholeText) {
    Expression e;
    // The A inside Pointnum(A) is not listed by itself, the later a counts as the A already seen,
    // and inner spaces and nested brackets stay in the call text.
    ASSERT_EQ(e.Compile("Pointnum(A) + numpoints( b ) + A + a + Foo(X(1))"), 0);
    // Each name once, as first written; the call texts whole.
    ASSERT_EQ(e.Names().size(), 4u);
    EXPECT_EQ(e.Names()[0], "Pointnum(A)");
    EXPECT_EQ(e.Names()[1], "numpoints( b )");
    EXPECT_EQ(e.Names()[2], "A");
    EXPECT_EQ(e.Names()[3], "Foo(X(1))");
}

TEST(Equation, CheckLooksAtTheNamesOnlySoTheNormalisationExamplePasses) {
    Expression e;
    ASSERT_EQ(e.Compile("(A - Min(A)) / (Max(A) - Min(A))"), 0);
    auto ones = [](const std::string&, double& v) {
        v = 1;
        return true;
    };
    double v = 0;
    // With every name reading 1 the formula becomes (1 - 1) / (1 - 1). Check accepts it because it
    // asks only whether the names are known.
    EXPECT_EQ(e.Evaluate(ones, v), eqDivideByZero);  // every name reading 1 divides by zero
    EXPECT_EQ(e.Check(ones), 0);
    auto onlyA = [](const std::string& n, double& v) {
        v = 1;
        return n == "A";
    };
    // Min(A) is asked for as a name of its own, so knowing A is not enough.
    EXPECT_EQ(e.Check(onlyA), eqUndefined);
    Expression bad;
    EXPECT_EQ(bad.Compile("1+"), eqSyntax);
    // The expression remembers its failed compile, and Check returns that code even though the
    // callback accepts every name.
    EXPECT_EQ(bad.Check(ones), eqSyntax);
}

TEST(Equation, NamesAreAskedAtEveryEvaluation) {
    Expression e;
    ASSERT_EQ(e.Compile("A*2"), 0);
    double a = 1;
    // Captures a by reference, so each pass of the loop offers a new value to the expression
    // compiled once. A cached value would fail on the second pass, where 4 is expected.
    auto r = [&](const std::string&, double& v) {
        v = a;
        return true;
    };
    double v = 0;
    for (a = 1; a <= 3; ++a) {
        ASSERT_EQ(e.Evaluate(r, v), 0);
        EXPECT_EQ(v, 2 * a);
    }
}

TEST(Equation, DeepNestingAndLongFormulasAreRefusedNotCrashed) {
    Expression e;
    const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
    EXPECT_EQ(e.Compile(deep), eqTooComplex);
    std::string nested;
    // 100 nested brackets must still compile, so the nesting limit may not be lowered below this.
    for (int i = 0; i < 100; ++i) nested += "(";
    nested += "1";
    for (int i = 0; i < 100; ++i) nested += ")";
    EXPECT_EQ(e.Compile(nested), 0);
    // Each leading sign counts toward the limit as well: 300 are refused and 200 accepted. An even
    // number of signs cancels out, so the value is 1.
    std::string signs(300, '-');
    EXPECT_EQ(e.Compile(signs + "1"), eqTooComplex);
    EXPECT_EQ(e.Compile(std::string(200, '-') + "1"), 0);
    double v = 0;
    // A null callback is enough when the formula contains no names.
    EXPECT_EQ(e.Evaluate(nullptr, v), 0);
    EXPECT_EQ(v, 1);
    // A long flat sum is within the nesting limit and evaluates without recursion.
    std::string sum = "1";
    while (sum.size() + 2 <= MaxFormulaLength) sum += "+1";
    ASSERT_EQ(e.Compile(sum), 0);
    ASSERT_EQ(e.Evaluate(nullptr, v), 0);
    // Each added term is two characters, so a sum of n ones has 2n - 1 characters: "1+1+1" has 5
    // and gives (5 + 1) / 2 = 3.
    EXPECT_EQ(v, static_cast<double>((sum.size() + 1) / 2));
    // One more term exceeds MaxFormulaLength, so the length limit is enforced apart from the
    // nesting.
    EXPECT_EQ(e.Compile(sum + "+1"), eqTooComplex);
    EXPECT_FALSE(TestText(eqTooComplex).empty());
}

TEST(Equation, Texts) {
    EXPECT_EQ(TestText(9), "Tried to divide a value by zero, as in 12/(5-5).");
    EXPECT_EQ(TestText(6), "Expression has bad syntax, as in: '1+/ 2'.");
    // The same code has two wordings, a long one with an example from TestText and a short one
    // from RunText. A code without a text yields an empty string.
    EXPECT_EQ(RunText(9), "Divide by Zero");
    EXPECT_EQ(RunText(15), "Underflow");
    EXPECT_EQ(RunText(7), "");
    EXPECT_EQ(TestText(99), "");
}
