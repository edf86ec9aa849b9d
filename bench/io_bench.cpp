// The file readers on realistic sizes: the native document with 100 profiles
// of a year of 15-minute samples (35,040 each) saved and opened, against
// writing and reading the same number of bytes with fwrite/fread; and a CMEP
// file of ten years of 15-minute values (350,592) imported.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ScratchHome.h"
#include "app/core/modTimeZone.h"
#include "app/io/CmepReader.h"
#include "app/io/GtlFile.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/OleDate.h"

namespace {

// One folder name serves the whole file, so the benchmarks tell their files apart by file name
// alone.
const std::string& scratch() { return bench::ScratchHome("io-bench"); }

// Builds the set both document benchmarks start from: 100 profiles of 365 days times 96 samples,
// 3,504,000 values in all, identical on every call.
ProfileSet HundredYears() {
    scratch();
    ProfileSet set;
    auto zone = modTimeZone::LoadTimeZone("Eastern Standard Time");
    for (int k = 0; k < 100; ++k) {
        auto p = std::make_shared<clsLoadshape>();
        p->TimeZone(zone);
        // Dates count in days of 1440 minutes, so the profile starts at 00:15 on 1 January.
        p->StartTime(oledate::DateSerial(2010, 1, 1) + 15 / 1440.0);
        p->SampleRate(900);
        p->Title1 = "Profile " + std::to_string(k);
        std::vector<double> v(35040);
        // The remainder runs from 0 to 96, giving 50 to 74 in quarter steps; for k = 0, i = 14
        // leaves 98 % 97 = 1, hence 50.25. k shifts the pattern, so neighbouring profiles differ,
        // though k = 97 repeats k = 0.
        for (size_t i = 0; i < v.size(); ++i) v[i] = 50 + static_cast<double>((i * 7 + k) % 97) * 0.25;
        p->CopyYVectorIn(v, DemandFlag::Raw, true);
        set.Add(p);
    }
    return set;
}

void BM_GtlSaveAndOpen(benchmark::State& state) {
    ProfileSet set = HundredYears();
    const std::string path = scratch() + "/bench.gtl";
    for (auto _ : state) {
        gtlfile::Write(path, set, nullptr);
        // A fresh set each pass keeps the count check exact; its destruction is timed too.
        ProfileSet back;
        if (gtlfile::Read(path, back, nullptr) != gtlfile::ReadResult::Read || back.Count() != 100)
            state.SkipWithError("read back failed");
        benchmark::DoNotOptimize(back);
    }
    // Read after the loop, because the file exists only once a pass has written it.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_GtlSaveAndOpen)->Unit(benchmark::kMillisecond);

// The same bytes through fwrite/fread, written to a new file and renamed as the document is.
void BM_RawSameBytes(benchmark::State& state) {
    ProfileSet set = HundredYears();
    const std::string doc = scratch() + "/size.gtl";
    // Written once, untimed, only to learn how many bytes the raw loop must move.
    gtlfile::Write(doc, set, nullptr);
    const size_t size = std::filesystem::file_size(doc);
    std::vector<char> bytes(size, 'x'), back(size);
    const std::string path = scratch() + "/raw.bin", temp = path + ".tmp";
    for (auto _ : state) {
        std::FILE* f = std::fopen(temp.c_str(), "wb");
        std::fwrite(bytes.data(), 1, size, f);
        // fsync reaches only what the kernel holds, so stdio's buffer has to be flushed first.
        std::fflush(f);
        ::fsync(fileno(f));
        std::fclose(f);
        std::rename(temp.c_str(), path.c_str());
        f = std::fopen(path.c_str(), "rb");
        size_t got = std::fread(back.data(), 1, size, f);
        std::fclose(f);
        benchmark::DoNotOptimize(got);
    }
}
BENCHMARK(BM_RawSameBytes)->Unit(benchmark::kMillisecond);

// Ten years of days, a record of 96 quarter-hours each.
const std::string& TenYearCmep() {
    // The static initialiser writes the file on the first call; later calls just return its path.
    static const std::string path = [] {
        std::string p = scratch() + "/ten_years.cmep";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        double day = oledate::DateSerial(2000, 1, 1);
        long values = 0;
        // The limit is tested between days, and 3652 days of 96 values meet it exactly, ending on
        // 30 December 2009.
        for (int d = 0; values < 350592; ++d, day += 1) {
            char stamp[16];
            std::snprintf(stamp, sizeof stamp, "%04d%02d%02d0015", oledate::Year(day), oledate::Month(day),
                          oledate::Day(day));
            std::fprintf(f, "MEPMD01,19970819,Utility,Customer,Site,,,METER-1,,E,KWH,1,00000015,96,%s", stamp);
            // Only the first value follows a stamp; the adjoining commas leave that field empty
            // for the rest, as in "0015,A,10.000,,A,10.125,". Eighths print exactly in three
            // decimals. The loop count must match the 96 in the record's header.
            for (int i = 0; i < 96; ++i, ++values) std::fprintf(f, ",A,%.3f,", 10 + (i % 13) * 0.125);
            std::fprintf(f, "\r\n");
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_CmepImportTenYears(benchmark::State& state) {
    // Fetched before the loop so that generating the file is not timed.
    const std::string& path = TenYearCmep();
    cmep::Options o;
    o.timeZoneMode = cmep::zonemode::AsZone;
    o.zone = modTimeZone::LoadTimeZone("Pacific Standard Time");
    for (auto _ : state) {
        // A new importer each pass starts with no profiles; the check then requires all 3652
        // records to join into one.
        cmep::Importer imp(o);
        cmep::FileResult r = imp.ReadFile(path, nullptr);
        if (!r.clean || imp.Profiles().Count() != 1) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(imp.Profiles().Item(1)->NumPoints());
    }
    state.counters["values"] = 350592;
}
BENCHMARK(BM_CmepImportTenYears)->Unit(benchmark::kMillisecond);

}  // namespace
