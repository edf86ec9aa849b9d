/*
 * Turns a series into a short pixel path: consecutive points sharing a pixel column shrink to at
 * most four points, and holes become break markers. DecimateToPixels finds the end of each column,
 * takes its extremes from the index or from a direct pass, and hands them to Emitter, which
 * appends to the caller's vector. Unordered X, and columns containing a hole, go point by point
 * through DecimateRun instead. The index keeps only block extremes and reads the raw values for
 * the rest, so it must be queried with the same series it was built from.
 */
#include "platform/chart/Decimate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chart {
namespace {

// Serves both as the threshold for holes in the input and as the coordinate of break markers in
// the output.
constexpr double kHole = 1e308;
// QPainter misbehaves far outside its device; lines beyond this are off-screen anyway.
constexpr double kFar = 1.0e6;

// NaN fails the first comparison, so NaN, positive infinity and everything from 1e308 up count as
// holes; negative infinity does not.
inline bool IsHole(double v) { return !(v < kHole) || v != v; }
inline double Clamp(double v) { return v < -kFar ? -kFar : (v > kFar ? kFar : v); }
// floor() without a library call; the clamp keeps it in range.
inline long long Column(double px) {
    // Everything beyond kFar on one side lands in a single column, so a long off-screen stretch
    // collapses as well. The clamp also keeps the cast below within the integer's range.
    px = Clamp(px);
    long long t = static_cast<long long>(px);
    // The cast truncates toward zero, which is one too high for negative fractions: -2.5 becomes
    // -2, and since -2.5 < -2 the result is -3.
    return t - (px < static_cast<double>(t));
}

// Appends to the caller's vector without clearing it; the last element already there takes part in
// the checks for repeated points and breaks.
class Emitter {
public:
    explicit Emitter(std::vector<PixelPoint>& out) : out_(out) {}
    void Break() {
        // Successive holes give one marker, and holes ahead of the first point of an empty path
        // give none. A marker after the last point stays.
        if (!out_.empty() && out_.back().x != kHole) out_.push_back({kHole, kHole});
    }
    void Point(double px, double py) {
        px = Clamp(px);
        py = Clamp(py);
        // Clamped coordinates can't equal kHole, so the first point after a break is always kept.
        if (!out_.empty() && out_.back().x == px && out_.back().y == py) return;
        out_.push_back({px, py});
    }
    // One column: first, extremes in the order that keeps the path short, last.
    void Column(double fx, double fy, double lx, double ly, double minY, double maxY, size_t count) {
        Point(fx, fy);
        if (count > 2) {
            // The real X of the extremes is not passed in, so both are drawn at the middle of the
            // column. With two points or fewer, the first and last already are the extremes.
            double mx = (fx + lx) / 2;
            // The nearer extreme goes first. From fy = 10 with extremes 8 and 50, visiting 8 then
            // 50 travels 2 + 42 = 44 pixels; the other order travels 40 + 42 = 82.
            if (std::fabs(fy - minY) <= std::fabs(fy - maxY)) {
                Point(mx, minY);
                Point(mx, maxY);
            } else {
                Point(mx, maxY);
                Point(mx, minY);
            }
        }
        if (count > 1) Point(lx, ly);
    }

private:
    std::vector<PixelPoint>& out_;
};

// Sequential path: any order of X, holes anywhere.
void DecimateRun(const double* x, const double* y, size_t n, const PixelMap& m, Emitter& e) {
    bool open = false;
    long long col = 0;
    double fx = 0, fy = 0, lx = 0, ly = 0, lo = 0, hi = 0;
    size_t count = 0;
    auto flush = [&] {
        if (open) e.Column(fx, fy, lx, ly, lo, hi, count);
        open = false;
    };
    for (size_t i = 0; i < n; ++i) {
        if (IsHole(x[i]) || IsHole(y[i])) {
            flush();
            // The pending column must be flushed first, or the marker would land ahead of points
            // that precede the hole.
            e.Break();
            continue;
        }
        double px = m.ax * x[i] + m.bx, py = m.ay * y[i] + m.by;
        long long c = Column(px);
        // Only neighbours in the series merge: when X returns to an earlier column, a new run
        // starts, which keeps the path in its original order.
        if (open && c == col) {
            lx = px;
            ly = py;
            lo = std::min(lo, py);
            hi = std::max(hi, py);
            ++count;
            continue;
        }
        flush();
        open = true;
        col = c;
        fx = lx = px;
        fy = ly = lo = hi = py;
        count = 1;
    }
    flush();
}

}  // namespace

void MinMaxIndex::Build(const double* y, size_t n) {
    levels_.clear();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    size_t count = n;
    // Each level condenses 16 entries of the one below, and a series of 16 points or fewer gets no
    // level. 1000 points give 63 blocks, then 4, and the loop stops.
    while (count > 16) {
        const Level* below = levels_.empty() ? nullptr : &levels_.back();
        const size_t blocks = (count + 15) / 16;
        Level L(blocks);
        for (size_t b = 0; b < blocks; ++b) {
            const size_t end = std::min(count, b * 16 + 16);
            double lo = inf, hi = -inf;
            bool hole = false;
            for (size_t k = b * 16; k < end; ++k) {
                double l, h;
                if (below) {
                    l = (*below)[k].lo;
                    h = (*below)[k].hi;
                } else {
                    l = h = y[k];
                }
                if (IsHole(l)) {
                    hole = true;
                    continue;
                }
                lo = std::min(lo, l);
                hi = std::max(hi, h);
            }
            // A NaN low marks the hole and is itself a hole to IsHole, so the mark climbs through
            // the higher levels. The extremes of such a block are skipped from there on.
            L[b] = {hole ? nan : lo, hi};
        }
        levels_.push_back(std::move(L));
        count = blocks;
    }
}

void MinMaxIndex::Query(const double* y, size_t a, size_t b, double& lo, double& hi, bool& hole) const {
    double l = std::numeric_limits<double>::infinity(), h = -l;
    bool holes = false;
    // Level -1 stands for the raw values. Once a hole is reported, lo and hi may lack the values
    // of whole blocks and must not be used as extremes.
    Query(-1, y, a, b, l, h, holes);
    lo = l;
    hi = h;
    hole = holes;
}

void MinMaxIndex::Prefetch(const double* y, size_t a, size_t b) const {
    __builtin_prefetch(y + a);
    __builtin_prefetch(y + b - 1);
    if (!levels_.empty() && a / 16 < levels_[0].size()) {
        __builtin_prefetch(levels_[0].data() + a / 16);
        __builtin_prefetch(levels_[0].data() + std::min(levels_[0].size() - 1, b / 16));
    }
}

// Extremes accumulate in locals: through references the compiler would store
// them on every step, for fear they alias the values.
void MinMaxIndex::Query(int level, const double* y, size_t a, size_t b, double& loOut, double& hiOut,
                        bool& holeOut) const {
    double lo = loOut, hi = hiOut;
    unsigned hole = holeOut;
    auto scan = [&](size_t from, size_t to) {
        const double* v = level < 0 ? y : nullptr;
        const Block* blocks = level < 0 ? nullptr : levels_[static_cast<size_t>(level)].data();
        for (size_t k = from; k < to; ++k) {
            const double l = v ? v[k] : blocks[k].lo, h = v ? v[k] : blocks[k].hi;
            const bool bad = IsHole(l);
            hole |= bad;
            lo = (!bad && l < lo) ? l : lo;
            hi = (!bad && h > hi) ? h : hi;
        }
    };
    // Rounds inward to whole blocks. For [10, 100) that is blocks 1 to 5, with 10..15 and 96..99
    // scanned one by one.
    const size_t a1 = (a + 15) / 16, b1 = b / 16;
    if (b - a <= 32 || static_cast<size_t>(level + 1) >= levels_.size() || a1 >= b1) {
        scan(a, b);
    } else {
        scan(a, a1 * 16);
        scan(b1 * 16, b);
        bool sub = hole != 0;
        Query(level + 1, y, a1, b1, lo, hi, sub);
        hole = sub;
    }
    loOut = lo;
    hiOut = hi;
    holeOut = hole != 0;
}

void DecimateToPixels(const double* x, const double* y, size_t n, const PixelMap& m, bool monotoneX,
                      std::vector<PixelPoint>& out, const MinMaxIndex* index, size_t indexOffset) {
    Emitter e(out);
    if (!monotoneX || n == 0) {
        DecimateRun(x, y, n, m, e);
        return;
    }
    // Index positions count from the start of the full series, so point i here is indexOffset + i
    // there.
    const double* yFull = y - indexOffset;
    size_t i = 0, lastWidth = 1;
    while (i < n) {
        const long long col = Column(m.ax * x[i] + m.bx);
        // The first point of the next column: guess from the last column's
        // width (evenly spaced data hits at once), then gallop and bisect.
        auto inColumn = [&](size_t k) { return Column(m.ax * x[k] + m.bx) == col; };
        // With a last width of 10 and i = 100, probing 110 (outside) and 109 (inside) settles the
        // end at 110 without bisecting.
        const size_t w = std::max<size_t>(lastWidth, 1);
        const size_t g = std::min(i + w, n);
        size_t lo = i + 1, hi = n;  // the answer lies in [lo, hi]
        if (g == n) {
            if (inColumn(n - 1)) lo = n;
            else hi = n - 1;
        } else if (!inColumn(g)) {
            hi = g;
            if (inColumn(g - 1)) lo = g;
        } else {
            lo = g + 1;
            size_t step = w;
            // Probes at doubling distances from g, so even a very wide column needs few tests. The
            // first probe that fails, or n, becomes the upper bound.
            while (g + step < n && inColumn(g + step)) {
                lo = g + step + 1;
                step *= 2;
            }
            hi = std::min(g + step, n);
        }
        // Points before lo are known to be in the column, and hi is either outside it or n. This
        // relies on a column's points being contiguous, which monotone X provides.
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            if (inColumn(mid)) lo = mid + 1;
            else hi = mid;
        }
        const size_t j = lo;
        // The next column most likely is as wide as this one.
        if (j + (j - i) < n) {
            __builtin_prefetch(x + j + (j - i));
            if (index) index->Prefetch(yFull, indexOffset + j, indexOffset + j + (j - i));
        }
        double ymin, ymax;
        bool holes = false;
        if (index && j - i > 32) {
            index->Query(yFull, indexOffset + i, indexOffset + j, ymin, ymax, holes);
        } else {
            // Four running extremes, so the pass does not wait on itself.
            constexpr double inf = std::numeric_limits<double>::infinity();
            double l0 = inf, l1 = inf, l2 = inf, l3 = inf, h0 = -inf, h1 = -inf, h2 = -inf, h3 = -inf;
            unsigned bad = 0;
            size_t k = i;
            for (; k + 4 <= j; k += 4) {
                const double a = y[k], b = y[k + 1], c = y[k + 2], d = y[k + 3];
                // The negated comparison also catches NaN, and the plain | avoids a branch for
                // each value.
                bad |= !(a < kHole) | !(b < kHole) | !(c < kHole) | !(d < kHole);
                l0 = a < l0 ? a : l0;
                l1 = b < l1 ? b : l1;
                l2 = c < l2 ? c : l2;
                l3 = d < l3 ? d : l3;
                h0 = a > h0 ? a : h0;
                h1 = b > h1 ? b : h1;
                h2 = c > h2 ? c : h2;
                h3 = d > h3 ? d : h3;
            }
            for (; k < j; ++k) {
                const double a = y[k];
                bad |= !(a < kHole);
                l0 = a < l0 ? a : l0;
                h0 = a > h0 ? a : h0;
            }
            holes = bad != 0;
            ymin = std::min(std::min(l0, l1), std::min(l2, l3));
            ymax = std::max(std::max(h0, h1), std::max(h2, h3));
        }
        if (!holes) {
            double fy = m.ay * y[i] + m.by, ly = m.ay * y[j - 1] + m.by;
            // A negative ay swaps the extremes: with ay = -2 and by = 100, values 10 and 30 map to
            // 80 and 40. Hence the min and max in the call below.
            double a = m.ay * ymin + m.by, b = m.ay * ymax + m.by;
            e.Column(m.ax * x[i] + m.bx, fy, m.ax * x[j - 1] + m.bx, ly, std::min(a, b), std::max(a, b), j - i);
        } else {
            // Continue the line into the column, break at each hole.
            DecimateRun(x + i, y + i, j - i, m, e);
        }
        lastWidth = j - i;
        i = j;
    }
}

}  // namespace chart
