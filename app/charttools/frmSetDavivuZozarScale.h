#pragma once
// "Set DavivuZozar Scale...": the value range of the colour scale of one or
// more energy prints, with the 64 colours between the Max and Min boxes and
// preset ranges computed from the prints.
#include <cstdint>
#include <vector>

#include "app/charttools/ChartDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
namespace charttools {
class clsDavivuZozar;
}

class frmSetDavivuZozarScale : public charttools::ChartDialog {
public:
    frmSetDavivuZozarScale();
    // Demand: -2 raw units, -1 demand, 0 consumption.
    void ShowSetScale(const std::vector<charttools::clsDavivuZozar*>& DavivuZozars, int32_t Demand);
    // Fills the dialog (what ShowSetScale does before showing).
    void LoadScale(const std::vector<charttools::clsDavivuZozar*>& DavivuZozars, int32_t Demand);
    // The boxes as numbers; error 13 for a box that holds none.
    double YAxisMin() const;
    double YAxisMax() const;
    // Pick menu items 0..4.
    void PickItem(int index);

    QLineEdit* txtYMax = nullptr;
    QLineEdit* txtYMin = nullptr;
    QLabel* picLegend = nullptr;
    QPushButton* cmdPickY = nullptr;

private:
    void SetYAxisMin(double value);
    void SetYAxisMax(double value);
    void DrawLegend();
    double currentMin_ = 1e308, currentMax_ = -1e308, dataMin_ = 1e308, dataMax_ = -1e308;
};
