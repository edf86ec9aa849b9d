// The main window's three toolbars: their buttons, clicks and icons.
#include <QAction>
#include <QLabel>
#include <QMainWindow>

#include "app/shell/frmMDI.h"
#include "app/core/modCommand.h"
#include "app/shell/ShellIcons.h"
#include "app/document/FormRegistry.h"
#include "app/document/modMain.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/QtText.h"

using ui::qs;

// Lays out the bars, fills them, then gathers pictures. Each key placed on a button here is what
// toolbarClick later receives and what UpdateToolbarIcons looks up, so a key has to be spelled
// alike in all three. imlIcons must exist before this runs, and UpdateToolbarIcons has to run
// afterwards, because the buttons made here have no pictures yet.
void frmMDI::buildToolbars() {
    // A key of "-" becomes a separator with an empty key, which is why the later loops over the
    // buttons skip empty keys.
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
        // The break puts the tools bar on a row of its own, while bars 0 and 1 share the row
        // above.
        if (i == 2) frame->addToolBarBreak(Qt::TopToolBarArea);
        frame->addToolBar(Qt::TopToolBarArea, tbToolbar[i]);
        // A held bar (a download or refresh running) runs nothing, whatever triggers its buttons.
        connect(tbToolbar[i], &ui::Toolbar::ButtonClick, this, [this, bar = tbToolbar[i]](const QString& k) {
            // The handler holds its own bar pointer, so it tests the bar that was clicked,
            // whatever the loop counter has become since.
            if (bar->isEnabled()) toolbarClick(k);
        });
    }
    add(0, {{"NEW", "New"}, {"OPEN", "Open"}, {"DOWNLOAD", "Download"}, {"SAVE", "Save"}, {"PRINT", "Print"},
            {"-", ""}, {"CUT", "Cut"}, {"COPY", "Copy"}, {"PASTE", "Paste"}, {"DUPLICATE", "Duplicate"},
            {"DELETE", "Delete"}, {"-", ""}, {"STOP", "Stop"}, {"REFRESH", "Refresh"}});
    // Added by hand between two add calls, because add makes Default buttons and separators and
    // this one needs the Check style. Buttons appear in call order, so the split keeps it right
    // after REFRESH.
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
    // Catalogue order is button order. A tool listed in presets gets a DropDown button: CROP is
    // found there and receives five menu entries, while a tool that is not found gets a plain
    // button.
    for (const formreg::FormInfo& f : formreg::Catalogue()) {
        if (f.kind != formreg::Kind::Tool) continue;
        auto p = presets.find(f.key);
        t->AddButton(f.key, "", p == presets.end() ? ui::tbstyle::Default : ui::tbstyle::DropDown, f.toolTip);
        // The entries are attached by the button's key, so the button has to be added first.
        if (p != presets.end())
            for (const auto& [k, c] : p->second) t->AddButtonMenu(f.key, k, c);
    }

    // One picture per key of the three bars, and "lt".
    for (auto* bar : tbToolbar)
        for (int i = 1; i <= bar->ButtonCount(); ++i) {
            std::string key = bar->ButtonKey(i);
            // HasKey keeps a key that occurs on more than one button from being added twice.
            if (!key.empty() && !imlIcons->HasKey(key)) imlIcons->Add(key, shellicons::KeyIcon(key));
        }
    imlIcons->Add("lt", shellicons::KeyIcon("lt"));
}

// Resolves a key by trying the menu items, the auto refresh switch, the views, the tools and the
// panes in that order. The first match wins, so a key known to both a view and a tool opens the
// view. A key that matches nothing does nothing.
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
            // Reads the present state with one overload and sets the opposite with the other, so
            // the button acts as a switch.
            modMain::AutoRefresh(!modMain::AutoRefresh());
        } else if (std::string view = formreg::Views().NameOfKey(key); !view.empty()) {
            OpenViewByName(view);
        } else if (std::string tool = formreg::Tools().NameOfKey(key); !tool.empty()) {
            // A key that is no tool either is tried as a pane with a prefix: LEGEND is looked up
            // as QV_LEGEND.
            OpenTool(tool);
        } else if (!formreg::Panes().NameOfKey("QV_" + key).empty()) {
            // The pane keys show their pane; the View menu's items toggle.
            setPaneVisible("QV_" + key, true);
        }
    }, kToolbarErrorSeparator);
}

// Gives pictures to the buttons and then to the menu items that share their keys. A key without a
// picture in imlIcons leaves its button or item as it was.
void frmMDI::UpdateToolbarIcons() {
    for (auto* bar : tbToolbar) {
        // The list is handed to the bar before the loop names pictures in it by key.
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
    // An item name that action does not find is skipped. One key may serve several items: COPY
    // goes to both mnuEditCopy and mnuPopupSub(1).
    for (const auto& [name, key] : items)
        if (QAction* a = action(name); a && imlIcons->HasKey(key)) a->setIcon(imlIcons->Icon(key));
    // Pairs the numbered menu items with the catalogue entries of one kind. The number counts that
    // kind alone: with entries View, Tool, View, the views match items (0) and (1), and the tool
    // matches (0) of its own menus.
    auto byKind = [&](formreg::Kind kind, std::initializer_list<const char*> bases) {
        int i = 0;
        for (const formreg::FormInfo& f : formreg::Catalogue()) {
            if (f.kind != kind) continue;
            for (const char* base : bases)
                if (QAction* a = action(std::string(base) + "(" + std::to_string(i) + ")"); a && imlIcons->HasKey(f.key))
                    a->setIcon(imlIcons->Icon(f.key));
            // Counts on even when no item or picture was found, otherwise later entries would put
            // their pictures on the wrong items.
            ++i;
        }
    };
    byKind(formreg::Kind::View, {"mnuViewNewSub"});
    byKind(formreg::Kind::Tool, {"mnuToolsSub", "mnuPopupToolsSub"});
}
