#pragma once
// Moves one day of values and status between day layouts and interval
// lengths around a daylight-saving change.
//   format 0: elapsed time from local midnight (23 or 25 hours on change days)
//   format 1: 24 local hours, the second occurrence of a repeated hour apart
//   format 3: 24 local hours, a repeated hour merged into its mean
// Transition kinds: 0 standard all day, 1 daylight all day, 2 hour lost,
// 3 hour repeated.
#include <cstdint>

#include "dataobjects/core/IntervalSeries.h"

namespace tessor {

inline constexpr double HALF_SECOND = 1.0 / 172800.0;

struct DaySide {
    double* values = nullptr;
    StatusCell* cells = nullptr;
    double* extraValues = nullptr;  // the second occurrence of a repeated hour
    StatusCell* extraCells = nullptr;
    int* counters = nullptr;
    int* extraCounters = nullptr;
};

// Range bounds are seconds of elapsed time (local clock with adjustRange);
// transition time and shift are fractions of a day. False when a piece does
// not merge or the transition is out of bounds.
bool AlignDaySeries(const DaySide& target, const DaySide& source, int targetLength, int sourceLength, bool accumulate,
                    int rangeStart, int rangeEnd, int targetFormat, int sourceFormat, double transitionTime,
                    double shift, int kind, bool copy, std::uint32_t fillCode, int direction, std::uint32_t mask,
                    bool adjustRange);

// The same with the change taken from the toolkit's rule set for the year.
bool AlignDaySeriesFixedRule(const DaySide& target, const DaySide& source, int targetLength, int sourceLength,
                             bool accumulate, int rangeStart, int rangeEnd, int targetFormat, int sourceFormat,
                             int rules, const std::uint32_t* year, int kind, bool copy, std::uint32_t fillCode,
                             int direction, std::uint32_t mask, bool adjustRange);

}  // namespace tessor
