#pragma once
// Display text of numbers and dates with the user's regional settings, a
// missing value shown as a caller's text, and automatic decimals (NumDigits -1)
// that keep about four to five significant digits.
// Three-state flags: -1 yes, 0 no, -2 as the regional settings say.
#include <cstdint>
#include <string>

#include "platform/oleaut/Variant.h"

namespace modFormatting {

constexpr double kMissingValue = 1e308;

// The program's general number formatter. A value whose absolute value equals
// missingValue gives missingText.
std::string FormatNumberText(const Variant& value, int32_t numDigits = -1, int32_t includeLeadingDigit = -2,
                             int32_t useParens = -2, int32_t groupDigits = -2, double missingValue = kMissingValue,
                             const std::string& missingText = {});
std::string FormatCurrencyText(const Variant& value, int32_t numDigits = -1, int32_t includeLeadingDigit = -2,
                               int32_t useParens = -2, int32_t groupDigits = -2,
                               double missingValue = kMissingValue, const std::string& missingText = {});
// The value times 100 followed by "%"; automatic digits are taken from the value
// before it is multiplied.
std::string FormatPercentText(const Variant& value, int32_t numDigits = -1, int32_t includeLeadingDigit = -2,
                              int32_t useParens = -2, int32_t groupDigits = -2, double missingValue = kMissingValue,
                              const std::string& missingText = {});
// As FormatNumberText, with "+" before values that are not negative.
std::string FormatSignedText(const Variant& value, int32_t numDigits = -1, int32_t includeLeadingDigit = -2,
                             int32_t useParens = -2, int32_t groupDigits = -2, double missingValue = kMissingValue,
                             const std::string& missingText = {});
// namedFormat 0 short date and long time, 1 long date, 2 short date, 3 long
// time, 4 HH:mm on the 24-hour clock. A value equal to missingValue (the zero
// date by default) gives missingText.
std::string FormatDateTimeText(const Variant& value, int32_t namedFormat = 0, double missingValue = 0,
                               const std::string& missingText = {});
// The value by a format text (the platform's Format). Without missingValue, a
// Single or Double of 1e308 and a date of 0 count as missing; other kinds are
// never missing.
std::string FormatAnyText(const Variant& value, const std::string& format, int32_t firstDayOfWeek = 1,
                          int32_t firstWeekOfYear = 1, const Variant& missingValue = Variant::Missing(),
                          const std::string& missingText = {});

}  // namespace modFormatting
