#pragma once
// What planning hands the fetch: one RequestedChannel per physical recorder
// channel, listing the result rows (ResultChannel) that take its data.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/core/ChannelRequest.h"
#include "dataobjects/core/Nullable.h"

namespace intervals {

struct NullableDateRange {
    NullableDate start = NullDate();
    NullableDate end = NullDate();
};

// What the write of one channel index changed; filled by the row merger and
// read by the version log.
struct ResultChannelItem {
    NullableLong versionId = NullLong();
    NullableDate changedStart = NullDate();
    NullableDate changedEnd = NullDate();
    NullableBool existingChanged = NullBool();
    NullableLong counters[2] = {NullLong(), NullLong()};
    std::vector<NullableDateRange> missing;
};

// One result row's use of a physical channel.
struct ResultChannel {
    int32_t row = -1;
    std::vector<int32_t> channels;  // the row's channel indices that take the data
    bool secondSet = false;
    std::vector<ResultChannelItem> items;
    bool customerFilled = false;
    bool addressFilled = false;
    bool entityCycleFilled = false;
    bool cycleFilled = false;
    int32_t kind = 0;  // 2: the result channel of a cut request
    int32_t dataCut = -1;
    std::vector<NullableDateRange> dateRanges;
};

// A request whose specifier matched a requested channel; the fetch marks it
// complete once the request has the channel's data.
struct MatchedRequest {
    AdjustmentFactor adjustment;
    int32_t completed = 0;
};

// A span of a channel's rows stored at another length than a result's
// channel: read as missing (it does not divide with the channel's), or an
// edit over it refused. Spans that meet are one run, named once.
struct LengthRun {
    double from = 0, to = 0;
    int32_t stored = 0, length = 0;  // seconds: the rows', the channel's
};

// Adds the span to the runs, joined with every run of the same lengths it meets.
void AddLengthRun(std::vector<LengthRun>& runs, LengthRun run);

struct RequestedChannel {
    int32_t rid = -1;
    int32_t logicalchan = -1;
    std::string recorderText;
    int32_t aid = -1, cid = -1, pid = -1;
    int32_t timeZone = -1;
    NullableLong unit = NullLong();
    std::vector<ResultChannel> cutResults;
    std::vector<ResultChannel> combinedResults;
    std::map<ChannelRequest*, MatchedRequest> matchedRequests;
    // Calculations that still wait for this channel; each owns its sub-engine.
    std::vector<std::shared_ptr<tessor::CalculationEngine>> pendingCalculations;
    // The interval length (seconds) in effect from each GMT date on.
    std::map<double, int32_t> intervalLengths;
    // Some of those lengths come from the channel history: rows of another
    // length than a channel's are laid into its grid.
    bool historyLengths = false;
    // The runs a read found at a length that does not divide with a
    // channel's, logged when the read ends (those logged before stay, so a
    // run is named once); the runs a write refused, logged when it ends.
    std::vector<LengthRun> undividedRuns, undividedLogged, refusedRuns;
    // Registration: the channel row's onthefly flag, and the range starts
    // of a socket member that got no slot of its own.
    bool onTheFly = false;
    std::set<double> rangeStarts;
    // The channel's channelhistory rows in the order read (by start, then end), once loaded.
    bool historyLoaded = false;
    std::vector<ChannelHistoryRow> history;
    bool hasMainRows = false;
    bool isVirtual = false;
    bool secondFlag = false;
    bool combined = false;
    bool calculated = false;  // its data are computed by the fetch
    int32_t releaseFlag = 0;
    int32_t state = 0;
};

// Ordered by recorder id, then logical channel; map nodes stay put while the set grows.
using RequestedChannelSet = std::map<std::pair<int32_t, int32_t>, RequestedChannel>;

}  // namespace intervals
