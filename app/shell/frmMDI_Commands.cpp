// The main window's commands: the wiring of every menu item, the states the
// menus recompute when they open (the toolbar runs the same tests), and the
// edit, view, line-style, preset, editor and window commands.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

#include "app/chart/modChart.h"
#include "app/chart/modFlexGrid.h"
#include "app/core/modCommand.h"
#include "app/core/modURL.h"
#include "app/document/CommandProtocols.h"
#include "app/document/FormRegistry.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "app/shell/AppSettings.h"
#include "app/shell/UserGuide.h"
#include "app/shell/frmMDI.h"
#include "app/shell/frmOptions.h"
#include "app/shell/frmSetFilterRules.h"
#include "app/shell/modForm.h"
#include "app/charttools/frmCopySpecial.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Toolbar.h"

namespace {

// Opens a page of the maker's web site (Settings\WebsiteAddress); without an
// address, says which setting names it.
void openWebsitePage(const std::string& document) {
    // Works on a copy, so the trimming and appending below leave the setting itself unchanged.
    std::string address = appSettings().WebsiteAddress;
    if (address.empty()) {
        ui::prompts().MsgBox("No web site address is configured. Enter the maker's web site as the setting "
                             "WebsiteAddress of section Settings.",
                             ui::mb::OKOnly | ui::mb::Information);
        return;
    }
    while (!address.empty() && address.back() == '/') address.pop_back();
    // Trailing slashes are trimmed because a page name passed in brings its own: an address ending
    // in two slashes still gets a single one before the page. An empty document opens the address
    // alone.
    address += document;
    if (!modURL::OpenURL(address))
        ui::prompts().MsgBox("The web browser could not be started for " + address + ".",
                             ui::mb::OKOnly | ui::mb::Exclamation);
}

// What the menus and the toolbar test, taken at one moment.
struct CommandState {
    bool any = false;    // the document holds a profile
    long sel = 0;        // selected and enabled
    long vis = 0;        // visible and enabled
    bool multi = false;  // multiple-profile mode
    bool editor = false; // the data editor is active and a profile is selected
    bool raw = false;    // the raw data view is active
    // True while frmViewDavivuZozar is the active view.
    bool energyPrint = false;
    // The clipboard holds non-empty text; pasting needs this and editor together.
    bool clipText = false;
    bool popupSet = false;  // a control was right-clicked
    // The class of the right-clicked control; all four stay false when there is none. popupList
    // also makes SetLineStyle address the active view instead of the selected profiles.
    bool popupChart = false, popupGrid = false, popupList = false, popupListView = false;
};

// Reads the document, the active view, the clipboard and the right-clicked control at the moment
// of the call and keeps nothing between calls. Whoever needs a state asks again, so a change in
// between shows at the next call.
CommandState commandState(const frmMDI& mdi) {
    CommandState s;
    const ProfileDocument& d = modMain::Document();
    s.any = d.Profiles.Count() > 0;
    s.sel = modMain::SelectedProfiles().Count();
    s.vis = modMain::VisibleProfiles().Count();
    s.multi = d.ShowMultiple;
    ui::Form* active = mdi.ActiveForm();
    // Without an active view the name is empty and matches none of the names compared below, which
    // leaves editor, raw and energyPrint false.
    const std::string name = active ? active->Name() : std::string();
    s.editor = name == "frmViewEdit" && s.sel > 0;
    s.raw = name == "frmViewRaw";
    s.energyPrint = name == "frmViewDavivuZozar";
    if (QClipboard* c = QApplication::clipboard()) s.clipText = !c->text().isEmpty();
    QWidget* source = modMain::PopupSource();
    s.popupSet = source != nullptr;
    // QObject::inherits compares class names at run time, so controls derived from these classes
    // count too. The names are plain strings: when a class is renamed or moved to another
    // namespace, the compiler will not point here.
    s.popupChart = source && source->inherits("chart::Chart2D");
    s.popupGrid = source && source->inherits("QTableView");
    s.popupListView = source && source->inherits("ui::ListView");
    s.popupList = source && source->inherits("QListWidget");
    return s;
}

// Runs a member of the active view when it offers it; else nothing happens.
// The active view's chart; null when it has none.
chart::Chart2D* activeChart(frmMDI& mdi) {
    // A dynamic_cast of a null pointer gives null, so the case of no active view needs no test of
    // its own.
    auto* c = dynamic_cast<protocol::ChartMember*>(mdi.ActiveForm());
    return c ? c->Chart() : nullptr;
}

// Member is the protocol interface a command needs. The cast settles two questions at once,
// whether a view is active and whether it offers that interface, so fn receives a valid reference
// or is not called.
template <class Member, class Fn>
void toActiveView(frmMDI& mdi, Fn&& fn) {
    if (auto* m = dynamic_cast<Member*>(mdi.ActiveForm())) fn(*m);
}

// Copies the remembered control in its default clipboard format; a beep when
// it cannot be copied.
void quickCopy(QWidget* source) {
    if (!source) {
        ui::prompts().Beep();
        return;
    }
    // The form is loaded for its copying routine and not shown here. Should it be destroyed during
    // QuickCopy, the QPointer reads null and Unload is skipped instead of being handed a dangling
    // pointer.
    auto* copier = ui::Load<frmCopySpecial>();
    QPointer<ui::Form> guard(copier);
    copier->QuickCopy(frmCopySpecial::Source{source, nullptr});
    if (guard) ui::Unload(guard.data());
}

}  // namespace

// ---------------------------------------------------------------- wiring

void frmMDI::connectCommands() {
    // Ties one menu item to its routine and runs that routine through modCommand::Run under the
    // item's name. The lambda copies name and fn because both parameters are gone by the time the
    // item is clicked. It listens to triggered, which Qt does not emit for setChecked, so the
    // check marks set by the update routines start no command.
    auto on = [&](const std::string& name, std::function<void()> fn) {
        QAction* a = action(name);
        // A name wired below that has no menu item stops the wiring here, before a null action
        // reaches connect.
        if (!a) throw std::logic_error("no menu item " + name);
        connect(a, &QAction::triggered, this, [name, fn] { modCommand::Run(name, fn); });
    };
    // aboutToShow comes before the menu is drawn, so its states are recomputed in time to be seen.
    // The lambda keeps name as a bare pointer, which holds because the calls below pass string
    // literals.
    auto onMenu = [&](const char* name, void (frmMDI::*update)()) {
        auto* m = findChild<QMenu*>(name);
        connect(m, &QMenu::aboutToShow, this, [this, name, update] { modCommand::Run(name, [&] { (this->*update)(); }); });
    };
    onMenu("mnuFile", &frmMDI::UpdateFileMenu);
    onMenu("mnuEdit", &frmMDI::UpdateEditMenu);
    onMenu("mnuView", &frmMDI::UpdateViewMenu);
    onMenu("mnuShow", &frmMDI::UpdateShowMenu);
    onMenu("mnuTools", &frmMDI::UpdateToolsMenu);
    onMenu("mnuWindow", &frmMDI::UpdateWindowMenu);
    onMenu("mnuHelp", &frmMDI::UpdateHelpMenu);
    onMenu("mnuPopup", &frmMDI::UpdatePopupMenu);

    // File
    on("mnuFileNew", [this] { ClearData(); });
    on("mnuFileOpen", [this] { OpenFiles(nullptr); });
    on("mnuFileDownload", [this] { DownloadData(); });
    on("mnuFileSave", [this] { SaveFile(ProfilesToSave(), modMain::Document().CurrentFile); });
    // Save passes the document's CurrentFile, Save As an empty path. The path is a local of the
    // command, so it is gone when the command ends.
    on("mnuFileSaveAs", [this] {
        std::string path;
        SaveFile(ProfilesToSave(), path);
    });
    on("mnuFilePrint", [this] { PrintDialog(false); });
    on("mnuFilePrintSetup", [this] { PrintDialog(true); });

    // Edit
    on("mnuEditUndo", [] { ui::prompts().MsgBox("Undo is not yet implemented.", ui::mb::OKOnly); });
    on("mnuEditCut", [] { ui::prompts().Beep(); });
    on("mnuEditCopy", [this] { EditCopy(); });
    on("mnuEditCopySpecial", [this] { EditCopySpecial(); });
    on("mnuEditPaste", [this] { toActiveView<protocol::EditCommands>(*this, [](auto& v) { v.EditPaste(); }); });
    // i is captured by value, which gives each item its own number: mnuEditPasteNextSub(2) calls
    // EditPasteNext(2) although the loop ended long before the click.
    for (int16_t i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        on("mnuEditPasteOtherSub(" + n + ")",
           [this, i] { toActiveView<protocol::EditCommands>(*this, [i](auto& v) { v.EditPasteOther(i); }); });
        on("mnuEditPastePreviousSub(" + n + ")",
           [this, i] { toActiveView<protocol::EditCommands>(*this, [i](auto& v) { v.EditPastePrevious(i); }); });
        on("mnuEditPasteNextSub(" + n + ")",
           [this, i] { toActiveView<protocol::EditCommands>(*this, [i](auto& v) { v.EditPasteNext(i); }); });
    }
    on("mnuEditDuplicate", [this] { DuplicateSelected(); });
    on("mnuEditDelete", [this] { DeleteSelected(); });
    for (int16_t i = 0; i < 2; ++i)
        on("mnuEditClipSub(" + std::to_string(i) + ")",
           [this, i] { toActiveView<protocol::EditCommands>(*this, [i](auto& v) { v.EditClip(i); }); });
    on("mnuEditScale", [this] { toActiveView<protocol::EditCommands>(*this, [](auto& v) { v.EditScale(); }); });
    on("mnuEditOffset", [this] { toActiveView<protocol::EditCommands>(*this, [](auto& v) { v.EditOffset(); }); });
    for (int16_t i = 0; i < 5; ++i)
        on("mnuEditSelectEntireSub(" + std::to_string(i) + ")",
           [this, i] { toActiveView<protocol::EditCommands>(*this, [i](auto& v) { v.EditSelectEntire(i); }); });
    // The number chooses what SelectProfile does: 1 selects all profiles, 2 the visible ones, 0
    // none, and -1 inverts the selection.
    on("mnuEditSelectAll", [] { modMain::SelectProfile(Variant(""), 1, nullptr); });
    on("mnuEditSelectVisible", [] { modMain::SelectProfile(Variant(""), 2, nullptr); });
    on("mnuEditSelectNone", [] { modMain::SelectProfile(Variant(""), 0, nullptr); });
    on("mnuEditInvertSelection", [] { modMain::SelectProfile(Variant(""), -1, nullptr); });

    // View
    const std::vector<std::string>& views = formreg::Views().Order();
    // The position in the registry's order is the item's number, so the menu must hold an item for
    // each registered view, or the wiring throws. The view's name is stored now, and the click
    // opens it by that name.
    for (size_t i = 0; i < views.size(); ++i) {
        const std::string name = views[i];
        on("mnuViewNewSub(" + std::to_string(i) + ")", [this, name] { OpenViewByName(name); });
    }
    // UpdateViewMenu holds the same list. Both must keep the same order, or an item would show the
    // check mark of one pane and switch another.
    const char* paneKeys[] = {"QV_PROFILELIST", "QV_HIGHLIGHT", "QV_LEGEND", "QV_GRAPHTOOLS"};
    for (int i = 0; i < 4; ++i) {
        const std::string key = paneKeys[i];
        on("mnuViewSub(" + std::to_string(i) + ")", [this, key] { setPaneVisible(key, !PaneVisible(key)); });
    }
    on("mnuViewZoomIn", [this] { toActiveView<protocol::ZoomCommands>(*this, [](auto& v) { v.ZoomIn(); }); });
    on("mnuViewZoomOut", [this] { toActiveView<protocol::ZoomCommands>(*this, [](auto& v) { v.ZoomOut(); }); });
    on("mnuViewZoomUndo", [this] { toActiveView<protocol::ZoomCommands>(*this, [](auto& v) { v.ZoomUndo(); }); });
    // Items 0, 1 and 2 pass the masks 1, 2 and 7 in that order.
    const int32_t axes[] = {1, 2, 7};
    for (int i = 0; i < 3; ++i) {
        const int32_t a = axes[i];
        on("mnuViewAutoscaleSub(" + std::to_string(i) + ")",
           [this, a] { toActiveView<protocol::AutoscaleMember>(*this, [this, a](auto& v) {
               // A fresh, modifiable copy for each click, so nothing the view does to the mask
               // carries over to the next one.
               int32_t mask = a;
               v.Autoscale(activeChart(*this), mask);
           }); });
    }
    on("mnuViewSetScale", [this] {
        toActiveView<protocol::SetScaleMember>(*this, [this](auto& v) {
            int32_t asked = 0;  // the view asks the user for the ranges
            v.SetScale(activeChart(*this), asked);
        });
    });
    on("mnuViewStop", [] { ui::prompts().MsgBox("Stop is not yet implemented.", ui::mb::OKOnly); });
    on("mnuViewRefresh", [this] { RefreshAll(); });
    on("mnuViewAutoRefresh", [] { modMain::AutoRefresh(!modMain::AutoRefresh()); });

    // Show
    on("mnuShowSingle", [] { modMain::ShowMultiple(false); });
    on("mnuShowMultiple", [] { modMain::ShowMultiple(true); });
    // The number chooses what ShowProfile does: 1 shows all profiles, 0 none, 2 the selected ones,
    // -2 hides the selected ones and -1 the others. The popup menu uses the same codes.
    on("mnuShowAll", [] { modMain::ShowProfile(Variant(""), 1, nullptr); });
    on("mnuShowNone", [] { modMain::ShowProfile(Variant(""), 0, nullptr); });
    on("mnuShowSelected", [] { modMain::ShowProfile(Variant(""), 2, nullptr); });
    on("mnuShowHideSelected", [] { modMain::ShowProfile(Variant(""), -2, nullptr); });
    on("mnuShowHideOthers", [] { modMain::ShowProfile(Variant(""), -1, nullptr); });
    on("mnuShowSetFilterRules", [] { frmSetFilterRules::SetFilterRules(); });
    on("mnuShowFilter", [] { modMain::FilterProfiles(!modMain::FilterProfiles()); });

    // Tools
    const std::vector<std::string>& tools = formreg::Tools().Order();
    // One registered tool feeds two items with the same number, one in the Tools menu and one in
    // the popup menu.
    for (size_t i = 0; i < tools.size(); ++i) {
        const std::string name = tools[i];
        on("mnuToolsSub(" + std::to_string(i) + ")", [this, name] { OpenTool(name); });
        on("mnuPopupToolsSub(" + std::to_string(i) + ")", [this, name] { OpenTool(name); });
    }
    on("mnuToolsEditHolidays", [this] { OpenEditor("frmEditHolidays"); });
    on("mnuToolsEditCurtailments", [this] { OpenEditor("frmEditCurtailments"); });
    on("mnuToolsEditSeasons", [this] { OpenEditor("frmEditSeasons"); });
    on("mnuToolsOptions", [this] { ShowOptions(); });

    // Window
    for (int i = 0; i < 3; ++i) on("mnuWindowDisplaySub(" + std::to_string(i) + ")", [this, i] { setWindowDisplayMode(i); });
    // Translates item numbers into the codes of ArrangeWindows: item 0 stacks the windows one
    // above the other (1), item 1 puts them side by side (2), item 2 cascades them (0) and item 3
    // lines up the minimised ones (3).
    const int arrange[] = {1, 2, 0, 3};
    for (int i = 0; i < 4; ++i) {
        const int code = arrange[i];
        on("mnuWindowSub(" + std::to_string(i) + ")", [this, code] { ArrangeWindows(code); });
    }

    // Help
    // Without a web site the help is the user guide installed with the program.
    on("mnuHelpSub(0)", [this] {
        // With an address set, the first test already decides and the user guide is not tried.
        // Without one the guide is shown; if that returns false, openWebsitePage still runs and
        // tells the user which setting is empty.
        if (!appSettings().WebsiteAddress.empty() || !userguide::Show(this)) openWebsitePage("/Kestrabel_Help.html");
    });
    on("mnuHelpSub(1)", [] { openWebsitePage(""); });
    on("mnuHelpSub(5)", [this] { ShowAbout(); });

    // Popup
    on("mnuPopupSub(0)", [] { ui::prompts().Beep(); });
    on("mnuPopupSub(1)", [this] { EditCopy(); });
    on("mnuPopupSub(2)", [this] { EditCopySpecial(); });
    on("mnuPopupSub(3)", [this] { toActiveView<protocol::EditCommands>(*this, [](auto& v) { v.EditPaste(); }); });
    on("mnuPopupSub(4)", [this] { DeleteSelected(); });
    on("mnuPopupSub(6)", [] { modMain::ShowProfile(Variant(""), 1, nullptr); });
    on("mnuPopupSub(7)", [] { modMain::ShowProfile(Variant(""), -2, nullptr); });
    on("mnuPopupSub(8)", [] { modMain::ShowProfile(Variant(""), -1, nullptr); });
    // Items 0 to 6 hand these numbers to SetLineStyle as they are. Item 8 sends -2, which stands
    // for the palette colour, and item 9 sends what the user picks.
    const int32_t colours[] = {0, 255, 65280, 65535, 16711680, 16711935, 16776960};
    for (int i = 0; i < 7; ++i) {
        const int32_t c = colours[i];
        on("mnuPopupSetLineColorSub(" + std::to_string(i) + ")", [this, c] { SetLineStyle(0, c); });
    }
    on("mnuPopupSetLineColorSub(8)", [this] { SetLineStyle(0, -2); });
    on("mnuPopupSetLineColorSub(9)", [this] {
        uint32_t colour = 0;
        // When the dialog returns false, no line colour is touched.
        if (!ui::prompts().ChooseColor(colour, "Set Line Color")) return;
        SetLineStyle(0, static_cast<int32_t>(colour));
    });
    // Items count from 0 and widths from 1: item 0 sets width 1, item 9 width 10. The two pattern
    // loops below shift by one in the same way.
    for (int i = 0; i < 10; ++i)
        on("mnuPopupSetLineWidthSub(" + std::to_string(i) + ")", [this, i] { SetLineStyle(1, i + 1); });
    for (int i = 0; i < 7; ++i)
        on("mnuPopupSetLinePatternSub(" + std::to_string(i) + ")", [this, i] { SetLineStyle(2, i + 1); });
    for (int i = 0; i < 17; ++i)
        on("mnuPopupSetFillPatternSub(" + std::to_string(i) + ")", [this, i] { SetLineStyle(3, i + 1); });
    // Style 4 resets the line; its value argument is not used.
    on("mnuPopupSub(15)", [this] { SetLineStyle(4, 0); });
    // Wires an item to a chart routine. The chart is looked up at the click and not now, since it
    // depends on which control was right-clicked. If that control is no Chart2D the command ends
    // silently. Group, series and point are taken by reference, so each click starts with its own
    // zeros.
    auto onChart = [&](const char* name, void (*routine)(chart::Chart*, int32_t&, int32_t&, int32_t&)) {
        on(name, [routine] {
            auto* c = qobject_cast<chart::Chart2D*>(modMain::PopupSource());
            if (!c) return;
            int32_t group = 0, series = 0, point = 0;
            routine(c, group, series, point);
        });
    };
    onChart("mnuPopupSub(17)", &modChart::AddChartLabel);
    onChart("mnuPopupSub(18)", &modChart::RemoveChartLabel);
    onChart("mnuPopupSub(20)", &modChart::ShowSeriesSummary);

    // Toolbar drop-downs.
    connect(tbToolbar[2]->Action("CROP")->menu(), &QMenu::aboutToShow, this,
            [this] { modCommand::Run("tbToolbar.CROP", [this] { UpdateCropMenu(); }, kToolbarErrorSeparator); });
    // The key of the chosen entry carries the whole request, for example LINEWIDTH3; RunPreset
    // takes both the operation and its value from that text.
    connect(tbToolbar[2], &ui::Toolbar::ButtonMenuClick, this, [this](const QString&, const QString& key) {
        modCommand::Run("tbToolbar." + key.toStdString(), [this, key] { RunPreset(key.toStdString()); },
                        kToolbarErrorSeparator);
    });
    // The editor and raw states depend on the active view, so a change of window must renew them.
    // UpdateToolbar renews the menus as well.
    connect(mdiArea, &QMdiArea::subWindowActivated, this, [this] { modCommand::Quietly("frmMDI", [this] { UpdateToolbar(); }); });
}

// ---------------------------------------------------------------- menu states

void frmMDI::UpdateFileMenu() {
    const CommandState s = commandState(*this);
    for (const char* n : {"mnuFileNew", "mnuFileOpen", "mnuFileOpenRecent", "mnuFileDownload", "mnuFilePrintSetup",
                          "mnuFileExit"})
        action(n)->setEnabled(true);
    for (const char* n : {"mnuFileSave", "mnuFileSaveAs", "mnuFilePrint"}) action(n)->setEnabled(s.any);
}

void frmMDI::UpdateEditMenu() {
    const CommandState s = commandState(*this);
    action("mnuEditUndo")->setEnabled(false);
    action("mnuEditCut")->setEnabled(false);
    // Follows the two paths of EditCopy: the data editor copies for itself, otherwise the
    // right-clicked control is copied.
    action("mnuEditCopy")->setEnabled(s.popupSet || s.editor);
    action("mnuEditCopySpecial")->setEnabled(s.popupSet);
    action("mnuEditPaste")->setEnabled(s.clipText && s.editor);
    for (const char* n : {"mnuEditPasteOther", "mnuEditClip", "mnuEditScale", "mnuEditOffset", "mnuEditSelectEntire"})
        action(n)->setEnabled(s.editor);
    action("mnuEditDuplicate")->setEnabled(s.sel > 0);
    action("mnuEditDelete")->setEnabled(s.sel > 0);
    // These four need multiple-profile mode as well as something to act on. With five visible
    // profiles and none selected, Select All and Select Visible are offered, Select None and
    // Invert Selection are not.
    action("mnuEditSelectAll")->setEnabled(s.multi && s.any);
    action("mnuEditSelectNone")->setEnabled(s.multi && s.sel > 0);
    action("mnuEditSelectVisible")->setEnabled(s.multi && s.vis > 0);
    action("mnuEditInvertSelection")->setEnabled(s.multi && s.sel > 0);
}

void frmMDI::UpdateViewMenu() {
    const CommandState s = commandState(*this);
    action("mnuViewNew")->setEnabled(true);
    const char* paneKeys[] = {"QV_PROFILELIST", "QV_HIGHLIGHT", "QV_LEGEND", "QV_GRAPHTOOLS"};
    for (int i = 0; i < 4; ++i) {
        QAction* a = action("mnuViewSub(" + std::to_string(i) + ")");
        a->setEnabled(true);
        a->setCheckable(true);
        // Read from the pane at each opening, so the mark is right even when the pane was shown or
        // hidden by other means than this item.
        a->setChecked(PaneVisible(paneKeys[i]));
    }
    // A raw view without a visible profile has nothing to zoom, so both conditions must hold.
    const bool rawShown = s.raw && s.vis > 0;
    for (const char* n : {"mnuViewZoomIn", "mnuViewZoomOut", "mnuViewZoomUndo", "mnuViewAutoscale"})
        action(n)->setEnabled(rawShown);
    action("mnuViewSetScale")->setEnabled((s.raw || s.energyPrint) && s.vis > 0);
    action("mnuViewStop")->setEnabled(false);
    action("mnuViewRefresh")->setEnabled(s.any);
    QAction* autoRefresh = action("mnuViewAutoRefresh");
    autoRefresh->setEnabled(s.any);
    autoRefresh->setCheckable(true);
    // While the document is empty the item is disabled and shows no mark, even if auto refresh is
    // switched on.
    autoRefresh->setChecked(modMain::AutoRefresh() && s.any);
}

void frmMDI::UpdateShowMenu() {
    const CommandState s = commandState(*this);
    auto set = [&](const char* n, bool enabled) { action(n)->setEnabled(enabled); };
    // setCheckable has to come first, because a QAction that is not checkable takes no check mark.
    auto check = [&](const char* n, bool checked) {
        action(n)->setCheckable(true);
        action(n)->setChecked(checked);
    };
    set("mnuShowSingle", s.any);
    // This mark and the next come from the same flag, one negated, so exactly one of the two modes
    // is checked.
    check("mnuShowSingle", !s.multi);
    set("mnuShowMultiple", s.any);
    check("mnuShowMultiple", s.multi);
    set("mnuShowAll", s.multi && s.any);
    set("mnuShowNone", s.multi && s.any);
    set("mnuShowSelected", s.multi && s.sel > 0);
    set("mnuShowHideSelected", s.multi && s.sel > 0);
    set("mnuShowHideOthers", s.multi && s.sel > 0 && s.sel < s.vis);
    set("mnuShowFilter", s.any);
    check("mnuShowFilter", modMain::FilterProfiles());
    set("mnuShowSetFilterRules", s.any);
}

void frmMDI::UpdateToolsMenu() {
    const CommandState s = commandState(*this);
    // Walks the same registry order as connectCommands, which keeps item i and tool i together.
    for (size_t i = 0; i < formreg::Tools().Order().size(); ++i)
        action("mnuToolsSub(" + std::to_string(i) + ")")->setEnabled(s.sel > 0);
    for (const char* n : {"mnuToolsEditHolidays", "mnuToolsEditCurtailments", "mnuToolsEditSeasons", "mnuToolsOptions"})
        action(n)->setEnabled(true);
}

void frmMDI::UpdateWindowMenu() {
    for (int i = 0; i < 3; ++i) action("mnuWindowDisplaySub(" + std::to_string(i) + ")")->setEnabled(true);
    action("mnuWindowArrangement")->setEnabled(false);
    // The four arrange items are offered in display mode 1 alone; in the other modes they stay
    // disabled.
    const bool separate = WindowDisplayMode() == 1;
    for (int i = 0; i < 4; ++i) action("mnuWindowSub(" + std::to_string(i) + ")")->setEnabled(separate);
}

void frmMDI::UpdateHelpMenu() {
    for (int i : {0, 1, 3, 5}) action("mnuHelpSub(" + std::to_string(i) + ")")->setEnabled(true);
}

void frmMDI::UpdatePopupMenu() {
    const CommandState s = commandState(*this);
    auto item = [&](int i) { return action("mnuPopupSub(" + std::to_string(i) + ")"); };
    // Visible items by the kind of control right-clicked.
    item(0)->setVisible(false);
    // Items are shown and hidden in whole ranges, so 5, 9, 14, 16, 19 and 21 come and go with
    // their neighbours although they get no enabled state below. With only popupChart set, items 1
    // to 22 appear; with only popupGrid set, items 1 to 8.
    for (int i = 1; i <= 4; ++i) item(i)->setVisible(true);
    for (int i = 5; i <= 8; ++i) item(i)->setVisible(!s.popupList);
    for (int i = 9; i <= 15; ++i) item(i)->setVisible(!s.popupGrid);
    for (int i = 16; i <= 20; ++i) item(i)->setVisible(s.popupChart);
    for (int i = 21; i <= 22; ++i) item(i)->setVisible(s.popupChart || s.popupListView);
    // Enabled items.
    item(0)->setEnabled(false);
    // Items 1 to 3 run the same commands as Copy, Copy Special and Paste of the Edit menu, so
    // their tests must stay equal to those in UpdateEditMenu.
    item(1)->setEnabled(s.popupSet || s.editor);
    item(2)->setEnabled(s.popupSet);
    item(3)->setEnabled(s.clipText && s.editor);
    item(4)->setEnabled(s.sel > 0);
    item(6)->setEnabled(s.multi && s.any);
    item(7)->setEnabled(s.multi && s.sel > 0);
    // Unlike the Show menu's item this one does not also ask for a selected profile.
    item(8)->setEnabled(s.multi && s.sel < s.vis);
    // In a list the style goes to the active view, so no profile has to be selected there.
    // Elsewhere it is written to the selected profiles and needs at least one.
    const bool styles = s.sel > 0 || s.popupList;
    for (int i : {10, 11, 12, 13, 15}) item(i)->setEnabled(styles);
    for (int i : {17, 18, 20}) item(i)->setEnabled(s.popupChart);
    item(22)->setEnabled(s.sel > 0);
}

// Renews the menus of the menu bar together. The popup menu and the crop drop-down are left out;
// they are recomputed when they open.
void frmMDI::UpdateMenus() {
    UpdateFileMenu();
    UpdateEditMenu();
    UpdateViewMenu();
    UpdateShowMenu();
    UpdateToolsMenu();
    UpdateWindowMenu();
    UpdateHelpMenu();
}

void frmMDI::UpdateCropMenu() {
    QAction* visible = tbToolbar[2]->Action("CROP")->menu()->findChild<QAction*>("CROPVISIBLE");
    const ui::Form* active = ActiveForm();
    // Cropping to the visible range takes its dates from the x axis of the raw view, so that view
    // must be active. A parametric plot rules the entry out as well.
    visible->setEnabled(active && active->Name() == "frmViewRaw" && !modMain::ParametricPlot());
}

bool frmMDI::UpdateToolbar() {
    const CommandState s = commandState(*this);
    auto set = [&](int bar, const std::string& key, bool enabled) { tbToolbar[bar]->setButtonEnabled(key, enabled); };
    for (const char* k : {"NEW", "OPEN", "DOWNLOAD", "PROFILELIST", "HIGHLIGHT", "LEGEND", "GRAPHTOOLS"}) set(0, k, true);
    for (const char* k : {"SAVE", "PRINT", "REFRESH", "AUTOREFRESH"}) set(0, k, s.any);
    // Stop has nothing to stop; the View menu's item is disabled as well.
    set(0, "STOP", false);
    set(0, "CUT", false);
    set(0, "COPY", s.popupSet || s.editor);
    set(0, "PASTE", s.clipText && s.editor);
    set(0, "DUPLICATE", s.sel > 0);
    set(0, "DELETE", s.sel > 0);
    tbToolbar[0]->setValue("AUTOREFRESH", modMain::AutoRefresh() ? 1 : 0);
    // Buttons count from 1, so ButtonCount itself is the last index. States are set by key, hence
    // a button without one is passed over.
    for (int i = 1; i <= tbToolbar[1]->ButtonCount(); ++i)
        if (!tbToolbar[1]->ButtonKey(i).empty()) set(1, tbToolbar[1]->ButtonKey(i), true);
    // The toolbar knows a tool by the key in its FormInfo, not by its form name. A tool without a
    // FormInfo is skipped.
    for (const std::string& tool : formreg::Tools().Order())
        if (const formreg::FormInfo* info = formreg::Info(tool)) set(2, info->key, s.sel > 0);
    // The menus' shortcuts act on the states their items show.
    UpdateMenus();
    return true;
}

// ---------------------------------------------------------------- commands

void frmMDI::EditCopy() {
    // The interface alone is not enough: another view that offers EditCommands still goes on to
    // quickCopy, because only frmViewEdit copies its own content here.
    if (auto* editor = dynamic_cast<protocol::EditCommands*>(ActiveForm());
        editor && ActiveForm()->Name() == "frmViewEdit") {
        editor->EditCopy();
        return;
    }
    quickCopy(modMain::PopupSource());
}

void frmMDI::EditCopySpecial() {
    const formreg::Entry* e = formreg::Dialogs().Find("frmCopySpecial");
    if (!e) {
        NotAvailable("frmCopySpecial");
        return;
    }
    ui::Form* dialog = e->create();
    QPointer<ui::Form> guard(dialog);
    // The source must be set before Show, since once Show returns the dialog is only unloaded. The
    // QPointer covers a dialog that was destroyed while it was open.
    if (auto* d = dynamic_cast<protocol::ObjectToCopyMember*>(dialog)) d->setObjectToCopy(modMain::PopupSource());
    dialog->Show(1);
    if (guard) ui::Unload(guard.data());
}

void frmMDI::DuplicateSelected() {
    if (NoProfileSelected(true)) return;
    const ProfileSet selected = modMain::SelectedProfiles();
    // CopyProfile is told to prompt only for a single profile: one selected gives true, three
    // selected give false for each of them.
    const bool prompt = selected.Count() == 1;
    ProfileSet copies;
    for (const auto& p : selected)
        if (auto copy = modLoadshape::CopyProfile(*p, prompt, false)) copies.Add(copy);
    // The copies are added in one call after the loop, so AddProfiles runs once however many there
    // are, and not at all when each copy came back null.
    if (copies.Count() > 0) modMain::AddProfiles(copies);
}

void frmMDI::DeleteSelected() {
    if (NoProfileSelected(true)) return;
    modMain::RemoveProfiles(modMain::SelectedProfiles());
}

// Applies one style, chosen by what: 0 colour, 1 width, 2 line pattern, 3 fill pattern, 4 reset.
// After a right-click in a list the active view receives it and the profiles stay as they are;
// otherwise it is written to the selected profiles and broadcast.
void frmMDI::SetLineStyle(int what, int32_t value) {
    if (commandState(*this).popupList) {
        ui::Form* view = ActiveForm();
        // The fill pattern has an interface of its own, so a view may offer line styles without
        // it. A view lacking the interface asked for ignores the command.
        if (what == 3) {
            if (auto* v = dynamic_cast<protocol::SetFillPatternMember*>(view)) v->SetFillPattern(value);
        } else if (auto* v = dynamic_cast<protocol::LineStyleCommands*>(view)) {
            if (what == 0) v->SetLineColor(value);
            if (what == 1) v->SetLineWidth(value);
            if (what == 2) v->SetLinePattern(value);
            if (what == 4) v->ResetLineSettings();
        }
        return;
    }
    const ProfileSet selected = modMain::SelectedProfiles();
    if (selected.Count() == 0) return;
    // -2: the palette colour of the profile's place in the document.
    const ProfileDocument& d = modMain::Document();
    // Finds the profile's 1-based place by comparing pointers, then wraps it over palette entries
    // 1 to 8. The 8th profile gives (8 - 1) % 8 + 1 = 8, the 9th gives 1 again, the 10th gives 2.
    // A profile not found in the document counts as the first.
    auto paletteColour = [&](const clsLoadshape* p) {
        long n = 1;
        for (long i = 1; i <= d.Profiles.Count(); ++i)
            if (d.Profiles.Item(i).get() == p) n = i;
        return d.Palette[static_cast<size_t>((n - 1) % 8 + 1)];
    };
    // The set holds pointers, so these assignments reach the profiles themselves although the set
    // is const.
    for (const auto& p : selected) {
        switch (what) {
        // -2 is resolved here, for each profile by its own place. The profile stores the colour
        // found, which therefore does not follow when its place changes later.
        case 0: p->LineColor = value == -2 ? paletteColour(p.get()) : value; break;
        case 1: p->LineWidth = value; break;
        case 2: p->LinePattern = value; break;
        case 4:
            p->LineColor = paletteColour(p.get());
            p->LinePattern = 2;
            p->LineWidth = 1;
            break;
        default: break;  // a profile keeps no fill pattern
        }
    }
    // One broadcast for the whole selection, sent after the last profile has its new style.
    modMain::BroadcastUpdateData(selected, nullptr, true);
}

// Runs one toolbar preset, recognised by its key. The branches are tried in turn and the matching
// one returns; a key that fits none of them does nothing.
void frmMDI::RunPreset(const std::string& key) {
    if (NoProfileSelected(true)) return;
    // The visible range of an active raw data view.
    double start = 0, end = 0;
    // Start and end stay 0 unless a raw view with a chart is active. The axis limits are chart
    // values, so the time scale converts them to dates. Of the presets below only CROPVISIBLE uses
    // them.
    if (ui::Form* active = ActiveForm(); active && active->Name() == "frmViewRaw") {
        if (auto* c = dynamic_cast<protocol::ChartMember*>(active); c && c->Chart()) {
            chart::Axis& x = c->Chart()->ChartArea().Axes(1);
            start = x.TimeScale().ValueToDate(x.Min());
            end = x.TimeScale().ValueToDate(x.Max());
        }
    }
    const ProfileSet selection = modMain::SelectedProfiles();
    if (key == "LINECOLOR") {
        // The dialog starts on the first profile's colour, or black for a palette colour.
        const int32_t first = selection.Item(1)->LineColor;
        // NoProfileSelected has already ended the command for an empty selection, so a first
        // profile exists. The marker -2 is no colour the dialog could start on and is replaced by
        // 0.
        uint32_t colour = first != -2 ? static_cast<uint32_t>(first) : 0;
        if (ui::prompts().ChooseColor(colour, "Set Line Color")) SetLineStyle(0, static_cast<int32_t>(colour));
        return;
    }
    // Only the last character is read as the width, so LINEWIDTH3 gives '3' - '0' = 3 and the keys
    // can carry one digit.
    if (key.rfind("LINEWIDTH", 0) == 0) {
        SetLineStyle(1, key.back() - '0');
        return;
    }
    // The tool presets: run by the tool's form without its dialog.
    auto withTool = [&](const std::string& tool, auto&& run) {
        // Creates the tool's form, lets run work on it and unloads it on both ways out. An
        // exception is passed on after the unloading, so the failure still reaches
        // modCommand::Run. The QPointer keeps a form already destroyed by run from being unloaded
        // again.
        const formreg::Entry* e = formreg::Tools().Find(tool);
        if (!e) {
            NotAvailable(tool);
            return;
        }
        ui::Form* f = e->create();
        QPointer<ui::Form> guard(f);
        try {
            run(f);
        } catch (...) {
            if (guard) ui::Unload(guard.data());
            throw;
        }
        if (guard) ui::Unload(guard.data());
    };
    struct Crop {
        const char* key;
        int16_t method;
    };
    for (const Crop& c : {Crop{"CROPVISIBLE", 0}, {"CROPHIGHLIGHTED", 1}, {"CROPOVERLAP", 6}, {"CROPMISSING", 2},
                          {"CROPZERO", 3}}) {
        if (key != c.key) continue;
        // Method 0 is the crop to the visible range and gets the two dates; the other methods get
        // 0 for both.
        const bool dates = c.method == 0;
        withTool("frmToolCrop", [&](ui::Form* f) {
            // A form registered under the tool's name but without the preset interface raises an
            // error instead of passing over the command silently.
            auto* t = dynamic_cast<protocol::CropPreset*>(f);
            if (!t) throw RuntimeError(vberr::MemberNotFound);
            t->Crop(selection, c.method, dates ? start : 0, dates ? end : 0);
        });
        return;
    }
    if (key.rfind("RESAMPLE", 0) == 0) {
        // RESAMPLE has eight characters, so RESAMPLE15 leaves "15" and a rate of 15. std::stoi
        // throws when no number follows.
        const int32_t rate = std::stoi(key.substr(8));
        withTool("frmToolResample", [&](ui::Form* f) {
            auto* t = dynamic_cast<protocol::ResamplePreset*>(f);
            if (!t) throw RuntimeError(vberr::MemberNotFound);
            t->Resample(selection, rate);
        });
        return;
    }
    // The order is significant: the position plus one is the operation number given to Aggregate,
    // so COMPUTEMIN sends 1, COMPUTEAVG 3 and COMPUTEWTOT 6.
    const char* ops[] = {"COMPUTEMIN", "COMPUTEMAX", "COMPUTEAVG", "COMPUTETOT", "COMPUTEWAVG", "COMPUTEWTOT"};
    for (int32_t i = 0; i < 6; ++i) {
        if (key != ops[i]) continue;
        withTool("frmToolProfileMath", [&](ui::Form* f) {
            auto* t = dynamic_cast<protocol::AggregatePreset*>(f);
            if (!t) throw RuntimeError(vberr::MemberNotFound);
            t->Aggregate(selection, i + 1, true, false);
        });
        return;
    }
}

bool frmMDI::ShowEditor(const std::string& name) {
    // ShowDialog answers three ways: below 0 the dialog is not available and the user is told, 0
    // gives false, and above 0 gives true, on which OpenEditor refreshes the views.
    const int shown = formreg::ShowDialog(name);
    if (shown < 0) NotAvailable(name);
    return shown > 0;
}

void frmMDI::OpenEditor(const std::string& name) {
    // Every view recomputes with the new calendar; the data did not change.
    if (ShowEditor(name)) modMain::BroadcastUpdateData(modMain::Document().Profiles, this, false);
}

void frmMDI::ShowOptions() {
    auto* options = ui::Load<frmOptions>();
    // The dialog may be gone once Show returns; the QPointer then reads null and nothing is
    // unloaded.
    QPointer<ui::Form> guard(options);
    options->Show(1);
    if (guard) ui::Unload(guard.data());
}

// Code 0 cascades and code 3 lines up the minimised windows, each returning at once. The remaining
// codes go on below the switch to the tiling: 1 stacks, any other sets side by side.
void frmMDI::ArrangeWindows(int code) {
    switch (code) {
    case 0: mdiArea->cascadeSubWindows(); return;
    case 3: {
        // Minimised windows in a row along the bottom.
        int x = 0;
        // x grows by the width of each window placed, so windows 160 wide start at 0, 160 and 320.
        // Windows that are not minimised stay where they are.
        for (QMdiSubWindow* w : mdiArea->subWindowList())
            if (w->isMinimized()) {
                w->move(x, mdiArea->viewport()->height() - w->height());
                x += w->width();
            }
        return;
    }
    default: break;
    }
    QList<QMdiSubWindow*> windows;
    // Minimised windows take no share of the area and are not restored.
    for (QMdiSubWindow* w : mdiArea->subWindowList())
        if (!w->isMinimized()) windows << w;
    if (windows.isEmpty()) return;
    const QRect area = mdiArea->viewport()->rect();
    const int n = static_cast<int>(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = windows[i];
        // A maximised window is restored first, so that the geometry set next applies to it.
        w->showNormal();
        // Positions multiply before dividing, which keeps the integer rounding from adding up: an
        // area 100 high with three windows gives tops at 0, 33 and 66, each window 33 high. Side
        // by side, the widths are shared out in the same way.
        if (code == 1)  // one above the other
            w->setGeometry(0, area.height() * i / n, area.width(), area.height() / n);
        else  // side by side
            w->setGeometry(area.width() * i / n, 0, area.width() / n, area.height());
    }
}
