/*
 * Divides a widget's area, less its border, into row and column tracks measured in twips and fits
 * the children into the cells. Each setter changes a track or a measure and then calls
 * layoutChildren, which recomputes both track lists before it moves a child; a resize takes the
 * same path. Grid recomputes as well, so its answer fits the present size, and the tracks are
 * mutable because that happens in a const method.
 */
#include "platform/ui/SizerContainer.h"

#include <QPointer>
#include <algorithm>

#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Twips.h"

namespace ui {

SizerContainer::SizerContainer(QWidget* parent) : QWidget(parent), rows_(1), cols_(1) {}

void SizerContainer::setGridRows(int n) {
    // Shrinking drops tracks from the end with their sizes; growing adds elastic ones and leaves
    // the others as they are.
    rows_.resize(static_cast<size_t>(std::max(1, n)));
    layoutChildren();
}

void SizerContainer::setGridCols(int n) {
    // At least one column must remain: layoutChildren divides by the column count.
    cols_.resize(static_cast<size_t>(std::max(1, n)));
    layoutChildren();
}

double SizerContainer::Width() const { return TwipsFromPixels(width()); }
double SizerContainer::Height() const { return TwipsFromPixels(height()); }

void SizerContainer::computeTracks(std::vector<Track>& tracks, double total, double start) {
    double fixed = 0;
    int elastic = 0;
    for (const auto& t : tracks) {
        if (t.sized)
            fixed += t.size;
        else
            ++elastic;
    }
    // With a total of 9000, one track sized to 3000 and two elastic ones, each elastic track gets
    // (9000 - 3000) / 2 = 3000. If the sized tracks need more than the total, the elastic ones get
    // 0 and the tracks run past the far edge.
    double share = elastic ? std::max(0.0, total - fixed) / elastic : 0;
    double pos = start;
    for (auto& t : tracks) {
        if (!t.sized) t.size = share;
        t.pos = pos;
        pos += t.size;
    }
}

void SizerContainer::recompute() const {
    double bx = border_ * TwipsPerPixelX(), by = border_ * TwipsPerPixelY();
    computeTracks(rows_, Height() - 2 * by, by);
    computeTracks(cols_, Width() - 2 * bx, bx);
}

double SizerContainer::Grid(int element, int index) const {
    recompute();
    const std::vector<Track>& tracks =
        (element == gridelement::RowTop || element == gridelement::RowHeight) ? rows_ : cols_;
    // An unknown element has selected cols_ above, but it is refused here before a track is read.
    if (element < gridelement::RowTop || element > gridelement::ColWidth || index < 0 ||
        index >= static_cast<int>(tracks.size()))
        throw RuntimeError(vberr::InvalidPropertyIndex, "Invalid property array index");
    const Track& t = tracks[static_cast<size_t>(index)];
    return (element == gridelement::RowTop || element == gridelement::ColLeft) ? t.pos : t.size;
}

void SizerContainer::setGrid(int element, int index, double twips) {
    std::vector<Track>* tracks = nullptr;
    if (element == gridelement::RowHeight) tracks = &rows_;
    if (element == gridelement::ColWidth) tracks = &cols_;
    if (!tracks) throw RuntimeError(vberr::PropertyReadOnly, "Property is read-only");
    if (index < 0 || index >= static_cast<int>(tracks->size()))
        throw RuntimeError(vberr::InvalidPropertyIndex, "Invalid property array index");
    Track& t = (*tracks)[static_cast<size_t>(index)];
    t.size = std::max(0.0, twips);
    // From now on computeTracks keeps this size and takes it off what the elastic tracks share.
    t.sized = true;
    layoutChildren();
}

void SizerContainer::setRowElastic(int row) {
    // An index outside the grid is ignored here, whereas setGrid throws for it. The old size needs
    // no reset, as the next recompute overwrites it.
    if (row >= 0 && row < GridRows()) rows_[static_cast<size_t>(row)].sized = false;
    layoutChildren();
}

void SizerContainer::setColElastic(int col) {
    if (col >= 0 && col < GridCols()) cols_[static_cast<size_t>(col)].sized = false;
    layoutChildren();
}

void SizerContainer::setBorderWidth(int px) {
    border_ = std::max(0, px);
    layoutChildren();
}

void SizerContainer::setCellSpacing(int px) {
    spacing_ = std::max(0, px);
    layoutChildren();
}

void SizerContainer::Refresh() { repaint(); }

SizerContainer::~SizerContainer() {
    // QWidget's destructor deletes the children after our members are gone:
    // their destroyed() must not reach children_ then.
    for (const auto& c : children_) disconnect(c.first, &QObject::destroyed, this, nullptr);
}

void SizerContainer::addChild(QWidget* child, int cell) {
    if (!child) return;
    if (child->parentWidget() != this) child->setParent(this);
    if (cell < 0) cell = nextCell_;
    // Only ever goes up: after a child in cell 5 the next automatic cell is 6, even if lower cells
    // are free or that child has been deleted.
    nextCell_ = std::max(nextCell_, cell + 1);
    // A child already listed just changes its cell, which keeps one entry and one destroyed()
    // connection per child.
    for (auto& c : children_)
        if (c.first == child) {
            c.second = cell;
            layoutChildren();
            return;
        }
    children_.emplace_back(child, cell);
    // By the time destroyed() arrives the widget part of the child is gone, so the pointer is only
    // compared, not used.
    connect(child, &QObject::destroyed, this, [this, child] {
        children_.erase(std::remove_if(children_.begin(), children_.end(),
                                       [child](const auto& c) { return c.first == child; }),
                        children_.end());
    });
    child->show();
    layoutChildren();
}

int SizerContainer::cellOf(const QWidget* child) const {
    for (const auto& c : children_)
        if (c.first == child) return c.second;
    return -1;
}

void SizerContainer::layoutChildren() {
    recompute();
    double px = spacing_ * TwipsPerPixelX(), py = spacing_ * TwipsPerPixelY();
    int ncols = GridCols();
    for (const auto& [child, cell] : children_) {
        // With 3 columns, cell 7 lies in row 7 / 3 = 2 and column 7 % 3 = 1.
        int r = cell / ncols, c = cell % ncols;
        if (r >= GridRows()) {
            // A cell below the last row collapses its child to nothing instead of hiding it. The
            // cell number is kept, so the child reappears once there are enough rows.
            child->setGeometry(0, 0, 0, 0);
            continue;
        }
        const Track& row = rows_[static_cast<size_t>(r)];
        const Track& col = cols_[static_cast<size_t>(c)];
        // Half the spacing goes on each side: in a column 1500 wide with a spacing of 60 twips the
        // child starts 30 in and is 1440 wide. A cell narrower than the spacing gives width 0.
        Move(*child, col.pos + px / 2, row.pos + py / 2, std::max(0.0, col.size - px),
             std::max(0.0, row.size - py));
    }
}

void SizerContainer::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutChildren();
}

}  // namespace ui
