#pragma once
// SQLite's ODBC driver hands a double over as text of 15 significant digits.
// These pieces have SQLite compute a double's 64 bits instead, packed as hex
// text a client reads back bit for bit. They need SQLite's math functions
// (log2, power, atan2), which a build may leave out: ask kSqliteMathProbe first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sql {

// Succeeds on a SQLite that has the functions the bits are computed with.
inline constexpr const char* kSqliteMathProbe = "select log2(2.0) + power(2, 3) + atan2(0, -1)";

// Our SQLite extension's function (platform/sql/extension) that gives a
// double's bits directly, where the driver loaded it into the connection.
inline constexpr const char* kSqliteBitsFunction = "kb_double_bits";
// Returns a row where that function gives the bits of -0.0, the smallest
// subnormal and NULL as it should.
inline constexpr const char* kSqliteBitsFunctionProbe =
    "select 1 where kb_double_bits(0.0 * -1.0) = -9223372036854775807 - 1 and "
    "kb_double_bits(4.9406564584124654e-324) = 1 and kb_double_bits(null) is null";

// Ends a nested select so that SQLite runs it as a co-routine whose values
// are copied, not computed again, rather than merging it into the select
// around it. Its rows reach the outer select in its own order.
inline constexpr const char* kSqliteKeepNested = " limit -1 offset 0";

// Packed bits of a NULL: a NaN, which SQLite never stores (it stores NULL).
inline constexpr uint64_t kNullBits = 0x7ff8000000000001u;

// One value's bits at the three levels of a select that computes each step
// once: `inner` (select list items over the value expression), `middle`
// (over inner's names; empty where the bits need no middle level) and
// `outer`, the bits as an integer, or NULL for a NULL value. `tag` makes the
// helper names unique within the select ("c<tag>", "l<tag>", "g<tag>",
// quoted); "c<tag>" is the value as a real at every level.
struct DoubleBitsLevels {
    std::string inner, middle, outer;
};
// What the value expression gives, and so how it becomes the real whose bits
// are taken.
enum class BitsOfValue {
    // Any value: times 1.0 makes it a real (an integer its double, a text the
    // number SQLite reads at its start).
    Number,
    // A REAL or NULL already, taken as it stands.
    Real,
};
// How SQLite computes the bits: by SQL arithmetic on its math functions, or
// by kSqliteBitsFunction where the connection has it.
enum class BitsBy { Formula, Function };
DoubleBitsLevels SqliteDoubleBits(const std::string& value, const std::string& tag,
                                  BitsOfValue form = BitsOfValue::Number, BitsBy by = BitsBy::Formula);

// The packed text of several values' bits (outer expressions of
// SqliteDoubleBits): 16 lower-case hex digits each, highest first; a NULL as
// kNullBits.
std::string SqlitePackedBits(const std::vector<std::string>& bits);

// A select around the select `from` whose first column, "#p", packs the bits
// of the doubles `levels` compute (SqliteDoubleBits, one a double, in order),
// followed by `outer` (items each led by ", "; the levels all of one BitsBy).
// `own` lists the columns of `from` the middle level passes on for `outer` to
// read; where no level has a middle part the select has no middle level.
std::string SqliteSelectWithPackedBits(const std::string& from, const std::string& own,
                                       const std::vector<DoubleBitsLevels>& levels, const std::string& outer);

// The select `text` (without the spaces and ';' that end it) read through a
// common table expression `name` (quoted) whose columns are `columns`
// ("\"q1\", …"): a select that numbers any statement's columns. The text
// stands on lines of its own, so that a line comment ending it ends there.
std::string NumberedSelect(std::string_view text, std::string_view name, std::string_view columns);

// The bits of value k of a packed text of `length` bytes; false where its
// 16 digits are missing or not lower-case hex.
bool UnpackBits(const char* text, size_t length, size_t k, uint64_t& bits);

}  // namespace sql
