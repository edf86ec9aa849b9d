// The chart's property editor on a chart of a hundred series of a year of
// hourly values: opening it, one change of a series' colour with the redraw
// it causes, and Cancel putting the look back and redrawing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/chart/Chart.h"
#include "platform/chart/ChartEditor.h"
#include "platform/chart/ChartLook.h"
#include "platform/chart/ChartPainter.h"

namespace {

// Each benchmark calls App first, because widgets and text measurement need a live QApplication,
// and then builds its own chart from HundredSeries before its timed loop starts. Opening the
// editor is timed without any drawing, while the other two change line styles and paint through
// Redraw into one image that is reused from iteration to iteration.
QApplication& App() {
    static int argc = 1;
    static char name[] = "chart_editor_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication a(argc, argv);
    return a;
}

constexpr int kSeries = 100;
constexpr int kHours = 8760;

std::unique_ptr<chart::Chart> HundredSeries() {
    auto c = std::make_unique<chart::Chart>();
    c->SetSize(1200, 600);
    chart::UseQtTextMetrics(*c);
    chart::ChartData& d = c->ChartGroups(1).Data();
    d.SetNumSeries(kSeries);
    std::vector<double> x(kHours);
    // Seconds from 0 to 8,759 * 3,600 = 31,532,400. They are handed over once, under index 1,
    // while the values go in series by series.
    for (int i = 0; i < kHours; ++i) x[static_cast<size_t>(i)] = i * 3600.0;
    d.CopyXVectorIn(1, x);
    for (int s = 1; s <= kSeries; ++s) {
        std::vector<double> y(kHours);
        // The swing of 50 around steps of 100 keeps neighbouring curves apart: series 1 stays
        // within 50 to 150, series 2 within 150 to 250.
        for (int i = 0; i < kHours; ++i) y[static_cast<size_t>(i)] = 100 * s + 50 * std::sin(i / 24.0 + s);
        d.CopyYVectorIn(s, std::move(y));
        c->ChartGroups(1).SeriesLabels().Add("Profile " + std::to_string(s));
    }
    c->Legend().SetIsShowing(true);
    return c;
}

void Redraw(const chart::Chart& c, QImage& img) {
    QPainter p(&img);
    chart::PaintChart(c, p);
    // Ending the painter before the pixels are touched completes the drawing within the timed
    // call.
    p.end();
    benchmark::DoNotOptimize(img.constBits());
}

void BM_OpenEditor(benchmark::State& state) {
    App();
    auto c = HundredSeries();
    for (auto _ : state) {
        // The editor lives for one iteration, so its destruction is timed along with its
        // construction.
        chart::ChartEditor editor(*c);
        benchmark::DoNotOptimize(editor.seriesList->count());
    }
}
BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond);

void BM_ChangeAColourAndRedraw(benchmark::State& state) {
    App();
    auto c = HundredSeries();
    QImage img(1200, 600, QImage::Format_ARGB32_Premultiplied);
    chart::LineStyle& line = c->ChartGroups(1).Styles(kSeries).Line();
    int flip = 0;
    for (auto _ : state) {
        // flip runs 1, 0, 1, so the colours go 0x00FF00, 0x0000FF, 0x00FF00: from the second
        // iteration on, the new colour differs from the one in place.
        line.SetColor((flip ^= 1) ? 0x00FF00 : 0x0000FF);
        Redraw(*c, img);
    }
}
BENCHMARK(BM_ChangeAColourAndRedraw)->Unit(benchmark::kMillisecond);

void BM_CancelRestoresAndRedraws(benchmark::State& state) {
    App();
    auto c = HundredSeries();
    QImage img(1200, 600, QImage::Format_ARGB32_Premultiplied);
    // Captured before any width is changed, so that all iterations restore the same look.
    const chart::ChartLook look = chart::CaptureLook(*c);
    for (auto _ : state) {
        state.PauseTiming();
        // The last restore undid the widths, so they are set again here, with the clock stopped.
        for (int s = 1; s <= kSeries; ++s) c->ChartGroups(1).Styles(s).Line().SetWidth(2);
        state.ResumeTiming();
        chart::RestoreLook(*c, look);
        Redraw(*c, img);
    }
}
BENCHMARK(BM_CancelRestoresAndRedraws)->Unit(benchmark::kMillisecond);

}  // namespace
