/*
 * Shows the visible seasons of one collection in two lists, standard seasons in list 0 and date
 * blocks in list 1, and writes edits straight into the shared season objects. Shown() links rows
 * to seasons by position, so each change to the collection must be matched in the list boxes. At
 * most one list has a selection, and lstSeasons_Click moves the pickers and buttons along with it.
 * busy_ is set while code changes the controls, so that the handlers do not take those changes for
 * the user's. Signals go out after the data and the lists agree.
 */
#include "app/curtailment/SeasonListPane.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/AppCalendar.h"
#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/curtailment/CalendarLists.h"
#include "app/curtailment/EditorControls.h"
#include "app/curtailment/EditorText.h"
#include "app/model/modSeason.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"

using namespace curtailment;

namespace {
const char* const kPresetTips[5] = {"None (0)", "One (1)", "Two (2)", "Four (4)", "Twelve (12)"};
// Same index as kPresetTips and picNumSeasons: entry k is the number of standard seasons that
// button k stands for.
const int kPresetCounts[5] = {0, 1, 2, 4, 12};

// Standard limits are compared as month and day in 1980, the leap year they are kept in.
double Undated(double date) { return oledate::DateSerial(1980, oledate::Month(date), oledate::Day(date)); }

// A season's limits as stored, whatever year the last season lookup left on it
// (a start on 29 February would read as 1 March in a common year).
double StoredStart(const clsSeason& s) {
    clsSeason undated(s);
    undated.Year(0);
    return undated.StartDate();
}
double StoredEnd(const clsSeason& s) {
    clsSeason undated(s);
    undated.Year(0);
    return undated.EndDate();
}
}  // namespace

SeasonListPane::SeasonListPane(QWidget* parent, const char* standardHeading) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    lblSeasons[0] = Heading(this, "lblSeasons0", standardHeading);
    top->addWidget(lblSeasons[0]);
    top->addStretch();
    for (int k = 0; k < 5; ++k) {
        picNumSeasons[k] = SmallButton(this, ("picNumSeasons" + std::to_string(k)).c_str(),
                                       std::to_string(kPresetCounts[k]).c_str(), kPresetTips[k]);
        top->addWidget(picNumSeasons[k]);
    }
    layout->addLayout(top);
    lstSeasons[0] = new ui::ListBox(this);
    lstSeasons[0]->setObjectName("lstSeasons0");
    layout->addWidget(lstSeasons[0]);
    auto* mid = new QHBoxLayout;
    lblSeasons[1] = Heading(this, "lblSeasons1", "DATE BLOCKS");
    picAdd = PictureButton(this, "picAdd", "ADD", "Add Date Block...");
    picRemove = PictureButton(this, "picRemove", "REMOVE", "Remove Selected Date Block");
    mid->addWidget(lblSeasons[1]);
    mid->addStretch();
    mid->addWidget(picAdd);
    mid->addWidget(picRemove);
    layout->addLayout(mid);
    lstSeasons[1] = new ui::ListBox(this);
    lstSeasons[1]->setObjectName("lstSeasons1");
    layout->addWidget(lstSeasons[1]);
    vsSeasonDates = new QWidget(this);
    vsSeasonDates->setObjectName("vsSeasonDates");
    auto* dates = new QHBoxLayout(vsSeasonDates);
    dates->setContentsMargins(0, 0, 0, 0);
    dtpSeasonDate[0] = Picker(vsSeasonDates, "dtpSeasonDate0", "MMMM d");
    dtpSeasonDate[1] = Picker(vsSeasonDates, "dtpSeasonDate1", "MMMM d");
    dates->addWidget(new QLabel("Season Begins:", vsSeasonDates));
    dates->addWidget(dtpSeasonDate[0]);
    dates->addWidget(new QLabel("Ends:", vsSeasonDates));
    dates->addWidget(dtpSeasonDate[1]);
    layout->addWidget(vsSeasonDates);

    for (int i = 0; i < 2; ++i) {
        connect(lstSeasons[i], &ui::ListBox::Click, this,
                [this, i] { modCommand::Run("SeasonListPane.lstSeasons_Click", [this, i] { lstSeasons_Click(i); }); });
        connect(lstSeasons[i], &QListWidget::itemDoubleClicked, this, [this, i] {
            modCommand::Run("SeasonListPane.lstSeasons_DblClick", [this, i] { lstSeasons_DblClick(i); });
        });
        // Qt emits dateTimeChanged also when code sets a new value, so dtpSeasonDate_Change
        // depends on busy_ to tell the two apart.
        connect(dtpSeasonDate[i], &QDateTimeEdit::dateTimeChanged, this, [this, i] {
            modCommand::Run("SeasonListPane.dtpSeasonDate_Change", [this, i] { dtpSeasonDate_Change(i); });
        });
    }
    for (int k = 0; k < 5; ++k)
        connect(picNumSeasons[k], &QToolButton::clicked, this, [this, k] {
            modCommand::Run("SeasonListPane.picNumSeasons_Click", [this, k] { picNumSeasons_Click(k); });
        });
    connect(picAdd, &QToolButton::clicked, this,
            [this] { modCommand::Run("SeasonListPane.picAdd_Click", [this] { picAdd_Click(); }); });
    connect(picRemove, &QToolButton::clicked, this,
            [this] { modCommand::Run("SeasonListPane.picRemove_Click", [this] { picRemove_Click(); }); });
}

void SeasonListPane::setSeasons(CollectionRef Seasons) {
    // A null list is replaced by an empty one, so the other methods can use seasons_ without a
    // check.
    seasons_ = Seasons ? std::move(Seasons) : std::make_shared<Collection>();
    BuildLists();
}

// The order is that of the collection, and element k belongs to row k of lstSeasons[list]. Code
// that turns a row into a season relies on this.
std::vector<clsSeasonRef> SeasonListPane::Shown(int list) const {
    std::vector<clsSeasonRef> out;
    for (const auto& entry : *seasons_) {
        auto s = entry.value.As<clsSeason>();
        if (s && s->Visible() && s->IsStandard() == (list == 0)) out.push_back(s);
    }
    return out;
}

// List 0 is asked first, which is unambiguous only because lstSeasons_Click clears the selection
// of the other list. Null means that neither list has a valid row selected.
clsSeasonRef SeasonListPane::SelectedSeason() const {
    for (int list = 0; list < 2; ++list) {
        const int k = lstSeasons[list]->ListIndex();
        const auto shown = Shown(list);
        if (k >= 0 && k < static_cast<int>(shown.size())) return shown[static_cast<size_t>(k)];
    }
    return nullptr;
}

void SeasonListPane::Mark(int preset) {
    marked_ = preset;
    for (int k = 0; k < 5; ++k)
        picNumSeasons[k]->setStyleSheet(k == preset ? "background-color: rgb(128, 128, 128);" : "");
}

void SeasonListPane::BuildLists() {
    busy_ = true;
    for (int list = 0; list < 2; ++list) {
        lstSeasons[list]->Clear();
        for (const auto& s : Shown(list)) lstSeasons[list]->AddItem(SeasonListText(s.get()));
    }
    const int n = lstSeasons[0]->ListCount();
    // The mark follows from the number of visible standard seasons: four rows mark button 3, while
    // three rows match no preset and leave -1.
    int preset = -1;
    for (int k = 0; k < 5; ++k)
        if (kPresetCounts[k] == n) preset = k;
    Mark(preset);
    busy_ = false;
    if (n > 0)
        Select(0, 0);
    else if (lstSeasons[1]->ListCount() > 0)
        Select(1, 0);
    else
        ShowDefaultLimits();
}

// Sets the row under busy_ and then calls the click handler itself, so the handler does its work
// once whether or not the list box reports the change.
void SeasonListPane::Select(int list, int index) {
    busy_ = true;
    lstSeasons[list]->setListIndex(index);
    busy_ = false;
    lstSeasons_Click(list);
}

void SeasonListPane::SetPickerModes(bool standard) {
    for (int i = 0; i < 2; ++i) {
        dtpSeasonDate[i]->setDisplayFormat(standard ? "MMMM d" : QLocale().dateFormat(QLocale::ShortFormat));
        dtpSeasonDate[i]->setCalendarPopup(!standard);
    }
    dtpSeasonDate[0]->setEnabled(true);
    // The end of a standard season cannot be edited, because it follows from the start of the next
    // one. Only the start picker stays open for it.
    dtpSeasonDate[1]->setEnabled(!standard);
    picRemove->setEnabled(!standard);
}

// Setting the pickers without busy_ would run dtpSeasonDate_Change and write the shown values back
// into the season.
void SeasonListPane::ShowLimits(const clsSeason* season) {
    busy_ = true;
    SetPickerValue(dtpSeasonDate[0], StoredStart(*season));
    SetPickerValue(dtpSeasonDate[1], StoredEnd(*season));
    busy_ = false;
}

// Used when both lists are empty: the pickers run from the first day of this year to today, and
// there is nothing to remove.
void SeasonListPane::ShowDefaultLimits() {
    busy_ = true;
    const double today = modDate::Today();
    SetPickerValue(dtpSeasonDate[0], modDate::FirstDayOfYear(oledate::Year(today)));
    SetPickerValue(dtpSeasonDate[1], today);
    picRemove->setEnabled(false);
    busy_ = false;
    emit SelectionChanged();
}

void SeasonListPane::lstSeasons_Click(int Index) {
    if (busy_) return;
    busy_ = true;
    // Clearing the other list keeps the selection single. It has to come before SelectedSeason(),
    // which would otherwise still find a row in list 0 after a click in list 1.
    lstSeasons[1 - Index]->setListIndex(-1);
    SetPickerModes(Index == 0);
    busy_ = false;
    if (auto s = SelectedSeason()) ShowLimits(s.get());
    emit SelectionChanged();
}

// Rewrites the text of the season's row in place, so the selection and the order stay. A season
// that is not visible has no row and is passed over.
void SeasonListPane::RefreshEntry(const clsSeasonRef& season) {
    for (int list = 0; list < 2; ++list) {
        const auto shown = Shown(list);
        for (size_t k = 0; k < shown.size(); ++k)
            if (shown[k] == season) lstSeasons[list]->setList(static_cast<int>(k), SeasonListText(season.get()));
    }
}

// A comma would split the season's line in the file, so such names are refused.
std::string SeasonListPane::AskName(const std::string& message, const std::string& title,
                                    const std::string& current) {
    for (;;) {
        const std::string answer = ui::prompts().InputBox(message, title, current);
        // An empty answer is returned as it is, and the callers take it as a cancelled prompt.
        if (answer.find(',') == std::string::npos) return answer;
        ui::prompts().MsgBox("A season name cannot contain a comma.", ui::mb::Exclamation, title);
    }
}

void SeasonListPane::lstSeasons_DblClick(int Index) {
    (void)Index;
    RenameSelected();
}

bool SeasonListPane::RenameSelected() {
    auto s = SelectedSeason();
    if (!s) return false;
    const std::string name = AskName("Enter a new name for the selected season:", "Rename Season", s->Name());
    if (name.empty()) return false;
    s->Name(name);
    RefreshEntry(s);
    emit SeasonsChanged({s}, false);
    return true;
}

void SeasonListPane::dtpSeasonDate_Change(int Index) {
    if (busy_) return;
    auto s = SelectedSeason();
    if (!s) return;
    // Limits are whole days, so any time of day the picker carries is dropped.
    const double shown = std::floor(PickerValue(dtpSeasonDate[Index]));
    if (!s->IsStandard()) {
        if (Index == 0)
            s->StartDate(shown);
        else
            s->EndDate(shown);
        RefreshEntry(s);
        ShowLimits(s.get());
        emit LimitsChanged({s});
        return;
    } else if (Index == 0) {
        const auto standard = Shown(0);
        const int n = static_cast<int>(standard.size());
        const int k = lstSeasons[0]->ListIndex();
        // The season before the first one is the last, since the set runs round the year. The
        // index k is valid here, because SelectedSeason() returns a standard season only for a
        // selected row of list 0.
        const clsSeasonRef& p = standard[static_cast<size_t>(k == 0 ? n - 1 : k - 1)];
        // The comparisons below need all dates in one year, so a picked 15 June of any year
        // becomes 15 June 1980.
        const double d = Undated(shown);
        const double ownEnd = StoredEnd(*s);
        const double first = oledate::DateSerial(1980, 1, 1), last = oledate::DateSerial(1980, 12, 31);
        double start;
        // The start is held between the day after the previous season's start and the season's own
        // end, so neither becomes empty. If the previous one starts on 1 March and this one ends
        // on 31 August, picking 10 February gives 2 March and picking 15 September gives 31
        // August. The first season is bounded below by 1 January instead. The last is bounded
        // above by 31 December, because its own end follows the first season's start and can fall
        // early in the year.
        if (k == 0)
            start = std::max(std::min(d, ownEnd), first);
        else if (k == n - 1)
            start = std::min(std::max(d, StoredStart(*p) + 1), last);
        else
            start = std::min(std::max(d, StoredStart(*p) + 1), ownEnd);
        s->StartDate(start);
        // The previous season's end moves along with the new start, so the two stay adjacent. Both
        // rows are then rewritten, since both texts show limits.
        p->EndBefore(start);
        RefreshEntry(s);
        RefreshEntry(p);
        ShowLimits(s.get());
        emit LimitsChanged({p, s});
        return;
    }
    ShowLimits(s.get());
}

void SeasonListPane::picAdd_Click() {
    const std::string name = AskName("Enter a name for the new season:", "Add Season", "Untitled Season");
    if (name.empty()) return;
    auto s = std::make_shared<clsSeason>();
    s->Name(name);
    // The pickers are copied only while a date block is selected. With a standard season selected
    // they hold limits kept in 1980, which would be wrong for a dated block.
    if (lstSeasons[1]->ListIndex() >= 0) {
        s->StartDate(std::floor(PickerValue(dtpSeasonDate[0])));
        s->EndDate(std::floor(PickerValue(dtpSeasonDate[1])));
    } else {
        const double today = modDate::Today();
        s->StartDate(modDate::FirstDayOfYear(oledate::Year(today)));
        s->EndDate(today);
    }
    seasons_->Add(Variant(s));
    lstSeasons[1]->AddItem(SeasonListText(s.get()));
    // The season was added at the end of both the collection and the list box, so the last row is
    // the new one. Selecting it emits SelectionChanged before SeasonsChanged goes out.
    Select(1, lstSeasons[1]->ListCount() - 1);
    emit SeasonsChanged({s}, false);
}

void SeasonListPane::picRemove_Click() {
    const int k = lstSeasons[1]->ListIndex();
    const auto blocks = Shown(1);
    if (k < 0 || k >= static_cast<int>(blocks.size())) return;
    // The collection counts from 1, while list rows count from 0. The season is found by identity,
    // as its row number says nothing about its place among the standard and hidden seasons. The
    // loop ends at the removal, which shifts the later items.
    for (long i = 1; i <= seasons_->Count(); ++i) {
        if (seasons_->Item(i).As<clsSeason>() == blocks[static_cast<size_t>(k)]) {
            seasons_->Remove(i);
            break;
        }
    }
    busy_ = true;
    lstSeasons[1]->RemoveItem(k);
    lstSeasons[1]->setListIndex(-1);
    busy_ = false;
    const int n = lstSeasons[1]->ListCount();
    if (n > 0)
        Select(1, std::min(n - 1, k));
    else if (lstSeasons[0]->ListCount() > 0)
        Select(0, 0);
    else
        ShowDefaultLimits();
    emit SeasonsChanged({}, true);
}

void SeasonListPane::picNumSeasons_Click(int Index) {
    Mark(Index);
    for (const auto& entry : *seasons_) {
        auto s = entry.value.As<clsSeason>();
        // Button 0 hides all standard seasons, and button 3 shows those whose SeasonType is 2.
        // Seasons are hidden rather than deleted, so their names and limits return with their
        // preset. Date blocks are not touched.
        if (s && s->IsStandard()) s->Visible(Index > 0 && s->SeasonType() == Index - 1);
    }
    // Rebuilding derives the mark again from the number of rows, so the one set above lasts only
    // if that many seasons are in the collection.
    BuildLists();
    emit SeasonsChanged({}, true);
}
