/*
 * Moves interval values and statuses between two caller arrays whose lengths are equal or whole
 * multiples of each other, folding several source intervals into one target or spreading one over
 * several. Where a function takes a direction, 1 writes the first side from the second and any
 * other value does the reverse. The merges settle this by swapping arguments, then run one shared
 * template that knows only source and target and handles plain codes or cells through overloads.
 */
#include "dataobjects/core/IntervalSeries.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace tessor {

namespace {

std::uint32_t SeriesCodeOf(std::uint32_t c) { return c; }
std::uint32_t SeriesCodeOf(const StatusCell& c) { return c.code; }

// Copy mode: the target status takes the source's.
void SeriesAssign(std::uint32_t& t, std::uint32_t s) { t = s; }
void SeriesAssign(std::uint32_t& t, const StatusCell& s) { t = s.code; }
// A plain code carries no preliminary flag, so the cell keeps its own and folds it into the code:
// 2 on a preliminary cell gives 0x08000002.
void SeriesAssign(StatusCell& t, std::uint32_t s) {
    t.code = s | (t.preliminary ? DBOISC_PRELIMINARYDATA : 0u);
    t.set = true;
}
void SeriesAssign(StatusCell& t, const StatusCell& s) { t = s; }

// Add mode: the source's status is combined into the target's.
void SeriesCombine(std::uint32_t& t, std::uint32_t s) { t |= s; }
void SeriesCombine(std::uint32_t& t, const StatusCell& s) { t |= s.code; }
// An unset cell takes the incoming status instead of OR-ing it into its default, so DBOISC_MISSING
// does not linger in a fresh cell.
void SeriesCombine(StatusCell& t, std::uint32_t s) { t.merge_code(s); }
void SeriesCombine(StatusCell& t, const StatusCell& s) { t.merge(s); }

// A null array turns counting off; i is the absolute target index, not an offset into the range.
void SeriesBump(int* counters, int i) {
    if (counters) ++counters[i];
}

// Source to target, direction already resolved.
template <class T, class S>
bool SeriesMerge(double* tv, T* ts, int tfrom, int tto, const double* sv, const S* ss, int sfrom, int sto, bool accumulate,
           bool copy, std::uint32_t mask, int* tcount) {
    const int ns = sto - sfrom;
    const int nt = tto - tfrom;
    // Success whatever the target range is, and it keeps ns from being a zero divisor below.
    if (ns == 0) return true;
    // A reversed or empty target for a non-empty source has no whole ratio.
    if (ns < 0 || nt <= 0) return false;
    // With equal lengths sum and average agree, so accumulate plays no part. A masked source
    // leaves its target's value, status and count alone.
    if (ns == nt) {
        for (int i = 0; i < ns; ++i) {
            const int s = sfrom + i, t = tfrom + i;
            if (SeriesCodeOf(ss[s]) & mask) continue;
            if (copy) {
                tv[t] = sv[s];
                SeriesAssign(ts[t], ss[s]);
            } else {
                tv[t] += sv[s];
                SeriesCombine(ts[t], ss[s]);
            }
            SeriesBump(tcount, t);
        }
        return true;
    }
    if (ns > nt) {
        if (ns % nt) return false;
        const int k = ns / nt;
        for (int t = tfrom, s = sfrom; t < tto; ++t, s += k) {
            double sum;
            // A working copy lets a masked group leave the target untouched. Starting from the
            // target's own status keeps a cell's preliminary flag when plain codes are copied in.
            T status = ts[t];
            int first;
            if (copy) {
                sum = sv[s];
                SeriesAssign(status, ss[s]);
                first = 1;
            } else {
                // For averages the old value is scaled by k so the later division restores it:
                // target 10 with sources 2 and 4 gives (20 + 6) / 2 = 13.
                sum = accumulate ? tv[t] : tv[t] * k;
                first = 0;
            }
            for (int j = first; j < k; ++j) {
                sum += sv[s + j];
                SeriesCombine(status, ss[s + j]);
            }
            // The combined status is tested, so one masked source drops its whole group; in add
            // mode the target's earlier bits count too.
            if (SeriesCodeOf(status) & mask) continue;
            tv[t] = accumulate ? sum : sum / k;
            ts[t] = status;
            SeriesBump(tcount, t);
        }
        return true;
    }
    if (nt % ns) return false;
    const int k = nt / ns;
    for (int s = sfrom, t = tfrom; s < sto; ++s, t += k) {
        if (SeriesCodeOf(ss[s]) & mask) continue;
        // With accumulate, 12 over k = 4 puts 3 in each target; without it each gets 12.
        const double v = accumulate ? sv[s] / k : sv[s];
        for (int j = 0; j < k; ++j) {
            if (copy) {
                tv[t + j] = v;
                SeriesAssign(ts[t + j], ss[s]);
            } else {
                tv[t + j] += v;
                SeriesCombine(ts[t + j], ss[s]);
            }
            SeriesBump(tcount, t + j);
        }
    }
    return true;
}

// Follows SeriesMerge's whole-ratio rule for statuses alone, without a mask. When folding,
// assignFirst replaces the target with the group's first source and combines the rest; when
// spreading, each target has a single source and is simply replaced.
template <class T, class S>
bool SeriesResampleStatus(T* target, int tcount, const S* source, int scount, bool assignFirst) {
    if (scount == 0) return true;
    if (scount < 0 || tcount <= 0) return false;
    if (scount <= tcount) {
        if (tcount % scount) return false;
        const int k = tcount / scount;
        for (int s = 0; s < scount; ++s)
            for (int j = 0; j < k; ++j) {
                if (assignFirst)
                    SeriesAssign(target[s * k + j], source[s]);
                else
                    SeriesCombine(target[s * k + j], source[s]);
            }
        return true;
    }
    if (scount % tcount) return false;
    const int k = scount / tcount;
    for (int t = 0; t < tcount; ++t)
        for (int j = 0; j < k; ++j) {
            if (assignFirst && j == 0)
                SeriesAssign(target[t], source[t * k]);
            else
                SeriesCombine(target[t], source[t * k + j]);
        }
    return true;
}

// Returns the position just past the values written, or the receiving side's start when n is zero
// or less, so calls can be chained.
template <class E>
E* SeriesCopyByDirection(E* first, E* second, int n, int direction) {
    if (n <= 0) return direction == 1 ? first : second;
    if (direction == 1) {
        std::copy(second, second + n, first);
        return first + n;
    }
    std::copy(first, first + n, second);
    return second + n;
}

// Aligns the ends of p (index values) and q (count values). With index 3 and count 5, direction 1
// copies q[2..5) to p[0..3), and other directions do the reverse. Returns the number copied.
template <class E>
int SeriesCopyTail(E* p, int index, E* q, int count, int direction) {
    int n = std::min(index, count);
    if (n < 1) return 0;
    if (direction == 1)
        std::copy(q + count - n, q + count, p + index - n);
    else
        std::copy(p + index - n, p + index, q + count - n);
    return n;
}

// With count 5 and index 2, p[2..5) moves to p[0..3) and q[0..2) fills p[3..5). When index reaches
// count, the last count values of q replace all of p.
template <class E>
void SeriesShiftAppend(E* p, int count, const E* q, int index) {
    int n = std::min(count, index);
    if (n < 1) return;
    // Shifting must precede the append, which would overwrite values still to be moved. The
    // regions can overlap, hence memmove, whose byte copy needs a trivially copyable E.
    if (index < count) std::memmove(p, p + index, sizeof(E) * static_cast<std::size_t>(count - index));
    std::copy(q + index - n, q + index, p + count - n);
}

}  // namespace

// The counters swap with the sides: only tcount is bumped when the first side is written, only
// scount when the second is.
bool MergeIntervalSeries(double* tv, std::uint32_t* ts, int tfrom, int tto, double* sv, std::uint32_t* ss, int sfrom,
                         int sto, bool accumulate, bool copy, int direction, std::uint32_t mask, int* tcount,
                         int* scount) {
    if (direction != 1) return SeriesMerge(sv, ss, sfrom, sto, tv, ts, tfrom, tto, accumulate, copy, mask, scount);
    return SeriesMerge(tv, ts, tfrom, tto, sv, ss, sfrom, sto, accumulate, copy, mask, tcount);
}

bool MergeCellsToCodes(double* tv, std::uint32_t* ts, int tfrom, int tto, double* sv, StatusCell* ss, int sfrom,
                       int sto, bool accumulate, bool copy, int direction, std::uint32_t mask, int* tcount,
                       int* scount) {
    // The mirrored function gets direction 1, so the two cannot keep calling each other.
    if (direction != 1)
        return MergeCodesToCells(sv, ss, sfrom, sto, tv, ts, tfrom, tto, accumulate, copy, 1, mask, scount, tcount);
    return SeriesMerge(tv, ts, tfrom, tto, sv, ss, sfrom, sto, accumulate, copy, mask, tcount);
}

bool MergeCodesToCells(double* tv, StatusCell* ts, int tfrom, int tto, double* sv, std::uint32_t* ss, int sfrom,
                       int sto, bool accumulate, bool copy, int direction, std::uint32_t mask, int* tcount,
                       int* scount) {
    if (direction != 1)
        return MergeCellsToCodes(sv, ss, sfrom, sto, tv, ts, tfrom, tto, accumulate, copy, 1, mask, scount, tcount);
    return SeriesMerge(tv, ts, tfrom, tto, sv, ss, sfrom, sto, accumulate, copy, mask, tcount);
}

bool MergeCellSeries(double* tv, StatusCell* ts, int tfrom, int tto, double* sv, StatusCell* ss, int sfrom, int sto,
                     bool accumulate, bool copy, int direction, std::uint32_t mask, int* tcount, int* scount) {
    if (direction != 1) return SeriesMerge(sv, ss, sfrom, sto, tv, ts, tfrom, tto, accumulate, copy, mask, scount);
    return SeriesMerge(tv, ts, tfrom, tto, sv, ss, sfrom, sto, accumulate, copy, mask, tcount);
}

bool MergeCellSeriesClamped(double* tv, StatusCell* ts, int tfrom, int tto, int tlo, int thi, double* sv,
                            StatusCell* ss, int sfrom, int sto, int slo, int shi, bool accumulate, bool copy,
                            int direction, std::uint32_t mask, int* tcount, int* scount) {
    tfrom = std::max(tfrom, tlo);
    tto = std::min(tto, thi);
    sfrom = std::max(sfrom, slo);
    sto = std::min(sto, shi);
    // A range cut to nothing counts as success, whereas SeriesMerge refuses an empty target for a
    // non-empty source. The ratio is judged on the lengths left after cutting.
    if (tto <= tfrom || sto <= sfrom) return true;
    return MergeCellSeries(tv, ts, tfrom, tto, sv, ss, sfrom, sto, accumulate, copy, direction, mask, tcount, scount);
}

// In add mode the value is added whatever the flags say, but a cell already set takes the code
// only if the fill is set too. An unset cell takes the fill whole.
bool FillCellRange(double* values, StatusCell* cells, int from, int to, double value, std::uint32_t code, bool set,
                   bool preliminary, bool copy) {
    const StatusCell fill{code, set, preliminary};
    for (int i = from; i < to; ++i) {
        if (copy) {
            values[i] = value;
            cells[i] = fill;
        } else {
            values[i] += value;
            cells[i].merge(fill);
        }
    }
    return true;
}

void CopyCellsByDirection(StatusCell* first, StatusCell* second, int n, int direction) {
    SeriesCopyByDirection(first, second, n, direction);
}

void MergeCellsByDirection(StatusCell* first, StatusCell* second, int n, int direction) {
    for (int i = 0; i < n; ++i) {
        if (direction == 1)
            first[i].merge(second[i]);
        else
            second[i].merge(first[i]);
    }
}

// Values are added to the receiving side, so zeroFirst is what makes the call a replacement.
// Sources 6 and 10 spread over four targets add 3, 3, 5, 5 with accumulate and 6, 6, 10, 10
// without.
bool ResampleIntervals(double* target, int tcount, double* source, int scount, bool accumulate, bool zeroFirst,
                       int direction) {
    if (direction != 1) return ResampleIntervals(source, scount, target, tcount, accumulate, zeroFirst, 1);
    if (scount == 0) {
        if (zeroFirst && tcount > 0) std::fill(target, target + tcount, 0.0);
        return true;
    }
    if (scount < 0 || tcount <= 0) return false;
    // The ratio is checked before zeroing so a refused call leaves the target alone.
    if (scount <= tcount ? tcount % scount : scount % tcount) return false;
    if (zeroFirst) std::fill(target, target + tcount, 0.0);
    if (scount <= tcount) {
        const int k = tcount / scount;
        for (int s = 0; s < scount; ++s) {
            const double v = accumulate ? source[s] / k : source[s];
            for (int j = 0; j < k; ++j) target[s * k + j] += v;
        }
        return true;
    }
    // Folding 1, 3, 5, 7 into two targets adds 4 and 12 with accumulate, 2 and 6 without. The old
    // target value stays outside the division, so it needs no scaling by k.
    const int k = scount / tcount;
    for (int t = 0; t < tcount; ++t) {
        double sum = 0;
        for (int j = 0; j < k; ++j) sum += source[t * k + j];
        target[t] += accumulate ? sum : sum / k;
    }
    return true;
}

bool ResampleCellsToCodes(std::uint32_t* target, int tcount, StatusCell* source, int scount, bool assignFirst,
                          int direction) {
    if (direction != 1) return ResampleCodesToCells(source, scount, target, tcount, assignFirst, 1);
    return SeriesResampleStatus(target, tcount, source, scount, assignFirst);
}

bool ResampleCodesToCells(StatusCell* target, int tcount, std::uint32_t* source, int scount, bool assignFirst,
                          int direction) {
    if (direction != 1) return ResampleCellsToCodes(source, scount, target, tcount, assignFirst, 1);
    return SeriesResampleStatus(target, tcount, source, scount, assignFirst);
}

double* CopyDoublesByDirection(double* first, double* second, int n, int direction) {
    return SeriesCopyByDirection(first, second, n, direction);
}
std::int32_t* CopyIntsByDirection(std::int32_t* first, std::int32_t* second, int n, int direction) {
    return SeriesCopyByDirection(first, second, n, direction);
}
int CopyTailDoubles(double* p, int index, double* q, int count, int direction) {
    return SeriesCopyTail(p, index, q, count, direction);
}
int CopyTailInts(std::int32_t* p, int index, std::int32_t* q, int count, int direction) {
    return SeriesCopyTail(p, index, q, count, direction);
}
void ShiftAppendDoubles(double* p, int count, const double* q, int index) { SeriesShiftAppend(p, count, q, index); }
void ShiftAppendInts(std::int32_t* p, int count, const std::int32_t* q, int index) { SeriesShiftAppend(p, count, q, index); }

int SnapTruncateInt(double x) {
    if (std::isnan(x)) return 0;
    // The nudge turns 2.9999999999 into 3 and -2.9999999999 into -3, while 2.5 still gives 2.
    const double r = x >= 0 ? std::floor(x + 1e-9) : std::ceil(x - 1e-9);
    // Clamping precedes the cast because converting an out-of-range double to int is undefined;
    // NaN has to leave earlier for the same reason.
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

}  // namespace tessor
