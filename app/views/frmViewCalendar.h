#pragma once
// The calendar view: one month of the open profiles as a sheet of day charts
// (six weeks of seven, Sunday first), each day's chart headed by its number
// and holiday, and a grid of each profile's minimum, maximum, average and
// total of every day. The month steps with two toolbar buttons; the charts
// follow 500 ms after the last step.
#include <QSize>

#include "app/views/frmDayChart.h"

class QLabel;
class QLineEdit;
namespace grid {
class FlexGrid;
}
namespace ui {
class SizerContainer;
class TabContainer;
class ImageList;
class Toolbar;
}  // namespace ui

class frmViewCalendar : public frmDayChart {
    Q_OBJECT
public:
    frmViewCalendar();

    bool UpdateToolbar() override;
    void Autoscale(chart::Chart2D* Chart, int32_t& Axes) override;

    // The first day of the month shown.
    double CalendarMonth() const { return month_; }
    // Moves to the month of Value, clamped to the profiles' months.
    void setCalendarMonth(double Value);
    void tbToolbar_ButtonClick(const std::string& key);
    void chtDayProfile_DblClick(int Index);
    int32_t GroupTypeValue() const { return GroupType(); }
    void setGroupTypeValue(int32_t v) { setGroupType(v); }

    ui::Toolbar* tbToolbar = nullptr;
    ui::ImageList* imlIcons = nullptr;
    QLineEdit* txtCalendarMonth = nullptr;
    ui::TabContainer* tabMain = nullptr;
    ui::SizerContainer* vsChart = nullptr;
    QLabel* lblDaily[7] = {};
    grid::FlexGrid* flxSummary = nullptr;

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;
    void SetBatched(bool value) override;
    void SetupSeriesLayout() override;
    void UpdateProfile(const clsLoadshape& P) override;
    void UpdateProfileDisplay(const clsLoadshape& P) override;
    void SetupTitles() override;
    void UpdateGrids() override;
    std::string TimeText(const clsLoadshape& P, int Group, int Series, int Point) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The smallest day chart whose axis titles and day ticks are whole.
    QSize DayChartMinimum() const;
    // The sheet's least size: seven such charts across, six down.
    void FitSheet();
    bool fitting_ = false;
    void MonthRange(double& first, double& last) const;
    std::vector<chart::Chart2D*> MonthCharts() const;
    double month_ = 29221;  // January 1980
};
