#pragma once
// The week view: every profile as one curve over a week from Sunday, either
// its average week or one calendar week stepped with two toolbar buttons,
// and a grid of each day's minimum, maximum, average and total.
#include "app/views/frmDayChart.h"
#include "app/views/frmDayChartData.h"

class QLineEdit;
namespace grid {
class FlexGrid;
}
namespace ui {
class ImageList;
class Toolbar;
}

class frmViewWeek : public frmDayChart {
    Q_OBJECT
public:
    frmViewWeek();

    bool UpdateToolbar() override;
    void Autoscale(chart::Chart2D* Chart, int32_t& Axes) override;

    // 0 the average week, 1 one calendar week.
    int32_t WeekType() const;
    void setWeekType(int32_t value);
    // The Sunday of the week shown; the text box only displays it.
    double SpecificWeek() const { return week_; }
    void setSpecificWeek(double D);
    bool ShowGrid() const;
    void setShowGrid(bool show);
    void tbToolbar_ButtonClick(const std::string& key);
    void cboWeekType_Click();

    chart::Chart2D* chtWeek = nullptr;
    grid::FlexGrid* flxWeek = nullptr;
    ui::Toolbar* tbToolbar = nullptr;
    ui::ImageList* imlIcons = nullptr;
    ui::ComboBox* cboWeekType = nullptr;
    QLineEdit* txtSpecificWeek = nullptr;

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;
    void SetBatched(bool value) override;
    void SetupSeriesLayout() override;
    void UpdateProfile(const clsLoadshape& P) override;
    void UpdateProfileDisplay(const clsLoadshape& P) override;
    void SetupTitles() override;
    void UpdateGrids() override;
    std::string TimeAxisTitle() const override { return "Time"; }
    std::string TimeText(const clsLoadshape& P, int Group, int Series, int Point) override;

private:
    double week_ = 29221;  // 1 January 1980
    daychart::DayTypeCache cache_;
};
