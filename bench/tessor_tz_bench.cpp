// Local-to-GMT conversions of ten years of 15-minute stamps (350,592 instants)
// through the engine's time-zone cache, against ICU's own conversion of the
// same instants in the same zone.
#include <benchmark/benchmark.h>

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/core/TimeZoneCache.h"
#include "storage/sulkan3.h"
#include "toolkit/runtime/tk.h"

namespace {

// Compares two routes from local stamps to GMT over one list of instants: the engine's cache,
// loaded from a throwaway SQLite database, and ICU called directly. The database's periods are
// themselves taken from ICU, so both routes start from the same zone rules. Stamps are doubles
// counting days with the time as the fraction, while ICU counts milliseconds from 1970, so values
// crossing between them are shifted by kOleEpochDays and scaled by kMsPerDay. Two benchmarks time
// the routes with matching loops; a third runs both on each stamp and counts the disagreements.
constexpr double kOleEpochDays = 25569.0;  // 1970-01-01
constexpr double kMsPerDay = 86400000.0;

// Midnight of the given day as a day number: the time fields are zero, so the result has no
// fraction. 1 January 1970 gives 25569.
double Date(int y, int m, int d) {
    TK_TIMESTAMP_STRUCT ts{static_cast<int16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d), 0, 0, 0, 0};
    double v = 0;
    tk_timestamp_to_date(&ts, &v);
    return v;
}

// 2001-2010 in 15-minute steps: 3652 days x 96.
std::vector<double> Instants() {
    std::vector<double> out;
    const double first = Date(2001, 1, 1), last = Date(2011, 1, 1);
    for (long i = 0;; ++i) {
        // Computed from the index rather than by adding 1/96 repeatedly, since 1/96 has no exact
        // binary form and the rounding error would grow over 350,592 steps.
        const double t = first + i / 96.0;
        // The margin of about 0.09 ms keeps a stamp that rounds to just under the end from
        // slipping in as an extra instant.
        if (t >= last - 1e-9) break;
        out.push_back(t);
    }
    return out;
}

// A SQLite database whose zone 1 is US Eastern from 1990 to 2030, its
// periods taken from ICU's transitions.
struct ZoneDatabase {
    std::string file;
    SL_ENVIRON env;
    std::unique_ptr<SL_CONNECT> conn;

    ZoneDatabase() {
        env.display_errors(0);
        env.display_warnings(0);
        // The process id keeps parallel runs apart; a file left under the same name has to go, or
        // create table would fail and abort the run.
        file = (std::filesystem::temp_directory_path() / ("kb_tz_bench_" + std::to_string(::getpid()) + ".db")).string();
        std::filesystem::remove(file);
        conn = std::make_unique<SL_CONNECT>(&env);
        if (!conn->connect(("Driver=SQLite3;Database=" + file + ";").c_str())) std::abort();
        Run("create table TimeZone (timeid integer primary key, doesdst smallint, tzname varchar(255), "
            "stdoffset integer, dstoffset integer)");
        Run("create table TimeZoneOffset (timeid integer, startgmt timestamp, endgmt timestamp, localoffset integer, "
            "isdst smallint, primary key (timeid, startgmt))");
        Run("insert into TimeZone values (1, 1, 'Eastern', -18000, -14400)");
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone("America/New_York"));
        auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
        // Start and end are taken as GMT midnights: 1 January 1990 is (32874 - 25569) days =
        // 631,152,000,000 ms.
        UDate t = (Date(1990, 1, 1) - kOleEpochDays) * kMsPerDay;
        const UDate end = (Date(2031, 1, 1) - kOleEpochDays) * kMsPerDay;
        // One transaction for all the periods, so SQLite does not commit to disk once per insert.
        Run("begin");
        // The loop below only reports changes after t, so the winter already running on 1 January
        // 1990 needs its own row.
        Period(t, -18000, 0);
        icu::TimeZoneTransition tr;
        // The false asks for a transition strictly after t. With true, the one just stored would
        // come back again and the loop would not end.
        while (basic->getNextTransition(t, false, tr) && tr.getTime() < end) {
            t = tr.getTime();
            const icu::TimeZoneRule* to = tr.getTo();
            // ICU gives milliseconds, the table holds seconds: in summer (-18,000,000 + 3,600,000)
            // / 1000 = -14400, with isdst 1.
            Period(t, (to->getRawOffset() + to->getDSTSavings()) / 1000, to->getDSTSavings() != 0 ? 1 : 0);
        }
        Run("commit");
    }
    ~ZoneDatabase() {
        // The connection is closed before its file is removed.
        conn.reset();
        std::filesystem::remove(file);
    }
    // Stores one period by its GMT start and leaves endgmt null. The spring change of 2001, at
    // 02:00 standard time, becomes '2001-04-01 07:00:00', -14400, 1.
    void Period(UDate ms, int offset, int dst) {
        TK_TIMESTAMP_STRUCT ts{};
        tk_date_to_timestamp(ms / kMsPerDay + kOleEpochDays, &ts);
        char sql[256];
        std::snprintf(sql, sizeof sql,
                      "insert into TimeZoneOffset values (1, '%04d-%02d-%02d %02d:%02d:%02d', null, %d, %d)", ts.year,
                      ts.month, ts.day, ts.hour, ts.minute, ts.second, offset, dst);
        Run(sql);
    }
    // A failed statement ends the process, so no benchmark runs on a half-built zone table.
    void Run(const char* sql) {
        SL_STATEMENT s(conn.get(), 0, 1, 0);
        if (!s.execute_no_fmt(sql)) std::abort();
    }
};

void BM_LocalToGmtThroughTheCache(benchmark::State& state) {
    ZoneDatabase db;
    tessor::TimeZoneCache cache;
    cache.LoadTimeZones(db.conn.get(), 135);
    const std::vector<double> instants = Instants();
    // Stops here if zone 1 did not load, as the timings would then say nothing about conversion.
    if (!cache.HasZone(1)) std::abort();
    for (auto _ : state) {
        double sum = 0;
        for (double local : instants) {
            double gmt = 0;
            cache.LocalToGmt(local, &gmt, -1, 1);
            sum += gmt;
        }
        // Using the sum keeps the compiler from dropping the conversions as dead code.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(instants.size()));
    state.counters["instants"] = static_cast<double>(instants.size());
}
BENCHMARK(BM_LocalToGmtThroughTheCache)->Unit(benchmark::kMillisecond);

void BM_LocalToGmtThroughIcu(benchmark::State& state) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone("America/New_York"));
    auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
    const std::vector<double> instants = Instants();
    for (auto _ : state) {
        double sum = 0;
        for (double local : instants) {
            const UDate ms = (local - kOleEpochDays) * kMsPerDay;
            int32_t raw = 0, dst = 0;
            // Reset for each stamp: ICU calls return at once when handed a status that already
            // holds a failure.
            UErrorCode status = U_ZERO_ERROR;
            // The cache's choice: the standard offset in the skipped and in the repeated hour.
            basic->getOffsetFromLocal(ms, UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_LATTER, raw, dst, status);
            // GMT is local time less both offsets: noon on 1 July is 12:00 + 5 h - 1 h = 16:00.
            sum += (ms - raw - dst) / kMsPerDay + kOleEpochDays;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(instants.size()));
    state.counters["instants"] = static_cast<double>(instants.size());
}
BENCHMARK(BM_LocalToGmtThroughIcu)->Unit(benchmark::kMillisecond);

// How many instants the two convert differently (checked once, not timed): 10,
// 01:00 on each autumn day, which the cache reads as the repeated hour's
// standard pass and ICU as its daylight one.
void BM_CacheAgreesWithIcu(benchmark::State& state) {
    ZoneDatabase db;
    tessor::TimeZoneCache cache;
    cache.LoadTimeZones(db.conn.get(), 135);
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone("America/New_York"));
    auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
    long differ = 0;
    for (auto _ : state) {
        // Starts again on each pass, so the counter reports a single pass however many are run.
        differ = 0;
        for (double local : Instants()) {
            double gmt = 0;
            cache.LocalToGmt(local, &gmt, -1, 1);
            const UDate ms = (local - kOleEpochDays) * kMsPerDay;
            int32_t raw = 0, dst = 0;
            UErrorCode status = U_ZERO_ERROR;
            basic->getOffsetFromLocal(ms, UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_LATTER, raw, dst, status);
            // Half a second absorbs the rounding of the day fractions; choosing the other offset
            // shifts the result by a whole hour.
            if (std::fabs((ms - raw - dst) / kMsPerDay + kOleEpochDays - gmt) > 0.5 / 86400) ++differ;
        }
    }
    state.counters["differing"] = static_cast<double>(differ);
}
BENCHMARK(BM_CacheAgreesWithIcu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
