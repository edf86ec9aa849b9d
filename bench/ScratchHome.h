#pragma once
// A settings folder of the benchmark's own, so that it never reads or writes
// the user's settings and files.
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace bench {

// /tmp/kb-<name>-XXXXXX, made on the first call and set as KESTRABEL_HOME
// (/tmp when it cannot be made).
inline const std::string& ScratchHome(const char* name) {
    static const std::string dir = [name] {
        std::string path = std::string("/tmp/kb-") + name + "-XXXXXX";
        if (!mkdtemp(path.data())) path = "/tmp";
        setenv("KESTRABEL_HOME", path.c_str(), 1);
        return path;
    }();
    return dir;
}

}  // namespace bench
