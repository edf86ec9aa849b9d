/*
 * Cuts load profiles to a range of samples and works out ready-made starts and ends for that
 * range. CropSet does this in two passes: the first chooses a target for each profile, resolves
 * its times and has Plan turn them into sample numbers, and the second has Apply write the
 * results. Nothing is cropped during the first pass, so the picks that look across the whole set
 * still see the profiles at full length. Sample numbers count from 1, and both ends of a cut are
 * kept.
 */
#include "app/tools/frmToolCropCalc.h"

#include <vector>

#include "app/core/modDate.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modInterval.h"
#include "app/model/modLoadshape.h"
#include "app/tools/ToolsFirstSetCommon.h"
#include "app/model/modNumeric.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"

namespace crop {

namespace {

double ValueOf(const clsLoadshape& p, int32_t k) { return p.Data(k, DemandFlag::Raw, false); }

// The kept samples of a crop, computed before anything changes.
struct Cut {
    int32_t first = 0, last = 0;
};

// Only reads the profile, so a throw here leaves it as it was. Out-of-range times are pulled to
// the nearest sample: with 96 samples, numbers -5 and 200 become 1 and 96. A start that lands
// after the end, such as 10 and 9, gives a length of 0 and is refused.
Cut Plan(const clsLoadshape& p, double start, double end) {
    const int32_t n = p.NumPoints(true, true);
    const int32_t b = modNumeric::ClampLong(p.SampleNum(start, false), 1, n);
    const int32_t d = modNumeric::ClampLong(p.SampleNum(end, false), 1, n);
    if (b < 1) throw RuntimeError(ErrBeforeStart, "Attempted to crop the profile BEFORE its start time");
    if (d > n) throw RuntimeError(ErrAfterEnd, "Attempted to crop the profile AFTER its end time");
    if (d - b + 1 < 1) throw RuntimeError(ErrZeroLength, "Attempted to crop to zero length");
    return {b, d};
}

void Apply(clsLoadshape& p, const Cut& c) {
    const auto& y = p.RawValues();
    const auto& f = p.InactiveFlags();
    // The numbers are 1-based and inclusive while iterators are 0-based and half-open, so only the
    // first is lowered by one: 5 to 8 copies offsets 4 to 7, four samples. Values, flags and the
    // new start are all taken before the first write, because the writes below change what they
    // are read from.
    std::vector<double> values(y.begin() + (c.first - 1), y.begin() + c.last);
    std::vector<int16_t> flags(f.begin() + (c.first - 1), f.begin() + c.last);
    const double newStart = p.SampleTime(c.first);
    p.CopyInactiveVectorIn(flags);
    p.CopyYVectorIn(values, DemandFlag::Raw, true);
    // When the cut keeps sample 1 the stored start is left alone.
    if (c.first > 1) p.StartTime(newStart);
    p.ModificationDate = oledate::Now();
}

// A copy that keeps the inactive flags, so the highlight picks work on it.
clsLoadshapeRef CopyWithFlags(const clsLoadshape& p, bool prompt) {
    auto copy = modLoadshape::CopyProfile(p, prompt, false);
    if (copy) copy->CopyInactiveVectorIn(p.InactiveFlags());
    return copy;
}

}  // namespace

// A profile without a source counts as not live.
bool IsLive(const clsLoadshape& p) { return p.Source() && p.Source()->IsRefreshable; }

double PickStartTime(const clsLoadshape& p, const ProfileSet& set, int32_t method) {
    const int32_t n = p.NumPoints(true, true);
    switch (method) {
    case 0: return p.StartTime();
    case 1:
        for (int32_t k = 1; k <= n; ++k)
            if (!p.DataInactive(k)) return p.SampleTime(k);
        break;
    case 2:
        for (int32_t k = 1; k <= n; ++k)
            if (ValueOf(p, k) != MISSING_VALUE) return p.SampleTime(k);
        break;
    case 3:
        for (int32_t k = 1; k <= n; ++k)
            if (ValueOf(p, k) != 0) return p.SampleTime(k);
        break;
    case 4: {
        const double day = p.StartDate();
        // A day whose first sample number falls below 1 began before the data did, so the first
        // day is partial and the pick moves to the sample after that day's end. A complete first
        // day keeps the profile's own start.
        if (modInterval::IntervalStartSample(modInterval::itDay, p, day) < 1)
            return p.SampleTime(modInterval::IntervalEndSample(modInterval::itDay, p, day) + 1);
        return p.StartTime();
    }
    case 5:
        if (auto e = modInterval::EarliestIntervalProfile(modInterval::itDay, *set.ToCollection(), true))
            return e->StartTime();
        break;
    // Takes the latest start in the set; the matching end pick takes the earliest end, so together
    // they give the overlap. Starts of 1 and 3 January with ends of 10 and 8 January give 3 to 8
    // January.
    case 6: {
        bool any = false;
        double t = 0;
        for (const auto& q : set)
            if (!any || q->StartTime() > t) t = q->StartTime(), any = true;
        if (any) return t;
        break;
    }
    default: break;
    }
    // Reached when a scan finds no matching sample, the set yields no profile or the method is
    // unknown.
    return p.StartTime();
}

double PickEndTime(const clsLoadshape& p, const ProfileSet& set, int32_t method) {
    const int32_t n = p.NumPoints(true, true);
    switch (method) {
    case 0: return p.EndTime();
    case 1:
        for (int32_t k = n; k >= 1; --k)
            if (!p.DataInactive(k)) return p.SampleTime(k);
        break;
    case 2:
        for (int32_t k = n; k >= 1; --k)
            if (ValueOf(p, k) != MISSING_VALUE) return p.SampleTime(k);
        break;
    case 3:
        for (int32_t k = n; k >= 1; --k)
            if (ValueOf(p, k) != 0) return p.SampleTime(k);
        break;
    case 4: {
        const double day = p.EndDate();
        // Mirrors the start pick: a last day that would need samples beyond n is partial, so the
        // end moves back to the sample just before that day.
        if (modInterval::IntervalEndSample(modInterval::itDay, p, day) > n)
            return p.SampleTime(modInterval::IntervalStartSample(modInterval::itDay, p, day) - 1);
        return p.EndTime();
    }
    case 5:
        if (auto l = modInterval::LatestIntervalProfile(modInterval::itDay, *set.ToCollection(), true))
            return l->EndTime();
        break;
    case 6: {
        bool any = false;
        double t = 0;
        for (const auto& q : set)
            if (!any || q->EndTime() < t) t = q->EndTime(), any = true;
        if (any) return t;
        break;
    }
    default: break;
    }
    return p.EndTime();
}

void CropLoadshape(clsLoadshape& p, double start, double end) { Apply(p, Plan(p, start, end)); }

std::string DateRangeText(const clsLoadshape& ref, double start, double end) {
    const int32_t ns = ref.SampleNum(start, false), ne = ref.SampleNum(end, false);
    double s = start, e = end;
    // A sample covers a whole interval, so the duration is one interval longer than the gap
    // between the two stamps. Type 1 extends it backwards, other types forwards. With hourly
    // samples stamped 1:00 to 3:00, type 1 measures 0:00 to 3:00 and the rest 1:00 to 4:00, three
    // hours for three points either way.
    if (ref.MeasurementType() == 1) s = modDate::DateAddEx("s", -ref.SampleRate(), start);
    else e = modDate::DateAddEx("s", ref.SampleRate(), end);
    return modDate::DurationText(s, e) + " (" + std::to_string(ne - ns + 1) + " points)";
}

Outcome CropSet(const ProfileSet& set, int32_t method, double start, double end, bool newProfiles) {
    Outcome out;
    struct Job {
        clsLoadshapeRef target;
        bool added;
        Cut cut;
    };
    std::vector<Job> jobs;
    const long n = set.Count();
    clsLoadshapeRef prompted;
    // The title is asked for before any other work, so cancelling returns with nothing cropped.
    // The copy made here becomes the target in the loop below instead of a second one.
    if (newProfiles && n == 1) {
        prompted = CopyWithFlags(*set.Item(1), true);
        if (!prompted) {
            out.cancelled = true;
            return out;
        }
        prompted->Key = set.Item(1)->Key;
    }
    long i = 0;
    for (const auto& p : set) {
        ++i;
        modMain::ProgressText("Updating profile " + std::to_string(i) + " of " + std::to_string(n));
        modMain::ProgressValue(static_cast<float>(static_cast<double>(i) / static_cast<double>(n) * 100));
        try {
            const bool copy = newProfiles || IsLive(*p);
            clsLoadshapeRef target = p;
            if (prompted) {
                target = prompted;
            } else if (copy) {
                target = CopyWithFlags(*p, false);
                target->Key = p->Key;
            }
            const double s = method != 0 ? PickStartTime(*target, set, method) : start;
            const double e = method != 0 ? PickEndTime(*target, set, method) : end;
            jobs.push_back({target, copy, Plan(*target, s, e)});
        } catch (const RuntimeError& err) {
            // A failed profile never reaches the job list, so it is not written, and the loop goes
            // on with the others.
            ++out.failed;
            out.lastError = err.Description();
            out.lastSource = err.Number() >= ErrBeforeStart && err.Number() <= ErrZeroLength ? ErrorSource : "Error";
            out.errors += "Profile " + p->Key + " -- " + err.Description() + "\r\n";
        } catch (const std::exception& err) {
            ++out.failed;
            out.lastError = err.what();
            out.lastSource = "Error";
            out.errors += "Profile " + p->Key + " -- " + err.what() + "\r\n";
        }
    }
    for (const auto& j : jobs) {
        Apply(*j.target, j.cut);
        // The flag follows the copy, not the requested mode: a live profile cropped in place ends
        // up in added, so a caller has to handle both sets even when it asked for no new profiles.
        tools::AddKeyed(j.added ? out.added : out.changed, j.target);
    }
    return out;
}

}  // namespace crop
