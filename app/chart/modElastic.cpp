/*
 * Resizes panes and moves charts by a tenth of the distance at a time, then sets the exact target.
 * AnimatePane keeps its memory in the caller's Proportion, which hiding writes and the next
 * showing reads. ZoomChartInPane keeps no state: it decides from the chart's present width whether
 * to grow it or put it back in its cell.
 */
#include "app/chart/modElastic.h"

#include <QWidget>
#include <cmath>

#include "app/model/modNumeric.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/SizerContainer.h"
#include "platform/ui/Twips.h"

namespace modElastic {
namespace {

// The exact placing after the loop is the tenth step.
constexpr int AnimationSteps = 9;

int element(int32_t horizontal) {
    return horizontal != 0 ? ui::gridelement::ColWidth : ui::gridelement::RowHeight;
}

float containerSize(const ui::SizerContainer& c, int32_t horizontal) {
    return static_cast<float>(horizontal != 0 ? c.Width() : c.Height());
}

float paneSize(const ui::SizerContainer& c, int32_t horizontal, int16_t pane) {
    return static_cast<float>(c.Grid(element(horizontal), pane));
}

float share(float size, float total) {
    // Thrown before AnimatePane assigns Proportion, so a container without size leaves the
    // remembered value as it was.
    if (total == 0) throw RuntimeError(vberr::DivisionByZero, "Division by zero");
    return size / total;
}

}  // namespace

bool IsPaneVisible(ui::SizerContainer& Elastic, int32_t Horizontal, int16_t Pane) {
    return paneSize(Elastic, Horizontal, Pane) > 30;
}

void AnimatePane(ui::SizerContainer& Elastic, int32_t Horizontal, int16_t Pane, float& Proportion, bool Animate,
                 bool Show) {
    float s = containerSize(Elastic, Horizontal);
    float g = paneSize(Elastic, Horizontal, Pane);
    float target;
    if (Show) {
        // The share is tested before the size in twips: in a container of 6000, 0.25 gives 1500,
        // while 1500 lies between 600 and 5400 and is used as it stands.
        if (modNumeric::BetweenSingle(Proportion, 0.1f, 0.9f, true)) {
            target = s * Proportion;
        } else if (modNumeric::BetweenSingle(Proportion, 0.1f * s, 0.9f * s, true)) {
            target = Proportion;
        } else if (g > 30 && Proportion == 0) {
            // The pane is already open and nothing is remembered, so its present size is kept and
            // recorded.
            Proportion = share(g, s);
            target = s * Proportion;
        } else {
            target = s * (Horizontal != 0 ? 0.25f : 0.3333f);
        }
    } else {
        // Must be read before the pane shrinks. Hiding a pane of size 0 stores 0, and the next
        // showing then takes the default share.
        Proportion = share(g, s);
        target = 0;
    }
    // From 0 to 1505 the step is 150; nine steps reach 1350 and the final setGrid covers the
    // remaining 155.
    float step = std::trunc((target - g) / 10);
    int el = element(Horizontal);
    if (Animate) {
        for (int i = 0; i < AnimationSteps; ++i) {
            Elastic.setGrid(el, Pane, Elastic.Grid(el, Pane) + step);
            Elastic.Refresh();
        }
    }
    Elastic.setGrid(el, Pane, target);
    Elastic.Refresh();
}

bool ZoomChartInPane(QWidget& Chart, ui::SizerContainer& Container, int16_t Index, bool Animate) {
    namespace ge = ui::gridelement;
    // Only the width decides: in a container 10000 wide, a chart of 9400 grows and one of 9600
    // goes back to its cell.
    bool grow = static_cast<float>(ui::Width(Chart)) < 0.95f * static_cast<float>(Container.Width());
    int cols = Container.GridCols();
    // Cells are numbered row by row from 0: with three columns, Index 5 is row 1, column 2.
    // GridCols must not be 0.
    int row = Index / cols, col = Index % cols;
    double tx = ui::TwipsPerPixelX(), ty = ui::TwipsPerPixelY();
    double b = Container.BorderWidth(), p = Container.CellSpacing();
    double target[4];
    if (grow) {
        target[0] = b * tx;
        target[1] = b * ty;
        target[2] = Container.Width() - 2 * b * tx;
        target[3] = Container.Height() - 2 * b * ty;
    } else {
        // Half the spacing is left on each side: 4 pixels at 15 twips move the chart in by 30 and
        // narrow it by 60.
        target[0] = Container.Grid(ge::ColLeft, col) + p * tx / 2;
        target[1] = Container.Grid(ge::RowTop, row) + p * ty / 2;
        target[2] = Container.Grid(ge::ColWidth, col) - p * tx;
        target[3] = Container.Grid(ge::RowHeight, row) - p * ty;
    }
    auto current = [&](double out[4]) {
        out[0] = ui::Left(Chart);
        out[1] = ui::Top(Chart);
        out[2] = ui::Width(Chart);
        out[3] = ui::Height(Chart);
    };
    double now[4], step[4];
    current(now);
    for (int i = 0; i < 4; ++i) step[i] = std::trunc((target[i] - now[i]) / 10);
    // Brought to the front before growing and sent back only after shrinking, so it stays above
    // its neighbours while it moves.
    if (grow) ui::ZOrder(Chart, 0);
    if (Animate) {
        for (int n = 0; n < AnimationSteps; ++n) {
            current(now);
            ui::Move(Chart, now[0] + step[0], now[1] + step[1], now[2] + step[2], now[3] + step[3]);
            ui::Refresh(Chart);
        }
    }
    ui::Move(Chart, target[0], target[1], target[2], target[3]);
    ui::Refresh(Chart);
    if (!grow) ui::ZOrder(Chart, 1);
    return grow;
}

}  // namespace modElastic
