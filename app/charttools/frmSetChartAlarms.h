#pragma once
// "Set Alarm Zone(s)...": lists a chart area's alarm zones, edits the
// selected zone's name, extents, pattern and colours, adds and removes zones.
// Every edit goes into the chart at once; OK and Cancel only close.
#include <string>

#include "app/charttools/ChartDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
namespace chart {
class AlarmZone;
class AlarmZoneCollection;
}
namespace ui {
class ComboBox;
class ListBox;
}

class frmSetChartAlarms : public charttools::ChartDialog {
public:
    frmSetChartAlarms();
    void ShowSetChartAlarms(chart::AlarmZoneCollection& AlarmZones);
    // Fills the list (what ShowSetChartAlarms does before showing).
    void LoadZones(chart::AlarmZoneCollection& AlarmZones);

    // Event handlers (the controls reach them; tests call them directly).
    void lstAlarms_Click();
    void cmdAdd_Click();
    void cmdRemove_Click();
    void txtName_Change();
    void txtExtent_Change(bool upper);
    void cboPattern_Click();
    void cmdSetColor_Click(int index);

    long BoxColor(int index) const;
    // The zone the fields show; null when none.
    chart::AlarmZone* CurrentZone() const;

    ui::ListBox* lstAlarms = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdRemove = nullptr;
    QLineEdit* txtName = nullptr;
    QLineEdit* txtUpperExtent = nullptr;
    QLineEdit* txtLowerExtent = nullptr;
    ui::ComboBox* cboPattern = nullptr;
    QLabel* picColor[2] = {nullptr, nullptr};
    QPushButton* cmdSetColor[2] = {nullptr, nullptr};

private:
    void fillFields();
    void writeBack();
    void setBox(int index, long color);
    void selectItem(int index);
    long chartBackground() const;
    chart::AlarmZoneCollection* zones_ = nullptr;
    int current_ = 0;  // position of the current zone, 0 for none
    long boxColor_[2] = {0xFFFFFF, 0xFFFFFF};
    bool loading_ = false;
};
