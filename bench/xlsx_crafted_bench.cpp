// Small workbooks that ask much of a reader: shared texts and styles by the
// million, packed into less than a megabyte. Each is read a row at a time as
// the import wizard reads it; "peak_growth_mb" is the read's own peak (goal:
// at most 5 s and 200 MB for any file under 1 MB). Python writes the files.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/PeakMemory.h"
#include "bench/ScratchHome.h"
#include "platform/xlsx/Workbook.h"

namespace {

// The run's own folder (small files, left in /tmp).
const std::string& scratch() { return bench::ScratchHome("xlsx_crafted_bench"); }

struct Crafted {
    const char* name;
    const char* sheet;   // the worksheet part
    const char* shared;  // Python expressions of the parts' bytes; "" for none
    const char* styles;
};

const Crafted cases[] = {
    {"16M texts, none used", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData></worksheet>",
     "b'<sst>' + b'<si><t>a</t></si>' * 16000000 + b'</sst>'", ""},
    {"4M texts, none used", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData></worksheet>",
     "b'<sst>' + b'<si><t>a</t></si>' * 4194304 + b'</sst>'", ""},
    {"16M texts, the last used",
     "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>15999999</v></c></row></sheetData></worksheet>",
     "b'<sst>' + b'<si><t>a</t></si>' * 16000000 + b'</sst>'", ""},
    {"12.7M bare styles", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" s=\"12699999\"><v>7</v></c></row></sheetData></worksheet>",
     "", "b'<styleSheet><cellXfs>' + b'<xf/>' * 12700000 + b'</cellXfs></styleSheet>'"},
    {"3M date styles", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" s=\"3145727\"><v>40000</v></c></row></sheetData></worksheet>",
     "", "b'<styleSheet><cellXfs>' + b'<xf numFmtId=\"14\"/>' * 3145728 + b'</cellXfs></styleSheet>'"},
};

// The workbook of a case, written by Python once.
std::string workbook(int which) {
    static std::map<int, std::string> made;
    if (auto it = made.find(which); it != made.end()) return it->second;
    const Crafted& c = cases[which];
    const std::string path = scratch() + "/crafted" + std::to_string(which) + ".xlsx";
    std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=9)\n"
        "z.writestr('xl/workbook.xml', '<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>')\n"
        "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>')\n"
        "z.writestr('xl/worksheets/sheet1.xml', sys.argv[2])\n";
    if (*c.shared) script += std::string("z.writestr('xl/sharedStrings.xml', ") + c.shared + ")\n";
    if (*c.styles) script += std::string("z.writestr('xl/styles.xml', ") + c.styles + ")\n";
    script += "z.close()\n";
    const std::string py = scratch() + "/make.py";
    {
        std::FILE* f = std::fopen(py.c_str(), "w");
        if (!f) return {};
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/usr/bin/python3", "python3", py.c_str(), path.c_str(), c.sheet, static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return made[which] = path;
}

void BM_ReadCraftedWorkbook(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const std::string path = workbook(which);
    if (path.empty()) {
        state.SkipWithError("python3 could not write the workbook");
        return;
    }
    state.SetLabel(cases[which].name);
    bench::PeakWatch peak;
    long growth = 0;
    for (auto _ : state) {
        if (!peak.Start()) state.SkipWithError("the peak cannot be started anew");
        int rows = 0;
        try {
            xlsx::ReadRows(path, xlsx::SheetRef::At(0), [&](int, const xlsx::Sheet&, double) {
                ++rows;
                return true;
            });
        } catch (const xlsx::Error& e) {
            state.SetLabel(std::string(cases[which].name) + ": refused: " + e.what());
        }
        growth = peak.GrowthKiB();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["file_kb"] = static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
    state.counters["peak_growth_mb"] = static_cast<double>(growth) / 1024.0;
}
BENCHMARK(BM_ReadCraftedWorkbook)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
