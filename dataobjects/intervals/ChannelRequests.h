#pragma once
// One input channel of a calculation, as the calculation engine hands it to
// the store: a specifier with its defaults, the range it is wanted over, and
// what planning and matching learn about the channels it names.
#include <cstdint>
#include <utility>
#include <vector>

#include "dataobjects/intervals/ChannelSpec.h"
#include "dataobjects/intervals/FetchPlan.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "dataobjects/core/Exception.h"
#include "platform/com/Com.h"

namespace tessor {
class CalculateDaysEngine;
struct EngineMessage;
}

namespace intervals {

// An expression line that uses a request's data.
struct RequestLine {
    bool computed = false;
    com::HRESULT result = com::S_OK;
};

// A planned channel the request's specifier matched.
struct MatchedChannel {
    RequestedChannel* channel = nullptr;
    AdjustmentFactor adjustment;
    bool loaded = false;
};

struct ChannelRequest : ChannelSpecText {
    ChannelRequest() = default;
    ~ChannelRequest();
    ChannelRequest(const ChannelRequest&) = delete;
    ChannelRequest& operator=(const ChannelRequest&) = delete;

    int32_t defaultIntervalLength = -1;
    int32_t forcedIntervalLength = -1;
    int32_t timeZone = -1;
    bool inputsZones = false;  // every input keeps its own recorder's zone
    bool releaseEarly = false;
    bool ownsSubEngine = true;
    bool calculateOption = false;
    double start = 0;
    double end = 0;
    int32_t startDst = -1;
    int32_t endDst = -1;
    int32_t matchedCount = 0;
    int32_t state = 0;  // 1 given to its engine, 3 its data delivered
    int32_t intervalLength = -1;
    int32_t daylight = -1;    // 0/1 whether the inputs observe daylight saving, 2 mixed
    int32_t summedUnit = -1;  // 1 all summed units, 0 none, -2 mixed
    int32_t defaultDaylight = -1;
    com::HRESULT result = com::S_OK;
    std::vector<MatchedChannel> matchedChannels;
    std::vector<RequestLine*> lines;
    tessor::CalculateDaysEngine* subEngine = nullptr;

    bool can_release_engine() const;
    void release_engine_if_done();
};

// A sub-engine's messages straight to the store's log (the context: its EngineLog).
void SubEngineToStoreLog(void* context, const tessor::EngineMessage* message);

// Appends the request to the plan as one entry of kind 1 with one range.
void AddChannelRequest(FetchPlan& plan, ChannelRequest& request);
// Frees the sub-engines of the requests whose data have been consumed.
void ReleaseFinishedEngines(const std::vector<ChannelRequest*>& requests);

// Runs the step; an exception leaving it carries the location on its trail.
template <class F>
auto RunAtLocation(int location, F&& step) -> decltype(step()) {
    try {
        return step();
    } catch (tessor::ZQ_EXCEPTION& e) {
        e.PushLocation(location);
        throw;
    } catch (...) {
        throw tessor::ZQ_EXCEPTION(location);
    }
}

// A request and the number of its matched channels that calculations wait for.
using RequestMatches = std::vector<std::pair<ChannelRequest*, int32_t>>;

}  // namespace intervals
