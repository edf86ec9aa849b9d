#pragma once
// The flex grid: a grid of text cells with fixed (heading) rows and columns,
// a current cell and a selected block, per-cell formats, hidden rows and
// columns, merging of equal neighbours, and a picture of what it shows.
//
// Rows and columns are numbered from 0 including the fixed ones; sizes are in
// twips. The cells live in a compact column store behind a virtual Qt model,
// so a grid of hundreds of thousands of rows costs only its texts.
// Cell formats (CellFontBold ...) apply to the selected block, the text
// members (Text) to the current cell.
#include <QTableView>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QImage;

namespace grid {

struct GridData;
class ValueTexts;
class FlexGridModel;
class FixedHeader;
class FixedCorner;

// Selection modes.
namespace selmode {
constexpr int Free = 0, ByRow = 1, ByColumn = 2, ListBox = 3;
}
// When the selection is highlighted.
namespace highlight {
constexpr int Never = 0, Always = 1, WithFocus = 2;
}
// Merge modes.
namespace merge {
constexpr int Never = 0, Free = 1, RestrictRows = 2, RestrictColumns = 3, RestrictAll = 4;
}
// Cell alignment codes.
namespace align {
constexpr int LeftTop = 0, LeftCenter = 1, LeftBottom = 2, CenterTop = 3, CenterCenter = 4,
              CenterBottom = 5, RightTop = 6, RightCenter = 7, RightBottom = 8, General = 9;
}
// Clear: where and what.
namespace clearwhere {
constexpr int Everywhere = 0, Scrollable = 1, Selection = 2;
}
namespace clearwhat {
constexpr int Everything = 0, Text = 1, Formatting = 2;
}

class FlexGrid : public QTableView {
    Q_OBJECT
public:
    explicit FlexGrid(QWidget* parent = nullptr);
    ~FlexGrid() override;

    // Shape.
    int Rows() const;
    void setRows(int rows);
    int Cols() const;
    void setCols(int cols);
    int FixedRows() const;
    void setFixedRows(int rows);
    int FixedCols() const;
    void setFixedCols(int cols);

    // Texts. Error 381 for a cell outside the grid.
    std::string TextMatrix(int row, int col) const;
    std::string_view TextView(int row, int col) const;
    void setTextMatrix(int row, int col, std::string_view text);
    std::string Text() const;
    void setText(std::string_view text);
    // Writes values down a column from row on (rows past the end are left
    // out); a cell's text is made by texts when it is first read, drawn,
    // measured, copied or saved, so a large grid formats only what is seen.
    void setValueColumn(int row, int col, const std::vector<double>& values, std::shared_ptr<const ValueTexts> texts);

    // Current cell and selection. Setting Row or Col makes the selection that
    // one cell; RowSel and ColSel then extend it.
    int Row() const;
    void setRow(int row);
    int Col() const;
    void setCol(int col);
    int RowSel() const;
    void setRowSel(int row);
    int ColSel() const;
    void setColSel(int col);
    // Current cell and the other corner of the block.
    void Select(int row, int col, int rowSel = -1, int colSel = -1);
    // The selected block in ascending order.
    void GetSelection(int& row1, int& col1, int& row2, int& col2) const;
    int SelectionMode() const;
    void setSelectionMode(int mode);
    bool AllowSelection() const;
    void setAllowSelection(bool allow);
    // A click on a heading selects the whole column or row.
    bool AllowBigSelection() const;
    void setAllowBigSelection(bool allow);
    int HighLight() const;
    void setHighLight(int mode);

    // Scrolling.
    int TopRow() const;
    void setTopRow(int row);
    int BottomRow() const;
    int LeftCol() const;
    void setLeftCol(int col);
    int RightCol() const;
    // Cell under the mouse at the last mouse event; -1 when none.
    int MouseRow() const;
    int MouseCol() const;

    // Drawing: while off, changes are not drawn; turning it on draws once.
    bool Redraw() const;
    void setRedraw(bool on);

    // Sizes in twips; -1 gives back the default.
    double ColWidth(int col) const;
    void setColWidth(int col, double twips);
    double RowHeight(int row) const;
    void setRowHeight(int row, double twips);
    // Fits columns col1..col2 (-1: col1 only) to their widest text. A long
    // column has only its likely widest texts measured exactly.
    void AutoSize(int col1, int col2 = -1, bool equal = false, double extraSpace = 0);
    bool RowHidden(int row) const;
    void setRowHidden(int row, bool hidden);
    bool ColHidden(int col) const;
    void setColHidden(int col, bool hidden);

    // Merging of neighbours with equal texts in rows and columns marked for it.
    int MergeCells() const;
    void setMergeCells(int mode);
    bool MergeRow(int row) const;
    void setMergeRow(int row, bool merge);
    bool MergeCol(int col) const;
    void setMergeCol(int col, bool merge);

    // The block of cells merged with (row, col); the cell itself when none.
    void GetMergedRange(int row, int col, int& row1, int& col1, int& row2, int& col2) const;

    // Alignment codes (align::).
    int ColAlignment(int col) const;
    void setColAlignment(int col, int alignment);
    int FixedAlignment(int col) const;
    void setFixedAlignment(int col, int alignment);
    // Cell formats of the current cell (read) or the selected block (write).
    // Colours are 0x00BBGGRR; 0 stands for the grid's default colour.
    int CellAlignment() const;
    void setCellAlignment(int alignment);
    bool CellFontBold() const;
    void setCellFontBold(bool bold);
    bool CellFontItalic() const;
    void setCellFontItalic(bool italic);
    uint32_t CellForeColor() const;
    void setCellForeColor(uint32_t color);
    uint32_t CellBackColor() const;
    void setCellBackColor(uint32_t color);

    void Clear(int where = clearwhere::Everywhere, int what = clearwhat::Everything);

    // The picture of the cells shown (fixed ones included), 0 colour or 1
    // monochrome.
    int PictureType() const;
    void setPictureType(int type);
    QImage Picture();

signals:
    // Button 1 left, 2 right, 4 middle; Shift 1 shift, 2 control, 4 alt; x, y in twips.
    void MouseDown(int button, int shift, double x, double y);
    void MouseUp(int button, int shift, double x, double y);
    // Before the current cell moves (set cancel to keep it) and after it moved.
    void BeforeRowColChange(int oldRow, int oldCol, int newRow, int newCol, bool& cancel);
    void AfterRowColChange(int oldRow, int oldCol, int newRow, int newCol);
    // A character key (13 Enter, 27 Escape, 8 backspace); setting 0 drops it.
    void KeyPress(int& keyAscii);
    void SelChange();
    void DblClick();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void updateGeometries() override;

private:
    friend class FlexGridModel;
    friend class FixedHeader;
    friend class FixedCorner;
    friend class CellPainter;

    void checkCell(int row, int col) const;
    void checkRow(int row) const;
    void checkCol(int col) const;
    // Moves the current cell and the block, raising the events; false when cancelled.
    bool moveTo(int row, int col, int rowSel, int colSel, bool byUser);
    void selectionChanged_();
    void cellChanged(int row, int col);
    void shapeChanged();
    void headersChanged();
    void repaintAll();
    void applyFormat(const std::function<void(int, int)>& f);
    void clearFlag(uint8_t flag);
    // Grid cell at a point of the grid widget; false outside the cells.
    bool cellAt(QWidget* source, const QPoint& pos, int& row, int& col) const;
    void handlePress(QWidget* source, QMouseEvent* e);
    void handleMove(QWidget* source, QMouseEvent* e);
    void handleRelease(QWidget* source, QMouseEvent* e);
    void ensureVisible(int row, int col);
    int defaultRowHeightPx() const;
    int rowHeightPx(int row) const;
    int colWidthPx(int col) const;
    void applySizes();
    // Painting shared by the cell area, the headings and the corner: region 0
    // cells, 1 fixed rows, 2 fixed columns, 3 the corner.
    QRect regionCellRect(int region, int row, int col) const;
    void paintCell(QPainter* p, int region, int row, int col, const QRect& rect) const;
    bool hMerged(int row, int col) const;
    bool vMerged(int row, int col) const;
    bool textEqual(int r1, int c1, int r2, int c2) const;
    int fixedRowsHeight() const;
    int fixedColsWidth() const;
    int visibleRowsBefore(int modelRow) const;
    int visibleColsBefore(int modelCol) const;

    std::unique_ptr<GridData> d_;
    FlexGridModel* model_ = nullptr;
    FixedHeader* hHeader_ = nullptr;
    FixedHeader* vHeader_ = nullptr;
    FixedCorner* corner_ = nullptr;
};

}  // namespace grid
