#pragma once
// One calculation run: which input channels it needs, the range each must
// cover, the store's fetch, and the type's calculation over the result days.
#include <memory>
#include <vector>

#include "dataobjects/calc/Expressions.h"

namespace intervals {
struct ChannelRequest;
}

namespace tessor {

// The requests of a run; they live as long as the run.
using RequestList = std::vector<std::unique_ptr<intervals::ChannelRequest>>;

}  // namespace tessor
