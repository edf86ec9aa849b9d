#pragma once
// The sizer container: lays out its children on a grid of rows and columns.
// Sizes and positions are in twips; the border and the cell spacing in pixels.
// A row or column is elastic until its size is set, then it keeps that size;
// elastic rows (columns) share what the sized ones leave, in equal parts.
//
// Each laid-out child has a cell number (row-major: row = cell / columns,
// column = cell mod columns) and fills its cell less half the spacing on
// every side. A child may be moved elsewhere (zoomed over the others); the
// next layout puts it back into its cell.
#include <QWidget>
#include <vector>

namespace ui {

namespace gridelement {
constexpr int RowTop = 2, ColLeft = 3, RowHeight = 4, ColWidth = 5;
}

class SizerContainer : public QWidget {
    Q_OBJECT
public:
    explicit SizerContainer(QWidget* parent = nullptr);
    ~SizerContainer() override;

    int GridRows() const { return static_cast<int>(rows_.size()); }
    int GridCols() const { return static_cast<int>(cols_.size()); }
    void setGridRows(int n);
    void setGridCols(int n);

    // Element 2 top of a row, 3 left of a column, 4 height of a row, 5 width
    // of a column; 2 and 3 are read-only. Error 381 for an index outside the grid.
    double Grid(int element, int index) const;
    void setGrid(int element, int index, double twips);
    // Makes a sized row or column elastic again.
    void setRowElastic(int row);
    void setColElastic(int col);

    int BorderWidth() const { return border_; }
    void setBorderWidth(int px);
    int CellSpacing() const { return spacing_; }
    void setCellSpacing(int px);

    double Width() const;
    double Height() const;
    void Refresh();

    // Puts a child into a cell (-1: the cell after the last one used).
    void addChild(QWidget* child, int cell = -1);
    int cellOf(const QWidget* child) const;
    // Lays the children out by the grid.
    void layoutChildren();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    struct Track {
        double size = 0;  // twips
        bool sized = false;
        double pos = 0;   // computed
    };
    static void computeTracks(std::vector<Track>& tracks, double total, double start);
    void recompute() const;

    mutable std::vector<Track> rows_, cols_;
    int border_ = 0, spacing_ = 0;
    std::vector<std::pair<QWidget*, int>> children_;
    int nextCell_ = 0;
};

}  // namespace ui
