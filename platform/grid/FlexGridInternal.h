/*
 * Holds the grid's whole state in one GridData and adapts it to Qt's table view. GridData counts
 * rows and columns over the whole grid, fixed ones included, while the model and the headers count
 * scrollable ones only, so fixedRows and fixedCols are added or taken off at each crossing. The
 * model hands out texts, but the cells, headings and corner are all drawn by FlexGrid::paintCell
 * straight from GridData. Cell texts may be made late: a cell keeps a value and the index of its
 * maker until the text is read, so the maker list and the cells must change together.
 */
#pragma once
// What the flex grid's files share: the grid's state (the column store of
// cell texts, the formats, sizes and the current cell), the model the view
// reads, and the widgets that draw the headings. Included by the FlexGrid*.cpp
// files alone.
#include <QAbstractItemDelegate>
#include <QAbstractTableModel>
#include <QFont>
#include <QHeaderView>
#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/grid/CellText.h"
#include "platform/grid/FlexGrid.h"
#include "platform/grid/ValueTexts.h"

namespace grid {

inline constexpr int TwipsPerPixel = 15;
inline constexpr int DefaultColWidthPx = 64;
inline constexpr int TextMargin = 3;

// Rounds to the nearest pixel for sizes from zero up: 100 twips are 6.67 pixels and give 7.
inline int pxFromTwips(double twips) { return static_cast<int>(twips / TwipsPerPixel + 0.5); }

// Packs the row into the upper half and the column into the lower: row 2, column 3 gives
// 0x0000000200000003. The casts through uint32_t keep a sign from spreading into the other half.
inline uint64_t cellKey(int row, int col) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(col);
}

// The formats of one cell. Each flag says whether its format applies; align, fore and back mean
// nothing until their flag is set.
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
    // Cells refer to these by index, so entries may be moved or dropped only through
    // compactMakers, which renumbers the cells.
    std::vector<std::shared_ptr<const ValueTexts>> makers;
    // The list length at which addMaker first tries to drop unused makers.
    size_t makerLimit = 32;
    // Advances of the printable ASCII characters in advanceFont.
    QFont advanceFont;
    std::array<float, 128> advances{};
    bool advancesValid = false;
    // Keyed by cellKey; a cell without an entry has no format of its own.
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
    // While redraw is off, a change of selection only sets pending instead of repainting.
    bool redraw = true, pending = false;
    // The cell under the mouse at the last mouse event, -1 where the pointer was on none.
    int mouseRow = -1, mouseCol = -1;
    int pictureType = 0;
    bool dragging = false;
    // The widget the drag began on; handleMove ignores moves that come from another one.
    QWidget* dragSource = nullptr;

    // Reading may turn the stored value into text, which is why cells is mutable. Row and column
    // are not checked here, and the view owns no characters, so it must not outlive a change to
    // the cell.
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
        // Also reached after a failed conversion, when s is still empty.
        t.assign(s);
    }
    // Returns the index of m, reusing the entry if the same object is already listed. Store the
    // index in a cell before the next call: a compaction started there drops makers that no cell
    // refers to.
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
        // Serves twice: first 0 marks a maker as used, then the mark is replaced by its new index.
        // With makers A, B, C and B unused it ends as 0, Unused, 1, and cells of C go from 2 to 1.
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
        // Twice the kept count leaves room to grow, so the scan over all cells does not run at
        // each new maker: 20 kept give a limit of 40, 10 kept give 32.
        makerLimit = std::max<size_t>(32, 2 * makers.size());
    }
    // Returns null for a cell without formats. The pointer holds until that entry is erased.
    const CellFormat* format(int r, int c) const {
        if (formats.empty()) return nullptr;
        auto it = formats.find(cellKey(r, c));
        return it == formats.end() ? nullptr : &it->second;
    }
    // The block may run either way from the current cell: row 5 with rowSel 2 covers rows 2 to 5.
    // The row modes ignore the column and the column mode ignores the row.
    bool inBlock(int r, int c) const {
        int r1 = std::min(row, rowSel), r2 = std::max(row, rowSel);
        int c1 = std::min(col, colSel), c2 = std::max(col, colSel);
        if (selMode == selmode::ByRow || selMode == selmode::ListBox) return r >= r1 && r <= r2;
        if (selMode == selmode::ByColumn) return c >= c1 && c <= c2;
        return r >= r1 && r <= r2 && c >= c1 && c <= c2;
    }
};

class FlexGridModel : public QAbstractTableModel {
public:
    explicit FlexGridModel(FlexGrid* g) : QAbstractTableModel(g), g_(g) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        // Table cells have no children, so a valid parent must give zero.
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
    // Cells are enabled but not selectable, so Qt keeps no selection of its own beside the block
    // in GridData.
    Qt::ItemFlags flags(const QModelIndex&) const override { return Qt::ItemIsEnabled; }
    // Call before rows or columns change and pair with endReset, so that the view drops what it
    // knows of the old shape.
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
    // Takes model coordinates, that is, without the fixed rows and columns.
    void cellChanged(int r, int c) {
        QModelIndex i = index(r, c);
        emit dataChanged(i, i);
    }
    // An empty model has no corner indexes to report, hence the test.
    void allChanged() {
        if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }

private:
    FlexGrid* g_;
};

// The cells' painter: draws each scrollable cell through FlexGrid::paintCell.
class CellPainter : public QAbstractItemDelegate {
public:
    explicit CellPainter(FlexGrid* g) : QAbstractItemDelegate(g), g_(g) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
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
    // Presses on the heading are handled by FlexGrid's event filter, so Qt's own clicking and
    // highlighting are off. The minimum size of 0 lets a column or row be made narrower than the
    // style would allow.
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
    void paintSection(QPainter* p, const QRect& rect, int logical) const override;

private:
    FlexGrid* g_;
};

// Draws the cells that are in both a fixed row and a fixed column. The opaque attribute means Qt
// does not clear the background first, so paintEvent must fill its whole area.
class FixedCorner : public QWidget {
public:
    explicit FixedCorner(FlexGrid* g) : QWidget(g), g_(g) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    FlexGrid* g_;
};

}  // namespace grid
