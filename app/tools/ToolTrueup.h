#pragma once
// The true-up tool's computation: each interval of a profile scaled and
// offset, scaled to a new size, or made to match a known usage and/or peak.
#include <cstdint>
#include <functional>
#include <vector>

class clsLoadshape;

namespace tooltrueup {

inline constexpr const char* ErrorSource = "TrueUp Tool";

enum Method : int32_t { ScaleAndOffset = 0, ToSize = 1, UsageAndDemand = 2 };

struct Inputs {
    int32_t IntervalType = 2;  // modInterval type: 0 day ... 7 the whole profile
    int32_t Method = ScaleAndOffset;
    int32_t ScaleMethod = -1;  // units of the offsets: -1 demand, 0 consumption, -2 raw
    double OldSize = 0;
    bool MatchUsage = true, MatchDemand = true, TrimToZero = true;
    // Per interval, index 0 for interval 1; a short list reads as 1, 0, the old size or missing.
    std::vector<double> Multiplier, Offset, NewSize, Usage, Demand;
};

// Every active sample with data times Ratio.
void ScaleProfile(clsLoadshape& Loadshape, double Ratio);
// Offset, in the units of ScaleMethod, added to every active sample with data;
// without AllowNegative a result not above 0 is stored as 0.
void OffsetProfile(clsLoadshape& Loadshape, double Offset, int32_t ScaleMethod, bool AllowNegative);
// Makes the active samples match the usage (consumption units) and/or the
// peak (demand units). False when a target or the load factor is missing:
// nothing is changed then. Errors 50000 (a load factor not strictly between
// 0 and 1) and 50001 (from or to zero).
bool TrueupToDeterminants(clsLoadshape& Loadshape, bool MatchUsage, bool MatchDemand, double Usage, double Demand,
                          bool AllowNegative);

struct Outcome {
    std::vector<int32_t> unchanged;  // intervals left as they were (missing target)
    int32_t failedInterval = 0;      // the interval that raised, 0 when none did
};

// Adjusts every interval of the profile's own intervals; the profile's inactive
// flags are the same afterwards. On a failure every value and flag is put back
// and the error is raised again (Outcome::failedInterval names the interval).
void Trueup(clsLoadshape& Loadshape, const Inputs& In, Outcome& Result,
            const std::function<void(int32_t i, int32_t n)>& Progress = {});

}  // namespace tooltrueup
