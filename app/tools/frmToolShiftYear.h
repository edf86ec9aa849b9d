#pragma once
// The shift-year tool: the selected profiles moved into another year, weekdays
// lined up, the ticked standard holidays copied to their new dates.
#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;

class frmToolShiftYear : public ui::Form, public ProfileTool {
    Q_OBJECT
public:
    frmToolShiftYear();
    void setLoadshapes(const ProfileSet& Loadshapes) override;
    const ProfileSet& Loadshapes() const { return loadshapes_; }
    // Shifts every profile; HolidayFlag holds bit (code - 1) per holiday copied.
    // Unloads the form unless the copy's title prompt was cancelled.
    void ShiftYear(const ProfileSet& Loadshapes, int32_t NewYear, int32_t HolidayFlag);
    // The mask of the ticked holiday rows.
    int32_t TickedHolidays() const;

    QLabel* lblDirections = nullptr;
    QLabel* lblFromYear = nullptr;
    QSpinBox* updnToYear = nullptr;
    QLabel* lblShift = nullptr;
    QPushButton* cmdEditHolidays = nullptr;
    QTreeWidget* lvwHolidays = nullptr;
    QCheckBox* chkNewProfile = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void Form_Load() override;

private:
    void fillHolidays();
    void updateDisplay();
    void cmdEditHolidays_Click();

    ProfileSet loadshapes_;
    double currentStart_ = 0;
};
