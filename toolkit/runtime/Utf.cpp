// UTF-16 to UTF-8 for the formatter's wide texts.
#include "toolkit/runtime/Internal.h"

namespace tk {

// Encodes UTF-16 as UTF-8 until a 0 unit or maxChars units, failing on an unpaired surrogate or a
// full buffer; no terminator is added, so the caller relies on written, which is set only on
// success.
bool ToUtf8(const char16_t* text, int32_t maxChars, char* out, int32_t outSize, int32_t* written) {
    int32_t n = 0;
    for (int32_t i = 0; i < maxChars && text[i]; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= maxChars || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            // Each surrogate carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        char buf[4];
        int len;
        if (c < 0x80) {
            buf[0] = static_cast<char>(c);
            len = 1;
        } else if (c < 0x800) {
            buf[0] = static_cast<char>(0xC0 | (c >> 6));
            buf[1] = static_cast<char>(0x80 | (c & 0x3F));
            len = 2;
        } else if (c < 0x10000) {
            buf[0] = static_cast<char>(0xE0 | (c >> 12));
            buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buf[2] = static_cast<char>(0x80 | (c & 0x3F));
            len = 3;
        } else {
            buf[0] = static_cast<char>(0xF0 | (c >> 18));
            buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buf[3] = static_cast<char>(0x80 | (c & 0x3F));
            len = 4;
        }
        // Checked for the whole character, so a sequence is not split at the buffer's end, though
        // earlier characters remain in out.
        if (n + len > outSize) return false;
        for (int k = 0; k < len; ++k) out[n++] = buf[k];
    }
    *written = n;
    return true;
}

}  // namespace tk
