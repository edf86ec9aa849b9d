/*
 * Builds and runs the common window of the statistical views: a toolbar, a block of charts and a
 * data grid, stacked in panes or spread over two tabs. UpdateData is the main path: it settles
 * which profiles to redo, gives each chart one labelled series per profile, has every profile
 * computed and displayed, then refreshes units, titles and toolbar. Hooks such as UpdateProfile,
 * BlockTitles and AxisUnitText provide what differs between views. Series and grid columns are
 * found again by profile key, in the series labels and in grid row 0, so both must be built before
 * values are plotted or filled in.
 */
#include "app/views/StatisticalViewFrame.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QResizeEvent>
#include <cmath>

#include "app/chart/modChart.h"
#include "app/chart/modElastic.h"
#include "app/chart/modFlexGrid.h"
#include "app/core/modCommand.h"
#include "app/core/modFormatting.h"
#include "app/model/Missing.h"
#include "app/document/modMain.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modAggregate.h"
#include "app/model/modInterval.h"
#include "app/model/modLoadshape.h"
#include "app/views/frmViewFrame.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/SizerContainer.h"
#include "platform/ui/TabContainer.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Twips.h"

namespace statview {
// The position is the interval type number, which SetPeriodAxis also switches on, so the order
// here and the cases there must stay in step.
const char* const PeriodNames[8] = {"By Day",    "By Week",    "By Calendar Month", "By Billing Month",
                                    "By Season", "By Quarter", "By Year",           "Entire Profile"};
}

namespace {

// GridRow exists only in the stacked layout. The tabbed one has two rows, and its tab container,
// grid included, sits in ChartRow.
constexpr int ToolbarRow = 0, ChartRow = 1, GridRow = 2;
constexpr double ToolbarHeight = 450;

// Chart mouse events deliver twips while modChart::CoordToPoint is given pixels. The value is
// rounded to the nearest pixel, not cut off.
int ToPixels(float twips) { return static_cast<int>(std::lround(twips / ui::TwipsPerPixel)); }

constexpr const char* PeakTimeFormat = "ddd mmm d, yyyy h:NnAMPM";

}  // namespace

// Only builds and connects the widgets. Settings are loaded in Form_Load, and profiles arrive
// through AddProfiles.
StatisticalViewFrame::StatisticalViewFrame(const std::string& name, const std::string& caption, int chartRows,
                                           int chartCols, bool tabbed, const std::vector<OwnButton>& ownButtons)
    : tabbed_(tabbed) {
    setObjectName(QString::fromStdString(name));
    setCaption(caption);
    resize(800, 600);

    vsMain = new ui::SizerContainer(this);
    vsMain->setObjectName("vsMain");
    vsMain->setGridRows(tabbed ? 2 : 3);
    vsMain->setGridCols(1);
    vsMain->setGrid(ui::gridelement::RowHeight, ToolbarRow, ToolbarHeight);

    tbToolbar = new ui::Toolbar(vsMain);
    tbToolbar->setObjectName("tbToolbar");
    imlIcons = viewframe::KeyImages(this, {"SHOWGRID", "HIDEGRID", "ASCENDING", "DESCENDING"});
    tbToolbar->setImageList(imlIcons);
    vsToolbar = new QWidget(tbToolbar);
    vsToolbar->setObjectName("vsToolbar");
    toolbarLayout_ = new QHBoxLayout(vsToolbar);
    toolbarLayout_->setContentsMargins(2, 0, 2, 0);
    tbToolbar->addWidget(vsToolbar);
    for (const OwnButton& b : ownButtons) {
        tbToolbar->AddButton(b.key, "", b.style, b.toolTip);
        // The button's key doubles as the key of its image.
        tbToolbar->setButtonImage(tbToolbar->ButtonIndex(b.key), b.key);
    }
    if (!tabbed) tbToolbar->AddButton("SHOWGRID", "", ui::tbstyle::Default, "Hide Data Grid");
    vsMain->addChild(tbToolbar, ToolbarRow);

    // The chart container and the grid are created without a parent, because the branch below
    // decides whether the tabs or the main sizer take them.
    vsChart = new ui::SizerContainer;
    vsChart->setObjectName("vsChart");
    vsChart->setGridRows(chartRows);
    vsChart->setGridCols(chartCols);
    vsChart->setCellSpacing(4);
    grid = new grid::FlexGrid;
    grid->setObjectName("flxGrid");
    if (tabbed) {
        tabMain = new ui::TabContainer(vsMain);
        tabMain->setObjectName("tabMain");
        tabMain->AddTab("Charts", vsChart);
        tabMain->AddTab("Data", grid);
        vsMain->addChild(tabMain, ChartRow);
    } else {
        vsChart->setParent(vsMain);
        grid->setParent(vsMain);
        vsMain->addChild(vsChart, ChartRow);
        vsMain->addChild(grid, GridRow);
        vsMain->setGrid(ui::gridelement::RowHeight, GridRow, 0);
    }

    for (int i = 0; i < chartRows * chartCols; ++i) {
        auto* c = new chart::Chart2D(vsChart);
        c->setObjectName(QString("chart%1").arg(i));
        c->SetIndex(i);
        c->Legend().SetIsShowing(false);
        // Both groups start without series; UpdateChartLabels and PlotSeries add them as profiles
        // arrive.
        for (int g = 1; g <= 2; ++g) c->ChartGroups(g).Data().SetNumSeries(0);
        vsChart->addChild(c, i);
        charts.push_back(c);
        // Capturing i by value gives each handler its own chart number. It is also the chart's
        // place in charts, since they are appended in this order, so handlers can index the vector
        // with it.
        connect(c, &chart::Chart2D::MouseDown, this, [this, i](int b, int s, float x, float y) {
            modCommand::Run("Chart_MouseDown", [&] { Chart_MouseDown(i, b, s, x, y); });
        });
        connect(c, &chart::Chart2D::MouseMove, this, [this, i](int b, int s, float x, float y) {
            modCommand::Run("Chart_MouseMove", [&] { Chart_MouseMove(i, b, s, x, y); });
        });
        connect(c, &chart::Chart2D::MouseUp, this, [this, i](int b, int s, float x, float y) {
            modCommand::Run("Chart_MouseUp", [&] { Chart_MouseUp(i, b, s, x, y); });
        });
        connect(c, &chart::Chart2D::DblClick, this,
                [this, i] { modCommand::Run("Chart_DblClick", [&] { Chart_DblClick(i); }); });
    }
    viewframe::FollowGrid(*grid, "Grid");
    viewframe::FollowActivation(this);
    connect(tbToolbar, &ui::Toolbar::ButtonClick, this, [this](const QString& key) {
        modCommand::Run("tbToolbar_ButtonClick", [&] { Toolbar_ButtonClick(key.toStdString()); });
    });
    // Qt holds back the resize event of a widget that has not been shown, so the first layout is
    // done by hand.
    vsMain->setGeometry(rect());
    vsMain->layoutChildren();
}

void StatisticalViewFrame::resizeEvent(QResizeEvent* e) {
    ui::Form::resizeEvent(e);
    vsMain->setGeometry(rect());
    vsMain->layoutChildren();
}

// The list is zero-based and in document order, while the profile set counts from one: entry 0 is
// Item(1). The result is null for a view without the combo, when nothing is selected, or when the
// document has shrunk below the selected entry.
clsLoadshapeRef StatisticalViewFrame::BaseProfile() const {
    const ProfileSet& profiles = modMain::Document().Profiles;
    const int i = cboBaseProfile ? cboBaseProfile->ListIndex() : -1;
    if (i < 0 || i >= profiles.Count()) return nullptr;
    return profiles.Item(i + 1);
}

// Profiles are compared by identity, not by key. A null or unknown profile gives -1, which clears
// the selection. The combo must exist here, unlike in the getter.
void StatisticalViewFrame::BaseProfile(const clsLoadshapeRef& Profile) {
    const ProfileSet& profiles = modMain::Document().Profiles;
    int index = -1;
    for (long i = 1; i <= profiles.Count() && index < 0; ++i)
        if (profiles.Item(i).get() == Profile.get() && Profile) index = static_cast<int>(i - 1);
    cboBaseProfile->setListIndex(index);
}

// Refills the list after the document changed and keeps the same base selected if it is still
// there. The batch flag is up meanwhile, so that handlers testing it can tell the refill from a
// choice by the user. Restore puts back the earlier value, even after an exception, so a call from
// within a larger batch does not end that batch.
void StatisticalViewFrame::SetBaseProfileList() {
    const bool was = batchUpdate_;
    batchUpdate_ = true;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{batchUpdate_, was};
    // The document has changed already: the entry's key names the base, not its place.
    const ProfileSet& profiles = modMain::Document().Profiles;
    const int index = cboBaseProfile->ListIndex();
    const clsLoadshapeRef base =
        index < 0 ? nullptr : profiles.Find(modLoadshape::KeyFromLabel(cboBaseProfile->List(index)));
    cboBaseProfile->Clear();
    for (const auto& p : profiles) cboBaseProfile->AddItem(modLoadshape::ProfileLabel(*p, true));
    // If the old base has left the document, the first profile takes its place, or nothing when
    // the document is empty.
    if (base && profiles.Contains(base.get()))
        BaseProfile(base);
    else
        cboBaseProfile->setListIndex(profiles.Empty() ? -1 : 0);
}

ui::ComboBox* StatisticalViewFrame::AddCombo(const std::string& label, const std::string& name, int width) {
    auto* l = new QLabel(QString::fromStdString(label), vsToolbar);
    auto* c = new ui::ComboBox(vsToolbar);
    c->setObjectName(QString::fromStdString(name));
    c->setMinimumWidth(width);
    // The label goes straight into the layout; AddOption then adds the combo and sizes the panel
    // for both.
    toolbarLayout_->addWidget(l);
    AddOption(c);
    return c;
}

void StatisticalViewFrame::AddOption(QWidget* option) {
    toolbarLayout_->addWidget(option);
    // The toolbar sized the panel when it took it in; it grows with its controls.
    toolbarLayout_->activate();
    vsToolbar->adjustSize();
    vsToolbar->updateGeometry();
    tbToolbar->layout()->invalidate();
}

int32_t StatisticalViewFrame::Normalization() { return modMain::Document().NormalizationMethod; }

bool StatisticalViewFrame::PercentNormalization() {
    const int32_t n = Normalization();
    return n == 1 || n == 2;
}

// Grid columns follow the same choice as the normalization, so fractions are shown as percentages
// only under methods 1 and 2.
statview::Column StatisticalViewFrame::ValueColumn() {
    return PercentNormalization() ? statview::Column::Percent : statview::Column::Number;
}

std::string StatisticalViewFrame::ValueText(double Y, bool percent, const std::string& units) {
    // The marker has to be tested before scaling, since a hundred times MISSING_VALUE would no
    // longer match it. A percent value is held as a fraction, so 0.25 is shown as 25. The units
    // follow without a space, so a caller that wants one must include it.
    if (Y == MISSING_VALUE) return "Missing Data";
    return modChart::BoundedValueText(percent ? Y * 100 : Y, modChart::ValueForm::Number,
                                      analysisSettings().DisplayDigits) +
           units;
}

void StatisticalViewFrame::ShowError(const std::string& where) { modCommand::ReportCurrentError(where); }

// ---------------------------------------------------------------- profile-set members

void StatisticalViewFrame::Form_Load() {
    // The flag is up while stored settings are put into the controls, so that handlers testing it
    // do not take them for user changes. Focus and toolbar come last because they depend on the
    // loaded state.
    batchUpdate_ = true;
    if (settings_) settings_->Load();
    batchUpdate_ = false;
    UpdateTrackingFocus();
    UpdateToolbar();
}

void StatisticalViewFrame::Form_Unload(bool&) {
    // Saving runs inside modCommand::Run, so a failure there does not keep the status panels from
    // being cleared.
    modCommand::Run(Name() + ".Form_Unload", [&] {
        if (settings_) settings_->Save();
    });
    modMain::ClearStatusPanels();
}

void StatisticalViewFrame::AddProfiles(const ProfileSet& Loadshapes) {
    // The base list is refilled first, because the layout may be measured against the base. It has
    // its own Run, so a failure there does not stop the grid and charts from being updated. The
    // grid comes before the data, as its columns must exist when the values are filled in.
    if (hasBaseProfile_) modCommand::Run(Name() + ".AddProfiles", [&] { SetBaseProfileList(); });
    modCommand::Run(Name() + ".AddProfiles", [&] {
        UpdateGrid();
        UpdateData(Loadshapes);
    });
}

void StatisticalViewFrame::RemoveProfiles(const ProfileSet&) {
    if (hasBaseProfile_) modCommand::Run(Name() + ".RemoveProfiles", [&] { SetBaseProfileList(); });
    modCommand::Run(Name() + ".RemoveProfiles", [&] {
        UpdateGrid();
        // The removed set is not used: the charts drop all their labels when the document shrinks,
        // so every remaining profile has to be plotted again.
        UpdateData(modMain::Document().Profiles);
    });
}

// Recomputes and redraws the given profiles, or the whole document when the layout or the series
// groups have to start over. Drawing is held back until the end, so the charts do not repaint
// after each profile.
void StatisticalViewFrame::UpdateData(const ProfileSet& Given) {
    const int pointer = MousePointer();
    // Ends the batch and resets pointer and progress. It is the last step of the body, and it runs
    // after the body when that failed, so an error does not leave the charts frozen or the
    // hourglass showing.
    auto finish = [&] {
        SetBatchUpdate(false);
        setMousePointer(pointer);
        modMain::ProgressText("");
        modMain::ProgressVisible(false);
        modMain::ProgressValue(0);
    };
    const bool ok = modCommand::Run(Name() + ".UpdateData", [&] {
        setMousePointer(ui::pointer::Hourglass);
        modMain::ProgressValue(0);
        modMain::ProgressVisible(true);
        modMain::ProgressText(StartText());
        SetBatchUpdate(true);
        // A copy, because UpdateLayout and UpdateChartLabels may replace the set with all the
        // profiles of the document.
        ProfileSet Loadshapes = Given;
        UpdateLayout(Loadshapes);
        // The labels must be in place before the loop, since PlotSeries finds a profile's series
        // by its label and skips a profile that has none.
        UpdateChartLabels(Loadshapes);
        UpdateChartScales();
        BeforeProfiles();
        const long n = Loadshapes.Count();
        long i = 0;
        for (const auto& p : Loadshapes) {
            ++i;
            modMain::ProgressText(ProfileText(i, n));
            // With four profiles the bar steps through 25, 50, 75 and 100.
            modMain::ProgressValue(static_cast<float>(i) / static_cast<float>(n) * 100.0f);
            // Each profile has its own Run, and so does its display, so one that cannot be
            // computed does not stop the others.
            modCommand::Run(Name() + ".UpdateProfile", [&] { UpdateProfile(*p); });
            modCommand::Run(Name() + ".UpdateProfileDisplay", [&] { UpdateProfileDisplay(*p); });
        }
        UpdateChartUnits();
        UpdateChartTitles();
        UpdateTrackingFocus();
        UpdateToolbar();
        modMain::UpdateGraphToolsToolbar();
        finish();
    });
    if (!ok) finish();
}

// Applies visibility and line display to what is already plotted and computes no values; changed
// data needs UpdateData.
void StatisticalViewFrame::UpdateDisplay(const ProfileSet& Loadshapes) {
    const int pointer = MousePointer();
    const bool ok = modCommand::Run(Name() + ".UpdateDisplay", [&] {
        setMousePointer(ui::pointer::Hourglass);
        SetBatchUpdate(true);
        for (const auto& p : Loadshapes)
            modCommand::Run(Name() + ".UpdateProfileDisplay", [&] { UpdateProfileDisplay(*p); });
        SetBatchUpdate(false);
        UpdateChartUnits();
        UpdateTrackingFocus();
        // What is visible decides whether the option panel is enabled.
        UpdateToolbar();
    });
    // The body may have stopped with the batch still on, so it is ended here before the axis
    // titles and the tracking focus are brought up to date.
    if (!ok) {
        SetBatchUpdate(false);
        modCommand::Quietly(Name() + ".UpdateChartUnits", [&] { UpdateChartUnits(); });
        UpdateTrackingFocus();
    }
    setMousePointer(pointer);
    modMain::ProgressText("");
}

// The option panel needs a visible profile, while EnableOptions is told whether the document holds
// any. With every profile hidden the panel is off although the options count as available. The
// grid button stays on even for an empty document.
bool StatisticalViewFrame::UpdateToolbar() {
    const bool any = !modMain::Document().Profiles.Empty();
    vsToolbar->setEnabled(!modMain::VisibleProfiles().Empty());
    EnableOptions(any);
    if (!tabbed_) tbToolbar->setButtonEnabled("SHOWGRID", true);
    return true;
}

// Keeps the three signs of a batch together; the grid's redraw switch has the opposite sense.
// Calls are not counted, so passing false ends the batch for an outer caller too.
void StatisticalViewFrame::SetBatchUpdate(bool value) {
    for (auto* c : charts) c->SetIsBatched(value);
    grid->setRedraw(!value);
    batchUpdate_ = value;
}

// Stores the new values while comparing, so a second call with the same arguments returns false.
// The caller has to act on the first answer.
bool StatisticalViewFrame::LayoutChanged(int32_t Type, int32_t Count) {
    const bool changed = Type != layoutType_ || Count != layoutCount_;
    layoutType_ = Type;
    layoutCount_ = Count;
    return changed;
}

// ---------------------------------------------------------------- series labels and groups

std::string StatisticalViewFrame::ChartUnits(const clsLoadshape& Loadshape, int ChartIndex) const {
    return modAggregate::StatisticUnits(Loadshape, ChartStatistic(ChartIndex), Normalization());
}

bool StatisticalViewFrame::SeriesShown(const clsLoadshape& Loadshape) const { return Loadshape.Visible(); }

// Charts count from zero, groups and series from one. When no label carries the key both results
// are set to 0, which callers can rely on as not found.
bool StatisticalViewFrame::FindSeries(int ChartIndex, const std::string& Key, int& Group, int& Series) const {
    for (int g = 1; g <= 2; ++g) {
        const auto& labels = charts[static_cast<size_t>(ChartIndex)]->ChartGroups(g).SeriesLabels();
        for (int j = 1; j <= labels.Count(); ++j)
            if (modLoadshape::KeyFromLabel(labels.Item(j).Text()) == Key) {
                Group = g;
                Series = j;
                return true;
            }
    }
    Group = Series = 0;
    return false;
}

// The reverse of FindSeries: the label gives the key and the key gives the profile. A series
// number outside the labels gives null. Group must be 1 or 2.
clsLoadshapeRef StatisticalViewFrame::ProfileOfSeries(int ChartIndex, int Group, int Series) const {
    const auto& labels = charts[static_cast<size_t>(ChartIndex)]->ChartGroups(Group).SeriesLabels();
    if (Series < 1 || Series > labels.Count()) return nullptr;
    return modMain::Document().Profiles.Find(modLoadshape::KeyFromLabel(labels.Item(Series).Text()));
}

// Gives each profile one label per chart, in group 1 if its units match the reference profile's
// and in group 2 otherwise; when multiple display is off, all go to group 1. With a kW reference,
// for example, a kWh profile goes to group 2 and is read on the second value axis. Loadshapes is
// also a result: when a chart has to start over it becomes the whole document, and the caller must
// plot that set.
void StatisticalViewFrame::UpdateChartLabels(ProfileSet& Loadshapes) {
    const ProfileDocument& doc = modMain::Document();
    auto clearAll = [](chart::Chart2D* c) {
        for (int g = 1; g <= 2; ++g) c->ChartGroups(g).SeriesLabels().RemoveAll();
    };
    // After a removal the labels still include profiles that are gone, so all charts are emptied
    // and every remaining profile is labelled again.
    if (doc.Profiles.Count() < labelledProfileCount_) {
        for (auto* c : charts) clearAll(c);
        Loadshapes = doc.Profiles;
    }
    if (doc.Profiles.Empty()) return;
    const bool multiple = modMain::ShowMultiple();
    // A chart may be emptied only once per call. This ends the restart loop: there are at most as
    // many restarts as charts, even if a profile still appears to be in the wrong group.
    std::vector<bool> rebuilt(charts.size(), false);
    bool restart = true;
    while (restart) {
        restart = false;
        for (const auto& p : Loadshapes) {
            for (size_t c = 0; c < charts.size() && !restart; ++c) {
                modCommand::Quietly("UpdateChartLabels", [&] {
                    const std::string refUnits =
                        doc.ReferenceProfile ? ChartUnits(*doc.ReferenceProfile, static_cast<int>(c)) : std::string();
                    int found = 0, index = 0;
                    // Looks through both groups, since a change of units or of the reference may
                    // have left the label in the other one.
                    for (int g : {2, 1}) {
                        const auto& labels = charts[c]->ChartGroups(g).SeriesLabels();
                        for (int j = 1; j <= labels.Count() && found == 0; ++j)
                            if (modLoadshape::KeyFromLabel(labels.Item(j).Text()) == p->Key) {
                                found = g;
                                index = j;
                            }
                        if (found) break;
                    }
                    const int wanted = (!multiple || ChartUnits(*p, static_cast<int>(c)) == refUnits) ? 1 : 2;
                    const std::string label = modLoadshape::ProfileLabel(*p, true);
                    if (found == 0) {
                        charts[c]->ChartGroups(wanted).SeriesLabels().Add(label);
                    } else if (found == wanted) {
                        // The profile is in the right group, so only its text is refreshed. Its
                        // position stays, and with it the data and style of the series.
                        charts[c]->ChartGroups(wanted).SeriesLabels().Item(index).SetText(label);
                    } else if (!rebuilt[c]) {
                        // Label and data belong together by position, so taking one label out
                        // would shift the series after it. The whole chart is emptied instead and
                        // the pass begins again.
                        rebuilt[c] = true;
                        clearAll(charts[c]);
                        restart = true;
                    }
                });
            }
            if (restart) break;
        }
        // The chart starts over with every profile, in document order.
        if (restart) Loadshapes = doc.Profiles;
    }
    // Remembered so that the next call can tell whether the document has shrunk.
    labelledProfileCount_ = static_cast<int32_t>(doc.Profiles.Count());
}

// ---------------------------------------------------------------- chart parts

void StatisticalViewFrame::SetChartTypes(bool bars, int layout) {
    for (auto* c : charts)
        for (int g = 1; g <= 2; ++g) {
            chart::ChartGroup& group = c->ChartGroups(g);
            group.SetChartType(bars ? chart::charttype::Bar : chart::charttype::Plot);
            group.Data().SetLayout(layout);
            // One data series for each label, so that every position FindSeries returns can take
            // values.
            group.Data().SetNumSeries(group.SeriesLabels().Count());
        }
}

// Sets up the horizontal axis so that interval k sits at x = k - 1. On a time axis x counts units
// from the start of interval 1: with a base of January 2005 and months as the unit, x = 2 reads
// Mar 2005. Type uses the numbering of PeriodNames.
void StatisticalViewFrame::SetPeriodAxis(int ChartIndex, int32_t Type, const clsLoadshape* First, int32_t Count) {
    chart::Axis& x = charts[static_cast<size_t>(ChartIndex)]->ChartArea().Axes(1);
    // Labels from an earlier interval type would otherwise remain beside the new ones.
    x.ValueLabels().RemoveAll();
    auto timeLabels = [&](int unit, const char* format) {
        x.SetAnnotationMethod(chart::annotation::TimeLabels);
        x.TimeScale().SetBase(modInterval::NthIntervalStart(Type, First, 1));
        x.TimeScale().SetUnit(unit);
        x.TimeScale().SetFormat(format);
    };
    switch (Type) {
    case 0: timeLabels(chart::timeunit::Days, ""); break;
    case 1: timeLabels(chart::timeunit::Weeks, ""); break;
    case 2:
    case 3: timeLabels(chart::timeunit::Months, "%b %Y"); break;
    case 6: timeLabels(chart::timeunit::Years, "%Y"); break;
    // Seasons and quarters are not given a time unit here, so each interval gets its own text at k
    // - 1.
    case 4:
    case 5:
        x.SetAnnotationMethod(chart::annotation::ValueLabels);
        for (int32_t k = 1; k <= Count; ++k) x.ValueLabels().Add(k - 1, modInterval::IntervalLabel(Type, First, k, true));
        break;
    // The entire profile ends up here with an empty label list, which the caller may fill.
    default: x.SetAnnotationMethod(chart::annotation::ValueLabels); break;
    }
}

void StatisticalViewFrame::SetValueAxes(int ChartIndex, bool percent) {
    // Axis 1 is the horizontal one; axes 2 and 3 carry the values of groups 1 and 2.
    for (int a = 2; a <= 3; ++a) {
        modChart::ValueAxis(charts[static_cast<size_t>(ChartIndex)]->ChartArea().Axes(a), percent);
    }
}

// Copies one profile's points and style into its series. The series is looked up by label, so
// nothing is plotted unless UpdateChartLabels has run for this profile.
void StatisticalViewFrame::PlotSeries(int ChartIndex, const clsLoadshape& p, const std::vector<double>& X,
                                      const std::vector<double>& Y, bool symbols, bool noLine) {
    int g = 0, j = 0;
    if (!FindSeries(ChartIndex, p.Key, g, j)) return;
    chart::ChartGroup& group = charts[static_cast<size_t>(ChartIndex)]->ChartGroups(g);
    // Extends the data to all labels at once, not just up to j, so the profiles that follow find
    // their series ready.
    if (group.Data().NumSeries() < j) group.Data().SetNumSeries(group.SeriesLabels().Count());
    group.Data().CopyYVectorIn(j, Y);
    group.Data().CopyXVectorIn(j, X);
    chart::ChartStyle& s = group.Styles(j);
    s.Line().SetColor(p.LineColor);
    s.Line().SetWidth(p.LineWidth);
    s.Line().SetPattern(noLine ? chart::linepattern::None : p.LinePattern);
    s.Symbol().SetColor(p.LineColor);
    s.Symbol().SetSize(p.SymbolSize);
    // A view can force symbols on, but it cannot switch off those the profile asks for.
    s.Symbol().SetShape(p.ShowSymbols || symbols ? p.SymbolShape : chart::symbolshape::None);
    s.Fill().SetColor(p.LineColor);
    s.Fill().SetPattern(chart::fillpattern::Solid);
}

// Shows or hides a profile's series in every chart and its columns in the grid, without touching
// the values. Calling it again with the same visibility changes nothing.
void StatisticalViewFrame::UpdateProfileDisplay(const clsLoadshape& p) {
    const bool shown = SeriesShown(p);
    for (size_t c = 0; c < charts.size(); ++c) {
        int g = 0, i = 0;
        if (!FindSeries(static_cast<int>(c), p.Key, g, i)) continue;
        chart::ChartGroup& group = charts[c]->ChartGroups(g);
        // A label may exist before any data was plotted for it; such a series has no display state
        // to set yet.
        if (group.Data().NumSeries() < i) continue;
        if (shown) {
            // A series at Hide was kept only to hold the axis range while its group showed
            // nothing. Now that one is shown, it is excluded so that it no longer stretches the
            // axes.
            for (int j = 1; j <= group.Data().NumSeries(); ++j)
                if (group.SeriesDisplay(j) == chart::display::Hide) group.SetSeriesDisplay(j, chart::display::Exclude);
            group.SetSeriesDisplay(i, chart::display::Show);
        } else {
            // The last shown series of a group stays counted, so the axes keep their range.
            bool another = false;
            // With two series shown, switching off the first excludes it because the second
            // remains; switching off the second then sets it to Hide.
            for (int j = 1; j <= group.Data().NumSeries() && !another; ++j)
                another = j != i && group.SeriesDisplay(j) == chart::display::Show;
            group.SetSeriesDisplay(i, another ? chart::display::Exclude : chart::display::Hide);
        }
    }
    // Column 0 holds the row labels, so 0 can stand for a profile without a block.
    const int first = BlockColumn(p.Key);
    if (first == 0) return;
    const int width = static_cast<int>(BlockTitles(p).size());
    // The columns follow the profile's own visibility, while the series above follow SeriesShown.
    // The block width comes from BlockTitles, which must give as many titles as when UpdateGrid
    // built the columns.
    for (int col = first; col < first + width && col < grid->Cols(); ++col) grid->setColHidden(col, !p.Visible());
}

// Collects the units of the visible profiles for each group and writes them as the titles of the
// matching value axes, naming each unit once. An empty document clears all the titles.
void StatisticalViewFrame::UpdateChartUnits() {
    const bool any = !modMain::Document().Profiles.Empty();
    const ProfileSet visible = modMain::VisibleProfiles();
    for (size_t c = 0; c < charts.size(); ++c) {
        chart::ChartAreaPart& area = charts[c]->ChartArea();
        if (!any) {
            for (int a = 1; a <= 3; ++a) area.Axes(a).Title().SetText("");
            continue;
        }
        area.Axes(1).Title().SetText(XAxisTitle(static_cast<int>(c)));
        std::string t[3];
        for (const auto& p : visible) {
            int g = 0, j = 0;
            if (!FindSeries(static_cast<int>(c), p->Key, g, j)) continue;
            const std::string units = AxisUnitText(*p, static_cast<int>(c));
            // The space in front and the comma behind make the search match whole units: " kW," is
            // not found inside " kWh,", so both are listed.
            const std::string entry = " " + units + ",";
            if (t[g].find(entry) == std::string::npos) t[g] += entry;
        }
        for (int g = 1; g <= 2; ++g) {
            // Drops the last comma, then the leading space: " kW, kWh," becomes "kW, kWh". Group 1
            // goes to axis 2 and group 2 to axis 3.
            std::string s = t[g].empty() ? t[g] : t[g].substr(0, t[g].size() - 1);
            const auto b = s.find_first_not_of(' ');
            area.Axes(g + 1).Title().SetText(b == std::string::npos ? "" : s.substr(b));
        }
    }
}

void StatisticalViewFrame::UpdateChartTitles() {
    const bool any = !modMain::Document().Profiles.Empty();
    for (size_t c = 0; c < charts.size(); ++c)
        charts[c]->Header().SetText(any ? ChartHeader(static_cast<int>(c)) : "");
}

void StatisticalViewFrame::UpdateTrackingFocus() {
    const long visible = modMain::VisibleProfiles().Count();
    // The whole condition selects 3, as the conditional operator binds more loosely than the or.
    // UpdateMarkers tests for the same 3, so the two must change together.
    trackingFocus_ = visible > 1 || (ParametricRaisesFocus() && modMain::ParametricPlot()) ? 3 : 1;
}

// ---------------------------------------------------------------- grid

int StatisticalViewFrame::BlockColumn(const std::string& Key) const {
    // An emptied grid has no row 0 to read. Row 0 repeats the key over a profile's whole block, so
    // the first match is the block's first column.
    if (grid->Rows() < 1) return 0;
    for (int col = 1; col < grid->Cols(); ++col)
        if (grid->TextView(0, col) == Key) return col;
    return 0;
}

// Rebuilds headings and row labels for every profile and leaves the value cells to FillColumn. Row
// 0 holds the key, row 1 the profile label and row 2 the column titles.
void StatisticalViewFrame::UpdateGrid() {
    // UpdateData can reach this within a batch, when redraw is already off. Restore therefore
    // brings back the earlier state instead of switching redraw on, also on the early return
    // below.
    const bool redraw = grid->Redraw();
    grid->setRedraw(false);
    struct Restore {
        grid::FlexGrid* g;
        bool on;
        ~Restore() { g->setRedraw(on); }
    } restore{grid, redraw};
    BeforeGrid();
    const ProfileSet& profiles = modMain::Document().Profiles;
    if (profiles.Empty()) {
        // The fixed counts go to zero before the totals, and below the totals are set first, so
        // that there are never more fixed rows or columns than the grid has.
        grid->setFixedRows(0);
        grid->setFixedCols(0);
        grid->setRows(0);
        grid->setCols(0);
        return;
    }
    const std::vector<std::string> rows = GridRowLabels();
    std::vector<std::vector<std::string>> titles;
    // Starts at one for the row labels: two profiles with three titles each make 1 + 6 = 7
    // columns.
    size_t columns = 1;
    for (const auto& p : profiles) {
        titles.push_back(BlockTitles(*p));
        columns += titles.back().size();
    }
    grid->setRows(3 + static_cast<int>(rows.size()));
    grid->setCols(static_cast<int>(columns));
    grid->setFixedRows(3);
    grid->setFixedCols(1);
    grid->setMergeCells(grid::merge::RestrictAll);
    grid->setMergeCol(0, true);
    // The repeated key and label each merge into one heading across a profile's block. The titles
    // in row 2 are not merged, so equal titles side by side keep their own cells.
    grid->setMergeRow(0, true);
    grid->setMergeRow(1, true);
    grid->setMergeRow(2, false);
    const std::string corner = GridCorner();
    // The same text in all three heading rows lets column 0 merge into a single corner cell.
    for (int r = 0; r < 3; ++r) grid->setTextMatrix(r, 0, corner);
    for (size_t k = 0; k < rows.size(); ++k) grid->setTextMatrix(3 + static_cast<int>(k), 0, rows[k]);
    int col = 1;
    size_t m = 0;
    for (const auto& p : profiles) {
        const std::string label = modLoadshape::ProfileLabel(*p, false);
        for (const auto& title : titles[m]) {
            // BlockColumn looks for this key, so the text must stay exactly p->Key.
            grid->setTextMatrix(0, col, p->Key);
            grid->setTextMatrix(1, col, label);
            grid->setTextMatrix(2, col, title);
            grid->setColAlignment(col, grid::align::RightCenter);
            grid->setFixedAlignment(col, grid::align::CenterCenter);
            ++col;
        }
        ++m;
    }
    grid->setColAlignment(0, grid::align::CenterCenter);
    grid->setFixedAlignment(0, grid::align::CenterCenter);
    grid->AutoSize(0);
}

// Fills one column downwards from Row. Column 0, a position outside the grid or an empty list does
// nothing, so the 0 that BlockColumn returns for an unknown key can be passed on.
void StatisticalViewFrame::FillColumn(int Col, int Row, statview::Column kind, const std::vector<double>& Values,
                                      bool BoldMax) {
    if (Col < 1 || Col >= grid->Cols() || Row >= grid->Rows() || Values.empty()) return;
    const int32_t digits = analysisSettings().DisplayDigits;
    std::shared_ptr<const grid::ValueTexts> texts;
    switch (kind) {
    case statview::Column::Number:
    case statview::Column::Percent: {
        const bool percent = kind == statview::Column::Percent;
        auto& made = numberTexts_[percent ? 1 : 0];
        // The formatter is shared by all columns of its kind and made again only when the number
        // of digits has changed. Slot 0 serves numbers and slot 1 percentages, each with its own
        // digits.
        if (!made || numberDigits_[percent ? 1 : 0] != digits) {
            using modFlexGrid::NumberStyle;
            made = modFlexGrid::NumberTexts(percent ? NumberStyle::Percent : NumberStyle::Number, digits);
            numberDigits_[percent ? 1 : 0] = digits;
        }
        texts = made;
        break;
    }
    case statview::Column::Date:
        // The format is fixed, so one formatter lasts as long as the view.
        if (!dateTexts_) dateTexts_ = modFlexGrid::DateTexts(PeakTimeFormat);
        texts = dateTexts_;
        break;
    case statview::Column::DateRange:
        if (!durationTexts_) durationTexts_ = modFlexGrid::DateTexts("DATERANGE");
        texts = durationTexts_;
        break;
    }
    // FillColumnValues is given no position, so the cell selected here tells it where to start.
    grid->Select(Row, Col);
    modFlexGrid::FillColumnValues(*grid, Values, std::move(texts), BoldMax);
}

void StatisticalViewFrame::ClearBlock(int Row, int Col, int EndRow, int EndCol) {
    // Clearing and the font settings work on the selection, so the current cell is saved and
    // selected again afterwards. A selection of several cells shrinks to that one cell.
    const int row = grid->Row(), col = grid->Col();
    grid->Select(Row, Col, EndRow, EndCol);
    grid->Clear(grid::clearwhere::Selection, grid::clearwhat::Text);
    grid->setCellFontBold(false);
    grid->setCellFontItalic(false);
    grid->Select(row, col);
}

bool StatisticalViewFrame::ShowGrid() const {
    // With tabs the grid has its own page and counts as shown; the setter does nothing there.
    if (tabbed_) return true;
    return modElastic::IsPaneVisible(*vsMain, 0, GridRow);
}

void StatisticalViewFrame::ShowGrid(bool value) {
    if (tabbed_) return;
    // The movement is left out with 50 or more profiles, or while the window is not visible. The
    // pane is not moved at all until the sizer has a height.
    const bool animate = modMain::Document().Profiles.Count() < 50 && isVisible();
    if (vsMain->Height() > 0) modElastic::AnimatePane(*vsMain, 0, GridRow, gridShare_, animate, value);
    const int index = tbToolbar->ButtonIndex("SHOWGRID");
    // Image and tip name what the next click will do, so a visible grid gets the hide image.
    tbToolbar->setButtonImage(index, value ? "HIDEGRID" : "SHOWGRID");
    tbToolbar->Action(index)->setToolTip(value ? "Hide Data Grid" : "Show Data Grid");
    vsMain->layoutChildren();
}

// ---------------------------------------------------------------- mouse

void StatisticalViewFrame::Chart_MouseDown(int Index, int Button, int Shift, float X, float Y) {
    chart::Chart2D* c = charts[static_cast<size_t>(Index)];
    int32_t g = 0, s = 0, p = 0, d = 0;
    modChart::CoordToPoint(c, ToPixels(X), ToPixels(Y), trackingFocus_, g, s, p, d);
    // No series near the pointer: the selection stays as it is.
    if (s <= 0) return;
    clsLoadshapeRef profile = ProfileOfSeries(Index, g, s);
    if (!profile) return;
    if (Button == 1) {
        modMain::SelectProfile(Variant(profile->Key), static_cast<int16_t>(Shift), nullptr);
        // The click that selects the profile also places the label at the point it hit. The mode
        // is then switched off, so each label has to be asked for anew.
        if (modMain::AddLabelMode()) {
            modChart::AddChartLabel(c, g, s, p);
            modMain::AddLabelMode(false);
        }
    } else if (Button == 2) {
        // The right button passes -1 in place of the shift state. The popup menu follows in
        // Chart_MouseUp, when the profile is already selected.
        modMain::SelectProfile(Variant(profile->Key), -1, nullptr);
    }
}

void StatisticalViewFrame::Chart_MouseMove(int Index, int Button, int, float X, float Y) {
    // A move with a button held is a drag, not tracking, and leaves markers and status alone.
    if (modMain::VisibleProfiles().Empty() || Button != 0) return;
    chart::Chart2D* c = charts[static_cast<size_t>(Index)];
    int32_t g = 0, s = 0, p = 0, d = 0;
    const int32_t region = modChart::CoordToPoint(c, ToPixels(X), ToPixels(Y), MoveFocus(), g, s, p, d);
    // Only leaving the chart area clears the markers. Inside it, a position without a point
    // returns further down and keeps the last reading on display.
    if (region != chart::region::ChartArea) {
        modChart::ClearMarkers(c);
        modMain::ClearStatusPanels();
        return;
    }
    if (p <= 0 || s <= 0) return;
    clsLoadshapeRef profile = ProfileOfSeries(Index, g, s);
    if (!profile) return;
    const chart::ChartData& data = c->ChartGroups(g).Data();
    // Markers and status use the data point's own values, not the pointer's position.
    const double x = data.X(s, p), y = data.Y(s, p);
    UpdateMarkers(c, x, y, g);
    UpdateStatus(Index, *profile, x, y, p);
}

void StatisticalViewFrame::Chart_MouseUp(int Index, int Button, int, float, float) {
    if (Button == 2) modMain::ShowPopupMenu(charts[static_cast<size_t>(Index)]);
}

void StatisticalViewFrame::Chart_DblClick(int Index) {
    chart::Chart2D* c = charts[static_cast<size_t>(Index)];
    // The condition is the call's result: zoomed_ points to the chart while it fills the pane and
    // is null again after zooming out.
    zoomed_ = modElastic::ZoomChartInPane(*c, *vsChart, static_cast<int16_t>(Index),
                                                   analysisSettings().AnimateZoom) ? c : nullptr;
    modMain::UpdateGraphToolsToolbar();
}

void StatisticalViewFrame::Grid_MouseDown(int Button, int Shift, int MouseRow, int MouseCol) {
    viewframe::GridMouseDown(Button, Shift, MouseRow, MouseCol, *grid);
}

void StatisticalViewFrame::Grid_MouseUp(int Button) { viewframe::RightButtonUp(Button, grid); }

void StatisticalViewFrame::Toolbar_ButtonClick(const std::string& key) {
    if (key == "SHOWGRID" && !tabbed_) {
        ShowGrid(!ShowGrid());
        return;
    }
    // A key not handled above only beeps, so a view with its own buttons has to deal with their
    // keys before passing one on.
    QApplication::beep();
}

void StatisticalViewFrame::UpdateMarkers(chart::Chart2D* Chart, double X, double Y, int Group) {
    // The pointer may have come straight from another chart, whose markers would otherwise remain.
    // Clearing runs quietly, so a failure there does not prevent the new markers.
    if (markerChart_) modCommand::Quietly("UpdateMarkers", [&] { modChart::ClearMarkers(markerChart_); });
    modChart::ShowMarkers(Chart, X, Y, Group, trackingFocus_ == 3);
    markerChart_ = Chart;
}

// Widens the set to the whole document when the base's interval type or count has changed, for
// example from 12 to 13 months, as the grid then needs other rows. Without a base the count is 0.
// Otherwise only the given profiles are updated, unless the base is one of them.
void StatisticalViewFrame::UpdateLayoutAgainstBase(ProfileSet& Loadshapes, int32_t IntervalType) {
    const clsLoadshapeRef base = BaseProfile();
    const int32_t n = base ? modInterval::IntervalCount(IntervalType, *base) : 0;
    if (LayoutChanged(IntervalType, n)) {
        Loadshapes = modMain::Document().Profiles;
        UpdateGrid();
    } else if (base && Loadshapes.Contains(base.get())) {
        // Every profile is measured against the base: all follow its change.
        Loadshapes = modMain::Document().Profiles;
        UpdateGrid();
    }
}
