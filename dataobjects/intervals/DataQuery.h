#pragma once
// One request for interval data: a recorder, a recorder channel or an
// account over a date range, as the entity classes and the interval-day
// reader hand it to IntervalDataStore::fetch_data_query.
#include <cstdint>
#include <vector>

namespace intervals {

struct DataQuery {
    double start = 0.0;
    double end = 0.0;
    int32_t startDst = -1;  // 1 daylight time, 0 standard time, -1 undecided
    int32_t endDst = -1;
    int32_t kind = -1;  // 0 a recorder, 2 one recorder channel, 3 an account
    int32_t id = -1;    // rid for kinds 0 and 2, aid for kind 3
    int32_t logicalchan = -1;  // kind 2; -1 every channel
    uint8_t allChannels = 0;   // inactive channels too
    uint8_t secondFlag = 0;
    uint8_t storedVirtualOnly = 0;
    uint8_t rangeFlag = 0;
    uint8_t spareFlag = 0;
    int32_t mode = 0;   // 1 recorders over their meter socket, 2 channels
    int32_t mode2 = 0;  // 1 or 2 clips a socket row's range to its window
    std::vector<int32_t> logicalChannels;  // when not empty: only these
    std::vector<int32_t> channelTypes;     // when not empty: only these types
    std::vector<int32_t> third;
    int32_t spareCount = 0;
    int32_t spareId = -1;
};

}  // namespace intervals
