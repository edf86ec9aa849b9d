// Channel requests: how a calculation's input enters a plan and when its
// sub-engine may go.
#include "dataobjects/intervals/ChannelRequests.h"

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/core/Exception.h"

namespace intervals {

ChannelRequest::~ChannelRequest() {
    if (ownsSubEngine) delete subEngine;
}

bool ChannelRequest::can_release_engine() const {
    if (result < 0) return true;
    if (!releaseEarly || state != 3) return false;
    for (const RequestLine* line : lines)
        if (line && !line->computed && line->result >= 0) return false;
    return true;
}

void ChannelRequest::release_engine_if_done() {
    if (!ownsSubEngine || !subEngine || !can_release_engine()) return;
    delete subEngine;
    subEngine = nullptr;
}

void AddChannelRequest(FetchPlan& plan, ChannelRequest& request) {
    FetchPlanEntry& entry = plan.emplace_back();
    entry.kind = 1;
    entry.request = &request;
    entry.mode = request.calculateOption ? 2 : 0;
    entry.mode2 = 0;
    FetchPlanRange& range = entry.ranges.emplace_back();
    range.type = 0;
    range.start = request.start;
    range.end = request.end;
    range.startDst = request.startDst;
    range.endDst = request.endDst;
    range.calcRequest = 1;
}

void ReleaseFinishedEngines(const std::vector<ChannelRequest*>& requests) {
    RunAtLocation(10062, [&] {
        for (ChannelRequest* request : requests)
            if (request) request->release_engine_if_done();
    });
}

}  // namespace intervals
