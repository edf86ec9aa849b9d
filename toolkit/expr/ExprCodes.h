#pragma once
// The expression engine's numbers: operator codes of compiled items, list
// aggregate codes, error numbers, and the tables the compiler, the set and the
// evaluator all read them from. The numbers are those callers see in item
// arrays and last errors, so they never change.
#include <cstdint>
#include <cstring>

namespace tkexpr {

// Operator codes (items of kind operator), and the conversion method codes,
// which are the CVTILEN operators.
namespace op {
enum Code : int16_t {
    Add = 0, Sub = 1, Mul = 2, Div = 3, Sqrt = 5,
    SumAll = 6, AvgAll = 7, MinAll = 8, MaxAll = 9,  // the (*) forms
    List = 10,                                       // the comma of an argument list (tree only)
    Pow = 11,
    SumIAll = 19, AvgIAll = 20, MinIAll = 21, MaxIAll = 22,
    And = 23, Or = 24, Not = 25,
    Ge = 26, Le = 27, Gt = 28, Lt = 29, Ne = 30, Eq = 31,
    If = 32, IfPair = 33,                            // IfPair: then and else (tree only)
    IsMissing = 34, Ilen = 36,
    CvtMin = 37, CvtMax = 38, CvtRpt = 39, CvtDiv = 40, CvtAvg = 41, CvtSum = 42,
    Subscript = 43,
    CvtMinI = 44, CvtMaxI = 45, CvtAvgI = 46, CvtSumI = 47,
    Ilens = 48,
    SumicList = 50,                                  // the comma of a SUMIC list (tree only)
    Keep = 51,                                       // method only: store without converting
    AvgZAll = 53, CvtAvgZ = 54,
    SumPeak = 55, Window = 56, PeakPair = 57,        // PeakPair: window and condition (tree only)
    Pf = 58,
    Count = 59
};
}  // namespace op

// List aggregate codes (items of kind aggregate); a marker item opens each list.
namespace agg {
enum Code : int16_t {
    Sum = 0, Marker = 10, Min = 12, Max = 13, Avg = 14, MinI = 15, SumI = 16, AvgI = 17, MaxI = 18, SumIC = 49,
    AvgZ = 52
};
}  // namespace agg

// Day masks of day-test items: a bit per weekday (Sunday first) and one for holidays.
namespace day {
enum Mask : uint16_t {
    Sunday = 1, Monday = 2, Tuesday = 4, Wednesday = 8, Thursday = 16, Friday = 32, Saturday = 64, Holiday = 128,
    Weekend = Sunday | Saturday,
    Weekday = Monday | Tuesday | Wednesday | Thursday | Friday,
    All = 255
};
}  // namespace day

// Error numbers: the answers of the calls and the set's last error.
namespace err {
enum Code : int32_t {
    UnknownChannel = 1105,
    NoParse = 1106,
    Wrapped = 1107,
    NoLibrary = 6203,
    BadDate = 6204,
    RefersBelow = 6205,
    BadConversion = 6206,
    ZeroLength = 6207,
    MissingData = 6208,
    Failed = 6209,
    UnknownLength = 6210,
    DuplicateName = 6211,
    NoData = 6212,
    NameMismatch = 6213,
    NoDefaultLength = 6214,
    BadIndex = 6215,
    UnknownInput = 6216,
    NoLengthForData = 6217,
    TooLong = 6218,
    NullData = 6219,
    WrongType = 6220,
    NotOutermost = 6221
};
}  // namespace err

// How the evaluator computes an operator; None takes and pushes nothing.
enum class Kernel : uint8_t {
    None, Structural, Arithmetic, Sqrt, Length, IsMissing, Not, Logic, Compare, If, Subscript, Convert, Pf,
    Window, SumPeak
};
enum class Result : uint8_t { None, Number, Boolean };

struct OpInfo {
    const char* name;  // the language form; null for unused codes
    int8_t arity;      // entries taken from the stack
    Result result;
    Kernel kernel;
    uint8_t order[3];  // operand slot i is the taken entry order[i] (source order)
};

// One row per operator code, indexed by the code.
inline constexpr OpInfo kOperators[op::Count] = {
    /* 0 */ {"+", 2, Result::Number, Kernel::Arithmetic, {0, 1, 2}},
    /* 1 */ {"-", 2, Result::Number, Kernel::Arithmetic, {0, 1, 2}},
    /* 2 */ {"*", 2, Result::Number, Kernel::Arithmetic, {0, 1, 2}},
    /* 3 */ {"/", 2, Result::Number, Kernel::Arithmetic, {0, 1, 2}},
    /* 4 */ {nullptr, 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 5 */ {"SQRT", 1, Result::Number, Kernel::Sqrt, {0, 1, 2}},
    /* 6 */ {"SUM(*)", 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 7 */ {"AVG(*)", 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 8 */ {"MIN(*)", 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 9 */ {"MAX(*)", 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 10 */ {",", 0, Result::None, Kernel::Structural, {0, 1, 2}},
    /* 11 */ {"^", 2, Result::Number, Kernel::Arithmetic, {0, 1, 2}},
    /* 12 */ {nullptr, 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 13 */ {nullptr, 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 14 */ {nullptr, 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 15 */ {nullptr, 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 16 */ {nullptr, 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 17 */ {nullptr, 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 18 */ {nullptr, 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 19 */ {"SUMI(*)", 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 20 */ {"AVGI(*)", 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 21 */ {"MINI(*)", 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 22 */ {"MAXI(*)", 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 23 */ {"AND", 2, Result::Boolean, Kernel::Logic, {0, 1, 2}},
    /* 24 */ {"OR", 2, Result::Boolean, Kernel::Logic, {0, 1, 2}},
    /* 25 */ {"NOT", 1, Result::Boolean, Kernel::Not, {0, 1, 2}},
    /* 26 */ {">=", 2, Result::Boolean, Kernel::Compare, {0, 1, 2}},
    /* 27 */ {"<=", 2, Result::Boolean, Kernel::Compare, {0, 1, 2}},
    /* 28 */ {">", 2, Result::Boolean, Kernel::Compare, {0, 1, 2}},
    /* 29 */ {"<", 2, Result::Boolean, Kernel::Compare, {0, 1, 2}},
    /* 30 */ {"<>", 2, Result::Boolean, Kernel::Compare, {0, 1, 2}},
    /* 31 */ {"=", 2, Result::Boolean, Kernel::Compare, {0, 1, 2}},
    /* 32 */ {"IF", 3, Result::Number, Kernel::If, {0, 1, 2}},  // then, else, condition
    /* 33 */ {"IF pair", 0, Result::None, Kernel::Structural, {0, 1, 2}},
    /* 34 */ {"ISMISSING", 1, Result::Boolean, Kernel::IsMissing, {0, 1, 2}},
    /* 35 */ {nullptr, 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 36 */ {"ILEN", 1, Result::Number, Kernel::Length, {0, 1, 2}},
    /* 37 */ {"CVTILEN MIN", 2, Result::Number, Kernel::Convert, {0, 1, 2}},  // series, minutes
    /* 38 */ {"CVTILEN MAX", 2, Result::Number, Kernel::Convert, {0, 1, 2}},
    /* 39 */ {"CVTILEN RPT", 2, Result::Number, Kernel::Convert, {0, 1, 2}},
    /* 40 */ {"CVTILEN DIV", 2, Result::Number, Kernel::Convert, {0, 1, 2}},
    /* 41 */ {"CVTILEN AVG", 2, Result::Number, Kernel::Convert, {0, 1, 2}},
    /* 42 */ {"CVTILEN SUM", 2, Result::Number, Kernel::Convert, {0, 1, 2}},
    /* 43 */ {"[]", 2, Result::Number, Kernel::Subscript, {0, 1, 2}},  // subscript, base
    /* 44 */ {"CVTILEN MINI", 2, Result::Number, Kernel::Convert, {0, 1, 2}},
    /* 45 */ {"CVTILEN MAXI", 2, Result::Number, Kernel::Convert, {0, 1, 2}},
    /* 46 */ {"CVTILEN AVGI", 2, Result::Number, Kernel::Convert, {0, 1, 2}},
    /* 47 */ {"CVTILEN SUMI", 2, Result::Number, Kernel::Convert, {0, 1, 2}},
    /* 48 */ {"ILENS", 1, Result::Number, Kernel::Length, {0, 1, 2}},
    /* 49 */ {nullptr, 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 50 */ {"SUMIC ,", 0, Result::None, Kernel::Structural, {0, 1, 2}},
    /* 51 */ {nullptr, 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 52 */ {nullptr, 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 53 */ {"AVGZ(*)", 0, Result::None, Kernel::None, {0, 1, 2}},
    /* 54 */ {"CVTILEN AVGZ", 2, Result::Number, Kernel::Convert, {0, 1, 2}},
    /* 55 */ {"SUMPEAK", 3, Result::Number, Kernel::SumPeak, {2, 1, 0}},  // condition, window, value
    /* 56 */ {"SUMPEAK window", 2, Result::Boolean, Kernel::Window, {1, 0, 2}},  // t2, t1
    /* 57 */ {"SUMPEAK pair", 0, Result::None, Kernel::Structural, {0, 1, 2}},
    /* 58 */ {"PF", 2, Result::Number, Kernel::Pf, {1, 0, 2}},  // b, a
};

// The row of an operator code; unknown codes read as the empty row 4.
constexpr const OpInfo& OperatorInfo(int16_t code) {
    return kOperators[code >= 0 && code < op::Count ? code : 4];
}

// A function word of the language: its list aggregate, its (*) operator and its
// CVTILEN method (-1 where the word has none).
struct AggInfo {
    const char* word;
    int16_t list;
    int16_t star;
    int16_t convert;
    bool strict;        // a missing operand makes the result 0 and missing
    bool takesMissing;  // missing operands count (as 0)
    bool lowest, highest;
    bool perOperand;    // the sum is divided by the number of operands
    bool perTaken;      // the sum is divided by the operands taken
};

inline constexpr AggInfo kAggregates[] = {
    {"SUM", agg::Sum, op::SumAll, op::CvtSum, true, false, false, false, false, false},
    {"SUMI", agg::SumI, op::SumIAll, op::CvtSumI, false, false, false, false, false, false},
    {"AVG", agg::Avg, op::AvgAll, op::CvtAvg, true, false, false, false, true, false},
    {"AVGI", agg::AvgI, op::AvgIAll, op::CvtAvgI, false, false, false, false, false, true},
    {"AVGZ", agg::AvgZ, op::AvgZAll, op::CvtAvgZ, false, true, false, false, true, false},
    {"MIN", agg::Min, op::MinAll, op::CvtMin, true, false, true, false, false, false},
    {"MINI", agg::MinI, op::MinIAll, op::CvtMinI, false, false, true, false, false, false},
    {"MAX", agg::Max, op::MaxAll, op::CvtMax, true, false, false, true, false, false},
    {"MAXI", agg::MaxI, op::MaxIAll, op::CvtMaxI, false, false, false, true, false, false},
    {"SUMIC", agg::SumIC, -1, -1, false, false, false, false, false, false},
    {"RPT", -1, -1, op::CvtRpt, false, false, false, false, false, false},
    {"DIV", -1, -1, op::CvtDiv, false, false, false, false, false, false},
};

inline const AggInfo* AggregateByWord(const char* word) {
    for (const AggInfo& a : kAggregates)
        if (strcmp(a.word, word) == 0) return &a;
    return nullptr;
}

// The row of a list aggregate code; an unknown code sums like SUMI.
constexpr const AggInfo& AggregateInfo(int16_t code) {
    for (const AggInfo& a : kAggregates)
        if (a.list == code) return a;
    return kAggregates[1];
}

// Whether a code is a method of interval conversion.
constexpr bool IsConversionMethod(int32_t code) {
    return code == op::Keep ||
           (code >= 0 && code < op::Count && kOperators[code].kernel == Kernel::Convert);
}

struct ErrorInfo {
    int32_t id;
    const char* text;
};
inline constexpr ErrorInfo kErrors[] = {
    {err::UnknownChannel, "Unknown channel '%s' -- %_r."},
    {err::NoParse, "unable to parse expression"},
    {err::Wrapped, "%s -- %_r"},
    {err::NoLibrary, "Couldn't load library: %s"},
    {err::BadDate, "Invalid date '%s' -- %_r."},
    {err::RefersBelow, "Expressions can only refer to other expressions above them in the Properties list "},
    {err::BadConversion, "Illegal converting the interval length."},
    {err::ZeroLength, "Interval length can not be zero."},
    {err::MissingData, "Fail on missing data."},
    {err::Failed, "Expression fail."},
    {err::UnknownLength, "Expression contains an unknow interval length."},
    {err::DuplicateName, "Duplicate expression name.\nYou must enter a unique expression name."},
    {err::NoData, "Couldn't find the data."},
    {err::NameMismatch, "Input name is not match."},
    {err::NoDefaultLength, "You need to set the default ilength before the evaluation."},
    {err::BadIndex, "Illegal expression index. "},
    {err::UnknownInput, "Expression contains an unknow input."},
    {err::NoLengthForData, "You need to set the default interval length before set the data location."},
    {err::TooLong, "Interval length can not longer than total time length."},
    {err::NullData, "NULL data location is passed in."},
    {err::WrongType, "User set data type is  not agree with the pass in data."},
    {err::NotOutermost, "Operator %s can not be a sub-operator."},
};

// The message of an error number, or null for a number without one.
constexpr const char* ErrorMessage(int32_t id) {
    for (const ErrorInfo& e : kErrors)
        if (e.id == id) return e.text;
    return nullptr;
}

}  // namespace tkexpr
