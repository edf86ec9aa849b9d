#pragma once
// The plan helpers the fetch runs over a planned requested-channel set.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "dataobjects/intervals/FetchPlan.h"
#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/Registration.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "dataobjects/intervals/StoreHelpers.h"

namespace ado {
class Recordset;
}
namespace tessor {
class TimeZoneCache;
}

namespace intervals {

// The head of a plan entry's recorderchan select, through its FROM clause;
// the rows come back tagged with the entry's handle.
void AppendChannelSelect(std::string& sql, int32_t handle, const char* database);

// One row of a batch's channel query.
struct PlanRow {
    ChannelRowKey key;
    int32_t queryptr = 0, subquery = 0, rid = 0, logicalchan = 0, zone = -1;
    std::string recid;
};

// Walks a batch's rows by entry: the first row of an entry fixes its level,
// so of a specifier's levels only the first that found rows is used.
class PlanRowGroups {
public:
    explicit PlanRowGroups(const std::map<int32_t, FetchPlanEntry*>& byHandle) : byHandle_(byHandle) {}
    // False when a key does not read as a number (or the channel as 16 bits)
    // or the row names no entry of the plan.
    bool Read(ado::Recordset& rs, PlanRow& row);
    // The row's entry, null when the row is of its entry's group at another level.
    FetchPlanEntry* Entry() const { return skip_ ? nullptr : entry_; }
    bool FirstOfGroup() const { return first_; }

private:
    const std::map<int32_t, FetchPlanEntry*>& byHandle_;
    FetchPlanEntry* entry_ = nullptr;
    int32_t handle_ = -1, level_ = -1;
    bool first_ = false, skip_ = false;
};

// What planning learns of stored virtual channels before it plans them (GMT):
// each channel's calculated ranges, each recorder's exported ones, and the
// window of each channel the status queries look at.
struct StoredVirtualRanges {
    std::map<std::pair<int32_t, int32_t>, DateRangeSet> calculated;
    std::map<int32_t, DateRangeSet> exported;
    std::map<std::pair<int32_t, int32_t>, std::pair<double, double>> windows;
};

// The local time of GMT instants walked forward in one zone: GMT plus the
// offset of the zone's period in force, looked up again once it ends.
class LocalClock {
public:
    LocalClock(tessor::TimeZoneCache* zones, int32_t zone) : zones_(zones), zone_(zone) {}
    // False for a zone without a period at that time.
    bool ToLocal(double gmt, double* local);

private:
    tessor::TimeZoneCache* zones_;
    int32_t zone_;
    double offset_ = 0, from_ = 0, until_ = 0;
    bool known_ = false;
};

// Whether a demand interval [localStart, localEnd) lies, within half a
// second, inside one of the range's daily windows on a day its mask selects.
bool InDailyWindows(const FetchPlanRange& range, double localStart, double localEnd);

// Every result channel's items sized to its channel indices.
void SizeResultItems(RequestedChannelSet& channels);
// Channels of requested channels in state 1 get their interval arrays (value
// 0, status 64); a channel that cannot is excluded, a row left without one
// too. Those requested channels go to state 2.
bool PrepareRequestedChannels(IntervalDaySet* main, IntervalDaySet* second, RequestedChannelSet& channels);
// Frees the second-set arrays of finished requested channels (state 2 to 3).
void ReleaseSecondSetChannels(IntervalDaySet* second, RequestedChannelSet& channels);

}  // namespace intervals
