/*
 * Computes holiday dates from numeric codes and builds the day classification on them. BuiltInDate
 * gives the calendar date, HolidayDate applies the weekend shift, and HolidayCodeOfDate searches
 * the codes selected by a bit mask and then the user's list. IsHoliday, DayTypeOfDate and
 * CountDayType all rest on that search. Dates are OLE day numbers held in doubles, and weekdays
 * run from 1 for Sunday to 7 for Saturday. The last two functions load and store the user's list
 * as a text file.
 */
#include "app/core/modHoliday.h"

#include <cmath>

#include "app/core/AppCalendar.h"
#include "app/core/modCalendarFile.h"
#include "app/core/modDate.h"
#include "app/core/modFile.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"

namespace modHoliday {

namespace {

struct Holiday {
    const char* longName;
    const char* shortName;
    bool observed;  // moves off the weekend when observed dates are asked for
};

// Indexed by code - 1, so the order must match the cases of BuiltInDate. Codes are also bit
// positions in HolidayFlag, so moving a row changes what a stored flag means.
const Holiday kHolidays[LastHolidayCode] = {
    {"New Year's Day", "New Year's Day", true},
    {"Martin Luther King, Jr. Birthday, US (Observed)", "MLK's Birthday", false},
    {"Lincoln's Birthday, US", "Lincoln's B'day", true},
    {"Valentine's Day", "Valentine's Day", false},
    {"President's Day, US (Observed)", "President's Day", false},
    {"Family Day, Canada (Alberta)", "Fam. Day (Alb.)", true},
    {"Washington's Birthday, US", "Washington's B'day", true},
    {"Good Friday", "Good Friday", true},
    {"Easter Sunday", "Easter Sunday", false},
    {"Patriot's Day", "Patriot's Day", false},
    {"Victoria Day, Canada", "Vict. Day (Ca.)", false},
    {"Memorial Day, US", "Memorial Day", false},
    {"Flag Day, US", "Flag Day", true},
    {"St. Jean-Baptiste Day, Canada (Quebec)", "SJB Day (Que.)", true},
    {"Canada Day, Canada", "Canada Day", true},
    {"Independence Day, US", "Indep. Day", true},
    {"Labor Day, US & Labour Day, Canada", "Labor Day", false},
    {"Columbus Day, US", "Columbus Day", false},
    {"Thanksgiving Day, Canada", "Thanksgiving (Ca.)", false},
    {"Halloween", "Halloween", false},
    {"Veteran's Day, US", "Veteran's Day", true},
    {"Rememberance Day, Canada (Alberta)", "Rememb. Day (Alb.)", true},
    {"Thanksgiving Day, US", "Thanksgiving", false},
    {"Thanksgiving Friday, US", "Thanksgiving Fri.", false},
    {"Christmas Day", "Christmas Day", true},
    {"Boxing Day, Canada", "Boxing Day", true},
    {"New Year's Eve", "New Year's Eve", false},
};

constexpr int kMonday = 2, kThursday = 5, kFriday = 6;

// The narrowing casts fit the 16-bit parameters of NthWeekdayOfMonth; HolidayDate has already cut
// the year to that range.
double Nth(int year, int month, int n, int weekday) {
    return modDate::NthWeekdayOfMonth(static_cast<int16_t>(year), static_cast<int16_t>(month),
                                      static_cast<int16_t>(n), static_cast<int16_t>(weekday));
}

double BuiltInDate(int32_t code, int year) {
    using oledate::DateSerial;
    using oledate::Weekday;
    switch (code) {
    case 1: return DateSerial(year, 1, 1);
    case 2: return Nth(year, 1, 3, kMonday);
    case 3: return DateSerial(year, 2, 12);
    case 4: return DateSerial(year, 2, 14);
    case 5: return Nth(year, 2, 3, kMonday);
    // Third Monday of February, worked out from the weekday of the 1st. If the 1st is a Sunday
    // (1), (9 - 1) % 7 = 1 gives the 16th; if it is a Monday (2), the remainder is 0 and gives the
    // 15th, the earliest possible.
    case 6: return DateSerial(year, 2, 15 + (9 - Weekday(DateSerial(year, 2, 1))) % 7);
    case 7: return DateSerial(year, 2, 22);
    case 8: return EasterSunday(static_cast<int16_t>(year)) - 2;
    case 9: return EasterSunday(static_cast<int16_t>(year));
    case 10: return Nth(year, 4, 3, kMonday);
    // The Monday on or before May 24. If the 24th is a Monday (2), (2 + 5) % 7 = 0 keeps it; if it
    // is a Sunday (1), the remainder 6 goes back to the 18th.
    case 11: return DateSerial(year, 5, 24 - (Weekday(DateSerial(year, 5, 24)) + 5) % 7);
    case 12: return Nth(year, 5, 5, kMonday);
    case 13: return DateSerial(year, 6, 14);
    case 14: return DateSerial(year, 6, 24);
    case 15: return DateSerial(year, 7, 1);
    case 16: return DateSerial(year, 7, 4);
    case 17: return Nth(year, 9, 1, kMonday);
    case 18:
    case 19: return Nth(year, 10, 2, kMonday);
    case 20: return DateSerial(year, 10, 31);
    case 21:
    case 22: return DateSerial(year, 11, 11);
    case 23: return Nth(year, 11, 4, kThursday);
    case 24: return Nth(year, 11, 4, kFriday);
    case 25: return DateSerial(year, 12, 25);
    case 26: return DateSerial(year, 12, 26);
    case 27: return DateSerial(year, 12, 31);
    default: return 0;
    }
}

bool Known(int32_t code) { return code >= FirstHolidayCode && code <= LastHolidayCode; }

}  // namespace

std::string HolidayName(int32_t HolidayCode, bool Abbreviate) {
    if (HolidayCode == UserHolidayCode) return Abbreviate ? "User Holiday" : "User Defined Holiday";
    if (!Known(HolidayCode)) return {};
    const Holiday& h = kHolidays[HolidayCode - 1];
    return Abbreviate ? h.shortName : h.longName;
}

double HolidayDate(int32_t HolidayCode, int32_t Year, bool UseObserved) {
    const int year = static_cast<int16_t>(Year);
    double date = BuiltInDate(HolidayCode, year);
    // An unknown code's 0 is a Saturday and moves like an observed holiday would.
    if (UseObserved && (!Known(HolidayCode) || kHolidays[HolidayCode - 1].observed)) {
        // Saturday goes back to Friday and Sunday forward to Monday: July 4, 2026 is a Saturday
        // and is observed on July 3. The result can therefore lie in the neighbouring month or
        // year.
        int w = oledate::Weekday(date);
        if (w == 7) date -= 1;
        else if (w == 1) date += 1;
    }
    return date;
}

// Integer arithmetic for the Gregorian Easter; the truncating divisions are part of the method and
// must not be rearranged. For 2024: c = 20, g = 10, k = 0, i = 214 % 30 = 4, j = 2521 % 7 = 1 and
// l = 3, which gives March 31.
double EasterSunday(int16_t Year) {
    const int y = Year;
    const int c = y / 100;
    const int g = y % 19;
    const int k = (c - 17) / 25;
    int i = (c - c / 4 - (c - k) / 3 + 19 * g + 15) % 30;
    // Remainders of negative years can make i -1; no date comes of those.
    if (i + 1 == 0) throw RuntimeError(vberr::InvalidCall);
    // Only i of 28 or 29 is changed, since i / 28 is 0 below that. 29 becomes 28; 28 stays when g
    // is at most 10 and becomes 27 otherwise. The division by i + 1 is why -1 is rejected above.
    i = i - (i / 28) * (1 - (i / 28) * (29 / (i + 1)) * ((21 - g) / 11));
    // i is the full moon in days after March 21 and j its distance from the Sunday on or before
    // it, so l counts from March 21 to that Sunday. Easter is the Sunday after, hence the + 28 (21
    // + 7) in day.
    const int j = (y + y / 4 + i + 2 - c + c / 4) % 7;
    const int l = i - j;
    // l of 4 or more reaches April: l = 3 is March 31, and l = 4 gives month 4 and day 32 - 31 =
    // 1.
    const int month = 3 + (l + 40) / 44;
    const int day = l + 28 - 31 * (month / 4);
    return oledate::DateSerial(y, month, day);
}

// Returns the first match: built-in holidays in code order, then the user's list. When two
// selected holidays fall on one date, the lower code wins, and a user entry on a built-in
// holiday's date is reported under the built-in code.
int32_t HolidayCodeOfDate(double Date, int32_t HolidayFlag, const Collection* UserHolidays, bool UseObserved) {
    const double day = oledate::DatePart(Date);
    if (HolidayFlag != 0) {
        const int year = oledate::Year(day);
        for (int32_t code = FirstHolidayCode; code <= LastHolidayCode; ++code) {
            // Bit code - 1 selects a code, so flag 1 means New Year's Day alone and flag 16 means
            // code 5. The flag is made unsigned to keep the bit test clear of the sign.
            if ((static_cast<uint32_t>(HolidayFlag) & (1u << (code - 1))) == 0) continue;
            if (HolidayDate(code, year, UseObserved) == day) return code;
        }
    }
    if (UserHolidays) {
        for (const auto& entry : *UserHolidays) {
            if (oledate::DatePart(CDate(entry.value)) == day) return UserHolidayCode;
        }
    }
    return 0;
}

bool IsHoliday(double Date, int32_t HolidayFlag, const Collection* UserHolidays, bool UseObserved) {
    return HolidayCodeOfDate(Date, HolidayFlag, UserHolidays, UseObserved) != 0;
}

int32_t DayTypeOfDate(double Date, int32_t HolidayDayType, int32_t HolidayFlag, const Collection* UserHolidays,
                      bool UseObserved) {
    // A HolidayDayType of 0 switches the holiday test off and skips the search altogether.
    if (HolidayDayType != 0 && IsHoliday(Date, HolidayFlag, UserHolidays, UseObserved)) return HolidayDayType;
    return oledate::Weekday(Date);
}

std::string DayTypeName(int32_t DayType, bool Abbreviate) {
    if (DayType >= 1 && DayType <= 7) {
        const Locale& loc = Locale::Current();
        const auto& names = Abbreviate ? loc.dayAbbrevs : loc.dayNames;
        // The Locale's lists must start with Sunday to fit DayType - 1. A list that is too short
        // gives an empty name instead of a read past its end.
        return static_cast<size_t>(DayType) <= names.size() ? names[DayType - 1] : std::string();
    }
    switch (DayType) {
    case dtAllDays: return "Day";
    case dtWeekday: return Abbreviate ? "Wkday" : "Weekday";
    case dtWeekend: return Abbreviate ? "Wkend" : "Weekend";
    case dtHoliday: return Abbreviate ? "Hol" : "Holiday";
    case dtPeakDay: return Abbreviate ? "Pk Day" : "Peak Day";
    case dtSpecificDay: return Abbreviate ? "Sp. Day" : "Specific Day";
    default: return {};
    }
}

// Walks the range day by day and classifies each one, so the cost grows with the range times the
// holidays selected. A start after the end gives 0, and so do peak and specific days, which cannot
// be told from a date.
int32_t CountDayType(int32_t DayType, double StartDate, double EndDate, int32_t HolidayDayType, int32_t HolidayFlag,
                     const Collection* UserHolidays, bool UseObserved) {
    if (DayType < dtAllDays || DayType > dtHoliday) return 0;
    int32_t count = 0;
    for (double d = StartDate; d <= EndDate; d = modDate::DateAddEx("d", 1, d)) {
        switch (DayType) {
        case dtAllDays: ++count; break;
        case dtHoliday:
            // Asks IsHoliday directly, so holidays are counted even when HolidayDayType is 0.
            if (IsHoliday(d, HolidayFlag, UserHolidays, UseObserved)) ++count;
            break;
        default: {
            // Holidays count under their substitute type: with HolidayDayType 1, a holiday on a
            // Wednesday is taken as a Sunday and adds to the weekend, not to the weekdays.
            const int32_t t = DayTypeOfDate(d, HolidayDayType, HolidayFlag, UserHolidays, UseObserved);
            if (DayType == dtWeekday ? (t != 1 && t != 7)
                : DayType == dtWeekend ? (t == 1 || t == 7)
                : t == DayType)
                ++count;
        }
        }
    }
    return count;
}

// The returned collection is never null, though it may be empty. An error raised by CDate is not
// caught in the callback; it passes up into ReadLines.
CollectionRef ReadHolidayFile(std::string& Path) {
    auto holidays = std::make_shared<Collection>();
    modCalendarFile::ReadLines(Path, "holiday", "Open Holiday File", [&](const std::vector<std::string>& fields) {
        // Lines with a comma are not holiday lines. Day 0 (1899-12-30) is how
        // a holiday without a date was written for a while: no holiday either.
        if (fields.size() != 1) return true;
        const double date = CDate(Variant(fields[0]));
        if (date != 0) holidays->Add(Variant::Date(date));
        return true;
    });
    return holidays;
}

bool WriteHolidayFile(const Collection& Holidays, const std::string& Path) {
    // Asked before anything is written, so a refusal leaves the file as it was.
    if (!calendarfiles::MayReplace("holiday", Path)) return false;
    const bool written = modFile::ReplaceFileAtomically(Path, [&](int fn) {
        for (const auto& entry : Holidays) {
            // A holiday without a date is an empty line, as older files wrote
            // it: 1899-12-30 would read back as a holiday.
            const bool dated = !entry.value.IsEmpty() && !entry.value.IsNull();
            if (!modFile::PutText(fn, dated ? oledate::IsoDate(CDate(entry.value)) : std::string(), "\r\n"))
                return false;
        }
        return true;
    });
    // Reported only after a successful replacement; after a failure the file's recorded state must
    // stay as it is.
    if (written) calendarfiles::Written(Path);
    return written;
}

}  // namespace modHoliday
