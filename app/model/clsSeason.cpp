/*
 * Keeps a season's dates and time-of-use map, and sums a load profile over them into peak, energy,
 * energy fraction and load factor. Standard seasons hold their dates in one reference year and the
 * getters move them into year_, while a date block keeps its dates as given. Calculate first
 * settles year_, then turns the dates into a range of samples, sorts those into periods through
 * map_ and derives the ratios last. The result getters read what the last Calculate left, so run
 * it again after changing the dates or the map.
 */
#include "app/model/clsSeason.h"

#include <algorithm>

#include "app/core/AppCalendar.h"
#include "app/core/modDate.h"
#include "app/core/modHoliday.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modInterval.h"
#include "app/model/modNumeric.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"

namespace {

// One shared year lets SpansNewYear compare the dates directly: 1 November to 29 February is
// stored with the start after the end.
constexpr int kReferenceYear = 1980;  // standard seasons store month and day in this (leap) year

// Month and day of a stored date in another year. In a common year a start on
// 29 February begins on 1 March, the day after a season that ends on the 28th,
// and an end on 29 February (the end of February) is the 28th.
double InYear(double stored, int year, bool end) {
    const oledate::Parts p = oledate::Split(stored);
    if (p.month == 2 && p.day == 29 && oledate::DaysInMonth(year, 2) == 28)
        return end ? oledate::DateSerial(year, 2, 28) : oledate::DateSerial(year, 3, 1);
    return oledate::DateSerial(year, p.month, p.day);
}

}  // namespace

double clsSeason::StartDate() const {
    if (!IsStandard() || year_ == 0) return start_;
    return InYear(start_, year_, false);
}

void clsSeason::StartDate(double value) {
    if (!IsStandard()) {
        start_ = oledate::DatePart(value);
        return;
    }
    const oledate::Parts p = oledate::Split(value);
    start_ = oledate::DateSerial(kReferenceYear, p.month, p.day);
}

// For a season stored as 1 November to 29 February with year_ 2005, the start reads 1 November
// 2005 and the end 28 February 2006.
double clsSeason::EndDate() const {
    if (!IsStandard() || year_ == 0) return end_;
    return InYear(end_, year_ + (SpansNewYear() ? 1 : 0), true);
}

void clsSeason::EndDate(double value) {
    if (!IsStandard()) {
        end_ = oledate::DatePart(value);
        return;
    }
    const oledate::Parts p = oledate::Split(value);
    // An end on 28 or 29 February means the end of February in every year.
    const int day = (p.month == 2 && p.day >= 28) ? 29 : p.day;
    end_ = oledate::DateSerial(kReferenceYear, p.month, day);
}

void clsSeason::EndBefore(double NextStart) {
    const oledate::Parts p = oledate::Split(NextStart);
    // Before a start on 29 February the end stays the 28th, in leap years too.
    if (IsStandard() && p.month == 2 && p.day == 29)
        end_ = oledate::DateSerial(kReferenceYear, 2, 28);
    else
        EndDate(oledate::DatePart(NextStart) - 1);
}

std::string clsSeason::Name(bool IncludeYear, bool Abbreviated) const {
    // First three characters (not bytes) of the name.
    auto abbreviation = [this] {
        // A lead byte is counted and its UTF-8 continuation bytes are passed over, so the cut
        // can't split a character: "Été" takes all five bytes.
        size_t i = 0;
        for (int count = 0; i < name_.size() && count < 3; ++count) {
            ++i;
            while (i < name_.size() && (static_cast<unsigned char>(name_[i]) & 0xC0) == 0x80) ++i;
        }
        return name_.substr(0, i);
    };
    if (IncludeYear && IsStandard() && year_ != 0) {
        if (Abbreviated) {
            // The second remainder keeps a negative year within 0..99: -5 gives 95.
            const int twoDigits = ((year_ % 100) + 100) % 100;
            return abbreviation() + "-" + (twoDigits < 10 ? "0" : "") + std::to_string(twoDigits);
        }
        return name_ + " " + std::to_string(year_);
    }
    return Abbreviated ? abbreviation() : name_;
}

// Set the type before the dates: the date setters store by the current type, and changing it
// doesn't convert dates already held.
void clsSeason::SeasonType(int32_t value) { seasonType_ = modNumeric::ClampLong(value, 0, DateBlock); }

int32_t clsSeason::TOUPeriod(int32_t Hour, int32_t DayType) const {
    return map_[static_cast<size_t>(modNumeric::ClampLong(Hour, 0, 23))]
               [static_cast<size_t>(modNumeric::ClampLong(DayType, 0, 1))];
}

void clsSeason::TOUPeriod(int32_t Hour, int32_t DayType, int32_t value) {
    map_[static_cast<size_t>(modNumeric::ClampLong(Hour, 0, 23))]
        [static_cast<size_t>(modNumeric::ClampLong(DayType, 0, 1))] = value;
}

double clsSeason::Demand(int32_t p) const {
    // WholeSeason is tested before the clamp, which would otherwise turn 4 into period 3.
    return p == WholeSeason ? seasonPeak_ : peak_[static_cast<size_t>(modNumeric::ClampLong(p, 0, 3))];
}

double clsSeason::Energy(int32_t p) const {
    return p == WholeSeason ? seasonEnergy_ : energy_[static_cast<size_t>(modNumeric::ClampLong(p, 0, 3))];
}

double clsSeason::EnergyFraction(int32_t p) const {
    return p == WholeSeason ? 1.0 : fraction_[static_cast<size_t>(modNumeric::ClampLong(p, 0, 3))];
}

double clsSeason::LoadFactor(int32_t p) const {
    return p == WholeSeason ? seasonLoadFactor_
                            : loadFactor_[static_cast<size_t>(modNumeric::ClampLong(p, 0, 3))];
}

void clsSeason::Calculate(clsLoadshape& Loadshape) {
    peak_.fill(0);
    energy_.fill(0);
    fraction_.fill(0);
    loadFactor_.fill(0);
    seasonPeak_ = seasonEnergy_ = seasonLoadFactor_ = 0;
    std::array<double, PeriodCount> demandSum{};
    std::array<long, PeriodCount> count{};
    double totalDemand = 0;

    const long n = Loadshape.NumPoints(true, true);

    if (IsStandard() && year_ == 0) {
        const double profileStart = Loadshape.StartDate();
        // With a season from 1 November to 29 February, a profile starting 10 January 2005 gives
        // 2004, because it starts before the end on 28 February 2005. The result stays in year_,
        // so a later Calculate uses it again.
        int year = oledate::Year(profileStart);
        // A season over the new year whose end the profile starts before began the year before.
        if (SpansNewYear() && profileStart < InYear(end_, year, true)) --year;
        year_ = static_cast<int16_t>(year);
    }

    const AppCalendar& calendar = appCalendar();
    const Collection* holidays = calendar.Holidays.get();
    const bool endStamped = Loadshape.MeasurementType() == 1;

    // Needs year_ settled above, or a standard season would be looked up in 1980.
    long first = modInterval::IntervalStartSample(modInterval::itDay, Loadshape, StartDate());
    long last = modInterval::IntervalEndSample(modInterval::itDay, Loadshape, EndDate());
    first = std::max(first, 1L);
    last = std::min(last, n);
    if (first < n) {
        int column = 0;
        for (long i = first; i <= last; ++i) {
            // t is the beginning of the sample's interval.
            const double t = Loadshape.SampleTime(endStamped ? i - 1 : i);
            const oledate::Parts tp = oledate::Split(t);
            // The day type is found at the first sample and in the hour after midnight, then kept
            // for the samples that follow.
            if (tp.hour == 0 || i == first) {
                column = (modDate::IsWeekend(t) || modHoliday::IsHoliday(t, calendar.HolidayFlag, holidays,
                                                                          calendar.UseObservedHolidays))
                             ? 1
                             : 0;
            }
            const int32_t p = map_[static_cast<size_t>(tp.hour)][static_cast<size_t>(column)];
            // TOUPeriod stores values unchecked, so this test must come before p indexes the
            // four-element arrays.
            if (p < 0 || p >= PeriodCount) throw RuntimeError(vberr::SubscriptRange);
            const double e = Loadshape.Data(i, 0, false);
            const double d = Loadshape.Data(i, -1, false);
            // A sample lacking either value is left out of both, so energy, demand and count cover
            // the same samples.
            if (IsMissing(e) || IsMissing(d)) continue;
            const size_t pi = static_cast<size_t>(p);
            totalDemand += d;
            demandSum[pi] += d;
            ++count[pi];
            energy_[pi] += e;
            if (d > peak_[pi]) peak_[pi] = d;
        }
    }

    long totalCount = 0;
    for (size_t p = 0; p < PeriodCount; ++p) {
        seasonEnergy_ += energy_[p];
        seasonPeak_ = std::max(seasonPeak_, peak_[p]);
        totalCount += count[p];
    }
    // Mean demand over peak: demands of 2, 4 and 6 give 4 / 6, about 0.67. With no samples or a
    // zero peak it stays 0.
    if (totalCount != 0 && seasonPeak_ != 0) seasonLoadFactor_ = totalDemand / totalCount / seasonPeak_;
    for (size_t p = 0; p < PeriodCount; ++p) {
        // Needs the full seasonEnergy_, hence a second loop: 30 of 120 gives 0.25.
        if (seasonEnergy_ != 0) fraction_[p] = energy_[p] / seasonEnergy_;
        if (count[p] != 0 && peak_[p] != 0) loadFactor_[p] = demandSum[p] / count[p] / peak_[p];
    }
}
