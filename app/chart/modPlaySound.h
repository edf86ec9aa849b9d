#pragma once
// System sounds by code: 0 asterisk, 1 exclamation, 2 exit, 3 hand, 4 question, 5 start.
#include <cstdint>

namespace modPlaySound {
// Nonzero when the sound started. The desktop offers no sound scheme to play
// from, so nothing plays and the result is always the failure 0.
int32_t PlaySystemSound(int32_t Sound);
}  // namespace modPlaySound
