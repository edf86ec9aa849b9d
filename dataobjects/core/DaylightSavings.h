#pragma once
// The old schema's daylight-saving table ("DaylightSavings": one row per zone
// and year): its conversions for single times, and the generation of the
// years it lacks.
//
// API for the engine: GenerateDaylightSavings(slot 0, log line, read "dst",
// write "dst") fills missing years once per database; the "dst" configuration
// value (name "dst", major 0, minor 0) reads and writes through the engine's
// own configuration members, and errors go to its log, all given as functions.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SL_CONNECT;

namespace tessor {

// A line for the engine's log: its class and text.
using LogLine = std::function<void(std::int32_t messageClass, const std::string& text)>;

struct DaylightSavingsEntry {
    std::int32_t timechgid = 0;
    std::int32_t year = 0;
    std::int32_t localoffset = 0;  // seconds, local = GMT + offset
    std::int32_t doesdst = 0;
    double spring = 0;  // OLE dates (days)
    double fall = 0;
};

// Every row of the table, read at once.
class DaylightSavingsList {
public:
    // True when at least one row was read.
    bool Load(SL_CONNECT* connection);
    // The first entry of the id and year (-1: any year); -1 when none.
    int Find(std::int32_t timechgid, std::int32_t year) const;
    std::int32_t DoesDst(int entry) const;
    // -1.0 for a missing entry.
    double SpringGmt(int entry) const;
    double FallGmt(int entry) const;
    double OffsetDays(int entry) const;
    const std::vector<DaylightSavingsEntry>& Entries() const { return entries_; }

private:
    bool Has(int entry) const { return entry >= 0 && static_cast<size_t>(entry) < entries_.size(); }
    std::vector<DaylightSavingsEntry> entries_;
};

// The "timeid" of the recorder; -1 without the table or the recorder.
std::int32_t RecorderTimeChangeId(SL_CONNECT* connection, std::int32_t rid);
// -1.0 without the recorder's zone or a row for the year.
double DaylightSavingsGmtToLocal(SL_CONNECT* connection, std::int32_t rid, double gmt);
double DaylightSavingsLocalToGmt(SL_CONNECT* connection, std::int32_t rid, double local);
// The zone's doesdst (any year); 0 when none.
std::int32_t DaylightSavingsDoesDst(SL_CONNECT* connection, std::int32_t timechgid);

// Years the generation covers.
inline constexpr std::int32_t kFirstGeneratedYear = 1969;
inline constexpr std::int32_t kLastGeneratedYear = 2030;

// Inserts, for every zone whose rows agree on offset, daylight flag and
// name, a row for each missing year with the toolkit's change dates; existing
// rows are never touched. Stops at once when the "dst" value reads "No" (any
// case); writes "No" after a run without failure. Errors go to the log.
void GenerateDaylightSavings(SL_CONNECT* connection, const LogLine& log,
                             const std::function<bool(std::string*)>& readDstSetting,
                             const std::function<bool(const std::string&)>& writeDstSetting);

}  // namespace tessor
