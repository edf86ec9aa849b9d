#include "app/chart/modPlaySound.h"

namespace modPlaySound {

int32_t PlaySystemSound(int32_t Sound) {
    (void)Sound;
    return 0;
}

}  // namespace modPlaySound
