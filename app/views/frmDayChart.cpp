/*
 * Draws load profiles on a set of day charts, keeps their statistics grids filled and answers the
 * mouse over the charts. A full redraw goes through UpdateData, which syncs the series labels
 * first, because the later steps find a profile's series by the key held in its label. Layout,
 * plotting, axis titles and scaling follow in that order. UpdateDisplay is the shorter path for
 * changed visibility and leaves labels and data alone. During both, the charts are batched and
 * batch_ is set, which also keeps the grouping list from starting another redraw.
 */
#include "app/views/frmDayChart.h"

#include <QTimer>
#include <algorithm>
#include <optional>

#include "app/chart/modChart.h"
#include "app/chart/modFlexGrid.h"
#include "app/core/modCommand.h"
#include "app/core/modFormatting.h"
#include "app/document/modMain.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "platform/chart/Chart2D.h"
#include "app/views/frmViewFrame.h"
#include "app/views/frmDayChartData.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Variant.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Twips.h"
#include "app/core/SettingsTable.h"
#include "platform/ui/SizerContainer.h"

namespace {

// Runs a statement whose failure is skipped.
template <class F>
void Skipping(F&& f) {
    // Wrapped around single label or marker calls, mostly inside loops, so a throw costs that one
    // item and the rest still runs.
    try {
        f();
    } catch (...) {
    }
}

// The text follows the document's current normalization. TargetGroup compares these texts, so a
// change of method can move a profile to the other chart group.
std::string UnitsOf(const clsLoadshape& P) {
    return P.DisplayUnits(-1, modMain::Document().NormalizationMethod);
}

}  // namespace

frmDayChart::frmDayChart(const char* name) : where_(name) {
    setObjectName(name);
    tmrUpdateDisplay = new QTimer(this);
    tmrUpdateDisplay->setInterval(500);
    // Single shot, so one start gives at most one redraw, and RedisplayPending turns false again
    // once it has fired.
    tmrUpdateDisplay->setSingleShot(true);
    connect(tmrUpdateDisplay, &QTimer::timeout, this, [this] { tmrUpdateDisplay_Timer(); });
    viewframe::FollowActivation(this);
}

// The enlarged chart wins. Without one, a lone chart is returned; with several or none the result
// is null, so callers must test it.
chart::Chart2D* frmDayChart::Chart() {
    if (enlarged_) return enlarged_;
    return charts_.size() == 1 ? charts_.front() : nullptr;
}

bool frmDayChart::RedisplayPending() const { return tmrUpdateDisplay->isActive(); }

void frmDayChart::tmrUpdateDisplay_Timer() {
    tmrUpdateDisplay->stop();
    modCommand::Run(where_ + ".tmrUpdateDisplay_Timer", [this] { Redisplay(); });
}

void frmDayChart::Redisplay() {
    // Grids come before data: FillStatColumns looks a profile's columns up by key, and KeyColumn
    // throws when there is no such column.
    UpdateGrids();
    UpdateData(modMain::Document().Profiles);
}

// Starts the half-second wait over, so a burst of changes ends in one redraw: calls at 0, 300 and
// 600 ms redraw once, at about 1100 ms.
void frmDayChart::RestartRedisplay() {
    tmrUpdateDisplay->stop();
    tmrUpdateDisplay->start();
}

// onDblClick receives the position within this call, not the chart's index in charts_. With two
// charts already added, count 3 and firstCell 1, the new charts take cells 1 to 3 and indexes 2 to
// 4, while the callback gets 0 to 2.
void frmDayChart::AddDayCharts(ui::SizerContainer* container, int count, int firstCell,
                               std::function<void(int)> onDblClick) {
    for (int k = 0; k < count; ++k) {
        auto* c = new chart::Chart2D(container);
        c->SetName("chtDayProfile");
        container->addChild(c, firstCell + k);
        AddChart(c);
        // The callback is captured by copy because the connection outlives this call; a reference
        // to the parameter would dangle.
        connect(c, &chart::Chart2D::DblClick, this, [this, k, onDblClick] {
            modCommand::Run(where_ + ".chtDayProfile_DblClick", [&] { onDblClick(k); });
        });
    }
}

void frmDayChart::LoadSettings(const settingstable::Table& table) {
    // Loading may change the grouping list. With batch_ set, GroupType_Click returns at once, so
    // the grids are updated once below instead of per setting.
    batch_ = true;
    table.Load();
    UpdateGrids();
    batch_ = false;
    UpdateTrackingFocus();
    UpdateToolbar();
}

void frmDayChart::SaveSettings(const settingstable::Table& table) {
    table.Save();
    modMain::ClearStatusPanels();
}

void frmDayChart::AddChart(chart::Chart2D* c) {
    // The index is read before the push, so it equals the chart's position in charts_, starting at
    // 0.
    c->SetIndex(static_cast<int>(charts_.size()));
    charts_.push_back(c);
    connect(c, &chart::Chart2D::MouseDown, this, [this, c](int b, int s, float x, float y) {
        modCommand::Run(where_ + ".Chart_MouseDown", [&] { Chart_MouseDown(c, b, s, x, y); });
    });
    connect(c, &chart::Chart2D::MouseMove, this, [this, c](int b, int s, float x, float y) {
        modCommand::Run(where_ + ".Chart_MouseMove", [&] { Chart_MouseMove(c, b, s, x, y); });
    });
    connect(c, &chart::Chart2D::MouseUp, this, [this, c](int b, int s, float x, float y) {
        modCommand::Run(where_ + ".Chart_MouseUp", [&] { Chart_MouseUp(c, b, s, x, y); });
    });
}

ui::ComboBox* frmDayChart::MakeGroupCombo(QWidget* parent) {
    cboGroupType = new ui::ComboBox(parent);
    const char* items[] = {"(No Hourly Grouping)", "Minimum Hourly Demand", "Maximum Hourly Demand",
                           "Average Hourly Demand"};
    for (int i = 0; i < 4; ++i) {
        // The item data repeats the row number, 0 for no grouping up to 3 for the average, and
        // GroupType hands that code to the rest of the view.
        cboGroupType->AddItem(items[i]);
        cboGroupType->setItemData(cboGroupType->NewIndex(), i);
    }
    cboGroupType->setToolTip("Group hourly by:");
    // Connected after the items are in, so filling the list cannot reach GroupType_Click.
    connect(cboGroupType, &ui::ComboBox::Click, this,
            [this] { modCommand::Run(where_ + ".cboGroupType_Click", [this] { GroupType_Click(); }); });
    return cboGroupType;
}

// Zero means no hourly grouping, and is also the answer when the view has no list or nothing is
// selected. With groupByIndex_ the row number itself is the code; otherwise the row's item data
// is.
int32_t frmDayChart::GroupType() const {
    if (!cboGroupType) return 0;
    if (groupByIndex_) return std::max(cboGroupType->ListIndex(), 0);
    const int i = cboGroupType->ListIndex();
    return i < 0 ? 0 : cboGroupType->ItemData(i);
}

// The list must exist before this is called. By index, a value outside the rows selects row 0; by
// item data, an unknown value clears the selection.
void frmDayChart::setGroupType(int32_t value) {
    if (groupByIndex_) {
        cboGroupType->setListIndex(value >= 0 && value < cboGroupType->ListCount() ? value : 0);
        return;
    }
    // Stays -1 when no row carries the value: with the items of MakeGroupCombo, 7 leaves nothing
    // selected, and GroupType then reads 0.
    int found = -1;
    for (int i = 0; i < cboGroupType->ListCount(); ++i)
        if (cboGroupType->ItemData(i) == value) {
            found = i;
            break;
        }
    cboGroupType->setListIndex(found);
}

void frmDayChart::GroupType_Click() {
    if (batch_) return;
    UpdateGrids();
    UpdateData(modMain::Document().Profiles);
}

// ---- profile set members -------------------------------------------------------------------

void frmDayChart::AddProfiles(const ProfileSet& Loadshapes) {
    modCommand::Run(where_ + ".AddProfiles", [&] {
        UpdateGrids();
        // Only the given profiles are plotted, unless SetSeriesLabels finds the labels out of step
        // and widens the set to the whole document.
        UpdateData(Loadshapes);
    });
}

void frmDayChart::RemoveProfiles(const ProfileSet&) {
    modCommand::Run(where_ + ".RemoveProfiles", [&] {
        UpdateGrids();
        // The removed set is ignored. Once the document holds fewer profiles than at the last
        // label sync, SetSeriesLabels rebuilds the labels, and the remaining profiles need
        // plotting again because their series numbers may have moved.
        UpdateData(modMain::Document().Profiles);
    });
}

void frmDayChart::UpdateData(const ProfileSet& Loadshapes) {
    // Held in an optional so that cleanUp can end the progress display before an error is
    // reported, rather than at the end of the function.
    std::optional<modMain::ProgressScope> progress(std::in_place, this, "Plotting...");
    auto cleanUp = [&] {
        SetBatched(false);
        progress.reset();
    };
    try {
        SetBatched(true);
        // A copy, because SetSeriesLabels may replace it with all document profiles; the plotting
        // loop must then run over the wider set.
        ProfileSet working = Loadshapes;
        SetSeriesLabels(working);
        SetupSeriesLayout();
        viewframe::PlotEach(working, [&](const clsLoadshape& p) {
            modCommand::Run(where_ + ".UpdateProfile", [&] { UpdateProfile(p); });
            modCommand::Run(where_ + ".UpdateProfileDisplay", [&] { UpdateProfileDisplay(p); });
        });
        UpdateAxisTitles();
        SetupTitles();
        UpdateTrackingFocus();
        UpdateToolbar();
        modMain::UpdateGraphToolsToolbar();
        // One bit per axis as ScaleCharts tests them: 1 + 2 + 4 selects axes 1, 2 and 3.
        int32_t axes = 7;
        // Scaling comes last because ScaleCharts reads the plotted values and the display states
        // that the loop above has set.
        Autoscale(nullptr, axes);
    } catch (...) {
        cleanUp();
        modCommand::ReportCurrentError(where_ + ".UpdateData");
        return;
    }
    cleanUp();
}

// Applies changed visibility without replotting. The ranges are still redone, since ScaleCharts
// skips series that are not shown, and the pointer found on entry is put back on both ways out.
void frmDayChart::UpdateDisplay(const ProfileSet& Loadshapes) {
    const int pointer = MousePointer();
    setMousePointer(ui::pointer::Hourglass);
    try {
        SetBatched(true);
        for (const auto& p : Loadshapes)
            modCommand::Run(where_ + ".UpdateProfileDisplay", [&] { UpdateProfileDisplay(*p); });
        SetupTitles();
        UpdateAxisTitles();
        UpdateTrackingFocus();
        UpdateToolbar();
        int32_t axes = 7;
        Autoscale(nullptr, axes);
    } catch (...) {
        SetBatched(false);
        setMousePointer(pointer);
        modCommand::ReportCurrentError(where_ + ".UpdateDisplay");
        return;
    }
    SetBatched(false);
    setMousePointer(pointer);
}

// Calls are not counted: the first false ends batching for all charts, however many times true was
// set before.
void frmDayChart::SetBatched(bool value) {
    for (auto* c : charts_) c->SetIsBatched(value);
    batch_ = value;
}

void frmDayChart::UpdateTrackingFocus() {
    // With a single profile the X position is enough to pick a point. Several visible profiles, or
    // a parametric plot, need the Y position too, to tell points at a similar X apart.
    trackingFocus_ = (modMain::VisibleProfiles().Count() > 1 || modMain::ParametricPlot()) ? chart::focus::XY
                                                                                          : chart::focus::X;
}

// ---- labels --------------------------------------------------------------------------------

std::vector<std::string> frmDayChart::LabelTexts(const clsLoadshape& P) const {
    return {modLoadshape::ProfileLabel(P, true)};
}

// Returns the chart group and the first series whose label carries the key; series count from 1.
// Labels with keys A, B, B, C in group 1 give {1, 2} for B, and callers walk on from there to find
// the end of the block. Callers read group 0 as not found.
frmDayChart::Block frmDayChart::FindBlock(const chart::Chart2D& c, const std::string& key, bool group2First) const {
    const int order[2] = {group2First ? 2 : 1, group2First ? 1 : 2};
    for (int g : order) {
        const auto& labels = c.ChartGroups(g).SeriesLabels();
        for (int s = 1; s <= labels.Count(); ++s)
            if (modLoadshape::KeyFromLabel(labels.Item(s).Text()) == key) return {g, s};
    }
    return {};
}

// Zero tells SetSeriesLabels to take the profile's labels away. Without ShowMultiple, each
// document profile goes to group 1; with it, one whose unit text differs from the reference's goes
// to group 2.
int frmDayChart::TargetGroup(const clsLoadshape& P, const std::string& refUnits) const {
    if (!modMain::Document().Profiles.Contains(&P)) return 0;
    if (!modMain::ShowMultiple() || UnitsOf(P) == refUnits) return 1;
    return 2;
}

// Brings each chart's labels in line with the document. Loadshapes is also an output: when labels
// are rebuilt it becomes the full document set, because the caller must then replot each profile
// into its new series.
void frmDayChart::SetSeriesLabels(ProfileSet& Loadshapes) {
    const ProfileSet& doc = modMain::Document().Profiles;
    auto clearAll = [this] {
        for (auto* c : charts_)
            for (int g = 1; g <= 2; ++g) Skipping([&] { c->ChartGroups(g).SeriesLabels().RemoveAll(); });
    };
    // A lower count than at the last sync means a profile has gone: synced at 5 and now 4, the
    // labels are cleared and built afresh.
    if (doc.Count() < labelSyncCount_ || LabelsStale()) {
        clearAll();
        Loadshapes = doc;
    }
    if (doc.Count() == 0) return;
    // Stays empty without a reference profile; with ShowMultiple on, only profiles with an empty
    // unit text then go to group 1.
    std::string refUnits;
    Skipping([&] {
        if (const auto& ref = modMain::Document().ReferenceProfile) refUnits = UnitsOf(*ref);
    });
    // A profile found in the wrong group forces a second pass from empty labels, in which each
    // label is added straight to its target group.
    bool restart = true;
    while (restart) {
        restart = false;
        for (const auto& p : Loadshapes) {
            const std::vector<std::string> texts = LabelTexts(*p);
            const int target = TargetGroup(*p, refUnits);
            for (auto* c : charts_) {
                const Block found = FindBlock(*c, p->Key, true);
                if (found.group == 0) {
                    if (target != 0)
                        for (const auto& t : texts) Skipping([&] { c->ChartGroups(target).SeriesLabels().Add(t); });
                } else if (target == 0) {
                    auto& labels = c->ChartGroups(found.group).SeriesLabels();
                    // Removing a label moves the later ones down, so the index stands still: a
                    // block at 2 and 3 goes by removing position 2 twice. The count test stops the
                    // loop when the block was the last one.
                    while (found.series <= labels.Count() &&
                           modLoadshape::KeyFromLabel(labels.Item(found.series).Text()) == p->Key)
                        labels.Remove(found.series);
                } else if (found.group != target) {
                    clearAll();
                    // This replaces the set the outer loop is walking, so both loops must be left
                    // at once; going on would use iterators into the old contents.
                    Loadshapes = doc;
                    restart = true;
                    break;
                } else {
                    auto& labels = c->ChartGroups(found.group).SeriesLabels();
                    // Texts are rewritten in place, so the series keep their numbers and the data
                    // already plotted under them still matches.
                    for (size_t k = 0; k < texts.size(); ++k)
                        Skipping([&] { labels.Item(found.series + static_cast<int>(k)).SetText(texts[k]); });
                }
            }
            if (restart) break;
        }
    }
    labelSyncCount_ = static_cast<int32_t>(doc.Count());
    LabelsSynced();
}

// ---- display states and titles -------------------------------------------------------------

void frmDayChart::UpdateProfileDisplay(const clsLoadshape& P) {
    for (auto* c : charts_) {
        const Block b = FindBlock(*c, P.Key);
        if (b.group == 0) continue;
        auto& g = c->ChartGroups(b.group);
        const auto& labels = g.SeriesLabels();
        int last = b.series;
        while (last + 1 <= labels.Count() && modLoadshape::KeyFromLabel(labels.Item(last + 1).Text()) == P.Key)
            ++last;
        // Labels can outnumber the data series until SetupChart has set the series count, so the
        // block is cut to the series that exist.
        last = std::min(last, g.Data().NumSeries());
        auto inBlock = [&](int s) { return s >= b.series && s <= last; };
        if (P.Visible()) {
            // Once a group 1 series is shown, the one held at Hide is no longer needed and drops
            // to Exclude.
            if (b.group == 1)
                for (int s = 1; s <= g.Data().NumSeries(); ++s)
                    if (g.SeriesDisplay(s) == chart::display::Hide) g.SetSeriesDisplay(s, chart::display::Exclude);
            for (int s = b.series; s <= last; ++s) g.SetSeriesDisplay(s, chart::display::Show);
        } else {
            int state = chart::display::Exclude;
            // The last shown block of group 1 goes to Hide instead of Exclude, because ScaleCharts
            // can still count Hide for the ranges but never Exclude. With A and B shown, hiding A
            // excludes it, hiding B then sets Hide, and showing A again turns B to Exclude. The
            // block itself is left out of the search, as it may still be marked Show.
            if (b.group == 1) {
                bool otherShown = false;
                for (int s = 1; s <= g.Data().NumSeries(); ++s)
                    if (!inBlock(s) && g.SeriesDisplay(s) == chart::display::Show) otherShown = true;
                if (!otherShown) state = chart::display::Hide;
            }
            for (int s = b.series; s <= last; ++s) g.SetSeriesDisplay(s, state);
        }
    }
}

std::string frmDayChart::TimeAxisTitle() const { return GroupType() != 0 ? "Hour Ending" : "Interval Ending"; }

void frmDayChart::UpdateAxisTitles() {
    const ProfileDocument& doc = modMain::Document();
    const ProfileSet visible = modMain::VisibleProfiles();
    for (auto* c : charts_) {
        std::string x;
        if (doc.Profiles.Count() > 0)
            x = modMain::ParametricPlot() ? UnitsOf(*doc.XAxisProfile) : TimeAxisTitle();
        std::string y[3];
        if (doc.Profiles.Count() > 0)
            for (const auto& p : visible) {
                const Block b = FindBlock(*c, p->Key);
                if (b.group == 0) continue;
                // The leading space and closing comma make the search match whole entries only, so
                // " kW," is not found inside " kWh,". Profiles in kW, kWh and kW give " kW, kWh,",
                // which the loop below trims to "kW, kWh".
                std::string t(1, ' ');
                t += UnitsOf(*p);
                t += ',';
                if (y[b.group].find(t) == std::string::npos) y[b.group] += t;
            }
        for (int g = 1; g <= 2; ++g) {
            std::string& t = y[g];
            if (!t.empty()) t.pop_back();
            const auto a = t.find_first_not_of(' ');
            t = a == std::string::npos ? std::string() : t.substr(a, t.find_last_not_of(' ') - a + 1);
        }
        // Axis 1 is X, axis 2 the Y axis of group 1 and axis 3 that of group 2. An empty document
        // blanks all three titles.
        c->ChartArea().Axes(1).Title().SetText(x);
        c->ChartArea().Axes(2).Title().SetText(y[1]);
        c->ChartArea().Axes(3).Title().SetText(y[2]);
    }
}

// ---- chart set-up and scaling ----------------------------------------------------------------

void frmDayChart::FillStatColumns(grid::FlexGrid& g, const std::string& key, const std::vector<daychart::Stats>& stats,
                                  bool boldMax) {
    std::vector<double> mins, maxs, avgs, tots;
    for (const auto& s : stats) {
        mins.push_back(s.Min);
        maxs.push_back(s.Max);
        avgs.push_back(s.Avg);
        tots.push_back(s.Total);
    }
    // The order minimum, maximum, average, total must stay that of StatHeadings, whose texts stand
    // above these four columns.
    const int col = KeyColumn(g, key);
    FillColumn(g, col, mins, boldMax);
    FillColumn(g, col + 1, maxs, boldMax);
    FillColumn(g, col + 2, avgs, boldMax);
    FillColumn(g, col + 3, tots, boldMax);
    g.AutoSize(col, col + 3);
}

// Array is chosen when hourly grouping is on, or when each profile has the reference's sample
// rate. Ungrouped rates of 15, 15 and 60 against a reference of 15 give General. Without a
// reference the comparison is with 0.
int frmDayChart::DayChartsLayout() const {
    const ProfileDocument& doc = modMain::Document();
    const int32_t ref = doc.ReferenceProfile ? doc.ReferenceProfile->SampleRate() : 0;
    if (GroupType() == 0)
        for (const auto& p : doc.Profiles)
            if (p->SampleRate() != ref) return chart::datalayout::General;
    return chart::datalayout::Array;
}

// Fills only the block's first series. The block must have been found, as its group number is used
// unchecked. The point count is passed on so that StyleSeries can force symbols on very short
// series.
void frmDayChart::PlotSeries(chart::Chart2D& c, const Block& b, const clsLoadshape& P, const std::vector<double>& X,
                             const std::vector<double>& Y) const {
    auto& data = c.ChartGroups(b.group).Data();
    data.CopyYVectorIn(b.series, Y);
    data.CopyXVectorIn(b.series, X);
    StyleSeries(c, b.group, b.series, P, static_cast<int>(Y.size()));
}

void frmDayChart::SetupChart(chart::Chart2D& c, int layout, bool timeAxis, double timeBase,
                             const std::string& timeFormat) const {
    const int norm = modMain::Document().NormalizationMethod;
    const bool percent = norm == 1 || norm == 2;
    for (int g = 1; g <= 2; ++g) {
        auto& group = c.ChartGroups(g);
        group.SetChartType(chart::charttype::Plot);
        group.Data().SetLayout(layout);
        // The series count comes from the labels, so SetSeriesLabels has to run before this.
        group.Data().SetNumSeries(group.SeriesLabels().Count());
    }
    auto& x = c.ChartArea().Axes(1);
    // A parametric plot has a profile's values on X, so axis 1 is then formatted as a value axis
    // by the loop below, which otherwise starts at axis 2.
    const bool timeX = timeAxis && !modMain::ParametricPlot();
    if (timeX) {
        x.SetAnnotationMethod(chart::annotation::TimeLabels);
        x.TimeScale().SetBase(timeBase);
        // X values must therefore be seconds counted from timeBase; one hour is 3600.
        x.TimeScale().SetUnit(chart::timeunit::Seconds);
        x.TimeScale().SetFormat(timeFormat);
        x.SetNumberFormat(chart::numberformat::General);
    }
    // Value labels follow the axis's range, so garbage values cannot make them
    // wider than the chart.
    for (int a = timeX ? 2 : 1; a <= 3; ++a)
        modChart::ValueAxis(c.ChartArea().Axes(a), percent);
}

// For line colour, pattern and width, -2 means the profile's own setting. A parametric plot draws
// no line, whatever pattern is passed; symbols always take the profile's colour and size.
void frmDayChart::StyleSeries(chart::Chart2D& c, int group, int series, const clsLoadshape& P, int points,
                              long lineColor, int linePattern, int lineWidth) const {
    const bool parametric = modMain::ParametricPlot();
    auto& st = c.ChartGroups(group).Styles(series);
    st.Line().SetColor(lineColor == -2 ? P.LineColor : lineColor);
    st.Line().SetWidth(lineWidth == -2 ? P.LineWidth : lineWidth);
    st.Line().SetPattern(parametric ? chart::linepattern::None : (linePattern == -2 ? P.LinePattern : linePattern));
    st.Symbol().SetColor(P.LineColor);
    st.Symbol().SetSize(P.SymbolSize);
    // Symbols are forced where a line would show little or nothing: under three points, or in a
    // parametric plot. Two points with ShowSymbols off still get the profile's shape.
    st.Symbol().SetShape((P.ShowSymbols || points < 3 || parametric) ? P.SymbolShape : chart::symbolshape::None);
}

// Takes the ranges from the charts in over and sets them on target alone, or on all of over when
// target is null, so one chart can share the scale of the others. Both chart groups feed the X
// range, while each has its own Y range.
void frmDayChart::ScaleCharts(const std::vector<chart::Chart2D*>& over, chart::Chart2D* target, int32_t Axes,
                              double xSpan, bool countHidden) {
    // Serves both as the start value of the search and as the mark of a missing value. A point
    // with either coordinate missing is skipped, and so is a Y value without an X value.
    constexpr double M = 1e308;
    double lo[4] = {0, M, M, M}, hi[4] = {0, -M, -M, -M};
    for (auto* c : over)
        for (int g = 1; g <= 2; ++g) {
            const auto& group = c->ChartGroups(g);
            const auto& data = group.Data();
            for (int s = 1; s <= data.NumSeries(); ++s) {
                const int state = group.SeriesDisplay(s);
                if (state != chart::display::Show && !(countHidden && state == chart::display::Hide)) continue;
                const auto& ys = data.YValues(s);
                const auto& xs = data.XValues(s);
                for (size_t k = 0; k < ys.size(); ++k) {
                    const double y = ys[k];
                    const double x = k < xs.size() ? xs[k] : M;
                    if (y == M || x == M) continue;
                    // Index g + 1 is the axis number: group 1 feeds axis 2, group 2 feeds axis 3.
                    lo[g + 1] = std::min(lo[g + 1], y);
                    hi[g + 1] = std::max(hi[g + 1], y);
                    lo[1] = std::min(lo[1], x);
                    hi[1] = std::max(hi[1], x);
                }
            }
        }
    double rangeLo[4], rangeHi[4];
    for (int a = 1; a <= 3; ++a) {
        // An axis without a usable point still holds the start values and gets 0 to 1 instead, for
        // example axis 3 when group 2 has no series.
        rangeLo[a] = lo[a] == M ? 0 : lo[a];
        rangeHi[a] = hi[a] == -M ? 1 : hi[a];
    }
    // On a time axis the data does not decide the X range, so charts with few points still cover
    // the whole span.
    if (!modMain::ParametricPlot()) {
        rangeLo[1] = 0;
        rangeHi[1] = xSpan;
    }
    std::vector<chart::Chart2D*> targets = target ? std::vector<chart::Chart2D*>{target} : over;
    for (auto* c : targets)
        for (int a = 1; a <= 3; ++a) {
            // Axis a is tested by bit a - 1: Axes 6 sets axes 2 and 3 and leaves X as it is.
            if (!(Axes & (1 << (a - 1)))) continue;
            auto& axis = c->ChartArea().Axes(a);
            axis.SetMin(rangeLo[a]);
            axis.SetMax(rangeHi[a]);
        }
}

// ---- pointer -------------------------------------------------------------------------------

void frmDayChart::Chart_MouseDown(chart::Chart2D* c, int Button, int Shift, float X, float Y) {
    int32_t group = 0, series = 0, point = 0, distance = 0;
    modChart::CoordToPoint(c, ui::PixelsFromTwips(X), ui::PixelsFromTwips(Y), trackingFocus_, group, series, point,
                           distance);
    // CoordToPoint leaves its answers in these variables; without a series and group there is no
    // label to read the key from.
    if (series <= 0 || group <= 0) return;
    const std::string key = modLoadshape::KeyFromLabel(c->ChartGroups(group).SeriesLabels().Item(series).Text());
    if (Button == 1) {
        modMain::SelectProfile(Variant(key), static_cast<int16_t>(Shift), nullptr);
        if (modMain::AddLabelMode()) {
            modChart::AddChartLabel(c, group, series, point);
            // Label mode lasts for one label, so the next click only selects.
            modMain::AddLabelMode(false);
        }
    } else if (Button == 2) {
        // The right button selects on the way down and Chart_MouseUp opens the menu, so the
        // selection is made before the menu appears.
        modMain::SelectProfile(Variant(key), -1, nullptr);
    }
}

void frmDayChart::Chart_MouseUp(chart::Chart2D* c, int Button, int, float, float) {
    if (Button == 2) modMain::ShowPopupMenu(c);
}

void frmDayChart::Chart_MouseMove(chart::Chart2D* c, int Button, int, float X, float Y) {
    // Nothing is tracked while a button is held.
    if (modMain::VisibleProfiles().Empty() || Button != 0) return;
    int32_t group = 0, series = 0, point = 0, distance = 0;
    const int32_t r = modChart::CoordToPoint(c, ui::PixelsFromTwips(X), ui::PixelsFromTwips(Y), trackingFocus_, group,
                                             series, point, distance);
    if (r != chart::region::ChartArea) {
        modChart::ClearMarkers(c);
        modMain::ClearStatusPanels();
        return;
    }
    if (point <= 0 || series <= 0) return;
    const auto& g = c->ChartGroups(group);
    // A label can outlive its profile until the next sync, so the lookup may come back null.
    const auto P = modMain::Document().Profiles.Find(modLoadshape::KeyFromLabel(g.SeriesLabels().Item(series).Text()));
    if (!P) return;
    const double x = g.Data().X(series, point), y = g.Data().Y(series, point);
    // Only one chart carries markers at a time: moving to another chart clears the last one first,
    // and a failure there does not stop the new markers.
    if (marked_ && marked_ != c)
        Skipping([&] { modChart::ClearMarkers(marked_); });
    modChart::ShowMarkers(c, x, y, group, trackingFocus_ == chart::focus::XY);
    marked_ = c;
    UpdateStatus(*P, x, y, group, series, point);
}

void frmDayChart::UpdateStatus(const clsLoadshape& P, double X, double Y, int Group, int Series, int Point) {
    modMain::StatusText("TIME", TimeText(P, Group, Series, Point));
    const std::string value = viewframe::PointValueText(X, Y, P, UnitsOf);
    modMain::StatusText("VALUE", value);
    modMain::StatusText("INFO", modLoadshape::ProfileLabel(P, true));
}

// ---- statistics grids ----------------------------------------------------------------------

int frmDayChart::KeyColumn(const grid::FlexGrid& g, const std::string& key) {
    // Row 0 holds the key in each column of a block, so the first match is the block's start.
    // Column 0 is passed over, and a key without a column throws, so callers never get an invalid
    // index.
    for (int c = 1; c < g.Cols(); ++c)
        if (g.Rows() > 0 && g.TextMatrix(0, c) == key) return c;
    throw RuntimeError(5, "No grid column for profile " + key);
}

void frmDayChart::WriteProfileHeader(grid::FlexGrid& g, int col, const clsLoadshape& P,
                                     const std::vector<std::string>& headings) {
    const std::string label = modLoadshape::ProfileLabel(P, false);
    for (size_t k = 0; k < headings.size(); ++k) {
        const int c = col + static_cast<int>(k);
        // Key and label are repeated over the whole block: KeyColumn searches row 0, and
        // FormatStatGrid merges equal neighbours in rows 0 and 1 into one heading.
        g.setTextMatrix(0, c, P.Key);
        g.setTextMatrix(1, c, label);
        g.setTextMatrix(2, c, headings[k]);
    }
}

// The three demand headings follow the given normalization, while the total's unit is always asked
// for with 0.
std::vector<std::string> frmDayChart::StatHeadings(const clsLoadshape& P, int32_t normalization) {
    const std::string demand = P.DisplayUnits(-1, normalization);
    return {"Min. " + demand, "Max. " + demand, "Avg. " + demand, "Tot. " + P.DisplayUnits(0, 0)};
}

void frmDayChart::FormatStatGrid(grid::FlexGrid& g) {
    g.setMergeCells(4);
    g.setMergeCol(0, true);
    g.setMergeRow(0, true);
    g.setMergeRow(1, true);
    // Row 2 stays unmerged, so each column keeps its own heading even where neighbours read the
    // same.
    g.setMergeRow(2, false);
    g.setColAlignment(0, 4);
    for (int c = 0; c < g.Cols(); ++c) g.setFixedAlignment(c, 4);
    for (int c = 1; c < g.Cols(); ++c) g.setColAlignment(c, 7);
}

void frmDayChart::FillColumn(grid::FlexGrid& g, int col, const std::vector<double>& values, bool boldMax) {
    // Values start below the three header rows. FillColumnNumber is given no position, so the
    // current row and column must be set first.
    g.setRow(3);
    g.setCol(col);
    modFlexGrid::FillColumnNumber(g, values, boldMax, analysisSettings().DisplayDigits);
}

void frmDayChart::ShowColumns(grid::FlexGrid& g, const std::string& key, int count, bool show) {
    // A grid without profile columns has nothing to hide, and KeyColumn would throw on it.
    if (g.Cols() <= 1) return;
    const int c = KeyColumn(g, key);
    for (int k = 0; k < count && c + k < g.Cols(); ++k) g.setColHidden(c + k, !show);
}
