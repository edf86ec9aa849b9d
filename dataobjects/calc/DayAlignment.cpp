/*
 * Copies or adds one day of interval values and status between two buffers whose day layouts and
 * interval lengths may differ. The day is cut into stretches of elapsed seconds over which both
 * sides keep a constant offset; each stretch is clipped to the caller's range, turned into array
 * positions and merged on its own. AlignDaySeries picks the stretches from the format pair and the
 * transition kind, and AlignDaySeriesFixedRule first derives the transition from a rule set.
 * Results go straight into the caller's buffers, so a call that returns false may already have
 * written earlier stretches.
 */
#include "dataobjects/calc/DayAlignment.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/runtime/tk.h"

namespace tessor {

namespace {

constexpr int kDay = 86400;

struct Aligner {
    const DaySide& t;
    const DaySide& s;
    int tl, sl;
    bool accumulate;
    int rs, re;
    bool copy;
    int direction;
    std::uint32_t mask;

    // Elapsed [e0, e1), cut to the range, read at e + so on the source and
    // e + to on the target; extra picks the repeated-hour series of a side.
    bool Piece(int e0, int e1, int so, int to, bool sExtra = false, bool tExtra = false, bool pieceCopy = true) const {
        // A stretch outside the range succeeds before the pointers are looked at, so a side may
        // lack its extra arrays while the range keeps clear of the repeated hour. With tl 900, a
        // 7200 and to -3600, the target starts at index 4.
        const int a = std::max(e0, rs), b = std::min(e1, re);
        if (a >= b) return true;
        double* tv = tExtra ? t.extraValues : t.values;
        StatusCell* tc = tExtra ? t.extraCells : t.cells;
        double* sv = sExtra ? s.extraValues : s.values;
        StatusCell* sc = sExtra ? s.extraCells : s.cells;
        if (!tv || !tc || !sv || !sc) return false;
        return MergeCellSeries(tv, tc, (a + to) / tl, (b + to) / tl, sv, sc, (a + so) / sl, (b + so) / sl, accumulate,
                               copy && pieceCopy, direction, mask, tExtra ? t.extraCounters : t.counters,
                               sExtra ? s.extraCounters : s.counters);
    }

    // Forward: target local [h, h + S) becomes the mean of the two
    // occurrences; backward: that hour goes back into both of them.
    bool RepeatedHour(int h, int S, int first0, int firstSo, bool secondExtra, int second0, int secondSo) const {
        if (direction != 1)
            return Piece(first0, first0 + S, firstSo, h - first0) &&
                   Piece(second0, second0 + S, secondSo, h - second0, secondExtra);
        if (!t.values || !t.cells) return false;
        const int n = S / tl, p0 = h / tl;
        // Counted apart so the mean knows which occurrences arrived, and each
        // position counts once for the caller.
        std::vector<int> seen1(static_cast<std::size_t>(n)), seen2(static_cast<std::size_t>(n));
        std::vector<double> base(t.values + p0, t.values + p0 + n);
        DaySide first = t, second = t;
        // Shifted back by p0 so that counts made at absolute target positions land on these short
        // vectors from element 0.
        first.counters = seen1.data() - p0;
        second.counters = seen2.data() - p0;
        const Aligner a1{first, s, tl, sl, accumulate, rs, re, copy, direction, mask};
        const Aligner a2{second, s, tl, sl, accumulate, rs, re, copy, direction, mask};
        if (!a1.Piece(first0, first0 + S, firstSo, h - first0)) return false;
        // The second occurrence is added onto what the first left.
        if (!a2.Piece(second0, second0 + S, secondSo, h - second0, secondExtra, false, false)) return false;
        for (int i = 0; i < n; ++i) {
            double& v = t.values[p0 + i];
            if (copy && !seen1[i] && seen2[i]) {
                // Only the second arrived: it alone replaces the old value.
                v -= base[i];
            } else if (seen1[i] && seen2[i]) {
                // In add mode an old value of 5 with arrivals 10 and 14 stands at 29 here, and 5 +
                // 24 / 2 leaves 17. In copy mode the first arrival has already replaced the 5, so
                // 24 becomes 12.
                const double b0 = copy ? 0.0 : base[i];
                v = b0 + (v - b0) / 2;
            }
            if ((seen1[i] || seen2[i]) && t.counters) ++t.counters[p0 + i];
        }
        return true;
    }

    void Fill(const DaySide& side, int length, int N, int S, std::uint32_t code, std::uint32_t excl) const {
        // Only the start of the hour is tested against the range: a range holding N fills the
        // whole hour, one that begins after N fills none of it.
        if (!(rs <= N && N < re) || code == 0 || (code & excl) || !side.values || !side.cells) return;
        FillCellRange(side.values, side.cells, N / length, (N + S) / length, 0.0, code, true, false, copy);
    }
};

}  // namespace

bool AlignDaySeries(const DaySide& target, const DaySide& source, int targetLength, int sourceLength, bool accumulate,
                    int rangeStart, int rangeEnd, int targetFormat, int sourceFormat, double transitionTime,
                    double shift, int kind, bool copy, std::uint32_t fillCode, int direction, std::uint32_t mask,
                    bool adjustRange) {
    if (targetLength <= 0 || sourceLength <= 0 || kind < 0 || kind > 3) return false;
    Aligner al{target, source, targetLength, sourceLength, accumulate, rangeStart, rangeEnd, copy, direction, mask};
    if (kind == 0 || kind == 1) return al.Piece(0, 2 * kDay, 0, 0);

    // Written as a negated test so that NaN is refused as well. The shift may be four hours at
    // most, and only its size is used.
    if (!(transitionTime > -HALF_SECOND && transitionTime < 1 + HALF_SECOND)) return false;
    if (!(std::fabs(shift) <= 1.0 / 6 + HALF_SECOND)) return false;
    const int N = static_cast<int>(std::lround(transitionTime * kDay));
    const int S = static_cast<int>(std::lround(std::fabs(shift) * kDay));
    if (adjustRange) {
        // Bounds arrive as clock times here, but pieces are cut in elapsed seconds. With N 7200
        // and S 3600 a day end of 86400 becomes 90000 when an hour repeats and 82800 when one is
        // lost.
        auto move = [&](int& bound) {
            if (kind == 3 && bound > N) bound += S;
            if (kind == 2 && bound > N + S) bound -= S;
        };
        move(al.rs);
        move(al.re);
    }
    const int end = 2 * kDay;  // past any day; pieces are cut to the range
    const bool forward = direction == 1;

    if (sourceFormat == 0 && targetFormat == 1) {
        // The second occurrence starts at elapsed N and goes to the extra arrays from position 0;
        // what follows it sits S earlier on the local clock.
        if (kind == 3)
            return al.Piece(0, N, 0, 0) && al.Piece(N, N + S, 0, -N, false, true) && al.Piece(N + S, end, 0, -S);
        if (!al.Piece(0, N, 0, 0) || !al.Piece(N, end, 0, S)) return false;
        // The local hour that does not exist reads as zero with the fill code.
        if (forward && target.values && target.cells)
            FillCellRange(target.values, target.cells, N / targetLength, (N + S) / targetLength, 0.0, fillCode, true,
                          false, true);
        return true;
    }
    if (sourceFormat == 0 && targetFormat == 3) {
        // With N 7200 and S 3600 the occurrences are elapsed 3600-7200 and 7200-10800, both
        // meeting at local 3600; elapsed 10800 onwards lands at local 7200.
        if (kind == 3)
            return al.Piece(0, N - S, 0, 0) && al.Piece(N + S, kDay + S, 0, -S) &&
                   al.RepeatedHour(N - S, S, N - S, 0, false, N, 0);
        if (!al.Piece(0, N, 0, 0) || !al.Piece(N, kDay - S, 0, S)) return false;
        if (forward) al.Fill(target, targetLength, N, S, fillCode, mask);
        return true;
    }
    if (sourceFormat == 1 && targetFormat == 3) {
        if (kind == 3)
            return al.Piece(0, N - S, 0, 0) && al.Piece(N + S, kDay + S, -S, -S) &&
                   al.RepeatedHour(N - S, S, N - S, 0, true, N, -N);
        if (!al.Piece(0, N, 0, 0) || !al.Piece(N, kDay - S, S, S)) return false;
        if (forward)
            al.Fill(target, targetLength, N, S, fillCode, mask);
        else
            al.Fill(source, sourceLength, N, S, fillCode, mask);
        return true;
    }
    if (sourceFormat == 3 && targetFormat == 3) {
        if (kind == 2) return al.Piece(0, N, 0, 0) && al.Piece(N, end, S, S);
        if (!al.Piece(0, N, 0, 0)) return false;
        if (copy) return al.Piece(N, end, -S, -S);
        // In add mode the local positions the first part reached are not added twice.
        const int covered0 = std::max(al.rs, 0), covered1 = std::min(al.re, N);
        if (covered0 >= covered1) return al.Piece(N, end, -S, -S);
        // Elapsed e reaches local e - S; the first part covered local [covered0, covered1).
        return al.Piece(N, std::max(N, covered0 + S), -S, -S) && al.Piece(std::max(N, covered1 + S), end, -S, -S);
    }
    return false;
}

bool AlignDaySeriesFixedRule(const DaySide& target, const DaySide& source, int targetLength, int sourceLength,
                             bool accumulate, int rangeStart, int rangeEnd, int targetFormat, int sourceFormat,
                             int rules, const std::uint32_t* year, int kind, bool copy, std::uint32_t fillCode,
                             int direction, std::uint32_t mask, bool adjustRange) {
    double transition = 0, shift = 0;
    if (kind == 2 || kind == 3) {
        if (!year) return false;
        std::int32_t offset = 0;
        TK_TIME_STRUCT at{};
        if (!tk_dst_offset(&offset, rules) || !tk_dst_change_time(*year, kind, &at, rules)) return false;
        int seconds = at.hour * 3600 + at.minute * 60 + at.second;
        // AlignDaySeries expects the elapsed start of the second occurrence, so the offset is
        // added: 01:00 with an offset of 3600 gives 7200.
        if (kind == 3) seconds += offset;
        transition = seconds / static_cast<double>(kDay);
        shift = offset / static_cast<double>(kDay);
    }
    return AlignDaySeries(target, source, targetLength, sourceLength, accumulate, rangeStart, rangeEnd, targetFormat,
                          sourceFormat, transition, shift, kind, copy, fillCode, direction, mask, adjustRange);
}

}  // namespace tessor
