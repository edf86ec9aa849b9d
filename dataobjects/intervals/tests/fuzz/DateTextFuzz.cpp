/*
 * Feeds arbitrary bytes to the ISO date parser, which must return without crashing.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dataobjects/intervals/ValueText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    double out = 0;
    intervals::DateOfIsoText(std::string_view(reinterpret_cast<const char*>(data), size), out);
    return 0;
}
