// Hit test over both chart groups, marker lines, point labels, plot types and
// axis presets, on charts without a display.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/chart/modChart.h"
#include "platform/chart/Chart.h"
#include "platform/oleaut/Locale.h"
#include "platform/chart/ChartLayout.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

// Each value is computed as first + step * i and not by repeated adding, so rounding does not pile
// up. Range(1, 1, 10) gives 1 to 10, and n = 0 gives an empty vector.
std::vector<double> Range(double first, double step, int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(first + step * i);
    return v;
}

// One group's data: series of Y values over shared X values.
void SetGroup(chart::Chart& c, int group, std::vector<double> x, const std::vector<std::vector<double>>& ys) {
    chart::ChartData& d = c.ChartGroups(group).Data();
    d.SetNumSeries(static_cast<int>(ys.size()));
    // Series are numbered from 1 and the vector from 0, hence the + 1.
    for (size_t s = 0; s < ys.size(); ++s) d.CopyYVectorIn(static_cast<int>(s) + 1, ys[s]);
    // X goes in for series 1 and serves the other series of the group too, so ys may hold several
    // series but x is a single list.
    d.CopyXVectorIn(1, std::move(x));
}

struct Pixel {
    int x = 0, y = 0;
};
// Asks the chart itself where a data point lies, so clicks in the tests hit their points whatever
// margins and fonts the layout uses. Set the data and the axis ranges before calling it, because
// the result depends on both.
Pixel PixelOf(const chart::Chart& c, int group, double x, double y) {
    long px = 0, py = 0;
    c.ChartGroups(group).DataCoordToCoord(x, y, px, py);
    return {static_cast<int>(px), static_cast<int>(py)};
}

// ---- the chart-label dialog, scripted

struct DialogScript {
    // The defaults describe a confirmed dialog. Its connected = false differs from the state a new
    // label opens with, so a test can see that the dialog's answer was really written to the
    // label.
    bool cancel = false;
    std::string text = "Peak";
    ui::FontSpec font{"Arial", 12, true};
    int32_t anchor = chart::anchor::NorthEast;
    int32_t offset = 20;
    bool connected = false;
    // Runs before the fail check, so a script that sets both edits the label first and then
    // raises.
    std::function<void(chart::ChartLabel&)> live;  // edits made while the dialog is open
    bool fail = false;                             // the dialog raises while shown
};

// A copy of the label's state at the moment the dialog opens. It has to be a copy, since the label
// may be edited or removed before the test looks at it.
struct LabelSeen {
    std::string text;
    int attach = 0;
    chart::DataIndex index;
    bool connected = false;
};

// Puts itself in place as the chart services while it lives, and answers each request for a dialog
// with one that follows the script. Its destructor sets the services to null and does not restore
// an earlier object, so two of these must not overlap in one scope.
class TestServices : public modChart::ChartServices {
public:
    TestServices() { modChart::setChartServices(this); }
    ~TestServices() override { modChart::setChartServices(nullptr); }

    DialogScript script;
    // Equal counts after a call mean that every dialog handed out was destroyed again.
    int loaded = 0, unloaded = 0;
    std::vector<LabelSeen> seen;
    // Optional: while it is null, the dialog's destructor leaves promptsAtUnload alone.
    ui::ScriptedPrompts* prompts = nullptr;
    size_t promptsAtUnload = 0;  // messages shown when the dialog went

    std::unique_ptr<modChart::SetChartLabelDialog> LoadSetChartLabel() override;
    ProfileSet Profiles() const override { return {}; }
    void InfoBox(const std::string&, int32_t, const std::string&) override {}
};

// Plays the user: it records what it was shown, applies the scripted edits, and answers from the
// script. It holds a reference to the services object, which must therefore outlive it.
class ScriptedDialog : public modChart::SetChartLabelDialog {
public:
    explicit ScriptedDialog(TestServices& s) : s_(s) { ++s_.loaded; }
    ~ScriptedDialog() override {
        ++s_.unloaded;
        // The number of messages at this moment tells whether an error was shown before or after
        // the dialog closed.
        if (s_.prompts) s_.promptsAtUnload = s_.prompts->shown().size();
    }
    // The order matters: the snapshot comes first so that it holds the label as the caller
    // prepared it, then the live edits, then the failure.
    void ShowSetChartLabel(chart::ChartLabel& label) override {
        s_.seen.push_back({label.Text(), label.AttachMethod(), label.AttachDataIndex(), label.IsConnected()});
        if (s_.script.live) s_.script.live(label);
        if (s_.script.fail) throw RuntimeError(7);
    }
    bool Cancelled() const override { return s_.script.cancel; }
    std::string Text() const override { return s_.script.text; }
    ui::FontSpec DisplayFont() const override { return s_.script.font; }
    int32_t Anchor() const override { return s_.script.anchor; }
    int32_t Offset() const override { return s_.script.offset; }
    bool IsConnected() const override { return s_.script.connected; }

private:
    TestServices& s_;
};

// Defined down here because make_unique needs the complete ScriptedDialog, which in turn uses the
// members of TestServices.
std::unique_ptr<modChart::SetChartLabelDialog> TestServices::LoadSetChartLabel() {
    return std::make_unique<ScriptedDialog>(*this);
}

// Attaches a label to a data point directly, without the dialog, to set up a chart that already
// has labels. The reference returned is to the label in the chart's own collection.
chart::ChartLabel& AddLabel(chart::Chart& c, chart::DataIndex at, const std::string& text) {
    chart::ChartLabel& l = c.ChartLabels().Add();
    l.SetAttachMethod(chart::attach::DataIndex);
    l.SetAttachDataIndex(at);
    l.SetText(text);
    return l;
}

// A chart of fixed size and a recorder for messages and beeps. No chart services are set here; a
// test that opens the label dialog creates its own.
class ChartHelpers : public ::testing::Test {
protected:
    ChartHelpers() { c.SetSize(400, 300); }
    chart::Chart c;
    ui::ScriptedPrompts prompts;
};

}  // namespace

// ---- hit test -------------------------------------------------------------------------------

TEST_F(ChartHelpers, HitTestTiesGoToGroupOneAndTheNearerGroupWins) {
    // Both groups use these Y values, so point n lies at height n in either of them.
    const std::vector<double> y = Range(1, 1, 10);
    SetGroup(c, 1, Range(1, 1, 10), {y});
    struct Case {
        const char* name;
        // 0.4 is less than half the spacing of 1. Group 2's point 4 then lies at X 4.4, which is
        // 0.4 from group 1's point 4 and 0.6 from its point 5, so a click on it has one clear
        // winner.
        double group2Shift;  // X offset of group 2's points
        int focus;
        int pointOf;         // the click lies at this point of group `atGroup`
        int atGroup;
        int32_t group, point;
    } cases[] = {
        {"same points, focus X", 0, chart::focus::X, 4, 1, 1, 4},
        {"same points, focus XY", 0, chart::focus::XY, 4, 1, 1, 4},
        {"group 2 nearer, focus X", 0.4, chart::focus::X, 4, 2, 2, 4},
        {"group 2 nearer, focus XY", 0.4, chart::focus::XY, 7, 2, 2, 7},
        {"group 1 nearer", 0.4, chart::focus::X, 6, 1, 1, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetGroup(c, 2, Range(1 + k.group2Shift, 1, 10), {y});
        // Both Y axes over the same range, so equal points lie on equal pixels.
        for (int axis : {2, 3}) {
            // The ranges are set before PixelOf is called below, since they decide which pixel a
            // value falls on.
            c.ChartArea().Axes(axis).SetMin(0);
            c.ChartArea().Axes(axis).SetMax(11);
        }
        const double shift = k.atGroup == 2 ? k.group2Shift : 0;
        // X and Y of a point both equal its number, apart from the shift. Case 4 clicks group 2's
        // point 7, so it asks for the pixel of (7.4, 7).
        Pixel p = PixelOf(c, k.atGroup, k.pointOf + shift, k.pointOf);
        // The distance starts at -1, which no real distance can be, so a value left unset would
        // show.
        int32_t group = 0, series = 0, point = 0, distance = -1;
        // The click is one pixel to the right of the point. The expected distance is therefore 1,
        // which a result that was merely zeroed could not match.
        int32_t region = modChart::CoordToPoint(&c, p.x + 1, p.y, k.focus, group, series, point, distance);
        EXPECT_EQ(region, chart::region::ChartArea);
        EXPECT_EQ(group, k.group);
        EXPECT_EQ(series, 1);
        EXPECT_EQ(point, k.point);
        EXPECT_EQ(distance, 1);
    }
}

TEST_F(ChartHelpers, HitTestAlwaysReturnsTheNearestPointWithTheRegionCode) {
    SetGroup(c, 1, Range(1, 1, 10), {Range(5, 1, 10)});
    // The header needs a text to take up room; the ASSERT below stops the test if it has none,
    // because the header case clicks in its middle.
    c.Header().SetText("Demand");
    const chart::ChartLayout& L = c.Layout();
    ASSERT_FALSE(L.header.IsEmpty());
    struct Case {
        const char* name;
        int x, y;
        // A point of 0 means that any point will do: the middle of the plot may fall between two
        // points. Above the header's X pixel for 8, focus X ignores the height and finds point 8;
        // at X = -40 the nearest point is the first.
        int32_t region, point;
    } cases[] = {
        {"inside the plot", (L.plot.Left + L.plot.Right) / 2, (L.plot.Top + L.plot.Bottom) / 2,
         chart::region::ChartArea, 0},
        {"in the header, above point 8", PixelOf(c, 1, 8, 5).x, (L.header.Top + L.header.Bottom) / 2,
         chart::region::Header, 8},
        {"left of the control", -40, 150, chart::region::Outside, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        int32_t group = 0, series = 0, point = 0, distance = 0;
        EXPECT_EQ(modChart::CoordToPoint(&c, k.x, k.y, chart::focus::X, group, series, point, distance), k.region);
        EXPECT_EQ(group, 1);
        EXPECT_EQ(series, 1);  // however far away: the nearest point
        if (k.point) EXPECT_EQ(point, k.point);
        else EXPECT_GT(point, 0);
    }
}

// An empty group 1 must not hide the points of group 2, and a missing chart must be reported by
// the return value alone.
TEST_F(ChartHelpers, HitTestWithoutDataInGroupTwoAndWithoutChart) {
    SetGroup(c, 2, Range(1, 1, 5), {Range(1, 1, 5)});  // group 1 holds nothing
    Pixel p = PixelOf(c, 2, 3, 3);
    int32_t group = 0, series = 0, point = 0, distance = 0;
    EXPECT_EQ(modChart::CoordToPoint(&c, p.x, p.y, chart::focus::XY, group, series, point, distance),
              chart::region::ChartArea);
    EXPECT_EQ(group, 2);
    EXPECT_EQ(point, 3);

    // Values that no search here would give, so the checks below prove that a null chart returns 0
    // and leaves all four arguments as they were.
    group = 7, series = 8, point = 9, distance = 10;
    EXPECT_EQ(modChart::CoordToPoint(nullptr, 1, 1, 1, group, series, point, distance), 0);
    EXPECT_EQ(group, 7);
    EXPECT_EQ(series, 8);
    EXPECT_EQ(point, 9);
    EXPECT_EQ(distance, 10);
    EXPECT_TRUE(prompts.shown().empty());
}

// ---- marker lines ---------------------------------------------------------------------------

TEST_F(ChartHelpers, MarkerPointFollowsTheMarkerLines) {
    // Two series over the same X: only the "Y" line tells them apart.
    SetGroup(c, 1, Range(1, 1, 10), {Range(1, 1, 10), Range(10, 10, 10)});
    // Group 2 runs over X 100 to 1000, so a marker at 300 means its point 3. Group 1 ends at X 10
    // and could not give that answer.
    SetGroup(c, 2, Range(100, 100, 10), {Range(1, 1, 10)});
    chart::Marker& mx = c.ChartArea().Markers("X");
    chart::Marker& my = c.ChartArea().Markers("Y");

    // Hidden "X" line: the caller's values stay, zeros included.
    int32_t g = 0, s = 0, p = 0;
    modChart::ChartMarkerPoint(&c, g, s, p);
    EXPECT_EQ(std::vector<int32_t>({g, s, p}), std::vector<int32_t>({0, 0, 0}));
    // The second round starts from other values and shows the "Y" line by itself. They still stay,
    // so the "X" line decides whether a point is looked up at all.
    g = 2, s = 3, p = 4;
    my.SetIsShowing(true);
    modChart::ChartMarkerPoint(&c, g, s, p);
    EXPECT_EQ(std::vector<int32_t>({g, s, p}), std::vector<int32_t>({2, 3, 4}));

    struct Case {
        const char* name;
        int markerGroup;
        double x, y;
        bool yShowing;
        int32_t series, point;
    } cases[] = {
        {"X and Y: the series under the Y line", 1, 7, 70, true, 2, 7},
        {"X only: along X, the first series", 1, 7, 70, false, 1, 7},
        {"group 2", 2, 300, 3, true, 1, 3},
    };
    // At X 7 the first series has the value 7 and the second 70. A "Y" line at 70 therefore picks
    // series 2, while without it both series are equally near along X and the first one wins.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        mx.SetIsShowing(true);
        mx.SetChartGroup(k.markerGroup);
        mx.SetValue(k.x);
        // The "Y" line gets its value even when it is hidden. In the second case it still stands
        // at 70, and the result of series 1 shows that a hidden line is ignored.
        my.SetValue(k.y);
        my.SetIsShowing(k.yShowing);
        g = 0, s = 0, p = 0;
        modChart::ChartMarkerPoint(&c, g, s, p);
        EXPECT_EQ(g, k.markerGroup);
        EXPECT_EQ(s, k.series);
        EXPECT_EQ(p, k.point);
    }

    // The last case left both lines showing, so finding them hidden afterwards is the work of this
    // call.
    EXPECT_TRUE(modChart::ClearMarkers(&c));
    EXPECT_FALSE(mx.IsShowing());
    EXPECT_FALSE(my.IsShowing());
    // Unlike the hit test, which returns 0 for a null chart, this call raises error 91.
    // ADD_FAILURE is reached when nothing was thrown.
    try {
        modChart::ClearMarkers(nullptr);
        ADD_FAILURE() << "no error for a missing chart";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 91);
    }
}

// ---- point labels ---------------------------------------------------------------------------

TEST_F(ChartHelpers, AddChartLabelCreatesEditsOrDropsTheLabel) {
    // Created inside the test, so the services are taken away again at its end, before the
    // fixture's chart and prompts are destroyed.
    TestServices services;
    SetGroup(c, 1, Range(1, 1, 10), {Range(1, 1, 10)});
    chart::ChartLabelCollection& labels = c.ChartLabels();

    // A new label, confirmed: it carries the dialog's values and shows.
    int32_t g = 1, s = 1, p = 5;
    modChart::AddChartLabel(&c, g, s, p);
    ASSERT_EQ(labels.Count(), 1);
    ASSERT_EQ(services.seen.size(), 1u);
    // These are the label's values when the dialog opened: a placeholder text, attached to the
    // point asked for, and connected. The checks on the finished label further down find the
    // script's values in their place.
    EXPECT_EQ(services.seen[0].text, "New Label");
    EXPECT_EQ(services.seen[0].attach, chart::attach::DataIndex);
    EXPECT_EQ(services.seen[0].index, (chart::DataIndex{1, 1, 5}));
    EXPECT_TRUE(services.seen[0].connected);
    const chart::ChartLabel& made = labels.Item(1);
    EXPECT_EQ(made.Text(), "Peak");
    EXPECT_EQ(made.Font().name, "Arial");
    EXPECT_EQ(made.Anchor(), chart::anchor::NorthEast);
    EXPECT_EQ(made.Offset(), 20);
    EXPECT_FALSE(made.IsConnected());
    EXPECT_TRUE(made.IsShowing());
    EXPECT_EQ(services.unloaded, services.loaded);

    // A new label, cancelled: removed again; the other label stays.
    services.script.cancel = true;
    // Point 6 has no label yet, so the call adds one, the dialog is cancelled, and the count must
    // come back to 1.
    p = 6;
    modChart::AddChartLabel(&c, g, s, p);
    ASSERT_EQ(labels.Count(), 1);
    EXPECT_EQ(labels.Item(1).AttachDataIndex(), (chart::DataIndex{1, 1, 5}));

    // A point with two labels: the first is edited; cancelling keeps the live edits.
    AddLabel(c, {1, 1, 5}, "second");
    // The dialog is still scripted to cancel. For a label that existed before, cancelling neither
    // removes it nor undoes what was typed into it while the dialog was open.
    services.script.live = [](chart::ChartLabel& l) { l.SetText("typed so far"); };
    p = 5;
    modChart::AddChartLabel(&c, g, s, p);
    ASSERT_EQ(labels.Count(), 2);
    EXPECT_EQ(services.seen.back().text, "Peak");
    EXPECT_EQ(labels.Item(1).Text(), "typed so far");
    EXPECT_EQ(labels.Item(2).Text(), "second");

    // Confirmed edit of the existing label.
    services.script = DialogScript{};
    // The fresh script above has also dropped the cancel flag and the live edit, so this call is a
    // plain confirmed edit.
    services.script.text = "Edited";
    services.script.anchor = chart::anchor::South;
    modChart::AddChartLabel(&c, g, s, p);
    EXPECT_EQ(labels.Count(), 2);
    EXPECT_EQ(labels.Item(1).Text(), "Edited");
    EXPECT_EQ(labels.Item(1).Anchor(), chart::anchor::South);
    EXPECT_EQ(services.unloaded, services.loaded);
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(ChartHelpers, AddChartLabelWithoutPointUsesTheMarkerLines) {
    TestServices services;
    SetGroup(c, 1, Range(1, 1, 10), {Range(1, 1, 10)});

    // No point and no marker line: the dialog never opens.
    int32_t g = 0, s = 0, p = 0;
    // All three numbers are 0, which means no point was given, and with the "X" line hidden there
    // is nothing to fall back on.
    modChart::AddChartLabel(&c, g, s, p);
    EXPECT_EQ(services.loaded, 0);
    EXPECT_EQ(c.ChartLabels().Count(), 0);

    c.ChartArea().Markers("X").SetIsShowing(true);
    // The points lie at X 1 to 10, so a line at 8 stands on point 8. No "Y" line is showing, which
    // gives series 1.
    c.ChartArea().Markers("X").SetValue(8);
    modChart::AddChartLabel(&c, g, s, p);
    // The point found from the marker line is also written back to the caller's variables, so they
    // are results as well as inputs.
    EXPECT_EQ(std::vector<int32_t>({g, s, p}), std::vector<int32_t>({1, 1, 8}));
    ASSERT_EQ(c.ChartLabels().Count(), 1);
    EXPECT_EQ(c.ChartLabels().Item(1).AttachDataIndex(), (chart::DataIndex{1, 1, 8}));
}

// An error raised while the dialog is open must close the dialog first and be shown afterwards.
// The test proves the order by counting messages at the moment the dialog is destroyed.
TEST_F(ChartHelpers, AddChartLabelFailuresAreShownAfterTheDialogIsGone) {
    SetGroup(c, 1, Range(1, 1, 10), {Range(1, 1, 10)});
    int32_t g = 1, s = 1, p = 2;
    {
        // No dialog offered: an error, and no label is left behind.
        struct NoDialog : modChart::ChartServices {
            // Lives in its own block so that its destructor has cleared the services before
            // TestServices sets itself below. Ending later, it would wipe out the newer object.
            NoDialog() { modChart::setChartServices(this); }
            ~NoDialog() override { modChart::setChartServices(nullptr); }
            ProfileSet Profiles() const override { return {}; }
            void InfoBox(const std::string&, int32_t, const std::string&) override {}
            std::unique_ptr<modChart::SetChartLabelDialog> LoadSetChartLabel() override { return nullptr; }
        } none;
        modChart::AddChartLabel(&c, g, s, p);
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.last().text, "Error #91:Object variable or With block variable not set");
        EXPECT_EQ(c.ChartLabels().Count(), 0);
    }
    TestServices services;
    // Lets the dialog's destructor read the message count.
    services.prompts = &prompts;
    services.script.fail = true;
    modChart::AddChartLabel(&c, g, s, p);
    EXPECT_EQ(services.unloaded, 1);
    // One message existed before this call and two exist after it. A count of 1 at unload means
    // the new one came once the dialog was gone; shown earlier, it would have made the count 2.
    EXPECT_EQ(services.promptsAtUnload, 1u);  // only the earlier message
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.last().text, "Error #7:Out of memory");
    EXPECT_EQ(prompts.last().style, ui::mb::OKOnly);
}

TEST_F(ChartHelpers, RemoveChartLabelRemovesTheFirstOrBeeps) {
    SetGroup(c, 1, Range(1, 1, 10), {Range(1, 1, 10)});
    // The label of another point stands first in the collection, so removing simply item 1 would
    // fail the checks.
    AddLabel(c, {1, 1, 3}, "other");
    AddLabel(c, {1, 1, 4}, "first");
    AddLabel(c, {1, 1, 4}, "second");
    int32_t g = 1, s = 1, p = 4;
    modChart::RemoveChartLabel(&c, g, s, p);
    // Of the two labels at point 4 the one added first goes, and the later one moves up to place
    // 2.
    ASSERT_EQ(c.ChartLabels().Count(), 2);
    EXPECT_EQ(c.ChartLabels().Item(1).Text(), "other");
    EXPECT_EQ(c.ChartLabels().Item(2).Text(), "second");
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::Beep), 0);

    // Point 9 has no label: the call beeps and leaves the collection alone.
    p = 9;
    modChart::RemoveChartLabel(&c, g, s, p);
    EXPECT_EQ(c.ChartLabels().Count(), 2);
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::Beep), 1);

    // No point, no marker line: nothing, not even a beep.
    g = s = p = 0;
    modChart::RemoveChartLabel(&c, g, s, p);
    EXPECT_EQ(c.ChartLabels().Count(), 2);
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::Beep), 1);
}

// ---- plot type ------------------------------------------------------------------------------

TEST_F(ChartHelpers, ChartTypeRoundTripsEveryCode) {
    // Codes 3 and 4 are the plain types 0 and 1 with the stacking flag set. Code 5 is a chart type
    // of its own and does not need the flag.
    struct Case {
        int32_t code;
        int type;
        bool stacked;
    } cases[] = {
        {0, chart::charttype::Plot, false},       {1, chart::charttype::Area, false},
        {2, chart::charttype::Bar, false},        {3, chart::charttype::Plot, true},
        {4, chart::charttype::Area, true},        {5, chart::charttype::StackingBar, false},
        {6, chart::charttype::Pie, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        // Codes 5 and 6 do not touch the stacking flag, and the case before 5 leaves it set.
        // Without this reset the expected false would fail there.
        modChart::ChartType(&c, 0);  // unstacked start
        modChart::ChartType(&c, k.code);
        // Writing a code changes both chart groups, though reading it back looks at the first one.
        for (int group : {1, 2}) {
            EXPECT_EQ(c.ChartGroups(group).ChartType(), k.type);
            EXPECT_EQ(c.ChartGroups(group).IsStacked(), k.stacked);
        }
        EXPECT_EQ(modChart::ChartType(&c), k.code);
    }
}

TEST_F(ChartHelpers, ChartTypeStackedBarAndPieKeepTheStackingFlag) {
    for (int32_t code : {5, 6}) {
        SCOPED_TRACE(code);
        // Code 3 sets the stacking flag, which must then survive the change to a stacked bar or a
        // pie. The code read back is still 5 or 6, so the flag does not disturb it.
        modChart::ChartType(&c, 3);
        modChart::ChartType(&c, code);
        EXPECT_TRUE(c.ChartGroups(1).IsStacked());
        EXPECT_TRUE(c.ChartGroups(2).IsStacked());
        EXPECT_EQ(modChart::ChartType(&c), code);
    }
    // Codes outside 0-6 change nothing.
    modChart::ChartType(&c, 4);
    for (int32_t code : {-1, 7, 100}) {
        modChart::ChartType(&c, code);
        EXPECT_EQ(c.ChartGroups(2).ChartType(), chart::charttype::Area);
        EXPECT_TRUE(c.ChartGroups(2).IsStacked());
        EXPECT_EQ(modChart::ChartType(&c), 4);
    }
    // Reading looks at group 1 only; a stacked bar group reads as a plain bar.
    c.ChartGroups(1).SetChartType(chart::charttype::Bar);
    // The groups now differ: group 1 is a bar that still has the stacking flag from code 4, group
    // 2 is a pie. The answer 2 shows that neither the flag nor group 2 counts.
    c.ChartGroups(2).SetChartType(chart::charttype::Pie);
    EXPECT_EQ(modChart::ChartType(&c), 2);
    // Without a chart, reading gives 0 and writing does nothing, both without a message.
    EXPECT_EQ(modChart::ChartType(nullptr), 0);
    modChart::ChartType(nullptr, 3);
    EXPECT_TRUE(prompts.shown().empty());
}

// ---- axis presets ---------------------------------------------------------------------------

namespace {
// Seconds in a day, since the X values of the time axis in these tests are seconds.
constexpr double kDay = 86400;
// Seconds from 1 January 1980 (the axis base) to 10 January 1980 00:00.
constexpr double kJan10 = 9 * kDay;
}  // namespace

// Presets 1 to 3 work from the data and 4 and 5 from the range the axis shows. The result goes to
// the caller's min and max alone.
TEST_F(ChartHelpers, AxisPresetsOfValueRanges) {
    struct Case {
        const char* name;
        std::vector<double> y;
        // Gives presets 4 and 5 their span: 5% of 0 to 100 is 5, so expanding gives -5 to 105 and
        // contracting 5 to 95. A span of 0 has nothing to add, so 7 to 7 stays.
        double shownMin, shownMax;  // displayed range of the Y axis
        int32_t preset;
        // Halves round to the even neighbour: 0.5 becomes 0, 10.5 becomes 10, and 1.5 and 2.5 both
        // become 2. The values -123 and 456 mark presets that must leave the caller's numbers
        // alone.
        double min, max;
    } cases[] = {
        {"data range", {0.5, 3, 10.5}, 0, 100, 1, 0.5, 10.5},
        {"rounded, halves to even", {0.5, 3, 10.5}, 0, 100, 2, 0, 10},
        {"rounded 1.5 to 2.5", {1.5, 2, 2.5}, 0, 100, 2, 2, 2},
        {"rounded negative", {-3.5, 0, 6.7}, 0, 100, 2, -4, 7},
        {"from zero", {0.5, 3, 10.5}, 0, 100, 3, 0, 10.5},
        {"expand 5%", {1, 2, 3}, 0, 100, 4, -5, 105},
        {"contract 5%", {1, 2, 3}, 0, 100, 5, 5, 95},
        {"expand an empty span", {1, 2, 3}, 7, 7, 4, 7, 7},
        {"contract an empty span", {1, 2, 3}, 7, 7, 5, 7, 7},
        {"preset 0", {1, 2, 3}, 0, 100, 0, -123, 456},
        {"preset 10", {1, 2, 3}, 0, 100, 10, -123, 456},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetGroup(c, 1, Range(1, 1, static_cast<int>(k.y.size())), {k.y});
        c.ChartArea().Axes(2).SetMin(k.shownMin);
        c.ChartArea().Axes(2).SetMax(k.shownMax);
        double min = -123, max = 456;
        modChart::PresetAxisRange(&c, Variant("Y"), k.preset, min, max);
        EXPECT_DOUBLE_EQ(min, k.min);
        EXPECT_DOUBLE_EQ(max, k.max);
        // The axis itself is not changed.
        EXPECT_EQ(c.ChartArea().Axes(2).Min(), k.shownMin);
        EXPECT_EQ(c.ChartArea().Axes(2).Max(), k.shownMax);
    }
    EXPECT_TRUE(prompts.shown().empty());
}

// Presets 6 to 9 cover 1, 2, 7 and 30 calendar days ending with the last data point. The start is
// the midnight that begins the last day, moved back by one day less than the number covered.
TEST_F(ChartHelpers, AxisPresetsOfTheLastDays) {
    c.ChartArea().Axes(1).SetAnnotationMethod(chart::annotation::TimeLabels);
    struct Case {
        const char* name;
        double dataEnd;  // last X value, seconds
        int32_t preset;
        // For data ending on 10 January at 00:15, one day starts at kJan10 and seven at kJan10 - 6
        // days. Data ending exactly at midnight belongs to the day before, so one day then starts
        // at kJan10 - 1 day.
        double min;
    } cases[] = {
        {"24 hours ending at midnight", kJan10, 6, kJan10 - kDay},
        {"24 hours ending at 00:15", kJan10 + 900, 6, kJan10},
        {"24 hours ending at 23:59:59", kJan10 - 1, 6, kJan10 - kDay},
        {"48 hours", kJan10 + 900, 7, kJan10 - kDay},
        {"48 hours ending at midnight", kJan10, 7, kJan10 - 2 * kDay},
        {"7 days", kJan10 + 900, 8, kJan10 - 6 * kDay},
        {"30 days, before the data start", kJan10 + 900, 9, kJan10 - 29 * kDay},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Three days of hourly points up to the end.
        std::vector<double> x = Range(k.dataEnd - 71 * 3600, 3600, 72);
        // 72 hourly points span 71 hours, so the last one falls exactly on dataEnd. The 30-day
        // start lies well before the first of them and is not cut back to it.
        SetGroup(c, 1, x, {Range(1, 1, 72)});
        double min = -1, max = -1;
        modChart::PresetAxisRange(&c, Variant(int32_t(1)), k.preset, min, max);
        EXPECT_DOUBLE_EQ(min, k.min);
        EXPECT_DOUBLE_EQ(max, k.dataEnd);
    }
    // The same by the axis name, and with a time scale based elsewhere.
    c.ChartArea().Axes(1).TimeScale().SetBase(c.ChartArea().Axes(1).TimeScale().Base() + 5);  // 6 Jan 1980
    // Counted from 6 January, 4 days and 900 seconds is again 10 January 00:15, so the day starts
    // at 4 * kDay on this axis. The lower-case "x" used below names the same axis.
    SetGroup(c, 1, {0, 4 * kDay + 900}, {{1, 2}});
    double min = -1, max = -1;
    modChart::PresetAxisRange(&c, Variant("x"), 6, min, max);
    EXPECT_DOUBLE_EQ(min, 4 * kDay);
    EXPECT_DOUBLE_EQ(max, 4 * kDay + 900);
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(ChartHelpers, AxisPresetOnAnUnknownAxisShowsTheError) {
    SetGroup(c, 1, Range(1, 1, 3), {{1, 2, 3}});
    // Two different values, so the checks at the end show that a failed call changed neither and
    // did not swap them.
    double min = -1, max = -2;
    modChart::PresetAxisRange(&c, Variant("Z"), 1, min, max);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().text, "Error #5:Invalid procedure call or argument");
    // An unknown axis name gives error 5, an unknown axis number error 9.
    modChart::PresetAxisRange(&c, Variant(int32_t(4)), 1, min, max);
    EXPECT_EQ(prompts.last().text, "Error #9:Subscript out of range");
    EXPECT_EQ(min, -1);
    EXPECT_EQ(max, -2);
    // A missing chart is passed over silently: the message count stays at the two from before.
    modChart::PresetAxisRange(nullptr, Variant("X"), 1, min, max);
    EXPECT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(min, -1);
}

// Value-axis labels follow the axis's range: decimals from the tick spacing,
// at most the display digits, and exponent form where the values are too
// large or the spacing too fine to write out.
TEST(AxisValueText, FormattedByTheRangeAtMostTheDisplayDigits) {
    // The step sets the decimals and digits can lower them, with -1 setting no limit. A step of
    // 2e99 is 0.2 in units of 1e100, so 1e100 gets one decimal, "1.0E+100". For -3.3e95 a step of
    // 1e95 leaves none, "-3E+95". With digits = 1, 0.75 is cut to "0.8".
    const struct {
        double value, step;
        int32_t digits;
        const char* text;
    } cases[] = {
        {150, 50, -1, "150"},
        {0.25, 0.25, -1, "0.25"},
        {0.75, 0.25, 1, "0.8"},
        {1e-17, 0.1, -1, "0.0"},
        {1e100, 2e99, -1, "1.0E+100"},
        {4e99, 2e99, -1, "4E+99"},
        {-3.3e95, 1e94, 2, "-3.3E+95"},
        {-3.3e95, 1e95, 2, "-3E+95"},
        {1.2345678901e17, 1e15, 1, "1.2E+17"},
        {0, 2e99, -1, "0"},
        {3e-7, 1e-7, -1, "3E-07"},
        {999999999, 1e8, -1, "999999999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modChart::AxisValueText(c.value, c.step, c.digits), c.text) << c.value << " by " << c.step;
    // Whatever the data, a label stays narrow.
    for (double v : {1e300, -1.7e308, 123456789012345678.0, 1e-300})
        EXPECT_LE(modChart::AxisValueText(v, std::fabs(v) / 5, -1).size(), 12u) << v;
}

// The axis labels its ticks that way once asked to.
TEST(AxisValueText, AnAxisUsesItForItsTicks) {
    chart::Chart c;
    chart::Axis& y = c.ChartArea().Axes(2);
    // Before the range labels are switched on, the axis writes this number with all its digits,
    // which is the width they are there to avoid.
    EXPECT_GE(y.FormatValue(2e99, 2e99).size(), 100u);  // every digit written out
    modChart::UseRangeLabels(y);
    EXPECT_EQ(y.FormatValue(2e99, 2e99), "2E+99");
    // With the label format cleared, the axis must still be able to write an ordinary value.
    y.SetLabelFormat({});
    EXPECT_EQ(y.FormatValue(150, 50), "150");
}

// A value axis of any kind keeps its labels narrow; a percent one writes its
// fractions as whole percentages, a currency one amounts of money (cents where
// ticks fall within a dollar), and each follows a later change of format.
TEST(AxisValueText, ValueAxesOfEveryKind) {
    // Fixes the dollar sign and the thousands comma that the expected texts contain. The setting
    // is not tied to this test's chart, so it is set again at the end.
    Locale::SetCurrent("en_US");
    chart::Chart c;
    chart::Axis& y = c.ChartArea().Axes(2);
    const struct {
        // Percent wins when both flags are set. It multiplies by 100 and drops decimals, so
        // -1.5e300 becomes "-2E+302%". Currency shows cents when the step is below 1: 0.5 by 0.5
        // is "$0.50", while 1250 by 250 is "$1,250".
        bool percent, currency;
        double value, step;
        const char* text;
    } cases[] = {
        {false, false, 150, 50, "150"},
        {false, false, 1.5e300, 5e299, "1.5E+300"},
        {true, false, 0.5, 0.25, "50%"},
        {true, false, 0.755, 0.005, "76%"},
        {true, false, -1.5e300, 5e299, "-2E+302%"},
        {true, true, 0.5, 0.25, "50%"},
        {false, true, 1250, 250, "$1,250"},
        {false, true, 0.5, 0.5, "$0.50"},
        {false, true, -0.25, 0.25, "-$0.25"},
        {false, true, 1.5e300, 5e299, "$1.5E+300"},
        {false, true, -7.25e299, 2.5e299, "-$7E+299"},
        {false, true, 0, 5e299, "$0"},
    };
    // One axis goes through all the cases, so each call must also replace the kind set by the one
    // before.
    for (const auto& k : cases) {
        modChart::ValueAxis(y, k.percent, k.currency);
        EXPECT_EQ(y.AnnotationMethod(), chart::annotation::Values);
        EXPECT_EQ(y.FormatValue(k.value, k.step), k.text) << k.value;
    }
    modChart::ValueAxis(y, true);
    // The number format is changed after the axis was made a percent one, and the labels follow:
    // 0.25 is written as it stands and not as 25%.
    y.SetNumberFormat(chart::numberformat::General);
    EXPECT_EQ(y.FormatValue(0.25, 0.25), "0.25");
    y.SetNumberFormat(chart::numberformat::Currency);
    EXPECT_EQ(y.FormatValue(2e99, 2e99), "$2E+99");
    Locale::SetCurrent("");
}
