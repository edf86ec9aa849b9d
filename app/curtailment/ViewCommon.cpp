// What the time-of-use and curtailment views do alike (see ViewCommon.h).
#include "app/curtailment/ViewCommon.h"

#include <QTimer>

#include "app/document/CommandProtocols.h"
#include "app/document/FormRegistry.h"
#include "app/document/modMain.h"
#include "platform/ui/Forms.h"

namespace curtailment {

clsLoadshapeRef ProfileToRecalculate(bool Busy, QTimer& Pending, bool IgnoreExisting, std::string& LastKey) {
    // Returns before the timer is stopped, so a recalculation already pending still fires after
    // the busy spell.
    if (Busy) return nullptr;
    Pending.stop();
    const clsLoadshapeRef selected = modMain::SelectedProfile();
    if (!selected) return nullptr;
    if (IgnoreExisting && selected->Key == LastKey) return nullptr;
    // Recorded even when IgnoreExisting is false, so a later selection update for the same profile
    // can be skipped.
    LastKey = selected->Key;
    return selected;
}

bool EditHolidays() {
    const formreg::Entry* e = formreg::Dialogs().Find("frmEditHolidays");
    if (!e) return false;
    ui::Form* editor = e->create();
    editor->Show(1);
    // A form without CancelledMember counts as accepted. The answer is read before Unload, while
    // the form is still there.
    const auto* result = dynamic_cast<protocol::CancelledMember*>(editor);
    const bool accepted = !result || !result->Cancelled();
    ui::Unload(editor);
    return accepted;
}

}  // namespace curtailment
