/*
 * Checks the cell text holder as a text and as a number with a maker index. Each test compares
 * what a cell reads after copying, moving, assigning and clearing.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/grid/CellText.h"

using grid::CellText;

TEST(CellText, KeepsShortAndLongTexts) {
    // The lengths 22, 23 and 24 step across the 23-byte mark, with the empty text and a long one
    // at the ends.
    for (size_t n : {0u, 1u, 22u, 23u, 24u, 100u}) {
        std::string s(n, 'x');
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
        CellText t(s);
        EXPECT_EQ(t.view(), s) << n;
        EXPECT_EQ(t.empty(), n == 0);
        CellText copy = t;
        EXPECT_EQ(copy.view(), s);
        CellText moved = std::move(copy);
        EXPECT_EQ(moved.view(), s);
        // A moved-from cell must be empty, which is more than std::string promises.
        EXPECT_TRUE(copy.empty());
        t.assign("short");
        EXPECT_EQ(t.view(), "short");
        t.assign(s);
        EXPECT_EQ(t.view(), s);
        t.clear();
        EXPECT_TRUE(t.empty());
    }
}

TEST(CellText, SurvivesVectorGrowthAndHoldsZeroBytes) {
    std::vector<CellText> v;
    // No reserve is made, so growth relocates cells of every length from 0 to 39.
    for (int i = 0; i < 1000; ++i) v.emplace_back(std::string(static_cast<size_t>(i % 40), 'a' + i % 26));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(v[static_cast<size_t>(i)].view().size(), static_cast<size_t>(i % 40));
    // The explicit length 3 keeps the bytes after the zero.
    std::string z("a\0b", 3);
    CellText t(z);
    EXPECT_EQ(t.view(), z);
}

TEST(CellText, HoldsAValueUntilATextReplacesIt) {
    CellText t("a text longer than twenty-three bytes");
    t.setValue(-12.75, 7);
    EXPECT_TRUE(t.hasValue());
    // A cell holding a value counts as filled although its view is empty, so callers must ask
    // hasValue before relying on the view.
    EXPECT_FALSE(t.empty());
    EXPECT_EQ(t.view(), "");
    EXPECT_EQ(t.value(), -12.75);
    EXPECT_EQ(t.maker(), 7u);
    CellText copy = t;
    EXPECT_TRUE(copy.hasValue());
    EXPECT_EQ(copy.value(), -12.75);
    CellText moved = std::move(copy);
    EXPECT_EQ(moved.maker(), 7u);
    EXPECT_TRUE(copy.empty());
    moved.setMaker(2);
    EXPECT_EQ(moved.maker(), 2u);
    moved.assign("-12.75");
    EXPECT_FALSE(moved.hasValue());
    EXPECT_EQ(moved.view(), "-12.75");
    t.clear();
    EXPECT_TRUE(t.empty());
    EXPECT_FALSE(t.hasValue());
}
