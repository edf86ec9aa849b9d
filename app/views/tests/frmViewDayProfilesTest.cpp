// The day profiles view over a document: the twelve curves on daylight-saving
// data, titles, the summary and details grids, the peak day's own scale, the
// details page offered only when grouped for at most 20 profiles, settings.
#include <gtest/gtest.h>

#include <QCheckBox>

#include "app/core/AppCalendar.h"
#include "app/core/modRegistry.h"
#include "app/views/frmViewDayProfiles.h"
#include "app/views/tests/DayViewsTestSupport.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/TabContainer.h"

using daytest::Indexed;
using oledate::DateSerial;

namespace {

class DayProfilesView : public ::testing::Test {
protected:
    void SetUp() override {
        viewtest::freshDocument();
        appCalendar().Holidays = std::make_shared<Collection>();
        appCalendar().HolidayFlag = 0;
        modRegistry::DeleteRegKeyTree("", "DayProfilesSettings");
        view = ui::Load<frmViewDayProfiles>();
    }
    void TearDown() override {
        ui::Unload(view);
        modMain::ResetDocument();
    }
    frmViewDayProfiles* view = nullptr;
};

}  // namespace

TEST_F(DayProfilesView, CurvesGridsAndTitles) {
    auto a = Indexed("A", DateSerial(2005, 4, 1), 4);  // Fri 1 .. Mon 4 April
    auto b = Indexed("B", DateSerial(2005, 4, 1), 4);
    modMain::AddProfiles(ProfileSet{a, b});
    const auto& charts = view->Charts();
    EXPECT_EQ(charts[0]->Header().Text(), "Average Day");
    EXPECT_EQ(charts[1]->Header().Text(), "Average Sunday");
    EXPECT_EQ(charts[11]->Header().Text(), "Peak Day");
    const auto& sunday = charts[1]->ChartGroups(1).Data();
    ASSERT_EQ(sunday.NumSeries(), 2);
    ASSERT_EQ(sunday.NumPoints(1), 96);
    EXPECT_EQ(sunday.Y(1, 1), 193);
    EXPECT_EQ(sunday.Y(1, 9), chart::Hole);
    EXPECT_EQ(charts[11]->ChartGroups(1).Data().Y(1, 96), 380);
    // One day-type table per profile for the whole refresh.
    EXPECT_EQ(view->TablesComputed(), 2);
    // Summary: 15 rows, 1 + 8 columns; Average Sunday's minimum, no holiday.
    const auto& g = *view->flxSummary;
    EXPECT_EQ(g.Rows(), 15);
    EXPECT_EQ(g.Cols(), 9);
    EXPECT_EQ(g.TextMatrix(4, 0), "Average Sunday");
    EXPECT_EQ(g.TextMatrix(14, 0), "Peak Day");
    EXPECT_EQ(g.TextMatrix(4, 1), "193.00");
    EXPECT_EQ(g.TextMatrix(13, 1), "");
    EXPECT_EQ(g.TextMatrix(13, 4), "");
    // No grouping: no details.
    EXPECT_EQ(view->flxDetails->Cols(), 0);
    EXPECT_FALSE(view->tabMain->TabEnabled(2));

    // Average hourly demand: 24 points and the details grid.
    view->tabMain->setTab(2);
    view->cboGroupType->setListIndex(3);
    EXPECT_EQ(charts[1]->ChartGroups(1).Data().NumPoints(1), 24);
    EXPECT_EQ(charts[1]->ChartGroups(1).Data().Y(1, 3), chart::Hole);
    const auto& d = *view->flxDetails;
    ASSERT_EQ(d.Rows(), 31);
    ASSERT_EQ(d.Cols(), 25);
    EXPECT_EQ(d.TextMatrix(3, 0), "1:00AM");
    EXPECT_EQ(d.TextMatrix(26, 0), "12:00AM");
    EXPECT_EQ(d.TextMatrix(2, 12), "Peak Day kW");
    EXPECT_EQ(d.TextMatrix(3, 2), "194.50");  // Sunday's first hour: (193 + ... + 196) / 4
    EXPECT_EQ(d.TextMatrix(5, 2), "");        // its skipped hour
    // The largest hour of Monday is bold, not its total.
    auto& dd = *view->flxDetails;
    dd.setRow(26);
    dd.setCol(3);
    EXPECT_TRUE(dd.CellFontBold());
    dd.setRow(30);
    EXPECT_FALSE(dd.CellFontBold());
    // Back to no grouping: the summary page replaces the details page.
    view->tabMain->setTab(2);
    view->cboGroupType->setListIndex(0);
    EXPECT_EQ(view->tabMain->Tab(), 1);
    EXPECT_EQ(view->flxDetails->Cols(), 0);
}

TEST_F(DayProfilesView, PeakDayScaledApart) {
    auto a = Indexed("A", DateSerial(2005, 4, 1), 4);
    modMain::AddProfiles(ProfileSet{a});
    const auto& charts = view->Charts();
    ASSERT_TRUE(view->ScalePeakDaySeparately());  // the default
    EXPECT_EQ(charts[11]->ChartArea().Axes(2).Min(), 285);
    EXPECT_EQ(charts[0]->ChartArea().Axes(2).Min(), 1);
    EXPECT_EQ(charts[0]->ChartArea().Axes(2).Max(), 380);
    EXPECT_EQ(charts[0]->ChartArea().Axes(1).Max(), 86400);
    view->setScalePeakDaySeparately(false);
    EXPECT_EQ(charts[11]->ChartArea().Axes(2).Min(), 1);
}

TEST_F(DayProfilesView, DetailsOnlyForTwentyProfiles) {
    ProfileSet many;
    for (int i = 0; i < 21; ++i) many.Add(Indexed(std::string(1, static_cast<char>('a' + i)), DateSerial(2005, 4, 1), 1));
    modMain::AddProfiles(many);
    view->cboGroupType->setListIndex(1);
    EXPECT_EQ(view->flxDetails->Cols(), 0);
    modMain::RemoveProfiles(ProfileSet{modMain::Document().Profiles.Item(1)});
    EXPECT_EQ(view->flxDetails->Cols(), 241);
    EXPECT_TRUE(view->tabMain->TabEnabled(2));
}

TEST_F(DayProfilesView, SettingsLast) {
    view->cboGroupType->setListIndex(2);
    view->setScalePeakDaySeparately(false);
    ui::Unload(view);
    EXPECT_EQ(modRegistry::GetRegSetting("", "DayProfilesSettings", "GroupType", ""), "2");
    EXPECT_EQ(modRegistry::GetRegSetting("", "DayProfilesSettings", "ScalePeakDaySeparately", ""), "False");
    view = ui::Load<frmViewDayProfiles>();
    EXPECT_EQ(view->GroupTypeValue(), 2);
    EXPECT_FALSE(view->ScalePeakDaySeparately());
    // A stored value that does not read gives the default.
    ui::Unload(view);
    modRegistry::SaveRegSetting("", "DayProfilesSettings", "GroupType", Variant(std::string("seven")));
    view = ui::Load<frmViewDayProfiles>();
    EXPECT_EQ(view->GroupTypeValue(), 0);
}
