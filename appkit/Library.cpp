// The library's load and unload: its resources, its version entry and its window classes.
#include <QCursor>
#include <QMenu>
#include <functional>
#include <iterator>

#include "appkit/ControlsInternal.h"
#include "appkit/Library.h"
#include "appkit/alprint.h"
#include "appkit/alreport.h"
#include "platform/ui/QtPrompts.h"
#include "toolkit/window/WindowInternal.h"

namespace {

// Puts the library into service when it enters the process and takes it out again when it leaves,
// through a constructor and a destructor function. Load first finds the library's own module and
// keeps it in g_self, because the registrations after it and later string lookups are made against
// that handle; Unload withdraws them with the same handle. The rest serves windows and callers:
// entries looked up by number, a shared grid font made on demand, context menus and text
// measuring.
const TK_RESOURCE kLibraryResources[] = {
    {TK_RT_RCDATA, 0, "LIBVERSIONS", "$Id: dovren 4.55i $Id: marlix 5.12i ", -1},
    {TK_RT_STRING, al::kStrOpenError, nullptr, "Error %d occured in Open File dialog.", -1},
    {TK_RT_STRING, al::kStrSaveAsError, nullptr, "Error %d occured in Save As dialog.", -1},
    {TK_RT_STRING, al::kStrFillOne, nullptr, "About to fill %u rows in selected column.  Continue?", -1},
    {TK_RT_STRING, al::kStrFillMany, nullptr, "About to fill %u rows in %u columns.  Continue?", -1},
    {TK_RT_STRING, al::kStrTable, nullptr, "Table", -1},
};

TK_MODULE g_self = nullptr;
HFONT g_gridFont = nullptr;
// While this is empty, TrackMenu shows the real menu and waits for the user.
std::function<QAction*(QMenu&)> g_menuChooser;

__attribute__((constructor)) void LibraryLoad() { al::Load(); }
__attribute__((destructor)) void LibraryUnload() { al::Unload(); }

#define E(n, f) {n, reinterpret_cast<void*>(&f)}
const alc::OrdinalEntry kLibraryOrdinals[] = {
    E(29, al_table_edit_proc),
    E(30, al_table_window_proc),
    E(31, al_table_create),
    E(43, al_table_syscolor_hook),
    E(80, al_table_list_proc),
    E(85, al_report_open),
    E(86, al_report_end),
    E(87, al_report_free),
    E(88, al_report_write),
    E(91, al_report_font),
    E(92, al_report_tabs),
    E(93, al_report_window_create),
    E(94, al_report_window_proc),
    E(101, al_report_text_extent),
    E(106, al_report_rule),
    E(108, al_report_printf),
    E(109, al_report_printf_res),
    E(202, al_table_reset),
};
#undef E

}  // namespace

TK_MODULE al_library_module(void) { return g_self; }

void* al_ordinal(int32_t ordinal) {
    // The tables are tried in turn and the first hit wins, so a number listed here hides the same
    // number in the printing and controls tables.
    if (void* f = alc::FindOrdinal(kLibraryOrdinals, ordinal)) return f;
    if (void* f = al_print_ordinal(ordinal)) return f;
    return al_controls_ordinal(ordinal);
}

namespace al {

std::string LibraryString(uint32_t id) {
    char text[512] = {0};
    tk_load_string(g_self, id, text, sizeof text);
    return text;
}

void Load() {
    // The address of a function inside this library identifies the module, so no handle has to be
    // passed in.
    g_self = tk_module_of(reinterpret_cast<const void*>(&al_library_module));
    tk_add_module_resources(g_self, kLibraryResources, static_cast<int32_t>(std::size(kLibraryResources)));
    tk_register_library(g_self);
    al_table_register(g_self);
    al_report_register(g_self);
    alc::Load(g_self);
    // The file and message boxes the windows ask for show wherever a widget
    // application runs, not only in a program that installed its own.
    ui::offerQtPromptsByDefault();
}

void Unload() {
    al_table_unregister(g_self);
    al_report_unregister(g_self);
    alc::Unload(g_self);
    ui::setDesktopPrompts(nullptr);  // its code goes with this library
    al_current_printer_free();
    // A font that a living grid may still draw with is left alone.
    if (LiveGrids() == 0) ReleaseGridFont();
    // The entries point into this library's pages, which go with it.
    tk_unregister_library(g_self);
    tk_remove_module_resources(g_self);
}

HFONT GridFont() {
    if (!g_gridFont) g_gridFont = wl_create_font("MS Sans Serif", 0, 10, 0, 0, 0);
    return g_gridFont;
}

void ReleaseGridFont() {
    if (g_gridFont) wl_delete_font(g_gridFont);
    // Clearing the handle lets GridFont make the font anew and turns a second release into a
    // no-op.
    g_gridFont = nullptr;
}

int32_t TrackMenu(QMenu& menu) {
    QAction* chosen = g_menuChooser ? g_menuChooser(menu) : menu.exec(QCursor::pos());
    // The command is the item's data read as an integer, so an item without data answers 0, just
    // like a dismissed menu.
    return chosen ? chosen->data().toInt() : 0;
}

void SetMenuChooserForTests(std::function<QAction*(QMenu&)> chooser) { g_menuChooser = std::move(chooser); }

void TextSize(HFONT font, const char* text, int32_t& width, int32_t& height) {
    QSize s = wl::TextExtent(font, QString::fromUtf8(text ? text : ""));
    // Null and empty text get width 0 whatever was measured; the height still comes from the
    // measurement.
    width = (text && *text) ? s.width() : 0;
    height = s.height();
}

}  // namespace al
