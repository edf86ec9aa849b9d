// The curtailment view over a document: the event list on the program's
// events, navigation that never moves an event, the results grids, the stored
// options and the sample-rate message.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QSpinBox>
#include <QTabWidget>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/core/AppCalendar.h"
#include "app/core/clsCurtailment.h"
#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include "app/curtailment/EditorControls.h"
#include "app/curtailment/SpecificDates.h"
#include "app/curtailment/frmViewCurtailment.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/Toolbar.h"

using oledate::DateSerial;
using oledate::TimeSerial;

namespace {

clsLoadshapeRef Profile(const std::string& title, int rate, double value) {
    auto u = std::make_shared<clsUnit>();
    u->Name = u->DemandUnit = "kW";
    u->ConsumptionUnit = "kWh";
    u->DemandSampleRate = 3600;
    u->IsDemand = u->IsConsumable = true;
    auto ls = std::make_shared<clsLoadshape>();
    ls->Title1 = title;
    ls->TimeZone(modTimeZone::LoadTimeZone("Eastern Standard Time"));
    ls->Units(u);
    ls->SampleRate(rate);
    const double first = DateSerial(2005, 7, 1);
    ls->StartTime(first + rate / 86400.0);
    for (int i = 1;; ++i) {
        ls->AppendData(value);
        if (ls->SampleTime(i) >= first + 31) break;
    }
    return ls;
}

clsCurtailmentRef Event(double date, double start, double end) {
    auto c = std::make_shared<clsCurtailment>();
    c->CurtailmentDate(date);
    c->StartTime(start);
    c->EndTime(end);
    return c;
}

class CurtailmentView : public ::testing::Test {
protected:
    void SetUp() override {
        Locale::SetCurrent("en_US");
        viewtest::freshDocument();
        saved = appCalendar();
        appCalendar().Holidays = std::make_shared<Collection>();
        appCalendar().HolidayFlag = 0;
        appCalendar().CurtailmentFile = dir + "/none.txt";
        auto events = std::make_shared<Collection>();
        events->Add(Variant(Event(DateSerial(2005, 7, 20), TimeSerial(14, 0, 0), TimeSerial(18, 0, 0))));
        events->Add(Variant(Event(DateSerial(2005, 7, 22), TimeSerial(13, 0, 0), TimeSerial(15, 0, 0))));
        appCalendar().Curtailments = events;
        modRegistry::DeleteRegKeyTree("", "CurtailmentSettings");
        modRegistry::SaveRegSetting("", "CurtailmentSettings", "CurtailmentDate", Variant(std::string("2005-07-20")));
        a = Profile("A", 900, 100);
        modMain::AddProfiles(ProfileSet{a});
        a->Selected(true);
        view = ui::Load<frmViewCurtailment>();
    }
    void TearDown() override {
        ui::Unload(view);
        modMain::ResetDocument();
        appCalendar() = saved;
        Locale::SetCurrent("");
    }
    AppCalendar saved;
    std::string dir = "/nonexistent";
    clsLoadshapeRef a;
    frmViewCurtailment* view = nullptr;
    ui::ScriptedPrompts prompts;
};

}  // namespace

TEST_F(CurtailmentView, OpensOnTheStoredDayWithItsEvent) {
    EXPECT_EQ(view->CurtailmentDate(), DateSerial(2005, 7, 20));
    EXPECT_EQ(view->lstCurtailments->ListIndex(), 0);
    const auto p = view->Period();
    EXPECT_EQ(p.PointsPerDay, 96);
    EXPECT_EQ(p.StartIndex, 57);
    EXPECT_EQ(p.EndIndex, 72);
    EXPECT_EQ(view->flxSummary->TextMatrix(0, 0), "Curtailment Date");
    EXPECT_EQ(view->flxSummary->TextMatrix(1, 1), "2:00:00 PM");
    EXPECT_EQ(view->flxDetails->Rows(), 97);
    // A flat profile and ten previous weekdays: the baseline equals the load.
    EXPECT_EQ(view->Results().AveragedDates.size(), 10u);
    EXPECT_DOUBLE_EQ(view->Results().BaselineValues[60], 100);
    EXPECT_EQ(view->chtCurtailment->ChartGroups(2).SeriesDisplay(1), chart::display::Show);
}

TEST_F(CurtailmentView, NavigationNeverMovesAnEvent) {
    view->tbToolbar_ButtonClick("NEXT");  // 21 July: no event
    EXPECT_EQ(view->lstCurtailments->ListIndex(), -1);
    EXPECT_EQ(curtailment::PickerValue(view->dtpCurtailmentTime[0]) -
                  std::floor(curtailment::PickerValue(view->dtpCurtailmentTime[0])),
              TimeSerial(14, 0, 0));
    EXPECT_EQ(view->chtCurtailment->ChartGroups(2).SeriesDisplay(1), chart::display::Hide);
    view->tbToolbar_ButtonClick("NEXT");  // 22 July: the second event and its times
    EXPECT_EQ(view->lstCurtailments->ListIndex(), 1);
    EXPECT_EQ(view->Period().StartIndex, 53);
    const auto& events = *appCalendar().Curtailments;
    EXPECT_EQ(events.Item(1).As<clsCurtailment>()->CurtailmentDate(), DateSerial(2005, 7, 20));
    EXPECT_EQ(events.Item(2).As<clsCurtailment>()->CurtailmentDate(), DateSerial(2005, 7, 22));
    // The user's own edit moves the selected event.
    curtailment::SetPickerValue(view->dtpCurtailmentTime[1], TimeSerial(16, 0, 0));
    EXPECT_EQ(events.Item(2).As<clsCurtailment>()->EndTime(), TimeSerial(16, 0, 0));
}

TEST_F(CurtailmentView, RowsFollowAReplacedEventList) {
    auto replaced = std::make_shared<Collection>();
    replaced->Add(Variant(Event(DateSerial(2005, 7, 25), 0.5, 0.75)));
    appCalendar().Curtailments = replaced;
    view->UpdateData(modMain::Document().Profiles);
    ASSERT_EQ(view->lstCurtailments->ListCount(), 1);
    view->picRemove_Click();  // nothing selected: nothing removed
    EXPECT_EQ(replaced->Count(), 1);
    view->lstCurtailments->setListIndex(0);
    view->lstCurtailments_Click();
    EXPECT_EQ(view->CurtailmentDate(), DateSerial(2005, 7, 25));
    view->picRemove_Click();
    EXPECT_EQ(replaced->Count(), 0);
    EXPECT_EQ(view->lstCurtailments->ListCount(), 0);
}

TEST_F(CurtailmentView, OptionsAreStoredAndReadBack) {
    view->setForecastingMethod(curtailment::fmFlat);
    view->updnAverageDays->setValue(7);
    view->chkErrorCorrect->setChecked(false);
    ui::Unload(view);
    EXPECT_EQ(modRegistry::GetRegSetting("", "CurtailmentSettings", "AverageDayEndTime"), "24:00:00");
    EXPECT_EQ(modRegistry::GetRegSetting("", "CurtailmentSettings", "CurtailmentDate"), "2005-07-20");
    view = ui::Load<frmViewCurtailment>();
    EXPECT_EQ(view->ForecastingMethod(), curtailment::fmFlat);
    EXPECT_EQ(view->updnAverageDays->value(), 7);
    EXPECT_FALSE(view->chkErrorCorrect->isChecked());
    EXPECT_EQ(view->Options().AverageDayEndTime, 1.0);
}

TEST_F(CurtailmentView, RateMessageShowsOncePerOptionChange) {
    view->chkTrueupForecast->setChecked(false);  // the whole-day true-up would scale B onto A
    auto b = Profile("B", 1800, 120);
    modMain::AddProfiles(ProfileSet{b});
    view->cboForecastProfile->setCurrentIndex(2);  // B
    prompts.answerMsgBox(ui::mb::OK);
    view->setForecastingMethod(curtailment::fmSameDay);
    EXPECT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(view->AnalysisMethod(), 3);
    EXPECT_EQ(view->Period().PointsPerDay, 24);
    EXPECT_DOUBLE_EQ(view->Results().MaximumReduction, 20);
    view->UpdateDisplay(modMain::Document().Profiles);
    EXPECT_EQ(prompts.shown().size(), 1u);
}
