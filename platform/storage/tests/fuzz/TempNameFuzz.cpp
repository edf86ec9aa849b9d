// Directory entries read as writers' temporaries: any name either is refused
// or is ".<name>.<pid>.<n>.tmp" of a positive pid, the same by either reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/storage/TempFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string entry(reinterpret_cast<const char*>(data), size);
    std::string name;
    const pid_t owner = tempfiles::OwnerOfAny(entry, &name);
    if (owner == 0) return 0;
    if (owner < 0 || owner > 999999999) std::abort();
    if (name.empty() || entry.compare(0, name.size() + 2, "." + name + ".") != 0) std::abort();
    if (entry.size() < 4 || entry.compare(entry.size() - 4, 4, ".tmp") != 0) std::abort();
    if (tempfiles::Owner(entry, name) != owner) std::abort();
    return 0;
}
