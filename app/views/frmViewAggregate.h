#pragma once
// "Aggregated Data": every open profile summarised period by period in six
// charts (minimum, maximum, average demand, demand range, load factor, total
// or cumulative consumption) and a grid on a second tab.
#include <memory>

#include "app/views/StatisticalViewFrame.h"

class QCheckBox;
namespace settingstable {
class Table;
}

class frmViewAggregate : public StatisticalViewFrame {
public:
    frmViewAggregate();
    ~frmViewAggregate() override;

    int32_t AggregationInterval() const;
    void AggregationInterval(int32_t value);
    bool CumulativeConsumption() const;
    void CumulativeConsumption(bool value);
    // The statistic code chart Index shows.
    int32_t AggregationStatistic(int Index) const;

    ui::ComboBox* cboAggregationInterval = nullptr;
    QCheckBox* chkCumulativeConsumption = nullptr;

protected:

    int32_t ChartStatistic(int ChartIndex) const override { return AggregationStatistic(ChartIndex); }
    std::string XAxisTitle(int ChartIndex) const override;
    std::string ChartHeader(int ChartIndex) const override;
    void UpdateLayout(ProfileSet& Loadshapes) override;
    void UpdateChartScales() override;
    void BeforeProfiles() override;
    void UpdateProfile(const clsLoadshape& Loadshape) override;
    std::string GridCorner() const override;
    std::vector<std::string> GridRowLabels() const override;
    std::vector<std::string> BlockTitles(const clsLoadshape& Loadshape) const override;
    bool ParametricRaisesFocus() const override { return true; }
    void UpdateStatus(int ChartIndex, const clsLoadshape& Loadshape, double X, double Y, int Point) override;
    void EnableOptions(bool enabled) override;

private:
    void OptionClick();
    clsLoadshapeRef earliest_;
};
