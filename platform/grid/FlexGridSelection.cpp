// The flex grid's current cell and selected block, scrolling them into view,
// and the mouse and keys that move them.
#include "platform/grid/FlexGridInternal.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <cstdlib>

#include "platform/oleaut/RuntimeError.h"

namespace grid {

// ------------------------------------------------------------------ cursor and selection

int FlexGrid::Row() const { return d_->row; }
// The current cell is one corner of the selected block; RowSel and ColSel give the opposite one,
// which may lie above or to the left.
int FlexGrid::Col() const { return d_->col; }
int FlexGrid::RowSel() const { return d_->rowSel; }
int FlexGrid::ColSel() const { return d_->colSel; }

// Moving the current row also shrinks the block to the single new cell, because both ends are set
// alike.
void FlexGrid::setRow(int row) {
    checkRow(row);
    moveTo(row, d_->col, row, d_->col, false);
}

void FlexGrid::setCol(int col) {
    checkCol(col);
    moveTo(d_->row, col, d_->row, col, false);
}

// Moves only the far end of the block. The current cell stays, so moveTo raises SelChange but
// neither of the RowColChange events.
void FlexGrid::setRowSel(int row) {
    checkRow(row);
    moveTo(d_->row, d_->col, row, d_->colSel, false);
}

void FlexGrid::setColSel(int col) {
    checkCol(col);
    moveTo(d_->row, d_->col, d_->rowSel, col, false);
}

void FlexGrid::Select(int row, int col, int rowSel, int colSel) {
    // A negative end means the same as the start. This is filled in before the checks, so that
    // checkCell sees the real ends.
    if (rowSel < 0) rowSel = row;
    if (colSel < 0) colSel = col;
    checkCell(row, col);
    checkCell(rowSel, colSel);
    moveTo(row, col, rowSel, colSel, false);
}

// Puts the ends in order, so row1 <= row2 and col1 <= col2 whichever way the block was drawn. The
// selection mode plays no part here, unlike in inBlock.
void FlexGrid::GetSelection(int& row1, int& col1, int& row2, int& col2) const {
    row1 = std::min(d_->row, d_->rowSel);
    row2 = std::max(d_->row, d_->rowSel);
    col1 = std::min(d_->col, d_->colSel);
    col2 = std::max(d_->col, d_->colSel);
}

// The one place where the current cell and the block change. It does not check its arguments, so
// callers must pass cells that exist. Returns false only when a BeforeRowColChange handler
// cancels; a call that changes nothing returns true.
bool FlexGrid::moveTo(int row, int col, int rowSel, int colSel, bool byUser) {
    GridData& d = *d_;
    int oldRow = d.row, oldCol = d.col;
    bool cellMoves = row != oldRow || col != oldCol;
    // Only a move of the current cell can be cancelled; stretching the block from the same cell
    // skips this event. It comes before any field is written, so a cancel leaves the state
    // untouched.
    if (cellMoves) {
        bool cancel = false;
        emit BeforeRowColChange(oldRow, oldCol, row, col, cancel);
        if (cancel) return false;
    }
    // Setting the row to its present value while a block is selected moves no cell but still
    // shrinks the block, and so counts as a change of selection.
    bool selMoves = cellMoves || rowSel != d.rowSel || colSel != d.colSel;
    d.row = row;
    d.col = col;
    d.rowSel = rowSel;
    d.colSel = colSel;
    if (selMoves) selectionChanged_();
    (void)byUser;
    // Raised after the fields are written, so handlers read the new position; the old one is
    // passed along.
    if (cellMoves) emit AfterRowColChange(oldRow, oldCol, row, col);
    if (selMoves) emit SelChange();
    return true;
}

// Repaints the scrollable cells only, which is enough because paintCell never highlights a
// heading. With redraw off the change is just noted in pending.
void FlexGrid::selectionChanged_() {
    if (!d_->redraw) {
        d_->pending = true;
        return;
    }
    viewport()->update();
}

int FlexGrid::SelectionMode() const { return d_->selMode; }
// The stored block stays as it is; inBlock reads the mode while painting, so a repaint shows the
// new shape.
void FlexGrid::setSelectionMode(int mode) {
    d_->selMode = mode;
    selectionChanged_();
}
bool FlexGrid::AllowSelection() const { return d_->allowSelection; }
// Read by the mouse and key handlers alone, so a block that is already selected stays and nothing
// is repainted. Calls such as Select are not limited by it.
void FlexGrid::setAllowSelection(bool allow) { d_->allowSelection = allow; }
bool FlexGrid::AllowBigSelection() const { return d_->allowBig; }
// Governs presses on the headings and the corner, which select whole columns, whole rows or all
// cells.
void FlexGrid::setAllowBigSelection(bool allow) { d_->allowBig = allow; }
int FlexGrid::HighLight() const { return d_->highlight; }
void FlexGrid::setHighLight(int mode) {
    d_->highlight = mode;
    selectionChanged_();
}

// ------------------------------------------------------------------ scrolling

int FlexGrid::visibleRowsBefore(int modelRow) const {
    if (vHeader_->hiddenSectionCount() == 0) return modelRow;
    int n = 0;
    for (int m = 0; m < modelRow; ++m)
        if (!vHeader_->isSectionHidden(m)) ++n;
    return n;
}

int FlexGrid::visibleColsBefore(int modelCol) const {
    if (hHeader_->hiddenSectionCount() == 0) return modelCol;
    int n = 0;
    for (int m = 0; m < modelCol; ++m)
        if (!hHeader_->isSectionHidden(m)) ++n;
    return n;
}

int FlexGrid::TopRow() const {
    // rowAt gives -1 when no row is at the top of the view; the first scrollable row then stands
    // in.
    int m = rowAt(0);
    return m < 0 ? d_->fixedRows : m + d_->fixedRows;
}

// A negative row is an error, a fixed row means the first scrollable one, and a row past the end
// is ignored.
void FlexGrid::setTopRow(int row) {
    if (row < 0) throw RuntimeError(vberr::InvalidPropertyIndex, "Subscript out of range");
    if (row < d_->fixedRows) row = d_->fixedRows;
    if (row >= d_->rows) return;  // nothing to scroll to
    // Brings the scroll bar's range up to date first; setValue would otherwise cut the position to
    // the old range.
    updateGeometries();
    verticalScrollBar()->setValue(visibleRowsBefore(row - d_->fixedRows));
}

int FlexGrid::BottomRow() const {
    // A row that is only partly shown at the bottom counts. The max keeps the coordinate valid for
    // a view of no height.
    int m = rowAt(std::max(0, viewport()->height() - 1));
    if (m >= 0) return m + d_->fixedRows;
    // The rows end above the bottom of the view: the last row shown.
    for (int r = d_->rows - 1; r >= d_->fixedRows; --r)
        if (!d_->rowHidden[static_cast<size_t>(r)]) return r;
    return d_->fixedRows;
}

int FlexGrid::LeftCol() const {
    int m = columnAt(0);
    return m < 0 ? d_->fixedCols : m + d_->fixedCols;
}

void FlexGrid::setLeftCol(int col) {
    if (col < 0) throw RuntimeError(vberr::InvalidPropertyIndex, "Subscript out of range");
    if (col < d_->fixedCols) col = d_->fixedCols;
    if (col >= d_->cols) return;
    updateGeometries();
    horizontalScrollBar()->setValue(visibleColsBefore(col - d_->fixedCols));
}

int FlexGrid::RightCol() const {
    // Works as BottomRow does: the column at the right edge, else the last one not hidden, else
    // the first scrollable one.
    int m = columnAt(std::max(0, viewport()->width() - 1));
    if (m >= 0) return m + d_->fixedCols;
    for (int c = d_->cols - 1; c >= d_->fixedCols; --c)
        if (!d_->colHidden[static_cast<size_t>(c)]) return c;
    return d_->fixedCols;
}

// Fixed cells have no model index and do not scroll, so they are passed over, as are cells past
// the end.
void FlexGrid::ensureVisible(int row, int col) {
    if (row >= d_->fixedRows && col >= d_->fixedCols && row < d_->rows && col < d_->cols)
        scrollTo(model_->index(row - d_->fixedRows, col - d_->fixedCols));
}

int FlexGrid::MouseRow() const { return d_->mouseRow; }
int FlexGrid::MouseCol() const { return d_->mouseCol; }

// ------------------------------------------------------------------ mouse and keys

bool FlexGrid::cellAt(QWidget* source, const QPoint& pos, int& row, int& col) const {
    const GridData& d = *d_;
    row = col = -1;
    // Finds the fixed row or column at a coordinate by adding up the sizes of those shown. With
    // two rows of 20 pixels, 25 gives row 1 and 40 gives -1.
    auto fixedAt = [&](int coord, bool rows) {
        int acc = 0, n = rows ? d.fixedRows : d.fixedCols;
        for (int i = 0; i < n; ++i) {
            bool hidden = rows ? d.rowHidden[static_cast<size_t>(i)] : d.colHidden[static_cast<size_t>(i)];
            if (hidden) continue;
            acc += rows ? rowHeightPx(i) : colWidthPx(i);
            if (coord < acc) return i;
        }
        return -1;
    };
    // Each source mixes the two ways: the view asks Qt for both parts, a heading asks Qt along its
    // length and fixedAt across it, the corner uses fixedAt for both.
    if (source == viewport()) {
        int m = rowAt(pos.y()), n = columnAt(pos.x());
        if (m >= 0) row = m + d.fixedRows;
        if (n >= 0) col = n + d.fixedCols;
    } else if (source == hHeader_->viewport()) {
        row = fixedAt(pos.y(), true);
        int n = hHeader_->logicalIndexAt(pos.x());
        if (n >= 0) col = n + d.fixedCols;
    } else if (source == vHeader_->viewport()) {
        col = fixedAt(pos.x(), false);
        int m = vHeader_->logicalIndexAt(pos.y());
        if (m >= 0) row = m + d.fixedRows;
    } else if (source == corner_) {
        row = fixedAt(pos.y(), true);
        col = fixedAt(pos.x(), false);
    }
    return row >= 0 && col >= 0;
}

namespace {
int vbButton(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}
// Adds up one bit per key: Shift 1, Ctrl 2, Alt 4, so Ctrl with Shift gives 3.
int vbShift(Qt::KeyboardModifiers m) {
    return ((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0) | ((m & Qt::AltModifier) ? 4 : 0);
}
}  // namespace

// Handles a press on the cells, a heading or the corner. The event is raised for any button and
// place; only a left press on a cell goes on to focus, drag and selection.
void FlexGrid::handlePress(QWidget* source, QMouseEvent* e) {
    GridData& d = *d_;
    int r, c;
    bool onCell = cellAt(source, e->position().toPoint(), r, c);
    // Stored before MouseDown is raised, so its handler can read MouseRow and MouseCol.
    d.mouseRow = r;
    d.mouseCol = c;
    // The event reports the position over the whole grid, not the pressed part, and in twips: 10
    // pixels give 150.
    QPoint gp = source->mapTo(this, e->position().toPoint());
    emit MouseDown(vbButton(e->button()), vbShift(e->modifiers()), gp.x() * double(TwipsPerPixel),
                   gp.y() * double(TwipsPerPixel));
    if (!onCell || e->button() != Qt::LeftButton) return;
    if (source == this || source == viewport()) setFocus(Qt::MouseFocusReason);
    bool extend = (e->modifiers() & Qt::ShiftModifier) && d.allowSelection;
    int lastRow = d.rows - 1, lastCol = d.cols - 1;
    bool fixedRow = r < d.fixedRows, fixedCol = c < d.fixedCols;
    // From here moves with the button held extend the block, until handleRelease ends the drag.
    d.dragging = true;
    d.dragSource = source;
    // The corner selects all scrollable cells, if there are any.
    if (fixedRow && fixedCol) {
        if (d.allowBig && d.allowSelection && d.fixedRows < d.rows && d.fixedCols < d.cols)
            moveTo(d.fixedRows, d.fixedCols, lastRow, lastCol, true);
    } else if (fixedRow) {
        // Without scrollable rows a column has no cell that could become current.
        if (!d.allowBig || d.fixedRows >= d.rows) return;
        if (extend)
            moveTo(d.fixedRows, d.col, lastRow, c, true);
        else
            moveTo(d.fixedRows, c, d.allowSelection ? lastRow : d.fixedRows, c, true);
    } else if (fixedCol) {
        if (!d.allowBig || d.fixedCols >= d.cols) return;
        if (extend)
            moveTo(d.row, d.fixedCols, r, lastCol, true);
        else
            moveTo(r, d.fixedCols, r, d.allowSelection ? lastCol : d.fixedCols, true);
    } else {
        // With Shift the current cell stays and only the far end goes to the pressed cell.
        // Otherwise the mode decides whether the block is the cell, its whole row or its whole
        // column.
        bool moved;
        if (extend)
            moved = moveTo(d.row, d.col, r, c, true);
        else if (d.selMode == selmode::ByRow || d.selMode == selmode::ListBox)
            moved = moveTo(r, d.fixedCols, r, lastCol, true);
        else if (d.selMode == selmode::ByColumn)
            moved = moveTo(d.fixedRows, c, lastRow, c, true);
        else
            moved = moveTo(r, c, r, c, true);
        // A click on a cell only partly shown brings it into view; heading clicks do not scroll.
        if (moved) ensureVisible(r, c);
    }
}

// Tracks the cell under the mouse on every move and stretches the block during a drag. The current
// cell stays put, so dragging raises SelChange only.
void FlexGrid::handleMove(QWidget* source, QMouseEvent* e) {
    GridData& d = *d_;
    int r, c;
    bool onCell = cellAt(source, e->position().toPoint(), r, c);
    d.mouseRow = r;
    d.mouseCol = c;
    // The source must be the widget the press was on, so that a drag begun on a heading goes on
    // selecting whole columns or rows.
    if (!d.dragging || !(e->buttons() & Qt::LeftButton) || !d.allowSelection || source != d.dragSource) return;
    if (!onCell) return;
    if (source == hHeader_->viewport()) {
        // The far end stays at the last row while the column follows the mouse, never going into
        // the fixed columns.
        moveTo(d.row, d.col, d.rows - 1, std::max(c, d.fixedCols), true);
    } else if (source == vHeader_->viewport()) {
        moveTo(d.row, d.col, std::max(r, d.fixedRows), d.cols - 1, true);
    } else if (source == viewport()) {
        // The modes that select whole rows or columns keep the far end at the last column or row,
        // as the press did.
        if (d.selMode == selmode::ByRow || d.selMode == selmode::ListBox)
            moveTo(d.row, d.col, r, d.cols - 1, true);
        else if (d.selMode == selmode::ByColumn)
            moveTo(d.row, d.col, d.rows - 1, c, true);
        else
            moveTo(d.row, d.col, r, c, true);
        // Lets the view follow the drag when the cell reached is only partly shown.
        ensureVisible(r, c);
    }
}

void FlexGrid::handleRelease(QWidget* source, QMouseEvent* e) {
    int r, c;
    cellAt(source, e->position().toPoint(), r, c);
    d_->mouseRow = r;
    d_->mouseCol = c;
    // The drag is over before MouseUp is raised, so a handler that reacts to it does not run
    // inside one.
    d_->dragging = false;
    QPoint gp = source->mapTo(this, e->position().toPoint());
    emit MouseUp(vbButton(e->button()), vbShift(e->modifiers()), gp.x() * double(TwipsPerPixel),
                 gp.y() * double(TwipsPerPixel));
}

// Qt passes the viewport's mouse events to these handlers with positions in the viewport, hence
// the source given.
void FlexGrid::mousePressEvent(QMouseEvent* e) { handlePress(viewport(), e); }
void FlexGrid::mouseMoveEvent(QMouseEvent* e) { handleMove(viewport(), e); }
void FlexGrid::mouseReleaseEvent(QMouseEvent* e) { handleRelease(viewport(), e); }
// QTableView's own handling of the double click is not run.
void FlexGrid::mouseDoubleClickEvent(QMouseEvent*) { emit DblClick(); }

// The headings and the corner are separate widgets, so their mouse events are caught here and sent
// to the same handlers as those of the cells. Returning true keeps an event from the widget, false
// lets it through.
bool FlexGrid::eventFilter(QObject* watched, QEvent* e) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && (w == hHeader_->viewport() || w == vHeader_->viewport() || w == corner_)) {
        switch (e->type()) {
        case QEvent::MouseButtonDblClick:
            emit DblClick();
            return true;
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            // Near a section edge the heading resizes the column or row itself.
            if (w != corner_ && w->cursor().shape() != Qt::ArrowCursor) return false;
            handlePress(w, me);
            // Held back from the header, which would otherwise act on the press as well.
            return true;
        }
        case QEvent::MouseMove:
            // A move that belongs to a selection drag is kept from the header.
            if (static_cast<QMouseEvent*>(e)->buttons() & Qt::LeftButton && d_->dragging) {
                handleMove(w, static_cast<QMouseEvent*>(e));
                return true;
            }
            // Any other move is tracked and still reaches the header, which needs it to resize a
            // section and to set the cursor that the press case reads.
            handleMove(w, static_cast<QMouseEvent*>(e));
            return false;
        case QEvent::MouseButtonRelease:
            if (d_->dragging) {
                handleRelease(w, static_cast<QMouseEvent*>(e));
                return true;
            }
            // With no drag running the header must see the release too, or a resize it had begun
            // would not end.
            handleRelease(w, static_cast<QMouseEvent*>(e));
            return false;
        default: break;
        }
    }
    return QTableView::eventFilter(watched, e);
}

// Moves the current cell or the far end of the block for navigation keys, raises KeyPress for
// characters and a few control keys, and leaves the rest to QTableView.
void FlexGrid::keyPressEvent(QKeyEvent* e) {
    GridData& d = *d_;
    bool shift = (e->modifiers() & Qt::ShiftModifier) && d.allowSelection;
    bool ctrl = e->modifiers() & Qt::ControlModifier;
    // With Shift the far end of the block moves and the current cell stays; without it the current
    // cell moves.
    int r = shift ? d.rowSel : d.row, c = shift ? d.colSel : d.col;
    // The last row in view stays in view after a page: with rows 1 to 10 shown a page is 9 rows,
    // and it is never less than one.
    int page = std::max(1, BottomRow() - TopRow());
    // Moves v by up to delta shown rows or columns. Hidden ones are passed over without being
    // counted: from row 3 with row 4 hidden, one step down gives 5. At the edge it stops on the
    // last shown one reached, and v stays as it was if there was none.
    auto step = [&](int& v, int delta, int lo, int hi, bool rows) {
        int n = v;
        int dir = delta > 0 ? 1 : -1;
        for (int k = 0; k < std::abs(delta); ++k) {
            int next = n + dir;
            while (next >= lo && next <= hi &&
                   (rows ? d.rowHidden[static_cast<size_t>(next)] : d.colHidden[static_cast<size_t>(next)]))
                next += dir;
            if (next < lo || next > hi) break;
            n = next;
        }
        v = n;
    };
    // The limits leave out the fixed rows and columns, so keys never make a heading cell current.
    int rLo = d.fixedRows, rHi = d.rows - 1, cLo = d.fixedCols, cHi = d.cols - 1;
    bool nav = true;
    switch (e->key()) {
    case Qt::Key_Up: step(r, -1, rLo, rHi, true); break;
    case Qt::Key_Down: step(r, 1, rLo, rHi, true); break;
    case Qt::Key_Left: step(c, -1, cLo, cHi, false); break;
    case Qt::Key_Right: step(c, 1, cLo, cHi, false); break;
    case Qt::Key_PageUp: step(r, -page, rLo, rHi, true); break;
    case Qt::Key_PageDown: step(r, page, rLo, rHi, true); break;
    case Qt::Key_Home:
        c = cLo;
        if (ctrl) r = rLo;
        break;
    case Qt::Key_End:
        c = cHi;
        if (ctrl) r = rHi;
        break;
    default: nav = false; break;
    }
    if (nav) {
        // With no scrollable cells the limits cross and there is nothing to move to; the key is
        // still used up.
        if (rLo > rHi || cLo > cHi) return;
        // In the row modes the block always reaches the last column, whichever column the key
        // aimed at.
        bool byRow = d.selMode == selmode::ByRow || d.selMode == selmode::ListBox;
        bool moved;
        if (shift)
            moved = moveTo(d.row, d.col, r, byRow ? cHi : c, true);
        else if (byRow)
            moved = moveTo(r, cLo, r, cHi, true);
        else
            moved = moveTo(r, c, r, c, true);
        // A cancelled move does not scroll.
        if (moved) ensureVisible(r, c);
        // Navigation keys end here: they raise no KeyPress, and QTableView does not move its own
        // current index for them.
        return;
    }
    int key = 0;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key = 13; break;
    case Qt::Key_Escape: key = 27; break;
    case Qt::Key_Backspace: key = 8; break;
    default: {
        QString t = e->text();
        // Passes on printable characters up to code 255. Those typed with Ctrl are left out, so
        // shortcuts go on to QTableView.
        if (!t.isEmpty() && t.at(0).unicode() >= 32 && t.at(0).unicode() < 256 && !ctrl) key = t.at(0).unicode();
    }
    }
    // No code was found, so Qt's own handling gets the key.
    if (key == 0) {
        QTableView::keyPressEvent(e);
        return;
    }
    emit KeyPress(key);
}

void FlexGrid::focusInEvent(QFocusEvent* e) {
    QTableView::focusInEvent(e);
    // The dotted frame of the current cell depends on the focus, and so does the highlight in some
    // modes, so the cells are painted again.
    viewport()->update();
}

void FlexGrid::focusOutEvent(QFocusEvent* e) {
    QTableView::focusOutEvent(e);
    // Takes away the frame, and the highlight where it is shown only with the focus.
    viewport()->update();
}

}  // namespace grid
