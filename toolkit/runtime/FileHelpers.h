#pragma once
// Shared inside the toolkit library only: the open flags of tk_file_open*,
// the little-endian fields of the hash and sort-index file headers, and the
// folder of temporary files.
#include <cstdint>
#include <cstdlib>
#include <string>

namespace tk {

constexpr uint32_t kFileReplace = 0x08000000, kFileWrite = 0x10000000, kFileRead = 0x20000000,
                   kFileStream = 0x00400000;

inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline std::string TempDir() {
    const char* t = getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

}  // namespace tk
