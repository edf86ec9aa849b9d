#pragma once
// Chart operations shared by every view: the hit test over both chart groups,
// the marker lines and the point under them, point labels, the plot-type
// switch, axis range presets and the statistics box of one series.
//
// A data point is (Group, Series, Point), each counted from 1; 0 in any of
// them means no point. A null chart means "no chart": the operations then do
// nothing (ClearMarkers raises error 91). Failures are shown as
// "Error #<n>:<description>" where the operation says so.
#include <cstdint>
#include <memory>
#include <string>

#include "app/chart/modFlexGrid.h"  // modFlexGrid::NumberStyle
#include "app/model/ProfileSet.h"
#include "platform/ui/Prompts.h"  // ui::FontSpec

namespace chart {
class Axis;
class Chart;
class ChartLabel;
}  // namespace chart

namespace modChart {

// The chart-label dialog as the helpers drive it. It writes every change into
// the label while it is open; destroying it unloads it.
class SetChartLabelDialog {
public:
    virtual ~SetChartLabelDialog() = default;
    // Fills the dialog from the label and shows it modally.
    virtual void ShowSetChartLabel(chart::ChartLabel& label) = 0;
    // True unless the dialog was left with OK.
    virtual bool Cancelled() const = 0;
    virtual std::string Text() const = 0;
    virtual ui::FontSpec DisplayFont() const = 0;
    virtual int32_t Anchor() const = 0;
    virtual int32_t Offset() const = 0;
    virtual bool IsConnected() const = 0;
};

// What the helpers need from the shell and the chart tools. The program
// installs its instance at start-up.
class ChartServices {
public:
    virtual ~ChartServices() = default;
    // The open document's profiles, each under its key.
    virtual ProfileSet Profiles() const = 0;
    // Shows a text in the modal information window (style bit 0 "Print...",
    // bit 1 "Save As...").
    virtual void InfoBox(const std::string& prompt, int32_t style, const std::string& title) = 0;
    // Loads the chart-label dialog; null when there is none, which
    // AddChartLabel reports as error 91.
    virtual std::unique_ptr<SetChartLabelDialog> LoadSetChartLabel() = 0;
};

// The services in force; a call before they are installed throws std::logic_error.
ChartServices& chartServices();
// Installs services (not owned); nullptr uninstalls them.
void setChartServices(ChartServices* services);

// Plot-type codes of ChartType.
namespace plottype {
constexpr int32_t Plot = 0, Area = 1, Bar = 2, StackedPlot = 3, StackedArea = 4, StackedBar = 5,
                  Pie = 6;
}
// Preset codes of PresetAxisRange.
namespace preset {
constexpr int32_t DataRange = 1, RoundedDataRange = 2, FromZero = 3, Expand5 = 4, Contract5 = 5,
                  Last24Hours = 6, Last48Hours = 7, Last7Days = 8, Last30Days = 9;
}

// The nearer of the two groups' nearest points to the pixel (X, Y); equal
// distances go to group 1. Returns the region code of the hit (-100 inside the
// chart area); 0 for no chart. Failures are shown.
int32_t CoordToPoint(chart::Chart* Chart, int32_t X, int32_t Y, int32_t Focus, int32_t& Group,
                     int32_t& Series, int32_t& Point, int32_t& Distance);
// The point under the marker lines; with the "X" line hidden the arguments
// keep their values. Failures go to the caller.
void ChartMarkerPoint(chart::Chart* Chart, int32_t& Group, int32_t& Series, int32_t& Point);
// Hides both marker lines. Error 91 for no chart.
bool ClearMarkers(chart::Chart* Chart);
// Puts the "X" marker line at X and the "Y" line at Y on the axes of Group,
// showing the "Y" line only when ShowY.
void ShowMarkers(chart::Chart* Chart, double X, double Y, int32_t Group, bool ShowY = true);
// Edits the first label of the point (the point under the marker lines when
// none is given), or a new one, through the chart-label dialog.
void AddChartLabel(chart::Chart* Chart, int32_t& Group, int32_t& Series, int32_t& Point);
// Removes the first label of the point; beeps when it has none.
void RemoveChartLabel(chart::Chart* Chart, int32_t& Group, int32_t& Series, int32_t& Point);
// Plot-type code 0-6, read from chart group 1.
int32_t ChartType(chart::Chart* Chart);
// Sets chart type and (codes 0-4) stacking of both groups; other codes change nothing.
void ChartType(chart::Chart* Chart, int32_t Code);
// The preset's range of an axis (1-3 or "X", "Y", "Y2") in Min and Max; the
// axis is not changed. An unknown preset leaves Min and Max alone.
void PresetAxisRange(chart::Chart* Chart, const Variant& Axis, int32_t Preset, double& Min, double& Max);

// Counts and summarises the values of one series that the chart displays and
// shows the text in the information window "Series Summary...".
void ShowSeriesSummary(chart::Chart* Chart, int32_t& Group, int32_t& Series, int32_t& Point);

// The label of a value axis at `value` with ticks `step` apart, formatted by the
// axis's range: the decimals that tell ticks apart, at most `digits` of them
// (below 0 no limit), and exponent form where the range is too large or too
// fine to write out (1.50E+100), so a label never grows wider than a dozen
// characters whatever the data.
std::string AxisValueText(double value, double step, int32_t digits);
// The same as an amount of money in the regional currency form ($1,250.50,
// $1.50E+100), with cents where ticks fall within a unit.
std::string AxisCurrencyText(double value, double step, int32_t digits);
// A single value in the same bounded form, for the grids beside the charts:
// `digits` decimals (below 0 the automatic rule of the number texts) and the
// form's regional text where the number stays short, else the exponent form
// with the user's decimals (at most 3; 2 by the automatic rule), so no data
// can make a cell wider than an axis label. 1e308 (no data) gives "".
using ValueForm = modFlexGrid::NumberStyle;
std::string BoundedValueText(double value, ValueForm form, int32_t digits, int32_t leading = -2,
                             int32_t parens = -2, int32_t group = -2);
// Labels the axis that way, with the DisplayDigits setting of the moment; a
// percent axis writes its fractions as percentages, its precision the limit;
// a currency axis writes amounts.
void UseRangeLabels(chart::Axis& Axis);
// An axis of values: percentages with no decimals (plotted fractions of 1),
// amounts of money or plain numbers, labelled as UseRangeLabels does. Every
// view's value axes are set here, so no data can widen their labels past the
// chart.
void ValueAxis(chart::Axis& Axis, bool Percent, bool Currency = false);

}  // namespace modChart
