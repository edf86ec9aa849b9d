#pragma once
// Reading DOE-2.1E hourly result files: every line of four or more words is
// one hour (three words naming it, then one value per column); 8760 such
// lines make a report block, and the blocks follow one another. Each imported
// column becomes one hourly profile of the simulation year.
//
// DOE-2.1E simulates a year of 365 days. In a leap year its hours skip
// 29 February, so there the profile holds the day's 24 hours as missing values
// and every later hour keeps its own calendar date.
#include <string>
#include <vector>

#include "app/io/IOCommon.h"
#include "app/model/ProfileSet.h"

namespace doe2 {

constexpr int HoursPerBlock = 8760;
// Most values one hour line of a report block carries; a wider line is no
// DOE-2 hourly report (each column costs a full-year profile).
constexpr int MaxColumnsPerLine = 256;

// The end use of a code: the long name the column list shows, or the short
// one a profile's Title3 takes; "Unknown" for codes outside the table.
std::string EndUseName(int code, bool shortName);
// The unit of a code's values ("" when unknown).
std::string EndUseUnit(int code);

struct Column {
    int code = 0;
    bool ticked = true;
};

// A stored layout: its name, then the end-use code of every column in file
// order. An item that is no whole number counts as code 0.
std::vector<Column> ParseLayout(const std::string& layout, std::string* name = nullptr);
// The layouts used while none is stored.
const std::vector<std::string>& DefaultLayouts();

struct Options {
    int year = 1999;
    bool observeDST = true;
    bool allColumns = false;     // every column, as "Unknown"
    std::vector<Column> columns; // otherwise: the layout's columns across the blocks
};

// Reads one file, adding a profile per imported column to `out`. A value that
// is no number, a line of more than MaxColumnsPerLine values, or a file that
// cannot be read, raises RuntimeError; the profiles made before stay in `out`.
void ReadFile(const std::string& path, const Options& options, ProfileSet& out, iocommon::Progress* progress);

}  // namespace doe2
