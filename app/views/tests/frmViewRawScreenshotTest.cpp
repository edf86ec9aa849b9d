// Ten years of 15-minute data in the raw view, zoomed to a week, saved as a
// picture for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <cmath>

#include "app/views/frmViewRaw.h"
#include "app/views/tests/IntervalViewsTestSupport.h"
#include "platform/chart/Chart2D.h"
#include "platform/testing/TestPaths.h"

using namespace ivtest;

namespace {

TEST(RawViewScreenshot, TenYearsZoomedToAWeek) {
    viewtest::freshDocument();
    const double start = oledate::DateSerial(2010, 1, 1);
    auto p = std::make_shared<clsLoadshape>();
    p->Title1 = "Ten years";
    p->TimeZone(modTimeZone::GetUTCTimeZone());
    // Samples carry the time at which their interval ends, so the first quarter hour of the day is
    // stamped 00:15.
    p->StartTime(start + 15.0 / 1440);
    p->SampleRate(900);
    p->Units(unit("kW", "kWh"));
    p->LineColor = 0xC00000;
    // Ten years from 2010 hold two leap days, so 3652 days; times 96 quarter hours that is the
    // 350592 points expected below.
    const int n = 3652 * 96;
    for (int i = 0; i < n; ++i) {
        const double hour = (i % 96) / 4.0;
        // The sine is highest at 15:00 with 160 and lowest at 03:00 with 40. The last two days of
        // each run of seven, counted from the start, lie 30 lower, which gives the picture a
        // weekly pattern.
        p->AppendData(100 + 60 * std::sin((hour - 9) / 24 * 2 * M_PI) + (i / 96 % 7 >= 5 ? -30 : 0));
    }
    auto* view = ui::Load<frmViewRaw>();
    view->resize(1000, 650);
    view->show();
    modMain::AddProfiles(ProfileSet{p});
    // The chart must hold the whole series, with no thinning out of a long one.
    ASSERT_EQ(view->chtRaw->ChartGroups(1).Data().NumPoints(1), 350592);
    const double weekStart = (oledate::DateSerial(2015, 6, 1) - frmViewRaw::BaseDate) * 86400;
    view->SetAxes(weekStart, weekStart + 7 * 86400, 0, 0, 0, 0, true, true);
    // The range ends at midnight of June 8, and that midnight counts as the end of June 7.
    EXPECT_EQ(view->chtRaw->Header().Text(), "June 1 - 7, 2015");
    EXPECT_TRUE(view->scrRawX->isEnabled());
    // Pending layout and paint events have to run first, or the grab could show the window before
    // the zoom.
    QApplication::processEvents();
    const QImage shot = view->grab().toImage();
    QDir().mkpath(QString::fromUtf8(KB_TEST_OUTPUT) + "/app_views");
    EXPECT_TRUE(shot.save(QString::fromUtf8(KB_TEST_OUTPUT) + "/app_views/raw_view_week.png"));
    // The curve is drawn: some pixels carry the line colour (0x00BBGGRR 0xC00000 is blue).
    int blue = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The limits are loose, so that pixels blended with the background at the edge of the
            // line can count too.
            if (c.blue() > 150 && c.red() < 80 && c.green() < 80) ++blue;
        }
    EXPECT_GT(blue, 200);
    ui::Unload(view);
    viewtest::freshDocument();
}

}  // namespace

#include "app/views/frmViewDavivuZozar.h"
#include "app/views/frmViewEdit.h"

namespace {

// The data editor and the energy prints of two months, for a person to look at.
TEST(IntervalViewsScreenshot, EditorAndEnergyPrints) {
    viewtest::freshDocument();
    // 60 days from June 1 and 50 days from June 11 both reach July 31, so the two profiles start
    // apart and end together, at different sample rates.
    auto a = profile("Office", oledate::DateSerial(2015, 6, 1), 900, 96 * 60);
    auto b = profile("Store", oledate::DateSerial(2015, 6, 11), 3600, 24 * 50, "kW", "kWh");
    modMain::AddProfiles(ProfileSet{a, b});
    modMain::SelectProfile(Variant(std::string("A")), 0, nullptr);
    auto* edit = ui::Load<frmViewEdit>();
    edit->resize(450, 500);
    edit->show();
    // The profiles were added before this view was loaded, so it is handed them directly; the
    // prints view below is served the same way.
    edit->AddProfiles(modMain::Document().Profiles);
    edit->SelectPoints(*a, 100, 110);
    auto* prints = ui::Load<frmViewDavivuZozar>();
    prints->resize(700, 500);
    prints->show();
    prints->AddProfiles(modMain::Document().Profiles);
    QApplication::processEvents();
    QDir().mkpath(QString::fromUtf8(KB_TEST_OUTPUT) + "/app_views");
    EXPECT_TRUE(edit->grab().toImage().save(QString::fromUtf8(KB_TEST_OUTPUT) + "/app_views/data_editor.png"));
    EXPECT_TRUE(prints->grab().toImage().save(QString::fromUtf8(KB_TEST_OUTPUT) + "/app_views/energy_prints.png"));
    // The views go before the document is emptied, since both still show its profiles.
    ui::Unload(edit);
    ui::Unload(prints);
    viewtest::freshDocument();
}

}  // namespace
