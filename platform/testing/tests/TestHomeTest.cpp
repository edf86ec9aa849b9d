// Run whole, the test program gives each test an empty home of its own, as
// ctest's process per test does: here two tests that each leave a file behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QScreen>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/TestHome.h"
#include "platform/testing/TestPaths.h"

namespace {

class TestHome : public ::testing::TestWithParam<int> {};

TEST_P(TestHome, StartsEmptyAndIsTheTestsOwn) {
    const char* home = std::getenv("KESTRABEL_HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(testing_home::path(), home);
    EXPECT_TRUE(std::filesystem::is_empty(home));
    const std::string dir = testing_home::makeTempDir("own");
    EXPECT_EQ(dir.rfind(std::string(home) + "/", 0), 0u) << dir;
    std::ofstream(std::string(home) + "/left-behind") << GetParam();
}

INSTANTIATE_TEST_SUITE_P(TwoInARow, TestHome, ::testing::Values(1, 2));

// The zone, locale and desktop are the program's own, whatever its caller's
// are: the fonts of the build's fontconfig, Qt's own scale and resolution, no
// default printer of the caller's and no PostgreSQL client settings.
TEST(TestEnvironment, ZoneLocaleAndDesktopAreTheTestsOwn) {
    EXPECT_STREQ(std::getenv("TZ"), "America/New_York");
    EXPECT_STREQ(std::getenv("LC_ALL"), "en_US.UTF-8");
    EXPECT_STREQ(std::getenv("FONTCONFIG_FILE"), KB_TEST_FONTCONFIG);
    for (const char* name : {"FONTCONFIG_PATH", "QT_SCALE_FACTOR", "QT_FONT_DPI", "QT_STYLE_OVERRIDE", "PRINTER",
                             "LPDEST", "PGTZ", "PGDATESTYLE"})
        EXPECT_EQ(std::getenv(name), nullptr) << name;
    EXPECT_EQ(qApp->devicePixelRatio(), 1.0);
    EXPECT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96.0);
    EXPECT_EQ(QFontInfo(QApplication::font()).family().toStdString(), "DejaVu Sans");
}

// Runs this program again with the environment's changes; its exit status.
int runSelf(const std::string& environment, const std::string& filter) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "env " + environment + " '" + self + "' --gtest_filter=" + filter + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TestEnvironment, ACallerWithAnotherZoneLocaleAndDesktopGetsTheSame) {
    const std::string dir = testing_home::makeTempDir("desktop");
    // A fontconfig that makes every family the serif face.
    std::ofstream(dir + "/fonts.conf")
        << "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>/usr/share/fonts</dir>\n<cachedir>" << dir
        << "/cache</cachedir>\n<match target=\"pattern\"><edit name=\"family\" mode=\"prepend\" "
           "binding=\"strong\"><string>DejaVu Serif</string></edit></match>\n</fontconfig>\n";
    // Run by hand, not as a child a test starts (below).
    const std::string caller = "-u KB_TEST_PINNED TZ=Europe/Berlin LC_ALL=de_DE.UTF-8 FONTCONFIG_FILE='" + dir +
                               "/fonts.conf' FONTCONFIG_PATH='" + dir +
                               "' QT_SCALE_FACTOR=2 QT_FONT_DPI=144 QT_STYLE_OVERRIDE=windows PRINTER=Office "
                               "LPDEST=Office PGTZ=Asia/Tokyo PGDATESTYLE=German";
    EXPECT_EQ(runSelf(caller, "TestEnvironment.ZoneLocaleAndDesktopAreTheTestsOwn"), 0);
}

// A test that starts this program again with a setting of its own (another
// scale, say) gets it: the child keeps what the test gave it.
TEST(TestEnvironment, AChildATestStartsKeepsWhatTheTestGaveIt) {
    if (const char* scale = std::getenv("KB_CHILD_SCALE")) {
        EXPECT_EQ(qApp->devicePixelRatio(), std::atof(scale));
        EXPECT_STREQ(std::getenv("PRINTER"), "Office");
        return;
    }
    EXPECT_EQ(runSelf("KB_CHILD_SCALE=2 QT_SCALE_FACTOR=2 PRINTER=Office",
                      "TestEnvironment.AChildATestStartsKeepsWhatTheTestGaveIt"),
              0);
}

}  // namespace
