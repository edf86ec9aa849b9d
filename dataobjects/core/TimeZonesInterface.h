#pragma once
// The store's time zones as in-process clients read them (the engine hands
// them out through IEngineTimeZones): a zone's name and its offset periods,
// each asked by zone id (a negative id: the store's default zone). Offsets
// are days, local = GMT + offset; flags 0 standard, 1 daylight.
#include <cstdint>
#include <string>

namespace tessor {

struct IStoreTimeZones {
    // False and "Unknown timezone <id>" for a zone that does not exist.
    virtual bool GetZoneName(std::int32_t zone, std::string* name) = 0;
    // False for an unknown zone and for one without offset periods.
    virtual bool HasPeriods(std::int32_t zone) = 0;
    // The period in force at a GMT time; false when none is (or no zone).
    virtual bool FindOffset(double gmt, double* offset, std::int32_t* flag, std::int32_t zone) = 0;
    // The standard offset in force at a GMT time; false when none is.
    virtual bool FindStandardOffset(double gmt, double* offset, std::int32_t zone) = 0;
    // For a local midnight: -1 no zone, no period or two changes that day;
    // 0/1 the whole day standard/daylight; 2 the clocks go forward that day,
    // 3 back (the transition is the old clock's time of the change).
    virtual std::int32_t GetDayTransition(double localDay, std::int32_t zone, double* transition, double* change,
                                          double* offset) = 0;
    // The boundary after (forward) or at/before (backward) a GMT time, with
    // the period before it (A) and the one after it or before that (B).
    virtual bool GetOffsetPeriod(double gmt, bool forward, double* offsetA, std::int32_t* flagA, double* boundary,
                                 double* offsetB, std::int32_t* flagB, std::int32_t zone) = 0;

protected:
    ~IStoreTimeZones() = default;
};

}  // namespace tessor
