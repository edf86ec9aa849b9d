/*
 * Parses and formats the small pieces of text that a service's reply is made of, without touching
 * the locale. Trim, Split and SplitInto return views into the caller's text, which must outlive
 * them. The readers report failure by their result and write the caller's value only on success,
 * while LeadingNumber answers 0. ReadDateTime walks the text with one position that the digits
 * helper moves on.
 */
#include "app/download/ReplyText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/oleaut/OleDate.h"

namespace replytext {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Up to maxDigits digits at s[pos]; false when there are none.
bool digits(std::string_view s, size_t& pos, int minDigits, int maxDigits, int& value) {
    int n = 0;
    value = 0;
    while (pos < s.size() && n < maxDigits && isDigit(s[pos])) {
        value = value * 10 + (s[pos] - '0');
        ++pos;
        ++n;
    }
    // A further digit right behind the field is a failure too, so "123" is refused as a two-digit
    // month and not read as 12.
    return n >= minDigits && !(pos < s.size() && isDigit(s[pos]));
}

}  // namespace

std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::vector<std::string_view> Split(std::string_view s, std::string_view sep) {
    std::vector<std::string_view> parts;
    // An empty separator would be found at the same place forever, so the text comes back whole.
    if (sep.empty()) {
        parts.push_back(s);
        return parts;
    }
    size_t pos = 0;
    for (;;) {
        size_t at = s.find(sep, pos);
        // The rest after the last separator is a part even when empty: "a,,b," split at "," gives
        // "a", "", "b" and "".
        if (at == std::string_view::npos) {
            parts.push_back(s.substr(pos));
            return parts;
        }
        parts.push_back(s.substr(pos, at - pos));
        pos = at + sep.size();
    }
}

void SplitInto(std::string_view s, char sep, std::vector<std::string_view>& out) {
    // Clearing keeps the vector's capacity, which is what saves the allocation on the next line of
    // a reply.
    out.clear();
    size_t pos = 0;
    for (;;) {
        size_t at = s.find(sep, pos);
        if (at == std::string_view::npos) {
            out.push_back(s.substr(pos));
            return;
        }
        out.push_back(s.substr(pos, at - pos));
        pos = at + 1;
    }
}

bool ReadNumber(std::string_view s, double& value) {
    // std::from_chars does not accept a leading plus, so it is taken off first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // The first character is tested because from_chars would also take words such as "inf" and
    // "nan".
    if (s.empty() || !(isDigit(s.front()) || s.front() == '.' || s.front() == '-')) return false;
    if (s.front() == '-' && (s.size() < 2 || !(isDigit(s[1]) || s[1] == '.'))) return false;
    double v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool ReadWhole(std::string_view s, long& value) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    long long v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The bounds are spelled out because long is wider than 32 bits on some platforms.
    if (ec != std::errc() || ptr != s.data() + s.size() || v < -2147483648LL || v > 2147483647LL) return false;
    value = static_cast<long>(v);
    return true;
}

double LeadingNumber(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && isBlank(s[b])) ++b;
    s.remove_prefix(b);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || !(isDigit(s.front()) || s.front() == '.' || s.front() == '-')) return 0;
    double v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // Where the number stopped is not looked at, so trailing text is fine; a number too large for
    // a double gives 0.
    if (ec != std::errc() || !std::isfinite(v)) return 0;
    return v;
}

bool ReadDateTime(std::string_view s, double& date) {
    oledate::Parts p;
    size_t pos = 0;
    // The end of the text is tested before s[pos++] reads the separator, and this order must stay.
    if (!digits(s, pos, 1, 2, p.month) || pos >= s.size() || s[pos++] != '/') return false;
    if (!digits(s, pos, 1, 2, p.day) || pos >= s.size() || s[pos++] != '/') return false;
    if (!digits(s, pos, 4, 4, p.year)) return false;
    if (p.year < 100 || p.month < 1 || p.month > 12 || p.day < 1 || p.day > oledate::DaysInMonth(p.year, p.month))
        return false;
    p.hour = p.minute = p.second = 0;
    if (pos < s.size()) {
        size_t blanks = pos;
        while (pos < s.size() && s[pos] == ' ') ++pos;
        // A time needs a blank before it, and a date followed by blanks alone is refused.
        if (pos == blanks || pos >= s.size()) return false;
        if (!digits(s, pos, 1, 2, p.hour) || pos >= s.size() || s[pos++] != ':') return false;
        if (!digits(s, pos, 2, 2, p.minute)) return false;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            if (!digits(s, pos, 2, 2, p.second)) return false;
        }
        if (pos < s.size()) {
            size_t before = pos;
            while (pos < s.size() && s[pos] == ' ') ++pos;
            if (pos == before || s.size() - pos != 2) return false;
            // Setting bit 0x20 turns ASCII capitals into small letters, so "PM" and "pm" compare
            // alike.
            char a = static_cast<char>(s[pos] | 0x20), m = static_cast<char>(s[pos + 1] | 0x20);
            if ((a != 'a' && a != 'p') || m != 'm' || p.hour < 1 || p.hour > 12) return false;
            // The remainder makes 12 AM hour 0 and 12 PM hour 12; 3 PM becomes 15.
            p.hour = p.hour % 12 + (a == 'p' ? 12 : 0);
        }
        if (p.hour > 23 || p.minute > 59 || p.second > 59) return false;
    }
    date = oledate::Join(p);
    return true;
}

std::string FormatDate(double date) {
    oledate::Parts p = oledate::Split(date);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", p.month, p.day, p.year);
    return buf;
}

std::string FormatDateTime(double date) {
    oledate::Parts p = oledate::Split(date);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", p.month, p.day, p.year, p.hour, p.minute,
                  p.second);
    return buf;
}

std::string Excerpt(std::string_view s, size_t max) {
    if (s.size() <= max) return std::string(s);
    // The dots come on top of max, so a cut at 200 gives 203 bytes.
    return std::string(s.substr(0, max)) + "...";
}

}  // namespace replytext
