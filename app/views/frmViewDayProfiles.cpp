/*
 * Plots each load profile as twelve daily curves, one chart per day type, and tabulates the same
 * curves in a summary grid and an hourly details grid. One index from 0 to 11 runs through the
 * whole view: it picks the chart, the curve, the title and the grid row or column, with 11 being
 * the peak day. SetupSeriesLayout empties the day-type cache and lays out the charts, UpdateGrids
 * sizes and labels the grids, and UpdateProfile then fills both from a single set of computed
 * curves. The grids therefore need their headers in place before a profile's values are written.
 */
#include "app/views/frmViewDayProfiles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/chart/modElastic.h"
#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "app/core/modHoliday.h"
#include "app/document/modMain.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "app/views/frmViewFrame.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/SizerContainer.h"
#include "platform/ui/TabContainer.h"

namespace {

// Form_Load and Form_Unload both build this table, so a setting is read and written under the same
// name. The lambdas hold the form by reference, so a table must not outlive its form.
settingstable::Table DayProfilesTable(frmViewDayProfiles& f) {
    settingstable::Table t("DayProfilesSettings");
    t.Int("GroupType", 0, 0, 3, [&f] { return f.GroupTypeValue(); }, [&f](int32_t v) { f.setGroupTypeValue(v); });
    t.Bool("ScalePeakDaySeparately", true, [&f] { return f.ScalePeakDaySeparately(); },
           [&f](bool v) { f.setScalePeakDaySeparately(v); });
    return t;
}

// Expects 0 to 11. Indexes 0 to 10 go to DayTypeName unchanged, while 11 is this view's own
// addition and must be caught first.
std::string ChartTitle(int l) {
    return l == 11 ? "Peak Day" : "Average " + modHoliday::DayTypeName(l, false);
}

}  // namespace

frmViewDayProfiles::frmViewDayProfiles() : frmDayChart("frmViewDayProfiles") {
    setCaption("Day Profiles");
    groupByIndex_ = true;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout();
    bar->addWidget(new QLabel("Group hourly by:", this));
    bar->addWidget(MakeGroupCombo(this));
    chkScalePeakDaySeparately = new QCheckBox("Scale peak day separately", this);
    // Qt emits toggled for setChecked calls too, so restoring a saved setting that changes the box
    // also reaches the handler.
    connect(chkScalePeakDaySeparately, &QCheckBox::toggled, this, [this] {
        modCommand::Run("frmViewDayProfiles.chkScalePeakDaySeparately_Click",
                        [this] { chkScalePeakDaySeparately_Click(); });
    });
    bar->addWidget(chkScalePeakDaySeparately);
    bar->addStretch(1);
    layout->addLayout(bar);

    tabMain = new ui::TabContainer(this);
    vsChart = new ui::SizerContainer();
    vsChart->setGridCols(4);
    vsChart->setGridRows(3);
    // Twelve charts fill the 4 by 3 grid, and the k passed to the handler is the position in
    // charts_.
    AddDayCharts(vsChart, 12, 0, [this](int k) { chtDayProfile_DblClick(k); });
    // UpdateToolbar addresses these tabs by position (Graph 0, Summary 1, Details 2), so the order
    // they are added in matters.
    tabMain->AddTab("Graph", vsChart);
    flxSummary = new grid::FlexGrid();
    tabMain->AddTab("Summary", flxSummary);
    flxDetails = new grid::FlexGrid();
    tabMain->AddTab("Details", flxDetails);
    viewframe::FollowGrid(*flxSummary, "frmViewDayProfiles.flxSummary");
    viewframe::FollowGrid(*flxDetails, "frmViewDayProfiles.flxDetails");
    layout->addWidget(tabMain, 1);
}

void frmViewDayProfiles::Form_Load() { LoadSettings(DayProfilesTable(*this)); }

void frmViewDayProfiles::Form_Unload(bool&) { SaveSettings(DayProfilesTable(*this)); }

bool frmViewDayProfiles::ScalePeakDaySeparately() const { return chkScalePeakDaySeparately->isChecked(); }

void frmViewDayProfiles::setScalePeakDaySeparately(bool v) { chkScalePeakDaySeparately->setChecked(v); }

// The limit bounds the details grid at 20 * 12 + 1 = 241 columns. Group type 0 keeps the profile's
// own sample interval, which does not fit the grid's 24 hourly rows. An empty document can pass
// this test, so UpdateGrids checks for that separately.
bool frmViewDayProfiles::DetailsAvailable() const {
    return modMain::Document().Profiles.Count() <= 20 && GroupType() != 0;
}

void frmViewDayProfiles::chkScalePeakDaySeparately_Click() {
    // A running batch is left alone; otherwise the SetBatched(false) below would end it early.
    if (batch_) return;
    try {
        SetBatched(true);
        int32_t axes = 7;
        // A null chart asks for all charts to be rescaled, since the switch moves the peak day in
        // or out of the common range.
        Autoscale(nullptr, axes);
        SetBatched(false);
    } catch (...) {
        // Redrawing has to be switched back on before the error travels on, or the charts and
        // grids would stay frozen.
        SetBatched(false);
        throw;
    }
}

void frmViewDayProfiles::chtDayProfile_DblClick(int Index) {
    auto* c = charts_[static_cast<size_t>(Index)];
    // enlarged_ holds the chart only when the zoom call returns true, and is null otherwise. It is
    // set before the toolbar refresh that follows.
    enlarged_ = modElastic::ZoomChartInPane(*c, *vsChart, static_cast<int16_t>(Index),
                                                     analysisSettings().AnimateZoom) ? c : nullptr;
    modMain::UpdateGraphToolsToolbar();
}

// ---- refresh steps -------------------------------------------------------------------------

void frmViewDayProfiles::SetBatched(bool value) {
    frmDayChart::SetBatched(value);
    flxSummary->setRedraw(!value);
    flxDetails->setRedraw(!value);
}

void frmViewDayProfiles::SetupSeriesLayout() {
    // Tables cached by an earlier refresh must not feed the new curves.
    cache_.Clear();
    const int layout = DayChartsLayout();
    // TimeText counts from the same base day, 29221, so the two must change together.
    for (auto* c : charts_) SetupChart(*c, layout, true, 29221, "%I%p");
}

void frmViewDayProfiles::UpdateProfile(const clsLoadshape& P) {
    // The block is looked up on the first chart and reused for all twelve, which relies on every
    // chart having been given the same layout.
    const Block b = FindBlock(*charts_[0], P.Key);
    if (b.group == 0) throw RuntimeError(5, "Profile " + P.Key + " has no series");
    const ProfileDocument& doc = modMain::Document();
    const clsLoadshape* xp = modMain::ParametricPlot() ? doc.XAxisProfile.get() : nullptr;
    const daychart::DayOptions options = daychart::CurrentOptions();
    const auto curves = daychart::DayTypeSeries(P, GroupType(), doc.NormalizationMethod, xp, cache_, options);
    std::vector<daychart::Stats> stats;
    for (size_t l = 0; l < 12; ++l) {
        PlotSeries(*charts_[l], b, P, curves[l].X, curves[l].Y);
        stats.push_back(curves[l].stats);
    }
    // UpdateGrids leaves this grid without columns when details are not available.
    if (flxDetails->Cols() > 0) {
        const int c = KeyColumn(*flxDetails, P.Key);
        for (size_t l = 0; l < 12; ++l) {
            const auto& s = curves[l];
            std::vector<double> hours = s.Y;
            // Padding to exactly 24 entries keeps the statistics in their rows: a curve with 20
            // values gets 4 missing ones, and the minimum still lands in row 3 + 24 = 27.
            hours.resize(24, MISSING_VALUE);
            std::vector<double> column = hours;
            column.insert(column.end(), {s.stats.Min, s.stats.Max, s.stats.Avg, s.stats.Total});
            // The bold cell is the largest of the hours, never a statistic.
            FillColumn(*flxDetails, c + static_cast<int>(l), column, false);
            FillColumn(*flxDetails, c + static_cast<int>(l), hours, true);
        }
        flxDetails->AutoSize(c, c + 11);
    }
    FillStatColumns(*flxSummary, P.Key, stats, false);
}

void frmViewDayProfiles::UpdateProfileDisplay(const clsLoadshape& P) {
    frmDayChart::UpdateProfileDisplay(P);
    ShowColumns(*flxSummary, P.Key, 4, P.Visible());
    if (flxDetails->Cols() > 1) ShowColumns(*flxDetails, P.Key, 12, P.Visible());
}

void frmViewDayProfiles::SetupTitles() {
    const bool empty = modMain::Document().Profiles.Empty();
    for (int l = 0; l < 12; ++l) charts_[static_cast<size_t>(l)]->Header().SetText(empty ? "" : ChartTitle(l));
}

void frmViewDayProfiles::UpdateGrids() {
    const ProfileSet& profiles = modMain::Document().Profiles;
    const int n = static_cast<int>(profiles.Count());
    const int32_t norm = modMain::Document().NormalizationMethod;
    flxSummary->setRedraw(false);
    flxDetails->setRedraw(false);
    flxSummary->Clear();
    flxDetails->Clear();
    if (n == 0) {
        flxSummary->setRows(0);
        flxSummary->setCols(0);
    } else {
        // Three header rows plus twelve day types. Each profile takes four statistic columns after
        // the label column, so 3 profiles need 13 columns.
        flxSummary->setRows(15);
        flxSummary->setCols(4 * n + 1);
        flxSummary->setFixedRows(3);
        flxSummary->setFixedCols(1);
        for (int r = 0; r < 3; ++r) flxSummary->setTextMatrix(r, 0, "Day Type");
        for (int t = 0; t <= 10; ++t) flxSummary->setTextMatrix(3 + t, 0, ChartTitle(t));
        flxSummary->setTextMatrix(14, 0, "Peak Day");
        int col = 1;
        for (const auto& p : profiles) {
            WriteProfileHeader(*flxSummary, col, *p, StatHeadings(*p, 0));
            col += 4;
        }
        FormatStatGrid(*flxSummary);
        flxSummary->AutoSize(0);
    }
    if (n == 0 || !DetailsAvailable()) {
        flxDetails->setRows(0);
        flxDetails->setCols(0);
    } else {
        // 3 header rows, 24 hours and 4 statistics make 31. Hour 1 sits in row 3, hour 24 in row
        // 26, and the statistics in rows 27 to 30.
        flxDetails->setRows(31);
        flxDetails->setCols(12 * n + 1);
        flxDetails->setFixedRows(3);
        flxDetails->setFixedCols(1);
        for (int r = 0; r < 3; ++r) flxDetails->setTextMatrix(r, 0, "Hour Ending");
        for (int h = 1; h <= 24; ++h) flxDetails->setTextMatrix(2 + h, 0, modDate::HourLabel(h, false));
        const char* tail[] = {"Minimum Demand", "Maximum Demand", "Average Demand", "Total Consumption"};
        for (int i = 0; i < 4; ++i) flxDetails->setTextMatrix(27 + i, 0, tail[i]);
        int col = 1;
        for (const auto& p : profiles) {
            const std::string units = p->DisplayUnits(-1, norm);
            std::vector<std::string> headings;
            // The headings must follow curve order, day types 0 to 10 and then the peak day,
            // because UpdateProfile writes curve l to the profile's first column plus l.
            for (int l = 0; l <= 10; ++l) headings.push_back("Avg. " + modHoliday::DayTypeName(l, true) + " " + units);
            headings.push_back("Peak Day " + units);
            WriteProfileHeader(*flxDetails, col, *p, headings);
            col += 12;
        }
        FormatStatGrid(*flxDetails);
        flxDetails->AutoSize(0);
    }
    flxSummary->setRedraw(true);
    flxDetails->setRedraw(true);
}

void frmViewDayProfiles::Autoscale(chart::Chart2D* Chart, int32_t& Axes) {
    const bool separate = ScalePeakDaySeparately();
    // Charts 0 to 10 always share a range; the peak day at index 11 joins them only when it is not
    // scaled separately.
    std::vector<chart::Chart2D*> common(charts_.begin(), charts_.begin() + (separate ? 11 : 12));
    chart::Chart2D* peak = charts_[11];
    if (Chart && separate && Chart == peak) {
        // The peak-day chart keeps its own range while it is scaled apart.
        ScaleCharts({peak}, peak, Axes, 86400);
        return;
    }
    ScaleCharts(common, Chart, Axes, 86400);
    // Reached for the peak day only when all charts are rescaled. A request from one of the common
    // charts leaves the peak day's range untouched.
    if (!Chart && separate) ScaleCharts({peak}, peak, Axes, 86400);
}

bool frmViewDayProfiles::UpdateToolbar() {
    const bool any = !modMain::Document().Profiles.Empty();
    cboGroupType->setEnabled(any);
    chkScalePeakDaySeparately->setEnabled(any);
    const bool details = DetailsAvailable();
    tabMain->setTabEnabled(2, details);
    // Moves the user to Summary if the Details tab was showing when it became unavailable.
    if (!details && tabMain->Tab() == 2) tabMain->setTab(1);
    return true;
}

std::string frmViewDayProfiles::TimeText(const clsLoadshape& P, int, int, int Point) {
    // Every nonzero grouping steps by the hour, so point 5 gives 18000 seconds, or 5:00.
    // Ungrouped, the profile's sample rate is the step: at 900 seconds, point 5 gives 4500, or
    // 1:15.
    const int32_t s = Point * (GroupType() != 0 ? 3600 : P.SampleRate());
    return modFormatting::FormatDateTimeText(Variant::Date(modDate::DateAddEx("s", s, 29221)), 3, 0, "");
}
