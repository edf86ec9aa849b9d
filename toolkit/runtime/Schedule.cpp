// Sorted lists of days and recurring schedules (once; every N minutes inside a
// daily window on allowed weekdays; monthly on day N), in local time.
#include <ctime>

#include <cstdlib>

#include "toolkit/runtime/Internal.h"
#include "toolkit/runtime/Schedule.h"

namespace {

constexpr uint32_t kAfterBase = 1u << 23, kSeconds = 1u << 25, kFirstOfNext = 1u << 26, kLastStays = 1u << 27,
                   kLastMovesBack = 1u << 28, kOneDayForward = 1u << 30, kExclusions = 1u << 31;
constexpr uint32_t kWeekdays = 0x7Fu << 16;

int64_t SystemNow() { return static_cast<int64_t>(time(nullptr)); }
int64_t (*g_now)() = SystemNow;

int CompareDays(const TK_DAY& a, const TK_DAY& b) {
    if (a.year != b.year) return a.year < b.year ? -1 : 1;
    if (a.month != b.month) return a.month < b.month ? -1 : 1;
    if (a.day != b.day) return a.day < b.day ? -1 : 1;
    return 0;
}

int Ascending(const void* a, const void* b) {
    return CompareDays(*static_cast<const TK_DAY*>(a), *static_cast<const TK_DAY*>(b));
}
int Descending(const void* a, const void* b) { return -Ascending(a, b); }

bool Skipped(const TK_SCHEDULE& s, const struct tm& t) {
    if (s.exclusion >= 1 && (s.flags & kExclusions) && s.excluded) {
        TK_DAY day{static_cast<int16_t>(t.tm_year + 1900), static_cast<uint16_t>(t.tm_mon + 1),
                   static_cast<uint16_t>(t.tm_mday)};
        if (tk_date_list_find(&day, s.excluded, s.excludedCount) >= 0) return true;
    }
    return (s.flags & kWeekdays) && !(s.flags & (1u << (16 + t.tm_wday)));
}

bool Normalise(struct tm& t) {
    t.tm_isdst = -1;
    return mktime(&t) != static_cast<time_t>(-1);
}

// Day arithmetic is done at noon, clear of any change of clocks.
struct tm DayOf(const struct tm& t) {
    struct tm d {};
    d.tm_year = t.tm_year;
    d.tm_mon = t.tm_mon;
    d.tm_mday = t.tm_mday;
    d.tm_hour = 12;
    Normalise(d);
    return d;
}

// Moves over skipped days in a direction; false when a day step failed (the
// day stays where the move stood).
bool MoveOver(const TK_SCHEDULE& s, struct tm& t, int direction) {
    int month = t.tm_mon;
    while (Skipped(s, t)) {
        struct tm next = t;
        next.tm_mday += direction;
        if (!Normalise(next)) return false;
        t = next;
        if ((s.flags & (kLastStays | kLastMovesBack)) && t.tm_mon != month) {
            struct tm back = t;
            back.tm_mday -= direction;
            if (!Normalise(back)) return false;
            t = back;
            return true;
        }
        if (direction > 0 && (s.flags & kOneDayForward)) return true;
    }
    return true;
}

// Times of day: hour, minute, and with flag bit 25 the second.
int CompareTime(const TK_SCHEDULE& s, int h1, int m1, int s1, int h2, int m2, int s2) {
    if (h1 != h2) return h1 < h2 ? -1 : 1;
    if (m1 != m2) return m1 < m2 ? -1 : 1;
    if ((s.flags & kSeconds) && s1 != s2) return s1 < s2 ? -1 : 1;
    return 0;
}
int CompareTime(const TK_SCHEDULE& s, const struct tm& t, const TK_TIMESTAMP_STRUCT& ts) {
    return CompareTime(s, t.tm_hour, t.tm_min, t.tm_sec, ts.hour, ts.minute, ts.second);
}

void Write(const struct tm& day, int hour, int minute, int second, TK_TIMESTAMP_STRUCT* out) {
    *out = {static_cast<int16_t>(day.tm_year + 1900), static_cast<uint16_t>(day.tm_mon + 1),
            static_cast<uint16_t>(day.tm_mday), static_cast<uint16_t>(hour), static_cast<uint16_t>(minute),
            static_cast<uint16_t>(second), 0};
}

bool Now(struct tm& t) {
    time_t now = static_cast<time_t>(g_now());
    return localtime_r(&now, &t) != nullptr;
}

int32_t NextInWindow(const TK_SCHEDULE& s, bool fromNow, const struct tm& base, TK_TIMESTAMP_STRUCT* result) {
    const TK_TIMESTAMP_STRUCT &start = s.start, &end = s.end;
    if ((!fromNow || !Skipped(s, base)) && s.n > 0 && CompareTime(s, base, end) < 0) {
        int hour, minute, second = 0;
        if (CompareTime(s, base, start) < 0) {
            // Before the window opens the next run is its start.
            hour = start.hour;
            minute = start.minute;
            second = start.second;
        } else {
            int m = base.tm_hour * 60 + base.tm_min, s0 = start.hour * 60 + start.minute;
            int next = (s.flags & kAfterBase) ? m + s.n : s0 + ((m - s0) / s.n + 1) * s.n;
            hour = next / 60;
            minute = next % 60;
        }
        if (CompareTime(s, hour, minute, second, end.hour, end.minute, end.second) < 0) {
            Write(base, hour, minute, second, result);
            return 1;
        }
    }
    struct tm day = DayOf(base);
    if (CompareTime(s, base, start) >= 0) {
        day.tm_mday += 1;
        if (!Normalise(day)) return 0;
    }
    MoveOver(s, day, +1);
    Write(day, start.hour, start.minute, start.second, result);
    return 1;
}

int32_t NextInMonth(const TK_SCHEDULE& s, bool fromNow, const struct tm& base, const struct tm& given,
                    TK_TIMESTAMP_STRUCT* result) {
    bool monthEnd = s.flags & (kLastStays | kLastMovesBack);
    int month;
    if (!fromNow && monthEnd) month = given.tm_mon + 1;
    else if (!monthEnd) month = base.tm_mday >= s.n ? base.tm_mon + 1 : base.tm_mon;
    else month = base.tm_mon;
    struct tm day {};
    day.tm_year = base.tm_year;
    day.tm_mon = month;
    day.tm_mday = s.n;
    day.tm_hour = 12;
    if (!Normalise(day)) return 0;
    if (day.tm_mon == month % 12) {
        MoveOver(s, day, +1);
        if ((s.flags & kLastMovesBack) && Skipped(s, day)) MoveOver(s, day, -1);
    } else if (monthEnd) {
        day.tm_mday = 0;  // the last day of the month before the one reached
        if (!Normalise(day)) return 0;
        if (!(s.flags & kLastStays)) MoveOver(s, day, -1);
    } else if (s.flags & kFirstOfNext) {
        day.tm_mday = 1;
        if (!Normalise(day)) return 0;
    }
    Write(day, s.start.hour, s.start.minute, s.start.second, result);
    return 1;
}

}  // namespace

int32_t tk_date_list_find(const TK_DAY* key, const TK_DAY* list, uint32_t count) {
    if (!key || !list) return -1;
    uint32_t low = 0, high = count;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        int c = CompareDays(list[middle], *key);
        if (c < 0) low = middle + 1;
        else if (c > 0) high = middle;
        else return static_cast<int32_t>(middle);
    }
    return -1;
}

int32_t tk_date_list_sort(TK_DAY* list, uint32_t count, int32_t order) {
    if (order != 1 && order != -1) return 0;
    if (list && count > 1) qsort(list, count, sizeof(TK_DAY), order == 1 ? Ascending : Descending);
    return 1;
}

int32_t tk_schedule_next(int32_t fromNow, const TK_SCHEDULE* schedule, const TK_TIMESTAMP_STRUCT* given,
                         TK_TIMESTAMP_STRUCT* result) {
    if (!schedule || !result) return 0;
    const TK_SCHEDULE& s = *schedule;
    int64_t now = g_now();
    int kind = static_cast<int>(s.flags & 0xF);
    if (kind == 1) {
        if (!fromNow) return 0;
        int64_t start = 0;
        if (!tk_timestamp_to_time_t(&s.start, &start)) return 0;
        if (now > start) return tk_time_t_to_timestamp(now, result);
        *result = s.start;
        return 1;
    }
    if (kind != 2 && kind != 3) return 0;
    if (!(s.flags & kWeekdays)) return 0;
    struct tm base {}, givenTm {};
    if (!Now(base)) return 0;
    if (!fromNow) {
        if (!given || !tk_timestamp_to_tm(given, &givenTm)) return 0;
        struct tm copy = givenTm;
        if (now < static_cast<int64_t>(mktime(&copy))) base = givenTm;
    }
    return kind == 2 ? NextInWindow(s, fromNow, base, result) : NextInMonth(s, fromNow, base, givenTm, result);
}

int32_t tk_schedule_allows(const TK_SCHEDULE* schedule, const TK_TIMESTAMP_STRUCT* moment) {
    if (!schedule) return 0;
    int kind = static_cast<int>(schedule->flags & 0xF);
    if (kind == 1 || kind == 3) return 1;
    struct tm t {};
    if (moment ? !tk_timestamp_to_tm(moment, &t) : !Now(t)) return 0;
    return !Skipped(*schedule, t) && CompareTime(*schedule, t, schedule->end) <= 0 ? 1 : 0;
}

int32_t tk_schedule_step_days(const TK_SCHEDULE* schedule, const TK_TIMESTAMP_STRUCT* from,
                              TK_TIMESTAMP_STRUCT* result, int32_t n) {
    if (!schedule || !result) return 0;
    TK_TIMESTAMP_STRUCT start{};
    struct tm t {};
    if (from) {
        start = *from;
        if (!tk_timestamp_to_tm(from, &t)) return 0;
    } else {
        if (!Now(t)) return 0;
        tk_tm_to_timestamp(&t, &start);
    }
    if (n == 0) {
        *result = start;
        return 1;
    }
    int direction = n < 0 ? -1 : 1;
    int64_t count = n < 0 ? -static_cast<int64_t>(n) : n;
    struct tm day = DayOf(t);
    for (int64_t i = 0; i < count; ++i) {
        day.tm_mday += direction;
        if (!Normalise(day) || !MoveOver(*schedule, day, direction)) return 0;
    }
    Write(day, start.hour, start.minute, start.second, result);
    result->fraction = start.fraction;
    return 1;
}

namespace tk {

void SetScheduleClock(int64_t (*now)()) { g_now = now ? now : SystemNow; }

}  // namespace tk
