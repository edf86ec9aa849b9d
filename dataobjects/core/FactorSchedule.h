#pragma once
// Dated multipliers of one recorder channel (channel factors), by factor
// number, and their application to interval values: the channel-factor class
// and the interval-data store both adjust through here.
//
// An interval is multiplied by the factor in force at its start (a factor
// dated within half a second after that start counts as in force); an
// interval that contains a change keeps the factor before it, so no interval
// is multiplied twice. Intervals before the first factor keep their values.
//
//   FactorSchedule s;
//   s.Add(1, gmtStart, 1.25);
//   bool covered = s.Apply(values.data(), n, gmtFirst, 900, 1);
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/com/Com.h"
#include "platform/oleaut/Variant.h"

namespace tessor {

class FactorSchedule {
public:
    // (GMT start as an OLE date, factor), ascending by date.
    using Changes = std::vector<std::pair<double, double>>;

    // A date already present for the number has its factor replaced.
    void Add(std::int32_t number, double gmtStart, double factor);
    void Clear() { factors_.clear(); }
    bool Empty() const { return factors_.empty(); }

    // The factors of the span [start, end): the one in force at start + 1 s
    // when there is one, then every later one dated before end - 1 s. False
    // when end is not after start, the number has no factors, or none is
    // dated before end - 1 s.
    bool CollectChanges(std::int32_t number, double start, double end, Changes* out) const;

    // Multiplies `count` values of intervals of `seconds` seconds, the first
    // starting at GMT `start`. True when every interval had a factor; false
    // also for no values, a length that is not positive, or no factors.
    bool Apply(double* values, std::int32_t count, double start, std::int32_t seconds, std::int32_t number) const;

    // The runs behind Apply: run(first, last + 1, factor) for each stretch of
    // intervals under one factor, in order. Same result as Apply.
    template <class Run>
    bool ForEachRun(std::int32_t count, double start, std::int32_t seconds, std::int32_t number, Run&& run) const;

private:
    using Dates = std::vector<std::pair<double, double>>;  // ascending, one factor a date
    // The positions [first, last) of a span's changes in the number's dates;
    // null when CollectChanges would answer false.
    const Dates* Span(std::int32_t number, double start, double end, size_t* first, size_t* last) const;

    // Kept in arrays, not trees: applying walks thousands of changes.
    std::map<std::int32_t, Dates> factors_;
};

template <class Run>
bool FactorSchedule::ForEachRun(std::int32_t count, double start, std::int32_t seconds, std::int32_t number,
                                Run&& run) const {
    if (count <= 0 || seconds <= 0) return false;
    const double end = start + static_cast<double>(seconds) / 86400.0 * count;
    size_t first = 0, last = 0;
    const Dates* dates = Span(number, start, end, &first, &last);
    if (!dates) return false;
    // The first interval at whose start a change is in force: dated no later
    // than half a second after that start.
    const double perDay = 86400.0 / seconds, half = 0.5 / seconds;
    const auto firstInterval = [&](double change) -> std::int32_t {
        const double i = std::ceil((change - start) * perDay - half);
        if (!(i > 0)) return 0;
        return i >= count ? count : static_cast<std::int32_t>(i);
    };
    std::int32_t from = firstInterval((*dates)[first].first);
    const bool covered = from == 0;
    for (size_t k = first; k < last; ++k) {
        const std::int32_t to = k + 1 < last ? firstInterval((*dates)[k + 1].first) : count;
        if (to > from) run(from, to, (*dates)[k].second);
        if (to > from) from = to;
    }
    return covered;
}

// The channel-factor member over a caller's values: nvals, start_gmt,
// ilensec and factornum as 32-bit integers and a date (DBO_E_BADVALUE when one
// does not convert, or the length is not positive), pvals a one-dimensional
// array of doubles holding at least nvals values (else DBO_E_BADVALUE, nothing
// written). DBO_E_NOTSET without a schedule; DBO_E_FAIL for no values or a
// span not wholly covered (the covered intervals are adjusted all the same).
com::HRESULT AdjustIntervals(const FactorSchedule* schedule, const Variant& nvals, const Variant& startGmt,
                             const Variant& ilensec, const Variant& factornum, Variant* pvals);

}  // namespace tessor
