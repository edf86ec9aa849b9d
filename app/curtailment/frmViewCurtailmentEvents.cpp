// The curtailment view's event list: its rows follow the program's event
// list, and the date and times on the toolbar edit the chosen event.
#include "app/curtailment/frmViewCurtailment.h"

#include <QDateTimeEdit>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/core/AppCalendar.h"
#include "app/core/clsCurtailment.h"
#include "app/core/modDate.h"
#include "app/curtailment/CalendarLists.h"
#include "app/curtailment/EditorControls.h"
#include "app/curtailment/EditorText.h"
#include "app/curtailment/frmViewCurtailmentInternal.h"
#include "platform/ui/ListControls.h"

using namespace curtailment;

// ---- the event list ---------------------------------------------------------------------

void frmViewCurtailment::FillCurtailmentList() {
    // The earlier value of busy_ is put back at the end rather than false, so a call made inside
    // another guarded step does not lift that step's guard.
    const bool was = busy_;
    busy_ = true;
    lstCurtailments->Clear();
    const CollectionRef& events = appCalendar().Curtailments;
    shownEvents_ = events.get();
    if (events)
        for (const auto& e : *events)
            if (auto c = e.value.As<clsCurtailment>()) lstCurtailments->AddItem(CurtailmentListText(*c));
    picRemove->setEnabled(false);
    busy_ = was;
}

void frmViewCurtailment::FollowEventList() {
    const CollectionRef& events = appCalendar().Curtailments;
    const long shown = lstCurtailments->ListCount();
    // A refill happens when the collection object or its count differs from what the rows show; a
    // null list counts as 0. An event edited in place changes neither, so dtpCurtailment_Change
    // rewrites its row itself.
    if (events.get() == shownEvents_ && (events ? events->Count() : 0) == shown) return;
    FillCurtailmentList();
}

// Fills the three pickers under busy_, so that dtpCurtailment_Change does not write each of them
// back into the chosen event.
void frmViewCurtailment::ShowEventTimes(double Date, double Start, double End) {
    const bool was = busy_;
    busy_ = true;
    SetPickerValue(dtpCurtailmentDate, Date);
    SetPickerValue(dtpCurtailmentTime[0], Start);
    SetPickerValue(dtpCurtailmentTime[1], End);
    busy_ = was;
}

// Calls the click handler itself after setting the index, so the pickers and results are renewed
// even where the row number stays the same, as after a removal.
void frmViewCurtailment::SelectEventRow(int Row) {
    const bool was = busy_;
    busy_ = true;
    lstCurtailments->setListIndex(Row);
    busy_ = was;
    lstCurtailments_Click();
}

void frmViewCurtailment::lstCurtailments_Click() {
    FollowEventList();
    const int k = lstCurtailments->ListIndex();
    picRemove->setEnabled(k >= 0);
    const CollectionRef& events = appCalendar().Curtailments;
    if (k >= 0 && events && k < events->Count()) {
        // Rows count from 0, the collection from 1: row 2 is item 3.
        if (auto e = events->Item(k + 1).As<clsCurtailment>())
            ShowEventTimes(e->CurtailmentDate(), e->StartTime(), e->EndTime());
    }
    // With no row chosen the pickers keep their values and the calculation runs on those.
    Recalculate();
}

// Only the user's own changes of a picker edit the selected event.
void frmViewCurtailment::dtpCurtailment_Change(int Index) {
    if (busy_) return;
    FollowEventList();
    const int k = lstCurtailments->ListIndex();
    const CollectionRef& events = appCalendar().Curtailments;
    if (k >= 0 && events && k < events->Count()) {
        if (auto e = events->Item(k + 1).As<clsCurtailment>()) {
            // Only the changed picker's value is written; the event's other two values stay as
            // they are.
            if (Index < 0)
                e->CurtailmentDate(PickerValue(dtpCurtailmentDate));
            else if (Index == 0)
                e->StartTime(PickerValue(dtpCurtailmentTime[0]));
            else
                e->EndTime(PickerValue(dtpCurtailmentTime[1]));
            lstCurtailments->setList(k, CurtailmentListText(*e));
            eventsChanged_ = true;
        }
    }
    Recalculate();
}

void frmViewCurtailment::picAdd_Click() {
    FollowEventList();
    AppCalendar& cal = appCalendar();
    // Add needs a collection to go into, so a null list first becomes an empty one.
    if (!cal.Curtailments) cal.Curtailments = std::make_shared<Collection>();
    auto e = std::make_shared<clsCurtailment>();
    e->CurtailmentDate(PickerValue(dtpCurtailmentDate));
    e->StartTime(PickerValue(dtpCurtailmentTime[0]));
    e->EndTime(PickerValue(dtpCurtailmentTime[1]));
    cal.Curtailments->Add(Variant(e));
    eventsChanged_ = true;
    // Item and row are added as a pair, since FollowEventList compares the two counts.
    lstCurtailments->AddItem(CurtailmentListText(*e));
    SelectEventRow(lstCurtailments->ListCount() - 1);
}

void frmViewCurtailment::picRemove_Click() {
    FollowEventList();
    const int k = lstCurtailments->ListIndex();
    const CollectionRef& events = appCalendar().Curtailments;
    if (k < 0 || !events || k >= events->Count()) return;
    events->Remove(k + 1);
    eventsChanged_ = true;
    const bool was = busy_;
    busy_ = true;
    lstCurtailments->RemoveItem(k);
    busy_ = was;
    const int n = lstCurtailments->ListCount();
    if (n == 0) {
        lstCurtailments->setListIndex(-1);
        picRemove->setEnabled(false);
        ShowEventTimes(modDate::Today(), 0, 0);
        return;
    }
    // The event that moves up into the gap is chosen, or the new last one: of three rows, removing
    // row 0 selects 0, removing row 2 selects min(1, 2) = 1.
    SelectEventRow(std::min(n - 1, k));
}

void frmViewCurtailment::setCurtailmentDate(double value) {
    FollowEventList();
    const double day = std::floor(value);
    const bool was = busy_;
    // The old row is still chosen here; without busy_ the picker's change would move that event to
    // the new day.
    busy_ = true;
    SetPickerValue(dtpCurtailmentDate, day);
    busy_ = was;
    int row = -1;
    const CollectionRef& events = appCalendar().Curtailments;
    // The first event of the day wins, as the loop ends once row is set; the whole day number is
    // compared, so 45292.75 looks for 45292.
    if (events)
        for (long i = 1; i <= events->Count() && row < 0; ++i)
            if (auto e = events->Item(i).As<clsCurtailment>(); e && e->CurtailmentDate() == day)
                row = static_cast<int>(i - 1);
    if (row >= 0) {
        SelectEventRow(row);
        return;
    }
    // The choice is cleared before calculating, so later picker changes edit no event.
    busy_ = true;
    lstCurtailments->setListIndex(-1);
    busy_ = was;
    picRemove->setEnabled(false);
    Recalculate();
}
