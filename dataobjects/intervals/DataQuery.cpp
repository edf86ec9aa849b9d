// A list of data queries planned and fetched into a day set; a query planned
// once and fetched a window of days at a time.
#include "dataobjects/intervals/DataQuery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/intervals/IntervalFetcher.h"

namespace intervals {

// What a fetch of data queries works with besides the caller's set and
// channels; the plan's entries and account contexts point into each other,
// so a kept plan keeps them together.
struct PlanWork {
    FetchPlan plan;
    AccountRangeLinks links;
    AccountContextMap accounts;
    IntervalDaySet second{false};
    CalculatedChannels calculated;
};

namespace {

FetchPlan PlanOf(int32_t count, const DataQuery* queries) {
    FetchPlan plan;
    for (int32_t i = 0; queries && i < count; ++i) {
        const DataQuery& q = queries[i];
        FetchPlanEntry& e = plan.emplace_back();
        e.kind = q.kind;
        e.id = q.id;
        e.logicalchan = q.logicalchan;
        e.allChannels = q.allChannels;
        e.secondFlag = q.secondFlag;
        e.storedVirtualOnly = q.storedVirtualOnly;
        e.mode = q.mode;
        e.mode2 = q.mode2;
        e.logicalChannels = q.logicalChannels;
        e.channelTypes = q.channelTypes;
        FetchPlanRange& r = e.ranges.emplace_back();
        r.type = 0;
        r.start = q.start;
        r.end = q.end;
        r.startDst = q.startDst;
        r.endDst = q.endDst;
        r.state = -1;
        r.rangeFlag = q.rangeFlag;
        r.calcRequest = 0;
    }
    return plan;
}

// The plan's channels into the set and channels; a failure is logged.
HRESULT PlanQueries(IntervalFetcher& store, bool localDates, FetchPlan& plan, IntervalDaySet& main,
                    RequestedChannelSet& planned, PlanWork& work) {
    const HRESULT hr = store.planner.setup_results(localDates, plan, &main, &work.second, planned, &work.calculated,
                                                   &work.links, &work.accounts);
    if (hr < 0) {
        char text[96];
        std::snprintf(text, sizeof text, "Failure identifying inputs to data query (error code %x)",
                      static_cast<unsigned>(hr));
        store.context.log().log_message(kLogData, text, nullptr, -1, nullptr, 0, -1, -1, -1);
        return hr;
    }
    store.planner.check_combined_cut_uom(&planned, &main);
    return hr;
}

// Only stored channels of the main set, each read on its own.
bool FetchesByWindow(const RequestedChannelSet& channels, const PlanWork& work) {
    if (work.second.get_day_count() != 0 || !work.calculated.empty() || !work.links.empty() ||
        !work.accounts.empty())
        return false;
    return std::all_of(channels.begin(), channels.end(), [](const auto& kv) {
        const RequestedChannel& rc = kv.second;
        const bool second = std::any_of(rc.cutResults.begin(), rc.cutResults.end(),
                                        [](const ResultChannel& r) { return r.secondSet; });
        return !second && !rc.calculated && !rc.isVirtual && !rc.combined && rc.combinedResults.empty() &&
               rc.matchedRequests.empty() && rc.pendingCalculations.empty();
    });
}

}  // namespace

HRESULT IntervalFetcher::fetch_data_query(bool localDates, int32_t count, const DataQuery* queries,
                                            IntervalDaySet* set, RequestedChannelSet* channels, bool forUpdate,
                                            com::Ptr<ado::Recordset>* out) {
    return RunAtLocation(10004, [&]() -> HRESULT {
        FetchPlan plan = PlanOf(count, queries);
        return RunAtLocation(10037, [&]() -> HRESULT {
            PlanWork work;
            IntervalDaySet ownSet;
            RequestedChannelSet ownChannels;
            IntervalDaySet& main = set ? *set : ownSet;
            RequestedChannelSet& planned = channels ? *channels : ownChannels;
            HRESULT hr = PlanQueries(*this, localDates, plan, main, planned, work);
            if (hr < 0) return hr;
            hr = fetch_intervals2(main, work.second, planned, work.calculated, work.links, work.accounts, {},
                                  forUpdate, out);
            return hr < 0 ? hr : com::S_OK;
        });
    });
}

HRESULT PlanDataQuery(IntervalFetcher& store, bool localDates, const DataQuery& query, PlannedDataQuery& out) {
    return RunAtLocation(10004, [&]() -> HRESULT {
        auto work = std::make_shared<PlanWork>();
        work->plan = PlanOf(1, &query);
        return RunAtLocation(10037, [&]() -> HRESULT {
            out.localDates = localDates;
            out.work.reset();
            const HRESULT hr = PlanQueries(store, localDates, work->plan, out.set, out.channels, *work);
            if (hr < 0) return hr;
            out.windowed = FetchesByWindow(out.channels, *work);
            out.work = std::move(work);
            return com::S_OK;
        });
    });
}

HRESULT FetchPlannedWhole(IntervalFetcher& store, PlannedDataQuery& planned, IntervalDaySet& set,
                          RequestedChannelSet& channels) {
    if (!planned.work) return com::E_FAIL;
    return RunAtLocation(10004, [&]() -> HRESULT {
        // Used up whatever the fetch gives: its second set and calculations change.
        const std::shared_ptr<PlanWork> work = std::move(planned.work);
        set.CopyEntries(planned.set);
        channels = planned.channels;
        const HRESULT hr = store.fetch_intervals2(set, work->second, channels, work->calculated, work->links,
                                                  work->accounts, {}, false, nullptr);
        return hr < 0 ? hr : com::S_OK;
    });
}

namespace {

// Where each channel's window ends, and, when the window goes on from the one
// before, where its rows begin: at the window's start, unless the channel's
// range begins later (the window before read nothing of it).
bool PrepareCarry(RowCarry& carry, const PlannedDataQuery& planned, const RequestedChannelSet& channels,
                  const WindowOfRow& windowOf, bool goesOn) {
    carry.until.clear();
    carry.readFrom.clear();
    if (!goesOn) carry.rows.clear();
    for (const auto& [key, rc] : channels) {
        for (const ResultChannel& r : rc.cutResults) {
            const DayEntry* row = planned.set.find_day(r.row);
            double start = 0, end = 0;
            if (!row || !windowOf(*row, &start, &end)) return false;
            carry.until[key] = end;
            for (const int32_t index : r.channels) {
                const bool known = index >= 0 && static_cast<size_t>(index) < row->channels.size();
                if (goesOn && known && row->channels[static_cast<size_t>(index)].gmtStart + kHalfSecond < start)
                    carry.readFrom[key] = start;
            }
            break;
        }
    }
    return true;
}

}  // namespace

HRESULT FetchPlannedWindow(IntervalFetcher& store, const PlannedDataQuery& planned, double firstDay,
                           double endDay, IntervalDaySet& set, RequestedChannelSet& channels, RowCarry* carry) {
    if (!planned.windowed) return com::E_FAIL;
    return RunAtLocation(10004, [&]() -> HRESULT {
        tessor::TimeZoneCache* zones = store.context.zones;
        set.CopyEntries(planned.set);
        set.SetExactRowRange(true);
        channels = planned.channels;
        const WindowOfRow windowOf = [&](const DayEntry& row, double* start, double* end) {
            if (!planned.localDates) {
                *start = firstDay;
                *end = endDay;
                return true;
            }
            return zones && zones->LocalToGmt(firstDay, start, -1, row.timeZone.value) &&
                   zones->LocalToGmt(endDay, end, -1, row.timeZone.value);
        };
        const GmtToLocalConverter toLocal = [&](double gmt, double* local, int32_t* dst, int32_t zone, bool end) {
            return zones && zones->GmtToLocal(gmt, local, dst, zone, false, end);
        };
        // Days the zone's offset table does not reach fail, as their planning would.
        if (!NarrowDaySetToWindow(set, windowOf, toLocal)) return com::E_FAIL;
        const bool goesOn = carry && std::fabs(carry->windowEnd - firstDay) < kHalfSecond;
        if (carry && !PrepareCarry(*carry, planned, channels, windowOf, goesOn)) return com::E_FAIL;
        PlanWork work;
        store.rowCarry = carry;
        HRESULT hr = com::E_FAIL;
        try {
            hr = store.fetch_intervals2(set, work.second, channels, work.calculated, work.links, work.accounts, {},
                                        false, nullptr);
        } catch (...) {
            store.rowCarry = nullptr;
            if (carry) carry->windowEnd = -1;
            throw;
        }
        store.rowCarry = nullptr;
        if (carry) {
            carry->Drop();
            carry->windowEnd = hr < 0 ? -1 : endDay;
        }
        return hr < 0 ? hr : com::S_OK;
    });
}

}  // namespace intervals
