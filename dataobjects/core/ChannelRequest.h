#pragma once
// One input channel of a calculation as the calculation engine and the store
// both see it: the specifier with its defaults, the range it is wanted over,
// what matching learns about the channels it names, and the sub-engine that
// takes its days. The engine fills it; the store plans, matches and loads it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/core/Nullable.h"
#include "platform/com/Com.h"

namespace tessor {
class CalculationEngine;
}

namespace intervals {

inline constexpr int kQueryLevels = 6;

// The text of a channel specifier and what it asks of every level.
struct ChannelSpecText {
    int32_t defaultRid = -1;
    int32_t defaultAid = -1;
    int32_t defaultCid = -1;
    int32_t mode = 0;  // 1: list of rid.chan pairs
    std::string spec;
    std::string label;  // the specifier cut to 64 characters, ending in "..."
    std::vector<int32_t> adjFactors;
    // By query level, which levels matched through a wildcard.
    std::array<bool, kQueryLevels> everyRecorder{};
    std::array<bool, kQueryLevels> everyAccount{};
    std::array<bool, kQueryLevels> everyCustomer{};
    bool ignoreMissing = false;
    bool defaultIntervalLength = false;
    bool missingToPrelim = false;

    void SetSpec(const std::string& text) {
        spec = text;
        label = text.size() > 64 ? text.substr(0, 61) + "..." : text;
    }
};

// The store's planned channel; the engine never looks inside.
struct RequestedChannel;

// An expression line that uses a request's data.
struct RequestLine {
    bool computed = false;
    com::HRESULT result = com::S_OK;
};

// The factor and window with which a request takes a matched channel.
struct AdjustmentFactor {
    double factor = 1.0;
    NullableDate start = NullDate();
    NullableDate end = NullDate();
    int32_t first = 0;
    int32_t second = 0;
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
    tessor::CalculationEngine* subEngine = nullptr;

    bool can_release_engine() const;
    void release_engine_if_done();
};

}  // namespace intervals

namespace tessor {

// The requests of a run; they live as long as the run.
using RequestList = std::vector<std::unique_ptr<intervals::ChannelRequest>>;

// What a calculation run hands its engine: the input channel requests, in the
// order the expression set names its inputs.
struct DataRequest {
    // Each request owns a one-line engine holding its channel's days.
    std::vector<intervals::ChannelRequest*> inputs;
};

// What the store hands an input engine to load: the request's range and the
// fetched channels its specifier matched, by their entries in the day set.
struct InputPlan {
    struct Group {
        int row = -1;  // the recorder's entry in the day set
        std::vector<int> channels;
        bool use = true;
    };
    intervals::ChannelRequest* request = nullptr;
    NullableDouble start = NullDouble(), end = NullDouble();
    std::vector<Group> groups;
};

// The arguments of one channel move beside the day set and the line.
struct ChannelMove {
    bool store = false;  // the engine's line into the channel
    bool overwrite = false;
    bool accumulate = false;
    bool reportMissing = false;
    bool ignoreMissing = false;
    bool missingToPrelim = false;
    const std::vector<int>* factors = nullptr;
};

}  // namespace tessor
