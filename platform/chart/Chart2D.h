#pragma once
// The chart control on a form: a Chart drawn by a widget. Mouse events carry
// the button (1 left, 2 right, 4 middle, summed), the shift state (1 Shift,
// 2 Ctrl, 4 Alt) and the position in twips from the control's top left.
#include <QImage>
#include <QWidget>

#include "platform/chart/Chart.h"

namespace chart {

class Chart2D : public QWidget, public Chart {
    Q_OBJECT
public:
    explicit Chart2D(QWidget* parent = nullptr);
    ~Chart2D() override;

    void SaveImageAsJpeg(const std::string& path, int quality, bool grayscale, bool optimize, bool progressive);
    void SaveImageAsPng(const std::string& path, bool interlaced);
    void CopyToClipboard(int format);
    void PrintChart(int layout, int scale, int left, int top, int width, int height);
    // Performs a chart action at a pixel of the control. action::ShowProperties
    // opens the chart's property editor modally, when user changes are
    // allowed, and returns once it is closed; other codes are refused (380).
    void CallAction(int action, int x, int y);

signals:
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseMove(int Button, int Shift, float X, float Y);
    void MouseUp(int Button, int Shift, float X, float Y);
    void DblClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void ControlSize(int& width, int& height) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Act(int message, QMouseEvent* event);

    QImage cache_;
    uint64_t cacheGeneration_ = 0;
    bool interacting_ = false;
    QPoint dragStart_;
    int startRotation_ = 0, startElevation_ = 0;
};

}  // namespace chart
