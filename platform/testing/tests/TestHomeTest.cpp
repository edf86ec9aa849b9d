// Run whole, the test program gives each test an empty home of its own, as
// ctest's process per test does: here two tests that each leave a file behind.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/TestHome.h"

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

// The zone and locale are the program's own, whatever its caller's are.
TEST(TestEnvironment, ZoneAndLocaleAreTheTestsOwn) {
    EXPECT_STREQ(std::getenv("TZ"), "America/New_York");
    EXPECT_STREQ(std::getenv("LC_ALL"), "en_US.UTF-8");
}

TEST(TestEnvironment, ACallerInAnotherZoneAndLocaleGetsTheSame) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "TZ=Europe/Berlin LC_ALL=de_DE.UTF-8 '" + self +
                                "' --gtest_filter=TestEnvironment.ZoneAndLocaleAreTheTestsOwn >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
