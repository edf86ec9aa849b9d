/*
 * Draws 16 random bytes from the system, marks them as a version 4 identifier and prints them in
 * upper-case hex, with braces and hyphens if asked.
 */
#include "app/model/modGUID.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace modGUID {

std::string NewGUIDString(bool Formatted) {
    // A random (version 4) identifier in the field layout of the system's GUID.
    uint8_t b[16];
    size_t got = 0;
    while (got < sizeof b) {
        // A call may deliver fewer bytes than requested, so the loop continues after those
        // received. An interrupted call is repeated, and any other failure returns an empty
        // string.
        ssize_t n = getrandom(b + got, sizeof b - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        got += static_cast<size_t>(n);
    }
    uint32_t data1;
    uint16_t data2, data3;
    std::memcpy(&data1, b, 4);
    std::memcpy(&data2, b + 4, 2);
    std::memcpy(&data3, b + 6, 2);
    data3 = static_cast<uint16_t>((data3 & 0x0FFF) | 0x4000);
    // Sets the top two bits to 10, so 0xFF becomes 0xBF.
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
    char buf[40];
    if (Formatted)
        std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X%02X%02X%02X%02X%02X%02X}", data1, data2, data3,
                      b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    else
        std::snprintf(buf, sizeof buf, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", data1, data2, data3, b[8],
                      b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return buf;
}

}  // namespace modGUID
