/*
 * Lays a profile's samples on the clock slots of a day and merges days into typical ones.
 * GetDayValues reads a single day, and CombineDays calls it for each listed date and merges the
 * results slot by slot. DayTypeProfiles instead walks the whole series once, adding each sample to
 * the rows its day belongs to, and DayTypeProfile hands out one of those rows. Both walks keep a
 * sample position and a clock slot side by side, and the slot jumps at the daylight saving
 * changes. Grouping by hour comes last, on the finished slots.
 */
#include "app/model/modDayProfiles.h"

#include <algorithm>

#include "app/core/clsTimeZone.h"
#include "app/core/modCurtailment.h"
#include "app/core/modDate.h"
#include "app/core/modHoliday.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modInterval.h"
#include "app/model/modNumeric.h"
#include "app/model/modStatistics.h"
#include "platform/oleaut/Collection.h"
#include "platform/oleaut/OleDate.h"

namespace modDayProfiles {
namespace {

// A rate of 900 gives 96 slots and 3600 gives 24. A rate of zero or less gives 0, which callers
// treat as no slots.
int32_t SlotsPerDay(const clsLoadshape& ls) { return ls.SampleRate() > 0 ? 86400 / ls.SampleRate() : 0; }

using DstPoints = clsLoadshape::DSTPoints;
DstPoints PointsOfYear(const clsLoadshape& ls, int32_t year) { return ls.DSTPointsOfYear(year); }

// Positions count from 1. Those outside the data read as missing, so a walk may begin before the
// first sample.
inline double SampleOf(const std::vector<double>& v, long i) {
    return i >= 1 && i <= static_cast<long>(v.size()) ? v[static_cast<size_t>(i - 1)] : MISSING_VALUE;
}

// Slots per hour: 4 for 96 slots, 1 for 24.
int32_t HourFactor(int32_t n) { return n / 24; }

// The sample after the end point is the first whose interval begins on the
// standard clock when stamps mark the ends of intervals (the end point's own
// interval is the last daylight one); with beginning stamps it is the end point.
int32_t EndLag(const clsLoadshape& ls) { return ls.MeasurementType() == MeasurementTypeCode::EndOfInterval ? 1 : 0; }

}  // namespace

std::vector<double> GetDayValues(const clsLoadshape& Loadshape, double Date, int32_t GroupType) {
    const int32_t n = SlotsPerDay(Loadshape);
    std::vector<double> sum(static_cast<size_t>(n), 0.0), count(static_cast<size_t>(n), 0.0);
    // With Date 0 nothing is counted, so the averaging below turns every slot into a missing
    // value.
    if (Date != 0 && n > 0) {
        long i = modInterval::IntervalStartSample(modInterval::itDay, Loadshape, Date);
        const DstPoints dst = PointsOfYear(Loadshape, oledate::Year(Date));
        const long backAt = dst.end + EndLag(Loadshape);
        // k follows clock time: the skipped hour leaves its slots empty, the
        // repeated hour falls twice on the same slots.
        for (long k = 1; k <= n; ++i, ++k) {
            if (dst.shift != 0) {
                if (i == dst.start) k += dst.shift;
                else if (i == backAt) k -= dst.shift;
            }
            // A change at the edge of the day can carry a sample off the day's slots: skip it.
            if (k < 1 || k > n) continue;
            const double x = Loadshape.Data(static_cast<int32_t>(i), DemandFlag::Demand, false);
            if (IsMissing(x)) continue;
            // Both samples of a repeated hour land here, so 40 and 60 in one slot come out as 50.
            // On a day of 24 slots with a shift of 1, the loop reads 23 samples at the change
            // forward and 25 at the change back.
            sum[static_cast<size_t>(k - 1)] += x;
            count[static_cast<size_t>(k - 1)] += 1;
        }
    }
    for (size_t k = 0; k < sum.size(); ++k) sum[k] = count[k] > 0 ? sum[k] / count[k] : MISSING_VALUE;
    return modNumeric::AggregateArray(sum, HourFactor(n), GroupType);
}

std::vector<double> CombineDays(const clsLoadshape& Loadshape, const Collection& Dates, int32_t Method,
                                int32_t AverageDayMethod, int32_t GroupType) {
    const int32_t n = SlotsPerDay(Loadshape);
    const size_t slots = static_cast<size_t>(n);
    // The start values for minimum and maximum lie at the far ends, so the first real sample
    // replaces them. A slot without samples keeps its start value under these two methods.
    const double start = Method == dmMinimum ? MISSING_VALUE : Method == dmMaximum ? NEG_MISSING_VALUE : 0.0;
    std::vector<double> result(slots, start), count(slots, 0.0), sortSum(slots, 0.0), sortCount(slots, 0.0);
    // Both averages built on sorted days need the sums by rank. The indexed one also needs the
    // plain average by slot, for its ranking.
    const bool sorted = Method == dmSortedAverage || (Method == dmAverage && AverageDayMethod == LoadDurationIndexed);

    for (const auto& entry : Dates) {
        // Days are fetched ungrouped (0), because ranking and combining work on full slots. The
        // caller's GroupType is applied once, to the combined day.
        std::vector<double> v = GetDayValues(Loadshape, CDate(entry.value), 0);
        for (size_t k = 0; k < slots; ++k) {
            if (IsMissing(v[k])) continue;
            switch (Method) {
            case dmAverage:
                result[k] += v[k];
                count[k] += 1;
                break;
            case dmMinimum:
                if (v[k] < result[k]) result[k] = v[k];
                break;
            case dmMaximum:
                if (v[k] > result[k]) result[k] = v[k];
                break;
            default:
                break;
            }
        }
        if (sorted) {
            // Sorting overwrites this day's values, so it has to follow the loop that uses them by
            // clock slot. From here on an index is a rank, not a time.
            modStatistics::SortDouble(v);
            for (size_t r = 0; r < slots; ++r) {
                if (IsMissing(v[r])) continue;
                sortSum[r] += v[r];
                sortCount[r] += 1;
            }
        }
    }

    if (Method == dmSortedAverage) {
        for (size_t r = 0; r < slots; ++r) result[r] = sortCount[r] > 0 ? sortSum[r] / sortCount[r] : MISSING_VALUE;
    } else if (Method == dmAverage) {
        for (size_t k = 0; k < slots; ++k) result[k] = count[k] > 0 ? result[k] / count[k] : MISSING_VALUE;
        if (AverageDayMethod == LoadDurationIndexed) {
            // The average day's ranking of slots, with the values of the average sorted day.
            std::vector<double> ranked = result;
            // Element r of order is the slot, counted from 1, that holds rank r of the average
            // day. Days (10, 30) and (50, 40) average to (30, 35), and their sorted days average
            // to 25 and 40. Slot 1 is the lower of the two in the average day, so it gets 25 and
            // slot 2 gets 40. The ranks of SortDouble and SortWithIndex must run in the same
            // direction for this to hold.
            const std::vector<int32_t> order = modStatistics::SortWithIndex(ranked);
            for (size_t r = 0; r < slots; ++r)
                result[static_cast<size_t>(order[r] - 1)] =
                    sortCount[r] > 0 ? sortSum[r] / sortCount[r] : MISSING_VALUE;
        }
    }
    return modNumeric::AggregateArray(result, HourFactor(n), GroupType);
}

Array2D<double> DayTypeProfiles(const clsLoadshape& Loadshape, int32_t Method, int32_t AverageDayMethod,
                                int32_t GroupType, int32_t HolidayDayType, int32_t HolidayFlag,
                                const Collection* UserHolidays, bool IncludeCurtailments,
                                const Collection* Curtailments) {
    const int32_t n = SlotsPerDay(Loadshape);
    // Without slots there is no table to build, and the result is an empty array.
    if (n <= 0) return {};
    const double start = Method == dmMinimum ? MISSING_VALUE : Method == dmMaximum ? NEG_MISSING_VALUE : 0.0;
    Array2D<double> result(0, LastDayTypeRow, 1, n, start), count(0, LastDayTypeRow, 1, n, 0.0),
        sortSum(0, LastDayTypeRow, 1, n, 0.0), sortCount(0, LastDayTypeRow, 1, n, 0.0);
    // Holds the current day's samples by slot until the day is complete and can be sorted.
    std::vector<double> day(static_cast<size_t>(n), MISSING_VALUE);
    const bool sorted = Method == dmSortedAverage || (Method == dmAverage && AverageDayMethod == LoadDurationIndexed);

    std::vector<double> values;
    Loadshape.CopyYVectorOut(values, DemandFlag::Demand, false);
    const long total = Loadshape.NumPoints(true, true);

    // The date, its type, its curtailment flag, the sample position i and the slot k describe one
    // moment together. Each later change of day must renew the first three before another sample
    // is taken.
    double d = oledate::DatePart(Loadshape.StartDate());
    int32_t type = modHoliday::DayTypeOfDate(d, HolidayDayType, HolidayFlag, UserHolidays, false);
    bool curtailed = modCurtailment::IsCurtailmentDay(d, Curtailments);
    long i = modInterval::IntervalStartSample(modInterval::itDay, Loadshape, d);
    long k = 1;

    int32_t year = oledate::Year(Loadshape.StartTime());
    DstPoints dst = PointsOfYear(Loadshape, year);
    const int32_t endLag = EndLag(Loadshape);
    if (dst.shift != 0) {
        // A profile that starts after its first year's change back takes the next
        // year's points (a change at the first sample is already in its slot).
        const int32_t lastYear = oledate::Year(Loadshape.EndTime());
        while (dst.end + endLag <= i && year <= lastYear) dst = PointsOfYear(Loadshape, ++year);
    }

    // The table rows a day's samples go to (its own type's, every day's, and the
    // weekday or weekend row), found once a day: slot k of a row is at k - 1
    // from its start, and k is within the row wherever a sample is taken.
    const size_t width = static_cast<size_t>(n);
    // Three parallel arrays, of which the first "used" entries are valid. The pointers lead into
    // the storage of result and count, so neither may be resized or reassigned while the walk
    // runs.
    int32_t dayRows[3];
    double* cellRows[3];
    double* countRows[3];
    int used = 0;
    auto aimAt = [&](int32_t t) {
        used = 0;
        // Type 1 goes to rows 1, 0 and 9, type 4 to rows 4, 0 and 8. A holiday of type 10 goes to
        // rows 10, 0 and 8, so it counts among the weekdays whatever its date.
        for (int32_t row : {t, 0, (t == 1 || t == 7) ? 9 : 8}) {
            // A type outside the table still counts in the general rows.
            if (row < 0 || row > LastDayTypeRow) continue;
            dayRows[used] = row;
            cellRows[used] = result.Data().data() + static_cast<size_t>(row) * width;
            countRows[used] = count.Data().data() + static_cast<size_t>(row) * width;
            ++used;
        }
    };
    aimAt(type);

    while (i <= total) {
        const double x = SampleOf(values, i);
        // A change at the edge of a day can carry a sample off the day's slots: skip it.
        if (k >= 1 && k <= n && !IsMissing(x) && (IncludeCurtailments || !curtailed)) {
            const size_t slot = static_cast<size_t>(k - 1);
            for (int r = 0; r < used; ++r) {
                double& cell = cellRows[r][slot];
                switch (Method) {
                case dmAverage:
                    cell += x;
                    countRows[r][slot] += 1;
                    break;
                case dmMinimum:
                    if (x < cell) cell = x;
                    break;
                case dmMaximum:
                    if (x > cell) cell = x;
                    break;
                default:
                    break;
                }
            }
            // The ranking needs one value per slot, so a repeated hour with 40 and 60 enters it as
            // 50, while the clock slots above take both samples.
            if (sorted) {
                double& slot = day[static_cast<size_t>(k - 1)];
                // The two samples of a repeated clock hour share a slot.
                slot = (slot == 0 || IsMissing(slot)) ? x : (slot + x) / 2;
            }
        }

        ++i;
        ++k;
        // The slot is corrected after the step to the next sample and before the test for a new
        // day. With 24 slots, a change back by 1 that meets k = 25 returns it to 24, and the old
        // day goes on.
        if (dst.shift != 0) {
            if (i == dst.start) {
                k += dst.shift;
            } else if (i == dst.end + endLag) {
                k -= dst.shift;
                // Once the clock has gone back, this year's points are used up and the next year's
                // take over.
                dst = PointsOfYear(Loadshape, ++year);
            }
        }
        if (k > n) {
            // A new day begins.
            if (sorted) {
                // The finished day is booked while dayRows still names its rows. The call to aimAt
                // below moves them to the next day.
                modStatistics::SortDouble(day);
                for (int u = 0; u < used; ++u) {
                    const int32_t row = dayRows[u];
                    for (long r = 1; r <= n; ++r) {
                        const double v = day[static_cast<size_t>(r - 1)];
                        if (IsMissing(v)) continue;
                        sortSum(row, r) += v;
                        sortCount(row, r) += 1;
                    }
                }
                // Clears the buffer, or slots missing in the next day would keep the old day's
                // values.
                std::fill(day.begin(), day.end(), MISSING_VALUE);
            }
            // Subtracting keeps any overshoot: a change forward at midnight can bring k to 26 of
            // 24, and the new day then begins at slot 2.
            k -= n;
            d = modDate::DateAddEx("d", 1, d);
            type = modHoliday::DayTypeOfDate(d, HolidayDayType, HolidayFlag, UserHolidays, false);
            curtailed = modCurtailment::IsCurtailmentDay(d, Curtailments);
            aimAt(type);
        }
    }

    // Turns sums into averages, with missing values where nothing was counted. Minimum and maximum
    // rows are already final.
    for (long t = 0; t <= LastDayTypeRow; ++t)
        for (long s = 1; s <= n; ++s) {
            if (Method == dmSortedAverage)
                result(t, s) = sortCount(t, s) > 0 ? sortSum(t, s) / sortCount(t, s) : MISSING_VALUE;
            else if (Method == dmAverage)
                result(t, s) = count(t, s) > 0 ? result(t, s) / count(t, s) : MISSING_VALUE;
        }
    if (Method == dmAverage && AverageDayMethod == LoadDurationIndexed) {
        Array2D<double> ranked = result;
        // Each row is ranked on its own: order(t, r) is the slot of row t that holds rank r. The
        // copy is sorted so that result can be overwritten in place.
        const Array2D<int32_t> order = modStatistics::SortWithIndex(ranked);
        for (long t = 0; t <= LastDayTypeRow; ++t)
            for (long r = 1; r <= n; ++r)
                result(t, order(t, r)) = sortCount(t, r) > 0 ? sortSum(t, r) / sortCount(t, r) : MISSING_VALUE;
    }
    return modNumeric::AggregateArray(result, HourFactor(n), GroupType, 2);
}

std::vector<double> DayTypeProfile(const clsLoadshape& Loadshape, int32_t DayType, int32_t Method,
                                   int32_t AverageDayMethod, int32_t GroupType, int32_t HolidayDayType,
                                   int32_t HolidayFlag, const Collection* UserHolidays, bool IncludeCurtailments,
                                   const Collection* Curtailments) {
    // These two types need no table. The holiday, curtailment and method arguments have no effect
    // on them.
    if (DayType == modHoliday::dtPeakDay || DayType == modHoliday::dtSpecificDay)
        return GetDayValues(Loadshape, Loadshape.PeakTime(), GroupType);
    // The whole table is computed for a single row, so a caller that needs several day types does
    // better to call DayTypeProfiles once.
    const Array2D<double> table = DayTypeProfiles(Loadshape, Method, AverageDayMethod, GroupType, HolidayDayType,
                                                  HolidayFlag, UserHolidays, IncludeCurtailments, Curtailments);
    return modArray::ExtractDoubleVector(table, DayType, 1).data;
}

}  // namespace modDayProfiles
