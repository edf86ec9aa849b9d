#pragma once
// Window messages of the library kept apart from wl.h: the application
// toolkit's header (appkit/al.h) still declares these names itself, so wl.h
// cannot until that copy goes; include this beside wl.h elsewhere.
#include "toolkit/window/wl.h"

enum : uint32_t {
    WM_TIMER = 0x0113, WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115, WM_RBUTTONDOWN = 0x0204,
};
