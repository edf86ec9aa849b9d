/*
 * Builds the 3-D settings dialog and passes slider and combo box changes straight to a chart's
 * view. ShowSetChart3D stores the view and loads the controls from it; after that a control's
 * signal runs changed() with an index, and changed() writes that one setting back. loading_ keeps
 * the two directions apart: changed() returns while it is set, so filling the controls does not
 * write to the view. The view is held as a plain pointer and must stay alive while the dialog uses
 * it.
 */
#include "app/charttools/frmSetChart3D.h"

#include <QFormLayout>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "app/charttools/ChartTools.h"
#include "app/chart/modControl.h"
#include "app/core/modCommand.h"
#include "platform/chart/Chart.h"
#include "platform/ui/ListControls.h"

namespace {
QSlider* slider(QWidget* parent, const char* name, int max, int ticks) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(0, max);
    s->setTickInterval(ticks);
    s->setTickPosition(QSlider::TicksBelow);
    s->setPageStep(5);
    s->setSingleStep(1);
    return s;
}
}  // namespace

frmSetChart3D::frmSetChart3D() : ChartDialog("frmSetChart3D", "Set 3D Properties...") {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    sldDepth = slider(this, "sldDepth", 100, 10);
    sldElevation = slider(this, "sldElevation", 50, 5);
    sldRotation = slider(this, "sldRotation", 50, 5);
    cboShading = new ui::ComboBox(this);
    cboShading->setObjectName("cboShading");
    // The code travels as item data, so it does not depend on the row: "Color" is row 0 but code
    // 1. No entry uses 0, which changed() takes to mean that nothing is selected.
    const std::pair<const char*, int32_t> items[] = {{"Color", 1}, {"Dithered", 2}, {"None", 3}};
    for (const auto& [text, code] : items) {
        cboShading->AddItem(text);
        cboShading->setItemData(cboShading->NewIndex(), code);
    }
    form->addRow("Depth:", sldDepth);
    form->addRow("Elevation:", sldElevation);
    form->addRow("Rotation:", sldRotation);
    form->addRow("Shading:", cboShading);
    layout->addLayout(form);
    AddButtons(layout);
    // i is captured by value and must match the cases in changed(): 0 depth, 1 elevation, 2
    // rotation. Shading passes 3 and lands in the default case.
    for (int i = 0; i < 3; ++i) {
        QSlider* s = i == 0 ? sldDepth : i == 1 ? sldElevation : sldRotation;
        connect(s, &QSlider::valueChanged, this,
                [this, i] { modCommand::Run("frmSetChart3D.sld_Scroll", [this, i] { changed(i); }); });
    }
    connect(cboShading, &ui::ComboBox::Click, this,
            [this] { modCommand::Run("frmSetChart3D.cboShading_Click", [this] { changed(3); }); });
}

void frmSetChart3D::ShowSetChart3D(chart::View3DPart& View3D) {
    cancelled_ = true;
    view_ = &View3D;
    // setValue() emits valueChanged just as a drag does, hence the guard. A view elevation of 60
    // is shown as 50, the end of the slider, and the view keeps its 60 until the user moves that
    // slider.
    charttools::Guarded(loading_, [&] {
        Depth(View3D.Depth());
        Elevation(View3D.Elevation());
        Rotation(View3D.Rotation());
        Shading(View3D.Shading());
    });
    Show(1);
}

// Only the setting of the control that moved is written.
void frmSetChart3D::changed(int which) {
    if (loading_ || !view_) return;
    switch (which) {
    case 0: view_->SetDepth(Depth()); break;
    case 1: view_->SetElevation(Elevation()); break;
    case 2: view_->SetRotation(Rotation()); break;
    default:
        if (Shading() != 0) view_->SetShading(Shading());
    }
}

int32_t frmSetChart3D::Depth() const { return sldDepth->value(); }
void frmSetChart3D::Depth(int32_t v) { sldDepth->setValue(std::clamp(v, sldDepth->minimum(), sldDepth->maximum())); }
int32_t frmSetChart3D::Elevation() const { return sldElevation->value(); }
void frmSetChart3D::Elevation(int32_t v) {
    sldElevation->setValue(std::clamp(v, sldElevation->minimum(), sldElevation->maximum()));
}
int32_t frmSetChart3D::Rotation() const { return sldRotation->value(); }
void frmSetChart3D::Rotation(int32_t v) {
    sldRotation->setValue(std::clamp(v, sldRotation->minimum(), sldRotation->maximum()));
}
int32_t frmSetChart3D::Shading() const { return modControl::SelectedItemData(*cboShading); }
void frmSetChart3D::Shading(int32_t v) { cboShading->setListIndex(modControl::FindItemData(*cboShading, v)); }
