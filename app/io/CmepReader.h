#pragma once
// Reading CMEP interval files: the metering-data records (type "MEPMD01",
// version "19970819") of one or more files become one profile per meter
// identifier, each record's values placed at their own times. A file's
// records join the run's profiles only once the file has been read whole.
#include <map>
#include <string>
#include <vector>

#include "app/core/clsTimeZone.h"
#include "app/io/IOCommon.h"
#include "app/model/ProfileSet.h"

namespace textreader {
class TextReader;
}

namespace cmep {

namespace zonemode {
constexpr int UTC = 0;         // data in UTC, left alone: the profile gets the UTC zone
constexpr int UTCToZone = 1;   // data in UTC, converted to the zone
constexpr int AsZone = 2;      // data in the zone's wall-clock time
}

struct Options {
    int timeZoneMode = zonemode::UTCToZone;
    clsTimeZoneRef zone;  // modes 1 and 2
    bool observeDST = true;
};

// The commodity title of a commodity code; "" when unknown.
std::string CommodityName(const std::string& code);
// The unit name a CMEP unit of measure stands for ("kW" when unknown).
std::string ConvertUnit(const std::string& cmepUnit);

struct FileResult {
    bool opened = false;
    bool clean = false;  // read whole, every record taken
    long records = 0;    // records taken
    iocommon::Problems problems;
};

class Importer {
public:
    explicit Importer(Options options);
    // Reads one file; progress gets the share read when given. Problems are
    // collected and reported once, after the file (ShowProblems).
    FileResult ReadFile(const std::string& path, iocommon::Progress* progress);
    // The run's profiles in the order they were made.
    const ProfileSet& Profiles() const { return profiles_; }

private:
    struct Record {
        std::string meter, title1, customer, title2, commodity, unit;
        int32_t sampleRate = 0;
        double start = 0;
        std::vector<double> values;
    };
    bool parse(textreader::TextReader& r, Record& rec, std::string& why) const;
    void apply(const Record& rec, iocommon::Problems& problems);

    Options options_;
    clsTimeZoneRef zone_;
    ProfileSet profiles_;
    std::map<std::string, clsLoadshapeRef> byMeter_;
};

// Shows a file's problems in one message box (nothing when there were none).
void ShowProblems(const std::string& path, const FileResult& result);

}  // namespace cmep
