/*
 * Edits hourly demand shifts per day type and applies them to a profile over a range of dates.
 * set_.Schedule holds the shifts and profiles_ the computed hourly averages, extremes and prices;
 * both are indexed by the day type that the tabs select. A new date range or price profile
 * recalculates profiles_ and then refreshes the panel, chart and summary, while an edited shift
 * needs a redraw alone. The day type and dates live in the controls and are read back when a
 * schedule is saved or applied. loading_ silences the change handlers while code sets those
 * controls.
 */
#include "app/chart/modChart.h"
#include "platform/ui/QtText.h"
#include "app/core/ProgramInfo.h"
#include "app/tools/frmToolShiftPeaks.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/charttools/frmCopySpecial.h"
#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/core/modFile.h"
#include "app/core/modFormatting.h"
#include "app/core/modHoliday.h"
#include "app/core/modRegistry.h"
#include "app/document/modMain.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/model/modLoadshape.h"
#include "app/tools/ToolsSecondSet.h"
#include "platform/ui/Twips.h"
#include "platform/chart/Chart2D.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Variant.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/QtDate.h"

using namespace toolshiftpeaks;

namespace {
using ui::qs;
const char* const ShiftSection = "ShiftSettings";
// The schedule file's failures keep a blank after the colon.
std::string FileErrorText(long number, const std::string& description) {
    return "Error #" + std::to_string(number) + ": " + description;
}
std::string number(double v) { return modFormatting::FormatNumberText(Variant(v), -1, -2, -2, -2, MISSING_VALUE, ""); }
// Labels hour 0 to 23 on the 12-hour clock: 0 is 12AM, 11 is 11AM, 12 is Noon and 13 is 1PM.
std::string hourName(int i) {
    if (i == 0) return "12AM";
    if (i < 12) return std::to_string(i) + "AM";
    if (i == 12) return "Noon";
    return std::to_string(i - 12) + "PM";
}
// Gives midnight at the start of the chosen day, so EndDate is the beginning of the last day and
// not the time of its last sample.
double dateOf(const QDateEdit* e) { return ui::FromQDateTime(QDateTime(e->date(), QTime(0, 0))); }
void setDate(QDateEdit* e, double d) { e->setDate(ui::ToQDateTime(oledate::DatePart(d)).date()); }
}  // namespace

frmToolShiftPeaks::frmToolShiftPeaks() {
    setObjectName("frmToolShiftPeaks");
    setWindowFlags(Qt::Dialog);
    auto* layout = new QVBoxLayout(this);
    auto* fraDates = new QGroupBox("Time Period", this);
    auto* dl = new QHBoxLayout(fraDates);
    dl->addWidget(new QLabel("Apply changes to:", fraDates));
    dtpStartDate = new QDateEdit(fraDates);
    dtpStartDate->setObjectName("dtpStartDate");
    dtpStartDate->setCalendarPopup(true);
    dl->addWidget(dtpStartDate);
    dl->addWidget(new QLabel("through", fraDates));
    dtpEndDate = new QDateEdit(fraDates);
    dtpEndDate->setObjectName("dtpEndDate");
    dtpEndDate->setCalendarPopup(true);
    dl->addWidget(dtpEndDate);
    cmdEntireProfile = new QPushButton("Entire Profile", fraDates);
    cmdEntireProfile->setObjectName("cmdEntireProfile");
    dl->addWidget(cmdEntireProfile);
    layout->addWidget(fraDates);

    tabScheduleType = new QTabWidget(this);
    tabScheduleType->setObjectName("tabScheduleType");
    // Builds a page that holds nothing but a tab bar. The hourly panel exists once, below the
    // tabs, and is refilled when a tab changes; the pages only choose which day type it shows.
    auto page = [this](QTabBar*& bar, const char* name, const QStringList& tabs) {
        auto* w = new QWidget(tabScheduleType);
        auto* l = new QVBoxLayout(w);
        bar = new QTabBar(w);
        bar->setObjectName(name);
        for (const QString& t : tabs) bar->addTab(t);
        l->addWidget(bar);
        return w;
    };
    tabScheduleType->addTab(page(tabEveryday, "tabEveryday", {"The same schedule will be applied to every day of the week"}),
                            "&Everyday Schedule");
    tabScheduleType->addTab(page(tabDayType, "tabDayType", {"Weekdays", "Weekends and Holidays"}), "Day &Type Schedule");
    tabScheduleType->addTab(page(tabDayOfWeek, "tabDayOfWeek", {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}),
                            "Day of &Week Schedule");
    layout->addWidget(tabScheduleType);

    fraSchedule = new QGroupBox(this);
    fraSchedule->setObjectName("fraSchedule");
    auto* fl = new QVBoxLayout(fraSchedule);
    auto* scroll = new QScrollArea(fraSchedule);
    scroll->setObjectName("fsSchedule");
    scroll->setWidgetResizable(true);
    auto* hours = new QWidget(scroll);
    auto* grid = new QGridLayout(hours);
    const char* rowNames[] = {"", "Average Price ", "Demand Shift ", "", "Average Demand ", "Maximum Demand ",
                              "Minimum Demand "};
    for (int r = 0; r < 7; ++r) {
        auto* l = new QLabel(rowNames[r], hours);
        if (r == 1) {
            l->setObjectName("lblAveragePrice");
            l->setText("<a href=\"price\">Average Price </a>");
            connect(l, &QLabel::linkActivated, this, [] {
                modCommand::Run("frmToolShiftPeaks.lblAveragePrice_Click", [] {
                    ui::prompts().MsgBox("Setting a Price profile can assist in selecting appropriate periods for load "
                                         "reduction. Select a profile to use in the 'Edit|Set Price Profile >' submenu.",
                                         ui::mb::OKOnly, "Average Price");
                });
            });
        }
        grid->addWidget(l, r, 0);
    }
    // Column 0 of the grid has the row names, so hour i sits in column i + 1. The index in
    // brackets goes into the object names, as in "txtShift(5)" for the 5AM box.
    for (int i = 0; i < 24; ++i) {
        std::string n = std::to_string(i);
        n.insert(n.begin(), '(');
        n.push_back(')');
        const int c = i + 1;
        lblHour[i] = new QLabel(qs(hourName(i)), hours);
        lblPrice[i] = new QLabel("$0.00", hours);
        lblPrice[i]->setObjectName(qs("lblPrice" + n));
        txtShift[i] = new QLineEdit("+0.0", hours);
        txtShift[i]->setObjectName(qs("txtShift" + n));
        txtShift[i]->setMinimumWidth(50);
        auto* step = new QHBoxLayout;
        updnUp[i] = new QToolButton(hours);
        updnUp[i]->setArrowType(Qt::UpArrow);
        updnUp[i]->setObjectName(qs("updnHourUp" + n));
        updnDown[i] = new QToolButton(hours);
        updnDown[i]->setArrowType(Qt::DownArrow);
        updnDown[i]->setObjectName(qs("updnHourDown" + n));
        step->addWidget(updnUp[i]);
        step->addWidget(new QLabel("kW", hours));
        step->addWidget(updnDown[i]);
        lblAverage[i] = new QLabel("0.0", hours);
        lblMaximum[i] = new QLabel("0.0", hours);
        lblMinimum[i] = new QLabel("0.0", hours);
        grid->addWidget(lblHour[i], 0, c, Qt::AlignCenter);
        grid->addWidget(lblPrice[i], 1, c, Qt::AlignCenter);
        grid->addWidget(txtShift[i], 2, c);
        grid->addLayout(step, 3, c);
        grid->addWidget(lblAverage[i], 4, c, Qt::AlignCenter);
        grid->addWidget(lblMaximum[i], 5, c, Qt::AlignCenter);
        grid->addWidget(lblMinimum[i], 6, c, Qt::AlignCenter);
        // editingFinished comes on Enter and when the box loses focus, so a typed shift reaches
        // the schedule without a separate apply step.
        connect(txtShift[i], &QLineEdit::editingFinished, this, [this, i] {
            modCommand::Run("frmToolShiftPeaks.txtShift_Validate", [this, i] { ValidateShift(i); });
        });
        connect(updnUp[i], &QToolButton::clicked, this,
                [this, i] { modCommand::Run("frmToolShiftPeaks.updnHour_UpClick", [this, i] { StepShift(i, 1); }); });
        connect(updnDown[i], &QToolButton::clicked, this, [this, i] {
            modCommand::Run("frmToolShiftPeaks.updnHour_DownClick", [this, i] { StepShift(i, -1); });
        });
    }
    scroll->setWidget(hours);
    fl->addWidget(scroll);
    layout->addWidget(fraSchedule);

    tabStatistics = new QTabWidget(this);
    tabStatistics->setObjectName("tabStatistics");
    chtDayProfile = new chart::Chart2D(tabStatistics);
    chtDayProfile->setObjectName("chtDayProfile");
    chtDayProfile->setMinimumHeight(200);
    modChart::ValueAxis(chtDayProfile->ChartArea().Axes(2), false);
    flxSummary = new QTableWidget(tabStatistics);
    flxSummary->setObjectName("flxSummary");
    tabStatistics->addTab(chtDayProfile, "&Graph");
    tabStatistics->addTab(flxSummary, "&Summary");
    layout->addWidget(tabStatistics, 1);
    buildMenus();

    chkNewProfile = new QCheckBox("Save the results to a new profile", this);
    chkNewProfile->setObjectName("chkNewProfile");
    layout->addWidget(chkNewProfile);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    // The dates are saved with the schedule, so changing one counts as an unsaved change. It also
    // selects other days of the profile, which is why the day profiles are recalculated before the
    // refresh.
    auto datesChanged = [this] {
        if (loading_) return;
        modCommand::Run("frmToolShiftPeaks.dtpDate_Change", [this] {
            scheduleChanged_ = true;
            calculateDayProfiles();
            refresh();
        });
    };
    connect(dtpStartDate, &QDateEdit::dateChanged, this, datesChanged);
    connect(dtpEndDate, &QDateEdit::dateChanged, this, datesChanged);
    connect(cmdEntireProfile, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmToolShiftPeaks.cmdEntireProfile_Click", [this] { EntireProfile(); }); });
    // profiles_ already covers the other day types, so a tab change only shows another row of it
    // and needs no recalculation.
    auto tabChanged = [this] {
        if (loading_) return;
        modCommand::Run("frmToolShiftPeaks.tab_Click", [this] { refresh(); });
    };
    connect(tabScheduleType, &QTabWidget::currentChanged, this, tabChanged);
    connect(tabDayType, &QTabBar::currentChanged, this, tabChanged);
    connect(tabDayOfWeek, &QTabBar::currentChanged, this, tabChanged);
    connect(cmdOK, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmToolShiftPeaks.cmdOK_Click", [this] { cmdOK_Click(); }); });
    connect(cmdCancel, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmToolShiftPeaks.cmdCancel_Click", [this] { ui::Unload(this); }); });
}

void frmToolShiftPeaks::buildMenus() {
    auto* bar = new QMenuBar(this);
    layout()->setMenuBar(bar);
    // Adds a menu item whose object name also gives the command name: mnuFileOpen runs as
    // "frmToolShiftPeaks.mnuFileOpen_Click". The name is copied into the lambda because the
    // handler runs long after this call.
    auto act = [this](QMenu* m, const char* text, const char* name, auto fn, QKeySequence key = {}) {
        QAction* a = m->addAction(text);
        a->setObjectName(name);
        if (!key.isEmpty()) a->setShortcut(key);
        connect(a, &QAction::triggered, this,
                [name = std::string(name), fn] { modCommand::Run("frmToolShiftPeaks." + name + "_Click", fn); });
        return a;
    };
    QMenu* file = bar->addMenu("&File");
    // An empty path makes OpenScheduleFile show the file dialog; Save As below uses the same
    // convention with SaveScheduleFile.
    act(file, "&Open Schedule...", "mnuFileOpen", [this] { OpenScheduleFile(""); }, QKeySequence("Ctrl+O"));
    file->addSeparator();
    act(file, "&Save Schedule", "mnuFileSave", [this] { SaveScheduleFile(scheduleFile_); }, QKeySequence("Ctrl+S"));
    act(file, "Save Schedule &As...", "mnuFileSaveAs", [this] { SaveScheduleFile(""); });
    file->addSeparator();
    act(file, "&Close", "mnuFileClose", [this] { ui::Unload(this); });
    QMenu* edit = bar->addMenu("&Edit");
    act(edit, "&Copy", "mnuEditCopy", [this] { CopyChart(false); }, QKeySequence("Ctrl+C"));
    act(edit, "Copy &Special...", "mnuEditCopySpecial", [this] { CopyChart(true); });
    edit->addSeparator();
    act(edit, "Copy Schedule", "mnuEditCopySchedule", [this] { CopySchedule(); });
    act(edit, "Paste Schedule", "mnuEditPasteSchedule", [this] { PasteSchedule(); });
    QAction* resetDay = act(edit, "Reset Day Schedule", "mnuEditResetDaySchedule", [this] { ResetDaySchedule(); });
    act(edit, "Reset Entire Schedule...", "mnuEditResetEntireSchedule", [this] { ResetEntireSchedule(); });
    edit->addSeparator();
    QAction* minMax = act(edit, "Show Min/Max Demand", "mnuEditShowMinMax", [this] { setShowMinMax(!showMinMax_); });
    minMax->setCheckable(true);
    edit->addSeparator();
    mnuSetPriceProfile = edit->addMenu("Set Price Profile");
    mnuSetPriceProfile->setObjectName("mnuEditSetPriceProfile");
    // The check mark and the day type in the reset text are set as the menu opens, so code that
    // changes showMinMax_ or the tabs need not update the menu.
    connect(edit, &QMenu::aboutToShow, this, [this, resetDay, minMax] {
        minMax->setChecked(showMinMax_);
        resetDay->setText(qs("Reset " + dayTypeName() + " Schedule"));
    });
    // The submenu is rebuilt at each opening, so it follows the present profile list and marks the
    // price profile in use. Several profiles may be listed, but the mark goes by identity of the
    // reference, not by label.
    connect(mnuSetPriceProfile, &QMenu::aboutToShow, this, [this] {
        mnuSetPriceProfile->clear();
        QAction* none = mnuSetPriceProfile->addAction("None");
        none->setCheckable(true);
        none->setChecked(!priceProfile_);
        connect(none, &QAction::triggered, this,
                [this] { modCommand::Run("frmToolShiftPeaks.mnuEditSetPriceProfileSub_Click", [this] { SetPriceProfile(0); }); });
        // Indexes start at 1 to match ProfileSet::Item in SetPriceProfile; 0 is kept for None.
        int i = 0;
        for (const clsLoadshapeRef& p : loadshapes_) {
            const int index = ++i;
            QAction* a = mnuSetPriceProfile->addAction(qs(modLoadshape::ProfileLabel(*p, true)));
            a->setCheckable(true);
            a->setChecked(p == priceProfile_);
            connect(a, &QAction::triggered, this, [this, index] {
                modCommand::Run("frmToolShiftPeaks.mnuEditSetPriceProfileSub_Click", [this, index] { SetPriceProfile(index); });
            });
        }
    });
    // The chart's popup menu: the same commands.
    chtDayProfile->setContextMenuPolicy(Qt::CustomContextMenu);
    // Tracks the pointer only while no button is down.
    connect(chtDayProfile, &chart::Chart2D::MouseMove, this, [this](int button, int, float x, float y) {
        if (button == 0) modCommand::Run("frmToolShiftPeaks.chtDayProfile_MouseMove", [&] { ChartMouseMove(x, y); });
    });
    connect(chtDayProfile, &chart::Chart2D::MouseDown, this, [this](int button, int, float x, float y) {
        if (button == 1) modCommand::Run("frmToolShiftPeaks.chtDayProfile_MouseDown", [&] { ChartMouseDown(x, y); });
    });
    connect(chtDayProfile, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& at) {
        QMenu popup(this);
        // The popup borrows the Edit menu's own actions, which belong to that menu and outlive the
        // local popup. The price submenu is left out.
        for (QAction* a : edit->actions())
            if (a->menu() != mnuSetPriceProfile) popup.addAction(a);
        // The Edit menu itself does not open here, so its signal is raised by hand; otherwise the
        // popup would show an old check mark and an old day type in the reset text.
        emit edit->aboutToShow();
        popup.exec(chtDayProfile->mapToGlobal(at));
    });
    QMenu* help = bar->addMenu("&Help");
    act(help, "&About the Shift Profile Data Tool", "mnuHelpAbout", [] {
        ui::prompts().MsgBox(std::string("Shift Profile Data v1.0\r\n") + programinfo::LegalCopyright + " " +
                                 programinfo::CompanyName,
                             ui::mb::Information);
    });
}

// Starts with an empty schedule and no profiles. The grid is laid out here with blank units, as no
// profile is known yet, and again in setLoadshapes once there is one.
void frmToolShiftPeaks::Form_Load() {
    setCaption("Shift Profile Peaks");
    loadshapes_ = ProfileSet();
    set_ = ScheduleSet();
    loading_ = true;
    showMinMax_ = settingstable::ParseBool(modRegistry::GetRegSetting("", ShiftSection, "ShowMinMax", "True"), true);
    loading_ = false;
    initSummaryGrid();
}

// Picks the profile to shift, restores the price profile and schedule file of the last use, and
// shows the result. The order matters: the date range must be set before OpenScheduleFile puts the
// file's dates into the controls, and priceProfile_ must be known before the first calculation.
void frmToolShiftPeaks::setLoadshapes(const ProfileSet& Loadshapes) {
    loadshapes_ = Loadshapes;
    profile_ = modMain::SelectedProfile();
    if (!profile_ && !Loadshapes.Empty()) profile_ = Loadshapes.Item(1);
    if (!profile_) return;
    // The day profiles have 24 hourly values only when the rate divides an hour.
    if (!RateDividesHour(profile_->SampleRate())) {
        // The form is unloaded before the error is thrown, so the caller gets the message and no
        // half-filled dialog stays behind.
        ui::Unload(this);
        throw RuntimeError(50001, "The shift peaks tool needs a profile whose sample rate divides an hour evenly.");
    }
    // With one profile or none passed in, the list becomes the profile being shifted, so the price
    // submenu offers that one.
    if (loadshapes_.Count() <= 1) loadshapes_ = ProfileSet{profile_};
    setCaption("Shift Profile Data - [" + modLoadshape::ProfileLabel(*profile_, true) + "]");
    initSummaryGrid();
    // Setting a range can move the date in the control and fire dateChanged. Without the flag that
    // would calculate with one range still old and mark the schedule as changed.
    loading_ = true;
    dtpStartDate->setDateRange(ui::ToQDateTime(profile_->StartDate()).date(), ui::ToQDateTime(profile_->EndDate()).date());
    dtpEndDate->setDateRange(ui::ToQDateTime(profile_->StartDate()).date(), ui::ToQDateTime(profile_->EndDate()).date());
    loading_ = false;
    const std::string guid = modRegistry::GetRegSetting("", ShiftSection, "PriceProfile", "");
    // A stored profile that is not in this list, or whose rate does not divide an hour, leaves the
    // price unset and the panel shows "not set".
    priceProfile_ = guid.empty() ? nullptr : modLoadshape::FindProfileByGUID(*loadshapes_.ToCollection(), guid);
    if (priceProfile_ && !RateDividesHour(priceProfile_->SampleRate())) priceProfile_ = nullptr;
    scheduleFile_ = modRegistry::GetRegSetting("", ShiftSection, "ScheduleFile", DefaultScheduleFile());
    // Both ways end in a calculation and a refresh. When no schedule was read, because the user
    // cancelled or the file failed, the period becomes the whole profile.
    if (!OpenScheduleFile(scheduleFile_)) EntireProfile();
    // The results for a live profile go to a new one: the box is checked and the user cannot clear
    // it.
    if (tools::secondset::IsLive(*profile_)) {
        chkNewProfile->setChecked(true);
        chkNewProfile->setEnabled(false);
    }
}

// Numbers the day types as the schedule and profile tables index them: 0 is every day, 1 to 7 are
// Sunday to Saturday, 8 is weekdays and 9 is weekends with holidays. On the third page the Tue tab
// has index 2 and gives 3.
int32_t frmToolShiftPeaks::DayType() const {
    switch (tabScheduleType->currentIndex()) {
    case 0: return 0;
    case 1: return 8 + tabDayType->currentIndex();
    default: return 1 + tabDayOfWeek->currentIndex();
    }
}

// The reverse of DayType: 9 selects the second page and its second tab. A value outside 0 to 9
// leaves the tabs as they are.
void frmToolShiftPeaks::setDayType(int32_t value) {
    if (value == 0) {
        tabScheduleType->setCurrentIndex(0);
    } else if (value >= 1 && value <= 7) {
        tabScheduleType->setCurrentIndex(2);
        tabDayOfWeek->setCurrentIndex(value - 1);
    } else if (value == 8 || value == 9) {
        tabScheduleType->setCurrentIndex(1);
        tabDayType->setCurrentIndex(value - 8);
    }
}

double frmToolShiftPeaks::StartDate() const { return dateOf(dtpStartDate); }
double frmToolShiftPeaks::EndDate() const { return dateOf(dtpEndDate); }

// A date outside the profile is replaced by the profile's start and not by the nearer end: one
// past the last day also becomes the first day. setEndDate falls back to the profile's end in the
// same way, so a schedule written for another period covers the whole profile.
void frmToolShiftPeaks::setStartDate(double value) {
    if (profile_ && (value < profile_->StartDate() || value > profile_->EndDate())) value = profile_->StartDate();
    setDate(dtpStartDate, value);
}

void frmToolShiftPeaks::setEndDate(double value) {
    if (profile_ && (value < profile_->StartDate() || value > profile_->EndDate())) value = profile_->EndDate();
    setDate(dtpEndDate, value);
}

std::string frmToolShiftPeaks::dayTypeName() const { return modHoliday::DayTypeName(DayType(), false); }

// Accepts both kinds of separator; a path without one is returned whole, since there is nothing to
// cut off.
std::string frmToolShiftPeaks::scheduleFileName() const {
    const size_t p = scheduleFile_.find_last_of("/\\");
    return p == std::string::npos ? scheduleFile_ : scheduleFile_.substr(p + 1);
}

// Returns true only after a file was read and shown. Cancelling, or a file that cannot be read,
// returns false and leaves the schedule, dates and day type as they were.
bool frmToolShiftPeaks::OpenScheduleFile(std::string Path) {
    if (scheduleChanged_) {
        const int a = ui::prompts().MsgBox(
            "Do you want to save the changes you made to the Schedule File: '" + scheduleFileName() + "'?",
            ui::mb::YesNoCancel | ui::mb::Question);
        if (a == ui::mb::Cancel) return false;
        if (a == ui::mb::Yes) SaveScheduleFile(scheduleFile_);
    }
    // Keeps scheduleFile_ filled even when no file was opened, so that a later save has a path to
    // propose.
    auto failed = [this] {
        if (scheduleFile_.empty()) scheduleFile_ = DefaultScheduleFile();
        return false;
    };
    // A path that no longer exists is treated like no path: the user is asked for a file.
    if (Path.empty() || !modFile::FileExistsChecked(Path)) {
        ui::FileDialogRequest r;
        r.title = "Open Schedule File";
        r.filter = "All Files (*.*)|*.*|Text Files (*.txt)|*.txt";
        r.filterIndex = 2;
        r.fileMustExist = true;
        const ui::FileDialogResult chosen = ui::prompts().FileDialog(r);
        if (chosen.cancelled || chosen.files.empty()) return failed();
        Path = chosen.files.front();
    }
    // Reads into a local set, so a file that fails halfway cannot leave a mix of old and new
    // shifts in set_.
    ScheduleSet read;
    try {
        read = ReadScheduleFile(Path);
    } catch (const RuntimeError& e) {
        // 50000 is taken as the wrong-format error and gets its own message; other numbers are
        // shown with their description.
        if (e.Number() == 50000)
            ui::prompts().MsgBox("The file does not have the correct format. See the help file for more details.",
                                 ui::mb::Exclamation);
        else
            ui::prompts().MsgBox(FileErrorText(e.Number(), e.Description()), ui::mb::OKOnly);
        return failed();
    }
    // Each setter below can fire a change handler. The flag holds them back, so there is one
    // calculation with all the new values, and loading does not mark the schedule as changed.
    loading_ = true;
    setDayType(read.DayType);
    setStartDate(read.StartDate);
    setEndDate(read.EndDate);
    // Only the shifts go into set_. The day type and dates were put into the controls above, and
    // SaveScheduleFile reads them from there.
    set_.Schedule = read.Schedule;
    loading_ = false;
    calculateDayProfiles();
    refresh();
    scheduleFile_ = Path;
    scheduleChanged_ = false;
    return true;
}

// Returns false when the user cancels or the write fails; the path and the changed mark then stay,
// and cmdOK_Click relies on this to stop. An existing file at Path is written without asking,
// while a missing one opens the dialog with Path as the proposed name.
bool frmToolShiftPeaks::SaveScheduleFile(std::string Path) {
    if (Path.empty() || !modFile::FileExistsChecked(Path)) {
        ui::FileDialogRequest r;
        r.save = true;
        r.title = "Save Schedule File";
        r.filter = "Text Files (*.txt)|*.txt";
        r.fileName = Path;
        r.overwritePrompt = true;
        const ui::FileDialogResult chosen = ui::prompts().FileDialog(r);
        if (chosen.cancelled || chosen.files.empty()) return false;
        Path = chosen.files.front();
    }
    // The day type and dates in set_ may be out of date, so a copy is completed from the controls
    // before it is written.
    ScheduleSet s = set_;
    s.DayType = DayType();
    s.StartDate = StartDate();
    s.EndDate = EndDate();
    if (!WriteScheduleFile(Path, s)) {
        ui::prompts().MsgBox(
            FileErrorText(vberr::PathFileAccess, RuntimeError::StandardDescription(vberr::PathFileAccess)),
            ui::mb::OKOnly);
        return false;
    }
    scheduleFile_ = Path;
    scheduleChanged_ = false;
    return true;
}

void frmToolShiftPeaks::CopyChart(bool special) {
    auto* copier = ui::Load<frmCopySpecial>();
    // The copy form may be destroyed while it is shown. The guarded pointer turns null in that
    // case, and the unload below is skipped instead of touching a deleted form.
    QPointer<ui::Form> guard(copier);
    if (special) {
        copier->setObjectToCopy(chtDayProfile);
        copier->Show(1);
    } else {
        copier->QuickCopy(frmCopySpecial::Source{chtDayProfile, nullptr});
    }
    if (guard) ui::Unload(copier);
}

void frmToolShiftPeaks::CopySchedule() {
    ui::clipboard::Clear();
    ui::clipboard::SetText(ScheduleText(set_.Schedule[static_cast<size_t>(DayType())]));
}

// Replaces the shifts of the shown day type with those on the clipboard. Parsing works on a copy,
// so text that does not parse only beeps and leaves the schedule alone.
void frmToolShiftPeaks::PasteSchedule() {
    Hours h = set_.Schedule[static_cast<size_t>(DayType())];
    if (!ui::clipboard::HoldsText() || !ParseScheduleText(ui::clipboard::GetText(), h)) {
        ui::prompts().Beep();
        return;
    }
    set_.Schedule[static_cast<size_t>(DayType())] = h;
    scheduleEdited();
}

void frmToolShiftPeaks::ResetDaySchedule() {
    set_.Schedule[static_cast<size_t>(DayType())].fill(0);
    scheduleEdited();
}

void frmToolShiftPeaks::ResetEntireSchedule() {
    if (ui::prompts().MsgBox("Do you really want to reset the entire schedule?", ui::mb::YesNo) != ui::mb::Yes) return;
    set_.Schedule = Schedules{};
    scheduleEdited();
}

// Common end of the edits that replace whole days of shifts. The day profiles depend on the
// profile, prices and dates but not on the shifts, so a refresh is enough.
void frmToolShiftPeaks::scheduleEdited() {
    scheduleChanged_ = true;
    refresh();
}

// Sets both dates with the handlers held back, then calculates once for the full range.
void frmToolShiftPeaks::EntireProfile() {
    if (!profile_) return;
    loading_ = true;
    setStartDate(profile_->StartDate());
    setEndDate(profile_->EndDate());
    loading_ = false;
    calculateDayProfiles();
    refresh();
}

// Index 0, like any other index outside the list, removes the price profile. One whose rate does
// not divide an hour is refused, and the earlier choice stays in force.
void frmToolShiftPeaks::SetPriceProfile(int index) {
    clsLoadshapeRef p = index >= 1 && index <= loadshapes_.Count() ? loadshapes_.Item(index) : nullptr;
    if (p && !RateDividesHour(p->SampleRate())) {
        ui::prompts().MsgBox("The price profile's sample rate must divide an hour evenly.", ui::mb::Exclamation);
        return;
    }
    priceProfile_ = p;
    calculateDayProfiles();
    refresh();
}

void frmToolShiftPeaks::setShowMinMax(bool on) {
    showMinMax_ = on;
    updateChart();
}

// Fills profiles_ for the current dates. It draws nothing, so callers follow it with refresh.
void frmToolShiftPeaks::calculateDayProfiles() {
    if (!profile_) return;
    profiles_ = CalculateDayProfiles(*profile_, priceProfile_.get(), StartDate(), EndDate(), CurrentCalendar());
}

void frmToolShiftPeaks::refresh() {
    updateSchedulePanel();
    updateChart();
    updateSummary();
}

// Writes the shown day type's values into the 24 columns. Setting text from code does not fire
// editingFinished, so filling the shift boxes does not run ValidateShift.
void frmToolShiftPeaks::updateSchedulePanel() {
    const size_t d = static_cast<size_t>(DayType());
    fraSchedule->setTitle(qs(dayTypeName() + " Schedule"));
    for (size_t h = 0; h < 24; ++h) {
        lblPrice[h]->setText(priceProfile_ ? qs(modFormatting::FormatCurrencyText(Variant(profiles_.Price[d][h]), -1,
                                                                                   -2, -2, -2, MISSING_VALUE, ""))
                                           : QString("not set"));
        lblMinimum[h]->setText(qs(number(profiles_.Minimum[d][h])));
        lblMaximum[h]->setText(qs(number(profiles_.Maximum[d][h])));
        lblAverage[h]->setText(qs(number(profiles_.Average[d][h])));
        txtShift[h]->setText(qs(number(set_.Schedule[d][h])));
    }
}

void frmToolShiftPeaks::updateChart() {
    if (!profile_) return;
    const size_t d = static_cast<size_t>(DayType());
    const std::string name = dayTypeName();
    chart::Chart2D& c = *chtDayProfile;
    // The earlier batch state is put back at the end, so a caller that is already batching is not
    // interrupted by a repaint.
    const bool batched = c.IsBatched();
    c.SetIsBatched(true);
    chart::ChartData& data = c.ChartGroups(1).Data();
    data.SetNumSeries(4);
    std::vector<double> x(24), avg(24), shifted(24), mn(24), mx(24);
    for (size_t h = 0; h < 24; ++h) {
        // Hour 0 is drawn at x = 1 and hour 23 at x = 24; ChartMouseDown turns the point back into
        // an hour.
        x[h] = static_cast<double>(h + 1);
        avg[h] = profiles_.Average[d][h];
        // An hour with no average has no shifted value either; adding the shift to the missing
        // marker would draw a false number. An average of 40 with a shift of -5 gives 35.
        shifted[h] = avg[h] == MISSING_VALUE ? MISSING_VALUE : avg[h] + set_.Schedule[d][h];
        mn[h] = profiles_.Minimum[d][h];
        mx[h] = profiles_.Maximum[d][h];
    }
    const std::vector<double>* series[] = {&avg, &shifted, &mn, &mx};
    for (int s = 1; s <= 4; ++s) {
        data.SetNumPoints(s, 24);
        data.CopyXVectorIn(s, x);
        data.CopyYVectorIn(s, *series[s - 1]);
    }
    // The minimum and maximum stay loaded as series 3 and 4 and are only hidden, so the series
    // numbers and labels do not depend on the setting.
    c.ChartGroups(1).SetSeriesDisplay(3, showMinMax_ ? chart::display::Show : chart::display::Hide);
    c.ChartGroups(1).SetSeriesDisplay(4, showMinMax_ ? chart::display::Show : chart::display::Hide);
    chart::SeriesLabelCollection& labels = c.ChartGroups(1).SeriesLabels();
    while (labels.Count() < 4) labels.Add("");
    labels.Item(1).SetText("Average " + name);
    labels.Item(2).SetText("Shifted " + name);
    labels.Item(3).SetText("Minimum " + name);
    labels.Item(4).SetText("Maximum " + name);
    const clsUnit* u = profile_->Units().get();
    c.ChartArea().Axes(2).Title().SetText(u ? u->DemandUnit : "");
    // Shifts of +10 and -4 with zeros elsewhere add up to 6, which the profile's factor turns from
    // demand into consumption. A load moved between hours without loss therefore shows no change.
    double change = 0;
    for (size_t h = 0; h < 24; ++h) change += set_.Schedule[d][h];
    change *= HourlyConsumptionFactor(*profile_);
    c.Header().SetText("Change in Average " + name + " Consumption: " +
                       modFormatting::FormatSignedText(Variant(change), -1) + (u ? u->ConsumptionUnit : ""));
    c.SetIsBatched(batched);
}

// Moves the two markers to the point under the mouse, or hides them when it is not over a point.
// The coordinates arrive in twips and are converted to the pixels that CoordToPoint takes.
void frmToolShiftPeaks::ChartMouseMove(float X, float Y) {
    chart::Chart2D* c = chtDayProfile;
    int32_t group = 0, series = 0, point = 0, distance = 0;
    const int32_t r = modChart::CoordToPoint(c, ui::PixelsFromTwips(X), ui::PixelsFromTwips(Y), chart::focus::XY, group,
                                             series, point, distance);
    auto& mx = c->ChartArea().Markers("X");
    auto& my = c->ChartArea().Markers("Y");
    const bool hit = r == chart::region::ChartArea && group == 1 && series >= 1 && point >= 1;
    if (hit) {
        const auto& g = c->ChartGroups(1);
        // The four series share one x vector, so series 1 serves whichever series was hit; the y
        // value must come from the hit series.
        mx.SetValue(g.Data().X(1, point));
        my.SetValue(g.Data().Y(series, point));
    }
    mx.SetIsShowing(hit);
    my.SetIsShowing(hit);
}

// Clicking a point puts the cursor in that hour's shift box, whichever series was hit. Point 15 is
// hour 14, the box under 2PM.
void frmToolShiftPeaks::ChartMouseDown(float X, float Y) {
    int32_t group = 0, series = 0, point = 0, distance = 0;
    const int32_t r = modChart::CoordToPoint(chtDayProfile, ui::PixelsFromTwips(X), ui::PixelsFromTwips(Y),
                                             chart::focus::XY, group, series, point, distance);
    // Point p of a day profile is hour p - 1.
    if (r == chart::region::ChartArea && point >= 1 && point <= static_cast<int32_t>(txtShift.size()))
        txtShift[static_cast<size_t>(point - 1)]->setFocus();
}

// Lays out the headings and units of the summary; updateSummary fills in the numbers. It runs more
// than once, so old spans are cleared and existing cells are reused.
void frmToolShiftPeaks::initSummaryGrid() {
    // Row 0 and columns 0-1 are headings; equal headings merge (row 0 across,
    // column 0 down in groups of three).
    flxSummary->clearSpans();
    flxSummary->setRowCount(10);
    flxSummary->setColumnCount(5);
    flxSummary->horizontalHeader()->setVisible(false);
    flxSummary->verticalHeader()->setVisible(false);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 5; ++c)
            if (!flxSummary->item(r, c)) flxSummary->setItem(r, c, new QTableWidgetItem);
    const clsUnit* u = profile_ ? profile_->Units().get() : nullptr;
    flxSummary->item(0, 0)->setText("Changes In");
    flxSummary->setSpan(0, 0, 1, 2);
    flxSummary->item(0, 2)->setText(qs("Peak Demand\n(" + (u ? u->DemandUnit : std::string()) + ")"));
    flxSummary->item(0, 3)->setText(qs("Consumption\n(" + (u ? u->ConsumptionUnit : std::string()) + ")"));
    flxSummary->item(0, 4)->setText("Load Factor");
    const char* kinds[] = {"Normal", "Shifted", "Diff."};
    for (int r = 1; r < 10; ++r) {
        // The three kinds repeat in each group: row 5 gives (5 - 1) % 3 = 1, Shifted.
        // updateSummary depends on this order.
        flxSummary->item(r, 1)->setText(kinds[(r - 1) % 3]);
        if (r >= 4 && r <= 6)
            for (int c = 2; c < 5; ++c) flxSummary->item(r, c)->setBackground(palette().toolTipBase());
    }
    flxSummary->item(1, 0)->setText("Average\nDay");
    flxSummary->item(4, 0)->setText("All\nDays");
    flxSummary->item(7, 0)->setText("Overall");
    for (int r : {1, 4, 7}) flxSummary->setSpan(r, 0, 3, 1);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 5; ++c)
            if (r == 0 || c < 2) flxSummary->item(r, c)->setTextAlignment(Qt::AlignCenter);
    flxSummary->setRowHeight(0, ui::PixelsFromTwips(530));
    const int widths[] = {1000, 815, 1500, 1500, 1050};
    for (int c = 0; c < 5; ++c) flxSummary->setColumnWidth(c, ui::PixelsFromTwips(widths[c]));
    flxSummary->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Recalculates the statistics from the day profiles and the current shifts. It needs the cells
// made by initSummaryGrid.
void frmToolShiftPeaks::updateSummary() {
    if (!profile_) return;
    stats_ = CalculateStatistics(profiles_, set_.Schedule, DayType(), HourlyConsumptionFactor(*profile_));
    const std::string name = dayTypeName();
    flxSummary->item(1, 0)->setText(qs("Average\n" + name));
    flxSummary->item(4, 0)->setText(qs("All\n" + name + "s"));
    for (int r = 1; r < 10; ++r) {
        // The statistics follow the rows from the first one below the heading: row 6, the
        // difference for all days of the type, reads element 5.
        const size_t i = static_cast<size_t>(r - 1);
        flxSummary->item(r, 2)->setText(qs(modFormatting::FormatNumberText(Variant(stats_.Peak[i]), -1)));
        flxSummary->item(r, 3)->setText(qs(modFormatting::FormatNumberText(Variant(stats_.Consumption[i]), -1)));
        flxSummary->item(r, 4)->setText(qs(modFormatting::FormatPercentText(Variant(stats_.LoadFactor[i]), -1)));
    }
}

// Checks one hour's box and stores its number for the shown day type. Returns false, with the text
// selected for retyping, when it is not numeric; the stored shift then keeps its old value.
bool frmToolShiftPeaks::ValidateShift(int hour) {
    QLineEdit* box = txtShift[static_cast<size_t>(hour)];
    Variant v(box->text().toStdString());
    if (!v.IsNumeric()) {
        ui::prompts().MsgBox("Be sure to enter a numeric value", ui::mb::Exclamation);
        box->setFocus();
        box->selectAll();
        return false;
    }
    const double value = v.ToDouble();
    box->setText(qs(number(value)));
    double& stored = set_.Schedule[static_cast<size_t>(DayType())][static_cast<size_t>(hour)];
    // Leaving a box without changing its number must not mark the schedule as changed. The panel
    // is not refilled, since this box is the only part of it that differs.
    if (value != stored) {
        stored = value;
        scheduleChanged_ = true;
        updateChart();
        updateSummary();
    }
    return true;
}

// Moves the hour's shift up (1) or down (-1) by a step that depends on its average, maximum and
// stored shift. With 2 in the box and a step of 0.5, down gives 1.5.
void frmToolShiftPeaks::StepShift(int hour, int direction) {
    QLineEdit* box = txtShift[static_cast<size_t>(hour)];
    // Taking the focus makes a box that had it finish its edit first, so a value typed there is
    // stored before this one changes.
    box->setFocus();
    Variant v(box->text().toStdString());
    if (!v.IsNumeric()) return;
    const size_t d = static_cast<size_t>(DayType()), h = static_cast<size_t>(hour);
    const double step = StepOfHour(profiles_.Average[d][h], profiles_.Maximum[d][h], set_.Schedule[d][h]);
    box->setText(qs(number(v.ToDouble() + direction * step)));
    // Text set from code fires no editingFinished, so the new value has to be stored by a direct
    // call.
    ValidateShift(hour);
}

// Applies the schedule, either to a copy or to the profile itself, in a way that can still be
// undone. Only after the shift has succeeded and the question about the schedule file is settled
// are the settings saved, the rest of the program told and the form unloaded.
void frmToolShiftPeaks::cmdOK_Click() {
    if (!profile_) return;
    // A box that still has the focus may hold text that was not stored yet, for example when OK is
    // triggered from the keyboard. Text that is not a number stops the command before anything
    // changes.
    for (int i = 0; i < 24; ++i)
        if (txtShift[static_cast<size_t>(i)]->hasFocus() && !ValidateShift(i)) return;
    const int pointer = MousePointer();
    setMousePointer(ui::pointer::Hourglass);
    const bool newProfile = chkNewProfile->isChecked();
    const clsLoadshapeRef original = profile_;
    std::vector<double> snapshot;
    if (newProfile) {
        // profile_ is pointed at the copy, so the steps below are the same for both cases. With no
        // copy made, the dialog stays open and the profile is untouched.
        clsLoadshapeRef copy = modLoadshape::CopyProfile(*profile_, true, false);
        if (!copy) {
            setMousePointer(pointer);
            return;
        }
        profile_ = copy;
    } else {
        // The raw values are kept before the shift in place, as restore has no other way back to
        // them.
        profile_->CopyYVectorOut(snapshot, DemandFlag::Raw, true);
    }
    // Undoes the shift and leaves the dialog usable: a copy is dropped in favour of the original,
    // while a profile shifted in place gets its raw values back.
    auto restore = [&] {
        if (newProfile)
            profile_ = original;
        else
            profile_->CopyYVectorIn(snapshot, DemandFlag::Raw, true);
        setMousePointer(pointer);
    };
    ScheduleSet s = set_;
    s.DayType = DayType();
    s.StartDate = StartDate();
    s.EndDate = EndDate();
    try {
        ShiftProfile(*profile_, s, CurrentCalendar());
    } catch (const RuntimeError& e) {
        ui::prompts().MsgBox(e.Description(), ui::mb::Exclamation, "Error");
        restore();
        return;
    }
    // This is asked after the shift, so Cancel, or a save that did not go through, must undo it.
    // No keeps the shift and leaves the file as it was.
    if (scheduleChanged_) {
        const int a = ui::prompts().MsgBox(
            "Do you want to save the changes you made to the Schedule File: '" + scheduleFileName() + "'?",
            ui::mb::YesNoCancel | ui::mb::Question);
        if (a == ui::mb::Cancel || (a == ui::mb::Yes && !SaveScheduleFile(scheduleFile_))) {
            restore();
            return;
        }
    }
    // Form_Load and setLoadshapes read these settings back the next time the tool opens.
    modRegistry::SaveRegSetting("", ShiftSection, "ScheduleFile", Variant(scheduleFile_));
    modRegistry::SaveRegSetting("", ShiftSection, "ShowMinMax", Variant(std::string(showMinMax_ ? "True" : "False")));
    if (priceProfile_) modRegistry::SaveRegSetting("", ShiftSection, "PriceProfile", Variant(priceProfile_->GUID));
    setMousePointer(pointer);
    if (newProfile)
        modMain::AddProfiles(ProfileSet{profile_});
    else
        modMain::BroadcastUpdateData(ProfileSet{profile_}, nullptr, true);
    ui::Unload(this);
}
