// The calendar view over a document: the month it opens on and its cells, the
// day series and headers, the summary grid, month steps that refill once per
// burst, grouping, hiding a profile, and its stored grouping.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <iterator>

#include "app/core/AppCalendar.h"
#include "app/core/modRegistry.h"
#include "app/model/AnalysisSettings.h"
#include "app/views/frmViewCalendar.h"
#include "app/views/tests/DayViewsTestSupport.h"
#include "platform/chart/Chart2D.h"
#include "platform/chart/ChartLayout.h"
#include "platform/chart/ChartPainter.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/ListControls.h"
#include "platform/testing/TestPaths.h"

using daytest::Indexed;
using oledate::DateSerial;

namespace {

class CalendarView : public ::testing::Test {
protected:
    void SetUp() override {
        viewtest::freshDocument();
        appCalendar().Holidays = std::make_shared<Collection>();
        appCalendar().HolidayFlag = 0;
        modRegistry::DeleteRegKeyTree("", "CalendarSettings");
        view = ui::Load<frmViewCalendar>();
    }
    void TearDown() override {
        ui::Unload(view);
        modMain::ResetDocument();
    }
    frmViewCalendar* view = nullptr;
};

}  // namespace

TEST_F(CalendarView, OpensOnTheFirstMonthWithDaylightSavingDays) {
    appCalendar().Holidays->Add(Variant::Date(DateSerial(2005, 4, 4)));
    auto a = Indexed("A", DateSerial(2005, 4, 1), 40);
    modMain::AddProfiles(ProfileSet{a});
    EXPECT_EQ(view->CalendarMonth(), DateSerial(2005, 4, 1));
    EXPECT_EQ(view->txtCalendarMonth->text().toStdString(), "April 2005");
    // 1 April 2005 is a Friday: cells 5..34.
    const auto& charts = view->Charts();
    EXPECT_FALSE(charts[4]->isVisibleTo(view));
    EXPECT_TRUE(charts[5]->isVisibleTo(view));
    EXPECT_TRUE(charts[34]->isVisibleTo(view));
    EXPECT_FALSE(charts[35]->isVisibleTo(view));
    // 3 April (cell 7): 96 points on clock time, the skipped hour a hole.
    const auto& d3 = charts[7]->ChartGroups(1).Data();
    ASSERT_EQ(d3.NumSeries(), 1);
    ASSERT_EQ(d3.NumPoints(1), 96);
    EXPECT_EQ(d3.Y(1, 1), 193);
    EXPECT_EQ(d3.Y(1, 9), chart::Hole);
    EXPECT_EQ(d3.X(1, 1), 900);
    EXPECT_EQ(d3.X(1, 96), 86400);
    EXPECT_EQ(charts[7]->Header().Text(), "3");
    EXPECT_EQ(charts[8]->Header().Text(), "4 - User Holiday");
    EXPECT_EQ(charts[8]->Interior().BackgroundColor(), 0xD2FFFF);
    EXPECT_EQ(charts[7]->ChartArea().Axes(1).Title().Text(), "Interval Ending");
    // The grid: 30 days and one profile's four columns.
    const auto& g = *view->flxSummary;
    EXPECT_EQ(g.Rows(), 33);
    EXPECT_EQ(g.Cols(), 5);
    EXPECT_EQ(g.TextMatrix(0, 0), "April");
    EXPECT_EQ(g.TextMatrix(3, 0), "1st");
    EXPECT_EQ(g.TextMatrix(0, 1), "A");
    EXPECT_EQ(g.TextMatrix(2, 1), "Min. kW");
    EXPECT_EQ(g.TextMatrix(2, 4), "Tot. kWh");
    EXPECT_EQ(g.TextMatrix(5, 1), "193.00");  // 3 April's minimum
    EXPECT_EQ(g.TextMatrix(5, 4), "5,486");    // its 92 samples: (193 + ... + 284) / 4 = 5,485.5
    // The axes span the day and the month's values.
    EXPECT_EQ(charts[7]->ChartArea().Axes(1).Max(), 86400);
    EXPECT_EQ(charts[7]->ChartArea().Axes(2).Min(), 1);
}

// Clicks only move the month; one refill follows the last of a burst.
TEST_F(CalendarView, MonthStepsRefillOncePerBurst) {
    ProfileSet many;
    for (int i = 0; i < 50; ++i) {
        std::string title = "P";
        title += std::to_string(i);
        many.Add(Indexed(title, DateSerial(2005, 1, 15), 60, 3600));
    }
    modMain::AddProfiles(many);
    EXPECT_EQ(view->CalendarMonth(), DateSerial(2005, 1, 1));
    view->tmrUpdateDisplay_Timer();
    const long before = daytest::Refills();
    view->tbToolbar_ButtonClick("PREVMONTH");  // clamped: nothing changes
    EXPECT_FALSE(view->RedisplayPending());
    for (int i = 0; i < 5; ++i) view->tbToolbar_ButtonClick("NEXTMONTH");
    EXPECT_EQ(view->txtCalendarMonth->text().toStdString(), "March 2005");
    EXPECT_EQ(daytest::Refills(), before);
    EXPECT_TRUE(view->RedisplayPending());
    view->tmrUpdateDisplay_Timer();
    EXPECT_EQ(daytest::Refills(), before + 1);
    EXPECT_FALSE(view->RedisplayPending());
    // March 2005 starts on a Tuesday; the data end on 16 March.
    EXPECT_EQ(view->Charts()[2]->ChartGroups(1).Data().NumSeries(), 50);
    EXPECT_EQ(view->flxSummary->Cols(), 201);
    EXPECT_EQ(view->flxSummary->TextMatrix(3 + 20, 1), "");  // 21 March: no data
}

TEST_F(CalendarView, GroupingHidingAndSettings) {
    auto a = Indexed("A", DateSerial(2005, 4, 1), 5);
    auto b = Indexed("B", DateSerial(2005, 4, 1), 5);
    modMain::AddProfiles(ProfileSet{a, b});
    view->cboGroupType->setListIndex(3);
    const auto& d3 = view->Charts()[7]->ChartGroups(1).Data();
    ASSERT_EQ(d3.NumPoints(1), 24);
    EXPECT_EQ(d3.X(1, 24), 86400);
    EXPECT_EQ(d3.Y(1, 3), chart::Hole);
    EXPECT_EQ(view->Charts()[7]->ChartArea().Axes(1).Title().Text(), "Hour Ending");
    // Hiding A: its series hides (no other shown? B is shown: excluded) and its columns go.
    a->Visible(false);
    modMain::BroadcastUpdateDisplay(ProfileSet{a}, nullptr);
    EXPECT_EQ(view->Charts()[7]->ChartGroups(1).SeriesDisplay(1), chart::display::Exclude);
    EXPECT_TRUE(view->flxSummary->ColHidden(1));
    EXPECT_FALSE(view->flxSummary->ColHidden(5));
    ui::Unload(view);
    EXPECT_EQ(modRegistry::GetRegSetting("", "CalendarSettings", "GroupType", ""), "3");
    view = ui::Load<frmViewCalendar>();
    EXPECT_EQ(view->GroupTypeValue(), 3);
}

TEST_F(CalendarView, EmptyDocument) {
    auto a = Indexed("A", DateSerial(2005, 4, 1), 2);
    modMain::AddProfiles(ProfileSet{a});
    modMain::RemoveProfiles(modMain::Document().Profiles);
    EXPECT_EQ(view->flxSummary->Rows(), 0);
    EXPECT_EQ(view->Charts()[7]->Header().Text(), "");
    EXPECT_EQ(view->Charts()[7]->ChartGroups(1).SeriesLabels().Count(), 0);
    EXPECT_FALSE(view->cboGroupType->isEnabled());
}

// A built-in holiday enabled in the flag heads its day with the short name.
TEST_F(CalendarView, BuiltInHolidayHeader) {
    appCalendar().HolidayFlag = 1 << 15;  // code 16, Independence Day
    modMain::AddProfiles(ProfileSet{Indexed("A", DateSerial(2005, 7, 1), 5)});
    // 1 July 2005 is a Friday: 4 July is cell 8.
    EXPECT_EQ(view->Charts()[8]->Header().Text(), "4 - Indep. Day");
    EXPECT_EQ(view->Charts()[7]->Header().Text(), "3");
}

// A garbage import: values of a hundred digits and more. At the size the view
// has on a 1600 x 1000 screen every chart keeps narrow axis labels, formatted
// by the axis's range with at most the display digits, and whole axis titles.
TEST_F(CalendarView, GarbageValuesKeepLabelsNarrowAndTitlesWhole) {
    auto a = Indexed("Garbage", DateSerial(2005, 4, 1), 30);
    const double garbage[] = {1e100, -3.3e95, 7.77e50, 123456789012345678.0, 0.000000123, 42};
    for (int i = 1; i <= a->NumPoints(true, true); i += 37) {
        int32_t k = i;
        a->Data(k, -2, true, garbage[(i / 37) % std::size(garbage)]);
    }
    modMain::AddProfiles(ProfileSet{a});
    view->resize(1580, 760);
    view->show();
    QApplication::processEvents();
    const QImage shot = view->grab().toImage();
    QDir().mkpath(QString::fromUtf8(KB_TEST_OUTPUT) + "/app_views");
    shot.save(QString::fromUtf8(KB_TEST_OUTPUT) + "/app_views/calendar_garbage.png");
    const int digits = analysisSettings().DisplayDigits;
    for (int k = 5; k <= 34; ++k) {
        chart::Chart2D& c = *view->Charts()[static_cast<size_t>(k)];
        SCOPED_TRACE(k);
        const chart::ChartLayout& L = c.Layout();
        ASSERT_TRUE(L.plotShowing);
        ASSERT_FALSE(L.axis[1].ticks.empty());
        for (const chart::AxisTick& t : L.axis[1].ticks) {
            EXPECT_LE(t.label.size(), 12u) << t.label;
            const size_t dot = t.label.find('.');
            if (digits >= 0 && dot != std::string::npos) {
                const size_t e = t.label.find_first_of("Ee", dot);
                EXPECT_LE((e == std::string::npos ? t.label.size() : e) - dot - 1, static_cast<size_t>(digits)) << t.label;
            }
        }
        for (int axis = 1; axis <= 2; ++axis) {
            const chart::TitleText& title = c.ChartArea().Axes(axis).Title();
            const QFontMetrics fm(chart::ToQFont(title.Font()));
            const int need = fm.horizontalAdvance(QString::fromStdString(title.Text()));
            EXPECT_LE(need, axis == 1 ? L.plot.Width() : L.plot.Height()) << title.Text();
        }
    }
}

// The week fits the sheet whatever the load: six-digit loads and values near
// the largest a double holds leave Saturday inside the sheet the view has on a
// 1600 x 1000 screen with all panes (984 px wide), every day's axis titles
// whole and its time axis at midnight, noon and midnight; an ordinary load
// keeps the sheet it had.
TEST_F(CalendarView, TheWeekFitsTheSheetWhateverTheLoad) {
    struct Case {
        const char* name;
        double low, high;
    };
    for (const Case& k : {Case{"ordinary", 100, 3425}, Case{"six digits", 150000, 205000},
                          Case{"huge", 1.2e300, 1.5e300}}) {
        SCOPED_TRACE(k.name);
        auto a = Indexed("Load", DateSerial(2005, 4, 1), 30, 3600);
        const int32_t n = a->NumPoints(true, true);
        for (int32_t i = 1; i <= n; ++i) {
            int32_t at = i;
            a->Data(at, -2, true, k.low + (k.high - k.low) * (i % 24) / 23.0);
        }
        modMain::AddProfiles(ProfileSet{a});
        auto* sheet = view->findChild<QScrollArea*>("scrChart");
        ASSERT_NE(sheet, nullptr);
        view->resize(1000, 700);
        view->show();
        QApplication::processEvents();
        view->resize(view->width() + 984 - sheet->viewport()->width(), 700);
        QApplication::processEvents();
        ASSERT_EQ(sheet->viewport()->width(), 984);
        EXPECT_FALSE(sheet->horizontalScrollBar()->isVisible());
        const chart::Chart2D& saturday = *view->Charts()[6];
        EXPECT_LE(saturday.mapTo(view->vsChart, QPoint(saturday.width(), 0)).x(), 984);
        if (k.low == 100) {
            EXPECT_EQ(view->vsChart->minimumSize(), QSize(777, 574));
            // The height follows the toolbar's; the width is the week's.
            EXPECT_EQ(saturday.width(), 141);
        }
        for (int d = 5; d <= 34; ++d) {
            chart::Chart2D& c = *view->Charts()[static_cast<size_t>(d)];
            SCOPED_TRACE(d);
            const chart::ChartLayout& L = c.Layout();
            ASSERT_TRUE(L.plotShowing);
            const chart::Axis& x = c.ChartArea().Axes(1);
            const QFontMetrics fm(chart::ToQFont(x.Title().Font()));
            EXPECT_LE(fm.horizontalAdvance(QString::fromStdString(x.Title().Text())), L.xTitle.Width());
            EXPECT_GE(L.xTitle.Left, L.chartArea.Left);
            EXPECT_LE(L.xTitle.Right, L.chartArea.Right);
            EXPECT_LE(fm.horizontalAdvance(QString::fromStdString(c.ChartArea().Axes(2).Title().Text())),
                      L.plot.Height());
            // Labels of the huge values leave room for midnight and midnight.
            EXPECT_GE(L.axis[0].ticks.size(), k.high < 1e6 ? 3u : 2u);
        }
        modMain::RemoveProfiles(modMain::Document().Profiles);
    }
}
