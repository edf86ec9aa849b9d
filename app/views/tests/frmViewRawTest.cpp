// The raw view: groups, labels, titles and X values of its series; axis
// ranges, header, zoom history and scroll bars; the information grid; the
// pointer drags and the point selections it sends and follows; its setting.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTabWidget>
#include <cmath>

#include "app/core/modFormatting.h"
#include "app/core/modRegistry.h"
#include "app/views/frmViewRaw.h"
#include "app/views/tests/IntervalViewsTestSupport.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/Toolbar.h"

using namespace ivtest;

namespace {

// Dates are counted in days, so 1.0 / 24 is an hour and 15.0 / 1440 a quarter of an hour.
const double Jan3 = oledate::DateSerial(2005, 1, 3);
// The chart's X values are whole seconds from the view's base date. A quarter hour is not exact as
// a binary fraction of a day, so without the rounding the exact comparisons below would fail by
// tiny amounts.
double secondsOf(double oleDate) { return std::round((oleDate - frmViewRaw::BaseDate) * 86400); }

class RawView : public ::testing::Test {
protected:
    void SetUp() override {
        viewtest::freshDocument();
        // 15-minute kW from 3 January 00:15 to 5 January 00:00, hourly kVAR over the same days.
        kw = profile("Feeder", Jan3 + 15.0 / 1440, 900, 192, "kW", "kWh");
        kvar = profile("Reactive", Jan3 + 1.0 / 24, 3600, 48, "kVAR", "kVARh");
        // The view and the listener are loaded before the profiles are added, so they receive them
        // through the same broadcast as in normal use. The profiles get the keys A and B in the
        // order of the set.
        view = ui::Load<frmViewRaw>();
        view->resize(900, 600);
        // A fixed chart size keeps the distances in pixels between samples the same for the drag
        // tests.
        view->chtRaw->resize(800, 500);
        listener = ui::Load<PointListener>();
        modMain::AddProfiles(ProfileSet{kw, kvar});
    }
    void TearDown() override {
        // The windows are unloaded while the document still holds its profiles; resetting it first
        // would send updates to views about to go.
        ui::Unload(listener);
        ui::Unload(view);
        viewtest::freshDocument();
    }
    // Axis 1 is time, axis 2 the values of group 1 and axis 3 those of group 2.
    chart::Axis& axis(int a) { return view->chtRaw->ChartArea().Axes(a); }
    // The pixel of a sample of a series of group 1.
    void pixelOf(int series, int point, long& px, long& py) {
        // The coordinates come from the chart's current axes, so a pixel is out of date after any
        // zoom or change of values and has to be asked for again.
        const auto& g = view->chtRaw->ChartGroups(1);
        g.DataCoordToCoord(g.Data().X(series, point), g.Data().Y(series, point), px, py);
    }

    clsLoadshapeRef kw, kvar;
    frmViewRaw* view = nullptr;
    PointListener* listener = nullptr;
};

TEST_F(RawView, ProfilesGoToTheGroupOfTheirUnitsWithKeyedLabelsAndTitles) {
    auto& g1 = view->chtRaw->ChartGroups(1);
    auto& g2 = view->chtRaw->ChartGroups(2);
    ASSERT_EQ(g1.SeriesLabels().Count(), 1);
    ASSERT_EQ(g2.SeriesLabels().Count(), 1);
    // A search from the end that may start at position 0 alone finds the text just when the label
    // begins with it, so whatever follows the name is left open.
    EXPECT_EQ(g1.SeriesLabels().Item(1).Text().rfind("A: Feeder", 0), 0u);
    EXPECT_EQ(g2.SeriesLabels().Item(1).Text().rfind("B: Reactive", 0), 0u);
    EXPECT_EQ(g1.Data().NumPoints(1), 192);
    EXPECT_EQ(g2.Data().NumPoints(1), 48);
    EXPECT_EQ(g1.Data().X(1, 1), secondsOf(Jan3 + 15.0 / 1440));
    EXPECT_EQ(g1.Data().X(1, 2) - g1.Data().X(1, 1), 900);
    // Hourly sample 48 ends 48 hours after the start of January 3, at the midnight that opens
    // January 5.
    EXPECT_EQ(g2.Data().X(1, 48), secondsOf(Jan3 + 2));
    EXPECT_EQ(axis(1).Title().Text(), "Time");
    EXPECT_EQ(axis(2).Title().Text(), "kW");
    EXPECT_EQ(axis(3).Title().Text(), "kVAR");
    // Long series draw no symbols unless asked.
    EXPECT_EQ(g1.Styles(1).Symbol().Shape(), chart::symbolshape::None);
    EXPECT_EQ(view->TrackingFocus(), 3);

    // Single-profile mode puts everything in group 1.
    modMain::ShowMultiple(false);
    const ProfileSet all = modMain::Document().Profiles;
    // The new mode has to be followed by an update with all profiles, which sorts the series into
    // their groups again; group 2 ends up empty.
    view->UpdateData(all);
    EXPECT_EQ(g1.SeriesLabels().Count(), 2);
    EXPECT_EQ(g2.SeriesLabels().Count(), 0);
}

TEST_F(RawView, ConsumptionRegroupsAndRetitles) {
    view->PlotDemand(0);
    view->cboPlotDemand_Click();
    // The titles switch from the first unit of each profile to its second, kW to kWh and kVAR to
    // kVARh.
    EXPECT_EQ(axis(2).Title().Text(), "kWh");
    EXPECT_EQ(axis(3).Title().Text(), "kVARh");
    // 15-minute kW as consumption: a quarter of the demand.
    EXPECT_DOUBLE_EQ(view->chtRaw->ChartGroups(1).Data().Y(1, 4), 1.0);
}

TEST_F(RawView, AutoscaleSpansWholeDaysAndNamesThemInTheHeader) {
    // The data begin at 00:15, yet the axis begins at midnight, so that the first interval is
    // shown from its start.
    EXPECT_EQ(axis(1).Min(), secondsOf(Jan3));
    EXPECT_EQ(axis(1).Max(), secondsOf(Jan3 + 2));
    // The axis ends at 00:00 on January 5, which the header counts as the end of January 4.
    EXPECT_EQ(view->chtRaw->Header().Text(), "January 3 - 4, 2005");
    // With the whole time range in sight there is nothing to scroll to, so the bar is off.
    EXPECT_FALSE(view->scrRawX->isEnabled());
    EXPECT_TRUE(view->ZoomStack().empty());
}

TEST_F(RawView, HeaderTexts) {
    struct Case {
        double from, to;
        const char* header;
    } cases[] = {
        {Jan3, Jan3 + 1, nullptr},  // one day: the long date
        {oledate::DateSerial(2004, 12, 30), oledate::DateSerial(2005, 1, 3), "December 30, 2004 - January 2, 2005"},
        {oledate::DateSerial(2005, 1, 30), oledate::DateSerial(2005, 2, 3), "January 30 - February 2, 2005"},
    };
    for (const auto& c : cases) {
        // The end of each range is a midnight that belongs to the day before: December 30 to
        // January 3 is named as ending on January 2. The year is written twice just where the two
        // ends differ in it.
        view->SetAxes(secondsOf(c.from), secondsOf(c.to), 0, 0, 0, 0, false, false);
        // A null text marks the single day, whose header is compared with the formatter's own long
        // date and not with a fixed string.
        if (c.header)
            EXPECT_EQ(view->chtRaw->Header().Text(), c.header);
        else
            EXPECT_EQ(view->chtRaw->Header().Text(), modFormatting::FormatDateTimeText(Variant::Date(c.from), 1));
    }
}

TEST_F(RawView, ShortRangesSnapToSamplesLongOnesToMidnights) {
    // From one day, six hours snap to the quarter hours of the 15-minute data.
    view->SetAxes(secondsOf(Jan3), secondsOf(Jan3 + 1), 0, 0, 0, 0, false, true);
    // The start, 01:01:40, goes back to 01:00. The end is 500 seconds past 07:00, beyond the
    // middle of the quarter hour at 450, so it goes forward to 07:15.
    view->SetAxes(secondsOf(Jan3) + 3600 + 100, secondsOf(Jan3) + 7 * 3600 + 500, 0, 0, 0, 0, false, true);
    EXPECT_EQ(axis(1).Min(), secondsOf(Jan3) + 3600);
    EXPECT_EQ(axis(1).Max(), secondsOf(Jan3) + 7 * 3600 + 450 + 450);
    // From two days, ten hours round to midnights; both on one midnight changes nothing.
    view->Autoscale(7, false);
    // 08:00 is a third of the day and rounds down to January 3; 18:00 is three quarters and rounds
    // up to January 4. Ten hours asked thus become one whole day.
    view->SetAxes(secondsOf(Jan3) + 3600 * 8, secondsOf(Jan3) + 3600 * 18, 0, 0, 0, 0, false, true);
    EXPECT_EQ(axis(1).Min(), secondsOf(Jan3 + 2) - 86400 * 2);
    EXPECT_EQ(axis(1).Max(), secondsOf(Jan3 + 1));
}

TEST_F(RawView, ZoomHistoryTable) {
    // This object records prompts and beeps from here on, so it must exist before the undo on an
    // empty history further down.
    ui::ScriptedPrompts prompts;
    // Autoscale X alone pushes; all axes empties the history.
    view->SetAxes(secondsOf(Jan3), secondsOf(Jan3 + 1), 0, 0, 0, 0, true, true);
    EXPECT_EQ(view->ZoomStack().size(), 1u);
    view->Autoscale(1, true);
    EXPECT_EQ(view->ZoomStack().size(), 2u);
    // One undo takes one entry off: the full range set by the autoscale gives way to the single
    // day before it, and the entry for the original view remains.
    view->ZoomUndo();
    EXPECT_EQ(axis(1).Max(), secondsOf(Jan3 + 1));
    EXPECT_EQ(view->ZoomStack().size(), 1u);
    view->Autoscale(7, true);
    EXPECT_TRUE(view->ZoomStack().empty());
    view->ZoomUndo();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].kind, ui::ScriptedPrompts::Kind::Beep);

    // Zoom in by Y only leaves X; Y2 follows in proportion.
    const double x0 = axis(1).Min(), x1 = axis(1).Max();
    // r is the ratio of the spans of the two value axes before the zoom. It has to stay the same,
    // or the kVAR curve would change its height against the kW curve.
    const double y0 = axis(2).Min(), y1 = axis(2).Max(), r = (axis(3).Max() - axis(3).Min()) / (y1 - y0);
    view->ZoomType(frmViewRaw::ZOOMY);
    view->ZoomIn();
    EXPECT_EQ(axis(1).Min(), x0);
    EXPECT_EQ(axis(1).Max(), x1);
    // One step leaves nine tenths of the span: 200 would become 180.
    EXPECT_NEAR(axis(2).Max() - axis(2).Min(), 0.9 * (y1 - y0), 1e-9);
    EXPECT_NEAR((axis(3).Max() - axis(3).Min()) / (axis(2).Max() - axis(2).Min()), r, 1e-9);
    // Each scroll bar follows its own direction: Y now shows a part of its range, X still shows
    // all of it.
    EXPECT_TRUE(view->scrRawY->isEnabled());
    EXPECT_FALSE(view->scrRawX->isEnabled());
    view->ZoomUndo();
    EXPECT_EQ(axis(2).Min(), y0);
}

TEST_F(RawView, ZoomInOnTenDaysTakesADayOffEachEnd) {
    // Thirty days of data leave room on both sides of the ten-day window, so the limits are not
    // held back by the ends of the data.
    auto longer = profile("Long", Jan3, 3600, 24 * 30, "kW", "kWh");
    modMain::AddProfiles(ProfileSet{longer});
    view->ZoomType(frmViewRaw::ZOOMX);
    view->SetAxes(secondsOf(Jan3 + 5), secondsOf(Jan3 + 15), 0, 0, 0, 0, false, true);
    view->ZoomIn();
    // January 8 to 18 becomes January 9 to 17, both ends still on midnights.
    EXPECT_EQ(axis(1).Min(), secondsOf(Jan3 + 6));
    EXPECT_EQ(axis(1).Max(), secondsOf(Jan3 + 14));
    EXPECT_TRUE(view->scrRawX->isEnabled());
    // The horizontal bar counts days from 1 January 1980.
    EXPECT_EQ(view->scrRawX->value(), static_cast<int>(Jan3 + 6 - frmViewRaw::BaseDate));
    // A page is the number of days in sight, so paging moves on by one full window.
    EXPECT_EQ(view->scrRawX->pageStep(), 8);
    // Scrolling keeps the width, stays inside the data and pushes nothing.
    const size_t depth = view->ZoomStack().size();
    view->scrRawX->setValue(view->scrRawX->maximum());
    EXPECT_EQ(axis(1).Max() - axis(1).Min(), 8 * 86400);
    // The axis may run up to a day past the last sample, because its end is rounded to a midnight.
    EXPECT_LE(axis(1).Max(), axis(1).DataMax() + 86400);
    EXPECT_EQ(view->ZoomStack().size(), depth);
}

TEST_F(RawView, SetScaleTable) {
    // Values given: applied inside the data; all zero: the dialog, unclamped.
    view->SetScale(0, secondsOf(Jan3 - 5), secondsOf(Jan3 + 1));
    // Six days are asked of data that cover two, so the axis ends up on the whole data range,
    // including an end one day later than the one given.
    EXPECT_EQ(axis(1).Min(), secondsOf(Jan3));
    EXPECT_EQ(axis(1).Max(), secondsOf(Jan3 + 2));
    // The function takes the dialog's place. It fills in the limits of the three axes, lowest and
    // highest in turn, and returns true for accepted; the zeros leave the value axes without a
    // request.
    view->scaleDialog = [&](chart::Chart2D&, std::array<double, 6>& r) {
        r = {secondsOf(Jan3 - 5), secondsOf(Jan3 + 1), 0, 0, 0, 0};
        return true;
    };
    view->SetScale(0);
    EXPECT_EQ(axis(1).Min(), secondsOf(Jan3 - 5));
    // False stands for a cancelled dialog, after which the axes must stay as they were.
    view->scaleDialog = [&](chart::Chart2D&, std::array<double, 6>&) { return false; };
    const double before = axis(1).Min();
    view->SetScale(0);
    EXPECT_EQ(axis(1).Min(), before);
    // The last 24 hours: the last calendar day of the data.
    view->Autoscale(7, false);
    // The last sample is stamped 00:00 on January 5 and closes January 4, so January 4 is the day
    // shown and not the one that has just begun.
    view->tbToolbar_ButtonMenuClick("LAST24HOURS");
    EXPECT_EQ(axis(1).Min(), secondsOf(Jan3 + 1));
    EXPECT_EQ(axis(1).Max(), secondsOf(Jan3 + 2));
}

TEST_F(RawView, ZoomDragBroadcastsTheDraggedSamples) {
    // Six hours of the first day (through one day), so that samples lie pixels apart.
    view->SetAxes(secondsOf(Jan3), secondsOf(Jan3 + 1), 0, 0, 0, 0, false, true);
    // With false as the seventh argument these calls stay out of the zoom history, so the one
    // entry found after the drag is the drag's own.
    view->SetAxes(secondsOf(Jan3), secondsOf(Jan3 + 0.25), 0, 0, 0, 0, false, true);
    modMain::SelectProfile(Variant(std::string("A")), 0, nullptr);
    // Selecting A may itself have been reported, so the list is emptied before the drag begins.
    listener->selections.clear();
    view->ZoomType(frmViewRaw::ZOOMX);
    long x1, y1, x2, y2;
    pixelOf(1, 6, x1, y1);
    pixelOf(1, 18, x2, y2);
    // The handlers take their positions in twips and the chart gives pixels, hence the conversion
    // at each call. The first argument 1 is the left button.
    view->chtRaw_MouseDown(1, 0, twips(x1), twips(y1));
    view->chtRaw_MouseMove(1, 0, twips((x1 + x2) / 2), twips(y1));
    view->chtRaw_MouseMove(1, 0, twips(x2), twips(y2));
    view->chtRaw_MouseUp(1, 0, twips(x2), twips(y2));
    ASSERT_FALSE(listener->selections.empty());
    // The samples sent are those under the press and the release, numbered from 1 with both ends
    // included.
    EXPECT_EQ(listener->selections.back(), std::make_tuple(std::string("A"), 6, 18));
    EXPECT_EQ(view->ZoomStack().size(), 1u);
    EXPECT_LT(axis(1).Max() - axis(1).Min(), 0.25 * 86400);
    // A plain click zooms nothing but still sends the one sample.
    pixelOf(1, 6, x1, y1);
    view->chtRaw_MouseDown(1, 0, twips(x1), twips(y1));
    view->chtRaw_MouseUp(1, 0, twips(x1), twips(y1));
    EXPECT_EQ(view->ZoomStack().size(), 1u);
    // Press and release on one spot give a range whose two ends are the same sample.
    EXPECT_EQ(listener->selections.back(), std::make_tuple(std::string("A"), 6, 6));
}

TEST_F(RawView, DragOnAnotherProfileSendsTheSelectedProfilesSamplesOfTheSameTimes) {
    // The range is narrowed in two steps, because half a day asked from the full two days would be
    // rounded to midnights.
    view->SetAxes(secondsOf(Jan3), secondsOf(Jan3 + 1), 0, 0, 0, 0, false, true);
    view->SetAxes(secondsOf(Jan3), secondsOf(Jan3 + 0.5), 0, 0, 0, 0, false, true);
    modMain::SelectProfile(Variant(std::string("A")), 0, nullptr);
    view->ZoomType(frmViewRaw::ZOOMX);
    const auto& g2 = view->chtRaw->ChartGroups(2);
    long x1, y1, x2, y2;
    g2.DataCoordToCoord(g2.Data().X(1, 2), g2.Data().Y(1, 2), x1, y1);
    g2.DataCoordToCoord(g2.Data().X(1, 5), g2.Data().Y(1, 5), x2, y2);
    listener->selections.clear();
    // Ctrl keeps A selected while the press hits B.
    view->chtRaw_MouseDown(1, 2, twips(x1), twips(y1));
    // A is selected once more after the press, so the release has to report in A's numbering
    // although the drag began on B.
    modMain::SelectProfile(Variant(std::string("A")), 0, nullptr);
    view->chtRaw_MouseMove(1, 0, twips(x2), twips(y2));
    view->chtRaw_MouseUp(1, 0, twips(x2), twips(y2));
    ASSERT_FALSE(listener->selections.empty());
    // B's samples 2 and 5 end at 02:00 and 05:00: A's samples 8 and 20.
    EXPECT_EQ(listener->selections.back(), std::make_tuple(std::string("A"), 8, 20));
}

TEST_F(RawView, SelectPointsNarrowsXAndMarkersFollow) {
    // From two days, samples 07:30 to 25:00 round to the first day.
    view->SelectPoints(*kw, 30, 100);
    EXPECT_EQ(view->ZoomStack().size(), 1u);
    EXPECT_EQ(axis(1).Min(), secondsOf(Jan3));
    EXPECT_EQ(axis(1).Max(), secondsOf(Jan3 + 1));
    const size_t depth = view->ZoomStack().size();
    // Sample 0 lies before the first and 500 beyond the last of 192. Either limit out of range
    // makes the view ignore the whole request, so no zoom is recorded.
    view->SelectPoints(*kw, 0, 10);
    view->SelectPoints(*kw, 10, 500);
    EXPECT_EQ(view->ZoomStack().size(), depth);
    view->UpdatePointMarker(*kvar, 3);
    const auto& mx = view->chtRaw->ChartArea().Markers("X");
    EXPECT_TRUE(mx.IsShowing());
    // The marker has to be tied to group 2, where the kVAR profile is drawn; tied to group 1 it
    // would be placed by the wrong series.
    EXPECT_EQ(mx.ChartGroup(), 2);
    EXPECT_EQ(mx.Value(), view->chtRaw->ChartGroups(2).Data().X(1, 3));
    EXPECT_TRUE(view->chtRaw->ChartArea().Markers("Y").IsShowing());
}

TEST_F(RawView, DisplayStatesKeepTheLastHiddenOfGroupOneCounted) {
    // A third profile in kW becomes series 2 of group 1, next to kw. The kVAR profile is in group
    // 2 and does not count for the states checked here.
    auto third = profile("Third", Jan3, 900, 4, "kW", "kWh");
    modMain::AddProfiles(ProfileSet{third});
    auto& g1 = view->chtRaw->ChartGroups(1);
    kw->Visible(false);
    view->UpdateDisplay(ProfileSet{kw});
    // Series 2 is still visible, so the hidden series can be left out of the chart altogether.
    EXPECT_EQ(g1.SeriesDisplay(1), chart::display::Exclude);
    third->Visible(false);
    view->UpdateDisplay(ProfileSet{third});
    // Now no visible series is left in the group, so the last one hidden is kept as hidden and not
    // excluded.
    EXPECT_EQ(g1.SeriesDisplay(2), chart::display::Hide);
    kw->Visible(true);
    // Just kw is passed, yet the state of series 2 has to change as well: with a visible series
    // back in the group, it no longer needs to be kept.
    view->UpdateDisplay(ProfileSet{kw});
    EXPECT_EQ(g1.SeriesDisplay(1), chart::display::Show);
    EXPECT_EQ(g1.SeriesDisplay(2), chart::display::Exclude);
    // Short series show their symbols.
    EXPECT_EQ(g1.Styles(2).Symbol().Shape(), third->SymbolShape);
}

TEST_F(RawView, InformationGridHasAColumnPerProfile) {
    auto gappy = profile("Gappy", Jan3, 3600, 100, "kW", "kWh");
    for (int32_t i = 1; i <= 5; ++i) {
        int32_t k = i * 10;
        // 1e308 marks a sample as missing. Samples 10, 20, 30, 40 and 50 are set, so 5 of 100 are
        // missing, the 5.00% expected in the grid.
        gappy->Data(k, -2, true, 1e308);
    }
    modMain::AddProfiles(ProfileSet{gappy});
    grid::FlexGrid& g = *view->flxSummary;
    ASSERT_EQ(g.Rows(), 24);
    ASSERT_EQ(g.Cols(), 4);
    // The statistics are worked out when the Summary page shows.
    EXPECT_EQ(g.TextMatrix(1, 1), "");
    // Changing the page is what fills the cells; until then the grid has its full size but empty
    // text.
    view->tabMain->setCurrentWidget(view->flxSummary);
    EXPECT_EQ(g.TextMatrix(0, 1), "A");
    EXPECT_EQ(g.TextMatrix(0, 3), "C");
    EXPECT_EQ(g.TextMatrix(1, 1), "Feeder");
    EXPECT_EQ(g.TextMatrix(5, 0), "Units of Measure");
    EXPECT_EQ(g.TextMatrix(9, 3), "100 (5.00% missing)");
    EXPECT_EQ(g.TextMatrix(11, 1), "End of Interval");
    EXPECT_EQ(g.TextMatrix(13, 1), "N/A");
    // The samples of this profile count up from 1, so its largest value equals its number of
    // samples, 192.
    EXPECT_EQ(g.TextMatrix(17, 1), "192.00kW");
    EXPECT_EQ(g.TextMatrix(21, 1), "No Size Specified");
    modMain::RemoveProfiles(ProfileSet{kvar});
    EXPECT_EQ(g.Cols(), 3);
    // Keys stay with their profiles: after B is removed its column is gone and the next one moves
    // up, still called C.
    EXPECT_EQ(g.TextMatrix(0, 2), "C");
    EXPECT_EQ(g.TextMatrix(1, 2), "Gappy");
    // With no profiles left the grid loses its headings too, and the chart its header and axis
    // title, so nothing of the last profile stays on show.
    modMain::RemoveProfiles(modMain::Document().Profiles);
    EXPECT_EQ(g.Rows(), 0);
    EXPECT_EQ(g.Cols(), 0);
    EXPECT_EQ(axis(2).Title().Text(), "");
    EXPECT_EQ(view->chtRaw->Header().Text(), "");
}

TEST_F(RawView, AHiddenProfilesColumnStaysHiddenWhenAnotherIsAdded) {
    grid::FlexGrid& g = *view->flxSummary;
    kvar->Visible(false);
    // Visible changes the profile alone; the broadcast is what makes the view hide the column.
    modMain::BroadcastUpdateDisplay(ProfileSet{kvar}, nullptr);
    ASSERT_TRUE(g.ColHidden(2));
    modMain::AddProfiles(ProfileSet{profile("Third", Jan3, 900, 4, "kW", "kWh")});
    ASSERT_EQ(g.Cols(), 4);
    EXPECT_FALSE(g.ColHidden(1));
    EXPECT_TRUE(g.ColHidden(2));
    EXPECT_FALSE(g.ColHidden(3));
    // Removing A moves B from column 2 to column 1. The hidden state must move with it, or the
    // wrong profile would be out of sight.
    modMain::RemoveProfiles(ProfileSet{kw});
    EXPECT_EQ(g.TextMatrix(0, 1), "B");
    EXPECT_TRUE(g.ColHidden(1));
    EXPECT_FALSE(g.ColHidden(2));
}

TEST_F(RawView, ParametricPlotPairsByIndexWithoutSnappingOrSelections) {
    // Once a profile supplies the X axis, samples are paired by their number. A then runs against
    // itself, which is why both names in the header are kW.
    modMain::Document().XAxisProfile = kw;
    const ProfileSet all = modMain::Document().Profiles;
    view->UpdateData(all);
    auto& g1 = view->chtRaw->ChartGroups(1);
    // The X value is the value of sample 7 of kw, which is 7, and no longer a time.
    EXPECT_EQ(g1.Data().X(1, 7), 7);
    EXPECT_EQ(g1.Styles(1).Line().Pattern(), chart::linepattern::None);
    EXPECT_EQ(g1.Styles(1).Symbol().Shape(), kw->SymbolShape);
    EXPECT_EQ(axis(1).Title().Text(), "kW");
    EXPECT_EQ(view->chtRaw->Header().Text(), "kW vs kW");
    EXPECT_EQ(view->TrackingFocus(), 3);
    // No snapping to days or samples.
    view->SetAxes(10.3, 20.7, 0, 0, 0, 0, true, true);
    // In the time view these limits would be moved to samples or midnights; here X is a quantity,
    // so the fractions have to survive.
    EXPECT_DOUBLE_EQ(axis(1).Min(), 10.3);
    EXPECT_DOUBLE_EQ(axis(1).Max(), 20.7);
    // Sample numbers mean nothing here: the view does not take them.
    EXPECT_FALSE(view->TakesPointsInParametricPlot());
    const size_t depth = view->ZoomStack().size();
    view->SelectPoints(*kw, 5, 40);
    EXPECT_EQ(view->ZoomStack().size(), depth);
}

TEST_F(RawView, HoverWritesTheStatusPanels) {
    view->SetAxes(secondsOf(Jan3), secondsOf(Jan3 + 1), 0, 0, 0, 0, false, true);
    view->SetAxes(secondsOf(Jan3), secondsOf(Jan3 + 0.25), 0, 0, 0, 0, false, true);
    // Method 1 relates each value to the largest one, so sample 4 with 4 kW becomes 4 / 192,
    // written as 400 / 192, about 2.08 percent.
    modMain::Document().NormalizationMethod = 1;
    const ProfileSet all = modMain::Document().Profiles;
    view->UpdateData(all);
    // The largest value of A (192) is sample 192; hover a point of the first hours instead: sample 4 of 192.
    long x, y;
    // The position is taken after the update, since normalising has changed the height of the
    // curve.
    pixelOf(1, 4, x, y);
    viewtest::host().statusTexts.clear();
    // Button 0 means the pointer moves with nothing pressed, so the view tracks the sample and
    // starts no drag.
    view->chtRaw_MouseMove(0, 0, twips(x), twips(y));
    ASSERT_EQ(viewtest::host().statusTexts.size(), 3u);
    // The fourth quarter hour ends at 01:00, the time shown for it.
    EXPECT_EQ(viewtest::host().statusTexts[0], "TIME=Mon Jan 3, 2005 1:00AM");
    EXPECT_EQ(viewtest::host().statusTexts[1], "VALUE=" + modFormatting::FormatNumberText(Variant(400.0 / 192)) + "kW%");
    EXPECT_EQ(viewtest::host().statusTexts[2].rfind("INFO=A: Feeder", 0), 0u);
    EXPECT_TRUE(view->chtRaw->ChartArea().Markers("X").IsShowing());
    // Outside the chart area: markers hidden, panels emptied.
    view->chtRaw_MouseMove(0, 0, twips(-50), twips(-50));
    EXPECT_FALSE(view->chtRaw->ChartArea().Markers("X").IsShowing());
}

TEST_F(RawView, StoredValueKind) {
    struct Case {
        const char* stored;
        int32_t kind;
        int index;
    } cases[] = {{"0", 0, 1}, {"-2", -2, 2}, {"abc", -1, 0}, {"7", 0, -1}};
    for (const auto& c : cases) {
        modRegistry::SaveRegSetting(ui::applicationTitle(), "RawSettings", "PlotDemand", c.stored);
        // A second view is loaded next to the one of the fixture, since the stored kind is read
        // while loading. Text that is no number gives -1, the first entry. The number 7 gives kind
        // 0 but selects no entry, so the index is -1.
        auto* v = ui::Load<frmViewRaw>();
        EXPECT_EQ(v->PlotDemand(), c.kind) << c.stored;
        EXPECT_EQ(v->cboPlotDemand->ListIndex(), c.index) << c.stored;
        ui::Unload(v);
    }
    // The stored 7 of the last case has been replaced by the kind in use, 0.
    EXPECT_EQ(modRegistry::GetRegSetting(ui::applicationTitle(), "RawSettings", "PlotDemand", ""), "0");
}

TEST_F(RawView, SeriesValuesFollowTheNormalisationAndTheirLength) {
    auto five = profile("Five", Jan3, 900, 5, "kW", "kWh");
    // Method 3 divides by this size: 1 / 4 = 0.25 and 5 / 4 = 1.25. Method 1 divides by the
    // maximum 5 and gives 0.2 and 1.
    five->Size = 4;
    auto zeros = profile("Zeros", Jan3, 900, 3, "kW", "kWh");
    // With every value at zero, method 1 would divide by a maximum of 0, and for method 3 this
    // profile has no size. Both must give the missing mark 1e308 and no quotient.
    for (int32_t i = 1; i <= 3; ++i) zeros->Data(i, -2, true, 0.0);
    modMain::AddProfiles(ProfileSet{five, zeros});
    auto& g1 = view->chtRaw->ChartGroups(1);
    // Five points are long enough to go without symbols.
    EXPECT_EQ(g1.Styles(2).Symbol().Shape(), chart::symbolshape::None);
    // Three points still get their symbols, where five do without.
    EXPECT_EQ(g1.Styles(3).Symbol().Shape(), zeros->SymbolShape);
    struct Case {
        int method;
        double five1, five5, zeros1;
    } cases[] = {{0, 1, 5, 0}, {1, 0.2, 1, 1e308}, {3, 0.25, 1.25, 1e308}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        modMain::Document().NormalizationMethod = c.method;
        const ProfileSet all = modMain::Document().Profiles;
        view->UpdateData(all);
        EXPECT_DOUBLE_EQ(g1.Data().Y(2, 1), c.five1);
        EXPECT_DOUBLE_EQ(g1.Data().Y(2, 5), c.five5);
        EXPECT_EQ(g1.Data().Y(3, 1), c.zeros1);
    }
    // One group for all: each visible unit once in its title.
    modMain::Document().NormalizationMethod = 0;
    modMain::ShowMultiple(false);
    const ProfileSet all = modMain::Document().Profiles;
    view->UpdateData(all);
    // Three of the four profiles are in kW, yet the unit is named once, followed by the kVAR that
    // now shares the axis.
    EXPECT_EQ(axis(2).Title().Text(), "kW, kVAR");
    EXPECT_EQ(axis(3).Title().Text(), "");
}

TEST_F(RawView, AZoomBandNeedsMoreThanAHundredSquarePixels) {
    view->SetAxes(secondsOf(Jan3), secondsOf(Jan3 + 1), 0, 0, 0, 0, false, true);
    // Both directions are zoomed, so the area of the band decides: 10 * 10 = 100 is not enough, 10
    // * 11 = 110 is.
    view->ZoomType(frmViewRaw::ZOOMXY);
    long x, y;
    pixelOf(1, 40, x, y);
    struct Case {
        long dx, dy;
        size_t pushed;
    } cases[] = {{10, 10, 0}, {10, 11, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dy);
        // The depth is taken anew for each case, so an entry from an earlier one cannot be counted
        // again.
        const size_t before = view->ZoomStack().size();
        view->chtRaw_MouseDown(1, 0, twips(x), twips(y));
        view->chtRaw_MouseMove(1, 0, twips(x + c.dx), twips(y + c.dy));
        view->chtRaw_MouseUp(1, 0, twips(x + c.dx), twips(y + c.dy));
        EXPECT_EQ(view->ZoomStack().size() - before, c.pushed);
    }
    // A right press picks its profile alone; the menu waits for the release.
    modMain::SelectProfile(Variant(std::string("B")), 0, nullptr);
    // The second case has zoomed the chart, so the old pixel no longer belongs to sample 40.
    pixelOf(1, 40, x, y);
    view->chtRaw_MouseDown(2, 0, twips(x), twips(y));
    ASSERT_TRUE(modMain::SelectedProfile());
    // The right press on A's curve replaces the selection of B and does not add to it.
    EXPECT_EQ(modMain::SelectedProfile()->Key, "A");
    EXPECT_FALSE(kvar->Selected());
}

}  // namespace
