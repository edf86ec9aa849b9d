#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "toolkit/runtime/Schedule.h"
#include "toolkit/runtime/tk.h"

namespace {

constexpr uint32_t kEveryDay = 0x7Fu << 16;
constexpr uint32_t kMondayToFriday = 0x3Eu << 16;

TK_TIMESTAMP_STRUCT At(int y, int mo, int d, int h, int mi, int s = 0, uint32_t fraction = 0) {
    return {static_cast<int16_t>(y), static_cast<uint16_t>(mo), static_cast<uint16_t>(d), static_cast<uint16_t>(h),
            static_cast<uint16_t>(mi), static_cast<uint16_t>(s), fraction};
}

std::string Text(const TK_TIMESTAMP_STRUCT& t) {
    char b[64];
    snprintf(b, sizeof b, "%04d-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute, t.second);
    if (t.fraction) snprintf(b + 19, sizeof b - 19, ".%09u", t.fraction);
    return b;
}

int64_t g_now = 0;
int64_t FixedNow() { return g_now; }
int64_t Local(const TK_TIMESTAMP_STRUCT& t) {
    int64_t v = 0;
    EXPECT_EQ(tk_timestamp_to_time_t(&t, &v), 1);
    return v;
}

// The schedules read a fixed clock: 1 January 2090, 00:00 local time, unless a
// test sets another.
class Schedule : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = Local(At(2090, 1, 1, 0, 0));
        tk::SetScheduleClock(FixedNow);
    }
    void TearDown() override { tk::SetScheduleClock(nullptr); }
    static TK_SCHEDULE Window(uint32_t flags, int32_t n) {
        TK_SCHEDULE s{};
        s.flags = 2 | flags;
        s.n = n;
        s.start = At(2000, 1, 1, 8, 0);
        s.end = At(2000, 1, 1, 17, 0);
        return s;
    }
    static TK_SCHEDULE Monthly(uint32_t flags, int32_t n) {
        TK_SCHEDULE s{};
        s.flags = 3 | flags;
        s.n = n;
        s.start = At(2000, 1, 1, 6, 15, 30);
        return s;
    }
    static std::string Next(const TK_SCHEDULE& s, bool fromNow, const TK_TIMESTAMP_STRUCT& given) {
        TK_TIMESTAMP_STRUCT out = At(1, 1, 1, 1, 1);
        if (!tk_schedule_next(fromNow ? 1 : 0, &s, &given, &out)) return "fails";
        return Text(out);
    }
};

// 2099-06-05 is a Friday; 2099-02-28 a Saturday; 2099-03-15 a Sunday.
TEST_F(Schedule, EveryNMinutesInsideTheDailyWindow) {
    struct Row {
        uint32_t flags;
        int32_t n;
        TK_TIMESTAMP_STRUCT base;
        const char* next;
    } rows[] = {
        {kEveryDay, 60, At(2099, 6, 3, 6, 30), "2099-06-03 08:00:00"},
        {kEveryDay, 60, At(2099, 6, 3, 7, 30), "2099-06-03 08:00:00"},  // before the window: its start
        {kEveryDay, 60, At(2099, 6, 3, 8, 0), "2099-06-03 09:00:00"},
        {kEveryDay, 60, At(2099, 6, 3, 8, 10), "2099-06-03 09:00:00"},
        {kEveryDay, 60, At(2099, 6, 3, 15, 59), "2099-06-03 16:00:00"},
        {kEveryDay, 60, At(2099, 6, 3, 16, 30), "2099-06-04 08:00:00"},  // 17:00 is not before the end
        {kEveryDay, 60, At(2099, 6, 3, 17, 0), "2099-06-04 08:00:00"},
        {kEveryDay, 60, At(2099, 6, 3, 23, 0), "2099-06-04 08:00:00"},
        {kEveryDay, 25, At(2099, 6, 3, 9, 14), "2099-06-03 09:15:00"},
        {kEveryDay | (1u << 23), 45, At(2099, 6, 3, 10, 20), "2099-06-03 11:05:00"},
        {kEveryDay | (1u << 23), 45, At(2099, 6, 3, 6, 0), "2099-06-03 08:00:00"},  // 06:45 is before the window
        {kEveryDay | (1u << 23), 45, At(2099, 6, 3, 16, 30), "2099-06-04 08:00:00"},
        {kEveryDay, 0, At(2099, 6, 3, 10, 0), "2099-06-04 08:00:00"},  // no step: the next day's start
        {kMondayToFriday, 60, At(2099, 6, 5, 16, 30), "2099-06-08 08:00:00"},  // Friday evening: Monday
        {kMondayToFriday, 60, At(2099, 6, 6, 10, 0), "2099-06-06 11:00:00"},   // a given Saturday still steps
        {kMondayToFriday | (1u << 30), 60, At(2099, 6, 5, 16, 30), "2099-06-07 08:00:00"},  // one day at most
    };
    for (const Row& r : rows) {
        TK_SCHEDULE s = Window(r.flags, r.n);
        EXPECT_EQ(Next(s, false, r.base), r.next) << Text(r.base) << " N=" << r.n;
    }
}

TEST_F(Schedule, SecondsCountOnlyWithTheirFlag) {
    TK_SCHEDULE s = Window(kEveryDay, 60);
    s.start.second = 30;
    s.end = At(2000, 1, 1, 9, 0, 10);
    // 08:00:10 is before 08:00:30 only when seconds count.
    EXPECT_EQ(Next(s, false, At(2099, 6, 3, 8, 0, 10)), "2099-06-04 08:00:30");
    s.flags |= 1u << 25;
    EXPECT_EQ(Next(s, false, At(2099, 6, 3, 8, 0, 10)), "2099-06-03 08:00:30");
    EXPECT_EQ(Next(s, false, At(2099, 6, 3, 8, 1)), "2099-06-03 09:00:00");  // 09:00:00 is before 09:00:10
}

TEST_F(Schedule, FromNowSkipsADayThatIsNotAllowed) {
    TK_SCHEDULE s = Window(kMondayToFriday, 60);
    g_now = Local(At(2099, 6, 6, 10, 0, 12));  // a Saturday
    EXPECT_EQ(Next(s, true, {}), "2099-06-08 08:00:00");
    g_now = Local(At(2099, 6, 5, 10, 0, 12));  // a Friday
    EXPECT_EQ(Next(s, true, {}), "2099-06-05 11:00:00");
    // A given moment already past: the base is now.
    EXPECT_EQ(Next(s, false, At(2099, 6, 1, 16, 0)), "2099-06-05 11:00:00");
    // Excluded days count when the switch and flag bit 31 are both set.
    const TK_DAY excluded[] = {{2099, 6, 8}, {2099, 6, 9}};
    s.excluded = excluded;
    s.excludedCount = 2;
    s.flags |= 1u << 31;
    g_now = Local(At(2099, 6, 5, 18, 0));
    EXPECT_EQ(Next(s, true, {}), "2099-06-08 08:00:00");
    s.exclusion = 1;
    EXPECT_EQ(Next(s, true, {}), "2099-06-10 08:00:00");
    s.flags &= ~(1u << 31);
    EXPECT_EQ(Next(s, true, {}), "2099-06-08 08:00:00");
}

TEST_F(Schedule, MonthlyOnDayN) {
    struct Row {
        uint32_t flags;
        int32_t n;
        bool fromNow;
        TK_TIMESTAMP_STRUCT base;
        const char* next;
    } rows[] = {
        {kEveryDay, 15, false, At(2099, 3, 15, 8, 0), "2099-04-15 06:15:30"},
        {kEveryDay, 15, false, At(2099, 3, 14, 8, 0), "2099-03-15 06:15:30"},
        {kEveryDay, 15, false, At(2099, 12, 20, 8, 0), "2100-01-15 06:15:30"},
        {kEveryDay, 30, false, At(2099, 2, 10, 8, 0), "2099-03-02 06:15:30"},              // runs over
        {kEveryDay | (1u << 26), 30, false, At(2099, 2, 10, 8, 0), "2099-03-01 06:15:30"},  // first of next
        {kEveryDay | (1u << 27), 30, true, At(2099, 2, 10, 8, 0), "2099-02-28 06:15:30"},   // last, stays
        {kEveryDay | (1u << 27), 30, false, At(2099, 1, 5, 8, 0), "2099-02-28 06:15:30"},   // month after given
        {kEveryDay | (1u << 28), 30, false, At(2099, 1, 5, 8, 0), "2099-02-28 06:15:30"},
        // Saturday 28 February not allowed: bit 27 keeps it, bit 28 moves back to Friday.
        {kMondayToFriday | (1u << 27), 30, false, At(2099, 1, 5, 8, 0), "2099-02-28 06:15:30"},
        {kMondayToFriday | (1u << 28), 30, false, At(2099, 1, 5, 8, 0), "2099-02-27 06:15:30"},
        // Day 15 of March 2099 is a Sunday: forward to Monday, or with bit 28 kept in the month.
        {kMondayToFriday, 15, false, At(2099, 3, 1, 8, 0), "2099-03-16 06:15:30"},
        {kMondayToFriday | (1u << 28), 28, false, At(2099, 1, 5, 8, 0), "2099-02-27 06:15:30"},
    };
    for (const Row& r : rows) {
        TK_SCHEDULE s = Monthly(r.flags, r.n);
        if (r.fromNow) g_now = Local(r.base);
        EXPECT_EQ(Next(s, r.fromNow, r.base), r.next) << Text(r.base) << " N=" << r.n << " flags=" << std::hex << r.flags;
        g_now = Local(At(2090, 1, 1, 0, 0));
    }
}

TEST_F(Schedule, OnceAndFailures) {
    TK_SCHEDULE once{};
    once.flags = 1;
    once.start = At(2080, 5, 6, 7, 8, 9, 500000000);
    TK_TIMESTAMP_STRUCT out{};
    ASSERT_EQ(tk_schedule_next(1, &once, nullptr, &out), 1);
    EXPECT_EQ(Text(out), "2090-01-01 00:00:00");  // the start is past: now, whole seconds
    once.start = At(2095, 5, 6, 7, 8, 9, 500000000);
    ASSERT_EQ(tk_schedule_next(1, &once, nullptr, &out), 1);
    EXPECT_EQ(Text(out), "2095-05-06 07:08:09.500000000");  // as stored
    TK_TIMESTAMP_STRUCT given = At(2099, 1, 1, 0, 0);
    EXPECT_EQ(tk_schedule_next(0, &once, &given, &out), 0);

    TK_SCHEDULE noDays = Window(0, 60);
    EXPECT_EQ(Next(noDays, false, given), "fails");
    noDays = Monthly(0, 5);
    EXPECT_EQ(Next(noDays, true, given), "fails");
    TK_SCHEDULE other = Window(kEveryDay, 60);
    other.flags = (other.flags & ~0xFu) | 4;
    EXPECT_EQ(Next(other, false, given), "fails");
    TK_SCHEDULE s = Window(kEveryDay, 60);
    EXPECT_EQ(tk_schedule_next(0, &s, nullptr, &out), 0);
}

TEST_F(Schedule, AllowsTheDayAndTheWindowEnd) {
    TK_SCHEDULE s = Window(kMondayToFriday, 60);
    const TK_DAY excluded[] = {{2099, 6, 4}};
    s.exclusion = 1;
    s.flags |= 1u << 31;
    s.excluded = excluded;
    s.excludedCount = 1;
    struct Row {
        TK_TIMESTAMP_STRUCT at;
        int32_t allowed;
    } rows[] = {
        {At(2099, 6, 3, 6, 0), 1},    // the window start is not tested
        {At(2099, 6, 3, 17, 0), 1},   // the end itself is allowed
        {At(2099, 6, 3, 17, 1), 0},
        {At(2099, 6, 4, 12, 0), 0},   // excluded
        {At(2099, 6, 6, 12, 0), 0},   // Saturday
    };
    for (const Row& r : rows) EXPECT_EQ(tk_schedule_allows(&s, &r.at), r.allowed) << Text(r.at);
    g_now = Local(At(2099, 6, 3, 12, 0));
    EXPECT_EQ(tk_schedule_allows(&s, nullptr), 1);
    // Without weekday bits only the exclusions and the end count.
    s.flags &= ~kMondayToFriday;
    TK_TIMESTAMP_STRUCT saturday = At(2099, 6, 6, 12, 0), excludedDay = At(2099, 6, 4, 12, 0);
    EXPECT_EQ(tk_schedule_allows(&s, &saturday), 1);
    EXPECT_EQ(tk_schedule_allows(&s, &excludedDay), 0);
    TK_SCHEDULE monthly = Monthly(kMondayToFriday, 5), once{};
    once.flags = 1;
    EXPECT_EQ(tk_schedule_allows(&monthly, &saturday), 1);
    EXPECT_EQ(tk_schedule_allows(&once, &saturday), 1);
}

TEST_F(Schedule, StepsOverDaysThatAreNotAllowed) {
    TK_SCHEDULE s = Window(kMondayToFriday, 60);
    struct Row {
        uint32_t extra;
        TK_TIMESTAMP_STRUCT from;
        int32_t n;
        const char* to;
    } rows[] = {
        {0, At(2099, 6, 5, 9, 45, 7), 1, "2099-06-08 09:45:07"},    // Friday + 1: Monday
        {0, At(2099, 6, 5, 9, 45, 7), 3, "2099-06-10 09:45:07"},
        {0, At(2099, 6, 8, 9, 45, 7), -1, "2099-06-05 09:45:07"},   // Monday - 1: Friday
        {0, At(2099, 6, 6, 9, 45, 7), 0, "2099-06-06 09:45:07"},    // unchanged though a Saturday
        {1u << 30, At(2099, 6, 5, 9, 45, 7), 1, "2099-06-07 09:45:07"},  // Saturday, then one day at most
        // With bit 27 the move never leaves the month: Friday 27 Feb + 1 ends on Saturday the 28th.
        {1u << 27, At(2099, 2, 27, 9, 45, 7), 1, "2099-02-28 09:45:07"},
        {0, At(2099, 2, 27, 9, 45, 7), 1, "2099-03-02 09:45:07"},
    };
    for (const Row& r : rows) {
        TK_SCHEDULE t = s;
        t.flags |= r.extra;
        TK_TIMESTAMP_STRUCT out{};
        ASSERT_EQ(tk_schedule_step_days(&t, &r.from, &out, r.n), 1) << Text(r.from) << " " << r.n;
        EXPECT_EQ(Text(out), r.to) << Text(r.from) << " " << r.n;
    }
    // Across the change of clocks the time of day stays.
    TK_SCHEDULE every = Window(kEveryDay, 60);
    TK_TIMESTAMP_STRUCT before = At(2099, 3, 7, 23, 30), out{};
    ASSERT_EQ(tk_schedule_step_days(&every, &before, &out, 2), 1);
    EXPECT_EQ(Text(out), "2099-03-09 23:30:00");
    g_now = Local(At(2099, 6, 5, 10, 0));
    ASSERT_EQ(tk_schedule_step_days(&s, nullptr, &out, 1), 1);
    EXPECT_EQ(Text(out), "2099-06-08 10:00:00");
}

TEST(DateList, SortsAndFinds) {
    std::vector<TK_DAY> days = {{2001, 3, 4}, {1999, 12, 31}, {2001, 3, 1}, {2001, 1, 30}, {-5, 1, 1}};
    EXPECT_EQ(tk_date_list_sort(days.data(), 5, 0), 0);
    EXPECT_EQ(days[0].year, 2001);  // left as it was
    ASSERT_EQ(tk_date_list_sort(days.data(), 5, 1), 1);
    const int16_t years[] = {-5, 1999, 2001, 2001, 2001};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(days[i].year, years[i]);
    EXPECT_EQ(days[3].day, 1);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(tk_date_list_find(&days[i], days.data(), 5), static_cast<int32_t>(i));
    TK_DAY missing{2001, 3, 2};
    EXPECT_EQ(tk_date_list_find(&missing, days.data(), 5), -1);
    EXPECT_EQ(tk_date_list_find(&missing, days.data(), 0), -1);
    ASSERT_EQ(tk_date_list_sort(days.data(), 5, -1), 1);
    EXPECT_EQ(days[0].year, 2001);
    EXPECT_EQ(days[0].day, 4);
    EXPECT_EQ(days[4].year, -5);
}

TEST(DateList, ExportedByOrdinal) {
    EXPECT_EQ(tk_ordinal(596), reinterpret_cast<void*>(&tk_date_list_find));
    EXPECT_EQ(tk_ordinal(597), reinterpret_cast<void*>(&tk_date_list_sort));
    EXPECT_EQ(tk_ordinal(598), reinterpret_cast<void*>(&tk_schedule_step_days));
    EXPECT_EQ(tk_ordinal(210), reinterpret_cast<void*>(&tk_schedule_next));
    EXPECT_EQ(tk_ordinal(218), reinterpret_cast<void*>(&tk_schedule_allows));
}

}  // namespace
