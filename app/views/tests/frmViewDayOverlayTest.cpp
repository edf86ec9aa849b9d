// The day overlay over a document: checked items give each profile a block of
// series in item order; day-type items and date blocks hold K + 1 points a
// day; a burst of checks refills once; hover times; per-item line styles;
// the stored settings with ISO dates, old short dates and broken pairs.
#include <gtest/gtest.h>

#include "app/core/AppCalendar.h"
#include "app/core/modRegistry.h"
#include "app/views/frmViewDayOverlay.h"
#include "app/views/tests/DayViewsTestSupport.h"
#include "platform/chart/Chart2D.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ScriptedPrompts.h"

using daytest::Indexed;
using oledate::DateSerial;

namespace {

// The fixture keeps one loaded view. List 0 holds 12 kinds of day, list 1 holds 8 more and list 2
// the date blocks. A check leaves the chart as it is until the redisplay timer fires, so the tests
// call tmrUpdateDisplay_Timer themselves before they look at the series.
class DayOverlayView : public ::testing::Test {
protected:
    void SetUp() override {
        viewtest::freshDocument();
        // The calendar is shared by the whole program, and holidays left over from elsewhere could
        // change which days a day type takes in.
        appCalendar().Holidays = std::make_shared<Collection>();
        appCalendar().HolidayFlag = 0;
        // Must come before the load, because the view reads its stored checks, styles and blocks
        // then.
        modRegistry::DeleteRegKeyTree("", "DayOverlaySettings");
        view = ui::Load<frmViewDayOverlay>();
    }
    void TearDown() override {
        // Some tests unload the view themselves. They load another into the same member, so there
        // is one to unload here.
        ui::Unload(view);
        modMain::ResetDocument();
    }
    void check(int list, int item, bool on = true) { view->lstDayProfiles[list]->setSelected(item, on); }
    std::vector<std::string> labels(int group = 1) const {
        std::vector<std::string> out;
        // Labels are numbered from 1, and their order is the order of the series.
        const auto& l = view->chtDayProfile->ChartGroups(group).SeriesLabels();
        for (int i = 1; i <= l.Count(); ++i) out.push_back(l.Item(i).Text());
        return out;
    }
    frmViewDayOverlay* view = nullptr;
};

}  // namespace

TEST_F(DayOverlayView, NothingChecked) {
    modMain::AddProfiles(ProfileSet{Indexed("A", DateSerial(2005, 4, 1), 4)});
    const auto& c = *view->chtDayProfile;
    EXPECT_EQ(c.ChartGroups(1).Data().NumSeries(), 0);
    EXPECT_EQ(c.Header().Text(), "");
    EXPECT_EQ(c.ChartArea().Axes(1).Title().Text(), "Interval Ending");
    EXPECT_EQ(c.ChartArea().Axes(2).Title().Text(), "");
    // Without series the axes still get a range: a day of 86400 seconds across and 0 to 1 upwards.
    EXPECT_EQ(c.ChartArea().Axes(1).Max(), 86400);
    EXPECT_EQ(c.ChartArea().Axes(2).Max(), 1);
}

TEST_F(DayOverlayView, BlocksOfSeriesInItemOrder) {
    auto a = Indexed("A", DateSerial(2005, 4, 1), 4);  // Fri 1 .. Mon 4 April
    auto b = Indexed("B", DateSerial(2005, 4, 1), 4);
    modMain::AddProfiles(ProfileSet{a, b});
    // Refills counts how often the chart was filled. The tests compare it with an earlier reading,
    // so its start value does not matter.
    const long before = daytest::Refills();
    check(0, 0);   // Average Day
    check(0, 11);  // Peak Day
    // The two checks have set a redisplay going but filled nothing yet.
    EXPECT_TRUE(view->RedisplayPending());
    EXPECT_EQ(daytest::Refills(), before);
    view->tmrUpdateDisplay_Timer();
    EXPECT_EQ(daytest::Refills(), before + 1);
    EXPECT_EQ(labels(), (std::vector<std::string>{"A: Average Day", "A: Peak Day", "B: Average Day", "B: Peak Day"}));
    EXPECT_EQ(view->chtDayProfile->Header().Text(), "Day Profiles");
    const auto& d = view->chtDayProfile->ChartGroups(1).Data();
    // 96 quarter hours and one point more. The extra point is a hole, which breaks the line
    // between one day and the next.
    ASSERT_EQ(d.NumPoints(2), 97);
    // The values are the sample numbers. Four days have 4 * 96 = 384 quarter hours, less 4 for the
    // hour skipped on Sunday 3 April, so Monday ends with 380.
    EXPECT_EQ(d.Y(2, 96), 380);  // the peak day, Monday 4 April
    EXPECT_EQ(d.Y(2, 97), chart::Hole);
    // The hole lies at the first interval's end, 900 seconds, back at the left edge where the next
    // day begins.
    EXPECT_EQ(d.X(2, 97), 900);
    // Series 4 is the second item of the second profile, and point 4 is the end of the fourth
    // quarter hour.
    EXPECT_EQ(view->PointTimeText(*b, 1, 4, 4), "Peak Day: 1:00:00 AM");

    // All Sundays and a block of three days: one Sunday, three days.
    check(0, 0, false);
    check(0, 11, false);
    check(1, 0);
    view->AddBlock(DateSerial(2005, 4, 2), DateSerial(2005, 4, 4));
    check(2, 0);
    view->tmrUpdateDisplay_Timer();
    EXPECT_EQ(labels(), (std::vector<std::string>{"A: All Sundays", "A: 4/2/2005 thru 4/4/2005", "B: All Sundays",
                                                  "B: 4/2/2005 thru 4/4/2005"}));
    ASSERT_EQ(d.NumPoints(1), 97);
    // Sunday begins after two full days: 2 * 96 + 1 = 193.
    EXPECT_EQ(d.Y(1, 1), 193);
    // Point 9 is the first quarter hour after 2:00, which does not exist on the day the clocks go
    // forward. The points after it keep their clock time because the gap is held open.
    EXPECT_EQ(d.Y(1, 9), chart::Hole);  // the skipped hour
    ASSERT_EQ(d.NumPoints(2), 3 * 97);
    // Each day of a block takes 97 points, so 97 + 1 is the first point of the second day, the
    // same Sunday sample as above.
    EXPECT_EQ(d.Y(2, 97 + 1), 193);
    EXPECT_EQ(view->PointTimeText(*a, 1, 1, 3), "Sun Apr 3, 2005 12:45AM");
    EXPECT_EQ(view->PointTimeText(*a, 1, 2, 97 + 3), "Sun Apr 3, 2005 12:45AM");
    // Hourly grouping: the third hour of the first Monday.
    check(1, 0, false);
    check(1, 1);
    // A new grouping fills the chart at once, without the timer, and takes the two waiting checks
    // with it.
    view->cboGroupType->setListIndex(3);
    EXPECT_EQ(view->chtDayProfile->ChartArea().Axes(1).Title().Text(), "Hour Ending");
    // With hourly points the day has 24 of them plus the hole.
    EXPECT_EQ(d.NumPoints(1), 25);
    EXPECT_EQ(view->PointTimeText(*a, 1, 1, 3), "Mon Apr 4, 2005 3:00AM");
}

TEST_F(DayOverlayView, BurstOfChecksRefillsOnce) {
    modMain::AddProfiles(ProfileSet{Indexed("A", DateSerial(2005, 4, 1), 4)});
    const long before = daytest::Refills();
    // Checks the whole of list 0 in one go. With the eight of list 1 this makes 12 + 8 = 20 series
    // for the one profile.
    view->picShowAll_Click(0);
    for (int i = 0; i < 8; ++i) check(1, i);
    EXPECT_EQ(daytest::Refills(), before);
    view->tmrUpdateDisplay_Timer();
    EXPECT_EQ(daytest::Refills(), before + 1);
    EXPECT_EQ(view->chtDayProfile->ChartGroups(1).Data().NumSeries(), 20);
}

TEST_F(DayOverlayView, LineStylesFollowTheCurrentItem) {
    ui::ScriptedPrompts prompts;
    modMain::AddProfiles(ProfileSet{Indexed("A", DateSerial(2005, 4, 1), 4)});
    // The style commands act on the current entry, which is not the same as a checked one. Without
    // one, nothing but the beep happens.
    view->SetLineColor(255);  // no current item: a beep
    EXPECT_EQ(prompts.shown().size(), 1u);
    check(0, 11);
    check(1, 7);
    view->tmrUpdateDisplay_Timer();
    view->lstDayProfiles[0]->setListIndex(11);
    view->lstDayProfiles_Click(0);
    view->lstDayProfiles[1]->setListIndex(7);
    view->lstDayProfiles_Click(1);
    // The lists share one current entry: a click in list 1 takes it away from list 0, so the next
    // style command has a single target.
    EXPECT_EQ(view->lstDayProfiles[0]->ListIndex(), -1);
    view->SetLineColor(255);
    EXPECT_EQ(view->LineColors()[1][7], 255);
    // -2 stands for no colour of its own, in which case the profile's own is used.
    EXPECT_EQ(view->LineColors()[0][11], -2);
    // The chart's style number is the place among the series shown, not in the list. Peak Day is
    // series 1, so entry 7 of list 1 is series 2, and the colour shows without a refill.
    EXPECT_EQ(view->chtDayProfile->ChartGroups(1).Styles(2).Line().GetColor(), 255);
    view->ResetLineSettings();
    EXPECT_EQ(view->LineColors()[1][7], -2);
}

TEST_F(DayOverlayView, SettingsLastWithIsoDates) {
    check(0, 0);
    check(1, 1);
    view->AddBlock(DateSerial(2005, 1, 10), DateSerial(2005, 1, 10));
    view->AddBlock(DateSerial(2005, 1, 10), DateSerial(2005, 1, 14));
    check(2, 1);
    // A block of one day is listed by its full date, without "thru".
    EXPECT_EQ(view->lstDayProfiles[2]->List(0), "Monday, January 10, 2005");
    // Unloading is what writes the settings, so they are read from the registry after it.
    ui::Unload(view);
    const auto marks = modRegistry::GetRegSetting("", "DayOverlaySettings", "DaySelections", "");
    // One mark per entry, 12 + 8 + 2 blocks = 22, with 21 commas between them.
    EXPECT_EQ(std::count(marks.begin(), marks.end(), ','), 21);
    EXPECT_EQ(marks.substr(0, 11), "True,False,");
    EXPECT_EQ(modRegistry::GetRegSetting("", "DayOverlaySettings", "OtherStart", ""), "2005-01-10,2005-01-10");
    EXPECT_EQ(modRegistry::GetRegSetting("", "DayOverlaySettings", "OtherEnd", ""), "2005-01-10,2005-01-14");
    view = ui::Load<frmViewDayOverlay>();
    const auto sel = view->DaySelections();
    ASSERT_EQ(sel.size(), 22u);
    EXPECT_TRUE(sel[0]);
    // The marks of all lists stand in one row: index 13 is entry 1 of list 1 (12 + 1), and the
    // blocks begin at 20.
    EXPECT_TRUE(sel[13]);
    EXPECT_FALSE(sel[20]);
    EXPECT_TRUE(sel[21]);
    EXPECT_EQ(view->BlockEnds()[1], DateSerial(2005, 1, 14));
}

// Old short dates still read; a pair with a date that does not read goes as a
// pair, and the check marks and styles of the other blocks stay with them.
TEST_F(DayOverlayView, StoredBlocksReadAsPairs) {
    // The view has to go first: unloading it later would write its own settings over the ones
    // stored here.
    ui::Unload(view);
    modRegistry::SaveRegSetting("", "DayOverlaySettings", "OtherStart", Variant(std::string("1/10/2005,bad,2005-02-01")));
    modRegistry::SaveRegSetting("", "DayOverlaySettings", "OtherEnd", Variant(std::string("1/14/2005,2005-01-20,2005-02-03")));
    modRegistry::SaveRegSetting("", "DayOverlaySettings", "LineColor2", Variant(std::string("1,2,3")));
    std::string marks;
    // Twenty marks for the two fixed lists, so the three that follow belong to the three stored
    // blocks.
    for (int i = 0; i < 20; ++i) marks += "False,";
    marks += "False,True,True";
    modRegistry::SaveRegSetting("", "DayOverlaySettings", "DaySelections", Variant(marks));
    view = ui::Load<frmViewDayOverlay>();
    ASSERT_EQ(view->BlockStarts().size(), 2u);
    EXPECT_EQ(view->BlockStarts()[0], DateSerial(2005, 1, 10));
    EXPECT_EQ(view->BlockEnds()[0], DateSerial(2005, 1, 14));
    EXPECT_EQ(view->BlockStarts()[1], DateSerial(2005, 2, 1));
    // The middle pair is dropped for its unreadable start, and its colour 2 goes with it. Had the
    // lists been cut at the end instead, the block of February would have got the wrong colour.
    EXPECT_EQ(view->LineColors()[2], (std::vector<int32_t>{1, 3}));
    const auto sel = view->DaySelections();
    ASSERT_EQ(sel.size(), 22u);
    // Of the block marks False, True, True the middle one is gone, which leaves False and True.
    EXPECT_FALSE(sel[20]);
    EXPECT_TRUE(sel[21]);
}

TEST_F(DayOverlayView, RemovingABlockKeepsTheOthers) {
    ui::ScriptedPrompts prompts;
    modMain::AddProfiles(ProfileSet{Indexed("A", DateSerial(2005, 4, 1), 4)});
    view->picRemove_Click();  // no current block: a beep
    EXPECT_EQ(prompts.shown().size(), 1u);
    for (int d = 1; d <= 3; ++d) view->AddBlock(DateSerial(2005, 4, d), DateSerial(2005, 4, d));
    check(2, 0);
    // Blocks 0 and 2 are checked and block 1 is not, so after its removal both remaining entries
    // must be checked.
    check(2, 2);
    view->lstDayProfiles[2]->setListIndex(2);
    view->lstDayProfiles_Click(2);
    // The width goes to the third block, which moves to index 1 when the second one is removed.
    view->SetLineWidth(3);
    view->lstDayProfiles[2]->setListIndex(1);
    view->picRemove_Click();
    ASSERT_EQ(view->BlockStarts().size(), 2u);
    EXPECT_EQ(view->BlockStarts()[1], DateSerial(2005, 4, 3));
    EXPECT_TRUE(view->lstDayProfiles[2]->Selected(0));
    EXPECT_TRUE(view->lstDayProfiles[2]->Selected(1));
    view->tmrUpdateDisplay_Timer();
    // The third of April is now the second series and still has its width of 3, so styles move up
    // together with their blocks.
    EXPECT_EQ(view->chtDayProfile->ChartGroups(1).Styles(2).Line().Width(), 3);
}

// The popup's line command applies to the entry that was right-clicked.
TEST_F(DayOverlayView, RightClickMakesTheEntryCurrent) {
    // The list needs a real size and layout, or the rectangle of an entry could not give a point
    // that lies on it.
    view->resize(900, 600);
    view->show();
    modMain::AddProfiles(ProfileSet{Indexed("A", DateSerial(2005, 4, 1), 4)});
    // Puts the current entry in the other list first, so the test shows that the right click moves
    // it.
    view->lstDayProfiles[0]->setListIndex(2);
    view->lstDayProfiles_Click(0);
    auto* list = static_cast<QListWidget*>(view->lstDayProfiles[1]);
    const QPoint at = list->visualItemRect(list->item(3)).center();
    const int popups = viewtest::host().popups;
    // Sends the signal directly with a point on the fourth row, in place of a real mouse press.
    emit list->customContextMenuRequested(at);
    EXPECT_EQ(viewtest::host().popups, popups + 1);
    EXPECT_EQ(view->lstDayProfiles[0]->ListIndex(), -1);
    view->SetLinePattern(4);
    int32_t listIndex = 0, item = 0;
    ASSERT_TRUE(view->ChangeTarget(listIndex, item));
    EXPECT_EQ(listIndex, 1);
    // ChangeTarget numbers entries from 1 while the lists count from 0, so row 3 comes back as 4.
    // The list number itself starts at 0.
    EXPECT_EQ(item, 4);
}

// Stored texts edited by hand: nothing that does not read makes a block, and
// style entries that are not numbers fall back to the profile's own.
TEST_F(DayOverlayView, StoredTextsThatDoNotRead) {
    struct Case {
        const char *starts, *ends;
        // Number of blocks left. A pair counts when both of its dates read: 30 February is no
        // date, a start without an end is dropped, and an unreadable first start takes its end
        // along, leaving the second pair.
        size_t blocks;
    } cases[] = {
        {"", "", 0},
        {",,", ",,", 0},
        {"2005-02-30", "2005-03-01", 0},
        {"2005-01-10", "", 0},
        {"2005-01-10,2005-01-11", "2005-01-12", 1},
        {"x,2005-01-10", "2005-01-10,2005-01-12", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.starts);
        // Unloaded before the settings are cleared, because unloading writes them and would bring
        // the last row's values back.
        ui::Unload(view);
        modRegistry::DeleteRegKeyTree("", "DayOverlaySettings");
        modRegistry::SaveRegSetting("", "DayOverlaySettings", "OtherStart", Variant(std::string(c.starts)));
        modRegistry::SaveRegSetting("", "DayOverlaySettings", "OtherEnd", Variant(std::string(c.ends)));
        modRegistry::SaveRegSetting("", "DayOverlaySettings", "LineColor0", Variant(std::string("red,,7")));
        modRegistry::SaveRegSetting("", "DayOverlaySettings", "DaySelections", Variant(std::string("yes,True")));
        view = ui::Load<frmViewDayOverlay>();
        EXPECT_EQ(view->BlockStarts().size(), c.blocks);
        EXPECT_EQ(view->lstDayProfiles[2]->ListCount(), static_cast<int>(c.blocks));
        EXPECT_EQ(view->LineColors()[0][0], -2);
        // An entry that does not read keeps its place, so the 7 stays with the third item and does
        // not slide forward.
        EXPECT_EQ(view->LineColors()[0][2], 7);
        // Three stored values are filled up to the 12 entries of the list, and the blocks' styles
        // get one entry per block that was read.
        EXPECT_EQ(view->LineColors()[0].size(), 12u);
        EXPECT_EQ(view->LineColors()[2].size(), c.blocks);
        // "yes" is not taken as a check mark, while the True after it still reaches the second
        // entry.
        EXPECT_FALSE(view->lstDayProfiles[0]->Selected(0));
        EXPECT_TRUE(view->lstDayProfiles[0]->Selected(1));
    }
}
