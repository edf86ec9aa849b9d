#pragma once
// The tests a filter rule applies to a property value: equal, ordered, begins
// with, ends with, contains, like, true/false.
#include <cstdint>
#include <string>

class Variant;

namespace modComparison {

// Operation codes.
enum Operation : int32_t {
    opEqual = 0,
    opNotEqual = 1,
    opGreater = 2,
    opGreaterOrEqual = 3,
    opLess = 4,
    opLessOrEqual = 5,
    opBeginsWith = 6,
    opNotBeginsWith = 7,
    opEndsWith = 8,
    opNotEndsWith = 9,
    opContains = 10,
    opNotContains = 11,
    opLike = 12,
    opIsTrue = 13,
    opIsFalse = 14,
};

// Comparison methods.
constexpr int32_t BinaryCompare = 0;  // by character codes
constexpr int32_t TextCompare = 1;    // by the user's locale, without regard to case

// Three-way comparison of two texts by the method: -1, 0 or 1.
int CompareText(const std::string& a, const std::string& b, int32_t method);

// Whether Value passes Operation against ComparisonValue. Texts compare as
// texts; numbers and dates compare numerically with a comparison value that
// reads as one (otherwise as texts); an object only by identity (codes 0, 1).
// Codes 13 and 14 test the truth of Value. Unknown codes give false.
bool CompareValues(const Variant& value, int32_t operation, const Variant& comparisonValue,
                   int32_t method);

}  // namespace modComparison
