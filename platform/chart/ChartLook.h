#pragma once
// What a chart's property editor can change, taken as it is and put back
// exactly: titles, legend, chart groups and their series' styles, axes, the
// 3-D view and the background colours. Data, alarm zones, marker lines and
// chart labels are not part of it.
#include <string>
#include <vector>

#include "platform/chart/Chart.h"

namespace chart {

struct ChartLook {
    struct Title {
        std::string text;
        ui::FontSpec font;
        bool showing = true;
    };
    struct Series {
        Color lineColor = 0, symbolColor = 0, fillColor = 0;
        int lineWidth = 1, linePattern = 0, symbolSize = 0, symbolShape = 0, fillPattern = 0;
        int display = display::Show;
    };
    struct Group {
        int type = charttype::Plot;
        bool stacked = false;
        std::vector<std::string> labels;  // all of them, however many there are
        std::vector<Series> series;
    };
    struct AxisLook {
        Title title;
        double min = 0, max = 0;
        bool minDefault = true, maxDefault = true;
        int annotation = 0, numberFormat = 0, precision = -1;
        std::string timeFormat;
        bool grid = false;
    };
    Title header, footer;
    bool legendShowing = false;
    int legendAnchor = anchor::East;
    Group groups[2];
    AxisLook axes[3];
    int depth = 0, elevation = 0, rotation = 0, shading = 0;
    Color background = 0, plotBackground = 0;
};

ChartLook CaptureLook(const Chart& chart);
// Puts the look back in one batch, so a shown chart repaints once. Series the
// chart no longer has are skipped.
void RestoreLook(Chart& chart, const ChartLook& look);

}  // namespace chart
