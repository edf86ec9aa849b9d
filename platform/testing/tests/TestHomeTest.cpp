// Run whole, the test program gives each test an empty home of its own, as
// ctest's process per test does: here two tests that each leave a file behind.
#include <gtest/gtest.h>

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

}  // namespace
