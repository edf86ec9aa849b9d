// The main window: start-up state, status panels, progress, auto-refresh
// tick, recent files, the arrangement of the views, closing and settings.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/core/AppCalendar.h"
#include "app/core/modAppPaths.h"
#include "app/core/modRegistry.h"
#include "app/curtailment/frmViewTOU.h"
#include "app/document/FormRegistry.h"
#include "app/model/clsSeason.h"
#include "app/model/modSeason.h"
#include "app/shell/frmMDI.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/Toolbar.h"
#include "platform/testing/TestPaths.h"

using namespace shelltest;

namespace {

// A download wizard that counts its refreshes.
class CountingWizard : public IdleDownloadWizard {
public:
    // One counter serves this class and the wizards derived from it in the tests below, so SetUp
    // puts it back to 0 before each test.
    static inline int refreshes = 0;
    void RefreshData(const ProfileSet& profiles, double, double) override {
        ++refreshes;
        // The wizard has to be handed the document's own set of profiles. The two numbers passed
        // with it are not checked.
        EXPECT_TRUE(sameProfiles(profiles, modMain::Document().Profiles));
    }
};

// Returns the value names of one settings section in the order the store enumerates them. The test
// of the first close compares that order, so the names must not be sorted here.
std::vector<std::string> storedNames(const std::string& section) {
    auto names = std::make_shared<Collection>();
    auto values = std::make_shared<Collection>();
    modRegistry::EnumRegValues(reg::HKEY_CURRENT_USER, modRegistry::SettingsKeyPath("", section), names, values);
    std::vector<std::string> out;
    for (const auto& e : *names) out.push_back(e.value.ToString());
    return out;
}

// Each test fills the store, calls load() so that the window reads it, and often calls close() to
// see what is written back. Pointers from load() are dead after close(), while mdi turns null by
// itself when the window is deleted, which is how the tests see that it has gone.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        freshStore();
        freshDocument();
        CountingWizard::refreshes = 0;
        // Loading can change the current folder too: a stored DefaultDirectory becomes the current
        // one.
        startFolder = std::filesystem::current_path();
    }
    void TearDown() override {
        close();
        // The registries outlive the test, and a factory left in them would be offered to the next
        // test's window.
        formreg::Views().Clear();
        formreg::DownloadWizards().Clear();
        formreg::ImportWizards().Clear();
        freshDocument();
        // Opening a file moves into its folder, which the test may have removed.
        std::filesystem::current_path(startFolder);
    }
    frmMDI* load() {
        mdi = ui::Load<frmMDI>();
        return mdi.data();
    }
    // Closes without questions (the document is emptied first).
    void close() { closeQuietly(mdi); }
    ui::ScriptedPrompts prompts;
    QPointer<frmMDI> mdi;
    std::filesystem::path startFolder;
};

TEST_F(MainWindow, AFirstStartUsesTheDefaults) {
    frmMDI* m = load();
    EXPECT_EQ(m->StatusText("MEMORY"), "No Data Loaded");
    EXPECT_FALSE(m->StatusPanelEnabled("MEMORY"));
    EXPECT_EQ(m->StatusText("REFRESH"), "Auto Refresh: OFF");
    EXPECT_FALSE(m->StatusPanelEnabled("REFRESH"));
    EXPECT_EQ(m->Caption(), "Kestrabel - Untitled.gtl");
    // Mode 0 shows one view at a time.
    EXPECT_EQ(m->WindowDisplayMode(), 0);
    EXPECT_TRUE(m->PaneVisible("QV_PROFILELIST"));
    EXPECT_FALSE(m->tmrRefresh->isActive());
    EXPECT_EQ(m->WindowState(), ui::winstate::Maximized);
    const AnalysisSettings& a = analysisSettings();
    // Collections count from 1, so Item(4) is the last of the four. The ASSERT stops the test
    // before an item that does not exist is read.
    ASSERT_EQ(a.VisibleProperties->Count(), 4);
    EXPECT_EQ(a.VisibleProperties->Item(4).ToInt32(), 8);
    EXPECT_GT(appSettings().Units->Count(), 0);
    // The data files were copied into the per-user folder and read from there.
    EXPECT_EQ(appSettings().UnitFileInUse, modAppPaths::UserDataFolder() + "/units.txt");
    // INFO sits on toolbar 2 and the other keys on toolbar 0, which is what the index expression
    // chooses between.
    for (const char* key : {"SAVE", "PRINT", "STOP", "REFRESH", "AUTOREFRESH", "DELETE", "INFO"})
        EXPECT_FALSE(m->tbToolbar[key == std::string("INFO") ? 2 : 0]->ButtonEnabled(key)) << key;
    EXPECT_TRUE(m->tbToolbar[0]->ButtonEnabled("OPEN"));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(prompts.shown().empty()) << prompts.texts().front();
}

TEST_F(MainWindow, MenusAndToolbarsCarryTheirItems) {
    frmMDI* m = load();
    struct Item {
        const char* name;
        const char* caption;
    };
    // Members of a menu group carry their index in the object name, as in mnuViewNewSub(13), and
    // are found by that exact string. The "more" item exists even with no profiles and then counts
    // 0.
    for (const Item& i : {Item{"mnuFile", "&File"}, {"mnuEdit", "&Edit"}, {"mnuView", "&View"}, {"mnuShow", "&Show"},
                          {"mnuTools", "&Tools"}, {"mnuWindow", "&Window"}, {"mnuHelp", "&Help"},
                          {"mnuFileExit", "E&xit"}, {"mnuViewNewSub(13)", "Curtailment View"},
                          {"mnuToolsSub(8)", "Load Reconciliation..."}, {"mnuHelpSub(5)", "&About Kestrabel..."},
                          {"mnuPopupSub(22)", "&Tools"}, {"mnuShowMore", "+ 0 more..."}}) {
        QAction* a = m->findChild<QAction*>(i.name);
        // A missing action has to end the test here, since the next line dereferences it.
        ASSERT_TRUE(a) << i.name;
        EXPECT_EQ(a->text().toStdString(), i.caption) << i.name;
    }
    EXPECT_EQ(m->findChild<QAction*>("mnuFileSave")->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(m->tbToolbar[1]->ButtonCount(), 14);
    EXPECT_EQ(m->tbToolbar[2]->ButtonCount(), 9);
    EXPECT_EQ(m->tbToolbar[0]->Action("AUTOREFRESH")->toolTip().toStdString(), "Auto Refresh");
    // At rest the button's caption is its own name. The hand-off test further down expects that
    // caption again after a file has been opened.
    EXPECT_EQ(m->cmdFileOpen->text().toStdString(), "cmdFileOpen");
    // The window was not shown, so isVisible() would be false for any child. isVisibleTo() tells
    // whether the button itself is hidden.
    EXPECT_FALSE(m->cmdFileOpen->isVisibleTo(m));
}

TEST_F(MainWindow, TheCountsPanelAndTheShowMenuFollowTheDocument) {
    frmMDI* m = load();
    modMain::AddProfiles(makeProfiles(25));
    ProfileDocument& d = modMain::Document();
    for (long i = 1; i <= 25; ++i) {
        auto p = d.Profiles.Item(i);
        // The limits give four different counts: 23 enabled, 3 visible and, with the line after
        // the loop, 1 selected out of 25.
        p->Enabled = i <= 23;
        p->Visible(i <= 3);
    }
    d.Profiles.Item(2)->Selected(true);
    // The flags were set directly on the profiles, so the window is told by a broadcast before its
    // panel and menu are read.
    modMain::BroadcastUpdateSelection(d.Profiles, nullptr);
    EXPECT_EQ(m->StatusText("MEMORY"), "25 profile(s), 23 enabled, 3 visible, 1 selected");
    EXPECT_TRUE(m->StatusPanelEnabled("MEMORY"));
    EXPECT_TRUE(m->tbToolbar[0]->ButtonEnabled("SAVE"));
    EXPECT_TRUE(m->tbToolbar[2]->ButtonEnabled("CROP"));
    // Twenty profile items and the "more" item.
    int items = 0;
    // Item 0 of the group is left out of the count, as it stands for no profile. With 25 profiles
    // the menu stops at 20 and the "more" item reports the remaining 5.
    for (QAction* a : m->mnuShow->actions())
        if (a->objectName().startsWith("mnuShowSub(") && a->objectName() != "mnuShowSub(0)") ++items;
    EXPECT_EQ(items, 20);
    QAction* more = m->findChild<QAction*>("mnuShowMore");
    EXPECT_TRUE(more->isVisible());
    EXPECT_EQ(more->text().toStdString(), "+ 5 more...");
    modMain::BroadcastUpdateData(d.Profiles, nullptr, false);
    // A profile's entry shows its key and its title, so the first one made reads "A: Profile 1".
    EXPECT_EQ(m->findChild<QAction*>("mnuShowSub(1)")->text().toStdString(), "A: Profile 1");
}

TEST_F(MainWindow, ProgressReplacesThePanelsAndIsClamped) {
    frmMDI* m = load();
    // Set before the progress bar appears, so that the end of the test can tell whether the panel
    // kept its text while hidden.
    modMain::StatusText("TIME", "1/1/2010");
    modMain::ProgressVisible(true);
    modMain::ProgressText("Loading...");
    EXPECT_TRUE(m->ProgressVisible());
    EXPECT_EQ(modMain::ProgressText(), "Loading...");
    // isHidden() reports the label's own flag. isVisible() would be false anyway, because the
    // window is not shown in this test.
    EXPECT_TRUE(m->findChild<QLabel*>("TIME")->isHidden());
    // Values outside 0 to 100 are held at the nearer end: 150 becomes 100 and -5 becomes 0.
    modMain::ProgressValue(150);
    EXPECT_EQ(m->prgProgressBar->value(), 100);
    modMain::ProgressValue(-5);
    EXPECT_EQ(m->prgProgressBar->value(), 0);
    modMain::ProgressVisible(false);
    EXPECT_FALSE(m->findChild<QLabel*>("TIME")->isHidden());
    EXPECT_EQ(m->StatusText("TIME"), "1/1/2010");
    modMain::ClearStatusPanels();
    EXPECT_EQ(m->StatusText("TIME"), "");
    EXPECT_EQ(m->StatusText("2"), "");  // by index
}

TEST_F(MainWindow, TheRefreshTickCountsDownAndRefreshes) {
    // The factory has to be registered before the refresh, which finds its wizard through this
    // registry.
    formreg::DownloadWizards().Register("frmDLPGE", [] { return ui::Load<CountingWizard>(); });
    // Stored before the load, which is when the window reads it and starts the timer.
    modRegistry::SaveRegSetting("", "Settings", "AutoRefresh", Variant("True"));
    frmMDI* m = load();
    EXPECT_TRUE(m->tmrRefresh->isActive());
    // One tick is 60000 ms, a minute, so the number in the panel goes down by one each tick.
    EXPECT_EQ(m->tmrRefresh->interval(), 60000);
    EXPECT_EQ(m->StatusText("REFRESH"), "Auto Refresh: 5 minute(s)");
    EXPECT_TRUE(m->tbToolbar[0]->Value("AUTOREFRESH") == 1);
    // Without profiles the tick only redraws.
    m->tmrRefresh_Timer();
    EXPECT_EQ(m->StatusText("REFRESH"), "Auto Refresh: 5 minute(s)");
    modMain::AddProfiles(makeProfiles(2));
    // The ticks are called directly instead of waiting for the timer. Starting from 5, five of
    // them show 4, 3, 2, 1 and 0 without a refresh, and the tick that finds 0 runs the wizard and
    // sets the count back to 5.
    for (int left : {4, 3, 2, 1, 0}) {
        m->tmrRefresh_Timer();
        EXPECT_EQ(m->StatusText("REFRESH"), "Auto Refresh: " + std::to_string(left) + " minute(s)");
    }
    EXPECT_EQ(CountingWizard::refreshes, 0);
    m->tmrRefresh_Timer();
    EXPECT_EQ(CountingWizard::refreshes, 1);
    EXPECT_EQ(m->StatusText("REFRESH"), "Auto Refresh: 5 minute(s)");
    EXPECT_TRUE(m->tmrRefresh->isActive());
    EXPECT_TRUE(modMain::Document().Changed);  // the refresh broadcast changed data
    // Switching off has to stop the timer as well as change the panel, or ticks would go on.
    modMain::AutoRefresh(false);
    EXPECT_FALSE(m->tmrRefresh->isActive());
    EXPECT_EQ(m->StatusText("REFRESH"), "Auto Refresh: OFF");
    close();
    // The store held "True" from the start of the test, so "False" shows that closing writes the
    // state at the end of the run.
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "AutoRefresh"), "False");
}

// While a refresh runs (its requests turn the event loop) the main window
// takes no command but Exit; afterwards every command is as it was.
TEST_F(MainWindow, ARefreshHoldsEveryCommandButExit) {
    // Each flag starts as the opposite of what is expected below, so the test fails if the wizard
    // never runs and nothing is recorded.
    struct Seen {
        bool open = true, exit = false, views = true, toolbar = true, fileMenu = false, viewMenu = true;
    };
    // A local class cannot use the automatic variables of the function around it, so what the
    // wizard shares with the test is static.
    static Seen seen;
    static frmMDI* mainWin = nullptr;
    struct WatchingWizard : CountingWizard {
        // Runs in the middle of RefreshAll and looks at the window as a user would find it then.
        // The results are kept in seen and checked after the refresh has returned.
        void RefreshData(const ProfileSet& profiles, double a, double b) override {
            CountingWizard::RefreshData(profiles, a, b);
            auto enabled = [](const char* name) {
                QAction* act = mainWin->findChild<QAction*>(name);
                // A missing action also reads as disabled. That is why the test asserts further
                // down that mnuFileOpen exists.
                return act && act->isEnabled();
            };
            seen.open = enabled("mnuFileOpen");
            seen.exit = enabled("mnuFileExit");
            seen.views = mainWin->mdiArea->isEnabled();
            seen.toolbar = mainWin->tbToolbar[0]->isEnabled();
            QAction* exit = mainWin->findChild<QAction*>("mnuFileExit");
            seen.fileMenu = false;
            // The File menu is recognised by holding the Exit action. It must stay enabled itself,
            // or Exit could not be reached through it.
            for (QMenu* m : mainWin->frame->menuBar()->findChildren<QMenu*>())
                if (m->actions().contains(exit)) seen.fileMenu = m->menuAction()->isEnabled();
            seen.viewMenu = false;
            // Becomes true if even one menu without Exit is enabled, so the expected false covers
            // all of them.
            for (QMenu* m : mainWin->frame->menuBar()->findChildren<QMenu*>())
                if (!m->actions().contains(exit) && m->menuAction()->isEnabled()) seen.viewMenu = true;
        }
    };
    formreg::DownloadWizards().Register("frmDLPGE", [] { return ui::Load<WatchingWizard>(); });
    frmMDI* m = load();
    mainWin = m;
    modMain::AddProfiles(makeProfiles(2));
    QAction* open = m->findChild<QAction*>("mnuFileOpen");
    ASSERT_TRUE(open);
    ASSERT_TRUE(open->isEnabled());
    // The state before the refresh is remembered because it has to be restored, whatever it was,
    // not simply set to enabled.
    const bool toolbarBefore = m->tbToolbar[0]->isEnabled();
    m->RefreshAll();
    EXPECT_EQ(CountingWizard::refreshes, 1);
    EXPECT_FALSE(seen.open);
    EXPECT_TRUE(seen.exit);
    EXPECT_TRUE(seen.fileMenu);
    EXPECT_FALSE(seen.viewMenu);
    EXPECT_FALSE(seen.views);
    EXPECT_FALSE(seen.toolbar);
    // Afterwards all is as before.
    EXPECT_TRUE(open->isEnabled());
    EXPECT_TRUE(m->mdiArea->isEnabled());
    EXPECT_EQ(m->tbToolbar[0]->isEnabled(), toolbarBefore);
    // The static pointer outlives the test and would otherwise point to a deleted window.
    mainWin = nullptr;
}

// Exit during a refresh: the running wizard is cancelled, no other one
// refreshes, and the window closes once the refresh has unwound (it still
// uses the window until then).
TEST_F(MainWindow, ExitDuringARefreshCancelsItAndClosesOnceItIsOver) {
    static frmMDI* mainWin = nullptr;
    static int cancels = 0;
    static bool loadedAfterExit = false;
    // A static keeps its value when the test is run again in the same process.
    cancels = 0;
    struct ExitingWizard : CountingWizard {
        void Cancel() override { ++cancels; }
        void RefreshData(const ProfileSet& profiles, double a, double b) override {
            CountingWizard::RefreshData(profiles, a, b);
            // Exit is triggered while RefreshAll is still on the call stack. Deleting the window
            // here would leave that call running on a dead object.
            mainWin->findChild<QAction*>("mnuFileExit")->trigger();
            const auto& forms = ui::Forms();
            // ui::Forms() lists the loaded forms. The pointer is only compared, not dereferenced,
            // so the check holds even if the window were gone.
            loadedAfterExit = std::find(forms.begin(), forms.end(), mainWin) != forms.end();
        }
    };
    // Two wizards are registered so that there is one left to skip: whichever runs first triggers
    // Exit, and a count of 1 refresh shows that the other was not started.
    formreg::DownloadWizards().Register("frmDLPGE", [] { return ui::Load<ExitingWizard>(); });
    formreg::DownloadWizards().Register("frmDLSCE", [] { return ui::Load<ExitingWizard>(); });
    frmMDI* m = load();
    mainWin = m;
    modMain::AddProfiles(makeProfiles(2));
    // Adding profiles may mark the document as changed. With the flag cleared, closing asks only
    // whether to quit, and one prepared answer is enough.
    modMain::Document().Changed = false;
    // Queued in advance because the question comes up inside RefreshAll, where the test has no
    // chance to answer it.
    prompts.answerMsgBox(ui::mb::Yes);  // "Are you sure you want to quit?"
    m->RefreshAll();
    EXPECT_EQ(prompts.last().text, "Are you sure you want to quit?");
    EXPECT_TRUE(loadedAfterExit);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(CountingWizard::refreshes, 1);
    // The refresh has returned, but the window and its profiles are still there, since closing
    // waits for the posted events delivered below.
    ASSERT_TRUE(mdi);
    EXPECT_EQ(modMain::Document().Profiles.Count(), 2);
    // Back in the event loop the window closes, without asking again.
    QApplication::sendPostedEvents();
    // The first call delivers the posted close. The delete it leads to is a deferred one, which a
    // general delivery outside an event loop leaves queued, so it is asked for by type.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(mdi);
    // The count covers the whole test: one question during the refresh and none when the window
    // really closes.
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    mainWin = nullptr;
}

TEST_F(MainWindow, TheRecentFileListRoundTrips) {
    // The limit is lower than the number of stored paths, so loading has to shorten the list. It
    // drops the oldest from the front and keeps three, four and five.
    modRegistry::SaveRegSetting("", "Settings", "RecentFiles", Variant("3"));
    auto stored = std::make_shared<Collection>();
    for (const char* p : {"/d/one.gtl", "/d/two.gtl", "/d/three.gtl", "/d/four.gtl", "/d/five.gtl"})
        stored->Add(Variant(p));
    modRegistry::SaveRegSection("", "RecentFiles", stored);
    frmMDI* m = load();
    auto list = [&] {
        std::vector<std::string> out;
        for (const auto& e : *m->RecentFileList()) out.push_back(e.value.ToString());
        return out;
    };
    EXPECT_EQ(list(), (std::vector<std::string>{"/d/three.gtl", "/d/four.gtl", "/d/five.gtl"}));
    QAction* first = m->findChild<QAction*>("mnuFileOpenRecentSub(1)");
    ASSERT_TRUE(first);
    // The text carries the position, with the ampersand making the digit the access key. The bare
    // path is kept in the action's data.
    EXPECT_EQ(first->text().toStdString(), "&1 /d/three.gtl");
    EXPECT_EQ(first->data().toString().toStdString(), "/d/three.gtl");
    // A path already listed keeps its place; a bare name gets the current folder.
    auto again = std::make_shared<Collection>();
    again->Add(Variant("/d/four.gtl"));
    m->AddFileToRecentList(again);
    // The order is unchanged: opening a listed file again does not move it to the end.
    EXPECT_EQ(list(), (std::vector<std::string>{"/d/three.gtl", "/d/four.gtl", "/d/five.gtl"}));
    auto bare = std::make_shared<Collection>();
    bare->Add(Variant("data.gtl"));
    m->AddFileToRecentList(bare);
    const std::string cwd = std::filesystem::current_path().string();
    // The list was full at three, so the new path at the end pushes /d/three.gtl off the front.
    EXPECT_EQ(list(), (std::vector<std::string>{"/d/four.gtl", "/d/five.gtl", cwd + "/data.gtl"}));
    EXPECT_EQ(m->findChild<QAction*>("mnuFileOpenRecentSub(3)")->text().toStdString().substr(0, 3), "&3 ");
    const auto before = list();
    close();
    m = load();
    // A new window reads the list from the store, so equal lists show that closing wrote it
    // complete and in order.
    EXPECT_EQ(list(), before);
    // Clear Menu leaves only the disabled "Clear Menu".
    m->findChild<QAction*>("mnuFileOpenRecentClear")->trigger();
    EXPECT_EQ(m->RecentFileList()->Count(), 0);
    EXPECT_FALSE(m->findChild<QAction*>("mnuFileOpenRecentClear")->isEnabled());
    // The numbered entries are removed, not just hidden, so looking one up finds nothing.
    EXPECT_FALSE(m->findChild<QAction*>("mnuFileOpenRecentSub(1)"));
}

TEST_F(MainWindow, TheWindowArrangementRoundTrips) {
    for (const char* name : {"frmViewRaw", "frmViewEdit"}) {
        // The factory runs later, so it captures its own copy of the name.
        std::string n = name;
        formreg::Views().Register(n, [n] { return ui::Load<ViewListener>(n); });
    }
    // Mode 1 lets several views stay open together, which an arrangement of two needs.
    modRegistry::SaveRegSetting("", "Settings", "WindowDisplayMode", Variant("1"));
    // Without this setting the second load would have no reason to bring the views back.
    modRegistry::SaveRegSetting("", "Settings", "RestoreWindows", Variant("True"));
    frmMDI* m = load();
    m->show();
    m->setWindowState(ui::winstate::Normal);
    m->resize(1000, 700);
    EXPECT_TRUE(m->OpenViewByName("frmViewRaw"));
    EXPECT_TRUE(m->OpenViewByName("frmViewEdit"));
    EXPECT_TRUE(m->OpenViewByName("frmViewEdit"));  // focuses the open one
    // The third call found frmViewEdit already open, so there are two views and not three.
    ASSERT_EQ(m->Views().size(), 2u);
    int k = 0;
    for (ui::Form* v : m->Views()) {
        // A view is the content of an MDI subwindow. Its place is that of the subwindow, which is
        // the view's parent.
        auto* sub = qobject_cast<QMdiSubWindow*>(v->parentWidget());
        sub->showNormal();
        // In pixels the first view gets 10,20,300,200 and the second 30,30,340,200, so that no
        // mix-up between the two goes unnoticed.
        sub->setGeometry(10 + 20 * k, 20 + 10 * k, 300 + 40 * k, 200);
        ++k;
    }
    m->RecordWindowArrangement();
    const std::string text = m->WindowArrangement();
    // Each view takes six fields: name, state, left, top, width and height. The state 0 is normal
    // and the rest is in twips, so 10 pixels become 150 and a width of 340 becomes 5100.
    EXPECT_EQ(text, "frmViewRaw,0,150,300,4500,3000,frmViewEdit,0,450,450,5100,3000");
    close();
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "WindowArrangement"), text);

    m = load();
    ASSERT_EQ(m->Views().size(), 2u);
    // Recorded afresh from the restored subwindows, so the comparison tests their real geometry
    // and not just the stored text.
    m->RecordWindowArrangement();
    EXPECT_EQ(m->WindowArrangement(), text);
    close();

    // Unknown names are skipped; a state that is no number ends the restore.
    modRegistry::SaveRegSetting("", "Settings", "WindowArrangement",
                                Variant("frmNotAView,0,1,2,3,4,frmViewEdit,x,0,0,10,10,frmViewRaw,0,0,0,100,100"));
    // Three groups are stored. frmNotAView is passed over, frmViewEdit is opened before its state
    // "x" ends the restore, and frmViewRaw is never reached although it is registered.
    m = load();
    ASSERT_EQ(m->Views().size(), 1u);
    EXPECT_EQ(m->Views()[0]->Name(), "frmViewEdit");
}

TEST_F(MainWindow, DisplayModeZeroKeepsOneView) {
    for (const char* name : {"frmViewRaw", "frmViewEdit"}) {
        std::string n = name;
        formreg::Views().Register(n, [n] { return ui::Load<ViewListener>(n); });
    }
    frmMDI* m = load();
    modMain::AddProfiles(makeProfiles(2));
    // Cleared so that the log holds only what the views opened below are told.
    calls().clear();
    m->OpenViewByName("frmViewRaw");
    m->OpenViewByName("frmViewEdit");
    // Opening the second view has closed the first, which is what sets mode 0 apart from mode 1 in
    // the test above.
    ASSERT_EQ(m->Views().size(), 1u);
    EXPECT_EQ(m->Views()[0]->Name(), "frmViewEdit");
    EXPECT_EQ(m->ActiveForm(), m->Views()[0]);
    // A view opened later gets every profile.
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls().back().form, "frmViewEdit");
    EXPECT_EQ(calls().back().member, "AddProfiles");
    // Both profiles were added before the view existed, so it has to be given them when it opens.
    EXPECT_EQ(calls().back().count, 2);
    m->setWindowDisplayMode(2);
    EXPECT_EQ(m->mdiArea->viewMode(), QMdiArea::TabbedView);
    EXPECT_EQ(m->WindowDisplayMode(), 2);
}

TEST_F(MainWindow, ClosingWritesEverySettingAndDropsPasswords) {
    // Passwords are placed in the store by hand, so their absence after closing shows that they
    // were removed and not merely never written.
    modRegistry::SaveRegSetting("", "ZentraSettings", "Password", Variant("secret"));
    modRegistry::SaveRegSetting("", "ODBCSettings", "Password", Variant("secret"));
    load();
    close();
    std::vector<std::string> names = storedNames("Settings");
    // The catalogue itself is the list of expected names, so a key added to it is checked here
    // without a change to the test.
    for (const std::string& key : appsettings::CatalogueKeys())
        EXPECT_NE(std::find(names.begin(), names.end(), key), names.end()) << key;
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "AutoRefresh"), "False");
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "ShowMultiple"), "True");
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "AutoRefreshInterval"), "5");
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "HolidayFlag"), "46238225");
    EXPECT_EQ(modRegistry::GetRegSetting("", "ZentraSettings", "Password", "<none>"), "<none>");
    EXPECT_EQ(modRegistry::GetRegSetting("", "ODBCSettings", "Password", "<none>"), "<none>");
    EXPECT_EQ(storedNames("VisibleProperties").size(), 4u);
    EXPECT_EQ(modRegistry::GetRegSetting("", "PropertyTitles", "Title3"), "End Use");
    EXPECT_FALSE(modRegistry::GetRegSetting("", "WindowSettings", "frmMDI").empty());
}

TEST_F(MainWindow, AFirstCloseWritesTheCatalogueInItsOrderWithItsDefaults) {
    load();
    // Taken after the load, because loading can move into the default folder, and CurrentFile is
    // expected to be a full path in the folder current at that time.
    const std::string cwd = std::filesystem::current_path().string();
    close();
    // The whole lists are compared, so an extra key, a missing one or a changed order each fail
    // the test.
    EXPECT_EQ(storedNames("Settings"), appsettings::CatalogueKeys());
    struct Default {
        const char* key;
        std::string text;
    };
    const Default defaults[] = {
        {"AllowMultipleInstances", "False"}, {"AnimateZoom", "True"}, {"AutoRefresh", "False"},
        {"AutoRefreshInterval", "5"}, {"AutoUpdate", "True"}, {"AverageDayMethod", "0"},
        {"CurrentFile", cwd + "/Untitled.gtl"}, {"DefaultDirectory", modAppPaths::UserDataFolder()},
        {"DefaultUnit", "None"}, {"DisplayDigits", "-1"}, {"FilterMatch", "True"}, {"FilterMethod", "0"},
        {"FilterLimit", "False"}, {"FilterLimitValue", "25"}, {"FilterLimitMethod", "0"}, {"FilterUpdate", "True"},
        {"FilterProfiles", "False"}, {"FinalOnly", "False"}, {"HolidayDayType", "10"}, {"HolidayFlag", "46238225"},
        {"IncludeCurtailments", "False"}, {"NormalizationMethod", "0"}, {"PropertyDelimiter", ", "},
        {"RecentFiles", "10"}, {"RestoreData", "False"}, {"RestoreWindows", "False"}, {"ShowMultiple", "True"},
        {"UseObservedHolidays", "False"}, {"ViewGraphTools", "True"}, {"ViewHighlight", "True"},
        {"ViewLegend", "True"}, {"ViewProfileList", "True"}, {"WindowDisplayMode", "0"},
        // Empty texts read back as the caller's default.
        {"RateFile", "<empty>"}, {"UpdateAddress", "<empty>"}, {"WebsiteAddress", "<empty>"},
        {"WindowArrangement", "<empty>"}};
    for (const Default& d : defaults)
        EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", d.key, "<empty>"), d.text) << d.key;
    // rfind with position 0 looks only at the start of the text, so a result of 0 means that the
    // path begins with the per-user folder.
    for (const char* file : {"CurtailmentFile", "HolidayFile", "SeasonFile", "UnitFile"})
        EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", file, "").rfind(modAppPaths::UserDataFolder(), 0), 0u)
            << file;
}

// A stored display mode that is none of the three marks no Window entry and
// reads back as 0, one view at a time; a text that is no number is the default.
TEST_F(MainWindow, AStoredDisplayModeOutOfTheListReadsAsZero) {
    // The first three texts are numbers outside 0 to 2 and the last is no number. All four read as
    // mode 0, but the menu tells them apart.
    for (const char* text : {"5", "-1", "3", "two"}) {
        modRegistry::SaveRegSetting("", "Settings", "WindowDisplayMode", Variant(text));
        frmMDI* m = load();
        EXPECT_EQ(m->WindowDisplayMode(), 0) << text;
        // Only "two" falls back to the default 0 and checks entry 0. After 5, -1 or 3 none of the
        // three entries is checked, even though the mode reads as 0.
        const bool number = std::string(text) != "two";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m->findChild<QAction*>("mnuWindowDisplaySub(" + QString::number(i) + ")")->isChecked(),
                      i == 0 && !number)
                << text << " entry " << i;
        close();
        // Closing writes the mode as it reads, so the odd value is replaced by "0" and the next
        // start is an ordinary one.
        EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "WindowDisplayMode"), "0") << text;
    }
}

TEST_F(MainWindow, EveryStoredSettingIsReadAndWrittenBack) {
    const std::filesystem::path startFolder = std::filesystem::current_path();
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::string folder = QDir::tempPath().toStdString() + "/kb-settings-" + std::to_string(::getpid());
    // The folder has to exist, because the load makes the stored DefaultDirectory the current
    // folder.
    std::filesystem::create_directories(folder);
    struct Stored {
        const char* key;
        std::string text;
    };
    // Every value here differs from the default listed in the test of the first close. A setting
    // that was ignored and written back with its default would therefore fail.
    const Stored stored[] = {
        {"AllowMultipleInstances", "True"}, {"AnimateZoom", "False"}, {"AutoRefresh", "True"},
        {"AutoRefreshInterval", "17"}, {"AutoUpdate", "False"}, {"AverageDayMethod", "2"},
        {"CurrentFile", "/data/Load.gtl"}, {"DefaultDirectory", folder}, {"DefaultUnit", "kW"},
        {"DisplayDigits", "3"}, {"FilterMatch", "False"}, {"FilterMethod", "1"}, {"FilterLimit", "True"},
        {"FilterLimitValue", "40"}, {"FilterLimitMethod", "5"}, {"FilterUpdate", "False"}, {"FilterProfiles", "True"},
        {"FinalOnly", "True"}, {"HolidayDayType", "7"}, {"HolidayFlag", "12345"}, {"IncludeCurtailments", "True"},
        {"PropertyDelimiter", " / "}, {"RateFile", "/data/rates.db"}, {"RecentFiles", "4"}, {"RestoreData", "True"},
        {"RestoreWindows", "True"}, {"ShowMultiple", "False"}, {"UpdateAddress", "https://updates.invalid/k.inf"},
        {"UseObservedHolidays", "True"}, {"ViewGraphTools", "False"}, {"ViewHighlight", "False"},
        {"ViewLegend", "False"}, {"ViewProfileList", "False"}, {"WebsiteAddress", "https://maker.invalid"},
        {"WindowDisplayMode", "2"}};
    for (const Stored& s : stored) modRegistry::SaveRegSetting("", "Settings", s.key, Variant(s.text));
    // Kept out of the table because it is the one setting here that is not expected back as
    // stored.
    modRegistry::SaveRegSetting("", "Settings", "NormalizationMethod", Variant("2"));
    frmMDI* m = load();
    EXPECT_TRUE(m->tmrRefresh->isActive());
    EXPECT_EQ(m->StatusText("REFRESH"), "Auto Refresh: 17 minute(s)");
    EXPECT_FALSE(modMain::ShowMultiple());
    EXPECT_TRUE(modMain::FilterProfiles());
    EXPECT_EQ(m->WindowDisplayMode(), 2);
    EXPECT_FALSE(m->PaneVisible("QV_PROFILELIST"));
    EXPECT_EQ(modMain::Document().CurrentFile, "/data/Load.gtl");
    // Loading has made the stored default folder the current one for the whole process.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder));
    close();
    for (const Stored& s : stored)
        EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", s.key, "<empty>"), s.text) << s.key;
    // The normalisation starts at 0 on every start.
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "NormalizationMethod"), "0");
    // The process has to leave the folder before it is removed, or its current folder would no
    // longer exist.
    std::filesystem::current_path(startFolder);
    std::filesystem::remove_all(folder);
}

TEST_F(MainWindow, StoredTextsThatDoNotConvertTakeTheDefaultAndNumbersAreClamped) {
    struct Stored {
        const char* key;
        const char* text;
    };
    // Three kinds of bad value are mixed here: numbers out of range, texts that do not convert,
    // and a file that is not there. HolidayDayType 3 is a number, but it too ends as the default,
    // 10.
    for (const Stored& s : {Stored{"AutoRefreshInterval", "0"}, {"RecentFiles", "99"}, {"DisplayDigits", "abc"},
                            {"ShowMultiple", "perhaps"}, {"FilterLimitValue", "500"}, {"HolidayDayType", "3"},
                            {"NormalizationMethod", "2"}, {"UnitFile", "/no/such/folder/Units.txt"}})
        modRegistry::SaveRegSetting("", "Settings", s.key, Variant(s.text));
    load();
    // Range limits pull a number to the nearest end instead of to the default: 0 becomes 1, 99
    // recent files become 20 and a filter limit of 500 becomes 100.
    EXPECT_EQ(appSettings().AutoRefreshInterval, 1);
    EXPECT_EQ(appSettings().RecentFiles, 20);
    // "abc" is no number, so the default of -1 applies. "perhaps" is no truth value and gives True
    // in the same way.
    EXPECT_EQ(analysisSettings().DisplayDigits, -1);
    EXPECT_TRUE(modMain::ShowMultiple());
    EXPECT_EQ(analysisSettings().FilterLimitValue, 100);
    EXPECT_EQ(appCalendar().HolidayDayType, 10);
    EXPECT_EQ(modMain::Document().NormalizationMethod, 0);
    // The missing unit file is replaced for this run only.
    EXPECT_EQ(appSettings().UnitFileInUse, modAppPaths::UserDataFolder() + "/units.txt");
    EXPECT_GT(appSettings().Units->Count(), 0);
    close();
    // The path that could not be found is written back unchanged, not the replacement, so the
    // user's file is used again once it is there.
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "UnitFile"), "/no/such/folder/Units.txt");
    // A clamped number, unlike the missing file, is stored in its corrected form.
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "AutoRefreshInterval"), "1");
}

TEST_F(MainWindow, ClosingAsksAboutChangesAndACancelKeepsTheWindow) {
    frmMDI* m = load();
    modMain::AddProfiles(makeProfiles(1));
    // The changed flag decides which question comes: with it the offer to save, without it only
    // whether to quit.
    modMain::Document().Changed = true;
    prompts.answerMsgBox(ui::mb::Cancel);
    // Unload returns false when the closing was refused, and the window stays usable, as the next
    // attempts on the same pointer show.
    EXPECT_FALSE(ui::Unload(m));
    EXPECT_EQ(prompts.last().text, "Do you want to save the changes you made to the file: 'Untitled.gtl'?");
    EXPECT_EQ(prompts.last().style, ui::mb::YesNoCancel | ui::mb::Question);
    modMain::Document().Changed = false;
    prompts.answerMsgBox(ui::mb::No);
    EXPECT_FALSE(ui::Unload(m));
    EXPECT_EQ(prompts.last().text, "Are you sure you want to quit?");
    // Two refusals have left the window alive. Only the Yes that follows lets it go.
    EXPECT_TRUE(mdi);
    prompts.answerMsgBox(ui::mb::Yes);
    EXPECT_TRUE(ui::Unload(m));
}

// Closing the program asks every view before anything is saved or unloaded: a
// view whose season edits cannot be written keeps the program and itself open
// with them. Saved in another file, the program closes and that file is the
// stored setting, so the next start reads the edits.
TEST_F(MainWindow, AViewThatCannotWriteItsEditsKeepsTheProgramOpenAndAFileChosenInsteadIsKept) {
    const std::string dir = testing_home::makeTempDir("close");
    const std::string folder = dir + "/calendar";
    std::filesystem::create_directories(folder);
    const std::string seasonFile = folder + "/seasons.txt";
    {
        auto season = std::make_shared<clsSeason>();
        season->Name("Summer");
        season->SeasonType(1);
        season->StartDate(oledate::DateSerial(1980, 6, 1));
        season->EndDate(oledate::DateSerial(1980, 9, 30));
        Collection list;
        list.Add(Variant(season));
        ASSERT_TRUE(modSeason::WriteSeasonFile(list, seasonFile));
    }
    // The setting has to name the file before the load, which fills the calendar from it.
    modRegistry::SaveRegSetting("", "Settings", "SeasonFile", Variant(seasonFile));
    frmMDI* m = load();
    ui::Form* view = ui::Load<frmViewTOU>();
    ASSERT_TRUE(m->OpenView(view, true));
    QPointer<ui::Form> tou(view);
    ASSERT_EQ(appCalendar().Seasons->Count(), 1);
    // A reference to the season object itself is kept, so that the test can tell later whether the
    // calendar still holds this object or has read a new one.
    const clsSeasonRef summer = appCalendar().Seasons->Item(1).As<clsSeason>();
    // With three arguments TOUPeriod sets the period and with two it reads it. This is the edit
    // that must not be lost.
    summer->TOUPeriod(1, 1, 2);
    // A file where the folder was: the season file cannot be written.
    std::filesystem::remove_all(folder);
    // A regular file now has the folder's name, so no path below it can be created. Unlike a
    // folder made read-only, this also fails for a user with full rights.
    std::ofstream(folder) << "not a folder\n";

    // Answers are used in the order in which they are queued, so the two Cancels belong to the two
    // questions of one attempt to close.
    prompts.answerMsgBox(ui::mb::Cancel);  // could not be written: Retry or Cancel
    prompts.answerMsgBox(ui::mb::Cancel);  // another file, close without saving, or keep the view
    EXPECT_FALSE(m->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Both messages have to exist before they are read by index below.
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 2);
    EXPECT_NE(prompts.shown()[0].text.find("\"" + seasonFile + "\" could not be written"), std::string::npos)
        << prompts.shown()[0].text;
    EXPECT_EQ(prompts.shown()[1].style, ui::mb::YesNoCancel | ui::mb::Question);
    ASSERT_TRUE(mdi);
    EXPECT_TRUE(m->IsLoaded());
    ASSERT_TRUE(tou);
    EXPECT_TRUE(tou->IsLoaded());
    // The same object with the same edit is still in the calendar, so the refused close neither
    // reloaded nor replaced it.
    EXPECT_EQ(appCalendar().Seasons->Item(1).As<clsSeason>(), summer);
    EXPECT_EQ(summer->TOUPeriod(1, 1), 2);
    // Nothing was saved: the store holds only what the test put there.
    EXPECT_EQ(storedNames("Settings"), std::vector<std::string>{"SeasonFile"});

    const std::string elsewhere = dir + "/seasons elsewhere.txt";
    // The season file still cannot be written, so the first answer gives up the retry, Yes asks
    // for another file and the file answer names it.
    prompts.answerMsgBox(ui::mb::Cancel);
    prompts.answerMsgBox(ui::mb::Yes);
    prompts.answerFiles({elsewhere});
    EXPECT_TRUE(m->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // No answer is left over, so each of the expected questions really came up.
    EXPECT_EQ(prompts.pendingAnswers(), 0u);
    EXPECT_FALSE(mdi);
    EXPECT_FALSE(tou);
    std::string path = elsewhere;
    // Read back from disk, since the calendar in memory would show the edit even if the file had
    // not been written.
    const CollectionRef read = modSeason::ReadSeasonFile(path);
    ASSERT_EQ(read->Count(), 1);
    EXPECT_EQ(read->Item(1).As<clsSeason>()->TOUPeriod(1, 1), 2);
    // The file chosen while closing also has to reach the setting, so the settings must be written
    // after the views have saved.
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "SeasonFile"), elsewhere);
}

// A calendar file missing at start is replaced for the run only; the setting
// keeps naming it. One put in use during the run becomes the setting.
TEST_F(MainWindow, AMissingCalendarFileStaysTheSettingAndOneChosenDuringTheRunReplacesIt) {
    // Each setting gets a different missing path, so that a mix-up between the three would show.
    for (const char* key : {"CurtailmentFile", "HolidayFile", "SeasonFile"})
        modRegistry::SaveRegSetting("", "Settings", key, Variant("/no/such/folder/" + std::string(key) + ".txt"));
    load();
    EXPECT_EQ(appCalendar().CurtailmentFile, modAppPaths::UserDataFolder() + "/curtailments.txt");
    EXPECT_EQ(appCalendar().SeasonFile, modAppPaths::UserDataFolder() + "/seasons.txt");
    const std::string chosen = testing_home::makeTempDir("chosen") + "/events.txt";
    // Assigned while the window is loaded, as when the user picks a file during the run. This
    // separates it from a replacement made at start.
    appCalendar().CurtailmentFile = chosen;
    close();
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "CurtailmentFile"), chosen);
    // These two ran on replacement files as well but were not changed during the run, so their old
    // paths are kept.
    for (const char* key : {"HolidayFile", "SeasonFile"})
        EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", key), "/no/such/folder/" + std::string(key) + ".txt")
            << key;
}

TEST_F(MainWindow, TheHandOffButtonOpensOnlyAnExistingRegularFile) {
    formreg::ImportWizards().Register("frmIOCMEP", [] { return ui::Load<TestImportWizard>(); });
    frmMDI* m = load();
    const std::string dir = QDir::tempPath().toStdString() + "/kb-handoff-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    // Neither call may import anything. Both paths are turned down with a message of their own
    // before a wizard is looked for.
    m->HandOffFile(dir + "/missing.tst");
    m->HandOffFile(dir);  // a folder is not opened either
    EXPECT_EQ(modMain::Document().Profiles.Count(), 0);
    // Each is reported by name.
    EXPECT_EQ(prompts.texts(), (std::vector<std::string>{"The file \"" + dir + "/missing.tst\" can not be found.",
                                                          "\"" + dir + "\" is a folder, not a file."}));
    // Cleared so that the messages checked so far do not remain in the list for the rest of the
    // test.
    prompts.clear();
    const std::string file = dir + "/data.tst";
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the file is opened.
    std::ofstream(file) << "x";
    m->HandOffFile(file);
    // The test wizard delivers two profiles, and only the first, with key A, ends up selected.
    EXPECT_EQ(modMain::Document().Profiles.Count(), 2);
    EXPECT_EQ(m->cmdFileOpen->text().toStdString(), "cmdFileOpen");
    EXPECT_EQ(m->RecentFileList()->Item(1).ToString(), file);
    EXPECT_EQ(keysOf(modMain::SelectedProfiles()), std::vector<std::string>{"A"});
    // A file nobody imports is reported.
    const std::string other = dir + "/data.xyz";
    std::ofstream(other) << "x";
    // The file exists and is a regular one, so it passes the first checks and fails only because
    // no registered wizard takes its type.
    m->HandOffFile(other);
    EXPECT_EQ(prompts.last().text, "Import wizard for that filetype not found!\r\n\"" + other + "\"");
    std::filesystem::remove_all(dir);
}

TEST_F(MainWindow, WithoutAnUpdateAddressTheMenuSaysSo) {
    frmMDI* m = load();
    m->findChild<QAction*>("mnuHelpSub(3)")->trigger();
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{"No update server is configured."});
    EXPECT_TRUE(mdi);
}

// The help page and the home page are read from the maker's web site that the
// settings name; without one the home page's message says which setting to
// fill (the help then shows the installed guide: UserGuideTest).
TEST_F(MainWindow, HelpOpensThePagesOfTheConfiguredWebSite) {
    const std::string unset =
        "No web site address is configured. Enter the maker's web site as the setting WebsiteAddress of section "
        "Settings.";
    struct Case {
        const char* stored;   // Settings\WebsiteAddress; nullptr: not stored
        int item;             // mnuHelpSub(item)
        bool opener;          // an opener on the PATH
        std::string opened;   // what the opener was given; "" when it was not started
        std::string message;  // the message shown instead
    };
    const Case cases[] = {
        {"https://maker.invalid", 0, true, "xdg-open https://maker.invalid/Kestrabel_Help.html", ""},
        {"https://maker.invalid/", 1, true, "xdg-open https://maker.invalid", ""},
        {"maker.invalid/", 0, true, "xdg-open http://maker.invalid/Kestrabel_Help.html", ""},
        {nullptr, 1, true, "", unset},
        {"", 1, true, "", unset},
        {"https://maker.invalid", 1, false, "",
         "The web browser could not be started for https://maker.invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "(none)") + " " + std::to_string(c.item));
        // Closing writes every setting, so without a new store the address of one case would still
        // be there for the next.
        freshStore();
        if (c.stored) modRegistry::SaveRegSetting("", "Settings", "WebsiteAddress", Variant(std::string(c.stored)));
        // Made anew for each case and in place before the menu item is triggered. With an empty
        // list there is no opener to start, which the last case needs.
        shelltest::StandIns opener(c.opener ? std::vector<std::string>{"xdg-open"} : std::vector<std::string>{});
        prompts.clear();
        frmMDI* m = load();
        m->findChild<QAction*>(QString::fromStdString("mnuHelpSub(" + std::to_string(c.item) + ")"))->trigger();
        if (c.opened.empty()) {
            EXPECT_EQ(prompts.texts(), std::vector<std::string>{c.message});
        } else {
            // Checked first, so that a message shown instead of a start is reported as such.
            ASSERT_TRUE(prompts.texts().empty());
            EXPECT_EQ(opener.started(), c.opened);
        }
        // The next case needs a new window, as the address is read when the window loads.
        close();
    }
}

TEST_F(MainWindow, Screenshot) {
    frmMDI* m = load();
    auto profiles = makeProfiles(5);
    const char* names[] = {"Office Building", "Warehouse", "School", "Hospital", "Retail Store"};
    // Profiles count from 1 and the array from 0.
    for (long i = 1; i <= 5; ++i) profiles.Item(i)->Title1 = names[i - 1];
    modMain::AddProfiles(profiles);
    modMain::SelectProfile(Variant("B"), 0, nullptr);
    m->setWindowState(ui::winstate::Normal);
    m->resize(1100, 700);
    m->show();
    // Lets the pending layout and paint events run, so that the picture shows the finished window.
    QApplication::processEvents();
    // The output folder is a macro set when the test is built.
    const std::string dir = KB_TEST_OUTPUT;
    std::filesystem::create_directories(dir);
    // Only the saving is checked. The picture is meant to be looked at and is not compared with
    // another.
    EXPECT_TRUE(m->grab().save(QString::fromStdString(dir + "/main-window.png")));
}

}  // namespace
