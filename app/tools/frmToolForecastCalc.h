#pragma once
// The computations of the forecast tool, apart from its form: the five
// methods that compute one day's forecast, the true-up against the day's
// actual load, and the run that places every day's forecast into the result.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/model/ProfileSet.h"
#include "app/model/modArray.h"
#include "platform/oleaut/Collection.h"

namespace forecast {

struct Options {
    int32_t ForecastingMethod = 0;  // 0 N-day average, 1 specific days, 2 flat
    int32_t AveragingMethod = 1;    // 0 all the, 1 the previous, 2 the most similar
    int32_t AverageDays = 10;
    int32_t AverageLimit = 30;
    int32_t AverageDayType = 1;  // 0 days, 1 weekdays/weekends, 2 same days
    int32_t SimilarDayMethod = 0;  // 0 closest average, 1 least RMS difference
    int32_t AverageDayTimeMethod = 1;  // 0 the hours of, 1 the entire day
    double AverageDayStartTime = 0, AverageDayEndTime = 1;  // times of day; 1 is 24:00
    clsLoadshapeRef AverageDayProfile;  // null: the profile itself
    bool ExcludeHolidays = true, ExcludeCurtailmentDays = true;
    int32_t FlatAverageMethod = 0;
    double FlatAverageStartTime = 0, FlatAverageEndTime = 1;
    int32_t FlatAverageDays = 2;
    double FlatDemandValue = 0;
    bool TrueupForecast = true;
    int32_t TrueupMethod = 0;  // 0 ratio, 1 offset
    double TrueupStartTime = 0, TrueupEndTime = 1;
    std::vector<double> SpecificDates;
};

// The program-wide values the methods read.
struct Calendar {
    int32_t AverageDayMethod = 0;
    int32_t HolidayDayType = 10;
    int32_t HolidayFlag = 0;
    bool UseObservedHolidays = false;
    bool IncludeCurtailments = false;
    CollectionRef Holidays;
    CollectionRef Curtailments;
};

// The message when the comparison profile cannot serve the profile; "" when it can.
std::string ComparisonMismatch(const clsLoadshape& profile, const Options& o);

class DayMethods {
public:
    DayMethods(const clsLoadshape& profile, const Options& options, const Calendar& calendar);
    // The day's forecast (demand, slots 1..PointsPerDay as elements 0..) and the days it averaged.
    void Compute(double day, std::vector<double>& dayForecast, std::vector<double>& dayList);
    void Trueup(double day, std::vector<double>& dayForecast) const;
    int32_t PointsPerDay() const { return ppd_; }

private:
    bool Accepted(double date) const;
    void AllDays(double day, std::vector<double>& f);
    void PreviousDays(double day, std::vector<double>& f, std::vector<double>& list) const;
    void SimilarDays(double day, std::vector<double>& f, std::vector<double>& list) const;
    void Flat(double day, std::vector<double>& f) const;
    std::vector<double> Combine(const std::vector<double>& dates) const;
    double SampleMean(int32_t first, int32_t last) const;
    void PointWindow(double t0, double t1, int32_t& first, int32_t& last) const;
    void SampleWindow(double day, double t0, double t1, int32_t& first, int32_t& last) const;

    const clsLoadshape& p_;
    const Options o_;
    const Calendar c_;
    int32_t ppd_;
    bool haveTypes_ = false;
    Array2D<double> types_;
};

// The forecast of every sample of the profile (demand values), day by day.
// Only samples the profile has are written, so partial first and last days
// are forecast as far as they go. Raises error 5 for a comparison profile
// that cannot serve.
std::vector<double> Run(const clsLoadshape& profile, const Options& options, const Calendar& calendar,
                        bool progress);

}  // namespace forecast
