// The kinds of column the cursor, value and write code agree on, and texts
// cut into a column's buffer; no database needed.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "storage/TableInternal.h"

namespace {

using sl::Column;

// Fills only the members the column predicates are tested on. The sub-columns of a group and the
// element count of an array stay at their defaults, so a test that needs them sets them
// afterwards.
Column Make(short cType, short sizeCode, short sqlType, long bufLength, uint16_t kind = SL_FIELD) {
    Column c;
    c.cType = cType;
    c.sizeCode = sizeCode;
    c.sqlType = sqlType;
    c.bufLength = bufLength;
    c.kind = kind;
    return c;
}

TEST(TableColumnsTest, KindsOfColumn) {
    Column group = Make(SQL_C_CHAR, 10, SQL_VARCHAR, 11, SL_GROUP);
    group.subCols = {2, 3};
    // Its buffer is 8 * 24 = 192 bytes, 24 doubles of 8 bytes each. The SQL type is a long binary
    // one on purpose: the array kind has to win, so the column counts neither as binary nor as
    // long.
    Column doubles = Make(SQL_C_DOUBLE, -2, SQL_LONGVARBINARY, 8 * 24, SL_ARRAY);
    doubles.elements = 24;
    struct Case {
        const char* what;
        Column column;
        bool text, binary, isLong, driverWidth, readsWhole, sameNumber;
    };
    // A size code of zero or below (-3, -1, 0) on a text or binary column means the driver's
    // width, a positive one a given width. Numbers and dates carry -2 and still expect false
    // there. Reading whole also needs a buffer, so the text with length 0 expects false.
    const Case kCases[] = {
        {"text of the driver's width", Make(SQL_C_CHAR, -3, SQL_VARCHAR, 256), true, false, false, true, true, false},
        {"text of a given width", Make(SQL_C_CHAR, 20, SQL_VARCHAR, 21), true, false, false, false, true, false},
        {"long text", Make(SQL_C_CHAR, -3, SQL_LONGVARCHAR, 4096), true, false, true, true, false, false},
        {"wide long text", Make(SQL_C_WCHAR, -1, SQL_WLONGVARCHAR, 512), true, false, true, true, false, false},
        {"text without a buffer", Make(SQL_C_CHAR, -3, SQL_VARCHAR, 0), true, false, false, true, false, false},
        {"binary of the driver's width", Make(SQL_C_BINARY, 0, SQL_VARBINARY, 255), false, true, false, true, true,
         false},
        {"binary of a given width", Make(SQL_C_BINARY, 16, SQL_VARBINARY, 16), false, true, false, false, false,
         false},
        {"group of texts", group, false, false, false, false, false, false},
        {"array of doubles", doubles, false, false, false, false, false, false},
        {"double", Make(SQL_C_DOUBLE, -2, SQL_DOUBLE, 8), false, false, false, false, false, true},
        {"integer", Make(SQL_C_SLONG, -2, SQL_INTEGER, 4), false, false, false, false, false, true},
        {"date", Make(SQL_C_TYPE_DATE, -2, SQL_TYPE_DATE, 6), false, false, false, false, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sl::IsText(c.column), c.text);
        EXPECT_EQ(sl::IsBinary(c.column), c.binary);
        EXPECT_EQ(sl::IsLong(c.column), c.isLong);
        EXPECT_EQ(sl::DriverWidth(c.column), c.driverWidth);
        EXPECT_EQ(sl::ReadsWhole(c.column), c.readsWhole);
        EXPECT_EQ(sl::SameNumber(c.column), c.sameNumber);
    }
}

// A text cut into a buffer loses whole characters only and ends in a zero.
TEST(TableColumnsTest, TextsAreCutOnACharacterBoundary) {
    // Both strings hold bytes, not characters, so a wide case spells out the two bytes of each
    // unit.
    struct Case {
        const char* what;
        short cType;
        long bufLength;
        std::string text, kept;
    };
    // The length is passed because the third byte is a zero, where a plain C string would end.
    const std::string smile = std::string("\x3D\xD8\x00\xDE", 4);  // U+1F600 as UTF-16LE
    // Five narrow bytes leave room for four and the zero, so a two-byte character starting at the
    // fourth is dropped whole. Eight wide bytes leave three units and the zero: after "ab" the
    // pair would need units three and four and goes, after "a" it takes two and three and stays.
    const Case kCases[] = {
        {"fits", SQL_C_CHAR, 5, "abcd", "abcd"},
        {"cut", SQL_C_CHAR, 5, "abcdef", "abcd"},
        {"two-byte character at the cut", SQL_C_CHAR, 5, "abc\xC3\xA9", "abc"},
        {"two-byte character before the cut", SQL_C_CHAR, 5, "ab\xC3\xA9z", "ab\xC3\xA9"},
        {"empty", SQL_C_CHAR, 5, "", ""},
        {"wide, fits", SQL_C_WCHAR, 8, std::string("a\0b\0c\0", 6), std::string("a\0b\0c\0", 6)},
        {"wide pair at the cut", SQL_C_WCHAR, 8, std::string("a\0b\0", 4) + smile, std::string("a\0b\0", 4)},
        {"wide pair before the cut", SQL_C_WCHAR, 8, std::string("a\0", 2) + smile + std::string("c\0", 2),
         std::string("a\0", 2) + smile},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const Column col = Make(c.cType, -3, SQL_VARCHAR, c.bufLength);
        // The filler is not zero, so a zero found after the cut text was written by the cut and
        // not left from before.
        std::string buffer(static_cast<size_t>(c.bufLength), '\x7f');
        sl::CutInto(col, c.text.data(), c.text.size(), buffer.data());
        const size_t unit = sl::Unit(col);
        const size_t n = sl::TextBytes(buffer.data(), buffer.size(), unit);
        EXPECT_EQ(buffer.substr(0, n), c.kept);
        // The end is one whole unit: a single zero byte for narrow text, two for wide text.
        EXPECT_EQ(buffer.substr(n, unit), std::string(unit, '\0')) << "ended with a zero";
    }
}

}  // namespace
