#include "platform/xlsx/Workbook.h"

#include <gtest/gtest.h>

#include "platform/testing/TestHome.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The Debian interpreter, which has the independent spreadsheet modules
// scripts/setup installs.
constexpr const char* Python = "/usr/bin/python3";

fs::path tempDir() {
    static const fs::path d = testing_home::makeTempDir("xlsx");
    return d;
}

std::string runPython(const std::string& script) {
    fs::path py = tempDir() / "script.py";
    std::ofstream(py) << script;
    std::string cmd = std::string(Python) + " " + py.string() + " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "popen failed";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    if (rc != 0) out = "FAILED(" + std::to_string(rc) + "): " + out;
    return out;
}

xlsx::Sheet sample() {
    xlsx::Sheet s;
    s.name = "Data";
    s.at(0, 0) = {xlsx::Kind::Text, 0, "Title, with comma"};
    s.at(0, 1) = {xlsx::Kind::Text, 0, "=SUM(A1)"};
    s.at(0, 2) = {xlsx::Kind::Text, 0, "Zürich 'quoted' \"x\""};
    s.at(1, 0) = {xlsx::Kind::Date, 40238.0, ""};                 // 2010-03-01
    s.at(1, 1) = {xlsx::Kind::Date, 40238.0 + 15.0 / 1440, ""};   // 00:15
    s.at(1, 2) = {xlsx::Kind::Number, 1234.5678, ""};
    s.at(2, 2) = {xlsx::Kind::Number, -1.5e-7, ""};
    s.at(3, 3) = {xlsx::Kind::Bool, 1, ""};
    return s;
}

}  // namespace

TEST(Workbook, RoundTripKeepsKindsAndValues) {
    fs::path f = tempDir() / "rt.xlsx";
    xlsx::WriteXlsx(f.string(), sample());
    xlsx::Sheet r = xlsx::ReadSheet(f.string(), xlsx::SheetRef::Named("data"));
    EXPECT_EQ(r.name, "Data");
    ASSERT_EQ(r.rows, 4);
    ASSERT_EQ(r.cols, 4);
    xlsx::Sheet s = sample();
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
            EXPECT_EQ(r.at(row, col).kind, s.at(row, col).kind);
            // The writer keeps 16 significant digits.
            EXPECT_NEAR(r.at(row, col).number, s.at(row, col).number, std::abs(s.at(row, col).number) * 1e-15);
            EXPECT_EQ(r.at(row, col).text, s.at(row, col).text);
        }
    EXPECT_FALSE(fs::exists(f.string() + ".~tmp"));
    xlsx::Sheet tiny;
    tiny.at(0, 0) = {xlsx::Kind::Number, 0.1 + 0.2, ""};
    xlsx::WriteXlsx(f.string(), tiny);
    EXPECT_NEAR(xlsx::ReadSheet(f.string(), xlsx::SheetRef::At(0)).at(0, 0).number, 0.1 + 0.2, 1e-16);
}

TEST(Workbook, IndependentReaderSeesTheSameNumbersAndDates) {
    fs::path f = tempDir() / "ours.xlsx";
    xlsx::WriteXlsx(f.string(), sample());
    std::string out = runPython(
        "import openpyxl\n"
        "wb = openpyxl.load_workbook(r'" + f.string() + "')\n"
        "ws = wb.worksheets[0]\n"
        "print(ws.title)\n"
        "for row in ws.iter_rows(min_row=1, max_row=4, max_col=4):\n"
        "    print('|'.join(repr(c.value) for c in row))\n");
    EXPECT_EQ(out,
              "Data\n"
              "'Title, with comma'|'=SUM(A1)'|'Zürich \\'quoted\\' \"x\"'|None\n"
              "datetime.datetime(2010, 3, 1, 0, 0)|datetime.datetime(2010, 3, 1, 0, 15)|1234.5678|None\n"
              "None|None|-1.5e-07|None\n"
              "None|None|None|True\n");
}

TEST(Workbook, ReadsWhatTheIndependentWriterWrites) {
    fs::path f = tempDir() / "theirs.xlsx";
    std::string out = runPython(
        "import openpyxl, datetime\n"
        "wb = openpyxl.Workbook()\n"
        "ws = wb.active\n"
        "ws.title = 'First'\n"
        "ws2 = wb.create_sheet('Readings')\n"
        "ws2['A1'] = 'Date'\n"
        "ws2['B1'] = 'kW'\n"
        "ws2['A2'] = datetime.datetime(2009, 1, 1, 1, 0)\n"
        "ws2['B2'] = 12.25\n"
        "ws2['A3'] = datetime.date(2009, 1, 2)\n"
        "ws2['B3'] = -3\n"
        "ws2['C5'] = 'shared'\n"
        "ws2['D5'] = 'shared'\n"
        "wb.save(r'" + f.string() + "')\n");
    ASSERT_EQ(out, "");
    xlsx::Sheet s = xlsx::ReadSheet(f.string(), xlsx::SheetRef::At(1));
    EXPECT_EQ(s.name, "Readings");
    ASSERT_EQ(s.rows, 5);
    ASSERT_EQ(s.cols, 4);
    EXPECT_EQ(s.at(0, 1).text, "kW");
    EXPECT_EQ(s.at(1, 0).kind, xlsx::Kind::Date);
    EXPECT_DOUBLE_EQ(s.at(1, 0).number, 39814.0 + 1.0 / 24);
    EXPECT_EQ(s.at(2, 0).kind, xlsx::Kind::Date);
    EXPECT_DOUBLE_EQ(s.at(2, 0).number, 39815.0);
    EXPECT_EQ(s.at(1, 1).kind, xlsx::Kind::Number);
    EXPECT_EQ(s.at(1, 1).number, 12.25);
    EXPECT_EQ(s.at(2, 1).number, -3);
    EXPECT_EQ(s.at(4, 2).text, "shared");
    EXPECT_EQ(s.at(4, 3).text, "shared");
    EXPECT_EQ(s.at(3, 3).kind, xlsx::Kind::Empty);
}

TEST(Workbook, ReadsAnXlsWorkbook) {
    fs::path f = tempDir() / "old.xls";
    std::string out = runPython(
        "import xlwt, datetime\n"
        "wb = xlwt.Workbook()\n"
        "ws = wb.add_sheet('Old')\n"
        "ws.write(0, 0, 'Date')\n"
        "ws.write(1, 0, datetime.datetime(2010, 3, 1, 0, 15), xlwt.easyxf(num_format_str='yyyy-mm-dd hh:mm'))\n"
        "ws.write(1, 1, 4.5)\n"
        "ws.write(2, 1, 7)\n"
        "wb.save(r'" + f.string() + "')\n");
    ASSERT_EQ(out, "");
    xlsx::Sheet s = xlsx::ReadSheet(f.string(), xlsx::SheetRef::Named("Old"));
    ASSERT_EQ(s.rows, 3);
    EXPECT_EQ(s.at(0, 0).text, "Date");
    EXPECT_EQ(s.at(1, 0).kind, xlsx::Kind::Date);
    EXPECT_NEAR(s.at(1, 0).number, 40238.0 + 15.0 / 1440, 1e-9);
    EXPECT_EQ(s.at(1, 1).number, 4.5);
    EXPECT_EQ(s.at(2, 1).number, 7);
}

TEST(Workbook, MissingSheetAndDamagedFilesAreTold) {
    fs::path f = tempDir() / "one.xlsx";
    xlsx::WriteXlsx(f.string(), sample());
    try {
        xlsx::ReadSheet(f.string(), xlsx::SheetRef::Named("Nope"));
        FAIL();
    } catch (const xlsx::Error& e) {
        EXPECT_EQ(e.code(), xlsx::Error::NoSuchSheet);
    }
    EXPECT_THROW(xlsx::ReadSheet(f.string(), xlsx::SheetRef::At(1)), xlsx::Error);
    fs::path bad = tempDir() / "bad.xlsx";
    std::ofstream(bad) << "not a workbook";
    try {
        xlsx::ReadSheet(bad.string(), xlsx::SheetRef::At(0));
        FAIL();
    } catch (const xlsx::Error& e) {
        EXPECT_EQ(e.code(), xlsx::Error::Unreadable);
    }
}

TEST(Workbook, TooLargeIsRefusedBeforeTheOldFileIsTouched) {
    fs::path f = tempDir() / "keep.xlsx";
    std::ofstream(f) << "old";
    xlsx::Sheet s;
    s.rows = xlsx::MaxRows + 1;
    s.cols = 1;
    s.cells.resize(static_cast<size_t>(s.rows));
    try {
        xlsx::WriteXlsx(f.string(), s);
        FAIL();
    } catch (const xlsx::Error& e) {
        EXPECT_EQ(e.code(), xlsx::Error::TooLarge);
    }
    std::ifstream in(f);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
}
