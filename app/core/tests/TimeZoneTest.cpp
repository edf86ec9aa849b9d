/*
 * Checks the zone rules, daylight-time dates and UTC conversion of modTimeZone, on zones built by
 * hand and on zones loaded by name. A zone has a rule set of its own in TZI and may have one per
 * year in DynamicTZI; the year asked decides which one the date functions use, and year 0 means
 * the zone's own. A bias is the number of minutes added to local time to get UTC, so it is
 * positive west of Greenwich. Dates are day counts with the time as a fraction, so most converted
 * times are compared with a small tolerance.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/core/modTimeZone.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace modTimeZone;
using oledate::DateSerial;
using oledate::TimeSerial;

namespace {

// One second as a fraction of a day. Conversions add and subtract such fractions, and a tenth of
// this absorbs the rounding while still catching a wrong minute.
constexpr double kSecond = 1.0 / 86400;

// Whole days plus a fraction, so 12:00 adds 0.5. Plain addition is right for the dates used here,
// which all lie after the day count's zero in 1899.
double At(int y, int mo, int d, int h, int mi) { return DateSerial(y, mo, d) + TimeSerial(h, mi, 0); }

// Builds one transition. With year 0 it recurs: dayOfWeek counts from Sunday as 0 and nth picks
// the occurrence, 5 meaning the last, so Rule(11, 0, 1, 2) is the first Sunday of November at
// 02:00. With a year given it is one fixed date and nth is the day of the month.
clsSystemTime Rule(int month, int dayOfWeek, int nth, int hour, int year = 0, int minute = 0) {
    clsSystemTime st;
    st.wYear = static_cast<int16_t>(year);
    st.wMonth = static_cast<int16_t>(month);
    st.wDayOfWeek = static_cast<int16_t>(dayOfWeek);
    st.wDay = static_cast<int16_t>(nth);
    st.wHour = static_cast<int16_t>(hour);
    st.wMinute = static_cast<int16_t>(minute);
    return st;
}

// Takes the daylight rule before the standard one; both are of one type, so swapping them would
// compile and turn the seasons round. The daylight bias is added to the bias: 300 - 60 = 240
// minutes, or UTC-4 in summer.
void SetRules(clsTimeZoneInformation& tzi, int bias, const clsSystemTime& daylight, const clsSystemTime& standard) {
    tzi.Bias = bias;
    tzi.DaylightBias = -60;
    tzi.DaylightDate = daylight;
    tzi.StandardDate = standard;
}

// Second Sunday of March to first Sunday of November, 02:00, UTC-5.
clsTimeZoneRef UsEastern2007() {
    // A new zone on each call, so a test may change its copy freely.
    auto z = std::make_shared<clsTimeZone>();
    SetRules(z->TZI, 300, Rule(3, 0, 2, 2), Rule(11, 0, 1, 2));
    return z;
}

// 2007: the zone's own rule; 2006 per year: first Sunday of April to last Sunday of October.
clsTimeZoneRef UsEasternWithYears() {
    auto z = UsEastern2007();
    // The set is filled in through what AddDynamicTZI returns, while the first and last year are
    // set separately below; those two bound the years that have a set.
    SetRules(*z->AddDynamicTZI(2006), 300, Rule(4, 0, 1, 2), Rule(10, 0, 5, 2));
    SetRules(*z->AddDynamicTZI(2007), 300, Rule(3, 0, 2, 2), Rule(11, 0, 1, 2));
    z->FirstTZI = 2006;
    z->LastTZI = 2007;
    return z;
}

}  // namespace

// The record is three 32-bit biases followed by two dates of eight 16-bit fields, 12 + 32 = 44
// bytes. The standard date comes before the daylight date, the reverse of the order SetRules
// takes.
TEST(TimeZoneTest, RuleRecordLayout) {
    const uint8_t record[44] = {
        0x2c, 0x01, 0, 0,                                // Bias 300
        0, 0, 0, 0,                                      // StandardBias 0
        0xc4, 0xff, 0xff, 0xff,                          // DaylightBias -60
        0, 0, 11, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0,  // StandardDate: November, Sunday, 1st, 02:00
        0xd7, 0x07, 3, 0, 0, 0, 2, 0, 2, 0, 30, 0, 5, 0, 7, 0,  // DaylightDate: 2007-03 ... 02:30:05.007
    };
    clsTimeZoneInformation tzi;
    // One byte short is refused, and the bias still being 0 shows that the refused read left it
    // alone.
    EXPECT_FALSE(tzi.ReadRecord(record, 43));
    EXPECT_EQ(tzi.Bias, 0);
    ASSERT_TRUE(tzi.ReadRecord(record, sizeof record));
    EXPECT_EQ(tzi.Bias, 300);
    EXPECT_EQ(tzi.StandardBias, 0);
    EXPECT_EQ(tzi.DaylightBias, -60);
    EXPECT_EQ(tzi.StandardDate.wMonth, 11);
    EXPECT_EQ(tzi.StandardDate.wDay, 1);
    EXPECT_EQ(tzi.StandardDate.wHour, 2);
    EXPECT_EQ(tzi.DaylightDate.wYear, 2007);
    EXPECT_EQ(tzi.DaylightDate.wMonth, 3);
    EXPECT_EQ(tzi.DaylightDate.wDay, 2);
    EXPECT_EQ(tzi.DaylightDate.wMinute, 30);
    EXPECT_EQ(tzi.DaylightDate.wSecond, 5);
    EXPECT_EQ(tzi.DaylightDate.wMilliseconds, 7);
}

TEST(TimeZoneTest, EasternStandardTimeLoads) {
    // The name is given with blanks round it to show that they are ignored.
    clsTimeZoneRef z = LoadTimeZone("  Eastern Standard Time ");
    EXPECT_EQ(z->StandardName, "Eastern Standard Time");
    EXPECT_FALSE(z->DisplayName.empty());
    EXPECT_FALSE(z->DaylightName.empty());
    EXPECT_EQ(z->TZI.Bias, 300);
    EXPECT_EQ(z->TZI.DaylightBias, -60);
    EXPECT_TRUE(z->ObserveDST(0));
    // The dates below need separate sets for 2006 and 2007, so the range must exist and cover both
    // years.
    ASSERT_GT(z->FirstTZI, 0);
    EXPECT_LE(z->FirstTZI, 2006);
    EXPECT_GE(z->LastTZI, 2007);
    // One set for each year with no gaps: a range of 2006 to 2007 would need exactly two.
    EXPECT_EQ(z->DynamicTZI.Count(), z->LastTZI - z->FirstTZI + 1);

    // The rule changed between these years: 2007 runs from the second Sunday of March to the first
    // of November, 2006 from the first Sunday of April to the last of October.
    EXPECT_EQ(DSTStartDate(2007, *z), At(2007, 3, 11, 2, 0));
    EXPECT_EQ(DSTEndDate(2007, *z), At(2007, 11, 4, 2, 0));
    EXPECT_EQ(DSTStartDate(2006, *z), At(2006, 4, 2, 2, 0));
    EXPECT_EQ(DSTEndDate(2006, *z), At(2006, 10, 29, 2, 0));
    EXPECT_EQ(z->Bias(2006), 300);
    EXPECT_EQ(z->DaylightBias(2006), -60);
}

// The daylight-time test and UTC conversion around the 2007 changes, on the
// hand-made rule and on the zone from the database.
TEST(TimeZoneTest, DaylightTimeTable) {
    // The result is a double so that dates and yes-or-no answers, as 1 and 0, fit in one table.
    struct Case {
        const char* what;
        std::function<double(const clsTimeZone&)> actual;
        double expected;
    };
    // The last argument of IsDaylightTime matters just for the hour that occurs twice on the end
    // day, 01:00 to 02:00: false takes it as daylight time, true as standard time. UTC 05:00 less
    // 4 hours and 06:00 less 5 hours both give 01:00 that day. In March 06:59 gives 01:59 and
    // 07:00 gives 03:00, as the hour between is skipped.
    const Case cases[] = {
        {"start 2007", [](auto& z) { return DSTStartDate(2007, z); }, At(2007, 3, 11, 2, 0)},
        {"end 2007", [](auto& z) { return DSTEndDate(2007, z); }, At(2007, 11, 4, 2, 0)},
        {"a minute before the start",
         [](auto& z) { return double(IsDaylightTime(At(2007, 3, 11, 1, 59), z, false)); }, 0},
        {"the start itself", [](auto& z) { return double(IsDaylightTime(At(2007, 3, 11, 2, 0), z, false)); }, 1},
        {"before the repeated hour (false)",
         [](auto& z) { return double(IsDaylightTime(At(2007, 11, 4, 0, 59), z, false)); }, 1},
        {"before the repeated hour (true)",
         [](auto& z) { return double(IsDaylightTime(At(2007, 11, 4, 0, 59), z, true)); }, 1},
        {"repeated hour, daylight reading",
         [](auto& z) { return double(IsDaylightTime(At(2007, 11, 4, 1, 30), z, false)); }, 1},
        {"repeated hour, standard reading",
         [](auto& z) { return double(IsDaylightTime(At(2007, 11, 4, 1, 30), z, true)); }, 0},
        {"the end itself (false)", [](auto& z) { return double(IsDaylightTime(At(2007, 11, 4, 2, 0), z, false)); },
         0},
        {"the end itself (true)", [](auto& z) { return double(IsDaylightTime(At(2007, 11, 4, 2, 0), z, true)); }, 0},
        {"midsummer", [](auto& z) { return double(IsDaylightTime(At(2007, 7, 1, 12, 0), z, true)); }, 1},
        {"midwinter", [](auto& z) { return double(IsDaylightTime(At(2007, 1, 15, 12, 0), z, false)); }, 0},
        {"UTC 05:00 on the end day", [](auto& z) { return UTCToLocal(At(2007, 11, 4, 5, 0), z); },
         At(2007, 11, 4, 1, 0)},
        {"UTC 06:00 on the end day", [](auto& z) { return UTCToLocal(At(2007, 11, 4, 6, 0), z); },
         At(2007, 11, 4, 1, 0)},
        {"UTC 07:00 on the end day", [](auto& z) { return UTCToLocal(At(2007, 11, 4, 7, 0), z); },
         At(2007, 11, 4, 2, 0)},
        {"UTC 06:59 on the start day", [](auto& z) { return UTCToLocal(At(2007, 3, 11, 6, 59), z); },
         At(2007, 3, 11, 1, 59)},
        {"UTC 07:00 on the start day", [](auto& z) { return UTCToLocal(At(2007, 3, 11, 7, 0), z); },
         At(2007, 3, 11, 3, 0)},
    };
    clsTimeZoneRef zones[] = {UsEastern2007(), LoadTimeZone("Eastern Standard Time")};
    for (const auto& zone : zones) {
        // The hand-made zone has no name, so a failure that ends in empty brackets belongs to it
        // and not to the loaded zone.
        for (const Case& c : cases)
            EXPECT_NEAR(c.actual(*zone), c.expected, kSecond / 10) << c.what << " (" << zone->StandardName << ")";
    }
}

TEST(TimeZoneTest, PerYearRuleSets) {
    clsTimeZoneRef z = UsEasternWithYears();
    // Years outside the range take the nearest end.
    EXPECT_EQ(DSTStartDate(2005, *z), At(2005, 4, 3, 2, 0));
    // Only the rule is borrowed from 2006; the weekday is worked out in the year asked, so the
    // last Sunday of October 2005 is the 30th and not the 29th.
    EXPECT_EQ(DSTEndDate(2005, *z), At(2005, 10, 30, 2, 0));
    EXPECT_EQ(DSTStartDate(2010, *z), At(2010, 3, 14, 2, 0));
    EXPECT_EQ(DSTEndDate(2010, *z), At(2010, 11, 7, 2, 0));
    // 20 March lies between the two start dates, before 2 April 2006 but after 11 March 2007, so
    // the same day tells which set was used.
    EXPECT_FALSE(IsDaylightTime(At(2006, 3, 20, 12, 0), *z, false));
    EXPECT_TRUE(IsDaylightTime(At(2007, 3, 20, 12, 0), *z, false));
    // Year 0 is the zone's own rule.
    EXPECT_EQ(z->DaylightDate(0).wMonth, 3);
    EXPECT_EQ(z->DaylightDate(2006).wMonth, 4);

    // Without per-year sets the zone's own rule serves every year.
    clsTimeZoneRef plain = UsEastern2007();
    // The per-year zone starts on 2 April in 2006; the plain one applies its March rule to that
    // year as well.
    EXPECT_EQ(DSTStartDate(2006, *plain), At(2006, 3, 12, 2, 0));
    EXPECT_EQ(DSTStartDate(1990, *plain), At(1990, 3, 11, 2, 0));

    // A set that cannot be found falls back to the zone's own rule.
    z->DynamicTZI.Remove("2006");
    // 2006 is still inside the first and last year, but its set is gone. March instead of April
    // shows that the zone's own rule stepped in.
    EXPECT_EQ(z->DaylightDate(2006).wMonth, 3);
    EXPECT_EQ(z->DaylightDate(2007).wMonth, 3);

    // An absolute transition date.
    clsTimeZoneRef fixed = UsEastern2007();
    fixed->TZI.DaylightDate = Rule(3, 0, 25, 2, 2009);
    // A rule that carries a year is taken as it stands: asking for 2007 still gives 25 March 2009,
    // and the weekday in the rule plays no part.
    EXPECT_EQ(DSTStartDate(2007, *fixed), At(2009, 3, 25, 2, 0));
}

// Daylight time and the biases follow the rule set of the year asked.
TEST(TimeZoneTest, RulesOfTheYearAsked) {
    clsTimeZoneRef z = UsEastern2007();
    // The zone's collection holds the set, so this reference stays good and changes made through
    // it reach the zone. Its daylight month stays 0, which means no daylight time.
    clsTimeZoneInformation& y2006 = *z->AddDynamicTZI(2006);  // no daylight time, UTC-6
    y2006.Bias = 360;
    auto y2007 = z->AddDynamicTZI(2007);
    *y2007 = z->TZI;
    // Copying the zone's own rule also copies its Year, so the year has to be set again
    // afterwards.
    y2007->Year = 2007;
    z->FirstTZI = 2006;
    z->LastTZI = 2007;

    EXPECT_FALSE(z->ObserveDST(2006));
    EXPECT_TRUE(z->ObserveDST(2007));
    // Year 0 asks about the zone's own rule and ignores that the set for 2006 has no daylight
    // time.
    EXPECT_TRUE(z->ObserveDST(0));
    EXPECT_FALSE(IsDaylightTime(At(2006, 7, 1, 12, 0), *z, false));
    // A date of 0 stands for no transition in that year.
    EXPECT_EQ(DSTStartDate(2006, *z), 0);
    // The bias changes with the year too: 12:00 less 360 minutes is 06:00 in 2006, while 2007
    // takes off 300 - 60 = 240 minutes and gives 08:00.
    EXPECT_NEAR(UTCToLocal(At(2006, 7, 1, 12, 0), *z), At(2006, 7, 1, 6, 0), kSecond / 10);
    EXPECT_NEAR(UTCToLocal(At(2007, 7, 1, 12, 0), *z), At(2007, 7, 1, 8, 0), kSecond / 10);
}

// Transitions after 2037 follow each year's own rule. Chile changes on the
// Sunday on or after the 2nd of April and September, Israel begins on the
// Friday on or after 23 March, Morocco moves with Ramadan: none of them is one
// "n-th weekday of the month" for every year. Expected values are the wall
// clock just before the change, from Python's zoneinfo (tzdata 2025b), in
// zones and years where its data agrees with the zone data of ICU.
TEST(TimeZoneTest, TransitionsOfLaterYears) {
    struct Case {
        const char* zone;
        int year;
        const char* start;  // daylight time begins; "" for none
        const char* end;    // standard time begins again
    };
    // In the southern zones the end comes earlier in the year than the start, as daylight time
    // runs over the new year. Chile in 2041 shows why one fixed weekday rule will not do: the
    // first Sunday of September is the 1st, but the change falls on the 8th. The Easter Island
    // rows lie two hours before the Chilean ones on the wall clock, and so fall on the Saturday.
    const Case cases[] = {
        {"Pacific SA Standard Time", 2038, "2038-09-05 00:00", "2038-04-04 00:00"},
        {"Pacific SA Standard Time", 2040, "2040-09-02 00:00", "2040-04-08 00:00"},
        {"Pacific SA Standard Time", 2041, "2041-09-08 00:00", "2041-04-07 00:00"},
        {"Pacific SA Standard Time", 2046, "2046-09-02 00:00", "2046-04-08 00:00"},
        {"Pacific SA Standard Time", 2057, "2057-09-02 00:00", "2057-04-08 00:00"},
        {"Pacific SA Standard Time", 2100, "2100-09-05 00:00", "2100-04-04 00:00"},
        {"Easter Island Standard Time", 2040, "2040-09-01 22:00", "2040-04-07 22:00"},
        {"Easter Island Standard Time", 2041, "2041-09-07 22:00", "2041-04-06 22:00"},
        {"Israel Standard Time", 2038, "2038-03-26 02:00", "2038-10-31 02:00"},
        {"Israel Standard Time", 2040, "2040-03-23 02:00", "2040-10-28 02:00"},
        {"Israel Standard Time", 2045, "2045-03-24 02:00", "2045-10-29 02:00"},
        {"Israel Standard Time", 2046, "2046-03-23 02:00", "2046-10-28 02:00"},
        {"Israel Standard Time", 2057, "2057-03-23 02:00", "2057-10-28 02:00"},
        {"Israel Standard Time", 2099, "2099-03-27 02:00", "2099-10-25 02:00"},
        {"Morocco Standard Time", 2040, "2040-10-14 02:00", "2040-09-02 03:00"},
        {"Morocco Standard Time", 2045, "2045-08-20 02:00", "2045-07-09 03:00"},
        {"Morocco Standard Time", 2057, "2057-04-08 02:00", "2057-03-04 03:00"},
        {"Morocco Standard Time", 2068, "2068-12-02 02:00", "2068-10-21 03:00"},
        {"Morocco Standard Time", 2099, "", ""},
        {"Eastern Standard Time", 2038, "2038-03-14 02:00", "2038-11-07 02:00"},
        {"Eastern Standard Time", 2100, "2100-03-14 02:00", "2100-11-07 02:00"},
        {"Cuba Standard Time", 2068, "2068-03-11 00:00", "2068-11-04 01:00"},
        {"GMT Standard Time", 2041, "2041-03-31 01:00", "2041-10-27 02:00"},
        {"GMT Standard Time", 2099, "2099-03-29 01:00", "2099-10-25 02:00"},
        {"Middle East Standard Time", 2046, "2046-03-25 00:00", "2046-10-28 00:00"},
        {"AUS Eastern Standard Time", 2040, "2040-10-07 02:00", "2040-04-01 03:00"},
        {"AUS Eastern Standard Time", 2100, "2100-10-03 02:00", "2100-04-04 03:00"},
        {"Lord Howe Standard Time", 2057, "2057-10-07 02:00", "2057-04-01 02:00"},
        {"New Zealand Standard Time", 2045, "2045-09-24 02:00", "2045-04-02 03:00"},
        {"Iran Standard Time", 2040, "", ""},
        {"Magallanes Standard Time", 2068, "", ""},
    };
    // Turns a date into the table's form, with 0 as the empty text that stands for no transition.
    // Comparing texts drops the seconds and makes a failure readable.
    auto text = [](double d) {
        if (d == 0) return std::string();
        const oledate::Parts p = oledate::Split(d);
        char buf[24];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", p.year, p.month, p.day, p.hour, p.minute);
        return std::string(buf);
    };
    for (const Case& c : cases) {
        // Adds the zone and year to each failure message, since the checks in this loop are the
        // same for all rows.
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.year));
        clsTimeZoneRef z = LoadTimeZone(c.zone);
        // A name that is not found gives an empty zone, not an error, so the test stops here
        // before its missing dates can mislead.
        ASSERT_EQ(z->StandardName, c.zone);
        EXPECT_EQ(text(DSTStartDate(c.year, *z)), c.start);
        EXPECT_EQ(text(DSTEndDate(c.year, *z)), c.end);
    }
}

TEST(TimeZoneTest, ZoneWithoutDaylightTime) {
    auto z = std::make_shared<clsTimeZone>();
    // A daylight bias alone does not make daylight time; the daylight date has to be set as well.
    // UTC 12:00 in July therefore becomes 13:00 from the bias of -60 by itself.
    z->TZI.Bias = -60;
    z->TZI.DaylightBias = -60;
    z->TZI.StandardDate = Rule(10, 0, 5, 3);  // a stray standard rule changes nothing
    EXPECT_FALSE(z->ObserveDST(2007));
    for (int year : {1990, 2007, 2030}) {
        EXPECT_EQ(DSTStartDate(year, *z), 0);
        EXPECT_FALSE(IsDaylightTime(At(year, 7, 1, 12, 0), *z, false));
    }
    EXPECT_NEAR(UTCToLocal(At(2007, 7, 1, 12, 0), *z), At(2007, 7, 1, 13, 0), kSecond / 10);
}

TEST(TimeZoneTest, DaylightTimeOverTheNewYear) {
    // First Sunday of October 02:00 to first Sunday of April 03:00, UTC+10.
    auto z = std::make_shared<clsTimeZone>();
    // The start, in October, falls later in the year than the end, in April. Daylight time is then
    // what lies outside the span from end to start, so both January and the last evening of
    // December belong to it.
    SetRules(z->TZI, -600, Rule(10, 0, 1, 2), Rule(4, 0, 1, 3));
    EXPECT_TRUE(IsDaylightTime(At(2009, 1, 15, 12, 0), *z, false));
    EXPECT_TRUE(IsDaylightTime(At(2009, 12, 31, 23, 0), *z, false));
    EXPECT_FALSE(IsDaylightTime(At(2009, 7, 1, 12, 0), *z, false));
    EXPECT_FALSE(IsDaylightTime(At(2009, 10, 4, 1, 59), *z, false));
    EXPECT_TRUE(IsDaylightTime(At(2009, 10, 4, 2, 0), *z, false));
    // 5 April 2009 03:00 ends it; 02:00-03:00 occurs twice.
    EXPECT_TRUE(IsDaylightTime(At(2009, 4, 5, 1, 59), *z, true));
    // Clocks go back from 03:00 to 02:00, so 02:30 occurs twice and the last argument picks the
    // reading; at 03:00 exactly it no longer matters.
    EXPECT_TRUE(IsDaylightTime(At(2009, 4, 5, 2, 30), *z, false));
    EXPECT_FALSE(IsDaylightTime(At(2009, 4, 5, 2, 30), *z, true));
    EXPECT_FALSE(IsDaylightTime(At(2009, 4, 5, 3, 0), *z, false));

    // The same season on a loaded zone, to show that the hand-made rule is not a special case.
    clsTimeZoneRef sydney = LoadTimeZone("AUS Eastern Standard Time");
    EXPECT_EQ(sydney->StandardName, "AUS Eastern Standard Time");
    EXPECT_EQ(sydney->Bias(2009), -600);
    EXPECT_TRUE(IsDaylightTime(At(2009, 1, 15, 12, 0), *sydney, false));
    EXPECT_FALSE(IsDaylightTime(At(2009, 7, 15, 12, 0), *sydney, false));
    EXPECT_TRUE(IsDaylightTime(At(2009, 12, 15, 12, 0), *sydney, false));
    // Daylight time adds an hour to UTC+10, so midnight UTC is 11:00 in January and 10:00 in July.
    EXPECT_NEAR(UTCToLocal(At(2009, 1, 15, 0, 0), *sydney), At(2009, 1, 15, 11, 0), kSecond / 10);
    EXPECT_NEAR(UTCToLocal(At(2009, 7, 15, 0, 0), *sydney), At(2009, 7, 15, 10, 0), kSecond / 10);
}

// Zones read once are kept, but every load hands out a zone of its own.
TEST(TimeZoneTest, EveryLoadGivesAZoneOfItsOwn) {
    // Compares two rule sets by value, since separate loads give separate objects. The dates are
    // compared as lists of their eight fields.
    auto sameRules = [](const clsTimeZoneInformation& a, const clsTimeZoneInformation& b) {
        auto st = [](const clsSystemTime& t) {
            return std::vector<int>{t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond,
                                    t.wMilliseconds};
        };
        return a.Year == b.Year && a.Bias == b.Bias && a.DaylightBias == b.DaylightBias &&
               a.StandardBias == b.StandardBias && st(a.DaylightDate) == st(b.DaylightDate) &&
               st(a.StandardDate) == st(b.StandardDate);
    };
    // Fetches a per-year set by position, counted from 1. The result shares the object with the
    // zone, so a change made through it changes that zone.
    auto set = [](const clsTimeZone& z, long i) {
        return std::dynamic_pointer_cast<clsTimeZoneInformation>(z.DynamicTZI.Item(i).RawObject());
    };
    clsTimeZoneRef first = LoadTimeZone("Eastern Standard Time");
    clsTimeZoneRef second = LoadTimeZone("Eastern Standard Time");
    // Compares the pointers: two loads of one name must not give the same object.
    ASSERT_NE(first, second);
    // At least two sets are needed, because the first is changed and the second removed further
    // down.
    ASSERT_GT(first->DynamicTZI.Count(), 1);
    ASSERT_EQ(first->DynamicTZI.Count(), second->DynamicTZI.Count());
    for (long i = 1; i <= first->DynamicTZI.Count(); ++i) {
        // The zones must not share their per-year sets either. A copy of the collection alone
        // would keep the same objects inside and fail here, though the values and keys agree.
        EXPECT_NE(set(*first, i), set(*second, i)) << i;
        EXPECT_TRUE(sameRules(*set(*first, i), *set(*second, i))) << i;
        EXPECT_EQ(first->DynamicTZI.KeyAt(i), second->DynamicTZI.KeyAt(i)) << i;
    }
    EXPECT_EQ(second->DisplayName, first->DisplayName);
    EXPECT_EQ(second->DaylightName, first->DaylightName);
    EXPECT_EQ(second->FirstTZI, first->FirstTZI);
    EXPECT_EQ(second->LastTZI, first->LastTZI);
    EXPECT_TRUE(sameRules(second->TZI, first->TZI));

    // Changing one zone changes no other, nor what the next load gives.
    first->StandardName = "Changed";
    // The changes reach each level in turn: the name, the zone's own rule, the content of a
    // per-year set and the collection that holds the sets.
    first->TZI.Bias = 1;
    set(*first, 1)->Bias = 2;
    first->DynamicTZI.Remove(2);
    clsTimeZoneRef third = LoadTimeZone("Eastern Standard Time");
    // The second zone was loaded before the changes and the third after them, so one shows that
    // loaded zones do not affect each other and the other that the kept data was not touched.
    for (const clsTimeZoneRef& z : {second, third}) {
        EXPECT_EQ(z->StandardName, "Eastern Standard Time");
        EXPECT_EQ(z->TZI.Bias, 300);
        EXPECT_EQ(set(*z, 1)->Bias, 300);
        // Still one set per year, so the removal from the first zone did not reach this one.
        EXPECT_EQ(z->DynamicTZI.Count(), z->LastTZI - z->FirstTZI + 1);
    }
    EXPECT_EQ(DSTStartDate(2006, *third), At(2006, 4, 2, 2, 0));
}

TEST(TimeZoneTest, UnknownNameGivesTheEmptyZone) {
    // Empty and blank names are treated like an unknown one.
    for (const char* name : {"Nowhere Standard Time", "", "   "}) {
        clsTimeZoneRef z = LoadTimeZone(name);
        // The result is a zone even when nothing was found, so callers can tell a failed load by
        // its empty name rather than by a null pointer.
        ASSERT_TRUE(z) << name;
        EXPECT_EQ(z->StandardName, "");
        EXPECT_EQ(z->DisplayName, "");
        EXPECT_EQ(z->TZI.Bias, 0);
        EXPECT_EQ(z->TZI.DaylightDate.wMonth, 0);
        EXPECT_EQ(z->DynamicTZI.Count(), 0);
        EXPECT_EQ(z->FirstTZI, 0);
        EXPECT_FALSE(z->ObserveDST(2007));
        // An empty zone changes no time: with a bias of 0 and no daylight time the result is
        // exactly the input, so no tolerance is needed.
        EXPECT_EQ(UTCToLocal(At(2007, 7, 1, 12, 0), *z), At(2007, 7, 1, 12, 0));
    }
}

TEST(TimeZoneTest, UtcAndGmtZones) {
    clsTimeZoneRef utc = GetUTCTimeZone();
    EXPECT_EQ(utc->StandardName, "UTC");
    EXPECT_EQ(utc->Bias(2007), 0);
    EXPECT_FALSE(utc->ObserveDST(0));
    EXPECT_FALSE(IsDaylightTime(At(2007, 7, 1, 12, 0), *utc, false));
    EXPECT_EQ(UTCToLocal(At(2007, 7, 1, 12, 0), *utc), At(2007, 7, 1, 12, 0));

    // The bias is 0 here as well, but this zone has daylight time and so is no substitute for UTC:
    // noon UTC is 13:00 in July and 12:00 in January.
    clsTimeZoneRef gmt = GetGMTTimeZone();
    EXPECT_EQ(gmt->StandardName, "GMT Standard Time");
    EXPECT_EQ(gmt->Bias(2007), 0);
    EXPECT_TRUE(IsDaylightTime(At(2007, 7, 1, 12, 0), *gmt, false));
    EXPECT_NEAR(UTCToLocal(At(2007, 7, 1, 12, 0), *gmt), At(2007, 7, 1, 13, 0), kSecond / 10);
    EXPECT_NEAR(UTCToLocal(At(2007, 1, 1, 12, 0), *gmt), At(2007, 1, 1, 12, 0), kSecond / 10);
}

TEST(TimeZoneTest, ZoneNames) {
    CollectionRef names = GetTimeZoneNames();
    ASSERT_TRUE(names);
    std::set<std::string> all;
    // Gathered into a set because the checks ask only whether a name is present, not where it
    // stands in the list.
    for (const auto& e : *names) all.insert(e.value.ToString());
    for (const char* name : {"Pacific Standard Time", "Mountain Standard Time", "Central Standard Time",
                             "Eastern Standard Time", "Atlantic Standard Time", "GMT Standard Time", "UTC"}) {
        EXPECT_TRUE(all.count(name)) << name;
        // A listed name must also load, and the zone must carry that same name.
        EXPECT_EQ(LoadTimeZone(name)->StandardName, name);
    }
    // West of Greenwich the bias is positive: 480 minutes is UTC-8 and 240 is UTC-4. It is the
    // standard-time figure, without the daylight shift.
    EXPECT_EQ(LoadTimeZone("Pacific Standard Time")->Bias(2007), 480);
    EXPECT_EQ(LoadTimeZone("Atlantic Standard Time")->Bias(2007), 240);
}

TEST(TimeZoneTest, CurrentZoneFollowsTheMachine) {
    const char* old = std::getenv("TZ");
    // The text is copied because the pointer from getenv may no longer be good once setenv has
    // run. The pointer itself is kept to tell a variable that was not set from one set to an empty
    // text.
    std::string saved = old ? old : "";
    setenv("TZ", "America/Chicago", 1);
    // The variable is set before the call, and the zone that comes back has the Windows-style name
    // for the place given in TZ.
    clsTimeZoneRef z = GetCurrentTimeZone();
    ASSERT_TRUE(z);
    EXPECT_EQ(z->StandardName, "Central Standard Time");
    EXPECT_EQ(z->Bias(2007), 360);
    // The variable belongs to the whole process, so it is put back for the tests that follow, and
    // removed if it was not there before.
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
}

TEST(TimeZoneTest, ConfirmDSTOverride) {
    ui::ScriptedPrompts prompts;
    clsTimeZoneRef z = UsEastern2007();
    // Keeping daylight time agrees with the zone, so it is confirmed without asking.
    EXPECT_TRUE(ConfirmDSTOverride(*z, true));
    EXPECT_TRUE(prompts.shown().empty());

    // The answer has to be queued before the call that shows the message. The result follows the
    // button: No gives false and Yes gives true.
    prompts.answerMsgBox(ui::mb::No);
    EXPECT_FALSE(ConfirmDSTOverride(*z, false));
    // One message in all, so the earlier call added none; it must exist before the last one can be
    // read.
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().title, "Check time zone and/or DST setting...");
    EXPECT_EQ(prompts.last().style, ui::mb::YesNo);
    // The -60 in the text is the zone's daylight bias, shown with its sign.
    EXPECT_EQ(prompts.last().text,
              "The selected Time Zone has a Daylight Savings Time shift of -60 minutes. You have chosen to "
              "override this setting which implies that the data remains on standard time year round, or that it "
              "has been 'padded' with the appropriate number of data points. Do you want to keep this setting?");
    prompts.answerMsgBox(ui::mb::Yes);
    EXPECT_TRUE(ConfirmDSTOverride(*z, false));
}
