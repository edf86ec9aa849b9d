/*
 * Builds SQL and message text, compares dates with a tolerance, keeps sets of date ranges and asks
 * a connection for its dialect and schema version. The set operations all reduce to add, which
 * merges ranges that meet, and remove, which cuts a span out. Both work on one map keyed by range
 * start, where a null start sorts first and a null end runs on forever. The two connection queries
 * turn exceptions into an ordinary answer, so callers need no handler.
 */
#include "dataobjects/intervals/StoreHelpers.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <vector>

#include "dataobjects/intervals/EngineServices.h"
#include "dataobjects/intervals/IntervalDaySet.h"
#include "platform/ado/Recordset.h"
#include "platform/sql/Dialect.h"
#include "toolkit/runtime/tk.h"

namespace intervals {

// Argument types go unchecked here; the StringAppendPrintf template tests them at compile time
// before forwarding.
void StringAppendPrintfUnchecked(std::string& text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    tessor::StringVPrintf(text, format, args, true);
    va_end(args);
}

// Adds no surrounding quotes, which the caller must write: O'Brien is appended as O''Brien.
void AppendSqlQuoted(std::string& sql, std::string_view text) {
    for (char c : text) {
        sql += c;
        if (c == '\'') sql += '\'';
    }
}

std::string IsoDateText(double date) {
    TK_TIMESTAMP_STRUCT ts{};
    if (!tk_date_to_timestamp(date, &ts)) return "(invalid date)";
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", int(ts.year), int(ts.month), int(ts.day),
                  int(ts.hour), int(ts.minute), int(ts.second));
    return text;
}

std::string TraceClock(const char* format) {
    TK_TIMESTAMP_STRUCT t{};
    tk_now_local_timestamp(&t);
    std::string out;
    StringAppendPrintfUnchecked(out, format, int32_t(t.hour), int32_t(t.minute), int32_t(t.second));
    return out;
}

// Not an ordering to sort by: times 0, 0.4 and 0.8 seconds compare equal pairwise in sequence, yet
// the first is less than the last.
int CompareDates(double a, double b) {
    if (a + kHalfSecond < b) return -1;
    if (b < a - kHalfSecond) return 1;
    return 0;
}

NullableDate NullableDateMin(const NullableDate& a, const NullableDate& b) {
    if (a.null || b.null) return NullDate();
    return a.value <= b.value ? a : b;
}

NullableDate NullableDateMax(const NullableDate& a, const NullableDate& b) {
    if (a.null || b.null) return NullDate();
    return a.value >= b.value ? a : b;
}

namespace {

// Whether [s1, e1] and [s2, e2] overlap or come within half a second.
bool Meet(const NullableDate& s1, const NullableDate& e1, const NullableDate& s2, const NullableDate& e2) {
    // A null bound is open, so it can never put one range before the other.
    const bool firstEndsBefore = !e1.null && !s2.null && e1.value + kHalfSecond < s2.value;
    const bool secondEndsBefore = !e2.null && !s1.null && e2.value + kHalfSecond < s1.value;
    return !firstEndsBefore && !secondEndsBefore;
}

// Whether the cut [cs, ce] meets [s, e] with some length in common.
bool Overlaps(const NullableDate& s, const NullableDate& e, const NullableDate& cs, const NullableDate& ce) {
    // Touching is not overlapping, so cutting from 3 onward leaves a stored [1, 3] untouched.
    const bool endsBeforeCut = !e.null && !cs.null && e.value <= cs.value;
    const bool startsAfterCut = !s.null && !ce.null && s.value >= ce.value;
    return !endsBeforeCut && !startsAfterCut;
}

bool Before(const NullableDate& a, const NullableDate& b) {  // a start before b, null earliest
    return NullableDateLess()(a, b);
}

bool EndsStrictlyAfter(const NullableDate& e, const NullableDate& ce) {  // null end latest
    if (ce.null) return false;
    return e.null || e.value > ce.value;
}

}  // namespace

// One pass is enough: with [1, 3] and [5, 7] stored, adding [3, 5] grows to [1, 5] and then [1,
// 7]. Growing leftward cannot reach a range already passed over, because stored ranges lie apart
// from each other.
void DateRangeSet::add(NullableDate start, NullableDate end) {
    for (auto it = ranges_.begin(); it != ranges_.end();) {
        if (Meet(it->first, it->second, start, end)) {
            start = NullableDateMin(start, it->first);
            end = NullableDateMax(end, it->second);
            it = ranges_.erase(it);
        } else {
            ++it;
        }
    }
    ranges_[start] = end;
}

// Cutting [3, 5] out of [1, 10] leaves [1, 3] and [5, 10]. An open cut bound leaves no piece on
// its side.
void DateRangeSet::remove(NullableDate start, NullableDate end) {
    std::vector<std::pair<NullableDate, NullableDate>> kept;
    for (auto it = ranges_.begin(); it != ranges_.end();) {
        if (!Overlaps(it->first, it->second, start, end)) {
            ++it;
            continue;
        }
        if (Before(it->first, start)) kept.emplace_back(it->first, start);
        if (EndsStrictlyAfter(it->second, end)) kept.emplace_back(end, it->second);
        it = ranges_.erase(it);
    }
    // Stored only after the loop, since a left piece has the same key as the range it came from
    // and would be erased with it.
    for (auto& [s, e] : kept) ranges_[s] = e;
}

// The two sets must be different objects, as add changes the map that would be iterated; the same
// holds for subtract.
void DateRangeSet::unite(DateRangeSet& set, const DateRangeSet& other) {
    for (const auto& [s, e] : other.ranges_) set.add(s, e);
}

void DateRangeSet::subtract(DateRangeSet& set, const DateRangeSet& other) {
    for (const auto& [s, e] : other.ranges_) set.remove(s, e);
}

// Removes everything before start and after end; a null bound leaves its side uncut.
void DateRangeSet::clip(DateRangeSet& set, NullableDate start, NullableDate end) {
    if (!start.null) set.remove(NullDate(), start);
    if (!end.null) set.remove(end, NullDate());
}

void DateRangeSet::clip_copy(const DateRangeSet& set, DateRangeSet& target, NullableDate start, NullableDate end) {
    target = set;
    clip(target, start, end);
}

// Computes set minus (set minus other): for [1, 10] and [3, 5], outside is [1, 3] and [5, 10], and
// removing those leaves [3, 5]. Since outside is finished before target is assigned, target may be
// either input.
void DateRangeSet::intersect(const DateRangeSet& set, const DateRangeSet& other, DateRangeSet& target) {
    DateRangeSet outside = set;
    subtract(outside, other);
    target = set;
    subtract(target, outside);
}

// An empty set gives two nulls, just as a range open on both sides does, so check empty() to tell
// them apart.
void DateRangeSet::span(const DateRangeSet& set, NullableDate& start, NullableDate& end) {
    if (set.ranges_.empty()) {
        start = NullDate();
        end = NullDate();
        return;
    }
    start = set.ranges_.begin()->first;
    end = std::prev(set.ranges_.end())->second;
}

bool IsSqliteConnection(ado::Connection* connection) {
    try {
        return connection && connection->Dialect() == sql::Dialect::Sqlite;
    } catch (const std::exception&) {
        return false;
    }
}

// A failed query and a missing or null value both give -1, and only the first row is read.
int32_t GetDbVersion(ado::Connection* connection, int32_t id) {
    try {
        std::string sql;
        tessor::StringPrintf(sql, "select version from DB_VERSION where ID = %ld", id);
        com::Ptr<ado::Recordset> rs;
        if (create_recordset(rs, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adUseClient, 1) != 0) return -1;
        rs->Open(sql, connection);
        if (rs->IsEOF() || rs->FieldCount() != 1) return -1;
        const Variant& v = rs->Fields(0).Value();
        if (v.IsNull() || v.IsEmpty()) return -1;
        return v.ToInt32();
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace intervals
