/*
 * Edits a copy of the program's curtailment events through a list box and three pickers. Row k of
 * the list always stands for item k + 1 of events_, so adding and removing must touch both.
 * Selecting a row loads its event into the pickers, and changing a picker writes straight into
 * that event and refreshes its row text. busy_ keeps changes made by the code itself from running
 * those handlers. The program's own list and file are touched only in OK_Click.
 */
#include "app/curtailment/frmEditCurtailments.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/core/AppCalendar.h"
#include "app/core/clsCurtailment.h"
#include "app/core/modCommand.h"
#include "app/core/modCurtailment.h"
#include "app/core/modDate.h"
#include "app/curtailment/CalendarLists.h"
#include "app/curtailment/EditorControls.h"
#include "app/curtailment/EditorText.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"

using namespace curtailment;

namespace {
// Times are fractions of a day, so 0.5 is 12:00 PM.
const double kNoon = 0.5;

// Maps a zero-based row to the one-based collection: row 0 is Item(1). An index of -1 or one past
// the end gives null. The pointer is borrowed from the list and must not be kept after the event
// is removed.
clsCurtailment* EventAt(const Collection& list, int index) {
    if (index < 0 || index >= list.Count()) return nullptr;
    return list.Item(index + 1).As<clsCurtailment>().get();
}
}  // namespace

frmEditCurtailments::frmEditCurtailments() : ChartDialog("frmEditCurtailments", "Edit Curtailments...") {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    lblCurtailments = Heading(this, "lblCurtailments", "LOAD CURTAILMENT EVENTS");
    picAdd = PictureButton(this, "picAdd", "ADD", "Add Date Block...");
    picRemove = PictureButton(this, "picRemove", "REMOVE", "Remove Date Block...");
    top->addWidget(lblCurtailments);
    top->addStretch();
    top->addWidget(picAdd);
    top->addWidget(picRemove);
    layout->addLayout(top);
    lstCurtailments = new ui::ListBox(this);
    lstCurtailments->setObjectName("lstCurtailments");
    layout->addWidget(lstCurtailments);
    auto* grid = new QGridLayout;
    // The date is shown in the long format of the user's locale, whereas the time pickers have a
    // fixed format.
    dtpCurtailmentDate =
        Picker(this, "dtpCurtailmentDate", QLocale().dateFormat(QLocale::LongFormat).toStdString().c_str());
    dtpCurtailmentTime[0] = Picker(this, "dtpCurtailmentTime0", "h:mm AP");
    dtpCurtailmentTime[1] = Picker(this, "dtpCurtailmentTime1", "h:mm AP");
    grid->addWidget(new QLabel("Curtailment Date:", this), 0, 0);
    grid->addWidget(dtpCurtailmentDate, 0, 1, 1, 3);
    grid->addWidget(new QLabel("Event Runs From:", this), 1, 0);
    grid->addWidget(dtpCurtailmentTime[0], 1, 1);
    grid->addWidget(new QLabel("to", this), 1, 2);
    grid->addWidget(dtpCurtailmentTime[1], 1, 3);
    layout->addLayout(grid);
    AddButtons(layout);

    connect(lstCurtailments, &ui::ListBox::Click, this, [this] {
        modCommand::Run("frmEditCurtailments.lstCurtailments_Click", [this] { lstCurtailments_Click(); });
    });
    connect(dtpCurtailmentDate, &QDateTimeEdit::dateTimeChanged, this, [this] {
        modCommand::Run("frmEditCurtailments.dtpCurtailmentDate_Change", [this] { dtpCurtailmentDate_Change(); });
    });
    for (int i = 0; i < 2; ++i) {
        // i is captured by value because the handler runs long after the loop has ended; it tells
        // the start picker (0) from the end picker (1).
        connect(dtpCurtailmentTime[i], &QDateTimeEdit::dateTimeChanged, this, [this, i] {
            modCommand::Run("frmEditCurtailments.dtpCurtailmentTime_Change",
                            [this, i] { dtpCurtailmentTime_Change(i); });
        });
    }
    connect(picAdd, &QToolButton::clicked, this,
            [this] { modCommand::Run("frmEditCurtailments.picAdd_Click", [this] { picAdd_Click(); }); });
    connect(picRemove, &QToolButton::clicked, this,
            [this] { modCommand::Run("frmEditCurtailments.picRemove_Click", [this] { picRemove_Click(); }); });
}

void frmEditCurtailments::Form_Load() {
    const CollectionRef& global = appCalendar().Curtailments;
    // A copy, so edits that are cancelled never reach the program's events. A null global list
    // starts an empty one.
    events_ = global ? CopyCurtailments(*global) : std::make_shared<Collection>();
    // Keeps lstCurtailments_Click from acting while the rows are still being filled.
    busy_ = true;
    lstCurtailments->Clear();
    for (long i = 1; i <= events_->Count(); ++i)
        lstCurtailments->AddItem(CurtailmentListText(*events_->Item(i).As<clsCurtailment>()));
    busy_ = false;
    if (lstCurtailments->ListCount() == 0) {
        // With no event to show, the pickers hold today and noon as the starting values for ADD.
        ShowPickers(modDate::Today(), kNoon, kNoon);
        picRemove->setEnabled(false);
    } else {
        lstCurtailments->setListIndex(0);
        lstCurtailments_Click();
    }
}

void frmEditCurtailments::ShowPickers(double date, double start, double end) {
    // Without the flag, setting the pickers would run their change handlers and write back into
    // the selected event. It is false on return, so a caller that needs it set must set it again.
    busy_ = true;
    SetPickerValue(dtpCurtailmentDate, date);
    SetPickerValue(dtpCurtailmentTime[0], start);
    SetPickerValue(dtpCurtailmentTime[1], end);
    busy_ = false;
}

void frmEditCurtailments::lstCurtailments_Click() {
    if (busy_) return;
    const int k = lstCurtailments->ListIndex();
    // Removing needs a current row; with none, the pickers keep their values.
    picRemove->setEnabled(k >= 0);
    if (clsCurtailment* e = EventAt(*events_, k)) ShowPickers(e->CurtailmentDate(), e->StartTime(), e->EndTime());
}

void frmEditCurtailments::dtpCurtailmentDate_Change() {
    if (busy_) return;
    const int k = lstCurtailments->ListIndex();
    clsCurtailment* e = EventAt(*events_, k);
    // With no row selected the new date stays in the picker only, where picAdd_Click picks it up.
    if (!e) return;
    e->CurtailmentDate(PickerValue(dtpCurtailmentDate));
    lstCurtailments->setList(k, CurtailmentListText(*e));
}

void frmEditCurtailments::dtpCurtailmentTime_Change(int Index) {
    if (busy_) return;
    const int k = lstCurtailments->ListIndex();
    clsCurtailment* e = EventAt(*events_, k);
    if (!e) return;
    const double t = PickerValue(dtpCurtailmentTime[Index]);
    // Only the time that changed is written; start and end are not compared here.
    if (Index == 0)
        e->StartTime(t);
    else
        e->EndTime(t);
    lstCurtailments->setList(k, CurtailmentListText(*e));
}

void frmEditCurtailments::picAdd_Click() {
    // The new event takes whatever the pickers show, so adding while a row is selected makes a
    // second event with the same values.
    auto e = std::make_shared<clsCurtailment>();
    e->CurtailmentDate(PickerValue(dtpCurtailmentDate));
    e->StartTime(PickerValue(dtpCurtailmentTime[0]));
    e->EndTime(PickerValue(dtpCurtailmentTime[1]));
    events_->Add(Variant(e));
    lstCurtailments->AddItem(CurtailmentListText(*e));
    // The new row is the last one. The handler is then called directly, so the pickers and the
    // REMOVE button are brought up to date for it.
    lstCurtailments->setListIndex(lstCurtailments->ListCount() - 1);
    lstCurtailments_Click();
}

void frmEditCurtailments::picRemove_Click() {
    const int k = lstCurtailments->ListIndex();
    if (k < 0 || k >= events_->Count()) return;
    // The collection is one-based, so row 2 is removed as item 3. It goes before the row does, and
    // busy_ holds off click handling while the row is taken out.
    events_->Remove(k + 1);
    busy_ = true;
    lstCurtailments->RemoveItem(k);
    busy_ = false;
    const int n = lstCurtailments->ListCount();
    if (n == 0) {
        lstCurtailments->setListIndex(-1);
        picRemove->setEnabled(false);
        ShowPickers(modDate::Today(), 0, 0);
        return;
    }
    // Selects the row that moved into the gap, or the new last one. Removing row 2 of three gives
    // min(1, 2) = 1; removing row 0 gives min(1, 0) = 0.
    lstCurtailments->setListIndex(std::min(n - 1, k));
    lstCurtailments_Click();
}

// The file is rewritten only when the list changed; a file that cannot be
// written is reported and the dialog stays open.
void frmEditCurtailments::OK_Click() {
    AppCalendar& cal = appCalendar();
    if (!SameCurtailments(cal.Curtailments.get(), events_.get())) {
        // The file is written before the program's list is replaced, so a failed write leaves that
        // list unchanged and the edits still in the dialog.
        if (!modCurtailment::WriteCurtailmentFile(*events_, cal.CurtailmentFile)) {
            ui::prompts().MsgBox("The curtailment file " + cal.CurtailmentFile + " could not be written.",
                                 ui::mb::Exclamation, "Edit Curtailments");
            return;
        }
        // The working collection itself becomes the program's list; it is not copied again.
        cal.Curtailments = events_;
    }
    ChartDialog::OK_Click();
}
