#pragma once
// Reading Lodestar files: fixed-column records, each channel header (type 1)
// starting a profile that its scaling (2), customer (3) and account (4)
// records complete and its interval data records (1000 and up) fill.
#include <string>

#include "app/io/IOCommon.h"
#include "app/model/ProfileSet.h"

namespace lodestar {

struct FileResult {
    bool opened = false;
    bool stopped = false;  // the user ended the reading at a line error
    long channels = 0;     // profiles made
};

// Reads one file, adding a profile per accepted channel header to `out`. A
// line that cannot be read is shown with the line error dialog (OK goes on,
// Cancel ends the file); a channel whose header, scaling multiplier or offset,
// or (when it uses it) customer multiplier does not read is refused whole.
// The scaling record's other fields are not used and may hold anything. An
// empty line ends the file. Channels whose data come before any record of the
// multiplier they use read as the offset alone, and are named in one message
// for the file, each by its title and the line of its header, with the values
// it got.
FileResult ReadFile(const std::string& path, ProfileSet& out, iocommon::Progress* progress);

// The start time of a channel header: "MMDDYYHHMM", two-digit years below 30
// in the 2000s, the others in the 1900s. False when it is no date.
bool ParseHeaderDate(const std::string& text, double& date);

}  // namespace lodestar
