/*
 * Works on a chart given by the caller: finds the data point at a pixel or under the marker lines,
 * edits its label, switches the plot type, works out axis ranges, sums up a series and writes
 * value labels. Label and summary operations first complete a point that has a 0 in it from the
 * marker lines and stop quietly if it is still incomplete. The label dialog, the profiles and the
 * information window come from the installed services, which must be set before those operations
 * run. Axis labels are cleaned of rounding noise, then tried in exponent form, and take the
 * regional plain form when that gives nothing.
 */
#include "app/chart/modChart.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <new>
#include <stdexcept>

#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "platform/chart/Chart.h"
#include "platform/oleaut/Format.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/RuntimeError.h"

namespace modChart {

// ---- services ---------------------------------------------------------------------------

namespace {

// Nothing here deletes the object, so whoever installs it must keep it alive until another one or
// nullptr takes its place.
ChartServices* g_services = nullptr;

// Shows the exception being handled; call only inside a catch block.
void ReportCurrentError() { modCommand::ReportCurrentError("chart"); }

bool NoPoint(int32_t group, int32_t series, int32_t point) { return group == 0 || series == 0 || point == 0; }

// Position (from 1) of the first label attached to the point; 0 when none.
int FindLabel(const chart::Chart& c, int32_t group, int32_t series, int32_t point) {
    const chart::ChartLabelCollection& labels = c.ChartLabels();
    const chart::DataIndex wanted{group, series, point};
    for (int i = 1; i <= labels.Count(); ++i)
        if (labels.Item(i).AttachDataIndex() == wanted) return i;
    return 0;
}

// Double arithmetic does not stop on overflow by itself. This turns an infinity or NaN into a
// runtime error, so the summary ends in a message and not in a meaningless total.
double Checked(double v) {
    if (!std::isfinite(v)) throw RuntimeError(vberr::Overflow);
    return v;
}

}  // namespace

ChartServices& chartServices() {
    if (!g_services) throw std::logic_error("no chart services are installed");
    return *g_services;
}

void setChartServices(ChartServices* services) { g_services = services; }

// ---- hit test and marker lines --------------------------------------------------------------

int32_t CoordToPoint(chart::Chart* Chart, int32_t X, int32_t Y, int32_t Focus, int32_t& Group,
                     int32_t& Series, int32_t& Point, int32_t& Distance) {
    if (!Chart) return 0;
    try {
        long s1 = 0, p1 = 0, d1 = 0, s2 = 0, p2 = 0, d2 = 0;
        // Both groups are asked before any argument is written, so a failure in either leaves the
        // caller's values as they were. With distances 7 and 4 the answer comes from group 2.
        long r1 = Chart->ChartGroups(1).CoordToDataIndex(X, Y, Focus, s1, p1, d1);
        long r2 = Chart->ChartGroups(2).CoordToDataIndex(X, Y, Focus, s2, p2, d2);
        if (d2 < d1) {
            Group = 2;
            Series = static_cast<int32_t>(s2);
            Point = static_cast<int32_t>(p2);
            Distance = static_cast<int32_t>(d2);
            return static_cast<int32_t>(r2);
        }
        Group = 1;
        Series = static_cast<int32_t>(s1);
        Point = static_cast<int32_t>(p1);
        Distance = static_cast<int32_t>(d1);
        return static_cast<int32_t>(r1);
    } catch (...) {
        ReportCurrentError();
        return 0;
    }
}

void ChartMarkerPoint(chart::Chart* Chart, int32_t& Group, int32_t& Series, int32_t& Point) {
    if (!Chart) return;
    const chart::ChartAreaPart& area = Chart->ChartArea();
    const chart::Marker& mx = area.Markers("X");
    if (!mx.IsShowing()) return;
    const chart::Marker& my = area.Markers("Y");
    Group = mx.ChartGroup();
    const chart::ChartGroup& g = Chart->ChartGroups(Group);
    long px = 0, py = 0;
    // The markers hold data values while the nearest-point search takes pixels, so their crossing
    // is converted first. The search then looks only in the group that the X marker belongs to.
    g.DataCoordToCoord(mx.Value(), my.Value(), px, py);
    long s = 0, p = 0, d = 0;
    // A hidden Y line must not influence the choice, so the search then goes by X alone.
    g.CoordToDataIndex(static_cast<int>(px), static_cast<int>(py),
                       my.IsShowing() ? chart::focus::XY : chart::focus::X, s, p, d);
    Series = static_cast<int32_t>(s);
    Point = static_cast<int32_t>(p);
}

bool ClearMarkers(chart::Chart* Chart) {
    if (!Chart) throw RuntimeError(vberr::ObjectVarNotSet);
    Chart->ChartArea().Markers("X").SetIsShowing(false);
    Chart->ChartArea().Markers("Y").SetIsShowing(false);
    return true;
}

void ShowMarkers(chart::Chart* Chart, double X, double Y, int32_t Group, bool ShowY) {
    for (const char* name : {"X", "Y"}) {
        chart::Marker& m = Chart->ChartArea().Markers(name);
        m.SetChartGroup(Group);
        m.SetValue(name[0] == 'X' ? X : Y);
        // The Y line has received its value even when it stays hidden; ChartMarkerPoint reads that
        // value for its pixel conversion either way.
        m.SetIsShowing(name[0] == 'X' || ShowY);
    }
}

// ---- point labels ---------------------------------------------------------------------------

void AddChartLabel(chart::Chart* Chart, int32_t& Group, int32_t& Series, int32_t& Point) {
    if (!Chart) return;
    try {
        // The arguments are references, so a point found under the markers is also handed back to
        // the caller.
        if (NoPoint(Group, Series, Point)) ChartMarkerPoint(Chart, Group, Series, Point);
        if (NoPoint(Group, Series, Point)) return;
        chart::ChartLabelCollection& labels = Chart->ChartLabels();
        int index = FindLabel(*Chart, Group, Series, Point);

        // Declared in the try block so the dialog is unloaded before a failure is shown.
        std::unique_ptr<SetChartLabelDialog> dialog = chartServices().LoadSetChartLabel();
        if (!dialog) throw RuntimeError(vberr::ObjectVarNotSet);
        const bool created = index == 0;
        // The dialog works on a label that exists, so a new one is added and attached to the point
        // before it opens, and has to be taken out again on Cancel.
        if (created) {
            chart::ChartLabel& added = labels.Add();
            // The count after Add serves as the new label's position, both for fetching it below
            // and for removing it on Cancel.
            index = labels.Count();
            added.SetAttachMethod(chart::attach::DataIndex);
            added.SetAttachDataIndex({Group, Series, Point});
            added.SetText("New Label");
            added.SetIsConnected(true);
        }
        chart::ChartLabel& label = labels.Item(index);
        dialog->ShowSetChartLabel(label);
        if (dialog->Cancelled()) {
            // A new label goes again; an existing one keeps the dialog's live edits.
            if (created) labels.Remove(index);
        } else {
            label.SetText(dialog->Text());
            label.SetFont(dialog->DisplayFont());
            label.SetAnchor(dialog->Anchor());
            label.SetOffset(dialog->Offset());
            label.SetIsConnected(dialog->IsConnected());
            // The one setting not read from the dialog: confirming a label also makes a hidden one
            // visible.
            label.SetIsShowing(true);
        }
    } catch (...) {
        ReportCurrentError();
    }
}

void RemoveChartLabel(chart::Chart* Chart, int32_t& Group, int32_t& Series, int32_t& Point) {
    if (!Chart) return;
    try {
        if (NoPoint(Group, Series, Point)) ChartMarkerPoint(Chart, Group, Series, Point);
        if (NoPoint(Group, Series, Point)) return;
        int index = FindLabel(*Chart, Group, Series, Point);
        // Position 0 is FindLabel's answer for no label. One call takes away one label, so a
        // second one on the same point stays until the next call.
        if (index > 0) Chart->ChartLabels().Remove(index);
        else ui::prompts().Beep();
    } catch (...) {
        ReportCurrentError();
    }
}

// ---- plot type ------------------------------------------------------------------------------

int32_t ChartType(chart::Chart* Chart) {
    if (!Chart) return 0;
    try {
        const chart::ChartGroup& g = Chart->ChartGroups(1);
        switch (g.ChartType()) {
        // Plots and areas keep stacking in a separate flag, while stacked bars are a chart type of
        // their own.
        case chart::charttype::Plot: return g.IsStacked() ? plottype::StackedPlot : plottype::Plot;
        case chart::charttype::Area: return g.IsStacked() ? plottype::StackedArea : plottype::Area;
        case chart::charttype::Bar: return plottype::Bar;
        case chart::charttype::StackingBar: return plottype::StackedBar;
        case chart::charttype::Pie: return plottype::Pie;
        // A type without a code of its own reads as Plot, so writing the code back would turn such
        // a chart into a plain plot.
        default: return plottype::Plot;
        }
    } catch (...) {
        ReportCurrentError();
        return 0;
    }
}

void ChartType(chart::Chart* Chart, int32_t Code) {
    if (!Chart) return;
    struct Entry {
        int type;
        int stacking;  // -1 leaves the flag as it is
    };
    // The plottype code is the index, so the rows must stay in the order of those constants: code
    // 4 picks the fifth row, an area with stacking on. The range check below keeps other codes
    // from reading past the seven rows.
    static constexpr Entry table[] = {
        {chart::charttype::Plot, 0},        {chart::charttype::Area, 0},
        {chart::charttype::Bar, 0},         {chart::charttype::Plot, 1},
        {chart::charttype::Area, 1},        {chart::charttype::StackingBar, -1},
        {chart::charttype::Pie, -1},
    };
    if (Code < 0 || Code >= static_cast<int32_t>(std::size(table))) return;
    try {
        const Entry& e = table[Code];
        Chart->ChartGroups(1).SetChartType(e.type);
        Chart->ChartGroups(2).SetChartType(e.type);
        if (e.stacking >= 0) {
            Chart->ChartGroups(1).SetIsStacked(e.stacking == 1);
            Chart->ChartGroups(2).SetIsStacked(e.stacking == 1);
        }
    } catch (...) {
        ReportCurrentError();
    }
}

// ---- axis presets ---------------------------------------------------------------------------

void PresetAxisRange(chart::Chart* Chart, const Variant& Axis, int32_t Preset, double& Min, double& Max) {
    if (!Chart) return;
    try {
        const chart::ChartAreaPart& area = Chart->ChartArea();
        // Text is passed on as an axis name, so "2" in a string is not treated as axis number 2.
        const chart::Axis& axis = Axis.IsString() ? area.Axes(Axis.RawString()) : area.Axes(CLng(Axis));
        const double a = axis.DataMin(), b = axis.DataMax();
        // The range now on the axis. Only the expand and contract presets start from it; the
        // others use the data limits above.
        const double c = axis.Min(), d = axis.Max();
        switch (Preset) {
        case preset::DataRange:
            Min = a;
            Max = b;
            break;
        case preset::RoundedDataRange:
            // Halves to the even whole number, as the default rounding mode does.
            Min = std::nearbyint(a);
            // In that mode 2.5 becomes 2 and 3.5 becomes 4.
            Max = std::nearbyint(b);
            break;
        case preset::FromZero:
            Min = 0;
            Max = b;
            break;
        case preset::Expand5:
            // A range of 0 to 100 becomes -5 to 105. The width is taken from the current range, so
            // repeated use keeps widening it.
            Min = c - (d - c) * 0.05;
            Max = d + (d - c) * 0.05;
            break;
        case preset::Contract5:
            // A range of 0 to 100 becomes 5 to 95. This does not exactly undo an expansion: -5 to
            // 105 is 110 wide and contracts to 0.5 to 99.5.
            Min = c + (d - c) * 0.05;
            Max = d - (d - c) * 0.05;
            break;
        case preset::Last24Hours:
        case preset::Last48Hours:
        case preset::Last7Days:
        case preset::Last30Days: {
            const chart::TimeScalePart& scale = axis.TimeScale();
            // One unit before the end, so data ending at midnight shows the day before it.
            const double last = scale.ValueToDate(b - 1);
            // The whole part of a date is its day and the fraction its time, so this is the
            // midnight that begins the last day with data.
            double day = std::trunc(last);
            static constexpr int32_t daysBack[] = {0, 1, 6, 29};
            // The four presets must stay consecutive for this index. Last7Days is 8, so 8 - 6 = 2
            // picks 6: the last day and the six before it. The range therefore starts at a
            // midnight and Last24Hours covers the last day only, not a full 24 hours back from the
            // end.
            const int32_t back = daysBack[Preset - preset::Last24Hours];
            if (back > 0) day = modDate::DateAddEx("d", -back, day);
            Min = scale.DateToValue(day);
            Max = b;
            break;
        }
        default: break;
        }
    } catch (const RuntimeError& e) {
        // These two errors pass without a message, and others are shown. Whatever fails does so
        // before the first assignment, so Min and Max keep their values.
        if (e.Number() == 438 || e.Number() == vberr::ObjectVarNotSet) return;
        ReportCurrentError();
    } catch (...) {
        ReportCurrentError();
    }
}

// ---- series summary -------------------------------------------------------------------------

namespace {

constexpr const char* kCrLf = "\r\n";

// The profile key at the front of a series label: the text before the first
// ":" (or the whole label), without surrounding spaces.
std::string KeyOfSeriesLabel(const std::string& label) {
    // " P1 : Demand" gives "P1". Only spaces are trimmed, not tabs.
    std::string key = label.substr(0, label.find(':'));
    const size_t first = key.find_first_not_of(' ');
    // A label such as " : kW" has nothing before the colon. Without this test substr would start
    // at npos and throw std::out_of_range.
    if (first == std::string::npos) return {};
    return key.substr(first, key.find_last_not_of(' ') - first + 1);
}

// Seconds between two X values of a time axis. Views count seconds; an axis
// in other units is converted through its dates, so a total stays right there too.
double StepSeconds(const chart::TimeScalePart& scale, double x1, double x2) {
    if (scale.Unit() == chart::timeunit::Seconds) return x2 - x1;
    // Dates count in days of 86400 seconds. Subtracting two large day numbers leaves a small
    // error, which rounding to milliseconds removes, so a quarter of an hour comes out as 900.
    const double seconds = (scale.ValueToDate(x2) - scale.ValueToDate(x1)) * 86400.0;
    return std::round(seconds * 1000.0) / 1000.0;
}

std::string Number(double v, int32_t digits) {
    return modFormatting::FormatNumberText(Variant(v), digits, -2, -2, -2, modFormatting::kMissingValue, "");
}

std::string Percent(double v) {
    return modFormatting::FormatPercentText(Variant(v), -1, -2, -2, -2, modFormatting::kMissingValue, "");
}

std::string SummaryText(const chart::Chart& c, int32_t group, int32_t series) {
    constexpr double missing = MISSING_VALUE;
    const chart::ChartGroup& g = c.ChartGroups(group);
    const chart::ChartAreaPart& area = c.ChartArea();

    // The start of the series label is the link from the plotted series to its profile, so labels
    // must begin with the profile's key.
    const std::string key = KeyOfSeriesLabel(g.SeriesLabels().Item(series).Text());
    // The set is returned by value; this local keeps it alive while the reference taken from it is
    // in use.
    const ProfileSet profiles = chartServices().Profiles();
    const clsLoadshapeRef& profile = profiles.Item(key);
    clsUnitRef unit = profile->Units();
    if (!unit) throw RuntimeError(vberr::ObjectVarNotSet);

    std::string demandLabel = unit->DemandUnit, consumptionLabel = unit->ConsumptionUnit;
    // 0 means that no total can be worked out, and the total line is then left out.
    double factor = 0;
    // Group 1 is measured on axis 2 (Y) and group 2 on axis 3 (Y2).
    const chart::Axis& yAxis = area.Axes(group == 1 ? 2 : 3);
    const std::string& title = yAxis.Title().Text();
    // The title is searched for inside the unit texts, not the other way round. An empty title is
    // found in any text, so an untitled axis keeps the profile's units.
    if (unit->DemandUnit.find(title) == std::string::npos &&
        unit->ConsumptionUnit.find(title) == std::string::npos) {
        // The plot shows something other than the profile's own units (normalised, say).
        demandLabel = consumptionLabel = title;
        // The total is then the plain sum, unless the sample-rate step below replaces the factor.
        factor = 1;
    }

    const chart::Axis& xAxis = area.Axes(1);
    const double xMin = xAxis.Min(), xMax = xAxis.Max();
    const double yMin = yAxis.Min(), yMax = yAxis.Max();
    const bool timeLabels = xAxis.AnnotationMethod() == chart::annotation::TimeLabels;
    const chart::TimeScalePart& scale = xAxis.TimeScale();

    const std::vector<double>& xs = g.Data().XValues(series);  // series 1's in the array layout
    const std::vector<double>& ys = g.Data().YValues(series);
    const size_t n = ys.size();
    // The X list can be shorter than the Y list, and this keeps the loop from reading past its
    // end.
    auto xAt = [&xs](size_t i) { return i < xs.size() ? xs[i] : chart::Hole; };

    if (unit->DemandSampleRate != 0) {
        if (c.Name() == "chtRaw") {
            // The factor turns a sum of demand samples into consumption. With rates of 900 and
            // 3600 each sample counts 0.25, so four samples of 10 add up to 10. The cast keeps the
            // fraction even if both rates are whole numbers.
            factor = static_cast<double>(profile->SampleRate()) / unit->DemandSampleRate;
        } else if (timeLabels && n > 1) {
            // Other charts may plot points at another spacing than the profile's, so the step is
            // measured between the first two points and taken to hold for the whole series.
            factor = Checked(StepSeconds(scale, xAt(0), xAt(1)) / unit->DemandSampleRate);
        }
    }

    std::string text = modLoadshape::ProfileLabel(*profile, true) + kCrLf + kCrLf;
    if (timeLabels) {
        const double from = scale.ValueToDate(xMin), to = scale.ValueToDate(xMax);
        if (scale.Unit() == chart::timeunit::Seconds) {
            text += "Displaying: " + modFormatting::FormatDateTimeText(Variant::Date(from), 0, 0, "") + " to " +
                    modFormatting::FormatDateTimeText(Variant::Date(to), 0, 0, "") + kCrLf;
        } else {
            text += "Displaying: " + scale.FormatDate(from, scale.Format()) + " thru " +
                    scale.FormatDate(to, scale.Format()) + kCrLf;
        }
        text += "Range: " + modDate::DurationText(from, to) + kCrLf;
    }

    double count = 0, missingCount = 0, sum = 0;
    // The two start at opposite extremes, so the first value counted replaces both.
    double minValue = missing, maxValue = -missing;
    for (size_t i = 0; i < n; ++i) {
        const double x = xAt(i);
        // Written as a negated test so that a NaN position is skipped too.
        if (!(xMin <= x && x <= xMax)) continue;
        const double y = ys[i];
        // This test comes before the Y range, so a missing value counts whenever its X is
        // displayed. A real value outside the Y range counts neither as a point nor as missing.
        if (y == missing) {
            missingCount += 1;
        } else if (yMin <= y && y <= yMax) {
            sum += y;
            count += 1;
            if (y < minValue) minValue = y;
            if (y > maxValue) maxValue = y;
        }
    }
    // Large finite values can still add up to infinity; this stops before the average and total
    // are built on it.
    Checked(sum);

    const double average = count > 0 ? sum / count : missing;
    // Three values and one missing give 1 / 4 = 0.25. With no points on display the test avoids 0
    // / 0 and yields the missing value.
    const double percentMissing = count + missingCount > 0 ? missingCount / (count + missingCount) : missing;
    const double total = unit->IsConsumable && factor != 0 ? Checked(factor * sum) : missing;

    text += "Number of Points: " + Number(count + missingCount, 0) + kCrLf;
    text += "Number Missing: " + Number(missingCount, 0) + " (" + Percent(percentMissing) + ")" + kCrLf;
    text += kCrLf;
    text += "Minimum Value: " + Number(minValue, -1) + demandLabel + kCrLf;
    text += "Maximum Value: " + Number(maxValue, -1) + demandLabel + kCrLf;
    text += "Average Value: " + Number(average, -1) + demandLabel + kCrLf;
    if (total != missing) text += "Total: " + Number(total, -1) + consumptionLabel + kCrLf;
    return text;
}

}  // namespace

void ShowSeriesSummary(chart::Chart* Chart, int32_t& Group, int32_t& Series, int32_t& Point) {
    if (!Chart) return;
    try {
        if (NoPoint(Group, Series, Point)) ChartMarkerPoint(Chart, Group, Series, Point);
        if (NoPoint(Group, Series, Point)) return;
        // The text is complete before the window opens, so a failure shows the error alone.
        const std::string text = SummaryText(*Chart, Group, Series);
        // Style 3 sets both bits, offering printing as well as saving.
        chartServices().InfoBox(text, 3, "Series Summary...");
    } catch (...) {
        ReportCurrentError();
    }
}

namespace {
// The decimals that write `step` and its multiples exactly (0.25 needs 2).
int decimalsOf(double step) {
    int d = 0;
    // 0.25 goes to 2.5 and then 25, so d ends at 2. The tolerance grows with the scaled number, so
    // binary noise in a step like 0.1 adds no decimals and an endless one like 1/3 stops well
    // before 15.
    for (double scaled = step; d < 15 && std::fabs(scaled - std::round(scaled)) > 1e-6 * std::max(1.0, scaled); ++d)
        scaled *= 10;
    return d;
}
}  // namespace

namespace {
// No "-0" or 1e-17 at the origin, and no spacing that is none.
void settle(double& value, double& step) {
    // The negated comparison also catches NaN. A step of 0 is how the functions below recognise
    // that there is no spacing.
    if (!(step > 0) || !std::isfinite(step)) step = 0;
    // With ticks 0.1 apart, anything nearer to zero than 1e-10 is rounding noise. A negative zero
    // passes this test as well and loses its sign.
    if (step > 0 && std::fabs(value) < step * 1e-9) value = 0;
}
// The first magnitude too long to write out.
constexpr double Unbounded = 1e9;
// 1.50E+100 with `decimals` in the mantissa.
std::string exponentForm(double value, int decimals) {
    // Two decimals build the format "0.00E+00". With none the point is left out, so the mantissa
    // does not end in a bare one.
    return Format(Variant(value), (decimals > 0 ? "0." + std::string(static_cast<size_t>(decimals), '0') : "0") + "E+00");
}
// An amount of money around its number text, in the regional order.
std::string currencyForm(double value, const std::string& number) {
    const Locale& loc = Locale::Current();
    // A no-break space in UTF-8, so the symbol and the amount are not split over two lines.
    const std::string space = loc.currencySpace ? "\xC2\xA0" : "";
    const std::string body = loc.currencyPrefix ? loc.currencySymbol + space + number : number + space + loc.currencySymbol;
    // The number text must come without a sign, because the minus goes in front of everything, as
    // in -$1.50E+12. Both callers pass the absolute value.
    return value < 0 ? loc.minusSign + body : body;
}
// The exponent form (1.50E+100) where the range is too large or too fine to
// write out, its mantissa telling ticks apart; empty where the plain form fits.
std::string exponentText(double value, double step, int32_t digits) {
    const double size = std::max(std::fabs(value), step);
    // Zero is sent to the plain form on any scale, which also keeps it away from the logarithm
    // below.
    if (value == 0 || !std::isfinite(value) || !(size >= Unbounded || (step > 0 && step < 1e-6))) return {};
    // As many decimals as the value's magnitude exceeds the spacing's.
    auto magnitude = [](double x) { return static_cast<int>(std::floor(std::log10(x) + 1e-12)); };
    // For 1.5E+12 with ticks 1E+11 apart the magnitudes are 12 and 11, so one decimal is enough.
    // The small addition inside the logarithm keeps an exact power of ten from being rounded down
    // to the magnitude below.
    const int own = magnitude(std::fabs(value));
    const int apart = step > 0 ? magnitude(step) : own;
    int d = std::clamp(own - apart, 0, 3);
    if (digits >= 0) d = std::min(d, static_cast<int>(digits));
    return exponentForm(value, d);
}
// The decimals of the plain form, at most `digits` of them (below 0 no limit).
int plainDecimals(double step, int32_t digits, int least = 0) {
    // Without a spacing there is nothing to derive decimals from, so two are used.
    int d = step > 0 ? decimalsOf(step) : 2;
    // The minimum applies only to fractional steps: with a minimum of 2, a step of 0.5 gets two
    // decimals and a step of 5 none. The caller's limit is applied last and can go below the
    // minimum.
    if (d > 0) d = std::max(d, least);
    return digits >= 0 ? std::min(d, static_cast<int>(digits)) : d;
}
}  // namespace

std::string AxisValueText(double value, double step, int32_t digits) {
    // Must come first, since the steps below expect a spacing that is either positive and finite
    // or 0.
    settle(value, step);
    std::string text = exponentText(value, step, digits);
    return text.empty() ? Locale::Current().FormatNumber(value, plainDecimals(step, digits), -2, 0, 0) : text;
}

std::string AxisCurrencyText(double value, double step, int32_t digits) {
    settle(value, step);
    const Locale& loc = Locale::Current();
    // Built from the absolute value because currencyForm places the sign; the plain form below
    // takes the signed value.
    const std::string number = exponentText(std::fabs(value), step, digits);
    // Cents wherever the ticks fall within a unit.
    if (number.empty()) return loc.FormatCurrency(value, plainDecimals(step, digits, loc.currencyDigits), -2, 0, -2);
    return currencyForm(value, number);
}

std::string BoundedValueText(double value, ValueForm form, int32_t digits, int32_t leading, int32_t parens,
                             int32_t group) {
    // The sign is ignored, so the negative of the no-data value is blank as well.
    if (std::fabs(value) == modFormatting::kMissingValue) return {};
    // A percentage is judged by the number the user sees: 20000000 shows as 2000000000 percent and
    // so needs the exponent form, 2.00E+09%. The plain form is still given the unscaled value.
    const double shown = form == ValueForm::Percent ? value * 100 : value;
    // Infinities and NaN are left to the ordinary text functions and not put in exponent form.
    if (!std::isfinite(shown) || std::fabs(shown) < Unbounded) {
        switch (form) {
        case ValueForm::Currency:
            return modFormatting::FormatCurrencyText(Variant(value), digits, leading, parens, group);
        case ValueForm::Percent:
            return modFormatting::FormatPercentText(Variant(value), digits, leading, parens, group);
        case ValueForm::Number: break;
        }
        return modFormatting::FormatNumberText(Variant(value), digits, leading, parens, group);
    }
    // The user's decimals in the mantissa, as many as an axis label may have.
    const int decimals = digits < 0 ? 2 : std::min(static_cast<int>(digits), 3);
    switch (form) {
    case ValueForm::Currency: return currencyForm(value, exponentForm(std::fabs(value), decimals));
    case ValueForm::Percent: return exponentForm(shown, decimals) + "%";
    case ValueForm::Number: break;
    }
    return exponentForm(value, decimals);
}

void UseRangeLabels(chart::Axis& Axis) {
    // The axis owns the function, so it outlives every call.
    const chart::Axis* axis = &Axis;
    // The function holds this axis's address, so it suits this axis object only. The setting and
    // the number format are read at each call, so later changes show the next time labels are
    // made, without setting the function again.
    Axis.SetLabelFormat([axis](double value, double step) {
        const int32_t digits = analysisSettings().DisplayDigits;
        if (axis->NumberFormat() == chart::numberformat::Currency) return AxisCurrencyText(value, step, digits);
        if (axis->NumberFormat() != chart::numberformat::Percent) return AxisValueText(value, step, digits);
        // A precision of 0 counts as set and gives whole percentages; only a negative one falls
        // back to the display setting.
        const int32_t precision = axis->Precision() >= 0 ? axis->Precision() : digits;
        // Value and spacing are scaled together so that the decimals fit the percentages: 0.25
        // with ticks 0.05 apart becomes 25 with ticks 5 apart, giving "25%".
        return AxisValueText(value * 100, step * 100, precision) + "%";
    });
}

void ValueAxis(chart::Axis& Axis, bool Percent, bool Currency) {
    Axis.SetAnnotationMethod(chart::annotation::Values);
    // Percent wins when both flags are set.
    Axis.SetNumberFormat(Percent    ? chart::numberformat::Percent
                         : Currency ? chart::numberformat::Currency
                                    : chart::numberformat::General);
    // The label function reads this precision on percent axes only; the other forms follow the
    // display setting.
    Axis.SetPrecision(Percent ? 0 : -1);
    UseRangeLabels(Axis);
}

}  // namespace modChart
