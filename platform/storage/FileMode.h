#pragma once
// The mode a file written under a temporary name takes before it is renamed
// over its target: the target's own when it exists, else what a new file gets
// (0666 less the process's creation mask). Header only, for every writer that
// replaces a file through a temporary one.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace filemode {

// The process's file-creation mask, read without changing it (umask() would,
// for a moment, for every thread).
inline mode_t ProcessUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtol(line.c_str() + 6, nullptr, 8));
    return 022;
}

inline mode_t ForReplacement(const std::string& target) {
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) return old.st_mode & 07777;
    return 0666 & ~ProcessUmask();
}

}  // namespace filemode
