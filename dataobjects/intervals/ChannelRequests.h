#pragma once
// How a calculation's input channel (core/ChannelRequest.h) enters a plan,
// and when its sub-engine may go.
#include <cstdint>
#include <utility>
#include <vector>

#include "dataobjects/core/CalculationLink.h"
#include "dataobjects/core/ChannelRequest.h"
#include "dataobjects/intervals/ChannelSpec.h"
#include "dataobjects/intervals/FetchPlan.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "dataobjects/core/Exception.h"
#include "platform/com/Com.h"

namespace intervals {

// A sub-engine's messages straight to the store's log (the context: its EngineLog).
void SubEngineToStoreLog(void* context, const tessor::EngineMessage* message);

// Appends the request to the plan as one entry of kind 1 with one range.
void AddChannelRequest(FetchPlan& plan, ChannelRequest& request);
// Frees the sub-engines of the requests whose data have been consumed.
void ReleaseFinishedEngines(const std::vector<ChannelRequest*>& requests);
// The request's range in its calculation's clock and the locale the engine
// takes with it: GMT with the inputs' own zones (-99), the local time of its
// zone, or GMT (0). False when the zone cannot convert the range.
bool CalculationRange(const ChannelRequest& request, tessor::TimeZoneCache* zones, double* start, double* end,
                      int* locale);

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
