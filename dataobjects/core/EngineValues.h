#pragma once
// Small value helpers of the calculation engine: the combination rule of step
// results, label truncation and the compact date syntax of specifiers.
#include <cstdint>
#include <string>

#include "dataobjects/core/IntervalSeries.h"
#include "dataobjects/core/Nullable.h"
#include "platform/oleaut/Variant.h"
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

// Empty is null without a conversion; otherwise the value is changed in place
// to the type, and one that does not convert (Null among them) is null.
void VariantToNullableLong(Variant& v, NullableLong& out);
void VariantToNullableDouble(Variant& v, NullableDouble& out);
void VariantToNullableDate(Variant& v, NullableDouble& out);
// The integer types only; every other type, floating ones included, -1.
std::int32_t VariantToLongStrict(const Variant& v);
// The comparator of (index, key) pairs by their key.
int ComparePairsBySecond(const std::int32_t* a, const std::int32_t* b);

}  // namespace tessor
