#include "app/core/modAppPaths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace modAppPaths {

std::string HomeFolder() {
    std::string home;
    if (const char* h = std::getenv("KESTRABEL_HOME"); h && *h) home = h;
    else if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) home = std::string(x) + "/kestrabel";
    else if (const char* u = std::getenv("HOME"); u && *u) home = std::string(u) + "/.config/kestrabel";
    else home = ".kestrabel";
    std::error_code ec;
    fs::create_directories(home, ec);
    return home;
}

std::string UserDataFolder() {
    std::string dir = HomeFolder() + "/data";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

std::string ProgramDataFolder() {
    if (const char* d = std::getenv("KESTRABEL_DATA_DIR"); d && *d) return d;
    return KESTRABEL_DEFAULT_DATA_DIR;
}

std::string EnsureUserDataFile(const std::string& fileName) {
    fs::path target = fs::path(UserDataFolder()) / fileName;
    std::error_code ec;
    if (!fs::exists(target, ec)) {
        fs::path source = fs::path(ProgramDataFolder()) / fileName;
        if (fs::exists(source, ec)) fs::copy_file(source, target, ec);
    }
    return target.string();
}

}  // namespace modAppPaths
