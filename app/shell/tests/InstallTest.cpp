// The program's shared files are found beside the program, not in the source
// tree; every toolbar key and the program have an icon of their own.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <unistd.h>

#include "app/core/modAppPaths.h"
#include "app/document/FormRegistry.h"
#include "app/chart/KeyIcons.h"
#include "app/shell/ShellIcons.h"
#include "app/shell/frmMDI.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/ui/Toolbar.h"
#include "platform/testing/TestPaths.h"

namespace fs = std::filesystem;

namespace {

TEST(Install, TheSharedFilesAreFoundBesideTheProgram) {
    // The process id in the name gives test processes running at the same time separate trees, so
    // one's cleanup cannot remove another's folders.
    const fs::path root = QDir::tempPath().toStdString() + "/kb-share-" + std::to_string(::getpid());
    fs::create_directories(root / "usr/bin");
    fs::create_directories(root / "usr/share/kestrabel/data");
    fs::create_directories(root / "build/app/shell");
    fs::create_directories(root / "build/share/kestrabel");
    // This one gets no share folder beside it, so the lookup from here has to come back empty.
    fs::create_directories(root / "lonely/bin");
    struct Case {
        fs::path program;
        fs::path shared;  // empty: none
    };
    // The shared folder lies one level up from usr/bin and build/app, but two levels up from
    // build/app/shell. An empty program path must give an empty result too.
    for (const Case& c : {Case{root / "usr/bin", root / "usr/share/kestrabel"},  // installed
                          {root / "build/app", root / "build/share/kestrabel"},  // the program in the build tree
                          {root / "build/app/shell", root / "build/share/kestrabel"},  // a test
                          {root / "lonely/bin", {}}, {fs::path(), {}}})
        EXPECT_EQ(modAppPaths::SharedFolderFor(c.program.string()), c.shared.string()) << c.program;
    // Reached even after a mismatch above, since EXPECT_EQ records the failure and goes on.
    fs::remove_all(root);
}

TEST(Install, TheRunningProgramReadsTheDataBesideItNotTheSourceTree) {
    const std::string data = modAppPaths::ProgramDataFolder();
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data, modAppPaths::SharedFolderFor(modAppPaths::ProgramFolder()) + "/data");
    // With a start position of 0, rfind is a prefix test: it gives 0 only when the path begins
    // with the source tree's data folder.
    EXPECT_NE(data.rfind(std::string(KB_SOURCE_DIR) + "/data", 0), 0u) << data;
    for (const char* file : {"units.txt", "holidays.txt", "seasons.txt", "curtailments.txt"})
        EXPECT_TRUE(fs::exists(fs::path(data) / file)) << file;
}

TEST(Install, EveryToolbarKeyAndTheProgramHaveAnIconOfTheirOwn) {
    shelltest::freshStore();
    shelltest::freshDocument();
    auto* mdi = ui::Load<frmMDI>();
    int keys = 0;
    for (auto* bar : mdi->tbToolbar)
        for (int i = 1; i <= bar->ButtonCount(); ++i) {
            const std::string key = bar->ButtonKey(i);
            // Buttons without a key need no icon and stay out of the count.
            if (key.empty()) continue;
            ++keys;
            const QString file = keyicons::IconFile(key);
            ASSERT_FALSE(file.isEmpty()) << key;
            // The SVG draws something at toolbar size.
            QImage image = QIcon(file).pixmap(16, 16).toImage();
            // One pixel that is not fully transparent is enough and ends both loops. An icon that
            // could not be loaded gives an image of zero height, so this stays false.
            bool drawn = false;
            for (int y = 0; y < image.height() && !drawn; ++y)
                for (int x = 0; x < image.width() && !drawn; ++x) drawn = qAlpha(image.pixel(x, y)) > 0;
            EXPECT_TRUE(drawn) << key;
        }
    // The total of 40 keeps the loop from passing on empty toolbars. It counts buttons, so a key
    // used twice counts twice, and adding or removing a keyed button means changing the sum.
    EXPECT_EQ(keys, 17 + 14 + 9);
    EXPECT_FALSE(keyicons::IconFile("kestrabel").isEmpty());
    EXPECT_FALSE(shellicons::ProgramIcon().isNull());
    EXPECT_FALSE(mdi->windowIcon().isNull());
    // The menu items show the pictures of their keys.
    for (const char* item : {"mnuFileOpen", "mnuEditCopy", "mnuViewNewSub(0)", "mnuToolsSub(8)"})
        EXPECT_FALSE(mdi->findChild<QAction*>(item)->icon().isNull()) << item;
    ui::Unload(mdi);
}

}  // namespace
