/*
 * Keeps dated factors in a sorted list per number and multiplies interval values by them. Add
 * maintains the order that the binary searches in Span rely on. Span picks the stretch of changes
 * that matters to a time range; CollectChanges copies it out, while ForEachRun turns it into runs
 * of intervals for Apply and AdjustIntervals. AdjustIntervals first checks and converts its
 * Variant arguments, then changes the caller's array in place.
 */
#include "dataobjects/core/FactorSchedule.h"

#include <algorithm>
#include <cmath>

#include "dataobjects/core/Results.h"

namespace tessor {

namespace {
constexpr double kSecond = 1.0 / 86400.0;
}  // namespace

void FactorSchedule::Add(std::int32_t number, double gmtStart, double factor) {
    Dates& dates = factors_[number];
    // Schedules are mostly read in date order: appending is the usual case.
    auto at = dates.empty() || dates.back().first < gmtStart
                  ? dates.end()
                  : std::lower_bound(dates.begin(), dates.end(), gmtStart,
                                     [](const std::pair<double, double>& p, double d) { return p.first < d; });
    // Only an exactly equal date replaces a factor; dates that differ by a rounding error stay two
    // entries.
    if (at != dates.end() && at->first == gmtStart)
        at->second = factor;
    else
        dates.insert(at, {gmtStart, factor});
}

// With changes on days 10, 20 and 30, a span from day 15 to 25 gives first 0 and last 2, the
// changes of days 10 and 20. The returned pointer and positions hold only until the schedule is
// next modified.
const FactorSchedule::Dates* FactorSchedule::Span(std::int32_t number, double start, double end, size_t* first,
                                                  size_t* last) const {
    // Written as a negation so that a NaN start or end is refused as well.
    if (!(end > start)) return nullptr;
    const auto f = factors_.find(number);
    if (f == factors_.end() || f->second.empty()) return nullptr;
    const Dates& dates = f->second;
    if (!(dates.front().first < end - kSecond)) return nullptr;
    const auto byDate = [](double d, const std::pair<double, double>& p) { return d < p.first; };
    // The one in force at start + 1 s, when there is one, else the earliest.
    const size_t after = static_cast<size_t>(std::upper_bound(dates.begin(), dates.end(), start + kSecond, byDate) -
                                             dates.begin());
    *first = after > 0 ? after - 1 : 0;
    *last = static_cast<size_t>(std::lower_bound(dates.begin(), dates.end(), end - kSecond,
                                                 [](const std::pair<double, double>& p, double d) {
                                                     return p.first < d;
                                                 }) -
                                dates.begin());
    return &dates;
}

bool FactorSchedule::CollectChanges(std::int32_t number, double start, double end, Changes* out) const {
    out->clear();
    size_t first = 0, last = 0;
    const Dates* dates = Span(number, start, end, &first, &last);
    if (!dates) return false;
    out->assign(dates->begin() + static_cast<std::ptrdiff_t>(first), dates->begin() + static_cast<std::ptrdiff_t>(last));
    return true;
}

bool FactorSchedule::Apply(double* values, std::int32_t count, double start, std::int32_t seconds,
                           std::int32_t number) const {
    // With 900-second intervals and a change 2000 seconds after the start, the new factor's run
    // begins at interval 3; interval 2, which contains the change, belongs to the run before. The
    // values are changed in place, so a second call multiplies them again.
    return ForEachRun(count, start, seconds, number, [values](std::int32_t from, std::int32_t to, double factor) {
        for (std::int32_t i = from; i < to; ++i) values[i] *= factor;
    });
}

com::HRESULT AdjustIntervals(const FactorSchedule* schedule, const Variant& nvals, const Variant& startGmt,
                             const Variant& ilensec, const Variant& factornum, Variant* pvals) {
    if (!schedule) return DBO_E_NOTSET;
    std::int32_t count = 0, seconds = 0, number = 0;
    double start = 0;
    try {
        count = nvals.ChangeType(vtLong).ToInt32();
        start = startGmt.ChangeType(vtDate).ToDate();
        seconds = ilensec.ChangeType(vtLong).ToInt32();
        number = factornum.ChangeType(vtLong).ToInt32();
    } catch (const RuntimeError&) {
        return DBO_E_BADVALUE;
    }
    if (seconds <= 0) return DBO_E_BADVALUE;
    // A by-reference argument is followed one level to the Variant that holds the array.
    Variant* target = pvals && (pvals->Type() & vtByRef) ? pvals->RawRef() : pvals;
    if (!target || target->Type() != (vtArray | vtDouble) || !target->RawArray()) return DBO_E_BADVALUE;
    SafeArray& array = *target->RawArray();
    if (array.Dims() != 1 || array.ElementType() != vtDouble) return DBO_E_BADVALUE;
    // Tested after the array's shape, so a wrong array is reported as a bad value even when the
    // count is zero.
    if (count <= 0) return DBO_E_FAIL;
    if (array.Count() < count) return DBO_E_BADVALUE;
    std::vector<Variant>& data = array.Data();
    // Checked whole first, so that a refused array is left as it was.
    for (std::int32_t i = 0; i < count; ++i)
        if (data[static_cast<size_t>(i)].Type() != vtDouble && !data[static_cast<size_t>(i)].IsEmpty())
            return DBO_E_BADVALUE;
    const bool covered = schedule->ForEachRun(count, start, seconds, number,
                                              [&data](std::int32_t from, std::int32_t to, double factor) {
                                                  for (std::int32_t i = from; i < to; ++i) {
                                                      Variant& v = data[static_cast<size_t>(i)];
                                                      v = Variant(v.RawDouble() * factor);
                                                  }
                                              });
    // By now the covered intervals are already multiplied, so repeating the call after DBO_E_FAIL
    // would adjust them twice.
    return covered ? com::S_OK : DBO_E_FAIL;
}

}  // namespace tessor
