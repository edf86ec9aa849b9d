// The toolkit grid window at 100,000 rows by 10 columns: creation with rows on
// demand (how many rows the owner is asked for), a page down repainted
// offscreen, and copying the whole table against building the same text with
// a plain loop.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "appkit/GridInternal.h"
#include "toolkit/window/WindowInternal.h"

namespace {

// The grid benchmarks share one Qt application and one owner callback that makes up cell texts and
// counts the requests. Each calls app() first, since Qt needs its application object before
// windows and painting, then makes a grid, and paints it into a QImage through a device context or
// copies its text. The plain loop uses neither Qt nor a grid and gives the baseline for
// BM_CopyAll.
constexpr int Rows = 100000;
constexpr int Cols = 10;

QApplication& app() {
    // QApplication keeps references to argc and argv, so they are static and last as long as the
    // application does.
    static int argc = 1;
    static char name[] = "appkit_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication a(argc, argv);
    return a;
}

// Counts cells, not rows; BM_CreateOnDemand resets it for each window.
int64_t g_asked = 0;

// Answers code 0 with the cell's text, for example "12.21" for row 12, column 3. The static buffer
// is overwritten by the next request, so a text must be used or copied before then.
intptr_t Owner(HWND, al_table_notify* n) {
    static char text[32];
    if (n->code != 0) return 0;
    ++g_asked;
    snprintf(text, sizeof text, "%d.%d", n->row, n->col * 7);
    return reinterpret_cast<intptr_t>(text);
}

HWND MakeGrid(uint32_t style) {
    al_table_desc d{};
    d.version = 1;
    d.window_style = WS_POPUP | WS_CAPTION;
    d.style = style;
    d.rows = Rows;
    d.cols = Cols;
    d.drows = 30;
    d.dcols = Cols;
    d.char_width = 10;
    d.header_lines = 1;
    d.callback = Owner;
    return al_table_create(&d);
}

void BM_CreateOnDemand(benchmark::State& state) {
    app();
    int64_t asked = 0;
    for (auto _ : state) {
        g_asked = 0;
        // The count restarts here, so the reported figure belongs to the last window alone and
        // does not grow with the iterations.
        HWND w = MakeGrid(AL_TS_ON_DEMAND);
        // Creation and the first paint, as the window shows.
        al::Grid& g = *al::GridOf(w);
        QImage image(g.client_width, g.client_height, QImage::Format_RGB32);
        QPainter painter(&image);
        HDC dc = wl::CreateDC(&image, &painter);
        wl_send_message(w, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
        wl::DeleteDC(dc);
        painter.end();
        asked = g_asked;
        // Closing the window is kept out of the measured time.
        state.PauseTiming();
        wl_close_window(w);
        state.ResumeTiming();
    }
    // One row costs Cols requests, so 300 cells asked for are reported as 30 rows.
    state.counters["rows_asked"] = static_cast<double>(asked / Cols);
}
BENCHMARK(BM_CreateOnDemand)->Unit(benchmark::kMillisecond);

void BM_PageDownRepaint(benchmark::State& state) {
    app();
    HWND w = MakeGrid(AL_TS_ON_DEMAND);
    al::Grid& g = *al::GridOf(w);
    QImage image(g.client_width, g.client_height, QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    for (auto _ : state) {
        // With 30 rows in view this first holds at top row 99,970. The additional scroll message
        // is then timed along with the usual one.
        if (g.view.top_row + g.view.drows >= g.rows) wl_send_message(w, WM_VSCROLL, 4, 0);
        wl_send_message(w, WM_VSCROLL, 3, 0);
        QPainter painter(&image);
        HDC dc = wl::CreateDC(&image, &painter);
        wl_send_message(w, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
        // The context draws through the painter, so it is deleted before the painter goes out of
        // scope at the end of the iteration.
        wl::DeleteDC(dc);
    }
    state.counters["rows_in_view"] = g.view.drows;
    wl_close_window(w);
}
BENCHMARK(BM_PageDownRepaint)->Unit(benchmark::kMillisecond);

void BM_CopyAll(benchmark::State& state) {
    app();
    HWND w = MakeGrid(0);
    al::Grid& g = *al::GridOf(w);
    // Selecting is done once, before the loop, so only the building of the text is timed.
    wl_send_message(w, AL_TM_SELECT_ALL, 0, 0);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = g.CopyText();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    wl_close_window(w);
}
BENCHMARK(BM_CopyAll)->Unit(benchmark::kMillisecond);

// The same text from a plain table of strings.
void BM_CopyAllPlainLoop(benchmark::State& state) {
    std::vector<std::string> cells(static_cast<size_t>(Rows) * Cols);
    char text[32];
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) {
            // Uses the same formula as Owner, so the cell texts match those of the grid.
            snprintf(text, sizeof text, "%d.%d", r, c * 7);
            cells[static_cast<size_t>(r) * Cols + c] = text;
        }
    size_t bytes = 0;
    for (auto _ : state) {
        // The string starts empty in each iteration, so its growth is part of the baseline's time.
        std::string out;
        for (int r = 0; r < Rows; ++r) {
            for (int c = 0; c < Cols; ++c) {
                out += cells[static_cast<size_t>(r) * Cols + c];
                // Each row gets nine tabs and then a line end after its tenth cell.
                out += c + 1 < Cols ? "\t" : "\r\n";
            }
        }
        // Drops the two characters of the line end after the last row; this relies on there being
        // at least one row.
        out.resize(out.size() - 2);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CopyAllPlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
