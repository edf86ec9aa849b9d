/*
 * Runs a dialog that moves a set of profiles into another year and re-dates the ticked holidays.
 * setLoadshapes stores the set and the start time of the profile on display, builds the holiday
 * rows and sets the year box. updateDisplay then fills in the dates and the shift text, so it has
 * to run after fillHolidays, which creates the rows with blank dates. OK hands the stored set, the
 * chosen year and the tick mask to ShiftYear, which works through the profiles and closes the form
 * if the run went through.
 */
#include "app/tools/frmToolShiftYear.h"
#include "platform/ui/QtText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/AppCalendar.h"
#include "app/core/modCommand.h"
#include "app/core/modFormatting.h"
#include "app/core/modHoliday.h"
#include "app/document/CommandProtocols.h"
#include "app/document/FormRegistry.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/tools/ToolShiftYear.h"
#include "app/tools/ToolsSecondSet.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"

namespace {
using ui::qs;
}  // namespace

frmToolShiftYear::frmToolShiftYear() {
    setObjectName("frmToolShiftYear");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    lblDirections = new QLabel(
        "Select a year to \"shift\" the profile into. The data will be adjusted either forwards or backwards the "
        "required number of days so that weekdays and weekends are lined up correctly. After this initial shift the "
        "data for the checked holidays will be copied directly from the old into the new date locations. User "
        "defined (date specific) holidays can not be shifted.",
        this);
    lblDirections->setWordWrap(true);
    layout->addWidget(lblDirections);
    auto* years = new QHBoxLayout;
    years->addWidget(new QLabel("From", this));
    lblFromYear = new QLabel(this);
    lblFromYear->setObjectName("lblFromYear");
    lblFromYear->setFrameShape(QFrame::Panel);
    lblFromYear->setFrameShadow(QFrame::Sunken);
    years->addWidget(lblFromYear);
    years->addWidget(new QLabel("to", this));
    updnToYear = new QSpinBox(this);
    updnToYear->setObjectName("updnToYear");
    updnToYear->setRange(toolshiftyear::MinYear, toolshiftyear::MaxYear);
    years->addWidget(updnToYear);
    lblShift = new QLabel(this);
    lblShift->setObjectName("lblShift");
    years->addWidget(lblShift, 1);
    cmdEditHolidays = new QPushButton("Edit Holiday List...", this);
    cmdEditHolidays->setObjectName("cmdEditHolidays");
    years->addWidget(cmdEditHolidays);
    layout->addLayout(years);
    lvwHolidays = new QTreeWidget(this);
    lvwHolidays->setObjectName("lvwHolidays");
    lvwHolidays->setRootIsDecorated(false);
    lvwHolidays->setHeaderLabels({"Holiday", "From Date", "To Date"});
    layout->addWidget(lvwHolidays);
    tools::secondset::AddDialogFoot(this, layout, "Save the results to new profile(s)", chkNewProfile, cmdOK, cmdCancel);

    connect(updnToYear, &QSpinBox::valueChanged, this,
            [this] { modCommand::Run("frmToolShiftYear.updnToYear_Change", [this] { updateDisplay(); }); });
    connect(cmdEditHolidays, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmToolShiftYear.cmdEditHolidays_Click", [this] { cmdEditHolidays_Click(); }); });
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        modCommand::Run("frmToolShiftYear.cmdOK_Click",
                        [this] { ShiftYear(loadshapes_, updnToYear->value(), TickedHolidays()); });
    });
    connect(cmdCancel, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmToolShiftYear.cmdCancel_Click", [this] { ui::Unload(this); }); });
}

void frmToolShiftYear::Form_Load() {
    setCaption("Shift Profile Year");
    loadshapes_ = ProfileSet();
    // The button stays grey when no holiday editor is registered, so the click handler has a
    // dialog to open.
    cmdEditHolidays->setEnabled(formreg::Dialogs().Find("frmEditHolidays") != nullptr);
}

void frmToolShiftYear::setLoadshapes(const ProfileSet& Loadshapes) {
    loadshapes_ = tools::secondset::OrSelected(Loadshapes);
    // The selected profile decides the displayed year even when a set was passed. The first member
    // of the set, counted from 1, stands in when nothing is selected.
    clsLoadshapeRef current = modMain::SelectedProfile();
    if (!current && !loadshapes_.Empty()) current = loadshapes_.Item(1);
    setCaption(tools::secondset::ToolCaption("Shift Profile Year", loadshapes_));
    // This looks at the displayed profile alone. Other live members of the set are caught one by
    // one in ShiftYear.
    if (current && tools::secondset::IsLive(*current)) {
        chkNewProfile->setChecked(true);
        chkNewProfile->setEnabled(false);
    }
    currentStart_ = current ? current->StartTime() : 0;
    fillHolidays();
    // Without a profile the start is OLE date zero, which lies in 1899, so the box takes the
    // current year instead.
    const int year = current ? oledate::Year(currentStart_) : oledate::Year(oledate::Now());
    // The blocker holds back valueChanged until the method ends. The explicit updateDisplay call
    // does the refresh once, and it is needed even when the value did not change and no signal
    // would have come.
    QSignalBlocker block(updnToYear);
    updnToYear->setValue(std::clamp(year, toolshiftyear::MinYear, toolshiftyear::MaxYear));
    updateDisplay();
}

void frmToolShiftYear::fillHolidays() {
    lvwHolidays->clear();
    const int32_t mask = appCalendar().HolidayFlag;
    // Holiday code k owns bit k - 1, so code 1 tests mask value 1 and code 3 tests 4. The code is
    // kept in the row's user data, which lets the other methods work without relying on row
    // positions.
    for (int32_t k = modHoliday::FirstHolidayCode; k <= modHoliday::LastHolidayCode; ++k) {
        auto* row = new QTreeWidgetItem(lvwHolidays, QStringList{qs(modHoliday::HolidayName(k, false)), "", ""});
        row->setData(0, Qt::UserRole, k);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, (mask & (1 << (k - 1))) ? Qt::Checked : Qt::Unchecked);
    }
}

// Rebuilds the mask from the ticks with the same bit rule as fillHolidays: codes 1 and 3 ticked
// give 1 | 4 = 5. No ticks give 0.
int32_t frmToolShiftYear::TickedHolidays() const {
    int32_t mask = 0;
    for (int i = 0; i < lvwHolidays->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = lvwHolidays->topLevelItem(i);
        if (row->checkState(0) == Qt::Checked) mask |= 1 << (row->data(0, Qt::UserRole).toInt() - 1);
    }
    return mask;
}

void frmToolShiftYear::updateDisplay() {
    const int32_t to = updnToYear->value();
    const int from = oledate::Year(currentStart_);
    bool multiple = false;
    // One profile starting in a different year from the displayed one is enough to make a single
    // From date or day shift meaningless. The To dates depend on the chosen year alone and are
    // still shown.
    for (const clsLoadshapeRef& p : loadshapes_)
        if (oledate::Year(p->StartTime()) != from) multiple = true;
    const bool observed = appCalendar().UseObservedHolidays;
    auto longDate = [](double d) { return qs(modFormatting::FormatDateTimeText(Variant::Date(d), 1)); };
    if (multiple) {
        lblShift->clear();
        lblFromYear->setText("Multiple Years");
    } else {
        lblFromYear->setText(QString::number(from));
        lblShift->setText(qs(toolshiftyear::DayShiftText(toolshiftyear::DayShift(currentStart_, to))));
    }
    for (int i = 0; i < lvwHolidays->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lvwHolidays->topLevelItem(i);
        const int32_t code = row->data(0, Qt::UserRole).toInt();
        row->setText(1, multiple ? QString("Multiple Dates") : longDate(modHoliday::HolidayDate(code, from, observed)));
        row->setText(2, longDate(modHoliday::HolidayDate(code, to, observed)));
    }
    for (int c = 0; c < 3; ++c) lvwHolidays->resizeColumnToContents(c);
}

void frmToolShiftYear::cmdEditHolidays_Click() {
    if (formreg::ShowDialog("frmEditHolidays") > 0) {
        // Rebuilding takes the ticks from the calendar's flag again, so ticks changed by hand in
        // this dialog are lost. The new rows have empty date columns until updateDisplay fills
        // them.
        fillHolidays();
        updateDisplay();
    }
}

void frmToolShiftYear::ShiftYear(const ProfileSet& Loadshapes, int32_t NewYear, int32_t HolidayFlag) {
    if (Loadshapes.Empty()) {
        ui::Unload(this);
        return;
    }
    const bool newProfiles = chkNewProfile->isChecked();
    const bool observed = appCalendar().UseObservedHolidays;
    const int pointer = MousePointer();
    setMousePointer(ui::pointer::Hourglass);
    // The callback runs the shift for a single profile. The flags are read beforehand, so one run
    // treats its profiles alike.
    const bool ran = tools::secondset::RunOnProfiles(
        Loadshapes, newProfiles, {"Shifting", "Shifting Errors!", "Shift Profile Year"}, [&](clsLoadshape& p) {
            // The refusal concerns changes in place; with the new-profile box ticked a live
            // profile passes this test.
            if (!newProfiles && tools::secondset::IsLive(p))
                throw RuntimeError(50002, "Live profiles can not be shifted");
            toolshiftyear::ShiftProfileYear(p, NewYear, HolidayFlag, observed);
        });
    setMousePointer(pointer);
    // A run that reports false leaves the dialog open with its year and ticks intact.
    if (!ran) return;
    ui::Unload(this);
}
