// The last channel of a 64-channel recorder by position (IChannels::get_Item(63)),
// with the interval length in the channel table and in the recorder table, on
// SQLite and, when KB_PG_SOCKET_DIR names a running scripts/pg-test-server,
// PostgreSQL. Reports the time per item and the statements each sends, the
// storage library's probes counted apart (goals: 2 statements, 3 with the
// length in the recorder table).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "dataobjects/entities/Recorders.gen.h"
#include "dataobjects/entities/tests/ChannelsFixture.h"
#include "storage/sulkan3.h"

namespace {

using testsupport::Backend;

void BM_LastOfSixtyFourChannels(benchmark::State& state) {
    const auto backend = static_cast<Backend>(state.range(0));
    const bool inRecorders = state.range(1) != 0;
    if (backend == Backend::Postgres && !std::getenv("KB_PG_SOCKET_DIR")) {
        state.SkipWithError("no PostgreSQL test server (KB_PG_SOCKET_DIR)");
        return;
    }
    tessor::testing::ChannelsFixture f(backend, {.lengthInRecorderTable = inRecorders});
    f.AddCustomerAccount(1, 10, "C1", "A10");
    f.AddRecorder(100, 10, "R100");
    f.Db().BeginTrans();
    for (std::int32_t i = 1; i <= 64; ++i) f.AddChannel(100, i, {.physical = i});
    f.Db().CommitTrans();
    auto engine = f.Engine();
    tessor::Recorders* slot = nullptr;
    tessor::CreateChild<tessor::Recorders>(engine.Get(), &slot, nullptr);
    com::Ptr<tessor::Recorders> recorders = com::Ptr<tessor::Recorders>::Attach(slot);
    com::Ptr<tessor::IRecorder> r;
    com::Ptr<tessor::IChannels> channels;
    com::Ptr<tessor::IChannel> c;
    if (recorders->get_Item(Variant(std::int32_t(100)), r.Put()) != com::S_OK ||
        r->get_Channels(channels.Put()) != com::S_OK ||
        channels->get_Item(Variant(std::int32_t(0)), c.Put()) != com::S_OK) {
        state.SkipWithError("the recorder's channels cannot be read");
        return;
    }
    const SL_STATEMENT_COUNTS before = sl_statement_counts();
    for (auto _ : state) {
        if (channels->get_Item(Variant(std::int32_t(63)), c.Put()) != com::S_OK) {
            state.SkipWithError("get_Item(63) failed");
            return;
        }
        benchmark::DoNotOptimize(c.Get());
    }
    const SL_STATEMENT_COUNTS after = sl_statement_counts();
    const double n = static_cast<double>(state.iterations());
    const double probes = static_cast<double>(after.probes - before.probes);
    state.counters["statements"] = (static_cast<double>(after.executed - before.executed) - probes) / n;
    state.counters["probes"] = probes / n;
}
BENCHMARK(BM_LastOfSixtyFourChannels)
    ->ArgNames({"postgres", "recorder_table"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
