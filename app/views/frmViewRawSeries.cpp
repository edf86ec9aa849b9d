// The raw view's chart series: one per profile, their data, labels, display and axis titles.
#include "app/views/frmViewRaw.h"

#include <optional>

#include "app/chart/modChart.h"
#include "app/core/modFormatting.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/model/modLoadshape.h"
#include "app/model/modNumeric.h"
#include "app/views/frmViewFrame.h"
#include "app/views/frmViewRawTime.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/Toolbar.h"

namespace {

using modFormatting::kMissingValue;
using rawview::timeText;

}  // namespace

// ---------------------------------------------------------------- series

void frmViewRaw::UpdateData(const ProfileSet& Loadshapes) {
    // Held in an optional so that restore can end the progress display itself, before an exception
    // travels on to Reported.
    std::optional<modMain::ProgressScope> progress(std::in_place, this, "Plotting...");
    const bool batched = chtRaw->IsBatched();
    const bool redraw = flxSummary->Redraw();
    // Runs on both the normal and the failing path, putting back the batch and redraw states found
    // on entry, so a caller that had already batched the chart stays batched.
    auto restore = [&] {
        chtRaw->SetIsBatched(batched);
        flxSummary->setRedraw(redraw);
        progress.reset();
    };
    viewframe::Reported("frmViewRaw.UpdateData", [&] {
        try {
            chtRaw->SetIsBatched(true);
            flxSummary->setRedraw(false);
            // A copy, because SetSeriesLabels may replace the set with the whole document.
            ProfileSet work = Loadshapes;
            // The order matters. Labels decide which series a profile has, SetupChart sizes the
            // data from the label count, and only then can UpdateProfile find a series to fill.
            // Display state, titles and axes follow, as they read what was filled.
            SetSeriesLabels(work);
            SetupChart();
            viewframe::PlotEach(work, [&](const clsLoadshape& p) {
                UpdateProfile(p);
                UpdateSeriesDisplay(p);
            });
            UpdateAxisTitles();
            UpdateTrackingFocus();
            UpdateToolbar();
            modMain::UpdateGraphToolsToolbar();
            UpdateAxes();
        } catch (...) {
            restore();
            throw;
        }
        restore();
    });
}

// The lighter refresh for visibility changes: labels and data are not touched, so a profile needs
// an earlier UpdateData to have a series here.
void frmViewRaw::UpdateDisplay(const ProfileSet& Loadshapes) {
    const int pointer = MousePointer();
    setMousePointer(ui::pointer::Hourglass);
    const bool batched = chtRaw->IsBatched();
    const bool redraw = flxSummary->Redraw();
    auto restore = [&] {
        chtRaw->SetIsBatched(batched);
        flxSummary->setRedraw(redraw);
        setMousePointer(pointer);
    };
    viewframe::Reported("frmViewRaw.UpdateDisplay", [&] {
        try {
            chtRaw->SetIsBatched(true);
            flxSummary->setRedraw(false);
            for (const auto& p : Loadshapes) UpdateSeriesDisplay(*p);
            UpdateAxisTitles();
            UpdateTrackingFocus();
            UpdateToolbar();
            UpdateAxes();
        } catch (...) {
            restore();
            throw;
        }
        restore();
    });
}

// Finds a profile's series by the key in its label, with group 1 searched first. Both results
// count from 1, and Group 0 means the profile has no series, which callers test.
void frmViewRaw::FindSeries(const std::string& Key, int32_t& Group, int32_t& Series) const {
    Group = 0;
    Series = 0;
    for (int g = 1; g <= 2; ++g) {
        const auto& labels = chtRaw->ChartGroups(g).SeriesLabels();
        for (int i = 1; i <= labels.Count(); ++i) {
            if (modLoadshape::KeyFromLabel(labels.Item(i).Text()) == Key) {
                Group = g;
                Series = i;
                return;
            }
        }
    }
}

// Brings the labels of both groups in line with the document; the position of a label is the
// number of its series. Loadshapes is also an output: after a rebuild it holds every profile of
// the document, and the caller must then refill them all.
void frmViewRaw::SetSeriesLabels(ProfileSet& Loadshapes) {
    const ProfileDocument& doc = modMain::Document();
    auto& l1 = chtRaw->ChartGroups(1).SeriesLabels();
    auto& l2 = chtRaw->ChartGroups(2).SeriesLabels();
    // Emptying the labels renumbers the series, so data already in the chart no longer matches and
    // the full set has to be plotted again.
    auto rebuild = [&] {
        l1.RemoveAll();
        l2.RemoveAll();
        Loadshapes = doc.Profiles;
    };
    // With fewer profiles than at the last sync, some label may belong to a profile that
    // Loadshapes no longer mentions, which the loop below would not find.
    if (doc.Profiles.Count() < labelSyncCount_) rebuild();
    if (doc.Profiles.Empty()) return;
    std::string refUnits;
    // If the units cannot be read, refUnits stays empty and the labels are still processed.
    try {
        if (doc.ReferenceProfile) refUnits = Units(*doc.ReferenceProfile);
    } catch (...) {
    }
    const bool multiple = modMain::ShowMultiple();
    bool restarted = false;
    // Count is read on each pass because a rebuild swaps the set. Setting k to 0 there makes the
    // loop begin again at item 1.
    for (long k = 1; k <= Loadshapes.Count(); ++k) {
        try {
            const clsLoadshape& p = *Loadshapes.Item(k);
            int found = 0, index = 0;
            for (int g : {2, 1}) {
                const auto& labels = chtRaw->ChartGroups(g).SeriesLabels();
                for (int i = 1; i <= labels.Count() && !found; ++i)
                    if (modLoadshape::KeyFromLabel(labels.Item(i).Text()) == p.Key) {
                        found = g;
                        index = i;
                    }
                if (found) break;
            }
            // Target 0 means the document no longer holds this object, so its label goes. Group 1
            // takes profiles in the reference units, or everything when multiple axes are off.
            // With a kW reference and multiple on, a profile in therms goes to group 2.
            const int target = !doc.Profiles.Contains(&p) ? 0 : (Units(p) == refUnits || !multiple) ? 1 : 2;
            auto labelsOf = [&](int g) -> chart::SeriesLabelCollection& { return g == 1 ? l1 : l2; };
            if (!found && target) {
                labelsOf(target).Add(modLoadshape::ProfileLabel(p, true));
            } else if (found && !target) {
                labelsOf(found).Remove(index);
            } else if (found && found != target) {
                // A profile in the wrong group forces one rebuild from scratch. The flag limits
                // this to one restart in a call, so the loop is sure to end.
                if (!restarted) {
                    restarted = true;
                    rebuild();
                    k = 0;
                }
            } else if (found) {
                labelsOf(found).Item(index).SetText(modLoadshape::ProfileLabel(p, true));
            }
        } catch (...) {
            // A label that cannot be set leaves its profile out of this refill.
        }
    }
    // Remembered for the comparison at the top of the next call.
    labelSyncCount_ = doc.Profiles.Count();
}

// Prepares both groups and the axes for the labels now present. It must follow SetSeriesLabels,
// since the number of series is taken from the label count.
void frmViewRaw::SetupChart() {
    const int norm = modMain::Document().NormalizationMethod;
    auto numberAxis = [&](chart::Axis& a) { modChart::ValueAxis(a, norm == 1 || norm == 2); };
    for (int g = 1; g <= 2; ++g) {
        auto& grp = chtRaw->ChartGroups(g);
        grp.SetChartType(chart::charttype::Plot);
        grp.Data().SetLayout(chart::datalayout::General);
        grp.Data().SetNumSeries(grp.SeriesLabels().Count());
    }
    auto& x = chtRaw->ChartArea().Axes(1);
    if (modMain::ParametricPlot()) {
        numberAxis(x);
    } else {
        // X values are seconds counted from BaseDate. XValues copies them with the same base, and
        // the two must agree or the time labels would be shifted.
        x.SetAnnotationMethod(chart::annotation::TimeLabels);
        x.TimeScale().SetBase(BaseDate);
        x.TimeScale().SetUnit(chart::timeunit::Seconds);
        x.TimeScale().SetFormat("");
        x.SetNumberFormat(chart::numberformat::General);
        x.SetPrecision(-1);
    }
    numberAxis(chtRaw->ChartArea().Axes(2));
    numberAxis(chtRaw->ChartArea().Axes(3));
}

// Gives demand or consumption as PlotDemand() says, then normalizes it: methods 1 and 2 work from
// the values alone, method 3 also uses the profile's Size, and other methods leave the values as
// copied.
std::vector<double> frmViewRaw::YValues(const clsLoadshape& P) const {
    std::vector<double> v;
    P.CopyYVectorOut(v, PlotDemand(), false);
    switch (modMain::Document().NormalizationMethod) {
    case 1:
    case 2: return modNumeric::NormalizeArray(v);
    case 3: return modNumeric::NormalizeArray(v, P.Size);
    default: return v;
    }
}

std::vector<double> frmViewRaw::XValues(const clsLoadshape& P) const {
    // The X values are the Y values of the X axis profile, normalized in the same way. A
    // parametric plot therefore requires XAxisProfile to be set, as it is dereferenced without a
    // test.
    if (modMain::ParametricPlot()) return YValues(*modMain::Document().XAxisProfile);
    std::vector<double> v;
    P.CopyXVectorOut(v, BaseDate);
    return v;
}

// Copies one profile's data and style into its series and then updates its grid column. The grid
// step runs even if the profile has no series.
void frmViewRaw::UpdateProfile(const clsLoadshape& P) {
    viewframe::Reported("frmViewRaw.UpdateProfile", [&] {
        int32_t g = 0, s = 0;
        FindSeries(P.Key, g, s);
        if (g) {
            auto& grp = chtRaw->ChartGroups(g);
            std::vector<double> y = YValues(P);
            std::vector<double> x = XValues(P);
            // Taken before y is moved into the chart, because the symbol rule below still needs
            // the count. With 100 Y values and 96 X values, the last 4 X values become
            // kMissingValue; a longer X vector is cut to 100.
            const size_t n = y.size();
            // Pairs by index; an X vector that runs short leaves holes.
            x.resize(n, kMissingValue);
            grp.Data().CopyXVectorIn(s, std::move(x));
            grp.Data().CopyYVectorIn(s, std::move(y));
            const bool parametric = modMain::ParametricPlot();
            auto& st = grp.Styles(s);
            st.Line().SetColor(P.LineColor);
            st.Line().SetWidth(P.LineWidth);
            // A parametric plot shows symbols without lines, so the symbol shape below is used
            // there even when ShowSymbols is off.
            st.Line().SetPattern(parametric ? chart::linepattern::None : P.LinePattern);
            st.Symbol().SetColor(P.LineColor);
            st.Symbol().SetSize(P.SymbolSize);
            // Short series get symbols regardless of the setting: 4 points show them, 5 need
            // ShowSymbols or a parametric plot.
            st.Symbol().SetShape(P.ShowSymbols || n < 5 || parametric ? P.SymbolShape : chart::symbolshape::None);
        }
        UpdateProfileGrid(P);
    });
}

// Shows or hides a profile's series and its grid column together. In group 1 the invisible series
// are marked Exclude while another is shown, and the last one to go is marked Hide.
void frmViewRaw::UpdateSeriesDisplay(const clsLoadshape& P) {
    viewframe::Reported("frmViewRaw.UpdateSeriesDisplay", [&] {
        int32_t g = 0, i = 0;
        FindSeries(P.Key, g, i);
        const bool visible = P.Visible();
        if (g) {
            auto& grp = chtRaw->ChartGroups(g);
            const int n = grp.Data().NumSeries();
            // A label can exist before the data has been sized for it, so the number is checked
            // against the series the chart really has.
            if (i <= n) {
                if (visible) {
                    // A series is about to be shown in group 1, so those marked Hide change to
                    // Exclude first.
                    if (g == 1)
                        for (int s = 1; s <= n; ++s)
                            if (grp.SeriesDisplay(s) == chart::display::Hide)
                                grp.SetSeriesDisplay(s, chart::display::Exclude);
                    grp.SetSeriesDisplay(i, chart::display::Show);
                } else if (g == 1) {
                    // Looks for another shown series in group 1. With series 1 and 2 shown, hiding
                    // 1 gives it Exclude; hiding 2 afterwards finds no other and gives Hide.
                    bool other = false;
                    for (int s = 1; s <= n; ++s)
                        if (s != i && grp.SeriesDisplay(s) == chart::display::Show) other = true;
                    grp.SetSeriesDisplay(i, other ? chart::display::Exclude : chart::display::Hide);
                } else {
                    grp.SetSeriesDisplay(i, chart::display::Exclude);
                }
            }
        }
        for (int c = 1; c < flxSummary->Cols(); ++c)
            if (flxSummary->TextMatrix(0, c) == P.Key) {
                flxSummary->setColHidden(c, !visible);
                break;
            }
    });
}

// GCC 12 at -O3 takes " " + std::string&& for an overlapping copy (a false -Wrestrict, GCC bug 105651).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
// Titles each value axis with the distinct units of the visible profiles plotted on it, group 1 on
// axis 2 and group 2 on axis 3. A group without visible profiles gets an empty title.
void frmViewRaw::UpdateAxisTitles() {
    const ProfileDocument& doc = modMain::Document();
    auto& area = chtRaw->ChartArea();
    if (doc.Profiles.Empty()) {
        for (int a = 1; a <= 3; ++a) area.Axes(a).Title().SetText("");
        return;
    }
    area.Axes(1).Title().SetText(modMain::ParametricPlot() ? Units(*doc.XAxisProfile) : "Time");
    // Indexed by group number, so element 0 stays unused.
    std::string text[3];
    for (const auto& p : modMain::VisibleProfiles()) {
        int32_t g = 0, s = 0;
        FindSeries(p->Key, g, s);
        if (!g) continue;
        // The leading space and trailing comma delimit each unit, so " kW," is not mistaken for
        // part of " kWh,". The two together build " kW, kWh,", which is trimmed below to "kW,
        // kWh".
        const std::string t = " " + Units(*p) + ",";
        if (text[g].find(t) == std::string::npos) text[g] += t;
    }
    for (int g = 1; g <= 2; ++g) {
        std::string t = text[g];
        if (!t.empty()) t.pop_back();
        // After the last comma is dropped, outer spaces are cut. A text of spaces alone has no
        // first character to find and becomes empty.
        const auto b = t.find_first_not_of(' ');
        t = b == std::string::npos ? "" : t.substr(b, t.find_last_not_of(' ') - b + 1);
        area.Axes(g + 1).Title().SetText(t);
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The time comes from the sample number and not from X, because X is a profile value in a
// parametric plot.
void frmViewRaw::UpdateStatus(const clsLoadshape& P, double X, double Y, int32_t PointNumber) {
    modMain::StatusText("TIME", timeText(P.SampleTime(PointNumber)));
    const std::string value =
        viewframe::PointValueText(X, Y, P, [this](const clsLoadshape& L) { return Units(L); });
    modMain::StatusText("VALUE", value);
    modMain::StatusText("INFO", modLoadshape::ProfileLabel(P, true));
}
