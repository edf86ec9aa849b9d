#pragma once
// Small helpers every test folder shares.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/TestHome.h"

namespace testsupport {

// The OLE date of a day and a time of day, as test tables write them.
inline double at(int y, int mo, int d, int h = 0, int mi = 0) {
    return oledate::DateSerial(y, mo, d) + oledate::TimeSerial(h, mi, 0);
}

// The number of the RuntimeError the call raised, 0 when it raised none.
inline long ErrorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.Number();
    }
    return 0;
}

// Switches the regional settings for one test and restores en_US after it.
struct LocaleGuard {
    explicit LocaleGuard(const std::string& name) { Locale::SetCurrent(name); }
    ~LocaleGuard() { Locale::SetCurrent("en_US"); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;
};

// The whole content of a file, as bytes.
inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A copy of a fixture in a new folder of the test home, so a test may change it.
inline std::string CopyFixture(const std::string& fixturesDir, const std::string& name,
                               const std::string& hint = "fixture") {
    std::string target = testing_home::makeTempDir(hint) + "/" + name;
    std::filesystem::copy_file(fixturesDir + "/" + name, target);
    return target;
}

}  // namespace testsupport
