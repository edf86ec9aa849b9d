/*
 * Draws a wizard's badge in memory: a rounded square with a darker edge and bold white letters.
 */
#include "app/download/DownloadIcons.h"

#include <QPainter>
#include <QPixmap>

namespace dlicons {

QIcon Badge(const std::string& letters, const QColor& colour, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(140));
    // The half-pixel inset keeps the one-pixel outline inside the pixmap.
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
    QFont f = p.font();
    const QString text = QString::fromStdString(letters);
    // At size 16 a single letter is 10 pixels high, several letters 8.
    f.setPixelSize(text.size() > 1 ? size / 2 : size * 2 / 3);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
    // Painting must end before the pixmap is copied into the icon.
    p.end();
    return QIcon(pm);
}

}  // namespace dlicons
