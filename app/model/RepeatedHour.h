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
#include <vector>

#include "app/model/clsLoadshape.h"

class RepeatedHourPasses {
public:
    // The sample of a reading of `t` in `p`; none for a third reading of a
    // time of the repeated hour.
    std::optional<int32_t> Sample(const clsLoadshape& p, double t) {
        const Placement at = pass(p, t);
        if (at.how == Placing::ThirdReading) return std::nullopt;
        return at.sample;
    }

    // Where a reading went. Taken: its sample holds an earlier reading of this
    // read, so it has none of its own; the readings' clock named the time
    // twice (or at all) where the profile's clock names it once (or skips it),
    // as when the data's zone changes its clocks on other dates.
    enum class Placing { Sample, FirstPass, SecondPass, ThirdReading, Taken };
    struct Placement {
        Placing how = Placing::Sample;
        int32_t sample = 0;
    };
    // As Sample, and a reading whose sample an earlier one of this read took
    // is refused. Call before storing the reading: a sample before the first
    // grows the profile at its front, as storing there does.
    Placement Place(const clsLoadshape& p, double t) {
        Placement at = pass(p, t);
        if (at.how == Placing::ThirdReading) return at;
        if (!claim(p, at.sample)) at.how = Placing::Taken;
        return at;
    }

    // Counts a reading of `t` in `p` placed by other means; its pass (0 the first).
    int Count(const clsLoadshape& p, double t) { return passes_[{&p, std::llround(t * 86400.0)}]++; }
    void Clear() {
        passes_.clear();
        claimed_.clear();
    }

private:
    Placement pass(const clsLoadshape& p, double t) {
        const int32_t first = p.SampleNum(t, false);
        if (!p.ObserveDST()) return {Placing::Sample, first};
        const int32_t second = p.SampleNum(t, true);
        if (second == first) return {Placing::Sample, first};
        const int n = Count(p, t);
        if (n >= 2) return {Placing::ThirdReading, 0};
        return n == 1 ? Placement{Placing::SecondPass, second} : Placement{Placing::FirstPass, first};
    }
    // False when an earlier reading claimed sample `n` of `p`.
    bool claim(const clsLoadshape& p, int32_t n) {
        std::vector<bool>& held = claimed_[&p];
        if (n < 1) {
            held.insert(held.begin(), static_cast<size_t>(1 - static_cast<int64_t>(n)), false);
            n = 1;
        }
        const auto i = static_cast<size_t>(n) - 1;
        if (i >= held.size()) held.resize(i + 1, false);
        if (held[i]) return false;
        held[i] = true;
        return true;
    }
    // Readings so far per profile and time in whole seconds.
    std::map<std::pair<const clsLoadshape*, int64_t>, int> passes_;
    // Samples taken per profile, from its first.
    std::map<const clsLoadshape*, std::vector<bool>> claimed_;
};
