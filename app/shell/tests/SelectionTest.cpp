// Selection and visibility: the tables of SelectProfile and ShowProfile in
// both display modes, as one parameterised table.
#include <gtest/gtest.h>

#include "app/document/modMain.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace shelltest;

namespace {

// One row of the table: the flags before, the call and the flags after. Profiles are given as keys
// run together, so "AB" means A and B; this needs one-letter keys, which four profiles have.
struct FlagCase {
    const char* name;
    bool show;      // ShowProfile; else SelectProfile
    bool multiple;  // display mode
    const char* selected;  // keys selected before
    // The stored flag is not what Visible() reports: a disabled profile is reported hidden even if
    // stored as visible, and in single-profile mode only the selected profile is reported visible.
    const char* hidden;    // keys whose stored Visible is False before
    const char* disabled;  // keys the filter excluded
    // A string is taken as a key and a whole number as a position from 1, so position 2 is profile
    // B. Position 0 counts as no index.
    Variant index;
    int16_t mode;
    const char* expectSelected;  // keys Selected after
    const char* expectVisible;   // keys reported Visible after
};

// Walks the document in its own order, so expected strings must list their keys in that order. The
// parameter is a plain function pointer, so a lambda passed here cannot capture.
std::string keysWhere(bool (*test)(const clsLoadshape&)) {
    std::string out;
    for (const auto& p : modMain::Document().Profiles) {
        if (test(*p)) out += p->Key;
    }
    return out;
}

class SelectionTable : public ::testing::TestWithParam<FlagCase> {
protected:
    void SetUp() override { freshDocument(); }
    void TearDown() override { freshDocument(); }
    ui::ScriptedPrompts prompts;
};

TEST_P(SelectionTable, FlagsAfterTheOperation) {
    const FlagCase& c = GetParam();
    modMain::AddProfiles(makeProfiles(4));
    ProfileDocument& d = modMain::Document();
    for (const auto& p : d.Profiles) {
        const std::string k = p->Key;
        p->Enabled = std::string(c.disabled).find(k) == std::string::npos;
        p->Selected(std::string(c.selected).find(k) != std::string::npos);
        p->Visible(std::string(c.hidden).find(k) == std::string::npos);
    }
    // Set on the field itself: modMain::ShowMultiple can also change the selection just prepared.
    d.ShowMultiple = c.multiple;
    calls().clear();
    // Loaded last and unloaded before the checks, so the listener hears only the operation and is
    // gone even when an assertion ends the test early.
    auto* list = ui::Load<PaneListener>("frmProfileList");
    bool ok = c.show ? modMain::ShowProfile(c.index, c.mode, nullptr) : modMain::SelectProfile(c.index, c.mode, nullptr);
    ui::Unload(list);
    EXPECT_TRUE(ok);
    EXPECT_EQ(keysWhere([](const clsLoadshape& p) { return p.Selected(); }), c.expectSelected);
    EXPECT_EQ(keysWhere([](const clsLoadshape& p) { return p.Visible(); }), c.expectVisible);
    // Whatever changed, the matching broadcast goes out with all profiles.
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].member, c.show ? "UpdateDisplay" : "UpdateSelection");
    EXPECT_EQ(calls()[0].count, 4);
    EXPECT_TRUE(prompts.shown().empty());
}

// Must stay above kCases, which copies it: these objects are initialised in order of definition.
const Variant none("");
// In SelectAllTakesEnabled C is disabled, so mode 1 selects A, B and D. In ShowSelected A and B
// start hidden and only A is selected: mode 2 shows A and leaves B hidden, giving ACD. Mode -1 on
// B, inside the selection AB, keeps both; on C, outside it, C becomes the only one selected.
const FlagCase kCases[] = {
    // SelectProfile, multiple-profile mode
    {"SelectNone", false, true, "AB", "", "", none, 0, "", "ABCD"},
    {"SelectAllTakesEnabled", false, true, "", "", "C", none, 1, "ABD", "ABD"},
    {"SelectVisible", false, true, "", "B", "", none, 2, "ACD", "ACD"},
    {"InvertSelection", false, true, "AB", "", "", none, -1, "CD", "ABCD"},
    {"ClickMakesOnlySelected", false, true, "AB", "", "", Variant("C"), 0, "C", "ABCD"},
    {"ClickByPosition", false, true, "AD", "", "", Variant(int32_t(2)), 0, "B", "ABCD"},
    {"ToggleOff", false, true, "AB", "", "", Variant("B"), 1, "A", "ABCD"},
    {"ToggleOn", false, true, "A", "", "", Variant("B"), 2, "AB", "ABCD"},
    {"RightClickKeepsSelection", false, true, "AB", "", "", Variant("B"), -1, "AB", "ABCD"},
    {"RightClickOnUnselected", false, true, "AB", "", "", Variant("C"), -1, "C", "ABCD"},
    {"UnknownModeChangesNothing", false, true, "AB", "", "", none, 5, "AB", "ABCD"},
    {"ZeroIsNoIndex", false, true, "AB", "", "", Variant(int32_t(0)), 0, "", "ABCD"},
    // SelectProfile, single-profile mode
    {"SingleNoIndexNothing", false, false, "B", "", "", none, 1, "B", "B"},
    {"SingleIndexAnyMode", false, false, "B", "", "", Variant("C"), 1, "C", "C"},
    // ShowProfile, multiple-profile mode
    {"HideAll", true, true, "A", "", "", none, 0, "A", ""},
    {"ShowAll", true, true, "", "BC", "", none, 1, "", "ABCD"},
    {"ShowSelected", true, true, "A", "AB", "", none, 2, "A", "ACD"},
    {"HideSelected", true, true, "AB", "", "", none, -2, "AB", "CD"},
    {"HideOthers", true, true, "AB", "", "", none, -1, "AB", "AB"},
    {"IndexFlips", true, true, "", "", "", Variant("B"), -1, "", "ACD"},
    {"IndexHides", true, true, "", "", "", Variant("B"), 0, "", "ACD"},
    {"IndexShows", true, true, "", "B", "", Variant("B"), 1, "", "ABCD"},
    {"DisabledNeverVisible", true, true, "", "", "D", none, 1, "", "ABC"},
    // ShowProfile, single-profile mode
    {"SingleShowMovesSelection", true, false, "A", "", "", Variant("C"), 0, "C", "C"},
    {"SingleShowNoIndexNothing", true, false, "A", "", "", none, 1, "A", "A"},
};

// The case names become part of the test names, so each must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Shell, SelectionTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class Modes : public ::testing::Test {
protected:
    void SetUp() override { freshDocument(); }
    void TearDown() override { freshDocument(); }
    ui::ScriptedPrompts prompts;
    // Bound when the fixture is built, before SetUp, so d stays valid only if freshDocument resets
    // this same object in place.
    ProfileDocument& d = modMain::Document();
};

TEST_F(Modes, EmptyDocumentAnswersFalseAndBroadcastsNothing) {
    calls().clear();
    auto* list = ui::Load<PaneListener>("frmProfileList");
    EXPECT_FALSE(modMain::SelectProfile(Variant(""), 1, nullptr));
    EXPECT_FALSE(modMain::ShowProfile(Variant(""), 1, nullptr));
    ui::Unload(list);
    EXPECT_TRUE(calls().empty());
}

TEST_F(Modes, SingleModeKeepsTheFirstSelectedProfile) {
    modMain::AddProfiles(makeProfiles(4));
    d.Profiles.Item(2)->Selected(true);
    d.Profiles.Item(4)->Selected(true);
    modMain::ShowMultiple(false);
    EXPECT_EQ(keysWhere([](const clsLoadshape& p) { return p.Selected(); }), "B");
    EXPECT_EQ(keysWhere([](const clsLoadshape& p) { return p.Visible(); }), "B");
    // Back to multiple mode: the stored flags reappear.
    modMain::ShowMultiple(true);
    EXPECT_EQ(keysWhere([](const clsLoadshape& p) { return p.Visible(); }), "ABCD");
    // With nothing selected the first profile is taken.
    d.Profiles.Item(2)->Selected(false);
    modMain::ShowMultiple(false);
    EXPECT_EQ(keysWhere([](const clsLoadshape& p) { return p.Selected(); }), "A");
}

TEST_F(Modes, FilterOffEnablesEveryProfileAndBroadcastsDisplay) {
    modMain::AddProfiles(makeProfiles(3));
    d.FilterProfiles = true;
    // Disabled by hand, with no rule added here; turning the filter off must enable it all the
    // same.
    d.Profiles.Item(2)->Enabled = false;
    calls().clear();
    auto* list = ui::Load<PaneListener>("frmProfileList");
    modMain::FilterProfiles(false);
    ui::Unload(list);
    EXPECT_EQ(keysWhere([](const clsLoadshape& p) { return p.Enabled; }), "ABC");
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].member, "UpdateDisplay");
}

TEST_F(Modes, NoProfileSelectedWarns) {
    modMain::AddProfiles(makeProfiles(2));
    // The argument decides whether the user is warned; the answer is the same either way.
    EXPECT_TRUE(modMain::NoProfileSelected(false));
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_TRUE(modMain::NoProfileSelected(true));
    EXPECT_EQ(prompts.last().text, "No profile selected.");
    EXPECT_EQ(prompts.last().style, ui::mb::Exclamation);
    d.Profiles.Item(1)->Selected(true);
    EXPECT_FALSE(modMain::NoProfileSelected(true));
}

TEST_F(Modes, AnUnknownKeyIsReportedAndAnswersFalse) {
    modMain::AddProfiles(makeProfiles(2));
    EXPECT_FALSE(modMain::SelectProfile(Variant("Q"), 0, nullptr));
    ASSERT_EQ(prompts.shown().size(), 1u);
    // With start 0, rfind can match only at the beginning, so this tests a prefix. An unknown key
    // is an error, unlike an unknown mode, which answers true.
    EXPECT_EQ(prompts.last().text.rfind("Error #5:", 0), 0u) << prompts.last().text;
}

}  // namespace
