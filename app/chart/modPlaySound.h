#pragma once
// System sounds by code: 0 asterisk, 1 exclamation, 2 exit, 3 hand, 4 question, 5 start.
#include <cstdint>

namespace modPlaySound {
// Starts the desktop theme's sound for the code without waiting for it; nonzero
// only when it started. Another code, a theme without that sound, or a machine
// without sound plays nothing and gives 0.
int32_t PlaySystemSound(int32_t Sound);
}  // namespace modPlaySound
