// The data editor's grid at its largest: ten years of 15-minute samples
// (350,592 rows, a time and a value column). Fill writes every cell with
// drawing off; scroll jumps through the rows and repaints what is shown;
// AutoSize fits the columns to their texts.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/grid/FlexGrid.h"
#include "platform/grid/ValueTexts.h"
#ifdef KB_BENCH_WITH_HELPERS
#include "app/chart/modFlexGrid.h"
#endif

namespace {

constexpr int Samples = 350592;

QApplication& app() {
    static int argc = 1;
    static char name[] = "grid_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication a(argc, argv);
    return a;
}

// Texts as the data editor writes them; a day's worth, cycled.
const std::vector<std::string>& times() {
    static std::vector<std::string> t = [] {
        std::vector<std::string> v;
        for (int q = 0; q < 96; ++q) {
            int h = q / 4, m = (q % 4) * 15;
            int h12 = h % 12 == 0 ? 12 : h % 12;
            v.push_back("Mon Jan 5, 2004 " + std::to_string(h12) + ":" + (m < 10 ? "0" : "") + std::to_string(m) +
                        (h < 12 ? "AM" : "PM"));
        }
        return v;
    }();
    return t;
}

void fill(grid::FlexGrid& g) {
    const auto& t = times();
    g.setRedraw(false);
    g.setRows(Samples + 1);
    for (int i = 1; i <= Samples; ++i) {
        g.setTextMatrix(i, 0, t[static_cast<size_t>(i % 96)]);
        g.setTextMatrix(i, 1, std::to_string(i % 1000) + ".25");
    }
    g.setRedraw(true);
}

void BM_GridFill(benchmark::State& state) {
    app();
    grid::FlexGrid g;
    g.setCols(2);
    for (auto _ : state) {
        state.PauseTiming();
        g.setRows(1);
        state.ResumeTiming();
        fill(g);
    }
    state.SetItemsProcessed(state.iterations() * Samples);
}
BENCHMARK(BM_GridFill)->Unit(benchmark::kMillisecond);

void BM_GridScroll(benchmark::State& state) {
    app();
    grid::FlexGrid g;
    g.resize(600, 800);
    g.setCols(2);
    fill(g);
    g.show();
    QApplication::processEvents();
    int row = 1;
    for (auto _ : state) {
        g.setTopRow(row);
        // Drawn into an image so the cost does not hang on the window being exposed.
        benchmark::DoNotOptimize(g.grab());
        row = (row + 104729) % Samples + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GridScroll)->Unit(benchmark::kMicrosecond);

// Fitting both columns of the filled grid to their widest texts.
void BM_GridAutoSize(benchmark::State& state) {
    app();
    grid::FlexGrid g;
    g.setCols(2);
    fill(g);
    for (auto _ : state) g.AutoSize(0, 1);
    state.SetItemsProcessed(state.iterations() * Samples * 2);
}
BENCHMARK(BM_GridAutoSize)->Unit(benchmark::kMillisecond);

// Numbers with about five significant digits, as the views write them.
struct FiveDigits : grid::ValueTexts {
    std::string Text(double v) const override {
        int k = v == 0 ? 0 : static_cast<int>(std::nearbyint(std::log10(std::fabs(v))));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", std::clamp(4 - k, 0, 5), v);
        return buf;
    }
};

// A column of values held until read, then fitted: the views' fill.
void BM_GridValueColumnFillAndAutoSize(benchmark::State& state) {
    app();
    grid::FlexGrid g;
    g.setCols(2);
    g.setRows(Samples + 1);
    std::vector<double> values(Samples);
    for (int i = 0; i < Samples; ++i) values[static_cast<size_t>(i)] = 100 + i * 0.001;
    auto texts = std::make_shared<FiveDigits>();
    for (auto _ : state) {
        g.setValueColumn(1, 1, values, texts);
        g.AutoSize(1);
    }
    state.SetItemsProcessed(state.iterations() * Samples);
}
BENCHMARK(BM_GridValueColumnFillAndAutoSize)->Unit(benchmark::kMillisecond);

#ifdef KB_BENCH_WITH_HELPERS
// The same fill through the result grids' filler, as the views fill their grids.
void FillColumnNumber(benchmark::State& state, double (*value)(int)) {
    app();
    grid::FlexGrid g;
    g.setCols(2);
    g.setRows(Samples + 1);
    std::vector<double> values(Samples);
    for (int i = 0; i < Samples; ++i) values[static_cast<size_t>(i)] = value(i);
    for (auto _ : state) {
        g.Select(1, 1);
        modFlexGrid::FillColumnNumber(g, values, true, -1);
    }
    state.SetItemsProcessed(state.iterations() * Samples);
}

void BM_GridFillColumnNumber(benchmark::State& state) {
    FillColumnNumber(state, [](int i) { return (i % 1000) * 1.25; });
}
BENCHMARK(BM_GridFillColumnNumber)->Unit(benchmark::kMillisecond);

// The same with no value repeated: a filler that wrote every text up front
// formatted every cell here.
void BM_GridFillColumnNumberDistinct(benchmark::State& state) {
    FillColumnNumber(state, [](int i) { return 100 + i * 0.001; });
}
BENCHMARK(BM_GridFillColumnNumberDistinct)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
