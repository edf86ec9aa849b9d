/*
 * Reads typed numbers, filters the keys of number boxes and puts pictures on the clipboard. Both
 * clipboard functions check the format before they hand an image and a paint callback to put, so a
 * wrong format leaves the clipboard as it was. The callback runs only for formats 3 and 14, which
 * add an SVG.
 */
#include "app/charttools/ChartTools.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QSvgGenerator>
#include <functional>

#include "platform/chart/ChartPainter.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"
#include "platform/oleaut/Variant.h"

namespace charttools {

double ParseNumber(const std::string& text) {
    std::string t = vbstr::Trim(text);
    if (t.empty()) throw RuntimeError(vberr::TypeMismatch);
    return CDbl(Variant(t));
}

int NumericKey(int key, bool allowDecimal) {
    if (key == 8 || key == '+' || key == '-' || (key >= '0' && key <= '9')) return key;
    if (allowDecimal) {
        const std::string& sep = Locale::Current().decimalSep;
        // "." passes even where the separator is a comma. The cast keeps a separator above 127
        // from comparing as negative.
        if (key == '.' || (sep.size() == 1 && key == static_cast<unsigned char>(sep[0]))) return key;
    }
    return 0;
}

namespace {

QByteArray svgOf(const QSize& size, const std::function<void(QPainter&)>& paint) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    // A view box equal to the size makes one painter unit one pixel of the image.
    svg.setViewBox(QRect(QPoint(0, 0), size));
    QPainter p;
    if (!p.begin(&svg)) throw RuntimeError(vberr::InvalidPropertyValue, "The picture could not be made.");
    paint(p);
    // The SVG is complete only after end(), so the buffer is read afterwards.
    p.end();
    return buffer.data();
}

void put(const QImage& image, int format, const std::function<void(QPainter&)>& vector) {
    QApplication::clipboard()->clear();
    auto* mime = new QMimeData;
    mime->setImageData(image);
    if (format == 3 || format == 14) mime->setData(QStringLiteral("image/svg+xml"), svgOf(image.size(), vector));
    // The clipboard takes ownership of mime.
    QApplication::clipboard()->setMimeData(mime);
}

bool pictureFormat(int format) { return format == 2 || format == 3 || format == 8 || format == 14; }

}  // namespace

void PutPictureOnClipboard(const QImage& image, int format) {
    if (!pictureFormat(format)) throw RuntimeError(vberr::InvalidPropertyValue);
    // This SVG merely wraps the bitmap.
    put(image, format, [&](QPainter& p) { p.drawImage(0, 0, image); });
}

void PutChartOnClipboard(const chart::Chart& c, int format) {
    if (!pictureFormat(format)) throw RuntimeError(vberr::InvalidPropertyValue);
    put(chart::RenderImage(c), format, [&](QPainter& p) {
        // Markers are painted second so that they lie over the chart.
        chart::PaintChart(c, p);
        chart::PaintMarkers(c, p);
    });
}

}  // namespace charttools
