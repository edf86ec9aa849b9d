#pragma once
// "Set 3D Properties...": depth, elevation, rotation and shading of a chart's
// 3-D view, each written into the chart as it changes. OK and Cancel only
// close; what was changed stays.
#include <cstdint>

#include "app/charttools/ChartDialog.h"

class QSlider;
namespace chart {
class View3DPart;
}
namespace ui {
class ComboBox;
}

class frmSetChart3D : public charttools::ChartDialog {
public:
    frmSetChart3D();
    void ShowSetChart3D(chart::View3DPart& View3D);

    int32_t Depth() const;
    void Depth(int32_t value);
    int32_t Elevation() const;
    void Elevation(int32_t value);
    int32_t Rotation() const;
    void Rotation(int32_t value);
    int32_t Shading() const;
    void Shading(int32_t value);

    QSlider* sldDepth = nullptr;
    QSlider* sldElevation = nullptr;
    QSlider* sldRotation = nullptr;
    ui::ComboBox* cboShading = nullptr;

private:
    void changed(int which);
    chart::View3DPart* view_ = nullptr;
    bool loading_ = false;
};
