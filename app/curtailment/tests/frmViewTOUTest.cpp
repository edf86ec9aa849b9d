// The time-of-use view over a document: season points and the summary grid,
// painting a period map (one delayed recalculation of that season only), the
// period maps through the clipboard, the season file written on close, the
// read-out of a hovered bar, the popup menu and the toolbar's date pickers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <filesystem>

#include "app/chart/testing/RoomForThePlot.h"
#include "app/charttools/testing/ViewTestServices.h"
#include "app/core/AppCalendar.h"
#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include "app/curtailment/CalendarLists.h"
#include "app/curtailment/EditorControls.h"
#include "app/curtailment/SeasonListPane.h"
#include "app/curtailment/frmViewTOU.h"
#include "app/curtailment/tests/PaneSwitches.h"
#include "app/curtailment/tests/SaveElsewhere.h"
#include "app/document/modMain.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/model/modLoadshape.h"
#include "app/model/modSeason.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Twips.h"
#include "app/curtailment/tests/Seasons.h"

using oledate::DateSerial;

namespace {

// A mouse event at a pixel of a widget, as the window system sends it.
void SendMouse(QWidget* w, QEvent::Type type, long x, long y, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPointF at(static_cast<double>(x), static_cast<double>(y));
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

using curtailtest::Season;

clsLoadshapeRef Hourly(double first, int days) {
    auto u = std::make_shared<clsUnit>();
    u->Name = u->DemandUnit = "kW";
    u->ConsumptionUnit = "kWh";
    u->DemandSampleRate = 3600;
    u->IsDemand = u->IsConsumable = true;
    auto p = std::make_shared<clsLoadshape>();
    p->Title1 = "A";
    p->TimeZone(modTimeZone::LoadTimeZone("US Mountain Standard Time"));
    p->Units(u);
    p->SampleRate(3600);
    p->StartTime(first + 1 / 24.0);
    for (int h = 0; h < days * 24; ++h) p->AppendData(h % 24 == 12 ? 5 : 1);
    return p;
}

class TOUView : public ::testing::Test {
protected:
    void SetUp() override {
        Locale::SetCurrent("en_US");
        viewtest::freshDocument();
        saved = appCalendar();
        appCalendar().HolidayFlag = 0;
        appCalendar().Holidays = std::make_shared<Collection>();
        dir = testing_home::makeTempDir("tou");
        curtailment::SetSeasonFile(dir + "/seasons.txt");
        summer = Season("Summer", 1, DateSerial(1980, 6, 1), DateSerial(1980, 9, 30));
        winter = Season("Winter", 1, DateSerial(1980, 10, 1), DateSerial(1980, 5, 31));
        auto list = std::make_shared<Collection>();
        list->Add(Variant(summer));
        list->Add(Variant(winter));
        appCalendar().Seasons = list;
        modRegistry::DeleteRegKeyTree("", "TOUSettings");
        view = ui::Load<frmViewTOU>();
        a = Hourly(DateSerial(2005, 5, 1), 61);  // May and June: winter 2004, summer 2005
        modMain::AddProfiles(ProfileSet{a});
        a->Selected(true);
        view->UpdateDisplay(modMain::Document().Profiles);
    }
    void TearDown() override {
        if (view) ui::Unload(view);
        modMain::ResetDocument();
        appCalendar() = saved;
        curtailment::SetSeasonFile("");
        Locale::SetCurrent("");
    }
    AppCalendar saved;
    std::string dir;
    clsSeasonRef summer, winter;
    clsLoadshapeRef a;
    frmViewTOU* view = nullptr;
    ui::ScriptedPrompts prompts;
};

}  // namespace

TEST_F(TOUView, PointsGridAndChart) {
    ASSERT_EQ(view->Points().size(), 2u);
    EXPECT_EQ(view->Points()[0].Season, winter);
    const auto& g = *view->flxSummary;
    ASSERT_EQ(g.Rows(), 9);
    ASSERT_EQ(g.Cols(), 7);
    EXPECT_EQ(g.TextMatrix(0, 6), "All Periods");
    EXPECT_EQ(g.TextMatrix(5, 1), "kWh");
    EXPECT_EQ(g.TextMatrix(5, 2), "840.0");  // June: 30 days x (23 x 1 + 5) kWh, all off peak
    EXPECT_EQ(g.TextMatrix(6, 6), "100.0%");
    EXPECT_EQ(g.TextMatrix(7, 2), "5.000");
    EXPECT_EQ(view->chtTOU->ChartGroups(1).Data().NumSeries(), 4);
    // Only "Off Peak" is used: the other series are left out.
    EXPECT_EQ(view->chtTOU->ChartGroups(1).SeriesDisplay(1), chart::display::Show);
    EXPECT_EQ(view->chtTOU->ChartGroups(1).SeriesDisplay(4), chart::display::Exclude);
    EXPECT_EQ(summer->Year(), 0);
}

// As every other view: becoming the active window of the main window's view
// area refreshes the graph-tools pane.
TEST_F(TOUView, ActivationRefreshesTheGraphTools) {
    EXPECT_TRUE(viewtest::ActivationRefreshesTheGraphTools(view));
}

TEST_F(TOUView, PaintingRecalculatesThatSeasonOnceAfterTheWait) {
    view->seasons->lstSeasons[0]->setListIndex(1);  // Winter
    view->seasons->lstSeasons_Click(0);
    ASSERT_EQ(view->seasons->SelectedSeason(), winter);
    // Hour 12 in the top row (On Peak) of the weekday grid, positions in twips.
    const charttools::PeriodGridLayout& g = view->picTOU[0]->Layout();
    const auto twips = [](int pixels) { return ui::TwipsFromPixels(pixels); };
    const QRect noon = g.cell(12, 0), last = g.cell(23, 3);
    EXPECT_FALSE(view->picTOU[0]->PaintAt(2, twips(noon.left()), twips(noon.top())));  // the right button paints nothing
    EXPECT_FALSE(view->picTOU[0]->PaintAt(1, twips(last.right() + 1), twips(noon.top())));
    EXPECT_TRUE(view->picTOU[0]->PaintAt(1, twips(noon.left()), twips(noon.top())));
    EXPECT_TRUE(view->picTOU[0]->PaintAt(1, twips(last.right() + 1) - 1, twips(last.bottom() + 1) - 1));  // hour 23, Off Peak
    EXPECT_EQ(winter->TOUPeriod(12, 0), 3);
    EXPECT_EQ(winter->TOUPeriod(23, 0), 0);
    EXPECT_TRUE(view->tmrUpdateDisplay->isActive());
    const auto before = viewtest::host().progressTexts.size();
    view->tmrUpdateDisplay_Timer();
    const auto& texts = viewtest::host().progressTexts;
    const long seasonsDone = std::count_if(texts.begin() + static_cast<long>(before), texts.end(),
                                           [](const std::string& t) { return t.rfind("Plotting season", 0) == 0; });
    EXPECT_EQ(seasonsDone, 2);  // every point is walked ...
    // ... but only winter's values changed: its weekday noon hours are on peak now.
    EXPECT_EQ(view->flxSummary->TextMatrix(1, 5), "110.00") << "22 weekdays of May at 5 kWh";
    EXPECT_EQ(view->flxSummary->TextMatrix(5, 5), view->flxSummary->TextMatrix(5, 4)) << "summer: nothing on peak";
}

// Each period grid is laid out for its font: the heading, the period names
// and the hour marks lie whole on the grid as the view gives it room, clear of
// each other and of the cells.
TEST_F(TOUView, ThePeriodGridsLabelsNeitherOverlapNorAreCut) {
    view->setShowOptions(true);
    QApplication::processEvents();
    for (PeriodGrid* grid : view->picTOU) {
        SCOPED_TRACE(grid->objectName().toStdString());
        const int line = grid->fontMetrics().height();
        // A line for the heading, the marks and each row at least.
        EXPECT_GE(grid->minimumHeight(), 6 * line);
        const charttools::PeriodGridLayout& g = grid->Layout();
        std::vector<QRect> labels{g.heading};
        labels.insert(labels.end(), std::begin(g.rowNames), std::end(g.rowNames));
        labels.insert(labels.end(), std::begin(g.marks), std::end(g.marks));
        const char* texts[] = {"Weekdays", "On Peak", "Mid Peak 1", "Mid Peak 2", "Off Peak",
                               "1 AM", "6 AM", "Noon", "6 PM", "Midnight"};
        const QRect cells(g.left, g.top, 24 * g.cellWidth, 4 * g.rowHeight);
        EXPECT_GE(g.rowHeight, line);
        for (size_t i = 0; i < labels.size(); ++i) {
            const QString text = i == 0 && grid->DayType() == 1 ? "Weekends/Holidays" : texts[i];
            EXPECT_GE(labels[i].width(), grid->fontMetrics().horizontalAdvance(text)) << i;
            EXPECT_GE(labels[i].height(), line) << i;
            EXPECT_TRUE(grid->rect().contains(labels[i])) << i;
            EXPECT_FALSE(labels[i].intersects(cells)) << i;
            for (size_t j = 0; j < i; ++j) EXPECT_FALSE(labels[i].intersects(labels[j])) << i << " and " << j;
        }
    }
}

TEST_F(TOUView, PeriodMapsThroughTheClipboard) {
    view->seasons->lstSeasons[0]->setListIndex(0);
    view->seasons->lstSeasons_Click(0);
    view->CopyTOUPeriods();
    std::string zeros = "0";
    for (int i = 1; i < 48; ++i) zeros += ",0";
    EXPECT_EQ(ui::clipboard::GetText(), zeros);
    ui::clipboard::SetText("3,3,3");
    view->PasteTOUPeriods();
    EXPECT_EQ(summer->TOUPeriod(0, 0), 0);
    std::string map;
    for (int i = 0; i < 48; ++i) {
        if (i) map += ',';
        map += i < 24 ? '2' : '1';
    }
    ui::clipboard::SetText(map);
    view->PasteTOUPeriods();
    EXPECT_EQ(summer->TOUPeriod(5, 0), 2);
    EXPECT_EQ(summer->TOUPeriod(5, 1), 1);
}

TEST_F(TOUView, TheSeasonFileIsWrittenOnlyWhenChanged) {
    ui::Unload(view);
    view = nullptr;
    EXPECT_FALSE(std::filesystem::exists(curtailment::SeasonFile()));
    view = ui::Load<frmViewTOU>();
    summer->TOUPeriod(1, 1, 2);
    ui::Unload(view);
    view = nullptr;
    std::string path = curtailment::SeasonFile();
    CollectionRef read = modSeason::ReadSeasonFile(path);
    ASSERT_EQ(read->Count(), 2);
    EXPECT_EQ(read->Item(1).As<clsSeason>()->TOUPeriod(1, 1), 2);
}

// Hovering a bar names its season and period and reads out its value in the
// profile's units, with marker lines through it; outside the plot both go.
TEST_F(TOUView, HoveringABarReadsItOut) {
    auto block = Season("Outage", clsSeason::DateBlock, DateSerial(2005, 6, 10), DateSerial(2005, 6, 12));
    appCalendar().Seasons->Add(Variant(block));
    view->resize(900, 700);
    view->chtTOU->resize(800, 500);
    struct Case {
        int32_t graph;
        int point;
        std::string time, value;
    } cases[] = {
        {0, 2, "Summer 2005, Off Peak", "5.000kW"},
        {1, 2, "Summer 2005, Off Peak", "840.0kWh"},
        {1, 3, "Outage, Off Peak", "84.00kWh"},
        {2, 1, "Winter 2004, Off Peak", "100.0%"},
        {3, 2, "Summer 2005, Off Peak", ""},  // the grid's load factor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.graph);
        view->setGraphValue(c.graph);
        view->UpdateData(modMain::Document().Profiles);
        ASSERT_EQ(view->Points().size(), 3u);
        const auto& g = view->chtTOU->ChartGroups(1);
        long x = 0, y = 0;
        g.DataCoordToCoord(g.Data().X(1, c.point), g.Data().Y(1, c.point) / 2, x, y);
        viewtest::host().statusTexts.clear();
        SendMouse(view->chtTOU, QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoButton);
        const std::string value = c.value.empty() ? view->flxSummary->TextMatrix(8, 2) : c.value;
        const std::vector<std::string> expected = {"TIME=" + c.time, "VALUE=" + value,
                                                   "INFO=" + modLoadshape::ProfileLabel(*a, true)};
        EXPECT_EQ(viewtest::host().statusTexts, expected);
        const auto& area = view->chtTOU->ChartArea();
        EXPECT_TRUE(area.Markers("X").IsShowing());
        EXPECT_TRUE(area.Markers("Y").IsShowing());
        EXPECT_EQ(area.Markers("X").Value(), c.point - 1);
    }
    // With a button held nothing is read out.
    viewtest::host().statusTexts.clear();
    const auto& g = view->chtTOU->ChartGroups(1);
    long x = 0, y = 0;
    g.DataCoordToCoord(g.Data().X(1, 2), g.Data().Y(1, 2) / 2, x, y);
    SendMouse(view->chtTOU, QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(viewtest::host().statusTexts.empty());
    // Outside the plot: markers hidden, panels cleared.
    SendMouse(view->chtTOU, QEvent::MouseMove, 2, 2, Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(view->chtTOU->ChartArea().Markers("X").IsShowing());
    ASSERT_FALSE(viewtest::host().statusTexts.empty());
    EXPECT_EQ(viewtest::host().statusTexts.back(), "INFO=");
    // No visible profile: no read-out at all.
    a->Visible(false);
    viewtest::host().statusTexts.clear();
    SendMouse(view->chtTOU, QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(viewtest::host().statusTexts.empty());
}

// Letting go of the right button over the chart, the summary or a period grid
// asks for the popup menu with that control as its source; the left one does not.
TEST_F(TOUView, TheRightButtonAsksForThePopupMenu) {
    struct Case {
        QWidget* target;
        QWidget* source;
    } cases[] = {
        {view->chtTOU, view->chtTOU},
        {view->flxSummary->viewport(), view->flxSummary},
        {view->picTOU[0], view->picTOU[0]},
        {view->picTOU[1], view->picTOU[1]},
    };
    int popups = viewtest::host().popups;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source->objectName().toStdString());
        SendMouse(c.target, QEvent::MouseButtonRelease, 5, 5, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(viewtest::host().popups, popups);
        SendMouse(c.target, QEvent::MouseButtonRelease, 5, 5, Qt::RightButton, Qt::NoButton);
        EXPECT_EQ(viewtest::host().popups, ++popups);
        EXPECT_EQ(modMain::PopupSource(), c.source);
    }
}

// The season's limits are picked on the toolbar, between the season buttons
// and the chart value; without a profile they are disabled.
TEST_F(TOUView, TheDatePickersSitOnTheToolbar) {
    {
        frmViewTOU fresh;
        for (QDateTimeEdit* picker : fresh.seasons->dtpSeasonDate)
            EXPECT_EQ(picker->displayFormat().toStdString(), "MMMM dd");
    }
    ui::Toolbar* bar = view->tbToolbar;
    for (QDateTimeEdit* picker : view->seasons->dtpSeasonDate) {
        EXPECT_TRUE(bar->isAncestorOf(picker));
        EXPECT_FALSE(view->seasons->isAncestorOf(picker));
    }
    EXPECT_TRUE(bar->isAncestorOf(view->cboGraphValue));
    std::vector<std::string> labels;
    for (QLabel* l : view->vsToolbar[0]->findChildren<QLabel*>()) labels.push_back(l->text().toStdString());
    EXPECT_EQ(labels, (std::vector<std::string>{"Season Begins:", "Ends:"}));
    // In toolbar order: the season buttons, the pickers, the chart value, the pane toggles.
    std::vector<std::string> order;
    for (QAction* action : bar->actions()) {
        if (QWidget* w = bar->widgetForAction(action); w && !action->objectName().size())
            order.push_back(w->objectName().toStdString());
        else
            order.push_back(action->objectName().toStdString());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"COPY", "PASTE", "RENAME", "vsToolbar0", "vsToolbar1", "SHOWOPTIONS",
                                               "SHOWSEASONS"}));
    // A standard season: its start moves, its end follows the next season's start.
    EXPECT_TRUE(view->seasons->dtpSeasonDate[0]->isEnabled());
    EXPECT_FALSE(view->seasons->dtpSeasonDate[1]->isEnabled());
    curtailment::SetPickerValue(view->seasons->dtpSeasonDate[0], DateSerial(1980, 5, 15));
    EXPECT_EQ(summer->StartDate(), DateSerial(1980, 5, 15));
    EXPECT_EQ(winter->EndDate(), DateSerial(1980, 5, 14));
    EXPECT_TRUE(view->tmrUpdateDisplay->isActive());
    // No open profile: the pickers and the chart value are disabled.
    modMain::ResetDocument();
    view->UpdateToolbar();
    EXPECT_FALSE(view->seasons->dtpSeasonDate[0]->isEnabled());
    EXPECT_FALSE(view->cboGraphValue->isEnabled());
}

TEST_F(TOUView, TheToolbarShowsImagesAndThePaneSwitchesTheirState) {
    ui::Toolbar& bar = *view->tbToolbar;
    for (const char* key : {"COPY", "PASTE", "RENAME"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(bar.ButtonImage(bar.ButtonIndex(key)), key);
        EXPECT_FALSE(bar.Action(key)->icon().isNull());
        EXPECT_EQ(bar.Action(key)->text().toStdString(), "");
    }
    curtailtest::expectPaneSwitches(
        bar,
        {{"SHOWOPTIONS", true, "HIDEOPTIONS", "Hide TOU Options"},
         {"SHOWOPTIONS", false, "SHOWOPTIONS", "Show TOU Options"},
         {"SHOWSEASONS", true, "HIDESEASONS", "Hide Seasons"},
         {"SHOWSEASONS", false, "SHOWSEASONS", "Show Seasons"},
         {"SHOWSEASONS", true, "HIDESEASONS", "Hide Seasons"}},
        [&](const std::string& key) { return key == "SHOWOPTIONS" ? view->ShowOptions() : view->ShowSeasons(); },
        [&](const std::string& key) { bar.Action(key)->trigger(); });
}

// The panes show and hide through the pane animation, in steps while the
// document holds fewer than 50 profiles and at once from 50; the options pane
// comes back 2520 twips high, the seasons pane at the share it had.
TEST_F(TOUView, ThePanesAnimateUnderFiftyProfiles) {
    curtailtest::expectPanesAnimateUnderFiftyProfiles(
        {view, view->vsMain, view->vsTop, "SHOWOPTIONS", view->vsTOUPeriods, 2520, "SHOWSEASONS", view->seasons},
        [&](const std::string& key) { view->tbToolbar->Action(key)->trigger(); });
}

// A season moved to start on 29 February leaves the one before it ending on
// the 28th, also while the seasons carry the year of a lookup elsewhere; the
// file written on close keeps both limits.
TEST_F(TOUView, ALeapDayStartEndsThePreviousSeasonOnThe28th) {
    summer->Year(2005);
    winter->Year(2005);
    view->seasons->lstSeasons[0]->setListIndex(0);  // Summer, the first of the set
    view->seasons->lstSeasons_Click(0);
    curtailment::SetPickerValue(view->seasons->dtpSeasonDate[0], DateSerial(1980, 2, 29));
    summer->Year(0);
    winter->Year(0);
    EXPECT_EQ(summer->StartDate(), DateSerial(1980, 2, 29));
    EXPECT_EQ(winter->EndDate(), DateSerial(1980, 2, 28));
    EXPECT_EQ(view->seasons->lstSeasons[0]->List(1), "Winter (October 1 thru February 28)");
    winter->Year(2007);  // into a leap year
    EXPECT_EQ(winter->EndDate(), DateSerial(2008, 2, 28));
    summer->Year(2008);
    EXPECT_EQ(summer->StartDate(), DateSerial(2008, 2, 29));
    summer->Year(2007);
    ui::Unload(view);
    view = nullptr;
    std::string path = curtailment::SeasonFile();
    CollectionRef read = modSeason::ReadSeasonFile(path);
    ASSERT_EQ(read->Count(), 2);
    EXPECT_EQ(read->Item(1).As<clsSeason>()->StartDate(), DateSerial(1980, 2, 29));
    EXPECT_EQ(read->Item(2).As<clsSeason>()->EndDate(), DateSerial(1980, 2, 28));
}

// The summary grid and the hover read-out follow Display Digits.
TEST_F(TOUView, TheSummaryAndTheReadOutShowTheDisplayDigits) {
    analysisSettings().DisplayDigits = 0;
    view->resize(900, 700);
    view->chtTOU->resize(800, 500);
    view->setGraphValue(0);
    view->UpdateData(modMain::Document().Profiles);
    const auto& g = *view->flxSummary;
    EXPECT_EQ(g.TextMatrix(5, 2), "840");
    EXPECT_EQ(g.TextMatrix(6, 6), "100%");
    EXPECT_EQ(g.TextMatrix(7, 2), "5");
    const auto& group = view->chtTOU->ChartGroups(1);
    long x = 0, y = 0;
    group.DataCoordToCoord(group.Data().X(1, 2), group.Data().Y(1, 2) / 2, x, y);
    viewtest::host().statusTexts.clear();
    SendMouse(view->chtTOU, QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoButton);
    analysisSettings().DisplayDigits = -1;
    ASSERT_GE(viewtest::host().statusTexts.size(), 2u);
    EXPECT_EQ(viewtest::host().statusTexts[1], "VALUE=5kW");
}

// A season file that cannot be written on close is said; the user may try
// again, save the seasons in another file, close without them, or keep the view.
TEST_F(TOUView, AFailedWriteOnCloseIsSaidAndKeepsTheEdits) {
    const std::string blocked = dir + "/no such folder/seasons.txt";
    curtailment::SetSeasonFile(blocked);
    summer->TOUPeriod(1, 1, 2);
    // Retry fails again; Cancel, then Cancel: the view stays open with the edits.
    prompts.answerMsgBox(ui::mb::Retry);
    prompts.answerMsgBox(ui::mb::Cancel);
    prompts.answerMsgBox(ui::mb::Cancel);
    EXPECT_FALSE(ui::Unload(view));
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 3);
    EXPECT_NE(prompts.shown()[0].text.find("\"" + blocked + "\" could not be written"), std::string::npos)
        << prompts.shown()[0].text;
    EXPECT_EQ(prompts.shown()[0].style, ui::mb::RetryCancel | ui::mb::Exclamation);
    EXPECT_EQ(summer->TOUPeriod(1, 1), 2);
    EXPECT_EQ(appCalendar().Seasons->Item(1).As<clsSeason>(), summer);
    // Saved in another file: the view closes and that file is the season file now.
    const std::string elsewhere = dir + "/elsewhere.txt";
    curtailmenttest::SaveElsewhereOnClose(prompts, view, elsewhere);
    EXPECT_EQ(curtailment::SeasonFile(), elsewhere);
    std::string path = elsewhere;
    CollectionRef read = modSeason::ReadSeasonFile(path);
    ASSERT_EQ(read->Count(), 2);
    EXPECT_EQ(read->Item(1).As<clsSeason>()->TOUPeriod(1, 1), 2);
    // Closing without saving is the user's choice.
    curtailment::SetSeasonFile(blocked);
    view = ui::Load<frmViewTOU>();
    summer->TOUPeriod(2, 1, 3);
    prompts.answerMsgBox(ui::mb::Cancel);
    prompts.answerMsgBox(ui::mb::No);
    EXPECT_TRUE(ui::Unload(view));
    view = nullptr;
    EXPECT_FALSE(std::filesystem::exists(blocked));
}

// An import gone wrong: values up to 1.5e300 among the ordinary ones. The
// chart's value labels stay a dozen characters wide and its plot keeps its
// room, for demand and for energy.
TEST_F(TOUView, HugeValuesLeaveThePlotItsRoom) {
    const double wild[] = {1.5e300, -7.25e299, 3.3e150, 12345678901234567890.0};
    for (int32_t i = 5, k = 0; i <= a->NumPoints(true, true); i += 37, ++k) a->Data(i, -2, true, wild[k % 4]);
    view->resize(900, 700);
    view->show();
    for (int32_t graph : {0, 1}) {
        SCOPED_TRACE(graph);
        view->setGraphValue(graph);
        view->UpdateData(modMain::Document().Profiles);
        QApplication::processEvents();
        ASSERT_GT(view->chtTOU->ChartArea().Axes(2).DataMax(), 1e299);
        charttest::ExpectRoomForThePlot(*view->chtTOU);
    }
    view->hide();
}
