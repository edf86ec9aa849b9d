#include "platform/sql/DoubleBits.h"

#include "platform/sql/Dialect.h"

#include <algorithm>
#include <cstring>

namespace sql {

namespace {

// The 64 bits of a double as an integer, or NULL, from x (the value as a
// real), l = cast(log2(|x|) as integer) and g = |x| * 2^-l * 2^53. log2 may
// round up to the next power of two and the cast truncates toward zero, so l
// is the exponent or one more: g is then in [2^53, 2^54) or [2^52, 2^53), an
// integer either way, and whether g >= 2^53 picks the scale. Below the normal
// exponents (and for 0) |x| * 2^1074 in two exact steps; infinity as itself.
// A zero's sign shows only in atan2 (-0.0 < 0 is false): asked of zeros alone.
std::string BitsOf(const std::string& x, const std::string& l, const std::string& g) {
    return "(case when " + x + " = 0 then atan2(" + x + ", -1) < 0 else " + x +
           " < 0 end) * (-9223372036854775807 - 1) + case when " + l +
           " between -1021 and 1024 then case when " + g + " >= 9007199254740992 then (" + l +
           " + 1022) * 4503599627370496 + (" + g + " >> 1) else (" + l + " + 1021) * 4503599627370496 + " + g +
           " end when abs(" + x + ") >= 9e999 then 9218868437227405312 else cast(abs(" + x +
           ") * power(2, 537) * power(2, 537) as integer) end";
}

// printf takes so many values at most (SQLite's limit of a function's
// arguments is 127); more go in several calls joined.
constexpr size_t kPackedPerCall = 100;

// Eight hex digits (the first the highest) as a number; false where a byte is
// not one ('0'-'9', 'a'-'f': upper case is never written). Works on the eight
// bytes at once.
bool HexWord(const char* p, uint32_t& out) {
    constexpr uint64_t ones = 0x0101010101010101u, high = 0x8080808080808080u;
    uint64_t w;
    std::memcpy(&w, p, 8);
    if (w & high) return false;
    // A byte's top bit, set where the byte is within [lo, hi] (bytes below 0x80).
    auto within = [&](uint64_t lo, uint64_t hi) {
        return ((w | high) - lo * ones) & ~((w | high) - (hi + 1) * ones) & high;
    };
    const uint64_t digit = within('0', '9'), letter = within('a', 'f');
    if ((digit | letter) != high) return false;
    uint64_t n = (w & 0x0f0f0f0f0f0f0f0fu) + (letter >> 7) * 9;
    n = (n << 4 | n >> 8) & 0x00ff00ff00ff00ffu;
    n = (n << 8 | n >> 16) & 0x0000ffff0000ffffu;
    n = (n << 16 | n >> 32) & 0xffffffffu;
    out = static_cast<uint32_t>(n);
    return true;
}

}  // namespace

DoubleBitsLevels SqliteDoubleBits(const std::string& value, const std::string& tag, BitsOfValue form, BitsBy by) {
    const std::string c = "\"c" + tag + "\"", l = "\"l" + tag + "\"", g = "\"g" + tag + "\"";
    // Times 1.0, not plus 0.0, which would turn -0.0 into 0.0.
    const std::string real = form == BitsOfValue::Number ? "(" + value + ") * 1.0" : "(" + value + ")";
    if (by == BitsBy::Function) return {real + " as " + c, "", std::string(kSqliteBitsFunction) + "(" + c + ")"};
    // 2^(53 - l) as an integer shift where it fits one (a meter's values),
    // else through power() in two steps that neither overflow nor underflow.
    const std::string scaled = "case when " + l + " between -9 and 53 then abs(" + c + ") * (1 << (53 - " + l +
                               ")) else abs(" + c + ") * power(2, -" + l + ") * 9007199254740992 end";
    return {real + " as " + c + ", cast(log2(abs(" + real + ")) as integer) as " + l,
            c + ", " + l + ", cast(" + scaled + " as integer) as " + g, BitsOf(c, l, g)};
}

std::string SqlitePackedBits(const std::vector<std::string>& bits) {
    std::string out;
    for (size_t from = 0; from < bits.size(); from += kPackedPerCall) {
        const size_t to = std::min(bits.size(), from + kPackedPerCall);
        std::string format, values;
        for (size_t k = from; k < to; ++k) {
            format += "%016x";
            values += ", ifnull(" + bits[k] + ", " + std::to_string(static_cast<int64_t>(kNullBits)) + ")";
        }
        out += (out.empty() ? "printf('" : " || printf('") + format + "'" + values + ")";
    }
    return out;
}

std::string SqliteSelectWithPackedBits(const std::string& from, const std::string& own,
                                       const std::vector<DoubleBitsLevels>& levels, const std::string& outer) {
    std::string inner, middle;
    std::vector<std::string> bits;
    for (const DoubleBitsLevels& l : levels) {
        inner += ", " + l.inner;
        if (!l.middle.empty()) middle += ", " + l.middle;
        bits.push_back(l.outer);
    }
    std::string select = "(select *" + inner + " from (" + from + ")" + kSqliteKeepNested + ")";
    if (!middle.empty()) select = "(select " + own + middle + " from " + select + kSqliteKeepNested + ")";
    return "select " + SqlitePackedBits(bits) + " as \"#p\"" + outer + " from " + select;
}

bool UnpackBits(const char* text, size_t length, size_t k, uint64_t& bits) {
    if (k >= length / 16) return false;
    uint32_t high, low;
    if (!HexWord(text + 16 * k, high) || !HexWord(text + 16 * k + 8, low)) return false;
    bits = static_cast<uint64_t>(high) << 32 | low;
    return true;
}

std::string NumberedSelect(std::string_view text, std::string_view name, std::string_view columns) {
    std::string quoted(1, '"');
    quoted.append(name).push_back('"');
    std::string out = "with ";
    out.append(quoted).append("(").append(columns).append(") as (\n");
    out.append(text.substr(0, StatementEnd(text))).append("\n) select * from ").append(quoted);
    return out;
}

}  // namespace sql
