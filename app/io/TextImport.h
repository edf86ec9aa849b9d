#pragma once
// Reading delimited text files and Excel worksheets into profiles, by the
// roles the user gave the rows and columns: data values, dates, times,
// profile properties, or nothing. Vertical data hold one profile per data
// column; horizontal data one day per row. Time stamps are read from the file
// or calculated from a start time and a sample rate.
//
// A row whose time stamp does not read is skipped whole and counted; a field
// that is no number is a missing value. On a clock with daylight saving a
// time of the repeated autumn hour names two instants: its first reading
// goes to the daylight-time pass, its second to the standard-time pass, and a
// third is skipped and counted as repeated. Profiles are found or made through a
// ProfileMatch (the import mode).
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/io/IOCommon.h"
#include "app/model/ProfileSet.h"
#include "app/model/RepeatedHour.h"

namespace xlsx {
struct Sheet;
struct SheetRef;
}

namespace textimport {

// Roles of rows and columns; any other code is a profile property id.
namespace content {
constexpr int32_t Skip = -1, Data = 0, Date = 1, Time = 2, DateTime = 3, Day = -3, Multiple = -2;
}
constexpr int MaxRowCodes = 128, MaxColumnCodes = 256;

struct Options {
    // The text-field reader.
    std::string delimiters;
    bool matchQuotes = false, filterQuotes = false;
    int fileTypeSetting = 0;
    // 0 vertical (a profile per column), 1 horizontal (a day per row).
    int orientation = 0;
    bool multipleHorizontal = false;
    int newProfileColumn = 1;
    // Vertical data only: fields reading offString or onString (letter case
    // and surrounding blanks aside) are the values offValue and onValue.
    bool eventData = false;
    std::string onString = "ON", offString = "OFF";
    double onValue = 1, offValue = 0;
    // 0 read the time stamps, 1 calculate them.
    int timeStampMethod = 1;
    double startTime = 0;
    int32_t sampleRate = 3600;
    int32_t measurementType = 1;
    bool observeDST = false;
    clsTimeZoneRef timeZone;  // given to the profiles made; none keeps a new profile's zone
    bool missingData = false;
    std::string missingDataValue = "-99";
    std::string dateFormat, timeFormat, dateTimeFormat;
    // Entry i (1-based) is the code of row or column i; rows after the last take its code.
    std::array<int32_t, MaxRowCodes + 1> rowContents{};
    std::array<int32_t, MaxColumnCodes + 1> columnContents{};

    int32_t RowCode(long row) const { return rowContents[static_cast<size_t>(row < MaxRowCodes ? row : MaxRowCodes)]; }
    int32_t ColumnCode(long col) const { return col <= MaxColumnCodes ? columnContents[static_cast<size_t>(col)] : content::Skip; }
};

// Which profile takes the data of a key (the import mode).
class ProfileMatch {
public:
    // mode 0 new profiles, 1 open profiles whose matchProperty equals the key,
    // 2 the chosen profile.
    ProfileMatch(int mode, int32_t matchProperty, ProfileSet open, clsLoadshapeRef chosen);
    // The profile of the key; new ones join Created (keyed, or unkeyed for "").
    clsLoadshapeRef Get(const std::string& key);
    const ProfileSet& Created() const { return created_; }
    ProfileSet& Created() { return created_; }
    // The open profiles handed out (to take data or properties), each once.
    const ProfileSet& Appended() const { return appended_; }

private:
    clsLoadshapeRef opened(const clsLoadshapeRef& p);
    int mode_;
    int32_t matchProperty_;
    ProfileSet open_, created_, appended_;
    clsLoadshapeRef chosen_;
};

// The column keys of vertical data imported into new profiles: the column
// number of each data column.
std::array<std::string, MaxColumnCodes + 1> NewProfileKeys(const Options& options, int columns);

struct FileResult {
    bool opened = false;
    long rows = 0;                 // rows (lines) seen
    long skipped = 0;              // data rows dropped for a time stamp that does not read
    std::vector<long> firstSkipped;  // their row numbers, the first few
    long repeated = 0;               // data rows dropped for a time stamp read a third time
    std::vector<long> firstRepeated;
    static constexpr size_t Shown = 10;
};

// Reads a date, a time or both: by the pattern when one is given, else by the
// regional rules. False when the text does not read.
bool StringToDate(const std::string& text, const std::string& format, double& value);
// The regional short date, the 24-hour time or both ("3/1/2010 0:15" in the
// United States), read directly; false for any other text, which the general
// regional reader then takes. Agrees with that reader where it answers.
bool QuickRegionalDate(std::string_view text, double& value);

class Reader {
public:
    Reader(const Options& options, ProfileMatch& match, std::array<std::string, MaxColumnCodes + 1> columnKeys);
    // Reads the file with the text-field reader set as the options say.
    FileResult ReadText(const std::string& path, iocommon::Progress* progress);
    // Reads a worksheet; numbers and dates come as the workbook holds them.
    FileResult ReadSheet(const xlsx::Sheet& sheet, iocommon::Progress* progress);
    // Reads a worksheet of a workbook file a row at a time, so a sheet of any
    // size reads without being held. Throws xlsx::Error.
    FileResult ReadWorksheet(const std::string& path, const xlsx::SheetRef& ref, iocommon::Progress* progress);

    // One row of fields; the typed members are set for a worksheet.
    struct Row;

private:
    void row(long r, const Row& fields);
    void vertical(long r, const Row& fields);
    void horizontal(long r, const Row& fields);
    bool stamp(std::string_view text, const std::string& format, double& value);
    enum class Stored { Yes, NoSample, Repeated };
    // Stores a value read by its time stamp.
    Stored store(int c, clsLoadshape& p, double t, double v);
    // Stores a day's values at the clock times that step from `time` by the
    // sample rate, as a row of wall-clock columns holds them: on a clock with
    // daylight saving the spring day's skipped hour shares the next one's
    // sample (the later wins) and the autumn day's second pass stays missing.
    bool storeByClock(clsLoadshape& p, double time, const std::vector<double>& values);
    void readLines(std::string_view bytes, iocommon::Progress* progress);
    double value(const Row& fields, int c) const;
    void start(clsLoadshape& p, double time) const;
    void skip(long r);
    void repeat(long r);

    const Options& o_;
    ProfileMatch& match_;
    std::array<std::string, MaxColumnCodes + 1> keys_;
    bool hasMarker_ = false;
    double marker_ = 0;
    bool events_ = false;
    FileResult result_;
    // Date and time texts read so far, by format.
    struct StampCache {
        std::string text;
        double value = 0;
        bool used = false;
    };
    static constexpr size_t StampCacheSize = 1024;
    std::vector<StampCache> stamps_[3] = {std::vector<StampCache>(StampCacheSize), std::vector<StampCache>(StampCacheSize),
                                          std::vector<StampCache>(StampCacheSize)};
    std::string key_;
    // Per data column the last time stored and its sample, so the next
    // interval's sample is known without a search.
    std::array<double, MaxColumnCodes + 1> lastTime_{};
    std::array<int32_t, MaxColumnCodes + 1> lastSample_{};
    // Times of the repeated hour read so far in this file per profile
    // (another file's readings replace, as any overlap does).
    RepeatedHourPasses passes_;
    // Profiles of the vertical data columns, looked up once per file.
    std::array<clsLoadshapeRef, MaxColumnCodes + 1> columnProfile_;
};

}  // namespace textimport
