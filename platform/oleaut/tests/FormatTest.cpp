/*
 * Pins down the text Format produces for dates, numbers, strings and special values. Each test
 * sets a LocaleGuard before formatting, since separators, names and named formats depend on the
 * locale. Most then hand Check a table of value, picture and expected text; the week test calls
 * Format directly to pass its extra arguments.
 */
#include <gtest/gtest.h>

#include "platform/testing/TestSupport.h"

#include "platform/oleaut/Format.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/Variant.h"

namespace {

using testsupport::LocaleGuard;

// The date counts whole days and the time is a fraction of a day, so noon on 7 March 2005 is
// 38418.5.
Variant D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return Variant::Date(oledate::DateSerial(y, mo, d) + oledate::TimeSerial(h, mi, s));
}

struct Row {
    Variant value;
    const char* format;
    const char* expect;
};

// All rows share one assertion line, so the picture is printed to identify a failing row;
// EXPECT_EQ lets the remaining rows still run.
void Check(const std::vector<Row>& rows) {
    for (const Row& r : rows) EXPECT_EQ(Format(r.value, r.format), r.expect) << "format \"" << r.format << "\"";
}

}  // namespace

// Monday 7 March 2005 15:04:05.
TEST(FormatTest, DatePicturesUnderUsSettings) {
    LocaleGuard g("en_US");
    Variant t = D(2005, 3, 7, 15, 4, 5);
    // The token m means month except after an hour, where it means minutes. An AM/PM or A/P marker
    // switches h to twelve hours, so 15 becomes 3 and 0 becomes 12. For "w ww q y", Monday is day
    // 2 of a Sunday-based week and 7 March is day 31 + 28 + 7 = 66.
    Check({
        {t, "YYYY-MM-DD HH:NN:SS", "2005-03-07 15:04:05"},
        {t, "ddd mmm d, yyyy h:NnAMPM", "Mon Mar 7, 2005 3:04PM"},
        {D(2005, 3, 7, 9, 30), "ddd mmm d, yyyy h:NnAMPM", "Mon Mar 7, 2005 9:30AM"},
        {t, "mm/dd/yyyy hh:mm:00", "03/07/2005 15:04:00"},
        {t, "mm/dd/yyyy hh:mm:ss", "03/07/2005 15:04:05"},
        {t, "yyyymmdd", "20050307"},
        {t, "fyyyymmdd", "f20050307"},
        {t, "yyyymmddhhnnss", "20050307150405"},
        {t, "MMMM YYYY", "March 2005"},
        {t, "mmm yyyy", "Mar 2005"},
        {t, " (DD MMMM YYYY)", " (07 March 2005)"},
        {t, "dddd mmmm d, yyyy", "Monday March 7, 2005"},
        {t, "MMMM d", "March 7"},
        {t, "d, yyyy", "7, 2005"},
        {t, "m/d/yy", "3/7/05"},
        {t, "ddddd", "3/7/2005"},
        {t, "dddddd", "Monday, March 7, 2005"},
        {t, "ttttt", "3:04:05 PM"},
        {t, "h:mm AM/PM", "3:04 PM"},
        {t, "h:mm am/pm", "3:04 pm"},
        {t, "h A/P", "3 P"},
        {D(2005, 3, 7, 0, 4), "hh a/p", "12 a"},
        {t, "h:m:s", "15:4:5"},
        {t, "w ww q y", "2 11 1 66"},
        {t, "\\d\\a\\y d \"of\" m", "day 7 of 3"},
        {t, "Medium Time", "03:04 PM"},
        {D(2005, 3, 7), "Medium Time", "12:00 AM"},
        {t, "Short Date", "3/7/2005"},
        {t, "Long Date", "Monday, March 7, 2005"},
        {t, "Medium Date", "07-Mar-05"},
        {t, "Long Time", "3:04:05 PM"},
        {t, "Short Time", "15:04"},
        {t, "General Date", "3/7/2005 3:04:05 PM"},
        {D(2005, 3, 7), "general date", "3/7/2005"},
        {Variant(38418.5), "yyyy-mm-dd hh:nn", "2005-03-07 12:00"},  // numbers read as dates
        {Variant("March 7, 2005"), "yyyymmdd", "20050307"},        // texts that read as dates
        {Variant("no date"), "yyyymmdd", "no date"},
    });
}

TEST(FormatTest, WeekTokensFollowTheirArguments) {
    LocaleGuard g("en_US");
    // 1 January 2005 is a Saturday.
    EXPECT_EQ(Format(D(2005, 1, 1), "ww"), "1");
    EXPECT_EQ(Format(D(2005, 1, 2), "ww"), "2");
    // The Monday week from 27 December to 2 January has only two days in 2005, so it still counts
    // as week 53 of 2004.
    EXPECT_EQ(Format(D(2005, 1, 1), "ww", 2, 2), "53");  // Monday weeks, first four-day week
    EXPECT_EQ(Format(D(2005, 1, 3), "ww", 2, 2), "1");
    // The first full week begins Sunday 2 January; 1 January closes the last week of 2004.
    EXPECT_EQ(Format(D(2005, 1, 8), "ww", 1, 3), "1");
    EXPECT_EQ(Format(D(2005, 1, 9), "ww", 1, 3), "2");
    // The first full week of 2004 begins Sunday 4 January, so week 52 begins 26 December and still
    // holds 1 January.
    EXPECT_EQ(Format(D(2005, 1, 1), "ww", 1, 3), "52");
    // With Monday as first day, Monday is 1; the next check omits the argument and counts from
    // Sunday.
    EXPECT_EQ(Format(D(2005, 3, 7), "w", 2), "1");
    EXPECT_EQ(Format(D(2005, 3, 6), "w"), "1");
}

TEST(FormatTest, NumberPicturesUnderUsSettings) {
    LocaleGuard g("en_US");
    // A trailing comma divides by 1000, so 1234567 becomes 1234.567 and rounds to 1235. Rounding
    // can carry into the exponent: 99999 gives 1.00E+05, not 10.00E+04. A negative section
    // supplies its own sign, as in (5), while an empty one falls back to the first section with a
    // minus. Null takes the fourth section, or yields no text without one. Multiplying 1e307 by
    // 100 for "%" overflows a double.
    Check({
        {Variant(5), "00hr:", "05hr:"},
        {Variant(6), "00min:", "06min:"},
        {Variant(7), "00sec", "07sec"},
        {Variant(7), "00", "07"},
        {Variant(123), "00", "123"},
        {Variant(7), "##", "7"},
        {Variant(11), "##", "11"},
        {Variant(0), "##", ""},
        {Variant(123.4567), "000000000000000.000", "000000000000123.457"},
        {Variant(-2.5), "000000000000000.000", "-000000000000002.500"},
        {Variant(1234.5), "0.00", "1234.50"},
        {Variant(0.125), "0.00", "0.13"},  // half away from zero
        {Variant(-0.001), "0.00", "0.00"},
        {Variant(1234567.891), "#,##0", "1,234,568"},
        {Variant(0.4), "#,##0", "0"},
        {Variant(-1234.5), "#,##0.00", "-1,234.50"},
        {Variant(-1234.5), "$#,##0.00", "-$1,234.50"},
        {Variant(1234567), "0,", "1235"},
        {Variant(1.5), "0.0#", "1.5"},
        {Variant(1.25), "0.0#", "1.25"},
        {Variant(0.5), "#.##", ".5"},
        {Variant(1.5), ".00", "1.50"},
        {Variant(123456789), "000-00-0000", "123-45-6789"},
        {Variant(0.256), "0.0%", "25.6%"},
        {Variant(12345), "0.00E+00", "1.23E+04"},
        {Variant(99999), "0.00E+00", "1.00E+05"},
        {Variant(0.000123), "0.00E-00", "1.23E-04"},
        {Variant(12345), "0.00e-00", "1.23e04"},
        {Variant(1000), "0.0E+0", "1.0E+3"},
        {Variant(0), "0.00E+00", "0.00E+00"},
        {Variant(-5), "0;(0)", "(5)"},
        {Variant(-5), "0;;", "-5"},
        {Variant(0), "0;(0);\\Z\\e\\r\\o", "Zero"},
        {Variant(5), "0;(0);\"Zero\"", "5"},
        {Variant::Null(), "0;0;0;\"none\"", "none"},
        {Variant::Null(), "0.00", ""},
        {Variant(true), "0", "-1"},
        {Variant("12.5"), "0.00", "12.50"},
        {Variant("abc"), "0.00", "abc"},
        {Variant::Date(38418.25), "0.00", "38418.25"},
        {Variant(1e307), "0%", "INF"},  // no digits to place for an infinity
        {Variant(-1e307), "0%", "-INF"},
    });
}

TEST(FormatTest, NamedNumberFormats) {
    LocaleGuard g("en_US");
    // Yes/No, True/False and On/Off test for non-zero, so 3 is Yes. An empty picture gives the
    // plain text of the value.
    Check({
        {Variant(1234.5), "General Number", "1234.5"},
        {Variant(1e308), "General Number", "1E+308"},
        {Variant(1234.5), "Fixed", "1234.50"},
        {Variant(-0.5), "fixed", "-0.50"},
        {Variant(1234.5), "Standard", "1,234.50"},
        {Variant(0.1234), "Percent", "12.34%"},
        {Variant(1234.5), "Scientific", "1.23E+03"},
        {Variant(0.00012345), "Vuvizavore", "1.23E-04"},  // the program's name for the scientific format
        {Variant(-1234.5), "Currency", "-$1,234.50"},
        {Variant(0), "Yes/No", "No"},
        {Variant(3), "Yes/No", "Yes"},
        {Variant(-1), "True/False", "True"},
        {Variant(0), "On/Off", "Off"},
        {Variant(1234.5), "", "1234.5"},
        {Variant(true), "", "True"},
        {Variant(), "", ""},
        {Variant::Null(), "", ""},
        {Variant::Null(), "Fixed", ""},
    });
}

TEST(FormatTest, CharacterPlaceholders) {
    LocaleGuard g("en_US");
    // Placeholders fill from the right: "934" leaves the first @ blank, while & drops the unused
    // place. A leading ! fills from the left instead, giving "93:4 ". Text longer than the picture
    // is kept whole. The second section serves both empty text and Null.
    Check({
        {Variant("200503101530"), "@@@@/@@/@@ @@:@@", "2005/03/10 15:30"},
        {Variant("20050310153045"), "@@@@/@@/@@ @@:@@:@@", "2005/03/10 15:30:45"},
        {Variant("1234"), "@@:@@", "12:34"},
        {Variant("934"), "@@:@@", " 9:34"},
        {Variant("934"), "&&:&&", "9:34"},
        {Variant("934"), "!@@:@@", "93:4 "},
        {Variant("abcdef"), "@@@", "abcdef"},
        {Variant("abcdef"), "!@@@", "abcdef"},
        {Variant("abc"), ">@@@@", " ABC"},
        {Variant("ABC"), "<!@@@@", "abc "},
        {Variant("Mühle"), ">&&&&&&", "MÜHLE"},
        {Variant("ab"), "\"[\"@@@\"]\"", "[ ab]"},
        {Variant(""), "@;\\e\\m\\p\\t\\y", "empty"},
        {Variant::Null(), "@;\"null\"", "null"},
        {Variant(42), "@@@@", "  42"},
    });
}

TEST(FormatTest, GermanSettingsSwapSeparatorsAndNames) {
    LocaleGuard g("de_DE");
    Variant t = D(2005, 3, 7, 15, 4, 5);
    // Pictures keep "." for decimals and "," for grouping; only the output swaps them. In the
    // character picture "/" is a plain literal and stays unchanged.
    Check({
        {Variant(1234.5), "#,##0.00", "1.234,50"},
        {Variant(123.4567), "000000000000000.000", "000000000000123,457"},
        {Variant(1234.5), "Fixed", "1234,50"},
        {Variant(1234.5), "Standard", "1.234,50"},
        {Variant(0.1234), "Percent", "12,34%"},
        {t, "Short Date", "07.03.2005"},
        {t, "mm/dd/yyyy hh:mm:00", "03.07.2005 15:04:00"},  // "/" is the regional date separator
        {t, "dddd, d. mmmm yyyy", "Montag, 7. März 2005"},
        {t, "hh:nn", "15:04"},
        {t, "Short Time", "15:04"},
        {Variant("200503101530"), "@@@@/@@/@@ @@:@@", "2005/03/10 15:30"},
    });
}

TEST(FormatTest, TimeSeparatorOfAQuotedLiteral) {
    LocaleGuard g("fr_CA");  // long time "HH 'h' mm 'min' ss 's'"
    // The ":" in the picture is replaced by the text between hours and minutes in the locale's
    // long time, spaces included.
    EXPECT_EQ(Format(D(2005, 3, 7, 18, 5), "hh:nn"), "18 h 05");
}
