// libFuzzer target of the text-field reader. The first byte picks the
// separators, quote flags and file type; the rest is the file. Besides crashes
// it checks that every line is valid UTF-8 within the length limit, that the
// share read only grows, and that rewriting a field with its own text keeps
// the line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/textreader/TextReader.h"
#include "platform/testing/FuzzScratch.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool ValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (c >= 0x80 && c < 0xC2) return false;
        if (i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

const char* const kSeparators[] = {",", "", " \t", ";,|", "\xC2\xA7,"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const std::string path = fuzzscratch::Path("textreader_fuzz");
    const uint8_t setup = data[0];
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    } else {
        return 0;
    }
    textreader::TextReader r;
    r.setSeparators(kSeparators[setup % 5]);
    r.setMatchQuotes(setup & 8);
    r.setFilterQuotes(setup & 16);
    r.setFileType((setup >> 5) & 3);
    Check(r.Open(path));
    int last = 0;
    long lines = 0;
    while (r.ReadLine()) {
        ++lines;
        Check(r.LineNumber() == lines - 1);
        const std::string line = r.Line();
        Check(ValidUtf8(line));
        Check(line.size() <= textreader::MaxLineChars * 4);
        Check(r.Percent() >= last && r.Percent() <= 100);
        last = r.Percent();
        for (int i = 1; i <= r.FieldCount(); ++i) Check(ValidUtf8(r.Field(i)));
        if (!r.FilterQuotes() && r.FieldCount() > 0) {
            std::string first = r.Field(1);
            int count = r.FieldCount();
            Check(r.setField(1, first));
            Check(r.Line() == line && r.FieldCount() == count);
        }
    }
    Check(lines == 0 || r.Percent() == 100);
    return 0;
}
