#pragma once
// Writing profiles as delimited text or as an .xlsx workbook, vertical (a
// column per profile, a line per sample) or horizontal (a line per day of
// each profile). Lines are built as typed fields, so a workbook gets numbers
// and dates as cells of their own and a text file gets them in the user's
// regional form. Files are written under a temporary name and renamed over
// the target when complete; lines go into the file as they are made, so an
// export holds neither its lines nor the file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/io/IOCommon.h"
#include "app/model/ProfileSet.h"
#include "platform/xlsx/Workbook.h"

namespace textexport {

struct Options {
    int orientation = 0;  // 0 vertical, 1 horizontal
    bool header = true, units = true, timestamp = true;
    std::string delimiter = ",";
    int32_t demand = -2;  // the kind of values written (DemandFlag)
    std::string missingText;
    // Decimals of the values; below 0 automatic: the shortest text that reads
    // back to the same number.
    int32_t digits = -1;
    std::vector<int32_t> visibleProperties;  // the header lines or columns, in order
};

struct Field {
    enum Kind { Text, Number, Date, Time, Missing } kind = Text;
    std::string text;   // as a text file writes it
    double number = 0;  // Number; Date and Time as day serials
};
using Line = std::vector<Field>;
// Takes one line; false stops the writer (a preview of the first lines).
using LineSink = std::function<bool(const Line&)>;

// The shortest text that reads back to exactly `value`, with the user's
// decimal sign ("476.97", "0.30000000000000004", "1e-30"); no grouping.
std::string ShortestText(double value);

// Profiles that cannot share one file of the layout: the message to show, or "".
std::string Incompatible(const ProfileSet& profiles, int orientation);

void WriteVertical(const ProfileSet& profiles, const Options& options, const LineSink& sink,
                   iocommon::Progress* progress = nullptr);
void WriteHorizontal(const ProfileSet& profiles, const Options& options, const LineSink& sink,
                     iocommon::Progress* progress = nullptr);

// A line of a delimited text file, which the program's own import and any
// RFC 4180 reader read back. A field holding the delimiter, a double quote or
// a line break is quoted, a quote inside doubled; header and unit texts that a
// spreadsheet would run as a formula ("=", "+", "-", "@", after any
// apostrophes) get a leading apostrophe inside quotes, and a text beginning
// with an apostrophe is quoted. An empty delimiter quotes every header and
// unit text. Bytes of a text that are no UTF-8 are written as the
// windows-1252 characters they stand for; gives how many texts were so changed.
int AppendTextLine(std::string& out, const Line& line, const std::string& delimiter);
// The same line as a text of its own.
std::string TextLine(const Line& line, const std::string& delimiter);
// A text read back from such a file without the apostrophe the guard put in front.
std::string TextGuardRemoved(std::string text);

// Writes the file; throws std::runtime_error (xlsx::Error for a workbook) with
// the reason. The old file stays until the new one is complete. The report
// counts the texts whose bytes had to be changed (the first as "line 3").
xlsx::WriteReport WriteTextFile(const std::string& path, const ProfileSet& profiles, const Options& options,
                                iocommon::Progress* progress = nullptr);
xlsx::WriteReport WriteWorkbook(const std::string& path, const ProfileSet& profiles, const Options& options,
                                iocommon::Progress* progress = nullptr);

}  // namespace textexport
