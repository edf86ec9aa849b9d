// The connect progress window is the application toolkit's: installed when the
// library loads, replaceable by the application through sl_set_progress_hooks.
#include <QApplication>

#include "appkit/alctl.h"
#include "storage/sulkan3.h"

namespace {

void* OpenProgress(void* owner, const char* title, const char* text) {
    // A process without widgets (a service, a console tool) shows nothing.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    al_progress_info info{0, static_cast<HWND>(owner), AL_PROGRESS_NOBAR, title, text};
    return al_progress_open(&info);
}

void CloseProgress(void* window) { al_progress_close(static_cast<HWND>(window)); }

__attribute__((constructor)) void InstallProgressWindow() {
    const SL_PROGRESS_HOOKS hooks{OpenProgress, CloseProgress};
    sl_set_progress_hooks(&hooks);
}

}  // namespace
