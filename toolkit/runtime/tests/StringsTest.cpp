/*
 * Checks the toolkit's string, command-line and path functions against small sets of inputs and
 * expected results. Some functions keep state between calls, which fixes the order of lines within
 * a test: the tokenizer goes on from its state object, and the switches are read back after the
 * parse that set them. Changing directory acts on the whole process, so the test that does it goes
 * back afterwards. The path tests create real files in temporary directories.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <limits>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/testing/TestHome.h"
#include "toolkit/runtime/tk.h"

namespace {

TEST(Strings, BoundedCopiesAndCompares) {
    char buf[8];
    memset(buf, 'x', sizeof buf);
    // A count of 3 copies no terminator, so the fourth byte keeps its x. A count of 4 takes in the
    // terminator of "abc".
    tk_strncpy(buf, "abc", 3);
    EXPECT_EQ(std::string(buf, 4), "abcx");
    tk_strncpy(buf, "abc", 4);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(tk_strncpy(nullptr, "a", 1), nullptr);
    strcpy(buf, "ab");
    EXPECT_EQ(tk_strncat(buf, "cdef", 2), buf);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_EQ(tk_strncat(buf, "x", 0), nullptr);

    // A compare ends at the count or at the end of the strings, whichever comes first. A count of
    // 0 gives -1 rather than equality.
    struct Row {
        const char *a, *b;
        int n, expected;
    } rows[] = {{"abc", "abd", 2, 0}, {"abc", "abd", 3, -1}, {"abc", "ab", 5, 1}, {"abc", "abc", 0, -1},
                {"ab", "ab", 9, 0}};
    for (const Row& r : rows) EXPECT_EQ(tk_strncmp(r.a, r.b, r.n), r.expected) << r.a << r.b << r.n;
    EXPECT_EQ(tk_strnicmp("abc", "ABD", 3), -1);
    EXPECT_EQ(tk_strnicmp("ABC", "abc", 3), 0);
    EXPECT_EQ(tk_strncmp(nullptr, "a", 1), -1);
    // Equality needs both strings to reach the stop character together; what follows it is not
    // compared. A third argument of 1 ignores case.
    EXPECT_EQ(tk_strcmp_until("ab,x", "ab;y", 0, ','), -1);
    EXPECT_EQ(tk_strcmp_until("ab,x", "ab,y", 0, ','), 0);
    EXPECT_EQ(tk_strcmp_until("AB,x", "ab,y", 1, ','), 0);
    EXPECT_EQ(tk_strcmp_until("b", "a", 0, 0), 1);
}

TEST(Strings, Searches) {
    const char* t = "XaBc";
    EXPECT_EQ(tk_strstr_case(t, "abc", 1), t + 1);
    EXPECT_EQ(tk_strstr_case(t, "abc", 0), nullptr);
    EXPECT_EQ(tk_strstr_case("abcd", "abxd", 0), nullptr);
    // The search starts at the pattern's first character: an empty pattern has none.
    EXPECT_EQ(tk_strstr_case(t, "", 0), nullptr);
    EXPECT_EQ(tk_strstr_case(t, "", 1), nullptr);
    // Unlike strchr in the C library, this does not find the terminator.
    EXPECT_EQ(tk_strchr("abc", 0), nullptr);
    const char* s = "a.b.c";
    EXPECT_EQ(tk_strrchr(s, '.'), s + 3);
    const char* u = "xYz";
    EXPECT_EQ(tk_strchr_case(u, 'y', 1), u + 1);
    EXPECT_EQ(tk_strchr_case(u, 'y', 0), nullptr);
}

TEST(Strings, TokenizerRows) {
    char token[64];
    // The state carries the place in the text and the token buffer. The first call passes the
    // text; later calls pass null to go on.
    TK_TOKEN_STATE st{nullptr, token};
    char text[] = "a, \"b,c\", d";
    std::string got;
    for (char* p = tk_next_token(0xC0000000u, text, &st, ","); p; p = tk_next_token(0xC0000000u, nullptr, &st, ","))
        got += std::string("[") + p + "]";
    EXPECT_EQ(got, "[a][b,c][d]");

    // The low byte of the flags, 0x5C, is the backslash, the escape character here.
    char esc[] = "a\\,b,c";
    got.clear();
    for (char* p = tk_next_token(0x2000005Cu, esc, &st, ","); p; p = tk_next_token(0x2000005Cu, nullptr, &st, ","))
        got += std::string("[") + p + "]";
    EXPECT_EQ(got, "[a,b][c]");

    // A second escape escapes the character after it, even a third escape.
    struct Row {
        const char* text;
        const char* tokens;
    };
    // With two backslashes before the comma, both are dropped and the comma is kept as text. With
    // three, the second protects the third, so one backslash stays and the comma splits. A lone
    // backslash at the end is dropped.
    const Row rows[] = {
        {"a\\\\,b", "[a,b]"},
        {"a\\\\\\,b", "[a\\][b]"},
        {"a\\\\\\\\,b", "[a\\,b]"},
        {"a\\", "[a]"},
    };
    for (const Row& r : rows) {
        std::string text = r.text;
        got.clear();
        for (char* p = tk_next_token(0x2000005Cu, text.data(), &st, ","); p;
             p = tk_next_token(0x2000005Cu, nullptr, &st, ","))
            got += std::string("[") + p + "]";
        EXPECT_EQ(got, r.tokens) << r.text;
    }

    char empty[] = "a,,b,";
    got.clear();
    for (char* p = tk_next_token(0, empty, &st, ","); p; p = tk_next_token(0, nullptr, &st, ","))
        got += std::string("[") + p + "]";
    // Empty tokens are kept, even after the last comma, but an empty text has no token at all.
    EXPECT_EQ(got, "[a][][b][]");
    char none[] = "";
    EXPECT_EQ(tk_next_token(0, none, &st, ","), nullptr);
}

TEST(Strings, TrimAndDigits) {
    char a[] = "  x\t";
    EXPECT_STREQ(tk_trim(a), "x");
    char b[] = "   ";
    EXPECT_STREQ(tk_trim(b), "");
    // Zero sets no limit on decimal places, hence INT_MAX. For 1.0, 2^-52 is about 2.2e-16, which
    // leaves 15 places. For 1e17 the product is about 22, so the count is negative.
    EXPECT_EQ(tk_double_digits(0.0), INT_MAX);
    EXPECT_EQ(tk_double_digits(1.0), 15);
    EXPECT_EQ(tk_double_digits(1000.0), 12);
    EXPECT_LT(tk_double_digits(1e17), 0);
    EXPECT_EQ(tk_float_digits(1.0f), 6);
}

// Where |x| x 2^-52 leaves the range of normal doubles the answer still follows
// the magnitude; infinite and NaN values keep no decimal place at all.
TEST(Strings, DigitsAtTheEdgesOfTheRange) {
    struct Case {
        double x;
        int32_t want;
    };
    // The finite values follow -log10(|x| * 2^-52), rounded down: 2e-310 gives about 309.70 +
    // 15.65 = 325.35, so 325.
    const Case cases[] = {
        {2e-310, 325},                                    // subnormal: the product underflows to 0
        {-2e-310, 325},
        {std::numeric_limits<double>::denorm_min(), 338},  // 4.9e-324
        {std::numeric_limits<double>::min(), 323},        // 2.2e-308
        {1e-300, 315},
        {std::numeric_limits<double>::infinity(), INT_MIN},
        {-std::numeric_limits<double>::infinity(), INT_MIN},
        {std::numeric_limits<double>::quiet_NaN(), INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(tk_double_digits(c.x), c.want) << c.x;
    EXPECT_EQ(tk_float_digits(std::numeric_limits<float>::denorm_min()), 51);
    EXPECT_EQ(tk_float_digits(std::numeric_limits<float>::infinity()), INT_MIN);
    EXPECT_EQ(tk_float_digits(std::numeric_limits<float>::quiet_NaN()), INT_MIN);
}

TEST(Strings, StringList) {
    char** list = tk_strlist_set(nullptr, 1, 3, "hello");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], nullptr);
    EXPECT_STREQ(list[1], "hello");
    char* storage = list[1];
    // The shorter text is written into the block that held "hello", so the pointer stays the same.
    tk_strlist_set(list, 1, 3, "hi");
    EXPECT_EQ(list[1], storage);  // reused
    EXPECT_STREQ(list[1], "hi");
    tk_strlist_free(list, 3);
    tk_strlist_free(nullptr, 3);
}

TEST(Strings, CommandLine) {
    char text[] = "prog -ForceMono file.dat";
    // The switch is cut out in place, and each word that remains is followed by a space, hence the
    // one at the end.
    tk_parse_switches(text);
    EXPECT_EQ(tk_get_switches(), 2);
    EXPECT_STREQ(text, "prog file.dat ");
    char16_t w[] = u"-capturemode x";
    EXPECT_EQ(tk_parse_switches_w(w), 14);
    // A new parse replaces the earlier switches instead of adding to them.
    EXPECT_EQ(tk_get_switches(), 1);
    EXPECT_EQ(std::u16string(w), u"x ");
    char args[] = "a \"b c\" d";
    char* argv[5];
    EXPECT_EQ(tk_split_args(2, args, argv, 5), 3);
    EXPECT_STREQ(argv[0], "a");
    EXPECT_STREQ(argv[1], "b c");
    EXPECT_STREQ(argv[2], "d");
    EXPECT_EQ(tk_split_args(3, args, argv, 5), -1);
    char16_t wa[] = u"'x y' z";
    char16_t* wv[4];
    EXPECT_EQ(tk_split_args_w(2, wa, wv, 4), 2);
    EXPECT_EQ(std::u16string(wv[0]), u"x y");
}

TEST(Strings, ResolvePathRows) {
    // Climbing above the root gives null when more path follows, but a lone .. at the root is kept
    // as text. D:z is on another drive, so the base is ignored; c:z is on the base's drive,
    // whatever the letter's case, and is taken relative to the base.
    struct Row {
        const char *base, *path, *expected;
    } rows[] = {
        {"C:\\data", "..\\x\\.\\y", "C:\\x\\y"},
        {"C:\\", "..\\x", nullptr},
        {"C:\\", "..", "C:\\.."},
        {"C:\\data", "D:z", "D:\\z"},
        {"C:\\data", "c:z", "C:\\data\\z"},
        {"C:\\data", "\\\\srv\\share\\f", "\\\\srv\\share\\f"},
        {"C:\\data\\sub", "\\top", "C:\\top"},
        {"C:/data", "a/b", "C:\\data\\a\\b"},
        {"C:\\data", "", "C:\\data"},
        {"/home/u", "../v/./w", "/home/v/w"},
        {"/home/u", "/etc/x", "/etc/x"},
        {"/", "..", "/.."},
        {"/", "../x", nullptr},
    };
    char out[512];
    for (const Row& r : rows) {
        char* got = tk_resolve_path(r.base, r.path, out, 0);
        if (!r.expected) {
            EXPECT_EQ(got, nullptr) << r.base << " " << r.path;
        } else {
            ASSERT_NE(got, nullptr) << r.base << " " << r.path;
            EXPECT_STREQ(got, r.expected) << r.base << " " << r.path;
        }
    }
    EXPECT_EQ(tk_resolve_path("C:\\", "1:x", out, 0), nullptr);
}

TEST(Strings, FullPathAndSearch) {
    std::string dir = testing_home::makeTempDir("paths");
    std::ofstream(dir + "/f.txt") << "x";
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(tk_change_dir(dir.c_str(), 0), 1);
    char out[4096];
    ASSERT_NE(tk_full_path("f.txt", out), nullptr);
    EXPECT_EQ(std::string(out), dir + "/f.txt");
    EXPECT_EQ(tk_full_path("missing.txt", out), nullptr);
    ASSERT_EQ(tk_change_dir(cwd, 0), 1);
    EXPECT_EQ(tk_change_dir("a:b:c", 0), 0);
    // Entries are separated by semicolons, and a directory that does not exist is passed over.
    std::string list = "/nonexistent;" + dir;
    const char* found = tk_search_path(list.c_str(), "f.txt");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found), dir + "/f.txt");
    EXPECT_EQ(tk_make_dir((dir + "/new").c_str(), 0), 0);
    EXPECT_EQ(tk_make_dir((dir + "/new").c_str(), 0), -1);
}

TEST(Strings, CheckPathCodes) {
    // Mode 0 judges the name alone: 2 for a reserved name, a forbidden character, an empty path or
    // a drive that is not a letter.
    EXPECT_EQ(tk_check_path("c:\\con\\x", 0), 2);
    EXPECT_EQ(tk_check_path("c:\\a<b", 0), 2);
    EXPECT_EQ(tk_check_path("c:\\ok\\name", 0), 0);
    EXPECT_EQ(tk_check_path("", 0), 2);
    EXPECT_EQ(tk_check_path("1:\\x", 0), 2);
    std::string dir = testing_home::makeTempDir("check");
    std::string file = dir + "/here.txt";
    std::ofstream(file) << "x";
    EXPECT_EQ(tk_check_path(file.c_str(), 2), 0);
    // Adding 4 gives a missing file the code 1 when its directory exists; with 2 alone the code is
    // 4.
    EXPECT_EQ(tk_check_path((dir + "/missing").c_str(), 2 | 4), 1);
    EXPECT_EQ(tk_check_path((dir + "/missing").c_str(), 2), 4);
    EXPECT_EQ(tk_check_path(file.c_str(), 1), 5);
    EXPECT_EQ(tk_check_path((dir + "/new.txt").c_str(), 1), 0);
    EXPECT_NE(access((dir + "/new.txt").c_str(), F_OK), 0);  // the test file is gone again
}

// Names the other system forbids are ordinary file names here: trying them
// for reading or writing asks the file system only.
TEST(Strings, CheckPathTakesLegalPosixNamesForReadAndWrite) {
    const std::string dir = testing_home::makeTempDir("posixnames");
    for (const char* name : {"a:b.txt", "con", "x<y>|\"z"}) {
        const std::string file = dir + "/" + name;
        SCOPED_TRACE(name);
        // This has to run before the file is made: mode 1 gives 0 while the name is free and 5
        // once the file exists.
        EXPECT_EQ(tk_check_path(file.c_str(), 1), 0) << "can be created";
        std::ofstream(file) << "x";
        EXPECT_EQ(tk_check_path(file.c_str(), 2), 0) << "exists";
        EXPECT_EQ(tk_check_path(file.c_str(), 1), 5) << "exists, readable and writable";
        EXPECT_EQ(tk_check_path(file.c_str(), 0), 2) << "the name check keeps its rules";
    }
    EXPECT_EQ(tk_check_path((dir + "/con/missing").c_str(), 2 | 4), 4) << "no such directory";
    EXPECT_EQ(tk_check_path("", 2), 2);
    EXPECT_EQ(tk_check_path(nullptr, 1), 2);
}

TEST(Strings, SetExtensionRows) {
    char a[32] = "report";
    // Flag 0 adds an extension only where there is none, and flag 1 replaces it. The leading dot
    // is optional, and the result points just past the dot. A null extension removes the old one
    // even with flag 0.
    tk_set_extension(a, "txt", 0);
    EXPECT_STREQ(a, "report.txt");
    char b[32] = "report.old";
    tk_set_extension(b, "txt", 0);
    EXPECT_STREQ(b, "report.old");
    char* at = tk_set_extension(b, ".txt", 1);
    EXPECT_STREQ(b, "report.txt");
    EXPECT_STREQ(at, "txt");
    tk_set_extension(b, nullptr, 0);
    EXPECT_STREQ(b, "report");
}

}  // namespace
