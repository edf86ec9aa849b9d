#include "app/model/modStatistics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>

namespace modStatistics {
namespace {

// The bit pattern of a double as an unsigned key that orders like the number:
// negative numbers have every bit flipped, the others only the sign bit.
inline uint64_t SortKey(double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

// Counts the missing values and NaN, handing every number's key to `number`.
template <class F>
void Classify(const std::vector<double>& values, size_t& missing, size_t& nan, F&& number) {
    for (const double v : values) {
        if (v == MISSING_VALUE) ++missing;
        else if (std::isnan(v)) ++nan;
        else number(SortKey(v));
    }
}

// Up to this many values (64 MB) the sorts' copy of a series is kept between
// calls of the same thread: a fresh copy per call would be memory touched for
// the first time, whose faults cost more than the sort on a busy machine.
constexpr size_t kKeepBuffer = size_t{1} << 23;

// The thread's kept scratch area of at least `bytes` (at most kKeepBuffer values).
void* KeptScratch(size_t bytes) {
    struct Free {
        void operator()(void* p) const { ::operator delete(p); }
    };
    thread_local std::unique_ptr<void, Free> kept;
    thread_local size_t keptBytes = 0;
    if (keptBytes < bytes) {
        kept.reset();
        keptBytes = 0;
        kept.reset(::operator new(bytes));
        keptBytes = bytes;
    }
    return kept.get();
}

// LSD radix sort over the keys, kDigitBits a pass, for long series: a year of
// samples sorts several times faster than by comparison. The first pass also
// moves NaN and then missing values behind the numbers; the other passes
// order the numbers only. Passes whose digit every number shares are skipped.
// Kept out of line: with both digit widths inlined into SortDouble its loops
// ran measurably slower.
template <int kDigitBits>
[[gnu::noinline]] void RadixSort(std::vector<double>& values) {
    constexpr size_t kBuckets = size_t{1} << kDigitBits;
    constexpr int kPasses = (64 + kDigitBits - 1) / kDigitBits;
    const auto Digit = [](double v, int pass) {
        return static_cast<size_t>(SortKey(v) >> (pass * kDigitBits)) & (kBuckets - 1);
    };
    const size_t size = values.size();
    std::vector<uint32_t> counts(kPasses * kBuckets, 0);
    constexpr int kTop = kPasses - 1;
    uint32_t* topCounts = &counts[kTop * kBuckets];
    size_t missing = 0, nan = 0, topDigit = 0;
    uint32_t topRun = 0;
    Classify(values, missing, nan, [&](uint64_t key) {
        for (int p = 0; p < kTop; ++p) ++counts[p * kBuckets + ((key >> (p * kDigitBits)) & (kBuckets - 1))];
        // The top digit (sign and high exponent bits) is mostly one for a
        // whole series: counted in runs rather than one increment after another.
        const size_t top = static_cast<size_t>(key >> (kTop * kDigitBits));
        if (top != topDigit) {
            topCounts[topDigit] += topRun;
            topDigit = top;
            topRun = 0;
        }
        ++topRun;
    });
    topCounts[topDigit] += topRun;
    const size_t n = size - missing - nan;
    std::vector<int> passes;
    for (int p = 0; p < kPasses && n > 0; ++p) {
        uint32_t* c = &counts[static_cast<size_t>(p) * kBuckets];
        if (std::any_of(c, c + kBuckets, [n](uint32_t k) { return k == n; })) continue;
        uint32_t sum = 0;
        for (size_t b = 0; b < kBuckets; ++b) {
            const uint32_t k = c[b];
            c[b] = sum;
            sum += k;
        }
        passes.push_back(p);
    }
    if (passes.empty() && missing + nan == 0) return;  // already in order: all numbers equal

    // Every element of the buffer is written before it is read.
    // Called below kKeepBuffer values only.
    double* const buffer = static_cast<double*>(KeptScratch(size * sizeof(double)));
    double* from = values.data();
    double* to = buffer;
    // The first pass reads every element: numbers by their lowest digit to sort
    // (or in order when none), NaN and missing values to the tail.
    {
        uint32_t* c = passes.empty() ? nullptr : &counts[static_cast<size_t>(passes.front()) * kBuckets];
        size_t number = 0, nanAt = n, missingAt = n + nan;
        for (size_t i = 0; i < size; ++i) {
            const double v = from[i];
            if (v == MISSING_VALUE) to[missingAt++] = v;
            else if (std::isnan(v)) to[nanAt++] = v;
            else to[c ? c[Digit(v, passes.front())]++ : number++] = v;
        }
    }
    std::copy(to + n, to + size, values.data() + n);  // the tail is in place
    std::swap(from, to);
    for (size_t k = 1; k < passes.size(); ++k) {
        const int p = passes[k];
        uint32_t* c = &counts[static_cast<size_t>(p) * kBuckets];
        // Runs of one digit (equal readings end up next to each other) keep
        // their bucket's position in a register instead of in the counts.
        size_t digit = 0, at = c[0];
        for (size_t i = 0; i < n; ++i) {
            const double v = from[i];
            const size_t d = Digit(v, p);
            if (d != digit) {
                c[digit] = static_cast<uint32_t>(at);
                digit = d;
                at = c[d];
            }
            to[at++] = v;
        }
        std::swap(from, to);
    }
    if (from != values.data()) std::copy(from, from + n, values.data());
}

// Long series: the numbers are split by their highest differing key bits into
// parts of a few thousand values, each of which an LSD radix sort then orders
// on its remaining bits while it sits in the nearer caches. A whole-series LSD
// pass scatters into too many places at once to stay there.
//
// Up to kKeepBuffer values the split scatters the keys into the thread's kept
// copy. Longer series are split in place, a byte at a time (swapping each
// value into its part), as a copy of their own would be fresh memory, whose
// first touch costs far more than the sort on a busy machine; each part of up
// to kBufferedPart values then goes through the kept copy. A byte of parts
// keeps the places written to at once few enough for the caches.
constexpr int kLowBits = 8;  // digit of the in-place splits and of the in-cache passes
constexpr size_t kPartLimit = 16384;  // the in-place split stops at parts of this size
constexpr size_t kBucketTarget = 8192;  // values a bucket of the copying split aims at

// Sorts keys[0, n) by their bits below `bits` (the higher ones are equal),
// using scratch[0, n); the result ends in keys.
void SortLowBits(uint64_t* keys, uint64_t* scratch, size_t n, int bits) {
    if (n < 64) {
        std::sort(keys, keys + n);
        return;
    }
    constexpr size_t kB = size_t{1} << kLowBits;
    const int passes = (bits + kLowBits - 1) / kLowBits;
    uint32_t counts[(64 + kLowBits - 1) / kLowBits][kB];
    std::fill(&counts[0][0], &counts[0][0] + static_cast<size_t>(passes) * kB, 0u);
    for (size_t i = 0; i < n; ++i)
        for (int p = 0; p < passes; ++p) ++counts[p][(keys[i] >> (p * kLowBits)) & (kB - 1)];
    uint64_t* from = keys;
    uint64_t* to = scratch;
    for (int p = 0; p < passes; ++p) {
        uint32_t* c = counts[p];
        if (std::any_of(c, c + kB, [n](uint32_t k) { return k == n; })) continue;  // one digit for all
        uint32_t sum = 0;
        for (size_t b = 0; b < kB; ++b) {
            const uint32_t k = c[b];
            c[b] = sum;
            sum += k;
        }
        for (size_t i = 0; i < n; ++i) to[c[(from[i] >> (p * kLowBits)) & (kB - 1)]++] = from[i];
        std::swap(from, to);
    }
    if (from != keys) std::copy(from, from + n, keys);
}

inline double FromKey(uint64_t key) {
    return std::bit_cast<double>((key >> 63) != 0 ? key & ~(uint64_t{1} << 63) : ~key);
}

// Parts up to this size (8 MB) are ordered through a copy of their keys in
// the thread's kept scratch area: a scatter into buckets streams where the
// in-place split swaps one value at a time.
constexpr size_t kBufferedPart = size_t{1} << 20;

// What the parts of one in-place sort share: the leaves' key arrays, and the
// kept scratch area once a part small enough for it turns up.
struct PartScratch {
    std::vector<uint64_t> keys, scratch;
    uint64_t* buffer = nullptr;
};

// Orders v[0, n) (numbers only) through `buffer`: the keys scattered by the
// digit below their common top bits into buckets of about kBucketTarget, each
// ordered on its lower bits while in cache and written back as numbers.
void SortThroughBuffer(double* v, size_t n, uint64_t* buffer, std::vector<uint64_t>& scratch) {
    uint64_t lo = UINT64_MAX, hi = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t k = SortKey(v[i]);
        lo = std::min(lo, k);
        hi = std::max(hi, k);
    }
    if (lo == hi) return;  // all equal
    const int bits = 64 - std::countl_zero(lo ^ hi);
    const int wanted = std::bit_width(std::max<size_t>(n / kBucketTarget, 1)) - 1;
    const int digitBits = std::clamp(wanted, 1, std::min(16, bits));
    const int shift = bits - digitBits;
    const size_t buckets = size_t{1} << digitBits;
    const auto digitOf = [&](uint64_t k) { return static_cast<size_t>((k >> shift) & (buckets - 1)); };
    std::vector<uint32_t> start(buckets + 1, 0);
    for (size_t i = 0; i < n; ++i) ++start[digitOf(SortKey(v[i])) + 1];
    for (size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    std::vector<uint32_t> at(start.begin(), start.end() - 1);
    for (size_t i = 0; i < n; ++i) {
        const uint64_t k = SortKey(v[i]);
        buffer[at[digitOf(k)]++] = k;
    }
    for (size_t b = 0; b < buckets; ++b) {
        const size_t from = start[b], count = start[b + 1] - start[b];
        uint64_t* keys = buffer + from;
        if (count > 1 && shift > 0) {
            if (scratch.size() < count) scratch.resize(count);
            SortLowBits(keys, scratch.data(), count, shift);
        }
        for (size_t i = 0; i < count; ++i) v[from + i] = FromKey(keys[i]);
    }
}

// Orders v[0, n), numbers whose keys share every bit from `bits` up. `counts`,
// when given, holds how many of them each of the first split's parts gets.
void SortPart(double* v, size_t n, int bits, PartScratch& s, const size_t* counts = nullptr) {
    if (n < 2 || bits <= 0) return;
    std::vector<uint64_t>& keys = s.keys;
    std::vector<uint64_t>& scratch = s.scratch;
    if (n <= kPartLimit) {
        if (keys.size() < n) {
            keys.resize(kPartLimit);
            scratch.resize(kPartLimit);
        }
        for (size_t i = 0; i < n; ++i) keys[i] = SortKey(v[i]);
        SortLowBits(keys.data(), scratch.data(), n, bits);
        for (size_t i = 0; i < n; ++i) v[i] = FromKey(keys[i]);
        return;
    }
    if (n <= kBufferedPart) {
        if (!s.buffer) s.buffer = static_cast<uint64_t*>(KeptScratch(kBufferedPart * sizeof(uint64_t)));
        SortThroughBuffer(v, n, s.buffer, scratch);
        return;
    }
    constexpr size_t kParts = size_t{1} << kLowBits;
    const int shift = std::max(0, bits - kLowBits);
    const auto part = [shift](double x) { return static_cast<size_t>(SortKey(x) >> shift) & (kParts - 1); };
    size_t start[kParts + 1] = {};
    if (counts) std::copy(counts, counts + kParts, start + 1);
    else
        for (size_t i = 0; i < n; ++i) ++start[part(v[i]) + 1];
    for (size_t b = 0; b < kParts; ++b) start[b + 1] += start[b];
    if (std::none_of(start + 1, start + kParts + 1, [&](size_t k) { return k > 0 && k < n; })) {
        SortPart(v, n, shift, s);  // one part holds them all
        return;
    }
    // Each part's next free place; a value taken from a part's free place is
    // carried on to its own part until one for the place turns up.
    size_t next[kParts];
    std::copy(start, start + kParts, next);
    for (size_t b = 0; b < kParts; ++b) {
        while (next[b] < start[b + 1]) {
            double x = v[next[b]];
            size_t d = part(x);
            while (d != b) {
                // The part's place after next is fetched ahead: each visit to
                // a part then finds its place in cache.
                __builtin_prefetch(v + next[d] + 16, 1);
                std::swap(x, v[next[d]++]);
                d = part(x);
            }
            v[next[b]++] = x;
        }
    }
    for (size_t b = 0; b < kParts; ++b) SortPart(v + start[b], start[b + 1] - start[b], shift, s);
}

// The bit width of the lowest and highest keys' difference among a sample of
// the numbers (0 when none differ): a guess at the whole series' first split.
int SampledBits(const double* v, size_t size) {
    const size_t step = std::max<size_t>(1, size / 1024);
    uint64_t lo = UINT64_MAX, hi = 0;
    for (size_t i = 0; i < size; i += step) {
        const double x = v[i];
        if (x == MISSING_VALUE || std::isnan(x)) continue;
        lo = std::min(lo, SortKey(x));
        hi = std::max(hi, SortKey(x));
    }
    return lo < hi ? 64 - std::countl_zero(lo ^ hi) : 0;
}

void InPlaceSplitSort(std::vector<double>& values) {
    const size_t size = values.size();
    double* v = values.data();
    // The numbers move to the front in their order; NaN are kept aside in the
    // order met, the missing values only counted. The same pass counts the
    // first split's parts by the digit a sample points to: when the series
    // turns out to have the sample's bit width, the split need not read the
    // series once more to count them.
    constexpr size_t kParts = size_t{1} << kLowBits;
    const int guess = SampledBits(v, size);
    const int guessShift = std::max(0, guess - kLowBits);
    // Four sets of counts: runs of one digit do not wait on one counter.
    std::vector<size_t> counts(4 * kParts, 0);
    size_t n = 0;
    std::vector<double> nan;
    uint64_t lo = UINT64_MAX, hi = 0;
    for (size_t i = 0; i < size; ++i) {
        const double x = v[i];
        if (x == MISSING_VALUE) continue;
        if (std::isnan(x)) {
            nan.push_back(x);
            continue;
        }
        const uint64_t k = SortKey(x);
        lo = std::min(lo, k);
        hi = std::max(hi, k);
        ++counts[(i & 3) * kParts + ((k >> guessShift) & (kParts - 1))];
        // Nothing moves before the first gap: a long series is then only read.
        if (n != i) v[n] = x;
        ++n;
    }
    if (n > 0 && lo != hi) {
        const int bits = 64 - std::countl_zero(lo ^ hi);
        for (size_t b = 0; b < kParts; ++b)
            counts[b] += counts[kParts + b] + counts[2 * kParts + b] + counts[3 * kParts + b];
        PartScratch s;
        SortPart(v, n, bits, s, bits == guess && n > kBufferedPart ? counts.data() : nullptr);
    }
    std::copy(nan.begin(), nan.end(), v + n);
    std::fill(v + n + nan.size(), v + size, MISSING_VALUE);
}

void BufferedSplitSort(std::vector<double>& values) {
    const size_t size = values.size();
    size_t missing = 0, nan = 0;
    uint64_t lo = UINT64_MAX, hi = 0;
    Classify(values, missing, nan, [&](uint64_t k) {
        lo = std::min(lo, k);
        hi = std::max(hi, k);
    });
    const size_t n = size - missing - nan;
    // The keys of the numbers, split by the digit below their common top bits.
    const int common = n > 0 && lo != hi ? std::countl_zero(lo ^ hi) : 64;
    const int wanted = std::bit_width(std::max<size_t>(n / kBucketTarget, 1)) - 1;
    const int digitBits = std::clamp(wanted, 1, std::min(16, 64 - common > 0 ? 64 - common : 1));
    const int shift = std::max(0, 64 - common - digitBits);
    const size_t buckets = size_t{1} << digitBits;
    auto digitOf = [&](uint64_t k) { return static_cast<size_t>((k >> shift) & (buckets - 1)); };

    uint64_t* const buffer = static_cast<uint64_t*>(KeptScratch(size * sizeof(uint64_t)));
    std::vector<uint32_t> start(buckets + 1, 0);
    if (n > 0 && common < 64) {
        for (const double v : values)
            if (v != MISSING_VALUE && !std::isnan(v)) ++start[digitOf(SortKey(v)) + 1];
        for (size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    } else {
        start.back() = static_cast<uint32_t>(n);
        std::fill(start.begin() + 1, start.end(), static_cast<uint32_t>(n));
    }
    std::vector<uint32_t> at(start.begin(), start.end() - 1);
    {
        // NaN keep their bit patterns, in the order met; missing values are all alike.
        size_t nanAt = n;
        uint64_t* keys = buffer;
        for (size_t i = 0; i < size; ++i) {
            const double v = values[i];
            if (v == MISSING_VALUE) continue;
            if (std::isnan(v)) {
                keys[nanAt++] = std::bit_cast<uint64_t>(v);
                continue;
            }
            const uint64_t k = SortKey(v);
            keys[common < 64 ? at[digitOf(k)]++ : at[0]++] = k;
        }
    }
    // Each bucket in cache: its low bits ordered, written back as numbers.
    std::vector<uint64_t> scratch;
    const int lowBits = shift;
    for (size_t b = 0; b < buckets; ++b) {
        const size_t from = start[b], count = start[b + 1] - start[b];
        if (count == 0) continue;
        uint64_t* keys = buffer + from;
        if (count > 1 && lowBits > 0) {
            if (scratch.size() < count) scratch.resize(count);
            SortLowBits(keys, scratch.data(), count, lowBits);
        }
        for (size_t i = 0; i < count; ++i) values[from + i] = FromKey(keys[i]);
    }
    for (size_t i = n; i < n + nan; ++i) values[i] = std::bit_cast<double>(buffer[i]);
    std::fill(values.begin() + static_cast<long>(n + nan), values.end(), MISSING_VALUE);
}

void SplitSort(std::vector<double>& values) {
    if (values.size() <= kKeepBuffer) BufferedSplitSort(values);
    else InPlaceSplitSort(values);
}

// Series of one sign within a few orders of magnitude (demands) share the top
// 8 bits of their keys, and four passes of 14 bits order the rest where 11-bit
// digits take five. Other series sort faster with 11-bit digits, whose 2048
// buckets keep their write positions in the nearer caches. A sample decides;
// a wrong guess costs time only.
bool NarrowRange(const std::vector<double>& values) {
    const size_t step = std::max<size_t>(1, values.size() / 256);
    bool first = true;
    uint64_t top = 0;
    for (size_t i = 0; i < values.size(); i += step) {
        const double v = values[i];
        if (v == MISSING_VALUE || std::isnan(v)) continue;
        const uint64_t t = SortKey(v) >> 56;
        if (first) top = t;
        else if (t != top) return false;
        first = false;
    }
    return true;
}

// Below this many values a comparison sort is quicker than clearing the counts.
constexpr size_t kRadixMinimum = 4096;
// From here on the series no longer fits the nearer caches whole and sorts
// faster split into buckets. Narrow series (four whole-series passes of 14-bit
// digits against the buckets' six 8-bit ones) gain from it only when they are
// far larger than the caches.
constexpr size_t kSplitMinimum = size_t{1} << 20;
constexpr size_t kSplitAlways = size_t{1} << 23;

}  // namespace

void SortDouble(std::vector<double>& Values) {
    // Missing values go last whatever else the series holds; NaN (never a
    // sample, but never a reason to misbehave either) just before them.
    const size_t size = Values.size();
    if (size >= kRadixMinimum && size <= UINT32_MAX) {
        const bool narrow = NarrowRange(Values);
        if (size >= kSplitAlways || (size >= kSplitMinimum && !narrow)) SplitSort(Values);
        else if (narrow) RadixSort<14>(Values);
        else RadixSort<11>(Values);
        return;
    }
    auto present = std::partition(Values.begin(), Values.end(), [](double v) { return v != MISSING_VALUE; });
    auto numbers = std::partition(Values.begin(), present, [](double v) { return !std::isnan(v); });
    std::sort(Values.begin(), numbers);
}

double Percentile(const std::vector<double>& Sorted, double Fraction) {
    if (Sorted.empty()) throw RuntimeError(vberr::InvalidCall);
    size_t n = Sorted.size();
    if (Fraction == 0) return Sorted.front();
    if (Fraction == 1) return Sorted.back();
    double p = static_cast<double>(n - 1) * Fraction;
    double k = std::floor(p);
    if (!(k >= 0 && k <= static_cast<double>(n - 1))) throw RuntimeError(vberr::SubscriptRange);
    size_t i = static_cast<size_t>(k);
    if (p == k) return Sorted[i];
    if (i + 1 >= n) throw RuntimeError(vberr::SubscriptRange);
    return Sorted[i] + (p - k) * (Sorted[i + 1] - Sorted[i]);
}

Array1D<double> PercentileCurve(std::vector<double>& Values, int32_t Count, bool IncludeMinimum) {
    if (Count < 1) throw RuntimeError(vberr::InvalidCall);
    SortDouble(Values);
    size_t m = Values.size();
    while (m > 0 && Values[m - 1] == MISSING_VALUE) --m;
    Array1D<double> curve(IncludeMinimum ? 0 : 1, Count, MISSING_VALUE);
    if (m < 2) return curve;
    Values.resize(m);
    if (IncludeMinimum) curve(0) = Values.front();
    for (int32_t i = 1; i <= Count; ++i)
        curve(i) = Percentile(Values, static_cast<double>(i) / static_cast<double>(Count));
    return curve;
}

std::vector<double> Histogram(const std::vector<double>& Values, int32_t BinCount) {
    if (BinCount < 1) throw RuntimeError(vberr::SubscriptRange);
    std::vector<double> bins(static_cast<size_t>(BinCount), 0.0);
    if (BinCount < 2) {
        bins[0] = static_cast<double>(Values.size());
        return bins;
    }
    double mn = modArray::ArrayMin(Values), mx = modArray::ArrayMax(Values);
    double width = std::fabs(mx - mn) / (BinCount - 1);
    if (width == 0) {
        std::fill(bins.begin(), bins.end(), MISSING_VALUE);
        return bins;
    }
    for (double v : Values) {
        if (v == MISSING_VALUE) continue;
        double b = std::floor((v - mn) / width);
        if (std::isnan(b)) continue;
        // Rounding may not push the maximum past the last bin.
        long bin = b < 0 ? 0 : b > BinCount - 1 ? BinCount - 1 : static_cast<long>(b);
        bins[static_cast<size_t>(bin)] += 1;
    }
    return bins;
}

namespace {
// Stable ascending sort of one row, carrying its index entries along. Only
// a strictly greater value moves behind a smaller one, so equal values keep
// their order.
template <class GetV, class GetI>
void sortRow(size_t n, GetV value, GetI index) {
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return value(a) < value(b); });
    std::vector<double> v(n);
    std::vector<int32_t> ix(n);
    for (size_t k = 0; k < n; ++k) {
        v[k] = value(order[k]);
        ix[k] = index(order[k]);
    }
    for (size_t k = 0; k < n; ++k) {
        value(k) = v[k];
        index(k) = ix[k];
    }
}
}  // namespace

std::vector<int32_t> SortWithIndex(std::vector<double>& Values) {
    std::vector<int32_t> index(Values.size());
    std::iota(index.begin(), index.end(), 1);
    sortRow(
        Values.size(), [&](size_t k) -> double& { return Values[k]; },
        [&](size_t k) -> int32_t& { return index[k]; });
    return index;
}

Array2D<int32_t> SortWithIndex(Array2D<double>& Values) {
    Array2D<int32_t> index;
    if (Values.IsEmpty()) return index;
    long lb1 = Values.LBound(1), ub1 = Values.UBound(1), lb2 = Values.LBound(2), ub2 = Values.UBound(2);
    index.Resize(lb1, ub1, lb2, ub2);
    for (long i = lb1; i <= ub1; ++i) {
        for (long j = lb2; j <= ub2; ++j) index(i, j) = static_cast<int32_t>(j);
        sortRow(
            static_cast<size_t>(ub2 - lb2 + 1),
            [&](size_t k) -> double& { return Values(i, lb2 + static_cast<long>(k)); },
            [&](size_t k) -> int32_t& { return index(i, lb2 + static_cast<long>(k)); });
    }
    return index;
}

}  // namespace modStatistics
