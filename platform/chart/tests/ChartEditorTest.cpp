// The chart's property editor and what it edits: the legend's side and a
// legend of many series, grid lines, the look it takes and puts back, and the
// editor opened as a chart action, live, with OK, Cancel and the close box,
// Enter in its fields and the dates of a time axis's bounds.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "platform/chart/Chart2D.h"
#include "platform/chart/ChartEditor.h"
#include "platform/chart/ChartLayout.h"
#include "platform/chart/ChartLook.h"
#include "platform/chart/ChartPainter.h"
#include "platform/chart/testing/EditorControls.h"
#include "platform/chart/testing/LookText.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace chart;
using charttest::ChooseCode;
using charttest::PressEnter;
using charttest::LookText;

namespace {

// A chart of `n` labelled series of three points in group 1.
void Fill(Chart& c, int n) {
    // Series s gets the values s, 2s and 1.5s, so series 3 runs 3, 6, 4.5. The X values go into
    // series 1 alone, whose X the other series share in the array layout.
    ChartData& d = c.ChartGroups(1).Data();
    d.SetNumSeries(n);
    d.CopyXVectorIn(1, {1, 2, 3});
    for (int s = 1; s <= n; ++s) {
        d.CopyYVectorIn(s, {1.0 * s, 2.0 * s, 1.5 * s});
        // Labels are appended, so a chart that already has some would end up with more labels than
        // series.
        c.ChartGroups(1).SeriesLabels().Add("Series " + std::to_string(s));
    }
}

TEST(ChartLegend, LiesOnTheChosenSide) {
    struct Case {
        int anchor;
        const char* side;
    };
    for (const Case& k : {Case{anchor::East, "right"}, Case{anchor::West, "left"}, Case{anchor::North, "above"},
                          Case{anchor::South, "below"}}) {
        // A fresh chart for each side, so that no layout or anchor carries over from the case
        // before.
        Chart c;
        c.SetSize(600, 400);
        Fill(c, 3);
        c.Legend().SetIsShowing(true);
        c.Legend().SetAnchor(k.anchor);
        const ChartLayout& L = c.Layout();
        ASSERT_FALSE(L.legend.IsEmpty()) << k.side;
        ASSERT_TRUE(L.plotShowing) << k.side;
        const std::string side = k.side;
        // The legend may touch the chart area but not overlap it: on the right, a chart area
        // ending at 480 accepts a legend starting at 480 and refuses one starting at 479.
        const bool placed = side == "right"   ? L.legend.Left >= L.chartArea.Right
                            : side == "left"  ? L.legend.Right <= L.chartArea.Left
                            : side == "above" ? L.legend.Bottom <= L.chartArea.Top
                                              : L.legend.Top >= L.chartArea.Bottom;
        EXPECT_TRUE(placed) << k.side;
        // The middle of the legend must also answer as the legend when the chart is asked what
        // lies at a point, so layout and hit testing agree.
        EXPECT_EQ(c.RegionAt((L.legend.Left + L.legend.Right) / 2, (L.legend.Top + L.legend.Bottom) / 2),
                  region::Legend)
            << k.side;
    }
    // Best names no side, and the setter refuses it by throwing.
    Chart c;
    EXPECT_THROW(c.Legend().SetAnchor(anchor::Best), RuntimeError);
}

TEST(ChartLegend, AboveThePlotAHundredSeriesRunInColumnsAndLeaveThePlotItsRoom) {
    Chart c;
    c.SetSize(800, 500);
    Fill(c, 100);
    c.Legend().SetIsShowing(true);
    c.Legend().SetAnchor(anchor::North);
    const ChartLayout& L = c.Layout();
    EXPECT_GT(L.legendColumns, 1);
    // The entry list counts the whole hundred, whether or not there is room to draw them.
    EXPECT_EQ(L.legendEntries.size(), 100u);
    // Half of the chart's 500 pixels of height is the most that the legend may take from the plot.
    EXPECT_LE(L.legend.Height(), 250);
    EXPECT_LE(L.legend.Right, 800);
    EXPECT_TRUE(L.plotShowing);
    EXPECT_GT(L.plot.Height(), 100);
    // Drawn without fault, the rows that do not fit left out.
    EXPECT_FALSE(RenderImage(c).isNull());
}

TEST(ChartGrid, LinesCrossThePlotAtTheTicksOfTheAxesThatShowThem) {
    Chart c;
    c.SetSize(400, 300);
    UseQtTextMetrics(c);
    Fill(c, 1);
    // The series line is switched off so that it cannot cover a grid line at a sampled pixel.
    c.ChartGroups(1).Styles(1).Line().SetPattern(linepattern::None);
    const QRgb grey = qRgb(192, 192, 192);
    // Counts the ticks of one axis that have a grey pixel on them inside the plot. The axis index
    // starts at zero here, as in the layout, while Axes() counts from one. Layout and image are
    // fetched again on each call, so a grid switched on in between is seen.
    auto greyAcross = [&](int axis) {
        const ChartLayout& L = c.Layout();
        QImage img = RenderImage(c).convertToFormat(QImage::Format_RGB32);
        int lines = 0;
        // Across the other axis, halfway between its first two ticks, off its own grid lines.
        const AxisLayout& other = L.axis[axis == 0 ? 1 : 0];
        EXPECT_GE(other.ticks.size(), 2u);
        // With the other axis's first two ticks at pixels 100 and 160 the samples lie at 130, so a
        // grid line of that axis is not mistaken for one of this axis.
        const int between =
            static_cast<int>(std::lround((other.ToPixel(other.ticks[0].value) + other.ToPixel(other.ticks[1].value)) / 2));
        for (const AxisTick& t : L.axis[axis].ticks) {
            const int v = static_cast<int>(std::lround(L.axis[axis].ToPixel(t.value)));
            // A grid line of X is vertical, so its tick gives the x coordinate of the sample; for
            // Y it gives the y coordinate.
            const QPoint mid = axis == 0 ? QPoint(v, between) : QPoint(between, v);
            // QImage::pixel needs a point inside the image, hence the check before it.
            if (img.rect().contains(mid) && img.pixel(mid) == grey) ++lines;
        }
        return lines;
    };
    EXPECT_EQ(greyAcross(0), 0);
    EXPECT_EQ(greyAcross(1), 0);
    // The grids are switched on one after the other, and X must still count none while Y alone
    // shows its lines. That proves the two counts do not mix.
    c.ChartArea().Axes(2).SetGridIsShowing(true);
    EXPECT_GT(greyAcross(1), 1);
    EXPECT_EQ(greyAcross(0), 0);
    c.ChartArea().Axes(1).SetGridIsShowing(true);
    EXPECT_GT(greyAcross(0), 1);
}

// Changes every part of a chart's look.
void ChangeEverything(Chart& c) {
    // Needs a chart with at least three series and one label in group 1, because series 2 and 3
    // and label 1 are addressed below.
    c.Header().SetText("Changed");
    c.Header().SetFont({"Arial", 14, true});
    c.Footer().SetIsShowing(false);
    // Flipped rather than set to a fixed value, so that it differs from whatever the chart had.
    c.Legend().SetIsShowing(!c.Legend().IsShowing());
    c.Legend().SetAnchor(anchor::South);
    ChartGroup& g = c.ChartGroups(1);
    g.SetChartType(charttype::Bar);
    g.SetIsStacked(true);
    g.SeriesLabels().Item(1).SetText("Renamed");
    // One label more than before, so putting the look back has to remove a label as well as rename
    // one.
    g.SeriesLabels().Add("Added");
    g.Styles(2).Line().SetColor(0x00FF00);
    g.Styles(2).Line().SetWidth(5);
    g.Styles(2).Line().SetPattern(linepattern::Dotted);
    g.Styles(2).Symbol().SetShape(symbolshape::Star);
    g.Styles(2).Symbol().SetSize(9);
    g.Styles(2).Symbol().SetColor(0x0000FF);
    g.Styles(2).Fill().SetColor(0xFF0000);
    g.Styles(2).Fill().SetPattern(11);
    g.SetSeriesDisplay(3, display::Exclude);
    c.ChartGroups(2).SetChartType(charttype::Area);
    for (int a = 1; a <= 3; ++a) {
        Axis& axis = c.ChartArea().Axes(a);
        axis.Title().SetText("Axis " + std::to_string(a));
        axis.Title().SetIsShowing(false);
        // Setting a bound also clears its automatic flag, so this changes two parts of the look.
        // The maximum below has its flag flipped instead, which changes a fixed axis and an
        // automatic one alike.
        axis.SetMin(-5);
        axis.SetMaxIsDefault(!axis.MaxIsDefault());
        axis.SetAnnotationMethod(annotation::TimeLabels);
        axis.SetNumberFormat(numberformat::Percent);
        axis.SetPrecision(3);
        axis.TimeScale().SetFormat("%H:%M");
        axis.SetGridIsShowing(true);
    }
    View3DPart& v = c.ChartArea().View3D();
    v.SetDepth(40);
    v.SetElevation(20);
    v.SetRotation(30);
    v.SetShading(shading::None);
    c.Interior().SetBackgroundColor(0x123456);
    c.ChartArea().PlotArea().Interior().SetBackgroundColor(0x654321);
}

TEST(ChartLook, PutsBackExactlyWhatWasTakenInOneRepaint) {
    Chart c;
    Fill(c, 3);
    c.Header().SetText("Title");
    c.ChartArea().Axes(2).SetMax(50);           // fixed
    c.ChartArea().Axes(3).SetMin(7);            // a kept bound behind the default flag
    // The flag has to come after SetMin, which clears it. The 7 then stays stored without being
    // used.
    c.ChartArea().Axes(3).SetMinIsDefault(true);
    const ChartLook before = CaptureLook(c);
    ChangeEverything(c);
    // Without this check the comparison after the restore would pass even if nothing had been
    // changed.
    ASSERT_NE(LookText(CaptureLook(c)), LookText(before));
    int repaints = 0;
    // Installed after the changes, so that the restore alone is counted.
    c.SetChangeHandler([&](int) { ++repaints; });
    RestoreLook(c, before);
    EXPECT_EQ(LookText(CaptureLook(c)), LookText(before));
    // The restore sets many parts but reports them as a single change, and the batch flag must be
    // off again afterwards, as it was before.
    EXPECT_EQ(repaints, 1);
    EXPECT_FALSE(c.IsBatched());
    // ChangeEverything had made it four.
    EXPECT_EQ(c.ChartGroups(1).SeriesLabels().Count(), 3);
    EXPECT_EQ(c.ChartArea().Axes(3).FixedMin(), 7);
    EXPECT_TRUE(c.ChartArea().Axes(3).MinIsDefault());
    EXPECT_EQ(c.ChartArea().Axes(2).Max(), 50);
}

// A chart widget with three labelled series that the user may change. The prompts object answers
// the colour, font and message boxes that the editor opens. CallAction returns once the modal
// editor has closed, so a test hands its steps to whenModal beforehand, and those steps end by
// closing the editor.
class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        chart.resize(600, 400);
        Fill(chart, 3);
        chart.SetAllowUserChanges(true);
    }
    Chart2D chart;
    ui::ScriptedPrompts prompts;
};

TEST_F(Editor, OpensAsTheShowPropertiesActionOnlyWhileUserChangesAreAllowed) {
    chart.SetAllowUserChanges(false);
    chart.CallAction(action::ShowProperties, 0, 0);  // no modal window: the watch would fail the test
    chart.SetAllowUserChanges(true);
    // Set inside the callback after the cast has succeeded, so it proves that the window which
    // opened was the chart's editor.
    bool opened = false;
    uitest::whenModal([&](QWidget* w) {
        auto* e = dynamic_cast<ChartEditor*>(w);
        ASSERT_NE(e, nullptr);
        opened = true;
        EXPECT_EQ(e->seriesList->count(), 3);
        // List rows count from zero, so row 2 is the third series.
        EXPECT_EQ(e->seriesList->item(2)->text(), "Series 3");
        e->ok->click();
    });
    chart.CallAction(action::ShowProperties, 0, 0);
    EXPECT_TRUE(opened);
    // Rotate is refused with an error although user changes are allowed at this point.
    EXPECT_THROW(chart.CallAction(action::Rotate, 0, 0), RuntimeError);
}

TEST_F(Editor, ChangesShowAtOnceAndOKKeepsThem) {
    // Queued before the editor opens, because the click on the line colour below asks for a colour
    // at once and takes this answer.
    prompts.answerColor(0x00FF00);
    uitest::whenModal([&](QWidget* w) {
        auto* e = dynamic_cast<ChartEditor*>(w);
        ASSERT_NE(e, nullptr);
        // Taken before the first edit, to be compared with the value after the last one.
        const uint64_t look = chart.LookGeneration();
        e->legendShown->setChecked(true);
        ChooseCode(e->legendPosition, anchor::North);
        EXPECT_EQ(chart.Legend().Anchor(), anchor::North);
        // The layout is read while the editor is still open, which shows that the chart follows an
        // edit without waiting for OK.
        EXPECT_LE(chart.Layout().legend.Bottom, chart.Layout().chartArea.Top);
        // Row 1 is series 2, the one that Styles(2) and Item(2) read below.
        e->seriesList->setCurrentRow(1);
        e->lineColor->click();
        EXPECT_EQ(chart.ChartGroups(1).Styles(2).Line().GetColor(), 0x00FF00);
        e->seriesLabel->setText("Second");
        // QLineEdit emits textEdited for typing but not for setText, so the signal is sent by
        // hand.
        emit e->seriesLabel->textEdited("Second");
        EXPECT_EQ(chart.ChartGroups(1).SeriesLabels().Item(2).Text(), "Second");
        EXPECT_EQ(e->seriesList->item(1)->text(), "Second");
        ChooseCode(e->chartType, charttype::Bar);
        EXPECT_EQ(chart.ChartGroups(1).ChartType(), charttype::Bar);
        ChooseCode(e->axis, 2);
        // No signal is sent by hand here, since setPlainText itself makes the text box report the
        // change.
        e->axisTitle.text->setPlainText("kW");
        EXPECT_EQ(chart.ChartArea().Axes(2).Title().Text(), "kW");
        e->maxValue->setText("40");
        // setText does not finish an edit either; Enter or the loss of focus would, and this
        // signal stands in for them.
        emit e->maxValue->editingFinished();
        EXPECT_EQ(chart.ChartArea().Axes(2).Max(), 40);
        // A typed bound takes the axis off automatic, and the check box has to follow.
        EXPECT_FALSE(e->maxAuto->isChecked());
        e->maxValue->setText("forty");  // not a number: the bound stays, shows again and the user is told
        emit e->maxValue->editingFinished();
        EXPECT_EQ(e->maxValue->text(), "40");
        // Exactly one message: the valid 40 before it raised none.
        ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
        EXPECT_EQ(prompts.last().text, "\"forty\" is not a number: the bound stays 40.");
        e->grid->setChecked(true);
        EXPECT_TRUE(chart.ChartArea().Axes(2).GridIsShowing());
        EXPECT_GT(chart.LookGeneration(), look);  // the widget repaints from it
        e->ok->click();
    });
    chart.CallAction(action::ShowProperties, 0, 0);
    // Read again after the editor has closed, because OK must not undo what the live edits did.
    EXPECT_EQ(chart.Legend().Anchor(), anchor::North);
    EXPECT_EQ(chart.ChartGroups(1).Styles(2).Line().GetColor(), 0x00FF00);
    EXPECT_EQ(chart.ChartArea().Axes(2).Title().Text(), "kW");
    EXPECT_EQ(chart.ChartArea().Axes(2).Max(), 40);
}

TEST_F(Editor, CancelAndTheCloseBoxPutBackEveryChange) {
    // A stored minimum of 3 hidden behind the automatic flag. Cancel has to bring back this value
    // too, although the axis does not use it.
    chart.ChartArea().Axes(2).SetMin(3);
    chart.ChartArea().Axes(2).SetMinIsDefault(true);
    // Taken once, ahead of both rounds, so the second round would also notice anything that the
    // first one left behind.
    const std::string before = LookText(CaptureLook(chart));
    for (const bool closeBox : {false, true}) {
        // One font and two colours, for the three buttons clicked below: the header's font, the
        // fill colour and the background.
        prompts.answerFont({"Arial", 20});
        prompts.answerColor(0x0000FF);
        prompts.answerColor(0x00FFFF);
        uitest::whenModal([&](QWidget* w) {
            auto* e = dynamic_cast<ChartEditor*>(w);
            ASSERT_NE(e, nullptr);
            e->header.text->setPlainText("Header");
            e->header.font->click();
            e->footer.shown->setChecked(!e->footer.shown->isChecked());
            e->legendShown->setChecked(true);
            ChooseCode(e->legendPosition, anchor::West);
            // Group 2 is changed and then group 1 chosen again, so the edits reach both groups and
            // the series controls that follow work on group 1.
            ChooseCode(e->group, 2);
            ChooseCode(e->chartType, charttype::Area);
            ChooseCode(e->group, 1);
            e->stacked->setChecked(true);
            e->seriesList->setCurrentRow(2);
            e->seriesLabel->setText("Third");
            emit e->seriesLabel->textEdited("Third");
            ChooseCode(e->seriesDisplay, display::Hide);
            e->fillColor->click();
            e->lineWidth->setValue(4);
            ChooseCode(e->linePattern, linepattern::DashDot);
            ChooseCode(e->symbolShape, symbolshape::Circle);
            e->symbolSize->setValue(7);
            ChooseCode(e->fillPattern, 5);
            ChooseCode(e->axis, 2);
            // The minimum starts out automatic, so the box is cleared before a bound is typed.
            e->minAuto->setChecked(false);
            e->minValue->setText("-2");
            emit e->minValue->editingFinished();
            e->axisTitle.text->setPlainText("Y title");
            ChooseCode(e->numberFormat, numberformat::Currency);
            e->precision->setValue(2);
            e->timeFormat->setText("%d");
            emit e->timeFormat->textEdited("%d");
            e->depth->setValue(25);
            e->rotation->setValue(45);
            e->background->click();
            // Proves that the edits had reached the chart before it is closed; otherwise an editor
            // that changed nothing would pass.
            ASSERT_NE(LookText(CaptureLook(chart)), before);
            // close() sends the window a close event, as its close box does, and must end like
            // Cancel.
            if (closeBox)
                e->close();
            else
                e->cancel->click();
        });
        chart.CallAction(action::ShowProperties, 0, 0);
        EXPECT_EQ(LookText(CaptureLook(chart)), before) << (closeBox ? "close box" : "Cancel");
        EXPECT_EQ(chart.ChartArea().Axes(2).FixedMin(), 3);
        // An answer left over would mean that one of the three buttons never opened its prompt.
        EXPECT_EQ(prompts.pendingAnswers(), 0u);
    }
}

TEST_F(Editor, EnterAppliesTheFieldAndLeavesTheEditorOpenForCancelToUndo) {
    const std::string before = LookText(CaptureLook(chart));
    uitest::whenModal([&](QWidget* w) {
        auto* e = dynamic_cast<ChartEditor*>(w);
        ASSERT_NE(e, nullptr);
        ChooseCode(e->axis, 2);
        // Clears automatic first, so that the field holds a bound of its own when 40 is typed.
        e->maxAuto->setChecked(false);
        e->maxValue->setText("40");
        // Here the key press itself has to finish the edit, so no signal is sent by hand. In a
        // QDialog an Enter that the field leaves unhandled can click the default button, and the
        // editor must not close that way.
        PressEnter(e->maxValue);
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(chart.ChartArea().Axes(2).Max(), 40);
        e->axisTitle.text->setPlainText("kW");
        e->header.text->setPlainText("Title");
        e->seriesList->setCurrentRow(0);
        e->seriesLabel->setText("First");
        emit e->seriesLabel->textEdited("First");
        // The element type is spelled out because the fields are of different widget classes. Text
        // boxes, a spin box, lists and the tabs treat Enter differently, so the editor must stay
        // open for each of them.
        for (QWidget* field : std::initializer_list<QWidget*>{e->axisTitle.text, e->header.text, e->seriesLabel,
                                                             e->lineWidth, e->seriesList, e->timeFormat, e->tabs}) {
            PressEnter(field);
            EXPECT_TRUE(e->isVisible()) << field->metaObject()->className();
        }
        EXPECT_EQ(chart.ChartGroups(1).SeriesLabels().Item(1).Text(), "First");
        // The bound's field still has the focus as Cancel closes the editor.
        QApplication::setActiveWindow(e);
        // A widget has the keyboard focus only in the active window, so the editor is made active
        // first and the focus is checked afterwards.
        e->maxValue->setFocus();
        ASSERT_TRUE(e->maxValue->hasFocus());
        e->cancel->click();
    });
    chart.CallAction(action::ShowProperties, 0, 0);
    // Closing takes the focus from the field, and a line edit that loses the focus can report its
    // edit as finished. That late report must not write 40 back over the restored look.
    EXPECT_EQ(LookText(CaptureLook(chart)), before);
    EXPECT_TRUE(chart.ChartArea().Axes(2).MaxIsDefault());
}

// A time axis of seconds since 1 January 1970: its bounds show and take the
// user's dates and times; on a value axis they stay numbers.
TEST_F(Editor, ATimeAxisBoundsShowAndTakeDatesAndTimes) {
    Axis& x = chart.ChartArea().Axes(1);
    x.SetAnnotationMethod(annotation::TimeLabels);
    x.TimeScale().SetBase(oledate::DateSerial(1970, 1, 1));
    x.TimeScale().SetUnit(timeunit::Seconds);
    // 15706 days of 86400 seconds after the base date. The maximum below is 86400 more, so the
    // axis spans one day.
    x.SetMin(1356998400);  // 1 January 2013
    x.SetMax(1357084800);
    uitest::whenModal([&](QWidget* w) {
        auto* e = dynamic_cast<ChartEditor*>(w);
        ASSERT_NE(e, nullptr);
        ChooseCode(e->axis, 1);
        // Midnight is written out with its time rather than as a bare date.
        EXPECT_EQ(e->minValue->text(), "1/1/2013 12:00:00 AM");
        EXPECT_EQ(e->maxValue->text(), "1/2/2013 12:00:00 AM");
        e->maxValue->setText("1/1/2013 6:30 PM");
        PressEnter(e->maxValue);
        // 6:30 PM is 18.5 hours after midnight, or 66600 seconds, which makes the bound
        // 1357065000.
        EXPECT_EQ(x.Max(), 1356998400 + 18.5 * 3600);
        EXPECT_EQ(e->maxValue->text(), "1/1/2013 6:30:00 PM");
        // Year first, on the 24-hour clock and without seconds is accepted too; the field then
        // shows it in its own form.
        e->minValue->setText("2013-01-01 06:00");
        emit e->minValue->editingFinished();
        EXPECT_EQ(x.Min(), 1356998400 + 6 * 3600);
        // Seconds are no date, and 30 February is none: the bound shows again
        // and a message says why, once for each.
        for (const char* typed : {"1356998400", "2/30/2013 6:30 PM"}) {
            SCOPED_TRACE(typed);
            // Forgets the messages of the round before, so the list compared below holds those of
            // this round alone.
            prompts.clear();
            e->minValue->setText(typed);
            PressEnter(e->minValue);
            // Enter and the loss of focus can both report a finished edit. The refused text must
            // not bring up its message a second time.
            e->maxValue->setFocus();  // the focus leaving the field finishes nothing more
            EXPECT_EQ(x.Min(), 1356998400 + 6 * 3600);
            EXPECT_EQ(e->minValue->text(), "1/1/2013 6:00:00 AM");
            EXPECT_EQ(prompts.texts(), std::vector<std::string>{"\"" + std::string(typed) +
                                                                "\" is not a date and time: the bound stays "
                                                                "1/1/2013 6:00:00 AM."});
            EXPECT_EQ(prompts.last().style, ui::mb::OKOnly | ui::mb::Exclamation);
        }
        // Axis 2 has kept its value labels, so the same field now reads 12.5 as a plain number.
        ChooseCode(e->axis, 2);
        e->maxAuto->setChecked(false);
        e->maxValue->setText("12.5");
        emit e->maxValue->editingFinished();
        EXPECT_EQ(chart.ChartArea().Axes(2).Max(), 12.5);
        EXPECT_EQ(e->maxValue->text(), "12.5");
        ChooseCode(e->axis, 1);
        ChooseCode(e->annotation, annotation::Values);
        // The stored bound is unchanged and merely shown differently: 1356998400 plus 66600 is
        // 1357065000.
        EXPECT_EQ(e->maxValue->text(), "1357065000");
        e->ok->click();
    });
    chart.CallAction(action::ShowProperties, 0, 0);
    // Changing the labels to values and closing with OK must leave both bounds where the dates put
    // them.
    EXPECT_EQ(x.Min(), 1356998400 + 6 * 3600);
    EXPECT_EQ(x.Max(), 1356998400 + 18.5 * 3600);
}

// Beside the plot a legend of a hundred series wraps into columns and shows
// every entry; one of a thousand shows what fits and says how many more there
// are; three series keep their single column.
TEST_F(Editor, ALegendOfManySeriesBesideThePlotWrapsAndMarksWhatItLeavesOut) {
    // The flag says whether the legend has room for an entry per series at this size.
    const struct {
        int series;
        bool all;
    } cases[] = {{3, true}, {100, true}, {1000, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.series);
        Chart2D c;
        c.resize(1100, 700);
        Fill(c, k.series);
        c.SetAllowUserChanges(true);
        uitest::whenModal([&](QWidget* w) {
            auto* e = dynamic_cast<ChartEditor*>(w);
            ASSERT_NE(e, nullptr);
            // The legend is set up through the editor, so the checks below also cover what its
            // controls pass on to the chart.
            e->legendShown->setChecked(true);
            ChooseCode(e->legendPosition, anchor::East);
            e->ok->click();
        });
        c.CallAction(action::ShowProperties, 0, 0);
        const ChartLayout& L = c.Layout();
        ASSERT_TRUE(L.plotShowing);
        EXPECT_GE(L.legend.Left, L.chartArea.Right);
        // The legend may take at most half the width, 550 pixels.
        EXPECT_LE(L.legend.Width(), 1100 / 2);
        // Rounds up to whole rows: 100 series in 3 columns need (100 + 2) / 3 = 34 rows.
        const int rows = (k.series + L.legendColumns - 1) / L.legendColumns;
        if (k.series == 3) EXPECT_EQ(L.legendColumns, 1);
        else EXPECT_GT(L.legendColumns, 1);
        if (k.all) {
            // The title, the rows and 8 pixels of margin must fit inside the legend, so no row is
            // cut off.
            EXPECT_LE(L.legendTitleHeight + rows * L.legendRowHeight + 8, L.legend.Height());
            EXPECT_EQ(L.legendShown, k.series);
            continue;
        }
        // The division comes first so that whole rows are counted. With 592 pixels left, rows of
        // 20 and 4 columns there are 29 rows, not 29.6, and so 116 slots.
        const int held = (L.legend.Height() - L.legendTitleHeight - 8) / L.legendRowHeight * L.legendColumns;
        // One slot is given up for the mark that says how many more there are: of 116 slots, 115
        // hold entries.
        EXPECT_EQ(L.legendShown, held - 1);
        // The mark is drawn in the slot after the last entry shown.
        const QImage img = RenderImage(c).convertToFormat(QImage::Format_RGB32);
        // Entries run across the columns and then down. With 115 shown in 4 columns the mark
        // stands in column 3 of row 28, both counted from zero, which is the last slot.
        const int slotX = L.legend.Left + 8 + (L.legendShown % L.legendColumns) * L.legendColumnWidth;
        const int slotY = L.legend.Top + 4 + (L.legendShown / L.legendColumns) * L.legendRowHeight;
        int ink = 0;
        // Counts the dark pixels in that slot, stopping 8 short of the column's width.
        for (int y = slotY; y < slotY + L.legendRowHeight; ++y)
            for (int x = slotX; x < slotX + L.legendColumnWidth - 8; ++x)
                if (qGray(img.pixel(x, y)) < 128) ++ink;
        // More than twenty dark pixels means that something is written there, not just a stray dot
        // or an edge.
        EXPECT_GT(ink, 20);
    }
}

}  // namespace
