#pragma once
// Spreadsheet workbooks: one worksheet read from an .xlsx (Office Open XML)
// or .xls (BIFF) file, and one worksheet written as an .xlsx file.
//
// Cells keep their kind: numbers and dates stay numbers (a date is the day
// serial counted from 30 December 1899, as the program's dates are), texts
// stay texts. A date is a number cell whose style has a date or time format.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace xlsx {

// Time is a time of day (a fraction of a day); the reader gives it back as Date.
enum class Kind : uint8_t { Empty, Number, Date, Text, Bool, Error, Time };

struct Cell {
    Kind kind = Kind::Empty;
    double number = 0;  // Number, Date (day serial), Time, Bool (0/1)
    std::string text;   // Text, Error
};

// A rectangular block of cells, row-major, rows and columns from 0.
struct Sheet {
    std::string name;
    int rows = 0, cols = 0;
    std::vector<Cell> cells;

    const Cell& at(int row, int col) const;
    Cell& at(int row, int col);  // grows the sheet to hold the cell
    void resize(int rows, int cols);
};

// Which worksheet: by position from 0, or by name (exact, case-insensitive
// for ASCII letters as the spreadsheet programs compare them).
struct SheetRef {
    int index = 0;
    std::string name;
    bool byName = false;
    static SheetRef At(int index) { return {index, {}, false}; }
    static SheetRef Named(std::string name) { return {0, std::move(name), true}; }
};

class Error : public std::runtime_error {
public:
    enum Code { Unreadable = 1, NoSuchSheet = 2, TooLarge = 3, WriteFailed = 4 };
    Error(Code code, const std::string& what) : std::runtime_error(what), code_(code) {}
    Code code() const { return code_; }

private:
    Code code_;
};

// Largest sheet an .xlsx holds.
constexpr int MaxRows = 1048576, MaxCols = 16384;

// Reads one worksheet of a workbook file; the format is told by its first
// bytes, not its name. A sheet held whole is refused beyond 16,777,216 cells
// (ReadRows takes any). Throws Error.
Sheet ReadSheet(const std::string& path, const SheetRef& ref);
// Reads one worksheet a row at a time, holding one row, so a sheet of any
// size the format allows reads. `row` is told each row in the worksheet's
// order, numbered from 0, with its cells (a sheet of one row, as wide as the
// widest row so far; rows missing between two rows come empty) and the share
// of the worksheet read so far; answering false stops the read. Gives the
// worksheet's name. Throws Error.
using RowReader = std::function<bool(int row, const Sheet& cells, double done)>;
std::string ReadRows(const std::string& path, const SheetRef& ref, const RowReader& row);
// The same for an .xlsx held in memory. Throws Error.
std::string ReadXlsxRows(const void* data, size_t size, const SheetRef& ref, const RowReader& row);
// Reads one worksheet of an .xlsx held in memory. Throws Error.
Sheet ReadXlsx(const void* data, size_t size, const SheetRef& ref);
// Names of the worksheets in order. Throws Error.
std::vector<std::string> SheetNames(const std::string& path);

// What a write changed to make the workbook readable: texts (and the sheet's
// name) that were not valid UTF-8 or held characters XML cannot carry, and a
// sheet name with a tab or a line feed (written as blanks) or one Excel does
// not take (written as "Sheet1"). Bytes
// that are no UTF-8 are written as the program reads 8-bit text (as
// windows-1252 characters); U+FFFE and U+FFFF as U+FFFD.
struct WriteReport {
    int64_t changedTexts = 0;
    std::string firstChanged;  // "cell B3", or "the worksheet name"
};

// Writes the sheet as an .xlsx workbook with one worksheet (named "Sheet1"
// when the sheet has no name Excel takes). The file is written beside the
// target under a temporary name and renamed over it when complete. A sheet
// beyond the .xlsx limits is refused before anything is written. `rowsDone`,
// when given, is told the rows made and packed into the file as they go; the
// last call comes when the package is whole, before it takes the target's name.
// Control characters, a carriage return and a text that reads as such an
// escape are written as Excel's _xHHHH_ escapes, which the readers here turn
// back. Dates are written as Excel's 1900 calendar counts them (it holds a
// 29 February 1900, so its days before March 1900 are one less); a date past
// 9999 is refused. Throws Error.
WriteReport WriteXlsx(const std::string& path, const Sheet& sheet, const std::function<void(int rows)>& rowsDone = {});

// Writes one worksheet as an .xlsx a row at a time, as the rows are made:
// each row goes into the deflated worksheet part and the package straight to
// a temporary file beside the target, so neither the sheet nor the package is
// held. Writes what WriteXlsx writes (the size, when given, as the sheet's
// dimension); a row beyond the limits, or a cell WriteXlsx would refuse, is
// refused naming the cell, and the target stays as it was. The temporary goes
// unless Finish completes.
class SheetWriter {
public:
    SheetWriter(const std::string& path, const std::string& sheetName, int rows = -1, int cols = -1);
    ~SheetWriter();
    SheetWriter(const SheetWriter&) = delete;
    SheetWriter& operator=(const SheetWriter&) = delete;
    // The next row's cells [0, count). Throws Error.
    void AddRow(const Cell* cells, int count);
    int Rows() const;
    // Completes the package, tells `whole`, and renames it over the target. Throws Error.
    WriteReport Finish(const std::function<void()>& whole = {});

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace xlsx
