#include "app/shell/ShellIcons.h"

#include <QPainter>
#include <QPixmap>

#include "app/chart/KeyIcons.h"

namespace shellicons {

namespace {

// A badge with the key's initials, for a key that has no picture of its own.
QIcon badge(const std::string& key) {
    const QColor colour(100, 100, 160);
    const QString text = QString::fromStdString(key.substr(0, 2));
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(140));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont f = p.font();
    f.setPixelSize(text.size() > 1 ? 8 : 11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
    p.end();
    return QIcon(pm);
}

}  // namespace

// The program's own picture, as every other toolbar shows it, whatever the
// desktop's icon theme.
QIcon KeyIcon(const std::string& key) {
    const QIcon own = keyicons::KeyIcon(key);
    return own.isNull() ? badge(key) : own;
}

QIcon ProgramIcon() {
    const QString file = keyicons::IconFile("kestrabel");
    return QIcon::fromTheme("org.pendrova.Kestrabel", file.isEmpty() ? QIcon() : QIcon(file));
}

}  // namespace shellicons
