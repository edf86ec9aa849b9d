/*
 * Keeps cells, lines and texts in twips and turns them into pixels when it measures or paints.
 * Each Add call appends to its list and has grow raise the minimum size, so the surface has room
 * for what was added. Cells are painted first, then lines, then texts, so labels lie on top. Mouse
 * events leave as signals with positions in twips; finding the cell under them is up to the
 * receiver.
 */
#include "app/charttools/CellGrid.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "app/charttools/QtGlue.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Twips.h"

namespace charttools {

namespace {
double px(double twips) { return twips / ui::TwipsPerPixel; }
}  // namespace

// Without tracking, Qt reports moves only while a button is held.
CellGrid::CellGrid(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

int CellGrid::AddCell(double left, double top, double width, double height, long color) {
    cells_.push_back({left, top, width, height, color});
    grow(left + width, top + height);
    return static_cast<int>(cells_.size()) - 1;
}

void CellGrid::AddLine(double x1, double y1, double x2, double y2) {
    lines_.push_back({x1, y1, x2, y2});
    // A line may run in either direction, so its far corner is the larger of each pair.
    grow(std::max(x1, x2), std::max(y1, y2));
}

void CellGrid::AddText(double left, double top, const std::string& text, bool rightAligned) {
    texts_.push_back({left, top, text, rightAligned});
    // Room for the text as the grid's font draws it.
    const QRect drawn = TextRect(TextCount() - 1);
    grow(ui::TwipsFromPixels(drawn.x() + drawn.width()), ui::TwipsFromPixels(drawn.y() + drawn.height()));
}

long CellGrid::CellColor(int index) const {
    if (index < 0 || index >= CellCount()) throw RuntimeError(vberr::SubscriptRange);
    return cells_[static_cast<size_t>(index)].color;
}

void CellGrid::SetCellColor(int index, long color) {
    if (index < 0 || index >= CellCount()) throw RuntimeError(vberr::SubscriptRange);
    cells_[static_cast<size_t>(index)].color = color;
    update();
}

QRect CellGrid::TextRect(int index) const {
    if (index < 0 || index >= TextCount()) throw RuntimeError(vberr::SubscriptRange);
    const Text& t = texts_[static_cast<size_t>(index)];
    const QFontMetrics fm(font());
    const int width = fm.horizontalAdvance(QString::fromStdString(t.text));
    // For a right-aligned text, left is its right edge: at pixel 100 a text 30 wide starts at 70.
    const int left = static_cast<int>(px(t.left)) - (t.right ? width : 0);
    return {left, static_cast<int>(px(t.top)), width, fm.height()};
}

void CellGrid::grow(double right, double bottom) {
    // The cast cuts the fraction and the 2 extra pixels make up for it: an edge at 100.7 needs
    // 102.
    const QSize need(static_cast<int>(px(right)) + 2, static_cast<int>(px(bottom)) + 2);
    const QSize size = minimumSize().expandedTo(need);
    setMinimumSize(size);
}

void CellGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Qt::black);
    for (const Cell& c : cells_) {
        p.setBrush(qcolor(c.color));
        // The outline adds a pixel to the right and below, so a 20-pixel cell is drawn as 19 and
        // does not run into its neighbour.
        p.drawRect(QRectF(px(c.left), px(c.top), px(c.width) - 1, px(c.height) - 1));
    }
    for (const Line& l : lines_) p.drawLine(QPointF(px(l.x1), px(l.y1)), QPointF(px(l.x2), px(l.y2)));
    QFontMetrics fm(font());
    for (const Text& t : texts_) {
        QString s = QString::fromStdString(t.text);
        double x = px(t.left) - (t.right ? fm.horizontalAdvance(s) : 0);
        // drawText wants the baseline, so the ascent is added to the top.
        p.drawText(QPointF(x, px(t.top) + fm.ascent()), s);
    }
}

void CellGrid::mousePressEvent(QMouseEvent* e) {
    const QPointF at = e->position();
    emit MouseDown(buttonOf(e->button()), shiftOf(e->modifiers()), static_cast<float>(ui::TwipsFromPixels(1) * at.x()),
                   static_cast<float>(ui::TwipsFromPixels(1) * at.y()));
}
void CellGrid::mouseMoveEvent(QMouseEvent* e) {
    const QPointF at = e->position();
    // A move changes no button, so this passes the buttons held, where press and release pass the
    // one that changed.
    emit MouseMove(buttonOf(e->buttons()), shiftOf(e->modifiers()), static_cast<float>(ui::TwipsFromPixels(1) * at.x()),
                   static_cast<float>(ui::TwipsFromPixels(1) * at.y()));
}
void CellGrid::mouseReleaseEvent(QMouseEvent* e) {
    const QPointF at = e->position();
    emit MouseUp(buttonOf(e->button()), shiftOf(e->modifiers()), static_cast<float>(ui::TwipsFromPixels(1) * at.x()),
                 static_cast<float>(ui::TwipsFromPixels(1) * at.y()));
}

}  // namespace charttools
