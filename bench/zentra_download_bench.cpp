// The metering-database wizard's download (its data side: connection through
// a data source, the lookups, the recorder's interval days and the copy into
// profiles) of two years of 15-minute data from a SQLite metering database,
// timed in the same run as the plain C ODBC loop (bench/PlainOdbc.h) over the
// same channels' rows.
// Args: the number of channels (1, or 16 = 4 recorders of 4 channels) and the
// back end (0 SQLite, 1 the PostgreSQL test cluster named by KB_PG_SOCKET_DIR,
// as scripts/pg-test-server starts it; skipped without it). A second row
// downloads a virtual channel (R1's channel 5 = 1 + 2) against a plain read of
// its two inputs' rows; a third the same over a meter change, with the
// calculate option on: R5 held R1's meter socket until 2016, so the inputs
// are R1's and R5's channels 1 and 2 (a combined cut), read against their rows.
// Timed as the user meets it: the last step of the wizard (its login and the
// customer's tree are the pages before, timed apart as "login_and_tree").
// Goal: download / plain read within 3 (the counters "ratio_cpu" and "ratio_wall"),
// the store reading each recorder's channels over the range with a select a
// batch of channel ranges (the counter "download_statements").
// A last row downloads the 16 channels over ten years for the download's
// peak resident memory alone (see BM_ZentraTenYearsPeakMemory).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/download/ZentraData.h"
#include "app/download/tests/ZentraSchema.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceZentra.h"
#include "bench/BenchClock.h"
#include "platform/testing/DelayRelay.h"
#include "bench/IntervalDataBench.h"
#include "bench/PlainOdbc.h"
#include "bench/TenYears.h"
#include "bench/ZentraBenchDatabase.h"
#include "dataobjects/entities/tests/ChannelsFixture.h"
#include "dataobjects/intervals/IntervalDaysInterface.h"
#include "platform/dao/Dao.h"

namespace {

constexpr const char* Dsn = "KbZentraBench";
constexpr const char* PgDsn = "KbZentraBenchPg";
using namespace zentrabench;

bool ConnectAndBrowse(zentra::Database& d, const std::string& file, bool pg) {
    return zentrabench::ConnectAndBrowse(d, file, pg ? PgDsn : Dsn, pg);
}

// The process's delaying relay to the PostgreSQL test cluster (null without
// one), made before the data sources are written: the driver manager keeps
// the data sources it read, so the relay's port is written into them once,
// as the data source RelayDsn.
constexpr const char* RelayDsn = "KbZentraBenchRelay";
std::unique_ptr<testsupport::DelayRelay>& ProcessRelay() {
    static std::unique_ptr<testsupport::DelayRelay> relay;
    return relay;
}

void UseDataSource() {
    static const bool done = [] {
        const std::string ini = std::string(std::getenv("KESTRABEL_HOME")) + "/odbc.ini";
        std::ofstream out(ini);
        out << "[" << Dsn << "]\nDriver=SQLite3\n[" << PgDsn << "]\nDriver=PostgreSQL Unicode\nServername="
            << testsupport::PgSocketDir() << "\nPort=5432\nUseDeclareFetch=0\n";
        if (!testsupport::PgSocketDir().empty()) {
            ProcessRelay() = std::make_unique<testsupport::DelayRelay>(testsupport::PgSocketDir() + "/.s.PGSQL.5432",
                                                                 std::chrono::milliseconds(0));
            out << "[" << RelayDsn << "]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort="
                << ProcessRelay()->port() << "\nUseDeclareFetch=0\n";
        }
        setenv("ODBCINI", ini.c_str(), 1);
        return true;
    }();
    (void)done;
}


// The same channels' rows read by the plain loop, a select a channel: the values read.
int64_t PlainRead(plainodbc::Connection& db, const ChannelList& channels) {
    static const auto columns = plainodbc::IntervalDataColumns();
    int64_t values = 0;
    for (const auto& [r, ch] : channels)
        values += plainodbc::Read(db, "select * from intervaldata where rid = " + std::to_string(r) +
                                          " and logicalchan = " + std::to_string(ch) + " order by gmt",
                                  columns)
                      .values;
    return values;
}

// The database of a kind on a back end, made once; null, the benchmark
// skipped, where there is no PostgreSQL cluster to make it on.
Database* MadeDatabase(benchmark::State& state, bool pg, bool meterChange, int years = 2, int singleMeters = 0) {
    bench::UseScratchHome("zentra-download-bench");
    UseDataSource();
    if (pg && testsupport::PgSocketDir().empty()) {
        state.SkipWithError("no PostgreSQL test cluster (KB_PG_SOCKET_DIR)");
        return nullptr;
    }
    static std::map<std::tuple<bool, bool, int, int>, std::unique_ptr<Database>> made;
    std::unique_ptr<Database>& kept = made[{meterChange, pg, years, singleMeters}];
    if (!kept)
        kept = std::make_unique<Database>(pg ? testsupport::Backend::Postgres : testsupport::Backend::Sqlite,
                                          meterChange, years, singleMeters);
    return kept.get();
}

// The download of some channels timed against a plain read of the rows they
// come from, on the back end the argument at `backend` names.
void DownloadAgainstPlainRead(benchmark::State& state, const ChannelList& downloaded,
                              const ChannelList& readChannels, int backend, bool meterChange = false) {
    const bool pg = state.range(backend) == 1;
    Database* made = MadeDatabase(state, pg, meterChange);
    if (!made) return;
    Database& db = *made;
    plainodbc::Connection plain(db.f.ConnectString());
    bench::Clock browse, download, read;
    int64_t samples = 0, values = 0;
    long long held = 0, fetched = 0, statements = 0, connections = 0;
    int64_t dayIntervals = 0, plans = 0;
    // The first iteration (the process's first download, its driver and
    // caches cold) apart from the ones after it.
    bench::Clock firstDownload, firstRead;
    bool first = true;
    for (auto _ : state) {
        {
            zentra::Database d;
            bool connected = false;
            browse.Time([&] { connected = ConnectAndBrowse(d, db.file, pg); });
            if (!connected) {
                state.SkipWithError("the login or the customer tree failed");
                return;
            }
            dao::ResetRowCounts();
            intervals::ResetDayIntervalCounts();
            intervals::ResetPlanningReads();
            download.Time([&] { samples = Download(d, downloaded); });
        }
        held = std::max(held, dao::PeakRowsHeld());
        dayIntervals = std::max(dayIntervals, intervals::PeakDayIntervalsHeld());
        plans = intervals::PlanningReads();
        fetched = dao::RowsFetched();
        statements = dao::StatementsRun();
        connections = dao::ConnectionsOpened();
        read.Time([&] { values = PlainRead(plain, readChannels); });
        if (first) {
            firstDownload = download;
            firstRead = read;
            first = false;
        }
        if (samples < 0) {
            state.SkipWithError("the download failed");
            return;
        }
    }
    state.counters["samples"] = static_cast<double>(samples);
    state.counters["rows_values"] = static_cast<double>(values);
    // What the download held of the rows at once, and how many it read (the
    // channels' rows are four a day each, plus the lookups').
    state.counters["download_peak_rows_held"] = static_cast<double>(held);
    state.counters["download_rows_fetched"] = static_cast<double>(fetched);
    // The intervals its recorder's days held at once besides the profiles
    // (the range of a recorder's channels), the statements it ran through the
    // database layer, and the channel selects its planning ran (one a
    // recorder, whatever the range).
    state.counters["download_peak_day_intervals_held"] = static_cast<double>(dayIntervals);
    state.counters["download_statements"] = static_cast<double>(statements);
    // The database layer's logins in the last step (the login check's
    // connection, made on the first page, is taken by the engine's interval
    // reads; the storage library's was made by the pages before).
    state.counters["download_connections"] = static_cast<double>(connections);
    state.counters["download_planning_reads"] = static_cast<double>(plans);
    // The pages before the last, a new login each iteration (not in the ratios).
    bench::Seconds(state, "login_and_tree", browse, true);
    bench::Seconds(state, "download", download, true);
    bench::Seconds(state, "read", read, true);
    bench::Ratios(state, "", download, read);
    bench::FirstAndSteady(state, firstDownload, firstRead, download, read);
}

void BM_ZentraTwoYearsAgainstPlainRead(benchmark::State& state) {
    const ChannelList channels = Channels(static_cast<int>(state.range(0)));
    DownloadAgainstPlainRead(state, channels, channels, 1);
}
BENCHMARK(BM_ZentraTwoYearsAgainstPlainRead)->ArgsProduct({{1, 16}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);

// The virtual channel's download reads its two inputs' rows, once, and is
// calculated a day at a time.
void BM_ZentraVirtualChannelAgainstPlainRead(benchmark::State& state) {
    DownloadAgainstPlainRead(state, {{1, kVirtual}}, {{1, 1}, {1, 2}}, 0);
}
BENCHMARK(BM_ZentraVirtualChannelAgainstPlainRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Over the meter change the inputs are both recorders' channels, each read
// once, the calculation walked a day at a time as without the socket.
void BM_ZentraVirtualChannelOverAMeterChange(benchmark::State& state) {
    DownloadAgainstPlainRead(state, {{1, kVirtual}}, {{1, 1}, {1, 2}, {kLeft, 1}, {kLeft, 2}}, 0, true);
}
BENCHMARK(BM_ZentraVirtualChannelOverAMeterChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// A test cluster's connect string with the relay at `port` for its server.
std::string ThroughRelay(std::string connect, int port) {
    const std::string server = "Servername=" + testsupport::PgSocketDir() + ";Port=5432;";
    const size_t at = connect.find(server);
    if (at != std::string::npos)
        connect.replace(at, server.size(), "Servername=127.0.0.1;Port=" + std::to_string(port) + ";");
    return connect;
}

// The download of 1 or 16 channels, or of 100 meters of one channel each (a
// database of their own), as the first argument says, on PostgreSQL through a
// relay that adds the second argument's milliseconds each way to every
// answer and question, as a metering server across a network would, against
// the plain loop's read of the same rows through the same relay. Counters:
// the download's and the read's wall seconds and ratio ("ratio_wall"; the
// process's CPU is the relay's too, so no CPU ratio), and the statements and
// round trips each sent to the server ("download_statements_sent",
// "download_round_trips", "read_statements_sent", "read_round_trips"). With
// KB_RELAY_KINDS set, the download's statements by kind go to stderr.
void BM_ZentraThroughADelayingRelay(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool meters = n > kRecorders * kChannels;
    const ChannelList channels = meters ? Meters(n) : Channels(n);
    Database* made = MadeDatabase(state, true, false, 2, meters ? n : 0);
    if (!made) return;
    testsupport::DelayRelay& relay = *ProcessRelay();
    relay.set_delay(std::chrono::milliseconds(state.range(1)));
    plainodbc::Connection plain(ThroughRelay(made->f.ConnectString(), relay.port()));
    bench::Clock download, read;
    int64_t samples = 0;
    testsupport::DelayRelay::Tally downloadSent, readSent;
    for (auto _ : state) {
        {
            zentra::Database d;
            zentra::ConnectionSettings c;
            c.DSN = RelayDsn;
            c.DBMain = c.DBID = made->file;
            if (d.Connect(c, "postgres", "").result != zentra::ConnectResult::Connected) {
                state.SkipWithError("no login through the relay");
                return;
            }
            std::string failure;
            for (const auto& customer : d.Customers()) d.CustomerTree(customer.first, failure);
            relay.Take();
            download.Time([&] { samples = Download(d, channels); });
            downloadSent = relay.Take();
        }
        relay.Take();
        read.Time([&] { PlainRead(plain, channels); });
        readSent = relay.Take();
        if (samples < 0) {
            state.SkipWithError("the download failed");
            return;
        }
    }
    state.counters["samples"] = static_cast<double>(samples);
    state.counters["download_statements_sent"] = static_cast<double>(downloadSent.statements);
    state.counters["download_round_trips"] = static_cast<double>(downloadSent.roundTrips);
    state.counters["read_statements_sent"] = static_cast<double>(readSent.statements);
    state.counters["read_round_trips"] = static_cast<double>(readSent.roundTrips);
    bench::Seconds(state, "download", download, true);
    bench::Seconds(state, "read", read, true);
    state.counters["ratio_wall"] = download.wall / read.wall;
    if (std::getenv("KB_RELAY_KINDS"))
        for (const auto& [kind, n] : downloadSent.kinds) std::fprintf(stderr, "%4ld  %s\n", n, kind.c_str());
}
BENCHMARK(BM_ZentraThroughADelayingRelay)
    ->ArgsProduct({{1, 16, 100}, {0, 5, 20}})
    ->ArgNames({"channels", "delay_ms"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The process's resident memory now and its peak (VmRSS, VmHWM), in MB.
struct Resident {
    double now = 0, peak = 0;
};
Resident ReadResident() {
    Resident r;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) r.now = std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        if (line.rfind("VmHWM:", 0) == 0) r.peak = std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return r;
}

// Starts the process's peak (VmHWM) anew from what it holds now; false where
// the kernel refuses.
bool ResetPeakResident() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool done = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return done;
}

// The 16 channels over ten years (2015 to 2025, 350,592 samples a channel):
// what the download alone holds at its peak. The process holds the
// fixture's data besides, so just before the download the heap it freed is
// handed back (malloc_trim) and the peak started anew: "download_peak_rss_mb"
// is the process's peak during the download, "download_peak_rss_growth_mb"
// that less what was resident before it ("resident_before_download_mb").
// Where the kernel refuses the new start, the counters are named
// "process_peak_rss_mb" and "process_peak_rss_growth_mb": the peak since the
// process began, the fixture's build in it. The most of the iterations.
void BM_ZentraTenYearsPeakMemory(benchmark::State& state) {
    const bool pg = state.range(0) == 1;
    const Database* kept = MadeDatabase(state, pg, false, 10);
    if (!kept) return;
    const ChannelList channels = Channels(kRecorders * kChannels);
    bench::Clock download;
    int64_t samples = 0;
    double peak = 0, growth = 0, before = 0;
    bool reset = true;
    for (auto _ : state) {
        zentra::Database d;
        if (!ConnectAndBrowse(d, kept->file, pg)) {
            state.SkipWithError("the login or the customer tree failed");
            return;
        }
        malloc_trim(0);
        reset = ResetPeakResident() && reset;
        const Resident start = ReadResident();
        download.Time([&] { samples = Download(d, channels); });
        const Resident end = ReadResident();
        if (samples < 0) {
            state.SkipWithError("the download failed");
            return;
        }
        peak = std::max(peak, end.peak);
        growth = std::max(growth, end.peak - start.now);
        before = std::max(before, start.now);
    }
    const std::string name = reset ? "download_peak_rss" : "process_peak_rss";
    state.counters["samples"] = static_cast<double>(samples);
    state.counters[name + "_mb"] = peak;
    state.counters[name + "_growth_mb"] = growth;
    state.counters["resident_before_download_mb"] = before;
    bench::Seconds(state, "download", download, true);
}
BENCHMARK(BM_ZentraTenYearsPeakMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
