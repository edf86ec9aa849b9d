/*
 * Dialog that crops one or more profiles to a start and end time. setLoadshapes stores the set,
 * chooses a reference profile and fills both pickers; editing them or using a Pick menu changes
 * the times, and UpdateDateRange shows the resulting range for the reference. The OK button and
 * Crop both lead to run, which does the crop, passes new and changed profiles to the document and
 * unloads the form. Errors from several profiles wait in errors_ until Form_Unload shows them.
 */
#include "app/tools/frmToolCrop.h"

#include <QCheckBox>
#include <QCursor>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/charttools/ChartTools.h"
#include "app/core/modCommand.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "app/tools/ToolsFirstSetCommon.h"
#include "app/tools/ToolsSecondSet.h"
#include "app/tools/frmToolCropCalc.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/Prompts.h"

namespace {
// An entry's position is the pick method passed to crop::PickStartTime, and kEndItems follows the
// same numbering for crop::PickEndTime, so reordering either list changes what its items do.
const char* const kStartItems[] = {"Beginning of Profile",        "First Highlighted Data Point",
                                   "First Non-Missing Data Point", "First Non-Zero Data Point",
                                   "First Point of First Full Day", "First StartTime",
                                   "First Overlapping StartTime"};
const char* const kEndItems[] = {"End of Profile",           "Last Highlighted Data Point",
                                 "Last Non-Missing Data Point", "Last Non-Zero Data Point",
                                 "Last Point of Last Full Day", "Last EndTime",
                                 "Last Overlapping EndTime"};

QDateTimeEdit* picker(QWidget* parent, const char* name) {
    auto* d = new QDateTimeEdit(parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat("M/d/yyyy h:mm:ss AP");
    return d;
}
}  // namespace

frmToolCrop::frmToolCrop() {
    setObjectName("frmToolCrop");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    dtpStart = picker(this, "dtpStart");
    dtpEnd = picker(this, "dtpEnd");
    for (int i = 0; i < 2; ++i) {
        cmdPick[i] = new QPushButton("Pick...", this);
        cmdPick[i]->setObjectName(QString("cmdPick%1").arg(i));
        // The index is captured by value because the click comes after the loop has ended.
        connect(cmdPick[i], &QPushButton::clicked, this,
                [this, i] { modCommand::Run("frmToolCrop.cmdPick_Click", [&] { popup(i); }); });
    }
    grid->addWidget(new QLabel("Start Time:", this), 0, 0);
    grid->addWidget(dtpStart, 0, 1);
    grid->addWidget(cmdPick[0], 0, 2);
    grid->addWidget(new QLabel("End Time:", this), 1, 0);
    grid->addWidget(dtpEnd, 1, 1);
    grid->addWidget(cmdPick[1], 1, 2);
    grid->addWidget(new QLabel("Date Range:", this), 2, 0);
    lblDateRange = new QLabel(this);
    lblDateRange->setObjectName("lblDateRange");
    grid->addWidget(lblDateRange, 2, 1, 1, 2);
    layout->addLayout(grid);
    tools::secondset::AddDialogFoot(this, layout, "Save the results to new profile(s)", chkNewProfile, cmdOK, cmdCancel);
    for (auto* d : {dtpStart, dtpEnd})
        connect(d, &QDateTimeEdit::dateTimeChanged, this, [this] {
            // Skips the changes that setLoadshapes causes while it fills the pickers.
            if (!loading_) modCommand::Run("frmToolCrop.dtp_Change", [&] { UpdateDateRange(); });
        });
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        modCommand::Run("frmToolCrop.cmdOK_Click",
                        [&] { run(set_, 0, StartTime(), EndTime(), chkNewProfile->isChecked()); });
    });
    connect(cmdCancel, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmToolCrop.cmdCancel_Click", [&] { ui::Unload(this); }); });
}

// Empties the set, so setLoadshapes has to be called after the form is loaded.
void frmToolCrop::Form_Load() {
    setCaption("Crop Profile");
    set_ = ProfileSet();
    errors_.clear();
}

void frmToolCrop::Form_Unload(bool&) {
    tools::ShowErrorList(errors_, "Resampling Errors!");
    errors_.clear();
}

void frmToolCrop::setLoadshapes(const ProfileSet& Loadshapes) {
    set_ = Loadshapes;
    reference_ = modMain::SelectedProfile();
    if (!reference_ && !set_.Empty()) reference_ = set_.Item(1);
    // With at most one profile given, the set is rebuilt from the reference alone, so the selected
    // profile takes precedence over the one passed in.
    if (set_.Count() <= 1) {
        set_ = ProfileSet();
        if (reference_) tools::AddKeyed(set_, reference_);
    }
    if (!reference_) return;
    setCaption(set_.Count() < 2 ? "Crop Profile - [" + modLoadshape::ProfileLabel(*reference_, true) + "]"
                                : "Crop Profile - [" + std::to_string(set_.Count()) + " Profiles]");
    // For a live reference the choice is fixed: the result goes to a new profile, and the box is
    // ticked and locked.
    if (crop::IsLive(*reference_)) {
        chkNewProfile->setChecked(true);
        chkNewProfile->setEnabled(false);
    }
    loading_ = true;
    const double t1 = crop::PickStartTime(*reference_, set_, 5), t2 = crop::PickEndTime(*reference_, set_, 5);
    for (auto* d : {dtpStart, dtpEnd}) {
        // The limits go in before the values because a picker keeps its value within them. Moving
        // a limit can itself change the value, and loading_ keeps those signals quiet until the
        // single update at the end. Only dates are limited, so the time of day on the first and
        // last day stays free.
        d->setMinimumDate(charttools::ToQDateTime(oledate::DatePart(t1)).date());
        d->setMaximumDate(charttools::ToQDateTime(oledate::DatePart(t2)).date());
    }
    StartTime(t1);
    EndTime(t2);
    loading_ = false;
    UpdateDateRange();
}

double frmToolCrop::StartTime() const { return charttools::FromQDateTime(dtpStart->dateTime()); }
double frmToolCrop::EndTime() const { return charttools::FromQDateTime(dtpEnd->dateTime()); }
void frmToolCrop::StartTime(double value) {
    dtpStart->setDateTime(charttools::ToQDateTime(value));
    // Needed when the value equals the one already shown, as the picker then sends no change
    // signal.
    UpdateDateRange();
}
void frmToolCrop::EndTime(double value) {
    dtpEnd->setDateTime(charttools::ToQDateTime(value));
    UpdateDateRange();
}

void frmToolCrop::UpdateDateRange() {
    if (!reference_ || loading_) return;
    lblDateRange->setText(QString::fromStdString(crop::DateRangeText(*reference_, StartTime(), EndTime())));
}

bool frmToolCrop::PickEnabled(int32_t method) const {
    // Methods 0 to 4 need exactly one profile, 5 and 6 more than one; with an empty set no item is
    // enabled.
    return method <= 4 ? set_.Count() == 1 : set_.Count() > 1;
}

void frmToolCrop::PickStart(int32_t method) {
    if (reference_) StartTime(crop::PickStartTime(*reference_, set_, method));
}
void frmToolCrop::PickEnd(int32_t method) {
    if (reference_) EndTime(crop::PickEndTime(*reference_, set_, method));
}

void frmToolCrop::popup(int index) {
    QMenu menu(this);
    for (int32_t i = 0; i < 7; ++i) {
        QAction* a = menu.addAction(index == 0 ? kStartItems[i] : kEndItems[i]);
        a->setEnabled(PickEnabled(i));
        connect(a, &QAction::triggered, this, [this, index, i] {
            modCommand::Run("frmToolCrop.mnuPick_Click", [&] { index == 0 ? PickStart(i) : PickEnd(i); });
        });
    }
    // Blocks until the menu closes, so the menu on the stack is still there when a chosen action
    // fires.
    menu.exec(QCursor::pos());
}

void frmToolCrop::Crop(const ProfileSet& Loadshapes, int32_t CropMethod, double StartTime, double EndTime) {
    bool newProfiles = chkNewProfile->isChecked();
    // Asks only when profiles are passed while the dialog is not visible, as its check box cannot
    // be seen then; otherwise the box decides. Answering No crops in place, and Cancel unloads the
    // form with nothing cropped.
    if (!Loadshapes.Empty() && !isVisible()) {
        const int answer = ui::prompts().MsgBox("Save the results to new profiles?", ui::mb::YesNoCancel, "Crop");
        if (answer == ui::mb::Cancel) {
            ui::Unload(this);
            return;
        }
        newProfiles = answer == ui::mb::Yes;
    }
    run(Loadshapes, CropMethod, StartTime, EndTime, newProfiles);
}

void frmToolCrop::run(const ProfileSet& set, int32_t method, double start, double end, bool newProfiles) {
    if (set.Empty()) {
        ui::Unload(this);
        return;
    }
    crop::Outcome out;
    {
        // The inner block ends the progress scope before any message box appears.
        modMain::ProgressScope progress(this);
        out = crop::CropSet(set, method, start, end, newProfiles);
    }
    if (out.cancelled) return;  // the dialog stays open
    if (set.Count() == 1 && out.failed == 1) {
        ui::prompts().MsgBox(out.lastError, ui::mb::OKOnly, out.lastSource);
    } else {
        // Has to be stored before the ui::Unload below, because Form_Unload is what shows it.
        errors_ = out.errors;
    }
    if (!out.added.Empty()) modMain::AddProfiles(out.added);
    if (!out.changed.Empty()) modMain::BroadcastUpdateData(out.changed, nullptr, true);
    ui::Unload(this);
}
