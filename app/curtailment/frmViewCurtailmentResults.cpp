// The curtailment view's results: the calculation, the chart with its axes
// and its pointer read-out, the summary, details and days grids, and the notes.
#include "app/curtailment/frmViewCurtailment.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <string>

#include "app/chart/modChart.h"
#include "app/chart/modFlexGrid.h"
#include "app/core/AppCalendar.h"
#include "app/core/modCommand.h"
#include "app/core/modCurtailment.h"
#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "app/curtailment/ViewCommon.h"
#include "app/curtailment/frmViewCurtailmentInternal.h"
#include "app/document/modMain.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/model/modLoadshape.h"
#include "app/views/frmViewFrame.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Toolbar.h"

using namespace curtailment;

// ---- calculation ------------------------------------------------------------------------

void frmViewCurtailment::CheckSampleRates(const clsLoadshape& Selected) {
    // The check runs while AnalysisMethod() is 0 and rateCheckArmed_ is set. It reports at most
    // one mismatch and then moves the view to analysis method 3. Recalculate calls it before
    // reading AnalysisMethod(), so the new method already applies to the run in progress.
    if (AnalysisMethod() != 0 || !rateCheckArmed_) return;
    const BaselineOptions o = Options();
    // A list without a profile counts as no difference, so it raises no message.
    const auto differs = [&](const ui::ComboBox* list) {
        const clsLoadshape* p = ListProfile(*list);
        return p && p->SampleRate() != Selected.SampleRate();
    };
    std::string message;
    // The first matching branch wins: under fmSameDay, when both the forecast and the pricing
    // profile differ, the message names the forecast alone. The averaging profile matters just for
    // averaging methods 2 and 3, and the pricing profile is tested for any method that got past
    // the first two branches.
    if (o.ForecastingMethod == fmSameDay && differs(cboForecastProfile))
        message = "The Actual and Forecasted profiles do not have the same sample rates. Calculations will be "
                  "done on an Hourly Average basis.";
    else if (o.ForecastingMethod == fmNDayAverage && (o.AveragingMethod == 2 || o.AveragingMethod == 3) &&
             differs(cboAverageDayProfile))
        message = "The Actual and Averaging profiles do not have the same sample rates. Calculations will be done "
                  "on an Hourly Average basis.";
    else if (Index(optIncentiveType) == 1 && differs(cboIncentiveProfile))
        message = "The Load and Pricing Profiles do not have the same sample rates. Calculations will be done on an "
                  "Hourly Average basis.";
    if (message.empty()) return;
    // Disarmed before the box opens, so later recalculations do not repeat the message until
    // something arms the check again.
    rateCheckArmed_ = false;
    ui::prompts().MsgBox(message, ui::mb::OKOnly);
    if (o.ForecastingMethod == fmNYISO) return;  // the grouping does not apply to the NYISO method
    // Recalculate arrives here with busy_ already true. Restoring the old value, rather than
    // writing false, keeps that guard up for the rest of its run after setAnalysisMethod has
    // changed the control.
    const bool was = busy_;
    busy_ = true;
    setAnalysisMethod(3);
    busy_ = was;
}

// Holds back drawing of the chart and the three grids and sets busy_ in one step. It does not
// count nested calls: one call with false releases everything, whatever the state was before.
void frmViewCurtailment::BatchUpdate(bool on) {
    chtCurtailment->SetIsBatched(on);
    for (grid::FlexGrid* g : {flxSummary, flxDetails, flxDays}) g->setRedraw(!on);
    busy_ = on;
}

// Runs the whole cycle: settle the options, compute result_, then let the Update methods copy
// result_ to the chart, the grids and the notes. A null profile from ProfileToRecalculate means
// there is nothing to do, and then neither the display nor busy_ is touched.
void frmViewCurtailment::Recalculate(bool IgnoreExisting) {
    const clsLoadshapeRef selected = ProfileToRecalculate(busy_, *tmrCalculate, IgnoreExisting, lastKey_);
    if (!selected) return;
    modMain::ProgressScope progress(nullptr, "Plotting...");
    BatchUpdate(true);
    // The destructor does the closing work on every way out, including an exception. The toolbars
    // are brought up to date while busy_ is still set, and BatchUpdate(false) comes last so that
    // the display is redrawn once with everything in place.
    struct Finish {
        frmViewCurtailment* f;
        ~Finish() {
            f->UpdateToolbar();
            modMain::UpdateGraphToolsToolbar();
            f->BatchUpdate(false);
        }
    } finish{this};
    try {
        UpdateGrids();
        UpdateChartAxes();
        // This may change the analysis method, so it must stay ahead of the lines that read the
        // method and the options.
        CheckSampleRates(*selected);
        UpdateProfileChoices();
        const int32_t analysis = AnalysisMethod();
        const BaselineOptions o = Options();
        const int32_t averageDay = Code(cboAverageDayMethod);
        // The four day sources share one analysis method and one average-day setting, which puts
        // their values on the same footing. They are passed to Calculate as pointers, so they have
        // to live until it returns, and their order in the braces must stay selected, averaging,
        // forecast, generation.
        ProfileDays selectedDays(*selected, analysis, averageDay);
        ProfileDays averaging(*ListProfile(*cboAverageDayProfile), analysis, averageDay);
        ProfileDays forecast(*ListProfile(*cboForecastProfile), analysis, averageDay);
        ProfileDays generation(*ListProfile(*cboNYISOGenerationProfile), analysis, averageDay);
        // Copied by value because the assignment to result_ below replaces the whole structure,
        // the candidate lists included.
        const std::vector<double> candidates = result_.NYISOCandidateDates;
        const std::vector<double> generationCandidates = result_.NYISOGenerationCandidateDates;
        result_ = Calculate({&selectedDays, &averaging, &forecast, &generation}, Period(), o, ProgramCalendar());
        // Other methods put the earlier candidate dates back, so the lists from the last NYISO run
        // survive while the user tries another forecasting method.
        if (o.ForecastingMethod != fmNYISO) {
            result_.NYISOCandidateDates = candidates;
            result_.NYISOGenerationCandidateDates = generationCandidates;
        }
        // From here on the display methods read result_, so none of them may move above the
        // calculation.
        UpdateChart(*selected);
        UpdateSummary(*selected);
        UpdateDetails(*selected);
        UpdateDays();
        UpdateNotes();
    } catch (...) {
        // The handler runs before finish is destroyed, so the error is reported with busy_ still
        // set. If Calculate threw, result_ still holds the previous figures, since the assignment
        // never took place.
        modCommand::ReportCurrentError("frmViewCurtailment.UpdateData");
    }
}

// ---- display ----------------------------------------------------------------------------

// Without a chosen event the grids stay empty until a calculation completes.
void frmViewCurtailment::UpdateGrids() {
    // A list index below 0 means that no event is chosen. With an event chosen the old contents
    // stay in place until the later Update methods overwrite them.
    if (lstCurtailments->ListIndex() >= 0) return;
    for (grid::FlexGrid* g : {flxSummary, flxDetails, flxDays}) {
        g->Clear();
        g->setRows(0);
        g->setCols(0);
    }
}

// Sets up what does not depend on the calculated values: two series in both chart groups and the
// formats of the three axes. Titles and data follow in UpdateChart.
void frmViewCurtailment::UpdateChartAxes() {
    for (int g = 1; g <= 2; ++g) chtCurtailment->ChartGroups(g).Data().SetNumSeries(2);
    auto& area = chtCurtailment->ChartArea();
    auto& x = area.Axes(1);
    x.SetAnnotationMethod(chart::annotation::TimeLabels);
    // UpdateStatus adds the same 29221 when it turns an X value back into a time. Change both
    // together, or the read-out and the axis labels would be built on different bases.
    x.TimeScale().SetBase(29221);
    x.TimeScale().SetUnit(chart::timeunit::Seconds);
    x.TimeScale().SetFormat("%I%p");
    x.SetNumberFormat(chart::numberformat::General);
    for (int a : {2, 3}) modChart::ValueAxis(area.Axes(a), false);
}

// Picks the pair of curves for the chosen method and loads it twice: group 1 gets the full day,
// group 2 the same curves cut down to the event. Every series shares one X vector.
void frmViewCurtailment::UpdateChart(const clsLoadshape& Selected) {
    const BaselineOptions o = Options();
    const EventPeriod ev = Period();
    const int n = ev.PointsPerDay;
    DaySeries one = result_.BaselineValues, two = result_.ActualValues;
    std::string label1 = "Baseline", label2 = "Actual";
    // Adds slot by slot. A slot missing in either series stays missing, as do slots beyond the end
    // of the shorter one, so a partial sum is never drawn as a real value.
    const auto sum = [](const DaySeries& a, const DaySeries& b) {
        DaySeries s(a.size(), MISSING_VALUE);
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (!IsMissing(a[i]) && !IsMissing(b[i])) s[i] = a[i] + b[i];
        return s;
    };
    // Under NYISO, reduction method 1 plots generation alone, and method 2 with metering method 0
    // plots load and generation together. Other combinations keep the baseline and actual curves
    // set above.
    if (o.ForecastingMethod == fmNYISO && o.NYISOReductionMethod == 1) {
        one = result_.GenerationValues, two = result_.GenerationBaselineValues;
        label1 = "Generation", label2 = "Generation Baseline";
    } else if (o.ForecastingMethod == fmNYISO && o.NYISOReductionMethod == 2 && o.NYISOMeteringMethod == 0) {
        // The generation baseline is paired with the actual load so that the gap between the
        // curves adds up both effects. With baseline 100, actual 80, generation 30 and generation
        // baseline 10, the curves are 130 and 90; their gap of 40 is 20 of load plus 20 of
        // generation.
        one = sum(result_.BaselineValues, result_.GenerationValues);
        two = sum(result_.ActualValues, result_.GenerationBaselineValues);
        label1 = "Baseline + Generation", label2 = "Actual + Generation Baseline";
    }
    const auto hasMissing = [](const DaySeries& v) { return std::any_of(v.begin(), v.end(), IsMissing); };
    // Tested on the full-day curves before they are limited, because limited() blanks the points
    // outside the event and would make the test true for nearly any event.
    if (hasMissing(one)) label1 += " (MISSING DATA)";
    if (hasMissing(two)) label2 += " (MISSING DATA)";
    // Takes its series by value, so the full-day curve for group 1 is not altered.
    const auto limited = [&](DaySeries v) {
        // k is 1-based and marks the end of an interval, so the point before StartIndex is kept to
        // begin the curve at the start of the first event interval. With 900-second intervals,
        // StartIndex 57 and EndIndex 72, points 56 to 72 remain, from 50400 s (14:00) to 64800 s
        // (18:00).
        for (int k = 1; k <= static_cast<int>(v.size()); ++k)
            if (k < ev.StartIndex - 1 || k > ev.EndIndex) v[static_cast<size_t>(k - 1)] = MISSING_VALUE;
        return v;
    };
    auto& area = chtCurtailment->ChartArea();
    area.Axes(1).Title().SetText(
        modFormatting::FormatDateTimeText(Variant::Date(ev.Date), 1, 0, "") + " " +
        modFormatting::FormatDateTimeText(Variant::Date(TimeOf(dtpCurtailmentTime[0])), 3, 0, "") + " to " +
        modFormatting::FormatDateTimeText(Variant::Date(TimeOf(dtpCurtailmentTime[1])), 3, 0, ""));
    area.Axes(2).Title().SetText(Selected.Units() ? Selected.Units()->DemandUnit : "");
    chtCurtailment->Header().SetText("Curtailment Performance Graph\r\n" +
                                     modLoadshape::ProfileLabel(Selected, false));
    std::vector<double> xs(static_cast<size_t>(n));
    // Points sit at interval ends: with 96 intervals of 900 seconds the first X is 900 and the
    // last 86400. There is no point at 0.
    for (int k = 1; k <= n; ++k) xs[static_cast<size_t>(k - 1)] = k * ev.IntervalSeconds();
    for (int g = 1; g <= 2; ++g) {
        auto& group = chtCurtailment->ChartGroups(g);
        auto& data = group.Data();
        data.SetNumSeries(2);
        const DaySeries y1 = g == 1 ? one : limited(one), y2 = g == 1 ? two : limited(two);
        for (int s = 1; s <= 2; ++s) {
            data.SetNumPoints(s, n);
            data.CopyXVectorIn(s, xs);
            data.CopyYVectorIn(s, s == 1 ? y1 : y2);
        }
        // Group 2 gets a single label, because its two curves together stand for one thing, the
        // savings between them.
        auto& labels = group.SeriesLabels();
        labels.RemoveAll();
        if (g == 1) {
            labels.Add(label1);
            labels.Add(label2);
        } else {
            labels.Add("Energy Savings");
        }
    }
    // Hide is used rather than Exclude because Autoscale skips excluded series; the second Y axis
    // thus keeps its range on a day that is not a curtailment day.
    const bool eventDay = modCurtailment::IsCurtailmentDay(ev.Date, appCalendar().Curtailments.get());
    for (int s = 1; s <= 2; ++s)
        chtCurtailment->ChartGroups(2).SetSeriesDisplay(s, eventDay ? chart::display::Show : chart::display::Hide);
}

// Builds the rows as label and text pairs first, then writes them to the grid. Without a units
// object the figures appear with no unit.
void frmViewCurtailment::UpdateSummary(const clsLoadshape& Selected) {
    const std::string demand = Selected.Units() ? Selected.Units()->DemandUnit : "";
    const std::string energy = Selected.Units() ? Selected.Units()->ConsumptionUnit : "";
    // Both times are fractions of a day, so their difference can be formatted directly as the
    // event length: 18:00 less 14:00 is 0.75 - 0.58333, or four hours.
    const double start = TimeOf(dtpCurtailmentTime[0]), end = TimeOf(dtpCurtailmentTime[1]);
    // The unit is appended only to a real value, so a missing figure does not leave a unit
    // standing alone in its cell.
    const auto number = [](double v, const std::string& unit) {
        return modFormatting::FormatNumberText(Variant(v), -1, -2, -2, -2, MISSING_VALUE, "") +
               (IsMissing(v) ? "" : unit);
    };
    const auto percent = [](double v) { return modFormatting::FormatPercentText(Variant(v), -1, -2, -2, -2, MISSING_VALUE, ""); };
    const auto currency = [](double v) {
        return modFormatting::FormatCurrencyText(Variant(v), 2, -2, -2, -2, MISSING_VALUE, "");
    };
    // The row order here is the order on screen, and the number of entries must agree with the 12
    // used for the grid and the loop below. The true-up figure is a percentage under TrueupMethod
    // 0 and a demand otherwise.
    const std::pair<const char*, std::string> rows[] = {
        {"Curtailment Date", modFormatting::FormatDateTimeText(Variant::Date(CurtailmentDate()), 1, 0, "")},
        {"Start Time", modFormatting::FormatDateTimeText(Variant::Date(start), 3, 0, "")},
        {"End Time", modFormatting::FormatDateTimeText(Variant::Date(end), 3, 0, "")},
        {"Event Length", modFormatting::FormatDateTimeText(Variant::Date(end - start), 4, 0, "")},
        {"Trueup Adjustment",
         Options().TrueupMethod == 0 ? percent(result_.TrueupAdjustment) : number(result_.TrueupAdjustment, demand)},
        {"Error Adjustment", percent(result_.ErrorAdjustment)},
        {"Minimum Reduction", number(result_.MinimumReduction, demand)},
        {"Maximum Reduction", number(result_.MaximumReduction, demand)},
        {"Average Reduction", number(result_.AverageReduction, demand)},
        {"Energy Savings", number(result_.EnergySavings, energy)},
        {"Rebate", currency(result_.Rebate)},
        {"Penalty", currency(result_.Penalty)},
    };
    flxSummary->Clear();
    flxSummary->setRows(12);
    flxSummary->setCols(2);
    flxSummary->setFixedRows(0);
    flxSummary->setFixedCols(1);
    flxSummary->setColAlignment(0, grid::align::CenterCenter);
    flxSummary->setColAlignment(1, grid::align::LeftCenter);
    for (int r = 0; r < 12; ++r) {
        flxSummary->setTextMatrix(r, 0, rows[r].first);
        flxSummary->setTextMatrix(r, 1, rows[r].second);
    }
    flxSummary->AutoSize(0, 1);
}

// Row 0 holds the headings and row k the k-th interval of the day. The unit texts are put together
// first because most headings carry one.
void frmViewCurtailment::UpdateDetails(const clsLoadshape& Selected) {
    const EventPeriod ev = Period();
    const int n = ev.PointsPerDay;
    const bool nyiso = ForecastingMethod() == fmNYISO;
    const std::string D = " (" + (Selected.Units() ? Selected.Units()->DemandUnit : std::string()) + ")";
    const std::string C = " (" + (Selected.Units() ? Selected.Units()->ConsumptionUnit : std::string()) + ")";
    // The list may yield no profile, in which case the generation headings show empty brackets.
    const clsLoadshape* gen = ListProfile(*cboNYISOGenerationProfile);
    const std::string G = " (" + (gen && gen->Units() ? gen->Units()->DemandUnit : std::string()) + ")";
    flxDetails->Clear();
    flxDetails->setRows(n + 1);
    flxDetails->setCols(7);
    flxDetails->setFixedRows(1);
    flxDetails->setFixedCols(1);
    // Columns 1 to 6 must keep the order of the columns array below, which has no entry for the
    // interval times in column 0.
    const std::string headings[] = {"Interval Ending",   "Baseline" + D,
                                    "Actual" + D,        "Generation" + G,
                                    "Generation Baseline" + G, (nyiso ? "Performance" : "Load Reduction") + D,
                                    "Energy Savings" + C};
    for (int c = 0; c < 7; ++c) {
        flxDetails->setTextMatrix(0, c, headings[c]);
        flxDetails->setFixedAlignment(c, grid::align::CenterCenter);
    }
    flxDetails->setColAlignment(0, grid::align::CenterCenter);
    const DaySeries* columns[] = {&result_.BaselineValues,   &result_.ActualValues,    &result_.GenerationValues,
                                  &result_.GenerationBaselineValues, &result_.ReductionValues, &result_.EnergySavingsValues};
    // Interval ends as general date-times: the last one, midnight, shows the date alone.
    std::vector<double> ends(static_cast<size_t>(n));
    for (int k = 1; k <= n; ++k)
        ends[static_cast<size_t>(k - 1)] = modDate::DateAddEx("s", k * ev.IntervalSeconds(), ev.Date);
    // The fill functions are given no row or column, so the current cell has to be placed at the
    // top of the target column first, below the heading.
    flxDetails->setRow(1);
    flxDetails->setCol(0);
    modFlexGrid::FillColumnDate(*flxDetails, ends, "");
    // Each column with the program's display digits and its largest value in bold.
    for (int c = 0; c < 6; ++c) {
        DaySeries values = *columns[c];
        // Series can be shorter than the day. Padding with MISSING_VALUE gives the fill one value
        // per interval, for example 96 for a 96-point day even when a series is empty.
        values.resize(static_cast<size_t>(n), MISSING_VALUE);
        flxDetails->setRow(1);
        flxDetails->setCol(c + 1);
        modFlexGrid::FillColumnNumber(*flxDetails, values, true, analysisSettings().DisplayDigits);
    }
    flxDetails->AutoSize(0, 6);
    // The generation columns are hidden by zero width rather than removed, so the column numbers
    // stay the same for all methods. This has to follow AutoSize, which works on these columns
    // too.
    if (!nyiso) {
        flxDetails->setColWidth(3, 0);
        flxDetails->setColWidth(4, 0);
    }
}

// The days the baseline used: under the NYISO method with local generation
// those of the generation search, beside the load's when both are searched.
void frmViewCurtailment::UpdateDays() {
    // For methods other than NYISO, searches keeps its default values, and those defaults decide
    // which list is shown below.
    const BaselineOptions o = Options();
    NYISOSearches searches;
    if (o.ForecastingMethod == fmNYISO) searches = NYISOSearchesOf(o);
    std::vector<std::pair<std::string, const std::vector<double>*>> lists;
    // When the load is not searched, the generation dates take the first column under the plain
    // heading. The entries are pointers into result_, not copies.
    lists.emplace_back("Averaged Dates", searches.Load ? &result_.AveragedDates : &result_.GenerationAveragedDates);
    if (searches.Load && searches.Generation)
        lists.emplace_back("Generation Averaged Dates", &result_.GenerationAveragedDates);
    const size_t excluded = result_.ExcludedDates.size();
    size_t longest = excluded;
    for (const auto& list : lists) longest = std::max(longest, list.second->size());
    const int cols = static_cast<int>(lists.size()) + 1;
    flxDays->Clear();
    // At least two rows, so there is a body row under the fixed heading even when all lists are
    // empty. Lists of 5, 3 and 0 dates give 6 rows.
    flxDays->setRows(std::max<int>(2, static_cast<int>(longest) + 1));
    flxDays->setCols(cols);
    flxDays->setFixedRows(1);
    flxDays->setFixedCols(0);
    for (int c = 0; c < cols; ++c) {
        flxDays->setColAlignment(c, grid::align::CenterCenter);
        flxDays->setFixedAlignment(c, grid::align::CenterCenter);
    }
    const auto date = [](double d) { return modFormatting::FormatDateTimeText(Variant::Date(d), 2, 0, ""); };
    for (int c = 0; c < cols - 1; ++c) {
        const auto& [heading, dates] = lists[static_cast<size_t>(c)];
        flxDays->setTextMatrix(0, c, heading);
        for (size_t i = 0; i < dates->size(); ++i)
            flxDays->setTextMatrix(static_cast<int>(i + 1), c, date((*dates)[i]));
    }
    flxDays->setTextMatrix(0, cols - 1, "Excluded Dates");
    // Reasons are matched to dates by position, so ExclusionReasons needs an entry for each
    // excluded date.
    for (size_t i = 0; i < excluded; ++i)
        flxDays->setTextMatrix(static_cast<int>(i + 1), cols - 1,
                               date(result_.ExcludedDates[i]) + " (" + result_.ExclusionReasons[i] + ")");
    flxDays->AutoSize(0, cols - 1);
}

void frmViewCurtailment::UpdateNotes() {
    // Notes from the calculation come first, followed by one line for each number box that cannot
    // be read, with a line break only between entries.
    std::string text;
    for (const std::string& note : result_.Notes) text += (text.empty() ? "" : "\n") + note;
    // A number box whose text does not read: the calculation keeps its earlier value.
    const struct {
        const QLineEdit* box;
        const char* name;
        std::string used;
    } boxes[] = {
        {txtIncentive[0], "energy incentive", modFormatting::FormatCurrencyText(Variant(acceptedEnergy_), 2)},
        {txtIncentive[1], "demand incentive", modFormatting::FormatCurrencyText(Variant(acceptedDemand_), 2)},
        {txtFlatAverageValue, "flat demand",
         modFormatting::FormatNumberText(Variant(acceptedFlat_), 0, -2, -2, -1)},
    };
    // Disabled boxes are passed over. The quoted text is what the user typed, trimmed, next to the
    // accepted value in use.
    for (const auto& b : boxes)
        if (b.box->isEnabled() && Unreadable(b.box))
            text += std::string(text.empty() ? "" : "\n") + "The " + b.name + " \"" +
                    vbstr::Trim(b.box->text().toStdString()) + "\" is not a number: " + b.used + " is used.";
    lblNotes->setText(QString::fromStdString(text));
    lblNotes->setVisible(!text.empty());
}

// The ranges always come from this view's chart: X over both groups, Y over
// the full-day curves, the second Y over the event-period ones; hidden series
// count, holes do not, and an axis without any value gets 0 to 1.
void frmViewCurtailment::Autoscale(chart::Chart2D* Chart, int32_t& Axes) {
    // Indexes 1 to 3 are the axis numbers and index 0 is unused. The starting values work as
    // "nothing found yet" as long as MISSING_VALUE is larger than any plotted value.
    double lo[4] = {0, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE};
    double hi[4] = {0, -MISSING_VALUE, -MISSING_VALUE, -MISSING_VALUE};
    for (int g = 1; g <= 2; ++g) {
        const auto& group = chtCurtailment->ChartGroups(g);
        const auto& data = group.Data();
        for (int s = 1; s <= data.NumSeries(); ++s) {
            if (group.SeriesDisplay(s) == chart::display::Exclude) continue;
            const std::vector<double>& xs = data.XValues(s);
            const std::vector<double>& ys = data.YValues(s);
            for (size_t k = 0; k < ys.size() && k < xs.size(); ++k) {
                if (IsMissing(xs[k]) || IsMissing(ys[k])) continue;
                lo[1] = std::min(lo[1], xs[k]);
                hi[1] = std::max(hi[1], xs[k]);
                // Group 1 belongs to axis 2 and group 2 to axis 3, hence g + 1.
                lo[g + 1] = std::min(lo[g + 1], ys[k]);
                hi[g + 1] = std::max(hi[g + 1], ys[k]);
            }
        }
    }
    chart::Chart2D* target = Chart ? Chart : chtCurtailment;
    for (int a = 1; a <= 3; ++a) {
        // Axes is a bit mask with bit 0 for axis 1: a value of 5 sets X and the second Y and
        // leaves the first Y as it is.
        if (!(Axes & (1 << (a - 1)))) continue;
        // A limit still at its starting value means that no point was found for that axis.
        double min = lo[a] == MISSING_VALUE ? 0 : lo[a], max = hi[a] == -MISSING_VALUE ? 1 : hi[a];
        if (a == 1 && !modMain::ParametricPlot()) min = 0, max = 86400;  // the whole day
        target->ChartArea().Axes(a).SetMin(min);
        target->ChartArea().Axes(a).SetMax(max);
    }
}

// ---- pointer ----------------------------------------------------------------------------

void frmViewCurtailment::chtCurtailment_MouseDown(int Button, int, float X, float Y) {
    int32_t group = 0, series = 0, point = 0, distance = 0;
    modChart::CoordToPoint(chtCurtailment, viewframe::PixelX(X), viewframe::PixelY(Y), chart::focus::XY, group,
                           series, point, distance);
    // A label needs a point that was hit, the left button and label mode switched on.
    if (series <= 0 || Button != 1 || !modMain::AddLabelMode()) return;
    modChart::AddChartLabel(chtCurtailment, group, series, point);
    // Switching the mode off makes it good for one label; the next click does nothing until the
    // mode is chosen again.
    modMain::AddLabelMode(false);
}

// The crosshair and the status panels follow the nearest point of the full-day curves.
void frmViewCurtailment::chtCurtailment_MouseMove(int Button, int, float X, float Y) {
    // Moves with a button held down are ignored, so the read-out stays put during a drag.
    if (modMain::VisibleProfiles().Empty() || Button != 0) return;
    const auto& curves = chtCurtailment->ChartGroups(1);
    long series = 0, point = 0, distance = 0;
    const long region = curves.CoordToDataIndex(viewframe::PixelX(X), viewframe::PixelY(Y), chart::focus::XY, series,
                                                point, distance);
    if (region != chart::region::ChartArea) {
        modChart::ClearMarkers(chtCurtailment);
        modMain::ClearStatusPanels();
        return;
    }
    // Inside the chart area but with no point found, the last markers and status stay as they
    // were.
    if (point <= 0 || series <= 0) return;
    const clsLoadshapeRef selected = modMain::SelectedProfile();
    if (!selected) return;
    // UpdateChart gives every series the same X vector, so reading X from series 1 holds for
    // whichever curve was hit.
    const auto& data = curves.Data();
    const int s = static_cast<int>(series), k = static_cast<int>(point);
    // The value is the one of the curve hit, so that it matches the label the status shows.
    const double vx = data.X(1, k), vy = data.Y(s, k);
    UpdateMarkers(vx, vy);
    UpdateStatus(*selected, vx, vy, s);
}

void frmViewCurtailment::chtCurtailment_MouseUp(int Button, int, float, float) {
    viewframe::RightButtonUp(Button, chtCurtailment);
}

void frmViewCurtailment::flxResults_MouseUp(grid::FlexGrid* Grid, int Button) { viewframe::RightButtonUp(Button, Grid); }

void frmViewCurtailment::UpdateMarkers(double X, double Y) {
    modChart::ShowMarkers(chtCurtailment, X, Y, 1);
}

// Fills the TIME, VALUE and INFO panels. TIME is written from the raw X before any scaling; X =
// 50400 is 50400 / 86400 = 0.58333 of a day and reads 14:00.
void frmViewCurtailment::UpdateStatus(const clsLoadshape& Profile, double X, double Y, int32_t Series) {
    const auto& labels = chtCurtailment->ChartGroups(1).SeriesLabels();
    // Series labels count from 1, and a number outside their range gives an empty label.
    const std::string label = Series >= 1 && Series <= labels.Count() ? labels.Item(Series).Text() : "";
    // X counts seconds from midnight on the axis's time base.
    modMain::StatusText("TIME", modFormatting::FormatDateTimeText(Variant::Date(29221 + X / 86400.0), 3, 0, "") +
                                    ": " + label);
    std::string value;
    if (IsMissing(X) || IsMissing(Y)) {
        value = "Missing Data";
    } else {
        const ProfileDocument& doc = modMain::Document();
        const int32_t norm = doc.NormalizationMethod;
        // Under normalization methods 1 and 2 the values are multiplied by 100 for display, so
        // 0.85 reads as 85. This must stay after the missing-value test, since scaling would turn
        // MISSING_VALUE into an ordinary number.
        if (norm == 1 || norm == 2) {
            X *= 100;
            Y *= 100;
        }
        const auto digits = [](double v) {
            return modFormatting::FormatNumberText(Variant(v), analysisSettings().DisplayDigits, -2, -2, -2,
                                                   MISSING_VALUE, "");
        };
        value = digits(Y) + Profile.DisplayUnits(-1, norm);
        // A parametric plot has a profile on its X axis, so the value becomes a pair in which X
        // carries the units of that profile.
        if (modMain::ParametricPlot() && doc.XAxisProfile)
            value = "(" + digits(X) + doc.XAxisProfile->DisplayUnits(-1, norm) + ", " + value + ")";
    }
    modMain::StatusText("VALUE", value);
    modMain::StatusText("INFO", modLoadshape::ProfileLabel(Profile, true));
}
