// The utilities' daily load-profile files read into profiles: ten years of
// days (3,650) of the 16 PG&E classes, 48 half hours each (2,803,200 values),
// against the CMEP import of the same values (16 meters, a record of 48 half
// hours a meter and day), which is the yardstick.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/core/modTimeZone.h"
#include "app/download/DailyFiles.h"
#include "app/io/CmepReader.h"
#include "app/model/ProfileSet.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourcePGE.h"
#include "bench/TenYears.h"
#include "platform/oleaut/OleDate.h"

namespace {

// DlpDays and CmepFile write the same numbers, taken from valueOf, in two formats: one string a
// day in memory, and a single file on disk. Both are built on first use and kept for the life of
// the process, and the benchmarks fetch them before their loops, so generating them is not timed.
// The CMEP side therefore includes reading the file, while the daily side starts from text already
// in memory.
constexpr int kDays = 3650;
constexpr int kClasses = 16;
const double kFirst = oledate::DateSerial(2000, 1, 1);

// Runs from 10 to 11.5 in steps of 0.125, which three decimals print exactly. Day 1, class 2, half
// hour 12 gives 15 % 13 = 2, so 10.25.
double valueOf(int day, int cls, int h) { return 10 + ((day + cls + h) % 13) * 0.125; }

// The format must consume exactly three integers, in the order year, month, day; text after them
// is kept, so "%04d%02d%02d0030" gives 200001010030 for the first day.
std::string stamp(double day, const char* fmt) {
    char buf[24];
    std::snprintf(buf, sizeof buf, fmt, oledate::Year(day), oledate::Month(day), oledate::Day(day));
    return buf;
}

const std::vector<std::string>& DlpDays() {
    static const std::vector<std::string> days = [] {
        std::vector<std::string> out;
        char buf[32];
        for (int d = 0; d < kDays; ++d) {
            std::string s = "Date,Class,Kind,values\r\n";
            for (int c = 0; c < kClasses; ++c) {
                s.append(stamp(kFirst + d, "%04d%02d%02d")).append(",");
                // The key written here is what the benchmark later compares with the ID of a
                // profile's source, so both must come from the same class list. The list is
                // indexed from 0.
                s.append(dailyfiles::ClassKey(dailyfiles::PGEClasses()[static_cast<size_t>(c)])).append(",DLP");
                for (int h = 0; h < 48; ++h) {
                    std::snprintf(buf, sizeof buf, ",%.3f", valueOf(d, c, h));
                    s.append(buf);
                }
                s.append("\r\n");
            }
            out.push_back(std::move(s));
        }
        return out;
    }();
    return days;
}

const std::string& CmepFile() {
    static const std::string path = [] {
        // This has to come before the path is read from KESTRABEL_HOME, since a string cannot be
        // made from a null getenv result.
        bench::UseScratchHome("daily-bench");
        std::string p = std::string(std::getenv("KESTRABEL_HOME")) + "/sixteen_classes.cmep";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        for (int d = 0; d < kDays; ++d)
            for (int c = 0; c < kClasses; ++c) {
                // Only the first value carries a time; the later ones leave that field empty. Day
                // 0 of class 0 continues 200001010030,A,10.000,,A,10.125, and so on.
                std::fprintf(f, "MEPMD01,19970819,Utility,Customer,Site,,,CLASS-%02d,,E,KWH,1,00000030,48,%s", c,
                             stamp(kFirst + d, "%04d%02d%02d0030").c_str());
                for (int h = 0; h < 48; ++h) std::fprintf(f, ",A,%.3f,", valueOf(d, c, h));
                std::fprintf(f, "\r\n");
            }
        // Closing flushes the last records to disk before the importer opens the path.
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_DlpTenYearsSixteenClasses(benchmark::State& state) {
    bench::UseScratchHome("daily-bench");
    const std::vector<std::string>& days = DlpDays();
    for (auto _ : state) {
        // A new set per iteration means that creating the profiles and growing them from empty are
        // timed too.
        ProfileSet profiles;
        for (const std::string& entry : dailyfiles::PGEClasses())
            profiles.Add(dailyfiles::MakePGEProfile(entry, kFirst, "", "", true));
        for (int d = 0; d < kDays; ++d) {
            // A line finds its profile by comparing its key with the source IDs of the whole set,
            // up to 16 * 16 = 256 comparisons a day. The cast there relies on MakePGEProfile
            // giving its profiles a clsSourcePGE.
            const dailyfiles::Read<dailyfiles::DlpLine> r = dailyfiles::ReadDLP(days[static_cast<size_t>(d)]);
            for (const dailyfiles::DlpLine& line : r.lines)
                for (const clsLoadshapeRef& p : profiles)
                    if (static_cast<const clsSourcePGE&>(*p->Source()).ID == line.key)
                        dailyfiles::StoreDay(*p, kFirst + d, line.values);
        }
        // Item counts from 1, so this is the last class; it must hold 3,650 * 48 = 175,200 points.
        if (profiles.Item(kClasses)->NumPoints() != kDays * 48) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(profiles.Item(1)->NumPoints());
    }
    state.counters["values"] = kDays * kClasses * 48;
}
BENCHMARK(BM_DlpTenYearsSixteenClasses)->Unit(benchmark::kMillisecond);

void BM_CmepSameValues(benchmark::State& state) {
    const std::string& path = CmepFile();
    cmep::Options o;
    o.timeZoneMode = cmep::zonemode::AsZone;
    o.zone = modTimeZone::LoadTimeZone("Pacific Standard Time");
    for (auto _ : state) {
        // A new importer per iteration keeps the profiles of earlier reads out of the count
        // checked below.
        cmep::Importer imp(o);
        cmep::FileResult r = imp.ReadFile(path, nullptr);
        if (!r.clean || imp.Profiles().Count() != kClasses) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(imp.Profiles().Item(1)->NumPoints());
    }
    state.counters["values"] = kDays * kClasses * 48;
}
BENCHMARK(BM_CmepSameValues)->Unit(benchmark::kMillisecond);

}  // namespace
