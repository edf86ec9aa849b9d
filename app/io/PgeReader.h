#pragma once
// Reading PG&E SmartMeter hourly usage files: a block of header lines
// (customer, account, meter, period, unit), the data header "kWh", then one
// line per day with the day's hourly values. Each file gives one profile, new
// or appended to one that is already there, as the import mode says. Nothing
// is stored until the whole file has been read.
#include <string>
#include <vector>

#include "app/io/IOCommon.h"
#include "app/model/ProfileSet.h"

namespace pge {

namespace importmode {
constexpr int NewProfiles = 0;      // new profiles (files of one meter in one import join)
constexpr int SameMeterNumber = 1;  // append to an open profile of the same meter number
constexpr int ChosenProfile = 2;    // append everything to the chosen profile
}

struct Options {
    int importMode = importmode::NewProfiles;
    ProfileSet open;            // the document's profiles, in document order
    clsLoadshapeRef chosen;     // mode 2
};

struct FileResult {
    bool opened = false;
    bool clean = false;    // read whole and its data stored
    bool hourly = true;    // false for a file titled other than "Hourly Usage"
    std::string problem;   // why the file gave nothing, when it did not
    clsLoadshapeRef target;  // the profile that took the data
    bool created = false;    // the target is new
};

// The header values of one file and its days.
struct FileData {
    std::string name, address, account, meterPrefix, meterNumber, unit;
    double selectedDate = 0;
    bool hasSelectedDate = false;
    bool hourly = true;
    bool hasData = false;
    struct Day {
        double date;
        std::vector<double> values;
    };
    std::vector<Day> days;
};

// Reads the file into `data`; false when it cannot be opened.
bool Parse(const std::string& path, FileData& data, iocommon::Progress* progress);

class Importer {
public:
    explicit Importer(Options options) : options_(std::move(options)) {}
    FileResult ReadFile(const std::string& path, iocommon::Progress* progress);
    // The profiles this import made, in file order.
    const ProfileSet& Created() const { return created_; }

private:
    clsLoadshapeRef match(const FileData& d) const;
    Options options_;
    ProfileSet created_;
};

}  // namespace pge
