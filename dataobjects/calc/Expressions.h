#pragma once
// What a calculation run hands its engine: the input channel requests, in the
// order the expression set names its inputs.
#include <vector>

namespace intervals {
struct ChannelRequest;
}

namespace tessor {

struct DataRequest {
    // Each request owns a one-line engine holding its channel's days.
    std::vector<intervals::ChannelRequest*> inputs;
};

}  // namespace tessor
