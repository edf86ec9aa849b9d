#pragma once
// Key filter of the numeric text boxes.
#include <cstdint>

namespace modTextBox {
// The key code to keep, or 0 to drop it: backspace, signs and digits pass;
// "." only with AllowDecimal; capital "D" and "E" only with AllowExponent;
// everything else, Enter included, is dropped.
int16_t NumericKeyPress(int16_t KeyAscii, bool AllowDecimal, bool AllowExponent);
}  // namespace modTextBox
