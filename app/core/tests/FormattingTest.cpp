/*
 * Checks the text formatters for numbers, percentages, signed values, currency, dates and format
 * pictures against literal results. Most rows carry one input with an expected text for en_US and
 * one for de_DE, and the loops pick the column that matches the current locale. That locale is
 * shared state outside the fixture, so it is set before formatting and put back around each test.
 * Default arguments, explicit flags, missing values and infinities are covered separately.
 */
#include <gtest/gtest.h>

#include "app/core/modFormatting.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "app/core/tests/TestDates.h"

using namespace modFormatting;

namespace {

// Some tests end with de_DE still set, even when an assertion stops them early, so the reset
// belongs in TearDown and not at the end of a test body.
class modFormattingTest : public ::testing::Test {
protected:
    void SetUp() override { Locale::SetCurrent("en_US"); }
    void TearDown() override { Locale::SetCurrent("en_US"); }
};

// The same numbers under both locales: en_US, then de_DE with swapped separators.
struct NumberRow {
    double value;
    const char* us;
    const char* de;
};

// Expected decimals are 4 - k, with k the rounded log10 of the absolute value, and not below 0.
// For 0.2, log10 = -0.70 gives k = -1 and five decimals; for 123456789, k = 8 gives none. 1e308 of
// either sign is the default missing value and formats as blank.
const NumberRow kNumberDefaults[] = {
    {1234.5, "1,234.5", "1.234,5"},   // log10 = 3.09: k = 3, one decimal
    {3500, "3,500", "3.500"},         // log10 = 3.54 rounds to 4
    {5, "5.000", "5,000"},
    {0.5, "0.5000", "0,5000"},        // log10 = -0.30 rounds to 0
    {0.2, "0.20000", "0,20000"},
    {0, "0.00", "0,00"},              // the regional default decimals
    {3162, "3,162.0", "3.162,0"},     // below 10^3.5
    {3163, "3,163", "3.163"},         // above it
    {0.316, "0.31600", "0,31600"},
    {0.317, "0.3170", "0,3170"},
    {-1234.5, "-1,234.5", "-1.234,5"},
    {123456789, "123,456,789", "123.456.789"},
    {1e308, "", ""},
    {-1e308, "", ""},
};

// Here the decimals are 3 - k, taken from the value after scaling by 100. 0.05 becomes 5, k = 1,
// two decimals; 12 becomes 1200, k = 3, none.
const NumberRow kPercentDefaults[] = {
    {0.5, "50.0%", "50,0%"},
    {0.05, "5.00%", "5,00%"},
    {12, "1,200%", "1.200%"},
    {0.0001, "0.01000%", "0,01000%"},
    {0, "0.00%", "0,00%"},
    {1e308, "", ""},
};

// Decimals follow the plain number rule, 4 - k. Zero takes a plus sign, while a missing value
// stays blank without one.
const NumberRow kSignedDefaults[] = {
    {2.5, "+2.5000", "+2,5000"},  // log10 2.5 = 0.40 rounds to 0: four decimals
    {-2.5, "-2.5000", "-2,5000"},
    {5, "+5.000", "+5,000"},
    {0, "+0.00", "+0,00"},
    {1234.5, "+1,234.5", "+1.234,5"},
    {-1e308, "", ""},
};

// The flag only selects the expected column; the caller has to set the matching locale first.
void CheckNumbers(bool german) {
    for (const NumberRow& r : kNumberDefaults)
        EXPECT_EQ(FormatNumberText(r.value), german ? r.de : r.us) << r.value;
    for (const NumberRow& r : kPercentDefaults)
        EXPECT_EQ(FormatPercentText(r.value), german ? r.de : r.us) << r.value;
    for (const NumberRow& r : kSignedDefaults)
        EXPECT_EQ(FormatSignedText(r.value), german ? r.de : r.us) << r.value;
}

using testdates::D;

}  // namespace

TEST_F(modFormattingTest, DefaultsUnderUsSettings) { CheckNumbers(false); }

TEST_F(modFormattingTest, DefaultsUnderGermanSettings) {
    Locale::SetCurrent("de_DE");
    CheckNumbers(true);
}

TEST_F(modFormattingTest, ExplicitDigitsAndFlags) {
    // For lead, parens and group, -2 keeps the default. Lead 0 drops the zero before the
    // separator, parens -1 wraps negatives, group 0 removes the thousands separators, and digits
    // -1 asks for automatic decimals.
    struct Row {
        double value;
        int digits, lead, parens, group;
        const char* us;
        const char* de;
    } rows[] = {
        {1234.5678, 2, -2, -2, -2, "1,234.57", "1.234,57"},
        {2.5, 0, -2, -2, -2, "3", "3"},  // half away from zero
        {0.5, 2, 0, -2, -2, ".50", ",50"},
        {-2.5, 1, -2, -1, -2, "(2.5)", "(2,5)"},
        {1234567, 0, -2, -2, 0, "1234567", "1234567"},
        {1234.5, -1, -2, -2, 0, "1234.5", "1234,5"},  // automatic digits without grouping, as the export writes
        {0, 3, -2, -2, -2, "0.000", "0,000"},
    };
    for (bool german : {false, true}) {
        Locale::SetCurrent(german ? "de_DE" : "en_US");
        for (const Row& r : rows)
            EXPECT_EQ(FormatNumberText(r.value, r.digits, r.lead, r.parens, r.group), german ? r.de : r.us)
                << r.value << " digits " << r.digits;
    }
}

// The sign is ignored in the comparison, so -99 matches a missing value of 99 while 98 is
// formatted normally. The replacement text is returned bare, without percent sign or plus.
TEST_F(modFormattingTest, MissingValueIsComparedOnTheAbsoluteValue) {
    EXPECT_EQ(FormatNumberText(1e308, -1, -2, -2, -2, 1e308, "n/a"), "n/a");
    EXPECT_EQ(FormatNumberText(-99.0, -1, -2, -2, -2, 99.0, "n/a"), "n/a");
    EXPECT_EQ(FormatNumberText(99.0, -1, -2, -2, -2, 99.0, "n/a"), "n/a");
    EXPECT_EQ(FormatNumberText(98.0, 0, -2, -2, -2, 99.0, "n/a"), "98");
    EXPECT_EQ(FormatCurrencyText(-1e308), "");
    EXPECT_EQ(FormatPercentText(-1e308, -1, -2, -2, -2, 1e308, "-"), "-");
    EXPECT_EQ(FormatSignedText(-5.0, -1, -2, -2, -2, 5.0, "x"), "x");
    // Integer and text values are numbers too.
    EXPECT_EQ(FormatNumberText(Variant(int32_t(42))), "42.00");
    // log10 12.5 = 1.10 gives k = 1 and three decimals; 42 above has k = 2 and gets two.
    EXPECT_EQ(FormatNumberText(Variant("12.5")), "12.500");
}

TEST_F(modFormattingTest, InfinitiesDoNotBreakTheFormatters) {
    // The product overflows to infinity, which differs from the missing value 1e308 and so must
    // yield a text of its own.
    const double inf = 1e308 * 10;
    EXPECT_EQ(FormatNumberText(inf), "INF");
    EXPECT_EQ(FormatNumberText(-inf), "-INF");
    EXPECT_EQ(FormatCurrencyText(inf), "INF");
    // 1e307 is finite and only overflows when multiplied by 100, so the check has to hold after
    // scaling too.
    EXPECT_EQ(FormatPercentText(1e307), "INF%");
    EXPECT_EQ(FormatSignedText(inf), "+INF");
}

TEST_F(modFormattingTest, Currency) {
    EXPECT_EQ(FormatCurrencyText(1234.5), "$1,234.5");
    EXPECT_EQ(FormatCurrencyText(-5.0), "-$5.000");
    EXPECT_EQ(FormatCurrencyText(0.0), "$0.00");
    EXPECT_EQ(FormatCurrencyText(-5.0, 2, -2, -1), "($5.00)");
    Locale::SetCurrent("de_DE");
    // The German pattern puts the symbol last, after a no-break space; both are spelled as UTF-8
    // bytes.
    EXPECT_EQ(FormatCurrencyText(1234.5), "1.234,5\xC2\xA0\xE2\x82\xAC");
}

TEST_F(modFormattingTest, DateTimeNamedFormats) {
    double t = D(2005, 3, 7, 15, 4, 5);
    Variant v = Variant::Date(t);
    EXPECT_EQ(FormatDateTimeText(Variant::Date(D(2005, 3, 7))), "3/7/2005 12:00:00 AM");  // time kept at midnight
    EXPECT_EQ(FormatDateTimeText(v, 0), "3/7/2005 3:04:05 PM");
    EXPECT_EQ(FormatDateTimeText(v, 1), "Monday, March 7, 2005");
    EXPECT_EQ(FormatDateTimeText(v, 2), "3/7/2005");
    EXPECT_EQ(FormatDateTimeText(v, 3), "3:04:05 PM");
    EXPECT_EQ(FormatDateTimeText(v, 4), "15:04");
    EXPECT_EQ(FormatDateTimeText(Variant::Date(D(2005, 3, 7, 9, 5)), 4), "09:05");
    EXPECT_EQ(FormatDateTimeText(Variant::Date(0)), "");
    // The zero date is blank by default because it counts as missing. Passing -1 as the missing
    // value frees it, and it prints as the day it stands for.
    EXPECT_EQ(FormatDateTimeText(Variant::Date(0), 0, -1), "12/30/1899 12:00:00 AM");
    EXPECT_EQ(FormatDateTimeText(Variant(1e308), 2, 1e308, "none"), "none");
    EXPECT_EQ(FormatDateTimeText(Variant(t), 2), "3/7/2005");  // a number read as a date
    // FAIL returns from the test when nothing is thrown, so the German checks below would then be
    // skipped.
    try {
        FormatDateTimeText(v, 5);
        FAIL() << "an unknown named format must fail";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 5);
    }
    Locale::SetCurrent("de_DE");
    EXPECT_EQ(FormatDateTimeText(v, 0), "07.03.2005 15:04:05");
    EXPECT_EQ(FormatDateTimeText(v, 2), "07.03.2005");
    EXPECT_EQ(FormatDateTimeText(v, 4), "15:04");
    EXPECT_EQ(FormatDateTimeText(Variant::Date(0)), "");
}

TEST_F(modFormattingTest, FormatAnyTextMissingRules) {
    // Without a missing value: 1e308 for Single and Double, the zero date for dates.
    EXPECT_EQ(FormatAnyText(Variant(1e308), "0.00", 1, 1, Variant::Missing(), "n/a"), "n/a");
    EXPECT_EQ(FormatAnyText(Variant::Date(0), "Short Date", 1, 1, Variant::Missing(), "n/a"), "n/a");
    // An integer zero is an ordinary value, even with a date format; only a Variant of date type
    // treats zero as missing by default.
    EXPECT_EQ(FormatAnyText(Variant(int32_t(0)), "0"), "0");
    EXPECT_EQ(FormatAnyText(Variant(int32_t(0)), "Short Date"), "12/30/1899");
    EXPECT_EQ(FormatAnyText(Variant(0.0), "0.00"), "0.00");
    // With one: the value itself is compared, numbers by value.
    EXPECT_EQ(FormatAnyText(Variant(int32_t(-99)), "0", 1, 1, Variant(-99.0), "gap"), "gap");
    EXPECT_EQ(FormatAnyText(Variant(99.0), "0", 1, 1, Variant(-99.0), "gap"), "99");
    // An explicit missing value replaces the 1e308 default, so 1e308 is written out in full: 309
    // digits.
    EXPECT_EQ(FormatAnyText(Variant(1e308), "0", 1, 1, Variant(-1.0), "gap").size(), 309u);
}

TEST_F(modFormattingTest, FormatAnyTextPictures) {
    Variant t = Variant::Date(D(2005, 3, 7, 15, 4, 5));
    // Point and comma in a number picture stand for the locale's own separators, and month and
    // weekday names are translated. Dashes, colons and the AM/PM mark come out alike in both
    // columns.
    struct Row {
        Variant value;
        const char* format;
        const char* us;
        const char* de;
    } rows[] = {
        {Variant(123.4567), "000000000000000.000", "000000000000123.457", "000000000000123,457"},
        {Variant("1530"), "@@:@@", "15:30", "15:30"},
        {t, "ddd mmm d, yyyy h:NnAMPM", "Mon Mar 7, 2005 3:04PM", "Mo März 7, 2005 3:04PM"},
        {t, "YYYY-MM-DD HH:NN:SS", "2005-03-07 15:04:05", "2005-03-07 15:04:05"},
        {t, "Medium Time", "03:04 PM", "03:04 PM"},
        {t, "Short Date", "3/7/2005", "07.03.2005"},
        {t, "MMMM YYYY", "March 2005", "März 2005"},
        {Variant(1234.5), "#,##0", "1,235", "1.235"},
        {Variant(2.5), "0.00", "2.50", "2,50"},
    };
    for (bool german : {false, true}) {
        Locale::SetCurrent(german ? "de_DE" : "en_US");
        for (const Row& r : rows)
            EXPECT_EQ(FormatAnyText(r.value, r.format), german ? r.de : r.us) << r.format;
    }
}
