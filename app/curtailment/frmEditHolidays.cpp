/*
 * Edits two kinds of holiday in one dialog: built-in ones as check boxes that become a bit mask,
 * and custom ones as a list of dates. dates_ and lstCustom run in parallel, entry k of one
 * belonging to row k of the other, so each change is made to both. Selecting in either list clears
 * the selection in the other, and REMOVE works on custom dates only. busy_ marks changes made by
 * the code, during which the handlers return at once. Nothing reaches the calendar before
 * OK_Click.
 */
#include "app/curtailment/frmEditHolidays.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/AppCalendar.h"
#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/core/modHoliday.h"
#include "app/core/modRegistry.h"
#include "app/curtailment/CalendarLists.h"
#include "app/curtailment/EditorControls.h"
#include "app/curtailment/EditorText.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"

using namespace curtailment;

frmEditHolidays::frmEditHolidays() : ChartDialog("frmEditHolidays", "Edit Holidays...") {
    auto* layout = new QVBoxLayout(this);
    lblHolidays[0] = Heading(this, "lblHolidays0", "STANDARD US AND CANADIAN HOLIDAYS");
    layout->addWidget(lblHolidays[0]);
    lstBuiltIn = new ui::CheckListBox(this);
    lstBuiltIn->setObjectName("lstHolidays0");
    layout->addWidget(lstBuiltIn);
    auto* row = new QHBoxLayout;
    lblHolidays[1] = Heading(this, "lblHolidays1", "CUSTOM HOLIDAYS");
    picAdd = PictureButton(this, "picAdd", "ADD", "Add Date Block...");
    picRemove = PictureButton(this, "picRemove", "REMOVE", "Remove Date Block...");
    row->addWidget(lblHolidays[1]);
    row->addStretch();
    row->addWidget(picAdd);
    row->addWidget(picRemove);
    layout->addLayout(row);
    lstCustom = new ui::ListBox(this);
    lstCustom->setObjectName("lstHolidays1");
    layout->addWidget(lstCustom);
    auto* grid = new QGridLayout;
    dtpHolidayDate = Picker(this, "dtpHolidayDate", QLocale().dateFormat(QLocale::LongFormat).toStdString().c_str());
    grid->addWidget(new QLabel("Holiday Date:", this), 0, 0);
    grid->addWidget(dtpHolidayDate, 0, 1);
    layout->addLayout(grid);
    AddButtons(layout);

    connect(lstBuiltIn, &ui::ListBox::Click, this,
            [this] { modCommand::Run("frmEditHolidays.lstHolidays_Click", [this] { lstHolidays_Click(0); }); });
    // Ticking a box counts as working in the built-in list, so it clears the custom selection just
    // as a click does.
    connect(lstBuiltIn, &ui::ListBox::ItemCheck, this,
            [this] { modCommand::Run("frmEditHolidays.lstHolidays_Click", [this] { lstHolidays_Click(0); }); });
    connect(lstCustom, &ui::ListBox::Click, this,
            [this] { modCommand::Run("frmEditHolidays.lstHolidays_Click", [this] { lstHolidays_Click(1); }); });
    connect(dtpHolidayDate, &QDateTimeEdit::dateTimeChanged, this,
            [this] { modCommand::Run("frmEditHolidays.dtpHolidayDate_Change", [this] { dtpHolidayDate_Change(); }); });
    connect(picAdd, &QToolButton::clicked, this,
            [this] { modCommand::Run("frmEditHolidays.picAdd_Click", [this] { picAdd_Click(); }); });
    connect(picRemove, &QToolButton::clicked, this,
            [this] { modCommand::Run("frmEditHolidays.picRemove_Click", [this] { picRemove_Click(); }); });
}

void frmEditHolidays::Form_Load() {
    const AppCalendar& cal = appCalendar();
    busy_ = true;
    for (int32_t code = modHoliday::FirstHolidayCode; code <= modHoliday::LastHolidayCode; ++code) {
        lstBuiltIn->AddItem(modHoliday::HolidayName(code, false));
        // Row and bit are both code - 1: code 3 is row 2 and has the bit value 4. CheckedMask
        // relies on the same order.
        lstBuiltIn->setSelected(code - 1, (cal.HolidayFlag & (int32_t{1} << (code - 1))) != 0);
    }
    dates_.clear();
    if (cal.Holidays)
        for (long i = 1; i <= cal.Holidays->Count(); ++i) dates_.push_back(cal.Holidays->Item(i).ToDate());
    for (double d : dates_) lstCustom->AddItem(LongDateText(d));
    // The dialog opens with no current entry in either list, so changing the date at first alters
    // no holiday and only prepares one for ADD.
    lstBuiltIn->setListIndex(-1);
    lstCustom->setListIndex(-1);
    picRemove->setEnabled(false);
    SetPickerValue(dtpHolidayDate, modDate::Today());
    busy_ = false;
}

int32_t frmEditHolidays::CheckedMask() const {
    int32_t mask = 0;
    // Builds the mask from the check marks: rows 0 and 2 checked give 1 | 4 = 5. The second limit
    // ignores rows beyond the last holiday code.
    for (int i = 0; i < lstBuiltIn->ListCount() && i < modHoliday::LastHolidayCode; ++i)
        if (lstBuiltIn->Selected(i)) mask |= int32_t{1} << i;
    return mask;
}

// One list at a time has a current entry; clearing the other list's entry
// here does not run its click handling.
void frmEditHolidays::lstHolidays_Click(int Index) {
    if (busy_) return;
    // Clearing the other list and setting the picker could raise events that come back here or
    // into dtpHolidayDate_Change; the flag stops both.
    busy_ = true;
    if (Index == 0) {
        lstCustom->setListIndex(-1);
        picRemove->setEnabled(false);
    } else {
        lstBuiltIn->setListIndex(-1);
        const int k = lstCustom->ListIndex();
        picRemove->setEnabled(k >= 0);
        // Loads the chosen date into the picker. The index is valid only while dates_ and the rows
        // match one to one.
        if (k >= 0) SetPickerValue(dtpHolidayDate, dates_[static_cast<size_t>(k)]);
    }
    busy_ = false;
}

void frmEditHolidays::dtpHolidayDate_Change() {
    if (busy_) return;
    const int k = lstCustom->ListIndex();
    // A built-in holiday has no date to edit here, so without a custom row the change stays in the
    // picker.
    if (k < 0) return;
    // The time of day is dropped, so 45000.5 is kept as 45000.
    dates_[static_cast<size_t>(k)] = std::floor(PickerValue(dtpHolidayDate));
    lstCustom->setList(k, LongDateText(dates_[static_cast<size_t>(k)]));
}

void frmEditHolidays::picAdd_Click() {
    // Neither duplicates nor order are checked: the date goes at the end of both lists, which
    // keeps their indexes equal.
    dates_.push_back(std::floor(PickerValue(dtpHolidayDate)));
    lstCustom->AddItem(LongDateText(dates_.back()));
    busy_ = true;
    lstCustom->setListIndex(lstCustom->ListCount() - 1);
    busy_ = false;
    // Called after busy_ is cleared, since the handler does nothing while it is set. It clears the
    // built-in selection and enables REMOVE.
    lstHolidays_Click(1);
}

void frmEditHolidays::picRemove_Click() {
    const int k = lstCustom->ListIndex();
    if (k < 0) return;
    busy_ = true;
    // Date and row go together under the flag, so no handler sees the two lists with different
    // lengths.
    dates_.erase(dates_.begin() + k);
    lstCustom->RemoveItem(k);
    busy_ = false;
    const int n = lstCustom->ListCount();
    if (n > 0) {
        busy_ = true;
        // The next date moves up into the selection, or the new last one takes it: removing row 3
        // of four selects min(2, 3) = 2.
        lstCustom->setListIndex(std::min(n - 1, k));
        busy_ = false;
        lstHolidays_Click(1);
    } else {
        busy_ = true;
        // When the last custom date is gone, the selection moves to the first built-in holiday,
        // and the handler turns REMOVE off.
        lstBuiltIn->setListIndex(0);
        busy_ = false;
        lstHolidays_Click(0);
    }
}

// The mask and the dates are stored only when they changed; a holiday file
// that cannot be written is reported and the dialog stays open.
void frmEditHolidays::OK_Click() {
    AppCalendar& cal = appCalendar();
    auto list = std::make_shared<Collection>();
    // The dates are wrapped as date variants in a new collection, the form that the comparison,
    // the file writer and the calendar take.
    for (double d : dates_) list->Add(Variant::Date(d));
    if (!SameDates(cal.Holidays.get(), list.get())) {
        // This comes before the mask is looked at, so a failed write leaves both the calendar's
        // dates and its mask as they were.
        if (!modHoliday::WriteHolidayFile(*list, cal.HolidayFile)) {
            ui::prompts().MsgBox("The holiday file " + cal.HolidayFile + " could not be written.",
                                 ui::mb::Exclamation, "Edit Holidays");
            return;
        }
        cal.Holidays = list;
    }
    const int32_t mask = CheckedMask();
    if (mask != cal.HolidayFlag) {
        cal.HolidayFlag = mask;
        // The mask is stored as decimal text, so 5 is saved as "5".
        modRegistry::SaveRegSetting("", "Settings", "HolidayFlag", Variant(std::to_string(mask)));
    }
    ChartDialog::OK_Click();
}
