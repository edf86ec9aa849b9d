/*
 * Decodes a little-endian time zone record into a rule set, building each integer from single
 * bytes so that the host's byte order and the buffer's alignment do not matter.
 */
#include "app/core/clsTimeZoneInformation.h"

namespace {

int32_t Int32At(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int16_t Int16At(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

void ReadSystemTime(const uint8_t* p, clsSystemTime& st) {
    st.wYear = Int16At(p);
    st.wMonth = Int16At(p + 2);
    st.wDayOfWeek = Int16At(p + 4);
    st.wDay = Int16At(p + 6);
    st.wHour = Int16At(p + 8);
    st.wMinute = Int16At(p + 10);
    st.wSecond = Int16At(p + 12);
    st.wMilliseconds = Int16At(p + 14);
}

}  // namespace

bool clsTimeZoneInformation::ReadRecord(const uint8_t* data, std::size_t size) {
    if (!data || size < RecordSize) return false;
    Bias = Int32At(data);
    StandardBias = Int32At(data + 4);
    DaylightBias = Int32At(data + 8);
    // The three 4-byte biases fill bytes 0 to 11; each date is eight 2-byte fields, so they start
    // at 12 and 28 and end at 44.
    ReadSystemTime(data + 12, StandardDate);
    ReadSystemTime(data + 28, DaylightDate);
    return true;
}
