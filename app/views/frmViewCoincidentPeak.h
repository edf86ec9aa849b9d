#pragma once
// "Coincident Peak": for a base ("system") profile and a period type, every
// open profile's demand at the base's peak of each period (coincident demand)
// and its average demand of the period over that demand (coincident load factor).
#include <memory>

#include "app/views/StatisticalViewFrame.h"
#include "app/views/frmViewCoincidentPeakStatistics.h"

namespace settingstable {
class Table;
}

class frmViewCoincidentPeak : public StatisticalViewFrame {
public:
    frmViewCoincidentPeak();
    ~frmViewCoincidentPeak() override;


    using StatisticalViewFrame::BaseProfile;
    int32_t ComparisonInterval() const;
    void ComparisonInterval(int32_t value);
    int32_t AggregationStatistic(int Index) const { return Index == 0 ? 1 : 3; }
    const coincidentview::SystemPeaks& SystemPeaks() const { return peaks_; }

    ui::ComboBox* cboComparisonInterval = nullptr;

protected:

    int32_t ChartStatistic(int ChartIndex) const override { return AggregationStatistic(ChartIndex); }
    std::string XAxisTitle(int ChartIndex) const override;
    std::string ChartHeader(int ChartIndex) const override;
    std::string StartText() const override { return "Calculating..."; }
    std::string ProfileText(long i, long n) const override {
        return "Calculating coincident data " + std::to_string(i) + " of " + std::to_string(n);
    }
    void UpdateLayout(ProfileSet& Loadshapes) override;
    void UpdateChartScales() override;
    void UpdateProfile(const clsLoadshape& Loadshape) override;
    void BeforeGrid() override { UpdateSystemPeaks(); }
    std::string GridCorner() const override;
    std::vector<std::string> GridRowLabels() const override;
    std::vector<std::string> BlockTitles(const clsLoadshape& Loadshape) const override;
    int32_t MoveFocus() const override { return 3; }
    void UpdateStatus(int ChartIndex, const clsLoadshape& Loadshape, double X, double Y, int Point) override;
    void EnableOptions(bool enabled) override;

private:
    void UpdateSystemPeaks();
    coincidentview::SystemPeaks peaks_;
};
