// The day and week shape views' numbers on realistic sizes: the day-type table
// of a 15-minute profile of ten years (350,592 samples; goal under 30 ms), five
// average items over twenty profiles (one table per profile) and the overlay
// view's whole refresh with them, and a month of calendar days for fifty profiles.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/core/modTimeZone.h"
#include "app/document/DocumentHost.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/views/frmDayChartData.h"
#include "app/views/frmViewDayOverlay.h"
#include "platform/chart/Chart2D.h"
#include "platform/ui/ListControls.h"
#include "platform/oleaut/OleDate.h"
#include "bench/QuietHost.h"
#include "bench/TenYears.h"

namespace {

std::shared_ptr<clsLoadshape> Profile(int samples, int seed) {
    return bench::SampleProfile("views-day-bench", samples, seed);
}

void BM_DayTypeTable(benchmark::State& state) {
    auto p = Profile(350592, 0);
    const daychart::DayOptions o = daychart::CurrentOptions();
    for (auto _ : state) {
        daychart::DayTypeCache cache;
        benchmark::DoNotOptimize(cache.Table(*p, o).Data().data());
    }
    state.SetItemsProcessed(state.iterations() * 350592);
}

// Five average items (day, Monday, weekday, weekend, holiday) over twenty
// profiles of a year each, as one overlay refresh computes them.
void BM_OverlayAverageItems(benchmark::State& state) {
    std::vector<std::shared_ptr<clsLoadshape>> profiles;
    for (int i = 0; i < 20; ++i) profiles.push_back(Profile(35040, i));
    const daychart::DayOptions o = daychart::CurrentOptions();
    const int32_t codes[] = {0, 2, 8, 9, 10};
    for (auto _ : state) {
        daychart::DayTypeCache cache;
        for (const auto& p : profiles)
            for (int32_t code : codes) {
                daychart::OverlayItem item{0, code, 0, 0};
                auto y = daychart::OverlayY(*p, item, {0}, 0, 0, false, cache, o);
                benchmark::DoNotOptimize(y.data());
            }
    }
}

void BM_CalendarMonth(benchmark::State& state) {
    std::vector<std::shared_ptr<clsLoadshape>> profiles;
    for (int i = 0; i < 50; ++i) profiles.push_back(Profile(35040, i));
    for (auto _ : state) {
        for (const auto& p : profiles)
            for (int d = 1; d <= 31; ++d) {
                auto s = daychart::CalendarDay(*p, oledate::DateSerial(2000, 10, d), 0, 0, nullptr);
                benchmark::DoNotOptimize(s.Y.data());
            }
    }
}

using bench::QuietHost;

QApplication& App() {
    static int argc = 1;
    static char name[] = "views_day_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The overlay view's whole refresh (labels, five average items per profile,
// series, titles, scaling) over twenty profiles of a year each.
void BM_OverlayRefresh(benchmark::State& state) {
    App();
    static QuietHost host;
    setDocumentHost(&host);
    modMain::ResetDocument();
    ProfileSet profiles;
    for (int i = 0; i < 20; ++i) profiles.Add(Profile(35040, i));
    auto* view = ui::Load<frmViewDayOverlay>();
    modMain::AddProfiles(profiles);
    for (int item : {0, 2, 8, 9, 10}) view->lstDayProfiles[0]->setSelected(item, true);
    for (auto _ : state) {
        view->UpdateData(modMain::Document().Profiles);
        benchmark::DoNotOptimize(view->chtDayProfile->ChartGroups(1).Data().NumSeries());
    }
    ui::Unload(view);
    modMain::ResetDocument();
    setDocumentHost(nullptr);
}

}  // namespace

BENCHMARK(BM_OverlayRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayTypeTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayAverageItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarMonth)->Unit(benchmark::kMillisecond);
