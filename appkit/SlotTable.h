#pragma once
// The process-wide tables of 73 slots that find a control's record by its
// window: probing starts at (handle + 1) modulo 73 and goes on slot by slot.
#include <cstdint>

#include "toolkit/window/wl.h"

namespace alc {

template <class T>
class SlotTable {
public:
    static constexpr int kSlots = 73;
    // False when every slot is taken.
    bool Add(HWND window, T* record) {
        int start = Start(window);
        for (int i = 0; i < kSlots; ++i) {
            Slot& s = slots_[(start + i) % kSlots];
            if (!s.window) {
                s = {window, record};
                return true;
            }
        }
        return false;
    }
    T* Find(HWND window) const {
        if (!window) return nullptr;
        int start = Start(window);
        for (int i = 0; i < kSlots; ++i) {
            const Slot& s = slots_[(start + i) % kSlots];
            if (s.window == window) return s.record;
        }
        return nullptr;
    }
    bool Remove(HWND window) {
        int start = Start(window);
        for (int i = 0; i < kSlots; ++i) {
            Slot& s = slots_[(start + i) % kSlots];
            if (s.window == window) {
                s = {};
                return true;
            }
        }
        return false;
    }
    int Count() const {
        int n = 0;
        for (const Slot& s : slots_) n += s.window != nullptr;
        return n;
    }

private:
    struct Slot {
        HWND window = nullptr;
        T* record = nullptr;
    };
    static int Start(HWND window) {
        return static_cast<int>((reinterpret_cast<uintptr_t>(window) + 1) % kSlots);
    }
    Slot slots_[kSlots];
};

}  // namespace alc
