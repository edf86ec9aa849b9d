/*
 * Checks the text helpers of modString against fixed inputs and results, then runs modURL::OpenURL
 * against a fake opener. The text cases stand alone, while the URL cases share a fixture. It
 * writes a script named xdg-open into a temporary directory, puts that directory first on PATH and
 * names an output file through KB_URL_OUT. The opener is a separate process, so a test calls
 * OpenURL first and then Recorded, which waits for that file, reads it and deletes it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/core/modString.h"
#include "app/core/modURL.h"
#include "platform/oleaut/Collection.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Variant.h"
#include "platform/testing/TestHome.h"

namespace {

using modString::CompareBinary;
using modString::CompareText;

TEST(modStringTest, TrimNullCutsAtTheFirstNul) {
    // The length is passed because building from the literal alone would stop at the first NUL and
    // leave nothing to cut.
    EXPECT_EQ(modString::TrimNull(std::string("abc\0def\0", 8)), "abc");
    EXPECT_EQ(modString::TrimNull("abc"), "abc");
    EXPECT_EQ(modString::TrimNull(std::string("\0x", 2)), "");
}

// An empty prefix matches a text that has characters, but an empty text starts with nothing, not
// even the empty prefix. Text mode ignores case beyond ASCII too, so "äR" matches "Ärger".
TEST(modStringTest, StartsWith) {
    struct Row {
        const char* text;
        const char* prefix;
        int mode;
        bool expected;
    } rows[] = {
        {"abc", "ab", CompareBinary, true},   {"abc", "AB", CompareBinary, false},
        {"abc", "AB", CompareText, true},     {"abc", "", CompareBinary, true},
        {"", "", CompareBinary, false},       {"", "a", CompareText, false},
        {"ab", "abc", CompareBinary, false},  {"Ärger", "äR", CompareText, true},
        {"Ärger", "äR", CompareBinary, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(modString::StartsWith(r.text, r.prefix, r.mode), r.expected) << r.text << " / " << r.prefix;
}

// LeftOf cuts at the first delimiter and RightOfLast at the last; a true third argument keeps the
// delimiter in the result. A delimiter that is absent or empty gives back the whole text.
TEST(modStringTest, LeftOfAndRightOfLast) {
    EXPECT_EQ(modString::LeftOf("a=b=c", "="), "a");
    EXPECT_EQ(modString::LeftOf("a=b=c", "=", true), "a=");
    EXPECT_EQ(modString::LeftOf("abc", "x"), "abc");
    EXPECT_EQ(modString::LeftOf("abc", ""), "abc");
    EXPECT_EQ(modString::LeftOf("", "="), "");
    EXPECT_EQ(modString::RightOfLast("a\\b\\c.txt", "\\"), "c.txt");
    EXPECT_EQ(modString::RightOfLast("a\\b\\c.txt", "\\", true), "\\c.txt");
    EXPECT_EQ(modString::RightOfLast("abc", "x"), "abc");
    EXPECT_EQ(modString::RightOfLast("abc", ""), "abc");
}

TEST(modStringTest, TextBetween) {
    EXPECT_EQ(modString::TextBetween("a[b]c", "[", "]"), "b");
    EXPECT_EQ(modString::TextBetween("a[b]c", "[", ")"), "b]c");  // missing end marker: to the end
    EXPECT_EQ(modString::TextBetween("a[b]c", "(", "]"), "");     // missing start marker
    EXPECT_EQ(modString::TextBetween("a[b]c", "[", ""), "b]c");
    EXPECT_EQ(modString::TextBetween("", "[", "]"), "");
    // Positions start at 1. A search from 3 skips the bracket at 1 and finds the one at 4, giving
    // "y"; 7 is past the six characters and gives an empty text, not an error.
    EXPECT_EQ(modString::TextBetween("[x][y]", "[", "]", 3), "y");
    EXPECT_EQ(modString::TextBetween("[x][y]", "[", "]", 7), "");
    // Limit: the content start (3) and the end marker (4) must lie within it.
    EXPECT_EQ(modString::TextBetween("a[b]c", "[", "]", 1, 2), "");
    // With a limit, an end marker beyond it gives an empty text, unlike a marker that is missing
    // altogether, which reads to the end.
    EXPECT_EQ(modString::TextBetween("a[b]c", "[", "]", 1, 3), "");
    EXPECT_EQ(modString::TextBetween("a[b]c", "[", "]", 1, 4), "b");
    // Positions count characters, not bytes.
    EXPECT_EQ(modString::TextBetween("é[ü]ö[x]", "[", "]", 3), "x");
    // The closing bracket is character 4 but byte 6, so a limit counted in bytes would miss it.
    EXPECT_EQ(modString::TextBetween("é[ü]", "[", "]", 1, 4), "ü");
    // Caught by hand, not with EXPECT_THROW, so that the error number can be checked as well.
    try {
        modString::TextBetween("abc", "a", "c", 0);
        FAIL() << "start position 0 was accepted";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 5);
    }
}

// Fields count from 0. An index past the last field gives an empty text, the same as a field that
// is really empty, so the result alone does not tell them apart; a negative index throws.
TEST(modStringTest, GetField) {
    EXPECT_EQ(modString::GetField("abc", ",", 0), "abc");
    EXPECT_EQ(modString::GetField("abc", ",", 1), "");
    EXPECT_EQ(modString::GetField("a,,c", ",", 1), "");
    EXPECT_EQ(modString::GetField("a,,c", ",", 2), "c");
    EXPECT_EQ(modString::GetField("a::b::c", "::", 2), "c");
    EXPECT_EQ(modString::GetField("a,b,", ",", 2), "");
    EXPECT_EQ(modString::GetField("", ",", 0), "");
    EXPECT_THROW(modString::GetField("a", ",", -1), RuntimeError);
}

TEST(modStringTest, SplitWords) {
    using V = std::vector<std::string>;
    EXPECT_EQ(modString::SplitWords("  ab cd "), (V{"ab", "cd"}));
    EXPECT_EQ(modString::SplitWords("a b"), (V{"a", "b"}));
    // Here \b is the backspace character, which separates words as a space does, and a run of
    // separators counts as one.
    EXPECT_EQ(modString::SplitWords("a\b\bb\tc"), (V{"a", "b\tc"}));  // the tab is no separator
    EXPECT_TRUE(modString::SplitWords("").empty());
    EXPECT_TRUE(modString::SplitWords(" \b  ").empty());
}

TEST(modStringTest, StripCharsRemovesEveryOccurrence) {
    EXPECT_EQ(modString::StripChars("\"C:\\my \"data\"\\a.gtl\"", "\""), "C:\\my data\\a.gtl");
    EXPECT_EQ(modString::StripChars("ä-b-ä", "ä"), "-b-");
    // The second argument is a set of single characters, not a text to be found as a whole.
    EXPECT_EQ(modString::StripChars("a-b_c", "-_"), "abc");
    EXPECT_EQ(modString::StripChars("abc", ""), "abc");
}

TEST(modStringTest, RemoveEmptyItems) {
    using V = std::vector<std::string>;
    EXPECT_EQ(modString::RemoveEmptyItems(V{"", "a", "", "b", ""}), (V{"a", "b"}));
    EXPECT_TRUE(modString::RemoveEmptyItems(V{"", ""}).empty());
}

TEST(modStringTest, StripTags) {
    EXPECT_EQ(modString::StripTags("Hello <b>World</b>"), "Hello World");
    // White space after a tag goes with the tag, while the space before one stays.
    EXPECT_EQ(modString::StripTags("<p>\r\n\t  Text</p>"), "Text");
    // A stray > that follows a tag is dropped too; without a tag before it, as in "a > b", it is
    // kept.
    EXPECT_EQ(modString::StripTags("x<br>\r\n  <i> >y"), "xy");
    EXPECT_EQ(modString::StripTags("a > b"), "a > b");
    EXPECT_EQ(modString::StripTags("no tags"), "no tags");
}

TEST(modStringTest, IsLikeAnyOverArraysAndCollections) {
    auto arr = SafeArray::Create1D(vtVariant, 0, 2);
    arr->At(0) = Variant("[a");  // unusable: passed over
    arr->At(1) = Variant::Null();
    arr->At(2) = Variant("kW*");
    Variant patterns(arr);
    // The tested text is trimmed and case is ignored unless the third argument is true, so "  kwh
    // " fits "kW*".
    EXPECT_TRUE(modString::IsLikeAny("  kwh ", patterns));
    EXPECT_FALSE(modString::IsLikeAny("kwh", patterns, true));
    EXPECT_TRUE(modString::IsLikeAny("kWh", patterns, true));
    EXPECT_FALSE(modString::IsLikeAny("MWh", patterns));

    auto col = std::make_shared<Collection>();
    // A number in the list serves as a pattern through its text, "15".
    col->Add(Variant(int32_t(15)));
    col->Add(Variant("Demand ##"));
    EXPECT_TRUE(modString::IsLikeAny("15", Variant(col)));
    EXPECT_TRUE(modString::IsLikeAny("demand 42", Variant(col)));
    EXPECT_FALSE(modString::IsLikeAny("demand 4x", Variant(col)));
    EXPECT_FALSE(modString::IsLikeAny("15", Variant("15")));  // neither array nor collection
}

// A stand-in for xdg-open that records its arguments.
class modURLTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing_home::makeTempDir("url");
        out_ = dir_ + "/args";
        std::string script = dir_ + "/xdg-open";
        // The script writes the argument count and the first argument to a side file and then
        // renames it, so Recorded never finds a half-written file. The unnamed stream closes at
        // the end of this statement, before the script is run.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$KB_URL_OUT.tmp\"\nmv \"$KB_URL_OUT.tmp\" \"$KB_URL_OUT\"\n";
        ::chmod(script.c_str(), 0755);
        if (const char* p = std::getenv("PATH")) oldPath_ = p;
        // The old path stays behind the new directory because the script still needs mv from it.
        setenv("PATH", (dir_ + ":" + oldPath_).c_str(), 1);
        setenv("KB_URL_OUT", out_.c_str(), 1);
    }
    void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

    // The opener runs on its own; wait for what it recorded.
    std::string Recorded() {
        // Waits up to 1000 times 10 ms, about ten seconds; if nothing appears the result is an
        // empty text and the caller's comparison fails.
        for (int i = 0; i < 1000 && !std::filesystem::exists(out_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out_);
        std::stringstream ss;
        ss << in.rdbuf();
        std::filesystem::remove(out_);
        return ss.str();
    }

    std::string dir_, out_, oldPath_;
};

// OpenURL changes the caller's string to the address it opens. The recorded 1 shows that the
// blanks and the semicolon did not split the address into several arguments.
TEST_F(modURLTest, AddsTheSchemeAndPassesOneArgument) {
    std::string address = "www.example.com/a b;rm -rf x";
    EXPECT_TRUE(modURL::OpenURL(address));
    EXPECT_EQ(address, "http://www.example.com/a b;rm -rf x");
    EXPECT_EQ(Recorded(), "1\nhttp://www.example.com/a b;rm -rf x\n");
}

// The scheme is recognised whatever its case, and the address keeps its own spelling.
TEST_F(modURLTest, LeavesWebAddressesAsTheyAre) {
    std::string address = "HTTPS://Example.com/";
    EXPECT_TRUE(modURL::OpenURL(address));
    EXPECT_EQ(address, "HTTPS://Example.com/");
    EXPECT_EQ(Recorded(), "1\nHTTPS://Example.com/\n");
}

TEST_F(modURLTest, OtherSchemesBecomeWebAddresses) {
    std::string address = "file:///etc/passwd";
    EXPECT_TRUE(modURL::OpenURL(address));
    EXPECT_EQ(Recorded(), "1\nhttp://file:///etc/passwd\n");
}

TEST_F(modURLTest, FalseWhenNoOpenerCanBeStarted) {
    std::string empty = testing_home::makeTempDir("nopath");
    // PATH now holds just an empty directory, which hides both the script and any installed
    // opener. Recorded is not called, as it would wait its full time for nothing.
    setenv("PATH", empty.c_str(), 1);
    std::string address = "example.com";
    EXPECT_FALSE(modURL::OpenURL(address));
}

}  // namespace
