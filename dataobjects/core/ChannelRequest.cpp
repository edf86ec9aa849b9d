// When a request's sub-engine may go.
#include "dataobjects/core/ChannelRequest.h"

#include "dataobjects/core/CalculationLink.h"

namespace intervals {

// Deletes the engine only when owned, so a borrowed one outlives the request.
ChannelRequest::~ChannelRequest() {
    if (ownsSubEngine) delete subEngine;
}

bool ChannelRequest::can_release_engine() const {
    // A failed request needs no more from its engine, whatever its state.
    if (result < 0) return true;
    if (!releaseEarly || state != 3) return false;
    // Null lines and lines that failed hold nothing back.
    for (const RequestLine* line : lines)
        if (line && !line->computed && line->result >= 0) return false;
    return true;
}

void ChannelRequest::release_engine_if_done() {
    if (!ownsSubEngine || !subEngine || !can_release_engine()) return;
    delete subEngine;
    subEngine = nullptr;
}

}  // namespace intervals
