/*
 * Shows, for a chosen base profile and period type, what demand each profile had at the instants
 * when the base peaked, as two charts and a pair of grid columns per profile. UpdateSystemPeaks
 * stores the base's peaks in peaks_, which UpdateProfile and GridRowLabels then read, so it must
 * run first whenever the base or the period type changes. Both combo boxes start a full
 * UpdateData; the arithmetic is left to coincidentview, and plotting and filling the grid to the
 * helpers of StatisticalViewFrame.
 */
#include "app/views/frmViewCoincidentPeak.h"

#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/core/modFormatting.h"
#include "app/document/modMain.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modAggregate.h"
#include "app/model/modInterval.h"
#include "app/model/modLoadshape.h"
#include "app/model/modNumeric.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/ListControls.h"

frmViewCoincidentPeak::frmViewCoincidentPeak()
    : StatisticalViewFrame("frmViewCoincidentPeak", "Coincident Peak", 1, 2, false) {
    cboComparisonInterval = AddCombo("Compare:", "cboComparisonInterval", 140);
    for (int i = 0; i < 8; ++i) {
        cboComparisonInterval->AddItem(statview::PeriodNames[i]);
        cboComparisonInterval->setItemData(i, i);
    }
    cboBaseProfile = AddCombo("Base (System) Profile:", "cboBaseProfile", 200);
    cboBaseProfile->setToolTip("The Base Profile determines coincident peak times");
    // The period and the base each affect the computed figures, so both boxes rerun UpdateData on
    // the whole profile set. While batchUpdate_ is set the handler does nothing, so options can be
    // changed together without a recalculation for each.
    auto recompute = [this] {
        if (batchUpdate_) return;
        modCommand::Run("frmViewCoincidentPeak.Click", [&] { UpdateData(modMain::Document().Profiles); });
    };
    connect(cboComparisonInterval, &ui::ComboBox::Click, this, recompute);
    connect(cboBaseProfile, &ui::ComboBox::Click, this, recompute);

    hasBaseProfile_ = true;
    settings_ = std::make_unique<settingstable::Table>("CoincidentPeakSettings");
    // The default 2 and the limits 0 and 7 are positions in the list filled above; adding a period
    // means changing them here and in the setter's clamp.
    settings_->Int("ComparisonInterval", 2, 0, 7, [this] { return ComparisonInterval(); },
                   [this](int32_t v) { ComparisonInterval(v); });
    settings_->Bool("ShowGrid", true, [this] { return ShowGrid(); }, [this](bool v) { ShowGrid(v); });
}

frmViewCoincidentPeak::~frmViewCoincidentPeak() = default;

// A negative list index, as when nothing is selected, becomes 0, so callers get a usable period
// type.
int32_t frmViewCoincidentPeak::ComparisonInterval() const { return std::max(cboComparisonInterval->ListIndex(), 0); }
void frmViewCoincidentPeak::ComparisonInterval(int32_t value) {
    cboComparisonInterval->setListIndex(modNumeric::ClampLong(value, 0, 7));
}

void frmViewCoincidentPeak::EnableOptions(bool enabled) {
    cboComparisonInterval->setEnabled(enabled);
    cboBaseProfile->setEnabled(enabled);
}

// Without a base, peaks_ keeps its earlier contents; UpdateProfile and GridRowLabels therefore
// test for the base before they read it.
void frmViewCoincidentPeak::UpdateSystemPeaks() {
    const clsLoadshapeRef base = BaseProfile();
    if (base) peaks_ = coincidentview::ComputeSystemPeaks(ComparisonInterval(), *base);
}

std::string frmViewCoincidentPeak::XAxisTitle(int) const {
    return modInterval::IntervalTypeName(ComparisonInterval(), false);
}

std::string frmViewCoincidentPeak::ChartHeader(int ChartIndex) const {
    return "Coincident " + modAggregate::StatisticName(AggregationStatistic(ChartIndex), false, false);
}

void frmViewCoincidentPeak::UpdateLayout(ProfileSet& Loadshapes) { UpdateLayoutAgainstBase(Loadshapes, ComparisonInterval()); }

void frmViewCoincidentPeak::UpdateChartScales() {
    const clsLoadshapeRef base = BaseProfile();
    const int32_t type = ComparisonInterval();
    const int32_t n = base ? modInterval::IntervalCount(type, *base) : 0;
    // A single period takes the Array layout; any other count, including 0 when there is no base,
    // takes General.
    SetChartTypes(n == 1, n == 1 ? chart::datalayout::Array : chart::datalayout::General);
    for (size_t c = 0; c < charts.size(); ++c) {
        if (base) SetPeriodAxis(static_cast<int>(c), type, base.get(), n);
        // The second chart holds load factors, which are fractions, so it is scaled as percent
        // even when the demands are not normalised.
        SetValueAxes(static_cast<int>(c), c == 1 || PercentNormalization());
    }
}

void frmViewCoincidentPeak::UpdateProfile(const clsLoadshape& p) {
    const clsLoadshapeRef base = BaseProfile();
    if (!base) return;
    const coincidentview::Coincident r =
        coincidentview::CoincidentValues(ComparisonInterval(), *base, peaks_, p, Normalization());
    // The length comes from the base's peaks, so a profile yields one value per base period and
    // lines up with the grid rows even if its own data covers fewer periods.
    const int32_t n = static_cast<int32_t>(peaks_.Demands.size());
    const std::vector<double> x = modNumeric::LinearSequence(0, 1, n);
    PlotSeries(0, p, x, r.Demands, n < 3);
    PlotSeries(1, p, x, r.LoadFactors, n < 3);
    // Column 0 means the profile has no block in the grid; its series are already plotted by then.
    const int first = BlockColumn(p.Key);
    if (first == 0) return;
    FillColumn(first, 3, ValueColumn(), r.Demands, false);
    FillColumn(first + 1, 3, statview::Column::Percent, r.LoadFactors, false);
    grid->AutoSize(first, first + 1);
}

std::string frmViewCoincidentPeak::GridCorner() const {
    return modInterval::IntervalTypeName(ComparisonInterval(), false) + " - Peak Time";
}

std::vector<std::string> frmViewCoincidentPeak::GridRowLabels() const {
    std::vector<std::string> rows;
    const clsLoadshapeRef base = BaseProfile();
    if (!base) return rows;
    const int32_t type = ComparisonInterval();
    // The vectors count from 0 and the periods from 1, so peaks_.Times[0] is printed beside the
    // label of period 1.
    for (size_t k = 0; k < peaks_.Demands.size(); ++k)
        rows.push_back(modInterval::IntervalLabel(type, base.get(), static_cast<int32_t>(k + 1), false) + " - " +
                       modFormatting::FormatAnyText(Variant::Date(peaks_.Times[k]), "ddd mmm d, yyyy h:NnAMPM", 1, 1));
    return rows;
}

std::vector<std::string> frmViewCoincidentPeak::BlockTitles(const clsLoadshape& p) const {
    return {"Coincident " + p.DisplayUnits(-1, Normalization()), "Coincident %LF"};
}

void frmViewCoincidentPeak::UpdateStatus(int ChartIndex, const clsLoadshape& p, double X, double Y, int Point) {
    const clsLoadshapeRef base = BaseProfile();
    const int32_t stat = AggregationStatistic(ChartIndex);
    modMain::StatusText("TIME", base ? modInterval::IntervalLabel(ComparisonInterval(), base.get(), Point, false) : "");
    modMain::StatusText("VALUE", IsMissing(X) ? "Missing Data"
                                              : ValueText(Y, stat == 3 || PercentNormalization(),
                                                          modAggregate::StatisticUnits(p, stat, Normalization())));
    modMain::StatusText("INFO", modLoadshape::ProfileLabel(p, true));
}
