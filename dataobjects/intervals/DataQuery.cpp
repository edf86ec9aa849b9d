// A list of data queries planned and fetched into a day set; a query planned
// once and fetched a window of days at a time.
#include "dataobjects/intervals/DataQuery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "dataobjects/core/EngineValues.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/intervals/Fetch.h"
#include "dataobjects/intervals/IntervalDayReader.h"
#include "dataobjects/intervals/IntervalFetcher.h"
#include "dataobjects/intervals/VirtualChannels.h"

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
    // A walk through calculations: the window's sets and channels, which the
    // calculations prepared once work on; the second set over the whole range;
    // and how many days before a window each second-set row's inputs begin.
    IntervalDaySet main;
    RequestedChannelSet channels;
    IntervalDaySet wholeSecond{false};
    std::unique_ptr<FetchCalculations> calculations;
    std::vector<double> secondBack;
    std::map<RowCarry::Key, double> keepBack;
    double firstDay = 0, endDay = 0;  // the query's range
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

// Virtual channels on recorders and their inputs, nothing else the second set
// or an account range would hold.
bool WalksCalculations(const RequestedChannelSet& channels, const PlanWork& work) {
    if (work.second.get_day_count() != 0 || !work.links.empty() || !work.accounts.empty()) return false;
    bool any = false;
    for (const auto& [key, rc] : channels) {
        const bool second = std::any_of(rc.cutResults.begin(), rc.cutResults.end(),
                                        [](const ResultChannel& r) { return r.secondSet; });
        if (second || rc.combined || !rc.combinedResults.empty() || !rc.matchedRequests.empty() ||
            !rc.pendingCalculations.empty())
            return false;
        any = any || rc.isVirtual || rc.calculated;
    }
    return any;
}

// The earliest GMT start of the channels of the set's rows that take part (0: none).
double EarliestStart(const IntervalDaySet& set, int row) {
    double first = 0;
    const DayEntry* day = set.find_day(row);
    if (!day || !TakesPart(day->state)) return 0;
    for (const ChannelEntry& c : day->channels)
        if (TakesPart(c.state) && c.gmtStart != 0 && (first == 0 || c.gmtStart < first)) first = c.gmtStart;
    return first;
}

// The calculations prepared once over the whole range (their inputs planned
// into the second set); the plan's set and channels then hold what they added.
HRESULT PrepareCalculationsWalk(IntervalFetcher& store, PlannedDataQuery& out, PlanWork& work) {
    work.main.CopyEntries(out.set);
    work.channels = out.channels;
    work.calculations = std::make_unique<FetchCalculations>(store, work.main, work.second, work.channels,
                                                           work.calculated, work.links, work.accounts,
                                                           std::vector<ChannelRequest*>{});
    work.calculations->keep_engines();
    const HRESULT hr = RunAtLocation(10011, [&] { return work.calculations->prepare(); });
    if (hr < 0) return hr;
    out.set.CopyEntries(work.main);
    out.channels = work.channels;
    work.wholeSecond.CopyEntries(work.second);
    // How far before the output's start each input row begins, and a day more:
    // across a daylight-saving change a look-back of local days is an hour longer.
    double start = 0;
    for (int row = 0; row < out.set.get_day_count(); ++row) {
        const double first = EarliestStart(out.set, row);
        if (first != 0 && (start == 0 || first < start)) start = first;
    }
    work.secondBack.assign(static_cast<size_t>(work.wholeSecond.get_day_count()), 1.0);
    for (int row = 0; row < work.wholeSecond.get_day_count(); ++row) {
        const double first = EarliestStart(work.wholeSecond, row);
        if (first != 0 && start != 0) work.secondBack[static_cast<size_t>(row)] += std::max(0.0, start - first);
    }
    for (const auto& [key, rc] : work.channels)
        for (const ResultChannel& r : rc.cutResults)
            if (r.secondSet && r.row >= 0 && static_cast<size_t>(r.row) < work.secondBack.size())
                work.keepBack[key] = std::max(work.keepBack[key], work.secondBack[static_cast<size_t>(r.row)]);
    return hr;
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
            // The rows the channel selects read ahead serve this fetch only.
            struct RowsAheadScope {
                StoreContext& context;
                ~RowsAheadScope() {
                    context.readAhead = false;
                    context.rowsAhead.Clear();
                }
            } scope{context};
            context.readAhead = !forUpdate;
            HRESULT hr = PlanQueries(*this, localDates, plan, main, planned, work);
            context.readAhead = false;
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
        work->firstDay = query.start;
        work->endDay = query.end;
        return RunAtLocation(10037, [&]() -> HRESULT {
            out.localDates = localDates;
            out.work.reset();
            const HRESULT hr = PlanQueries(store, localDates, work->plan, out.set, out.channels, *work);
            if (hr < 0) return hr;
            out.windowed = FetchesByWindow(out.channels, *work);
            out.walksCalculations = !out.windowed && WalksCalculations(out.channels, *work);
            if (out.walksCalculations) {
                const HRESULT prepared = PrepareCalculationsWalk(store, out, *work);
                if (prepared < 0) return prepared;
            }
            out.work = std::move(work);
            return com::S_OK;
        });
    });
}

HRESULT FetchPlannedWhole(IntervalFetcher& store, PlannedDataQuery& planned, IntervalDaySet& set,
                          RequestedChannelSet& channels) {
    if (!planned.work) return com::E_FAIL;
    if (planned.walksCalculations) {
        // One window over the whole range; used up as any whole fetch.
        const HRESULT hr = FetchPlannedWindow(store, planned, planned.work->firstDay, planned.work->endDay, set,
                                              channels);
        planned.work.reset();
        return hr;
    }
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

// Where each channel's window begins and ends; when the window goes on from
// the one before, where its rows begin: at the window's start, unless the
// channel's range begins later (the window before read nothing of it); when
// it goes back from the one after, where they end: where that one held them
// from. A calculation's input channel (second set) is read from where the
// window before ended, its look-back rows coming from the carry.
bool PrepareCarry(RowCarry& carry, const PlannedDataQuery& planned, const RequestedChannelSet& channels,
                  const WindowOfRow& windowOf, bool goesOn, bool goesBack) {
    const std::map<RowCarry::Key, double> before = std::move(carry.until), heldAfter = std::move(carry.heldFrom);
    for (auto* map : {&carry.until, &carry.since, &carry.readFrom, &carry.readUntil, &carry.heldFrom, &carry.keepBack})
        map->clear();
    if (planned.walksCalculations) carry.keepBack = planned.work->keepBack;
    if (!goesOn && !goesBack) carry.rows.clear();
    // The rows are kept for the next window the way the walk goes (a first window: both ways).
    carry.keepAhead = !goesBack;
    carry.keepBehind = !goesOn;
    for (const auto& [key, rc] : channels) {
        for (const ResultChannel& r : rc.cutResults) {
            const IntervalDaySet& whole = r.secondSet ? planned.work->wholeSecond : planned.set;
            const DayEntry* row = whole.find_day(r.row);
            double start = 0, end = 0;
            if (!row || !windowOf(*row, &start, &end)) return false;
            carry.until[key] = end;
            carry.since[key] = start;
            const auto held = heldAfter.find(key);
            if (goesBack && held != heldAfter.end()) carry.readUntil[key] = held->second;
            const auto ended = before.find(key);
            const double from = planned.walksCalculations ? (ended == before.end() ? -1 : ended->second) : start;
            for (const int32_t index : r.channels) {
                const bool known = index >= 0 && static_cast<size_t>(index) < row->channels.size();
                if (goesOn && from > 0 && known &&
                    row->channels[static_cast<size_t>(index)].gmtStart + kHalfSecond < from)
                    carry.readFrom[key] = from;
            }
            break;
        }
    }
    return true;
}

// The window of a second-set row: its inputs' look-back before the window's days.
WindowOfRow SecondWindow(const IntervalDaySet& second, const std::vector<double>& back, const WindowOfRow& windowOf) {
    return [&second, &back, windowOf](const DayEntry& row, double* start, double* end) {
        if (!windowOf(row, start, end)) return false;
        for (int i = 0; i < second.get_day_count(); ++i)
            if (second.find_day(i) == &row && static_cast<size_t>(i) < back.size())
                *start -= back[static_cast<size_t>(i)];
        return true;
    };
}

// A window of a walk through calculations: the window's rows (the inputs'
// look-back from the carry) read into the plan's own sets and channels, the
// calculations run on them, and the window handed to the caller.
HRESULT FetchCalculationsWindow(IntervalFetcher& store, const PlannedDataQuery& planned, const WindowOfRow& windowOf,
                                const GmtToLocalConverter& toLocal, IntervalDaySet& set,
                                RequestedChannelSet& channels) {
    PlanWork& work = *planned.work;
    work.main.CopyEntries(planned.set);
    work.main.SetExactRowRange(true);
    work.second.CopyEntries(work.wholeSecond);
    if (!NarrowDaySetToWindow(work.main, windowOf, toLocal) ||
        !NarrowDaySetToWindow(work.second, SecondWindow(work.second, work.secondBack, windowOf), toLocal))
        return com::E_FAIL;
    for (auto& [key, rc] : work.channels) rc.state = kFetchPlanned;
    FetchCalculations& calculations = *work.calculations;
    HRESULT hr = calculations.begin_window();
    if (hr < 0) return hr;
    hr = store.fetch_requested_rows(work.main, work.second, work.channels, false, nullptr, [&]() -> HRESULT {
        const HRESULT calculated = calculations.after_batch();
        NoteDayIntervalsHeld(work.main, &work.second);
        return calculated;
    });
    hr = tessor::MaxOrNegative(hr, calculations.finish());
    if (hr < 0) return hr;
    set.CopyEntries(work.main);
    set.SetExactRowRange(true);
    channels = work.channels;
    return hr;
}

}  // namespace

HRESULT FetchPlannedWindow(IntervalFetcher& store, const PlannedDataQuery& planned, double firstDay,
                           double endDay, IntervalDaySet& set, RequestedChannelSet& channels, RowCarry* carry) {
    if (!planned.windowed && !(planned.walksCalculations && planned.work)) return com::E_FAIL;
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
        if (!planned.walksCalculations && !NarrowDaySetToWindow(set, windowOf, toLocal)) return com::E_FAIL;
        const bool goesOn = carry && carry->GoesOn(firstDay);
        const bool goesBack = carry && !goesOn && carry->GoesBack(endDay);
        if (carry && !PrepareCarry(*carry, planned, channels, windowOf, goesOn, goesBack)) return com::E_FAIL;
        PlanWork work;
        store.rowCarry = carry;
        HRESULT hr = com::E_FAIL;
        try {
            hr = planned.walksCalculations
                     ? FetchCalculationsWindow(store, planned, windowOf, toLocal, set, channels)
                     : store.fetch_intervals2(set, work.second, channels, work.calculated, work.links,
                                              work.accounts, {}, false, nullptr);
        } catch (...) {
            store.rowCarry = nullptr;
            if (carry) carry->windowStart = carry->windowEnd = -1;
            throw;
        }
        store.rowCarry = nullptr;
        if (carry) {
            carry->Drop();
            carry->windowStart = hr < 0 ? -1 : firstDay;
            carry->windowEnd = hr < 0 ? -1 : endDay;
        }
        return hr < 0 ? hr : com::S_OK;
    });
}

}  // namespace intervals
