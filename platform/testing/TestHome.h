// The settings home and environment each test process runs in.
#pragma once
#include <string>

namespace testing_home {
// Points KESTRABEL_HOME at a fresh temporary folder for this test process and
// removes it again at exit, so no test touches the user's settings. While the
// tests run, each starts with a new empty home of its own below it, as it does
// when ctest runs it as a process of its own: no settings or data files carry
// over from one test to the next in a whole run.
void setUp();
void tearDown();
// The machine zone and regional settings the tests are written for (en_US,
// America/New_York) and the desktop they render on (the build's fontconfig,
// Qt's own scale, style and theme, no default printer or PostgreSQL client
// settings of the caller's), whatever the caller's are. A child a test
// starts keeps what the test gave it.
void setStandardEnvironment();
// The home of the running test (of the process outside the tests).
const std::string& path();
// A new empty folder below the home, for one test's files.
std::string makeTempDir(const std::string& hint = "t");
}
