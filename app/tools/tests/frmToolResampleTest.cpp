/*
 * Tests resampling at three levels: the calculation on loose profiles, the dialog on profiles of
 * the current document, and the registry that creates the dialogs by name. The calculation tests
 * compare values, rate and start time after the call. The dialog tests make a Doc first, since the
 * dialog takes its profiles from the document's selection, and queue the answers to prompts before
 * the action that raises them.
 */
#include <gtest/gtest.h>

#include "app/tools/ToolResample.h"
#include "app/tools/tests/ToolsSecondSetTestSupport.h"
#include "platform/oleaut/RuntimeError.h"

using namespace secondset;

namespace {


// One down-sampling run from quarter hours to hours. By the expected values, method 1 takes the
// lowest sample of an hour, 2 the highest and 3 the mean.
struct DownCase {
    const char* name;
    double firstStamp;
    bool endStamped;
    bool demand;
    int32_t method;
    std::vector<double> in;
    std::vector<double> out;
    // Follows the profile's own stamping: a first sample at 00:15 gives 01:00 when stamps mark the
    // end of the interval, and 00:00 when they mark the beginning.
    double newStart;
};

TEST(ResampleTool, DownSamplesQuarterHoursToHours) {
    const std::vector<DownCase> cases = {
        // 00:15 end-stamped: nothing padded, the first hour closes at 01:00, a partial hour is dropped.
        {"end 00:15 max", at(2010, 1, 1, 0, 15), true, true, 2, {1, 5, 2, 3, 4, 9, 6, 7, 8}, {5, 9}, at(2010, 1, 1, 1)},
        // Consumption: the mean of the present quarters, times four.
        {"kWh average", at(2010, 1, 1), false, false, 3, {1, 2, M, 3, 4, 4, 4, 4}, {8, 16}, at(2010, 1, 1)},
        // 00:30 end-stamped: one missing value in front, the last quarter falls out.
        {"end 00:30", at(2010, 1, 1, 0, 30), true, true, 3, {3, 6, 9, 1, 1, 1, 1, 100}, {6, 1}, at(2010, 1, 1, 1)},
        // 00:15 beginning-stamped: one missing value in front, the first hour starts at 00:00.
        {"begin 00:15", at(2010, 1, 1, 0, 15), false, true, 1, {4, 2, 3, 1, 1, 1, 1, 100}, {2, 1}, at(2010, 1, 1)},
        // 00:00 end-stamped: the sample closes the hour ending at midnight.
        {"end 00:00", at(2010, 1, 1), true, true, 2, {7, 1, 2, 3, 4, 100, 100, 100, 100}, {7, 4}, at(2010, 1, 1)},
    };
    // The consumption case in numbers: 1, 2 and 3 are present in the first hour, so the mean is 6
    // / 3 = 2 and the hour gets 2 x 4 = 8. In the 00:30 case the padded quarter doesn't count
    // either: (3 + 6 + 9) / 3 = 6.
    for (const DownCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = profile(c.firstStamp, 900, c.in, c.endStamped, c.demand ? kW() : kWh());
        // Checks the setup: if the first sample were stamped elsewhere, the expected hour
        // boundaries would not apply.
        ASSERT_DOUBLE_EQ(p->SampleTime(1), c.firstStamp);
        toolresample::ResampleProfile(*p, 3600, c.method);
        EXPECT_EQ(values(*p), c.out);
        EXPECT_EQ(p->SampleRate(), 3600);
        // Dates count in days, so the tolerance is less than a tenth of a millisecond.
        EXPECT_NEAR(p->StartTime(), c.newStart, 1e-9);
        EXPECT_EQ(p->NumPoints(false, true), static_cast<int32_t>(c.out.size()));  // every sample active
    }
}

TEST(ResampleTool, UpSamplingInterpolatesAndSplitsConsumption) {
    auto p = profile(at(2010, 1, 1), 3600, {4, 8, M, 12}, false, kWh());
    toolresample::ResampleProfile(*p, 900, 3);
    // Consumption is split over the four quarters, 4 / 4 = 1 and 8 / 4 = 2, with straight-line
    // steps of 0.25 between them. Both intervals next to the missing hour have an unknown end, so
    // everything between 2 and 3 is missing. Nothing is made after the last sample: 3 x 4 + 1 = 13
    // values.
    const std::vector<double> want = {1, 1.25, 1.5, 1.75, 2, M, M, M, M, M, M, M, 3};
    EXPECT_EQ(values(*p), want);
    EXPECT_EQ(p->SampleRate(), 900);
    EXPECT_DOUBLE_EQ(p->StartTime(), at(2010, 1, 1));

    auto d = profile(at(2010, 1, 1), 1800, {10, 20}, false, kW());
    toolresample::ResampleProfile(*d, 900, 3);
    // Demand is a level and not an amount, so it is interpolated without being divided.
    EXPECT_EQ(values(*d), (std::vector<double>{10, 15, 20}));
}

TEST(ResampleTool, RefusesBeforeChangingAnything) {
    struct Case {
        int32_t to;
        long number;
        bool live;
    };
    // Each case starts from five quarter hours. 1200 is not a multiple of 900, 900 is the rate
    // already in use, and 7200 would need eight samples for a single value. 3600 would fit, so in
    // that case the live source alone causes the refusal.
    for (const Case& c : {Case{1200, 50002, false}, {900, 50001, false}, {0, 50003, false}, {3600, 50000, true},
                          {7200, 50004, false}}) {
        SCOPED_TRACE(c.to);
        auto p = profile(at(2010, 1, 1), 900, {1, 2, 3, 4, 5}, false);
        if (c.live) makeLive(*p);
        try {
            toolresample::ResampleProfile(*p, c.to, 3);
            // Reached only if nothing was thrown. It doesn't end the test, so the checks below
            // still run for this case.
            ADD_FAILURE() << "no error";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), c.number);
        }
        // Holds for every refusal: the checks come before the first write, and the profile is left
        // whole.
        EXPECT_EQ(values(*p), (std::vector<double>{1, 2, 3, 4, 5}));
        EXPECT_EQ(p->SampleRate(), 900);
    }
}

}  // namespace

// ---- the form

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/document/modMain.h"
#include "app/tools/frmToolResample.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

TEST(ResampleForm, ListsTheRatesAndEnablesTheMethodForLongerRates) {
    Doc doc(1);
    auto* f = ui::Load<frmToolResample>();
    f->setLoadshapes(modMain::SelectedProfiles());
    EXPECT_EQ(f->cboSampleRate->count(), 30);
    EXPECT_EQ(f->lblSampleRate->text().toStdString(), "15 minutes");
    EXPECT_EQ(f->Caption().rfind("Resample Profile - [A: ", 0), 0u);
    // The method matters only when several samples merge into one. It is therefore locked at the
    // profile's own rate and at 300 seconds, and free at 3600.
    EXPECT_FALSE(f->cboGroupType->isEnabled());
    EXPECT_EQ(f->cboGroupType->currentText().toStdString(), "average");
    f->cboSampleRate->setCurrentIndex(f->cboSampleRate->findData(3600));
    EXPECT_TRUE(f->cboGroupType->isEnabled());
    // The form is never shown here, so isVisible() would be false whatever the label's state.
    // isVisibleTo(f) tells whether it would appear with the form.
    EXPECT_TRUE(f->lblDropped->isVisibleTo(f));
    f->cboSampleRate->setCurrentIndex(f->cboSampleRate->findData(300));
    EXPECT_FALSE(f->cboGroupType->isEnabled());
    // With no rate chosen there is nothing to run, so OK is disabled.
    f->cboSampleRate->setCurrentIndex(-1);
    EXPECT_FALSE(f->cmdOK->isEnabled());
    ui::Unload(f);
}

TEST(ResampleForm, OKResamplesInPlaceAndAnnounces) {
    Doc doc(1);
    auto* f = ui::Load<frmToolResample>();
    f->setLoadshapes(modMain::SelectedProfiles());
    f->Show(0);
    f->cboSampleRate->setCurrentIndex(f->cboSampleRate->findData(3600));
    // Cleared after the setup, so that the flag found set below can only come from OK.
    modMain::Document().Changed = false;
    f->cmdOK->click();
    EXPECT_FALSE(f->IsLoaded());
    EXPECT_EQ(doc.item(1).SampleRate(), 3600);
    // 192 quarter hours make 48 hours. Each sample is 1 kWh, so the default average gives 1 x 4 =
    // 4 for an hour.
    EXPECT_EQ(doc.item(1).NumPoints(true, true), 48);
    EXPECT_EQ(doc.item(1).Data(1), 4);
    EXPECT_TRUE(modMain::Document().Changed);
    EXPECT_FALSE(viewtest::host().progressVisible);
}

// Started with a preset rate, the tool asks first whether to save to new profiles. Yes leads on to
// the title prompt and adds a profile beside the unchanged original; Cancel changes nothing and
// unloads the form. Each half has its own scope, so the second starts with a new document and no
// answers left over.
TEST(ResampleForm, PresetAsksWhereTheResultsGo) {
    {
        Doc doc(1);
        ui::ScriptedPrompts prompts;
        prompts.answerMsgBox(ui::mb::Yes);
        prompts.answerInput("Hourly");
        auto* f = ui::Load<frmToolResample>();
        f->Resample(modMain::SelectedProfiles(), 3600);
        ASSERT_FALSE(prompts.shown().empty());
        EXPECT_EQ(prompts.shown()[0].text, "Save the results to new profiles?");
        EXPECT_EQ(prompts.shown()[0].style, ui::mb::YesNoCancel);  // no icon
        EXPECT_EQ(prompts.shown()[0].title, "Resample");
        EXPECT_EQ(modMain::Document().Profiles.Count(), 2);
        EXPECT_EQ(doc.item(1).SampleRate(), 900);
        EXPECT_EQ(doc.item(2).SampleRate(), 3600);
        EXPECT_FALSE(doc.item(2).Source());
        EXPECT_EQ(doc.item(2).Title1, "Hourly");
    }
    {
        Doc doc(1);
        ui::ScriptedPrompts prompts;
        prompts.answerMsgBox(ui::mb::Cancel);
        auto* f = ui::Load<frmToolResample>();
        f->Resample(modMain::SelectedProfiles(), 3600);
        EXPECT_EQ(modMain::Document().Profiles.Count(), 1);
        EXPECT_EQ(doc.item(1).SampleRate(), 900);
        EXPECT_FALSE(f->IsLoaded());
    }
}

TEST(ResampleForm, SeveralFailuresGoToTheErrorsBox) {
    Doc doc(3);
    // The live profile is placed in the middle to show that its failure stops neither the one
    // before it nor the one after.
    makeLive(doc.item(2));
    InfoBoxes boxes;
    auto* f = ui::Load<frmToolResample>();
    f->setLoadshapes(modMain::SelectedProfiles());
    f->Show(0);
    // The first profile is not live, so the new-profile box stays free.
    ASSERT_TRUE(f->chkNewProfile->isEnabled());
    f->cboSampleRate->setCurrentIndex(f->cboSampleRate->findData(1800));
    f->cmdOK->click();
    EXPECT_EQ(doc.item(1).SampleRate(), 1800);
    EXPECT_EQ(doc.item(2).SampleRate(), 900);
    EXPECT_EQ(doc.item(3).SampleRate(), 1800);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The whole text is compared, including the line break that ends the error line. InfoBoxes
    // puts the title in front of the prompt.
    EXPECT_EQ(boxes.shown[0],
              "Resampling Errors!: The following errors occurred:\r\n\r\nProfile B -- Live profiles can not be "
              "resampled\r\n");
}

TEST(ResampleForm, CancellingTheTitleLeavesEverythingAndTheDialogOpen) {
    Doc doc(1);
    ui::ScriptedPrompts prompts;
    // An empty answer counts as cancelling the title prompt. The title is asked for before any
    // profile is touched, so the user can change the choices and try again.
    prompts.answerInput("");
    auto* f = ui::Load<frmToolResample>();
    f->setLoadshapes(modMain::SelectedProfiles());
    f->Show(0);
    f->chkNewProfile->setChecked(true);
    f->cboSampleRate->setCurrentIndex(f->cboSampleRate->findData(3600));
    f->cmdOK->click();
    EXPECT_TRUE(f->IsLoaded());
    EXPECT_EQ(modMain::Document().Profiles.Count(), 1);
    EXPECT_EQ(doc.item(1).SampleRate(), 900);
    ui::Unload(f);
}

TEST(ResampleForm, ALiveProfileGoesToANewProfile) {
    Doc doc(1);
    makeLive(doc.item(1));
    auto* f = ui::Load<frmToolResample>();
    f->setLoadshapes(modMain::SelectedProfiles());
    // The live profile can't be resampled in place, so the box is checked and locked, and the user
    // can't choose a run that would be refused.
    EXPECT_TRUE(f->chkNewProfile->isChecked());
    EXPECT_FALSE(f->chkNewProfile->isEnabled());
    ui::Unload(f);
}

}  // namespace

#include "app/document/FormRegistry.h"
#include "app/tools/ToolsSecondSet.h"

namespace {

TEST(SecondSetTools, RegisterTheirForms) {
    tools::RegisterSecondSet();
    for (const char* name : {"frmToolResample", "frmToolShiftYear", "frmToolShiftPeaks", "frmToolTrueup"}) {
        SCOPED_TRACE(name);
        const formreg::Entry* e = formreg::Tools().Find(name);
        // A fatal check, because the entry is dereferenced next.
        ASSERT_NE(e, nullptr);
        ui::Form* f = e->create();
        // The form must carry the name it is registered under, and it must also be a ProfileTool.
        EXPECT_EQ(f->Name(), name);
        EXPECT_NE(dynamic_cast<ProfileTool*>(f), nullptr);
        ui::Unload(f);
    }
    auto* f = formreg::Tools().Find("frmToolResample")->create();
    // The resample form is also reached through this interface when the rate is preset, so the
    // cast has to succeed on the form the registry creates.
    EXPECT_NE(dynamic_cast<protocol::ResamplePreset*>(f), nullptr);
    ui::Unload(f);
}

}  // namespace
