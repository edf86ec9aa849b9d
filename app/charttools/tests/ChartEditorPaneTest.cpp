// The chart editor opened from the graph tools pane on the chart of a running
// view: the warning, changes that show and stay after OK, Cancel and the close
// box that put everything back, the toolbar refreshed afterwards, a hundred
// series, and the charts of the other kinds of view.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <type_traits>

#include "app/charttools/frmGraphTools.h"
#include "app/charttools/tests/ChartToolsTestSupport.h"
#include "app/views/frmViewDayOverlay.h"
#include "app/views/frmViewPercentile.h"
#include "app/views/frmViewRaw.h"
#include "app/views/StatisticalViewFrame.h"
#include "platform/chart/Chart2D.h"
#include "platform/chart/ChartEditor.h"
#include "platform/chart/ChartLayout.h"
#include "platform/chart/ChartLook.h"
#include "platform/chart/ChartPainter.h"
#include "platform/chart/testing/EditorControls.h"
#include "platform/chart/testing/LookText.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/Toolbar.h"

using namespace charttest;
using charttest::LookText;

namespace {

// Records a failure and still returns the null pointer, so the caller has to test it before use.
chart::ChartEditor* editorOf(QWidget* w) {
    auto* e = dynamic_cast<chart::ChartEditor*>(w);
    EXPECT_NE(e, nullptr) << "the modal window is not the chart editor";
    return e;
}

// Each test gets a fresh document and its own pane; the views it opens are collected in views and
// unloaded at the end.
class ChartEditorPane : public ::testing::Test {
protected:
    void SetUp() override {
        freshDocument();
        pane = ui::Load<frmGraphTools>();
    }
    void TearDown() override {
        // Cleared before the views go, so the host does not point at a destroyed form.
        host().activeView = nullptr;
        ui::Unload(pane);
        for (ui::Form* v : views) ui::Unload(v);
        freshDocument();
    }
    // A view of the profiles, made the active one.
    template <class V>
    V* open(const ProfileSet& profiles) {
        V* v = ui::Load<V>();
        views.push_back(v);
        v->resize(900, 600);
        // Made active before the profiles are added, so the view is already the host's ActiveView
        // when they arrive.
        host().activeView = v;
        modMain::AddProfiles(profiles);
        // A statistical view offers the chart the user has zoomed.
        if constexpr (std::is_base_of_v<StatisticalViewFrame, V>) v->Chart_DblClick(0);
        // Not shown, a view lays nothing out: the chart gets its size here.
        if (chart::Chart2D* c = modMain::CurrentChart()) c->resize(800, 500);
        // Brings the buttons in line with the chart just loaded, so a test can compare their
        // values before and after an edit.
        pane->UpdateToolbar();
        prompts.clear();  // the notice of profiles without units
        return v;
    }
    chart::Chart2D& current() { return *modMain::CurrentChart(); }
    // Answers the warning with OK and runs the editor through `edit`, which
    // is given the colours listed.
    void edit(std::function<void(chart::ChartEditor&)> edit, std::initializer_list<uint32_t> colours = {}) {
        // The answers are queued ahead of the click, because the click runs the warning, the
        // editor and its colour dialogs before it returns.
        prompts.answerMsgBox(ui::mb::OK);
        for (uint32_t c : colours) prompts.answerColor(c);
        uitest::whenModal([edit](QWidget* w) {
            if (chart::ChartEditor* e = editorOf(w)) edit(*e);
        });
        // Blocks until the editor closes, so the function passed to edit has to end with OK,
        // Cancel or close.
        pane->tbToolbar_ButtonClick("CHARTEDITOR");
    }

    frmGraphTools* pane = nullptr;
    std::vector<ui::Form*> views;
    ui::ScriptedPrompts prompts;
};

TEST_F(ChartEditorPane, OKOnTheWarningOpensTheEditorWhoseChangesShowAndStay) {
    open<frmViewRaw>(ProfileSet{makeProfile("A"), makeProfile("B")});
    chart::Chart2D& c = current();
    EXPECT_EQ(pane->tbToolbar->Value("SHOW3D"), 0);
    EXPECT_EQ(pane->tbToolbar->Value("SHOWLEGEND"), 0);
    // A colour absent from the chart at first, so its pixel count shows whether the line was
    // repainted. Green is the middle byte, so 0x00FF00 means the same with red in the low or the
    // high byte.
    const QRgb green = qRgb(0, 255, 0);
    ASSERT_EQ(pixelsOf(c, green), 0);
    edit([&](chart::ChartEditor& e) {
        // User changes are allowed while the editor is open and refused again once it has closed,
        // as checked at the end.
        EXPECT_TRUE(c.AllowsUserChanges());
        // The second series: the two profiles' lines lie on one another.
        e.seriesList->setCurrentRow(1);
        e.lineColor->click();
        // List rows count from 0 and styles from 1, so row 1 is style 2. The chart changes at
        // once, before OK.
        EXPECT_EQ(c.ChartGroups(1).Styles(2).Line().GetColor(), 0x00FF00);
        EXPECT_GT(pixelsOf(c, green), 20);
        ChooseCode(e.axis, 2);
        e.axisTitle.text->setPlainText("Demand");
        EXPECT_EQ(c.ChartArea().Axes(2).Title().Text(), "Demand");
        e.legendShown->setChecked(true);
        ChooseCode(e.legendPosition, chart::anchor::South);
        // Y grows downwards, so a legend to the south starts at or below the bottom of the chart
        // area.
        EXPECT_GE(c.Layout().legend.Top, c.Layout().chartArea.Bottom);
        // A depth above zero is what makes the toolbar's SHOW3D read 1 afterwards.
        e.depth->setValue(20);
        e.ok->click();
    }, {0x00FF00});
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.shown().front().title, "Warning!");
    EXPECT_EQ(c.ChartGroups(1).Styles(2).Line().GetColor(), 0x00FF00);
    EXPECT_EQ(c.ChartArea().Axes(2).Title().Text(), "Demand");
    EXPECT_EQ(c.Legend().Anchor(), chart::anchor::South);
    EXPECT_GT(pixelsOf(c, green), 20);
    EXPECT_FALSE(c.AllowsUserChanges());
    // The toolbar follows the chart without being asked.
    EXPECT_EQ(pane->tbToolbar->Value("SHOW3D"), 1);
    EXPECT_EQ(pane->tbToolbar->Value("SHOWLEGEND"), 1);
}

TEST_F(ChartEditorPane, CancelOnTheWarningOpensNothing) {
    open<frmViewRaw>(ProfileSet{makeProfile("A")});
    // The whole look becomes one text, so a single comparison covers every property it lists.
    const std::string before = LookText(chart::CaptureLook(current()));
    prompts.answerMsgBox(ui::mb::Cancel);
    pane->tbToolbar_ButtonClick("CHARTEDITOR");  // a modal window here would fail the test
    EXPECT_EQ(LookText(chart::CaptureLook(current())), before);
    EXPECT_FALSE(current().AllowsUserChanges());
}

TEST_F(ChartEditorPane, CancelAndTheCloseBoxRestoreEveryChangedProperty) {
    open<frmViewRaw>(ProfileSet{makeProfile("A"), makeProfile("B")});
    chart::Chart2D& c = current();
    const std::string before = LookText(chart::CaptureLook(c));
    for (const bool closeBox : {false, true}) {
        // Two colours are queued: green goes to the line colour button and 0x0000FF to the plot
        // background, in the order they are clicked. The second pass relies on the first having
        // restored the look.
        edit([&](chart::ChartEditor& e) {
            e.header.text->setPlainText("Changed header");
            e.legendShown->setChecked(true);
            ChooseCode(e.legendPosition, chart::anchor::North);
            ChooseCode(e.chartType, chart::charttype::Area);
            e.stacked->setChecked(true);
            e.seriesList->setCurrentRow(1);
            e.lineColor->click();
            e.seriesLabel->setText("Renamed");
            // setText does not emit textEdited, which Qt keeps for typing, so the signal the
            // editor would get from a user is sent by hand.
            emit e.seriesLabel->textEdited("Renamed");
            ChooseCode(e.symbolShape, chart::symbolshape::Diamond);
            ChooseCode(e.seriesDisplay, chart::display::Hide);
            ChooseCode(e.axis, 2);
            e.axisTitle.text->setPlainText("Changed title");
            // The maximum is made fixed before a value is entered; editingFinished is then emitted
            // by hand because setText does not send it either.
            e.maxAuto->setChecked(false);
            e.maxValue->setText("99");
            emit e.maxValue->editingFinished();
            e.grid->setChecked(true);
            e.depth->setValue(30);
            e.plotBackground->click();
            // Proves that the edits took effect, without which the comparison after closing would
            // pass for nothing.
            ASSERT_NE(LookText(chart::CaptureLook(c)), before);
            if (closeBox)
                e.close();
            else
                e.cancel->click();
        }, {0x00FF00, 0x0000FF});
        EXPECT_EQ(LookText(chart::CaptureLook(c)), before) << (closeBox ? "close box" : "Cancel");
        EXPECT_FALSE(c.AllowsUserChanges());
        // The depth of 30 has been undone, so the toolbar shows a plain plot again.
        EXPECT_EQ(pane->tbToolbar->Value("PLOT"), 1);
        EXPECT_EQ(pane->tbToolbar->Value("SHOW3D"), 0);
    }
}

// In the raw data view: the Y maximum made fixed, 300 typed and entered, then
// Cancel: the maximum is automatic again, so new data rescales it.
TEST_F(ChartEditorPane, CancelAfterAnEnteredYMaximumLeavesItAutomaticInTheRawView) {
    frmViewRaw* v = open<frmViewRaw>(ProfileSet{makeProfile("A"), makeProfile("B")});
    v->show();
    chart::Chart2D& c = current();
    // A reference to the live axis, so later reads see what the editor did to it.
    const chart::Axis& y = c.ChartArea().Axes(2);
    // The view fixes its ranges to the data: the user makes the maximum automatic.
    edit([&](chart::ChartEditor& e) {
        ChooseCode(e.axis, 2);
        // click toggles the box, so it is pressed only when the maximum is still fixed.
        if (!e.maxAuto->isChecked()) e.maxAuto->click();
        e.ok->click();
    });
    ASSERT_TRUE(y.MaxIsDefault());
    const std::string before = LookText(chart::CaptureLook(c));
    // The maximum the chart works out for itself, which must come back after 300 has been entered
    // and cancelled.
    const double max = y.Max();
    for (const bool closeBox : {false, true}) {
        edit([&](chart::ChartEditor& e) {
            ChooseCode(e.axis, 2);
            e.maxAuto->click();
            ASSERT_FALSE(y.MaxIsDefault());
            // A control gets the keyboard focus only in an active window, and the keys below are
            // meant for the focused box.
            QApplication::setActiveWindow(&e);
            e.maxValue->setFocus();
            e.maxValue->selectAll();
            for (const char digit : std::string("300")) {
                // Sent as key presses so the box sees real typing, which setText would not give.
                // The Qt digit codes are consecutive, so '3' becomes Qt::Key_0 + 3.
                QKeyEvent key(QEvent::KeyPress, Qt::Key_0 + (digit - '0'), Qt::NoModifier, QString(QChar(digit)));
                QApplication::sendEvent(e.maxValue, &key);
            }
            PressEnter(e.maxValue);
            EXPECT_EQ(y.Max(), 300);
            if (closeBox) {
                e.close();
            } else {
                // Leaving the box may make it finish its edit once more, so Cancel has to hold up
                // after that as well.
                e.cancel->setFocus();  // the press takes the focus first
                e.cancel->click();
            }
        });
        // Runs whatever is still queued, so a late handler that fixed the maximum again would be
        // caught.
        QApplication::processEvents();
        EXPECT_TRUE(y.MaxIsDefault()) << (closeBox ? "close box" : "Cancel");
        EXPECT_EQ(y.Max(), max);
        EXPECT_EQ(LookText(chart::CaptureLook(c)), before);
    }
    v->hide();
}

TEST_F(ChartEditorPane, AChartOfAHundredSeriesListsThemAndEditsTheLast) {
    ProfileSet many;
    for (int i = 1; i <= 100; ++i) many.Add(makeProfile("P" + std::to_string(i)));
    open<frmViewRaw>(many);
    chart::Chart2D& c = current();
    // The view may spread the series over both chart groups, so the total is checked here, while
    // the editor's list is compared with the first group alone.
    ASSERT_EQ(c.ChartGroups(1).Data().NumSeries() + c.ChartGroups(2).Data().NumSeries(), 100);
    const int n = c.ChartGroups(1).Data().NumSeries();
    edit([&](chart::ChartEditor& e) {
        ASSERT_EQ(e.seriesList->count(), n);
        e.seriesList->setCurrentRow(n - 1);
        e.lineColor->click();
        e.seriesLabel->setText("Last");
        emit e.seriesLabel->textEdited("Last");
        e.legendShown->setChecked(true);
        ChooseCode(e.legendPosition, chart::anchor::North);
        // Even with a legend entry for each series of the group the plot must keep some room; the
        // column count checked at the end shows that the legend wraps.
        EXPECT_TRUE(c.Layout().plotShowing);
        e.ok->click();
    }, {0x00FF00});
    EXPECT_EQ(c.ChartGroups(1).Styles(n).Line().GetColor(), 0x00FF00);
    EXPECT_EQ(c.ChartGroups(1).SeriesLabels().Item(n).Text(), "Last");
    EXPECT_GT(c.Layout().legendColumns, 1);
}

TEST_F(ChartEditorPane, EditsTheChartOfADayViewAndOfAStatisticalView) {
    // Hourly values over 14 days, 336 in all, so both views have several days to work on.
    const ProfileSet profiles{makeProfile("A", oledate::DateSerial(2010, 1, 1), 14)};
    for (const char* view : {"frmViewDayOverlay", "frmViewPercentile"}) {
        // The view type is a template argument, so the name picks the call; the name also labels a
        // failure.
        if (std::string(view) == "frmViewDayOverlay")
            open<frmViewDayOverlay>(profiles);
        else
            open<frmViewPercentile>(profiles);
        ASSERT_NE(modMain::CurrentChart(), nullptr) << view;
        ASSERT_TRUE(pane->tbToolbar->ButtonEnabled("CHARTEDITOR")) << view;
        chart::Chart2D& c = current();
        edit([&](chart::ChartEditor& e) {
            ChooseCode(e.axis, 1);
            e.axisTitle.text->setPlainText("Edited");
            e.ok->click();
        });
        EXPECT_EQ(c.ChartArea().Axes(1).Title().Text(), "Edited") << view;
        // The view stays loaded until TearDown, so it is made inactive before the document is
        // emptied.
        host().activeView = nullptr;
        freshDocument();
    }
}

}  // namespace
