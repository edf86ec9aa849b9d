// The week view over a document: the average week and a calendar week across
// the spring change, the grid's days and totals, week steps clamped to the
// data and refilled once, hover times, the stored week type.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "app/core/AppCalendar.h"
#include "app/core/modRegistry.h"
#include "app/views/frmViewWeek.h"
#include "app/views/tests/DayViewsTestSupport.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Toolbar.h"

using daytest::Indexed;
using oledate::DateSerial;

namespace {

class WeekView : public ::testing::Test {
protected:
    void SetUp() override {
        viewtest::freshDocument();
        appCalendar().Holidays = std::make_shared<Collection>();
        appCalendar().HolidayFlag = 0;
        modRegistry::DeleteRegKeyTree("", "WeekSettings");
        view = ui::Load<frmViewWeek>();
    }
    void TearDown() override {
        ui::Unload(view);
        modMain::ResetDocument();
    }
    frmViewWeek* view = nullptr;
};

}  // namespace

TEST_F(WeekView, AverageWeekAndCalendarWeeks) {
    auto a = Indexed("A", DateSerial(2005, 4, 1), 4);  // Fri 1 .. Mon 4 April
    modMain::AddProfiles(ProfileSet{a});
    const auto& d = view->chtWeek->ChartGroups(1).Data();
    ASSERT_EQ(d.NumPoints(1), 672);
    EXPECT_EQ(d.X(1, 1), 900);
    EXPECT_EQ(d.X(1, 672), 604800);
    EXPECT_EQ(d.Y(1, 1), 193);        // Sunday: 3 April
    EXPECT_EQ(d.Y(1, 9), chart::Hole);
    EXPECT_EQ(view->chtWeek->Header().Text(), "Average Week");
    EXPECT_EQ(view->chtWeek->ChartArea().Axes(1).Title().Text(), "Time");
    EXPECT_EQ(view->chtWeek->ChartArea().Axes(1).Max(), 604800);
    EXPECT_EQ(view->PointTimeText(*a, 1, 1, 1), "Average Sunday 12:15AM");
    const auto& g = *view->flxWeek;
    ASSERT_EQ(g.Rows(), 10);
    ASSERT_EQ(g.Cols(), 5);
    EXPECT_EQ(g.TextMatrix(3, 0), "Sunday");
    EXPECT_EQ(g.TextMatrix(9, 0), "Saturday");
    EXPECT_EQ(g.TextMatrix(3, 1), "193.00");
    EXPECT_EQ(g.TextMatrix(3, 4), "5,486");  // the 92 samples of 3 April, in kWh
    EXPECT_EQ(g.TextMatrix(6, 1), "");       // no Wednesday
    EXPECT_FALSE(view->tbToolbar->ButtonEnabled("NEXTWEEK"));

    // "Week of": the first week of the data, from Sunday 27 March.
    view->setWeekType(1);
    EXPECT_EQ(view->SpecificWeek(), DateSerial(2005, 3, 27));
    EXPECT_EQ(view->chtWeek->Header().Text(), "Week of Sunday March 27, 2005");
    EXPECT_EQ(d.Y(1, 1), chart::Hole);
    EXPECT_EQ(d.Y(1, 5 * 96 + 1), 1);
    EXPECT_EQ(view->PointTimeText(*a, 1, 1, 5 * 96 + 1), "Fri Apr 1, 2005 12:15AM");
    EXPECT_TRUE(view->tbToolbar->ButtonEnabled("NEXTWEEK"));
    view->tmrUpdateDisplay_Timer();
    const long before = daytest::Refills();
    view->tbToolbar_ButtonClick("PREVWEEK");
    EXPECT_FALSE(view->RedisplayPending());
    view->tbToolbar_ButtonClick("NEXTWEEK");
    view->tbToolbar_ButtonClick("NEXTWEEK");  // the last week: clamped
    EXPECT_EQ(view->txtSpecificWeek->text().toStdString(), "Sunday April 3, 2005");
    EXPECT_EQ(daytest::Refills(), before);
    view->tmrUpdateDisplay_Timer();
    EXPECT_EQ(daytest::Refills(), before + 1);
    EXPECT_EQ(d.Y(1, 9), chart::Hole);
    EXPECT_EQ(d.Y(1, 96 + 1), 285);
    EXPECT_EQ(g.TextMatrix(5, 1), "");  // Tuesday 5 April: past the end
}

TEST_F(WeekView, EmptyDocumentAndSettings) {
    EXPECT_EQ(view->flxWeek->Rows(), 0);
    EXPECT_TRUE(view->tbToolbar->ButtonEnabled("SHOWGRID"));
    EXPECT_FALSE(view->tbToolbar->ButtonEnabled("PREVWEEK"));
    view->tbToolbar_ButtonClick("SHOWGRID");
    EXPECT_FALSE(view->ShowGrid());
    view->setWeekType(1);
    ui::Unload(view);
    EXPECT_EQ(modRegistry::GetRegSetting("", "WeekSettings", "WeekType", ""), "1");
    modRegistry::SaveRegSetting("", "WeekSettings", "WeekType", Variant(std::string("2")));
    view = ui::Load<frmViewWeek>();
    EXPECT_EQ(view->WeekType(), 0);
}

// Against an X-axis profile: X from its average week, symbols and no lines.
TEST_F(WeekView, ParametricPlot) {
    auto a = Indexed("A", DateSerial(2005, 4, 1), 4);
    auto x = Indexed("X", DateSerial(2005, 4, 1), 4);
    modMain::AddProfiles(ProfileSet{a, x});
    modMain::Document().XAxisProfile = x;
    view->setWeekType(1);
    const auto& g = view->chtWeek->ChartGroups(1);
    const int s = view->FindBlock(*view->chtWeek, a->Key).series;
    // Friday 1 April, first point: A's value 1 against X's average Friday, also 1.
    EXPECT_EQ(g.Data().Y(s, 5 * 96 + 1), 1);
    EXPECT_EQ(g.Data().X(s, 5 * 96 + 1), 1);
    EXPECT_EQ(g.Data().X(s, 1), 193);  // the average Sunday, whatever week is shown
    EXPECT_EQ(g.Styles(s).Line().Pattern(), chart::linepattern::None);
    EXPECT_EQ(g.Styles(s).Symbol().Shape(), a->SymbolShape);
    EXPECT_EQ(view->chtWeek->ChartArea().Axes(1).Title().Text(), "kW");
    EXPECT_EQ(view->chtWeek->ChartArea().Axes(1).AnnotationMethod(), chart::annotation::Values);
}

TEST_F(WeekView, TheChartKeepsMostOfTheHeight) {
    modMain::AddProfiles(ProfileSet{Indexed("A", DateSerial(2005, 4, 1), 4), Indexed("B", DateSerial(2005, 4, 1), 4)});
    for (int height : {400, 700, 1000}) {
        view->resize(900, height);
        view->show();
        QApplication::processEvents();
        EXPECT_GT(view->chtWeek->height(), view->flxWeek->height()) << height;
        EXPECT_GT(view->chtWeek->height(), height / 2) << height;
    }
}
