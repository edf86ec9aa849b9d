#include "platform/testing/TestHome.h"

#include <atomic>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace testing_home {
namespace {
std::string g_home;
std::atomic<int> g_counter{0};
}

void setUp() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kestrabel-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary home");
    g_home = tmpl;
    setenv("KESTRABEL_HOME", g_home.c_str(), 1);
}

void tearDown() {
    if (g_home.empty()) return;
    std::error_code ec;
    if (!std::getenv("KB_KEEP_TEST_HOME")) std::filesystem::remove_all(g_home, ec);
}

void setStandardEnvironment() {
    setenv("TZ", "America/New_York", 0);
    setenv("LC_ALL", "en_US.UTF-8", 0);
    tzset();
}

const std::string& path() { return g_home; }

std::string makeTempDir(const std::string& hint) {
    auto dir = std::filesystem::path(g_home) /
               (hint + "-" + std::to_string(getpid()) + "-" + std::to_string(g_counter++));
    std::filesystem::create_directories(dir);
    return dir.string();
}
}
