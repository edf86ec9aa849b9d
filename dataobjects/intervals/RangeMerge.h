#pragma once
// The range merge of the status tables (validation status, interval
// existence, export status, calculation status, validation warnings): each
// keeps, per key, date ranges carrying a value, and a write merges new ranges
// into the stored ones. One set of rules serves them all; dates compare
// within half a second and a null bound is open on its side.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dataobjects/core/Nullable.h"
#include "platform/com/Com.h"

namespace intervals {

class EngineLog;
class UniqueIdTable;

// A range a write marks as needing validation, one per validation type.
struct ValidationStatusRequest {
    NullableLong rid = NullLong(), channel = NullLong();
    NullableDate start = NullDate(), end = NullDate();
    int32_t validationtype = 0;
    int32_t status = 0;
    int32_t cause = 0;
};

// What a written recorder's messages name it by: its id text and time zone.
struct RecorderOfRow {
    std::string text;
    int32_t timeZone = -1;
};
using ResultRowMap = std::map<int32_t, RecorderOfRow>;

// One range of a status table as the merge sees it. The key's unused parts
// stay null; `origin` is the index of the stored row the range came from (its
// other columns go with it), -1 for a range that no row gave.
struct RangeEntry {
    std::array<NullableLong, 3> key = {NullLong(), NullLong(), NullLong()};
    NullableDate start = NullDate(), end = NullDate();
    NullableLong value = NullLong();
    NullableLong id = NullLong();
    int32_t origin = -1;
    bool fresh = false;  // made by this merge, not read
    bool stored = false;
};

bool SameKey(const RangeEntry& a, const RangeEntry& b);
bool SameValue(const NullableLong& a, const NullableLong& b);

// Ordered by key, start, end; a null sorts first. The ordering the status
// tables are read in.
bool RangeEntryLess(const RangeEntry& a, const RangeEntry& b);

// A validation request as a range: key (rid, channel, validation type), value the status.
RangeEntry RangeOfRequest(const ValidationStatusRequest& request);

// The entries of one batch, kept in RangeEntryLess order.
class RangeSet {
public:
    std::vector<RangeEntry>& entries() { return entries_; }
    const std::vector<RangeEntry>& entries() const { return entries_; }
    void add(RangeEntry e);
    void sort();
    bool hasKey(const RangeEntry& key) const;

    // Neighbours of one key that overlap by more than half a second are made
    // to follow each other: a range inside the one before is dropped, else the
    // earlier one ends where the later begins, the overlapped part takes
    // `conflictValue` when their values differ, and the rest is a new range.
    // True when any overlap was found.
    bool repairOverlaps(int32_t conflictValue);

    // Merges the request (key, start, end, value) into the ranges of its key
    // that it overlaps or touches: ranges of its value join it, keeping the id
    // of the first (else the last) such range; parts of other values outside
    // the request stay, the left part keeping its id. Nothing touching: the
    // request is added as a new range.
    void merge(const RangeEntry& request);

    // Marks [start, end] of a key as changed for export (values 0 waiting,
    // 1 exported, 2 exported and changed again): gaps become new ranges of 0,
    // ranges of 1 split so that their overlapped part becomes 2, other ranges
    // stay (a null value becomes 0); touching neighbours of one value join.
    // A range shorter than half a second, or with an open bound, marks nothing.
    void markChanged(const std::array<NullableLong, 3>& key, const NullableDate& start, const NullableDate& end);

    // The live ranges of the key (value not 1) that overlap [start, end] by
    // more than half a second are marked superseded (value 1); `onSuperseded`
    // sees each first. With `split`, their parts outside the range are added
    // as fresh live ranges (value 0, no id) that later calls may supersede.
    void supersede(const std::array<NullableLong, 3>& key, const NullableDate& start, const NullableDate& end,
                   bool split, const std::function<void(const RangeEntry&)>& onSuperseded);

private:
    std::vector<RangeEntry> entries_;
};

// Ids for every entry of the set without one, in set order, from one atomic
// block of the counter. When no block can be had (no table, or the
// allocation fails) the failure is logged, no entry gets an id and E_FAIL is
// answered: the caller stops before writing anything.
// `wants` narrows the entries that take one (default: every entry without an id).
com::HRESULT AssignRangeIds(RangeSet& set, UniqueIdTable* table, int32_t counter, const EngineLog& log,
                            const std::function<bool(const RangeEntry&)>& wants = {});

}  // namespace intervals
