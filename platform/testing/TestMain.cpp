// The main of every test program without windows.
#include <gtest/gtest.h>

#include "platform/testing/TestHome.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as ctest does) needs no home and no Qt.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    testing_home::setUp();
    testing_home::setStandardEnvironment();
    int rc = RUN_ALL_TESTS();
    testing_home::tearDown();
    return rc;
}
