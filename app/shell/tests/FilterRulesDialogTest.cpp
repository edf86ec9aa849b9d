// The filter rules dialog: its rows, adding and removing rules, the limit,
// and Cancel leaving the document's rules untouched.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/model/clsFilterRule.h"
#include "app/shell/frmSetFilterRules.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace shelltest;

namespace {

// Checks the filter rules dialog from its single rows up to what OK, Cancel and the close box do
// to the document's analysis settings. Some tests load the form with open() and call its setters
// and click handlers directly; others go through the static SetFilterRules, which runs the whole
// modal round trip. That call blocks until the dialog closes, so the user's actions are queued
// with whenModal beforehand. Rules are built by a small helper from a property, an operation and a
// comparison value.
std::shared_ptr<clsFilterRule> rule(int32_t property, int32_t op, const Variant& value) {
    auto r = std::make_shared<clsFilterRule>();
    r->LoadshapeProperty(property);
    r->Operation = op;
    r->ComparisonValue(value);
    return r;
}

// ListIndex is negative when nothing is selected; that gives an empty text instead of a lookup at
// -1.
std::string selectedText(const ui::ComboBox* c) { return c->ListIndex() < 0 ? "" : c->List(c->ListIndex()); }

class FilterRulesDialog : public ::testing::Test {
protected:
    void SetUp() override { freshDocument(); }
    void TearDown() override {
        // Tests that go through SetFilterRules never call open(), so dlg is still null here for
        // them.
        ui::Unload(dlg);
        freshDocument();
    }
    frmSetFilterRules* open() {
        dlg = ui::Load<frmSetFilterRules>();
        return dlg;
    }
    ui::ScriptedPrompts prompts;
    frmSetFilterRules* dlg = nullptr;
};

TEST_F(FilterRulesDialog, WithoutRulesItShowsOneDefaultRule) {
    open();
    // Queued before ShowFilterRules, which returns only after the click on OK at the end of this
    // callback.
    uitest::whenModal([&](QWidget*) {
        ASSERT_EQ(dlg->FilterRules()->Count(), 1);
        const auto& row = dlg->RowAt(1);
        EXPECT_EQ(selectedText(row.cboProperty), "Name");
        EXPECT_EQ(selectedText(row.cboOperation), "is");
        EXPECT_TRUE(row.txtComparisonValue->isVisibleTo(dlg));
        EXPECT_EQ(row.txtComparisonValue->text().toStdString(), "");
        EXPECT_FALSE(row.cmdRemove->isEnabled());
        dlg->cmdOK->click();
    });
    dlg->ShowFilterRules();
    // The form stays loaded after its modal run, so the result can still be read; TearDown unloads
    // it.
    EXPECT_FALSE(dlg->Cancelled());
}

TEST_F(FilterRulesDialog, RowsFollowThePropertyKind) {
    open();
    dlg->setFilterRules(std::make_shared<Collection>());
    auto rules = std::make_shared<Collection>();
    rules->Add(Variant(rule(1, 10, Variant("abc"))));
    dlg->setFilterRules(rules);
    // Held by reference through the loop below, so changing the property has to reuse this row's
    // controls and not build a new row.
    const auto& row = dlg->RowAt(1);
    EXPECT_EQ(selectedText(row.cboOperation), "contains");
    EXPECT_EQ(row.txtComparisonValue->text().toStdString(), "abc");
    struct Kind {
        int32_t property;
        const char* firstOperation;
        const char* editor;  // "txt", "cbo", "dtp" or ""
    };
    // Each entry gives a property, the operation selected by default and the one value editor that
    // should show. For 512 the operation itself is the answer, so no editor is visible.
    for (const Kind& k : {Kind{16, "is equal to", "dtp"}, {32, "equals", "cbo"}, {512, "is true", ""},
                          {8388608, "equals", "txt"}, {1024, "equals", "txt"}, {128, "is", "cbo"}}) {
        int idx = -1;
        // The property value is kept as item data and is not the list position, so the index has
        // to be searched for. If it is missing, idx stays -1 and the assertion stops the test
        // before an invalid selection.
        for (int i = 0; i < row.cboProperty->ListCount(); ++i)
            if (row.cboProperty->ItemData(i) == k.property) idx = i;
        ASSERT_GE(idx, 0) << k.property;
        row.cboProperty->setListIndex(idx);  // raises Click as the user's choice does
        auto r = dlg->FilterRules()->Item(1).As<clsFilterRule>();
        EXPECT_EQ(r->LoadshapeProperty(), k.property);
        EXPECT_EQ(selectedText(row.cboOperation), k.firstOperation) << k.property;
        // Choosing a property writes to the rule at once and resets its operation to the first in
        // the new list, so an operation of the former property, such as 10 for "contains", cannot
        // linger.
        EXPECT_EQ(r->Operation, row.cboOperation->ItemData(0)) << k.property;
        EXPECT_EQ(row.txtComparisonValue->isVisibleTo(dlg), std::string(k.editor) == "txt") << k.property;
        EXPECT_EQ(row.cboComparisonValue->isVisibleTo(dlg), std::string(k.editor) == "cbo") << k.property;
        EXPECT_EQ(row.dtpComparisonValue->isVisibleTo(dlg), std::string(k.editor) == "dtp") << k.property;
        // Observe DST offers exactly "is true" and "is false".
        if (k.property == 512) {
            EXPECT_EQ(row.cboOperation->ListCount(), 2);
        }
    }
}

TEST_F(FilterRulesDialog, AddInsertsAfterTheRowAndRemoveKeepsOne) {
    open();
    auto rules = std::make_shared<Collection>();
    for (const char* v : {"one", "two", "three"}) rules->Add(Variant(rule(1, 0, Variant(v))));
    dlg->setFilterRules(rules);
    const double height = dlg->WindowHeightTwips();
    // The height is 2280 twips plus 360 for each rule, so three rules give 3360.
    EXPECT_EQ(height, 2280 + 360 * 3);
    const int second = dlg->FilterRules()->Item(2).As<clsFilterRule>()->ControlIndex;
    // The handler takes the rule's ControlIndex, not its position. The new rule goes in at
    // position 3 and pushes "three" to position 4.
    dlg->cmdAdd_Click(second);
    ASSERT_EQ(dlg->FilterRules()->Count(), 4);
    auto added = dlg->FilterRules()->Item(3).As<clsFilterRule>();
    EXPECT_EQ(added->ComparisonValue().ToString(), "");
    EXPECT_EQ(added->ControlIndex, 4);  // one more than the highest row
    EXPECT_EQ(dlg->WindowHeightTwips(), height + 360);
    EXPECT_EQ(dlg->FilterRules()->Item(4).As<clsFilterRule>()->ComparisonValue().ToString(), "three");
    // Rows are laid out by position, whatever their ControlIndex: the new row has index 4 but sits
    // third. A row of 360 twips is 24 pixels at 15 twips each.
    EXPECT_EQ(dlg->RowAt(3).picRule->y(), dlg->RowAt(2).picRule->y() + 24);
    // Remove rows down to one; the last one cannot go.
    while (dlg->FilterRules()->Count() > 1)
        dlg->cmdRemove_Click(dlg->FilterRules()->Item(dlg->FilterRules()->Count()).As<clsFilterRule>()->ControlIndex);
    EXPECT_FALSE(dlg->RowAt(1).cmdRemove->isEnabled());
    // A disabled button ignores clicks, so the handler is called directly to show that it also
    // refuses to remove the last rule by itself.
    dlg->cmdRemove_Click(dlg->FilterRules()->Item(1).As<clsFilterRule>()->ControlIndex);
    EXPECT_EQ(dlg->FilterRules()->Count(), 1);
}

TEST_F(FilterRulesDialog, TheLimitIsClampedAndEnabledByItsBox) {
    open();
    dlg->setFilterLimit(false);
    EXPECT_FALSE(dlg->cboFilterLimitMethod->isEnabled());
    EXPECT_FALSE(dlg->updnFilterLimitValue->isEnabled());
    dlg->setFilterLimit(true);
    EXPECT_TRUE(dlg->cboFilterLimitMethod->isEnabled());
    // Values are held within 1 to 100 and the text box follows: 0 becomes 1, and 500 below becomes
    // 100.
    dlg->setFilterLimitValue(0);
    EXPECT_EQ(dlg->FilterLimitValue(), 1);
    EXPECT_EQ(dlg->txtFilterLimitValue->text().toStdString(), "1");
    dlg->setFilterLimitValue(500);
    EXPECT_EQ(dlg->FilterLimitValue(), 100);
    dlg->setFilterLimitMethod(6);
    EXPECT_EQ(selectedText(dlg->cboFilterLimitMethod), "highest total usage");
    EXPECT_EQ(dlg->FilterLimitMethod(), 6);
    dlg->setFilterMatch(false);
    EXPECT_FALSE(dlg->cboFilterMethod->isEnabled());
    // A disabled box still takes a value set from code, so the method is kept while matching is
    // off.
    dlg->setFilterMethod(1);
    EXPECT_EQ(selectedText(dlg->cboFilterMethod), "any");
}

TEST_F(FilterRulesDialog, OkHandsTheEditedRulesToTheDocument) {
    analysisSettings().FilterRules->Add(Variant(rule(1, 0, Variant("abc"))));
    // Both profiles go in before filtering is switched on, and the rule still says "abc" at this
    // point; the check at the end therefore depends on what OK applies.
    modMain::AddProfiles(makeProfiles(2));
    modMain::Document().FilterProfiles = true;
    uitest::whenModal([](QWidget* w) {
        auto* d = static_cast<frmSetFilterRules*>(w);
        const auto& row = d->RowAt(1);
        row.txtComparisonValue->setText("  Profile 2 ");
        // setText does not raise editingFinished, the signal a user causes by leaving the field,
        // so it is emitted by hand. The blanks around the text are trimmed on the way into the
        // rule.
        emit row.txtComparisonValue->editingFinished();
        d->setFilterLimitValue(7);
        d->cmdOK->click();
    });
    frmSetFilterRules::SetFilterRules();
    const AnalysisSettings& a = analysisSettings();
    ASSERT_EQ(a.FilterRules->Count(), 1);
    EXPECT_EQ(a.FilterRules->Item(1).As<clsFilterRule>()->ComparisonValue().ToString(), "Profile 2");
    EXPECT_EQ(a.FilterLimitValue, 7);
    // Filtering is on, so the new rules were applied.
    EXPECT_EQ(keysOf(modMain::EnabledProfiles()), std::vector<std::string>{"B"});
}

TEST_F(FilterRulesDialog, WithFilteringOffTheRulesAreOnlyStored) {
    modMain::AddProfiles(makeProfiles(2));
    auto* list = ui::Load<PaneListener>("frmProfileList");
    // Emptied after the listener is loaded and the profiles are added, so that only calls made
    // from the dialog onwards count.
    calls().clear();
    uitest::whenModal([](QWidget* w) {
        auto* d = static_cast<frmSetFilterRules*>(w);
        const auto& row = d->RowAt(1);
        row.txtComparisonValue->setText("Profile 2");
        emit row.txtComparisonValue->editingFinished();
        d->setFilterUpdate(false);
        d->cmdOK->click();
    });
    frmSetFilterRules::SetFilterRules();
    // Unloaded before the ASSERT below, which would leave the test early on failure with the
    // listener still loaded.
    ui::Unload(list);
    const AnalysisSettings& a = analysisSettings();
    ASSERT_EQ(a.FilterRules->Count(), 1);
    EXPECT_EQ(a.FilterRules->Item(1).As<clsFilterRule>()->ComparisonValue().ToString(), "Profile 2");
    EXPECT_FALSE(analysisSettings().FilterUpdate);
    // The stored rule would keep only the second profile if it were applied, so a count of 2 shows
    // that it was not.
    EXPECT_EQ(modMain::EnabledProfiles().Count(), 2);
    EXPECT_TRUE(calls().empty());
}

TEST_F(FilterRulesDialog, CancelLeavesTheRulesUntouched) {
    auto original = rule(1, 10, Variant("abc"));
    analysisSettings().FilterRules->Add(Variant(original));
    analysisSettings().FilterLimitValue = 25;
    // Kept to compare identity and not just content: after Cancel the settings must hold the same
    // collection with the same rule object in it. The dialog writes edits into its rules at once,
    // so it has to work on copies.
    const CollectionRef before = analysisSettings().FilterRules;
    uitest::whenModal([](QWidget* w) {
        auto* d = static_cast<frmSetFilterRules*>(w);
        const auto& row = d->RowAt(1);
        row.txtComparisonValue->setText("changed");
        emit row.txtComparisonValue->editingFinished();
        d->cmdAdd_Click(d->FilterRules()->Item(1).As<clsFilterRule>()->ControlIndex);
        d->setFilterLimitValue(3);
        d->cmdCancel->click();
    });
    frmSetFilterRules::SetFilterRules();
    EXPECT_EQ(analysisSettings().FilterRules, before);
    ASSERT_EQ(before->Count(), 1);
    EXPECT_EQ(before->Item(1).As<clsFilterRule>(), original);
    EXPECT_EQ(original->ComparisonValue().ToString(), "abc");
    EXPECT_EQ(original->Operation, 10);
    EXPECT_EQ(analysisSettings().FilterLimitValue, 25);
}

}  // namespace

namespace {

TEST(FilterRulesDialogClose, TheCloseBoxCountsAsCancel) {
    freshDocument();
    // Set to true so that the false chosen in the dialog would show if closing the window stored
    // it.
    analysisSettings().FilterMatch = true;
    uitest::whenModal([](QWidget* w) {
        static_cast<frmSetFilterRules*>(w)->setFilterMatch(false);
        w->close();
    });
    frmSetFilterRules::SetFilterRules();
    EXPECT_TRUE(analysisSettings().FilterMatch);
    // SetFilterRules unloads the form it loaded, also when the window is closed this way.
    EXPECT_FALSE(ui::FindForm("frmSetFilterRules"));
}

}  // namespace
