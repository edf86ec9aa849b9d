#include "dataobjects/intervals/IntervalDayReaderFactors.h"

#include <charconv>
#include <string_view>

#include "dataobjects/core/ChannelFactorText.h"

namespace intervals {

namespace {

// The first text must be a number as "%lf" reads it; the shared parser
// takes anything else as 0.
bool FactorNumberReads(std::string_view text) {
    const std::string_view first = text.substr(0, text.find(','));
    size_t b = 0;
    while (b < first.size() && (first[b] == ' ' || first[b] == '\t')) ++b;
    if (b < first.size() && first[b] == '+') ++b;
    double f = 0;
    const auto [end, ec] = std::from_chars(first.data() + b, first.data() + first.size(), f);
    return ec == std::errc() && end != first.data() + b;
}

}  // namespace

bool ChannelFactorValueReads(const std::string& text) {
    if (text.find(',') == std::string::npos || !FactorNumberReads(text)) return false;
    double factor = 0;
    TK_TIMESTAMP_STRUCT local{};
    double date = 0;
    return tessor::ParseChannelFactor(text, &factor, &local) && tk_timestamp_to_date(&local, &date);
}

}  // namespace intervals
