// Drawing of the grid window through the window library's device context.
// Every paint draws the whole client area (Qt keeps the window's buffer), so
// the selection marks are painted, never XOR-ed.
#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>

#include "appkit/GridInternal.h"
#include "appkit/Library.h"
#include "toolkit/window/WindowInternal.h"

namespace al {

namespace {

// A square check box (kind 0) or a round mark box (kind 1).
void DrawBox(QPainter& p, int x, int y, bool checked, bool pressed, int kind, const Colours& c) {
    // Pen, brush and render hint are changed here, so the painter is saved first and the caller
    // keeps its own drawing state between two boxes.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(c.shadow);
    p.setBrush(pressed ? c.face : c.window);
    // A one-pixel pen draws a shape one pixel larger than the size passed, so 12 gives an image
    // exactly kBox (13) pixels wide and high.
    if (kind == 0) p.drawRect(x, y, kBox - 1, kBox - 1);
    else p.drawEllipse(x, y, kBox - 1, kBox - 1);
    if (checked) {
        p.setPen(QPen(c.windowText, 2));
        if (kind == 0) {
            p.drawLine(x + 3, y + 6, x + 5, y + 9);
            p.drawLine(x + 5, y + 9, x + 10, y + 3);
        } else {
            p.setBrush(c.windowText);
            p.drawEllipse(x + 4, y + 4, 4, 4);
        }
    }
    p.restore();
}

}  // namespace

// Paints back to front: background, edit label, frame, grid lines, cell texts, headers, row
// labels, and the selection last so nothing covers it. It is not a pure drawing pass: it may load
// rows, move top_row, and it closes by recording the view in prev and clearing the repaint flags.
// Without a painter it returns before touching any of these.
void Grid::Paint(HDC dc) {
    if (!dc || !dc->painter) return;
    QPainter& p = *dc->painter;
    View& v = view;
    const Colours& c = TableColours();
    // The last wholly visible row decides whether to fetch: with top_row 20 and drows 10 that is
    // row 29, so loading starts once next_fetch_row is 29 or less.
    if ((style & AL_TS_ON_DEMAND) && v.top_row + v.drows - 1 >= next_fetch_row && rows > 0)
        LoadRowsOnDemand(v.top_row);
    // Keeps the last page full by changing the view itself: 25 rows, drows 10 and top_row 18 give
    // top_row 15. A table shorter than the page starts at row 0.
    if (v.top_row + v.drows >= rows) v.top_row = std::max(0, rows - v.drows);
    p.save();
    if (v.font) p.setFont(v.font->font);
    QColor text = enabled ? c.windowText : c.grey;
    QColor label = enabled ? (v.printing ? QColor(Qt::black) : c.text) : c.grey;

    // Background: the face, and the window colour under the cells up to the last row and column.
    p.fillRect(0, 0, client_width, client_height, c.face);
    const auto& col = v.columns;
    // Left edge of column i in the window. Pixel scrolling replaces the left column's own offset
    // by hscroll_px: with cells_left 50, left column at 120, hscroll_px 130 and column i at 200, s
    // is -10 and the result 120. X(cols) is used as the right edge of the table, so columns needs
    // one entry beyond the last column.
    auto X = [&](int32_t i) {
        int32_t s = (style & AL_TS_PIXEL_SCROLL) ? col[v.left_col].x - hscroll_px : 0;
        return v.cells_left + col[i].x - col[v.left_col].x + s;
    };
    auto Y = [&](int32_t r) { return v.cells_top + (r - v.top_row) * v.row_height; };
    // Both bounds are exclusive and reach one past the whole columns and rows, so that a partly
    // visible one is drawn too and cut by the clip.
    int32_t lastVisCol = std::min(cols, v.left_col + v.dcols + 1);
    int32_t lastVisRow = std::min(rows, v.top_row + v.drows + 1);
    if (rows > 0 && cols > 0) {
        // When the table ends inside the view, the window colour stops at its last row or column
        // and the face shows beyond. The QRect corners are inclusive, hence the -1.
        int32_t right = v.cells_right, bottom = v.cells_bottom;
        if (v.top_row + v.drows >= rows) bottom = std::min(bottom, Y(rows));
        if (v.left_col + v.dcols >= cols) right = std::min(right, X(cols));
        p.fillRect(QRect(QPoint(v.cells_left, v.cells_top), QPoint(right - 1, bottom - 1)), c.window);
    }

    // The edit line's label and etched line.
    if (!ReadOnly()) {
        if (typing) {
            p.setPen(label);
            p.drawText(QRect(QPoint(4, 3), QPoint(33, v.row_height - 1)), Qt::AlignLeft | Qt::AlignTop,
                       QStringLiteral("Edit"));
        }
        p.setPen(c.light);
        p.drawLine(0, v.row_height + 2, 38, v.row_height + 2);
        p.setPen(c.shadow);
        p.drawLine(0, v.row_height + 1, 38, v.row_height + 1);
    }
    // An empty table ends here, because the code below indexes columns with cols - 1 and clamps to
    // it. The painter, prev and the flags are still settled as at the normal end.
    if (rows <= 0 || cols <= 0) {
        p.restore();
        static_cast<ViewWords&>(v).focus_area = v.focus_area;
        v.prev = static_cast<ViewWords&>(v);
        repaint_all = repaint_cells = repaint_frame = false;
        return;
    }

    // Frame round the cell area.
    {
        int32_t fx = v.cells_right, fy = v.cells_bottom;
        if (v.left_col + v.dcols >= cols) fx = std::min(fx, X(cols));
        if (v.top_row + v.drows >= rows) fy = std::min(fy, Y(rows));
        // Shadow on the top and left and light on the bottom and right make the cells look sunken.
        // The lines lie just outside the cells, and close in on the table when it ends within the
        // view.
        p.setPen(c.shadow);
        p.drawLine(fx, v.cells_top - 1, v.cells_left - 1, v.cells_top - 1);
        p.drawLine(v.cells_left - 1, v.cells_top - 1, v.cells_left - 1, fy + 1);
        p.setPen(c.light);
        p.drawLine(v.cells_left - 1, fy + 1, fx + 1, fy + 1);
        p.drawLine(fx + 1, fy + 1, fx + 1, v.cells_top - 2);
    }

    // Grid lines.
    p.save();
    p.setClipRect(QRect(QPoint(v.cells_left - 1, v.cells_top - 1), QPoint(v.cells_right, v.cells_bottom)));
    p.setPen(Qt::black);
    int32_t bottomY = Y(std::min(rows, v.top_row + v.drows));
    int32_t rightX = X(std::min(cols, v.left_col + v.dcols));
    // With check boxes each column gets its own left and right line, and the row lines stop at the
    // column's width, leaving the space to its right free for the box. The two styles that
    // suppress lines are not consulted here.
    if (style & AL_TS_CHECKS) {
        for (int32_t i = v.left_col; i < lastVisCol; ++i) {
            p.drawLine(X(i), v.cells_top, X(i), bottomY);
            p.drawLine(X(i) + col[i].width, v.cells_top, X(i) + col[i].width, bottomY);
        }
        for (int32_t r = v.top_row; r <= std::min(rows, v.top_row + v.drows); ++r)
            for (int32_t i = v.left_col; i < lastVisCol; ++i) p.drawLine(X(i), Y(r), X(i) + col[i].width, Y(r));
    } else {
        if (!(style & AL_TS_NO_ROW_LINES))
            for (int32_t r = v.top_row; r <= std::min(rows, v.top_row + v.drows); ++r)
                p.drawLine(X(v.left_col), Y(r), rightX, Y(r));
        if (!(style & AL_TS_NO_COL_LINES))
            for (int32_t i = v.left_col; i <= std::min(cols, v.left_col + v.dcols); ++i)
                p.drawLine(X(i), v.cells_top, X(i), bottomY);
    }
    p.restore();

    // Cells.
    p.save();
    // Narrower than the clip for the lines, so text of a partly visible cell cannot run over the
    // frame.
    p.setClipRect(QRect(QPoint(v.cells_left, v.cells_top), QPoint(v.cells_right - 1, v.cells_bottom - 1)));
    for (int32_t r = v.top_row; r < lastVisRow; ++r) {
        for (int32_t i = v.left_col; i < lastVisCol; ++i) {
            // A column of width zero is hidden, and its check box goes with it.
            if (col[i].width == 0) continue;
            // Insets the text by the margin plus the grid line: a width of 80 and a margin of 2
            // give X + 3 to X + 77.
            QRect box(QPoint(X(i) + v.cell_margin_x + 1, Y(r) + v.cell_margin_y + 1),
                      QPoint(X(i) + col[i].width - v.cell_margin_x - 1, Y(r) + v.row_height - v.cell_margin_y - 1));
            uint8_t f = *CellFlags(r, i);
            // Centring wins if both alignment bits are set; with neither, the text is
            // left-aligned.
            int align = (f & 0x10) ? Qt::AlignHCenter : (f & 0x20) ? Qt::AlignRight : Qt::AlignLeft;
            p.setPen((f & 0x02) && enabled ? QColor(0x7F, 0x7F, 0x7F) : text);
            p.drawText(box, align | Qt::AlignTop | Qt::TextSingleLine, QString::fromUtf8(CellText(r, i).c_str()));
            if (style & AL_TS_CHECKS) {
                bool pressed = press_active && mark_row == r && mark_col == i;
                // While a box is held down, press_state is shown instead of the stored flag: bit 0
                // is the check, and values from 2 up give the pressed look, so 3 is checked and
                // pressed.
                DrawBox(p, X(i) + col[i].width + kBox / 2, Y(r) + (v.row_height - kBox) / 2,
                        pressed ? (press_state & 1) : (f & 1), pressed && press_state >= 2, 0, c);
            }
        }
    }
    p.restore();

    // Column headers and their mark boxes.
    p.save();
    p.setClipRect(QRect(QPoint(v.cells_left, 0), QPoint(v.cells_right - 1, v.cells_bottom - 1)));
    p.setPen(label);
    for (int32_t l = 0; l < header_lines && !RecordForm(); ++l) {
        int32_t top = v.top_margin + l * v.char_height;
        for (int32_t i = v.left_col; i < lastVisCol; ++i) {
            int32_t left = v.cells_left + col[i].x - col[v.left_col].x;
            p.drawText(QRect(left, top, col[i].width, v.char_height), Qt::AlignHCenter | Qt::AlignTop,
                       QString::fromUtf8(HeaderText(l, i).c_str()));
        }
    }
    if (ColMarkStyle()) {
        for (int32_t i = v.left_col; i < lastVisCol; ++i) {
            const uint8_t m = *ColMark(i);
            // Bit 0x04 says that the column has a mark box at all, 0x08 that it is set. A mark_row
            // of -1 tells a pressed column box from a pressed cell box.
            if (!(m & 0x04)) continue;
            int32_t left = v.cells_left + col[i].x - col[v.left_col].x + (col[i].width - kBox) / 2;
            bool pressed = press_active && mark_row == -1 && mark_col == i;
            DrawBox(p, left, v.cells_top - kBox - 4, pressed ? (press_state & 1) : (m & 0x08) != 0,
                    pressed && press_state >= 2, (style & AL_TS_COL_MARKS) ? 0 : 1, c);
        }
    }
    p.restore();

    // Row labels and their mark boxes.
    p.setPen(label);
    // Mark boxes take 19 pixels from the label's width; the box itself starts 16 pixels left of
    // the cells, so the label text ends before it.
    int32_t labelRight = v.cells_left - 1 - (RowMarkStyle() ? kBox * 3 / 2 : 0);
    // Only whole rows get a label: no clip is set here, and a partial row's label would spill
    // below the cells.
    for (int32_t r = v.top_row; r < std::min(rows, v.top_row + v.drows); ++r) {
        int32_t top = Y(r) + v.cell_margin_y;
        if (row_label_chars > 0)
            p.drawText(QRect(QPoint(v.label_margin, top), QPoint(labelRight - 1, top + v.row_height - 1)),
                       Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8(RowLabel(r).c_str()));
        if (RowMarkStyle()) {
            const uint8_t m = *RowMark(r);
            if (!(m & 0x04)) continue;
            bool pressed = press_active && mark_col == -1 && mark_row == r;
            DrawBox(p, v.cells_left - kBox * 5 / 4, top + (v.row_height - kBox) / 2,
                    pressed ? (press_state & 1) : (m & 0x08) != 0, pressed && press_state >= 2,
                    (style & AL_TS_ROW_MARKS) ? 0 : 1, c);
        }
    }

    // The selection: outline of the rectangle and the current cell's focus frame.
    bool focused = hwnd && (hwnd->hasFocus() || (edit && edit->hasFocus()));
    if (v.focus_area == 0) {
        // The selection may have been drawn out in any direction, so the corners are sorted first:
        // anchor row 5 and end row 2 give rows 2 to 5. Ends beyond the table are then cut to its
        // last row and column.
        int32_t c0 = std::min(v.anchor_col, v.end_col), c1 = std::max(v.anchor_col, v.end_col);
        int32_t r0 = std::min(v.anchor_row, v.end_row), r1 = std::max(v.anchor_row, v.end_row);
        c1 = std::min(c1, cols - 1);
        r1 = std::min(r1, rows - 1);
        int32_t x1 = X(c0) + 1, x2 = X(c1) + col[c1].width, y1 = Y(r0) + 1, y2 = Y(r1) + v.row_height;
        // Skips a selection scrolled wholly out of view; one partly in view is cut by the clip.
        if (x1 < v.cells_right && x2 > v.cells_left && y1 < v.cells_bottom && y2 > v.cells_top) {
            p.save();
            p.setClipRect(QRect(QPoint(v.cells_left, v.cells_top), QPoint(v.cells_right, v.cells_bottom)));
            // The outline goes over texts already painted, so it must not be filled.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::black, 1));
            p.drawRect(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)));
            // The dotted frame picks out the anchor cell, which only needs it when the selection
            // spans several cells.
            if (focused && (r0 != r1 || c0 != c1)) {
                p.setPen(QPen(Qt::black, 1, Qt::DotLine));
                int32_t ax = X(v.anchor_col), ay = Y(v.anchor_row);
                p.drawRect(QRect(QPoint(ax + 2, ay + 2), QPoint(ax + col[v.anchor_col].width - 2, ay + v.row_height - 2)));
            }
            p.restore();
        }
    } else if (v.focus_area == 1 && focused) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        int32_t cx = X(std::clamp(v.cursor_col, 0, cols - 1));
        p.drawRect(QRect(QPoint(cx + 2, v.cells_top - v.row_height - 1),
                         QPoint(cx + col[std::clamp(v.cursor_col, 0, cols - 1)].width - 1, v.cells_top - 3)));
    } else if (v.focus_area == 2 && focused) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        int32_t ry = Y(v.cursor_row);
        p.drawRect(QRect(QPoint(v.cells_left - 25, ry + 2), QPoint(v.cells_left - 3, ry + v.row_height - 1)));
    }
    p.restore();
    // Copies just the compared words of the view, after top_row has settled, so prev holds what
    // was really drawn.
    v.prev = static_cast<ViewWords&>(v);
    repaint_all = repaint_cells = repaint_frame = false;
}

}  // namespace al
