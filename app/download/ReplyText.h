#pragma once
// The pieces of the services' delimited replies, read the same way in every
// locale: numbers with "." (std::from_chars), dates as month/day/year with an
// optional time. No Qt, no network.
#include <string>
#include <string_view>
#include <vector>

namespace replytext {

// Leading and trailing blanks (space, tab, CR, LF) removed.
std::string_view Trim(std::string_view s);
// Splits at every occurrence of sep (a text); n separators give n + 1 parts.
std::vector<std::string_view> Split(std::string_view s, std::string_view sep);
// Splits at a character into out (cleared first); no allocation once out is large enough.
void SplitInto(std::string_view s, char sep, std::vector<std::string_view>& out);

// A decimal number filling the whole text ("+" or "-", digits, ".", an
// exponent); false for anything else, and for infinities and NaN.
bool ReadNumber(std::string_view s, double& value);
// A whole number filling the whole text (a sign and digits, within 32 bits).
bool ReadWhole(std::string_view s, long& value);
// The number at the start of the text, 0 when it does not start with one
// (the classic Val: "2kW" is 2).
double LeadingNumber(std::string_view s);

// "m/d/yyyy", optionally followed by a blank and "h:mm", "h:mm:ss", each
// optionally with " AM" or " PM" (any case); month and day of one or two
// digits, a four-digit year from 100 to 9999. False for anything else or an
// impossible date or time.
bool ReadDateTime(std::string_view s, double& date);
// "mm/dd/yyyy" and "mm/dd/yyyy hh:mm:ss" (24-hour), whatever the locale.
std::string FormatDate(double date);
std::string FormatDateTime(double date);

// A text shortened for a message: at most max characters, "..." when cut.
std::string Excerpt(std::string_view s, size_t max = 200);

}  // namespace replytext
