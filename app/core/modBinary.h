#pragma once
// 32-bit flag words as texts of binary digits.
#include <cstdint>
#include <string>

namespace modBinary {

// "0" for 0; the digits from the highest 1 bit for positive numbers; all 32
// two's-complement digits for negative ones.
std::string ToBinaryText(int32_t value);
// The last character is bit 0; only the last 32 characters count; any
// character other than "1" counts as 0.
int32_t FromBinaryText(const std::string& text);
// "0" characters in front up to the width, or the text cut to its first width
// characters. Error 5 for a negative width.
std::string ZeroPad(const std::string& text, int width);

}  // namespace modBinary
