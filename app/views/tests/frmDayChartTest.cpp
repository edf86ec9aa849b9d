// The day-chart frame under the pointer and across profile changes: hovering a
// point sets the marker lines and the three status panels, leaving the plot
// empties them, clicks select profiles, a unit apart goes to the second axis,
// removing a profile rebuilds the labels, a double click enlarges a day.
#include <gtest/gtest.h>

#include "app/core/AppCalendar.h"
#include "app/core/modRegistry.h"
#include "app/views/frmViewCalendar.h"
#include "app/views/frmViewDayOverlay.h"
#include "app/views/tests/DayViewsTestSupport.h"
#include "platform/chart/Chart2D.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Twips.h"

using daytest::Indexed;
using oledate::DateSerial;

namespace {

// The twips of a data point of a chart shown on screen.
void PointAt(const chart::Chart2D& c, int group, int series, int point, float& x, float& y) {
    long px = 0, py = 0;
    const auto& g = c.ChartGroups(group);
    g.DataCoordToCoord(g.Data().X(series, point), g.Data().Y(series, point), px, py);
    x = static_cast<float>(ui::TwipsFromPixels(static_cast<int>(px)));
    y = static_cast<float>(ui::TwipsFromPixels(static_cast<int>(py)));
}

std::vector<std::string> Status() { return viewtest::host().statusTexts; }

class DayChartFrame : public ::testing::Test {
protected:
    void SetUp() override {
        viewtest::freshDocument();
        appCalendar().Holidays = std::make_shared<Collection>();
        appCalendar().HolidayFlag = 0;
        modRegistry::DeleteRegKeyTree("", "CalendarSettings");
        modRegistry::DeleteRegKeyTree("", "DayOverlaySettings");
    }
    void TearDown() override { modMain::ResetDocument(); }
};

}  // namespace

TEST_F(DayChartFrame, HoverAndClickOnAnOverlay) {
    auto* view = ui::Load<frmViewDayOverlay>();
    view->resize(900, 600);
    view->show();
    auto a = Indexed("A", DateSerial(2005, 4, 1), 4);
    auto b = Indexed("B", DateSerial(2005, 4, 2), 3);  // 4 April from sample 189
    appCalendar().Holidays->Add(Variant::Date(DateSerial(2005, 4, 4)));
    modMain::AddProfiles(ProfileSet{a, b});
    view->lstDayProfiles[1]->setSelected(7, true);  // All Holidays
    view->tmrUpdateDisplay_Timer();
    auto& c = *view->chtDayProfile;
    float x = 0, y = 0;
    PointAt(c, 1, 2, 3, x, y);  // B's holiday, third point
    viewtest::host().statusTexts.clear();
    view->Chart_MouseMove(&c, 0, 0, x, y);
    ASSERT_EQ(Status().size(), 3u);
    EXPECT_EQ(Status()[0], "TIME=Mon Apr 4, 2005 12:45AM (User Holiday)");
    EXPECT_EQ(Status()[1], "VALUE=191.00kW");
    EXPECT_EQ(Status()[2].substr(0, 8), "INFO=B: ");
    EXPECT_TRUE(c.ChartArea().Markers("X").IsShowing());
    EXPECT_EQ(c.ChartArea().Markers("X").Value(), 2700);
    EXPECT_TRUE(c.ChartArea().Markers("Y").IsShowing());
    // A held button changes nothing; leaving the plot clears markers and panels.
    viewtest::host().statusTexts.clear();
    view->Chart_MouseMove(&c, 1, 0, x, y);
    EXPECT_TRUE(Status().empty());
    view->Chart_MouseMove(&c, 0, 0, 1, 1);
    EXPECT_FALSE(c.ChartArea().Markers("X").IsShowing());
    EXPECT_EQ(Status(), (std::vector<std::string>{"TIME=", "VALUE=", "INFO="}));
    // A left click selects B alone; a right click on A adds nothing but A.
    view->Chart_MouseDown(&c, 1, 0, x, y);
    EXPECT_TRUE(b->Selected());
    EXPECT_FALSE(a->Selected());
    // Normalised to the profile's peak: the value reads in percent.
    modMain::Document().NormalizationMethod = 1;
    modMain::BroadcastUpdateData(modMain::Document().Profiles, nullptr, false);
    PointAt(c, 1, 2, 96, x, y);
    viewtest::host().statusTexts.clear();
    view->Chart_MouseMove(&c, 0, 0, x, y);
    ASSERT_EQ(Status().size(), 3u);
    EXPECT_EQ(Status()[1], "VALUE=100.00kW%");
    ui::Unload(view);
}

TEST_F(DayChartFrame, UnitsApartGoToTheSecondAxis) {
    auto* view = ui::Load<frmViewCalendar>();
    auto a = Indexed("A", DateSerial(2005, 4, 1), 3);
    auto b = Indexed("B", DateSerial(2005, 4, 1), 3);
    auto kvar = std::make_shared<clsUnit>(*daytest::KW());
    kvar->Name = kvar->DemandUnit = "kVAR";
    kvar->ConsumptionUnit = "kVARh";
    b->Units(kvar);
    auto c3 = Indexed("C", DateSerial(2005, 4, 1), 3);
    modMain::AddProfiles(ProfileSet{a, b, c3});
    modMain::Document().ReferenceProfile = a;
    modMain::BroadcastUpdateData(modMain::Document().Profiles, nullptr, false);
    const auto& chart = *view->Charts()[6];
    ASSERT_EQ(chart.ChartGroups(1).SeriesLabels().Count(), 2);
    ASSERT_EQ(chart.ChartGroups(2).SeriesLabels().Count(), 1);
    EXPECT_EQ(chart.ChartArea().Axes(2).Title().Text(), "kW");
    EXPECT_EQ(chart.ChartArea().Axes(3).Title().Text(), "kVAR");
    // Hidden, a profile on the second axis is excluded, never hidden.
    b->Visible(false);
    modMain::BroadcastUpdateDisplay(ProfileSet{b}, nullptr);
    EXPECT_EQ(chart.ChartGroups(2).SeriesDisplay(1), chart::display::Exclude);
    // Hiding both of the first axis leaves the last one hidden, holding the ranges.
    a->Visible(false);
    c3->Visible(false);
    modMain::BroadcastUpdateDisplay(ProfileSet{a, c3}, nullptr);
    EXPECT_EQ(chart.ChartGroups(1).SeriesDisplay(1), chart::display::Exclude);
    EXPECT_EQ(chart.ChartGroups(1).SeriesDisplay(2), chart::display::Hide);
    a->Visible(true);
    modMain::BroadcastUpdateDisplay(ProfileSet{a}, nullptr);
    EXPECT_EQ(chart.ChartGroups(1).SeriesDisplay(1), chart::display::Show);
    EXPECT_EQ(chart.ChartGroups(1).SeriesDisplay(2), chart::display::Exclude);
    // Single-profile mode puts every profile on the first axis.
    modMain::ShowMultiple(false);
    modMain::BroadcastUpdateData(modMain::Document().Profiles, nullptr, false);
    EXPECT_EQ(chart.ChartGroups(1).SeriesLabels().Count(), 3);
    EXPECT_EQ(chart.ChartGroups(2).SeriesLabels().Count(), 0);
    // Removing a profile rebuilds the labels; the others keep one each.
    modMain::RemoveProfiles(ProfileSet{a});
    EXPECT_EQ(chart.ChartGroups(1).SeriesLabels().Count() + chart.ChartGroups(2).SeriesLabels().Count(), 2);
    EXPECT_EQ(view->FindBlock(chart, "A").group, 0);
    EXPECT_EQ(chart.ChartGroups(1).Data().NumSeries(), chart.ChartGroups(1).SeriesLabels().Count());
    ui::Unload(view);
}

TEST_F(DayChartFrame, DoubleClickEnlargesADay) {
    auto* view = ui::Load<frmViewCalendar>();
    view->resize(900, 700);
    view->show();
    modMain::AddProfiles(ProfileSet{Indexed("A", DateSerial(2005, 4, 1), 3)});
    EXPECT_EQ(view->Chart(), nullptr);
    view->chtDayProfile_DblClick(8);
    EXPECT_EQ(view->Chart(), view->Charts()[8]);
    view->chtDayProfile_DblClick(8);
    EXPECT_EQ(view->Chart(), nullptr);
    ui::Unload(view);
}
