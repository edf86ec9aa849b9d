#pragma once
// What the store hands an input engine to load: the request's range and the
// fetched channels its specifier matched, by their entries in the day set.
#include <vector>

#include "dataobjects/core/Nullable.h"

namespace intervals {
struct ChannelRequest;
}

namespace tessor {

struct InputPlan {
    struct Group {
        int row = -1;  // the recorder's entry in the day set
        std::vector<int> channels;
        bool use = true;
    };
    intervals::ChannelRequest* request = nullptr;
    intervals::NullableDouble start = intervals::NullDouble(), end = intervals::NullDouble();
    std::vector<Group> groups;
};

// The arguments of one channel move beside the day set and the line.
struct ChannelMove {
    bool store = false;  // the engine's line into the channel
    bool overwrite = false;
    bool accumulate = false;
    bool reportMissing = false;
    bool ignoreMissing = false;
    bool missingToPrelim = false;
    const std::vector<int>* factors = nullptr;
};

}  // namespace tessor
