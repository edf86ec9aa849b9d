// The grid window: creation, storage of texts and flags, loading from the
// owner, and the messages owners send.
#include <QLineEdit>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cstring>

#include "appkit/GridInternal.h"
#include "appkit/Library.h"

namespace al {

namespace {

// A range argument; none means the whole table.
void RangeOf(const Grid& g, LPARAM l, int32_t& r0, int32_t& c0, int32_t& r1, int32_t& c1) {
    // Both ends of a range are inclusive. An empty table gives last values of -1, so loops over
    // the result run no steps. A range the owner passes is not clamped here; the loops that index
    // cells with it clamp it themselves.
    if (auto* r = reinterpret_cast<const al_table_range*>(l)) {
        c0 = r->first_col, r0 = r->first_row, c1 = r->last_col, r1 = r->last_row;
    } else {
        r0 = 0, c0 = 0, r1 = g.rows - 1, c1 = g.cols - 1;
    }
}

// Answers a pointer into the string it was given, not a copy, so the result lives as long as the
// argument. The ending zero is not a blank, so a string of blanks gives an empty text. The
// argument must not be null.
const char* SkipBlanks(const char* s) {
    while (*s == ' ') ++s;
    return s;
}

}  // namespace

// The record is the Grid that the window procedure stores on the first create message; until then
// this answers null, and the procedure uses that to tell whether the grid is already attached.
Grid* GridOf(HWND window) { return RecordOf<Grid>(window); }

// One state is shared by all the grids of the process: it is built at the first call and lives
// until the process ends, so what one grid leaves in it is seen by the next.
MouseState& Mouse() {
    static MouseState m;
    return m;
}

// ---- notifications -------------------------------------------------------------

intptr_t Grid::Notify(int32_t code, int32_t row, int32_t col, const char* text, int32_t* align, int32_t* state,
                      intptr_t extra, int32_t position) {
    // Without a callback the answer is 0 and align and state keep the caller's values, so callers
    // must preset both to something usable.
    if (!callback) return 0;
    al_table_notify n{};
    n.code = code;
    n.row = row;
    n.col = col;
    n.text = text ? text : "";
    n.wparam = wparam;
    n.lparam = lparam;
    n.cols = cols;
    n.rows = rows;
    n.extra = extra;
    // Align and state travel both ways: the caller's current value goes into the record, and what
    // the callback leaves there is written back after the call. A callback that ignores a field
    // therefore leaves it unchanged.
    n.align = align ? *align : 0;
    n.state = state ? *state : 0;
    n.position = position;
    intptr_t answer = callback(hwnd, &n);
    if (align) *align = n.align;
    if (state) *state = n.state;
    return answer;
}

// Code 16 carries the two texts as pointers in lparam and extra, so the owner's own lparam is not
// passed for this code. The pointers belong to the strings compared, and the callback must not
// keep them. An answer such as -7 becomes -1; without a callback all texts count as equal.
int32_t Grid::Compare(const std::string& a, const std::string& b) {
    if (!callback) return 0;
    al_table_notify n{};
    n.code = 16;
    n.text = "";
    n.wparam = wparam;
    n.lparam = reinterpret_cast<intptr_t>(a.c_str());
    n.cols = cols;
    n.rows = rows;
    n.extra = reinterpret_cast<intptr_t>(b.c_str());
    intptr_t r = callback(hwnd, &n);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// ---- texts and flags ---------------------------------------------------------------

std::string Grid::StoredText(int32_t row, int32_t col) const {
    // Tested against both the table's size and the allocated size, because the two can differ: a
    // growing table that met its end has fewer rows than were allocated, and NewDimensions sets
    // the new size before the storage follows.
    if (row < 0 || col < 0 || row >= std::min(rows, rows_alloc) || col >= std::min(cols, cols_alloc)) return {};
    const char* base = cells.data() + static_cast<size_t>(row) * row_bytes;
    if (style & AL_TS_PACKED) {
        // Texts one after another, each ended by a zero; the scan stops at row_bytes.
        int32_t i = 0;
        // Steps over one text and its zero for each column before the wanted one. In a row holding
        // ab, zero, cd, zero, column 1 makes i stop at 2 and move to 3, where cd starts.
        for (int32_t k = 0; k < col; ++k) {
            while (i < row_bytes && base[i]) ++i;
            // A row with fewer texts than columns gives an empty text here; reading on would run
            // into the next row.
            if (i >= row_bytes) return {};
            ++i;
        }
        int32_t start = i;
        while (i < row_bytes && base[i]) ++i;
        return std::string(base + start, base + i);
    }
    // Fixed layout: the column's text starts at text_offset in each row. A text that fills its
    // column has no ending zero, so the length must be bounded by chars.
    const Column& c = view.columns[col];
    const char* p = base + c.text_offset;
    return std::string(p, strnlen(p, c.chars));
}

std::string Grid::CellText(int32_t row, int32_t col) {
    // Rows from next_fetch_row on have not been asked for yet, so the first access loads them. The
    // load may grow the storage and move it, so pointers into cells or cell_flags must be taken
    // after this call, not before.
    if ((style & AL_TS_ON_DEMAND) && row >= next_fetch_row && row < rows) LoadRowsOnDemand(row);
    return StoredText(row, col);
}

void Grid::SetCellText(int32_t row, int32_t col, const char* text) {
    if (row < 0 || col < 0 || row >= std::min(rows, rows_alloc) || col >= std::min(cols, cols_alloc)) return;
    char* base = cells.data() + static_cast<size_t>(row) * row_bytes;
    if (style & AL_TS_PACKED) {
        // The owner's answer is the whole row of row_bytes bytes.
        memcpy(base, text, static_cast<size_t>(row_bytes));
        return;
    }
    const Column& c = view.columns[col];
    // Longer texts are cut to the column's chars, and the zero is written just when room is left.
    // With chars 5, abc gets a zero at byte 3, while abcde fills all five bytes with none;
    // StoredText reads with the same bound.
    size_t n = strnlen(text, c.chars);
    memcpy(base + c.text_offset, text, n);
    if (n < static_cast<size_t>(c.chars)) base[c.text_offset + n] = '\0';
}

std::string Grid::HeaderText(int32_t line, int32_t col) const {
    if (line < 0 || line >= header_lines || col < 0 || col >= std::min(cols, cols_alloc)) return {};
    const Column& c = view.columns[col];
    const char* p = header_text.data() + static_cast<size_t>(line) * header_stride + c.head_offset;
    return std::string(p, strnlen(p, c.head_chars));
}

void Grid::SetHeaderText(int32_t line, int32_t col, const char* text) {
    if (line < 0 || line >= header_lines || col < 0 || col >= std::min(cols, cols_alloc)) return;
    const Column& c = view.columns[col];
    char* p = header_text.data() + static_cast<size_t>(line) * header_stride + c.head_offset;
    size_t n = strnlen(text, c.head_chars);
    memcpy(p, text, n);
    if (n < static_cast<size_t>(c.head_chars)) p[n] = '\0';
}

std::string Grid::RowLabel(int32_t row) const {
    if (row_label_chars <= 0 || row < 0 || row >= std::min(rows, rows_alloc)) return {};
    // Labels have a fixed size of row_label_chars bytes each, and as with cells a label of full
    // length has no ending zero.
    const char* p = row_labels.data() + static_cast<size_t>(row) * row_label_chars;
    return std::string(p, strnlen(p, row_label_chars));
}

void Grid::SetRowLabel(int32_t row, const char* text) {
    if (row_label_chars <= 0 || row < 0 || row >= std::min(rows, rows_alloc)) return;
    char* p = row_labels.data() + static_cast<size_t>(row) * row_label_chars;
    size_t n = strnlen(text, row_label_chars);
    memcpy(p, text, n);
    if (n < static_cast<size_t>(row_label_chars)) p[n] = '\0';
}

// Bits of a cell's byte: 0x01 is the check state, 0x02 lets the cell be edited, and bits 4 and 5
// hold the alignment. The stride is cols_alloc, not cols. The answer is null outside the table, so
// a caller that has not checked the range must test it.
uint8_t* Grid::CellFlags(int32_t row, int32_t col) {
    if (row < 0 || col < 0 || row >= std::min(rows, rows_alloc) || col >= std::min(cols, cols_alloc)) return nullptr;
    return &cell_flags[static_cast<size_t>(row) * cols_alloc + col];
}

// Marks have no array of their own: they use bits 0x04 (a box is there) and 0x08 (it is marked) of
// bytes that may also belong to cells. Code that writes a cell's byte must therefore change its
// own bits and leave these two alone.
uint8_t* Grid::RowMark(int32_t row) {
    if (row < 0 || row > LastRow()) return nullptr;
    return &cell_flags[static_cast<size_t>(row_mark_base + row)];
}

// BuildStorage sets col_mark_base to the row count. In a table of 3 rows and 4 columns the mark of
// column 2 is in byte 5, which also holds the cell flags of row 1, column 1.
uint8_t* Grid::ColMark(int32_t col) {
    if (col < 0 || col > LastCol()) return nullptr;
    return &cell_flags[static_cast<size_t>(col_mark_base + col)];
}

// ---- storage ---------------------------------------------------------------------------

namespace {
size_t FlagBytes(const Grid& g) {
    // The column marks sit after the first col_mark_base bytes; room for them
    // also when the table has fewer cells than rows plus columns.
    size_t cellsBytes = static_cast<size_t>(g.rows_alloc) * g.cols_alloc;
    size_t marks = static_cast<size_t>(g.col_mark_base) + g.cols_alloc;
    // With 10 rows and 1 column the cells need 10 bytes, but the column marks reach 10 + 1 = 11,
    // so 12 bytes are taken with the spare one.
    return std::max({cellsBytes, marks, static_cast<size_t>(g.rows_alloc)}) + 1;
}
}  // namespace

void Grid::BuildStorage() {
    col_mark_base = rows;
    auto& colsv = view.columns;
    // One entry more than there are columns: the last one holds no column but the totals, so its
    // text_offset is the length of a row and its head_offset that of a header line.
    colsv.assign(static_cast<size_t>(cols) + 1, Column{});
    int32_t avg = view.char_avg;
    for (int32_t c = 0; c < cols; ++c) {
        colsv[c].chars = colsv[c].head_chars = char_width;
        // A given pixel width wins; otherwise there is room for one character more than the column
        // holds. With char_width 10 and an average of 7 pixels the width is 77.
        colsv[c].width = col_pixels ? col_pixels : (char_width + 1) * avg;
    }
    longest_text = std::max(longest_text, char_width);
    if (!col_chars.empty()) {
        for (int32_t c = 0; c < cols && c < static_cast<int32_t>(col_chars.size()); ++c) {
            colsv[c].chars = col_chars[c];
            // Character counts given per column also replace a width that came from col_pixels,
            // unless widths are given per column; those are applied in the next step.
            if (col_widths.empty()) colsv[c].width = (col_chars[c] + 1) * avg;
            longest_text = std::max(longest_text, col_chars[c]);
        }
        col_chars.clear();
    }
    // Must come after the character counts, because a width of 0 asks for one derived from the
    // column's chars. The lists are emptied once used, so building again falls back to the
    // defaults.
    if (!col_widths.empty()) {
        for (int32_t c = 0; c < cols && c < static_cast<int32_t>(col_widths.size()); ++c)
            colsv[c].width = col_widths[c] ? col_widths[c] : (colsv[c].chars + 1) * avg;
        col_widths.clear();
    }
    if (!head_chars.empty()) {
        for (int32_t c = 0; c < cols && c < static_cast<int32_t>(head_chars.size()); ++c) {
            colsv[c].head_chars = head_chars[c];
            longest_text = std::max(longest_text, head_chars[c]);
        }
        head_chars.clear();
    }
    // Offsets and positions.
    int32_t gap = (style & AL_TS_CHECKS) ? kBox * 5 / 2 : 0;
    int32_t text = 0, x = 0, head = 0;
    widest_col = 0;
    // Running sums over the columns, with one extra turn to store the totals in the last entry.
    // Columns of 5 and 8 characters get text offsets 0 and 5, and the last entry gets 13. The gap
    // makes room for the check boxes and counts in x but not in width.
    for (int32_t c = 0; c <= cols; ++c) {
        colsv[c].text_offset = text;
        colsv[c].x = x;
        colsv[c].head_offset = head;
        text += colsv[c].chars;
        x += colsv[c].width + gap;
        head += colsv[c].head_chars;
        if (c < cols) widest_col = std::max(widest_col, colsv[c].width + gap);
    }
    // Packed rows keep the length from the table's description, since their texts do not sit at
    // column offsets.
    if (!(style & AL_TS_PACKED)) row_bytes = colsv[cols].text_offset;
    header_stride = colsv[cols].head_offset;
    rows_alloc = rows;
    cols_alloc = cols;
    // FlagBytes reads rows_alloc and cols_alloc, so both must be set before this line.
    cell_flags.assign(FlagBytes(*this), 0);
    cells.assign(static_cast<size_t>(rows) * row_bytes, 0);
    row_labels.assign(row_label_chars > 0 ? static_cast<size_t>(rows) * row_label_chars : 0, 0);
    header_text.assign(static_cast<size_t>(header_stride) * header_lines + 1, 0);
    if (callback) {
        // An on-demand table loads just its headers now; its cells and labels come through
        // LoadRowsOnDemand. Other tables load headers and labels here and the cells in the next
        // call.
        bool inOrder = Load(0, rows - 1, 0, cols - 1, (style & AL_TS_ON_DEMAND) ? 4 : 6, false);
        // Load stands before the && so that it runs whatever the first call answered. Sort follows
        // when a sorted table's keys came in the wrong order.
        if (!(style & AL_TS_ON_DEMAND)) inOrder = Load(0, rows - 1, 0, cols - 1, 1, false) && inOrder;
        if (!inOrder) Sort();
    }
}

void Grid::ResizeStorage(int32_t newRows, int32_t newCols) {
    // Cell texts keep their rows (the row layout is unchanged when only rows change).
    cells.resize(static_cast<size_t>(newRows) * row_bytes, 0);
    if (row_label_chars > 0) row_labels.resize(static_cast<size_t>(newRows) * row_label_chars, 0);
    // The allocated size changes before the flags are resized, as FlagBytes works from it. The
    // fields rows and cols are left to the caller.
    rows_alloc = newRows;
    cols_alloc = newCols;
    cell_flags.resize(FlagBytes(*this), 0);  // the old bytes stay in place
}

void Grid::NewDimensions(int32_t newRows, int32_t newCols) {
    int32_t oldRows = std::min(rows, rows_alloc), oldCols = std::min(cols, cols_alloc);
    rows = std::max(0, newRows);
    cols = std::max(0, newCols);
    if (rows != rows_alloc || cols != cols_alloc) {
        if (cols != cols_alloc) {
            // New columns take the default width and characters; the row layout is rebuilt.
            std::vector<std::string> keep(static_cast<size_t>(oldRows) * oldCols);
            std::vector<std::string> heads(static_cast<size_t>(header_lines) * oldCols);
            // The texts are read out while the columns still have their old offsets; after the
            // rebuild the same bytes would be cut at the wrong places. Rows beyond the new size
            // come back empty, and they are not written back either.
            for (int32_t r = 0; r < oldRows; ++r)
                for (int32_t c = 0; c < oldCols; ++c) keep[static_cast<size_t>(r) * oldCols + c] = StoredText(r, c);
            for (int32_t l = 0; l < header_lines; ++l)
                for (int32_t c = 0; c < oldCols; ++c) heads[static_cast<size_t>(l) * oldCols + c] = HeaderText(l, c);
            auto& colsv = view.columns;
            colsv.resize(static_cast<size_t>(cols) + 1, Column{});
            // Columns that stay keep their widths and character counts. The first new column takes
            // over the entry that held the totals, so its values must be set here.
            for (int32_t c = oldCols; c < cols; ++c) {
                colsv[c].chars = colsv[c].head_chars = char_width;
                colsv[c].width = col_pixels ? col_pixels : (char_width + 1) * view.char_avg;
            }
            int32_t gap = (style & AL_TS_CHECKS) ? kBox * 5 / 2 : 0;
            int32_t text = 0, x = 0, head = 0;
            for (int32_t c = 0; c <= cols; ++c) {
                // When the table shrinks, this entry was a real column; its sizes are cleared so
                // that it holds just the totals.
                if (c == cols) colsv[c].chars = colsv[c].head_chars = colsv[c].width = 0;
                colsv[c].text_offset = text;
                colsv[c].x = x;
                colsv[c].head_offset = head;
                text += colsv[c].chars;
                x += colsv[c].width + gap;
                head += colsv[c].head_chars;
            }
            if (!(style & AL_TS_PACKED)) row_bytes = colsv[cols].text_offset;
            header_stride = colsv[cols].head_offset;
            cells.assign(static_cast<size_t>(rows) * row_bytes, 0);
            header_text.assign(static_cast<size_t>(header_stride) * header_lines + 1, 0);
            // Set before the texts go back, because SetCellText and SetHeaderText refuse cells
            // outside the allocated size.
            rows_alloc = rows;
            cols_alloc = cols;
            int32_t kr = std::min(oldRows, rows), kc = std::min(oldCols, cols);
            for (int32_t r = 0; r < kr; ++r)
                for (int32_t c = 0; c < kc; ++c) SetCellText(r, c, keep[static_cast<size_t>(r) * oldCols + c].c_str());
            for (int32_t l = 0; l < header_lines; ++l)
                for (int32_t c = 0; c < kc; ++c) SetHeaderText(l, c, heads[static_cast<size_t>(l) * oldCols + c].c_str());
            if (row_label_chars > 0) row_labels.resize(static_cast<size_t>(rows) * row_label_chars, 0);
            cell_flags.resize(FlagBytes(*this), 0);
        } else {
            ResizeStorage(rows, cols);
        }
    }
    // New rows ask for their labels and then have each cell reset. Going from 3 by 2 to 4 by 3,
    // this loop covers row 3 in columns 0 to 2, and the next covers column 2 in rows 0 to 2, so no
    // cell is reset twice.
    for (int32_t r = oldRows; r < rows; ++r) {
        Load(r, r, 0, cols - 1, 2, false);
        for (int32_t c = 0; c < cols; ++c) ResetCell(r, c, false);
    }
    for (int32_t c = oldCols; c < cols; ++c) {
        Load(0, rows - 1, c, c, 4, false);
        for (int32_t r = 0; r < std::min(oldRows, rows); ++r) ResetCell(r, c, false);
    }
    Relayout();
    repaint_cells = true;
    Invalidate();
}

// ---- loading ---------------------------------------------------------------------------

bool Grid::Load(int32_t r0, int32_t r1, int32_t c0, int32_t c1, int parts, bool repaint) {
    // The bits of parts choose what is loaded: 1 the cells, 2 the row labels and marks, 4 the
    // headers and column marks. The answer tells whether the loaded keys are in order; it is true
    // without a callback, so the caller has nothing to sort.
    if (!callback) return true;
    bool inOrder = style & AL_TS_SORTED;
    int32_t lastRow = LastRow(), lastCol = LastCol();
    // The last row is checked just when cells or labels are wanted, since headers do not depend on
    // rows. A refused range answers true, which keeps the caller from sorting.
    if (r0 < 0 || c0 < 0 || r0 > r1 || c0 > c1 || c1 > lastCol || ((parts & 3) && r1 > lastRow))
        return inOrder || !(style & AL_TS_SORTED);
    if (parts & 4) {
        for (int32_t c = c0; c <= c1; ++c) {
            bool box = false;
            for (int32_t l = 0; l < header_lines; ++l) {
                int32_t state = 0;
                auto answer = reinterpret_cast<const char*>(Notify(4, l, c, "", nullptr, &state));
                // Leading blanks are dropped from header texts loaded here; cells and row labels
                // are stored as answered. A null answer keeps the old header.
                if (answer) SetHeaderText(l, c, SkipBlanks(answer));
                if (state) box = true;
            }
            if (uint8_t* m = ColMark(c)) {
                // One header line that answers with a state is enough to give the column a box.
                // Code 6 then asks whether it starts out marked. Without a box both bits are
                // cleared, so a reload can also take a box away.
                if (ColMarkStyle() && box) {
                    *m |= 0x04;
                    int32_t ms = 0;
                    Notify(6, 0, c, "", nullptr, &ms);
                    *m = static_cast<uint8_t>(ms ? (*m | 0x08) : (*m & ~0x08));
                    if (ms && (style & AL_TS_COL_MARK_ONE)) single_col_mark = c;
                } else {
                    *m &= static_cast<uint8_t>(~0x0C);
                }
            }
        }
    }
    std::string prevKey;
    bool havePrev = false;
    if (parts & 3) {
        for (int32_t r = r0; r <= r1 && r < rows; ++r) {
            if (parts & 1) {
                // A packed row arrives whole in one answer, so the callback is asked for the first
                // column of the range and not for the others.
                int32_t lastC = (style & AL_TS_PACKED) ? c0 : c1;
                bool ended = false;
                for (int32_t c = c0; c <= lastC; ++c) {
                    uint8_t* f = CellFlags(r, c);
                    // The callback starts from the flags already stored: a byte of 0x21 gives
                    // alignment 2 and state 1.
                    int32_t align = (*f >> 4) & 3, state = *f & 1;
                    auto answer = reinterpret_cast<const char*>(Notify(0, r, c, "", &align, &state));
                    if (!answer) {
                        // In a growing table a null answer marks the end of the data. If it comes
                        // at row 20 of 32, the table has rows 0 to 19 from now on, and data_end
                        // stops LoadRowsOnDemand from adding more.
                        if (style & AL_TS_GROW) {
                            data_end = 1;
                            rows = r;
                            UpdateScrollBars();
                            ended = true;
                            break;
                        }
                        // In other tables a null answer leaves the cell's text and flags as they
                        // were.
                        continue;
                    }
                    SetCellText(r, c, answer);
                    *f |= static_cast<uint8_t>((align & 3) << 4);
                    if (style & AL_TS_CHECKS) *f = static_cast<uint8_t>(state ? (*f | 1) : (*f & ~1));
                }
                if (ended) break;
            }
            // Row marks are asked for together with the labels, so a table without row labels
            // never gets a mark box from a load. Code 3 brings the label and whether there is a
            // box, code 5 whether it is marked.
            if ((parts & 2) && row_label_chars > 0) {
                int32_t state = 0;
                auto answer = reinterpret_cast<const char*>(Notify(3, r, 0, "", nullptr, &state));
                if (answer) SetRowLabel(r, answer);
                if (uint8_t* m = RowMark(r)) {
                    if (RowMarkStyle() && state) {
                        *m |= 0x04;
                        int32_t ms = 0;
                        Notify(5, r, 0, "", nullptr, &ms);
                        *m = static_cast<uint8_t>(ms ? (*m | 0x08) : (*m & ~0x08));
                        if (ms && (style & AL_TS_ROW_MARK_ONE)) single_row_mark = r;
                    } else {
                        *m &= static_cast<uint8_t>(~0x0C);
                    }
                }
            }
            // Each key is compared with the one loaded before it, and equal keys count as in
            // order. Comparing stops at the first wrong pair. The first row of the range is not
            // compared with the row above it.
            if (inOrder && (parts & 1)) {
                std::string key = StoredText(r, key_col);
                if (havePrev && Compare(prevKey, key) > 0) inOrder = false;
                prevKey = key;
                havePrev = true;
            }
        }
    }
    if (parts & 1) LoadEditor();
    if (repaint) {
        repaint_cells = true;
        Invalidate();
    }
    return inOrder || !(style & AL_TS_SORTED);
}

void Grid::LoadRowsOnDemand(int32_t row) {
    // Reads drows rows past the one asked for, so that scrolling on does not cause a load for each
    // single row.
    int32_t last = row + view.drows;
    if (last >= rows && (style & AL_TS_GROW) && !data_end) {
        // Grows by at least 32 rows, or further when the wanted row lies beyond that. With 32
        // rows, drows 10 and row 25, last is 35 and the table grows to max(64, 36) = 64.
        int32_t grown = std::max(rows + 32, last + 1);
        if (grown > rows_alloc) ResizeStorage(grown, cols_alloc);
        rows = grown;
    }
    // Up to the last row when the range passes it, so no row stays empty.
    last = std::min(last, rows - 1);
    int32_t first = next_fetch_row;
    // Moved on before the load, so a callback that reads one of these rows while it runs does not
    // start the same load again.
    next_fetch_row = last + 1;
    if (first <= last) Load(first, last, 0, cols - 1, 3, false);
    // Columns are fitted again just when the fetched rows overlap the drows rows from top_row on.
    if ((style & AL_TS_FIT_COLUMNS) && last >= view.top_row && first < view.top_row + view.drows) FitColumns();
}

// ---- marks and cells -------------------------------------------------------------------

namespace {
// A row mark (code 7) or a column mark (code 8); the at-most-one styles clear
// the marked one first and notify it with state 0.
void SetMark(Grid& g, bool row, int32_t index, bool on, bool notify) {
    auto markOf = [&](int32_t i) { return row ? g.RowMark(i) : g.ColMark(i); };
    uint8_t* m = markOf(index);
    if (!m) {
        tk_error_box(g.hwnd, "Values out of range in do_check: %i, %i.", row ? -1 : index, row ? index : -1);
        return;
    }
    const bool one = g.style & (row ? AL_TS_ROW_MARK_ONE : AL_TS_COL_MARK_ONE);
    // A reference to the grid's own field, so the assignments below change the grid; -1 means that
    // nothing is marked.
    int32_t& single = row ? g.single_row_mark : g.single_col_mark;
    const int32_t code = row ? 7 : 8;
    if (on && one && single >= 0 && single != index) {
        if (uint8_t* old = markOf(single)) {
            *old &= static_cast<uint8_t>(~0x08);
            if (notify) {
                // The old mark is already off, and what the callback leaves in this state is not
                // read.
                int32_t s = 0;
                g.Notify(code, row ? single : 0, row ? 0 : single, "", nullptr, &s);
            }
        }
        single = -1;
    }
    // The callback has the last word: it may change the state, and the bit and the remembered
    // index follow what it leaves, not what was asked for.
    int32_t state = on ? 1 : 0;
    if (notify) g.Notify(code, row ? index : 0, row ? 0 : index, "", nullptr, &state);
    *m = static_cast<uint8_t>(state ? (*m | 0x08) : (*m & ~0x08));
    if (one) {
        if (state) single = index;
        else if (single == index) single = -1;
    }
    g.Invalidate();
}
}  // namespace

void Grid::SetRowMark(int32_t row, bool on, bool notify) { SetMark(*this, true, row, on, notify); }

void Grid::SetColMark(int32_t col, bool on, bool notify) { SetMark(*this, false, col, on, notify); }

void Grid::ResetCell(int32_t row, int32_t col, bool alignOnly) {
    uint8_t* f = CellFlags(row, col);
    if (!f) return;
    int32_t align = (*f >> 4) & 3;
    auto answer = reinterpret_cast<const char*>(Notify(15, row, col, "", &align));
    if (!alignOnly) {
        // In a sorted table the key cell is left empty whatever text the callback gave, and the
        // table counts as modified. The callback is still asked, because its alignment is used.
        if ((style & AL_TS_SORTED) && col == key_col) {
            SetCellText(row, col, "");
            modified = 1;
        } else {
            SetCellText(row, col, answer ? answer : "");
        }
    }
    *f |= static_cast<uint8_t>((align & 3) << 4);
}

void Grid::Revalidate(int32_t row, int32_t col) {
    uint8_t* f = CellFlags(row, col);
    if (!f) return;
    std::string text = StoredText(row, col);
    int32_t state = *f & 1;
    // The answer becomes the cell's text, so the callback must hand back a text it accepts as it
    // is; a null answer empties the cell.
    auto answer = reinterpret_cast<const char*>(Notify(2, row, col, text.c_str(), nullptr, &state));
    SetCellText(row, col, answer ? answer : "");
    modified = 1;
}

// The bits of what choose the parts: 1 the state, 2 the text, 4 the alignment, 8 the length alone
// when reading. The answer is 0 for a place outside the table, and nothing is changed then.
LRESULT Grid::CellAccess(al_table_cell* cell, bool write) {
    if (!cell) return 0;
    int32_t row = cell->row, col = cell->col;
    enum { Cell, Label, Header } kind = Cell;
    int32_t line = 0;
    if (row < 0) {
        kind = Header;
        line = row + header_lines;
        if (line < 0 || line >= header_lines || col < 0 || col > LastCol()) return 0;
    } else if (col == -1) {
        kind = Label;
        if (row > LastRow()) return 0;
    } else if (row > LastRow() || col < 0 || col > LastCol()) {
        return 0;
    }
    if (write) {
        if (cell->what & 2) {
            const char* t = cell->text ? cell->text : "";
            if (kind == Header) SetHeaderText(line, col, t);
            else if (kind == Label) SetRowLabel(row, t);
            else SetCellText(row, col, t);
        }
        // The state goes straight into the flags without notifying the owner, unlike SetRowMark
        // and SetColMark. Where the table's style has no such box the bit is skipped, and the
        // answer is still 1.
        if (cell->what & 1) {
            if (kind == Header && ColMarkStyle()) {
                uint8_t* m = ColMark(col);
                *m = static_cast<uint8_t>(cell->state ? (*m | 0x08) : (*m & ~0x08));
            } else if (kind == Label && RowMarkStyle()) {
                uint8_t* m = RowMark(row);
                *m = static_cast<uint8_t>(cell->state ? (*m | 0x08) : (*m & ~0x08));
            } else if (kind == Cell && (style & AL_TS_CHECKS)) {
                uint8_t* f = CellFlags(row, col);
                *f = static_cast<uint8_t>(cell->state ? (*f | 1) : (*f & ~1));
            }
        }
        if ((cell->what & 4) && kind == Cell) *CellFlags(row, col) |= static_cast<uint8_t>((cell->align & 3) << 4);
        if ((cell->what & 2) || (cell->redraw && (cell->what & 4))) Invalidate();
        return 1;
    }
    if (cell->what & (2 | 8)) {
        // Reading a cell may load rows on demand first; headers and labels come straight from the
        // storage.
        std::string t = kind == Header ? HeaderText(line, col) : kind == Label ? RowLabel(row) : CellText(row, col);
        cell->length = static_cast<int32_t>(t.size());
        if ((cell->what & 2) && cell->text) {
            // The ending zero is copied too, so the caller's buffer needs length + 1 bytes. Asking
            // with bit 8 first tells the length without a copy.
            memcpy(cell->text, t.c_str(), t.size() + 1);
        }
    }
    if (cell->what & 1) {
        if (kind == Header) cell->state = (*ColMark(col) & 0x08) ? 1 : 0;
        else if (kind == Label) cell->state = (*RowMark(row) & 0x08) ? 1 : 0;
        else cell->state = *CellFlags(row, col) & 1;
    }
    if ((cell->what & 4) && kind == Cell) cell->align = (*CellFlags(row, col) >> 4) & 3;
    return 1;
}

// ---- the owners' messages -----------------------------------------------------------------

LRESULT Grid::Message(uint32_t message, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = true;
    int32_t r0, c0, r1, c1;
    switch (message) {
    case AL_TM_GET_DATA: {
        // The answer is the modified flag as it was before the call. A read-only table sends no
        // cells but still answers it.
        LRESULT was = modified;
        if (!ReadOnly()) {
            RangeOf(*this, lParam, r0, c0, r1, c1);
            for (int32_t r = std::max(0, r0); r <= std::min(r1, LastRow()); ++r)
                for (int32_t c = std::max(0, c0); c <= std::min(c1, LastCol()); ++c) {
                    std::string t = CellText(r, c);
                    int32_t state = *CellFlags(r, c) & 1;
                    Notify(1, r, c, t.c_str(), nullptr, &state);
                }
        }
        // Just a request for the whole table clears the flag; after a range, changes elsewhere may
        // still be waiting.
        if (!lParam) modified = 0;
        return was;
    }
    case AL_TM_RELOAD:
        if (lParam) {
            RangeOf(*this, lParam, r0, c0, r1, c1);
            Load(r0, r1, c0, c1, 1, true);
            return 0;
        }
        if (style & AL_TS_GROW) {
            // A growing table starts over: back to 32 rows with the end unknown, because the new
            // data may be longer or shorter.
            rows = 32;
            if (rows_alloc < 32) ResizeStorage(32, cols_alloc);
            data_end = 0;
        }
        if (style & AL_TS_ON_DEMAND) {
            // Nothing is loaded now: with all rows counted as not yet fetched, each is asked for
            // again when its text is next needed.
            next_fetch_row = 0;
            repaint_cells = true;
            Invalidate();
            return 0;
        }
        Load(0, rows - 1, 0, cols - 1, 1, true);
        return 0;
    case AL_TM_REVALIDATE:
        // Messages that name a cell carry the row in the low half of lParam and the column in the
        // high half.
        Revalidate(Lo(lParam), Hi(lParam));
        return 0;
    case AL_TM_SET_READONLY: {
        RangeOf(*this, lParam, r0, c0, r1, c1);
        for (int32_t r = std::max(0, r0); r <= std::min(r1, LastRow()); ++r)
            for (int32_t c = std::max(0, c0); c <= std::min(c1, LastCol()); ++c) {
                uint8_t* f = CellFlags(r, c);
                *f = static_cast<uint8_t>(wParam ? (*f & ~0x02) : (*f | 0x02));
            }
        if (rows > 0 && view.anchor_row >= r0 && view.anchor_row <= r1 && view.anchor_col >= c0 &&
            view.anchor_col <= c1 && edit) {
            // The edit line follows the current cell's new state.
            enabling_edit = 1;
            LoadEditor();
            enabling_edit = 0;
        }
        Invalidate();
        return 0;
    }
    case AL_TM_SET_CURRENT:
        // Anchor and end get the same cell, so a selection of several cells shrinks to this one.
        // The position is taken as given.
        view.anchor_row = view.end_row = Lo(lParam);
        view.anchor_col = view.end_col = Hi(lParam);
        repaint_all = true;
        Invalidate();
        return 0;
    case AL_TM_GET_CURRENT:
        // Row 3, column 2 answers 0x00020003. Going through 16 bits keeps a negative row from
        // spilling into the column's half.
        return static_cast<LRESULT>(static_cast<uint32_t>(static_cast<uint16_t>(view.anchor_row)) |
                                    (static_cast<uint32_t>(static_cast<uint16_t>(view.anchor_col)) << 16));
    case AL_TM_SET_USER:
        wparam = static_cast<intptr_t>(wParam);
        lparam = lParam;
        return 0;
    case AL_TM_NOTIFY:
        if (callback) {
            al_table_notify n{};
            // Code and extra come from the message, which lets an owner send any code to its own
            // callback. The callback's answer is not passed back.
            n.code = static_cast<int32_t>(wParam);
            n.text = "";
            n.wparam = wparam;
            n.lparam = lparam;
            n.cols = cols;
            n.rows = rows;
            n.extra = lParam;
            callback(hwnd, &n);
        }
        return 0;
    case AL_TM_FIT:
        if (wParam == 0 && lParam == 0) return 0;
        width = height = 0;
        FullLayout(false);
        PlaceWindow();
        return 0;
    case AL_TM_MARK_ROW:
        if (RowMarkStyle()) SetRowMark(static_cast<int32_t>(wParam), Hi(lParam) != 0, true);
        return 0;
    case AL_TM_ROW_MARK: {
        uint8_t* m = RowMark(static_cast<int32_t>(wParam));
        // The answer is the raw bit, 8 or 0, so callers should test for nonzero and not for 1;
        // AL_TM_GET_CELL gives 1 for the same mark.
        return m ? (*m & 0x08) : 0;
    }
    case AL_TM_MARK_COL:
        if (ColMarkStyle()) SetColMark(static_cast<int32_t>(wParam), Hi(lParam) != 0, true);
        return 0;
    case AL_TM_COL_MARK: {
        uint8_t* m = ColMark(static_cast<int32_t>(wParam));
        return m ? (*m & 0x08) : 0;
    }
    case AL_TM_GREY:
        enabled = wParam == 0;
        repaint_cells = true;
        Invalidate();
        return 0;
    case AL_TM_COL_TEXT_WIDTH: {
        int32_t c = static_cast<int32_t>(wParam);
        if (c < 0 || c >= cols || !lParam) return 0;
        int32_t tw = 0, th = 0;
        TextSize(view.font, reinterpret_cast<const char*>(lParam), tw, th);
        // The width is the text's plus two average characters: a text of 60 pixels with an average
        // of 7 gives 74.
        view.columns[c].width = tw + 2 * view.char_avg;
        width = height = 0;
        FullLayout(true);
        PlaceWindow();
        repaint_cells = true;
        Invalidate();
        return 0;
    }
    case AL_TM_SELECT_ALL: SelectAll(); return 0;
    case AL_TM_SORT:
        if ((style & AL_TS_SORTED) && !ReadOnly()) Sort();
        return 0;
    case AL_TM_DIMENSIONS: NewDimensions(Lo(lParam), Hi(lParam)); return 0;
    case AL_TM_INSERT_ROW: InsertRow(Lo(lParam)); return 0;
    case AL_TM_DELETE_ROW: DeleteRow(Lo(lParam)); return 0;
    case AL_TM_RESET_CELL: ResetCell(Lo(lParam), Hi(lParam), wParam != 0); Invalidate(); return 0;
    case AL_TM_SIZE_QUERY:
        Notify(17, rows, cols);
        return 1;
    case AL_TM_FIND_KEY:
        return FindOrAdd(reinterpret_cast<const char*>(lParam), wParam != 0);
    case AL_TM_MODIFIED: {
        LRESULT was = modified;
        if (wParam) modified = 0;
        return was;
    }
    case AL_TM_ENABLE_MASK: return EnableMask();
    case AL_TM_COPY_LABELS:
        // Raised around this one call, so that a later plain Copy does not run with it set.
        copy_labels = 1;
        Copy();
        copy_labels = 0;
        return 0;
    case AL_TM_COL_WIDTH: {
        int32_t c = static_cast<int32_t>(wParam);
        if (c < 0 || c >= cols) return 0;
        int32_t w = Lo(lParam), flags = Hi(lParam);
        // Flag 2 means that the width is in pixels, otherwise in characters: 10 with an average of
        // 7 gives 10 or 77. Flag 4 lays the table out again and flag 1 repaints, so an owner
        // changing several columns can leave both to the last message.
        view.columns[c].width = (flags & 2) ? w : (w + 1) * view.char_avg;
        if (flags & 4) {
            FullLayout(true);
            Relayout();
        }
        if (flags & 1) {
            repaint_cells = true;
            Invalidate();
        }
        return 0;
    }
    case AL_TM_RELOAD_HEADERS:
        RangeOf(*this, lParam, r0, c0, r1, c1);
        // Headers depend on columns alone, so the rows of the range are ignored.
        Load(0, 0, c0, c1, 4, true);
        return 0;
    case AL_TM_SET_CELL: return CellAccess(reinterpret_cast<al_table_cell*>(lParam), true);
    case AL_TM_GET_CELL: return CellAccess(reinterpret_cast<al_table_cell*>(lParam), false);
    case AL_TM_RELOAD_LABELS:
        RangeOf(*this, lParam, r0, c0, r1, c1);
        Load(r0, r1, 0, cols - 1, 2, true);
        return 0;
    case AL_TM_FILL_DOWN: FillDown(); return 0;
    case AL_TM_SCROLLBAR:
        return wParam == 0 ? reinterpret_cast<LRESULT>(hbar) : wParam == 1 ? reinterpret_cast<LRESULT>(vbar) : 0;
    default:
        // Tells the caller that the message is not one of the table's own, so that it can be
        // handled elsewhere.
        handled = false;
        return 0;
    }
}

}  // namespace al

// ---- creation and the window procedure ------------------------------------------------------

using al::Grid;

HWND al_table_create(const al_table_desc* d) {
    if (!d) return nullptr;
    auto* g = new Grid;
    g->version = d->version;
    g->owner = d->owner;
    g->title = d->title ? d->title : "";
    g->window_style = d->window_style;
    g->style = d->style;
    g->wl_flags = d->wl_flags;
    g->view.drows = d->drows;
    g->view.dcols = d->dcols;
    // A growing table starts with 32 rows whatever the description says; the real count shows when
    // the callback answers null.
    g->rows = (d->style & AL_TS_GROW) ? 32 : std::max(0, d->rows);
    g->cols = std::max(0, d->cols);
    g->char_width = d->char_width;
    g->col_pixels = d->col_pixels;
    g->header_lines = std::max(0, d->header_lines);
    g->row_label_chars = std::max(0, d->row_label_chars);
    g->label_pixels = d->version >= 1 ? d->label_pixels : 0;
    g->nid_base = d->nid_base;
    g->button_texts = d->button_texts ? d->button_texts : "";
    g->x = d->x, g->y = d->y, g->width = d->width, g->height = d->height;
    g->place_flags = d->place_flags;
    g->callback = d->callback;
    g->wparam = d->wparam;
    g->lparam = d->lparam;
    // The lists must have one entry for each column. They are copied, so the owner may free its
    // own after the call, and cols must be set before this line.
    if (d->col_chars) g->col_chars.assign(d->col_chars, d->col_chars + g->cols);
    if (d->head_chars) g->head_chars.assign(d->head_chars, d->head_chars + g->cols);
    if (d->col_widths) g->col_widths.assign(d->col_widths, d->col_widths + g->cols);
    g->given_font = d->font;
    g->key_col = d->key_col;
    g->print_queue = d->print_queue;
    g->row_bytes = d->row_bytes;
    if (g->wl_flags == WL_MDI_CHILD) g->style |= AL_TS_MDI;
    if (g->style & AL_TS_RECORD) {
        g->style &= 0xFFFF8219u;
        // A record table is a single row, overriding both the described count and the 32 rows of a
        // growing one.
        g->rows = 1;
        g->view.drows = 1;
    }
    uint32_t ws = g->window_style;
    if (ws == 0) {
        ws = WS_POPUP | WS_CAPTION;
        g->show_at_create = true;
    } else {
        g->show_at_create = (ws & WS_VISIBLE) != 0;
        // The window is created hidden and shown at the end, so it does not appear with its
        // placeholder size. A window style of 0 also asks for it to be shown.
        ws &= ~WS_VISIBLE;
    }
    g->window_style = ws;
    WL_WINDOW_DESC w{};
    w.title = g->title.c_str();
    w.style = ws;
    w.wl_flags = g->wl_flags;
    w.class_name = (g->wl_flags & (WL_MODELESS | WL_MODAL)) ? nullptr : "DOVRENTABLE";
    w.reference = (ws & WS_CHILD) ? WL_REF_PARENT : WL_REF_SCREEN;
    // Sized to the table later; a placeholder size until then.
    w.x = g->x, w.y = g->y;
    w.width = g->width ? g->width : 100;
    w.height = g->height ? g->height : 100;
    w.place_flags = g->place_flags;
    w.parent = g->owner;
    w.module = al_library_module();
    w.wnd_proc = al_table_window_proc;
    // Hands the grid to the window procedure, which attaches it to the window while
    // wl_create_window is still running.
    w.create_param = reinterpret_cast<intptr_t>(g);
    w.data_size = 80;
    HWND hwnd = wl_create_window(&w);
    if (!hwnd) {
        delete g;
        return nullptr;
    }
    if (g->show_at_create) hwnd->show();
    return hwnd;
}

// Two messages can announce the creation, and the first to arrive with a grid attaches it; the
// record test keeps Create from running twice. The record and hwnd are set before Create, because
// loading calls the owner back with that window.
LRESULT al_table_window_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE || message == WL_CREATE_NOTICE) {
        auto* cs = reinterpret_cast<const WL_CREATESTRUCT*>(lParam);
        auto* g = reinterpret_cast<Grid*>(cs->create_param);
        if (g && !al::GridOf(window)) {
            al::SetRecord(window, g);
            g->hwnd = window;
            al::Create(*g);
        }
        return 0;
    }
    if (message == WM_NCDESTROY) al::GridGone(window);
    // Looked up after GridGone, so a record taken away there is not used again. Messages without a
    // grid go to the default procedure, as do those the grid leaves unhandled.
    Grid* g = al::GridOf(window);
    if (!g) return wl_default_window_proc(window, message, wParam, lParam);
    bool handled = false;
    LRESULT r = al::WindowMessage(*g, message, wParam, lParam, handled);
    if (handled) return r;
    return wl_default_window_proc(window, message, wParam, lParam);
}
