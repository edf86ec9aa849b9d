// The curtailment view over a document: the event list on the program's
// events, navigation that never moves an event, the results grids, the stored
// options, the sample-rate message, the pointer over the chart and grids, and
// the number boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTextCharFormat>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTimerEvent>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <map>

#include "app/chart/testing/RoomForThePlot.h"
#include "app/charttools/frmSetChartLabel.h"
#include "app/charttools/testing/ViewTestServices.h"
#include "app/core/modFormatting.h"
#include "app/core/AppCalendar.h"
#include "app/core/clsCurtailment.h"
#include "app/core/modRegistry.h"
#include "app/core/modCurtailment.h"
#include "app/core/modTimeZone.h"
#include "app/curtailment/EditorControls.h"
#include "app/curtailment/Registration.h"
#include "app/curtailment/frmEditHolidays.h"
#include "app/core/modDate.h"
#include "app/curtailment/SpecificDates.h"
#include "app/curtailment/frmViewCurtailment.h"
#include "app/curtailment/tests/PaneSwitches.h"
#include "app/curtailment/tests/SaveElsewhere.h"
#include "app/document/Protocols.h"
#include "app/document/modMain.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/Modal.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Twips.h"

using oledate::DateSerial;
using oledate::TimeSerial;

namespace {

// An empty kW profile in New York's zone.
clsLoadshapeRef Empty(const std::string& title, int rate) {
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
    return ls;
}

// A profile of July 2005; Dip, when given, answers the value of a sample time instead.
clsLoadshapeRef Profile(const std::string& title, int rate, double value,
                        const std::function<double(double)>& Dip = nullptr) {
    auto ls = Empty(title, rate);
    const double first = DateSerial(2005, 7, 1);
    ls->StartTime(first + rate / 86400.0);
    for (int i = 1;; ++i) {
        ls->AppendData(Dip ? Dip(first + i * rate / 86400.0) : value);
        if (ls->SampleTime(i) >= first + 31) break;
    }
    return ls;
}

// The tab-separated fields of the text on the clipboard.
std::vector<std::string> ClipboardFields() {
    std::vector<std::string> fields(1);
    for (char c : ui::clipboard::GetText()) {
        if (c == '\t') fields.emplace_back();
        else fields.back() += c;
    }
    return fields;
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
        dir = testing_home::makeTempDir("curtailment");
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
    std::string dir;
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

namespace {

// An hourly profile of 2025 whose stamps mark the ends (last stamp 1 January
// 2026 00:00) or the beginnings (last 31 December 23:00) of their hours;
// MissingFrom, when given, leaves the samples from that day on missing.
clsLoadshapeRef YearProfile(int32_t measurement, double MissingFrom = 0) {
    auto ls = Empty("Y", 3600);
    ls->MeasurementType(measurement);
    const double first = DateSerial(2025, 1, 1) + (measurement == MeasurementTypeCode::EndOfInterval ? 1 / 24.0 : 0);
    ls->StartTime(first);
    for (int i = 0; i < 365 * 24; ++i)
        ls->AppendData(MissingFrom != 0 && first + i / 24.0 >= MissingFrom + 1 / 48.0 ? MISSING_VALUE : 100);
    return ls;
}

}  // namespace

// Without a stored day the profile covers, the view opens on the profile's
// last day with data, whichever end of its hours a stamp marks.
TEST_F(CurtailmentView, OpensOnTheLastDayWithData) {
    struct Case {
        const char* name;
        int32_t measurement;
        const char* stored;  // nullptr: none
        double missingFrom;
        double expected;
    } cases[] = {
        {"ending, nothing stored", MeasurementTypeCode::EndOfInterval, nullptr, 0, DateSerial(2025, 12, 31)},
        {"ending, stored after", MeasurementTypeCode::EndOfInterval, "2026-01-01", 0, DateSerial(2025, 12, 31)},
        {"ending, stored first day", MeasurementTypeCode::EndOfInterval, "2025-01-01", 0, DateSerial(2025, 1, 1)},
        {"beginning, nothing stored", MeasurementTypeCode::BeginningOfInterval, nullptr, 0, DateSerial(2025, 12, 31)},
        {"ending, empty December", MeasurementTypeCode::EndOfInterval, nullptr, DateSerial(2025, 12, 1),
         DateSerial(2025, 11, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Unload(view);
        view = nullptr;
        modMain::ResetDocument();
        modRegistry::DeleteRegKeyTree("", "CurtailmentSettings");
        if (c.stored)
            modRegistry::SaveRegSetting("", "CurtailmentSettings", "CurtailmentDate", Variant(std::string(c.stored)));
        clsLoadshapeRef y = YearProfile(c.measurement, c.missingFrom);
        modMain::AddProfiles(ProfileSet{y});
        y->Selected(true);
        view = ui::Load<frmViewCurtailment>();
        EXPECT_EQ(view->CurtailmentDate(), c.expected);
        EXPECT_EQ(view->chtCurtailment->ChartArea().Axes(1).Title().Text().find("2026"), std::string::npos)
            << view->chtCurtailment->ChartArea().Axes(1).Title().Text();
    }
}

// The X axis names the analysed period; a time of exactly 12:00 AM leaves its
// place in the title empty.
TEST_F(CurtailmentView, AxisTitleLeavesMidnightTimesEmpty) {
    view->tbToolbar_ButtonClick("NEXT");  // 21 July: no event, the times stay
    const std::string day = modFormatting::FormatDateTimeText(Variant::Date(DateSerial(2005, 7, 21)), 1, 0, "");
    const auto title = [&] { return view->chtCurtailment->ChartArea().Axes(1).Title().Text(); };
    const std::string two = modFormatting::FormatDateTimeText(Variant::Date(TimeSerial(14, 0, 0)), 3, 0, "");
    EXPECT_EQ(title(), day + " " + two + " to " +
                           modFormatting::FormatDateTimeText(Variant::Date(TimeSerial(18, 0, 0)), 3, 0, ""));
    curtailment::SetPickerValue(view->dtpCurtailmentTime[1], 0);
    EXPECT_EQ(title(), day + " " + two + " to ");
    curtailment::SetPickerValue(view->dtpCurtailmentTime[0], 0);
    EXPECT_EQ(title(), day + "  to ");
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

// The controls take the options table's defaults and whole range: with only
// the day stored, every option reads its default and the calculation gets them.
TEST_F(CurtailmentView, ControlsHoldTheOptionsTablesDefaultsAndRanges) {
    using namespace curtailment;
    const double today = modDate::Today();
    BaselineOptions expected;
    for (const OptionSpec& spec : StoredOptions()) {
        SetField(expected, spec, DefaultValue(spec, today));
        if (spec.LoadsApart) continue;
        SCOPED_TRACE(spec.Key);
        const OptionAccess& control = view->StoredOptionAccess(spec);
        EXPECT_EQ(StoredText(spec, control.get()), StoredText(spec, DefaultValue(spec, today)));
        if (spec.Kind != OptionKind::Code && spec.Kind != OptionKind::Count) continue;
        for (int32_t v : {spec.Max, spec.Min}) {
            control.set(v);
            EXPECT_EQ(control.get(), v);
        }
        control.set(spec.Default);
    }
    const BaselineOptions o = view->Options();
    EXPECT_EQ(o.AverageLimit, expected.AverageLimit);
    EXPECT_EQ(o.AverageDays, expected.AverageDays);
    EXPECT_EQ(o.AverageDayType, expected.AverageDayType);
    EXPECT_EQ(o.AverageDayTimeMethod, expected.AverageDayTimeMethod);
    EXPECT_EQ(o.TrueupForecast, expected.TrueupForecast);
    EXPECT_EQ(o.ErrorCorrect, expected.ErrorCorrect);
    EXPECT_EQ(o.NYISOWeatherTrueup, expected.NYISOWeatherTrueup);
    EXPECT_EQ(o.TrueupEndTime, expected.TrueupEndTime);
    EXPECT_EQ(o.AverageStartDate, expected.AverageStartDate);
    EXPECT_EQ(o.EnergyIncentive, expected.EnergyIncentive);
}

TEST_F(CurtailmentView, AStoredOptionThatDoesNotReadOpensAtItsDefault) {
    ui::Unload(view);
    for (const auto& [key, text] : {std::pair<const char*, const char*>{"AverageStartDate", "2005-02-30"},
                                    {"AverageLimit", "lots"}, {"ErrorCorrect", "perhaps"}, {"TrueupEndTime", "later"}})
        modRegistry::SaveRegSetting("", "CurtailmentSettings", key, Variant(std::string(text)));
    view = ui::Load<frmViewCurtailment>();
    const curtailment::BaselineOptions o = view->Options();
    EXPECT_EQ(o.AverageStartDate, modDate::Today());
    EXPECT_EQ(o.AverageLimit, 30);
    EXPECT_TRUE(o.ErrorCorrect);
    EXPECT_EQ(o.TrueupEndTime, 1.0);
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

TEST_F(CurtailmentView, ResultGridsAlignTheirColumnsAndDateTheIntervals) {
    using namespace grid::align;
    const grid::FlexGrid& summary = *view->flxSummary;
    EXPECT_EQ(summary.ColAlignment(0), CenterCenter);
    EXPECT_EQ(summary.ColAlignment(1), LeftCenter);
    const grid::FlexGrid& details = *view->flxDetails;
    for (int c = 0; c < 7; ++c) EXPECT_EQ(details.FixedAlignment(c), CenterCenter) << c;
    EXPECT_EQ(details.ColAlignment(0), CenterCenter);
    EXPECT_EQ(details.TextMatrix(0, 0), "Interval Ending");
    // Interval ends as general date-times; midnight of the next day shows the date alone.
    EXPECT_EQ(details.TextMatrix(1, 0), "7/20/2005 12:15:00 AM");
    EXPECT_EQ(details.TextMatrix(57, 0), "7/20/2005 2:15:00 PM");
    EXPECT_EQ(details.TextMatrix(96, 0), "7/21/2005");
    const grid::FlexGrid& days = *view->flxDays;
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(days.ColAlignment(c), CenterCenter) << c;
        EXPECT_EQ(days.FixedAlignment(c), CenterCenter) << c;
    }
    EXPECT_EQ(days.TextMatrix(0, 0), "Averaged Dates");
    EXPECT_EQ(days.TextMatrix(1, 0), "7/19/2005");

    // Hourly grouping: 24 intervals ending on the whole hours.
    view->setAnalysisMethod(1);
    view->UpdateDisplay(modMain::Document().Profiles);
    ASSERT_EQ(details.Rows(), 25);
    EXPECT_EQ(details.TextMatrix(1, 0), "7/20/2005 1:00:00 AM");
    EXPECT_EQ(details.TextMatrix(15, 0), "7/20/2005 3:00:00 PM");
    EXPECT_EQ(details.TextMatrix(24, 0), "7/21/2005");
    EXPECT_EQ(details.ColAlignment(0), CenterCenter);
}

TEST_F(CurtailmentView, GridsAreEmptiedOnlyWithoutAChosenEvent) {
    view->UpdateGrids();  // the 20 July event is chosen
    EXPECT_EQ(view->flxDetails->Rows(), 97);
    EXPECT_EQ(view->flxSummary->Rows(), 12);
    view->tbToolbar_ButtonClick("NEXT");  // no event on 21 July; the calculation fills the grids again
    ASSERT_EQ(view->lstCurtailments->ListIndex(), -1);
    EXPECT_EQ(view->flxDetails->Rows(), 97);
    view->UpdateGrids();
    for (const grid::FlexGrid* g : {view->flxSummary, view->flxDetails, view->flxDays}) {
        EXPECT_EQ(g->Rows(), 0) << g->objectName().toStdString();
        EXPECT_EQ(g->Cols(), 0) << g->objectName().toStdString();
    }
}

TEST_F(CurtailmentView, EachCalculationSetsUpTheAxes) {
    auto& area = view->chtCurtailment->ChartArea();
    for (int a = 1; a <= 3; ++a) {
        area.Axes(a).SetAnnotationMethod(chart::annotation::ValueLabels);
        area.Axes(a).SetNumberFormat(chart::numberformat::Percent);
    }
    view->UpdateDisplay(modMain::Document().Profiles);
    const auto& x = area.Axes(1);
    EXPECT_EQ(x.AnnotationMethod(), chart::annotation::TimeLabels);
    EXPECT_EQ(x.TimeScale().Base(), 29221);
    EXPECT_EQ(x.TimeScale().Unit(), chart::timeunit::Seconds);
    EXPECT_EQ(x.TimeScale().Format(), "%I%p");
    EXPECT_EQ(area.Axes(2).AnnotationMethod(), chart::annotation::Values);
    EXPECT_EQ(area.Axes(3).AnnotationMethod(), chart::annotation::Values);
    for (int a = 1; a <= 3; ++a) EXPECT_EQ(area.Axes(a).NumberFormat(), chart::numberformat::General) << a;
    EXPECT_EQ(view->chtCurtailment->ChartGroups(2).Data().NumSeries(), 2);
}

TEST_F(CurtailmentView, PaneSwitchesShowTheirStateOnTheToolbar) {
    ui::Toolbar& bar = *view->tbToolbar;
    for (const char* key : {"PREV", "NEXT", "COPY"}) EXPECT_EQ(bar.ButtonImage(bar.ButtonIndex(key)), key);
    curtailtest::expectPaneSwitches(
        bar,
        {{"SHOWDATES", true, "HIDEDATES", "Hide Curtailment Dates"},
         {"SHOWDATES", false, "SHOWDATES", "Show Curtailment Dates"},
         {"SHOWOPTIONS", true, "HIDEOPTIONS", "Hide Curtailment Options"},
         {"SHOWOPTIONS", false, "SHOWOPTIONS", "Show Curtailment Options"}},
        [&](const std::string& key) { return key == "SHOWDATES" ? view->ShowDates() : view->ShowOptions(); },
        [&](const std::string& key) { view->tbToolbar_ButtonClick(key); });
}

// The panes show and hide through the pane animation, in steps while the
// document holds fewer than 50 profiles and at once from 50; the options pane
// comes back 3435 twips high, or as high as its pages need where the font is
// larger (the tests' DejaVu Sans), the event list at the share it had.
TEST_F(CurtailmentView, ThePanesAnimateUnderFiftyProfiles) {
    const double needed = ui::TwipsFromPixels(view->tabSettings->minimumSizeHint().height());
    curtailtest::expectPanesAnimateUnderFiftyProfiles({view, view->vsMain, view->vsTop, "SHOWOPTIONS",
                                                       view->findChild<QWidget*>("scrOptions"),
                                                       std::max(3435.0, needed), "SHOWDATES", view->vsCurtailments},
        [&](const std::string& key) { view->tbToolbar_ButtonClick(key); });
}

// The words of each sentence come and go with the controls they join.
TEST_F(CurtailmentView, OptionSentencesShowOnlyTheirOwnWords) {
    const auto shown = [this](const QWidget* w) { return w->isVisibleTo(view->tabForecastingMethod->widget(0)); };
    view->cboAveragingMethod->setListIndex(0);  // "the previous" N days
    EXPECT_TRUE(shown(view->updnAverageDays));
    EXPECT_TRUE(shown(view->cboAverageDayType));
    for (const QWidget* w : std::initializer_list<const QWidget*>{
             view->lblOfThePrior, view->updnAverageLimit, view->lblFrom, view->dtpAverageTime[0],
             view->lblAverageTimeTo, view->dtpAverageTime[1], view->lblBasedOn, view->cboSimilarDayMethod,
             view->cboHighestDayMethod, view->lblOf, view->cboAverageDayProfile, view->lblDuring,
             view->cboAverageDayTimeMethod, view->dtpAverageDayTime[0], view->lblAverageDayTimeTo,
             view->dtpAverageDayTime[1]})
        EXPECT_FALSE(shown(w)) << w->objectName().toStdString();
    view->cboAveragingMethod->setListIndex(1);  // "all the" days from ... to ...
    EXPECT_FALSE(shown(view->updnAverageDays));
    for (const QWidget* w : std::initializer_list<const QWidget*>{view->lblFrom, view->dtpAverageTime[0],
                                                                  view->lblAverageTimeTo, view->dtpAverageTime[1]})
        EXPECT_TRUE(shown(w)) << w->objectName().toStdString();
    EXPECT_FALSE(shown(view->lblBasedOn));
    view->cboAverageDayTimeMethod->setListIndex(1);  // "the curtailment period"
    view->cboAveragingMethod->setListIndex(2);       // "the most similar" N "of the prior" M days
    for (const QWidget* w : std::initializer_list<const QWidget*>{
             view->updnAverageDays, view->lblOfThePrior, view->updnAverageLimit, view->lblBasedOn,
             view->cboSimilarDayMethod, view->lblOf, view->cboAverageDayProfile, view->lblDuring,
             view->cboAverageDayTimeMethod})
        EXPECT_TRUE(shown(w)) << w->objectName().toStdString();
    for (const QWidget* w : std::initializer_list<const QWidget*>{
             view->lblFrom, view->lblAverageTimeTo, view->cboHighestDayMethod, view->dtpAverageDayTime[0],
             view->lblAverageDayTimeTo, view->dtpAverageDayTime[1]})
        EXPECT_FALSE(shown(w)) << w->objectName().toStdString();
    view->cboAverageDayTimeMethod->setListIndex(0);  // "the hours of"
    EXPECT_TRUE(shown(view->lblAverageDayTimeTo));
    EXPECT_TRUE(shown(view->dtpAverageDayTime[1]));

    const QWidget* options = view->tabSettings->widget(1);
    view->cboTrueupTimeMethod->setListIndex(2);  // "the non-curtailment period"
    EXPECT_FALSE(view->lblTrueupTimeTo->isVisibleTo(options));
    view->cboTrueupTimeMethod->setListIndex(0);
    EXPECT_TRUE(view->lblTrueupTimeTo->isVisibleTo(options));
}

TEST_F(CurtailmentView, PagesCarryTheirTexts) {
    const auto texts = [](const QWidget* page) {
        std::vector<std::string> out;
        for (const QLabel* l : page->findChildren<QLabel*>()) out.push_back(l->text().toStdString());
        return out;
    };
    const auto has = [](const std::vector<std::string>& all, const std::string& text) {
        return std::find(all.begin(), all.end(), text) != all.end();
    };
    const auto same = texts(view->tabForecastingMethod->widget(3));
    EXPECT_TRUE(has(same, "Base the forecast on"));
    EXPECT_TRUE(has(same, "The actual demand is determined by the load of the selected profile (on the curtailment "
                          "day). The forecasted demand will be based on the actual demand of the  following loadshape "
                          "(on the curtailment day) with adjustments made for trueups if specified."));
    const auto options = texts(view->tabSettings->widget(1));
    for (const char* t : {"based upon the averages of the forecasted and actual loads", "during", "to",
                          "Group the analysis hourly by", "For average baselines use the"})
        EXPECT_TRUE(has(options, t)) << t;
}

TEST_F(CurtailmentView, ToolbarFollowsTheProfilesAndTheMethod) {
    ui::Toolbar& bar = *view->tbToolbar;
    const auto enabled = [this](const QWidget* w) { return w->isEnabledTo(view); };
    EXPECT_TRUE(bar.ButtonEnabled("PREV"));
    EXPECT_TRUE(bar.ButtonEnabled("NEXT"));
    EXPECT_FALSE(bar.ButtonEnabled("COPY"));  // only the NYISO method has a report
    EXPECT_TRUE(enabled(view->dtpCurtailmentDate));
    view->setForecastingMethod(curtailment::fmNYISO);
    EXPECT_TRUE(bar.ButtonEnabled("COPY"));

    // Profiles, none visible: the pickers go, the list stays.
    a->Visible(false);
    view->UpdateToolbar();
    EXPECT_FALSE(enabled(view->dtpCurtailmentDate));
    EXPECT_FALSE(enabled(view->dtpCurtailmentTime[0]));
    EXPECT_FALSE(enabled(view->dtpCurtailmentTime[1]));
    EXPECT_TRUE(enabled(view->lstCurtailments));
    EXPECT_TRUE(bar.ButtonEnabled("PREV"));

    // No profile: the list and the day commands go too; the pane switches stay.
    modMain::RemoveProfiles(ProfileSet{a});
    view->UpdateToolbar();
    EXPECT_FALSE(enabled(view->lstCurtailments));
    EXPECT_FALSE(enabled(view->picAdd));
    for (const char* key : {"PREV", "NEXT", "COPY"}) EXPECT_FALSE(bar.ButtonEnabled(key)) << key;
    for (const char* key : {"SHOWOPTIONS", "SHOWDATES"}) EXPECT_TRUE(bar.ButtonEnabled(key)) << key;
}

TEST_F(CurtailmentView, CopyPutsTheNYISOReportLineOnTheClipboard) {
    a->Title3 = "Plant 7";
    a->AccountNumber = "12-345";
    view->setForecastingMethod(curtailment::fmNYISO);
    prompts.answerMsgBox(ui::mb::OK);
    view->tbToolbar_ButtonClick("COPY");
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().text, "The curtailment summary has been copied to the clipboard.");
    EXPECT_EQ(prompts.last().title, "NYISO Info");
    EXPECT_EQ(prompts.last().style, ui::mb::OKOnly);
    const std::string line = ui::clipboard::GetText();
    std::vector<std::string> fields;
    for (size_t from = 0;;) {
        const size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) break;
        from = tab + 1;
    }
    const size_t dates = view->Results().NYISOCandidateDates.size();
    ASSERT_GT(dates, 0u);
    ASSERT_EQ(fields.size(), 3 + 2 * dates + 48);
    EXPECT_EQ(fields[0], "Plant 7");
    EXPECT_EQ(fields[1], "12-345");
    EXPECT_EQ(fields[2], "");
    // End-stamped data, an event from 2:00 PM to 6:00 PM: hours 15 to 18 of each block.
    for (size_t block = 0; block < 2; ++block)
        for (int h = 1; h <= 24; ++h)
            EXPECT_EQ(fields[3 + 2 * dates + block * 24 + static_cast<size_t>(h - 1)].empty(), h < 15 || h > 18)
                << block << " " << h;

    // Without a selected profile: the error, and the clipboard keeps what it held.
    a->Selected(false);
    ui::clipboard::SetText("kept");
    prompts.answerMsgBox(ui::mb::OK);
    EXPECT_FALSE(view->CopyNYISOReportInfo());
    EXPECT_EQ(prompts.last().text.rfind("Error #", 0), 0u) << prompts.last().text;
    EXPECT_NE(prompts.last().text.find(": "), std::string::npos);
    EXPECT_EQ(ui::clipboard::GetText(), "kept");
}

TEST_F(CurtailmentView, InformationButtonNamesTheManuals) {
    prompts.answerMsgBox(ui::mb::OK);
    view->cmdInfo->click();
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().text,
              "EDRP customer baseline calculation based on NYISO Emergency Demand Response Program Manual: Rev 6.1 "
              "- June 2010\r\nDADRP customer baseline calculation based on NYISO Day-Ahead Demand Response Program "
              "Manual: Rev - 07.25.2003");
    EXPECT_EQ(prompts.last().style, ui::mb::OKOnly | ui::mb::Information);
}

namespace {
int Calculations() {
    const auto& t = viewtest::host().progressTexts;
    return static_cast<int>(std::count(t.begin(), t.end(), std::string("Plotting...")));
}
}  // namespace

// Steps of a spinner wait for the user: a burst of them restarts a one-second
// wait, and one calculation follows its end. The timer's tick is delivered by
// hand, so the test does not depend on the clock.
TEST_F(CurtailmentView, SpinnerStepsRecalculateOnceAfterTheLast) {
    const int before = Calculations();
    for (int i = 0; i < 5; ++i) view->updnAverageDays->stepUp();
    EXPECT_EQ(Calculations(), before);
    ASSERT_TRUE(view->tmrCalculate->isActive());
    EXPECT_EQ(view->tmrCalculate->interval(), 1000);
    QTimerEvent tick(view->tmrCalculate->timerId());
    QCoreApplication::sendEvent(view->tmrCalculate, &tick);
    EXPECT_EQ(Calculations(), before + 1);
    EXPECT_FALSE(view->tmrCalculate->isActive());
    EXPECT_EQ(view->updnAverageDays->value(), 15);
}

// The options pane's own rules, driven through its controls: the error
// correction label, the true-up controls, the NYISO customer class, reduction
// and metering rules, the method pages and the specific dates.
TEST_F(CurtailmentView, OptionControlsFollowTheirRules) {
    for (const char* shown : {"-1%", "-2%", "-3%"}) {
        view->updnErrorCorrection->stepDown();
        EXPECT_EQ(view->updnErrorCorrection->text().toStdString(), shown);  // the box is its own label
    }
    view->chkTrueupForecast->setChecked(false);
    for (const QWidget* w : std::initializer_list<const QWidget*>{view->cboTrueupMethod, view->cboTrueupTimeMethod,
                                                                  view->dtpTrueupTime[0], view->dtpTrueupTime[1]})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(view->dtpTrueupTime[0]->isVisibleTo(view->tabSettings->widget(1)));

    view->tabForecastingMethod->setCurrentIndex(4);  // NYISO Method
    EXPECT_FALSE(view->tabSettings->isTabEnabled(1));
    EXPECT_FALSE(view->tabSettings->isTabEnabled(2));
    view->optNYISOReductionMethod[1]->setChecked(true);  // Local Generation Only
    EXPECT_TRUE(view->cboNYISOGenerationProfile->isEnabled());
    EXPECT_FALSE(view->chkNYISOWeatherTrueup->isEnabled());
    int before = Calculations();
    view->optNYISOCustomerClass[1]->setChecked(true);  // Day Ahead DRP
    EXPECT_EQ(Calculations(), before + 1);
    EXPECT_TRUE(view->optNYISOReductionMethod[0]->isChecked());
    EXPECT_FALSE(view->optNYISOReductionMethod[1]->isEnabled());
    EXPECT_FALSE(view->optNYISOReductionMethod[2]->isEnabled());
    for (QRadioButton* b : view->optNYISOMeteringMethod) EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(view->cboNYISOGenerationProfile->isEnabled());
    EXPECT_TRUE(view->chkNYISOWeatherTrueup->isEnabled());
    view->optNYISOCustomerClass[0]->setChecked(true);
    before = Calculations();
    view->optNYISOCustomerClass[1]->setChecked(true);  // Interruptible Load Only already
    EXPECT_EQ(Calculations(), before + 1);
    view->optNYISOCustomerClass[0]->setChecked(true);
    view->optNYISOReductionMethod[2]->setChecked(true);  // Interruptible Load AND Local Generation
    view->optNYISOMeteringMethod[1]->setChecked(true);   // 6.1b
    EXPECT_FALSE(view->cboNYISOGenerationProfile->isEnabled());
    view->optNYISOMeteringMethod[0]->setChecked(true);  // 6.1a
    EXPECT_TRUE(view->cboNYISOGenerationProfile->isEnabled());
    view->tabForecastingMethod->setCurrentIndex(0);
    EXPECT_TRUE(view->tabSettings->isTabEnabled(1));
    EXPECT_TRUE(view->tabSettings->isTabEnabled(2));

    view->cmdClearSpecificDates_Click();
    before = Calculations();
    view->cmdClearSpecificDates_Click();  // nothing to clear: still "0" and a calculation
    EXPECT_EQ(view->lblSpecificDays->text().toStdString(), "0");
    EXPECT_EQ(Calculations(), before + 1);
    const QDate day(2005, 7, 12);
    view->mvwSpecificDate_DblClick(DateSerial(2005, 7, 12));
    EXPECT_EQ(view->lblSpecificDays->text().toStdString(), "1");
    EXPECT_TRUE(view->mvwSpecificDate->dateTextFormat(day).font().bold());
    view->mvwSpecificDate_DblClick(DateSerial(2005, 7, 12));
    EXPECT_EQ(view->lblSpecificDays->text().toStdString(), "0");
    EXPECT_FALSE(view->mvwSpecificDate->dateTextFormat(day).font().bold());
}

TEST_F(CurtailmentView, HolidayEditorRecalculatesOnlyWhenAccepted) {
    curtailment::RegisterForms();
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        const int before = Calculations();
        uitest::whenModal([accept](QWidget* w) {
            auto* editor = dynamic_cast<frmEditHolidays*>(w);
            ASSERT_NE(editor, nullptr);
            (accept ? editor->cmdOK : editor->cmdCancel)->click();
        });
        view->cmdEditHolidays->click();
        EXPECT_EQ(Calculations(), before + (accept ? 1 : 0));
    }
}

TEST_F(CurtailmentView, SelectionRecalculatesOnlyForAnotherProfile) {
    int before = Calculations();
    view->UpdateSelection(modMain::Document().Profiles);
    EXPECT_EQ(Calculations(), before);
    view->UpdateDisplay(modMain::Document().Profiles);
    EXPECT_EQ(Calculations(), before + 1);
    auto b = Profile("B", 900, 80);
    modMain::AddProfiles(ProfileSet{b});
    a->Selected(false);
    b->Selected(true);
    before = Calculations();
    view->UpdateSelection(modMain::Document().Profiles);
    EXPECT_EQ(Calculations(), before + 1);
    EXPECT_DOUBLE_EQ(view->Results().ActualValues[0], 80);
}

TEST_F(CurtailmentView, ProfileChoicesFollowTheSelectionUnlessTheUserChoseAnother) {
    auto b = Profile("B", 900, 80), c = Profile("C", 900, 70);
    modMain::AddProfiles(ProfileSet{b, c});
    ui::ComboBox* lists[] = {view->cboAverageDayProfile, view->cboForecastProfile, view->cboNYISOGenerationProfile,
                             view->cboIncentiveProfile};
    for (ui::ComboBox* list : lists) EXPECT_EQ(view->ListProfile(*list), a.get()) << list->objectName().toStdString();
    // The user picks C on the averaging list.
    const int itemC = view->cboAverageDayProfile->findText(QString::fromStdString(modLoadshape::ProfileLabel(*c, true)));
    ASSERT_GE(itemC, 0);
    view->cboAverageDayProfile->setCurrentIndex(itemC);
    a->Selected(false);
    b->Selected(true);
    view->UpdateSelection(modMain::Document().Profiles);
    EXPECT_EQ(view->ListProfile(*view->cboAverageDayProfile), c.get());
    for (ui::ComboBox* list : {view->cboForecastProfile, view->cboNYISOGenerationProfile, view->cboIncentiveProfile}) {
        EXPECT_EQ(view->ListProfile(*list), b.get()) << list->objectName().toStdString();
        EXPECT_GE(list->currentIndex(), 0) << list->objectName().toStdString();
    }
}

TEST_F(CurtailmentView, RemovingTheLastEventResetsThePickersWithoutACalculation) {
    view->lstCurtailments->setListIndex(1);
    view->lstCurtailments_Click();
    view->picRemove_Click();  // the 22 July event; the row above is chosen
    ASSERT_EQ(view->lstCurtailments->ListCount(), 1);
    EXPECT_EQ(view->lstCurtailments->ListIndex(), 0);
    EXPECT_EQ(view->CurtailmentDate(), DateSerial(2005, 7, 20));
    const int before = Calculations();
    view->picRemove_Click();
    EXPECT_EQ(Calculations(), before);
    EXPECT_EQ(view->lstCurtailments->ListCount(), 0);
    EXPECT_EQ(appCalendar().Curtailments->Count(), 0);
    EXPECT_EQ(view->CurtailmentDate(), modDate::Today());
    EXPECT_EQ(curtailment::PickerValue(view->dtpCurtailmentTime[0]) -
                  std::floor(curtailment::PickerValue(view->dtpCurtailmentTime[0])),
              0);
    EXPECT_EQ(curtailment::PickerValue(view->dtpCurtailmentTime[1]) -
                  std::floor(curtailment::PickerValue(view->dtpCurtailmentTime[1])),
              0);
    EXPECT_FALSE(view->picRemove->isEnabled());
    // Adding an event for the shown day chooses it and calculates.
    view->picAdd_Click();
    EXPECT_EQ(Calculations(), before + 1);
    EXPECT_EQ(view->lstCurtailments->ListIndex(), 0);
    EXPECT_TRUE(view->picRemove->isEnabled());
}

namespace {

// The load drops to 60 during the 20 July event (2:00 PM to 6:00 PM), so the
// baseline and the actual load differ there.
double EventDip(double t) {
    const double day = DateSerial(2005, 7, 20);
    return t > day + TimeSerial(14, 0, 0) + 1e-9 && t <= day + TimeSerial(18, 0, 0) + 1e-9 ? 60 : 100;
}

class CurtailmentPointer : public CurtailmentView {
protected:
    void SetUp() override {
        CurtailmentView::SetUp();
        modMain::RemoveProfiles(ProfileSet{a});
        a = Profile("A", 900, 100, EventDip);
        modMain::AddProfiles(ProfileSet{a});
        a->Selected(true);
        view->resize(1000, 800);
        view->chtCurtailment->resize(800, 500);
        analysisSettings().DisplayDigits = 1;
        view->UpdateDisplay(modMain::Document().Profiles);
    }
    void TearDown() override {
        analysisSettings().DisplayDigits = -1;
        modMain::AddLabelMode(false);
        CurtailmentView::TearDown();
    }
    // The pointer position, in twips, of a point of chart group 1.
    std::pair<float, float> At(int series, int point) const {
        const auto& g = view->chtCurtailment->ChartGroups(1);
        long px = 0, py = 0;
        g.DataCoordToCoord(g.Data().X(series, point), g.Data().Y(series, point), px, py);
        return {static_cast<float>(px * ui::TwipsPerPixelX()), static_cast<float>(py * ui::TwipsPerPixelY())};
    }
    std::vector<std::string>& Status() { return viewtest::host().statusTexts; }
};

}  // namespace

TEST_F(CurtailmentPointer, HoverShowsTheCrosshairAndTheStatusOfTheCurveHit) {
    ASSERT_EQ(view->chtCurtailment->ChartGroups(1).SeriesLabels().Item(2).Text(), "Actual");
    // Interval 60 ends at 3:00 PM, inside the event: the actual load is 60.
    const auto [x, y] = At(2, 60);
    Status().clear();
    view->chtCurtailment_MouseMove(0, 0, x, y);
    ASSERT_EQ(Status().size(), 3u);
    EXPECT_EQ(Status()[0], "TIME=3:00:00 PM: Actual");
    EXPECT_EQ(Status()[1], "VALUE=60.0kW");
    EXPECT_EQ(Status()[2], "INFO=" + modLoadshape::ProfileLabel(*a, true));
    const auto& area = view->chtCurtailment->ChartArea();
    EXPECT_TRUE(area.Markers("X").IsShowing());
    EXPECT_TRUE(area.Markers("Y").IsShowing());
    EXPECT_DOUBLE_EQ(area.Markers("X").Value(), 54000);
    EXPECT_DOUBLE_EQ(area.Markers("Y").Value(), 60);

    // The baseline curve at the same time shows its own value and label.
    const auto [bx, by] = At(1, 60);
    ASSERT_GT(view->Results().BaselineValues[59], 80);
    Status().clear();
    view->chtCurtailment_MouseMove(0, 0, bx, by);
    ASSERT_EQ(Status().size(), 3u);
    EXPECT_EQ(Status()[0], "TIME=3:00:00 PM: Baseline");
    EXPECT_EQ(Status()[1], "VALUE=" + modFormatting::FormatNumberText(Variant(view->Results().BaselineValues[59]), 1) + "kW");

    // A pressed button moves nothing; leaving the chart area clears both.
    Status().clear();
    view->chtCurtailment_MouseMove(1, 0, x, y);
    EXPECT_TRUE(Status().empty());
    view->chtCurtailment_MouseMove(0, 0, -150, -150);
    EXPECT_FALSE(area.Markers("X").IsShowing());
    EXPECT_FALSE(area.Markers("Y").IsShowing());
    EXPECT_EQ(Status(), (std::vector<std::string>{"TIME=", "VALUE=", "INFO="}));

    // With no profile visible the pointer does nothing.
    a->Visible(false);
    Status().clear();
    view->chtCurtailment_MouseMove(0, 0, x, y);
    EXPECT_TRUE(Status().empty());
    EXPECT_FALSE(area.Markers("X").IsShowing());
}

TEST_F(CurtailmentPointer, StatusValueFollowsNormalisationAndMissingData) {
    Status().clear();
    view->UpdateStatus(*a, 54000, MISSING_VALUE, 1);
    ASSERT_EQ(Status().size(), 3u);
    EXPECT_EQ(Status()[0], "TIME=3:00:00 PM: Baseline");
    EXPECT_EQ(Status()[1], "VALUE=Missing Data");
    // Percent normalisation: 0.53 shows as 53 with the display digits.
    modMain::Document().NormalizationMethod = 1;
    Status().clear();
    view->UpdateStatus(*a, 54000, 0.53, 2);
    EXPECT_EQ(Status()[1], "VALUE=53.0" + a->DisplayUnits(-1, 1));
    modMain::Document().NormalizationMethod = 0;
}

TEST_F(CurtailmentPointer, ClickInAddLabelModeLabelsThePointOnce) {
    const auto [x, y] = At(2, 60);
    auto& labels = view->chtCurtailment->ChartLabels();
    // Outside the add-label mode a click labels nothing.
    view->chtCurtailment_MouseDown(1, 0, x, y);
    EXPECT_EQ(labels.Count(), 0);

    modMain::AddLabelMode(true);
    view->chtCurtailment_MouseDown(2, 0, x, y);  // the right button labels nothing either
    EXPECT_EQ(labels.Count(), 0);
    EXPECT_TRUE(modMain::AddLabelMode());
    uitest::whenModal([](QWidget* w) {
        auto* dialog = dynamic_cast<frmSetChartLabel*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->txtLabelText->setPlainText("Shed 40 kW");
        dialog->cmdOK->click();
    });
    view->chtCurtailment_MouseDown(1, 0, x, y);
    ASSERT_EQ(labels.Count(), 1);
    EXPECT_EQ(labels.Item(1).Text(), "Shed 40 kW");
    EXPECT_EQ(labels.Item(1).AttachDataIndex(), (chart::DataIndex{1, 2, 60}));
    EXPECT_FALSE(modMain::AddLabelMode());
    // The mode is off again: the next click adds no label.
    view->chtCurtailment_MouseDown(1, 0, x, y);
    EXPECT_EQ(labels.Count(), 1);
}

TEST_F(CurtailmentPointer, RightButtonOverTheChartAndGridsShowsThePopupMenu) {
    for (QWidget* source : std::initializer_list<QWidget*>{view->chtCurtailment, view->flxSummary, view->flxDetails,
                                                           view->flxDays}) {
        SCOPED_TRACE(source->objectName().toStdString());
        const int popups = viewtest::host().popups;
        // Through the controls' own events.
        if (source == view->chtCurtailment) {
            emit view->chtCurtailment->MouseUp(1, 0, 0, 0);
            EXPECT_EQ(viewtest::host().popups, popups);
            emit view->chtCurtailment->MouseUp(2, 0, 0, 0);
        } else {
            auto* g = static_cast<grid::FlexGrid*>(source);
            emit g->MouseUp(1, 0, 0, 0);
            EXPECT_EQ(viewtest::host().popups, popups);
            emit g->MouseUp(2, 0, 0, 0);
        }
        EXPECT_EQ(viewtest::host().popups, popups + 1);
        EXPECT_EQ(modMain::PopupSource(), source);
    }
}

TEST_F(CurtailmentPointer, DetailsShowTheDisplayDigitsAndEachColumnsLargestValueInBold) {
    const auto& r = view->Results();
    const curtailment::DaySeries* columns[] = {&r.BaselineValues, &r.ActualValues, &r.GenerationValues,
                                               &r.GenerationBaselineValues, &r.ReductionValues,
                                               &r.EnergySavingsValues};
    grid::FlexGrid& g = *view->flxDetails;
    ASSERT_EQ(g.Rows(), 97);
    EXPECT_EQ(g.TextMatrix(60, 2), "60.0");
    EXPECT_EQ(g.TextMatrix(1, 2), "100.0");
    for (int c = 1; c <= 6; ++c) {
        SCOPED_TRACE(c);
        const curtailment::DaySeries& v = *columns[c - 1];
        int largest = -1;
        for (int k = 0; k < 96; ++k)
            if (!IsMissing(v[static_cast<size_t>(k)]) && (largest < 0 || v[static_cast<size_t>(k)] > v[static_cast<size_t>(largest)]))
                largest = k;
        for (int row = 1; row <= 96; ++row) {
            g.setRow(row);
            g.setCol(c);
            EXPECT_EQ(g.CellFontBold(), row == largest + 1) << row;
            const double value = v[static_cast<size_t>(row - 1)];
            EXPECT_EQ(g.TextMatrix(row, c), IsMissing(value) ? "" : modFormatting::FormatNumberText(Variant(value), 1));
        }
    }
    // The reduction peaks inside the event, the load before it.
    g.setRow(57);
    g.setCol(5);
    EXPECT_TRUE(g.CellFontBold());
}

TEST_F(CurtailmentPointer, AutoscaleTakesItsRangesFromTheViewsCurves) {
    const auto& r = view->Results();
    double top = 0;
    for (int k = 0; k < 96; ++k) top = std::max({top, r.BaselineValues[static_cast<size_t>(k)], r.ActualValues[static_cast<size_t>(k)]});
    auto& area = view->chtCurtailment->ChartArea();
    for (int a = 1; a <= 3; ++a) {
        area.Axes(a).SetMin(-5);
        area.Axes(a).SetMax(5);
    }
    int32_t axes = 1 | 2 | 4;
    view->Autoscale(nullptr, axes);
    EXPECT_EQ(area.Axes(1).Min(), 0);  // always the whole day
    EXPECT_EQ(area.Axes(1).Max(), 86400);
    EXPECT_DOUBLE_EQ(area.Axes(2).Min(), 60);
    EXPECT_DOUBLE_EQ(area.Axes(2).Max(), top);
    EXPECT_DOUBLE_EQ(area.Axes(3).Min(), 60);  // the event period holds the dip

    // Another chart gets this view's ranges, only on the axes asked for.
    chart::Chart2D other;
    other.ChartArea().Axes(1).SetMin(-7);
    other.ChartArea().Axes(1).SetMax(7);
    axes = 2;
    view->Autoscale(&other, axes);
    EXPECT_DOUBLE_EQ(other.ChartArea().Axes(2).Min(), 60);
    EXPECT_DOUBLE_EQ(other.ChartArea().Axes(2).Max(), top);
    EXPECT_EQ(other.ChartArea().Axes(1).Min(), -7);
    EXPECT_EQ(other.ChartArea().Axes(1).Max(), 7);

    // An axis without data: 0 to 1.
    for (int s = 1; s <= 2; ++s) view->chtCurtailment->ChartGroups(2).SetSeriesDisplay(s, chart::display::Exclude);
    axes = 4;
    view->Autoscale(nullptr, axes);
    EXPECT_EQ(area.Axes(3).Min(), 0);
    EXPECT_EQ(area.Axes(3).Max(), 1);
}

namespace {

void TypeKeys(QLineEdit* box, const std::string& keys) {
    for (char c : keys) {
        const QString text(QChar::fromLatin1(c));
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(box, &press);
    }
}

void Leave(QLineEdit* box, Qt::FocusReason reason = Qt::TabFocusReason) {
    QFocusEvent out(QEvent::FocusOut, reason);
    QApplication::sendEvent(box, &out);
}

}  // namespace

TEST_F(CurtailmentPointer, NumberBoxesFilterKeysAndReformatWhenLeft) {
    QLineEdit* energy = view->txtIncentive[0];
    EXPECT_EQ(energy->text(), "$0.00");
    energy->clear();
    energy->setFocus();
    TypeKeys(energy, "12a");
    EXPECT_EQ(energy->text(), "12");
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::Beep), 1);
    EXPECT_DOUBLE_EQ(view->Results().Rebate, 12 * view->Results().EnergySavings);
    // The box's context menu or another window taking the focus is no leaving.
    Leave(energy, Qt::PopupFocusReason);
    Leave(energy, Qt::ActiveWindowFocusReason);
    EXPECT_EQ(energy->text(), "12");
    Leave(energy);
    EXPECT_EQ(energy->text(), "$12.00");
    EXPECT_DOUBLE_EQ(view->EnergyIncentive(), 12);

    // Text that is no number is refused: a message, and the box shows its value from before.
    struct Case {
        QLineEdit* box;
        const char* typed;
        const char* shown;
        bool refused;
    };
    const Case cases[] = {
        {energy, "1.2.3", "$12.00", true},
        {energy, "-", "$12.00", true},
        {energy, "0.126", "$0.13", false},
        {energy, "", "$0.00", false},  // an emptied box is 0
        {view->txtIncentive[1], "-2.5", "-$2.50", false},
        {view->txtIncentive[1], "($3.25)", "-$3.25", false},
        {view->txtIncentive[1], "$-2.50", "-$2.50", false},
        {view->txtFlatAverageValue, "1234.6", "1,235", false},
        {view->txtFlatAverageValue, "abc", "1,235", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const int shown = prompts.count(ui::ScriptedPrompts::Kind::MsgBox);
        c.box->setText(c.typed);  // as a paste would
        if (c.refused) prompts.answerMsgBox(ui::mb::OK);
        Leave(c.box);
        EXPECT_EQ(c.box->text().toStdString(), c.shown);
        ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), shown + (c.refused ? 1 : 0));
        if (c.refused) {
            EXPECT_NE(prompts.last().text.find(std::string("\"") + c.typed + "\""), std::string::npos)
                << prompts.last().text;
            EXPECT_EQ(prompts.last().style, ui::mb::OKOnly | ui::mb::Exclamation);
        }
    }
    EXPECT_DOUBLE_EQ(view->DemandIncentive(), -2.5);
    EXPECT_DOUBLE_EQ(view->FlatAverageValue(), 1235);
    EXPECT_DOUBLE_EQ(view->Options().FlatAverageValue, 1235);

    // The incentives are stored as numbers and shown as currency again at the next opening.
    view->setEnergyIncentive(0.126);
    EXPECT_DOUBLE_EQ(view->EnergyIncentive(), 0.13);
    ui::Unload(view);
    EXPECT_EQ(modRegistry::GetRegSetting("", "CurtailmentSettings", "EnergyIncentive"), "0.13");
    EXPECT_EQ(modRegistry::GetRegSetting("", "CurtailmentSettings", "DemandIncentive"), "-2.5");
    view = ui::Load<frmViewCurtailment>();
    EXPECT_EQ(view->txtIncentive[0]->text(), "$0.13");
    EXPECT_EQ(view->txtIncentive[1]->text(), "-$2.50");
}

TEST_F(CurtailmentPointer, NumberBoxesReadAndWriteTheUsersLocale) {
    Locale::SetCurrent("de_DE");
    QLineEdit* flat = view->txtFlatAverageValue;
    QLineEdit* energy = view->txtIncentive[0];
    view->optFlatAverageMethod[2]->setChecked(true);  // the typed demand
    TypeKeys(energy, "x");  // refused key under any locale
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::Beep), 1);
    flat->clear();
    TypeKeys(flat, "1234,6");
    EXPECT_EQ(flat->text(), "1234,6");
    Leave(flat);
    EXPECT_EQ(flat->text().toStdString(), modFormatting::FormatNumberText(Variant(1235.0), 0, -2, -2, -1));
    EXPECT_DOUBLE_EQ(view->FlatAverageValue(), 1235);
    energy->setText("0,126");
    Leave(energy);
    EXPECT_EQ(energy->text().toStdString(), modFormatting::FormatCurrencyText(Variant(0.13), 2));
    EXPECT_DOUBLE_EQ(view->EnergyIncentive(), 0.13);
    // A negative amount as the regional currency format writes it, no-break blank and all.
    view->setDemandIncentive(-0.126);
    EXPECT_EQ(view->txtIncentive[1]->text().toStdString(), "-0,13\xc2\xa0\xe2\x82\xac");
    EXPECT_DOUBLE_EQ(view->DemandIncentive(), -0.13);
    EXPECT_DOUBLE_EQ(view->Options().DemandIncentive, -0.13);
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 0);
}

TEST_F(CurtailmentView, ActivationRefreshesTheGraphTools) {
    EXPECT_TRUE(viewtest::ActivationRefreshesTheGraphTools(view));
}

// A curtailment file that cannot be written on close is said; the user may
// try again, save the events in another file, close without them, or keep the
// view open with the edits.
TEST_F(CurtailmentView, AFailedWriteOnCloseIsSaidAndKeepsTheEdits) {
    const std::string blocked = dir + "/no such folder/curtailments.txt";
    appCalendar().CurtailmentFile = blocked;
    view->picAdd_Click();
    ASSERT_EQ(appCalendar().Curtailments->Count(), 3);
    prompts.answerMsgBox(ui::mb::Retry);
    prompts.answerMsgBox(ui::mb::Cancel);
    prompts.answerMsgBox(ui::mb::Cancel);
    EXPECT_FALSE(ui::Unload(view));
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 3);
    EXPECT_EQ(prompts.shown()[0].text, "The curtailment file \"" + blocked +
                                           "\" could not be written, so the changes to the curtailments are not saved.");
    EXPECT_EQ(prompts.shown()[1].text, prompts.shown()[0].text);
    EXPECT_EQ(prompts.shown()[2].style, ui::mb::YesNoCancel | ui::mb::Question);
    EXPECT_EQ(prompts.shown()[2].title, "Load Curtailment");
    EXPECT_EQ(appCalendar().Curtailments->Count(), 3);
    // Saved in another file: the view closes, and that file is the program's curtailment file now.
    const std::string elsewhere = dir + "/elsewhere.txt";
    curtailmenttest::SaveElsewhereOnClose(prompts, view, elsewhere);
    EXPECT_EQ(appCalendar().CurtailmentFile, elsewhere);
    std::string path = elsewhere;
    EXPECT_EQ(modCurtailment::ReadCurtailmentFile(path)->Count(), 3);
    // When the program closes the view may stay too (the main window then
    // stays with it), or close without the edits.
    appCalendar().CurtailmentFile = blocked;
    view = ui::Load<frmViewCurtailment>();
    view->picRemove_Click();
    prompts.clear();
    prompts.answerMsgBox(ui::mb::Cancel);
    prompts.answerMsgBox(ui::mb::Cancel);
    EXPECT_FALSE(view->QueryUnload(ui::unloadmode::FormMDIForm));
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 2);
    EXPECT_EQ(prompts.shown()[1].style, ui::mb::YesNoCancel | ui::mb::Question);
    EXPECT_EQ(prompts.shown()[1].text,
              "Do you want to save the curtailments in another file?\r\n\r\nChoose No to close without saving the "
              "changes, or Cancel to keep the view open with them.");
    EXPECT_EQ(appCalendar().Curtailments->Count(), 2);
    prompts.answerMsgBox(ui::mb::Cancel);
    prompts.answerMsgBox(ui::mb::No);
    EXPECT_TRUE(ui::Unload(view, ui::unloadmode::FormMDIForm));
    view = nullptr;
    EXPECT_EQ(prompts.pendingAnswers(), 0u);
}

// NYISO "Local Generation Only": the Days tab and the copied report show the
// generation search's days; with load and generation under 6.1a the Days tab
// shows both searches and the report's marks belong to its own candidates.
TEST_F(CurtailmentView, NYISOShowsTheDatesThatWereUsed) {
    view->setForecastingMethod(curtailment::fmNYISO);
    view->optNYISOReductionMethod[1]->setChecked(true);
    const auto& r = view->Results();
    ASSERT_EQ(r.GenerationAveragedDates.size(), 5u);
    const auto& days = *view->flxDays;
    EXPECT_EQ(days.TextMatrix(0, 0), "Averaged Dates");
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(days.TextMatrix(static_cast<int>(i + 1), 0),
                  modFormatting::FormatDateTimeText(Variant::Date(r.GenerationAveragedDates[i]), 2, 0, ""));
    const auto marks = [&] {
        prompts.answerMsgBox(ui::mb::OK);
        EXPECT_TRUE(view->CopyNYISOReportInfo());
        const std::vector<std::string> fields = ClipboardFields();
        std::vector<std::string> yes;
        for (size_t i = 4; i + 48 < fields.size(); i += 2)
            if (fields[i] == "Y") yes.push_back(fields[i - 1]);
        return yes;
    };
    const auto texts = [](const std::vector<double>& dates) {
        std::vector<std::string> out;
        for (auto it = dates.rbegin(); it != dates.rend(); ++it)
            out.push_back(modFormatting::FormatDateTimeText(Variant::Date(*it), 2, 0, ""));
        std::sort(out.begin(), out.end());
        return out;
    };
    auto yes = marks();
    std::sort(yes.begin(), yes.end());
    EXPECT_EQ(yes, texts(r.GenerationAveragedDates));

    // Load and generation, 6.1a: both lists, and the load search's own candidates and marks.
    view->optNYISOMeteringMethod[0]->setChecked(true);
    view->optNYISOReductionMethod[2]->setChecked(true);
    ASSERT_EQ(r.AveragedDates.size(), 5u);
    ASSERT_EQ(days.Cols(), 3);
    EXPECT_EQ(days.TextMatrix(0, 1), "Generation Averaged Dates");
    EXPECT_EQ(days.TextMatrix(0, 2), "Excluded Dates");
    EXPECT_EQ(days.TextMatrix(1, 1),
              modFormatting::FormatDateTimeText(Variant::Date(r.GenerationAveragedDates[0]), 2, 0, ""));
    yes = marks();
    std::sort(yes.begin(), yes.end());
    EXPECT_EQ(yes, texts(r.AveragedDates));
}

// What the calculation could not do as asked is said beneath the results.
TEST_F(CurtailmentView, BaselineNotesAreShown) {
    EXPECT_TRUE(view->lblNotes->isHidden());
    // A day after the profile's last: no data at all.
    view->setCurtailmentDate(DateSerial(2005, 8, 15));
    EXPECT_FALSE(view->lblNotes->isHidden());
    EXPECT_NE(view->lblNotes->text().toStdString().find("The selected profile has no data on the curtailment day."),
              std::string::npos)
        << view->lblNotes->text().toStdString();
    // Early in the profile fewer previous days than asked are found.
    view->setCurtailmentDate(DateSerial(2005, 7, 6));
    EXPECT_NE(view->lblNotes->text().toStdString().find(" of 10 days found"), std::string::npos)
        << view->lblNotes->text().toStdString();
    view->setCurtailmentDate(DateSerial(2005, 7, 20));
    EXPECT_TRUE(view->lblNotes->isHidden());
}

// An incentive text that is no number never turns the rebate into $0.00
// silently: the earlier value stays in force and the view says so; letters an
// input method composes are refused like typed ones.
TEST_F(CurtailmentPointer, AnIncentiveThatIsNoNumberKeepsTheEarlierValueAndIsSaid) {
    QLineEdit* energy = view->txtIncentive[0];
    view->setEnergyIncentive(12);
    ASSERT_GT(view->Results().EnergySavings, 0);
    EXPECT_DOUBLE_EQ(view->Results().Rebate, 12 * view->Results().EnergySavings);
    energy->setText("abc");  // as a paste would
    EXPECT_DOUBLE_EQ(view->Results().Rebate, 12 * view->Results().EnergySavings);
    EXPECT_FALSE(view->lblNotes->isHidden());
    EXPECT_EQ(view->lblNotes->text().toStdString(), "The energy incentive \"abc\" is not a number: $12.00 is used.");
    energy->setText("2");
    EXPECT_DOUBLE_EQ(view->Results().Rebate, 2 * view->Results().EnergySavings);
    EXPECT_TRUE(view->lblNotes->isHidden());
    QInputMethodEvent composed;
    composed.setCommitString("4x");
    QApplication::sendEvent(energy, &composed);
    EXPECT_EQ(energy->text(), "2");
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::Beep), 1);
    // A refused key is said, not only beeped.
    EXPECT_FALSE(view->lblNotes->isHidden());
    EXPECT_EQ(view->lblNotes->text().toStdString(),
              "\"x\" cannot be typed here: a number box takes digits, a sign and a decimal point.");
}

// At 1600 x 1000 the main window (1600 x 930 inside its frame and the task
// bar) docks its panes 320 pixels wide on each side, and a maximised view gets
// about 940 x 800 pixels: the view, its chart and its options fit in a little
// less.
TEST_F(CurtailmentView, TheDefaultLayoutFitsA1600By1000Screen) {
    const QSize room(900, 760);
    const QSize least = view->minimumSizeHint();
    EXPECT_LE(least.width(), room.width());
    EXPECT_LE(least.height(), room.height());
    view->resize(room);
    view->show();
    QApplication::processEvents();
    const auto right = [&](QWidget* w) { return w->mapTo(view, QPoint(w->width(), 0)).x(); };
    const auto bottom = [&](QWidget* w) { return w->mapTo(view, QPoint(0, w->height())).y(); };
    EXPECT_TRUE(view->ShowDates());
    EXPECT_TRUE(view->ShowOptions());
    EXPECT_LE(right(view->chtCurtailment), room.width());
    EXPECT_LE(right(view->tabSettings), room.width());
    EXPECT_LE(bottom(view->tabSettings), room.height());
    for (int page = 0; page < view->tabSettings->count(); ++page) {
        QWidget* w = view->tabSettings->widget(page);
        EXPECT_LE(w->minimumSizeHint().width(), view->tabSettings->width()) << page;
    }
    for (int page = 0; page < view->tabForecastingMethod->count(); ++page) {
        QWidget* w = view->tabForecastingMethod->widget(page);
        EXPECT_LE(w->minimumSizeHint().width(), view->tabForecastingMethod->width()) << page;
    }
    EXPECT_GE(view->chtCurtailment->height(), 250);
    EXPECT_GE(view->chtCurtailment->width(), 500);
    view->hide();
}

// At twice the scale a 1000-pixel screen leaves the view about 330 pixels of
// height: the chart keeps a usable share of it, opened large first or not,
// and the options that no longer fit scroll in their pane.
TEST_F(CurtailmentView, AtASmallHeightTheChartKeepsItsShareAndTheOptionsScroll) {
    for (const QSize first : {QSize(800, 760), QSize(800, 330)}) {
        SCOPED_TRACE(first.height());
        view->resize(first);
        view->show();
        QApplication::processEvents();
        view->resize(800, 330);
        QApplication::processEvents();
        EXPECT_TRUE(view->ShowOptions());
        EXPECT_GE(view->chtCurtailment->height(), view->height() / 3);
        auto* options = view->findChild<QScrollArea*>("scrOptions");
        ASSERT_NE(options, nullptr);
        EXPECT_GE(options->widget()->height(), view->tabSettings->minimumSizeHint().height());
        EXPECT_GT(options->verticalScrollBar()->maximum(), 0);
        view->hide();
    }
}

// NYISO "Local Generation Only" over a generation profile of its own: the Days
// tab and the report's marks are the five days of least generation among the
// ten candidate weekdays, whatever the flat load would have chosen.
TEST_F(CurtailmentView, LocalGenerationOnlyListsTheDaysOfLeastGeneration) {
    appCalendar().Curtailments = std::make_shared<Collection>();
    const std::map<int, double> generation = {{19, 100}, {18, 90}, {15, 80}, {14, 70}, {13, 60},
                                              {12, 50},  {11, 40}, {8, 30},  {7, 20},  {6, 10}};
    auto g = Profile("G", 900, 0, [&](double t) {
        const auto it = generation.find(oledate::Day(t));
        return it == generation.end() ? 100.0 : it->second;
    });
    modMain::AddProfiles(ProfileSet{g});
    ASSERT_TRUE(a->Selected());
    view->setForecastingMethod(curtailment::fmNYISO);
    view->optNYISOReductionMethod[1]->setChecked(true);
    view->cboNYISOGenerationProfile->setCurrentIndex(1);  // G
    ASSERT_EQ(view->ListProfile(*view->cboNYISOGenerationProfile), g.get());
    view->setCurtailmentDate(DateSerial(2005, 7, 20));
    curtailment::SetPickerValue(view->dtpCurtailmentTime[0], TimeSerial(13, 0, 0));
    curtailment::SetPickerValue(view->dtpCurtailmentTime[1], TimeSerial(17, 0, 0));
    ASSERT_EQ(view->lstCurtailments->ListIndex(), -1);

    const std::vector<std::string> least = {"7/6/2005", "7/7/2005", "7/8/2005", "7/11/2005", "7/12/2005"};
    const grid::FlexGrid& days = *view->flxDays;
    EXPECT_EQ(days.TextMatrix(0, 0), "Averaged Dates");
    std::vector<std::string> shown;
    for (int r = 1; r < days.Rows() && !days.TextMatrix(r, 0).empty(); ++r) shown.push_back(days.TextMatrix(r, 0));
    EXPECT_EQ(shown, least);

    prompts.answerMsgBox(ui::mb::OK);
    ASSERT_TRUE(view->CopyNYISOReportInfo());
    const std::vector<std::string> fields = ClipboardFields();
    // The ten candidates, oldest first, each with its mark, before the 48 hour fields.
    ASSERT_EQ(fields.size(), 3u + 20u + 48u);
    std::vector<std::string> candidates, marked;
    for (size_t i = 3; i < 23; i += 2) {
        candidates.push_back(fields[i]);
        if (fields[i + 1] == "Y") marked.push_back(fields[i]);
    }
    EXPECT_EQ(candidates.front(), "7/6/2005");
    EXPECT_EQ(candidates.back(), "7/19/2005");
    EXPECT_EQ(marked, least);
}

// Each row of the options table names the control that holds its option, and
// that control shows the row's captions in code order.
TEST_F(CurtailmentView, EveryOptionsRowNamesItsControlAndItsCaptions) {
    using namespace curtailment;
    const auto texts = [](const std::vector<QString>& v) {
        std::vector<std::string> out;
        for (const QString& q : v) out.push_back(q.toStdString());
        return out;
    };
    int named = 0;
    for (const OptionSpec& spec : StoredOptions()) {
        if (!spec.Control) continue;
        SCOPED_TRACE(spec.Key);
        ++named;
        const QString name = spec.Control;
        const std::vector<std::string> captions = Captions(spec);
        std::vector<QString> shown;
        if (auto* c = view->findChild<ui::ComboBox*>(name)) {
            for (int i = 0; i < c->count(); ++i) {
                EXPECT_EQ(c->ItemData(i), i);
                shown.push_back(c->itemText(i));
            }
        } else if (auto* t = view->findChild<QTabWidget*>(name)) {
            for (int i = 0; i < t->count(); ++i) shown.push_back(t->tabText(i));
        } else if (auto* b = view->findChild<QCheckBox*>(name)) {
            shown.push_back(b->text());
        } else if (view->findChild<QRadioButton*>(name + "_0")) {
            for (size_t i = 0; auto* r = view->findChild<QRadioButton*>(QString("%1_%2").arg(name).arg(i)); ++i)
                shown.push_back(r->text());
        } else {
            EXPECT_NE(view->findChild<QWidget*>(name), nullptr);
            EXPECT_TRUE(captions.empty());
            continue;
        }
        EXPECT_EQ(texts(shown), captions);
    }
    EXPECT_EQ(named, 35);  // all but the two panes
    EXPECT_EQ(view->cboAveragingMethod->itemText(2).toStdString(), "the most similar");
    EXPECT_EQ(view->optNYISOReductionMethod[1]->text().toStdString(), "Local Generation Only");
    EXPECT_EQ(view->tabForecastingMethod->tabText(4).toStdString(), "NYISO Method");
}

// An import gone wrong: values up to 1.5e300 among the ordinary ones, on the
// event day and the days its baseline averages. The chart's value labels stay
// a dozen characters wide and its plot keeps its room.
TEST_F(CurtailmentView, HugeValuesLeaveThePlotItsRoom) {
    const double wild[] = {1.5e300, -7.25e299, 3.3e150, 12345678901234567890.0};
    for (int32_t i = 3; i <= a->NumPoints(true, true); i += 3) a->Data(i, -2, true, wild[i / 3 % 4]);
    view->resize(900, 760);
    view->show();
    view->UpdateData(modMain::Document().Profiles);
    QApplication::processEvents();
    ASSERT_GT(view->chtCurtailment->ChartArea().Axes(2).DataMax(), 1e299);
    charttest::ExpectRoomForThePlot(*view->chtCurtailment);
    view->hide();
}
