// Every view's data grid acts alike: a press on a profile's cell selects that
// profile, the right button hands the grid to the popup menu (the source of
// Copy); the calendar's month sheet hands itself over as well. Real mouse
// events on shown views, so the wiring is what is tested.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "app/charttools/frmCopySpecial.h"
#include "app/core/AppCalendar.h"
#include "app/core/modRegistry.h"
#include "app/model/AnalysisSettings.h"
#include "app/views/frmViewAggregate.h"
#include "app/views/frmViewCalendar.h"
#include "app/views/frmViewCoincidentPeak.h"
#include "app/views/frmViewComparison.h"
#include "app/views/frmViewDayProfiles.h"
#include "app/views/frmViewPercentile.h"
#include "app/views/frmViewRaw.h"
#include "app/views/frmViewWeek.h"
#include "app/views/tests/DayViewsTestSupport.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/SizerContainer.h"
#include "platform/ui/TabContainer.h"

using daytest::Indexed;
using oledate::DateSerial;

namespace {

// sendEvent delivers synchronously, so every handler has run by the time this returns and callers
// can check the result at once. The release reports no button still held, as Qt does for a real
// click.
void send(QWidget* w, QPoint at, Qt::MouseButton button) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// A click on the first value cell of the profile's first column.
void clickProfile(grid::FlexGrid& g, const std::string& key, Qt::MouseButton button) {
    // Row 0 holds the profile keys. The loop ends at the first match, so a profile spanning
    // several columns is clicked in its leftmost one, and col stays -1 when the key is not in the
    // header.
    int col = -1;
    for (int c = g.FixedCols(); c < g.Cols() && col < 0; ++c)
        if (g.TextMatrix(0, c) == key) col = c;
    // A failure here leaves this helper only; the calling test goes on with its own checks.
    ASSERT_GE(col, 0) << key;
    // The viewport positions are asked for without the fixed columns: with one fixed column, grid
    // column 1 is view column 0. The 3 pixels move the point off the cell's edge to its inside.
    const QPoint at(g.columnViewportPosition(col - g.FixedCols()) + 3, g.rowViewportPosition(0) + 3);
    // In a Qt scroll area the viewport receives the mouse events, so the point is in viewport
    // coordinates and the click goes there.
    send(g.viewport(), at, button);
}

// Each test starts from a fresh document, an empty holiday list and deleted view settings, so
// nothing an earlier run stored can change which tab, grouping or columns a view opens with.
class ViewGrids : public ::testing::Test {
protected:
    void SetUp() override {
        viewtest::freshDocument();
        appCalendar().Holidays = std::make_shared<Collection>();
        appCalendar().HolidayFlag = 0;
        for (const char* k : {"CalendarSettings", "DayProfilesSettings", "WeekSettings", "RawSettings"})
            modRegistry::DeleteRegKeyTree("", k);
        freshProfiles();
    }
    void TearDown() override { modMain::ResetDocument(); }
    // Tests select, hide and retitle these profiles, so a loop over several views needs new
    // objects for each pass.
    void freshProfiles() {
        a = Indexed("A", DateSerial(2005, 4, 1), 3);
        b = Indexed("B", DateSerial(2005, 4, 1), 3);
    }
    // Closes the view when the check ends, however it ends, and starts the next over fresh profiles.
    struct Closing {
        // A nested struct has no access to the fixture's members by itself, hence the pointer.
        ViewGrids* test;
        ui::Form* view;
        // The order matters: the view is unloaded while its document still stands, then the
        // document is replaced, and only then are new profiles made for the next view.
        ~Closing() {
            ui::Unload(view);
            modMain::ResetDocument();
            viewtest::freshDocument();
            test->freshProfiles();
        }
    };

    // Opens the view, shows `grid` on it and checks the press and the right button.
    template <class View>
    void check(const char* name, const std::function<grid::FlexGrid*(View&)>& shown) {
        SCOPED_TRACE(name);
        auto* view = ui::Load<View>();
        // Declared right after the load and ahead of the first ASSERT, which returns from the
        // function when it fails.
        Closing closing{this, view};
        modMain::AddProfiles(ProfileSet{a, b});
        view->resize(900, 700);
        view->show();
        // The callback brings the grid's tab to the front and returns the grid. The events
        // processed next let the layout settle before clickProfile reads cell positions.
        grid::FlexGrid* g = shown(*view);
        QApplication::processEvents();
        ASSERT_GT(g->Cols(), 1);
        // With A selected beforehand, the click on B has to do two things to pass: select B and
        // drop A.
        a->Selected(true);
        clickProfile(*g, b->Key, Qt::LeftButton);
        EXPECT_TRUE(b->Selected());
        EXPECT_FALSE(a->Selected());
        // Read after the left click, so the difference of one belongs to the right click alone.
        const int popups = viewtest::host().popups;
        clickProfile(*g, a->Key, Qt::RightButton);
        EXPECT_EQ(viewtest::host().popups, popups + 1);
        EXPECT_EQ(modMain::PopupSource(), g);
    }

    clsLoadshapeRef a, b;
};

}  // namespace

TEST_F(ViewGrids, EveryDataGridSelectsAndHandsItselfToThePopupMenu) {
    check<frmViewRaw>("raw", [](frmViewRaw& v) {
        v.tabMain->setCurrentWidget(v.flxSummary);
        return v.flxSummary;
    });
    check<frmViewAggregate>("aggregate", [](frmViewAggregate& v) {
        v.tabMain->setCurrentWidget(v.grid);
        return v.grid;
    });
    check<frmViewCalendar>("calendar", [](frmViewCalendar& v) {
        v.tabMain->setCurrentIndex(1);
        return v.flxSummary;
    });
    check<frmViewDayProfiles>("day profiles summary", [](frmViewDayProfiles& v) {
        v.tabMain->setCurrentIndex(1);
        return v.flxSummary;
    });
    check<frmViewDayProfiles>("day profiles details", [](frmViewDayProfiles& v) {
        v.setGroupTypeValue(3);
        v.tabMain->setCurrentIndex(2);
        return v.flxDetails;
    });
    check<frmViewWeek>("week", [](frmViewWeek& v) { return v.flxWeek; });
}

TEST_F(ViewGrids, TheCalendarSheetIsCopiedAsOnePicture) {
    auto* view = ui::Load<frmViewCalendar>();
    modMain::AddProfiles(ProfileSet{a, b});
    view->resize(900, 700);
    view->show();
    QApplication::processEvents();
    const int popups = viewtest::host().popups;
    // The press lands on a label of the sheet, yet the popup's source must be the whole sheet,
    // vsChart.
    send(view->lblDaily[2], QPoint(5, 5), Qt::RightButton);
    EXPECT_EQ(viewtest::host().popups, popups + 1);
    EXPECT_EQ(modMain::PopupSource(), view->vsChart);
    // The left button opens no menu, so the count stays at one more than at the start.
    send(view->lblDaily[2], QPoint(5, 5), Qt::LeftButton);
    EXPECT_EQ(viewtest::host().popups, popups + 1);
    // A day's chart on the sheet hands over itself alone.
    chart::Chart2D* day = view->Charts()[10];
    // The second popup of this test, hence + 2. A day chart that also passed the press on to the
    // sheet would make it three.
    send(day, QPoint(20, 20), Qt::RightButton);
    EXPECT_EQ(viewtest::host().popups, popups + 2);
    EXPECT_EQ(modMain::PopupSource(), day);

    // Copy of the summary grid: the cell clicked reaches the clipboard.
    QApplication::clipboard()->clear();
    view->tabMain->setCurrentIndex(1);
    QApplication::processEvents();
    grid::FlexGrid& g = *view->flxSummary;
    // The left click makes the cell current, which Row and Col report below. The right click makes
    // the grid the popup source, which until then is still the day's chart.
    clickProfile(g, b->Key, Qt::LeftButton);
    clickProfile(g, b->Key, Qt::RightButton);
    const std::string cell = g.TextMatrix(g.Row(), g.Col());
    ASSERT_FALSE(cell.empty());
    auto* copier = ui::Load<frmCopySpecial>();
    copier->QuickCopy(frmCopySpecial::Source{modMain::PopupSource(), nullptr});
    ui::Unload(copier);
    // One cell is copied as one row, so its text is followed by a single line end.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), cell + "\r\n");
    ui::Unload(view);
}

// The day-profile details hand themselves to the popup menu, so Copy copies them.
TEST_F(ViewGrids, TheDayProfileDetailsAreCopiedFromThePopupMenu) {
    auto* view = ui::Load<frmViewDayProfiles>();
    modMain::AddProfiles(ProfileSet{a, b});
    view->setGroupTypeValue(3);
    view->resize(900, 700);
    view->show();
    view->tabMain->setCurrentIndex(2);
    QApplication::processEvents();
    grid::FlexGrid& g = *view->flxDetails;
    ASSERT_GT(g.Cols(), 1);
    // Emptied first, so that text left by an earlier copy cannot satisfy the comparison at the
    // end.
    QApplication::clipboard()->clear();
    clickProfile(g, b->Key, Qt::LeftButton);
    const int popups = viewtest::host().popups;
    clickProfile(g, b->Key, Qt::RightButton);
    EXPECT_EQ(viewtest::host().popups, popups + 1);
    // The copy below takes its source from here, so the test stops if it is not this grid.
    ASSERT_EQ(modMain::PopupSource(), &g);
    const std::string cell = g.TextMatrix(g.Row(), g.Col());
    ASSERT_FALSE(cell.empty());
    auto* copier = ui::Load<frmCopySpecial>();
    copier->QuickCopy(frmCopySpecial::Source{modMain::PopupSource(), nullptr});
    ui::Unload(copier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), cell + "\r\n");
    ui::Unload(view);
}

namespace {
// Column 0 is skipped, and -1 means the key has no column. Callers assert a result above 0 before
// they use it as an index.
int firstColumn(const grid::FlexGrid& g, const std::string& key) {
    for (int c = 1; c < g.Cols(); ++c)
        if (g.TextMatrix(0, c) == key) return c;
    return -1;
}

// Gives views of different classes one common shape, so that one loop can run over them. It owns
// nothing: the Closing in each loop unloads the view.
struct Opened {
    ui::Form* view;
    grid::FlexGrid* grid;
};
// View is deduced from the member pointer where the view class itself declares the grid. A grid
// inherited from StatisticalViewFrame would deduce that base class, so those entries name the view
// explicitly and the pointer converts.
template <class View>
Opened open(grid::FlexGrid* View::*grid) {
    auto* v = ui::Load<View>();
    return {v, v->*grid};
}
// Built once and shared by the tests. It holds openers, not views: a view is loaded only when its
// entry is called, and the map's order runs them by name.
const std::map<std::string, std::function<Opened()>>& resultViews() {
    static const std::map<std::string, std::function<Opened()>> views = {
        {"raw", [] { return open(&frmViewRaw::flxSummary); }},
        {"aggregate", [] { return open<frmViewAggregate>(&StatisticalViewFrame::grid); }},
        {"percentile", [] { return open<frmViewPercentile>(&StatisticalViewFrame::grid); }},
        {"coincident peak", [] { return open<frmViewCoincidentPeak>(&StatisticalViewFrame::grid); }},
        {"calendar", [] { return open(&frmViewCalendar::flxSummary); }},
        {"day profiles", [] { return open(&frmViewDayProfiles::flxSummary); }},
        {"week", [] { return open(&frmViewWeek::flxWeek); }},
    };
    return views;
}
}  // namespace

TEST_F(ViewGrids, AHiddenProfilesColumnsStayHiddenWhenAnotherIsAdded) {
    for (const auto& [name, opener] : resultViews()) {
        SCOPED_TRACE(name);
        const Opened o = opener();
        // Destroyed at the end of each pass, which also replaces a and b, so every view starts
        // with both profiles visible.
        Closing closing{this, o.view};
        grid::FlexGrid& g = *o.grid;
        modMain::AddProfiles(ProfileSet{a, b});
        a->Visible(false);
        // The changed flag reaches the grid through this broadcast.
        modMain::BroadcastUpdateDisplay(ProfileSet{a}, nullptr);
        ASSERT_GT(firstColumn(g, a->Key), 0);
        EXPECT_TRUE(g.ColHidden(firstColumn(g, a->Key)));
        // Adding C may rebuild or shift the columns, so A's column is looked up again by key. B is
        // checked too, since hiding everything would otherwise pass.
        modMain::AddProfiles(ProfileSet{Indexed("C", DateSerial(2005, 4, 1), 3)});
        EXPECT_TRUE(g.ColHidden(firstColumn(g, a->Key)));
        EXPECT_FALSE(g.ColHidden(firstColumn(g, b->Key)));
    }
}

// A long profile label over a block of columns leaves each column the width of its own texts.
TEST_F(ViewGrids, ALongLabelDoesNotWidenTheColumnsBelowIt) {
    for (const auto& [name, opener] : resultViews()) {
        if (name == "raw") continue;  // one column per profile: the label is its own
        SCOPED_TRACE(name);
        const Opened o = opener();
        Closing closing{this, o.view};
        grid::FlexGrid& g = *o.grid;
        a->Title1 = "A profile whose label runs long, as it does once a few properties are shown";
        modMain::AddProfiles(ProfileSet{a, b});
        const int c = firstColumn(g, a->Key);
        ASSERT_GT(c, 0);
        const std::string label = g.TextMatrix(1, c);
        ASSERT_NE(label.find("runs long"), std::string::npos);
        // The same text in the next column shows that the label spans a block; over a single
        // column it could rightly set the width.
        ASSERT_EQ(g.TextMatrix(1, c + 1), label);
        // ColWidth is in twips, 15 to a pixel at 96 pixels an inch. A label 400 pixels wide is
        // 6000 twips, so each column must stay under 3000.
        const double labelTwips = QFontMetrics(g.font()).horizontalAdvance(QString::fromStdString(label)) * 15.0;
        EXPECT_LT(g.ColWidth(c), labelTwips / 2);
        EXPECT_LT(g.ColWidth(c + 1), labelTwips / 2);
    }
}

namespace {
// A profile of demands i × 10^298 kW: the largest near 3E+300.
clsLoadshapeRef huge(const std::string& title, double factor) {
    auto p = Indexed(title, DateSerial(2005, 4, 1), 3);
    // Three days of quarter hours from 1 April 2005 are 96 + 96 + 92 = 284 samples, as 3 April
    // loses an hour to daylight saving. The largest value is therefore 2.84E+300 for factor 1 and
    // 4.26E+300 for 1.5.
    for (int32_t i = 1; i <= p->NumPoints(true, true); ++i) {
        // The call gets a copy, so the loop counter cannot change through its argument.
        int32_t k = i;
        p->Data(k, -1, true, i * factor * 1e298);
    }
    return p;
}
// The longest run of digits in a text.
size_t longestDigits(const std::string& s) {
    // Any other character, the decimal point included, starts a new run: "2.84E+300" gives 3,
    // while the same number written out in full would give 301.
    size_t best = 0, run = 0;
    for (char ch : s) {
        run = ch >= '0' && ch <= '9' ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}
}  // namespace

// Values near 1E+300 read in every result grid as they do on the charts' value
// axes: a short exponent form, and a copy carries the text the cell shows.
TEST_F(ViewGrids, HugeValuesReadInTheBoundedFormOfTheAxes) {
    // A copy, so adding the comparison view leaves the shared table, and the tests that loop over
    // it, as they are.
    auto views = resultViews();
    views.emplace("comparison", [] { return open<frmViewComparison>(&StatisticalViewFrame::grid); });
    for (const auto& [name, opener] : views) {
        SCOPED_TRACE(name);
        const Opened o = opener();
        Closing closing{this, o.view};
        grid::FlexGrid& g = *o.grid;
        o.view->resize(900, 700);
        o.view->show();
        if (auto* raw = dynamic_cast<frmViewRaw*>(o.view)) raw->tabMain->setCurrentWidget(raw->flxSummary);
        auto big = huge("Big", 1), bigger = huge("Bigger", 1.5);
        modMain::AddProfiles(ProfileSet{big, bigger});
        int values = 0;
        for (int r = g.FixedRows(); r < g.Rows(); ++r)
            for (int c = g.FixedCols(); c < g.Cols(); ++c) {
                const std::string t = g.TextMatrix(r, c);
                EXPECT_LE(longestDigits(t), 12u) << r << "," << c << ": " << t.substr(0, 40);
                // Counts the cells with an exponent in the three hundreds. Without at least one,
                // the digit limit would also pass on a grid that never showed the huge values.
                if (t.find("E+3") != std::string::npos) ++values;
            }
        EXPECT_GT(values, 0);
        // A copy of a value cell holds the cell's own text.
        const int c = firstColumn(g, bigger->Key);
        ASSERT_GT(c, 0);
        // Goes down to the first cell written with an exponent, or stops on the last row if there
        // is none, so r is a valid row either way.
        int r = g.FixedRows();
        while (r + 1 < g.Rows() && g.TextMatrix(r, c).find("E+") == std::string::npos) ++r;
        g.Select(r, c);
        // Called directly in place of a right click: it makes the grid the popup source without
        // needing the cell to be in sight.
        modMain::ShowPopupMenu(&g);
        QApplication::clipboard()->clear();
        auto* copier = ui::Load<frmCopySpecial>();
        copier->QuickCopy(frmCopySpecial::Source{modMain::PopupSource(), nullptr});
        ui::Unload(copier);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), g.TextMatrix(r, c) + "\r\n");
    }
}

// The raw view's summary: the same statistics with the user's decimals in the mantissa.
TEST_F(ViewGrids, TheRawSummaryWritesHugeStatisticsAsTheAxisDoes) {
    auto* view = ui::Load<frmViewRaw>();
    Closing closing{this, view};
    view->resize(900, 700);
    view->show();
    view->tabMain->setCurrentWidget(view->flxSummary);
    auto big = huge("Big", 1);
    modMain::AddProfiles(ProfileSet{big});
    grid::FlexGrid& g = *view->flxSummary;
    // Sample 284 times 1E+298; the minimum below is sample 1.
    EXPECT_EQ(g.TextMatrix(17, 1), "2.84E+300kW");  // maximum demand
    EXPECT_EQ(g.TextMatrix(15, 1), "1.00E+298kW");  // minimum demand
    analysisSettings().DisplayDigits = 1;
    // The grid's texts are already written, so the new number of decimals shows only after this
    // update.
    modMain::BroadcastUpdateData(ProfileSet{big}, nullptr, false);
    EXPECT_EQ(g.TextMatrix(17, 1), "2.8E+300kW");
    // The settings object is shared beyond this test, so the value must not stay at 1. The check
    // above is an EXPECT, so this line runs even when it fails.
    analysisSettings().DisplayDigits = -1;
}
