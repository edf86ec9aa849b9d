#include "app/views/frmViewRaw.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QRubberBand>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <optional>

#include "app/chart/modChart.h"
#include "app/chart/modControl.h"
#include "app/charttools/frmSetChartScale.h"
#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/core/modFormatting.h"
#include "app/document/modMain.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/model/modLoadshape.h"
#include "app/model/modNumeric.h"
#include "app/views/frmViewFrame.h"
#include "app/core/clsTimeZone.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Toolbar.h"

namespace {

using modFormatting::kMissingValue;
constexpr double OneDay = 86400;
constexpr double Tolerance = 1e-8;

bool approx(double a, double b) { return modNumeric::ApproxEqual(a, b, Tolerance); }
// The OLE date of an X axis value, and the day (midnight) that holds it.
double dateOf(double v) { return frmViewRaw::BaseDate + v / OneDay; }
double dayOf(double v) { return std::floor(v / OneDay); }

int32_t clampInt(double v, int32_t lo, int32_t hi) {
    if (v <= lo) return lo;
    if (v >= hi) return hi;
    return static_cast<int32_t>(v);
}

const char* const kRowHeadings[] = {"Units of Measure",  "Start Time",    "End Time",       "Date Range",
                                    "Data Points",       "Sample Rate",   "Measurement",    "Timezone",
                                    "Observe DST Shift", "Total Consumption", "Minimum Demand", "Minimum At",
                                    "Maximum Demand",    "Maximum At",    "Average Demand", "Load Factor",
                                    "EUI",               "Created",       "Modified"};

// Bounded as the chart's value axis is, so no statistic pushes the others out of sight.
std::string digitsText(double v) {
    return modChart::BoundedValueText(v, modChart::ValueForm::Number, analysisSettings().DisplayDigits);
}
std::string dateText(double d) { return modFormatting::FormatDateTimeText(Variant::Date(d), 0, 0, ""); }
std::string timeText(double d) {
    return modFormatting::FormatAnyText(Variant::Date(d), viewframe::SampleTimeFormat, 1, 1, Variant::Missing(), "");
}

}  // namespace

frmViewRaw::frmViewRaw() {
    setObjectName("frmViewRaw");
    setCaption("Raw Data");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* bar = new QHBoxLayout;
    tbToolbar = new ui::Toolbar(this);
    tbToolbar->setObjectName("tbToolbar");
    tbToolbar->AddButton("ZOOMX", "", ui::tbstyle::ButtonGroup, "Zoom X-Axis Only");
    tbToolbar->AddButton("ZOOMY", "", ui::tbstyle::ButtonGroup, "Zoom Y-Axis Only");
    tbToolbar->AddButton("ZOOMXY", "", ui::tbstyle::ButtonGroup, "Zoom Both Axes");
    tbToolbar->AddButton("PAN", "", ui::tbstyle::ButtonGroup, "Pan");
    tbToolbar->AddButton("SEP1", "", ui::tbstyle::Separator);
    tbToolbar->AddButton("ZOOMIN", "", ui::tbstyle::Default, "Zoom In");
    tbToolbar->AddButton("ZOOMOUT", "", ui::tbstyle::Default, "Zoom Out");
    tbToolbar->AddButton("ZOOMUNDO", "", ui::tbstyle::Default, "Undo Zoom");
    tbToolbar->AddButton("AUTOSCALE", "", ui::tbstyle::DropDown, "Autoscale");
    tbToolbar->AddButtonMenu("AUTOSCALE", "AUTOSCALEX", "Autoscale X-Axis Only");
    tbToolbar->AddButtonMenu("AUTOSCALE", "AUTOSCALEY", "Autoscale Y-Axis Only");
    tbToolbar->AddButtonMenu("AUTOSCALE", "AUTOSCALEXY", "Autoscale Both Axes");
    tbToolbar->AddButton("SETSCALE", "", ui::tbstyle::DropDown, "Set Scale...");
    tbToolbar->AddButtonMenu("SETSCALE", "LAST24HOURS", "Show Last 24-Hours");
    tbToolbar->AddButtonMenu("SETSCALE", "LAST48HOURS", "Show Last 48-Hours");
    tbToolbar->AddButtonMenu("SETSCALE", "LAST7DAYS", "Show Last 7-Days");
    tbToolbar->AddButtonMenu("SETSCALE", "LAST30DAYS", "Show Last 30-Days");
    imlIcons = viewframe::KeyImages(
        this, {"ZOOMX", "ZOOMY", "ZOOMXY", "PAN", "ZOOMIN", "ZOOMOUT", "ZOOMUNDO", "AUTOSCALE", "SETSCALE"});
    modControl::SetToolbarImages(*tbToolbar, *imlIcons);
    tbToolbar->setValue("ZOOMX", 1);
    bar->addWidget(tbToolbar);
    vsToolbar = new QWidget(this);
    vsToolbar->setObjectName("vsToolbar");
    auto* vs = new QHBoxLayout(vsToolbar);
    vs->setContentsMargins(0, 0, 0, 0);
    cboPlotDemand = new ui::ComboBox(vsToolbar);
    cboPlotDemand->setObjectName("cboPlotDemand");
    cboPlotDemand->setToolTip("Display:");
    const std::pair<const char*, int32_t> kinds[] = {{"Demand", -1}, {"Consumption", 0}, {"Raw Units", -2}};
    for (const auto& [text, code] : kinds) {
        cboPlotDemand->AddItem(text);
        cboPlotDemand->setItemData(cboPlotDemand->NewIndex(), code);
    }
    vs->addWidget(cboPlotDemand);
    bar->addWidget(vsToolbar);
    bar->addStretch();
    layout->addLayout(bar);

    tabMain = new QTabWidget(this);
    tabMain->setObjectName("tabMain");
    auto* graph = new QWidget(tabMain);
    auto* g = new QGridLayout(graph);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(0);
    chtRaw = new chart::Chart2D(graph);
    chtRaw->setObjectName("chtRaw");
    chtRaw->SetName("chtRaw");
    scrRawX = new QScrollBar(Qt::Horizontal, graph);
    scrRawX->setObjectName("scrRawX");
    scrRawX->setEnabled(false);
    scrRawY = new QScrollBar(Qt::Vertical, graph);
    scrRawY->setObjectName("scrRawY");
    // The top of the bar is the top of the data.
    scrRawY->setInvertedAppearance(true);
    scrRawY->setInvertedControls(true);
    scrRawY->setRange(0, 32767);
    scrRawY->setEnabled(false);
    auto* corner = new QWidget(graph);
    corner->setObjectName("picScrRaw");
    g->addWidget(chtRaw, 0, 0);
    g->addWidget(scrRawY, 0, 1);
    g->addWidget(scrRawX, 1, 0);
    g->addWidget(corner, 1, 1);
    tabMain->addTab(graph, "Graph");
    flxSummary = new grid::FlexGrid(tabMain);
    flxSummary->setObjectName("flxSummary");
    flxSummary->setRows(0);
    flxSummary->setCols(0);
    tabMain->addTab(flxSummary, "Summary");
    layout->addWidget(tabMain, 1);
    band_ = new QRubberBand(QRubberBand::Rectangle, chtRaw);
    band_->hide();
    viewframe::FollowActivation(this);

    auto run = [](const char* where, const std::function<void()>& f) { modCommand::Run(where, f); };
    connect(chtRaw, &chart::Chart2D::MouseDown, this, [this, run](int b, int s, float x, float y) {
        run("frmViewRaw.chtRaw_MouseDown", [&] { chtRaw_MouseDown(b, s, x, y); });
    });
    connect(chtRaw, &chart::Chart2D::MouseMove, this, [this, run](int b, int s, float x, float y) {
        run("frmViewRaw.chtRaw_MouseMove", [&] { chtRaw_MouseMove(b, s, x, y); });
    });
    connect(chtRaw, &chart::Chart2D::MouseUp, this, [this, run](int b, int s, float x, float y) {
        run("frmViewRaw.chtRaw_MouseUp", [&] { chtRaw_MouseUp(b, s, x, y); });
    });
    connect(tbToolbar, &ui::Toolbar::ButtonClick, this, [this](const QString& key) {
        tbToolbar_ButtonClick(key.toStdString());
    });
    connect(tbToolbar, &ui::Toolbar::ButtonMenuClick, this, [this](const QString&, const QString& key) {
        tbToolbar_ButtonMenuClick(key.toStdString());
    });
    connect(cboPlotDemand, &ui::ComboBox::Click, this, [this] { cboPlotDemand_Click(); });
    connect(scrRawX, &QScrollBar::sliderMoved, this, [this] { scrRawX_Scroll(); });
    connect(scrRawX, &QScrollBar::valueChanged, this, [this] {
        if (!scrRawX->isSliderDown()) scrRawX_Change();
    });
    connect(scrRawX, &QScrollBar::sliderReleased, this, [this] { scrRawX_Change(); });
    connect(scrRawY, &QScrollBar::sliderMoved, this, [this] { scrRawY_Scroll(); });
    connect(scrRawY, &QScrollBar::valueChanged, this, [this] {
        if (!scrRawY->isSliderDown()) scrRawY_Change();
    });
    connect(tabMain, &QTabWidget::currentChanged, this, [this, run] {
        if (tabMain->currentWidget() == flxSummary) run("frmViewRaw.tabMain_Click", [&] { FillPendingColumns(); });
    });
    viewframe::FollowGrid(*flxSummary, "frmViewRaw.flxSummary");
}

namespace {
settingstable::Table settingsOf(frmViewRaw* form) {
    settingstable::Table t("RawSettings");
    t.Int("PlotDemand", -1, INT32_MIN, INT32_MAX, [form] { return form->PlotDemand(); },
          [form](int32_t v) { form->PlotDemand(v); });
    return t;
}
}  // namespace

void frmViewRaw::Form_Load() {
    viewframe::Suppressed(SuppressEvents, [&] { settingsOf(this).Load(); });
    UpdateTrackingFocus();
    UpdateToolbar();
    zoomStack_.clear();
}

void frmViewRaw::Form_Unload(bool&) {
    settingsOf(this).Save();
    modMain::ClearStatusPanels();
}

// ---------------------------------------------------------------- properties

int32_t frmViewRaw::PlotDemand() const { return viewframe::ComboCode(*cboPlotDemand); }
void frmViewRaw::PlotDemand(int32_t value) { viewframe::SetComboCode(*cboPlotDemand, value); }

int32_t frmViewRaw::ZoomType() const {
    if (tbToolbar->Value("ZOOMX")) return ZOOMX;
    if (tbToolbar->Value("ZOOMY")) return ZOOMY;
    if (tbToolbar->Value("ZOOMXY")) return ZOOMXY;
    return PAN;
}

void frmViewRaw::ZoomType(int32_t mode) {
    switch (mode) {
    case PAN: tbToolbar->setValue("PAN", 1); break;
    case ZOOMX: tbToolbar->setValue("ZOOMX", 1); break;
    case ZOOMY: tbToolbar->setValue("ZOOMY", 1); break;
    case ZOOMXY: tbToolbar->setValue("ZOOMXY", 1); break;
    default: break;
    }
}

std::string frmViewRaw::Units(const clsLoadshape& P) const {
    return P.DisplayUnits(PlotDemand(), modMain::Document().NormalizationMethod);
}

void frmViewRaw::UpdateTrackingFocus() { trackingFocus_ = viewframe::TrackingFocus(); }

// ---------------------------------------------------------------- frame members

void frmViewRaw::AddProfiles(const ProfileSet& Loadshapes) {
    viewframe::Reported("frmViewRaw.AddProfiles", [&] {
        UpdateGridLayout();
        UpdateData(Loadshapes);
    });
}

void frmViewRaw::RemoveProfiles(const ProfileSet&) {
    viewframe::Reported("frmViewRaw.RemoveProfiles", [&] {
        UpdateGridLayout();
        const ProfileSet all = modMain::Document().Profiles;
        UpdateData(all);
    });
}

// ---------------------------------------------------------------- series

void frmViewRaw::UpdateData(const ProfileSet& Loadshapes) {
    std::optional<modMain::ProgressScope> progress(std::in_place, this, "Plotting...");
    const bool batched = chtRaw->IsBatched();
    const bool redraw = flxSummary->Redraw();
    auto restore = [&] {
        chtRaw->SetIsBatched(batched);
        flxSummary->setRedraw(redraw);
        progress.reset();
    };
    viewframe::Reported("frmViewRaw.UpdateData", [&] {
        try {
            chtRaw->SetIsBatched(true);
            flxSummary->setRedraw(false);
            ProfileSet work = Loadshapes;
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

void frmViewRaw::SetSeriesLabels(ProfileSet& Loadshapes) {
    const ProfileDocument& doc = modMain::Document();
    auto& l1 = chtRaw->ChartGroups(1).SeriesLabels();
    auto& l2 = chtRaw->ChartGroups(2).SeriesLabels();
    auto rebuild = [&] {
        l1.RemoveAll();
        l2.RemoveAll();
        Loadshapes = doc.Profiles;
    };
    if (doc.Profiles.Count() < labelSyncCount_) rebuild();
    if (doc.Profiles.Empty()) return;
    std::string refUnits;
    try {
        if (doc.ReferenceProfile) refUnits = Units(*doc.ReferenceProfile);
    } catch (...) {
    }
    const bool multiple = modMain::ShowMultiple();
    bool restarted = false;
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
            const int target = !doc.Profiles.Contains(&p) ? 0 : (Units(p) == refUnits || !multiple) ? 1 : 2;
            auto labelsOf = [&](int g) -> chart::SeriesLabelCollection& { return g == 1 ? l1 : l2; };
            if (!found && target) {
                labelsOf(target).Add(modLoadshape::ProfileLabel(p, true));
            } else if (found && !target) {
                labelsOf(found).Remove(index);
            } else if (found && found != target) {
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
    labelSyncCount_ = doc.Profiles.Count();
}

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
    if (modMain::ParametricPlot()) return YValues(*modMain::Document().XAxisProfile);
    std::vector<double> v;
    P.CopyXVectorOut(v, BaseDate);
    return v;
}

void frmViewRaw::UpdateProfile(const clsLoadshape& P) {
    viewframe::Reported("frmViewRaw.UpdateProfile", [&] {
        int32_t g = 0, s = 0;
        FindSeries(P.Key, g, s);
        if (g) {
            auto& grp = chtRaw->ChartGroups(g);
            std::vector<double> y = YValues(P);
            std::vector<double> x = XValues(P);
            const size_t n = y.size();
            // Pairs by index; an X vector that runs short leaves holes.
            x.resize(n, kMissingValue);
            grp.Data().CopyXVectorIn(s, std::move(x));
            grp.Data().CopyYVectorIn(s, std::move(y));
            const bool parametric = modMain::ParametricPlot();
            auto& st = grp.Styles(s);
            st.Line().SetColor(P.LineColor);
            st.Line().SetWidth(P.LineWidth);
            st.Line().SetPattern(parametric ? chart::linepattern::None : P.LinePattern);
            st.Symbol().SetColor(P.LineColor);
            st.Symbol().SetSize(P.SymbolSize);
            st.Symbol().SetShape(P.ShowSymbols || n < 5 || parametric ? P.SymbolShape : chart::symbolshape::None);
        }
        UpdateProfileGrid(P);
    });
}

void frmViewRaw::UpdateSeriesDisplay(const clsLoadshape& P) {
    viewframe::Reported("frmViewRaw.UpdateSeriesDisplay", [&] {
        int32_t g = 0, i = 0;
        FindSeries(P.Key, g, i);
        const bool visible = P.Visible();
        if (g) {
            auto& grp = chtRaw->ChartGroups(g);
            const int n = grp.Data().NumSeries();
            if (i <= n) {
                if (visible) {
                    if (g == 1)
                        for (int s = 1; s <= n; ++s)
                            if (grp.SeriesDisplay(s) == chart::display::Hide)
                                grp.SetSeriesDisplay(s, chart::display::Exclude);
                    grp.SetSeriesDisplay(i, chart::display::Show);
                } else if (g == 1) {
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

void frmViewRaw::UpdateAxisTitles() {
    const ProfileDocument& doc = modMain::Document();
    auto& area = chtRaw->ChartArea();
    if (doc.Profiles.Empty()) {
        for (int a = 1; a <= 3; ++a) area.Axes(a).Title().SetText("");
        return;
    }
    area.Axes(1).Title().SetText(modMain::ParametricPlot() ? Units(*doc.XAxisProfile) : "Time");
    std::string text[3];
    for (const auto& p : modMain::VisibleProfiles()) {
        int32_t g = 0, s = 0;
        FindSeries(p->Key, g, s);
        if (!g) continue;
        const std::string t = " " + Units(*p) + ",";
        if (text[g].find(t) == std::string::npos) text[g] += t;
    }
    for (int g = 1; g <= 2; ++g) {
        std::string t = text[g];
        if (!t.empty()) t.pop_back();
        const auto b = t.find_first_not_of(' ');
        t = b == std::string::npos ? "" : t.substr(b, t.find_last_not_of(' ') - b + 1);
        area.Axes(g + 1).Title().SetText(t);
    }
}

void frmViewRaw::UpdateStatus(const clsLoadshape& P, double X, double Y, int32_t PointNumber) {
    modMain::StatusText("TIME", timeText(P.SampleTime(PointNumber)));
    const std::string value =
        viewframe::PointValueText(X, Y, P, [this](const clsLoadshape& L) { return Units(L); });
    modMain::StatusText("VALUE", value);
    modMain::StatusText("INFO", modLoadshape::ProfileLabel(P, true));
}

// ---------------------------------------------------------------- information grid

void frmViewRaw::UpdateGridLayout() {
    const bool redraw = flxSummary->Redraw();
    flxSummary->setRedraw(false);
    struct Restore {
        grid::FlexGrid* g;
        bool r;
        ~Restore() { g->setRedraw(r); }
    } restore{flxSummary, redraw};
    const ProfileSet& profiles = modMain::Document().Profiles;
    if (profiles.Empty()) {
        flxSummary->setRows(0);
        flxSummary->setCols(0);
        return;
    }
    const int n = static_cast<int>(profiles.Count());
    // Columns of profiles that stay keep their texts: only the profiles added
    // are filled again by the refill that follows.
    std::map<std::string, std::vector<std::string>> kept;
    if (flxSummary->Rows() == 24)
        for (int c = 1; c < flxSummary->Cols(); ++c) {
            auto& texts = kept[flxSummary->TextMatrix(0, c)];
            for (int r = 1; r < 24; ++r) texts.push_back(flxSummary->TextMatrix(r, c));
        }
    flxSummary->Clear();
    flxSummary->setRows(24);
    flxSummary->setCols(n + 1);
    flxSummary->setFixedRows(1);
    flxSummary->setFixedCols(1);
    flxSummary->setTextMatrix(0, 0, "");
    const int ids[] = {1, 2, 4, 8};
    for (int r = 1; r <= 4; ++r) flxSummary->setTextMatrix(r, 0, modLoadshape::PropertyName(ids[r - 1], false));
    for (int r = 5; r <= 23; ++r) flxSummary->setTextMatrix(r, 0, kRowHeadings[r - 5]);
    int c = 1;
    for (const auto& p : profiles) {
        flxSummary->setTextMatrix(0, c, p->Key);
        // A hidden profile's column stays hidden while others come and go.
        flxSummary->setColHidden(c, !p->Visible());
        if (auto it = kept.find(p->Key); it != kept.end())
            for (int r = 1; r < 24; ++r) flxSummary->setTextMatrix(r, c, it->second[static_cast<size_t>(r - 1)]);
        ++c;
    }
    flxSummary->AutoSize(0);
}

void frmViewRaw::FillPendingColumns() {
    std::vector<std::weak_ptr<clsLoadshape>> pending;
    pending.swap(pendingColumns_);
    const bool redraw = flxSummary->Redraw();
    flxSummary->setRedraw(false);
    for (const auto& w : pending)
        if (const clsLoadshapeRef p = w.lock())
            viewframe::Reported("frmViewRaw.UpdateProfile", [&] { UpdateProfileGrid(*p); });
    flxSummary->setRedraw(redraw);
}

void frmViewRaw::UpdateProfileGrid(const clsLoadshape& P) {
    if (tabMain->currentWidget() != flxSummary) {
        const clsLoadshapeRef p = modMain::Document().Profiles.Find(P.Key);
        if (p.get() == &P) {
            for (const auto& w : pendingColumns_)
                if (w.lock() == p) return;
            pendingColumns_.push_back(p);
            return;
        }
    }
    int c = 0;
    for (int k = 1; k < flxSummary->Cols(); ++k)
        if (flxSummary->TextMatrix(0, k) == P.Key) {
            c = k;
            break;
        }
    if (!c) return;
    const clsUnit* u = P.Units().get();
    const std::string demandUnit = u ? u->DemandUnit : "", consumptionUnit = u ? u->ConsumptionUnit : "";
    auto set = [&](int r, const std::string& t) { flxSummary->setTextMatrix(r, c, t); };
    set(1, P.Title1);
    set(2, P.Title2);
    set(3, P.Title3);
    set(4, P.Title4);
    set(5, u ? u->Name : "");
    set(6, dateText(P.StartTime()));
    set(7, dateText(P.EndTime()));
    set(8, P.DateRange());
    set(9, std::to_string(P.NumPoints(true, true)) + " (" +
               modFormatting::FormatPercentText(Variant(P.PercentMissing()), -1, -2, -2, -2, kMissingValue, "") +
               " missing)");
    set(10, modLoadshape::SampleRateName(P.SampleRate()));
    set(11, P.MeasurementType() == 0 ? "Start of Interval" : "End of Interval");
    const auto zone = P.TimeZone();
    set(12, zone ? zone->StandardName : "");
    set(13, zone && zone->ObserveDST(0) ? (P.ObserveDST() ? "Yes" : "No") : "N/A");
    set(14, digitsText(P.Total(0)) + consumptionUnit);
    set(15, digitsText(P.Min(-1)) + demandUnit);
    set(16, timeText(P.MinTime()));
    const double peak = P.Peak(-1), average = P.AverageValue(-1);
    set(17, digitsText(peak) + demandUnit);
    set(18, timeText(P.PeakTime()));
    set(19, digitsText(average) + demandUnit);
    // The load factor from the two above, as the profile computes it.
    const double loadFactor = average == kMissingValue || peak == kMissingValue || peak == 0 ? kMissingValue : average / peak;
    set(20, modChart::BoundedValueText(loadFactor, modChart::ValueForm::Percent, analysisSettings().DisplayDigits));
    set(21, P.Size != 0 ? digitsText(P.EUI(0)) + P.EUIUnits(0) : "No Size Specified");
    set(22, dateText(P.CreationDate));
    set(23, dateText(P.ModificationDate));
    flxSummary->AutoSize(c);
}

// ---------------------------------------------------------------- axes

void frmViewRaw::UpdateAxes() {
    const long count = modMain::Document().Profiles.Count();
    const bool parametric = modMain::ParametricPlot();
    const bool xChanged = parametric != axesParametric_ || count != axesCount_;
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
    const bool batched = c.IsBatched();
    SuppressEvents = true;
    viewframe::Reported("frmViewRaw.SetAxes", [&] {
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
        int32_t rate = 3600;
        for (const auto& p : modMain::VisibleProfiles())
            if (p->SampleRate() > 0) rate = std::min(rate, p->SampleRate());
        bool changed = false;
        // Applies lo..hi to an axis when it differs from what the axis shows.
        auto apply = [&](chart::Axis& a, double lo, double hi, double dataLo, double dataHi) {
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
            dataHi = (dayOf(rawHi - 1) + 1) * OneDay;
            if (lo == rawLo) lo = dataLo;
            if (hi == rawHi) hi = dataHi;
            if (hi - lo < 82800 && ax.Max() - ax.Min() <= OneDay) {
                lo = std::nearbyint(lo / rate) * rate;
                hi = std::nearbyint(hi / rate) * rate;
            } else {
                // The nearest midnight; noon and later go to the next one.
                lo = std::floor((lo + OneDay / 2) / OneDay) * OneDay;
                hi = std::floor((hi + OneDay / 2) / OneDay) * OneDay;
            }
        }
        changed = apply(ax, lo, hi, dataLo, dataHi);
        lo = ax.Min();
        hi = ax.Max();
        if (changed) {
            SetHeader(lo, hi);
            SetScrollX(lo, hi, dataLo, dataHi);
            if (!parametric) {
                if (clsLoadshapeRef sel = modMain::SelectedProfile())
                    modMain::BroadcastSelectPoints(*sel, sel->SampleNum(dateOf(lo), false), 0, this);
            }
        }

        // Y, and the proportion Y2 keeps to it
        const double ySpan = ay.Max() - ay.Min(), y2Span = ay2.Max() - ay2.Min();
        const bool proportional = ySpan != 0 && std::isfinite(ySpan) && std::isfinite(y2Span);
        const double ratio = proportional ? y2Span / ySpan : 0;
        const double offset = proportional ? ay2.Min() - ay.Min() * ratio : 0;
        lo = YMin != YMax ? std::min(YMin, YMax) : ay.Min();
        hi = YMin != YMax ? std::max(YMin, YMax) : ay.Max();
        if (apply(ay, lo, hi, ay.DataMin(), ay.DataMax())) changed = true;
        lo = ay.Min();
        hi = ay.Max();
        if (changed) SetScrollY(lo, hi, ay.DataMin(), ay.DataMax());

        // Y2
        if (Y2Min != Y2Max) {
            apply(ay2, std::min(Y2Min, Y2Max), std::max(Y2Min, Y2Max), ay2.DataMin(), ay2.DataMax());
        } else if (proportional) {
            apply(ay2, lo * ratio + offset, hi * ratio + offset, ay2.DataMin(), ay2.DataMax());
        }
        if (SaveOldValues && changed) zoomStack_.push_back(old);
    });
}

void frmViewRaw::SetHeader(double lo, double hi) {
    const ProfileDocument& doc = modMain::Document();
    std::string text;
    if (doc.Profiles.Empty()) {
        text = "";
    } else if (modMain::ParametricPlot()) {
        text = chtRaw->ChartArea().Axes(2).Title().Text() + " vs " + chtRaw->ChartArea().Axes(1).Title().Text();
    } else {
        const double d1 = BaseDate + dayOf(lo), d2 = BaseDate + dayOf(hi - 1);
        auto f = [](double d, const char* format) {
            return modFormatting::FormatAnyText(Variant::Date(d), format, 1, 1);
        };
        auto ymd = [](double d, int& y, int& m) {
            const std::string s = modFormatting::FormatAnyText(Variant::Date(d), "yyyymm", 1, 1);
            y = std::stoi(s.substr(0, 4));
            m = std::stoi(s.substr(4, 2));
        };
        int y1, m1, y2, m2;
        ymd(d1, y1, m1);
        ymd(d2, y2, m2);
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
    if (!(S < L)) {
        scrRawX->setEnabled(false);
        return;
    }
    int32_t large, small, mn, mx, value;
    if (!modMain::ParametricPlot()) {
        large = clampInt(std::floor(S / OneDay), 1, INT32_MAX);
        small = 1;
        mn = clampInt(dayOf(D0), INT32_MIN, INT32_MAX);
        mx = clampInt(dayOf(D1) - large, INT32_MIN, INT32_MAX);
        value = mn >= mx ? mn : clampInt(dayOf(A), mn, mx);
    } else {
        large = clampInt(std::nearbyint(S / L * 32767), 1, 32767);
        small = std::clamp(large / 10, 1, 32767);
        mn = 0;
        mx = 32767 - large;
        value = clampInt(std::nearbyint((A - D0) / L * 32767), mn, mx);
    }
    scrRawX->setEnabled(true);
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

// ---------------------------------------------------------------- zoom, scale, scroll

void frmViewRaw::Autoscale(chart::Chart2D*, int32_t& Axes) { Autoscale(Axes, true); }

void frmViewRaw::Autoscale(int32_t Axes, bool SaveOldValues) {
    double r[6] = {0, 0, 0, 0, 0, 0};
    for (int a = 0; a < 3; ++a)
        if (Axes & (1 << a)) {
            r[2 * a] = chtRaw->ChartArea().Axes(a + 1).DataMin();
            r[2 * a + 1] = chtRaw->ChartArea().Axes(a + 1).DataMax();
        }
    if (Axes == 7) {
        zoomStack_.clear();
        SetAxes(r[0], r[1], r[2], r[3], r[4], r[5], false, true);
    } else {
        SetAxes(r[0], r[1], r[2], r[3], r[4], r[5], SaveOldValues, true);
    }
}

void frmViewRaw::SetScale(chart::Chart2D*, int32_t& BoundType) { SetScale(BoundType); }

void frmViewRaw::SetScale(int32_t BoundType, double XMin, double XMax, double YMin, double YMax, double Y2Min,
                          double Y2Max) {
    if (BoundType == 0) {
        if (XMin != 0 || XMax != 0 || YMin != 0 || YMax != 0 || Y2Min != 0 || Y2Max != 0) {
            SetAxes(XMin, XMax, YMin, YMax, Y2Min, Y2Max, true, true);
            return;
        }
        std::array<double, 6> r{};
        bool ok;
        if (scaleDialog) {
            ok = scaleDialog(*chtRaw, r);
        } else {
            auto* dlg = ui::Load<frmSetChartScale>();
            struct Unload {
                frmSetChartScale* d;
                ~Unload() { ui::Unload(d); }
            } unload{dlg};
            dlg->ShowSetScale(*chtRaw, false, 7);
            ok = !dlg->Cancelled();
            if (ok) r = {dlg->XMin(), dlg->XMax(), dlg->YMin(), dlg->YMax(), dlg->Y2Min(), dlg->Y2Max()};
        }
        if (ok) SetAxes(r[0], r[1], r[2], r[3], r[4], r[5], true, false);
        return;
    }
    if (BoundType >= 6 && BoundType <= 9) {
        double mn = 0, mx = 0;
        modChart::PresetAxisRange(chtRaw, Variant("X"), BoundType, mn, mx);
        SetAxes(mn, mx, 0, 0, 0, 0, true, true);
        return;
    }
    SetAxes(0, 0, 0, 0, 0, 0, true, true);
}

void frmViewRaw::ZoomBy(bool in) {
    double r[4] = {0, 0, 0, 0};
    const int32_t mode = ZoomType();
    const double f = in ? 0.05 : -0.05;
    if (mode != ZOOMY) {
        const auto& a = chtRaw->ChartArea().Axes(1);
        const double span = a.Max() - a.Min();
        r[0] = a.Min() + f * span;
        r[1] = a.Max() - f * span;
    }
    if (mode != ZOOMX) {
        const auto& a = chtRaw->ChartArea().Axes(2);
        const double span = a.Max() - a.Min();
        r[2] = a.Min() + f * span;
        r[3] = a.Max() - f * span;
    }
    if (r[1] - r[0] >= OneDay && !modMain::ParametricPlot()) {
        r[0] += in ? OneDay / 2 : -OneDay / 2;
        r[1] -= in ? OneDay / 2 : -OneDay / 2;
    }
    SetAxes(r[0], r[1], r[2], r[3], 0, 0, true, true);
}

void frmViewRaw::ZoomIn() { ZoomBy(true); }
void frmViewRaw::ZoomOut() { ZoomBy(false); }

void frmViewRaw::ZoomUndo() {
    if (zoomStack_.empty()) {
        ui::prompts().Beep();
        return;
    }
    const auto last = zoomStack_.back();
    SetAxes(last[0], last[1], last[2], last[3], 0, 0, false, true);
    zoomStack_.pop_back();
}

void frmViewRaw::tbToolbar_ButtonClick(const std::string& Key) {
    viewframe::Reported("frmViewRaw.tbToolbar_ButtonClick", [&] {
        if (Key == "ZOOMX" || Key == "ZOOMY" || Key == "ZOOMXY" || Key == "PAN") return;
        if (Key == "ZOOMIN") return ZoomIn();
        if (Key == "ZOOMOUT") return ZoomOut();
        if (Key == "ZOOMUNDO") return ZoomUndo();
        if (Key == "AUTOSCALE") return Autoscale(7, true);
        if (Key == "SETSCALE") return SetScale(0);
        ui::prompts().Beep();
    });
}

void frmViewRaw::tbToolbar_ButtonMenuClick(const std::string& Key) {
    viewframe::Reported("frmViewRaw.tbToolbar_ButtonMenuClick", [&] {
        if (Key == "AUTOSCALEX") return Autoscale(1, true);
        if (Key == "AUTOSCALEY") return Autoscale(6, true);
        if (Key == "AUTOSCALEXY") return Autoscale(7, true);
        if (Key == "LAST24HOURS") return SetScale(6);
        if (Key == "LAST48HOURS") return SetScale(7);
        if (Key == "LAST7DAYS") return SetScale(8);
        if (Key == "LAST30DAYS") return SetScale(9);
        ui::prompts().Beep();
    });
}

void frmViewRaw::scrRawX_Change() {
    if (SuppressEvents) return;
    viewframe::Reported("frmViewRaw.scrRawX_Change", [&] {
        const auto& a = chtRaw->ChartArea().Axes(1);
        const double mn = a.Min(), mx = a.Max(), p = scrRawX->value();
        double newMin;
        if (modMain::ParametricPlot()) {
            newMin = a.DataMin() + (a.DataMax() - a.DataMin()) * p / 32767;
        } else {
            newMin = p * OneDay;
            // A click moves at most one window.
            if (newMin > mx)
                newMin = mx;
            else if (newMin < mn - (mx - mn))
                newMin = mn - (mx - mn);
        }
        SetAxes(newMin, newMin + (mx - mn), 0, 0, 0, 0, false, true);
    });
}

void frmViewRaw::scrRawX_Scroll() {
    if (SuppressEvents) return;
    viewframe::Reported("frmViewRaw.scrRawX_Scroll", [&] {
        const auto& a = chtRaw->ChartArea().Axes(1);
        const double mn = a.Min(), mx = a.Max(), p = scrRawX->value();
        const double newMin = modMain::ParametricPlot() ? a.DataMin() + (a.DataMax() - a.DataMin()) * p / 32767
                                                        : p * OneDay;
        SetAxes(newMin, newMin + (mx - mn), 0, 0, 0, 0, false, true);
    });
}

void frmViewRaw::scrRawY_Change() {
    if (!SuppressEvents) scrRawY_Scroll();
}

void frmViewRaw::scrRawY_Scroll() {
    if (SuppressEvents) return;
    viewframe::Reported("frmViewRaw.scrRawY_Scroll", [&] {
        const auto& a = chtRaw->ChartArea().Axes(2);
        const double d0 = a.DataMin(), d1 = a.DataMax();
        const double newMin = d0 + (d1 - d0) * scrRawY->value() / 32767;
        SetAxes(0, 0, newMin, newMin + (a.Max() - a.Min()), 0, 0, false, true);
    });
}

void frmViewRaw::UpdateToolbar() {
    const bool enabled = !modMain::VisibleProfiles().Empty();
    vsToolbar->setEnabled(enabled);
    cboPlotDemand->setEnabled(enabled);
    for (const char* key : {"ZOOMX", "ZOOMY", "ZOOMXY", "PAN", "ZOOMIN", "ZOOMOUT", "ZOOMUNDO", "AUTOSCALE", "SETSCALE"})
        tbToolbar->setButtonEnabled(key, enabled);
}

void frmViewRaw::cboPlotDemand_Click() {
    if (SuppressEvents) return;
    viewframe::Reported("frmViewRaw.cboPlotDemand_Click", [&] {
        const ProfileSet all = modMain::Document().Profiles;
        UpdateData(all);
    });
}

// ---------------------------------------------------------------- pointer

clsLoadshapeRef frmViewRaw::ProfileOfSeries(int32_t Group, int32_t Series) const {
    const auto& labels = chtRaw->ChartGroups(Group).SeriesLabels();
    if (Series < 1 || Series > labels.Count()) return nullptr;
    return modMain::Document().Profiles.Find(modLoadshape::KeyFromLabel(labels.Item(Series).Text()));
}

void frmViewRaw::ComputePlotRect() {
    const chart::Rect r = chtRaw->PlotRect();
    plotRect_ = {r.Left, r.Top, r.Right, r.Bottom};
}

void frmViewRaw::ShowBand(bool on) {
    if (!on) {
        band_->hide();
        return;
    }
    const int l = std::min(dragRect_[0], dragRect_[2]), r = std::max(dragRect_[0], dragRect_[2]);
    const int t = std::min(dragRect_[1], dragRect_[3]), b = std::max(dragRect_[1], dragRect_[3]);
    band_->setGeometry(l, t, std::max(1, r - l), std::max(1, b - t));
    band_->show();
}

void frmViewRaw::chtRaw_MouseDown(int Button, int Shift, float X, float Y) {
    const int32_t x = viewframe::PixelX(X), y = viewframe::PixelY(Y);
    int32_t group = 0, series = 0, point = 0, distance = 0;
    modChart::CoordToPoint(chtRaw, x, y, trackingFocus_, group, series, point, distance);
    if (series <= 0) return;
    const clsLoadshapeRef p = ProfileOfSeries(group, series);
    if (!p) return;
    if (Button == 1) {
        modMain::SelectProfile(Variant(p->Key), static_cast<int16_t>(Shift), this);
        if (modMain::AddLabelMode()) {
            modChart::AddChartLabel(chtRaw, group, series, point);
            modMain::AddLabelMode(false);
            return;
        }
        ComputePlotRect();
        const int32_t cx = modNumeric::ClampLong(x, plotRect_[0], plotRect_[2]);
        const int32_t cy = modNumeric::ClampLong(y, plotRect_[1], plotRect_[3]);
        switch (ZoomType()) {
        case PAN: {
            dragRect_ = {cx, cy, cx, cy};
            const auto& ax = chtRaw->ChartArea().Axes(1);
            const auto& ay = chtRaw->ChartArea().Axes(2);
            panStartRange_ = {ax.Min(), ax.Max(), ay.Min(), ay.Max()};
            break;
        }
        case ZOOMX: dragRect_ = {cx, plotRect_[1], cx, plotRect_[3]}; break;
        case ZOOMY: dragRect_ = {plotRect_[0], cy, plotRect_[2], cy}; break;
        default: dragRect_ = {cx, cy, cx, cy}; break;
        }
        downPoint_ = point;
        downProfile_ = p;
        dragging_ = true;
    } else if (Button == 2) {
        modMain::SelectProfile(Variant(p->Key), -1, this);
    }
}

void frmViewRaw::chtRaw_MouseMove(int Button, int, float X, float Y) {
    const int32_t x = viewframe::PixelX(X), y = viewframe::PixelY(Y);
    int32_t group = 0, series = 0, point = 0, distance = 0;
    const int32_t region = modChart::CoordToPoint(chtRaw, x, y, trackingFocus_, group, series, point, distance);
    if (region != chart::region::ChartArea) {
        modChart::ClearMarkers(chtRaw);
        modMain::ClearStatusPanels();
        return;
    }
    if (Button == 0) {
        if (point <= 0 || series <= 0) return;
        const clsLoadshapeRef p = ProfileOfSeries(group, series);
        if (!p) return;
        const auto& data = chtRaw->ChartGroups(group).Data();
        const double vx = data.X(series, point), vy = data.Y(series, point);
        UpdateMarkers(vx, vy, group);
        UpdateStatus(*p, vx, vy, point);
    } else if (Button == 1 && dragging_) {
        ComputePlotRect();
        const int32_t cx = modNumeric::ClampLong(x, plotRect_[0], plotRect_[2]);
        const int32_t cy = modNumeric::ClampLong(y, plotRect_[1], plotRect_[3]);
        const int32_t mode = ZoomType();
        if (mode == PAN) {
            dragRect_[2] = cx;
            dragRect_[3] = cy;
            double x1, y1, x2, y2;
            const auto& g1 = chtRaw->ChartGroups(1);
            g1.CoordToDataCoord(dragRect_[0], dragRect_[1], x1, y1);
            g1.CoordToDataCoord(dragRect_[2], dragRect_[3], x2, y2);
            SetAxes(panStartRange_[0] - (x2 - x1), panStartRange_[1] - (x2 - x1), panStartRange_[2] + (y1 - y2),
                    panStartRange_[3] + (y1 - y2), 0, 0, false, true);
        } else {
            if (mode == ZOOMX || mode == ZOOMXY) dragRect_[2] = cx;
            if (mode == ZOOMY || mode == ZOOMXY) dragRect_[3] = cy;
            ShowBand(true);
        }
    }
}

void frmViewRaw::chtRaw_MouseUp(int Button, int, float X, float Y) {
    const int32_t x = viewframe::PixelX(X), y = viewframe::PixelY(Y);
    int32_t group = 0, series = 0, point = 0, distance = 0;
    modChart::CoordToPoint(chtRaw, x, y, trackingFocus_, group, series, point, distance);
    if (Button == 2) {
        modMain::ShowPopupMenu(chtRaw);
        return;
    }
    if (Button != 1 || !dragging_) return;
    dragging_ = false;
    const int32_t mode = ZoomType();
    if (mode == PAN) return;
    ShowBand(false);
    const double w = std::abs(dragRect_[2] - dragRect_[0]), h = std::abs(dragRect_[3] - dragRect_[1]);
    if (w * h > 100) {
        double x1, y1, x2, y2;
        const auto& g1 = chtRaw->ChartGroups(1);
        g1.CoordToDataCoord(dragRect_[0], dragRect_[1], x1, y1);
        g1.CoordToDataCoord(dragRect_[2], dragRect_[3], x2, y2);
        SetAxes(x1, x2, y2, y1, 0, 0, true, true);
    }
    if (modMain::ParametricPlot()) return;
    const clsLoadshapeRef sel = modMain::SelectedProfile();
    if (!sel) return;
    // Point numbers are samples of the profile hit; another profile gets the samples of the same times.
    auto convert = [&](const clsLoadshapeRef& from, int32_t n) {
        if (!from || from.get() == sel.get() || n <= 0) return n;
        return sel->SampleNum(from->SampleTime(n), false);
    };
    const clsLoadshapeRef upProfile = series > 0 ? ProfileOfSeries(group, series) : downProfile_;
    modMain::BroadcastSelectPoints(*sel, convert(downProfile_, downPoint_), convert(upProfile, point), this);
}

void frmViewRaw::SelectPoints(const clsLoadshape& Loadshape, int32_t StartPoint, int32_t EndPoint) {
    if (modMain::ParametricPlot()) return;
    int32_t g = 0, s = 0;
    FindSeries(Loadshape.Key, g, s);
    if (!g) return;
    if (EndPoint == 0) EndPoint = StartPoint;
    const auto& data = chtRaw->ChartGroups(g).Data();
    if (EndPoint <= Loadshape.NumPoints(true, true) && StartPoint > 0 && EndPoint > 0 &&
        std::max(StartPoint, EndPoint) <= data.NumPoints(s)) {
        SetAxes(data.X(s, StartPoint), data.X(s, EndPoint), 0, 0, 0, 0, true, true);
    }
}

void frmViewRaw::UpdatePointMarker(const clsLoadshape& Loadshape, int32_t PointNumber) {
    int32_t g = 0, s = 0;
    FindSeries(Loadshape.Key, g, s);
    if (!g) return;
    const auto& data = chtRaw->ChartGroups(g).Data();
    if (PointNumber > 0 && PointNumber <= data.NumPoints(s))
        UpdateMarkers(data.X(s, PointNumber), data.Y(s, PointNumber), g);
    else
        modChart::ClearMarkers(chtRaw);
}
