// "Load Curtailment": the view put together, its stored settings, its toolbar
// commands and the shell's calls.
#include "app/curtailment/frmViewCurtailment.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <string>

#include "app/core/AppCalendar.h"
#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/core/modCurtailment.h"
#include "app/core/modDate.h"
#include "app/curtailment/CalendarLists.h"
#include "app/curtailment/CurtailmentOptions.h"
#include "app/curtailment/EditorControls.h"
#include "app/curtailment/NYISOReport.h"
#include "app/curtailment/SaveOnClose.h"
#include "app/curtailment/ViewCommon.h"
#include "app/curtailment/SpecificDates.h"
#include "app/curtailment/frmViewCurtailmentInternal.h"
#include "app/document/modMain.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/views/frmViewFrame.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/SizerContainer.h"
#include "platform/ui/Toolbar.h"

using namespace curtailment;

namespace {

// A date box as wide as the widest day it can show: Qt sizes it by its least
// and greatest dates, and a "Wed" or "Thu" is wider than either.
void WidenToEveryDay(QDateTimeEdit* box) {
    const QFontMetrics fm(box->fontMetrics());
    const auto width = [&](const QDateTime& at) {
        return fm.horizontalAdvance(box->locale().toString(at, box->displayFormat()) + u' ');
    };
    int widest = 0;
    for (QDate d(2000, 1, 1); d.year() == 2000; d = d.addDays(1)) widest = std::max(widest, width(QDateTime(d, QTime())));
    const int sized = std::max(width(box->minimumDateTime()), width(box->maximumDateTime()));
    if (widest > sized) box->setMinimumWidth(box->sizeHint().width() + widest - sized);
}

}  // namespace

// ---- construction -----------------------------------------------------------------------

frmViewCurtailment::frmViewCurtailment() {
    setObjectName("frmViewCurtailment");
    setCaption("Load Curtailment");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    tbToolbar = new ui::Toolbar(this);
    tbToolbar->setObjectName("tbToolbar");
    imlIcons = viewframe::KeyImages(
        this, {"PREV", "NEXT", "EXPORT", "SHOWDATES", "HIDEDATES", "SHOWOPTIONS", "HIDEOPTIONS", "COPY"});
    tbToolbar->setImageList(imlIcons);
    tbToolbar->AddButton("PREV", "", ui::tbstyle::Default, "Previous Day");
    dtpCurtailmentDate = Picker(tbToolbar, "dtpCurtailmentDate", "ddd MMM d, yyyy");
    WidenToEveryDay(dtpCurtailmentDate);
    tbToolbar->addWidget(dtpCurtailmentDate);
    tbToolbar->AddButton("NEXT", "", ui::tbstyle::Default, "Next Day");
    dtpCurtailmentTime[0] = Picker(tbToolbar, "dtpCurtailmentTime0", "h:mm AP");
    dtpCurtailmentTime[1] = Picker(tbToolbar, "dtpCurtailmentTime1", "h:mm AP");
    tbToolbar->addWidget(dtpCurtailmentTime[0]);
    tbToolbar->addWidget(new QLabel(" to ", tbToolbar));
    tbToolbar->addWidget(dtpCurtailmentTime[1]);
    tbToolbar->AddButton("COPY", "", ui::tbstyle::Default, "Copy NYISO Report Info");
    tbToolbar->AddButton("SHOWOPTIONS", "", ui::tbstyle::Default, "Hide Curtailment Options");
    tbToolbar->AddButton("SHOWDATES", "", ui::tbstyle::Default, "Hide Curtailment Dates");
    for (const char* key : {"PREV", "NEXT", "COPY"}) tbToolbar->setButtonImage(tbToolbar->ButtonIndex(key), key);
    tbToolbar->setButtonImage(tbToolbar->ButtonIndex("SHOWOPTIONS"), "HIDEOPTIONS");
    tbToolbar->setButtonImage(tbToolbar->ButtonIndex("SHOWDATES"), "HIDEDATES");
    layout->addWidget(tbToolbar);

    // The options pane is the second row of vsMain, the event list the first
    // column of the row above it.
    MakePaneContainers(this, vsMain, vsTop);
    vsCurtailments = new QWidget(vsTop);
    auto* eventsLayout = new QVBoxLayout(vsCurtailments);
    eventsLayout->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    head->addWidget(Heading(vsCurtailments, "lblCurtailments", "CURTAILMENTS"));
    head->addStretch();
    picAdd = PictureButton(vsCurtailments, "picAdd", "ADD", "Add Day or Date Range...");
    picRemove = PictureButton(vsCurtailments, "picRemove", "REMOVE", "Remove Selected Day or Date Range");
    head->addWidget(picAdd);
    head->addWidget(picRemove);
    eventsLayout->addLayout(head);
    lstCurtailments = new ui::ListBox(vsCurtailments);
    lstCurtailments->setObjectName("lstCurtailments");
    eventsLayout->addWidget(lstCurtailments);

    // The results, with what the calculation could not do as asked beneath them.
    auto* results = new QWidget(vsTop);
    auto* resultsLayout = new QVBoxLayout(results);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    tabMain = new QTabWidget(results);
    lblNotes = new QLabel(results);
    lblNotes->setObjectName("lblNotes");
    lblNotes->setWordWrap(true);
    lblNotes->setVisible(false);
    resultsLayout->addWidget(tabMain, 1);
    resultsLayout->addWidget(lblNotes);
    chtCurtailment = new chart::Chart2D(tabMain);
    chtCurtailment->SetName("chtCurtailment");
    flxSummary = new grid::FlexGrid(tabMain);
    flxDetails = new grid::FlexGrid(tabMain);
    flxDays = new grid::FlexGrid(tabMain);
    flxSummary->setObjectName("flxSummary");
    flxDetails->setObjectName("flxDetails");
    flxDays->setObjectName("flxDays");
    tabMain->addTab(chtCurtailment, "Graph");
    tabMain->addTab(flxSummary, "Summary");
    tabMain->addTab(flxDetails, "Details");
    tabMain->addTab(flxDays, "Days");
    // The options scroll where the screen leaves them less than they need.
    auto* options = new QScrollArea(vsMain);
    options->setObjectName("scrOptions");
    options->setFrameShape(QFrame::NoFrame);
    options->setWidgetResizable(true);
    tabSettings = new QTabWidget(options);
    BuildOptionsPane(tabSettings);
    options->setWidget(tabSettings);
    for (const OptionSpec& spec : StoredOptions()) access_.push_back(ViewOptionAccess(*this, spec));
    PlacePanes(*vsMain, *vsTop, vsCurtailments, results, options);
    // The chart keeps at least half of the height, whatever the options need.
    CapRowShare(*vsMain, 1, 0.5);
    layout->addWidget(vsMain, 1);

    tmrCalculate = new QTimer(this);
    tmrCalculate->setSingleShot(true);
    ConnectView();
    viewframe::FollowActivation(this);
}

// The toolbar, the event list, the timer, the chart and the grids.
void frmViewCurtailment::ConnectView() {
    connect(tmrCalculate, &QTimer::timeout, this,
            [this] { modCommand::Run("frmViewCurtailment.tmrCalculate_Timer", [this] { Recalculate(); }); });
    connect(tbToolbar, &ui::Toolbar::ButtonClick, this, [this](const QString& key) {
        modCommand::Run("frmViewCurtailment.tbToolbar_ButtonClick", [&] { tbToolbar_ButtonClick(key.toStdString()); });
    });
    connect(lstCurtailments, &ui::ListBox::Click, this, [this] {
        modCommand::Run("frmViewCurtailment.lstCurtailments_Click", [this] {
            if (!busy_) lstCurtailments_Click();
        });
    });
    connect(picAdd, &QToolButton::clicked, this,
            [this] { modCommand::Run("frmViewCurtailment.picAdd_Click", [this] { picAdd_Click(); }); });
    connect(picRemove, &QToolButton::clicked, this,
            [this] { modCommand::Run("frmViewCurtailment.picRemove_Click", [this] { picRemove_Click(); }); });
    connect(dtpCurtailmentDate, &QDateTimeEdit::dateTimeChanged, this, [this] {
        modCommand::Run("frmViewCurtailment.dtpCurtailmentDate_Change", [this] { dtpCurtailment_Change(-1); });
    });
    for (int i = 0; i < 2; ++i)
        connect(dtpCurtailmentTime[i], &QDateTimeEdit::dateTimeChanged, this, [this, i] {
            modCommand::Run("frmViewCurtailment.dtpCurtailmentTime_Change", [this, i] { dtpCurtailment_Change(i); });
        });
    FollowChartPointer(this, chtCurtailment, "frmViewCurtailment.chtCurtailment",
                       &frmViewCurtailment::chtCurtailment_MouseDown, &frmViewCurtailment::chtCurtailment_MouseMove,
                       &frmViewCurtailment::chtCurtailment_MouseUp);
    for (grid::FlexGrid* g : {flxSummary, flxDetails, flxDays})
        connect(g, &grid::FlexGrid::MouseUp, this, [this, g](int b, int, double, double) {
            modCommand::Run("frmViewCurtailment.flxResults_MouseUp", [&] { flxResults_MouseUp(g, b); });
        });
}

// ---- settings ---------------------------------------------------------------------------

namespace {

// The day whose intervals hold sample i: a stamp that marks an interval's end
// belongs to the day the interval begins on (midnight closes the day before).
double DayOfSample(const clsLoadshape& p, int32_t i) {
    double t = p.SampleTime(i);
    if (p.MeasurementType() == MeasurementTypeCode::EndOfInterval) t -= p.SampleRate() / 86400.0;
    // Half a second absorbs the rounding of the stamps' fractions of a day.
    return std::floor(t + 0.5 / 86400.0);
}

// The first and last days that hold a value of the profile; false when none does.
bool DaysWithData(const clsLoadshape& p, double& first, double& last) {
    const int32_t n = p.NumPoints(true, true);
    int32_t lo = 1, hi = n;
    while (lo <= n && IsMissing(p.Data(lo, DemandFlag::Raw, true))) ++lo;
    if (lo > n) return false;
    while (hi > lo && IsMissing(p.Data(hi, DemandFlag::Raw, true))) --hi;
    first = DayOfSample(p, lo);
    last = DayOfSample(p, hi);
    return true;
}

// A day with data to analyse: the day itself when a profile of the document
// has data on it, else the last day with data of the selected profile (of the
// first profile with data when none is selected). Without data the day stays.
double DayOfTheData(double day) {
    const ProfileSet& profiles = modMain::Document().Profiles;
    double first = 0, last = 0;
    for (const auto& p : profiles)
        if (DaysWithData(*p, first, last) && first <= day && day <= last) return day;
    if (const clsLoadshapeRef selected = modMain::SelectedProfile(); selected && DaysWithData(*selected, first, last))
        return last;
    for (const auto& p : profiles)
        if (DaysWithData(*p, first, last)) return last;
    return day;
}

settingstable::Table CurtailmentTable(const frmViewCurtailment& f) {
    return OptionsTable([&f](const OptionSpec& spec) { return f.StoredOptionAccess(spec); }, modDate::Today());
}

}  // namespace

void frmViewCurtailment::Form_Load() {
    busy_ = true;
    // The panes take their sizes against the form's.
    layout()->activate();
    SpecificDates::Shared().Reload();
    CurtailmentTable(*this).Load();
    UpdateLayout();
    MarkSpecificDates();
    eventsAtLoad_ = appCalendar().Curtailments ? CopyCurtailments(*appCalendar().Curtailments) : nullptr;
    FillCurtailmentList();
    FillProfileLists();
    UpdateToolbar();
    busy_ = false;
    ShowEventTimes(modDate::Today(), 0, 0);
    const auto table = CurtailmentTable(*this);
    const double today = modDate::Today();
    double day = today;
    if (const settingstable::Row* row = table.Find("CurtailmentDate"))
        day = ReadStoredText(StoredOption("CurtailmentDate"), table.Read(*row).ToString(), today);
    setCurtailmentDate(DayOfTheData(std::floor(day)));
}

// The event file is rewritten only when the view changed the list; when it
// cannot be, the user may keep the view open and the edits with it (and the
// program with them, when it was closing).
void frmViewCurtailment::Form_QueryUnload(bool& cancel, int) {
    AppCalendar& cal = appCalendar();
    if (eventsChanged_ && cal.Curtailments && !SameCurtailments(cal.Curtailments.get(), eventsAtLoad_.get())) {
        const CollectionRef list = cal.Curtailments;
        std::string path = cal.CurtailmentFile;
        cancel = !WriteOnClose(
            {"curtailment", "curtailments", Caption()}, path,
            [&](const std::string& p) { return modCurtailment::WriteCurtailmentFile(*list, p); });
        if (!cancel) cal.CurtailmentFile = path;
    }
}

void frmViewCurtailment::Form_Unload(bool&) {
    CurtailmentTable(*this).Save();
    modMain::ClearStatusPanels();
}

// ---- commands ---------------------------------------------------------------------------

bool frmViewCurtailment::UpdateToolbar() {
    const bool any = !modMain::Document().Profiles.Empty();
    const bool visible = !modMain::VisibleProfiles().Empty();
    dtpCurtailmentDate->setEnabled(any && visible);
    dtpCurtailmentTime[0]->setEnabled(any && visible);
    dtpCurtailmentTime[1]->setEnabled(any && visible);
    vsCurtailments->setEnabled(any);
    tbToolbar->setButtonEnabled("PREV", any);
    tbToolbar->setButtonEnabled("NEXT", any);
    tbToolbar->setButtonEnabled("COPY", any && ForecastingMethod() == fmNYISO);
    tbToolbar->setButtonEnabled("SHOWOPTIONS", true);
    tbToolbar->setButtonEnabled("SHOWDATES", true);
    return true;
}

void frmViewCurtailment::tbToolbar_ButtonClick(const std::string& key) {
    if (key == "PREV")
        setCurtailmentDate(CurtailmentDate() - 1);
    else if (key == "NEXT")
        setCurtailmentDate(CurtailmentDate() + 1);
    else if (key == "COPY")
        CopyNYISOReportInfo();
    else if (key == "SHOWOPTIONS")
        setShowOptions(!ShowOptions());
    else if (key == "SHOWDATES")
        setShowDates(!ShowDates());
    else
        ui::prompts().Beep();
}

bool frmViewCurtailment::CopyNYISOReportInfo() {
    try {
        const clsLoadshapeRef selected = modMain::SelectedProfile();
        if (!selected) throw RuntimeError(91, "No profile is selected.");
        const std::string line = NYISOReportLine(selected->Title3, selected->AccountNumber, Period(), result_,
                                                 NYISOSearchesOf(Options()).GenerationOnly());
        ui::clipboard::Clear();
        ui::clipboard::SetText(line);
        ui::prompts().MsgBox("The curtailment summary has been copied to the clipboard.", ui::mb::OKOnly,
                             "NYISO Info");
        return true;
    } catch (const RuntimeError& e) {
        ui::prompts().MsgBox("Error #" + std::to_string(e.Number()) + ": " + e.Description(), ui::mb::OKOnly);
        return false;
    }
}

// ---- ProfileSetListener -----------------------------------------------------------------

// The shell's calls report their own failures; the view stays usable.
void frmViewCurtailment::AddProfiles(const ProfileSet&) {
    modCommand::Run("frmViewCurtailment.AddProfiles", [this] {
        FillProfileLists();
        // A view opened before the data moves onto it.
        const double day = CurtailmentDate(), moved = DayOfTheData(day);
        if (moved != day) setCurtailmentDate(moved);
        else Recalculate();
    });
}
void frmViewCurtailment::RemoveProfiles(const ProfileSet&) {
    modCommand::Run("frmViewCurtailment.RemoveProfiles", [this] {
        FillProfileLists();
        Recalculate();
    });
}
// A calendar edit elsewhere arrives here: the rows follow the program's event list.
void frmViewCurtailment::UpdateData(const ProfileSet&) {
    modCommand::Run("frmViewCurtailment.UpdateData", [this] {
        FollowEventList();
        Recalculate();
    });
}
void frmViewCurtailment::UpdateDisplay(const ProfileSet&) {
    modCommand::Run("frmViewCurtailment.UpdateDisplay", [this] { Recalculate(); });
}
void frmViewCurtailment::UpdateSelection(const ProfileSet&) {
    modCommand::Run("frmViewCurtailment.UpdateSelection", [this] { Recalculate(true); });
}
