// Channel specifiers of any content, as expressions and requests may write them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataobjects/intervals/ChannelSpec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    intervals::ChannelSpecText spec;
    spec.SetSpec(std::string(reinterpret_cast<const char*>(data), size));
    // The label stays within 64 characters however long the input is.
    if (spec.label.size() > 64) __builtin_trap();
    intervals::ParsedChannelSpec parsed;
    std::string message;
    const com::HRESULT hr = intervals::ParseChannelSpecifier(spec, parsed, message);
    if (hr == 0) {
        // Success means one to four parts, at least one token and no message; any other result
        // code must come with a message.
        if (parsed.parts < 1 || parsed.parts > 4 || parsed.tokens.empty() || !message.empty()) __builtin_trap();
    } else if (message.empty()) {
        __builtin_trap();
    }
    return 0;
}
