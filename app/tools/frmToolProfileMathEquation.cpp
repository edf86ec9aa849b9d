/*
 * Turns a formula text into a list of postfix steps and computes that list on a value stack.
 * Compile runs the recursive-descent Parser once, which appends steps and collects distinct names,
 * and turns a thrown Failure into a code. Check asks the resolver for names without computing, and
 * Evaluate walks the steps, sending functions to Apply and two-operand steps to Binary. Compile
 * has to come before the other two, since a new Expression starts with a compile error. Evaluate
 * keeps its stack local, so one compiled formula can be evaluated for many points.
 */
#include "app/tools/frmToolProfileMathEquation.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace equation {

namespace {

enum Func : int32_t { fAbs, fSin, fCos, fTan, fAtn, fLog, fLog10, fExp, fSqr, fInt, fFrac, fCeil, fFloor };

struct FuncName {
    const char* name;
    Func id;
};
// Names stand in upper case because NameOrCall compares them with the upper-cased text. The whole
// name has to match, so LOG does not catch LOG10 and the order of entries is free.
constexpr FuncName kFunctions[] = {{"ABS", fAbs},     {"SIN", fSin},   {"COS", fCos},   {"TAN", fTan},
                                   {"ATN", fAtn},     {"LOG", fLog},   {"LOG10", fLog10}, {"EXP", fExp},
                                   {"SQR", fSqr},     {"INT", fInt},   {"FRAC", fFrac}, {"CEIL", fCeil},
                                   {"FLOOR", fFloor}};

std::string AsciiUpper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

struct Failure {
    int32_t code;
};

using Op = Expression::Op;
using Step = Expression::Step;

// Recursive descent over the text, emitting postfix steps. Precedence, low to
// high: | ; & ; comparisons ; + - ; * / \ % ; unary signs ; ^ (right to left).
class Parser {
public:
    Parser(const std::string& text, std::vector<Step>& out, std::vector<std::string>& names)
        : s_(text), out_(out), names_(names) {}

    // Text left over after a whole expression is an error: "1+2)" gives eqBrackets, "1 2" gives
    // eqSyntax. Blanks are skipped first so that trailing ones pass.
    void Run() {
        Or();
        Skip();
        if (pos_ < s_.size()) Fail(s_[pos_] == ')' ? eqBrackets : eqSyntax);
    }

private:
    [[noreturn]] void Fail(int32_t code) { throw Failure{code}; }

    // Counts open recursion levels for as long as the object lives. A bracket takes one level and
    // the Unary inside it another, so 127 nested brackets around a number reach 255 and pass,
    // while 128 need 257 and fail with eqTooComplex.
    struct Depth {
        explicit Depth(Parser& p) : p_(p) {
            if (++p_.depth_ > MaxNesting) p_.Fail(eqTooComplex);
        }
        ~Depth() { --p_.depth_; }
        Parser& p_;
    };

    void Skip() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }
    bool Peek(char c) {
        Skip();
        return pos_ < s_.size() && s_[pos_] == c;
    }
    bool Take(char c) {
        if (!Peek(c)) return false;
        ++pos_;
        return true;
    }
    void Emit(Op op, int32_t arg = 0, double value = 0) { out_.push_back(Step{op, arg, value}); }

    // Each binary level parses its left operand, then loops while its own operators follow,
    // emitting the operator after both operands. The loop makes equal operators group from the
    // left: 8-3-2 becomes 8 3 - 2 - and gives 3.
    void Or() {
        And();
        while (Take('|')) {
            And();
            Emit(Op::Or);
        }
    }
    void And() {
        Compare();
        while (Take('&')) {
            Compare();
            Emit(Op::And);
        }
    }
    void Compare() {
        Additive();
        for (;;) {
            Skip();
            if (pos_ >= s_.size()) return;
            Op op;
            const char c = s_[pos_];
            const char n = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
            // The two-character operators are tried first; otherwise "<>" would be taken as "<"
            // and the ">" left behind would fail as an operand. Comparisons chain from the left on
            // 1 and 0, so 3>2>1 is 1>1 and gives 0.
            if (c == '<' && n == '>') op = Op::Ne, pos_ += 2;
            else if (c == '<' && n == '=') op = Op::Le, pos_ += 2;
            else if (c == '>' && n == '=') op = Op::Ge, pos_ += 2;
            else if (c == '<') op = Op::Lt, ++pos_;
            else if (c == '>') op = Op::Gt, ++pos_;
            else if (c == '=') op = Op::Eq, ++pos_;
            else return;
            Additive();
            Emit(op);
        }
    }
    void Additive() {
        Multiplicative();
        for (;;) {
            if (Take('+')) {
                Multiplicative();
                Emit(Op::Add);
            } else if (Take('-')) {
                Multiplicative();
                Emit(Op::Sub);
            } else {
                return;
            }
        }
    }
    void Multiplicative() {
        Unary();
        for (;;) {
            Op op;
            if (Take('*')) op = Op::Mul;
            else if (Take('/')) op = Op::Div;
            else if (Take('\\')) op = Op::IntDiv;
            else if (Take('%')) op = Op::Mod;
            else return;
            Unary();
            Emit(op);
        }
    }
    // Signs bind looser than ^, since the operand after a sign is read through Power: -2^2 emits 2
    // 2 ^ and then Neg, giving -4. Depth is held here because signs and chained exponents recurse
    // through this method.
    void Unary() {
        Depth d(*this);
        if (Take('-')) {
            Unary();
            Emit(Op::Neg);
        } else if (Take('+')) {
            Unary();
        } else {
            Power();
        }
    }
    // 2^3^2 emits 2 3 2 ^ ^, that is 2^9 = 512.
    void Power() {
        Primary();
        if (Take('^')) {
            Unary();  // right to left, and 2^-1 reads as written
            Emit(Op::Pow);
        }
    }
    // Expects an operand, so an end of text or a stray operator is eqSyntax, and a ")" here, as in
    // "1+)", is eqBrackets.
    void Primary() {
        Skip();
        if (pos_ >= s_.size()) Fail(eqSyntax);
        const char c = s_[pos_];
        if (c == '(') {
            Depth d(*this);
            ++pos_;
            Or();
            if (!Take(')')) Fail(pos_ >= s_.size() ? eqBrackets : eqSyntax);
            return;
        }
        if (c == ')') Fail(eqBrackets);
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return Number();
        if (IsNameStart(c)) return NameOrCall();
        Fail(eqSyntax);
    }
    void Number() {
        const size_t start = pos_;
        bool digits = false;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_, digits = true;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_, digits = true;
        }
        if (!digits) Fail(eqSyntax);
        // An exponent only when digits follow, so "2E" stays a number and a name.
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            size_t k = pos_ + 1;
            if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
            if (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) {
                pos_ = k;
                while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
            }
        }
        const std::string text = s_.substr(start, pos_ - start);
        const double v = std::strtod(text.c_str(), nullptr);
        // strtod gives infinity for a literal such as 1e400, so Compile can also return
        // eqOverflow.
        if (std::isinf(v)) Fail(eqOverflow);
        Emit(Op::Number, 0, v);
    }
    // Finds a name regardless of case and keeps the first spelling, so "kW+KW" stores one name,
    // "kW", and both steps carry index 0.
    int32_t NameIndex(const std::string& name) {
        const std::string key = AsciiUpper(name);
        for (size_t i = 0; i < names_.size(); ++i)
            if (AsciiUpper(names_[i]) == key) return static_cast<int32_t>(i);
        names_.push_back(name);
        return static_cast<int32_t>(names_.size() - 1);
    }
    void NameOrCall() {
        const size_t start = pos_;
        while (pos_ < s_.size() && IsNameChar(s_[pos_])) ++pos_;
        const std::string name = s_.substr(start, pos_ - start);
        // Peek has skipped blanks and leaves pos_ on the bracket, so "Sin (x)" is a call as well.
        // Without a bracket even "Sin" is an ordinary name.
        if (!Peek('(')) {
            Emit(Op::Name, NameIndex(name));
            return;
        }
        const std::string upper = AsciiUpper(name);
        for (const auto& f : kFunctions) {
            if (upper == f.name) {
                Depth d(*this);
                Take('(');
                Or();
                if (!Take(')')) Fail(pos_ >= s_.size() ? eqBrackets : eqSyntax);
                Emit(Op::Func, f.id);
                return;
            }
        }
        // A function the language does not know: the caller answers the whole text.
        size_t k = pos_ + 1;
        // Starts with the bracket at pos_ already open and runs to its partner. The argument is
        // not parsed, so Foo(a b) becomes one name of exactly that text.
        int level = 1;
        while (k < s_.size() && level > 0) {
            if (s_[k] == '(') ++level;
            else if (s_[k] == ')') --level;
            ++k;
        }
        if (level != 0) Fail(eqBrackets);
        pos_ = k;
        Emit(Op::Name, NameIndex(s_.substr(start, k - start)));
    }

    const std::string& s_;
    size_t pos_ = 0;
    int depth_ = 0;
    std::vector<Step>& out_;
    std::vector<std::string>& names_;
};

// The code of a finished operation's result.
int32_t Classify(double v) {
    if (std::isnan(v)) return eqDomain;
    if (std::isinf(v)) return eqOverflow;
    return eqOK;
}

// Tests the argument before the call where the reason would otherwise be lost: Log(0) would be
// minus infinity and read as overflow, not as a singularity. r is meaningful only when the return
// is eqOK.
int32_t Apply(Func f, double x, double& r) {
    switch (f) {
    case fAbs: r = std::fabs(x); break;
    case fSin: r = std::sin(x); break;
    case fCos: r = std::cos(x); break;
    case fTan:
        if (std::cos(x) == 0) return eqSingularity;
        r = std::tan(x);
        break;
    case fAtn: r = std::atan(x); break;
    case fLog:
    case fLog10:
        if (x < 0) return eqDomain;
        if (x == 0) return eqSingularity;
        r = f == fLog ? std::log(x) : std::log10(x);
        break;
    case fExp: r = std::exp(x); break;
    case fSqr:
        if (x < 0) return eqDomain;
        r = std::sqrt(x);
        break;
    // Int cuts toward zero while Floor goes down: for -2.5 Int gives -2, Floor gives -3, and Frac
    // keeps the sign with -0.5.
    case fInt: r = std::trunc(x); break;
    case fFrac: r = x - std::trunc(x); break;
    case fCeil: r = std::ceil(x); break;
    case fFloor: r = std::floor(x); break;
    }
    return Classify(r);
}

double Truth(bool b) { return b ? 1.0 : 0.0; }

// Both operands are already computed, so & and | do not stop early: with x = 0, "x<>0 & 1/x>2"
// still ends in eqDivideByZero.
int32_t Binary(Op op, double a, double b, double& r) {
    switch (op) {
    case Op::Add: r = a + b; break;
    case Op::Sub: r = a - b; break;
    case Op::Mul: r = a * b; break;
    case Op::Div:
        if (b == 0) return eqDivideByZero;
        r = a / b;
        break;
    case Op::IntDiv:
        if (b == 0) return eqDivideByZero;
        // Works on real numbers and cuts toward zero, and the remainder below takes the sign of
        // the dividend: -7\2 gives -3 and -7%2 gives -1.
        r = std::trunc(a / b);
        break;
    case Op::Mod:
        if (b == 0) return eqDivideByZero;
        r = std::fmod(a, b);
        break;
    case Op::Pow:
        if (a == 0 && b < 0) return eqSingularity;
        if (a < 0 && b != std::trunc(b)) return eqDomain;
        r = std::pow(a, b);
        break;
    case Op::Gt: r = Truth(a > b); break;
    case Op::Ge: r = Truth(a >= b); break;
    case Op::Lt: r = Truth(a < b); break;
    case Op::Le: r = Truth(a <= b); break;
    case Op::Ne: r = Truth(a != b); break;
    case Op::Eq: r = Truth(a == b); break;
    case Op::And: r = Truth(a != 0 && b != 0); break;
    case Op::Or: r = Truth(a != 0 || b != 0); break;
    default: return eqSyntax;
    }
    return Classify(r);
}

}  // namespace

// Replaces any earlier formula. The length test comes before parsing, and since each step uses up
// at least one character, the program cannot hold more than MaxFormulaLength steps.
int32_t Expression::Compile(const std::string& text) {
    program_.clear();
    names_.clear();
    compileError_ = eqOK;
    if (text.size() > MaxFormulaLength) {
        compileError_ = eqTooComplex;
        return compileError_;
    }
    try {
        Parser(text, program_, names_).Run();
    } catch (const Failure& f) {
        compileError_ = f.code;
    }
    if (compileError_ != eqOK) {
        program_.clear();
        names_.clear();
    }
    return compileError_;
}

int32_t Expression::Check(const Resolver& resolve) const {
    if (compileError_ != eqOK) return compileError_;
    for (const auto& name : names_) {
        double v = 0;
        if (!resolve || !resolve(name, v)) return eqUndefined;
    }
    return eqOK;
}

// value stays 0 on every failure. 1+2*3 is stored as 1 2 3 Mul Add: the stack goes 1, 2, 3, then
// 1, 6, then 7.
int32_t Expression::Evaluate(const Resolver& resolve, double& value) const {
    value = 0;
    if (compileError_ != eqOK) return compileError_;
    std::vector<double> stack;
    stack.reserve(program_.size());
    for (const auto& st : program_) {
        switch (st.op) {
        case Op::Number: stack.push_back(st.value); break;
        case Op::Name: {
            double v = 0;
            if (!resolve || !resolve(names_[static_cast<size_t>(st.arg)], v)) return eqUndefined;
            // A NaN or infinity from the resolver stops here, before a comparison could turn it
            // into a plain 0 or 1.
            if (const int32_t c = Classify(v)) return c;
            stack.push_back(v);
            break;
        }
        case Op::Neg: stack.back() = -stack.back(); break;
        case Op::Func: {
            double r = 0;
            if (const int32_t c = Apply(static_cast<Func>(st.arg), stack.back(), r)) return c;
            stack.back() = r;
            break;
        }
        default: {
            const double b = stack.back();
            stack.pop_back();
            double r = 0;
            if (const int32_t c = Binary(st.op, stack.back(), b, r)) return c;
            stack.back() = r;
            break;
        }
        }
    }
    if (stack.size() != 1) return eqSyntax;
    value = stack.back();
    return eqOK;
}

std::string TestText(int32_t code) {
    switch (code) {
    case eqSyntax: return "Expression has bad syntax, as in: '1+/ 2'.";
    case eqUndefined: return "The expression has undefined variables, as in foo+bar.";
    case eqBrackets: return "Expression has unbalanced brackets, as in 1+(2+3.";
    case eqDivideByZero: return "Tried to divide a value by zero, as in 12/(5-5).";
    case eqDomain: return "Argument is not in domain of function, as in Log(-1).";
    case eqSingularity: return "Expression would result in a singularity.";
    case eqOverflow: return "Expression has a value too big to represent, as in Exp(1000).";
    case eqPartialLoss: return "Expression result has a partial loss of significant digits.";
    case eqTotalLoss: return "Expression result has a total loss of significant digits.";
    case eqUnderflow: return "Expression has a value too small to represent.";
    case eqTooComplex: return "Expression is too long or too deeply nested.";
    default: return {};
    }
}

std::string RunText(int32_t code) {
    switch (code) {
    case eqDivideByZero: return "Divide by Zero";
    case eqDomain: return "Value is not in domain of function";
    case eqSingularity: return "Singularity.";
    case eqOverflow: return "Overflow";
    case eqPartialLoss: return "Partial loss of significant digits.";
    case eqTotalLoss: return "Total loss of significant digits.";
    case eqUnderflow: return "Underflow";
    default: return {};
    }
}

}  // namespace equation
