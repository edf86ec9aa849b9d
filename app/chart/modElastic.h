#pragma once
// Showing and hiding the panes of a sizer container with their share
// remembered, and zooming one chart of a chart array over its container.
#include <cstdint>

class QWidget;
namespace ui {
class SizerContainer;
}

namespace modElastic {

// True when the pane (a grid column when Horizontal is non-zero, else a grid
// row) is more than 30 twips wide or high.
bool IsPaneVisible(ui::SizerContainer& Elastic, int32_t Horizontal, int16_t Pane);
// Shows or hides the pane, in ten steps with Animate. Proportion is the pane's
// remembered size: a share of the container (0.1 to 0.9), a size in twips, or
// 0 when not yet known; hiding remembers the share the pane had.
void AnimatePane(ui::SizerContainer& Elastic, int32_t Horizontal, int16_t Pane, float& Proportion, bool Animate,
                 bool Show);
// Grows the chart over the whole container, or returns it to its grid cell
// (cell number Index) when it already fills it; true when it was grown.
bool ZoomChartInPane(QWidget& Chart, ui::SizerContainer& Container, int16_t Index, bool Animate);

}  // namespace modElastic
