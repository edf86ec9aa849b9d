/*
 * Tests the workbook reader and writer from both sides: sheets built here are written by the
 * library and read back by it and by openpyxl, and packages made by Python scripts are read by the
 * library. Data goes from an in-memory Sheet or a script to a file, then through a reader into
 * expectations on kinds, numbers, texts or the wording of an xlsx::Error. A script that builds a
 * file has succeeded when its output is empty, because a failed one is reported as text. Tests
 * share one temporary directory, so a file name used again is overwritten, and tests that count
 * directory entries make a directory of their own. Memory bounds compare the process's figures
 * from before a read with its peak afterwards.
 */
#include "platform/xlsx/Workbook.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/TestHome.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "platform/testing/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// The Debian interpreter, which has the independent spreadsheet modules
// scripts/setup installs.
constexpr const char* Python = "/usr/bin/python3";

// The static is set on the first call, so later calls in this process get the same directory.
// Files of earlier tests are therefore still there when a later test looks.
fs::path tempDir() {
    static const fs::path d = testing_home::makeTempDir("xlsx");
    return d;
}

// A Python script started with these arguments, no shell between; `output`
// waits for it and gives what it printed (its errors too), and says so when
// it failed.
class PythonRun {
public:
    // Starts the script and returns without waiting, so the caller can work while Python runs.
    // When the pipe or the fork fails, `child_` stays or becomes -1 and `output` answers "not
    // started" instead of throwing.
    PythonRun(const std::string& script, const std::vector<std::string>& args) {
        // Numbers the scripts across all instances, so a script that is still running is not
        // overwritten by the next one.
        static int scripts = 0;
        const fs::path py = tempDir() / ("script" + std::to_string(++scripts) + ".py");
        // The temporary stream closes at the end of this statement. The script is thus wholly on
        // disk before Python is started on it.
        std::ofstream(py) << script;
        // By convention argv[0] is the program itself and argv[1] the script. In Python,
        // sys.argv[0] is then the script and `args` begin at sys.argv[1].
        std::vector<std::string> argv{Python, py.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        // out[0] is the end to read from, out[1] the end to write to. Both are inherited over the
        // fork, so each process closes the one it does not use.
        int out[2];
        if (::pipe(out) != 0) return;
        child_ = ::fork();
        // In the child, standard output and standard error both go into the pipe. A Python
        // traceback so ends up in the text that the test compares and prints.
        if (child_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            ::close(out[0]);
            ::close(out[1]);
            // execv wants an array of writable char pointers that ends with a null pointer. The
            // pointers go into `argv`, which must not change once they are taken.
            std::vector<char*> raw;
            for (auto& a : argv) raw.push_back(a.data());
            raw.push_back(nullptr);
            ::execv(Python, raw.data());
            // Reached only when execv failed. _Exit leaves without running exit handlers or
            // flushing the stdio buffers copied from the test process, and 127 reaches `output` as
            // a failed status.
            std::_Exit(127);
        }
        ::close(out[1]);
        // The parent's copy of the write end is already closed here. Were it still open, the read
        // loop in `output` would never meet the end of the file, even after Python had exited.
        fd_ = out[0];
    }
    // Call it once for each started run, since it closes the pipe and reaps the child. It reads to
    // the end before it waits: a script that prints more than the pipe holds would otherwise block
    // on its write while this process blocks in waitpid.
    std::string output() {
        if (child_ <= 0) return "not started";
        std::string text;
        char buf[65536];
        // Stops at 0, when the last write end is closed, and also at -1 on a read error. What came
        // before is kept.
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        ::close(fd_);
        int status = 0;
        ::waitpid(child_, &status, 0);
        // Marks the child as reaped. A second call then answers "not started" and does not wait
        // for a process id that may belong to someone else by now.
        child_ = 0;
        // The number is the raw wait status, not the exit code: a script that exits with 1 shows
        // as FAILED(256), a failed execv as FAILED(32512). The prefix also makes a silent failure
        // differ from the empty text that callers expect.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text = "FAILED(" + std::to_string(status) + "): " + text;
        return text;
    }

private:
    // Greater than 0 while a child is to be reaped, 0 once it has been, and -1 when none was
    // started.
    pid_t child_ = -1;
    // The read end of the pipe, valid from a successful fork until `output` closes it.
    int fd_ = -1;
};

// Runs a script to its end and gives its output. Use PythonRun itself where Python should work
// alongside the test.
std::string runPython(const std::string& script, const std::vector<std::string>& args = {}) {
    return PythonRun(script, args).output();
}

// Turns bytes into the form Python's bytes.hex() prints, high half first: 0xE9 gives "e9". Texts
// with line feeds, NULs or bytes that are no UTF-8 can then be compared line by line and still be
// read in a failure message.
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The bytes are taken as unsigned char. As a signed char, 0xE9 would be negative and the shift
    // would index before the start of `digits`.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A four by four sheet with every kind the basic tests need and with gaps between. `at` enlarges
// the sheet as cells are set, so the Bool at (3, 3) is what makes it four rows and four columns;
// cells never set stay Empty.
xlsx::Sheet sample() {
    xlsx::Sheet s;
    s.name = "Data";
    s.at(0, 0) = {xlsx::Kind::Text, 0, "Title, with comma"};
    // A text that begins with an equals sign must stay a text and not turn into a formula.
    s.at(0, 1) = {xlsx::Kind::Text, 0, "=SUM(A1)"};
    s.at(0, 2) = {xlsx::Kind::Text, 0, "Zürich 'quoted' \"x\""};
    // Dates are days counted from 30 December 1899, with the time of day as the fraction: 15
    // minutes are 15/1440 of a day.
    s.at(1, 0) = {xlsx::Kind::Date, 40238.0, ""};                 // 2010-03-01
    s.at(1, 1) = {xlsx::Kind::Date, 40238.0 + 15.0 / 1440, ""};   // 00:15
    s.at(1, 2) = {xlsx::Kind::Number, 1234.5678, ""};
    // A small negative value, so that sign and exponent have to survive the way through the file's
    // decimal text.
    s.at(2, 2) = {xlsx::Kind::Number, -1.5e-7, ""};
    s.at(3, 3) = {xlsx::Kind::Bool, 1, ""};
    return s;
}

}  // namespace

TEST(Workbook, RoundTripKeepsKindsAndValues) {
    fs::path f = tempDir() / "rt.xlsx";
    xlsx::WriteXlsx(f.string(), sample());
    // The sheet was written as "Data" and is asked for as "data", so finding it requires a match
    // without regard to case. The name it returns must still be the one written.
    xlsx::Sheet r = xlsx::ReadSheet(f.string(), xlsx::SheetRef::Named("data"));
    EXPECT_EQ(r.name, "Data");
    ASSERT_EQ(r.rows, 4);
    ASSERT_EQ(r.cols, 4);
    xlsx::Sheet s = sample();
    // Goes over empty cells too. The tolerance below is relative, so a cell whose number is 0 has
    // to match exactly.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
            EXPECT_EQ(r.at(row, col).kind, s.at(row, col).kind);
            // The writer keeps 16 significant digits.
            EXPECT_NEAR(r.at(row, col).number, s.at(row, col).number, std::abs(s.at(row, col).number) * 1e-15);
            EXPECT_EQ(r.at(row, col).text, s.at(row, col).text);
        }
    // The target's name with this suffix must not exist after a finished write.
    EXPECT_FALSE(fs::exists(f.string() + ".~tmp"));
    xlsx::Sheet tiny;
    // 0.1 + 0.2 is 0.30000000000000004 in double. Sixteen digits bring it back as 0.3, about
    // 5.6e-17 away, which the tolerance of 1e-16 allows. Writing to `f` again also covers
    // replacing an existing workbook.
    tiny.at(0, 0) = {xlsx::Kind::Number, 0.1 + 0.2, ""};
    xlsx::WriteXlsx(f.string(), tiny);
    EXPECT_NEAR(xlsx::ReadSheet(f.string(), xlsx::SheetRef::At(0)).at(0, 0).number, 0.1 + 0.2, 1e-16);
}

TEST(Workbook, IndependentReaderSeesTheSameNumbersAndDates) {
    fs::path f = tempDir() / "ours.xlsx";
    xlsx::WriteXlsx(f.string(), sample());
    // openpyxl gives a datetime only for a cell whose number format is a date format. The expected
    // text therefore checks the styles written with the dates as well as their serials.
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
    // The sheet to be read is the second one, so a reader that ignored the index would return the
    // empty first sheet. Row 4 has no cells at all, and C5 and D5 hold the same text.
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
    // The index counts from 0, so At(1) is "Readings".
    xlsx::Sheet s = xlsx::ReadSheet(f.string(), xlsx::SheetRef::At(1));
    EXPECT_EQ(s.name, "Readings");
    ASSERT_EQ(s.rows, 5);
    ASSERT_EQ(s.cols, 4);
    EXPECT_EQ(s.at(0, 1).text, "kW");
    EXPECT_EQ(s.at(1, 0).kind, xlsx::Kind::Date);
    // 39814 is 1 January 2009 and 1/24 is one o'clock. The date without a time, one day later, is
    // the whole number 39815.
    EXPECT_DOUBLE_EQ(s.at(1, 0).number, 39814.0 + 1.0 / 24);
    EXPECT_EQ(s.at(2, 0).kind, xlsx::Kind::Date);
    EXPECT_DOUBLE_EQ(s.at(2, 0).number, 39815.0);
    EXPECT_EQ(s.at(1, 1).kind, xlsx::Kind::Number);
    EXPECT_EQ(s.at(1, 1).number, 12.25);
    EXPECT_EQ(s.at(2, 1).number, -3);
    EXPECT_EQ(s.at(4, 2).text, "shared");
    EXPECT_EQ(s.at(4, 3).text, "shared");
    // D4 lies in the row that was never written. It exists in the sheet because the block reaches
    // down to row 5, and it must be Empty, not a zero.
    EXPECT_EQ(s.at(3, 3).kind, xlsx::Kind::Empty);
}

TEST(Workbook, ReadsAnXlsWorkbook) {
    fs::path f = tempDir() / "old.xls";
    // The date needs an explicit number format: an .xls cell holds only a number, and its style is
    // what tells the reader that it is a date.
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
    // A billionth of a day is under a tenth of a millisecond. This leaves room for the different
    // ways in which xlwt and this test compute the fraction.
    EXPECT_NEAR(s.at(1, 0).number, 40238.0 + 15.0 / 1440, 1e-9);
    EXPECT_EQ(s.at(1, 1).number, 4.5);
    EXPECT_EQ(s.at(2, 1).number, 7);
}

TEST(Workbook, MissingSheetAndDamagedFilesAreTold) {
    fs::path f = tempDir() / "one.xlsx";
    xlsx::WriteXlsx(f.string(), sample());
    try {
        xlsx::ReadSheet(f.string(), xlsx::SheetRef::Named("Nope"));
        // Reached only if nothing was thrown. FAIL also leaves the test at once, so the checks
        // after this block do not run.
        FAIL();
    } catch (const xlsx::Error& e) {
        EXPECT_EQ(e.code(), xlsx::Error::NoSuchSheet);
    }
    // The workbook has one sheet, so index 1 is the first that is out of range.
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

// A refusal of a damaged workbook says which file and, within it, which part.
TEST(Workbook, ARefusalNamesTheFileAndItsPart) {
    // Each case damages one thing: the number in a cell, the index of a shared text in a package
    // that has none, the nesting of the XML, and the zip package itself.
    struct Case {
        const char* name;
        const char* sheet;  // the worksheet part; none: the file is no zip package
        const char* reason;
    } cases[] = {
        {"number.xlsx", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>12abc</v></c></row></sheetData></worksheet>",
         "The workbook part xl/worksheets/sheet1.xml is damaged. The number \"12abc\" in cell A1 of the worksheet does not read."},
        {"shared.xlsx", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row></sheetData></worksheet>",
         "The workbook part xl/worksheets/sheet1.xml is damaged. A shared text of the worksheet is missing."},
        {"xml.xlsx", "<worksheet><sheetData><row></sheetData>",
         "The workbook part xl/worksheets/sheet1.xml is not well-formed XML."},
        {"text.xlsx", nullptr, "The file is not an Excel workbook."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path f = tempDir() / c.name;
        if (c.sheet) {
            // The smallest package these tests get by with: the workbook, its relations and one
            // worksheet. The target "worksheets/sheet1.xml" is relative to xl/, which is why the
            // messages name xl/worksheets/sheet1.xml. The sheet text stands inside a single-quoted
            // Python string, so it may hold no single quote and no line break.
            ASSERT_EQ(runPython("import zipfile\n"
                                "z = zipfile.ZipFile(r'" + f.string() + "', 'w', zipfile.ZIP_DEFLATED)\n"
                                "z.writestr('xl/workbook.xml', '<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" "
                                "r:id=\"rId1\"/></sheets></workbook>')\n"
                                "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"rId1\" "
                                "Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>')\n"
                                "z.writestr('xl/worksheets/sheet1.xml', '" + std::string(c.sheet) + "')\n"
                                "z.close()\n"),
                      "");
        } else {
            std::ofstream(f) << "not a workbook";
        }
        // Both ways in must refuse with the same words. SheetNames has to notice a bad number
        // inside the worksheet too, although it is asked only for names.
        for (const bool names : {false, true}) {
            try {
                if (names) xlsx::SheetNames(f.string());
                else xlsx::ReadSheet(f.string(), xlsx::SheetRef::At(0));
                // ADD_FAILURE does not leave the test, so the other call and the remaining cases
                // still run.
                ADD_FAILURE() << "read";
            } catch (const xlsx::Error& e) {
                EXPECT_EQ(e.code(), xlsx::Error::Unreadable);
                EXPECT_EQ(std::string(e.what()), "The Excel file " + f.string() + " cannot be read. " + c.reason);
            }
        }
    }
}

TEST(Workbook, TooLargeIsRefusedBeforeTheOldFileIsTouched) {
    fs::path f = tempDir() / "keep.xlsx";
    std::ofstream(f) << "old";
    xlsx::Sheet s;
    // Sets the size by hand to one row more than a worksheet holds. With one column, `cells` needs
    // one entry a row to agree with `rows` and `cols`.
    s.rows = xlsx::MaxRows + 1;
    s.cols = 1;
    s.cells.resize(static_cast<size_t>(s.rows));
    try {
        xlsx::WriteXlsx(f.string(), s);
        FAIL();
    } catch (const xlsx::Error& e) {
        EXPECT_EQ(e.code(), xlsx::Error::TooLarge);
    }
    // The old content must still be there, so the size has to be checked before the target is
    // opened or replaced.
    std::ifstream in(f);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
}

namespace {

// The largest resident size this process has had so far; Linux gives it in KiB. It never falls, so
// a difference of two calls shows just the growth beyond every earlier peak.
long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A workbook whose one worksheet holds `count` times `block` (bytes of the
// part, as Python writes them) and then `tail` inside <sheetData>, written by
// Python so that this process never holds the part.
fs::path workbookOfBlocks(const std::string& name, const std::string& block, long long count, const std::string& tail) {
    fs::path f = tempDir() / name;
    std::ostringstream script;
    script <<
        "import zipfile\n"
        "ct = '<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>'\n"
        "rels = '<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>'\n"
        "wb = '<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>'\n"
        "wbrels = '<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>'\n"
        "with zipfile.ZipFile('" << f.string() << "', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('[Content_Types].xml', ct)\n"
        "    z.writestr('_rels/.rels', rels)\n"
        "    z.writestr('xl/workbook.xml', wb)\n"
        "    z.writestr('xl/_rels/workbook.xml.rels', wbrels)\n"
        "    with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as s:\n"
        "        s.write(b'<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>')\n"
        "        block = " << block << "\n"
        "        for i in range(" << count << "):\n"
        "            s.write(block)\n"
        "        s.write(b'" << tail << "</sheetData></worksheet>')\n";
    // A failed script is reported here, yet the path is returned all the same, so the caller's own
    // checks then fail as well.
    EXPECT_EQ(runPython(script.str()), "");
    return f;
}

// `padding` bytes of rows of empty cells before one real cell.
fs::path paddedWorkbook(const std::string& name, long long padding) {
    // One block is 5 + 16383 * 4 + 6 = 65543 bytes, hence the divisor. The division rounds down: 1
    // MiB gives 15 blocks, 160 MiB gives 2559. The real row names itself row 1, so its cell is A1
    // however many rows without a number stand before it.
    return workbookOfBlocks(name, "b'<row>' + b'<c/>' * 16383 + b'</row>'", padding / 65543,
                            "<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>");
}

}  // namespace

TEST(Workbook, APartFarLargerThanItsCellsIsRefusedWithoutHoldingIt) {
    const fs::path bomb = paddedWorkbook("bomb.xlsx", 160ll * 1024 * 1024);
    // Makes sure the case is what it claims to be: about 160 MiB of worksheet in a file of under 2
    // MiB.
    EXPECT_LT(fs::file_size(bomb), 2u * 1024 * 1024);
    // Taken after the workbook is made and before the read, so the growth that is checked belongs
    // to the read.
    const long before = PeakKiB();
    try {
        xlsx::ReadSheet(bomb.string(), xlsx::SheetRef::At(0));
        ADD_FAILURE() << "the bomb was read";
    } catch (const xlsx::Error& e) {
        EXPECT_EQ(e.code(), xlsx::Error::Unreadable);
        EXPECT_NE(std::string(e.what()).find("unpacks to far more than the cells it holds"), std::string::npos)
            << e.what();
    }
    // Held whole, the part and its tree took gigabytes before.
    EXPECT_LT(PeakKiB() - before, 32 * 1024);

    // A little padding, as other writers leave, still reads.
    const xlsx::Sheet small = xlsx::ReadSheet(paddedWorkbook("padded.xlsx", 1024 * 1024).string(), xlsx::SheetRef::At(0));
    // The 15 rows of empty cells must not count towards the size, or the sheet would have more
    // than one row.
    ASSERT_EQ(small.rows, 1);
    EXPECT_EQ(small.at(0, 0).number, 7);
}

TEST(Workbook, BareRowsAndRowsPastTheLastAreRefused) {
    // `block` and `count` go to workbookOfBlocks as they are. In the second case 17 rows times
    // 61681 make 1048577, one more than the 1048576 a worksheet holds, so just the very last row
    // is at fault.
    struct Case {
        const char* name;
        const char* block;
        long long count;
        const char* message;
    } cases[] = {
        // 42 MB of bare rows (numbered, so no row runs past the last): a row
        // earns nothing until it holds a cell with content.
        {"bare.xlsx", "b'<row r=\"7\"/>' * 5000", 600,
         "The workbook part xl/worksheets/sheet1.xml unpacks to far more than the cells it holds."},
        // 1,048,577 numbered rows without r: the last has no place on a worksheet.
        {"implicit.xlsx", "b'<row><c><v>1</v></c></row>' * 17", 61681, "The workbook part xl/worksheets/sheet1.xml is damaged. A row number of the worksheet is out of range."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path f = workbookOfBlocks(c.name, c.block, c.count, "");
        // The packed file is small in both cases, so its size alone cannot be the reason for the
        // refusal.
        EXPECT_LT(fs::file_size(f), 1024u * 1024);
        const long before = PeakKiB();
        try {
            xlsx::ReadSheet(f.string(), xlsx::SheetRef::At(0));
            ADD_FAILURE() << "read without a word";
        } catch (const xlsx::Error& e) {
            EXPECT_EQ(e.code(), xlsx::Error::Unreadable);
            EXPECT_EQ(std::string(e.what()), "The Excel file " + f.string() + " cannot be read. " + c.message);
        }
        // The bound is wider than for the padded workbook, because the second case holds 1048576
        // good rows of one cell before the refusal comes.
        EXPECT_LT(PeakKiB() - before, 200 * 1024);
    }
}

TEST(Workbook, TheNextExportRemovesWhatAKilledOneLeft) {
    // A directory of its own, because the test treats whatever appears in it as the writer's work.
    const fs::path dir = testing_home::makeTempDir("xlsx-killed");
    const fs::path f = dir / "export.xlsx";
    xlsx::Sheet big;
    // 800000 cells keep the writer busy long enough to be killed in the middle. Were it to finish
    // first, the check of the wait status below would fail.
    big.resize(200000, 4);
    for (int r = 0; r < big.rows; ++r)
        for (int c = 0; c < big.cols; ++c) big.at(r, c) = {xlsx::Kind::Number, r * 4.0 + c, ""};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child writes its own copy of the sheet and leaves through _Exit, so it never goes on to
    // run the rest of the test program.
    if (child == 0) {
        try {
            xlsx::WriteXlsx(f.string(), big);
        } catch (...) {
        }
        std::_Exit(0);
    }
    // Killed once its temporary is there: inside the export.
    auto entries = [&] {
        // Lists the directory afresh on each call. The loop below asks every millisecond until the
        // writer's first file shows up.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    };
    while (entries().empty()) ::usleep(1000);
    ::kill(child, SIGKILL);
    // After waitpid the child is gone and the directory can no longer change under the checks.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Exactly one file may be left, and it must not bear the target's name: an unfinished workbook
    // never stands where a finished one is expected.
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_NE(entries()[0], "export.xlsx");  // what the killed writer left
    xlsx::WriteXlsx(f.string(), sample());
    // The next write has to leave its own file and nothing else, so it must also have found and
    // removed what the dead process left.
    EXPECT_EQ(entries(), std::vector<std::string>{"export.xlsx"});
}

TEST(Workbook, ALargeSheetStreamsThrough) {
    xlsx::Sheet s;
    s.resize(60000, 4);
    // A mixed sheet with one kind in each column: quarter hours as dates, numbers with exact
    // binary fractions, seven different texts from "t0" to "t6", and alternating Bools.
    for (int r = 0; r < s.rows; ++r) {
        s.at(r, 0) = {xlsx::Kind::Date, 40000.0 + r / 96.0, ""};
        s.at(r, 1) = {xlsx::Kind::Number, r * 0.25, ""};
        s.at(r, 2) = {xlsx::Kind::Text, 0, std::string("t").append(std::to_string(r % 7))};
        s.at(r, 3) = {xlsx::Kind::Bool, static_cast<double>(r & 1), ""};
    }
    fs::path f = tempDir() / "large.xlsx";
    xlsx::WriteXlsx(f.string(), s);
    const xlsx::Sheet r = xlsx::ReadSheet(f.string(), xlsx::SheetRef::At(0));
    ASSERT_EQ(r.rows, 60000);
    ASSERT_EQ(r.cols, 4);
    // Looks at the last rows, since a lost or doubled row anywhere before would shift them. Row
    // 59999 must give 14999.75 and, as 59999 % 7 is 2, the text "t2".
    EXPECT_EQ(r.at(59999, 1).number, 59999 * 0.25);
    EXPECT_EQ(r.at(59999, 2).text, std::string("t").append(std::to_string(59999 % 7)));
    EXPECT_EQ(r.at(59998, 0).kind, xlsx::Kind::Date);
}

TEST(Workbook, WritingKeepsTheModeAndNeverFollowsAPlantedLink) {
    const fs::path dir = testing_home::makeTempDir("xlsx-write");
    const fs::path f = dir / "private.xlsx";
    xlsx::WriteXlsx(f.string(), sample());
    // Narrows the rights to the owner. Replacing the file must carry this mode over and not fall
    // back to the one a new file gets.
    fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write);
    // A link where the writer's temporary file used to be.
    const fs::path victim = dir / "victim.txt";
    std::ofstream(victim) << "untouched";
    // The link has the temporary name the round trip test looks for. A writer that opened this
    // path plainly would write through it into victim.txt.
    fs::create_symlink(victim, f.string() + ".~tmp");
    xlsx::WriteXlsx(f.string(), sample());
    EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::ifstream in(victim);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(xlsx::ReadSheet(f.string(), xlsx::SheetRef::At(0)).at(1, 2).number, 1234.5678);
    // Nothing of the writer is left beside the target.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    // The workbook, victim.txt and the link itself. The link is not removed, and no temporary file
    // of the writer's stays.
    EXPECT_EQ(entries, 3);
    // A new file takes the usual mode.
    const mode_t mask = ::umask(022);
    xlsx::WriteXlsx((dir / "new.xlsx").string(), sample());
    ::umask(mask);
    EXPECT_EQ(fs::status(dir / "new.xlsx").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST(Workbook, StreamedTextsKeepTheirRunsAndLeavePhoneticsOut) {
    // These workbooks are read from the source tree, whose root the build passes in as
    // KB_SOURCE_DIR.
    const std::string corpus = std::string(KB_SOURCE_DIR) + "/platform/xlsx/tests/fuzz/corpus/";
    const xlsx::Sheet s = xlsx::ReadSheet(corpus + "inline-and-shared-texts.xlsx", xlsx::SheetRef::At(0));
    ASSERT_EQ(s.rows, 2);
    ASSERT_EQ(s.cols, 5);
    // A text split into runs has to come back as one text, and the ampersand in the next cell as a
    // plain character.
    EXPECT_EQ(s.at(0, 0).text, "ab");
    EXPECT_EQ(s.at(0, 1).text, "s&t");
    EXPECT_EQ(s.at(0, 2).kind, xlsx::Kind::Bool);
    EXPECT_EQ(s.at(0, 2).number, 0);
    // An error value is a kind of its own, with its code kept as text.
    EXPECT_EQ(s.at(0, 3).kind, xlsx::Kind::Error);
    EXPECT_EQ(s.at(0, 3).text, "#N/A");
    EXPECT_EQ(s.at(0, 4).text, "f");
    EXPECT_EQ(s.at(1, 0).number, 1000);
    // A part with a document type (an entity trick) is refused.
    EXPECT_THROW(xlsx::ReadSheet(corpus + "doctype-entities.xlsx", xlsx::SheetRef::At(0)), xlsx::Error);
}

// Numbers a worksheet writer does not write itself (signs, exponents, padding,
// hexadecimal, underflow) read as they always did; trailing letters do not.
TEST(Workbook, EveryNumberFormReadsAsBefore) {
    struct Case {
        const char* text;
        double number;
    };
    // The values are compared exactly. 1e-400 is below the smallest double and has to read as 0,
    // not as damage; " 2 " and the tab show that blanks around a number are dropped.
    const Case cases[] = {{"1234.5678", 1234.5678}, {" 2 ", 2}, {"+1.5", 1.5}, {"-1E3", -1000},
                          {"\t4", 4},               {"0x10", 16}, {"1e-400", 0}, {".5", 0.5}};
    std::string cells;
    int row = 0;
    for (const Case& c : cases) {
        // Rows are numbered from 1, so case i stands in cell A(i+1) and is read back from row
        // index i.
        const std::string r = std::to_string(++row);
        cells += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + c.text + "</v></c></row>";
    }
    // A lambda that returns nothing, as ASSERT_EQ needs. A failed assertion leaves only the
    // lambda, and the test itself goes on.
    auto write = [](const fs::path& f, const std::string& sheetData) {
        std::string out = runPython(
            "import zipfile\n"
            "z = zipfile.ZipFile(r'" + f.string() + "', 'w', zipfile.ZIP_DEFLATED)\n"
            "z.writestr('xl/workbook.xml', '<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>')\n"
            "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"rId1\" "
            "Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>')\n"
            "z.writestr('xl/worksheets/sheet1.xml', '<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>')\n"
            "z.close()\n");
        ASSERT_EQ(out, "");
    };
    const fs::path f = tempDir() / "numbers.xlsx";
    write(f, cells);
    const xlsx::Sheet s = xlsx::ReadSheet(f.string(), xlsx::SheetRef::At(0));
    ASSERT_EQ(s.rows, static_cast<int>(std::size(cases)));
    for (int i = 0; i < s.rows; ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(s.at(i, 0).kind, xlsx::Kind::Number);
        EXPECT_EQ(s.at(i, 0).number, cases[i].number);
    }
    // Replaces the workbook at the same path by one with a single bad number, so that the refusal
    // cannot come from another cell.
    write(f, "<row r=\"1\"><c r=\"A1\"><v>12abc</v></c></row>");
    EXPECT_THROW(xlsx::ReadSheet(f.string(), xlsx::SheetRef::At(0)), xlsx::Error);
}

// The rows are told as the worksheet is packed, in order, the last once the
// package is whole; a caller's failure in the telling ends the write with its
// own error and leaves no file.
TEST(Workbook, TheRowsAreToldAsTheyArePacked) {
    xlsx::Sheet s;
    s.resize(5000, 2);
    for (int r = 0; r < s.rows; ++r) s.at(r, 0) = {xlsx::Kind::Number, r * 1.0, ""};
    const fs::path f = tempDir() / "told.xlsx";
    std::vector<int> told;
    xlsx::WriteXlsx(f.string(), s, [&](int rows) { told.push_back(rows); });
    // A report comes every 1024 rows and once more at the end: 5000 is 4 * 1024 + 904, so the last
    // step is shorter and gives the full count.
    EXPECT_EQ(told, (std::vector<int>{1024, 2048, 3072, 4096, 5000}));
    EXPECT_EQ(xlsx::ReadSheet(f.string(), xlsx::SheetRef::At(0)).at(4999, 0).number, 4999);
    const fs::path g = tempDir() / "stopped.xlsx";
    EXPECT_THROW(xlsx::WriteXlsx(g.string(), s,
                                 [](int rows) {
                                     // First true at the report of 3072, when part of the sheet is
                                     // already packed. The exception must come out of WriteXlsx as
                                     // a runtime_error and not be turned into an xlsx::Error.
                                     if (rows > 2048) throw std::runtime_error("stopped");
                                 }),
                 std::runtime_error);
    EXPECT_FALSE(fs::exists(g));
    // Looks for a leftover under any name that contains the target's, since the name of a
    // temporary file is not fixed here.
    for (const auto& e : fs::directory_iterator(tempDir()))
        EXPECT_EQ(e.path().filename().string().find("stopped"), std::string::npos) << e.path();
}

// Every text reaches both readers as the user had it: control characters, a
// carriage return and a text that reads as an escape come back exactly; bytes
// that are no UTF-8 come back as the windows-1252 characters they are, and
// characters XML cannot carry as U+FFFD, never as a workbook nobody reads.
TEST(Workbook, EveryTextReadsBackAsItWasMeant) {
    // `text` is what the cell is given and `back` what both readers must return. They differ just
    // where the input is no valid UTF-8 or holds a character XML cannot carry.
    struct Case {
        const char* why;
        std::string text, back;
    };
    // An example is the cut sequence: E2 82 lacks its third byte, so the two are taken as
    // windows-1252, giving U+00E2 and U+201A, in UTF-8 C3 A2 and E2 80 9A. The control characters
    // are built with an explicit length of 7, as the NUL among them would otherwise end the text
    // early.
    const std::vector<Case> cases = {
        {"accented, valid", "Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"windows-1252 byte", "Caf\xE9", "Caf\xC3\xA9"},
        {"windows-1252 quotes and euro", "\x93q\x94 \x80", "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC"},
        {"byte windows-1252 lacks", "a\x81z", "a\xC2\x81z"},  // as the program's 8-bit text reads it
        {"cut sequence", "ab\xE2\x82", "ab\xC3\xA2\xE2\x80\x9A"},
        {"encoded surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"overlong", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"non-characters", "x\xEF\xBF\xBEy\xEF\xBF\xBF", "x\xEF\xBF\xBDy\xEF\xBF\xBD"},
        {"control characters", std::string("a\x01" "b\x1F" "c\0d", 7), std::string("a\x01" "b\x1F" "c\0d", 7)},
        {"carriage returns", "one\r\ntwo\rthree\n", "one\r\ntwo\rthree\n"},
        {"tab", "a\tb", "a\tb"},
        {"text that reads as an escape", "_x0041_", "_x0041_"},
        {"an escaped underscore", "_x005F_x0041_", "_x005F_x0041_"},
        {"lower-case escape", "_x000d_ and _x00e9_", "_x000d_ and _x00e9_"},
        {"half an escape", "_x12_ _x_ _", "_x12_ _x_ _"},
        {"end of a section", "a]]>b", "a]]>b"},
        {"markup", "<b>&amp;\"'</b>", "<b>&amp;\"'</b>"},
        {"emoji", "\xF0\x9F\x98\x80 ok", "\xF0\x9F\x98\x80 ok"},
        {"padding", "  padded  ", "  padded  "},
        {"only blanks", "   ", "   "},
    };
    xlsx::Sheet s;
    // The sheet name passes through the same conversion as the texts, so it gets a byte that is no
    // UTF-8 as well.
    s.name = "Caf\xE9";
    for (size_t i = 0; i < cases.size(); ++i) s.at(static_cast<int>(i), 0) = {xlsx::Kind::Text, 0, cases[i].text};
    const fs::path f = tempDir() / "texts.xlsx";
    xlsx::WriteXlsx(f.string(), s);

    const xlsx::Sheet ours = xlsx::ReadSheet(f.string(), xlsx::SheetRef::At(0));
    EXPECT_EQ(ours.name, "Caf\xC3\xA9");
    ASSERT_EQ(ours.rows, static_cast<int>(cases.size()));
    // openpyxl reads the part as it is; its own unescape turns Excel's escapes back.
    const std::string theirs = runPython(
        "import sys, zipfile, openpyxl\n"
        "from openpyxl.utils.escape import unescape\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "if z.testzip() or any(i.extract_version > 20 for i in z.infolist()):\n"
        "    print([(i.filename, i.extract_version, i.CRC) for i in z.infolist()])\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
        "print(unescape(ws.title).encode().hex())\n"
        "for (v,) in ws.iter_rows(min_col=1, max_col=1, values_only=True):\n"
        "    print(unescape(v).encode().hex())\n",
        {f.string()});
    // The script prints an extra line if a checksum fails or an entry needs more than zip version
    // 2.0, which plain deflate needs. The expected text has no such line, so the comparison covers
    // the package too.
    std::string expected = hex("Caf\xC3\xA9") + "\n";
    for (const Case& c : cases) expected += hex(c.back) + "\n";
    EXPECT_EQ(theirs, expected);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].why);
        EXPECT_EQ(ours.at(static_cast<int>(i), 0).kind, xlsx::Kind::Text);
        // Compared as hex, so that control characters and blanks can be told apart in a failure
        // message.
        EXPECT_EQ(hex(ours.at(static_cast<int>(i), 0).text), hex(cases[i].back));
    }
}

// Excel's 1900 calendar (as openpyxl reads it) holds a 29 February 1900, so
// the days before March 1900 are written one less; both readers give back the
// day the program had.
TEST(Workbook, DatesAroundMarch1900ReadAsTheSameDay) {
    struct Case {
        xlsx::Kind kind;
        double serial;       // the program's, from 30 December 1899
        const char* theirs;  // as openpyxl reads it; none where it has no such day
    };
    // Serial 60 is 28 February 1900 here but 59 in Excel's count, while 61 is 1 March in both. The
    // cases sit on both sides of that step, with and without a time of day, and go on to the last
    // day of the year 9999.
    const Case cases[] = {
        {xlsx::Kind::Date, -1, "1899-12-29T00:00:00"},
        {xlsx::Kind::Date, 0.5, "12:00:00"},  // a time of day, as the program shows it
        {xlsx::Kind::Time, 0.25, "06:00:00"},
        {xlsx::Kind::Date, 1, nullptr},  // 31 December 1899: Excel's "1900-01-00", a time to openpyxl
        {xlsx::Kind::Date, 1.75, nullptr},
        {xlsx::Kind::Date, 2, "1900-01-01T00:00:00"},
        {xlsx::Kind::Date, 32.25, "1900-01-31T06:00:00"},
        {xlsx::Kind::Date, 60, "1900-02-28T00:00:00"},
        {xlsx::Kind::Date, 60.5, "1900-02-28T12:00:00"},
        {xlsx::Kind::Date, 61, "1900-03-01T00:00:00"},
        {xlsx::Kind::Date, 61.5, "1900-03-01T12:00:00"},
        {xlsx::Kind::Date, 62, "1900-03-02T00:00:00"},
        {xlsx::Kind::Date, 40238 + 15.0 / 1440, "2010-03-01T00:15:00"},
        {xlsx::Kind::Date, 2958465.5, "9999-12-31T12:00:00"},
    };
    xlsx::Sheet s;
    int row = 0;
    for (const Case& c : cases) s.at(row++, 0) = {c.kind, c.serial, ""};
    const fs::path f = tempDir() / "dates.xlsx";
    xlsx::WriteXlsx(f.string(), s);
    const xlsx::Sheet ours = xlsx::ReadSheet(f.string(), xlsx::SheetRef::At(0));
    const std::string theirs = runPython(
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
        "for (v,) in ws.iter_rows(min_col=1, max_col=1, values_only=True):\n"
        "    print(v.isoformat())\n",
        {f.string()});
    std::istringstream lines(theirs);
    row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        // A line is taken for every case, also where nothing is expected of openpyxl. Otherwise
        // the later lines would be matched with the wrong cases.
        std::string line;
        std::getline(lines, line);
        if (c.theirs) {
            EXPECT_EQ(line, c.theirs);
        }
        // The cell written as Time is expected back as Date as well. Its serial, 0.25, is what
        // still makes it six o'clock.
        EXPECT_EQ(ours.at(row, 0).kind, xlsx::Kind::Date);
        EXPECT_EQ(ours.at(row, 0).number, c.serial);
        ++row;
    }
}

// What the writer refuses names the cell, before anything is written.
TEST(Workbook, ARefusalNamesTheCell) {
    struct Case {
        int row, col;
        xlsx::Cell cell;
        const char* message;
    };
    // Positions count from 0 and messages from 1, so {2, 1} is B3. The lengths sit at the limit or
    // beyond it: 32768 characters is one too many, and so is 2958466, the day after the last one.
    const Case cases[] = {
        {2, 1, {xlsx::Kind::Text, 0, std::string(32768, 'x')},
         "The text in cell B3 is longer than an Excel cell holds (32767 characters)."},
        {1, 2, {xlsx::Kind::Date, 2958466, ""},
         "The date in cell C2 is after 31 December 9999, the last day an Excel worksheet holds."},
        {0, 0, {xlsx::Kind::Time, 3e6, ""},
         "The date in cell A1 is after 31 December 9999, the last day an Excel worksheet holds."},
        // Each byte that is no UTF-8 is written as a character of its own.
        {0, 0, {xlsx::Kind::Text, 0, "x" + std::string(40000, '\xB0')},
         "The text in cell A1 is longer than an Excel cell holds (32767 characters)."},
        {0, 3, {xlsx::Kind::Text, 0, std::string(32768, '\x80')},
         "The text in cell D1 is longer than an Excel cell holds (32767 characters)."},
        {xlsx::MaxRows, 0, {xlsx::Kind::Number, 1, ""},
         "The data has 1048577 rows and 1 column; an Excel worksheet holds at most 1048576 rows and 16384 columns."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        xlsx::Sheet s;
        // Setting this one cell makes the sheet just large enough to hold it. For the last case,
        // row index 1048576 makes 1048577 rows and one column.
        s.at(c.row, c.col) = c.cell;
        const fs::path f = tempDir() / "refused.xlsx";
        try {
            xlsx::WriteXlsx(f.string(), s);
            ADD_FAILURE() << "written";
        } catch (const xlsx::Error& e) {
            EXPECT_EQ(e.code(), xlsx::Error::TooLarge);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // All cases use this path and none may create it, so a file left by one case would show
        // here.
        EXPECT_FALSE(fs::exists(f));
    }
}

namespace {

// A figure of /proc/self/status, in KiB.
long residentKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// A workbook of one worksheet (`sheet`, the whole part) and, when given, the
// shared texts and the styles: Python expressions of their bytes.
fs::path craftedWorkbook(const std::string& name, const std::string& sheet, const std::string& shared,
                         const std::string& styles) {
    const fs::path f = tempDir() / name;
    std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
        "z.writestr('xl/workbook.xml', '<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>')\n"
        "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>')\n"
        "z.writestr('xl/worksheets/sheet1.xml', sys.argv[2])\n";
    // An empty expression leaves the part out of the package altogether, which differs from a part
    // without content.
    if (!shared.empty()) script += "z.writestr('xl/sharedStrings.xml', " + shared + ")\n";
    if (!styles.empty()) script += "z.writestr('xl/styles.xml', " + styles + ")\n";
    script += "z.close()\n";
    EXPECT_EQ(runPython(script, {f.string(), sheet}), "");
    return f;
}

// A workbook of one worksheet holding this <sheetData> content, written by Python.
void workbookOfSheetData(const fs::path& f, const std::string& sheetData) {
    // Only the file name of `f` is used and the file goes into tempDir(), so `f` has to be a path
    // in that directory.
    craftedWorkbook(f.filename().string(), "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>", "", "");
}

// The rows as ReadRows tells them: "row:cell,cell" with numbers and texts.
std::string rowsTold(const fs::path& f, int stopAfter = -1) {
    std::string log;
    int told = 0;
    double last = -1;
    xlsx::ReadRows(f.string(), xlsx::SheetRef::At(0), [&](int row, const xlsx::Sheet& cells, double done) {
        EXPECT_EQ(cells.rows, 1);
        EXPECT_GE(done, last);
        last = done;
        log += (log.empty() ? "" : " ") + std::to_string(row) + ":";
        for (int c = 0; c < cells.cols; ++c) {
            const xlsx::Cell& x = cells.at(0, c);
            // An empty cell adds nothing but its comma, so "1:,8" is row index 1 with an empty
            // first cell and 8 in the second. Numbers are cut to whole ones.
            log += (c ? "," : "") + (x.kind == xlsx::Kind::Text ? x.text : x.kind == xlsx::Kind::Empty ? "" : std::to_string(static_cast<int>(x.number)));
        }
        // Returning false ends the read. The row that reaches `stopAfter` is still logged.
        return ++told != stopAfter;
    });
    // A read that ran to its end must have closed with exactly 1. One that was stopped, or that
    // had no rows, promises nothing of the kind.
    if (stopAfter < 0 && told > 0) {
        EXPECT_EQ(last, 1.0);
    }
    return log;
}

}  // namespace

// Rows come in the worksheet's order, as wide as the widest so far; rows
// missing between come empty; the caller may stop.
TEST(Workbook, ReadRowsTellsEachRowInTurn) {
    // In the gap case, the empty rows 1 and 2 are already three cells wide, because the row after
    // the gap has been read when they are told. In the case out of order, row index 0 comes twice,
    // first as a gap and later with its cell, so a caller cannot count on rising row numbers.
    struct Case {
        const char* why;
        const char* sheetData;
        int stopAfter;
        const char* told;
    } cases[] = {
        {"in order", "<row r=\"1\"><c r=\"A1\"><v>7</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>_x0041_b</t></is></c></row>"
                     "<row r=\"2\"><c r=\"B2\"><v>8</v></c></row>", -1, "0:7,Ab 1:,8"},
        {"a gap", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"4\"><c r=\"C4\"><v>4</v></c></row>", -1,
         "0:1 1:,, 2:,, 3:,,4"},
        {"rows without r", "<row><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row>", -1, "0:1,2 1:3,"},
        {"a bare row and bare cells", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"/><row r=\"3\"><c r=\"A3\"/></row>"
                     "<row r=\"5\"><c r=\"A5\"><v>5</v></c></row>", -1, "0:1 1: 2: 3: 4:5"},
        {"out of order", "<row r=\"3\"><c r=\"A3\"><v>3</v></c></row><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", -1,
         "0: 1: 2:3 0:1"},
        {"stopped", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>", 1, "0:1"},
        {"empty", "", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const fs::path f = tempDir() / "rows.xlsx";
        workbookOfSheetData(f, c.sheetData);
        EXPECT_EQ(rowsTold(f, c.stopAfter), c.told);
    }
}

// Ten years of quarter hours for 48 profiles: more cells than a sheet held
// whole may have. The program reads it back a row at a time, and openpyxl
// reads every cell the same.
TEST(Workbook, ASheetOfMoreThan16777216CellsReadsBack) {
    // 350592 rows are 3652 days of 96 quarter hours. Times 48 columns this makes 16828416 cells,
    // just above the limit that the assertion names.
    constexpr int Rows = 350592, Cols = 48;
    static_assert(static_cast<long long>(Rows) * Cols > 16777216);
    // Sixty-fourths are exact in binary and need at most six decimals. The value thus survives the
    // written digits, and Python computes the very same number.
    auto number = [](int r, int c) { return r + c / 64.0; };
    const fs::path f = tempDir() / "huge.xlsx";
    {
        // Lives in a block of its own so that its memory is released before the read is measured.
        xlsx::Sheet s;
        s.resize(Rows, Cols);
        for (int r = 0; r < Rows; ++r) {
            // 40179 is 1 January 2010. The first row is a quarter past midnight, as the Python
            // script computes it too.
            s.at(r, 0) = {xlsx::Kind::Date, 40179 + (r + 1) / 96.0, ""};
            for (int c = 1; c < Cols; ++c) s.at(r, c) = {xlsx::Kind::Number, number(r, c), ""};
        }
        xlsx::WriteXlsx(f.string(), s);
    }
    // openpyxl reads it meanwhile.
    PythonRun theirs(
        "import sys, datetime, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]\n"
        "start = datetime.datetime(2010, 1, 1)\n"
        "rows = wrong = 0\n"
        "for r, row in enumerate(ws.iter_rows(values_only=True)):\n"
        "    rows += 1\n"
        "    wrong += len(row) != 48 or row[0] != start + datetime.timedelta(minutes=15 * (r + 1))\n"
        "    wrong += sum(v != r + c / 64 for c, v in enumerate(row) if c)\n"
        "print(rows, wrong)\n",
        {f.string()});
    // The peak is counted from here: the sheet written above is gone.
    std::ofstream("/proc/self/clear_refs") << "5";
    // Writing 5 to clear_refs, as done just above, sets VmHWM back to the present resident size.
    // The later VmHWM less this value is then the growth during the read.
    const long before = residentKiB("VmRSS:");
    long long wrong = 0;
    int next = 0;
    xlsx::ReadRows(f.string(), xlsx::SheetRef::At(0), [&](int r, const xlsx::Sheet& cells, double) {
        // `next` counts the rows told and checks that none is left out, doubled or out of place.
        // Each failed check adds to `wrong`, so millions of cells end in one expectation and not
        // in millions of messages.
        wrong += r != next++ || cells.cols != Cols || cells.at(0, 0).kind != xlsx::Kind::Date ||
                 cells.at(0, 0).number != 40179 + (r + 1) / 96.0;
        for (int c = 1; c < Cols; ++c)
            wrong += cells.at(0, c).kind != xlsx::Kind::Number || cells.at(0, c).number != number(r, c);
        return true;
    });
    EXPECT_EQ(next, Rows);
    EXPECT_EQ(wrong, 0);
    // The sheet is never held: a row, the part's piece and the package's directory.
    const long peak = residentKiB("VmHWM:") - before;
    std::printf("reading %lld cells a row at a time: peak %ld KiB above the %ld KiB before\n", 1LL * Rows * Cols, peak,
                before);
    // As bare doubles alone the cells would take about 128 MiB, so 16 MiB can hold only if the
    // sheet is not kept.
    EXPECT_LT(peak, 16 * 1024);
    // Asked for last, so that Python reads during the test's own read. It is another process, and
    // its memory is not in the figures above.
    EXPECT_EQ(theirs.output(), std::to_string(Rows) + " 0\n");
}

// The longest text a cell takes, counted as it is written: valid sequences
// and stray bytes alike are one character each.
TEST(Workbook, TheLongestTextIsWrittenWhole) {
    xlsx::Sheet s;
    // One letter and 32766 stray bytes are 32767 characters, exactly the limit. Each B0 becomes a
    // character of two bytes, so the text comes back as 65533 bytes.
    s.at(0, 0) = {xlsx::Kind::Text, 0, "x" + std::string(32766, '\xB0')};
    // 32767 / 3 * 3 is 32766, and the euro sign is one more character in three bytes. The text has
    // 32769 bytes and must still pass, which shows that the limit counts characters.
    s.at(1, 0) = {xlsx::Kind::Text, 0, std::string(32767 / 3 * 3, 'a') + "\xE2\x82\xAC"};
    const fs::path f = tempDir() / "longest.xlsx";
    const xlsx::WriteReport report = xlsx::WriteXlsx(f.string(), s);
    // Only the first text had to be converted; the second was valid already and is not counted.
    EXPECT_EQ(report.changedTexts, 1);
    const xlsx::Sheet back = xlsx::ReadSheet(f.string(), xlsx::SheetRef::At(0));
    EXPECT_EQ(back.at(0, 0).text.size(), 1u + 2u * 32766u);
    EXPECT_EQ(back.at(1, 0).text.size(), 32766u + 3u);
}

// A sheet name the writer has to change is counted in its report, as a text is.
TEST(Workbook, AChangedSheetNameIsCounted) {
    struct Case {
        std::string given, written;
        int64_t changed;
    };
    // Control characters become blanks, and the rest of the name stays. A name with brackets, with
    // quotes at its ends or of more than 31 characters is replaced whole by "Sheet1". An empty
    // name gets "Sheet1" too, but is not counted, as nothing the user gave was changed.
    const Case cases[] = {
        {"Data", "Data", 0},
        {"", "Sheet1", 0},
        {"a\tb", "a b", 1},
        {"line\nfeed", "line feed", 1},
        {"bad[name]", "Sheet1", 1},
        {"'quoted'", "Sheet1", 1},
        {std::string(32, 'n'), "Sheet1", 1},
        {"Caf\xE9", "Caf\xC3\xA9", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        xlsx::Sheet s;
        s.name = c.given;
        s.at(0, 0) = {xlsx::Kind::Number, 1, ""};
        const fs::path f = tempDir() / "named.xlsx";
        const xlsx::WriteReport report = xlsx::WriteXlsx(f.string(), s);
        EXPECT_EQ(report.changedTexts, c.changed);
        // `firstChanged` says in words where the first change was made, and stays empty when there
        // was none.
        EXPECT_EQ(report.firstChanged, c.changed ? "the worksheet name" : "");
        EXPECT_EQ(xlsx::ReadSheet(f.string(), xlsx::SheetRef::At(0)).name, c.written);
    }
}

namespace {

// The cells ReadRows gives, as "A1=7 B1=text" (numbers, dates as d:serial, texts).
std::string cellsRead(const fs::path& f, long& peakGrowthKiB) {
    malloc_trim(0);  // what earlier tests freed is handed back, so the read's own memory shows
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = residentKiB("VmRSS:");
    std::string out;
    // Takes the peak in its destructor, which runs on a normal return and while an exception
    // leaves the function.
    struct Peak {
        long before;
        long& growth;
        ~Peak() { growth = residentKiB("VmHWM:") - before; }  // refused or not
    } watch{before, peakGrowthKiB};
    xlsx::ReadRows(f.string(), xlsx::SheetRef::At(0), [&](int row, const xlsx::Sheet& cells, double) {
        // Looks at eight columns at most, so one letter from A to H is enough to name a cell.
        for (int c = 0; c < std::min(cells.cols, 8); ++c) {
            const xlsx::Cell& x = cells.at(0, c);
            if (x.kind == xlsx::Kind::Empty) continue;
            out += (out.empty() ? "" : " ") + std::string(1, static_cast<char>('A' + c)) +
                   std::to_string(row + 1) + "=" +
                   (x.kind == xlsx::Kind::Text ? x.text
                    : x.kind == xlsx::Kind::Date ? "d:" + std::to_string(static_cast<int>(x.number))
                                                 : std::to_string(static_cast<int>(x.number)));
        }
        return true;
    });
    return out;
}

}  // namespace

// A small file costs what its sheet uses: shared texts are read only when a
// cell asks for one, kept end to end; styles are streamed, a byte each; and a
// part that holds more items than its packed size can mean is refused.
TEST(Workbook, SharedTextsAndStylesCostWhatTheSheetUses) {
    // `shared` and `styles` are Python expressions for craftedWorkbook. In each case just one of
    // them is given, and the refusal is expected to name that part.
    struct Case {
        const char* name;
        const char* sheet;
        std::string shared, styles;
        const char* read;     // the cells read; none: refused, saying why
        long peakKiB;         // the read's own peak, at most
    };
    // Indexes in the cells count from 0: after a million short texts, "last" is number 1000000,
    // and the last of a million styles is 999999. Format 14 is a built-in date format, so 40000
    // has to come back as a date.
    const Case cases[] = {
        // None used: the part is never read (so its damage at the end goes unseen).
        {"unused.xlsx", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData></worksheet>",
         "b'<sst>' + b'<si><t>a</t></si>' * 4194304 + b'<<damaged'", "", "A1=7", 8 * 1024},
        // The last of a million used: four bytes an item and its text.
        {"used.xlsx", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>1000000</v></c></row></sheetData></worksheet>",
         "b'<sst>' + b'<si><t>a</t></si>' * 1000000 + b'<si><t>last</t></si></sst>'", "", "A1=last", 24 * 1024},
        // 4,194,304 from 170 KB: more than such a part can mean.
        {"many.xlsx", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>4194303</v></c></row></sheetData></worksheet>",
         "b'<sst>' + b'<si><t>a</t></si>' * 4194304 + b'</sst>'", "", nullptr, 32 * 1024},
        // A million date styles, the last used.
        {"dates.xlsx", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" s=\"999999\"><v>40000</v></c></row></sheetData></worksheet>",
         "", "b'<styleSheet><cellXfs>' + b'<xf numFmtId=\"14\"/>' * 1000000 + b'</cellXfs></styleSheet>'", "A1=d:40000",
         16 * 1024},
        // 3,145,728 date styles and 12,700,000 bare ones in well under a megabyte.
        {"datestyles.xlsx", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" s=\"3145727\"><v>40000</v></c></row></sheetData></worksheet>",
         "", "b'<styleSheet><cellXfs>' + b'<xf numFmtId=\"14\"/>' * 3145728 + b'</cellXfs></styleSheet>'", nullptr, 32 * 1024},
        {"bare.xlsx", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" s=\"12699999\"><v>5</v></c></row></sheetData></worksheet>",
         "", "b'<styleSheet><cellXfs>' + b'<xf/>' * 12700000 + b'</cellXfs></styleSheet>'", nullptr, 32 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path f = craftedWorkbook(c.name, c.sheet, c.shared, c.styles);
        EXPECT_LT(fs::file_size(f), 1024u * 1024);
        // Filled by cellsRead on both ways out, so the bound below is checked for refused files
        // too.
        long peak = 0;
        try {
            const std::string read = cellsRead(f, peak);
            // A file that should have been refused fails here and shows what was read from it.
            EXPECT_TRUE(c.read) << "read: " << read;
            if (c.read) {
                EXPECT_EQ(read, c.read);
            }
        } catch (const xlsx::Error& e) {
            EXPECT_FALSE(c.read) << e.what();
            EXPECT_EQ(e.code(), xlsx::Error::Unreadable);
            const std::string part = c.shared.empty() ? "xl/styles.xml" : "xl/sharedStrings.xml";
            const std::string what = e.what();
            // The text is compared up to the number of items and again after it. The number itself
            // is left open, as it depends on the packed size.
            EXPECT_EQ(what.rfind("The Excel file " + f.string() + " cannot be read. The workbook part " + part +
                                     " is damaged. It holds more than ", 0), 0u) << what;
            EXPECT_NE(what.find("packed bytes can mean."), std::string::npos) << what;
        }
        EXPECT_LT(peak, c.peakKiB);
        std::printf("%s: peak %ld KiB\n", c.name, peak);
    }
}

// A sheet read whole that would hold more cells than it may is refused with
// its size: the size it declares before any cell is read, or else the block
// its cells span as soon as that is too large.
TEST(Workbook, ASheetTooLargeToHoldIsRefusedWithItsSize) {
    struct Case {
        const char* name;
        const char* sheet;
        const char* message;
    };
    // Column AV is the 48th, so the first sheet declares 350593 * 48 = 16828464 cells though it
    // holds just one. The second declares nothing: its two cells span 1048576 * 16384 cells, and
    // "at least" says that reading stopped there.
    const Case cases[] = {
        {"declared.xlsx",
         "<worksheet><dimension ref=\"A1:AV350593\"/><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>",
         "The worksheet has 350593 rows and 48 columns (16828464 cells); at most 16777216 cells are read at once."},
        {"spanned.xlsx",
         "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c>"
         "</row></sheetData></worksheet>",
         "The worksheet has at least 1048576 rows and 16384 columns (17179869184 cells); at most 16777216 cells are read "
         "at once."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path f = craftedWorkbook(c.name, c.sheet, "", "");
        try {
            xlsx::ReadSheet(f.string(), xlsx::SheetRef::At(0));
            ADD_FAILURE() << "read whole";
        } catch (const xlsx::Error& e) {
            EXPECT_EQ(e.code(), xlsx::Error::TooLarge);
            EXPECT_EQ(std::string(e.what()), "The Excel file " + f.string() + " cannot be read. " + c.message);
        }
        // A row at a time, any size reads.
        long peak = 0;
        // The same files must pass through ReadRows, which holds no block of cells. The far cell
        // in column XFD lies beyond the eight columns cellsRead shows, so A1 is what can be
        // checked.
        EXPECT_EQ(cellsRead(f, peak).substr(0, 4), "A1=1") << c.name;
    }
}
