/*
 * Prices the loaded profiles under the ticked tariffs and shows the bills as a chart and as a grid
 * of billing months. A tick starts a short timer; when it ends, or when the graph value or the
 * rates change, UpdateData lays out labels, grid and axes, then has UpdateProfile compute one bill
 * per ticked tariff. The order of ticked() ties tariffs to chart series and to pairs of grid
 * columns. m_bUpdating keeps the list and combo handlers quiet while code changes the controls.
 * Form_Load must run first, as it makes the rates reader that lists and bills share.
 */
#include "app/chart/KeyIcons.h"
#include "app/ratecalc/frmViewRateCalc.h"

#include <QAction>
#include <QEvent>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/chart/modChart.h"
#include "app/chart/modControl.h"
#include "app/chart/modElastic.h"
#include "app/chart/modFlexGrid.h"
#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/core/modFile.h"
#include "app/core/modFormatting.h"
#include "app/core/modRegistry.h"
#include "app/document/modMain.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modAggregate.h"
#include "app/model/modArray.h"
#include "app/model/modInterval.h"
#include "app/model/modLoadshape.h"
#include "app/model/modNumeric.h"
#include "app/ratecalc/RateCalc.h"
#include "app/ratecalc/frmRateWizard.h"
#include "app/tariff/CRateIO.h"
#include "app/tariff/clsRate.h"
#include "app/views/frmViewFrame.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/SizerContainer.h"
#include "platform/ui/TabContainer.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Twips.h"

namespace {

// The position in this list is stored as item data and comes back from GraphValue, so the order is
// fixed: 0 and 1 are monthly, 2 and 3 totals, and odd values are averages. kTitles is indexed by
// the same number.
const char* kGraphValues[] = {"Monthly Bill Amount", "Monthly Average Mils", "Total Bill Amounts",
                              "Total Average Mils"};
const char* kTitles[] = {"Monthly Bill Amount", "Monthly Average Mils", "Total Bill Amount", "Total Average Mils"};

// Runs a body with the flag set, putting back what it held also after a failure.
template <class Body>
void withFlag(bool& flag, bool value, Body&& body) {
    // Holds a reference to the flag and a copy of its value on entry. Nested calls therefore work:
    // BuildRateLists inside Form_Load hands the flag back still set.
    struct Reset {
        bool& f;
        bool was;
        ~Reset() { f = was; }
    } reset{flag, flag};
    flag = value;
    body();
}

// Puts no escapes in, so names must go through escape() first or a comma in one would split it in
// two when read back.
std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out;
}

// Empty fields are kept, so positions stay right: "1,,3" gives three items. Empty text gives an
// empty list and not one empty item.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // At the last item comma is npos, and the huge count that results makes substr run to the
        // end of the text.
        out.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// Tariff names never hold a comma? They may: names are stored with "\," for a comma.
std::string escape(const std::string& name) {
    std::string out;
    for (char c : name) {
        // The backslash is escaped as well, otherwise splitEscaped could not tell a backslash in a
        // name from one that guards a comma.
        if (c == ',' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Undoes escape() and join(): the text a\,b,c gives the two names "a,b" and "c". A single
// backslash at the very end guards nothing and is kept as it is.
std::vector<std::string> splitEscaped(const std::string& text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            cur += text[++i];
        } else if (text[i] == ',') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += text[i];
        }
    }
    out.push_back(cur);
    return out;
}

// The -2 passed here is the value that styleSeries reads as "no setting of its own", where the
// profile's colour, pattern or width is used.
int32_t readLong(const std::string& text) { return settingstable::ParseInt(text, -2, INT32_MIN, INT32_MAX); }

ProfileSet allProfiles() { return modMain::Document().Profiles; }

}  // namespace

// Builds the controls first and connects them at the end, so filling the graph list here does not
// run cboGraphValue_Click. Ticks, line settings and the rates database wait for Form_Load.
frmViewRateCalc::frmViewRateCalc() : m_oBill(std::make_unique<clsRate>()) {
    setObjectName("frmViewRateCalc");
    setCaption("Rate Calculator");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    vsMain = new ui::SizerContainer(this);
    vsMain->setObjectName("vsMain");
    vsMain->setGridRows(1);
    vsMain->setGridCols(2);
    layout->addWidget(vsMain);

    vsRatePickers = new QWidget(vsMain);
    vsRatePickers->setObjectName("vsRatePickers");
    auto* pickers = new QVBoxLayout(vsRatePickers);
    // Index 0 is electric and 1 is gas. The same index picks the list in m_lines, in the Ticked
    // entries and in the names of the stored settings.
    for (int i = 0; i < 2; ++i) {
        auto* head = new QHBoxLayout;
        lblRates[i] = new QLabel(i == 0 ? "ELECTRIC RATES " : "GAS RATES ", vsRatePickers);
        lblRates[i]->setObjectName(QString("lblRates_%1").arg(i));
        QFont bold = lblRates[i]->font();
        bold.setBold(true);
        lblRates[i]->setFont(bold);
        // The count goes to a second line rather than out of sight in a narrow pane.
        lblRates[i]->setWordWrap(true);
        head->addWidget(lblRates[i], 1);
        picShowAll[i] = new QToolButton(vsRatePickers);
        picShowAll[i]->setObjectName(QString("picShowAll_%1").arg(i));
        picShowAll[i]->setText("+");
        picShowAll[i]->setToolTip("Show All");
        keyicons::ShowPicture(*picShowAll[i], "SHOWALL");
        picShowNone[i] = new QToolButton(vsRatePickers);
        picShowNone[i]->setObjectName(QString("picShowNone_%1").arg(i));
        picShowNone[i]->setText("-");
        picShowNone[i]->setToolTip("Show None");
        keyicons::ShowPicture(*picShowNone[i], "SHOWNONE");
        head->addWidget(picShowAll[i]);
        head->addWidget(picShowNone[i]);
        pickers->addLayout(head);
        lstRates[i] = new ui::CheckListBox(vsRatePickers);
        lstRates[i]->setObjectName(QString("lstRates_%1").arg(i));
        lstRates[i]->setSorted(true);
        // The list's own context menu is off because eventFilter opens the popup when the right
        // button is released.
        lstRates[i]->setContextMenuPolicy(Qt::PreventContextMenu);
        pickers->addWidget(lstRates[i], 1);
    }
    vsMain->addChild(vsRatePickers, 0);
    vsMain->setGrid(ui::gridelement::ColWidth, 0, 2800);

    auto* right = new QWidget(vsMain);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    tbToolbar = new ui::Toolbar(right);
    tbToolbar->setObjectName("tbToolbar");
    tbToolbar->AddButton("EDIT", "", ui::tbstyle::Default, "Edit Rate...");
    tbToolbar->AddButton("SHOWRATES", "", ui::tbstyle::Default, "Hide Rates");
    imlIcons = viewframe::KeyImages(this, {"EDIT", "SHOWRATES", "HIDERATES"});
    modControl::SetToolbarImages(*tbToolbar, *imlIcons);
    // The rates pane starts out visible, so the button begins with the picture and tip for hiding
    // it.
    tbToolbar->setButtonImage(tbToolbar->ButtonIndex("SHOWRATES"), "HIDERATES");
    bar->addWidget(tbToolbar);
    vsToolbar = new QWidget(right);
    vsToolbar->setObjectName("vsToolbar");
    auto* tl = new QHBoxLayout(vsToolbar);
    tl->setContentsMargins(0, 0, 0, 0);
    cboGraphValue = new ui::ComboBox(vsToolbar);
    cboGraphValue->setObjectName("cboGraphValue");
    for (int i = 0; i < 4; ++i) {
        cboGraphValue->AddItem(kGraphValues[i]);
        // GraphValue reads this number and not the row, and FindItemData looks for it when a
        // stored value is set.
        cboGraphValue->setItemData(cboGraphValue->NewIndex(), i);
    }
    tl->addWidget(cboGraphValue);
    bar->addWidget(vsToolbar);
    bar->addStretch();
    rightLayout->addLayout(bar);
    tabResults = new ui::TabContainer(right);
    tabResults->setObjectName("tabResults");
    chtRateCalc = new chart::Chart2D;
    chtRateCalc->setObjectName("chtRateCalc");
    chtRateCalc->SetName("chtRateCalc");
    flxSummary = new grid::FlexGrid;
    flxSummary->setObjectName("flxSummary");
    tabResults->AddTab("Chart", chtRateCalc);
    tabResults->AddTab("Summary", flxSummary);
    rightLayout->addWidget(tabResults, 1);
    vsMain->addChild(right, 1);

    tmrUpdateDisplay = new QTimer(this);
    tmrUpdateDisplay->setObjectName("tmrUpdateDisplay");
    tmrUpdateDisplay->setInterval(500);
    // A single shot that is restarted by each tick, so a burst of ticks leads to one recalculation
    // half a second after the last.
    tmrUpdateDisplay->setSingleShot(true);
    viewframe::FollowActivation(this);

    // Wraps a handler without arguments so that it runs through modCommand::Run under its name.
    // The name is kept as a bare pointer, which suits string literals; signals with arguments have
    // their own lambdas below.
    auto run = [](const char* where, std::function<void()> body) {
        return [where, body = std::move(body)] { modCommand::Run(where, body); };
    };
    for (int i = 0; i < 2; ++i) {
        connect(lstRates[i], &ui::ListBox::ItemCheck, this, [this, i](int item) {
            modCommand::Run("frmViewRateCalc.lstRates_ItemCheck", [&] { lstRates_ItemCheck(i, item); });
        });
        connect(lstRates[i], &ui::ListBox::Click, this,
                run("frmViewRateCalc.lstRates_Click", [this, i] { lstRates_Click(i); }));
        connect(picShowAll[i], &QToolButton::clicked, this,
                run("frmViewRateCalc.picShowAll_Click", [this, i] { picShowAll_Click(i); }));
        connect(picShowNone[i], &QToolButton::clicked, this,
                run("frmViewRateCalc.picShowNone_Click", [this, i] { picShowNone_Click(i); }));
        // Qt delivers a scroll area's mouse events to its viewport, so the filter is set there and
        // eventFilter compares against the viewport.
        lstRates[i]->viewport()->installEventFilter(this);
    }
    connect(cboGraphValue, &ui::ComboBox::Click, this,
            run("frmViewRateCalc.cboGraphValue_Click", [this] { cboGraphValue_Click(); }));
    connect(tmrUpdateDisplay, &QTimer::timeout, this,
            run("frmViewRateCalc.tmrUpdateDisplay_Timer", [this] { tmrUpdateDisplay_Timer(); }));
    connect(tbToolbar, &ui::Toolbar::ButtonClick, this, [this](const QString& key) {
        modCommand::Run("frmViewRateCalc.tbToolbar_ButtonClick", [&] { tbToolbar_ButtonClick(key.toStdString()); });
    });
    connect(chtRateCalc, &chart::Chart2D::MouseDown, this, [this](int b, int s, float x, float y) {
        modCommand::Run("frmViewRateCalc.chtRateCalc_MouseDown", [&] { chtRateCalc_MouseDown(b, s, x, y); });
    });
    connect(chtRateCalc, &chart::Chart2D::MouseMove, this, [this](int b, int s, float x, float y) {
        modCommand::Run("frmViewRateCalc.chtRateCalc_MouseMove", [&] { chtRateCalc_MouseMove(b, s, x, y); });
    });
    connect(chtRateCalc, &chart::Chart2D::MouseUp, this, [this](int b, int s, float x, float y) {
        modCommand::Run("frmViewRateCalc.chtRateCalc_MouseUp", [&] { chtRateCalc_MouseUp(b, s, x, y); });
    });
    connect(flxSummary, &grid::FlexGrid::MouseDown, this, [this](int b, int s, double x, double y) {
        modCommand::Run("frmViewRateCalc.flxSummary_MouseDown", [&] { flxSummary_MouseDown(b, s, x, y); });
    });
    connect(flxSummary, &grid::FlexGrid::MouseUp, this, [this](int b, int s, double x, double y) {
        modCommand::Run("frmViewRateCalc.flxSummary_MouseUp", [&] { flxSummary_MouseUp(b, s, x, y); });
    });
}

// Defined here, where clsRate is a complete type, which the unique_ptr member needs in order to
// delete it.
frmViewRateCalc::~frmViewRateCalc() = default;

chart::Chart2D* frmViewRateCalc::Chart() { return chtRateCalc; }

// ---- load and unload ----------------------------------------------------------------------

void frmViewRateCalc::Form_Load() {
    modCommand::Run("frmViewRateCalc.Form_Load", [this] {
        // The flag is held over the whole load, so ticks restored here do not start the update
        // timer. The order counts: line settings are read first, the database then fills the
        // lists, MatchLineSettings joins the two, and the ticks come last because they need rows
        // to stand on.
        withFlag(m_bUpdating, true, [this] {
            loadSettings();
            m_oRateIO = std::make_shared<CRateIO>();
            // The bill calculator and the lists share one reader, so both work on the same
            // database.
            m_oBill->RateIO = m_oRateIO;
            SetRatesDatabase(ratecalc::RateFile());
            MatchLineSettings();
            // Ticks: by name when the names were stored, else by position.
            const std::vector<std::string> names =
                splitEscaped(modRegistry::GetRegSetting("", Section, "RateSelectionNames", ""));
            const std::string positional = modRegistry::GetRegSetting("", Section, "RateSelections", "");
            // The odd default tells a setting that was never stored from one stored empty. Empty
            // means that no tariff was ticked and must not fall back to the ticks kept by
            // position.
            if (modRegistry::GetRegSetting("", Section, "RateSelectionNames", "\x01") != "\x01") {
                for (int k = 0; k < 2; ++k)
                    for (int i = 0; i < lstRates[k]->ListCount(); ++i)
                        lstRates[k]->setSelected(
                            i, std::find(names.begin(), names.end(), lstRates[k]->List(i)) != names.end());
            } else {
                RateSelections(split(positional));
            }
        });
        m_lHitFocus = 3;
        UpdateToolbar();
    });
}

void frmViewRateCalc::loadSettings() {
    settingstable::Table t(Section);
    t.Int("GraphValue", 0, 0, 3, [this] { return GraphValue(); }, [this](int32_t v) { GraphValue(v); })
        .Bool("ShowRates", true, [this] { return ShowRates(); }, [this](bool v) { ShowRates(v); })
        .Load();
    // Line settings: the positional lists, with the names they belonged to when stored.
    for (int k = 0; k < 2; ++k) {
        const std::string n = std::to_string(k);
        const auto colors = split(modRegistry::GetRegSetting("", Section, "LineColor" + n, ""));
        const auto patterns = split(modRegistry::GetRegSetting("", Section, "LinePattern" + n, ""));
        const auto widths = split(modRegistry::GetRegSetting("", Section, "LineWidth" + n, ""));
        const auto names = splitEscaped(modRegistry::GetRegSetting("", Section, "LineNames" + n, ""));
        // The longest of the three number lists sets the count. Shorter lists leave the remaining
        // entries at the defaults of LineSetting, and names beyond the count are ignored.
        const size_t count = std::max({colors.size(), patterns.size(), widths.size()});
        m_lines[k].assign(count, LineSetting{});
        for (size_t i = 0; i < count; ++i) {
            LineSetting& s = m_lines[k][i];
            if (i < colors.size()) s.color = readLong(colors[i]);
            if (i < patterns.size()) s.pattern = readLong(patterns[i]);
            if (i < widths.size()) s.width = readLong(widths[i]);
            if (i < names.size()) s.name = names[i];
        }
    }
}

void frmViewRateCalc::saveSettings() {
    // Settings are stored in separate steps, so that trouble with one group need not keep the
    // others from being stored.
    auto step = [](const char* where, const std::function<void()>& body) { modCommand::Quietly(where, body); };
    step("GraphValue", [this] {
        modRegistry::SaveRegSetting("", Section, "GraphValue", Variant(std::to_string(GraphValue())));
    });
    step("ShowRates", [this] {
        modRegistry::SaveRegSetting("", Section, "ShowRates", Variant(std::string(ShowRates() ? "True" : "False")));
    });
    step("LineSettings", [this] {
        for (int k = 0; k < 2; ++k) {
            std::vector<std::string> c, p, w, n;
            for (const LineSetting& s : m_lines[k]) {
                c.push_back(std::to_string(s.color));
                p.push_back(std::to_string(s.pattern));
                w.push_back(std::to_string(s.width));
                // Names may hold commas and are escaped to match splitEscaped in loadSettings; the
                // three number lists need no escapes.
                n.push_back(escape(s.name));
            }
            const std::string i = std::to_string(k);
            modRegistry::SaveRegSetting("", Section, "LineColor" + i, Variant(join(c)));
            modRegistry::SaveRegSetting("", Section, "LinePattern" + i, Variant(join(p)));
            modRegistry::SaveRegSetting("", Section, "LineWidth" + i, Variant(join(w)));
            modRegistry::SaveRegSetting("", Section, "LineNames" + i, Variant(join(n)));
        }
    });
    step("RateSelections", [this] {
        // The ticks are stored twice, by position and by name. Form_Load goes by the names when
        // they are there, since positions shift once tariffs are added or removed.
        modRegistry::SaveRegSetting("", Section, "RateSelections", Variant(join(RateSelections())));
        std::vector<std::string> names;
        for (const Ticked& t : ticked()) names.push_back(escape(t.name));
        modRegistry::SaveRegSetting("", Section, "RateSelectionNames", Variant(join(names)));
    });
}

void frmViewRateCalc::Form_Unload(bool&) {
    // Saved before anything is let go, because the ticks are read from the list controls.
    saveSettings();
    // Both references made in Form_Load are dropped, the calculator's and the view's own.
    m_oBill->RateIO.reset();
    m_oRateIO.reset();
    modCommand::Quietly("frmViewRateCalc.ClearStatusPanels", [] { modMain::ClearStatusPanels(); });
}

// ---- rates database, lists, toolbar -------------------------------------------------------

namespace {

// The file dialog that locates a rates database; a name that is not there yet
// makes a new, empty one when the user agrees. False when none was chosen.
bool LocateRatesDatabase(std::string& Path) {
    ui::FileDialogRequest r;
    r.title = "Chose a Rates Database";
    r.fileName = Path;
    r.filter = "Rates Database (*.db)|*.db|All Files (*.*)|*.*";
    r.cancelError = true;
    // Lets a name through that does not exist yet; without it the question about a new database
    // could not come up.
    r.allowNewName = true;
    const ui::FileDialogResult chosen = ui::prompts().FileDialog(r);
    if (chosen.cancelled || chosen.files.empty()) return false;
    // Path is both the suggestion and the result. It is already changed when the user answers No
    // to a new file, so a caller must look at the return value before using it.
    Path = chosen.files.front();
    return modFile::FileExistsChecked(Path) ||
           ui::prompts().MsgBox("The file \"" + Path + "\" does not exist.  Create a new, empty rates database?",
                                ui::mb::YesNo | ui::mb::Question, "New Rates Database") == ui::mb::Yes;
}

}  // namespace

// Opens a rates database and fills the lists. A missing file and an Access file both lead to the
// file dialog; anything else is opened directly. When the dialog yields no file, the method
// returns with the lists as they were.
void frmViewRateCalc::SetRatesDatabase(const std::string& PathIn) {
    std::string Path = PathIn;
    bool located = false;
    try {
        if (Path.empty() || !modFile::FileExistsChecked(Path)) {
            ui::prompts().MsgBox("The rates database, \"" + Path +
                                     "\", can not be found.\r\nPlease use the following dialog box to locate and "
                                     "open it.",
                                 ui::mb::OKOnly | ui::mb::Exclamation, "File not found!");
            if (!LocateRatesDatabase(Path)) return;
            located = true;
        } else if (CRateIO::IsAccessDatabase(Path)) {
            // The Windows program's rates file stays the setting until another
            // opens: what it is, then the way to another, at every opening.
            try {
                // A refusal is caught right here, so that the user reads the reason and the dialog
                // below still follows.
                m_oRateIO->SetRateDBName(Path);
            } catch (const RuntimeError& e) {
                modCommand::ShowError(e.Number(), e.Description());
            }
            // Suggests the same name with the new ending: rates.mdb becomes rates.db in the same
            // folder.
            Path = std::filesystem::path(Path).replace_extension(".db").string();
            if (!LocateRatesDatabase(Path)) return;
            located = true;
        }
        m_oRateIO->SetRateDBName(Path);
        // Kept only once it opens: a refused file stored would be refused again at every opening.
        if (located) ratecalc::SetRateFile(Path);
        BuildRateLists();
    } catch (const RuntimeError& e) {
        if (e.Number() == 32755) return;
        modCommand::ShowError(e.Number(), e.Description());
    }
}

void frmViewRateCalc::BuildRateLists() {
    // Filling the lists and dropping the current row would otherwise run the list handlers.
    withFlag(m_bUpdating, true, [this] {
        for (int k = 0; k < 2; ++k) {
            // The argument is true for the electric list and false for the gas list.
            CollectionRef names = m_oRateIO->sGetRateNames(k == 0);
            lblRates[k]->setText(QString("%1(%2)").arg(k == 0 ? "ELECTRIC RATES " : "GAS RATES ").arg(names->Count()));
            modControl::AddCollectionItems(lstRates[k], *names, true);
            lstRates[k]->setListIndex(-1);
        }
    });
}

bool frmViewRateCalc::UpdateToolbar() {
    // Without profiles there is nothing to bill, so the pickers and the graph choice are greyed.
    // Editing rates and showing the pane need no profile and stay enabled.
    const bool any = modMain::Document().Profiles.Count() > 0;
    vsToolbar->setEnabled(any);
    vsRatePickers->setEnabled(any);
    cboGraphValue->setEnabled(any);
    for (int k = 0; k < 2; ++k) {
        lstRates[k]->setEnabled(any);
        picShowAll[k]->setEnabled(any);
        picShowNone[k]->setEnabled(any);
    }
    tbToolbar->setButtonEnabled("EDIT", true);
    tbToolbar->setButtonEnabled("SHOWRATES", true);
    return true;
}

bool frmViewRateCalc::ShowRates() const { return modElastic::IsPaneVisible(*vsMain, 1, 0); }

void frmViewRateCalc::ShowRates(bool show) {
    modElastic::AnimatePane(*vsMain, 1, 0, paneProportion_, modMain::Document().Profiles.Count() < 50, show);
    // The button shows what the next click will do, so a visible pane gets the picture and tip for
    // hiding.
    tbToolbar->setButtonImage(tbToolbar->ButtonIndex("SHOWRATES"), show ? "HIDERATES" : "SHOWRATES");
    tbToolbar->Action("SHOWRATES")->setToolTip(show ? "Hide Rates" : "Show Rates");
}

// One run of values over both lists, electric rows first and gas rows after them, which the setter
// below takes apart again.
std::vector<std::string> frmViewRateCalc::RateSelections() const {
    std::vector<std::string> out;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < lstRates[k]->ListCount(); ++i) out.push_back(lstRates[k]->Selected(i) ? "True" : "False");
    return out;
}

void frmViewRateCalc::RateSelections(const std::vector<std::string>& selections) {
    const int n0 = lstRates[0]->ListCount(), total = n0 + lstRates[1]->ListCount();
    // Extra values are ignored, and rows without a value keep their tick. With three electric
    // tariffs, value 4 goes to row 1 of the gas list.
    for (int i = 0; i < static_cast<int>(selections.size()) && i < total; ++i) {
        const bool on = settingstable::ParseBool(selections[static_cast<size_t>(i)], false);
        if (i < n0)
            lstRates[0]->setSelected(i, on);
        else
            lstRates[1]->setSelected(i - n0, on);
    }
}

void frmViewRateCalc::tbToolbar_ButtonClick(const std::string& key) {
    if (key == "EDIT")
        RunRateWizard();
    else if (key == "SHOWRATES")
        ShowRates(!ShowRates());
    else
        ui::prompts().Beep();
}

void frmViewRateCalc::RunRateWizard() {
    auto* w = ui::Load<frmRateWizard>();
    // Unloads the wizard also when something below throws. It lives to the end of the method,
    // because the handler at the end still asks the wizard what it has reported.
    struct Unload {
        frmRateWizard* w;
        ~Unload() { ui::Unload(w); }
    } unload{w};
    // Taken before the wizard runs, with the path from the settings standing in while no database
    // is open.
    const std::string path = m_oRateIO->DBName().empty() ? ratecalc::RateFile() : m_oRateIO->DBName();
    w->ShowRateWizard(path, true);
    // Without a database of its own the view takes the one the wizard has just made.
    if (m_oRateIO->DBName().empty()) m_oRateIO->SetRateDBName(path);
    try {
        RebuildAfterWizard();
    } catch (const RuntimeError& e) {
        // The lists fail on what the wizard has just told: once is enough.
        if (w->ToldReadFailure().empty() || e.Description() != w->ToldReadFailure()) throw;
    }
}

void frmViewRateCalc::RebuildAfterWizard() {
    // The wizard may have added, renamed or removed tariffs, which moves rows in the sorted lists.
    // Line settings are matched anew to the new rows before the redraw, as styleSeries finds them
    // by row.
    BuildRateLists();
    MatchLineSettings();
    UpdateData(allProfiles());
}

// ---- lists and ticks ----------------------------------------------------------------------

std::vector<frmViewRateCalc::Ticked> frmViewRateCalc::ticked() const {
    // The order of this result is a contract: electric rows first, then gas, each from the top. A
    // profile's chart series and its column pairs in the grid follow it, and CanChangeLine and
    // UpdateStatus count back through it.
    std::vector<Ticked> out;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < lstRates[k]->ListCount(); ++i)
            if (lstRates[k]->Selected(i)) out.push_back({k, i, lstRates[k]->List(i)});
    return out;
}

int frmViewRateCalc::SelectedRateCount() const { return static_cast<int>(ticked().size()); }

// Counts from 1; a number outside the ticked tariffs gives an empty name.
std::string frmViewRateCalc::SelectedRateName(int n) const {
    const auto t = ticked();
    return n >= 1 && n <= static_cast<int>(t.size()) ? t[static_cast<size_t>(n - 1)].name : std::string();
}

int32_t frmViewRateCalc::GraphValue() const { return modControl::SelectedItemData(*cboGraphValue); }

void frmViewRateCalc::GraphValue(int32_t value) {
    cboGraphValue->setListIndex(modControl::FindItemData(*cboGraphValue, value));
}

// Totals put the whole period into one interval, so such a series has a single point; the monthly
// values have one per billing month.
int32_t frmViewRateCalc::CurrentIntervalType() const {
    const int32_t g = GraphValue();
    return g == 2 || g == 3 ? modInterval::itOverall : modInterval::itBillingMonth;
}

std::string frmViewRateCalc::RateUnits(const clsLoadshape& P) const {
    const int32_t g = GraphValue();
    // Amounts are plain dollars, averages are per unit of consumption. With kWh and a size unit of
    // sqft, graph value 1 and method 3 give "$/kWh/sqft"; methods 1 and 2 add a percent sign
    // instead.
    std::string u = g == 0 || g == 2 ? "$" : "$/" + P.DisplayUnits(DemandFlag::Consumption, 0);
    const int32_t method = modMain::Document().NormalizationMethod;
    if (method == 1 || method == 2) u += "%";
    if (method == 3) u += "/" + P.SizeUnit;
    return u;
}

void frmViewRateCalc::lstRates_ItemCheck(int, int) {
    // Ticks set by code under the flag cause no update. Otherwise the timer starts over, which
    // pushes the recalculation back until the ticking pauses.
    if (m_bUpdating) return;
    tmrUpdateDisplay->stop();
    tmrUpdateDisplay->start();
}

void frmViewRateCalc::tmrUpdateDisplay_Timer() {
    tmrUpdateDisplay->stop();
    UpdateData(allProfiles());
}

void frmViewRateCalc::lstRates_Click(int index) {
    if (m_bUpdating) return;
    // Keeps a current row in one list at a time, which CanChangeLine needs in order to know which
    // tariff is meant. The flag stops the other list's click handler from clearing this list in
    // turn.
    withFlag(m_bUpdating, true, [&] { lstRates[1 - index]->setListIndex(-1); });
    UpdateToolbar();
}

void frmViewRateCalc::picShowAll_Click(int index) {
    const int current = lstRates[index]->ListIndex();
    // The ticks are set without the flag on purpose: they start the update timer through
    // lstRates_ItemCheck. Only putting back the current row is done under it.
    for (int i = 0; i < lstRates[index]->ListCount(); ++i) lstRates[index]->setSelected(i, true);
    withFlag(m_bUpdating, true, [&] { lstRates[index]->setListIndex(current); });
}

void frmViewRateCalc::picShowNone_Click(int index) {
    const int current = lstRates[index]->ListIndex();
    // As in picShowAll_Click, the changes of the ticks themselves bring about the update.
    for (int i = 0; i < lstRates[index]->ListCount(); ++i) lstRates[index]->setSelected(i, false);
    withFlag(m_bUpdating, true, [&] { lstRates[index]->setListIndex(current); });
}

void frmViewRateCalc::cboGraphValue_Click() {
    if (m_bUpdating) return;
    UpdateData(allProfiles());
}

// ---- the update cycle ---------------------------------------------------------------------

void frmViewRateCalc::BatchUpdates(bool Batch) {
    // Holds back the chart, the grid and the handlers together. Unlike withFlag it keeps no
    // earlier state: a call with false releases all three, whoever set them.
    chtRateCalc->SetIsBatched(Batch);
    flxSummary->setRedraw(!Batch);
    m_bUpdating = Batch;
}

void frmViewRateCalc::AddProfiles(const ProfileSet& Loadshapes) {
    modCommand::Run("frmViewRateCalc.AddProfiles", [&] {
        UpdateGrid();
        UpdateData(Loadshapes);
    });
}

// The argument is not used: what remains in the document is drawn again in full.
void frmViewRateCalc::RemoveProfiles(const ProfileSet&) {
    modCommand::Run("frmViewRateCalc.RemoveProfiles", [&] {
        UpdateGrid();
        UpdateData(allProfiles());
    });
}

// Runs one full update for the given profiles. Steps on the way may widen the set to all profiles,
// when series or months no longer match what is on display.
void frmViewRateCalc::UpdateData(const ProfileSet& Loadshapes) {
    const int pointer = MousePointer();
    setMousePointer(ui::pointer::Hourglass);
    // Declared before the work starts, so the chart and grid are released and the pointer and
    // progress bar reset on every way out.
    struct Restore {
        frmViewRateCalc* f;
        int pointer;
        ~Restore() {
            f->BatchUpdates(false);
            f->setMousePointer(pointer);
            modCommand::Quietly("frmViewRateCalc.Progress", [] {
                modMain::ProgressText("");
                modMain::ProgressVisible(false);
                modMain::ProgressValue(0);
            });
        }
    } restore{this, pointer};
    modCommand::Run("frmViewRateCalc.UpdateData", [&] {
        ++updateCount_;
        modMain::ProgressValue(0);
        modMain::ProgressVisible(true);
        modMain::ProgressText("Plotting...");
        BatchUpdates(true);
        // A copy, because the two calls that follow take it by reference and may replace it.
        ProfileSet set = Loadshapes;
        // The order matters from here on: labels decide the number of series that
        // UpdateChartLayout sets up, and UpdateProfile finds its series and columns by the labels
        // and the grid's top row.
        UpdateIntervalCount(set);
        UpdateChartLabels(set);
        UpdateGrid();
        UpdateChartLayout();
        const ProfileSet all = allProfiles();
        // Looked up among all profiles and not just those being drawn, since grid rows and chart
        // months are counted from the earliest start overall.
        const clsLoadshapeRef F =
            modInterval::EarliestIntervalProfile(modInterval::itBillingMonth, *all.ToCollection(), true);
        const long n = set.Count();
        long i = 0;
        for (const clsLoadshapeRef& P : set) {
            ++i;
            modMain::ProgressText("Plotting profile " + std::to_string(i) + " of " + std::to_string(n));
            modMain::ProgressValue(static_cast<float>(i) / static_cast<float>(n) * 100.0f);
            UpdateProfile(P, F.get());
            UpdateProfileDisplay(*P);
        }
        UpdateChartUnits();
        UpdateChartTitle();
        m_lHitFocus = 3;
        UpdateToolbar();
        modMain::UpdateGraphToolsToolbar();
    });
}

void frmViewRateCalc::UpdateIntervalCount(ProfileSet& set) {
    const int n = modInterval::IntervalCount(modInterval::itBillingMonth, *allProfiles().ToCollection());
    // A changed number of months means a grid of another length, so profiles outside the set have
    // to be filled in again as well. A count of 0 stands for nothing shown before and needs no
    // widening.
    if (n != lastMonthCount_ && lastMonthCount_ != 0) set = allProfiles();
    lastMonthCount_ = n;
}

// Returns the chart group holding the profile and, in series, the number of its first label,
// counted from 1; 0 for both when it has none. The group named by first is searched before the
// other one: 3 - first swaps 1 and 2.
int frmViewRateCalc::findLabels(const std::string& key, int first, int& series) const {
    for (int g : {first, 3 - first}) {
        const chart::SeriesLabelCollection& labels = chtRateCalc->ChartGroups(g).SeriesLabels();
        for (int s = 1; s <= labels.Count(); ++s)
            if (QString::fromStdString(modLoadshape::KeyFromLabel(labels.Item(s).Text()))
                    .compare(QString::fromStdString(key), Qt::CaseInsensitive) == 0) {
                series = s;
                return g;
            }
    }
    series = 0;
    return 0;
}

// Gives the first column of the profile's block. Column 0 holds the months and cannot be a
// profile's, so 0 serves as "not found".
int frmViewRateCalc::findGridColumn(const std::string& key) const {
    if (flxSummary->Rows() == 0) return 0;
    for (int c = 1; c < flxSummary->Cols(); ++c)
        if (flxSummary->TextMatrix(0, c) == key) return c;
    return 0;
}

void frmViewRateCalc::UpdateChartLabels(ProfileSet& set) {
    const ProfileSet all = allProfiles();
    const int R = SelectedRateCount();
    // Removing labels renumbers the series, so from then on every profile has to be labelled and
    // drawn again, and the set is widened to match.
    auto clearLabels = [&] {
        for (int g = 1; g <= 2; ++g) chtRateCalc->ChartGroups(g).SeriesLabels().RemoveAll();
        set = all;
    };
    modCommand::Quietly("UpdateChartLabels", [&] {
        // Fewer profiles than last time leave labels behind that belong to no profile. More
        // profiles need no clearing, as their labels are added at the end.
        if (all.Count() < lastProfileCount_) clearLabels();
        if (R != lastRateCount_) clearLabels();
        if (all.Count() == 0 || R == 0) return;
        const clsLoadshapeRef ref = modMain::Document().ReferenceProfile;
        const std::string refUnits = ref ? RateUnits(*ref) : std::string();
        const auto names = ticked();
        // Clearing replaces the set that the inner loop is walking over, so the loop is left at
        // once and started again on the new set, with both label lists empty.
        bool again = true;
        while (again) {
            again = false;
            for (const clsLoadshapeRef& P : set) {
                int a = 0;
                const int h = findLabels(P->Key, 2, a);
                // Group 1 takes profiles in the reference profile's units, and everything when
                // multiple axes are off. Other units go to group 2.
                const int t = RateUnits(*P) == refUnits || !modMain::ShowMultiple() ? 1 : 2;
                chart::SeriesLabelCollection& labels = chtRateCalc->ChartGroups(t).SeriesLabels();
                if (h == 0) {
                    for (const Ticked& x : names) labels.Add(P->Key + ": " + x.name);
                } else if (h == t) {
                    // The profile's labels stand in one run of R, starting at a. A change of R has
                    // cleared them above, so the run has the right length and can be renamed in
                    // place.
                    for (int r = 0; r < R; ++r) labels.Item(a + r).SetText(P->Key + ": " + names[static_cast<size_t>(r)].name);
                } else {
                    clearLabels();
                    again = true;
                    break;
                }
            }
        }
        lastProfileCount_ = static_cast<int>(all.Count());
        lastRateCount_ = R;
    });
}

void frmViewRateCalc::UpdateChartLayout() {
    modCommand::Run("frmViewRateCalc.UpdateChartLayout", [&] {
        const int32_t t = CurrentIntervalType();
        const ProfileSet all = allProfiles();
        const CollectionRef col = all.ToCollection();
        const int n = modInterval::IntervalCount(t, *col);
        const clsLoadshapeRef E = modInterval::EarliestIntervalProfile(t, *col, true);
        // True when the profiles start in the same interval and cover the same number of them.
        // They can then share one set of x values; otherwise the General layout gives each series
        // its own.
        bool aligned = true;
        for (const clsLoadshapeRef& P : all)
            if (modInterval::IntervalOffset(t, *E, *P) != 0 || modInterval::IntervalCount(t, *P) != n) aligned = false;
        for (int g = 1; g <= 2; ++g) {
            chart::ChartGroup& group = chtRateCalc->ChartGroups(g);
            // Bars are drawn only for shared x values and fewer than four intervals, for instance
            // three months or one overall total.
            if (aligned && n < 4) {
                group.SetChartType(chart::charttype::Bar);
                group.Data().SetLayout(chart::datalayout::Array);
            } else {
                group.SetChartType(chart::charttype::Plot);
                group.Data().SetLayout(aligned ? chart::datalayout::Array : chart::datalayout::General);
            }
            // The labels made in UpdateChartLabels are the measure, so there is one series per
            // label.
            group.Data().SetNumSeries(group.SeriesLabels().Count());
        }
        const int32_t method = modMain::Document().NormalizationMethod;
        chart::Axis& x = chtRateCalc->ChartArea().Axes(1);
        const bool percent = method == 1 || method == 2;
        if (modMain::ParametricPlot()) {
            modChart::ValueAxis(x, percent);
        } else if (t == modInterval::itOverall) {
            x.SetAnnotationMethod(chart::annotation::ValueLabels);
            // The overall interval has one point at x = 0, and leftover labels from an earlier
            // layout would stand beside it.
            x.ValueLabels().RemoveAll();
        } else {
            x.SetAnnotationMethod(chart::annotation::TimeLabels);
            // Month 0 on the axis is the first month of the earliest profile, the same origin from
            // which UpdateProfile counts its offsets.
            x.TimeScale().SetBase(modInterval::NthIntervalStart(modInterval::itBillingMonth, E.get(), 1));
            x.TimeScale().SetUnit(chart::timeunit::Months);
            x.TimeScale().SetFormat("%b %Y");
        }
        // Bills in money, normalised ones in percent.
        for (int a : {2, 3}) modChart::ValueAxis(chtRateCalc->ChartArea().Axes(a), percent, true);
    });
}

void frmViewRateCalc::UpdateChartTitle() {
    const int g = GraphValue();
    // The range check guards the index into kTitles; no ticked tariff means no title.
    chtRateCalc->Header().SetText(SelectedRateCount() == 0 || g < 0 || g > 3 ? "" : kTitles[g]);
}

void frmViewRateCalc::UpdateChartUnits() {
    modCommand::Run("frmViewRateCalc.UpdateChartUnits", [&] {
        const ProfileSet all = allProfiles();
        std::string title;
        if (all.Count() > 0) {
            if (modMain::ParametricPlot() && modMain::Document().XAxisProfile)
                title = modMain::Document().XAxisProfile->DisplayUnits(DemandFlag::Demand,
                                                                        modMain::Document().NormalizationMethod);
            else
                title = modInterval::IntervalTypeName(CurrentIntervalType(), false);
        }
        chtRateCalc->ChartArea().Axes(1).Title().SetText(title);
        // Indexed by chart group, so element 0 stays empty.
        std::string text[3];
        for (const clsLoadshapeRef& P : modMain::VisibleProfiles()) {
            int s = 0;
            const int g = findLabels(P->Key, 1, s);
            if (g != 1 && g != 2) continue;
            // The blank before and the comma after the unit make the search below match whole
            // units: " $," is not found in " $/kWh,", so both are listed.
            std::string u = " ";
            u += RateUnits(*P);
            u += ",";
            if (text[g].find(u) == std::string::npos) text[g] += u;
        }
        for (int g = 1; g <= 2; ++g) {
            // Cuts the last comma, and the lines after it the leading blank: " $, $/kWh," ends up
            // as "$, $/kWh". For an empty text the maximum keeps the length from going below zero.
            std::string t = text[g].substr(0, static_cast<size_t>(std::max<long>(0, static_cast<long>(text[g].size()) - 1)));
            const size_t b = t.find_first_not_of(' ');
            t = b == std::string::npos ? std::string() : t.substr(b);
            chtRateCalc->ChartArea().Axes(g + 1).Title().SetText(t);
        }
    });
}

// Rebuilds headings, month labels and sizes for all profiles and ticked tariffs. The amounts are
// filled in by UpdateProfile, which finds its columns by the keys written to row 0.
void frmViewRateCalc::UpdateGrid() {
    modCommand::Run("frmViewRateCalc.UpdateGrid", [&] {
        const bool redraw = flxSummary->Redraw();
        flxSummary->setRedraw(false);
        // Puts back the state found on entry, so a call from within UpdateData leaves the grid
        // still held.
        struct Back {
            grid::FlexGrid* g;
            bool r;
            ~Back() { g->setRedraw(r); }
        } back{flxSummary, redraw};
        const ProfileSet all = allProfiles();
        const CollectionRef col = all.ToCollection();
        const int n = modInterval::IntervalCount(modInterval::itBillingMonth, *col);
        const clsLoadshapeRef E = modInterval::EarliestIntervalProfile(modInterval::itBillingMonth, *col, true);
        const auto names = ticked();
        const int R = static_cast<int>(names.size());
        const int P = static_cast<int>(all.Count());
        if (P * R == 0 || n == 0) {
            flxSummary->setRows(0);
            flxSummary->setCols(0);
            return;
        }
        // The fixed rows and columns go to zero for the resize and come back after it, so the grid
        // at no point has more fixed lines than lines.
        flxSummary->setFixedRows(0);
        flxSummary->setFixedCols(0);
        // Four heading rows, n months and the total: twelve months make 17 rows with the total in
        // row 16. Two profiles with three tariffs make 2 * 3 * 2 + 1 = 13 columns.
        flxSummary->setRows(n + 5);
        flxSummary->setCols(P * R * 2 + 1);
        flxSummary->setFixedRows(4);
        flxSummary->setFixedCols(1);
        // A tariff's name merges over its own two columns, never into the next profile's.
        flxSummary->setMergeCells(grid::merge::RestrictRows);
        // The key, label and tariff are repeated in neighbouring cells and merge into one heading.
        // Row 3 holds the headings of the single columns and must stay apart.
        for (int r = 0; r < 3; ++r) flxSummary->setMergeRow(r, true);
        flxSummary->setMergeRow(3, false);
        flxSummary->setMergeCol(0, true);
        // The same text in the four heading rows merges down column 0 into one cell.
        for (int r = 0; r < 4; ++r) flxSummary->setTextMatrix(r, 0, "Billing Month");
        for (int m = 1; m <= n; ++m)
            flxSummary->setTextMatrix(3 + m, 0, modInterval::IntervalLabel(modInterval::itBillingMonth, E.get(), m, false));
        flxSummary->setTextMatrix(n + 4, 0, "Total");
        // First column of the current pair, dollars on the left and the average on the right. It
        // moves on by two per tariff, so the pairs of a profile lie side by side in the order of
        // ticked().
        int c = 1;
        for (const clsLoadshapeRef& p : all) {
            const std::string label = modLoadshape::ProfileLabel(*p, false);
            for (int r = 1; r <= R; ++r) {
                for (int j = 0; j < 2; ++j) {
                    flxSummary->setTextMatrix(0, c + j, p->Key);
                    flxSummary->setTextMatrix(1, c + j, label);
                    flxSummary->setTextMatrix(2, c + j, names[static_cast<size_t>(r - 1)].name);
                    flxSummary->setColAlignment(c + j, grid::align::RightCenter);
                    flxSummary->setFixedAlignment(c + j, grid::align::CenterCenter);
                }
                flxSummary->setTextMatrix(3, c, "Total $");
                flxSummary->setTextMatrix(3, c + 1, "$/" + p->DisplayUnits(DemandFlag::Consumption));
                c += 2;
            }
        }
        flxSummary->setColAlignment(0, grid::align::CenterCenter);
        flxSummary->setFixedAlignment(0, grid::align::CenterCenter);
        flxSummary->AutoSize(0);
    });
}

void frmViewRateCalc::styleSeries(int g, int s, const Ticked& t, const clsLoadshape& P, int N) {
    chart::ChartStyle& st = chtRateCalc->ChartGroups(g).Styles(s);
    // The settings run parallel to the list's rows; a row beyond them has none, and the profile's
    // own style is used throughout.
    const LineSetting* ls =
        t.item < static_cast<int>(m_lines[t.list].size()) ? &m_lines[t.list][static_cast<size_t>(t.item)] : nullptr;
    const bool parametric = modMain::ParametricPlot();
    // Colour, width and pattern fall back one by one, -2 meaning not set, so a tariff can have its
    // own colour and still take the profile's width.
    st.Line().SetColor(ls && ls->color != -2 ? ls->color : P.LineColor);
    st.Line().SetWidth(ls && ls->width != -2 ? ls->width : P.LineWidth);
    // A parametric plot has no order in time, so its points are not joined by lines and are marked
    // with symbols instead.
    st.Line().SetPattern(parametric ? chart::linepattern::None : ls && ls->pattern != -2 ? ls->pattern : P.LinePattern);
    st.Symbol().SetColor(P.LineColor);
    st.Symbol().SetSize(P.SymbolSize);
    // Series of one or two points get symbols even when the profile has them off, as there is
    // hardly a line to see.
    st.Symbol().SetShape(P.ShowSymbols || N < 3 || parametric ? P.SymbolShape : chart::symbolshape::None);
}

// Computes one bill per ticked tariff for the profile and writes it to the chart series and grid
// columns laid out before. F is the profile with the earliest start and may be null, in which case
// the offset is 0.
void frmViewRateCalc::UpdateProfile(const clsLoadshapeRef& PRef, const clsLoadshape* F) {
    const clsLoadshape& P = *PRef;
    const auto names = ticked();
    const int R = static_cast<int>(names.size());
    if (R == 0) return;
    modCommand::Run("frmViewRateCalc.UpdateProfile", [&] {
        int s = 0;
        // First series and first column of this profile. After each tariff they move on by one
        // series and two columns, in step with the order of ticked().
        const int g = findLabels(P.Key, 1, s);
        int c = findGridColumn(P.Key);
        const int32_t gv = GraphValue();
        const int32_t method = modMain::Document().NormalizationMethod;
        const int32_t t = CurrentIntervalType();
        // Months by which this profile starts after the earliest one. With o = 2 its first bill
        // goes to x = 2 and to the third month row.
        const int o = F ? modInterval::IntervalOffset(modInterval::itBillingMonth, *F, P, 0, 0) : 0;
        const int digits = analysisSettings().DisplayDigits;
        std::vector<double> xParam;
        const clsLoadshapeRef xp = modMain::Document().XAxisProfile;
        if (modMain::ParametricPlot() && xp) {
            std::vector<double> sd, cons, pm, maxd, maxt, mind, avg, lf, range;
            modAggregate::IntervalStatistics(t, *xp, sd, cons, pm, maxd, maxt, mind, avg, lf, range, false, false);
            // Of the statistics only the averages are used, normalised in the same way as the
            // bills so that both axes agree.
            xParam = avg;
            if (method == 1 || method == 2) xParam = modNumeric::NormalizeArray(xParam);
            if (method == 3) xParam = modNumeric::NormalizeArray(xParam, xp->Size);
        }
        for (const Ticked& tk : names) {
            m_oBill->RateSchedule = tk.name;
            m_oBill->Loadshape = PRef;
            const int32_t ok = m_oBill->Calculate(-1);
            // A failed calculation is reported in the status bar and the loop goes on, so the
            // other tariffs still appear.
            if (ok == 0 && m_oBill->Loadshape)
                modMain::StatusText("INFO", P.Key + ": " + tk.name + ": " + m_oBill->LastError());
            std::vector<double> B = m_oBill->TotalDollars(), M = m_oBill->Mils();
            // Taken before the arrays are normalised: the total row and the two overall graph
            // values show plain dollars and averages, whatever the method.
            const double total = modArray::ArraySum(B), avgMils = modArray::ArrayMean(M);
            if (method == 1 || method == 2) {
                B = modNumeric::NormalizeArray(B);
                M = modNumeric::NormalizeArray(M);
            } else if (method == 3) {
                B = modNumeric::NormalizeArray(B, P.Size);
                M = modNumeric::NormalizeArray(M, P.Size);
            }
            // Graph values 0 and 1 plot one point per month, 2 and 3 a single point.
            std::vector<double> Y = gv == 0 ? B : gv == 1 ? M : std::vector<double>{gv == 2 ? total : avgMils};
            const int N = static_cast<int>(Y.size());
            std::vector<double> X;
            if (!xParam.empty()) {
                // Starts as holes, so that bills beyond the last average of the x profile are not
                // plotted at a made-up position.
                X.assign(static_cast<size_t>(N), chart::Hole);
                for (int i = 0; i < N && i < static_cast<int>(xParam.size()); ++i)
                    X[static_cast<size_t>(i)] = xParam[static_cast<size_t>(i)];
            } else if (t == modInterval::itBillingMonth) {
                X = modNumeric::LinearSequence(o, 1, N);
            } else {
                X = {0};
            }
            // Missing bills become holes in the plotted copy alone. B and M keep their marker for
            // the grid.
            for (double& y : Y)
                if (y == MISSING_VALUE) y = chart::Hole;
            if (g == 1 || g == 2) {
                chart::ChartData& data = chtRateCalc->ChartGroups(g).Data();
                // Skips series that the layout did not set up. The number of points comes first,
                // so that there is room for the values.
                if (s >= 1 && s <= data.NumSeries()) {
                    data.SetNumPoints(s, N);
                    if (N > 0) {
                        // In the Array layout the x values are shared and kept with series 1;
                        // otherwise they go to the series itself.
                        data.CopyXVectorIn(data.Layout() == chart::datalayout::Array ? 1 : s, X);
                        data.CopyYVectorIn(s, Y);
                    }
                    styleSeries(g, s, tk, P, N);
                }
            }
            if (c >= 1 && c + 1 < flxSummary->Cols()) {
                const int last = flxSummary->Rows() - 1;
                int32_t endRow = last, endCol = c + 1;
                // Clears from the first month row to the total, since a profile that starts late
                // or ends early does not write to every row.
                modFlexGrid::ClearCells(*flxSummary, true, true, flxSummary->FixedRows(), c, endRow, endCol);
                for (int j = 0; j < 2; ++j) {
                    flxSummary->setRow(flxSummary->FixedRows() + o);
                    flxSummary->setCol(c + j);
                    // A copy, as it may be cut to the rows left for months: with 12 months the
                    // last row is 16, and an offset of 2 leaves 16 - 4 - 2 = 10.
                    std::vector<double> v = j == 0 ? B : M;
                    // The total row is not a month.
                    if (static_cast<int>(v.size()) > last - flxSummary->FixedRows() - o)
                        v.resize(static_cast<size_t>(std::max(0, last - flxSummary->FixedRows() - o)));
                    modFlexGrid::FillColumnCurrency(*flxSummary, v, true, digits);
                    flxSummary->setTextMatrix(last, c + j,
                                              modFormatting::FormatCurrencyText(Variant(j == 0 ? total : avgMils), -1,
                                                                                -2, -2, -2, MISSING_VALUE, ""));
                }
                flxSummary->AutoSize(c, c + 1);
            }
            s += 1;
            c += 2;
        }
    });
}

void frmViewRateCalc::UpdateProfileDisplay(const clsLoadshape& P) {
    modCommand::Run("frmViewRateCalc.UpdateProfileDisplay", [&] {
        const int R = SelectedRateCount();
        int s0 = 0;
        const int g = findLabels(P.Key, 1, s0);
        if ((g == 1 || g == 2) && R > 0) {
            chart::ChartGroup& group = chtRateCalc->ChartGroups(g);
            // Series of this profile, one per ticked tariff, capped at what the group holds.
            const int s1 = std::min(s0 + R - 1, group.Data().NumSeries());
            if (P.Visible()) {
                // Once something in group 1 is shown, series there that were merely hidden become
                // excluded. Hide is thus kept for the case in which the group shows nothing.
                if (g == 1)
                    for (int s = 1; s <= group.Data().NumSeries(); ++s)
                        if (group.SeriesDisplay(s) == chart::display::Hide)
                            group.SetSeriesDisplay(s, chart::display::Exclude);
                for (int s = s0; s <= s1; ++s) group.SetSeriesDisplay(s, chart::display::Show);
            } else if (g == 1) {
                // Looks for a shown series of another profile. If there is none, this profile was
                // the last in group 1 and is hidden; otherwise it is excluded like those in group
                // 2.
                bool otherShown = false;
                for (int s = 1; s <= group.Data().NumSeries(); ++s)
                    if ((s < s0 || s > s1) && group.SeriesDisplay(s) == chart::display::Show) otherShown = true;
                for (int s = s0; s <= s1; ++s)
                    group.SetSeriesDisplay(s, otherShown ? chart::display::Exclude : chart::display::Hide);
            } else {
                for (int s = s0; s <= s1; ++s) group.SetSeriesDisplay(s, chart::display::Exclude);
            }
        }
        const int c = findGridColumn(P.Key);
        // Each ticked tariff has two columns, so the profile's block is 2 * R wide.
        if (c >= 1)
            for (int j = 0; j < 2 * R && c + j < flxSummary->Cols(); ++j) flxSummary->setColHidden(c + j, !P.Visible());
    });
}

// Changes only which profiles are seen. No bill is calculated again, so it relies on an earlier
// UpdateData for the values.
void frmViewRateCalc::UpdateDisplay(const ProfileSet& Loadshapes) {
    modCommand::Run("frmViewRateCalc.UpdateDisplay", [&] {
        const int pointer = MousePointer();
        setMousePointer(ui::pointer::Hourglass);
        BatchUpdates(true);
        for (const clsLoadshapeRef& P : Loadshapes) UpdateProfileDisplay(*P);
        m_lHitFocus = 3;
        UpdateToolbar();
        BatchUpdates(false);
        setMousePointer(pointer);
        modMain::ProgressText("");
    });
}

// ---- line settings ------------------------------------------------------------------------

void frmViewRateCalc::MatchLineSettings() {
    // Settings follow their tariff's name; those stored without names keep their position.
    for (int k = 0; k < 2; ++k) {
        // A copy, because the new list is put together from it in the order of the rows. Settings
        // of tariffs no longer listed are dropped, and new tariffs start with the defaults.
        const std::vector<LineSetting> old = m_lines[k];
        std::vector<LineSetting> now(static_cast<size_t>(lstRates[k]->ListCount()));
        for (int i = 0; i < lstRates[k]->ListCount(); ++i) {
            LineSetting& s = now[static_cast<size_t>(i)];
            s.name = lstRates[k]->List(i);
            // The name goes first, so a tariff keeps its colour when others are inserted before
            // it.
            auto byName = std::find_if(old.begin(), old.end(), [&](const LineSetting& o) { return o.name == s.name; });
            if (byName != old.end()) {
                s = *byName;
            } else if (i < static_cast<int>(old.size()) && old[static_cast<size_t>(i)].name.empty()) {
                s = old[static_cast<size_t>(i)];
                // The old entry had no name, so copying it has wiped the one set above. From now
                // on the setting follows the name.
                s.name = lstRates[k]->List(i);
            }
        }
        m_lines[k] = std::move(now);
    }
}

// One value per row of list k, with -2 where the tariff has no setting of its own; patterns and
// widths below are given the same way.
std::vector<int32_t> frmViewRateCalc::LineColors(int k) const {
    std::vector<int32_t> v;
    for (const LineSetting& s : m_lines[static_cast<size_t>(k)]) v.push_back(s.color);
    return v;
}
std::vector<int32_t> frmViewRateCalc::LinePatterns(int k) const {
    std::vector<int32_t> v;
    for (const LineSetting& s : m_lines[static_cast<size_t>(k)]) v.push_back(s.pattern);
    return v;
}
std::vector<int32_t> frmViewRateCalc::LineWidths(int k) const {
    std::vector<int32_t> v;
    for (const LineSetting& s : m_lines[static_cast<size_t>(k)]) v.push_back(s.width);
    return v;
}

// Finds the tariff a line command is meant for, from the control whose popup menu was used. On
// success k is the list and q the row counted from 1; on failure they hold nothing usable.
bool frmViewRateCalc::CanChangeLine(int& k, int& q) const {
    k = -1;
    q = 0;
    QWidget* source = modMain::PopupSource();
    if (source == lstRates[0] || source == lstRates[1]) {
        // Goes by the list that has a current row and not by the one clicked. lstRates_Click sees
        // to it that a click in one list clears the other's.
        for (int i = 0; i < 2 && k < 0; ++i)
            if (lstRates[i]->ListIndex() >= 0) {
                k = i;
                q = lstRates[i]->ListIndex() + 1;
            }
    } else if (source == chtRateCalc) {
        int32_t g = 0, s = 0, p = 0;
        modChart::ChartMarkerPoint(chtRateCalc, g, s, p);
        const int R = SelectedRateCount();
        if (R > 0 && s > 0) {
            const auto t = ticked();
            // Every profile has R series in the order of ticked(), so the remainder names the
            // tariff: with three ticked, series 5 gives (5 - 1) % 3 = 1, the second one.
            const Ticked& x = t[static_cast<size_t>((s - 1) % R)];
            k = x.list;
            q = x.item + 1;
        }
    }
    // The test of k comes first, as -1 must not be used as an index into m_lines.
    return (k == 0 || k == 1) && q >= 1 && q <= static_cast<int>(m_lines[static_cast<size_t>(k)].size());
}

// Shared by the three Change methods, which pass the field to set. False means that no tariff was
// found, which beeps, or that the value was already in place, which saves a recalculation.
bool frmViewRateCalc::setLine(int32_t LineSetting::*member, int32_t value) {
    int k = 0, q = 0;
    if (!CanChangeLine(k, q)) {
        ui::prompts().Beep();
        return false;
    }
    LineSetting& s = m_lines[static_cast<size_t>(k)][static_cast<size_t>(q - 1)];
    if (s.*member == value) return false;
    s.*member = value;
    UpdateData(allProfiles());
    return true;
}

bool frmViewRateCalc::ChangeLineColor(int32_t Color) { return setLine(&LineSetting::color, Color); }
bool frmViewRateCalc::ChangeLinePattern(int32_t Pattern) { return setLine(&LineSetting::pattern, Pattern); }
bool frmViewRateCalc::ChangeLineWidth(int32_t Width) { return setLine(&LineSetting::width, Width); }

void frmViewRateCalc::ResetLineSettings() {
    // With -2 in the three fields, styleSeries goes back to the style of the profile. Names stay,
    // so later settings still find their tariff.
    for (auto& list : m_lines)
        for (LineSetting& s : list) s.color = s.pattern = s.width = -2;
    UpdateData(allProfiles());
}

// ---- mouse --------------------------------------------------------------------------------

void frmViewRateCalc::chtRateCalc_MouseDown(int Button, int Shift, float X, float Y) {
    int32_t g = 0, s = 0, p = 0, d = 0;
    // Mouse positions come in twips and are turned into pixels for the hit test. It fills in
    // group, series and point; the lines after it need a series and a group above 0.
    modChart::CoordToPoint(chtRateCalc, static_cast<int32_t>(X / ui::TwipsPerPixel),
                           static_cast<int32_t>(Y / ui::TwipsPerPixel), 3, g, s, p, d);
    if (s <= 0 || g <= 0) return;
    const std::string key = modLoadshape::KeyFromLabel(chtRateCalc->ChartGroups(g).SeriesLabels().Item(s).Text());
    if (Button == 1) {
        modMain::SelectProfile(Variant(key), static_cast<int16_t>(Shift), nullptr);
        if (modMain::AddLabelMode()) {
            modChart::AddChartLabel(chtRateCalc, g, s, p);
            // Label mode ends after one label, so the next click only selects.
            modMain::AddLabelMode(false);
        }
    } else if (Button == 2) {
        modMain::SelectProfile(Variant(key), -1, nullptr);
    }
}

void frmViewRateCalc::chtRateCalc_MouseMove(int Button, int, float X, float Y) {
    // Nothing is tracked while a button is held or when no profile is visible.
    if (Button != 0 || modMain::VisibleProfiles().Count() == 0) return;
    int32_t g = 0, s = 0, p = 0, d = 0;
    const int32_t region = modChart::CoordToPoint(chtRateCalc, static_cast<int32_t>(X / ui::TwipsPerPixel),
                                                  static_cast<int32_t>(Y / ui::TwipsPerPixel), 3, g, s, p, d);
    // Outside the plotting area the markers and status texts of the last point would otherwise
    // stay.
    if (region != chart::region::ChartArea) {
        modChart::ClearMarkers(chtRateCalc);
        modMain::ClearStatusPanels();
    }
    if (s > 0 && p > 0) {
        const chart::ChartData& data = chtRateCalc->ChartGroups(g).Data();
        // Shared x values are read from series 1, the place UpdateProfile stored them in for the
        // Array layout.
        const double x = data.X(data.Layout() == chart::datalayout::Array ? 1 : s, p), y = data.Y(s, p);
        UpdateMarkers(x, y, g);
        const std::string key = modLoadshape::KeyFromLabel(chtRateCalc->ChartGroups(g).SeriesLabels().Item(s).Text());
        if (clsLoadshapeRef P = modMain::Document().Profiles.Find(key)) UpdateStatus(*P, x, y, s);
    }
}

void frmViewRateCalc::chtRateCalc_MouseUp(int Button, int, float, float) {
    if (Button == 2) modMain::ShowPopupMenu(chtRateCalc);
}

void frmViewRateCalc::UpdateMarkers(double X, double Y, int g) {
    modChart::ShowMarkers(chtRateCalc, X, Y, g, m_lHitFocus == 3);
}

void frmViewRateCalc::UpdateStatus(const clsLoadshape& P, double X, double Y, int series) {
    const int R = SelectedRateCount();
    if (R == 0) return;
    // Counts back from the series to the tariff, from 1: with three ticked, series 5 gives 4 % 3 +
    // 1 = 2.
    const std::string tariff = SelectedRateName((series - 1) % R + 1);
    const double D = chtRateCalc->ChartArea().Axes(1).TimeScale().ValueToDate(X);
    modMain::StatusText("TIME", modFormatting::FormatAnyText(Variant(D), "MMMM YYYY", 1, 1) + ": " + tariff);
    modMain::StatusText("VALUE", modFormatting::FormatCurrencyText(Variant(Y), -1, -2, -2, -2, chart::Hole, ""));
    modMain::StatusText("INFO", modLoadshape::ProfileLabel(P, true));
}

void frmViewRateCalc::flxSummary_MouseDown(int Button, int Shift, double, double) {
    if (Button != 1) return;
    const int col = flxSummary->MouseCol(), row = flxSummary->MouseRow();
    if (col >= 1) {
        // Row 0 holds the profile's key in each of its columns, so a click anywhere in the block
        // selects that profile.
        modMain::SelectProfile(Variant(flxSummary->TextMatrix(0, col)), static_cast<int16_t>(Shift), nullptr);
    } else if (col == 0) {
        // The month column names no profile, so an empty key is passed, with 1 for a click on the
        // top row and 0 for one further down.
        modMain::SelectProfile(Variant(), row <= 0 ? 1 : 0, nullptr);
    }
}

bool frmViewRateCalc::eventFilter(QObject* watched, QEvent* e) {
    // The type is tested before the cast, which holds only for mouse events. The event is then
    // passed on, so the list still handles the release itself.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton)
        for (ui::CheckListBox* list : lstRates)
            if (watched == list->viewport()) modCommand::Run("frmViewRateCalc.lstRates_MouseUp", [&] { modMain::ShowPopupMenu(list); });
    return ui::Form::eventFilter(watched, e);
}

void frmViewRateCalc::flxSummary_MouseUp(int Button, int, double, double) {
    if (Button == 2) modMain::ShowPopupMenu(flxSummary);
}
