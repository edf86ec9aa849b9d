/*
 * Filters typed characters for numeric input: an accepted code is returned unchanged, a refused
 * one becomes 0.
 */
#include "app/chart/modTextBox.h"

namespace modTextBox {

int16_t NumericKeyPress(int16_t KeyAscii, bool AllowDecimal, bool AllowExponent) {
    switch (KeyAscii) {
    // Backspace, needed for deleting.
    case 8:
    case '+':
    case '-': return KeyAscii;
    case '.': return AllowDecimal ? KeyAscii : 0;
    case 'D':
    case 'E': return AllowExponent ? KeyAscii : 0;
    default: return (KeyAscii >= '0' && KeyAscii <= '9') ? KeyAscii : 0;
    }
}

}  // namespace modTextBox
