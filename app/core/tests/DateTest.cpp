/*
 * Pins the calendar arithmetic of modDate: steps by interval, spans as text, weekday searches,
 * rounding, pattern parsing and the stored forms of dates and times. Tables of cases are run
 * through one function at a time, and dates are often compared as text through Show so that noise
 * below a second does not matter. Dates are OLE day numbers: day 0 is 30 December 1899, the
 * fraction is the time of day, and it counts forward even on negative days. The fixture sets en_US
 * before a test, and a test that switches the locale sets it back itself.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/core/modDate.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "app/core/tests/TestDates.h"

namespace {

using testdates::D;

// Gives a date as text down to the second, which makes failures readable and hides the tiny errors
// of fractions such as 1/86400.
std::string Show(double d) {
    oledate::Parts p = oledate::Split(d);
    char b[64];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
    return b;
}

class modDateTest : public ::testing::Test {
protected:
    void SetUp() override { Locale::SetCurrent("en_US"); }
};

}  // namespace

// March 2005: Thursday 3, Friday 4, Saturday 5, Sunday 6, Monday 7.
TEST_F(modDateTest, DateAddExStepsWorkingDaysAndCalendarUnits) {
    // A working-day step of one skips the weekend, but a step of 3 from Thursday lands on Sunday,
    // three calendar days on. Month steps cut the day to the length of the target month: 31
    // January plus one month is 28 February, or the 29th in 2004. For -1.25, plain addition of
    // three days would give 1.75, which is 31 December 18:00; the day and the time have to be
    // handled separately to reach 2.25.
    struct Case {
        const char* interval;
        int number;
        double date, expect;
    } cases[] = {
        {"w", 1, D(2005, 3, 4, 8, 30), D(2005, 3, 7, 8, 30)},  // Friday + 1: Monday, time kept
        {"w", -1, D(2005, 3, 7), D(2005, 3, 4)},               // Monday - 1: Friday
        {"w", 1, D(2005, 3, 5), D(2005, 3, 7)},                // Saturday + 1: Monday
        {"w", -1, D(2005, 3, 6), D(2005, 3, 4)},               // Sunday - 1: Friday
        {"w", 0, D(2005, 3, 5, 10), D(2005, 3, 5, 10)},        // Saturday + 0: itself
        {"w", 3, D(2005, 3, 3), D(2005, 3, 6)},                // Thursday + 3: the Sunday after
        {"w", 1, D(2005, 3, 6), D(2005, 3, 7)},                // Sunday + 1: Monday
        {"w", -1, D(2005, 3, 5), D(2005, 3, 4)},               // Saturday - 1: Friday
        {"w", -1, D(2005, 3, 3), D(2005, 3, 2)},
        {"w", 1, -1.25, 2.25},  // Friday 29 Dec 1899 06:00 + 1: Monday 1 Jan 1900 06:00
        {"W", 1, D(2005, 3, 4), D(2005, 3, 5)},  // only "w" itself counts working days
        {"m", 1, D(2005, 1, 31, 8), D(2005, 2, 28, 8)},
        {"m", 1, D(2004, 1, 31), D(2004, 2, 29)},
        {"m", -1, D(2005, 3, 31), D(2005, 2, 28)},
        {"q", 1, D(2005, 11, 30), D(2006, 2, 28)},
        {"yyyy", 1, D(2004, 2, 29, 12), D(2005, 2, 28, 12)},
        {"d", -1, D(2005, 3, 1, 6), D(2005, 2, 28, 6)},
        {"ww", 2, D(2005, 3, 7), D(2005, 3, 21)},
        {"h", 25, D(2005, 3, 7, 23), D(2005, 3, 9)},
        {"n", -1, D(2005, 3, 7), D(2005, 3, 6, 23, 59)},
        {"s", 90, D(2005, 3, 7), D(2005, 3, 7, 0, 1, 30)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Show(modDate::DateAddEx(c.interval, c.number, c.date)), Show(c.expect))
            << c.interval << " " << c.number << " " << Show(c.date);
    // One case is compared as a number as well, since the text form would hide an error below a
    // second.
    EXPECT_DOUBLE_EQ(modDate::DateAddEx("m", 1, D(2005, 1, 31, 8)), D(2005, 2, 28, 8));
    try {
        modDate::DateAddEx("x", 1, D(2005, 3, 7));
        FAIL() << "an unknown interval must fail";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 5);
    }
    // Year 11005 lies beyond the last year, 9999, so the step must throw instead of returning a
    // date out of range.
    EXPECT_THROW(modDate::DateAddEx("yyyy", 9000, D(2005, 3, 7)), RuntimeError);
}

// Before 1900 the time counts forward from a negative day, so 1 January 100 06:00
// is -657434.25: any time on the first day is in range, the day before is not.
TEST_F(modDateTest, DateAddExReachesBothEndsOfTheCalendar) {
    // Builds a date from its parts by way of Join, which places the time correctly on days before
    // 1900.
    auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return oledate::Join(oledate::Parts{y, mo, d, h, mi, s});
    };
    // One second before 2 January 100 is about -657434.99999, a smaller number than the first
    // day's own -657434. A range check on the raw value would refuse it, so the limit has to apply
    // to the whole day.
    struct Case {
        const char* interval;
        int number;
        double date, expect;
    } cases[] = {
        {"h", 1, at(100, 1, 1), at(100, 1, 1, 1)},
        {"d", 0, at(100, 1, 1, 6), at(100, 1, 1, 6)},
        {"n", 30, at(100, 1, 1, 23), at(100, 1, 1, 23, 30)},
        {"s", -1, at(100, 1, 2), at(100, 1, 1, 23, 59, 59)},
        {"d", 1, at(100, 1, 1, 6), at(100, 1, 2, 6)},
        {"m", 1, at(100, 1, 1, 6), at(100, 2, 1, 6)},
        {"w", 1, at(100, 1, 1, 6), at(100, 1, 4, 6)},  // a Friday
        {"s", 59, at(9999, 12, 31, 23, 59), at(9999, 12, 31, 23, 59, 59)},
        {"d", -1, at(9999, 12, 31, 12), at(9999, 12, 30, 12)},
    };
    for (const Case& c : cases) {
        // Names the case in whatever assertion fails below, including an unexpected exception.
        SCOPED_TRACE(std::string(c.interval) + " " + std::to_string(c.number) + " " + Show(c.date));
        double r = -1;
        ASSERT_NO_THROW(r = modDate::DateAddEx(c.interval, c.number, c.date));
        EXPECT_DOUBLE_EQ(r, c.expect);
    }
    // These steps pass an end of the calendar by as little as a second. 31 December 9999 is a
    // Friday, so its next working day would fall in the year 10000; seven hours before 06:00 on
    // the first day is 23:00 of the day before.
    struct Outside {
        const char* interval;
        int number;
        double date;
    } outside[] = {
        {"s", -1, at(100, 1, 1)},         {"d", -1, at(100, 1, 1, 6)},  {"h", -7, at(100, 1, 1, 6)},
        {"w", -1, at(100, 1, 1, 6)},      {"s", 1, at(9999, 12, 31, 23, 59, 59)},
        {"w", 1, at(9999, 12, 31, 6)},
    };
    for (const Outside& c : outside) {
        try {
            modDate::DateAddEx(c.interval, c.number, c.date);
            // ADD_FAILURE records the miss and lets the loop go on, where FAIL would leave the
            // test at the first one.
            ADD_FAILURE() << c.interval << " " << c.number << " " << Show(c.date) << " must fail";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), 5) << c.interval << " " << c.number;
        }
    }
}

TEST_F(modDateTest, DurationTextTellsCalendarUnits) {
    const double second = 1.0 / 86400.0;
    // Whole months are counted first, then days, then time: from 15 March 2000, eleven months
    // reach 15 February 2001, and 23 days more reach 10 March. A month that is short by one hour
    // does not count, which gives "30 days, 23hr:00min:00sec". The time is shown when it is not
    // zero or when nothing else would be left to show. A minus sign stands once, before the first
    // part, and is left off when the span rounds to zero.
    struct Case {
        double start, end;
        const char* expect;
    } cases[] = {
        {D(2000, 3, 15), D(2001, 3, 10), "11 months, 23 days"},
        {D(2000, 1, 1), D(2001, 3, 4, 5, 6, 7), "1 year, 2 months, 3 days, 05hr:06min:07sec"},
        {D(2000, 1, 1, 10), D(2000, 2, 1, 9), "30 days, 23hr:00min:00sec"},
        {D(2005, 3, 7, 10, 30, 50), D(2005, 3, 7, 10, 31, 10), "00hr:00min:20sec"},
        {D(2005, 3, 7, 10), D(2005, 3, 7, 10), "00hr:00min:00sec"},
        {D(2005, 3, 7, 10), D(2005, 3, 7, 10) + 0.4 * second, "00hr:00min:00sec"},
        {D(2005, 3, 7, 10) + 0.4 * second, D(2005, 3, 7, 10), "00hr:00min:00sec"},  // no sign
        {D(2001, 3, 4), D(2001, 3, 1), "-3 days"},
        {D(2005, 1, 31), D(2005, 2, 28), "1 month"},
        {D(2000, 1, 1), D(2002, 1, 1), "2 years"},
        {D(2000, 1, 1), D(2001, 1, 2, 0, 0, 1), "1 year, 1 day, 00hr:00min:01sec"},
        {0, 1.5, "1 day, 12hr:00min:00sec"},  // a span of days passed from date 0
        {D(2005, 3, 7, 12), D(2005, 3, 6), "-1 day, 12hr:00min:00sec"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modDate::DurationText(c.start, c.end), c.expect) << Show(c.start) << " .. " << Show(c.end);
}

TEST_F(modDateTest, NthWeekdayOfMonth) {
    // Weekdays run from 1 for Sunday to 7 for Saturday. When n asks for more than the month has,
    // the last such day is returned: February 2005 has four Mondays, so n = 5 gives the 28th, and
    // n = 9 in December gives the last Saturday, the 31st.
    struct Case {
        int16_t year, month, n, weekday;
        double expect;
    } cases[] = {
        {2005, 5, 5, 2, D(2005, 5, 30)},   // last Monday
        {2005, 11, 4, 5, D(2005, 11, 24)},  // fourth Thursday
        {2005, 3, 1, 2, D(2005, 3, 7)},    // 1 March 2005 is a Tuesday
        {2005, 3, 1, 3, D(2005, 3, 1)},
        {2005, 3, 2, 1, D(2005, 3, 13)},
        {2005, 2, 5, 2, D(2005, 2, 28)},  // the last day itself
        {2005, 12, 9, 7, D(2005, 12, 31)},
        {2004, 2, 5, 1, D(2004, 2, 29)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Show(modDate::NthWeekdayOfMonth(c.year, c.month, c.n, c.weekday)), Show(c.expect))
            << c.year << "-" << c.month << " n=" << c.n << " wd=" << c.weekday;
}

TEST_F(modDateTest, HourLabel) {
    // Hours wrap at 24, so 25 reads as 1:00AM and 31 as 07:00. Of the negative hours, -24 leaves
    // remainder 0 and gets a label, while -1 leaves a negative remainder and gives an empty text.
    struct Case {
        int hour;
        bool twentyFour;
        const char* expect;
    } cases[] = {
        {0, false, "12:00AM"}, {1, false, "1:00AM"},  {11, false, "11:00AM"}, {12, false, "12:00PM"},
        {13, false, "1:00PM"}, {23, false, "11:00PM"}, {25, false, "1:00AM"},  {0, true, "00:00"},
        {7, true, "07:00"},    {23, true, "23:00"},   {31, true, "07:00"},    {-1, true, ""},
        {-1, false, ""},       {-24, true, "00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(modDate::HourLabel(c.hour, c.twentyFour), c.expect) << c.hour;
}

TEST_F(modDateTest, LeapYearsAndMonthLengths) {
    // 1900 divides by 100 but not by 400 and is no leap year; 2000 divides by 400 and is one.
    EXPECT_FALSE(modDate::IsLeapYear(1900));
    EXPECT_TRUE(modDate::IsLeapYear(2000));
    EXPECT_TRUE(modDate::IsLeapYear(0));
    EXPECT_TRUE(modDate::IsLeapYear(2004));
    EXPECT_FALSE(modDate::IsLeapYear(2005));
    // A month outside 1 to 12 has length 0. For year 0 February has 28 days although IsLeapYear(0)
    // is true, so the two functions cannot stand in for each other there.
    struct Case {
        int month, year, expect;
    } cases[] = {
        {2, 0, 28},    {13, 2005, 0}, {0, 2005, 0},   {-1, 2005, 0},  {2, 2004, 29}, {2, 2000, 29},
        {2, 1900, 28}, {4, 2005, 30}, {9, 2005, 30},  {1, 2005, 31},  {12, 2005, 31},
    };
    for (const Case& c : cases) EXPECT_EQ(modDate::DaysInMonth(c.month, c.year), c.expect) << c.month << "/" << c.year;
}

TEST_F(modDateTest, RoundDate) {
    // Only "n", "h" and "d" round, with spaces around them ignored; other intervals, upper-case
    // "N" among them, return the date untouched. Halves go up: 10:30 becomes 11:00 and noon
    // becomes the next day. 10:29:59 must give 10:00, so the hour is not rounded from an already
    // rounded minute. 23:59:45 on 31 December carries into the new year.
    struct Case {
        const char* interval;
        double date, expect;
    } cases[] = {
        {"n", D(2005, 3, 7, 10, 29, 30), D(2005, 3, 7, 10, 30)},
        {"n", D(2005, 3, 7, 10, 29, 29), D(2005, 3, 7, 10, 29)},
        {"n", D(2005, 12, 31, 23, 59, 45), D(2006, 1, 1)},
        {" n ", D(2005, 3, 7, 10, 29, 30), D(2005, 3, 7, 10, 30)},
        {"h", D(2005, 3, 7, 10, 29, 59), D(2005, 3, 7, 10)},
        {"h", D(2005, 3, 7, 10, 30), D(2005, 3, 7, 11)},
        {"d", D(2005, 3, 7, 11, 59), D(2005, 3, 7)},
        {"d", D(2005, 3, 7, 12), D(2005, 3, 8)},
        {"m", D(2005, 3, 7, 10, 29, 30), D(2005, 3, 7, 10, 29, 30)},
        {"ww", D(2005, 3, 7, 10, 29, 30), D(2005, 3, 7, 10, 29, 30)},
        {"yyyy", D(2005, 3, 7, 10, 29, 30), D(2005, 3, 7, 10, 29, 30)},
        {"N", D(2005, 3, 7, 10, 29, 30), D(2005, 3, 7, 10, 29, 30)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Show(modDate::RoundDate(c.interval, c.date)), Show(c.expect)) << c.interval << " " << Show(c.date);
    // The calendar date is kept whatever the regional date order.
    Locale::SetCurrent("de_DE");
    EXPECT_EQ(Show(modDate::RoundDate("d", D(2005, 3, 7, 13))), Show(D(2005, 3, 8)));
    Locale::SetCurrent("en_US");
}

TEST_F(modDateTest, ParseDatePattern) {
    // Pattern letters mark by position which characters of the text belong to which part, and N
    // stands for minutes because M is the month. They must be upper case: "dd.mm.yy" finds nothing
    // and gives 0. Other pattern characters just skip one character, as the "?" shows. Day or
    // month 0 steps back: month 0 of 2005 is December 2004. A PM marker adds 12 only to hours
    // below 12, and 12 AM becomes 0.
    struct Case {
        const char* text;
        const char* pattern;
        double expect;
    } cases[] = {
        {"10.01.05 15:30", "DD.MM.YY HH:NN", D(2005, 1, 10, 15, 30)},
        {"31/12/05", "DD/MM/YY", D(2005, 12, 31)},
        {"10.01.05", "dd.mm.yy", 0},
        {"20050307", "YYYYMMDDHHNNSS", D(2005, 3, 7)},  // the pattern reads only as far as the text
        {"20050307153045", "YYYYMMDDHHNNSS", D(2005, 3, 7, 15, 30, 45)},
        {"12:30", "HH:NN", oledate::TimeSerial(12, 30, 0)},
        {"05.00.05", "DD.MM.YY", D(2004, 12, 5)},    // month 0 rolls back
        {"ab.01.05", "DD.MM.YY", D(2004, 12, 31)},   // an unreadable day counts as 0
        {"2005-03-07", "YYYY?MM?DD", D(2005, 3, 7)},
        // T reads the AM/PM marker of the 12-hour clock.
        {"01:30:00 PM", "HH:NN:SS TT", oledate::TimeSerial(13, 30, 0)},
        {"01:30:00 pm", "HH:NN:SS TT", oledate::TimeSerial(13, 30, 0)},
        {"11:59:00 AM", "HH:NN:SS TT", oledate::TimeSerial(11, 59, 0)},
        {"12:15:00 AM", "HH:NN:SS TT", oledate::TimeSerial(0, 15, 0)},
        {"12:15:00 PM", "HH:NN:SS TT", oledate::TimeSerial(12, 15, 0)},
        {"03/01/2010 06:45:00 P", "MM/DD/YYYY HH:NN:SS T", D(2010, 3, 1, 18, 45)},
        {"03/01/2010 12:00:00 AM", "MM/DD/YYYY HH:NN:SS TT", D(2010, 3, 1)},
        {"13:00:00 PM", "HH:NN:SS TT", oledate::TimeSerial(13, 0, 0)},  // already past noon
        {"01:30:00 XX", "HH:NN:SS TT", oledate::TimeSerial(1, 30, 0)},   // no marker: as written
    };
    for (const Case& c : cases)
        EXPECT_EQ(Show(modDate::ParseDatePattern(c.text, c.pattern)), Show(c.expect)) << c.text << " / " << c.pattern;
    // A time on a date before 1900 still lands on that day.
    EXPECT_EQ(Show(modDate::ParseDatePattern("1899-12-25 06:00", "YYYY-MM-DD HH:NN")), "1899-12-25 06:00:00");
    try {
        // Five Y letters read 99999, above the 16-bit limit of 32767, and that raises error 6.
        modDate::ParseDatePattern("99999", "YYYYY");
        FAIL() << "a part beyond 16 bits must overflow";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 6);
    }
}

TEST_F(modDateTest, SmallOperations) {
    EXPECT_EQ(modDate::FirstDayOfYear(2005), D(2005, 1, 1));
    // Years outside the calendar give 0 and do not throw, even where the year would not fit in 16
    // bits.
    EXPECT_EQ(modDate::FirstDayOfYear(10000), 0);
    EXPECT_EQ(modDate::FirstDayOfYear(40000), 0);
    EXPECT_EQ(modDate::FirstDayOfYear(-32768), 0);

    EXPECT_FALSE(modDate::IsWeekday(D(2005, 3, 5)));  // Saturday
    EXPECT_FALSE(modDate::IsWeekday(D(2005, 3, 6)));  // Sunday
    // The time of day plays no part: one minute before midnight is still Monday.
    EXPECT_TRUE(modDate::IsWeekday(D(2005, 3, 7, 23, 59)));
    EXPECT_TRUE(modDate::IsWeekday(D(2005, 3, 4)));
    EXPECT_TRUE(modDate::IsWeekend(D(2005, 3, 6)));
    EXPECT_FALSE(modDate::IsWeekend(D(2005, 3, 4)));
    // Independent of the regional first day of the week.
    Locale::SetCurrent("de_DE");
    // German weeks start on Monday, which must not shift what counts as a weekend.
    EXPECT_TRUE(modDate::IsWeekend(D(2005, 3, 6)));
    Locale::SetCurrent("en_US");

    // The arguments are the date, the lower limit and the upper limit; a date on a limit is
    // returned as it is.
    EXPECT_EQ(modDate::ClampDate(5, 10, 20), 10);
    EXPECT_EQ(modDate::ClampDate(25, 10, 20), 20);
    EXPECT_EQ(modDate::ClampDate(15, 10, 20), 15);
    EXPECT_EQ(modDate::ClampDate(10, 10, 20), 10);
    EXPECT_EQ(modDate::MaxDate(3, 4), 4);
    EXPECT_EQ(modDate::MaxDate(4, 3), 4);
    EXPECT_EQ(modDate::MinDate(3, 4), 3);
    EXPECT_EQ(modDate::MinDate(4, 3), 3);
    double a = 1.5, b = -2.25;
    modDate::SwapDates(a, b);
    EXPECT_EQ(a, -2.25);
    EXPECT_EQ(b, 1.5);

    double today = modDate::Today();
    EXPECT_EQ(today, std::floor(today));
    // Now is read after Today, so the order holds even if midnight falls between the two calls.
    // The 1e-6 days allowed below, about 0.09 seconds, cover that case.
    double now = oledate::Now();
    EXPECT_LE(today, now);
    EXPECT_LT(now - today, 1.0 + 1e-6);
}

// Stored dates: ISO first, the old en_US form still reads; a "yyyy-mm-dd" that
// names no day follows the caller's rule. -1 for "does not read".
TEST_F(modDateTest, ReadsStoredDates) {
    using modDate::BadIsoDate;
    // The rule in bad matters only for a text shaped like an ISO date that names no day.
    // "2024-13-05" then fails, rolls over to 5 January 2025, or is read the old way as 13 May
    // 2024. With tenCharsOnly set, a short "24-01-05" is not taken as ISO at all, so the old
    // reader makes it 24 January 2005 instead of 5 January 2024.
    struct Case {
        const char* text;
        BadIsoDate bad;
        bool tenCharsOnly;
        double expected;
    };
    const Case cases[] = {
        {"2024-03-05", BadIsoDate::Fails, false, D(2024, 3, 5)},
        {"3/5/2024", BadIsoDate::Fails, false, D(2024, 3, 5)},
        {"3/5/2024 6:00:00 PM", BadIsoDate::Fails, false, D(2024, 3, 5, 18)},  // the caller keeps the day
        {"no date", BadIsoDate::ReadsOldForm, false, -1},
        {"", BadIsoDate::Rolls, false, -1},
        {"2024-02-30", BadIsoDate::Fails, false, -1},
        {"2024-02-30", BadIsoDate::Rolls, false, D(2024, 3, 1)},
        {"2024-02-30", BadIsoDate::ReadsOldForm, false, -1},
        {"2024-13-05", BadIsoDate::Fails, false, -1},
        {"2024-13-05", BadIsoDate::Rolls, false, D(2025, 1, 5)},
        {"2024-13-05", BadIsoDate::ReadsOldForm, false, D(2024, 5, 13)},  // the old reader swaps month and day
        {"24-01-05", BadIsoDate::Fails, false, D(2024, 1, 5)},
        {"24-01-05", BadIsoDate::ReadsOldForm, true, D(2005, 1, 24)},
    };
    for (const Case& c : cases) {
        // Starting at -1 lets the check below show that a failed read did not touch the value.
        double out = -1;
        const bool read = modDate::ReadStoredDate(c.text, out, c.bad, c.tenCharsOnly);
        EXPECT_EQ(read, c.expected != -1) << c.text;
        if (read) EXPECT_EQ(Show(out), Show(c.expected)) << c.text;
        else EXPECT_EQ(out, -1) << c.text;  // a text that does not read leaves the value
    }
}

// Stored times: "hh:mm:ss" first, "24:00:00" the end of the day, then the old form.
TEST_F(modDateTest, ReadsAndWritesStoredTimes) {
    using modDate::BadIsoTime;
    // Times are fractions of a day: 06:30:15 is 23415 of 86400 seconds. "24:00:00" gives 1, but a
    // second more is refused under both rules. The short "24:00" depends on the rule: Fails takes
    // it as the end of the day and ReadsOldForm refuses it. Where a full date and time is given,
    // only the time counts.
    struct Case {
        const char* text;
        BadIsoTime bad;
        double expected;
    };
    const double half = 0.5;
    const Case cases[] = {
        {"06:30:15", BadIsoTime::Fails, (6 * 3600 + 30 * 60 + 15) / 86400.0},
        {"06:30:15", BadIsoTime::ReadsOldForm, (6 * 3600 + 30 * 60 + 15) / 86400.0},
        {"24:00:00", BadIsoTime::Fails, 1},
        {"24:00:00", BadIsoTime::ReadsOldForm, 1},
        {"24:00:01", BadIsoTime::Fails, -1},
        {"24:00:01", BadIsoTime::ReadsOldForm, -1},
        {"24:00", BadIsoTime::Fails, 1},
        {"24:00", BadIsoTime::ReadsOldForm, -1},
        {"12:00", BadIsoTime::ReadsOldForm, half},
        {"6:00:00 PM", BadIsoTime::Fails, 0.75},
        {"6:00:00 PM", BadIsoTime::ReadsOldForm, 0.75},
        {"3/5/2024 12:00:00 PM", BadIsoTime::Fails, half},
        {"12/31/1899", BadIsoTime::ReadsOldForm, 1},
        {"12/30/1899", BadIsoTime::Fails, 0},
        {"later", BadIsoTime::Fails, -1},
        {"later", BadIsoTime::ReadsOldForm, -1},
        {"2024-13-05", BadIsoTime::ReadsOldForm, -1},
    };
    for (const Case& c : cases) {
        double out = -1;
        const bool read = modDate::ReadStoredTime(c.text, out, c.bad);
        EXPECT_EQ(read, c.expected != -1) << c.text;
        // This runs for unreadable texts too, where the expected -1 is the untouched start value.
        // The tolerance of 1e-9 days is far below a second.
        EXPECT_NEAR(out, c.expected, 1e-9) << c.text;
    }

    EXPECT_EQ(modDate::StoredTime(0), "00:00:00");
    EXPECT_EQ(modDate::StoredTime(0.75), "18:00:00");
    EXPECT_EQ(modDate::StoredTime(oledate::TimeSerial(6, 30, 15)), "06:30:15");
    // The end of the day is written as "24:00:00", not "00:00:00", so that reading it back gives 1
    // and not 0.
    EXPECT_EQ(modDate::StoredTime(1), "24:00:00");
    // Anything past the end of the day is held at it; 1.25 does not wrap round to 06:00:00.
    EXPECT_EQ(modDate::StoredTime(1.25), "24:00:00");
}
