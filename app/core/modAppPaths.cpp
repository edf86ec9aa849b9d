#include "app/core/modAppPaths.h"

#include "platform/registry/Registry.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace modAppPaths {

std::string HomeFolder() {
    // The settings store decides where home is; data files live beside it.
    std::string home = reg::HomeDirectory();
    std::error_code ec;
    if (fs::create_directories(home, ec)) fs::permissions(home, fs::perms::owner_all, ec);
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
