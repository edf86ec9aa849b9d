#pragma once
// Drawing of a Chart with QPainter, in the chart's own pixel coordinates.
#include "platform/chart/Chart.h"

class QPainter;
class QImage;
class QFont;
class QColor;

namespace chart {

// Everything but the marker lines.
void PaintChart(const Chart& chart, QPainter& painter);
// The "X" and "Y" marker lines, drawn over the rest.
void PaintMarkers(const Chart& chart, QPainter& painter);
// The whole chart, marker lines included, at its size.
QImage RenderImage(const Chart& chart);
// Lays the chart out with Qt's font metrics (needs a GUI application).
void UseQtTextMetrics(Chart& chart);

QFont ToQFont(const ui::FontSpec& font);
QColor ToQColor(Color color);

}  // namespace chart
