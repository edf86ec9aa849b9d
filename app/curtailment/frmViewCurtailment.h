#pragma once
// "Load Curtailment": the customer baseline of the selected profile on an
// event day against its actual load, with the reduction, the energy saved
// and the rebate; the program's event list beside it; the options below.
#include <string>
#include <vector>

#include "app/curtailment/Baseline.h"
#include "app/curtailment/CurtailmentOptions.h"
#include "app/document/Protocols.h"
#include "platform/oleaut/Collection.h"
#include "platform/ui/Forms.h"

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;
class QCalendarWidget;
class clsLoadshape;
namespace chart {
class Chart2D;
}
namespace grid {
class FlexGrid;
}
namespace ui {
class ComboBox;
class ImageList;
class ListBox;
class SizerContainer;
class Toolbar;
}

class frmViewCurtailment : public ui::Form,
                           public role::View,
                           public ProfileSetListener,
                           public protocol::ChartMember,
                           public protocol::AutoscaleMember,
                           public protocol::UpdateToolbarMember {
    Q_OBJECT
public:
    frmViewCurtailment();

    // ProfileSetListener
    void AddProfiles(const ProfileSet& Loadshapes) override;
    void RemoveProfiles(const ProfileSet& Loadshapes) override;
    void UpdateData(const ProfileSet& Loadshapes) override;
    void UpdateDisplay(const ProfileSet& Loadshapes) override;
    void UpdateSelection(const ProfileSet& Loadshapes) override;
    chart::Chart2D* Chart() override { return chtCurtailment; }
    void Autoscale(chart::Chart2D* Chart, int32_t& Axes) override;
    bool UpdateToolbar() override;

    // The calculation; IgnoreExisting skips it for the profile analysed last.
    void Recalculate(bool IgnoreExisting = false);
    // Every option the calculation reads, from the controls.
    curtailment::BaselineOptions Options() const;
    // The control that holds a stored option of the options table.
    const curtailment::OptionAccess& StoredOptionAccess(const curtailment::OptionSpec& Spec) const;
    curtailment::EventPeriod Period() const;
    const curtailment::CurtailmentResult& Results() const { return result_; }
    int32_t AnalysisMethod() const;
    void setAnalysisMethod(int32_t value);
    int32_t ForecastingMethod() const;
    void setForecastingMethod(int32_t value);
    double CurtailmentDate() const;
    // Moves the analysed day: selects the day's first event, if any, and recalculates.
    void setCurtailmentDate(double value);
    bool ShowDates() const;
    void setShowDates(bool show);
    bool ShowOptions() const;
    void setShowOptions(bool show);
    // The number boxes: an emptied box is 0, and a text that does not read
    // leaves the value accepted before it in force (the view says so); writing
    // shows the incentives as currency with 2 decimals, the flat demand with none.
    double EnergyIncentive() const;
    void setEnergyIncentive(double value);
    double DemandIncentive() const;
    void setDemandIncentive(double value);
    double FlatAverageValue() const;
    void setFlatAverageValue(double value);
    // The profile a list stands for: its chosen profile, else the selected one.
    clsLoadshape* ListProfile(const ui::ComboBox& List) const;

    void tbToolbar_ButtonClick(const std::string& key);
    bool CopyNYISOReportInfo();
    void lstCurtailments_Click();
    void picAdd_Click();
    void picRemove_Click();
    void dtpCurtailment_Change(int Index);  // -1 the date, 0 and 1 the times
    void cmdEditHolidays_Click();
    void mvwSpecificDate_DblClick(double Date);
    void cmdClearSpecificDates_Click();
    // Pointer over the chart: crosshair and status panels; a left press in
    // add-label mode labels the point; the right button asks for the popup menu.
    void chtCurtailment_MouseDown(int Button, int Shift, float X, float Y);
    void chtCurtailment_MouseMove(int Button, int Shift, float X, float Y);
    void chtCurtailment_MouseUp(int Button, int Shift, float X, float Y);
    void flxResults_MouseUp(grid::FlexGrid* Grid, int Button);
    // Before each calculation: the grids emptied while no event row is chosen, and the axes set up.
    void UpdateGrids();
    void UpdateChartAxes();
    void UpdateMarkers(double X, double Y);
    void UpdateStatus(const clsLoadshape& Profile, double X, double Y, int32_t Series);
    // The number boxes: keys that cannot belong to a number are dropped (0
    // answered) and said beneath the results; leaving a box reformats it, and a text that is no number is
    // refused with a message and the box shows its value from before the edit.
    int txtNumber_KeyPress(int KeyAscii);
    void txtNumber_LostFocus(QLineEdit* Box);
    // An option changed: recalculate at once, or a second after the last spinner step.
    void OptionChanged(bool Spinner = false);
    void UpdateLayout();

    // Toolbar and event list
    ui::Toolbar* tbToolbar = nullptr;
    ui::ImageList* imlIcons = nullptr;
    QDateTimeEdit* dtpCurtailmentDate = nullptr;
    QDateTimeEdit* dtpCurtailmentTime[2] = {nullptr, nullptr};
    // Rows: the event list and results, the options pane; in the first,
    // columns: the event list, the results.
    ui::SizerContainer* vsMain = nullptr;
    ui::SizerContainer* vsTop = nullptr;
    QWidget* vsCurtailments = nullptr;
    ui::ListBox* lstCurtailments = nullptr;
    QToolButton* picAdd = nullptr;
    QToolButton* picRemove = nullptr;
    // Results
    QTabWidget* tabMain = nullptr;
    QLabel* lblNotes = nullptr;
    chart::Chart2D* chtCurtailment = nullptr;
    grid::FlexGrid* flxSummary = nullptr;
    grid::FlexGrid* flxDetails = nullptr;
    grid::FlexGrid* flxDays = nullptr;
    // Options
    QTabWidget* tabSettings = nullptr;
    QTabWidget* tabForecastingMethod = nullptr;
    ui::ComboBox *cboAveragingMethod = nullptr, *cboAverageDayType = nullptr, *cboSimilarDayMethod = nullptr,
                 *cboHighestDayMethod = nullptr, *cboAverageDayTimeMethod = nullptr, *cboAverageDayProfile = nullptr,
                 *cboForecastProfile = nullptr, *cboNYISOGenerationProfile = nullptr, *cboIncentiveProfile = nullptr,
                 *cboTrueupMethod = nullptr, *cboTrueupTimeMethod = nullptr, *cboAnalysisMethod = nullptr,
                 *cboAverageDayMethod = nullptr;
    QSpinBox *updnAverageDays = nullptr, *updnAverageLimit = nullptr, *updnFlatAverageIntervals = nullptr,
             *updnErrorCorrection = nullptr;
    QDateTimeEdit* dtpAverageTime[2] = {nullptr, nullptr};
    QDateTimeEdit* dtpAverageDayTime[2] = {nullptr, nullptr};
    QDateTimeEdit* dtpFlatAverageTime[2] = {nullptr, nullptr};
    QDateTimeEdit* dtpTrueupTime[2] = {nullptr, nullptr};
    QCheckBox *chkExcludeHolidays = nullptr, *chkExcludeCurtailmentDays = nullptr, *chkNYISOWeatherTrueup = nullptr,
              *chkTrueupForecast = nullptr, *chkErrorCorrect = nullptr;
    QPushButton *cmdEditHolidays = nullptr, *cmdClearSpecificDates = nullptr, *cmdInfo = nullptr;
    QCalendarWidget* mvwSpecificDate = nullptr;
    QLabel* lblSpecificDays = nullptr;
    // The labels that come and go with the controls they join.
    QLabel *lblOfThePrior = nullptr, *lblFrom = nullptr, *lblAverageTimeTo = nullptr, *lblBasedOn = nullptr,
           *lblOf = nullptr, *lblDuring = nullptr, *lblAverageDayTimeTo = nullptr, *lblTrueupTimeTo = nullptr;
    QRadioButton* optFlatAverageMethod[3] = {};
    QRadioButton* optNYISOCustomerClass[2] = {};
    QRadioButton* optNYISOReductionMethod[3] = {};
    QRadioButton* optNYISOMeteringMethod[3] = {};
    QRadioButton* optIncentiveType[2] = {};
    QLineEdit* txtFlatAverageValue = nullptr;
    QLineEdit* txtIncentive[2] = {nullptr, nullptr};
    QTimer* tmrCalculate = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void Form_Load() override;
    void Form_QueryUnload(bool& cancel, int UnloadMode) override;
    void Form_Unload(bool& cancel) override;

private:
    // The options pane, a function a page; the stored options' controls are made from their rows.
    void BuildOptionsPane(QWidget* parent);
    void BuildNDayPage();
    void BuildSpecificDayPage();
    void BuildFlatPage();
    void BuildSameDayPage();
    void BuildNYISOPage();
    void BuildForecastingOptionsPage(QWidget* parent);
    void BuildIncentivesPage(QWidget* parent);
    void ConnectOptions();
    void ConnectView();
    void FillCurtailmentList();
    // The rows follow the program's event list when another form replaced it.
    void FollowEventList();
    void FillProfileLists();
    void UpdateProfileChoices();
    void CheckSampleRates(const clsLoadshape& Selected);
    void BatchUpdate(bool on);
    void UpdateChart(const clsLoadshape& Selected);
    void UpdateSummary(const clsLoadshape& Selected);
    void UpdateDetails(const clsLoadshape& Selected);
    void UpdateDays();
    // What the calculation could not do as asked, beneath the results; hidden when nothing.
    void UpdateNotes();
    void MarkSpecificDates();
    void ShowEventTimes(double Date, double Start, double End);
    void SelectEventRow(int Row);

    curtailment::CurtailmentResult result_;
    // One per row of the options table, in its order.
    std::vector<curtailment::OptionAccess> access_;
    bool busy_ = false;
    // The event list's share of the width, kept while it is hidden.
    float datesShare_ = 0;
    // The rate-check message shows once per option change, not at every recalculation.
    bool rateCheckArmed_ = true;
    std::string lastKey_;
    std::string rememberedGUID_;
    const Collection* shownEvents_ = nullptr;
    CollectionRef eventsAtLoad_;
    bool eventsChanged_ = false;
    // What each number box showed when it was last written: a refused edit returns to it.
    double acceptedEnergy_ = 0, acceptedDemand_ = 0, acceptedFlat_ = 0;
};
