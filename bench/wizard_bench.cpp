// The text and Excel wizard's reading on realistic sizes: ten years of
// 15-minute readings (350,592 samples) as a vertical CSV (one line per
// sample, date and time columns) and as a horizontal CSV (one line per day),
// each read into one profile by its time stamps; and the same values written
// to and read from an .xlsx workbook.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

// Vertical CSV of `lines` 15-minute readings in the export's layout
// ("M/d/yyyy,H:mm,value"), from 1 January 2009 0:15 on; the days run on
// through the centuries (100x is 35 M lines, about 900 MB).
void WriteLines(const std::string& path, long lines) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    int y = 2009, m = 1, d = 1;
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    auto leap = [](int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; };
    unsigned seed = 12345;
    for (long i = 0; i < lines; ++i) {
        const int minutes = static_cast<int>((i + 1) % 96) * 15;
        if (minutes == 0) {  // midnight ends the day
            if (++d > len[m - 1] + (m == 2 && leap(y) ? 1 : 0)) {
                d = 1;
                if (++m > 12) m = 1, ++y;
            }
        }
        seed = seed * 1103515245u + 12345u;
        std::fprintf(f, "%d/%d/%d,%d:%02d,%.3f\r\n", m, d, y, minutes / 60, minutes % 60,
                     static_cast<double>((seed >> 8) % 1000000) / 1000.0);
    }
    std::fclose(f);
}

// Days from 30 December 1899 to y-m-d (proleptic Gregorian).
double SerialDay(int y, int m, int d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<double>(era * 146097 + doe - 719468 + 25569);
}

// The yardstick: a one-shot parse loop over the same file with fresh memory,
// the whole file read at once, stamps worked out by hand, values into a new vector.
size_t ParseLoop(const std::string& path, std::vector<double>& stamps, std::vector<double>& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const size_t size = static_cast<size_t>(std::ftell(f));
    std::rewind(f);
    auto bytes = std::make_unique_for_overwrite<char[]>(size);
    const size_t got = std::fread(bytes.get(), 1, size, f);
    std::fclose(f);
    const char* p = bytes.get();
    const char* end = p + got;
    auto number = [&](char stop) {
        int v = 0;
        while (p < end && *p != stop) v = v * 10 + (*p++ - '0');
        ++p;
        return v;
    };
    while (p < end) {
        const int m = number('/'), d = number('/'), y = number(','), h = number(':'), mi = number(',');
        double v = 0;
        const auto r = std::from_chars(p, end, v);
        p = r.ptr;
        while (p < end && (*p == '\r' || *p == '\n')) ++p;
        stamps.push_back(SerialDay(y, m, d) + (h * 60 + mi) / 1440.0);
        out.push_back(v);
    }
    return out.size();
}

// Reading the vertical CSV by its time stamps at 1x, 10x and 100x the lines of
// ten years, against the parse loop; ns_per_line does not depend on the size.
void ImportLines(benchmark::State& state, bool byHand) {
    const long lines = state.range(0);
    const std::string path = scratch() + "/lines" + std::to_string(lines) + ".csv";
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) std::fclose(f);
    else WriteLines(path, lines);
    textimport::Options o;
    o.delimiters = ",";
    o.observeDST = false;
    o.timeStampMethod = 0;
    o.sampleRate = 900;
    o.columnContents[1] = textimport::content::Date;
    o.columnContents[2] = textimport::content::Time;
    for (auto _ : state) {
        if (byHand) {
            std::vector<double> stamps, out;
            if (ParseLoop(path, stamps, out) != static_cast<size_t>(lines)) state.SkipWithError("short parse");
            benchmark::DoNotOptimize(out.data());
            continue;
        }
        textimport::ProfileMatch match(0, 0, {}, nullptr);
        textimport::Reader reader(o, match, textimport::NewProfileKeys(o, 3));
        reader.ReadText(path, nullptr);
        if (match.Created().Count() != 1 || match.Created().Item(1)->NumPoints(true, true) != lines)
            state.SkipWithError("the file did not read whole");
        benchmark::DoNotOptimize(match.Created().Item(1).get());
    }
    state.counters["ns_per_line"] = benchmark::Counter(static_cast<double>(state.iterations()) * lines * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::remove(path.c_str());  // up to 900 MB: not left behind in /tmp
}

void BM_ImportVerticalLines(benchmark::State& state) { ImportLines(state, false); }
void BM_ParseLoopVerticalLines(benchmark::State& state) { ImportLines(state, true); }
BENCHMARK(BM_ImportVerticalLines)->Arg(350592)->Arg(3505920)->Arg(35059200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseLoopVerticalLines)->Arg(350592)->Arg(3505920)->Arg(35059200)->Unit(benchmark::kMillisecond);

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
