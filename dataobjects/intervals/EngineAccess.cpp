// The store's side of the calculation engine's calls.
#include "dataobjects/intervals/EngineAccess.h"

#include "dataobjects/intervals/ChannelFactorsRead.h"
#include "dataobjects/intervals/ChannelRequests.h"
#include "dataobjects/intervals/FetchPlan.h"
#include "dataobjects/intervals/IntervalFetcher.h"
#include "dataobjects/intervals/IntervalDaySet.h"

namespace intervals {

namespace {

// Declared in the order a run used to hold them, so they go in the same order.
struct FetchedDays final : tessor::FetchedRequests {
    // The requested channels go before the day set, since members are destroyed in reverse order
    // of declaration.
    IntervalDaySet set;
    RequestedChannelSet channels;
};

// One object holds the plan, both day sets and the account contexts because the plan's entries and
// the contexts point into each other. Destruction runs from the accounts back to the plan.
struct CheckedPlan final : tessor::FetchedRequests {
    FetchPlan plan;
    IntervalDaySet main, second;
    RequestedChannelSet channels;
    CalculatedChannels calculated;
    AccountRangeLinks links;
    AccountContextMap accounts;
};

}  // namespace

// A null zone or rid is handed over as -1. The recorder is a pointer into the row's own texts, so
// it holds only while the entry stays in place. A row that is not there gives false and leaves out
// untouched.
bool DaySetInputs::day(int row, tessor::InputDay& out) {
    const DayEntry* entry = set_.get_day(row, false);
    if (!entry) return false;
    out.zone = entry->timeZone.IsNull() ? -1 : entry->timeZone.value;
    out.rid = entry->rid.IsNull() ? -1 : entry->rid.value;
    out.recorder = &entry->texts[0];
    return true;
}

// Values and status are pointers to the channel's own arrays, not copies, so the engine works on
// what the set holds at that moment.
bool DaySetInputs::channel(int row, int chan, tessor::InputChannel& out) {
    ChannelEntry* c = set_.get_channel(row, chan, false);
    if (!c) return false;
    out.uom = c->uom;
    out.logicalchan = c->logicalchan;
    out.intervallength = c->intervallength;
    out.adjustment = c->adjustment;
    out.effStart = c->effStart;
    out.effEnd = c->effEnd;
    out.gmtStart = c->gmtStart;
    out.gmtEnd = c->gmtEnd;
    out.values = &c->values;
    out.status = &c->status;
    return true;
}

bool DaySetInputs::spills() const { return set_.Spills(); }

bool DaySetInputs::sync_channel(int row, int chan, bool save) { return set_.sync_channel(row, chan, save); }

void DaySetInputs::release_channel(int row, int chan) { set_.release_channel(row, chan); }

// The downcast holds because IntervalFetcher has EngineAccess as a base; an EngineAccess created
// on its own must not reach these methods.
IntervalFetcher& EngineAccess::store() { return static_cast<IntervalFetcher&>(*this); }

com::HRESULT EngineAccess::fetch_requests(const std::vector<ChannelRequest*>& requests,
                                          std::unique_ptr<tessor::FetchedRequests>& kept) {
    auto fetched = std::make_unique<FetchedDays>();
    FetchedDays& f = *fetched;
    // Ownership passes to the caller before the fetch, so the set and channels outlive this call
    // even when it fails. The reference f stays valid, since moving the pointer does not move the
    // object.
    kept = std::move(fetched);
    return store().fetch_intervals(f.set, f.channels, requests, false, nullptr);
}

com::HRESULT EngineAccess::check_requests(bool localDates, const std::vector<ChannelRequest*>& requests,
                                          std::unique_ptr<tessor::FetchedRequests>& kept) {
    auto checked = std::make_unique<CheckedPlan>();
    CheckedPlan& c = *checked;
    kept = std::move(checked);
    // All requests go into one plan and are set up together, not one by one.
    for (ChannelRequest* r : requests) AddChannelRequest(c.plan, *r);
    const com::HRESULT hr = store().planner.setup_results(localDates, c.plan, &c.main, &c.second, c.channels,
                                                          &c.calculated, &c.links, &c.accounts);
    if (hr < 0) return hr;
    // The setup as a whole can succeed while a single request has failed. The first failure in
    // list order is returned, and no specifiers are matched then.
    for (ChannelRequest* r : requests)
        if (r->result < 0) return r->result;
    return store().planner.match_channel_specifiers(requests, nullptr);
}

void EngineAccess::apply_channel_factors(int32_t eid, int32_t zone, const std::string& recorder, int channel,
                                         const std::vector<int>& numbers, double gmtStart, int seconds, int count,
                                         double* values) {
    // Without a factor set the values stay as they are. Otherwise every number is applied in list
    // order to the same array, so a later factor works on what the earlier ones left.
    if (const ChannelFactorSet* factors = store().definitions.get_channel_factors(eid, zone, recorder))
        for (int number : numbers)
            factors->apply(channel, number, gmtStart, seconds, count, values, recorder, false, zone, eid);
}

}  // namespace intervals
