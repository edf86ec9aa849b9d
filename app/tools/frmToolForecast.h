#pragma once
// "Forecast Profile": derives a new profile from the selected one, day by day,
// with the N-day, specific-day or flat methods and an optional true-up.
#include <cstdint>
#include <string>
#include <vector>

#include "app/document/Protocols.h"
#include "app/tools/frmToolForecastCalc.h"
#include "platform/ui/Forms.h"

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

namespace forecastdates {
// The specific dates shared with the curtailment view: read on open, written
// on every change, so neither form discards the other's edits.
std::vector<double> Read();
void Write(const std::vector<double>& dates);
}  // namespace forecastdates

class frmToolForecast : public ui::Form, public ProfileTool {
    Q_OBJECT
public:
    frmToolForecast();
    void setLoadshapes(const ProfileSet& Loadshapes) override;
    // The options as the controls hold them.
    forecast::Options CurrentOptions() const;
    // Marks or unmarks a date (the month view's double click).
    void ToggleSpecificDate(double date);
    const std::vector<double>& SpecificDates() const { return dates_; }

    QTabWidget* tabForecastingMethod = nullptr;
    QComboBox *cboAveragingMethod = nullptr, *cboAverageDayType = nullptr, *cboSimilarDayMethod = nullptr,
              *cboAverageDayTimeMethod = nullptr, *cboAverageDayProfile = nullptr, *cboTrueupMethod = nullptr;
    QSpinBox *updnAverageDays = nullptr, *updnAverageLimit = nullptr, *updnFlatAverageDays = nullptr;
    QTimeEdit* dtpAverageDayTime[2] = {};
    QTimeEdit* dtpFlatAverageTime[2] = {};
    QTimeEdit* dtpTrueupTime[2] = {};
    QCalendarWidget* mvwSpecificDate = nullptr;
    QLabel* lblSpecificDays = nullptr;
    QPushButton* cmdClearSpecificDates = nullptr;
    QRadioButton* optFlatAverageMethod[3] = {};
    QLineEdit* txtFlatDemandValue = nullptr;
    QCheckBox *chkTrueupForecast = nullptr, *chkExcludeHolidays = nullptr, *chkExcludeCurtailmentDays = nullptr,
              *chkNewProfile = nullptr;
    QPushButton *cmdEditHolidays = nullptr, *cmdEditCurtailments = nullptr;
    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr;

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    void UpdateControls();
    void ShowDates();
    void OK_Click();
    double FlatDemandValue() const;
    forecast::Calendar CurrentCalendar() const;
    ProfileSet set_;
    clsLoadshapeRef profile_;
    std::vector<double> dates_;
    bool loading_ = false;
    QLabel *lblOfThePrior_ = nullptr, *lblEntireProfile_ = nullptr, *lblBasedOn_ = nullptr, *lblForecastDay_ = nullptr,
           *lblDuring_ = nullptr, *lblAverageDayTo_ = nullptr, *lblUsing_ = nullptr, *lblForComparison_ = nullptr;
};
