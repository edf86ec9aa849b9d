#pragma once
// One request for interval data: a recorder, a recorder channel or an
// account over a date range, as the entity classes and the interval-day
// reader hand it to IntervalFetcher::fetch_data_query; and such a request
// planned once and fetched a window of days at a time.
//
//   PlannedDataQuery planned;
//   PlanDataQuery(store, true, query, planned);              // the planning reads, once
//   FetchPlannedWindow(store, planned, day, day + 1, set, channels);  // rows of one day
// A plan over virtual channels (calculations on a recorder's channels) is
// fetched a window at a time too: its calculations are prepared with the plan
// and run per window, their inputs read from a look-back before the window
// (inputs over a meter socket too). Windows may be walked either way: a
// window read after the one it ends or begins at takes that one's rows.
// A plan whose work spans the range is fetched once over its whole range
// (FetchPlannedWhole), without planning again: account ranges (a demand value
// is one over the whole range), contributor rows or channels over a meter
// socket in the main set. A data query's plan has none of them: its ranges
// are plain ones and its channels are registered directly.
#include <cstdint>
#include <memory>
#include <vector>

#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "platform/com/Com.h"

namespace intervals {

class IntervalFetcher;
struct RowCarry;
struct PlanWork;

struct DataQuery {
    double start = 0.0;
    double end = 0.0;
    int32_t startDst = -1;  // 1 daylight time, 0 standard time, -1 undecided
    int32_t endDst = -1;
    int32_t kind = -1;  // 0 a recorder, 2 one recorder channel, 3 an account
    int32_t id = -1;    // rid for kinds 0 and 2, aid for kind 3
    int32_t logicalchan = -1;  // kind 2; -1 every channel
    uint8_t allChannels = 0;   // inactive channels too
    uint8_t secondFlag = 0;
    uint8_t storedVirtualOnly = 0;
    uint8_t rangeFlag = 0;
    uint8_t spareFlag = 0;
    int32_t mode = 0;   // 1 recorders over their meter socket, 2 channels
    int32_t mode2 = 0;  // 1 or 2 clips a socket row's range to its window
    std::vector<int32_t> logicalChannels;  // when not empty: only these
    std::vector<int32_t> channelTypes;     // when not empty: only these types
    std::vector<int32_t> third;
    int32_t spareCount = 0;
    int32_t spareId = -1;
};

// A data query's plan over its whole range: the result rows and channels
// (no arrays yet) and the requested channels that fill them.
struct PlannedDataQuery {
    bool localDates = false;
    IntervalDaySet set;
    RequestedChannelSet channels;
    // Whether a window can be fetched from the plan: it holds only stored
    // channels of the main set (no virtual channel, calculation or account
    // range, whose work spans the range).
    bool windowed = false;
    // Whether it is fetched a window at a time through its calculations, set
    // up once with the plan (virtual channels on recorders; the inputs are
    // planned into the plan's second set over the whole range).
    bool walksCalculations = false;
    // What the plan's fetch works with besides its set and channels (the
    // second set, calculations, account ranges); a whole fetch uses it up.
    std::shared_ptr<PlanWork> work;
};

// Plans the query as fetch_data_query does, without reading any interval.
com::HRESULT PlanDataQuery(IntervalFetcher& store, bool localDates, const DataQuery& query,
                           PlannedDataQuery& out);
// The plan's days [firstDay, endDay) (local days when planned so, else GMT)
// into the set and channels as fetch_data_query fills them for those days,
// reading only the rows of those days; the plan is not changed. With a carry,
// a window that begins where the one before ended, or ends where it began,
// takes the rows that one kept instead of reading them again. The plan must be windowed or walk its
// calculations (E_FAIL otherwise); the latter's windows use the plan's
// calculations and keep the rows of the inputs' look-back in the carry.
com::HRESULT FetchPlannedWindow(IntervalFetcher& store, const PlannedDataQuery& planned, double firstDay,
                                double endDay, IntervalDaySet& set, RequestedChannelSet& channels,
                                RowCarry* carry = nullptr);
// The plan's whole range into the set and channels as fetch_data_query fills
// them, with no planning read; for any plan, once (E_FAIL after).
com::HRESULT FetchPlannedWhole(IntervalFetcher& store, PlannedDataQuery& planned, IntervalDaySet& set,
                               RequestedChannelSet& channels);

}  // namespace intervals
