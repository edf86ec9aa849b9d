// The flex grid's cells and shape: construction, rows and columns (fixed
// ones included), the texts and values the cells hold, Clear, and keeping the
// views in step with them (redraw, headings, geometry).
#include "platform/grid/FlexGridInternal.h"

#include "platform/oleaut/RuntimeError.h"

namespace grid {

// ------------------------------------------------------------------ construction

FlexGrid::FlexGrid(QWidget* parent) : QTableView(parent), d_(std::make_unique<GridData>()) {
    model_ = new FlexGridModel(this);
    hHeader_ = new FixedHeader(Qt::Horizontal, this);
    vHeader_ = new FixedHeader(Qt::Vertical, this);
    setHorizontalHeader(hHeader_);
    setVerticalHeader(vHeader_);
    setModel(model_);
    setItemDelegate(new CellPainter(this));
    setShowGrid(false);
    setCornerButtonEnabled(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setAutoScroll(false);
    hHeader_->setDefaultSectionSize(DefaultColWidthPx);
    vHeader_->setDefaultSectionSize(defaultRowHeightPx());
    hHeader_->hide();
    vHeader_->hide();
    corner_ = new FixedCorner(this);
    corner_->hide();
    // The headings and the corner are widgets of their own, so their mouse events reach the grid
    // only through its eventFilter. A header is a scroll area, whose mouse events arrive at its
    // viewport, hence the filter there.
    hHeader_->viewport()->installEventFilter(this);
    vHeader_->viewport()->installEventFilter(this);
    corner_->installEventFilter(this);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // The totals must be set before the fixed counts: setFixedRows and setFixedCols throw for a
    // count above the total.
    setRows(50);
    setCols(10);
    setFixedRows(1);
    setFixedCols(1);
}

// Defined here and not in the header, where GridData is incomplete and unique_ptr could not delete
// it.
FlexGrid::~FlexGrid() = default;

// ------------------------------------------------------------------ shape

void FlexGrid::checkRow(int row) const {
    if (row < 0 || row >= d_->rows) throw RuntimeError(vberr::InvalidPropertyIndex, "Subscript out of range");
}
void FlexGrid::checkCol(int col) const {
    if (col < 0 || col >= d_->cols) throw RuntimeError(vberr::InvalidPropertyIndex, "Subscript out of range");
}
void FlexGrid::checkCell(int row, int col) const {
    checkRow(row);
    checkCol(col);
}

int FlexGrid::Rows() const { return d_->rows; }
int FlexGrid::Cols() const { return d_->cols; }
int FlexGrid::FixedRows() const { return d_->fixedRows; }
int FlexGrid::FixedCols() const { return d_->fixedCols; }

// Texts, formats and heights of the remaining rows survive. All the data changes between
// beginReset and endReset, so the views do not read a half-resized grid.
void FlexGrid::setRows(int rows) {
    if (rows < 0) throw RuntimeError(vberr::InvalidPropertyValue, "Invalid property value");
    if (rows == d_->rows) return;
    model_->beginReset();
    GridData& d = *d_;
    // Cells are stored column first, cells[col][row], so a new row count resizes each column.
    // shrink_to_fit asks for the memory of dropped rows back.
    for (auto& column : d.cells) {
        column.resize(static_cast<size_t>(rows));
        column.shrink_to_fit();
    }
    if (rows < d.rows) {
        // A format's key holds the row in its upper 32 bits and the column in the lower ones: row
        // 5, column 2 is 0x0000000500000002, and shifting right by 32 gives 5. Formats of dropped
        // rows must go, or they would reappear when the grid grows again.
        for (auto it = d.formats.begin(); it != d.formats.end();)
            it = static_cast<int>(it->first >> 32) >= rows ? d.formats.erase(it) : std::next(it);
        for (auto it = d.rowHeight.begin(); it != d.rowHeight.end();)
            it = it->first >= rows ? d.rowHeight.erase(it) : std::next(it);
    }
    d.rowHidden.resize(static_cast<size_t>(rows), 0);
    d.mergeRow.resize(static_cast<size_t>(rows), 0);
    d.rows = rows;
    d.fixedRows = std::min(d.fixedRows, rows);
    // max(0, rows - 1) keeps the upper bound from falling below the lower one, which std::clamp
    // forbids. In a grid without rows the current row is therefore 0 although no such cell exists,
    // and Text() throws.
    d.row = std::clamp(d.row, 0, std::max(0, rows - 1));
    d.rowSel = std::clamp(d.rowSel, 0, std::max(0, rows - 1));
    // The current cell leaves the fixed rows once a scrollable row exists: with one fixed row,
    // growing from 1 row to 5 moves it from row 0 to row 1, and the block shrinks to that row.
    if (d.row < d.fixedRows && d.fixedRows < rows) d.row = d.rowSel = d.fixedRows;
    model_->endReset();
    shapeChanged();
}

void FlexGrid::setCols(int cols) {
    if (cols < 0) throw RuntimeError(vberr::InvalidPropertyValue, "Invalid property value");
    if (cols == d_->cols) return;
    model_->beginReset();
    GridData& d = *d_;
    d.cells.resize(static_cast<size_t>(cols));
    // Columns just added are empty vectors and need one cell for each row before they can be
    // indexed.
    for (auto& column : d.cells)
        if (static_cast<int>(column.size()) != d.rows) column.resize(static_cast<size_t>(d.rows));
    if (cols < d.cols)
        for (auto it = d.formats.begin(); it != d.formats.end();)
            it = static_cast<int>(it->first & 0xFFFFFFFFu) >= cols ? d.formats.erase(it) : std::next(it);
    // -1 stands for the default width. Unlike row heights, which are kept only for the rows that
    // have one, widths have an entry for each column.
    d.colWidth.resize(static_cast<size_t>(cols), -1);
    d.colHidden.resize(static_cast<size_t>(cols), 0);
    d.mergeCol.resize(static_cast<size_t>(cols), 0);
    d.colAlign.resize(static_cast<size_t>(cols), align::General);
    d.fixedAlign.resize(static_cast<size_t>(cols), align::General);
    d.cols = cols;
    d.fixedCols = std::min(d.fixedCols, cols);
    d.col = std::clamp(d.col, 0, std::max(0, cols - 1));
    d.colSel = std::clamp(d.colSel, 0, std::max(0, cols - 1));
    if (d.col < d.fixedCols && d.fixedCols < cols) d.col = d.colSel = d.fixedCols;
    model_->endReset();
    shapeChanged();
}

void FlexGrid::setFixedRows(int rows) {
    if (rows < 0 || rows > d_->rows) throw RuntimeError(vberr::InvalidPropertyValue, "Invalid property value");
    if (rows == d_->fixedRows) return;
    model_->beginReset();
    d_->fixedRows = rows;
    // Raising the fixed rows from 1 to 3 with the current row at 1 moves it to 3. If every row
    // becomes fixed there is nowhere to move, and it stays.
    if (d_->row < rows && rows < d_->rows) d_->row = d_->rowSel = rows;
    model_->endReset();
    shapeChanged();
}

void FlexGrid::setFixedCols(int cols) {
    if (cols < 0 || cols > d_->cols) throw RuntimeError(vberr::InvalidPropertyValue, "Invalid property value");
    if (cols == d_->fixedCols) return;
    model_->beginReset();
    d_->fixedCols = cols;
    if (d_->col < cols && cols < d_->cols) d_->col = d_->colSel = cols;
    model_->endReset();
    shapeChanged();
}

// After a reset the views know nothing of sizes or hidden sections: apply them again.
void FlexGrid::applySizes() {
    const GridData& d = *d_;
    vHeader_->setDefaultSectionSize(defaultRowHeightPx());
    for (int c = d.fixedCols; c < d.cols; ++c) {
        // Sections count scrollable columns only: with one fixed column, grid column 3 is section
        // 2.
        int logical = c - d.fixedCols;
        hHeader_->resizeSection(logical, colWidthPx(c));
        if (d.colHidden[static_cast<size_t>(c)] != hHeader_->isSectionHidden(logical))
            hHeader_->setSectionHidden(logical, d.colHidden[static_cast<size_t>(c)]);
    }
    // Only rows with a height of their own are resized; the others follow the default section
    // size, which spares a long grid a call for each row.
    for (const auto& [r, h] : d.rowHeight)
        if (r >= d.fixedRows) vHeader_->resizeSection(r - d.fixedRows, h);
    // This only hides. It relies on the reset having left the sections shown, and does not bring a
    // hidden row back.
    for (int r = d.fixedRows; r < d.rows; ++r)
        if (d.rowHidden[static_cast<size_t>(r)]) vHeader_->setSectionHidden(r - d.fixedRows, true);
}

// Must follow endReset, since the reset would discard the sizes applied here.
void FlexGrid::shapeChanged() {
    applySizes();
    headersChanged();
}

// Visibility and geometry are updated even while redraw is off; only the painting is put off, by
// setting pending for setRedraw.
void FlexGrid::headersChanged() {
    hHeader_->setVisible(fixedRowsHeight() > 0);
    vHeader_->setVisible(fixedColsWidth() > 0);
    hHeader_->updateGeometry();
    vHeader_->updateGeometry();
    updateGeometries();
    if (d_->redraw) {
        hHeader_->viewport()->update();
        vHeader_->viewport()->update();
        corner_->update();
        viewport()->update();
    } else {
        d_->pending = true;
    }
}

// Formats, merging and alignment change what is drawn, not where.
void FlexGrid::repaintAll() {
    if (!d_->redraw) {
        d_->pending = true;
        return;
    }
    viewport()->update();
    hHeader_->viewport()->update();
    vHeader_->viewport()->update();
    corner_->update();
}

void FlexGrid::updateGeometries() {
    QTableView::updateGeometries();
    // Qt can call this while the constructor is still running. The corner is created after both
    // headers, so this one test covers them too.
    if (!corner_) return;
    // A hidden heading counts as 0, so the corner shows only where both headings do: a 40 pixel
    // wide row heading without a column heading gives 40 by 0, and the corner is hidden.
    int w = vHeader_->isVisible() ? vHeader_->width() : 0;
    int h = hHeader_->isVisible() ? hHeader_->height() : 0;
    corner_->setGeometry(frameWidth(), frameWidth(), w, h);
    corner_->setVisible(w > 0 && h > 0);
    corner_->raise();
}

// ------------------------------------------------------------------ texts

std::string FlexGrid::TextMatrix(int row, int col) const {
    checkCell(row, col);
    return std::string(d_->text(row, col));
}

// The view does not own its characters. Short texts lie inside the cell itself, so resizing the
// grid or writing the cell can invalidate it; TextMatrix gives a copy to keep.
std::string_view FlexGrid::TextView(int row, int col) const {
    checkCell(row, col);
    return d_->text(row, col);
}

void FlexGrid::setTextMatrix(int row, int col, std::string_view text) {
    checkCell(row, col);
    // assign also replaces a number left by setValueColumn, so the cell holds plain text from here
    // on.
    d_->cells[static_cast<size_t>(col)][static_cast<size_t>(row)].assign(text);
    cellChanged(row, col);
}

std::string FlexGrid::Text() const { return TextMatrix(d_->row, d_->col); }
void FlexGrid::setText(std::string_view text) { setTextMatrix(d_->row, d_->col, text); }

void FlexGrid::setValueColumn(int row, int col, const std::vector<double>& values,
                              std::shared_ptr<const ValueTexts> texts) {
    checkCell(row, col);
    if (!texts) throw RuntimeError(vberr::InvalidPropertyValue, "Invalid property value");
    GridData& d = *d_;
    // Values past the last row are dropped: 10 values from row 45 of a 50-row grid write 5.
    // checkCell has ensured that rows - row is at least 1, so the cast cannot wrap.
    const size_t n = std::min(values.size(), static_cast<size_t>(d.rows - row));
    if (n == 0) return;
    // One maker number serves the whole run. Each cell keeps just its double and that number, with
    // no allocation and no formatting here.
    const uint32_t maker = d.addMaker(std::move(texts));
    auto& column = d.cells[static_cast<size_t>(col)];
    for (size_t k = 0; k < n; ++k) column[static_cast<size_t>(row) + k].setValue(values[k], maker);
    // With redraw off the model is not told now; repaintAll sets pending, and setRedraw(true) then
    // calls allChanged.
    if (d.redraw) model_->allChanged();
    repaintAll();
}

void FlexGrid::cellChanged(int row, int col) {
    if (!d_->redraw) {
        d_->pending = true;
        return;
    }
    // The model knows only the scrollable cells, numbered from 0. With one fixed row and column,
    // (3, 2) is model cell (2, 1), (0, 0) belongs to the corner, (0, 2) to the column heading and
    // (3, 0) to the row heading.
    if (row >= d_->fixedRows && col >= d_->fixedCols)
        model_->cellChanged(row - d_->fixedRows, col - d_->fixedCols);
    else if (row < d_->fixedRows && col < d_->fixedCols)
        corner_->update();
    else if (row < d_->fixedRows)
        hHeader_->viewport()->update();
    else
        vHeader_->viewport()->update();
}

// ------------------------------------------------------------------ redraw

bool FlexGrid::Redraw() const { return d_->redraw; }

void FlexGrid::setRedraw(bool on) {
    if (on == d_->redraw) return;
    // The flag must be set before headersChanged runs below, which would otherwise set pending
    // again instead of painting.
    d_->redraw = on;
    setUpdatesEnabled(on);
    if (on && d_->pending) {
        d_->pending = false;
        model_->allChanged();
        headersChanged();
    }
}

// ------------------------------------------------------------------ clear

void FlexGrid::Clear(int where, int what) {
    // The block is inclusive and may be empty: with all rows fixed, Scrollable gives r1 = rows and
    // r2 = rows - 1, and nothing is cleared. Shape, sizes, merging and the current cell stay as
    // they are.
    GridData& d = *d_;
    int r1 = 0, c1 = 0, r2 = d.rows - 1, c2 = d.cols - 1;
    if (where == clearwhere::Scrollable) {
        r1 = d.fixedRows;
        c1 = d.fixedCols;
    } else if (where == clearwhere::Selection) {
        GetSelection(r1, c1, r2, c2);
    }
    bool text = what == clearwhat::Everything || what == clearwhat::Text;
    bool format = what == clearwhat::Everything || what == clearwhat::Formatting;
    if (text) {
        for (int c = c1; c <= c2; ++c) {
            auto& column = d.cells[static_cast<size_t>(c)];
            if (r1 == 0 && r2 == d.rows - 1) {
                // For a whole column, swapping in a fresh vector frees the old cells and their
                // long texts together when the temporary dies, and leaves the column at its full
                // row count.
                std::vector<CellText>(static_cast<size_t>(d.rows)).swap(column);
            } else {
                for (int r = r1; r <= r2; ++r) column[static_cast<size_t>(r)].clear();
            }
        }
    }
    if (format) {
        if (where == clearwhere::Everywhere)
            d.formats.clear();
        else
            for (auto it = d.formats.begin(); it != d.formats.end();) {
                // Splits the key back into row and column. Formats are visited instead of cells,
                // so the cost depends on how many cells are formatted, not on the size of the
                // block.
                int r = static_cast<int>(it->first >> 32), c = static_cast<int>(it->first & 0xFFFFFFFFu);
                it = (r >= r1 && r <= r2 && c >= c1 && c <= c2) ? d.formats.erase(it) : std::next(it);
            }
    }
    if (d.redraw) model_->allChanged();
    repaintAll();
}

}  // namespace grid
