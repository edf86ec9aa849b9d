/*
 * Converts between GMT and one zone's local time by binary search over vectors of periods sorted
 * by start. AddRange files a period under its GMT start and its local start, and under flag 0 or 1
 * also in per-flag vectors. A lookup finds the first start after its probe and steps back one
 * entry to the period in force. ToLocal and ToGmt choose between the full and the per-flag vectors
 * and apply the offset found. Except in GetChangeHour, probes are shifted by half a second, so
 * that rounding in day fractions cannot push a time across a start.
 */
#include "dataobjects/core/TimeZoneOffsetTable.h"

#include <algorithm>
#include <cmath>

#include "toolkit/runtime/tk.h"

namespace tessor {

namespace {

using PeriodMap = std::vector<TimeZoneOffsetTable::Period>;
using PeriodIt = PeriodMap::const_iterator;
constexpr double kHalf = TimeZoneOffsetTable::kHalfSecond;

// The first entry with key > t.
PeriodIt FirstAfter(const PeriodMap& m, double t) {
    return std::upper_bound(m.begin(), m.end(), t, [](double v, const auto& p) { return v < p.key; });
}
// The first entry with key >= t.
PeriodIt FirstAtOrAfter(const PeriodMap& m, double t) {
    return std::lower_bound(m.begin(), m.end(), t, [](const auto& p, double v) { return p.key < v; });
}

// Lets callers pass null for an output they do not need.
template <typename T>
void PutIfWanted(T* out, T value) {
    if (out) *out = value;
}

}  // namespace

// Inserting at the lower bound keeps the vector sorted, which the binary searches rely on; an
// exactly equal key is refused.
bool TimeZoneOffsetTable::Insert(Map& map, const Period& p) {
    auto it = FirstAtOrAfter(map, p.key);
    if (it != map.end() && it->key == p.key) return false;
    map.insert(map.begin() + (it - map.cbegin()), p);
    return true;
}

void TimeZoneOffsetTable::Erase(Map& map, double key) {
    auto it = FirstAtOrAfter(map, key);
    if (it != map.end() && it->key == key) map.erase(map.begin() + (it - map.cbegin()));
}

// A start equal to the probe is already in force. Null means the probe lies before the first start
// or the map is empty; the pointer holds until the map next changes.
const TimeZoneOffsetTable::Period* TimeZoneOffsetTable::InForce(const Map& map, double probe) {
    PeriodIt it = FirstAfter(map, probe);
    return it == map.begin() ? nullptr : &*(it - 1);
}

bool TimeZoneOffsetTable::AddRange(double gmtStart, double offset, std::int32_t flag) {
    const double localStart = gmtStart + offset;
    if (!Insert(local_, {localStart, offset, flag})) return false;
    // The local entry is already in, so a refused GMT start must take it out again to keep both
    // vectors describing the same periods.
    if (!Insert(gmt_, {gmtStart, offset, flag})) {
        Erase(local_, localStart);
        return false;
    }
    // These inserts cannot meet a duplicate, since their keys are a subset of those just accepted
    // above. Other flags stay out of the per-flag vectors.
    if (flag == 0) {
        Insert(standardLocal_, {localStart, offset, flag});
        Insert(standardGmt_, {gmtStart, offset, flag});
    } else if (flag == 1) {
        Insert(daylightLocal_, {localStart, offset, flag});
        Insert(daylightGmt_, {gmtStart, offset, flag});
    }
    return true;
}

bool TimeZoneOffsetTable::FindOffset(double gmt, double* offset, std::int32_t* flag, bool end) const {
    const Period* p = InForce(gmt_, end ? gmt - kHalf : gmt + kHalf);
    if (!p) return false;
    PutIfWanted(offset, p->offset);
    PutIfWanted(flag, p->flag);
    return true;
}

static bool OffsetIn(const PeriodMap& m, double t, double* offset) {
    PeriodIt it = FirstAfter(m, t + kHalf);
    if (it == m.begin()) return false;
    PutIfWanted(offset, (it - 1)->offset);
    return true;
}

bool TimeZoneOffsetTable::FindStandardLocal(double t, double* offset) const { return OffsetIn(standardLocal_, t, offset); }
bool TimeZoneOffsetTable::FindDaylightLocal(double t, double* offset) const { return OffsetIn(daylightLocal_, t, offset); }
bool TimeZoneOffsetTable::FindStandardGmt(double t, double* offset) const { return OffsetIn(standardGmt_, t, offset); }
bool TimeZoneOffsetTable::FindDaylightGmt(double t, double* offset) const { return OffsetIn(daylightGmt_, t, offset); }

bool TimeZoneOffsetTable::FindOffsetEx(double l, std::int32_t hint, double* offset, std::int32_t* ambiguity,
                                       std::int32_t* flag, bool end) const {
    const PeriodIt next = FirstAfter(local_, end ? l - kHalf : l + kHalf);
    if (next == local_.begin()) {
        PutIfWanted(offset, kNoOffset);
        PutIfWanted(flag, std::int32_t(-1));
        return false;
    }
    const Period& c = *(next - 1);
    const Period* n = next == local_.end() ? nullptr : &*next;
    const Period* p = next - 1 == local_.begin() ? nullptr : &*(next - 2);
    const double hh = end ? -kHalf : kHalf;
    // With hint -1 or a hint matching neither flag, the later-starting period c stands and the
    // ambiguity tells the caller.
    const Period* chosen = &c;
    // The local start minus a period's offset is its GMT start.
    if (n && l - c.offset + hh > n->key - n->offset) {
        // The clocks jumped over l.
        if (hint == -1) {
            PutIfWanted(ambiguity, std::int32_t(-1));
        } else if (hint == n->flag) {
            // stays c
        } else if (hint == c.flag) {
            chosen = n;
        } else {
            PutIfWanted(ambiguity, std::int32_t(-1));
        }
    } else if (p && l - p->offset + hh < c.key - c.offset) {
        // l came twice: in p and again in c. The hint picks the pass; the
        // period it names is p (the one the overlap runs into c from), not
        // the period after c, whose offset may differ or which may not exist.
        if (hint == -1) {
            PutIfWanted(ambiguity, std::int32_t(1));
        } else if (hint == p->flag) {
            chosen = p;
        } else if (hint == c.flag) {
            // stays c
        } else {
            PutIfWanted(ambiguity, std::int32_t(1));
        }
    } else {
        PutIfWanted(ambiguity, std::int32_t(0));
    }
    PutIfWanted(offset, chosen->offset);
    PutIfWanted(flag, chosen->flag);
    return true;
}

bool TimeZoneOffsetTable::ToLocal(double g, double* local, std::int32_t* flag, bool standardOnly, bool end) const {
    double offset = 0.0;
    std::int32_t f = 0;
    // The standard lookup takes no account of end and leaves the flag at 0.
    const bool ok = standardOnly ? FindStandardGmt(g, &offset) : FindOffset(g, &offset, &f, end);
    if (!ok) {
        PutIfWanted(local, 0.0);
        PutIfWanted(flag, std::int32_t(-1));
        return false;
    }
    PutIfWanted(local, g + offset);
    PutIfWanted(flag, f);
    return true;
}

bool TimeZoneOffsetTable::ToGmt(double l, double* gmt, std::int32_t* ambiguity, std::int32_t hint, bool end) const {
    PutIfWanted(ambiguity, std::int32_t(0));
    double offset = 0.0;
    bool ok;
    // Hints 0 and 1 search one flag's periods, so they apply that offset even while the other kind
    // is in force, ignore end and report ambiguity 0.
    if (hint == 0) ok = FindStandardLocal(l, &offset);
    else if (hint == 1) ok = FindDaylightLocal(l, &offset);
    else ok = FindOffsetEx(l, -1, &offset, ambiguity, nullptr, end);
    if (!ok) {
        PutIfWanted(gmt, 0.0);
        return false;
    }
    PutIfWanted(gmt, l - offset);
    return true;
}

bool TimeZoneOffsetTable::GetOffsetPeriod(double t, double* offsetA, std::int32_t* flagA, double* boundary,
                                          double* offsetB, std::int32_t* flagB, bool forward) const {
    if (forward) {
        // The boundary lies more than half a second from t in either direction, so passing a
        // returned boundary back in moves on to the next one.
        const PeriodIt n = FirstAfter(gmt_, t + kHalf);
        if (n == gmt_.end()) return false;
        PutIfWanted(boundary, n->key);
        PutIfWanted(offsetB, n->offset);
        PutIfWanted(flagB, n->flag);
        // Before the first period the boundary and B are still filled in, though the result is
        // false.
        if (n == gmt_.begin()) {
            PutIfWanted(offsetA, kNoOffset);
            PutIfWanted(flagA, std::int32_t(-1));
            return false;
        }
        PutIfWanted(offsetA, (n - 1)->offset);
        PutIfWanted(flagA, (n - 1)->flag);
        return true;
    }
    const PeriodIt at = FirstAtOrAfter(gmt_, t - kHalf);
    if (at == gmt_.begin()) return false;
    const Period& c = *(at - 1);
    PutIfWanted(offsetA, c.offset);
    PutIfWanted(flagA, c.flag);
    PutIfWanted(boundary, c.key);
    if (at - 1 == gmt_.begin()) {
        PutIfWanted(offsetB, kNoOffset);
        PutIfWanted(flagB, std::int32_t(-1));
        return false;
    }
    PutIfWanted(offsetB, (at - 2)->offset);
    PutIfWanted(flagB, (at - 2)->flag);
    return true;
}

std::int32_t TimeZoneOffsetTable::GetDayTransition(double d, double* transition, double* change,
                                                   double* offset) const {
    PutIfWanted(transition, 0.0);
    PutIfWanted(change, 0.0);
    PutIfWanted(offset, kNoOffset);
    // Reaching to the day's end catches clocks set back at 24:00: that period starts at 23:00
    // local, and its old-clock time is d + 1.
    const PeriodIt after = FirstAfter(local_, d + 1 + kHalf);
    if (after == local_.begin()) return -1;
    const PeriodIt x = after - 1;
    if (x->key <= d - kHalf) {
        PutIfWanted(offset, x->offset);
        return x->flag != 0 ? 1 : 0;
    }
    // x starts inside the day: the day begins in the period before it.
    if (x == local_.begin()) return -1;
    const PeriodIt y = x - 1;
    // The period before also starts inside the day, so there were two changes.
    if (y->key > d - kHalf) return -1;
    const double delta = x->offset - y->offset;
    // Old clock's time of the change: a start at 03:00 with delta +1 h gives 02:00 and result 2;
    // one at 01:00 with delta -1 h also gives 02:00, and result 3.
    const double when = x->key - delta;
    PutIfWanted(offset, y->offset);
    if (when > d - kHalf && when < d + 1 + kHalf) {
        PutIfWanted(transition, when);
        PutIfWanted(change, delta);
        if (delta > kHalf) return 2;
        if (delta < -kHalf) return 3;
        // The offset did not move, as when just the flag changes, so the day keeps the earlier
        // period's flag.
        return y->flag != 0 ? 1 : 0;
    }
    // The change falls outside the day by the old clock: before it, the new period's flag holds;
    // after it, the old one's.
    return (when <= d + 1 ? x->flag : y->flag) != 0 ? 1 : 0;
}

bool TimeZoneOffsetTable::GetChangeHour(double t, std::int32_t* hour, std::int32_t* flag) const {
    const PeriodIt a = FirstAfter(gmt_, t);
    // Equal iterators mean no start lies after t up to and including the next midnight.
    if (a == gmt_.end() || a == FirstAfter(gmt_, std::floor(t) + 1)) {
        PutIfWanted(hour, std::int32_t(-1));
        PutIfWanted(flag, std::int32_t(-1));
        return false;
    }
    TK_TIMESTAMP_STRUCT ts{};
    tk_date_to_timestamp(a->key, &ts);
    PutIfWanted(hour, std::int32_t(ts.hour));
    PutIfWanted(flag, a->flag);
    return true;
}

}  // namespace tessor
