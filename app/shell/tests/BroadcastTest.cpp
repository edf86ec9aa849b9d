// The broadcast walk: load order, the source form skipped, forms without the
// member skipped, dialogs never called, failures stop the walk.
#include <gtest/gtest.h>

#include "app/core/modCollection.h"
#include "app/document/modMain.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace shelltest;

namespace {

// A view whose UpdateData fails with the given error number.
class FailingView : public ui::Form, public role::View, public protocol::UpdateDataMember {
public:
    // The form takes the name frmViewWeek, so it can stand in for the fixture's week view once
    // that one is unloaded. The number decides the outcome: 438 is passed over by the walk, while
    // 91 ends it.
    explicit FailingView(long number) : number_(number) { setObjectName("frmViewWeek"); }
    void UpdateData(const ProfileSet&) override {
        // The call is logged before the throw, so a walk that reaches this view shows in calls()
        // even though the view fails. The error test counts on it as the sixth entry.
        calls().push_back({Name(), "UpdateData", 0});
        throw RuntimeError(number_, "Broken");
    }

private:
    long number_;
};

// Flattens the log to "form.member" strings in call order, so one vector comparison checks both
// who was called and in what sequence. The profile count in each entry is dropped and has to be
// checked separately.
std::vector<std::string> order() {
    std::vector<std::string> out;
    for (const Call& c : calls()) out.push_back(c.form + "." + c.member);
    return out;
}

// The main window here is a plain listener named frmMDI, not the real window. Load order is the
// order of the statements in SetUp, and the expected vectors in the tests follow it, so moving a
// Load line changes them.
class Broadcast : public ::testing::Test {
protected:
    void SetUp() override {
        freshDocument();
        calls().clear();
        // Loaded in this order; the dialog and the wizard are never called.
        mdi = ui::Load<PaneListener>("frmMDI");
        rawView = asView(ui::Load<ViewListener>("frmViewRaw"));
        list = ui::Load<PaneListener>("frmProfileList");
        dialog = ui::Load<FullListener>("frmOptions");
        graphTools = ui::Load<GraphToolsListener>("frmGraphTools");
        weekView = asView(ui::Load<DataOnlyListener>("frmViewWeek"));
        legend = ui::Load<PaneListener>("frmLegend");
    }
    void TearDown() override {
        unloadAll({mdi, rawView, list, dialog, graphTools, weekView, legend});
        freshDocument();
    }
    ui::ScriptedPrompts prompts;
    ui::Form *mdi, *rawView, *list, *dialog, *graphTools, *weekView, *legend;
};

TEST_F(Broadcast, AddProfilesReachesShellFormsAndViewsInLoadOrder) {
    modMain::AddProfiles(makeProfiles(2));
    // Five of the seven forms answer: frmViewWeek has no AddProfiles member, and frmOptions is
    // passed over as a dialog although it listens to everything.
    EXPECT_EQ(order(), (std::vector<std::string>{"frmMDI.AddProfiles", "frmViewRaw.AddProfiles",
                                                 "frmProfileList.AddProfiles", "frmGraphTools.AddProfiles",
                                                 "frmLegend.AddProfiles"}));
    for (const Call& c : calls()) EXPECT_EQ(c.count, 2);
}

TEST_F(Broadcast, UpdateDataSkipsTheSourceAndReachesPartialViews) {
    modMain::AddProfiles(makeProfiles(2));
    calls().clear();
    EXPECT_TRUE(modMain::BroadcastUpdateData(modMain::Document().Profiles, rawView, true));
    EXPECT_EQ(order(), (std::vector<std::string>{"frmMDI.UpdateData", "frmProfileList.UpdateData",
                                                 "frmGraphTools.UpdateData", "frmViewWeek.UpdateData",
                                                 "frmLegend.UpdateData"}));
}

TEST_F(Broadcast, DisplayAndSelectionLeaveOutGraphToolsAndFormsWithoutTheMember) {
    modMain::AddProfiles(makeProfiles(1));
    calls().clear();
    EXPECT_TRUE(modMain::BroadcastUpdateSelection(modMain::Document().Profiles, nullptr));
    EXPECT_EQ(order(), (std::vector<std::string>{"frmMDI.UpdateSelection", "frmViewRaw.UpdateSelection",
                                                 "frmProfileList.UpdateSelection", "frmLegend.UpdateSelection"}));
    calls().clear();
    // The profile list is the source this time and drops out, which leaves three of the four forms
    // that received the selection.
    EXPECT_TRUE(modMain::BroadcastUpdateDisplay(modMain::Document().Profiles, list));
    EXPECT_EQ(order(), (std::vector<std::string>{"frmMDI.UpdateDisplay", "frmViewRaw.UpdateDisplay",
                                                 "frmLegend.UpdateDisplay"}));
}

TEST_F(Broadcast, EveryListenerGetsTheSameCollection) {
    auto changed = makeProfiles(1);
    modMain::AddProfiles(changed);
    EXPECT_TRUE(modMain::BroadcastUpdateData(changed, nullptr, false));
    EXPECT_TRUE(sameProfiles(recorder(mdi)->last, changed));
    EXPECT_TRUE(sameProfiles(recorder(legend)->last, changed));
}

TEST_F(Broadcast, RemoveProfilesSendsTheRemovedAfterTheyLeft) {
    modMain::AddProfiles(makeProfiles(3));
    calls().clear();
    // Item counts from 1, so Item(2) of the keys A, B, C is B. The set is built from the document
    // before the removal, and the listeners can still read the profile from it afterwards.
    modMain::RemoveProfiles(ProfileSet{modMain::Document().Profiles.Item(2)});
    EXPECT_EQ(recorder(list)->last.Count(), 1);
    EXPECT_EQ(recorder(list)->last.Item(1)->Key, "B");
    EXPECT_FALSE(modMain::Document().Profiles.Exists("B"));
    EXPECT_EQ(calls().size(), 5u);
}

TEST_F(Broadcast, AMissingMemberErrorIsIgnoredAnyOtherStopsTheWalk) {
    modMain::AddProfiles(makeProfiles(1));
    ui::Unload(weekView);
    auto* missing = asView(ui::Load<FailingView>(438));
    calls().clear();
    EXPECT_TRUE(modMain::BroadcastUpdateData(modMain::Document().Profiles, nullptr, true));
    EXPECT_TRUE(prompts.shown().empty());
    // Six calls: the five remaining listeners and the failing view, which was loaded last. Error
    // 438 counts as "has no such member", so the walk still returns true and shows no message.
    EXPECT_EQ(calls().size(), 6u);
    ui::Unload(missing);

    auto* broken = asView(ui::Load<FailingView>(91));
    auto* highlight = ui::Load<PaneListener>("frmHighlight");
    calls().clear();
    EXPECT_FALSE(modMain::BroadcastUpdateData(modMain::Document().Profiles, nullptr, true));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().text, "Error #91:Broken");
    EXPECT_EQ(prompts.last().style, ui::mb::OKOnly);
    // The walk stopped at the broken view: the pane loaded after it was not told.
    EXPECT_EQ(order().back(), "frmViewWeek.UpdateData");
    EXPECT_EQ(calls().size(), 6u);
    EXPECT_TRUE(modMain::Document().Changed);
    unloadAll({broken, highlight});
    // TearDown unloads every pointer of the fixture, so the week view unloaded above has to be
    // replaced by a live form before the test ends.
    weekView = asView(ui::Load<DataOnlyListener>("frmViewWeek"));
}

TEST_F(Broadcast, PointsGoToTheEditorAndRawViewsButNotBack) {
    auto* editor = asView(ui::Load<SelectPointsListener>("frmViewEdit"));
    auto* raw2 = asView(ui::Load<PointListener>("frmViewRaw", true));
    auto* print = asView(ui::Load<ViewListener>("frmViewDavivuZozar"));
    auto p = makeProfile();
    calls().clear();
    EXPECT_TRUE(modMain::BroadcastSelectPoints(*p, 5, 9, raw2));
    // The fixture's own frmViewRaw is a listener without the point members and stays out of the
    // log. The single frmViewRaw entry expected further down therefore comes from raw2, which is
    // left out here because it is the source.
    EXPECT_EQ(order(), std::vector<std::string>{"frmViewEdit.SelectPoints"});
    calls().clear();
    EXPECT_TRUE(modMain::BroadcastSelectPoints(*p, 5, 9, print));
    EXPECT_EQ(order(), (std::vector<std::string>{"frmViewEdit.SelectPoints", "frmViewRaw.SelectPoints"}));
    // With an X-axis profile set the raw views are left out.
    modMain::Document().XAxisProfile = p;
    calls().clear();
    EXPECT_TRUE(modMain::BroadcastSelectPoints(*p, 5, 9, print));
    EXPECT_EQ(order(), std::vector<std::string>{"frmViewEdit.SelectPoints"});
    // The marker goes to raw views only, also in parametric plots.
    calls().clear();
    EXPECT_TRUE(modMain::BroadcastUpdatePointMarker(*p, 7, print));
    EXPECT_EQ(order(), std::vector<std::string>{"frmViewRaw.UpdatePointMarker"});
    unloadAll({editor, raw2, print});
}

TEST_F(Broadcast, WithoutTheMainWindowTheStatusServicesAreQuiet) {
    modMain::ProgressText("Working");
    // The text is kept and can be read back even when there is no main window to show it. The
    // remaining calls only have to return without failing.
    EXPECT_EQ(modMain::ProgressText(), "Working");
    modMain::ProgressValue(50);
    modMain::StatusText("TIME", "x");
    modMain::ClearStatusPanels();
    EXPECT_EQ(modMain::CurrentChart(), nullptr);
}

}  // namespace
