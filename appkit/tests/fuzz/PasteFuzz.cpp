// The paste text reader on any bytes: the shape it reports must match the
// fields it returns, and no field is longer than the paste limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "appkit/PasteText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    al::PasteBlock b = al::ParsePaste(text);
    if (b.height != static_cast<int>(b.lines.size()) || b.height < 1 || b.width < 1) abort();
    for (const auto& line : b.lines) {
        if (line.empty() || static_cast<int>(line.size()) > b.width) abort();
        for (const auto& f : line)
            if (f.size() > al::kPasteFieldMax || f.find('\t') != std::string::npos ||
                f.find('\n') != std::string::npos || f.find('\r') != std::string::npos)
                abort();
    }
    al::CsvField(text);
    return 0;
}
