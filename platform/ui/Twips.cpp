/*
 * Converts form measurements between twips and pixels and applies them to Qt widgets, using the
 * frame rectangle for a top-level window and the widget's own rectangle for a child.
 */
#include "platform/ui/Twips.h"

#include <QWidget>
#include <cmath>

namespace ui {

// lround rounds halves away from zero: 22 twips (1.47 px) give 1, 23 (1.53 px) give 2.
int PixelsFromTwips(double twips) { return static_cast<int>(std::lround(twips / TwipsPerPixel)); }

double Left(const QWidget& w) { return TwipsFromPixels(w.isWindow() ? w.frameGeometry().x() : w.x()); }
double Top(const QWidget& w) { return TwipsFromPixels(w.isWindow() ? w.frameGeometry().y() : w.y()); }
double Width(const QWidget& w) {
    return TwipsFromPixels(w.isWindow() ? w.frameGeometry().width() : w.width());
}
double Height(const QWidget& w) {
    return TwipsFromPixels(w.isWindow() ? w.frameGeometry().height() : w.height());
}

void Move(QWidget& w, double left, double top, double width, double height) {
    int l = PixelsFromTwips(left), t = PixelsFromTwips(top);
    int wd = std::max(0, PixelsFromTwips(width)), ht = std::max(0, PixelsFromTwips(height));
    if (w.isWindow()) {
        // Form sizes include the frame; Qt resizes the client area.
        QRect frame = w.frameGeometry(), client = w.geometry();
        // The frame's thickness comes off first: with a 300 px frame around a 292 px client, a
        // request for 300 resizes the client to 300 - 8 = 292. A request thinner than the frame
        // stops at 0.
        wd = std::max(0, wd - (frame.width() - client.width()));
        ht = std::max(0, ht - (frame.height() - client.height()));
        w.move(l, t);
        w.resize(wd, ht);
    } else {
        w.setGeometry(l, t, wd, ht);
    }
}

void ZOrder(QWidget& w, int position) {
    if (position == 0)
        w.raise();
    else
        w.lower();
}

void Refresh(QWidget& w) { w.repaint(); }

}  // namespace ui
