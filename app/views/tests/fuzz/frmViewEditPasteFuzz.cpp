// libFuzzer target for the data editor's reading of pasted text. The first
// byte picks the region ("0" en_US ... "3" fi_FI), the rest is the clipboard
// text. Besides crashes and undefined behaviour it checks that a text read
// as numbers reads the same with every line end written as CR LF.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/views/frmViewEditPaste.h"
#include "platform/oleaut/Locale.h"

namespace {

const char* const kRegions[] = {"en_US", "de_DE", "da_DK", "fi_FI"};

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Locale::SetCurrent(kRegions[data[0] % 4]);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<double> values;
    size_t bad = 0;
    const bool ok = editpaste::ParseLines(text, values, bad);
    Check(ok == (bad == 0));
    if (!ok) {
        Check(values.empty());
        return 0;
    }
    std::string crlf;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        crlf += text[i] == '\r' || text[i] == '\n' ? std::string("\r\n") : std::string(1, text[i]);
    }
    std::vector<double> again;
    Check(editpaste::ParseLines(crlf, again, bad));
    Check(again.size() == values.size());
    for (size_t i = 0; i < values.size(); ++i) Check(again[i] == values[i]);
    return 0;
}
