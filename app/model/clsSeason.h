#pragma once
// A season: a standard season recurring every year between two month-and-day
// dates (one of a set of one, two, four or twelve a year), or a date block of
// fixed dates; with its time-of-use map and the per-period results of the
// last Calculate.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/oleaut/Variant.h"

class clsLoadshape;

class clsSeason : public Object {
public:
    // Season types: 0..3 the standard sets of 1, 2, 4 and 12 seasons; 4 a date block.
    static constexpr int32_t DateBlock = 4;
    // Periods 0..3; period 4 asks for the whole season's value.
    static constexpr int32_t PeriodCount = 4;
    static constexpr int32_t WholeSeason = 4;

    // Fills the results of each period and of the whole season for one profile.
    // Error 9 when the map holds a period outside 0..3.
    void Calculate(clsLoadshape& Loadshape);

    double Demand(int32_t TOUPeriod) const;
    double Energy(int32_t TOUPeriod) const;
    double EnergyFraction(int32_t TOUPeriod) const;
    double LoadFactor(int32_t TOUPeriod) const;

    // A standard season with a Year reads its dates in that year (the end in the
    // next year for a season over the new year); see the .cpp for the rules.
    // A standard season's end set on 28 or 29 February is the end of February.
    double StartDate() const;
    void StartDate(double value);
    double EndDate() const;
    void EndDate(double value);
    // The end the day before the next season's start, so that a standard set
    // tiles the year: before a start on 29 February it is 28 February in every year.
    void EndBefore(double NextStart);

    // "Summer 2005" / "Sum-05" with IncludeYear for a standard season with a Year.
    std::string Name(bool IncludeYear = false, bool Abbreviated = false) const;
    void Name(const std::string& value) { name_ = value; }
    void Name(const char* value) { name_ = value ? value : ""; }  // not the getter's bool

    int32_t SeasonType() const { return seasonType_; }
    void SeasonType(int32_t value);  // clamped to 0..4

    // Hour clamped to 0..23, DayType to 0 (weekday) .. 1 (weekend and holiday).
    int32_t TOUPeriod(int32_t Hour, int32_t DayType) const;
    void TOUPeriod(int32_t Hour, int32_t DayType, int32_t value);

    bool Visible() const { return visible_; }
    void Visible(bool value) { visible_ = value; }
    int16_t Year() const { return year_; }
    void Year(int16_t value) { year_ = value; }

    bool IsStandard() const { return seasonType_ != DateBlock; }
    // Whether the stored start lies after the stored end (a season over the new year).
    bool SpansNewYear() const { return start_ > end_; }

private:
    std::string name_ = "Untitled Season";
    int32_t seasonType_ = DateBlock;
    double start_ = 29221;  // 1 January 1980
    double end_ = 29586;    // 31 December 1980
    bool visible_ = true;
    int16_t year_ = 0;
    std::array<std::array<int32_t, 2>, 24> map_{};

    std::array<double, PeriodCount> peak_{}, energy_{}, fraction_{}, loadFactor_{};
    double seasonPeak_ = 0, seasonEnergy_ = 0, seasonLoadFactor_ = 0;
};
using clsSeasonRef = std::shared_ptr<clsSeason>;
