#pragma once
// The offset periods of one time zone and the conversions over them. A period
// starts at a GMT instant and lasts until the next one starts; local = GMT +
// offset (days, OLE DATE arithmetic). Built once by AddRange, then only read.
#include <cstdint>
#include <vector>

namespace tessor {

class TimeZoneOffsetTable {
public:
    // Half a second: an instant within it of a period's start counts as that start.
    static constexpr double kHalfSecond = 0.5 / 86400.0;
    // Written where an operation finds no period.
    static constexpr double kNoOffset = -1.23456e78;

    struct Period {
        double key;     // GMT or local start, by the map that holds it
        double offset;  // days
        std::int32_t flag;  // 0 standard, 1 daylight, other values allowed
    };

    // False (and nothing changed) when a period with the same GMT start or the
    // same local start exists.
    bool AddRange(double gmtStart, double offset, std::int32_t flag);

    // The period in force at a GMT time; with `end` a time at a start belongs to
    // the period before.
    bool FindOffset(double gmt, double* offset, std::int32_t* flag, bool end) const;
    // The period of a local time, resolving the hour that does not exist and
    // the one that exists twice. `ambiguity`: -1 in a gap, 1 in an overlap,
    // 0 otherwise (written only where the hint does not settle it); `hint` -1
    // none, else the flag of the reading meant.
    bool FindOffsetEx(double local, std::int32_t hint, double* offset, std::int32_t* ambiguity, std::int32_t* flag,
                      bool end) const;
    bool ToLocal(double gmt, double* local, std::int32_t* flag, bool standardOnly, bool end) const;
    // hint 0: the standard reading, 1: the daylight reading, else whichever
    // holds (see FindOffsetEx).
    bool ToGmt(double local, double* gmt, std::int32_t* ambiguity, std::int32_t hint, bool end) const;

    bool FindStandardLocal(double local, double* offset) const;
    bool FindDaylightLocal(double local, double* offset) const;
    bool FindStandardGmt(double gmt, double* offset) const;
    bool FindDaylightGmt(double gmt, double* offset) const;

    // The boundary after (forward) or at/before (backward) a GMT time, with the
    // period before it (A) and after it (forward) or before that (backward) (B).
    bool GetOffsetPeriod(double gmt, double* offsetA, std::int32_t* flagA, double* boundary, double* offsetB,
                         std::int32_t* flagB, bool forward) const;
    // For a local midnight: -1 no period or two changes that day; 0/1 the whole
    // day standard/daylight; 2 the clocks go forward that day, 3 back (the
    // transition is the old clock's time of the change).
    std::int32_t GetDayTransition(double localDay, double* transition, double* change, double* offset) const;
    // The hour (GMT) and flag of the next period start after t if it falls
    // before the following midnight.
    bool GetChangeHour(double gmt, std::int32_t* hour, std::int32_t* flag) const;

    // The GMT start and offset of the first period; false when there is none.
    bool FirstPeriod(double* gmtStart, double* offset) const {
        if (gmt_.empty()) return false;
        *gmtStart = gmt_.front().key;
        *offset = gmt_.front().offset;
        return true;
    }
    bool Empty() const { return gmt_.empty(); }
    std::size_t Count() const { return gmt_.size(); }

private:
    // Sorted by key, unique keys. Few periods per zone and read far more than
    // written, so sorted arrays beat node maps.
    using Map = std::vector<Period>;
    static bool Insert(Map& map, const Period& p);
    static void Erase(Map& map, double key);
    // The period in force at t + h (the last key <= t + h); null when none.
    static const Period* InForce(const Map& map, double probe);

    Map gmt_, local_, standardLocal_, daylightLocal_, standardGmt_, daylightGmt_;
};

}  // namespace tessor
