/*
 * Keeps a sorted list of keyed date ranges and changes it in memory when new ranges, changed
 * periods or replacements come in. Entries are ordered by key, then start, then end, so ranges of
 * one key lie side by side and the methods can work on neighbours. A null start or end means the
 * range is open on that side, and dates within half a second count as meeting. Changed entries
 * lose their stored mark, and pieces that need a row of their own lose their id. AssignRangeIds
 * can then number the entries without an id.
 */
#include "dataobjects/intervals/RangeMerge.h"

#include <algorithm>

#include "dataobjects/intervals/EngineServices.h"
#include "dataobjects/intervals/StoreWriter.h"
#include "dataobjects/intervals/StoreHelpers.h"

namespace intervals {

namespace {

// Whether the range [s, e] overlaps or comes within half a second of [rs, re].
bool Touches(const RangeEntry& r, const NullableDate& s, const NullableDate& e) {
    // A missing date on either side of a comparison is an open bound, so that comparison passes.
    const bool startsInTime = r.start.null || e.null || r.start.value <= e.value + kHalfSecond;
    const bool endsInTime = r.end.null || s.null || s.value <= r.end.value + kHalfSecond;
    return startsInTime && endsInTime;
}

// Whether a range starts more than half a second before a date (an open start does).
bool StartsBefore(const NullableDate& start, const NullableDate& date) {
    // Nothing can start before an open start, so a null date gives false even when the range's own
    // start is open.
    if (date.null) return false;
    return start.null || CompareDates(start.value, date.value) == -1;
}

// Whether a range ends more than half a second after a date (an open end does).
bool EndsAfter(const NullableDate& end, const NullableDate& date) {
    if (date.null) return false;
    return end.null || CompareDates(end.value, date.value) == 1;
}

// Copies all but the bounds, including id, value and origin. When one range is cut into several
// pieces, the caller must clear the id on all but one of them, or two entries would claim the same
// row.
RangeEntry Piece(const RangeEntry& from, const NullableDate& start, const NullableDate& end) {
    RangeEntry p = from;
    p.start = start;
    p.end = end;
    p.stored = false;
    return p;
}

}  // namespace

bool SameKey(const RangeEntry& a, const RangeEntry& b) {
    for (size_t i = 0; i < a.key.size(); ++i)
        if (CompareNullable(a.key[i], b.key[i]) != 0) return false;
    return true;
}

bool SameValue(const NullableLong& a, const NullableLong& b) { return CompareNullable(a, b) == 0; }

bool RangeEntryLess(const RangeEntry& a, const RangeEntry& b) {
    for (size_t i = 0; i < a.key.size(); ++i)
        if (int c = CompareNullable(a.key[i], b.key[i])) return c < 0;
    if (int c = CompareNullable(a.start, b.start)) return c < 0;
    return CompareNullable(a.end, b.end) < 0;
}

RangeEntry RangeOfRequest(const ValidationStatusRequest& q) {
    RangeEntry e;
    e.key = {q.rid, q.channel, NullableLong(q.validationtype)};
    e.start = q.start;
    e.end = q.end;
    e.value.Set(q.status);
    return e;
}

void RangeSet::add(RangeEntry e) {
    // The search needs entries_ to be sorted already. An entry equal to existing ones goes in
    // behind them. std::move is only a cast here, so e is still whole while upper_bound reads it.
    entries_.insert(std::upper_bound(entries_.begin(), entries_.end(), e, RangeEntryLess), std::move(e));
}

void RangeSet::sort() { std::stable_sort(entries_.begin(), entries_.end(), RangeEntryLess); }

bool RangeSet::hasKey(const RangeEntry& key) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const RangeEntry& e) { return SameKey(e, key); });
}

// Compares each range with its next neighbour and returns whether any overlap was found. A range
// that ends within its predecessor is removed. A partial overlap is cut in three: [1,5] with value
// A and [3,8] with value B become [1,3] A, [3,5] conflictValue and [5,8] B. If both values are
// equal, the middle part keeps that value.
bool RangeSet::repairOverlaps(int32_t conflictValue) {
    bool found = false;
    for (size_t i = 0; i + 1 < entries_.size();) {
        RangeEntry& a = entries_[i];
        RangeEntry& b = entries_[i + 1];
        const bool overlap = SameKey(a, b) && (a.end.null || b.start.null || b.start.value + kHalfSecond < a.end.value);
        if (!overlap) {
            ++i;
            continue;
        }
        found = true;
        if (a.end.null || (!b.end.null && a.end.value + kHalfSecond >= b.end.value)) {
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            // The position stays, because the range that moved up may overlap the same
            // predecessor.
            continue;
        }
        const NullableDate oldAEnd = a.end;
        const NullableDate oldBEnd = b.end;
        const NullableLong oldBValue = b.value;
        a.end = b.start;
        b.end = oldAEnd;
        if (!SameValue(a.value, b.value)) b.value.Set(conflictValue);
        RangeEntry rest = Piece(b, oldAEnd, oldBEnd);
        // b may have just received the conflict value, so the part beyond the overlap gets b's
        // earlier value back. It also needs its own id, as b keeps the old one.
        rest.value = oldBValue;
        rest.id = NullLong();
        rest.fresh = true;
        // add can reallocate the list, which makes a and b invalid; they must not be used after
        // this.
        add(std::move(rest));
    }
    return found;
}

// Lays n over the ranges of its key. Neighbours with n's value are joined to it, and those with
// another value keep only what sticks out on either side. Merging [4,9] into [1,5] of the same
// value gives [1,9] under the old id. Merging [4,6] into [1,10] of another value gives [1,4],
// [4,6] and [6,10], where only the first keeps the id.
void RangeSet::merge(const RangeEntry& n) {
    size_t f = 0;
    while (f < entries_.size() && !(SameKey(entries_[f], n) && Touches(entries_[f], n.start, n.end))) ++f;
    if (f == entries_.size()) {
        RangeEntry e = n;
        e.id = NullLong();
        e.origin = -1;
        e.fresh = true;
        e.stored = false;
        add(std::move(e));
        return;
    }
    size_t l = f;
    while (l + 1 < entries_.size() && SameKey(entries_[l + 1], n) && Touches(entries_[l + 1], n.start, n.end)) ++l;
    // Copies, because the originals are erased before the new pieces are added.
    const RangeEntry first = entries_[f];
    const RangeEntry last = entries_[l];

    const bool left = StartsBefore(first.start, n.start) && !SameValue(first.value, n.value);
    const bool right = EndsAfter(last.end, n.end) && !SameValue(last.value, n.value);
    // An old range with n's value lends its id to the merged range, the first one being preferred.
    // Without such a range the middle becomes a new entry.
    const RangeEntry* base = SameValue(first.value, n.value) ? &first : SameValue(last.value, n.value) ? &last : nullptr;

    std::vector<RangeEntry> put;
    if (left) put.push_back(Piece(first, first.start, n.start));
    RangeEntry middle;
    if (base) {
        middle = *base;
        // Where a piece with another value remains, the middle stops at n's bound. Otherwise it
        // reaches to the outer of the two bounds, and an open end of the old range stays open.
        middle.start = left ? n.start : (first.start.null ? NullDate() : NullableDateMin(first.start, n.start));
        middle.end = right ? n.end : (last.end.null ? NullDate() : NullableDateMax(last.end, n.end));
    } else {
        middle = n;
        middle.id = NullLong();
        middle.origin = -1;
        middle.fresh = true;
    }
    middle.key = n.key;
    middle.value = n.value;
    middle.stored = false;
    put.push_back(middle);
    if (right) {
        RangeEntry tail = Piece(last, n.end, last.end);
        if (f == l && left) {
            // The left part kept the range's id: the right part is a new row.
            tail.id = NullLong();
            tail.fresh = true;
        }
        put.push_back(tail);
    }
    // Removes the whole touching run, including ranges strictly between the first and last, whose
    // time the middle now covers.
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(f), entries_.begin() + static_cast<std::ptrdiff_t>(l) + 1);
    for (RangeEntry& e : put) add(std::move(e));
}

// Marks the time from cs to ce as changed. Ranges with value 1 are split and their changed part
// set to 2, ranges still waiting stay, and uncovered time gets new ranges with value 0. A change
// with an open bound, or one no longer than half a second, does nothing. An exported [1,10]
// changed in [4,6] becomes [1,4] with 1, [4,6] with 2 and [6,10] with 1.
void RangeSet::markChanged(const std::array<NullableLong, 3>& key, const NullableDate& cs, const NullableDate& ce) {
    if (cs.null || ce.null || ce.value <= cs.value + kHalfSecond) return;
    RangeEntry probe;
    probe.key = key;
    auto inGroup = [&](size_t i) { return i < entries_.size() && SameKey(entries_[i], probe); };
    auto fresh = [&](double s, double e, int32_t value) {
        RangeEntry r;
        r.key = key;
        r.start.Set(s);
        r.end.Set(e);
        r.value.Set(value);
        r.fresh = true;
        return r;
    };

    // The probe carries only a key and must not sort behind any entry of that key, or the walk
    // would begin inside the group and miss its first ranges.
    size_t groupStart = 0;
    while (groupStart < entries_.size() && RangeEntryLess(entries_[groupStart], probe)) ++groupStart;
    size_t pos = groupStart;
    while (inGroup(pos) && !Touches(entries_[pos], cs, ce)) ++pos;
    if (!inGroup(pos)) {
        pos = groupStart;
        while (inGroup(pos)) ++pos;
    }

    // y is how far the change has been dealt with. Each step either moves y forward or goes on to
    // the next row.
    double y = cs.value;
    const double end = ce.value;
    while (y + kHalfSecond < end) {
        if (!inGroup(pos)) {
            entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(pos), fresh(y, end, 0));
            y = end;
            break;
        }
        // A copy, since the inserts and the erase below would invalidate a reference into the
        // list.
        RangeEntry row = entries_[pos];
        if (!row.start.null && row.start.value > y + kHalfSecond) {
            // A gap before the row; it ends at the change's end at the latest,
            // so a row beyond the change never pulls unchanged time in.
            const double gapEnd = std::min(row.start.value, end);
            entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(pos), fresh(y, gapEnd, 0));
            ++pos;
            y = gapEnd;
            if (y + kHalfSecond >= end) break;
        }
        const bool endsBefore = !row.end.null && y + kHalfSecond >= row.end.value;
        const bool startsAfter = !row.start.null && end - kHalfSecond <= row.start.value;
        if (endsBefore || startsAfter) {
            ++pos;
            continue;
        }
        if (row.value.null || row.value.value != 1) {
            // Still waiting for export: it stays, a null value read as waiting.
            RangeEntry& r = entries_[pos];
            if (r.value.null) {
                r.value.Set(0);
                r.stored = false;
            }
            // The row already covers the change up to its own end, so the work resumes there; an
            // open end finishes it.
            y = r.end.null ? end : r.end.value;
            ++pos;
            continue;
        }
        // An exported range: its changed part is marked again.
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
        std::vector<RangeEntry> pieces;
        NullableDate yDate;
        yDate.Set(y);
        // If unchanged time lies before y, that head keeps the row's id and the changed part
        // becomes a new entry. Without a head, the changed part takes over the id.
        const bool head = row.start.null || row.start.value < y - kHalfSecond;
        if (head) {
            RangeEntry a = Piece(row, row.start, yDate);
            a.value.Set(1);
            pieces.push_back(a);
        }
        RangeEntry b = Piece(row, head ? yDate : row.start, row.end.null ? ce : NullableDateMin(row.end, ce));
        b.value.Set(2);
        if (head) {
            b.id = NullLong();
            b.fresh = true;
        }
        pieces.push_back(b);
        if (row.end.null || row.end.value > end + kHalfSecond) {
            RangeEntry c = Piece(row, b.end, row.end);
            c.value.Set(1);
            c.id = NullLong();
            c.fresh = true;
            pieces.push_back(c);
        }
        // b.end always has a value here, since ce is not null and an open row end is replaced by
        // it.
        y = b.end.value;
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(pos), pieces.begin(), pieces.end());
        // Steps past the head and the changed part. An unchanged tail, if there is one, starts at
        // the change's end, where the loop stops.
        pos += head ? 2 : 1;
    }

    // Touching neighbours of one value join; a new range gives way to a stored one.
    for (size_t i = groupStart; inGroup(i + 1);) {
        RangeEntry& prev = entries_[i];
        RangeEntry& cur = entries_[i + 1];
        const bool meet = prev.end.null || cur.start.null || prev.end.value + kHalfSecond > cur.start.value;
        if (!meet || !SameValue(prev.value, cur.value)) {
            ++i;
            continue;
        }
        // A range without an id hands its start to its neighbour, so a new [1,4] before a stored
        // [4,8] leaves [1,8] under the stored id. The index does not advance after a join, because
        // the joined range may meet the next one as well.
        if (prev.id.null) {
            cur.start = prev.start;
            cur.stored = false;
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            prev.end = cur.end.null || prev.end.null ? NullDate() : NullableDateMax(prev.end, cur.end);
            prev.stored = false;
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
    }
}

// Sets each range of the key that overlaps [s, e] by more than half a second to value 1; ranges
// already at 1 are skipped and a null value is not. With split, the parts outside the period
// return as new entries with value 0: [1,10] superseded in [4,6] keeps its bounds and id with
// value 1, and [1,4] and [6,10] are added.
void RangeSet::supersede(const std::array<NullableLong, 3>& key, const NullableDate& s, const NullableDate& e,
                         bool split, const std::function<void(const RangeEntry&)>& onSuperseded) {
    RangeEntry probe;
    probe.key = key;
    std::vector<RangeEntry> pieces;
    for (RangeEntry& w : entries_) {
        if (!SameKey(w, probe) || (!w.value.null && w.value.value == 1)) continue;
        const bool startsInside = w.start.null || e.null || w.start.value + kHalfSecond < e.value;
        const bool endsInside = w.end.null || s.null || w.end.value - kHalfSecond > s.value;
        if (!startsInside || !endsInside) continue;
        // Called before the entry changes, so the callback sees its earlier value.
        if (onSuperseded) onSuperseded(w);
        w.value.Set(1);
        w.stored = false;
        if (!split) continue;
        auto piece = [&](const NullableDate& ps, const NullableDate& pe) {
            RangeEntry p = Piece(w, ps, pe);
            p.id = NullLong();
            p.value.Set(0);
            p.fresh = true;
            pieces.push_back(p);
        };
        if (StartsBefore(w.start, s)) piece(w.start, s);
        if (EndsAfter(w.end, e)) piece(e, w.end);
    }
    // Added only after the loop, because inserting into the list would invalidate the iteration
    // over it.
    for (RangeEntry& p : pieces) add(std::move(p));
}

// Gives ids to the entries that wants selects or, without it, to those that have none. One block
// is allocated for all and handed out in list order: three entries and a first id of 500 get 500,
// 501 and 502. wants is asked twice per entry and must answer the same both times, or the ids used
// would not match the number allocated.
com::HRESULT AssignRangeIds(RangeSet& set, UniqueIdTable* table, int32_t counter, const EngineLog& log,
                            const std::function<bool(const RangeEntry&)>& wants) {
    auto needs = [&](const RangeEntry& e) { return wants ? wants(e) : e.id.null; };
    const auto count = static_cast<int32_t>(std::count_if(set.entries().begin(), set.entries().end(), needs));
    // Checked before the table, so a missing table is no failure when no id is needed.
    if (count == 0) return com::S_OK;
    if (!table) {
        log.Failure("Failed to open UNIQUEID table");
        return com::E_FAIL;
    }
    int32_t next = table->allocate(counter, count);
    if (next < 0) {
        std::string text;
        StringAppendPrintf(text, "Failed to allocate %ld ids from the UNIQUEID table (%ld)", count, counter);
        log.Failure(text);
        return com::E_FAIL;
    }
    for (RangeEntry& e : set.entries())
        if (needs(e)) e.id.Set(next++);
    return com::S_OK;
}

}  // namespace intervals
