/*
 * Converts times between GMT and a zone's local time from rows that hold, per id and year, the
 * zone's offset and its two change dates. Each public routine first stands the caller's table on
 * the row it needs; the conversions then ask DstTableState for the daylight state where it is not
 * given. That state comes from comparing the time with two change instants, each a stored date
 * joined to an hour from the toolkit's rules.
 */
#include "dataobjects/core/DstTable.h"

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Records.h"

namespace tessor {

namespace {

constexpr double kDstTableHour = 1.0 / 24.0;
constexpr double kDstTableHalfSecond = 0.5 / 86400.0;

// Stands the table on the row of (id, year).
bool Position(DaylightSavingsRecord& t, std::int32_t id, std::int32_t year) {
    if (t.can_get() && t.timechgid && *t.timechgid == id && *t.year == year) return true;
    return TableFindByKey(t, {id, year}) && t.can_get();
}

// Two-digit years as the toolkit's rules read them.
std::uint32_t RuleYear(std::int32_t year) {
    // 69 gives 2069, 70 gives 1970 and 169 gives 2069; from 170 on the year stands as it is.
    if (year < 70) return static_cast<std::uint32_t>(year + 2000);
    if (year < 170) return static_cast<std::uint32_t>(year + 1900);
    return static_cast<std::uint32_t>(year);
}

// The stored change date at the toolkit's change hour (kind 2 spring, 3
// autumn); 0 when either does not make a date.
double ChangeInstant(const DATE_STRUCT& day, std::int32_t year, std::int32_t kind, std::int32_t rules) {
    TK_TIME_STRUCT at{};
    if (!tk_dst_change_time(RuleYear(year), kind, &at, rules)) return 0.0;
    const TK_TIMESTAMP_STRUCT ts{day.year, day.month, day.day, at.hour, at.minute, 0, 0};
    double d = 0.0;
    return tk_timestamp_to_date(&ts, &d) ? d : 0.0;
}

double AsDate(const TK_TIMESTAMP_STRUCT& ts) {
    double d = 0.0;
    return tk_timestamp_to_date(&ts, &d) ? d : 0.0;
}

}  // namespace

std::int32_t DstTableState(DaylightSavingsRecord& t, std::int32_t id, const TK_TIMESTAMP_STRUCT& ts, bool isLocal,
                           std::int32_t hint, std::int32_t rules) {
    if (!Position(t, id, ts.year)) return -1;
    // Answered before the change dates are read, so a zone without daylight time needs none.
    if (*t.doesdst == 0) return 0;
    double x = AsDate(ts);
    if (x <= 0.0) return -1;
    if (!isLocal) {
        x += *t.localoffset / 86400.0;
        hint = 0;
    } else if (hint == 1) {
        // With the autumn change at 01:00, a time of 01:30 under hint 1 becomes 00:30 and counts
        // as daylight; under hint 0 it stays 01:30 and counts as standard.
        x -= kDstTableHour;
        hint = 0;
    }
    // x is now local standard time.
    const double spring = ChangeInstant(*t.springdate, ts.year, 2, rules);
    const double fall = ChangeInstant(*t.falldate, ts.year, 3, rules);
    if (spring <= 0.0 || fall <= 0.0) return -1;
    // The half second absorbs rounding in the date doubles, so a time equal to the change counts
    // as past it.
    const bool before = x < spring - kDstTableHalfSecond;
    // Without a hint x is still the wall time, which can name two instants or none, so both odd
    // hours are settled before the plain comparison.
    if (hint == -1) {
        if (x >= fall - kDstTableHalfSecond && x < fall + kDstTableHour - kDstTableHalfSecond) return -1;  // the repeated hour
        if (!before && x < spring + kDstTableHour - kDstTableHalfSecond) return 0;                   // the skipped hour
    }
    // When autumn comes first in the year, say April with spring in October, the last line gives 1
    // for January and December and 0 for July.
    if (spring < fall) return before ? 0 : (x < fall - kDstTableHalfSecond ? 1 : 0);
    // A southern zone: daylight time over the turn of the year.
    return !before ? 1 : (x < fall - kDstTableHalfSecond ? 1 : 0);
}

bool DstTableLocalToGmt(const TK_TIMESTAMP_STRUCT& local, double* gmt, std::int32_t isdst, DaylightSavingsRecord& t,
                        std::int32_t id, std::int32_t rules) {
    if (!Position(t, id, local.year)) return false;
    *gmt = 0.0;
    if (isdst == -1) {
        isdst = DstTableState(t, id, local, true, -1, rules);
        if (isdst == -1) return false;
    }
    const double x = AsDate(local);
    if (x <= 0.0) return false;
    *gmt = x - *t.localoffset / 86400.0 - (isdst == 1 ? kDstTableHour : 0.0);
    return true;
}

bool DstTableGmtToLocal(const TK_TIMESTAMP_STRUCT& gmt, double* local, std::int32_t* state, DaylightSavingsRecord& t,
                        std::int32_t id, std::int32_t rules) {
    if (!Position(t, id, gmt.year)) return false;
    *local = 0.0;
    const double x = AsDate(gmt);
    if (x <= 0.0) return false;
    double l = x + *t.localoffset / 86400.0;
    std::int32_t d = 0;
    if (*t.doesdst != 0) {
        d = DstTableState(t, id, gmt, false, 0, rules);
        if (d == -1) return false;
        if (d == 1) l += kDstTableHour;
    }
    if (state) *state = d;
    *local = l;
    return true;
}

}  // namespace tessor
