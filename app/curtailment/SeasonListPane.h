#pragma once
// The season lists as the season editor and the time-of-use view show them:
// the standard set in use with its presets, the date blocks with add and
// remove, rename by double-click, and the two limit pickers with the rules
// that keep a standard set tiling the year. It edits the list it is given in
// place and reports what it changed.
#include <QWidget>
#include <vector>

#include "app/model/clsSeason.h"
#include "platform/oleaut/Collection.h"

class QDateTimeEdit;
class QLabel;
class QToolButton;
namespace ui {
class ListBox;
}

class SeasonListPane : public QWidget {
    Q_OBJECT
public:
    SeasonListPane(QWidget* parent, const char* standardHeading);

    // The list edited in place; the lists are built again.
    void setSeasons(CollectionRef Seasons);
    const CollectionRef& Seasons() const { return seasons_; }
    clsSeasonRef SelectedSeason() const;
    void BuildLists();

    void lstSeasons_Click(int Index);
    void lstSeasons_DblClick(int Index);
    void dtpSeasonDate_Change(int Index);
    void picAdd_Click();
    void picRemove_Click();
    void picNumSeasons_Click(int Index);
    // Rename the selected season through the prompt; false when nothing changed.
    bool RenameSelected();
    // The preset button that is marked, -1 when none.
    int MarkedPreset() const { return marked_; }

    QLabel* lblSeasons[2] = {nullptr, nullptr};
    QToolButton* picNumSeasons[5] = {};
    ui::ListBox* lstSeasons[2] = {nullptr, nullptr};
    QToolButton* picAdd = nullptr;
    QToolButton* picRemove = nullptr;
    QDateTimeEdit* dtpSeasonDate[2] = {nullptr, nullptr};
    // The two pickers with their labels; a holder may place them elsewhere (a toolbar).
    QWidget* vsSeasonDates = nullptr;

signals:
    // Seasons whose name, limits or presence changed; All: every season may have.
    void SeasonsChanged(const std::vector<clsSeasonRef>& Changed, bool All);
    // Limits moved by the pickers (the previous season first).
    void LimitsChanged(const std::vector<clsSeasonRef>& Changed);
    void SelectionChanged();

private:
    std::vector<clsSeasonRef> Shown(int list) const;
    void Select(int list, int index);
    void ShowLimits(const clsSeason* season);
    void ShowDefaultLimits();
    void SetPickerModes(bool standard);
    void Mark(int preset);
    void RefreshEntry(const clsSeasonRef& season);
    std::string AskName(const std::string& message, const std::string& title, const std::string& current);

    CollectionRef seasons_ = std::make_shared<Collection>();
    bool busy_ = false;
    int marked_ = -1;
};
