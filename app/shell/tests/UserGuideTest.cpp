// Help > "Kestrabel Help (online)...": the maker's help page when a web site is
// set, else the user guide installed beside the program, in its own window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QPointer>
#include <filesystem>
#include <set>
#include <unistd.h>

#include "app/core/modRegistry.h"
#include "app/shell/UserGuide.h"
#include "app/shell/frmMDI.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/ui/ScriptedPrompts.h"

namespace fs = std::filesystem;
using namespace shelltest;

namespace {

// The pictures the guide names, each as the viewer loads it.
std::set<std::string> picturesShown(QTextBrowser* viewer, int* unreadable) {
    std::set<std::string> names;
    *unreadable = 0;
    for (QTextBlock b = viewer->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat()) continue;
            const QString name = f.toImageFormat().name();
            names.insert(name.toStdString());
            const QVariant data = viewer->loadResource(QTextDocument::ImageResource, QUrl(name));
            QImage image;
            if (data.canConvert<QByteArray>()) image.loadFromData(data.toByteArray());
            if (image.isNull()) ++*unreadable;
        }
    return names;
}

TEST(UserGuide, HelpOpensTheWebSiteWhenOneIsSetElseTheInstalledGuide) {
    struct Case {
        const char* stored;  // Settings\WebsiteAddress; nullptr: not stored
        std::string opened;  // what the opener was given; "": the guide is shown instead
    };
    for (const Case& c : {Case{nullptr, ""}, Case{"", ""},
                          Case{"https://maker.invalid", "xdg-open https://maker.invalid/Kestrabel_Help.html"}}) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        freshStore();
        freshDocument();
        if (c.stored) modRegistry::SaveRegSetting("", "Settings", "WebsiteAddress", Variant(std::string(c.stored)));
        ui::ScriptedPrompts prompts;
        StandIns opener({"xdg-open"});
        QPointer<frmMDI> mdi = ui::Load<frmMDI>();
        mdi->findChild<QAction*>("mnuHelpSub(0)")->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(prompts.texts().empty()) << prompts.texts().front();
        auto* viewer = mdi->findChild<QTextBrowser*>("UserGuide");
        if (!c.opened.empty()) {
            EXPECT_EQ(opener.started(), c.opened);
            EXPECT_EQ(viewer, nullptr);
        } else {
            ASSERT_NE(viewer, nullptr);
            EXPECT_TRUE(viewer->isVisible());
            EXPECT_TRUE(viewer->isWindow());
            // Read as Markdown: the first block is the guide's title heading.
            const QTextBlock first = viewer->document()->firstBlock();
            EXPECT_EQ(first.text().toStdString(), "Kestrabel User Guide");
            EXPECT_EQ(first.blockFormat().headingLevel(), 1);
            // Every picture the guide names is installed beside it.
            int unreadable = 0;
            EXPECT_GE(picturesShown(viewer, &unreadable).size(), 8u);
            EXPECT_EQ(unreadable, 0);
            // A second request brings the same window forward.
            mdi->findChild<QAction*>("mnuHelpSub(0)")->trigger();
            EXPECT_EQ(mdi->findChildren<QTextBrowser*>("UserGuide").size(), 1);
        }
        closeQuietly(mdi);
    }
}

TEST(UserGuide, TheGuideIsFoundInTheSharedFilesBesideTheProgram) {
    const fs::path root = QDir::tempPath().toStdString() + "/kb-guide-" + std::to_string(::getpid());
    fs::create_directories(root / "usr/bin");
    fs::create_directories(root / "usr/share/kestrabel/help");
    std::ofstream(root / "usr/share/kestrabel/help/USER-GUIDE.md") << "# Guide\n";
    fs::create_directories(root / "bare/bin");
    fs::create_directories(root / "bare/share/kestrabel/data");
    struct Case {
        fs::path program;
        std::string guide;  // "": none
    };
    for (const Case& c : {Case{root / "usr/bin", (root / "usr/share/kestrabel/help/USER-GUIDE.md").string()},
                          Case{root / "bare/bin", ""}})
        EXPECT_EQ(userguide::GuideFileFor(c.program.string()), c.guide) << c.program;
    fs::remove_all(root);
}

}  // namespace
