/*
 * Overlays day curves in one chart: entries checked in three lists (averages and peak day, day
 * types, date blocks) each give one series per profile. Changes to checks, blocks or line styles
 * lead to UpdateData, and the refresh steps here clear the cache, fill the series and set the
 * title. The order of CheckedItems is the order of the series, and UpdateProfile, LabelTexts and
 * TimeText all depend on it. Blocks, their list entries and their line styles are held in parallel
 * by index, so they must grow and shrink together. While batch_ is set, list events are ignored.
 */
#include "app/views/frmViewDayOverlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "app/chart/KeyIcons.h"
#include "app/charttools/frmSetDateRange.h"
#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "app/core/modHoliday.h"
#include "app/core/modRegistry.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/views/frmViewFrame.h"
#include "platform/chart/Chart2D.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Toolbar.h"

namespace {

// The position here is the list number used throughout: 0 averages and peak day, 1 day types, 2
// date blocks.
const char* const Captions[3] = {"AVG & PEAK DAYS", "DAY TYPES", "DATE BLOCKS"};

// There is no escaping, which suffices for the numbers, ISO dates and True/False words stored
// here, as none of them contains a comma.
std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out;
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    // Empty text means no items, the counterpart of joining an empty list. Elsewhere empty pieces
    // are kept, so "a,,b" gives three items and later entries hold their positions.
    if (text.empty()) return out;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}


// A block date: ISO 8601 first; the old short-date form reads as its day.
bool ReadDay(const std::string& text, double& out) {
    // The time of day is dropped, since blocks are whole days. A value DatePart rejects counts as
    // unreadable, and out is written only on success.
    double d = 0;
    if (!modDate::ReadStoredDate(text, d, modDate::BadIsoDate::ReadsOldForm, true)) return false;
    try {
        out = oledate::DatePart(d);
        return true;
    } catch (...) {
        return false;
    }
}

int32_t ReadInt(const std::string& text, int32_t fallback) {
    return settingstable::ParseInt(text, fallback, INT32_MIN, INT32_MAX);
}

}  // namespace

frmViewDayOverlay::frmViewDayOverlay() : frmDayChart("frmViewDayOverlay") {
    setCaption("Day Overlay");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    vsDayPickers = new QWidget(this);
    auto* pickers = new QVBoxLayout(vsDayPickers);
    pickers->setContentsMargins(0, 0, 0, 0);
    for (int g = 0; g < 3; ++g) {
        auto* head = new QHBoxLayout();
        head->setSpacing(1);
        auto* caption = new QLabel(Captions[g], vsDayPickers);
        caption->setObjectName(QString("lblDayProfiles%1").arg(g));
        caption->setStyleSheet("font-weight: bold; color: #404040");
        // The heading keeps its whole text; the pane is made wide enough below.
        caption->setMinimumWidth(caption->sizeHint().width());
        head->addWidget(caption, 1);
        // Adds one tool button to the heading row of the current pass. The lambda refers to that
        // pass's head, so it must be used inside the loop body; the handlers themselves capture g
        // by value because they outlive it.
        auto button = [&](const QString& name, const char* picture, const char* tip, auto handler) {
            auto* b = new QToolButton(vsDayPickers);
            b->setObjectName(name);
            b->setToolTip(tip);
            b->setAutoRaise(true);
            keyicons::ShowPicture(*b, picture);
            connect(b, &QToolButton::clicked, this, handler);
            head->addWidget(b);
        };
        // Only the date blocks can be edited; the entries of the other two lists are fixed in
        // BuildLists.
        if (g == 2) {
            button("picAdd", "ADD", "Add Day or Date Range...",
                   [this] { modCommand::Run("frmViewDayOverlay.picAdd_Click", [this] { picAdd_Click(); }); });
            button("picRemove", "REMOVE", "Remove Selected Day or Date Range",
                   [this] { modCommand::Run("frmViewDayOverlay.picRemove_Click", [this] { picRemove_Click(); }); });
        }
        button(QString("picShowAll%1").arg(g), "SHOWALL", "Show All", [this, g] {
            modCommand::Run("frmViewDayOverlay.picShowAll_Click", [&] { picShowAll_Click(g); });
        });
        button(QString("picShowNone%1").arg(g), "SHOWNONE", "Show None", [this, g] {
            modCommand::Run("frmViewDayOverlay.picShowNone_Click", [&] { picShowNone_Click(g); });
        });
        pickers->addLayout(head);
        lstDayProfiles[g] = new ui::CheckListBox(vsDayPickers);
        auto* list = lstDayProfiles[g];
        connect(list, &ui::ListBox::Click, this, [this, g] {
            modCommand::Run("frmViewDayOverlay.lstDayProfiles_Click", [&] { lstDayProfiles_Click(g); });
        });
        connect(list, &ui::ListBox::ItemCheck, this, [this, g](int item) {
            modCommand::Run("frmViewDayOverlay.lstDayProfiles_ItemCheck", [&] { lstDayProfiles_ItemCheck(g, item); });
        });
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this, [this, g, list](const QPoint& at) {
            modCommand::Run("frmViewDayOverlay.lstDayProfiles_MouseUp", [&] {
                // The right-click makes the entry current, so a style command applies to it.
                auto* base = static_cast<QListWidget*>(list);
                const int row = base->row(base->itemAt(at));
                // A right-click on empty space finds no row and leaves the current entry as it
                // was, but the menu still opens.
                if (row >= 0) {
                    list->setListIndex(row);
                    lstDayProfiles_Click(g);
                }
                modMain::ShowPopupMenu(list);
            });
        });
        pickers->addWidget(list, 1);
    }
    vsDayPickers->setFixedWidth(std::max(180, vsDayPickers->minimumSizeHint().width()));
    layout->addWidget(vsDayPickers);

    auto* right = new QVBoxLayout();
    tbToolbar = new ui::Toolbar(this);
    tbToolbar->AddButton("SHOWDATES", "", ui::tbstyle::Default, "Hide Day Pickers");
    imlIcons = viewframe::KeyImages(this, {"SHOWDATES", "HIDEDATES"});
    tbToolbar->setImageList(imlIcons);
    // The pickers start out visible, so the button first offers to hide them; setShowDates swaps
    // picture and tip from then on.
    tbToolbar->setButtonImage(tbToolbar->ButtonIndex("SHOWDATES"), "HIDEDATES");
    tbToolbar->addWidget(new QLabel("Group hourly by:", tbToolbar));
    tbToolbar->addWidget(MakeGroupCombo(tbToolbar));
    connect(tbToolbar, &ui::Toolbar::ButtonClick, this, [this](const QString& key) {
        modCommand::Run("frmViewDayOverlay.tbToolbar_ButtonClick", [&] { tbToolbar_ButtonClick(key.toStdString()); });
    });
    right->addWidget(tbToolbar);
    chtDayProfile = new chart::Chart2D(this);
    chtDayProfile->SetName("chtDayProfile");
    AddChart(chtDayProfile);
    right->addWidget(chtDayProfile, 1);
    layout->addLayout(right, 1);
}

// ---- settings ------------------------------------------------------------------------------

void frmViewDayOverlay::Form_Load() {
    // Restoring lists and check marks can raise their events. Without batch_ each restored mark
    // would restart the redisplay during loading.
    batch_ = true;
    modCommand::Run("frmViewDayOverlay.Form_Load", [this] { LoadSettings(); });
    batch_ = false;
    trackingFocus_ = chart::focus::XY;
    UpdateToolbar();
}

void frmViewDayOverlay::Form_Unload(bool&) {
    SaveSettings();
    modMain::ClearStatusPanels();
}

void frmViewDayOverlay::LoadSettings() {
    settingstable::Table t("DayOverlaySettings");
    t.Int("GroupType", 0, INT32_MIN, INT32_MAX, [this] { return GroupType(); }, [this](int32_t v) { setGroupType(v); })
        .OneOf({0, 1, 2, 3})
        .Bool("ShowDates", true, [this] { return ShowDates(); }, [this](bool v) { setShowDates(v); })
        .Load();

    auto text = [](const std::string& key) { return modRegistry::GetRegSetting("", "DayOverlaySettings", key, ""); };
    // Blocks read as start/end pairs: a pair is kept only when both dates read,
    // and entries after a dropped pair keep their places.
    const auto starts = Split(text("OtherStart")), ends = Split(text("OtherEnd"));
    // Positions in the stored styles and check marks refer to all stored blocks, including dropped
    // ones. With three blocks of which the second is unreadable, kept is true, false, true, and
    // the styles of blocks 0 and 2 move to places 0 and 1.
    const size_t stored = std::max(starts.size(), ends.size());
    std::vector<bool> kept(stored, false);
    for (size_t i = 0; i < std::min(starts.size(), ends.size()); ++i) {
        double a = 0, b = 0;
        if (ReadDay(starts[i], a) && ReadDay(ends[i], b)) {
            blockStarts_.push_back(a);
            blockEnds_.push_back(b);
            kept[i] = true;
        }
    }
    const char* names[3] = {"LineColor", "LinePattern", "LineWidth"};
    std::array<std::vector<int32_t>, 3>* lists[3] = {&lineColors_, &linePatterns_, &lineWidths_};
    for (int k = 0; k < 3; ++k)
        for (int g = 0; g < 3; ++g) {
            const auto items = Split(text(names[k] + std::to_string(g)));
            auto& out = (*lists[k])[static_cast<size_t>(g)];
            out.clear();
            if (g == 2 && items.size() != stored) continue;  // not the blocks' styles: defaults
            // Text that is not a number becomes -2, the same value InitLineSettings gives an entry
            // with no style of its own.
            for (size_t i = 0; i < items.size(); ++i)
                if (g != 2 || kept[i]) out.push_back(ReadInt(items[i], -2));
        }
    // The order is fixed: the lists need the block dates, padding the styles needs the list
    // counts, and setting the marks needs the finished entries.
    BuildLists();
    InitLineSettings();
    // The check marks: 20 fixed items, then one per stored block.
    const auto marks = Split(text("DaySelections"));
    // The first 20 marks are the 12 entries of list 0 (day types 0 to 10 and the peak day) and the
    // 8 of list 1. Adding a fixed entry in BuildLists means changing this number here and below.
    std::vector<bool> values;
    for (size_t i = 0; i < marks.size() && i < 20; ++i) values.push_back(settingstable::ParseBool(marks[i], false));
    // Block marks are used only if their count fits the stored blocks; otherwise they could land
    // on the wrong block. With the second of three blocks dropped, marks 20 and 22 become values
    // 20 and 21.
    if (marks.size() == 20 + stored)
        for (size_t i = 0; i < stored; ++i)
            if (kept[i]) values.push_back(settingstable::ParseBool(marks[20 + i], false));
    setDaySelections(values);
}

void frmViewDayOverlay::SaveSettings() const {
    auto save = [](const std::string& key, const std::string& value) {
        modCommand::Quietly("DayOverlaySettings\\" + key,
                            [&] { modRegistry::SaveRegSetting("", "DayOverlaySettings", key, Variant(value)); });
    };
    save("GroupType", std::to_string(GroupType()));
    save("ShowDates", ShowDates() ? "True" : "False");
    const char* names[3] = {"LineColor", "LinePattern", "LineWidth"};
    const std::array<std::vector<int32_t>, 3>* lists[3] = {&lineColors_, &linePatterns_, &lineWidths_};
    for (int k = 0; k < 3; ++k)
        for (int g = 0; g < 3; ++g) {
            std::vector<std::string> items;
            for (int32_t v : (*lists[k])[static_cast<size_t>(g)]) items.push_back(std::to_string(v));
            save(names[k] + std::to_string(g), Join(items));
        }
    // Dates are written in ISO form, which ReadDay tries first and which does not depend on
    // regional settings. The marks follow list order 0, 1, 2, as LoadSettings expects.
    std::vector<std::string> starts, ends, marks;
    for (double d : blockStarts_) starts.push_back(oledate::IsoDate(d));
    for (double d : blockEnds_) ends.push_back(oledate::IsoDate(d));
    for (bool b : DaySelections()) marks.push_back(b ? "True" : "False");
    save("OtherStart", Join(starts));
    save("OtherEnd", Join(ends));
    save("DaySelections", Join(marks));
}

// ---- lists ---------------------------------------------------------------------------------

std::string frmViewDayOverlay::BlockText(double Start, double End) {
    // The exact comparison works because both dates were cut to whole days, by AddBlock or by
    // ReadDay.
    if (Start == End) return modFormatting::FormatDateTimeText(Variant::Date(Start), 1, 0, "");
    return modFormatting::FormatDateTimeText(Variant::Date(Start), 2, 0, "") + " thru " +
           modFormatting::FormatDateTimeText(Variant::Date(End), 2, 0, "");
}

void frmViewDayOverlay::BuildLists() {
    // Entries in the first two lists carry their code as item data, which ItemOf and TimeText read
    // back. Block entries carry none: their position is the index into blockStarts_ and
    // blockEnds_.
    auto* l0 = lstDayProfiles[0];
    l0->Clear();
    for (int t = 0; t <= 10; ++t) {
        l0->AddItem("Average " + modHoliday::DayTypeName(t, false));
        l0->setItemData(l0->NewIndex(), t);
    }
    l0->AddItem("Peak Day");
    // Code 11 follows the day types 0 to 10 and marks the peak day; TimeText compares with it to
    // choose the label.
    l0->setItemData(l0->NewIndex(), 11);
    auto* l1 = lstDayProfiles[1];
    l1->Clear();
    // Position and code differ in this list, for instance position 7 holds type 10, so the code
    // must be taken from the item data.
    for (int t : {1, 2, 3, 4, 5, 6, 7, 10}) {
        l1->AddItem("All " + modHoliday::DayTypeName(t, false) + "s");
        l1->setItemData(l1->NewIndex(), t);
    }
    auto* l2 = lstDayProfiles[2];
    l2->Clear();
    for (size_t k = 0; k < blockStarts_.size(); ++k) l2->AddItem(BlockText(blockStarts_[k], blockEnds_[k]));
    // With no current entry in any list, ChangeTarget finds nothing and a style command beeps
    // until the user picks an entry.
    for (auto* l : lstDayProfiles) l->setListIndex(-1);
}

void frmViewDayOverlay::InitLineSettings() {
    // Gives each list one style per entry. Loaded values stay, missing ones become -2, and surplus
    // ones are cut off.
    for (auto* lists : {&lineColors_, &linePatterns_, &lineWidths_})
        for (size_t g = 0; g < 3; ++g) (*lists)[g].resize(static_cast<size_t>(lstDayProfiles[g]->ListCount()), -2);
}

std::vector<frmViewDayOverlay::Checked> frmViewDayOverlay::CheckedItems() const {
    std::vector<Checked> out;
    // Goes through lists 0, 1, 2 and each from top to bottom. A series number is turned back into
    // an entry by this order alone.
    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < lstDayProfiles[g]->ListCount(); ++i)
            if (lstDayProfiles[g]->Selected(i)) out.push_back({g, i});
    return out;
}

int32_t frmViewDayOverlay::SelectedCount() const { return static_cast<int32_t>(CheckedItems().size()); }

std::string frmViewDayOverlay::SelectedItemText(int32_t N) const {
    const auto items = CheckedItems();
    // N counts checked entries from 1; a number outside the range gives empty text.
    if (N < 1 || N > static_cast<int32_t>(items.size())) return "";
    const auto& c = items[static_cast<size_t>(N - 1)];
    return lstDayProfiles[c.list]->List(c.item);
}

std::vector<bool> frmViewDayOverlay::DaySelections() const {
    std::vector<bool> out;
    for (auto* l : lstDayProfiles)
        for (int i = 0; i < l->ListCount(); ++i) out.push_back(l->Selected(i));
    return out;
}

void frmViewDayOverlay::setDaySelections(const std::vector<bool>& values) {
    // Stops at the shorter side: extra values are ignored, and entries without a value keep their
    // state.
    size_t n = 0;
    for (auto* l : lstDayProfiles)
        for (int i = 0; i < l->ListCount() && n < values.size(); ++i) l->setSelected(i, values[n++]);
}

daychart::OverlayItem frmViewDayOverlay::ItemOf(const Checked& c) const {
    daychart::OverlayItem item;
    item.List = c.list;
    // A block is described by its dates, an entry of the other lists by its code; the unused
    // fields keep their defaults.
    if (c.list == 2) {
        item.Start = blockStarts_[static_cast<size_t>(c.item)];
        item.End = blockEnds_[static_cast<size_t>(c.item)];
    } else {
        item.Code = lstDayProfiles[c.list]->ItemData(c.item);
    }
    return item;
}

// Asks whether the pane would show inside the form, not whether it is on screen now. The answer
// stays right while the form itself is hidden, so the saved setting does not turn false by
// accident.
bool frmViewDayOverlay::ShowDates() const { return vsDayPickers->isVisibleTo(this); }

void frmViewDayOverlay::setShowDates(bool show) {
    vsDayPickers->setVisible(show);
    tbToolbar->setButtonImage(tbToolbar->ButtonIndex("SHOWDATES"), show ? "HIDEDATES" : "SHOWDATES");
    tbToolbar->Action("SHOWDATES")->setToolTip(show ? "Hide Day Pickers" : "Show Day Pickers");
}

// ---- events --------------------------------------------------------------------------------

void frmViewDayOverlay::lstDayProfiles_ItemCheck(int, int) {
    if (batch_) return;
    // Goes through RestartRedisplay and not straight to UpdateData, because Show All and Show None
    // can raise one event for each entry they change.
    RestartRedisplay();
}

void frmViewDayOverlay::lstDayProfiles_Click(int Index) {
    if (batch_) return;
    // Clearing the other lists leaves at most one current entry in all three, which makes the
    // target of a style command unambiguous. The flag stops the Click events this raises from
    // coming back here.
    batch_ = true;
    for (int g = 0; g < 3; ++g)
        if (g != Index) lstDayProfiles[g]->setListIndex(-1);
    batch_ = false;
    UpdateToolbar();
}

void frmViewDayOverlay::picShowAll_Click(int Index) {
    auto* l = lstDayProfiles[Index];
    // The current entry is remembered and put back, since checking entries must not change which
    // one the style commands act on.
    const int current = l->ListIndex();
    for (int i = 0; i < l->ListCount(); ++i) l->setSelected(i, true);
    l->setListIndex(current);
}

void frmViewDayOverlay::picShowNone_Click(int Index) {
    auto* l = lstDayProfiles[Index];
    const int current = l->ListIndex();
    for (int i = 0; i < l->ListCount(); ++i) l->setSelected(i, false);
    l->setListIndex(current);
}

void frmViewDayOverlay::picAdd_Click() {
    auto* dialog = ui::Load<frmSetDateRange>();
    const ProfileSet visible = modMain::VisibleProfiles();
    dialog->ShowDateRange(&visible, 0, 0, true);
    const bool cancelled = dialog->Cancelled();
    // The dialog's dates are copied before it is unloaded; the block is added only afterwards,
    // with the dialog already gone.
    const double start = dialog->MinDate(), end = dialog->MaxDate();
    ui::Unload(dialog);
    if (!cancelled) AddBlock(start, end);
}

void frmViewDayOverlay::AddBlock(double Start, double End) {
    // Five vectors and the list grow by one entry together. Each style starts at -2, so entry k of
    // the list, its dates and its styles share the index k.
    blockStarts_.push_back(oledate::DatePart(Start));
    blockEnds_.push_back(oledate::DatePart(End));
    for (auto* lists : {&lineColors_, &linePatterns_, &lineWidths_}) (*lists)[2].push_back(-2);
    lstDayProfiles[2]->AddItem(BlockText(blockStarts_.back(), blockEnds_.back()));
    UpdateData(modMain::Document().Profiles);
}

void frmViewDayOverlay::picRemove_Click() {
    const int k = lstDayProfiles[2]->ListIndex();
    if (k < 0) {
        ui::prompts().Beep();
        return;
    }
    const auto at = static_cast<std::ptrdiff_t>(k);
    // The same index is erased from the dates, the three style vectors and the list. If one were
    // missed, every later block would take its neighbour's value: after removing block 1 of three,
    // the former block 2 must be block 1 everywhere.
    blockStarts_.erase(blockStarts_.begin() + at);
    blockEnds_.erase(blockEnds_.begin() + at);
    for (auto* lists : {&lineColors_, &linePatterns_, &lineWidths_}) (*lists)[2].erase((*lists)[2].begin() + at);
    // Removing the entry can raise list events, which are ignored because the full update follows
    // anyway.
    batch_ = true;
    lstDayProfiles[2]->RemoveItem(k);
    batch_ = false;
    UpdateData(modMain::Document().Profiles);
}

void frmViewDayOverlay::tbToolbar_ButtonClick(const std::string& key) {
    if (key == "SHOWDATES") setShowDates(!ShowDates());
    else ui::prompts().Beep();
}

bool frmViewDayOverlay::ChangeTarget(int32_t& ListIndex, int32_t& ItemIndex) const {
    for (int g = 0; g < 3; ++g)
        if (lstDayProfiles[g]->ListIndex() >= 0) {
            // ListIndex counts from 0 but ItemIndex from 1, and SetStyle subtracts the one again.
            // When nothing is current, both arguments stay untouched.
            ListIndex = g;
            ItemIndex = lstDayProfiles[g]->ListIndex() + 1;
            return true;
        }
    return false;
}

void frmViewDayOverlay::SetStyle(std::array<std::vector<int32_t>, 3>& lists, int32_t value) {
    int32_t list = 0, item = 0;
    if (!ChangeTarget(list, item)) {
        ui::prompts().Beep();
        return;
    }
    auto& entries = lists[static_cast<size_t>(list)];
    // Covers an entry beyond the stored styles by filling the gap with -2, so the access below
    // stays in range.
    if (static_cast<size_t>(item) > entries.size()) entries.resize(static_cast<size_t>(item), -2);
    int32_t& entry = entries[static_cast<size_t>(item - 1)];
    // Choosing the value already set costs no redraw.
    if (entry == value) return;
    entry = value;
    UpdateData(modMain::Document().Profiles);
}

void frmViewDayOverlay::SetLineColor(int32_t Color) { SetStyle(lineColors_, Color); }
void frmViewDayOverlay::SetLinePattern(int32_t Pattern) { SetStyle(linePatterns_, Pattern); }
void frmViewDayOverlay::SetLineWidth(int32_t Width) { SetStyle(lineWidths_, Width); }

void frmViewDayOverlay::ResetLineSettings() {
    for (auto* lists : {&lineColors_, &linePatterns_, &lineWidths_})
        for (auto& l : *lists) std::fill(l.begin(), l.end(), -2);
    UpdateData(modMain::Document().Profiles);
}

// ---- refresh steps -------------------------------------------------------------------------

void frmViewDayOverlay::Redisplay() { UpdateData(modMain::Document().Profiles); }

std::vector<std::string> frmViewDayOverlay::LabelTexts(const clsLoadshape& P) const {
    std::vector<std::string> texts;
    // One text per checked entry in series order, so text k belongs to series k of the profile's
    // block.
    for (const auto& c : CheckedItems()) texts.push_back(P.Key + ": " + lstDayProfiles[c.list]->List(c.item));
    return texts;
}

void frmViewDayOverlay::SetupSeriesLayout() {
    // Results cached by an earlier refresh may rest on old data or options, so they go before
    // UpdateProfile fills the cache again.
    cache_.Clear();
    SetupChart(*chtDayProfile, chart::datalayout::General, true, 29221, "%I%p");
}

void frmViewDayOverlay::UpdateProfile(const clsLoadshape& P) {
    const auto items = CheckedItems();
    if (items.empty()) return;
    const Block b = FindBlock(*chtDayProfile, P.Key);
    // Entries are checked but the layout has no block for this profile; going on would write into
    // the wrong chart group.
    if (b.group == 0) throw RuntimeError(5, "Profile " + P.Key + " has no series");
    const ProfileDocument& doc = modMain::Document();
    // Outside a parametric plot xp is null and the X values are times of day; otherwise they are
    // another profile's values for the same entry.
    const clsLoadshape* xp = modMain::ParametricPlot() ? doc.XAxisProfile.get() : nullptr;
    const daychart::DayOptions options = daychart::CurrentOptions();
    const int32_t group = GroupType(), norm = doc.NormalizationMethod;
    const int32_t points = daychart::PointsPerDay(P, group);
    auto& data = chtDayProfile->ChartGroups(b.group).Data();
    // The profile's block starts at b.series, and each checked entry takes the next number in
    // turn.
    int series = b.series;
    for (const auto& c : items) {
        const daychart::OverlayItem item = ItemOf(c);
        const auto days = daychart::ItemDays(P, item, options);
        const auto y = daychart::OverlayY(P, item, days, group, norm, &P == xp, cache_, options);
        std::vector<double> x;
        if (xp) {
            // Pairs by position with the X-axis profile's values for the same item.
            x = daychart::OverlayY(*xp, item, daychart::ItemDays(*xp, item, options), group, norm, true, cache_,
                                   options);
            // X and Y must be equally long. If the X-axis profile yields 25 values and Y has 50,
            // the last 25 are filled with that profile's minimum; surplus X values are cut off.
            x.resize(y.size(), xp->Min(-1));
        } else {
            x = daychart::OverlayX(points, days.size());
        }
        data.CopyYVectorIn(series, y);
        data.CopyXVectorIn(series, x);
        const size_t g = static_cast<size_t>(c.list), i = static_cast<size_t>(c.item);
        auto style = [&](const std::array<std::vector<int32_t>, 3>& lists) {
            // An entry without a stored style is treated like one set to -2.
            return i < lists[g].size() ? lists[g][i] : -2;
        };
        StyleSeries(*chtDayProfile, b.group, series, P, static_cast<int>(y.size()), style(lineColors_),
                    style(linePatterns_), style(lineWidths_));
        ++series;
    }
}

void frmViewDayOverlay::SetupTitles() {
    // The title disappears when nothing is checked or no profile is open, as the chart is then
    // empty.
    const bool show = SelectedCount() > 0 && !modMain::Document().Profiles.Empty();
    chtDayProfile->Header().SetText(show ? "Day Profiles" : "");
}

void frmViewDayOverlay::Autoscale(chart::Chart2D*, int32_t& Axes) {
    ScaleCharts({chtDayProfile}, chtDayProfile, Axes, 86400, true);
}

bool frmViewDayOverlay::UpdateToolbar() {
    const bool any = !modMain::Document().Profiles.Empty();
    vsDayPickers->setEnabled(any);
    cboGroupType->setEnabled(any && !modMain::VisibleProfiles().Empty());
    // Stays enabled even without profiles, so hidden pickers can be brought back at any time.
    tbToolbar->setButtonEnabled("SHOWDATES", true);
    return true;
}

std::string frmViewDayOverlay::TimeText(const clsLoadshape& P, int Group, int Series, int Point) {
    const auto items = CheckedItems();
    if (items.empty()) return "";
    // The series' place in its profile's block gives the item.
    const Block b = FindBlock(*chtDayProfile, P.Key);
    // If the block lies in another chart group, the entry follows from the series number alone, as
    // each profile takes as many consecutive series as there are checked entries. With 3 entries,
    // series 5 gives (5 - 1) % 3 = 1, the second entry.
    const int k = b.group == Group ? Series - b.series : (Series - 1) % static_cast<int>(items.size());
    if (k < 0 || k >= static_cast<int>(items.size())) return "";
    const Checked& c = items[static_cast<size_t>(k)];
    // Seconds between points: an hour for any grouping, else the profile's own rate. A rate of 900
    // gives 96 points a day; a rate of 0 gives 0, and the later division by perDay + 1 still
    // works.
    const int32_t s = GroupType() != 0 ? 3600 : P.SampleRate();
    const int32_t perDay = s > 0 ? 86400 / s : 0;
    // These entries are one typical day with no date of its own, so the text is a label and the
    // time reached after Point steps; hourly point 3 is three hours into the day.
    if (c.list == 0) {
        const int32_t code = lstDayProfiles[0]->ItemData(c.item);
        const std::string label = code == 11 ? "Peak Day: " : "Average " + modHoliday::DayTypeName(code, false) + ": ";
        return label + modFormatting::FormatDateTimeText(Variant::Date(modDate::DateAddEx("s", s * Point, 29221)), 3, 0,
                                                         "");
    }
    // Day l of the item and point j of the day; the separator reads as the day's end.
    const int32_t l = (Point - 1) / (perDay + 1);
    // Each day takes perDay + 1 points, the last being the separator. Hourly, point 30 gives l =
    // 29 / 25 = 1 and j = 29 % 25 + 1 = 5, the fifth hour of the second day; point 25 would give j
    // = 25 and is held at 24.
    const int32_t j = std::min((Point - 1) % (perDay + 1) + 1, perDay);
    const daychart::DayOptions options = daychart::CurrentOptions();
    // The days are found the same way as in UpdateProfile, so index l names the day that was
    // drawn. A point past the last day gives empty text.
    const auto days = daychart::ItemDays(P, ItemOf(c), options);
    if (l >= static_cast<int32_t>(days.size())) return "";
    const double date = days[static_cast<size_t>(l)];
    std::string text = modFormatting::FormatAnyText(Variant::Date(modDate::DateAddEx("s", s * j, date)),
                                                    "ddd mmm d, yyyy h:NnAMPM", 1, 1);
    // Only the holiday entry of the day-type list adds the name, looked up with the same holiday
    // options that were used to find the days.
    if (c.list == 1 && lstDayProfiles[1]->ItemData(c.item) == modHoliday::dtHoliday)
        text += " (" +
                modHoliday::HolidayName(modHoliday::HolidayCodeOfDate(date, options.HolidayFlag,
                                                                      options.UserHolidays.get(),
                                                                      options.UseObservedHolidays),
                                        true) +
                ")";
    return text;
}
