/*
 * Draws a two-column table of numbered rows and runs its own current row and row block in place of
 * Qt's selection. EditGridModel holds no data: it reads the row count, headings, text source,
 * block and italic flags straight from the grid, and adds 1 to Qt's row numbers. Reset must supply
 * a source before there is anything to show. After that, mouse, keyboard and setter changes to the
 * current row or block go through moveTo, which clamps, asks for permission, stores, repaints and
 * then reports.
 */
#include "app/views/frmViewEditGrid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>
#include <algorithm>

#include "platform/ui/Twips.h"

// Table model that reads the private state of its owning grid, so a change to that state shows
// only after reset or rowsChanged tells the view. The grid is also its QObject parent and deletes
// it.
class EditGridModel : public QAbstractTableModel {
public:
    explicit EditGridModel(frmViewEditGrid* grid) : QAbstractTableModel(grid), g_(grid) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : g_->n_; }
    // With no rows the columns go too, so the headings disappear along with the data.
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() || g_->n_ < 1 ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        const int32_t row = index.row() + 1;
        // The block may run in either direction from the current row, so its ends are ordered
        // first: row_ 8 with rowSel_ 5 marks rows 5 to 8.
        const bool selected = row >= std::min(g_->row_, g_->rowSel_) && row <= std::max(g_->row_, g_->rowSel_);
        switch (role) {
        // The source is called each time the view asks for a text, so it must stay callable, with
        // whatever it refers to alive, until the next Reset.
        case Qt::DisplayRole: return QString::fromStdString(g_->source_(row, index.column()));
        case Qt::TextAlignmentRole:
            return index.column() == 0 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
        case Qt::FontRole:
            if (index.column() == 1 && g_->RowItalic(row)) {
                QFont f = g_->font();
                f.setItalic(true);
                return f;
            }
            return {};
        case Qt::BackgroundRole:
            // The view's own selection is switched off, so the block is painted here through the
            // palette, and only in the value column.
            if (selected && index.column() == 1) return g_->palette().brush(QPalette::Highlight);
            return {};
        case Qt::ForegroundRole:
            if (selected && index.column() == 1) return g_->palette().brush(QPalette::HighlightedText);
            return {};
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal) return {};
        if (role == Qt::DisplayRole) return QString::fromStdString(g_->headings_[section == 0 ? 0 : 1]);
        if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignCenter);
        return {};
    }
    // Runs f between the begin and end calls, so that row count, headings and source change
    // together while the view drops what it knew of the old rows.
    void reset(const std::function<void()>& f) {
        beginResetModel();
        f();
        endResetModel();
    }
    // Takes grid rows from 1 and turns them into model rows from 0: rows 3 to 5 become indexes 2
    // to 4, over both columns. An empty grid has no valid index to name, hence the early return.
    void rowsChanged(int first, int last) {
        if (g_->n_ < 1) return;
        emit dataChanged(index(first - 1, 0), index(last - 1, 1));
    }

private:
    frmViewEditGrid* g_;
};

frmViewEditGrid::frmViewEditGrid(QWidget* parent) : QTableView(parent), model_(new EditGridModel(this)) {
    setModel(model_);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    // Uniform rows: the view places any row without measuring the others.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setStretchLastSection(false);
    setWordWrap(false);
    setFocusPolicy(Qt::StrongFocus);
}

frmViewEditGrid::~frmViewEditGrid() = default;

// Replaces the whole content and puts the current row and block on row 1, or on 0 when there are
// no rows. The position is assigned directly, so neither BeforeRowColChange nor AfterRowColChange
// is raised.
void frmViewEditGrid::Reset(int32_t n, const std::string& heading0, const std::string& heading1, TextSource source) {
    model_->reset([&] {
        n_ = std::max(0, n);
        headings_[0] = heading0;
        headings_[1] = heading1;
        source_ = std::move(source);
        row_ = rowSel_ = n_ > 0 ? 1 : 0;
        // One flag more than there are rows lets the row number serve as index; slot 0 stands for
        // the heading. Earlier italics are lost here.
        italic_.assign(static_cast<size_t>(n_ + 1), false);
    });
    if (n_ > 0) {
        // At least wide enough for the longest time text in this font.
        const int timeWidth = fontMetrics().horizontalAdvance(QStringLiteral("Wed Sep 30, 2099 12:45PM")) + 12;
        setColumnWidth(0, std::max(ui::PixelsFromTwips(2400), timeWidth));
        setColumnWidth(1, ui::PixelsFromTwips(1200));
    }
}

// Row 0 answers with the heading and rows 1 to n with the source's text. A position outside the
// grid gives an empty string and never reaches the source.
std::string frmViewEditGrid::TextMatrix(int32_t row, int32_t col) const {
    if (n_ < 1 || row < 0 || row > n_ || col < 0 || col > 1) return {};
    if (row == 0) return headings_[col];
    return source_(row, col);
}

void frmViewEditGrid::RowsChanged(int32_t first, int32_t last) { model_->rowsChanged(first, last); }

// The one place where row_ and rowSel_ change after a Reset. Both targets are clamped to 1..n, so
// callers may pass a row beyond the ends. The events are raised only when the current row itself
// moves, not when just the block end does, and a cancel leaves both fields as they were.
bool frmViewEditGrid::moveTo(int32_t row, int32_t rowSel) {
    if (n_ < 1) return false;
    row = std::clamp(row, 1, n_);
    rowSel = std::clamp(rowSel, 1, n_);
    const int32_t old = row_;
    if (row != old) {
        bool cancel = false;
        emit BeforeRowColChange(old, row, cancel);
        if (cancel) return false;
    }
    // Covers the old and the new block in one range, so rows that lose the highlight are repainted
    // too. Going from block 5 to 8 to the single row 3 repaints rows 3 to 8.
    const int32_t lo = std::min({row_, rowSel_, row, rowSel}), hi = std::max({row_, rowSel_, row, rowSel});
    row_ = row;
    rowSel_ = rowSel;
    model_->rowsChanged(lo, hi);
    // Raised after the fields are stored, so a handler that reads Row() sees the new row.
    if (row != old) emit AfterRowColChange(old, row);
    return true;
}

void frmViewEditGrid::setRow(int32_t row) { moveTo(row, row); }
void frmViewEditGrid::setRowSel(int32_t row) { moveTo(row_, row); }

// First row in view, or 0 for an empty grid. When no row lies at the top edge, rowAt gives -1 and
// the clamp makes it 1.
int32_t frmViewEditGrid::TopRow() const {
    if (n_ < 1) return 0;
    return std::clamp(rowAt(0), 1, n_);
}

void frmViewEditGrid::setTopRow(int32_t row) {
    if (n_ < 1) return;
    // The scroll bar counts from 0 and the grid from 1, so row 1 is scroll value 0.
    verticalScrollBar()->setValue(std::clamp(row, 1, n_) - 1);
}

int32_t frmViewEditGrid::BottomRow() const {
    if (n_ < 1) return 0;
    const int last = rowAt(viewport()->height() - 1);
    // When the rows end above the bottom edge, rowAt finds nothing there and the last row is the
    // answer.
    return last < 1 ? n_ : std::min(last, n_);
}

// Hides QTableView's rowAt to give grid rows from 1, with -1 where there is no row.
int32_t frmViewEditGrid::rowAt(int y) const {
    const int r = QTableView::rowAt(y);
    return r < 0 ? -1 : r + 1;
}

// The difference, not the count, of the rows in view: with rows 11 to 30 showing a page is 19, so
// one row of the old page stays visible. At least 1, so that paging still moves in a very low
// window.
int32_t frmViewEditGrid::pageRows() const { return std::max(1, BottomRow() - TopRow()); }

bool frmViewEditGrid::RowItalic(int32_t row) const {
    return row >= 0 && static_cast<size_t>(row) < italic_.size() && italic_[static_cast<size_t>(row)];
}

// Only sets flags; Reset is what clears them. The range is cut to the sample rows, which keeps the
// index inside italic_.
void frmViewEditGrid::setRowsItalic(int32_t first, int32_t last) {
    for (int32_t r = std::max(1, first); r <= std::min(last, n_); ++r) italic_[static_cast<size_t>(r)] = true;
    model_->rowsChanged(std::max(1, first), std::min(last, n_));
}

// A plain switch without nesting: one call with true resumes painting however many calls with
// false came before.
void frmViewEditGrid::setRedraw(bool on) {
    redraw_ = on;
    viewport()->setUpdatesEnabled(on);
    if (on) viewport()->update();
}

namespace {
// Packs the modifiers into bits, Shift 1, Control 2 and Alt 4, so Shift with Alt gives 5.
int shiftOf(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}
int buttonOf(Qt::MouseButton b) { return b == Qt::LeftButton ? 1 : b == Qt::RightButton ? 2 : b == Qt::MiddleButton ? 4 : 0; }
}  // namespace

// Does not hand the press to QTableView, so the row moves only through moveTo. A right press takes
// the focus but leaves the current row and block alone.
void frmViewEditGrid::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton) return;
    const int32_t r = rowAt(e->position().toPoint().y());
    if (r < 1) return;
    if (e->modifiers() & Qt::ShiftModifier)
        moveTo(row_, r);
    else
        moveTo(r, r);
    dragging_ = true;
}

void frmViewEditGrid::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_ || !(e->buttons() & Qt::LeftButton)) return;
    const int32_t r = rowAt(e->position().toPoint().y());
    // Skips moves within the same row, so a repaint and scroll happen only when the block end
    // reaches another row. The current row stays as the anchor, so dragging raises no row-change
    // events.
    if (r >= 1 && r != rowSel_) {
        moveTo(row_, r);
        scrollTo(model_->index(r - 1, 1));
    }
}

void frmViewEditGrid::mouseReleaseEvent(QMouseEvent* e) {
    dragging_ = false;
    // Raised for every button, also when no drag was under way, with the position converted from
    // pixels to twips.
    emit MouseUp(buttonOf(e->button()), shiftOf(e->modifiers()), ui::TwipsFromPixels(e->position().toPoint().x()),
                 ui::TwipsFromPixels(e->position().toPoint().y()));
}

// Navigation keys move the row and end here; other keys that carry a character are passed on as
// KeyPress. With Shift the step starts from the block end and the current row stays, otherwise the
// block collapses onto the new row.
void frmViewEditGrid::keyPressEvent(QKeyEvent* e) {
    const bool extend = e->modifiers() & Qt::ShiftModifier;
    int32_t target = -1;
    switch (e->key()) {
    case Qt::Key_Up: target = (extend ? rowSel_ : row_) - 1; break;
    case Qt::Key_Down: target = (extend ? rowSel_ : row_) + 1; break;
    case Qt::Key_PageUp: target = (extend ? rowSel_ : row_) - pageRows(); break;
    case Qt::Key_PageDown: target = (extend ? rowSel_ : row_) + pageRows(); break;
    case Qt::Key_Home: target = 1; break;
    case Qt::Key_End: target = n_; break;
    default: break;
    }
    if (target != -1) {
        if (n_ < 1) return;
        // Up on row 1 asks for row 0 and stays on 1; Down on the last row stays there likewise.
        target = std::clamp(target, 1, n_);
        if (extend)
            moveTo(row_, target);
        else
            moveTo(target, target);
        scrollTo(model_->index(target - 1, 1));
        return;
    }
    // Enter, Escape and Backspace get fixed codes whatever text the event carries; other keys send
    // the first UTF-16 unit of their text, so "A" gives 65. Keys without text, such as the arrows
    // or function keys, leave 0 and raise nothing.
    int key = 0;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        key = 13;
    else if (e->key() == Qt::Key_Escape)
        key = 27;
    else if (e->key() == Qt::Key_Backspace)
        key = 8;
    else if (!e->text().isEmpty())
        key = e->text().at(0).unicode();
    if (key) emit KeyPress(key);
}
