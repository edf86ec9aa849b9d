// The energy-print view: one print per profile, layout and alignment, the
// colour scale commands, and the mouse on a print.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/charttools/clsDavivuZozar.h"
#include "app/core/modRegistry.h"
#include "app/views/frmViewDavivuZozar.h"
#include "app/views/tests/IntervalViewsTestSupport.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/Twips.h"

using namespace ivtest;

namespace {

// A date is a number of days, so Jun1 + 10 below is 11 June.
const double Jun1 = oledate::DateSerial(2010, 6, 1);

// The fixture holds two hourly profiles of 20 days, 480 samples each, with B starting ten days
// after A. The shift drives the alignment tests, and the listener records what the view sends to
// other windows.
class EnergyPrints : public ::testing::Test {
protected:
    void SetUp() override {
        viewtest::freshDocument();
        a = profile("A", Jun1, 3600, 24 * 20);
        b = profile("B", Jun1 + 10, 3600, 24 * 20);
        view = ui::Load<frmViewDavivuZozar>();
        view->resize(800, 600);
        listener = ui::Load<PointListener>();
        // Added last, when the view and the listener are already loaded and can take part in the
        // change to the document.
        modMain::AddProfiles(ProfileSet{a, b});
    }
    void TearDown() override {
        // Both forms come from ui::Load as plain pointers, so they are given back with ui::Unload.
        // This happens while the document still holds the profiles they show.
        ui::Unload(listener);
        ui::Unload(view);
        viewtest::freshDocument();
    }
    // Positions are kept in twips, and the tests compare pixels. The key must have a print, since
    // the result of Print is used without a check.
    double topPx(const std::string& key) { return ui::Top(*view->Print(key)->Picture()) / ui::TwipsPerPixelY(); }
    double leftPx(const std::string& key) { return ui::Left(*view->Print(key)->Picture()) / ui::TwipsPerPixelX(); }

    clsLoadshapeRef a, b;
    frmViewDavivuZozar* view = nullptr;
    PointListener* listener = nullptr;
};

TEST_F(EnergyPrints, OnePrintPerProfileInThePictureOfItsKey) {
    auto c = profile("C", Jun1, 3600, 48);
    modMain::AddProfiles(ProfileSet{c});
    ASSERT_NE(view->picEPrint(3), nullptr);
    modMain::RemoveProfiles(ProfileSet{b});
    EXPECT_EQ(view->Print("B"), nullptr);
    // A removed print leaves its picture index empty. C keeps index 3 and does not move up to 2,
    // so an index held by a mouse handler goes on meaning the same profile.
    EXPECT_EQ(view->picEPrint(2), nullptr);
    EXPECT_EQ(view->picEPrint(1), view->Print("A")->Picture());
    EXPECT_EQ(view->picEPrint(3), view->Print("C")->Picture());
    EXPECT_EQ(view->Print("C")->Loadshape().get(), c.get());
}

TEST_F(EnergyPrints, AlignTimescalesShiftsByDays) {
    struct Case {
        // Bit 32 puts the days down the print, bit 16 across it. The low bits give the size: 2 is
        // one pixel per day, 1 is two.
        int32_t style;
        bool align;
        // B starts ten days later, so the shift is 10 pixels at one pixel per day and 20 at two,
        // or 0 when alignment is off.
        double shift;  // pixels B lies beyond A along the days
    } cases[] = {{34, true, 10}, {33, true, 20}, {18, true, 10}, {17, true, 20}, {34, false, 0}, {17, false, 0}};
    for (const auto& c : cases) {
        view->EPStyle(c.style);
        view->EPAlignTime(c.align);
        view->UpdateData(modMain::Document().Profiles);
        // With the days running down, the shift shows in the top edge and the prints stand side by
        // side; with the days across, the two directions swap.
        if (c.style & 32) {
            EXPECT_EQ(topPx("B") - topPx("A"), c.shift) << c.style;
            EXPECT_GT(leftPx("B"), leftPx("A")) << c.style;
        } else {
            EXPECT_EQ(leftPx("B") - leftPx("A"), c.shift) << c.style;
            EXPECT_GT(topPx("B"), topPx("A")) << c.style;
        }
    }
}

// One view goes through all the commands, and each step starts from the scale the last one left,
// so the order of the blocks matters.
TEST_F(EnergyPrints, ScaleCommands) {
    // None selected: all prints. Zero to the largest demand of all profiles.
    modMain::SelectProfile(Variant(std::string()), 0, nullptr);
    view->tbToolbar_ButtonMenuClick("ZEROMAX");
    EXPECT_FALSE(view->AutoscaleOn());
    EXPECT_EQ(view->ScaleMin(), 0);
    EXPECT_EQ(view->ScaleMax(), 480);
    // A fixed scale reaches the prints themselves, not just the view's own limits.
    EXPECT_EQ(view->Print("A")->Max(), 480);
    // Expand twice on 0..100.
    view->scaleDialog = [](const auto&, double& lo, double& hi) {
        lo = 0;
        hi = 100;
        return true;
    };
    // Command 0 asks scaleDialog for the limits and takes them if it returns true.
    view->SetScale(0);
    // Command 4 widens both ends by a tenth of the present range. From 0 to 100 that is 10 each
    // way; the range is then 120, so the second time adds 12 and gives -22 to 122.
    view->SetScale(4);
    EXPECT_DOUBLE_EQ(view->ScaleMin(), -10);
    EXPECT_DOUBLE_EQ(view->ScaleMax(), 110);
    view->SetScale(4);
    EXPECT_DOUBLE_EQ(view->ScaleMin(), -22);
    EXPECT_DOUBLE_EQ(view->ScaleMax(), 122);
    // A cancelled dialog changes nothing.
    view->scaleDialog = [](const auto&, double&, double&) { return false; };
    view->SetScale(0);
    EXPECT_DOUBLE_EQ(view->ScaleMin(), -22);
    // Rounded min/max of the selected profile: halves to even.
    auto c = profile("C", Jun1, 3600, 0);
    // Both values end in a half: to even, 2.5 becomes 2 and 7.5 becomes 8. Rounding halves up
    // would give 3 for the lower limit.
    for (double x : {2.5, 7.5}) c->AppendData(x);
    modMain::AddProfiles(ProfileSet{c});
    modMain::SelectProfile(Variant(std::string("C")), 0, nullptr);
    view->SetScale(2);
    EXPECT_EQ(view->ScaleMin(), 2);
    EXPECT_EQ(view->ScaleMax(), 8);
    // Autoscale: each print its own range again.
    view->tbToolbar_ButtonClick("AUTOSCALE");
    EXPECT_TRUE(view->AutoscaleOn());
    // With autoscale on, the fixed 2 to 8 no longer holds: B returns to its own 480 and C to the
    // unrounded 2.5.
    EXPECT_EQ(view->Print("B")->Max(), 480);
    EXPECT_EQ(view->Print("C")->Min(), 2.5);
}

TEST_F(EnergyPrints, WithoutDataTheScaleStays) {
    auto empty = profile("Empty", Jun1, 3600, 0);
    // Fills the profile with 1e308, which must not end up as a limit of the scale.
    for (int i = 0; i < 48; ++i) empty->AppendData(1e308);
    modMain::AddProfiles(ProfileSet{empty});
    modMain::SelectProfile(Variant(std::string("C")), 0, nullptr);
    view->scaleDialog = [](const auto&, double& lo, double& hi) {
        lo = 5;
        hi = 50;
        return true;
    };
    // The dialog sets 5 to 50 as a known start. Command 1 then finds no range to use and must
    // leave those limits alone.
    view->SetScale(0);
    view->SetScale(1);
    EXPECT_EQ(view->ScaleMin(), 5);
    EXPECT_EQ(view->ScaleMax(), 50);
}

TEST_F(EnergyPrints, ClickSelectsAndSendsTheSampleUnderTheMouse) {
    charttools::clsDavivuZozar& print = *view->Print("A");
    const int x = print.PlotAreaLeft() + 10, y = print.PlotAreaTop() + 3;
    int32_t expected = -1;
    // The expected sample comes from the print's own mapping, so the test does not depend on the
    // cell size or the margins.
    print.CoordToDataIndex(x, y, expected);
    // Guards against a point outside the cells, which would make the comparisons below
    // meaningless.
    ASSERT_GT(expected, 0);
    view->picEPrint_MouseDown(1, 1, 0, x, y);
    view->picEPrint_MouseUp(1, 1, 0, x, y);
    EXPECT_TRUE(a->Selected());
    EXPECT_FALSE(b->Selected());
    ASSERT_FALSE(listener->selections.empty());
    // A click without a drag sends the sample as the start and 0 as the end of the range.
    EXPECT_EQ(listener->selections.back(), std::make_tuple(std::string("A"), expected, 0));
    // Hovering moves the marker; outside the cells it hides it.
    view->picEPrint_MouseMove(1, 0, 0, x, y);
    // The point 0, 0 lies outside the cells, so the marker is sent with sample -1, which hides it.
    view->picEPrint_MouseMove(1, 0, 0, 0, 0);
    ASSERT_EQ(listener->markers.size(), 2u);
    EXPECT_EQ(listener->markers[0], std::make_pair(std::string("A"), expected));
    EXPECT_EQ(listener->markers[1], std::make_pair(std::string("A"), -1));
}

TEST_F(EnergyPrints, DragOverDaysSendsTheRange) {
    view->EPStyle(18);  // small horizontal: days across
    // Stamps mark the beginning of an interval, so sample 1 belongs to the first hour of the first
    // day and the range ends on a round 72.
    a->MeasurementType(MeasurementTypeCode::BeginningOfInterval);
    view->UpdateData(modMain::Document().Profiles);
    charttools::clsDavivuZozar& print = *view->Print("A");
    // Days run across, so moving two cells to the right ends on the third day.
    const int x1 = print.PlotAreaLeft(), x2 = print.PlotAreaLeft() + 2 * print.CellSize();
    view->picEPrint_MouseDown(1, 1, 0, x1, print.PlotAreaTop() + 5);
    // Taken after the button went down and before the drag. A real copy is needed, as the picture
    // is painted on afterwards.
    const QImage before = print.Picture()->Image().copy();
    view->picEPrint_MouseMove(1, 1, 0, x2, print.PlotAreaTop() + 5);
    EXPECT_NE(print.Picture()->Image(), before);
    view->picEPrint_MouseUp(1, 1, 0, x2, print.PlotAreaTop() + 5);
    // The band is gone again.
    EXPECT_EQ(print.Picture()->Image(), before);
    ASSERT_FALSE(listener->selections.empty());
    const auto& [key, from, to] = listener->selections.back();
    EXPECT_EQ(key, "A");
    // From the first hour of the first day to the last hour of the third.
    EXPECT_EQ(from, 1);
    // The vertical position does not cut the range: whole days are sent, 3 * 24 = 72 samples.
    EXPECT_EQ(to, 72);
}

TEST_F(EnergyPrints, HiddenProfilesOnlyChangeFlags) {
    const double top = topPx("B");
    a->Visible(false);
    b->Visible(false);
    // UpdateDisplay switches the prints' visibility without a new layout, so B keeps its place
    // even though A above or beside it is hidden.
    view->UpdateDisplay(modMain::Document().Profiles);
    EXPECT_FALSE(view->Print("A")->Visible());
    EXPECT_EQ(topPx("B"), top);
}

}  // namespace

namespace {

TEST(EnergyPrintSettings, StoredStyleAndAlignment) {
    viewtest::freshDocument();
    struct Case {
        const char* style;
        const char* align;
        int32_t code;
        bool alignTime;
    } cases[] = {{nullptr, nullptr, 34, true}, {"17", "False", 17, false}, {"x", "maybe", 34, true}};
    for (const auto& c : cases) {
        // The first row stores nothing and expects the defaults. The last row stores texts that do
        // not read and must give the same defaults, not the 17 and False of the row before.
        if (c.style) {
            modRegistry::SaveRegSetting(ui::applicationTitle(), "DavivuZozarSettings", "EPStyle", c.style);
            modRegistry::SaveRegSetting(ui::applicationTitle(), "DavivuZozarSettings", "EPAlignTime", c.align);
        }
        auto* v = ui::Load<frmViewDavivuZozar>();
        EXPECT_EQ(v->EPStyle(), c.code);
        EXPECT_EQ(v->EPAlignTime(), c.alignTime);
        EXPECT_TRUE(v->AutoscaleOn());
        // Each view is unloaded before the next row stores its values, so the next load reads them
        // afresh.
        ui::Unload(v);
    }
}

}  // namespace
