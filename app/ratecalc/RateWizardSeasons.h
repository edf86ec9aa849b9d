#pragma once
// The first days of the seasons page without a window: whether they follow
// each other round the year and, when they do not, which season to move and
// to what day.
#include <optional>
#include <vector>

namespace ratecalc {

// A season whose first day does not follow the one before it (numbers 1-based).
struct SeasonStartProblem {
    int season = 0;
    int previous = 0;  // the season it must start after
    double previousStart = 0;
    // A first day that puts the season between its neighbours; none when they
    // leave no day between them.
    std::optional<double> suggestion;
};

// Starts are dates of the reference year, season 1 first. They are in order
// when at most one season starts less than a day after the season before it
// (the turn of the year). The season named is the first out of order counted
// round the year from the earliest start; the day offered lies 12 / n months
// after the season before it when that is still before the season after it,
// else about halfway between them, on the first of a month where one falls.
std::optional<SeasonStartProblem> SeasonStartsOutOfOrder(const std::vector<double>& starts);

}  // namespace ratecalc
