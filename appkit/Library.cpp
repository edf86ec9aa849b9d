// The library's load: its resources, its version entry and its window class.
#include <iterator>

#include "appkit/ControlsInternal.h"
#include "appkit/Library.h"
#include "appkit/alreport.h"
#include "toolkit/window/WindowInternal.h"

namespace {

const TK_RESOURCE kResources[] = {
    {TK_RT_RCDATA, 0, "LIBVERSIONS", "$Id: dovren 5.24 ", -1},
    {TK_RT_STRING, al::kStrSaveAsError, nullptr, "Error %d occured in Save As dialog.", -1},
    {TK_RT_STRING, al::kStrFillOne, nullptr, "About to fill %u rows in selected column.  Continue?", -1},
    {TK_RT_STRING, al::kStrFillMany, nullptr, "About to fill %u rows in %u columns.  Continue?", -1},
    {TK_RT_STRING, al::kStrTable, nullptr, "Table", -1},
};

TK_MODULE g_self = nullptr;

__attribute__((constructor)) void LibraryLoad() {
    g_self = tk_module_of(reinterpret_cast<const void*>(&al_library_module));
    tk_add_module_resources(g_self, kResources, static_cast<int32_t>(std::size(kResources)));
    tk_register_library(g_self);
    wl_register_class("DOVRENTABLE", al_table_window_proc, g_self);
    wl_register_class("DOVRENREPORT", al_report_window_proc, g_self);
    alc::Load(g_self);
}

#define E(n, f) {n, reinterpret_cast<void*>(&f)}
struct Entry {
    int32_t ordinal;
    void* function;
};
const Entry kOrdinals[] = {
    E(30, al_table_window_proc),
    E(31, al_table_create),
    E(202, al_table_reset),
};
#undef E

}  // namespace

TK_MODULE al_library_module(void) { return g_self; }

void* al_ordinal(int32_t ordinal) {
    for (const Entry& e : kOrdinals)
        if (e.ordinal == ordinal) return e.function;
    if (void* f = al_print_ordinal(ordinal)) return f;
    return al_controls_ordinal(ordinal);
}

namespace al {

std::string LibraryString(uint32_t id) {
    char text[512] = {0};
    tk_load_string(g_self, id, text, sizeof text);
    return text;
}

HFONT GridFont() {
    static HFONT font = wl_create_font("MS Sans Serif", 0, 10, 0, 0, 0);
    return font;
}

void TextSize(HFONT font, const char* text, int32_t& width, int32_t& height) {
    QSize s = wl::TextExtent(font, QString::fromUtf8(text ? text : ""));
    width = (text && *text) ? s.width() : 0;
    height = s.height();
}

}  // namespace al
