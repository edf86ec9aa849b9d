/*
 * Holds child widgets on an inner surface that scrolls, taking twips from callers and giving Qt
 * pixels. Place moves a child and then has fitContent size the surface; a resize of the view ends
 * in fitContent too, since the surface must at least fill the view.
 */
#include "platform/ui/ScrollContainer.h"

#include <QScrollBar>
#include <algorithm>

#include "platform/ui/Twips.h"

namespace ui {

ScrollContainer::ScrollContainer(QWidget* parent) : QScrollArea(parent), content_(new QWidget) {
    setWidgetResizable(false);
    setWidget(content_);
    content_->resize(viewport()->size());
}

void ScrollContainer::Place(QWidget* child, double left, double top, double width, double height) {
    if (!child) return;
    if (child->parentWidget() != content_) child->setParent(content_);
    double w = width >= 0 ? width : TwipsFromPixels(child->width());
    double h = height >= 0 ? height : TwipsFromPixels(child->height());
    Move(*child, left, top, w, h);
    // Has to come before fitContent, which skips hidden children; setParent leaves a widget
    // hidden.
    child->show();
    fitContent();
}

double ScrollContainer::ScrollLeft() const { return TwipsFromPixels(horizontalScrollBar()->value()); }
double ScrollContainer::ScrollTop() const { return TwipsFromPixels(verticalScrollBar()->value()); }
void ScrollContainer::setScrollLeft(double twips) { horizontalScrollBar()->setValue(PixelsFromTwips(twips)); }
void ScrollContainer::setScrollTop(double twips) { verticalScrollBar()->setValue(PixelsFromTwips(twips)); }

void ScrollContainer::fitContent() {
    QRect extent;
    for (QObject* o : content_->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isHidden()) extent |= w->geometry();
    QSize view = viewport()->size();
    // QRect::right() is left + width - 1: a child at 300, 200 wide, gives 499 + 1 = 500. With no
    // child shown the null rectangle gives 0, so the view's size is taken.
    content_->resize(std::max(view.width(), extent.right() + 1),
                     std::max(view.height(), extent.bottom() + 1));
}

void ScrollContainer::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    fitContent();
}

}  // namespace ui
