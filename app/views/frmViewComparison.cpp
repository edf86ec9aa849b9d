/*
 * Compares each profile with a chosen base, period by period, charting the differences in total
 * and in peak and listing these with further measures in seven grid columns per profile.
 * UpdateProfile gets the figures from comparisonview::CompareProfiles, normalises the two charted
 * series and hands them to the plot and grid helpers of StatisticalViewFrame. A change of period
 * or base recomputes the data, while the same-units box only changes which series are shown. The
 * base is looked up afresh in each method, and each copes with there being none.
 */
#include "app/views/frmViewComparison.h"

#include <QCheckBox>

#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/document/modMain.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modAggregate.h"
#include "app/model/modInterval.h"
#include "app/model/modLoadshape.h"
#include "app/model/modNumeric.h"
#include "app/views/frmViewComparisonStatistics.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/ListControls.h"

namespace {

// Copies column 3 of rows 1 to n into a vector counted from 0, so table(1, 3) lands in v[0]. The
// table must have at least n rows, and n must not be negative; n = 0 gives an empty vector.
std::vector<double> Differences(const Array2D<double>& table, int32_t n) {
    std::vector<double> v(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i) v[static_cast<size_t>(i - 1)] = table(i, 3);
    return v;
}

}  // namespace

frmViewComparison::frmViewComparison() : StatisticalViewFrame("frmViewComparison", "Profile Comparison", 1, 2, false) {
    cboComparisonInterval = AddCombo("Compare:", "cboComparisonInterval", 140);
    for (int i = 0; i < 8; ++i) {
        cboComparisonInterval->AddItem(statview::PeriodNames[i]);
        cboComparisonInterval->setItemData(i, i);
    }
    cboBaseProfile = AddCombo("Base Profile:", "cboBaseProfile", 200);
    cboBaseProfile->setToolTip("The Base Profile determines coincident peak times");
    chkSameUnits = new QCheckBox("Only show profiles with the same units as the base profile", vsToolbar);
    chkSameUnits->setObjectName("chkSameUnits");
    AddOption(chkSameUnits);
    // Shared by the two combo boxes, whose choices go into the comparison itself and so call for
    // UpdateData. The batchUpdate_ test keeps changes made in a batch from each starting a
    // recalculation.
    auto recompute = [this] {
        if (batchUpdate_) return;
        modCommand::Run("frmViewComparison.Click", [&] { UpdateData(modMain::Document().Profiles); });
    };
    connect(cboComparisonInterval, &ui::ComboBox::Click, this, recompute);
    connect(cboBaseProfile, &ui::ComboBox::Click, this, recompute);
    // The box is read by SeriesShown and not by UpdateProfile's arithmetic, so refreshing the
    // display is enough. The toggled signal is also emitted when code changes the state, as the
    // SameUnits setter can, hence the same batch test.
    connect(chkSameUnits, &QCheckBox::toggled, this, [this](bool) {
        if (batchUpdate_) return;
        modCommand::Run("frmViewComparison.chkSameUnits_Click", [&] { UpdateDisplay(modMain::Document().Profiles); });
    });

    hasBaseProfile_ = true;
    settings_ = std::make_unique<settingstable::Table>("ComparisonSettings");
    // The limits 0 to 7 match the eight list entries added above, and 2 is the position used by
    // default.
    settings_->Int("ComparisonInterval", 2, 0, 7, [this] { return ComparisonInterval(); },
                   [this](int32_t v) { ComparisonInterval(v); });
    settings_->Bool("SameUnits", false, [this] { return SameUnits(); }, [this](bool v) { SameUnits(v); });
    settings_->Bool("ShowGrid", true, [this] { return ShowGrid(); }, [this](bool v) { ShowGrid(v); });
}

frmViewComparison::~frmViewComparison() = default;

int32_t frmViewComparison::ComparisonInterval() const { return std::max(cboComparisonInterval->ListIndex(), 0); }
// Values outside the list are pulled to its ends: 9 selects entry 7 and -3 selects entry 0.
void frmViewComparison::ComparisonInterval(int32_t value) {
    cboComparisonInterval->setListIndex(modNumeric::ClampLong(value, 0, 7));
}
bool frmViewComparison::SameUnits() const { return chkSameUnits->isChecked(); }
void frmViewComparison::SameUnits(bool value) { chkSameUnits->setChecked(value); }

void frmViewComparison::EnableOptions(bool enabled) {
    cboComparisonInterval->setEnabled(enabled);
    cboBaseProfile->setEnabled(enabled);
    chkSameUnits->setEnabled(enabled);
}

// The plotted values are differences and can lie on either side of zero, so the unit carries a
// plus-minus sign.
std::string frmViewComparison::AxisUnitText(const clsLoadshape& p, int ChartIndex) const {
    return "±" + ChartUnits(p, ChartIndex);
}

std::string frmViewComparison::XAxisTitle(int) const { return modInterval::IntervalTypeName(ComparisonInterval(), false); }

std::string frmViewComparison::ChartHeader(int ChartIndex) const {
    return "Difference in " + modAggregate::StatisticName(AggregationStatistic(ChartIndex), false, false);
}

void frmViewComparison::UpdateLayout(ProfileSet& Loadshapes) { UpdateLayoutAgainstBase(Loadshapes, ComparisonInterval()); }

void frmViewComparison::UpdateChartScales() {
    const clsLoadshapeRef base = BaseProfile();
    const int32_t type = ComparisonInterval();
    const int32_t m = base ? modInterval::IntervalCount(type, *base) : 0;
    // One period alone takes the Array layout. Without a base m is 0, which takes General, and the
    // period axes below are left as they are.
    SetChartTypes(m == 1, m == 1 ? chart::datalayout::Array : chart::datalayout::General);
    for (size_t c = 0; c < charts.size(); ++c) {
        if (base) SetPeriodAxis(static_cast<int>(c), type, base.get(), m);
        // Both charts show quantities in units, so they are scaled as percent only under a percent
        // normalisation.
        SetValueAxes(static_cast<int>(c), PercentNormalization());
    }
}

void frmViewComparison::UpdateProfile(const clsLoadshape& p) {
    const clsLoadshapeRef base = BaseProfile();
    if (!base) return;
    const comparisonview::Comparison r = comparisonview::CompareProfiles(ComparisonInterval(), *base, p);
    const int32_t n = r.Periods;
    // Totals and peaks are normalised separately, each as its own series, so under a normalisation
    // by largest value the two charts do not share a divisor. Only these two are normalised; peak
    // times, load factors and the error measures go to the grid as computed.
    const std::vector<double> totals =
        comparisonview::NormalizeSeries(Differences(r.Totals, n), Normalization(), p.Size);
    const std::vector<double> peaks = comparisonview::NormalizeSeries(Differences(r.Peaks, n), Normalization(), p.Size);
    const std::vector<double> x = modNumeric::LinearSequence(0, 1, n);
    PlotSeries(0, p, x, totals, n < 3);
    PlotSeries(1, p, x, peaks, n < 3);

    // A profile without a grid block gets column 0 and is only plotted.
    const int first = BlockColumn(p.Key);
    if (first == 0) return;
    // The seven columns from first to first + 6 must keep the order and number of the titles in
    // BlockTitles; a column added in one place needs its partner in the other and a wider AutoSize
    // range.
    FillColumn(first, 3, ValueColumn(), totals, false);
    FillColumn(first + 1, 3, statview::Column::DateRange, Differences(r.PeakTimes, n), false);
    FillColumn(first + 2, 3, ValueColumn(), peaks, false);
    FillColumn(first + 3, 3, statview::Column::Percent, Differences(r.LoadFactors, n), false);
    FillColumn(first + 4, 3, statview::Column::Number, r.MBE, false);
    FillColumn(first + 5, 3, statview::Column::Number, r.RMSE, false);
    FillColumn(first + 6, 3, statview::Column::Number, r.CV, false);
    grid->AutoSize(first, first + 6);
}

std::string frmViewComparison::GridCorner() const { return modInterval::IntervalTypeName(ComparisonInterval(), false); }

// Labels come from the base's own periods, counted from 1 to m, so the rows do not depend on which
// other profiles are open. Without a base there are no rows.
std::vector<std::string> frmViewComparison::GridRowLabels() const {
    std::vector<std::string> rows;
    const clsLoadshapeRef base = BaseProfile();
    if (!base) return rows;
    const int32_t type = ComparisonInterval();
    const int32_t m = modInterval::IntervalCount(type, *base);
    for (int32_t k = 1; k <= m; ++k) rows.push_back(modInterval::IntervalLabel(type, base.get(), k, false));
    return rows;
}

std::vector<std::string> frmViewComparison::BlockTitles(const clsLoadshape& p) const {
    const int32_t norm = Normalization();
    return {"± Total " + p.DisplayUnits(0, norm), "± Peak Time", "± Peak " + p.DisplayUnits(-1, norm), "± %LF",
            "MBE", "RMSE", "CV"};
}

// A hidden profile is refused before the units are looked at. With the box checked and no base, no
// profile is shown, as there are no units to match; the base itself passes the units test.
bool frmViewComparison::SeriesShown(const clsLoadshape& p) const {
    if (!p.Visible()) return false;
    if (!SameUnits()) return true;
    const clsLoadshapeRef base = BaseProfile();
    return base && base->Units() == p.Units();
}

void frmViewComparison::UpdateStatus(int ChartIndex, const clsLoadshape& p, double X, double Y, int Point) {
    const clsLoadshapeRef base = BaseProfile();
    // Point serves directly as the period number, counted from 1 as in GridRowLabels; without a
    // base the time text is blanked.
    modMain::StatusText("TIME", base ? modInterval::IntervalLabel(ComparisonInterval(), base.get(), Point, false) : "");
    modMain::StatusText(
        "VALUE", IsMissing(X) ? "Missing Data"
                              : ValueText(Y, PercentNormalization(),
                                          modAggregate::StatisticUnits(p, AggregationStatistic(ChartIndex),
                                                                       Normalization())));
    modMain::StatusText("INFO", modLoadshape::ProfileLabel(p, true));
}
