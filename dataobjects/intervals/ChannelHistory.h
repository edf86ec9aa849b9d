#pragma once
// The channel history of requested channels: the settings of a channel in
// each of its channelhistory periods (ChannelDefinitions::fetch_chanhist and
// apply_chanhist in ChannelHistory.cpp split planned channel entries at the
// periods' bounds and give each piece its period's settings).
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dataobjects/intervals/EngineRows.h"
#include "platform/ado/Recordset.h"

namespace intervals {

// One channelhistory row; a null setting did not differ in its period.
using ChannelHistoryEntry = ChannelHistoryRow;

// Whether a setting the history row has (not null, a text not empty)
// differs from the entry's; false when either is missing. Thresholds are
// not compared: a channel entry keeps none.
bool chanhist_differs(const ChannelEntry* entry, const ChannelHistoryEntry* history);

// A row of the interval lengths the channel history gives a channel's
// older periods (eid2 as its 16-bit column holds it).
struct HistoryLength {
    int32_t rid = 0, chan = 0;
    std::optional<double> from, to;
    int32_t length = 0;
};

// The select of those lengths for the pairs (rid, logical channel; -1 every
// channel of the recorder), ordered by eid1, eid2, datestart.
std::string HistoryLengthsSelect(const std::vector<std::pair<int32_t, int32_t>>& named);

// The lengths a read's channel selects carried in their texts (where the
// table was known to be there), for the lengths' own read to take instead
// of its select: whole while every batch of the read carried them.
struct HistoryLengthsRead {
    std::vector<HistoryLength> rows;
    std::set<std::pair<int32_t, int32_t>> pairs;  // read so far, each from one text
    std::set<std::pair<int32_t, int32_t>> named;  // the selects' pairs (-1: every channel)
    bool whole = true;
    int texts = 0;
    unsigned long writes = 0;  // CallRows::Writes() as the texts went

    // The rows of the recordset's current result, those of a pair read by
    // an earlier text left out; `writesBefore`: CallRows::Writes() as its
    // text went. Throws what the recordset raises.
    void Take(ado::Recordset& rs, unsigned long writesBefore);
    // The select of the pairs for a text, named to the read.
    std::string Select(const std::vector<std::pair<int32_t, int32_t>>& pairs);
    // The rows, where every batch carried them, nothing was written since and
    // the selects named each of the channels.
    const std::vector<HistoryLength>* RowsFor(const std::vector<std::pair<int32_t, int32_t>>& channels) const;
};

}  // namespace intervals
