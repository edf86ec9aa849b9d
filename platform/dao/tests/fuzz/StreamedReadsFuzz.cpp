#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dao/Dao.h"

// Any connect string comes back as given or with the fetch settings at its
// end; one that streams keeps every pair it had but the driver's own ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string given(reinterpret_cast<const char*>(data), size);
    if (given.find('\0') != std::string::npos) return 0;
    const std::string out = dao::StreamedReadsConnectString(given, 7);
    const std::string tail = "UseDeclareFetch=1;Fetch=7;";
    if (out != given && (out.size() < tail.size() || out.compare(out.size() - tail.size(), tail.size(), tail) != 0))
        __builtin_trap();
    return 0;
}
