// The main of every test program with windows: Qt offscreen, and a watch on modal boxes left open.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/testing/Modal.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/Prompts.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as ctest does) needs no home and no Qt.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    testing_home::setUp();
    testing_home::setStandardEnvironment();
    int rc;
    {
        QApplication app(argc, argv);
        // A prompt no test answers takes its default answer, as it did before a
        // library offered the desktop's dialogs; a test of those uninstalls this.
        ui::setPrompts(&ui::headlessPrompts());
        uitest::installModalWatch();
        rc = RUN_ALL_TESTS();
        uitest::removeModalWatch();
    }
    testing_home::tearDown();
    return rc;
}
