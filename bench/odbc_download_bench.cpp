// The ODBC download wizard's requests of a channel (its information row, then
// its interval rows into a new profile) against reading the same rows with
// the plain C ODBC loop (bench/PlainOdbc.h), in one run: 1 and 16 channels of two years
// of 15-minute rows (70,176 a channel, stamped in local clock time with
// daylight saving, so each autumn's repeated hour comes twice), on SQLite and
// on PostgreSQL, both read on the driver's default forward-only cursor.
// Goal: the request within 2x of the direct read.
//
// Arguments: back end (0 SQLite; 1 PostgreSQL at KB_PG_SOCKET_DIR, see
// scripts/pg-test-server), channels. Run with TZ set to a zone with daylight
// saving (TZ=America/New_York) to time the repeated hour's handling.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "app/core/modTimeZone.h"
#include "app/download/OdbcConnection.h"
#include "app/download/OdbcRequests.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceODBC.h"
#include "bench/BenchClock.h"
#include "bench/OdbcBenchDatabase.h"
#include "bench/PlainOdbc.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestDatabases.h"

namespace {

using bench::Clock;

using namespace odbcbench;

// One database a back end for every case of the run.
testsupport::FreshDatabase* Database(int backend) {
    static std::map<int, std::unique_ptr<testsupport::FreshDatabase>> made;
    auto& fresh = made[backend];
    if (!fresh) fresh = MakeDatabase(backend);
    return fresh.get();
}

void BM_RequestDataVsDirect(benchmark::State& state) {
    const int backend = static_cast<int>(state.range(0)), channels = static_cast<int>(state.range(1));
    testsupport::FreshDatabase* fresh = nullptr;
    try {
        fresh = Database(backend);
    } catch (const std::exception&) {
        state.SkipWithError("no database (PostgreSQL: run scripts/pg-test-server and set KB_PG_SOCKET_DIR)");
        return;
    }
    const std::string cs = fresh->ConnectString();
    odbcdl::OdbcConnection conn({"bench", "bench", false},
                                [cs](const std::string&) { return std::make_unique<dao::Database>(cs); });
    odbcdl::Failure failure;
    if (!conn.Open("", "", failure) || !conn.LoadFieldCatalogue(failure)) {
        state.SkipWithError(failure.message.c_str());
        return;
    }
    plainodbc::Connection direct(cs);
    const std::vector<plainodbc::Column> columns{{"timestamp", plainodbc::Kind::Timestamp},
                                                 {"value", plainodbc::Kind::Double},
                                                 {"flag", plainodbc::Kind::Integer},
                                                 {"modified", plainodbc::Kind::Timestamp}};
    const double to = std::floor(First() + Rows / 96.0) - 1;
    Clock request, read, firstRequest, firstRead;
    double sum = 0;
    bool first = true;
    for (auto _ : state) {
        request.Time([&] {
            const std::string failed = RequestChannels(conn, channels);
            if (!failed.empty()) state.SkipWithError(failed.c_str());
        });
        // Notes (the repeated hour's two passes that only the server's order
        // tells apart) are no failure; a request that fails answers false above.
        read.Time([&] {
            for (int c = FirstChannel; c < FirstChannel + channels; ++c) {
                const plainodbc::Totals t = plainodbc::Read(direct, odbcdl::IntervalSQL(1, c, First(), to + 1), columns);
                sum += t.sum;
                if (t.rows != Rows) state.SkipWithError("rows missing");
            }
        });
        if (first) {
            firstRequest = request;
            firstRead = read;
            first = false;
        }
    }
    benchmark::DoNotOptimize(sum);
    const double n = static_cast<double>(state.iterations());
    state.counters["request_ms"] = request.wall / n * 1000.0;
    state.counters["direct_ms"] = read.wall / n * 1000.0;
    state.counters["request_cpu_ms"] = request.cpu / n * 1000.0;
    state.counters["direct_cpu_ms"] = read.cpu / n * 1000.0;
    state.counters["ratio"] = request.wall / read.wall;
    state.counters["rows"] = static_cast<double>(Rows) * channels;
    // The iterations after the first (the process's first request, its driver cold).
    const double steady = n - 1;
    if (steady > 0) {
        state.counters["request_steady_ms"] = (request.wall - firstRequest.wall) / steady * 1000.0;
        state.counters["request_steady_cpu_ms"] = (request.cpu - firstRequest.cpu) / steady * 1000.0;
        state.counters["direct_steady_ms"] = (read.wall - firstRead.wall) / steady * 1000.0;
    }
}

BENCHMARK(BM_RequestDataVsDirect)
    ->ArgsProduct({{0, 1}, {1, MaxChannels}})
    ->ArgNames({"backend", "channels"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
