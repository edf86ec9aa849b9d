// The text and Excel wizard's export on realistic sizes: two 15-minute kW
// profiles in New York time (daylight saving observed, one reading in 37
// missing) over one and ten years from 2000, written as a comma-delimited
// text file (date, time, a column per profile; or a line per day) and, beside
// it, as an .xlsx workbook of the same lines. text_export_pandas.py times
// pandas to_csv on the same rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/io/TextExport.h"
#include "bench/TenYears.h"
#include "platform/oleaut/Locale.h"

namespace {

// The analysis benchmarks' ten years cut to `years`, daylight saving observed;
// the second profile's values are shifted. The pandas script makes the same values.
clsLoadshapeRef profile(int years, int which) {
    auto p = bench::TenYears("text_export_bench");
    Locale::SetCurrent("en_US");
    p->Title1 = which == 0 ? "Main" : "Chiller";
    p->ObserveDST(true);
    const int32_t days = static_cast<int32_t>(oledate::DateSerial(2000 + years, 1, 1) - oledate::DateSerial(2000, 1, 1));
    const int32_t n = std::min(days * 96, bench::kTenYearSamples);
    p->NumPoints(true, true, n);
    if (which == 1) {
        std::vector<double> v(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            v[static_cast<size_t>(i)] =
                (i + 1) % 37 == 0 ? MISSING_VALUE : 50 + static_cast<double>((static_cast<int64_t>(i) * 7919 + 104729) % 1000) / 10.0;
        p->CopyYVectorIn(v, DemandFlag::Raw, true);
    }
    return p;
}

const ProfileSet& profiles(int years) {
    static std::map<int, ProfileSet> made;
    auto it = made.find(years);
    if (it == made.end()) it = made.emplace(years, ProfileSet{profile(years, 0), profile(years, 1)}).first;
    return it->second;
}

// The wizard's defaults: header and units lines, time stamps, comma, shortest digits.
textexport::Options options(int digits, int orientation) {
    textexport::Options o;
    o.visibleProperties = {1};  // Title1
    o.digits = digits;
    o.orientation = orientation;
    return o;
}

void Export(benchmark::State& state, bool workbook) {
    const int years = static_cast<int>(state.range(0));
    const int digits = static_cast<int>(state.range(1));
    const ProfileSet& set = profiles(years);
    const std::string path = bench::ScratchHome("text_export_bench") + (workbook ? "/out.xlsx" : "/out.csv");
    const textexport::Options o = options(digits, static_cast<int>(state.range(2)));
    for (auto _ : state) {
        if (workbook) textexport::WriteWorkbook(path, set, o);
        else textexport::WriteTextFile(path, set, o);
    }
    state.counters["rows"] = set.Item(1)->NumPoints(true, true);
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.SetItemsProcessed(state.iterations() * set.Item(1)->NumPoints(true, true));
}

void BM_TextExport(benchmark::State& state) { Export(state, false); }
void BM_XlsxExport(benchmark::State& state) { Export(state, true); }

// Arguments: years, digits (-1 the shortest text that reads back, 3 fixed),
// orientation (0 a line per sample, 1 a line per day of each profile).
BENCHMARK(BM_TextExport)
    ->Args({1, -1, 0})
    ->Args({1, 3, 0})
    ->Args({1, -1, 1})
    ->Args({10, -1, 0})
    ->Args({10, 3, 0})
    ->Args({10, -1, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsxExport)->Args({1, -1, 0})->Args({1, -1, 1})->Args({10, -1, 0})->Unit(benchmark::kMillisecond);

}  // namespace
