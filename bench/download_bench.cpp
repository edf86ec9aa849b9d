// The web download replies parsed into profiles: ten years of 15-minute values
// (350,592) as a MeterSmart data reply (a line of 96 pairs a day) and as an
// Energy1st readings reply (a record a reading), the same values as the CMEP
// import of io_bench (BM_CmepImportTenYears), which is the yardstick.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/core/modTimeZone.h"
#include "app/download/Energy1stReplies.h"
#include "app/download/MeterSmartReplies.h"
#include "app/model/clsLoadshape.h"
#include "bench/TenYears.h"
#include "platform/oleaut/OleDate.h"

namespace {

// Two reply texts are built once from valueOf, outside the timed loops, and each iteration parses
// one and stores it into a new profile. MeterSmart goes from ParseData straight to StoreData,
// whereas Energy1st readings pass through Admit before StoreReadings. The last benchmark takes the
// same Energy1st path with readings that run backwards in time, at two reply sizes.
constexpr long kValues = bench::kTenYearSamples;

// The remainders apply from left to right: first the quarter hour of the day, then its place in a
// cycle of 13. Value 100 gives 4, then 4, so 10.5; the pattern restarts at midnight.
double valueOf(long i) { return 10 + static_cast<double>(i % 96 % 13) * 0.125; }

const std::string& MeterSmartReply() {
    static const std::string reply = [] {
        std::string r = "Date|Values\r\n";
        double day = oledate::DateSerial(2000, 1, 1);
        char buf[64];
        // The loop header advances only the day; the inner loop advances i, by 96 a line. That
        // makes 350,592 / 96 = 3,652 lines, the last for 30 December 2009.
        for (long i = 0; i < kValues; day += 1) {
            std::snprintf(buf, sizeof buf, "%02d/%02d/%04d 00:00", oledate::Month(day), oledate::Day(day),
                          oledate::Year(day));
            r += buf;
            for (int k = 0; k < 96; ++k, ++i) {
                // A line starts 01/01/2000 00:00|10.000,0|10.125,0: only the day is stamped, and a
                // value's time follows from its position.
                std::snprintf(buf, sizeof buf, "|%.3f,0", valueOf(i));
                r += buf;
            }
            r += "\r\n";
        }
        return r;
    }();
    return reply;
}

const std::string& Energy1stReply() {
    static const std::string reply = [] {
        std::string r = "readings";
        const double start = oledate::DateSerial(2000, 1, 1);
        char buf[96];
        for (long i = 0; i < kValues; ++i) {
            // Readings are stamped at the end of their quarter hour: i = 0 gives 00:15 on 1
            // January, and i = 95 gives 00:00 on 2 January.
            oledate::Parts p = oledate::Split(start + static_cast<double>(i + 1) * 900 / 86400.0);
            std::snprintf(buf, sizeof buf, "\n<br>%02d/%02d/%04d %02d:%02d:%02d;%.3f;0", p.month, p.day, p.year,
                          p.hour, p.minute, p.second, valueOf(i));
            r += buf;
        }
        return r + "\n<br>";
    }();
    return reply;
}

std::shared_ptr<clsLoadshape> NewProfile() {
    auto p = std::make_shared<clsLoadshape>();
    // Loaded on the first call and shared by all later profiles, so at most one iteration pays for
    // it.
    static const clsTimeZoneRef zone = modTimeZone::LoadTimeZone("Pacific Standard Time");
    p->TimeZone(zone);
    p->SampleRate(900);
    // 00:15, the end of the first quarter hour, 900 of the day's 86,400 seconds after midnight.
    p->StartTime(oledate::DateSerial(2000, 1, 1) + 900 / 86400.0);
    return p;
}

void BM_MeterSmartDataTenYears(benchmark::State& state) {
    bench::UseScratchHome("download-bench");
    const std::string& reply = MeterSmartReply();
    const double start = oledate::DateSerial(2000, 1, 1), stop = oledate::DateSerial(2009, 12, 31);
    for (auto _ : state) {
        auto p = NewProfile();
        long refused = metersmart::StoreData(*p, metersmart::ParseData(reply), start, stop);
        // No value may be refused, but the profile may come out up to 8 points, or two hours,
        // short of the values sent.
        if (refused != 0 || p->NumPoints() < kValues - 8) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(p->NumPoints());
    }
    state.counters["values"] = kValues;
    state.counters["bytes"] = static_cast<double>(reply.size());
}
BENCHMARK(BM_MeterSmartDataTenYears)->Unit(benchmark::kMillisecond);

void BM_Energy1stReadingsTenYears(benchmark::State& state) {
    bench::UseScratchHome("download-bench");
    const std::string& reply = Energy1stReply();
    // A fixed date keeps the result independent of the day of the run; it lies after the last
    // reading, 00:00 on 31 December 2009.
    const double today = oledate::DateSerial(2021, 6, 15);
    for (auto _ : state) {
        std::vector<energy1st::Reading> readings = energy1st::ParseReadings(reply);
        long refused = energy1st::Admit(readings, today);
        auto p = NewProfile();
        // Replaces the start set by NewProfile with the time of the first reading, which requires
        // at least one reading to be left after Admit.
        p->StartTime(readings.front().time);
        energy1st::StoreReadings(*p, readings);
        if (refused != 0 || p->NumPoints() != kValues) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(p->NumPoints());
    }
    state.counters["values"] = kValues;
    state.counters["bytes"] = static_cast<double>(reply.size());
}
BENCHMARK(BM_Energy1stReadingsTenYears)->Unit(benchmark::kMillisecond);

// A readings reply of one reading at 06/16/2021 23:45, then readings stepping
// back 15 minutes from a first day: 39,998 from 02/01/1991 (about 1 MB) and
// 159,998 from 02/01/1994 (about 4 MB). The profile grows once, so the 4 MB
// reply takes about 4 times the 1 MB one.
std::string DescendingReply(long count, int year) {
    std::string r = "x";
    char buf[96];
    std::snprintf(buf, sizeof buf, "\n<br>06/16/2021 23:45:00;1;0");
    r += buf;
    const double first = oledate::DateSerial(year, 2, 1);
    for (long i = 0; i < count; ++i) {
        // Steps back in whole seconds, so i = 1 from 02/01/1991 gives 01/31/1991 23:45:00. Both
        // sizes reach back into 1989, so the profile spans about 32 years either way and mainly
        // the number of readings differs.
        oledate::Parts p = oledate::Split(oledate::FromLinearSeconds(oledate::ToLinearSeconds(first) - 900.0 * i));
        std::snprintf(buf, sizeof buf, "\n<br>%02d/%02d/%04d %02d:%02d:%02d;%.3f;0", p.month, p.day, p.year, p.hour,
                      p.minute, p.second, valueOf(i));
        r += buf;
    }
    return r;
}

void BM_Energy1stDescendingReadings(benchmark::State& state) {
    bench::UseScratchHome("download-bench");
    // The argument is the approximate size in megabytes: 4 picks the large reply, anything else
    // the small one.
    const bool large = state.range(0) == 4;
    const std::string reply = DescendingReply(large ? 159998 : 39998, large ? 1994 : 1991);
    // The day after the newest reading, 06/16/2021 23:45, so that no reading lies in the future.
    const double today = oledate::DateSerial(2021, 6, 17);
    for (auto _ : state) {
        std::vector<energy1st::Reading> readings = energy1st::ParseReadings(reply);
        energy1st::Admit(readings, today);
        auto p = NewProfile();
        p->StartTime(readings.front().time);
        energy1st::StoreReadings(*p, readings);
        benchmark::DoNotOptimize(p->NumPoints());
    }
    state.counters["bytes"] = static_cast<double>(reply.size());
}
BENCHMARK(BM_Energy1stDescendingReadings)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
