// The energy print's redraw: ten years of quarter hours (350,592 values) in
// New York time, built into hour cells and painted (goal: under 50 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>

#include "app/charttools/clsDavivuZozar.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/OleDate.h"

namespace {

// Builds the one QApplication on the first call and hands back the same one afterwards. The
// argument count and array are static because QApplication keeps references to them for as long as
// it lives.
QApplication& App() {
    static int argc = 1;
    static char name[] = "energyprint_bench";
    static char* argv[] = {name, nullptr};
    // Set before the QApplication below, which picks its platform plugin while being constructed;
    // a value already in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("TZ")) setenv("TZ", "America/New_York", 1);
    static QApplication a(argc, argv);
    return a;
}

constexpr int kTenYears = 350592;

clsLoadshapeRef TenYears() {
    auto p = std::make_shared<clsLoadshape>();
    p->SampleRate(900);
    // 1/96 of a day is 15 minutes, so the series starts at 00:15.
    p->StartTime(oledate::DateSerial(2010, 1, 1) + 1.0 / 96);
    std::vector<double> v(kTenYears);
    // Values run from about 10 to 99.6, inside the 0 to 100 scale set on the print.
    for (int i = 0; i < kTenYears; ++i) v[i] = 50 + 40 * std::sin(i * 0.0654) + (i % 97) * 0.1;
    p->CopyYVectorIn(v, DemandFlag::Raw, true);
    return p;
}

void BM_EnergyPrintRedraw(benchmark::State& state) {
    App();
    auto profile = TenYears();
    charttools::PictureBox box;
    charttools::clsDavivuZozar print;
    print.Picture(&box);
    print.Loadshape(profile);
    print.Style(static_cast<int32_t>(state.range(0)));
    print.Min(0);
    print.Max(100);
    for (auto _ : state) {
        print.Redraw(DemandFlag::Demand);
        benchmark::DoNotOptimize(box.Image().constBits());
    }
}
BENCHMARK(BM_EnergyPrintRedraw)->Arg(34)->Arg(17)->Unit(benchmark::kMillisecond);

}  // namespace
