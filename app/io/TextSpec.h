#pragma once
// Saved setups of the text and Excel wizard: a named set of import
// options and row and column contents kept as one line of 29 comma-separated
// fields. Texts are written between apostrophes with an apostrophe inside
// doubled; numbers and the start time are written the same in every region
// ("." decimals, ISO 8601). Lines written by older versions (regional numbers
// and dates, nothing escaped) still load.
#include <cstdint>
#include <string>
#include <vector>

namespace textimport {
struct Options;
}

namespace textspec {

struct Spec {
    std::string name = "New...";
    int fileTypeSetting = 0;
    std::string delimiters;
    bool matchQuotes = false, filterQuotes = false;
    int worksheetType = 0, worksheetNumber = 1;
    std::string worksheetName = "Sheet1";
    int dataOrientation = 0;
    bool multipleHorizontal = false;
    int newProfileColumn = 1;
    bool eventData = false;
    std::string onString = "ON", offString = "OFF";
    double onValue = 1, offValue = 0;
    int timeStampMethod = 1;
    double startTime = 0;  // the caller's default: 1 January 2009 01:00
    int32_t sampleRate = 3600;
    int measurementType = 1;
    std::string timeZone;  // the zone's standard name; "" for none
    bool observeDST = false, missingData = false;
    std::string missingDataValue = "-99";
    std::string dateFormat, timeFormat, dateTimeFormat;
    // Codes of rows 1.. and columns 1..; entries past the end are 0.
    std::vector<int32_t> rowContents, columnContents;
};

constexpr int Fields = 29;
constexpr size_t MaxRowContents = 128, MaxColumnContents = 256;

// The line of a saved setup.
std::string Build(const Spec& spec);

// The fields of a stored line, apostrophes removed.
std::vector<std::string> Split(const std::string& line);

// Puts a stored line into `spec` field by field, as far as the line goes:
// fields 2-27 only when it has at least 27, the contents when it has 28 and
// 29. Stops at the first field that does not read and says which in `error`;
// the fields before it are set. True when every field read.
bool Load(const std::string& line, Spec& spec, std::string& error);

// The line with its first field (the name) replaced, the other fields as
// they were.
std::string WithName(const std::string& line, const std::string& name);

// The import options of a saved setup (the time zone looked up by its
// standard name; an unknown one leaves the zone unset).
void ToImportOptions(const Spec& spec, textimport::Options& options);

// A text field: between apostrophes, an apostrophe inside doubled.
std::string Quote(const std::string& text);

}  // namespace textspec
