#pragma once
// Where the points of a series are drawn: shared by the hit test and the
// painter so that both see the same bars, stacks and pies (internal).
#include <vector>

#include "platform/chart/Chart.h"
#include "platform/chart/ChartLayout.h"

namespace chart::geom {

// Series the group draws (display state Show), in series order.
std::vector<int> ShownSeries(const ChartGroup& g);
// Series that count for the ranges (not excluded).
std::vector<int> CountedSeries(const ChartGroup& g);

bool IsBarType(int type);
// Bars of a group: pixel offset of each series' bar centre from its X, and
// the bar width. Zero offsets for plots and areas.
struct Bars {
    double width = 0;
    std::vector<double> offset;  // by series number - 1
};
Bars BarGeometry(const Chart& c, const ChartGroup& g);

// Y values as drawn: the series' own values, or for a stacked group the sum
// of the counted series up to this one (holes count as 0, a point that is a
// hole in this series stays a hole). Fills out[i - i0] for points i0..i1-1.
void DisplayY(const ChartGroup& g, int series, size_t i0, size_t i1, std::vector<double>& out);
double DisplayYAt(const ChartGroup& g, int series, size_t i);
// For a stacked group: the sum of the counted series before this one (holes
// count as 0), where its bars start. Zeros when the group does not stack.
void StackBase(const ChartGroup& g, int series, size_t i0, size_t i1, std::vector<double>& out);
bool IsStacking(const ChartGroup& g);

// Pies of group 1: one per point, each series a slice.
struct Pie {
    double cx = 0, cy = 0, r = 0;
    int point = 0;  // from 1
};
std::vector<Pie> PieGeometry(const Chart& c);
constexpr int kMaxPies = 100;

// Index range [first, last) of the points whose X lies in [lo, hi], widened by
// one point at each end so lines leave the plot at its edge. Needs monotone X.
void VisibleRange(const std::vector<double>& x, size_t n, double lo, double hi, size_t& first,
                  size_t& last);

}  // namespace chart::geom
