// The time-of-use view over a document: season points and the summary grid,
// painting a period map (one delayed recalculation of that season only), the
// period maps through the clipboard, and the season file written on close.
#include <gtest/gtest.h>

#include <QTimer>
#include <filesystem>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/core/AppCalendar.h"
#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include "app/curtailment/CalendarLists.h"
#include "app/curtailment/SeasonListPane.h"
#include "app/curtailment/frmViewTOU.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/model/modSeason.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ScriptedPrompts.h"

using oledate::DateSerial;

namespace {

clsSeasonRef Season(const std::string& name, int type, double start, double end) {
    auto s = std::make_shared<clsSeason>();
    s->SeasonType(type);
    s->Name(name);
    s->StartDate(start);
    s->EndDate(end);
    return s;
}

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

TEST_F(TOUView, PaintingRecalculatesThatSeasonOnceAfterTheWait) {
    view->seasons->lstSeasons[0]->setListIndex(1);  // Winter
    view->seasons->lstSeasons_Click(0);
    ASSERT_EQ(view->seasons->SelectedSeason(), winter);
    // Hour 12 (X 1170 + 12 x 120) in the top row (On Peak) of the weekday grid.
    EXPECT_FALSE(view->picTOU[0]->PaintAt(2, 1170 + 12 * 120, 480));  // the right button paints nothing
    EXPECT_FALSE(view->picTOU[0]->PaintAt(1, 4036, 480));
    EXPECT_TRUE(view->picTOU[0]->PaintAt(1, 1170 + 12 * 120, 480));
    EXPECT_TRUE(view->picTOU[0]->PaintAt(1, 4035, 945));  // hour 23, Off Peak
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
