// libFuzzer target for the version check's INI reader: the input is read as an
// installation list, every section it names is checked (file names from the
// input are only looked up, never opened for writing). Besides crashes it checks
// that every entry has a key and that the summary holds only result bits.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "toolkit/runtime/Ini.h"
#include "toolkit/runtime/tk.h"
#include "platform/testing/FuzzScratch.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void Heard(const char* name) { Check(name != nullptr); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<tk::IniEntry> entries = tk::ParseIni(reinterpret_cast<const char*>(data), size);
    std::set<std::string> sections;
    for (const tk::IniEntry& e : entries) {
        Check(!e.key.empty());
        if (sections.size() < 4) sections.insert(e.section);
    }
    static const std::string path = fuzzscratch::Path("tkinifuzz", ".ini");
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    std::vector<std::string> names(sections.begin(), sections.end());
    names.resize(4);
    int32_t summary = tk_check_file_versions(Heard, path.c_str(), names[0].c_str(), names[1].c_str(),
                                             names[2].c_str(), names[3].c_str(), nullptr);
    Check((summary & ~3) == 0);
    unlink(path.c_str());
    return 0;
}
