/*
 * Shows the document's profiles as rows of a list, one column per chosen property, and carries
 * clicks, checks and column moves back to the model. UpdateData, UpdateDisplay and UpdateSelection
 * bring model state into rows, from the fullest refresh to the lightest, finding rows by profile
 * key. In the other direction, handlers write Selected and Visible on the profiles and then
 * broadcast through modMain. The flag updating_ keeps check marks set by code from being taken for
 * user input. Two timers defer work: one collects clicks, the other watches for columns dragged to
 * a new order.
 */
#include "app/shell/frmProfileList.h"

#include <QHeaderView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/core/modCollection.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "app/core/modCommand.h"
#include "app/shell/ShellIcons.h"
#include "app/shell/frmSetFilterRules.h"
#include "app/document/FormRegistry.h"
#include "app/document/modMain.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Toolbar.h"

namespace {

// Item data role on column 0 holding the dimmed flag; applyRowState writes it from Enabled and
// RowDimmed reads it back, so click handling needs no profile lookup.
constexpr int DimRole = Qt::UserRole + 7;


clsLoadshapeRef profileOfKey(const std::string& key) { return modMain::Document().Profiles.Item(key); }

// Undoes the "KEY" + id form built in UpdateData, so "KEY12" gives 12. The first column's key is
// plain "KEY" with no digits, on which stol throws, so callers start from the second column.
int32_t idOfColumnKey(const std::string& key) { return static_cast<int32_t>(std::stol(key.substr(3))); }

}  // namespace

frmProfileList::frmProfileList() {
    setObjectName("frmProfileList");
    setCaption("Profile List");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    imlIcons = new ui::ImageList(this);
    imlIcons->setObjectName("imlIcons");
    // The first six names are also toolbar button keys, because the loop further down uses a
    // button's key as its image key. A new button therefore needs an image of the same name here.
    // LOCAL and HIGHLIGHTED are row icons used by UpdateData.
    for (const char* key :
         {"SHOWSINGLE", "SHOWMULTIPLE", "SHOWALL", "SHOWNONE", "FILTERFORM", "FILTER", "LOCAL", "HIGHLIGHTED"})
        imlIcons->Add(key, shellicons::KeyIcon(key));
    tbToolbar = new ui::Toolbar(this);
    tbToolbar->setObjectName("tbToolbar");
    tbToolbar->setIconSize(QSize(16, 16));
    tbToolbar->setImageList(imlIcons);
    tbToolbar->AddButton("SHOWMULTIPLE", "", ui::tbstyle::Check, "Show Multiple Profiles");
    tbToolbar->AddButton("SHOWSINGLE", "", ui::tbstyle::Check, "Show Single Profile");
    tbToolbar->AddButton("SHOWALL", "", ui::tbstyle::Default, "Show All");
    tbToolbar->AddButton("SHOWNONE", "", ui::tbstyle::Default, "Show None");
    tbToolbar->AddButton("FILTER", "", ui::tbstyle::Check, "Filter Profiles");
    tbToolbar->AddButton("FILTERFORM", "", ui::tbstyle::Default, "Set Filter Rules... ");
    for (int i = 1; i <= tbToolbar->ButtonCount(); ++i) tbToolbar->setButtonImage(i, tbToolbar->ButtonKey(i));
    layout->addWidget(tbToolbar);
    listProfiles = new ui::ListView(this);
    listProfiles->setObjectName("listProfiles");
    listProfiles->setSmallIcons(imlIcons);
    listProfiles->setAllowColumnReorder(true);
    listProfiles->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(listProfiles);
    // Repeating timer, but its handler stops it first, so it fires once per burst of clicks, 50 ms
    // after the last one.
    tmrItemClick = new QTimer(this);
    tmrItemClick->setInterval(50);
    tmrItemClick->setSingleShot(false);
    // Polls the header once a second for a changed column order; UpdateData starts it, so it does
    // not run before the first fill.
    tmrListUpdate = new QTimer(this);
    tmrListUpdate->setInterval(1000);

    connect(tbToolbar, &ui::Toolbar::ButtonClick, this, [this](const QString& k) { tbToolbar_ButtonClick(k.toStdString()); });
    connect(listProfiles, &ui::ListView::ColumnClick, this, [this](int c) { listProfiles_ColumnClick(c); });
    connect(listProfiles, &ui::ListView::ItemCheck, this, [this](int i) { listProfiles_ItemCheck(i); });
    connect(listProfiles, &ui::ListView::ItemClick, this, [this](int i) { listProfiles_ItemClick(i); });
    connect(listProfiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint&) { modMain::ShowPopupMenu(listProfiles); });
    connect(tmrItemClick, &QTimer::timeout, this, [this] { tmrItemClick_Timer(); });
    connect(tmrListUpdate, &QTimer::timeout, this, [this] { tmrListUpdate_Timer(); });
}

void frmProfileList::Form_Load() {
    sortColumn_ = 1;
    sortOrder_ = 0;
    // Wizard icons go in under their SourceName before UpdateData runs, since that looks up a
    // source's ClassName in the image list and falls back to another icon when it is not there.
    for (const auto& entry : formreg::DownloadWizards().Entries()) {
        // A wizard that fails to load only costs its icon.
        modCommand::Quietly("frmProfileList", [&] {
            ui::Form* f = entry.create();
            if (auto* w = dynamic_cast<DownloadWizard*>(f); w && !imlIcons->HasKey(w->SourceName()))
                imlIcons->Add(w->SourceName(), f->windowIcon());
            ui::Unload(f);
        });
    }
    UpdateData(modMain::Document().Profiles);
}

// Takes a 1-based row, as the ListView calls do, while topLevelItem counts from 0.
bool frmProfileList::RowDimmed(int index) const {
    return listProfiles->topLevelItem(index - 1)->data(0, DimRole).toBool();
}

// Must run before applyRowState, which writes a check state only when the check boxes are already
// on. The check box setting is touched only when it really changes.
void frmProfileList::setMode() {
    const bool multiple = modMain::ShowMultiple();
    if (listProfiles->Checkboxes() != multiple) listProfiles->setCheckboxes(multiple);
    listProfiles->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection
                                            : QAbstractItemView::SingleSelection);
}

// Copies selection, visibility and enabled state from the profile to its row, without touching
// texts or icon. Setting the check state can raise ItemCheck, so callers hold updating_ true;
// otherwise itemCheck would write the value back and broadcast it. The colour is set column by
// column, so the columns must exist first.
void frmProfileList::applyRowState(int row, const clsLoadshape& p) {
    QTreeWidgetItem* it = listProfiles->topLevelItem(row - 1);
    it->setSelected(p.Selected());
    if (listProfiles->Checkboxes()) it->setCheckState(0, p.Visible() ? Qt::Checked : Qt::Unchecked);
    it->setData(0, DimRole, !p.Enabled);
    const QBrush fore = listProfiles->palette().brush(p.Enabled ? QPalette::Active : QPalette::Disabled,
                                                      QPalette::Text);
    for (int c = 0; c < listProfiles->columnCount(); ++c) it->setForeground(c, fore);
}

// Keeps columnKeys_ parallel to the view: entry c describes the view's column c + 1 in 1-based
// counting. Adding a column any other way would break sorting and the order watch.
void frmProfileList::addColumn(const std::string& key, const std::string& caption) {
    listProfiles->AddColumn(caption);
    columnKeys_.push_back(key);
}

// Adds bare rows for keys not yet listed, so a profile already present is not doubled, then lets
// UpdateData fill them. If adding fails, the error is reported and the fill is skipped.
void frmProfileList::AddProfiles(const ProfileSet& Loadshapes) {
    try {
        updating_ = true;
        for (const auto& p : Loadshapes) {
            if (listProfiles->FindKey(p->Key) == 0) listProfiles->AddItem("", p->Key);
        }
        updating_ = false;
    } catch (...) {
        updating_ = false;
        modCommand::ReportCurrentError(__func__);
        return;
    }
    UpdateData(Loadshapes);
}

// Stops at the first profile without a row and reports it; rows removed before that stay removed,
// and later ones are not tried.
void frmProfileList::RemoveProfiles(const ProfileSet& Loadshapes) {
    try {
        for (const auto& p : Loadshapes) {
            int row = listProfiles->FindKey(p->Key);
            if (row == 0) throw RuntimeError(vberr::ElementNotFound, "Element not found");
            listProfiles->RemoveItem(row);
            // Forgets the key so that a later profile with the same key is not reselected by a
            // click on a dimmed row.
            if (lastClickedKey_ == p->Key) lastClickedKey_.clear();
        }
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
    }
}

// Full refresh in a fixed order: columns, mode, rows, sort, toolbar. Each stage runs in its own
// quiet step, so a failure in one does not prevent the next, and updating_ is always cleared and
// the timer restarted at the end.
void frmProfileList::UpdateData(const ProfileSet& Loadshapes) {
    tmrListUpdate->stop();
    updating_ = true;
    auto step = [](auto&& f) { modCommand::Quietly("frmProfileList", f); };
    const AnalysisSettings& a = analysisSettings();
    // Rebuilding the columns empties every row, so it happens only when they
    // change, and then every row is filled again, not only those named.
    bool rebuilt = false;
    step([&] {
        std::vector<std::pair<std::string, std::string>> wanted{{"KEY", "Profile"}};
        if (a.VisibleProperties)
            for (const auto& e : *a.VisibleProperties) {
                int32_t id = e.value.ToInt32();
                std::string key = "KEY" + std::to_string(id);
                // A property listed twice gets one column, since column keys must be unique.
                if (std::any_of(wanted.begin(), wanted.end(), [&](const auto& w) { return w.first == key; })) continue;
                wanted.emplace_back(key, modLoadshape::PropertyName(id, false));
            }
        bool same = wanted.size() == columnKeys_.size() &&
                    listProfiles->columnCount() == static_cast<int>(wanted.size());
        // Captions are compared as well as keys, so a property whose name has changed also causes
        // a rebuild.
        for (size_t c = 0; same && c < wanted.size(); ++c)
            same = wanted[c].first == columnKeys_[c] && listProfiles->ColumnText(static_cast<int>(c) + 1) == wanted[c].second;
        if (same) return;
        rebuilt = true;
        columnKeys_.clear();
        listProfiles->ClearColumns();
        for (const auto& [key, caption] : wanted) addColumn(key, caption);
    });
    step([&] { setMode(); });
    std::vector<clsLoadshapeRef> rows(Loadshapes.begin(), Loadshapes.end());
    // After a rebuild, profiles not named by the caller are refilled too, but only if they already
    // have a row; this does not add them to the list.
    if (rebuilt)
        for (const auto& p : modMain::Document().Profiles)
            if (!Loadshapes.Contains(p.get()) && listProfiles->FindKey(p->Key) != 0) rows.push_back(p);
    {
        for (const auto& p : rows) {
            step([&] {
                int row = listProfiles->FindKey(p->Key);
                if (row == 0) row = listProfiles->AddItem("", p->Key);
                applyRowState(row, *p);
                // A refreshable source with a known icon wins over the highlight, so a highlighted
                // profile of that sort still shows its source's icon.
                std::string icon = "LOCAL";
                if (p->Source() && p->Source()->IsRefreshable && imlIcons->HasKey(p->Source()->ClassName()))
                    icon = p->Source()->ClassName();
                else if (p->IsHighlighted())
                    icon = "HIGHLIGHTED";
                listProfiles->setItemSmallIcon(row, icon);
                listProfiles->setItemText(row, p->Key);
                for (size_t c = 1; c < columnKeys_.size(); ++c) {
                    std::string text;
                    // An inner step per cell: a property that cannot be computed leaves its cell
                    // blank, and the rest of the row is still filled.
                    step([&] {
                        text = modLoadshape::PropertyText(modLoadshape::GetPropertyValue(*p, idOfColumnKey(columnKeys_[c])));
                    });
                    listProfiles->setSubItem(row, static_cast<int>(c), text);
                }
            });
        }
    }
    step([&] {
        // The sorted column may be gone after a rebuild. With sorting on column 5 and only 3
        // columns left, it falls back to column 1, ascending.
        if (sortColumn_ > static_cast<int>(columnKeys_.size())) {
            sortColumn_ = 1;
            sortOrder_ = 0;
        }
        sortRows(columnKeys_[static_cast<size_t>(sortColumn_ - 1)] == "KEY" ? 4 : 0);
    });
    step([&] { UpdateToolbar(); });
    updating_ = false;
    tmrListUpdate->start();
    for (int c = 0; c < listProfiles->columnCount(); ++c) listProfiles->resizeColumnToContents(c);
}

// Refreshes row state only; texts, icons and columns stay as they are. A profile without a row is
// an error here, unlike in UpdateData, which adds it. Both exits clear updating_ and restart the
// timer.
void frmProfileList::UpdateDisplay(const ProfileSet& Loadshapes) {
    tmrListUpdate->stop();
    updating_ = true;
    try {
        setMode();
        for (const auto& p : Loadshapes) {
            int row = listProfiles->FindKey(p->Key);
            if (row == 0) throw RuntimeError(vberr::ElementNotFound, "Element not found");
            applyRowState(row, *p);
        }
        UpdateToolbar();
    } catch (...) {
        updating_ = false;
        tmrListUpdate->start();
        modCommand::ReportCurrentError(__func__);
        return;
    }
    updating_ = false;
    tmrListUpdate->start();
}

// Leaves check marks alone, so it has no need of updating_. The first profile without a row ends
// the loop with a reported error.
void frmProfileList::UpdateSelection(const ProfileSet& Loadshapes) {
    try {
        for (const auto& p : Loadshapes) {
            int row = listProfiles->FindKey(p->Key);
            if (row == 0) throw RuntimeError(vberr::ElementNotFound, "Element not found");
            listProfiles->setSelected(row, p->Selected());
        }
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
    }
}

// Button states come from modMain and not from the buttons' own toggling, so a Check button ends
// up showing the real mode. Show All and Show None need multiple mode as well as at least one
// profile.
bool frmProfileList::UpdateToolbar() {
    const bool any = modMain::Document().Profiles.Count() > 0;
    const bool multiple = modMain::ShowMultiple();
    tbToolbar->setButtonEnabled("SHOWMULTIPLE", any);
    tbToolbar->setValue("SHOWMULTIPLE", multiple);
    tbToolbar->setButtonEnabled("SHOWSINGLE", any);
    tbToolbar->setValue("SHOWSINGLE", !multiple);
    tbToolbar->setButtonEnabled("SHOWALL", any && multiple);
    tbToolbar->setButtonEnabled("SHOWNONE", any && multiple);
    tbToolbar->setButtonEnabled("FILTERFORM", any);
    tbToolbar->setButtonEnabled("FILTER", any);
    tbToolbar->setValue("FILTER", modMain::FilterProfiles());
    return true;
}

// Follows the rows as now sorted on screen, leaving out dimmed rows and keys the document no
// longer holds.
ProfileSet frmProfileList::SortedProfiles() const {
    ProfileSet out;
    const ProfileSet& profiles = modMain::Document().Profiles;
    for (int i = 1; i <= listProfiles->ItemCount(); ++i) {
        if (RowDimmed(i)) continue;
        std::string key = listProfiles->ItemKey(i);
        if (auto p = profiles.Find(key)) out.Add(p, key);
    }
    return out;
}

// Sorts by sortColumn_ and sortOrder_ (0 ascending, 1 descending). Kind 4 compares profile numbers
// taken from the keys, so 9 comes before 10, where text order would put 10 first; other kinds
// compare the column's text without regard to case.
void frmProfileList::sortRows(int kind) {
    const int column = sortColumn_ - 1;
    const int n = listProfiles->ItemCount();
    std::vector<QTreeWidgetItem*> items;
    // Selection is remembered by key, because taking items out of the tree loses it and row
    // numbers change with the sort.
    std::vector<std::string> selected;
    for (int i = 1; i <= n; ++i)
        if (listProfiles->Selected(i)) selected.push_back(listProfiles->ItemKey(i));
    const bool wasUpdating = updating_;
    updating_ = true;
    // Taking from the end keeps the remaining indexes valid; the reverse that follows restores the
    // former order, which the stable sort then keeps for equal rows.
    for (int i = n - 1; i >= 0; --i) items.push_back(listProfiles->takeTopLevelItem(i));
    std::reverse(items.begin(), items.end());
    auto keyOf = [](QTreeWidgetItem* it) { return it->text(0).toStdString(); };
    auto less = [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        if (kind == 4) {
            int na = 0, nb = 0;
            try {
                na = modCollection::ProfileNumberFromKey(keyOf(a));
                nb = modCollection::ProfileNumberFromKey(keyOf(b));
            } catch (...) {
            }
            return na < nb;
        }
        return a->text(column).toCaseFolded().localeAwareCompare(b->text(column).toCaseFolded()) < 0;
    };
    std::stable_sort(items.begin(), items.end(), less);
    if (sortOrder_ == 1) std::reverse(items.begin(), items.end());
    listProfiles->addTopLevelItems(QList<QTreeWidgetItem*>(items.begin(), items.end()));
    for (const std::string& k : selected)
        if (int row = listProfiles->FindKey(k)) listProfiles->setSelected(row, true);
    // Restores the earlier value instead of false, since UpdateData calls this while its own
    // update is still under way.
    updating_ = wasUpdating;
}

void frmProfileList::listProfiles_ColumnClick(int column) {
    modCommand::Run("frmProfileList.listProfiles_ColumnClick", [&] { columnClick(column); });
}

// A second click on the sorted column flips the direction; a click on another column starts
// ascending. From column 1 ascending, clicking 1 gives descending, and then clicking 3 gives
// column 3 ascending.
void frmProfileList::columnClick(int column) {
    if (column != sortColumn_ && sortColumn_ != 0)
        sortOrder_ = 0;
    else
        sortOrder_ = 1 - sortOrder_;
    sortColumn_ = column;
    sortRows(columnKeys_[static_cast<size_t>(column - 1)] == "KEY" ? 4 : 0);
    listProfiles->Refresh();
    modMain::BroadcastUpdateDisplay(modMain::Document().Profiles, this);
}

void frmProfileList::listProfiles_ItemCheck(int index) {
    modCommand::Run("frmProfileList.listProfiles_ItemCheck", [&] { itemCheck(index); });
}

// Check changes made by code are ignored through updating_. On a dimmed row the user's change is
// undone, with updating_ set so that the undo does not come back here as a new check.
void frmProfileList::itemCheck(int index) {
    if (updating_) return;
    updating_ = true;
    if (RowDimmed(index)) {
        listProfiles->setChecked(index, !listProfiles->Checked(index));
        updating_ = false;
        return;
    }
    updating_ = false;
    listProfiles->Refresh();
    auto p = profileOfKey(listProfiles->ItemKey(index));
    p->Visible(listProfiles->Checked(index));
    modMain::BroadcastUpdateDisplay(ProfileSet{p}, this);
}

// A click on a dimmed row is undone and the last accepted row selected again, so a disabled
// profile does not replace the choice. Otherwise the timer is restarted, and the model is written
// only when it fires.
void frmProfileList::listProfiles_ItemClick(int index) {
    if (RowDimmed(index)) {
        listProfiles->setSelected(index, !listProfiles->Selected(index));
        if (!lastClickedKey_.empty())
            if (int row = listProfiles->FindKey(lastClickedKey_)) listProfiles->setSelected(row, true);
        return;
    }
    lastClickedKey_ = listProfiles->ItemKey(index);
    tmrItemClick->stop();
    tmrItemClick->start();
}

void frmProfileList::tmrItemClick_Timer() {
    tmrItemClick->stop();
    // Reads every row, not just the clicked one, because one click can change the selection of
    // many. Visible is written only in multiple mode, as there are no check boxes to read in
    // single mode.
    modCommand::Run("frmProfileList.tmrItemClick", [&] {
        const bool multiple = modMain::ShowMultiple();
        for (int i = 1; i <= listProfiles->ItemCount(); ++i) {
            auto p = profileOfKey(listProfiles->ItemKey(i));
            p->Selected(listProfiles->Selected(i));
            if (multiple) p->Visible(listProfiles->Checked(i));
        }
        if (multiple)
            modMain::BroadcastUpdateSelection(modMain::Document().Profiles, this);
        else
            modMain::BroadcastUpdateDisplay(modMain::Document().Profiles, this);
    });
}

void frmProfileList::tmrListUpdate_Timer() {
    tmrListUpdate->stop();
    const bool ok = modCommand::Run("frmProfileList.tmrListUpdate", [&] {
        QHeaderView* header = listProfiles->header();
        const int n = listProfiles->columnCount();
        // Skips the check while view and columnKeys_ disagree, as after a rebuild that failed part
        // way. With no columns, n - 1 would be negative and could not size the vector below.
        if (n == 0 || static_cast<int>(columnKeys_.size()) != n) return;
        const int p = header->visualIndex(0) + 1;
        std::vector<int32_t> order(static_cast<size_t>(n - 1), 0);
        for (int i = 2; i <= n; ++i) {
            const int q = header->visualIndex(i - 1) + 1;
            // Gives the column's place among the property columns by leaving out the profile
            // column at position p. If the screen shows B, Profile, A, then p is 2: A at 3 moves
            // to slot 2, B at 1 stays in slot 1, and the order becomes B, A.
            const int slot = p < q ? q - 1 : q;
            order[static_cast<size_t>(slot - 1)] = idOfColumnKey(columnKeys_[static_cast<size_t>(i - 1)]);
        }
        AnalysisSettings& a = analysisSettings();
        bool same = a.VisibleProperties && a.VisibleProperties->Count() == static_cast<long>(order.size());
        for (size_t i = 0; same && i < order.size(); ++i)
            same = a.VisibleProperties->Item(static_cast<long>(i + 1)).ToInt32() == order[i];
        if (!same) {
            // Builds a new collection instead of changing the old one in place, so the setting
            // switches over only once the list is complete. The broadcast then passes the new
            // order on.
            auto list = std::make_shared<Collection>();
            for (int32_t id : order) list->Add(Variant(id));
            a.VisibleProperties = list;
            modMain::BroadcastUpdateData(modMain::Document().Profiles, nullptr, false);
        }
    });
    // A failure stops the watch, so its message is not repeated every second.
    if (ok) tmrListUpdate->start();
}

void frmProfileList::tbToolbar_ButtonClick(const std::string& key) {
    modCommand::Run("frmProfileList.tbToolbar", [&] { toolbarCommand(key); });
}

// The filter button flips the flag held by modMain, whatever the button itself shows. A key that
// matches none of the names does nothing.
void frmProfileList::toolbarCommand(const std::string& key) {
    if (key == "SHOWMULTIPLE")
        modMain::ShowMultiple(true);
    else if (key == "SHOWSINGLE")
        modMain::ShowMultiple(false);
    else if (key == "SHOWALL")
        modMain::ShowProfile(Variant(""), 1, nullptr);
    else if (key == "SHOWNONE")
        modMain::ShowProfile(Variant(""), 0, nullptr);
    else if (key == "FILTER")
        modMain::FilterProfiles(!modMain::FilterProfiles());
    else if (key == "FILTERFORM")
        frmSetFilterRules::SetFilterRules();
}
