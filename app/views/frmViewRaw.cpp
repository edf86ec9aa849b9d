// The raw view's life and wiring: its controls, stored settings, properties and frame members.
#include "app/views/frmViewRaw.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QRubberBand>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <climits>

#include "app/chart/modControl.h"
#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/views/frmViewFrame.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Toolbar.h"

// Builds the controls first and connects their signals last, so the items, tabs and values set
// along the way reach none of the handlers. Stored settings are applied later, in Form_Load. The
// Qt parents given here own the widgets.
frmViewRaw::frmViewRaw() {
    setObjectName("frmViewRaw");
    setCaption("Raw Data");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* bar = new QHBoxLayout;
    tbToolbar = new ui::Toolbar(this);
    tbToolbar->setObjectName("tbToolbar");
    // The four ButtonGroup buttons hold the mouse mode. ZoomType finds the pressed one by these
    // key texts, so a renamed key has to change there as well.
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
    // One image for each button key; the separator has none.
    imlIcons = viewframe::KeyImages(
        this, {"ZOOMX", "ZOOMY", "ZOOMXY", "PAN", "ZOOMIN", "ZOOMOUT", "ZOOMUNDO", "AUTOSCALE", "SETSCALE"});
    modControl::SetToolbarImages(*tbToolbar, *imlIcons);
    // A mode is pressed from the start. With none pressed, ZoomType would answer PAN.
    tbToolbar->setValue("ZOOMX", 1);
    bar->addWidget(tbToolbar);
    vsToolbar = new QWidget(this);
    vsToolbar->setObjectName("vsToolbar");
    auto* vs = new QHBoxLayout(vsToolbar);
    vs->setContentsMargins(0, 0, 0, 0);
    cboPlotDemand = new ui::ComboBox(vsToolbar);
    cboPlotDemand->setObjectName("cboPlotDemand");
    cboPlotDemand->setToolTip("Display:");
    // The code is kept as item data beside the text. It is the number PlotDemand passes to
    // DisplayUnits and the one the settings store, so changing a code would change what stored
    // settings mean.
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
    // Both bars stay disabled until SetScrollX or SetScrollY finds that the axis shows less than
    // the whole data range.
    scrRawX->setEnabled(false);
    scrRawY = new QScrollBar(Qt::Vertical, graph);
    scrRawY->setObjectName("scrRawY");
    // The top of the bar is the top of the data.
    scrRawY->setInvertedAppearance(true);
    scrRawY->setInvertedControls(true);
    // The same 0 to 32767 scale that SetScrollY uses, which then takes the page size off the
    // maximum.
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
    // As a child of the chart, the band is placed in the chart's own coordinates and drawn over
    // it.
    band_ = new QRubberBand(QRubberBand::Rectangle, chtRaw);
    band_->hide();
    viewframe::FollowActivation(this);

    // Names the handler for modCommand::Run. The connections below capture this lambda by value,
    // because the local is gone by the time a signal arrives.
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
    // The parent button's key is dropped, as the menu keys are distinct across both menus.
    connect(tbToolbar, &ui::Toolbar::ButtonMenuClick, this, [this](const QString&, const QString& key) {
        tbToolbar_ButtonMenuClick(key.toStdString());
    });
    connect(cboPlotDemand, &ui::ComboBox::Click, this, [this] { cboPlotDemand_Click(); });
    // While the slider is dragged, only the Scroll handler runs. valueChanged is sent during a
    // drag too, so it is ignored while the slider is down, and the release then runs the Change
    // handler once for the final position. Keys, arrow clicks and setValue reach Change through
    // valueChanged.
    connect(scrRawX, &QScrollBar::sliderMoved, this, [this] { scrRawX_Scroll(); });
    connect(scrRawX, &QScrollBar::valueChanged, this, [this] {
        if (!scrRawX->isSliderDown()) scrRawX_Change();
    });
    connect(scrRawX, &QScrollBar::sliderReleased, this, [this] { scrRawX_Change(); });
    // The same split between dragging and a finished change as for the horizontal bar.
    connect(scrRawY, &QScrollBar::sliderMoved, this, [this] { scrRawY_Scroll(); });
    connect(scrRawY, &QScrollBar::valueChanged, this, [this] {
        if (!scrRawY->isSliderDown()) scrRawY_Change();
    });
    // Connected after both pages were added, since adding the first page already changes the
    // current one. Switching to the graph does no work here.
    connect(tabMain, &QTabWidget::currentChanged, this, [this, run] {
        if (tabMain->currentWidget() == flxSummary) run("frmViewRaw.tabMain_Click", [&] { FillPendingColumns(); });
    });
    viewframe::FollowGrid(*flxSummary, "frmViewRaw.flxSummary");
}

namespace {
// Load and Save both build their table here, so name, default and limits agree. The default -1 is
// Demand. The callbacks keep the bare form pointer, so the table must not outlive the form; both
// callers use it within one statement.
settingstable::Table settingsOf(frmViewRaw* form) {
    settingstable::Table t("RawSettings");
    t.Int("PlotDemand", -1, INT32_MIN, INT32_MAX, [form] { return form->PlotDemand(); },
          [form](int32_t v) { form->PlotDemand(v); });
    return t;
}
}  // namespace

void frmViewRaw::Form_Load() {
    // Loading writes PlotDemand into the combo box, so SuppressEvents is passed along to cover
    // that change.
    viewframe::Suppressed(SuppressEvents, [&] { settingsOf(this).Load(); });
    UpdateTrackingFocus();
    UpdateToolbar();
    // Undo starts empty: ranges saved before the load are not offered.
    zoomStack_.clear();
}

// Saves what the controls show now, so they must still exist. The cancel argument is left
// untouched, so this view does not hold up closing.
void frmViewRaw::Form_Unload(bool&) {
    settingsOf(this).Save();
    modMain::ClearStatusPanels();
}

// ---------------------------------------------------------------- properties

int32_t frmViewRaw::PlotDemand() const { return viewframe::ComboCode(*cboPlotDemand); }
void frmViewRaw::PlotDemand(int32_t value) { viewframe::SetComboCode(*cboPlotDemand, value); }

// The toolbar is the only place the mode is kept; there is no separate field that could disagree
// with it.
int32_t frmViewRaw::ZoomType() const {
    if (tbToolbar->Value("ZOOMX")) return ZOOMX;
    if (tbToolbar->Value("ZOOMY")) return ZOOMY;
    if (tbToolbar->Value("ZOOMXY")) return ZOOMXY;
    return PAN;
}

// A number that is none of the four modes, such as 3, leaves the pressed button as it is.
void frmViewRaw::ZoomType(int32_t mode) {
    switch (mode) {
    case PAN: tbToolbar->setValue("PAN", 1); break;
    case ZOOMX: tbToolbar->setValue("ZOOMX", 1); break;
    case ZOOMY: tbToolbar->setValue("ZOOMY", 1); break;
    case ZOOMXY: tbToolbar->setValue("ZOOMXY", 1); break;
    default: break;
    }
}

// Depends on the combo box and on the document's normalization as well as the profile, so the text
// can change while the profile does not.
std::string frmViewRaw::Units(const clsLoadshape& P) const {
    return P.DisplayUnits(PlotDemand(), modMain::Document().NormalizationMethod);
}

// Keeps a copy of the setting for the view. A later change of the setting takes effect here only
// after another call.
void frmViewRaw::UpdateTrackingFocus() { trackingFocus_ = viewframe::TrackingFocus(); }

// ---------------------------------------------------------------- frame members

void frmViewRaw::AddProfiles(const ProfileSet& Loadshapes) {
    viewframe::Reported("frmViewRaw.AddProfiles", [&] {
        // The layout comes before the data, so that the grid is arranged for the present profiles
        // when UpdateData runs.
        UpdateGridLayout();
        UpdateData(Loadshapes);
    });
}

// Ignores which profiles were removed and refills from the document's current set. The removed
// ones must therefore have left the document before this call, or they would be drawn again.
void frmViewRaw::RemoveProfiles(const ProfileSet&) {
    viewframe::Reported("frmViewRaw.RemoveProfiles", [&] {
        UpdateGridLayout();
        const ProfileSet all = modMain::Document().Profiles;
        UpdateData(all);
    });
}
