/*
 * Checks the wildcard matcher Like against a table of texts, patterns and case flags, then checks
 * that a malformed pattern raises a RuntimeError instead of giving a result.
 */
#include <gtest/gtest.h>

#include "platform/oleaut/Like.h"
#include "platform/oleaut/RuntimeError.h"

TEST(LikeTest, Table) {
    // ic asks for a match that ignores case. '?' takes one character, not one byte, so the
    // two-byte "é" matches it.
    struct Case { const char* text; const char* pattern; bool ic; bool match; } cases[] = {
        {"kWh", "kWh", false, true},   {"KWH", "kWh", false, false}, {"KWH", "kWh", true, true},
        {"P123", "P*", false, true},   {"abc", "a?c", false, true},  {"ac", "a?c", false, false},
        {"a1c", "a#c", false, true},   {"abc", "a#c", false, false}, {"b", "[a-c]", false, true},
        {"d", "[a-c]", false, false},  {"d", "[!a-c]", false, true}, {"", "*", false, true},
        {"aXbXc", "a*b*c", false, true}, {"abcb", "*b", false, true}, {"ab", "*c", false, false},
        {"*", "[*]", false, true},     {"é", "?", false, true},       {"Énergie", "é*", true, true},
    };
    for (auto& c : cases) EXPECT_EQ(Like(c.text, c.pattern, c.ic), c.match) << c.text << " " << c.pattern;
}

TEST(LikeTest, UnclosedBracketIsAnError) {
    try {
        Like("a", "[a");
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 93);
    }
}
