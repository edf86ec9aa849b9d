// The frame the statistical views share, driven through its views: the empty
// document, chart groups by unit, series labels after a removal, display
// states, the mouse over charts and grid, the zoom, the grid toggle and the
// parametric plot of the aggregate view.
#include <QAction>
#include <QCheckBox>
#include <algorithm>

#include "app/core/modFormatting.h"
#include "app/core/modRegistry.h"
#include "app/model/modInterval.h"
#include "app/model/modLoadshape.h"
#include "app/views/StatisticalViews.h"
#include "app/document/FormRegistry.h"
#include "app/views/frmViewAggregate.h"
#include "app/views/frmViewComparison.h"
#include "app/views/frmViewPercentile.h"
#include "app/views/tests/StatisticalViewFrameTestSupport.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/ListControls.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Twips.h"

using namespace statviewtest;

namespace {


// Starts each test with a fresh document and without stored settings of the three views named in
// SetUp, so that what one test leaves behind cannot steer the next.
class StatisticalFrame : public ::testing::Test {
protected:
    void SetUp() override {
        viewtest::freshDocument();
        // Views read their settings when they load, so the keys have to go before a test opens its
        // view.
        for (const char* s : {"AggregateSettings", "ComparisonSettings", "PercentileSettings"})
            modRegistry::DeleteRegKeyTree("", s);
    }
    void TearDown() override { viewtest::freshDocument(); }

    // Looks for an exact entry among all the status texts gathered so far. A test that checks one
    // action must clear the list just before it, or an older entry could satisfy the check.
    static bool said(const std::string& entry) {
        const auto& t = viewtest::host().statusTexts;
        return std::find(t.begin(), t.end(), entry) != t.end();
    }
};

// Twips of a data point of a chart.
void pointTwips(chart::Chart2D* c, int group, int series, int point, float& x, float& y) {
    long px = 0, py = 0;
    const chart::ChartData& d = c->ChartGroups(group).Data();
    // The chart answers in pixels while the mouse handlers under test take twips, hence the
    // conversion of both coordinates afterwards.
    c->ChartGroups(group).DataCoordToCoord(d.X(series, point), d.Y(series, point), px, py);
    x = static_cast<float>(ui::TwipsFromPixels(static_cast<int>(px)));
    y = static_cast<float>(ui::TwipsFromPixels(static_cast<int>(py)));
}

}  // namespace

TEST_F(StatisticalFrame, TheViewsRegisterUnderTheirNames) {
    views::RegisterStatisticalViews();
    for (const char* name : {"frmViewAggregate", "frmViewComparison", "frmViewCoincidentPeak", "frmViewPercentile"}) {
        const auto* e = formreg::Views().Find(name);
        ASSERT_NE(e, nullptr) << name;
        ui::Form* f = e->create();
        EXPECT_EQ(f->Name(), name);
        EXPECT_NE(dynamic_cast<role::View*>(f), nullptr);
        // These views take part as a View but do not implement the selection update, so the cast
        // has to come back null.
        EXPECT_EQ(dynamic_cast<protocol::UpdateSelectionMember*>(f), nullptr);
        ui::Unload(f);
    }
}

TEST_F(StatisticalFrame, AnEmptyDocumentLeavesNothingBehind) {
    auto a = profile(flat(48, 1)), b = profile(flat(48, 2));
    OpenView<frmViewComparison> v;
    // The combo box is checked before, during and after the profiles are present, which shows that
    // its state follows the document in both directions.
    EXPECT_FALSE(v->cboComparisonInterval->isEnabled());
    openProfiles({a, b});
    EXPECT_TRUE(v->cboComparisonInterval->isEnabled());
    EXPECT_TRUE(v->vsToolbar->isEnabled());
    modMain::RemoveProfiles(modMain::Document().Profiles);
    EXPECT_EQ(v->grid->Rows(), 0);
    EXPECT_EQ(v->grid->Cols(), 0);
    // Every chart is checked on all three axes and both groups, since a title or label left on the
    // second axis would be easy to miss.
    for (auto* c : v->charts) {
        EXPECT_EQ(c->Header().Text(), "");
        for (int a2 = 1; a2 <= 3; ++a2) EXPECT_EQ(c->ChartArea().Axes(a2).Title().Text(), "");
        for (int g = 1; g <= 2; ++g) EXPECT_EQ(c->ChartGroups(g).SeriesLabels().Count(), 0);
    }
    EXPECT_FALSE(v->cboComparisonInterval->isEnabled());
    EXPECT_FALSE(v->vsToolbar->isEnabled());
    EXPECT_FALSE(v->BatchUpdate());
}

TEST_F(StatisticalFrame, AnotherUnitGoesToTheSecondAxisOnlyWhereItsTextDiffers) {
    auto mw = demandUnit("MW", "MWh");
    OpenView<frmViewAggregate> v;
    v->AggregationInterval(0);
    openProfiles({profile(flat(48, 1)), profile(flat(48, 2), kStart, 3600, mw), profile(flat(48, 3))});
    // FindSeries fills in the group and the series number. Profiles are found by key, and the keys
    // run A, B, C in the order of opening, so "B" is the MW profile.
    int g = 0, s = 0;
    for (int c = 0; c < 4; ++c) {
        ASSERT_TRUE(v->FindSeries(c, "B", g, s));
        EXPECT_EQ(g, 2) << c;
        EXPECT_EQ(v->charts[static_cast<size_t>(c)]->ChartArea().Axes(2).Title().Text(), c == 5 ? "kWh" : "kW");
        EXPECT_EQ(v->charts[static_cast<size_t>(c)]->ChartArea().Axes(3).Title().Text(), "MW");
    }
    // The axis is chosen by the unit text shown in that chart. A load factor reads "%" for kW and
    // MW alike, so B stays in group 1 here.
    ASSERT_TRUE(v->FindSeries(4, "B", g, s));  // load factor: "%" for all
    EXPECT_EQ(g, 1);
    EXPECT_EQ(v->charts[4]->ChartArea().Axes(2).Title().Text(), "%");
    ASSERT_TRUE(v->FindSeries(0, "C", g, s));
    EXPECT_EQ(g, 1);
    // C is the third profile but the second series of its group, because B has moved to group 2.
    // Series numbers count within a group, not through the document.
    EXPECT_EQ(s, 2);
}

TEST_F(StatisticalFrame, RemovingAProfileRebuildsTheLabelsInDocumentOrder) {
    auto a = profile(flat(24, 1), kStart, 3600, kW(), "a"), b = profile(flat(24, 2), kStart, 3600, kW(), "b"),
         c = profile(flat(24, 3), kStart, 3600, kW(), "c");
    OpenView<frmViewPercentile> v;
    openProfiles({a, b, c});
    modMain::RemoveProfiles(ProfileSet{b});
    for (auto* ch : v->charts) {
        const auto& labels = ch->ChartGroups(1).SeriesLabels();
        ASSERT_EQ(labels.Count(), 2);
        EXPECT_EQ(labels.Item(1).Text(), modLoadshape::ProfileLabel(*a, true));
        EXPECT_EQ(labels.Item(2).Text(), modLoadshape::ProfileLabel(*c, true));
        // The data must shrink along with the labels, or the label of C would stand beside the
        // values of B.
        EXPECT_EQ(ch->ChartGroups(1).Data().NumSeries(), 2);
    }
    // One column of row titles and two for each profile: 1 + 2 * 2 = 5. C moves up behind A and
    // starts at 1 + 2 = 3.
    EXPECT_EQ(v->grid->Cols(), 5);
    EXPECT_EQ(v->BlockColumn("C"), 3);
}

TEST_F(StatisticalFrame, TheLastShownSeriesOfAGroupStaysScaled) {
    auto a = profile(flat(24, 1)), b = profile(flat(24, 2));
    OpenView<frmViewPercentile> v;
    openProfiles({a, b});
    const chart::ChartGroup& g = v->charts[0]->ChartGroups(1);
    // Changing the flag alone does not touch the view; UpdateDisplay with the changed profile
    // applies it to the series and the grid columns.
    a->Visible(false);
    v->UpdateDisplay(ProfileSet{a});
    EXPECT_EQ(g.SeriesDisplay(1), chart::display::Exclude);
    EXPECT_TRUE(v->grid->ColHidden(1));
    b->Visible(false);
    v->UpdateDisplay(ProfileSet{b});
    // B is the last one shown, so it gets Hide where A got Exclude: it disappears but still gives
    // the axis something to scale to.
    EXPECT_EQ(g.SeriesDisplay(2), chart::display::Hide);
    a->Visible(true);
    v->UpdateDisplay(ProfileSet{a});
    EXPECT_EQ(g.SeriesDisplay(1), chart::display::Show);
    // With A back on show, B is no longer needed for the scale and turns from Hide to Exclude,
    // though B itself was not passed to UpdateDisplay.
    EXPECT_EQ(g.SeriesDisplay(2), chart::display::Exclude);
    EXPECT_FALSE(v->grid->ColHidden(1));
    EXPECT_EQ(v->TrackingFocus(), 1);
}

TEST_F(StatisticalFrame, MouseOverAPointFillsTheStatusPanelsAndOutsideClearsThem) {
    std::vector<double> other = flat(48, 10);
    // One sample of the first day is raised from 10 to 16, so the day's maximum lies 16 - 10 = 6
    // above the base profile. That is the 6.0 expected for point 1 below.
    other[5] = 16;
    auto base = profile(flat(48, 10)), p = profile(other);
    OpenView<frmViewComparison> v;
    v->ComparisonInterval(0);
    openProfiles({base, p});
    float x = 0, y = 0;
    int g = 0, s = 0;
    ASSERT_TRUE(v->FindSeries(1, "B", g, s));
    pointTwips(v->charts[1], g, s, 1, x, y);
    viewtest::host().statusTexts.clear();
    v->Chart_MouseMove(1, 0, 0, x, y);
    EXPECT_TRUE(said("TIME=" + modInterval::IntervalLabel(0, base.get(), 1, false)));
    EXPECT_TRUE(said("VALUE=" + modFormatting::FormatNumberText(6.0) + "kW"));
    EXPECT_TRUE(said("INFO=" + modLoadshape::ProfileLabel(*p, true)));
    EXPECT_TRUE(v->charts[1]->ChartArea().Markers("X").IsShowing());
    viewtest::host().statusTexts.clear();
    // Negative coordinates lie outside the chart, so no point is found: the time panel is emptied
    // and the marker goes away.
    v->Chart_MouseMove(1, 0, 0, -150, -150);
    EXPECT_TRUE(said("TIME="));
    EXPECT_FALSE(v->charts[1]->ChartArea().Markers("X").IsShowing());

    // A click on the point selects its profile alone; a right click then asks for the popup menu.
    for (const auto& q : modMain::Document().Profiles) q->Selected(false);
    v->Chart_MouseDown(1, 1, 0, x, y);
    EXPECT_TRUE(p->Selected());
    EXPECT_FALSE(base->Selected());
    v->Chart_MouseUp(1, 2, 0, x, y);
    EXPECT_EQ(viewtest::host().popups, 1);
}

TEST_F(StatisticalFrame, GridCornerSelectsAllAndTheFirstColumnNone) {
    auto a = profile(flat(24, 1)), b = profile(flat(24, 2));
    OpenView<frmViewComparison> v;
    openProfiles({a, b});
    // The last two arguments are row and column: 0, 0 is the corner, and 3, 0 a row title.
    v->Grid_MouseDown(1, 0, 0, 0);
    EXPECT_TRUE(a->Selected() && b->Selected());
    v->Grid_MouseDown(1, 0, 3, 0);
    EXPECT_FALSE(a->Selected() || b->Selected());
    // Column 9 belongs to the block of B, so a click on a value selects that profile alone.
    v->Grid_MouseDown(1, 0, 3, 9);
    EXPECT_TRUE(b->Selected());
    EXPECT_FALSE(a->Selected());
}

TEST_F(StatisticalFrame, DoubleClickZoomsAChartAndBack) {
    OpenView<frmViewComparison> v;
    openProfiles({profile(flat(24, 1))});
    v->Chart_DblClick(1);
    // Chart() answers the zoomed chart and is null while none is zoomed, so the pair of double
    // clicks has to end where it began.
    EXPECT_EQ(v->Chart(), v->charts[1]);
    v->Chart_DblClick(1);
    EXPECT_EQ(v->Chart(), nullptr);
}

TEST_F(StatisticalFrame, TheGridToggleHidesTheGridAndSaysSo) {
    OpenView<frmViewComparison> v;
    EXPECT_TRUE(v->ShowGrid());
    // The action keeps its SHOWGRID key in both states; only the tooltip tells what the next click
    // will do.
    v->tbToolbar->Action("SHOWGRID")->trigger();
    EXPECT_FALSE(v->ShowGrid());
    EXPECT_EQ(v->tbToolbar->Action("SHOWGRID")->toolTip().toStdString(), "Show Data Grid");
    v->tbToolbar->Action("SHOWGRID")->trigger();
    EXPECT_TRUE(v->ShowGrid());
    EXPECT_EQ(v->tbToolbar->Action("SHOWGRID")->toolTip().toStdString(), "Hide Data Grid");
}

TEST_F(StatisticalFrame, ParametricPlotTakesTheXAxisProfilesAverages) {
    std::vector<double> xs = flat(24, 4);
    // The first 24 values are 4 and the resize adds 24 of 8, so the two daily averages are 4 and
    // 8, the X values expected for A.
    xs.resize(48, 8);
    auto a = profile(flat(48, 1)), x = profile(xs);
    OpenView<frmViewAggregate> v;
    v->AggregationInterval(0);
    openProfiles({a, x});
    modMain::Document().XAxisProfile = x;
    // Setting the X axis profile does not recompute anything by itself, so the update is asked for
    // by hand.
    v->UpdateData(modMain::Document().Profiles);
    EXPECT_EQ(v->charts[0]->ChartGroups(1).Data().XValues(1), (std::vector<double>{4, 8}));
    // Points placed by another profile's values follow no time order, so no line joins them.
    EXPECT_EQ(v->charts[0]->ChartGroups(1).Styles(1).Line().Pattern(), chart::linepattern::None);
    EXPECT_EQ(v->charts[0]->ChartArea().Axes(1).Title().Text(), "kW");
    EXPECT_EQ(v->TrackingFocus(), 3);
    modMain::Document().XAxisProfile = nullptr;
}

namespace {
// A percentile view whose computation fails for profile A.
class FailingView : public frmViewPercentile {
protected:
    // Only key A throws; the other profiles take the normal path, which lets one refresh contain
    // both a failure and a success.
    void UpdateProfile(const clsLoadshape& p) override {
        if (p.Key == "A") throw RuntimeError(5, "Invalid procedure call or argument");
        frmViewPercentile::UpdateProfile(p);
    }
};
}  // namespace

TEST_F(StatisticalFrame, AFailingProfileIsReportedAndTheOthersAreStillComputed) {
    ui::ScriptedPrompts prompts;
    // Queues the answer to the error box before the view opens, since the failure comes as soon as
    // the profiles are added.
    prompts.answerMsgBox(1);
    OpenView<FailingView> v;
    v->FrequencyBins(2);
    openProfiles({profile({1, 2, 3}), profile({4, 5, 6})});
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().text, "Error #5:Invalid procedure call or argument");
    int g = 0, s = 0;
    ASSERT_TRUE(v->FindSeries(0, "B", g, s));
    // Two bins have three edges, so the three samples of B come back unchanged as 4, 5, 6. This
    // proves that the loop went on after A had failed.
    EXPECT_EQ(v->charts[0]->ChartGroups(g).Data().YValues(s), (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(v->charts[0]->Header().Text(), "Load Duration");
    // A batch left open by the error would keep later changes from being drawn.
    EXPECT_FALSE(v->BatchUpdate());
}

TEST_F(StatisticalFrame, AFailingUpdateIsReportedOnceAndTheViewStaysUsable) {
    ui::ScriptedPrompts prompts;
    prompts.answerMsgBox(1);
    auto a = profile(flat(48, 1)), b = profile(flat(48, 2));
    OpenView<frmViewAggregate> v;
    v->AggregationInterval(0);
    openProfiles({a, b});
    v->AggregationInterval(4);  // no seasons are defined here: the periods cannot be counted
    // One box for two profiles: the failure ends the whole update instead of being met again for
    // each profile.
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().text.rfind("Error #", 0), 0u);
    // Batch, progress display and mouse pointer are all set for the length of an update, so each
    // must be restored on the error path too.
    EXPECT_FALSE(v->BatchUpdate());
    EXPECT_FALSE(viewtest::host().progressVisible);
    EXPECT_EQ(viewtest::host().progressText, "");
    EXPECT_EQ(v->MousePointer(), ui::pointer::Default);
    v->AggregationInterval(0);  // and the next update works
    // B is 2 throughout its 48 hours, so its two days both give 2.
    EXPECT_EQ(v->charts[1]->ChartGroups(1).Data().YValues(2), (std::vector<double>{2, 2}));
}

TEST_F(StatisticalFrame, TheOptionPanelMakesRoomForItsControls) {
    OpenView<frmViewAggregate> v;  // a toolbar without buttons
    EXPECT_GE(v->vsToolbar->width(), v->cboAggregationInterval->width() + v->chkCumulativeConsumption->width());
}

TEST_F(StatisticalFrame, AProfileWhoseUnitChangesMovesAxisAndEveryProfileIsReplotted) {
    auto mw = demandUnit("MW", "MWh");
    auto a = profile(flat(24, 1)), b = profile(flat(24, 2), kStart, 3600, mw), c = profile(flat(24, 3));
    OpenView<frmViewPercentile> v;
    v->FrequencyBins(2);
    openProfiles({a, b, c});
    int g = 0, s = 0;
    ASSERT_TRUE(v->FindSeries(0, "B", g, s));
    EXPECT_EQ(g, 2);
    b->Units(kW());
    // The new unit is only in the profile so far; the broadcast is what makes the view regroup its
    // series.
    modMain::BroadcastUpdateData(ProfileSet{b}, nullptr, true);
    const auto& labels = v->charts[0]->ChartGroups(1).SeriesLabels();
    ASSERT_EQ(labels.Count(), 3);
    EXPECT_EQ(v->charts[0]->ChartGroups(2).SeriesLabels().Count(), 0);
    // Once B has joined group 1 it sits between A and C, so series i holds the value i three
    // times. A group that only appended B would show 3 in series 2.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(v->charts[0]->ChartGroups(1).Data().YValues(i), flat(3, i)) << i;  // series follow document order
    // Axis 3 serves the second group, which is now empty, so its MW title must be gone.
    EXPECT_EQ(v->charts[0]->ChartArea().Axes(3).Title().Text(), "");
}
