/*
 * Computes statistics for each profile, period by period, and shows them in six charts and a grid.
 * The chosen period type sets the number of periods, the X axis, the row labels and the statistics
 * alike. Profiles that start at different times are lined up on the earliest one: a profile's
 * first period lands at its offset from there, on the X axis and in the grid rows. BeforeProfiles
 * stores that reference profile, so it has to run before UpdateProfile. In a parametric plot the X
 * values are the average demands of the X-axis profile instead, and no offset applies.
 */
#include "app/views/frmViewAggregate.h"

#include <QCheckBox>

#include "app/chart/modChart.h"
#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/core/modFormatting.h"
#include "app/document/modMain.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modAggregate.h"
#include "app/model/modInterval.h"
#include "app/model/modLoadshape.h"
#include "app/model/modNumeric.h"
#include "app/views/frmViewAggregateStatistics.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/ListControls.h"

namespace {
// Charts 0-5: minimum, maximum, average demand, demand range, load factor, total consumption.
constexpr int32_t ChartStatistics[6] = {0, 1, 2, 6, 3, 4};
}  // namespace

frmViewAggregate::frmViewAggregate() : StatisticalViewFrame("frmViewAggregate", "Aggregated Data", 2, 3, true) {
    cboAggregationInterval = AddCombo("Aggregate:", "cboAggregationInterval", 140);
    // The list position is itself the period type handed to modInterval, so the order of
    // PeriodNames must match those type codes.
    for (int i = 0; i < 8; ++i) {
        cboAggregationInterval->AddItem(statview::PeriodNames[i]);
        cboAggregationInterval->setItemData(i, i);
    }
    chkCumulativeConsumption = new QCheckBox("Plot consumption as cumulative", vsToolbar);
    chkCumulativeConsumption->setObjectName("chkCumulativeConsumption");
    AddOption(chkCumulativeConsumption);
    // Connected only after the list is filled, so that filling it cannot start a recomputation.
    connect(cboAggregationInterval, &ui::ComboBox::Click, this, [this] { OptionClick(); });
    connect(chkCumulativeConsumption, &QCheckBox::toggled, this, [this](bool) { OptionClick(); });

    settings_ = std::make_unique<settingstable::Table>("AggregateSettings");
    settings_->Int("AggregationInterval", 2, 0, 7, [this] { return AggregationInterval(); },
                   [this](int32_t v) { AggregationInterval(v); });
    settings_->Bool("CumulativeConsumption", false, [this] { return CumulativeConsumption(); },
                    [this](bool v) { CumulativeConsumption(v); });
}

frmViewAggregate::~frmViewAggregate() = default;

// A negative index, when nothing is selected, reads as type 0.
int32_t frmViewAggregate::AggregationInterval() const { return std::max(cboAggregationInterval->ListIndex(), 0); }
void frmViewAggregate::AggregationInterval(int32_t value) {
    // Values out of range go to the nearest end: 9 selects type 7, -3 selects type 0.
    cboAggregationInterval->setListIndex(modNumeric::ClampLong(value, 0, 7));
}
bool frmViewAggregate::CumulativeConsumption() const { return chkCumulativeConsumption->isChecked(); }
// Qt emits toggled when this changes the state, so the view recomputes at once unless batchUpdate_
// is set.
void frmViewAggregate::CumulativeConsumption(bool value) { chkCumulativeConsumption->setChecked(value); }

int32_t frmViewAggregate::AggregationStatistic(int Index) const {
    // Chart positions and statistic codes differ: chart 3 shows code 6, the demand range, and
    // chart 5 shows code 4, the total. An index outside 0 to 5 falls back to code 0, the minimum.
    return Index >= 0 && Index < 6 ? ChartStatistics[Index] : 0;
}

void frmViewAggregate::OptionClick() {
    // While batchUpdate_ is set, changes to the controls do not start a recomputation each.
    if (batchUpdate_) return;
    modCommand::Run("frmViewAggregate.OptionClick", [&] { UpdateData(modMain::Document().Profiles); });
}

void frmViewAggregate::EnableOptions(bool enabled) {
    cboAggregationInterval->setEnabled(enabled);
    chkCumulativeConsumption->setEnabled(enabled);
}

std::string frmViewAggregate::XAxisTitle(int) const {
    // Statistic 2 is the average demand, the same series that UpdateProfile uses as X in a
    // parametric plot.
    if (modMain::ParametricPlot())
        return modAggregate::StatisticUnits(*modMain::Document().XAxisProfile, 2, Normalization());
    return modInterval::IntervalTypeName(AggregationInterval(), false);
}

std::string frmViewAggregate::ChartHeader(int ChartIndex) const {
    return modAggregate::StatisticName(AggregationStatistic(ChartIndex), false, CumulativeConsumption());
}

void frmViewAggregate::UpdateLayout(ProfileSet& Loadshapes) {
    const int32_t type = AggregationInterval();
    const int32_t count = modInterval::IntervalCount(type, *modMain::Document().Profiles.ToCollection());
    // Another period type or count changes the rows and points of all profiles, so the set to
    // refresh is widened from the requested ones to the whole document.
    if (LayoutChanged(type, count)) {
        Loadshapes = modMain::Document().Profiles;
        UpdateGrid();
    }
}

void frmViewAggregate::UpdateChartScales() {
    const ProfileSet& profiles = modMain::Document().Profiles;
    const int32_t type = AggregationInterval();
    const auto all = profiles.ToCollection();
    const int32_t n = modInterval::IntervalCount(type, *all);
    const clsLoadshapeRef earliest = modInterval::EarliestIntervalProfile(type, *all, true);
    // Aligned means that each profile starts in the same period as the earliest one and covers all
    // n periods. With monthly periods, January to June beside March to June is not aligned: the
    // second has offset 2 and 4 periods instead of 6.
    bool aligned = true;
    for (const auto& p : profiles)
        if (!earliest || modInterval::IntervalOffset(type, *earliest, *p, 0, 0) != 0 ||
            modInterval::IntervalCount(type, *p) != n)
            aligned = false;
    SetChartTypes(aligned && n < 4, aligned ? chart::datalayout::Array : chart::datalayout::General);
    const bool parametric = modMain::ParametricPlot();
    for (size_t c = 0; c < charts.size(); ++c) {
        if (parametric) {
            chart::Axis& x = charts[c]->ChartArea().Axes(1);
            // Period labels set by an earlier refresh must go before the axis shows demand values.
            x.ValueLabels().RemoveAll();
            modChart::ValueAxis(x, PercentNormalization());
        } else if (earliest) {
            SetPeriodAxis(static_cast<int>(c), type, earliest.get(), n);
        }
        // Codes 3 and 5 are fractions whatever the normalisation, so their axes take the percent
        // form even when the demands do not.
        const int32_t stat = AggregationStatistic(static_cast<int>(c));
        SetValueAxes(static_cast<int>(c), stat == 3 || stat == 5 || PercentNormalization());
    }
}

void frmViewAggregate::BeforeProfiles() {
    // Found once for the whole run; UpdateProfile measures each profile's offset from it.
    earliest_ = modInterval::EarliestIntervalProfile(AggregationInterval(),
                                                     *modMain::Document().Profiles.ToCollection(), true);
}

void frmViewAggregate::UpdateProfile(const clsLoadshape& p) {
    const int32_t type = AggregationInterval();
    const int32_t norm = Normalization();
    const aggregateview::Aggregate a = aggregateview::ComputeAggregate(type, p, CumulativeConsumption(), norm);
    const int32_t n = a.Periods;
    const bool parametric = modMain::ParametricPlot();
    // If the earliest profile starts in January and this one in March, monthly periods give offset
    // 2: the points sit at X = 2, 3, 4 and so on, and the first grid row is 3 + 2 = 5.
    const int32_t offset = earliest_ ? modInterval::IntervalOffset(type, *earliest_, p, 0, 0) : 0;
    std::vector<double> x;
    if (parametric) {
        x = aggregateview::ComputeAggregate(type, *modMain::Document().XAxisProfile, false, norm).AvgDemand;
        // X must have as many points as this profile has periods: a longer X profile is cut, a
        // shorter one is filled up with missing values.
        x.resize(static_cast<size_t>(n), MISSING_VALUE);
    } else {
        x = modNumeric::LinearSequence(offset, 1.0, n);
    }
    for (size_t c = 0; c < charts.size(); ++c)
        PlotSeries(static_cast<int>(c), p, x, a.Statistic(AggregationStatistic(static_cast<int>(c))),
                   n < 3 || parametric, parametric);

    const int first = BlockColumn(p.Key);
    // Without a column block, or with only the three heading rows, there is nothing to fill; the
    // charts are already plotted by then.
    if (first == 0 || grid->Rows() <= 3) return;
    // The whole block is cleared first, because the new values may start lower or end higher than
    // the old ones and would leave stale cells around them.
    ClearBlock(3, first, grid->Rows() - 1, first + 5);
    const int row = 3 + (parametric ? 0 : offset);
    // Totals and demands arrive already normalised and take the value format; percent missing and
    // load factor stay fractions, and peak times are dates.
    FillColumn(first, row, ValueColumn(), a.Totals, true);
    FillColumn(first + 1, row, statview::Column::Percent, a.PercentMissing, true);
    FillColumn(first + 2, row, statview::Column::Date, a.PeakTimes, false);
    FillColumn(first + 3, row, ValueColumn(), a.MaxDemand, true);
    FillColumn(first + 4, row, ValueColumn(), a.AvgDemand, true);
    FillColumn(first + 5, row, statview::Column::Percent, a.LoadFactors, true);
    grid->AutoSize(first, first + 5);
}

std::string frmViewAggregate::GridCorner() const { return modInterval::IntervalTypeName(AggregationInterval(), false); }

std::vector<std::string> frmViewAggregate::GridRowLabels() const {
    const int32_t type = AggregationInterval();
    const auto all = modMain::Document().Profiles.ToCollection();
    // The count spans all profiles together and the labels run from the start of the earliest, so
    // row k matches the offsets UpdateProfile adds.
    const int32_t n = modInterval::IntervalCount(type, *all);
    const clsLoadshapeRef earliest = modInterval::EarliestIntervalProfile(type, *all, true);
    std::vector<std::string> rows;
    for (int32_t k = 1; k <= n; ++k) rows.push_back(modInterval::IntervalLabel(type, earliest.get(), k, false));
    return rows;
}

std::vector<std::string> frmViewAggregate::BlockTitles(const clsLoadshape& p) const {
    const int32_t norm = Normalization();
    // The order must stay that of the six columns UpdateProfile fills, from first to first + 5.
    return {"Total " + p.DisplayUnits(0, norm), "% Missing", "Peak Time", "Peak " + p.DisplayUnits(-1, norm),
            "Avg. " + p.DisplayUnits(-1, norm), "Load Factor"};
}

void frmViewAggregate::UpdateStatus(int ChartIndex, const clsLoadshape& p, double X, double Y, int Point) {
    const int32_t stat = AggregationStatistic(ChartIndex);
    const int32_t norm = Normalization();
    // The label is counted from the profile's own start, so no offset is added to Point here.
    modMain::StatusText("TIME", modInterval::IntervalLabel(AggregationInterval(), &p, Point, false));
    std::string value;
    // One missing coordinate is enough: in a parametric plot X can be a hole where Y has a value.
    if (IsMissing(X) || IsMissing(Y)) {
        value = "Missing Data";
    } else {
        // Load factors read as percent in any case, while X below, an average demand, does so only
        // under a percent normalisation.
        value = ValueText(Y, PercentNormalization() || stat == 3 || stat == 5, modAggregate::StatisticUnits(p, stat, norm));
        if (modMain::ParametricPlot()) {
            const std::string x = ValueText(X, PercentNormalization(),
                                            modAggregate::StatisticUnits(*modMain::Document().XAxisProfile, 2, norm));
            value = "(" + x + ", " + value + ")";
        }
    }
    modMain::StatusText("VALUE", value);
    modMain::StatusText("INFO", modLoadshape::ProfileLabel(p, true));
}
