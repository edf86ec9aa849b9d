// The main window's menu bar: every menu and item, with captions and shortcuts.
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <memory>

#include "app/shell/frmMDI.h"
#include "app/core/modCommand.h"
#include "app/document/FormRegistry.h"

namespace {

// One row of a menu table. The name becomes the action's object name, a caption of "-" asks for a
// separator, and an empty shortcut means none is set.
struct ItemSpec {
    const char* name;
    const char* caption;
    const char* shortcut;
};

}  // namespace

// Builds the bar top to bottom. Qt appends each entry, so the order of calls is the order on
// screen, and this is why plain items and submenus alternate below. Names matter as much as
// captions: later steps fetch entries with action(name), so an entry must be created before the
// line that hides, checks or connects it. Names ending in "(n)" form numbered groups counted from
// 0.
void frmMDI::buildMenus() {
    QMenuBar* bar = frame->menuBar();
    bar->setObjectName("mnuBar");
    // A null parent puts the menu on the bar itself. The name goes on both the QMenu and its
    // menuAction, so a submenu's entry in its parent carries a name just as a plain item does.
    auto menu = [&](QMenu* parent, const char* name, const char* caption) {
        QMenu* m = parent ? parent->addMenu(caption) : bar->addMenu(caption);
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        return m;
    };
    auto item = [&](QMenu* m, const char* name, const char* caption, const char* shortcut = "") {
        QAction* a;
        // The comparison is by content through std::string, since comparing two char pointers
        // would compare addresses. Separators are named too, which lets mnuEditBar0 be hidden
        // along with its neighbour.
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
        // The index advances only on a form of the wanted kind, so it is not the catalogue
        // position. With a catalogue of View, Tool, View, the views become (0) and (1). The
        // temporary name string lives until item returns, and setObjectName builds its own QString
        // from it.
        int i = 0;
        for (const formreg::FormInfo& f : formreg::Catalogue())
            if (f.kind == kind) item(m, (base + "(" + std::to_string(i++) + ")").c_str(), f.caption);
    };
    auto items = [&](QMenu* m, std::initializer_list<ItemSpec> list) {
        for (const auto& s : list) item(m, s.name, s.caption, s.shortcut);
    };
    // A "-" caption uses up an index like any other. In the Help list the first separator is (2),
    // so the updates item after it is (3), the number its handler is connected to below.
    auto indexed = [&](QMenu* m, const std::string& base, std::initializer_list<const char*> captions) {
        int i = 0;
        for (const char* c : captions) item(m, (base + "(" + std::to_string(i++) + ")").c_str(), c);
    };

    // File
    QMenu* file = menu(nullptr, "mnuFile", "&File");
    items(file, {{"mnuFileNew", "&New...", "Ctrl+N"}, {"mnuFileOpen", "&Open...", "Ctrl+O"}});
    mnuFileOpenRecent = menu(file, "mnuFileOpenRecent", "Open &Recent");
    // A hidden placeholder for index 0. UpdateRecentFileMenu numbers its entries from 1, so their
    // names do not clash with this one.
    item(mnuFileOpenRecent, "mnuFileOpenRecentSub(0)", "mnuFileOpenRecentSub(0)")->setVisible(false);
    // Kept as a member because UpdateRecentFileMenu inserts the file entries just before this
    // separator and hides it when there are none.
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
    // The separator is hidden with the print items below it, leaving mnuFileBar3 as the one line
    // between Save As and Exit.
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
    // Cut stays visible but greyed, unlike Undo, which is hidden together with its separator.
    action("mnuEditCut")->setEnabled(false);
    QMenu* pasteOther = menu(edit, "mnuEditPasteOther", "Paste Other");
    indexed(pasteOther, "mnuEditPasteOtherSub", {"Original Value(s)", "Interpolated Value(s)", "Missing Data"});
    // This submenu and the next carry on the numbering of the three items above, which took 0 to
    // 2. Adding a caption to that list would make its index collide with this (3).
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
    // Starts disabled and hidden, so the placeholder count in "+ 0 more..." is not seen.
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
    // The bound of 3 matches the three captions just added. A further display mode needs this
    // bound and the displayItems_ array checked as well.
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
    // Disabling the menuAction greys the entry in the Window menu, so the submenu cannot be opened
    // from there although its items exist.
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
    // The tick stands for "docked". dockPanes sets it from the clicked pane's state each time
    // before the menu opens.
    action("mnuDockSub(0)")->setCheckable(true);
    mnuPopup = new QMenu("Popup", this);
    mnuPopup->setObjectName("mnuPopup");
    // Indexes are written by hand here because items, separators and submenus share one series.
    // Each number must be used once, and inserting an entry in the middle means renumbering those
    // after it.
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
    // The separator takes index 7, so "Use default color" is (8) and "Other..." is (9).
    indexed(popupMenu(10, "Set Line Color"), "mnuPopupSetLineColorSub",
            {"Black", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "-", "Use default color", "Other..."});
    // The index is one less than the width: "1 pixel" is (0) and "10 pixels" is (9).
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
    // Built from the same catalogue and kind as the Tools menu, so mnuPopupToolsSub(n) and
    // mnuToolsSub(n) stand for the same form.
    captionsOf(popupMenu(22, "&Tools"), "mnuPopupToolsSub", formreg::Kind::Tool);
    // Hidden, not left out, so Copy and the entries after it keep their indexes.
    action("mnuPopupSub(0)")->setVisible(false);

    // Commands that live in the shell's own operations.
    auto on = [&](const char* name, auto fn) {
        connect(action(name), &QAction::triggered, this, [name, fn] { modCommand::Run(name, fn); });
    };
    // The same way out as the close box, which also ends the event loop.
    on("mnuFileExit", [this] { close(); });
    on("mnuFileOpenRecentClear", [this] {
        // A new collection replaces the old one instead of emptying it, so anyone still sharing
        // the old list, such as the caller that gave it to setRecentFileList, keeps its entries.
        recentFileList_ = std::make_shared<Collection>();
        UpdateRecentFileMenu();
    });
    on("mnuHelpSub(3)", [this] { CheckForUpdates(); });
}
