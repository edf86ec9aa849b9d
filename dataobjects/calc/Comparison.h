#pragma once
// What a comparison run leaves besides its lines: per line the channels that
// took part, with their missing intervals per day.
#include <array>
#include <vector>

#include "dataobjects/core/Results.h"

namespace tessor {

// Success codes of a comparison run beyond S_OK.
inline constexpr HRESULT COMPARISON_WARNINGS = 0x00040503;
inline constexpr HRESULT COMPARISON_FAILURES = 0x00040506;

enum DBOCOMPARETIME { DBO_COMPTIME_ALL_DAY = 0, DBO_COMPTIME_CURTAIL_EVENT = 1 };

struct IncludedChannel {
    int aid = -1, rid = -1, channel_number = -1;
    // Per result day: missing intervals over the window, and of those inside an event.
    std::vector<std::array<int, 2>> missing;
};

}  // namespace tessor
