#pragma once
// Report documents: formatted text lines written piece by piece (text, tabs,
// font changes, tab stops, rules), shown in a report window, copied as plain
// text or printed with a title, the date and page numbers.
#include <cstdint>

#include "appkit/alprint.h"

struct al_report;

TK_API al_report* al_report_open(int32_t flags);
TK_API int32_t al_report_write(al_report* report, const char* text, int32_t length);
TK_API int32_t al_report_printf(al_report* report, const char* format, ...);
TK_API int32_t al_report_printf_res(al_report* report, TK_MODULE module, uint32_t id, ...);
TK_API int32_t al_report_font(al_report* report, int32_t absolute, int32_t size, int32_t italic, int32_t bold,
                              int32_t underline);
TK_API int32_t al_report_tabs(al_report* report, int32_t count, const int32_t* stops);
TK_API int32_t al_report_rule(al_report* report);
TK_API int32_t al_report_end(al_report* report);
TK_API int32_t al_report_free(al_report* report);
TK_API int32_t al_report_text_extent(al_report* report, const char* text, int32_t* size);

// What al_report_window_create reads.
struct al_report_window_desc {
    int32_t reserved;
    HWND parent;
    const char* title;
    uint32_t window_style;
    int32_t wl_flags;
    int32_t x, y, width, height;
    uint16_t place_flags;
    al_report* report;
};
TK_API HWND al_report_window_create(const al_report_window_desc* desc);
TK_API LRESULT al_report_window_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
TK_API int32_t al_report_print(HWND owner, int32_t mode, al_print_job* job);
// The class DOVRENREPORT; the library's load and unload call them.
TK_API int32_t al_report_register(TK_MODULE module);
TK_API int32_t al_report_unregister(TK_MODULE module);
