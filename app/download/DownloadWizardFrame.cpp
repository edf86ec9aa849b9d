/*
 * Builds the step-by-step window that download wizards derive from, the group box that picks their
 * date range, and a few message and widget helpers. A derived wizard adds its pages first, because
 * the page list that ShowDownload asks for holds indexes into the page stack. Next then checks the
 * current page with StepValid and moves on, and on the last step it calls RunDownload. Three flags
 * tie the buttons to the running download: downloading_ marks that it runs, stopRequested_ asks it
 * to end early but keep what arrived, and cancelled_ says the user gave up the wizard. SetStep is
 * the one place that puts buttons, caption and page back in line with step_.
 */
#include "app/download/DownloadWizardFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "app/download/DateRange.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modNumeric.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/QtDate.h"
#include "platform/ui/TreeView.h"

// ---------------------------------------------------------------- date range

DateRangeFrame::DateRangeFrame(const std::string& firstCaption, LiveRule rule, QWidget* parent)
    : QGroupBox("Date Range", parent), rule_(rule) {
    setObjectName("fraDownloadDates");
    auto* g = new QGridLayout(this);
    const char* captions[5] = {"", "Download the last", "Download the month to date.", "Download the year to date.",
                               "Download data for the following range of dates:"};
    // The five buttons share this group box as parent, so Qt makes them exclusive even though
    // button 1 sits in a nested layout. None is checked until the end of the constructor; an
    // earlier check would run applyEnabling on widgets that do not exist yet.
    for (int i = 0; i < 5; ++i) {
        optDateRange[i] = new QRadioButton(i == 0 ? QString::fromStdString(firstCaption) : captions[i], this);
        optDateRange[i]->setObjectName(QString("optDateRange_%1").arg(i));
        // A change of choice toggles two buttons, the old one off and the new one on; reacting to
        // the one going on recomputes the states once.
        connect(optDateRange[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on) applyEnabling();
        });
    }
    updnDateRangeDays = new QSpinBox(this);
    updnDateRangeDays->setObjectName("updnDateRangeDays");
    updnDateRangeDays->setRange(1, 365);
    updnDateRangeDays->setValue(30);
    auto* days = new QHBoxLayout;
    days->addWidget(optDateRange[1]);
    days->addWidget(updnDateRangeDays);
    days->addWidget(new QLabel("days.", this));
    days->addStretch(1);
    dtpStartDate = new QDateEdit(this);
    dtpStartDate->setObjectName("dtpStartDate");
    dtpEndDate = new QDateEdit(this);
    dtpEndDate->setObjectName("dtpEndDate");
    for (QDateEdit* d : {dtpStartDate, dtpEndDate}) {
        d->setCalendarPopup(true);
        d->setMinimumDate(QDate(1601, 1, 1));
        d->setMaximumDate(QDate(9999, 12, 31));
    }
    const double today = modDate::Today();
    setPickerStart(modDate::DateAddEx("yyyy", -1, today));
    setPickerEnd(today);
    // The end date can decide whether the "live" box is enabled, so a new date must re-run
    // applyEnabling. Connecting after the first dates are set keeps that from happening before
    // chkIsRefreshable is created below.
    connect(dtpEndDate, &QDateEdit::dateChanged, this, [this] { applyEnabling(); });
    auto* dates = new QHBoxLayout;
    dates->addSpacing(20);
    dates->addWidget(dtpStartDate);
    dates->addWidget(new QLabel("thru", this));
    dates->addWidget(dtpEndDate);
    dates->addStretch(1);
    chkIsRefreshable = new QCheckBox("Keep the data \"live,\" allowing it to be refreshed.", this);
    chkIsRefreshable->setObjectName("chkIsRefreshable");
    chkIsRefreshable->setChecked(true);
    g->addWidget(optDateRange[0], 0, 0);
    g->addLayout(days, 1, 0);
    g->addWidget(optDateRange[2], 2, 0);
    g->addWidget(optDateRange[3], 3, 0);
    g->addWidget(optDateRange[4], 4, 0);
    g->addLayout(dates, 5, 0);
    g->addWidget(chkIsRefreshable, 6, 0);
    optDateRange[0]->setChecked(true);
    applyEnabling();
}

// Derives the enabled state of the inputs from the chosen method. Under AnyButDates the "live" box
// is off just for fixed dates; under EndIsToday it depends on the computed end of the range.
// Disabling the box does not clear its check, so the user's choice comes back when the box is
// enabled again.
void DateRangeFrame::applyEnabling() {
    const int m = DateRangeMethod();
    updnDateRangeDays->setEnabled(m == dlrange::method::LastDays);
    dtpStartDate->setEnabled(m == dlrange::method::Dates);
    dtpEndDate->setEnabled(m == dlrange::method::Dates);
    chkIsRefreshable->setEnabled(rule_ == LiveRule::AnyButDates ? m != dlrange::method::Dates
                                                                : EndDate() == modDate::Today());
}

int32_t DateRangeFrame::DateRangeDays() const { return updnDateRangeDays->value(); }

// The limits are read from the spin box, so its setRange call is the one place to change them.
// With 1 to 365, a value of 400 becomes 365 and 0 becomes 1.
void DateRangeFrame::setDateRangeDays(int32_t days) {
    updnDateRangeDays->setValue(
        modNumeric::ClampLong(days, updnDateRangeDays->minimum(), updnDateRangeDays->maximum()));
}

int32_t DateRangeFrame::DateRangeMethod() const {
    for (int i = 0; i < 5; ++i)
        if (optDateRange[i]->isChecked()) return i;
    return 0;
}

// With clamp, 7 selects choice 4 and -3 selects choice 0; without it, both return early and the
// present choice stands.
void DateRangeFrame::setDateRangeMethod(int32_t m, bool clamp) {
    if (!clamp && (m < 0 || m > 4)) return;
    m = modNumeric::ClampLong(m, 0, 4);
    optDateRange[m]->setChecked(true);
    // Choosing the button that is already checked emits no toggled signal, so the states are
    // refreshed here as well.
    applyEnabling();
}

// The pickers hand over a date with a time; floor cuts it to the whole day number, so that dates
// compare as days.
double DateRangeFrame::PickerStart() const { return std::floor(ui::FromQDateTime(dtpStartDate->dateTime())); }
double DateRangeFrame::PickerEnd() const { return std::floor(ui::FromQDateTime(dtpEndDate->dateTime())); }
void DateRangeFrame::setPickerStart(double d) { dtpStartDate->setDate(ui::ToQDateTime(d).date()); }
void DateRangeFrame::setPickerEnd(double d) { dtpEndDate->setDate(ui::ToQDateTime(d).date()); }

// Nothing is cached: the range is worked out again on each call from the widgets and the current
// day. A frame left open past midnight therefore answers for the new day.
double DateRangeFrame::StartDate() const {
    return dlrange::RangeOf(DateRangeMethod(), DateRangeDays(), PickerStart(), PickerEnd(), modDate::Today()).start;
}

double DateRangeFrame::EndDate() const {
    return dlrange::RangeOf(DateRangeMethod(), DateRangeDays(), PickerStart(), PickerEnd(), modDate::Today()).end;
}

// A box that is checked but disabled counts as not refreshable. Qt also reports it as disabled
// while a parent widget is disabled.
bool DateRangeFrame::IsRefreshable() const { return chkIsRefreshable->isChecked() && chkIsRefreshable->isEnabled(); }
void DateRangeFrame::setIsRefreshable(bool on) { chkIsRefreshable->setChecked(on); }

// The rows read and write the widgets through lambdas holding this, so the frame must outlive any
// use of the table. IsRefreshable is read through its getter, so a checked but disabled box is
// given to the table as false.
void DateRangeFrame::AddSettingRows(settingstable::Table& t, int32_t defaultMethod, bool clampMethod) {
    t.Int("DateRangeDays", 30, 1, 365, [this] { return DateRangeDays(); },
          [this](int32_t v) { setDateRangeDays(v); });
    // Without clamping the bounds are opened to the whole int32 range, so that an odd value
    // reaches setDateRangeMethod and is ignored there instead of being turned into a valid choice.
    t.Int("DateRangeMethod", defaultMethod, clampMethod ? 0 : INT32_MIN, clampMethod ? 4 : INT32_MAX,
          [this] { return DateRangeMethod(); }, [this, clampMethod](int32_t v) { setDateRangeMethod(v, clampMethod); });
    // The inner lambdas copy start and fallback, since they may be called after dateRow and this
    // function have returned. The fallback is fixed when the row is added, not when a setting is
    // read.
    auto dateRow = [&](const char* key, double fallback, bool start) {
        t.Text(
            key, oledate::IsoDate(fallback),
            [this, start] { return oledate::IsoDate(start ? PickerStart() : PickerEnd()); },
            [this, start, fallback](const std::string& s) {
                double d = 0;
                // Text that does not read as a date gives the row's fallback, so the picker gets a
                // date either way. The floor below then drops any time of day.
                if (!modDate::ReadStoredDate(s, d, modDate::BadIsoDate::Fails)) d = fallback;
                d = std::floor(d);
                if (start)
                    setPickerStart(d);
                else
                    setPickerEnd(d);
            });
    };
    const double today = modDate::Today();
    dateRow("StartDate", modDate::DateAddEx("yyyy", -1, today), true);
    dateRow("EndDate", today, false);
    t.Bool("IsRefreshable", false, [this] { return IsRefreshable(); }, [this](bool v) { setIsRefreshable(v); });
}

// ---------------------------------------------------------------- the frame

DLWizard::DLWizard(const std::string& formName, std::string wizardName, std::string sourceName,
                   std::string captionWord)
    : wizardName_(std::move(wizardName)), sourceName_(std::move(sourceName)), captionWord_(std::move(captionWord)) {
    setObjectName(QString::fromStdString(formName));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(442, 298);
    setCaption(wizardName_ + " " + captionWord_ + " - Step 1 of 1");
    auto* outer = new QVBoxLayout(this);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);
    auto* buttons = new QHBoxLayout;
    lblStatus = new QLabel("Status information will appear here...", this);
    lblStatus->setObjectName("lblStatus");
    buttons->addWidget(lblStatus, 1);
    buttons->addStretch(0);  // keeps the buttons their size when the status line is hidden
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdBack = new QPushButton("< Back", this);
    cmdBack->setObjectName("cmdBack");
    cmdBack->setEnabled(false);
    cmdNext = new QPushButton("Next >", this);
    cmdNext->setObjectName("cmdNext");
    cmdNext->setDefault(true);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdBack);
    buttons->addWidget(cmdNext);
    outer->addLayout(buttons);
    // Back on the first step asks for position -1, which SetStep turns into 0.
    connect(cmdBack, &QPushButton::clicked, this,
            [this] { modCommand::Run(Name() + ".cmdBack_Click", [this] { SetStep(step_ - 1); }); });
    connect(cmdNext, &QPushButton::clicked, this,
            [this] { modCommand::Run(Name() + ".cmdNext_Click", [this] { NextAction(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        modCommand::Run(Name() + ".cmdCancel_Click", [this] {
            // The request in progress is aborted first, in both cases below. Outside a download
            // the wizard then counts as cancelled and hides.
            if (abort_) abort_();
            if (downloading_) {
                // cancelled_ stays false here, which is how NextAction tells a stopped download
                // from an abandoned wizard and reports what was kept. The window stays up until
                // RunDownload returns.
                stopRequested_ = true;  // the download ends; nothing more is asked for
                cmdCancel->setEnabled(false);
                return;
            }
            cancelled_ = true;
            Hide();
        });
    });
}

// The returned index is the page's number in PageList and StepValid. Pages are numbered from 0 in
// the order they are added, so changing the order of the calls renumbers them.
int DLWizard::AddPage(QWidget* page) { return stack_->addWidget(page); }

// An empty list becomes the single page 0, because CurrentPage indexes the list without a check
// and StepCount must be at least 1. The position goes back to 0 since the old one may lie beyond
// the new list; call SetStep afterwards to show the page.
void DLWizard::SetPages(const std::vector<int>& pages) {
    pages_ = pages.empty() ? std::vector<int>{0} : pages;
    step_ = 0;
}

// With pages {0, 2}, position 5 is clamped to step 1: page 2 is shown, Next reads "Download" and
// the caption ends in "Step 2 of 2". It also re-enables Next and Cancel, so calling it for the
// present step restores the buttons after a request or a download.
void DLWizard::SetStep(int position) {
    const int last = StepCount() - 1;
    step_ = position < 0 ? 0 : position > last ? last : position;
    const bool onLast = step_ == last;
    cmdNext->setText(onLast ? "Download" : "Next >");
    cmdBack->setEnabled(onLast || step_ > 0);
    cmdNext->setEnabled(true);
    cmdCancel->setEnabled(true);
    setCaption(wizardName_ + " " + captionWord_ + " - Step " + std::to_string(step_ + 1) + " of " +
               std::to_string(StepCount()));
    const int page = CurrentPage();
    // A page number outside the stack leaves the page shown before in place.
    if (page >= 0 && page < stack_->count()) stack_->setCurrentIndex(page);
}

// The page list is asked for on each showing, so a derived wizard can vary its steps between
// calls.
void DLWizard::ShowDownload() {
    stopRequested_ = false;
    SetPages(PageList());
    SetStep(0);
    try {
        Show(1);
    } catch (...) {
        // An error must not leave the window on the screen, so it is hidden before the exception
        // goes on to the caller.
        if (isVisible()) Hide();
        throw;
    }
    if (isVisible()) Hide();
}

// Refusing the unload keeps the form and its widgets in existence, so the caller can still read
// them after the modal Show ends. Other kinds of unload, and a close box used outside a modal
// show, go through unhindered.
void DLWizard::Form_QueryUnload(bool& cancel, int unloadMode) {
    if (unloadMode != ui::unloadmode::FormControlMenu || !IsModalShown()) return;
    cancel = true;
    Cancel();
}

// Unlike the Cancel button, this sets cancelled_ even while a download runs, so NextAction shows
// no message about the stop, and it hides the window at once.
void DLWizard::Cancel() {
    // A download or refresh running in this wizard asks for nothing more.
    stopRequested_ = true;
    if (abort_) abort_();
    cancelled_ = true;
    if (isVisible()) Hide();
}

void DLWizard::NextAction() {
    // Events are handled while a download runs, so this could be entered again; the guard keeps a
    // second download from starting inside the first.
    if (downloading_) return;
    if (!StepValid(CurrentPage())) return;
    if (step_ == StepCount() - 1) {
        cmdNext->setEnabled(false);
        cmdBack->setEnabled(false);
        downloading_ = true;
        stopRequested_ = false;
        // Its destructor does the clean-up on a normal return and also when RunDownload throws.
        // Without it an error would leave downloading_ set and Next dead, and listeners would
        // never hear that the download is over.
        struct Over {
            DLWizard& w;
            ~Over() {
                w.downloading_ = false;
                w.SetStep(w.step_);  // the buttons as the page has them
                if (w.isVisible()) w.Hide();
                emit w.downloadRunning(false);
            }
        } over{*this};
        // A modal window would keep the main window's Exit out of reach while
        // the download runs. Modality takes effect only on a show; the hide
        // ends the modal Show once the download is over, which hides the
        // wizard anyway.
        if (IsModalShown() && isVisible()) {
            hide();
            setWindowModality(Qt::NonModal);
            show();
        }
        emit downloadRunning(true);
        // Lets the window just shown again be painted and pending events be handled before the
        // download starts, while clicks and keys wait.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        RunDownload();
        // Stopped by its own Cancel: say where. Cancelled from outside (the
        // main window's Exit): nothing to tell, the program ends.
        if (stopRequested_ && !cancelled_)
            ui::prompts().MsgBox(dlwizard::StoppedText(loadshapes_), ui::mb::OKOnly | ui::mb::Information);
        // The object over is destroyed here, after any message box was answered, so the wizard
        // stays visible and marked as downloading behind that message.
        return;
    }
    SetStep(step_ + 1);
}

// The present text goes in along with the state, so the new text may depend on the old one.
void DLWizard::StateChanged(int state) {
    lblStatus->setText(QString::fromStdString(dlrange::StatusText(state, lblStatus->text().toStdString())));
}

// A request sets its abort function when it starts and passes null when it ends. Outside a
// download the null call restores the buttons through SetStep; during one, Next and Back stay
// disabled until NextAction finishes.
void DLWizard::SetAbort(std::function<void()> abort) {
    abort_ = std::move(abort);
    if (abort_) {
        cmdNext->setEnabled(false);
        cmdBack->setEnabled(false);
    } else if (!downloading_) {
        SetStep(step_);  // between the requests of a download only Cancel works
    }
}

// The page becomes the heading's parent and so owns it. Filling loginUser_ and loginPassword_ is
// what makes Username, Password and the focus handling in Activated work; a wizard without this
// page leaves them null.
void DLWizard::AddLoginPage(QLabel* heading, const QIcon& left, const QIcon* right) {
    auto* page = new QWidget(this);
    auto* g = new QGridLayout(page);
    heading->setParent(page);
    auto* picture = new QLabel(page);
    picture->setPixmap(left.pixmap(32, 32));
    g->addWidget(picture, 0, 0);
    g->addWidget(heading, 0, 1, 1, 2);
    if (right) {
        auto* picture2 = new QLabel(page);
        picture2->setPixmap(right->pixmap(32, 32));
        g->addWidget(picture2, 0, 3);
    }
    loginUser_ = new QLineEdit(page);
    loginUser_->setObjectName("txtUserName");
    loginPassword_ = new QLineEdit(page);
    loginPassword_->setObjectName("txtPassword");
    loginPassword_->setEchoMode(QLineEdit::Password);
    g->addWidget(new QLabel("Username:", page), 1, 1);
    g->addWidget(loginUser_, 1, 2);
    g->addWidget(new QLabel("Password:", page), 2, 1);
    g->addWidget(loginPassword_, 2, 2);
    g->setRowStretch(3, 1);
    AddPage(page);
    SelectAllOnFocus(loginUser_);
    SelectAllOnFocus(loginPassword_);
}

// The tree is returned but the page index is not, so the page's number follows from how many pages
// were added before it. The same holds for AddLoginPage and AddChannelDatesPage.
ui::TreeView* DLWizard::AddTreePage(const std::string& instructions, const std::string& labelName,
                                    ui::ImageList* images) {
    auto* page = new QWidget(this);
    auto* l = new QVBoxLayout(page);
    auto* lbl = new QLabel(QString::fromStdString(instructions), page);
    lbl->setObjectName(QString::fromStdString(labelName));
    lbl->setWordWrap(true);
    auto* tree = new ui::TreeView(page);
    tree->setObjectName("treeProfiles");
    tree->setImageList(images);
    tree->setCheckboxes(true);
    l->addWidget(lbl);
    l->addWidget(tree, 1);
    AddPage(page);
    return tree;
}

std::string DLWizard::Username() const {
    return loginUser_ ? vbstr::Trim(loginUser_->text().toStdString()) : std::string();
}

std::string DLWizard::Password() const {
    return loginPassword_ ? vbstr::Trim(loginPassword_->text().toStdString()) : std::string();
}

QVBoxLayout* DLWizard::AddChannelDatesPage(DateRangeFrame*& frame) {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    frame = new DateRangeFrame("Download the entire dataset for each selected channel.",
                               DateRangeFrame::LiveRule::AnyButDates, page);
    layout->addWidget(frame, 1);
    AddPage(page);
    return layout;
}

void DLWizard::SelectAllOnFocus(QWidget* box) {
    if (box) box->installEventFilter(this);
}

bool DLWizard::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusIn) {
        // Selecting waits for the next turn of the event loop, because the mouse press that gave
        // the focus goes on to place the cursor and would undo the selection. Passing the box as
        // context drops the timer if the box is destroyed first.
        if (auto* box = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, box, [box] { box->selectAll(); });
        else if (auto* text = qobject_cast<QPlainTextEdit*>(watched))
            QTimer::singleShot(0, text, [text] { text->selectAll(); });
    }
    return ui::Form::eventFilter(watched, e);
}

// This also runs when NextAction hides the window and shows it again without modality, so the
// status line is emptied and the focus set at the start of such a download too.
void DLWizard::showEvent(QShowEvent* e) {
    ui::Form::showEvent(e);
    Activated();
}

void DLWizard::Activated() {
    // A wizard without login boxes keeps its status text and focus as they are.
    if (!loginUser_) return;
    lblStatus->clear();
    if (!loginUser_->text().trimmed().isEmpty() && loginPassword_)
        loginPassword_->setFocus();
    else
        loginUser_->setFocus();
}

namespace dlwizard {
std::string StoppedText(const ProfileSet& delivered) {
    // Must come first: items count from 1, so Item(Count()) below needs at least one profile.
    if (delivered.Empty()) return "The download was cancelled before any data arrived.";
    const clsLoadshape& last = *delivered.Item(delivered.Count());
    return "The download was cancelled. The last data delivered: \"" + last.Title1 + "\" through " +
           modFormatting::FormatDateTimeText(Variant::Date(last.EndDate()), 2) + " (" +
           std::to_string(delivered.Count()) + " profile(s) kept).";
}

// Walks the tree with its own list of pending keys instead of recursion. The state is read once at
// the start, and the node itself is not changed; on a node without children nothing happens.
void CheckBranch(ui::TreeView* tree, const std::string& key) {
    const bool on = tree->Checked(key);
    std::vector<std::string> pending = tree->Children(key);
    while (!pending.empty()) {
        const std::string k = pending.back();
        pending.pop_back();
        tree->setChecked(k, on);
        for (const std::string& c : tree->Children(k)) pending.push_back(c);
    }
}

void Warn(const std::string& text, const std::string& title) {
    ui::prompts().MsgBox(text, ui::mb::OKOnly | ui::mb::Exclamation, title);
}

// The label is created without a parent, so it belongs to the caller until AddLoginPage puts it on
// a page.
QLabel* LoginHeading(const QString& text) {
    auto* heading = new QLabel(text);
    heading->setObjectName("lblMain_0");
    QFont f("Arial");
    f.setPointSizeF(14.25);
    f.setBold(true);
    f.setItalic(true);
    heading->setFont(f);
    heading->setStyleSheet("color: #000080");
    heading->setAlignment(Qt::AlignCenter);
    return heading;
}

// The buttons belong to parent, but the returned row has no parent yet; the caller has to add it
// to a layout.
QHBoxLayout* OkCancelRow(QWidget* parent, QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton("OK", parent);
    ok->setObjectName("cmdOK");
    ok->setDefault(true);
    cancel = new QPushButton("Cancel", parent);
    cancel->setObjectName("cmdCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    return buttons;
}

// One verdict is acted on per call, so at most one message appears. A range that is too long is
// the only case the user can overrule: Yes gives true and the download goes on.
bool CheckRange(const dlrange::Range& r) {
    switch (dlrange::Check(r, modDate::Today())) {
    case dlrange::Verdict::Future: Warn(dlrange::FutureText); return false;
    case dlrange::Verdict::StartAfterEnd: Warn(dlrange::OrderText); return false;
    case dlrange::Verdict::TooLong:
        return ui::prompts().MsgBox(dlrange::TooLongText, ui::mb::YesNo | ui::mb::Question) == ui::mb::Yes;
    case dlrange::Verdict::Ok: break;
    }
    return true;
}
}  // namespace dlwizard
