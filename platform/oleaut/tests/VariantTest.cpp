/*
 * Checks the conversions of Variant between numbers, texts, dates, currency and decimals,
 * including the error number raised when a value does not fit or cannot be read. Conversions from
 * and to text follow the current region, so tests that depend on particular separators or symbols
 * install a LocaleGuard first. Many tests are round trips, in which a value is written by CStr or
 * the currency formatter and must read back the same. Equality, IsNumeric and the bounds of
 * SafeArray are checked as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/oleaut/Locale.h"
#include "platform/oleaut/Variant.h"

#include "platform/testing/TestSupport.h"

using testsupport::LocaleGuard;
namespace {
// Runs f and hands back the number of the error it raised. The tables further down use 0 for rows
// that must succeed, so they rely on 0 when nothing is raised.
long ErrorOf(const std::function<void()>& f) { return testsupport::ErrorNumberOf(f); }
}  // namespace

TEST(Variant, IntegerConversionsRoundHalfToEven) {
    // Exact halves go to the even neighbour, so 1.5 and 2.5 both give 2. Other values go to the
    // nearest integer, as -0.6 to -1.
    struct Case { double in; int16_t out; } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {3.49, 3}, {-0.6, -1}};
    for (auto c : cases) EXPECT_EQ(CInt(Variant(c.in)), c.out) << c.in;
    // Blanks around the number and group separators are skipped, then 1234.5 is a half and goes to
    // the even 1234. No guard is set, so the text counts on a region that groups with commas.
    EXPECT_EQ(CLng(Variant("  1,234.5 ")), 1234);
}

TEST(Variant, OverflowAndTypeMismatchNumbers) {
    // The range is checked after rounding: 32767.5 becomes 32768 and overflows, whereas -32768.4
    // below becomes -32768 and still fits.
    EXPECT_EQ(ErrorOf([] { CInt(Variant(32767.5)); }), vberr::Overflow);
    EXPECT_EQ(ErrorOf([] { CInt(Variant(40000)); }), vberr::Overflow);
    EXPECT_EQ(ErrorOf([] { CLng(Variant("abc")); }), vberr::TypeMismatch);
    EXPECT_EQ(ErrorOf([] { CByte(Variant(-1)); }), vberr::Overflow);
    // Null has an error number of its own, distinct from the type mismatch that unreadable text
    // gives.
    EXPECT_EQ(ErrorOf([] { CDbl(Variant::Null()); }), 94);
    EXPECT_EQ(CInt(Variant(-32768.4)), -32768);
}

TEST(Variant, TextForms) {
    EXPECT_EQ(CStr(Variant(true)), "True");
    EXPECT_EQ(CStr(Variant(false)), "False");
    EXPECT_EQ(CStr(Variant(1.5)), "1.5");
    EXPECT_EQ(CStr(Variant(1e308)), "1E+308");
    // The sum is 0.30000000000000004 as a double, so the text must carry fewer digits than the
    // double holds.
    EXPECT_EQ(CStr(Variant(0.1 + 0.2)), "0.3");
    EXPECT_EQ(CStr(Variant(int32_t{-42})), "-42");
    EXPECT_EQ(CStr(Variant(Currency::FromDouble(12.5))), "12.5");
    EXPECT_EQ(CStr(Variant()), "");
}

TEST(Variant, BooleanRules) {
    EXPECT_TRUE(CBool(Variant("true")));
    EXPECT_FALSE(CBool(Variant("False")));
    // Text that is not True or False is read as a number, and nonzero counts as true. "yes" is
    // neither, hence the mismatch below.
    EXPECT_TRUE(CBool(Variant("-1")));
    EXPECT_FALSE(CBool(Variant(0.0)));
    EXPECT_EQ(CInt(Variant(true)), -1);
    EXPECT_EQ(ErrorOf([] { CBool(Variant("yes")); }), vberr::TypeMismatch);
}

TEST(Variant, DatesToTextAndBack) {
    double d = 38383.5;  // 31 Jan 2005 12:00
    EXPECT_EQ(CStr(Variant::Date(d)), "1/31/2005 12:00:00 PM");
    // A whole serial is written without a time, and a serial on day zero, such as 0.25, without a
    // date.
    EXPECT_EQ(CStr(Variant::Date(38383.0)), "1/31/2005");
    EXPECT_EQ(CStr(Variant::Date(0.25)), "6:00:00 AM");
    EXPECT_DOUBLE_EQ(CDate(Variant("1/31/2005 12:00:00 PM")), d);
    EXPECT_DOUBLE_EQ(CDate(Variant("2005-01-31")), 38383.0);
    EXPECT_EQ(ErrorOf([] { CDate(Variant("not a date")); }), vberr::TypeMismatch);
    // The number itself is valid but lies past 31 December 9999, so this is an overflow and not a
    // mismatch.
    EXPECT_EQ(ErrorOf([] { CDate(Variant(1e10)); }), vberr::Overflow);
}

TEST(Variant, NumbersBecomeDatesOverTheWholeCalendar) {
    // Before 1900 the fraction counts forward: -657434.25 is 1 Jan 100 06:00.
    for (double ok : {-657434.0, -657434.25, -657434.75, -1.25, 2958465.0, 2958465.9999884})
        EXPECT_DOUBLE_EQ(CDate(Variant(ok)), ok) << ok;
    // -657435.5 is noon on 31 December 99, a day too early, and 2958466.0 is the first moment
    // after the year 9999.
    for (double bad : {-657435.0, -657435.5, 2958466.0, -1e300})
        EXPECT_EQ(ErrorOf([bad] { CDate(Variant(bad)); }), vberr::Overflow) << bad;
}

TEST(Variant, GermanSeparators) {
    LocaleGuard g("de_DE");
    EXPECT_DOUBLE_EQ(CDbl(Variant("1.234,5")), 1234.5);
    EXPECT_EQ(CStr(Variant(1.5)), "1,5");
    EXPECT_DOUBLE_EQ(CDate(Variant("31.01.2005")), 38383.0);
    EXPECT_EQ(CStr(Variant::Date(38383.0)), "31.01.2005");
}

// Amounts as the regional currency format writes them read back, with the sign
// and the symbol on either side and the no-break blank between symbol and number.
TEST(Variant, CurrencyTextsReadAsNumbers) {
    struct Case {
        const char* locale;
        const char* text;
        double value;  // NaN: type mismatch
    };
    const double no = std::numeric_limits<double>::quiet_NaN();
    // One sign and one symbol are accepted, on either side of the digits. A repeated sign or
    // symbol, a symbol inside the number, and a symbol without digits are refused.
    const Case cases[] = {
        {"en_US", "$2.50", 2.5},
        {"en_US", "-$2.50", -2.5},
        {"en_US", "$-2.50", -2.5},
        {"en_US", "($2.50)", -2.5},
        {"en_US", "$2.50-", -2.5},
        {"en_US", " - $ 1,234.50 ", -1234.5},
        {"en_US", "2.50$", 2.5},
        {"en_US", "$", no},
        {"en_US", "-$", no},
        {"en_US", "$$2.50", no},
        {"en_US", "--2.50", no},
        {"en_US", "-$2.50-", no},
        {"en_US", "$2.$50", no},
        {"de_DE", "0,13\xc2\xa0\xe2\x82\xac", 0.13},
        {"de_DE", "-0,13\xc2\xa0\xe2\x82\xac", -0.13},
        {"de_DE", "1.234,50 \xe2\x82\xac", 1234.5},
        {"de_DE", "\xe2\x82\xac", no},
    };
    for (const Case& c : cases) {
        LocaleGuard g(c.locale);
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        // NaN never equals itself, so the marker has to be found with isnan. For such texts
        // IsNumeric must agree with the failing conversion.
        if (std::isnan(c.value)) {
            EXPECT_EQ(ErrorOf([&] { CDbl(Variant(c.text)); }), vberr::TypeMismatch);
            EXPECT_FALSE(Variant(c.text).IsNumeric());
            continue;
        }
        EXPECT_DOUBLE_EQ(CDbl(Variant(c.text)), c.value);
        // Currency holds a whole number of ten-thousandths: -1234.5 is stored as -12345000.
        EXPECT_EQ(CCur(Variant(c.text)).scaled, static_cast<int64_t>(std::llround(c.value * 10000)));
    }
    // Whatever the currency formatter writes reads back.
    for (const char* locale : {"en_US", "de_DE", "fr_FR", "ja_JP"}) {
        LocaleGuard g(locale);
        for (double v : {-1234.5, -0.13, 0.0, 0.13, 98765.25}) {
            // -1 writes negative amounts in parentheses and 0 with a minus sign, so both forms are
            // read back.
            for (int parens : {-1, 0}) {
                // Two decimals are requested explicitly, because a region's own default may be
                // fewer and 0.13 would then lose its digits. The samples have no more than two
                // decimals, so nothing is rounded away.
                const std::string text = Locale::Current().FormatCurrency(v, 2, -2, parens, -2);
                EXPECT_DOUBLE_EQ(CDbl(Variant(text)), v) << locale << " " << text;
            }
        }
    }
}

TEST(Variant, ChangeTypeByCode) {
    Variant v("12");
    EXPECT_EQ(v.ChangeType(vtInteger).Type(), vtInteger);
    EXPECT_EQ(v.ChangeType(vtDouble).RawDouble(), 12.0);
    EXPECT_EQ(v.ChangeType(vtString).RawString(), "12");
    EXPECT_EQ(Variant("True").ChangeType(vtBoolean).ToBool(), true);
    // As a double, 0.1 would be inexact; as a Decimal it keeps exactly the digits of the text.
    EXPECT_EQ(Variant("0.1").ChangeType(vtDecimal).ToString(), "0.1");
    EXPECT_EQ(ErrorOf([] { Variant("x").ChangeType(vtLong); }), vberr::TypeMismatch);
}

TEST(Variant, EqualityOfValues) {
    // Numbers of different types compare by value, but a text never equals a number here, even "3"
    // and 3. An empty Variant equals the empty text.
    EXPECT_TRUE(Variant(int16_t{3}) == Variant(3.0));
    EXPECT_TRUE(Variant("a") == Variant("a"));
    EXPECT_FALSE(Variant("a") == Variant("A"));
    EXPECT_FALSE(Variant("3") == Variant(3));
    EXPECT_TRUE(Variant() == Variant(""));
    // Objects compare by identity: two separately created ones differ although their contents are
    // alike.
    auto o1 = std::make_shared<Object>(), o2 = std::make_shared<Object>();
    EXPECT_TRUE(Variant(o1) == Variant(o1));
    EXPECT_FALSE(Variant(o1) == Variant(o2));
}

TEST(Variant, NumericTests) {
    EXPECT_TRUE(Variant("1e5").IsNumeric());
    EXPECT_TRUE(Variant(" -3.5 ").IsNumeric());
    EXPECT_FALSE(Variant("1.2.3").IsNumeric());
    EXPECT_FALSE(Variant("").IsNumeric());
    EXPECT_TRUE(Variant("&HFF").IsNumeric());
    // Four hex digits are taken as a 16-bit pattern, so with its bits all set &HFFFF is -1 and not
    // 65535.
    EXPECT_EQ(CLng(Variant("&HFFFF")), -1);
}

TEST(SafeArrayTest, BoundsAndRedim) {
    // Both bounds are inclusive, so 1 to 3 gives three elements and index 0 is out of range.
    auto a = SafeArray::Create1D(vtDouble, 1, 3);
    EXPECT_EQ(a->LBound(), 1);
    EXPECT_EQ(a->UBound(), 3);
    a->At(3) = Variant(2.0);
    EXPECT_EQ(ErrorOf([&] { a->At(0); }), vberr::SubscriptRange);
    // Raising the upper bound to 5 must keep the element already stored at index 3.
    a->RedimPreserve(1, 5);
    EXPECT_EQ(a->UBound(), 5);
    EXPECT_EQ(a->At(3).ToDouble(), 2.0);
    // Each pair is the lower and upper bound of one dimension. Dimensions are numbered from 1, so
    // UBound(2) asks for the pair {1, 3}.
    SafeArray two(vtLong, {{0, 2}, {1, 3}});
    two.At({1, 3}) = Variant(int32_t{7});
    EXPECT_EQ(two.At({1, 3}).ToInt32(), 7);
    EXPECT_EQ(two.UBound(2), 3);
}

TEST(Variant, TheZeroDayShowsAsATime) {
    LocaleGuard g("en_US");
    // Serial 0 has neither a day nor a fraction to show. It is written as midnight, not as 30
    // December 1899 or an empty text, and reads back as 0.
    EXPECT_EQ(CStr(Variant::Date(0)), "12:00:00 AM");
    EXPECT_EQ(CStr(Variant::Date(0.5)), "12:00:00 PM");
    EXPECT_DOUBLE_EQ(CDate(Variant(CStr(Variant::Date(0)))), 0.0);
}

TEST(Variant, AmountsUseTheWholeDecimalSeparator) {
    LocaleGuard g("ar_EG");  // the Arabic decimal separator takes two bytes
    const std::string sep = Locale::Current().decimalSep;
    // With a one-byte separator the checks below would pass even if the code copied just the first
    // byte, so the test stops here in that case.
    ASSERT_GT(sep.size(), 1u);
    EXPECT_EQ(CStr(Variant(Currency::FromDouble(1.5))), "1" + sep + "5");
    EXPECT_EQ(CStr(Variant(CDec(Variant("1" + sep + "25")))), "1" + sep + "25");
    EXPECT_EQ(CCur(Variant(CStr(Variant(Currency::FromDouble(-1234.25))))), Currency::FromDouble(-1234.25));
}

// Texts become Currency digit for digit, rounded half to even at the fourth
// decimal (reference values from Python's decimal module).
TEST(Variant, TextToCurrencyIsExact) {
    const int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
    // The scaled value is the amount times 10000. 0.00015 is 1.5 units and gives 2; 0.00025 is 2.5
    // and gives 2 as well. At the top, 922337203685477.58075 is a half that goes to the even
    // ...5808, one unit too many. At the bottom, ...58085 goes to ...5808, which is the minimum
    // and fits. Zero stays zero under a huge exponent, and 1e-2147483648 has an exponent whose
    // negation does not fit 32 bits.
    struct Case { const char* region; const char* text; int64_t scaled; long error; } cases[] = {
        {"en_US", "12345678901234.5678", 123456789012345678LL, 0},
        {"en_US", "0.00015", 2, 0},
        {"en_US", "0.00025", 2, 0},
        {"en_US", "0.00035", 4, 0},
        {"en_US", "-0.00015", -2, 0},
        {"en_US", "0.000150001", 2, 0},
        {"en_US", "0.00014999", 1, 0},
        {"en_US", "-2.00005", -20000, 0},
        {"en_US", "-922337203685477.5808", kMin, 0},
        {"en_US", "922337203685477.5807", kMax, 0},
        {"en_US", "922337203685477.58074", kMax, 0},
        {"en_US", "-922337203685477.58085", kMin, 0},
        {"en_US", "922337203685477.5808", 0, vberr::Overflow},
        {"en_US", "922337203685477.58075", 0, vberr::Overflow},
        {"en_US", "-922337203685477.5809", 0, vberr::Overflow},
        {"en_US", "1e400", 0, vberr::Overflow},
        {"en_US", "1.5e-3", 15, 0},
        {"en_US", "1E+3", 10000000, 0},
        {"en_US", "0e999999999", 0, 0},
        {"en_US", "1e-2147483648", 0, 0},
        {"en_US", "$1,234.56", 12345600, 0},
        {"en_US", "(12.5)", -125000, 0},
        {"en_US", " 12.5- ", -125000, 0},
        {"en_US", "&HFF", 2550000, 0},
        {"en_US", "12.5.1", 0, vberr::TypeMismatch},
        {"en_US", "", 0, vberr::TypeMismatch},
        {"de_DE", "1.234,56785", 12345678, 0},
        {"de_DE", "-0,00015", -2, 0},
        {"fr_FR", "1\xC2\xA0" "234,5", 12345000, 0},  // no-break space groups
    };
    for (const auto& c : cases) {
        LocaleGuard g(c.region);
        SCOPED_TRACE(std::string(c.region) + " '" + c.text + "'");
        Currency got{};
        EXPECT_EQ(ErrorOf([&] { got = CCur(Variant(c.text)); }), c.error);
        // got is still its initial zero when CCur raises, so it is compared just for rows that
        // succeed.
        if (!c.error) {
            EXPECT_EQ(got.scaled, c.scaled);
        }
    }
}

// Decimal holds 96 bits at scale 0..28: digits beyond what fits round half to
// even, a whole part that does not fit raises 6, and an exponent of any length
// costs nothing.
TEST(Variant, TextToDecimalFitsNinetySixBits) {
    // The largest mantissa is 2^96 - 1, which ends in 335. With .5 added it rounds to the even
    // ...336 and overflows, while ...334.5 falls back to ...334. 5e-29 is half a unit of the last
    // decimal and goes to 0; 5.1e-29 is above half and gives one unit. Where 28 decimals need too
    // large a mantissa, one decimal is given up: 9.2345678901234567890123456789 keeps 27, rounded
    // from the full text.
    struct Case { const char* text; const char* shows; long error; } cases[] = {
        {"79228162514264337593543950335", "79228162514264337593543950335", 0},
        {"-79228162514264337593543950335", "-79228162514264337593543950335", 0},
        {"79228162514264337593543950336", nullptr, vberr::Overflow},  // 2^96
        {"79228162514264337593543950335.5", nullptr, vberr::Overflow},
        {"79228162514264337593543950334.5", "79228162514264337593543950334", 0},
        {"1e28", "10000000000000000000000000000", 0},
        {"1e29", nullptr, vberr::Overflow},
        {"1e999999999999999999999", nullptr, vberr::Overflow},
        {"0e999999999", "0", 0},
        {"0e-999999999", "0", 0},
        {"-0", "0", 0},
        {"1e-2147483648", "0", 0},
        {"1e-29", "0", 0},
        {"5e-29", "0", 0},
        {"5.1e-29", "0.0000000000000000000000000001", 0},
        {"1.5e-28", "0.0000000000000000000000000002", 0},
        {"2.5e-28", "0.0000000000000000000000000002", 0},
        {"9.2345678901234567890123456789", "9.234567890123456789012345679", 0},
        {"0.12345678901234567890123456785", "0.1234567890123456789012345678", 0},
        {"7.92281625142643375935439503355", "7.922816251426433759354395034", 0},
        {"0.00000000000000000000000000000000000000000001e44", "1", 0},
        {"1,234.50", "1234.5", 0},
        {"1e", nullptr, vberr::TypeMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string shown;
        EXPECT_EQ(ErrorOf([&] { shown = CStr(Variant(CDec(Variant(c.text)))); }), c.error);
        // shows is null in the error rows and must not be compared with a string.
        if (!c.error) {
            EXPECT_EQ(shown, c.shows);
        }
    }
    // The invariant reader follows the same rules.
    EXPECT_EQ(Decimal::FromString("1e-2147483648").mantissa, 0);
    // 2.5 units of the 28th decimal go to the even 2, and the sign stays because the result is not
    // zero.
    EXPECT_EQ(Decimal::FromString("-2.5e-28").ToString(), "-0.0000000000000000000000000002");
    EXPECT_EQ(ErrorOf([] { Decimal::FromString("79228162514264337593543950336"); }), vberr::Overflow);
    // A number followed by other characters is refused as a whole, not read up to the "x".
    EXPECT_EQ(ErrorOf([] { Decimal::FromString("1.5x"); }), vberr::TypeMismatch);
}
