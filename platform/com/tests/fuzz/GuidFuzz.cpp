// The class ids read back from the registry: any text either parses to a
// GUID that prints as the same text (in upper case) or is refused.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/com/Com.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<com::Guid> g = com::Guid::Parse(text);
    if (!g) return 0;
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (g->ToString() != upper) std::abort();
    if (!(com::Guid::Parse(g->ToString()) == g)) std::abort();
    return 0;
}
