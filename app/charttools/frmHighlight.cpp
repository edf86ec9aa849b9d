/*
 * Lets the user choose which samples of a set of profiles count as active, and shows the choice
 * those profiles share. An edit goes to the settings of the target profiles, readTargets redraws
 * the controls from them, and tmrUpdate starts; when it fires, RefreshHighlighting recomputes the
 * flags of the modified profiles and broadcasts the result. Redrawing can raise the same control
 * events as a user does, so updatingControls_ is set meanwhile and handlers test it before writing
 * to a profile. highlightPending_ marks an edit not yet refreshed and stops a refresh under way.
 * The static methods at the end use none of this state.
 */
#include "app/charttools/frmHighlight.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <utility>

#include "app/chart/KeyIcons.h"
#include "app/charttools/CellGrid.h"
#include "app/charttools/ChartTools.h"
#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modInterval.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Toolbar.h"

namespace {

using charttools::FromQDateTime;
using charttools::ToQDateTime;

// Midnight is paired with the chosen day, so the result is a whole day number without a time of
// day.
double pickerDate(const QDateEdit* d) { return FromQDateTime(QDateTime(d->date(), QTime(0, 0))); }
// The time of day in the date is dropped here, so a picker set from a sample's time and read back
// gives that day's midnight.
void setPicker(QDateEdit* d, double date) { d->setDate(ToQDateTime(date).date()); }

// The order is fixed: the list index is stored unchanged as a profile's HighlightInterval, and the
// code below tests 7 (Entire Profile) and 8 (Date Range) by number.
const char* kIntervals[] = {"By Day",  "By Week",     "By Calendar Month", "By Billing Month", "By Season",
                            "By Quarter", "By Year", "Entire Profile",    "Date Range"};

// A caption that acts as the button beside it: a left click on it, while it
// is enabled, runs the action.
class CaptionClick : public QObject {
public:
    // The caption is the QObject parent, so it deletes this filter; that is why the caller can
    // drop the pointer that new returns.
    CaptionClick(QLabel* caption, std::function<void()> action) : QObject(caption), action_(std::move(action)) {
        caption->setCursor(Qt::PointingHandCursor);
        caption->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* w = static_cast<QWidget*>(watched);
        // The enabled state is tested here, so a disabled caption runs nothing even if a release
        // event reaches it.
        if (e->type() != QEvent::MouseButtonRelease || !w->isEnabled()) return false;
        auto* me = static_cast<QMouseEvent*>(e);
        // A release outside the caption does not count, so a user can press, slide off and let go
        // to cancel.
        if (me->button() != Qt::LeftButton || !w->rect().contains(me->position().toPoint())) return false;
        action_();
        return true;
    }

private:
    std::function<void()> action_;
};

// A flag of 0 means an active sample; other values mean inactive. restrict below writes -1 for
// inactive.
bool anyInactive(const clsLoadshape& p) {
    for (int16_t f : p.InactiveFlags())
        if (f != 0) return true;
    return false;
}

}  // namespace

// Builds the controls first and connects their signals last, so filling the lists and grids here
// does not reach the handlers.
frmHighlight::frmHighlight() {
    setObjectName("frmHighlight");
    setCaption("Highlight");
    // The pane scrolls rather than asking the main window for more height than
    // it has: a dock taller than its room is laid over the status bar.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName("scrHighlight");
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroller);
    auto* content = new QWidget(scroller);
    scroller->setWidget(content);
    auto* layout = new QVBoxLayout(content);

    auto* top = new QHBoxLayout;
    tbToolbar0 = new ui::Toolbar(this);
    tbToolbar0->setObjectName("tbToolbar0");
    tbToolbar0->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tbToolbar0->AddButton("HIGHLIGHTALL", "All", ui::tbstyle::ButtonGroup, "Highlight All Profiles");
    tbToolbar0->AddButton("HIGHLIGHTSELECTED", "Selected", ui::tbstyle::ButtonGroup, "Highlight Selected Profiles");
    tbToolbar0->AddButton("HIGHLIGHTREMOVE", "X", ui::tbstyle::Default, "Remove Highlighting");
    elaHighlightRemove = new QLabel("Remove Highlighting", this);
    elaHighlightRemove->setObjectName("elaHighlightRemove");
    new CaptionClick(elaHighlightRemove, [this] {
        modCommand::Run("frmHighlight.tbToolbar_ButtonClick", [this] { tbToolbar_ButtonClick("HIGHLIGHTREMOVE"); });
    });
    // The buttons keep their room; the caption gives way first.
    tbToolbar0->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // With a minimum of one pixel, the layout can shrink the caption almost to nothing in a narrow
    // pane.
    elaHighlightRemove->setMinimumWidth(1);
    top->addWidget(tbToolbar0);
    top->addWidget(elaHighlightRemove);
    top->addStretch();
    layout->addLayout(top);
    lblHighlighted = new QLabel("Some samples are inactive.", this);
    lblHighlighted->setObjectName("lblHighlighted");
    lblHighlighted->setVisible(false);
    layout->addWidget(lblHighlighted);

    auto* range = new QGroupBox("Date Range:", this);
    range->setObjectName("elaHighlight0");
    auto* rangeLayout = new QVBoxLayout(range);
    cboHighlightInterval = new ui::ComboBox(range);
    cboHighlightInterval->setObjectName("cboHighlightInterval");
    for (const char* t : kIntervals) cboHighlightInterval->AddItem(t);
    rangeLayout->addWidget(cboHighlightInterval);
    // strip_ (previous, window label, next) and elaDates (two pickers) sit in the same group box;
    // bringToFront shows one and hides the other.
    strip_ = new QWidget(range);
    auto* stripLayout = new QHBoxLayout(strip_);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    tbToolbar1 = new ui::Toolbar(strip_);
    tbToolbar1->setObjectName("tbToolbar1");
    tbToolbar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tbToolbar1->AddButton("PREV", "<", ui::tbstyle::Default, "Previous");
    txtIntervalDate = new QLineEdit(strip_);
    txtIntervalDate->setObjectName("txtIntervalDate");
    txtIntervalDate->setReadOnly(true);
    // NEXT has a toolbar of its own so that the text box can stand between the two arrows. There
    // is no member for it: readTargets finds it by the object name set here.
    auto* nextBar = new ui::Toolbar(strip_);
    nextBar->setObjectName("tbToolbar1Next");
    nextBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    nextBar->AddButton("NEXT", ">", ui::tbstyle::Default, "Next");
    for (ui::Toolbar* bar : {tbToolbar0, tbToolbar1, nextBar}) keyicons::ShowKeyImages(*bar);
    stripLayout->addWidget(tbToolbar1);
    stripLayout->addWidget(txtIntervalDate, 1);
    stripLayout->addWidget(nextBar);
    rangeLayout->addWidget(strip_);
    elaDates = new QWidget(range);
    elaDates->setObjectName("elaDates");
    auto* datesLayout = new QHBoxLayout(elaDates);
    datesLayout->setContentsMargins(0, 0, 0, 0);
    dtpStartDate = new QDateEdit(elaDates);
    dtpStartDate->setObjectName("dtpStartDate");
    dtpStartDate->setCalendarPopup(true);
    dtpEndDate = new QDateEdit(elaDates);
    dtpEndDate->setObjectName("dtpEndDate");
    dtpEndDate->setCalendarPopup(true);
    dtpEndDate->setToolTip("thru");
    // At their least date the pickers read empty: no profile to show.
    for (QDateEdit* d : {dtpStartDate, dtpEndDate}) d->setSpecialValueText(" ");
    datesLayout->addWidget(dtpStartDate);
    datesLayout->addWidget(dtpEndDate);
    rangeLayout->addWidget(elaDates);
    layout->addWidget(range);

    auto* days = new QGroupBox("Days of the Week:", this);
    days->setObjectName("elaHighlight1");
    auto* daysLayout = new QVBoxLayout(days);
    elaDOW = new charttools::CellGrid(days);
    elaDOW->setObjectName("elaDOW");
    const char* dayNames[] = {"S", "M", "T", "W", "T", "F", "S"};
    // Days are placed 240 twips apart from a top of 240. cellAt repeats these numbers to turn a
    // mouse position into a cell, so change both together.
    for (int i = 1; i <= 7; ++i) {
        elaDOW->AddCell((i - 1) * 240, 240, 195, 195, Yellow);
        elaDOW->AddText((i - 1) * 240 + 60, 0, dayNames[i - 1]);
    }
    daysLayout->addWidget(elaDOW);
    layout->addWidget(days);

    auto* hours = new QGroupBox("Hours of the Day:", this);
    hours->setObjectName("elaHighlight2");
    auto* hoursLayout = new QVBoxLayout(hours);
    elaHours = new charttools::CellGrid(hours);
    elaHours->setObjectName("elaHours");
    // Hours are placed 120 twips apart from a top of 360, again matched by cellAt. Cell 0 is the
    // hour that starts at midnight.
    for (int h = 0; h < 24; ++h) elaHours->AddCell(h * 120, 360, 135, 135, Yellow);
    // A tick stands at the hour times 120, the left edge of that hour's cell: 6am at 720, 12pm at
    // 1440, and the closing 12am at 24 * 120 = 2880. The labels start a little further left so
    // that they sit over their ticks.
    const double ticks[] = {120, 720, 1440, 2160, 2880};
    const double labelsAt[] = {0, 600, 1260, 1980, 2640};
    const char* labels[] = {"1am", "6am", "12pm", "6pm", "12am"};
    for (int i = 0; i < 5; ++i) {
        elaHours->AddLine(ticks[i], 240, ticks[i], 360);
        elaHours->AddText(labelsAt[i], 60, labels[i]);
    }
    hoursLayout->addWidget(elaHours);
    layout->addWidget(hours);
    layout->addStretch();
    // Only the height gives way: the pane stays as wide as its contents and a scroll bar.
    scroller->setMinimumWidth(content->minimumSizeHint().width() + scroller->verticalScrollBar()->sizeHint().width());

    tmrUpdate = new QTimer(this);
    tmrUpdate->setObjectName("tmrUpdate");
    // Calling start() on a running QTimer begins the second again, so a quick series of edits
    // leads to one refresh after the last of them.
    tmrUpdate->setInterval(1000);
    tmrUpdate->setSingleShot(false);

    connect(cboHighlightInterval, &ui::ComboBox::Click, this,
            [this] { modCommand::Run("frmHighlight.cboHighlightInterval_Click", [this] { cboHighlightInterval_Click(); }); });
    connect(dtpStartDate, &QDateEdit::dateChanged, this,
            [this] { modCommand::Run("frmHighlight.dtpStartDate_Change", [this] { dtpStartDate_Change(); }); });
    connect(dtpEndDate, &QDateEdit::dateChanged, this,
            [this] { modCommand::Run("frmHighlight.dtpEndDate_Change", [this] { dtpEndDate_Change(); }); });
    // The three toolbars share one handler, which tells the buttons apart by key alone; a key must
    // therefore be unique across them.
    auto click = [this](const QString& key) {
        modCommand::Run("frmHighlight.tbToolbar_ButtonClick", [&] { tbToolbar_ButtonClick(key.toStdString()); });
    };
    connect(tbToolbar0, &ui::Toolbar::ButtonClick, this, click);
    connect(tbToolbar1, &ui::Toolbar::ButtonClick, this, click);
    connect(nextBar, &ui::Toolbar::ButtonClick, this, click);
    // Both grids use the same three handlers; g says which one was hit and also selects the entry
    // of paintColor_.
    for (int g = 0; g < 2; ++g) {
        charttools::CellGrid* cg = grid(g);
        connect(cg, &charttools::CellGrid::MouseDown, this, [this, g](int b, int s, float x, float y) {
            modCommand::Run("frmHighlight.Grid_MouseDown", [&] { Grid_MouseDown(g, b, s, x, y); });
        });
        connect(cg, &charttools::CellGrid::MouseMove, this, [this, g](int b, int s, float x, float y) {
            modCommand::Run("frmHighlight.Grid_MouseMove", [&] { Grid_MouseMove(g, b, s, x, y); });
        });
        connect(cg, &charttools::CellGrid::MouseUp, this, [this, g](int b, int s, float x, float y) {
            modCommand::Run("frmHighlight.Grid_MouseUp", [&] { Grid_MouseUp(g, b, s, x, y); });
        });
    }
    connect(tmrUpdate, &QTimer::timeout, this,
            [this] { modCommand::Run("frmHighlight.tmrUpdate_Timer", [this] { tmrUpdate_Timer(); }); });
}

// Sets the starting state under the guard, so that choosing the list entry does not write an
// interval to the profiles. The read that follows then replaces these values with those of the
// targets, if there are some.
void frmHighlight::Form_Load() {
    charttools::Guarded(updatingControls_, [&] {
        tbToolbar0->setValue("HIGHLIGHTALL", 1);
        cboHighlightInterval->setListIndex(modInterval::itOverall);
        txtIntervalDate->clear();
        tmrUpdate->stop();
    });
    UpdateSelection({});
}

charttools::CellGrid* frmHighlight::grid(int g) const { return g == 0 ? elaDOW : elaHours; }

// Days count from 1 but cells from 0, hence the subtraction; hours and their cells both count from
// 0.
long frmHighlight::DOWColor(int day) const { return elaDOW->CellColor(day - 1); }
long frmHighlight::HourColor(int hour) const { return elaHours->CellColor(hour); }
// isHidden reports whether the panel itself was hidden, so the answer holds even while the whole
// pane is not on screen. isVisible would be false then.
bool frmHighlight::DatePanelInFront() const { return !elaDates->isHidden(); }

// The set is worked out again at each call, so an edit reaches the profiles that are enabled or
// selected at that moment.
ProfileSet frmHighlight::TargetProfiles() const {
    return tbToolbar0->Value("HIGHLIGHTALL") ? modMain::EnabledProfiles() : modMain::SelectedProfiles();
}

// ---------------------------------------------------------------- listener members

void frmHighlight::AddProfiles(const ProfileSet&) { modCommand::Run("frmHighlight.AddProfiles", [&] { readTargets(); }); }
void frmHighlight::RemoveProfiles(const ProfileSet&) {
    modCommand::Run("frmHighlight.RemoveProfiles", [&] { readTargets(); });
}
void frmHighlight::UpdateData(const ProfileSet&) { modCommand::Run("frmHighlight.UpdateData", [&] { readTargets(); }); }
void frmHighlight::UpdateDisplay(const ProfileSet&) {
    modCommand::Run("frmHighlight.UpdateDisplay", [&] { readTargets(); });
}
// Like the other listener members, this ignores the set it is given and reads all targets again,
// because the shared state shown depends on every target and not just on the changed ones.
void frmHighlight::UpdateSelection(const ProfileSet&) {
    modCommand::Run("frmHighlight.UpdateSelection", [&] { readTargets(); });
}

void frmHighlight::bringToFront(bool datePanel) {
    elaDates->setVisible(datePanel);
    strip_->setVisible(!datePanel);
}

// Reads the pane back from the targets. The guard is released by a scope
// guard, so a failure here does not leave every handler of the pane dead.
void frmHighlight::readTargets() {
    // Everything below runs under the guard, since setting the list and the pickers can fire their
    // change handlers, which would write the displayed values back to all targets.
    charttools::Guarded(updatingControls_, [&] {
        const ProfileSet targets = TargetProfiles();
        const bool hasTargets = !targets.Empty();
        const bool hasProfiles = !modMain::Document().Profiles.Empty();
        bool flagsOff = false;
        if (hasTargets) {
            const clsLoadshape& first = *targets.Item(1);
            int32_t interval = first.HighlightInterval();
            double start = first.HighlightStartDate(), end = first.HighlightEndDate();
            // Looks for what the targets have in common. Differing types give -1, which selects no
            // list entry; differing dates give 0, used below as the sign for mixed. After the
            // break start and end may be only partly compared, but the -1 branch uses neither.
            for (const auto& p : targets) {
                if (p->HighlightInterval() != first.HighlightInterval()) {
                    interval = -1;
                    break;
                }
                if (p->HighlightStartDate() != first.HighlightStartDate()) start = 0;
                if (p->HighlightEndDate() != first.HighlightEndDate()) end = 0;
            }
            cboHighlightInterval->setListIndex(interval);
            bringToFront(interval == -1 || interval == 7 || interval == 8);
            const CollectionRef all = targets.ToCollection();
            // The earliest start and latest end among the targets, or 0 when no profile is found.
            // They stand in where the targets have no common date to show.
            auto earliest = [&] {
                auto p = modInterval::EarliestIntervalProfile(modInterval::itDay, *all, true);
                return p ? p->StartDate() : 0.0;
            };
            auto latest = [&] {
                auto p = modInterval::LatestIntervalProfile(modInterval::itDay, *all, true);
                return p ? p->EndDate() : 0.0;
            };
            // With mixed types or the entire profile, the pickers show the full span of the
            // targets, not a stored window.
            if (interval == -1 || interval == 7) {
                setPicker(dtpStartDate, earliest());
                setPicker(dtpEndDate, latest());
            } else if (interval == 8) {
                setPicker(dtpStartDate, start != 0 ? start : earliest());
                // Each end is judged by itself: targets with the same start but different ends
                // show that start together with the latest end of the data.
                setPicker(dtpEndDate, end != 0 ? end : latest());
            } else if (start != 0 && end != 0) {
                // Labels number intervals from 1 while the count from the profile's start begins
                // at 0, so a window in the profile's first interval gets n = 1.
                const int32_t n = 1 + modInterval::IntervalsBetween(interval, first.StartDate(), start, nullptr, nullptr, 0, 0);
                txtIntervalDate->setText(QString::fromStdString(modInterval::IntervalLabel(interval, &first, n, false)));
            } else {
                // stepWindow recognises differing windows by the beginning of this text, so the
                // wording "(Multiple" must stay the same in both places.
                txtIntervalDate->setText(
                    QString::fromStdString("(Multiple " + modInterval::IntervalTypeName(interval, false) + "s)"));
            }
            // Each cell compares all targets with the first one: yellow if the day is on in all,
            // white if off in all, grey if they differ. Grid_MouseUp leaves grey cells unwritten,
            // which keeps those differences.
            for (int i = 1; i <= 7; ++i) {
                const bool v = first.HighlightDOW(i);
                bool same = true;
                for (const auto& p : targets) same = same && p->HighlightDOW(i) == v;
                elaDOW->SetCellColor(i - 1, !same ? Grey : v ? Yellow : White);
            }
            for (int h = 0; h < 24; ++h) {
                const bool v = first.HighlightHour(h);
                bool same = true;
                for (const auto& p : targets) same = same && p->HighlightHour(h) == v;
                elaHours->SetCellColor(h, !same ? Grey : v ? Yellow : White);
            }
            // Flags read from a document outlive the settings, which are not saved.
            for (const auto& p : targets) flagsOff = flagsOff || anyInactive(*p);
        }
        // This is separate from having no targets. If profiles exist but none is selected, the
        // controls keep their last values and are merely disabled further down.
        if (!hasProfiles) {
            // An empty document (File > New) shows no window of the profiles it had.
            cboHighlightInterval->setListIndex(modInterval::itOverall);
            bringToFront(true);
            txtIntervalDate->clear();
            for (QDateEdit* d : {dtpStartDate, dtpEndDate}) d->setDate(d->minimumDate());
        }
        // Grey counts as off here too, so a day that is off in just one target is enough to enable
        // the remove button.
        bool anyCellOff = false;
        for (int i = 1; i <= 7; ++i) anyCellOff = anyCellOff || DOWColor(i) != Yellow;
        for (int h = 0; h < 24; ++h) anyCellOff = anyCellOff || HourColor(h) != Yellow;

        tbToolbar0->setButtonEnabled("HIGHLIGHTALL", hasProfiles);
        tbToolbar0->setButtonEnabled("HIGHLIGHTSELECTED", hasProfiles);
        // flagsOff keeps removal possible when all settings are at their defaults but the samples
        // still carry inactive flags.
        const bool removable = hasTargets && (cboHighlightInterval->ListIndex() != 7 || anyCellOff || flagsOff);
        tbToolbar0->setButtonEnabled("HIGHLIGHTREMOVE", removable);
        elaHighlightRemove->setEnabled(removable);
        lblHighlighted->setVisible(hasTargets && flagsOff);
        for (QWidget* w : std::initializer_list<QWidget*>{cboHighlightInterval, txtIntervalDate, elaDOW, elaHours})
            w->setEnabled(hasTargets);
        tbToolbar1->setButtonEnabled("PREV", hasTargets);
        if (auto* next = findChild<ui::Toolbar*>("tbToolbar1Next")) next->setButtonEnabled("NEXT", hasTargets);
        // The pickers can also be in view for Entire Profile and for mixed types, but there they
        // just display; Date Range is the one choice that lets the user edit them.
        const bool dates = hasTargets && cboHighlightInterval->ListIndex() == 8;
        dtpStartDate->setEnabled(dates);
        dtpEndDate->setEnabled(dates);
    });
}

// ---------------------------------------------------------------- edits

void frmHighlight::cboHighlightInterval_Click() {
    const int index = cboHighlightInterval->ListIndex();
    // The panels are swapped before the guard is tested, so a list entry set by code also brings
    // up the matching panel.
    bringToFront(index == 7 || index == 8 || index == -1);
    if (updatingControls_) return;
    for (const auto& p : TargetProfiles()) p->HighlightInterval(index);
    readTargets();
    highlightPending_ = true;
    tmrUpdate->start();
}

void frmHighlight::dtpStartDate_Change() {
    // Without this test, a read that moves the picker to a common or fallback date would store
    // that date in every target.
    if (updatingControls_) return;
    const double d = pickerDate(dtpStartDate);
    for (const auto& p : TargetProfiles()) p->HighlightStartDate(d);
    readTargets();
    highlightPending_ = true;
    tmrUpdate->start();
}

void frmHighlight::dtpEndDate_Change() {
    if (updatingControls_) return;
    const double d = pickerDate(dtpEndDate);
    for (const auto& p : TargetProfiles()) p->HighlightEndDate(d);
    readTargets();
    highlightPending_ = true;
    tmrUpdate->start();
}

// Moves the targets to the next or previous window by writing a start date alone; the label is
// brought up to date when the caller reads the targets again.
void frmHighlight::stepWindow(bool next) {
    const ProfileSet targets = TargetProfiles();
    if (targets.Empty()) return;
    if (txtIntervalDate->text().startsWith("(Multiple")) {
        // Windows that differ are first brought together, without a step.
        double bound = targets.Item(1)->HighlightStartDate();
        // Takes the latest start when going forward and the earliest when going back. With starts
        // on 3, 5 and 10 March, NEXT puts all on 10 March and PREV all on 3 March; a further click
        // then steps them.
        for (const auto& p : targets)
            bound = next ? std::max(bound, p->HighlightStartDate()) : std::min(bound, p->HighlightStartDate());
        for (const auto& p : targets) p->HighlightStartDate(bound);
    } else {
        // The date written is the nearest day outside the present window. For 1 to 31 March, NEXT
        // writes 1 April and PREV the last day of February, which is not that month's first day.
        for (const auto& p : targets) {
            if (next)
                p->HighlightStartDate(modDate::DateAddEx("d", 1, p->HighlightEndDate()));
            else
                p->HighlightStartDate(modDate::DateAddEx("d", -1, p->HighlightStartDate()));
        }
    }
}

// HIGHLIGHTALL and HIGHLIGHTSELECTED have no branch: the button's own state already changes what
// TargetProfiles returns, so reading the targets again is enough.
void frmHighlight::tbToolbar_ButtonClick(const std::string& key) {
    if (updatingControls_) return;
    if (key == "HIGHLIGHTREMOVE") {
        tmrUpdate->stop();
        // Puts every setting back to the full extent: whole profile, the profile's own first and
        // last dates, all days and all hours.
        for (const auto& p : TargetProfiles()) {
            p->HighlightInterval(modInterval::itOverall);
            p->HighlightStartDate(p->StartDate());
            p->HighlightEndDate(p->EndDate());
            for (int i = 1; i <= 7; ++i) p->HighlightDOW(i, true);
            for (int h = 0; h < 24; ++h) p->HighlightHour(h, true);
            // Flags that came from a document are cleared by the refresh too.
            p->Modified(true);
        }
        tmrUpdate->start();
    } else if (key == "PREV" || key == "NEXT") {
        tmrUpdate->stop();
        stepWindow(key == "NEXT");
        tmrUpdate->start();
    }
    highlightPending_ = true;
    readTargets();
    highlightPending_ = true;
}

// Returns the cell, counted from 0, or -1 outside the row or beyond its ends. In the day grid X =
// 500 gives floor(2.08) + 1 = 3, so cell 2, Tuesday. The gap to the right of a cell belongs to
// that cell.
int frmHighlight::cellAt(int g, float X, float Y) const {
    if (g == 0) {
        if (Y < 240 || Y > 420) return -1;
        const int i = static_cast<int>(std::floor(X / 240)) + 1;
        return (i >= 1 && i <= 7) ? i - 1 : -1;
    }
    if (Y < 360 || Y > 480) return -1;
    // floor matters left of the grid: X = -50 gives -1 and is refused, whereas a plain cast would
    // cut -0.4 to 0 and hit the first hour.
    const int h = static_cast<int>(std::floor(X / 120));
    return (h >= 0 && h <= 23) ? h : -1;
}

void frmHighlight::Grid_MouseDown(int g, int Button, int, float X, float Y) {
    // The timer rests during a drag. A refresh ends in readTargets, which would repaint the cells
    // from the profiles and lose what was painted but not yet stored.
    tmrUpdate->stop();
    const int c = cellAt(g, X, Y);
    if (Button == 1 && c >= 0) {
        // The first cell decides the colour for the whole drag: a yellow one paints white, a white
        // or grey one paints yellow. Cells passed over take that colour whatever they were before.
        paintColor_[g] = grid(g)->CellColor(c) == Yellow ? White : Yellow;
        grid(g)->SetCellColor(c, paintColor_[g]);
    }
    highlightPending_ = true;
}

void frmHighlight::Grid_MouseMove(int g, int Button, int, float X, float Y) {
    const int c = cellAt(g, X, Y);
    if (Button == 1 && c >= 0) grid(g)->SetCellColor(c, paintColor_[g]);
}

void frmHighlight::Grid_MouseUp(int g, int, int, float, float) {
    // The mouse button is not tested, because pressing any button stopped the timer and it has to
    // be started again here.
    if (updatingControls_) return;
    const ProfileSet targets = TargetProfiles();
    charttools::CellGrid* cg = grid(g);
    // Nothing was stored during the drag, so the whole grid is written now, not just the cells
    // touched.
    for (const auto& p : targets) {
        for (int c = 0; c < cg->CellCount(); ++c) {
            const long color = cg->CellColor(c);
            if (color == Grey) continue;
            if (g == 0)
                p->HighlightDOW(c + 1, color == Yellow);
            else
                p->HighlightHour(c, color == Yellow);
        }
    }
    readTargets();
    highlightPending_ = true;
    tmrUpdate->start();
}

void frmHighlight::tmrUpdate_Timer() {
    // The timer repeats by itself, so it has to be stopped here for each series of edits to give
    // one refresh.
    tmrUpdate->stop();
    // Works on the modified profiles and not on the targets, so profiles edited before a change of
    // selection can still be included.
    RefreshHighlighting(modMain::ModifiedProfiles());
}

void frmHighlight::RefreshHighlighting(const ProfileSet& Loadshapes) {
    const long n = Loadshapes.Count();
    const bool progress = n > 50;
    const int pointer = MousePointer();
    // Puts back the pointer and the progress display on every way out: the normal end, the early
    // return and an exception.
    struct Restore {
        frmHighlight* f;
        bool on;
        int pointer;
        ~Restore() {
            if (!on) return;
            f->setMousePointer(pointer);
            modMain::ProgressText("");
            modMain::ProgressVisible(false);
            modMain::ProgressValue(0);
        }
    } restore{this, progress, pointer};
    if (progress) {
        setMousePointer(ui::pointer::Hourglass);
        modMain::ProgressValue(0);
        modMain::ProgressVisible(true);
        modMain::ProgressText("Highlighting...");
    }
    // Cleared before the loop, so that finding it set afterwards means an edit came in while the
    // profiles were being recomputed.
    highlightPending_ = false;
    long i = 0;
    for (const auto& p : Loadshapes) {
        if (highlightPending_) break;
        if (progress) {
            ++i;
            modMain::ProgressText("Highlighting profile " + std::to_string(i) + " of " + std::to_string(n));
            // The casts avoid whole-number division: profile 30 of 60 gives 50, where 30 / 60 in
            // integers would give 0.
            modMain::ProgressValue(static_cast<float>(i) / static_cast<float>(n) * 100.f);
        }
        p->UpdateHighlighting();
    }
    // Tested again after the loop, which also catches an edit made during the last profile. The
    // other forms are then not told of flags that are already out of date.
    if (highlightPending_) return;
    modMain::BroadcastUpdateData(Loadshapes, this, false);
    // The broadcast passes this pane by: its own notice of inactive samples follows here.
    readTargets();
}

// ---------------------------------------------------------------- restricting one profile

namespace {
// Narrows the active samples to first..last, counted from 1, without reactivating any. With 10
// samples, a range of 3 to 5 and sample 4 already inactive, samples 3 and 5 stay active and the
// other eight get -1.
void restrict(clsLoadshape& ls, int32_t first, int32_t last) {
    const int32_t n = ls.NumPoints(true, true);
    if (n < 1) throw RuntimeError(vberr::SubscriptRange);
    std::vector<int16_t> flags(static_cast<size_t>(n), -1);
    // The bounds are cut to 1..n, so a range reaching past the data is accepted. If first lies
    // after last, the loop does not run and every sample becomes inactive.
    for (int32_t i = std::max(first, 1); i <= std::min(last, n); ++i)
        flags[static_cast<size_t>(i - 1)] = ls.DataInactive(i) ? -1 : 0;
    ls.CopyInactiveVectorIn(flags);
}
}  // namespace

void frmHighlight::HighlightLoadshapeDateRange(clsLoadshape& Loadshape, double StartDate, double EndDate) {
    // The start comes from the first sample of StartDate's day and the end from the last sample of
    // EndDate's day, so both days are included in full.
    restrict(Loadshape, modInterval::IntervalStartSample(modInterval::itDay, Loadshape, StartDate),
             modInterval::IntervalEndSample(modInterval::itDay, Loadshape, EndDate));
}

void frmHighlight::HighlightLoadshapeInterval(clsLoadshape& Loadshape, int32_t IntervalType, double DateValue) {
    // Both ends come from the same date, which may lie anywhere in the interval: the lookups find
    // the interval's first and last samples.
    restrict(Loadshape, modInterval::IntervalStartSample(IntervalType, Loadshape, DateValue),
             modInterval::IntervalEndSample(IntervalType, Loadshape, DateValue));
}
