/*
 * Turns 32-bit values into texts of binary digits and back, and pads such texts to a width.
 * Reading and padding count characters, not bytes, through the start offsets from CharStarts.
 */
#include "app/core/modBinary.h"

#include <vector>

#include "platform/oleaut/RuntimeError.h"

namespace modBinary {
namespace {

bool IsLead(unsigned char c) { return (c & 0xC0) != 0x80; }

// Byte offsets where the text's characters begin.
std::vector<size_t> CharStarts(const std::string& s) {
    std::vector<size_t> starts;
    // A text that begins with a stray continuation byte still gets a first character, so any text
    // that is not empty has at least one start.
    for (size_t i = 0; i < s.size(); ++i)
        if (IsLead(static_cast<unsigned char>(s[i])) || starts.empty()) starts.push_back(i);
    return starts;
}

}  // namespace

std::string ToBinaryText(int32_t value) {
    if (value == 0) return "0";
    // Unsigned, so the shift brings in zeros and the loop ends for negative values too: 5 gives
    // "101", -1 gives 32 ones.
    uint32_t bits = static_cast<uint32_t>(value);
    std::string out;
    while (bits) {
        out.insert(out.begin(), (bits & 1u) ? '1' : '0');
        bits >>= 1;
    }
    return out;
}

int32_t FromBinaryText(const std::string& text) {
    std::vector<size_t> starts = CharStarts(text);
    uint32_t bits = 0;
    size_t n = starts.size();
    for (size_t k = 0; k < n && k < 32; ++k) {
        size_t pos = starts[n - 1 - k];
        // The last character (k = 0) runs to the end of the text, the others to the next start.
        // Only a one-byte "1" sets a bit.
        size_t end = (n - k < n) ? starts[n - k] : text.size();
        if (end - pos == 1 && text[pos] == '1') bits |= (1u << k);
    }
    return static_cast<int32_t>(bits);
}

std::string ZeroPad(const std::string& text, int width) {
    if (width < 0) throw RuntimeError(vberr::InvalidCall);
    std::vector<size_t> starts = CharStarts(text);
    size_t w = static_cast<size_t>(width);
    if (starts.size() >= w) return text.substr(0, w < starts.size() ? starts[w] : text.size());
    return std::string(w - starts.size(), '0') + text;
}

}  // namespace modBinary
