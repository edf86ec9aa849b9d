// The profile math dialog, driven without showing it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/core/modRegistry.h"
#include "app/document/modMain.h"
#include "app/model/clsSourcePGE.h"
#include "app/tools/frmToolProfileMath.h"
#include "app/tools/tests/ToolsSecondSetTestSupport.h"
#include "app/tools/tests/ToolsTestSupport.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace toolstest;

namespace {

// Three hourly profiles in a fresh document, with a selected so that the dialog takes it as its
// base. They are built with empty keys, and the tests read a->Key and b->Key only after
// AddProfiles has run.
struct MathDoc {
    clsLoadshapeRef a, b, c;
    MathDoc() {
        viewtest::freshDocument();
        // Removes any saved choice, so that the delete box starts from its default and not from
        // what an earlier test or run left in the settings.
        modRegistry::DeleteRegSetting("", "ProfileMathSettings", "DeleteIndividual");
        a = Profile("", T0, 3600, {1, 2, 3});
        b = Profile("", T0, 3600, {10, 20, 30});
        c = Profile("", T0, 3600, {5, 5, 5});
        modMain::AddProfiles(ProfileSet{a, b, c});
        modMain::SelectProfile(Variant(a->Key), 0, nullptr);
    }
};

// Loads the dialog and hands it the document's profiles without showing it. A test that leaves the
// dialog loaded has to unload it itself.
frmToolProfileMath* Open() {
    auto* f = ui::Load<frmToolProfileMath>();
    f->setLoadshapes(modMain::Document().Profiles);
    return f;
}
}  // namespace

TEST(ProfileMathForm, SimpleMathInPlaceAndItsChecks) {
    MathDoc d;
    auto* f = Open();
    EXPECT_EQ(f->BaseProfile(), d.a);
    EXPECT_EQ(f->lstSimilarProfiles->count(), 2);
    EXPECT_TRUE(f->chkDeleteIndividual->isChecked());  // the stored default
    ui::ScriptedPrompts prompts;
    f->cmdOK->click();
    // Nothing is ticked yet, so OK stops at this message and the same dialog can be used for the
    // next step.
    EXPECT_EQ(prompts.last().text, "Select at least one profile to add.");
    f->CheckProfiles({d.b});
    // Answers are queued before the click, because the prompt is raised and answered while click()
    // runs.
    prompts.answerMsgBox(ui::mb::Cancel);
    f->cmdOK->click();
    EXPECT_NE(prompts.last().text.find("This will result in 1 profiles being permenantly deleted."), std::string::npos);
    EXPECT_TRUE(f->IsLoaded());
    // With deletion off there is no confirmation to answer, and with the new-profile box off the
    // sums go into a itself: 1 + 10, 2 + 20, 3 + 30. The count stays 3 because b is kept.
    f->chkDeleteIndividual->setChecked(false);
    f->chkNewProfile->setChecked(false);
    f->cmdOK->click();
    EXPECT_EQ(Values(*d.a), (std::vector<double>{11, 22, 33}));
    EXPECT_EQ(modMain::Document().Profiles.Count(), 3);
    EXPECT_TRUE(modMain::Document().Changed);
}

TEST(ProfileMathForm, ABaseWithASourceIsNeverChangedInPlace) {
    MathDoc d;
    // The source has to be in place before Open(), since the new-profile box is checked and locked
    // by the time the dialog has its profiles.
    d.a->Source(std::make_shared<clsSourcePGE>());
    auto* f = Open();
    EXPECT_TRUE(f->chkNewProfile->isChecked());
    EXPECT_FALSE(f->chkNewProfile->isEnabled());
    f->chkDeleteIndividual->setChecked(false);
    f->CheckProfiles({d.b, d.c});
    f->optOperation[1]->setChecked(true);
    EXPECT_TRUE(f->chkTrimToZero->isEnabled());
    f->chkTrimToZero->setChecked(true);
    ui::ScriptedPrompts prompts;
    prompts.answerInput("Difference");
    f->cmdOK->click();
    ASSERT_EQ(modMain::Document().Profiles.Count(), 4);
    EXPECT_EQ(modMain::Document().Profiles.Item(4)->Title1, "Difference");
    // Untrimmed, the differences would be 1 - 10 - 5 = -14, 2 - 20 - 5 = -23 and 3 - 30 - 5 = -32,
    // so trimming turns each into 0. The base keeps its own values.
    EXPECT_EQ(Values(*modMain::Document().Profiles.Item(4)), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(Values(*d.a), (std::vector<double>{1, 2, 3}));
}

TEST(ProfileMathForm, EquationTestRunAndRecentList) {
    MathDoc d;
    auto* f = Open();
    // The equation tab locks the new-profile box even though a has no source here.
    f->tabMethod->setCurrentIndex(1);
    EXPECT_TRUE(f->chkNewProfile->isChecked());
    EXPECT_FALSE(f->chkNewProfile->isEnabled());
    f->chkDeleteIndividual->setChecked(false);
    ui::ScriptedPrompts prompts;
    f->cboEquation->setEditText("1+(B");
    f->cmdOK->click();
    EXPECT_EQ(prompts.last().text, "Expression has unbalanced brackets, as in 1+(2+3.");
    EXPECT_TRUE(f->IsLoaded());
    const std::string key = d.b->Key;
    // Scales b to the range 0 to 1. With 10, 20, 30 the minimum is 10 and the span 20, giving 0 /
    // 20, 10 / 20 and 20 / 20.
    f->cboEquation->setEditText(QString::fromStdString("(" + key + " - Min(" + key + ")) / (Max(" + key + ") - Min(" + key + "))"));
    prompts.answerInput("Normalised");
    f->cmdOK->click();
    ASSERT_EQ(modMain::Document().Profiles.Count(), 4);
    EXPECT_EQ(Values(*modMain::Document().Profiles.Item(4)), (std::vector<double>{0, 0.5, 1}));
    const CollectionRef recent = modRegistry::GetRegSection("", "RecentEquations");
    // OK was clicked twice, but the expression with the unbalanced bracket leaves no entry.
    ASSERT_EQ(recent->Count(), 1);
    auto* g = Open();
    // The one recent equation plus the clearing entry, which comes last.
    EXPECT_EQ(g->cboEquation->count(), 2);
    EXPECT_EQ(g->cboEquation->itemText(1), "Clear List...");
    ui::Unload(g);
}

TEST(ProfileMathForm, AggregateTabGroupsAndDeletes) {
    MathDoc d;
    // Two profiles share a Title2 and the third stands alone. Grouped by that property, a and b
    // merge into one new profile and are deleted, while c has nothing to merge with and stays
    // untouched.
    d.a->Title2 = d.b->Title2 = "x";
    d.c->Title2 = "y";
    auto* f = Open();
    f->tabMethod->setCurrentIndex(2);
    f->cboAggregateProperty->setCurrentIndex(f->cboAggregateProperty->findData(2));
    EXPECT_EQ(f->lblInput->text(), "3 profile(s)");
    EXPECT_EQ(f->lblResults->text(), "1 new, 2 deleted and 1 untouched profile(s)");
    // The first entry puts all three profiles in a single group, so none is left untouched.
    f->cboAggregateProperty->setCurrentIndex(0);
    EXPECT_EQ(f->lblResults->text(), "1 new, 3 deleted and 0 untouched profile(s)");
    f->cboGroupType->setCurrentIndex(f->cboGroupType->findData(3));
    ui::ScriptedPrompts prompts;
    prompts.answerMsgBox(ui::mb::OK);
    f->cmdOK->click();
    ASSERT_EQ(modMain::Document().Profiles.Count(), 1);
    // The means of the three profiles, sample by sample: (1 + 10 + 5) / 3, (2 + 20 + 5) / 3 and (3
    // + 30 + 5) / 3. The originals are gone, so the result is item 1.
    EXPECT_EQ(Values(*modMain::Document().Profiles.Item(1)), (std::vector<double>{16.0 / 3, 9, 38.0 / 3}));
}

// The preset call runs the aggregation directly, with no tab chosen and no OK. One profile is
// refused with a message; two give their sum as a fourth profile, and the originals stay.
TEST(ProfileMathForm, AggregatePresetNeedsTwoProfiles) {
    MathDoc d;
    auto* f = ui::Load<frmToolProfileMath>();
    ui::ScriptedPrompts prompts;
    f->Aggregate(ProfileSet{d.a}, 4, true, false);
    EXPECT_EQ(prompts.last().text, "Not enough profiles are selected!");
    auto* g = ui::Load<frmToolProfileMath>();
    g->Aggregate(ProfileSet{d.a, d.b}, 4, true, false);
    ASSERT_EQ(modMain::Document().Profiles.Count(), 4);
    EXPECT_EQ(Values(*modMain::Document().Profiles.Item(4)), (std::vector<double>{11, 22, 33}));
}

// Both profiles have an empty key and are in no document, so the lists can't depend on keys to
// tell them apart. The base list holds both, the similar list leaves out the current base.
TEST(ProfileMathForm, ProfilesWithoutKeysAreTakenToo) {
    viewtest::freshDocument();
    auto a = Profile("", T0, 3600, {1, 2});
    auto b = Profile("", T0, 3600, {3, 4});
    auto* f = ui::Load<frmToolProfileMath>();
    f->setLoadshapes(ProfileSet{a, b});
    EXPECT_EQ(f->cboBaseProfile->count(), 2);
    EXPECT_EQ(f->lstSimilarProfiles->count(), 1);
    ui::Unload(f);
}

TEST(ProfileMathForm, TheErrorListIsShownInTheScrollingInformationBox) {
    // A list can run to thousands of lines: it goes to the information box that scrolls, prints and saves.
    MathDoc d;
    // One of b's three samples is missing, so a third of the result is missing too, well above the
    // 10 percent limit set below.
    d.b->CopyYVectorIn({10, M, 30}, DemandFlag::Raw, true);
    auto* f = Open();
    ui::ScriptedPrompts prompts;
    secondset::InfoBoxes boxes;
    f->CheckProfiles({d.b});
    f->chkDeleteIndividual->setChecked(false);
    f->chkNewProfile->setChecked(false);
    f->optZeroMissing[1]->setChecked(true);
    f->MissingDataAlert(true);
    f->MissingDataPercent(10);
    f->cmdOK->click();
    EXPECT_FALSE(f->IsLoaded());
    ASSERT_EQ(boxes.shown.size(), 1u);
    // rfind with position 0 tests only whether the text starts with this, which leaves the rest of
    // the error line open.
    EXPECT_EQ(boxes.shown[0].rfind("Calculation Errors!: The following errors occurred:\r\n\r\nResult has ", 0), 0u)
        << boxes.shown[0];
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 0);
}
