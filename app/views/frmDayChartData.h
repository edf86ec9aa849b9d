#pragma once
// The numbers behind the day and week shape views (calendar, day profiles,
// day overlay, week): one day or one average day of a profile as a chart
// series, its statistics, the days an overlay item covers, a week of days.
// No Qt; the forms only move these vectors into charts and grids.
//
// Series are 1-based in the model's way: element k of a vector is v[k - 1].
// MISSING_VALUE (1e308) marks a hole throughout.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/model/modArray.h"
#include "platform/oleaut/Collection.h"

class clsLoadshape;

namespace daychart {

// The analysis choices of the main window's settings that the day routines
// take, with the calendar's holiday settings (appCalendar()).
struct DayOptions {
    int32_t AverageDayMethod = 0;  // 0..2
    bool IncludeCurtailments = false;
    int32_t HolidayDayType = 10;
    int32_t HolidayFlag = 46238225;
    bool UseObservedHolidays = false;
    CollectionRef UserHolidays;
    CollectionRef Curtailments;
};

// The options in force: the calendar's holiday settings and lists, and the
// average-day method and curtailment choice of the analysis settings.
DayOptions CurrentOptions();

// Points a day: 24 when grouped by hour, else 86400 \ SampleRate (0 without a rate).
int32_t PointsPerDay(const clsLoadshape& Loadshape, int32_t GroupType);

// The day's values divided by the normalisation divisor: 1 the profile's
// demand peak, 2 the largest value of the vector, 3 the profile's Size, 0 none.
// A divisor of 0, or a vector without values, gives all missing values.
std::vector<double> Normalize(const std::vector<double>& Values, const clsLoadshape& Loadshape, int32_t Method);

// Interval-ending seconds: step, 2 step, ..., Points x step, step = Span / Points.
std::vector<double> EndingSeconds(int32_t Points, double Span = 86400);

struct Stats {
    double Min, Max, Avg, Total;
};
// Minimum, maximum and mean of the present values (missing when none); Total missing.
Stats VectorStats(const std::vector<double>& Values);

// Totals are consumption summed over the period, whatever the profile's unit.
// A calendar day: the consumption of the day's own samples (a daylight-saving
// day has 92 or 100 at 15 minutes); missing when the unit is not consumable or
// the day has no value.
double DayTotal(const clsLoadshape& Loadshape, double Date);
// An average day of slot demands (one value per sample slot of the day, not
// grouped): each slot's demand as the consumption of one sample, summed.
double SlotTotal(const clsLoadshape& Loadshape, const std::vector<double>& SlotDemands);

// The table of day types 0..10 by sample slot (not grouped), computed once per
// profile and options while the cache lives. A view keeps one for one refresh.
class DayTypeCache {
public:
    const Array2D<double>& Table(const clsLoadshape& Loadshape, const DayOptions& Options);
    // One row (day type 0..10), grouped by hour when GroupType is 1..3; for
    // DayType 11 the day of the profile's peak.
    std::vector<double> Row(const clsLoadshape& Loadshape, int32_t DayType, int32_t GroupType,
                            const DayOptions& Options);
    // One row, not grouped (for totals).
    std::vector<double> SlotRow(const clsLoadshape& Loadshape, int32_t DayType, const DayOptions& Options);
    int32_t Computed() const { return computed_; }
    void Clear() { tables_.clear(); }

private:
    using Key = std::tuple<const clsLoadshape*, int32_t, bool, int32_t, int32_t, const Collection*, const Collection*>;
    std::map<Key, Array2D<double>> tables_;
    int32_t computed_ = 0;
};

// ---- calendar ------------------------------------------------------------------------------

// Weeks start on Sunday in every shape view: cells, captions and weeks agree.
// Chart index (0-6) of the first day of a month's sheet.
int32_t FirstDayCell(double MonthStart);
// Chart index of the month's last day (at most 36).
int32_t LastDayCell(double MonthStart);
// The first of the month that holds Date.
double MonthOf(double Date);
// The Sunday of the week that holds Date, at 00:00.
double WeekStart(double Date);

// ---- one day of a profile as a series --------------------------------------------------------

struct DaySeries {
    std::vector<double> X, Y;
    Stats stats;
};
// The calendar's cell: the day's demands (grouped as asked), normalised; X the
// interval-ending seconds, or in a parametric plot XProfile's same day
// normalised by its own divisors. Min/Max/Avg from the plotted Y; Total the
// day's consumption.
DaySeries CalendarDay(const clsLoadshape& Loadshape, double Date, int32_t GroupType, int32_t Normalization,
                      const clsLoadshape* XProfile);

// The day-profiles view's twelve curves (0 average day, 1-7 Sunday-Saturday,
// 8 weekday, 9 weekend, 10 holiday, 11 the peak day).
std::vector<DaySeries> DayTypeSeries(const clsLoadshape& Loadshape, int32_t GroupType, int32_t Normalization,
                                     const clsLoadshape* XProfile, DayTypeCache& Cache, const DayOptions& Options);

// ---- day overlay -----------------------------------------------------------------------------

// An item of the overlay's lists: list 0 (item data 0..11 average days and the
// peak day), list 1 (1..7 all Sundays..Saturdays, 10 all holidays), list 2 (a
// date block from Start to End, both included).
struct OverlayItem {
    int32_t List = 0;
    int32_t Code = 0;
    double Start = 0, End = 0;
};
// The dates of a multi-day item for the profile, in order; one entry 0 for list 0.
std::vector<double> ItemDays(const clsLoadshape& Loadshape, const OverlayItem& Item, const DayOptions& Options);
// The dates from Start to End that are holidays, in order.
std::vector<double> ListHolidays(double Start, double End, const DayOptions& Options);

// One series of the overlay: the item's days of K points each plus one
// separator point (Y missing, X 86400 / K), Y normalised over the whole series.
// For the X-axis profile itself (AsXProfile) missing values and separators
// read as its minimum demand.
std::vector<double> OverlayY(const clsLoadshape& Loadshape, const OverlayItem& Item, const std::vector<double>& Days,
                             int32_t GroupType, int32_t Normalization, bool AsXProfile, DayTypeCache& Cache,
                             const DayOptions& Options);
std::vector<double> OverlayX(int32_t Points, size_t DayCount);

// ---- week ------------------------------------------------------------------------------------

// Seven days from Sunday StartDate, each as GetDayValues gives it: [d][k].
std::vector<std::vector<double>> WeekData(const clsLoadshape& Loadshape, double StartDate, int32_t GroupType);
// The average week: day types 1 (Sunday) .. 7, not grouped.
std::vector<std::vector<double>> AverageWeek(const clsLoadshape& Loadshape, DayTypeCache& Cache,
                                             const DayOptions& Options);

struct WeekSeries {
    std::vector<double> X, Y;  // 7 x P points
    std::vector<Stats> days;   // Sunday .. Saturday, demand values (never normalised)
};
// WeekType 0 the average week, 1 the week from SpecificWeek. X the seconds
// after the start of the week, or XProfile's average week in a parametric plot.
WeekSeries WeekOf(const clsLoadshape& Loadshape, int32_t WeekType, double SpecificWeek, int32_t Normalization,
                  const clsLoadshape* XProfile, DayTypeCache& Cache, const DayOptions& Options);

}  // namespace daychart
