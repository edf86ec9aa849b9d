// Channel requests: how a calculation's input enters a plan, is matched and
// gets its sub-engine, and when finished sub-engines go.
#include "dataobjects/intervals/ChannelRequests.h"

#include <algorithm>

#include "dataobjects/core/Results.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/intervals/FetchPlanner.h"

namespace intervals {

// Turns calculation inputs into fetch plan entries and connects the matched ones to the
// sub-engines that compute with them. AddChannelRequest puts a request into the plan; once its
// channels are matched, match_channel_specifiers makes or reuses its engine, gets the range from
// CalculationRange and passes both on. ReleaseFinishedEngines later lets each request give its
// engine up. The request object carries the state between these steps: result, matchedCount,
// daylight, subEngine and state.
void SubEngineToStoreLog(void* context, const tessor::EngineMessage* m) {
    if (!context || !m) return;
    static_cast<const EngineLog*>(context)->log_message(m->priority, m->text ? m->text : "", nullptr, -1, nullptr,
                                                        m->ids[0], m->ids[1], m->ids[2], -1);
}

// The entry keeps the address of the request, so the request must stay in place for as long as the
// plan is used.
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

// Start and end are preset to the GMT range and replaced only by a conversion. The inputs' own
// zones win over timeZone: with both set the locale is -99. After false, start may already be
// converted while end is not, so neither may be used.
bool CalculationRange(const ChannelRequest& request, tessor::TimeZoneCache* zones, double* start, double* end,
                      int* locale) {
    *start = request.start;
    *end = request.end;
    *locale = 0;
    if (request.inputsZones) {
        *locale = -99;
        return true;
    }
    if (request.timeZone <= 0) return true;
    // GmtToLocal takes the flags by address; the copies keep the request's own flags as they were.
    int32_t startDst = request.startDst, endDst = request.endDst;
    // A missing zone cache counts as a failure only here, where a zone has to be converted; a GMT
    // range needs none.
    if (!zones || !zones->GmtToLocal(request.start, start, &startDst, request.timeZone) ||
        !zones->GmtToLocal(request.end, end, &endDst, request.timeZone))
        return false;
    *locale = request.timeZone;
    return true;
}

void ReleaseFinishedEngines(const std::vector<ChannelRequest*>& requests) {
    RunAtLocation(10062, [&] {
        for (ChannelRequest* request : requests)
            if (request) request->release_engine_if_done();
    });
}

}  // namespace intervals

namespace intervals {

HRESULT FetchPlanner::match_channel_specifiers(const std::vector<ChannelRequest*>& requests,
                                                    RequestMatches* matches) {
    return RunAtLocation(10066, [&]() -> HRESULT {
        // Null requests and those not reached before an early exit keep this empty pair.
        if (matches) matches->assign(requests.size(), {nullptr, 0});
        HRESULT result = com::S_OK;
        for (size_t i = 0; i < requests.size(); ++i) {
            ChannelRequest* request = requests[i];
            if (!request) continue;
            request->matchedCount = 0;
            // An unmatched specifier is recorded on its own request and the loop goes on. A
            // request that had already failed passes both branches and is reported with a count of
            // 0.
            if (request->result >= 0 && request->matchedChannels.empty()) {
                if (settings.reportUnmatched)
                    context.log().log_message(kLogNotice,
                                              "Channel specifier '" + request->label + "' does not match any channels",
                                              nullptr, -1, nullptr, -1, -1, -1, -1);
                request->result = tessor::DBO_E_CHAN_NOT_FOUND;
            } else if (request->result >= 0) {
                for (const MatchedChannel& m : request->matchedChannels)
                    if (m.channel && !m.channel->pendingCalculations.empty()) ++request->matchedCount;
                if (request->ownsSubEngine) {
                    // An owned engine is made anew at each matching. The pointer is cleared before
                    // MakeCalculation runs, so an exception there leaves no pointer to the deleted
                    // engine.
                    delete request->subEngine;
                    request->subEngine = nullptr;
                    std::unique_ptr<tessor::CalculationEngine> engine =
                        tessor::MakeCalculation({context.storageConnection, context.zones, 0, context.schemaVersion,
                                                 &SubEngineToStoreLog, &context.log()});
                    if (engine) engine->log_messages(1);
                    request->subEngine = engine.release();
                }
                // The engine takes the range in the calculation's clock.
                double start = 0, end = 0;
                int locale = 0;
                if (!CalculationRange(*request, context.zones, &start, &end, &locale)) {
                    result = com::E_FAIL;
                    break;
                }
                if (request->inputsZones) {
                    if (request->daylight == -1) request->daylight = request->defaultDaylight;
                } else if (request->timeZone <= 0) {
                    request->daylight = 0;
                } else {
                    // The cache cannot be null here, as CalculationRange has just converted a
                    // range with it.
                    request->daylight = context.zones->DoesDST(request->timeZone) ? 1 : 0;
                }
                if (!request->subEngine) {
                    context.log().Failure("Channel specifier '" + request->label +
                                          "' has no calculation to take its data");
                    return com::E_POINTER;
                }
                // State becomes 1 only after the engine has taken both the input and the range; a
                // refusal of either ends the whole matching at once.
                HRESULT hr = request->subEngine->add_input(request);
                if (hr >= 0) hr = request->subEngine->set_calc_range(start, end, locale);
                if (hr < 0) return hr;
                request->state = 1;
            }
            if (matches) (*matches)[i] = {request, request->matchedCount};
        }
        // Fewest waiting channels first, equal counts in request order: 2, 0, 1 becomes 0, 1, 2.
        // From here on a position in matches no longer corresponds to one in requests.
        if (matches && matches->size() >= 2)
            std::stable_sort(matches->begin(), matches->end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        return result;
    });
}

}  // namespace intervals
