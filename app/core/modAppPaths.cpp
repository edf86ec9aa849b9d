/*
 * Works out where the program's own files lie and creates the per-user folders on the way. Two
 * chains run through it: the home folder named by the settings store leads to the user's data
 * folder, and the folder of the running executable leads to the shared folder and the shipped
 * defaults. EnsureUserDataFile joins the two by seeding the user's copy from the shipped one.
 */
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
    // create_directories returns true only when it made a folder, so the owner-only rights are set
    // at creation and later changes by the user stay.
    if (fs::create_directories(home, ec)) fs::permissions(home, fs::perms::owner_all, ec);
    return home;
}

std::string UserDataFolder() {
    std::string dir = HomeFolder() + "/data";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

std::string ProgramFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::string SharedFolderFor(const std::string& programFolder) {
    if (programFolder.empty()) return {};
    fs::path up = fs::path(programFolder).parent_path();
    // From /opt/k/bin this tries the share folder in /opt/k, /opt and /. The root is its own
    // parent, so the break below keeps it from being searched twice.
    for (int i = 0; i < 3 && !up.empty(); ++i, up = up.parent_path()) {
        std::error_code ec;
        fs::path shared = up / "share" / "kestrabel";
        if (fs::is_directory(shared, ec)) return shared.string();
        if (up == up.root_path()) break;
    }
    return {};
}

std::string ProgramDataFolder() {
    if (const char* d = std::getenv("KESTRABEL_DATA_DIR"); d && *d) return d;
    const std::string shared = SharedFolderFor(ProgramFolder());
    return shared.empty() ? std::string() : shared + "/data";
}

std::string EnsureUserDataFile(const std::string& fileName) {
    fs::path target = fs::path(UserDataFolder()) / fileName;
    std::error_code ec;
    const std::string shipped = ProgramDataFolder();
    // A file the user already has is left alone. A failed copy is ignored, so the returned path
    // may name no file.
    if (!shipped.empty() && !fs::exists(target, ec)) {
        fs::path source = fs::path(shipped) / fileName;
        if (fs::exists(source, ec)) fs::copy_file(source, target, ec);
    }
    return target.string();
}

}  // namespace modAppPaths
