// The paste text reader and the CSV field, without a grid.
#include <gtest/gtest.h>

#include "appkit/PasteText.h"

namespace {

// Checks how pasted text is split into a block of lines and tab-separated fields, and how a CSV
// field is quoted. A shape is the widest line's field count and the number of lines; a final line
// end adds no line, yet empty text still counts as 1 by 1.
struct Shape {
    const char* text;
    int width, height;
};

TEST(PasteText, ShapesOfLineEndsAndTabs) {
    const Shape cases[] = {
        {"", 1, 1},          {"a", 1, 1},           {"a\tb", 2, 1},       {"a\r\nb\r\n", 1, 2},
        {"a\nb\n", 1, 2},    {"a\rb\r", 1, 2},      {"a\r\n\r\nb", 1, 3}, {"a\tb\tc\nd", 3, 2},
        {"\t\t\n", 3, 1},    {"x\r\ny\nz\rw", 1, 4},
    };
    for (const Shape& c : cases) {
        SCOPED_TRACE(c.text);
        al::PasteBlock b = al::ParsePaste(c.text);
        EXPECT_EQ(b.width, c.width);
        EXPECT_EQ(b.height, c.height);
    }
}

TEST(PasteText, FieldsAreCutAtSixtyThreeAndCounted) {
    // The 70-character field loses its tail and the one of exactly 63 is kept whole, so one cut is
    // counted.
    al::PasteBlock b = al::ParsePaste(std::string(70, 'x') + "\t" + std::string(63, 'y') + "\r\nshort");
    ASSERT_EQ(b.lines.size(), 2u);
    EXPECT_EQ(b.lines[0][0], std::string(63, 'x'));
    EXPECT_EQ(b.lines[0][1], std::string(63, 'y'));
    EXPECT_EQ(b.lines[1][0], "short");
    EXPECT_EQ(b.cut, 1);
}

TEST(PasteText, CsvFieldsDoubleTheirQuotes) {
    EXPECT_EQ(al::CsvField(""), "\"\"");
    EXPECT_EQ(al::CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(al::CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
}

}  // namespace
