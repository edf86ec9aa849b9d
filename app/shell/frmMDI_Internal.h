#pragma once
// What several files of the main window share and nothing else needs.
#include "platform/ui/Forms.h"

namespace mdiwindow {

// Unloads a wizard however the command ends.
struct WizardGuard {
    ui::Form* form = nullptr;
    ~WizardGuard() {
        if (form) ui::Unload(form);
    }
};

}  // namespace mdiwindow
