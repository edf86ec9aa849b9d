// Two expression lines, "a + b" and "a * 1.1 - b[4]", over ten years of two
// 15-minute channels (a = channel 1, b = channel 2 of recorder 1) in a SQLite
// database, run as a calculation does: the store's fetch of the inputs into
// their engines, then the calculation. Beside it, the store's own fetch of
// the same rows into a day set. Counters: the calculate phase's CPU time
// (goal: under 1 s for the decade) and fetch / own fetch (goal: within 2x).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/IntervalDataBench.h"
#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/Pipeline.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/intervals/DataQuery.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "platform/ado/Ado.h"

namespace {

using intervalbench::kDays;
using intervalbench::kRows;
using intervalbench::kStart;
using intervalbench::Session;

constexpr double kStepA = 0.25, kStepB = 0.5;
// The inputs start a day early: the look-back of the history operator.
constexpr double kSeedStart = kStart - 1;
constexpr int kSeedRows = kRows + 4;

std::string File() {
    static const std::string file = intervalbench::DatabaseFile("kb_calc_bench");
    return file;
}
std::string ConnectString() { return intervalbench::SqliteConnectString(File()); }

void CreateTables(Session& s) {
    for (const char* sql : {
             "create table configuration (name varchar(64), majid integer, minid integer, cvalue varchar(255))",
             "create table TimeZone (timeid integer primary key, doesdst integer, tzname varchar(64), stdoffset "
             "integer, dstoffset integer)",
             "create table TimeZoneOffset (timeid integer, startgmt timestamp, endgmt timestamp, localoffset integer, "
             "isdst integer)",
             "create table account (aid integer, cid integer, acctid varchar(20), name varchar(40), pid integer)",
             "create table recorder (rid integer, aid integer, recid varchar(20), description varchar(40), erecid "
             "varchar(20), timeid integer, entityclass char(1))",
             "create table recorderchan (rid integer, logicalchan integer, physicalchan integer, uom integer, "
             "pulsemult float, pulseoffset float, datastart timestamp, dataend timestamp, active integer, "
             "intervallength integer, metermult float, billset integer, meterid varchar(20), numdials integer, flow "
             "char(1), description varchar(40), is_virtual integer, eff_start timestamp, eff_end timestamp, "
             "commodity char(1), chantypeid integer, onthefly integer)",
             "insert into account values (1, 1, 'A1', 'Bench', 1)",
             "insert into recorder values (1, 1, 'R1', 'bench', 'E1', null, 'M')",
             "insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, active, "
             "intervallength, is_virtual, chantypeid, onthefly) values (1, 1, 1, 1, 1.0, 0, 1, 900, 0, 2, 0), "
             "(1, 2, 2, 1, 1.0, 0, 1, 900, 0, 2, 0)",
         })
        s.Run(sql);
    intervalbench::CreateIntervalDataTable(s);
    intervalbench::BulkInsertRows(s, 1, kSeedStart, kSeedRows, kStepA);
    intervalbench::BulkInsertRows(s, 2, kSeedStart, kSeedRows, kStepB);
}

// The interval k of the decade, counted in the seeded rows.
double A(std::int64_t k) { return static_cast<double>(k) * kStepA; }
double B(std::int64_t k) { return static_cast<double>(k) * kStepB; }

struct Totals {
    double sum = 0, lookBack = 0;
};

// What the two lines add up to over the decade, computed here.
Totals Expected() {
    Totals t;
    const std::int64_t first = 96, n = static_cast<std::int64_t>(kDays) * 96;
    for (std::int64_t k = first; k < first + n; ++k) {
        t.sum += A(k) + B(k);
        t.lookBack += A(k) * 1.1 - B(k - 4);
    }
    return t;
}

Totals Results(tessor::CalculateDaysEngine& e) {
    Totals t;
    std::vector<double> day(96);
    for (int d = 0; d < e.get_num_days(); ++d) {
        if (e.get_intervals(d, 0, day.data(), 96) != 96) return {};
        for (double v : day) t.sum += v;
        if (e.get_intervals(d, 1, day.data(), 96) != 96) return {};
        for (double v : day) t.lookBack += v;
    }
    return t;
}

bool Near(double a, double b, double relative) { return std::fabs(a - b) <= relative * std::fabs(b); }

void BM_TwoExpressionsOverADecade(benchmark::State& state) {
    std::remove(File().c_str());
    Session s(ConnectString());
    CreateTables(s);
    tessor::TimeZoneCache zones;
    zones.LoadTimeZones(s.conn, 207);
    com::Ptr<ado::Connection> c = ado::Connection::Create();
    c->Open(ConnectString());
    const Totals expected = Expected();
    bench::Clock fetch, calculate, own;
    for (auto _ : state) {
        intervals::IntervalDataStore store;
        store.init(c.Get(), c.Get(), s.conn, &zones, nullptr, nullptr, false, 207);
        tessor::CalculateDaysEngine e(s.conn, &zones, tessor::DBO_CALC_EXPR, 207, nullptr, nullptr);
        e.default_rid = 1;
        e.set_expression(-1, "s", "\"1\" + \"2\"", 900);
        e.set_expression(-1, "t", "\"1\" * 1.1 - \"2\"[4]", 900);
        // The steps of a calculation in GMT, the fetch and the calculation timed apart.
        tessor::RequestList requests;
        tessor::DataRequest request;
        std::vector<intervals::ChannelRequest*> changed;
        e.identify_aggregates(requests, request, false, -1);
        e.update_agg_dates(request, false, kStart, kStart + kDays, changed, kStart, kStart + kDays, -1, -1);
        std::vector<intervals::ChannelRequest*> list;
        for (auto& r : requests) list.push_back(r.get());
        intervals::IntervalDaySet set;
        intervals::RequestedChannelSet channels;
        com::HRESULT fetched = 0, calculated = 0;
        fetch.Time([&] { fetched = store.fetcher.fetch_intervals(set, channels, list, false, nullptr); });
        calculate.Time([&] { calculated = e.calculate(kStart, kStart + kDays, 0, &request); });
        const Totals got = Results(e);
        if (fetched < 0 || calculated < 0 || !Near(got.sum, expected.sum, 1e-12) ||
            !Near(got.lookBack, expected.lookBack, 1e-6)) {
            state.SkipWithError("the results differ from the seeded values");
            break;
        }

        // The store's own fetch of the same rows.
        intervals::DataQuery q[2];
        for (int i = 0; i < 2; ++i) {
            q[i].kind = 2;
            q[i].id = 1;
            q[i].logicalchan = i + 1;
            q[i].start = kSeedStart;
            q[i].end = kStart + kDays;
        }
        intervals::IntervalDaySet ownSet;
        intervals::RequestedChannelSet ownChannels;
        com::HRESULT read = 0;
        own.Time([&] { read = store.fetcher.fetch_data_query(false, 2, q, &ownSet, &ownChannels, false, nullptr); });
        if (read < 0) {
            state.SkipWithError("the store's own fetch failed");
            break;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["fetch_cpu_s"] = fetch.cpu / n;
    state.counters["calculate_cpu_s"] = calculate.cpu / n;
    state.counters["own_fetch_cpu_s"] = own.cpu / n;
    state.counters["fetch_ratio_cpu"] = fetch.cpu / own.cpu;
    state.counters["fetch_ratio_wall"] = fetch.wall / own.wall;
    state.counters["calculate_wall_s"] = calculate.wall / n;
    c->Close();
    zones.Close();
    s.conn->disconnect();
    std::remove(File().c_str());
}
BENCHMARK(BM_TwoExpressionsOverADecade)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
