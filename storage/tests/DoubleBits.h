#pragma once
// A double's 64 bits, and its exact hexadecimal form for failure messages.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace storagetest {

inline uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}

inline std::string Hex(double d) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", d);
    return text;
}

}  // namespace storagetest
