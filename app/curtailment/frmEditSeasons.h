#pragma once
// "Edit Seasons...": the standard season set in use with its limits, and the
// date blocks. OK rewrites the season file and replaces the list when they changed.
#include "app/charttools/ChartDialog.h"
#include "app/document/CommandProtocols.h"
#include "app/model/clsSeason.h"
#include "platform/oleaut/Collection.h"

class QDateTimeEdit;
class QLabel;
class QToolButton;
namespace ui {
class ListBox;
}

class frmEditSeasons : public charttools::ChartDialog, public protocol::CancelledMember {
    Q_OBJECT
public:
    frmEditSeasons();
    bool Cancelled() const override { return cancelled_; }

    const Collection& WorkingList() const { return *seasons_; }
    clsSeasonRef SelectedSeason() const;

    void lstSeasons_Click(int Index);
    void lstSeasons_DblClick(int Index);
    void dtpSeasonDate_Change(int Index);
    void picAdd_Click();
    void picRemove_Click();
    void picNumSeasons_Click(int Index);
    // The preset button that is marked, -1 when none.
    int MarkedPreset() const { return marked_; }

    QLabel* lblSeasons[2] = {nullptr, nullptr};
    QToolButton* picNumSeasons[5] = {};
    ui::ListBox* lstSeasons[2] = {nullptr, nullptr};
    QToolButton* picAdd = nullptr;
    QToolButton* picRemove = nullptr;
    QDateTimeEdit* dtpSeasonDate[2] = {nullptr, nullptr};

protected:
    void Form_Load() override;
    void OK_Click() override;

private:
    std::vector<clsSeasonRef> Shown(int list) const;
    void BuildLists();
    void Select(int list, int index);
    void ShowLimits(const clsSeason* season);
    void ShowDefaultLimits();
    void SetPickerModes(bool standard);
    void Mark(int preset);
    void RefreshEntry(const clsSeasonRef& season);
    // A name for a season from the prompt; "" when cancelled or refused.
    std::string AskName(const std::string& message, const std::string& title, const std::string& current);

    CollectionRef seasons_ = std::make_shared<Collection>();
    bool busy_ = false;
    int marked_ = -1;
};
