// The profile list pane: rows and columns, sorting, filtering, check boxes,
// clicks and the column order.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTimer>

#include "app/model/clsFilterRule.h"
#include "app/model/clsSourcePGE.h"
#include "app/model/modLoadshape.h"
#include "app/document/FormRegistry.h"
#include "app/shell/frmProfileList.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/Toolbar.h"

using namespace shelltest;

namespace {

// A download wizard whose window icon the pane takes for its profiles.
class IconWizard : public IdleDownloadWizard {
public:
    IconWizard() {
        QPixmap pm(16, 16);
        pm.fill(Qt::darkGreen);
        setWindowIcon(QIcon(pm));
    }
};

// The listener form stands for an open view and writes the broadcasts it hears to calls(), which
// is how a test tells what the pane sent to other forms.
class ProfileList : public ::testing::Test {
protected:
    // The document is reset before the forms load, so the pane starts without rows. A test that
    // counts broadcasts clears the log again after adding its profiles.
    void SetUp() override {
        freshDocument();
        calls().clear();
        pane = ui::Load<frmProfileList>();
        view = asView(ui::Load<ViewListener>("frmViewRaw"));
    }
    // Unloads whatever pane points to now, so a test that replaces the pane must store the new one
    // in the field.
    void TearDown() override {
        unloadAll({pane, view});
        freshDocument();
    }
    // Gives the keys in the order shown. The control counts rows from 1, so row 1 is rowKeys()[0].
    std::vector<std::string> rowKeys() const {
        std::vector<std::string> out;
        for (int i = 1; i <= pane->listProfiles->ItemCount(); ++i) out.push_back(pane->listProfiles->ItemKey(i));
        return out;
    }
    std::vector<std::string> headings() const {
        std::vector<std::string> out;
        for (int c = 1; c <= pane->listProfiles->ColumnCount(); ++c) out.push_back(pane->listProfiles->ColumnText(c));
        return out;
    }
    // Adds the titles as one batch. Keys follow arrival and go on from earlier calls: two titles
    // become A and B, one added later becomes C, and the 27th is AA.
    void addTitled(const std::vector<std::string>& titles) {
        std::vector<std::shared_ptr<clsLoadshape>> list;
        for (const auto& t : titles) list.push_back(makeProfile(t));
        modMain::AddProfiles(collectionOf(list));
    }
    ui::ScriptedPrompts prompts;
    frmProfileList* pane = nullptr;
    ui::Form* view = nullptr;
};

TEST_F(ProfileList, AnEmptyDocumentShowsTheKeyColumnAndDisabledButtons) {
    EXPECT_EQ(pane->Caption(), "Profile List");
    EXPECT_EQ(headings(), (std::vector<std::string>{"Profile", "Name", "Description", "End Use", "Fuel Type"}));
    EXPECT_EQ(pane->listProfiles->ItemCount(), 0);
    for (const char* key : {"SHOWMULTIPLE", "SHOWSINGLE", "SHOWALL", "SHOWNONE", "FILTER", "FILTERFORM"})
        EXPECT_FALSE(pane->tbToolbar->ButtonEnabled(key)) << key;
    EXPECT_EQ(pane->SortedProfiles().Count(), 0);
}

TEST_F(ProfileList, ShowsOneRowPerProfileWithItsProperties) {
    addTitled({"Office", "Warehouse"});
    modMain::Document().Profiles.Item(2)->Title2 = "Big";
    modMain::BroadcastUpdateData(modMain::Document().Profiles, nullptr, true);
    ASSERT_EQ(rowKeys(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(pane->listProfiles->CellText(1, 1), "A");
    EXPECT_EQ(pane->listProfiles->CellText(1, 2), "Office");
    EXPECT_EQ(pane->listProfiles->CellText(2, 3), "Big");
    EXPECT_TRUE(pane->listProfiles->Checkboxes());
    EXPECT_TRUE(pane->listProfiles->Checked(1));
    EXPECT_EQ(pane->listProfiles->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(pane->tbToolbar->ButtonEnabled("SHOWALL"));
    EXPECT_EQ(pane->tbToolbar->Value("SHOWMULTIPLE"), 1);
    // Removing a profile removes its row.
    modMain::RemoveProfiles(ProfileSet{modMain::Document().Profiles.Item(1)});
    // The remaining profile keeps its key B and is not renumbered to A.
    EXPECT_EQ(rowKeys(), std::vector<std::string>{"B"});
}

TEST_F(ProfileList, RowsOfEarlierProfilesKeepTheirTextsWhenOthersAreAdded) {
    addTitled({"Office", "Warehouse"});
    // A second import, a tool's result: the pane hears of the new profile alone.
    addTitled({"Plant"});
    ASSERT_EQ(rowKeys(), (std::vector<std::string>{"A", "B", "C"}));
    for (int row = 1; row <= 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(pane->listProfiles->CellText(row, 1), rowKeys()[static_cast<size_t>(row - 1)]);
        EXPECT_EQ(pane->listProfiles->CellText(row, 2), (std::vector<std::string>{"Office", "Warehouse", "Plant"}[row - 1]));
    }
    // New visible properties rebuild the columns: every row is filled again.
    analysisSettings().VisibleProperties->Add(Variant(int32_t(modLoadshape::lpSampleRate)));
    modMain::BroadcastUpdateData(ProfileSet{modMain::Document().Profiles.Item(3)}, nullptr, true);
    ASSERT_EQ(pane->listProfiles->ColumnCount(), 6);
    EXPECT_EQ(pane->listProfiles->CellText(1, 2), "Office");
    EXPECT_EQ(pane->listProfiles->CellText(1, 6), "3,600");
}

TEST_F(ProfileList, SortsKeysByTheirNumberAndOtherColumnsAsText) {
    std::vector<std::string> titles;
    // Titles run backwards from ztitle (i = 0) to atitle (i = 25), then start again with ztitle
    // and ytitle. Arrival order is thus no alphabetical order, and 28 profiles reach the
    // two-letter keys AA and AB.
    for (int i = 0; i < 28; ++i) titles.push_back(std::string(1, static_cast<char>('z' - i % 26)) + "title");
    addTitled(titles);
    std::vector<std::string> keys = rowKeys();
    EXPECT_EQ(keys[25], "Z");
    EXPECT_EQ(keys[26], "AA");
    // The first click on the key column of a fresh pane sorts descending.
    pane->listProfiles_ColumnClick(1);
    EXPECT_EQ(pane->SortOrder(), 1);
    // AB is the 28th key. Sorted as text, descending, Z would come first and AB would stand near
    // the end.
    EXPECT_EQ(rowKeys().front(), "AB");
    EXPECT_EQ(rowKeys().back(), "A");
    // Another column sorts ascending, as text.
    calls().clear();
    pane->listProfiles_ColumnClick(2);
    EXPECT_EQ(pane->SortOrder(), 0);
    EXPECT_EQ(pane->listProfiles->CellText(1, 2), "atitle");
    EXPECT_EQ(pane->listProfiles->CellText(28, 2), "ztitle");
    // The other forms follow the order; the pane is not told of its own change.
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].form, "frmViewRaw");
    EXPECT_EQ(calls()[0].member, "UpdateDisplay");
    // SortedProfiles answers the list's order.
    auto sorted = pane->SortedProfiles();
    EXPECT_EQ(sorted.Item(1)->Title1, "atitle");
    EXPECT_EQ(keysOf(modMain::SortedProfiles()), keysOf(sorted));
}

TEST_F(ProfileList, FilteredProfilesAreDimmedAndLeftOut) {
    addTitled({"Office", "Warehouse", "Office annex"});
    auto rule = std::make_shared<clsFilterRule>();
    rule->LoadshapeProperty(1);
    rule->Operation = 10;  // contains
    // Titles containing Office pass: A (Office) and C (Office annex). B (Warehouse) is the one
    // left out.
    rule->ComparisonValue(Variant("Office"));
    analysisSettings().FilterRules->Add(Variant(rule));
    // The button is a toggle: this click turns the filter on, and the one at the end of the test
    // turns it off with the rule still in place.
    pane->tbToolbar_ButtonClick("FILTER");
    EXPECT_TRUE(modMain::FilterProfiles());
    EXPECT_EQ(pane->tbToolbar->Value("FILTER"), 1);
    EXPECT_FALSE(pane->RowDimmed(1));
    EXPECT_TRUE(pane->RowDimmed(2));
    EXPECT_EQ(keysOf(pane->SortedProfiles()), (std::vector<std::string>{"A", "C"}));
    // Checking or clicking the dimmed row changes nothing.
    auto b = modMain::Document().Profiles.Item("B");
    pane->listProfiles_ItemClick(1);
    // Marks the row first, as a mouse press would; the click handler then has to take the mark off
    // the dimmed row and leave row 1 selected.
    pane->listProfiles->setSelected(2, true);
    pane->listProfiles_ItemClick(2);
    EXPECT_FALSE(pane->listProfiles->Selected(2));
    EXPECT_TRUE(pane->listProfiles->Selected(1));
    EXPECT_FALSE(pane->listProfiles->Checked(2));  // a disabled profile is not visible
    pane->listProfiles->setChecked(2, true);
    EXPECT_FALSE(pane->listProfiles->Checked(2));
    EXPECT_FALSE(b->Selected());
    pane->tbToolbar_ButtonClick("FILTER");
    EXPECT_FALSE(pane->RowDimmed(2));
}

TEST_F(ProfileList, ACheckBoxShowsOrHidesOneProfileAtOnce) {
    addTitled({"a", "b"});
    calls().clear();
    pane->listProfiles->setChecked(2, false);  // the control's ItemCheck follows
    EXPECT_FALSE(modMain::Document().Profiles.Item("B")->Visible());
    // No timer is run: the broadcast has already gone out when setChecked returns, and it carries
    // just the one changed profile.
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].member, "UpdateDisplay");
    EXPECT_EQ(calls()[0].count, 1);
}

TEST_F(ProfileList, RowClicksAreAppliedTogetherByTheTimer) {
    addTitled({"a", "b", "c"});
    calls().clear();
    pane->listProfiles->setSelected(1, true);
    pane->listProfiles_ItemClick(1);
    pane->listProfiles->setSelected(3, true);
    pane->listProfiles_ItemClick(3);
    // The clicks have only started the 50 ms timer, so the log is still empty. Several clicks in
    // quick succession then cost one broadcast instead of one each.
    EXPECT_TRUE(pane->tmrItemClick->isActive());
    EXPECT_EQ(pane->tmrItemClick->interval(), 50);
    EXPECT_TRUE(calls().empty());
    // Called directly instead of waiting for the timer. The handler stops the timer and applies
    // the selected rows, here 1 and 3.
    pane->tmrItemClick_Timer();
    EXPECT_FALSE(pane->tmrItemClick->isActive());
    EXPECT_EQ(keysOf(modMain::SelectedProfiles()), (std::vector<std::string>{"A", "C"}));
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].member, "UpdateSelection");
    // In single mode a click moves the shown profile.
    pane->tbToolbar_ButtonClick("SHOWSINGLE");
    EXPECT_FALSE(pane->listProfiles->Checkboxes());
    EXPECT_FALSE(pane->tbToolbar->ButtonEnabled("SHOWALL"));
    pane->listProfiles->clearSelection();
    pane->listProfiles->setSelected(2, true);
    pane->listProfiles_ItemClick(2);
    // Cleared after the mode switch and the click, so the one call counted below comes from the
    // timer. It is UpdateDisplay because the visible profile changes, not just the selection.
    calls().clear();
    pane->tmrItemClick_Timer();
    EXPECT_EQ(keysOf(modMain::VisibleProfiles()), std::vector<std::string>{"B"});
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].member, "UpdateDisplay");
}

TEST_F(ProfileList, DraggedColumnsReorderTheVisibleProperties) {
    addTitled({"a"});
    calls().clear();
    QHeaderView* h = pane->listProfiles->header();
    pane->tmrListUpdate_Timer();  // unchanged: nothing happens
    EXPECT_TRUE(calls().empty());
    // Sections are identified by logical index from 0 but moved by visual position, so visualIndex
    // translates. Moving position 2 to 1 turns Profile, Name, Description into Profile,
    // Description, Name; the pane takes it up when the timer handler runs.
    h->moveSection(h->visualIndex(2), h->visualIndex(1));  // third column in front of the second
    pane->tmrListUpdate_Timer();
    const auto& v = *analysisSettings().VisibleProperties;
    // The key column is not a property, so 5 columns give 4 items. Name is property 1 and
    // Description property 2; after the drag they stand as 2, 1.
    ASSERT_EQ(v.Count(), 4);
    EXPECT_EQ(v.Item(1).ToInt32(), 2);
    EXPECT_EQ(v.Item(2).ToInt32(), 1);
    EXPECT_EQ(headings(), (std::vector<std::string>{"Profile", "Description", "Name", "End Use", "Fuel Type"}));
    EXPECT_EQ(calls().size(), 1u);  // the view rebuilt once
    // Dragging only the key column changes nothing.
    calls().clear();
    // The property columns keep their order among themselves, so there is nothing to store or
    // send.
    h->moveSection(h->visualIndex(0), 2);
    pane->tmrListUpdate_Timer();
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(pane->tmrListUpdate->isActive());
}

TEST_F(ProfileList, RowIconsShowTheSourceTheHighlightOrALocalProfile) {
    // A pane loaded while a download wizard is registered takes its icon.
    ui::Unload(pane);
    formreg::DownloadWizards().Register("frmDLPGE", [] { return ui::Load<IconWizard>(); });
    pane = ui::Load<frmProfileList>();
    // The pane has its icon by now, so the registry can be emptied at once and the next test finds
    // no wizard in it.
    formreg::DownloadWizards().Clear();
    // The icon is filed under the class name of the source, not under the form name frmDLPGE.
    ASSERT_TRUE(pane->imlIcons->HasKey("clsSourcePGE"));
    auto downloaded = makeProfile("downloaded");
    downloaded->Source(std::make_shared<clsSourcePGE>());
    downloaded->HighlightInterval(1);  // highlighted too: the source wins
    auto highlighted = makeProfile("highlighted");
    highlighted->HighlightInterval(1);
    auto local = makeProfile("local");
    modMain::AddProfiles(collectionOf({downloaded, highlighted, local}));
    // topLevelItem counts from 0, rows from 1. Copies of a QIcon share their cache key, so equal
    // keys mean the same icon and no pixels need comparing.
    auto iconOf = [&](int row) { return pane->listProfiles->topLevelItem(row - 1)->icon(0).cacheKey(); };
    auto image = [&](const char* key) { return pane->imlIcons->Icon(key).cacheKey(); };
    ASSERT_TRUE(highlighted->IsHighlighted());
    EXPECT_EQ(iconOf(1), image("clsSourcePGE"));
    EXPECT_EQ(iconOf(2), image("HIGHLIGHTED"));
    EXPECT_EQ(iconOf(3), image("LOCAL"));
    // Once it is no longer refreshable the downloaded profile shows its highlight.
    downloaded->Source()->IsRefreshable = false;
    modMain::BroadcastUpdateData(modMain::Document().Profiles, nullptr, false);
    EXPECT_EQ(iconOf(1), image("HIGHLIGHTED"));
}

TEST_F(ProfileList, ToolbarButtonsRunTheDisplayCommands) {
    addTitled({"a", "b"});
    // The check boxes follow the visibility of the profiles without a timer call.
    pane->tbToolbar_ButtonClick("SHOWNONE");
    EXPECT_EQ(modMain::VisibleProfiles().Count(), 0);
    EXPECT_FALSE(pane->listProfiles->Checked(1));
    pane->tbToolbar_ButtonClick("SHOWALL");
    EXPECT_EQ(modMain::VisibleProfiles().Count(), 2);
    EXPECT_TRUE(pane->listProfiles->Checked(2));
}

}  // namespace
