#pragma once
// The day profiles view: every profile as twelve day shapes (the average day,
// the average Sunday to Saturday, weekday, weekend and holiday, and the peak
// day) in twelve charts, with a summary grid of their statistics and, for at
// most 20 profiles grouped by hour, a details grid of their hourly values.
#include "app/views/frmDayChart.h"
#include "app/views/frmDayChartData.h"

class QCheckBox;
namespace grid {
class FlexGrid;
}
namespace ui {
class SizerContainer;
class TabContainer;
}  // namespace ui

class frmViewDayProfiles : public frmDayChart {
    Q_OBJECT
public:
    frmViewDayProfiles();

    bool UpdateToolbar() override;
    void Autoscale(chart::Chart2D* Chart, int32_t& Axes) override;

    int32_t GroupTypeValue() const { return GroupType(); }
    void setGroupTypeValue(int32_t v) { setGroupType(v); }
    bool ScalePeakDaySeparately() const;
    void setScalePeakDaySeparately(bool v);
    // At most 20 profiles and a grouping.
    bool DetailsAvailable() const;
    void chkScalePeakDaySeparately_Click();
    void chtDayProfile_DblClick(int Index);
    // Day-type tables computed by the last refresh.
    int32_t TablesComputed() const { return cache_.Computed(); }

    ui::TabContainer* tabMain = nullptr;
    ui::SizerContainer* vsChart = nullptr;
    grid::FlexGrid* flxSummary = nullptr;
    grid::FlexGrid* flxDetails = nullptr;
    QCheckBox* chkScalePeakDaySeparately = nullptr;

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

private:
    daychart::DayTypeCache cache_;
};
