// The chart control's hot paths: a full redraw of ten years of quarter hours
// in four series (against the same chart with one point per pixel column),
// and the hit test of a mouse move.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/chart/Chart.h"
#include "platform/chart/ChartPainter.h"

namespace {

QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "chart_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication a(argc, argv);
    return a;
}

constexpr int kTenYears = 350592;  // 15-minute values

// Series of demand-like values over a seconds axis, as the raw view plots them.
void Fill(chart::Chart& c, int points, int series) {
    chart::ChartData& d = c.ChartGroups(1).Data();
    d.SetNumSeries(series);
    const double step = 900.0 * kTenYears / points;  // the same ten years either way
    std::vector<double> x(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) x[static_cast<size_t>(i)] = (i + 1) * step;
    d.CopyXVectorIn(1, x);
    for (int s = 1; s <= series; ++s) {
        std::vector<double> y(static_cast<size_t>(points));
        unsigned r = 12345u * static_cast<unsigned>(s);
        for (int i = 0; i < points; ++i) {
            r = r * 1103515245u + 12345u;
            double t = x[static_cast<size_t>(i)] / 86400.0;
            y[static_cast<size_t>(i)] = 400 * s + 200 * std::sin(t / 58.1) + 100 * std::sin(t * 6.2832) + (r >> 16) % 50;
        }
        d.CopyYVectorIn(s, std::move(y));
    }
    c.ChartArea().Axes(1).SetAnnotationMethod(chart::annotation::TimeLabels);
}

// One redraw as after a zoom: the layout is worked out again, the data ranges
// are not (the data did not change).
void BM_FullRedraw(benchmark::State& state) {
    App();
    chart::Chart c;
    c.SetSize(1200, 600);
    chart::UseQtTextMetrics(c);
    Fill(c, static_cast<int>(state.range(0)), 4);
    c.Header().SetText("Raw Data");
    QImage img(1200, 600, QImage::Format_ARGB32_Premultiplied);
    chart::Axis& x = c.ChartArea().Axes(1);
    const double lo = x.DataMin(), hi = x.DataMax();
    int flip = 0;
    for (auto _ : state) {
        x.SetMin(lo);
        x.SetMax(hi + (flip ^= 1));
        QPainter p(&img);
        chart::PaintChart(c, p);
        chart::PaintMarkers(c, p);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 4);
}
BENCHMARK(BM_FullRedraw)->Arg(1200)->Arg(kTenYears)->Unit(benchmark::kMillisecond);

// Nearest point along X under the mouse, on ten years of values.
void BM_HitTestFocusX(benchmark::State& state) {
    App();
    chart::Chart c;
    c.SetSize(1200, 600);
    chart::UseQtTextMetrics(c);
    Fill(c, kTenYears, static_cast<int>(state.range(0)));
    const chart::Rect plot = c.PlotRect();
    int x = plot.Left;
    long series, point, distance;
    for (auto _ : state) {
        long region = c.ChartGroups(1).CoordToDataIndex(x, 300, chart::focus::X, series, point, distance);
        benchmark::DoNotOptimize(region);
        benchmark::DoNotOptimize(point);
        if (++x > plot.Right) x = plot.Left;
    }
}
BENCHMARK(BM_HitTestFocusX)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
