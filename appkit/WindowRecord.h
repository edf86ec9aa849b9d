#pragma once
// The library's windows keep their record as a pointer at byte 16 of the
// window's data block (a pointer does not fit the block's 32-bit words).
#include <cstdint>
#include <cstring>

#include "toolkit/window/wl.h"

namespace al {

template <class T>
T* RecordOf(HWND window) {
    auto* block = static_cast<uint8_t*>(wl_data_block(window));
    if (!block) return nullptr;
    T* r = nullptr;
    std::memcpy(&r, block + 16, sizeof r);
    return r;
}

// Null clears it.
template <class T>
void SetRecord(HWND window, T* record) {
    if (auto* block = static_cast<uint8_t*>(wl_data_block(window))) std::memcpy(block + 16, &record, sizeof record);
}

}  // namespace al
