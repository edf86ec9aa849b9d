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
        f.Db().Execute("insert into configuration (name, majid, minid, cvalue) values ('dst', 0, 0, 'No')");
        f.Db().Execute("insert into DAYLIGHTSAVINGS (timechgid, year, localoffset, doesdst, springdate, falldate, "
                       "tzname) values (9, 2015, 0, 0, '2015-03-08', '2015-11-01', 'Plain')");
        f.Db().Execute("update Recorder set timeid = 9");
        f.Db().Execute("create table recorderchan (rid integer, logicalchan integer, physicalchan integer, uom "
                       "integer, pulsemult float, pulseoffset float, datastart timestamp, dataend timestamp, active "
                       "integer, intervallength integer, metermult float, billset integer, meterid varchar(20), "
                       "numdials integer, flow char(1), description varchar(40), is_virtual integer, eff_start "
                       "timestamp, eff_end timestamp, commodity char(1), chantypeid integer, onthefly integer)");
        f.Db().Execute("insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, "
                       "active, intervallength, metermult, is_virtual, chantypeid, onthefly) values (1, 1, 1, 1, 1.0, "
                       "0, 1, 900, 1.0, 0, 1, 0)");
        f.Db().Execute("update chans set firstdata = ?, lastdata = ?",
                       {Variant::Date(intervalbench::kStart + 900 / 86400.0),
                        Variant::Date(intervalbench::kStart + intervalbench::kDays - 900 / 86400.0)});
        const std::string connect = f.ConnectString();
        const size_t at = connect.find("Database=");
        file = connect.substr(at + 9, connect.find(';', at) - at - 9);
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
