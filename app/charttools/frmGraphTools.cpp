/*
 * Runs a tool pane whose buttons and three lists act on the current chart and the open document. A
 * button or menu key goes to one dispatcher, which changes the chart, hands the job to the active
 * view or opens a dialog; UpdateToolbar then reads the chart and document back into the buttons.
 * The lists write the X axis profile, the reference profile and the normalization method to the
 * document and broadcast the change. While code fills the lists, updating_ is set so that their
 * click handlers ignore it. The chart is looked up through chart() for each command and can be
 * null.
 */
#include "app/charttools/frmGraphTools.h"

#include <QFormLayout>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/chart/KeyIcons.h"
#include "app/chart/modChart.h"
#include "app/chart/modControl.h"
#include "app/charttools/ButtonRows.h"
#include "app/charttools/ChartTools.h"
#include "app/charttools/frmSetChart3D.h"
#include "app/charttools/frmSetChartAlarms.h"
#include "app/charttools/frmSetChartScale.h"
#include "app/charttools/frmSetChartTOU.h"
#include "app/core/modCollection.h"
#include "app/core/modCommand.h"
#include "app/document/DocumentHost.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "platform/chart/Chart2D.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Toolbar.h"

namespace {

// The key ties a button to its branch in tbToolbar_ButtonClick and to its state in UpdateToolbar;
// the tip is passed for both texts that AddButton takes.
struct Button {
    const char* key;
    const char* tip;
    int style;
};
// Buttons are added in this order. A new key also needs a branch in tbToolbar_ButtonClick, where a
// key that matches nothing beeps.
const Button kButtons[] = {
    {"AUTOSCALE", "Autoscale", ui::tbstyle::DropDown},
    {"SETSCALE", "Set Scale...", ui::tbstyle::DropDown},
    {"SHOWLEGEND", "Show Legend", ui::tbstyle::Check},
    {"SETHEADER", "Set Header Text", ui::tbstyle::Default},
    {"SETFOOTER", "Set Footer Text", ui::tbstyle::Default},
    {"PLOT", "Standard Line Plot", ui::tbstyle::ButtonGroup},
    {"STACKEDPLOT", "Stacked Line Plot", ui::tbstyle::ButtonGroup},
    {"AREA", "Area Chart", ui::tbstyle::ButtonGroup},
    {"STACKEDAREA", "Stacked Area Chart", ui::tbstyle::ButtonGroup},
    {"BAR", "Bar Chart", ui::tbstyle::ButtonGroup},
    {"STACKEDBAR", "Stacked Bar Chart", ui::tbstyle::ButtonGroup},
    {"PIE", "Pie Chart", ui::tbstyle::ButtonGroup},
    {"SHOWALARMS", "Show Alarm Zones", ui::tbstyle::Check},
    {"SETALARMS", "Set Alarm Zones...", ui::tbstyle::Default},
    {"SHOWTOU", "Show TOU Periods", ui::tbstyle::Check},
    {"SETTOU", "Set TOU Periods...", ui::tbstyle::Default},
    {"SHOW3D", "Show as 3D", ui::tbstyle::Check},
    {"SET3D", "Set 3D Properties...", ui::tbstyle::Default},
    {"SAVEJPG", "Save Chart as JPG...", ui::tbstyle::Default},
    {"SAVEPNG", "Save Chart as PNG...", ui::tbstyle::Default},
    {"PRINT", "Print Chart...", ui::tbstyle::Default},
    {"SAVESETTINGS", "Save Chart Settings...", ui::tbstyle::Default},
    {"LOADSETTINGS", "Load Chart Settings...", ui::tbstyle::Default},
    {"RESETSETTINGS", "Reset Chart Settings to Default(s)", ui::tbstyle::Default},
    {"CHARTEDITOR", "Show Chart Editor...", ui::tbstyle::Default},
};

// Plot-type buttons in their handling order, with their codes.
const std::pair<const char*, int32_t> kPlotTypes[] = {{"PLOT", 0},       {"STACKEDPLOT", 3}, {"AREA", 1},
                                                      {"STACKEDAREA", 4}, {"BAR", 2},         {"STACKEDBAR", 5},
                                                      {"PIE", 6}};

std::string formName(ui::Form* f) { return f ? f->Name() : ""; }

// The lists keep this number as item data, and ProfileKeyFromNumber turns it back into a key when
// the user picks an entry.
int32_t numberOf(const std::string& key) { return modCollection::ProfileNumberFromKey(key); }

// A profile without units gives an empty name, which the Y list then treats like any other unit.
std::string unitName(const clsLoadshape& p) { return p.Units() ? p.Units()->Name : ""; }

}  // namespace

// One set of values is shared by all panes and charts and lives until the program ends. Show3D
// stores the view here when it flattens a chart and takes it back when it turns 3D on, so a view
// can carry over from one chart to another.
frmGraphTools::View3D& frmGraphTools::Saved3DView() {
    static View3D saved;
    return saved;
}

frmGraphTools::frmGraphTools() {
    setObjectName("frmGraphTools");
    setCaption("Graph Tools");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    cboXAxisProfile = new ui::ComboBox(this);
    cboXAxisProfile->setObjectName("cboXAxisProfile");
    // "Time" must stay at index 0: fillLists searches from index 1, and the click handler takes
    // index 0 as no X axis profile.
    cboXAxisProfile->AddItem("Time");
    cboXAxisProfile->setItemData(0, 0);
    cboYAxisProfile = new ui::ComboBox(this);
    cboYAxisProfile->setObjectName("cboYAxisProfile");
    cboNormalizationMethod = new ui::ComboBox(this);
    cboNormalizationMethod->setObjectName("cboNormalizationMethod");
    const char* methods[] = {"(none)", "to profile maximum", "to max of period", "to \"size\""};
    for (int i = 0; i < 4; ++i) {
        cboNormalizationMethod->AddItem(methods[i]);
        // The item data is the method code kept in the document, from 0 for "(none)" to 3 for "to
        // \"size\"", so these entries must keep their order.
        cboNormalizationMethod->setItemData(i, i);
    }
    // Nothing is selected until SelectNormalizationItem takes the method from the document.
    cboNormalizationMethod->setListIndex(-1);
    form->addRow("X-Axis Units:", cboXAxisProfile);
    form->addRow("Y-Axis Units:", cboYAxisProfile);
    form->addRow("Normalize:", cboNormalizationMethod);
    layout->addLayout(form);
    tbToolbar = new ui::Toolbar(this);
    tbToolbar->setObjectName("tbToolbar");
    tbToolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const Button& b : kButtons) tbToolbar->AddButton(b.key, b.tip, b.style, b.tip);
    // Menu entries share the dispatcher with the buttons, so their keys must differ from all
    // button keys. UpdateToolbar also looks the entries up by these keys.
    tbToolbar->AddButtonMenu("AUTOSCALE", "AUTOSCALEX", "Autoscale X-Axis Only");
    tbToolbar->AddButtonMenu("AUTOSCALE", "AUTOSCALEY", "Autoscale Y-Axis Only");
    tbToolbar->AddButtonMenu("AUTOSCALE", "AUTOSCALEXY", "Autoscale Both Axes");
    tbToolbar->AddButtonMenu("SETSCALE", "LAST24HOURS", "Show Last 24-Hours");
    tbToolbar->AddButtonMenu("SETSCALE", "LAST48HOURS", "Show Last 48-Hours");
    tbToolbar->AddButtonMenu("SETSCALE", "LAST7DAYS", "Show Last 7-Days");
    tbToolbar->AddButtonMenu("SETSCALE", "LAST30DAYS", "Show Last 30-Days");
    // The toolbar holds the buttons' keys and states; its rows show them.
    tbToolbar->hide();
    tbToolbarRows = new charttools::ButtonRows(tbToolbar, this);
    tbToolbarRows->setObjectName("tbToolbarRows");
    layout->addWidget(tbToolbarRows);
    layout->addStretch();

    // The signals are connected last, so filling the lists above cannot reach the click handlers
    // while the pane is half built.
    connect(tbToolbar, &ui::Toolbar::ButtonClick, this, [this](const QString& key) {
        modCommand::Run("frmGraphTools.tbToolbar_ButtonClick", [&] { tbToolbar_ButtonClick(key.toStdString()); });
    });
    // The button that owns the menu is dropped, as the entry's key alone selects the command.
    connect(tbToolbar, &ui::Toolbar::ButtonMenuClick, this, [this](const QString&, const QString& key) {
        modCommand::Run("frmGraphTools.tbToolbar_ButtonMenuClick", [&] { tbToolbar_ButtonClick(key.toStdString()); });
    });
    connect(cboXAxisProfile, &ui::ComboBox::Click, this,
            [this] { modCommand::Run("frmGraphTools.cboXAxisProfile_Click", [this] { cboXAxisProfile_Click(); }); });
    connect(cboYAxisProfile, &ui::ComboBox::Click, this,
            [this] { modCommand::Run("frmGraphTools.cboYAxisProfile_Click", [this] { cboYAxisProfile_Click(); }); });
    connect(cboNormalizationMethod, &ui::ComboBox::Click, this, [this] {
        modCommand::Run("frmGraphTools.cboNormalizationMethod_Click", [this] { cboNormalizationMethod_Click(); });
    });
}

void frmGraphTools::Form_Load() {
    // Guarded keeps updating_ set during the selection, so it is not taken for a user's choice of
    // axis.
    charttools::Guarded(updating_, [&] { SelectXAxisItem(); });
    // A button without its picture still works.
    try {
        keyicons::ShowKeyImages(*tbToolbar);
    } catch (const std::exception&) {
    }
    UpdateToolbar();
}

void frmGraphTools::showEvent(QShowEvent* e) {
    ui::Form::showEvent(e);
    // The active view or its chart may have changed while the pane was hidden, so the button
    // states are read again each time it appears.
    UpdateToolbar();
}

chart::Chart2D* frmGraphTools::chart() const { return modMain::CurrentChart(); }

// ---------------------------------------------------------------- toolbar

void frmGraphTools::tbToolbar_ButtonClick(const std::string& key) {
    // Several handlers below use chart() without testing it, so this exit has to stay ahead of
    // them. PRINT may pass because PrintActiveChart does its own test.
    if (key != "PRINT" && key != "SAVESETTINGS" && key != "LOADSETTINGS" && key != "RESETSETTINGS" && !chart()) {
        // Every command but printing needs a chart; a key nobody knows still beeps.
        bool known = key == "CHARTEDITOR";
        for (const Button& b : kButtons) known = known || key == b.key;
        // Menu keys are not in kButtons, so they are listed here to keep a known entry from
        // beeping.
        for (const char* k : {"AUTOSCALEX", "AUTOSCALEY", "AUTOSCALEXY", "LAST24HOURS", "LAST48HOURS", "LAST7DAYS",
                              "LAST30DAYS"})
            known = known || key == k;
        if (!known) ui::prompts().Beep();
        return;
    }
    // The number is a bit mask of axes: 1 is the first axis, 2 the second and 4 the third, so 7
    // covers all three.
    if (key == "AUTOSCALE" || key == "AUTOSCALEXY") return AutoscaleChart(7);
    if (key == "AUTOSCALEX") return AutoscaleChart(1);
    if (key == "AUTOSCALEY") return AutoscaleChart(2);
    if (key == "SETSCALE") return SetChartScale(0);
    // Codes 6 to 9 are the fixed spans and need a view that can set a scale; code 0, from the
    // button itself, can fall back on the dialog.
    if (key == "LAST24HOURS") return SetChartScale(6);
    if (key == "LAST48HOURS") return SetChartScale(7);
    if (key == "LAST7DAYS") return SetChartScale(8);
    if (key == "LAST30DAYS") return SetChartScale(9);
    for (const auto& [k, code] : kPlotTypes)
        if (key == k) return modChart::ChartType(chart(), code);
    // The toggles negate the state read from the chart, not the pressed look of the button, so a
    // stale button cannot turn the command round.
    if (key == "SHOWLEGEND") return ShowLegend(!ShowLegend());
    if (key == "SHOWALARMS") return ShowAlarms(!ShowAlarms());
    if (key == "SHOW3D") return Show3D(!Show3D());
    if (key == "SHOWTOU") return ShowTOU(!ShowTOU());
    if (key == "SETALARMS") return SetChartAlarms();
    if (key == "SET3D") return SetChart3D();
    if (key == "SETTOU") return SetChartTOU();
    if (key == "SETHEADER") return SetTitleText(true);
    if (key == "SETFOOTER") return SetTitleText(false);
    if (key == "SAVEJPG") return SaveChartPicture(false);
    if (key == "SAVEPNG") return SaveChartPicture(true);
    if (key == "PRINT") return PrintActiveChart();
    if (key == "CHARTEDITOR") return ShowChartEditor();
    if (key == "SAVESETTINGS" || key == "LOADSETTINGS" || key == "RESETSETTINGS") return;
    ui::prompts().Beep();
}

void frmGraphTools::AutoscaleChart(int32_t Axes) {
    chart::Chart2D* c = chart();
    // A view that implements autoscaling does the whole job, and the chart's axes are touched here
    // only when it does not.
    if (auto* view = dynamic_cast<protocol::AutoscaleMember*>(documentHost().ActiveView())) {
        view->Autoscale(c, Axes);
        return;
    }
    // Bit i stands for axis i + 1. With Axes 2 only i = 1 passes the test, so axis 2 alone gets
    // its default minimum and maximum back.
    for (int i = 0; i < 3; ++i) {
        if (!(Axes & (1 << i))) continue;
        c->ChartArea().Axes(i + 1).SetMinIsDefault(true);
        c->ChartArea().Axes(i + 1).SetMaxIsDefault(true);
    }
}

void frmGraphTools::SetChartScale(int32_t BoundType) {
    chart::Chart2D* c = chart();
    if (auto* view = dynamic_cast<protocol::SetScaleMember*>(documentHost().ActiveView())) {
        view->SetScale(c, BoundType);
        return;
    }
    // The fixed spans have no meaning without the view's help, so they are ignored here and only
    // code 0 opens the dialog.
    if (BoundType != 0) return;
    auto* dlg = ui::Load<frmSetChartScale>();
    // The destructor unloads the dialog on each way out, including an exception thrown while it is
    // shown. The other dialogs below use the same pattern.
    struct Unload {
        frmSetChartScale* d;
        ~Unload() { ui::Unload(d); }
    } unload{dlg};
    dlg->ShowSetScale(*c, true, 7);
}

void frmGraphTools::SetChart3D() {
    chart::Chart2D* c = chart();
    auto* dlg = ui::Load<frmSetChart3D>();
    struct Unload {
        frmSetChart3D* d;
        ~Unload() { ui::Unload(d); }
    } unload{dlg};
    dlg->ShowSetChart3D(c->ChartArea().View3D());
    // SHOW3D is drawn from the chart's depth, so the toolbar is read again once the dialog is
    // done.
    UpdateToolbar();
}

void frmGraphTools::SetChartAlarms() {
    chart::Chart2D* c = chart();
    auto* dlg = ui::Load<frmSetChartAlarms>();
    struct Unload {
        frmSetChartAlarms* d;
        ~Unload() { ui::Unload(d); }
    } unload{dlg};
    dlg->ShowSetChartAlarms(c->ChartArea().AlarmZones());
    // SHOWALARMS follows the first alarm zone, which may be a different one or gone after the
    // dialog.
    UpdateToolbar();
}

void frmGraphTools::SetChartTOU() {
    chart::Chart2D* c = chart();
    auto* dlg = ui::Load<frmSetChartTOU>();
    struct Unload {
        frmSetChartTOU* d;
        ~Unload() { ui::Unload(d); }
    } unload{dlg};
    dlg->ShowSetChartTOU(c->ChartArea().PlotArea().Interior());
    // SHOWTOU depends on the plot interior's image, the part handed to the dialog, so its state is
    // refreshed here.
    UpdateToolbar();
}

void frmGraphTools::SetTitleText(bool header) {
    chart::TitleText& title = header ? chart()->Header() : chart()->Footer();
    // Cancel keeps text and font; an empty answer clears the text.
    std::string answer;
    // Starts from the current font, so the prompt has it to offer and the title keeps it if the
    // prompt leaves it unchanged.
    ui::FontSpec font = title.Font();
    if (!ui::prompts().InputTextWithFont(header ? "Enter new header text:" : "Enter new footer text:",
                                         header ? "Set Header..." : "Set Footer...", title.Text(), answer, font))
        return;
    title.SetText(answer);
    title.SetFont(font);
}

void frmGraphTools::SaveChartPicture(bool png) {
    ui::FileDialogRequest r;
    r.save = true;
    r.title = "Save Image As";
    r.overwritePrompt = true;
    r.filter = png ? "PNG Image (*.png)|*.png" : "JPEG Image (*.jpg)|*.jpg";
    r.filterIndex = 1;
    // The view's caption is the suggested file name; without an active view the suggestion is
    // empty.
    r.fileName = documentHost().ActiveView() ? documentHost().ActiveView()->Caption() : "";
    r.defaultExt = png ? ".png" : ".jpg";
    const ui::FileDialogResult result = ui::prompts().FileDialog(r);
    // An answer without files counts as a cancel, which also makes the files.front() calls below
    // valid.
    if (result.cancelled || result.files.empty()) return;
    // repaint draws the pane at once instead of waiting for the event loop, so the area the file
    // dialog covered is redrawn before the save begins.
    repaint();
    if (png)
        chart()->SaveImageAsPng(result.files.front(), true);
    else
        chart()->SaveImageAsJpeg(result.files.front(), 75, false, true, true);
}

void frmGraphTools::PrintActiveChart() {
    // PRINT reaches this method even when there is no chart, and then nothing is printed.
    if (chart::Chart2D* c = chart()) c->PrintChart(3, 4, 0, 0, 0, 0);
}

void frmGraphTools::ShowChartEditor() {
    modCommand::Run("frmGraphTools.ShowChartEditor", [&] {
        if (!chart()) return;
        const int answer = ui::prompts().MsgBox(
            "Directly editing chart elements can cause anomalous results and possibly \neven result in crashing " +
                ui::applicationTitle() + ". Are you sure you want to continue?",
            ui::mb::OKCancel | ui::mb::Exclamation, "Warning!");
        if (answer != ui::mb::OK) return;
        // Looked up only after the user has agreed, so the editor opens on the chart that is
        // current at that moment.
        chart::Chart2D* c = chart();
        // The chart takes changes from its editor only while it is open, even when opening fails.
        c->SetAllowUserChanges(true);
        try {
            c->CallAction(chart::action::ShowProperties, 0, 0);
        } catch (...) {
            // Closes the chart to user changes before the error travels on to modCommand::Run.
            c->SetAllowUserChanges(false);
            throw;
        }
        c->SetAllowUserChanges(false);
        UpdateToolbar();
    });
}

// ---------------------------------------------------------------- chart state

bool frmGraphTools::ShowLegend() const {
    chart::Chart2D* c = chart();
    // No chart reads as false. The other state readers below do the same, so callers need no test
    // of their own.
    return c && c->Legend().IsShowing();
}
void frmGraphTools::ShowLegend(bool value) {
    if (chart::Chart2D* c = chart()) c->Legend().SetIsShowing(value);
}

bool frmGraphTools::ShowAlarms() const {
    chart::Chart2D* c = chart();
    // The first zone speaks for all of them. If zone 1 is hidden and zone 2 is showing, this reads
    // false and a click then shows both. A chart without zones reads false too.
    return c && c->ChartArea().AlarmZones().Count() > 0 && c->ChartArea().AlarmZones().Item(1).IsShowing();
}
void frmGraphTools::ShowAlarms(bool value) {
    chart::Chart2D* c = chart();
    if (!c) return;
    // Zones count from 1, and all are set alike so that the first one again represents the rest.
    for (int i = 1; i <= c->ChartArea().AlarmZones().Count(); ++i) c->ChartArea().AlarmZones().Item(i).SetIsShowing(value);
}

bool frmGraphTools::ShowTOU() const {
    chart::Chart2D* c = chart();
    // There is no separate flag: the periods count as shown while the plot interior has an image
    // file name.
    return c && !c->ChartArea().PlotArea().Interior().Image().FileName().empty();
}
void frmGraphTools::ShowTOU(bool value) {
    chart::Chart2D* c = chart();
    if (!c) return;
    chart::ImagePart& image = c->ChartArea().PlotArea().Interior().Image();
    image.SetLayout(chart::imagelayout::Stretched);
    image.SetLayoutOption(0);
    // The name is emptied in both cases and set again only for true, so turning the periods on
    // passes through an empty name even when the bitmap was already in place.
    image.SetFileName("");
    if (value) image.SetFileName(charttools::TOUBitmapPath());
}

bool frmGraphTools::Show3D() const {
    chart::Chart2D* c = chart();
    // Depth alone decides: elevation and rotation may hold values while the chart still counts as
    // flat.
    return c && c->ChartArea().View3D().Depth() != 0;
}
void frmGraphTools::Show3D(bool value) {
    chart::Chart2D* c = chart();
    if (!c) return;
    chart::View3DPart& v = c->ChartArea().View3D();
    View3D& saved = Saved3DView();
    // Old mouse actions go in both directions: a flat chart must not rotate, and a 3D chart gets a
    // fresh set below.
    c->ActionMaps().RemoveAll();
    if (value) {
        // A saved positive depth wins. Otherwise the depth is 10 per series in the first group, at
        // most 100: 3 series give 30, while 15 would give 150 and are held at 100.
        v.SetDepth(saved.Depth > 0 ? saved.Depth : std::min(10 * c->ChartGroups(1).Data().NumSeries(), 100));
        // Each value falls back by itself, so a saved rotation is kept even if the elevation has
        // to take its default of 10.
        v.SetElevation(saved.Elevation > 0 ? saved.Elevation : 10);
        v.SetRotation(saved.Rotation > 0 ? saved.Rotation : 10);
        if (c->Name() != "chtRaw") {
            using namespace chart::action;
            // Dragging with the left button rotates the chart: the press starts it, moves with the
            // button held turn it and the release ends it. The chart named chtRaw gets none of
            // these.
            c->ActionMaps().Add(LeftDown, 0, 0, StartInteractive);
            c->ActionMaps().Add(MouseMove, ModLeftButton, 0, Rotate);
            c->ActionMaps().Add(LeftUp, 0, 0, EndInteractive);
        }
    } else {
        // The view must be saved before the zeros are written. Flattening a chart that is already
        // flat saves a depth of 0, and the next switch to 3D then uses the default depth.
        saved = {v.Depth(), v.Elevation(), v.Rotation()};
        v.SetDepth(0);
        v.SetElevation(0);
        v.SetRotation(0);
    }
}

// ---------------------------------------------------------------- UpdateToolbar

bool frmGraphTools::UpdateToolbar() {
    return modCommand::Run("frmGraphTools.UpdateToolbar", [&] {
        ui::Form* active = documentHost().ActiveView();
        const std::string name = formName(active);
        // These two views get no chart below even if the document has a current one, so their
        // chart buttons are disabled.
        const bool view = active && name != "frmViewDavivuZozar" && name != "frmViewEdit";
        const char* noParametric[] = {"frmViewCoincidentPeak", "frmViewComparison", "frmViewCurtailment",
                                      "frmViewEdit",           "frmViewDavivuZozar", "frmViewPercentile",
                                      "frmViewRateCalc",       "frmViewTOU"};
        // The axis lists need an active view whose name is not in the list above; a single match
        // switches them off.
        bool parametric = active != nullptr;
        for (const char* n : noParametric) parametric = parametric && name != n;
        // A null chart makes all the flags derived from it false, so the rest of the method can
        // run without a view.
        chart::Chart2D* c = view ? chart() : nullptr;
        const bool hasChart = c != nullptr;
        const int32_t plotType = hasChart ? modChart::ChartType(c) : 0;
        const bool array = hasChart && c->ChartGroups(1).Data().Layout() == chart::datalayout::Array;
        const bool dayChart = hasChart && c->Name() == "chtDayProfile";
        const bool rawChart = hasChart && c->Name() == "chtRaw";
        // Loaded means the document holds profiles, shown means some are visible. Buttons depend
        // on the first, the autoscale entries on the second.
        const bool loaded = !modMain::Document().Profiles.Empty();
        const bool shown = !modMain::VisibleProfiles().Empty();
        const bool xAxis = modMain::ParametricPlot();

        cboXAxisProfile->setEnabled(parametric);
        cboYAxisProfile->setEnabled(parametric);
        cboNormalizationMethod->setEnabled(view);
        auto set = [&](const char* key, bool enabled) { tbToolbar->setButtonEnabled(key, enabled); };
        const bool lc = loaded && hasChart;
        set("AUTOSCALE", lc);
        // Gives null for a button without a menu or an unknown entry, and the callers skip that
        // entry.
        auto menuItem = [&](const char* button, const char* key) {
            QMenu* m = tbToolbar->Action(button)->menu();
            return m ? m->findChild<QAction*>(key) : nullptr;
        };
        for (const char* k : {"AUTOSCALEX", "AUTOSCALEY", "AUTOSCALEXY"})
            if (QAction* a = menuItem("AUTOSCALE", k)) a->setEnabled(shown);
        set("SETSCALE", lc);
        // The fixed time spans apply to the chart named chtRaw, and not while a profile replaces
        // time on the X axis.
        for (const char* k : {"LAST24HOURS", "LAST48HOURS", "LAST7DAYS", "LAST30DAYS"})
            if (QAction* a = menuItem("SETSCALE", k)) a->setEnabled(rawChart && !xAxis);
        for (const auto& [key, code] : kPlotTypes) {
            // Codes 0 and 1, plain lines and areas, work with any data layout. The others need
            // array data: the stacked plot, code 3, stays disabled for other layouts. A parametric
            // plot disables all of them.
            const bool simple = code == 0 || code == 1;
            set(key, (simple ? lc : (loaded && array)) && !xAxis);
            // plotType is 0 when there is no chart, which is also the code of PLOT, so hasChart
            // must be tested to keep that button from looking pressed.
            tbToolbar->setValue(key, hasChart && plotType == code ? 1 : 0);
        }
        set("SHOWLEGEND", lc);
        tbToolbar->setValue("SHOWLEGEND", hasChart && ShowLegend());
        set("SHOWALARMS", lc);
        tbToolbar->setValue("SHOWALARMS", hasChart && ShowAlarms());
        set("SETALARMS", lc);
        set("SHOW3D", lc);
        tbToolbar->setValue("SHOW3D", hasChart && Show3D());
        set("SET3D", lc);
        set("SHOWTOU", loaded && dayChart);
        tbToolbar->setValue("SHOWTOU", hasChart && ShowTOU());
        set("SETTOU", loaded && dayChart);
        for (const char* k : {"SETHEADER", "SETFOOTER", "SAVEJPG", "SAVEPNG", "PRINT", "CHARTEDITOR"}) set(k, lc);
        for (const char* k : {"SAVESETTINGS", "LOADSETTINGS", "RESETSETTINGS"}) set(k, false);
    });
}

// ---------------------------------------------------------------- the three lists

void frmGraphTools::AddProfiles(const ProfileSet& Loadshapes) { UpdateData(Loadshapes); }

// The removed set is not read. The lists are rebuilt from the document, so it must have dropped
// those profiles before this call or they come back as entries.
void frmGraphTools::RemoveProfiles(const ProfileSet&) {
    modCommand::Run("frmGraphTools.RemoveProfiles", [&] {
        charttools::Guarded(updating_, [&] {
            cboXAxisProfile->Clear();
            // Clear removed "Time" as well, and it has to be back at index 0 before any profile is
            // added.
            cboXAxisProfile->AddItem("Time");
            cboXAxisProfile->setItemData(0, 0);
            cboYAxisProfile->Clear();
            fillLists(modMain::Document().Profiles);
        });
    });
}

void frmGraphTools::UpdateData(const ProfileSet& Loadshapes) {
    // The guard spans the filling and the selections that end it, since both can raise the lists'
    // click handlers.
    modCommand::Run("frmGraphTools.UpdateData", [&] { charttools::Guarded(updating_, [&] { fillLists(Loadshapes); }); });
}

// Items are found by the profile's number kept as item data, never by
// reading the key back out of a label.
void frmGraphTools::fillLists(const ProfileSet& Loadshapes) {
    for (const auto& p : Loadshapes) {
        const int32_t number = numberOf(p->Key);
        const std::string text = unitName(*p) + " - " + modLoadshape::ProfileLabel(*p, true);
        int found = -1;
        // Index 0 is "Time" and is skipped; the search ends at the first entry with the profile's
        // number.
        for (int i = 1; i < cboXAxisProfile->ListCount() && found < 0; ++i)
            if (cboXAxisProfile->ItemData(i) == number) found = i;
        if (found >= 0) {
            // Rewriting the label in place keeps the entry's position and number when a profile
            // was renamed or changed units.
            cboXAxisProfile->setList(found, text);
        } else {
            cboXAxisProfile->AddItem(text);
            cboXAxisProfile->setItemData(cboXAxisProfile->NewIndex(), number);
        }
        // The Y list has one entry per unit, and the first profile with that unit stands for it.
        // If profiles 1 and 2 are in kW and 3 is in kvar, the list gets kW with number 1 and kvar
        // with number 3.
        if (modControl::LacksText(*cboYAxisProfile, unitName(*p))) {
            cboYAxisProfile->AddItem(unitName(*p));
            cboYAxisProfile->setItemData(cboYAxisProfile->NewIndex(), number);
        }
    }
    // The selections search the item data, so they have to wait until the entries are in place.
    SelectXAxisItem();
    SelectYAxisItem();
    SelectNormalizationItem();
    UpdateToolbar();
}

void frmGraphTools::SelectXAxisItem() {
    const clsLoadshapeRef& x = modMain::Document().XAxisProfile;
    // Without an X axis profile the list shows "Time" at index 0; otherwise the entry is found by
    // the profile's number.
    cboXAxisProfile->setListIndex(x ? modControl::FindItemData(*cboXAxisProfile, numberOf(x->Key)) : 0);
}

void frmGraphTools::SelectYAxisItem() {
    const clsLoadshapeRef& ref = modMain::Document().ReferenceProfile;
    if (!ref)
        cboYAxisProfile->setListIndex(cboYAxisProfile->ListCount() > 0 ? 0 : -1);
    else
        cboYAxisProfile->setListIndex(modControl::FindItemData(*cboYAxisProfile, numberOf(ref->Key)));
}

void frmGraphTools::SelectNormalizationItem() {
    cboNormalizationMethod->setListIndex(
        modControl::FindItemData(*cboNormalizationMethod, modMain::Document().NormalizationMethod));
}

// Why a profile cannot be the X axis; "" when it can.
std::string frmGraphTools::refusal(const clsLoadshapeRef& chosen) const {
    const ProfileSet& all = modMain::Document().Profiles;
    // One profile on the X axis needs at least one other to plot against it.
    if (all.Count() < 2) return "Not enough profiles are loaded to enable parametric plotting.";
    const clsLoadshape& first = *all.Item(1);
    for (long i = 2; i <= all.Count(); ++i) {
        const clsLoadshape& p = *all.Item(i);
        // Times are in days, so the factor 86400 turns the difference into seconds. Rounding lets
        // starts 0.4 s apart pass as equal, while 0.6 s becomes 1 and is refused. Each profile is
        // compared with the first one only.
        if (std::llround((p.StartTime() - first.StartTime()) * 86400.0) != 0 || p.SampleRate() != first.SampleRate() ||
            p.NumPoints(true, true) != first.NumPoints(true, true))
            return "All profiles do not have the same start time, sample rate and number of points.";
    }
    // Gaps matter for the chosen profile alone, since it supplies the X value of the points; other
    // profiles may have missing data.
    if (chosen->PercentMissing() > 0)
        return "The selected profile has missing data values. Only profiles with NO missing data can be used on the "
               "X-Axis";
    return "";
}

void frmGraphTools::cboXAxisProfile_Click() {
    if (updating_) return;
    ProfileDocument& d = modMain::Document();
    const int index = cboXAxisProfile->ListIndex();
    clsLoadshapeRef chosen;
    // "Time" at index 0 and an empty selection at -1 leave chosen null, which stands for the time
    // axis.
    if (index > 0) chosen = d.Profiles.Find(modCollection::ProfileKeyFromNumber(cboXAxisProfile->ItemData(index)));
    // Picking the current axis again ends here, without a new check, a visibility change or a
    // broadcast.
    if (chosen == d.XAxisProfile) return;
    if (chosen) {
        const std::string why = refusal(chosen);
        if (!why.empty()) {
            ui::prompts().MsgBox(why, ui::mb::OKOnly);
            charttools::Guarded(updating_, [&] { cboXAxisProfile->setListIndex(0); });
            return;
        }
    }
    // The old axis profile becomes an ordinary visible curve again, and the new one is hidden
    // because it now serves as the axis. Either can be null when switching from or to time.
    if (d.XAxisProfile) d.XAxisProfile->Visible(true);
    if (chosen) chosen->Visible(false);
    // The document is changed before the toolbar and the broadcast, so whoever reacts to them
    // finds the new axis.
    d.XAxisProfile = chosen;
    UpdateToolbar();
    modMain::BroadcastUpdateData(d.Profiles, this, false);
}

void frmGraphTools::cboYAxisProfile_Click() {
    if (updating_) return;
    ProfileDocument& d = modMain::Document();
    // The item data is the number of the profile that stands for the chosen unit, so picking a
    // unit makes that profile the reference.
    const int32_t data = modControl::SelectedItemData(*cboYAxisProfile);
    clsLoadshapeRef chosen = d.Profiles.Find(modCollection::ProfileKeyFromNumber(data));
    if (chosen == d.ReferenceProfile) return;
    d.ReferenceProfile = chosen;
    UpdateToolbar();
    modMain::BroadcastUpdateData(d.Profiles, this, false);
}

// The pane's own re-selection is not a choice and broadcasts nothing.
void frmGraphTools::cboNormalizationMethod_Click() {
    if (updating_) return;
    ProfileDocument& d = modMain::Document();
    // The item data is the method code itself. Unlike the two axis handlers, this one does not
    // compare with the old value, so picking the same method again broadcasts again.
    d.NormalizationMethod = modControl::SelectedItemData(*cboNormalizationMethod);
    modMain::BroadcastUpdateData(d.Profiles, this, false);
}
