// The crop dialog, driven without showing it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/document/FormRegistry.h"
#include "app/document/modMain.h"
#include "app/model/clsSourcePGE.h"
#include "app/tools/ToolsFirstSet.h"
#include "app/tools/frmToolCrop.h"
#include "app/tools/tests/ToolsTestSupport.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace toolstest;

namespace {

// Two profiles in the document, the first selected.
ProfileSet TwoInDocument(clsLoadshapeRef& a, clsLoadshapeRef& b) {
    // The document is shared through modMain, so each test needs an empty one for its profile
    // counts to hold. Selecting comes after adding because it looks the profile up by key.
    viewtest::freshDocument();
    a = Profile("", T0, 3600, {1, 2, 3, 4, 5, 6});
    b = Profile("", T0 + H, 3600, {7, 8, 9, 10});
    modMain::AddProfiles(ProfileSet{a, b});
    modMain::SelectProfile(Variant(a->Key), 0, nullptr);
    return modMain::Document().Profiles;
}
}  // namespace

TEST(CropForm, OpensOnTheSetsSpanAndCropsInPlace) {
    clsLoadshapeRef a, b;
    const ProfileSet set = TwoInDocument(a, b);
    auto* f = ui::Load<frmToolCrop>();
    f->setLoadshapes(set);
    EXPECT_EQ(f->Caption(), "Crop Profile - [2 Profiles]");
    EXPECT_NEAR(f->StartTime(), T0, 1e-6);
    // The second profile ends at T0 + 4 * H, inside the first, so the set's span is that of the
    // first alone.
    EXPECT_NEAR(f->EndTime(), T0 + 5 * H, 1e-6);
    for (QDateTimeEdit* d : {f->dtpStart, f->dtpEnd}) {  // no day past the data
        EXPECT_EQ(d->minimumDate(), QDate(2024, 1, 10));
        EXPECT_EQ(d->maximumDate(), QDate(2024, 1, 10));
    }
    // Which picks are offered depends on the set: with two profiles method 1 is off and 6 is on,
    // while a single profile has 1 on and 5 off.
    EXPECT_FALSE(f->PickEnabled(1));
    EXPECT_TRUE(f->PickEnabled(6));
    // The overlap is T0 + H to T0 + 4 * H, 4 points. It trims the first profile at both ends and
    // leaves the second with all its values.
    f->PickStart(6);
    f->PickEnd(6);
    EXPECT_NEAR(f->StartTime(), T0 + H, 1e-6);
    EXPECT_NE(f->lblDateRange->text().toStdString().find("(4 points)"), std::string::npos);
    // Cleared so that the check after OK can only see a change made by the crop itself.
    modMain::Document().Changed = false;
    f->cmdOK->click();
    EXPECT_EQ(Values(*a), (std::vector<double>{2, 3, 4, 5}));
    EXPECT_EQ(Values(*b), (std::vector<double>{7, 8, 9, 10}));
    EXPECT_TRUE(modMain::Document().Changed);
    EXPECT_EQ(modMain::Document().Profiles.Count(), 2);
}

TEST(CropForm, OneFailingProfileIsShownInAMessageAndNothingChanges) {
    clsLoadshapeRef a, b;
    TwoInDocument(a, b);
    auto* f = ui::Load<frmToolCrop>();
    f->setLoadshapes(ProfileSet{a});
    EXPECT_TRUE(f->PickEnabled(1));
    EXPECT_FALSE(f->PickEnabled(5));
    // A start after the end is accepted by the dialog and refused only when OK runs the crop.
    f->StartTime(T0 + 3 * H);
    f->EndTime(T0 + H);
    ui::ScriptedPrompts prompts;
    f->cmdOK->click();
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    // With one profile the bare error text is shown, without the "Profile A -- " prefix that
    // CropSet puts in its list.
    EXPECT_EQ(prompts.last().text, "Attempted to crop to zero length");
    EXPECT_EQ(prompts.last().title, "Crop Loadshape");
    EXPECT_EQ(Values(*a).size(), 6u);
}

TEST(CropForm, ALiveProfileGoesToANewProfileAndCancellingItsTitleKeepsTheDialog) {
    clsLoadshapeRef a, b;
    TwoInDocument(a, b);
    a->Source(std::make_shared<clsSourcePGE>());
    auto* f = ui::Load<frmToolCrop>();
    f->setLoadshapes(ProfileSet{a});
    // A profile with a source cannot be cropped in place, so the box is ticked and locked.
    EXPECT_TRUE(f->chkNewProfile->isChecked());
    EXPECT_FALSE(f->chkNewProfile->isEnabled());
    f->PickStart(2);
    // A time set after a pick replaces it. Method 2 would start at T0, as no sample is missing,
    // but the result must begin at the third sample, value 3.
    f->StartTime(T0 + 2 * H);
    ui::ScriptedPrompts prompts;
    // The empty title cancels only this attempt: the form stays loaded and the next click on the
    // same form completes the crop.
    prompts.answerInput("");
    f->cmdOK->click();
    EXPECT_TRUE(f->IsLoaded());
    EXPECT_EQ(modMain::Document().Profiles.Count(), 2);
    prompts.answerInput("Cut");
    f->cmdOK->click();
    ASSERT_EQ(modMain::Document().Profiles.Count(), 3);
    EXPECT_EQ(modMain::Document().Profiles.Item(3)->Title1, "Cut");
    EXPECT_EQ(Values(*modMain::Document().Profiles.Item(3)), (std::vector<double>{3, 4, 5, 6}));
    EXPECT_EQ(Values(*a).size(), 6u);
}

TEST(CropForm, PresetCallAsksWhetherToSaveNewProfiles) {
    clsLoadshapeRef a, b;
    const ProfileSet set = TwoInDocument(a, b);
    b->CopyYVectorIn({M, M, M, M}, DemandFlag::Raw, true);
    auto* f = ui::Load<frmToolCrop>();
    ui::ScriptedPrompts prompts;
    // Queued before the call, since Crop asks its question while it runs. No means the profiles
    // are cropped in place.
    prompts.answerMsgBox(ui::mb::No);
    // Samples 1, 5 and 6 are missing, so method 2 keeps 2, 3 and 4.
    a->CopyYVectorIn({M, 2, 3, 4, M, M}, DemandFlag::Raw, true);
    f->Crop(set, 2, 0, 0);
    EXPECT_EQ(Values(*a), (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(Values(*b).size(), 4u);  // all missing: the picks fall back to the whole range
    // Drops the messages of the first call, so the count below covers the second alone.
    prompts.clear();
    auto* g = ui::Load<frmToolCrop>();
    prompts.answerMsgBox(ui::mb::Cancel);
    g->Crop(set, 2, 0, 0);
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
}

TEST(CropForm, RegisteredAsATool) {
    // Registration has to run first, as the lookup by name finds nothing until then.
    tools::RegisterFirstSet();
    ASSERT_NE(formreg::Tools().Find("frmToolCrop"), nullptr);
    ui::Form* f = formreg::Tools().Find("frmToolCrop")->create();
    // The registry creates a plain ui::Form, and the cast proves that the form also accepts
    // profiles as a ProfileTool.
    EXPECT_NE(dynamic_cast<ProfileTool*>(f), nullptr);
    ui::Unload(f);
}
