#pragma once
// The utilities' daily load-profile files, without Qt or network: the request
// paths, the missing-file test of a page, the two text layouts (dynamic load
// profiles, one line per class with 48 half hours; distribution loss
// factors, one line per hour) and where their values go in a profile.
// Numbers are read with "." in every locale.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class clsLoadshape;

namespace dailyfiles {

enum class Kind { DLP, DLF };

// "profiles/yyyymmdd.dlp" or "dlf/fyyyymmdd.dlf"; in the year folder
// "profiles/yyyy/..." and "dlf/yyyy/...".
std::string DayPath(Kind kind, double day, bool yearFolder);

// A 2xx page that is the server's error page ("Not Found" in any case).
bool IsNotFoundPage(std::string_view body);

enum class Status {
    Ok,
    WrongFormat,  // a line with too few fields
    BadValue,     // a field that does not read (see `detail`)
};

constexpr int HalfHours = 48;
// A DLP line needs fields 0 to 50: the key, and the values 3 to 50.
constexpr size_t DlpFields = 51;
// A DLF line needs fields 0 to 5: the hour stamp and at least one series.
constexpr size_t DlfFields = 6;

struct DlpLine {
    std::string key;  // field 1, trimmed
    double values[HalfHours];
};
struct DlfLine {
    double hour = 0;  // field 2 read as yyyymmddhh
    std::vector<double> values;
};

template <class Line>
struct Read {
    // The lines read whole before the first bad one.
    std::vector<Line> lines;
    Status status = Status::Ok;
    size_t badLine = 0;  // 1-based line of the file that stopped the reading
    std::string detail;  // the failure's description
};

// Line 0 is the header; empty lines are skipped; a line is taken only whole.
// A file of its header alone is a day without data (Ok, no lines); a text
// without a profile line whose first line is no header (an error page, an
// empty body) is WrongFormat.
Read<DlpLine> ReadDLP(std::string_view text);
// Whether a line has a header's shape: comma-separated names, at least as many
// as a profile line's leading fields, and no markup.
bool IsDlpHeader(std::string_view line);
// Every non-empty line is an hour, the first included.
Read<DlfLine> ReadDLF(std::string_view text);

// "yyyymmddhh" (blanks around allowed), hour 0 to 24; false otherwise.
bool ReadHourStamp(std::string_view s, double& out);

// The 48 values of a day from the sample of day + 30 minutes (a day read again
// overwrites its samples; a gap before it is filled with missing values).
void StoreDay(clsLoadshape& profile, double day, const double (&values)[HalfHours]);
// Whether an hour stamp belongs to the file of `day` (its hours 0 to 24, an
// hour either side allowed): a stamp elsewhere must not size a profile.
bool HourBelongsTo(double hour, double day);
// One value at the sample of its hour stamp.
void StoreHour(clsLoadshape& profile, double hour, double value);

// ---- the profiles the wizards make (end-of-interval stamps, Pacific
// Standard Time without daylight saving)

// The PG&E classes in the order of the wizard's list: "key - description".
const std::vector<std::string>& PGEClasses();
// The key (text before the first " - ") and description (after the last) of an entry, trimmed.
std::string ClassKey(const std::string& entry);
std::string ClassDescription(const std::string& entry);
// A PG&E class's half-hourly profile from start + 30 minutes, with its
// clsSourcePGE descriptor (ID the class key).
std::shared_ptr<clsLoadshape> MakePGEProfile(const std::string& entry, double start, const std::string& username,
                                             const std::string& password, bool isRefreshable);
// An SCE or SDG&E DLP profile of a rate class from day + 30 minutes; `source`
// the descriptor class ("clsSourceSCE"), `utility` Title2 ("SCE").
std::shared_ptr<clsLoadshape> MakeRateClassProfile(const std::string& rateClass, double day,
                                                   const std::string& utility, const std::string& source);
// An SCE or SDG&E hourly loss-factor profile starting at an hour stamp.
std::shared_ptr<clsLoadshape> MakeLossFactorProfile(double hour, const std::string& utility,
                                                    const std::string& source);

}  // namespace dailyfiles
