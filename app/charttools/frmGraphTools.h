#pragma once
// The docked "Graph Tools" pane: a toolbar of commands on the active view's
// chart (autoscale, axis ranges, plot type, legend, alarm zones, 3-D view,
// time-of-use bands, titles, pictures, printing), and three lists that set
// the document's X-axis profile of parametric plots, its reference profile
// (the units the Y axes show) and its normalisation.
#include <cstdint>
#include <string>

#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"

namespace chart {
class Chart2D;
}
namespace charttools {
class ButtonRows;
}
namespace ui {
class ComboBox;
class Toolbar;
}  // namespace ui

class frmGraphTools : public ui::Form,
                      public role::GraphTools,
                      public protocol::AddProfilesMember,
                      public protocol::RemoveProfilesMember,
                      public protocol::UpdateDataMember {
public:
    // The 3-D view a chart had when 3-D was last switched off, shared by all charts.
    struct View3D {
        int32_t Depth = 0, Elevation = 0, Rotation = 0;
    };
    static View3D& Saved3DView();

    frmGraphTools();

    void AddProfiles(const ProfileSet& Loadshapes) override;
    void RemoveProfiles(const ProfileSet& Loadshapes) override;
    void UpdateData(const ProfileSet& Loadshapes) override;
    bool UpdateToolbar() override;
    void ShowChartEditor();

    // Chart state; read false and written as no-ops without a chart.
    bool ShowLegend() const;
    void ShowLegend(bool value);
    bool ShowAlarms() const;
    void ShowAlarms(bool value);
    bool ShowTOU() const;
    void ShowTOU(bool value);
    bool Show3D() const;
    void Show3D(bool value);

    // Event handlers (the controls reach them; tests call them directly).
    void tbToolbar_ButtonClick(const std::string& key);
    void cboXAxisProfile_Click();
    void cboYAxisProfile_Click();
    void cboNormalizationMethod_Click();

    ui::ComboBox* cboXAxisProfile = nullptr;
    ui::ComboBox* cboYAxisProfile = nullptr;
    ui::ComboBox* cboNormalizationMethod = nullptr;
    ui::Toolbar* tbToolbar = nullptr;
    // The toolbar's buttons as the pane shows them, in rows that fit its width.
    charttools::ButtonRows* tbToolbarRows = nullptr;

protected:
    void Form_Load() override;
    void showEvent(QShowEvent* e) override;

private:
    void AutoscaleChart(int32_t Axes);
    void SetChartScale(int32_t BoundType);
    void SetChart3D();
    void SetChartAlarms();
    void SetChartTOU();
    void SetTitleText(bool header);
    void SaveChartPicture(bool png);
    void PrintActiveChart();
    void SelectXAxisItem();
    void SelectYAxisItem();
    void SelectNormalizationItem();
    void fillLists(const ProfileSet& Loadshapes);
    std::string refusal(const clsLoadshapeRef& chosen) const;
    chart::Chart2D* chart() const;

    bool updating_ = false;
};
