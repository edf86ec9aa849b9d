// The packed text of a row's doubles, as the driver hands it over: each value
// reads only within the text, reads only where all 16 of its bytes are hex
// digits, and then reads as the text it was written as.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/sql/DoubleBits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    for (size_t k = 0; k <= size / 16; ++k) {
        uint64_t bits = 0;
        const bool read = sql::UnpackBits(text, size, k, bits);
        bool hex = 16 * (k + 1) <= size;
        for (size_t n = 16 * k; hex && n < 16 * (k + 1); ++n)
            hex = (text[n] >= '0' && text[n] <= '9') || (text[n] >= 'a' && text[n] <= 'f');
        if (read != hex) __builtin_trap();
        if (read) {
            char back[17];
            std::snprintf(back, sizeof back, "%016" PRIx64, bits);
            if (std::memcmp(back, text + 16 * k, 16) != 0) __builtin_trap();
        }
    }
    return 0;
}
