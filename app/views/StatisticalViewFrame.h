#pragma once
// The frame the statistical views share: an array of charts with two chart
// groups each (group 2 on the second Y axis for profiles whose unit differs
// from the reference profile's), a results grid with three header rows and a
// block of columns per profile, a toolbar with the view's option controls, the
// profile-set members the document calls, and the mouse handling of charts
// and grid. Each view tells what it computes and where it puts it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/SettingsTable.h"
#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"

class QHBoxLayout;
namespace chart {
class Chart2D;
}
namespace grid {
class FlexGrid;
class ValueTexts;
}  // namespace grid
namespace ui {
class ComboBox;
class ImageList;
class SizerContainer;
class TabContainer;
class Toolbar;
}  // namespace ui

namespace statview {

// The period list of the period views, item data 0-7.
extern const char* const PeriodNames[8];

// How a value column of the grid is written.
enum class Column { Number, Percent, Date, DateRange };

}  // namespace statview

class StatisticalViewFrame : public ui::Form,
                             public role::View,
                             public protocol::AddProfilesMember,
                             public protocol::RemoveProfilesMember,
                             public protocol::UpdateDataMember,
                             public protocol::UpdateDisplayMember,
                             public protocol::UpdateToolbarMember,
                             public protocol::ChartMember {
public:
    // A toolbar button of the view's own: key, toolbar style, tooltip.
    struct OwnButton {
        std::string key;
        int style;
        std::string toolTip;
    };
    // chartRows x chartCols charts; a tabbed frame puts charts and grid on two
    // tabs and has no grid toggle. The view's own buttons come before the grid
    // toggle, each with the picture of its key.
    StatisticalViewFrame(const std::string& name, const std::string& caption, int chartRows, int chartCols,
                         bool tabbed, const std::vector<OwnButton>& ownButtons = {});

    void AddProfiles(const ProfileSet& Loadshapes) override;
    void RemoveProfiles(const ProfileSet& Loadshapes) override;
    void UpdateData(const ProfileSet& Loadshapes) override;
    void UpdateDisplay(const ProfileSet& Loadshapes) override;
    bool UpdateToolbar() override;
    chart::Chart2D* Chart() override { return zoomed_; }

    bool BatchUpdate() const { return batchUpdate_; }
    int32_t TrackingFocus() const { return trackingFocus_; }
    bool ShowGrid() const;
    void ShowGrid(bool value);

    // Events, reachable for the tests. X and Y are twips.
    void Chart_MouseDown(int Index, int Button, int Shift, float X, float Y);
    void Chart_MouseMove(int Index, int Button, int Shift, float X, float Y);
    void Chart_MouseUp(int Index, int Button, int Shift, float X, float Y);
    void Chart_DblClick(int Index);
    // The grid's mouse down on a cell (the grid reports the cell under the mouse).
    void Grid_MouseDown(int Button, int Shift, int MouseRow, int MouseCol);
    void Grid_MouseUp(int Button);
    virtual void Toolbar_ButtonClick(const std::string& key);

    // The group (1, 2) and series of a profile in a chart; false when it has none.
    bool FindSeries(int ChartIndex, const std::string& Key, int& Group, int& Series) const;
    // The first column of a profile's block; 0 when none.
    int BlockColumn(const std::string& Key) const;

    std::vector<chart::Chart2D*> charts;
    grid::FlexGrid* grid = nullptr;
    ui::Toolbar* tbToolbar = nullptr;
    ui::ImageList* imlIcons = nullptr;
    QWidget* vsToolbar = nullptr;
    ui::SizerContainer* vsMain = nullptr;
    ui::SizerContainer* vsChart = nullptr;
    ui::TabContainer* tabMain = nullptr;
    // The base-profile list of the comparison and coincident peak views.
    ui::ComboBox* cboBaseProfile = nullptr;

protected:
    // ---- what each view tells
    // The statistic code a chart shows (chooses unit texts and chart groups).
    virtual int32_t ChartStatistic(int ChartIndex) const = 0;
    // The unit text of a profile in a chart.
    virtual std::string ChartUnits(const clsLoadshape& Loadshape, int ChartIndex) const;
    // The entry of a profile in its axis title.
    virtual std::string AxisUnitText(const clsLoadshape& Loadshape, int ChartIndex) const {
        return ChartUnits(Loadshape, ChartIndex);
    }
    virtual std::string XAxisTitle(int ChartIndex) const = 0;
    virtual std::string ChartHeader(int ChartIndex) const = 0;
    virtual std::string StartText() const { return "Plotting..."; }
    virtual std::string ProfileText(long i, long n) const {
        return "Plotting profile " + std::to_string(i) + " of " + std::to_string(n);
    }
    // Widens Loadshapes to all profiles (and rebuilds the grid) when the layout changed.
    virtual void UpdateLayout(ProfileSet& Loadshapes) = 0;
    virtual void UpdateChartScales() = 0;
    // After the chart scales, before the profiles.
    virtual void BeforeProfiles() {}
    virtual void UpdateProfile(const clsLoadshape& Loadshape) = 0;
    // Grid layout: the corner text, the row labels, a profile's column titles.
    virtual void BeforeGrid() {}
    virtual std::string GridCorner() const = 0;
    virtual std::vector<std::string> GridRowLabels() const = 0;
    virtual std::vector<std::string> BlockTitles(const clsLoadshape& Loadshape) const = 0;
    // Whether the series of a profile are drawn.
    virtual bool SeriesShown(const clsLoadshape& Loadshape) const;
    // A parametric plot raises the tracking focus.
    virtual bool ParametricRaisesFocus() const { return false; }
    // Focus of the mouse-move hit test.
    virtual int32_t MoveFocus() const { return trackingFocus_; }
    // The three status panels for a hovered point.
    virtual void UpdateStatus(int ChartIndex, const clsLoadshape& Loadshape, double X, double Y, int Point) = 0;
    virtual void EnableOptions(bool enabled) = 0;

    // ---- the frame's parts the views use
    static int32_t Normalization();
    // Normalised to a largest value: values read as percentages.
    static bool PercentNormalization();
    // The grid column kind of a demand or consumption value.
    static statview::Column ValueColumn();
    // The VALUE panel: the value (times 100 when it reads as a percentage) and its unit text.
    static std::string ValueText(double Y, bool percent, const std::string& units);

    void UpdateGrid();
    void UpdateChartLabels(ProfileSet& Loadshapes);
    void UpdateProfileDisplay(const clsLoadshape& Loadshape);
    void UpdateChartUnits();
    void UpdateChartTitles();
    void UpdateTrackingFocus();
    void SetBatchUpdate(bool value);
    // True (and the layout remembered) when the period type or count differ
    // from the last layout's; the first layout counts as a change.
    bool LayoutChanged(int32_t Type, int32_t Count);
    // Every chart group: chart type, data layout and series count.
    void SetChartTypes(bool bars, int layout);
    // The X axis of a period chart from the period type, the profile that
    // gives its first period and the period count.
    void SetPeriodAxis(int ChartIndex, int32_t Type, const clsLoadshape* First, int32_t Count);
    // Y and Y2 in percentages or plain numbers.
    void SetValueAxes(int ChartIndex, bool percent);
    // A profile's series in a chart: X and Y values and the profile's style.
    void PlotSeries(int ChartIndex, const clsLoadshape& Loadshape, const std::vector<double>& X,
                    const std::vector<double>& Y, bool symbols, bool noLine = false);
    // Writes a column of the grid from a row down; the missing value gives an empty cell.
    // The grid makes the texts when they are read. With BoldMax the first
    // cell holding the largest value is bold.
    void FillColumn(int Col, int Row, statview::Column kind, const std::vector<double>& Values, bool BoldMax);
    // Empties the texts of a block and takes bold and italic off it.
    void ClearBlock(int Row, int Col, int EndRow, int EndCol);
    // A labelled combo box in the toolbar panel.
    ui::ComboBox* AddCombo(const std::string& label, const std::string& name, int width);
    // Another control in the toolbar panel.
    void AddOption(QWidget* option);
    void ShowError(const std::string& where);

    // The view's stored settings (its own rows), loaded without recomputing
    // on each and saved when the view unloads.
    std::unique_ptr<settingstable::Table> settings_;
    // The comparison and coincident-peak views compare against a base profile.
    bool hasBaseProfile_ = false;
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

    bool batchUpdate_ = false;
    int32_t trackingFocus_ = 1;
    int32_t labelledProfileCount_ = 0;
    int32_t layoutType_ = -1, layoutCount_ = -1;
    float gridShare_ = 0.4f;

    void resizeEvent(QResizeEvent* e) override;

    // ---- the base profile of the comparison and coincident peak views
    // The list holds every document profile's label in document order.
    clsLoadshapeRef BaseProfile() const;
    void BaseProfile(const clsLoadshapeRef& Profile);
    // Refills the list, keeping the base when it is still open, else the first profile.
    void SetBaseProfileList();
    // The layout of a view whose periods are the base profile's: a new layout,
    // or a change of the base itself, has every profile recomputed.
    void UpdateLayoutAgainstBase(ProfileSet& Loadshapes, int32_t IntervalType);

private:
    void UpdateMarkers(chart::Chart2D* Chart, double X, double Y, int Group);
    // The profile of a series label; null when gone.
    clsLoadshapeRef ProfileOfSeries(int ChartIndex, int Group, int Series) const;

    chart::Chart2D* zoomed_ = nullptr;
    chart::Chart2D* markerChart_ = nullptr;
    QHBoxLayout* toolbarLayout_ = nullptr;
    bool tabbed_;
    // Shared by the grid's value columns: numbers and percentages, peak times, lengths of time.
    std::shared_ptr<const grid::ValueTexts> numberTexts_[2], dateTexts_, durationTexts_;
    int32_t numberDigits_[2] = {0, 0};
};
