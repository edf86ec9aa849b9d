#pragma once
// Where a fuzz target keeps the file it hands its reader. A runner that gives
// the target a folder of its own (KESTRABEL_FUZZ_DIR) gets the same name on
// every run, so a seeded run repeats input for input; otherwise the name is
// the process's own in the temporary folder, so targets run side by side.
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace fuzzscratch {

inline std::string Path(const std::string& stem, const std::string& extension = {}) {
    const char* own = std::getenv("KESTRABEL_FUZZ_DIR");
    if (own && *own) return std::string(own) + "/" + stem + extension;
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/" + stem + "." + std::to_string(::getpid()) + extension;
}

}  // namespace fuzzscratch
