// The profile info editor, driven without showing it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/document/modMain.h"
#include "app/model/clsSourcePGE.h"
#include "app/model/modLoadshape.h"
#include "app/tools/frmToolInfo.h"
#include "app/tools/tests/ToolsTestSupport.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace toolstest;

namespace {

// Puts n profiles with the samples 1, 2, 3 into a fresh document and returns references to them,
// through which the tests see what the form writes. n must be at least 1, because the first
// profile is selected.
std::vector<clsLoadshapeRef> InDocument(int n) {
    viewtest::freshDocument();
    std::vector<clsLoadshapeRef> out;
    ProfileSet set;
    for (int i = 0; i < n; ++i) {
        out.push_back(Profile("", T0, 3600, {1, 2, 3}));
        set.Add(out.back());
    }
    modMain::AddProfiles(set);
    modMain::SelectProfile(Variant(out[0]->Key), 0, nullptr);
    // Clears the mark left by the setup, so that a true value later can only come from the form.
    modMain::Document().Changed = false;
    return out;
}

// Builds the set in the order of the vector, each profile under its own key. The order matters:
// where profiles differ, the form shows the value of the first.
ProfileSet SetOf(const std::vector<clsLoadshapeRef>& v) {
    ProfileSet s;
    for (const auto& p : v) s.Add(p, p->Key);
    return s;
}
}  // namespace

TEST(InfoForm, OneProfileEveryFieldEnabledAndWrittenBack) {
    auto p = InDocument(1);
    p[0]->Title1 = "Main";
    // Starting from 0 lets the check after OK prove that the date was stamped.
    p[0]->ModificationDate = 0;
    auto* f = ui::Load<frmToolInfo>();
    f->setLoadshapes(SetOf(p));
    EXPECT_EQ(f->Caption(), "Profile Info - [" + modLoadshape::ProfileLabel(*p[0], true) + "]");
    EXPECT_TRUE(f->txtTitle1->isEnabled());
    EXPECT_TRUE(f->cboSampleRate->isEnabled());
    EXPECT_EQ(f->cboSampleRate->currentData().toInt(), 3600);
    f->txtTitle1->setText("Renamed");
    // The label follows the spin box at once: 22 gives an ordinal day, and 0 stands for no read
    // date.
    f->updnReadDate->setValue(22);
    EXPECT_EQ(f->lblReadDate->text(), "22nd of each month.");
    f->updnReadDate->setValue(0);
    EXPECT_EQ(f->lblReadDate->text(), "None");
    f->cmdOK->click();
    EXPECT_EQ(p[0]->Title1, "Renamed");
    EXPECT_GT(p[0]->ModificationDate, 0);
    EXPECT_TRUE(modMain::Document().Changed);
    EXPECT_EQ(Values(*p[0]), (std::vector<double>{1, 2, 3}));
}

TEST(InfoForm, DifferingFieldsStartDisabledAndApplyToAllOnceEnabled) {
    auto p = InDocument(2);
    p[0]->Title1 = "First";
    p[1]->Title1 = "Second";
    p[1]->StartTime(T0 + 0.25);  // the same day, another time of day
    auto* f = ui::Load<frmToolInfo>();
    f->setLoadshapes(SetOf(p));
    EXPECT_EQ(f->Caption(), "Profile Info - [2 Profiles]");
    EXPECT_FALSE(f->txtTitle1->isEnabled());
    EXPECT_EQ(f->txtTitle1->text(), "First");
    // Date and time of day are compared separately. Both profiles start on the same day, so the
    // date is open, while the six hours between them lock the time.
    EXPECT_TRUE(f->dtpStartDate->isEnabled());
    EXPECT_FALSE(f->dtpStartTime->isEnabled());
    EXPECT_TRUE(f->txtTitle2->isEnabled());
    f->txtTitle2->setText("Both");
    // OK writes the enabled fields only. Title2 reaches both profiles, and the locked Title1
    // leaves each its own.
    f->cmdOK->click();
    EXPECT_EQ(p[0]->Title1, "First");
    EXPECT_EQ(p[1]->Title1, "Second");
    EXPECT_EQ(p[1]->Title2, "Both");
    // The date was enabled and the time was not, so writing the date must keep the second
    // profile's own time of day.
    EXPECT_NEAR(p[1]->StartTime(), T0 + 0.25, 1e-9);

    auto* g = ui::Load<frmToolInfo>();
    g->setLoadshapes(SetOf(p));
    // Enabling the field keeps the text it shows, which is the first profile's, so OK now gives
    // "First" to both profiles.
    g->EnableField(g->txtTitle1);
    EXPECT_TRUE(g->txtTitle1->isEnabled());
    g->EnableField(g->dtpStartTime);
    EXPECT_TRUE(g->dtpStartDate->isEnabled());
    ui::ScriptedPrompts prompts;
    g->cmdOK->click();
    EXPECT_EQ(p[1]->Title1, "First");
    // The time now comes from the picker, and the second profile moves back six hours to T0. The
    // tolerance of 1e-6 day is a little under a tenth of a second.
    EXPECT_NEAR(p[1]->StartTime(), T0, 1e-6);
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 0);
}

TEST(InfoForm, LiveProfilesKeepTheirTimeBase) {
    auto p = InDocument(2);
    // Only the second profile gets the live source; one such profile is enough to lock the time
    // base for the whole set.
    p[1]->Source(std::make_shared<clsSourcePGE>());
    auto* f = ui::Load<frmToolInfo>();
    f->setLoadshapes(SetOf(p));
    for (QWidget* w : std::initializer_list<QWidget*>{f->dtpStartDate, f->dtpStartTime, f->cboSampleRate,
                                                      f->cboMeasurement, f->cboUnits, f->cboTimeZone, f->chkObserveDST})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(f->txtCustomer->isEnabled());
    ui::ScriptedPrompts prompts;
    // Asking for a locked field brings up a message and leaves the field disabled.
    f->EnableField(f->cboSampleRate);
    EXPECT_EQ(prompts.last().text, "One or more of the selected profiles is 'Live'. These values can not be edited.");
    EXPECT_EQ(prompts.last().title, "Can not edit live data");
    EXPECT_FALSE(f->cboSampleRate->isEnabled());
    ui::Unload(f);
}

TEST(InfoForm, NothingIsWrittenWhenAFieldFails) {
    auto p = InDocument(2);
    auto* f = ui::Load<frmToolInfo>();
    f->setLoadshapes(SetOf(p));
    f->txtTitle1->setText("New");
    // The title is valid and the weight is not a number. Both go through the same click, so the
    // title must not be written before the weight has been read.
    f->txtWeight->setText("abc");
    ui::ScriptedPrompts prompts;
    f->cmdOK->click();
    EXPECT_EQ(prompts.last().text, "Error #13: Type mismatch");
    EXPECT_EQ(p[0]->Title1, "Profile ");
    EXPECT_TRUE(f->IsLoaded());
    f->txtWeight->setText("2.5");
    // The rate is picked by its stored seconds, not by its position in the list.
    f->cboSampleRate->setCurrentIndex(f->cboSampleRate->findData(900));
    // A new rate relabels the samples the profiles hold, without a question.
    const int asked = prompts.count(ui::ScriptedPrompts::Kind::MsgBox);
    f->cmdOK->click();
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), asked);
    EXPECT_EQ(p[1]->SampleRate(), 900);
    EXPECT_EQ(p[1]->Weight, 2.5);
    EXPECT_EQ(Values(*p[1]), (std::vector<double>{1, 2, 3}));  // relabelled, not resampled
}

TEST(InfoForm, AListWithoutASelectionIsNeverWritten) {
    auto p = InDocument(1);
    p[0]->SampleRate(7);  // not a standard rate: the list shows no selection
    auto* f = ui::Load<frmToolInfo>();
    f->setLoadshapes(SetOf(p));
    // An index of -1 means there is no rate to read from the list, so OK has to leave the
    // profile's 7 seconds alone.
    EXPECT_EQ(f->cboSampleRate->currentIndex(), -1);
    f->cmdOK->click();
    EXPECT_EQ(p[0]->SampleRate(), 7);
}

// The colour button asks under its own title and starts on the pending colour.
TEST(InfoForm, TheColourButtonAsksUnderItsTitle) {
    auto p = InDocument(1);
    p[0]->LineColor = 0x0000ff;
    auto* f = ui::Load<frmToolInfo>();
    f->setLoadshapes(SetOf(p));
    ui::ScriptedPrompts prompts;
    prompts.answerColor(0x00ff00);
    f->cmdLineColor->click();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().title, "Set Line Color");
    // The prompt records the colour it was opened with, the profile's own, not the 0x00ff00 it was
    // answered with.
    EXPECT_EQ(prompts.last().color, 0x0000ffu);
}

TEST(InfoForm, LineStyleMembers) {
    auto p = InDocument(10);
    auto* f = ui::Load<frmToolInfo>();
    // With -2 each profile gets the palette colour of its number among the ten, not of its place
    // in the set. The colours repeat after eight: number 8 takes entry 8, number 9 entry 1 and
    // number 10 entry 2.
    f->SetLineColor(SetOf({p[7], p[8], p[9]}), -2);
    const auto& palette = modMain::Document().Palette;
    EXPECT_EQ(p[7]->LineColor, palette[8]);
    EXPECT_EQ(p[8]->LineColor, palette[1]);
    EXPECT_EQ(p[9]->LineColor, palette[2]);
    EXPECT_TRUE(modMain::Document().Changed);

    ui::ScriptedPrompts prompts;
    prompts.cancelColor();
    p[0]->LineColor = 5;
    auto* g = ui::Load<frmToolInfo>();
    // Without a colour argument the method asks for one, starting at the present 5; a cancelled
    // prompt leaves that colour in place.
    g->SetLineColor(SetOf({p[0]}));
    EXPECT_EQ(p[0]->LineColor, 5);
    EXPECT_EQ(prompts.last().title, "Set Line Color");
    EXPECT_EQ(prompts.last().color, 5u);

    auto* h = ui::Load<frmToolInfo>();
    h->SetLineWidth(SetOf({p[0], p[1]}), 3);
    EXPECT_EQ(p[0]->LineWidth, 3);
    EXPECT_EQ(p[1]->LineWidth, 3);

    p[0]->SymbolShape = 5;
    p[0]->LinePattern = 4;
    auto* r = ui::Load<frmToolInfo>();
    // The reset restores colour, pattern and width. The symbol shape is not part of it and keeps
    // its 5.
    r->ResetLineSettings(SetOf({p[0]}));
    EXPECT_EQ(p[0]->LineColor, palette[1]);
    EXPECT_EQ(p[0]->LinePattern, 2);
    EXPECT_EQ(p[0]->LineWidth, 1);
    EXPECT_EQ(p[0]->SymbolShape, 5);
    ui::Unload(r);
}
