#pragma once
// The window library, libmarlix3w.so: fonts that remember their size and
// style, dialog-unit placement, library windows and dialogs (Qt widgets with a
// data block and a window procedure), CONTROL lists, message hooks, modal
// loops and character-set edit filters. Texts are UTF-8.
#include <cstdint>

#include "toolkit/runtime/tk.h"
#include "toolkit/window/Handles.h"

typedef intptr_t LRESULT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef LRESULT (*WL_WNDPROC)(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Device contexts and font objects (toolkit/window/DeviceContext.h makes them).
typedef struct WL_DC_DATA* HDC;
typedef struct WL_FONT_OBJECT* HFONT;
// Pens and brushes of wl_get_stock_object.
typedef struct WL_STOCK_DATA* HGDIOBJ;

struct WL_RECT {
    int32_t left, top, right, bottom;
};
struct WL_SIZE {
    int32_t cx, cy;
};

// ---- messages ---------------------------------------------------------------------

enum : uint32_t {
    WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005, WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_SYSCOLORCHANGE = 0x0015,
    WM_SETFONT = 0x0030, WM_GETFONT = 0x0031, WM_DRAWITEM = 0x002B,
    WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082, WM_NCLBUTTONDOWN = 0x00A1, WM_NCLBUTTONDBLCLK = 0x00A3,
    WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104, WM_SYSCHAR = 0x0106,
    WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_TIMER = 0x0113, WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115,
    WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205,
    WM_USER = 0x0400,
    WL_PLACE_CONTROLS = 1034,
    WL_CREATE_NOTICE = 1037,
};

// Window styles the library reads.
enum : uint32_t {
    WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000u, WS_VISIBLE = 0x10000000u, WS_DISABLED = 0x08000000u,
    WS_CAPTION = 0x00C00000u, WS_BORDER = 0x00800000u, WS_DLGFRAME = 0x00400000u,
    WS_SYSMENU = 0x00080000u, WS_THICKFRAME = 0x00040000u, WS_TABSTOP = 0x00010000u,
    BS_DEFPUSHBUTTON = 0x1u, SBS_VERT = 0x1u, DS_SETFONT = 0x40u, DS_MODALFRAME = 0x80u,
    WS_EX_CLIENTEDGE = 0x200u, WS_VSCROLL = 0x00200000u, WS_HSCROLL = 0x00100000u,
};

// What a window's own scroll bar did (the low word of WM_HSCROLL's and
// WM_VSCROLL's wParam; the thumb's position is in the high word).
enum : uint16_t {
    SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5,
    SB_TOP = 6, SB_BOTTOM = 7,
};

// Library flags of a descriptor (data word 4).
enum : int32_t {
    WL_MODELESS = 0x001, WL_MODAL = 0x002, WL_MDI_CHILD = 0x010, WL_MDI_FRAME = 0x020, WL_MDI_CLIENT = 0x040,
    WL_TEMPLATE = 0x080, WL_DIALOG_KEYS = 0x100, WL_MODAL_LOOP = 0x200, WL_NOTICE = 0x400,
};

// Placement flags.
enum : uint16_t {
    WL_PL_HCENTRE = 0x0001, WL_PL_RIGHT = 0x0002, WL_PL_VMIDDLE = 0x0010, WL_PL_BOTTOM = 0x0020,
    WL_PL_SIZE_ONLY = 0x0100, WL_PL_DLG_UNITS = 0x0200, WL_PL_PERCENT = 0x0400, WL_PL_OUTER = 0x0800,
    WL_PL_DEFAULT_FONT = 0x1000,
};

// Control kinds.
enum : int32_t {
    WL_BUTTON = 1, WL_EDIT = 2, WL_STATIC = 3, WL_LISTBOX = 4, WL_SCROLLBAR = 5, WL_RECT_KIND = 6,
    WL_LINE = 7, WL_COMBOBOX = 8,
};

// The reference of a placement: a window, the parent, or the screen.
#define WL_REF_PARENT (reinterpret_cast<HWND>(intptr_t(-1)))
#define WL_REF_SCREEN (static_cast<HWND>(nullptr))

// ---- fonts, metrics and placement -----------------------------------------------

struct WL_FONT_DATA {
    int32_t reserved;
    uint32_t points;
    int32_t style;  // 1 bold, 2 italic, 4 underline, 8 strikeout, 0xF0 pitch and family
    char face[32];
    int32_t owns;
    HFONT font;
};
typedef WL_FONT_DATA* WL_FONT;

TK_API WL_FONT wl_font_create(const char* face, uint32_t points, int32_t style, HDC dc);
TK_API WL_FONT wl_font_scale(WL_FONT font, HDC dc, float factor);
TK_API WL_FONT wl_font_for_preview(WL_FONT font, HDC printer, HWND preview);
TK_API WL_FONT wl_font_wrap(HFONT object, int32_t owns);
TK_API HFONT wl_font_select(HDC dc, WL_FONT font);
TK_API HFONT wl_font_hfont(WL_FONT font);
TK_API int32_t wl_font_destroy(WL_FONT font);
TK_API HFONT wl_create_font(const char* face, uint8_t pitchAndFamily, float points, int32_t bold, uint8_t italic,
                            uint8_t underline);
TK_API HFONT wl_default_font(void);
TK_API HFONT wl_default_bold_font(void);
// Frees a font object made by wl_create_font (the system's DeleteObject).
TK_API int32_t wl_delete_font(HFONT font);

// The system's GetTextExtentPoint32: the width and height of length bytes of
// UTF-8 text (negative: up to the terminating zero) in the font selected into
// the context, each character counted as it stands ('&' included); an empty
// text is 0 wide and one line high. 0 when dc, size or text is missing.
TK_API int32_t wl_get_text_extent(HDC dc, const char* text, int32_t length, WL_SIZE* size);
TK_API int32_t wl_text_metrics(HFONT font, int32_t* averageWidth, int32_t* height);
TK_API void wl_dialog_units_to_pixels(HFONT font, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
TK_API void wl_control_size(int32_t flags, int32_t kind, uint32_t style, const char* text, HFONT font,
                            int32_t* width, int32_t* height);
TK_API void wl_frame_size(uint32_t style, uint32_t exStyle, int32_t* size);
TK_API void wl_screen_rect(WL_RECT* rect);
TK_API void wl_client_rect_on_screen(HWND window, WL_RECT* rect);

TK_API int32_t wl_calc_placement(HWND window, HWND reference, int32_t* x, int32_t* y, int32_t* width,
                                 int32_t* height, uint16_t flags);
TK_API int32_t wl_place_window(HWND window, HWND reference, int32_t x, int32_t y, int32_t width, int32_t height,
                               int32_t repaint, uint16_t flags);
TK_API int32_t wl_place_dlg_item(HWND dialog, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                 int32_t repaint, uint16_t flags);
TK_API int32_t wl_calc_new_placement(uint32_t style, HWND parent, HWND reference, int32_t* x, int32_t* y,
                                     int32_t* width, int32_t* height, uint16_t flags);
TK_API int32_t wl_keep_on_screen(HWND window);

// ---- windows and dialogs -----------------------------------------------------------

struct WL_WINDOW_DESC {
    uint32_t reserved;
    const char* title;
    uint32_t style;
    uint32_t ex_style;
    int32_t wl_flags;
    const char* class_name;
    HWND reference;
    int32_t x, y, width, height;
    uint16_t place_flags;
    HWND parent;
    intptr_t menu_or_id;
    TK_MODULE module;
    WL_WNDPROC wnd_proc;
    const char* resource;  // a name, or an integer id below 0x10000
    intptr_t create_param;
    int32_t data_size;
};

// What WM_CREATE and WL_CREATE_NOTICE carry in lParam.
struct WL_CREATESTRUCT {
    intptr_t create_param;
    TK_MODULE module;
    intptr_t menu_or_id;
    HWND parent;
    int32_t height, width, y, x;
    uint32_t style;
    const char* title;
    const char* class_name;
    uint32_t ex_style;
};

struct WL_CONTROL_DESC {
    int32_t kind;
    uint16_t id;
    uint32_t style;
    uint32_t ex_style;
    const char* text;
    int32_t x, y, width, height;
    uint16_t place_flags;
    HFONT font;
};

// A dialog template, compiled in: a TK_RESOURCE of type TK_RT_DIALOG whose
// data points to one of these (sizes and positions in dialog units).
struct WL_DIALOG_ITEM {
    uint32_t style, ex_style;
    int16_t x, y, width, height;
    uint16_t id;
    uint16_t class_ordinal;  // 0x80 button ... 0x85 combo box; 0: class_name
    const char* class_name;
    const char* text;
};
struct WL_DIALOG_TEMPLATE {
    uint32_t style, ex_style;
    int16_t x, y, width, height;
    const char* class_name;
    const char* title;
    uint16_t point_size;  // with DS_SETFONT
    const char* face;
    int32_t count;
    const WL_DIALOG_ITEM* items;
};

typedef LRESULT (*WL_HOOK)(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, int32_t* passOn);

// WM_DRAWITEM (wParam the control's id, lParam this record): an owner-drawn
// control asks its owner to draw it.
struct WL_DRAWITEM {
    uint32_t ctl_type;     // ODT_LISTBOX, ODT_BUTTON
    uint32_t ctl_id;
    int32_t item_id;       // a list's item; -1 none
    uint32_t item_action;  // ODA_DRAWENTIRE
    uint32_t item_state;   // ODS_SELECTED, ODS_FOCUS
    HWND item;             // the control
    HDC dc;
    WL_RECT rect;
    uintptr_t item_data;
};
enum : uint32_t { ODT_LISTBOX = 2, ODT_BUTTON = 4, ODA_DRAWENTIRE = 1, ODS_SELECTED = 0x1, ODS_FOCUS = 0x10 };

TK_API HWND wl_create_window(const WL_WINDOW_DESC* desc);
TK_API int32_t wl_register_class(const char* name, WL_WNDPROC proc, TK_MODULE module);
// The system's UnregisterClass: 0 when the class is unknown or a window of it is alive.
TK_API int32_t wl_unregister_class(const char* name, TK_MODULE module);
TK_API LRESULT wl_dialog_class_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
TK_API LRESULT wl_window_class_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
TK_API LRESULT wl_default_window_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
TK_API int32_t wl_close_window(HWND window);
TK_API int32_t wl_get_long(HWND window, int32_t index);
TK_API int32_t wl_set_long(HWND window, int32_t index, int32_t value);
TK_API int32_t wl_get_word(HWND window, int32_t index);
TK_API int32_t wl_set_word(HWND window, int32_t index, int32_t value);
TK_API HWND wl_get_frame_parent(HWND window);
TK_API HGDIOBJ wl_get_stock_object(int32_t index);

TK_API HWND wl_create_control(HWND parent, WL_CONTROL_DESC* desc);
TK_API int32_t wl_create_controls(HWND window, const char* list);
TK_API int32_t wl_create_controls_mapped(HWND window, const char* list, const uint16_t* ids,
                                         const uint16_t* replacements, int32_t count);
TK_API int32_t wl_place_controls(HWND window, const char* list);
TK_API int32_t wl_add_dialog_controls(HWND window, int32_t flags, const char* name,
                                      const WL_DIALOG_TEMPLATE* memory, const uint16_t* ids,
                                      const uint16_t* replacements, int32_t count, int32_t dx, int32_t dy);
struct WL_ADD_CONTROLS {
    uint32_t reserved;
    HWND window;
    int32_t template_flag;
    const WL_DIALOG_TEMPLATE* memory;
    const char* name;
    const uint16_t* ids;
    const uint16_t* replacements;
    int32_t count;
    int32_t dx, dy;
};
TK_API int32_t wl_add_controls(const WL_ADD_CONTROLS* record);
TK_API int32_t wl_get_checked_button(HWND dialog, int32_t first, int32_t last);
TK_API int32_t wl_default_button_id(HWND window);
TK_API int32_t wl_move_focus(HWND parent, HWND reference, int32_t forward);
TK_API HWND wl_find_window(int32_t flags, const char* title);
// The enumeration callbacks of the calls above and of wl_filter_children: each
// is called for every window its call visits, with that call's own data, and
// answers 0 to end the enumeration.
typedef int32_t (*WL_ENUMPROC)(HWND window, LPARAM data);
TK_API int32_t wl_default_button_proc(HWND window, LPARAM data);
TK_API int32_t wl_focus_child_proc(HWND window, LPARAM data);
TK_API int32_t wl_find_window_proc(HWND window, LPARAM data);
TK_API int32_t wl_filter_child_proc(HWND window, LPARAM data);

TK_API int32_t wl_wnd_printf(HWND window, const char* format, ...);
TK_API int32_t wl_wnd_vprintf(HWND window, const char* format, va_list args);
TK_API int32_t wl_dlg_item_printf(HWND dialog, int32_t id, const char* format, ...);
TK_API int32_t wl_wnd_scanf(HWND window, const char* format, ...);
TK_API int32_t wl_wnd_vscanf(HWND window, const char* format, va_list args);
TK_API int32_t wl_dlg_item_scanf(HWND dialog, int32_t id, const char* format, ...);

TK_API WPARAM wl_message_loop(HWND window);
TK_API WPARAM wl_modal_loop(HWND window, int32_t flags);
TK_API int32_t wl_flush_messages(void);
TK_API int32_t wl_flush_window_messages(HWND window);
TK_API int32_t wl_add_message_hook(uint32_t message, WL_HOOK hook);
TK_API int32_t wl_remove_message_hook(uint32_t message, WL_HOOK hook);

// What the system's window calls were for library windows (no ordinals):
// sending calls the window's procedure, posting queues the message.
TK_API LRESULT wl_send_message(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
TK_API int32_t wl_post_message(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// SetTimer and KillTimer for a library window: WM_TIMER (wParam = id) goes
// to the procedure every milliseconds (at least 10); setting an id again
// restarts it. 0 when the window is not a library window or the id unknown.
TK_API int32_t wl_set_timer(HWND window, uint32_t id, uint32_t milliseconds);
TK_API int32_t wl_kill_timer(HWND window, uint32_t id);
TK_API int32_t wl_end_dialog(HWND dialog, intptr_t result);
TK_API HWND wl_get_dlg_item(HWND dialog, int32_t id);
TK_API int32_t wl_is_window(HWND window);
// The window's data block (null: none); owners keep pointers there from byte 16.
TK_API void* wl_data_block(HWND window);

// ---- character-set edit filters ------------------------------------------------------

struct WL_CHARSET_DATA {
    uint8_t bits[32];
    uint8_t owned;
};
typedef WL_CHARSET_DATA* CHARSET;
enum { SC_RANGE = 256, SC_END = 257 };
// Forwarded keys carry this bit in lParam.
constexpr LPARAM WL_FILTERED = 0x08000000;

TK_API CHARSET wl_make_charset(int32_t first, ...);
TK_API int32_t wl_destroy_charset(CHARSET set);
TK_API int32_t wl_filter_window(HWND window, HWND notify, ...);
TK_API int32_t wl_filter_windows(HWND notify, CHARSET set, ...);
TK_API int32_t wl_filter_dlg_items(HWND dialog, CHARSET set, ...);
TK_API int32_t wl_filter_children(HWND window, CHARSET set);
TK_API LRESULT steal_wnd_func(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
TK_API HWND wl_filter_last_sender(void);
// The library's default set (Enter, Escape, Tab, Alt with 0-z).
TK_API CHARSET wl_default_charset(void);
