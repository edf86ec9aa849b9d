// What the views share: activation refreshes the graph tools, profile
// selection from a data grid, the hit-test focus, combo codes and the error
// report's wording.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <vector>

#include "app/views/frmViewAggregate.h"
#include "app/views/frmViewCalendar.h"
#include "app/views/frmViewCoincidentPeak.h"
#include "app/views/frmViewComparison.h"
#include "app/views/frmViewDavivuZozar.h"
#include "app/views/frmViewDayOverlay.h"
#include "app/views/frmViewDayProfiles.h"
#include "app/views/frmViewEdit.h"
#include "app/views/frmViewFrame.h"
#include "app/views/frmViewPercentile.h"
#include "app/views/frmViewRaw.h"
#include "app/views/frmViewWeek.h"
#include "app/views/tests/IntervalViewsTestSupport.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace ivtest;

namespace {

// Gives each test a document holding three hourly profiles of 48 points, whose keys come out as A,
// B and C in the order they were added. The tests drive the views or the viewframe helpers, then
// check the outcome through the document, a grid, a combo box or the recorded prompts.
class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        viewtest::freshDocument();
        profiles = {profile("One", oledate::DateSerial(2010, 1, 1), 3600, 48),
                    profile("Two", oledate::DateSerial(2010, 1, 1), 3600, 48),
                    profile("Three", oledate::DateSerial(2010, 1, 1), 3600, 48)};
        modMain::AddProfiles(profiles);
    }
    void TearDown() override { viewtest::freshDocument(); }
    // Joins the keys of the selected profiles in document order, not in the order of selection, so
    // B and C selected either way round give "BC" and no selection gives an empty string.
    std::string selectedKeys() {
        std::string s;
        for (const auto& p : modMain::Document().Profiles)
            if (p->Selected()) s += p->Key;
        return s;
    }
    // Refers to the same profile objects as the document, so hiding one through this set changes
    // what the helpers see there.
    ProfileSet profiles;
};

// The pane is loaded before the views, so its counter is there for every activation that follows.
TEST_F(Frame, ActivatingAViewRefreshesTheGraphTools) {
    auto* pane = ui::Load<viewtest::GraphToolsPane>();
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    std::vector<ui::Form*> views = {ui::Load<frmViewRaw>(),         ui::Load<frmViewEdit>(),
                                    ui::Load<frmViewDavivuZozar>(), ui::Load<frmViewCalendar>(),
                                    ui::Load<frmViewDayProfiles>(), ui::Load<frmViewDayOverlay>(),
                                    ui::Load<frmViewWeek>(),        ui::Load<frmViewAggregate>(),
                                    ui::Load<frmViewPercentile>(),  ui::Load<frmViewComparison>(),
                                    ui::Load<frmViewCoincidentPeak>()};
    std::vector<QMdiSubWindow*> subs;
    for (auto* v : views) subs.push_back(area.addSubWindow(v));
    for (auto* s : subs) s->show();
    // Showing the subwindows can itself activate them; these events are handled here so that they
    // don't count towards the first measured step.
    QApplication::processEvents();
    for (auto* s : subs) {
        const int before = pane->refreshes;
        area.setActiveSubWindow(s);
        QApplication::processEvents();
        EXPECT_GT(pane->refreshes, before) << s->widget()->objectName().toStdString();
        // With no window left active, the next turn of the loop is a fresh activation and not a
        // repeat of the current one.
        area.setActiveSubWindow(nullptr);
    }
    // A subwindow owns its widget. Detaching the views first leaves ui::Unload alone to dispose of
    // them, before the area is destroyed at the end of the test.
    for (auto* s : subs) s->setWidget(nullptr);
    for (auto* v : views) ui::Unload(v);
    ui::Unload(pane);
}

// The cases run on one document and build on each other: Ctrl on C turns "B" into "BC", then Shift
// on B takes it out again and leaves "C". Reordering them changes the expected keys.
TEST_F(Frame, GridPressSelectsProfiles) {
    grid::FlexGrid g;
    g.setRows(3);
    g.setCols(4);
    // Row 0 carries the profile keys from column 1 on, so column 2 is 'A' + 2 - 1, or B.
    for (int c = 1; c <= 3; ++c) g.setTextMatrix(0, c, std::string(1, static_cast<char>('A' + c - 1)));
    struct Case {
        int button, shift, row, col;
        const char* selected;
    } cases[] = {
        {1, 0, 1, 2, "B"},    // a profile column: that profile alone
        {1, 2, 2, 3, "BC"},   // Ctrl toggles
        {1, 1, 1, 2, "C"},    // Shift toggles
        {2, 0, 1, 1, "C"},    // the right button selects nothing
        {1, 0, 0, 0, "ABC"},  // the corner: every profile
        {1, 0, 2, 0, ""},     // a row heading: none
    };
    for (const auto& c : cases) {
        viewframe::GridMouseDown(c.button, c.shift, c.row, c.col, g);
        EXPECT_EQ(selectedKeys(), c.selected) << c.row << "," << c.col;
    }
}

// The focus is 3 with three visible profiles and 1 with a single one, but an x-axis profile brings
// back 3 even then.
TEST_F(Frame, TrackingFocusAndComboCodes) {
    EXPECT_EQ(viewframe::TrackingFocus(), 3);
    profiles.Item(2)->Visible(false);
    profiles.Item(3)->Visible(false);
    EXPECT_EQ(viewframe::TrackingFocus(), 1);
    modMain::Document().XAxisProfile = profiles.Item(1);
    EXPECT_EQ(viewframe::TrackingFocus(), 3);
    modMain::Document().XAxisProfile = nullptr;

    ui::ComboBox combo;
    for (int32_t code : {-1, 0, -2}) {
        combo.AddItem(std::to_string(code));
        // NewIndex is the row just added, so the code must be attached before the next AddItem.
        combo.setItemData(combo.NewIndex(), code);
    }
    viewframe::SetComboCode(combo, -2);
    EXPECT_EQ(combo.ListIndex(), 2);
    // A code that no row carries clears the selection. ComboCode then reads 0, which is also the
    // code of row 1, so 0 alone doesn't prove that a row is selected.
    viewframe::SetComboCode(combo, 9);
    EXPECT_EQ(combo.ListIndex(), -1);
    EXPECT_EQ(viewframe::ComboCode(combo), 0);
}

// The helpers catch the error and show it as a prompt. The optional third argument replaces the
// application title, and the spaced form differs by the blank after the colon.
TEST_F(Frame, ErrorReportWordings) {
    ui::ScriptedPrompts prompts;
    auto fail = [] { throw RuntimeError(5, "Invalid procedure call or argument"); };
    viewframe::Reported("here", fail);
    viewframe::Reported("here", fail, "frmViewDavivuZozar.UpdateData");
    viewframe::ReportedSpaced("here", fail);
    // Stops the test here if a prompt is lacking, since the checks below index the list.
    ASSERT_EQ(prompts.shown().size(), 3u);
    EXPECT_EQ(prompts.shown()[0].text, "Error #5:Invalid procedure call or argument");
    EXPECT_EQ(prompts.shown()[0].title, ui::applicationTitle());
    EXPECT_EQ(prompts.shown()[1].title, "frmViewDavivuZozar.UpdateData");
    EXPECT_EQ(prompts.shown()[2].text, "Error #5: Invalid procedure call or argument");
}

}  // namespace
