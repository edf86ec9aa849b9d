#include "app/shell/ShellIcons.h"

#include <QPainter>
#include <QPixmap>
#include <map>

namespace shellicons {

QIcon KeyIcon(const std::string& key) {
    static const std::map<std::string, std::pair<QColor, QString>> known = {
        {"NEW", {QColor(70, 130, 180), "N"}},        {"OPEN", {QColor(218, 165, 32), "O"}},
        {"DOWNLOAD", {QColor(46, 139, 87), "D"}},    {"SAVE", {QColor(65, 105, 225), "S"}},
        {"PRINT", {QColor(105, 105, 105), "P"}},     {"CUT", {QColor(178, 34, 34), "X"}},
        {"COPY", {QColor(72, 61, 139), "C"}},        {"PASTE", {QColor(139, 69, 19), "V"}},
        {"DUPLICATE", {QColor(0, 128, 128), "2"}},   {"DELETE", {QColor(220, 20, 60), "-"}},
        {"STOP", {QColor(200, 0, 0), "■"}},          {"REFRESH", {QColor(34, 139, 34), "R"}},
        {"AUTOREFRESH", {QColor(0, 100, 0), "A"}},   {"PROFILELIST", {QColor(25, 25, 112), "L"}},
        {"HIGHLIGHT", {QColor(255, 140, 0), "H"}},   {"LEGEND", {QColor(106, 90, 205), "G"}},
        {"GRAPHTOOLS", {QColor(47, 79, 79), "T"}},   {"LOCAL", {QColor(119, 136, 153), "•"}},
        {"SHOWSINGLE", {QColor(70, 130, 180), "1"}}, {"SHOWMULTIPLE", {QColor(70, 130, 180), "n"}},
        {"SHOWALL", {QColor(34, 139, 34), "+"}},     {"SHOWNONE", {QColor(128, 128, 128), "-"}},
        {"FILTER", {QColor(184, 134, 11), "F"}},     {"FILTERFORM", {QColor(184, 134, 11), "…"}},
    };
    QColor colour(100, 100, 160);
    QString text = QString::fromStdString(key.substr(0, 2));
    if (auto it = known.find(key); it != known.end()) {
        colour = it->second.first;
        text = it->second.second;
    }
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

}  // namespace shellicons
