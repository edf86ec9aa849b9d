#include "platform/sound/Sound.h"

#include <alsa/asoundlib.h>
#include <canberra.h>
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <mutex>

namespace sound {
namespace {

// ALSA reports a missing card or configuration on stderr from inside the
// player; a machine without sound is normal here and not worth a line.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void quietGio(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// GIO picks its settings store once per process and says on stderr when it falls
// back (no dconf: the memory store; a keyfile folder it cannot make): normal here.
GSettingsBackend* desktopSettingsStore() {
    const guint handler = g_log_set_handler(
        "GLib-GIO", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE), quietGio, nullptr);
    GSettingsBackend* store = g_settings_backend_get_default();
    g_log_remove_handler("GLib-GIO", handler);
    return store;
}

// GNOME's "event sounds" switch. Plain libcanberra leaves it to GTK, which we do
// not use. Where its schema is not installed (another desktop) sounds stay on.
class EventSoundsSwitch {
public:
    bool on() {
        if (!looked_) {
            looked_ = true;
            settings_ = open();
        }
        return !settings_ || g_settings_get_boolean(settings_, kKey);
    }

private:
    static constexpr const char* kKey = "event-sounds";

    // Kept for the life of the process, as the sound context is; each read sees the store's current value.
    static GSettings* open() {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema =
            source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.sound", TRUE) : nullptr;
        if (!schema) return nullptr;
        GSettings* settings = nullptr;
        if (g_settings_schema_has_key(schema, kKey)) {
            GSettingsSchemaKey* key = g_settings_schema_get_key(schema, kKey);
            if (g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_BOOLEAN)) {
                GSettingsBackend* store = desktopSettingsStore();
                settings = g_settings_new_full(schema, store, nullptr);
                g_object_unref(store);
            }
            g_settings_schema_key_unref(key);
        }
        g_settings_schema_unref(schema);
        return settings;
    }

    bool looked_ = false;
    GSettings* settings_ = nullptr;
};

class CanberraPlayer : public Player {
public:
    bool PlayEvent(const std::string& eventId) override {
        std::lock_guard lock(mutex_);
        // Switched off: the sound server is not even asked.
        if (!eventSounds_.on()) return false;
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
    EventSoundsSwitch eventSounds_;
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
