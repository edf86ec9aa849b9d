/*
 * Builds charts through the object model, renders them without showing a window, and checks the
 * picture against the axis positions in the chart's own layout. A typical test fills a data group,
 * calls Shot to paint and save a PNG, then turns data values into pixels with ToPixel and looks
 * for exact colours with CountColor or pixel(). In the layout, axis 0 is X, 1 is Y and 2 is the
 * second Y axis. Later tests cover saving, the clipboard and printing, and send synthetic mouse
 * events to the widget. A QApplication must exist, since widgets and the clipboard depend on it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <cmath>

#include "platform/chart/Chart2D.h"
#include "platform/chart/ChartLayout.h"
#include "platform/chart/ChartOutput.h"
#include "platform/chart/ChartPainter.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/Fonts.h"
#include "platform/testing/TestPaths.h"

using namespace chart;

namespace {

constexpr double Gap = Hole;

// mkpath(".") creates the folder with its missing parents and also succeeds when it already
// exists, so tests need no setup. KB_TEST_OUTPUT has to be defined by the build as a string.
QString OutputPath(const char* name) {
    QDir dir(QString::fromUtf8(KB_TEST_OUTPUT) + "/platform_chart");
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(QString::fromLatin1(name));
}

// grab() paints the widget at once, without showing it. Converting to RGB32 makes each pixel
// opaque, so it compares directly with a value from Rgb(). A failed save is recorded, but the
// image is still returned. Image and layout coordinates agree only at a device pixel ratio of 1.
QImage Shot(Chart2D& w, const char* name) {
    QImage img = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(img.save(OutputPath(name)));
    return img;
}

// Color keeps red in its low byte, whereas QRgb keeps blue there: 0x0000FF becomes opaque red,
// 0xFFFF0000.
QRgb Rgb(Color c) { return ToQColor(c).rgb(); }

// Each value is computed from its index rather than by adding up steps, so rounding does not build
// up. Range(97, 0, 900) runs from 0 to 96 * 900 = 86400.
std::vector<double> Range(int n, double start = 0, double step = 1) {
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = start + i * step;
    return v;
}

// Both ends of each range are inclusive and clamped to the image. Only exact matches count, so a
// blended edge pixel is missed. A reversed range gives 0, which is why tests that expect 0 first
// assert that the gap has some width.
int CountColor(const QImage& img, QRgb color, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int x = std::max(0, x0); x <= std::min(img.width() - 1, x1); ++x)
        for (int y = std::max(0, y0); y <= std::min(img.height() - 1, y1); ++y)
            if (img.pixel(x, y) == color) ++n;
    return n;
}

}  // namespace

TEST(ChartRender, AHoleLeavesAGapInTheLine) {
    Chart2D w;
    w.resize(600, 400);
    w.Header().SetText("Line with a hole");
    ChartGroup& g = w.ChartGroups(1);
    g.Data().SetNumSeries(1);
    std::vector<double> y(101);
    // Indices 40 to 49 are missing, so the last point before the gap is 39 and the first after it
    // is 50.
    for (int i = 0; i <= 100; ++i) y[static_cast<size_t>(i)] = i >= 40 && i < 50 ? Gap : 50 + 40 * std::sin(i / 8.0);
    g.Data().CopyXVectorIn(1, Range(101));
    g.Data().CopyYVectorIn(1, y);
    const Color red = 0x0000FF;
    g.Styles(1).Line().SetColor(red);
    g.Styles(1).Line().SetWidth(2);
    QImage img = Shot(w, "line_with_hole.png");

    const ChartLayout& L = w.Layout();
    // The two pixels taken off each side leave room for the 2-pixel pen and for rounding at the
    // end points.
    const int gapFrom = static_cast<int>(std::ceil(L.axis[0].ToPixel(39))) + 2;
    const int gapTo = static_cast<int>(std::floor(L.axis[0].ToPixel(50))) - 2;
    ASSERT_GT(gapTo - gapFrom, 20);
    EXPECT_EQ(CountColor(img, Rgb(red), gapFrom, gapTo, L.plot.Top, L.plot.Bottom), 0);
    // Every column of the drawn stretches has the line.
    for (int x = static_cast<int>(L.axis[0].ToPixel(2)); x < static_cast<int>(L.axis[0].ToPixel(37)); ++x)
        ASSERT_GT(CountColor(img, Rgb(red), x, x, L.plot.Top, L.plot.Bottom), 0) << x;
}

TEST(ChartRender, ClusteredBarsWithValueLabels) {
    Chart2D w;
    w.resize(600, 400);
    w.Header().SetText("Clustered bars");
    w.Legend().SetIsShowing(true);
    ChartGroup& g = w.ChartGroups(1);
    g.SetChartType(charttype::Bar);
    g.Data().SetNumSeries(2);
    g.Data().CopyXVectorIn(1, Range(4));
    g.Data().CopyYVectorIn(1, {12, 18, 9, 15});
    g.Data().CopyYVectorIn(2, {7, 11, 14, 4});
    g.SeriesLabels().Add("A: first");
    g.SeriesLabels().Add("B: second");
    const Color green = 0x00A000, blue = 0xC00000;
    g.Styles(1).Fill().SetColor(green);
    g.Styles(2).Fill().SetColor(blue);
    Axis& x = w.ChartArea().Axes("X");
    x.SetAnnotationMethod(annotation::ValueLabels);
    const char* seasons[] = {"Winter", "Spring", "Summer", "Fall"};
    // Each label is tied to an X value, here 0 to 3, and yields one tick, so ticks[2] carries
    // Summer.
    for (int i = 0; i < 4; ++i) x.ValueLabels().Add(i, seasons[i]);
    QImage img = Shot(w, "clustered_bars.png");

    const ChartLayout& L = w.Layout();
    ASSERT_EQ(L.axis[0].ticks.size(), 4u);
    EXPECT_EQ(L.axis[0].ticks[2].label, "Summer");
    EXPECT_EQ(w.ChartArea().Axes(2).Min(), 0);  // bars stand on zero
    // The two bars of a category sit left and right of its value, in their colours.
    const double quarter = std::fabs(L.axis[0].a) * 0.8 / 4;
    // The cluster takes 0.8 of a category, so each of its two bars is 0.4 wide and centred 0.2
    // from the category value, which is the axis scale times 0.8 / 4.
    for (int p = 0; p < 4; ++p) {
        double px = L.axis[0].ToPixel(p);
        // Value 2 is below the shortest bar, 4, so this row crosses all eight bars.
        int yMid = static_cast<int>(L.axis[1].ToPixel(2));
        EXPECT_EQ(img.pixel(static_cast<int>(px - quarter), yMid), Rgb(green)) << p;
        EXPECT_EQ(img.pixel(static_cast<int>(px + quarter), yMid), Rgb(blue)) << p;
    }
}

TEST(ChartRender, TwoAxisChartWithMarkersLabelAndAlarmZone) {
    Chart2D w;
    w.resize(700, 450);
    w.Header().SetText("Demand and temperature\nJanuary 3 - 4, 2005");
    w.Footer().SetText("Footer text");
    ChartGroup& g1 = w.ChartGroups(1);
    g1.Data().SetNumSeries(1);
    // 97 points, 900 seconds apart, cover one day with both midnights included, so the first tick,
    // at X = 0, reads 12AM.
    g1.Data().CopyXVectorIn(1, Range(97, 0, 900));
    std::vector<double> kw(97), temp(97);
    for (size_t i = 0; i < 97; ++i) {
        // kw peaks just under 500 at i = 24 (300 + 200 * sin(1.6) = 499.9) and temp at exactly 50
        // at i = 0. The axis limits asserted below follow from these peaks.
        kw[i] = 300 + 200 * std::sin(static_cast<double>(i) / 15.0);
        temp[i] = 40 + 10 * std::cos(static_cast<double>(i) / 20.0);
    }
    g1.Data().CopyYVectorIn(1, kw);
    ChartGroup& g2 = w.ChartGroups(2);
    g2.Data().SetNumSeries(1);
    g2.Data().CopyXVectorIn(1, Range(97, 0, 900));
    g2.Data().CopyYVectorIn(1, temp);
    g2.Styles(1).Line().SetColor(0x008000);
    g2.Styles(1).Line().SetPattern(linepattern::ShortDash);
    g2.Styles(1).Symbol().SetShape(symbolshape::Diamond);
    g2.Styles(1).Symbol().SetColor(0x008000);
    ChartAreaPart& area = w.ChartArea();
    Axis& x = area.Axes("X");
    x.SetAnnotationMethod(annotation::TimeLabels);
    x.TimeScale().SetFormat("%I%p");
    x.Title().SetText("Hour");
    area.Axes("Y").Title().SetText("kW");
    area.Axes("Y2").Title().SetText("Degrees F");
    AlarmZone& zone = area.AlarmZones().Add("Peak");
    zone.SetLowerExtent(400);
    zone.SetUpperExtent(600);
    zone.SetBackgroundColor(0xC0E0FF);
    zone.SetForegroundColor(0x6080FF);
    zone.SetPattern(8);
    area.Markers("X").SetIsShowing(true);
    area.Markers("X").SetValue(30 * 900);
    area.Markers("Y").SetIsShowing(true);
    // Binding the marker to group 2 makes its value a reading on the second Y axis: temp[30] is 40
    // + 10 * cos(1.5), about 40.7.
    area.Markers("Y").SetChartGroup(2);
    area.Markers("Y").SetValue(temp[30]);
    ChartLabel& label = w.ChartLabels().Add();
    label.SetAttachMethod(attach::DataIndex);
    label.SetAttachDataIndex({1, 1, 20});
    label.SetText("Peak\nhere");
    label.SetIsConnected(true);
    label.SetAnchor(anchor::NorthEast);
    label.SetOffset(20);
    Shot(w, "two_axes.png");

    const ChartLayout& L = w.Layout();
    EXPECT_TRUE(L.axis[2].showing);
    ASSERT_FALSE(L.axis[2].ticks.empty());
    // The upper limit must take in the peak of 50 yet stay near it; a much higher one could mean
    // that the kW data of group 1 had leaked into this axis.
    EXPECT_GE(L.axis[2].max, 50);
    EXPECT_LE(L.axis[2].max, 60);
    EXPECT_GE(L.axis[1].max, 500);
    EXPECT_EQ(L.axis[0].ticks.front().label, "12AM");
}

TEST(ChartRender, LegendOnlyChart) {
    Chart2D w;
    w.resize(240, 150);
    // With the chart area hidden, a red pixel found below can only come from the legend.
    w.ChartArea().SetIsShowing(false);
    w.Legend().SetIsShowing(true);
    ChartGroup& g = w.ChartGroups(1);
    g.Data().SetNumSeries(4);
    const char* labels[] = {"A: Main feeder", "B: Office", "C: Warehouse", "D: Hidden"};
    for (int s = 1; s <= 4; ++s) {
        g.SeriesLabels().Add(labels[s - 1]);
        g.Styles(s).Line().SetWidth(2);
    }
    g.Styles(2).Line().SetPattern(linepattern::LongDash);
    // Series 3 has a symbol but no line and still gets a legend entry; series 4 is excluded, which
    // leaves three of four.
    g.Styles(3).Line().SetPattern(linepattern::None);
    g.Styles(3).Symbol().SetShape(symbolshape::Box);
    g.SetSeriesDisplay(4, display::Exclude);
    QImage img = Shot(w, "legend_only.png");
    EXPECT_EQ(w.Layout().legendEntries.size(), 3u);
    // Series 1 has no colour set, so this relies on the default colour of the first line being
    // 0x0000FF.
    EXPECT_EQ(CountColor(img, Rgb(0x0000FF), 0, 239, 0, 149) > 0, true);  // series 1's line sample
}

TEST(ChartRender, ThreeDimensionalViews) {
    Chart2D lines;
    lines.resize(600, 400);
    lines.Header().SetText("3-D lines");
    ChartGroup& g = lines.ChartGroups(1);
    g.Data().SetNumSeries(3);
    g.Data().CopyXVectorIn(1, Range(48));
    for (int s = 1; s <= 3; ++s) {
        std::vector<double> y(48);
        for (size_t i = 0; i < 48; ++i) y[i] = 10 * s + 8 * std::sin(static_cast<double>(i) / 6.0 + s);
        if (s == 2) y[20] = Gap;
        g.Data().CopyYVectorIn(s, y);
    }
    // Copied before the 3-D settings are made, so the later PlotRect can be shown to have given up
    // width to the depth.
    const Rect flat = lines.PlotRect();
    View3DPart& v = lines.ChartArea().View3D();
    v.SetDepth(40);
    v.SetElevation(30);
    v.SetRotation(30);
    Shot(lines, "view3d_lines.png");
    EXPECT_GT(lines.Layout().depthX, 0);
    EXPECT_GT(lines.Layout().depthY, 0);
    EXPECT_LT(lines.PlotRect().Width(), flat.Width());

    Chart2D bars;
    bars.resize(600, 400);
    bars.Header().SetText("3-D stacked bars, dithered");
    ChartGroup& b = bars.ChartGroups(1);
    b.SetChartType(charttype::StackingBar);
    b.Data().SetNumSeries(2);
    b.Data().CopyXVectorIn(1, Range(6, 1));
    b.Data().CopyYVectorIn(1, {3, 5, 2, 6, 4, 5});
    // The stacks add up to 5, 6, 6, 8, 7 and 6, so DataMax must be 8, although the largest single
    // value is 6.
    b.Data().CopyYVectorIn(2, {2, 1, 4, 2, 3, 1});
    bars.ChartArea().View3D().SetDepth(30);
    bars.ChartArea().View3D().SetElevation(20);
    bars.ChartArea().View3D().SetRotation(40);
    bars.ChartArea().View3D().SetShading(shading::Dithered);
    Shot(bars, "view3d_bars.png");
    EXPECT_EQ(bars.ChartArea().Axes(2).DataMax(), 8);  // the highest stack
}

TEST(ChartRender, TenYearsOfQuarterHoursOnATimeAxis) {
    Chart2D w;
    w.resize(1200, 600);
    ChartGroup& g = w.ChartGroups(1);
    // 3652 days of 96 quarter hours: ten years with two leap days.
    const int n = 350592;
    g.Data().SetNumSeries(1);
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[static_cast<size_t>(i)] = (i + 1) * 900.0;
        double day = i / 96.0;
        y[static_cast<size_t>(i)] = 500 + 300 * std::sin(day / 365.25 * 6.2832) + 100 * std::sin(i / 96.0 * 6.2832);
        // Indices 100001 to 109999 are missing; the points at 100000 and 110000 are present and
        // bound the gap. On a 1200-pixel widget it is at most 10000 * 1200 / 350592, about 34
        // pixels wide, so only a small margin can be trimmed off it.
        if (i > 100000 && i < 110000) y[static_cast<size_t>(i)] = Gap;
    }
    g.Data().CopyXVectorIn(1, x);
    g.Data().CopyYVectorIn(1, y);
    w.ChartArea().Axes(1).SetAnnotationMethod(annotation::TimeLabels);
    QImage img = Shot(w, "ten_years.png");
    const ChartLayout& L = w.Layout();
    const auto& ticks = L.axis[0].ticks;
    ASSERT_GE(ticks.size(), 5u);
    // No time base is set here, so this label rests on the chart's default one, with X counted in
    // seconds from it.
    EXPECT_EQ(ticks.front().label, "1981");
    // The stretch of missing values stays empty, the rest of the plot is drawn.
    const QRgb red = Rgb(g.Styles(1).Line().GetColor());
    const int gapFrom = static_cast<int>(std::ceil(L.axis[0].ToPixel(x[100000]))) + 2;
    const int gapTo = static_cast<int>(std::floor(L.axis[0].ToPixel(x[110000]))) - 2;
    ASSERT_GT(gapTo, gapFrom);
    EXPECT_EQ(CountColor(img, red, gapFrom, gapTo, L.plot.Top, L.plot.Bottom), 0);
    // Stops more than a pixel short of the last point before the gap, because gapFrom already lies
    // at least two pixels past that point.
    for (int col = L.plot.Left + 1; col < gapFrom - 3; col += 7)
        ASSERT_GT(CountColor(img, red, col, col, L.plot.Top, L.plot.Bottom), 0) << col;
}

TEST(ChartRender, DenseSeriesLookTheSameOnAnyPaintDevice) {
    // Dense lines, areas and sub-pixel bars are filled straight into raster
    // images; painted through QPainter elsewhere. Both must give the same pixels.
    for (int type : {charttype::Plot, charttype::Area, charttype::Bar}) {
        // Both drawing routes work on a plain Chart with no widget around it. A new one for each
        // type keeps settings from carrying over.
        Chart c;
        c.SetSize(500, 300);
        ChartGroup& g = c.ChartGroups(1);
        g.SetChartType(type);
        const int n = 20000;
        std::vector<double> x(n), y(n);
        for (int i = 0; i < n; ++i) {
            x[static_cast<size_t>(i)] = i;
            // Each block of 700 starts with 30 holes, so the data opens with a gap. i * 7919 % 13
            // adds a repeatable jitter of 0 to 12, and its largest product, about 158 million,
            // fits an int. With 20000 points on at most 500 columns, at least 40 share a column on
            // average.
            y[static_cast<size_t>(i)] = i % 700 < 30 ? Gap : 50 + 40 * std::sin(i / 90.0) + (i * 7919 % 13);
        }
        g.Data().SetNumSeries(1);
        g.Data().CopyXVectorIn(1, x);
        g.Data().CopyYVectorIn(1, y);
        QImage direct = RenderImage(c).convertToFormat(QImage::Format_RGB888);
        // Both images end up as RGB888, so pixel() returns opaque values that differ only where
        // the drawing does.
        QImage painted(500, 300, QImage::Format_RGB888);
        painted.fill(Qt::white);
        QPainter p(&painted);
        PaintChart(c, p);
        PaintMarkers(c, p);
        // Ends the painting before the image's pixels are read.
        p.end();
        const Rect plot = c.PlotRect();
        int differ = 0;
        // Compares the inside of the plot only; its border and whatever lies outside it are left
        // out.
        for (int px = plot.Left + 1; px < plot.Right; ++px)
            for (int py = plot.Top + 1; py < plot.Bottom; ++py) differ += direct.pixel(px, py) != painted.pixel(px, py);
        EXPECT_EQ(differ, 0) << "chart type " << type;
    }
}

TEST(ChartRender, PieAndStackedAreaCharts) {
    Chart2D pie;
    pie.resize(400, 300);
    pie.Legend().SetIsShowing(true);
    ChartGroup& g = pie.ChartGroups(1);
    g.SetChartType(charttype::Pie);
    g.Data().SetNumSeries(3);
    for (int s = 1; s <= 3; ++s) {
        // Two values per series make two pies side by side. The first holds 1, 2 and 3 out of 6,
        // the second 3, 2 and 1.
        g.Data().CopyYVectorIn(s, {1.0 * s, 4.0 - s});
        g.SeriesLabels().Add("Slice " + std::to_string(s));
    }
    Shot(pie, "pie.png");
    const Rect plot = pie.PlotRect();
    long s = 0, p = 0, d = 0;
    // The probe lies left of and above the centre of the plot's left half, inside the first pie.
    // Clockwise from north its slices span 60, 120 and 180 degrees, so series 3 fills the pie's
    // whole left side.
    g.CoordToDataIndex(plot.Left + plot.Width() / 4 - 5, plot.Top + plot.Height() / 2 - 20, focus::X, s, p, d);
    EXPECT_EQ(p, 1);
    EXPECT_EQ(s, 3);  // the last slice ends at north, clockwise

    Chart2D area;
    area.resize(400, 300);
    ChartGroup& a = area.ChartGroups(1);
    a.SetChartType(charttype::Area);
    a.SetIsStacked(true);
    a.Data().SetNumSeries(2);
    a.Data().CopyXVectorIn(1, Range(24));
    std::vector<double> y1(24), y2(24);
    for (size_t i = 0; i < 24; ++i) {
        y1[i] = 5 + 3 * std::sin(static_cast<double>(i) / 4.0);
        y2[i] = 2 + static_cast<double>(i % 5);
    }
    a.Data().CopyYVectorIn(1, y1);
    a.Data().CopyYVectorIn(2, y2);
    Shot(area, "stacked_area.png");
}

TEST(ChartRender, FontsMapLikeTheFormsAtPixelSizes) {
    const ui::FontSpec tahoma{"Tahoma", 12, true};
    QFont q = chart::ToQFont(tahoma);
    // The family is compared with the result of ui::ToQFont, not with a fixed name, so the two
    // mappings must agree whatever Tahoma maps to.
    EXPECT_EQ(q.family(), ui::ToQFont(tahoma).family());
    EXPECT_EQ(q.pixelSize(), 16);  // 12 points at 96 dpi
    EXPECT_TRUE(q.bold());
    EXPECT_EQ(chart::ToQFont(ui::FontSpec{"Courier New", 9}).family(), QStringLiteral("Courier New"));
}

TEST(ChartOutput, PictureFilesClipboardAndPrinter) {
    Chart2D w;
    w.resize(320, 200);
    w.ChartGroups(1).Data().SetNumSeries(1);
    w.ChartGroups(1).Data().CopyXVectorIn(1, {0, 1, 2});
    w.ChartGroups(1).Data().CopyYVectorIn(1, {1, 3, 2});
    const std::string dir = testing_home::makeTempDir("chart");

    w.SaveImageAsPng(dir + "/c.png", true);
    w.SaveImageAsJpeg(dir + "/c.jpg", 75, false, true, true);
    // Reading the files back shows that both decode and keep the widget's size.
    for (const char* f : {"/c.png", "/c.jpg"}) {
        QImage img(QString::fromStdString(dir + f));
        EXPECT_EQ(img.size(), QSize(320, 200)) << f;
    }
    try {
        w.SaveImageAsPng(dir + "/missing/c.png", false);
        // Reached only if saving into a folder that does not exist throws nothing; the caller is
        // to get a RuntimeError with number 75.
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 75);
    }

    w.CopyToClipboard(copyformat::Bitmap);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(qvariant_cast<QImage>(mime->imageData()).size(), QSize(320, 200));
    EXPECT_FALSE(mime->hasFormat(QStringLiteral("application/pdf")));
    w.CopyToClipboard(copyformat::EnhancedMetafile);
    // Fetched again because the second copy replaces the clipboard's contents, so the earlier
    // pointer may no longer be valid.
    mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime->hasFormat(QStringLiteral("application/pdf")));
    EXPECT_TRUE(mime->data(QStringLiteral("application/pdf")).startsWith("%PDF"));

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = QString::fromStdString(dir + "/print.pdf");
    printer.setOutputFileName(pdf);
    PrintChartOn(w, printer, 3, 4, 0, 0, 0, 0);
    // The printer object is still alive here, so PrintChartOn must have got the PDF header onto
    // disk by the time it returns.
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(4) == "%PDF");
}

namespace {

// sendEvent delivers synchronously, so the handlers have run when this returns and the event can
// live on the stack. button is the one that caused the event, NoButton for a move; buttons is the
// set still held after it.
void Send(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, QPointF(pos), w.mapToGlobal(QPointF(pos)), button, buttons, mods);
    QApplication::sendEvent(&w, &e);
}

}  // namespace

TEST(Chart2DWidget, MouseEventsCarryButtonShiftAndTwips) {
    Chart2D w;
    w.resize(300, 200);
    struct Event {
        // For a press or release, button names the one button concerned; for a move it is a mask
        // of those held, so left (1) plus right (2) arrives as 3. In shift, Shift is 1 and Control
        // is 2.
        int button, shift;
        float x, y;
    };
    std::vector<Event> down, move, up;
    int dbl = 0;
    QObject::connect(&w, &Chart2D::MouseDown, [&](int b, int s, float x, float y) { down.push_back({b, s, x, y}); });
    QObject::connect(&w, &Chart2D::MouseMove, [&](int b, int s, float x, float y) { move.push_back({b, s, x, y}); });
    QObject::connect(&w, &Chart2D::MouseUp, [&](int b, int s, float x, float y) { up.push_back({b, s, x, y}); });
    QObject::connect(&w, &Chart2D::DblClick, [&] { ++dbl; });
    Send(w, QEvent::MouseButtonPress, {10, 20}, Qt::RightButton, Qt::RightButton, Qt::ShiftModifier);
    Send(w, QEvent::MouseMove, {11, 21}, Qt::NoButton, Qt::LeftButton | Qt::RightButton, Qt::ControlModifier);
    Send(w, QEvent::MouseButtonRelease, {12, 22}, Qt::RightButton, Qt::NoButton);
    Send(w, QEvent::MouseButtonDblClick, {12, 22}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].button, 2);
    EXPECT_EQ(down[0].shift, 1);
    // Positions arrive in twips, 15 to a pixel: 10 pixels become 150, 20 become 300 and 22 become
    // 330.
    EXPECT_FLOAT_EQ(down[0].x, 150);
    EXPECT_FLOAT_EQ(down[0].y, 300);
    ASSERT_EQ(move.size(), 1u);
    EXPECT_EQ(move[0].button, 3);
    EXPECT_EQ(move[0].shift, 2);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].button, 2);
    EXPECT_FLOAT_EQ(up[0].y, 330);
    EXPECT_EQ(dbl, 1);
    EXPECT_EQ(down.size(), 1u);  // a double click is no second press
}

TEST(Chart2DWidget, LeftDragRotatesOnlyWithTheActionMap) {
    Chart2D w;
    w.resize(300, 200);
    View3DPart& v = w.ChartArea().View3D();
    v.SetDepth(20);
    v.SetRotation(10);
    v.SetElevation(10);
    auto drag = [&] {
        Send(w, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
        Send(w, QEvent::MouseMove, {140, 120}, Qt::NoButton, Qt::LeftButton);
        Send(w, QEvent::MouseButtonRelease, {140, 120}, Qt::LeftButton, Qt::NoButton);
    };
    // No action is mapped yet, so this drag must leave the view alone.
    drag();
    EXPECT_EQ(v.Rotation(), 10);
    EXPECT_EQ(v.Elevation(), 10);
    w.ActionMaps().Add(action::LeftDown, 0, 0, action::StartInteractive);
    // The modifier ties rotation to moves made with the left button held.
    w.ActionMaps().Add(action::MouseMove, action::ModLeftButton, 0, action::Rotate);
    w.ActionMaps().Add(action::LeftUp, 0, 0, action::EndInteractive);
    drag();
    // The drag goes 40 pixels right and 20 down. Half of each is added: 10 + 20 = 30 for rotation
    // and 10 + 10 = 20 for elevation.
    EXPECT_EQ(v.Rotation(), 30);
    EXPECT_EQ(v.Elevation(), 20);
    // After the release moves do nothing.
    Send(w, QEvent::MouseMove, {200, 200}, Qt::NoButton, Qt::LeftButton);
    // That last move still reports the left button as held and so matches the Rotate entry; what
    // stops it is the EndInteractive action run on release.
    EXPECT_EQ(v.Rotation(), 30);
}

TEST(Chart2DWidget, BatchModeKeepsThePictureUntilCleared) {
    Chart2D w;
    w.resize(300, 200);
    w.setObjectName(QStringLiteral("chtRaw"));
    EXPECT_EQ(w.Name(), "chtRaw");
    w.SetIndex(41);
    EXPECT_EQ(w.Index(), 41);
    w.ChartGroups(1).Data().SetNumSeries(1);
    w.ChartGroups(1).Data().CopyXVectorIn(1, {0, 1, 2});
    w.ChartGroups(1).Data().CopyYVectorIn(1, {1, 3, 2});
    // Grabbed before batching starts, as the reference picture that later grabs must repeat while
    // changes are held back.
    QImage before = w.grab().toImage();
    w.SetIsBatched(true);
    w.Interior().SetBackgroundColor(0x00FFFF);
    w.ChartGroups(1).Styles(1).Line().SetWidth(5);
    EXPECT_EQ(w.grab().toImage(), before);
    w.SetIsBatched(false);
    QImage after = w.grab().toImage();
    EXPECT_NE(after, before);
    // 0x00FFFF has its red and green bytes set, hence yellow. Pixel (1, 1) lies in the corner,
    // where only the background is expected.
    EXPECT_EQ(after.pixel(1, 1), QColor(255, 255, 0).rgba());
}
