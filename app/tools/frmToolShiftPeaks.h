#pragma once
// The shift-peaks tool: moves demand of one profile between the hours of the
// day by a schedule set, showing the hourly day profiles, the average and
// shifted day and the before/after statistics.
#include <array>
#include <string>

#include "app/document/Protocols.h"
#include "app/tools/ToolShiftPeaks.h"
#include "platform/ui/Forms.h"

class QAction;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabBar;
class QTabWidget;
class QTableWidget;
class QToolButton;
namespace chart {
class Chart2D;
}

class frmToolShiftPeaks : public ui::Form, public ProfileTool {
    Q_OBJECT
public:
    frmToolShiftPeaks();
    void setLoadshapes(const ProfileSet& Loadshapes) override;

    // The schedule in use (0..9), read from and written to the tab strips.
    int32_t DayType() const;
    void setDayType(int32_t value);
    double StartDate() const;
    double EndDate() const;
    // Dates outside the profile's days become its first (start) or last (end) day.
    void setStartDate(double value);
    void setEndDate(double value);

    bool OpenScheduleFile(std::string Path);
    bool SaveScheduleFile(std::string Path);
    // Copies the chart in its default format, or through the copy-special dialog.
    void CopyChart(bool special);
    void CopySchedule();
    void PasteSchedule();
    void ResetDaySchedule();
    void ResetEntireSchedule();
    void EntireProfile();
    // 0 none, i the i-th profile of Loadshapes.
    void SetPriceProfile(int index);
    // The shift box check of an hour (0..23); false after its message.
    bool ValidateShift(int hour);
    // Steps an hour's shift up (+1) or down (-1).
    void StepShift(int hour, int direction);
    void cmdOK_Click();

    const toolshiftpeaks::Schedules& Schedule() const { return set_.Schedule; }
    const toolshiftpeaks::Statistics& Statistics() const { return stats_; }
    const toolshiftpeaks::DayProfiles& Profiles() const { return profiles_; }
    const std::string& ScheduleFile() const { return scheduleFile_; }
    bool ScheduleChanged() const { return scheduleChanged_; }
    clsLoadshapeRef Profile() const { return profile_; }
    bool ShowMinMax() const { return showMinMax_; }
    void setShowMinMax(bool on);

    QDateEdit* dtpStartDate = nullptr;
    QDateEdit* dtpEndDate = nullptr;
    QPushButton* cmdEntireProfile = nullptr;
    QTabWidget* tabScheduleType = nullptr;
    QTabBar* tabEveryday = nullptr;
    QTabBar* tabDayType = nullptr;
    QTabBar* tabDayOfWeek = nullptr;
    QGroupBox* fraSchedule = nullptr;
    std::array<QLabel*, 24> lblHour{}, lblPrice{}, lblAverage{}, lblMaximum{}, lblMinimum{};
    std::array<QLineEdit*, 24> txtShift{};
    std::array<QToolButton*, 24> updnUp{}, updnDown{};
    QTabWidget* tabStatistics = nullptr;
    chart::Chart2D* chtDayProfile = nullptr;
    QTableWidget* flxSummary = nullptr;
    QCheckBox* chkNewProfile = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QMenu* mnuSetPriceProfile = nullptr;

protected:
    void Form_Load() override;

private:
    void buildMenus();
    void calculateDayProfiles();
    void refresh();  // hour panels, chart, summary
    void updateSchedulePanel();
    void updateChart();
    void updateSummary();
    void initSummaryGrid();
public:
    // The crosshair marker follows the pointer over the chart (X, Y in twips).
    void ChartMouseMove(float X, float Y);
    // A left click on a point focuses that hour's shift box.
    void ChartMouseDown(float X, float Y);

private:
    void scheduleEdited();
    std::string dayTypeName() const;
    std::string scheduleFileName() const;

    clsLoadshapeRef profile_;
    clsLoadshapeRef priceProfile_;
    ProfileSet loadshapes_;
    toolshiftpeaks::ScheduleSet set_;
    toolshiftpeaks::DayProfiles profiles_;
    toolshiftpeaks::Statistics stats_;
    std::string scheduleFile_;
    bool scheduleChanged_ = false;
    bool loading_ = false;
    bool showMinMax_ = true;
};
