// Ids of the interval version log for the channels a write covers.
#include "dataobjects/core/UniqueIds.h"
#include "dataobjects/intervals/StoreWriter.h"

namespace intervals {

namespace {

// Each main-set result channel whose row takes part, with its row.
template <class F>
void ForEachMainResult(RequestedChannelSet::iterator begin, RequestedChannelSet::iterator end, IntervalDaySet& set,
                       F f) {
    for (auto it = begin; it != end; ++it)
        for (ResultChannel& r : it->second.cutResults) {
            if (r.secondSet) continue;
            DayEntry* day = set.get_day(r.row, false);
            if (!day || !TakesPart(day->state)) continue;
            f(r);
        }
}

}  // namespace

// Counts the channels that need a version id, the number to pass to allocate_version_ids. It must
// run first, because it also rebuilds the items that will hold the ids.
int32_t StoreWriter::count_version_channels(RequestedChannelSet::iterator begin,
                                                  RequestedChannelSet::iterator end, IntervalDaySet* set) {
    if (!set) return 0;
    int32_t count = 0;
    ForEachMainResult(begin, end, *set, [&](ResultChannel& r) {
        // Gives each channel an empty item at the same index and discards whatever the items held
        // before, ids included.
        r.items.assign(r.channels.size(), ResultChannelItem{});
        for (int32_t index : r.channels) {
            ChannelEntry* c = set->get_channel(r.row, index, false);
            if (!c || !TakesPart(c->state)) continue;
            // A null, zero or negative length is not counted, and the channel's state becomes -1.
            if (!c->intervallength.null && c->intervallength.value > 0)
                ++count;
            else
                c->state.Set(-1);
        }
    });
    return count;
}

HRESULT StoreWriter::allocate_version_ids(RequestedChannelSet::iterator begin, RequestedChannelSet::iterator end,
                                                IntervalDaySet* set, int32_t count) {
    UniqueIdTable* table = context.get_uniqueid_table();
    if (!table) {
        context.log().Failure("Failed to open UNIQUEID table");
        return com::E_FAIL;
    }
    if (!set) return com::S_OK;
    const int32_t counter = context.schemaVersion >= 204 ? tessor::TN_INTERVALVERSIONLOG : 3;
    int32_t next = table->allocate(counter, count);
    int32_t left = count;
    HRESULT hr = com::S_OK;
    ForEachMainResult(begin, end, *set, [&](ResultChannel& r) {
        // Only grows the list, so items already filled are kept.
        if (r.items.size() < r.channels.size()) r.items.resize(r.channels.size());
        for (size_t i = 0; i < r.channels.size() && hr == com::S_OK; ++i) {
            ChannelEntry* c = set->get_channel(r.row, r.channels[i], false);
            if (!c || !TakesPart(c->state)) continue;
            // With a count of 3 and a first id of 100, three channels get 100, 101 and 102. A
            // fourth reserves another block of 3 but uses only its first id, because left is set
            // to 1.
            if (left <= 0) {
                // Past the first block each id comes from a block of its own.
                next = table->allocate(counter, count);
                left = 1;
            }
            // A negative id means the allocation failed. It is tested only when a channel needs an
            // id, so a failure that affects no channel goes unreported.
            if (next < 0) {
                context.log().Failure("Failed to allocate interval version log ids");
                hr = com::E_FAIL;
                // Leaves only the current result channel. The test of hr in the loop condition
                // keeps the later ones from allocating.
                return;
            }
            r.items[i].versionId.Set(next++);
            --left;
        }
    });
    return hr;
}

}  // namespace intervals
