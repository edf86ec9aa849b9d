#pragma once
// What a chart over wild values (an import gone wrong, up to 1.5e300) must
// still give its user: value labels of a dozen characters at most, and a plot
// at least half the chart's width. Measured by the chart itself, so the check
// holds whatever fonts are installed.
#include <gtest/gtest.h>

#include <string>

#include "platform/chart/Chart2D.h"
#include "platform/chart/ChartLayout.h"

namespace charttest {

inline void ExpectRoomForThePlot(const chart::Chart2D& c) {
    SCOPED_TRACE(c.Name());
    const chart::ChartLayout& L = c.Layout();
    ASSERT_TRUE(L.plotShowing);
    // The Y axis at least shows values; every value axis shown stays narrow.
    ASSERT_TRUE(L.axis[1].showing && L.axis[1].step > 0 && !L.axis[1].ticks.empty());
    for (const chart::AxisLayout& a : L.axis) {
        if (!a.showing || !(a.step > 0)) continue;
        for (const chart::AxisTick& t : a.ticks) {
            EXPECT_LE(t.label.size(), 12u) << t.label.substr(0, 40);
        }
    }
    EXPECT_GE(L.plot.Width(), c.width() / 2);
}

}  // namespace charttest
