/*
 * Turns dates into the calendar periods that hold them, and periods into sample numbers, counts
 * and labels. IntervalStart and IntervalEnd do the basic mapping; the sample lookups, the N-th
 * interval and the earliest and latest searches build on them. IntervalsBetween instead compares
 * running indices of periods, and both IntervalCount forms add one to its result. The profile
 * supplies the read day, the kind of time stamp and the time span. An end-of-interval stamp at
 * midnight belongs to the day before: counts correct the date through CountedDate, while the
 * sample lookups correct the sample number.
 */
#include "app/model/modInterval.h"

#include <cmath>

#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSeason.h"
#include "app/model/modSeason.h"
#include "platform/oleaut/Collection.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"

namespace modInterval {
namespace {

int32_t ReadDay(const clsLoadshape* ls) { return ls ? ls->ReadDate : 0; }
bool EndStamped(const clsLoadshape* ls) { return ls && ls->MeasurementType() == MeasurementTypeCode::EndOfInterval; }

int RegionalFirstDayOfWeek() { return Locale::Current().firstDayOfWeek; }

// UseSystem (0) and values outside 1 to 7 select the regional first weekday.
int FirstDayOfWeekArg(int32_t fdow) { return fdow >= 1 && fdow <= 7 ? fdow : RegionalFirstDayOfWeek(); }

// The read day as it applies in a month: a read day past the month's end reads
// on its last day, so that billing months neither overlap nor leave days out.
int ReadDayIn(int year, int month, int readDay) {
    // Read day 31 gives 30 in April and 28 or 29 in February. There is no lower bound, so the bill
    // boundaries are asked for only with a read day above 0.
    const int last = oledate::DaysInMonth(year, month);
    return readDay < last ? readDay : last;
}

// Year and month shifted by a number of months.
void AddMonths(int& year, int& month, int months) {
    // Months are counted from January of year 0, which lets a shift cross the year without a
    // special case. January 2005 less one month is 2005 * 12 + 0 - 1 = 24059, and that splits into
    // year 2004 and month 12.
    int m0 = year * 12 + (month - 1) + months;
    // Integer division cuts toward zero, so a negative count needs its own rounding down: -1 gives
    // year -1, month 12.
    year = m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12);
    month = m0 - year * 12 + 1;
}

// The billing month that holds a day, named by the month of its read day:
// a date after the read day of its month belongs to the next month's bill.
// Read day 0: calendar months.
void BillingMonthOf(double date, int readDay, int& year, int& month) {
    const oledate::Parts p = oledate::Split(date);
    year = p.year;
    month = p.month;
    // With read day 15, 15 June is still in the June bill and 16 June opens the July bill. From 16
    // December on, the shift carries into January of the next year.
    if (readDay > 0 && p.day > ReadDayIn(year, month, readDay)) AddMonths(year, month, 1);
}

double BillingMonthStart(int year, int month, int readDay) {
    // The bill opens on the day after the previous month's read day, using the same shortened read
    // day as BillingMonthEnd, so consecutive bills always meet. With read day 31 the March 2005
    // bill follows 28 February and starts on 1 March; with read day 15 the June bill starts on 16
    // May.
    int py = year, pm = month;
    AddMonths(py, pm, -1);
    return oledate::DateSerial(py, pm, ReadDayIn(py, pm, readDay)) + 1;
}

double BillingMonthEnd(int year, int month, int readDay) {
    return oledate::DateSerial(year, month, ReadDayIn(year, month, readDay));
}

// Raises an error when no season holds the date, so season boundaries cannot be asked for without
// seasons. NthIntervalStart tests for a null season itself and returns NoIntervalDate instead.
clsSeasonRef RequireSeason(double date) {
    clsSeasonRef season = modSeason::SeasonOfDate(date);
    if (!season) throw RuntimeError(vberr::ObjectVarNotSet);
    return season;
}

// Whether a date-time, taken to the whole second, lies at midnight; `day` gets its day.
bool AtMidnight(double date, double& day) {
    // The day is rebuilt from the same split parts as the midnight test, so the two answers cannot
    // disagree about a stamp a fraction of a second off. It is set even when the result is false.
    const oledate::Parts p = oledate::Split(date);
    day = oledate::DateSerial(p.year, p.month, p.day);
    return p.hour == 0 && p.minute == 0 && p.second == 0;
}

// The date a boundary count uses: a midnight stamp of an end-of-interval
// profile closes the day before.
double CountedDate(double date, const clsLoadshape* ls) {
    double day = 0;
    // For an end-of-interval profile, 1 June 00:00 becomes 31 May, while 1 June 00:15 stays in
    // June. Without this, a profile ending exactly at a month's end would count one month too
    // many.
    if (EndStamped(ls) && AtMidnight(date, day)) return day - 1;
    return date;
}

long long QuarterIndex(double d) {
    const oledate::Parts p = oledate::Split(d);
    // May 2005 gives 2005 * 4 + 1 = 8021. The index runs on across years: the last quarter of 2005
    // is 8023 and the first of 2006 is 8024.
    return static_cast<long long>(p.year) * 4 + (p.month - 1) / 3;
}

long long BillingIndex(double d, int readDay) {
    int y = 0, m = 0;
    BillingMonthOf(d, readDay, y, m);
    // Counts bills by the month that names them. With read day 15, 20 December 2005 is in the
    // January 2006 bill, index 2006 * 12 + 0 = 24072.
    return static_cast<long long>(y) * 12 + (m - 1);
}

}  // namespace

double IntervalStart(int32_t IntervalType, double Date, const clsLoadshape* Loadshape) {
    switch (IntervalType) {
    case itDay:
        return oledate::DatePart(Date);
    case itWeek:
        // Weekday numbers the days from 1 at the regional first day. With weeks from Sunday a
        // Wednesday is day 4, so the start lies three days back; IntervalEnd goes 7 - 4 = 3 days
        // forward to Saturday.
        return oledate::DatePart(Date) - (oledate::Weekday(Date, RegionalFirstDayOfWeek()) - 1);
    case itBillingMonth:
        if (ReadDay(Loadshape) > 0) {
            int y = 0, m = 0;
            BillingMonthOf(Date, ReadDay(Loadshape), y, m);
            return BillingMonthStart(y, m, ReadDay(Loadshape));
        }
        // Without a read day, billing months are calendar months.
        [[fallthrough]];
    case itMonth: {
        const oledate::Parts p = oledate::Split(Date);
        return oledate::DateSerial(p.year, p.month, 1);
    }
    case itSeason:
        return RequireSeason(Date)->StartDate();
    case itQuarter: {
        const oledate::Parts p = oledate::Split(Date);
        // The division drops the position within the quarter: August gives (7 / 3) * 3 + 1 = 7, so
        // the quarter starts in July.
        return oledate::DateSerial(p.year, ((p.month - 1) / 3) * 3 + 1, 1);
    }
    case itYear:
        return modDate::FirstDayOfYear(oledate::Year(Date));
    case itOverall:
        return Loadshape ? Loadshape->StartTime() : 0;
    case itDateRange:
        return Date;
    default:
        return 0;
    }
}

// For the calendar types the result is the midnight that begins the last day, not the moment the
// interval closes. Code that needs the closing moment has to add a day, as IntervalEndSample does.
double IntervalEnd(int32_t IntervalType, double Date, const clsLoadshape* Loadshape) {
    switch (IntervalType) {
    case itDay:
        return oledate::DatePart(Date);
    case itWeek:
        return oledate::DatePart(Date) + (7 - oledate::Weekday(Date, RegionalFirstDayOfWeek()));
    case itBillingMonth:
        if (ReadDay(Loadshape) > 0) {
            int y = 0, m = 0;
            BillingMonthOf(Date, ReadDay(Loadshape), y, m);
            return BillingMonthEnd(y, m, ReadDay(Loadshape));
        }
        [[fallthrough]];
    case itMonth: {
        const oledate::Parts p = oledate::Split(Date);
        return oledate::DateSerial(p.year, p.month, modDate::DaysInMonth(p.month, p.year));
    }
    case itSeason:
        return RequireSeason(Date)->EndDate();
    case itQuarter: {
        const oledate::Parts p = oledate::Split(Date);
        // August gives (7 / 3) * 3 + 3 = 9, so the quarter ends with the last day of September.
        const int lastMonth = ((p.month - 1) / 3) * 3 + 3;
        return oledate::DateSerial(p.year, lastMonth, modDate::DaysInMonth(lastMonth, p.year));
    }
    case itYear:
        return oledate::DateSerial(oledate::Year(Date), 12, 31);
    case itOverall:
        return Loadshape ? Loadshape->EndTime() : 0;
    case itDateRange:
        return Date;
    default:
        return 0;
    }
}

int32_t IntervalStartSample(int32_t IntervalType, const clsLoadshape& Loadshape, double Date) {
    if (IntervalType == itOverall) return 1;
    // The sample stamped at the interval's first midnight closes the interval before.
    return Loadshape.SampleNum(IntervalStart(IntervalType, Date, &Loadshape), false) +
           (EndStamped(&Loadshape) ? 1 : 0);
}

int32_t IntervalEndSample(int32_t IntervalType, const clsLoadshape& Loadshape, double Date) {
    if (IntervalType == itOverall) return Loadshape.NumPoints(true, true);
    // Looks up the midnight after the last day. If that midnight is sample 25 of a
    // beginning-stamped profile, the sample opens the next day and the interval ends at 24. With
    // end stamps the sample found there closes the interval and is itself the last one.
    return Loadshape.SampleNum(IntervalEnd(IntervalType, Date, &Loadshape) + 1, false) -
           (EndStamped(&Loadshape) ? 0 : 1);
}

double NthIntervalStart(int32_t IntervalType, const clsLoadshape* Loadshape, int32_t N) {
    if (!Loadshape || IntervalType < itDay || IntervalType > itDateRange) return NoIntervalDate;
    // Counted from the interval that holds the first sample: a midnight start
    // of an end-of-interval profile closes the day before.
    const double s = CountedDate(Loadshape->StartTime(), Loadshape);
    switch (IntervalType) {
    // In this and the next four cases the start is moved by N - 1 units and then pulled back to
    // the beginning of the interval it lands in, so N = 1 is the interval of the start itself.
    case itDay: return IntervalStart(IntervalType, modDate::DateAddEx("d", N - 1, s), Loadshape);
    case itWeek: return IntervalStart(IntervalType, modDate::DateAddEx("ww", N - 1, s), Loadshape);
    case itMonth: return IntervalStart(IntervalType, modDate::DateAddEx("m", N - 1, s), Loadshape);
    case itQuarter: return IntervalStart(IntervalType, modDate::DateAddEx("q", N - 1, s), Loadshape);
    case itYear: return IntervalStart(IntervalType, modDate::DateAddEx("yyyy", N - 1, s), Loadshape);
    case itBillingMonth: {
        // Billing months are named by the month in which they end. Counted on
        // from the start's billing month, not from the start moved by months:
        // with a late read day a moved start can land in the same bill again.
        int y = 0, m = 0;
        BillingMonthOf(s, ReadDay(Loadshape), y, m);
        AddMonths(y, m, N - 1);
        // Gives the first of the month that names the bill, not the bill's first day, so that
        // IntervalLabel shows the right month. With read day 15 and a start on 20 May 2005, N = 1
        // gives 1 June 2005 although that bill began on 16 May; N = 8 gives 1 January 2006.
        return oledate::DateSerial(y, m, 1);
    }
    case itSeason: {
        clsSeasonRef season = modSeason::SeasonOfDate(s);
        if (!season) return NoIntervalDate;
        clsSeasonRef nth = modSeason::OffsetSeason(season, N - 1);
        return nth ? nth->StartDate() : NoIntervalDate;
    }
    case itOverall: return Loadshape->StartTime();
    // A date range has no successors, so N plays no part here, nor for the overall interval above.
    default: return Loadshape->StartDate();  // itDateRange
    }
}

std::string IntervalLabel(int32_t IntervalType, const clsLoadshape* Loadshape, int32_t N, bool Short) {
    // Without a profile this is NoIntervalDate, and month, quarter and year labels then read as
    // January 1980, the first quarter of 1980 and 1980.
    const double d = NthIntervalStart(IntervalType, Loadshape, N);
    switch (IntervalType) {
    case itDay:
    case itWeek:
    case itDateRange:
        return modFormatting::FormatDateTimeText(Variant::Date(d), Short ? 2 : 1, 0, "");
    case itMonth:
    case itBillingMonth:
        if (d == 0) return {};
        return modFormatting::FormatAnyText(Variant::Date(d), Short ? "mmm yyyy" : "mmmm yyyy");
    case itSeason: {
        clsSeasonRef season = modSeason::SeasonOfDate(d);
        return season ? season->Name(true, Short) : std::string();
    }
    case itQuarter: {
        static const char* const shortNames[] = {"Q1-", "Q2-", "Q3-", "Q4-"};
        static const char* const longNames[] = {"1st Quarter ", "2nd Quarter ", "3rd Quarter ", "4th Quarter "};
        const oledate::Parts p = oledate::Split(d);
        if ((p.month - 1) % 3 != 0) return {};
        const int q = (p.month - 1) / 3;
        if (!Short) return longNames[q] + std::to_string(p.year);
        // The second remainder keeps the two digits from going negative for a year below zero;
        // 2005 gives 5, padded to "05" on the next line.
        const int yy = ((p.year % 100) + 100) % 100;
        return shortNames[q] + std::string(yy < 10 ? "0" : "") + std::to_string(yy);
    }
    case itYear:
        return std::to_string(oledate::Year(d));
    case itOverall:
        return "Overall";
    default:
        return {};
    }
}

std::string IntervalTypeName(int32_t IntervalType, bool Adjective) {
    switch (IntervalType) {
    case itDay: return Adjective ? "Daily" : "Day";
    case itWeek: return Adjective ? "Weekly" : "Week of";
    case itMonth: return Adjective ? "Monthly" : "Month";
    case itBillingMonth: return Adjective ? "Monthly Billing" : "Billing Month";
    case itSeason: return Adjective ? "Seasonal" : "Season";
    case itQuarter: return Adjective ? "Quarterly" : "Quarter";
    case itYear: return Adjective ? "Yearly" : "Year";
    case itOverall: return "Overall";
    case itDateRange: return "Date Range";
    default: return {};
    }
}

// The result is signed, negative when Date2 lies earlier, and counts boundaries crossed rather
// than time elapsed: from 31 December 23:00 to 1 January 01:00 is one day, one month and one year.
int32_t IntervalsBetween(int32_t IntervalType, double Date1, double Date2, const clsLoadshape* Loadshape1,
                         const clsLoadshape* Loadshape2, int32_t FirstDayOfWeek, int32_t FirstWeekOfYear) {
    (void)FirstWeekOfYear;  // weeks are counted by their first day only
    // Index of Date2's interval minus Date1's, a midnight stamp of an
    // end-of-interval profile counting as part of the day before.
    const double d1 = CountedDate(Date1, Loadshape1);
    const double d2 = CountedDate(Date2, Loadshape2);
    switch (IntervalType) {
    case itDay:
        return static_cast<int32_t>(oledate::DateDiff("d", d1, d2));
    case itWeek:
        return static_cast<int32_t>(oledate::DateDiff("ww", d1, d2, FirstDayOfWeekArg(FirstDayOfWeek)));
    case itMonth:
        return static_cast<int32_t>(oledate::DateDiff("m", d1, d2));
    case itBillingMonth:
        // Each date is placed with the read day of its own profile, so two profiles billed on
        // different days are compared by the names of their bills.
        return static_cast<int32_t>(BillingIndex(d2, ReadDay(Loadshape2)) - BillingIndex(d1, ReadDay(Loadshape1)));
    case itSeason:
        return modSeason::SeasonsBetween(d1, d2);
    case itQuarter:
        return static_cast<int32_t>(QuarterIndex(d2) - QuarterIndex(d1));
    case itYear:
        return static_cast<int32_t>(oledate::DateDiff("yyyy", d1, d2));
    default:
        return 0;
    }
}

int32_t IntervalOffset(int32_t IntervalType, const clsLoadshape& Loadshape1, const clsLoadshape& Loadshape2,
                       int32_t FirstDayOfWeek, int32_t FirstWeekOfYear) {
    return IntervalsBetween(IntervalType, Loadshape1.StartTime(), Loadshape2.StartTime(), &Loadshape1,
                            &Loadshape2, FirstDayOfWeek, FirstWeekOfYear);
}

std::shared_ptr<clsLoadshape> EarliestIntervalProfile(int32_t IntervalType, const Collection& Loadshapes,
                                                      bool UseStart) {
    std::shared_ptr<clsLoadshape> candidate;
    double candidateKey = 0;
    for (const auto& entry : Loadshapes) {
        auto ls = entry.value.As<clsLoadshape>();
        if (!ls) continue;
        const double key = UseStart ? IntervalStart(IntervalType, ls->StartTime(), ls.get())
                                    : IntervalEnd(IntervalType, ls->EndTime(), ls.get());
        // A key of 0 stands for no candidate yet. The strict comparison keeps the first of several
        // profiles with equal keys.
        if (candidateKey == 0 || key < candidateKey) {
            candidate = ls;
            candidateKey = key;
        }
    }
    return candidate;
}

std::shared_ptr<clsLoadshape> LatestIntervalProfile(int32_t IntervalType, const Collection& Loadshapes,
                                                    bool UseEnd) {
    std::shared_ptr<clsLoadshape> candidate;
    double candidateKey = 0;
    for (const auto& entry : Loadshapes) {
        auto ls = entry.value.As<clsLoadshape>();
        if (!ls) continue;
        double t = UseEnd ? ls->EndTime() : ls->StartTime();
        // An end stamp marks the close of a sample, so the time is moved back to where that sample
        // begins. A 15-minute profile ending on 1 June 00:00 is then judged at 31 May 23:45 and
        // counts for May.
        if (EndStamped(ls.get())) t = modDate::DateAddEx("s", -ls->SampleRate(), t);
        const double key = IntervalEnd(IntervalType, t, ls.get());
        if (candidateKey == 0 || key > candidateKey) {
            candidate = ls;
            candidateKey = key;
        }
    }
    return candidate;
}

int32_t IntervalCount(int32_t IntervalType, const Collection& Loadshapes) {
    if (Loadshapes.Count() == 0) return 0;
    // Checked first: finding the earliest season interval needs a season to hold it.
    if (IntervalType == itSeason && modSeason::GetStandardSeasons()->Count() == 0) return 0;
    std::shared_ptr<clsLoadshape> first, last;
    if (Loadshapes.Count() == 1) {
        // A single profile needs no comparison. If the item is not a profile both pointers are
        // null, and the count below is 0.
        first = last = Loadshapes.Item(1).As<clsLoadshape>();
    } else {
        first = EarliestIntervalProfile(IntervalType, Loadshapes, true);
        last = LatestIntervalProfile(IntervalType, Loadshapes, true);
    }
    if (!first || !last) return 0;
    // The difference of the indices leaves out one of the two end intervals, hence the added one:
    // 10 March to 5 May is 2 + 1 = 3 months. For types 7 and 8 the difference is 0 and the count
    // 1.
    return IntervalsBetween(IntervalType, first->StartTime(), last->EndTime(), first.get(), last.get(),
                            UseSystem, UseSystem) +
           1;
}

int32_t IntervalCount(int32_t IntervalType, const clsLoadshape& Loadshape) {
    if (IntervalType == itSeason && modSeason::GetStandardSeasons()->Count() == 0) return 0;
    // An end-of-interval profile running from 1 May 00:15 to 1 June 00:00 counts as one month,
    // because its last stamp is taken as 31 May.
    return IntervalsBetween(IntervalType, Loadshape.StartTime(), Loadshape.EndTime(), &Loadshape, &Loadshape,
                            UseSystem, UseSystem) +
           1;
}

}  // namespace modInterval
