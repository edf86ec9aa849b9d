/*
 * Checks the printf-like and scanf-like calls of tk.h by comparing the text, the returned counts
 * and the stored values. Output cases mostly go through F, which formats into a stack buffer and
 * hands back a string; the sized, resource and stream calls are made directly so that their
 * answers can be compared too. The expected numbers assume the en_US numeric locale, which is
 * shared state: the test that changes it does so through a guard that sets it back. The last part
 * covers the typed wrappers of TkFormat.h.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/testing/TestHome.h"
#include "platform/testing/TestSupport.h"
#include "toolkit/runtime/tk.h"

namespace {

template <typename... A>
std::string F(const char* format, A... args) {
    // tk_sprintf is given no size, so a result must stay under 2048 bytes with its terminator;
    // longer texts need tk_snprintf and a buffer of their own.
    char buf[2048];
    tk_sprintf(buf, format, args...);
    return buf;
}

// Sets the numeric locale for one scope. The destructor sets en_US and not the locale found
// before, so a nested guard would not bring back the outer one.
struct NumericLocale {
    explicit NumericLocale(const char* name) { tk_set_numeric_locale(name); }
    ~NumericLocale() { tk_set_numeric_locale("en_US"); }
};

TEST(Formatter, SizedFormsTerminateWithinTheSizeAndAnswerTheFullLength) {
    char buf[8];
    memset(buf, 'x', sizeof buf);
    // Size 5 leaves room for four characters and the terminator, yet the answer is 7, the length
    // the whole text would need. An answer at or above the size therefore means the text was cut.
    EXPECT_EQ(tk_snprintf(buf, 5, "%s", "abcdefg"), 7);
    EXPECT_STREQ(buf, "abcd");
    // Index 5 is the first byte outside the given size; the fill from memset must still be there.
    EXPECT_EQ(buf[5], 'x');
    EXPECT_EQ(tk_snprintf(buf, 5, "%s", "abc"), 3);
    EXPECT_STREQ(buf, "abc");
}

TEST(Formatter, IntegerRows) {
    struct Row {
        const char* format;
        int32_t value;
        const char* expected;
    } rows[] = {
        {"%,d", 1234567, "1,234,567"}, {"%,d", 123, "123"},      {"%,d", -1234, "-1,234"},
        {"%.5d", -42, "-0042"},        {"%05d", -42, "-0042"},   {"%-5d|", 42, "42   |"},
        {"%#x", 255, "0xff"},          {"%#X", 255, "0XFF"},     {"%#x", 0, "0"},
        {"%#o", 8, "010"},             {"%+d", 5, "+5"},         {"% d", 5, " 5"},
        {"%+u", 5, "5"},               {"%hd", 0x18000, "-32768"}, {"%hu", 0x18000, "32768"},
        {"%ld", -7, "-7"},             {"%D", 2147483647, "2147483647"}, {"%.0d", 0, ""},
        {"%5.3d", 7, "  007"},         {"%c", 'A', "A"},         {"%5%", 0, "%"},
    };
    // Every value travels as a 32-bit integer, so %hd must cut it itself: 0x18000 keeps its low
    // half 0x8000, which is -32768 signed and 32768 with %hu. In "%.5d" the precision counts the
    // sign, so -42 gives -0042, where standard C would write -00042.
    for (const Row& r : rows) EXPECT_EQ(F(r.format, r.value), r.expected) << r.format;
    EXPECT_EQ(F("%p", reinterpret_cast<void*>(0x1234)), "1234");
    // This value does not fit the signed field of the rows, hence the separate unsigned call.
    EXPECT_EQ(F("%X", static_cast<uint32_t>(0xDEADBEEF)), "DEADBEEF");
}

// Several rows differ from the C library on purpose of the expected text: exact halves round away
// from zero (0.125 gives 0.13, 0.5 gives 1), a negative value that rounds to zero loses its sign,
// and a plain %g keeps 1.0000001 whole instead of cutting it to six digits. Replacing the
// formatter by the system's printf would break these rows.
TEST(Formatter, FloatingRows) {
    struct Row {
        const char* format;
        double value;
        const char* expected;
    } rows[] = {
        {"%e", 1.5, "1.500000e+00"},   {"%e", 1e100, "1.000000e+100"}, {"%g", 100000, "100000"},
        {"%g", 1000000, "1e+06"},      {"%g", 0.0001, "0.0001"},       {"%g", 0.00001, "1e-05"},
        {"%g", 999999.5, "1000000"},   {"%g", 1.0000001, "1.0000001"}, {"%.1f", 9.96, "10.0"},
        {"%.2f", 0.125, "0.13"},       {"%.2f", -0.001, "0.00"},       {"%f", 1.5, "1.500000"},
        {"%$.2f", -1234.5, "-$1,234.50"}, {"%.0f", 0.5, "1"},          {"%E", 12345.678, "1.234568E+04"},
        {"%10.3f", 3.14159, "     3.142"}, {"%-8.1f|", 2.25, "2.3     |"}, {"%08.2f", -1.5, "-0001.50"},
        {"%g", 0.0, "0"},              {"%#.3g", 1.0, "1.00"},         {"%e", 0.0, "0.000000e+00"},
        {"%.3e", 123456789.0, "1.235e+08"}, {"%e", 0.00012345, "1.234500e-04"}, {"%,.2f", 1234567.891, "1,234,567.89"},
    };
    for (const Row& r : rows) EXPECT_EQ(F(r.format, r.value), r.expected) << r.format << " " << r.value;
}

TEST(Formatter, TextsAndNulls) {
    EXPECT_EQ(F("%s", static_cast<const char*>(nullptr)), "(null)");
    EXPECT_EQ(F("%ls", static_cast<const char16_t*>(nullptr)), "(null)");
    EXPECT_EQ(F("%ls", u"Gr\u00fc\u00dfe"), "Grüße");
    const char16_t bad[] = {u'a', 0xD800, u'b', 0};
    // 0xD800 is half of a surrogate pair and 'b' cannot complete it. One such unit replaces the
    // whole text, including the valid letters around it.
    EXPECT_EQ(F("%ls", bad), "(bad)");
    EXPECT_EQ(F("%.2s|%5s|%-5s|", "abcdef", "ab", "ab"), "ab|   ab|ab   |");
    int32_t n = 0;
    EXPECT_EQ(F("abc%n", &n), "abc");
    // %n writes nothing to the output and stores the number of characters produced so far.
    EXPECT_EQ(n, 3);
    EXPECT_EQ(F("%r%T|"), "|");  // without the underscore: nothing, no argument
}

TEST(Formatter, WideTextLongerThanTheConversionBuffer) {
    std::u16string w(3000, u'\u00e9');
    std::string out(8000, 'x');
    // Each of the 3000 characters takes two bytes in UTF-8, so 6000 bytes are expected; that is
    // more than F can hold.
    EXPECT_EQ(tk_snprintf(out.data(), 8000, "%ls", w.c_str()), 6000);
    EXPECT_EQ(strlen(out.c_str()), 6000u);
    EXPECT_EQ(out.substr(0, 4), "\u00e9\u00e9");
}

TEST(Formatter, DateLiterals) {
    // The whole part counts days from 30 December 1899 and the fraction is the time of day, so .5
    // is noon.
    const double d = 38362.5;  // 10 January 2005 12:00
    // The middle of the name picks the shape and the ending tells the argument's type: ODT takes a
    // double, while STM, STS, SDT and TM take pointers to structures. An S before the shape adds
    // the braces and quotes of a date literal.
    EXPECT_EQ(F("%_T_STS_ODT", d), "{ts '2005-01-10 12:00:00'}");
    EXPECT_EQ(F("%_T_S_TS_ODT", d), "{ts '2005-01-10 12:00:00'}");
    EXPECT_EQ(F("%_T_DT_ODT", d), "2005-01-10");
    EXPECT_EQ(F("%_T_SDT_ODT", d), "{d '2005-01-10'}");
    EXPECT_EQ(F("%_T_YMD_ODT", d), "20050110");
    EXPECT_EQ(F("%_T_M/D/Y_H:N_ODT", d), "01/10/2005 12:00");
    EXPECT_EQ(F("%_T_YMD_HN_ODT", d), "200501101200");
    // 61 seconds as a fraction of a day move noon to 12:01:01.
    EXPECT_EQ(F("%_T_HNS_ODT", d + 1.0 / 86400 * 61), "120101");
    // An unknown shape puts the message into the output and takes no argument; the unread "_ODT"
    // then follows as ordinary text.
    EXPECT_EQ(F("%_T_X_ODT"), "(bad format: _T_[S](DT|TM|TS)_(ODT|SDT|STS|STM))_ODT");
    TK_TIME_STRUCT t{13, 5, 9};
    EXPECT_EQ(F("%_T_S_TM_STM", &t), "{t '13:05:09'}");
    // A time structure holds no date, so the date comes out as zeros.
    EXPECT_EQ(F("%_T_DT_STM", &t), "0000-00-00");
    TK_TIMESTAMP_STRUCT ts{1999, 12, 31, 23, 59, 58, 0};
    EXPECT_EQ(F("%_T_TS_STS", &ts), "1999-12-31 23:59:58");
    TK_DATE_STRUCT ds{2024, 2, 29};
    EXPECT_EQ(F("%_T_D.M.Y_SDT", &ds), "29.02.2024");
    struct tm tmv {};
    // struct tm counts years from 1900 and months from 0, so 101 and 6 mean July 2001.
    tmv.tm_year = 101;
    tmv.tm_mon = 6;
    tmv.tm_mday = 4;
    EXPECT_EQ(F("%_T_DT_TM", &tmv), "2001-07-04");
    // The width stands between the percent sign and _T: ten characters of date get two blanks in
    // front.
    EXPECT_EQ(F("%12_T_DT_ODT|", d), "  2005-01-10|");
    EXPECT_EQ(F("rid=%ld AND datestart >= %_T_S_TS_ODT", 42, d),
              "rid=42 AND datestart >= {ts '2005-01-10 12:00:00'}");
}

TEST(Formatter, StringResourcesResolveAgainstTheModule) {
    static const TK_RESOURCE table[] = {{TK_RT_STRING, 1105, nullptr, "Unknown function", -1}};
    // The address of this static serves as the module handle, which keeps it distinct from any
    // other live object's address.
    static int anchor;
    TK_MODULE m = &anchor;
    tk_add_module_resources(m, table, 1);
    char buf[128];
    tk_sprintf_res(m, buf, "Unknown channel '%s' -- %_r.", "kw1", 1105u);
    EXPECT_STREQ(buf, "Unknown channel 'kw1' -- Unknown function.");
    tk_sprintf(buf, "[%_r]", 1105u);  // without a module: nothing
    EXPECT_STREQ(buf, "[]");
    // The id is still taken: the arguments after it keep their places.
    tk_sprintf(buf, "[%_r|%d|%d]", 1105u, 7, 8);
    EXPECT_STREQ(buf, "[|7|8]");
    tk_snprintf(buf, sizeof buf, "%_r%d", 1105u, 8);
    EXPECT_STREQ(buf, "8");
}

TEST(Formatter, NumericLocaleTakesItsCharactersFromIcu) {
    NumericLocale de("de_DE");
    EXPECT_EQ(F("%.1f", 2.5), "2,5");
    EXPECT_EQ(F("%,.2f", 1234.5), "1.234,50");
    float f = 0;
    // Scanning follows the same numeric locale as formatting, so the comma is read as the decimal
    // sign.
    EXPECT_EQ(tk_sscanf("2,5", "%f", &f), 1);
    EXPECT_FLOAT_EQ(f, 2.5f);
}

TEST(Formatter, DescriptorStreamsEndLinesWithLfCr) {
    // A folder of the test's own: a file another user left in /tmp cannot be opened.
    std::string path = testing_home::makeTempDir("stream") + "/tkstream.txt";
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    TK_STREAM s{nullptr, 0, nullptr, 2, fd};
    // The answer counts the two characters of the text, although three bytes reach the descriptor.
    EXPECT_EQ(tk_fprintf(&s, "a\n"), 2);
    EXPECT_TRUE(s.flag & 4);
    char bytes[4] = {};
    // Asking for four bytes and getting three proves that nothing follows the LF CR pair; pread
    // leaves the descriptor's position alone.
    ASSERT_EQ(pread(fd, bytes, 4, 0), 3);
    EXPECT_EQ(std::string(bytes, 3), std::string("a\n\r"));
    // Writing and reading share one descriptor and so one position, which must go back to the
    // start before the scan.
    lseek(fd, 0, SEEK_SET);
    TK_STREAM r{nullptr, 0, nullptr, 1, fd};
    char c1 = 0, c2 = 0;
    EXPECT_EQ(tk_fscanf(&r, "%c%c", &c1, &c2), 2);
    EXPECT_EQ(c1, 'a');
    EXPECT_EQ(c2, '\n');
    close(fd);
    TK_STREAM ro{nullptr, 0, nullptr, 1, -1};
    EXPECT_EQ(tk_fprintf(&ro, "x"), -1);
}

TEST(Scanner, Rows) {
    int32_t a = 0, b = 0;
    char s[32] = {};
    EXPECT_EQ(tk_sscanf("12 abc", "%d %s", &a, s), 2);
    EXPECT_EQ(a, 12);
    EXPECT_STREQ(s, "abc");
    EXPECT_EQ(tk_sscanf("", "%d", &a), -1);
    // A mismatch with input left answers 0, while input that ends before anything is stored
    // answers -1.
    EXPECT_EQ(tk_sscanf("x", "%d", &a), 0);
    // The width stops the first number after two digits, and the second conversion goes on from
    // there with 345.
    EXPECT_EQ(tk_sscanf("12345", "%2d%d", &a, &b), 2);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 345);
    EXPECT_EQ(tk_sscanf("ab,7", "%[^,],%d", s, &a), 2);
    EXPECT_STREQ(s, "ab");
    EXPECT_EQ(a, 7);
    EXPECT_EQ(tk_sscanf("ff 17", "%x %o", &a, &b), 2);
    EXPECT_EQ(a, 255);
    EXPECT_EQ(b, 15);
    int16_t h = 0;
    EXPECT_EQ(tk_sscanf("-5", "%hd", &h), 1);
    EXPECT_EQ(h, -5);
    double d = 0;
    EXPECT_EQ(tk_sscanf("1.5e3", "%lf", &d), 1);
    EXPECT_EQ(d, 1500.0);
    EXPECT_EQ(tk_sscanf("a5", "a%*d"), -1);  // the input ended with nothing stored
    EXPECT_EQ(tk_sscanf("a5 ", "a%*d "), 0);
    EXPECT_EQ(tk_sscanf("7/x", "%d/%d", &a, &b), 1);
    EXPECT_EQ(tk_sscanf("7", "%d/", &a), 1);
    EXPECT_EQ(tk_sscanf("abc", "%[a-b]", s), 1);
    EXPECT_STREQ(s, "ab");
    // A bracket that comes first in the set is a member of it and does not close it.
    EXPECT_EQ(tk_sscanf("]x", "%[]]", s), 1);
    EXPECT_STREQ(s, "]");
    EXPECT_EQ(tk_sscanf("5%", "%d%%", &a), 1);
    // a conversion that fails still takes its destination: the next one keeps its own
    a = -1;
    s[0] = 0;
    // %d fails at the dot without using it up, and scanning goes on: %s reads the whole text from
    // the same place. Standard C would stop at the failed conversion and answer 0.
    EXPECT_EQ(tk_sscanf(".,7", "%d %s", &a, s), 1);
    EXPECT_EQ(a, -1);
    EXPECT_STREQ(s, ".,7");
}

}  // namespace

#include "toolkit/runtime/TkFormat.h"

namespace {

TEST(CheckedFormat, WrappersPassThirtyTwoBitValuesAndTimes) {
    char buf[128];
    int32_t rid = 42;
    int16_t channel = 3;
    float half = 0.5f;
    EXPECT_EQ(tk::Snprintf(buf, sizeof buf, "rid=%ld AND channel=%hd AND f=%.1f", rid, channel, half), 30);
    EXPECT_STREQ(buf, "rid=42 AND channel=3 AND f=0.5");
    tk::Snprintf(buf, sizeof buf, "%_T_TS_TT", tk::Time64{0});
    // Time 0 is midnight UTC on 1 January 1970, so the text holds only where local time is five
    // hours behind UTC.
    EXPECT_STREQ(buf, "1969-12-31 19:00:00");  // local time of the tests' zone
    int32_t a = 0;
    double d = 0;
    EXPECT_EQ(tk::Sscanf("7 2.5", "%d %lf", &a, &d), 2);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(d, 2.5);
    // %ld reads 32 bits here, so a wider argument must be stopped while compiling.
    static_assert(!tk::kFormatArg<int64_t>, "64-bit integers are refused");
    static_assert(!tk::kFormatArg<long>, "C longs are refused");
    static_assert(tk::kFormatArg<const char*>);
}

}  // namespace
