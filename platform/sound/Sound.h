#pragma once
// The desktop's event sounds, named as the freedesktop sound theme names them
// ("dialog-warning", "service-login", ...). The default player plays through
// libcanberra; tests install a RecordingPlayer in its place.
#include <string>
#include <vector>

namespace sound {

class Player {
public:
    virtual ~Player() = default;
    // Starts the theme's sound for the event and returns at once; true only when
    // it started. An event the theme has no sound for plays nothing (no default
    // sound), and neither does a machine without a sound device or server, nor
    // a desktop whose event sounds are switched off.
    virtual bool PlayEvent(const std::string& eventId) = 0;
};

// The installed player; the desktop's own when none is installed.
Player& player();
// Installs a player (nullptr restores the desktop's). The caller keeps it alive.
void setPlayer(Player* p);

// Records the events asked for and answers with `answer`; installs itself for
// its lifetime.
class RecordingPlayer : public Player {
public:
    explicit RecordingPlayer(bool answer = true);
    ~RecordingPlayer() override;
    RecordingPlayer(const RecordingPlayer&) = delete;
    RecordingPlayer& operator=(const RecordingPlayer&) = delete;

    bool PlayEvent(const std::string& eventId) override;
    const std::vector<std::string>& events() const { return events_; }
    void setAnswer(bool answer) { answer_ = answer; }

private:
    Player* previous_;
    bool answer_;
    std::vector<std::string> events_;
};

}  // namespace sound
