// The desktop's player on a machine without sound: it answers false at once and
// says nothing on stderr.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sound/Sound.h"

namespace {

namespace fs = std::filesystem;

// What the calls in `work` write to file descriptor 2.
template <class F>
std::string stderrOf(const fs::path& file, F&& work) {
    std::fflush(stderr);
    const int saved = dup(2);
    const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 2);
    close(out);
    work();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DesktopSounds, WithoutASoundDeviceNothingPlaysAndNothingIsPrinted) {
    // No card and no sound server, whatever this machine has: an ALSA
    // configuration of our own that names no device, a server that is not there.
    const fs::path dir = fs::path(std::getenv("KESTRABEL_HOME")) / "nosound";
    fs::create_directories(dir);
    std::ofstream(dir / "asound.conf") << "# no devices\n";
    setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + (dir / "no-server").string()).c_str(), 1);

    bool known = true, unknown = true;
    const std::string printed = stderrOf(dir / "stderr.txt", [&] {
        known = sound::player().PlayEvent("service-login");
        unknown = sound::player().PlayEvent("no-such-event");
    });
    EXPECT_FALSE(known);
    EXPECT_FALSE(unknown);
    EXPECT_EQ(printed, "");
}

TEST(DesktopSounds, ARecordingPlayerStandsInWhileItLives) {
    {
        sound::RecordingPlayer recorder(false);
        EXPECT_FALSE(sound::player().PlayEvent("dialog-error"));
        recorder.setAnswer(true);
        EXPECT_TRUE(sound::player().PlayEvent("dialog-warning"));
        EXPECT_EQ(recorder.events(), (std::vector<std::string>{"dialog-error", "dialog-warning"}));
    }
    EXPECT_EQ(dynamic_cast<sound::RecordingPlayer*>(&sound::player()), nullptr);
}

}  // namespace
