#pragma once
// What the small controls' sources share with each other and the library's load.
#include <cstdint>
#include <cstring>

#include "appkit/alctl.h"
#include "platform/ui/Prompts.h"

namespace alc {

// The controls' dialog templates, added at the library's load.
void Load(TK_MODULE module);
// The class DOVRENVLIST.
void RegisterVirtualList(TK_MODULE module);

// A record kept as a pointer at byte 16 of a library window's data block.
// Runs a modal dialog of one of the controls' templates centred on a window;
// answers the value it ended with.
intptr_t RunModal(HWND over, uint32_t templateId, const char* title, uint32_t style, WL_WNDPROC proc);

// What the Open dialog is asked for a select call's title, spec and flags.
ui::FileDialogRequest SelectRequest(const char* title, const char* spec, int32_t flags);

template <class T>
T* RecordOf(HWND window) {
    auto* block = static_cast<uint8_t*>(wl_data_block(window));
    if (!block) return nullptr;
    T* r = nullptr;
    memcpy(&r, block + 16, sizeof r);
    return r;
}
template <class T>
void SetRecord(HWND window, T* record) {
    auto* block = static_cast<uint8_t*>(wl_data_block(window));
    if (block) memcpy(block + 16, &record, sizeof record);
}

// The controls' strings.
enum : uint32_t { kStrNamesTooLong = 1, kStrNameTooLong = 21 };
// Dialog templates of the controls.
enum : uint32_t { kDlgProgress = 111, kDlgConfirm = 112, kDlgLibraryInfo = 115 };

}  // namespace alc
