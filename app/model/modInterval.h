#pragma once
// Calendar periods (intervals) and the samples of a profile they cover: which
// interval holds a date, where it starts and ends, how many lie between two
// dates, the N-th interval of a profile and its label. Every grouping of
// samples by period goes through here so that all features agree on the
// boundaries. No state.
#include <cstdint>
#include <memory>
#include <string>

class clsLoadshape;
class Collection;

namespace modInterval {

enum IntervalType : int32_t {
    itDay = 0,
    itWeek = 1,
    itMonth = 2,
    itBillingMonth = 3,  // from the profile's ReadDate
    itSeason = 4,        // the visible standard seasons
    itQuarter = 5,
    itYear = 6,
    itOverall = 7,       // the whole profile
    itDateRange = 8,     // a range the caller chooses
};

// FirstDayOfWeek / FirstWeekOfYear value that selects the regional setting.
constexpr int32_t UseSystem = 0;

// 1 January 1980, the date that stands for "no interval".
constexpr double NoIntervalDate = 29221;

// Every routine that takes a profile pointer also accepts none: read day 0,
// beginning-of-interval stamping, start and end time 0.

// First day of the interval that holds Date (type 8: Date itself; 7: StartTime).
double IntervalStart(int32_t IntervalType, double Date, const clsLoadshape* Loadshape = nullptr);
// Last day of the interval that holds Date, at 00:00 (type 8: Date; 7: EndTime).
double IntervalEnd(int32_t IntervalType, double Date, const clsLoadshape* Loadshape = nullptr);
// First and last sample of the interval that holds Date.
int32_t IntervalStartSample(int32_t IntervalType, const clsLoadshape& Loadshape, double Date);
int32_t IntervalEndSample(int32_t IntervalType, const clsLoadshape& Loadshape, double Date);
// The date that stands for the N-th interval of the profile (1: the interval
// of its start). NoIntervalDate without a profile or season.
double NthIntervalStart(int32_t IntervalType, const clsLoadshape* Loadshape, int32_t N);
// "Q2-05" / "2nd Quarter 2005", "Jun 2005" / "June 2005" ...
std::string IntervalLabel(int32_t IntervalType, const clsLoadshape* Loadshape, int32_t N, bool Short);
// "Day"/"Daily", "Week of"/"Weekly" ...; "" for an unknown code.
std::string IntervalTypeName(int32_t IntervalType, bool Adjective);
// Interval index of Date2 minus that of Date1; a date at midnight of an
// end-of-interval profile counts as part of the day before. Types 7, 8: 0.
int32_t IntervalsBetween(int32_t IntervalType, double Date1, double Date2, const clsLoadshape* Loadshape1,
                         const clsLoadshape* Loadshape2, int32_t FirstDayOfWeek = UseSystem,
                         int32_t FirstWeekOfYear = UseSystem);
// IntervalsBetween of the two profiles' StartTimes.
int32_t IntervalOffset(int32_t IntervalType, const clsLoadshape& Loadshape1, const clsLoadshape& Loadshape2,
                       int32_t FirstDayOfWeek = UseSystem, int32_t FirstWeekOfYear = UseSystem);
// The profile (clsLoadshape items) whose interval comes first / last; the first
// of equal ones; null for an empty collection.
std::shared_ptr<clsLoadshape> EarliestIntervalProfile(int32_t IntervalType, const Collection& Loadshapes,
                                                      bool UseStart);
std::shared_ptr<clsLoadshape> LatestIntervalProfile(int32_t IntervalType, const Collection& Loadshapes,
                                                    bool UseEnd);
// Number of intervals the profiles span; 0 without profiles, and for seasons
// when there is no standard season.
int32_t IntervalCount(int32_t IntervalType, const Collection& Loadshapes);
// The same for one profile.
int32_t IntervalCount(int32_t IntervalType, const clsLoadshape& Loadshape);

}  // namespace modInterval
