// The flex grid's merging of neighbours with equal texts: which pairs merge
// under each merge mode, and the block a cell is merged into.
#include "platform/grid/FlexGridInternal.h"

#include "platform/oleaut/RuntimeError.h"

namespace grid {

namespace {
// Merged runs are looked for this far; a longer run is drawn piecewise.
constexpr int MaxRunScan = 512;
}  // namespace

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

}  // namespace grid
