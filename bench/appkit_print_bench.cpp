// Printed pages at 100,000 rows: a 100k x 10 grid laid out on table pages and
// a 100,000-line report laid out on report pages, each against measuring the
// same texts with QFontMetrics alone. The pages are laid out for a queue of
// the test schedulers (platform/testing/PrintSchedulers.h).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontMetrics>
#include <QPrinter>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "appkit/GridInternal.h"
#include "appkit/ReportInternal.h"
#include "appkit/TablePrint.h"
#include "appkit/alprint.h"
#include "appkit/alreport.h"
#include "platform/testing/PrintSchedulers.h"

namespace {

constexpr int Rows = 100000;
constexpr int Cols = 10;

// The scheduler, the printer context and the two documents, made once.
struct World {
    al_print_job job{};
    HWND grid = nullptr;
    al_report* report = nullptr;
    QFont page_font;
    World() {
        static int argc = 1;
        static char name[] = "appkit_print_bench";
        static char* argv[] = {name, nullptr};
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static QApplication app(argc, argv);
        if (!testsupport::PrintSchedulers::Ready()) return;
        setenv("CUPS_SERVER", (testsupport::PrintSchedulers::Full() + "/cups.sock").c_str(), 1);
        job.version = 4;
        job.printer_dc = al_current_printer() ? tk_printer_create_ic(al_current_printer()) : nullptr;
        if (!job.printer_dc) return;
        al_print_metrics(&job);

        al_table_desc d{};
        d.version = 1;
        d.window_style = WS_POPUP | WS_CAPTION;
        d.rows = Rows;
        d.cols = Cols;
        d.drows = 30;
        d.dcols = Cols;
        d.char_width = 10;
        d.header_lines = 1;
        d.callback = [](HWND, al_table_notify* n) -> intptr_t {
            static char text[32];
            if (n->code != 0) return 0;
            snprintf(text, sizeof text, "%d.%d", n->row, n->col * 7);
            return reinterpret_cast<intptr_t>(text);
        };
        grid = al_table_create(&d);

        report = al_report_open(0);
        const int32_t stops[] = {0, 0x8000 | 150, 0xC000 | 300};
        al_report_tabs(report, 3, stops);
        for (int i = 0; i < Rows; ++i) al_report_printf(report, "Meter %d\t%d.5 kWh\t%d\n", i, i * 3, i % 97);
        al_report_end(report);
        al::BuildLines(*report);
    }
    ~World() {
        if (job.printer_dc) tk_printer_dc_delete(job.printer_dc);
        if (report) al_report_free(report);
    }
    QPrinter* printer() const { return dynamic_cast<QPrinter*>(tk_printer_dc_painter(job.printer_dc)->device()); }
    bool ready() const { return job.printer_dc && grid && report; }
};

World& world() {
    static World w;
    return w;
}

// Fit to one page wide and tall: the font shrinks from 10 to 2 points.
void BM_TablePagesLayout(benchmark::State& state) {
    World& w = world();
    if (!w.ready()) return state.SkipWithError("no test scheduler");
    al::Grid& g = *al::GridOf(w.grid);
    w.job.window = w.grid;
    int32_t pages = 0;
    for (auto _ : state) {
        al::TableWork work;
        work.settings = *al_get_print_settings(0);
        work.settings.table_fit = static_cast<int16_t>(state.range(0));
        al::TableLayout(g, w.job, work);
        pages = w.job.page_count;
        w.page_font = work.page_font;
        al::TableFinish(work);
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_TablePagesLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every cell text measured in the page font, and nothing else.
void BM_TableTextsMeasuredAlone(benchmark::State& state) {
    World& w = world();
    if (!w.ready()) return state.SkipWithError("no test scheduler");
    al::Grid& g = *al::GridOf(w.grid);
    QFont font("Arial");
    font.setPixelSize(static_cast<int>(10 * w.job.units_per_point_y));
    for (auto _ : state) {
        const QFontMetrics fm(font, w.printer());
        int64_t sum = 0;
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Cols; ++c) sum += fm.horizontalAdvance(QString::fromUtf8(g.StoredText(r, c).c_str()));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TableTextsMeasuredAlone)->Unit(benchmark::kMillisecond);

// The report laid out once at full size (fit off) and with the fit loop to 1 x 1.
void BM_ReportPagesLayout(benchmark::State& state) {
    World& w = world();
    if (!w.ready()) return state.SkipWithError("no test scheduler");
    int32_t pages = 0;
    for (auto _ : state) {
        al::ReportWork work;
        work.settings = *al_get_print_settings(0);
        work.settings.report_fit = static_cast<int16_t>(state.range(0));
        al::ReportLayout(*w.report, w.job, work);
        pages = w.job.page_count;
        al::ReportFinish(work);
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_ReportPagesLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Each line's text segments measured in the report's 10-point font, and nothing else.
void BM_ReportTextsMeasuredAlone(benchmark::State& state) {
    World& w = world();
    if (!w.ready()) return state.SkipWithError("no test scheduler");
    std::vector<std::string> segments;
    for (int i = 0; i < Rows; ++i) {
        char text[64];
        snprintf(text, sizeof text, "Meter %d", i);
        segments.push_back(text);
        snprintf(text, sizeof text, "%d.5 kWh", i * 3);
        segments.push_back(text);
        snprintf(text, sizeof text, "%d", i % 97);
        segments.push_back(text);
    }
    QFont font("Arial");
    font.setPixelSize(static_cast<int>(10 * w.job.units_per_point_x));
    for (auto _ : state) {
        const QFontMetrics fm(font, w.printer());
        int64_t sum = 0;
        for (const std::string& s : segments) sum += fm.horizontalAdvance(QString::fromLatin1(s.c_str()));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReportTextsMeasuredAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
