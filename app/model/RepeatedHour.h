#pragma once
// Wall-clock time stamps read in order into profiles on a clock with daylight
// saving: a time of the repeated autumn hour names two instants. Its first
// reading goes to the daylight-time pass, its second to the standard-time
// pass; a third names no sample. The file import and the database downloads
// place their readings by this one rule.
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "app/model/clsLoadshape.h"

class RepeatedHourPasses {
public:
    // The sample of a reading of `t` in `p`; none for a third reading of a
    // time of the repeated hour.
    std::optional<int32_t> Sample(const clsLoadshape& p, double t) {
        const int32_t first = p.SampleNum(t, false);
        if (!p.ObserveDST()) return first;
        const int32_t second = p.SampleNum(t, true);
        if (second == first) return first;
        const int pass = Count(p, t);
        if (pass >= 2) return std::nullopt;
        return pass == 1 ? second : first;
    }
    // Counts a reading of `t` in `p` placed by other means; its pass (0 the first).
    int Count(const clsLoadshape& p, double t) { return passes_[{&p, std::llround(t * 86400.0)}]++; }
    void Clear() { passes_.clear(); }

private:
    // Readings so far per profile and time in whole seconds.
    std::map<std::pair<const clsLoadshape*, int64_t>, int> passes_;
};
