#pragma once
// A report window of 400 x 300 pixels for a test: a pop-up with a caption,
// or a child of the parent given.
#include "appkit/alreport.h"

namespace reporttest {

inline HWND MakeWindow(al_report* report, const char* title, HWND parent = nullptr) {
    al_report_window_desc d{};
    d.title = title;
    d.parent = parent;
    d.window_style = parent ? WS_CHILD : WS_POPUP | WS_CAPTION;
    d.width = 400;
    d.height = 300;
    d.report = report;
    return al_report_window_create(&d);
}

}  // namespace reporttest
