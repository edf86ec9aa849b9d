// The charted views in the main window as it opens on a 1600 x 1000 and a
// 1366 x 768 screen, with all its panes: what the charts measure of their own
// texts against the room they give them, so the checks hold whatever fonts
// are installed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <cmath>
#include <string>

#include "app/charttools/ChartTools.h"
#include "app/document/FormRegistry.h"
#include "app/shell/frmMDI.h"
#include "app/shell/tests/MainWindowViews.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "app/views/DayViews.h"
#include "app/views/IntervalViews.h"
#include "app/views/StatisticalViews.h"
#include "app/views/frmViewAggregate.h"
#include "app/views/frmViewRaw.h"
#include "app/views/frmViewCalendar.h"
#include "platform/chart/Chart2D.h"
#include "platform/chart/ChartLayout.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace shelltest;

namespace {

struct Screen {
    int width, height;
};
constexpr Screen kScreens[] = {{1600, 1000}, {1366, 768}};

class ViewsAtTheDefaultLayout : public ::testing::Test {
protected:
    void SetUp() override {
        freshStore();
        freshDocument();
        RegisterPanesAndViews();
    }
    void TearDown() override {
        close();
        formreg::Views().Clear();
        formreg::Panes().Clear();
        freshDocument();
    }
    // The main window maximised on a screen of that size: the offscreen
    // platform draws no frame, so it covers the screen.
    frmMDI* open(const Screen& s) { return OpenMainWindow(mdi, s.width, s.height); }
    void close() { closeQuietly(mdi); }
    template <class View>
    View* newView(const std::string& caption) {
        return NewView<View>(*mdi, caption, prompts);
    }
    ui::ScriptedPrompts prompts;
    QPointer<frmMDI> mdi;
};

// An hourly profile over January 2024 (1 January is a Monday and a holiday).
std::shared_ptr<clsLoadshape> january2024() {
    auto p = makeProfile("January");
    p->StartTime(oledate::DateSerial(2024, 1, 1) + 1.0 / 24);
    for (int i = 24; i < 24 * 31; ++i) p->AppendData(100 + i % 24);
    return p;
}

int extent(const chart::Chart& c, const chart::Axis& a) { return c.MeasureText(a.Title().Font(), a.Title().Text()).width; }

TEST_F(ViewsAtTheDefaultLayout, CalendarTitlesAndDayTicksAreWhole) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        frmMDI* m = open(s);
        ASSERT_TRUE(m->PaneVisible("QV_PROFILELIST") && m->PaneVisible("QV_LEGEND") && m->PaneVisible("QV_GRAPHTOOLS") &&
                    m->PaneVisible("QV_HIGHLIGHT"));
        modMain::AddProfiles(collectionOf({january2024()}));
        auto* view = newView<frmViewCalendar>("Calendar View");
        ASSERT_TRUE(view);
        ASSERT_EQ(view->txtCalendarMonth->text().toStdString(), "January 2024");
        // The whole week across at the larger screen: no weekday beyond the sheet's window.
        if (s.width == 1600) {
            auto* sheet = view->findChild<QScrollArea*>("scrChart");
            ASSERT_TRUE(sheet);
            for (QLabel* caption : view->lblDaily)
                EXPECT_LE(caption->mapTo(sheet->viewport(), QPoint(caption->width(), 0)).x(), sheet->viewport()->width())
                    << caption->text().toStdString();
        }
        for (QLabel* caption : view->lblDaily)
            EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()), caption->width())
                << caption->text().toStdString();
        // January 2024: cells 1 to 31.
        for (int k = 1; k <= 31; ++k) {
            SCOPED_TRACE("cell " + std::to_string(k));
            chart::Chart2D& c = *view->Charts()[static_cast<size_t>(k)];
            const chart::ChartLayout& L = c.Layout();
            ASSERT_TRUE(L.plotShowing);
            const chart::Axis& x = c.ChartArea().Axes(1);
            const chart::Axis& y = c.ChartArea().Axes(2);
            ASSERT_EQ(x.Title().Text(), "Interval Ending");
            ASSERT_EQ(y.Title().Text(), "kW");
            // The painter centres the X title on the plot and the Y title along it.
            EXPECT_LE(extent(c, x), L.plot.Width());
            EXPECT_LE(extent(c, y), L.plot.Height());
            // Midnight, noon and midnight, each label clear of the next as the painter wants it.
            std::vector<std::string> labels;
            for (const chart::AxisTick& t : L.axis[0].ticks) labels.push_back(t.label);
            EXPECT_EQ(labels, (std::vector<std::string>{"12AM", "12PM", "12AM"}));
            for (size_t i = 1; i < L.axis[0].ticks.size(); ++i) {
                const auto& a = L.axis[0].ticks[i - 1];
                const auto& b = L.axis[0].ticks[i];
                const double apart = std::fabs(L.axis[0].ToPixel(b.value) - L.axis[0].ToPixel(a.value));
                const int need = (c.MeasureText(x.Font(), a.label).width + c.MeasureText(x.Font(), b.label).width) / 2 + 4;
                EXPECT_GE(apart, need);
            }
        }
        close();
    }
}

// An import gone wrong: values up to 1.5e300 between ordinary ones. Each
// value axis keeps labels of a dozen characters at most, and the plot keeps
// at least half of its chart's width.
TEST_F(ViewsAtTheDefaultLayout, HugeValuesLeaveThePlotItsRoom) {
    const Screen& s = kScreens[0];
    frmMDI* m = open(s);
    auto p = january2024();
    const double wild[] = {1.5e300, -7.25e299, 3.3e150, 12345678901234567890.0};
    for (int32_t i = 5, k = 0; i <= p->NumPoints(true, true); i += 97, ++k) p->Data(i, -2, true, wild[k % 4]);
    modMain::AddProfiles(collectionOf({p}));
    auto check = [](const std::vector<chart::Chart2D*>& charts) {
        for (chart::Chart2D* c : charts) {
            SCOPED_TRACE(c->Name() + " " + std::to_string(c->Index()));
            const chart::ChartLayout& L = c->Layout();
            ASSERT_TRUE(L.plotShowing);
            for (int axis = 1; axis <= 2; ++axis)
                for (const chart::AxisTick& t : L.axis[axis].ticks) EXPECT_LE(t.label.size(), 12u) << t.label.substr(0, 40);
            EXPECT_GE(L.plot.Width(), c->width() / 2);
        }
    };
    // The views open one at a time, as the first start's display mode keeps them.
    auto* raw = newView<frmViewRaw>("Raw Data View");
    ASSERT_TRUE(raw);
    check({raw->chtRaw});
    auto* aggregate = newView<frmViewAggregate>("Aggregated Data View");
    ASSERT_TRUE(aggregate);
    ASSERT_EQ(aggregate->charts.size(), 6u);
    check(aggregate->charts);
    EXPECT_EQ(m->Views().size(), 1u);
}

}  // namespace
