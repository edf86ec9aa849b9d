// One recorder channel of 10 years of 15-minute intervals (14,610
// intervaldata rows of 24) read end to end as a client reads it: the
// recorder by its id, IRecorder::FetchIntervalDays over the 3,653 local days,
// and every day's values and status codes through IIntervalDay; against one
// platform/dao SELECT of the same rows reading every value and status. Both
// sides are timed in the same run, on a SQLite file (argument 0) or on the
// PostgreSQL test server at KB_PG_SOCKET_DIR (1). Counters: the two times
// (process CPU), days_per_select = days / select (goal: within 2x), and
// driver_share = select / days, the share of the end-to-end read that one
// pass of the driver over the rows costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/BenchClock.h"
#include "bench/IntervalDataBench.h"
#include "dataobjects/entities/Recorders.gen.h"
#include "dataobjects/entities/tests/RecorderDataFixture.h"
#include "dataobjects/intervals/IntervalDays.h"
#include "platform/dao/Dao.h"

namespace {

using intervalbench::kDays;
using intervalbench::kRows;
using intervalbench::kStart;

// The recorder's ten years of local days (the zone keeps standard time after
// 2006): the sum of every value; -1 on a failure.
double Days(tessor::DataEngine* engine) {
    tessor::Recorders* slot = nullptr;
    if (tessor::CreateChild<tessor::Recorders>(engine, &slot, nullptr) != com::S_OK) return -1;
    com::Ptr<tessor::Recorders> recorders = com::Ptr<tessor::Recorders>::Attach(slot);
    com::Ptr<tessor::IRecorder> r;
    if (recorders->get_Item(Variant(std::int32_t(1)), r.Put()) != com::S_OK) return -1;
    com::Ptr<tessor::IIntervalDays> days;
    // Local midnight of 1 January 2015 is 05:00 GMT: the last day ends five hours before the rows.
    if (r->FetchIntervalDays(kStart, kStart + kDays - 2, -99, days.Put()) != com::S_OK) return -1;
    com::Ptr<tessor::IIterator> it;
    if (days->get_NewIterator(it.Put()) != com::S_OK || it->Begin(0) != com::S_OK) return -1;
    Variant values(SafeArray::Create1D(vtDouble, 0, 95)), status(SafeArray::Create1D(vtLong, 0, 95));
    double sum = 0;
    std::int32_t eof = 0, n = 0;
    while (it->get_EOF(&eof) == com::S_OK && !eof) {
        com::IDispatch* d = nullptr;
        if (it->get_Item(&d) != com::S_OK || !d) return -1;
        com::Ptr<tessor::IIntervalDay> day = com::Ptr<com::IDispatch>::Attach(d).As<tessor::IIntervalDay>();
        if (day->GetIntervals(0, &values, &n) != com::S_OK || day->GetStatus(0, &status, &n) != com::S_OK) return -1;
        for (int i = 0; i < 96; ++i) sum += values.RawArray()->At(i).ToDouble();
        it->MoveNext();
    }
    it->End();
    return sum;
}

// The same days' rows with one SELECT: the sum of every value read.
double Select(dao::Database& db) {
    dao::Recordset rs = db.OpenRecordset(
        "select * from intervaldata where rid = 1 and logicalchan = 1 and gmt >= ? and gmt < ? order by gmt",
        {Variant::Date(kStart), Variant::Date(kStart + kDays)});
    double sum = 0;
    std::int64_t codes = 0;
    for (; !rs.IsEOF(); rs.MoveNext())
        for (int i = 0; i < 24; ++i) {
            sum += rs.Field(5 + 2 * i).ToDouble();
            codes += rs.Field(6 + 2 * i).ToInt32();
        }
    return codes == 0 ? sum : -1;
}

void BM_RecorderDaysAgainstOneSelect(benchmark::State& state) {
    if (state.range(0) == 1 && testsupport::PgSocketDir().empty()) {
        for (auto _ : state) state.SkipWithError(intervalbench::kNoServer);
        return;
    }
    tessor::testing::RecorderDataFixture f(state.range(0) == 0 ? testsupport::Backend::Sqlite
                                                               : testsupport::Backend::Postgres);
    f.AddCustomerAccount(1, 1, "C1", "A1");
    f.AddRecorder(1, 1, "R1");
    f.AddStoredChannel(1, 1, {.uom = 1, .ilen = 900});
    {
        intervalbench::Session s(f.ConnectString());
        intervalbench::CreateIntervalDataTable(s);
        intervalbench::BulkInsertRows(s);
        s.conn->disconnect();
    }
    auto engine = f.Engine();
    dao::Database db(f.ConnectString());
    // Days from 05:00 GMT on: intervals 20 to 20 + 96 (kDays - 1) of the rows.
    const double first = 20, count = 96.0 * (kDays - 1);
    const double expectedDays = (first + (first + count - 1)) * count / 2 * 0.25;
    const double expectedSelect = (static_cast<double>(kRows) * 24 - 1) * kRows * 24 / 2 * 0.25;
    bench::Clock days, select;
    for (auto _ : state) {
        double a = 0, b = 0;
        days.Time([&] { a = Days(engine.Get()); });
        select.Time([&] { b = Select(db); });
        if (a != expectedDays || b != expectedSelect) state.SkipWithError("the sums differ from the seeded values");
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["days_cpu_s"] = days.cpu / iterations;
    state.counters["select_cpu_s"] = select.cpu / iterations;
    state.counters["days_per_select"] = days.cpu / select.cpu;
    state.counters["days_per_select_wall"] = days.wall / select.wall;
    state.counters["driver_share"] = select.cpu / days.cpu;
    state.SetItemsProcessed(state.iterations() * kRows * 24);
}
BENCHMARK(BM_RecorderDaysAgainstOneSelect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
