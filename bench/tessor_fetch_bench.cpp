// One channel of 10 years of 15-minute intervals (14,610 intervaldata rows of
// 24) fetched by the interval-data store into one result row, against reading
// the same rows with the plain C ODBC loop (bench/PlainOdbc.h), and the
// storage library's select of them against the same loop. All are timed in
// the same run; the counters give fetch time / plain time (process CPU and
// wall clock), a figure that does not hang on the machine's speed, and the
// storage library's select / plain time. Argument 0: SQLite; 1: PostgreSQL
// (see IntervalDataBench.h). Goal: the fetch within 2x.
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BenchClock.h"
#include "bench/IntervalDataBench.h"
#include "bench/PlainOdbc.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "platform/dao/Dao.h"
#include "platform/ado/Ado.h"
#include "storage/sltable.h"
#include "storage/sulkan3.h"

namespace {

using intervalbench::kDays;
using intervalbench::kRows;
using intervalbench::kStart;
using intervalbench::Session;

constexpr const char* kName = "kb_fetch_bench";

// The store's fetch into one result row over the ten years; the sum of its values.
double Fetch(ado::Connection* c) {
    intervals::IntervalDataStore store;
    store.init(nullptr, c, nullptr, nullptr, nullptr, nullptr, false, 207);
    intervals::IntervalDaySet set;
    intervals::ChannelEntry* ch = set.get_channel(0, 0, true);
    ch->logicalchan.Set(1);
    ch->intervallength.Set(900);
    ch->gmtStart = kStart;
    ch->gmtEnd = kStart + kDays;
    intervals::RequestedChannelSet channels;
    intervals::RequestedChannel& rc = channels[{1, 1}];
    rc.rid = 1;
    rc.logicalchan = 1;
    rc.intervalLengths[0.0] = 900;
    intervals::ResultChannel r;
    r.row = 0;
    r.channels = {0};
    rc.cutResults.push_back(r);
    if (store.fetcher.fetch_intervals(set, channels, {}, false, nullptr) != 0) return -1;
    double sum = 0;
    for (double v : set.get_channel(0, 0, false)->values) sum += v;
    return sum;
}

// The same rows through the storage library: one select, every value read.
double Select(SL_CONNECT* conn) {
    SL_TABLEDEF def(1);
    def.connect = conn;
    def.name = "intervaldata";
    SL_TABLE t(&def);
    t.set_rowsetsize(256);
    t.open(0);
    double sum = 0;
    if (t.all()) do {
            for (unsigned short i = 0; i < 24; ++i) {
                double x = 0;
                int32_t st = 0;
                t.get(static_cast<unsigned short>(5 + 2 * i), SL_C_DOUBLE, &x);
                t.get(static_cast<unsigned short>(6 + 2 * i), SL_C_SLONG, &st);
                sum += x;
            }
        } while (t.next());
    return sum;
}

void BM_FetchTenYearsAgainstPlainRead(benchmark::State& state) {
    const int backend = static_cast<int>(state.range(0));
    const std::string connect = intervalbench::BackendConnectString(backend, kName);
    if (connect.empty()) {
        for (auto _ : state) state.SkipWithError(intervalbench::kNoServer);
        return;
    }
    Session s(connect);
    intervalbench::CreateIntervalDataTable(s);
    intervalbench::BulkInsertRows(s);
    com::Ptr<ado::Connection> c = ado::Connection::Create();
    // Opened as the engine opens the store's connections (streamed reads).
    c->Open(dao::StreamedReadsConnectString(connect));
    plainodbc::Connection direct(connect);
    const auto columns = plainodbc::IntervalDataColumns();
    const double expected = (static_cast<double>(kRows) * 24 - 1) * kRows * 24 / 2 * 0.25;
    bench::Clock fetch, select, plain;
    for (auto _ : state) {
        double a = 0, b = 0;
        plainodbc::Totals p;
        fetch.Time([&] { a = Fetch(c.Get()); });
        select.Time([&] { b = Select(s.conn); });
        plain.Time([&] { p = plainodbc::Read(direct, "select * from intervaldata", columns); });
        if (a != expected || b != expected || p.rows != kRows)
            state.SkipWithError("the sums differ from the seeded values");
    }
    bench::Seconds(state, "fetch", fetch);
    bench::Seconds(state, "select", select);
    bench::Seconds(state, "plain", plain);
    bench::Ratios(state, "", fetch, plain);
    bench::Ratios(state, "storage_", select, plain);
    state.SetItemsProcessed(state.iterations() * kRows * 24);
    c->Close();
    s.conn->disconnect();
    intervalbench::RemoveDatabaseFile(backend, kName);
}
BENCHMARK(BM_FetchTenYearsAgainstPlainRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
