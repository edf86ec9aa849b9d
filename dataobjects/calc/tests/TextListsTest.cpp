/*
 * Pins down the edge cases of the text splitters, the key and value parser and the nested map
 * lookup, mostly as tables of input and expected result. Output containers that start with old
 * content show that a call replaces what it is given.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dataobjects/core/TextLists.h"

using namespace tessor;
using Strings = std::vector<std::string>;

namespace {

// The piece count is the separator count plus one, so an empty text gives one empty piece. Quotes
// mean nothing to this splitter.
TEST(TextLists, PlainSplitKeepsEmptyPieces) {
    struct Case {
        const char* text;
        Strings expected;
    };
    for (const Case& c : {Case{"", {""}}, Case{"a,,b", {"a", "", "b"}}, Case{"a,", {"a", ""}},
                          Case{"\"a,b\"", {"\"a", "b\""}}}) {
        Strings out{"old"};
        SplitString(c.text, out, ',');
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

// A quote opens a quoted part only at the start of a piece, and one left open at the end of the
// text is accepted. Doubling is no escape: in "a""b" the second quote closes the part and the rest
// is taken as plain text, giving a"b".
TEST(TextLists, QuotedSplit) {
    struct Case {
        const char* text;
        bool quoting, drop;
        Strings expected;
    };
    for (const Case& c : {
             Case{"a,\"b,c\",d", true, false, {"a", "b,c", "d"}},
             Case{"a,\"b,c\",d", false, false, {"a", "\"b", "c\"", "d"}},
             Case{"\"x\\\"y\",z", true, false, {"x\\\"y", "z"}},  // escape kept inside quotes
             Case{"\"x\\\"y\",z", true, true, {"x\"y", "z"}},
             Case{"p\\,q", true, true, {"p\\", "q"}},  // outside quotes the escape is ordinary
             Case{"\"end\\", true, true, {"end"}},
             Case{"O\"Neil,\"b,c\"", true, true, {"O\"Neil", "b,c"}},  // a quote inside a word is ordinary
             Case{"\"a\"\"b\",c", true, true, {"a\"b\"", "c"}},
         }) {
        Strings out;
        SplitStringQuoted(c.text, out, ',', c.quoting, c.drop, '\\', '"');
        EXPECT_EQ(out, c.expected) << c.text << " drop " << c.drop;
    }
}

// A second = in a pair fails the whole list. An empty pair in the middle gives an empty key, but a
// trailing separator adds nothing; the first of two equal keys wins, and a key without = gets an
// empty value.
TEST(TextLists, KeyValueLists) {
    using Map = std::map<std::string, std::string>;
    struct Case {
        const char* text;
        bool ok;
        Map expected;
    };
    for (const Case& c : {
             Case{"x=1;y=2", true, {{"x", "1"}, {"y", "2"}}},
             Case{"x=1=2", false, {}},
             Case{"x=1;y=2;", true, {{"x", "1"}, {"y", "2"}}},
             Case{"x=1;;y=2", true, {{"", ""}, {"x", "1"}, {"y", "2"}}},
             Case{"x=1;x=2", true, {{"x", "1"}}},
             Case{"n=\"a;b=c\";m", true, {{"m", ""}, {"n", "a;b=c"}}},
             Case{"q=\"a\\\"b\"", true, {{"q", "a\\\"b"}}},
         }) {
        Map out{{"stale", "1"}};
        EXPECT_EQ(ParseKeyValueList(c.text, out, ';', '=', true, false), c.ok) << c.text;
        // After a failure the map's content is left open, so nothing may rely on it.
        if (c.ok) {
            EXPECT_EQ(out, c.expected) << c.text;
        }
    }
    std::map<std::string, std::string> out;
    ASSERT_TRUE(ParseKeyValueList("q=\"a\\\"b\"", out, ';', '=', true, true));
    EXPECT_EQ(out["q"], "a\"b");
}

// The last argument decides whether a missing key is created; without it the map stays untouched
// and the answer is null. The pointer leads into the map itself, so the 1.5 written through it is
// found again through outer[4].
TEST(TextLists, MapLookup) {
    std::map<int, std::map<int, double>> outer;
    EXPECT_EQ(MapLookup(outer, 4, false), nullptr);
    EXPECT_TRUE(outer.empty());
    auto* inner = MapLookup(outer, 4, true);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(outer.size(), 1u);
    *MapLookup(*inner, 2, true) = 1.5;
    EXPECT_EQ(*MapLookup(outer[4], 2, false), 1.5);
    EXPECT_EQ(MapLookup(*inner, 3, false), nullptr);
}

}  // namespace
