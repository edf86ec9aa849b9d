// The forecast dialog, driven without showing it.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/document/modMain.h"
#include "app/tools/frmToolForecast.h"
#include "app/tools/tests/ToolsTestSupport.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace toolstest;

namespace {
// Starts from a fresh document holding two hourly profiles of 72 samples, a load of 4.0 and a
// temperature of 60.0, and selects the load. The load becomes item 1 and the temperature item 2,
// positions the tests below count on.
clsLoadshapeRef InDocument() {
    viewtest::freshDocument();
    auto p = Profile("", Day(2024, 1, 1, 1), 3600, std::vector<double>(72, 4.0));
    auto t = Profile("", Day(2024, 1, 1, 1), 3600, std::vector<double>(72, 60.0));
    auto unit = std::make_shared<clsUnit>();
    unit->Name = "Temperature";
    unit->DemandUnit = "\xC2\xB0" "F";
    t->Units(unit);
    modMain::AddProfiles(ProfileSet{p, t});
    modMain::SelectProfile(Variant(p->Key), 0, nullptr);
    return p;
}
// Loads the form and hands it the document's profiles without showing it. Each test ends the form
// itself, through OK, Cancel or Unload.
frmToolForecast* OpenForecast() {
    auto* f = ui::Load<frmToolForecast>();
    f->setLoadshapes(modMain::Document().Profiles);
    return f;
}
}  // namespace

TEST(ForecastForm, FlatDemandIsRoundedAndForecastIntoANewProfile) {
    auto p = InDocument();
    auto* f = OpenForecast();
    EXPECT_EQ(f->cboAverageDayProfile->count(), 2);  // the profile itself, then the temperature
    EXPECT_EQ(f->cboAverageDayProfile->itemText(0), "the selected load profile");
    f->tabForecastingMethod->setCurrentIndex(2);
    f->optFlatAverageMethod[2]->setChecked(true);
    f->chkTrueupForecast->setChecked(false);
    f->txtFlatDemandValue->setText("12.6");
    // Qt sends editingFinished only on Enter or loss of focus, not on setText, so the test emits
    // it to trigger the rounding of 12.6 to 13.
    emit f->txtFlatDemandValue->editingFinished();
    EXPECT_EQ(f->txtFlatDemandValue->text(), "13");
    ui::ScriptedPrompts prompts;
    prompts.answerInput("");
    f->cmdOK->click();
    EXPECT_TRUE(f->IsLoaded());  // a cancelled title keeps the dialog
    prompts.answerInput("Forecast");
    f->cmdOK->click();
    // The count is two profiles from InDocument plus one forecast, so the cancelled attempt added
    // nothing. Items count from 1, which makes the new profile item 3.
    ASSERT_EQ(modMain::Document().Profiles.Count(), 3);
    const auto& r = modMain::Document().Profiles.Item(3);
    EXPECT_EQ(r->Title1, "Forecast");
    // All 72 points carry the rounded 13, not the typed 12.6, and the source profile keeps its
    // 4.0.
    EXPECT_EQ(Values(*r), std::vector<double>(72, 13.0));
    EXPECT_EQ(Values(*p), std::vector<double>(72, 4.0));
}

TEST(ForecastForm, TheFlatDemandBoxTakesOnlyANumbersKeys) {
    InDocument();
    auto* f = OpenForecast();
    f->tabForecastingMethod->setCurrentIndex(2);
    f->optFlatAverageMethod[2]->setChecked(true);
    f->txtFlatDemandValue->clear();
    for (char c : std::string("1x2e.5k")) {
        // The key code is 0, so the box can judge the key by its text alone. Of the seven
        // characters x, e and k are dropped, and the point is kept.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar::fromLatin1(c)));
        QApplication::sendEvent(f->txtFlatDemandValue, &press);
    }
    EXPECT_EQ(f->txtFlatDemandValue->text(), "12.5");
    ui::Unload(f);
}

TEST(ForecastForm, ControlsFollowTheOptions) {
    InDocument();
    auto* f = OpenForecast();
    // The N-day page reads as a sentence with the parts the method uses.
    auto shown = [f](const char* text) {
        // The form is never shown, so isVisible would be false for every label. isVisibleTo asks
        // whether the label would appear if the form did.
        for (QLabel* l : f->findChildren<QLabel*>())
            if (l->text() == text && l->isVisibleTo(f)) return true;
        return false;
    };
    // Finds an enabled label whether or not it is visible, so a check that needs both calls shown
    // as well.
    auto enabled = [f](const char* text) {
        for (QLabel* l : f->findChildren<QLabel*>())
            if (l->text() == text && l->isEnabled()) return true;
        return false;
    };
    f->tabForecastingMethod->setCurrentIndex(0);
    f->cboAveragingMethod->setCurrentIndex(0);
    EXPECT_FALSE(f->updnAverageDays->isVisibleTo(f));
    EXPECT_TRUE(shown("of the entire profile."));
    EXPECT_FALSE(shown("of the prior"));
    f->cboAveragingMethod->setCurrentIndex(1);
    EXPECT_TRUE(f->updnAverageDays->isVisibleTo(f));
    EXPECT_FALSE(f->updnAverageLimit->isVisibleTo(f));
    EXPECT_FALSE(shown("of the entire profile."));
    // With method 1 no label of this text may be enabled; the check does not say whether one is
    // still visible.
    EXPECT_FALSE(enabled("based on"));
    f->cboAveragingMethod->setCurrentIndex(2);
    EXPECT_TRUE(f->updnAverageLimit->isVisibleTo(f));
    EXPECT_TRUE(shown("of the prior"));
    for (const char* t : {"Average", "based on", "to the forecast day", "during", "using", "for comparison."})
        EXPECT_TRUE(shown(t) && enabled(t)) << t;
    // Day time method 0 opens the time pickers and method 1 locks them, while the comparison
    // profile stays selectable.
    f->cboAverageDayTimeMethod->setCurrentIndex(0);
    EXPECT_TRUE(f->dtpAverageDayTime[0]->isEnabled());
    f->cboAverageDayTimeMethod->setCurrentIndex(1);
    EXPECT_FALSE(f->dtpAverageDayTime[1]->isEnabled());
    EXPECT_TRUE(f->cboAverageDayProfile->isEnabled());
    f->chkTrueupForecast->setChecked(false);
    EXPECT_FALSE(f->cboTrueupMethod->isEnabled());
    EXPECT_FALSE(f->dtpTrueupTime[0]->isEnabled());
    // The exclusion boxes are disabled on this tab, whatever was chosen on the first one.
    f->tabForecastingMethod->setCurrentIndex(1);
    EXPECT_FALSE(f->chkExcludeHolidays->isEnabled());
    EXPECT_FALSE(f->chkExcludeCurtailmentDays->isEnabled());
    ui::Unload(f);
}

TEST(ForecastForm, SettingsAndSpecificDatesAreKeptByCancelToo) {
    InDocument();
    auto* f = OpenForecast();
    f->cboTrueupMethod->setCurrentIndex(1);
    f->ToggleSpecificDate(Day(2024, 1, 2));
    f->ToggleSpecificDate(Day(2024, 1, 3));
    EXPECT_EQ(f->lblSpecificDays->text(), "2");
    // Another form that shares the list sees every change at once.
    EXPECT_EQ(forecastdates::Read().size(), 2u);
    // Toggling a date already in the list takes it out, so 2 January goes and only 3 January is
    // left for the next form.
    f->ToggleSpecificDate(Day(2024, 1, 2));
    EXPECT_EQ(f->lblSpecificDays->text(), "1");
    // Cancel drops no settings here: the true-up method and the date list must reach the form
    // loaded next.
    f->cmdCancel->click();
    auto* g = OpenForecast();
    EXPECT_EQ(g->cboTrueupMethod->currentIndex(), 1);
    EXPECT_EQ(g->SpecificDates(), std::vector<double>{Day(2024, 1, 3)});
    // The calendar of the new form marks the dates it was given in bold, without any toggle in
    // this form.
    EXPECT_TRUE(g->mvwSpecificDate->dateTextFormat(QDate(2024, 1, 3)).fontWeight() == QFont::Bold);
    g->cmdClearSpecificDates->click();
    EXPECT_EQ(g->lblSpecificDays->text(), "0");
    EXPECT_TRUE(forecastdates::Read().empty());
    ui::Unload(g);
}

TEST(ForecastForm, AComparisonProfileOfAnotherRateIsRefused) {
    InDocument();
    // The temperature profile is set to quarter hours before the form opens, while the selected
    // load stays hourly.
    modMain::Document().Profiles.Item(2)->SampleRate(900);
    auto* f = OpenForecast();
    f->tabForecastingMethod->setCurrentIndex(0);
    f->cboAveragingMethod->setCurrentIndex(2);
    // Entry 0 is the selected load itself, which would match its own rate, so the test needs entry
    // 1, the temperature.
    f->cboAverageDayProfile->setCurrentIndex(1);
    ui::ScriptedPrompts prompts;
    f->cmdOK->click();
    EXPECT_NE(prompts.last().text.find("same sample rate"), std::string::npos);
    // The refusal comes before anything is added: the document still holds its two profiles.
    EXPECT_EQ(modMain::Document().Profiles.Count(), 2);
    ui::Unload(f);
}
