// The print settings file reader on any bytes: it never reads past what it
// was given, and the device name always ends inside its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "appkit/PrintSettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    al_print_settings s{0, 1, 1, 0, 0, 1, 1, 0, {0}, 1};
    const bool ok = al::ReadPrintSettings(s, [&](void* buffer, int32_t length) {
        if (length < 0 || size - at < static_cast<size_t>(length)) return false;
        std::memcpy(buffer, data + at, static_cast<size_t>(length));
        at += static_cast<size_t>(length);
        return true;
    });
    if (memchr(s.device, 0, sizeof s.device) == nullptr) abort();
    if (ok && at > size) abort();
    return 0;
}
