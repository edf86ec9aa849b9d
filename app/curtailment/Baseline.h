#pragma once
// The curtailment calculation without its view: the customer baseline of an
// event day by one of five methods, its true-up and error correction, the
// load reduction, the energy savings and the rebate. Day series are indexed
// from 0 (interval k of the day is element k - 1); MISSING_VALUE marks a
// missing interval. Interval numbers in this header are 1-based.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class clsLoadshape;

namespace curtailment {

using DaySeries = std::vector<double>;

// The days one profile offers the calculation: one day's series and the
// average day of a list of dates, both at the analysis's resolution.
class DaySource {
public:
    virtual ~DaySource() = default;
    virtual DaySeries Day(double Date) const = 0;
    virtual DaySeries Combine(const std::vector<double>& Dates) const = 0;
    virtual double StartDate() const = 0;
};

// A profile's days, grouped into hours for AnalysisMethod 1..3, combined by AverageDayMethod.
class ProfileDays final : public DaySource {
public:
    ProfileDays(const clsLoadshape& Profile, int32_t AnalysisMethod, int32_t AverageDayMethod)
        : profile_(Profile), analysis_(AnalysisMethod), averageDay_(AverageDayMethod) {}
    DaySeries Day(double Date) const override;
    DaySeries Combine(const std::vector<double>& Dates) const override;
    double StartDate() const override;

private:
    const clsLoadshape& profile_;
    int32_t analysis_;
    int32_t averageDay_;
};

// Which days are holidays and curtailment days.
struct DayCalendar {
    std::function<bool(double)> IsHoliday;
    std::function<bool(double)> IsCurtailmentDay;
};
// The program's holiday settings and event list.
DayCalendar ProgramCalendar();

enum ForecastingMethod : int32_t { fmNDayAverage = 0, fmSpecificDays = 1, fmFlat = 2, fmSameDay = 3, fmNYISO = 4 };

// What a calculation is asked. A default-made one carries the defaults of the
// view's options table (CurtailmentOptions.h), which stand there alone; the
// fields the table does not hold start as written here.
struct BaselineOptions {
    BaselineOptions();
    int32_t ForecastingMethod{};
    // "N-Day Average"
    int32_t AveragingMethod{};  // 0 previous, 1 all, 2 most similar, 3 highest
    int32_t AverageDayType{};   // 0 days, 1 weekdays/weekends, 2 same days
    int32_t AverageDays{};
    int32_t AverageLimit{};
    double AverageStartDate{}, AverageEndDate{};
    int32_t AverageDayTimeMethod{};  // 0 the hours of, 1 the curtailment period, 2 the entire day
    double AverageDayStartTime{}, AverageDayEndTime{};
    int32_t SimilarDayMethod{};  // 0 closest average, 1 least RMS error
    int32_t HighestDayMethod{};  // 0 maximum demand, 1 total consumption
    bool ExcludeHolidays{}, ExcludeCurtailmentDays{};
    // "Specific Day Average"
    std::vector<double> SpecificDates;
    // "Flat Average"
    int32_t FlatAverageMethod{};  // 0 a time window, 1 intervals before the event, 2 a value
    double FlatAverageStartTime{}, FlatAverageEndTime{};
    int32_t FlatAverageIntervals = 1;
    double FlatAverageValue = 0;
    // "NYISO Method"
    int32_t NYISOCustomerClass{};    // 0 Emergency DRP, 1 Day Ahead DRP
    int32_t NYISOReductionMethod{};  // 0 load, 1 local generation, 2 both
    int32_t NYISOMeteringMethod{};   // 0 6.1a, 1 6.1b, 2 6.1c
    bool NYISOWeatherTrueup{};
    // True-up and error correction
    bool TrueupForecast{};
    int32_t TrueupMethod{};      // 0 ratio, 1 offset
    int32_t TrueupTimeMethod{};  // 0 the hours of, 1 the start of the event, 2 outside the event
    double TrueupStartTime{}, TrueupEndTime{};
    bool ErrorCorrect{};
    double ErrorCorrection{};  // percent
    // Rebate
    double EnergyIncentive{}, DemandIncentive{};
};

// The event day and its intervals at a resolution.
struct EventPeriod {
    double Date = 0;
    int32_t PointsPerDay = 24;
    int32_t StartIndex = 1, EndIndex = 24;  // 1-based, inclusive
    double StartSeconds = 0, EndSeconds = 0;  // times of day; an end of 0 is the end of the day
    int32_t IntervalSeconds() const { return 86400 / PointsPerDay; }
};
// StartTime and EndTime are times of day (fractions of a day); an end of 0:00
// runs to the end of the day.
EventPeriod MakePeriod(double Date, double StartTime, double EndTime, int32_t PointsPerDay);
// Points of a day: 24 when grouped by hour, else 86400 \ SampleRate.
int32_t PointsPerDay(int32_t SampleRate, int32_t AnalysisMethod);
// The intervals of a time window: 1 + start \ length to end \ length, an end of
// 0:00 reaching the last interval.
void WindowOf(double StartTime, double EndTime, int32_t PointsPerDay, int32_t& First, int32_t& Last);

struct CurtailmentResult {
    DaySeries ActualValues, BaselineValues, GenerationValues, GenerationBaselineValues;
    DaySeries ReductionValues, EnergySavingsValues;
    std::vector<double> AveragedDates;
    // The days the generation search of the NYISO method averaged (its own list).
    std::vector<double> GenerationAveragedDates;
    std::vector<double> ExcludedDates;
    std::vector<std::string> ExclusionReasons;
    // The candidate days of the NYISO load search and of its generation search.
    std::vector<double> NYISOCandidateDates, NYISOGenerationCandidateDates;
    double AverageReduction = 0, MaximumReduction = 0, MinimumReduction = 1e308;
    double EnergySavings = 0, TrueupAdjustment = 0, ErrorAdjustment = 0, Rebate = 0, Penalty = 0;
    // What the calculation could not do as asked ("3 of 5 days found", a skipped true-up).
    std::vector<std::string> Notes;
};

// The profiles a calculation reads; null ones stand for Selected.
struct CurtailmentProfiles {
    const DaySource* Selected = nullptr;
    const DaySource* Averaging = nullptr;   // ranks similar and highest days
    const DaySource* Forecast = nullptr;    // "Same Day"
    const DaySource* Generation = nullptr;  // NYISO local generation
};

// Every step in order: actual, baseline, generation, true-up, error
// correction, performance, rebate.
CurtailmentResult Calculate(const CurtailmentProfiles& Profiles, const EventPeriod& Event,
                            const BaselineOptions& Options, const DayCalendar& Calendar);

// The day searches the NYISO method runs: the load's, the local generation's, or both.
struct NYISOSearches {
    bool Load = true, Generation = false;
    bool GenerationOnly() const { return Generation && !Load; }
};
NYISOSearches NYISOSearchesOf(const BaselineOptions& Options);

// The steps, each on the result of the ones before.
void CalculateBaseline(const CurtailmentProfiles& Profiles, const EventPeriod& Event, const BaselineOptions& Options,
                       const DayCalendar& Calendar, CurtailmentResult& R);
void CalculateNYISOBaseline(const CurtailmentProfiles& Profiles, const EventPeriod& Event,
                            const BaselineOptions& Options, const DayCalendar& Calendar, CurtailmentResult& R);
void ApplyTrueup(const EventPeriod& Event, const BaselineOptions& Options, CurtailmentResult& R);
void ApplyErrorCorrection(const BaselineOptions& Options, CurtailmentResult& R);
void CalculatePerformance(const EventPeriod& Event, const BaselineOptions& Options, CurtailmentResult& R);
void CalculateRebate(const BaselineOptions& Options, CurtailmentResult& R);

}  // namespace curtailment
