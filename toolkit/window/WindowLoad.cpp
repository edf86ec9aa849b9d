// The window library's steps of the library's load and unload, and its
// ordinals.
#include <algorithm>
#include <iterator>

#include "toolkit/runtime/Internal.h"
#include "toolkit/window/Gdi.h"
#include "toolkit/window/Printers.h"
#include "toolkit/window/WindowInternal.h"

namespace {
// Set by the first run of the load steps. Both the runtime's load and this library's constructor
// call them, in either order, and the second call must do nothing. A plain bool with a constant
// initial value is valid before any C++ constructor has run.
bool g_loadStepsRan = false;
}  // namespace

// Run by the runtime's load between its registration (step 2) and clearing
// the window switches (step 6), or at this library's own load when it comes
// later (dlopen). Only plain pointers are touched here: the library's C++
// objects may not be built yet.
extern "C" void tk_window_load_steps(void) {
    if (g_loadStepsRan) return;
    g_loadStepsRan = true;
    // Each step is noted after its work is done, so the last note names the last step that
    // finished.
    tk_gdi_cache_start();
    tk::NoteLoadStep("load 3");
    wl::ResetFilterState();
    tk::NoteLoadStep("load 4");
    wl::MakeDefaultCharset();
    tk::NoteLoadStep("load 5");
    // Load step 7, the two default fonts, happens at their first use (wl_default_font).
}

// Undoes the load and also frees what was made on demand since then: the printer list, the stock
// objects and the default fonts. Nothing here clears g_loadStepsRan, so a later call of the load
// steps still returns at once.
void wl::Unload() {
    tk_printer_list_free();
    tk::NoteLoadStep("unload 1");
    tk_gdi_cache_release();
    tk::NoteLoadStep("unload 2");
    wl::DeleteStockObjects();
    tk::NoteLoadStep("unload 3");
    wl::DeleteDefaultFonts();
    tk::NoteLoadStep("unload 4");
}

namespace {

// Covers the case where this library is loaded after the runtime; if the runtime has already run
// the steps, the flag ends this call at once.
__attribute__((constructor)) void LibraryLoad() { tk_window_load_steps(); }

// The ordinals are withdrawn last, after the unload steps have run.
__attribute__((destructor)) void LibraryUnload() {
    wl::Unload();
    tk::ClearWindowOrdinals();
}

// The cast drops the function's type, so a caller must cast the pointer back to the exact
// signature before calling it.
#define E(n, f) {n, reinterpret_cast<void*>(&f)}
struct OrdinalEntry {
    int32_t ordinal;
    void* function;
};
// Sorted by ordinal.
const OrdinalEntry kOrdinals[] = {
    E(402, wl_move_focus),
    E(403, wl_filter_child_proc),
    E(404, wl_focus_child_proc),
    E(405, wl_dialog_class_proc),
    E(406, wl_window_class_proc),
    E(407, wl_control_size),
    E(408, wl_dlg_item_printf),
    E(409, wl_client_rect_on_screen),
    E(410, wl_create_controls),
    E(411, wl_create_control),
    E(412, wl_default_window_proc),
    E(413, wl_place_dlg_item),
    E(414, wl_place_window),
    E(415, wl_message_loop),
    E(416, wl_register_class),
    E(417, wl_screen_rect),
    E(418, wl_dialog_units_to_pixels),
    E(419, wl_flush_window_messages),
    E(420, wl_flush_messages),
    E(421, wl_wnd_printf),
    E(422, wl_wnd_vprintf),
    E(425, wl_add_message_hook),
    E(426, wl_remove_message_hook),
    E(427, wl_close_window),
    E(428, wl_calc_placement),
    E(429, wl_calc_new_placement),
    E(430, wl_create_window),
    E(431, wl_place_controls),
    E(432, wl_default_button_proc),
    E(433, wl_get_checked_button),
    E(434, wl_default_button_id),
    E(435, wl_filter_children),
    E(436, wl_filter_window),
    E(437, steal_wnd_func),
    E(438, wl_filter_last_sender),
    E(439, wl_make_charset),
    E(440, wl_destroy_charset),
    E(441, wl_filter_windows),
    E(442, wl_filter_dlg_items),
    E(446, wl_create_font),
    E(447, wl_text_metrics),
    E(448, wl_default_font),
    E(449, wl_set_long),
    E(450, wl_get_long),
    E(451, wl_set_word),
    E(452, wl_get_word),
    E(453, wl_get_stock_object),
    E(457, wl_keep_on_screen),
    E(458, wl_add_controls),
    E(459, wl_font_create),
    E(460, wl_font_scale),
    E(461, wl_font_select),
    E(462, wl_font_hfont),
    E(463, wl_font_destroy),
    E(464, wl_font_for_preview),
    E(465, wl_get_frame_parent),
    E(467, wl_wnd_vscanf),
    E(468, wl_wnd_scanf),
    E(469, wl_dlg_item_scanf),
    E(471, wl_find_window),
    E(472, wl_find_window_proc),
    E(473, wl_frame_size),
    E(474, wl_create_controls_mapped),
    E(475, wl_default_bold_font),
    E(477, wl_add_dialog_controls),
    E(478, wl_modal_loop),
    E(479, wl_font_wrap),
};
#undef E

// Binary search, which is why the table must stay sorted. A gap gives null: 423 lands on the entry
// for 425 and fails the comparison. A number above 479 gives the end position, which must be
// tested before it is read.
void* WindowOrdinal(int32_t ordinal) {
    auto it = std::lower_bound(std::begin(kOrdinals), std::end(kOrdinals), ordinal,
                               [](const OrdinalEntry& e, int32_t o) { return e.ordinal < o; });
    return it != std::end(kOrdinals) && it->ordinal == ordinal ? it->function : nullptr;
}

// The comma expression makes the registration run as this constant is initialised, when the
// library loads; the value itself is just true.
const bool kWindowOrdinalsRegistered = (tk::AddWindowOrdinals(&WindowOrdinal), true);

}  // namespace
