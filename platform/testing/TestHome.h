#pragma once
#include <string>

namespace testing_home {
// Points KESTRABEL_HOME at a fresh temporary folder for this test process and
// removes it again at exit, so no test touches the user's settings.
void setUp();
void tearDown();
// The machine zone and regional settings the tests are written for (en_US,
// America/New_York), unless the caller set them already.
void setStandardEnvironment();
// The temporary home of this process.
const std::string& path();
// A new empty folder below the home, for one test's files.
std::string makeTempDir(const std::string& hint = "t");
}
