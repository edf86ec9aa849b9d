// A double click grows a chart of a multi-chart view over its pane, in
// animated steps when AnimateZoom is on and at once when it is off.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/chart/testing/ResizeCounter.h"
#include "app/core/AppCalendar.h"
#include "app/model/AnalysisSettings.h"
#include "app/views/frmViewCalendar.h"
#include "app/views/frmViewComparison.h"
#include "app/views/frmViewDayProfiles.h"
#include "app/views/tests/DayViewsTestSupport.h"
#include "app/views/tests/StatisticalViewFrameTestSupport.h"
#include "platform/chart/Chart2D.h"

namespace {

using charttest::ResizeCounter;

// Ten steps of a tenth each (the last may already be the end), or one move.
void expectSteps(int sizes, bool animated) {
    if (animated) EXPECT_GE(sizes, 10);
    else EXPECT_EQ(sizes, 1);
}

struct ZoomedView {
    const char* name;
    // Loads and shows the view with a profile, and answers the chart double-clicked.
    std::function<std::pair<ui::Form*, chart::Chart2D*>()> open;
};

template <class View>
std::pair<ui::Form*, chart::Chart2D*> openShown(clsLoadshapeRef profile, std::function<chart::Chart2D*(View*)> chart) {
    auto* view = ui::Load<View>();
    view->resize(900, 700);
    view->show();
    modMain::AddProfiles(ProfileSet{profile});
    return {view, chart(view)};
}

TEST(AnimateZoom, TheSettingDecidesWhetherTheZoomIsAnimated) {
    const std::vector<ZoomedView> views = {
        {"calendar",
         [] {
             return openShown<frmViewCalendar>(daytest::Indexed("A", oledate::DateSerial(2005, 4, 1), 3),
                                               [](frmViewCalendar* v) { return v->Charts()[8]; });
         }},
        {"day profiles",
         [] {
             return openShown<frmViewDayProfiles>(daytest::Indexed("A", oledate::DateSerial(2005, 4, 1), 3),
                                                  [](frmViewDayProfiles* v) { return v->Charts()[1]; });
         }},
        {"comparison",
         [] {
             return openShown<frmViewComparison>(statviewtest::profile(statviewtest::flat(24, 1)),
                                                 [](frmViewComparison* v) { return v->charts[1]; });
         }},
    };
    for (const ZoomedView& z : views) {
        for (bool animate : {true, false}) {
            SCOPED_TRACE(std::string(z.name) + (animate ? " animated" : " at once"));
            viewtest::freshDocument();
            appCalendar().HolidayFlag = 0;
            analysisSettings().AnimateZoom = animate;
            auto [view, chart] = z.open();
            const QRect cell = chart->geometry();
            {
                ResizeCounter sizes(chart);
                emit chart->DblClick();  // grows
                EXPECT_GT(chart->width(), cell.width());
                expectSteps(sizes.count, animate);
            }
            {
                ResizeCounter sizes(chart);
                emit chart->DblClick();  // back to its cell
                EXPECT_EQ(chart->geometry(), cell);
                expectSteps(sizes.count, animate);
            }
            ui::Unload(view);
        }
    }
    analysisSettings().AnimateZoom = true;
    viewtest::freshDocument();
}

}  // namespace
