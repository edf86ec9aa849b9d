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

TEST(ReconciliationForm, MixedRatesAreRefusedWithAMessage) {
    ReconciliationDoc d;
    d.b->SampleRate(900);
    auto* f = ui::Load<frmToolReconciliation>();
    f->setLoadshapes(modMain::Document().Profiles);
    f->CheckProfiles({d.a, d.b});
    ui::ScriptedPrompts prompts;
    f->cmdOK->click();
    EXPECT_NE(prompts.last().text.find("same sample rate"), std::string::npos);
    EXPECT_EQ(Values(*d.a), (std::vector<double>{30, 100}));
    EXPECT_TRUE(f->IsLoaded());
    ui::Unload(f);
}
