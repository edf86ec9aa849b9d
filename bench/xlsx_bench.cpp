// The .xlsx workbook on the export's largest usual sizes: ten years of
// 15-minute readings (350,592 rows of a date and a number) written and read
// back a row at a time; and ten years for 48 profiles (16,828,416 cells, more
// than a sheet held whole may have) read a row at a time, with the read's own
// peak resident memory. xlsx_openpyxl.py times openpyxl's write_only writer
// on the same rows, for reference on one machine.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/io/tests/BigCsv.h"
#include "platform/xlsx/Workbook.h"

namespace {

// A folder of the run's workbooks, removed at exit.
const std::string& scratch() {
    struct Folder {
        std::string path;
        Folder() {
            char tmpl[] = "/tmp/kb-xlsx-bench-XXXXXX";
            if (mkdtemp(tmpl)) path = tmpl;
        }
        ~Folder() {
            if (!path.empty()) std::filesystem::remove_all(path);
        }
    };
    static const Folder folder;
    return folder.path;
}

// 2009-01-01 00:15 onwards, as the wizard's benchmark writes them.
xlsx::Sheet TenYears() {
    const std::vector<double> values = bigcsv::Values();
    xlsx::Sheet s;
    s.resize(bigcsv::Samples, 2);
    for (int i = 0; i < bigcsv::Samples; ++i) {
        s.at(i, 0) = {xlsx::Kind::Date, 39814.0 + (i + 1) / 96.0, ""};
        s.at(i, 1) = {xlsx::Kind::Number, values[static_cast<size_t>(i)], ""};
    }
    return s;
}

void BM_WriteTenYears(benchmark::State& state) {
    const xlsx::Sheet s = TenYears();
    const std::string path = scratch() + "/write.xlsx";
    for (auto _ : state) xlsx::WriteXlsx(path, s);
    state.SetItemsProcessed(state.iterations() * bigcsv::Samples);
}
BENCHMARK(BM_WriteTenYears)->Unit(benchmark::kMillisecond);

void BM_ReadTenYearsARowAtATime(benchmark::State& state) {
    const std::string path = scratch() + "/read.xlsx";
    xlsx::WriteXlsx(path, TenYears());
    for (auto _ : state) {
        double sum = 0;
        xlsx::ReadRows(path, xlsx::SheetRef::At(0), [&](int, const xlsx::Sheet& cells, double) {
            sum += cells.at(0, 1).number;
            return true;
        });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * bigcsv::Samples);
}
BENCHMARK(BM_ReadTenYearsARowAtATime)->Unit(benchmark::kMillisecond);

long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
    return -1;
}

// Ten years for 48 profiles, read a row at a time: "peak_growth_kib" is the
// process's peak during the read less what it held before (the written
// sheet freed and handed back, and the peak started anew just before).
void BM_ReadPast16777216Cells(benchmark::State& state) {
    constexpr int Cols = 48;
    const std::string path = scratch() + "/huge.xlsx";
    {
        const std::vector<double> values = bigcsv::Values();
        xlsx::Sheet s;
        s.resize(bigcsv::Samples, Cols);
        for (int r = 0; r < bigcsv::Samples; ++r) {
            s.at(r, 0) = {xlsx::Kind::Date, 39814.0 + (r + 1) / 96.0, ""};
            for (int c = 1; c < Cols; ++c) s.at(r, c) = {xlsx::Kind::Number, values[static_cast<size_t>((r + c) % bigcsv::Samples)], ""};
        }
        xlsx::WriteXlsx(path, s);
    }
    malloc_trim(0);
    long growth = 0, before = 0;
    for (auto _ : state) {
        if (const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC); fd >= 0) {
            if (::write(fd, "5", 1) != 1) state.SkipWithError("the peak cannot be started anew");
            ::close(fd);
        }
        before = statusKiB("VmRSS:");
        long cells = 0;
        xlsx::ReadRows(path, xlsx::SheetRef::At(0), [&](int, const xlsx::Sheet& row, double) {
            cells += row.cols;
            return true;
        });
        growth = statusKiB("VmHWM:") - before;
        benchmark::DoNotOptimize(cells);
    }
    state.counters["peak_growth_kib"] = static_cast<double>(growth);
    state.counters["resident_before_mb"] = static_cast<double>(before) / 1024.0;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bigcsv::Samples) * Cols);
}
BENCHMARK(BM_ReadPast16777216Cells)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
