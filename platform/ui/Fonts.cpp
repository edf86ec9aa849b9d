// The forms' font names mapped to the desktop's fonts, and Qt fonts to the forms' font records and back.
#include "platform/ui/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <algorithm>
#include <cctype>

namespace ui {

std::string MapFontFamily(const std::string& name) {
    // The lowercase copy serves only the comparison: "TAHOMA" is matched, while a name that isn't
    // mapped is returned with its case unchanged.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.empty() || lower == "ms sans serif" || lower == "tahoma" || lower == "arial")
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
    return name;
}

QFont ToQFont(const FontSpec& wanted) {
    QFont f(QString::fromStdString(MapFontFamily(wanted.name)));
    // A size of zero or less falls back to 8.25 points, since Qt rejects such point sizes.
    f.setPointSizeF(wanted.size > 0 ? wanted.size : 8.25);
    f.setBold(wanted.bold);
    f.setItalic(wanted.italic);
    f.setUnderline(wanted.underline);
    f.setStrikeOut(wanted.strikethrough);
    return f;
}

FontSpec FromQFont(const QFont& font) {
    FontSpec s;
    s.name = font.family().toStdString();
    // Qt reports -1 points for a font set in pixels. The pixel size is then converted at 96 pixels
    // per inch: 16 pixels * 0.75 = 12 points.
    s.size = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
    s.bold = font.bold();
    s.italic = font.italic();
    s.underline = font.underline();
    s.strikethrough = font.strikeOut();
    return s;
}

}  // namespace ui
