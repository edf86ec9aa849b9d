#pragma once
// The small controls of libdovren3.so: the progress window, the spin box
// the selection and weight lists, the virtual list, the file dialogs and the
// title and about windows.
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
// The WM_DRAWITEM message hook, in place while a spin box exists: draws a spin
// box's button through al_spin_draw and passes every other item on.
TK_API LRESULT al_spin_draw_hook(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, int32_t* passOn);
// Draws the arrow button of a WM_DRAWITEM (lParam) in its state; answers 0.
TK_API LRESULT al_spin_draw(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// ---- selection and weight lists ---------------------------------------------------------

enum : int32_t { AL_LIST_WEIGHT = 1, AL_LIST_SELECT = 2, AL_LIST_WARN = 4 };
enum : int32_t { AL_ITEM_OFF = 0, AL_ITEM_DISTRIBUTED = 1, AL_ITEM_FIXED = 2 };
TK_API int32_t al_weight_list_create(HWND list, int32_t flags, int32_t kept, float total, int32_t decimals);
TK_API int32_t al_select_list_create(HWND list, int32_t flags, int32_t limit);
TK_API int32_t al_list_add_array(HWND list, const char* const* texts);
TK_API int32_t al_list_add_resource(HWND list, const char* name);
TK_API int32_t al_list_clear_selection(HWND list, int32_t repaint);
TK_API int32_t al_list_selected_count(HWND list);
TK_API int32_t al_list_get_text(HWND list, int32_t index, char* buffer);
TK_API int32_t al_list_get_item(HWND list, int32_t index, int32_t* state, float* weight);
TK_API int32_t al_list_set_item(HWND list, int32_t index, int32_t state, float weight, int32_t repaint);
TK_API int32_t al_list_set_limit(HWND list, int32_t limit);
TK_API int32_t al_list_find(HWND list, const char* text);
TK_API int32_t al_list_find_and_set(HWND list, const char* text, int32_t state, float weight, int32_t repaint);
TK_API int32_t al_list_is_enhanced(HWND window);
TK_API void al_focus_item(HWND dialog, int32_t id, int32_t flag);
// A weight list's input as messages: WM_CHAR, WM_LBUTTONUP and WM_LBUTTONDBLCLK
// (lParam: the point), the numeric edit's WM_KILLFOCUS, and LB_ADDSTRING
// (lParam: the text; answers its index) and LB_RESETCONTENT.
TK_API LRESULT al_weight_list_proc(HWND list, uint32_t message, WPARAM wParam, LPARAM lParam);
// A selection list's input as messages: WM_LBUTTONDOWN and WM_LBUTTONDBLCLK
// (lParam: the point) and the space bar's WM_CHAR select or toggle the item as
// the list box does, then hold the selection to the limit.
TK_API LRESULT al_select_list_proc(HWND list, uint32_t message, WPARAM wParam, LPARAM lParam);
// The weight list's numeric edit: WM_KILLFOCUS takes its number; WM_CHAR 13
// gives the focus back to the list (answers 1: the key was used).
TK_API LRESULT al_weight_edit_proc(HWND edit, uint32_t message, WPARAM wParam, LPARAM lParam);
// The WM_DRAWITEM message hook, in place while an enhanced list exists: draws
// a weight list's item and passes every other item on.
TK_API LRESULT al_list_draw_item(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, int32_t* passOn);
// Takes one value and answers 1.
TK_API int32_t al_list_unused(int32_t value);

// ---- virtual list ---------------------------------------------------------------------------

enum : uint32_t {
    LB_ADDSTRING = 0x0180, LB_RESETCONTENT = 0x0184, LB_SETSEL = 0x0185, LB_SETCURSEL = 0x0186, LB_GETSEL = 0x0187,
    LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189, LB_GETTEXTLEN = 0x018A, LB_GETCOUNT = 0x018B,
    LB_GETTOPINDEX = 0x018E, LB_GETSELCOUNT = 0x0190, LB_GETSELITEMS = 0x0191, LB_SETTOPINDEX = 0x0197,
    WM_GETDLGCODE = 0x0087, AL_VL_SETSELBITS = 0x561, AL_VL_GETSELBITS = 0x562,
};
// Styles: 0x1 notify the parent, 0x8 multiple selection, 0x100 keep the given height.
// Options: 0x1 display only, 0x2 own font.
TK_API HWND al_vlist_create(HWND parent, uint32_t style, int32_t options, int32_t id, int32_t x, int32_t y,
                            int32_t width, int32_t height, uint16_t placeFlags);
// file: a toolkit file handle (full width); row i is `length` bytes at base + i x stride.
TK_API int32_t al_vlist_set_source(HWND control, TK_FILE file, int32_t base, int32_t stride, int32_t length,
                                   int32_t rows);
TK_API int32_t al_vlist_destroy(HWND control);
TK_API LRESULT al_vlist_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// ---- file dialogs ------------------------------------------------------------------------------

// Flags: 0x80 spec is a filter of NUL-ended pairs, 0x1000 several files, 0x20
// full paths; 0x2 three extra values follow, else 0x10 one (the help message
// id), 0x4 one more. result: up to 2047 characters, names ended by NULs, then a NUL.
TK_API int32_t al_file_select(HWND owner, const char* title, const char* spec, char* result, int32_t flags, ...);
// Flags: 0x10 a help message id follows, 0x400 then a default extension, 0x100
// ask before overwriting, 0x200 the name alone. name: in and out, at most 255 characters.
TK_API int32_t al_file_save_as(HWND owner, const char* title, const char* filter, const char* initialDir,
                               char* name, int32_t flags, ...);
// The two dialogs' hook procedures: WM_INITDIALOG when the dialog shows (it is
// centred on its owner and kept on the screen); WM_COMMAND with AL_FD_HELP when
// its Help button is pressed (flag 0x10: the help message id goes to the owner,
// wParam the dialog).
enum : WPARAM { AL_FD_HELP = 0x040E };
TK_API LRESULT al_file_select_hook(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam);
TK_API LRESULT al_file_save_as_hook(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam);

// ---- title and about windows ----------------------------------------------------------------------

// Flags: 0x2 no automatic paging, 0x4 a footer resource follows, 0x8 an array of
// insertion strings follows, 0x10 "&Info...", 0x20 a contact command id and
// button text follow, 0x40 bitmap is a QPixmap*, else the name of an RCDATA
// image; 0x80 title is the text, else an RCDATA name; 0x100 sunken frame; 0x200
// no space under the title. Then: footer, page names, icon names, insertions, contact.
TK_API intptr_t al_title_about(HWND owner, int32_t flags, TK_MODULE module, const char* bitmap, const char* title,
                               int32_t pages, int32_t icons, ...);
TK_API intptr_t al_title_entry(int32_t flags, TK_MODULE module, const char* bitmap, const char* title,
                               int32_t pages, ...);
TK_API LRESULT al_title_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
TK_API LRESULT al_library_info_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// The function of one of these exports by ordinal, or null.
TK_API void* al_controls_ordinal(int32_t ordinal);
