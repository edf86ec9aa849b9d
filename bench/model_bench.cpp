// The profile's hot paths on a 15-minute profile of ten years (350,592
// samples): the sample-number / wall-clock mapping across daylight saving,
// the summary statistics against a plain summation loop, and the profile
// record against writing and reading the same bytes with fwrite/fread, and the
// percentile curve, whose cost is the sort of the whole series.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/ScratchHome.h"
#include "app/core/modFile.h"
#include "app/core/modTimeZone.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modStatistics.h"
#include "platform/oleaut/OleDate.h"

namespace {

constexpr int kSamples = 350592;

const std::string& scratch() { return bench::ScratchHome("model-bench"); }

std::shared_ptr<clsLoadshape> TenYears() {
    scratch();
    auto p = std::make_shared<clsLoadshape>();
    p->TimeZone(modTimeZone::LoadTimeZone("Eastern Standard Time"));
    p->StartTime(oledate::DateSerial(2000, 1, 1) + 15 / 1440.0);
    p->SampleRate(900);
    std::vector<double> v(kSamples);
    for (int i = 0; i < kSamples; ++i) v[i] = 50 + static_cast<double>(static_cast<int64_t>(i) * 7919 % 1000) / 10.0;
    for (int i = 0; i < kSamples; i += 37) v[i] = MISSING_VALUE;
    p->CopyYVectorIn(v, DemandFlag::Raw, true);
    std::vector<int16_t> flags(kSamples, 0);
    for (int i = 0; i < kSamples; i += 101) flags[i] = -1;
    p->CopyInactiveVectorIn(flags);
    return p;
}

void BM_SampleTimeSampleNumRoundTrip(benchmark::State& state) {
    auto p = TenYears();
    int32_t k = 1;
    for (auto _ : state) {
        double t = p->SampleTime(k);
        benchmark::DoNotOptimize(p->SampleNum(t, false));
        if (++k > kSamples) k = 1;
    }
    state.SetItemsProcessed(state.iterations() * 2);  // two calls a round trip
}
BENCHMARK(BM_SampleTimeSampleNumRoundTrip);

void BM_SampleTime(benchmark::State& state) {
    auto p = TenYears();
    int32_t k = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p->SampleTime(k));
        if (++k > kSamples) k = 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampleTime);

void BM_SampleNum(benchmark::State& state) {
    auto p = TenYears();
    std::vector<double> stamps(kSamples);
    for (int k = 1; k <= kSamples; ++k) stamps[k - 1] = p->SampleTime(k);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p->SampleNum(stamps[i], false));
        if (++i == stamps.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampleNum);

// The baseline: a plain loop over the same doubles.
void BM_PlainSum(benchmark::State& state) {
    auto p = TenYears();
    const std::vector<double>& v = p->RawValues();
    for (auto _ : state) {
        double sum = 0;
        for (double x : v) sum += x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_PlainSum)->Unit(benchmark::kMicrosecond);

void BM_Total(benchmark::State& state) {
    auto p = TenYears();
    for (auto _ : state) benchmark::DoNotOptimize(p->Total(DemandFlag::Demand));
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_Total)->Unit(benchmark::kMicrosecond);

void BM_Peak(benchmark::State& state) {
    auto p = TenYears();
    for (auto _ : state) benchmark::DoNotOptimize(p->Peak(DemandFlag::Demand));
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_Peak)->Unit(benchmark::kMicrosecond);

void BM_AverageValue(benchmark::State& state) {
    auto p = TenYears();
    for (auto _ : state) benchmark::DoNotOptimize(p->AverageValue(DemandFlag::Demand));
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_AverageValue)->Unit(benchmark::kMicrosecond);

// The baseline: the values and flags as raw bytes through fwrite and fread.
void BM_RawFwriteFread(benchmark::State& state) {
    auto p = TenYears();
    const std::string path = scratch() + "/raw.bin";
    std::vector<double> y(kSamples);
    std::vector<int16_t> f(kSamples);
    for (auto _ : state) {
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(p->RawValues().data(), sizeof(double), kSamples, out);
        std::fwrite(p->InactiveFlags().data(), sizeof(int16_t), kSamples, out);
        std::fclose(out);
        FILE* in = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(y.data(), sizeof(double), kSamples, in));
        benchmark::DoNotOptimize(std::fread(f.data(), sizeof(int16_t), kSamples, in));
        std::fclose(in);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_RawFwriteFread)->Unit(benchmark::kMillisecond);

void BM_RecordWriteRead(benchmark::State& state) {
    auto p = TenYears();
    const std::string path = scratch() + "/record.bin";
    for (auto _ : state) {
        std::remove(path.c_str());  // binary mode never empties a file
        int out = modFile::OpenFileByMode(path, modFile::ModeBinary, modFile::AccessWrite);
        p->AppendToFile(out);
        modFile::CloseFile(out);
        int in = modFile::OpenFileByMode(path, modFile::ModeBinary, modFile::AccessRead);
        clsLoadshape back;
        back.ReadFromFile(in);
        modFile::CloseFile(in);
        benchmark::DoNotOptimize(back.NumPoints());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_RecordWriteRead)->Unit(benchmark::kMillisecond);

// What creating and reading a profile costs apart from its samples.
void BM_NewProfile(benchmark::State& state) {
    scratch();
    for (auto _ : state) {
        clsLoadshape p;
        benchmark::DoNotOptimize(p.GUID.data());
    }
}
BENCHMARK(BM_NewProfile)->Unit(benchmark::kMicrosecond);

// The percentile view's curve (100 bins and the minimum) of a copy of the
// series; the copy reuses the work vector and is not timed. The counter
// ns_per_value does not depend on the size.
void PercentileCurveOf(benchmark::State& state, const std::vector<double>& series) {
    std::vector<double> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = series;
        state.ResumeTiming();
        benchmark::DoNotOptimize(modStatistics::PercentileCurve(work, 100, true));
    }
    state.counters["ns_per_value"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(series.size()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The ten-year profile's demands continued to the argument's length (10 and
// 100 years: 3.5 M and 35 M values), one sample in 37 missing. The numpy
// reference (bench/numpy_reference.py) uses the same values.
void BM_PercentileCurve(benchmark::State& state) {
    std::vector<double> demand(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < demand.size(); ++i)
        demand[i] = i % 37 == 0 ? MISSING_VALUE : 50 + static_cast<double>(static_cast<int64_t>(i) * 7919 % 1000) / 10.0;
    PercentileCurveOf(state, demand);
}
BENCHMARK(BM_PercentileCurve)->Arg(kSamples)->Arg(kSamples * 10)->Arg(kSamples * 100)->Unit(benchmark::kMillisecond);

// Values over the whole double range of both signs: no digit of the bit
// patterns is shared, so a radix sort can skip no pass.
void BM_PercentileCurveWideRange(benchmark::State& state) {
    std::mt19937_64 random(42);
    std::vector<double> values(static_cast<size_t>(state.range(0)));
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-300, 300);
    for (auto& v : values) v = std::ldexp(mantissa(random), exponent(random));
    for (size_t i = 0; i < values.size(); i += 37) values[i] = MISSING_VALUE;
    PercentileCurveOf(state, values);
}
BENCHMARK(BM_PercentileCurveWideRange)->Arg(kSamples)->Arg(kSamples * 10)->Arg(kSamples * 100)->Unit(benchmark::kMillisecond);

// One day of quarter-hours at a time, as the day profiles sort them.
void BM_SortDoubleDay(benchmark::State& state) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> demand(0.0, 500.0);
    std::vector<double> day(96), work;
    for (auto& v : day) v = demand(random);
    day[5] = day[50] = MISSING_VALUE;
    for (auto _ : state) {
        work = day;
        modStatistics::SortDouble(work);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_SortDoubleDay);

}  // namespace
