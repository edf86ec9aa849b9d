#pragma once
// Small value helpers of the calculation engine: the combination rule of step
// results, label truncation and the compact date syntax of specifiers.
#include <cstdint>
#include <string>

#include "toolkit/runtime/tk.h"

namespace tessor {

// The first failure wins; among successes the larger code.
std::int32_t MaxOrNegative(std::int32_t a, std::int32_t b);
// At most max characters; a cut text ends in the suffix. A null source
// gives an empty text.
void AssignTruncated(std::size_t max, std::string& out, const char* source, const char* suffix);
// yyyymmdd, yyyymmddhhmm or yyyymmddhhmmss and nothing else.
bool ParseCompactTimestamp(std::string_view text, TK_TIMESTAMP_STRUCT& out);
bool ParseCompactDate(std::string_view text, double& out);

}  // namespace tessor
