// The export wizard's largest usual export held against the profiles it
// writes: 48 profiles of ten years of 15-minute readings (350,590 points
// each) written as a workbook and as a comma-separated text file.
// "profiles_mb" is what the profiles themselves took, "peak_growth_mb" the
// export's own peak above what was resident before it, and "peak_ratio" the
// process's whole peak during the export over the profiles' own (goal: at most
// 1.5, the profiles, the program and what the export holds once).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/io/TextExport.h"
#include "bench/PeakMemory.h"
#include "bench/TenYears.h"
#include "platform/oleaut/Locale.h"

namespace {

constexpr int Profiles = 48, Points = 350590;

struct Made {
    ProfileSet set;
    long ownKiB = 0;
};

const Made& profiles() {
    static const Made made = [] {
        Made m;
        bench::PeakWatch watch;
        watch.Start();
        for (int i = 0; i < Profiles; ++i) {
            auto p = bench::SampleProfile("export_memory_bench", Points, i * 104729);
            p->Title1 = "Meter " + std::to_string(i + 1);
            m.set.Add(p);
        }
        m.ownKiB = bench::StatusKiB("VmRSS:") - watch.BeforeKiB();
        Locale::SetCurrent("en_US");
        return m;
    }();
    return made;
}

void Export(benchmark::State& state, bool workbook) {
    const Made& m = profiles();
    const std::string path = bench::ScratchHome("export_memory_bench") + (workbook ? "/out.xlsx" : "/out.csv");
    textexport::Options o;
    o.visibleProperties = {1};  // Title1
    bench::PeakWatch peak;
    long growth = 0, whole = 0;
    for (auto _ : state) {
        if (!peak.Start()) state.SkipWithError("the peak cannot be started anew");
        if (workbook) textexport::WriteWorkbook(path, m.set, o);
        else textexport::WriteTextFile(path, m.set, o);
        growth = peak.GrowthKiB();
        whole = peak.PeakKiB();
    }
    state.counters["profiles_mb"] = static_cast<double>(m.ownKiB) / 1024.0;
    state.counters["peak_growth_mb"] = static_cast<double>(growth) / 1024.0;
    state.counters["peak_mb"] = static_cast<double>(whole) / 1024.0;
    state.counters["peak_ratio"] = static_cast<double>(whole) / static_cast<double>(m.ownKiB);
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
}

void BM_WorkbookExportOf48Profiles(benchmark::State& state) { Export(state, true); }
void BM_TextExportOf48Profiles(benchmark::State& state) { Export(state, false); }
BENCHMARK(BM_WorkbookExportOf48Profiles)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TextExportOf48Profiles)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
