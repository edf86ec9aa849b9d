// The chart dialogs' logic, driven without showing them: alarm zones, label
// anchors, 3-D sliders, axis values refused and accepted, time-of-use bands,
// the energy-print scale, the date range, the close box, copy special.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QKeyEvent>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/chart/modChart.h"
#include "app/charttools/CellGrid.h"
#include "app/charttools/ChartTools.h"
#include "app/charttools/clsDavivuZozar.h"
#include "app/charttools/frmCopySpecial.h"
#include "app/charttools/frmSetChart3D.h"
#include "app/charttools/frmSetChartAlarms.h"
#include "app/charttools/frmSetChartLabel.h"
#include "app/charttools/frmSetChartScale.h"
#include "app/charttools/frmSetChartTOU.h"
#include "app/charttools/frmSetDateRange.h"
#include "app/charttools/frmSetDavivuZozarScale.h"
#include "app/charttools/tests/ChartToolsTestSupport.h"
#include "app/core/modDate.h"
#include "app/core/modRegistry.h"
#include "platform/chart/Chart2D.h"
#include "platform/oleaut/Locale.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/storage/TempFiles.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/Modal.h"
#include "platform/ui/Twips.h"

using namespace charttest;

namespace {

// Keeps a form loaded for a scope and unloads it on the way out, also when a failed ASSERT returns
// early from the test.
template <class T>
struct Loaded {
    T* f = ui::Load<T>();
    ~Loaded() { ui::Unload(f); }
    T* operator->() const { return f; }
};

std::vector<std::string> listItems(const ui::ListBox* l) {
    std::vector<std::string> out;
    for (int i = 0; i < l->ListCount(); ++i) out.push_back(l->List(i));
    return out;
}

// ---- alarm zones

TEST(AlarmZonesDialog, AddRenameAndRemove) {
    chart::Chart c;
    Loaded<frmSetChartAlarms> dlg;
    // With no zones there is nothing to select, so the fields and Remove are disabled until Add
    // creates one.
    dlg->LoadZones(c.ChartArea().AlarmZones());
    EXPECT_FALSE(dlg->txtName->isEnabled());
    EXPECT_FALSE(dlg->cmdRemove->isEnabled());

    dlg->cmdAdd_Click();
    dlg->cmdAdd_Click();
    dlg->cmdAdd_Click();
    EXPECT_EQ(listItems(dlg->lstAlarms), (std::vector<std::string>{"Zone1", "Zone2", "Zone3"}));
    EXPECT_EQ(dlg->CurrentZone()->Name(), "Zone3");
    EXPECT_EQ(dlg->CurrentZone()->Pattern(), chart::fillpattern::Solid);
    // 8421504 is 0x808080, the same value in all three bytes.
    EXPECT_EQ(dlg->CurrentZone()->BackgroundColor(), 8421504);

    // Renaming to a name in use gives the old name back; blanks are trimmed in the zone only.
    dlg->txtName->setText("Zone1");
    EXPECT_EQ(dlg->CurrentZone()->Name(), "Zone3");
    EXPECT_EQ(dlg->txtName->text().toStdString(), "Zone3");
    dlg->txtName->setText("  Peak ");
    EXPECT_EQ(dlg->CurrentZone()->Name(), "Peak");
    EXPECT_EQ(dlg->lstAlarms->List(2), "  Peak ");

    // Extents take the number at the start of the text.
    dlg->txtUpperExtent->setText("1.5x");
    // A text without a number counts as 0 here, whereas charttools::ParseNumber raises an error
    // for an empty text.
    dlg->txtLowerExtent->setText("abc");
    EXPECT_EQ(dlg->CurrentZone()->UpperExtent(), 1.5);
    EXPECT_EQ(dlg->CurrentZone()->LowerExtent(), 0);

    // Removing the middle zone selects the one that followed it.
    dlg->lstAlarms->setListIndex(1);
    EXPECT_EQ(dlg->CurrentZone()->Name(), "Zone2");
    dlg->cmdRemove_Click();
    EXPECT_EQ(listItems(dlg->lstAlarms), (std::vector<std::string>{"Zone1", "  Peak "}));
    EXPECT_EQ(dlg->CurrentZone()->Name(), "Peak");

    // With Zone1 gone, Add takes Zone1 again.
    dlg->lstAlarms->setListIndex(0);
    dlg->cmdRemove_Click();
    dlg->cmdAdd_Click();
    // New zones go to the end: the renamed zone is now first, and the added one is item 2.
    EXPECT_EQ(c.ChartArea().AlarmZones().Item(2).Name(), "Zone1");

    while (dlg->lstAlarms->ListCount() > 0) dlg->cmdRemove_Click();
    // Removing the last zone must bring the dialog back to its empty state, with the name cleared
    // and disabled.
    EXPECT_EQ(c.ChartArea().AlarmZones().Count(), 0);
    EXPECT_FALSE(dlg->txtName->isEnabled());
    EXPECT_EQ(dlg->txtName->text().toStdString(), "");
}

TEST(AlarmZonesDialog, SwitchingZonesWritesTheFieldsBack) {
    chart::Chart c;
    c.ChartArea().AlarmZones().Add("Low");
    c.ChartArea().AlarmZones().Add("High");
    Loaded<frmSetChartAlarms> dlg;
    dlg->LoadZones(c.ChartArea().AlarmZones());
    EXPECT_EQ(dlg->CurrentZone()->Name(), "Low");
    EXPECT_EQ(dlg->BoxColor(0), 0xFFFFFF);  // no colour set: the background shows
    dlg->cboPattern->setListIndex(5);
    // List entry 5 stores pattern code 6: in this list the code is one more than the index.
    EXPECT_EQ(c.ChartArea().AlarmZones().Item(1).Pattern(), 6);
    dlg->lstAlarms->setListIndex(1);
    EXPECT_EQ(dlg->CurrentZone()->Name(), "High");
    // Leaving a zone stores the colours its boxes show, so a zone that had no colour now really
    // holds the white that was only displayed.
    EXPECT_EQ(c.ChartArea().AlarmZones().Item(1).ForegroundColor(), 0xFFFFFF);
}

// Both Set Color buttons open "Set Background Color" on the zone's colour, or
// on the dialog's own start colour for a zone without one; the choice goes to
// the zone and its box, and Cancel leaves both.
TEST(AlarmZonesDialog, TheColourDialogIsTitledAndStartsOnTheZonesColour) {
    struct Case {
        const char* what;
        int button;
        // -1 means that the zone has no colour of its own.
        long foreground, background;
        uint32_t start;
        bool chosen;
    };
    const Case cases[] = {
        {"foreground set", 0, 0x0000FF, 0x00FF00, 0x0000FF, true},
        {"background set", 1, 0x0000FF, 0x00FF00, 0x00FF00, true},
        {"foreground none", 0, -1, 0x00FF00, ui::kNoColor, true},
        {"background none", 1, 0x0000FF, -1, ui::kNoColor, true},
        {"cancelled", 1, 0x0000FF, -1, ui::kNoColor, false},
    };
    // Chart, dialog and prompts are new for each case, so a colour chosen in one cannot leak into
    // the next.
    for (const Case& k : cases) {
        chart::Chart c;
        chart::AlarmZone& zone = c.ChartArea().AlarmZones().Add("Peak");
        zone.SetForegroundColor(k.foreground);
        zone.SetBackgroundColor(k.background);
        Loaded<frmSetChartAlarms> dlg;
        dlg->LoadZones(c.ChartArea().AlarmZones());
        ui::ScriptedPrompts prompts;
        if (k.chosen) {
            prompts.answerColor(0x123456);
        } else {
            prompts.cancelColor();
        }
        // Button 0 is the foreground and button 1 the background, the same numbering as BoxColor.
        dlg->cmdSetColor[k.button]->click();
        ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::Color), 1) << k.what;
        EXPECT_EQ(prompts.last().title, "Set Background Color") << k.what;
        EXPECT_EQ(prompts.last().color, k.start) << k.what;
        // Nothing left in the queue shows that the scripted answer was used by this one dialog.
        EXPECT_EQ(prompts.pendingAnswers(), 0u) << k.what;
        const long before = k.button == 0 ? k.foreground : k.background;
        const long now = k.button == 0 ? zone.ForegroundColor() : zone.BackgroundColor();
        EXPECT_EQ(now, k.chosen ? 0x123456 : before) << k.what;
        // A zone without a colour shows the chart's background (white).
        EXPECT_EQ(dlg->BoxColor(k.button), k.chosen ? 0x123456 : before == -1 ? 0xFFFFFF : before) << k.what;
    }
}

// ---- chart label

TEST(ChartLabelDialog, AnchorsOffsetsAndLiveEdits) {
    struct Case {
        int stored;
        int shown;   // the anchor read back
        int index;   // the list index shown
    };
    // The list is not ordered by code: 16 is entry 0, 34 is entry 7, 0 is entry 8 and 256 is entry
    // 9.
    for (const Case& k : {Case{16, 16, 0}, Case{34, 34, 7}, Case{0, 0, 8}, Case{256, 256, 9}}) {
        chart::Chart c;
        chart::ChartLabel& label = c.ChartLabels().Add();
        label.SetAnchor(k.stored);
        label.SetOffset(150);
        Loaded<frmSetChartLabel> dlg;
        dlg->LoadLabel(label);
        EXPECT_EQ(dlg->Anchor(), k.shown) << k.stored;
        EXPECT_EQ(dlg->cboAnchor->ListIndex(), k.index) << k.stored;
        // The slider stops at 100, so a stored offset of 150 is shown as 100. Loading must not
        // write that back.
        EXPECT_EQ(dlg->Offset(), 100);
        EXPECT_EQ(label.Offset(), 150);  // kept until the slider moves
        dlg->Anchor(99);                 // a code not in the list shows no anchor
        // Anchor() also returns 0 when nothing is selected, so the list index of -1 is what tells
        // this from code 0, which has an entry of its own.
        EXPECT_EQ(dlg->Anchor(), 0);
        EXPECT_EQ(dlg->cboAnchor->ListIndex(), -1);
    }
    chart::Chart c;
    chart::ChartLabel& label = c.ChartLabels().Add();
    label.SetText("New Label");
    Loaded<frmSetChartLabel> dlg;
    dlg->LoadLabel(label);
    // Each of these edits reaches the label as it is made; OK is not pressed in this part.
    dlg->txtLabelText->setPlainText("Peak\nday");
    dlg->cboAnchor->setListIndex(2);
    dlg->sldOffset->setValue(30);
    dlg->chkIsConnected->setChecked(true);
    EXPECT_EQ(label.Text(), "Peak\nday");
    EXPECT_EQ(label.Anchor(), chart::anchor::East);
    EXPECT_EQ(label.Offset(), 30);
    EXPECT_TRUE(label.IsConnected());
}

TEST(ChartLabelDialog, EnterStartsANewLineAndCancelKeepsTheEdits) {
    chart::Chart c;
    chart::ChartLabel& label = c.ChartLabels().Add();
    label.SetText("A");
    Loaded<frmSetChartLabel> dlg;
    // Has to be arranged before ShowSetChartLabel, which does not return until the dialog is
    // closed.
    uitest::whenModal([&](QWidget*) {
        dlg->txtLabelText->setFocus();
        dlg->txtLabelText->moveCursor(QTextCursor::End);
        QWidget* target = dlg->txtLabelText->viewport();
        // Return goes through the real key handling: it must end up in the text as a new line and
        // not press the dialog's default button.
        for (auto [key, text] : {std::pair{Qt::Key_Return, QString("\r")}, std::pair{Qt::Key_B, QString("B")}}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QApplication::sendEvent(dlg->txtLabelText, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QApplication::sendEvent(dlg->txtLabelText, &release);
        }
        (void)target;
        EXPECT_TRUE(dlg->isVisible());
        dlg->cmdCancel->click();
    });
    dlg->ShowSetChartLabel(label);
    EXPECT_TRUE(dlg->Cancelled());
    // The label was written while typing, and Cancel has no saved text to put back.
    EXPECT_EQ(label.Text(), "A\nB");
}

// Set Font opens "Set Font..." on the text box's font; the font chosen goes
// into the text box and the label, the colour chosen colours the text.
TEST(ChartLabelDialog, SetFontTakesTheFontAndTheColour) {
    ui::ScriptedPrompts prompts;
    chart::Chart c;
    chart::ChartLabel& label = c.ChartLabels().Add();
    ui::FontSpec start;
    start.name = "Arial";
    start.size = 9;
    label.SetFont(start);
    Loaded<frmSetChartLabel> dlg;
    dlg->LoadLabel(label);
    ui::FontSpec chosen;
    chosen.name = "DejaVu Serif";
    chosen.size = 14;
    chosen.italic = true;
    // Colours carry red in the low byte, so 0x0000FF becomes QColor(255, 0, 0) below.
    prompts.answerFont(chosen, 0x0000FF);  // red
    dlg->cmdSetFont->click();
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::Font), 1);
    EXPECT_EQ(prompts.last().title, "Set Font...");
    // The font dialog opens on the label's own font, which LoadLabel passed to the text box.
    EXPECT_EQ(prompts.last().font.name, "Arial");
    EXPECT_TRUE(prompts.last().colorChoice);
    EXPECT_EQ(label.Font().name, "DejaVu Serif");
    EXPECT_DOUBLE_EQ(label.Font().size, 14);
    EXPECT_TRUE(label.Font().italic);
    EXPECT_EQ(dlg->DisplayFont().name, "DejaVu Serif");
    EXPECT_EQ(dlg->txtLabelText->palette().color(QPalette::Text), QColor(255, 0, 0));

    // Cancel in the font dialog changes nothing.
    prompts.cancelFont();
    // The scripted cancel must leave both the label's font and the text colour from the first
    // choice.
    dlg->cmdSetFont->click();
    EXPECT_EQ(label.Font().name, "DejaVu Serif");
    EXPECT_EQ(dlg->txtLabelText->palette().color(QPalette::Text), QColor(255, 0, 0));
}

TEST(ChartLabelDialog, TheHelpersCreateAndDeleteThroughIt) {
    chart::Chart c;
    c.ChartGroups(1).Data().SetNumSeries(1);
    c.ChartGroups(1).Data().CopyYVectorIn(1, {1, 2, 3});
    c.ChartGroups(1).Data().CopyXVectorIn(1, {1, 2, 3});
    int32_t g = 1, s = 1, p = 2;
    // AddChartLabel gets its dialog from the installed chart services and shows it modally, so the
    // answer is set up first. The cast confirms that the real form opened.
    uitest::whenModal([&](QWidget* w) {
        auto* d = dynamic_cast<frmSetChartLabel*>(w);
        ASSERT_NE(d, nullptr);
        d->txtLabelText->setPlainText("Mid");
        d->cmdOK->click();
    });
    modChart::AddChartLabel(&c, g, s, p);
    ASSERT_EQ(c.ChartLabels().Count(), 1);
    EXPECT_EQ(c.ChartLabels().Item(1).Text(), "Mid");
    // The close box on a new label is Cancel: the label goes again.
    int32_t p3 = 3;
    uitest::whenModal([&](QWidget* w) { w->close(); });
    modChart::AddChartLabel(&c, g, s, p3);
    // The count stays at the one label accepted before.
    EXPECT_EQ(c.ChartLabels().Count(), 1);
}

// ---- 3-D view

TEST(View3DDialog, SlidersShowTheNearestValueAndWriteOnlyWhatMoved) {
    chart::Chart c;
    chart::View3DPart& v = c.ChartArea().View3D();
    // Depth 150 and elevation -20 lie beyond the sliders, which show 100 and 0; rotation 30 fits
    // and is shown as it is.
    v.SetDepth(150);
    v.SetElevation(-20);
    v.SetRotation(30);
    Loaded<frmSetChart3D> dlg;
    // The checks run while the dialog is open, because the point is what the view holds at each
    // moment before Cancel.
    uitest::whenModal([&](QWidget*) {
        EXPECT_EQ(dlg->Depth(), 100);
        EXPECT_EQ(dlg->Elevation(), 0);
        EXPECT_EQ(dlg->Rotation(), 30);
        EXPECT_EQ(dlg->Shading(), chart::shading::Color);
        dlg->Shading(7);  // a code not in the list
        // An unknown shading code selects nothing and reads back as 0.
        EXPECT_EQ(dlg->Shading(), 0);
        dlg->sldRotation->setValue(45);
        EXPECT_EQ(v.Rotation(), 45);
        EXPECT_EQ(v.Depth(), 150);  // not moved, not written
        dlg->cboShading->setListIndex(1);
        EXPECT_EQ(v.Shading(), chart::shading::Dithered);
        dlg->cmdCancel->click();
    });
    dlg->ShowSetChart3D(v);
    EXPECT_TRUE(dlg->Cancelled());
    EXPECT_EQ(v.Rotation(), 45);  // Cancel restores nothing
}

// ---- axis scale

struct ScaleChart {
    chart::Chart c;
    // One series with X from 0 to 100 and Y from 10 to 90. The X limits come from the caller and Y
    // is fixed at 0 to 100, so the axis limits and the data's own range can be told apart. With
    // time set, X counts seconds.
    ScaleChart(double xmin, double xmax, bool time = false) {
        c.ChartGroups(1).Data().SetNumSeries(1);
        c.ChartGroups(1).Data().CopyXVectorIn(1, {0, 50, 100});
        c.ChartGroups(1).Data().CopyYVectorIn(1, {10, 60, 90});
        auto& x = c.ChartArea().Axes(1);
        if (time) {
            x.SetAnnotationMethod(chart::annotation::TimeLabels);
            x.TimeScale().SetUnit(chart::timeunit::Seconds);
        }
        x.SetMin(xmin);
        x.SetMax(xmax);
        c.ChartArea().Axes(2).SetMin(0);
        c.ChartArea().Axes(2).SetMax(100);
    }
};

TEST(AxisScaleDialog, ValuesAreCheckedBeforeAnyIsWritten) {
    struct Case {
        const char *xmin, *xmax, *ymin, *ymax;
        int allow;
        bool accepted;
    };
    // allow is a set of bits: 1 lets X be edited and 2 lets Y. With 7 a reversed pair (10 to 5),
    // an equal pair (50 to 50) or a text without a number is refused. With 2 the reversed X is
    // ignored, and with 5 the empty Y minimum is, since that axis is not open to editing.
    for (const Case& k : {Case{"0", "100", "5", "95", 7, true}, Case{"10", "5", "0", "100", 7, false},
                          Case{"0", "100", "50", "50", 7, false}, Case{"0", "100", "abc", "100", 7, false},
                          Case{"10", "5", "0", "80", 2, true},  // X may not be edited: not checked, not written
                          Case{"0", "100", "", "100", 5, true}}) {
        ScaleChart sc(0, 100);
        ui::ScriptedPrompts prompts;
        Loaded<frmSetChartScale> dlg;
        dlg->LoadScale(sc.c, true, k.allow);
        dlg->txtXMin->setText(k.xmin);
        dlg->txtXMax->setText(k.xmax);
        dlg->txtYMin->setText(k.ymin);
        dlg->txtYMax->setText(k.ymax);
        dlg->cmdOK->click();
        EXPECT_EQ(dlg->Cancelled(), !k.accepted) << k.xmin << " " << k.ymin << " allow " << k.allow;
        // A refusal shows one message and leaves the dialog cancelled; an accepted case shows
        // none.
        EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), k.accepted ? 0 : 1);
        const auto& x = sc.c.ChartArea().Axes(1);
        const auto& y = sc.c.ChartArea().Axes(2);
        if (!k.accepted) {
            EXPECT_EQ(y.Max(), 100);
            EXPECT_EQ(x.Max(), 100);
        } else {
            if (k.allow & 2) {
                EXPECT_EQ(y.Max(), std::stod(k.ymax));
            }
            // When X was not open to editing, its old maximum of 100 must survive whatever was
            // typed.
            if (!(k.allow & 1)) {
                EXPECT_EQ(x.Max(), 100);
            }
        }
    }
}

TEST(AxisScaleDialog, ADecimalCommaReadsWhereTheLocaleHasOne) {
    Locale::SetCurrent("de_DE");
    ScaleChart sc(0, 100);
    Loaded<frmSetChartScale> dlg;
    // Only bit 2 is given, so the X boxes are neither checked nor written.
    dlg->LoadScale(sc.c, true, 2);
    dlg->txtYMin->setText("1,5");
    dlg->txtYMax->setText("99,25");
    dlg->cmdOK->click();
    // The locale is shared by the whole program, so it is put back for the tests that follow.
    Locale::SetCurrent("en_US");
    EXPECT_FALSE(dlg->Cancelled());
    EXPECT_EQ(sc.c.ChartArea().Axes(2).Min(), 1.5);
    EXPECT_EQ(sc.c.ChartArea().Axes(2).Max(), 99.25);
}

TEST(AxisScaleDialog, PresetsAndWholeDaysOnASecondsAxis) {
    ScaleChart sc(0, 100);
    Loaded<frmSetChartScale> dlg;
    dlg->LoadScale(sc.c, false, 7);
    // The presets work on the chart as it is: choosing one twice gives the same numbers.
    dlg->PickItem("Y", 3);
    dlg->PickItem("Y", 3);
    // Expanding by 10% adds half of that at each end: the span is 100, so 0 to 100 becomes -5 to
    // 105. Contracting gives 5 to 95 in the same way.
    EXPECT_EQ(dlg->YMin(), -5);
    EXPECT_EQ(dlg->YMax(), 105);
    dlg->PickItem("Y", 4);
    EXPECT_EQ(dlg->YMin(), 5);
    EXPECT_EQ(dlg->YMax(), 95);
    dlg->PickItem("Y", 2);
    EXPECT_EQ(dlg->YMin(), 0);
    // The upper end is the highest Y in the data, 90, not the axis limit of 100.
    EXPECT_EQ(dlg->YMax(), 90);
    EXPECT_FALSE(dlg->PickEnabled("X", 1));
    EXPECT_FALSE(dlg->txtY2Min->isEnabled());
    EXPECT_EQ(dlg->Y2Min(), 0);

    // Several days with limits inside days: OK unchanged widens to whole days.
    ScaleChart days(86400 * 3 + 3600, 86400 * 5 + 7200, true);
    // The data must cover several days, here ten, for the dialog to work in whole days.
    days.c.ChartGroups(1).Data().CopyXVectorIn(1, {0, 86400 * 4, 86400 * 10});
    Loaded<frmSetChartScale> d2;
    d2->LoadScale(days.c, true, 7);
    EXPECT_TRUE(d2->XIsTime());
    EXPECT_TRUE(d2->PickersShowDatesOnly());
    EXPECT_TRUE(d2->PickEnabled("X", 1));
    // The minimum goes down to its midnight and the maximum up to the next: 262800 s (day 3 plus
    // an hour) becomes 259200, and 439200 s (day 5 plus two hours) becomes 518400.
    EXPECT_EQ(d2->XMin(), 86400 * 3);
    EXPECT_EQ(d2->XMax(), 86400 * 6);
    d2->cmdOK->click();
    EXPECT_EQ(days.c.ChartArea().Axes(1).Min(), 86400 * 3);
    EXPECT_EQ(days.c.ChartArea().Axes(1).Max(), 86400 * 6);
}

// ---- time-of-use bands

double touTwips(int pixels) { return ui::TwipsFromPixels(pixels); }

// Drives the mouse handlers directly. They take twips while the grid layout is in pixels, hence
// the conversions. The first dialog paints and saves, the second cancels, and the later ones read
// back the stored settings.
TEST(TOUDialog, PaintingHoursAndOKWritesThePictureAndTheSettings) {
    chart::Chart c;
    // Settings or a picture left by an earlier run would spoil the checks for period 0 and for the
    // file.
    modRegistry::DeleteRegKeyTree("", "TOUSettings");
    std::remove(charttools::TOUBitmapPath().c_str());
    {
        Loaded<frmSetChartTOU> dlg;
        for (int h = 0; h < 24; ++h) EXPECT_EQ(dlg->Period(h), 0);
        dlg->SetInterior(c.ChartArea().PlotArea().Interior());
        // A drag along the top row from hour 8 to 11, leaving the grid at hour 10.
        const charttools::PeriodGridLayout& g = dlg->Grid();
        // Five twips inside the left edge of an hour's column, clear of the border with the hour
        // before.
        const auto x = [&](int hour) { return static_cast<float>(touTwips(g.cell(hour, 0).left()) + 5); };
        const float top = static_cast<float>(touTwips(g.top) + 10);
        dlg->picTOU_MouseDown(1, 0, x(8), top);
        dlg->picTOU_MouseMove(1, 0, x(9), top);
        // Above the grid with the button still down: hour 10 is skipped, yet the drag goes on and
        // paints hour 11.
        dlg->picTOU_MouseMove(1, 0, x(10), static_cast<float>(touTwips(g.top) - 10));
        dlg->picTOU_MouseMove(1, 0, x(11), top);
        const QRect last = g.cell(23, 3);  // hour 23, bottom row, at its last twip
        // QRect::right() is the last pixel inside, so right() + 1 is the outer edge and one twip
        // less is the last position within the cell. The bottom row is period 0, so hour 23 stays
        // 0 in the saved list.
        dlg->picTOU_MouseDown(1, 0, static_cast<float>(touTwips(last.right() + 1) - 1),
                              static_cast<float>(touTwips(last.bottom() + 1) - 1));
        // One twip left of the first column belongs to no hour and must change nothing.
        dlg->picTOU_MouseDown(1, 0, static_cast<float>(touTwips(g.left) - 1), top);  // outside
        EXPECT_EQ(dlg->Period(8), 3);
        EXPECT_EQ(dlg->Period(9), 3);
        EXPECT_EQ(dlg->Period(10), 0);
        EXPECT_EQ(dlg->Period(11), 3);
        // Cells are numbered row by row, 24 to a row. The top row stands for period 3, so hour 8
        // is coloured in row 0 and white in row 3.
        EXPECT_EQ(dlg->picTOU->CellColor(0 * 24 + 8), frmSetChartTOU::DefaultColors[3]);
        EXPECT_EQ(dlg->picTOU->CellColor(3 * 24 + 8), 0xFFFFFF);
        EXPECT_TRUE(c.ChartArea().PlotArea().Interior().Image().FileName().empty());  // not before OK
        dlg->cmdOK->click();
        EXPECT_FALSE(dlg->Cancelled());
    }
    EXPECT_EQ(c.ChartArea().PlotArea().Interior().Image().FileName(), charttools::TOUBitmapPath());
    QImage img(QString::fromStdString(charttools::TOUBitmapPath()));
    // The picture is one pixel wide per hour, so x = 8 below is hour 8.
    ASSERT_EQ(img.width(), 24);
    const long on = frmSetChartTOU::DefaultColors[3];
    EXPECT_EQ(img.pixel(8, 12), qRgb(on & 0xFF, (on >> 8) & 0xFF, (on >> 16) & 0xFF));
    // Holds 24 periods by hour, separated by commas; the 0 between the 3s is the hour the drag
    // missed.
    EXPECT_EQ(modRegistry::GetRegSetting("", "TOUSettings", "TOUPeriods", ""),
              "0,0,0,0,0,0,0,0,3,3,0,3,0,0,0,0,0,0,0,0,0,0,0,0");
    // Reopened, the settings come back; changes then Cancel keep them.
    {
        Loaded<frmSetChartTOU> dlg;
        EXPECT_EQ(dlg->Period(8), 3);
        // Paints hour 0 with the top row's period, so the 0 read later shows that Cancel did not
        // save it.
        dlg->picTOU_MouseDown(1, 0, static_cast<float>(touTwips(dlg->Grid().left) + 5),
                              static_cast<float>(touTwips(dlg->Grid().top) + 10));
        dlg->cmdCancel->click();
    }
    Loaded<frmSetChartTOU> again;
    EXPECT_EQ(again->Period(0), 0);
    // Damaged settings: a list too short with an entry that is no number, and a colour that is a
    // word. The readable periods are kept, the bad one becomes 0 and the colour falls back to its
    // default.
    modRegistry::SaveRegSetting("", "TOUSettings", "TOUPeriods", Variant("1,2,x"));
    modRegistry::SaveRegSetting("", "TOUSettings", "TOUColor1", Variant("blue"));
    Loaded<frmSetChartTOU> odd;
    EXPECT_EQ(odd->Period(0), 1);
    EXPECT_EQ(odd->Period(1), 2);
    EXPECT_EQ(odd->Period(2), 0);
    EXPECT_EQ(odd->Color(1), frmSetChartTOU::DefaultColors[1]);
}

// Shown as it opens, the grid's labels (heading, hour marks, period names)
// lie whole on it, clear of each other and of the cells, in the font they paint in.
TEST(TOUDialog, TheGridsLabelsNeitherOverlapNorAreCut) {
    Loaded<frmSetChartTOU> dlg;
    // Shown and given its events, so that the texts are measured with the font and size they are
    // painted in.
    dlg->show();
    QApplication::processEvents();
    const charttools::CellGrid& grid = *dlg->picTOU;
    // The fixed count also keeps the loops below from passing on an empty list.
    ASSERT_EQ(grid.TextCount(), 10);
    for (int i = 0; i < grid.TextCount(); ++i) {
        const QRectF r = grid.TextRect(i);
        EXPECT_TRUE(QRectF(grid.rect()).contains(r)) << i;
        // Comparing with the earlier labels alone covers each pair once, 45 pairs for 10 labels.
        for (int j = 0; j < i; ++j) EXPECT_FALSE(r.intersects(grid.TextRect(j))) << i << " and " << j;
        // A rectangle lower than the font's line height would cut the text off.
        EXPECT_GE(r.height(), QFontMetrics(grid.font()).height());
    }
    const charttools::PeriodGridLayout& g = dlg->Grid();
    // The whole block of cells, 24 hours wide and 4 periods high.
    const QRect cells(g.left, g.top, 24 * g.cellWidth, 4 * g.rowHeight);
    for (int i = 0; i < grid.TextCount(); ++i) EXPECT_FALSE(grid.TextRect(i).intersects(cells)) << i;
    dlg->cmdCancel->click();
}

// Each period's box opens "Set TOU Color" on that period's colour.
TEST(TOUDialog, TheColourDialogIsTitledAndStartsOnThePeriodsColour) {
    chart::Chart c;
    // Without stored settings each box starts on its default colour, which the loop expects.
    modRegistry::DeleteRegKeyTree("", "TOUSettings");
    Loaded<frmSetChartTOU> dlg;
    dlg->SetInterior(c.ChartArea().PlotArea().Interior());
    ui::ScriptedPrompts prompts;
    for (int i = 0; i < 4; ++i) {
        // A different multiple for each box, so a colour that landed in the wrong one would show.
        prompts.answerColor(0x010203 * static_cast<uint32_t>(i + 1));
        dlg->picTOUColor[i]->click();
        ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::Color), i + 1);
        EXPECT_EQ(prompts.last().title, "Set TOU Color") << i;
        EXPECT_EQ(prompts.last().color, static_cast<uint32_t>(frmSetChartTOU::DefaultColors[i])) << i;
        EXPECT_EQ(dlg->Color(i), 0x010203 * (i + 1)) << i;
    }
    prompts.cancelColor();
    dlg->picTOUColor[2]->click();
    // The dialog now starts on the colour chosen in the loop, 0x030609 for box 2, and no longer on
    // the default; cancelling keeps it.
    EXPECT_EQ(prompts.last().color, 0x010203u * 3);
    EXPECT_EQ(dlg->Color(2), 0x010203 * 3);
    EXPECT_EQ(prompts.pendingAnswers(), 0u);
    dlg->cmdCancel->click();
}

// The picture replaces the old one through a temporary named as every save of
// the program names it: what a killed save left is cleared, what another
// running copy is writing is left alone, and none of its own stays. A write
// that fails midway keeps the old picture and is reported.
TEST(TOUDialog, ThePictureIsReplacedThroughATemporaryOfItsOwn) {
    namespace fs = std::filesystem;
    ui::ScriptedPrompts prompts;
    const std::string path = charttools::TOUBitmapPath();
    const fs::path folder = fs::path(path).parent_path();
    fs::create_directories(folder);
    // Supplies one process id that is no longer running and one that is, since the owner's state
    // decides whether a temporary may be cleared.
    const testsupport::DeadAndLiveProcesses writers;  // the live one another copy still saving
    const pid_t dead = writers.dead, live = writers.live;
    auto temp = [&](pid_t pid, int n) {
        return (folder / (".tou.bmp." + std::to_string(pid) + "." + std::to_string(n) + ".tmp")).string();
    };
    // Both files exist before the save: the one with the dead id should go, the one with the live
    // id should stay.
    const std::string killed = temp(dead, 0), running = temp(live, 1);
    std::ofstream(killed) << "x";
    std::ofstream(running) << "x";
    // Every temporary of the picture, of the program's pattern or beside it.
    auto temporaries = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) {
            // Accepts names that OwnerOfAny recognises for this picture as well as anything
            // beginning with "tou.bmp.", so a leftover under another naming would also be noticed.
            const std::string entry = e.path().filename().string();
            std::string name;
            if ((tempfiles::OwnerOfAny(entry, &name) && name == "tou.bmp") || entry.rfind("tou.bmp.", 0) == 0)
                out.push_back(e.path().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    auto contents = [&] {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    chart::Chart c;
    {
        Loaded<frmSetChartTOU> dlg;
        dlg->SetInterior(c.ChartArea().PlotArea().Interior());
        dlg->cmdOK->click();
    }
    // The streamed text is evaluated only if the expectation fails, and then the list has a first
    // entry.
    EXPECT_TRUE(prompts.shown().empty()) << prompts.texts().front();
    EXPECT_EQ(QImage(QString::fromStdString(path)).width(), 24);
    // One file remains: the dead writer's is cleared and the save has left none of its own.
    EXPECT_EQ(temporaries(), std::vector<std::string>{running});

    // The file-size limit stops the write midway.
    std::ofstream(path, std::ios::binary) << "the old picture";
    {
        Loaded<frmSetChartTOU> dlg;
        dlg->SetInterior(c.ChartArea().PlotArea().Interior());
        rlimit was{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
        rlimit small = was;
        // Lowers only the soft limit, which the process may raise again up to the unchanged hard
        // limit.
        small.rlim_cur = 512;
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error that the dialog can report.
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The limit applies to every file the process writes, so it covers just this click and is
        // lifted at once, before the test reads anything back.
        dlg->cmdOK->click();
        ::setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, handler);
    }
    // The write went to the temporary, so the old picture is whole even though the save failed.
    EXPECT_EQ(contents(), "the old picture");
    EXPECT_EQ(temporaries(), std::vector<std::string>{running});
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_NE(prompts.last().text.find("Path/File access error"), std::string::npos) << prompts.last().text;
    // Removes what the test planted, so later tests find neither the picture nor a stray
    // temporary.
    fs::remove(running);
    fs::remove(path);
}

// ---- energy-print scale

TEST(EnergyPrintScaleDialog, OpensWithTheDataRangeAndPicks) {
    auto p = makeProfile("E");
    // 24 values of 1.5, with one raised to 2.5 and one lowered to 0.5, give a data range of 0.5 to
    // 2.5. The print's own scale is set to 10 to 20, far enough away to show which range a preset
    // uses.
    p->CopyYVectorIn(std::vector<double>(24, 1.5), DemandFlag::Raw, true);
    int32_t i = 5;
    p->Data(i, DemandFlag::Raw, true, 2.5);
    p->Data(i = 6, DemandFlag::Raw, true, 0.5);
    charttools::clsDavivuZozar ep;
    ep.Loadshape(p);
    ep.Min(10);
    ep.Max(20);
    Loaded<frmSetDavivuZozarScale> dlg;
    dlg->LoadScale({&ep}, DemandFlag::Raw);
    EXPECT_EQ(dlg->YAxisMin(), 0.5);
    EXPECT_EQ(dlg->YAxisMax(), 2.5);
    struct Case {
        int item;
        double min, max;
    };
    // The order shows that picks do not build on one another: item 4 straight after item 3 gives
    // 11 to 19 and not 10.2 to 19.8, which contracting 9 to 21 would give. Item 0 at the end still
    // finds the data range.
    for (const Case& k : {Case{1, 0, 2}, Case{2, 0, 2.5}, Case{3, 9, 21}, Case{4, 11, 19}, Case{0, 0.5, 2.5}}) {
        dlg->PickItem(k.item);
        EXPECT_EQ(dlg->YAxisMin(), k.min) << k.item;
        EXPECT_EQ(dlg->YAxisMax(), k.max) << k.item;
    }
    Loaded<frmSetDavivuZozarScale> empty;
    // With no prints there is no range to show: the Min box is empty, and reading the Max box as a
    // number raises an error.
    empty->LoadScale({}, DemandFlag::Raw);
    EXPECT_EQ(empty->txtYMin->text().toStdString(), "");
    EXPECT_THROW(empty->YAxisMax(), RuntimeError);
}

// ---- date range

TEST(DateRangeDialog, PresetsAndPicks) {
    const double today = modDate::Today();
    Loaded<frmSetDateRange> dlg;
    // With neither profiles nor dates both ends fall back to today.
    dlg->LoadRange(nullptr, 0, 0);
    EXPECT_EQ(dlg->MinDate(), today);
    EXPECT_EQ(dlg->MaxDate(), today);
    dlg->PickItem(0);  // no profiles: unchanged
    EXPECT_EQ(dlg->MinDate(), today);
    // Item 1 runs from the first day of the current year up to today.
    dlg->PickItem(1);
    EXPECT_EQ(dlg->MinDate(), modDate::FirstDayOfYear(oledate::Split(today).year));
    EXPECT_EQ(dlg->MaxDate(), today);
    // A covers 5 to 7 January and B 2 to 3 January, so together they span 2 to 7 January. The
    // start date of 2000 passed below does not override that.
    ProfileSet two{makeProfile("A", oledate::DateSerial(2010, 1, 5), 3), makeProfile("B", oledate::DateSerial(2010, 1, 2), 2)};
    dlg->LoadRange(&two, oledate::DateSerial(2000, 1, 1), 0);
    EXPECT_EQ(dlg->MinDate(), oledate::DateSerial(2010, 1, 2));
    EXPECT_EQ(dlg->MaxDate(), oledate::DateSerial(2010, 1, 7));
    // Moves the range with another preset first, so item 0 has to fetch the profiles' range again.
    dlg->PickItem(3);
    dlg->PickItem(0);
    EXPECT_EQ(dlg->MinDate(), oledate::DateSerial(2010, 1, 2));
}

TEST(DateRangeDialog, TheCloseBoxIsCancel) {
    Loaded<frmSetDateRange> dlg;
    uitest::whenModal([&](QWidget* w) { w->close(); });
    dlg->ShowDateRange(nullptr, 0, 0);
    EXPECT_TRUE(dlg->Cancelled());
    // Closing ends the showing but keeps the form loaded, so its caller can still ask whether it
    // was cancelled.
    EXPECT_TRUE(dlg->IsLoaded());
}

// ---- copy special

TEST(CopySpecial, DefaultFormatsAndTexts) {
    ui::ScriptedPrompts prompts;
    Loaded<frmCopySpecial> dlg;
    chart::Chart2D chartControl;
    chartControl.resize(200, 150);
    chartControl.Header().SetText("Head");
    auto& g = chartControl.ChartGroups(1);
    g.Data().SetNumSeries(2);
    // The hidden series also holds a missing value; neither its label nor its numbers may appear
    // in the text.
    g.Data().CopyYVectorIn(1, {1, MISSING_VALUE});
    g.Data().CopyYVectorIn(2, {3, 4});
    g.SeriesLabels().Add("A: one");
    g.SeriesLabels().Add("B: two");
    g.SetSeriesDisplay(1, chart::display::Hide);
    chartControl.ChartGroups(2).Data().SetNumSeries(0);
    frmCopySpecial::Source chartSource{&chartControl, nullptr};
    // The header comes first, then the label and values of the visible series, each on a line
    // ended by CR LF.
    EXPECT_EQ(dlg->ObjectText(chartSource), "Head\r\nB: two\r\n3.0000\r\n4.000\r\n");

    dlg->QuickCopy(chartSource);
    const QMimeData* m = QApplication::clipboard()->mimeData();
    // A chart is offered as a vector drawing and as an image together, so the program pasting can
    // take either.
    EXPECT_TRUE(m->hasFormat("image/svg+xml"));
    EXPECT_TRUE(m->hasImage());

    ui::ListBox list;
    list.AddItem("x");
    list.AddItem("y");
    dlg->QuickCopy({&list, nullptr});
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "x\r\ny\r\n");
    dlg->ObjectToCopy({&list, nullptr});
    // A list box starts on format 1 with headers on offer and the first Copy As choice disabled;
    // the chart further down starts on 14 without headers.
    EXPECT_EQ(dlg->ChosenFormat(), 1);
    EXPECT_TRUE(dlg->chkIncludeHeaders->isEnabled());
    EXPECT_FALSE(dlg->optCopyAs[0]->isEnabled());
    dlg->CopyObject({&list, nullptr}, 2);  // no picture of a list: a beep
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::Beep), 1);

    dlg->ObjectToCopy(chartSource);
    EXPECT_EQ(dlg->ChosenFormat(), 14);
    EXPECT_FALSE(dlg->chkIncludeHeaders->isEnabled());

    // A source with neither pointer set is answered with a message.
    dlg->ObjectToCopy({});
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().text, "No object selected!");
}

}  // namespace

namespace {

// Guarded holds the flag at true while its function runs. The first half checks that an exception
// still releases it, the second that a flag already set by an outer caller stays set.
TEST(ScopeGuardedFlag, IsReleasedAfterAFailureAndKeptWhenAlreadySet) {
    bool flag = false;
    EXPECT_THROW(charttools::Guarded(flag, [&] {
        EXPECT_TRUE(flag);
        throw RuntimeError(5);
    }),
                 RuntimeError);
    EXPECT_FALSE(flag);
    flag = true;
    charttools::Guarded(flag, [] {});
    EXPECT_TRUE(flag);
}

TEST(NumberRules, TypedNumbersAndKeysFollowTheLocale) {
    EXPECT_EQ(charttools::ParseNumber(" 12.5 "), 12.5);
    EXPECT_THROW(charttools::ParseNumber(""), RuntimeError);
    EXPECT_THROW(charttools::ParseNumber("-"), RuntimeError);
    // NumericKey returns the key if it may be typed and 0 to swallow it. The comma is refused here
    // because it is not this locale's decimal sign.
    EXPECT_EQ(charttools::NumericKey(',', true), 0);
    Locale::SetCurrent("de_DE");
    EXPECT_EQ(charttools::ParseNumber("1,5"), 1.5);
    EXPECT_EQ(charttools::NumericKey(',', true), ',');
    // With false as the second argument even the locale's own decimal sign is refused, while the
    // minus sign further down is accepted.
    EXPECT_EQ(charttools::NumericKey(',', false), 0);
    Locale::SetCurrent("en_US");
    // Exponents cannot be typed, even where decimals are allowed.
    EXPECT_EQ(charttools::NumericKey('E', true), 0);
    EXPECT_EQ(charttools::NumericKey('-', false), '-');
}

}  // namespace
