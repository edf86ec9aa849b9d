// Each test process and each test its own empty KESTRABEL_HOME, and the environment tests are written for.
#include "platform/testing/TestHome.h"
#include "platform/testing/TestPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace testing_home {
namespace {
std::string g_root, g_home;
std::atomic<int> g_counter{0};
int g_tests = 0;

void setHome(const std::string& home) {
    g_home = home;
    setenv("KESTRABEL_HOME", g_home.c_str(), 1);
}

// Kept until the process ends: a test may hold on to a folder of an earlier one.
class EachTestItsOwnHome : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        const std::string home = g_root + "/test-" + std::to_string(++g_tests);
        std::filesystem::create_directories(home);
        setHome(home);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { setHome(g_root); }
};
}

void setUp() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kestrabel-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary home");
    g_root = tmpl;
    setHome(g_root);
    ::testing::UnitTest::GetInstance()->listeners().Append(new EachTestItsOwnHome);
}

void tearDown() {
    if (g_root.empty()) return;
    std::error_code ec;
    if (!std::getenv("KB_KEEP_TEST_HOME")) std::filesystem::remove_all(g_root, ec);
}

// What a desktop sets that a test must not read: each test renders with the
// build's own fontconfig (the shipped DejaVu faces, fixed hinting), at Qt's own
// scale, with Qt's own style and platform theme, sees the test schedulers' own
// default printer, and talks to its PostgreSQL server in the server's own zone
// and formats.
constexpr const char* kDesktopVariables[] = {
    "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI",
    "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR_ROUNDING_POLICY",
    "QT_USE_PHYSICAL_DPI", "QT_DEVICE_PIXEL_RATIO", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "LPDEST", "PRINTER",
    "PGTZ", "PGDATESTYLE", "PGOPTIONS", "PGCLIENTENCODING"};

// Set once the environment is pinned, so that a child a test starts (with
// another scale, say) keeps what the test gave it.
constexpr const char* kPinned = "KB_TEST_PINNED";

// Whoever runs the program (ctest, scripts/test-whole, a developer by hand): a
// test that needs another zone, locale or desktop setting sets it itself.
void setStandardEnvironment() {
    if (!std::getenv(kPinned)) {
        setenv("TZ", "America/New_York", 1);
        setenv("LC_ALL", "en_US.UTF-8", 1);
        setenv("FONTCONFIG_FILE", KB_TEST_FONTCONFIG, 1);
        for (const char* name : kDesktopVariables) unsetenv(name);
        setenv(kPinned, "1", 1);
    }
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
