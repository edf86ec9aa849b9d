#include "app/shell/frmMDI.h"
#include "platform/ui/QtText.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <unistd.h>

#include "app/core/AppCalendar.h"
#include "app/core/modAppPaths.h"
#include "app/core/modCollection.h"
#include "app/core/modCurtailment.h"
#include "app/core/modFile.h"
#include "app/core/modFormatting.h"
#include "app/core/modHoliday.h"
#include "app/core/modRegistry.h"
#include "app/core/modCommand.h"
#include "app/core/modString.h"
#include "app/io/GtlFile.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modFilterRules.h"
#include "app/model/modLoadshape.h"
#include "app/model/modSeason.h"
#include "app/model/modUnit.h"
#include "app/shell/AppSettings.h"
#include "app/shell/ShellIcons.h"
#include "app/document/CommandProtocols.h"
#include "app/document/FormRegistry.h"
#include "app/download/DownloadWizardFrame.h"
#include "app/shell/frmAbout.h"
#include "app/shell/frmProfileList.h"
#include "app/shell/frmSoftwareUpdate.h"
#include "app/shell/modForm.h"
#include "app/document/modMain.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Twips.h"

namespace {

using ui::qs;


std::string untitled() { return modFile::CurrentFolder() + "/Untitled.gtl"; }

struct ItemSpec {
    const char* name;
    const char* caption;
    const char* shortcut;
};

// Shortest text of a float that reads back to the same value.
std::string floatText(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

bool isKnownView(const std::string& name) { return formreg::Views().IndexOf(name) >= 0; }

QMdiSubWindow* frameOf(ui::Form* view) { return qobject_cast<QMdiSubWindow*>(view->parentWidget()); }


}  // namespace

frmMDI::frmMDI() {
    setObjectName("frmMDI");
    setCaption(ui::applicationTitle());
    setWindowIcon(shellicons::ProgramIcon());
    setMinimumSize(ui::PixelsFromTwips(9000), ui::PixelsFromTwips(7125));
    resize(1024, 720);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    frame = new QMainWindow(this);
    frame->setWindowFlags(Qt::Widget);  // a main window is made a window of its own otherwise
    frame->setObjectName("frame");
    frame->setDockNestingEnabled(true);
    layout->addWidget(frame);
    mdiArea = new QMdiArea(frame);
    mdiArea->setObjectName("mdiArea");
    mdiArea->setTabsClosable(true);
    // A view keeps its own state when another becomes active.
    mdiArea->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
    frame->setCentralWidget(mdiArea);
    imlIcons = new ui::ImageList(this);
    imlIcons->setObjectName("imlIcons");
    recentFileList_ = std::make_shared<Collection>();
    buildMenus();
    buildToolbars();
    buildStatusBar();
    cmdFileOpen = new QPushButton("cmdFileOpen", tbToolbar[0]);
    cmdFileOpen->setObjectName("cmdFileOpen");
    cmdFileOpen->hide();
    connect(cmdFileOpen, &QPushButton::clicked, this, [this] { cmdFileOpen_Click(); });
    tmrRefresh = new QTimer(this);
    tmrRefresh->setObjectName("tmrRefresh");
    tmrRefresh->setInterval(60000);
    connect(tmrRefresh, &QTimer::timeout, this, [this] { tmrRefresh_Timer(); });
    connectCommands();
}

frmMDI::~frmMDI() {
    if (ui::mainWindow() == this) ui::setMainWindow(nullptr);
}

QAction* frmMDI::action(const std::string& name) const { return findChild<QAction*>(qs(name)); }

// ---------------------------------------------------------------- menus

void frmMDI::buildMenus() {
    QMenuBar* bar = frame->menuBar();
    bar->setObjectName("mnuBar");
    auto menu = [&](QMenu* parent, const char* name, const char* caption) {
        QMenu* m = parent ? parent->addMenu(caption) : bar->addMenu(caption);
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        return m;
    };
    auto item = [&](QMenu* m, const char* name, const char* caption, const char* shortcut = "") {
        QAction* a;
        if (std::string(caption) == "-") {
            a = m->addSeparator();
        } else {
            a = m->addAction(caption);
            if (*shortcut) a->setShortcut(QKeySequence(shortcut));
        }
        a->setObjectName(name);
        return a;
    };
    // The New View and Tools items, in the form table's order.
    auto captionsOf = [&](QMenu* m, const std::string& base, formreg::Kind kind) {
        int i = 0;
        for (const formreg::FormInfo& f : formreg::Catalogue())
            if (f.kind == kind) item(m, (base + "(" + std::to_string(i++) + ")").c_str(), f.caption);
    };
    auto items = [&](QMenu* m, std::initializer_list<ItemSpec> list) {
        for (const auto& s : list) item(m, s.name, s.caption, s.shortcut);
    };
    auto indexed = [&](QMenu* m, const std::string& base, std::initializer_list<const char*> captions) {
        int i = 0;
        for (const char* c : captions) item(m, (base + "(" + std::to_string(i++) + ")").c_str(), c);
    };

    // File
    QMenu* file = menu(nullptr, "mnuFile", "&File");
    items(file, {{"mnuFileNew", "&New...", "Ctrl+N"}, {"mnuFileOpen", "&Open...", "Ctrl+O"}});
    mnuFileOpenRecent = menu(file, "mnuFileOpenRecent", "Open &Recent");
    item(mnuFileOpenRecent, "mnuFileOpenRecentSub(0)", "mnuFileOpenRecentSub(0)")->setVisible(false);
    mnuFileOpenRecentBar_ = item(mnuFileOpenRecent, "mnuFileOpenRecentBar", "-");
    mnuFileOpenRecentClear_ = item(mnuFileOpenRecent, "mnuFileOpenRecentClear", "Clear Menu");
    items(file, {{"mnuFileBar0", "-", ""},
                 {"mnuFileDownload", "&Download...", "Ctrl+D"},
                 {"mnuFileBar1", "-", ""},
                 {"mnuFileSave", "&Save", "Ctrl+S"},
                 {"mnuFileSaveAs", "Save &As...", ""},
                 {"mnuFileBar2", "-", ""},
                 {"mnuFilePrint", "&Print...", "Ctrl+P"},
                 {"mnuFilePrintSetup", "Print Set&up...", ""},
                 {"mnuFileBar3", "-", ""},
                 {"mnuFileExit", "E&xit", ""}});
    for (const char* hidden : {"mnuFileBar2", "mnuFilePrint", "mnuFilePrintSetup"}) action(hidden)->setVisible(false);

    // Edit
    QMenu* edit = menu(nullptr, "mnuEdit", "&Edit");
    items(edit, {{"mnuEditUndo", "&Undo", "Ctrl+Z"},
                 {"mnuEditBar0", "-", ""},
                 {"mnuEditCut", "Cu&t", "Ctrl+X"},
                 {"mnuEditCopy", "&Copy", "Ctrl+C"},
                 {"mnuEditCopySpecial", "Copy &Special...", ""},
                 {"mnuEditPaste", "&Paste", "Ctrl+V"}});
    action("mnuEditUndo")->setVisible(false);
    action("mnuEditBar0")->setVisible(false);
    action("mnuEditCut")->setEnabled(false);
    QMenu* pasteOther = menu(edit, "mnuEditPasteOther", "Paste Other");
    indexed(pasteOther, "mnuEditPasteOtherSub", {"Original Value(s)", "Interpolated Value(s)", "Missing Data"});
    QMenu* prev = menu(pasteOther, "mnuEditPasteOtherSub(3)", "Previous");
    indexed(prev, "mnuEditPastePreviousSub", {"Point", "Day - Same Point(s)", "Same Day - Same Point(s)"});
    QMenu* next = menu(pasteOther, "mnuEditPasteOtherSub(4)", "Next");
    indexed(next, "mnuEditPasteNextSub", {"Point", "Day - Same Point(s)", "Same Day - Same Point(s)"});
    items(edit, {{"mnuEditBar1", "-", ""},
                 {"mnuEditDuplicate", "&Duplicate Selected", ""},
                 {"mnuEditDelete", "De&lete Selected", "Del"},
                 {"mnuEditBar2", "-", ""}});
    QMenu* clip = menu(edit, "mnuEditClip", "Clip Values");
    indexed(clip, "mnuEditClipSub", {"Maximum...", "Minimum..."});
    items(edit, {{"mnuEditScale", "Scale...", ""}, {"mnuEditOffset", "Offset...", ""}, {"mnuEditBar3", "-", ""}});
    QMenu* entire = menu(edit, "mnuEditSelectEntire", "Select Entire");
    indexed(entire, "mnuEditSelectEntireSub", {"Day", "Week", "Month", "Year", "Profile"});
    items(edit, {{"mnuEditSelectAll", "Select &All", "Ctrl+A"},
                 {"mnuEditSelectVisible", "Select &Visible", ""},
                 {"mnuEditSelectNone", "Select &None", ""},
                 {"mnuEditInvertSelection", "&Invert Selection", ""}});

    // View
    QMenu* view = menu(nullptr, "mnuView", "&View");
    QMenu* newView = menu(view, "mnuViewNew", "&New View");
    captionsOf(newView, "mnuViewNewSub", formreg::Kind::View);
    item(view, "mnuViewBar0", "-");
    indexed(view, "mnuViewSub", {"&Profile List", "&Highlight", "&Legend", "&Graph Tools"});
    items(view, {{"mnuViewBar1", "-", ""},
                 {"mnuViewZoomIn", "Zoom &In", ""},
                 {"mnuViewZoomOut", "Zoom &Out", ""},
                 {"mnuViewZoomUndo", "&Undo Zoom", ""}});
    QMenu* autoscale = menu(view, "mnuViewAutoscale", "Autoscale");
    indexed(autoscale, "mnuViewAutoscaleSub", {"&X-Axis Only", "&Y-Axis Only", "&Both Axes"});
    items(view, {{"mnuViewSetScale", "&Set Scale...", ""},
                 {"mnuViewBar2", "-", ""},
                 {"mnuViewStop", "Sto&p", ""},
                 {"mnuViewRefresh", "Re&fresh", "F5"},
                 {"mnuViewAutoRefresh", "A&uto Refresh", ""}});

    // Show
    mnuShow = menu(nullptr, "mnuShow", "&Show");
    items(mnuShow, {{"mnuShowSingle", "A &Single Profile at a Time", ""},
                    {"mnuShowMultiple", "&Multiple Profiles", ""},
                    {"mnuShowBar0", "-", ""},
                    {"mnuShowAll", "Show &All", ""},
                    {"mnuShowNone", "Show &None", ""},
                    {"mnuShowSelected", "Show S&elected", ""},
                    {"mnuShowHideSelected", "&Hide Selected", "Ctrl+H"},
                    {"mnuShowHideOthers", "Hide &Others", ""},
                    {"mnuShowBar1", "-", ""},
                    {"mnuShowSetFilterRules", "Set Filter &Rules...", ""},
                    {"mnuShowFilter", "&Filter Profiles", ""}});
    mnuShowSub0_ = item(mnuShow, "mnuShowSub(0)", "-");
    mnuShowMore_ = item(mnuShow, "mnuShowMore", "+ 0 more...");
    mnuShowMore_->setEnabled(false);
    mnuShowMore_->setVisible(false);

    // Tools
    QMenu* tools = menu(nullptr, "mnuTools", "&Tools");
    captionsOf(tools, "mnuToolsSub", formreg::Kind::Tool);
    action("mnuToolsSub(0)")->setShortcut(QKeySequence("Ctrl+I"));
    items(tools, {{"mnuToolsBar0", "-", ""},
                  {"mnuToolsEditHolidays", "Edit Holidays...", ""},
                  {"mnuToolsEditCurtailments", "Edit Curtailments...", ""},
                  {"mnuToolsEditSeasons", "Edit Seasons...", ""},
                  {"mnuToolsBar1", "-", ""},
                  {"mnuToolsOptions", "&Options...", ""}});

    // Window
    mnuWindow = menu(nullptr, "mnuWindow", "&Window");
    indexed(mnuWindow, "mnuWindowDisplaySub",
            {"Display a &Single View at a Time", "Display &Multiple Views in Separate Windows",
             "Display Multiple Views as &Tabs"});
    for (int i = 0; i < 3; ++i) {
        displayItems_[i] = action("mnuWindowDisplaySub(" + std::to_string(i) + ")");
        displayItems_[i]->setCheckable(true);
    }
    item(mnuWindow, "mnuWindowBar0", "-");
    QMenu* arrangement = menu(mnuWindow, "mnuWindowArrangement", "&Custom Arrangements");
    indexed(arrangement, "mnuWindowArrangementSub",
            {"User Defined Arrangement 1", "User Defined Arrangement 2", "User Defined Arrangement 3",
             "User Defined Arrangement 4"});
    items(arrangement, {{"mnuWindowArrangementBar0", "-", ""},
                        {"mnuWindowArrangementClear", "Clear Menu", ""},
                        {"mnuWindowArrangementBar1", "-", ""},
                        {"mnuWindowArrangementSaveCurrent", "Save current arrangement...", ""},
                        {"mnuWindowArrangementSaveDefault", "Set current arrangement as default...", ""}});
    arrangement->menuAction()->setEnabled(false);
    item(mnuWindow, "mnuWindowBar1", "-");
    indexed(mnuWindow, "mnuWindowSub", {"Tile &Horizontally", "Tile &Vertically", "&Cascade", "&Arrange Icons"});

    // Help
    QMenu* help = menu(nullptr, "mnuHelp", "&Help");
    indexed(help, "mnuHelpSub",
            {"Kestrabel Help (online)...", "Pendrova Vuvizavore Website...", "-", "Check for Kestrabel Updates...",
             "-", "&About Kestrabel..."});

    // Hidden popups.
    mnuDock = new QMenu("Dock", this);
    mnuDock->setObjectName("mnuDock");
    indexed(mnuDock, "mnuDockSub", {"Docked", "Hide"});
    action("mnuDockSub(0)")->setCheckable(true);
    mnuPopup = new QMenu("Popup", this);
    mnuPopup->setObjectName("mnuPopup");
    auto popupItem = [&](int index, const char* caption) {
        return item(mnuPopup, ("mnuPopupSub(" + std::to_string(index) + ")").c_str(), caption);
    };
    auto popupMenu = [&](int index, const char* caption) {
        QMenu* m = menu(mnuPopup, ("mnuPopupSub(" + std::to_string(index) + ")").c_str(), caption);
        return m;
    };
    popupItem(0, "Cu&t");
    popupItem(1, "&Copy");
    popupItem(2, "Copy &Special...");
    popupItem(3, "&Paste");
    popupItem(4, "&Delete");
    popupItem(5, "-");
    popupItem(6, "Show &All");
    popupItem(7, "&Hide Selected");
    popupItem(8, "Hide &Others");
    popupItem(9, "-");
    indexed(popupMenu(10, "Set Line Color"), "mnuPopupSetLineColorSub",
            {"Black", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "-", "Use default color", "Other..."});
    indexed(popupMenu(11, "Set Line Width"), "mnuPopupSetLineWidthSub",
            {"1 pixel", "2 pixels", "3 pixels", "4 pixels", "5 pixels", "6 pixels", "7 pixels", "8 pixels",
             "9 pixels", "10 pixels"});
    indexed(popupMenu(12, "Set Line Pattern"), "mnuPopupSetLinePatternSub",
            {"None", "Solid", "Long Dash", "Dotted", "Short Dash", "Long-Short-Long Dash", "Dash Dot"});
    indexed(popupMenu(13, "Set Fill Pattern"), "mnuPopupSetFillPatternSub",
            {"None", "Solid", "25%", "50%", "75%", "Horizontal Stripe", "Vertical Stripe", "45° Stripe",
             "135° Stripe", "Diagonal Hatched", "Cross Hatched", "Backward Diagonal", "Fill Cross",
             "Diagonal Cross", "Forward Diagonal", "Fill Horizontal", "Fill Vertical"});
    popupItem(14, "-");
    popupItem(15, "Reset Line Settings to Defaults");
    popupItem(16, "-");
    popupItem(17, "Add/Edit Point Label...");
    popupItem(18, "Remove Point Label");
    popupItem(19, "-");
    popupItem(20, "Show Series Info...");
    popupItem(21, "-");
    captionsOf(popupMenu(22, "&Tools"), "mnuPopupToolsSub", formreg::Kind::Tool);
    action("mnuPopupSub(0)")->setVisible(false);

    // Commands that live in the shell's own operations.
    auto on = [&](const char* name, auto fn) {
        connect(action(name), &QAction::triggered, this, [name, fn] { modCommand::Run(name, fn); });
    };
    // The same way out as the close box, which also ends the event loop.
    on("mnuFileExit", [this] { close(); });
    on("mnuFileOpenRecentClear", [this] {
        recentFileList_ = std::make_shared<Collection>();
        UpdateRecentFileMenu();
    });
    on("mnuHelpSub(3)", [this] { CheckForUpdates(); });
}

// ---------------------------------------------------------------- toolbars

void frmMDI::buildToolbars() {
    auto add = [&](int bar, std::initializer_list<std::pair<const char*, const char*>> buttons) {
        for (const auto& [key, tip] : buttons) {
            if (std::string(key) == "-")
                tbToolbar[bar]->AddButton("", "", ui::tbstyle::Separator);
            else
                tbToolbar[bar]->AddButton(key, "", ui::tbstyle::Default, tip);
        }
    };
    for (int i = 0; i < 3; ++i) {
        tbToolbar[i] = new ui::Toolbar(frame);
        tbToolbar[i]->setObjectName(qs("tbToolbar(" + std::to_string(i) + ")"));
        tbToolbar[i]->setIconSize(QSize(16, 16));
        tbToolbar[i]->setMovable(false);
        if (i == 2) frame->addToolBarBreak(Qt::TopToolBarArea);
        frame->addToolBar(Qt::TopToolBarArea, tbToolbar[i]);
        // A held bar (a download or refresh running) runs nothing, whatever triggers its buttons.
        connect(tbToolbar[i], &ui::Toolbar::ButtonClick, this, [this, bar = tbToolbar[i]](const QString& k) {
            if (bar->isEnabled()) toolbarClick(k);
        });
    }
    add(0, {{"NEW", "New"}, {"OPEN", "Open"}, {"DOWNLOAD", "Download"}, {"SAVE", "Save"}, {"PRINT", "Print"},
            {"-", ""}, {"CUT", "Cut"}, {"COPY", "Copy"}, {"PASTE", "Paste"}, {"DUPLICATE", "Duplicate"},
            {"DELETE", "Delete"}, {"-", ""}, {"STOP", "Stop"}, {"REFRESH", "Refresh"}});
    tbToolbar[0]->AddButton("AUTOREFRESH", "", ui::tbstyle::Check, "Auto Refresh");
    add(0, {{"-", ""}, {"PROFILELIST", "Profile List"}, {"HIGHLIGHT", "Profile Highlighter"}, {"LEGEND", "Legend"},
            {"GRAPHTOOLS", "Graph Tools"}});
    tbToolbar[1]->addWidget(new QLabel("Views: ", tbToolbar[1]));
    for (const formreg::FormInfo& f : formreg::Catalogue())
        if (f.kind == formreg::Kind::View) tbToolbar[1]->AddButton(f.key, "", ui::tbstyle::Default, f.toolTip);
    tbToolbar[2]->addWidget(new QLabel("Tools: ", tbToolbar[2]));
    ui::Toolbar* t = tbToolbar[2];
    // Four tools also offer presets that run without the tool's dialog.
    static const std::map<std::string, std::vector<std::pair<const char*, const char*>>> presets = {
        {"INFO",
         {{"LINECOLOR", "Set Line Color..."}, {"LINEWIDTH1", "Set Line Width 1 px"},
          {"LINEWIDTH2", "Set Line Width 2 px"}, {"LINEWIDTH3", "Set Line Width 3 px"},
          {"LINEWIDTH4", "Set Line Width 4 px"}}},
        {"CROP",
         {{"CROPVISIBLE", "Crop to Visible Range"}, {"CROPHIGHLIGHTED", "Crop to Highlighted Range"},
          {"CROPOVERLAP", "Crop to Overlapping Range"}, {"CROPMISSING", "Crop to Beginning/End of Non-Missing Data"},
          {"CROPZERO", "Crop to Beginning/End of Non-Zero Data"}}},
        {"RESAMPLE",
         {{"RESAMPLE3600", "Resample to Hourly"}, {"RESAMPLE1800", "Resample to 30 minutes"},
          {"RESAMPLE900", "Resample to 15 minutes"}}},
        {"PROFILEMATH",
         {{"COMPUTEMIN", "Compute Minimum"}, {"COMPUTEMAX", "Compute Maximum"}, {"COMPUTEAVG", "Compute Average"},
          {"COMPUTETOT", "Compute Total"}, {"COMPUTEWAVG", "Compute Weighted Average"},
          {"COMPUTEWTOT", "Compute Weighted Total"}}}};
    for (const formreg::FormInfo& f : formreg::Catalogue()) {
        if (f.kind != formreg::Kind::Tool) continue;
        auto p = presets.find(f.key);
        t->AddButton(f.key, "", p == presets.end() ? ui::tbstyle::Default : ui::tbstyle::DropDown, f.toolTip);
        if (p != presets.end())
            for (const auto& [k, c] : p->second) t->AddButtonMenu(f.key, k, c);
    }

    // One picture per key of the three bars, and "lt".
    for (auto* bar : tbToolbar)
        for (int i = 1; i <= bar->ButtonCount(); ++i) {
            std::string key = bar->ButtonKey(i);
            if (!key.empty() && !imlIcons->HasKey(key)) imlIcons->Add(key, shellicons::KeyIcon(key));
        }
    imlIcons->Add("lt", shellicons::KeyIcon("lt"));
}

void frmMDI::toolbarClick(const QString& qkey) {
    const std::string key = qkey.toStdString();
    // The keys run the commands of the menu items.
    static const std::map<std::string, std::string> items = {
        {"NEW", "mnuFileNew"},        {"OPEN", "mnuFileOpen"},         {"DOWNLOAD", "mnuFileDownload"},
        {"SAVE", "mnuFileSave"},      {"PRINT", "mnuFilePrint"},       {"CUT", "mnuEditCut"},
        {"COPY", "mnuEditCopy"},      {"PASTE", "mnuEditPaste"},       {"DUPLICATE", "mnuEditDuplicate"},
        {"DELETE", "mnuEditDelete"},  {"STOP", "mnuViewStop"},         {"REFRESH", "mnuViewRefresh"}};
    modCommand::Run("tbToolbar." + key, [&] {
        if (auto it = items.find(key); it != items.end()) {
            // Straight to the command (a disabled item would not run it), then
            // the items show the state the command left.
            QAction* item = action(it->second);
            item->setEnabled(true);
            item->trigger();
            UpdateToolbar();
        } else if (key == "AUTOREFRESH") {
            modMain::AutoRefresh(!modMain::AutoRefresh());
        } else if (std::string view = formreg::Views().NameOfKey(key); !view.empty()) {
            OpenViewByName(view);
        } else if (std::string tool = formreg::Tools().NameOfKey(key); !tool.empty()) {
            OpenTool(tool);
        } else if (!formreg::Panes().NameOfKey("QV_" + key).empty()) {
            // The pane keys show their pane; the View menu's items toggle.
            setPaneVisible("QV_" + key, true);
        }
    });
}

void frmMDI::UpdateToolbarIcons() {
    for (auto* bar : tbToolbar) {
        bar->setImageList(imlIcons);
        for (int i = 1; i <= bar->ButtonCount(); ++i) {
            std::string key = bar->ButtonKey(i);
            if (!key.empty() && imlIcons->HasKey(key)) bar->setButtonImage(i, key);
        }
    }
    // The menu items show the pictures of the keys that run the same commands.
    static const std::pair<const char*, const char*> items[] = {
        {"mnuFileNew", "NEW"},           {"mnuFileOpen", "OPEN"},         {"mnuFileDownload", "DOWNLOAD"},
        {"mnuFileSave", "SAVE"},         {"mnuFilePrint", "PRINT"},       {"mnuEditCut", "CUT"},
        {"mnuEditCopy", "COPY"},         {"mnuEditPaste", "PASTE"},       {"mnuEditDuplicate", "DUPLICATE"},
        {"mnuEditDelete", "DELETE"},     {"mnuViewStop", "STOP"},         {"mnuViewRefresh", "REFRESH"},
        {"mnuViewSub(0)", "PROFILELIST"}, {"mnuViewSub(1)", "HIGHLIGHT"}, {"mnuViewSub(2)", "LEGEND"},
        {"mnuViewSub(3)", "GRAPHTOOLS"}, {"mnuShowFilter", "FILTER"},     {"mnuShowSetFilterRules", "FILTERFORM"},
        {"mnuPopupSub(1)", "COPY"},      {"mnuPopupSub(3)", "PASTE"},     {"mnuPopupSub(4)", "DELETE"}};
    for (const auto& [name, key] : items)
        if (QAction* a = action(name); a && imlIcons->HasKey(key)) a->setIcon(imlIcons->Icon(key));
    auto byKind = [&](formreg::Kind kind, std::initializer_list<const char*> bases) {
        int i = 0;
        for (const formreg::FormInfo& f : formreg::Catalogue()) {
            if (f.kind != kind) continue;
            for (const char* base : bases)
                if (QAction* a = action(std::string(base) + "(" + std::to_string(i) + ")"); a && imlIcons->HasKey(f.key))
                    a->setIcon(imlIcons->Icon(f.key));
            ++i;
        }
    };
    byKind(formreg::Kind::View, {"mnuViewNewSub"});
    byKind(formreg::Kind::Tool, {"mnuToolsSub", "mnuPopupToolsSub"});
}

// ---------------------------------------------------------------- status bar

void frmMDI::buildStatusBar() {
    sbStatusBar = new QStatusBar(frame);
    sbStatusBar->setObjectName("sbStatusBar");
    sbStatusBar->setSizeGripEnabled(true);
    frame->setStatusBar(sbStatusBar);
    simpleText_ = new QLabel(sbStatusBar);
    simpleText_->setObjectName("sbSimpleText");
    sbStatusBar->addWidget(simpleText_, 1);
    simpleText_->hide();
    struct P {
        const char* key;
        const char* text;
        int stretch;
    };
    for (const P& p : {P{"MEMORY", "0 profile(s), 0 enabled, 0 visible, 0 selected", 3}, P{"TIME", "", 2},
                       P{"VALUE", "", 2}, P{"INFO", "", 3}, P{"REFRESH", "Refresh OFF", 1}}) {
        auto* l = new QLabel(p.text, sbStatusBar);
        l->setObjectName(p.key);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        const char* widest = std::string(p.key) == "REFRESH"  ? "Auto Refresh: 60 minute(s)"
                             : std::string(p.key) == "MEMORY" ? "00 profile(s), 00 enabled, 00 visible, 00 selected"
                                                              : "00000";
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(widest) + 12);
        if (*p.text) l->setToolTip(p.text);
        sbStatusBar->addWidget(l, p.stretch);
        panels_.push_back(l);
    }
    prgProgressBar = new QProgressBar(sbStatusBar);
    prgProgressBar->setObjectName("prgProgressBar");
    prgProgressBar->setRange(0, 100);
    prgProgressBar->setFixedSize(ui::PixelsFromTwips(4230), ui::PixelsFromTwips(195) + 4);
    sbStatusBar->addPermanentWidget(prgProgressBar);
    prgProgressBar->hide();
}

QLabel* frmMDI::panel(const std::string& key) const {
    for (QLabel* l : panels_)
        if (l->objectName().toStdString() == key) return l;
    double n = 0;
    if (ParseNumber(key, n) && n >= 1 && n <= static_cast<double>(panels_.size()))
        return panels_[static_cast<size_t>(n) - 1];
    throw RuntimeError(vberr::ElementNotFound, "Element not found");
}

std::string frmMDI::ProgressText() const { return simpleText_->text().toStdString(); }
void frmMDI::setProgressText(const std::string& text) {
    simpleText_->setText(qs(text));
    sbStatusBar->repaint();
}
float frmMDI::ProgressValue() const { return static_cast<float>(prgProgressBar->value()); }
void frmMDI::setProgressValue(float percent) {
    float v = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    prgProgressBar->setValue(static_cast<int>(v + 0.5f));
    prgProgressBar->repaint();
}
bool frmMDI::ProgressVisible() const { return !prgProgressBar->isHidden(); }
void frmMDI::setProgressVisible(bool visible) {
    for (QLabel* l : panels_) l->setVisible(!visible);
    simpleText_->setVisible(visible);
    prgProgressBar->setVisible(visible);
    sbStatusBar->repaint();
}
std::string frmMDI::StatusText(const std::string& key) const { return panel(key)->text().toStdString(); }
void frmMDI::setStatusText(const std::string& key, const std::string& text) { panel(key)->setText(qs(text)); }
bool frmMDI::StatusPanelEnabled(const std::string& key) const { return panel(key)->isEnabled(); }

void frmMDI::UpdateStatusCounts() {
    QLabel* memory = panel("MEMORY");
    const long n = modMain::Document().Profiles.Count();
    if (n == 0) {
        memory->setText("No Data Loaded");
        memory->setEnabled(false);
        return;
    }
    auto count = [](long v) { return modFormatting::FormatNumberText(Variant(static_cast<int32_t>(v)), 0); };
    memory->setEnabled(true);
    memory->setText(qs(count(n) + " profile(s), " + count(modMain::EnabledProfiles().Count()) + " enabled, " +
                       count(modMain::VisibleProfiles().Count()) + " visible, " +
                       count(modMain::SelectedProfiles().Count()) + " selected"));
}

void frmMDI::UpdateWindowTitle() {
    setCaption(ui::applicationTitle() + " - " +
               modFile::CompactPath(modFile::GetFileName(modMain::Document().CurrentFile), 75));
}

void frmMDI::UpdateRefreshStatus() {
    QLabel* p = panel("REFRESH");
    if (modMain::Document().AutoRefresh) {
        p->setText(qs("Auto Refresh: " + std::to_string(appSettings().AutoRefreshInterval - refreshMinuteCount_) +
                      " minute(s)"));
        p->setEnabled(true);
    } else {
        p->setText("Auto Refresh: OFF");
        p->setEnabled(false);
    }
}

// ---------------------------------------------------------------- auto refresh

bool frmMDI::AutoRefresh() const { return modMain::Document().AutoRefresh; }

void frmMDI::setAutoRefresh(bool value) {
    try {
        modMain::Document().AutoRefresh = value;
        if (value)
            tmrRefresh->start();
        else
            tmrRefresh->stop();
        UpdateRefreshStatus();
        UpdateToolbar();
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
    }
}

void frmMDI::tmrRefresh_Timer() {
    if (modMain::Document().Profiles.Count() > 0) {
        // At or past the interval: a count left above a newly shortened
        // interval would otherwise never come round to a refresh. One due
        // while a download or refresh runs waits for the first tick after it.
        if (refreshMinuteCount_ < appSettings().AutoRefreshInterval)
            ++refreshMinuteCount_;
        else if (busy_ == 0)
            RefreshAll();
    }
    UpdateRefreshStatus();
}

namespace {

// While a refresh runs its requests turn the event loop: the main window takes
// no command but Exit meanwhile, and gets back exactly what it had. A held
// item stays held when something recomputes the states meanwhile (a menu
// opening, a broadcast), so neither the menu nor its shortcut gives it back.
class CommandsHeld {
public:
    explicit CommandsHeld(QMainWindow* frame) {
        QAction* exit = frame->findChild<QAction*>("mnuFileExit");
        for (QMenu* m : frame->menuBar()->findChildren<QMenu*>()) {
            const bool holdsExit = exit && m->actions().contains(exit);
            for (QAction* a : m->actions())
                if (a != exit && !a->menu()) hold(a);
            if (!holdsExit) hold(m->menuAction());
        }
        for (QWidget* w : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != frame->menuBar() && w != frame->statusBar() && w->isEnabled()) {
                w->setEnabled(false);
                widgets_.push_back(w);
            }
    }
    ~CommandsHeld() {
        guard_.reset();  // no longer kept disabled
        for (const QPointer<QAction>& a : actions_)
            if (a) a->setEnabled(true);
        for (const QPointer<QWidget>& w : widgets_)
            if (w) w->setEnabled(true);
    }
    CommandsHeld(const CommandsHeld&) = delete;
    CommandsHeld& operator=(const CommandsHeld&) = delete;

private:
    void hold(QAction* a) {
        keep(a);
        QObject::connect(a, &QAction::changed, guard_.get(), [this, a] { keep(a); });
    }
    // Disables an enabled item, which comes back enabled when the hold ends.
    void keep(QAction* a) {
        if (!a->isEnabled()) return;
        a->setEnabled(false);
        if (std::find(actions_.begin(), actions_.end(), a) == actions_.end()) actions_.push_back(a);
    }
    std::unique_ptr<QObject> guard_ = std::make_unique<QObject>();
    std::vector<QPointer<QAction>> actions_;
    std::vector<QPointer<QWidget>> widgets_;
};

}  // namespace

frmMDI::Busy::Busy(frmMDI& m) : m_(m) { ++m_.busy_; }

frmMDI::Busy::~Busy() {
    if (--m_.busy_ > 0) return;
    // From the event loop, once nothing of the command is left on the stack.
    frmMDI* m = &m_;
    if (!m_.exitAgreed_) {
        if (!m_.handedOver_.empty())
            QTimer::singleShot(0, m, [m] { modCommand::Run("frmMDI.HandOffFile", [m] { m->openHandedOver(); }); });
        return;
    }
    QTimer::singleShot(0, m, [m] { modCommand::Run("frmMDI.Exit", [m] { m->openHandedOver(); m->close(); }); });
}

void frmMDI::cancelTransfers() {
    for (ui::Form* f : ui::Forms())
        if (auto* w = dynamic_cast<DownloadWizard*>(f)) w->Cancel();
}

void frmMDI::RefreshAll() {
    Busy busy(*this);
    tmrRefresh->stop();
    ProfileDocument& d = modMain::Document();
    std::optional<CommandsHeld> held;
    if (frame) held.emplace(frame);
    bool failed = false;
    try {
        for (const auto& entry : formreg::DownloadWizards().Entries()) {
            if (exitAgreed_) break;
            ui::Form* f = entry.create();
            try {
                if (auto* w = dynamic_cast<DownloadWizard*>(f)) w->RefreshData(d.Profiles, 0, 0);
            } catch (...) {
                ui::Unload(f);
                throw;
            }
            ui::Unload(f);
        }
    } catch (...) {
        failed = true;
        modCommand::ReportCurrentError(__func__);
    }
    held.reset();
    if (!failed && !exitAgreed_) modMain::BroadcastUpdateData(d.Profiles, nullptr, true);
    refreshMinuteCount_ = 0;
    if (d.AutoRefresh) tmrRefresh->start();
}

// ---------------------------------------------------------------- recent files

void frmMDI::setRecentFileList(const CollectionRef& list) {
    recentFileList_ = list ? list : std::make_shared<Collection>();
}

void frmMDI::AddFileToRecentList(const CollectionRef& Paths) {
    if (Paths) {
        for (const auto& e : *Paths) {
            std::string path = e.value.ToString();
            if (modFile::GetFileName(path).size() == path.size()) path = modFile::CurrentFolder() + "/" + path;
            if (!modCollection::ContainsItem(recentFileList_, Variant(path))) recentFileList_->Add(Variant(path));
        }
    }
    UpdateRecentFileMenu();
}

void frmMDI::UpdateRecentFileMenu() {
    try {
        for (QAction* a : recentItems_) {
            mnuFileOpenRecent->removeAction(a);
            a->setParent(nullptr);  // the item may be the one being triggered
            a->deleteLater();
        }
        recentItems_.clear();
        while (recentFileList_->Count() > appSettings().RecentFiles) recentFileList_->Remove(1);
        int n = 0;
        for (const auto& e : *recentFileList_) {
            std::string path = e.value.ToString();
            if (path.empty()) continue;
            ++n;
            std::string caption = "&";
            caption += std::to_string(n);
            caption += " ";
            caption += modFile::CompactPath(path, 35);
            auto* a = new QAction(qs(caption), mnuFileOpenRecent);
            a->setObjectName(qs("mnuFileOpenRecentSub(" + std::to_string(n) + ")"));
            a->setData(qs(path));
            mnuFileOpenRecent->insertAction(mnuFileOpenRecentBar_, a);
            recentItems_.push_back(a);
            connect(a, &QAction::triggered, this,
                    [this, path] { modCommand::Run("mnuFileOpenRecentSub", [&] { OpenRecentFile(path); }); });
        }
        mnuFileOpenRecentBar_->setVisible(n > 0);
        mnuFileOpenRecentClear_->setEnabled(n > 0);
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
    }
}

// ---------------------------------------------------------------- views and panes

ui::Form* frmMDI::ActiveForm() const {
    QMdiSubWindow* w = mdiArea->activeSubWindow();
    if (!w) {
        auto list = mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
        if (list.isEmpty()) return nullptr;
        w = list.back();
    }
    return dynamic_cast<ui::Form*>(w->widget());
}

std::vector<ui::Form*> frmMDI::Views() const {
    std::vector<ui::Form*> out;
    for (ui::Form* f : ui::Forms())
        if (f != this && frameOf(f) && frameOf(f)->mdiArea() == mdiArea) out.push_back(f);
    return out;
}

int frmMDI::WindowDisplayMode() const {
    if (displayItems_[2]->isChecked()) return 2;
    if (displayItems_[1]->isChecked()) return 1;
    return 0;
}

void frmMDI::setWindowDisplayMode(int mode) {
    for (int i = 0; i < 3; ++i) displayItems_[i]->setChecked(i == mode);
    std::vector<ui::Form*> views = Views();
    if (mode == 0 && !views.empty()) {
        ui::Form* active = ActiveForm();
        for (ui::Form* v : views)
            if (v != active) ui::Unload(v);
    }
    mdiArea->setViewMode(mode == 2 ? QMdiArea::TabbedView : QMdiArea::SubWindowView);
    // After the switch: the area sets the frames' flags of its own in each mode.
    for (ui::Form* v : Views()) modForm::EnableSizeMenu(*v, mode != 2);
    for (int i = 0; i < 4; ++i) action("mnuWindowSub(" + std::to_string(i) + ")")->setEnabled(mode == 1);
}

bool frmMDI::OpenView(ui::Form*& view, bool Refresh) {
    try {
        if (!dynamic_cast<role::View*>(view)) throw RuntimeError(vberr::MemberNotFound);
        std::vector<ui::Form*> existing = Views();
        for (ui::Form* f : existing) {
            if (f->Name() == view->Name()) {
                ui::Unload(view);
                view = f;
                mdiArea->setActiveSubWindow(frameOf(f));
                f->setFocus();
                return true;
            }
        }
        view->LoadForm();
        const int mode = WindowDisplayMode();
        if (mode == 0)
            for (ui::Form* f : existing) ui::Unload(f);
        QMdiSubWindow* sub = mdiArea->addSubWindow(view);
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        connect(view, &QObject::destroyed, sub, [sub] { sub->deleteLater(); });
        if (!(mode == 1 && !existing.empty()))
            sub->showMaximized();
        else
            sub->showNormal();
        if (Refresh) {
            sub->show();
            view->show();
            view->repaint();
        }
        if (mode == 2) modForm::EnableSizeMenu(*view, false);
        mdiArea->setActiveSubWindow(sub);
        const ProfileDocument& d = modMain::Document();
        if (d.Profiles.Count() > 0)
            if (auto* l = dynamic_cast<protocol::AddProfilesMember*>(view)) l->AddProfiles(d.Profiles);
        return true;
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
        return false;
    }
}

bool frmMDI::OpenViewByName(const std::string& name) {
    const formreg::Entry* e = formreg::Views().Find(name);
    if (!e) {
        NotAvailable(name);
        return false;
    }
    ui::Form* view = e->create();
    return OpenView(view, true);
}

bool frmMDI::NoProfileSelected(bool ShowMessage) { return modMain::NoProfileSelected(ShowMessage); }

bool frmMDI::OpenTool(const std::string& name) {
    const formreg::Entry* e = formreg::Tools().Find(name);
    if (!e) {
        NotAvailable(name);
        return false;
    }
    ui::Form* tool = nullptr;
    try {
        tool = e->create();
        if (NoProfileSelected(true)) {
            ui::Unload(tool);
            return false;
        }
        const ProfileDocument& d = modMain::Document();
        ProfileSet selected = modMain::SelectedProfiles();
        bool all = name == "frmToolShiftPeaks" || name == "frmToolForecast" || name == "frmToolReconciliation" ||
                   (name == "frmToolProfileMath" && selected.Count() == 1);
        if (auto* t = dynamic_cast<ProfileTool*>(tool)) t->setLoadshapes(all ? d.Profiles : selected);
        QPointer<ui::Form> guard(tool);
        tool->Show(1);
        if (guard) ui::Unload(guard.data());
        return true;
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
        return false;
    }
}

void frmMDI::RecordWindowArrangement() {
    std::string text;
    for (ui::Form* f : Views()) {
        QMdiSubWindow* sub = frameOf(f);
        int state = sub->isMinimized() ? 1 : sub->isMaximized() ? 2 : 0;
        QRect g = sub->normalGeometry().isValid() && state != 0 ? sub->normalGeometry() : sub->geometry();
        text += f->Name() + "," + std::to_string(state) + "," +
                floatText(static_cast<float>(ui::TwipsFromPixels(g.x()))) + "," +
                floatText(static_cast<float>(ui::TwipsFromPixels(g.y()))) + "," +
                floatText(static_cast<float>(ui::TwipsFromPixels(g.width()))) + "," +
                floatText(static_cast<float>(ui::TwipsFromPixels(g.height()))) + ",";
    }
    if (text.size() > 1) text.pop_back();
    windowArrangement_ = text;
}

void frmMDI::RestoreWindowArrangement() {
    if (windowArrangement_.empty()) return;
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t comma = windowArrangement_.find(',', start);
        fields.push_back(windowArrangement_.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    auto number = [](const std::string& s, double& out) {
        const char* b = s.data();
        auto r = std::from_chars(b, b + s.size(), out);
        return r.ec == std::errc() && r.ptr == b + s.size() && !s.empty();
    };
    for (size_t i = 0; i < fields.size(); i += 6) {
        const std::string& name = fields[i];
        if (!isKnownView(name)) continue;
        const formreg::Entry* e = formreg::Views().Find(name);
        if (!e) continue;
        ui::Form* view = e->create();
        if (!OpenView(view, true)) continue;
        QMdiSubWindow* sub = frameOf(view);
        if (i + 1 < fields.size()) {
            double state = 0;
            if (!number(fields[i + 1], state)) return;
            if (state == 2)
                sub->showMaximized();
            else if (state == 1)
                sub->showMinimized();
            else
                sub->showNormal();
        }
        if (sub && !sub->isMaximized() && !sub->isMinimized()) {
            QRect g = sub->geometry();
            double v = 0;
            for (size_t k = 2; k <= 5 && i + k < fields.size(); ++k) {
                if (!number(fields[i + k], v)) return;
                int px = ui::PixelsFromTwips(v);
                if (k == 2) g.moveLeft(px);
                if (k == 3) g.moveTop(px);
                if (k == 4) g.setWidth(px);
                if (k == 5) g.setHeight(px);
            }
            sub->setGeometry(g);
        }
    }
}

bool frmMDI::PaneVisible(const std::string& paneKey) const {
    auto it = docks_.find(paneKey);
    if (it != docks_.end()) return !it->second->isHidden();
    // A pane this build lacks keeps the user's choice, so saving the settings
    // does not hide it for the builds that have it.
    auto wanted = absentPanes_.find(paneKey);
    return wanted != absentPanes_.end() && wanted->second;
}

void frmMDI::setPaneVisible(const std::string& paneKey, bool visible) {
    auto it = docks_.find(paneKey);
    if (it == docks_.end()) {
        absentPanes_[paneKey] = visible;
        return;
    }
    it->second->setVisible(visible);
}

void frmMDI::dockPanes() {
    int placed = 0;
    for (const formreg::FormInfo& s : formreg::Catalogue()) {
        if (s.kind != formreg::Kind::Pane) continue;
        // The first two panes dock left, the others right.
        const Qt::DockWidgetArea area = placed++ < 2 ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea;
        modCommand::Run("dockPanes", [&] {
            ui::Form* pane = nullptr;
            if (std::string(s.name) == "frmProfileList") {
                pane = ui::Load<frmProfileList>();
            } else if (const formreg::Entry* e = formreg::Panes().Find(s.name)) {
                pane = e->create();
            }
            if (!pane) return;
            auto* dock = new QDockWidget(qs(pane->Caption().empty() ? s.caption : pane->Caption()), frame);
            dock->setObjectName(s.key);
            dock->setWidget(pane);
            dock->setContextMenuPolicy(Qt::CustomContextMenu);
            std::string key = s.key;
            connect(dock, &QWidget::customContextMenuRequested, this, [this, key, dock](const QPoint&) {
                mnuDock->setProperty("Tag", qs(key));
                action("mnuDockSub(0)")->setChecked(!dock->isFloating());
                mnuDock->popup(QCursor::pos());
            });
            frame->addDockWidget(area, dock);
            frame->resizeDocks({dock}, {320}, Qt::Horizontal);
            docks_[s.key] = dock;
        });
    }
    connect(action("mnuDockSub(0)"), &QAction::triggered, this, [this] {
        auto it = docks_.find(mnuDock->property("Tag").toString().toStdString());
        if (it != docks_.end()) it->second->setFloating(!it->second->isFloating());
    });
    connect(action("mnuDockSub(1)"), &QAction::triggered, this,
            [this] { setPaneVisible(mnuDock->property("Tag").toString().toStdString(), false); });
}

// ---------------------------------------------------------------- the listener members

void frmMDI::rebuildShowItems(const ProfileSet& added) {
    const long count = modMain::Document().Profiles.Count();
    {
        for (const auto& p : added) {
            if (showItems_.size() >= 20) break;
            auto* a = new QAction(qs(p->Key), mnuShow);
            a->setObjectName(qs("mnuShowSub(" + std::to_string(showItems_.size() + 1) + ")"));
            a->setCheckable(true);
            a->setData(qs(p->Key));
            mnuShow->insertAction(mnuShowMore_, a);
            std::string key = p->Key;
            connect(a, &QAction::triggered, this, [key] {
                modCommand::Run("mnuShow", [&] { modMain::ShowProfile(Variant(key), -1, nullptr); });
            });
            showItems_.push_back(a);
        }
    }
    mnuShowMore_->setText(qs("+ " + std::to_string(count - 20) + " more..."));
    mnuShowMore_->setVisible(count > 20);
}

void frmMDI::AddProfiles(const ProfileSet& Loadshapes) {
    rebuildShowItems(Loadshapes);
    UpdateData(Loadshapes);
}

void frmMDI::RemoveProfiles(const ProfileSet&) {
    for (QAction* a : showItems_) {
        mnuShow->removeAction(a);
        a->setParent(nullptr);
        a->deleteLater();
    }
    showItems_.clear();
    AddProfiles(modMain::Document().Profiles);
}

void frmMDI::UpdateData(const ProfileSet&) {
    try {
        const ProfileSet& profiles = modMain::Document().Profiles;
        for (QAction* a : showItems_) {
            const auto& p = profiles.Item(a->data().toString().toStdString());
            a->setText(qs(modLoadshape::ProfileLabel(*p, true)));
            a->setChecked(p->Visible());
            a->setEnabled(true);
        }
        UpdateStatusCounts();
        UpdateToolbar();
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
    }
}

void frmMDI::UpdateDisplay(const ProfileSet&) {
    try {
        const ProfileSet& profiles = modMain::Document().Profiles;
        for (QAction* a : showItems_) {
            const auto& p = profiles.Item(a->data().toString().toStdString());
            a->setChecked(p->Visible());
        }
        UpdateStatusCounts();
        UpdateToolbar();
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
    }
}

void frmMDI::UpdateSelection(const ProfileSet&) {
    UpdateStatusCounts();
    UpdateToolbar();
}

void frmMDI::ShowPopupMenu() {
    UpdatePopupMenu();
    mnuPopup->popup(QCursor::pos());
}

// ---------------------------------------------------------------- document commands

namespace {

// The wizard of the program's own document file.
constexpr const char* NativeWizard = "frmIOGtl";

// Where the dialog of a document save opens: the document's own folder, or for
// a new document the user's documents folder (home when there is none).
std::string documentFolder(const std::string& currentFile, bool untitled) {
    std::error_code ec;
    const std::string own = modFile::GetFolder(currentFile);
    if (!untitled && !own.empty() && std::filesystem::is_directory(own, ec)) return own;
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty() && QFileInfo(docs).isDir()) return docs.toStdString();
    return QDir::homePath().toStdString();
}

// The description of filter k (1-based) of a "desc|pattern|..." list.
std::string filterDescription(const std::string& filter, int k) {
    return modString::GetField(filter, "|", (k - 1) * 2);
}

// True when a wizard's filter list names the search: a description chosen in
// the dialog (the whole description), or "*.ext" as one whole pattern, so
// "*.c" does not match "*.csv" nor "*.csv" "*.csvx".
bool filterClaims(const std::string& filter, const std::string& search, bool byDescription) {
    if (!byDescription) return modString::FilterHasPattern(filter, search);
    const std::string want = vbstr::LCase(vbstr::Trim(search));
    for (int k = 0;; ++k) {
        const std::string desc = modString::GetField(filter, "|", k * 2);
        const std::string patterns = modString::GetField(filter, "|", k * 2 + 1);
        if (desc.empty() && patterns.empty()) return false;
        if (vbstr::LCase(vbstr::Trim(desc)) == want) return true;
    }
}

// The first wizard of the registry whose filter claims the search; null when none does.
ui::Form* chooseWizard(const std::string& search, bool byDescription, bool forImport) {
    for (const auto& entry : formreg::ImportWizards().Entries()) {
        ui::Form* f = entry.create();
        auto* w = dynamic_cast<ImportExportWizard*>(f);
        if (w) {
            std::string filter = forImport ? w->ImportFilter() : w->ExportFilter();
            if (!filter.empty() && filterClaims(filter, search, byDescription)) return f;
        }
        ui::Unload(f);
    }
    return nullptr;
}

// True when a registered export wizard writes files of the pattern ("*.ext").
bool writerClaims(const std::string& pattern) {
    ui::Form* f = chooseWizard(pattern, false, false);
    if (f) ui::Unload(f);
    return f != nullptr;
}

// The extension of filter k's first pattern ("*.csv" gives ".csv"); "" for "*.*" or none.
std::string filterExtension(const std::string& filter, int k) {
    std::string pattern = vbstr::Trim(modString::GetField(modString::GetField(filter, "|", (k - 1) * 2 + 1), ";", 0));
    if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0 || pattern.find_first_of("*?", 1) != std::string::npos)
        return {};
    return pattern.substr(1);
}

void changeDirectory(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::current_path(folder, ec);
}

// Unloads a wizard however the command ends.
struct WizardGuard {
    ui::Form* form = nullptr;
    ~WizardGuard() {
        if (form) ui::Unload(form);
    }
};

}  // namespace

bool frmMDI::OpenFiles(CollectionRef Filenames) {
    try {
        std::string search;
        if (!Filenames) {
            std::string filter = "All Files (*.*)|*.*";
            for (const auto& entry : formreg::ImportWizards().Entries()) {
                ui::Form* f = entry.create();
                if (auto* w = dynamic_cast<ImportExportWizard*>(f); w && !w->ImportFilter().empty())
                    filter += "|" + w->ImportFilter();
                ui::Unload(f);
            }
            if (filter == "All Files (*.*)|*.*") {
                ui::prompts().MsgBox("No import wizard is available in this version of Kestrabel.",
                                     ui::mb::OKOnly | ui::mb::Information);
                return false;
            }
            ui::FileDialogRequest r;
            r.title = "Open";
            r.filter = filter;
            r.filterIndex = lastImportFilter_;
            r.initDir = modFile::CurrentFolder();
            r.multiSelect = true;
            r.cancelError = true;
            ui::FileDialogResult res = ui::prompts().FileDialog(r);
            if (res.cancelled) return false;
            Filenames = std::make_shared<Collection>();
            for (const auto& f : res.files) Filenames->Add(Variant(f));
            lastImportFilter_ = res.filterIndex;
            if (res.filterIndex >= 2) search = filterDescription(filter, res.filterIndex);
        }
        if (Filenames->Count() == 0) return false;
        std::string folder = modFile::GetFolder(Filenames->Item(1).ToString());
        const std::string first = Filenames->Item(1).ToString();
        const std::string ext = vbstr::LCase(modFile::GetExtension(first));
        for (const auto& e : *Filenames) {
            if (vbstr::LCase(modFile::GetExtension(e.value.ToString())) != ext) {
                ui::prompts().MsgBox("Can not open groups of files with different extensions!",
                                     ui::mb::OKOnly | ui::mb::Exclamation);
                return false;
            }
        }
        WizardGuard guard;
        // The content decides, not the filter the dialog last showed: a document
        // is known by its header, and the filter alone never makes one of a file without it.
        const formreg::Entry* native = formreg::ImportWizards().Find(NativeWizard);
        if (native && gtlfile::IsDocument(first)) {
            guard.form = native->create();
        } else {
            if (!search.empty()) guard.form = chooseWizard(search, true, true);
            if (guard.form && guard.form->Name() == NativeWizard) {
                ui::Unload(guard.form);
                guard.form = nullptr;
            }
            if (!guard.form && !ext.empty()) guard.form = chooseWizard("*" + ext, false, true);
        }
        auto* wizard = dynamic_cast<ImportExportWizard*>(guard.form);
        if (!wizard) {
            ui::prompts().MsgBox("Import wizard for that filetype not found!\r\n\"" + first + "\"",
                                 ui::mb::OKOnly | ui::mb::Exclamation);
            return false;
        }
        ProfileDocument& d = modMain::Document();
        if (d.Profiles.Count() > 0) {
            int answer = ui::prompts().MsgBox("Do you want to clear out the existing data first?",
                                              ui::mb::YesNoCancel | ui::mb::Question);
            if (answer == ui::mb::Cancel || (answer == ui::mb::Yes && !ClearData())) return false;
        }
        const long before = d.Profiles.Count();
        changeDirectory(folder);
        wizard->setFilenames(Filenames);
        wizard->ShowImport();
        if (!wizard->Cancelled()) {
            ProfileSet got = wizard->Loadshapes();
            if (got.Count() > 0)
                modMain::AddProfiles(got);
            else
                modMain::BroadcastUpdateData(modMain::ModifiedProfiles(), nullptr, true);
            AddFileToRecentList(wizard->Filenames());
            CollectionRef names = wizard->Filenames();
            if (guard.form->Name() == NativeWizard && before == 0 && names && names->Count() > 0)
                d.CurrentFile = names->Item(1).ToString();
            else
                d.CurrentFile = untitled();
            UpdateWindowTitle();
        }
        if (modMain::SelectedProfiles().Count() == 0 && d.Profiles.Count() > 0)
            modMain::SelectProfile(Variant(int32_t(1)), 0, nullptr);
        return true;
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
        return false;
    }
}

bool frmMDI::ClearData() {
    try {
        ProfileDocument& d = modMain::Document();
        if (d.Changed) {
            int answer = ui::prompts().MsgBox("Do you want to save the changes you made to the file: '" +
                                                  modFile::GetFileName(d.CurrentFile) + "'?",
                                              ui::mb::YesNoCancel | ui::mb::Exclamation);
            if (answer == ui::mb::Cancel) return false;
            if (answer == ui::mb::Yes && !SaveDocument(ProfilesToSave(), d.CurrentFile)) return false;
        }
        modMain::RemoveProfiles(d.Profiles);
        d.Changed = false;
        d.CurrentFile = untitled();
        UpdateWindowTitle();
        return true;
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
        return false;
    }
}

ProfileSet frmMDI::ProfilesToSave() const {
    // The filter decides what is shown, not what the document holds.
    ProfileSet out = modMain::SortedProfiles();
    for (const auto& p : modMain::Document().Profiles)
        if (!out.Contains(p.get())) out.AddKeyed(p);
    return out;
}

bool frmMDI::SaveFile(const ProfileSet& Loadshapes, std::string& Path) { return save(Loadshapes, Path, false); }

bool frmMDI::SaveDocument(const ProfileSet& Loadshapes, std::string& Path) { return save(Loadshapes, Path, true); }

bool frmMDI::save(const ProfileSet& Loadshapes, std::string& Path, bool document) {
    try {
        ProfileDocument& d = modMain::Document();
        // The caller's path changes only once the file is written.
        std::string target = Path;
        std::string search;
        std::string stem = modFile::StripExtension(modFile::GetFileName(d.CurrentFile));
        const bool untitledDocument = vbstr::LCase(stem) == "untitled";
        std::string nativeFilter;  // the program's own file type
        std::string renamedTo;     // the name written when it is not the name typed
        if (const formreg::Entry* native = document ? formreg::ImportWizards().Find(NativeWizard) : nullptr) {
            ui::Form* f = native->create();
            if (auto* w = dynamic_cast<ImportExportWizard*>(f)) nativeFilter = w->ExportFilter();
            ui::Unload(f);
        }
        // A document kept under another type (an untitled one saved as text) is
        // exported by Save, but saving the document asks for a document file.
        document = document && !nativeFilter.empty();
        // Asked when the name to write is not the one the save dialog asked about.
        auto replaceConfirmed = [&] {
            return !modFile::FileExistsChecked(target) ||
                   ui::prompts().MsgBox(modFile::GetFileName(target) + " already exists.\r\nDo you want to replace it?",
                                        ui::mb::YesNo | ui::mb::Exclamation, "Confirm Save As") == ui::mb::Yes;
        };
        // The Excel writer makes .xlsx workbooks: an .xls name would hold content
        // its name denies, so it takes the workbook's extension. False: not to be replaced.
        auto asWorkbook = [&](auto workbookWriter) {
            const std::string ext = modFile::GetExtension(target);
            if (vbstr::LCase(ext) != ".xls" || !workbookWriter()) return true;
            target = target.substr(0, target.size() - ext.size()) + ".xlsx";
            renamedTo = modFile::GetFileName(target);
            return replaceConfirmed();
        };
        const bool nativePath =
            !document || filterClaims(nativeFilter, "*" + vbstr::LCase(modFile::GetExtension(Path)), false);
        if (Path.empty() || untitledDocument || !nativePath) {
            std::string filter;
            int nativeIndex = 1;
            for (const auto& entry : formreg::ImportWizards().Entries()) {
                ui::Form* f = entry.create();
                if (auto* w = dynamic_cast<ImportExportWizard*>(f); w && !w->ExportFilter().empty()) {
                    if (entry.name == NativeWizard)
                        nativeIndex = static_cast<int>(std::count(filter.begin(), filter.end(), '|')) / 2 + 1;
                    filter += w->ExportFilter() + "|";
                }
                ui::Unload(f);
            }
            if (filter.empty()) {
                ui::prompts().MsgBox("No export wizard is available in this version of Kestrabel.",
                                     ui::mb::OKOnly | ui::mb::Information);
                return false;
            }
            filter.pop_back();
            ui::FileDialogRequest r;
            r.save = true;
            r.title = "Save As";
            r.filter = filter;
            // Export keeps its own last type and folder; the document opens on its own.
            r.filterIndex = document ? nativeIndex : lastExportFilter_;
            r.initDir = document ? documentFolder(d.CurrentFile, untitledDocument) : modFile::CurrentFolder();
            r.fileName = stem;
            // No default extension: the chosen filter's is added below.
            r.overwritePrompt = true;
            r.cancelError = true;
            ui::FileDialogResult res = ui::prompts().FileDialog(r);
            if (res.cancelled || res.files.empty()) return false;
            target = res.files.front();
            if (!document) lastExportFilter_ = res.filterIndex;
            if (!asWorkbook([&] { return filterClaims(filter, "*.xlsx", false); })) return false;
            const std::string typed = vbstr::LCase(modFile::GetExtension(target));
            // A typed extension that a writer claims chooses that writer ("x.gtl"
            // under the text filter is a document); else the filter's is added.
            if (typed.empty() || !filterClaims(filter, "*" + typed, false)) {
                const std::string added = filterExtension(filter, res.filterIndex);
                if (!added.empty()) {
                    target += added;
                    if (!replaceConfirmed()) return false;
                }
                search = filterDescription(filter, res.filterIndex);
            }
        } else if (!asWorkbook([] { return writerClaims("*.xlsx"); })) {
            return false;
        }
        if (!document) changeDirectory(modFile::GetFolder(target));
        WizardGuard guard;
        const std::string ext = vbstr::LCase(modFile::GetExtension(target));
        if (!search.empty())
            guard.form = chooseWizard(search, true, false);
        else if (!ext.empty())
            guard.form = chooseWizard("*" + ext, false, false);
        auto* wizard = dynamic_cast<ImportExportWizard*>(guard.form);
        if (!wizard) {
            ui::prompts().MsgBox("No export wizard writes the file '" + modFile::GetFileName(target) + "'.",
                                 ui::mb::OKOnly | ui::mb::Exclamation);
            return false;
        }
        auto names = std::make_shared<Collection>();
        names->Add(Variant(target));
        wizard->setFilenames(names);
        wizard->setLoadshapes(Loadshapes);
        wizard->ShowExport();
        // A cancelled or failed export wrote nothing: the caller must not go on as if it had.
        if (wizard->Cancelled()) return false;
        Path = target;
        if (!renamedTo.empty())
            ui::prompts().MsgBox("Excel files are written as .xlsx workbooks: the file was saved as \"" + renamedTo +
                                     "\".",
                                 ui::mb::OKOnly | ui::mb::Information);
        if (guard.form->Name() == NativeWizard) {
            d.CurrentFile = target;
            d.Changed = false;
            UpdateWindowTitle();
        }
        AddFileToRecentList(names);
        return true;
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
        return false;
    }
}

bool frmMDI::DownloadData() {
    Busy busy(*this);
    try {
        const auto& wizards = formreg::DownloadWizards().Entries();
        if (wizards.empty()) {
            ui::prompts().MsgBox("No download wizard is available in this version of Kestrabel.",
                                 ui::mb::OKOnly | ui::mb::Information);
            return false;
        }
        const formreg::Entry* pickerEntry = formreg::Dialogs().Find("frmWizardPicker");
        if (!pickerEntry) {
            NotAvailable("frmWizardPicker");
            return false;
        }
        WizardGuard picker{pickerEntry->create()};
        auto* p = dynamic_cast<protocol::WizardPickerMembers*>(picker.form);
        if (!p) throw RuntimeError(vberr::MemberNotFound);
        std::vector<std::string> names;
        for (const auto& e : wizards) names.push_back(e.name);
        p->setWizardCollection(names);
        picker.form->setCaption("Download Data From...");
        QPointer<ui::Form> alive(picker.form);
        picker.form->Show(1);
        if (!alive) {
            picker.form = nullptr;
            return false;
        }
        if (p->Cancelled()) return false;
        const formreg::Entry* chosen = formreg::DownloadWizards().Find(p->SelectedWizard());
        if (!chosen) return true;
        WizardGuard wizardForm{chosen->create()};
        auto* w = dynamic_cast<DownloadWizard*>(wizardForm.form);
        if (!w) throw RuntimeError(vberr::MemberNotFound);
        // While the download runs the wizard is not modal: only Exit is left.
        std::optional<CommandsHeld> held;
        QObject heldFor;  // the connection ends with held
        if (auto* dl = qobject_cast<DLWizard*>(wizardForm.form))
            connect(dl, &DLWizard::downloadRunning, &heldFor, [this, &held](bool on) {
                if (on && frame)
                    held.emplace(frame);
                else
                    held.reset();
            });
        w->ShowDownload();
        held.reset();
        ProfileSet got = w->Loadshapes();
        if (!w->Cancelled() && got.Count() > 0) modMain::AddProfiles(got);
        return true;
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
        return false;
    }
}

void frmMDI::OpenRecentFile(const std::string& path) {
    if (modFile::FileExistsChecked(path)) {
        OpenFiles(modCollection::SingleItemCollection(Variant(path)));
        return;
    }
    if (ui::prompts().MsgBox("That file no longer exists, or has been moved. Should I remove it from the file list?",
                             ui::mb::YesNo, "File not found!") != ui::mb::Yes)
        return;
    long i = modCollection::IndexOfItem(recentFileList_, Variant(path));
    if (i > 0) recentFileList_->Remove(i);
    UpdateRecentFileMenu();
}

void frmMDI::PrintDialog(bool setup) {
    ui::PrinterRequest r;
    r.title = setup ? "Page Setup" : "Print";
    r.cancelError = true;
    ui::prompts().ChoosePrinter(r);
}

void frmMDI::NotAvailable(const std::string& formName) {
    const formreg::FormInfo* info = formreg::Info(formName);
    std::string caption = info && *info->caption ? info->caption : formName;
    while (!caption.empty() && caption.back() == '.') caption.pop_back();
    ui::prompts().MsgBox("\"" + caption + "\" is not available in this version of Kestrabel.",
                         ui::mb::OKOnly | ui::mb::Information);
}

void frmMDI::ShowAbout() {
    auto* about = ui::Load<frmAbout>();
    QPointer<ui::Form> guard(about);
    about->Show(1);
    if (guard) ui::Unload(guard.data());
}

void frmMDI::CheckForUpdates() {
    const std::string& address = appSettings().UpdateAddress;
    if (address.empty()) {
        ui::prompts().MsgBox("No update server is configured.", ui::mb::OKOnly | ui::mb::Information);
        return;
    }
    // The check runs beside the window; choosing to download the new version
    // ends the program.
    QPointer<frmMDI> self(this);
    frmSoftwareUpdate::Start(address, false, true, [self](bool chosen) {
        if (chosen && self) ui::Unload(self.data());
    });
}

// ---------------------------------------------------------------- hand-off

void frmMDI::HandOffFile(const std::string& path, std::function<void()> handled) {
    if (busy_ > 0) {
        handedOver_.emplace_back(path, std::move(handled));
        return;
    }
    cmdFileOpen->setText(qs(path));
    cmdFileOpen->click();
    if (handled) handled();
}

// What was handed over during the work, now that it is over; with Exit agreed
// meanwhile the program closes instead, and says what it leaves unopened.
void frmMDI::openHandedOver() {
    auto files = std::move(handedOver_);
    handedOver_.clear();
    if (!exitAgreed_) {
        for (auto& [path, handled] : files) HandOffFile(path, std::move(handled));
        return;
    }
    if (files.empty()) return;
    std::string names;
    for (const auto& f : files) names += "\r\n\"" + f.first + "\"";
    ui::prompts().MsgBox("The program is closing: " + std::string(files.size() == 1 ? "this file" : "these files") +
                             ", handed over while data was downloaded or refreshed, " +
                             (files.size() == 1 ? "was" : "were") + " not opened:" + names,
                         ui::mb::OKOnly | ui::mb::Exclamation);
}

void frmMDI::cmdFileOpen_Click() {
    const std::string caption = cmdFileOpen->text().toStdString();
    if (caption == cmdFileOpen->objectName().toStdString()) return;
    std::error_code ec;
    // Only an existing regular file is opened; the user learns why anything else is not.
    if (std::filesystem::is_regular_file(caption, ec))
        OpenFiles(modCollection::SingleItemCollection(Variant(caption)));
    else if (std::filesystem::is_directory(caption, ec))
        ui::prompts().MsgBox("\"" + caption + "\" is a folder, not a file.", ui::mb::OKOnly | ui::mb::Exclamation);
    else
        ui::prompts().MsgBox("The file \"" + caption + "\" can not be found.", ui::mb::OKOnly | ui::mb::Exclamation);
    cmdFileOpen->setText("cmdFileOpen");
}
