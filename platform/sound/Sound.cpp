#include "platform/sound/Sound.h"

#include <alsa/asoundlib.h>
#include <canberra.h>

#include <mutex>

namespace sound {
namespace {

// ALSA reports a missing card or configuration on stderr from inside the
// player; a machine without sound is normal here and not worth a line.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

class CanberraPlayer : public Player {
public:
    bool PlayEvent(const std::string& eventId) override {
        std::lock_guard lock(mutex_);
        if (!opened_) {
            opened_ = true;
            snd_lib_error_set_handler(quietAlsa);
            // Kept for the life of the process: a sound still playing at exit is cut, not waited for.
            if (ca_context_create(&context_) != CA_SUCCESS) context_ = nullptr;
        }
        if (!context_) return false;
        // ca_context_play returns once the sound has started (or failed to); the theme's
        // lookup tries no fallback sound for a name it lacks.
        return ca_context_play(context_, 0, CA_PROP_EVENT_ID, eventId.c_str(), nullptr) == CA_SUCCESS;
    }

private:
    std::mutex mutex_;
    bool opened_ = false;
    ca_context* context_ = nullptr;
};

Player* installed = nullptr;

}  // namespace

Player& player() {
    static CanberraPlayer desktop;
    return installed ? *installed : desktop;
}

void setPlayer(Player* p) { installed = p; }

RecordingPlayer::RecordingPlayer(bool answer) : previous_(installed), answer_(answer) { setPlayer(this); }

RecordingPlayer::~RecordingPlayer() { setPlayer(previous_); }

bool RecordingPlayer::PlayEvent(const std::string& eventId) {
    events_.push_back(eventId);
    return answer_;
}

}  // namespace sound
