#pragma once
// The program-wide calendar state: the user holidays with the holiday settings,
// the curtailment events and the seasons, each with the file it came from. The
// main window fills it at start; the day-type, interval and day-profile routines
// read it and the editors change the lists in place.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/oleaut/Collection.h"

struct AppCalendar {
    // User holidays: dates, one per line of HolidayFile.
    CollectionRef Holidays = std::make_shared<Collection>();
    std::string HolidayFile;
    int32_t HolidayFlag = 46238225;  // built-in holidays enabled, bit (code - 1)
    int32_t HolidayDayType = 10;     // day type of a holiday; 0 keeps its weekday
    bool UseObservedHolidays = false;

    // Curtailment events (clsCurtailment), in file order.
    CollectionRef Curtailments = std::make_shared<Collection>();
    std::string CurtailmentFile;

    // Seasons (filled by the season file's reader once it has run), and the file
    // they are written to (empty: the per-user default).
    CollectionRef Seasons;
    std::string SeasonFile;
};

// The one instance of the program.
AppCalendar& appCalendar();

namespace calendarfiles {
// Per-user default files, copied from the program's data folder on first use.
std::string DefaultHolidayFile();
std::string DefaultCurtailmentFile();

// Shared by the holiday and curtailment file readers and writers. `what` names
// the file's kind in messages ("holiday", "curtailment").
// Announces a missing file and offers the open dialog; a chosen file replaces Path.
void LocateMissingFile(const std::string& what, const std::string& dialogTitle, std::string& Path);
// After a read: records whether Path loaded completely. Lines that did not read
// (1-based numbers), or a file that could not be opened, are reported once here.
void LoadFinished(const std::string& what, const std::string& Path, const std::vector<long>& badLines,
                  bool opened = true);
// True when Path may be replaced: it was not read incompletely by this program,
// or the user agrees to replace it.
bool MayReplace(const std::string& what, const std::string& Path);
// After a successful write: Path now holds the whole list.
void Written(const std::string& Path);
}
