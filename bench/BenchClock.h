#pragma once
// Process CPU time and wall-clock time spent in timed parts of a benchmark,
// for benchmarks that time two sides in one run and report their ratio.
#include <benchmark/benchmark.h>
#include <time.h>

#include <string>

namespace bench {

struct Clock {
    double cpu = 0, wall = 0;
    static double Now(clockid_t c) {
        timespec t{};
        clock_gettime(c, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    template <class F>
    void Time(F&& f) {
        const double c0 = Now(CLOCK_PROCESS_CPUTIME_ID), w0 = Now(CLOCK_MONOTONIC);
        f();
        cpu += Now(CLOCK_PROCESS_CPUTIME_ID) - c0;
        wall += Now(CLOCK_MONOTONIC) - w0;
    }
};

// A side's seconds an iteration, as the counters "<name>_cpu_s" (process CPU)
// and, with `wall`, "<name>_wall_s".
inline void Seconds(benchmark::State& state, const std::string& name, const Clock& side, bool wall = false) {
    const double n = static_cast<double>(state.iterations());
    state.counters[name + "_cpu_s"] = side.cpu / n;
    if (wall) state.counters[name + "_wall_s"] = side.wall / n;
}

// A side's CPU and wall-clock ratios to the baseline, as the counters
// "<prefix>ratio_cpu" and "<prefix>ratio_wall".
inline void Ratios(benchmark::State& state, const std::string& prefix, const Clock& side, const Clock& baseline) {
    state.counters[prefix + "ratio_cpu"] = side.cpu / baseline.cpu;
    state.counters[prefix + "ratio_wall"] = side.wall / baseline.wall;
}

// The first iteration's ratios ("first_ratio_cpu", "first_ratio_wall") and
// those of the iterations after it ("steady_ratio_cpu", "steady_ratio_wall"),
// from the sides' first and total clocks.
inline void FirstAndSteady(benchmark::State& state, const Clock& firstSide, const Clock& firstBaseline,
                           const Clock& side, const Clock& baseline) {
    Ratios(state, "first_", firstSide, firstBaseline);
    state.counters["first_cpu_s"] = firstSide.cpu;
    state.counters["first_wall_s"] = firstSide.wall;
    if (state.iterations() < 2) return;
    const Clock steady{side.cpu - firstSide.cpu, side.wall - firstSide.wall};
    const Clock steadyBase{baseline.cpu - firstBaseline.cpu, baseline.wall - firstBaseline.wall};
    Ratios(state, "steady_", steady, steadyBase);
}

}  // namespace bench
