/*
 * Turns ICU's list of offset changes for a zone into one Windows-style record per calendar year,
 * and builds the zone's display text. The year's record comes from collecting the changes whose
 * local clock time falls in that year, sorting them into starts and ends of daylight time, and
 * picking at most one of each. Their wall-clock moments are then rewritten as the n-th weekday of
 * a month, with the zone's ongoing rule consulted to tell a fourth weekday from a last one.
 * Calendar arithmetic runs on whole days since 1 January 1970, and no results are kept between
 * calls.
 */
#include "platform/tz/ZoneRules.h"

#include <unicode/locid.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>
#include <unicode/tznames.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace tz::detail {

namespace {

constexpr double kMsPerDay = 86400000.0;

// Offsets are milliseconds east of UTC, split as ICU splits them into the raw (standard) part and
// the daylight savings on top. The clock shows the sum of the two.
struct Change {
    double utc;
    std::int32_t fromRaw, fromDst, toRaw, toDst;
    double localBefore;  // wall-clock time just before the change, as ms since 1970
};

// Rounding down rather than toward zero keeps msOfDay within 0..86399999 for times before 1970: -1
// ms becomes day -1 at 86399999 ms.
void Civil(double localMs, int* y, unsigned* m, unsigned* d, std::int64_t* days, std::int32_t* msOfDay) {
    *days = static_cast<std::int64_t>(std::floor(localMs / kMsPerDay));
    *msOfDay = static_cast<std::int32_t>(localMs - static_cast<double>(*days) * kMsPerDay);
    CivilFromDays(*days, y, m, d);
}

// The zone's ongoing annual rule that ends (dst == false) or starts (true) daylight time.
const icu::AnnualTimeZoneRule* FinalRule(const icu::BasicTimeZone& zone, bool dst) {
    UErrorCode ec = U_ZERO_ERROR;
    int32_t count = zone.countTransitionRules(ec);
    if (U_FAILURE(ec) || count <= 0) return nullptr;
    // The array has to hold count entries before the call below fills it. The rules stay owned by
    // the zone, so the pointer returned from here must not outlive it.
    std::vector<const icu::TimeZoneRule*> rules(static_cast<std::size_t>(count));
    const icu::InitialTimeZoneRule* initial = nullptr;
    zone.getTimeZoneRules(initial, rules.data(), count, ec);
    if (U_FAILURE(ec)) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const icu::TimeZoneRule* r = rules[static_cast<std::size_t>(i)];
        if (!r || r->getDynamicClassID() != icu::AnnualTimeZoneRule::getStaticClassID()) continue;
        auto* ar = static_cast<const icu::AnnualTimeZoneRule*>(r);
        // An end year of MAX_YEAR marks a rule that never expires; nonzero savings mean that it
        // switches to daylight time.
        if (ar->getEndYear() == icu::AnnualTimeZoneRule::MAX_YEAR && (ar->getDSTSavings() != 0) == dst) return ar;
    }
    return nullptr;
}

// The Windows form of a transition at the given wall-clock time.
SystemTime ToSystemTime(const icu::BasicTimeZone& zone, double localMs, bool toDst) {
    int y;
    unsigned m, d;
    std::int64_t days;
    std::int32_t ms;
    Civil(localMs, &y, &m, &d, &days, &ms);
    SystemTime st;
    st.wMonth = static_cast<std::uint16_t>(m);
    st.wDayOfWeek = static_cast<std::uint16_t>(Weekday(days));
    // Days 1-7 give week 1 and days 29-31 give week 5; the 14th gives 13 / 7 + 1 = 2.
    unsigned week = (d - 1) / 7 + 1;
    // A fourth weekday that is also the month's last reads as "last", as ICU does,
    // unless the zone's ongoing rule names the fourth explicitly.
    if (week == 4 && d + 7 > static_cast<unsigned>(DaysInMonth(y, m))) {
        // 25 October lands here because 25 + 7 exceeds 31, while 24 October stays week 4 because
        // the same weekday comes again on the 31st.
        week = 5;
        if (const auto* rule = FinalRule(zone, toDst); rule && y >= rule->getStartYear()) {
            const icu::DateTimeRule* dr = rule->getRule();
            if (dr->getRuleMonth() + 1 == static_cast<int32_t>(m) &&
                ((dr->getDateRuleType() == icu::DateTimeRule::DOW && dr->getRuleWeekInMonth() == 4) ||
                 (dr->getDateRuleType() == icu::DateTimeRule::DOW_GEQ_DOM && dr->getRuleDayOfMonth() == 22)))
                week = 4;
        }
    } else if (week > 5) {
        week = 5;
    }
    // wYear stays 0, which marks the date as a recurring weekday rule and not as a fixed date.
    st.wDay = static_cast<std::uint16_t>(week);
    st.wHour = static_cast<std::uint16_t>(ms / 3600000);
    st.wMinute = static_cast<std::uint16_t>(ms / 60000 % 60);
    st.wSecond = static_cast<std::uint16_t>(ms / 1000 % 60);
    return st;
}

// The first occurrence of 1 January's own weekday is 1 January itself, so week 1 with that weekday
// names the day exactly. For 2011 this gives wDayOfWeek 6, wDay 1.
SystemTime NewYear(int year) {
    SystemTime st;
    st.wMonth = 1;
    st.wDay = 1;
    st.wDayOfWeek = static_cast<std::uint16_t>(Weekday(DaysFromCivil(year, 1, 1)));
    return st;
}

// Truncates toward zero, so an offset of -4:56:02 becomes -296 minutes. Callers negate the result
// because Bias counts west of UTC.
std::int32_t Minutes(std::int32_t ms) { return ms / 60000; }

std::string Utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

}  // namespace

// Years are counted from March, which puts the leap day at the end. 1 January 1970 becomes year
// 1969, day 306 of that year, day 135080 of era 4, and 4 * 146097 + 135080 - 719468 = 0.
std::int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil. The adjustment for negative z makes the era division round down, so
// doe stays in 0..146096.
void CivilFromDays(std::int64_t z, int* y, unsigned* m, unsigned* d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int>(yoe + era * 400) + (*m <= 2);
}

// m must be 1..12, since it indexes the table directly.
int DaysInMonth(int y, unsigned m) {
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : len[m - 1];
}

// The remainder lies in -6..6, so adding 11 keeps it positive for days before 1970. Day 0 gives 11
// % 7 = 4, Thursday.
unsigned Weekday(std::int64_t days) {
    // 1 January 1970 was a Thursday.
    return static_cast<unsigned>(((days % 7) + 11) % 7);
}

Tzi YearRule(const icu::BasicTimeZone& zone, int year) {
    const double start = static_cast<double>(DaysFromCivil(year, 1, 1)) * kMsPerDay;
    const double end = static_cast<double>(DaysFromCivil(year + 1, 1, 1)) * kMsPerDay;

    // Changes of the total offset whose wall-clock moment lies in the year.
    std::vector<Change> changes;
    icu::TimeZoneTransition tr;
    // ICU steps in UTC but the year is bounded by local clock time, so the search begins two days
    // early and stops two days late; the exact test is on localBefore.
    double cursor = start - 2 * kMsPerDay;
    while (zone.getNextTransition(cursor, false, tr)) {
        double t = tr.getTime();
        if (t >= end + 2 * kMsPerDay) break;
        cursor = t;
        const icu::TimeZoneRule* from = tr.getFrom();
        const icu::TimeZoneRule* to = tr.getTo();
        if (!from || !to) continue;
        Change c{t, from->getRawOffset(), from->getDSTSavings(), to->getRawOffset(), to->getDSTSavings(), 0};
        // A swap between raw offset and savings that leaves the sum alone does not move the clock.
        if (c.fromRaw + c.fromDst == c.toRaw + c.toDst) continue;
        // New York's change on 10 March 2024 at 07:00 UTC, less five hours, reads 02:00.
        c.localBefore = t + c.fromRaw + c.fromDst;
        if (c.localBefore < start || c.localBefore >= end) continue;
        changes.push_back(c);
    }

    std::int32_t first = 0;
    if (changes.empty()) {
        std::int32_t raw = 0, dst = 0;
        UErrorCode ec = U_ZERO_ERROR;
        // With no change in the year one instant speaks for all of it, and a day in is inside the
        // year on any local clock.
        zone.getOffset(start + kMsPerDay, false, raw, dst, ec);
        first = raw + dst;
    } else {
        first = changes.front().fromRaw + changes.front().fromDst;
    }
    const std::int32_t last = changes.empty() ? first : changes.back().toRaw + changes.back().toDst;
    std::int32_t lo = first, hi = first;
    bool twoLevels = true;
    for (const auto& c : changes) {
        std::int32_t total = c.toRaw + c.toDst;
        if (total != lo && total != hi) {
            if (lo == hi) {
                (total < lo ? lo : hi) = total;
            } else {
                // A third distinct offset: lo and hi no longer describe the year.
                twoLevels = false;
            }
        }
    }

    // The year as one daylight period: within the year, over the new year (southern
    // hemisphere), or running into or out of it. Offsets alternate between two levels,
    // the lower one being standard time. A year with more levels (double summer time,
    // a move of the standard offset in a year with daylight time) keeps its daylight
    // flags and is approximate.
    auto isStart = [&](const Change& c) {
        // With two levels a permanent move of the raw offset also counts as a start or an end,
        // whatever ICU's savings say.
        return twoLevels ? c.toRaw + c.toDst == hi : (c.fromDst == 0 && c.toDst != 0);
    };
    auto isEnd = [&](const Change& c) {
        return twoLevels ? c.toRaw + c.toDst == lo : (c.fromDst != 0 && c.toDst == 0);
    };
    // These point into changes, which must not grow from here on.
    std::vector<const Change*> starts, ends;
    for (const auto& c : changes) {
        if (isStart(c)) starts.push_back(&c);
        else if (isEnd(c)) ends.push_back(&c);
    }
    const bool dstAtStart = twoLevels ? first == hi && lo != hi : (!changes.empty() && changes.front().fromDst != 0);
    const bool dstAtEnd = twoLevels ? last == hi && lo != hi : (!changes.empty() && changes.back().toDst != 0);

    const Change* begin = nullptr;
    const Change* finish = nullptr;
    bool ok = false;
    if (!dstAtStart && !dstAtEnd) {
        // Of several periods within the year, the earliest start and the latest end are taken, so
        // a gap between them reads as daylight time.
        begin = starts.empty() ? nullptr : starts.front();
        finish = ends.empty() ? nullptr : ends.back();
        ok = begin && finish;
    } else if (dstAtStart && dstAtEnd) {
        // Daylight time covers both ends of the year, so the first end and the last start bound
        // the standard period in between.
        finish = ends.empty() ? nullptr : ends.front();
        begin = starts.empty() ? nullptr : starts.back();
        ok = begin && finish;
    } else if (!dstAtStart) {
        begin = starts.empty() ? nullptr : starts.front();
        ok = begin != nullptr;
    } else {
        finish = ends.empty() ? nullptr : ends.back();
        ok = finish != nullptr;
    }

    Tzi r;
    if (ok) {
        if (twoLevels) {
            // New York has lo = -300 and hi = -240 minutes, giving Bias 300 and DaylightBias -60.
            r.Bias = -Minutes(lo);
            r.DaylightBias = -Minutes(hi - lo);
        } else {
            r.Bias = -Minutes(begin ? begin->toRaw : finish->fromRaw);
            r.DaylightBias = -Minutes(begin ? begin->toDst : finish->fromDst);
        }
        r.DaylightDate = begin ? ToSystemTime(zone, begin->localBefore, true) : NewYear(year);
        r.StandardDate = finish ? ToSystemTime(zone, finish->localBefore, false) : NewYear(year);
        // A change on the year's very first moment leaves no period to describe.
        if (!(r.DaylightDate == r.StandardDate)) return r;
    }
    // No daylight period: the offset in force at the year's end.
    Tzi plain;
    plain.Bias = -Minutes(last);
    return plain;
}

std::string DisplayText(const icu::TimeZone& zone, const std::string& keyName, std::int32_t bias) {
    icu::UnicodeString id;
    zone.getID(id);
    std::string iana = Utf8(id);
    // Bias 210 becomes -210; the sign is printed separately from the absolute value, giving
    // "-03:30".
    int offset = -bias;
    char prefix[48];
    if (keyName == "UTC") return "(UTC) Coordinated Universal Time";
    std::snprintf(prefix, sizeof prefix, "(UTC%c%02d:%02d) ", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                  std::abs(offset) % 60);
    // These zones are named by offset: bias 660 yields "(UTC-11:00) Coordinated Universal
    // Time-11".
    if (iana.rfind("Etc/", 0) == 0) {
        std::string text = std::string(prefix) + "Coordinated Universal Time";
        if (offset != 0) {
            char hours[16];
            std::snprintf(hours, sizeof hours, "%c%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60);
            text += hours;
        }
        return text;
    }
    icu::UnicodeString generic;
    zone.getDisplayName(false, icu::TimeZone::LONG_GENERIC, icu::Locale::getUS(), generic);
    std::string text = std::string(prefix) + Utf8(generic);
    UErrorCode ec = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZoneNames> names(icu::TimeZoneNames::createInstance(icu::Locale::getUS(), ec));
    if (U_SUCCESS(ec) && names) {
        icu::UnicodeString city;
        names->getExemplarLocationName(id, city);
        // Without an exemplar city the text ends after the generic name.
        if (!city.isEmpty()) text += " (" + Utf8(city) + ")";
    }
    return text;
}

}  // namespace tz::detail
