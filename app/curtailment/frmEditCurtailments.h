/*
 * Declares a dialog that holds its edits in a collection of its own until OK. The click and change
 * handlers are public, so they can be called directly as well as through the signals connected in
 * the constructor.
 */
#pragma once
// "Edit Curtailments...": the program's curtailment events, edited in a
// working copy; OK replaces the list and its file when they changed.
#include "app/charttools/ChartDialog.h"
#include "app/document/CommandProtocols.h"
#include "platform/oleaut/Collection.h"

class QDateTimeEdit;
class QLabel;
class QToolButton;
namespace ui {
class ListBox;
}

class frmEditCurtailments : public charttools::ChartDialog, public protocol::CancelledMember {
    Q_OBJECT
public:
    frmEditCurtailments();
    bool Cancelled() const override { return cancelled_; }

    // Shows the edits as they stand, before OK; the reference is into the collection this dialog
    // holds.
    const Collection& WorkingList() const { return *events_; }

    void lstCurtailments_Click();
    void dtpCurtailmentDate_Change();
    void dtpCurtailmentTime_Change(int Index);
    void picAdd_Click();
    void picRemove_Click();

    QLabel* lblCurtailments = nullptr;
    ui::ListBox* lstCurtailments = nullptr;
    QToolButton* picAdd = nullptr;
    QToolButton* picRemove = nullptr;
    QDateTimeEdit* dtpCurtailmentDate = nullptr;
    QDateTimeEdit* dtpCurtailmentTime[2] = {nullptr, nullptr};

protected:
    void Form_Load() override;
    void OK_Click() override;

private:
    void ShowPickers(double date, double start, double end);
    // Starts as an empty collection, so WorkingList can be called before Form_Load has run.
    CollectionRef events_ = std::make_shared<Collection>();
    // True while the code itself changes the controls; the list and picker handlers then return at
    // once.
    bool busy_ = false;
};
