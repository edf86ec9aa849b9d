#include "platform/grid/FlexGrid.h"

#include <QAbstractItemDelegate>
#include <QAbstractTableModel>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <exception>
#include <unordered_map>
#include <vector>

#include "platform/grid/CellText.h"
#include "platform/grid/ValueTexts.h"
#include "platform/oleaut/RuntimeError.h"

namespace grid {

namespace {
constexpr int TwipsPerPixel = 15;
constexpr int DefaultColWidthPx = 64;
constexpr int TextMargin = 3;
// Merged runs are looked for this far; a longer run is drawn piecewise.
constexpr int MaxRunScan = 512;
// AutoSize shapes at most this many texts of a column exactly; the others are
// ranked by their summed character advances.
constexpr size_t ExactMeasures = 16;

int pxFromTwips(double twips) { return static_cast<int>(twips / TwipsPerPixel + 0.5); }

QColor fromBgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

uint64_t cellKey(int row, int col) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(col);
}

// Whether a text reads as a number, for the general alignment.
bool looksNumeric(std::string_view s) {
    bool digit = false;
    for (char ch : s) {
        if (ch >= '0' && ch <= '9')
            digit = true;
        else if (!std::strchr(" .,+-()$%eE", ch))
            return false;
    }
    return digit;
}

Qt::Alignment qtAlign(int code, bool numeric) {
    Qt::Alignment h, v;
    switch (code) {
    case align::LeftTop: case align::LeftCenter: case align::LeftBottom: h = Qt::AlignLeft; break;
    case align::CenterTop: case align::CenterCenter: case align::CenterBottom: h = Qt::AlignHCenter; break;
    case align::RightTop: case align::RightCenter: case align::RightBottom: h = Qt::AlignRight; break;
    default: h = numeric ? Qt::AlignRight : Qt::AlignLeft; break;
    }
    switch (code) {
    case align::LeftTop: case align::CenterTop: case align::RightTop: v = Qt::AlignTop; break;
    case align::LeftBottom: case align::CenterBottom: case align::RightBottom: v = Qt::AlignBottom; break;
    default: v = Qt::AlignVCenter; break;
    }
    return h | v;
}
}  // namespace

struct CellFormat {
    enum : uint8_t { Bold = 1, Italic = 2, Fore = 4, Back = 8, Align = 16 };
    uint8_t flags = 0;
    int8_t align = align::General;
    uint32_t fore = 0, back = 0;
};

struct GridData {
    int rows = 0, cols = 0, fixedRows = 0, fixedCols = 0;
    // [col][row]; a cell holding a value gets its text when first read.
    mutable std::vector<std::vector<CellText>> cells;
    std::vector<std::shared_ptr<const ValueTexts>> makers;
    size_t makerLimit = 32;
    // Advances of the printable ASCII characters in advanceFont.
    QFont advanceFont;
    std::array<float, 128> advances{};
    bool advancesValid = false;
    std::unordered_map<uint64_t, CellFormat> formats;
    std::vector<int> colWidth;                 // px, -1 default
    std::unordered_map<int, int> rowHeight;    // px, only rows not at the default
    std::vector<char> colHidden, rowHidden;
    std::vector<char> mergeRow, mergeCol;
    std::vector<int> colAlign, fixedAlign;
    int mergeMode = merge::Never;
    int row = 0, col = 0, rowSel = 0, colSel = 0;
    int selMode = selmode::Free, highlight = highlight::Always;
    bool allowSelection = true, allowBig = true;
    bool redraw = true, pending = false;
    int mouseRow = -1, mouseCol = -1;
    int pictureType = 0;
    bool dragging = false;
    QWidget* dragSource = nullptr;

    std::string_view text(int r, int c) const {
        CellText& t = cells[static_cast<size_t>(c)][static_cast<size_t>(r)];
        if (t.hasValue()) makeText(t);
        return t.view();
    }
    void makeText(CellText& t) const {
        std::string s;
        try {
            s = makers[t.maker()]->Text(t.value());
        } catch (const std::exception&) {
            // A value that cannot be written shows as an empty cell.
        }
        t.assign(s);
    }
    uint32_t addMaker(std::shared_ptr<const ValueTexts> m) {
        for (size_t i = makers.size(); i-- > 0;)
            if (makers[i] == m) return static_cast<uint32_t>(i);
        if (makers.size() >= makerLimit) compactMakers();
        makers.push_back(std::move(m));
        return static_cast<uint32_t>(makers.size() - 1);
    }
    // Drops the makers no cell uses any more.
    void compactMakers() {
        constexpr uint32_t Unused = UINT32_MAX;
        std::vector<uint32_t> index(makers.size(), Unused);
        for (const auto& column : cells)
            for (const CellText& t : column)
                if (t.hasValue()) index[t.maker()] = 0;
        std::vector<std::shared_ptr<const ValueTexts>> kept;
        for (size_t i = 0; i < makers.size(); ++i)
            if (index[i] != Unused) {
                index[i] = static_cast<uint32_t>(kept.size());
                kept.push_back(std::move(makers[i]));
            }
        for (auto& column : cells)
            for (CellText& t : column)
                if (t.hasValue()) t.setMaker(index[t.maker()]);
        makers = std::move(kept);
        makerLimit = std::max<size_t>(32, 2 * makers.size());
    }
    const CellFormat* format(int r, int c) const {
        if (formats.empty()) return nullptr;
        auto it = formats.find(cellKey(r, c));
        return it == formats.end() ? nullptr : &it->second;
    }
    bool inBlock(int r, int c) const {
        int r1 = std::min(row, rowSel), r2 = std::max(row, rowSel);
        int c1 = std::min(col, colSel), c2 = std::max(col, colSel);
        if (selMode == selmode::ByRow || selMode == selmode::ListBox) return r >= r1 && r <= r2;
        if (selMode == selmode::ByColumn) return c >= c1 && c <= c2;
        return r >= r1 && r <= r2 && c >= c1 && c <= c2;
    }
};

// ------------------------------------------------------------------ model

class FlexGridModel : public QAbstractTableModel {
public:
    explicit FlexGridModel(FlexGrid* g) : QAbstractTableModel(g), g_(g) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid()) return 0;
        return std::max(0, g_->d_->rows - g_->d_->fixedRows);
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid()) return 0;
        return std::max(0, g_->d_->cols - g_->d_->fixedCols);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        std::string_view t = g_->d_->text(index.row() + g_->d_->fixedRows, index.column() + g_->d_->fixedCols);
        return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    }
    Qt::ItemFlags flags(const QModelIndex&) const override { return Qt::ItemIsEnabled; }
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
    void cellChanged(int r, int c) {
        QModelIndex i = index(r, c);
        emit dataChanged(i, i);
    }
    void allChanged() {
        if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }

private:
    FlexGrid* g_;
};

// ------------------------------------------------------------------ painting helpers

class CellPainter : public QAbstractItemDelegate {
public:
    explicit CellPainter(FlexGrid* g) : QAbstractItemDelegate(g), g_(g) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        g_->paintCell(p, 0, index.row() + g_->d_->fixedRows, index.column() + g_->d_->fixedCols, option.rect);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {DefaultColWidthPx, g_->defaultRowHeightPx()};
    }

private:
    FlexGrid* g_;
};

// The headings: a horizontal header draws the fixed rows above each column, a
// vertical one the fixed columns beside each row.
class FixedHeader : public QHeaderView {
public:
    FixedHeader(Qt::Orientation o, FlexGrid* g) : QHeaderView(o, g), g_(g) {
        setSectionsClickable(false);
        setHighlightSections(false);
        setSectionResizeMode(QHeaderView::Interactive);
        setMinimumSectionSize(0);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    QSize sizeHint() const override {
        // Only the thickness counts; the length follows the sections.
        if (orientation() == Qt::Horizontal) return {0, g_->fixedRowsHeight()};
        return {g_->fixedColsWidth(), 0};
    }

protected:
    void paintSection(QPainter* p, const QRect& rect, int logical) const override {
        const GridData& d = *g_->d_;
        if (orientation() == Qt::Horizontal) {
            int c = logical + d.fixedCols;
            for (int r = 0; r < d.fixedRows; ++r) {
                QRect cell = g_->regionCellRect(1, r, c);
                cell.setX(rect.x());
                cell.setWidth(rect.width());
                if (cell.height() > 0) g_->paintCell(p, 1, r, c, cell);
            }
        } else {
            int r = logical + d.fixedRows;
            for (int c = 0; c < d.fixedCols; ++c) {
                QRect cell = g_->regionCellRect(2, r, c);
                cell.setY(rect.y());
                cell.setHeight(rect.height());
                if (cell.width() > 0) g_->paintCell(p, 2, r, c, cell);
            }
        }
    }

private:
    FlexGrid* g_;
};

class FixedCorner : public QWidget {
public:
    explicit FixedCorner(FlexGrid* g) : QWidget(g), g_(g) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().button());
        const GridData& d = *g_->d_;
        for (int r = 0; r < d.fixedRows; ++r)
            for (int c = 0; c < d.fixedCols; ++c) {
                QRect cell = g_->regionCellRect(3, r, c);
                if (cell.width() > 0 && cell.height() > 0) g_->paintCell(&p, 3, r, c, cell);
            }
    }

private:
    FlexGrid* g_;
};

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
    hHeader_->viewport()->installEventFilter(this);
    vHeader_->viewport()->installEventFilter(this);
    corner_->installEventFilter(this);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setRows(50);
    setCols(10);
    setFixedRows(1);
    setFixedCols(1);
}

FlexGrid::~FlexGrid() = default;

int FlexGrid::defaultRowHeightPx() const { return std::max(16, fontMetrics().height() + 4); }

int FlexGrid::rowHeightPx(int row) const {
    auto it = d_->rowHeight.find(row);
    return it == d_->rowHeight.end() ? defaultRowHeightPx() : it->second;
}

int FlexGrid::colWidthPx(int col) const {
    int w = d_->colWidth[static_cast<size_t>(col)];
    return w < 0 ? DefaultColWidthPx : w;
}

int FlexGrid::fixedRowsHeight() const {
    int h = 0;
    for (int r = 0; r < d_->fixedRows; ++r)
        if (!d_->rowHidden[static_cast<size_t>(r)]) h += rowHeightPx(r);
    return h;
}

int FlexGrid::fixedColsWidth() const {
    int w = 0;
    for (int c = 0; c < d_->fixedCols; ++c)
        if (!d_->colHidden[static_cast<size_t>(c)]) w += colWidthPx(c);
    return w;
}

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

void FlexGrid::setRows(int rows) {
    if (rows < 0) throw RuntimeError(vberr::InvalidPropertyValue, "Invalid property value");
    if (rows == d_->rows) return;
    model_->beginReset();
    GridData& d = *d_;
    for (auto& column : d.cells) {
        column.resize(static_cast<size_t>(rows));
        column.shrink_to_fit();
    }
    if (rows < d.rows) {
        for (auto it = d.formats.begin(); it != d.formats.end();)
            it = static_cast<int>(it->first >> 32) >= rows ? d.formats.erase(it) : std::next(it);
        for (auto it = d.rowHeight.begin(); it != d.rowHeight.end();)
            it = it->first >= rows ? d.rowHeight.erase(it) : std::next(it);
    }
    d.rowHidden.resize(static_cast<size_t>(rows), 0);
    d.mergeRow.resize(static_cast<size_t>(rows), 0);
    d.rows = rows;
    d.fixedRows = std::min(d.fixedRows, rows);
    d.row = std::clamp(d.row, 0, std::max(0, rows - 1));
    d.rowSel = std::clamp(d.rowSel, 0, std::max(0, rows - 1));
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
    for (auto& column : d.cells)
        if (static_cast<int>(column.size()) != d.rows) column.resize(static_cast<size_t>(d.rows));
    if (cols < d.cols)
        for (auto it = d.formats.begin(); it != d.formats.end();)
            it = static_cast<int>(it->first & 0xFFFFFFFFu) >= cols ? d.formats.erase(it) : std::next(it);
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
        int logical = c - d.fixedCols;
        hHeader_->resizeSection(logical, colWidthPx(c));
        if (d.colHidden[static_cast<size_t>(c)] != hHeader_->isSectionHidden(logical))
            hHeader_->setSectionHidden(logical, d.colHidden[static_cast<size_t>(c)]);
    }
    for (const auto& [r, h] : d.rowHeight)
        if (r >= d.fixedRows) vHeader_->resizeSection(r - d.fixedRows, h);
    for (int r = d.fixedRows; r < d.rows; ++r)
        if (d.rowHidden[static_cast<size_t>(r)]) vHeader_->setSectionHidden(r - d.fixedRows, true);
}

void FlexGrid::shapeChanged() {
    applySizes();
    headersChanged();
}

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
    if (!corner_) return;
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

std::string_view FlexGrid::TextView(int row, int col) const {
    checkCell(row, col);
    return d_->text(row, col);
}

void FlexGrid::setTextMatrix(int row, int col, std::string_view text) {
    checkCell(row, col);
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
    const size_t n = std::min(values.size(), static_cast<size_t>(d.rows - row));
    if (n == 0) return;
    const uint32_t maker = d.addMaker(std::move(texts));
    auto& column = d.cells[static_cast<size_t>(col)];
    for (size_t k = 0; k < n; ++k) column[static_cast<size_t>(row) + k].setValue(values[k], maker);
    if (d.redraw) model_->allChanged();
    repaintAll();
}

void ValueTexts::WidthSamples(const std::vector<double>& values, std::vector<double>& samples) const {
    // Keyed by sign and exponent: a binary magnitude holds at most one power
    // of ten or one half power, so its extremes have the most integer digits
    // and the most decimals a magnitude-driven format gives.
    std::vector<int> slot(4096, -1);
    std::vector<std::pair<double, double>> range;
    for (double v : values) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        int& i = slot[static_cast<size_t>(bits >> 52)];
        if (i < 0) {
            i = static_cast<int>(range.size());
            range.emplace_back(v, v);
        } else {
            auto& [lo, hi] = range[static_cast<size_t>(i)];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    for (const auto& [lo, hi] : range) {
        samples.push_back(lo);
        if (hi != lo) samples.push_back(hi);
    }
}

void FlexGrid::cellChanged(int row, int col) {
    if (!d_->redraw) {
        d_->pending = true;
        return;
    }
    if (row >= d_->fixedRows && col >= d_->fixedCols)
        model_->cellChanged(row - d_->fixedRows, col - d_->fixedCols);
    else if (row < d_->fixedRows && col < d_->fixedCols)
        corner_->update();
    else if (row < d_->fixedRows)
        hHeader_->viewport()->update();
    else
        vHeader_->viewport()->update();
}

// ------------------------------------------------------------------ cursor and selection

int FlexGrid::Row() const { return d_->row; }
int FlexGrid::Col() const { return d_->col; }
int FlexGrid::RowSel() const { return d_->rowSel; }
int FlexGrid::ColSel() const { return d_->colSel; }

void FlexGrid::setRow(int row) {
    checkRow(row);
    moveTo(row, d_->col, row, d_->col, false);
}

void FlexGrid::setCol(int col) {
    checkCol(col);
    moveTo(d_->row, col, d_->row, col, false);
}

void FlexGrid::setRowSel(int row) {
    checkRow(row);
    moveTo(d_->row, d_->col, row, d_->colSel, false);
}

void FlexGrid::setColSel(int col) {
    checkCol(col);
    moveTo(d_->row, d_->col, d_->rowSel, col, false);
}

void FlexGrid::Select(int row, int col, int rowSel, int colSel) {
    if (rowSel < 0) rowSel = row;
    if (colSel < 0) colSel = col;
    checkCell(row, col);
    checkCell(rowSel, colSel);
    moveTo(row, col, rowSel, colSel, false);
}

void FlexGrid::GetSelection(int& row1, int& col1, int& row2, int& col2) const {
    row1 = std::min(d_->row, d_->rowSel);
    row2 = std::max(d_->row, d_->rowSel);
    col1 = std::min(d_->col, d_->colSel);
    col2 = std::max(d_->col, d_->colSel);
}

bool FlexGrid::moveTo(int row, int col, int rowSel, int colSel, bool byUser) {
    GridData& d = *d_;
    int oldRow = d.row, oldCol = d.col;
    bool cellMoves = row != oldRow || col != oldCol;
    if (cellMoves) {
        bool cancel = false;
        emit BeforeRowColChange(oldRow, oldCol, row, col, cancel);
        if (cancel) return false;
    }
    bool selMoves = cellMoves || rowSel != d.rowSel || colSel != d.colSel;
    d.row = row;
    d.col = col;
    d.rowSel = rowSel;
    d.colSel = colSel;
    if (selMoves) selectionChanged_();
    (void)byUser;
    if (cellMoves) emit AfterRowColChange(oldRow, oldCol, row, col);
    if (selMoves) emit SelChange();
    return true;
}

void FlexGrid::selectionChanged_() {
    if (!d_->redraw) {
        d_->pending = true;
        return;
    }
    viewport()->update();
}

int FlexGrid::SelectionMode() const { return d_->selMode; }
void FlexGrid::setSelectionMode(int mode) {
    d_->selMode = mode;
    selectionChanged_();
}
bool FlexGrid::AllowSelection() const { return d_->allowSelection; }
void FlexGrid::setAllowSelection(bool allow) { d_->allowSelection = allow; }
bool FlexGrid::AllowBigSelection() const { return d_->allowBig; }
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
    int m = rowAt(0);
    return m < 0 ? d_->fixedRows : m + d_->fixedRows;
}

void FlexGrid::setTopRow(int row) {
    if (row < 0) throw RuntimeError(vberr::InvalidPropertyIndex, "Subscript out of range");
    if (row < d_->fixedRows) row = d_->fixedRows;
    if (row >= d_->rows) return;  // nothing to scroll to
    updateGeometries();
    verticalScrollBar()->setValue(visibleRowsBefore(row - d_->fixedRows));
}

int FlexGrid::BottomRow() const {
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
    int m = columnAt(std::max(0, viewport()->width() - 1));
    if (m >= 0) return m + d_->fixedCols;
    for (int c = d_->cols - 1; c >= d_->fixedCols; --c)
        if (!d_->colHidden[static_cast<size_t>(c)]) return c;
    return d_->fixedCols;
}

void FlexGrid::ensureVisible(int row, int col) {
    if (row >= d_->fixedRows && col >= d_->fixedCols && row < d_->rows && col < d_->cols)
        scrollTo(model_->index(row - d_->fixedRows, col - d_->fixedCols));
}

int FlexGrid::MouseRow() const { return d_->mouseRow; }
int FlexGrid::MouseCol() const { return d_->mouseCol; }

// ------------------------------------------------------------------ redraw

bool FlexGrid::Redraw() const { return d_->redraw; }

void FlexGrid::setRedraw(bool on) {
    if (on == d_->redraw) return;
    d_->redraw = on;
    setUpdatesEnabled(on);
    if (on && d_->pending) {
        d_->pending = false;
        model_->allChanged();
        headersChanged();
    }
}

// ------------------------------------------------------------------ sizes

double FlexGrid::ColWidth(int col) const {
    checkCol(col);
    return static_cast<double>(colWidthPx(col)) * TwipsPerPixel;
}

void FlexGrid::setColWidth(int col, double twips) {
    checkCol(col);
    int px = twips < 0 ? -1 : pxFromTwips(twips);
    d_->colWidth[static_cast<size_t>(col)] = px;
    if (col >= d_->fixedCols) hHeader_->resizeSection(col - d_->fixedCols, colWidthPx(col));
    headersChanged();
}

double FlexGrid::RowHeight(int row) const {
    checkRow(row);
    return static_cast<double>(rowHeightPx(row)) * TwipsPerPixel;
}

void FlexGrid::setRowHeight(int row, double twips) {
    checkRow(row);
    if (twips < 0)
        d_->rowHeight.erase(row);
    else
        d_->rowHeight[row] = pxFromTwips(twips);
    if (row >= d_->fixedRows) vHeader_->resizeSection(row - d_->fixedRows, rowHeightPx(row));
    else headersChanged();
}

void FlexGrid::AutoSize(int col1, int col2, bool equal, double extraSpace) {
    if (col2 < 0) col2 = col1;
    if (col1 > col2) std::swap(col1, col2);
    checkCol(col1);
    checkCol(col2);
    GridData& d = *d_;
    QFont bold = font();
    bold.setBold(true);
    QFontMetrics fm(font()), fmBold(bold);
    if (!d.advancesValid || d.advanceFont != font()) {
        QFontMetricsF f(font());
        for (int ch = 0; ch < 128; ++ch)
            d.advances[static_cast<size_t>(ch)] =
                ch < 32 || ch == 127 ? -1.0f : static_cast<float>(f.horizontalAdvance(QChar(ch)));
        d.advanceFont = font();
        d.advancesValid = true;
    }
    auto exact = [](const QFontMetrics& m, std::string_view t) {
        return m.horizontalAdvance(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
    };
    // The summed advances of a plain ASCII text; -1 when it needs shaping.
    auto estimate = [&d](std::string_view t) {
        float w = 0;
        for (char ch : t) {
            auto u = static_cast<unsigned char>(ch);
            if (u >= 128 || d.advances[u] < 0) return -1.0f;
            w += d.advances[u];
        }
        return w;
    };
    // Bold cells of the columns, found from the formats rather than cell by cell.
    const int n = col2 - col1 + 1;
    std::vector<std::vector<char>> boldRows(static_cast<size_t>(n));
    for (const auto& [key, f] : d.formats) {
        if (!(f.flags & CellFormat::Bold)) continue;
        int r = static_cast<int>(key >> 32), c = static_cast<int>(key & 0xFFFFFFFFu);
        if (c < col1 || c > col2 || r >= d.rows) continue;
        auto& b = boldRows[static_cast<size_t>(c - col1)];
        if (b.empty()) b.resize(static_cast<size_t>(d.rows), 0);
        b[static_cast<size_t>(r)] = 1;
    }
    int extra = pxFromTwips(extraSpace);
    std::vector<int> widths;
    struct Candidate {
        float estimate;
        std::string_view text;
    };
    std::vector<Candidate> candidates;
    std::deque<std::string> made;
    std::vector<std::pair<uint32_t, std::vector<double>>> values;
    std::vector<double> samples;
    for (int c = col1; c <= col2; ++c) {
        int w = 0;
        candidates.clear();
        made.clear();
        values.clear();
        const auto& isBold = boldRows[static_cast<size_t>(c - col1)];
        auto& column = d.cells[static_cast<size_t>(c)];
        auto consider = [&](std::string_view t) {
            float e = estimate(t);
            if (e < 0)
                w = std::max(w, exact(fm, t));
            else
                candidates.push_back({e, t});
        };
        for (int r = 0; r < d.rows; ++r) {
            CellText& cell = column[static_cast<size_t>(r)];
            if (cell.empty()) continue;
            // A label merged across columns spans them: it widens none of them.
            if (d.mergeMode != merge::Never && d.mergeRow[static_cast<size_t>(r)] &&
                (hMerged(r, c) || (c > 0 && hMerged(r, c - 1))))
                continue;
            if (!isBold.empty() && isBold[static_cast<size_t>(r)]) {
                w = std::max(w, exact(fmBold, d.text(r, c)));
            } else if (cell.hasValue()) {
                auto it = std::find_if(values.begin(), values.end(),
                                       [&](const auto& v) { return v.first == cell.maker(); });
                if (it == values.end()) {
                    values.emplace_back(cell.maker(), std::vector<double>());
                    it = std::prev(values.end());
                }
                it->second.push_back(cell.value());
            } else {
                consider(cell.view());
            }
        }
        for (const auto& [maker, v] : values) {
            samples.clear();
            const ValueTexts& texts = *d.makers[maker];
            texts.WidthSamples(v, samples);
            for (double x : samples) {
                try {
                    made.push_back(texts.Text(x));
                } catch (const std::exception&) {
                    continue;
                }
                consider(made.back());
            }
        }
        // Kerning and rounding keep summed advances close to the shaped width:
        // shaping the few widest by that rank finds the widest text.
        if (candidates.size() > ExactMeasures) {
            std::nth_element(candidates.begin(), candidates.begin() + ExactMeasures - 1, candidates.end(),
                             [](const Candidate& a, const Candidate& b) { return a.estimate > b.estimate; });
            candidates.resize(ExactMeasures);
        }
        for (const Candidate& k : candidates) w = std::max(w, exact(fm, k.text));
        widths.push_back(w + 2 * TextMargin + 2 + extra);
    }
    if (equal) {
        int m = *std::max_element(widths.begin(), widths.end());
        std::fill(widths.begin(), widths.end(), m);
    }
    for (int c = col1; c <= col2; ++c) setColWidth(c, static_cast<double>(widths[static_cast<size_t>(c - col1)]) * TwipsPerPixel);
}

bool FlexGrid::RowHidden(int row) const {
    checkRow(row);
    return d_->rowHidden[static_cast<size_t>(row)] != 0;
}

void FlexGrid::setRowHidden(int row, bool hidden) {
    checkRow(row);
    char& h = d_->rowHidden[static_cast<size_t>(row)];
    if ((h != 0) == hidden) return;
    h = hidden ? 1 : 0;
    if (row >= d_->fixedRows)
        vHeader_->setSectionHidden(row - d_->fixedRows, hidden);
    else
        headersChanged();
}

bool FlexGrid::ColHidden(int col) const {
    checkCol(col);
    return d_->colHidden[static_cast<size_t>(col)] != 0;
}

void FlexGrid::setColHidden(int col, bool hidden) {
    checkCol(col);
    char& h = d_->colHidden[static_cast<size_t>(col)];
    if ((h != 0) == hidden) return;
    h = hidden ? 1 : 0;
    if (col >= d_->fixedCols)
        hHeader_->setSectionHidden(col - d_->fixedCols, hidden);
    else
        headersChanged();
}

// ------------------------------------------------------------------ merging

int FlexGrid::MergeCells() const { return d_->mergeMode; }
void FlexGrid::setMergeCells(int mode) {
    d_->mergeMode = mode;
    repaintAll();
}
bool FlexGrid::MergeRow(int row) const {
    checkRow(row);
    return d_->mergeRow[static_cast<size_t>(row)] != 0;
}
void FlexGrid::setMergeRow(int row, bool m) {
    checkRow(row);
    d_->mergeRow[static_cast<size_t>(row)] = m ? 1 : 0;
    repaintAll();
}
bool FlexGrid::MergeCol(int col) const {
    checkCol(col);
    return d_->mergeCol[static_cast<size_t>(col)] != 0;
}
void FlexGrid::setMergeCol(int col, bool m) {
    checkCol(col);
    d_->mergeCol[static_cast<size_t>(col)] = m ? 1 : 0;
    repaintAll();
}

bool FlexGrid::textEqual(int r1, int c1, int r2, int c2) const { return d_->text(r1, c1) == d_->text(r2, c2); }

// (row, col) merges with (row, col + 1). Under the restricting modes a pair
// merges only where the pair above merges too, when the row above is itself
// marked for merging; neighbours across the fixed/scrollable edge never merge.
bool FlexGrid::hMerged(int row, int col) const {
    const GridData& d = *d_;
    if (d.mergeMode == merge::Never || col + 1 >= d.cols || (col + 1 == d.fixedCols)) return false;
    bool restrict = d.mergeMode == merge::RestrictColumns || d.mergeMode == merge::RestrictAll ||
                    d.mergeMode == merge::RestrictRows;
    for (int r = row; r >= 0; --r) {
        if (!d.mergeRow[static_cast<size_t>(r)]) return r != row;
        if (!textEqual(r, col, r, col + 1)) return false;
        if (!restrict || r == d.fixedRows) return true;
    }
    return true;
}

// (row, col) merges with (row + 1, col); restricted by the column to the left.
bool FlexGrid::vMerged(int row, int col) const {
    const GridData& d = *d_;
    if (d.mergeMode == merge::Never || row + 1 >= d.rows || (row + 1 == d.fixedRows)) return false;
    bool restrict = d.mergeMode == merge::RestrictRows || d.mergeMode == merge::RestrictAll ||
                    d.mergeMode == merge::RestrictColumns;
    for (int c = col; c >= 0; --c) {
        if (!d.mergeCol[static_cast<size_t>(c)]) return c != col;
        if (!textEqual(row, c, row + 1, c)) return false;
        if (!restrict || c == d.fixedCols) return true;
    }
    return true;
}

void FlexGrid::GetMergedRange(int row, int col, int& r1, int& c1, int& r2, int& c2) const {
    checkCell(row, col);
    const GridData& d = *d_;
    r1 = r2 = row;
    c1 = c2 = col;
    if (d.mergeMode == merge::Never) return;
    int cLo = col < d.fixedCols ? 0 : d.fixedCols, cHi = col < d.fixedCols ? d.fixedCols - 1 : d.cols - 1;
    int rLo = row < d.fixedRows ? 0 : d.fixedRows, rHi = row < d.fixedRows ? d.fixedRows - 1 : d.rows - 1;
    for (int n = 0; n < MaxRunScan && c1 > cLo && hMerged(row, c1 - 1); ++n) --c1;
    for (int n = 0; n < MaxRunScan && c2 < cHi && hMerged(row, c2); ++n) ++c2;
    if (c1 == col && c2 == col) {
        for (int n = 0; n < MaxRunScan && r1 > rLo && vMerged(r1 - 1, col); ++n) --r1;
        for (int n = 0; n < MaxRunScan && r2 < rHi && vMerged(r2, col); ++n) ++r2;
    }
}

// ------------------------------------------------------------------ alignment and formats

int FlexGrid::ColAlignment(int col) const {
    checkCol(col);
    return d_->colAlign[static_cast<size_t>(col)];
}
void FlexGrid::setColAlignment(int col, int a) {
    checkCol(col);
    d_->colAlign[static_cast<size_t>(col)] = a;
    repaintAll();
}
int FlexGrid::FixedAlignment(int col) const {
    checkCol(col);
    return d_->fixedAlign[static_cast<size_t>(col)];
}
void FlexGrid::setFixedAlignment(int col, int a) {
    checkCol(col);
    d_->fixedAlign[static_cast<size_t>(col)] = a;
    repaintAll();
}

void FlexGrid::applyFormat(const std::function<void(int, int)>& f) {
    int r1, c1, r2, c2;
    GetSelection(r1, c1, r2, c2);
    for (int c = c1; c <= c2; ++c)
        for (int r = r1; r <= r2; ++r) f(r, c);
    repaintAll();
}

// Takes a flag off the selected block: through the formats when they are
// fewer than the block's cells.
void FlexGrid::clearFlag(uint8_t flag) {
    if (d_->formats.empty()) return;
    int r1, c1, r2, c2;
    GetSelection(r1, c1, r2, c2);
    if (d_->formats.size() >= static_cast<size_t>(r2 - r1 + 1) * static_cast<size_t>(c2 - c1 + 1)) {
        applyFormat([&](int r, int c) {
            auto it = d_->formats.find(cellKey(r, c));
            if (it == d_->formats.end()) return;
            it->second.flags &= static_cast<uint8_t>(~flag);
            if (it->second.flags == 0) d_->formats.erase(it);
        });
        return;
    }
    for (auto it = d_->formats.begin(); it != d_->formats.end();) {
        int r = static_cast<int>(it->first >> 32), c = static_cast<int>(it->first & 0xFFFFFFFFu);
        if (r >= r1 && r <= r2 && c >= c1 && c <= c2) {
            it->second.flags &= static_cast<uint8_t>(~flag);
            if (it->second.flags == 0) {
                it = d_->formats.erase(it);
                continue;
            }
        }
        ++it;
    }
    repaintAll();
}

namespace {
void setFlag(std::unordered_map<uint64_t, CellFormat>& formats, int r, int c, uint8_t flag, bool on,
             const std::function<void(CellFormat&)>& set = {}) {
    uint64_t k = cellKey(r, c);
    if (!on) {
        auto it = formats.find(k);
        if (it == formats.end()) return;
        it->second.flags &= static_cast<uint8_t>(~flag);
        if (it->second.flags == 0) formats.erase(it);
        return;
    }
    CellFormat& f = formats[k];
    f.flags |= flag;
    if (set) set(f);
}
}  // namespace

int FlexGrid::CellAlignment() const {
    const CellFormat* f = d_->format(d_->row, d_->col);
    if (f && (f->flags & CellFormat::Align)) return f->align;
    return d_->row < d_->fixedRows ? FixedAlignment(d_->col) : ColAlignment(d_->col);
}

void FlexGrid::setCellAlignment(int a) {
    applyFormat([&](int r, int c) {
        setFlag(d_->formats, r, c, CellFormat::Align, true, [a](CellFormat& f) { f.align = static_cast<int8_t>(a); });
    });
}

bool FlexGrid::CellFontBold() const {
    const CellFormat* f = d_->format(d_->row, d_->col);
    return f && (f->flags & CellFormat::Bold);
}

void FlexGrid::setCellFontBold(bool bold) {
    if (!bold) {
        clearFlag(CellFormat::Bold);
        return;
    }
    applyFormat([&](int r, int c) { setFlag(d_->formats, r, c, CellFormat::Bold, bold); });
}

bool FlexGrid::CellFontItalic() const {
    const CellFormat* f = d_->format(d_->row, d_->col);
    return f && (f->flags & CellFormat::Italic);
}

void FlexGrid::setCellFontItalic(bool italic) {
    if (!italic) {
        clearFlag(CellFormat::Italic);
        return;
    }
    applyFormat([&](int r, int c) { setFlag(d_->formats, r, c, CellFormat::Italic, italic); });
}

uint32_t FlexGrid::CellForeColor() const {
    const CellFormat* f = d_->format(d_->row, d_->col);
    return (f && (f->flags & CellFormat::Fore)) ? f->fore : 0;
}

void FlexGrid::setCellForeColor(uint32_t color) {
    applyFormat([&](int r, int c) {
        setFlag(d_->formats, r, c, CellFormat::Fore, color != 0, [color](CellFormat& f) { f.fore = color; });
    });
}

uint32_t FlexGrid::CellBackColor() const {
    const CellFormat* f = d_->format(d_->row, d_->col);
    return (f && (f->flags & CellFormat::Back)) ? f->back : 0;
}

void FlexGrid::setCellBackColor(uint32_t color) {
    applyFormat([&](int r, int c) {
        setFlag(d_->formats, r, c, CellFormat::Back, color != 0, [color](CellFormat& f) { f.back = color; });
    });
}

void FlexGrid::Clear(int where, int what) {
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
                int r = static_cast<int>(it->first >> 32), c = static_cast<int>(it->first & 0xFFFFFFFFu);
                it = (r >= r1 && r <= r2 && c >= c1 && c <= c2) ? d.formats.erase(it) : std::next(it);
            }
    }
    if (d.redraw) model_->allChanged();
    repaintAll();
}

// ------------------------------------------------------------------ painting

QRect FlexGrid::regionCellRect(int region, int row, int col) const {
    const GridData& d = *d_;
    int x = 0, y = 0, w = 0, h = 0;
    if (region == 0 || region == 1) {
        int logical = col - d.fixedCols;
        x = hHeader_->sectionViewportPosition(logical);
        w = hHeader_->isSectionHidden(logical) ? 0 : hHeader_->sectionSize(logical);
    } else {
        for (int c = 0; c < col; ++c)
            if (!d.colHidden[static_cast<size_t>(c)]) x += colWidthPx(c);
        w = d.colHidden[static_cast<size_t>(col)] ? 0 : colWidthPx(col);
    }
    if (region == 0 || region == 2) {
        int logical = row - d.fixedRows;
        y = vHeader_->sectionViewportPosition(logical);
        h = vHeader_->isSectionHidden(logical) ? 0 : vHeader_->sectionSize(logical);
    } else {
        for (int r = 0; r < row; ++r)
            if (!d.rowHidden[static_cast<size_t>(r)]) y += rowHeightPx(r);
        h = d.rowHidden[static_cast<size_t>(row)] ? 0 : rowHeightPx(row);
    }
    return {x, y, w, h};
}

void FlexGrid::paintCell(QPainter* p, int region, int row, int col, const QRect& rect) const {
    const GridData& d = *d_;
    bool fixed = region != 0;
    const CellFormat* f = d.format(row, col);
    const QPalette& pal = palette();

    bool focus = hasFocus();
    bool current = row == d.row && col == d.col;
    bool highlighted = !fixed && d.highlight != highlight::Never &&
                       (d.highlight == highlight::Always || focus) && d.inBlock(row, col) && !current;

    QColor back = fixed ? pal.color(QPalette::Button) : pal.color(QPalette::Base);
    QColor fore = fixed ? pal.color(QPalette::ButtonText) : pal.color(QPalette::Text);
    if (f && (f->flags & CellFormat::Back)) back = fromBgr(f->back);
    if (f && (f->flags & CellFormat::Fore)) fore = fromBgr(f->fore);
    if (highlighted) {
        back = pal.color(QPalette::Highlight);
        fore = pal.color(QPalette::HighlightedText);
    }
    p->fillRect(rect, back);

    // Grid lines on the right and bottom, left out inside a merged run.
    bool mergeRight = hMerged(row, col), mergeDown = vMerged(row, col);
    p->setPen(fixed ? pal.color(QPalette::Mid) : pal.color(QPalette::Midlight).darker(110));
    if (!mergeRight) p->drawLine(rect.topRight(), rect.bottomRight());
    if (!mergeDown) p->drawLine(rect.bottomLeft(), rect.bottomRight());

    // The run this cell belongs to, so a merged text is centred over all of it.
    int r1, c1, r2, c2;
    GetMergedRange(row, col, r1, c1, r2, c2);
    QRect run = rect;
    if (c1 != c2 || r1 != r2) {
        QRect a = regionCellRect(region, r1, c1), b = regionCellRect(region, r2, c2);
        run = QRect(a.topLeft(), b.bottomRight());
    }

    std::string_view t = d.text(row, col);
    if (!t.empty()) {
        int code = (f && (f->flags & CellFormat::Align)) ? f->align
                   : fixed                               ? d.fixedAlign[static_cast<size_t>(col)]
                                                         : d.colAlign[static_cast<size_t>(col)];
        QFont font = this->font();
        if (f && (f->flags & CellFormat::Bold)) font.setBold(true);
        if (f && (f->flags & CellFormat::Italic)) font.setItalic(true);
        p->save();
        p->setClipRect(rect);
        p->setFont(font);
        p->setPen(fore);
        p->drawText(run.adjusted(TextMargin, 1, -TextMargin, -1), static_cast<int>(qtAlign(code, looksNumeric(t))),
                    QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
        p->restore();
    }
    if (current && !fixed && focus) {
        QPen pen(pal.color(QPalette::Text), 1, Qt::DotLine);
        p->setPen(pen);
        p->drawRect(rect.adjusted(1, 1, -2, -2));
    }
}

// ------------------------------------------------------------------ picture

int FlexGrid::PictureType() const { return d_->pictureType; }
void FlexGrid::setPictureType(int type) { d_->pictureType = type; }

QImage FlexGrid::Picture() {
    bool wasOn = d_->redraw;
    if (!wasOn) setRedraw(true);
    updateGeometries();
    int left = frameWidth(), top = frameWidth();
    int headW = vHeader_->isVisible() ? vHeader_->width() : 0;
    int headH = hHeader_->isVisible() ? hHeader_->height() : 0;
    int cellsW = std::max(0, std::min(viewport()->width(), hHeader_->length() - hHeader_->offset()));
    int cellsH = std::max(0, std::min(viewport()->height(), vHeader_->length() - vHeader_->offset()));
    if (model_->columnCount() == 0) cellsW = 0;
    if (model_->rowCount() == 0) cellsH = 0;
    QSize size(headW + cellsW, headH + cellsH);
    QImage img;
    if (!size.isEmpty()) {
        img = QImage(size, QImage::Format_RGB32);
        img.fill(Qt::white);
        render(&img, QPoint(), QRegion(QRect(QPoint(left, top), size)), QWidget::DrawChildren);
    }
    if (!wasOn) setRedraw(false);
    if (img.isNull()) throw RuntimeError(481, "Invalid picture");
    if (d_->pictureType == 1) img = img.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    return img;
}

// ------------------------------------------------------------------ mouse and keys

bool FlexGrid::cellAt(QWidget* source, const QPoint& pos, int& row, int& col) const {
    const GridData& d = *d_;
    row = col = -1;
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
int vbShift(Qt::KeyboardModifiers m) {
    return ((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0) | ((m & Qt::AltModifier) ? 4 : 0);
}
}  // namespace

void FlexGrid::handlePress(QWidget* source, QMouseEvent* e) {
    GridData& d = *d_;
    int r, c;
    bool onCell = cellAt(source, e->position().toPoint(), r, c);
    d.mouseRow = r;
    d.mouseCol = c;
    QPoint gp = source->mapTo(this, e->position().toPoint());
    emit MouseDown(vbButton(e->button()), vbShift(e->modifiers()), gp.x() * double(TwipsPerPixel),
                   gp.y() * double(TwipsPerPixel));
    if (!onCell || e->button() != Qt::LeftButton) return;
    if (source == this || source == viewport()) setFocus(Qt::MouseFocusReason);
    bool extend = (e->modifiers() & Qt::ShiftModifier) && d.allowSelection;
    int lastRow = d.rows - 1, lastCol = d.cols - 1;
    bool fixedRow = r < d.fixedRows, fixedCol = c < d.fixedCols;
    d.dragging = true;
    d.dragSource = source;
    if (fixedRow && fixedCol) {
        if (d.allowBig && d.allowSelection && d.fixedRows < d.rows && d.fixedCols < d.cols)
            moveTo(d.fixedRows, d.fixedCols, lastRow, lastCol, true);
    } else if (fixedRow) {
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

void FlexGrid::handleMove(QWidget* source, QMouseEvent* e) {
    GridData& d = *d_;
    int r, c;
    bool onCell = cellAt(source, e->position().toPoint(), r, c);
    d.mouseRow = r;
    d.mouseCol = c;
    if (!d.dragging || !(e->buttons() & Qt::LeftButton) || !d.allowSelection || source != d.dragSource) return;
    if (!onCell) return;
    if (source == hHeader_->viewport()) {
        moveTo(d.row, d.col, d.rows - 1, std::max(c, d.fixedCols), true);
    } else if (source == vHeader_->viewport()) {
        moveTo(d.row, d.col, std::max(r, d.fixedRows), d.cols - 1, true);
    } else if (source == viewport()) {
        if (d.selMode == selmode::ByRow || d.selMode == selmode::ListBox)
            moveTo(d.row, d.col, r, d.cols - 1, true);
        else if (d.selMode == selmode::ByColumn)
            moveTo(d.row, d.col, d.rows - 1, c, true);
        else
            moveTo(d.row, d.col, r, c, true);
        ensureVisible(r, c);
    }
}

void FlexGrid::handleRelease(QWidget* source, QMouseEvent* e) {
    int r, c;
    cellAt(source, e->position().toPoint(), r, c);
    d_->mouseRow = r;
    d_->mouseCol = c;
    d_->dragging = false;
    QPoint gp = source->mapTo(this, e->position().toPoint());
    emit MouseUp(vbButton(e->button()), vbShift(e->modifiers()), gp.x() * double(TwipsPerPixel),
                 gp.y() * double(TwipsPerPixel));
}

void FlexGrid::mousePressEvent(QMouseEvent* e) { handlePress(viewport(), e); }
void FlexGrid::mouseMoveEvent(QMouseEvent* e) { handleMove(viewport(), e); }
void FlexGrid::mouseReleaseEvent(QMouseEvent* e) { handleRelease(viewport(), e); }
void FlexGrid::mouseDoubleClickEvent(QMouseEvent*) { emit DblClick(); }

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
            return true;
        }
        case QEvent::MouseMove:
            if (static_cast<QMouseEvent*>(e)->buttons() & Qt::LeftButton && d_->dragging) {
                handleMove(w, static_cast<QMouseEvent*>(e));
                return true;
            }
            handleMove(w, static_cast<QMouseEvent*>(e));
            return false;
        case QEvent::MouseButtonRelease:
            if (d_->dragging) {
                handleRelease(w, static_cast<QMouseEvent*>(e));
                return true;
            }
            handleRelease(w, static_cast<QMouseEvent*>(e));
            return false;
        default: break;
        }
    }
    return QTableView::eventFilter(watched, e);
}

void FlexGrid::keyPressEvent(QKeyEvent* e) {
    GridData& d = *d_;
    bool shift = (e->modifiers() & Qt::ShiftModifier) && d.allowSelection;
    bool ctrl = e->modifiers() & Qt::ControlModifier;
    int r = shift ? d.rowSel : d.row, c = shift ? d.colSel : d.col;
    int page = std::max(1, BottomRow() - TopRow());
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
        if (rLo > rHi || cLo > cHi) return;
        bool byRow = d.selMode == selmode::ByRow || d.selMode == selmode::ListBox;
        bool moved;
        if (shift)
            moved = moveTo(d.row, d.col, r, byRow ? cHi : c, true);
        else if (byRow)
            moved = moveTo(r, cLo, r, cHi, true);
        else
            moved = moveTo(r, c, r, c, true);
        if (moved) ensureVisible(r, c);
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
        if (!t.isEmpty() && t.at(0).unicode() >= 32 && t.at(0).unicode() < 256 && !ctrl) key = t.at(0).unicode();
    }
    }
    if (key == 0) {
        QTableView::keyPressEvent(e);
        return;
    }
    emit KeyPress(key);
}

void FlexGrid::focusInEvent(QFocusEvent* e) {
    QTableView::focusInEvent(e);
    viewport()->update();
}

void FlexGrid::focusOutEvent(QFocusEvent* e) {
    QTableView::focusOutEvent(e);
    viewport()->update();
}

}  // namespace grid
