#pragma once
// The application toolkit library (libdovren3.so): the grid window. Plain
// functions with C linkage; texts are UTF-8 and every pointer field is a
// full-width pointer.
#include <cstdint>

#include "toolkit/window/wl.h"

struct al_table_notify;
typedef intptr_t (*AL_TABLE_CALLBACK)(HWND grid, al_table_notify* notify);

// What al_table_create reads (zero-filled by the caller).
struct al_table_desc {
    int32_t version;
    HWND owner;
    const char* title;
    uint32_t window_style;
    uint32_t style;
    int32_t wl_flags;
    int32_t drows, dcols;
    int32_t rows, cols;
    int32_t char_width;
    int32_t col_pixels;
    int32_t header_lines;
    int32_t row_label_chars;
    uint16_t nid_base;
    const char* button_texts;
    int32_t x, y, width, height;
    uint16_t place_flags;
    AL_TABLE_CALLBACK callback;
    intptr_t wparam, lparam;
    const int32_t* col_chars;
    const int32_t* head_chars;
    const int32_t* col_widths;
    HFONT font;
    int32_t reserved;
    int32_t key_col;
    int32_t print_queue;
    int32_t label_pixels;
    int32_t row_bytes;
};

// Grid styles.
enum : uint32_t {
    AL_TS_READONLY = 0x1, AL_TS_CHECKS = 0x2, AL_TS_CHECKED_COMMIT = 0x4, AL_TS_POPUP = 0x8,
    AL_TS_ENTER_DOWN = 0x10, AL_TS_ROW_MARKS = 0x20, AL_TS_COL_MARKS = 0x40, AL_TS_ROW_MARK_ONE = 0x80,
    AL_TS_COL_MARK_ONE = 0x100, AL_TS_BUTTON_ROW = 0x200, AL_TS_SORTED = 0x400, AL_TS_CUT = 0x800,
    AL_TS_ROW_EDIT = 0x1000, AL_TS_HSCROLL = 0x2000, AL_TS_VSCROLL = 0x4000, AL_TS_RECORD = 0x8000,
    AL_TS_MDI = 0x10000, AL_TS_ENTER_INSERTS = 0x20000, AL_TS_ON_DEMAND = 0x40000, AL_TS_GROW = 0x80000,
    AL_TS_NO_ROW_LINES = 0x100000, AL_TS_PIXEL_SCROLL = 0x200000, AL_TS_PACKED = 0x400000,
    AL_TS_FIT_COLUMNS = 0x800000, AL_TS_NO_MENU = 0x1000000, AL_TS_NO_COL_LINES = 0x2000000,
    AL_TS_FRAME = 0x4000000, AL_TS_FILL_DOWN = 0x8000000,
};

// A notification to the owner; its answer is a text (null: none) or a number.
struct al_table_notify {
    int32_t code;
    int32_t row;
    int32_t col;
    const char* text;
    intptr_t reserved;
    intptr_t wparam, lparam;
    int32_t cols, rows;
    intptr_t extra;
    int32_t align;
    int32_t state;
    int32_t position;
};

// Messages 1317 and 1318.
struct al_table_cell {
    int32_t reserved;
    int32_t redraw;
    int32_t what;  // 1 state, 2 text, 4 alignment, 8 length
    int32_t row;   // negative: header line row + header_lines
    int32_t col;   // -1: the row label
    int32_t state;
    char* text;
    int32_t align;
    int32_t length;
};

// A range argument: first column, first row, last column, last row.
struct al_table_range {
    int32_t first_col, first_row, last_col, last_row;
};

struct al_table_reset_desc {
    int32_t keep;  // 1 keep the width, 2 the height
    int32_t reserved;
    int32_t drows, dcols, rows, cols, char_width, col_pixels, header_lines, row_label_chars;
    const int32_t* col_chars;
    const int32_t* head_chars;
    const int32_t* col_widths;
    int32_t key_col;
    int32_t reserved2;
    int32_t row_bytes;
};

enum : uint32_t {
    AL_TM_GET_DATA = 1280, AL_TM_RELOAD = 1281, AL_TM_REVALIDATE = 1282, AL_TM_SET_READONLY = 1283,
    AL_TM_SET_CURRENT = 1284, AL_TM_GET_CURRENT = 1285, AL_TM_SET_USER = 1286, AL_TM_NOTIFY = 1287,
    AL_TM_FIT = 1288, AL_TM_MARK_ROW = 1290, AL_TM_ROW_MARK = 1291, AL_TM_MARK_COL = 1292,
    AL_TM_COL_MARK = 1293, AL_TM_GREY = 1294, AL_TM_COL_TEXT_WIDTH = 1297, AL_TM_SELECT_ALL = 1301,
    AL_TM_SORT = 1302, AL_TM_DIMENSIONS = 1303, AL_TM_INSERT_ROW = 1304, AL_TM_DELETE_ROW = 1306,
    AL_TM_RESET_CELL = 1308, AL_TM_SIZE_QUERY = 1309, AL_TM_FIND_KEY = 1311, AL_TM_MODIFIED = 1312,
    AL_TM_ENABLE_MASK = 1313, AL_TM_COPY_LABELS = 1314, AL_TM_COL_WIDTH = 1315, AL_TM_RELOAD_HEADERS = 1316,
    AL_TM_SET_CELL = 1317, AL_TM_GET_CELL = 1318, AL_TM_RELOAD_LABELS = 1319, AL_TM_FILL_DOWN = 1320,
    AL_TM_SCROLLBAR = 1321,
    WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302,
};

enum : uint32_t { WM_ERASEBKGND = 0x0014, EM_SETSEL = 0x00B1 };

TK_API HWND al_table_create(const al_table_desc* desc);
TK_API LRESULT al_table_window_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// The subclass procedures of the grid's edit line and of the record form's
// list box; what they pass on goes to the control's own handling.
TK_API LRESULT al_table_edit_proc(HWND edit, uint32_t message, WPARAM wParam, LPARAM lParam);
TK_API LRESULT al_table_list_proc(HWND list, uint32_t message, WPARAM wParam, LPARAM lParam);
// The message hook of WM_SYSCOLORCHANGE while grids exist: reads the grids'
// colours again; answers 0 and lets default processing go on.
TK_API LRESULT al_table_syscolor_hook(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                      int32_t* passOn);
// The class DOVRENTABLE with its print kind "Table"; the library's load and unload call them.
TK_API int32_t al_table_register(TK_MODULE module);
TK_API int32_t al_table_unregister(TK_MODULE module);
TK_API int32_t al_table_reset(HWND grid, const al_table_reset_desc* reset);
// The library's module (its resources and strings).
TK_API TK_MODULE al_library_module(void);
// The function of an exported ordinal of the library, or null.
TK_API void* al_ordinal(int32_t ordinal);
