/*
 * Feeds raw bytes, embedded NULs included, to dao::ReadStoredDate and ignores result and value.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dao/Dao.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    double out = 0;
    dao::ReadStoredDate(std::string(reinterpret_cast<const char*>(data), size), out);
    return 0;
}
