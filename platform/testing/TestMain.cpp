#include <gtest/gtest.h>

#include "platform/testing/TestHome.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing_home::setUp();
    testing_home::setStandardEnvironment();
    int rc = RUN_ALL_TESTS();
    testing_home::tearDown();
    return rc;
}
