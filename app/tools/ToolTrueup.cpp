/*
 * Adjusts a profile interval by interval: by ratio and offset, by size, or to a known usage and
 * peak. Trueup highlights one interval, lets the helpers work on whatever samples are then active,
 * and restores the inactive flags before moving on; the helpers themselves know nothing of
 * intervals. Their changes all go through eachActive, which writes raw values. An error can arrive
 * with some values already changed, and Trueup's snapshot undoes them.
 */
#include "app/tools/ToolTrueup.h"

#include <cmath>
#include <sstream>

#include "app/charttools/frmHighlight.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/model/modInterval.h"
#include "platform/oleaut/RuntimeError.h"

namespace tooltrueup {

namespace {
template <class F>
void eachActive(clsLoadshape& p, F&& f) {
    const int32_t n = p.NumPoints(true, true);
    for (int32_t i = 1; i <= n; ++i) {
        const double v = p.Data(i, DemandFlag::Raw, false);
        // Inactive samples read as missing here, so this one test skips both those and real gaps.
        if (v == MISSING_VALUE) continue;
        int32_t index = i;
        p.Data(index, DemandFlag::Raw, false, f(v));
    }
}

double at(const std::vector<double>& v, int32_t i, double fallback) {
    return i >= 1 && static_cast<size_t>(i) <= v.size() ? v[static_cast<size_t>(i - 1)] : fallback;
}
}  // namespace

void ScaleProfile(clsLoadshape& Loadshape, double Ratio) {
    eachActive(Loadshape, [Ratio](double v) { return v * Ratio; });
}

void OffsetProfile(clsLoadshape& Loadshape, double Offset, int32_t ScaleMethod, bool AllowNegative) {
    const clsUnit* u = Loadshape.Units().get();
    const int32_t rate = Loadshape.SampleRate();
    const int32_t dsr = u ? u->DemandSampleRate : 0;
    const bool isDemand = u && u->IsDemand;
    double raw = Offset;
    // A demand offset of 10 on a consumption profile with 900-second samples and a
    // DemandSampleRate of 3600 becomes 10 * 900 / 3600 = 2.5 per sample. Without a unit, or with a
    // zero rate, the offset is taken as raw.
    if (ScaleMethod == DemandFlag::Demand && !isDemand && dsr != 0 && rate != 0)
        raw = Offset * rate / dsr;
    else if (ScaleMethod == DemandFlag::Consumption && isDemand && dsr != 0 && rate != 0)
        raw = Offset * dsr / rate;
    eachActive(Loadshape, [raw, AllowNegative](double v) {
        double w = v + raw;
        // Written as a negated test so that a NaN also becomes 0.
        if (!AllowNegative && !(w > 0)) w = 0;
        return w;
    });
}

bool TrueupToDeterminants(clsLoadshape& Loadshape, bool MatchUsage, bool MatchDemand, double Usage, double Demand,
                          bool AllowNegative) {
    double oldValue = 0, newValue = 0;
    if (MatchUsage && MatchDemand) {
        if (Usage == MISSING_VALUE || Demand == MISSING_VALUE) return false;
        const clsUnit* u = Loadshape.Units().get();
        const int32_t rate = Loadshape.SampleRate();
        const int32_t dsr = u ? u->DemandSampleRate : 0;
        const int32_t n = Loadshape.NumPoints(false, false);
        const double peak = Loadshape.Peak(DemandFlag::Raw), average = Loadshape.AverageValue(DemandFlag::Raw);
        if (n == 0 || peak == MISSING_VALUE || average == MISSING_VALUE) return false;
        // Brings both targets to raw units. With 900-second samples and a DemandSampleRate of
        // 3600, a usage of 100 on a demand profile is a raw total of 400, and a demand of 40 on a
        // consumption profile is a raw peak of 10.
        if (u && u->IsDemand) {
            if (rate != 0) Usage = Usage * dsr / rate;
        } else if (dsr != 0) {
            Demand = Demand * rate / dsr;
        }
        if (Demand == 0) return false;
        const double lf = Usage / n / Demand;
        if (lf == 1) throw RuntimeError(50000, "The adjusted load factor is = 100%, I am abandoning the calculation!");
        if (!(lf > 0 && lf < 1)) {
            std::ostringstream s;
            s << "The adjusted load factor is " << std::lround(lf * 100)
              << "%, outside 0% to 100%, I am abandoning the calculation!";
            throw RuntimeError(50000, s.str());
        }
        // Solves (average + x) / (peak + x) = lf for the offset x; scaling afterwards keeps that
        // quotient. With peak 10, average 4, 24 samples, usage 120 and demand 10, lf is 0.5 and x
        // is 2; the new total of 144 is then scaled by 120 / 144, which brings the peak of 12 to
        // 10.
        OffsetProfile(Loadshape, (lf * peak - average) / (1 - lf), DemandFlag::Raw, AllowNegative);
        oldValue = Loadshape.Total(DemandFlag::Raw);
        newValue = Usage;
    } else if (MatchUsage) {
        if (Usage == MISSING_VALUE) return false;
        oldValue = Loadshape.Total(DemandFlag::Consumption);
        newValue = Usage;
    } else if (MatchDemand) {
        if (Demand == MISSING_VALUE) return false;
        // A single target is compared in its own units; the ratio is the same for raw samples, so
        // nothing needs converting.
        oldValue = Loadshape.Peak(DemandFlag::Demand);
        newValue = Demand;
    }
    // An interval without data has nothing to scale.
    if (oldValue == MISSING_VALUE) return false;
    // With both targets the offset has already been applied when these errors are raised, so
    // undoing it is left to the caller.
    if (oldValue == 0) throw RuntimeError(50001, "I can not true-up from an original value of zero.");
    if (newValue == 0) throw RuntimeError(50001, "I can not true-up to a new value of zero.");
    ScaleProfile(Loadshape, newValue / oldValue);
    return true;
}

void Trueup(clsLoadshape& Loadshape, const Inputs& In, Outcome& Result,
            const std::function<void(int32_t i, int32_t n)>& Progress) {
    Result = Outcome{};
    std::vector<double> snapshot;
    Loadshape.CopyYVectorOut(snapshot, DemandFlag::Raw, true);
    std::vector<int16_t> flags;
    Loadshape.CopyInactiveVectorOut(flags);
    const int32_t n = modInterval::IntervalCount(In.IntervalType, Loadshape);
    int32_t i = 0;
    try {
        for (i = 1; i <= n; ++i) {
            // Called inside the try, so an exception from the callback also rolls the whole run
            // back.
            if (Progress) Progress(i, n);
            const double start = modInterval::NthIntervalStart(In.IntervalType, &Loadshape, i);
            frmHighlight::HighlightLoadshapeInterval(Loadshape, In.IntervalType, start);
            switch (In.Method) {
            case ScaleAndOffset:
                ScaleProfile(Loadshape, at(In.Multiplier, i, 1));
                // Follows the scaling, so the offset itself is not multiplied: a sample of 10 with
                // multiplier 2 and raw offset 3 gives 23.
                OffsetProfile(Loadshape, at(In.Offset, i, 0), In.ScaleMethod, !In.TrimToZero);
                break;
            case ToSize:
                if (In.OldSize == 0) throw RuntimeError(50002, "The old size can not be zero!");
                ScaleProfile(Loadshape, at(In.NewSize, i, In.OldSize) / In.OldSize);
                break;
            case UsageAndDemand:
                if (!TrueupToDeterminants(Loadshape, In.MatchUsage, In.MatchDemand, at(In.Usage, i, MISSING_VALUE),
                                          at(In.Demand, i, MISSING_VALUE), !In.TrimToZero))
                    Result.unchanged.push_back(i);
                break;
            default: break;
            }
            // Without this the next interval would start from this one's highlight.
            Loadshape.CopyInactiveVectorIn(flags);
        }
    } catch (...) {
        Result.failedInterval = i;
        Loadshape.CopyYVectorIn(snapshot, DemandFlag::Raw, true);
        Loadshape.CopyInactiveVectorIn(flags);
        throw;
    }
}

}  // namespace tooltrueup
