#pragma once
// What the small controls' sources share with each other and the library's load.
#include <cstdint>
#include <cstring>

#include "appkit/alctl.h"

namespace alc {

// The controls' resources (templates, strings) and window classes, added at
// the library's load; the classes are dropped again at its unload.
void Load(TK_MODULE module);
void Unload();

// A record kept as a pointer at byte 16 of a library window's data block.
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

// The controls' string resources.
enum : uint32_t { kStrNamesTooLong = 1, kStrOpenError = 2 };
// Dialog templates of the controls.
enum : uint32_t { kDlgProgress = 111, kDlgConfirm = 112, kDlgLibraryInfo = 115 };

// The window procedures of the controls' classes.
void RegisterVirtualList(TK_MODULE module);

}  // namespace alc
