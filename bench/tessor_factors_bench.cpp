// Channel factors applied to ten years of quarter-hour values (350,400) with
// 10,000 factor changes, against one loop that multiplies every value by one
// factor: on plain doubles (the interval-data store) and through the member
// over a caller's array of doubles (the channel-factor class), each against
// the loop over the same storage. Goal: within 2x of the loop.
#include <benchmark/benchmark.h>

#include <vector>

#include "dataobjects/core/FactorSchedule.h"

namespace {

constexpr int kValues = 350400;
constexpr int kChanges = 10000;
constexpr int kSeconds = 900;
constexpr double kStart = 38353.0;  // 2005-01-01

tessor::FactorSchedule Schedule() {
    tessor::FactorSchedule s;
    const double step = static_cast<double>(kValues) * kSeconds / 86400.0 / kChanges;
    // Factors near 1, so that repeated runs keep the values finite; every
    // other change falls inside an interval.
    for (int k = 0; k < kChanges; ++k)
        s.Add(1, kStart + k * step + (k % 2 ? 300.0 / 86400.0 : 0.0), k % 2 ? 1.0000001 : 0.9999999);
    return s;
}

void BM_ApplyDoubles(benchmark::State& state) {
    const tessor::FactorSchedule s = Schedule();
    std::vector<double> values(kValues, 1.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.Apply(values.data(), kValues, kStart, kSeconds, 1));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_MultiplyLoopDoubles(benchmark::State& state) {
    std::vector<double> values(kValues, 1.0);
    volatile double factor = 0.9999999;
    for (auto _ : state) {
        const double f = factor;
        for (double& v : values) v *= f;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

Variant Array() {
    SafeArrayRef a = SafeArray::Create1D(vtDouble, 0, kValues - 1);
    for (Variant& v : a->Data()) v = Variant(1.0);
    return Variant(a);
}

void BM_AdjustIntervalsArray(benchmark::State& state) {
    const tessor::FactorSchedule s = Schedule();
    Variant values = Array();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessor::AdjustIntervals(&s, Variant(kValues), Variant::Date(kStart), Variant(kSeconds),
                                                         Variant(1), &values));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_MultiplyLoopArray(benchmark::State& state) {
    Variant values = Array();
    volatile double factor = 0.9999999;
    for (auto _ : state) {
        const double f = factor;
        for (Variant& v : values.RawArray()->Data()) v = Variant(v.RawDouble() * f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

BENCHMARK(BM_ApplyDoubles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiplyLoopDoubles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustIntervalsArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiplyLoopArray)->Unit(benchmark::kMillisecond);

}  // namespace
