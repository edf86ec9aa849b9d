#pragma once
// Where a chart's parts lie in pixels, and the axis scales: computed by the
// model, so that the hit test and the painter agree.
#include <string>
#include <vector>

#include "platform/chart/Chart.h"

namespace chart {

struct AxisTick {
    double value = 0;
    std::string label;
};

struct AxisLayout {
    bool showing = false;
    double min = 0, max = 1;   // displayed range
    double step = 0;           // spacing of value ticks (0 for labels and time ticks)
    std::vector<AxisTick> ticks;
    int labelExtent = 0;       // widest (Y) or tallest (X) tick label
    // Pixel = a * value + b.
    double a = 1, b = 0;
    double ToPixel(double v) const { return a * v + b; }
    double FromPixel(double px) const { return (px - b) / a; }
};

struct LegendEntry {
    int group = 1, series = 1;
    std::string text;
};

struct ChartLayout {
    int width = 0, height = 0;
    Rect header, footer, legend, chartArea, plot;
    // The X axis title's box: under the plot, and for a title wider than the
    // plot widened round its centre as far as the chart area allows.
    Rect xTitle;
    bool plotShowing = true;
    // Offset of the back plane from the front face in 3-D (0, 0 when flat).
    int depthX = 0, depthY = 0;
    AxisLayout axis[3];  // X, Y, Y2
    std::vector<LegendEntry> legendEntries;
    int legendRowHeight = 0;
    // Entries run row by row across the columns (beside the plot one column,
    // more where the list is taller than the chart).
    int legendColumns = 1;
    int legendColumnWidth = 0;
    int legendTitleHeight = 0;
    // The entries drawn, from the first; where fewer than all, the slot after
    // them reads how many more there are (LegendMoreText).
    int legendShown = 0;
    int textHeight = 0;  // of the axis font
};

// The legend's mark for the entries it has no room for: "+42 more".
std::string LegendMoreText(int more);

// Value of the tick step and first tick for a nice value scale.
double NiceStep(double span, int targetTicks);

// Automatic or formatted time ticks between two axis values (internal; tested).
std::vector<AxisTick> TimeTicks(const TimeScalePart& scale, double vmin, double vmax,
                                int pixels, const std::function<int(const std::string&)>& width);

}  // namespace chart
