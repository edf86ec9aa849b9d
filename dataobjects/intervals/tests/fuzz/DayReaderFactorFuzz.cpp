// Channel-factor values of any content, as the attribute table may hold them,
// through the check the interval-day reader makes when it opens.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataobjects/core/ChannelFactorText.h"
#include "dataobjects/intervals/IntervalDayReaderFactors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!intervals::ChannelFactorValueReads(text)) return 0;
    // What the check accepts, the schedule's reader reads too.
    double factor = 0;
    TK_TIMESTAMP_STRUCT local{};
    if (text.find(',') == std::string::npos || !tessor::ParseChannelFactor(text, &factor, &local)) __builtin_trap();
    return 0;
}
