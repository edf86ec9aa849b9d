// The toolkit runtime's hot paths: SQL texts through the formatter (against
// glibc's snprintf of a like text), date/timestamp conversions, a column-name
// lookup in a pointer-keyed hash table, the interval cache's spill of a
// decade of days into a temporary compound file, and a sort index build.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "toolkit/runtime/tk.h"

namespace {
// Times toolkit calls, several of them beside a plain C or C++ loop doing comparable work. The
// replaced operator new bumps one process-wide counter, which the toolkit formatter benchmarks
// read before and after their loops. The spill and sort benchmarks work on real files in fixed
// folders under /tmp, so their times include file access, and two runs at once would share those
// files. The three sort benchmarks draw the same keys from SortKeys, and IntKeys serves both the
// toolkit's index build and the callback version of std::sort.
std::atomic<long> g_news{0};
}

// Counts C++ allocations, so the formatter's figures can show it makes none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    ++g_news;
    // malloc(0) may return null, which would be mistaken for running out of memory, so at least
    // one byte is asked for.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both the plain and the sized delete
// must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// 10 January 2005, 12:00: the same instant the glibc version spells out field by field.
constexpr double kDay = 38362.5;

void BM_TkSnprintfSql(benchmark::State& state) {
    char buf[256];
    int32_t rid = 1042;
    // The difference covers the whole run, not one call: a single allocation per call would show
    // up as the iteration count.
    long before = g_news;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tk_snprintf(buf, sizeof buf, "rid=%ld AND channel=%ld AND datestart >= %_T_S_TS_ODT",
                                             rid, 7, kDay));
        // Makes the compiler treat buf as read, so the formatted text has to be written on every
        // pass.
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = static_cast<double>(g_news - before);
}
BENCHMARK(BM_TkSnprintfSql);

void BM_GlibcSnprintfSql(benchmark::State& state) {
    char buf[256];
    int rid = 1042;
    for (auto _ : state) {
        // The date arrives already split into fields, so this side does not pay for turning a day
        // number into a calendar date.
        benchmark::DoNotOptimize(snprintf(buf, sizeof buf,
                                          "rid=%d AND channel=%d AND datestart >= {ts '%04d-%02d-%02d %02d:%02d:%02d'}",
                                          rid, 7, 2005, 1, 10, 12, 0, 0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlibcSnprintfSql);

void BM_TkSnprintfFixed6(benchmark::State& state) {
    char buf[64];
    double v = 12345.678901;
    long before = g_news;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tk_snprintf(buf, sizeof buf, "%.6f", v));
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = static_cast<double>(g_news - before);
}
BENCHMARK(BM_TkSnprintfFixed6);

void BM_GlibcSnprintfFixed6(benchmark::State& state) {
    char buf[64];
    double v = 12345.678901;
    for (auto _ : state) {
        benchmark::DoNotOptimize(snprintf(buf, sizeof buf, "%.6f", v));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlibcSnprintfFixed6);

void BM_DateTimestampRoundTrip(benchmark::State& state) {
    // The added fraction makes the time 14:57:07.2, so the hour, minute and second are all
    // non-zero.
    double d = kDay + 0.123;
    TK_TIMESTAMP_STRUCT ts{};
    for (auto _ : state) {
        tk_date_to_timestamp(d, &ts);
        double back = 0;
        tk_timestamp_to_date(&ts, &back);
        benchmark::DoNotOptimize(back);
        // Moves on 15 minutes per pass so the input keeps changing; after about 1.1 million passes
        // it falls back to kDay, which keeps the dates between 2005 and 2036.
        d += 1.0 / 96;
        if (d > 50000) d = kDay;
    }
}
BENCHMARK(BM_DateTimestampRoundTrip);

// Column names sharing a prefix all hash alike (four characters count), so the
// lookup walks a long chain: the worst case of the column cache.
void BM_HashFindColumnName(benchmark::State& state) {
    std::vector<std::string> names;
    // All the names are in place before any address is taken below: a growing vector moves its
    // strings, and short ones carry their characters with them. The vector must also outlive the
    // table.
    for (int i = 0; i < 200; ++i) names.push_back("column_name_" + std::to_string(i));
    TK_HASH h = tk_hash_create(0x8005, 0, 8, 47);
    for (int i = 0; i < 200; ++i) {
        const char* p = names[i].c_str();
        int64_t rec = i;
        tk_hash_insert(h, &p, &rec, 0);
    }
    // Upper case against lower-case entries, so a match depends on a comparison that ignores case;
    // it is also the last name inserted.
    std::string probe = "COLUMN_NAME_199";
    int64_t rec = 0;
    for (auto _ : state) {
        // The key is the pointer itself, so its address is passed, as in the inserts.
        const char* p = probe.c_str();
        benchmark::DoNotOptimize(tk_hash_find(h, &p, &rec));
    }
    tk_hash_destroy(h);
}
BENCHMARK(BM_HashFindColumnName);

// Resident memory of this process, from the second field of Linux's statm, which counts pages:
// 1000 pages of 4096 bytes give 4000 KiB. Returns 0 when the file cannot be opened or parsed.
long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// 3,650 days x 10 channels of 96 sixteen-byte records (56 MB): written to a
// temporary compound file, every stream read back, the file released.
void BM_SpillDecade(benchmark::State& state) {
    std::string dir = "/tmp/kb_spill_bench";
    std::string mk = "mkdir -p " + dir;
    if (system(mk.c_str()) != 0) state.SkipWithError("no temp dir");
    std::vector<char> day(96 * 16, 'v');
    long growth = 0;
    for (auto _ : state) {
        long before = ResidentKiB();
        TK_FILE root = tk_file_open((dir + "/cache.stg").c_str(), nullptr, 0xFFFF,
                                    0x00800000 | 0x08000000 | 0x10000000 | 0x20000000 | 0x00080000);
        char name[32];
        for (int d = 0; d < 3650; ++d)
            for (int c = 0; c < 10; ++c) {
                // Names run from intv_38000_0 to intv_41649_9; the reading loop must build them in
                // the same way to find the streams.
                snprintf(name, sizeof name, "intv_%d_%d", 38000 + d, c);
                TK_FILE s = tk_file_open_in(root, name, nullptr, 0xFFFF, 0x00400000 | 0x08000000 | 0x10000000);
                tk_file_write_all(day.data(), static_cast<int32_t>(day.size()), s);
                tk_file_close(s);
            }
        for (int d = 0; d < 3650; ++d)
            for (int c = 0; c < 10; ++c) {
                snprintf(name, sizeof name, "intv_%d_%d", 38000 + d, c);
                TK_FILE s = tk_file_open_in(root, name, nullptr, 0xFFFF, 0x00400000 | 0x20000000);
                tk_file_read_all(day.data(), static_cast<int32_t>(day.size()), s);
                tk_file_close(s);
            }
        // Taken while the root is still open, so memory held for the file counts. The largest
        // growth of all passes is kept, and a shrinking process reports 0.
        growth = std::max(growth, ResidentKiB() - before);
        tk_file_close(root);
    }
    state.counters["rss_growth_MiB"] = static_cast<double>(growth) / 1024.0;
    // Counts the 56,064,000 bytes once per pass, although each pass both writes and reads them.
    state.SetBytesProcessed(state.iterations() * 3650LL * 10 * 96 * 16);
}
BENCHMARK(BM_SpillDecade)->Unit(benchmark::kMillisecond)->Iterations(3);

// A sort index of 100,000 sixteen-byte records by a 4-byte key (keys made and
// compared through the callback, the work file in the temporary folder), against
// std::sort of the same keys in memory plus writing a file of their size.
constexpr int32_t kSortRecords = 100000;
const std::string kSortDir = "/tmp/kb_sindex_bench";

// A linear congruential generator with a fixed seed, so every call gives the same keys and the
// sort benchmarks stay comparable. The arithmetic wraps modulo 2^32, and the shift keeps keys
// non-negative: the first state is 3,554,416,254, the first key 1,777,208,127.
std::vector<int32_t> SortKeys() {
    std::vector<int32_t> keys(kSortRecords);
    uint32_t state = 12345;
    for (int32_t& k : keys) {
        state = state * 1103515245u + 12345u;
        k = static_cast<int32_t>(state >> 1);
    }
    return keys;
}

// Writes 1,600,000 bytes of records, each holding the key, the record number and two zero
// integers, then reopens the file for the index build. Returns -1 if the folder cannot be made;
// otherwise the caller closes the handle.
TK_FILE SortData() {
    std::string mk = "mkdir -p " + kSortDir;
    if (system(mk.c_str()) != 0) return -1;
    std::string path = kSortDir + "/data.bin";
    std::vector<int32_t> keys = SortKeys();
    std::vector<int32_t> records(static_cast<size_t>(kSortRecords) * 4, 0);
    for (int32_t i = 0; i < kSortRecords; ++i) {
        records[static_cast<size_t>(i) * 4] = keys[static_cast<size_t>(i)];
        records[static_cast<size_t>(i) * 4 + 1] = i;
    }
    TK_FILE f = tk_file_open(path.c_str(), nullptr, 0, 0x08000000 | 0x10000000);
    tk_file_write_all(records.data(), static_cast<int32_t>(records.size() * 4), f);
    tk_file_close(f);
    return tk_file_open(path.c_str(), nullptr, 0, 0x20000000);
}

// The callback has two jobs: in mode 0 it makes a key by copying the first four bytes of record a
// into b, and in any other mode it compares two finished keys.
int32_t IntKeys(int32_t mode, void*, void* a, void* b) {
    if (mode == 0) {
        memcpy(b, a, 4);
        return 0;
    }
    int32_t x, y;
    memcpy(&x, a, 4);
    memcpy(&y, b, 4);
    // Gives 1, 0 or -1 without subtracting, which could overflow for keys of opposite sign: 7
    // against 3 is 1 - 0 = 1.
    return (x > y) - (x < y);
}

void BM_SortIndexBuild100k(benchmark::State& state) {
    // The data file is written once, before the loop, so only the index build is timed.
    TK_FILE data = SortData();
    if (data == -1) state.SkipWithError("no data file");
    std::string index = kSortDir + "/keys.six";
    for (auto _ : state)
        if (tk_sort_index_build_file(0, index.c_str(), data, 0, 16, 4, kSortRecords, IntKeys, nullptr) != 1)
            state.SkipWithError("build failed");
    tk_file_close(data);
}
BENCHMARK(BM_SortIndexBuild100k)->Unit(benchmark::kMillisecond);

void BM_StdSortAndWrite100k(benchmark::State& state) {
    std::string mk = "mkdir -p " + kSortDir;
    if (system(mk.c_str()) != 0) state.SkipWithError("no temp dir");
    const std::vector<int32_t> keys = SortKeys();
    std::string path = kSortDir + "/plain.six";
    char header[64] = {};
    for (auto _ : state) {
        // A fresh copy for each pass, because sorting in place would leave later passes with
        // sorted input. The copy is part of the measured time.
        std::vector<int32_t> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        TK_FILE f = tk_file_open(path.c_str(), header, 24, 0x08000000 | 0x10000000);
        tk_file_write_all(sorted.data(), static_cast<int32_t>(sorted.size() * 4), f);
        tk_file_close(f);
    }
}
BENCHMARK(BM_StdSortAndWrite100k)->Unit(benchmark::kMillisecond);

// The same, comparing record numbers' keys through the callback, as the index does.
void BM_StdSortCallbackAndWrite100k(benchmark::State& state) {
    std::string mk = "mkdir -p " + kSortDir;
    if (system(mk.c_str()) != 0) state.SkipWithError("no temp dir");
    std::vector<int32_t> keys = SortKeys();
    // Reading the pointer through volatile hides its target from the compiler, so IntKeys is
    // called indirectly rather than inlined into the sort.
    TK_SORTINDEX_CALLBACK volatile compare = IntKeys;
    std::string path = kSortDir + "/plain.six";
    char header[64] = {};
    for (auto _ : state) {
        std::vector<int32_t> order(keys.size());
        // Every pass starts again from 0, 1, 2 and so on; the keys stay where they are and only
        // their numbers are sorted.
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
        // Read once per pass into a plain local, so the comparisons do not each pay for a volatile
        // load.
        TK_SORTINDEX_CALLBACK cmp = compare;
        std::sort(order.begin(), order.end(),
                  [&](int32_t a, int32_t b) { return cmp(1, nullptr, &keys[static_cast<size_t>(a)], &keys[static_cast<size_t>(b)]) < 0; });
        TK_FILE f = tk_file_open(path.c_str(), header, 24, 0x08000000 | 0x10000000);
        // Writes the record numbers, four bytes each, so the file has the same 400,000 bytes of
        // content as the sorted keys above.
        tk_file_write_all(order.data(), static_cast<int32_t>(order.size() * 4), f);
        tk_file_close(f);
    }
}
BENCHMARK(BM_StdSortCallbackAndWrite100k)->Unit(benchmark::kMillisecond);

}  // namespace
