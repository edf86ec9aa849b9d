/*
 * Paints a laid-out chart with QPainter, on screen, into an image or on a printer. PaintChart
 * reads positions, ticks and legend cells from the chart's ChartLayout and paints back to front:
 * background, titles, plot back plane, data, axes, labels, legend. Series data passes through
 * SeriesPixels, which maps it to decimated pixel points where a Hole marks a break, and the line,
 * area and thin-bar painters consume those points. Series with many points per pixel column become
 * one-pixel column rectangles, written straight into the raster when the painter's state permits.
 * PaintMarkers is a separate pass on top of a painted chart, and RenderImage runs both into a new
 * image. UseQtTextMetrics makes the chart measure text with the same fonts the painters use.
 */
#include "platform/chart/ChartPainter.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <map>

#include "platform/chart/ChartGeometry.h"
#include "platform/chart/ChartLayout.h"
#include "platform/chart/Decimate.h"
#include "platform/ui/Fonts.h"

namespace chart {

// Red sits in the low byte, green in the next, blue in the third: 0xFF8000 gives red 0, green 128,
// blue 255. Any negative value becomes fully transparent, so filling with it paints nothing.
QColor ToQColor(Color c) {
    if (c < 0) return QColor(Qt::transparent);
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

QFont ToQFont(const ui::FontSpec& font) {
    // The family as every form maps it.
    QFont q = ui::ToQFont(font);
    // Pixel sizes keep text in step with the layout on any device, printers included.
    q.setPixelSize(std::max(1, static_cast<int>(std::lround(q.pointSizeF() * 96.0 / 72.0))));
    return q;
}

// Measuring goes through the same ToQFont as drawing, so the widths the layout reserves match the
// text painted later. A change to the font mapping must reach both.
void UseQtTextMetrics(Chart& chart) {
    chart.SetTextMeasurer([](const ui::FontSpec& font, std::string_view text) {
        QFontMetrics fm(chart::ToQFont(font));
        TextSize t;
        // A string_view need not end in a null character, so the length is passed along
        // explicitly.
        t.width = fm.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        t.height = fm.height();
        return t;
    });
}

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Carriage returns are dropped first, so CRLF and LF texts split alike. Empty text still gives one
// empty line, so the result never has zero lines.
QStringList Lines(const std::string& text) {
    QString t = Q(text);
    t.remove(QLatin1Char('\r'));
    return t.split(QLatin1Char('\n'));
}

// An invisible line comes back as a NoPen pen rather than as a failure, and callers test
// pen.style() before stroking.
QPen LinePen(const LineStyle& s) {
    if (s.Pattern() == linepattern::None || s.Width() <= 0) return QPen(Qt::NoPen);
    QPen pen(ToQColor(s.GetColor()), s.Width());
    // Qt measures dash patterns in pen widths, so {8, 4} at width 2 is 16 pixels on and 8 off. The
    // flat cap keeps dashes from growing by half a width at both ends and eating the gaps.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::BevelJoin);
    switch (s.Pattern()) {
    case linepattern::LongDash: pen.setDashPattern({8, 4}); break;
    case linepattern::Dotted: pen.setDashPattern({1, 2}); break;
    case linepattern::ShortDash: pen.setDashPattern({4, 3}); break;
    case linepattern::LongShortLong: pen.setDashPattern({8, 3, 3, 3}); break;
    case linepattern::DashDot: pen.setDashPattern({6, 3, 1, 3}); break;
    default: break;
    }
    return pen;
}

// Several pattern numbers share one Qt brush, such as 6 and 15, and a number outside the list
// fills solid. Pattern 1 yields NoBrush, which leaves the shape's interior unpainted.
Qt::BrushStyle PatternStyle(int pattern) {
    switch (pattern) {
    case 1: return Qt::NoBrush;
    case 2: return Qt::SolidPattern;
    case 3: return Qt::Dense5Pattern;
    case 4: return Qt::Dense4Pattern;
    case 5: return Qt::Dense3Pattern;
    case 6: case 15: return Qt::HorPattern;
    case 7: case 16: return Qt::VerPattern;
    case 8: case 12: return Qt::BDiagPattern;
    case 9: case 14: return Qt::FDiagPattern;
    case 10: return Qt::DiagCrossPattern;
    case 11: case 13: return Qt::CrossPattern;
    case 17: return Qt::Dense7Pattern;
    default: return Qt::SolidPattern;
    }
}

QBrush FillBrush(const FillStyle& f) {
    return QBrush(ToQColor(f.GetColor()), PatternStyle(f.Pattern()));
}

// A band or area filled like an alarm zone: background, then the pattern over it.
void FillPatterned(QPainter& p, const QRectF& r, int pattern, QColor back, QColor fore) {
    // Pattern 1 leaves the band untouched, background included.
    if (pattern == 1) return;
    // A solid band takes the background colour; fore plays no part here.
    if (pattern == 2) {
        p.fillRect(r, back);
        return;
    }
    // Qt's pattern brushes leave the gaps between their marks unpainted, so the background has to
    // go down first. A transparent one is skipped and whatever lies beneath shows through the
    // gaps.
    if (back.alpha()) p.fillRect(r, back);
    p.fillRect(r, QBrush(fore, PatternStyle(pattern)));
}

// Draws with the pen and brush the caller has set; the outline shapes swap the brush out and put
// it back, so a loop over many points can set them once. Polygon shapes are only collected in the
// switch and drawn after it.
void DrawSymbol(QPainter& p, int shape, double x, double y, int size) {
    // The half extent is one more than the size, with sizes below 1 treated as 1: size 5 reaches 6
    // pixels each way from the centre, size 0 reaches 2.
    const double r = std::max(1, size) + 1;
    const QPen outline = p.pen();
    QPolygonF poly;
    switch (shape) {
    case symbolshape::Dot: p.drawEllipse(QPointF(x, y), r, r); break;
    case symbolshape::Box: p.drawRect(QRectF(x - r, y - r, 2 * r, 2 * r)); break;
    case symbolshape::Triangle:
    case symbolshape::OpenTriangle:
        poly << QPointF(x, y - r) << QPointF(x + r, y + r) << QPointF(x - r, y + r);
        break;
    case symbolshape::InvertedTriangle:
    case symbolshape::OpenInvertedTriangle:
        poly << QPointF(x, y + r) << QPointF(x + r, y - r) << QPointF(x - r, y - r);
        break;
    case symbolshape::Diamond:
    case symbolshape::OpenDiamond:
        poly << QPointF(x, y - r) << QPointF(x + r, y) << QPointF(x, y + r) << QPointF(x - r, y);
        break;
    case symbolshape::Star:
        p.drawLine(QPointF(x - r, y), QPointF(x + r, y));
        p.drawLine(QPointF(x, y - r), QPointF(x, y + r));
        // A factor of 0.7 is close to 1/√2, which makes the diagonal strokes about as long as the
        // upright ones.
        p.drawLine(QPointF(x - r * 0.7, y - r * 0.7), QPointF(x + r * 0.7, y + r * 0.7));
        p.drawLine(QPointF(x - r * 0.7, y + r * 0.7), QPointF(x + r * 0.7, y - r * 0.7));
        break;
    case symbolshape::VerticalLine: p.drawLine(QPointF(x, y - r), QPointF(x, y + r)); break;
    case symbolshape::HorizontalLine: p.drawLine(QPointF(x - r, y), QPointF(x + r, y)); break;
    case symbolshape::Cross:
        p.drawLine(QPointF(x - r, y), QPointF(x + r, y));
        p.drawLine(QPointF(x, y - r), QPointF(x, y + r));
        break;
    case symbolshape::Circle: {
        QBrush b = p.brush();
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(x, y), r, r);
        p.setBrush(b);
        break;
    }
    case symbolshape::Square: {
        QBrush b = p.brush();
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(x - r, y - r, 2 * r, 2 * r));
        p.setBrush(b);
        break;
    }
    case symbolshape::DiagonalCross:
        p.drawLine(QPointF(x - r, y - r), QPointF(x + r, y + r));
        p.drawLine(QPointF(x - r, y + r), QPointF(x + r, y - r));
        break;
    default: break;
    }
    // Non-empty only for the triangle and diamond shapes. Their open variants share the same
    // outline and differ just in being drawn without a brush.
    if (!poly.isEmpty()) {
        bool open = shape == symbolshape::OpenTriangle || shape == symbolshape::OpenDiamond ||
                    shape == symbolshape::OpenInvertedTriangle;
        QBrush b = p.brush();
        if (open) p.setBrush(Qt::NoBrush);
        p.drawPolygon(poly);
        p.setBrush(b);
    }
    p.setPen(outline);
}

// The plot-area image, read once per file version.
QImage PlotImage(const std::string& path) {
    static std::map<std::string, std::pair<QDateTime, QImage>> cache;
    QFileInfo info(Q(path));
    // A missing file gives a null image, which DrawImage takes as nothing to draw.
    if (!info.exists()) return {};
    auto it = cache.find(path);
    // A changed modification time counts as a miss, so an edited file is read again at the next
    // paint. A file that fails to load is stored as a null image too and is not retried until its
    // time changes.
    if (it != cache.end() && it->second.first == info.lastModified()) return it->second.second;
    QImage img(Q(path));
    // The cache is emptied as a whole once it holds 17 entries, just before the new one goes in.
    // Images already handed out stay valid, since QImage shares its pixels by reference count.
    if (cache.size() > 16) cache.clear();
    cache[path] = {info.lastModified(), img};
    return img;
}

void DrawImage(QPainter& p, const QRectF& r, const ImagePart& image) {
    if (image.FileName().empty()) return;
    QImage img = PlotImage(image.FileName());
    if (img.isNull()) return;
    // The clip keeps natural-size and centred images that are larger than the plot inside it;
    // restore then brings back the caller's clip.
    p.save();
    p.setClipRect(r);
    switch (image.Layout()) {
    case imagelayout::Natural: p.drawImage(r.topLeft(), img); break;
    case imagelayout::Centered:
        p.drawImage(QPointF(r.center().x() - img.width() / 2.0, r.center().y() - img.height() / 2.0), img);
        break;
    case imagelayout::Tiled: p.drawTiledPixmap(r, QPixmap::fromImage(img)); break;
    case imagelayout::Fit: {
        // Scales to the largest size that fits with the proportions kept, then centres it: a
        // 200x100 image in a 300x300 plot becomes 300x150, starting 75 pixels down.
        QSizeF s = QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(), s.height()), img);
        break;
    }
    // Any other layout value stretches the image over the whole rectangle, ignoring its
    // proportions.
    default: p.drawImage(r, img); break;
    }
    p.restore();
}

QRectF R(const Rect& r) { return QRectF(r.Left, r.Top, r.Width(), r.Height()); }

// With the default zero depth At returns a zero offset, so code shared by flat and 3-D charts can
// add it without asking which one it paints.
struct Painter3D {
    bool on = false;
    double dx = 0, dy = 0;  // full depth
    // Offset of depth fraction z (0 front, 1 back).
    QPointF At(double z) const { return QPointF(dx * z, -dy * z); }
};

// Points of one series in pixels (decimated), with bar offset `off`; the
// number of points in view goes to `visible`.
void SeriesPixels(const Chart& c, const ChartGroup& g, int s, double off, std::vector<PixelPoint>& out,
                  size_t* visible = nullptr) {
    // Cleared before any early return, so a caller that finds the vector empty knows there is
    // nothing to draw, even when it reuses the vector.
    out.clear();
    if (visible) *visible = 0;
    const ChartLayout& L = c.Layout();
    const AxisLayout& ax = L.axis[0];
    // The group's Id doubles as the index of its Y axis, with index 0 taken by X.
    const AxisLayout& ay = L.axis[g.Id()];
    const std::vector<double>& xs = g.Data().XValues(s);
    const std::vector<double>& ys = g.Data().YValues(s);
    // X and Y may differ in length; points that lack a partner are ignored.
    const size_t n = std::min(xs.size(), ys.size());
    if (n == 0) return;
    const bool mono = g.Data().XIsMonotone(s);
    size_t i0 = 0, i1 = n;
    // Only ordered X values allow cutting the data to one index range; unordered data goes through
    // whole. The axis ends pass through min and max so that a reversed axis still gives an
    // ascending range.
    if (mono) geom::VisibleRange(xs, n, std::min(ax.min, ax.max), std::max(ax.min, ax.max), i0, i1);
    if (i1 <= i0) return;
    // The bar offset joins the X mapping here, so points are sorted into pixel columns at their
    // final position rather than shifted afterwards.
    PixelMap m{ax.a, ax.b + off, ay.a, ay.b};
    // Counts the points before decimation. DrawLineSeries needs this number, as the size of the
    // decimated output no longer tells how crowded the data is.
    if (visible) *visible = i1 - i0;
    thread_local std::vector<double> buf;
    if (geom::IsStacking(g)) {
        // Stacked values are computed for the visible range alone, so buf starts at point i0 and
        // is passed without an offset, while the raw arrays are advanced by i0. The Y index is
        // handed over only with raw values, because it belongs to them and not to the sums.
        geom::DisplayY(g, s, i0, i1, buf);
        DecimateToPixels(xs.data() + i0, buf.data(), i1 - i0, m, mono, out);
    } else {
        DecimateToPixels(xs.data() + i0, ys.data() + i0, i1 - i0, m, mono, out, g.Data().YIndex(s), i0);
    }
}

// Opaque one-pixel-wide rectangles straight into a raster image: QPainter
// fills them a pixel row at a time, which for tall thin strokes costs several
// times the memory writes. False when the painter's target or state does not
// allow it (printers, PDF, scaled or rotated painters, odd clips).
bool FillRectsDirect(QPainter& p, const QVector<QRect>& rects, QColor color) {
    // All the tests that return false come before the first write, so after a refusal the caller
    // can paint the same rectangles through QPainter without doubling anything.
    QPaintDevice* device = p.device();
    // Pixels are overwritten without blending, which equals normal painting only for an opaque
    // colour in source-over mode.
    if (!device || device->devType() != QInternal::Image || color.alpha() != 255 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format f = image->format();
    // These formats hold one 32-bit QRgb per pixel, and at full alpha the premultiplied and plain
    // forms are the same number, so a single value serves all three.
    if (f != QImage::Format_ARGB32_Premultiplied && f != QImage::Format_ARGB32 && f != QImage::Format_RGB32)
        return false;
    const QTransform t = p.deviceTransform();
    // A whole-pixel shift maps a QRect exactly onto pixels. Scaling, rotation or a fractional
    // offset would need rounding or antialiasing, so those go back to QPainter.
    if (t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy()))
        return false;
    const int dx = static_cast<int>(t.dx()), dy = static_cast<int>(t.dy());
    QRect clip = image->rect();
    if (p.hasClipping()) {
        const QRegion region = p.clipRegion();
        if (region.rectCount() != 1) return false;
        // The painter reports its clip region in logical coordinates, so it needs the same shift
        // as the rectangles before it meets the image bounds. This intersection is what keeps the
        // writes below inside the image.
        clip &= region.boundingRect().translated(dx, dy);
    }
    const QRgb value = color.rgba();
    uchar* bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    for (const QRect& rect : rects) {
        // A rectangle wholly outside the clip becomes empty, with bottom above top, and the loops
        // then run zero times.
        const QRect r = rect.translated(dx, dy) & clip;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
            for (int x = r.left(); x <= r.right(); ++x) row[x] = value;
        }
    }
    return true;
}

// A line through many points per pixel column: each column's extent as one
// stroke (a filled rectangle is far cheaper than a line of the same pixels),
// joined to the column before it; longer joins are drawn as lines.
void DrawDenseLine(QPainter& p, const std::vector<PixelPoint>& pts, const QPen& pen, const QPointF& shift) {
    const int w = std::max(1, static_cast<int>(pen.width()));
    thread_local QVector<QRect> rects;
    thread_local QVector<QLineF> joins;
    rects.clear();
    joins.clear();
    // Here open means a column is being gathered in lo and hi, and connected means a previous
    // point exists with no hole since. A flush ends the first but not the second, so the next
    // column can still join on.
    bool open = false, connected = false;
    long long col = 0;
    double lo = 0, hi = 0, prevX = 0, prevY = 0;
    auto flush = [&] {
        if (!open) return;
        const int top = static_cast<int>(std::lround(lo + shift.y())), bottom = static_cast<int>(std::lround(hi + shift.y()));
        // Both ends are inclusive, hence the +1, which also gives a flat column a height of one
        // pen-free pixel. A wider stroke is centred on its column: width 3 starts one pixel to the
        // left.
        rects.append(QRect(static_cast<int>(col) + static_cast<int>(std::lround(shift.x())) - (w - 1) / 2, top, w, bottom - top + 1));
        open = false;
    };
    for (const PixelPoint& pt : pts) {
        // A hole finishes the current column and drops the connection, so the line resumes after
        // it without bridging the gap.
        if (pt.x == Hole) {
            flush();
            connected = false;
            continue;
        }
        // Floor, unlike a cast, rounds towards the left for negative positions too, so points just
        // left of pixel 0 do not fall into column 0.
        const long long c = static_cast<long long>(std::floor(pt.x));
        if (open && c == col) {
            lo = std::min(lo, pt.y);
            hi = std::max(hi, pt.y);
        } else {
            flush();
            open = true;
            lo = hi = pt.y;
            if (connected) {
                // Neighbouring columns are joined by stretching the new stroke to the last Y of
                // the old one. If column 10 ended at 40 and column 11 starts at 60, the stroke in
                // column 11 covers 40 to 60. Moving left is handled as well, for data with
                // unordered X.
                if (c == col + 1 || c == col - 1) {
                    lo = std::min(lo, prevY);
                    hi = std::max(hi, prevY);
                } else {
                    joins.append(QLineF(QPointF(prevX, prevY) + shift, QPointF(pt.x, pt.y) + shift));
                }
            }
            col = c;
        }
        // Updated for each point, not each column, because the join has to start from the last
        // point drawn and not from the column's extreme.
        prevX = pt.x;
        prevY = pt.y;
        connected = true;
    }
    // The loop closes a column only when another begins or a hole comes, so the last one is closed
    // here.
    flush();
    if (!FillRectsDirect(p, rects, pen.color())) {
        p.setPen(Qt::NoPen);
        p.setBrush(pen.color());
        p.drawRects(rects);
    }
    if (!joins.isEmpty()) {
        QPen solid(pen.color(), pen.widthF());
        p.setPen(solid);
        p.drawLines(joins);
    }
}

// Splits the points at holes and hands each unbroken piece, with the shift added, to f. The
// caller's run buffer is reused and cleared after each call, so f must copy whatever it wants to
// keep. Single-point runs are passed on too, and callers that need a segment check the size
// themselves.
template <class F>
void ForEachRun(const std::vector<PixelPoint>& pts, QPolygonF& run, const QPointF& shift, F&& f) {
    run.clear();
    for (const PixelPoint& pt : pts) {
        if (pt.x == Hole) {
            if (!run.isEmpty()) f(run);
            run.clear();
            continue;
        }
        run.append(QPointF(pt.x, pt.y) + shift);
    }
    if (!run.isEmpty()) f(run);
}

// The amount is a QColor::darker percentage: 100 changes nothing, and 150 divides the brightness
// by 1.5.
QColor Shade(QColor c, int shadingCode, int amount) {
    if (shadingCode == shading::None) return c;
    return c.darker(amount);
}

void DrawSymbols(QPainter& p, const ChartStyle& st, const std::vector<PixelPoint>& pts, const QPointF& shift,
                 const QRectF& clip) {
    const SymbolStyle& sym = st.Symbol();
    if (sym.Shape() == symbolshape::None) return;
    QColor col = ToQColor(sym.GetColor());
    p.setPen(QPen(col, 1));
    p.setBrush(col);
    // One symbol per pixel is all a raster can show.
    std::vector<uint64_t> seen;
    // Points up to one pixel outside the clip are accepted, so indices run from 0 to width + 2,
    // which takes width + 3 cells.
    const int w = static_cast<int>(clip.width()) + 3, h = static_cast<int>(clip.height()) + 3;
    // Rounds up to whole 64-bit words. A 100x50 clip gives 103 x 53 = 5459 bits, which fit into 86
    // words.
    seen.assign((static_cast<size_t>(w) * static_cast<size_t>(h) + 63) / 64, 0);
    for (const PixelPoint& pt : pts) {
        if (pt.x == Hole) continue;
        double x = pt.x + shift.x(), y = pt.y + shift.y();
        if (!clip.adjusted(-1, -1, 1, 1).contains(QPointF(x, y))) continue;
        // Adding 1 makes the leftmost and topmost accepted positions land on 0, so the conversion
        // to an unsigned index does not wrap.
        size_t ix = static_cast<size_t>(std::lround(x - clip.left() + 1)), iy = static_cast<size_t>(std::lround(y - clip.top() + 1));
        size_t bit = iy * static_cast<size_t>(w) + ix;
        // Rounding a fractional clip size could push an index past the bitmap, so such a point is
        // dropped rather than written out of bounds.
        if (bit / 64 >= seen.size()) continue;
        if (seen[bit / 64] & (1ULL << (bit % 64))) continue;
        // The first point on a pixel wins. The bitmap lives for one call, so symbols of different
        // series may still fall on the same pixel.
        seen[bit / 64] |= 1ULL << (bit % 64);
        DrawSymbol(p, sym.Shape(), x, y, sym.Size());
    }
}

// One rectangle per pixel column from the base to the farthest value of the
// column: dense areas and bars thinner than a pixel.
void FillColumnsToBase(QPainter& p, const std::vector<PixelPoint>& pts, double base, const QPointF& shift,
                       const QBrush& brush) {
    // Reused between calls on the same thread to avoid allocating for every series.
    thread_local QVector<QRect> rects;
    rects.clear();
    const double b = base + shift.y();
    const int dx = static_cast<int>(std::lround(shift.x()));
    bool open = false;
    long long col = 0;
    double lo = 0, hi = 0;
    auto flush = [&] {
        if (!open) return;
        // The base is always part of the stroke. With the base at 100, values at 30 to 50 fill 30
        // to 100, while values at 120 to 140 fill 100 to 140.
        const int top = static_cast<int>(std::lround(std::min(lo, b)));
        const int bottom = static_cast<int>(std::lround(std::max(hi, b)));
        rects.append(QRect(static_cast<int>(col) + dx, top, 1, bottom - top + 1));
        open = false;
    };
    for (const PixelPoint& pt : pts) {
        // A hole needs no connection flag here as it does in DrawDenseLine, since each column
        // reaches the base by itself and is not joined to its neighbour.
        if (pt.x == Hole) {
            flush();
            continue;
        }
        const long long c = static_cast<long long>(std::floor(pt.x));
        const double y = pt.y + shift.y();
        if (open && c == col) {
            lo = std::min(lo, y);
            hi = std::max(hi, y);
            continue;
        }
        flush();
        open = true;
        col = c;
        lo = hi = y;
    }
    flush();
    // The direct path writes a single colour, so hatched brushes go through QPainter, as do
    // rectangles it refuses, for instance translucent ones.
    if (brush.style() != Qt::SolidPattern || !FillRectsDirect(p, rects, brush.color())) {
        p.setPen(Qt::NoPen);
        p.setBrush(brush);
        p.drawRects(rects);
    }
}

// Works in a fixed order of fill, ribbons, line and symbols, so the line stays visible over its
// own area and the symbols over the line. z0 and z1 are the front and back of the series' slab as
// depth fractions; both are 0 in a flat chart.
void DrawLineSeries(QPainter& p, const Chart& c, const ChartGroup& g, int s, const Painter3D& d3, double z0,
                    double z1, int shadingCode, bool area) {
    const ChartLayout& L = c.Layout();
    const ChartStyle& st = g.Styles(s);
    thread_local std::vector<PixelPoint> pts;
    size_t visible = 0;
    SeriesPixels(c, g, s, 0, pts, &visible);
    if (pts.empty()) return;
    // Beyond two points per pixel column a line shows only each column's extent.
    const size_t columns = static_cast<size_t>(std::max(1, L.plot.Width()));
    // Tested on the count before decimation. In a plot 500 pixels wide a line turns dense above
    // 1000 visible points and an area above 500.
    const bool dense = visible > (area ? columns : 2 * columns);
    const QPointF front = d3.At(z0), back = d3.At(z1);
    QPolygonF run;
    const AxisLayout& ay = L.axis[g.Id()];
    // Areas fill towards zero, or towards the nearer plot edge when zero lies outside the axis
    // range.
    const double base = std::clamp(ay.ToPixel(0.0), static_cast<double>(L.plot.Top), static_cast<double>(L.plot.Bottom));

    if (area && dense) {
        // A polygon of thousands of vertices fills far too slowly.
        FillColumnsToBase(p, pts, base, front, FillBrush(st.Fill()));
    } else if (area) {
        p.setPen(Qt::NoPen);
        p.setBrush(FillBrush(st.Fill()));
        ForEachRun(pts, run, front, [&](QPolygonF& r) {
            if (r.size() < 2) return;
            QPolygonF poly = r;
            // Two corners on the base under the last and first point close the shape. They are
            // added to a copy, and the base takes the same depth shift as the points.
            poly << QPointF(r.last().x(), base + front.y()) << QPointF(r.first().x(), base + front.y());
            p.drawPolygon(poly);
        });
    }
    if (d3.on) {
        // Ribbons from the series' front edge to its back edge.
        QColor ribbon = Shade(ToQColor(area ? st.Fill().GetColor() : st.Line().GetColor()), shadingCode, 130);
        p.setPen(Qt::NoPen);
        p.setBrush(shadingCode == shading::Dithered ? QBrush(ribbon, Qt::Dense4Pattern) : QBrush(ribbon));
        // The run is built without a shift because each quad needs every point twice, once moved
        // to the front edge and once to the back.
        ForEachRun(pts, run, QPointF(), [&](QPolygonF& r) {
            for (qsizetype i = 1; i < r.size(); ++i) {
                QPointF q[4] = {r[i - 1] + front, r[i] + front, r[i] + back, r[i - 1] + back};
                p.drawConvexPolygon(q, 4);
            }
        });
    }
    QPen pen = LinePen(st.Line());
    // In the dense case the strokes use the pen's colour and width but not its dash pattern, as
    // dashes would not show within single columns.
    if (pen.style() != Qt::NoPen && dense) {
        DrawDenseLine(p, pts, pen, front);
    } else if (pen.style() != Qt::NoPen) {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        ForEachRun(pts, run, front, [&](QPolygonF& r) {
            if (r.size() >= 2) p.drawPolyline(r);
        });
    }
    // Points were moved up and right by the slab's depth, so the accepted area grows by the full
    // depth on those two sides; otherwise symbols of the rear slabs would be lost.
    DrawSymbols(p, st, pts, front, R(L.plot).adjusted(0, -d3.dy, d3.dx, 0));
}

// Where bar i of a series stands; false for a hole.
bool BarRect(const Chart& c, const ChartGroup& g, int s, size_t i, const geom::Bars& bars, QRectF& r) {
    const ChartLayout& L = c.Layout();
    const std::vector<double>& xs = g.Data().XValues(s);
    const std::vector<double>& ys = g.Data().YValues(s);
    // An index past the end counts as a hole. Callers loop up to the longest series and rely on
    // this for the shorter ones.
    if (i >= xs.size() || i >= ys.size() || xs[i] == Hole || ys[i] == Hole) return false;
    const AxisLayout& ay = L.axis[g.Id()];
    std::vector<double> top, bottom;
    // A one-point range is requested, so the results for bar i are at index 0 of both vectors.
    geom::DisplayY(g, s, i, i + 1, top);
    geom::StackBase(g, s, i, i + 1, bottom);
    const double lo = L.plot.Top, hi = L.plot.Bottom;
    // Series numbers start at 1 and the offsets at 0.
    const double px = L.axis[0].ToPixel(xs[i]) + bars.offset[static_cast<size_t>(s - 1)];
    const double py = ay.ToPixel(top[0]);
    // Only the base is clamped to the plot. The value end may run past it and is cut by the clip
    // that PaintChart sets.
    const double pb = std::clamp(ay.ToPixel(bottom[0]), lo, hi);
    // A bar can point up or down from its base, so the smaller Y becomes the top. With a centre of
    // 100, width 20, value at 40 and base at 200, the result is x 90, y 40, 20 wide and 160 high.
    r = QRectF(px - bars.width / 2, std::min(py, pb), bars.width, std::fabs(py - pb));
    return true;
}

void DrawBar3D(QPainter& p, const QRectF& r, QColor fill, const QBrush& front, const QPointF& back, int shadingCode) {
    // With shading on, the side is darkened more than the top, which sets the two faces apart;
    // with shading None both keep the fill colour.
    QColor top = Shade(fill, shadingCode, 115), side = Shade(fill, shadingCode, 150);
    Qt::BrushStyle style = shadingCode == shading::Dithered ? Qt::Dense4Pattern : Qt::SolidPattern;
    QPolygonF topFace, sideFace;
    topFace << r.topLeft() << r.topRight() << r.topRight() + back << r.topLeft() + back;
    sideFace << r.topRight() << r.bottomRight() << r.bottomRight() + back << r.topRight() + back;
    p.setPen(QPen(fill.darker(170), 1));
    p.setBrush(QBrush(side, style));
    p.drawPolygon(sideFace);
    p.setBrush(QBrush(top, style));
    p.drawPolygon(topFace);
    // The front face comes last so that its outline covers the edges it shares with the side and
    // the top.
    p.setBrush(front);
    p.drawRect(r);
}

// The bars of a group. Series in order, so a stacked bar is drawn segment by
// segment from the bottom; in 3-D point by point from the left, so each box
// hides the side of the one before it.
void DrawBars(QPainter& p, const Chart& c, const ChartGroup& g, const Painter3D& d3, int shadingCode) {
    const ChartLayout& L = c.Layout();
    const AxisLayout& ax = L.axis[0];
    const AxisLayout& ay = L.axis[g.Id()];
    const geom::Bars bars = geom::BarGeometry(c, g);
    std::vector<int> shown = geom::ShownSeries(g);
    if (shown.empty()) return;
    const double base = std::clamp(ay.ToPixel(0.0), static_cast<double>(L.plot.Top), static_cast<double>(L.plot.Bottom));

    if (bars.width < 1.5) {
        // Thinner than a pixel (no room for 3-D boxes either): one stroke per
        // column from the base to the farthest value; stacks from the highest
        // sum down so each part stays visible.
        if (geom::IsStacking(g)) std::reverse(shown.begin(), shown.end());
        thread_local std::vector<PixelPoint> pts;
        for (int s : shown) {
            // Each series keeps its own offset within the cluster even when bars are thinner than
            // a pixel.
            SeriesPixels(c, g, s, bars.offset[static_cast<size_t>(s - 1)], pts);
            FillColumnsToBase(p, pts, base, QPointF(), QBrush(ToQColor(g.Styles(s).Fill().GetColor())));
        }
        return;
    }
    // Points whose X lies in view (the group's X values come from its first series).
    size_t n = 0;
    // Takes the longest shown series, because BarRect turns indices missing from the others into
    // holes.
    for (int s : shown) n = std::max(n, std::min(g.Data().XValues(s).size(), g.Data().YValues(s).size()));
    size_t i0 = 0, i1 = n;
    const std::vector<double>& x1 = g.Data().XValues(shown.front());
    // One index range is applied to all series, so it is narrowed only in the array layout with
    // ordered X. Otherwise the full range is walked and the clip removes what lies outside.
    if (g.Data().Layout() == datalayout::Array && g.Data().XIsMonotone(shown.front()))
        geom::VisibleRange(x1, std::min(n, x1.size()), std::min(ax.min, ax.max), std::max(ax.min, ax.max), i0, i1);
    const QPointF back = d3.At(1.0);
    auto draw = [&](int s, size_t i) {
        QRectF r;
        if (!BarRect(c, g, s, i, bars, r)) return;
        const FillStyle& f = g.Styles(s).Fill();
        QColor fill = ToQColor(f.GetColor());
        if (d3.on) {
            DrawBar3D(p, r, fill, FillBrush(f), back, shadingCode);
        } else {
            // Below 4 pixels an outline would cover most of the bar and hide its fill colour.
            p.setPen(bars.width >= 4 ? QPen(fill.darker(160), 1) : QPen(Qt::NoPen));
            p.setBrush(FillBrush(f));
            p.drawRect(r);
        }
    };
    if (d3.on) {
        for (size_t i = i0; i < i1; ++i)
            for (int s : shown) draw(s, i);
    } else {
        for (int s : shown)
            for (size_t i = i0; i < i1; ++i) draw(s, i);
    }
}

void DrawPies(QPainter& p, const Chart& c) {
    const ChartGroup& g = c.ChartGroups(1);
    std::vector<int> shown = geom::ShownSeries(g);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const geom::Pie& pie : geom::PieGeometry(c)) {
        double total = 0;
        for (int s : shown) {
            // Point numbers start at 1, so a number equal to NumPoints is still valid. A series
            // that is too short contributes no slice.
            if (pie.point > g.Data().NumPoints(s)) continue;
            double v = g.Data().Y(s, pie.point);
            if (v != Hole && v > 0) total += v;
        }
        // Without a positive value there is nothing to divide, and the division by total below
        // would fail.
        if (total <= 0) continue;
        QRectF box(pie.cx - pie.r, pie.cy - pie.r, 2 * pie.r, 2 * pie.r);
        // Qt counts pie angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The start is therefore twelve o'clock, and the negative span makes the slices run
        // clockwise.
        int start = 90 * 16;
        double acc = 0;
        for (int s : shown) {
            if (pie.point > g.Data().NumPoints(s)) continue;
            double v = g.Data().Y(s, pie.point);
            // Must skip exactly the values left out of total, or the slices would not close the
            // circle.
            if (v == Hole || v <= 0) continue;
            double next = acc + v / total * 360.0 * 16.0;
            // Rounds the running sum and not each slice, so errors do not pile up. Seven equal
            // slices are 822.86 units each; they come out as 822 or 823 and still add up to 5760.
            int span = static_cast<int>(std::lround(next)) - static_cast<int>(std::lround(acc));
            p.setPen(QPen(QColor(64, 64, 64), 1));
            p.setBrush(FillBrush(g.Styles(s).Fill()));
            p.drawPie(box, start, -span);
            start -= span;
            acc = next;
        }
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}

void DrawAxes(QPainter& p, const Chart& c, const Painter3D& d3) {
    const ChartLayout& L = c.Layout();
    const QRectF plot = R(L.plot);
    const ChartAreaPart& area = c.ChartArea();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    // A flat plot gets a full frame. In 3-D the walls outline the back, so only the front axis
    // edges are drawn, the right one just when Y2 shows.
    if (!d3.on) p.drawRect(plot);
    else {
        p.drawLine(plot.bottomLeft(), plot.bottomRight());
        p.drawLine(plot.bottomLeft(), plot.topLeft());
        if (L.axis[2].showing) p.drawLine(plot.bottomRight(), plot.topRight());
    }
    const int th = L.textHeight;

    // X axis.
    {
        const Axis& axis = area.Axes(1);
        const AxisLayout& a = L.axis[0];
        QFont f = chart::ToQFont(axis.Font());
        p.setFont(f);
        QFontMetrics fm(f);
        // Far enough left that the first label passes the overlap test.
        double lastRight = -1e9;
        for (const AxisTick& t : a.ticks) {
            double px = a.ToPixel(t.value);
            // Half a pixel of tolerance keeps ticks at the exact ends of the axis, which rounding
            // can push slightly outside.
            if (px < plot.left() - 0.5 || px > plot.right() + 0.5) continue;
            p.drawLine(QPointF(px, plot.bottom()), QPointF(px, plot.bottom() + 4));
            QString text = Q(t.label);
            double w = fm.horizontalAdvance(text);
            // Shifts end labels inwards so they stay within the chart. The inner max covers a
            // label wider than the chart, since std::clamp needs its upper bound not to lie below
            // the lower.
            double left = std::clamp(px - w / 2, 0.0, std::max(0.0, L.width - w));
            // Drops a label closer than 4 pixels to the previous one, while its tick mark stays.
            // If one label ends at 120, the next must start at 124 or later.
            if (left < lastRight + 4) continue;
            p.drawText(QRectF(left, plot.bottom() + 5, w + 1, th), Qt::AlignHCenter | Qt::AlignTop, text);
            lastRight = left + w;
        }
        const TitleText& title = axis.Title();
        if (title.IsShowing() && !title.Text().empty()) {
            p.setFont(chart::ToQFont(title.Font()));
            const double titleTop = plot.bottom() + 6 + th;
            p.drawText(QRectF(L.xTitle.Left, titleTop, L.xTitle.Width(), L.chartArea.Bottom - titleTop),
                       Qt::AlignHCenter | Qt::AlignTop, Q(title.Text()));
        }
    }
    // Y and Y2 axes.
    for (int index = 1; index <= 2; ++index) {
        const AxisLayout& a = L.axis[index];
        if (!a.showing) continue;
        // Layout axes count from 0 and chart axes from 1, so the same axis is index here and index
        // + 1 there.
        const Axis& axis = area.Axes(index + 1);
        const bool right = index == 2;
        const double edge = right ? plot.right() : plot.left();
        QFont f = chart::ToQFont(axis.Font());
        p.setFont(f);
        for (const AxisTick& t : a.ticks) {
            double py = a.ToPixel(t.value);
            if (py < plot.top() - 0.5 || py > plot.bottom() + 0.5) continue;
            p.drawLine(QPointF(edge, py), QPointF(right ? edge + 4 : edge - 4, py));
            QRectF box = right ? QRectF(edge + 6, py - th / 2.0, a.labelExtent + 2, th)
                               : QRectF(edge - 6 - a.labelExtent - 2, py - th / 2.0, a.labelExtent + 2, th);
            p.drawText(box, (right ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, Q(t.label));
        }
        const TitleText& title = axis.Title();
        if (title.IsShowing() && !title.Text().empty()) {
            QFont tf = chart::ToQFont(title.Font());
            p.setFont(tf);
            int h = QFontMetrics(tf).height();
            double x = right ? edge + 8 + a.labelExtent + h : edge - 8 - a.labelExtent - h;
            p.save();
            // Moves the origin to the centre of the title strip, so the text can be rotated in
            // place. On the left, with the edge at 60, labels 30 wide and a height of 14, x is 8
            // and the strip's centre is 15.
            p.translate(x + (right ? -h / 2.0 : h / 2.0), plot.center().y());
            p.rotate(right ? 90 : -90);
            // After the rotation the rectangle's width runs along the axis, hence plot.height() as
            // its width.
            p.drawText(QRectF(-plot.height() / 2, -h / 2.0, plot.height(), h), Qt::AlignCenter, Q(title.Text()));
            p.restore();
        }
    }
}

void DrawWalls(QPainter& p, const Chart& c, const Painter3D& d3, QColor back) {
    const ChartLayout& L = c.Layout();
    QRectF plot = R(L.plot);
    QPointF o = d3.At(1.0);
    QColor wall = back.darker(108), floor = back.darker(118);
    QPolygonF left, bottom;
    // The left wall and the floor each join an edge of the front plane to the same edge moved by
    // the full depth. Both are drawn after the back plane, in slightly darker shades of its
    // colour.
    left << plot.topLeft() << plot.topLeft() + o << plot.bottomLeft() + o << plot.bottomLeft();
    bottom << plot.bottomLeft() << plot.bottomRight() << plot.bottomRight() + o << plot.bottomLeft() + o;
    p.setPen(QPen(QColor(128, 128, 128), 1));
    p.setBrush(back);
    p.drawRect(plot.translated(o));
    p.setBrush(wall);
    p.drawPolygon(left);
    p.setBrush(floor);
    p.drawPolygon(bottom);
}

void DrawAlarmZones(QPainter& p, const Chart& c, const QPointF& shift) {
    const ChartLayout& L = c.Layout();
    const AlarmZoneCollection& zones = c.ChartArea().AlarmZones();
    const QRectF plot = R(L.plot).translated(shift);
    const QColor chartBack = ToQColor(c.Interior().BackgroundColor());
    for (int i = 1; i <= zones.Count(); ++i) {
        const AlarmZone& z = zones.Item(i);
        if (!z.IsShowing()) continue;
        // Zone limits are values on the first Y axis, whichever axis the chart groups use. The
        // shift places them on the back plane.
        double y0 = L.axis[1].ToPixel(z.LowerExtent()) + shift.y(), y1 = L.axis[1].ToPixel(z.UpperExtent()) + shift.y();
        QRectF band(plot.left(), std::min(y0, y1), plot.width(), std::fabs(y1 - y0));
        // Limits beyond the axis range are cut to the plot, and a zone entirely outside drops out
        // at the next test.
        band = band.intersected(plot);
        if (band.isEmpty()) continue;
        // A negative zone colour means the chart's own background here, and not transparent as in
        // ToQColor.
        QColor back = z.BackgroundColor() < 0 ? chartBack : ToQColor(z.BackgroundColor());
        QColor fore = z.ForegroundColor() < 0 ? chartBack : ToQColor(z.ForegroundColor());
        FillPatterned(p, band, z.Pattern(), back, fore);
    }
}

// Grid lines of the axes that show them, at their ticks on the back plane.
void DrawGrid(QPainter& p, const Chart& c, const QPointF& shift) {
    const ChartLayout& L = c.Layout();
    const QRectF plot = R(L.plot).translated(shift);
    p.save();
    p.setPen(QPen(QColor(192, 192, 192), 1));
    for (int index = 0; index < 3; ++index) {
        const AxisLayout& a = L.axis[index];
        if (!a.showing || !c.ChartArea().Axes(index + 1).GridIsShowing()) continue;
        for (const AxisTick& t : a.ticks) {
            const double v = a.ToPixel(t.value) + (index == 0 ? shift.x() : shift.y());
            if (index == 0) {
                // Ticks on the plot's border are left out, so a grid line does not paint over the
                // frame or the wall edges.
                if (v > plot.left() + 0.5 && v < plot.right() - 0.5) p.drawLine(QPointF(v, plot.top()), QPointF(v, plot.bottom()));
            } else if (v > plot.top() + 0.5 && v < plot.bottom() - 0.5) {
                p.drawLine(QPointF(plot.left(), v), QPointF(plot.right(), v));
            }
        }
    }
    p.restore();
}

void DrawTitle(QPainter& p, const TitleText& t, const Rect& r) {
    // An empty rectangle from the layout means there is no title to draw.
    if (r.IsEmpty()) return;
    p.setFont(chart::ToQFont(t.Font()));
    p.setPen(Qt::black);
    p.drawText(R(r), Qt::AlignCenter, Lines(t.Text()).join(QLatin1Char('\n')));
}

void DrawLegend(QPainter& p, const Chart& c) {
    const ChartLayout& L = c.Layout();
    if (L.legend.IsEmpty()) return;
    const LegendPart& legend = c.Legend();
    QRectF box = R(L.legend);
    p.setPen(QPen(QColor(128, 128, 128), 1));
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline extends past the right and bottom of its rectangle, so it is pulled in
    // by 1 to stay inside the legend box.
    if (c.ChartArea().IsShowing()) p.drawRect(box.adjusted(0, 0, -1, -1));
    double y = box.top() + 4;
    const TitleText& title = legend.Title();
    if (L.legendTitleHeight) {
        p.setFont(chart::ToQFont(title.Font()));
        p.setPen(Qt::black);
        p.drawText(QRectF(box.left() + 4, y, box.width() - 8, L.legendTitleHeight), Qt::AlignHCenter | Qt::AlignTop,
                   Q(title.Text()));
        y += L.legendTitleHeight;
    }
    QFont f = chart::ToQFont(legend.Font());
    // Rows that do not fit stay out of the plot.
    p.save();
    p.setClipRect(box);
    const int columns = std::max(L.legendColumns, 1);
    const double top = y;
    const auto shown = static_cast<size_t>(std::clamp(L.legendShown, 0, static_cast<int>(L.legendEntries.size())));
    // Runs one cell past the shown entries, and that cell holds the text about the rest. With 10
    // entries and 7 shown, cells 0 to 6 are drawn and cell 7 reports 3 more. When all fit, the
    // second condition ends the loop first and no such text appears.
    for (size_t i = 0; i <= shown && i < L.legendEntries.size(); ++i) {
        // Cells fill row by row: with 3 columns, entry 5 goes to row 1, column 2, both counted
        // from 0.
        y = top + static_cast<double>(i / static_cast<size_t>(columns)) * L.legendRowHeight;
        const double mid = y + L.legendRowHeight / 2.0;
        const double sx = box.left() + 8 + static_cast<double>(i % static_cast<size_t>(columns)) * L.legendColumnWidth;
        if (i == shown) {
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(QRectF(sx, y, L.legendColumnWidth, L.legendRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       Q(LegendMoreText(static_cast<int>(L.legendEntries.size() - shown))));
            break;
        }
        const LegendEntry& e = L.legendEntries[i];
        const ChartGroup& g = c.ChartGroups(e.group);
        const ChartStyle& st = g.Styles(e.series);
        const int type = g.ChartType();
        // Filled chart types get a colour swatch; the rest get a sample of their line with the
        // symbol at its middle.
        if (geom::IsBarType(type) || type == charttype::Area || type == charttype::Pie) {
            QRectF swatch(sx + 5, mid - 5, 20, 10);
            p.setPen(QPen(QColor(64, 64, 64), 1));
            p.setBrush(FillBrush(st.Fill()));
            p.drawRect(swatch);
        } else {
            QPen pen = LinePen(st.Line());
            if (pen.style() != Qt::NoPen) {
                p.setPen(pen);
                p.drawLine(QPointF(sx, mid), QPointF(sx + 30, mid));
            }
            if (st.Symbol().Shape() != symbolshape::None) {
                QColor col = ToQColor(st.Symbol().GetColor());
                p.setPen(QPen(col, 1));
                p.setBrush(col);
                DrawSymbol(p, st.Symbol().Shape(), sx + 15, mid, st.Symbol().Size());
            }
        }
        p.setFont(f);
        p.setPen(Qt::black);
        // Text starts 36 pixels in, clear of the 30-pixel line sample.
        p.drawText(QRectF(sx + 36, y, L.legendColumnWidth - 36, L.legendRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   Q(e.text));
    }
    p.restore();
}

void DrawChartLabels(QPainter& p, const Chart& c) {
    const ChartLayout& L = c.Layout();
    const ChartLabelCollection& labels = c.ChartLabels();
    for (int i = 1; i <= labels.Count(); ++i) {
        const ChartLabel& lab = labels.Item(i);
        if (!lab.IsShowing() || lab.AttachMethod() != attach::DataIndex) continue;
        const DataIndex& di = lab.AttachDataIndex();
        // Each index is checked before it is used for a lookup: the group first, then the series,
        // then the point. A label whose target does not exist or is hidden is skipped.
        if (di.ChartGroup < 1 || di.ChartGroup > 2) continue;
        const ChartGroup& g = c.ChartGroups(static_cast<int>(di.ChartGroup));
        if (di.Series < 1 || di.Series > g.Data().NumSeries() || di.Point < 1) continue;
        const int s = static_cast<int>(di.Series);
        if (g.SeriesDisplay(s) != display::Show || di.Point > g.Data().NumPoints(s)) continue;
        const double x = g.Data().X(s, static_cast<int>(di.Point));
        // This call counts points from 0, while X above counts from 1. It returns the displayed
        // value, so on stacked charts the label sits at the sum and not at the raw value.
        const double y = geom::DisplayYAt(g, s, static_cast<size_t>(di.Point - 1));
        if (x == Hole || y == Hole) continue;
        geom::Bars bars = geom::BarGeometry(c, g);
        const double px = L.axis[0].ToPixel(x) + bars.offset[static_cast<size_t>(s - 1)];
        const double py = L.axis[g.Id()].ToPixel(y);
        if (!R(L.plot).adjusted(-1, -1, 1, 1).contains(QPointF(px, py))) continue;

        QFont f = chart::ToQFont(lab.Font());
        QFontMetrics fm(f);
        QStringList lines = Lines(lab.Text());
        double w = 0;
        for (const QString& line : lines) w = std::max<double>(w, fm.horizontalAdvance(line));
        const double bw = w + 6, bh = fm.height() * lines.size() + 4;
        int code = lab.Anchor();
        // Best goes above the point if the box fits there below the plot's top, and otherwise
        // under it.
        if (code == anchor::Best) code = py - lab.Offset() - bh >= L.plot.Top ? anchor::North : anchor::South;
        double dx = 0, dy = 0;
        // The anchor code is a set of direction bits: 1 right, 2 left, 16 up, 32 down. Combined
        // bits give the corners, and with none set the box is centred on the point.
        if (code & 1) dx = 1;
        if (code & 2) dx = -1;
        if (code & 16) dy = -1;
        if (code & 32) dy = 1;
        // Half the box size is added so that Offset is the gap to the box's near edge. For a point
        // at x 100, width 46 and offset 10 to the right, the centre is 133 and the box starts at
        // 110.
        double cx = px + dx * (lab.Offset() + bw / 2), cy = py + dy * (lab.Offset() + bh / 2);
        // Kept inside the chart area, off the header and the legend.
        const QRectF area = R(L.chartArea);
        // A box wider than the area has no valid range; the inner max then pins it to the left
        // edge, and the next line does the same at the top.
        cx = std::clamp(cx, area.left() + bw / 2, std::max(area.left() + bw / 2, area.right() - bw / 2));
        cy = std::clamp(cy, area.top() + bh / 2, std::max(area.top() + bh / 2, area.bottom() - bh / 2));
        QRectF box(cx - bw / 2, cy - bh / 2, bw, bh);
        if (lab.IsConnected() && code != anchor::Home) {
            // Clamping the data point to the box gives the box point closest to it, where the
            // connector ends.
            QPointF near(std::clamp(px, box.left(), box.right()), std::clamp(py, box.top(), box.bottom()));
            p.setPen(QPen(Qt::black, 1));
            p.drawLine(QPointF(px, py), near);
        }
        p.setPen(QPen(QColor(96, 96, 96), 1));
        p.setBrush(QColor(255, 255, 225));
        p.drawRect(box);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignCenter, lines.join(QLatin1Char('\n')));
    }
}

}  // namespace

// Relies on a finished layout in the chart and changes nothing in it. The painter's state is saved
// and restored, so the caller's pen, clip and hints survive.
void PaintChart(const Chart& c, QPainter& p) {
    const ChartLayout& L = c.Layout();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(0, 0, L.width, L.height), ToQColor(c.Interior().BackgroundColor()));
    DrawTitle(p, c.Header(), L.header);
    DrawTitle(p, c.Footer(), L.footer);

    if (L.plotShowing) {
        const ChartAreaPart& area = c.ChartArea();
        const InteriorPart& interior = area.PlotArea().Interior();
        Painter3D d3;
        // Depth in either direction is enough to switch on 3-D painting.
        d3.on = L.depthX > 0 || L.depthY > 0;
        d3.dx = L.depthX;
        d3.dy = L.depthY;
        const int shadingCode = area.View3D().Shading();
        const bool pie = c.ChartGroups(1).ChartType() == charttype::Pie;
        const QRectF plot = R(L.plot);
        QColor plotBack = ToQColor(interior.BackgroundColor());
        if (pie) {
            p.fillRect(plot, plotBack);
            DrawImage(p, plot, interior.Image());
            DrawPies(p, c);
        } else {
            if (d3.on) DrawWalls(p, c, d3, plotBack);
            else p.fillRect(plot, plotBack);
            // At(1.0) is a zero offset in flat charts, so the image, zones and grid land on the
            // plot itself there and on the back plane in 3-D.
            DrawImage(p, plot.translated(d3.At(1.0)), interior.Image());
            DrawAlarmZones(p, c, d3.At(1.0));
            DrawGrid(p, c, d3.At(1.0));

            p.save();
            // Leaves one pixel of margin for strokes on the border, and extends up and right by
            // the depth so that boxes and ribbons are not cut off.
            p.setClipRect(plot.adjusted(-1, -1 - d3.dy, 1 + d3.dx, 1));
            // Bars first, in series order (a stacked bar is drawn segment by
            // segment from the bottom). Thin stacked bars and stacked areas fill
            // down to the base, so they go from the highest sum down.
            struct Item { const ChartGroup* g; int s; };
            std::vector<Item> lineItems;
            for (int gi = 1; gi <= 2; ++gi) {
                const ChartGroup& g = c.ChartGroups(gi);
                const int type = g.ChartType();
                // Pies are painted only when the first group is one, so a pie in the second group
                // is left out here.
                if (type == charttype::Pie) continue;
                std::vector<int> shown = geom::ShownSeries(g);
                if (geom::IsBarType(type)) {
                    DrawBars(p, c, g, d3, shadingCode);
                    continue;
                }
                if (geom::IsStacking(g) && type == charttype::Area) std::reverse(shown.begin(), shown.end());
                for (int s : shown) lineItems.push_back({&g, s});
            }
            // In 3-D each line or area series has its own slab, drawn back to front.
            const double slab = lineItems.empty() ? 1.0 : 1.0 / static_cast<double>(lineItems.size());
            for (size_t n = 0; n < lineItems.size(); ++n) {
                // Flat charts draw in list order. In 3-D the list is walked backwards: with 4
                // items the slab is 0.25, and the first one drawn is item 3 at depth 0.75 to 1,
                // leaving item 0 in front.
                const size_t k = d3.on ? lineItems.size() - 1 - n : n;
                const ChartGroup& g = *lineItems[k].g;
                double z0 = d3.on ? static_cast<double>(k) * slab : 0, z1 = d3.on ? z0 + slab : 0;
                DrawLineSeries(p, c, g, lineItems[k].s, d3, z0, z1, shadingCode, g.ChartType() == charttype::Area);
            }
            // The clip must go before the axes are drawn, as tick marks, labels and titles lie
            // outside the plot.
            p.restore();
            DrawAxes(p, c, d3);
        }
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        DrawChartLabels(p, c);
        p.restore();
    }
    // Stands outside the plot condition, so the legend is drawn even when the plot is not showing.
    DrawLegend(p, c);
    p.restore();
}

// Paints no background of its own, so it has to come after PaintChart on the same painter. Pies
// have no axes to place a marker on and are skipped.
void PaintMarkers(const Chart& c, QPainter& p) {
    const ChartLayout& L = c.Layout();
    if (!L.plotShowing || c.ChartGroups(1).ChartType() == charttype::Pie) return;
    const QRectF plot = R(L.plot);
    const ChartAreaPart& area = c.ChartArea();
    const Marker& mx = area.Markers("X");
    const Marker& my = area.Markers("Y");
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (mx.IsShowing()) {
        double x = L.axis[0].ToPixel(mx.Value());
        // A marker outside the visible axis range is not drawn, with half a pixel of tolerance for
        // values right at the ends.
        if (x >= plot.left() - 0.5 && x <= plot.right() + 0.5) {
            p.setPen(QPen(ToQColor(mx.GetColor()), 1));
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
    }
    if (my.IsShowing()) {
        // The marker's chart group picks the Y axis that its value is read against.
        double y = L.axis[my.ChartGroup()].ToPixel(my.Value());
        if (y >= plot.top() - 0.5 && y <= plot.bottom() + 0.5) {
            p.setPen(QPen(ToQColor(my.GetColor()), 1));
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
    }
    p.restore();
}

QImage RenderImage(const Chart& c) {
    // A side of zero would give a null image that no painter can open, so both are at least 1. The
    // pixel format is one that FillRectsDirect accepts, which lets dense series take the fast
    // path.
    QImage img(std::max(1, c.Width()), std::max(1, c.Height()), QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(3780);  // 96 dpi, the layout's text sizes
    img.setDotsPerMeterY(3780);
    img.fill(Qt::white);
    QPainter p(&img);
    PaintChart(c, p);
    PaintMarkers(c, p);
    // The painter must let go of the image before it is returned.
    p.end();
    return img;
}

}  // namespace chart
