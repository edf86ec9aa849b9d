// One channel of ten years of 15-minute data downloaded by the
// metering-database wizard's data side from a SQLite metering database: the
// connection through a data source, the lookups, IRecorder::FetchIntervalDays
// and the copy of 3653 days into one profile. Goal: under 3 s.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/download/ZentraData.h"
#include "app/model/clsLoadshape.h"
#include "app/download/tests/ZentraSchema.h"
#include "app/model/clsSourceZentra.h"
#include "bench/IntervalDataBench.h"
#include "bench/TenYears.h"
#include "dataobjects/entities/tests/ChannelsFixture.h"

namespace {

constexpr const char* Dsn = "KbZentraBench";

// The metering database: customer C1, account A1, recorder R1 (rid 1) with
// its channel 1 in a zone at GMT without daylight time, and its ten years.
struct Database {
    tessor::testing::ChannelsFixture f{testsupport::Backend::Sqlite, {.version = 134}};
    std::string file;
    Database() {
        f.AddCustomerAccount(1, 10, "C1", "A1");
        f.AddRecorder(1, 10, "R1");
        f.AddChannel(1, 1, {.description = "Main"});
        zentratest::AddStoreTables(f.Db(), {2015});
        f.Db().Execute("update chans set firstdata = ?, lastdata = ?",
                       {Variant::Date(intervalbench::kStart + 900 / 86400.0),
                        Variant::Date(intervalbench::kStart + intervalbench::kDays - 900 / 86400.0)});
        file = zentratest::FileOf(f.ConnectString());
        intervalbench::Session s(intervalbench::SqliteConnectString(file));
        intervalbench::CreateIntervalDataTable(s);
        intervalbench::BulkInsertRows(s);
    }
};

void UseDataSource() {
    static const bool done = [] {
        const std::string ini = std::string(std::getenv("KESTRABEL_HOME")) + "/odbc.ini";
        std::ofstream(ini) << "[" << Dsn << "]\nDriver=SQLite3\n";
        setenv("ODBCINI", ini.c_str(), 1);
        return true;
    }();
    (void)done;
}

void BM_ZentraTenYearsOneChannel(benchmark::State& state) {
    bench::UseScratchHome("zentra-download-bench");
    UseDataSource();
    static Database db;
    int64_t samples = 0;
    for (auto _ : state) {
        zentra::Database d;
        zentra::ConnectionSettings c;
        c.DSN = Dsn;
        c.DBMain = c.DBID = db.file;
        if (d.Connect(c, "", "").result != zentra::ConnectResult::Connected) {
            state.SkipWithError("no connection");
            return;
        }
        clsLoadshape profile;
        auto source = std::make_shared<clsSourceZentra>();
        source->RecorderID = "R1";
        std::string errors;
        zentra::DownloadOptions o;
        if (!d.RequestData(profile, *source, 0, 0, o, errors)) {
            state.SkipWithError(errors.c_str());
            return;
        }
        samples = profile.NumPoints(true, true);
        benchmark::DoNotOptimize(profile.Data(samples));
    }
    state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_ZentraTenYearsOneChannel)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
