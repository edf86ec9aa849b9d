/*
 * Shows a chart in a Qt widget and turns mouse input into view rotation and signals. A change in
 * the chart calls the handler set by the constructor, which asks for a repaint; paintEvent redraws
 * the cached picture when its size or LookGeneration no longer matches, and otherwise reuses it.
 * Left presses, moves and left releases first pass through Act, which finds their action in the
 * chart's action map, and then go out as signals. Saving, copying and printing are handed to free
 * functions.
 */
#include "platform/chart/Chart2D.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/chart/ChartEditor.h"
#include "platform/chart/ChartOutput.h"
#include "platform/chart/ChartPainter.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Twips.h"

namespace chart {
namespace {

int ButtonCode(Qt::MouseButtons b) {
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

int ShiftCode(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// Modifier of an action-map entry: held buttons (only on moves) and keys.
int MapModifier(Qt::MouseButtons held, Qt::KeyboardModifiers m) {
    int code = 0;
    if (held & Qt::LeftButton) code |= action::ModLeftButton;
    if (held & Qt::RightButton) code |= action::ModRightButton;
    if (held & Qt::MiddleButton) code |= action::ModMiddleButton;
    if (m & Qt::ShiftModifier) code |= action::ModShift;
    if (m & Qt::ControlModifier) code |= action::ModControl;
    return code;
}

float Twips(double px) { return static_cast<float>(px * ui::TwipsPerPixel); }

}  // namespace

Chart2D::Chart2D(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    // Qt does not clear the widget before a paint event, so paintEvent has to fill it: with the
    // picture, or with white while there is none.
    setAttribute(Qt::WA_OpaquePaintEvent);
    UseQtTextMetrics(*this);
    SetChangeHandler([this](int) { update(); });
    connect(this, &QObject::objectNameChanged, this, [this](const QString& n) { SetName(n.toStdString()); });
}

// The handler captures this widget, so it is dropped before the chart part is destroyed and can no
// longer call update().
Chart2D::~Chart2D() { SetChangeHandler(nullptr); }

void Chart2D::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const qreal dpr = devicePixelRatioF();
    // The picture is made in device pixels: 200 by 100 at a ratio of 1.5 gives 300 by 150. Its
    // ratio is set before painting, so PaintChart still works in widget coordinates.
    const QSize pixels = size() * dpr;
    // In batch mode the last picture stays until the mode ends.
    if (!IsBatched() && (cache_.size() != pixels || cacheGeneration_ != LookGeneration())) {
        cache_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        cache_.setDevicePixelRatio(dpr);
        cache_.fill(Qt::white);
        QPainter cp(&cache_);
        PaintChart(*this, cp);
        cp.end();
        cacheGeneration_ = LookGeneration();
    }
    if (cache_.isNull()) {
        p.fillRect(rect(), Qt::white);
        return;
    }
    p.drawImage(QPointF(0, 0), cache_);
    // Markers are drawn over the picture on the widget itself, so they do not become part of the
    // cache.
    if (!IsBatched()) PaintMarkers(*this, p);
}

void Chart2D::ControlSize(int& w, int& h) const {
    w = width();
    h = height();
}

// Held buttons count for moves alone; a press or release is looked up by its keys. The angles are
// worked out from where the drag began, not from the last move, so the halving loses nothing over
// many small moves: from rotation 80, 30 pixels to the right give 80 + 15, clamped to 90, and
// moving back gives 80 again.
void Chart2D::Act(int message, QMouseEvent* event) {
    Qt::MouseButtons held = message == action::MouseMove ? event->buttons() : Qt::MouseButtons();
    int act = ActionMaps().Find(message, MapModifier(held, event->modifiers()), 0);
    const QPoint pos = event->position().toPoint();
    View3DPart& view = ChartArea().View3D();
    switch (act) {
    case action::StartInteractive:
        interacting_ = true;
        dragStart_ = pos;
        startRotation_ = view.Rotation();
        startElevation_ = view.Elevation();
        break;
    case action::Rotate:
        if (interacting_) {
            view.SetRotation(std::clamp(startRotation_ + (pos.x() - dragStart_.x()) / 2, 0, 90));
            view.SetElevation(std::clamp(startElevation_ + (pos.y() - dragStart_.y()) / 2, 0, 90));
        }
        break;
    case action::EndInteractive: interacting_ = false; break;
    default: break;
    }
}

void Chart2D::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Act(action::LeftDown, event);
    emit MouseDown(ButtonCode(event->button()), ShiftCode(event->modifiers()), Twips(event->position().x()),
                   Twips(event->position().y()));
}

void Chart2D::mouseMoveEvent(QMouseEvent* event) {
    Act(action::MouseMove, event);
    emit MouseMove(ButtonCode(event->buttons()), ShiftCode(event->modifiers()), Twips(event->position().x()),
                   Twips(event->position().y()));
}

void Chart2D::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Act(action::LeftUp, event);
    emit MouseUp(ButtonCode(event->button()), ShiftCode(event->modifiers()), Twips(event->position().x()),
                 Twips(event->position().y()));
}

// Qt sends a double click in place of the second press, so that press gives DblClick and no
// MouseDown; its release still gives MouseUp.
void Chart2D::mouseDoubleClickEvent(QMouseEvent*) { emit DblClick(); }

void Chart2D::SaveImageAsJpeg(const std::string& path, int quality, bool grayscale, bool optimize, bool progressive) {
    chart::SaveImageAsJpeg(*this, path, quality, grayscale, optimize, progressive);
}

void Chart2D::SaveImageAsPng(const std::string& path, bool interlaced) {
    chart::SaveImageAsPng(*this, path, interlaced);
}

void Chart2D::CopyToClipboard(int format) { chart::CopyToClipboard(*this, format); }

void Chart2D::PrintChart(int layout, int scale, int left, int top, int width, int height) {
    chart::PrintChart(*this, layout, scale, left, top, width, height);
}

void Chart2D::CallAction(int code, int, int) {
    // The code is checked before the permission, so an unsupported one raises the error even when
    // user changes are off.
    if (code != action::ShowProperties) throw RuntimeError(chartErr::InvalidValue, "Invalid property value");
    // Like the control's own, the editor is refused while user changes are not allowed.
    if (!AllowsUserChanges()) return;
    ChartEditor::Edit(*this, this);
}

}  // namespace chart
