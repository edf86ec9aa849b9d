// The grid's window procedure: creation, layout, scrolling, keys, focus areas
// and the mouse.
#include <QGuiApplication>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cstring>

#include "appkit/GridInternal.h"
#include "appkit/Library.h"
#include "toolkit/window/WindowInternal.h"

namespace al {

namespace {

// A resizable frame makes the three layout steps reserve both scroll bars, outside record form,
// even when all rows and columns fit.
bool HasThickFrame(const Grid& g) { return g.window_style & WS_THICKFRAME; }

// A record-form item: the column's first header entry, then its text in a sunken value area.
class RecordItem : public QStyledItemDelegate {
public:
    // The delegate keeps the window handle and looks the grid up again for each paint and size
    // request. Once WM_DESTROY has cleared the window's record, a late paint finds no grid and
    // draws nothing.
    RecordItem(HWND grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const override {
        const Grid* gp = GridOf(grid_);
        if (!gp) return;
        const Grid& g = *gp;
        // The list is the grid turned on its side: list row n stands for grid column n, and the
        // record shown is grid row 0.
        int32_t col = index.row();
        const QRect r = o.rect;
        const QPalette& pal = o.palette;
        p->save();
        if (g.view.font) p->setFont(g.view.font->font);
        p->fillRect(r, pal.color(QPalette::Button));
        QRect label(r.left() + g.view.label_margin, r.top() + 1, g.list_label_width, r.height() - 1);
        p->setPen(pal.color(QPalette::ButtonText));
        p->drawText(label, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(g.HeaderText(0, col).c_str()));
        // QRect::right() is the last pixel inside the rectangle, so the value area starts one
        // further on. A label at 4 with width 80 ends at 83 and the value begins at 84.
        QRect value(QPoint(label.right() + 1, r.top()), r.bottomRight());
        bool selected = o.state & QStyle::State_Selected;
        p->fillRect(value, pal.color(selected ? QPalette::Highlight : QPalette::Base));
        p->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // Indexing the flags by column alone works because row 0 comes first. A shorter flag array
        // gives 0, which means left aligned.
        const uint8_t f = g.cell_flags.size() > static_cast<size_t>(col) ? g.cell_flags[static_cast<size_t>(col)] : 0;
        // Bit 0x10 centres and wins over bit 0x20, which aligns right. With neither bit the text
        // goes left.
        int align = (f & 0x10) ? Qt::AlignHCenter : (f & 0x20) ? Qt::AlignRight : Qt::AlignLeft;
        int inset = g.view.cell_margin_x + 2;
        p->drawText(value.adjusted(inset, 2, -inset, 0), align | Qt::AlignVCenter,
                    QString::fromUtf8(g.StoredText(0, col).c_str()));
        p->setPen(pal.color(QPalette::Dark));
        p->drawLine(value.topLeft(), value.bottomLeft());
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        const Grid* g = GridOf(grid_);
        return g ? QSize(g->view.cells_right, g->view.row_height) : QSize();
    }

private:
    HWND grid_;
};

// Cuts the caption string at each '|'. "Yes|No" gives two captions and "A||B" gives three with an
// empty one in the middle, which still gets its own button and id. An empty string gives no
// buttons at all.
void SplitButtons(Grid& g) {
    g.buttons.clear();
    if (g.button_texts.empty()) return;
    size_t start = 0;
    while (true) {
        size_t bar = g.button_texts.find('|', start);
        g.buttons.push_back(g.button_texts.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
}

// Does nothing until Create has made the button windows, so the Relayout calls that come before
// then pass through harmlessly.
void PlaceButtons(Grid& g) {
    if (g.button_windows.empty()) return;
    int32_t bw = 0, bh = 0;
    // The size asked for an empty caption plus the widest caption measured by FullLayout gives one
    // width shared by the whole set.
    wl_control_size(0, WL_BUTTON, 0, "", wl_default_bold_font(), &bw, &bh);
    bw += g.button_text_max;
    int32_t n = static_cast<int32_t>(g.button_windows.size());
    for (int32_t i = 0; i < n; ++i) {
        int32_t x, y;
        if (g.style & AL_TS_BUTTON_ROW) {
            // Adding one button width before dividing makes all gaps equal. With a client width of
            // 400, buttons of 80 and n = 3, spacing is 480 / 4 = 120 and the buttons start at 40,
            // 160 and 280, with 40 pixels between them and at both ends.
            int32_t spacing = (g.client_width + bw) / (n + 1);
            x = spacing * (i + 1) - bw / 2 - bw / 2;
            y = g.client_height - g.button_row_height / 2 - bh / 2;
        } else {
            // In the column form the buttons are centred in the strip at the right and stacked
            // down from the first cell row, 4 pixels apart.
            x = g.client_width - g.button_col_width / 2 - bw / 2;
            y = g.view.cells_top + i * (bh + 4);
        }
        g.button_windows[i]->setGeometry(x, y, bw, bh);
    }
}

void PlaceEditLine(Grid& g) {
    // The height matches the row_height + 4 that FullLayout adds to top_margin for an editable
    // grid, so change the two together. Starting at 38 and giving up 41 leaves 3 pixels free at
    // the right.
    if (g.edit) g.edit->setGeometry(38, 0, std::max(0, g.client_width - 41), g.view.row_height + 4);
}

}  // namespace

void Grid::Invalidate() {
    // update() queues a paint instead of painting at once, so several calls while handling one
    // message merge into a single repaint.
    if (hwnd) hwnd->update();
}

// ---- layout ----------------------------------------------------------------------------

void Grid::ReadFontMetrics() {
    // Row height, label width and the pixel scroll step all derive from these two numbers, so this
    // must run after a font change and before FullLayout.
    int32_t avg = 0, h = 0;
    wl_text_metrics(view.font, &avg, &h);
    view.char_avg = avg;
    view.char_height = h;
}

// Counts the whole columns that fit when column "from" stands at the left edge. columns[i].x is a
// running offset and entry cols holds the end of the last column. With cells from 40 to 200 and
// columns of 60, the right edges fall at 100, 160 and 220, so the answer is 2. It is never below
// 1, even when the first column is too wide.
int32_t Grid::CountColumnsForward(int32_t from) const {
    const auto& c = view.columns;
    if (style & AL_TS_PIXEL_SCROLL) {
        int32_t last = ColumnAt(hscroll_px + (view.cells_right - view.cells_left), true);
        if (last < 0) last = cols - 1;
        return std::max(1, last - from + 1);
    }
    int32_t n = 0;
    for (int32_t i = std::max(0, from); i < cols; ++i) {
        if (view.cells_left + c[i + 1].x - c[from].x > view.cells_right) break;
        ++n;
    }
    return std::max(1, n);
}

// The mirror of CountColumnsForward: how many columns fit when column "to" ends at the right edge.
// Callers subtract the result for the last column from cols to get the furthest useful left_col.
// With 10 columns of which the last 4 fit, that is 6.
int32_t Grid::CountColumnsBackward(int32_t to) const {
    const auto& c = view.columns;
    int32_t n = 0;
    for (int32_t i = std::min(to, cols - 1); i >= 0; --i) {
        if (view.cells_right - (c[to + 1].x - c[i].x) < view.cells_left) break;
        ++n;
    }
    return std::max(1, n);
}

// Turns the current cell edges into dcols and drows. Partly visible rows are not counted, but the
// + 1 lets the last row be one pixel short: a height of 99 with rows of 20 still gives 5.
void Grid::CountView() {
    view.dcols = std::min(CountColumnsForward(view.left_col), std::max(1, cols - view.left_col));
    int32_t fit = view.row_height > 0 ? (view.cells_bottom - view.cells_top + 1) / view.row_height : 0;
    view.drows = std::min(rows, std::max(0, fit));
}

// Works from the wanted dcols and drows to a client size, while Relayout goes the other way, from
// the client size to counts. It needs current font metrics and column entries, and it overwrites
// client_width or client_height just where width or height is 0, meaning "fit the content".
void Grid::FullLayout(bool newFont) {
    View& v = view;
    // Integer arithmetic adds two fifths of the character height as spacing: a height of 15 gives
    // rows of 21.
    v.row_height = v.char_height * 7 / 5;
    v.label_margin = 4;
    v.top_margin = 2;
    v.cell_margin_x = v.cell_margin_y = 2;
    if (!ReadOnly()) v.top_margin += v.row_height + 4;
    // A pixel width, when given, replaces the estimate from characters. With 8 label characters of
    // average width 6 the estimate is 4 + 9 * 6 = 58, one character being spare.
    int32_t left = row_label_chars ? v.label_margin + (label_pixels ? label_pixels : (row_label_chars + 1) * v.char_avg)
                                   : 4;
    // The row marks sit directly left of the cells. MouseDown finds them by measuring back from
    // cells_left, so this strip and that test belong together.
    if (RowMarkStyle()) left += kBox * 3 / 2;
    int32_t top = v.top_margin;
    if (header_lines && !RecordForm()) top += v.char_height * header_lines + v.char_height / 4;
    if (ColMarkStyle()) top += kBox * 6 / 5;
    // Rebuilds the running offsets from the stored widths. The loop includes entry cols, whose x
    // is then the total width, which scrolling and layout read as the end of the last column.
    if (newFont) {
        int32_t gap = (style & AL_TS_CHECKS) ? kBox * 5 / 2 : 0, x = 0;
        for (int32_t c = 0; c <= cols; ++c) {
            v.columns[c].x = x;
            x += v.columns[c].width + gap;
        }
    }
    longest_text = std::max(longest_text, row_label_chars);
    // left_col is used as an index just below, so it is brought into range first. The inner max
    // keeps the clamp bounds in order when there are no columns.
    v.left_col = std::clamp(v.left_col, 0, std::max(0, cols - 1));
    int32_t dcols = std::clamp(v.dcols, 1, std::max(1, cols - v.left_col));
    v.cells_left = left;
    v.cells_top = top;
    // The difference of two running offsets is the width of the columns between them, gaps
    // included, so no loop over widths is needed.
    v.cells_right = left + v.columns[std::min(cols, v.left_col + dcols)].x - v.columns[v.left_col].x;
    v.cells_bottom = top + v.row_height * v.drows;
    int32_t cw = v.cells_right, ch = v.cells_bottom;
    bool allCols = dcols >= cols, allRows = v.drows >= rows;
    // A small margin is added where the whole table fits in a fixed frame and that side has no
    // scroll bar asked for.
    if (!HasThickFrame(*this) && allCols && allRows) {
        if (!(style & AL_TS_VSCROLL)) cw += 4;
        if (!(style & AL_TS_HSCROLL)) ch += 4;
    }
    int32_t widest = 0, tallest = 0;
    for (const std::string& b : buttons) {
        int32_t w = 0, h = 0;
        TextSize(wl_default_bold_font(), b.c_str(), w, h);
        widest = std::max(widest, w);
        tallest = std::max(tallest, h);
    }
    button_text_max = widest;
    // Both sizes are reset because at most one strip exists: a row along the bottom or a column at
    // the right, depending on the style. Relayout subtracts both without asking which is in use.
    button_row_height = button_col_width = 0;
    if (!buttons.empty()) {
        if (style & AL_TS_BUTTON_ROW) button_row_height = 2 * tallest, ch += button_row_height;
        else button_col_width = widest + 34, cw += button_col_width;
    }
    if (!RecordForm()) {
        // The room for each bar follows the same conditions as Relayout and UpdateScrollBars. If
        // they came to differ, a window sized to its content would be a bar too small or too
        // large.
        if (HasThickFrame(*this) || (style & AL_TS_HSCROLL) || !allCols) ch += hscroll_height;
        if (HasThickFrame(*this) || (style & AL_TS_VSCROLL) || !allRows) cw += vscroll_width;
    }
    if (width == 0) client_width = cw;
    if (height == 0) client_height = ch;
}

// Applies the size found by FullLayout, which must run first. A nonzero width or height means the
// window keeps its present extent on that side.
void Grid::PlaceWindow() {
    int32_t w = width ? hwnd->width() : client_width;
    int32_t h = height ? hwnd->height() : client_height;
    hwnd->resize(w, h);
    // The block sets the very value it tests for, so a later call skips it and the position and
    // size are recorded once. WM_SETFONT can therefore zero width and height without this code
    // filling them in again.
    if (place_flags != 0x100) {
        x = hwnd->x(), y = hwnd->y();
        width = w, height = h;
        place_flags = 0x100;
    }
    // The size is read back because a widget's own minimum or maximum can make resize() settle on
    // something other than what was asked.
    client_width = hwnd->width();
    client_height = hwnd->height();
    Relayout();
    PlaceButtons(*this);
}

// Fits rows, columns and scroll bars into the present client size. A bar takes space that can push
// out a row or column and so call for the other bar, which is why the counts are taken more than
// once and in this order.
void Grid::Relayout() {
    View& v = view;
    bool thick = HasThickFrame(*this);
    v.cells_right = client_width - button_col_width + (thick ? 1 : 0);
    v.cells_bottom = client_height - button_row_height + (thick ? 1 : 0);
    // Remembers that the horizontal bar's height has already been taken off, so that the second
    // test below cannot subtract it twice.
    bool hbarCounted = false;
    v.dcols = CountColumnsForward(v.left_col);
    bool allCols = v.left_col == 0 && v.dcols >= cols;
    if (!RecordForm() && (thick || (style & AL_TS_HSCROLL) || !allCols)) {
        v.cells_bottom -= hscroll_height;
        hbarCounted = true;
    }
    CountView();
    // The vertical bar narrows the cells, which can make the horizontal bar necessary after all.
    // With cells from 10, five columns of 60 end at 310 and fit in 315; a bar 16 wide leaves 299,
    // four columns fit, and the other bar's height comes off too.
    if (!RecordForm() && (thick || (style & AL_TS_VSCROLL) || v.drows < rows)) {
        v.cells_right -= vscroll_width;
        v.dcols = CountColumnsForward(v.left_col);
        if (!(v.left_col == 0 && v.dcols >= cols) && !hbarCounted) v.cells_bottom -= hscroll_height;
    }
    CountView();
    // When the view reaches the last column, left_col is pulled back so the columns fill the area
    // instead of leaving a blank strip. With 10 columns, left_col 8 and room for 4, it becomes 6.
    if (cols > 0 && v.left_col + v.dcols >= cols) {
        v.dcols = std::min(cols, CountColumnsBackward(cols - 1));
        v.left_col = cols - v.dcols;
    }
    // The same rule for rows: after the window grows or rows go away, top_row moves up so the last
    // page stays full where there are enough rows.
    if (v.top_row + v.drows > rows) v.top_row = std::max(0, rows - v.drows);
    if (callback) PlaceEditLine(*this);
    if (list) list->setGeometry(0, v.cells_top, std::max(0, v.cells_right), std::max(0, v.cells_bottom - v.cells_top));
    PlaceButtons(*this);
    // This comes last because the bars take their place, range and position from the edges and
    // counts settled above.
    UpdateScrollBars();
}

// Finds the first column from left_col whose right edge lies beyond px, so a point further left
// also gives left_col. With "all" false the search stops at the last column in view. A check box
// gap belongs to the column before it. The result is -1 when px lies past the last column
// searched.
int32_t Grid::ColumnAt(int32_t px, bool all) const {
    const auto& c = view.columns;
    int32_t last = all ? cols : std::min(cols, view.left_col + view.dcols);
    for (int32_t i = view.left_col; i < last; ++i) {
        int32_t right = (style & AL_TS_PIXEL_SCROLL) ? c[i + 1].x + view.cells_left - hscroll_px
                                                     : c[i + 1].x + view.cells_left - c[view.left_col].x;
        if (right > px) return i;
    }
    return -1;
}

int32_t Grid::RowAt(int32_t py) const {
    if (view.row_height <= 0) return -1;
    // Clamping makes a pointer above the cells give the top row and one below give the last row in
    // view, which drags rely on. The inner max keeps the bounds in order when the area is very
    // small.
    py = std::clamp(py, view.cells_top + 1, std::max(view.cells_top + 1, view.cells_bottom - 2));
    // With cells_top 40, rows of 20 and top_row 3, a y of 85 gives 45 / 20 = 2, plus 3, so row 5.
    // A result past the last row is reported as -1.
    int32_t r = (py - view.cells_top) / view.row_height + view.top_row;
    return r > LastRow() ? -1 : r;
}

// Derives the range and position of both bars from the view and copies them to the controls. The
// numbers are kept in the grid as well, so they are right even before the controls exist.
void Grid::UpdateScrollBars() {
    View& v = view;
    bool thick = HasThickFrame(*this);
    hbar_shown = !RecordForm() && (thick || (style & AL_TS_HSCROLL) || v.dcols < cols);
    vbar_shown = !RecordForm() && (thick || (style & AL_TS_VSCROLL) || v.drows < rows);
    vbar_max = std::max(0, rows - v.drows);
    vbar_pos = v.top_row;
    // The horizontal bar counts pixels in this style and whole columns otherwise, and Scroll reads
    // the position in the same unit.
    if (style & AL_TS_PIXEL_SCROLL) {
        hbar_max = cols > 0 ? std::max(0, v.columns[cols].x - (v.cells_right - v.cells_left)) : 0;
        hbar_pos = hbar_max ? hscroll_px : 0;
    } else {
        hbar_max = cols > 0 ? std::max(0, cols - CountColumnsBackward(cols - 1)) : 0;
        hbar_pos = v.left_col;
    }
    if (auto* b = qobject_cast<QScrollBar*>(hbar)) {
        b->setVisible(hbar_shown);
        b->setGeometry(v.cells_left, v.cells_bottom, std::max(0, v.cells_right - v.cells_left), hscroll_height);
        // The range must be set before the value, since Qt limits a value to the current range.
        // Setting it from code raises no actionTriggered, the signal Create listens to, so Scroll
        // is not entered again.
        b->setRange(0, hbar_max);
        b->setValue(hbar_pos);
        b->setEnabled(hbar_max > 0);
    }
    if (auto* b = qobject_cast<QScrollBar*>(vbar)) {
        b->setVisible(vbar_shown);
        b->setGeometry(v.cells_right, v.cells_top, vscroll_width, std::max(0, v.cells_bottom - v.cells_top));
        b->setRange(0, vbar_max);
        b->setValue(vbar_pos);
        b->setEnabled(vbar_max > 0);
    }
}

// Codes 0 and 1 step back and forward, 2 and 3 page back and forward, and 4 and 5 go to pos. Both
// the scroll messages and the Qt scroll bars arrive here with these codes, and an unknown code
// moves nothing.
void Grid::Scroll(bool vertical, int32_t code, int32_t pos) {
    View& v = view;
    int32_t oldTop = v.top_row, oldLeft = v.left_col, oldPx = hscroll_px;
    if (vertical) {
        int32_t maxTop = std::max(0, rows - v.drows);
        switch (code) {
        case 0: if (v.top_row > 0) --v.top_row; break;
        case 1: if (v.top_row < maxTop) ++v.top_row; break;
        case 2: v.top_row = std::max(0, v.top_row - v.drows); break;
        case 3: v.top_row = std::min(maxTop, v.top_row + v.drows); break;
        case 4:
        case 5: v.top_row = std::clamp(pos, 0, maxTop); break;
        default: break;
        }
    } else if (style & AL_TS_PIXEL_SCROLL) {
        int32_t area = v.cells_right - v.cells_left;
        int32_t maxPx = cols > 0 ? std::max(0, v.columns[cols].x - area) : 0;
        switch (code) {
        case 0: hscroll_px -= v.char_avg; break;
        case 1: hscroll_px += v.char_avg; break;
        case 2: hscroll_px -= area; break;
        case 3: hscroll_px += area; break;
        case 4:
        case 5: hscroll_px = pos; break;
        default: break;
        }
        // The cases above add and subtract freely; this single clamp brings each result back into
        // range.
        hscroll_px = std::clamp(hscroll_px, 0, maxPx);
        int32_t c = ColumnAt(v.cells_left, true);
        // left_col becomes the first column with some part still to the right of the scroll
        // offset. With columns of 60 and an offset of 130, the right edges are 60, 120 and 180, so
        // it is column 2, showing its last 50 pixels.
        for (int32_t i = 0; i < cols; ++i)
            if (v.columns[i + 1].x > hscroll_px) {
                c = i;
                break;
            }
        v.left_col = std::max(0, c);
        v.dcols = CountColumnsForward(v.left_col);
    } else {
        int32_t maxLeft = cols > 0 ? std::max(0, cols - CountColumnsBackward(cols - 1)) : 0;
        switch (code) {
        case 0: if (v.left_col > 0) --v.left_col; break;
        case 1: if (v.left_col < maxLeft) ++v.left_col; break;
        case 2:
            // Pages by the number of columns that fit before the present first one, so with
            // columns of unequal width none is skipped. The test for left_col > 0 keeps a negative
            // column out of the count.
            if (v.left_col > 0) v.left_col = std::max(0, v.left_col - CountColumnsBackward(v.left_col - 1));
            break;
        case 3: v.left_col = std::min(maxLeft, v.left_col + v.dcols); break;
        case 4:
        case 5: v.left_col = std::clamp(pos, 0, maxLeft); break;
        default: break;
        }
        v.dcols = CountColumnsForward(v.left_col);
    }
    // Runs even when nothing moved, and before the comparison below, so that widths follow the
    // text now in view.
    if (style & AL_TS_FIT_COLUMNS) FitColumns();
    if (v.top_row != oldTop || v.left_col != oldLeft || hscroll_px != oldPx) {
        repaint_cells = true;
        UpdateScrollBars();
        Invalidate();
    }
}

// Sets column widths from the cell texts in the visible rows and from the header lines, so they
// change while scrolling. It starts at left_col and stops once the area is filled; columns further
// left keep their widths and offsets.
void Grid::FitColumns() {
    View& v = view;
    int32_t area = v.cells_right - v.cells_left;
    // The first column may be partly scrolled out, and that hidden part does not use up visible
    // room. With the column at 120 and an offset of 130, the area to fill grows by 10.
    if (style & AL_TS_PIXEL_SCROLL) area += hscroll_px - v.columns[v.left_col].x;
    int32_t gap = (style & AL_TS_CHECKS) ? kBox * 5 / 2 : 0;
    int32_t used = 0, n = 0;
    for (int32_t c = v.left_col; c < cols && used < area; ++c) {
        int32_t widest = 0;
        for (int32_t r = v.top_row; r < std::min(rows, v.top_row + v.drows); ++r) {
            int32_t w = 0, h = 0;
            TextSize(v.font, StoredText(r, c).c_str(), w, h);
            widest = std::max(widest, w);
        }
        for (int32_t l = 0; l < header_lines; ++l) {
            int32_t w = 0, h = 0;
            TextSize(v.font, HeaderText(l, c).c_str(), w, h);
            widest = std::max(widest, w);
        }
        // A column with no text in view or in its header shrinks to width 0; otherwise one average
        // character is added as spacing.
        v.columns[c].width = widest ? widest + v.char_avg : 0;
        v.columns[c + 1].x = v.columns[c].x + v.columns[c].width + gap;
        used += v.columns[c].width + gap;
        ++n;
    }
    // Columns past the filled area keep their widths but must move along with the ones before
    // them. The last step also renews entry cols, the total width.
    for (int32_t c = v.left_col + n; c < cols; ++c) v.columns[c + 1].x = v.columns[c].x + v.columns[c].width + gap;
    v.dcols = std::max(1, n);
    UpdateScrollBars();
}

// ---- keys ----------------------------------------------------------------------------------

void Grid::Tab(bool shift) {
    // Moves between five focus areas: 0 the cells, 1 the column marks, 2 the row marks, 3 the
    // buttons, and 4 for leaving the grid. Create decides which of them are on.
    View& v = view;
    bool any = tab_area_on[1] || tab_area_on[2] || tab_area_on[3] || tab_area_on[4];
    if (tab_single || !any) return;
    int32_t area = v.focus_area;
    int32_t nb = static_cast<int32_t>(button_windows.size());
    // In the buttons, Tab first walks the buttons (bounded: the area is left past either end).
    if (area == 3 && nb > 0) {
        // Tab goes towards lower button numbers and Shift+Tab towards higher ones. This agrees
        // with case 3 below, where Tab enters at the last button and Shift+Tab at the first.
        int32_t next = button_focus + (shift ? 1 : -1);
        if (next >= 0 && next < nb) {
            button_focus = next;
            button_windows[next]->setFocus();
            return;
        }
    }
    do {
        // Adding 4 modulo 5 is one step back, so Tab from the cells tries 4, 3, 2, 1 and then 0,
        // while Shift+Tab counts upward. The loop ends because the test at the top ensured that at
        // least one of the areas 1 to 4 is on.
        area = shift ? (area + 1) % 5 : (area + 4) % 5;
    } while (!tab_area_on[area]);
    if (area == v.focus_area) return;
    // Going from the cells to marks or buttons commits the edited text and then empties and
    // disables the edit line, so typing cannot reach a cell. Area 4 is excluded: leaving the grid
    // keeps the edit line as it is.
    if (v.focus_area == 0 && area != 0 && area != 4) {
        Commit(true);
        if (edit) {
            if (auto* e = qobject_cast<QLineEdit*>(edit)) e->clear();
            edit->setEnabled(false);
        }
        typing = 0;
        hwnd->setFocus();
    }
    v.focus_area = area;
    switch (area) {
    case 0: LoadEditor(); break;
    case 1:
        // The mark cursor starts at the column where the accepted selection ends, and row marks do
        // likewise with the row.
        v.cursor_col = v.prev.end_col;
        ScrollIntoView(v.top_row, v.cursor_col);
        break;
    case 2:
        v.cursor_row = v.prev.end_row;
        ScrollIntoView(v.cursor_row, v.left_col);
        break;
    case 3:
        button_focus = shift ? 0 : nb - 1;
        if (nb > 0) button_windows[button_focus]->setFocus();
        break;
    case 4:
        // Area 4 is never kept as a state. Going back to 0 lets WM_SETFOCUS hand the focus to the
        // edit line when the user returns.
        v.focus_area = 0;
        wl_move_focus(owner, hwnd, shift ? 0 : 1);
        break;
    default: break;
    }
    Invalidate();
}

// Takes control characters (1, 3, 22 and 24 are Ctrl+A, C, V and X) as well as the virtual key
// codes passed on by KeyDown. Where the key acts depends on focus_area: in areas 1 and 2 it moves
// over marks, in area 0 it moves the selection.
void Grid::KeyChar(int32_t code, bool shift) {
    View& v = view;
    switch (code) {
    case 1: SelectAll(); return;
    case 3: Copy(); return;
    case 22: Paste(); return;
    case 24: Cut(); return;
    case 9: Tab(shift); return;
    case 27:
        if (v.focus_area == 0) {
            typing = 0;
            LoadEditor();
        }
        return;
    case 32:
        if (v.focus_area == 1) {
            // Bit 0x04 says the mark can be operated and bit 0x08 that it is set. In the
            // single-mark style the space bar can set a mark but not clear it, and row marks
            // follow the same rule.
            if (uint8_t* m = ColMark(v.cursor_col); m && (*m & 0x04))
                SetColMark(v.cursor_col, (style & AL_TS_COL_MARK_ONE) ? true : !(*m & 0x08), true);
        } else if (v.focus_area == 2) {
            if (uint8_t* m = RowMark(v.cursor_row); m && (*m & 0x04))
                SetRowMark(v.cursor_row, (style & AL_TS_ROW_MARK_ONE) ? true : !(*m & 0x08), true);
        }
        return;
    case 113:
        if (ReadOnly()) return;
        // F2 switches between typing inside the text, with the caret at the end, and having the
        // whole text selected so that the next character replaces it.
        typing = !typing;
        if (auto* e = qobject_cast<QLineEdit*>(edit)) {
            if (typing) e->end(false);
            else e->selectAll();
        }
        Commit(true);
        return;
    default: break;
    }
    // Beyond this point come Enter and the block from Page Up (33) to the down arrow (40).
    if (code != 13 && (code < 33 || code > 40)) return;
    int32_t lastRow = LastRow(), lastCol = LastCol();
    if (v.focus_area == 1) {
        // Arrow keys wrap round at both ends here and in the row marks, unlike in the cells.
        if (code == 37) v.cursor_col = v.cursor_col > 0 ? v.cursor_col - 1 : lastCol;
        else if (code == 39) v.cursor_col = v.cursor_col < lastCol ? v.cursor_col + 1 : 0;
        else if (code == 35) v.cursor_col = lastCol;
        else if (code == 36) v.cursor_col = 0;
        else return;
        ScrollIntoView(v.top_row, v.cursor_col);
        Invalidate();
        return;
    }
    if (v.focus_area == 2) {
        if (code == 38) v.cursor_row = v.cursor_row > 0 ? v.cursor_row - 1 : lastRow;
        else if (code == 40) v.cursor_row = v.cursor_row < lastRow ? v.cursor_row + 1 : 0;
        else if (code == 35) v.cursor_row = lastRow;
        else return;
        ScrollIntoView(v.cursor_row, v.left_col);
        Invalidate();
        return;
    }
    if (v.focus_area != 0 || rows <= 0) return;
    // The references choose what the cases below move: with Shift the end of the selection,
    // otherwise the anchor. Without Shift the end is then set equal to the anchor, so the
    // selection becomes a single cell.
    int32_t& row = shift ? v.end_row : v.anchor_row;
    int32_t& col = shift ? v.end_col : v.anchor_col;
    switch (code) {
    case 13: {
        if (!ReadOnly()) typing = 0;
        int32_t r = v.anchor_row, c = v.anchor_col;
        const int32_t startR = r, startC = c;
        bool inserted = false;
        // Enter steps to the next cell, down or across by style, and passes over cells that have
        // flag 0x02. Coming back to the starting cell ends the search, so a grid full of such
        // cells cannot loop forever.
        do {
            if (style & AL_TS_ENTER_DOWN) {
                if (++r > lastRow) {
                    r = 0;
                    if (++c > lastCol) c = 0;
                }
            } else if (++c > lastCol) {
                c = 0;
                // In this style, Enter past the last column inserts a row directly below. The loop
                // ends there without testing the flags, and lastRow is read again because the
                // count may have changed.
                if (style & AL_TS_ENTER_INSERTS) {
                    ++r;
                    InsertRow(r);
                    inserted = true;
                    lastRow = LastRow();
                    break;
                }
                if (++r > lastRow) r = 0;
            }
            const uint8_t* f = CellFlags(r, c);
            if (!f || !(*f & 0x02)) break;
        } while (!(r == startR && c == startC));
        v.anchor_row = r;
        if (!inserted) v.anchor_col = c;
        break;
    }
    case 33: row = shift ? row - v.drows : std::max(0, row - v.drows); break;
    case 34: row = shift ? row + v.drows : std::min(lastRow, row + v.drows); break;
    case 35:
        // The first End goes to the last column and another one to the last row. Home does the
        // same towards column 0 and row 0.
        if (col != lastCol) col = lastCol;
        else row = lastRow;
        break;
    case 36:
        if (col != 0) col = 0;
        else row = 0;
        break;
    case 37: --col; break;
    case 38: --row; break;
    case 39: ++col; break;
    case 40: ++row; break;
    // Arrow steps are not limited here and can leave the table by one, so MakeSelectionValid has
    // to run before the editor is loaded for the new cell.
    default: break;
    }
    if (!shift) {
        v.end_row = v.anchor_row;
        v.end_col = v.anchor_col;
    }
    // prev holds the last accepted view state. If Commit refuses, it is copied back and the move
    // is undone; otherwise the new state becomes prev. The casts copy the ViewWords part alone and
    // leave fonts, columns and pixel edges untouched.
    if (Commit(false)) {
        MakeSelectionValid();
        if (v.anchor_row != v.prev.anchor_row || v.anchor_col != v.prev.anchor_col) typing = 0;
        if (list) SelectListRange();
        LoadEditor();
        v.prev = static_cast<ViewWords&>(v);
        repaint_all = true;
        Invalidate();
    } else {
        static_cast<ViewWords&>(v) = v.prev;
    }
}

void Grid::KeyDown(int32_t key, bool ctrl) {
    if (ctrl && key == 'C') return Copy();
    if (ctrl && key == 'V') return Paste();
    if (ctrl && key == 'X') return Cut();
    if (ctrl && key == 'A') return SelectAll();
    // Tab, Enter, Esc, the movement keys and F2 go through the same code as characters.
    if (key == 9 || key == 13 || key == 27 || (key >= 33 && key <= 40) || key == 113) KeyChar(key, ShiftDown());
}

// ---- mouse -----------------------------------------------------------------------------------

void Grid::MouseDown(int32_t px, int32_t py, bool shift) {
    // Sorts a press by position: row labels, headers or cells. Each can begin a selection drag or
    // a press on a mark or check box. A mark press changes nothing yet and is decided in MouseUp.
    View& v = view;
    MouseState& m = Mouse();
    m.x = px, m.y = py;
    mouse_down = 1;
    if (RecordForm() || rows <= 0 || px < v.label_margin || py < v.top_margin) return;
    // Copies just the ViewWords part, which is enough to tell later whether the press changed the
    // selection.
    ViewWords before = v;
    bool selection = false;
    if (px < v.cells_left && py >= v.cells_top && py < v.cells_bottom) {
        int32_t r = RowAt(py);
        if (r < 0 || r >= v.top_row + v.drows) return;
        if (RowMarkStyle() && px > v.cells_left - (kBox * 5 / 4 + 2)) {
            uint8_t* mk = RowMark(r);
            if (!mk || !(*mk & 0x04)) return;
            press_active = 1;
            // Bit 0 of press_state is the present on/off state and bit 1 says the pointer is
            // inside the pressed box. A set mark therefore starts as 3 and an unset one as 2.
            press_state = (*mk & 0x08) ? 3 : 2;
            // A column of -1 tells MouseUp that a row mark was pressed. A row of -1 means a column
            // mark, and two real indices mean a cell's check box.
            mark_row = r, mark_col = -1;
            int32_t top = v.cells_top + (r - v.top_row) * v.row_height;
            press_rect[0] = v.label_margin, press_rect[1] = top, press_rect[2] = v.cells_left,
            press_rect[3] = top + v.row_height;
            Invalidate();
            return;
        }
        m.row_drag = true;
        v.anchor_row = r, v.anchor_col = 0, v.end_row = r, v.end_col = LastCol();
        v.focus_area = 0;
        selection = true;
    } else if (py < v.cells_top && px >= v.cells_left) {
        int32_t c = ColumnAt(std::min(px, v.cells_right - 2), false);
        if (c < 0) return;
        // Headers and column marks share the area above the cells. Only the lowest strip, kBox + 6
        // pixels high, belongs to the marks; a press above it selects the column.
        if (!ColMarkStyle() || py < v.cells_top - kBox - 6) {
            m.col_drag = true;
            v.anchor_row = 0, v.anchor_col = c, v.end_row = LastRow(), v.end_col = c;
            v.focus_area = 0;
            selection = true;
        } else {
            uint8_t* mk = ColMark(c);
            if (!mk || !(*mk & 0x04)) return;
            press_active = 1;
            press_state = (*mk & 0x08) ? 3 : 2;
            mark_row = -1, mark_col = c;
            int32_t left = v.cells_left + v.columns[c].x - v.columns[v.left_col].x;
            press_rect[0] = left, press_rect[1] = v.top_margin,
            press_rect[2] = left + v.columns[c + 1].x - v.columns[c].x, press_rect[3] = v.cells_top;
            Invalidate();
            return;
        }
    } else if (px >= v.cells_left && py >= v.cells_top) {
        int32_t c = ColumnAt(std::clamp(px, v.cells_left, v.cells_right - 2), true);
        int32_t r = RowAt(py);
        if (c < 0 || r < 0) return;
        int32_t colLeft = v.cells_left + v.columns[c].x - v.columns[v.left_col].x;
        // The check box lies in the gap between a column's width and the start of the next column,
        // so a press past the text width is a press on the box and does not move the selection.
        if ((style & AL_TS_CHECKS) && px > colLeft + v.columns[c].width && c < v.left_col + v.dcols) {
            uint8_t* f = CellFlags(r, c);
            press_active = 1;
            press_state = (*f & 1) + 2;
            mark_row = r, mark_col = c;
            int32_t top = v.cells_top + (r - v.top_row) * v.row_height;
            press_rect[0] = colLeft, press_rect[1] = top, press_rect[2] = colLeft + v.columns[c + 1].x - v.columns[c].x,
            press_rect[3] = top + v.row_height;
            Invalidate();
            return;
        }
        v.focus_area = 0;
        v.end_row = r, v.end_col = c;
        // With Shift the anchor stays put and the selection stretches from it to the pressed cell.
        if (!shift) v.anchor_row = r, v.anchor_col = c;
        m.cell_drag = true;
        selection = true;
    } else {
        return;
    }
    if (selection) {
        if (v.anchor_row != before.anchor_row || v.anchor_col != before.anchor_col) typing = 0;
        if (!(static_cast<ViewWords&>(v) == before)) {
            // The cell being edited is committed before the editor moves on. When that is refused,
            // the selection goes back to the last accepted one.
            if (Commit(false)) {
                LoadEditor();
                v.prev = static_cast<ViewWords&>(v);
            } else {
                static_cast<ViewWords&>(v) = v.prev;
            }
            repaint_all = true;
            Invalidate();
        }
        m.cell_drag = true;
    }
}

// While a mark is pressed this tracks whether the pointer is over it; during a drag it extends the
// selection and scrolls. Timer calls it too, with the stored position.
void Grid::MouseMove(int32_t px, int32_t py) {
    View& v = view;
    MouseState& m = Mouse();
    if (!m.replaying) m.x = px, m.y = py;
    if (!mouse_down) return;
    if (press_active) {
        bool inside = px >= press_rect[0] && px < press_rect[2] && py >= press_rect[1] && py < press_rect[3];
        // Keeps the on/off bit and recomputes the inside bit: a state of 3 becomes 1 when the
        // pointer leaves the box and 3 again when it returns.
        int32_t want = (press_state & 1) + (inside ? 2 : 0);
        if (want != press_state) {
            press_state = want;
            Invalidate();
        }
        return;
    }
    if (!(m.cell_drag || m.row_drag || m.col_drag)) return;
    ViewWords before = v;
    int32_t lastRow = LastRow(), lastCol = LastCol();
    auto rowUnder = [&](int32_t y) {
        // Below the cells the answer is the row just under the view, limited to the last row, so a
        // downward drag can reach rows not yet shown.
        if (y >= v.cells_bottom - 1) return std::min(lastRow, v.top_row + v.drows);
        int32_t r = RowAt(y);
        return r < 0 ? lastRow : r;
    };
    auto colUnder = [&](int32_t x) {
        int32_t c = ColumnAt(std::clamp(x, v.cells_left, v.cells_right - 2), true);
        return c < 0 ? lastCol : c;
    };
    if (m.row_drag) v.end_row = rowUnder(py), v.end_col = lastCol;
    else if (m.col_drag) v.end_row = lastRow, v.end_col = colUnder(px);
    else v.end_row = rowUnder(py), v.end_col = colUnder(px);
    if (m.cell_drag || m.col_drag) {
        // One call scrolls by at most one column, and the block below by one row. Holding the
        // pointer outside keeps scrolling because Timer repeats the call.
        if (px < v.cells_left && v.left_col > 0) {
            --v.left_col;
            v.end_col = std::max(0, v.left_col);
        } else if (px > v.cells_right && v.left_col + v.dcols < cols) {
            ++v.left_col;
            v.end_col = std::min(lastCol, v.left_col + v.dcols);
        }
    }
    if (m.cell_drag || m.row_drag) {
        if (py < v.cells_top && v.top_row > 0) {
            --v.top_row;
            v.end_row = v.top_row;
        } else if (py > v.cells_bottom - 2 && v.top_row + v.drows < rows) {
            ++v.top_row;
            v.end_row = std::min(lastRow, v.top_row + v.drows - 1);
        }
    }
    // The inner max keeps the clamp bounds in order even if the last index is negative, as
    // std::clamp requires.
    v.end_row = std::clamp(v.end_row, 0, std::max(0, lastRow));
    v.end_col = std::clamp(v.end_col, 0, std::max(0, lastCol));
    if (!(static_cast<ViewWords&>(v) == before)) {
        v.dcols = CountColumnsForward(v.left_col);
        // There is no Commit during a drag; each step is taken over as the accepted state at once.
        v.prev = static_cast<ViewWords&>(v);
        repaint_all = true;
        UpdateScrollBars();
        Invalidate();
    }
}

// Finishes a mark or check box press, which counts only if the button is released inside the box,
// and ends the drag modes.
void Grid::MouseUp(int32_t px, int32_t py) {
    MouseState& m = Mouse();
    mouse_down = 0;
    if (press_active) {
        press_active = 0;
        press_state -= 2;
        bool inside = px >= press_rect[0] && px < press_rect[2] && py >= press_rect[1] && py < press_rect[3];
        if (inside) {
            // The subtraction above leaves bit 0 as it was. A set mark pressed as 3 is now 1, so
            // "on" is false and it will be cleared; an unset one goes from 2 to 0 and will be set.
            bool on = !(press_state & 1);
            if (mark_col < 0 && mark_row >= 0) {
                // With single marks a click on the set mark sets it again instead of leaving none,
                // and the column case does the same.
                if (!on && (style & AL_TS_ROW_MARK_ONE)) on = true;
                SetRowMark(mark_row, on, true);
            } else if (mark_row < 0 && mark_col >= 0) {
                if (!on && (style & AL_TS_COL_MARK_ONE)) on = true;
                SetColMark(mark_col, on, true);
            } else if (uint8_t* f = CellFlags(mark_row, mark_col)) {
                int32_t state = on ? 1 : 0;
                std::string text;
                if (auto* e = qobject_cast<QLineEdit*>(edit)) text = e->text().toStdString();
                // The callback gets the address of state and can change it. The cell's bit is
                // stored afterwards from whatever value is left there.
                Notify(2, mark_row, mark_col, text.c_str(), nullptr, &state);
                *f = static_cast<uint8_t>(state ? (*f | 1) : (*f & ~1));
            }
        }
        Invalidate();
    }
    m.cell_drag = m.row_drag = m.col_drag = false;
}

// Qt reports no movement while the pointer rests outside the cells, so the last position is
// replayed at each tick and the drag goes on scrolling. The replaying flag stops MouseMove from
// storing that position again.
void Grid::Timer() {
    MouseState& m = Mouse();
    if (!(m.cell_drag || m.row_drag || m.col_drag)) return;
    const View& v = view;
    if (m.x < v.cells_left || m.x > v.cells_right || m.y < v.cells_top || m.y > v.cells_bottom - 2) {
        m.replaying = true;
        MouseMove(m.x, m.y);
        m.replaying = false;
    }
}

// ---- creation and messages ----------------------------------------------------------------------

void Create(Grid& g) {
    // The order matters here: font and captions come before measuring, storage before layout, and
    // layout before the child controls. These are created with dummy sizes and put in place
    // afterwards.
    HWND w = g.hwnd;
    GridMade(w);
    g.committing = 0;
    g.view.top_row = g.view.left_col = g.view.focus_area = 0;
    g.single_row_mark = g.single_col_mark = -1;
    g.enabled = (g.window_style & WS_DISABLED) ? 0 : 1;
    g.button_focus = -1;
    g.view.font = g.given_font ? g.given_font : GridFont();
    SplitButtons(g);
    g.ReadFontMetrics();
    // This notification goes out before the storage is built and before any child control exists.
    g.Notify(10);
    g.BuildStorage();
    // The scroll bars (ids 256 and 257).
    WL_CONTROL_DESC bar{};
    bar.kind = WL_SCROLLBAR;
    bar.id = 256;
    bar.width = bar.height = 16;
    bar.place_flags = WL_PL_SIZE_ONLY;
    g.hbar = wl_create_control(w, &bar);
    bar.id = 257;
    bar.style = SBS_VERT;
    g.vbar = wl_create_control(w, &bar);
    for (HWND b : {g.hbar, g.vbar}) {
        if (auto* sb = qobject_cast<QScrollBar*>(b)) {
            bool vertical = b == g.vbar;
            // The handlers capture the window handle rather than the grid, which WM_DESTROY
            // deletes. Looking it up on each signal lets a late one end quietly.
            QObject::connect(sb, &QScrollBar::actionTriggered, sb, [w, sb, vertical](int action) {
                Grid* grid = GridOf(w);
                if (!grid) return;
                int code = action == QAbstractSlider::SliderSingleStepSub   ? 0
                           : action == QAbstractSlider::SliderSingleStepAdd ? 1
                           : action == QAbstractSlider::SliderPageStepSub   ? 2
                           : action == QAbstractSlider::SliderPageStepAdd   ? 3
                                                                            : 5;
                // When this signal arrives the slider position already includes the action though
                // the value does not, so code 5, used for dragging, reads the slider position.
                grid->Scroll(vertical, code, sb->sliderPosition());
            });
        }
    }
    g.FullLayout(false);
    g.PlaceWindow();
    for (size_t i = 0; i < g.buttons.size(); ++i) {
        WL_CONTROL_DESC b{};
        b.kind = WL_BUTTON;
        // Ids run on from nid_base in caption order, and WM_COMMAND recognises the buttons by that
        // range.
        b.id = static_cast<uint16_t>(g.nid_base + static_cast<int32_t>(i));
        b.text = g.buttons[i].c_str();
        b.width = b.height = 10;
        b.place_flags = WL_PL_SIZE_ONLY;
        b.font = wl_default_bold_font();
        if (HWND h = wl_create_control(w, &b)) {
            g.button_windows.push_back(h);
            int32_t id = b.id;
            if (auto* pb = qobject_cast<QPushButton*>(h))
                QObject::connect(pb, &QPushButton::clicked, pb, [w, id]() {
                    // A click is first sent to the grid itself, whose WM_COMMAND handling passes
                    // it to the owner with the grid's handle added.
                    if (wl_is_window(w)) wl_send_message(w, WM_COMMAND, static_cast<WPARAM>(id), 0);
                });
        }
    }
    g.buttons_made = true;
    PlaceButtons(g);
    if (!g.ReadOnly()) {
        WL_CONTROL_DESC e{};
        e.kind = WL_EDIT;
        e.id = 0x3000;
        e.style = 0x10800080;
        e.width = e.height = 10;
        e.place_flags = WL_PL_SIZE_ONLY;
        e.font = g.view.font;
        g.edit = wl_create_control(w, &e);
        if (g.edit) {
            SubclassEdit(g);
            // With no rows there is no cell to edit, so the edit line starts disabled.
            g.edit->setEnabled(g.rows > 0);
            PlaceEditLine(g);
        }
    }
    if (g.RecordForm()) {
        for (int32_t c = 0; c < g.cols; ++c) {
            int32_t tw = 0, th = 0;
            TextSize(g.view.font, g.HeaderText(0, c).c_str(), tw, th);
            // The widest header decides the label width, so the value areas of all items line up.
            g.list_label_width = std::max(g.list_label_width, tw);
        }
        WL_CONTROL_DESC l{};
        l.kind = WL_LISTBOX;
        l.id = 0x3001;
        l.width = l.height = 10;
        l.place_flags = WL_PL_SIZE_ONLY;
        g.list = wl_create_control(w, &l);
        if (auto* lw = qobject_cast<QListWidget*>(g.list)) {
            lw->setSelectionMode(QAbstractItemView::ExtendedSelection);
            lw->setItemDelegate(new RecordItem(w, lw));
            // The items are empty because the delegate draws the text from the grid. Their number
            // must equal cols, as the item's row serves as the column index.
            for (int32_t c = 0; c < g.cols; ++c) lw->addItem(QString());
            // Selecting before the signal is connected keeps this first selection from calling
            // ListSelectionChanged.
            if (g.cols > 0) lw->item(0)->setSelected(true);
            QObject::connect(lw, &QListWidget::itemSelectionChanged, lw, [w]() {
                if (Grid* grid = GridOf(w)) grid->ListSelectionChanged();
            });
            QObject::connect(lw, &QListWidget::itemDoubleClicked, lw, [w]() {
                Grid* grid = GridOf(w);
                if (!grid || grid->rows <= 0) return;
                std::string t = grid->CellText(grid->view.anchor_row, grid->view.anchor_col);
                grid->Notify(19, grid->view.anchor_row, grid->view.anchor_col, t.c_str(), nullptr, nullptr, 0, 0);
            });
        }
        SubclassList(g);
        // The list did not exist during the earlier layout, so a further pass is needed to give it
        // its place.
        g.Relayout();
    }
    if (g.callback) {
        g.tab_area_on[0] = true;
        g.tab_area_on[1] = g.ColMarkStyle();
        g.tab_area_on[2] = g.RowMarkStyle();
        g.tab_area_on[3] = !g.buttons.empty();
        g.tab_area_on[4] = (g.window_style & (WS_CHILD | WS_TABSTOP)) != 0;
        // True when no area besides the cells is on, in which case Tab returns at once.
        g.tab_single = !(g.tab_area_on[1] || g.tab_area_on[2] || g.tab_area_on[3] || g.tab_area_on[4]);
    }
    g.CountView();
    g.enabling_edit = 1;
    g.LoadEditor();
    g.enabling_edit = 0;
    // The starting selection counts as accepted, so a first move that is refused has a state to go
    // back to.
    g.view.prev = static_cast<ViewWords&>(g.view);
    w->setFocus();
}

// Handles the grid's messages and leaves the rest to Message. "handled" starts as true and is
// cleared for WM_DESTROY; Message may set it for what it receives.
LRESULT WindowMessage(Grid& g, uint32_t message, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = true;
    switch (message) {
    case WM_DESTROY: {
        for (QObject* h : g.helpers) delete h;  // no filter or signal reaches the grid after this
        wl_kill_timer(g.hwnd, 1);
        // The callback hears of the end while the window still has its grid. Afterwards the record
        // is cleared and the grid deleted, so neither this function nor its caller may touch g
        // again.
        g.Notify(9);
        HWND w = g.hwnd;
        SetRecord<Grid>(w, nullptr);
        delete &g;
        handled = false;
        return 0;
    }
    case WM_CLOSE:
        if (g.style & AL_TS_POPUP) {
            g.closing = 1;
            // A popup closes without asking. A window that stands on its own first asks the
            // callback, where a nonzero answer keeps it open, and a plain child passes the request
            // to its owner. Setting closing beforehand makes the focus messages sent during
            // closing do nothing to the edit line.
            wl_close_window(g.hwnd);
        } else if ((g.window_style & WS_SYSMENU) || (g.wl_flags & WL_MDI_CHILD) || !(g.window_style & WS_CHILD)) {
            if (g.callback && g.Notify(18)) return 0;
            g.closing = 1;
            wl_close_window(g.hwnd);
        } else if (g.owner) {
            wl_send_message(g.owner, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_SIZE:
        // The mask keeps a large size from being taken as a negative number.
        g.client_width = Lo(lParam) & 0xFFFF;
        g.client_height = Hi(lParam) & 0xFFFF;
        // A size message can arrive before the storage is built, and Relayout would then index an
        // empty column array.
        if (!g.view.columns.empty()) g.Relayout();
        return 0;
    case WM_SETFOCUS:
        if (!g.closing && g.view.focus_area == 0 && g.CellEditable() && g.edit) {
            g.focus_moving = 1;
            g.edit->setFocus();
            g.focus_moving = 0;
        }
        g.Invalidate();
        return 0;
    case WM_KILLFOCUS: {
        if (g.closing) return 0;
        auto gaining = reinterpret_cast<HWND>(wParam);
        if (!gaining || (gaining != g.edit && gaining != g.list)) g.Invalidate();  // the marks as of prev
        ClosesOnFocusLoss(g, gaining);
        return 0;
    }
    case WM_PAINT:
        g.Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_SETFONT:
        g.view.font = reinterpret_cast<HFONT>(wParam);
        // Zero means "fit the content", so FullLayout computes a fresh size for the new font.
        // Metrics, layout and placing must follow in this order.
        g.width = g.height = 0;
        g.ReadFontMetrics();
        g.FullLayout(true);
        g.PlaceWindow();
        g.repaint_all = true;
        if (g.edit) g.edit->setFont(g.hwnd->font());
        g.Invalidate();
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        g.KeyDown(static_cast<int32_t>(wParam), ControlDown());
        return 0;
    case WM_CHAR:
        g.KeyChar(static_cast<int32_t>(wParam), ShiftDown());
        return 0;
    case WM_SYSCHAR:
        if (g.style & AL_TS_POPUP) {
            if (g.owner) wl_send_message(g.owner, WM_SYSCHAR, wParam, lParam);
            g.closing = 1;
            wl_close_window(g.hwnd);
        } else if (g.owner) {
            wl_send_message(g.owner, WM_SYSCHAR, wParam, lParam);
        }
        return 0;
    case WM_COMMAND: {
        int32_t id = static_cast<int32_t>(wParam & 0xFFFF);
        int32_t nb = static_cast<int32_t>(g.buttons.size());
        // Button ids go to the owner with the grid's handle, so it can tell which grid sent them.
        // Other ids, or a grid without an owner, go to Command.
        if (id >= g.nid_base && id < g.nid_base + nb && g.owner) {
            HWND self = g.hwnd;
            wl_send_message(g.owner, WM_COMMAND, wParam, reinterpret_cast<LPARAM>(self));
            return 0;
        }
        g.Command(id);
        return 0;
    }
    case WM_TIMER: g.Timer(); return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        g.Scroll(message == WM_VSCROLL, Lo(static_cast<LPARAM>(wParam)), Hi(static_cast<LPARAM>(wParam)));
        return 0;
    case WM_LBUTTONDOWN:
        g.MouseDown(Lo(lParam), Hi(lParam), ShiftDown());
        // The timer that keeps a drag scrolling runs at 100 ms and starts just when the press
        // began a drag. Releasing the button stops it in any case.
        if (Mouse().cell_drag || Mouse().row_drag || Mouse().col_drag) wl_set_timer(g.hwnd, 1, 100);
        return 0;
    case WM_MOUSEMOVE: g.MouseMove(Lo(lParam), Hi(lParam)); return 0;
    case WM_LBUTTONUP:
        g.MouseUp(Lo(lParam), Hi(lParam));
        wl_kill_timer(g.hwnd, 1);
        return 0;
    case WM_LBUTTONDBLCLK: {
        const View& v = g.view;
        int32_t px = Lo(lParam);
        if (px < v.cells_left || Hi(lParam) < v.cells_top || g.rows <= 0) return 0;
        int32_t s = (g.style & AL_TS_PIXEL_SCROLL) ? v.columns[v.left_col].x - g.hscroll_px : 0;
        // Estimates the clicked character from the average width. With x = 100, cells from 40, a
        // margin of 2, an average of 7 and the anchor in the first visible column, it is 58 / 7 =
        // 8. In pixel scrolling, s corrects for the hidden part of that column.
        int32_t pos = v.char_avg ? (px + v.columns[v.left_col].x - v.columns[v.anchor_col].x - v.cells_left -
                                    v.cell_margin_x - s) / v.char_avg
                                 : 0;
        std::string t = g.CellText(v.anchor_row, v.anchor_col);
        g.Notify(19, v.anchor_row, v.anchor_col, t.c_str(), nullptr, nullptr, 0, pos);
        return 0;
    }
    case WM_RBUTTONDOWN:
        // Pending text is committed before the menu opens, so its commands work on the stored
        // cell.
        g.Commit(true);
        g.Command(-1);  // the context menu
        return 0;
    case WM_CUT: g.Cut(); return 0;
    case WM_COPY: g.Copy(); return 0;
    case WM_PASTE: g.Paste(); return 0;
    case 1036:
        if (HWND f = wl_get_frame_parent(g.hwnd)) return wl_send_message(f, message, wParam, lParam);
        return 0;
    default: break;
    }
    return g.Message(message, wParam, lParam, handled);
}

}  // namespace al

// Gives an existing grid a new shape while its window, font and callback stay. It returns 0
// without a grid or a description, and 1 otherwise.
int32_t al_table_reset(HWND grid, const al_table_reset_desc* r) {
    al::Grid* g = al::GridOf(grid);
    if (!g || !r) return 0;
    g->view.drows = r->drows;
    g->view.dcols = r->dcols;
    g->rows = std::max(0, r->rows);
    g->cols = std::max(0, r->cols);
    g->char_width = r->char_width;
    g->col_pixels = r->col_pixels;
    g->header_lines = std::max(0, r->header_lines);
    g->row_label_chars = std::max(0, r->row_label_chars);
    g->col_chars.clear();
    g->head_chars.clear();
    g->col_widths.clear();
    // Each array that is given must hold at least one entry per column. The entries are copied,
    // and a null pointer leaves the list empty.
    if (r->col_chars) g->col_chars.assign(r->col_chars, r->col_chars + g->cols);
    if (r->head_chars) g->head_chars.assign(r->head_chars, r->head_chars + g->cols);
    if (r->col_widths) g->col_widths.assign(r->col_widths, r->col_widths + g->cols);
    g->key_col = r->key_col;
    g->row_bytes = r->row_bytes;
    g->next_fetch_row = 0;
    g->data_end = 0;
    // The scroll position is kept as far as the new shape allows: left_col 6 with 8 columns and 4
    // shown becomes 4. The outer max covers tables smaller than the view.
    g->view.left_col = std::max(0, std::min(g->view.left_col, g->cols - g->view.dcols));
    g->view.top_row = std::max(0, std::min(g->view.top_row, g->rows - g->view.drows));
    // Must follow the new counts and widths and come before FullLayout, which reads the column
    // entries built here.
    g->BuildStorage();
    int32_t oldW = g->client_width, oldH = g->client_height;
    g->width = (r->keep & 1) ? g->width : 0;
    g->height = (r->keep & 2) ? g->height : 0;
    g->FullLayout(false);
    // A kept width can itself be 0, in which case FullLayout has just replaced client_width. The
    // saved value is put back so the window really stays as wide as it was, and height works
    // alike.
    if (r->keep & 1) g->client_width = oldW;
    if (r->keep & 2) g->client_height = oldH;
    g->hwnd->resize(g->client_width, g->client_height);
    // Called directly because resizing a widget to the size it already has produces no size event,
    // and the new rows and columns need a layout all the same.
    g->Relayout();
    g->repaint_cells = true;
    g->Invalidate();
    return 1;
}
