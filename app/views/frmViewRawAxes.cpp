// The raw view's axes: their ranges, the date header, the scroll bars' ranges and the marker lines.
#include "app/views/frmViewRaw.h"

#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>

#include "app/chart/modChart.h"
#include "app/core/modFormatting.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modNumeric.h"
#include "app/views/frmViewFrame.h"
#include "app/views/frmViewRawTime.h"
#include "platform/chart/Chart2D.h"

namespace {

using rawview::OneDay;
constexpr double Tolerance = 1e-8;

// Lets SetAxes treat ranges that differ only by rounding as unchanged.
bool approx(double a, double b) { return modNumeric::ApproxEqual(a, b, Tolerance); }
// The OLE date of an X axis value, and the day (midnight) that holds it.
double dateOf(double v) { return frmViewRaw::BaseDate + v / OneDay; }
// Counts days from BaseDate and rounds down before it as well: 90000 seconds is day 1, and -1
// second is day -1.
double dayOf(double v) { return std::floor(v / OneDay); }

// Compares as double before the cast, because converting a double outside the int32_t range is
// undefined.
int32_t clampInt(double v, int32_t lo, int32_t hi) {
    if (v <= lo) return lo;
    if (v >= hi) return hi;
    return static_cast<int32_t>(v);
}

}  // namespace

// ---------------------------------------------------------------- axes

void frmViewRaw::UpdateAxes() {
    const long count = modMain::Document().Profiles.Count();
    const bool parametric = modMain::ParametricPlot();
    // The last plot kind and profile count are remembered. If either differs, the old X range no
    // longer fits what is plotted.
    const bool xChanged = parametric != axesParametric_ || count != axesCount_;
    // A disabled Y bar means the full height was showing, so Y follows the data again. An enabled
    // one means a zoomed range, which is kept.
    const bool yChanged = xChanged || !scrRawY->isEnabled();
    axesCount_ = count;
    axesParametric_ = parametric;
    if (count == 0) {
        // No series: nothing for the ranges to follow, and no dates to name.
        chtRaw->Header().SetText("");
        scrRawX->setEnabled(false);
        scrRawY->setEnabled(false);
        zoomStack_.clear();
        return;
    }
    // Axes are bits: 7 is X, Y and Y2, while 6 leaves X alone. The last case passes equal pairs,
    // which keep the ranges but still send X through the rounding in SetAxes. None of the three is
    // saved for undo.
    if (xChanged)
        Autoscale(7, false);
    else if (yChanged)
        Autoscale(6, false);
    else
        SetAxes(0, 0, 0, 0, 0, 0, false, true);
}

void frmViewRaw::SetAxes(double XMin, double XMax, double YMin, double YMax, double Y2Min, double Y2Max,
                         bool SaveOldValues, bool ClampToData) {
    chart::Chart2D& c = *chtRaw;
    if (c.ChartGroups(1).Data().NumSeries() == 0 && c.ChartGroups(2).Data().NumSeries() == 0) return;
    // Read before batching starts, so a caller that already batches its own changes finds the
    // chart still batched afterwards.
    const bool batched = c.IsBatched();
    SuppressEvents = true;
    viewframe::Reported("frmViewRaw.SetAxes", [&] {
        // Being a destructor, this also runs when a step below throws, so the chart does not stay
        // batched nor the events suppressed.
        struct Restore {
            chart::Chart2D& c;
            bool b;
            bool& s;
            ~Restore() {
                c.SetIsBatched(b);
                s = false;
            }
        } restore{c, batched, SuppressEvents};
        chart::Axis& ax = c.ChartArea().Axes(1);
        chart::Axis& ay = c.ChartArea().Axes(2);
        chart::Axis& ay2 = c.ChartArea().Axes(3);
        const std::array<double, 4> old{ax.Min(), ax.Max(), ay.Min(), ay.Max()};
        c.SetIsBatched(true);
        const bool parametric = modMain::ParametricPlot();
        // The finest sample interval among the visible profiles, at most an hour: 900 and 3600
        // give 900. Short X ranges snap to it.
        int32_t rate = 3600;
        for (const auto& p : modMain::VisibleProfiles())
            if (p->SampleRate() > 0) rate = std::min(rate, p->SampleRate());
        bool changed = false;
        // Applies lo..hi to an axis when it differs from what the axis shows.
        auto apply = [&](chart::Axis& a, double lo, double hi, double dataLo, double dataHi) {
            // Tests the range as asked for, before it is fitted to the data. An empty range is
            // refused, and true means the axis was set.
            if ((!approx(lo, a.Min()) || !approx(hi, a.Max())) && !approx(lo, hi)) {
                if (ClampToData && dataHi > dataLo) modNumeric::FitRange(lo, hi, dataLo, dataHi);
                a.SetMin(lo);
                a.SetMax(hi);
                return true;
            }
            return false;
        };

        // X
        double lo = XMin != XMax ? std::min(XMin, XMax) : ax.Min();
        double hi = XMin != XMax ? std::max(XMin, XMax) : ax.Max();
        double dataLo = ax.DataMin(), dataHi = ax.DataMax();
        if (!parametric) {
            const double rawLo = dataLo, rawHi = dataHi;
            dataLo = dayOf(rawLo) * OneDay;
            // One second is taken off so that data ending exactly at midnight adds no extra day:
            // 86400 stays 86400, while 90000 becomes 172800.
            dataHi = (dayOf(rawHi - 1) + 1) * OneDay;
            // A bound equal to the data's own edge widens to the full day. Rounding to the nearest
            // midnight could cut data off: a start at 18:00 would move to the next day.
            if (lo == rawLo) lo = dataLo;
            if (hi == rawHi) hi = dataHi;
            // Under 23 hours, and only when the axis already shows a day or less, bounds snap to
            // samples: at 900 seconds, 4000 becomes 3600. Otherwise they snap to midnights.
            if (hi - lo < 82800 && ax.Max() - ax.Min() <= OneDay) {
                lo = std::nearbyint(lo / rate) * rate;
                hi = std::nearbyint(hi / rate) * rate;
            } else {
                // The nearest midnight; noon and later go to the next one.
                lo = std::floor((lo + OneDay / 2) / OneDay) * OneDay;
                // Two bounds close together can reach the same midnight, as 100000 and 110000 both
                // give 86400. apply then leaves the axis alone.
                hi = std::floor((hi + OneDay / 2) / OneDay) * OneDay;
            }
        }
        changed = apply(ax, lo, hi, dataLo, dataHi);
        // Read back from the axis, because apply fits its own copies of the bounds.
        lo = ax.Min();
        hi = ax.Max();
        if (changed) {
            SetHeader(lo, hi);
            SetScrollX(lo, hi, dataLo, dataHi);
            if (!parametric) {
                // Sends out the selected profile's sample at the new left edge. A parametric X
                // axis holds values, not times, so it has no date to look up.
                if (clsLoadshapeRef sel = modMain::SelectedProfile())
                    modMain::BroadcastSelectPoints(*sel, sel->SampleNum(dateOf(lo), false), 0, this);
            }
        }

        // Y, and the proportion Y2 keeps to it
        const double ySpan = ay.Max() - ay.Min(), y2Span = ay2.Max() - ay2.Min();
        // Has to be taken before Y changes. With Y at 0..100 and Y2 at 0..50 the ratio is 0.5 and
        // the offset 0, so moving Y to 20..60 moves Y2 to 10..30. A zero or infinite span gives no
        // proportion, and Y2 then stays.
        const bool proportional = ySpan != 0 && std::isfinite(ySpan) && std::isfinite(y2Span);
        const double ratio = proportional ? y2Span / ySpan : 0;
        const double offset = proportional ? ay2.Min() - ay.Min() * ratio : 0;
        lo = YMin != YMax ? std::min(YMin, YMax) : ay.Min();
        hi = YMin != YMax ? std::max(YMin, YMax) : ay.Max();
        if (apply(ay, lo, hi, ay.DataMin(), ay.DataMax())) changed = true;
        lo = ay.Min();
        hi = ay.Max();
        // Also runs when only X changed, since changed carries over from above.
        if (changed) SetScrollY(lo, hi, ay.DataMin(), ay.DataMax());

        // Y2
        if (Y2Min != Y2Max) {
            // Bounds given for Y2 win over the proportion.
            apply(ay2, std::min(Y2Min, Y2Max), std::max(Y2Min, Y2Max), ay2.DataMin(), ay2.DataMax());
        } else if (proportional) {
            apply(ay2, lo * ratio + offset, hi * ratio + offset, ay2.DataMin(), ay2.DataMax());
        }
        // One entry per call, holding the X and Y ranges from before it. A change of Y2 alone is
        // not saved.
        if (SaveOldValues && changed) zoomStack_.push_back(old);
    });
}

void frmViewRaw::SetHeader(double lo, double hi) {
    const ProfileDocument& doc = modMain::Document();
    std::string text;
    if (doc.Profiles.Empty()) {
        text = "";
    } else if (modMain::ParametricPlot()) {
        // Built from the axis titles, so these must be up to date before the header is set.
        text = chtRaw->ChartArea().Axes(2).Title().Text() + " vs " + chtRaw->ChartArea().Axes(1).Title().Text();
    } else {
        // The end is exclusive: 0 to 86400 is the single day 1 January 1980, not two days.
        const double d1 = BaseDate + dayOf(lo), d2 = BaseDate + dayOf(hi - 1);
        auto f = [](double d, const char* format) {
            return modFormatting::FormatAnyText(Variant::Date(d), format, 1, 1);
        };
        // Takes year and month from formatted text: "198001" gives 1980 and 1.
        auto ymd = [](double d, int& y, int& m) {
            const std::string s = modFormatting::FormatAnyText(Variant::Date(d), "yyyymm", 1, 1);
            y = std::stoi(s.substr(0, 4));
            m = std::stoi(s.substr(4, 2));
        };
        int y1, m1, y2, m2;
        ymd(d1, y1, m1);
        ymd(d2, y2, m2);
        // Parts shared by both dates are written once. From 0 to 604800 the days are 1 and 7
        // January, giving "January 1 - 7, 1980".
        if (d1 == d2)
            text = modFormatting::FormatDateTimeText(Variant::Date(d1), 1);
        else if (y1 == y2 && m1 == m2)
            text = f(d1, "MMMM d - ") + f(d2, "d, yyyy");
        else if (y1 == y2)
            text = f(d1, "MMMM d - ") + f(d2, "MMMM d, yyyy");
        else
            text = f(d1, "MMMM d, yyyy - ") + f(d2, "MMMM d, yyyy");
    }
    chtRaw->Header().SetText(text);
}

void frmViewRaw::SetScrollX(double A, double B, double D0, double D1) {
    const double S = B - A, L = D1 - D0;
    // Nothing to scroll when the window covers all the data. Written as a negation, the test also
    // catches spans that are not numbers.
    if (!(S < L)) {
        scrRawX->setEnabled(false);
        return;
    }
    int32_t large, small, mn, mx, value;
    if (!modMain::ParametricPlot()) {
        // On a time axis the bar counts whole days: 7 days shown of days 0 to 30 give a page of 7
        // and positions 0 to 23.
        large = clampInt(std::floor(S / OneDay), 1, INT32_MAX);
        small = 1;
        mn = clampInt(dayOf(D0), INT32_MIN, INT32_MAX);
        mx = clampInt(dayOf(D1) - large, INT32_MIN, INT32_MAX);
        value = mn >= mx ? mn : clampInt(dayOf(A), mn, mx);
    } else {
        // Values have no natural step, so the data range is mapped to 0..32767. A window of a
        // quarter gives a page of 8192 and a highest position of 24575.
        large = clampInt(std::nearbyint(S / L * 32767), 1, 32767);
        small = std::clamp(large / 10, 1, 32767);
        mn = 0;
        mx = 32767 - large;
        value = clampInt(std::nearbyint((A - D0) / L * 32767), mn, mx);
    }
    scrRawX->setEnabled(true);
    // The range has to be set before the value, because Qt clamps a value to the range in force.
    scrRawX->setRange(mn, std::max(mn, mx));
    scrRawX->setPageStep(large);
    scrRawX->setSingleStep(small);
    scrRawX->setValue(value);
}

void frmViewRaw::SetScrollY(double A, double B, double D0, double D1) {
    const double S = B - A, L = D1 - D0;
    if (!(S < L)) {
        scrRawY->setEnabled(false);
        return;
    }
    // A window of a tenth gives a page of 3277, a highest position of 29490 and a single step of
    // 327. Position 0 is the low end of the data.
    const int32_t large = clampInt(std::nearbyint(S / L * 32767), 1, 32767);
    scrRawY->setRange(0, 32767 - large);
    scrRawY->setPageStep(large);
    scrRawY->setSingleStep(std::clamp(large / 10, 1, 32767));
    scrRawY->setValue(clampInt(std::nearbyint((A - D0) / L * 32767), 0, 32767 - large));
    scrRawY->setEnabled(true);
}

void frmViewRaw::UpdateMarkers(double X, double Y, int32_t Group) {
    modChart::ShowMarkers(chtRaw, X, Y, Group, trackingFocus_ == 3);
}
