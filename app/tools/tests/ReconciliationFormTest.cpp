// The reconciliation dialog, driven without showing it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/document/modMain.h"
#include "app/model/modUnit.h"
#include "app/tools/frmToolReconciliation.h"
#include "app/tools/tests/ToolsTestSupport.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace toolstest;

namespace {

struct ReconciliationDoc {
    clsLoadshapeRef system, a, b, other;
    ReconciliationDoc() {
        viewtest::freshDocument();
        system = Profile("", T0, 3600, {120, 90});
        a = Profile("", T0, 3600, {30, 100});
        b = Profile("", T0, 3600, {70, -20});
        other = Profile("", T0, 3600, {1, 1});
        other->Units(std::make_shared<clsUnit>());
        modMain::AddProfiles(ProfileSet{system, a, b, other});
        modMain::SelectProfile(Variant(system->Key), 0, nullptr);
    }
};
}  // namespace

TEST(ReconciliationForm, ListsComponentsReconcilesAndKeepsItsSettings) {
    ReconciliationDoc d;
    auto* f = ui::Load<frmToolReconciliation>();
    f->setLoadshapes(modMain::Document().Profiles);
    EXPECT_EQ(f->SystemProfile(), d.system);
    EXPECT_EQ(f->cboSystemProfile->currentIndex(), 0);
    // The system profile is never listed, and the other unit only without the restriction.
    EXPECT_TRUE(f->chkSameUnits->isChecked());
    EXPECT_EQ(f->lstProfiles->count(), 2);
    f->chkSameUnits->click();
    EXPECT_EQ(f->lstProfiles->count(), 3);
    f->chkSameUnits->click();
    EXPECT_EQ(f->MissingDataPercent(), 50);
    ui::ScriptedPrompts prompts;
    f->CheckProfiles({d.a});
    f->cmdOK->click();
    EXPECT_EQ(prompts.last().text, "You must select a minimum of TWO profiles to reconcile");
    EXPECT_TRUE(f->IsLoaded());
    f->cmdCheckAll->click();
    f->chkSaveResidual->setChecked(true);
    f->optZeroMissing[0]->setChecked(true);
    f->cmdOK->click();
    EXPECT_EQ(Values(*d.a), (std::vector<double>{36, 112.5}));
    EXPECT_EQ(Values(*d.b), (std::vector<double>{84, -22.5}));
    ASSERT_EQ(modMain::Document().Profiles.Count(), 5);
    EXPECT_EQ(modMain::Document().Profiles.Item(5)->Title1, "Residual");
    EXPECT_TRUE(modMain::Document().Changed);

    auto* g = ui::Load<frmToolReconciliation>();
    g->setLoadshapes(modMain::Document().Profiles);
    EXPECT_TRUE(g->chkSaveResidual->isChecked());
    EXPECT_TRUE(g->optZeroMissing[0]->isChecked());
    g->chkSaveResidual->setChecked(false);
    g->cmdCancel->click();
    auto* h = ui::Load<frmToolReconciliation>();
    h->setLoadshapes(modMain::Document().Profiles);
    EXPECT_TRUE(h->chkSaveResidual->isChecked());  // Cancel wrote nothing
    ui::Unload(h);
}

// An hourly system and components at 15 and 60 minutes: each component is
// adjusted at its own time stamps, and the residual is a 15-minute profile.
TEST(ReconciliationForm, ReconcilesComponentsOfMixedRates) {
    ReconciliationDoc d;
    // Four quarter hours whose last ends at the system's first hour.
    d.b->SampleRate(900);
    d.b->StartTime(T0 - 2700 / 86400.0);
    d.b->CopyYVectorIn({40, 60, 80, 70}, DemandFlag::Raw, true);
    auto* f = ui::Load<frmToolReconciliation>();
    f->setLoadshapes(modMain::Document().Profiles);
    f->CheckProfiles({d.a, d.b});
    f->chkSaveResidual->setChecked(true);
    ui::ScriptedPrompts prompts;
    f->cmdOK->click();
    // No refusal: the only word is the shell's about the residual's missing units.
    for (const std::string& text : prompts.texts()) EXPECT_EQ(text.find("sample rate"), std::string::npos) << text;
    EXPECT_FALSE(f->IsLoaded());
    // The first hour: a's 30 with the quarters 40, 60, 80, 70 makes 70, 90, 110, 100 against 120.
    // a, at the hour, is read with the last quarter: 30 x 120 / 100 = 36; the second hour has
    // no quarter (missing in the result). The quarters become 40 x 120 / 70 ... 70 x 120 / 100.
    EXPECT_EQ(Values(*d.a), (std::vector<double>{36, M}));
    const std::vector<double> b = Values(*d.b);
    const std::vector<double> expected = {40 * 120 / 70.0, 60 * 120 / 90.0, 80 * 120 / 110.0, 70 * 120 / 100.0};
    ASSERT_EQ(b.size(), expected.size());
    for (size_t i = 0; i < b.size(); ++i) EXPECT_NEAR(b[i], expected[i], 1e-9) << i;
    ASSERT_EQ(modMain::Document().Profiles.Count(), 5);
    const auto residual = modMain::Document().Profiles.Item(5);
    EXPECT_EQ(residual->Title1, "Residual");
    EXPECT_EQ(residual->SampleRate(), 900);
    EXPECT_EQ(Values(*residual), (std::vector<double>{50, 30, 10, 20}));
}
