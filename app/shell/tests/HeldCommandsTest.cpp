// While a download or a refresh runs, the main window takes no command but
// Exit, however the user reaches it: the File menu opened, the shortcuts, the
// toolbar's buttons, and after the window was told of new data.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>
#include <string>
#include <vector>

#include "app/document/FormRegistry.h"
#include "app/document/modMain.h"
#include "app/download/DownloadWizardFrame.h"
#include "app/download/frmWizardPicker.h"
#include "app/shell/frmMDI.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/Toolbar.h"

using namespace shelltest;

namespace heldcmd {

QPointer<frmMDI> mainWin;
// The menu items that ran, by name, while the work was under way.
std::map<std::string, int> ran;
// Each way of reaching the commands was tried (the work reached the checks).
int checked = 0;

// The user's ways back to the commands. Before each the window is active.
struct Way {
    const char* what;
    void (*reach)(frmMDI& m);
};

QMenu* menuOf(frmMDI& m, const char* name) {
    for (QMenu* menu : m.frame->menuBar()->findChildren<QMenu*>())
        if (menu->menuAction()->objectName() == name) return menu;
    return nullptr;
}

const Way ways[] = {
    {"the File menu opened and closed",
     [](frmMDI& m) {
         QMenu* file = menuOf(m, "mnuFile");
         ASSERT_TRUE(file);
         file->popup(QPoint(0, 0));
         file->hide();
     }},
    {"the window told of changed data (as a view or a broadcast does)",
     [](frmMDI& m) { m.UpdateData(modMain::Document().Profiles); }},
};

// Presses every shortcut of the menus and clicks the main toolbar's command
// buttons; counts what ran.
void tryEveryWay(frmMDI& m) {
    QApplication::setActiveWindow(&m);
    for (const Way& w : ways) {
        SCOPED_TRACE(w.what);
        const std::map<std::string, int> before = ran;
        w.reach(m);
        QAction* exit = m.findChild<QAction*>("mnuFileExit");
        for (QAction* a : menuOf(m, "mnuFile")->actions()) {
            if (a != exit && !a->isSeparator()) {
                EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString() << " is offered";
            }
        }
        for (const char* key : {"Ctrl+N", "Ctrl+O", "Ctrl+D", "Ctrl+S", "Ctrl+P", "Ctrl+Z", "Ctrl+X", "Ctrl+C",
                                "Ctrl+V", "Del", "Ctrl+A", "F5", "Ctrl+H", "Ctrl+I"}) {
            const QKeyCombination k = QKeySequence(key)[0];
            QTest::keyClick(&m, k.key(), k.keyboardModifiers());
        }
        // The toolbar's buttons, clicked and their actions triggered.
        for (const char* key : {"NEW", "OPEN", "DOWNLOAD", "SAVE", "PRINT", "REFRESH", "DELETE"}) {
            QAction* button = m.tbToolbar[0]->Action(key);
            if (auto* b = qobject_cast<QToolButton*>(m.tbToolbar[0]->widgetForAction(button)))
                QTest::mouseClick(b, Qt::LeftButton);
            button->trigger();
        }
        for (const auto& [name, times] : ran)
            EXPECT_EQ(times, before.count(name) ? before.at(name) : 0) << name << " ran";
        ++checked;
    }
}

// A refresh that tries the commands while its requests are out.
class TryingRefresh : public IdleDownloadWizard {
public:
    void RefreshData(const ProfileSet&, double, double) override { tryEveryWay(*mainWin); }
};

// A one-page download wizard that tries the commands while it downloads.
class TryingDownload : public DLWizard {
public:
    TryingDownload() : DLWizard("frmDLPGE", "PG&E", "clsSourcePGE", "Download Wizard") { AddPage(new QWidget(this)); }
    void RefreshData(const ProfileSet&, double, double) override { ++refreshes; }
    static inline int refreshes = 0;

protected:
    bool StepValid(int) override { return true; }
    void RunDownload() override {
        tryEveryWay(*mainWin);
        // The auto-refresh comes due meanwhile: it waits for the download.
        appSettings().AutoRefreshInterval = 1;
        modMain::AutoRefresh(true);
        for (int tick = 0; tick < 3; ++tick) mainWin->tmrRefresh_Timer();
        Results().Add(makeProfile("Downloaded"));
    }
    std::vector<int> PageList() const override { return {0}; }
};

class HeldCommands : public ::testing::Test {
protected:
    void SetUp() override {
        freshStore();
        freshDocument();
        ran.clear();
        checked = 0;
        TryingDownload::refreshes = 0;
        hadPicker = formreg::Dialogs().Find("frmWizardPicker") != nullptr;
        if (!hadPicker) formreg::Dialogs().Register("frmWizardPicker", [] { return ui::Load<frmWizardPicker>(); });
    }
    void TearDown() override {
        closeQuietly(mainWin);
        formreg::DownloadWizards().Clear();
        if (!hadPicker) formreg::Dialogs().Unregister("frmWizardPicker");
        freshDocument();
    }
    // The main window shown, with two profiles and every menu item counted.
    frmMDI& load() {
        mainWin = ui::Load<frmMDI>();
        mainWin->show();
        modMain::AddProfiles(makeProfiles(2));
        modMain::Document().Changed = false;
        QAction* exit = mainWin->findChild<QAction*>("mnuFileExit");
        for (QMenu* menu : mainWin->frame->menuBar()->findChildren<QMenu*>())
            for (QAction* a : menu->actions())
                if (a != exit && !a->menu() && !a->isSeparator())
                    QObject::connect(a, &QAction::triggered, a,
                                     [a] { ++ran[a->objectName().toStdString()]; });
        return *mainWin;
    }
    bool hadPicker = false;
    ui::ScriptedPrompts prompts;
};

TEST_F(HeldCommands, NoCommandButExitRunsDuringARefresh) {
    formreg::DownloadWizards().Register("frmDLPGE", [] { return ui::Load<TryingRefresh>(); });
    frmMDI& m = load();
    m.RefreshAll();
    EXPECT_EQ(checked, 2);
    EXPECT_TRUE(prompts.shown().empty()) << prompts.shown().front().text;
    EXPECT_EQ(modMain::Document().Profiles.Count(), 2);
    // Once it is over the commands are back.
    for (const char* name : {"mnuFileNew", "mnuFileOpen", "mnuFileDownload", "mnuFileSave"})
        EXPECT_TRUE(m.findChild<QAction*>(name)->isEnabled()) << name;
}

TEST_F(HeldCommands, NoCommandButExitRunsDuringADownload) {
    formreg::DownloadWizards().Register("frmDLPGE", [] { return ui::Load<TryingDownload>(); });
    frmMDI& m = load();
    uitest::whenModal([](QWidget* w) {
        auto* picker = dynamic_cast<frmWizardPicker*>(w);
        ASSERT_TRUE(picker) << w->metaObject()->className();
        const auto pge = picker->listWizards->findItems("PG&E", Qt::MatchExactly);
        ASSERT_EQ(pge.size(), 1);
        picker->listWizards->setCurrentItem(pge.front());
        picker->cmdOK->click();
    });
    uitest::whenModal([](QWidget* w) {
        auto* wizard = dynamic_cast<TryingDownload*>(w);
        ASSERT_TRUE(wizard) << w->metaObject()->className();
        wizard->cmdNext->click();  // the only page: Download
    });
    QApplication::setActiveWindow(&m);
    QTest::keyClick(&m, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(TryingDownload::refreshes, 0);
    EXPECT_EQ(ran, (std::map<std::string, int>{{"mnuFileDownload", 1}}));  // only the download itself
    EXPECT_TRUE(prompts.shown().empty()) << prompts.shown().front().text;
    EXPECT_EQ(modMain::Document().Profiles.Count(), 3);
    for (const char* name : {"mnuFileNew", "mnuFileOpen", "mnuFileDownload", "mnuFileSave"})
        EXPECT_TRUE(m.findChild<QAction*>(name)->isEnabled()) << name;
    m.tmrRefresh_Timer();  // the refresh that waited
    EXPECT_EQ(TryingDownload::refreshes, 1);
}

}  // namespace heldcmd
