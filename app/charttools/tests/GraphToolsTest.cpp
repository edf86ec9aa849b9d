// The graph tools pane: which commands each view allows, the chart state
// switches, autoscale and set scale without the view's own members, and the
// three lists of parametric plots, units and normalisation.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <QLineEdit>
#include <QPushButton>

#include "app/chart/modChart.h"
#include "app/chart/modControl.h"
#include "app/core/modCollection.h"
#include "app/core/modRegistry.h"
#include "app/charttools/ChartTools.h"
#include "app/charttools/frmGraphTools.h"
#include "app/charttools/frmSetChartScale.h"
#include "app/charttools/frmSetChartTOU.h"
#include "app/charttools/tests/ChartToolsTestSupport.h"
#include "app/document/FormRegistry.h"
#include "platform/chart/Chart2D.h"
#include "platform/chart/ChartPainter.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/Toolbar.h"
#include "platform/testing/Modal.h"
#include "platform/testing/PrintSchedulers.h"
#include "platform/testing/TestHome.h"

using namespace charttest;

namespace {

// A view with a chart, named as the program's views are.
struct ChartView : ui::Form, role::View, protocol::ChartMember {
    // The three series give the 3D test its numbers: it expects a depth of 30 from them. They
    // share the one X vector copied into series 1, and the form's name and the chart's name are
    // set apart because the tests vary both.
    explicit ChartView(const std::string& name, const std::string& chartName = "chtView") {
        setObjectName(QString::fromStdString(name));
        chartControl = new chart::Chart2D(this);
        chartControl->SetName(chartName);
        chartControl->ChartGroups(1).Data().SetNumSeries(3);
        for (int s = 1; s <= 3; ++s) chartControl->ChartGroups(1).Data().CopyYVectorIn(s, {1, 2, 3});
        chartControl->ChartGroups(1).Data().CopyXVectorIn(1, {1, 2, 3});
    }
    chart::Chart2D* Chart() override { return chartControl; }
    chart::Chart2D* chartControl = nullptr;
};

// A view that autoscales itself.
struct ScalingView : ChartView, protocol::AutoscaleMember {
    // The override scales nothing. It keeps the axis number it was given in asked, so a value
    // other than 0 shows that the pane handed the work to the view.
    ScalingView() : ChartView("frmViewRaw", "chtRaw") {}
    void Autoscale(chart::Chart2D*, int32_t& Axes) override { asked = Axes; }
    int32_t asked = 0;
};

// The pane under test, a listener that counts broadcasts, and the views a test activates. The
// views stay loaded until TearDown, so a test may switch between several.
class GraphTools : public ::testing::Test {
protected:
    // Saved3DView is shared by the whole class, not held by one pane. Without the reset, a 3D view
    // stored by one test would be restored in the next, where a fresh depth is expected.
    void SetUp() override {
        freshDocument();
        frmGraphTools::Saved3DView() = {};
        pane = ui::Load<frmGraphTools>();
        listener = ui::Load<Listener>();
    }
    // The active view is dropped first, so that nothing done while the forms unload can reach a
    // view through the host after it has gone.
    void TearDown() override {
        host().activeView = nullptr;
        ui::Unload(pane);
        ui::Unload(listener);
        for (ui::Form* v : views) ui::Unload(v);
        freshDocument();
    }
    // Loads a view, makes it the host's active one and then asks the pane to look again. The tests
    // count on that UpdateToolbar call: without it the buttons could still show the state of the
    // view before.
    template <class V, class... A>
    V* activate(A&&... args) {
        V* v = ui::Load<V>(std::forward<A>(args)...);
        views.push_back(v);
        host().activeView = v;
        pane->UpdateToolbar();
        return v;
    }
    bool enabled(const char* key) const { return pane->tbToolbar->ButtonEnabled(key); }
    frmGraphTools* pane = nullptr;
    Listener* listener = nullptr;
    std::vector<ui::Form*> views;
};

// Two profiles are loaded first, because an empty document disables the buttons whatever the view
// is, and the table would then tell nothing about the views.
TEST_F(GraphTools, WhatEachViewAllows) {
    modMain::AddProfiles(ProfileSet{makeProfile("A"), makeProfile("B")});
    struct Case {
        const char* view;
        const char* chartName;
        // What the row expects: chartButtons covers AUTOSCALE, SHOW3D and PIE together,
        // parametricLists the X axis list, normalisation the method list and tou the SHOWTOU
        // button. The comparison view shows why they are separate: it has the chart buttons and
        // normalisation but no parametric list.
        bool chartButtons, parametricLists, normalisation, tou;
    };
    for (const Case& c : {Case{"frmViewRaw", "chtRaw", true, true, true, false},
                          Case{"frmViewEdit", "chtEdit", false, false, false, false},
                          Case{"frmViewDavivuZozar", "chtEP", false, false, false, false},
                          Case{"frmViewComparison", "chtComparison", true, false, true, false},
                          Case{"frmViewCalendar", "chtDayProfile", true, true, true, true}}) {
        activate<ChartView>(c.view, c.chartName);
        EXPECT_EQ(enabled("AUTOSCALE"), c.chartButtons) << c.view;
        EXPECT_EQ(enabled("SHOW3D"), c.chartButtons) << c.view;
        EXPECT_EQ(enabled("PIE"), c.chartButtons) << c.view;
        EXPECT_EQ(pane->cboXAxisProfile->isEnabled(), c.parametricLists) << c.view;
        EXPECT_EQ(pane->cboNormalizationMethod->isEnabled(), c.normalisation) << c.view;
        EXPECT_EQ(enabled("SHOWTOU"), c.tou) << c.view;
        // The same for the five views: saving settings stays disabled even where the other chart
        // buttons are enabled.
        EXPECT_FALSE(enabled("SAVESETTINGS"));
    }
    // With profiles still loaded but no active view, the buttons and the X axis list must go back
    // to disabled and not keep the state of the calendar view, the last row of the table.
    host().activeView = nullptr;
    pane->UpdateToolbar();
    EXPECT_FALSE(enabled("AUTOSCALE"));
    EXPECT_FALSE(enabled("PRINT"));
    EXPECT_FALSE(pane->cboXAxisProfile->isEnabled());
}

// The raw view enables AUTOSCALE in the test of the views, so here the missing profiles are what
// disables it. The keys are a sample from different groups of the toolbar.
TEST_F(GraphTools, AnEmptyDocumentDisablesEveryButton) {
    activate<ChartView>("frmViewRaw", "chtRaw");
    for (const char* key : {"AUTOSCALE", "SETSCALE", "PLOT", "SHOWLEGEND", "SET3D", "PRINT", "CHARTEDITOR"})
        EXPECT_FALSE(enabled(key)) << key;
}

TEST_F(GraphTools, ThePlotTypeFollowsTheChartAndAParametricPlotDisablesIt) {
    auto a = makeProfile("A"), b = makeProfile("B");
    modMain::AddProfiles(ProfileSet{a, b});
    auto* v = activate<ChartView>("frmViewRaw", "chtRaw");
    // The click changes the chart's type to 5. The pressed state is read back from the chart by
    // UpdateToolbar, which is why the toolbar is refreshed before its values are checked.
    pane->tbToolbar_ButtonClick("STACKEDBAR");
    EXPECT_EQ(modChart::ChartType(v->chartControl), 5);
    pane->UpdateToolbar();
    EXPECT_EQ(pane->tbToolbar->Value("STACKEDBAR"), 1);
    EXPECT_EQ(pane->tbToolbar->Value("PLOT"), 0);
    // The X axis profile is set on the document directly, past the list and its checks, so that
    // the test concerns just the toolbar's reading of the document.
    modMain::Document().XAxisProfile = a;
    pane->UpdateToolbar();
    EXPECT_FALSE(enabled("PLOT"));
    EXPECT_FALSE(enabled("STACKEDBAR"));
}

// Three answers run in order on the same title: "March" sets it, a cancel leaves "March", and an
// empty answer clears it. The order matters, since the cancel and the empty answer can only be
// told apart while there is a text to lose.
TEST_F(GraphTools, AHeaderOrFooterIsClearedByAnEmptyAnswerAndKeptByCancel) {
    modMain::AddProfiles(ProfileSet{makeProfile("A")});
    auto* v = activate<ChartView>("frmViewRaw", "chtRaw");
    ui::ScriptedPrompts prompts;
    for (const char* key : {"SETHEADER", "SETFOOTER"}) {
        const bool header = std::string(key) == "SETHEADER";
        chart::TitleText& title = header ? v->chartControl->Header() : v->chartControl->Footer();
        prompts.answerInput("March");
        pane->tbToolbar_ButtonClick(key);
        EXPECT_EQ(title.Text(), "March") << key;
        prompts.cancelInput();
        pane->tbToolbar_ButtonClick(key);
        EXPECT_EQ(title.Text(), "March") << key;
        // The box is opened with the present text, so a user who accepts it unchanged keeps the
        // title.
        EXPECT_EQ(prompts.last().defaultText, "March");
        prompts.answerInput("");
        pane->tbToolbar_ButtonClick(key);
        EXPECT_EQ(title.Text(), "") << key;
    }
}

// With no print scheduler at all, Print Chart prints into the PDF file the
// user names, a page of the chart; a cancel prints nothing and says nothing,
// and a file that cannot be written says so.
TEST_F(GraphTools, PrintChartWithoutAnyPrinterWritesAPdfFile) {
    modMain::AddProfiles(ProfileSet{makeProfile("A")});
    activate<ChartView>("frmViewRaw", "chtRaw");
    const std::string dir = testing_home::makeTempDir("chartpdf");
    // Points the scheduler lookup at a path inside the new, empty folder, where nothing exists, so
    // the print command has to take the PDF route whatever printers the machine has.
    testsupport::PrintSchedulers::Use(dir + "/no-scheduler");
    ui::ScriptedPrompts prompts;
    // One answer to the file dialog and its outcome. An empty message means that no message box
    // appears, and empty pages go with the cases that leave no file.
    struct Case {
        const char* name;
        std::string file;  // "" cancels the file dialog
        std::string message;
        const char* pages;
    };
    const Case cases[] = {
        {"answered", dir + "/chart.pdf", "", "1"},
        {"cancelled", "", "", ""},
        {"no such folder", dir + "/missing/chart.pdf",
         "Error #75:Path/File access error: the PDF file \"" + dir +
             "/missing/chart.pdf\" cannot be written. Print it into a folder you may write in.",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        if (c.file.empty()) prompts.cancelFileDialog();
        else prompts.answerFiles({c.file});
        pane->tbToolbar->Action("PRINT")->trigger();  // as clicked, behind the command's error box
        // The prompts are cleared at the start of the case, so the count is for this case alone.
        // It has to hold before front() is read on the next line.
        ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::FileDialog), 1);
        EXPECT_EQ(prompts.shown().front().request.title, "Save Print Output As");
        // The message box comes after the file dialog, so when there is one it is the last prompt.
        // Without one the text stays empty, which is what the answered and cancelled cases expect.
        const std::string said = prompts.count(ui::ScriptedPrompts::Kind::MsgBox) ? prompts.last().text : "";
        EXPECT_EQ(said, c.message);
        if (!c.file.empty()) {
            EXPECT_EQ(testsupport::PrintSchedulers::PdfInfo(c.file, "Pages"), c.pages);
        }
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // chart.pdf alone
    // The scheduler setting outlives the test, so it is put back for the tests that follow.
    testsupport::PrintSchedulers::Use("");
}

// The box offers "Set Font..." on the title's own font; the title takes the
// font the box gives back, and Cancel keeps both text and font.
TEST_F(GraphTools, AHeaderOrFooterTakesTheFontChosenInTheBox) {
    modMain::AddProfiles(ProfileSet{makeProfile("A")});
    auto* v = activate<ChartView>("frmViewRaw", "chtRaw");
    ui::ScriptedPrompts prompts;
    struct Case {
        const char *key, *prompt, *title;
    };
    for (const Case& c : {Case{"SETHEADER", "Enter new header text:", "Set Header..."},
                          Case{"SETFOOTER", "Enter new footer text:", "Set Footer..."}}) {
        const bool header = std::string(c.key) == "SETHEADER";
        chart::TitleText& title = header ? v->chartControl->Header() : v->chartControl->Footer();
        // Starts from the title's own font and gives it a known name and size. The box must then
        // offer "DejaVu Sans", which shows that it opens on the title's font and not on a default.
        ui::FontSpec was = title.Font();
        was.name = "DejaVu Sans";
        was.size = 10;
        title.SetFont(was);
        ui::FontSpec chosen;
        chosen.name = "DejaVu Serif";
        chosen.size = 18;
        chosen.bold = true;
        // Drops what the header's turn recorded, so that the count of one box and front() belong
        // to the present key.
        prompts.clear();
        // The answers are queued before the command runs: press the font button, choose a font in
        // the box it opens, then accept the text. The command blocks on its boxes, so they cannot
        // be given afterwards.
        prompts.pressSetFont();
        prompts.answerFont(chosen);
        prompts.answerInput("Peak week");
        pane->tbToolbar->Action(c.key)->trigger();
        ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::InputBox), 1) << c.key;
        const ui::ScriptedPrompts::Shown& box = prompts.shown().front();
        EXPECT_EQ(box.text, c.prompt);
        EXPECT_EQ(box.title, c.title);
        EXPECT_TRUE(box.fontChange) << c.key;
        EXPECT_EQ(box.font.name, "DejaVu Sans") << c.key;
        EXPECT_EQ(title.Text(), "Peak week") << c.key;
        EXPECT_EQ(title.Font().name, "DejaVu Serif") << c.key;
        EXPECT_DOUBLE_EQ(title.Font().size, 18) << c.key;
        EXPECT_TRUE(title.Font().bold) << c.key;

        // A new font, then Cancel: the title keeps its text and font.
        prompts.pressSetFont();
        prompts.answerFont(was);
        prompts.cancelInput();
        pane->tbToolbar->Action(c.key)->trigger();
        EXPECT_EQ(title.Text(), "Peak week") << c.key;
        EXPECT_EQ(title.Font().name, "DejaVu Serif") << c.key;
        // Nothing is left in the queue, so the font box did open and took its answer before the
        // cancel. Without this check, a font button that did nothing would also leave the title's
        // font as it was.
        EXPECT_EQ(prompts.pendingAnswers(), 0u);
    }
}

// Set TOU Periods...: a colour chosen in a box shows on the day chart at once,
// while the dialog is still open; Cancel leaves the chart showing it but keeps
// the stored colours, so the next opening shows the old one.
TEST_F(GraphTools, ATimeOfUseColourShowsOnTheChartAtOnce) {
    // Stored colours or periods from elsewhere would change both the picture and the last registry
    // check, so the test starts with none.
    modRegistry::DeleteRegKeyTree("", "TOUSettings");
    modMain::AddProfiles(ProfileSet{makeProfile("A")});
    auto* v = activate<ChartView>("frmViewCalendar", "chtDayProfile");
    // A fixed size makes the pixel count meaningful: 400 by 300 is 120000 pixels, of which more
    // than 1000 must turn teal.
    v->chartControl->resize(400, 300);
    chart::ImagePart& image = v->chartControl->ChartArea().PlotArea().Interior().Image();
    ASSERT_TRUE(image.FileName().empty());
    const QRgb teal = qRgb(13, 201, 157);  // no colour of the chart's own
    // No teal pixel may exist beforehand, or the later count would prove nothing about the dialog.
    ASSERT_EQ(pixelsOf(*v->chartControl, teal), 0);
    ui::ScriptedPrompts prompts;
    // The same colour as teal with red in the lowest byte: 13 is 0D, 201 is C9 and 157 is 9D,
    // which gives 9DC90D.
    prompts.answerColor(0x9DC90D);  // as 0x00BBGGRR
    std::string shownWhileOpen;
    int tealPixelsWhileOpen = 0;
    // Registered before the command is triggered, because the dialog holds the trigger call until
    // it closes. The file name and the pixel count are taken inside, between the choice of the
    // colour and Cancel, and checked once the dialog has gone.
    uitest::whenModal([&](QWidget* w) {
        auto* dlg = dynamic_cast<frmSetChartTOU*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->picTOUColor[0]->click();  // Off Peak: every hour of the default periods
        shownWhileOpen = image.FileName();
        tealPixelsWhileOpen = pixelsOf(*v->chartControl, teal);
        dlg->cmdCancel->click();
    });
    pane->tbToolbar->Action("SETTOU")->trigger();
    EXPECT_EQ(shownWhileOpen, charttools::TOUBitmapPath());
    EXPECT_GT(tealPixelsWhileOpen, 1000);
    EXPECT_EQ(QImage(QString::fromStdString(charttools::TOUBitmapPath())).pixel(5, 5), teal);
    EXPECT_EQ(image.FileName(), charttools::TOUBitmapPath());
    // The chart still shows the periods after Cancel, so the toolbar has to show SHOWTOU as
    // pressed although nobody clicked it.
    EXPECT_EQ(pane->tbToolbar->Value("SHOWTOU"), 1);
    // The "none" passed in is the default for a missing entry, so getting it back means that
    // Cancel stored no colour.
    EXPECT_EQ(modRegistry::GetRegSetting("", "TOUSettings", "TOUColor0", "none"), "none");
    EXPECT_EQ(prompts.pendingAnswers(), 0u);
}

TEST_F(GraphTools, ThreeDIsSwitchedOnFromTheSeriesAndRestoredAfterwards) {
    modMain::AddProfiles(ProfileSet{makeProfile("A")});
    auto* v = activate<ChartView>("frmViewCalendar", "chtDayProfile");
    chart::Chart2D* c = v->chartControl;
    pane->tbToolbar_ButtonClick("SHOW3D");
    EXPECT_EQ(c->ChartArea().View3D().Depth(), 30);
    EXPECT_EQ(c->ChartArea().View3D().Elevation(), 10);
    EXPECT_EQ(c->ActionMaps().Count(), 3);
    // Turning the chart by hand gives the view a value that switching 3D on does not set. Finding
    // 25 again after the chart has been flat shows that the view was stored on switching off and
    // restored, not worked out anew.
    c->ChartArea().View3D().SetRotation(25);
    pane->tbToolbar_ButtonClick("SHOW3D");
    EXPECT_EQ(c->ChartArea().View3D().Depth(), 0);
    EXPECT_EQ(c->ActionMaps().Count(), 0);
    pane->tbToolbar_ButtonClick("SHOW3D");
    EXPECT_EQ(c->ChartArea().View3D().Depth(), 30);
    EXPECT_EQ(c->ChartArea().View3D().Rotation(), 25);

    // Twelve series: the depth stops at 100; the raw chart gets no rotation by drag.
    auto* raw = activate<ChartView>("frmViewRaw", "chtRaw");
    // Twelve series would pass 100 at the rate of the first part, where three series gave 30, so
    // this count reaches the limit.
    raw->chartControl->ChartGroups(1).Data().SetNumSeries(12);
    // The view stored from the calendar chart has to go first. Otherwise its depth of 30 could be
    // restored here in place of one worked out from the twelve series.
    frmGraphTools::Saved3DView() = {};
    pane->Show3D(true);
    EXPECT_EQ(raw->chartControl->ChartArea().View3D().Depth(), 100);
    EXPECT_EQ(raw->chartControl->ActionMaps().Count(), 0);
}

// The first calls run with no active view at all: the getters answer false and the setter must
// return quietly.
TEST_F(GraphTools, StateSwitchesWithoutAChartDoNothing) {
    EXPECT_FALSE(pane->ShowLegend());
    pane->ShowAlarms(true);
    EXPECT_FALSE(pane->ShowAlarms());
    auto* v = activate<ChartView>("frmViewRaw");
    pane->ShowAlarms(true);  // no zones: nothing changes
    EXPECT_FALSE(pane->ShowAlarms());
    // With one zone present the setter has something to act on. Zones are numbered from 1, so
    // Item(1) is the zone just added.
    v->chartControl->ChartArea().AlarmZones().Add("Z");
    pane->ShowAlarms(false);
    EXPECT_FALSE(v->chartControl->ChartArea().AlarmZones().Item(1).IsShowing());
    pane->ShowTOU(true);
    // The periods are a picture placed inside the plot area, and ShowTOU() reads its answer from
    // the chart, so switching off has to make it false again.
    EXPECT_EQ(v->chartControl->ChartArea().PlotArea().Interior().Image().FileName(), charttools::TOUBitmapPath());
    EXPECT_TRUE(pane->ShowTOU());
    pane->ShowTOU(false);
    EXPECT_FALSE(pane->ShowTOU());
}

TEST_F(GraphTools, AutoscaleAndSetScaleWithAndWithoutTheViewsMembers) {
    modMain::AddProfiles(ProfileSet{makeProfile("A")});
    // This view has no Autoscale member, so the pane must scale the chart itself. Axis 2 is Y and
    // axis 3 the second Y axis; both get a fixed maximum to show which of them is released.
    auto* plain = activate<ChartView>("frmViewCalendar");
    chart::Axis& y2 = plain->chartControl->ChartArea().Axes(3);
    chart::Axis& y = plain->chartControl->ChartArea().Axes(2);
    y.SetMax(50);
    y2.SetMax(50);
    pane->tbToolbar_ButtonClick("AUTOSCALEY");
    EXPECT_TRUE(y.MaxIsDefault());
    // AUTOSCALEY leaves the second Y axis alone, so its maximum of 50 stays fixed.
    EXPECT_FALSE(y2.MaxIsDefault());

    // The answer has to be in place before SETSCALE is clicked, as the dialog is modal. It fills
    // in the Y limits 2 and 7 and accepts them.
    uitest::whenModal([](QWidget* w) {
        auto* d = dynamic_cast<frmSetChartScale*>(w);
        ASSERT_NE(d, nullptr);
        d->txtYMin->setText("2");
        d->txtYMax->setText("7");
        d->cmdOK->click();
    });
    pane->tbToolbar_ButtonClick("SETSCALE");
    EXPECT_EQ(y.Min(), 2);
    EXPECT_EQ(y.Max(), 7);

    // The same kind of command on a view that has the member goes to the view, which receives 1,
    // the X axis.
    auto* scaling = activate<ScalingView>();
    pane->tbToolbar_ButtonClick("AUTOSCALEX");
    EXPECT_EQ(scaling->asked, 1);
}

TEST_F(GraphTools, ParametricPlotsAreRefusedForProfilesOfDifferentTimeBases) {
    ui::ScriptedPrompts prompts;
    auto a = makeProfile("A"), b = makeProfile("B", oledate::DateSerial(2010, 1, 1), 1, 900);
    modMain::AddProfiles(ProfileSet{a});
    activate<ChartView>("frmViewRaw", "chtRaw");
    // Setting the index acts as a user's choice and runs the pane's checks. On a refusal the list
    // falls back to entry 0, which stands for no X axis profile.
    pane->cboXAxisProfile->setListIndex(1);
    EXPECT_EQ(prompts.last().text, "Not enough profiles are loaded to enable parametric plotting.");
    EXPECT_EQ(pane->cboXAxisProfile->ListIndex(), 0);
    // Now there are enough profiles, so the refusal comes from the next check: b was made with
    // another sample rate than a.
    modMain::AddProfiles(ProfileSet{b});
    pane->cboXAxisProfile->setListIndex(2);
    EXPECT_EQ(prompts.last().text, "All profiles do not have the same start time, sample rate and number of points.");
    EXPECT_EQ(pane->cboXAxisProfile->ListIndex(), 0);
    EXPECT_EQ(modMain::Document().XAxisProfile, nullptr);

    // Same time base: accepted, the X profile hidden, the others told once.
    modMain::RemoveProfiles(ProfileSet{b});
    auto c = makeProfile("C");
    modMain::AddProfiles(ProfileSet{c});
    listener->calls = 0;
    // The entry is looked up by the profile number in its item data. After b was removed and c
    // added, a position in the list is no safe guide to the profile.
    pane->cboXAxisProfile->setListIndex(
        modControl::FindItemData(*pane->cboXAxisProfile, modCollection::ProfileNumberFromKey(c->Key)));
    EXPECT_EQ(modMain::Document().XAxisProfile, c);
    EXPECT_FALSE(c->Visible());
    EXPECT_EQ(listener->calls, 1);
    // Going back to entry 0 must undo both effects of the choice: the document loses its X axis
    // profile and c becomes visible again.
    pane->cboXAxisProfile->setListIndex(0);
    EXPECT_EQ(modMain::Document().XAxisProfile, nullptr);
    EXPECT_TRUE(c->Visible());

    // A profile with a missing value is refused.
    int32_t i = 3;
    a->Data(i, DemandFlag::Raw, true, MISSING_VALUE);
    pane->cboXAxisProfile->setListIndex(1);
    // Compares the start of the message alone; rfind with position 0 answers 0 exactly when the
    // text begins so.
    EXPECT_EQ(prompts.last().text.rfind("The selected profile has missing data values.", 0), 0u);
}

TEST_F(GraphTools, ListsAreKeptByProfileNumberAndUnit) {
    // A and C share one unit object and B has its own, so three profiles make two units. The two
    // lists differ by this: the X axis list has an entry per profile, the Y axis list one per
    // unit.
    auto kw = std::make_shared<clsUnit>(), kwh = std::make_shared<clsUnit>();
    kw->Name = "kW";
    kwh->Name = "kW-h";
    auto a = makeProfile("A"), b = makeProfile("B"), c = makeProfile("C");
    a->Units(kw);
    b->Units(kwh);
    c->Units(kw);
    modMain::AddProfiles(ProfileSet{a, b, c});
    // Four entries: the one for no profile at 0, then A, B and C. That puts B at index 2, with its
    // unit in front of its title.
    ASSERT_EQ(pane->cboXAxisProfile->ListCount(), 4);
    EXPECT_EQ(pane->cboXAxisProfile->List(2).rfind("kW-h - B: ", 0), 0u);
    ASSERT_EQ(pane->cboYAxisProfile->ListCount(), 2);
    // The item data holds the number of the first profile with that unit: 1 is A for kW and 2 is B
    // for kW-h. C adds no entry, as its unit is already there through A.
    EXPECT_EQ(pane->cboYAxisProfile->ItemData(0), 1);
    EXPECT_EQ(pane->cboYAxisProfile->ItemData(1), 2);
    EXPECT_EQ(pane->cboNormalizationMethod->ListIndex(), 0);

    // An update replaces the item in place.
    b->Title1 = "Bee";
    pane->UpdateData(ProfileSet{b});
    EXPECT_EQ(pane->cboXAxisProfile->ListCount(), 4);
    EXPECT_NE(pane->cboXAxisProfile->List(2).find("Bee"), std::string::npos);

    listener->calls = 0;
    pane->cboYAxisProfile->setListIndex(1);
    EXPECT_EQ(modMain::Document().ReferenceProfile, b);
    pane->cboNormalizationMethod->setListIndex(2);
    EXPECT_EQ(modMain::Document().NormalizationMethod, 2);
    // One broadcast for the reference profile and one for the normalisation method, none for both
    // together.
    EXPECT_EQ(listener->calls, 2);
    // The reference is the second profile of its unit: no item is shown.
    modMain::Document().ReferenceProfile = c;
    pane->UpdateData({});
    EXPECT_EQ(pane->cboYAxisProfile->ListIndex(), -1);
    EXPECT_EQ(listener->calls, 2);  // re-selection broadcasts nothing
}

TEST_F(GraphTools, ThePanesRegisterUnderTheirNames) {
    charttools::RegisterPanes();
    for (const char* name : {"frmHighlight", "frmLegend", "frmGraphTools"}) {
        const formreg::Entry* e = formreg::Panes().Find(name);
        ASSERT_NE(e, nullptr) << name;
        // Goes through the registry's own create function, as a caller who knows just the name
        // would. The form must report the name it is registered under and be usable as a pane.
        ui::Form* f = e->create();
        EXPECT_EQ(f->Name(), name);
        EXPECT_NE(dynamic_cast<role::Pane*>(f), nullptr);
        ui::Unload(f);
    }
    // The registry is shared by the whole program, so the entries are taken out again for the
    // tests that follow.
    formreg::Panes().Clear();
}

}  // namespace
