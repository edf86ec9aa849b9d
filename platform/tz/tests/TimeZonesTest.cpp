/*
 * Checks the time-zone database through the registry interface that callers use, then checks the
 * lookup of the machine's own zone. The first fixture mounts the database and reads zones back
 * into records, which are compared with known rules for chosen years. The largest test turns those
 * records back into local times with a small evaluator of its own and compares the result with
 * ICU's offsets from each zone's first tested year to the end of the range. The second fixture
 * changes the TZ environment variable, which is shared by the whole process, and puts it back
 * after each test. Expected dates rest on the rules in the installed ICU data.
 */
#include <gtest/gtest.h>

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/tz/TimeZones.h"

using namespace reg;
using tz::SystemTime;
using tz::Tzi;

namespace {

const std::string kRoot = tz::kTimeZonesKey;

// Handles opened through Open are collected in open_ and closed in TearDown, so a test may return
// early from a failed ASSERT without leaking them. The mount is repeated before each test, which
// relies on InstallTimeZoneProvider being idempotent.
class TimeZonesTest : public ::testing::Test {
protected:
    void SetUp() override { tz::InstallTimeZoneProvider(); }
    void TearDown() override {
        for (auto k : open_) CloseKey(k);
    }

    // Folds every failure into nullopt. Tests that care which status comes back call OpenKey
    // directly.
    std::optional<HKey> Open(const std::string& path) {
        HKey k{};
        if (OpenKey(HKEY_LOCAL_MACHINE, path, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
        open_.push_back(k);
        return k;
    }
    // Requires a REG_SZ that ends in a NUL and strips that NUL. Anything else becomes a marker
    // text, so a comparison fails with a readable message and the caller needs no separate check.
    static std::string Text(HKey k, const std::string& name) {
        ValueType type = 0;
        std::vector<std::uint8_t> d;
        if (QueryValue(k, name, &type, &d) != ERROR_SUCCESS || type != REG_SZ || d.empty() || d.back() != 0)
            return "<missing>";
        return std::string(d.begin(), d.end() - 1);
    }
    static std::optional<std::uint32_t> Dword(HKey k, const std::string& name) {
        ValueType type = 0;
        std::vector<std::uint8_t> d;
        if (QueryValue(k, name, &type, &d) != ERROR_SUCCESS || type != REG_DWORD || d.size() != 4) return std::nullopt;
        // The top byte is widened to unsigned before the shift, so a value with bit 31 set does
        // not shift into the sign of an int.
        return d[0] | d[1] << 8 | d[2] << 16 | static_cast<std::uint32_t>(d[3]) << 24;
    }
    // Type and size are checked before decoding, so a record of the wrong length reads as absent.
    static std::optional<Tzi> ReadTzi(HKey k, const std::string& name) {
        ValueType type = 0;
        std::vector<std::uint8_t> d;
        Tzi t;
        if (QueryValue(k, name, &type, &d) != ERROR_SUCCESS || type != REG_BINARY || d.size() != tz::kTziSize ||
            !tz::DecodeTzi(d.data(), d.size(), &t))
            return std::nullopt;
        return t;
    }
    // The zone's own rule and, when present, its per-year rules.
    struct ZoneRules {
        Tzi own;
        int first = 0, last = 0;
        std::vector<Tzi> years;
        // Years outside the table use the nearest end of it, and a zone without a table uses its
        // own rule throughout. Entries are contiguous from first: with first = 1970, the year 2007
        // is index 37.
        const Tzi& For(int year) const {
            if (years.empty()) return own;
            return years[static_cast<std::size_t>(std::clamp(year, first, last) - first)];
        }
    };
    // A missing "Dynamic DST" key is normal and leaves years empty. A missing "TZI", or a hole
    // anywhere between the two bounds, fails the whole read, which is what lets For index by year
    // without a check.
    std::optional<ZoneRules> ReadZone(const std::string& name) {
        auto k = Open(kRoot + "\\" + name);
        if (!k) return std::nullopt;
        ZoneRules z;
        auto own = ReadTzi(*k, "TZI");
        if (!own) return std::nullopt;
        z.own = *own;
        if (auto dyn = Open(kRoot + "\\" + name + "\\Dynamic DST")) {
            z.first = static_cast<int>(Dword(*dyn, "FirstEntry").value_or(0));
            z.last = static_cast<int>(Dword(*dyn, "LastEntry").value_or(0));
            for (int y = z.first; y <= z.last; ++y) {
                auto t = ReadTzi(*dyn, std::to_string(y));
                if (!t) return std::nullopt;
                z.years.push_back(*t);
            }
        }
        return z;
    }

    std::vector<HKey> open_;
};

// Week 5 means the last such weekday and dow 0 is Sunday, so Rule(3, 0, 2, 2) is the second Sunday
// of March at 02:00 and Rule(10, 0, 5, 2) the last Sunday of October at 02:00.
SystemTime Rule(int month, int dow, int week, int hour) {
    SystemTime s;
    s.wMonth = static_cast<std::uint16_t>(month);
    s.wDayOfWeek = static_cast<std::uint16_t>(dow);
    s.wDay = static_cast<std::uint16_t>(week);
    s.wHour = static_cast<std::uint16_t>(hour);
    return s;
}

TEST(TziRecord, EncodesLittleEndianInWindowsFieldOrder) {
    Tzi t;
    t.Bias = 300;
    t.StandardBias = 0;
    t.DaylightBias = -60;
    t.StandardDate = Rule(11, 0, 1, 2);
    t.DaylightDate = Rule(3, 0, 2, 2);
    // The last field of the record gets two different bytes, so the checks on bytes 42 and 43 show
    // both its position and its byte order.
    t.DaylightDate.wMilliseconds = 0x1234;
    auto b = tz::EncodeTzi(t);
    // 300 is 0x012C, stored as 2C 01 00 00, and -60 is 0xFFFFFFC4, stored as C4 FF FF FF. After
    // these three 4-byte biases StandardDate starts at byte 12 and, being 16 bytes long, puts
    // DaylightDate at byte 28.
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 12),
              (std::vector<std::uint8_t>{0x2C, 0x01, 0, 0, 0, 0, 0, 0, 0xC4, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(b[12 + 2], 11);  // StandardDate.wMonth
    EXPECT_EQ(b[12 + 6], 1);   // StandardDate.wDay
    EXPECT_EQ(b[12 + 8], 2);   // StandardDate.wHour
    EXPECT_EQ(b[28 + 2], 3);   // DaylightDate.wMonth
    EXPECT_EQ(b[28 + 6], 2);   // DaylightDate.wDay
    EXPECT_EQ(b[42], 0x34);
    EXPECT_EQ(b[43], 0x12);
    Tzi back;
    ASSERT_TRUE(tz::DecodeTzi(b.data(), b.size(), &back));
    EXPECT_EQ(back, t);
    // One byte short of a full record has to be refused.
    EXPECT_FALSE(tz::DecodeTzi(b.data(), 43, &back));
}

TEST_F(TimeZonesTest, EasternStandardTimeHasTheUsRulesPerYear) {
    auto k = Open(kRoot + "\\Eastern Standard Time");
    ASSERT_TRUE(k);
    EXPECT_EQ(Text(*k, "Std"), "Eastern Standard Time");
    EXPECT_EQ(Text(*k, "Dlt"), "Eastern Daylight Time");
    // rfind with position 0 is a prefix test. The rest of the text comes from ICU's names and is
    // left open.
    EXPECT_EQ(Text(*k, "Display").rfind("(UTC-05:00) ", 0), 0u) << Text(*k, "Display");

    auto own = ReadTzi(*k, "TZI");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->Bias, 300);
    EXPECT_EQ(own->StandardBias, 0);
    EXPECT_EQ(own->DaylightBias, -60);
    // "TZI" follows the current year, so these two expectations hold for as long as ICU's data
    // keeps the present US rule.
    EXPECT_EQ(own->DaylightDate, Rule(3, 0, 2, 2));
    EXPECT_EQ(own->StandardDate, Rule(11, 0, 1, 2));

    auto dyn = Open(kRoot + "\\Eastern Standard Time\\Dynamic DST");
    ASSERT_TRUE(dyn);
    EXPECT_EQ(Dword(*dyn, "FirstEntry"), std::optional<std::uint32_t>(tz::kFirstYear));
    EXPECT_EQ(Dword(*dyn, "LastEntry"), std::optional<std::uint32_t>(tz::kLastYear));
    struct YearCase {
        int year;
        SystemTime daylight, standard;
    };
    // The 2006 and 2007 rows sit on either side of a rule change: first Sunday of April to last
    // Sunday of October before it, second Sunday of March to first Sunday of November after it.
    const std::vector<YearCase> years = {
        {1987, Rule(4, 0, 1, 2), Rule(10, 0, 5, 2)},
        {2006, Rule(4, 0, 1, 2), Rule(10, 0, 5, 2)},
        {2007, Rule(3, 0, 2, 2), Rule(11, 0, 1, 2)},
        {2024, Rule(3, 0, 2, 2), Rule(11, 0, 1, 2)},
        {2037, Rule(3, 0, 2, 2), Rule(11, 0, 1, 2)},
    };
    for (const auto& c : years) {
        SCOPED_TRACE(c.year);
        auto t = ReadTzi(*dyn, std::to_string(c.year));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->Bias, 300);
        EXPECT_EQ(t->DaylightBias, -60);
        EXPECT_EQ(t->DaylightDate, c.daylight);
        EXPECT_EQ(t->StandardDate, c.standard);
    }
    // Every year of the range is there, in order, after the two bounds.
    std::vector<std::string> names;
    std::string name;
    for (std::uint32_t i = 0; EnumValue(*dyn, i, &name, nullptr, nullptr) == ERROR_SUCCESS; ++i) names.push_back(name);
    // Two bounds plus 2100 - 1970 + 1 = 131 years make 133 values.
    ASSERT_EQ(names.size(), static_cast<std::size_t>(2 + tz::kLastYear - tz::kFirstYear + 1));
    EXPECT_EQ(names[0], "FirstEntry");
    EXPECT_EQ(names[1], "LastEntry");
    EXPECT_EQ(names[2], std::to_string(tz::kFirstYear));
    EXPECT_EQ(names.back(), std::to_string(tz::kLastYear));
    // Names outside the range, or not in plain decimal, are not values.
    for (const char* missing : {"1969", "2101", "02007", "2007 ", "x"})
        EXPECT_EQ(QueryValue(*dyn, missing, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND) << missing;
}

TEST_F(TimeZonesTest, NamesCallersPassLiterallyResolve) {
    struct ZoneCase {
        const char* name;
        int bias;
        SystemTime daylight, standard;
    };
    // Each date is read on the clock in force before the change. London switches at 01:00 UTC both
    // times, which reads 01:00 in March but 02:00 in October; Sydney ends at 03:00 daylight time.
    // Zones east of Greenwich have a negative bias, hence -600.
    const std::vector<ZoneCase> cases = {
        {"Pacific Standard Time", 480, Rule(3, 0, 2, 2), Rule(11, 0, 1, 2)},
        {"Mountain Standard Time", 420, Rule(3, 0, 2, 2), Rule(11, 0, 1, 2)},
        {"Central Standard Time", 360, Rule(3, 0, 2, 2), Rule(11, 0, 1, 2)},
        {"Eastern Standard Time", 300, Rule(3, 0, 2, 2), Rule(11, 0, 1, 2)},
        {"Atlantic Standard Time", 240, Rule(3, 0, 2, 2), Rule(11, 0, 1, 2)},
        {"GMT Standard Time", 0, Rule(3, 0, 5, 1), Rule(10, 0, 5, 2)},
        {"AUS Eastern Standard Time", -600, Rule(10, 0, 1, 2), Rule(4, 0, 1, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto k = Open(kRoot + "\\" + c.name);
        ASSERT_TRUE(k);
        // "Std" opens the same key again: profiles store it and load the zone by it.
        EXPECT_EQ(Text(*k, "Std"), c.name);
        auto t = ReadTzi(*k, "TZI");
        ASSERT_TRUE(t);
        EXPECT_EQ(t->Bias, c.bias);
        EXPECT_EQ(t->DaylightBias, -60);
        EXPECT_EQ(t->DaylightDate, c.daylight);
        EXPECT_EQ(t->StandardDate, c.standard);
        // Same record under the other layout's path and under another spelling.
        std::string upper = c.name;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        auto other = Open(std::string(tz::kTimeZonesKeyWin9x) + "\\" + upper);
        ASSERT_TRUE(other);
        // Both sides are optionals and t is known to hold a record, so a record missing under the
        // other path fails here as well.
        EXPECT_EQ(ReadTzi(*other, "TZI"), t);
        EXPECT_EQ(Text(*other, "Display"), Text(*k, "Display"));
    }
}

TEST_F(TimeZonesTest, SouthernZoneHasDaylightOverTheNewYear) {
    for (const char* name : {"AUS Eastern Standard Time", "New Zealand Standard Time"}) {
        SCOPED_TRACE(name);
        auto z = ReadZone(name);
        ASSERT_TRUE(z);
        // A start month later than the end month is how a record says that daylight time runs over
        // the new year.
        EXPECT_GT(z->own.DaylightDate.wMonth, z->own.StandardDate.wMonth);
        for (int y = 2008; y <= tz::kLastYear; ++y) {
            const Tzi& t = z->For(y);
            EXPECT_GT(t.DaylightDate.wMonth, t.StandardDate.wMonth) << y;
            // An end month of 0 would pass the comparison above, so it is ruled out separately.
            EXPECT_NE(t.StandardDate.wMonth, 0) << y;
        }
    }
    // The 2006 Commonwealth Games extension of Sydney's summer time, then 2007's old end.
    auto z = ReadZone("AUS Eastern Standard Time");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->For(2006).StandardDate, Rule(4, 0, 1, 3));
    EXPECT_EQ(z->For(2007).StandardDate, Rule(3, 0, 5, 3));
}

// Moscow moved to +4 for good in March 2011 and back to +3 in October 2014: written
// as daylight time that never ends (or never began) within the year, closed on
// 1 January 00:00, as Windows writes it.
TEST_F(TimeZonesTest, ZoneThatMovedForGoodClosesThePeriodOnNewYear) {
    auto z = ReadZone("Russian Standard Time");
    ASSERT_TRUE(z);
    // The year has two offsets, +3 and +4. The lower one counts as standard time, giving Bias
    // -180, and the step up to +4 becomes a daylight period that begins in March and has no end of
    // its own.
    const Tzi& y2011 = z->For(2011);
    EXPECT_EQ(y2011.Bias, -180);
    EXPECT_EQ(y2011.DaylightBias, -60);
    EXPECT_EQ(y2011.DaylightDate, Rule(3, 0, 5, 2));
    EXPECT_EQ(y2011.StandardDate, Rule(1, 6, 1, 0));  // 1 Jan 2011 was a Saturday
    // The mirror case: the year opens at +4, so the start is the missing date and is filled with 1
    // January, while the October change supplies the end.
    const Tzi& y2014 = z->For(2014);
    EXPECT_EQ(y2014.Bias, -180);
    EXPECT_EQ(y2014.DaylightDate, Rule(1, 3, 1, 0));  // a Wednesday
    EXPECT_EQ(y2014.StandardDate, Rule(10, 0, 5, 2));
    // The clock did not change in 2012, so +4 is simply that year's bias and there are no
    // transition dates.
    const Tzi& y2012 = z->For(2012);
    EXPECT_EQ(y2012.Bias, -240);
    EXPECT_EQ(y2012.DaylightDate.wMonth, 0);
    EXPECT_EQ(z->own.Bias, -180);
    EXPECT_EQ(z->own.DaylightDate.wMonth, 0);
}

TEST_F(TimeZonesTest, UtcHasNoDaylightTime) {
    auto k = Open(kRoot + "\\UTC");
    ASSERT_TRUE(k);
    EXPECT_EQ(Text(*k, "Std"), "UTC");
    EXPECT_EQ(Text(*k, "Display"), "(UTC) Coordinated Universal Time");
    auto t = ReadTzi(*k, "TZI");
    ASSERT_TRUE(t);
    // A default record is all zeros: no bias, no daylight bias and no transition dates.
    EXPECT_EQ(*t, Tzi{});
    EXPECT_FALSE(Open(kRoot + "\\UTC\\Dynamic DST"));
    std::string sub;
    // Asking for index 0 and getting the end of the list shows that the key has no subkeys at all.
    EXPECT_EQ(EnumKey(*k, 0, &sub), ERROR_NO_MORE_ITEMS);
    // A zone whose rule never changed has no per-year rules either.
    EXPECT_FALSE(Open(kRoot + "\\UTC-11\\Dynamic DST"));
}

TEST_F(TimeZonesTest, ZoneListIsSortedAndComplete) {
    auto root = Open(kRoot);
    ASSERT_TRUE(root);
    std::vector<std::string> names;
    std::string name;
    Status st;
    // The status outlives the loop so that the next check can tell the regular end of the list
    // from an enumeration that broke off with some other error.
    for (std::uint32_t i = 0; (st = EnumKey(*root, i, &name)) == ERROR_SUCCESS; ++i) names.push_back(name);
    EXPECT_EQ(st, ERROR_NO_MORE_ITEMS);
    EXPECT_GT(names.size(), 100u);
    // Registry names compare without regard to case, so the expected order does too.
    auto lessCi = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return std::tolower(x) < std::tolower(y); });
    };
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), lessCi));
    // Looking at neighbours is enough to find duplicates because the list was just shown to be
    // sorted under the same kind of comparison.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end(), [](auto& a, auto& b) { return NamesEqual(a, b); }),
              names.end());
    for (const char* must : {"Pacific Standard Time", "Mountain Standard Time", "Central Standard Time",
                             "Eastern Standard Time", "Atlantic Standard Time", "GMT Standard Time",
                             "AUS Eastern Standard Time", "UTC"})
        EXPECT_NE(std::find(names.begin(), names.end(), must), names.end()) << must;

    KeyInfo info;
    ASSERT_EQ(QueryInfoKey(*root, &info), ERROR_SUCCESS);
    // The count from QueryInfoKey is produced by a different call than the enumeration, and the
    // two have to agree.
    EXPECT_EQ(info.subKeys, names.size());
    EXPECT_EQ(info.values, 0u);

    // Both layouts are reachable from the hive's root.
    auto microsoft = Open("Software\\Microsoft");
    ASSERT_TRUE(microsoft);
    std::vector<std::string> children;
    for (std::uint32_t i = 0; EnumKey(*microsoft, i, &name) == ERROR_SUCCESS; ++i) children.push_back(name);
    EXPECT_NE(std::find(children.begin(), children.end(), "Windows NT"), children.end());
    EXPECT_NE(std::find(children.begin(), children.end(), "Windows"), children.end());
}

TEST_F(TimeZonesTest, UnknownNamesAreNotFoundAndWritesRefused) {
    HKey k{};
    EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, kRoot + "\\Atlantis Standard Time", KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    // "2007" is a value of "Dynamic DST" and not a key, so opening it as a key finds nothing.
    EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, kRoot + "\\Eastern Standard Time\\Dynamic DST\\2007", KEY_READ, &k),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, kRoot + "\\Eastern Standard Time\\Other", KEY_READ, &k), ERROR_FILE_NOT_FOUND);

    // Asking for write access is refused on a key that exists, while the unknown names above
    // report not found. The two statuses must stay distinct.
    EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, kRoot + "\\Eastern Standard Time", KEY_ALL_ACCESS, &k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(CreateKey(HKEY_LOCAL_MACHINE, kRoot + "\\Kestrabel Time", KEY_ALL_ACCESS, &k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DeleteKey(HKEY_LOCAL_MACHINE, kRoot + "\\UTC"), ERROR_ACCESS_DENIED);
    auto zone = Open(kRoot + "\\Eastern Standard Time");
    ASSERT_TRUE(zone);
    std::uint8_t zero[4] = {};
    EXPECT_EQ(SetValue(*zone, "TZI", REG_BINARY, zero, 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DeleteValue(*zone, "Std"), ERROR_ACCESS_DENIED);
    // The refused write carried 4 bytes. Had it gone through, ReadTzi would now reject the value
    // for its size.
    ASSERT_TRUE(ReadTzi(*zone, "TZI"));
}

// Local wall-clock time for a UTC time, from the Windows-form rules, the way the
// calendar code evaluates them (the repeated hour read as standard time; daylight
// time over the new year when the start is later in the year than the end).
double DayOfRule(const SystemTime& s, int year) {
    // Returns midnight at the start of the rule's day, in minutes since 1970 on the local clock;
    // callers add the hour and minute. The rule must have a nonzero month, which LocalMinutes
    // checks first.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = s.wMonth - 1;
    tm.tm_mday = 1;
    time_t first = timegm(&tm);
    gmtime_r(&first, &tm);
    // Steps from the 1st to the first matching weekday, then on by whole weeks. March 2024 begins
    // on a Friday (5), so its second Sunday is 1 + (0 - 5 + 7) % 7 + 7 = 10.
    int day = 1 + (s.wDayOfWeek - tm.tm_wday + 7) % 7 + (s.wDay - 1) * 7;
    // Week 5 can overshoot the month. The last Sunday of October 2007 first comes out as day 35,
    // which timegm turns into 4 November; the month no longer matches, and going back a week gives
    // the 28th. One step back always suffices, since days 29 to 35 become 22 to 28.
    for (;;) {
        std::tm probe{};
        probe.tm_year = year - 1900;
        probe.tm_mon = s.wMonth - 1;
        probe.tm_mday = day;
        time_t t = timegm(&probe);
        gmtime_r(&t, &probe);
        if (probe.tm_mon == s.wMonth - 1) return static_cast<double>(t) / 60.0;
        day -= 7;
    }
}

double LocalMinutes(double utcMinutes, const Tzi& t, const Tzi& rulesOfLocalYear, int localYear) {
    // This is the standard-time reading. The biases are taken from the record t of the UTC year,
    // the transition dates from the record of the local year.
    double local = utcMinutes - t.Bias;
    const Tzi& r = rulesOfLocalYear;
    if (r.DaylightDate.wMonth == 0) return local;
    double s = DayOfRule(r.DaylightDate, localYear) + r.DaylightDate.wHour * 60 + r.DaylightDate.wMinute;
    double e = DayOfRule(r.StandardDate, localYear) + r.StandardDate.wHour * 60 + r.StandardDate.wMinute;
    // The end is given as a daylight-time reading. Adding the negative DaylightBias puts it on the
    // standard clock that local uses: 02:00 becomes 01:00. The start is a standard-time reading
    // already.
    double repeatedFrom = e + r.DaylightBias;
    // A start before the end is one stretch within the year; otherwise daylight time is everything
    // outside the gap between them. An end on 1 January 00:00 falls in the second form, and the
    // part before repeatedFrom is then empty within that year.
    bool daylight = s < e ? (s <= local && local < repeatedFrom) : (local >= s || local < repeatedFrom);
    return daylight ? local - t.DaylightBias : local;
}

// Rounds down so that times before 1970 do not slip into the following minute. Given a time
// already shifted by the zone's bias, it returns the local year.
int YearOfMinutes(double minutes) {
    time_t t = static_cast<time_t>(std::floor(minutes)) * 60;
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm.tm_year + 1900;
}

// The records reproduce ICU's offsets at every transition (a minute before, at and
// after it) and twice a day, for the zones the program names and a few whose rules
// moved (Moscow 2011 and 2014, Sydney 2006 and 2007).
TEST_F(TimeZonesTest, RecordsReproduceIcuOffsetsMinuteByMinuteAroundTransitions) {
    struct Case {
        const char* name;
        const char* iana;
        // First year compared; earlier records of the zone are not tested here.
        int fromYear;
    };
    const std::vector<Case> cases = {
        {"Pacific Standard Time", "America/Los_Angeles", 1970},
        {"Mountain Standard Time", "America/Denver", 1970},
        {"Central Standard Time", "America/Chicago", 1970},
        {"Eastern Standard Time", "America/New_York", 1970},
        {"Atlantic Standard Time", "America/Halifax", 1970},
        {"GMT Standard Time", "Europe/London", 1970},
        {"AUS Eastern Standard Time", "Australia/Sydney", 1970},
        {"New Zealand Standard Time", "Pacific/Auckland", 1970},
        {"W. Europe Standard Time", "Europe/Berlin", 1970},
        {"Russian Standard Time", "Europe/Moscow", 1995},
        {"Pacific SA Standard Time", "America/Santiago", 2000},
        {"UTC", "Etc/UTC", 1970},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rules = ReadZone(c.name);
        ASSERT_TRUE(rules);
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(c.iana));
        // getNextTransition is declared on BasicTimeZone and not on TimeZone, so the cast has to
        // succeed for the transition samples below.
        auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
        ASSERT_NE(basic, nullptr);

        std::vector<double> samples;  // UTC minutes
        std::tm tm{};
        tm.tm_year = c.fromYear - 1900;
        // The samples run from 2 January to 30 December, because a day of margin at each end keeps
        // the local year inside the tested range whatever the zone's offset.
        tm.tm_mday = 2;
        const double from = static_cast<double>(timegm(&tm)) / 60.0;
        tm.tm_year = tz::kLastYear - 1900;
        tm.tm_mon = 11;
        tm.tm_mday = 30;
        const double to = static_cast<double>(timegm(&tm)) / 60.0;
        // The seven extra minutes make the samples drift through the day instead of hitting the
        // same two clock times throughout.
        for (double m = from; m < to; m += 12 * 60 + 7) samples.push_back(m);
        icu::TimeZoneTransition tr;
        // The search is for transitions strictly after ms, so moving ms onto the one just found is
        // what makes the loop advance.
        for (double ms = from * 60000.0; basic->getNextTransition(ms, false, tr) && tr.getTime() < to * 60000.0;) {
            ms = tr.getTime();
            for (double d : {-1.0, 0.0, 1.0}) samples.push_back(ms / 60000.0 + d);
        }
        int failures = 0;
        for (double m : samples) {
            int32_t raw = 0, dst = 0;
            UErrorCode ec = U_ZERO_ERROR;
            zone->getOffset(m * 60000.0, false, raw, dst, ec);
            ASSERT_TRUE(U_SUCCESS(ec));
            const Tzi& t = rules->For(YearOfMinutes(m));
            // Near the new year the two years differ: 31 December 2007 20:00 UTC is already 06:00
            // on 1 January 2008 in Sydney. The dates then have to come from the 2008 record.
            int localYear = YearOfMinutes(m - t.Bias);
            double got = LocalMinutes(m, t, rules->For(localYear), localYear);
            double want = m + (raw + dst) / 60000;
            // The counter goes up on mismatches alone, and just the first five are printed in
            // detail; the check after the loop still reports the full number.
            if (got != want && ++failures <= 5)
                ADD_FAILURE() << "UTC minute " << m << " (year " << YearOfMinutes(m) << "): offset "
                              << got - m << ", ICU " << want - m;
        }
        EXPECT_EQ(failures, 0);
    }
}

// ---- the machine's own zone ----

class MachineZoneTest : public ::testing::Test {
protected:
    // TZ belongs to the process, so its value is saved before a test changes it. The text is
    // copied because a later setenv may invalidate the pointer that getenv returned.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        had_ = tz != nullptr;
        if (tz) saved_ = tz;
    }
    void TearDown() override {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
    }
    // Tells an unset TZ from an empty one. The two mean different things, as an empty TZ selects
    // UTC, so saved_ alone could not restore the original state.
    bool had_ = false;
    std::string saved_;
};

TEST_F(MachineZoneTest, NewYorkIsEasternStandardTime) {
    setenv("TZ", "America/New_York", 1);
    tz::TimeZoneInformation info;
    std::uint32_t id = tz::GetTimeZoneInformation(&info);
    // Which of the two comes back depends on the day the test runs.
    EXPECT_TRUE(id == tz::TIME_ZONE_ID_STANDARD || id == tz::TIME_ZONE_ID_DAYLIGHT) << id;
    EXPECT_EQ(info.KeyName, "Eastern Standard Time");
    EXPECT_EQ(info.StandardName, "Eastern Standard Time");
    EXPECT_EQ(info.DaylightName, "Eastern Daylight Time");
    EXPECT_EQ(info.Bias, 300);
    EXPECT_EQ(info.StandardBias, 0);
    EXPECT_EQ(info.DaylightBias, -60);
    EXPECT_EQ(info.DaylightDate, Rule(3, 0, 2, 2));
    EXPECT_EQ(info.StandardDate, Rule(11, 0, 1, 2));
}

TEST_F(MachineZoneTest, TzSpellingsMapToWindowsNames) {
    struct Case {
        const char* tz;
        const char* key;  // nullptr: the zone cannot be told
        std::uint32_t id;  // TIME_ZONE_ID_UNKNOWN for zones without daylight time; 1 = either 1 or 2
    };
    const std::vector<Case> cases = {
        {":Europe/London", "GMT Standard Time", 1},
        {"US/Pacific", "Pacific Standard Time", 1},
        {"America/Denver", "Mountain Standard Time", 1},
        {"Australia/Sydney", "AUS Eastern Standard Time", 1},
        {"America/Phoenix", "US Mountain Standard Time", tz::TIME_ZONE_ID_UNKNOWN},
        {"UTC", "UTC", tz::TIME_ZONE_ID_UNKNOWN},
        {"Etc/UTC", "UTC", tz::TIME_ZONE_ID_UNKNOWN},
        {"", "UTC", tz::TIME_ZONE_ID_UNKNOWN},
        {"Nowhere/Atlantis", nullptr, tz::TIME_ZONE_ID_INVALID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        setenv("TZ", c.tz, 1);
        tz::TimeZoneInformation info;
        std::uint32_t id = tz::GetTimeZoneInformation(&info);
        // A zone that cannot be mapped promises nothing but the status, so info is not looked at.
        if (!c.key) {
            EXPECT_EQ(id, tz::TIME_ZONE_ID_INVALID);
            continue;
        }
        EXPECT_EQ(info.KeyName, c.key);
        EXPECT_EQ(info.StandardName, c.key);
        // 1 in the table stands for a zone with daylight time, where the result depends on the
        // season; other values must match exactly.
        if (c.id == 1)
            EXPECT_TRUE(id == tz::TIME_ZONE_ID_STANDARD || id == tz::TIME_ZONE_ID_DAYLIGHT) << id;
        else
            EXPECT_EQ(id, c.id);
    }
    // A zoneinfo path, as TZ may hold.
    const char* path = "/usr/share/zoneinfo/America/Chicago";
    // Runs where the host has zoneinfo files installed at this path and is passed over elsewhere.
    if (std::filesystem::exists(path)) {
        setenv("TZ", (std::string(":") + path).c_str(), 1);
        tz::TimeZoneInformation info;
        tz::GetTimeZoneInformation(&info);
        EXPECT_EQ(info.KeyName, "Central Standard Time");
    }
}

TEST_F(MachineZoneTest, WithoutTzTheSystemZoneOpensInTheDatabase) {
    unsetenv("TZ");
    // The fixture for machine zones does not mount the database, so this test does it before
    // opening a key there.
    tz::InstallTimeZoneProvider();
    tz::TimeZoneInformation info;
    // A host without a recognisable zone leaves nothing to look up.
    if (tz::GetTimeZoneInformation(&info) == tz::TIME_ZONE_ID_INVALID) GTEST_SKIP() << "no system zone";
    HKey k{};
    // The reported standard name is used as the key name, the same round trip that a stored
    // profile makes.
    ASSERT_EQ(OpenKey(HKEY_LOCAL_MACHINE, kRoot + "\\" + info.StandardName, KEY_READ, &k), ERROR_SUCCESS);
    // No fixture collects this handle, so it is closed by hand.
    CloseKey(k);
}

}  // namespace
