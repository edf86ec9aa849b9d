/*
 * Lets the user choose a first and a last day, starting from the span of a set of profiles, from
 * given dates or from today. LoadRange keeps its own ProfileSet, which PickItem uses again through
 * span when the whole range is asked for. Throughout, a date of 0 stands for "none", and what is
 * read back has no time of day.
 */
#include "app/charttools/frmSetDateRange.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/charttools/ChartTools.h"
#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modInterval.h"
#include "platform/oleaut/OleDate.h"

frmSetDateRange::frmSetDateRange() : ChartDialog("frmSetDateRange", "Set Date Range...") {
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    dtpMinDate = new QDateEdit(this);
    dtpMinDate->setObjectName("dtpMinDate");
    dtpMinDate->setCalendarPopup(true);
    dtpMaxDate = new QDateEdit(this);
    dtpMaxDate->setObjectName("dtpMaxDate");
    dtpMaxDate->setCalendarPopup(true);
    cmdPickDates = new QPushButton("Pick...", this);
    cmdPickDates->setObjectName("cmdPickDates");
    auto* thru = new QLabel("thru", this);
    thru->setAlignment(Qt::AlignCenter);
    row->addWidget(dtpMinDate);
    row->addWidget(thru);
    row->addWidget(dtpMaxDate);
    row->addWidget(cmdPickDates);
    layout->addLayout(row);
    AddButtons(layout);
    connect(cmdPickDates, &QPushButton::clicked, this, [this] {
        QMenu menu(this);
        // The position in this list is the index PickItem switches on, so the two must stay in the
        // same order.
        const char* items[] = {"Every Day", "Year to Date", "Month to Date", "Today"};
        for (int i = 0; i < 4; ++i)
            connect(menu.addAction(items[i]), &QAction::triggered, this,
                    [this, i] { modCommand::Run("frmSetDateRange.mnuPickDatesSub_Click", [&] { PickItem(i); }); });
        menu.exec(QCursor::pos());
    });
}

// Takes the start of the earliest day profile and the end of the latest one, which may be
// different profiles. Either result stays 0 when nothing is found.
void frmSetDateRange::span(double& start, double& end) const {
    start = end = 0;
    if (!haveProfiles_ || profiles_.Empty()) return;
    const CollectionRef all = profiles_.ToCollection();
    if (auto p = modInterval::EarliestIntervalProfile(modInterval::itDay, *all, true)) start = p->StartDate();
    if (auto p = modInterval::LatestIntervalProfile(modInterval::itDay, *all, true)) end = p->EndDate();
}

void frmSetDateRange::LoadRange(const ProfileSet* Loadshapes, double MinDate, double MaxDate) {
    setCaption("Set Date Range...");
    cancelled_ = true;
    haveProfiles_ = Loadshapes != nullptr;
    profiles_ = Loadshapes ? *Loadshapes : ProfileSet();
    // span zeroes both arguments first, so with profiles present the dates passed in are
    // discarded; an end it cannot find then falls back to today below.
    if (haveProfiles_ && !profiles_.Empty()) span(MinDate, MaxDate);
    const double today = modDate::Today();
    dtpMinDate->setDate(charttools::ToQDateTime(MinDate != 0 ? oledate::DatePart(MinDate) : today).date());
    dtpMaxDate->setDate(charttools::ToQDateTime(MaxDate != 0 ? oledate::DatePart(MaxDate) : today).date());
}

void frmSetDateRange::ShowDateRange(const ProfileSet* Loadshapes, double MinDate, double MaxDate, bool) {
    LoadRange(Loadshapes, MinDate, MaxDate);
    Show(1);
}

// Both getters give midnight at the start of the chosen day, so MaxDate marks the beginning of the
// last day, not its end.
double frmSetDateRange::MinDate() const { return charttools::FromQDateTime(QDateTime(dtpMinDate->date(), QTime(0, 0))); }
double frmSetDateRange::MaxDate() const { return charttools::FromQDateTime(QDateTime(dtpMaxDate->date(), QTime(0, 0))); }

void frmSetDateRange::PickItem(int index) {
    // Read once, so both ends of a preset rest on the same day even around midnight.
    const double today = modDate::Today();
    const oledate::Parts t = oledate::Split(today);
    double s = 0, e = 0;
    switch (index) {
    case 0: span(s, e); break;
    case 1:
        s = modDate::FirstDayOfYear(t.year);
        e = today;
        break;
    case 2:
        // On 15 March this gives 1 March to 15 March.
        s = oledate::DateSerial(t.year, t.month, 1);
        e = today;
        break;
    case 3: s = e = today; break;
    default: return;
    }
    // A 0 from span, as when there are no profiles, leaves that editor as it was.
    if (s != 0) dtpMinDate->setDate(charttools::ToQDateTime(oledate::DatePart(s)).date());
    if (e != 0) dtpMaxDate->setDate(charttools::ToQDateTime(oledate::DatePart(e)).date());
}
