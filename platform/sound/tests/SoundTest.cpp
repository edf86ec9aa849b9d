// The desktop's player on a machine without sound: it answers false at once and
// says nothing on stderr; with the desktop's event sounds off it does not try.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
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

// GNOME's switch, from a copy of its schema in a store of this process only: the
// machine's own value, or whether GNOME is installed at all, does not count.
class DesktopSoundSetting : public ::testing::Environment {
    void SetUp() override {
        const fs::path dir = fs::path(std::getenv("KESTRABEL_HOME")) / "schemas";
        fs::create_directories(dir);
        std::ofstream(dir / "org.gnome.desktop.sound.gschema.xml") << R"(<schemalist>
  <schema id="org.gnome.desktop.sound" path="/org/gnome/desktop/sound/">
    <key name="event-sounds" type="b"><default>true</default></key>
  </schema>
</schemalist>
)";
        std::string path = dir.string();
        char* argv[] = {const_cast<char*>("glib-compile-schemas"), path.data(), nullptr};
        pid_t pid = -1;
        int status = -1;
        ASSERT_EQ(posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_EQ(status, 0);
        setenv("GSETTINGS_SCHEMA_DIR", path.c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
    }
};
[[maybe_unused]] const auto* const desktopSoundSetting = ::testing::AddGlobalTestEnvironment(new DesktopSoundSetting);

void setEventSounds(bool on) {
    // Not recursive: found only in the copy, which is looked in first.
    GSettingsSchema* schema =
        g_settings_schema_source_lookup(g_settings_schema_source_get_default(), "org.gnome.desktop.sound", FALSE);
    ASSERT_NE(schema, nullptr);
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    g_settings_set_boolean(settings, "event-sounds", on);
    g_object_unref(settings);
    g_settings_schema_unref(schema);
}

TEST(DesktopSounds, WithoutASoundDeviceNothingPlaysAndNothingIsPrinted) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "event sounds on" : "event sounds off");
        setEventSounds(on);
        // No card and no sound server, whatever this machine has: an ALSA
        // configuration of our own that names no device, a server that is not there.
        // A folder per case: ALSA reads a configuration it has not seen, and says so
        // to the watch below.
        const fs::path dir = fs::path(std::getenv("KESTRABEL_HOME")) / (on ? "nosound-on" : "nosound-off");
        fs::create_directories(dir);
        std::ofstream(dir / "asound.conf") << "# no devices\n";
        setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + (dir / "no-server").string()).c_str(), 1);
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_OPEN), 0);

        bool known = true, unknown = true;
        const std::string printed = stderrOf(dir.parent_path() / "stderr.txt", [&] {
            known = sound::player().PlayEvent("service-login");
            unknown = sound::player().PlayEvent("no-such-event");
        });
        EXPECT_FALSE(known);
        EXPECT_FALSE(unknown);
        EXPECT_EQ(printed, "");
        char events[4096];
        const bool soundAsked = read(watch, events, sizeof events) > 0;
        close(watch);
        EXPECT_EQ(soundAsked, on);
    }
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
