/*
 * Turns numbers and dates into display text through the current Locale. The number formatters
 * share one path: convert to double, replace the missing marker with the caller's text, divert
 * values that are not finite, then let AutoDigits settle the decimals before the Locale does the
 * work. The marker test comes before the other steps because the default marker is itself an
 * ordinary finite double.
 */
#include "app/core/modFormatting.h"

#include <algorithm>
#include <cmath>

#include "platform/oleaut/Format.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/RuntimeError.h"

namespace modFormatting {
namespace {

// Decimals for NumDigits -1 from the magnitude k = log10 |x|, rounded half to
// even (so 3162 keeps one decimal and 3163 none).
int AutoDigits(double x, int32_t numDigits, bool percent) {
    // Zero leaves here because log10(0) is minus infinity; its -1 goes on to the Locale unchanged.
    if (numDigits != -1 || x == 0) return numDigits;
    int k = static_cast<int>(std::nearbyint(std::log10(std::fabs(x))));
    // Percent text shows x times 100, so it needs fewer decimals: 0.1234 has k = -1 and gets 2
    // (12.34%), while as a plain number it gets 5. The clamp below gives 1234567 (k = 6) 0
    // decimals, not -2.
    int digits = percent ? 1 - k : 4 - k;
    return std::clamp(digits, 0, 5);
}

}  // namespace

std::string FormatNumberText(const Variant& value, int32_t numDigits, int32_t includeLeadingDigit, int32_t useParens,
                             int32_t groupDigits, double missingValue, const std::string& missingText) {
    double x = value.ToDouble();
    // The absolute value is compared, so -1e308 is missing as well under the default marker.
    if (std::fabs(x) == missingValue) return missingText;
    if (!std::isfinite(x)) return DoubleToText(x);
    return Locale::Current().FormatNumber(x, AutoDigits(x, numDigits, false), includeLeadingDigit, useParens,
                                          groupDigits);
}

std::string FormatCurrencyText(const Variant& value, int32_t numDigits, int32_t includeLeadingDigit,
                               int32_t useParens, int32_t groupDigits, double missingValue,
                               const std::string& missingText) {
    double x = value.ToDouble();
    if (std::fabs(x) == missingValue) return missingText;
    if (!std::isfinite(x)) return DoubleToText(x);
    return Locale::Current().FormatCurrency(x, AutoDigits(x, numDigits, false), includeLeadingDigit, useParens,
                                            groupDigits);
}

std::string FormatPercentText(const Variant& value, int32_t numDigits, int32_t includeLeadingDigit,
                              int32_t useParens, int32_t groupDigits, double missingValue,
                              const std::string& missingText) {
    double x = value.ToDouble();
    if (std::fabs(x) == missingValue) return missingText;
    // The product is tested, not x: 1e307 is finite, but times 100 it overflows to infinity.
    if (!std::isfinite(x * 100.0)) return DoubleToText(x * 100.0) + "%";
    return Locale::Current().FormatPercent(x, AutoDigits(x, numDigits, true), includeLeadingDigit, useParens,
                                           groupDigits);
}

std::string FormatSignedText(const Variant& value, int32_t numDigits, int32_t includeLeadingDigit, int32_t useParens,
                             int32_t groupDigits, double missingValue, const std::string& missingText) {
    double x = value.ToDouble();
    if (std::fabs(x) == missingValue) return missingText;
    std::string text = FormatNumberText(value, numDigits, includeLeadingDigit, useParens, groupDigits);
    // The sign comes from x, so zero gets a "+", and the marking of negative values is left to
    // FormatNumberText.
    return x < 0 ? text : "+" + text;
}

std::string FormatDateTimeText(const Variant& value, int32_t namedFormat, double missingValue,
                               const std::string& missingText) {
    // Compared before any range check, so a 1e308 marker can be the missing value.
    double d = value.IsString() ? value.ToDate() : value.ToDouble();
    // No absolute value here, as dates before day 0 are legitimately negative. A missing value
    // returns before namedFormat is checked.
    if (d == missingValue) return missingText;
    const Locale& L = Locale::Current();
    switch (namedFormat) {
    case 0: return L.ShortDate(d) + " " + L.LongTime(d);
    case 1: return L.LongDate(d);
    case 2: return L.ShortDate(d);
    case 3: return L.LongTime(d);
    case 4: return Format(Variant::Date(d), "hh:nn");
    default: throw RuntimeError(vberr::InvalidCall);
    }
}

std::string FormatAnyText(const Variant& value, const std::string& format, int32_t firstDayOfWeek,
                          int32_t firstWeekOfYear, const Variant& missingValue, const std::string& missingText) {
    bool missing = false;
    if (missingValue.IsMissing()) {
        // The type is tested first, so a string is not converted just to look for the marker.
        if (value.Type() == vtDouble || value.Type() == vtSingle) missing = value.ToDouble() == kMissingValue;
        else if (value.Type() == vtDate) missing = value.RawDouble() == 0;
    } else {
        missing = value == missingValue;
    }
    if (missing) return missingText;
    return Format(value, format, firstDayOfWeek, firstWeekOfYear);
}

}  // namespace modFormatting
