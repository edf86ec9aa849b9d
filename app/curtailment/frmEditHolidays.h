#pragma once
// "Edit Holidays...": which built-in holidays are in use, and the user's own
// dates. OK stores the mask and rewrites the holiday file when they changed.
#include <cstdint>
#include <vector>

#include "app/charttools/ChartDialog.h"
#include "app/document/CommandProtocols.h"

class QDateTimeEdit;
class QLabel;
class QToolButton;
namespace ui {
class ListBox;
class CheckListBox;
}

class frmEditHolidays : public charttools::ChartDialog, public protocol::CancelledMember {
    Q_OBJECT
public:
    frmEditHolidays();
    bool Cancelled() const override { return cancelled_; }

    // The mask of the checked built-in holidays.
    int32_t CheckedMask() const;
    const std::vector<double>& CustomDates() const { return dates_; }

    void lstHolidays_Click(int Index);
    void dtpHolidayDate_Change();
    void picAdd_Click();
    void picRemove_Click();

    QLabel* lblHolidays[2] = {nullptr, nullptr};
    ui::CheckListBox* lstBuiltIn = nullptr;  // lstHolidays (0)
    ui::ListBox* lstCustom = nullptr;        // lstHolidays (1)
    QToolButton* picAdd = nullptr;
    QToolButton* picRemove = nullptr;
    QDateTimeEdit* dtpHolidayDate = nullptr;

protected:
    void Form_Load() override;
    void OK_Click() override;

private:
    std::vector<double> dates_;
    bool busy_ = false;
};
