#pragma once
// "Edit Seasons...": the standard season set in use with its limits, and the
// date blocks, on a working copy. OK rewrites the season file and replaces the
// list when they changed.
#include "app/charttools/ChartDialog.h"
#include "app/curtailment/SeasonListPane.h"
#include "app/document/CommandProtocols.h"

class frmEditSeasons : public charttools::ChartDialog, public protocol::CancelledMember {
    Q_OBJECT
public:
    frmEditSeasons();
    bool Cancelled() const override { return cancelled_; }

    const Collection& WorkingList() const { return *pane->Seasons(); }
    clsSeasonRef SelectedSeason() const { return pane->SelectedSeason(); }
    int MarkedPreset() const { return pane->MarkedPreset(); }
    void lstSeasons_Click(int Index) { pane->lstSeasons_Click(Index); }
    void lstSeasons_DblClick(int Index) { pane->lstSeasons_DblClick(Index); }
    void picAdd_Click() { pane->picAdd_Click(); }
    void picRemove_Click() { pane->picRemove_Click(); }
    void picNumSeasons_Click(int Index) { pane->picNumSeasons_Click(Index); }

    SeasonListPane* pane = nullptr;
    ui::ListBox* const* lstSeasons = nullptr;
    QToolButton* picRemove = nullptr;
    QDateTimeEdit* const* dtpSeasonDate = nullptr;

protected:
    void Form_Load() override;
    void OK_Click() override;
};
