/*
 * Reads a factor and its local start time from text such as "1.25,3/15/24 10:30", and holds the
 * attribute text function that another part registers, null until then. Anything after a second
 * comma is ignored.
 */
#include "dataobjects/core/ChannelFactorText.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <string>

namespace tessor {

namespace {
std::atomic<AttributeValueText> g_attributeValueText{nullptr};
}

void RegisterAttributeValueText(AttributeValueText f) { g_attributeValueText.store(f); }
AttributeValueText RegisteredAttributeValueText() { return g_attributeValueText.load(); }

// The outputs are written only on success, so on false the caller's values are unchanged.
bool ParseChannelFactor(std::string_view text, double* factor, TK_TIMESTAMP_STRUCT* local) {
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    const size_t second = text.find(',', comma + 1);
    const std::string_view first = text.substr(0, comma);
    const std::string date(text.substr(comma + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                      : second - comma - 1));
    size_t b = 0;
    while (b < first.size() && (first[b] == ' ' || first[b] == '\t')) ++b;
    // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over first.
    if (b < first.size() && first[b] == '+') ++b;
    double f = 0;
    std::from_chars(first.data() + b, first.data() + first.size(), f);
    short month = 0, day = 0, year = 0, hour = 0, minute = 0;
    // Three fields are enough: without a time, hour and minute stay 0.
    if (std::sscanf(date.c_str(), "%hd/%hd/%hd %hd:%hd", &month, &day, &year, &hour, &minute) < 3) return false;
    // Short years get their century here: 24 becomes 2024, 99 becomes 1999 and 124 becomes 2024,
    // while 2024 is left as it is.
    if (year >= 0 && year < 70)
        year = static_cast<short>(year + 2000);
    else if (year >= 0 && year < 130)
        year = static_cast<short>(year + 1900);
    *factor = f;
    *local = {year, static_cast<uint16_t>(month), static_cast<uint16_t>(day), static_cast<uint16_t>(hour),
              static_cast<uint16_t>(minute), 0, 0};
    return true;
}

}  // namespace tessor
