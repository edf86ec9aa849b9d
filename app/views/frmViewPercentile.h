#pragma once
// "Percentiles": each open profile's load duration curve and its load
// distribution (hours per demand bin), with both results per bin in the grid.
#include <memory>

#include "app/views/StatisticalViewFrame.h"

namespace settingstable {
class Table;
}

class frmViewPercentile : public StatisticalViewFrame, public protocol::AutoscaleMember {
public:
    frmViewPercentile();
    ~frmViewPercentile() override;

    // Axes: 1 X back to 0..1, 2 Y and 4 Y2 back to automatic.
    void Autoscale(chart::Chart2D* Chart, int32_t& Axes) override;

    // The bin count of the selected entry; the default when none is selected.
    int32_t FrequencyBins() const;
    void FrequencyBins(int32_t value);
    bool PlotAscending() const;
    void PlotAscending(bool value);

    void Toolbar_ButtonClick(const std::string& key) override;

    ui::ComboBox* cboFrequencyBins = nullptr;

protected:

    int32_t ChartStatistic(int) const override { return 1; }
    std::string ChartUnits(const clsLoadshape& Loadshape, int ChartIndex) const override;
    std::string XAxisTitle(int ChartIndex) const override;
    std::string ChartHeader(int ChartIndex) const override;
    void UpdateLayout(ProfileSet& Loadshapes) override;
    void UpdateChartScales() override;
    void UpdateProfile(const clsLoadshape& Loadshape) override;
    std::string GridCorner() const override { return "Percentile (Bin)"; }
    std::vector<std::string> GridRowLabels() const override;
    std::vector<std::string> BlockTitles(const clsLoadshape& Loadshape) const override;
    bool ParametricRaisesFocus() const override { return true; }
    void UpdateStatus(int ChartIndex, const clsLoadshape& Loadshape, double X, double Y, int Point) override;
    void EnableOptions(bool enabled) override;

private:
    int32_t layoutBins_ = 0;
};
