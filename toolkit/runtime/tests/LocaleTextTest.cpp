/*
 * Checks how texts become numbers and dates and how dates become text under different locales. A
 * successful read answers a set of bits telling what the text contained, and a failure answers a
 * negative code; the check calls also take the bits they allow and refuse others. Locale id 0
 * follows the program's current locale, which the tests set through LocaleGuard, and another id
 * picks its own rules for that call. Expected dates come from TextDate, which uses the library's
 * own conversion.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/testing/TestSupport.h"
#include "toolkit/runtime/tk.h"

namespace {

using testsupport::LocaleGuard;

// Builds the day number for a date, with seconds left at 0. The conversion's answer is not
// checked, so pass real dates only.
double TextDate(int y, int m, int d, int hh = 0, int mm = 0) {
    // The casts are required: braces do not accept an int variable for a 16-bit field.
    TK_TIMESTAMP_STRUCT ts{static_cast<int16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d),
                           static_cast<uint16_t>(hh), static_cast<uint16_t>(mm), 0, 0};
    double out = 0;
    tk_timestamp_to_date(&ts, &out);
    return out;
}

TEST(LocaleText, NumbersInEnglish) {
    LocaleGuard en("en_US");
    double v = 0;
    int32_t dec = -1;
    const char* end = nullptr;
    const char* t = "1,234.50";
    // Bit 0x0002 reports thousands separators and 0x0008 decimals. The decimals are counted as
    // written, so the closing zero makes two, and the end pointer stands behind all eight
    // characters.
    EXPECT_EQ(tk_text_to_double(t, &v, &end, &dec, 0), 0x0002 | 0x0008);
    EXPECT_EQ(v, 1234.5);
    EXPECT_EQ(dec, 2);
    EXPECT_EQ(end, t + 8);
    // The third argument is the set of allowed bits. The refusals in these tests are -200 less the
    // number of the refused bit: 0x0002 is bit 1, hence -201, and the currency bit 0x0004 below
    // gives -202.
    EXPECT_EQ(tk_wtext_check_double(u"1,234.50", &v, 0x0008, 0, &dec, 0), -201);
    EXPECT_EQ(tk_wtext_check_double(u"1,234.50", &v, 0x000A, 0, &dec, 0), 0x000A);

    // Parentheses make the value negative but are reported by a bit of their own, not by the minus
    // bit 0x0100.
    EXPECT_EQ(tk_text_to_double("(12)", &v, nullptr, nullptr, 0), 0x0010);
    EXPECT_EQ(v, -12);
    EXPECT_EQ(tk_text_to_double("5%", &v, nullptr, nullptr, 0), 0x4000);
    const char* w = "42 apples";
    int32_t r = tk_text_to_double(w, &v, &end, nullptr, 0);
    EXPECT_TRUE(r & 0x2000);
    // Reading stops behind the digits; the blank and the word stay for the caller, and bit 0x2000
    // tells that text is left.
    EXPECT_EQ(end, w + 2);
    EXPECT_EQ(tk_text_check_double("$5", &v, 0, 0, nullptr, 0), -202);
    EXPECT_EQ(tk_text_to_double("$5", &v, nullptr, nullptr, 0), 0x0004);
    EXPECT_EQ(tk_text_to_double("-1.5e3", &v, nullptr, nullptr, 0), 0x0100 | 0x0008 | 0x0001);
    EXPECT_EQ(v, -1500);
    // A text without a number and a null pointer share -1, a byte that is not valid UTF-8 gives
    // -5, and a value out of range gives -6.
    EXPECT_EQ(tk_text_to_double("abc", &v, nullptr, nullptr, 0), -1);
    EXPECT_EQ(tk_text_to_double(nullptr, &v, nullptr, nullptr, 0), -1);
    EXPECT_EQ(tk_text_to_double("\xff", &v, nullptr, nullptr, 0), -5);
    EXPECT_EQ(tk_text_to_double("1e999", &v, nullptr, nullptr, 0), -6);
    // Even with the range error a value is stored, the largest finite double.
    EXPECT_EQ(v, 1.7976931348623157e308);
}

TEST(LocaleText, IntegerRangesClamp) {
    LocaleGuard en("en_US");
    int16_t s = 0;
    EXPECT_EQ(tk_text_to_short("40000", &s, nullptr, nullptr, 0), -6);
    EXPECT_EQ(s, 32767);
    uint32_t u = 5;
    // Starting u at 5 shows that the failed call really writes the nearest value the type can
    // hold.
    EXPECT_EQ(tk_text_to_uint("-1", &u, nullptr, nullptr, 0), -6);
    EXPECT_EQ(u, 0u);
    int32_t i = 0;
    EXPECT_EQ(tk_text_to_int("2.5", &i, nullptr, nullptr, 0), 0x0008);
    EXPECT_EQ(i, 3);  // rounded half up
    // Halves go up, not away from zero: -2.5 becomes -2. The answer joins the minus bit 0x0100 and
    // the decimals bit 0x0008.
    EXPECT_EQ(tk_text_to_int("-2.5", &i, nullptr, nullptr, 0), 0x0108);
    EXPECT_EQ(i, -2);
    uint16_t us = 0;
    EXPECT_EQ(tk_text_check_ushort("65535", &us, 0, 0), 0);
    EXPECT_EQ(us, 65535);
    // Leading blanks are bit 12, 0x1000, which gives -212 when it is not allowed.
    EXPECT_EQ(tk_text_check_int(" 7", &i, 0, 0), -212);  // leading blanks not allowed
    EXPECT_EQ(tk_text_check_int(" 7", &i, 0x1000, 0), 0x1000);
}

TEST(LocaleText, DecimalsBeyondPrecision) {
    LocaleGuard en("en_US");
    float f = 0;
    int32_t dec = 0;
    int32_t r = tk_text_check_float("0.1234567890123456789", &f, 0x0008, 0, &dec, 0);
    EXPECT_EQ(dec, 19);
    // Nineteen decimals are more than a float can hold, which the answer reports with 0x2000000.
    // Passing that same bit in the allowed set, as the next call does, turns the report into the
    // error -110.
    EXPECT_EQ(r, 0x0008 | 0x2000000);
    EXPECT_EQ(tk_text_check_float("0.1234567890123456789", &f, 0x0008 | 0x2000000, 0, &dec, 0), -110);
    double d = 0;
    // Bit 0x1000000 puts the next argument in force as a limit on decimals: three exceed the 2
    // given here, while the two below pass.
    EXPECT_EQ(tk_text_check_double("1.234", &d, 0x0008 | 0x1000000, 2, &dec, 0), -111);
    EXPECT_EQ(tk_text_check_double("1.23", &d, 0x0008 | 0x1000000, 2, &dec, 0), 0x0008);
}

// Without a value pointer the check still measures what a double holds of
// the value read (a large value keeps fewer decimals than 15).
TEST(LocaleText, CheckDoubleWithoutValuePointerAnswersAsWithOne) {
    for (const char* t : {"123456789012.12345", "1.5", "0.1234567890123456789", "99999999999999.99"}) {
        SCOPED_TRACE(t);
        double d = 0;
        int32_t withDec = 0, withoutDec = 0;
        const int32_t with = tk_text_check_double(t, &d, 0x0008, 0, &withDec, 0);
        EXPECT_EQ(tk_text_check_double(t, nullptr, 0x0008, 0, &withoutDec, 0), with);
        EXPECT_EQ(withoutDec, withDec);
        // Copying byte by byte into 16-bit units is correct because these texts are plain ASCII.
        std::u16string w(t, t + std::strlen(t));
        EXPECT_EQ(tk_wtext_check_double(w.c_str(), nullptr, 0x0008, 0, nullptr, 0), with);
    }
    // Twelve digits before the point and five after make 17, more than the 15 or so a double
    // keeps, although five decimals alone would be few.
    EXPECT_EQ(tk_text_check_double("123456789012.12345", nullptr, 0x0008, 0, nullptr, 0), 0x0008 | 0x2000000);
    EXPECT_EQ(tk_text_check_double("123456789012.12345", nullptr, 0x0008 | 0x2000000, 0, nullptr, 0), -110);
}

TEST(LocaleText, NumbersInGerman) {
    LocaleGuard de("de_DE");
    double v = 0;
    int32_t dec = 0;
    EXPECT_EQ(tk_text_to_double("1.234,5", &v, nullptr, &dec, 0), 0x0002 | 0x0008);
    EXPECT_EQ(v, 1234.5);
    EXPECT_EQ(dec, 1);
    // a locale named by its Windows id stays what it is while the program's changes
    const TK_LCID us = 1033;
    EXPECT_EQ(tk_text_to_double("1,234.5", &v, nullptr, nullptr, us), 0x0002 | 0x0008);
    EXPECT_EQ(v, 1234.5);
    // Passing an id must not switch the program's own locale.
    EXPECT_EQ(Locale::Current().name, "de_DE");
}

TEST(LocaleText, DatesInEnglish) {
    LocaleGuard en("en_US");
    double v = 0;
    // English reads the month first, and the two-digit year 05 means 2005. Bit 0x0020 in the next
    // answer marks a year written with four digits.
    EXPECT_EQ(tk_text_to_date("3/4/05", &v, nullptr, 0, 0), 0x0001 | 0x0004);
    EXPECT_EQ(v, TextDate(2005, 3, 4));
    EXPECT_EQ(tk_text_to_date("3/4/1905", &v, nullptr, 0, 0), 0x0001 | 0x0004 | 0x0020);
    EXPECT_EQ(tk_text_to_date("10:30 PM", &v, nullptr, 0, 0), 0x0002 | 0x0008);
    // Half past ten in the evening is 22.5 hours, and 22.5 / 24 = 0.9375.
    EXPECT_EQ(v, 0.9375);
    EXPECT_EQ(tk_text_to_date("24:00", &v, nullptr, 0, 0), 0x0002 | 0x1000);
    // 24:00 is a full day, not midnight at the start, and has the bit 0x1000 to tell it apart.
    EXPECT_EQ(v, 1.0);
    EXPECT_EQ(tk_text_to_date("3/4/2005 10:15:30", &v, nullptr, 0, 0), 0x1 | 0x2 | 0x4 | 0x10 | 0x20);
    // Bit 0x40 reports that the time came before the date; 0x80 further down does the same for a
    // PM in front of its time.
    EXPECT_EQ(tk_text_to_date("10:15 3/4/05", &v, nullptr, 0, 0), 0x1 | 0x2 | 0x4 | 0x40);
    // 10:15 is not an exact binary fraction of a day, so the comparison leaves a small tolerance.
    EXPECT_NEAR(v, TextDate(2005, 3, 4, 10, 15), 1e-9);
    EXPECT_EQ(tk_text_to_date("PM 1:05", &v, nullptr, 0, 0), 0x2 | 0x8 | 0x80);
    // A time without a date falls on day 0, which is 30 December 1899.
    EXPECT_NEAR(v, TextDate(1899, 12, 30, 13, 5), 1e-9);
    // A date that is well formed but not in the calendar gives -3, while a text without any date
    // gives -1.
    EXPECT_EQ(tk_text_to_date("2/30/2005", &v, nullptr, 0, 0), -3);
    EXPECT_EQ(tk_text_to_date("hello", &v, nullptr, 0, 0), -1);
    const char* t = " 3/4/05 x";
    const char* end = nullptr;
    EXPECT_EQ(tk_text_to_date(t, &v, &end, 0.5, 0), 0x1 | 0x4 | 0x100 | 0x200 | 0x400);
    EXPECT_EQ(v, TextDate(2005, 3, 4) + 0.5);  // the default time
    // The end pointer counts the leading blank and the six characters of the date, and leaves the
    // blank and the x unread.
    EXPECT_EQ(end, t + 7);
    // Here a bit is a demand: 0x1000000 insists on a date and 0x2000000 on a time, with -100 and
    // -101 when it is missing. The 0xFFFF lets the ordinary bits through.
    EXPECT_EQ(tk_text_check_date("10:30", &v, 0x1000000 | 0xFFFF, nullptr, 0, 0), -100);
    EXPECT_EQ(tk_text_check_date("3/4/05", &v, 0x2000000 | 0xFFFF, nullptr, 0, 0), -101);
    // The four-digit year is bit 5, which 0x0005 leaves out, hence -205.
    EXPECT_EQ(tk_text_check_date("3/4/1905", &v, 0x0005, nullptr, 0, 0), -205);
}

TEST(LocaleText, DatesInGerman) {
    LocaleGuard de("de_DE");
    double v = 0;
    // German puts the day first, so 4.3. is 4 March.
    EXPECT_EQ(tk_text_to_date("4.3.2005 14:30", &v, nullptr, 0, 0), 0x1 | 0x2 | 0x4 | 0x20);
    EXPECT_NEAR(v, TextDate(2005, 3, 4, 14, 30), 1e-9);
    char buf[64];
    ASSERT_GT(tk_format_date(buf, sizeof buf, TextDate(2005, 3, 4, 14, 30), 0x1 | 0x2 | 0x4, 0), 0);
    EXPECT_STREQ(buf, "04.03.2005 14:30");
}

// Each Windows locale id reads and writes by its own rules, whatever the
// program's locale; the default ids are the user's; an id that names no
// locale fails as a missing locale does.
TEST(LocaleText, WindowsLocaleIds) {
    LocaleGuard en("en_US");
    // The day texts are chosen so that the order of the parts matters: 3/4/05 is 4 March for id
    // 1033 but 3 April for 2057, and id 1041 starts with the year.
    struct Case {
        TK_LCID id;
        const char* number;  // 1234.5 written the locale's way
        const char* date;    // 5 May 2005, short form
        const char* dayText; // read as a date
        double day;
    } cases[] = {
        {1031, "1.234,5", "05.05.2005", "3.4.05", TextDate(2005, 4, 3)},
        {0x10407, "1.234,5", "05.05.2005", "3.4.05", TextDate(2005, 4, 3)},  // German with its phone-book sort
        {1033, "1,234.5", "5/5/2005", "3/4/05", TextDate(2005, 3, 4)},
        {2057, "1,234.5", "05/05/2005", "3/4/05", TextDate(2005, 4, 3)},
        {1041, "1,234.5", "2005/05/05", "05/3/4", TextDate(2005, 3, 4)},
        {0, "1,234.5", "5/5/2005", "3/4/05", TextDate(2005, 3, 4)},
        {0x400, "1,234.5", "5/5/2005", "3/4/05", TextDate(2005, 3, 4)},
        {0x800, "1,234.5", "5/5/2005", "3/4/05", TextDate(2005, 3, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        double v = 0;
        int32_t dec = 0;
        EXPECT_EQ(tk_text_to_double(c.number, &v, nullptr, &dec, c.id), 0x0002 | 0x0008);
        EXPECT_EQ(v, 1234.5);
        EXPECT_EQ(dec, 1);
        char buf[64];
        EXPECT_GT(tk_format_date(buf, sizeof buf, TextDate(2005, 5, 5), 0x1 | 0x4, c.id), 0);
        EXPECT_STREQ(buf, c.date);
        EXPECT_EQ(tk_text_to_date(c.dayText, &v, nullptr, 0, c.id), 0x0001 | 0x0004);
        EXPECT_EQ(v, c.day);
    }
    // Ids Windows knows no locale for: a language with a sublanguage of
    // nobody's, a reserved one, bits beyond the sort order.
    for (TK_LCID id : {TK_LCID(0x3039), TK_LCID(0xFFFF), TK_LCID(0x7FFFFFFF)}) {
        SCOPED_TRACE(id);
        double v = 0;
        // Number calls answer -5 for such an id and date calls -1, although the texts themselves
        // are readable.
        EXPECT_EQ(tk_text_to_double("12", &v, nullptr, nullptr, id), -5);
        EXPECT_EQ(tk_text_check_int("12", nullptr, 0xFFFF, id), -5);
        EXPECT_EQ(tk_text_to_date("3/4/05", &v, nullptr, 0, id), -1);
        // The buffer starts with a letter so that the failing call is seen to empty it.
        char buf[64] = "x";
        EXPECT_EQ(tk_format_date(buf, sizeof buf, TextDate(2005, 5, 5), 0x1 | 0x2 | 0x4, id), 0);
        EXPECT_STREQ(buf, "");
        char16_t wide[64];
        EXPECT_EQ(tk_wformat_date(wide, 64, TextDate(2005, 5, 5), 0x1 | 0x4, id), 0);
    }
}

TEST(LocaleText, DateTexts) {
    LocaleGuard en("en_US");
    char buf[128];
    // midnight as 24:00 of the day before, on the 24-hour clock
    ASSERT_GT(tk_format_date(buf, sizeof buf, TextDate(2005, 5, 5), 0x1 | 0x2 | 0x4 | 0x1000, 0), 0);
    EXPECT_STREQ(buf, "5/4/2005 24:00");
    // 0x8 asks for the 12-hour clock with its AM or PM, and 0x10 in the next call adds the
    // seconds.
    tk_format_date(buf, sizeof buf, TextDate(2005, 5, 5, 22, 30), 0x1 | 0x2 | 0x4 | 0x8, 0);
    EXPECT_STREQ(buf, "5/5/2005 10:30 PM");
    tk_format_date(buf, sizeof buf, TextDate(2005, 5, 5, 9, 5), 0x2 | 0x10, 0);
    EXPECT_STREQ(buf, "09:05:00");  // 24-hour clock in a 12-hour locale: two digits each
    EXPECT_EQ(tk_format_date(buf, sizeof buf, 0.0, 0x1 | 0x2, 0), 0);
    EXPECT_STREQ(buf, "");  // day 0 and midnight: nothing without the force flags
    // Day 0 normally counts as no date at all; 0x1000000 makes it appear.
    tk_format_date(buf, sizeof buf, 0.0, 0x1 | 0x4 | 0x1000000, 0);
    EXPECT_STREQ(buf, "12/30/1899");
    int32_t n = tk_format_date(buf, 9, TextDate(2005, 1, 1), 0x1 | 0x4, 0);  // "1/1/2005" exactly fits
    EXPECT_EQ(n, 9);
    // A buffer that is too small gives 0 rather than a shortened date.
    EXPECT_EQ(tk_format_date(buf, 5, TextDate(2005, 1, 1), 0x1 | 0x4, 0), 0);
    char16_t wide[64];
    EXPECT_EQ(tk_wformat_date(wide, 64, TextDate(2005, 1, 1), 0x1 | 0x4, 0), 9);  // with its terminator
    EXPECT_EQ(std::u16string(wide), u"1/1/2005");
}

TEST(LocaleText, DateRanges) {
    LocaleGuard en("en_US");
    // The day before 1 January, so that base + n is January n.
    double base = TextDate(2005, 1, 1) - 1;
    double dates[] = {base + 1, base + 2, base + 3, base + 7, base + 7.4};
    char buf[1024];
    int32_t n = tk_format_date_ranges(dates, 5, buf, sizeof buf);
    // Neighbouring days join into one range, and 7 and 7.4 are the same day at different times, so
    // it appears once.
    EXPECT_STREQ(buf, "1/1/2005-1/3/2005, 1/7/2005");
    // This count leaves out the terminator, unlike the one of tk_format_date.
    EXPECT_EQ(n, static_cast<int32_t>(strlen(buf)));
    EXPECT_EQ(tk_format_date_ranges(dates, 0, buf, sizeof buf), 0);
    EXPECT_EQ(tk_format_date_ranges(dates, 5, nullptr, 10), 0);
    char small[12];
    // The text does not fit 12 bytes. The answer reaches the buffer size as the sign of that, and
    // what was written is still terminated.
    int32_t cut = tk_format_date_ranges(dates, 5, small, sizeof small);
    EXPECT_GE(cut, static_cast<int32_t>(sizeof small));  // a full buffer means cut off
    EXPECT_LT(strlen(small), sizeof small);
}

TEST(LocaleText, NumberCheck) {
    LocaleGuard en("en_US");
    // The second argument picks one kind of number and is not a set of bits: 1 accepts thousands
    // separators, 2 refuses them but takes a sign, decimals and outer blanks, 4 refuses a minus,
    // and 3 is no kind, so even 12 fails.
    EXPECT_EQ(tk_text_is_number("1,234.5", 1), 1);
    EXPECT_EQ(tk_text_is_number("1,234.5", 2), 0);
    EXPECT_EQ(tk_text_is_number(" -12.5 ", 2), 1);
    EXPECT_EQ(tk_text_is_number("125", 4), 1);
    EXPECT_EQ(tk_text_is_number("-125", 4), 0);
    EXPECT_EQ(tk_text_is_number("12x", 1), 0);
    EXPECT_EQ(tk_text_is_number("12", 3), 0);
}

}  // namespace
