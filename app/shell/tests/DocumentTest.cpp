// The profile document: keys, palette, reference profile, the limit, the
// changed flag and the derived collections.
#include <gtest/gtest.h>

#include "app/core/modCollection.h"
#include "app/document/modMain.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace shelltest;

namespace {

// Drives the shared profile document through the modMain functions and compares keys, colours,
// reference profile and the changed flag after each step. modMain::Document() hands out state that
// outlives a test, so the fixture resets it both before and after each one. Most tests fill it
// with makeProfiles and AddProfiles, alter it, then read the outcome through doc. Message boxes
// land in the scripted prompts, where a test can count them or check that none was shown.
class Document : public ::testing::Test {
protected:
    void SetUp() override { freshDocument(); }
    void TearDown() override { freshDocument(); }
    ui::ScriptedPrompts prompts;
    // Bound before SetUp runs, so freshDocument must reset this same object in place; swapping in
    // another would leave doc pointing at the old one.
    ProfileDocument& doc = modMain::Document();
};

TEST_F(Document, ThreeProfilesGetKeysPaletteAndReference) {
    auto added = makeProfiles(3);
    modMain::AddProfiles(added);
    EXPECT_EQ(keysOf(doc.Profiles), (std::vector<std::string>{"A", "B", "C"}));
    for (long i = 1; i <= 3; ++i) {
        auto p = doc.Profiles.Item(i);
        // Items count from 1 and the first profile takes Palette[1], so entry 0 is not handed out
        // here.
        EXPECT_EQ(p->LineColor, doc.Palette[static_cast<size_t>(i)]) << i;
        EXPECT_TRUE(p->Visible());
        EXPECT_FALSE(p->Selected());
    }
    // Red sits in the low byte and blue in the third, so blue 205 is 205 * 65536 = 13434880.
    EXPECT_EQ(doc.Palette[1], 205 << 16);  // RGB(0, 0, 205)
    EXPECT_EQ(doc.ReferenceProfile, added.Item(1));
    EXPECT_FALSE(doc.Changed);  // an empty document took them
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(Document, PaletteWrapsAfterEightAndKeepsAChosenColour) {
    auto added = makeProfiles(9);
    added.Item(2)->LineColor = 12345;
    modMain::AddProfiles(added);
    // Entries 1 to 8 are used in turn: ((9 - 1) mod 8) + 1 = 1. The profile that kept its own
    // colour still uses up a turn, otherwise the ninth would get entry 8.
    EXPECT_EQ(doc.Profiles.Item(9)->LineColor, doc.Palette[1]);
    EXPECT_EQ(doc.Profiles.Item(2)->LineColor, 12345);
    EXPECT_EQ(doc.Profiles.Item(8)->Key, "H");
}

TEST_F(Document, KeysContinueAfterTheHighestEvenWhenLowerOnesAreFree) {
    // Keys run A to Z for 1 to 26, then AA is 27 and AB is 28. Removing "A" leaves 28 as the
    // highest, so the next key is number 29, "AC".
    modMain::AddProfiles(makeProfiles(28));  // up to "AB"
    modMain::RemoveProfiles(ProfileSet{doc.Profiles.Item(1)});
    modMain::AddProfiles(makeProfiles(1));
    EXPECT_EQ(doc.Profiles.Item(doc.Profiles.Count())->Key, "AC");
    EXPECT_TRUE(doc.Changed);
}

TEST_F(Document, TheLimitAcceptsOneMoreThen17576AndRefusesTheNext) {
    modMain::AddProfiles(makeProfiles(17576));
    ASSERT_EQ(doc.Profiles.Count(), 17576);
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 0);

    // The count is tested before each profile, not for the whole batch: at 17576 the first is
    // still taken, at 17577 the second is refused, and the one already taken stays.
    modMain::AddProfiles(makeProfiles(2));
    EXPECT_EQ(doc.Profiles.Count(), 17577);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().text, "The maximum number of profiles has been reached.");
    EXPECT_EQ(prompts.last().style, ui::mb::Information);

    prompts.clear();
    modMain::AddProfiles(makeProfiles(1));
    EXPECT_EQ(doc.Profiles.Count(), 17577);
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{"The maximum number of profiles has been reached."});
}

TEST_F(Document, KeysPastTheLastReuseTheLowestFreeNumber) {
    // A long session: the highest key is the last one, lower ones are free.
    auto all = makeProfiles(3);
    modMain::AddProfiles(all);
    doc.Profiles.Item(3)->Key = "ZZZ";
    auto c = doc.Profiles.Item(3);
    // Add takes the key as an argument of its own, so the profile is taken out and put back to
    // file it under its new Key. The variable c keeps it alive in between.
    doc.Profiles.Remove(c.get());
    doc.Profiles.Add(c, "ZZZ");
    modMain::RemoveProfiles(ProfileSet{doc.Profiles.Item(2)});  // "B" is free now

    modMain::AddProfiles(makeProfiles(2));
    // Numbers 2 and 3 are free, the latter because "C" was renamed, and new profiles go to the end
    // whatever their key.
    EXPECT_EQ(keysOf(doc.Profiles), (std::vector<std::string>{"A", "ZZZ", "B", "C"}));
}

TEST_F(Document, RemovingMovesTheReferenceAndClearsTheXAxis) {
    modMain::AddProfiles(makeProfiles(3));
    // Both are fetched before any removal because positions shift: once a is gone, b is Item(1)
    // and the third profile is Item(2).
    auto a = doc.Profiles.Item(1);
    auto b = doc.Profiles.Item(2);
    doc.XAxisProfile = a;
    EXPECT_TRUE(modMain::ParametricPlot());
    modMain::RemoveProfiles(ProfileSet{a});
    EXPECT_FALSE(modMain::ParametricPlot());
    EXPECT_EQ(doc.ReferenceProfile, b);
    // Removing another profile also makes the first remaining one the reference.
    doc.ReferenceProfile = doc.Profiles.Item(2);
    modMain::RemoveProfiles(ProfileSet{doc.Profiles.Item(2)});
    EXPECT_EQ(doc.ReferenceProfile, b);
}

TEST_F(Document, EmptyCollectionsChangeNothing) {
    modMain::AddProfiles(ProfileSet{});
    EXPECT_EQ(doc.Profiles.Count(), 0);
    EXPECT_FALSE(doc.ReferenceProfile);
    modMain::RemoveProfiles(ProfileSet{});
    EXPECT_FALSE(doc.Changed);
}

TEST_F(Document, ProfilesWithoutUnitsAreWarnedAbout) {
    struct Case {
        std::vector<std::string> units;
        std::string text;
    };
    const std::string tail =
        " This may cause unexpected behaviour and can be corrected using the 'Profile Information' tool.";
    // Keys follow the order of the units, so {"None", "kW", "Unknown"} gives A, B, C and the
    // warning names A and C. The wording depends on how many profiles were added and how many of
    // them lack units.
    const Case cases[] = {
        {{"kW", "None"}, "1 of the profiles that was added (B) has no units." + tail},
        {{"Unknown"}, "The profile that was added (A) has no units." + tail},
        {{"None", "kW", "Unknown"}, "2 of the profiles that were added (A, C) have no units." + tail},
        {{"none"}, ""},  // only the exact names count
    };
    for (const Case& c : cases) {
        // A fresh document restarts the keys at "A", which the expected texts rely on.
        freshDocument();
        prompts.clear();
        std::vector<std::shared_ptr<clsLoadshape>> list;
        for (const auto& u : c.units) list.push_back(makeProfile("x", u == "kW" ? kW() : namedUnit(u)));
        modMain::AddProfiles(collectionOf(list));
        if (c.text.empty()) {
            EXPECT_TRUE(prompts.shown().empty());
        } else {
            ASSERT_EQ(prompts.shown().size(), 1u);
            EXPECT_EQ(prompts.last().text, c.text);
            EXPECT_EQ(prompts.last().title, "Warning!");
            EXPECT_EQ(prompts.last().style, ui::mb::Exclamation);
        }
    }
}

TEST_F(Document, SingleModeSelectsTheFirstAddedProfile) {
    // In single mode adding also selects; otherwise new profiles start unselected, as the
    // three-profile test checks.
    doc.ShowMultiple = false;
    modMain::AddProfiles(makeProfiles(2));
    EXPECT_TRUE(doc.Profiles.Item(1)->Selected());
    EXPECT_FALSE(doc.Profiles.Item(2)->Selected());
    EXPECT_EQ(modMain::SelectedProfile(), doc.Profiles.Item(1));
}

TEST_F(Document, DerivedCollectionsAreNewAndHoldTheDocumentsProfiles) {
    modMain::AddProfiles(makeProfiles(4));
    auto p = [&](long i) { return doc.Profiles.Item(i); };
    p(1)->Selected(true);
    p(2)->Selected(true);
    // Being disabled outweighs the other flags: B is selected and visible, yet it is missing from
    // the selected, visible and sorted collections as well as the enabled one.
    p(2)->Enabled = false;
    p(3)->Visible(false);
    p(4)->Modified(true);
    EXPECT_EQ(keysOf(modMain::EnabledProfiles()), (std::vector<std::string>{"A", "C", "D"}));
    EXPECT_EQ(keysOf(modMain::SelectedProfiles()), (std::vector<std::string>{"A"}));
    EXPECT_EQ(keysOf(modMain::VisibleProfiles()), (std::vector<std::string>{"A", "D"}));
    EXPECT_EQ(keysOf(modMain::ModifiedProfiles()), (std::vector<std::string>{"D"}));
    EXPECT_EQ(keysOf(modMain::SortedProfiles()), (std::vector<std::string>{"A", "C", "D"}));
    auto enabled = modMain::EnabledProfiles();
    // Derived collections keep the document's keys instead of numbering afresh, so "C" still finds
    // the third profile although it is second here.
    EXPECT_EQ(enabled.Item("C"), p(3));
    enabled.Remove("A");
    EXPECT_EQ(doc.Profiles.Count(), 4);
}

TEST_F(Document, DisplayOnlyBroadcastsLeaveAPendingChange) {
    modMain::AddProfiles(makeProfiles(2));
    EXPECT_FALSE(doc.Changed);
    // The third argument marks a data change: true raises Changed, while false leaves it as it was
    // and does not clear it.
    EXPECT_TRUE(modMain::BroadcastUpdateData(doc.Profiles, nullptr, true));
    EXPECT_TRUE(doc.Changed);
    EXPECT_TRUE(modMain::BroadcastUpdateData(doc.Profiles, nullptr, false));
    EXPECT_TRUE(doc.Changed);  // a display change must not drop unsaved work
    modMain::ShowMultiple(false);
    EXPECT_TRUE(doc.Changed);
    doc.Changed = false;
    // With no profiles in the set, even a data change leaves the flag down.
    modMain::BroadcastUpdateData(ProfileSet{}, nullptr, true);
    EXPECT_FALSE(doc.Changed);
}

TEST_F(Document, AutoRefreshAndLabelModeAreOneState) {
    modMain::AutoRefresh(true);
    EXPECT_TRUE(doc.AutoRefresh);
    EXPECT_TRUE(modMain::AutoRefresh());
    modMain::AddLabelMode(true);
    EXPECT_TRUE(modMain::AddLabelMode());
}

}  // namespace
