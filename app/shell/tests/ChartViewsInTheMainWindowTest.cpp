// The charted views inside the main window as the program opens it on a
// 1600 x 1000 screen, all four panes at their default widths: the calendar's
// week across the sheet it is given, and the chart editor reached through the
// graph tools, whose Cancel puts back the chart of every view.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <string>

#include "app/charttools/frmGraphTools.h"
#include "app/document/FormRegistry.h"
#include "app/document/modMain.h"
#include "app/shell/ShellServices.h"
#include "app/shell/frmMDI.h"
#include "app/shell/tests/MainWindowViews.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "app/views/frmViewCalendar.h"
#include "platform/chart/Chart2D.h"
#include "platform/chart/ChartEditor.h"
#include "platform/chart/ChartLayout.h"
#include "platform/chart/ChartLook.h"
#include "platform/chart/testing/EditorControls.h"
#include "platform/chart/testing/LookText.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/SizerContainer.h"

using namespace shelltest;

namespace {

class ChartViewsInTheMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        freshStore();
        freshDocument();
        shellservices::RegisterForms();
    }
    void TearDown() override {
        closeQuietly(mdi);
        ClearFormRegistries();
        freshDocument();
    }
    // The main window as it opens maximised on a 1600 x 1000 screen, its
    // panes as a first start lays them out.
    frmMDI* openMainWindow() { return OpenMainWindow(mdi, 1600, 1000); }
    // View > New View > the item of that caption, as a user picks it.
    template <class View = ui::Form>
    View* openView(const std::string& caption) {
        return NewView<View>(*mdi, caption, prompts);
    }
    ui::ScriptedPrompts prompts;
    QPointer<frmMDI> mdi;
};

// A year of hourly loads between low and high, the same shape every day.
std::shared_ptr<clsLoadshape> yearOfLoads(double low, double high) {
    auto p = makeProfile("Load");
    p->StartTime(oledate::DateSerial(2024, 1, 1) + 1.0 / 24);
    for (int i = 1; i < 24 * 366; ++i) p->AppendData(low + (high - low) * (i % 24) / 23.0);
    return p;
}

// Every month of the year at an ordinary load, six-digit loads and the
// largest a double holds: Saturday ends inside the sheet the main window
// gives the view, no scroll bar appears, and every day's last "12AM" lies
// whole inside its chart.
TEST_F(ChartViewsInTheMainWindow, TheCalendarWeekFitsTheSheetInEveryMonthWhateverTheLoad) {
    openMainWindow();
    ASSERT_TRUE(mdi->PaneVisible("QV_PROFILELIST") && mdi->PaneVisible("QV_LEGEND") &&
                mdi->PaneVisible("QV_GRAPHTOOLS") && mdi->PaneVisible("QV_HIGHLIGHT"));
    struct Load {
        const char* name;
        double low, high;
    };
    for (const Load& load : {Load{"ordinary", 100, 3425}, Load{"six digits", 150000, 205000},
                             Load{"huge", 1.2e300, 1.5e300}}) {
        SCOPED_TRACE(load.name);
        modMain::AddProfiles(collectionOf({yearOfLoads(load.low, load.high)}));
        auto* view = openView<frmViewCalendar>("Calendar View");
        ASSERT_TRUE(view);
        auto* sheet = view->findChild<QScrollArea*>("scrChart");
        ASSERT_TRUE(sheet);
        for (int month = 1; month <= 12; ++month) {
            if (month > 1) view->tbToolbar_ButtonClick("NEXTMONTH");
            view->tmrUpdateDisplay_Timer();
            QApplication::processEvents();
            SCOPED_TRACE(view->txtCalendarMonth->text().toStdString());
            EXPECT_FALSE(sheet->horizontalScrollBar()->isVisible()) << "sheet " << sheet->viewport()->width();
            for (size_t k = 0; k < 42; ++k) {
                const chart::Chart2D& c = *view->Charts()[k];
                if (!c.isVisibleTo(view)) continue;
                if (k % 7 == 6) {
                    EXPECT_LE(c.mapTo(sheet->viewport(), QPoint(c.width(), 0)).x(), sheet->viewport()->width())
                        << "Saturday, cell " << k;
                }
                const chart::ChartLayout& L = c.Layout();
                ASSERT_TRUE(L.plotShowing) << "cell " << k;
                const chart::Axis& x = c.ChartArea().Axes(1);
                ASSERT_GE(L.axis[0].ticks.size(), 2u) << "cell " << k;
                const chart::AxisTick& last = L.axis[0].ticks.back();
                EXPECT_EQ(last.label, "12AM") << "cell " << k;
                EXPECT_LE(L.axis[0].ToPixel(last.value) + c.MeasureText(x.Font(), last.label).width / 2.0, c.width())
                    << "cell " << k;
                // The X title whole, if need be under the value labels.
                EXPECT_LE(c.MeasureText(x.Title().Font(), x.Title().Text()).width, L.xTitle.Width()) << "cell " << k;
                EXPECT_GE(L.xTitle.Left, L.chartArea.Left) << "cell " << k;
                EXPECT_LE(L.xTitle.Right, L.chartArea.Right) << "cell " << k;
            }
        }
        ui::Unload(view);
        QApplication::processEvents();
        modMain::RemoveProfiles(modMain::Document().Profiles);
    }
}

// In every view with a chart, through the graph tools' Show Chart Editor: the
// Y maximum's automatic unticked, 300 typed and Enter pressed shows on the
// chart; Cancel then puts back the chart as it was, automatic maximum and all.
TEST_F(ChartViewsInTheMainWindow, TheChartEditorsCancelPutsBackTheChartOfEveryView) {
    analysisSettings().AnimateZoom = false;
    openMainWindow();
    auto* tools = dynamic_cast<frmGraphTools*>(ui::FindForm("frmGraphTools"));
    ASSERT_TRUE(tools);
    modMain::AddProfiles(collectionOf({yearOfLoads(100, 250)}));
    for (const bool escape : {false, true})
    for (const char* caption : {"Raw Data View", "Aggregated Data View", "Day Profiles View", "Day Overlay View",
                                "Week View", "Calendar View", "Percentile View", "Comparison View",
                                "Coincident Peak View", "Time Of Use View", "Curtailment View"}) {
        SCOPED_TRACE(std::string(caption) + (escape ? ", Escape" : ", Cancel"));
        ui::Form* view = openView(caption);
        ASSERT_TRUE(view);
        // A view of several charts edits the one a double click enlarges.
        if (!modMain::CurrentChart())
            for (chart::Chart2D* shown : view->findChildren<chart::Chart2D*>())
                if (shown->isVisibleTo(view)) {
                    QTest::mouseDClick(shown, Qt::LeftButton, Qt::NoModifier, shown->rect().center());
                    QApplication::processEvents();
                    break;
                }
        chart::Chart2D* c = modMain::CurrentChart();
        ASSERT_TRUE(c);
        const chart::Axis& y = c->ChartArea().Axes(2);
        const std::string before = charttest::LookText(chart::CaptureLook(*c));
        const bool automatic = y.MaxIsDefault();
        const double max = y.Max();
        ASSERT_NE(max, 300);
        prompts.answerMsgBox(ui::mb::OK);  // "Directly editing chart elements ..."
        bool edited = false;
        uitest::whenModal([&](QWidget* w) {
            auto* e = dynamic_cast<chart::ChartEditor*>(w);
            ASSERT_TRUE(e);
            QApplication::setActiveWindow(e);
            e->axis->setCurrentIndex(1);
            e->maxAuto->setChecked(false);
            e->maxValue->setText("300");
            charttest::PressEnter(e->maxValue);
            edited = e->isVisible() && y.Max() == 300 && !y.MaxIsDefault() && e->maxValue->hasFocus();
            // The field keeps the focus until the editor closes.
            if (escape) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(e->maxValue, &key);
            } else {
                e->cancel->click();
            }
        });
        tools->tbToolbar_ButtonClick("CHARTEDITOR");
        QApplication::processEvents();
        EXPECT_TRUE(edited);
        EXPECT_EQ(modMain::CurrentChart(), c);
        EXPECT_EQ(y.MaxIsDefault(), automatic);
        EXPECT_EQ(y.Max(), max);
        EXPECT_EQ(charttest::LookText(chart::CaptureLook(*c)), before);
        EXPECT_EQ(prompts.pendingAnswers(), 0u);
        ui::Unload(view);
        QApplication::processEvents();
    }
}

}  // namespace
