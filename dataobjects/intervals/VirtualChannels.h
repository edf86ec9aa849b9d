#pragma once
// What a fetch computes with sub-engines of the calculation engine: the
// virtual channels defined in table virtualchannel and the calculation
// requests of its caller. Before the batches the definitions are loaded and
// their inputs planned (again for inputs that are virtual themselves); after
// each batch the inputs read are loaded into their engines and every virtual
// channel whose inputs are all in is calculated into its arrays.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataobjects/core/CalculationLink.h"
#include "dataobjects/core/ChannelRequest.h"
#include "dataobjects/intervals/ChannelRequests.h"
#include "dataobjects/intervals/FetchPlan.h"
#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/Registration.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "platform/com/Com.h"

namespace ado {
class Recordset;
}

namespace intervals {

class IntervalFetcher;

// One row of virtualchannel: its engine, its inputs and the range it covers.
struct VirtualDefinition {
    VirtualDefinition();
    ~VirtualDefinition();
    std::unique_ptr<tessor::CalculationEngine> engine;
    tessor::DataRequest request;
    NullableDate datestart = NullDate(), dateend = NullDate();  // the channel's local time
    double gmtStart = 0, gmtEnd = 0;
    double localStart = 0, localEnd = 0;
    int32_t zone = -1;
    com::HRESULT status = com::S_OK;
    bool inputsIdentified = false;
    bool done = false;
    // Its range reaches into the window being fetched (a whole fetch: always).
    bool inWindow = true;
};

// The success code of a virtual channel with at least one good definition.
inline constexpr com::HRESULT kVirtualCalculated = 0x00040506;

struct VirtualChannel {
    bool loaded = false;    // its definitions were queried
    bool computed = false;  // its arrays hold the results
    com::HRESULT status = com::S_OK;
    std::vector<std::unique_ptr<VirtualDefinition>> definitions;
};

class FetchCalculations {
public:
    using Key = std::pair<int32_t, int32_t>;

    FetchCalculations(IntervalFetcher& store, IntervalDaySet& main, IntervalDaySet& second,
                      RequestedChannelSet& channels, CalculatedChannels& calculated, AccountRangeLinks& links,
                      AccountContextMap& accounts, const std::vector<ChannelRequest*>& requests);
    ~FetchCalculations();
    FetchCalculations(const FetchCalculations&) = delete;
    FetchCalculations& operator=(const FetchCalculations&) = delete;

    // The definitions of the virtual channels planned, the inputs of those
    // and of the caller's requests planned (virtual inputs bring their own
    // definitions), then every request given its engine. A failure here
    // ends the fetch.
    com::HRESULT prepare();
    // After a batch's rows: the requests take the channels read, and the
    // virtual channels whose inputs are all in are calculated, until a pass
    // calculates none.
    com::HRESULT after_batch();
    // The first failure of a virtual channel (each logged once); a channel
    // left uncalculated at the end of the fetch is one.
    com::HRESULT finish();

    // A walk fetches the plan a window at a time with these calculations,
    // prepared once: the engines stay after each window's results are copied.
    void keep_engines() { keepEngines_ = true; }
    // Before a window's rows: every definition's range and its inputs' ranges
    // from the window's entries (the sets hold the window), each input engine
    // set on its new range, nothing calculated yet.
    com::HRESULT begin_window();

    const VirtualChannel* channel(Key key) const;

private:
    com::HRESULT load_definitions();
    com::HRESULT add_definition(ado::Recordset& rs, RequestedChannel& rc);
    void contributor_ranges();
    com::HRESULT plan_contributors();
    void find_cycles();
    void aggregate();
    bool calculate_channels();
    com::HRESULT copy_results(VirtualDefinition& definition, RequestedChannel& rc);
    void fail(VirtualChannel& v, const RequestedChannel& rc, com::HRESULT hr, const std::string& why);
    com::HRESULT restart_input(ChannelRequest& request);
    std::string name(Key key) const;

    IntervalFetcher& store_;
    IntervalDaySet& main_;
    IntervalDaySet& second_;
    RequestedChannelSet& channels_;
    CalculatedChannels& calculated_;
    AccountRangeLinks& links_;
    AccountContextMap& accounts_;
    std::vector<ChannelRequest*> requests_;  // the caller's, then the definitions' inputs
    std::vector<ChannelRequest*> pending_;
    tessor::RequestList contributors_;
    std::map<Key, VirtualChannel> virtual_;
    bool keepEngines_ = false;
};

}  // namespace intervals
