/*
 * Sends a chart to a picture file, the clipboard or a printer. Files and the clipboard bitmap
 * start from RenderImage, while the PDF and the printed page run PaintChart and then PaintMarkers
 * on a painter, so the markers lie on top. PrintChart opens a target and leaves scaling and
 * drawing to PrintChartOn. Failures reach the caller as RuntimeError.
 */
#include "platform/chart/ChartOutput.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>

#include "platform/chart/ChartPainter.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/PrintTarget.h"

namespace chart {
namespace {

constexpr long kFileAccess = 75;
constexpr long kPrinterError = 482;

void Write(const QImage& image, const std::string& path, const char* format, int quality, bool optimize,
           bool progressive) {
    QImageWriter writer(QString::fromStdString(path), format);
    // A negative quality keeps the writer's own default; other values are limited to 0-100, so 150
    // becomes 100.
    if (quality >= 0) writer.setQuality(std::clamp(quality, 0, 100));
    writer.setOptimizedWrite(optimize);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image)) throw RuntimeError(kFileAccess, writer.errorString().toStdString());
}

// The chart drawn as vectors on a page of its own size.
QByteArray Pdf(const Chart& chart) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    // At 96 units per inch one painter unit is one chart pixel: a chart 400 pixels wide gets a
    // page of 300 points, which is again 400 units.
    pdf.setResolution(96);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setPageSize(QPageSize(QSizeF(chart.Width() * 72.0 / 96.0, chart.Height() * 72.0 / 96.0), QPageSize::Point));
    QPainter p(&pdf);
    PaintChart(chart, p);
    PaintMarkers(chart, p);
    // Ending the painter completes the PDF in the buffer, so it must come before the bytes are
    // returned.
    p.end();
    return bytes;
}

}  // namespace

void SaveImageAsPng(const Chart& chart, const std::string& path, bool /*interlaced*/) {
    Write(RenderImage(chart), path, "png", -1, false, false);
}

void SaveImageAsJpeg(const Chart& chart, const std::string& path, int quality, bool grayscale, bool optimize,
                     bool progressive) {
    // JPEG stores no transparency, so the picture is first brought to a format without alpha.
    QImage image = RenderImage(chart).convertToFormat(QImage::Format_RGB32);
    if (grayscale) image = image.convertToFormat(QImage::Format_Grayscale8);
    Write(image, path, "jpeg", quality, optimize, progressive);
}

void CopyToClipboard(const Chart& chart, int format) {
    // Checked first, so a bad code such as 0 or 4 leaves the clipboard as it was.
    if (format < copyformat::Bitmap || format > copyformat::EnhancedMetafile)
        throw RuntimeError(chartErr::InvalidValue, "Invalid property value");
    auto* mime = new QMimeData;
    mime->setImageData(RenderImage(chart));
    if (format != copyformat::Bitmap) mime->setData(QStringLiteral("application/pdf"), Pdf(chart));
    // The clipboard takes ownership of the mime object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
}

void PrintChartOn(const Chart& chart, QPrinter& printer, int layout, int scale, int left, int top, int width,
                  int height) {
    // Set before the painter begins, because the page size read below depends on the orientation.
    if (layout == 1) printer.setPageOrientation(QPageLayout::Portrait);
    else if (layout == 2) printer.setPageOrientation(QPageLayout::Landscape);
    QPainter p;
    if (!p.begin(&printer)) throw RuntimeError(kPrinterError, ui::PrinterErrorText(printer.printerName().toStdString()));
    const double dpiX = printer.logicalDpiX(), dpiY = printer.logicalDpiY();
    QRectF page = QRectF(QPointF(0, 0), QSizeF(printer.width(), printer.height()));
    QRectF target = page;
    // 1440 twips make an inch: 2880 at 600 dpi become 1200 device pixels. Without a positive width
    // and height, left and top are ignored too.
    if (width > 0 && height > 0)
        target = QRectF(left * dpiX / 1440.0, top * dpiY / 1440.0, width * dpiX / 1440.0, height * dpiY / 1440.0);
    // At least 1, so that an empty chart does not divide by zero below.
    const double w = std::max(1, chart.Width()), h = std::max(1, chart.Height());
    double sx, sy;
    if (scale == 1) {
        sx = dpiX / 96.0;
        sy = dpiY / 96.0;
    } else if (scale == 2) {
        sx = target.width() / w;
        sy = target.height() / h;
    } else {
        // The smaller factor fits both ways: a 400 x 400 chart in a 2400 x 1200 target has factors
        // 6 and 3, and prints 1200 x 1200 from the target's top left, not centred.
        sx = sy = std::min(target.width() / w, target.height() / h);
    }
    // Moved before scaling, since the target is in device pixels; the other order would multiply
    // the offset by the scale.
    p.translate(target.left(), target.top());
    p.scale(sx, sy);
    // The clip is in chart pixels and follows the chart's size, not the target's.
    p.setClipRect(QRectF(0, 0, w, h));
    PaintChart(chart, p);
    PaintMarkers(chart, p);
    p.end();
}

void PrintChart(const Chart& chart, int layout, int scale, int left, int top, int width, int height) {
    // The default queue, or, where the system has none, a PDF file.
    ui::PrintTarget target(QPrinter::HighResolution);
    if (!target.Open({})) throw RuntimeError(vberr::DialogCancel);
    PrintChartOn(chart, target.printer(), layout, scale, left, top, width, height);
    // Reached only after PrintChartOn has ended its painter without an error.
    target.Finish();
}

}  // namespace chart
