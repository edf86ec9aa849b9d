// The print settings' file layouts (little-endian, as the block lies in memory).
#include "appkit/PrintSettingsFile.h"

#include <cstring>

namespace al {

namespace {

constexpr int32_t kGroupBytes = 8;             // four 16-bit settings
constexpr int32_t kVersion2Bytes = 16 + 32 + 2;  // both groups, the device, landscape

}  // namespace

bool ReadPrintSettings(al_print_settings& s, const ReadBytes& read) {
    int32_t version = 0;
    if (!read(&version, 4)) return false;
    if (version == 0) return read(&s.table_fit, kGroupBytes);
    if (version == 1) return read(&s.table_fit, 2 * kGroupBytes);
    if (version != 2) return true;
    unsigned char bytes[kVersion2Bytes];
    if (!read(bytes, kVersion2Bytes)) return false;
    std::memcpy(&s.table_fit, bytes, 2 * kGroupBytes);
    std::memcpy(s.device, bytes + 16, sizeof s.device);
    s.device[sizeof s.device - 1] = 0;  // a name from outside may lack its end
    uint16_t landscape = 0;
    std::memcpy(&landscape, bytes + 48, 2);
    s.landscape = landscape;
    return true;
}

bool WritePrintSettings(const al_print_settings& s, const WriteBytes& write) {
    const int32_t version = 2;
    unsigned char bytes[kVersion2Bytes];
    std::memcpy(bytes, &s.table_fit, 2 * kGroupBytes);
    std::memcpy(bytes + 16, s.device, sizeof s.device);
    bytes[16 + sizeof s.device - 1] = 0;
    const uint16_t landscape = static_cast<uint16_t>(s.landscape);
    std::memcpy(bytes + 48, &landscape, 2);
    const bool first = write(&version, 4);
    const bool second = write(bytes, kVersion2Bytes);
    return first && second;
}

}  // namespace al
