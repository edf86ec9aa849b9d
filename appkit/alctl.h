#pragma once
// The small controls of libdovren3.so: the progress window and the spin box.
// Plain functions with C linkage; texts are UTF-8.
#include <cstdint>

#include "toolkit/window/wl.h"

// ---- progress window ----------------------------------------------------------------

struct al_progress_info {
    int32_t reserved;
    HWND owner;
    int32_t flags;
    const char* title;
    const char* text;
};
enum : int32_t { AL_PROGRESS_CANCEL = 1, AL_PROGRESS_NOBAR = 2 };
enum : uint32_t { AL_PM_SET = 0x500, AL_PM_STEP = 0x501, AL_PM_TEXT = 0x502 };

TK_API HWND al_progress_open(const al_progress_info* info);
TK_API HWND al_progress_open_args(HWND owner, int32_t flags, const char* title);
TK_API void al_progress_close(HWND progress);
// Each answers 1 when the user confirmed a cancel request, else 0.
TK_API int32_t al_progress_set(HWND progress, int32_t percent);
TK_API int32_t al_progress_step(HWND progress, int32_t amount);
TK_API int32_t al_progress_poll(HWND progress);
TK_API int32_t al_progress_set_text(HWND progress, const char* text);
TK_API LRESULT al_progress_window_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
TK_API LRESULT al_progress_confirm_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// ---- spin box -------------------------------------------------------------------------

struct al_spin_desc {
    HWND edit;
    int32_t flags;  // 1 keep within the range, 2 notify instead of changing the edit
    int32_t maximum, minimum;
    uint32_t message;
};
struct al_spin_notify {
    HWND edit;
    int32_t direction;  // 1 up, 2 down
};
TK_API HWND al_spin_create(const al_spin_desc* desc);
TK_API LRESULT al_spin_proc(HWND button, uint32_t message, WPARAM wParam, LPARAM lParam);

// The function of one of these exports by ordinal, or null.
TK_API void* al_controls_ordinal(int32_t ordinal);
