#pragma once
// "Profile Comparison": every open profile against a base profile, period by
// period of the base: differences in total consumption and maximum demand in
// two charts, and seven comparison figures per profile in the grid.
#include <memory>

#include "app/views/StatisticalViewFrame.h"

class QCheckBox;
namespace settingstable {
class Table;
}

class frmViewComparison : public StatisticalViewFrame {
public:
    frmViewComparison();
    ~frmViewComparison() override;


    using StatisticalViewFrame::BaseProfile;
    int32_t ComparisonInterval() const;
    void ComparisonInterval(int32_t value);
    bool SameUnits() const;
    void SameUnits(bool value);
    int32_t AggregationStatistic(int Index) const { return Index == 0 ? 4 : 1; }

    ui::ComboBox* cboComparisonInterval = nullptr;
    QCheckBox* chkSameUnits = nullptr;

protected:

    int32_t ChartStatistic(int ChartIndex) const override { return AggregationStatistic(ChartIndex); }
    std::string AxisUnitText(const clsLoadshape& Loadshape, int ChartIndex) const override;
    std::string XAxisTitle(int ChartIndex) const override;
    std::string ChartHeader(int ChartIndex) const override;
    std::string StartText() const override { return "Calculating..."; }
    void UpdateLayout(ProfileSet& Loadshapes) override;
    void UpdateChartScales() override;
    void UpdateProfile(const clsLoadshape& Loadshape) override;
    std::string GridCorner() const override;
    std::vector<std::string> GridRowLabels() const override;
    std::vector<std::string> BlockTitles(const clsLoadshape& Loadshape) const override;
    bool SeriesShown(const clsLoadshape& Loadshape) const override;
    int32_t MoveFocus() const override { return 3; }
    void UpdateStatus(int ChartIndex, const clsLoadshape& Loadshape, double X, double Y, int Point) override;
    void EnableOptions(bool enabled) override;

private:
};
