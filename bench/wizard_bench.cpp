// The text and Excel wizard's reading on realistic sizes: ten years of
// 15-minute readings (350,592 samples) as a vertical CSV (one line per
// sample, date and time columns) and as a horizontal CSV (one line per day),
// each read into one profile by its time stamps; and the same values written
// to and read from an .xlsx workbook.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/io/TextImport.h"
#include "app/io/tests/BigCsv.h"
#include "platform/oleaut/Locale.h"
#include "platform/xlsx/Workbook.h"

namespace {

const std::string& scratch() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/kb-wizard-bench-XXXXXX";
        std::string d = mkdtemp(tmpl) ? tmpl : "/tmp";
        setenv("KESTRABEL_HOME", d.c_str(), 1);
        Locale::SetCurrent("en_US");
        return d;
    }();
    return dir;
}

const std::vector<double>& values() {
    static const std::vector<double> v = bigcsv::Values();
    return v;
}

void ImportCsv(benchmark::State& state, int orientation) {
    std::string path = scratch() + (orientation ? "/h.csv" : "/v.csv");
    if (orientation) bigcsv::WriteHorizontal(path, values());
    else bigcsv::WriteVertical(path, values());
    textimport::Options o;
    o.delimiters = ",";
    o.observeDST = false;
    o.timeStampMethod = 0;
    o.sampleRate = 900;
    o.orientation = orientation;
    if (orientation) {
        o.columnContents[1] = textimport::content::Day;
    } else {
        o.columnContents[1] = textimport::content::Date;
        o.columnContents[2] = textimport::content::Time;
    }
    for (auto _ : state) {
        textimport::ProfileMatch match(0, 0, {}, nullptr);
        textimport::Reader reader(o, match, textimport::NewProfileKeys(o, 3));
        reader.ReadText(path, nullptr);
        if (match.Created().Count() != 1 || match.Created().Item(1)->NumPoints(true, true) != bigcsv::Samples)
            state.SkipWithError("the file did not read whole");
        benchmark::DoNotOptimize(match.Created().Item(1).get());
    }
    state.SetItemsProcessed(state.iterations() * bigcsv::Samples);
}

void BM_ImportVerticalCsv(benchmark::State& state) { ImportCsv(state, 0); }
void BM_ImportHorizontalCsv(benchmark::State& state) { ImportCsv(state, 1); }
BENCHMARK(BM_ImportVerticalCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportHorizontalCsv)->Unit(benchmark::kMillisecond);

xlsx::Sheet VerticalSheet() {
    xlsx::Sheet s;
    s.resize(bigcsv::Samples, 2);
    for (int i = 0; i < bigcsv::Samples; ++i) {
        s.at(i, 0) = {xlsx::Kind::Date, 39814.0 + (i + 1) / 96.0, ""};
        s.at(i, 1) = {xlsx::Kind::Number, values()[static_cast<size_t>(i)], ""};
    }
    return s;
}

void BM_WriteXlsx(benchmark::State& state) {
    xlsx::Sheet s = VerticalSheet();
    std::string path = scratch() + "/w.xlsx";
    for (auto _ : state) xlsx::WriteXlsx(path, s);
    state.SetItemsProcessed(state.iterations() * bigcsv::Samples);
}
BENCHMARK(BM_WriteXlsx)->Unit(benchmark::kMillisecond);

void BM_ReadXlsx(benchmark::State& state) {
    std::string path = scratch() + "/r.xlsx";
    xlsx::WriteXlsx(path, VerticalSheet());
    for (auto _ : state) {
        xlsx::Sheet s = xlsx::ReadSheet(path, xlsx::SheetRef::At(0));
        benchmark::DoNotOptimize(s.cells.data());
    }
    state.SetItemsProcessed(state.iterations() * bigcsv::Samples);
}
BENCHMARK(BM_ReadXlsx)->Unit(benchmark::kMillisecond);

}  // namespace
