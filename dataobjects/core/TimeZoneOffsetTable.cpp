#include "dataobjects/core/TimeZoneOffsetTable.h"

#include <algorithm>
#include <cmath>

#include "toolkit/runtime/tk.h"

namespace tessor {

namespace {

using Map = std::vector<TimeZoneOffsetTable::Period>;
using It = Map::const_iterator;
constexpr double h = TimeZoneOffsetTable::kHalfSecond;

// The first entry with key > t.
It After(const Map& m, double t) {
    return std::upper_bound(m.begin(), m.end(), t, [](double v, const auto& p) { return v < p.key; });
}
// The first entry with key >= t.
It AtOrAfter(const Map& m, double t) {
    return std::lower_bound(m.begin(), m.end(), t, [](const auto& p, double v) { return p.key < v; });
}

template <typename T>
void Put(T* out, T value) {
    if (out) *out = value;
}

}  // namespace

bool TimeZoneOffsetTable::Insert(Map& map, const Period& p) {
    auto it = AtOrAfter(map, p.key);
    if (it != map.end() && it->key == p.key) return false;
    map.insert(map.begin() + (it - map.cbegin()), p);
    return true;
}

void TimeZoneOffsetTable::Erase(Map& map, double key) {
    auto it = AtOrAfter(map, key);
    if (it != map.end() && it->key == key) map.erase(map.begin() + (it - map.cbegin()));
}

const TimeZoneOffsetTable::Period* TimeZoneOffsetTable::InForce(const Map& map, double probe) {
    It it = After(map, probe);
    return it == map.begin() ? nullptr : &*(it - 1);
}

bool TimeZoneOffsetTable::AddRange(double gmtStart, double offset, std::int32_t flag) {
    const double localStart = gmtStart + offset;
    if (!Insert(local_, {localStart, offset, flag})) return false;
    if (!Insert(gmt_, {gmtStart, offset, flag})) {
        Erase(local_, localStart);
        return false;
    }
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
    const Period* p = InForce(gmt_, end ? gmt - h : gmt + h);
    if (!p) return false;
    Put(offset, p->offset);
    Put(flag, p->flag);
    return true;
}

static bool OffsetIn(const Map& m, double t, double* offset) {
    It it = After(m, t + h);
    if (it == m.begin()) return false;
    Put(offset, (it - 1)->offset);
    return true;
}

bool TimeZoneOffsetTable::FindStandardLocal(double t, double* offset) const { return OffsetIn(standardLocal_, t, offset); }
bool TimeZoneOffsetTable::FindDaylightLocal(double t, double* offset) const { return OffsetIn(daylightLocal_, t, offset); }
bool TimeZoneOffsetTable::FindStandardGmt(double t, double* offset) const { return OffsetIn(standardGmt_, t, offset); }
bool TimeZoneOffsetTable::FindDaylightGmt(double t, double* offset) const { return OffsetIn(daylightGmt_, t, offset); }

bool TimeZoneOffsetTable::FindOffsetEx(double l, std::int32_t hint, double* offset, std::int32_t* ambiguity,
                                       std::int32_t* flag, bool end) const {
    const It next = After(local_, end ? l - h : l + h);
    if (next == local_.begin()) {
        Put(offset, kNoOffset);
        Put(flag, std::int32_t(-1));
        return false;
    }
    const Period& c = *(next - 1);
    const Period* n = next == local_.end() ? nullptr : &*next;
    const Period* p = next - 1 == local_.begin() ? nullptr : &*(next - 2);
    const double hh = end ? -h : h;
    const Period* chosen = &c;
    // The local start minus a period's offset is its GMT start.
    if (n && l - c.offset + hh > n->key - n->offset) {
        // The clocks jumped over l.
        if (hint == -1) {
            Put(ambiguity, std::int32_t(-1));
        } else if (hint == n->flag) {
            // stays c
        } else if (hint == c.flag) {
            chosen = n;
        } else {
            Put(ambiguity, std::int32_t(-1));
        }
    } else if (p && l - p->offset + hh < c.key - c.offset) {
        // l came twice: in p and again in c. The hint picks the pass; the
        // period it names is p (the one the overlap runs into c from), not
        // the period after c, whose offset may differ or which may not exist.
        if (hint == -1) {
            Put(ambiguity, std::int32_t(1));
        } else if (hint == p->flag) {
            chosen = p;
        } else if (hint == c.flag) {
            // stays c
        } else {
            Put(ambiguity, std::int32_t(1));
        }
    } else {
        Put(ambiguity, std::int32_t(0));
    }
    Put(offset, chosen->offset);
    Put(flag, chosen->flag);
    return true;
}

bool TimeZoneOffsetTable::ToLocal(double g, double* local, std::int32_t* flag, bool standardOnly, bool end) const {
    double offset = 0.0;
    std::int32_t f = 0;
    const bool ok = standardOnly ? FindStandardGmt(g, &offset) : FindOffset(g, &offset, &f, end);
    if (!ok) {
        Put(local, 0.0);
        Put(flag, std::int32_t(-1));
        return false;
    }
    Put(local, g + offset);
    Put(flag, f);
    return true;
}

bool TimeZoneOffsetTable::ToGmt(double l, double* gmt, std::int32_t* ambiguity, std::int32_t hint, bool end) const {
    Put(ambiguity, std::int32_t(0));
    double offset = 0.0;
    bool ok;
    if (hint == 0) ok = FindStandardLocal(l, &offset);
    else if (hint == 1) ok = FindDaylightLocal(l, &offset);
    else ok = FindOffsetEx(l, -1, &offset, ambiguity, nullptr, end);
    if (!ok) {
        Put(gmt, 0.0);
        return false;
    }
    Put(gmt, l - offset);
    return true;
}

bool TimeZoneOffsetTable::GetOffsetPeriod(double t, double* offsetA, std::int32_t* flagA, double* boundary,
                                          double* offsetB, std::int32_t* flagB, bool forward) const {
    if (forward) {
        const It n = After(gmt_, t + h);
        if (n == gmt_.end()) return false;
        Put(boundary, n->key);
        Put(offsetB, n->offset);
        Put(flagB, n->flag);
        if (n == gmt_.begin()) {
            Put(offsetA, kNoOffset);
            Put(flagA, std::int32_t(-1));
            return false;
        }
        Put(offsetA, (n - 1)->offset);
        Put(flagA, (n - 1)->flag);
        return true;
    }
    const It at = AtOrAfter(gmt_, t - h);
    if (at == gmt_.begin()) return false;
    const Period& c = *(at - 1);
    Put(offsetA, c.offset);
    Put(flagA, c.flag);
    Put(boundary, c.key);
    if (at - 1 == gmt_.begin()) {
        Put(offsetB, kNoOffset);
        Put(flagB, std::int32_t(-1));
        return false;
    }
    Put(offsetB, (at - 2)->offset);
    Put(flagB, (at - 2)->flag);
    return true;
}

std::int32_t TimeZoneOffsetTable::GetDayTransition(double d, double* transition, double* change,
                                                   double* offset) const {
    Put(transition, 0.0);
    Put(change, 0.0);
    Put(offset, kNoOffset);
    const It after = After(local_, d + 1 + h);
    if (after == local_.begin()) return -1;
    const It x = after - 1;
    if (x->key <= d - h) {
        Put(offset, x->offset);
        return x->flag != 0 ? 1 : 0;
    }
    // x starts inside the day: the day begins in the period before it.
    if (x == local_.begin()) return -1;
    const It y = x - 1;
    if (y->key > d - h) return -1;
    const double delta = x->offset - y->offset;
    const double when = x->key - delta;
    Put(offset, y->offset);
    if (when > d - h && when < d + 1 + h) {
        Put(transition, when);
        Put(change, delta);
        if (delta > h) return 2;
        if (delta < -h) return 3;
        return y->flag != 0 ? 1 : 0;
    }
    return (when <= d + 1 ? x->flag : y->flag) != 0 ? 1 : 0;
}

bool TimeZoneOffsetTable::GetChangeHour(double t, std::int32_t* hour, std::int32_t* flag) const {
    const It a = After(gmt_, t);
    if (a == gmt_.end() || a == After(gmt_, std::floor(t) + 1)) {
        Put(hour, std::int32_t(-1));
        Put(flag, std::int32_t(-1));
        return false;
    }
    TK_TIMESTAMP_STRUCT ts{};
    tk_date_to_timestamp(a->key, &ts);
    Put(hour, std::int32_t(ts.hour));
    Put(flag, a->flag);
    return true;
}

}  // namespace tessor
