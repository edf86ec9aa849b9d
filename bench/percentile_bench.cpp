// The percentile view's path on a profile: the demands copied out of the
// profile (missing and inactive samples as missing values), then the curve of
// 100 bins and the minimum, at 1, 10 and 100 times ten years of 15-minute
// samples (350,592 / 3.5 M / 35 M values). Every iteration copies anew into a
// fresh vector, as the view does; memory the process never had before costs
// most of such a run on a loaded machine.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/ScratchHome.h"
#include "app/core/modTimeZone.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modStatistics.h"
#include "platform/oleaut/OleDate.h"

namespace {

constexpr int64_t kTenYears = 350592;

const std::string& scratch() { return bench::ScratchHome("percentile-bench"); }

// A daily cycle with a slow drift, three decimals as a meter gives them.
std::shared_ptr<clsLoadshape> Profile(int64_t n) {
    scratch();
    auto p = std::make_shared<clsLoadshape>();
    p->TimeZone(modTimeZone::GetUTCTimeZone());
    p->StartTime(oledate::DateSerial(2010, 1, 1) + 15 / 1440.0);
    p->SampleRate(900);
    std::vector<double> v(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = 100 + static_cast<double>((i * 7919 + i / 96 * 13) % 100000) / 1000.0;
    p->CopyYVectorIn(v, DemandFlag::Raw, true);
    return p;
}

void BM_ProfilePercentiles(benchmark::State& state) {
    const auto p = Profile(kTenYears * state.range(0));
    for (auto _ : state) {
        std::vector<double> v;
        p->CopyYVectorOut(v, DemandFlag::Demand, false);
        Array1D<double> c = modStatistics::PercentileCurve(v, 100, true);
        benchmark::DoNotOptimize(c.data.data());
    }
}
BENCHMARK(BM_ProfilePercentiles)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfilePercentiles)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

// The copy out of the profile alone.
void BM_ProfileCopyOut(benchmark::State& state) {
    const auto p = Profile(kTenYears * state.range(0));
    for (auto _ : state) {
        std::vector<double> v;
        p->CopyYVectorOut(v, DemandFlag::Demand, false);
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_ProfileCopyOut)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileCopyOut)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
