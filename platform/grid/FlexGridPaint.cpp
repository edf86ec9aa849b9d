// How the flex grid draws: a cell with its format, highlight and merged run,
// the headings and the corner through the same painting, and the picture of
// what the grid shows.
#include "platform/grid/FlexGridInternal.h"

#include <QImage>
#include <QPainter>
#include <cstring>

#include "platform/oleaut/RuntimeError.h"

namespace grid {

namespace {
// Red is in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
QColor fromBgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Whether a text reads as a number, for the general alignment.
bool looksNumeric(std::string_view s) {
    // At least one digit is needed, so "$1,200.50" counts as a number while "-", an empty text and
    // "12a" do not.
    bool digit = false;
    for (char ch : s) {
        if (ch >= '0' && ch <= '9')
            digit = true;
        else if (!std::strchr(" .,+-()$%eE", ch))
            return false;
    }
    return digit;
}

// Works out the horizontal and vertical parts apart. A code outside the nine fixed positions is
// general: numbers go right, other texts left, both centred vertically.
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

void CellPainter::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Model indexes start at the first scrollable cell, so the fixed counts are added to get grid
    // coordinates.
    g_->paintCell(p, 0, index.row() + g_->d_->fixedRows, index.column() + g_->d_->fixedCols, option.rect);
}

// Qt asks for one section at a time; this draws all fixed cells of that column or row. The place
// along the header comes from Qt's rect, the place across it from regionCellRect.
void FixedHeader::paintSection(QPainter* p, const QRect& rect, int logical) const {
    const GridData& d = *g_->d_;
    if (orientation() == Qt::Horizontal) {
        int c = logical + d.fixedCols;
        for (int r = 0; r < d.fixedRows; ++r) {
            QRect cell = g_->regionCellRect(1, r, c);
            cell.setX(rect.x());
            // Must follow setX, which moves the left edge but keeps the right one and so changes
            // the width.
            cell.setWidth(rect.width());
            // A hidden fixed row has no height and is left out.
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

void FixedCorner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Fills the whole corner first, since no background is cleared for an opaque widget and the
    // cells may not cover it.
    p.fillRect(rect(), palette().button());
    const GridData& d = *g_->d_;
    for (int r = 0; r < d.fixedRows; ++r)
        for (int c = 0; c < d.fixedCols; ++c) {
            QRect cell = g_->regionCellRect(3, r, c);
            if (cell.width() > 0 && cell.height() > 0) g_->paintCell(&p, 3, r, c, cell);
        }
}

// Gives a cell's rectangle in the coordinates of the widget that draws its region: 0 the
// scrollable cells, 1 the fixed rows above, 2 the fixed columns beside, 3 the corner. A scrolling
// direction takes its position from the header, which knows the scroll offset; a fixed one adds up
// the sizes before the cell.
QRect FlexGrid::regionCellRect(int region, int row, int col) const {
    const GridData& d = *d_;
    int x = 0, y = 0, w = 0, h = 0;
    if (region == 0 || region == 1) {
        int logical = col - d.fixedCols;
        x = hHeader_->sectionViewportPosition(logical);
        w = hHeader_->isSectionHidden(logical) ? 0 : hHeader_->sectionSize(logical);
    } else {
        // Hidden columns take no room: with widths 64, 30 and 50 and the second hidden, the third
        // starts at 64.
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

// Draws one cell for all four regions. Colours are settled in order: the palette, then the cell's
// own format, then the highlight, which wins over both.
void FlexGrid::paintCell(QPainter* p, int region, int row, int col, const QRect& rect) const {
    const GridData& d = *d_;
    bool fixed = region != 0;
    const CellFormat* f = d.format(row, col);
    const QPalette& pal = palette();

    bool focus = hasFocus();
    bool current = row == d.row && col == d.col;
    // The current cell keeps its normal colours inside a highlighted block, so it stands out. A
    // mode other than Never and Always highlights only while the grid has the focus.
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
        // The run can reach beyond this cell and beyond the view, so its rectangle is built from
        // its two end cells.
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
        // Each cell of a run draws the text placed over the whole run but shows only its own part;
        // the parts join into one text.
        p->setClipRect(rect);
        p->setFont(font);
        p->setPen(fore);
        // The margins keep the text off the grid lines.
        p->drawText(run.adjusted(TextMargin, 1, -TextMargin, -1), static_cast<int>(qtAlign(code, looksNumeric(t))),
                    QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
        p->restore();
    }
    if (current && !fixed && focus) {
        QPen pen(pal.color(QPalette::Text), 1, Qt::DotLine);
        p->setPen(pen);
        // drawRect paints one pixel more than the rectangle's width and height, so taking 2 off
        // the far edges leaves the dotted frame just inside the grid lines.
        p->drawRect(rect.adjusted(1, 1, -2, -2));
    }
}

// ------------------------------------------------------------------ picture

int FlexGrid::PictureType() const { return d_->pictureType; }
// Only Picture reads the type, so nothing is repainted.
void FlexGrid::setPictureType(int type) { d_->pictureType = type; }

// Renders the headings and the cells now in view to an image, without frame or scroll bars.
// Redrawing is switched on for this if it was off, and switched off again before the error for an
// empty picture is thrown.
QImage FlexGrid::Picture() {
    bool wasOn = d_->redraw;
    if (!wasOn) setRedraw(true);
    // Lays out the headers first, since their sizes are measured just below.
    updateGeometries();
    int left = frameWidth(), top = frameWidth();
    int headW = vHeader_->isVisible() ? vHeader_->width() : 0;
    int headH = hHeader_->isVisible() ? hHeader_->height() : 0;
    // The width is cut where the columns end. With 500 pixels of columns scrolled by 350 and a 300
    // pixel view, 150 are taken.
    int cellsW = std::max(0, std::min(viewport()->width(), hHeader_->length() - hHeader_->offset()));
    int cellsH = std::max(0, std::min(viewport()->height(), vHeader_->length() - vHeader_->offset()));
    if (model_->columnCount() == 0) cellsW = 0;
    if (model_->rowCount() == 0) cellsH = 0;
    QSize size(headW + cellsW, headH + cellsH);
    QImage img;
    if (!size.isEmpty()) {
        img = QImage(size, QImage::Format_RGB32);
        img.fill(Qt::white);
        // The source region starts inside the frame, so the frame's width is not part of the
        // image.
        render(&img, QPoint(), QRegion(QRect(QPoint(left, top), size)), QWidget::DrawChildren);
    }
    if (!wasOn) setRedraw(false);
    // The image is still null when there was nothing to show, that is, when width or height came
    // to zero.
    if (img.isNull()) throw RuntimeError(481, "Invalid picture");
    // Type 1 gives black and white, each pixel set by a threshold rather than by a dither pattern.
    if (d_->pictureType == 1) img = img.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    return img;
}

}  // namespace grid
