// The database layer's whole-table read of intervaldata (two years of
// 15-minute rows, 2,924 rows of 24 intervals a channel) against the plain
// C ODBC loop over the same rows (bench/PlainOdbc.h), timed in the same run:
// every value of every row read, all sides exact. The counters give dao
// time / plain time (process CPU and wall clock), for a record set that holds
// the rows ("ratio") and for a cursor that reads them forward, as the
// interval-data store does ("forward_ratio"). Arguments: the back end
// (0 SQLite; 1 PostgreSQL at KB_PG_SOCKET_DIR, see scripts/pg-test-server)
// and the channels (1 or 16). Goal: within 1.5x.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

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

// The layer's read: every field of every row, from a record set that holds
// them all or from a cursor that reads them forward (as the store does);
// numbers as read, anything else through its Variant.
template <class Rows>
plainodbc::Totals ReadAll(Rows& rs) {
    plainodbc::Totals t;
    const int n = rs.FieldCount();
    std::vector<char> date(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) date[static_cast<size_t>(c)] = rs.FieldName(c) == "gmt" || rs.FieldName(c) == "localtime";
    for (; !rs.IsEOF(); rs.MoveNext()) {
        for (int c = 0; c < n; ++c) {
            double d = 0;
            if (rs.Number(c, d)) {
                ++t.values;
                t.sum += date[static_cast<size_t>(c)] ? oledate::Day(d) : d;
                continue;
            }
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
    bench::Clock layer, forward, loop;
    for (auto _ : state) {
        plainodbc::Totals a, f, b;
        forward.Time([&] {
            dao::ForwardCursor rs = db.OpenForward(sql);
            f = ReadAll(rs);
        });
        layer.Time([&] {
            dao::Recordset rs = db.OpenRecordset(sql);
            a = ReadAll(rs);
        });
        loop.Time([&] { b = plainodbc::Read(plain, sql, columns); });
        for (const plainodbc::Totals* t : {&a, &f})
            if (t->rows != int64_t{kRowsPerChannel} * channels || t->rows != b.rows || t->values != b.values ||
                t->sum != b.sum)
                state.SkipWithError("the reads differ");
    }
    bench::Seconds(state, "dao", layer);
    bench::Seconds(state, "forward", forward);
    bench::Seconds(state, "plain", loop);
    bench::Ratios(state, "", layer, loop);
    bench::Ratios(state, "forward_", forward, loop);
    state.SetItemsProcessed(state.iterations() * int64_t{kRowsPerChannel} * channels);
}
BENCHMARK(BM_DaoReadAgainstPlainLoop)
    ->ArgsProduct({{0, 1}, {1, 16}})
    ->ArgNames({"backend", "channels"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
