// One channel of 10 years of 15-minute intervals (350,640 values, 14,610
// intervaldata rows of 24) edited and stored by the interval-data store into
// an empty table, against a bulk insert of the same rows through the storage
// library. Both sides are timed in the same run; the counters give store time
// / insert time (process CPU and wall clock). Goal: within 3x.
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BenchClock.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "platform/ado/Ado.h"
#include "storage/sltable.h"
#include "storage/sulkan3.h"

namespace {

constexpr int kDays = 3653;  // 2015-01-01 to 2025-01-01
constexpr int kRows = kDays * 4;
constexpr int kValues = kRows * 24;
constexpr double kStart = 42005.0;  // 2015-01-01 00:00 GMT

std::string File() {
    static const std::string file =
        (std::filesystem::temp_directory_path() / ("kb_store_write_bench_" + std::to_string(::getpid()) + ".db"))
            .string();
    return file;
}
std::string ConnectString() { return "Driver=SQLite3;Database=" + File() + ";Timeout=5000;"; }

struct Session {
    SL_ENVIRON env;
    SL_CONNECT* conn;
    Session() : conn(new SL_CONNECT(&env)) {
        env.display_errors(0);
        env.display_warnings(0);
        env.display_info(0);
        conn->connect(ConnectString().c_str());
    }
    bool Run(const std::string& sql) {
        SL_STATEMENT st(conn, 0, 1, 0);
        return st.execute_no_fmt(sql.c_str());
    }
};

void MakeTables(Session& s) {
    s.Run("drop table intervaldata");
    std::string sql = "create table intervaldata (rid integer not null, logicalchan smallint not null, "
                      "gmt timestamp not null, \"localtime\" timestamp, numint integer";
    for (int i = 1; i <= 24; ++i)
        sql += ", value" + std::to_string(i) + " double precision, status" + std::to_string(i) + " integer";
    s.Run(sql + ", primary key (rid, logicalchan, gmt))");
    s.Run("drop table recorderchan");
    s.Run("create table recorderchan (rid integer not null, logicalchan smallint not null, physicalchan integer, uom "
          "integer, pulsemult double precision, pulseoffset double precision, datastart timestamp, dataend timestamp, "
          "active smallint, intervallength integer, metermult double precision, billset integer, meterid "
          "varchar(20), numdials integer, flow char(1), description varchar(40), is_virtual smallint, eff_start "
          "timestamp, eff_end timestamp, commodity char(1), chantypeid integer, threshholdmax double precision, "
          "threshholdmin double precision, primary key (rid, logicalchan))");
}

double Value(int k) { return k * 0.25; }

// The bulk insert of the same rows through the storage library, in one transaction.
void BulkInsert(Session& s) {
    SL_TABLEDEF def(1);
    def.connect = s.conn;
    def.name = "intervaldata";
    SL_TABLE t(&def);
    t.set_rowsetsize(256);
    t.open(0);
    s.conn->transact(2);
    const int32_t one = 1, zero = 0, full = 24;
    for (int32_t r = 0; r < kRows; ++r) {
        t.insert(SL_EDIT_BULK | 1);
        t.set(0, SL_C_SLONG, &one);
        t.set(1, SL_C_SLONG, &one);
        TK_TIMESTAMP_STRUCT ts{};
        tk_date_to_timestamp(kStart + r * 0.25, &ts);
        SQL_TIMESTAMP_STRUCT sts{static_cast<SQLSMALLINT>(ts.year), ts.month, ts.day, ts.hour, ts.minute, 0, 0};
        t.set(2, SL_C_TYPE_TIMESTAMP, &sts);
        t.set_null(3);
        t.set(4, SL_C_SLONG, &full);
        for (int i = 0; i < 24; ++i) {
            const double v = Value(r * 24 + i);
            t.set(static_cast<unsigned short>(5 + 2 * i), SL_C_DOUBLE, &v);
            t.set(static_cast<unsigned short>(6 + 2 * i), SL_C_SLONG, &zero);
        }
        t.update();
    }
    t.flush_bulk_insert();
    s.conn->transact(3);
    s.conn->transact(1);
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

com::HRESULT Store(ado::Connection* c, SL_CONNECT* storage, intervals::IntervalDaySet& set) {
    intervals::IntervalDataStore store;
    store.init(c, c, storage, nullptr, nullptr, nullptr, false, 207);
    // Batch-optimistic: the rows of a batch go out in one UpdateBatch.
    store.lockType = 4;
    return store.update_intervals(set, true, true, false, 99);
}

void BM_StoreTenYearsAgainstBulkInsert(benchmark::State& state) {
    Session s;
    MakeTables(s);
    com::Ptr<ado::Connection> c = ado::Connection::Create();
    c->Open(ConnectString());
    bench::Clock store, bulk;
    for (auto _ : state) {
        state.PauseTiming();
        s.Run("delete from intervaldata");
        s.Run("delete from recorderchan");
        intervals::IntervalDaySet set;
        Edited(set);
        state.ResumeTiming();
        com::HRESULT hr = 0;
        store.Time([&] { hr = Store(c.Get(), s.conn, set); });
        state.PauseTiming();
        const bool stored = hr == 0;
        s.Run("delete from intervaldata");
        state.ResumeTiming();
        bulk.Time([&] { BulkInsert(s); });
        if (!stored) state.SkipWithError("the store refused the write");
    }
    state.counters["store_cpu_s"] = store.cpu / static_cast<double>(state.iterations());
    state.counters["insert_cpu_s"] = bulk.cpu / static_cast<double>(state.iterations());
    state.counters["store_wall_s"] = store.wall / static_cast<double>(state.iterations());
    state.counters["insert_wall_s"] = bulk.wall / static_cast<double>(state.iterations());
    state.counters["ratio_cpu"] = store.cpu / bulk.cpu;
    state.counters["ratio_wall"] = store.wall / bulk.wall;
    state.SetItemsProcessed(state.iterations() * kValues);
    c->Close();
    s.conn->disconnect();
    std::remove(File().c_str());
}
BENCHMARK(BM_StoreTenYearsAgainstBulkInsert)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
