#pragma once
// The formula language of the profile math tool: numbers, names, the
// operators + - * / \ % ^ > >= < <= <> = & | and brackets, and the functions
// Abs Sin Cos Tan Atn Log Log10 Exp Sqr Int Frac Ceil Floor. A formula is
// compiled once into a postfix program and then evaluated for every point
// without recursion; names (and calls of functions the language does not
// know, as the whole text "name(argument)") are answered by the caller.
// Nothing here runs outside text through a shell or an interpreter: the
// formula is only ever tokenised and evaluated by this code.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace equation {

// Error codes; 0 is success.
enum Code : int32_t {
    eqOK = 0,
    eqSyntax = 6,
    eqUndefined = 7,
    eqBrackets = 8,
    eqDivideByZero = 9,
    eqDomain = 10,
    eqSingularity = 11,
    eqOverflow = 12,
    eqPartialLoss = 13,
    eqTotalLoss = 14,
    eqUnderflow = 15,
    eqTooComplex = 16,  // longer or more deeply nested than the limits below
};

// Limits that keep a hostile formula from exhausting the stack or memory.
constexpr size_t MaxFormulaLength = 4096;
constexpr int MaxNesting = 256;  // brackets and signs together

// Answers a name; false leaves it unanswered.
using Resolver = std::function<bool(const std::string& name, double& value)>;

class Expression {
public:
    // Compiles the formula; 0, eqSyntax, eqBrackets or eqTooComplex. A failed
    // compile leaves an empty program that evaluates to eqSyntax.
    int32_t Compile(const std::string& text);
    // Evaluates the compiled program; 0 or an error code.
    int32_t Evaluate(const Resolver& resolve, double& value) const;
    // The compile's result and every name answered once, in order of first
    // appearance: 0, the compile error, or eqUndefined. Values are not computed,
    // so a formula that only fails on particular values passes.
    int32_t Check(const Resolver& resolve) const;
    // The names (and unknown calls) of the formula as written, each once.
    const std::vector<std::string>& Names() const { return names_; }
    int32_t CompileError() const { return compileError_; }

    enum class Op : uint8_t { Number, Name, Neg, Add, Sub, Mul, Div, IntDiv, Mod, Pow,
                              Gt, Ge, Lt, Le, Ne, Eq, And, Or, Func };
    struct Step {
        Op op;
        int32_t arg = 0;  // name index or function id
        double value = 0;
    };

private:
    std::vector<Step> program_;
    std::vector<std::string> names_;
    int32_t compileError_ = eqSyntax;
};

// The message of a failed test of the formula; "" for codes without one.
std::string TestText(int32_t code);
// The text of a point's entry when it fails in the run; "" outside 9 to 15.
std::string RunText(int32_t code);

}  // namespace equation
