// The text and Excel wizard's export on realistic sizes: two 15-minute kW
// profiles in New York time (daylight saving observed, one reading in 37
// missing) over one and ten years, written as a vertical comma-delimited text
// file (date, time, a column per profile) and, beside it, as an .xlsx
// workbook of the same lines. text_export_pandas.py times pandas to_csv on the
// same rows.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/core/modTimeZone.h"
#include "app/io/TextExport.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"

namespace {

const std::string& scratch() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/kb-text-export-bench-XXXXXX";
        std::string d = mkdtemp(tmpl) ? tmpl : "/tmp";
        setenv("KESTRABEL_HOME", d.c_str(), 1);
        Locale::SetCurrent("en_US");
        return d;
    }();
    return dir;
}

// Values with three decimals, as meters read them; the same formula as the
// pandas script's.
clsLoadshapeRef profile(int years, int which) {
    auto unit = std::make_shared<clsUnit>();
    unit->Name = unit->DemandUnit = "kW";
    unit->ConsumptionUnit = "kWh";
    unit->DemandSampleRate = 3600;
    unit->IsDemand = unit->IsConsumable = true;
    auto p = std::make_shared<clsLoadshape>();
    p->Title1 = which == 0 ? "Main" : "Chiller";
    p->TimeZone(modTimeZone::LoadTimeZone("Eastern Standard Time"));
    p->ObserveDST(true);
    p->Units(unit);
    p->StartTime(oledate::DateSerial(2015, 1, 1) + 15 / 1440.0);
    p->SampleRate(900);
    const int64_t n = static_cast<int64_t>(oledate::DateSerial(2015 + years, 1, 1) - oledate::DateSerial(2015, 1, 1)) * 96;
    std::vector<double> v(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = (i + which) % 37 == 0 ? MISSING_VALUE
                                                          : 50 + static_cast<double>((i * 7919 + which * 104729) % 100000) / 1000.0;
    p->CopyYVectorIn(v, DemandFlag::Raw, true);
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
    const std::string path = scratch() + (workbook ? "/out.xlsx" : "/out.csv");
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
