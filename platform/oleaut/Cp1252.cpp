/*
 * Converts between windows-1252 bytes and UTF-8, one character at a time. Outside 0x80..0x9F a
 * byte and its code point have the same number, so kHigh is needed for that range alone, read
 * forwards by ToUtf8 and searched backwards by FromUtf8.
 */
#include "platform/oleaut/Cp1252.h"

#include <cstdint>

#include "platform/oleaut/TextCase.h"

namespace cp1252 {
namespace {
// 0x80..0x9F; 0 where windows-1252 has no character (those bytes map to C1 controls).
const char16_t kHigh[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
                            0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

}  // namespace

std::string ToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
        // Byte 0x80 becomes U+20AC, while 0x81 has a zero entry and becomes U+0081.
        if (b < 0x80) out += static_cast<char>(b);
        else if (b < 0xA0) textcase::AppendUtf8(out, kHigh[b - 0x80] ? kHigh[b - 0x80] : b);
        else textcase::AppendUtf8(out, b);
    }
    return out;
}

std::string FromUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : textcase::DecodeUtf8(s)) {
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        char mapped = '?';
        // A zero entry matches its own C1 code, so U+0081 returns to byte 0x81. U+0080 matches
        // nothing and gives '?', since entry 0 is taken by U+20AC.
        for (int k = 0; k < 32; ++k)
            if (kHigh[k] == cp || (kHigh[k] == 0 && cp == static_cast<char32_t>(0x80 + k))) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        out += mapped;
    }
    return out;
}
}  // namespace cp1252
