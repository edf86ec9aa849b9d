// Channel-factor value texts of any content, as the attribute table may hold them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dataobjects/core/ChannelFactorText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    double factor = -1;
    TK_TIMESTAMP_STRUCT local{};
    const bool ok = tessor::ParseChannelFactor(text, &factor, &local);
    // A text without a comma is never a factor.
    if (ok && text.find(',') == std::string_view::npos) __builtin_trap();
    if (!ok && (factor != -1 || local.year != 0)) __builtin_trap();
    return 0;
}
