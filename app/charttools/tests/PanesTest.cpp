// The highlight and legend panes over a real document: stepping windows,
// grids, the delayed refresh and its broadcast, flags read from a document,
// restricting a profile; the legend's rows, styles and size.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QFontMetrics>
#include <QTimer>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>

#include "app/charttools/CellGrid.h"
#include "app/charttools/ChartTools.h"
#include "app/charttools/frmHighlight.h"
#include "app/charttools/frmLegend.h"
#include "app/charttools/tests/ChartToolsTestSupport.h"
#include "app/model/modInterval.h"
#include "platform/chart/Chart2D.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Twips.h"

using namespace charttest;

namespace {

// The pane works on the shared document, so the tests change profiles and then let the pane read
// them. The listener counts what the pane broadcasts to other forms.
class HighlightPane : public ::testing::Test {
protected:
    void SetUp() override {
        freshDocument();
        pane = ui::Load<frmHighlight>();
        listener = ui::Load<Listener>();
    }
    void TearDown() override {
        ui::Unload(pane);
        ui::Unload(listener);
        freshDocument();
    }
    // Goes through the document and not straight to the pane, so the pane learns of the profile as
    // it does in the program.
    clsLoadshapeRef add(const std::string& title, double start, int days) {
        auto p = makeProfile(title, start, days);
        modMain::AddProfiles(ProfileSet{p});
        return p;
    }
    std::string text() const { return pane->txtIntervalDate->text().toStdString(); }
    // A day's profile as read from a document: 05:00-06:00 inactive, no highlight settings saying why.
    clsLoadshapeRef addSaved() {
        auto p = makeProfile("Saved", oledate::DateSerial(2010, 1, 1), 1);
        // One flag an hour, counted from 0, while the profile counts its samples from 1. Index 5,
        // the hour from 05:00, is therefore sample 6 in the tests that use this profile.
        std::vector<int16_t> flags(24, 0);
        flags[5] = -1;
        p->CopyInactiveVectorIn(flags);
        modMain::AddProfiles(ProfileSet{p});
        // The flags are written to the profile directly, so the pane is asked to read the document
        // again.
        pane->UpdateSelection({});
        return p;
    }
    frmHighlight* pane = nullptr;
    Listener* listener = nullptr;
};

TEST_F(HighlightPane, PrevAndNextStepOneMonthWindow) {
    auto p = add("P", oledate::DateSerial(2010, 1, 1), 365);
    pane->cboHighlightInterval->setListIndex(modInterval::itMonth);
    p->HighlightStartDate(oledate::DateSerial(2010, 3, 10));
    pane->UpdateSelection({});
    EXPECT_EQ(text(), "March 2010");
    pane->tbToolbar_ButtonClick("PREV");
    EXPECT_EQ(text(), "February 2010");
    // The stored date is the last day of February, not its first. The window is the month the date
    // lies in, so the text reads February 2010 either way.
    EXPECT_EQ(p->StoredHighlightStartDate(), oledate::DateSerial(2010, 2, 28));
    pane->tbToolbar_ButtonClick("NEXT");
    pane->tbToolbar_ButtonClick("NEXT");
    EXPECT_EQ(text(), "April 2010");
    EXPECT_TRUE(pane->tbToolbar0->ButtonEnabled("HIGHLIGHTREMOVE"));
}

TEST_F(HighlightPane, DifferentWindowsAreBroughtTogetherBeforeStepping) {
    auto a = add("A", oledate::DateSerial(2010, 1, 1), 365);
    auto b = add("B", oledate::DateSerial(2010, 1, 1), 365);
    pane->cboHighlightInterval->setListIndex(modInterval::itMonth);
    a->HighlightStartDate(oledate::DateSerial(2010, 2, 1));
    // The two windows lie in February and May. The first NEXT does not step: it moves A to May,
    // the later of the two, and leaves B there. The second then takes both on to June.
    b->HighlightStartDate(oledate::DateSerial(2010, 5, 1));
    pane->UpdateSelection({});
    EXPECT_EQ(text(), "(Multiple Months)");
    pane->tbToolbar_ButtonClick("NEXT");
    EXPECT_EQ(text(), "May 2010");
    EXPECT_EQ(a->HighlightStartDate(), oledate::DateSerial(2010, 5, 1));
    pane->tbToolbar_ButtonClick("NEXT");
    EXPECT_EQ(text(), "June 2010");
    EXPECT_EQ(b->HighlightStartDate(), oledate::DateSerial(2010, 6, 1));
}

TEST_F(HighlightPane, DifferentIntervalTypesShowTheDatePanelWithTheTargetsSpan) {
    auto a = add("A", oledate::DateSerial(2010, 1, 5), 10);
    auto b = add("B", oledate::DateSerial(2010, 1, 1), 30);
    // A now has a weekly interval while B keeps the one it was made with. With no common type to
    // show, the list has no selection and the date panel comes to the front instead.
    a->HighlightInterval(modInterval::itWeek);
    pane->UpdateSelection({});
    EXPECT_EQ(pane->cboHighlightInterval->ListIndex(), -1);
    EXPECT_TRUE(pane->DatePanelInFront());
    EXPECT_EQ(charttools::FromQDateTime(pane->dtpStartDate->dateTime()), oledate::DateSerial(2010, 1, 1));
    // The span covers both profiles: A runs from 5 to 14 January, inside B's 1 to 30 January. The
    // end shown is the last day with data, not the midnight after it.
    EXPECT_EQ(charttools::FromQDateTime(pane->dtpEndDate->dateTime()), oledate::DateSerial(2010, 1, 30));
    // The dates are for reading here, as one pair could not stand for two different kinds of
    // window.
    EXPECT_FALSE(pane->dtpStartDate->isEnabled());
    EXPECT_TRUE(pane->tbToolbar0->ButtonEnabled("HIGHLIGHTREMOVE"));
}

// After the last profile goes (File > New), the pane shows no window of the profiles it had.
TEST_F(HighlightPane, AnEmptyDocumentShowsNoDateRange) {
    auto a = add("A", oledate::DateSerial(2010, 1, 5), 10);
    pane->cboHighlightInterval->setListIndex(8);
    a->HighlightStartDate(oledate::DateSerial(2010, 1, 6));
    a->HighlightEndDate(oledate::DateSerial(2010, 1, 8));
    pane->UpdateSelection({});
    // The pane must first show a range of its own, or the blank fields after the removal would
    // prove nothing.
    ASSERT_EQ(charttools::FromQDateTime(pane->dtpStartDate->dateTime()), oledate::DateSerial(2010, 1, 6));
    modMain::RemoveProfiles(modMain::Document().Profiles);
    EXPECT_EQ(pane->cboHighlightInterval->ListIndex(), modInterval::itOverall);
    EXPECT_TRUE(pane->DatePanelInFront());
    // The text is trimmed because a field holding blanks counts as empty too.
    EXPECT_EQ(pane->dtpStartDate->text().trimmed().toStdString(), "");
    EXPECT_EQ(pane->dtpEndDate->text().trimmed().toStdString(), "");
    EXPECT_EQ(text(), "");
    // The next profile brings its own span back.
    add("B", oledate::DateSerial(2011, 3, 1), 5);
    EXPECT_EQ(charttools::FromQDateTime(pane->dtpStartDate->dateTime()), oledate::DateSerial(2011, 3, 1));
}

TEST_F(HighlightPane, DraggingAcrossHoursWritesOnReleaseAndRefreshesASecondLater) {
    auto p = add("P", oledate::DateSerial(2010, 1, 1), 2);
    EXPECT_FALSE(pane->tbToolbar0->ButtonEnabled("HIGHLIGHTREMOVE"));
    // Hour columns are 120 wide and counted from 0, so x = 2 * 120 + 10 = 250 falls in hour 2. The
    // first cell sets the colour for the whole drag: it turns white, and so do the cells passed
    // over later.
    pane->Grid_MouseDown(1, 1, 0, 2 * 120 + 10, 400);  // hour 2: yellow -> white
    pane->Grid_MouseMove(1, 1, 0, 3 * 120 + 10, 400);
    // x = 490 is in hour 4, but y = 700 lies below the band that 400 is in. The drag goes on, so
    // hour 5 is still painted afterwards.
    pane->Grid_MouseMove(1, 1, 0, 4 * 120 + 10, 700);  // outside the band: not painted
    pane->Grid_MouseMove(1, 1, 0, 5 * 120 + 10, 400);
    EXPECT_TRUE(p->HighlightHour(2));  // nothing written before the release
    pane->Grid_MouseUp(1, 1, 0, 0, 0);
    for (int h : {2, 3, 5}) EXPECT_FALSE(p->HighlightHour(h)) << h;
    EXPECT_TRUE(p->HighlightHour(4));
    EXPECT_EQ(pane->HourColor(4), frmHighlight::Yellow);
    EXPECT_TRUE(pane->tbToolbar0->ButtonEnabled("HIGHLIGHTREMOVE"));
    EXPECT_TRUE(pane->tmrUpdate->isActive());
    EXPECT_FALSE(p->DataInactive(3));  // flags wait for the timer
    // Reset after the release, so the one call counted below comes from the timer's refresh.
    listener->calls = 0;
    // Calls the handler directly and does not wait for the second to pass. This is the step that
    // turns the chosen hours into flags on the samples.
    pane->tmrUpdate_Timer();
    // Samples count from 1 and hours from 0, so hour 2 of the first day is sample 3 and hour 4 is
    // sample 5.
    EXPECT_TRUE(p->DataInactive(3));   // 02:00 on the first day
    EXPECT_FALSE(p->DataInactive(5));  // 04:00
    // Highlighting changes what is shown, not the data, so the profile must not count as modified.
    EXPECT_FALSE(p->Modified());
    EXPECT_EQ(listener->calls, 1);
}

TEST_F(HighlightPane, AGreyCellKeepsEachProfilesOwnValue) {
    auto a = add("A", oledate::DateSerial(2010, 1, 1), 7);
    auto b = add("B", oledate::DateSerial(2010, 1, 1), 7);
    // Day 2 is off in A and on in B, which the pane shows as grey.
    a->HighlightDOW(2, false);
    pane->UpdateSelection({});
    EXPECT_EQ(pane->DOWColor(2), frmHighlight::Grey);
    // Day columns are 240 wide and counted from 0, while days count from 1: x = 4 * 240 + 10 = 970
    // is column 4, day 5.
    pane->Grid_MouseDown(0, 1, 0, 4 * 240 + 10, 300);  // Thursday off
    pane->Grid_MouseUp(0, 1, 0, 0, 0);
    // The release writes the grid to both profiles, yet the grey day must be left out. Writing one
    // colour to it would make A and B the same on day 2.
    EXPECT_FALSE(a->HighlightDOW(2));
    EXPECT_TRUE(b->HighlightDOW(2));
    EXPECT_FALSE(a->HighlightDOW(5));
    EXPECT_FALSE(b->HighlightDOW(5));
}

TEST_F(HighlightPane, FlagsReadFromADocumentShowAndCanBeRemoved) {
    auto p = addSaved();
    // The profile has no highlight settings, so the interval reads overall, as if nothing were
    // highlighted. The remove button and the notice must therefore go by the sample flags.
    EXPECT_EQ(pane->cboHighlightInterval->ListIndex(), modInterval::itOverall);
    EXPECT_TRUE(pane->tbToolbar0->ButtonEnabled("HIGHLIGHTREMOVE"));
    EXPECT_FALSE(pane->lblHighlighted->isHidden());
    pane->tbToolbar_ButtonClick("HIGHLIGHTREMOVE");
    pane->tmrUpdate_Timer();
    EXPECT_FALSE(p->DataInactive(6));
    pane->UpdateSelection({});
    EXPECT_FALSE(pane->tbToolbar0->ButtonEnabled("HIGHLIGHTREMOVE"));
    EXPECT_TRUE(pane->lblHighlighted->isHidden());
}

TEST_F(HighlightPane, TheRemoveCaptionActsAsItsButtonAndTheNoticeGoesWithTheFlags) {
    auto p = addSaved();
    ASSERT_FALSE(pane->lblHighlighted->isHidden());
    // Sends a real press and release, as the caption has to act like a button through its own
    // mouse handling. Both events carry the same point inside it.
    auto click = [&] {
        const QPoint at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, pane->elaHighlightRemove->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane->elaHighlightRemove, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, pane->elaHighlightRemove->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pane->elaHighlightRemove, &release);
    };
    click();
    EXPECT_TRUE(pane->tmrUpdate->isActive());
    // The click only starts the delay; the flags go when the timer's handler runs, so it is run
    // here by hand.
    pane->tmrUpdate_Timer();
    EXPECT_FALSE(p->DataInactive(6));
    // No other form speaks: the pane's own refresh takes the notice away.
    EXPECT_TRUE(pane->lblHighlighted->isHidden());
    EXPECT_FALSE(pane->elaHighlightRemove->isEnabled());
    // Disabled, the caption does nothing.
    click();
    // The first click left the timer running, so an idle timer here shows two things: the handler
    // stopped it, and the second click did not start it again.
    EXPECT_FALSE(pane->tmrUpdate->isActive());
}

TEST_F(HighlightPane, MoreThanFiftyProfilesShowTheirProgress) {
    ProfileSet many;
    // Just past the limit: 51 is the smallest number of profiles that shows progress.
    for (int i = 0; i < 51; ++i) many.Add(makeProfile(std::to_string(i)));
    modMain::AddProfiles(many);
    // Set on the profiles directly and not through the pane's grids, so no delayed refresh is
    // started and the call below does the work alone.
    for (const auto& p : modMain::Document().Profiles) p->HighlightHour(1, false);
    listener->calls = 0;
    pane->RefreshHighlighting(modMain::ModifiedProfiles());
    // One broadcast for the whole set, however many profiles were refreshed.
    EXPECT_EQ(listener->calls, 1);
    ASSERT_GE(host().progressTexts.size(), 3u);
    // The first text announces the work, so the text at index n belongs to profile n, up to 51.
    EXPECT_EQ(host().progressTexts[0], "Highlighting...");
    EXPECT_EQ(host().progressTexts[1], "Highlighting profile 1 of 51");
    EXPECT_EQ(host().progressTexts[51], "Highlighting profile 51 of 51");
    // The progress display has to be cleared and hidden at the end, or its last text would stay on
    // screen.
    EXPECT_EQ(host().progressText, "");
    EXPECT_FALSE(host().progressVisible);
}

// SetUp leaves the document without profiles, and the pane must be in this state as soon as it is
// loaded, with no update asked for.
TEST_F(HighlightPane, AnEmptyDocumentDisablesEverything) {
    EXPECT_FALSE(pane->tbToolbar0->ButtonEnabled("HIGHLIGHTALL"));
    EXPECT_FALSE(pane->tbToolbar0->ButtonEnabled("HIGHLIGHTREMOVE"));
    EXPECT_FALSE(pane->cboHighlightInterval->isEnabled());
    EXPECT_FALSE(pane->elaHours->isEnabled());
}

TEST(HighlightRestrict, DateRangesAndIntervalsAndWithThePresentFlags) {
    struct Case {
        double start, end;
        // The profile has 3 days of 24 samples, 72 in all. A range of one day, jan1 + 1 to jan1 +
        // 1, takes in that whole day, samples 25 to 48, because the end date counts. A wider range
        // is cut to 1 to 72, and a range past the data or with its end before its start leaves
        // nothing active.
        int firstActive, lastActive;  // sample numbers, 0: none
    };
    const double jan1 = oledate::DateSerial(2010, 1, 1);
    for (const Case& c : {Case{jan1 + 1, jan1 + 1, 25, 48}, Case{jan1 - 5, jan1 + 10, 1, 72},
                          Case{jan1 + 10, jan1 + 12, 0, 0}, Case{jan1 + 2, jan1 + 1, 0, 0}}) {
        auto p = makeProfile("R", jan1, 3);
        std::vector<int16_t> flags(72, 0);
        flags[30] = -1;  // stays inactive inside the range
        p->CopyInactiveVectorIn(flags);
        frmHighlight::HighlightLoadshapeDateRange(*p, c.start, c.end);
        for (int i = 1; i <= 72; ++i) {
            // Sample 31 is index 30 above. It was inactive before the call and has to stay so even
            // within the range, as the range can switch samples off but not on again.
            const bool active = c.firstActive && i >= c.firstActive && i <= c.lastActive && i != 31;
            EXPECT_EQ(!p->DataInactive(i), active) << c.start << " sample " << i;
        }
    }
    auto p = makeProfile("R", jan1, 40);
    // jan1 + 10 is Monday 11 January, and its week begins on Sunday the 10th. Nine full days come
    // before that, so sample 24 * 9 = 216 is the last one outside the week and 217 the first one
    // inside.
    frmHighlight::HighlightLoadshapeInterval(*p, modInterval::itWeek, jan1 + 10);
    EXPECT_TRUE(p->DataInactive(24 * 9));      // Saturday 9 January, 23:00
    EXPECT_FALSE(p->DataInactive(24 * 9 + 1)); // Sunday 10 January, 00:00
}

// ---- legend

class LegendPane : public ::testing::Test {
protected:
    void SetUp() override {
        freshDocument();
        pane = ui::Load<frmLegend>();
    }
    void TearDown() override {
        ui::Unload(pane);
        freshDocument();
    }
    // Worked out from the pane's own font, so the expected heights hold whichever font the machine
    // supplies.
    double rowHeight() const { return ui::TwipsFromPixels(QFontMetrics(pane->font()).height()); }
    frmLegend* pane = nullptr;
};

TEST_F(LegendPane, RowsForThreeProfilesAddedInTwoGroups) {
    // No row, no box.
    EXPECT_TRUE(pane->vsChart->isHidden());
    auto a = makeProfile("First"), b = makeProfile("Second"), c = makeProfile("Third");
    a->LineColor = 255;
    c->LineColor = 65280;
    modMain::AddProfiles(ProfileSet{a, b});
    // Added in a second call, so that C must be appended after the two rows that are already
    // there.
    modMain::AddProfiles(ProfileSet{c});
    // The keys come from the document in the order of loading and have nothing to do with the
    // titles.
    EXPECT_EQ(pane->SeriesKeys(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(pane->RowLabels().size(), 3u);
    EXPECT_FALSE(pane->vsChart->isHidden());
    modMain::ShowProfile(Variant("B"), 0, nullptr);
    // A hidden profile loses its row but keeps its series, which is why B is still among the keys
    // after A has been removed.
    b->Visible(false);
    pane->UpdateDisplay(modMain::Document().Profiles);
    const auto rows = pane->RowLabels();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].rfind("A: ", 0), 0u);
    EXPECT_EQ(rows[1].rfind("C: ", 0), 0u);
    // Two visible rows plus a fixed 360 of margin, in twips.
    EXPECT_DOUBLE_EQ(ui::Height(*pane->vsChart), 2 * rowHeight() + 360);

    modMain::RemoveProfiles(ProfileSet{a});
    EXPECT_EQ(pane->SeriesKeys(), (std::vector<std::string>{"B", "C"}));
    const chart::ChartGroup& g = pane->chtLegend->ChartGroups(1);
    // With A gone, C moves from series 3 to series 2. Its colour and label have to move along, or
    // they would be shown for the wrong profile.
    EXPECT_EQ(g.Styles(2).Line().GetColor(), 65280);
    EXPECT_EQ(g.SeriesLabels().Item(2).Text().rfind("C: ", 0), 0u);

    modMain::RemoveProfiles(modMain::Document().Profiles);
    EXPECT_TRUE(pane->SeriesKeys().empty());
    // With no rows left, the height is the margin alone.
    EXPECT_DOUBLE_EQ(ui::Height(*pane->vsChart), 360);
    EXPECT_DOUBLE_EQ(ui::Width(*pane->vsChart), 1020);
    EXPECT_TRUE(pane->vsChart->isHidden());
}

TEST_F(LegendPane, KeysThatArePrefixesOfOthersFindTheirOwnSeries) {
    auto a = makeProfile("Short"), ab = makeProfile("Long");
    const std::string keys[] = {"A", "AB"};
    a->Key = keys[0];
    ab->Key = keys[1];
    ab->LineColor = 123;
    // Given to the pane directly with the keys set above. The longer key comes first on purpose: a
    // search that matched the beginning of a key would stop at "AB" when looking for "A".
    pane->AddProfiles(ProfileSet{ab, a});
    a->LineColor = 456;
    // Updates A alone, so 456 must land on series 2 while series 1 keeps 123.
    pane->UpdateData(ProfileSet{a});
    const chart::ChartGroup& g = pane->chtLegend->ChartGroups(1);
    EXPECT_EQ(g.Styles(1).Line().GetColor(), 123);
    EXPECT_EQ(g.Styles(2).Line().GetColor(), 456);
}

TEST_F(LegendPane, AParametricPlotShowsSymbolsWithoutLines) {
    auto a = makeProfile("A"), b = makeProfile("B");
    modMain::AddProfiles(ProfileSet{a, b});
    // Set on the document directly, so the pane has to be told to read the profiles again before
    // B's style changes.
    modMain::Document().XAxisProfile = a;
    pane->UpdateData(modMain::Document().Profiles);
    const chart::ChartGroup& g = pane->chtLegend->ChartGroups(1);
    EXPECT_EQ(g.Styles(2).Line().Pattern(), chart::linepattern::None);
    EXPECT_EQ(g.Styles(2).Symbol().Shape(), b->SymbolShape);
}

TEST_F(LegendPane, ARightButtonReleaseOpensThePopupMenu) {
    // Button 1 is the left one and opens nothing; button 2 is the right one and brings up the menu
    // once.
    pane->chtLegend_MouseUp(1, 0, 10, 10);
    EXPECT_EQ(host().popups, 0);
    pane->chtLegend_MouseUp(2, 0, 10, 10);
    EXPECT_EQ(host().popups, 1);
    // The menu's commands need to know which chart they were called for, so the legend's chart is
    // recorded as the source.
    EXPECT_EQ(modMain::PopupSource(), pane->chtLegend);
}

}  // namespace
