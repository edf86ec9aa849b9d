/*
 * Combines status codes, cuts labels to length, parses timestamps made only of digits and turns
 * Variants into nullable numbers. The functions keep no state between calls. ParseCompactDate
 * builds on ParseCompactTimestamp, and the three VariantToNullable functions share one template,
 * to which each gives a target type and a reader.
 */
#include "dataobjects/core/EngineValues.h"

#include <cstring>
#include <string_view>

namespace tessor {

// The order of the arguments matters once both are negative: (-3, -5) gives -3, but (-5, -3) gives
// -5.
std::int32_t MaxOrNegative(std::int32_t a, std::int32_t b) {
    if (a < 0) return a;
    if (b < 0) return b;
    return a > b ? a : b;
}

// With max 5, "abcdefgh" and ".." give "abc.."; a null suffix counts as length 0 and the text is
// simply cut.
void AssignTruncated(std::size_t max, std::string& out, const char* source, const char* suffix) {
    if (!source) {
        out.clear();
        return;
    }
    const std::size_t s = suffix ? std::strlen(suffix) : 0;
    const std::size_t n = std::strlen(source);
    if (n <= max) {
        out.assign(source, n);
        return;
    }
    // Tested before the subtraction below, since max - s is unsigned and would wrap to a huge
    // length.
    if (s > max) {
        out.assign(suffix, max);
        return;
    }
    out.assign(source, max - s);
    if (suffix) out += suffix;
}

namespace {

bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

// The result is zeroed first and filled only after every check has passed, so a refused text
// leaves zeros and not half a timestamp. The day is checked against 31 whatever the month.
bool ParseCompactTimestamp(std::string_view text, TK_TIMESTAMP_STRUCT& out) {
    out = {};
    if (text.size() != 8 && text.size() != 12 && text.size() != 14) return false;
    int year, month, day, hour = 0, minute = 0, second = 0;
    if (!Digits(text, 0, 4, year) || !Digits(text, 4, 2, month) || !Digits(text, 6, 2, day)) return false;
    if (text.size() >= 12 && (!Digits(text, 8, 2, hour) || !Digits(text, 10, 2, minute))) return false;
    if (text.size() == 14 && !Digits(text, 12, 2, second)) return false;
    // Hour 24 and minute or second 60 are allowed; the date conversion settles them.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 60 || second > 60) return false;
    out.year = static_cast<std::int16_t>(year);
    out.month = static_cast<std::uint16_t>(month);
    out.day = static_cast<std::uint16_t>(day);
    out.hour = static_cast<std::uint16_t>(hour);
    out.minute = static_cast<std::uint16_t>(minute);
    out.second = static_cast<std::uint16_t>(second);
    return true;
}

bool ParseCompactDate(std::string_view text, double& out) {
    TK_TIMESTAMP_STRUCT ts{};
    if (!ParseCompactTimestamp(text, ts)) return false;
    return tk_timestamp_to_date(&ts, &out) != 0;
}

namespace {

template <class Out, class Read>
void ToNullable(Variant& v, Out& out, VarType type, Read read) {
    out = Out{};
    if (v.IsEmpty()) return;
    try {
        Variant changed = v.ChangeType(type);
        v = changed;
        out.value = read(v);
        out.null = false;
    } catch (...) {
        // Not convertible: null, the Variant as it was.
    }
}

}  // namespace

void VariantToNullableLong(Variant& v, NullableLong& out) {
    ToNullable(v, out, vtLong, [](const Variant& x) { return x.ToInt32(); });
}

void VariantToNullableDouble(Variant& v, NullableDouble& out) {
    ToNullable(v, out, vtDouble, [](const Variant& x) { return x.ToDouble(); });
    if (out.null) out.value = 0;
}

void VariantToNullableDate(Variant& v, NullableDouble& out) {
    ToNullable(v, out, vtDate, [](const Variant& x) { return x.ToDate(); });
    if (out.null) out.value = 0;
}

std::int32_t VariantToLongStrict(const Variant& v) {
    switch (v.Type()) {
    case vtI1:
    case vtInteger:
    case vtLong:
    case vtByte:
    case vtUI2:
    // Going through 32 unsigned bits keeps the bit pattern: a vtUI4 of 3000000000 comes back as
    // -1294967296, and 4294967295 as -1, the same answer as for an unsupported type.
    case vtUI4: return static_cast<std::int32_t>(static_cast<std::uint32_t>(v.ToInt64()));
    default: return -1;
    }
}

// Compared rather than subtracted, because the difference of two 32-bit keys can overflow.
int ComparePairsBySecond(const std::int32_t* a, const std::int32_t* b) {
    if (a[1] < b[1]) return -1;
    return a[1] > b[1] ? 1 : 0;
}

}  // namespace tessor
