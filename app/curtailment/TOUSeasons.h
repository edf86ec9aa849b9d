#pragma once
// What the time-of-use view computes: the season points of a profile (each
// standard season once per year the profile spans, then the date blocks) and
// each point's demand, energy, energy share and load factor by period.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/model/clsSeason.h"

class clsLoadshape;

namespace tou {

// Period codes 0..3 and the whole season.
constexpr int kPeriods = 4;
constexpr int kAllPeriods = 4;
// "Off Peak", "Mid Peak 2", "Mid Peak 1", "On Peak", "All Periods".
const char* PeriodName(int Period);

struct SeasonPoint {
    clsSeasonRef Season;
    int16_t Year = 0;  // the year a standard season is evaluated in
    std::string Label, ShortLabel;
};

// The points of the profile over the program's visible seasons.
std::vector<SeasonPoint> SeasonPoints(const clsLoadshape& Profile);

struct SeasonStatistics {
    std::array<double, 5> Demand{}, Energy{}, EnergyFraction{}, LoadFactor{};
};
// Evaluates one point; the season's year is 0 again afterwards.
SeasonStatistics Evaluate(const SeasonPoint& Point, clsLoadshape& Profile);

// A pasted period map: 48 codes (24 weekday hours, then 24 weekend and
// holiday hours) separated by tabs, commas, blanks or line breaks. Every
// code is read before any is taken: only whole numbers 0..3 are accepted,
// and a text with any other field leaves Codes untouched and answers false.
bool ParsePeriodMap(const std::string& Text, std::array<int32_t, 48>& Codes);
// The map as text: the weekday row, a line break, the weekend row, tab-separated.
std::string PeriodMapText(const clsSeason& Season);

}  // namespace tou
