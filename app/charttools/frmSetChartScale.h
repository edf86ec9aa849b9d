#pragma once
// "Set Chart Scale...": the displayed range of a chart's X, primary Y and
// secondary Y axes, typed as numbers or picked as dates on a time axis, with
// preset ranges per axis. On OK every value of the axes it may edit is
// checked (a number, lower below upper) before any is written; the chart is
// changed only when the caller asks for it.
#include <cstdint>
#include <string>

#include "app/charttools/ChartDialog.h"

class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace chart {
class Chart;
}

class frmSetChartScale : public charttools::ChartDialog {
public:
    frmSetChartScale();
    // AllowAxes: 1 X, 2 primary Y, 4 secondary Y may be edited.
    void ShowSetScale(chart::Chart& Chart, bool SetScaleOnExit, int32_t AllowAxes);
    // Prepares the dialog from the chart (what ShowSetScale does before showing).
    void LoadScale(chart::Chart& Chart, bool SetScaleOnExit, int32_t AllowAxes);

    // The chosen range in axis units; error 13 for a box that holds no number.
    double XMin() const;
    double XMax() const;
    double YMin() const;
    double YMax() const;
    double Y2Min() const;
    double Y2Max() const;

    // Pick menus: axis "X", "Y" or "Y2" and the item's index.
    void PickItem(const std::string& axis, int index);
    bool PickEnabled(const std::string& axis, int index) const;
    // Whether the X controls are date pickers, and whether they show dates only.
    bool XIsTime() const { return xTime_; }
    bool PickersShowDatesOnly() const { return shortDate_; }

    QGroupBox* fraXAxis = nullptr;
    QGroupBox* fraYAxis = nullptr;
    QGroupBox* fraY2Axis = nullptr;
    QLabel* lblXMin = nullptr;
    QLabel* lblXMax = nullptr;
    QDateTimeEdit* dtpXMin = nullptr;
    QDateTimeEdit* dtpXMax = nullptr;
    QLineEdit* txtXMin = nullptr;
    QLineEdit* txtXMax = nullptr;
    QLineEdit* txtYMin = nullptr;
    QLineEdit* txtYMax = nullptr;
    QLineEdit* txtY2Min = nullptr;
    QLineEdit* txtY2Max = nullptr;
    QPushButton* cmdPickX = nullptr;
    QPushButton* cmdPickY = nullptr;
    QPushButton* cmdPickY2 = nullptr;

protected:
    void OK_Click() override;

private:
    void prepareX();
    void showX(bool lower, double value);
    void showNumber(QLineEdit* box, double value);
    bool validate();
    void popup(const std::string& axis, QPushButton* under);

    chart::Chart* chart_ = nullptr;
    bool setOnExit_ = false;
    int32_t allow_ = 7;
    bool xTime_ = false;
    int unit_ = 0;
    bool shortDate_ = false;
    bool y2_ = false;
    double dataMin_ = 0, dataMax_ = 0;
};
