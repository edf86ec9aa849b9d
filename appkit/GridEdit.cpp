// What the user does with the cells: selection, the edit line, clipboard,
// Fill Down, rows, sorted rows and Save Selection.
#include <QAction>
#include <QListWidget>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "appkit/GridInternal.h"
#include "appkit/Library.h"
#include "appkit/PasteText.h"
#include "appkit/alprint.h"
#include "platform/storage/FileMode.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Prompts.h"

namespace al {

namespace {

// Changes the grid's cells and selection and keeps the edit line in step with them. The view holds
// an anchor and an end corner, while view.prev holds the selection as last settled. LoadEditor
// shows the anchor cell, and Commit writes the line back to the cell in view.prev, so a method
// that moves the selection updates prev after it has loaded the line. Texts lie in fixed-size rows
// of one buffer, with flags and row labels kept apart. Command leads menu choices to the methods,
// and EnableMask decides which of them are offered.
struct Rect {
    int32_t r0, c0, r1, c1;
};

// The end may lie above or left of the anchor: anchor (5, 1) and end (2, 3) give rows 2 to 5 and
// columns 1 to 3. The result is not limited to the existing cells, so callers clip it to LastRow
// and LastCol.
Rect Normalised(const View& v) {
    return {std::min(v.anchor_row, v.end_row), std::min(v.anchor_col, v.end_col), std::max(v.anchor_row, v.end_row),
            std::max(v.anchor_col, v.end_col)};
}

QLineEdit* EditOf(const Grid& g) { return qobject_cast<QLineEdit*>(g.edit); }

}  // namespace

bool Grid::CellEditable() const {
    if (ReadOnly() || rows <= 0) return false;
    if (view.anchor_row < 0 || view.anchor_row > LastRow() || view.anchor_col < 0 || view.anchor_col > LastCol())
        return false;
    // Bit 0x02 marks a read-only cell. The row stride is cols_alloc, not cols: with cols_alloc 8,
    // row 2 and column 3 is entry 19.
    return !(cell_flags[static_cast<size_t>(view.anchor_row) * cols_alloc + view.anchor_col] & 0x02);
}

// One read-only cell makes the whole block unmodifiable. Cells outside the grid are skipped, so a
// block wholly outside gives true and callers must check the bounds themselves.
bool Grid::Modifiable(int32_t r0, int32_t c0, int32_t r1, int32_t c1) const {
    if (ReadOnly()) return false;
    for (int32_t r = std::max(0, r0); r <= std::min(r1, LastRow()); ++r)
        for (int32_t c = std::max(0, c0); c <= std::min(c1, LastCol()); ++c)
            if (cell_flags[static_cast<size_t>(r) * cols_alloc + c] & 0x02) return false;
    return true;
}

void Grid::ScrollIntoView(int32_t row, int32_t col) {
    View& v = view;
    if (rows <= 0) {
        v.top_row = 0;
    } else if (row < v.top_row) {
        v.top_row = std::max(0, row);
    } else if (row >= v.top_row + v.drows) {
        // Scrolls just far enough to make the row the last one shown: with drows 10, row 12 gives
        // top_row 3, which shows rows 3 to 12.
        v.top_row = std::max(0, row - v.drows + 1);
    }
    if (col >= 0 && col < v.left_col) {
        v.left_col = col;
    } else if (col >= v.left_col + v.dcols) {
        // As many columns as fit, ending at col.
        v.left_col = std::max(0, col - CountColumnsBackward(col) + 1);
    }
    CountView();
    UpdateScrollBars();
}

// Needs view.prev to hold the selection from before the move, both to find where a wrapped anchor
// lands and to tell which corner moved.
void Grid::MakeSelectionValid() {
    View& v = view;
    int32_t lastRow = LastRow(), lastCol = LastCol();
    // The inner max keeps the upper bound from falling below 0 in an empty grid, where clamp would
    // be undefined.
    v.end_col = std::clamp(v.end_col, 0, std::max(0, lastCol));
    v.end_row = std::clamp(v.end_row, 0, std::max(0, lastRow));
    bool wrapped = true;
    // Stepping off an edge goes on in the next or previous line of cells. With last row 3, moving
    // right from the last column of row 1 lands on column 0 of row 2, and from row 3 on row 0. The
    // other branches do the same for down, up and left.
    if (v.anchor_col > lastCol) {
        v.anchor_col = 0;
        v.anchor_row = v.prev.anchor_row + 1 > lastRow ? 0 : v.prev.anchor_row + 1;
    } else if (v.anchor_row > lastRow) {
        v.anchor_row = 0;
        v.anchor_col = v.prev.anchor_col + 1 > lastCol ? 0 : v.prev.anchor_col + 1;
    } else if (v.anchor_row < 0) {
        v.anchor_row = lastRow;
        v.anchor_col = v.prev.anchor_col - 1 < 0 ? lastCol : v.prev.anchor_col - 1;
    } else if (v.anchor_col < 0) {
        v.anchor_col = lastCol;
        v.anchor_row = v.prev.anchor_row - 1 < 0 ? lastRow : v.prev.anchor_row - 1;
    } else {
        wrapped = false;
    }
    // After a wrap the old range makes no sense, so the selection shrinks to the anchor cell.
    if (wrapped) {
        v.end_row = v.anchor_row;
        v.end_col = v.anchor_col;
    }
    // The corner just moved comes into view.
    bool endMoved = v.end_row != v.prev.end_row || v.end_col != v.prev.end_col;
    bool anchorMoved = v.anchor_row != v.prev.anchor_row || v.anchor_col != v.prev.anchor_col;
    // When a range is being extended the end corner is followed; in other cases the anchor is.
    if (endMoved && !anchorMoved) ScrollIntoView(v.end_row, v.end_col);
    else ScrollIntoView(v.anchor_row, v.anchor_col);
}

// While typing is set, the line keeps the user's text, length limit and modified state, and just
// its enabled state and focus are adjusted.
void Grid::LoadEditor() {
    if (ReadOnly() || rows <= 0 || !edit) return;
    QLineEdit* e = EditOf(*this);
    if (!e) return;
    std::string text = CellText(view.anchor_row, view.anchor_col);
    size_t skip = text.find_first_not_of(' ');
    text = skip == std::string::npos ? std::string() : text.substr(skip);
    focus_moving = 1;
    // Read before the line is enabled or disabled, because disabling a focused widget makes Qt
    // take the focus from it.
    bool hadFocus = hwnd->hasFocus() || e->hasFocus();
    if (!typing) {
        e->setText(QString::fromUtf8(text.c_str()));
        int32_t c = std::clamp(view.anchor_col, 0, std::max(0, cols - 1));
        // The limit is at least 1, even for a column with no characters.
        e->setMaxLength(std::max(1, view.columns[c].chars));
        // Loading is not an edit: with the flag off, Commit has nothing to store.
        e->setModified(false);
    }
    if (enabling_edit) {
        bool editable = CellEditable();
        e->setEnabled(editable);
        if (editable && hadFocus) e->setFocus();
        else if (!editable) hwnd->setFocus();
    }
    if (!typing) e->selectAll();
    focus_moving = 0;
    Invalidate();
}

// Gives 1 when there is nothing to store, 3 when the text was stored and 0 when the owner refused
// it. Callers treat 0 as a reason to stay where they are.
int32_t Grid::Commit(bool repaint) {
    QLineEdit* e = EditOf(*this);
    if (rows <= 0 || ReadOnly() || !e || !e->isModified()) return 1;
    // The text belongs to the cell the line was loaded from. The anchor may already have moved on,
    // so the previous one is used.
    int32_t row = view.prev.anchor_row, col = view.prev.anchor_col;
    if (row < 0 || row > LastRow() || col < 0 || col > LastCol()) return 1;
    std::string text = e->text().toStdString();
    if (text.size() > static_cast<size_t>(view.columns[col].chars)) text.resize(view.columns[col].chars);
    // Cleared before the owner is called, so a Commit made from inside that call finds nothing to
    // store and returns 1.
    e->setModified(false);
    uint8_t* f = CellFlags(row, col);
    // The check state offered to the owner: set when AL_TS_CHECKED_COMMIT is given, else the
    // cell's own bit 0x01 with AL_TS_CHECKS, else 0. It goes by pointer, so the owner can change
    // it.
    int32_t state = (style & AL_TS_CHECKED_COMMIT) ? 1 : (style & AL_TS_CHECKS) ? (*f & 1) : 0;
    committing = 1;
    // Null refuses the edit. Any other answer is the text to store, which may differ from what was
    // typed.
    auto answer = reinterpret_cast<const char*>(Notify(2, row, col, text.c_str(), nullptr, &state));
    committing = 0;
    if (answer) {
        std::string stored = answer;  // the owner's buffer may not outlive the next call
        SetCellText(row, col, stored.c_str());
        *f = static_cast<uint8_t>(((style & AL_TS_CHECKS) && state) ? (*f | 1) : (*f & ~1));
        if ((style & AL_TS_SORTED) && col == key_col) {
            int32_t moved = MoveSortedRow(row);
            // The selection shifts with the row. If row 5 was edited, the anchor went down to 6
            // and the row moves to 2, then d is -3: the anchor becomes 3, still the row after the
            // edited one, and prev becomes 2.
            int32_t d = moved - row;
            view.anchor_row = std::clamp(view.anchor_row + d, 0, std::max(0, LastRow()));
            view.end_row = std::clamp(view.end_row + d, 0, std::max(0, LastRow()));
            view.prev.anchor_row = std::clamp(view.prev.anchor_row + d, 0, std::max(0, LastRow()));
            view.prev.end_row = std::clamp(view.prev.end_row + d, 0, std::max(0, LastRow()));
            ScrollIntoView(view.anchor_row, view.anchor_col);
        }
    }
    repaint_frame = true;
    modified = 1;
    if (repaint) Invalidate();
    return answer ? 3 : 0;
}

void Grid::SelectAll() {
    View& v = view;
    // The anchor is the top left cell, so that cell is loaded into the line and the view goes to
    // the top.
    v.anchor_row = v.anchor_col = 0;
    v.end_row = std::max(0, LastRow());
    v.end_col = std::max(0, LastCol());
    ScrollIntoView(0, 0);
    LoadEditor();
    // The cast copies just the ViewWords part of the view. From here on Commit writes to the new
    // anchor.
    v.prev = static_cast<ViewWords&>(v);
    repaint_cells = true;
    Invalidate();
}

// Builds lines of tab-separated cells, joined by CR LF with none after the last line, so a single
// cell copies as its bare text.
std::string Grid::CopyText() {
    Rect s = Normalised(view);
    s.r1 = std::min(s.r1, LastRow());
    s.c1 = std::min(s.c1, LastCol());
    // Rows on demand come in first, so the texts below are read straight from storage.
    if ((style & AL_TS_ON_DEMAND) && s.r1 >= next_fetch_row) LoadRowsOnDemand(std::max(next_fetch_row, s.r1 - view.drows));
    // Clipped again, because loading rows on demand can change how many there are.
    s.r1 = std::min(s.r1, LastRow());
    std::string out;
    size_t rowSize = 2;
    // An estimate to avoid regrowing the string: columns of 10 and 5 characters give 2 + 11 + 6 =
    // 19 bytes a row, the 2 being the line end. Labels are not counted.
    for (int32_t c = s.c0; c <= s.c1; ++c) rowSize += static_cast<size_t>(view.columns[c].chars) + 1;
    out.reserve(rowSize * static_cast<size_t>(std::max(0, s.r1 - s.r0 + 1)) + 64);
    auto endLine = [&out]() {
        // Removes just the one separator after the last cell, so an empty last cell keeps the tab
        // before it.
        if (!out.empty() && out.back() == '\t') out.pop_back();
        out += "\r\n";
    };
    if (copy_labels) {
        for (int32_t l = 0; l < header_lines; ++l) {
            // Leaves an empty field above the row labels, so headers and cells line up.
            out += '\t';
            for (int32_t c = s.c0; c <= s.c1; ++c) {
                out += HeaderText(l, c);
                out += '\t';
            }
            endLine();
        }
    }
    const bool packed = style & AL_TS_PACKED;
    for (int32_t r = s.r0; r <= s.r1; ++r) {
        if (copy_labels) {
            out += RowLabel(r);
            out += '\t';
        }
        const char* base = cells.data() + static_cast<size_t>(r) * row_bytes;
        for (int32_t c = s.c0; c <= s.c1; ++c) {
            if (packed) {
                out += StoredText(r, c);
            } else {
                const Column& col = view.columns[c];
                // A text that fills its field has no ending zero, so the length is limited to the
                // column's chars.
                out.append(base + col.text_offset, strnlen(base + col.text_offset, col.chars));
            }
            out += '\t';
        }
        endLine();
    }
    if (out.size() >= 2) out.resize(out.size() - 2);
    return out;
}

void Grid::Copy() {
    if (rows < 1) return;
    ui::clipboard::SetText(CopyText());
}

void Grid::Cut() {
    if (ReadOnly() || rows <= 0 || !(style & AL_TS_CUT)) return;
    // Must come before the cells are reset, or there would be nothing left to copy.
    Copy();
    Rect s = Normalised(view);
    // Checked for the whole block first, so one read-only cell leaves every cell uncut.
    if (!Modifiable(s.r0, s.c0, s.r1, s.c1)) {
        tk_message_box(hwnd, "Cut", "%s", "You can not modify all selected cells.");
        return;
    }
    for (int32_t r = s.r0; r <= std::min(s.r1, LastRow()); ++r)
        for (int32_t c = s.c0; c <= std::min(s.c1, LastCol()); ++c) ResetCell(r, c, false);
    ScrollIntoView(view.end_row, view.end_col);
    LoadEditor();
    repaint_cells = true;
    Invalidate();
}

void Grid::Paste() {
    if (ReadOnly() || rows <= 0 || !ui::clipboard::HoldsText()) return;
    PasteBlock b = ParsePaste(ui::clipboard::GetText());
    View& v = view;
    Rect s = Normalised(v);
    int32_t r0 = v.anchor_row, c0 = v.anchor_col;
    // One selected cell is just a starting point, and the block may spread right and down from it.
    // A larger selection must have exactly the block's shape.
    if (s.r0 == s.r1 && s.c0 == s.c1) {
        // A block 3 wide at column 4 needs columns 4 to 6, so LastCol must be at least 6.
        if (c0 + b.width - 1 > LastCol() || r0 + b.height - 1 > LastRow()) {
            tk_message_box(hwnd, "Paste", "%s", "Copy and paste areas are different shapes.");
            return;
        }
    } else {
        if (s.c1 - s.c0 + 1 != b.width || s.r1 - s.r0 + 1 != b.height) {
            tk_message_box(hwnd, "Paste", "%s", "Copy and paste areas are different shapes.");
            return;
        }
        // The block fills the selection from its top left corner.
        r0 = s.r0, c0 = s.c0;
    }
    int32_t r1 = r0 + b.height - 1, c1 = c0 + b.width - 1;
    // Checked before the first write, so a refused paste changes neither cells nor selection.
    if (!Modifiable(r0, c0, r1, c1)) {
        tk_message_box(hwnd, "Paste", "%s", "You can not modify all affected cells.");
        return;
    }
    v.anchor_row = r0, v.anchor_col = c0;
    v.end_row = r1, v.end_col = c1;
    for (int32_t i = 0; i < b.height; ++i) {
        const auto& line = b.lines[i];
        // A line shorter than the block's width leaves the rest of its cells unchanged.
        for (int32_t j = 0; j < static_cast<int32_t>(line.size()); ++j) {
            SetCellText(r0 + i, c0 + j, line[j].c_str());
            Revalidate(r0 + i, c0 + j);
        }
    }
    // The order depends on the key column alone, so pasting into other columns needs no sort.
    if ((style & AL_TS_SORTED) && key_col >= c0 && key_col <= c1) Sort();
    ScrollIntoView(v.end_row, v.end_col);
    LoadEditor();
    v.prev = static_cast<ViewWords&>(v);
    repaint_cells = true;
    Invalidate();
    if (b.cut > 0)
        tk_message_box(hwnd, "Paste", "%d pasted field%s longer than %d characters and %s cut.", b.cut,
                       b.cut == 1 ? " was" : "s were", static_cast<int>(kPasteFieldMax), b.cut == 1 ? "was" : "were");
}

void Grid::FillDown() {
    if (rows <= 0 || ReadOnly()) return;
    View& v = view;
    Rect s = Normalised(v);
    s.r1 = std::min(s.r1, LastRow());
    s.c1 = std::min(s.c1, LastCol());
    // With a single row selected the fill runs to the last row, after the user confirms. With
    // several rows it stays within them and does not ask.
    if (s.r0 == s.r1) {
        s.r1 = LastRow();
        // The count includes the source row: from row 2 to row 9 it is 8.
        unsigned n = static_cast<unsigned>(s.r1 - s.r0 + 1);
        unsigned nc = static_cast<unsigned>(s.c1 - s.c0 + 1);
        char text[256];
        // The library strings serve as the formats, so they must take one unsigned value here and
        // two in the other case.
        if (nc == 1) snprintf(text, sizeof text, LibraryString(kStrFillOne).c_str(), n);
        else snprintf(text, sizeof text, LibraryString(kStrFillMany).c_str(), n, nc);
        if (tk_message_box_style(hwnd, 33, LibraryString(kStrTable).c_str(), "%s", text) != ui::mb::OK) return;
        v.anchor_row = s.r0, v.end_row = s.r1;
    }
    for (int32_t c = s.c0; c <= s.c1; ++c) {
        std::string text = CellText(s.r0, c);
        // With AL_TS_CHECKS the check bit 0x01 is copied both ways, on or off. The bits in 0x30
        // are added to the target but not cleared there.
        uint8_t first = *CellFlags(s.r0, c);
        for (int32_t r = s.r0 + 1; r <= s.r1; ++r) {
            uint8_t* f = CellFlags(r, c);
            if (*f & 0x02) continue;  // read-only cells stay, as Paste leaves them
            SetCellText(r, c, text.c_str());
            if (style & AL_TS_CHECKS) *f = static_cast<uint8_t>((*f & ~1) | (first & 1));
            *f |= static_cast<uint8_t>(first & 0x30);
            Revalidate(r, c);
        }
    }
    LoadEditor();
    repaint_cells = true;
    Invalidate();
}

void Grid::InsertRow(int32_t r) {
    // r equal to rows is allowed and appends.
    r = std::clamp(r, 0, rows);
    ++rows;
    // Grows with 15 rows to spare, so a run of inserts does not resize the storage each time.
    if (rows > rows_alloc) ResizeStorage(rows + 15, cols_alloc);
    size_t rb = static_cast<size_t>(row_bytes);
    // Taken after ResizeStorage, which may move the buffer.
    char* base = cells.data();
    // rows already counts the new row, so rows - 1 - r is the number of old rows from r on:
    // inserting at 2 into 5 rows moves 3. The ranges overlap, hence memmove. Flags are not
    // shifted.
    memmove(base + (r + 1) * rb, base + r * rb, (static_cast<size_t>(rows - 1 - r)) * rb);
    memset(base + r * rb, 0, rb);
    if (row_label_chars > 0) {
        size_t lb = static_cast<size_t>(row_label_chars);
        char* lbase = row_labels.data();
        memmove(lbase + (r + 1) * lb, lbase + r * lb, static_cast<size_t>(rows - 1 - r) * lb);
        memset(lbase + r * lb, 0, lb);
    }
    for (int32_t c = 0; c < cols; ++c) ResetCell(r, c, false);
    for (int32_t c = 0; c < cols; ++c) ResetCell(rows - 1, c, true);
    Load(rows - 1, rows - 1, 0, std::max(0, cols - 1), 2, false);
    // The key cell of the new row is selected, ready for input.
    view.anchor_col = view.end_col = key_col;
    view.anchor_row = view.end_row = r;
    CountView();
    UpdateScrollBars();
    // DeleteRow disables the line when the last row goes, so the first row inserted must enable it
    // again.
    if (edit) edit->setEnabled(true);
    // Read first, because LoadEditor can move the focus.
    bool focused = hwnd->hasFocus();
    LoadEditor();
    view.prev = static_cast<ViewWords&>(view);
    if (focused && edit) edit->setFocus();
    repaint_cells = true;
    Invalidate();
}

void Grid::DeleteRow(int32_t r) {
    if (rows <= 0 || r < 0 || r >= rows) return;
    size_t rb = static_cast<size_t>(row_bytes);
    char* base = cells.data();
    // Closes the gap: deleting row 2 of 5 moves 2 rows up. The last row is then zeroed, so no old
    // text remains past the end.
    memmove(base + r * rb, base + (r + 1) * rb, static_cast<size_t>(rows - 1 - r) * rb);
    memset(base + (rows - 1) * rb, 0, rb);
    if (row_label_chars > 0) {
        size_t lb = static_cast<size_t>(row_label_chars);
        char* lbase = row_labels.data();
        memmove(lbase + r * lb, lbase + (r + 1) * lb, static_cast<size_t>(rows - 1 - r) * lb);
        memset(lbase + (rows - 1) * lb, 0, lb);
    }
    View& v = view;
    // Tested before rows is lowered. A corner on the last row steps up; elsewhere it keeps its
    // index and so lands on the row that moved up.
    if (v.anchor_row == rows - 1 && v.anchor_row > 0) --v.anchor_row;
    if (v.end_row == rows - 1 && v.end_row > 0) --v.end_row;
    --rows;
    // Fills the view again when it would run past the end. With top_row 10, drows 10 and 19 rows
    // left, top_row goes to 0, and an anchor at row 18 then scrolls it to 9.
    if (rows > 0 && v.top_row + v.drows > rows) {
        v.top_row = 0;
        ScrollIntoView(v.anchor_row, v.anchor_col);
    }
    // LoadEditor does nothing without rows, so the line is emptied and disabled here.
    if (rows == 0) {
        if (auto* e = EditOf(*this)) {
            e->clear();
            e->setEnabled(false);
        }
    } else {
        LoadEditor();
    }
    modified = 1;
    CountView();
    UpdateScrollBars();
    v.prev = static_cast<ViewWords&>(v);
    repaint_cells = true;
    Invalidate();
}

// ---- sorted rows ---------------------------------------------------------------------------

namespace {
void SwapRows(Grid& g, int32_t a, int32_t b) {
    // swap_ranges needs ranges that do not overlap, so a row must not be swapped with itself.
    if (a == b) return;
    char* p = g.cells.data() + static_cast<size_t>(a) * g.row_bytes;
    char* q = g.cells.data() + static_cast<size_t>(b) * g.row_bytes;
    std::swap_ranges(p, p + g.row_bytes, q);
}
}  // namespace

void Grid::Sort() {
    if (ReadOnly() || rows < 2) return;
    // Quicksort of the cell texts (labels and flags stay); recursion into the front part.
    std::vector<std::pair<int32_t, int32_t>> work{{0, rows - 1}};
    while (!work.empty()) {
        auto [lo, hi] = work.back();
        work.pop_back();
        while (lo < hi) {
            // The middle row becomes the pivot, which keeps rows already in order from being the
            // slow case.
            SwapRows(*this, lo, (lo + hi) / 2);
            std::string pivot = StoredText(lo, key_col);
            int32_t last = lo;
            // Rows lo + 1 to last are below the pivot, and rows after last up to i are not. For 3,
            // 1, 2 the first pivot is 1 and nothing is below it; the next, 3, takes 2 in front of
            // it, giving 1, 2, 3.
            for (int32_t i = lo + 1; i <= hi; ++i)
                if (Compare(StoredText(i, key_col), pivot) < 0) SwapRows(*this, ++last, i);
            SwapRows(*this, lo, last);
            // May be empty or one row long; the inner loop then skips it.
            work.push_back({lo, last - 1});
            lo = last + 1;
        }
    }
    repaint_cells = true;
    Invalidate();
}

// Finds the first row in a to b, both included, whose key is not below the given one, or b + 1 if
// there is none. The rows must be sorted. For B, D, F the key E gives 2 and G gives 3.
int32_t Grid::Search(const std::string& key, int32_t a, int32_t b) {
    if (b < 0) return 0;
    while (a < b) {
        // Two rows left are settled apart: the middle would be a again, and a = m would not
        // advance.
        if (b == a + 1) {
            if (Compare(key, StoredText(a, key_col)) <= 0) return a;
            a = b;
        } else {
            int32_t m = (a + b) / 2;
            if (Compare(key, StoredText(m, key_col)) > 0) a = m;
            else b = m;
        }
    }
    return Compare(key, StoredText(b, key_col)) > 0 ? b + 1 : b;
}

// Takes the row out, searches the remaining sorted rows and puts it back, since a row out of place
// would mislead the search. Row labels and flags stay where they are. Returns the new index.
int32_t Grid::MoveSortedRow(int32_t row) {
    if (rows <= 1) return row;
    size_t rb = static_cast<size_t>(row_bytes);
    std::vector<char> text(cells.begin() + static_cast<ptrdiff_t>(row * rb),
                           cells.begin() + static_cast<ptrdiff_t>((row + 1) * rb));
    char* base = cells.data();
    memmove(base + row * rb, base + (row + 1) * rb, static_cast<size_t>(rows - 1 - row) * rb);
    --rows;
    // The key comes from the saved copy, because the row's place in storage now holds its
    // neighbour.
    std::string key = [&] {
        if (style & AL_TS_PACKED) return std::string(text.data(), strnlen(text.data(), rb));
        const Column& c = view.columns[key_col];
        return std::string(text.data() + c.text_offset, strnlen(text.data() + c.text_offset, c.chars));
    }();
    int32_t at = Search(key, 0, rows - 1);
    // rows is still one short here, so rows - at is the number of rows to shift: moving row 4 of 5
    // to place 1 shifts 3.
    memmove(base + (at + 1) * rb, base + at * rb, static_cast<size_t>(rows - at) * rb);
    memcpy(base + at * rb, text.data(), rb);
    ++rows;
    return at;
}

int32_t Grid::FindOrAdd(const char* key, bool select) {
    std::string k = key ? key : "";
    int32_t at = Search(k, 0, rows - 1);
    // The search gives rows when the key belongs after the last row, so the bound is tested before
    // the text is read.
    bool match = at < rows && Compare(k, StoredText(at, key_col)) == 0;
    if (!match) {
        InsertRow(at);
        SetCellText(at, key_col, k.c_str());
    }
    if (select) {
        view.anchor_row = view.end_row = at;
        view.anchor_col = view.end_col = key_col;
        ScrollIntoView(at, key_col);
        LoadEditor();
        // Brought level with the new selection so that the next Commit writes to this row.
        view.prev = static_cast<ViewWords&>(view);
    }
    hwnd->setFocus();
    repaint_cells = true;
    Invalidate();
    return at;
}

// ---- Save Selection -------------------------------------------------------------------------

void Grid::SaveSelection() {
    ui::FileDialogRequest q;
    q.save = true;
    q.title = "Save Selection";
    q.filter = "CSV (Comma Separated)|*.csv";
    q.fileName = "table.csv";
    q.defaultExt = "csv";
    q.overwritePrompt = true;
    ui::FileDialogResult a = ui::prompts().FileDialog(q);
    if (a.cancelled || a.files.empty() || a.files[0].empty()) return;
    std::string name = a.files[0];
    size_t slash = name.find_last_of('/');
    // Just the last part of the path is tested for a dot, so a dot in a folder name does not stop
    // the extension being added.
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.find('.') == std::string::npos) name += ".csv";
    Rect s = Normalised(view);
    // A single selected cell means the whole table.
    if (s.r0 == s.r1 && s.c0 == s.c1) s = {0, 0, LastRow(), LastCol()};
    s.r1 = std::min(s.r1, LastRow());
    s.c1 = std::min(s.c1, LastCol());
    std::string out;
    for (int32_t l = 0; l < header_lines; ++l) {
        // The comma comes before each header, leaving an empty first field above the row labels.
        for (int32_t c = s.c0; c <= s.c1; ++c) out += ',' + CsvField(HeaderText(l, c));
        out += "\r\n";
    }
    for (int32_t r = s.r0; r <= s.r1; ++r) {
        out += CsvField(RowLabel(r));
        for (int32_t c = s.c0; c <= s.c1; ++c) out += ',' + CsvField(CellText(r, c));
        out += "\r\n";
    }
    // Written beside the target and renamed over it: a save that fails leaves the old file whole.
    std::string temp = name + ".XXXXXX";
    // mkostemp writes the real name over the X's, so temp is the name that rename and unlink need
    // later. It creates the file for the owner alone, hence the fchmod.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        tk_message_box(hwnd, "Error saving file", "The file %s could not be created.", name.c_str());
        return;
    }
    bool ok = fchmod(fd, filemode::ForReplacement(name)) == 0;
    for (size_t done = 0; ok && done < out.size();) {
        // write may take fewer bytes than offered, so the loop goes on from where it stopped.
        const ssize_t n = write(fd, out.data() + done, out.size() - done);
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    // close stands first so that it runs even after a failure, and its own error counts, since a
    // late write error can show up there.
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temp.c_str(), name.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        tk_message_box(hwnd, "Error saving file", "%s", "The disk may be full.");
    }
}

// ---- the record form's list ------------------------------------------------------------

void Grid::SelectListRange() {
    auto* l = qobject_cast<QListWidget*>(list);
    if (!l) return;
    // Changing the selection signals ListSelectionChanged, which returns at once while this is
    // set. Otherwise each item would come back as a user's choice.
    list_syncing = true;
    int32_t a = std::min(view.anchor_col, view.end_col), b = std::max(view.anchor_col, view.end_col);
    l->clearSelection();
    for (int32_t i = a; i <= b && i < l->count(); ++i) l->item(i)->setSelected(true);
    // NoUpdate moves the current row to the anchor without disturbing the range just selected.
    l->setCurrentRow(std::clamp(view.anchor_col, 0, std::max(0, l->count() - 1)), QItemSelectionModel::NoUpdate);
    list_syncing = false;
    l->viewport()->update();
}

void Grid::ListSelectionChanged() {
    auto* l = qobject_cast<QListWidget*>(list);
    if (!l || list_syncing) return;
    if (!Commit(true)) {
        // The owner refused the text, so the previous selection returns and the list is made to
        // show it again.
        static_cast<ViewWords&>(view) = view.prev;
        SelectListRange();
        return;
    }
    // Several items are one range from the first selected to the last.
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < l->count(); ++i)
        if (l->item(i)->isSelected()) {
            if (first < 0) first = i;
            last = i;
        }
    // With nothing selected the view keeps its last range.
    if (first < 0) return;
    view.anchor_col = first;
    view.end_col = last;
    view.anchor_row = view.end_row = 0;
    // Fills the gaps: items 1 and 4 become 1 to 4.
    if (last > first) SelectListRange();
    LoadEditor();
    view.prev = static_cast<ViewWords&>(view);
}

// ---- commands and the context menu ---------------------------------------------------------

// A grid prints itself; a record form prints a hidden read-only grid of one
// row per field, made for the print and closed after it.
void Grid::Print() {
    HWND target = hwnd;
    if (RecordForm()) {
        al_table_desc d{};
        d.version = 1;
        d.owner = hwnd;
        std::string caption = hwnd->windowTitle().toStdString();
        // The title points into caption, which must therefore live until al_table_create has
        // returned.
        d.title = caption.c_str();
        d.window_style = WS_POPUP;
        d.style = AL_TS_READONLY;
        // The form's fields become rows, with the headers as row labels and the values in a single
        // column.
        d.rows = d.drows = cols;
        d.cols = d.dcols = 1;
        d.char_width = longest_text;
        d.col_pixels = widest_col;
        d.row_label_chars = longest_text;
        d.label_pixels = list_label_width + 4 * view.label_margin;
        d.width = d.height = 100;
        d.font = view.font;
        target = al_table_create(&d);
        Grid* t = GridOf(target);
        if (!t) return;
        for (int32_t c = 0; c < cols; ++c) {
            t->SetRowLabel(c, HeaderText(0, c).c_str());
            t->SetCellText(c, 0, StoredText(0, c).c_str());
            if (uint8_t* f = t->CellFlags(c, 0)) *f = *CellFlags(0, c);
        }
    }
    al_print_job job{};
    job.version = 4;
    job.window = target;
    job.name = "DOVRENTABLE";
    // Must finish before the hidden grid is closed, since the job names that window.
    al_print_now(owner ? owner : hwnd, &job);
    if (target != hwnd) wl_close_window(target);
}

// The bits are those in Command's item table. 0x30 is insert and delete, and an empty grid gets
// just insert, 0x10. 0x4A is copy, select all and print, and 0xCA adds fill down.
int32_t Grid::EnableMask() {
    int32_t m = 0;
    if (style & AL_TS_ROW_EDIT) m |= rows > 0 ? 0x30 : 0x10;
    if (rows > 0) {
        m |= (style & AL_TS_FILL_DOWN) ? 0xCA : 0x4A;
        Rect s = Normalised(view);
        // Paste and cut need the whole selection to be modifiable.
        if (Modifiable(s.r0, s.c0, s.r1, s.c1)) {
            if (ui::clipboard::HoldsText()) m |= 0x04;
            if (style & AL_TS_CUT) m |= 0x01;
        }
    }
    return m;
}

void Grid::Command(int32_t id) {
    switch (id) {
    case 1680: DeleteRow(view.anchor_row); return;
    case 1681: InsertRow(view.anchor_row); return;
    case 1685: SelectAll(); return;
    case 1686: Cut(); return;
    case 1687: Copy(); return;
    case 1688: Paste(); return;
    case 40001:
        // CopyText reads this flag, so it is set for this one copy and cleared again.
        copy_labels = 1;
        Copy();
        copy_labels = 0;
        return;
    case 40004: SaveSelection(); return;
    case 40005: FillDown(); return;
    case 1683: Print(); return;
    case 0x3001: return;  // the list's own changes come through ListSelectionChanged
    case -1: break;
    default: return;
    }
    if (!callback || (style & AL_TS_NO_MENU)) return;
    // The context menu.
    struct Item {
        int32_t id;
        const char* text;
        int32_t bit;
    };
    // The ids must match the cases above. An id of 0 is a separator, and a bit of 0 leaves the
    // item enabled whatever the mask.
    const Item items[] = {{1686, "Cu&t\tCtrl+X", 0x01}, {1687, "&Copy\tCtrl+C", 0x02},
                          {40001, "Copy With &Labels", 0}, {1688, "&Paste\tCtrl+V", 0x04},
                          {0, nullptr, 0},            {1685, "Select &All\tCtrl+A", 0x08},
                          {0, nullptr, 0},            {1681, "&Insert Row", 0x10},
                          {1680, "&Delete Row", 0x20},  {0, nullptr, 0},
                          {40004, "Save &Selection...", 0}, {1683, "P&rint", 0x40},
                          {40005, "&Fill Down", 0x80}};
    int32_t mask = EnableMask();
    QMenu menu(hwnd);
    for (const Item& it : items) {
        if (!(style & AL_TS_ROW_EDIT) && (it.id == 1680 || it.id == 1681)) continue;
        if (ReadOnly() && (it.id == 1686 || it.id == 1688)) continue;
        if (!(style & AL_TS_FILL_DOWN) && it.id == 40005) continue;
        if (!it.id) {
            // Item 6 is the separator before the row commands. Without those it would stand next
            // to the following separator, so it is left out. The index must follow any change to
            // the table.
            if (!(style & AL_TS_ROW_EDIT) && &it == &items[6]) continue;
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(QString::fromUtf8(it.text));
        a->setData(it.id);
        a->setEnabled(!it.bit || (mask & it.bit));
    }
    // 0 means nothing was chosen. No item has the id -1, so a chosen command does not open the
    // menu again.
    if (int32_t id = TrackMenu(menu)) Command(id);
}

}  // namespace al
