#pragma once
// The grid window's record, shared by the grid's sources and its tests.
#include <QColor>
#include <string>
#include <vector>

#include "appkit/WindowRecord.h"
#include "appkit/al.h"

class QObject;

namespace al {

constexpr int32_t kBox = 13;  // check and mark image width and height

// The low and high signed words of a message parameter.
inline int32_t Lo(LPARAM v) { return static_cast<int16_t>(static_cast<uint32_t>(v) & 0xFFFF); }
inline int32_t Hi(LPARAM v) { return static_cast<int16_t>((static_cast<uint32_t>(v) >> 16) & 0xFFFF); }

struct Column {
    int32_t chars = 0, text_offset = 0, width = 0, x = 0, head_chars = 0, head_offset = 0;
};

// The eleven words of a view that drawing and commits compare.
struct ViewWords {
    int32_t anchor_row = 0, anchor_col = 0, end_row = 0, end_col = 0, focus_area = 0, top_row = 0, left_col = 0,
            cursor_col = 0, cursor_row = 0, dcols = 0, drows = 0;
    bool operator==(const ViewWords&) const = default;
};

struct View : ViewWords {
    ViewWords prev;
    std::vector<Column> columns;
    int32_t char_height = 0, char_avg = 0;
    int32_t cells_left = 0, cells_top = 0, cells_right = 0, cells_bottom = 0;
    int32_t row_height = 0, label_margin = 4, top_margin = 2, cell_margin_x = 2, cell_margin_y = 2;
    HFONT font = nullptr;
    int32_t printing = 0;
};

struct Grid {
    // From the descriptor.
    int32_t version = 0;
    HWND owner = nullptr;
    std::string title;
    uint32_t window_style = 0, style = 0;
    int32_t wl_flags = 0;
    int32_t rows = 0, cols = 0, char_width = 0, col_pixels = 0, header_lines = 0, row_label_chars = 0,
            label_pixels = 0;
    int32_t nid_base = 0;
    std::string button_texts;
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint16_t place_flags = 0;
    AL_TABLE_CALLBACK callback = nullptr;
    intptr_t wparam = 0, lparam = 0;
    std::vector<int32_t> col_chars, head_chars, col_widths;  // consumed by the first build
    int32_t key_col = 0, print_queue = 0, row_bytes = 0;
    HFONT given_font = nullptr;

    HWND hwnd = nullptr;
    HWND edit = nullptr;
    HWND hbar = nullptr, vbar = nullptr;
    std::vector<HWND> button_windows;
    std::vector<QObject*> helpers;  // event filters and connections, gone with the grid
    std::vector<std::string> buttons;
    int32_t minimized = 0, typing = 0, enabled = 1, committing = 0, focus_moving = 0, closing = 0;
    int32_t button_focus = -1;
    bool buttons_made = false;

    std::vector<char> cells;        // rows_alloc x row_bytes
    std::vector<char> header_text;  // header_lines x header_stride + 1
    std::vector<char> row_labels;   // rows_alloc x row_label_chars
    std::vector<uint8_t> cell_flags;
    int32_t row_mark_base = 0, col_mark_base = 0;
    int32_t client_width = 0, client_height = 0;
    bool repaint_all = false, repaint_cells = false, repaint_frame = false;
    bool show_at_create = false;
    // A check or mark box being pressed.
    int32_t press_active = 0, press_state = 0, mark_row = -1, mark_col = -1;
    int32_t press_rect[4] = {0, 0, 0, 0};
    int32_t modified = 0;
    int32_t single_row_mark = -1, single_col_mark = -1;
    int32_t rows_alloc = 0, cols_alloc = 0;
    int32_t widest_col = 0, header_stride = 0;
    int32_t vscroll_width = 16, hscroll_height = 16;
    int32_t button_col_width = 0, button_row_height = 0, button_text_max = 0;
    View view;
    int32_t longest_text = 0;
    bool tab_area_on[5] = {true, false, false, false, false};
    bool tab_single = true;
    int32_t mouse_down = 0;
    int32_t enabling_edit = 0;
    HWND list = nullptr;  // the record form's list box: one item per column
    int32_t list_label_width = 0;
    bool list_syncing = false;
    int32_t next_fetch_row = 0;
    int32_t hscroll_px = 0;
    int32_t copy_labels = 0;
    int32_t data_end = 0;
    // Scroll bar ranges and positions as last set (the bars mirror them).
    int32_t vbar_max = 0, vbar_pos = 0, hbar_max = 0, hbar_pos = 0;
    bool vbar_shown = false, hbar_shown = false;

    // ---- storage and loading (Grid.cpp)
    void BuildStorage();
    bool Load(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol, int parts, bool repaint);
    void LoadRowsOnDemand(int32_t row);
    void ResizeStorage(int32_t newRows, int32_t newCols);
    void NewDimensions(int32_t newRows, int32_t newCols);
    intptr_t Notify(int32_t code, int32_t row = 0, int32_t col = 0, const char* text = "", int32_t* align = nullptr,
                    int32_t* state = nullptr, intptr_t extra = 0, int32_t position = 0);
    int32_t Compare(const std::string& a, const std::string& b);
    // Texts: an index outside the table reads empty and writes nothing.
    std::string CellText(int32_t row, int32_t col);  // loads rows on demand
    std::string StoredText(int32_t row, int32_t col) const;
    void SetCellText(int32_t row, int32_t col, const char* text);
    std::string HeaderText(int32_t line, int32_t col) const;
    void SetHeaderText(int32_t line, int32_t col, const char* text);
    std::string RowLabel(int32_t row) const;
    void SetRowLabel(int32_t row, const char* text);
    uint8_t* CellFlags(int32_t row, int32_t col);
    uint8_t* RowMark(int32_t row);
    uint8_t* ColMark(int32_t col);
    int32_t LastRow() const { return std::min(rows, rows_alloc) - 1; }
    int32_t LastCol() const { return std::min(cols, cols_alloc) - 1; }
    bool ReadOnly() const { return style & AL_TS_READONLY; }
    bool RecordForm() const { return style & AL_TS_RECORD; }
    bool RowMarkStyle() const { return style & (AL_TS_ROW_MARKS | AL_TS_ROW_MARK_ONE); }
    bool ColMarkStyle() const { return style & (AL_TS_COL_MARKS | AL_TS_COL_MARK_ONE); }

    // ---- messages (Grid.cpp)
    LRESULT Message(uint32_t message, WPARAM wParam, LPARAM lParam, bool& handled);
    void SetRowMark(int32_t row, bool on, bool notify);
    void SetColMark(int32_t col, bool on, bool notify);
    void ResetCell(int32_t row, int32_t col, bool alignOnly);
    void Revalidate(int32_t row, int32_t col);
    LRESULT CellAccess(al_table_cell* cell, bool write);

    // ---- editing, selection and clipboard (GridEdit.cpp)
    bool CellEditable() const;
    bool Modifiable(int32_t r0, int32_t c0, int32_t r1, int32_t c1) const;
    void MakeSelectionValid();
    void ScrollIntoView(int32_t row, int32_t col);
    void LoadEditor();
    int32_t Commit(bool repaint);
    void SelectAll();
    std::string CopyText();
    void Copy();
    void Cut();
    void Paste();
    void FillDown();
    void InsertRow(int32_t r);
    void DeleteRow(int32_t r);
    void Sort();
    int32_t Search(const std::string& key, int32_t a, int32_t b);
    int32_t MoveSortedRow(int32_t row);
    int32_t FindOrAdd(const char* key, bool select);
    void SaveSelection();
    void Print();
    int32_t EnableMask();
    void Command(int32_t id);
    void ListSelectionChanged();
    void SelectListRange();

    // ---- layout, scrolling and input (GridInput.cpp)
    void ReadFontMetrics();
    void FullLayout(bool newFont);
    void Relayout();
    void PlaceWindow();
    int32_t CountColumnsForward(int32_t from) const;
    int32_t CountColumnsBackward(int32_t to) const;
    void CountView();
    int32_t ColumnAt(int32_t px, bool all) const;
    int32_t RowAt(int32_t py) const;
    void UpdateScrollBars();
    void Scroll(bool vertical, int32_t code, int32_t pos);
    void FitColumns();
    void KeyChar(int32_t code, bool shift);
    void KeyDown(int32_t key, bool ctrl);
    void Tab(bool shift);
    void MouseDown(int32_t px, int32_t py, bool shift);
    void MouseMove(int32_t px, int32_t py);
    void MouseUp(int32_t px, int32_t py);
    void Timer();
    void Invalidate();

    // ---- drawing (GridPaint.cpp)
    void Paint(HDC dc);
};

Grid* GridOf(HWND window);
// The shared state of the mouse (one drag at a time).
struct MouseState {
    int32_t x = 0, y = 0;
    bool cell_drag = false, row_drag = false, col_drag = false, replaying = false;
};
MouseState& Mouse();
// A test stands in for the shift key's state (-1: ask Qt).
void SetShiftForTests(int state);
bool ShiftDown();
void SetControlForTests(int state);
bool ControlDown();
// The key state a message stands for while it is handled (restored after).
struct KeyScope {
    KeyScope(bool shift, bool control);
    ~KeyScope();
    int shift_, control_;
};

// The colours every grid draws with: read at the first grid's creation and
// again on a system colour change.
struct Colours {
    QColor face, window, light, shadow, text, windowText, grey, highlight;
};
const Colours& TableColours();
void LoadTableColours();
// Grids alive: the first one's creation sets up what grids share, the last
// one's final message releases it.
void GridMade(HWND grid);
void GridGone(HWND grid);
int32_t LiveGrids();

// The edit line and the record form's list box hear Qt's input as the messages
// of their subclass procedures.
void SubclassEdit(Grid& g);
void SubclassList(Grid& g);
// A pop-up grid closes when the focus leaves it and its controls (true: closed).
bool ClosesOnFocusLoss(Grid& g, HWND gaining);

}  // namespace al
