#include "app/chart/modPlaySound.h"

#include <array>

#include "platform/sound/Sound.h"

namespace modPlaySound {

int32_t PlaySystemSound(int32_t Sound) {
    // The freedesktop theme's events for the asterisk, exclamation, exit, hand, question and start sounds.
    static constexpr std::array<const char*, 6> events = {"dialog-information", "dialog-warning", "service-logout",
                                                          "dialog-error",       "dialog-question", "service-login"};
    if (Sound < 0 || Sound >= static_cast<int32_t>(events.size())) return 0;
    return sound::player().PlayEvent(events[static_cast<size_t>(Sound)]) ? 1 : 0;
}

}  // namespace modPlaySound
