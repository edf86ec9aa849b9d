// The statistical views' full update: ten profiles of ten years of quarter
// hours (350,592 values each) recomputed and replotted into charts and grid
// (goal: under 100 ms per view), and the figures alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>

#include "app/document/DocumentHost.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/views/frmViewAggregate.h"
#include "app/views/frmViewCoincidentPeak.h"
#include "app/views/frmViewComparison.h"
#include "app/views/frmViewPercentile.h"
#include "app/views/frmViewPercentileStatistics.h"
#include "app/views/frmViewComparisonStatistics.h"
#include "app/views/frmViewAggregateStatistics.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/Prompts.h"
#include "bench/QuietHost.h"

namespace {

// The QApplication is built on the first call and lives until the process ends. Its argc and argv
// are static because Qt keeps references to them for as long as the application exists. The
// platform variable has to be set before the constructor, which reads it; a value already in the
// environment wins, so a run can still be shown on a real display.
QApplication& App() {
    static int argc = 1;
    static char name[] = "views_statistics_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication a(argc, argv);
    return a;
}

using bench::QuietHost;

// 96 quarter hours a day over the 3,652 days of 2010 to 2019, leap days of 2012 and 2016 included:
// 3652 * 96 = 350592.
constexpr int kTenYears = 350592;
constexpr int kProfiles = 10;

// Ten profiles in the document, each a shifted, scaled load shape.
void OpenTenProfiles() {
    // Static because the document host pointer stays set after this function returns.
    static QuietHost host;
    setDocumentHost(&host);
    ui::setPrompts(nullptr);
    // The benchmark library may call a benchmark function several times while it settles on an
    // iteration count; without the reset a second call would add ten more profiles to the first
    // ten.
    modMain::ResetDocument();
    auto unit = std::make_shared<clsUnit>();
    unit->Name = unit->DemandUnit = "kW";
    unit->ConsumptionUnit = "kWh";
    unit->DemandSampleRate = 3600;
    unit->IsDemand = unit->IsConsumable = true;
    ProfileSet set;
    for (int k = 0; k < kProfiles; ++k) {
        auto p = std::make_shared<clsLoadshape>();
        p->Units(unit);
        p->SampleRate(900);
        // 1/96 of a day is 15 minutes, so the first stamp is 00:15 on 1 January 2010, one
        // 900-second interval after midnight.
        p->StartTime(oledate::DateSerial(2010, 1, 1) + 1.0 / 96);
        std::vector<double> v(kTenYears);
        // The sine repeats about every 96 samples (6.283 / 0.0654), roughly a day, while the
        // sawtooth repeats every 97, so successive days differ slightly. For k = 0 the values lie
        // between about 10 and 99.6; k shifts the phase and k + 1 scales the result.
        for (int i = 0; i < kTenYears; ++i)
            v[i] = (k + 1) * (50 + 40 * std::sin(i * 0.0654 + k) + (i % 97) * 0.1);
        p->CopyYVectorIn(v, DemandFlag::Demand, true);
        set.Add(p);
    }
    modMain::AddProfiles(set);
}

// The view is loaded and set up over an empty document, and the profiles come after, so only the
// repeated UpdateData is timed. App() must run first, since Qt widgets need a QApplication.
// `setup` may be null.
template <class View>
void FullUpdate(benchmark::State& state, void (*setup)(View&)) {
    App();
    modMain::ResetDocument();
    View* view = ui::Load<View>();
    if (setup) setup(*view);
    OpenTenProfiles();
    for (auto _ : state) view->UpdateData(modMain::Document().Profiles);
    // The view is unloaded while the profiles still exist, and the document is emptied afterwards.
    ui::Unload(view);
    modMain::ResetDocument();
}

void BM_AggregateByMonth(benchmark::State& state) {
    // Naming the view type explicitly lets the captureless lambda convert to the function pointer;
    // it could not be deduced from the lambda.
    FullUpdate<frmViewAggregate>(state, [](frmViewAggregate& v) { v.AggregationInterval(2); });
}
void BM_AggregateByDay(benchmark::State& state) {
    FullUpdate<frmViewAggregate>(state, [](frmViewAggregate& v) { v.AggregationInterval(0); });
}
void BM_ComparisonByMonth(benchmark::State& state) {
    FullUpdate<frmViewComparison>(state, [](frmViewComparison& v) { v.ComparisonInterval(2); });
}
void BM_ComparisonByDay(benchmark::State& state) {
    FullUpdate<frmViewComparison>(state, [](frmViewComparison& v) { v.ComparisonInterval(0); });
}
void BM_CoincidentPeakByDay(benchmark::State& state) {
    FullUpdate<frmViewCoincidentPeak>(state, [](frmViewCoincidentPeak& v) { v.ComparisonInterval(0); });
}
void BM_CoincidentPeakByMonth(benchmark::State& state) {
    FullUpdate<frmViewCoincidentPeak>(state, [](frmViewCoincidentPeak& v) { v.ComparisonInterval(2); });
}
void BM_Percentile100Bins(benchmark::State& state) {
    FullUpdate<frmViewPercentile>(state, [](frmViewPercentile& v) { v.FrequencyBins(100); });
}

BENCHMARK(BM_AggregateByMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AggregateByDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComparisonByMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComparisonByDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoincidentPeakByMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoincidentPeakByDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Percentile100Bins)->Unit(benchmark::kMillisecond);

}  // namespace

// The figures alone, without charts and grid, for the ten profiles.
namespace {
// Each pass compares every profile with the first, the first with itself included, so it makes ten
// comparisons. The profiles stay in the document until the next benchmark resets it.
void BM_ComparisonFiguresByMonth(benchmark::State& state) {
    App();
    OpenTenProfiles();
    const auto& ps = modMain::Document().Profiles;
    for (auto _ : state)
        for (const auto& p : ps) benchmark::DoNotOptimize(comparisonview::CompareProfiles(2, *ps.Item(1), *p));
}
BENCHMARK(BM_ComparisonFiguresByMonth)->Unit(benchmark::kMillisecond);
// Uses the same bin count as BM_Percentile100Bins, so the gap between the two times shows roughly
// what the view adds.
void BM_PercentileFigures100Bins(benchmark::State& state) {
    App();
    OpenTenProfiles();
    const auto& ps = modMain::Document().Profiles;
    for (auto _ : state)
        for (const auto& p : ps) benchmark::DoNotOptimize(percentileview::ComputePercentiles(*p, 100, 0));
}
BENCHMARK(BM_PercentileFigures100Bins)->Unit(benchmark::kMillisecond);
// Passes the same interval, 0, as BM_AggregateByDay, over the same ten profiles.
void BM_AggregateFiguresByDay(benchmark::State& state) {
    App();
    OpenTenProfiles();
    const auto& ps = modMain::Document().Profiles;
    for (auto _ : state)
        for (const auto& p : ps) benchmark::DoNotOptimize(aggregateview::ComputeAggregate(0, *p, false, 0));
}
BENCHMARK(BM_AggregateFiguresByDay)->Unit(benchmark::kMillisecond);
}  // namespace
