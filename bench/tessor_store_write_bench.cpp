// One channel of 10 years of 15-minute intervals (350,640 values, 14,610
// intervaldata rows of 24) edited and stored by the interval-data store into
// an empty table, against the plain C ODBC insert of the same rows with
// parameter arrays (bench/PlainOdbc.h), and the storage library's bulk insert
// of them against the same. All are timed in the same run; the counters give
// store time / plain time (process CPU and wall clock) and the storage
// library's insert / plain time. Arguments: the back end (0
// SQLite, 1 PostgreSQL, see IntervalDataBench.h) and the store's lock type (2,
// the default every store of the program keeps, or 4, batch-optimistic: the
// rows of a batch go out in one UpdateBatch). Goal: within 3x.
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
#include "platform/ado/Ado.h"
#include "storage/sltable.h"
#include "storage/sulkan3.h"

namespace {

using intervalbench::kDays;
using intervalbench::kRows;
using intervalbench::kStart;
using intervalbench::Session;
using intervalbench::Value;
constexpr int kValues = kRows * 24;

constexpr const char* kName = "kb_store_write_bench";

void MakeTables(Session& s) {
    intervalbench::CreateIntervalDataTable(s);
    s.Run("drop table recorderchan");
    s.Run("create table recorderchan (rid integer not null, logicalchan smallint not null, physicalchan integer, uom "
          "integer, pulsemult double precision, pulseoffset double precision, datastart timestamp, dataend timestamp, "
          "active smallint, intervallength integer, metermult double precision, billset integer, meterid "
          "varchar(20), numdials integer, flow char(1), description varchar(40), is_virtual smallint, eff_start "
          "timestamp, eff_end timestamp, commodity char(1), chantypeid integer, threshholdmax double precision, "
          "threshholdmin double precision, primary key (rid, logicalchan))");
}

// The edited channel as a fetch would leave it: one result row over the ten years.
void Edited(intervals::IntervalDaySet& set) {
    set.get_day(0, true)->rid.Set(1);
    intervals::ChannelEntry* ch = set.get_channel(0, 0, true);
    ch->logicalchan.Set(1);
    ch->intervallength.Set(900);
    ch->gmtStart = kStart;
    ch->gmtEnd = kStart + kDays;
    ch->intervalCount = kValues;
    ch->values.resize(kValues);
    ch->status.assign(kValues, 0);
    ch->pulses.assign(kValues, 0);
    for (int k = 0; k < kValues; ++k) ch->values[static_cast<size_t>(k)] = Value(k);
}

com::HRESULT Store(ado::Connection* c, SL_CONNECT* storage, intervals::IntervalDaySet& set, long lockType) {
    intervals::IntervalDataStore store;
    store.init(c, c, storage, nullptr, nullptr, nullptr, false, 207);
    store.settings.lockType = lockType;
    return store.writer.update_intervals(set, true, true, false, intervals::kActivityEdit);
}

void BM_StoreTenYearsAgainstPlainInsert(benchmark::State& state) {
    const int backend = static_cast<int>(state.range(0));
    const long lockType = static_cast<long>(state.range(1));
    const std::string connect = intervalbench::BackendConnectString(backend, kName);
    if (connect.empty()) {
        for (auto _ : state) state.SkipWithError(intervalbench::kNoServer);
        return;
    }
    Session s(connect);
    MakeTables(s);
    com::Ptr<ado::Connection> c = ado::Connection::Create();
    c->Open(connect);
    plainodbc::Connection direct(connect);
    bench::Clock store, bulk, plain;
    for (auto _ : state) {
        state.PauseTiming();
        s.Run("delete from intervaldata");
        s.Run("delete from recorderchan");
        intervals::IntervalDaySet set;
        Edited(set);
        state.ResumeTiming();
        com::HRESULT hr = 0;
        store.Time([&] { hr = Store(c.Get(), s.conn, set, lockType); });
        state.PauseTiming();
        const bool stored = hr == 0;
        s.Run("delete from intervaldata");
        state.ResumeTiming();
        bulk.Time([&] { intervalbench::BulkInsertRows(s); });
        state.PauseTiming();
        s.Run("delete from intervaldata");
        state.ResumeTiming();
        plain.Time([&] { plainodbc::InsertIntervalRows(direct, 1, 1, kStart, kRows, Value); });
        if (!stored) state.SkipWithError("the store refused the write");
    }
    bench::Seconds(state, "store", store, true);
    bench::Seconds(state, "insert", bulk, true);
    bench::Seconds(state, "plain", plain, true);
    bench::Ratios(state, "", store, plain);
    bench::Ratios(state, "storage_", bulk, plain);
    state.SetItemsProcessed(state.iterations() * kValues);
    c->Close();
    s.conn->disconnect();
    intervalbench::RemoveDatabaseFile(backend, kName);
}
BENCHMARK(BM_StoreTenYearsAgainstPlainInsert)
    ->ArgsProduct({{0, 1}, {2, 4}})
    ->ArgNames({"backend", "lock"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
