// The main window's commands, driven through its menus and toolbar over a
// document of three small profiles: the item states with no profile, none,
// one and several selected; the document commands with wizards registered
// here; duplicate, delete, views, tools, the popup's line styles, the window
// display modes and the Options dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

#include "app/io/GtlFile.h"
#include "app/io/RegisterIO.h"
#include "app/io/frmIOTextExcel.h"
#include "app/core/AppCalendar.h"
#include "app/core/modCollection.h"
#include "app/core/modFile.h"
#include "app/core/modString.h"
#include "app/model/RecordIO.h"
#include "app/document/CommandProtocols.h"
#include "app/document/FormRegistry.h"
#include "app/model/clsUnit.h"
#include "app/shell/frmMDI.h"
#include "app/shell/frmOptions.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/Toolbar.h"
#include "platform/testing/Modal.h"

using namespace shelltest;

namespace {

// The process id in the name keeps test programs that run side by side out of each other's files.
// An existing folder is accepted as it is, so each test passes a word of its own and removes the
// folder at its end.
std::string tempFolder(const std::string& what) {
    std::string dir = QDir::tempPath().toStdString() + "/kb-" + what + "-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    return dir;
}

// A native document wizard for the test: a count and one profile record each.
class GtlWizard : public ui::Form, public ImportExportWizard {
public:
    // The commands create the wizard themselves through the registry, so a test never holds the
    // instance. These statics are how it steers an export beforehand and reads the result
    // afterwards. SetUp resets the first two; lastExportCount keeps its value until the next
    // export.
    static inline bool cancelExport = false;
    static inline int exports = 0;
    static inline long lastExportCount = 0;
    GtlWizard() { setObjectName("frmIOGtl"); }
    std::string ImportFilter() const override { return "Vorlane Files (*.gtl)|*.gtl"; }
    std::string ExportFilter() const override { return "Vorlane File (*.gtl)|*.gtl"; }
    void setFilenames(const CollectionRef& f) override { files_ = f; }
    CollectionRef Filenames() const override { return files_; }
    // Reads the layout that ShowExport writes: a 32-bit count, then that many profile records one
    // after another. Only the first file name is used. The profiles gather in got_, apart from
    // put_, so what was handed over for export never comes back as an import.
    void ShowImport() override {
        const int fn = modFile::OpenFileByMode(files_->Item(1).ToString(), modFile::ModeBinary, modFile::AccessRead);
        modFile::FileNumberGuard guard(fn);
        const int32_t n = RecordIO::GetLong(fn);
        for (int32_t i = 0; i < n; ++i) {
            auto p = std::make_shared<clsLoadshape>();
            p->ReadFromFile(fn);
            got_.Add(p);
        }
    }
    void ShowExport() override {
        // Counted before the cancel check, so a cancelled export still shows as one. That lets a
        // test tell "the wizard was reached and cancelled" from "the wizard was never asked".
        ++exports;
        lastExportCount = put_.Count();
        if (cancelExport) {
            cancelled_ = true;
            return;
        }
        const std::string path = files_->Item(1).ToString();
        // Any earlier file is removed first, so the new one holds this export and nothing left
        // over from a longer one. Removing a path that does not exist is no error.
        std::filesystem::remove(path);
        const int fn = modFile::OpenFileByMode(path, modFile::ModeBinary);
        modFile::FileNumberGuard guard(fn);
        RecordIO::PutLong(fn, static_cast<int32_t>(put_.Count()));
        for (const auto& p : put_) p->AppendToFile(fn);
    }
    bool Cancelled() const override { return cancelled_; }
    ProfileSet Loadshapes() const override { return got_; }
    void setLoadshapes(const ProfileSet& p) override { put_ = p; }
    std::string WizardName() const override { return "Vorlane"; }
    bool RefreshData(const ProfileSet&) override { return true; }

private:
    CollectionRef files_ = std::make_shared<Collection>();
    ProfileSet got_, put_;
    bool cancelled_ = false;
};

// A file wizard that only records which form was chosen.
class NamedWizard : public ui::Form, public ImportExportWizard {
public:
    // Static for the same reason as the flags of the document wizard: the instances are made by
    // the command under test. SetUp empties it, and tests that open several files empty it again
    // between them.
    static inline std::vector<std::string> imported;
    NamedWizard(std::string name, std::string filter) : filter_(std::move(filter)) {
        setObjectName(QString::fromStdString(name));
    }
    std::string ImportFilter() const override { return filter_; }
    // With an empty export filter this wizard claims no file for writing. The test of the refused
    // export relies on it: a wizard is registered, yet none can write the file.
    std::string ExportFilter() const override { return {}; }
    void setFilenames(const CollectionRef& f) override { files_ = f; }
    CollectionRef Filenames() const override { return files_; }
    void ShowImport() override { imported.push_back(Name()); }
    void ShowExport() override {}
    // Reporting "cancelled" tells the caller that there is nothing to take over, so opening a file
    // with this wizard leaves the document alone and only the recorded name remains.
    bool Cancelled() const override { return true; }
    ProfileSet Loadshapes() const override { return {}; }
    void setLoadshapes(const ProfileSet&) override {}
    std::string WizardName() const override { return Name(); }
    bool RefreshData(const ProfileSet&) override { return true; }

private:
    std::string filter_;
    CollectionRef files_;
};

// A view with the list-box line-style members.
class StyledListView : public RecordingListener, public role::View, public protocol::LineStyleCommands {
public:
    using RecordingListener::RecordingListener;
    // Each setter appends a word and the value it received, so one comparison of `got` checks the
    // members called, their arguments and their order. The profiles themselves are not touched.
    void SetLineColor(int32_t c) override { got.push_back("color " + std::to_string(c)); }
    void SetLineWidth(int32_t w) override { got.push_back("width " + std::to_string(w)); }
    void SetLinePattern(int32_t p) override { got.push_back("pattern " + std::to_string(p)); }
    void ResetLineSettings() override { got.push_back("reset"); }
    std::vector<std::string> got;
};

// A view that could take back its last edit.
class UndoableView : public RecordingListener, public role::View, public protocol::UndoMember {
public:
    using RecordingListener::RecordingListener;
    // Answers yes unconditionally, so an Undo item that stays disabled cannot be explained by the
    // view having nothing to take back. EditUndo counts its calls, and the test expects none.
    bool CanUndo() const override { return true; }
    void EditUndo() override { ++undone; }
    int undone = 0;
};

// A crop tool that records its preset.
class CropTool : public ui::Form, public ProfileTool, public protocol::CropPreset {
public:
    static inline std::vector<std::string> calls;
    CropTool() { setObjectName("frmToolCrop"); }
    void setLoadshapes(const ProfileSet&) override {}
    void Crop(const ProfileSet& p, int32_t method, double s, double e) override {
        // Packs a call into "method:count:flags", where the two flags say whether the start and
        // the end are above zero. Method 1 with one profile and both times zero gives "1:1:00".
        calls.push_back(std::to_string(method) + ":" + std::to_string(p.Count()) + ":" + std::to_string(s > 0) +
                        std::to_string(e > 0));
    }
};

// A tool that records how many profiles it was given.
class CountingTool : public ui::Form, public ProfileTool {
public:
    // SetUp does not clear this list, so a test that compares it has to empty it first. Each tool
    // run adds one number, in the order of the commands.
    static inline std::vector<long> counts;
    explicit CountingTool(const std::string& name) { setObjectName(QString::fromStdString(name)); }
    void setLoadshapes(const ProfileSet& p) override { counts.push_back(p.Count()); }
};

// Shown modally by the command that follows: closed again at once.
void closeTheTool() {
    // Has to be called before the command that shows the tool, because that command does not
    // return while the tool is open. Each call serves one tool, so it is repeated before every
    // trigger.
    uitest::whenModal([](QWidget* w) {
        if (auto* f = dynamic_cast<ui::Form*>(w)) f->Hide();
    });
}

class Commands : public ::testing::Test {
protected:
    // A member and not a test of its own, so that the same script can run once with the test's
    // wizard and once with the program's own document file.
    void scriptedSaveCloseReopen();
    void SetUp() override {
        // Settings and document start afresh, and no form is registered: a test registers the
        // views, tools and wizards it needs, and a command without one reports it as not
        // available. Registering after the window is loaded works, since the lookup happens when
        // the command runs.
        freshStore();
        freshDocument();
        // Kept so that TearDown can put the working folder back, whatever folder the file commands
        // of a test leave behind. Later tests then start where this one did.
        start_ = std::filesystem::current_path();
        calls().clear();
        GtlWizard::cancelExport = false;
        GtlWizard::exports = 0;
        NamedWizard::imported.clear();
        CropTool::calls.clear();
        mdi = ui::Load<frmMDI>();
    }
    void TearDown() override {
        // Tests that close the window through Unload leave this pointer null, and then there is
        // nothing to close here. Otherwise Changed is cleared first, because a changed document
        // would bring up the save question and could keep the window open.
        if (mdi) {
            modMain::Document().Changed = false;
            modMain::Document().Profiles.Clear();
            ui::Unload(mdi.data());
        }
        // Objects handed to deleteLater go only when their deferred delete event is delivered.
        // Sending those events here ends them with this test, before the registries and the
        // document are reset, instead of at some point in the next test.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The registries are global and outlive the fixture, so every kind is emptied. Otherwise a
        // later test would find forms registered here where it expects a "not available" message.
        for (auto kind : {formreg::Kind::View, formreg::Kind::Tool, formreg::Kind::ImportWizard,
                          formreg::Kind::DownloadWizard, formreg::Kind::Dialog})
            formreg::Registry(kind).Clear();
        freshDocument();
        std::filesystem::current_path(start_);
    }
    // Three small profiles, the given ones selected.
    void threeProfiles(const std::vector<std::string>& selected = {}) {
        // The document gives its profiles the keys A, B and C. Adding them this way leaves Changed
        // false, so a test that needs unsaved changes sets the flag itself.
        modMain::AddProfiles(makeProfiles(3));
        for (const auto& p : modMain::Document().Profiles) p->Selected(false);
        for (const auto& key : selected) modMain::Document().Profiles.Item(key)->Selected(true);
        // Setting Selected on a profile tells nobody. The broadcast afterwards lets the window
        // bring its items in line with the selection, so tests can read the states without opening
        // a menu.
        modMain::BroadcastUpdateSelection(modMain::Document().Profiles, nullptr);
    }
    // Items are found by object name, and the entries of a menu array carry their index in it, as
    // in "mnuToolsSub(8)". A wrong name is reported together with the name looked for.
    QAction* item(const std::string& name) {
        QAction* a = mdi->findChild<QAction*>(QString::fromStdString(name));
        if (!a) ADD_FAILURE() << "no item " << name;
        return a;
    }
    bool enabled(const std::string& name) { return item(name)->isEnabled(); }
    bool checked(const std::string& name) { return item(name)->isChecked(); }
    void trigger(const std::string& name) {
        QAction* a = item(name);
        // QAction::trigger does nothing on a disabled action. Enabling the item first lets a test
        // run a command in a state where the menu would refuse it, which is how the commands' own
        // answers, such as "No profile selected.", are reached.
        a->setEnabled(true);
        a->trigger();
    }
    void registerView(const std::string& name) {
        // The name is captured by value because the creator stays in the registry after this
        // function has returned. The view is a plain listener, so the calls it receives appear in
        // calls().
        formreg::Views().Register(name, [name] { return ui::Load<ViewListener>(name); });
    }

    ui::ScriptedPrompts prompts;
    QPointer<frmMDI> mdi;
    std::filesystem::path start_;
};

// ---------------------------------------------------------------- item states

struct StateRow {
    // One row gives the expected enabled state of one item in four documents. The order of the
    // four flags is the order of the cases in the test, so a new case needs a new column here and
    // a new entry in the selections there.
    const char* item;  // a menu item, or "tb:KEY" for a toolbar key
    // empty document, three profiles with none, one and all selected
    bool empty, none, one, several;
};

TEST_F(Commands, MenusAndToolbarShowTheStatesOfTheDocument) {
    const StateRow rows[] = {
        // File
        {"mnuFileNew", true, true, true, true},
        {"mnuFileOpen", true, true, true, true},
        {"mnuFileDownload", true, true, true, true},
        {"mnuFileSave", false, true, true, true},
        {"mnuFileSaveAs", false, true, true, true},
        // Edit (no view open, nothing right-clicked)
        {"mnuEditCut", false, false, false, false},
        {"mnuEditCopy", false, false, false, false},
        {"mnuEditCopySpecial", false, false, false, false},
        {"mnuEditPaste", false, false, false, false},
        {"mnuEditPasteOther", false, false, false, false},
        {"mnuEditClip", false, false, false, false},
        {"mnuEditDuplicate", false, false, true, true},
        {"mnuEditDelete", false, false, true, true},
        {"mnuEditSelectAll", false, true, true, true},
        {"mnuEditSelectVisible", false, true, true, true},
        {"mnuEditSelectNone", false, false, true, true},
        {"mnuEditInvertSelection", false, false, true, true},
        // View
        {"mnuViewNew", true, true, true, true},
        {"mnuViewZoomIn", false, false, false, false},
        {"mnuViewSetScale", false, false, false, false},
        {"mnuViewStop", false, false, false, false},
        {"mnuViewRefresh", false, true, true, true},
        {"mnuViewAutoRefresh", false, true, true, true},
        // Show
        {"mnuShowSingle", false, true, true, true},
        {"mnuShowMultiple", false, true, true, true},
        {"mnuShowAll", false, true, true, true},
        {"mnuShowNone", false, true, true, true},
        {"mnuShowSelected", false, false, true, true},
        {"mnuShowHideSelected", false, false, true, true},
        {"mnuShowHideOthers", false, false, true, false},  // all visible ones selected: nothing to hide
        {"mnuShowFilter", false, true, true, true},
        {"mnuShowSetFilterRules", false, true, true, true},
        // Tools
        {"mnuToolsSub(0)", false, false, true, true},
        {"mnuToolsSub(8)", false, false, true, true},
        {"mnuToolsOptions", true, true, true, true},
        {"mnuToolsEditHolidays", true, true, true, true},
        // Toolbar
        {"tb:NEW", true, true, true, true},
        {"tb:SAVE", false, true, true, true},
        {"tb:PRINT", false, true, true, true},
        {"tb:CUT", false, false, false, false},
        {"tb:COPY", false, false, false, false},
        {"tb:PASTE", false, false, false, false},
        {"tb:DUPLICATE", false, false, true, true},
        {"tb:DELETE", false, false, true, true},
        {"tb:STOP", false, false, false, false},
        {"tb:REFRESH", false, true, true, true},
        {"tb:AUTOREFRESH", false, true, true, true},
        {"tb:PROFILELIST", true, true, true, true},
        {"tb:RAW", true, true, true, true},
        {"tb:INFO", false, false, true, true},
        {"tb:RECONCILIATION", false, false, true, true},
    };
    // Names starting with "tb:" are looked up on the toolbars: "tb:SAVE" becomes the key SAVE,
    // searched on each bar in turn, with buttons counted from 1. Any other name is a menu item. An
    // unknown key is reported and reads as disabled.
    auto state = [&](const std::string& name) {
        if (name.rfind("tb:", 0) == 0) {
            const std::string key = name.substr(3);
            for (auto* bar : mdi->tbToolbar)
                for (int i = 1; i <= bar->ButtonCount(); ++i)
                    if (bar->ButtonKey(i) == key) return bar->ButtonEnabled(key);
            ADD_FAILURE() << "no key " << key;
            return false;
        }
        return enabled(name);
    };
    // Emitting aboutToShow runs what the window does when a menu opens, without a popup on the
    // screen that would wait for a click. The states are read only after this, as a user would see
    // them.
    auto openEveryMenu = [&] {
        for (const char* m : {"mnuFile", "mnuEdit", "mnuView", "mnuShow", "mnuTools"})
            emit mdi->findChild<QMenu*>(m)->aboutToShow();
    };
    // The first entry is only a placeholder: case 0 is the empty document and adds no profiles.
    // Case 1 adds three with none selected, case 2 selects B, and case 3 selects all of them.
    const std::vector<std::vector<std::string>> selections = {{}, {}, {"B"}, {"A", "B", "C"}};
    for (int c = 0; c < 4; ++c) {
        if (c > 0) {
            // The three profiles of the previous case go first. Without this the document would
            // grow to six, "A", "B", "C" would no longer be the whole document, and the row for
            // hiding the others would expect the wrong state.
            modMain::RemoveProfiles(modMain::Document().Profiles);
            threeProfiles(selections[static_cast<size_t>(c)]);
        }
        openEveryMenu();
        for (const StateRow& r : rows) {
            // The flags become an array so that the case number picks the column: in case 2, with
            // one profile selected, want[2] is r.one.
            const bool want[] = {r.empty, r.none, r.one, r.several};
            EXPECT_EQ(state(r.item), want[c]) << r.item << " in case " << c;
        }
        // Check marks.
        EXPECT_TRUE(checked("mnuShowMultiple"));
        EXPECT_FALSE(checked("mnuShowSingle"));
        EXPECT_FALSE(checked("mnuShowFilter"));
        EXPECT_FALSE(checked("mnuViewAutoRefresh"));
        EXPECT_TRUE(checked("mnuViewSub(0)"));  // the profile list is shown
    }
}

TEST_F(Commands, TheToolbarAgreesWithTheMenusAndShortcutsFollowTheStates) {
    // Nothing open: no item shows enabled before any menu has opened.
    EXPECT_FALSE(enabled("mnuFileSave"));
    EXPECT_FALSE(enabled("mnuEditDelete"));
    // Each toolbar key is paired with the menu item that runs the same command. The loop compares
    // the two states with each other and not with a fixed value, so it holds for whatever rule
    // enables them.
    const std::pair<const char*, const char*> pairs[] = {
        {"SAVE", "mnuFileSave"},       {"COPY", "mnuEditCopy"},     {"PASTE", "mnuEditPaste"},
        {"DUPLICATE", "mnuEditDuplicate"}, {"DELETE", "mnuEditDelete"}, {"STOP", "mnuViewStop"},
        {"REFRESH", "mnuViewRefresh"}, {"AUTOREFRESH", "mnuViewAutoRefresh"}};
    registerView("frmViewEdit");
    // The steps build on each other: an empty document, then three profiles with A selected, then
    // the data editor opened on them, and last text on the clipboard with the selection removed.
    // Key and item have to agree after each one.
    for (int step = 0; step < 4; ++step) {
        if (step == 1) threeProfiles({"A"});
        if (step == 2) mdi->OpenViewByName("frmViewEdit");  // the data editor with a selection
        if (step == 3) {
            QApplication::clipboard()->setText("1\r\n");
            modMain::SelectProfile(Variant(""), 0, nullptr);
        }
        for (const auto& [key, menu] : pairs)
            EXPECT_EQ(mdi->tbToolbar[0]->ButtonEnabled(key), enabled(menu)) << key << " step " << step;
        EXPECT_EQ(mdi->tbToolbar[2]->ButtonEnabled("INFO"), enabled("mnuToolsSub(0)")) << step;
    }
    // The editor with a selection and text on the clipboard: Copy and Paste.
    modMain::SelectProfile(Variant("A"), 0, nullptr);
    EXPECT_TRUE(enabled("mnuEditPaste"));
    EXPECT_TRUE(mdi->tbToolbar[0]->ButtonEnabled("PASTE"));
    EXPECT_TRUE(enabled("mnuEditCopy"));
    // The clipboard is shared by the whole program and outlives the fixture, so the text is taken
    // off again before another test looks at the Paste states.
    QApplication::clipboard()->clear();
    // A change that no broadcast reported shows when the menu opens.
    modMain::Document().Profiles.Item("B")->Selected(true);
    // B is switched on, then A and B off, which leaves nothing selected although the last
    // broadcast still had A. Delete has to be greyed from the document as it is when the menu
    // opens, not from what was last announced.
    modMain::Document().Profiles.Item("A")->Selected(false);
    modMain::Document().Profiles.Item("B")->Selected(false);
    emit mdi->findChild<QMenu*>("mnuEdit")->aboutToShow();
    EXPECT_FALSE(enabled("mnuEditDelete"));
}

// Undo stays a hidden, disabled item whose command only says it is not there,
// whatever the active view could take back.
TEST_F(Commands, UndoIsDisabledAndNotYetImplementedWhateverTheActiveView) {
    formreg::Views().Register("frmViewEdit", [] { return ui::Load<UndoableView>("frmViewEdit"); });
    threeProfiles({"A"});
    mdi->OpenViewByName("frmViewEdit");
    auto* view = dynamic_cast<UndoableView*>(mdi->ActiveForm());
    ASSERT_NE(view, nullptr);
    // Opening the menu is the moment when the states are worked out again, so this is where a view
    // that can undo would switch the item on if it were asked.
    emit mdi->findChild<QMenu*>("mnuEdit")->aboutToShow();
    EXPECT_FALSE(item("mnuEditUndo")->isVisible());
    EXPECT_FALSE(enabled("mnuEditUndo"));
    // Messages collected so far are dropped, so that texts() holds just what the Undo command says
    // and can be compared as a whole.
    prompts.clear();
    trigger("mnuEditUndo");
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{"Undo is not yet implemented."});
    EXPECT_EQ(view->undone, 0);
}

// ---------------------------------------------------------------- document commands

// Save of an untitled document, close, open, save under a new name, close,
// reopen: the same profiles. Runs over whatever native-document wizard is registered.
void Commands::scriptedSaveCloseReopen() {
    // Each step leaves the state the next one starts from: titled and unchanged after the save,
    // empty after New, and so on. Answers to dialogs are queued before the command that asks,
    // because a trigger returns only when its dialogs have been answered.
    const std::string dir = tempFolder("doc");
    threeProfiles({"A"});
    ProfileDocument& d = modMain::Document();
    // A title of its own makes B differ from a freshly made profile. Finding it after the reopen
    // shows that the record came from the file and not from defaults.
    d.Profiles.Item("B")->Title1 = "Warehouse";
    d.Changed = true;
    // Save of an untitled document asks for the name.
    prompts.answerFiles({dir + "/first.gtl"});
    trigger("mnuFileSave");
    EXPECT_EQ(prompts.last().request.title, "Save As");
    EXPECT_EQ(d.CurrentFile, dir + "/first.gtl");
    EXPECT_FALSE(d.Changed);
    EXPECT_EQ(mdi->Caption(), "Kestrabel - first.gtl");
    // Close, open the native document, save it under a new name.
    trigger("mnuFileNew");
    prompts.answerFiles({dir + "/first.gtl"}, 2);  // "Vorlane Files (*.gtl)"
    // The filter index counts from 1 and the list starts with "All Files", so 2 is the first
    // wizard's filter. The script reopens the second file with index 1, and thus covers both ways
    // of finding the reader.
    trigger("mnuFileOpen");
    ASSERT_EQ(d.Profiles.Count(), 3);
    EXPECT_EQ(d.CurrentFile, dir + "/first.gtl");
    EXPECT_FALSE(d.Changed);
    prompts.answerFiles({dir + "/second.gtl"});
    trigger("mnuFileSaveAs");
    EXPECT_EQ(d.CurrentFile, dir + "/second.gtl");
    ASSERT_TRUE(std::filesystem::exists(dir + "/second.gtl"));
    // Close: nothing unsaved, no question.
    const size_t shown = prompts.shown().size();
    // The number of prompts is compared before and after, because earlier ones are still in the
    // list. An equal count means that New closed the saved document without a question.
    trigger("mnuFileNew");
    EXPECT_EQ(prompts.shown().size(), shown);
    EXPECT_EQ(d.Profiles.Count(), 0);
    EXPECT_EQ(modFile::GetFileName(d.CurrentFile), "Untitled.gtl");
    // Reopen through the Open dialog, "All Files".
    prompts.answerFiles({dir + "/second.gtl"}, 1);
    trigger("mnuFileOpen");
    ASSERT_EQ(d.Profiles.Count(), 3);
    EXPECT_EQ(keysOf(d.Profiles), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(d.Profiles.Item("B")->Title1, "Warehouse");
    EXPECT_EQ(d.Profiles.Item("C")->Title1, "Profile 3");
    // A is the first profile of the set, with the same values as a single makeProfile(). Comparing
    // the raw values shows that the readings survive two saves and two loads unchanged.
    EXPECT_EQ(d.Profiles.Item("A")->RawValues(), makeProfile()->RawValues());
    EXPECT_EQ(d.CurrentFile, dir + "/second.gtl");
    // Both files were saved once and opened once, four uses in all, yet the list holds two
    // entries: a file used again is not listed twice.
    EXPECT_EQ(mdi->RecentFileList()->Count(), 2);
    std::filesystem::remove_all(dir);
}

TEST_F(Commands, AScriptedRunSavesClosesAndReopensTheSameProfiles) {
    formreg::ImportWizards().Register("frmIOGtl", [] { return ui::Load<GtlWizard>(); });
    scriptedSaveCloseReopen();
}

TEST_F(Commands, TheScriptedRunWorksWithTheProgramsOwnDocumentFile) {
    ioforms::RegisterImportWizards();
    scriptedSaveCloseReopen();
}

TEST_F(Commands, NewWithUnsavedChangesAsks) {
    formreg::ImportWizards().Register("frmIOGtl", [] { return ui::Load<GtlWizard>(); });
    threeProfiles({"A"});
    ProfileDocument& d = modMain::Document();
    // The flag is what makes New ask. It is set once and stays set through the first two answers,
    // because neither Cancel nor a cancelled export saves anything. Only No ends with it cleared.
    d.Changed = true;
    // Cancel keeps everything.
    prompts.answerMsgBox(ui::mb::Cancel);
    trigger("mnuFileNew");
    EXPECT_EQ(prompts.last().text, "Do you want to save the changes you made to the file: 'Untitled.gtl'?");
    EXPECT_EQ(d.Profiles.Count(), 3);
    EXPECT_TRUE(d.Changed);
    // Yes, then the export wizard is cancelled: nothing was saved, so nothing is cleared.
    GtlWizard::cancelExport = true;
    const std::string dir = tempFolder("new");
    prompts.answerMsgBox(ui::mb::Yes);
    prompts.answerFiles({dir + "/kept.gtl"});
    trigger("mnuFileNew");
    // One export shows that Yes went as far as the wizard. Together with the three profiles still
    // present, it proves that New waits for the result of the save instead of clearing once the
    // user has agreed to it.
    EXPECT_EQ(GtlWizard::exports, 1);
    EXPECT_EQ(d.Profiles.Count(), 3);
    EXPECT_TRUE(d.Changed);
    // No discards.
    prompts.answerMsgBox(ui::mb::No);
    trigger("mnuFileNew");
    EXPECT_EQ(d.Profiles.Count(), 0);
    EXPECT_FALSE(d.Changed);
    // No answer is left over, so every question the test prepared was asked. An unused answer
    // would mean that a prompt had silently gone missing and could be taken by a later one.
    EXPECT_EQ(prompts.pendingAnswers(), 0u);
    std::filesystem::remove_all(dir);
}

TEST_F(Commands, SaveWritesEveryProfileEvenThoseTheFilterDisabled) {
    formreg::ImportWizards().Register("frmIOGtl", [] { return ui::Load<GtlWizard>(); });
    threeProfiles({"A"});
    // Enabled is what the filter switches off on a profile. Setting it directly gives a document
    // of three with one disabled, and the wizard still has to receive all three.
    modMain::Document().Profiles.Item("C")->Enabled = false;
    const std::string dir = tempFolder("all");
    prompts.answerFiles({dir + "/all.gtl"});
    trigger("mnuFileSaveAs");
    EXPECT_EQ(GtlWizard::lastExportCount, 3);
    // No question about disabled profiles: they are written.
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 0);
    std::filesystem::remove_all(dir);
}

TEST_F(Commands, TheWizardIsFoundByWholeExtensionPatterns) {
    formreg::ImportWizards().Register("frmIOTextExcel", [] {
        return ui::Load<NamedWizard>("frmIOTextExcel", "Text Files (*.txt; *.prn; *.csv)|*.txt; *.prn; *.csv|Excel Files (*.xls)|*.xls");
    });
    formreg::ImportWizards().Register(
        "frmIOPGE", [] { return ui::Load<NamedWizard>("frmIOPGE", "PG&E SmartMeter Files (*.csv)|*.csv"); });
    formreg::ImportWizards().Register(
        "frmIODOE2", [] { return ui::Load<NamedWizard>("frmIODOE2", "DOE2 Output Files (*.dat; *.out; *.io)|*.dat;*.out;*.io"); });
    struct Case {
        const char* file;
        const char* wizard;  // "" when none claims it
    };
    // Registration order matters: both the text and the PG&E wizard claim *.csv, and the first
    // registered gets it. "a.c" and "a.i" are only the beginnings of .csv and .io, and ".csvx"
    // goes beyond .csv, so none of them may match. Case does not count.
    for (const Case& c : {Case{"/tmp/a.csv", "frmIOTextExcel"}, {"/tmp/a.CSV", "frmIOTextExcel"},
                          {"/tmp/a.xls", "frmIOTextExcel"}, {"/tmp/a.io", "frmIODOE2"}, {"/tmp/a.c", ""},
                          {"/tmp/a.csvx", ""}, {"/tmp/a.i", ""}, {"/tmp/noext", ""}}) {
        NamedWizard::imported.clear();
        prompts.clear();
        // Only the names matter here: the test creates none of these files, and the wizard records
        // its own name without reading anything.
        mdi->OpenFiles(modCollection::SingleItemCollection(Variant(std::string(c.file))));
        if (*c.wizard) {
            EXPECT_EQ(NamedWizard::imported, std::vector<std::string>{c.wizard}) << c.file;
        } else {
            EXPECT_TRUE(NamedWizard::imported.empty()) << c.file;
            EXPECT_EQ(prompts.last().text, "Import wizard for that filetype not found!\r\n\"" + std::string(c.file) + "\"")
                << c.file;
        }
    }
    // The filter chosen in the dialog decides by its description.
    NamedWizard::imported.clear();
    // Filters count from 1 over the whole list: all files, text, Excel, PG&E. Index 4 therefore
    // picks the PG&E wizard, although by extension alone the same name would go to the text
    // wizard, which was registered first.
    prompts.answerFiles({"/tmp/a.csv"}, 4);
    trigger("mnuFileOpen");
    EXPECT_EQ(NamedWizard::imported, std::vector<std::string>{"frmIOPGE"});
    EXPECT_EQ(prompts.last().request.filter,
              "All Files (*.*)|*.*|Text Files (*.txt; *.prn; *.csv)|*.txt; *.prn; *.csv|Excel Files (*.xls)|*.xls|"
              "PG&E SmartMeter Files (*.csv)|*.csv|DOE2 Output Files (*.dat; *.out; *.io)|*.dat;*.out;*.io");
}

// A file no export wizard writes is refused with the warning, nothing written.
TEST_F(Commands, ExportToAFileNoWizardWritesSaysSo) {
    formreg::ImportWizards().Register(
        "frmIOPGE", [] { return ui::Load<NamedWizard>("frmIOPGE", "PG&E SmartMeter Files (*.csv)|*.csv"); });
    threeProfiles({"A"});
    modMain::Document().CurrentFile = "/tmp/kept.gtl";
    std::string path = "/tmp/out.abc";
    // SaveFile takes the path by reference and may change it when an extension is added or
    // replaced. A refused save has to leave it as it was, which the last check of this test looks
    // at.
    EXPECT_FALSE(mdi->SaveFile(modMain::Document().Profiles, path));
    EXPECT_EQ(prompts.last().text, "Export wizard for that filetype not found!\r\n\"/tmp/out.abc\"");
    EXPECT_EQ(prompts.last().style, ui::mb::OKOnly | ui::mb::Exclamation);
    EXPECT_EQ(path, "/tmp/out.abc");
}

// Clicks Finish on the text wizard when it shows.
void finishTheTextWizard() {
    // Like closeTheTool, this has to be set up before the command, which does not return while the
    // wizard is open. Another window is left untouched, so only a save that really reaches the
    // text wizard is finished by it.
    uitest::whenModal([](QWidget* w) {
        if (auto* f = dynamic_cast<frmIOTextExcel*>(w)) f->cmdFinish->click();
    });
}

// Binary mode keeps the line ends and the zip bytes as they are on disk. A file that cannot be
// opened gives an empty string, so a search for expected text in it fails instead of crashing.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Commands, AFailedExportCountsAsNotSavedForEveryCaller) {
    ioforms::RegisterImportWizards();
    threeProfiles({"A"});
    ProfileDocument& d = modMain::Document();
    d.Changed = true;
    const std::string dir = tempFolder("failedexport");
    { std::ofstream(dir + "/plain") << "a file, not a folder"; }
    // "plain" is a regular file, so a path that uses it as a folder cannot be created by anyone.
    // Unlike a write-protected folder, this also fails for a user whom permissions do not stop.
    const std::string bad = dir + "/plain/out.csv";
    const long recent = mdi->RecentFileList()->Count();
    // New, Yes to saving, a CSV file that cannot be written: nothing is cleared.
    prompts.answerMsgBox(ui::mb::Yes);
    prompts.answerFiles({bad}, 3);  // "CSV File (Comma delimited)"
    finishTheTextWizard();
    trigger("mnuFileNew");
    EXPECT_NE(prompts.last().text.find("cannot be written"), std::string::npos) << prompts.last().text;
    // The failure was already reported by the wizard, and New must treat it like a cancelled save:
    // profiles, the changed flag, the document's name and the recent files all stay as they were.
    EXPECT_EQ(d.Profiles.Count(), 3);
    EXPECT_TRUE(d.Changed);
    EXPECT_EQ(modFile::GetFileName(d.CurrentFile), "Untitled.gtl");
    EXPECT_EQ(mdi->RecentFileList()->Count(), recent);
    // Closing the window with Yes to saving: the window stays.
    prompts.answerMsgBox(ui::mb::Yes);
    prompts.answerFiles({bad}, 3);
    finishTheTextWizard();
    // Unload returns false when the form refuses to close. The failed save has to count as a
    // refusal here as well, otherwise the window would go and take the only copy of the profiles
    // with it.
    EXPECT_FALSE(ui::Unload(mdi.data(), ui::unloadmode::FormControlMenu));
    EXPECT_EQ(d.Profiles.Count(), 3);
    EXPECT_EQ(prompts.pendingAnswers(), 0u);
    std::filesystem::remove_all(dir);
}

TEST_F(Commands, AFailedFirstSaveKeepsTheDocumentUntitled) {
    ioforms::RegisterImportWizards();
    threeProfiles({"A"});
    ProfileDocument& d = modMain::Document();
    d.Changed = true;
    const std::string untitled = d.CurrentFile;
    const std::string dir = tempFolder("failedsave");
    { std::ofstream(dir + "/plain") << "a file, not a folder"; }
    prompts.answerFiles({dir + "/plain/doc.gtl"}, 1);
    trigger("mnuFileSave");
    EXPECT_EQ(prompts.last().kind, ui::ScriptedPrompts::Kind::MsgBox);  // the failure, said
    // The name chosen in the dialog must not become the document's name until the file exists. Had
    // it been taken over, the next Save would write to the bad path without asking.
    EXPECT_EQ(d.CurrentFile, untitled);
    EXPECT_TRUE(d.Changed);
    EXPECT_EQ(mdi->Caption(), "Kestrabel - Untitled.gtl");
    // The next Save asks again.
    prompts.answerFiles({dir + "/doc.gtl"}, 1);
    trigger("mnuFileSave");
    // Two file dialogs in all: the failed save and the one after it. The second one proves that
    // the document still counts as untitled.
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::FileDialog), 2);
    EXPECT_EQ(d.CurrentFile, dir + "/doc.gtl");
    EXPECT_FALSE(d.Changed);
    std::filesystem::remove_all(dir);
}

TEST_F(Commands, ATypedKnownExtensionChoosesTheWriterElseTheFiltersIsAdded) {
    ioforms::RegisterImportWizards();
    threeProfiles({"A"});
    ProfileDocument& d = modMain::Document();
    d.Changed = true;
    const std::string dir = tempFolder("typed");
    // Goes past the window and reads the file with the document reader itself. Text written under
    // a .gtl name would fail here, which an existence check would not notice.
    auto readsAsDocument = [](const std::string& path) {
        ProfileSet back;
        return gtlfile::Read(path, back, nullptr) == gtlfile::ReadResult::Read && back.Count() == 3;
    };
    // "typed.gtl" under the tab-delimited text filter: a document.
    prompts.answerFiles({dir + "/typed.gtl"}, 2);
    trigger("mnuFileSaveAs");
    // Filter 2 stands for tab-delimited text, but the typed .gtl is a known extension and wins. No
    // text wizard is prepared for this save, since none should open.
    EXPECT_TRUE(readsAsDocument(dir + "/typed.gtl"));
    EXPECT_EQ(d.CurrentFile, dir + "/typed.gtl");
    EXPECT_FALSE(d.Changed);
    // A name without an extension under the CSV filter: ".csv" added, commas.
    prompts.answerFiles({dir + "/report"}, 3);
    finishTheTextWizard();
    trigger("mnuFileSaveAs");
    // Both halves are needed: the bare name must not exist, and the reading with commas between
    // date, time and value must be in report.csv. The filter therefore chose the extension as well
    // as the format.
    EXPECT_FALSE(std::filesystem::exists(dir + "/report"));
    EXPECT_NE(slurp(dir + "/report.csv").find("1/1/2010,00:00,10"), std::string::npos);
    // An existing file under the added extension is asked about; No writes nothing.
    prompts.answerFiles({dir + "/report"}, 3);
    prompts.answerMsgBox(ui::mb::No);
    // The dialog only knew the typed name "report", so the check for report.csv has to come from
    // the save itself after adding the extension. The content is kept here to show that No leaves
    // the file byte for byte as it was.
    const std::string before = slurp(dir + "/report.csv");
    trigger("mnuFileSaveAs");
    EXPECT_EQ(prompts.last().text, "report.csv already exists.\r\nDo you want to replace it?");
    EXPECT_EQ(slurp(dir + "/report.csv"), before);
    // The exit prompt's Save As opens on the document's own type; a typed ".gtl" under another is still a document.
    d.Changed = true;
    prompts.answerMsgBox(ui::mb::Yes);
    prompts.answerFiles({dir + "/atexit.gtl"}, 3);
    EXPECT_TRUE(ui::Unload(mdi.data(), ui::unloadmode::FormControlMenu));
    // Index 1 is the document's own type, although the exports before it used 2 and 3. The answer
    // still picks 3, so the typed .gtl has to overrule the filter on the way out too.
    EXPECT_EQ(prompts.shown()[prompts.shown().size() - 1].request.filterIndex, 1);
    EXPECT_TRUE(readsAsDocument(dir + "/atexit.gtl"));
    EXPECT_EQ(prompts.pendingAnswers(), 0u);
    std::filesystem::remove_all(dir);
}

// The Excel writer makes .xlsx workbooks: a name typed as ".xls" is written
// as ".xlsx", under any filter, as is Save of profiles opened from an .xls
// file, and the user is told the name written.
TEST_F(Commands, ANameTypedAsXlsIsWrittenAsAnXlsxWorkbookAndSaid) {
    ioforms::RegisterImportWizards();
    threeProfiles({"A"});
    const std::string dir = tempFolder("xls");
    // An .xlsx workbook is a zip archive, and those start with the four bytes PK, 3, 4. The test
    // at position 0 tells a real workbook from text saved under that name.
    auto isWorkbook = [](const std::string& path) { return slurp(path).rfind("PK\x03\x04", 0) == 0; };
    struct Case {
        const char* typed;
        int filter;  // 3 CSV, 4 Excel
        const char* written;
    };
    // The second row uses the CSV filter and capitals: the typed extension decides in spite of the
    // filter, and only the extension changes, so "Other.XLS" becomes "Other.xlsx" with its capital
    // O kept.
    for (const Case& c : {Case{"book.xls", 4, "book.xlsx"}, {"Other.XLS", 3, "Other.xlsx"}}) {
        SCOPED_TRACE(c.typed);
        prompts.clear();
        prompts.answerFiles({dir + "/" + c.typed}, c.filter);
        finishTheTextWizard();
        trigger("mnuFileSaveAs");
        EXPECT_TRUE(isWorkbook(dir + "/" + c.written));
        // The name typed must not appear on disk next to the one written. The check after this one
        // rules out an extension added twice, such as "book.xlsx.xlsx".
        EXPECT_FALSE(std::filesystem::exists(dir + "/" + c.typed));
        EXPECT_FALSE(std::filesystem::exists(dir + "/" + c.written + ".xlsx"));
        EXPECT_EQ(prompts.last().text,
                  "Excel files are written as .xlsx workbooks: the file was saved as \"" + std::string(c.written) +
                      "\".");
    }
    // A workbook already under the name written is asked about; No writes nothing.
    const std::string before = slurp(dir + "/book.xlsx");
    prompts.clear();
    prompts.answerFiles({dir + "/book.xls"}, 4);
    prompts.answerMsgBox(ui::mb::No);
    // The typed book.xls does not exist, so the question can only come from checking the name that
    // will be written. No text wizard is prepared, because No has to end the save before one
    // opens.
    trigger("mnuFileSaveAs");
    EXPECT_EQ(prompts.last().text, "book.xlsx already exists.\r\nDo you want to replace it?");
    EXPECT_EQ(slurp(dir + "/book.xlsx"), before);
    EXPECT_FALSE(std::filesystem::exists(dir + "/book.xls"));
    // Save of profiles opened from an .xls file writes the workbook beside it, and says so.
    modMain::Document().CurrentFile = dir + "/opened.xls";
    prompts.clear();
    finishTheTextWizard();
    trigger("mnuFileSave");
    EXPECT_TRUE(isWorkbook(dir + "/opened.xlsx"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/opened.xls"));
    // One single entry: the document already has a name, so Save shows no file dialog, and the
    // notice about the changed extension is the only thing the user sees from it.
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{"Excel files are written as .xlsx workbooks: the file was "
                                                        "saved as \"opened.xlsx\"."});
    EXPECT_EQ(prompts.pendingAnswers(), 0u);
    std::filesystem::remove_all(dir);
}

namespace {
// Where a new document's save opens: the user's documents folder, else home.
std::string documentsFolder() {
    // Works out the expected folder the way the program has to on the machine running the test. A
    // documents folder that is only configured, but not there, does not count, and the home folder
    // takes its place.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !docs.isEmpty() && QFileInfo(docs).isDir() ? docs.toStdString() : QDir::homePath().toStdString();
}
}  // namespace

// Yes to "save changes?" saves the document: the box opens on the program's
// own file type in the document's folder, whatever the last export used.
TEST_F(Commands, TheSavePromptSavesTheDocumentAndExportKeepsItsOwnTypeAndFolder) {
    ioforms::RegisterImportWizards();
    threeProfiles({"A"});
    ProfileDocument& d = modMain::Document();
    // Two separate folders let the checks tell which memory a dialog opened from: the last
    // export's or the document's own. With a single folder both would give the same answer.
    const std::string exports = tempFolder("exports"), docs = tempFolder("docs");
    auto readsAsDocument = [](const std::string& path) {
        ProfileSet back;
        return gtlfile::Read(path, back, nullptr) == gtlfile::ReadResult::Read && back.Count() == 3;
    };
    // An export to CSV first: its type and folder become the export's.
    prompts.answerFiles({exports + "/report.csv"}, 3);
    finishTheTextWizard();
    trigger("mnuFileSaveAs");
    ASSERT_TRUE(std::filesystem::exists(exports + "/report.csv"));
    // New, Yes: a new document's box opens on the document type in the documents folder.
    d.Changed = true;
    prompts.answerMsgBox(ui::mb::Yes);
    prompts.answerFiles({docs + "/first.gtl"}, 1);
    trigger("mnuFileNew");
    // The request is copied because the prompts go on collecting, and several of its fields are
    // checked after further calls.
    const ui::FileDialogRequest asked = prompts.shown().back().request;
    EXPECT_EQ(asked.filterIndex, 1);
    EXPECT_EQ(modString::GetField(asked.filter, "|", 0), "Vorlane File (*.gtl)");
    EXPECT_EQ(asked.initDir, documentsFolder());
    // The suggested name comes without its extension, since the filter supplies one. A document
    // named "kept.csv" is offered as "kept" in the same way further down.
    EXPECT_EQ(asked.fileName, "Untitled");
    EXPECT_TRUE(readsAsDocument(docs + "/first.gtl"));
    EXPECT_EQ(d.Profiles.Count(), 0);
    // Export still opens on its own last type and folder.
    threeProfiles({"A"});
    prompts.answerFiles({exports + "/again.csv"}, 3);
    finishTheTextWizard();
    trigger("mnuFileSaveAs");
    // The document save in between used filter 1 in another folder. The export dialog still
    // opening on 3 and on the exports folder shows that the two kinds of save remember their
    // places separately.
    EXPECT_EQ(prompts.shown().back().request.filterIndex, 3);
    EXPECT_EQ(std::filesystem::path(prompts.shown().back().request.initDir), std::filesystem::path(exports));
    // A document kept as a text file: Yes asks for a document file in its folder, never exports silently.
    d.CurrentFile = docs + "/kept.csv";
    d.Changed = true;
    prompts.answerMsgBox(ui::mb::Yes);
    prompts.answerFiles({docs + "/kept.gtl"}, 1);
    trigger("mnuFileNew");
    // The document has a name, so it could have been written without asking. The last prompt being
    // a file dialog shows that the user is asked for a document file instead, and kept.csv, which
    // was never created, must still be missing afterwards.
    EXPECT_EQ(prompts.shown().back().kind, ui::ScriptedPrompts::Kind::FileDialog);
    EXPECT_EQ(prompts.shown().back().request.filterIndex, 1);
    EXPECT_EQ(prompts.shown().back().request.initDir, docs + "/");
    EXPECT_EQ(prompts.shown().back().request.fileName, "kept");
    EXPECT_TRUE(readsAsDocument(docs + "/kept.gtl"));
    EXPECT_FALSE(std::filesystem::exists(docs + "/kept.csv"));
    // Exit, Yes: a titled document's box opens in its own folder on its own type.
    threeProfiles({"A"});
    d.CurrentFile = docs + "/exit.gtl";
    d.Changed = true;
    prompts.answerMsgBox(ui::mb::Yes);
    prompts.answerFiles({docs + "/exit.gtl"}, 1);
    // The window is gone after this, so the remaining checks use only the prompts and the files.
    // TearDown finds the pointer empty and closes nothing.
    EXPECT_TRUE(ui::Unload(mdi.data(), ui::unloadmode::FormControlMenu));
    EXPECT_EQ(prompts.shown().back().request.filterIndex, 1);
    EXPECT_EQ(prompts.shown().back().request.initDir, docs + "/");
    EXPECT_TRUE(readsAsDocument(docs + "/exit.gtl"));
    EXPECT_EQ(prompts.pendingAnswers(), 0u);
    std::filesystem::remove_all(exports);
    std::filesystem::remove_all(docs);
}

// Open reads a document as a document whatever filter the box still shows, and
// the document filter never reads a text file as one.
TEST_F(Commands, OpenDecidesByTheFilesContentNotByTheLastFilter) {
    ioforms::RegisterImportWizards();
    ProfileDocument& d = modMain::Document();
    const std::string dir = tempFolder("bycontent");
    // The file is written directly with the document writer, so that the test depends on Open
    // alone and not on the Save commands.
    gtlfile::Write(dir + "/doc.gtl", makeProfiles(3), nullptr);
    // The box still on "Text Files (*.txt; *.prn; *.csv)".
    prompts.answerFiles({dir + "/doc.gtl"}, 3);
    trigger("mnuFileOpen");
    // Confirms that index 3 really was the text filter. The filter string alternates description
    // and pattern, counted from 0: fields 0 and 1 are all files, 2 and 3 the document, so the
    // third description is field 4.
    ASSERT_EQ(modString::GetField(prompts.shown().back().request.filter, "|", 4), "Text Files (*.txt; *.prn; *.csv)");
    EXPECT_EQ(d.Profiles.Count(), 3);
    EXPECT_EQ(d.CurrentFile, dir + "/doc.gtl");
    // The document under a text name reads as a document too.
    std::filesystem::copy_file(dir + "/doc.gtl", dir + "/doc.txt");
    // With the flag cleared there is no save question, and the Yes queued below can only answer
    // the one about clearing the existing data. The count then stays at three; keeping the data
    // would give six.
    d.Changed = false;
    prompts.answerFiles({dir + "/doc.txt"}, 1);
    prompts.answerMsgBox(ui::mb::Yes);  // clear out the existing data first
    trigger("mnuFileOpen");
    EXPECT_EQ(d.Profiles.Count(), 3);
    EXPECT_EQ(d.CurrentFile, dir + "/doc.txt");
    // A text file under the document filter goes to the text wizard.
    { std::ofstream(dir + "/plain.csv") << "1/1/2010,00:15,10\r\n"; }
    bool textWizard = false;
    // Whatever window comes up has to be closed, or the command would never return. The text
    // wizard is cancelled; any other window is hidden, and textWizard stays false, so the test
    // fails instead of hanging.
    uitest::whenModal([&](QWidget* w) {
        auto* f = dynamic_cast<frmIOTextExcel*>(w);
        textWizard = f != nullptr;
        if (f) f->cmdCancel->click();
        else w->hide();
    });
    prompts.answerFiles({dir + "/plain.csv"}, 2);
    prompts.answerMsgBox(ui::mb::No);  // keep the profiles
    trigger("mnuFileOpen");
    EXPECT_TRUE(textWizard);
    EXPECT_EQ(d.Profiles.Count(), 3);
    EXPECT_EQ(prompts.pendingAnswers(), 0u);
    std::filesystem::remove_all(dir);
}

TEST_F(Commands, OpenRecentOfAMissingFileOffersToDropIt) {
    const std::string dir = tempFolder("recent");
    // The folder exists but neither file does, so the first entry is certain to be missing. The
    // second is never opened; it is there to move up when the first one goes.
    auto list = std::make_shared<Collection>();
    list->Add(Variant(dir + "/gone.gtl"));
    list->Add(Variant(dir + "/other.gtl"));
    mdi->setRecentFileList(list);
    // The menu is built from the list and does not follow it by itself, so it has to be brought up
    // to date before its first entry can be triggered.
    mdi->UpdateRecentFileMenu();
    prompts.answerMsgBox(ui::mb::No);
    trigger("mnuFileOpenRecentSub(1)");
    EXPECT_EQ(prompts.last().text,
              "That file no longer exists, or has been moved. Should I remove it from the file list?");
    EXPECT_EQ(prompts.last().title, "File not found!");
    EXPECT_EQ(mdi->RecentFileList()->Count(), 2);
    prompts.answerMsgBox(ui::mb::Yes);
    trigger("mnuFileOpenRecentSub(1)");
    ASSERT_EQ(mdi->RecentFileList()->Count(), 1);
    EXPECT_EQ(mdi->RecentFileList()->Item(1).ToString(), dir + "/other.gtl");
    // The first entry now carries the second file's path, so the menu was rebuilt after the
    // removal. Left as it was, it would go on offering the dropped file.
    EXPECT_EQ(item("mnuFileOpenRecentSub(1)")->data().toString().toStdString(), dir + "/other.gtl");
    EXPECT_EQ(modMain::Document().Profiles.Count(), 0);
    std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------- edit commands

TEST_F(Commands, DuplicateAsksForTheTitleOfOneCopyOnly) {
    threeProfiles({"B"});
    // An empty answer counts as Cancel, so no copy is made and the document does not become
    // changed.
    prompts.answerInput("");  // cancelled
    trigger("mnuEditDuplicate");
    EXPECT_EQ(modMain::Document().Profiles.Count(), 3);
    EXPECT_FALSE(modMain::Document().Changed);
    prompts.answerInput("Second warehouse");
    trigger("mnuEditDuplicate");
    ASSERT_EQ(modMain::Document().Profiles.Count(), 4);
    EXPECT_EQ(modMain::Document().Profiles.Item("D")->Title1, "Second warehouse");
    // An empty key stands for all profiles, and the 1 switches them on: the original three and the
    // copy D. Four copies at once ask for no titles, which is why the number of input boxes is
    // noted first.
    modMain::SelectProfile(Variant(""), 1, nullptr);
    const size_t inputs = static_cast<size_t>(prompts.count(ui::ScriptedPrompts::Kind::InputBox));
    trigger("mnuEditDuplicate");
    EXPECT_EQ(static_cast<size_t>(prompts.count(ui::ScriptedPrompts::Kind::InputBox)), inputs);
    ASSERT_EQ(modMain::Document().Profiles.Count(), 8);
    // The copies take the next free keys in the order of their originals: A to E, B to F, C to G,
    // D to H. H therefore carries the title typed for D, with "Copy of" in front.
    EXPECT_EQ(modMain::Document().Profiles.Item("E")->Title1, "Copy of Profile 1");
    EXPECT_EQ(modMain::Document().Profiles.Item("H")->Title1, "Copy of Second warehouse");
}

TEST_F(Commands, DeleteRemovesTheSelectionWithoutAQuestion) {
    threeProfiles({"A", "C"});
    trigger("mnuEditDelete");
    EXPECT_EQ(keysOf(modMain::Document().Profiles), std::vector<std::string>{"B"});
    EXPECT_TRUE(prompts.shown().empty());
    modMain::SelectProfile(Variant(""), 0, nullptr);
    // The item would be greyed without a selection, but trigger() enables it, and so the command's
    // own check answers. The remaining profile must survive it.
    trigger("mnuEditDelete");
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{"No profile selected."});
    EXPECT_EQ(modMain::Document().Profiles.Count(), 1);
}

// ---------------------------------------------------------------- views, tools, missing forms

TEST_F(Commands, NewViewTwiceOfOneKindOpensOneView) {
    registerView("frmViewRaw");
    threeProfiles();
    trigger("mnuViewNewSub(0)");
    trigger("mnuViewNewSub(0)");
    mdi->tbToolbar[1]->Action("RAW")->trigger();
    // The menu was used twice and the toolbar key once, yet there is one view: asking again for a
    // kind that is open does not build another.
    ASSERT_EQ(mdi->Views().size(), 1u);
    int adds = 0;
    for (const Call& c : calls())
        if (c.form == "frmViewRaw" && c.member == "AddProfiles") ++adds;
    // The view got the profiles once, when it opened. The later requests must not hand them over
    // again, which would show every profile twice.
    EXPECT_EQ(adds, 1);
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(Commands, ACommandWhoseFormIsNotBuiltSaysSo) {
    threeProfiles({"A"});
    struct Case {
        const char* item;
        const char* caption;
    };
    for (const Case& c : {Case{"mnuViewNewSub(0)", "Raw Data View"}, {"mnuViewNewSub(13)", "Curtailment View"},
                          {"mnuToolsSub(0)", "Profile Info"}, {"mnuToolsSub(8)", "Load Reconciliation"},
                          {"mnuPopupToolsSub(3)", "Crop Profile"}, {"mnuToolsEditHolidays", "Edit Holidays"},
                          {"mnuToolsEditCurtailments", "Edit Curtailments"}, {"mnuToolsEditSeasons", "Edit Seasons"},
                          {"mnuEditCopySpecial", "Copy Special"}}) {
        prompts.clear();
        trigger(c.item);
        // Exactly one message for each command. A second one, for instance from an error raised
        // after the first, would go unnoticed if only the last text were compared.
        ASSERT_EQ(prompts.texts().size(), 1u) << c.item;
        EXPECT_EQ(prompts.last().text, "\"" + std::string(c.caption) + "\" is not available in this version of Kestrabel.")
            << c.item;
    }
    prompts.clear();
    trigger("mnuFileDownload");
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{"No download wizard is available in this version of Kestrabel."});
    prompts.clear();
    trigger("mnuFileOpen");
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{"No import wizard is available in this version of Kestrabel."});
    prompts.clear();
    trigger("mnuFileSaveAs");
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{"No export wizard is available in this version of Kestrabel."});
    EXPECT_EQ(modMain::Document().Profiles.Count(), 3);
    prompts.clear();
    trigger("mnuEditUndo");
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{"Undo is not yet implemented."});
    // The toolbar's keys as well.
    prompts.clear();
    // This key has no form registered either, and the toolbar runs its commands by a route of its
    // own, so it needs a check besides the menus.
    mdi->tbToolbar[2]->Action("SHIFTPEAKS")->trigger();
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{"\"Shift Peaks\" is not available in this version of Kestrabel."});
}

TEST_F(Commands, ToolsReceiveTheProfilesTheirRowNames) {
    CountingTool::counts.clear();
    for (const char* name : {"frmToolProfileMath", "frmToolShiftPeaks", "frmToolInfo"}) {
        std::string n = name;
        // The creator keeps its own copy of the name, because it is called long after the loop has
        // moved on to the next one.
        formreg::Tools().Register(n, [n] { return ui::Load<CountingTool>(n); });
    }
    threeProfiles({"B"});
    closeTheTool();
    trigger("mnuToolsSub(5)");  // profile math, one selected: every profile
    closeTheTool();
    trigger("mnuToolsSub(6)");  // shift peaks: every profile
    closeTheTool();
    trigger("mnuToolsSub(0)");  // info: the selection
    // With a key and a 1 the profile joins the selection, so B and C are now selected. Profile
    // math then gets just those two, whereas with a single one it was given all three.
    modMain::SelectProfile(Variant("C"), 1, nullptr);
    closeTheTool();
    trigger("mnuToolsSub(5)");  // two selected: those two
    // One number for each tool run in order: math with one selected gets all 3, shift peaks gets
    // all 3, info gets the 1 selected, and math with two selected gets 2.
    EXPECT_EQ(CountingTool::counts, (std::vector<long>{3, 3, 1, 2}));
    modMain::SelectProfile(Variant(""), 0, nullptr);
    prompts.clear();
    trigger("mnuToolsSub(6)");
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{"No profile selected."});
}

// ---------------------------------------------------------------- Show menu

TEST_F(Commands, TheShowMenuListsTwentyProfilesAndCountsTheRest) {
    // Counts the entries by their object name. Entry 0 belongs to no profile and is left out,
    // which is why an empty document gives zero.
    auto profileItems = [&] {
        int n = 0;
        for (QAction* a : mdi->mnuShow->actions())
            if (a->objectName().startsWith("mnuShowSub(") && a->objectName() != "mnuShowSub(0)") ++n;
        return n;
    };
    emit mdi->mnuShow->aboutToShow();
    EXPECT_EQ(profileItems(), 0);
    EXPECT_FALSE(item("mnuShowMore")->isVisible());
    modMain::AddProfiles(makeProfiles(25));
    EXPECT_EQ(profileItems(), 20);
    EXPECT_TRUE(item("mnuShowMore")->isVisible());
    EXPECT_FALSE(item("mnuShowMore")->isEnabled());
    // 25 profiles less the 20 listed leaves 5. After three more it is 28 less 20, so 8, while the
    // number of entries stays the same.
    EXPECT_EQ(item("mnuShowMore")->text().toStdString(), "+ 5 more...");
    modMain::AddProfiles(makeProfiles(3));
    EXPECT_EQ(profileItems(), 20);
    EXPECT_EQ(item("mnuShowMore")->text().toStdString(), "+ 8 more...");
    // A profile item hides its profile and shows it again.
    QAction* first = item("mnuShowSub(1)");
    EXPECT_TRUE(first->isChecked());
    // The item is triggered directly and the same pointer is used again afterwards, so hiding a
    // profile has to update the existing entry and its check mark rather than replace it.
    first->trigger();
    EXPECT_FALSE(modMain::Document().Profiles.Item("A")->Visible());
    EXPECT_FALSE(first->isChecked());
    first->trigger();
    EXPECT_TRUE(modMain::Document().Profiles.Item("A")->Visible());
}

// ---------------------------------------------------------------- popup and line styles

TEST_F(Commands, ThePopupSetsTheLineStylesOfTheSelectedProfiles) {
    threeProfiles({"A", "C"});
    ProfileDocument& d = modMain::Document();
    auto* chart = new QWidget(mdi);  // right-clicked control of no list kind
    // The popup works on the control that was right-clicked last. A plain widget is no list, so
    // the style commands go to the selected profiles. The popup is hidden straight away because
    // only what it remembers is needed.
    modMain::ShowPopupMenu(chart);
    mdi->mnuPopup->hide();
    struct Case {
        const char* item;
        int32_t color, width, pattern;  // of A and C afterwards
    };
    // The rows build on each other, so each one lists all three values and not only the one it
    // sets. Width and pattern entries count from 0 for the value 1: entry 3 gives 4. The last row
    // resets, and its colour of -1 means that it is checked after the loop.
    const Case cases[] = {{"mnuPopupSetLineColorSub(1)", 255, 1, 2},     {"mnuPopupSetLineWidthSub(3)", 255, 4, 2},
                          {"mnuPopupSetLinePatternSub(3)", 255, 4, 4},   {"mnuPopupSetLineColorSub(4)", 16711680, 4, 4},
                          {"mnuPopupSub(15)", -1, 1, 2}};
    for (const Case& c : cases) {
        calls().clear();
        trigger(c.item);
        for (const char* key : {"A", "C"}) {
            const auto& p = d.Profiles.Item(key);
            if (c.color != -1) {
                EXPECT_EQ(p->LineColor, c.color) << c.item;
            }
            EXPECT_EQ(p->LineWidth, c.width) << c.item;
            EXPECT_EQ(p->LinePattern, c.pattern) << c.item;
        }
        EXPECT_EQ(d.Profiles.Item("B")->LineWidth, 1);
    }
    // Reset and "Use default color" give each profile the palette colour of its place.
    EXPECT_EQ(d.Profiles.Item("C")->LineColor, d.Palette[3]);
    trigger("mnuPopupSetLineColorSub(0)");
    EXPECT_EQ(d.Profiles.Item("C")->LineColor, 0);
    trigger("mnuPopupSetLineColorSub(8)");
    EXPECT_EQ(d.Profiles.Item("A")->LineColor, d.Palette[1]);
    EXPECT_EQ(d.Profiles.Item("C")->LineColor, d.Palette[3]);
    // "Other...": the colour dialog; cancelled, nothing changes and nothing is said.
    prompts.cancelColor();
    trigger("mnuPopupSetLineColorSub(9)");
    EXPECT_EQ(d.Profiles.Item("A")->LineColor, d.Palette[1]);
    prompts.answerColor(0x123456);
    trigger("mnuPopupSetLineColorSub(9)");
    EXPECT_EQ(d.Profiles.Item("A")->LineColor, 0x123456);
    EXPECT_EQ(prompts.last().title, "Set Line Color");
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 0);
    delete chart;
}

// The toolbar's "Set Line Color..." asks with the dialog of that title,
// starting on the first selected profile's colour (black for the palette's).
TEST_F(Commands, TheToolbarLineColourStartsOnTheFirstSelectedProfilesColour) {
    threeProfiles({"B", "C"});
    ProfileDocument& d = modMain::Document();
    d.Profiles.Item("B")->LineColor = 0x00AA00;
    QAction* a = mdi->tbToolbar[2]->findChild<QAction*>("LINECOLOR");
    ASSERT_TRUE(a);
    prompts.answerColor(0x0000FF);
    a->trigger();
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::Color), 1);
    EXPECT_EQ(prompts.last().title, "Set Line Color");
    // B is the first one selected, and its colour is where the dialog opens. The answer then goes
    // to B and C alike, while the unselected A keeps its own.
    EXPECT_EQ(prompts.last().color, 0x00AA00u);
    EXPECT_EQ(d.Profiles.Item("B")->LineColor, 0x0000FF);
    EXPECT_EQ(d.Profiles.Item("C")->LineColor, 0x0000FF);
    EXPECT_NE(d.Profiles.Item("A")->LineColor, 0x0000FF);
    // A negative value is no colour to show but stands for the palette, so the dialog opens on 0.
    // Cancelling it must leave C as it was.
    d.Profiles.Item("B")->LineColor = -2;
    prompts.cancelColor();
    a->trigger();
    EXPECT_EQ(prompts.last().color, 0u);
    EXPECT_EQ(d.Profiles.Item("C")->LineColor, 0x0000FF);
}

TEST_F(Commands, OnAViewsListThePopupStylesTheListEntryNotTheProfiles) {
    formreg::Views().Register("frmViewDayOverlay", [] { return ui::Load<StyledListView>("frmViewDayOverlay"); });
    threeProfiles();  // nothing selected
    mdi->OpenViewByName("frmViewDayOverlay");
    auto* view = dynamic_cast<StyledListView*>(mdi->ActiveForm());
    ASSERT_TRUE(view);
    // The list is a child of the view, and being a list widget is what makes the popup act on the
    // view's entry instead of the profiles.
    auto* list = new QListWidget(view);
    modMain::ShowPopupMenu(list);
    mdi->mnuPopup->hide();
    // The list hides the show items; the style items are enabled without a selection.
    EXPECT_FALSE(item("mnuPopupSub(6)")->isVisible());
    EXPECT_TRUE(item("mnuPopupSub(10)")->isVisible());
    EXPECT_TRUE(item("mnuPopupSub(10)")->isEnabled());
    EXPECT_FALSE(item("mnuPopupSub(17)")->isVisible());
    EXPECT_FALSE(item("mnuPopupSub(22)")->isVisible());
    EXPECT_FALSE(item("mnuPopupSub(4)")->isEnabled());
    trigger("mnuPopupSetLineColorSub(2)");
    trigger("mnuPopupSetLineWidthSub(1)");
    trigger("mnuPopupSetLinePatternSub(6)");
    trigger("mnuPopupSetFillPatternSub(3)");  // no view offers fill patterns: nothing
    trigger("mnuPopupSub(15)");
    // Five commands give four records, since fill patterns reach no one. Width and pattern arrive
    // as entry plus one: entry 1 is width 2 and entry 6 is pattern 7.
    EXPECT_EQ(view->got, (std::vector<std::string>{"color 65280", "width 2", "pattern 7", "reset"}));
    EXPECT_EQ(modMain::Document().Profiles.Item("A")->LineWidth, 1);
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(Commands, ToolbarPresetsNeedASelection) {
    formreg::Tools().Register("frmToolCrop", [] { return ui::Load<CropTool>(); });
    threeProfiles();
    // A void lambda, because the assertion leaves only the function it stands in. A missing key
    // ends this one step with its name in the message, and the test goes on.
    auto preset = [&](const char* key) {
        QAction* a = mdi->tbToolbar[2]->findChild<QAction*>(key);
        ASSERT_TRUE(a) << key;
        a->trigger();
    };
    preset("LINEWIDTH3");
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{"No profile selected."});
    EXPECT_EQ(modMain::Document().Profiles.Item("A")->LineWidth, 1);
    modMain::SelectProfile(Variant("B"), 1, nullptr);
    preset("LINEWIDTH3");
    // The key names the value itself: LINEWIDTH3 gives width 3. The entries of the popup menu are
    // counted from 0 instead, so there entry 3 means 4.
    EXPECT_EQ(modMain::Document().Profiles.Item("B")->LineWidth, 3);
    EXPECT_EQ(modMain::Document().Profiles.Item("A")->LineWidth, 1);
    preset("CROPHIGHLIGHTED");
    preset("CROPOVERLAP");
    // Each entry reads method, number of profiles, and whether start and end are above zero. Both
    // presets pass the one selected profile and no times, since the method alone says where to
    // crop.
    EXPECT_EQ(CropTool::calls, (std::vector<std::string>{"1:1:00", "6:1:00"}));
    // No raw view is active: "Crop to Visible Range" is disabled as the menu opens.
    emit mdi->tbToolbar[2]->Action("CROP")->menu()->aboutToShow();
    EXPECT_FALSE(mdi->tbToolbar[2]->findChild<QAction*>("CROPVISIBLE")->isEnabled());
    EXPECT_TRUE(mdi->tbToolbar[2]->findChild<QAction*>("CROPZERO")->isEnabled());
    prompts.clear();
    preset("RESAMPLE900");
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{"\"Resample Profile\" is not available in this version of Kestrabel."});
}

// A failure of a toolbar command shows "Error #<n><description>", without
// the menus' colon.
TEST_F(Commands, AToolbarCommandThatFailsShowsTheToolbarsErrorText) {
    // A crop tool that offers no crop preset.
    formreg::Tools().Register("frmToolCrop", [] { return ui::Load<CountingTool>("frmToolCrop"); });
    threeProfiles({"A"});
    QAction* a = mdi->tbToolbar[2]->findChild<QAction*>("CROPZERO");
    ASSERT_TRUE(a);
    a->trigger();
    // A failed broadcast reads "Error #91:Broken", with a colon after the number. The toolbar puts
    // the description directly behind it, and the comparison of the whole text would catch either
    // form in the wrong place.
    EXPECT_EQ(prompts.last().text, "Error #438" + RuntimeError::StandardDescription(vberr::MemberNotFound));
    EXPECT_EQ(prompts.last().style, ui::mb::OKOnly);
    EXPECT_EQ(prompts.last().title, ui::applicationTitle());
}

TEST_F(Commands, PaneKeysShowTheirPaneAndTheViewMenuToggles) {
    mdi->setPaneVisible("QV_PROFILELIST", false);
    emit mdi->findChild<QMenu*>("mnuView")->aboutToShow();
    EXPECT_FALSE(checked("mnuViewSub(0)"));
    // Pressed twice on purpose: a key that toggled would hide the pane again on the second press.
    // The menu entry below does toggle, and is checked in both directions.
    for (int i = 0; i < 2; ++i) {
        mdi->tbToolbar[0]->Action("PROFILELIST")->trigger();
        EXPECT_TRUE(mdi->PaneVisible("QV_PROFILELIST"));
    }
    trigger("mnuViewSub(0)");
    EXPECT_FALSE(mdi->PaneVisible("QV_PROFILELIST"));
    trigger("mnuViewSub(0)");
    EXPECT_TRUE(mdi->PaneVisible("QV_PROFILELIST"));
}

TEST_F(Commands, AutoRefreshFromTheMenuAndTheKeyStayInStep) {
    threeProfiles();
    trigger("mnuViewAutoRefresh");
    EXPECT_TRUE(modMain::AutoRefresh());
    EXPECT_TRUE(mdi->tmrRefresh->isActive());
    // Setting, timer and key have to move together. They are checked after switching on from the
    // menu and again after switching off from the key, so neither route can leave one of them
    // behind.
    EXPECT_EQ(mdi->tbToolbar[0]->Value("AUTOREFRESH"), 1);
    emit mdi->findChild<QMenu*>("mnuView")->aboutToShow();
    EXPECT_TRUE(checked("mnuViewAutoRefresh"));
    mdi->tbToolbar[0]->Action("AUTOREFRESH")->trigger();
    EXPECT_FALSE(modMain::AutoRefresh());
    EXPECT_FALSE(mdi->tmrRefresh->isActive());
    EXPECT_EQ(mdi->StatusText("REFRESH"), "Auto Refresh: OFF");
    emit mdi->findChild<QMenu*>("mnuView")->aboutToShow();
    EXPECT_FALSE(checked("mnuViewAutoRefresh"));
}

// ---------------------------------------------------------------- window display modes

TEST_F(Commands, TheThreeWindowDisplayModes) {
    for (const char* name : {"frmViewRaw", "frmViewEdit", "frmViewWeek"}) registerView(name);
    mdi->show();
    // A view inside the MDI area has its subwindow as parent widget, and that is where the
    // maximised state, the place and the window buttons are found.
    auto sub = [](ui::Form* v) { return qobject_cast<QMdiSubWindow*>(v->parentWidget()); };
    auto arrangeEnabled = [&] {
        // The states of the arrange commands are worked out when the Window menu opens, so it is
        // opened each time before they are read.
        emit mdi->mnuWindow->aboutToShow();
        return enabled("mnuWindowSub(0)") && enabled("mnuWindowSub(3)");
    };
    // 0: one view at a time, maximised.
    trigger("mnuWindowDisplaySub(0)");
    EXPECT_FALSE(arrangeEnabled());
    EXPECT_FALSE(enabled("mnuWindowArrangement"));
    mdi->OpenViewByName("frmViewRaw");
    mdi->OpenViewByName("frmViewEdit");
    // In this mode the second view replaced the first, leaving one. It is carried over into the
    // next mode, which is why opening the week view then makes two.
    ASSERT_EQ(mdi->Views().size(), 1u);
    EXPECT_TRUE(sub(mdi->Views()[0])->isMaximized());
    // 1: separate windows; the first opened is maximised, the next keeps its own size.
    trigger("mnuWindowDisplaySub(1)");
    EXPECT_TRUE(checked("mnuWindowDisplaySub(1)"));
    EXPECT_FALSE(checked("mnuWindowDisplaySub(0)"));
    EXPECT_TRUE(arrangeEnabled());
    mdi->OpenViewByName("frmViewWeek");
    ASSERT_EQ(mdi->Views().size(), 2u);
    EXPECT_FALSE(sub(mdi->Views()[1])->isMaximized());
    trigger("mnuWindowSub(1)");  // tile vertically: side by side
    // Side by side means an equal top edge with the first view further left. The sizes are not
    // compared, because they depend on the window.
    EXPECT_EQ(sub(mdi->Views()[0])->geometry().top(), sub(mdi->Views()[1])->geometry().top());
    EXPECT_LT(sub(mdi->Views()[0])->geometry().left(), sub(mdi->Views()[1])->geometry().left());
    // 2: tabs; the size commands are greyed.
    trigger("mnuWindowDisplaySub(2)");
    EXPECT_EQ(mdi->mdiArea->viewMode(), QMdiArea::TabbedView);
    EXPECT_EQ(mdi->WindowDisplayMode(), 2);
    EXPECT_FALSE(arrangeEnabled());
    EXPECT_FALSE(sub(mdi->Views()[0])->windowFlags() & Qt::WindowCloseButtonHint);
    // Back to separate windows, then to one view: only the active one stays.
    trigger("mnuWindowDisplaySub(1)");
    EXPECT_EQ(mdi->mdiArea->viewMode(), QMdiArea::SubWindowView);
    EXPECT_TRUE(sub(mdi->Views()[0])->windowFlags() & Qt::WindowCloseButtonHint);
    ui::Form* active = mdi->ActiveForm();
    trigger("mnuWindowDisplaySub(0)");
    // Views closed by the change of mode may still wait for their deferred delete. Sending those
    // events first makes sure that the list is read after they are gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(mdi->Views().size(), 1u);
    EXPECT_EQ(mdi->Views()[0], active);
}

// ---------------------------------------------------------------- Options

class OptionsDialog : public Commands {
protected:
    // Opens the dialog as Tools > Options does, runs `act` while it is shown.
    template <class Act>
    void withOptions(Act act) {
        // The action is set up before the trigger, which returns only when the dialog has closed.
        // Every action therefore has to end with OK or Cancel, otherwise the test would hang.
        uitest::whenModal([&](QWidget* w) {
            auto* o = dynamic_cast<frmOptions*>(w);
            ASSERT_TRUE(o);
            act(*o);
        });
        trigger("mnuToolsOptions");
    }
    int broadcasts() {
        int n = 0;
        // Counts UpdateData calls, not broadcasts as such. The two are equal only while a single
        // recording form is loaded, so the tests that use it load one pane and clear the log
        // first.
        for (const Call& c : calls())
            if (c.member == "UpdateData") ++n;
        return n;
    }
};

TEST_F(OptionsDialog, OKWithoutAChangeBroadcastsNothing) {
    threeProfiles({"A"});
    ui::Form* pane = ui::Load<PaneListener>("frmLegend");
    calls().clear();
    withOptions([](frmOptions& o) {
        EXPECT_FALSE(o.cmdApply->isEnabled());
        o.cmdOK->click();
    });
    EXPECT_EQ(broadcasts(), 0);
    EXPECT_FALSE(modMain::Document().Changed);
    EXPECT_FALSE(ui::FindForm("frmOptions"));
    // Only a setting read at the next start: still nothing to tell the views.
    withOptions([](frmOptions& o) {
        o.chkRestoreData->click();
        EXPECT_TRUE(o.cmdApply->isEnabled());
        o.cmdOK->click();
    });
    EXPECT_EQ(broadcasts(), 0);
    // Compared with the opposite of a default-built AppSettings, because the store is fresh and
    // the box was clicked once. The test keeps working if the default changes.
    EXPECT_EQ(appSettings().RestoreData, !AppSettings{}.RestoreData);
    // The delimiter changes every label: one broadcast.
    withOptions([](frmOptions& o) {
        o.txtPropertyDelimiter->setText(" / ");
        // setText does not emit textEdited, which Qt sends only for typing by the user. The signal
        // is emitted by hand so that the dialog notices the change and enables Apply.
        emit o.txtPropertyDelimiter->textEdited(" / ");
        o.cmdApply->click();
        EXPECT_FALSE(o.cmdApply->isEnabled());
        o.cmdCancel->click();
    });
    // Apply has already taken over and announced the delimiter. Cancel afterwards neither takes it
    // back nor announces it again.
    EXPECT_EQ(broadcasts(), 1);
    EXPECT_EQ(analysisSettings().PropertyDelimiter, " / ");
    ui::Unload(pane);
}

// The check boxes read as the program has always captioned them, the
// misspelt "connnection" included.
TEST_F(OptionsDialog, TheCheckBoxesCarryTheirCaptions) {
    withOptions([](frmOptions& o) {
        const std::pair<QCheckBox*, const char*> captions[] = {
            {o.chkAutoUpdate, "Alert me to Kestrabel updates (requires an internet connnection)"},
            {o.chkUseObservedHolidays,
             "Use \"observed\" holiday dates (i.e. holidays occuring on a Saturday are observed on Friday and "
             "holidays occuring on Sunday are observed on Monday)"},
            {o.chkFinalOnly, "Final releases only"},
            {o.chkAllowMultipleInstances, "Allow multiple instances of Kestrabel to run simultaneously"}};
        for (const auto& [box, caption] : captions) EXPECT_EQ(box->text().toStdString(), caption);
        o.cmdCancel->click();
    });
}

TEST_F(OptionsDialog, ApplyTakesOverTheChangedOptions) {
    threeProfiles();
    ui::Form* pane = ui::Load<PaneListener>("frmLegend");
    auto recent = std::make_shared<Collection>();
    // Three entries, so that the new limit of two has something to cut. The list has to shrink as
    // soon as the options are applied, not when the next file is opened.
    for (const char* p : {"/d/1.gtl", "/d/2.gtl", "/d/3.gtl"}) recent->Add(Variant(p));
    mdi->setRecentFileList(recent);
    calls().clear();
    withOptions([](frmOptions& o) {
        // Only the four titles can be renamed.
        EXPECT_TRUE(o.lvwProperties->item(0)->flags() & Qt::ItemIsEditable);
        EXPECT_TRUE(o.lvwProperties->item(0)->font().bold());
        EXPECT_FALSE(o.lvwProperties->item(4)->flags() & Qt::ItemIsEditable);
        o.lvwProperties->item(0)->setText("Site");
        o.lvwProperties->item(4)->setCheckState(Qt::Checked);
        o.optHolidayDayType[2]->click();
        EXPECT_FALSE(o.optHolidayDayType[1]->isChecked());
        o.chkAutoRefresh->click();
        o.updnRecentFiles->setValue(2);
        // Set to a known state first, so that the click is sure to switch it off, whatever the
        // default is. Only the click is an act of the user.
        o.chkAutoUpdate->setChecked(true);
        o.chkAutoUpdate->click();  // off: "Final releases only" is greyed
        EXPECT_FALSE(o.chkFinalOnly->isEnabled());
        o.cmdOK->click();
    });
    const AnalysisSettings& a = analysisSettings();
    EXPECT_EQ(a.PropertyTitles[0], "Site");
    EXPECT_EQ(a.VisibleProperties->Count(), 5);
    // The button at index 2 stands for the day type 7, so the index of the button is not the value
    // stored.
    EXPECT_EQ(appCalendar().HolidayDayType, 7);
    EXPECT_TRUE(modMain::AutoRefresh());
    EXPECT_TRUE(mdi->tmrRefresh->isActive());
    EXPECT_FALSE(appSettings().AutoUpdate);
    EXPECT_EQ(mdi->RecentFileList()->Count(), 2);
    // Titles, visible properties, holidays and the rest changed together, and the views are still
    // told just once for all of it.
    EXPECT_EQ(broadcasts(), 1);
    ui::Unload(pane);
}

TEST_F(OptionsDialog, AUnitsFileThatCannotBeWrittenIsReportedAndTheDialogStaysOpen) {
    withOptions([&](frmOptions& o) {
        const long before = o.WorkingUnits()->Count();
        ASSERT_GT(before, 0);
        o.lstUnits->setCurrentRow(0);
        o.cmdAddUnit->click();
        EXPECT_EQ(o.WorkingUnits()->Count(), before + 1);
        // The new unit takes the row that was selected and stays current, pushing the others down.
        // List rows count from 0 and the collection from 1, so row 0 is read back as Item(1)
        // further down.
        EXPECT_EQ(o.lstUnits->currentRow(), 0);
        EXPECT_TRUE(o.txtUnitName->isEnabled());
        o.txtUnitName->setText("therms");
        emit o.txtUnitName->textEdited("therms");
        EXPECT_EQ(o.lstUnits->item(0)->text().toStdString(), "therms");
        o.txtUnitArray->setText("therm, thm ,Th");
        emit o.txtUnitArray->textEdited(o.txtUnitArray->text());
        // The folder does not exist, so writing the file has to fail. It is set inside the dialog,
        // just before OK, so that the units already shown come from the normal file.
        appSettings().UnitFileInUse = "/nonexistent-folder/units.txt";
        o.cmdOK->click();
        EXPECT_EQ(prompts.last().text,
                  "The units of measure could not be written to the file '/nonexistent-folder/units.txt'.");
        EXPECT_TRUE(ui::FindForm("frmOptions"));
        EXPECT_TRUE(o.cmdApply->isEnabled());
        // The like list keeps its items trimmed.
        auto unit = o.WorkingUnits()->Item(1).As<clsUnit>();
        ASSERT_TRUE(unit);
        // "therm, thm ,Th" is split at the commas into three. The second one had blanks on both
        // sides and must come back as "thm", or units read from a file would not match it.
        EXPECT_EQ(unit->UnitArray->Count(), 3);
        EXPECT_EQ(unit->UnitArray->Item(2).ToString(), "thm");
        o.cmdCancel->click();
    });
    EXPECT_FALSE(ui::FindForm("frmOptions"));
}

// Removing the last unit leaves every unit field empty and disabled.
TEST_F(OptionsDialog, RemovingTheLastUnitEmptiesAndDisablesTheUnitFields) {
    withOptions([&](frmOptions& o) {
        // The count is read anew each time because every removal shortens the list. The document
        // is empty here, so no unit is in use and none is refused, which would keep the loop going
        // for ever.
        while (o.lstUnits->count() > 0) {
            o.lstUnits->setCurrentRow(0);
            o.cmdRemoveUnit->click();
        }
        EXPECT_EQ(o.WorkingUnits()->Count(), 0);
        for (QLineEdit* box : {o.txtUnitName, o.txtDemandUnit, o.txtConsumptionUnit, o.txtUnitArray}) {
            EXPECT_TRUE(box->text().isEmpty()) << box->objectName().toStdString();
            EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
        }
        EXPECT_FALSE(o.cboDemandSampleRate->isEnabled());
        EXPECT_FALSE(o.chkIsDemand->isEnabled());
        EXPECT_FALSE(o.chkIsConsumable->isEnabled());
        o.cmdCancel->click();
    });
}

TEST_F(OptionsDialog, AUnitInUseCannotBeRemovedAndTheDefaultTakesEffectAtOnce) {
    // The profile's unit is what blocks the removal. It is in the document before the dialog
    // opens, so the dialog sees it as in use.
    modMain::AddProfiles(collectionOf({makeProfile("P", namedUnit("kWh"))}));
    withOptions([&](frmOptions& o) {
        int row = -1;
        // Compares only the start of the text, because the list adds " (default)" to the default
        // unit and kWh may or may not be that one yet.
        for (int i = 0; i < o.lstUnits->count(); ++i)
            if (o.lstUnits->item(i)->text().startsWith("kWh")) row = i;
        ASSERT_GE(row, 0);
        o.lstUnits->setCurrentRow(row);
        o.cmdRemoveUnit->click();
        EXPECT_EQ(prompts.last().text,
                  "You can not delete a Unit of Measure that is currently assigned to an existing profile.");
        EXPECT_EQ(prompts.last().title, "Error!");
        o.cmdSetDefault->click();
        EXPECT_EQ(o.lstUnits->item(row)->text().toStdString(), "kWh (default)");
        o.cmdCancel->click();
    });
    // The dialog was left with Cancel, and the default is kwh all the same: this button acts at
    // once and is not part of what Cancel discards.
    EXPECT_EQ(appSettings().DefaultUnit, "kWh");
}

}  // namespace
