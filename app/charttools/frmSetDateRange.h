#pragma once
// "Set Date Range...": a start and an end date, preset from profiles or
// given dates, with a pick menu of common ranges.
#include "app/charttools/ChartDialog.h"
#include "app/model/ProfileSet.h"

class QDateEdit;
class QPushButton;

class frmSetDateRange : public charttools::ChartDialog {
public:
    frmSetDateRange();
    // Profiles may be null; dates 0 mean today. ShowYear changes nothing.
    void ShowDateRange(const ProfileSet* Loadshapes, double MinDate, double MaxDate, bool ShowYear = false);
    // Presets the dialog (what ShowDateRange does before showing).
    void LoadRange(const ProfileSet* Loadshapes, double MinDate, double MaxDate);
    double MinDate() const;
    double MaxDate() const;
    // Pick menu items: 0 every day, 1 year to date, 2 month to date, 3 today.
    void PickItem(int index);

    QDateEdit* dtpMinDate = nullptr;
    QDateEdit* dtpMaxDate = nullptr;
    QPushButton* cmdPickDates = nullptr;

private:
    void span(double& start, double& end) const;
    ProfileSet profiles_;
    bool haveProfiles_ = false;
};
