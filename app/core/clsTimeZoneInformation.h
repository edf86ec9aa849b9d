#pragma once
// One rule set of a time zone: the zone's own, or the one of a single year.
#include <cstddef>
#include <cstdint>

#include "app/core/clsSystemTime.h"

class clsTimeZoneInformation : public Object {
public:
    int32_t Year = 0;          // 0 for the zone's own rule set
    int32_t Bias = 0;          // minutes: UTC = local standard time + Bias
    int32_t DaylightBias = 0;  // added to Bias in daylight time
    clsSystemTime DaylightDate;  // daylight time begins (standard clock reading)
    int32_t StandardBias = 0;  // kept, never used in a calculation
    clsSystemTime StandardDate;  // standard time begins again (daylight clock reading)

    // Size of the database's binary rule record.
    static constexpr std::size_t RecordSize = 44;
    // Copies the fields of a little-endian rule record (Bias, StandardBias,
    // DaylightBias, StandardDate, DaylightDate). False, and nothing changed, when
    // fewer than RecordSize bytes are given. Year is left alone.
    bool ReadRecord(const uint8_t* data, std::size_t size);
};
