/*
 * The tests size the panes of a real SizerContainer and compare the results in twips, at 15 to the
 * pixel. Showing and hiding a pane share one proportion variable, passed by reference: hiding
 * stores the pane's share in it and the next show reads it back. Zooming keeps no such variable
 * and judges from the chart's present width whether to enlarge it or return it to its cell.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "app/chart/modElastic.h"
#include "platform/ui/SizerContainer.h"
#include "platform/ui/Twips.h"

using ui::SizerContainer;
namespace ge = ui::gridelement;

namespace {

// A 400 x 400 pixel container (6000 x 6000 twips) of two panes, side by side
// (Horizontal) or stacked; pane 1 is the one shown and hidden.
struct Panes {
    SizerContainer c;
    // Serves both as the argument for AnimatePane and as the choice between column width and row
    // height, so the two can't disagree.
    int32_t horizontal;
    explicit Panes(bool side) : horizontal(side ? 1 : 0) {
        c.resize(400, 400);
        if (side)
            c.setGridCols(2);
        else
            c.setGridRows(2);
    }
    double size() { return c.Grid(horizontal ? ge::ColWidth : ge::RowHeight, 1); }
    void setSize(double twips) { c.setGrid(horizontal ? ge::ColWidth : ge::RowHeight, 1, twips); }
};

}  // namespace

TEST(modElastic, PaneHiddenAt40PercentComesBackAt40Percent) {
    for (bool side : {false, true})
        for (bool animate : {false, true}) {
            Panes p(side);
            float proportion = 0.4f;
            modElastic::AnimatePane(p.c, p.horizontal, 1, proportion, animate, true);
            EXPECT_NEAR(p.size(), 2400, 0.01);
            // Hiding measures the pane before closing it: 2400 of 6000 twips gives back 0.4,
            // whatever rounding the container did.
            modElastic::AnimatePane(p.c, p.horizontal, 1, proportion, animate, false);
            EXPECT_EQ(p.size(), 0);
            EXPECT_NEAR(proportion, 0.4f, 1e-6);
            EXPECT_FALSE(modElastic::IsPaneVisible(p.c, p.horizontal, 1));
            modElastic::AnimatePane(p.c, p.horizontal, 1, proportion, animate, true);
            EXPECT_NEAR(p.size(), 2400, 0.01);
            // The other pane takes the rest, 6000 - 2400 = 3600.
            EXPECT_NEAR(p.c.Grid(side ? ge::ColWidth : ge::RowHeight, 0), 3600, 0.01);
        }
}

TEST(modElastic, ShowingAVisiblePaneWithoutAShareLearnsIt) {
    Panes p(false);
    p.setSize(1500);
    float proportion = 0;
    // The pane is already open and the proportion is 0, so its size stays and the share is worked
    // out from it: 1500 / 6000 = 0.25.
    modElastic::AnimatePane(p.c, 0, 1, proportion, true, true);
    EXPECT_NEAR(proportion, 0.25f, 1e-6);
    EXPECT_NEAR(p.size(), 1500, 0.01);
}

TEST(modElastic, ShowFallsBackToAQuarterOrAThird) {
    // The proportion may be a share or a size in twips. A size counts from 600 to 5400 here, so
    // 0.95 is too large for a share and far too small for a size. The fallback sets the pane but
    // leaves the caller's variable as it was.
    struct Case {
        bool side;
        float proportion;
        double before;
        double expected;
        float proportionAfter;
    } cases[] = {
        {true, 0.95f, 0, 1500, 0.95f},     // neither a share nor a size: a quarter side by side
        {false, 0.95f, 0, 1999.8, 0.95f},  // a third stacked
        {true, 0.95f, 2000, 1500, 0.95f},  // visible or not
        {false, 3000, 0, 3000, 3000},      // a size in twips
        {true, 600, 0, 600, 600},          // 0.1 of the container, both ends count
        {true, 5401, 0, 1500, 5401},       // beyond 0.9 of it
    };
    for (const auto& k : cases) {
        Panes p(k.side);
        p.setSize(k.before);
        float proportion = k.proportion;
        modElastic::AnimatePane(p.c, p.horizontal, 1, proportion, false, true);
        EXPECT_NEAR(p.size(), k.expected, 0.05) << k.side << " " << k.proportion;
        EXPECT_EQ(proportion, k.proportionAfter);
    }
}

TEST(modElastic, HidingAHiddenPaneForgetsItsShare) {
    Panes p(false);
    p.setSize(0);
    float proportion = 0.5f;
    // The pane has no size to measure, so the stored 0.5 is replaced by 0 and the next show falls
    // back to a third.
    modElastic::AnimatePane(p.c, 0, 1, proportion, true, false);
    EXPECT_EQ(proportion, 0);
    modElastic::AnimatePane(p.c, 0, 1, proportion, true, true);
    EXPECT_NEAR(p.size(), 6000 * 0.3333, 0.05);
}

TEST(modElastic, ThirtyTwipsIsHiddenThirtyOneVisible) {
    Panes p(true);
    // 30 twips are 2 pixels; a pane must be larger than that to count as visible.
    p.setSize(30);
    EXPECT_FALSE(modElastic::IsPaneVisible(p.c, 1, 1));
    p.setSize(31);
    EXPECT_TRUE(modElastic::IsPaneVisible(p.c, 1, 1));
}

TEST(modElastic, ZoomGrowsAChartAndReturnsItToItsCell) {
    SizerContainer c;
    c.resize(300, 200);  // 4500 x 3000 twips
    c.setGridCols(3);
    c.setGridRows(2);
    c.setBorderWidth(2);
    c.setCellSpacing(4);
    std::vector<QWidget*> charts;
    for (int i = 0; i < 6; ++i) {
        charts.push_back(new QWidget);
        c.addChild(charts.back());
    }
    QWidget& chart = *charts[5];
    // Kept before zooming, as the position the chart must return to.
    QRect cell = chart.geometry();
    // Index 5 of three columns is row 1, column 2.
    double left = c.Grid(ge::ColLeft, 2), top = c.Grid(ge::RowTop, 1);
    // The 30 twips put the chart 2 pixels inside the left and top edges of its grid cell.
    EXPECT_EQ(cell.topLeft(), QPoint(ui::PixelsFromTwips(left + 30), ui::PixelsFromTwips(top + 30)));

    EXPECT_TRUE(modElastic::ZoomChartInPane(chart, c, 5, true));
    // The zoomed chart fills the container inside its border of 2 pixels: 300 - 4 by 200 - 4.
    EXPECT_EQ(chart.geometry(), QRect(2, 2, 296, 196));
    EXPECT_EQ(c.children().last(), &chart);  // in front

    // The same call toggles: the chart is now wide enough to count as zoomed, so it goes back, and
    // the result tells whether it is zoomed afterwards.
    EXPECT_FALSE(modElastic::ZoomChartInPane(chart, c, 5, false));
    EXPECT_EQ(chart.geometry(), cell);
    EXPECT_NE(c.children().last(), &chart);  // behind its siblings again
}

TEST(modElastic, AChartOf95PercentCountsAsZoomed) {
    SizerContainer c;
    c.resize(400, 200);  // 6000 twips wide
    c.setGridCols(2);
    auto* chart = new QWidget;
    c.addChild(chart);
    ui::Move(*chart, 0, 0, 5700, 3000);  // exactly 0.95 of the width
    EXPECT_FALSE(modElastic::ZoomChartInPane(*chart, c, 0, false));
    EXPECT_EQ(chart->geometry(), QRect(0, 0, 200, 200));
    // 5685 / 6000 is 0.9475, just under the limit, so the same arguments now enlarge the chart
    // instead of shrinking it to its 200 pixel cell.
    ui::Move(*chart, 0, 0, 5685, 3000);  // one pixel less
    EXPECT_TRUE(modElastic::ZoomChartInPane(*chart, c, 0, false));
    EXPECT_EQ(chart->geometry(), QRect(0, 0, 400, 200));
}
