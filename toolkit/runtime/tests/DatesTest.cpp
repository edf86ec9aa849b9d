/*
 * Tests conversions between day numbers and calendar structures, and the US daylight saving
 * functions built on them. A day number is a double whose whole part counts days from 30 December
 * 1899 and whose fraction is the time of day. Expected values mostly come from the Date helper,
 * which itself calls tk_timestamp_to_date, so a fault there shows up in many tests at once. Local
 * time checks need the process to run in the New York zone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "toolkit/runtime/tk.h"

namespace {

// Day numbers count in days, so a second and an hour are fractions of one.
constexpr double kSecond = 1.0 / 86400;
constexpr double kHour = 1.0 / 24;

// If the conversion fails, the failure is recorded and -1 comes back, so the calling test carries
// on with a wrong value.
double Date(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    TK_TIMESTAMP_STRUCT ts{static_cast<int16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d),
                           static_cast<uint16_t>(hh), static_cast<uint16_t>(mm), static_cast<uint16_t>(ss), 0};
    double out = -1;
    EXPECT_EQ(tk_timestamp_to_date(&ts, &out), 1);
    return out;
}

TEST(Dates, CalendarFieldsRows) {
    TK_TIMESTAMP_STRUCT ts{};
    ASSERT_EQ(tk_date_to_timestamp(2958465.0, &ts), 1);
    EXPECT_EQ(ts.year, 9999);
    EXPECT_EQ(ts.month, 12);
    EXPECT_EQ(ts.day, 31);
    // The last accepted value is midnight of 31 December 9999; noon of that day is already out of
    // range.
    EXPECT_EQ(tk_date_to_timestamp(2958465.5, &ts), 0);
    // This conversion refuses negative values, while tk_date_fields below takes them back to the
    // year 100.
    EXPECT_EQ(tk_date_to_timestamp(-0.5, &ts), 0);
    ASSERT_EQ(tk_date_fields(-0.5, &ts, nullptr, nullptr), 1);  // the locale text's full range
    EXPECT_EQ(ts.year, 1899);
    EXPECT_EQ(ts.day, 30);
    EXPECT_EQ(ts.hour, 12);
    // The fraction counts forward from midnight even for negative values: -1.25 is day -1, 29
    // December, plus a quarter day, 06:00.
    ASSERT_EQ(tk_date_fields(-1.25, &ts, nullptr, nullptr), 1);
    EXPECT_EQ(ts.day, 29);
    EXPECT_EQ(ts.hour, 6);
    ASSERT_EQ(tk_date_fields(-657434.0, &ts, nullptr, nullptr), 1);
    EXPECT_EQ(ts.year, 100);
    EXPECT_EQ(ts.month, 1);
    EXPECT_EQ(ts.day, 1);

    struct tm t {};
    t.tm_isdst = 7;
    ASSERT_EQ(tk_date_to_tm(0.0, &t), 1);
    EXPECT_EQ(t.tm_wday, 6);
    // tm_yday counts from 0, so 31 December is 364 and 30 December is 363. tm_year counts from
    // 1900, which makes 1899 -1.
    EXPECT_EQ(t.tm_yday, 363);
    EXPECT_EQ(t.tm_year, -1);
    EXPECT_EQ(t.tm_isdst, 7);  // the caller's flag stays

    // Day 60 of a leap year is 29 February.
    ASSERT_EQ(tk_date_to_tm(Date(2000, 1, 1) + 59, &t), 1);
    EXPECT_EQ(t.tm_mon, 1);
    EXPECT_EQ(t.tm_mday, 29);
    struct tm feb {};
    // Year 0 here is 1900, divisible by 100 but not by 400 and so without a 29 February. Year 100
    // is 2000, which has one.
    feb.tm_year = 0;
    feb.tm_mon = 1;
    feb.tm_mday = 29;
    double d = 0;
    EXPECT_EQ(tk_tm_to_date(&feb, &d), 0);
    feb.tm_year = 100;
    EXPECT_EQ(tk_tm_to_date(&feb, &d), 1);

    // 23:59:59.6 rounds into the next day.
    ASSERT_EQ(tk_date_to_timestamp(Date(2005, 1, 10) + 86399.6 * kSecond, &ts), 1);
    EXPECT_EQ(ts.day, 11);
    EXPECT_EQ(ts.hour, 0);
    EXPECT_EQ(ts.second, 0);
    EXPECT_DOUBLE_EQ(Date(2005, 1, 10, 12), 38362.5);
}

TEST(Dates, ConversionsAndValidation) {
    TK_DATE_STRUCT bad{2005, 2, 30};
    double keep = 5.75;
    EXPECT_EQ(tk_odbc_date_to_date(&bad, &keep), 0);
    // A refused call still changes the output: a failed date leaves the whole days, 5.0, and a
    // failed time below leaves the fraction, 0.75.
    EXPECT_EQ(keep, 5.0);
    TK_TIME_STRUCT badTime{24, 0, 0};
    keep = 5.75;
    EXPECT_EQ(tk_odbc_time_to_date(&badTime, &keep), 0);
    EXPECT_EQ(keep, 0.75);
    TK_TIME_STRUCT noon{12, 0, 0};
    double t = 0;
    ASSERT_EQ(tk_odbc_time_to_date(&noon, &t), 1);
    EXPECT_EQ(t, 0.5);
    // The fraction field counts nanoseconds, so this is half a second.
    TK_TIMESTAMP_STRUCT frac{2005, 1, 10, 0, 0, 0, 500000000};
    ASSERT_EQ(tk_timestamp_to_date(&frac, &t), 1);
    EXPECT_NEAR(t, 38362.0 + 0.5 * kSecond, 1e-12);
    int64_t tt = 0;
    // 25569 is 1 January 1970, and the extra half day is 43200 seconds. No zone offset is applied
    // in this direction.
    ASSERT_EQ(tk_date_to_time_t(25569.5, &tt), 1);
    EXPECT_EQ(tt, 43200);
    ASSERT_EQ(tk_date_to_time_t(Date(2100, 1, 1), &tt), 1);  // past 2038 with 64 bits
    EXPECT_EQ(tt, 4102444800LL);
    EXPECT_EQ(tk_date_to_time_t(-1, &tt), 0);
    // local time in America/New_York (the tests' zone)
    double local = 0;
    ASSERT_EQ(tk_time_t_to_date(0, &local), 1);
    // Second 0 is 19:00 on the evening before in New York, five hours behind UTC.
    EXPECT_NEAR(local, 25569.0 - 5 * kHour, 1e-9);
    TK_TIMESTAMP_STRUCT ts{2040, 7, 1, 12, 0, 0, 0};
    ASSERT_EQ(tk_timestamp_to_time_t(&ts, &tt), 1);
    // Noon in July is daylight time, four hours behind UTC, so the result is 16:00 UTC. Daylight
    // saving must therefore also be applied after 2038.
    EXPECT_EQ(tt, 2224771200LL);
}

// Kind 2 asks for the start and kind 3 for the end. Up to 2006 these are the first Sunday in April
// and the last in October, from 2007 the second Sunday in March and the first in November. Short
// years are accepted too: 5 means 2005, 99 means 1999 and 130 means 2030.
TEST(Dates, ChangeDatesOldRuleAndUsRuleFrom2007) {
    struct Row {
        uint32_t year;
        int kind, y, m, d;
    } rows[] = {
        {5, 2, 2005, 4, 3},     {2005, 3, 2005, 10, 30}, {2006, 2, 2006, 4, 2},  {2006, 3, 2006, 10, 29},
        {2007, 2, 2007, 3, 11}, {2007, 3, 2007, 11, 4},  {7, 2, 2007, 3, 11},    {2024, 2, 2024, 3, 10},
        {2024, 3, 2024, 11, 3}, {99, 2, 1999, 4, 4},     {130, 3, 2030, 11, 3},  {2009, 2, 2009, 3, 8},
    };
    for (const Row& r : rows) {
        TK_DATE_STRUCT d{};
        ASSERT_EQ(tk_dst_change_date(r.year, r.kind, &d, 0), 1) << r.year;
        EXPECT_EQ(d.year, r.y) << r.year;
        EXPECT_EQ(d.month, r.m) << r.year;
        EXPECT_EQ(d.day, r.d) << r.year;
    }
    TK_DATE_STRUCT d{};
    // A last argument of 1 in place of 0 is refused, and so is kind 4 in the next call.
    EXPECT_EQ(tk_dst_change_date(2005, 2, &d, 1), 0);
    EXPECT_EQ(tk_dst_change_date(2005, 4, &d, 0), 0);
    double m = 0;
    ASSERT_EQ(tk_dst_change_moment(2005, 2, &m, 0), 1);
    EXPECT_DOUBLE_EQ(m, Date(2005, 4, 3, 2));
    ASSERT_EQ(tk_dst_change_moment(2005, 3, &m, 0), 1);
    // The end is given in standard time: 02:00 daylight time is 01:00 standard time. The start
    // above is 02:00.
    EXPECT_DOUBLE_EQ(m, Date(2005, 10, 30, 1));
    TK_TIME_STRUCT tm{};
    // The return value is 0 here and for the offset below, yet both outputs are still filled in.
    EXPECT_EQ(tk_dst_change_time(0, 2, &tm, 9), 0);
    EXPECT_EQ(tm.hour, 2);
    int32_t off = 0;
    EXPECT_EQ(tk_dst_offset(&off, 3), 0);
    EXPECT_EQ(off, 3600);
}

// State 0 is a standard time day, 1 a daylight time day, 2 the start day and 3 the end day. 7
// April appears twice because it is the latest possible first Sunday: in 2002 it is the start day,
// in 2001 daylight time had begun on the 1st.
TEST(Dates, DayStates) {
    struct Row {
        int y, m, d, state;
    } rows[] = {
        {2005, 4, 2, 0},   {2005, 4, 3, 2},   {2005, 4, 7, 1},   {2001, 4, 7, 1}, {2002, 4, 7, 2},
        {2005, 4, 8, 1},   {2005, 10, 24, 1}, {2005, 10, 30, 3}, {2005, 10, 31, 0}, {2004, 10, 31, 3},
        {2006, 4, 2, 2},   {2006, 10, 29, 3}, {2007, 3, 10, 0},  {2007, 3, 11, 2}, {2007, 4, 1, 1},
        {2007, 10, 28, 1}, {2007, 11, 4, 3},  {2007, 11, 5, 0},  {2005, 1, 5, 0},  {2005, 7, 5, 1},
    };
    for (const Row& r : rows) {
        TK_DATE_STRUCT d{static_cast<int16_t>(r.y), static_cast<uint16_t>(r.m), static_cast<uint16_t>(r.d)};
        EXPECT_EQ(tk_dst_state_of_day(&d, 0), r.state) << r.y << "-" << r.m << "-" << r.d;
        EXPECT_EQ(tk_dst_state_of_date(Date(r.y, r.m, r.d, 12), 0), r.state);
    }
    EXPECT_EQ(tk_dst_state_of_date(-3, 0), -1);
    EXPECT_EQ(tk_dst_state_of_date(38000, 2), -1);
}

// Each row gives a time and what is known of its state (-1 unknown, 0 standard, 1 daylight), then
// the time and state expected when shifting towards daylight time. A time whose state already fits
// stays as it is.
TEST(Dates, ShiftOnChangeDays) {
    struct Row {
        double in;
        int32_t state;
        double out;
        int32_t outState;
    } rows[] = {
        // start day 2005 (3 April): 02:30 does not exist and reads as standard time
        {Date(2005, 4, 3, 2, 30), -1, Date(2005, 4, 3, 3, 30), 1},
        {Date(2005, 4, 3, 3, 30), -1, Date(2005, 4, 3, 3, 30), 1},
        {Date(2005, 4, 3, 1, 30), -1, Date(2005, 4, 3, 1, 30), 0},
        {Date(2005, 4, 3, 3, 0), 0, Date(2005, 4, 3, 4, 0), 1},
        // end day 2005 (30 October)
        {Date(2005, 10, 30, 1, 30), -1, Date(2005, 10, 30, 1, 30), 0},
        {Date(2005, 10, 30, 0, 30), -1, Date(2005, 10, 30, 0, 30), -1},
        // the 2007 change days: 11 March and 4 November
        {Date(2007, 3, 11, 2, 30), -1, Date(2007, 3, 11, 3, 30), 1},
        {Date(2007, 11, 4, 1, 30), -1, Date(2007, 11, 4, 1, 30), 0},
        {Date(2007, 7, 4, 12), 0, Date(2007, 7, 4, 13), 1},
        {Date(2007, 1, 4, 12), 1, Date(2007, 1, 4, 11), 0},
    };
    // The third argument, 1, asks for daylight time. The last table row shows its limit: a January
    // noon marked as daylight time becomes 11:00 standard time, because no daylight time is in
    // force then.
    for (const Row& r : rows) {
        double v = r.in;
        int32_t s = r.state;
        ASSERT_EQ(tk_dst_shift_date(&v, &s, 1, 0), 1);
        EXPECT_NEAR(v, r.out, 1e-9) << r.in;
        EXPECT_EQ(s, r.outState) << r.in;
    }
    double v = Date(2005, 7, 1, 12);
    int32_t s = 1;
    // With 0 the shift goes the other way, from 12:00 daylight time to 11:00 standard time.
    ASSERT_EQ(tk_dst_shift_date(&v, &s, 0, 0), 1);
    EXPECT_NEAR(v, Date(2005, 7, 1, 11), 1e-9);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(tk_dst_shift_date(&v, &s, 1, 1), 0);
    EXPECT_EQ(tk_dst_daylight_state(Date(2005, 7, 1, 12), -1, 0), 1);
    EXPECT_EQ(tk_dst_daylight_state(-5, -1, 0), -1);
}

// At a change moment two offsets apply, and the last argument picks the side: 0 takes the time
// before and reports the previous change, 1 takes the time after and reports the next one.
TEST(Dates, TransitionAroundTheChangeMoments) {
    double S = Date(2005, 4, 3, 2), E = Date(2005, 10, 30, 1);
    double prevEnd = Date(2004, 10, 31, 1), nextStart = Date(2006, 4, 2, 2);
    double inForce = -1, change = -1, other = -1;
    int32_t state = -9;
    ASSERT_EQ(tk_dst_transition(S, &inForce, &change, &other, &state, 0, 0), 1);
    EXPECT_EQ(state, 2);
    // Just before the start no offset is in force, and the other side's is one hour. With side 1
    // below the two swap.
    EXPECT_EQ(inForce, 0);
    EXPECT_NEAR(other, kHour, 1e-12);
    EXPECT_DOUBLE_EQ(change, prevEnd);
    ASSERT_EQ(tk_dst_transition(S, &inForce, &change, &other, &state, 0, 1), 1);
    EXPECT_EQ(state, 2);
    EXPECT_NEAR(inForce, kHour, 1e-12);
    EXPECT_EQ(other, 0);
    EXPECT_DOUBLE_EQ(change, E);
    ASSERT_EQ(tk_dst_transition(Date(2005, 7, 1), &inForce, &change, nullptr, &state, 0, 0), 1);
    EXPECT_EQ(state, 1);
    EXPECT_DOUBLE_EQ(change, S);
    // Outputs that aren't wanted may be null.
    ASSERT_EQ(tk_dst_transition(Date(2005, 12, 1), nullptr, &change, nullptr, &state, 0, 1), 1);
    EXPECT_EQ(state, 0);
    EXPECT_DOUBLE_EQ(change, nextStart);
    ASSERT_EQ(tk_dst_transition(E, &inForce, &change, &other, &state, 0, 1), 1);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(inForce, 0);
    EXPECT_DOUBLE_EQ(change, nextStart);
    EXPECT_EQ(tk_dst_transition(-1, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
}

TEST(Dates, ClockReadings) {
    TK_TIMESTAMP_STRUCT ts{};
    ASSERT_EQ(tk_now_local_timestamp(&ts), 1);
    // The local clock is read in whole milliseconds, so the nanosecond field is a multiple of
    // 1000000.
    EXPECT_EQ(ts.fraction % 1000000, 0u);
    EXPECT_GE(ts.year, 2024);
    double now = tk_now_utc();
    EXPECT_GT(now, Date(2024, 1, 1));
    // Local time and UTC differ by less than a day in any zone.
    EXPECT_LT(std::fabs(tk_now_local() - now), 1.0);
}

}  // namespace
