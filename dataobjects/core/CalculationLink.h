#pragma once
// Where the calculation engine and the interval-data store meet. The store
// runs sub-engines (a calculation request's inputs, a virtual channel's
// definitions) through CalculationEngine, made by the factory the engine
// registers at load; the engine fetches through the store as a
// CalculationStore and reads the fetched days through InputDays. Neither side
// names the other's classes. Calls cross once per request, day set or
// channel; the loops over interval values stay on one side.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/core/ChannelRequest.h"
#include "dataobjects/core/Nullable.h"
#include "dataobjects/core/ProfileResults.h"
#include "platform/com/Com.h"

class SL_CONNECT;

namespace tessor {

class TimeZoneCache;

enum DBOCALCTYPE { DBO_CALC_AGG = 0, DBO_CALC_EXPR = 1, DBO_CALC_PROFILE = 2, DBO_CALC_COMPARISON = 3 };

struct EngineMessage {
    int priority = 0;
    const char* text = nullptr;
    int extra[3] = {};
    std::uint8_t flag = 0;
    int ids[3] = {-1, -1, -1};
};

using EngineLogCallback = void (*)(void* context, const EngineMessage* message);

// A recorder's entry of the fetched days, as an input engine reads it.
struct InputDay {
    std::int32_t zone = -1;
    std::int32_t rid = -1;
    const std::string* recorder = nullptr;
};

// One fetched channel of an entry: its layout, and its values and status
// codes, which a store move writes back.
struct InputChannel {
    NullableLong uom = NullLong();
    NullableLong logicalchan = NullLong();
    NullableLong intervallength = NullLong();
    NullableDouble adjustment = NullDouble(1.0);
    NullableDate effStart = NullDate(0), effEnd = NullDate(0);
    double gmtStart = 0, gmtEnd = 0;
    std::vector<double>* values = nullptr;
    std::vector<std::int32_t>* status = nullptr;
};

// The days a fetch read, by entry (row) and channel index.
class InputDays {
public:
    virtual ~InputDays() = default;
    // False when the entry or channel is not there.
    virtual bool day(int row, InputDay& out) = 0;
    virtual bool channel(int row, int chan, InputChannel& out) = 0;
    // A set that spills keeps a channel's values on disk until held.
    virtual bool spills() const = 0;
    virtual bool sync_channel(int row, int chan, bool save) = 0;
    virtual void release_channel(int row, int chan) = 0;
};

// What a fetch or a check planned and read. The requests' matched channels
// point into it, so the run keeps it until its calculation is done.
class FetchedRequests {
public:
    virtual ~FetchedRequests() = default;
};

// What a calculation run asks of the store.
class CalculationStore {
public:
    virtual ~CalculationStore() = default;
    // Plans, matches and fetches the requests; their sub-engines take the days.
    virtual com::HRESULT fetch_requests(const std::vector<intervals::ChannelRequest*>& requests,
                                        std::unique_ptr<FetchedRequests>& kept) = 0;
    // Plans and matches the requests without reading data (an expression
    // check): the first request that fails planning answers its code.
    virtual com::HRESULT check_requests(bool localDates, const std::vector<intervals::ChannelRequest*>& requests,
                                        std::unique_ptr<FetchedRequests>& kept) = 0;
    // Multiplies `count` values of channel `channel` of recorder `eid` by the
    // recorder's channel factors `numbers`; a recorder without factors is left.
    virtual void apply_channel_factors(std::int32_t eid, std::int32_t zone, const std::string& recorder, int channel,
                                       const std::vector<int>& numbers, double gmtStart, int seconds, int count,
                                       double* values) = 0;
};

// The settings of a virtual channel's definition, as the store reads them.
struct VirtualSetup {
    int intervalLength = -1;
    int rid = -1, aid = -1, cid = -1;
    bool dst = false;  // the channel's zone observes daylight saving
    int zone = -1;
    bool calculateOption = false;
    std::string text;  // the expression, or the profile's input specifier
    NullableLong param1 = NullLong(), param2 = NullLong();
};

// A calculation as the store drives it.
class CalculationEngine {
public:
    virtual ~CalculationEngine() = default;

    virtual int calc_type() const = 0;
    virtual com::HRESULT log_messages(std::uint8_t flag) = 0;
    virtual void add_message(int priority, const std::string& text) = 0;
    // A virtual channel's definition: its line and settings.
    virtual void define_virtual(const VirtualSetup& setup) = 0;

    // Input loading: the engine of one matched request takes its range and days.
    virtual com::HRESULT add_input(intervals::ChannelRequest* request) = 0;
    virtual com::HRESULT set_calc_range(double dtstart, double dtend, int locale,
                                        const DataRequest* request = nullptr) = 0;
    virtual com::HRESULT prepare_days() = 0;
    virtual com::HRESULT load_input_days(const InputPlan& plan, InputDays& days, bool reportMissing,
                                         CalculationStore* store) = 0;
    // One fetched channel between the days and a line over the result days.
    virtual com::HRESULT load_channel_day(InputDays& days, int line, int row, int chan, NullableDouble start,
                                          NullableDouble end, const ChannelMove& move, CalculationStore* store) = 0;

    // A definition's inputs, the ranges they must cover, and its run.
    virtual com::HRESULT identify_aggregates(RequestList& requests, DataRequest& request, bool zoneLocal,
                                             int zone) = 0;
    virtual com::HRESULT update_agg_dates(DataRequest& request, bool zoneLocal, double gmtStart, double gmtEnd,
                                          std::vector<intervals::ChannelRequest*>& changed, double localStart,
                                          double localEnd, int startMarker, int endMarker) = 0;
    virtual com::HRESULT calculate(double dtstart, double dtend, int locale, DataRequest* request) = 0;
    // A profile run's results as the store keeps them; valid while the engine lives.
    virtual std::unique_ptr<intervals::ProfileResultSource> profile_results() const = 0;
};

struct EngineSetup {
    SL_CONNECT* connection = nullptr;
    TimeZoneCache* zones = nullptr;
    int calcType = 0;
    int schemaVersion = 0;
    EngineLogCallback log = nullptr;
    void* logContext = nullptr;
};

using CalculationMaker = std::unique_ptr<CalculationEngine> (*)(const EngineSetup& setup);

// The engine registers its maker when the library loads; null before.
void RegisterCalculationMaker(CalculationMaker maker);
std::unique_ptr<CalculationEngine> MakeCalculation(const EngineSetup& setup);

}  // namespace tessor
