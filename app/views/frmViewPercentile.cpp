/*
 * Shows each profile as two charts and a pair of grid columns: the demand curve over the fraction
 * of time, and the hours spent in equal slices of demand. The bin count chosen in the combo box
 * ties it together, since it sets the number of curve points, bars, grid rows and the ranges in
 * the status text. A new bin count or sort button leads to UpdateData, while the overrides here
 * supply StatisticalViewFrame with the layout, scales, series and texts. Sort order lives in the
 * toolbar buttons and turns the x axis round without touching the numbers.
 */
#include "app/views/frmViewPercentile.h"

#include <QAction>

#include "app/chart/modChart.h"
#include "app/chart/modControl.h"
#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/core/modFormatting.h"
#include "app/document/modMain.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "app/model/modNumeric.h"
#include "app/views/frmViewPercentileStatistics.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Toolbar.h"

frmViewPercentile::frmViewPercentile()
    : StatisticalViewFrame("frmViewPercentile", "Percentiles", 1, 2, false,
                           {{"ASCENDING", ui::tbstyle::ButtonGroup, "Sort Ascending"},
                            {"DESCENDING", ui::tbstyle::ButtonGroup, "Sort Descending"}}) {
    cboFrequencyBins = AddCombo("Number of Points (Bins):", "cboFrequencyBins", 140);
    // Each entry carries its bin count as item data, so the choice is read back as a number and
    // the display text can change freely.
    for (int32_t b : percentileview::FrequencyBinChoices()) {
        cboFrequencyBins->AddItem(percentileview::FrequencyBinText(b));
        cboFrequencyBins->setItemData(cboFrequencyBins->NewIndex(), b);
    }
    connect(cboFrequencyBins, &ui::ComboBox::Click, this, [this] {
        // While batchUpdate_ is set a changed selection does not start a recalculation.
        if (batchUpdate_) return;
        modCommand::Run("frmViewPercentile.cboFrequencyBins_Click", [&] { UpdateData(modMain::Document().Profiles); });
    });

    settings_ = std::make_unique<settingstable::Table>("PercentileSettings");
    // Each setting is a getter and setter pair over the live control, so the control itself holds
    // the value and no copy has to be kept in step. The numeric range is left open because the
    // permitted counts come from the list of choices.
    settings_->Int("FrequencyBins", percentileview::DefaultFrequencyBins, INT32_MIN, INT32_MAX,
                   [this] { return FrequencyBins(); }, [this](int32_t v) { FrequencyBins(v); })
        .OneOf(percentileview::FrequencyBinChoices());
    settings_->Bool("PlotAscending", true, [this] { return PlotAscending(); }, [this](bool v) { PlotAscending(v); });
    settings_->Bool("ShowGrid", true, [this] { return ShowGrid(); }, [this](bool v) { ShowGrid(v); });
}

frmViewPercentile::~frmViewPercentile() = default;

// Falls back to the default when no entry is selected, so the result is above 0 and the divisions
// by the bin count elsewhere are defined.
int32_t frmViewPercentile::FrequencyBins() const {
    const int32_t b = modControl::SelectedItemData(*cboFrequencyBins);
    return b > 0 ? b : percentileview::DefaultFrequencyBins;
}

void frmViewPercentile::FrequencyBins(int32_t value) {
    cboFrequencyBins->setListIndex(
        modControl::FindItemData(*cboFrequencyBins, percentileview::CheckedFrequencyBins(value)));
}

bool frmViewPercentile::PlotAscending() const { return tbToolbar->Value("ASCENDING") == 1; }

// Sets both buttons so that exactly one is down. The getter looks only at ASCENDING, and nothing
// is redrawn from here.
void frmViewPercentile::PlotAscending(bool value) {
    tbToolbar->setValue(value ? "ASCENDING" : "DESCENDING", 1);
    tbToolbar->setValue(value ? "DESCENDING" : "ASCENDING", 0);
}

// By the time the key arrives the button state is what PlotAscending reads, so a sort key needs no
// more than an update; other keys go to the base class.
void frmViewPercentile::Toolbar_ButtonClick(const std::string& key) {
    if (key == "ASCENDING" || key == "DESCENDING") {
        UpdateData(modMain::Document().Profiles);
        return;
    }
    StatisticalViewFrame::Toolbar_ButtonClick(key);
}

// Axes is a bit mask: 1 is the x axis, 2 the second axis and 4 the third, so 5 resets x and the
// third. The x axis gets fixed limits because both charts plot fractions from 0 to 1; the value
// axes return to their default limits.
void frmViewPercentile::Autoscale(chart::Chart2D* Chart, int32_t& Axes) {
    modCommand::Run("frmViewPercentile.Autoscale", [&] {
        if (!Chart) return;
        chart::ChartAreaPart& area = Chart->ChartArea();
        if (Axes & 1) {
            area.Axes(1).SetMin(0);
            area.Axes(1).SetMax(1);
        }
        for (int bit : {2, 4})
            if (Axes & bit) {
                chart::Axis& a = area.Axes(bit == 2 ? 2 : 3);
                a.SetMinIsDefault(true);
                a.SetMaxIsDefault(true);
            }
    });
}

void frmViewPercentile::EnableOptions(bool enabled) {
    cboFrequencyBins->setEnabled(enabled);
    tbToolbar->setButtonEnabled("ASCENDING", enabled);
    tbToolbar->setButtonEnabled("DESCENDING", enabled);
}

// The second chart counts hours, so only the normalisation decides its text: "Hours%" for 1 and 2,
// hours per the profile's SizeUnit for 3, plain "Hours" otherwise.
std::string frmViewPercentile::ChartUnits(const clsLoadshape& p, int ChartIndex) const {
    // The unit texts follow the normalisation, as the values do.
    const int32_t norm = Normalization();
    if (ChartIndex == 0) return p.DisplayUnits(-1, norm);
    if (norm == 1 || norm == 2) return "Hours%";
    if (norm == 3) return "Hours/" + p.SizeUnit;
    return "Hours";
}

std::string frmViewPercentile::XAxisTitle(int ChartIndex) const {
    return ChartIndex == 0 ? "Percent of Time Demand is Below" : "Percent of Maximum Demand";
}

std::string frmViewPercentile::ChartHeader(int ChartIndex) const {
    return ChartIndex == 0 ? "Load Duration" : "Load Distribution";
}

void frmViewPercentile::UpdateLayout(ProfileSet& Loadshapes) {
    const int32_t b = FrequencyBins();
    // A different bin count changes the number of grid rows, so the grid is rebuilt and the
    // caller's set is replaced by all the document's profiles; otherwise those not being updated
    // would keep empty columns. While layoutBins_ is 0 the count is only recorded.
    if (b != layoutBins_ && layoutBins_ != 0) {
        Loadshapes = modMain::Document().Profiles;
        UpdateGrid();
    }
    layoutBins_ = b;
}

void frmViewPercentile::UpdateChartScales() {
    const int32_t b = FrequencyBins();
    SetChartTypes(b <= 3, chart::datalayout::Array);
    for (size_t c = 0; c < charts.size(); ++c) {
        chart::Axis& x = charts[c]->ChartArea().Axes(1);
        x.ValueLabels().RemoveAll();
        modChart::ValueAxis(x, true);
        // Descending order is just the x axis reversed; the series are plotted with rising x in
        // both cases.
        x.SetIsReversed(!PlotAscending());
        SetValueAxes(static_cast<int>(c), PercentNormalization());
    }
}

void frmViewPercentile::UpdateProfile(const clsLoadshape& p) {
    const int32_t b = FrequencyBins();
    const percentileview::Percentiles r = percentileview::ComputePercentiles(p, b, Normalization());
    const std::vector<double> x0 = modNumeric::LinearSequence(0, 1.0 / b, b + 1);
    const std::vector<double> x1 = modNumeric::LinearSequence(0.5 / b, 1.0 / b, b);
    PlotSeries(0, p, x0, r.Curve, b < 3);
    PlotSeries(1, p, x1, r.Hours, b < 3);
    const int first = BlockColumn(p.Key);
    // A profile without a block in the grid is still plotted; only the table part is skipped.
    if (first == 0) return;
    // The grid has one row a bin but the curve one point more, so the first point is left out and
    // each row shows the value at the upper edge of its bin.
    FillColumn(first, 3, ValueColumn(), modNumeric::SubArray(r.Curve, 2, b + 1), false);
    FillColumn(first + 1, 3, ValueColumn(), r.Hours, true);
    grid->AutoSize(first, first + 1);
}

// Makes one label a bin, numbered from 1, to match the b values UpdateProfile writes into each
// column.
std::vector<std::string> frmViewPercentile::GridRowLabels() const {
    const int32_t b = FrequencyBins();
    std::vector<std::string> rows;
    for (int32_t k = 1; k <= b; ++k) rows.push_back(percentileview::BinLabel(k, b));
    return rows;
}

std::vector<std::string> frmViewPercentile::BlockTitles(const clsLoadshape& p) const {
    return {"Peak " + ChartUnits(p, 0), ChartUnits(p, 1)};
}

void frmViewPercentile::UpdateStatus(int ChartIndex, const clsLoadshape& p, double X, double Y, int) {
    // Kept as a double so that 50 / b, half a bin in percent, is not cut to a whole number: 20
    // bins give 2.5. X is the centre of a bin in the second chart, so with 10 bins X = 0.25 reads
    // as the range 20 to 30 percent.
    const double b = FrequencyBins();
    std::string time;
    if (ChartIndex == 0)
        time = modNumeric::OrdinalText(100 * X, 0) + " Percentile";
    else
        time = modFormatting::FormatNumberText(100 * X - 50 / b, -1) + "-" +
               modFormatting::FormatNumberText(100 * X + 50 / b, -1) + "% of Maximum Demand";
    modMain::StatusText("TIME", time);
    modMain::StatusText("VALUE", ValueText(Y, PercentNormalization(), ChartUnits(p, ChartIndex)));
    modMain::StatusText("INFO", modLoadshape::ProfileLabel(p, true));
}
