// The database layer's whole-table read of intervaldata (two years of
// 15-minute rows, 2,924 rows of 24 intervals a channel) against the plain
// C ODBC loop over the same rows (bench/PlainOdbc.h), timed in the same run:
// every value of every row read, both sides exact. The counters give dao
// time / plain time (process CPU and wall clock). Arguments: the back end
// (0 SQLite; 1 PostgreSQL at KB_PG_SOCKET_DIR, see scripts/pg-test-server)
// and the channels (1 or 16). Goal: within 1.5x.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "bench/BenchClock.h"
#include "bench/IntervalDataBench.h"
#include "bench/PlainOdbc.h"
#include "platform/dao/Dao.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestDatabases.h"

namespace {

constexpr int kYearDays = 731;
constexpr int kRowsPerChannel = kYearDays * 4;

struct Made {
    std::unique_ptr<testsupport::FreshDatabase> fresh;
    int channels = 0;
};

// One database a back end, holding the rows of `channels` channels.
testsupport::FreshDatabase* Database(int backend, int channels) {
    static std::map<int, Made> made;
    Made& m = made[backend];
    if (!m.fresh) {
        m.fresh = std::make_unique<testsupport::FreshDatabase>(
            backend == 0 ? testsupport::Backend::Sqlite : testsupport::Backend::Postgres, "kbdaoread");
        intervalbench::Session s(m.fresh->ConnectString());
        intervalbench::CreateIntervalDataTable(s);
    }
    if (m.channels != channels) {
        intervalbench::Session s(m.fresh->ConnectString());
        s.Run("delete from intervaldata");
        for (int c = 1; c <= channels; ++c) intervalbench::BulkInsertRows(s, c, intervalbench::kStart, kRowsPerChannel);
        m.channels = channels;
    }
    return m.fresh.get();
}

// The layer's read: every field of every row.
plainodbc::Totals DaoRead(dao::Database& db, const std::string& sql) {
    plainodbc::Totals t;
    dao::Recordset rs = db.OpenRecordset(sql);
    const int n = rs.FieldCount();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        for (int c = 0; c < n; ++c) {
            const Variant& v = rs.Field(c);
            if (v.IsNull()) continue;
            ++t.values;
            t.sum += v.Type() == vtDate ? oledate::Day(v.ToDate()) : v.ToDouble();
        }
        ++t.rows;
    }
    return t;
}

void BM_DaoReadAgainstPlainLoop(benchmark::State& state) {
    const int backend = static_cast<int>(state.range(0)), channels = static_cast<int>(state.range(1));
    testsupport::FreshDatabase* fresh = nullptr;
    try {
        fresh = Database(backend, channels);
    } catch (const std::exception&) {
        state.SkipWithError(intervalbench::kNoServer);
        return;
    }
    dao::Database db(fresh->ConnectString());
    plainodbc::Connection plain(fresh->ConnectString());
    const std::string sql = "select * from intervaldata";
    const auto columns = plainodbc::IntervalDataColumns();
    bench::Clock layer, loop;
    for (auto _ : state) {
        plainodbc::Totals a, b;
        layer.Time([&] { a = DaoRead(db, sql); });
        loop.Time([&] { b = plainodbc::Read(plain, sql, columns); });
        if (a.rows != int64_t{kRowsPerChannel} * channels || a.rows != b.rows || a.values != b.values ||
            a.sum != b.sum)
            state.SkipWithError("the two reads differ");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["dao_cpu_s"] = layer.cpu / n;
    state.counters["plain_cpu_s"] = loop.cpu / n;
    state.counters["ratio_cpu"] = layer.cpu / loop.cpu;
    state.counters["ratio_wall"] = layer.wall / loop.wall;
    state.SetItemsProcessed(state.iterations() * int64_t{kRowsPerChannel} * channels);
}
BENCHMARK(BM_DaoReadAgainstPlainLoop)
    ->ArgsProduct({{0, 1}, {1, 16}})
    ->ArgNames({"backend", "channels"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
