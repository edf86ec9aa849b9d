// A flat file read as a table against a plain line-splitting loop over the
// same file: ten years of 15-minute values (350,592 lines of a timestamp and
// two numbers). The ratio benchmark times both sides in one run and reports
// flat time / plain time (process CPU and wall clock).
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/BenchClock.h"
#include "storage/slflat.h"

namespace {

constexpr int kLines = 350592;

// Writes the file on the first call and returns the same path from then on. If it cannot be
// created the path is returned all the same; both readers then count 0 lines and the benchmarks
// report an error.
const std::string& TenYearsCsv() {
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / ("kb_flat_bench_" + std::to_string(::getpid()) + ".csv")).string();
        FILE* f = std::fopen(p.c_str(), "wb");
        if (!f) return p;
        // 2000-01-01 00:15 onwards, every 15 minutes, days of 96 values.
        static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // q is the quarter hour of the day, starting at 1 for 00:15; q = 37 prints as 09:15. After
        // 23:45 (q = 95) it wraps to 0 and the date moves on, so midnight belongs to the new day.
        int y = 2000, m = 1, d = 1, q = 1;
        for (int i = 0; i < kLines; ++i) {
            // Spreads kw over 50.0 to 149.9 in steps of 0.1: i = 1 gives 919 / 10 + 50 = 141.9.
            // The product passes 2.7 billion by the last line, more than a 32-bit int holds, hence
            // the cast.
            const double kw = 50 + static_cast<double>(static_cast<long long>(i) * 7919 % 1000) / 10.0;
            std::fprintf(f, "%04d-%02d-%02d %02d:%02d,%.1f,%.3f\r\n", y, m, d, q / 4 % 24, q % 4 * 15, kw, kw / 4);
            if (++q == 96) {
                q = 0;
                const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
                // February gains its 29th day through the bool added to the table entry. Leaving
                // December also raises the year, inside the comma expression.
                if (++d > kDays[m - 1] + (m == 2 && leap)) d = 1, m = m == 12 ? (++y, 1) : m + 1;
            }
        }
        std::fclose(f);
        std::atexit([] { std::filesystem::remove(TenYearsCsv()); });
        return p;
    }();
    return path;
}

// Totals that both readers build in the same way, so that their results can be compared and no
// column goes unused.
struct Sums {
    double kw = 0, kwh = 0;
    long chars = 0;
};

// Reads the file through SL_FLAT as one text and two double columns, adds each row to s and
// returns the row count, or 0 if the file does not open.
int FlatRead(const std::string& path, Sums& s) {
    SL_SPEC spec;
    SL_COLINFOHEADER h(0, 3);
    *h.colinfo(0) = {SL_FIELD, SL_C_CHAR, 0, 0, 0, 0, 0, "time", nullptr, nullptr, 0};
    *h.colinfo(1) = {SL_FIELD, SL_C_DOUBLE, 0, 0, 0, 0, 0, "kw", nullptr, nullptr, 0};
    *h.colinfo(2) = {SL_FIELD, SL_C_DOUBLE, 0, 0, 0, 0, 0, "kwh", nullptr, nullptr, 0};
    const SL_COLINFOSPEC cols[3] = {{1, 0, 16}, {1, 0, 0}, {1, 0, 0}};
    spec.set_columns(&h, cols);
    SL_FLAT f(&spec);
    if (!f.open(path.c_str(), 0)) return 0;
    int n = 0;
    for (int ok = f.first(); ok; ok = f.next(), ++n) {
        char *t, *kw, *kwh;
        f.get(0, &t);
        f.get(1, &kw);
        f.get(2, &kwh);
        double a, b;
        // The doubles come back behind char pointers; copying the bytes avoids any assumption
        // about alignment or aliasing.
        std::memcpy(&a, kw, sizeof a);
        std::memcpy(&b, kwh, sizeof b);
        // Index 15 is the last character of the 16-character timestamp, the final digit of the
        // minutes.
        s.kw += a, s.kwh += b, s.chars += t[15];
    }
    return n;
}

// What a program would write by hand: fgets, split at the commas, copy the
// text, strtod the numbers.
int PlainRead(const std::string& path, Sums& s) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    char line[1024], text[17];
    int n = 0;
    while (std::fgets(line, sizeof line, f)) {
        char* c1 = std::strchr(line, ',');
        if (!c1) continue;
        // Capped at 16 so that the text and its terminator fit in text[17].
        const size_t len = std::min<size_t>(static_cast<size_t>(c1 - line), 16);
        std::memcpy(text, line, len);
        text[len] = 0;
        char* c2 = std::strchr(c1 + 1, ',');
        // strtod stops by itself at the comma, and for the last number at the carriage return, so
        // the fields need no terminators.
        s.kw += std::strtod(c1 + 1, nullptr);
        s.kwh += c2 ? std::strtod(c2 + 1, nullptr) : 0;
        s.chars += text[15];
        ++n;
    }
    std::fclose(f);
    return n;
}

void BM_FlatRead(benchmark::State& state) {
    // Fetched ahead of the loop so that writing the file is not timed.
    const std::string& path = TenYearsCsv();
    Sums s;
    for (auto _ : state)
        if (FlatRead(path, s) != kLines) state.SkipWithError("lines missing");
    benchmark::DoNotOptimize(s);
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_PlainRead(benchmark::State& state) {
    const std::string& path = TenYearsCsv();
    Sums s;
    for (auto _ : state)
        if (PlainRead(path, s) != kLines) state.SkipWithError("lines missing");
    benchmark::DoNotOptimize(s);
    state.SetItemsProcessed(state.iterations() * kLines);
}

using bench::Clock;

// Runs both readers in every iteration, so a change in machine load tends to touch both sides of
// the ratio.
void BM_FlatVsPlain(benchmark::State& state) {
    const std::string& path = TenYearsCsv();
    Sums a, b;
    Clock flat, plain;
    for (auto _ : state) {
        flat.Time([&] {
            if (FlatRead(path, a) != kLines) state.SkipWithError("lines missing");
        });
        plain.Time([&] {
            if (PlainRead(path, b) != kLines) state.SkipWithError("lines missing");
        });
    }
    // Exact comparison works because both sides add the same numbers in the same order; a single
    // value parsed differently can show up here.
    if (a.kw != b.kw || a.kwh != b.kwh || a.chars != b.chars) state.SkipWithError("the two reads differ");
    const auto it = static_cast<double>(state.iterations());
    state.counters["flat_ms"] = flat.wall * 1e3 / it;
    state.counters["plain_ms"] = plain.wall * 1e3 / it;
    // Both clocks cover the same number of iterations, so the ratios need no division by it; below
    // 1 the flat read is the faster.
    state.counters["ratio_wall"] = flat.wall / plain.wall;
    state.counters["ratio_cpu"] = flat.cpu / plain.cpu;
    // One item here is a line put through both readers.
    state.SetItemsProcessed(state.iterations() * kLines);
}

}  // namespace

BENCHMARK(BM_FlatRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatVsPlain)->Unit(benchmark::kMillisecond);
