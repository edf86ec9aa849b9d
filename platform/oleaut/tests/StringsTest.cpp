/*
 * Checks the string functions on UTF-8 text, where positions start at 1 and count characters
 * rather than bytes. Most tests run a table that gives one row's arguments to a function, or to a
 * family such as Mid, Left and Right, and compare the text, position or parts that come back. The
 * search functions, Replace and Split share a compare mode, so accented letters appear under both
 * BinaryCompare and TextCompare. Refused arguments are gathered in one test that expects the same
 * error number from each call.
 */
#include <gtest/gtest.h>

#include "platform/oleaut/Strings.h"
#include "platform/testing/TestSupport.h"

using namespace vbstr;

TEST(StringsTest, TrimTakesBlanksUnlessToldOtherwise) {
    // chars is a set, not a sequence: "\r\n a\t" loses its line break, blank and tab in whatever
    // order they stand. With a blank as the set, tabs stay.
    struct Case { const char* text; const char* chars; const char* trim; const char* ltrim; const char* rtrim; } cases[] = {
        {"", " ", "", "", ""},
        {"   ", " ", "", "", ""},
        {"  a b  ", " ", "a b", "a b  ", "  a b"},
        {"\ta\t", " ", "\ta\t", "\ta\t", "\ta\t"},
        {"\r\n a\t", " \t\r\n", "a", "a\t", "\r\n a"},
        {" é ", " ", "é", "é ", " é"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Trim(c.text, c.chars), c.trim) << '"' << c.text << '"';
        EXPECT_EQ(LTrim(c.text, c.chars), c.ltrim) << '"' << c.text << '"';
        EXPECT_EQ(RTrim(c.text, c.chars), c.rtrim) << '"' << c.text << '"';
    }
}

TEST(StringsTest, CaseCoversEveryLetter) {
    EXPECT_EQ(LCase("ÉCOLE Kw"), "école kw");
    EXPECT_EQ(UCase("école kw"), "ÉCOLE KW");
    EXPECT_EQ(UCase(""), "");
}

TEST(StringsTest, PiecesCountCharacters) {
    // One length serves the three functions. The emoji takes four bytes but one position, so
    // Mid("a😀b", 2, 1) returns it whole. Lengths beyond the text are cut to what is there, and a
    // start past the end gives an empty text.
    struct Case { const char* text; long start, length; const char* mid; const char* left; const char* right; } cases[] = {
        // Mid(text, start, length), Left(text, length), Right(text, length)
        {"héllo", 2, 2, "él", "hé", "lo"},
        {"héllo", 1, 4, "héll", "héll", "éllo"},
        {"abc", 2, 99, "bc", "abc", "abc"},
        {"abc", 4, 1, "", "a", "c"},
        {"abc", 9, 2, "", "ab", "bc"},
        {"abc", 1, 0, "", "", ""},
        {"", 1, 3, "", "", ""},
        {"日本語テキスト", 3, 2, "語テ", "日本", "スト"},
        {"a😀b", 2, 1, "😀", "a", "b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Mid(c.text, c.start, c.length), c.mid) << c.text << ' ' << c.start << ' ' << c.length;
        EXPECT_EQ(Left(c.text, c.length), c.left) << c.text << ' ' << c.length;
        EXPECT_EQ(Right(c.text, c.length), c.right) << c.text << ' ' << c.length;
    }
    // Without a length, Mid runs to the end of the text.
    EXPECT_EQ(Mid("héllo", 2), "éllo");
    EXPECT_EQ(Mid("a😀b", 3), "b");
    EXPECT_EQ(Mid("abc", 4), "");
}

TEST(StringsTest, RefusedArgumentsRaiseError5) {
    // Mid("", 0, 0) shows that the start is checked even when there is nothing to take. -1 is a
    // legal count, limit and InStrRev start, so for those the refused negatives begin at -2. The
    // trailing 2 in InStr and 3 in Split are compare modes.
    const std::function<void()> calls[] = {
        [] { Mid("abc", 0); },
        [] { Mid("abc", -1, 1); },
        [] { Mid("abc", 1, -1); },
        [] { Mid("", 0, 0); },
        [] { Left("abc", -1); },
        [] { Right("abc", -1); },
        [] { InStr(0, "abc", "b"); },
        [] { InStr("abc", "b", 2); },
        [] { InStrRev("abc", "b", 0); },
        [] { InStrRev("abc", "b", -2); },
        [] { Replace("abc", "b", "x", 0); },
        [] { Replace("abc", "b", "x", 1, -2); },
        [] { Split("a b", " ", -2); },
        [] { Split("a b", " ", -1, 3); },
    };
    for (size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(testsupport::ErrorNumberOf(calls[i]), vberr::InvalidCall) << "call " << i;
}

TEST(StringsTest, InStr) {
    // An empty find text is found at start itself, up to one past the end: 4 in "abc" gives 4, and
    // 5 gives 0. An empty text gives 0 even for an empty find. The result counts from the
    // beginning of the text, not from start, so a search from 3 can return 3.
    struct Case { long start; const char* text; const char* find; int compare; long at; } cases[] = {
        {1, "abcabc", "bc", BinaryCompare, 2},
        {3, "abcabc", "bc", BinaryCompare, 5},
        {6, "abcabc", "bc", BinaryCompare, 0},
        {9, "abcabc", "bc", BinaryCompare, 0},
        {1, "", "", BinaryCompare, 0},
        {1, "", "a", BinaryCompare, 0},
        {1, "abc", "", BinaryCompare, 1},
        {4, "abc", "", BinaryCompare, 4},
        {5, "abc", "", BinaryCompare, 0},
        {1, "héllo", "l", BinaryCompare, 3},
        {1, "HÉLLO", "él", BinaryCompare, 0},
        {1, "HÉLLO", "él", TextCompare, 2},
        {3, "ÄbäB", "äb", TextCompare, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InStr(c.start, c.text, c.find, c.compare), c.at) << c.start << ' ' << c.text << ' ' << c.find;
    EXPECT_EQ(InStr("aXA", "xa", TextCompare), 2);
}

TEST(StringsTest, InStrRev) {
    // start is the last position a match may cover, and -1 stands for the end of the text. "bc" at
    // 5 also covers 6, so start 5 falls back to the match at 2. A start past the end gives 0, even
    // though "c" is in "abc". An empty find text returns start, or the length for -1.
    struct Case { const char* text; const char* find; long start; int compare; long at; } cases[] = {
        {"abcabc", "bc", -1, BinaryCompare, 5},
        {"abcabc", "bc", 6, BinaryCompare, 5},
        {"abcabc", "bc", 5, BinaryCompare, 2},  // the match must end by start
        {"abcabc", "bc", 1, BinaryCompare, 0},
        {"abc", "", -1, BinaryCompare, 3},
        {"abc", "", 2, BinaryCompare, 2},
        {"abc", "c", 4, BinaryCompare, 0},
        {"", "a", -1, BinaryCompare, 0},
        {"héllo", "l", -1, BinaryCompare, 4},
        {"ÀBÀB", "àb", -1, TextCompare, 3},
        {"ÀBÀB", "àb", 3, TextCompare, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InStrRev(c.text, c.find, c.start, c.compare), c.at) << c.text << ' ' << c.find << ' ' << c.start;
}

TEST(StringsTest, Replace) {
    // The result begins at start, so Replace("abc", ..., 3) can return at most what comes from
    // "c". Matches are taken left to right without overlap: "aaa" with "aa" to "b" gives "ba". A
    // count of 0 and an empty find text replace nothing, but start still cuts the text.
    struct Case { const char* text; const char* find; const char* with; long start, count; int compare; const char* out; } cases[] = {
        {"a.b.c", ".", "-", 1, -1, BinaryCompare, "a-b-c"},
        {"a.b.c", ".", "-", 3, -1, BinaryCompare, "b-c"},  // the text before start is dropped
        {"a.b.c", ".", "-", 1, 1, BinaryCompare, "a-b.c"},
        {"a.b.c", ".", "-", 1, 0, BinaryCompare, "a.b.c"},
        {"abc", "", "x", 1, -1, BinaryCompare, "abc"},
        {"abc", "", "x", 2, -1, BinaryCompare, "bc"},
        {"abc", "b", "", 1, -1, BinaryCompare, "ac"},
        {"abc", "b", "x", 3, -1, BinaryCompare, "c"},
        {"abc", "b", "x", 4, -1, BinaryCompare, ""},
        {"", "a", "b", 1, -1, BinaryCompare, ""},
        {"aaa", "aa", "b", 1, -1, BinaryCompare, "ba"},
        {"héllo", "l", "L", 3, -1, BinaryCompare, "LLo"},
        {"ÄbcäBC", "äb", "-", 1, -1, BinaryCompare, "ÄbcäBC"},
        {"ÄbcäBC", "äb", "-", 1, -1, TextCompare, "-c-C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Replace(c.text, c.find, c.with, c.start, c.count, c.compare), c.out) << c.text << ' ' << c.start;
}

TEST(StringsTest, SplitAndJoin) {
    using V = std::vector<std::string>;
    // limit is the largest number of parts, and the last part keeps the rest undivided: limit 2
    // turns "a,b,,c" into "a" and "b,,c". An empty text gives no parts at all, while a lone
    // delimiter gives two empty ones.
    struct Case { const char* text; const char* delimiter; long limit; int compare; V parts; } cases[] = {
        {"a,b,,c", ",", -1, BinaryCompare, {"a", "b", "", "c"}},
        {"a,", ",", -1, BinaryCompare, {"a", ""}},
        {",", ",", -1, BinaryCompare, {"", ""}},
        {"", ",", -1, BinaryCompare, {}},
        {"abc", "", -1, BinaryCompare, {"abc"}},
        {"a b  c", " ", -1, BinaryCompare, {"a", "b", "", "c"}},
        {"a,b,,c", ",", 2, BinaryCompare, {"a", "b,,c"}},
        {"a,b,,c", ",", 1, BinaryCompare, {"a,b,,c"}},
        {"a,b,,c", ",", 0, BinaryCompare, {}},
        {"a→b→c", "→", -1, BinaryCompare, {"a", "b", "c"}},
        {"aXbxc", "x", -1, BinaryCompare, {"aXb", "c"}},
        {"aXbxc", "x", -1, TextCompare, {"a", "b", "c"}},
        {"aÉbéc", "é", -1, TextCompare, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Split(c.text, c.delimiter, c.limit, c.compare), c.parts) << c.text << ' ' << c.limit;
        // Splitting and joining at every delimiter gives the text back.
        if (c.limit == -1 && c.compare == BinaryCompare && *c.delimiter) {
            // Other rows cannot promise this: limit 0 drops the text, and a TextCompare split
            // forgets the case of the delimiter, so "aXbxc" would come back as "axbxc".
            EXPECT_EQ(Join(c.parts, c.delimiter), c.text);
        }
    }
    EXPECT_EQ(Split("a b"), (V{"a", "b"}));
    EXPECT_EQ(Join({}, ","), "");
    EXPECT_EQ(Join({"a", "", "b"}, ", "), "a, , b");
    EXPECT_EQ(Join({"a", "b"}), "a b");
}

TEST(Strings, Utf16BothWays) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    // The literals are broken after some hex escapes because an escape takes in every hex digit
    // that follows: "\x9fe" would be one escape, not a byte and an "e".
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"St\xc3\xb6\xc3\x9f" "e", u"St\u00f6\u00dfe"},
        {"\xe2\x82\xac 5", u"\u20ac 5"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},  // a surrogate pair
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToUtf16(c.utf8), c.utf16) << c.utf8;
        // The length is a count of 16-bit units, so the surrogate pair passes 2 for its one
        // character.
        EXPECT_EQ(FromUtf16(c.utf16.data(), c.utf16.size()), c.utf8) << c.utf8;
    }
    // A stray continuation byte stands for itself; a sequence cut short by the end too.
    EXPECT_EQ(ToUtf16("a\x80" "b"), u"a\u0080b");
    // 0xC3 announces a second byte that is not there. It must come out as U+00C3, neither dropped
    // nor completed from beyond the end.
    EXPECT_EQ(ToUtf16("a\xc3"), u"a\u00c3");
}
